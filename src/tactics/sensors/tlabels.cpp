// How a race labels the ships it knows: a letter per race from the scene's
// pool of 52, the caption and its colour, and a marker left at the last
// known position while the race does not see a ship; the race's ships aim
// at the marker meanwhile and at the ship again once it is found.

#include <algorithm>
#include "platform/hooks.h"
#include <cstring>
#include <string>

#include "script/texts.h"
#include "tactics/scene/tscene.h"
#include "tactics/sensors/tsensors.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

TAITargetSwapHook gAITargetSwap = nullptr;

constexpr int kLetters = 52;

// A ship of a class (not a marker) without a race takes no letters.
bool ClassWithoutRace(const TShip* s) {
    return s->uShip && s->uShip->Class && s->uShip->Class->ID != 0 && !s->HasRace();
}

bool IdentifiedBy(const TShip* s, int r) { return s->Identified[r] > 0; }

void ToFloats(uint32_t argb, float out[4]) {
    out[0] = float((argb >> 16) & 0xff) / 255.0f;
    out[1] = float((argb >> 8) & 0xff) / 255.0f;
    out[2] = float(argb & 0xff) / 255.0f;
    out[3] = float((argb >> 24) & 0xff) / 255.0f;
}

// The colour of a race as the player sees it.
uint32_t SideRelationColor(const TBattle* battle, int race) {
    const int player = Universe ? Universe->PlayersRace : -1;
    if (race < 0) return 0xff7f7f7f;
    if (race == player) return 0xffffffff;
    if (!battle || player < 0) return 0xff7f7f7f;
    if (battle->AreAllied(race, player)) return 0xff3a8623;
    if (battle->Relation(race, player) == 2 || battle->Relation(player, race) == 2) return 0xffb78f6d;
    return 0xff7f7f7f;
}

// In every other ship of the race: closing orders and the AI's target on
// `from` turn to `to`.
void Retarget(TShip* self, int race, TShip* from, TShip* to) {
    if (!self->Battle) return;
    for (TShip* s = self->Battle->Ships.First; s; s = s->Next) {
        if (s == self || s == from || s == to || s->GetRaceIndex() != race) continue;
        for (int i = 0; i < s->NumClosing; ++i)
            if (s->Closing[i].Ship == from) s->Closing[i].Ship = to;
        if (gAITargetSwap) gAITargetSwap(s, from, to);
    }
}

// The race found the ship again (or the ship goes): its ships aim at the
// ship again and the marker is deleted, now or once the step ends.
void DropMarker(TShip* self, int r, bool now) {
    TShip* marker = self->NavigPoint[r];
    auto* scene = dynamic_cast<TScene*>(self->Battle);
    if (!marker || !scene) return;
    Retarget(self, r, marker, self);
    // Its letter is the ship's: deleting the marker frees none of the pool.
    std::fill(std::begin(marker->Letters), std::end(marker->Letters), 0);
    self->NavigPoint[r] = nullptr;
    if (scene->Dying) return;
    if (now)
        scene->DeleteShip(marker);
    else
        scene->DeferDelete(marker);
}

}  // namespace

void SetAITargetSwapHook(TAITargetSwapHook hook) { gAITargetSwap = hook; }
HOOK_PROBE("AITargetSwap", gAITargetSwap);

void TShip::SetDetectedBy(int r) {
    if (r < 0 || r >= kShipRaces || ClassWithoutRace(this) || Letters[r]) return;
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (!scene) return;
    uint8_t* pool = scene->ShipLetters[r];
    for (int i = 0; i < kLetters; ++i)
        if (!pool[i]) {
            pool[i] = 1;
            Letters[r] = i + 1;
            return;
        }
}

void TShip::ReleaseLetters() {
    auto* scene = dynamic_cast<TScene*>(Battle);
    for (int r = 0; r < kShipRaces; ++r) {
        const int l = Letters[r];
        // Only letters the pool can hold go back to it.
        if (scene && l >= 1 && l <= kLetters) scene->ShipLetters[r][l - 1] = 0;
        Letters[r] = 0;
    }
}

void TShip::SetDetectedState(int r, bool lost) {
    if (r < 0 || r >= kShipRaces || NetIsClient()) return;
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (!scene) return;
    if (lost) {
        if (NavigPoint[r]) return;
        const bool known = IdentifiedBy(this, r);
        float colour[4];
        ToFloats(known ? SideRelationColor(Battle, GetRaceIndex()) : 0xff7f7f7f, colour);
        const std::string caption = known && uShip ? uShip->GetName() : GetText("taccap_ESL_Unknown");
        const Vector3 at = MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]);
        TShip* marker = scene->Ship_AddNavigPoint(caption.c_str(), at, colour, r, Letters[r], false, false);
        if (!marker) return;
        // The marker shows the ship's own letter and is known to the race.
        marker->Letters[r] = Letters[r];
        marker->Detected[r] = marker->LastDetected[r] = 1;
        NavigPoint[r] = marker;
        Retarget(this, r, this, marker);
        return;
    }
    DropMarker(this, r, true);
}

void TShip::RemoveNavigPoints() {
    if (NetIsClient()) return;
    // The ship is leaving, perhaps while the scene walks its ships: markers
    // go once the step ends (a dying scene deletes them itself).
    for (int r = 0; r < kShipRaces; ++r)
        if (NavigPoint[r]) DropMarker(this, r, false);
    // A marker that goes is forgotten by the ship it stood for. Markers are
    // navigation points (ships of class 0), so only such a ship can be one:
    // the going of any other ship needs no walk over the battle.
    const bool mayBeMarker = !uShip || !uShip->Class || uShip->Class->ID == 0;
    if (Battle && mayBeMarker)
        for (TShip* s = Battle->Ships.First; s; s = s->Next)
            for (TShip*& m : s->NavigPoint)
                if (m == this) m = nullptr;
}

std::string TShip::GetCaptionText(int r) const {
    const int own = GetRaceIndex();
    if (own < 0 || !Universe || r < 0 || r >= kShipRaces) return {};
    if (own != r && !(Detected[r] && IdentifiedBy(this, r))) return {};
    const URace& race = Universe->Races[own];
    return race.DisplayName.empty() ? race.Name : race.DisplayName;
}

void TShip::GetCaptionColor(int r, float out[4]) const {
    if (uShip && uShip->HasColor) {
        std::copy(uShip->Color, uShip->Color + 4, out);
        return;
    }
    const int own = GetRaceIndex();
    const bool sees = r >= 0 && r < kShipRaces && (own == r || (Detected[r] && IdentifiedBy(this, r)));
    if (own >= 0 && Universe && sees) {
        std::copy(Universe->Races[own].GUIColor, Universe->Races[own].GUIColor + 4, out);
        return;
    }
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    std::copy(grey, grey + 4, out);
}
