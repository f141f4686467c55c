/*
 * Finds the program's own path, folder and name and the user's data folder, and offers path
 * helpers. ReadExe fills three static buffers once, and the getters hand out pointers into them,
 * so a caller must not free them. GetUserDataFolder builds on JoinPath and falls back to the
 * program folder when no home is known. The name checks look only at the text, while the folder
 * helpers ask the file system.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

char exePath[PATH_MAX + 1];
char exeFolder[PATH_MAX + 2];
char exeName[256];
std::once_flag exeOnce;

// Takes the part after the last '/' and cuts it at its last dot, so "/opt/Zerith.bin" gives
// "zerith". A dot in first place starts no extension, and a name over 255 characters is cut to fit
// the buffer.
void SetNameFrom(const char* path) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const char* dot = std::strrchr(base, '.');
    size_t n = (dot && dot != base) ? static_cast<size_t>(dot - base) : std::strlen(base);
    if (n >= sizeof(exeName)) n = sizeof(exeName) - 1;
    for (size_t i = 0; i < n; ++i)
        exeName[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(base[i])));
    exeName[n] = 0;
}

void ReadExe() {
    // readlink writes no closing NUL; the PATH_MAX limit leaves one byte of the buffer for it.
    ssize_t n = readlink("/proc/self/exe", exePath, PATH_MAX);
    if (n <= 0) {
        std::strcpy(exePath, "./quarn");
        n = static_cast<ssize_t>(std::strlen(exePath));
    }
    exePath[n] = 0;
    std::strcpy(exeFolder, exePath);
    char* slash = std::strrchr(exeFolder, '/');
    if (slash)
        slash[1] = 0;
    else
        std::strcpy(exeFolder, "./");
    if (!exeName[0]) SetNameFrom(exePath);
}

}  // namespace

const char* GetExePath() {
    std::call_once(exeOnce, ReadExe);
    return exePath;
}

const char* GetExeFolder() {
    std::call_once(exeOnce, ReadExe);
    return exeFolder;
}

const char* GetExeName() {
    std::call_once(exeOnce, ReadExe);
    return exeName;
}

void SetExeName(const char* name) {
    // Uses up the once flag first; otherwise a later getter could run ReadExe and fill in a name
    // set to empty here.
    std::call_once(exeOnce, ReadExe);
    SetNameFrom(name ? name : "");
}

std::string GetUserDataFolder() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            struct passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (home && home[0])
            base = JoinPath(home, ".local/share");
        else
            base = GetExeFolder();
    }
    std::string folder = JoinPath(base, "Quarn");
    folder += '/';
    return folder;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    std::string out(folder);
    if (out.empty()) return std::string(name);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == 0) return false;
    return true;
}

bool IsRootedName(std::string_view name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return true;
    const unsigned char c = static_cast<unsigned char>(name[0]);
    return name.size() >= 2 && name[1] == ':' && std::isalpha(c);
}

bool HasParentStep(std::string_view name) {
    size_t start = 0;
    // start may equal the size, which gives an empty last part: "a/.." is checked as "a" at 0 and
    // ".." at 2, and "a/" as "a" and "".
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool FolderExists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const char* path) {
    if (!path || !path[0]) return false;
    if (mkdir(path, 0755) == 0) return true;
    // A plain file of this name also gives EEXIST, so the folder check decides.
    return errno == EEXIST && FolderExists(path);
}

bool MakeFolders(const char* path) {
    if (!path || !path[0]) return false;
    std::string p(path);
    // Starts at 1 to pass over a leading '/': "/a/b/c" makes "/a" and "/a/b" here and the last
    // folder below. EEXIST is accepted because another process may create the part after the
    // check.
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '/') continue;
        std::string part = p.substr(0, i);
        if (!FolderExists(part.c_str()) && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return MakeFolder(path);
}
