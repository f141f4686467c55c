/*
 * Converts meshes and textures on demand by comparing file times: each Prepare call finds its
 * sources, takes the time of its converted file and runs the converter only when that file is
 * older or missing. PrepareMesh also records the source's folder, from which PrepareTexture builds
 * its first search path, so a mesh is prepared before its textures unless the caller sets
 * sourceFolder itself.
 */
#include "sourceloader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "filelist.h"
#include "meshconv/meshconv.h"
#include "viewerlog.h"

namespace fs = std::filesystem;

namespace {


std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string BaseNameOf(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

bool Exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A texture name must stay inside "temp/": no absolute path, no drive, no
// ".." component.
bool SafeTextureName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Only a whole component equal to ".." is refused: "a/../b" fails, while "a..b" passes.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string ForwardSlashes(std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

int64_t FileTime(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return 0;
    // Whole nanoseconds keep two writes within one second in order.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

SourceLoader::SourceLoader() {
    std::error_code ec;
    fs::create_directories("temp", ec);
}

bool SourceLoader::IsBumpName(const std::string& name) {
    // The last character is left open: in "rock__bumh" the five characters from index 4 are
    // "__bum", and the "h" is not tested here.
    return name.size() >= 7 && EqualNoCase(name.substr(name.size() - 6, 5), "__bum");
}

int SourceLoader::NormalFormat(const std::string& name) {
    if (name.empty()) return 0;
    return name.back() == 'h' ? 1 : name.back() == 'c' ? 2 : 0;
}

int SourceLoader::PrepareMesh(const std::string& sourceIn, std::string* out, bool checkOnly) {
    ViewerLogPendingBlank();
    const std::string source = ForwardSlashes(sourceIn);
    sourceFolder = FolderOf(source);
    sourcePath = source;
    if (!Exists(source)) {
        ViewerLogPrint(kLogError, 0, "***** cannot find mesh \"%s\"", source.c_str());
        return -1;
    }
    int64_t newest = FileTime(source);
    if (EndsWithNoCase(source, ".lws")) {
        char folder[MESHCONV_PATH_SIZE] = "";
        char names[MESHCONV_MAX_COMPONENTS][MESHCONV_COMPONENT_NAME_SIZE] = {};
        int count = 0;
        if (!LWO_LWSComps(source.c_str(), folder, names, &count)) {
            ViewerLogPrint(kLogError, 0, "***** error reading LW scene \"%s\"", source.c_str());
            return -1;
        }
        const std::string objects = ForwardSlashes(folder);
        // A missing object counts as time 0, so it neither raises the newest time nor stops the
        // conversion here.
        for (int i = 0; i < count; ++i) newest = std::max(newest, FileTime(objects + names[i]));
    }
    *out = prefix + BaseNameOf(source);
    const std::string converted = *out + ".msh";
    // A converted file that does not exist has time 0 and so counts as out of date.
    if (FileTime(converted) >= newest) return 0;
    if (checkOnly) return 1;
    ViewerLogPrint(kLogConverting, 0, "converting mesh \"%s\" ...", source.c_str());
    ++meshConversions;
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    if (LWO_Convert(converted.c_str(), source.c_str(), MESHCONV_FLAG_DECALS, error) != 0) {
        if (std::strstr(error, "output file"))
            ViewerLogPrint(kLogError, 0, "***** cannot save converted mesh to \"%s\"", converted.c_str());
        else
            ViewerLogPrint(kLogError, 0, "***** %s", error);
        return -1;
    }
    return 1;
}

int SourceLoader::PrepareTexture(const std::string& nameIn, std::string* out) {
    const std::string name = ForwardSlashes(nameIn);
    if (!SafeTextureName(name)) {
        ViewerLogPrint(kLogError, 0, "***** texture name \"%s\" leaves the texture folders", name.c_str());
        return -1;
    }
    const bool bump = IsBumpName(name);
    std::string base = name;
    // The variants share one image: "hull__bumh" and "hull__bumc" both read "hull__bump.tga".
    if (bump) base.back() = 'p';
    std::string folder = planetMode ? sourceFolder : sourceFolder + "../textures/";
    std::string image = folder + base + ".tga";
    if (!Exists(image)) {
        folder = modFolder.empty() ? std::string("../art/ingame/12_textures/meshes/") : modFolder + "__work/art/textures/meshes/";
        image = folder + base + ".tga";
        if (!Exists(image)) {
            // A missing bump image gives -1 without a log line; other textures are reported.
            if (!bump) ViewerLogPrint(kLogError, 0, "***** cannot find texture \"%s\"", base.c_str());
            return -1;
        }
    }
    const bool night = name.size() >= 8 && EndsWithNoCase(name, "__night");
    std::string companion;
    bool normalMap = false;
    int normalFormat = 0;
    float height = 1.0f;
    const char* companionKind = "";
    if (!night) {
        if (bump) {
            // Drops the six characters of the suffix, so "hull__bumh" pairs with "hull__spec.tga".
            companion = folder + name.substr(0, name.size() - 6) + "__spec.tga";
            normalMap = true;
            normalFormat = NormalFormat(name);
            height = planetMode ? 3.0f : 2.0f;
            companionKind = "__spec";
        } else {
            companion = folder + name + "__lum.tga";
            companionKind = "__lum";
        }
        // The companion is optional: a cleared name leaves it out of the time test and goes to the
        // converter as an empty string.
        if (!Exists(companion)) companion.clear();
    }
    *out = prefix + name;
    const std::string converted = *out + ".tex";
    if (std::find(textures.begin(), textures.end(), name) == textures.end()) textures.push_back(name);
    const int64_t made = FileTime(converted);
    // Being up to date takes a converted file at least as new as both sources; a newer companion
    // alone brings a new conversion.
    if (made != 0 && made >= FileTime(image) && made >= (companion.empty() ? 0 : FileTime(companion))) return 0;
    std::string suffix;
    if (!companion.empty()) suffix = std::string(" + \"") + companionKind + "\"";
    ViewerLogPrint(kLogPlain, 1, "converting texture \"%s\"%s ...", base.c_str(), suffix.c_str());
    ++textureConversions;
    std::error_code ec;
    // A name such as "ships/hull" needs its sub-folder before the converted file can be written;
    // an error here is not checked, so it shows only through TEX_Convert.
    fs::create_directories(FolderOf(converted), ec);
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    // The height goes over as rounded hundredths: 2.0 becomes 200 and 3.0 becomes 300.
    if (TEX_Convert(converted.c_str(), image.c_str(), companion.c_str(), 0, false, normalMap, normalFormat,
                    int(height * 100.0f + 0.5f), !normalMap, error) != 0) {
        if (std::strstr(error, "write"))
            ViewerLogPrint(kLogError, 0, "***** cannot save converted texture to \"%s\"", converted.c_str());
        else
            ViewerLogPrint(kLogError, 0, "***** error reading texture from \"%s\" / \"%s\"", image.c_str(),
                           companion.c_str());
        return -1;
    }
    return 1;
}
