/*
 * Prepares the multiplayer tests: helpers for error texts and raw messages, and the setup and
 * teardown of two fixtures. The game-file fixture fills a fresh universe by hand and feeds texts
 * to the reader from memory, while the demo fixture loads a folder when a test calls Load. Both
 * install the input-error hook after the base SetUp and take it out before the base TearDown,
 * since it is global and would otherwise reach the next test.
 */
#include "netfixture.h"

#include <cstdlib>

#include "basic/files/vreader.h"
#include "net/wire.h"
#include "script/scriptfiles.h"
#include "script/texts.h"
#include "universe/umission.h"
#include "universe/uuniverse.h"

namespace nettest {

std::string Description(const std::string& text) {
    size_t at = text.find("Description: ");
    // 13 is the length of the label, so the rest of the text comes back, later lines included.
    return at == std::string::npos ? "" : text.substr(at + 13);
}

int LineOf(const std::string& text) {
    size_t at = text.find("Line: ");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
}

GameMessage RawStateRun(uint16_t offset, size_t count, size_t size) {
    GameMessage m(size, 1);
    wire::Put16(m.data(), 0, msgid::StateRun);
    wire::Put16(m.data(), 2, offset);
    // Only the low eight bits of count are stored, so 256 is written as 0. The size must be at
    // least 5 for this byte to exist.
    m[4] = static_cast<uint8_t>(count);
    return m;
}

void GameFileTest::SetUp() {
    UniverseTest::SetUp();
    SetInputErrorHook(ThrowInputError);
    gTexts.Clear();
    universe = std::make_unique<UUniverse>();
    UUniverse& u = *universe;
    for (int i = 1; i <= 3; ++i) {
        u.ShipClasses[i].ID = i;
        u.ShipClasses[i].Civilization = i == 3 ? -1 : i - 1;
        u.ShipTypes[i].ID = i;
        u.ShipTypes[i].Class = &u.ShipClasses[i];
    }
    for (int i = 1; i <= 9; ++i) {
        u.DeviceTypes[i].ID = i;
        u.DeviceTypes[i].Civilization = i == 1 ? 0 : -1;
    }
}

void GameFileTest::TearDown() {
    gTexts.Clear();
    SetInputErrorHook(nullptr);
    UniverseTest::TearDown();
}

void GameFileTest::ReadGame(MPGameEntry& entry, const std::string& text, const char* name) {
    CVReader r;
    ASSERT_TRUE(r.OpenMemory(name, text.data(), text.size()));
    entry.Read(&r);
}

std::string GameFileTest::ErrorOf(const std::string& text) {
    MPGameEntry e;
    try {
        ReadGame(e, text);
    } catch (const InputErrorSeen& seen) {
        return seen.text;
    }
    return "";
}

void GameFileTest::AddText(const char* id, const char* text) {
    std::string block = std::string("TEXT \"") + id + "\" 0 \"" + text + "\" END\n";
    auto* r = new CVReader;
    ASSERT_TRUE(r->OpenMemory("texts.ini", block.data(), block.size()));
    CVReaderScript rs(r, true);
    gTexts.Read(rs, 0, false);
}

void DemoUniverseTest::SetUp() {
    UniverseTest::SetUp();
    SetInputErrorHook(ThrowInputError);
    RegisterMultiplayerSectionReader();
}

void DemoUniverseTest::TearDown() {
    ClearMissions();
    SetMultiplayerBlockReader(nullptr);
    SetInputErrorHook(nullptr);
    UniverseTest::TearDown();
}

void DemoUniverseTest::Load() {
    UseFolder(unitest::DemoGameDir());
    ASSERT_TRUE(universe->Load());
}

}  // namespace nettest
