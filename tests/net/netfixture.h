#pragma once
// Fixtures of the multiplayer tests: a small universe whose type records
// the game-file reader checks against (ship types 1 and 2 of
// civilizations 0 and 1 and 3 of none, device types 1 of civilization 0 and
// 2..9 of none), input errors caught as exceptions, and a log per test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "net/mpgame.h"
#include "support/tempdir.h"

class CVDisk;
class UUniverse;
class VarTree;

namespace nettest {

// The input-error box caught: the text it would show.
struct InputErrorSeen {
    std::string text;
};

// The description line of an input error's text ("" when it has none).
std::string Description(const std::string& text);
// The line number the text names (0 when none).
int LineOf(const std::string& text);

class GameFileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Reads a game file's text as "<name>"; throws InputErrorSeen.
    void ReadGame(MPGameEntry& entry, const std::string& text, const char* name = "test.mpgame");
    // "" when the text reads, else the input error's text.
    std::string ErrorOf(const std::string& text);
    // Adds a localised text (language 0).
    void AddText(const char* id, const char* text);
    std::string LogText() const;

    quarn::test::TempDir tmp;
    std::unique_ptr<UUniverse> universe;
};

// The demo game folder's universe, loaded with the multiplayer section
// reader registered, as the game loads it.
class DemoUniverseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Mounts a folder (the demo's sources by default) and loads it.
    void Load(const std::string& folder = std::string());
    std::string LogText() const;

    quarn::test::TempDir tmp;
    std::unique_ptr<CVDisk> disk;
    std::unique_ptr<UUniverse> universe;
    VarTree* global = nullptr;
};

std::string DemoGameDir();

}  // namespace nettest
