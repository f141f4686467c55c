/*
 * Gives each test its own script environment and, on request, a universe over a chosen folder.
 * SetUp builds the global pool and the log; UseFolder then mounts a disk and creates the universe,
 * so it or CopyDemo must run before ReadText, which needs both. TearDown undoes all of it, as the
 * pool, the constants and VDisk are globals shared by the tests of a process.
 */
#include "universefixture.h"

#include <fstream>
#include <sstream>

#include "basic/files/consts.h"
#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "script/catalogue.h"
#include "script/function.h"
#include "script/ruleset.h"

namespace unitest {

std::filesystem::path DemoGameDir() { return std::filesystem::path(QUARN_SOURCE_DIR) / "data" / "game"; }

void UniverseTest::SetUp() {
    // The whole catalogue, as the game has it: the story's scripts call the
    // game's built-ins (a body not bound in a test answers "not built yet").
    RegisterCatalogue();
    ClearConstants();
    LogSetPath((tmp.Path() / "test.log").string().c_str());
    LogEnable(true);
    global = new VarTree(Vars::GlobalPoolTag{});
    PoolTable.slots[kPoolSlotU] = nullptr;
    global->PushPool('U');
}

void UniverseTest::TearDown() {
    // The universe goes first, while the disk and the global pool still exist.
    universe.reset();
    VDisk = nullptr;
    disk.reset();
    DeleteRetiredRuleSets();
    delete global;
    global = nullptr;
    ClearPoolStacks();
    ClearConstants();
    LogSetPath(nullptr);
}

void UniverseTest::UseFolder(const std::filesystem::path& folder) {
    universe.reset();
    disk = std::make_unique<CVDisk>();
    ASSERT_TRUE(disk->Init());
    disk->SetFolder(folder.string().c_str());
    CVDisk::ForgetListings();
    VDisk = disk.get();
    universe = std::make_unique<UUniverse>();
}

std::filesystem::path UniverseTest::CopyDemo() {
    std::filesystem::path dst = tmp.Path() / "game";
    // Without an overwrite option the copy throws on files already there, so a test can call this
    // once.
    std::filesystem::copy(DemoGameDir(), dst, std::filesystem::copy_options::recursive);
    UseFolder(dst);
    return dst;
}

void UniverseTest::ReadText(const std::string& text, const char* name) {
    CVReader r(VDisk);
    ASSERT_TRUE(r.OpenMemory(name, text.data(), text.size()));
    // The flag is up only while the sections are read.
    universe->LoadingData = true;
    universe->ReadSections(&r);
    universe->LoadingData = false;
}

std::string UniverseTest::LogText() const {
    std::ifstream in(tmp.Path() / "test.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace unitest
