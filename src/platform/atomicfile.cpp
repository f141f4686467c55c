/*
 * Puts a buffer on disk by writing a sibling file and renaming it over the target, so whoever
 * opens the path gets either the old bytes or the new ones. WriteFileAtomically runs the sequence,
 * taking its descriptor from CreateTempBeside and ending with SyncFolderOf. Both helpers report
 * failure through errno, which has to survive until the message text is built from it.
 */
#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<unsigned> tempCounter{0};

// "a/b.sav" gives "a", "/b.sav" gives "/" and a bare "b.sav" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

// The temporary name extends the target's own path, which keeps both in one folder: rename cannot
// move a file across file systems.
int CreateTempBeside(const std::string& target, mode_t mode, std::string* tempPath) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%u", static_cast<long>(::getpid()),
                      tempCounter.fetch_add(1));
        std::string name = target + suffix;
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            if (tempPath) *tempPath = name;
            return fd;
        }
        // Only a taken name is worth another number; an error such as a missing folder would come
        // back on each attempt.
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool SyncFolderOf(const std::string& path) {
    int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int r = ::fsync(fd);
    // Some file systems do not sync folders (EINVAL): the rename is as safe
    // there as it can be.
    const bool ok = r == 0 || errno == EINVAL || errno == EROFS;
    // close may overwrite errno, and the caller still needs the value from fsync.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode,
                         std::string* error) {
    std::string temp;
    int fd = CreateTempBeside(path, mode, &temp);
    if (fd < 0) {
        if (error) *error = "cannot write \"" + path + "\" (temporary file: " + std::strerror(errno) + ")";
        return false;
    }
    ::fchmod(fd, mode);  // the mode asked for, not the one the umask left
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    const char* step = nullptr;
    int failure = 0;
    // write may accept fewer bytes than asked, so each round resumes at p + done. With size 0 the
    // loop is skipped and an empty file results.
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so it is reported as EIO instead of being retried
            // without end.
            failure = n < 0 ? errno : EIO;
            step = "write";
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The first failing step keeps its name and errno, and the later ones do not replace them. The
    // data is synced before the rename, or a crash could leave the new name pointing at incomplete
    // contents. close runs even after a failure, to free the descriptor.
    if (!step && ::fsync(fd) != 0) failure = errno, step = "sync";
    if (::close(fd) != 0 && !step) failure = errno, step = "close";
    if (!step && ::rename(temp.c_str(), path.c_str()) != 0) failure = errno, step = "rename";
    if (step) {
        ::unlink(temp.c_str());
        if (error) *error = "cannot write \"" + path + "\" (" + step + ": " + std::strerror(failure) + ")";
        return false;
    }
    if (!SyncFolderOf(path)) {
        // The new file is in place; only its durability across a crash is
        // in doubt.
        if (error) *error = "cannot write \"" + path + "\" (folder sync: " + std::strerror(errno) + ")";
        return false;
    }
    return true;
}
