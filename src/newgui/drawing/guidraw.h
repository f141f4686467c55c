#pragma once
// Drawing helpers of the game's widgets: colour scaling and blending, and
// builders of textured 2D geometry into vertex buffers, one quad per buffer
// so that each piece carries its own texture: a texture at its natural
// size (placed, centred or stretched), horizontal and vertical three-slice
// bars (two caps and a tiled middle), nine-slice frames (corners, tiled
// edges, optional tiled centre) and two-texture split bars for gauges.
//
// A texture's picture spans 0 .. image / surface size in texture
// coordinates; a tiled piece of length L with a picture w wide runs to
// L / w, and the texture wraps (tiled textures have image size = surface
// size). Frame and bar pieces use blend flags 65 unless a caller passes its
// own. Frame boxes, shade panels and sweep grids are in guiframes.h.
// Main thread only.

#include <cstdint>

#include "newgui/guicontrol.h"

class DTexture;
class guiVertexBuffer;
class VertexBufferList;

// ---- colours (32-bit ARGB) ----
// Alpha times the factor, truncated, limited to 0 .. 255.
uint32_t ScaleColorAlpha(uint32_t colour, float factor);
// Red, green and blue times the factor, truncated, limited to 0 .. 255.
uint32_t ScaleColorRGB(uint32_t colour, float factor);
// Per-channel blend of all four channels; t is not limited (the channels
// are).
uint32_t LerpColor(uint32_t from, uint32_t to, float t);

// ---- texture sizes ----
float TexImageWidth(const DTexture* t);
float TexImageHeight(const DTexture* t);
float TexSurfaceWidth(const DTexture* t);
float TexSurfaceHeight(const DTexture* t);

// ---- single quads ----
// The texture at its image size with its top-left corner at the point.
void AddTexturedRect(guiVertexBuffer* b, const guiPoint& p, DTexture* t, uint32_t colour, uint32_t blend);
// As AddTexturedRect, centred on the point and placed on whole pixels.
void AddTexturedRectCentered(guiVertexBuffer* b, const guiPoint& centre, DTexture* t, uint32_t colour,
                             uint32_t blend);
// The whole picture stretched over the rectangle.
void AddTexturedRectScaled(guiVertexBuffer* b, const guiRect& r, DTexture* t, uint32_t colour, uint32_t blend);

// ---- three-slice bars (pieces top- or left-aligned, each as thick as its texture) ----
// Buffers first .. first + 2 of the list, which must exist.
void AddThreeSliceBar(VertexBufferList& list, int first, const guiRect& r, DTexture* left, DTexture* middle,
                      DTexture* right, uint32_t colour, uint32_t blend);
// Buffers 0 .. 2, created when missing; blend flags 65.
void AddThreeSliceFrame(VertexBufferList& list, const guiRect& r, DTexture* left, DTexture* middle,
                        DTexture* right, uint32_t colour);
// The vertical bar in buffers 0 .. 2 (created when missing); colour 0.
void AddVerticalThreeSliceFrame(VertexBufferList& list, const guiRect& r, DTexture* top, DTexture* middle,
                                DTexture* bottom);

// ---- nine-slice frames ----
struct GuiNineSlice {
    DTexture* TopLeft = nullptr;
    DTexture* Top = nullptr;
    DTexture* TopRight = nullptr;
    DTexture* Left = nullptr;
    DTexture* Centre = nullptr;  // may be null: buffer 4 is left as it is
    DTexture* Right = nullptr;
    DTexture* BottomLeft = nullptr;
    DTexture* Bottom = nullptr;
    DTexture* BottomRight = nullptr;
};
// The eight pieces "FrameTL", "FrameT", ... "FrameBR" of a frame-style
// folder (e.g. "GUI\IngameMenu"), without centre; a missing piece ends the
// program through the assertion naming its lookup. Release with
// ReleaseNineSlice.
GuiNineSlice LoadNineSlice(const char* folder);
void ReleaseNineSlice(GuiNineSlice& s);
// Buffers 0 .. 8 of the list, which must exist; opaque white, blend 65.
void AddNineSliceFrame(VertexBufferList& list, const GuiNineSlice& t, const guiRect& r);

// ---- split bars (texture A left of the split, B right of it) ----
// At natural size: B's picture stays aligned with A's.
void AddSplitBar(guiVertexBuffer* b, DTexture* a, guiVertexBuffer* b2, DTexture* bt, const guiRect& r, float split);
// Over the rectangle's width, both textures tiled from coordinate 0.
void AddSplitBarTiled(guiVertexBuffer* b, DTexture* a, guiVertexBuffer* b2, DTexture* bt, const guiRect& r,
                      float split);

// The texture of the cache under the name; a miss ends the program through
// the assertion whose text is the lookup as the game writes it
// (expression, e.g. "mTexSlider = Game->DS->GetTexture(\"Gui\\\\slider\")").
DTexture* GuiTextureOrAssert(const char* name, const char* field);
// Gives a texture reference back (null is ignored).
void GuiReleaseTexture(DTexture*& t);
