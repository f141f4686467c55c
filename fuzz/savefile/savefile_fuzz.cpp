// A save file as it lies in the save folder (a player can swap, damage or
// hand on one): the bytes are the file itself, scrambled and packed as the
// game writes it, or plain. It goes through the game's own readers of the
// load list and the load: the save card's header (GGame::ReadSaveHeader)
// and mini shot (GGame::ReadSaveInfo), then GGame::LoadGame, which refuses
// a file that does not start as a save before the world is torn down and
// loads the rest into the demo game's universe (as fuzz_savegame does with
// the unpacked text, whose start it shares). The file is "save/fuzz.sav" of
// a mod mounted from a scratch folder, the first disk the game's save
// folder lives on. Input errors, and the fatal boxes that bad data of a
// save gives by design, leave through the hooks instead of ending the run;
// anything else (a crash, a sanitizer report, another assertion, a hang)
// is a fault.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "assertions.h"
#include "demogame.h"
#include "basic/core/error.h"
#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/saves/savefiles.h"
#include "game/worldview/gvspace.h"
#include "builtins/builtins.h"
#include "scratchfolder.h"
#include "script/catalogue.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/scriptregistry.h"
#include "script/values.h"
#include "script/vars.h"
#include "universe/usave.h"
#include "universe/uuniverse.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

// The fatal boxes a save's bad data gives by design: two objects of one
// id, a device in anything but a ship or in a slot its ship does not have
// or has filled, a station without race, a tree that does not validate.
void ThrowDesignedFatal(const char* text) {
    const std::string_view t(text);
    if (t.starts_with("Duplicate vars ID ") || (t.starts_with("Ship \"") && t.find("\": slot ") != t.npos))
        throw InputErrorSeen{};
    if (fuzzsupport::IsDesignedAssertion(t, {"!E || E->IsA(UET_SHIP)", "Race", "Universe->ValidateTree()",
                                             "1 <= idx && idx <= ((UShip*)E)->Class->NumLogSlots"}))
        throw InputErrorSeen{};
}

std::string& SavePath() {
    static std::string path;
    return path;
}

// The game's start: catalogue, global pool, subroutine pools and rule
// sets, the demo game's universe and the world view. Kept for the run.
bool Start() {
    LogEnable(false);
    SetInputErrorHook(Throw);
    SetFatalErrorHook(ThrowDesignedFatal);
    // The subroutines the demo saves were written with (the universe
    // tests' file): a plain rule, an event rule and a machine of two states.
    CVDisk* disk = fuzzsupport::StartDemoGame(QUARN_DEMO_GAME, QUARN_SUBROUTINES);
    if (!disk) return false;
    // The save folder: "save" of the mod "fuzz" in the scratch folder.
    const std::filesystem::path& root = fuzzsupport::ScratchFolder("savefile-fuzz");
    std::filesystem::create_directories(root / "mods" / "fuzz" / "save");
    if (!disk->MountMod((root.string() + "/").c_str(), "fuzz")) return false;
    SavePath() = (root / "mods" / "fuzz" / "save" / "fuzz.sav").string();
    auto* game = new GGame;
    TheGame = game;
    std::snprintf(game->SaveDirRel, sizeof game->SaveDirRel, "save\\");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = Start();
    if (!started) __builtin_trap();
    {
        std::ofstream out(SavePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) __builtin_trap();
    }
    CVDisk::ForgetListings();
    // The load list's card, then the load.
    int level = 0;
    double date = 0;
    std::string title;
    (void)TheGame->ReadSaveHeader("fuzz", level, date, title);
    if (DTexture* shot = TheGame->ReadSaveInfo("fuzz")) shot->Destroy();
    try {
        (void)TheGame->LoadGame("fuzz", true);
    } catch (const InputErrorSeen&) {
        // The game ends at the box; here the next file starts from a
        // universe that is not loading.
        LoadingSaveGame = false;
        Universe->LoadingSave = false;
    }
    return 0;
}
