#pragma once
// A box outline with a title tab in its top-left corner: the tab texture
// "GUI\MP\GameOptions\BoxTitle", an upper-cased caption centred on the tab
// and a blue outline round the box that meets the tab's right end. Menu
// screens frame their lists and option groups with it. Not a control: the
// owner builds it and calls Render in its own drawing.
// Main thread only.

#include "newgui/guicontrol.h"

class DTexture;
class guiVertexBuffer;

class GBoxTitle {
public:
    static constexpr uint32_t kOutlineColor = 0xFF5C84AEu;
    // Zero rect, the tab and outline buffers, no caption buffer. Loads the
    // tab texture (a missing one ends the program through the assertion).
    GBoxTitle();
    ~GBoxTitle();
    GBoxTitle(const GBoxTitle&) = delete;
    GBoxTitle& operator=(const GBoxTitle&) = delete;

    // A new box over the rectangle with the caption.
    static GBoxTitle* Create(const guiRect& r, const char* caption);
    // Stores the rectangle and rebuilds all geometry.
    void Build(const guiRect& r, const char* caption);
    // Outline, tab, then caption.
    void Render();

    const guiRect& Rect() const { return mRect; }
    guiVertexBuffer* Tab() const { return mTab; }
    guiVertexBuffer* Caption() const { return mCaption; }
    guiVertexBuffer* Outline() const { return mOutline; }
    // The five outline points of the last Build and the caption's centre.
    const guiPoint* OutlinePoints() const { return mPoints; }
    const guiPoint& CaptionCentre() const { return mCaptionCentre; }

private:
    guiRect mRect;
    guiVertexBuffer* mTab = nullptr;
    guiVertexBuffer* mCaption = nullptr;
    guiVertexBuffer* mOutline = nullptr;
    DTexture* mTexTab = nullptr;
    guiPoint mPoints[5];
    guiPoint mCaptionCentre;
};
