#pragma once
// The start form "gallery" (a first positional word of the command line):
// the shared GUI widgets on one screen, as a player meets them on the game's
// screens (a long list with its themed bar, editors, state buttons, gauges,
// a frame with a sweeping grid and rich text with a picture). The screen
// lives as long as its view; the game's frame draws it and routes the input
// to it like any other screen.

// Registers the start form "gallery".
void RegisterWidgetGalleryStart();
