#pragma once
// The program's log in a file of the test's own, restored afterwards, with
// a count of the lines that hold a text.
#include <string>

#include "basic/core/error.h"
#include "support/tempdir.h"

namespace quarn::test {

class LogCapture {
public:
    LogCapture()
        : old_(LogGetPath() ? LogGetPath() : ""),
          wasOn_(LogEnabled()),
          path_((dir_.Path() / "log.txt").string()) {
        LogSetPath(path_.c_str());
        LogEnable(true);
    }
    ~LogCapture() {
        LogSetPath(old_.c_str());
        LogEnable(wasOn_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string Text() const { return TempDir::Read(path_); }
    size_t Count(const std::string& what) const {
        const std::string t = Text();
        size_t n = 0;
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
        return n;
    }

private:
    TempDir dir_;
    std::string old_;
    bool wasOn_;
    std::string path_;
};

}  // namespace quarn::test
