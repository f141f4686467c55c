#pragma once
// One-line texts of the small font gathered into one vertex buffer, so
// that a lobby row or panel draws all its texts with one draw: the lobby
// draws dozens of rows every frame, and on the software renderer a draw
// costs far more than the few glyphs it holds. Each text is laid out by
// the buffer's own text builders in a scratch buffer and its glyph quads
// are copied behind those already gathered; what does not fit is left out.
// Main thread only.

#include <cstdint>

#include "newgui/guicontrol.h"

class guiVertexBuffer;

class LobbyTextRun {
public:
    enum Align { Left, VCentred, RightVCentred, Centred };
    // Empties `into`; `scratch` is a text buffer at least as large as any
    // one text added.
    LobbyTextRun(guiVertexBuffer* into, guiVertexBuffer* scratch);
    void Add(Align align, const guiPoint& at, const char* text, uint32_t colour, int maxChars = 64);
    // A text wrapped at the width from its top left (line feeds break it).
    void AddWrapped(const guiPoint& at, const char* text, uint32_t colour, float width);

private:
    // Copies the scratch buffer's glyph quads behind those gathered.
    void Take();
    guiVertexBuffer* into_;
    guiVertexBuffer* scratch_;
};
