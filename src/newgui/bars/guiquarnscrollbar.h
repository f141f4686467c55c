#pragma once
// The game's themed bars: textured scroll bars (five styles) and the
// textured slider, over the toolkit's guiScrollBar and guiSlider logic
// (range, position, dragging, auto-repeat and notifications stay theirs).
// These classes only pick the textures of a style, size the bar to them,
// build the button and thumb quads and choose the highlighted, normal or
// empty texture of each part while drawing. A missing texture ends the
// program through the assertion naming its lookup. Progress gauges live in
// guiprogressbar.h. Main thread only.

#include "newgui/guiscrollbar.h"

class DTexture;
class guiVertexBuffer;

// Scroll-bar styles: 0-2 vertical bars with end buttons, 3-4 horizontal bars
// that are all thumb track.
enum : int32_t {
    GuiBarLeftList = 0,
    GuiBarRightList = 1,
    GuiBarRightListB = 2,
    GuiBarStarMap = 3,
    GuiBarSliderTrack = 4,
};

class guiQuarnScrollBar : public guiScrollBar {
public:
    QUARN_TYPE_TAG(guiScrollBar)
    // The rectangle's thickness is replaced by the style's texture size.
    guiQuarnScrollBar(int32_t type, const char* name, guiControl* parent, const guiRect& rect,
                      guiMessageHandler* listener);
    ~guiQuarnScrollBar() override;

    void OnRangeChanged() override { mDirty = true; }
    void OnPositionChanged() override { mDirty = true; }
    void Rebuild() override;
    void DrawArrows() override;
    void DrawThumb() override;

    int32_t Type() const { return mType; }
    // The texture each part shows now (null: not drawn).
    DTexture* StartButtonTexture() const;
    DTexture* EndButtonTexture() const;
    DTexture* ThumbTexture() const;
    guiVertexBuffer* StartButtonBuffer() const { return mStartBuf; }
    guiVertexBuffer* EndButtonBuffer() const { return mEndBuf; }
    guiVertexBuffer* ThumbBuffer() const { return mThumbBuf; }

    DTexture* mTexUpBtn = nullptr;
    DTexture* mTexUpBtnHover = nullptr;
    DTexture* mTexUpBtnEmpty = nullptr;
    DTexture* mTexDownBtn = nullptr;
    DTexture* mTexDownBtnHover = nullptr;
    DTexture* mTexDownBtnEmpty = nullptr;
    DTexture* mTexSlider = nullptr;
    DTexture* mTexSliderHover = nullptr;

private:
    guiVertexBuffer* mStartBuf = nullptr;
    guiVertexBuffer* mEndBuf = nullptr;
    guiVertexBuffer* mThumbBuf = nullptr;
    int32_t mType;
};

class guiQuarnSlider : public guiSlider {
public:
    QUARN_TYPE_TAG(guiSlider)
    // The rectangle's height is replaced by the thumb texture's.
    guiQuarnSlider(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener);
    ~guiQuarnSlider() override;

    void OnRangeChanged() override { mDirty = true; }
    void OnPositionChanged() override { mDirty = true; }
    void Rebuild() override;
    void DrawThumb() override;

    DTexture* ThumbTexture() const;
    guiVertexBuffer* ThumbBuffer() const { return mThumbBuf; }

    DTexture* mTexSlider = nullptr;
    DTexture* mTexSliderHover = nullptr;

private:
    guiVertexBuffer* mThumbBuf = nullptr;
};
