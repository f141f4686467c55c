#pragma once
// The length of one fixed simulation step of a battle in seconds (the
// universe's energy-system period, 0.04 without one).
float BattleStepSeconds();
