/*
 * Appends one record per lost ship and one per kill entry of a battle to the statistics passed in,
 * then adds its shot counters to the running totals, so a second call for the same battle counts
 * it all again.
 */
#include "tactics/ship/tstatistics.h"

#include <algorithm>
#include <cstdio>

#include "tactics/ship/tbattle.h"
#include "universe/unpc.h"
#include "universe/ustory.h"

void RecordBattleStatistics(const TBattle& battle, MissionStatistics& statistics) {
    for (const TLostShip* l = battle.LostShips.First; l; l = l->Next) {
        LostShipRecord r;
        r.Side = l->PlayerSide ? 1 : 0;
        r.Destroyed = 1;
        std::snprintf(r.Ship.Name, sizeof r.Ship.Name, "%s", l->Name);
        r.Ship.ClassID = l->ClassId;
        r.Ship.Captain.Face = l->CaptainFace;
        r.Ship.Captain.Rank = l->CaptainRank;
        // With a negative id or no match in the table, the captain keeps just the face and rank
        // copied above.
        for (UNPC* c : CaptainTable)
            if (c && l->CaptainId >= 0 && c->ID == l->CaptainId) {
                FillCaptainSummary(&r.Ship.Captain, c);
                break;
            }
        statistics.LostShips.push_back(r);
    }
    for (const TKillCount* k = battle.Kills.First; k; k = k->Next) {
        LostBoatRecord b;
        b.Side = k->PlayerSide ? 1 : 0;
        b.ClassID = k->ClassId;
        // Negative counts become 0 before the cast; -1 as uint32_t would be 4294967295.
        b.Count = uint32_t(std::max(k->Count, 0));
        statistics.LostBoats.push_back(b);
    }
    statistics.FiredTorpedoes += uint32_t(std::max(battle.FiredProjectiles, 0));
    statistics.FiredMissiles += uint32_t(std::max(battle.FiredCraftBlasts, 0));
}
