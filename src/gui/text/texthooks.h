#pragma once
// Hands the GUI's text overlays to the layers below it, which cannot name
// them: the video player prints its subtitles on a DScreen with
// "fonts\arial", and hull inscriptions paint through a DQScreen with
// "fonts\earth". Programs call RegisterTextOverlayHooks once at start-up,
// before any movie plays or ship is inscribed.

void RegisterTextOverlayHooks();
