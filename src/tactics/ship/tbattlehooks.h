#pragma once
// The universe's battle hooks that battle ships answer: a captain's ship
// recomputes its crew factors, a captain, a campaign ship, an effect or an
// obstacle goes away while a battle runs. The battle scene installs them at the start of a battle and
// clears them at its end. Main thread only.

class TBattle;

// Installs the hooks for the battle (its ships answer them).
void InstallBattleUniverseHooks(TBattle* battle);
// Clears them (no battle runs).
void ClearBattleUniverseHooks();
