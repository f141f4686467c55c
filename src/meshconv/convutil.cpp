/*
 * Compares names without regard to case and reads and writes files whose paths may use backslashes
 * or the wrong case. ResolvePath is the hub: FileExists, ReadWholeFile and WriteFileAtomic pass
 * their path through it first, so they agree on which entry a name means. The file functions
 * report failure by returning false.
 */
#include "meshconv/convutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// Folds ASCII letters only and ignores the locale; other bytes have to match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Finds the entry of `folder` whose name equals `name` without regard to
// case; the exact name wins when it exists.
bool FindEntryNoCase(const std::string& folder, const std::string& name, std::string& found) {
    // An empty folder means the current directory. Otherwise folder must end in its slash, since
    // the name is appended directly.
    std::string dirPath = folder.empty() ? "." : folder;
    if (Exists(folder + name)) {
        found = name;
        return true;
    }
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return false;
    bool ok = false;
    while (dirent* e = ::readdir(dir)) {
        if (EqualNoCase(e->d_name, name)) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

// Texts between pairs of "#" characters (first with second, third with
// fourth ...), each cut to `room` characters.
std::vector<std::string> TextsBetweenHashes(const std::string& name, size_t room) {
    // "a#bc#d#ef" gives just "bc": the third "#" has no partner and is ignored. "##" gives an
    // empty text.
    std::vector<std::string> out;
    size_t pos = 0;
    while (true) {
        size_t open = name.find('#', pos);
        if (open == std::string::npos) break;
        size_t close = name.find('#', open + 1);
        if (close == std::string::npos) break;
        out.push_back(name.substr(open + 1, std::min(close - open - 1, room)));
        pos = close + 1;
    }
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

// An empty part is found in any text, even an empty one.
bool ContainsNoCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}

// Keeps the final separator, so FolderOf and FileNameOf joined give the path back: "a\b/c.txt"
// splits into "a\b/" and "c.txt".
std::string FolderOf(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string FileNameOf(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Tries the path as given first, then walks it part by part: "Data/Foo.TXT" becomes "data/foo.txt"
// if that is what the disk holds. Doubled slashes shrink to one on the walk.
std::string ResolvePath(std::string_view path) {
    std::string plain(path);
    for (char& c : plain)
        if (c == '\\') c = '/';
    if (plain.empty() || Exists(plain)) return plain;

    std::string result;
    size_t pos = 0;
    if (plain[0] == '/') {
        result = "/";
        pos = 1;
    }
    bool missing = false;
    while (pos <= plain.size()) {
        size_t next = plain.find('/', pos);
        bool last = next == std::string::npos;
        std::string part = plain.substr(pos, last ? std::string::npos : next - pos);
        if (!part.empty()) {
            std::string found;
            if (!missing && part != "." && part != ".." && FindEntryNoCase(result, part, found)) {
                result += found;
            } else {
                // After the first part that does not exist, the rest is kept as written, so a file
                // still to be created gets a usable path.
                if (part != "." && part != ".." && !Exists(result + part)) missing = true;
                result += part;
            }
            if (!last) result += '/';
        }
        if (last) break;
        pos = next + 1;
        while (pos < plain.size() && IsSeparator(plain[pos])) ++pos;
    }
    return result;
}

bool FileExists(std::string_view path) {
    struct stat st;
    std::string resolved = ResolvePath(path);
    return ::stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads exactly the size found at opening. A file that ends sooner counts as a failure and leaves
// out empty, as does one larger than maxBytes.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, size_t maxBytes) {
    out.clear();
    std::string resolved = ResolvePath(path);
    int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            out.clear();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

// The temporary file lies in the target's own folder, so the rename stays on one file system and
// replaces the target in a single step. On failure the temporary file is unlinked. created tells
// that the temporary file could be made, even if a later step fails.
bool WriteFileAtomic(std::string_view path, const void* data, size_t size, bool* created) {
    if (created) *created = false;
    std::string target = ResolvePath(path);
    if (target.empty() || target.back() == '/') return false;
    std::string temp = target + ".partXXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    if (created) *created = true;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp makes the file readable by its owner only; give it the usual
    // mode of a newly created file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this gives 0644. The mask can only be read by setting it, hence the two
    // calls above.
    if (ok && ::fchmod(fd, 0666 & ~mask) != 0) ok = false;
    // A delayed write error may only show up at close, so it has to stop the rename.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

void CopyMessage(char* out, size_t room, std::string_view text) {
    if (!out || room == 0) return;
    // One byte is kept for the terminator: a text of 8 bytes with a room of 8 is cut to 7.
    size_t n = text.size() < room ? text.size() : room - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
