#pragma once
// Save-block tests: the game's input errors caught as exceptions (install
// ThrowInputError with SetInputErrorHook), a writer's output read back as
// text, and a reader run over a text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "support/tempdir.h"

namespace quarn::test {

struct InputErrorSeen {
    std::string text;
    std::string caption;
};
inline void ThrowInputError(const char* caption, const char* text) {
    throw InputErrorSeen{text, caption ? caption : ""};
}

// What `write` puts into a new file at `path`, as text.
template <class W>
std::string WrittenText(const std::filesystem::path& path, W write) {
    CVFile f;
    EXPECT_TRUE(f.OpenOut(path.string().c_str(), nullptr, false, false));
    write(&f);
    EXPECT_TRUE(f.Close());
    return TempDir::Read(path);
}

// Runs `read` over the text; the input error's text, or "" without one.
template <class R>
std::string ReadTextError(const std::string& text, R read, const char* name = "battle.sav") {
    CVReader r;
    EXPECT_TRUE(r.OpenMemory(name, text.data(), text.size()));
    try {
        read(&r);
    } catch (const InputErrorSeen& e) {
        return e.text;
    }
    return "";
}

}  // namespace quarn::test
