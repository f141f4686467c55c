#pragma once
// What the game program puts in place of screens whose own issues come
// later:
// - the battle scene logs, when a screenshot is taken, where the ship the
//   camera looks at and every ship on the screen stand in the picture (the
//   whole-program tests read it);
// - the timeline briefing logs, when a screenshot is taken, its clock and
//   where each box it shows and the box's body text stand in the picture.
// They go when the screens they stand for land.

void RegisterZerithStandIns();
