#pragma once
// A battle's losses handed to the mission's statistics, which the story log
// entry keeps and the debriefing shows: each lost full ship as a destroyed
// ship of its side (with its captain), each kill count as a count of ships
// of its class and side, and what the player's race fired: its projectiles
// as launched torpedoes, its blast craft as launched missiles.

struct MissionStatistics;
class TBattle;

void RecordBattleStatistics(const TBattle& battle, MissionStatistics& statistics);
