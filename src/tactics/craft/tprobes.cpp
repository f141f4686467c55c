// Probes keep the ships they watch known to their race: during the scan
// pass every launched probe within range class 1 or 2 of its target holds
// the target's detection for the probe's race.
#include "tactics/craft/tcraft.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tsupport.h"

void KeepProbeTargets(TBattle* battle) {
    if (!battle) return;
    for (TShip* s = battle->Ships.First; s; s = s->Next) {
        const TShot* shot = s->CarrierShot;
        if (!shot || shot->WEnd.Kind != END_PROBE || !s->Active || s->State.Condition >= 2) continue;
        TShip* target = shot->Target;
        const int race = s->GetRaceIndex();
        if (!target || race < 0 || race >= kShipRaces) continue;
        if (weapons::RangeClassBetween(s, target) <= 2) target->KeepDetected[race] = 1;
    }
}
