// What the mouse does to the battle: which ship or gate lies under the
// cursor (per screen of a three-screen display), clicking a ship, box
// selection, clearing the selection, and dragging the selection or a new
// navigation point across the battle.
#include <cstdio>

#include "basic/render/dspace.h"
#include "script/vars.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tlists.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

int PlayersRace() { return Universe ? Universe->PlayersRace : -1; }

// The point lies inside the rectangle, not on its edge.
bool Holds(const Vector3& lo, const Vector3& hi, float x, float y) {
    return lo.x < x && x < hi.x && lo.y < y && y < hi.y;
}
float Area(const Vector3& lo, const Vector3& hi) { return (hi.x - lo.x) * (hi.y - lo.y); }

// A ship the player may point at: shown, of the player's race or detected
// by it, not destroyed and not passed over by picking.
bool Pickable(const TShip* s, int player) {
    if (!s->Active || !s->BehaviourFlags[3] || s->PickExcluded || s->State.Condition >= 2) return false;
    const int race = s->GetRaceIndex();
    return (player >= 0 && race == player) || (player >= 0 && player < kShipRaces && s->Detected[player]);
}

}  // namespace

int TScene::ViewAt(int x) const {
    if (!DS || !DS->TripleHead) return 0;
    const int third = DS->Width / 3;
    if (third <= 0) return 1;
    const int view = x / third + 1;
    return view < 1 ? 1 : view > 3 ? 3 : view;
}

bool TScene::PickShipAt(int x, int y, int* view) {
    const int v = ViewAt(x);
    if (view) *view = v;
    const int player = PlayersRace();
    TShip* best = nullptr;
    float bestArea = 0;
    for (TShip* s = Ships.First; s; s = s->Next) {
        if (!Pickable(s, player) || !s->OnScreenView[v]) continue;
        const Vector3 &lo = s->ScreenRect[v][0], &hi = s->ScreenRect[v][1];
        if (!Holds(lo, hi, float(x), float(y))) continue;
        if (!best || Area(lo, hi) < bestArea) {
            best = s;
            bestArea = Area(lo, hi);
        }
    }
    if (best) HoverShip = best;
    return HoverShip != nullptr;
}

void TScene::PickGateAt(int x, int y) {
    HoverGate = nullptr;
    if (x < 0) return;
    const int v = ViewAt(x);
    float bestArea = 0;
    for (TGate* g : GateList) {
        if (!g->ScreenVisible[v]) continue;
        const Vector3 &lo = g->ScreenBoxMin[v], &hi = g->ScreenBoxMax[v];
        if (!Holds(lo, hi, float(x), float(y))) continue;
        if (!HoverGate || Area(lo, hi) < bestArea) {
            HoverGate = g;
            bestArea = Area(lo, hi);
        }
    }
}

void TScene::SelectShipsInRect(std::vector<TShip*>& result, float left, float top, float right, float bottom) {
    result.clear();
    const int player = PlayersRace();
    for (TShip* s = Ships.First; s; s = s->Next) {
        if (!s->Active || !s->BehaviourFlags[3] || player < 0 || s->GetRaceIndex() != player) continue;
        if (!s->BehaviourFlags[1] || !s->Selectable) continue;
        // A rectangle of a ship off the screen (or behind the camera) is no
        // place on the screen.
        if (!s->OnScreenView[0]) continue;
        const Vector3 &lo = s->ScreenRect[0][0], &hi = s->ScreenRect[0][1];
        if (lo.x < right && hi.x > left && lo.y < bottom && hi.y > top) result.push_back(s);
    }
}

void TScene::DeselectAll() {
    while (TShip* s = Selection.First) {
        const bool wasSelected = s->Selected != 0;
        s->Selected = 0;
        // A ship in the list without its flag leaves it too (else the loop
        // would never end).
        ListRemove(Selection, s, &TShip::SelPrev, &TShip::SelNext);
        if (wasSelected && Running && GUIEnable[2]) {
            VarTree args;
            RaiseRaceEvent(s, &args, "Deselected", -1);
        }
    }
}

int TScene::BeginDrag(int mode) {
    if (mode == 1 && !Selection.First) return 0;
    TShip* first = Selection.First;
    const Vector3 origin = first && first->uShip ? first->uShip->Position : MakeVector(0, 0, 0);
    for (TShip* s = Selection.First; s; s = s->SelNext)
        if (s->Draggable && s->uShip) s->DragOffset = VectorSub(s->uShip->Position, origin);
    DragMode = mode;
    return mode;
}

TShip* TScene::EndDrag(bool commit) {
    if (DragMode == 0) return nullptr;
    TShip* result = nullptr;
    if (commit && DragMode == 1) {
        for (TShip* s = Selection.First; s; s = s->SelNext)
            if (s->Selected) s->CloseAbs(VectorAdd(DragPoint, s->DragOffset), true);
    } else if (commit && DragMode == 2) {
        ++NavPointCount;
        char name[32];
        std::snprintf(name, sizeof name, "NavPoint.%u", unsigned(NavPointCount));
        static const float yellow[4] = {1, 1, 0, 1};
        result = Ship_AddNavigPoint(name, DragPoint, yellow, PlayersRace(), 0, true, true);
    }
    DragMode = 0;
    return result;
}

int TScene::CountNavigPoints(int race) {
    int n = 0;
    for (TShip* s = Ships.First; s; s = s->Next) {
        if (!s->Active || !s->uShip || (s->uShip->Class && s->uShip->Class->ID != 0)) continue;
        const TNavPointMark* mark = NavPointOf(s);
        if (!mark || !mark->PlacedByPlayer) continue;
        if (race >= kRaces) continue;
        if (race < 0 || s->Identified[race] > 0 || s->Detected[race]) ++n;
    }
    return n;
}

TGate* TScene::FindGateByName(const char* name) { return ::FindGateByName(this, name); }
