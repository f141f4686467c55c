#pragma once
// Golden files of the battle ship tests: a text that must match the file of
// that name in tests/tactics/ship/golden (QUARN_UPDATE_GOLDEN=1 writes it
// anew from the text first).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace shiptest {

inline void ExpectMatchesGolden(const std::string& text, const char* fileName) {
    const std::filesystem::path golden =
        std::filesystem::path(QUARN_SOURCE_DIR) / "tests" / "tactics" / "ship" / "golden" / fileName;
    if (std::getenv("QUARN_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << golden << "\n" << text;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(text, want.str());
}

}  // namespace shiptest
