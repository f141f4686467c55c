#pragma once
// guiTextScroller: a read-only text box with a themed vertical scroll bar
// at its right edge. It shows a rich text (guirichtext.h) clipped to its
// text area and scrolls it smoothly by wheel or bar: the wheel moves a
// whole-pixel target that the offset approaches at a speed set by the
// distance (at least 300 pixels per second); the bar is followed at 10 000
// pixels per second. While scrolling the text is laid out again every
// frame. Chat logs, server information and descriptive panels use it.
// Main thread only.

#include <cstdint>

#include "basic/core/mystring.h"
#include "newgui/guicontrol.h"

class guiFont;
class guiScreen;
class guiQuarnScrollBar;
class guiVertexBuffer;
class VertexBufferList;

class guiTextScroller : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    // Under a parent, in white, with the font for plain text.
    guiTextScroller(const char* name, guiControl* parent, const guiRect& rect, guiFont* font);
    // On its own in the screen's list, with the small GUI font.
    guiTextScroller(const char* name, guiScreen* screen, const guiRect& rect, uint32_t colour);
    ~guiTextScroller() override;

    // Shows a rich text (pictures below the folder) from its top.
    void SetText(const char* text, const char* pictureFolder);
    // Empties the text.
    void Clear();
    // Jumps to the end of the text at once.
    void ScrollToEnd();

    bool OnWheel(int32_t kind, const guiPoint& delta, int32_t mods) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnUpdate(float dt, bool before) override;
    void Rebuild() override;
    void OnDraw(int phase) override;

    void SetAlignment(int32_t a) { mAlignment = a; }
    float MaxScroll() const { return mMaxScroll; }
    float Offset() const { return mOffset; }
    float Target() const { return mTarget; }
    float Velocity() const { return mVelocity; }
    const guiRect& TextArea() const { return mTextArea; }
    guiQuarnScrollBar* ScrollBar() const { return mBar; }
    VertexBufferList* RichBuffers() const { return mRichList; }
    const char* Text() const { return mText.c_str(); }
    bool Rich() const { return mRich; }

private:
    void Setup();
    void FreeGeometry();
    // Lays the text out at a point (rich or plain); returns its height.
    float Layout(const guiPoint& at);
    void ResetScroll(float textHeight);

    int32_t mAlignment = 3;
    bool mRich = false;
    my_string mText;
    my_string mPictureFolder;
    float mMaxScroll = 0;
    float mOffset = 0;
    float mTarget = 0;
    float mVelocity = 0;
    guiFont* mFont = nullptr;
    uint32_t mTextColor = 0xFFFFFFFFu;
    guiRect mTextArea;
    guiQuarnScrollBar* mBar = nullptr;
    guiVertexBuffer* mPlain = nullptr;
    VertexBufferList* mRichList = nullptr;
};
