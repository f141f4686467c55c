#pragma once
// What the game program puts in place of screens whose own issues come
// later, so that a running game still reaches a battle:
// - Esc where no game screen is shown ends the program; on a game screen
//   (the battle screen too) it opens the in-game menu;
// - the battle scene logs, when a screenshot is taken, where the ship the
//   camera looks at and every ship on the screen stand in the picture (the
//   whole-program tests read it).
// They go when the screens they stand for land.

void RegisterZerithStandIns();
