#pragma once
// What the option rows share: names from a counter per kind, the bar with
// its caption drawn left of the value box, and text buffer sizes. Internal
// to the room.

#include <cstdint>
#include <string>

#include "newgui/guicontrol.h"

class DTexture;
class guiFont;
class guiVertexBuffer;
class VertexBufferList;

namespace valuerow {

// The next name of a kind: the prefix and the counter ("Combo0", ...); the
// counter is incremented.
std::string NextName(const char* prefix, int32_t& counter);

// Caption and value texts hold up to this many characters.
constexpr int kTextChars = 64;
guiVertexBuffer* NewTextBuffer();

// The y of a caption centred on a row whose left cap is capHeight high.
float CaptionY(const guiFont* font, float y1, float capHeight);

// The bar over (x1 .. barRight) with the three pictures (the tile as high
// as its own picture, repeated), and the caption at (x1 + 6, CaptionY).
void BuildBar(VertexBufferList& bar, float x1, float y1, float barRight, DTexture* left, DTexture* tile,
              DTexture* right, uint32_t colour);
void BuildCaption(guiVertexBuffer* b, const guiFont* font, float x1, float y1, float capHeight, const char* text,
                  uint32_t colour);

}  // namespace valuerow
