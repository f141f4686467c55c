/*
 * Builds the parts an option row is drawn from: numbered control names, the three-piece bar, the
 * caption text and the six bar textures. The bar is a set of quads in a VertexBufferList, while
 * the caption goes into a separate text buffer made by NewTextBuffer. LoadRowTextures fills the
 * texture members and ReleaseRowTextures gives the same six back, so the calls belong in pairs.
 */
#include "newgui/values/valuerow.h"

#include <cmath>
#include <cstdio>

#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/gvalues.h"

namespace valuerow {

std::string NextName(const char* prefix, int32_t& counter) {
    // snprintf cuts the name at 47 characters, so the prefix must leave room for the digits that
    // keep names distinct.
    char name[48];
    std::snprintf(name, sizeof name, "%s%i", prefix, int(counter++));
    return name;
}

// Each character takes a quad of 4 vertices and 6 indices, so 64 characters need 256 and 384. The
// caller owns the returned buffer.
guiVertexBuffer* NewTextBuffer() { return new guiVertexBuffer(true, 4 * kTextChars, 6 * kTextChars, GuiTriangleList); }

// With y1 = 100, capHeight = 30 and a line height of 18.6, the line counts as 18 and the result is
// 100 + 15 - 9 = 106. Without a font the line counts as 0.
float CaptionY(const guiFont* font, float y1, float capHeight) {
    const float line = font ? std::floor(font->LineHeight()) : 0;
    return y1 + capHeight / 2 - line / 2;
}

void BuildBar(VertexBufferList& bar, float x1, float y1, float barRight, DTexture* left, DTexture* tile,
              DTexture* right, uint32_t colour) {
    while (bar.Count() < 3) bar.AddQuad(nullptr, 0xFFFFFFFFu);
    // Quads are added only up to three, so building the same bar again does not make the list
    // grow. The bar's height comes from the left cap's picture.
    AddThreeSliceBar(bar, 0, {x1, y1, barRight, y1 + TexImageHeight(left)}, left, tile, right, colour, 69);
}

void BuildCaption(guiVertexBuffer* b, const guiFont* font, float x1, float y1, float capHeight, const char* text,
                  uint32_t colour) {
    b->SetText({x1 + 6, CaptionY(font, y1, capHeight)}, text, colour, font, kTextChars);
}

}  // namespace valuerow

void GOptionRowTextures::LoadRowTextures() {
    mTexLeft = GuiTextureOrAssert("GUI\\MP\\GameOptions\\OptionLeft", "mTexLeft");
    mTexTile = GuiTextureOrAssert("GUI\\MP\\GameOptions\\OptionTile", "mTexTile");
    mTexRight = GuiTextureOrAssert("GUI\\MP\\GameOptions\\OptionRightEq", "mTexRight");
    mTexLeftHov = GuiTextureOrAssert("GUI\\MP\\GameOptions\\OptionLeftHov", "mTexLeftHov");
    mTexTileHov = GuiTextureOrAssert("GUI\\MP\\GameOptions\\OptionTileHov", "mTexTileHov");
    mTexRightHov = GuiTextureOrAssert("GUI\\MP\\GameOptions\\OptionRightEqHov", "mTexRightHov");
}

void GOptionRowTextures::ReleaseRowTextures() {
    for (DTexture** t : {&mTexLeft, &mTexTile, &mTexRight, &mTexLeftHov, &mTexTileHov, &mTexRightHov})
        GuiReleaseTexture(*t);
}
