#pragma once
// The Qt application the console and watch dialogs live in: made on first
// use where Qt can run (a display, or a Qt platform named in
// QT_QPA_PLATFORM such as "offscreen"), and kept until the process ends.
// Main thread only.

// True when a Qt widgets application exists or could be made now.
bool EnsureQtWidgets();
// Runs the Qt events waiting (the game's frame calls it).
void PumpQtWidgets();
