// What the built-in benchmarks stand on: the demo game folder as the virtual
// disk, the script's global variables with the unit pool pushed, the
// catalogue and every built-in registered (the story's rules call built-ins,
// so the catalogue comes first), and the demo universe loaded. Kept for the
// whole run, like the worlds built on it.
#pragma once

#include <cstdlib>
#include <string>

#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "builtins/builtins.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"
#include "universe/uuniverse.h"

struct ScriptWorld {
    CVDisk disk;
    VarTree* global = nullptr;
    UUniverse* universe = nullptr;

    ScriptWorld() {
        disk.Init();
        disk.SetFolder((std::string(QUARN_BENCH_SOURCE_DIR) + "/data/game").c_str());
        VDisk = &disk;
        RegisterCoreBuiltins();
        ClearConstants();
        global = new VarTree(Vars::GlobalPoolTag{});
        PoolTable.slots[kPoolSlotU] = nullptr;
        global->PushPool('U');
        RegisterCatalogue();
        if (!RegisterBuiltins()) std::abort();
        universe = new UUniverse;
        if (!universe->Load()) std::abort();
    }
};
