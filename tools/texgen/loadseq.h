#pragma once
// The wait screen's loading animation "GUI\loadseq" (written into the
// "Gui" folder beside the cursor: game names ignore case): 15 frames stacked from
// top to bottom, each a dark panel with a ring of dots of which one, turning
// a step per frame, is lit. Texel (50, 0) is the veil colour the wait
// screen stretches over the picture behind the animation.

#include <vector>

#include "planettex.h"

constexpr int kLoadSeqWidth = 64, kLoadSeqFrameHeight = 32, kLoadSeqFrames = 15;
// The veil colour (texel (50, 0)): a dark blue-grey, opaque.
constexpr float kLoadSeqVeil[3] = {0.06f, 0.08f, 0.14f};

std::vector<PlanetTexture> LoadSequenceTextures();
