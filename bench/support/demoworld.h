#pragma once
// The demo game's world for the battle benchmarks: the built demo game
// folder (QUARN_GAME_DIR) as the virtual disk, the null device, the global
// script pool, the demo universe loaded and an empty battle to build ships
// in. A benchmark derives its own world from it and adds the ships; the
// destructor takes everything down in order. Header-only, no target.
#include <cstdio>
#include <memory>

#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "builtins/builtins.h"
#include "gl/spacehost.h"
#include "script/catalogue.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/ship/tbattle.h"
#include "universe/ulocation.h"
#include "universe/uuniverse.h"

namespace bench_support {

struct DemoWorld {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<CVDisk> disk;
    std::unique_ptr<DSpace> ds;
    VarTree* global = nullptr;
    std::unique_ptr<UUniverse> universe;
    std::unique_ptr<TBattle> battle;

    // False when the device or the universe could not be made.
    bool Open(const char* gameDir) {
        // The demo story's rules call the game's built-ins as it starts.
        RegisterCatalogue();
        RegisterBuiltins();
        ClearConstants();
        global = new VarTree(Vars::GlobalPoolTag{});
        global->PushPool('U');
        disk = std::make_unique<CVDisk>();
        disk->Init();
        disk->SetFolder(gameDir);
        VDisk = disk.get();
        DSpaceHost host;
        quarn::test::MakeSpaceHost(false, 64, 64, ctx, host);
        ds = std::make_unique<DSpace>();
        if (!ds->Init(host, 0, 64, 64, DM_WINDOW, false, DSpaceSettings())) return false;
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\;textures\\meshes\\");
        std::snprintf(ds->MeshPath, sizeof ds->MeshPath, "meshes\\");
        universe = std::make_unique<UUniverse>();
        if (!universe->Load()) return false;
        battle = std::make_unique<TBattle>();
        battle->Init(nullptr, ds.get(), true);
        return true;
    }
    // Takes the races' AIs away, so that every run plays the same battle and
    // the AI's cycle (which has a benchmark of its own) costs nothing here.
    void DropRaceAIs() {
        for (URace& race : universe->Races) {
            delete race.AI;
            race.AI = nullptr;
        }
    }
    // A location of the universe named "Bench" to hold a battle's ships.
    ULocation* AddBenchLocation() {
        auto* location = new ULocation;
        location->Init();
        location->SetName("Bench");
        location->SetParent(universe.get(), 0);
        return location;
    }
    virtual ~DemoWorld() {
        battle.reset();
        universe.reset();
        delete global;
        ClearPoolStacks();
        ClearConstants();
        ds.reset();
        VDisk = nullptr;
    }
};

}  // namespace bench_support
