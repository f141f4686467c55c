// The battle scene's block of a saved game (TSCENE) from outside, one inner
// block at a time: the first byte picks the keyword the rest of the input
// follows (a fuzzer seldom spells the keywords out; a save's blocks are
// reached this way), and the block ends at "END". The scene, made for
// each input, holds one battle ship standing alone (object id kShipId) and
// nothing else; the battle screen's section goes to its
// state reader, whose selection is walked afterwards as the screen would.
// Input errors leave through the hook instead of ending the run; anything
// else (a crash, a sanitizer report, a hang) is a fault. Left out: the
// blocks whose making needs the universe (race AIs, shots, swarms: fatal
// assertions by design when it is missing) and variable blocks that bind
// an id, which may clash with a live object (fatal by design).
#include <cstdint>
#include <string>
#include <string_view>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "screens/tactical/gstacticalstate.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/ship/tship.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

constexpr uint32_t kShipId = 0xF0000100;

// The keywords of the block's lines and inner blocks.
constexpr const char* kKeywords[] = {
    "SceneRadius",   "Fog",           "RepairFactor",  "XPCategories",   "TripleMode",   "CamGoRound",
    "Time",          "Timers",        "Random",        "Shake",          "State",        "GUIEnable",
    "ScanEnabled",   "UnitIDs",       "ShipIndices",   "ShipLetters",    "LostShipEntry", "KillCount",
    "TSHIP",         "ShipSteering",  "TGATE",         "EscapedShip",    "TGROUP",       "TLRFLEET",
    "TTRAFFIC",      "TFORMATION",    "TPIPEJUMP",     "Area",           "ShipSpeedFactor", "LookedShip",
    "PrevLookedShip", "FollowedShip", "FocusedShip",   "TargetShip",     "SelectedGate", "TargetViewObj",
    "FollowedWeapon", "LongRangeDir", "LongRangeDir1", "Camera",         "CamNextLinear", "CamRelMode",
    "CamRelPos",     "CamRelAt",      "PrevCamRelPos", "PrevCamRelAt",   "MvFollCam",    "MvFollRot",
    "Distance",      "GSTACTICAL",    "Countdown",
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

void Start() {
    static bool done = [] {
        LogEnable(false);
        SetInputErrorHook(Throw);
        TScene::ReadBattleScreenState = [](CVReader* r) { TacState.Load(r); };
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Start();
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    for (std::string_view word : {"varsid", "tairace", "tshot", "mechalegion"})
        if (Mentions(body, word)) return 0;
    // Each block is read into a battle of its own, as a save's battle is
    // built anew before its block is read.
    auto* scene = new TScene();
    auto* ship = new TShip();
    ship->SetID(kShipId);
    ship->Battle = scene;
    scene->LinkShip(ship, false);
    std::string text = kKeywords[data[0] % kKeywordCount];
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
    return 0;
}
