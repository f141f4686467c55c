#pragma once
// The game's start for the targets that read saves: catalogue and built-ins,
// the global pool, the subroutine pools and rule sets, the demo game's
// universe on a virtual disk of loose files, and the world view with quiet
// battles. Kept for the run; the caller installs its error hooks first.
// Header-only.
#include <fstream>
#include <iterator>
#include <string>

#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "builtins/builtins.h"
#include "game/worldview/gvspace.h"
#include "script/catalogue.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/scriptregistry.h"
#include "script/values.h"
#include "script/vars.h"
#include "universe/uuniverse.h"

namespace fuzzsupport {

// The disk the universe was read from; none when a step fails.
// `subroutines` is the rules file the saves were written with.
inline CVDisk* StartDemoGame(const char* gameDir, const char* subroutines) {
    RegisterCatalogue();
    RegisterBuiltins();  // the story's rules call the game's built-ins, as in the game
    ClearConstants();
    auto* global = new VarTree(Vars::GlobalPoolTag{});
    PoolTable.slots[kPoolSlotU] = nullptr;
    global->PushPool('U');
    InstallScriptValueObjects();
    auto* userSubs = new VarTree;
    auto* subs = new VarTree;
    PoolTable.slots[kPoolSlotUserSubs] = userSubs;
    PoolTable.slots[kPoolSlotSubs] = subs;
    Subroutines = new cRuleSet;
    Subroutines->Attach(subs);
    std::ifstream in(subroutines);
    ScriptTextReader rules(std::string((std::istreambuf_iterator<char>(in)), {}), "subs.ini");
    if (!Subroutines->Load(rules)) return nullptr;
    UserSubroutines = new cRuleSet;
    UserSubroutines->Attach(userSubs);
    auto* disk = new CVDisk;
    if (!disk->Init()) return nullptr;
    disk->SetFolder(gameDir);
    CVDisk::ForgetListings();
    VDisk = disk;
    auto* universe = new UUniverse;
    if (!universe->Load()) return nullptr;
    SceneMakers().Battle = [](const GVBattleSetup&) { return static_cast<GVBattleScene*>(new GVQuietBattle); };
    auto* view = new GVSpace;
    view->Init();
    return disk;
}

}  // namespace fuzzsupport
