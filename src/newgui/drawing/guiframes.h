#pragma once
// Small geometry holders that screens embed and draw themselves (none is a
// control): guiFrameBox, the filled rectangle with a one-pixel outline that
// backs the game's panels and popups; guiShadePanel, a colour-graded panel
// (a band fading to a dark middle, or a two-colour vertical gradient with an
// optional outline); guiSweepGrid, a grid of thin lines across which a
// highlight band sweeps, holds and sweeps again. All geometry here is
// untextured, blend flags 66. Main thread only.

#include <cstdint>

#include "newgui/guicontrol.h"

class guiVertexBuffer;

class guiFrameBox {
public:
    guiFrameBox();
    // With the panel colours: outline 0xFF5C84AE, fill 0xBF000000.
    explicit guiFrameBox(const guiRect& r);
    ~guiFrameBox();
    guiFrameBox(const guiFrameBox&) = delete;
    guiFrameBox& operator=(const guiFrameBox&) = delete;

    // The fill quad over the rectangle and the closed outline through
    // (x1 + 1, y1 + 1), (x2, y1 + 1), (x2, y2), (x1 + 1, y2).
    void SetRect(const guiRect& r, uint32_t outline, uint32_t fill);
    void Draw();
    const guiRect& Rect() const { return mRect; }
    guiVertexBuffer* Fill() const { return mFill; }
    guiVertexBuffer* Outline() const { return mOutline; }

private:
    guiRect mRect;
    guiVertexBuffer* mFill;
    guiVertexBuffer* mOutline;
};

class guiShadePanel {
public:
    guiShadePanel();
    ~guiShadePanel();
    guiShadePanel(const guiShadePanel&) = delete;
    guiShadePanel& operator=(const guiShadePanel&) = delete;

    // Blue-grey ends (0x805C84AE) fading to a half-transparent black middle
    // band (0x80000000) of the given width; no outline.
    void SetBand(const guiRect& r, float bandWidth);
    // Top corners in the top colour, bottom corners in the bottom colour; an
    // outline colour other than 0 outlines the rectangle.
    void SetGradient(const guiRect& r, uint32_t top, uint32_t bottom, uint32_t outline);
    void Draw();
    uint32_t OutlineColor() const { return mOutlineColor; }
    guiVertexBuffer* Fill() const { return mFill; }
    guiVertexBuffer* Outline() const { return mOutline; }

private:
    uint32_t mOutlineColor = 0;
    guiVertexBuffer* mFill;
    guiVertexBuffer* mOutline;
};

// Sweep modes: across only, alternating across and down; any other value
// sweeps down only.
enum : int32_t { GuiSweepAcross = 0, GuiSweepAlternate = 2, GuiSweepDown = 1 };

struct guiSweepGridDesc {
    guiRect Rect;
    float FirstX = 0, FirstY = 0;  // first vertical / horizontal line from the left / top edge
    float StepX = 0, StepY = 0;    // line spacing
    uint32_t BaseColor = 0;
    uint32_t HighlightColor = 0;
    int32_t Mode = 0;
    float HalfWidthX = 0, HalfWidthY = 0;
    float SweepTime = 1;
    float HoldTime = 1;
};

// The game screens' background grid over `r`: lines every 57 pixels in the
// frame's blue, swept across in white every four seconds.
guiSweepGridDesc ScreenSweepGrid(const guiRect& r);

class guiSweepGrid {
public:
    guiSweepGrid() = default;
    ~guiSweepGrid();
    guiSweepGrid(const guiSweepGrid&) = delete;
    guiSweepGrid& operator=(const guiSweepGrid&) = delete;

    // Copies the description, counts the lines, makes the line buffer and
    // starts sweeping (phase 0 for modes across and alternate, else 2).
    void Setup(const guiSweepGridDesc& d);
    // Advances the animation by dt seconds and rebuilds the lines.
    guiVertexBuffer* Tick(float dt);

    // The colour at coordinate c along the current sweep direction.
    uint32_t ColorAt(float c) const;
    int32_t Phase() const { return mPhase; }
    float PhaseTime() const { return mPhaseTime; }
    float BandStart() const { return mBandStart; }
    float BandCentre() const { return mBandCentre; }
    float BandEnd() const { return mBandEnd; }
    int32_t LinesX() const { return mLinesX; }
    int32_t LinesY() const { return mLinesY; }
    guiVertexBuffer* Buffer() const { return mBuffer; }
    const guiSweepGridDesc& Desc() const { return mDesc; }

private:
    guiSweepGridDesc mDesc;
    int32_t mPhase = 0;
    float mPhaseTime = 0;
    float mBandStart = -1000, mBandEnd = -1000, mBandCentre = -1000;
    int32_t mLinesX = 0, mLinesY = 0;
    guiVertexBuffer* mBuffer = nullptr;
};
