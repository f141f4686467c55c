#pragma once
// Fixture of the universe tests: a virtual disk rooted at a game folder (the
// demo game's sources, or a copy the test changes), the global script pool,
// an empty named-constant table and a log file per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "basic/files/vdisk.h"
#include "script/vars.h"
#include "support/tempdir.h"
#include "universe/uuniverse.h"

namespace unitest {

std::filesystem::path DemoGameDir();

class UniverseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Mounts a folder as the disk (loose files) and makes a fresh universe.
    void UseFolder(const std::filesystem::path& folder);
    // Copies the demo game folder into the temporary folder and uses it.
    std::filesystem::path CopyDemo();
    // Reads keyword text through the universe's section dispatcher.
    void ReadText(const std::string& text, const char* name = "test.ini");
    std::string LogText() const;

    quarn::test::TempDir tmp;
    std::unique_ptr<CVDisk> disk;
    std::unique_ptr<UUniverse> universe;
    VarTree* global = nullptr;
};

}  // namespace unitest
