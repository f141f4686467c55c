// A saved game from outside (a player can swap, damage or hand on a save
// file): the bytes are the file's unpacked text. The header and the mini
// shot are read as the load/save screen reads every card; a file whose
// header holds is then loaded as the game loads it, into the demo game's
// universe (read once, torn down and rebuilt by every body: types'
// availability, relations, value objects, the subroutine pools and rule
// states, the entity tree, the missions, the story) with the world view's
// block read by a world view whose battles are quiet. Input errors, and
// the fatal boxes that bad data of a save gives by design (two objects of
// one id, a device out of place, a station without race, ...) leave
// through the hooks instead of ending the run; anything else (a crash, a
// sanitizer report, another assertion, a hang) is a fault.
#include <algorithm>
#include <cstdint>
#include <cstring>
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
#include "game/saves/savefiles.h"
#include "game/worldview/gvspace.h"
#include "builtins/builtins.h"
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

// The game's start: catalogue, global pool, subroutine pools and rule
// sets, the demo game's universe and the world view. Kept for the run.
bool Start() {
    LogEnable(false);
    SetInputErrorHook(Throw);
    SetFatalErrorHook(ThrowDesignedFatal);
    // The subroutines the demo saves were written with (the universe
    // tests' file): a plain rule, an event rule and a machine of two states.
    return fuzzsupport::StartDemoGame(QUARN_DEMO_GAME, QUARN_SUBROUTINES) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = Start();
    if (!started) __builtin_trap();
    const char* text = reinterpret_cast<const char*>(data);
    // The save card.
    SaveHeader header;
    std::string why;
    size_t end = 0;
    if (!ParseSaveHeader(text, size, &header, &why, &end)) return 0;
    std::vector<uint8_t> shot;
    (void)ParseMiniShot(text, std::min<size_t>(size, kSaveInfoBytes), end, &shot, &why);

    CVReader r(VDisk);
    if (!r.OpenMemory("fuzz.sav", data, size)) return 0;
    try {
        LoadSaveBody(&r);
    } catch (const InputErrorSeen&) {
        // The game ends at the box; here the next body starts from a
        // universe that is not loading.
        LoadingSaveGame = false;
        Universe->LoadingSave = false;
    }
    return 0;
}
