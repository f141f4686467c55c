#include "netfixture.h"

#include <fstream>
#include <sstream>

#include "basic/core/error.h"
#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scriptfiles.h"
#include "script/vars.h"
#include "script/texts.h"
#include "universe/umission.h"
#include "universe/uuniverse.h"

namespace nettest {

namespace {
void Throw(const char*, const char* text) { throw InputErrorSeen{text}; }
}  // namespace

std::string Description(const std::string& text) {
    size_t at = text.find("Description: ");
    return at == std::string::npos ? "" : text.substr(at + 13);
}

int LineOf(const std::string& text) {
    size_t at = text.find("Line: ");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
}

void GameFileTest::SetUp() {
    LogSetPath((tmp.Path() / "test.log").string().c_str());
    LogEnable(true);
    SetInputErrorHook(Throw);
    gTexts.Clear();
    universe = std::make_unique<UUniverse>();
    UUniverse& u = *universe;
    u.ShipClasses[1].ID = 1;
    u.ShipClasses[1].Civilization = 0;
    u.ShipClasses[2].ID = 2;
    u.ShipClasses[2].Civilization = 1;
    u.ShipClasses[3].ID = 3;
    u.ShipClasses[3].Civilization = -1;
    for (int i = 1; i <= 3; ++i) {
        u.ShipTypes[i].ID = i;
        u.ShipTypes[i].Class = &u.ShipClasses[i];
    }
    for (int i = 1; i <= 9; ++i) {
        u.DeviceTypes[i].ID = i;
        u.DeviceTypes[i].Civilization = i == 1 ? 0 : -1;
    }
}

void GameFileTest::TearDown() {
    universe.reset();
    gTexts.Clear();
    SetInputErrorHook(nullptr);
    LogSetPath(nullptr);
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

std::string GameFileTest::LogText() const {
    std::ifstream in(tmp.Path() / "test.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string DemoGameDir() { return std::string(QUARN_SOURCE_DIR) + "/data/game"; }

void DemoUniverseTest::SetUp() {
    RegisterCoreBuiltins();
    ClearConstants();
    LogSetPath((tmp.Path() / "test.log").string().c_str());
    LogEnable(true);
    SetInputErrorHook(Throw);
    global = new VarTree(Vars::GlobalPoolTag{});
    PoolTable.slots[kPoolSlotU] = nullptr;
    global->PushPool('U');
    RegisterMultiplayerSectionReader();
}

void DemoUniverseTest::TearDown() {
    ClearMissions();
    universe.reset();
    VDisk = nullptr;
    disk.reset();
    DeleteRetiredRuleSets();
    delete global;
    global = nullptr;
    ClearPoolStacks();
    ClearConstants();
    SetMultiplayerBlockReader(nullptr);
    SetInputErrorHook(nullptr);
    LogSetPath(nullptr);
}

void DemoUniverseTest::Load(const std::string& folder) {
    disk = std::make_unique<CVDisk>();
    ASSERT_TRUE(disk->Init());
    disk->SetFolder((folder.empty() ? DemoGameDir() : folder).c_str());
    CVDisk::ForgetListings();
    VDisk = disk.get();
    universe = std::make_unique<UUniverse>();
    ASSERT_TRUE(universe->Load());
}

std::string DemoUniverseTest::LogText() const {
    std::ifstream in(tmp.Path() / "test.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace nettest
