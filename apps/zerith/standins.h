#pragma once
// What the game program puts in place of screens whose own issues come
// later, so that a running game still reaches a battle:
// - the main menu (screen 7) logs "main menu: not built yet" and, on the
//   next frame, enters mission 1 the way the campaign start would, through
//   the world view's mission entry (not on a dedicated server);
// - the in-game menu: Esc on a game screen ends the program;
// - the battle scene logs, when a screenshot is taken, where the ship the
//   camera looks at stands in the picture (the whole-program tests read it).
// They go when the screens they stand for land.

void RegisterZerithStandIns();
