// The battle scene's block of a saved game (TSCENE) from outside, one inner
// block at a time: the first byte picks the keyword the rest of the input
// follows (a fuzzer seldom spells the keywords out; a save's blocks are
// reached this way), and the block ends at "END". The demo game's universe
// is loaded once on the null device, with the effects database; the scene,
// a battle built anew for each input, holds one battle ship standing alone
// (object id kShipId) besides what the block makes; the battle is built
// on an empty location of the universe, and for the blocks of race AIs and
// shots the ship is a corvette with its class's devices (the ids after
// kShipId). The battle screen's section goes to its state reader,
// whose selection is walked afterwards as the screen would. Input errors,
// and the fatal assertions that a save's bad data gives by design (a race
// AI of a race that has none, a shot beyond the pool, an area's id taken
// already), leave through the hooks instead of ending the run; anything
// else (a crash, a sanitizer report, a hang) is a fault. Left out:
// variable blocks that bind an id, which may clash with a live object
// (fatal by design).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assertions.h"
#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "screens/tactical/gstacticalstate.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "support/demoworld.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

// The fatal assertions of a save's bad battle data.
void ThrowDesignedFatal(const char* text) {
    // An area's saved id taken already.
    if (std::string_view(text).starts_with("Duplicate vars ID ")) throw InputErrorSeen{};
    if (fuzzsupport::IsDesignedAssertion(text, {"AddAIRace(i)", "(H = ShotHeap->Alloc())->Init(this)"}))
        throw InputErrorSeen{};
    // Any other fatal error is a fault: it ends the run where the fuzzer
    // keeps the input.
    std::abort();
}

constexpr uint32_t kShipId = 0xF7000100;

// The keywords of the block's lines and inner blocks.
constexpr const char* kKeywords[] = {
    "SceneRadius",   "Fog",           "RepairFactor",  "XPCategories",   "TripleMode",   "CamGoRound",
    "Time",          "Timers",        "Random",        "Shake",          "State",        "GUIEnable",
    "ScanEnabled",   "UnitIDs",       "ShipIndices",   "ShipLetters",    "LostShipEntry", "KillCount",
    "FiredCounts",
    "TSHIP",         "ShipSteering",  "TGATE",         "EscapedShip",    "TGROUP",       "TLRFLEET",
    "TTRAFFIC",      "TFORMATION",    "TPIPEJUMP",     "Area",           "ShipSpeedFactor", "LookedShip",
    "PrevLookedShip", "FollowedShip", "FocusedShip",   "TargetShip",     "SelectedGate", "TargetViewObj",
    "FollowedWeapon", "LongRangeDir", "LongRangeDir1", "Camera",         "CamNextLinear", "CamRelMode",
    "CamRelPos",     "CamRelAt",      "PrevCamRelPos", "PrevCamRelAt",   "MvFollCam",    "MvFollRot",
    "Distance",      "GSTACTICAL",    "Countdown",    "TAIRACE",       "TSHOT",        "MechaLegion",
};
constexpr size_t kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];

bool Mentions(std::string_view text, std::string_view word) {
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && (text[i + k] | 0x20) == (word[k] | 0x20)) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

struct World : bench_support::DemoWorld {
    ULocation* stage = nullptr;
};

World* Start() {
    LogEnable(false);
    SetInputErrorHook(Throw);
    SetFatalErrorHook(ThrowDesignedFatal);
    TScene::ReadBattleScreenState = [](CVReader* r) { TacState.Load(r); };
    auto* w = new World;
    if (!w->Open(QUARN_GAME_DIR) || !CreateEffectsDatabase(w->ds.get(), nullptr)) return nullptr;
    w->stage = w->AddBenchLocation();
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = Start();
    if (!world) __builtin_trap();
    if (size < 1) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (Mentions(body, "varsid")) return 0;
    const char* keyword = kKeywords[data[0] % kKeywordCount];
    // Each block is read into a battle of its own, as a save's battle is
    // built anew on the universe before its block is read. The blocks of
    // race AIs and shots find a corvette of race 1 with its class's devices
    // (the ship and its devices in their order take fixed ids, so that
    // blocks name them); the others a bare ship, many times faster to make.
    Rand15Seed(2029);
    const std::string_view k(keyword);
    const bool corvette = k == "TAIRACE" || k == "TSHOT";
    auto* scene = new TScene();
    scene->DS = world->ds.get();
    if (!scene->Init(nullptr, 0, {world->stage})) __builtin_trap();
    TShip* ship = nullptr;
    UShip* campaignShip = nullptr;
    if (corvette) {
        ship = scene->Ship_CreateOfClass(1, 1, world->stage);
        if (!ship) __builtin_trap();
        campaignShip = ship->uShip;
        uint32_t next = kShipId;
        for (TDevice* d = ship->FirstDevice(); d; d = d->Next) d->SetID(++next);
    } else {
        ship = new TShip();
        ship->Battle = scene;
        scene->LinkShip(ship, false);
    }
    ship->SetID(kShipId);
    std::string text = keyword;
    text += ' ';
    text += body;
    text += "\nEND\n";
    CVReader r;
    if (r.OpenMemory("scene.sav", text.data(), text.size())) {
        try {
            scene->ReadState(&r);
        } catch (const InputErrorSeen&) {
        }
    }
    // What the battle screen reads of its selection.
    for (int32_t i = 0; i < TacState.Selection.Count(); ++i)
        if (Vars* item = TacState.Selection.At(i)) (void)item->AsTShip();
    TacState.Selection.Forget();
    DeleteSceneGroups(scene);
    while (!scene->Traffic.empty()) delete scene->Traffic.back();
    while (!scene->LRFleets.empty()) delete scene->LRFleets.back();
    delete scene;
    // The campaign ship the battle made for the corvette stays in the
    // universe when the battle ends, as in the game: it goes here.
    delete campaignShip;
    return 0;
}
