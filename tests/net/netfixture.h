#pragma once
// Fixtures of the multiplayer tests, over the universe tests' fixture (a
// disk over a game folder, the script pools, a log per test):
// - GameFileTest: a small universe whose type records the game-file reader
//   checks against (ship types 1 and 2 of civilizations 0 and 1 and 3 of
//   none, device types 1 of civilization 0 and 2..9 of none);
// - DemoUniverseTest: the demo game folder's universe, loaded with the
//   multiplayer section reader registered, as the game loads it.
// Both catch input errors as exceptions.
#include <gtest/gtest.h>

#include <string>

#include "net/messages.h"
#include "net/mpgame.h"
#include "universefixture.h"
#include "support/savetext.h"

namespace nettest {

// The input-error box caught: the text it would show.
using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

// The description line of an input error's text ("" when it has none).
std::string Description(const std::string& text);
// The line number the text names (0 when none).
int LineOf(const std::string& text);

// A 1021 message of `size` bytes with the given offset and count fields
// (whether or not they agree), its bytes 1.
GameMessage RawStateRun(uint16_t offset, size_t count, size_t size);

class GameFileTest : public unitest::UniverseTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Reads a game file's text as "<name>"; throws InputErrorSeen.
    void ReadGame(MPGameEntry& entry, const std::string& text, const char* name = "test.mpgame");
    // "" when the text reads, else the input error's text.
    std::string ErrorOf(const std::string& text);
    // Adds a localised text (language 0).
    void AddText(const char* id, const char* text);
};

class DemoUniverseTest : public unitest::UniverseTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Mounts the demo's sources and loads them.
    void Load();
};

}  // namespace nettest
