// The converter library's exported functions.
//
// All conversion work runs on the CPU in the caller's thread, so the library
// needs no device and no thread of its own; its one piece of global state is
// the texture state, created on the first call and freed when the library is
// unloaded. A lock keeps calls from different threads from overlapping.
// The exports report through their return codes and messages only; callers
// that want the longer reasons use the converter classes directly.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "meshconv/convutil.h"
#include "meshconv/meshbuild.h"
#include "meshconv/meshconv.h"
#include "meshconv/texconv.h"

namespace {

std::mutex& CallLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<TextureState>& TextureStateSlot() {
    static std::unique_ptr<TextureState> state;
    return state;
}

bool EnsureInitialised() {
    auto& state = TextureStateSlot();
    if (state) return true;
    state.reset(new (std::nothrow) TextureState());
    if (!state) return false;
    state->heightScale = 1.0f;
    return true;
}

void SetError(char* errorText, const std::string& text) {
    CopyMessage(errorText, MESHCONV_ERROR_TEXT_SIZE, text);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int LWO_Convert(const char* outPath, const char* inPath,
                                                                  uint32_t flags, char* errorText) {
    std::lock_guard<std::mutex> hold(CallLock());
    if (!EnsureInitialised()) {
        SetError(errorText, "failed to initialize meshconv");
        return 1;
    }
    if (!outPath || !inPath) {
        SetError(errorText, "cannot create output file");
        return 1;
    }
    LwoConverter converter;
    converter.keepFlag = (flags & MESHCONV_FLAG_KEEP) != 0;
    converter.flatSpecular = (flags & MESHCONV_FLAG_FLAT_SPECULAR) != 0;
    converter.decals = (flags & MESHCONV_FLAG_DECALS) != 0;
    if (!converter.ReadSource(inPath)) {
        SetError(errorText, converter.message);
        return 1;
    }
    if (!converter.WriteMeshFile(outPath)) {
        SetError(errorText, converter.message);
        return 1;
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int TEX_Convert(const char* outPath, const char* inPath,
                                                                  const char* alphaPath, int kind,
                                                                  bool makeMips, bool normalMap,
                                                                  int normalFormat, int heightPercent,
                                                                  bool invertAlpha, char* errorText) {
    std::lock_guard<std::mutex> hold(CallLock());
    if (!EnsureInitialised()) {
        SetError(errorText, "failed to initialize meshconv");
        return 1;
    }
    TextureState& state = *TextureStateSlot();
    state.normalMap = normalMap;
    state.normalFormat = normalFormat;
    state.heightScale = float(heightPercent) * 0.01f;
    if (!inPath || !ConvertImage(state, inPath, alphaPath ? alphaPath : "", kind, makeMips, invertAlpha)) {
        SetError(errorText, "cannot read input");
        return 1;
    }
    if (!outPath || !WriteTexture(state, outPath)) {
        SetError(errorText, "cannot write output");
        return 1;
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int LWO_LWSComps(
    const char* scenePath, char* objectFolder, char (*names)[MESHCONV_COMPONENT_NAME_SIZE], int* count) {
    std::lock_guard<std::mutex> hold(CallLock());
    if (!EnsureInitialised() || !scenePath || !objectFolder || !names || !count) return 0;
    std::string folder = FolderOf(scenePath) + "..\\obj\\";
    if (folder.size() >= MESHCONV_PATH_SIZE) return 0;
    std::vector<uint8_t> text;
    constexpr size_t kMaxSceneBytes = size_t(32) << 20;
    if (!ReadWholeFile(scenePath, text, kMaxSceneBytes)) return 0;
    CopyMessage(objectFolder, MESHCONV_PATH_SIZE, folder);

    std::vector<std::string> found;
    size_t pos = 0;
    // "LWSC" and the version on the next line; from version 4 on an object
    // line has the item id between the layer number and the file name.
    int header = 0;  // 0 before the first line, 1 version next, 2 body
    long version = 3;
    while (pos < text.size()) {
        // Lines are read 499 characters at a time, as the scene reader does.
        size_t end = pos;
        while (end < text.size() && end - pos < 499 && text[end] != '\n') ++end;
        if (end < text.size() && end - pos < 499) ++end;  // take the line end
        std::string line(text.begin() + long(pos), text.begin() + long(end));
        pos = end;
        auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        size_t p = 0;
        while (p < line.size() && sep(line[p])) ++p;
        size_t q = p;
        while (q < line.size() && !sep(line[q])) ++q;
        if (q == p) continue;  // an empty line
        std::string_view key = std::string_view(line).substr(p, q - p);
        if (header == 0) {
            header = EqualNoCase(key, "LWSC") ? 1 : 2;
            if (header == 1) continue;
        } else if (header == 1) {
            version = std::strtol(std::string(key).c_str(), nullptr, 10);
            header = 2;
            continue;
        }
        if (!EqualNoCase(key, "LoadObjectLayer")) continue;
        p = q;
        for (int skip = version >= 4 ? 2 : 1; skip > 0; --skip) {  // the layer number (and item id)
            while (p < line.size() && sep(line[p])) ++p;
            while (p < line.size() && !sep(line[p])) ++p;
        }
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        size_t e = line.size();
        while (e > p && (line[e - 1] == '\n' || line[e - 1] == '\r')) --e;
        std::string name = FileNameOf(std::string_view(line).substr(p, e - p));
        bool known = false;
        for (const std::string& n : found)
            if (EqualNoCase(n, name)) known = true;
        if (known) continue;
        if (name.size() >= MESHCONV_COMPONENT_NAME_SIZE || found.size() >= MESHCONV_MAX_COMPONENTS) {
            *count = 0;
            return 0;
        }
        found.push_back(name);
    }
    for (size_t i = 0; i < found.size(); ++i) CopyMessage(names[i], MESHCONV_COMPONENT_NAME_SIZE, found[i]);
    *count = int(found.size());
    return 1;
}
