// The object-query and game-control built-ins: the name, race, universe
// type and kind of the object whose script runs and whether it lies inside
// a place; the universe-wide change of a ship class; the battle countdown,
// the music, the battle AI, game over and closing the program. The
// countdown box itself belongs to the battle screen, which installs its
// start and stop among the shell's neighbours.
#include <cmath>
#include <vector>

#include "basic/core/error.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/worldview/gvspace.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

float startCountdown(ExpElement* E, Vars* pool) {
    const std::string event = WrittenName(E, 1);
    const double seconds = (*E)[0]->Evaluate(pool, true);
    // Fallback of the built-in tests; zerith registers RegisterTacticalCountdown
    // (screens/tactical/gstaccountdown.cpp) through RegisterScreens.
    if (auto start = ShellNeighbours().StartCountdownBox) start(seconds, event.c_str());
    else LogNotBuiltYetOnce("startCountdown: the battle screen's countdown box");
    return 1;
}

float stopCountdown(ExpElement*, Vars*) {
    if (auto stop = ShellNeighbours().StopCountdownBox) stop();
    return 1;
}

float terminateApp(ExpElement*, Vars*) {
    // The game closes only when it allows it, in its next frame.
    if (TheGame) TheGame->Close();
    return 1;
}

float playMusic(ExpElement* E, Vars* pool) {
    const int32_t track = EvalWhole(E, pool, 0);
    if (GVSpace* view = WorldView()) view->PlayMusic(track);
    return 1;
}

float gameover(ExpElement*, Vars*) {
    GVSpace* view = WorldView();
    if (!view) return 0;
    // The world view ends the game at the start of its next update.
    view->RunNextFrame([view] {
        if (Story().MissionSucceeded) {
            view->PlayBink("09", nullptr, nullptr);
        } else {
            view->ShowMainMenu();
            Story().EndEpisode();
        }
    });
    return 0;
}

float enableAI(ExpElement* E, Vars* pool) {
    const float flag = (*E)[0]->Evaluate(pool, true);
    if (Universe) Universe->AISystem.Inactive = flag == 0.0f;
    return 1;
}

float name(ExpElement*, Vars* pool) {
    ScriptValueObjects* values = GetScriptValueObjects();
    Vars* text = values && pool ? values->NewString(pool->GetName()) : nullptr;
    return text ? IdToFloat(text->GetID()) : 0.0f;
}

float race(ExpElement*, Vars* pool) {
    UEntity* e = GetEntity(pool);
    if (!e || !e->IsKindOf(kURaceEntity)) return 0;
    return static_cast<float>(static_cast<URaceEntity*>(e)->GetRace());
}

int TypeOf(Vars* pool) { return pool ? pool->GetTypeId() : 0; }

float utype(ExpElement*, Vars* pool) { return static_cast<float>(TypeOf(pool)); }
float npc(ExpElement*, Vars* pool) { return TypeOf(pool) == 400 ? 1.0f : 0.0f; }
float colony(ExpElement*, Vars* pool) { return TypeOf(pool) == 201 ? 1.0f : 0.0f; }
float celestial(ExpElement*, Vars* pool) { return TypeOf(pool) == 206 ? 1.0f : 0.0f; }
float systemKind(ExpElement*, Vars* pool) { return TypeOf(pool) == 100 ? 1.0f : 0.0f; }
float quarn(ExpElement*, Vars* pool) { return TypeOf(pool) == 106 ? 1.0f : 0.0f; }

float isat(ExpElement* E, Vars* pool) {
    UEntity* self = GetEntity(pool);
    if (!self) return Reject(E, pool, -1, "Not a universe object");
    UEntity* place = nullptr;
    if (!EvalEntityParam(E, pool, 0, &place)) return 0;
    for (UEntity* p = self->parent; p; p = p->parent)
        if (p == place) return 1;
    return 0;
}

// A ship class the data defined (record 0 never is).
bool DefinedClass(int32_t c) { return Universe && c >= 1 && c < kShipClassCount && Universe->ShipClasses[c].ID == c; }

float changeshipclass(ExpElement* E, Vars* pool) {
    const int32_t from = EvalWhole(E, pool, 0, -1);
    const int32_t to = EvalWhole(E, pool, 1, -1);
    if (!DefinedClass(from)) {
        ScriptPrint("ERROR: upgradeshipclass - bad shipclass from %d", from);
        return 0;
    }
    if (!DefinedClass(to)) {
        ScriptPrint("ERROR: upgradeshipclass - bad shipclass to %d", to);
        return 0;
    }
    std::vector<UEntity*> ships;
    for (UEntity* top = Universe->children ? Universe->children->first : nullptr; top; top = top->next)
        top->CollectIf(
            [from](UEntity* e) {
                return e->typeId == kUShip && static_cast<UShip*>(e)->Class &&
                       static_cast<UShip*>(e)->Class->ID == from;
            },
            ships, true);
    for (UEntity* ship : ships) static_cast<UShip*>(ship)->SetClass(to);
    return static_cast<float>(ships.size());
}

const BuiltinBinding kQueryBuiltins[] = {
    {"startCountdown", 2, startCountdown},
    {"stopCountdown", 0, stopCountdown},
    {"terminateApp", 0, terminateApp},
    {"playMusic", 1, playMusic},
    {"gameover", 0, gameover},
    {"enableAI", 1, enableAI},
    {"name", 0, name},
    {"race", 0, race},
    {"utype", 0, utype},
    {"npc", 0, npc},
    {"colony", 0, colony},
    {"celestial", 0, celestial},
    {"system", 0, systemKind},
    {"Quarn", 0, quarn},
    {"isat", 1, isat},
    {"changeshipclass", 2, changeshipclass},
};

}  // namespace

bool RegisterQueryBuiltins() { return BindBuiltins(kQueryBuiltins); }
