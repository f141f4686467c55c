// The universe's battle hooks, answered by the running battle's ships (and
// the battle itself for the zones of its location).
#include "tactics/ship/tbattlehooks.h"

#include "tactics/ship/tship.h"
#include "universe/umapobjects.h"
#include "universe/unpc.h"
#include "universe/uship.h"

namespace {

TBattle* gBattle = nullptr;

void RefreshCrew(UShip* ship) {
    if (!gBattle) return;
    for (TShip* s = gBattle->Ships.First; s; s = s->Next)
        if (s->uShip == ship) s->UpdateCrewBonuses();
}

void CaptainGone(UNPC* captain, UShip* formerShip) {
    if (!gBattle) return;
    if (formerShip) RefreshCrew(formerShip);
    gBattle->ClearShipReferences(captain);
}

// A campaign ship is being deleted: its battle ships go without deleting it
// again (it is already dying).
void ShipGone(UShip* ship) {
    if (!gBattle) return;
    for (TListHeader<TShip>* list : {&gBattle->Ships, &gBattle->RemovedShips}) {
        TShip* s = list->First;
        while (s) {
            TShip* next = s->Next;
            if (s->uShip == ship && !s->Deleting) {
                s->DelUShip = 0;
                delete s;
            }
            s = next;
        }
    }
}

// An effect or obstacle of the battle's location is being deleted.
void ZoneGone(UEntity* zone) {
    if (gBattle) gBattle->ClearShipReferences(zone);
}

// Before a save writes the campaign ship: its battle ship's decal levels.
void RefreshHullDamLevels(UShip* ship) {
    if (!gBattle) return;
    if (TShip* s = gBattle->Ship_Find(ship)) s->SaveDecalLevels();
}

}  // namespace

void InstallBattleUniverseHooks(TBattle* battle) {
    gBattle = battle;
    CaptainBattleHooks c;
    c.RefreshCrew = RefreshCrew;
    c.CaptainGone = CaptainGone;
    SetCaptainBattleHooks(c);
    ShipBattleHooks s;
    s.ShipGone = ShipGone;
    s.RefreshHullDamLevels = RefreshHullDamLevels;
    SetShipBattleHooks(s);
    ZoneBattleHooks z;
    z.ZoneGone = ZoneGone;
    SetZoneBattleHooks(z);
}

void ClearBattleUniverseHooks() {
    gBattle = nullptr;
    SetCaptainBattleHooks(CaptainBattleHooks());
    SetShipBattleHooks(ShipBattleHooks());
    SetZoneBattleHooks(ZoneBattleHooks());
}
