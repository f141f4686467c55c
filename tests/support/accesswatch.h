#pragma once
// Watches a file for any open or read (inotify), so a test can show that
// nothing outside the game folder was read.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

namespace quarn::test {

class AccessWatch {
public:
    explicit AccessWatch(const std::filesystem::path& file) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~AccessWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    AccessWatch(const AccessWatch&) = delete;
    AccessWatch& operator=(const AccessWatch&) = delete;
    bool Works() const { return fd_ >= 0; }
    // Events since the last call.
    int Events() {
        alignas(inotify_event) char buf[4096];
        int n = 0;
        for (ssize_t got; (got = ::read(fd_, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++n;
        return n;
    }

private:
    int fd_ = -1;
};

}  // namespace quarn::test
