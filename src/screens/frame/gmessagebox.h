#pragma once
// GMessageBox: every game screen's modal question box (OK; OK/Cancel;
// Yes/No; Yes/No/Cancel) over a darkened screen. The game's message-box
// routine opens the box of the screen shown last and runs frames until a
// button, Enter or Esc closes it; the answer is the game's modal result.

#include <cstdint>

#include "basic/core/mystring.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"

class GSBase;
class GMessageBox;
class guiFrameBox;

// The results, also the buttons' numbers.
enum : int32_t { MsgResultOk = 1, MsgResultCancel = 2, MsgResultYes = 3, MsgResultNo = 4 };

// What Enter and Esc answer for a kind of box (0..3); kinds outside act as 0.
int32_t MessageBoxKeyResult(int32_t kind, bool escape);

class GMsgBoxBtn : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    GMsgBoxBtn(GMessageBox* box, const char* caption, int32_t result);
    ~GMsgBoxBtn() override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    int32_t Result() const { return mResult; }
    bool Hovered() const { return mHover; }
    const my_string& Caption() const { return mCaption; }
    guiFrameBox* Frame() const { return mFrame; }

private:
    GMessageBox* mBox;
    int32_t mResult;
    my_string mCaption;
    bool mHover = false;
    guiFrameBox* mFrame;
    guiVertexBuffer* mCaptionVb;
};

class GMessageBox : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GMessageBox(GSBase* screen);
    ~GMessageBox() override;

    void Open(const char* text, int32_t kind);
    // Answers the game's modal loop and hides the box.
    void Close(int32_t result);

    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnChar(uint8_t) override { return true; }
    bool OnMouseMove(const guiPoint&, int32_t) override { return true; }
    bool OnButtonUp(const guiPoint&, uint8_t, int32_t) override { return true; }
    bool OnDoubleClick(const guiPoint&, uint8_t, int32_t) override { return true; }
    bool OnWheel(int32_t, const guiPoint&, int32_t) override { return true; }
    bool OnNotify(guiControl*, int32_t, intptr_t) override { return true; }
    void OnDraw(int phase) override;
    void Rebuild() override;

    const my_string& Text() const { return mText; }
    int32_t Kind() const { return mKind; }
    GMsgBoxBtn* Button(int32_t result) const { return result >= 1 && result <= 4 ? mButtons[result - 1] : nullptr; }
    guiFrameBox* Frame() const { return mFrame; }
    // The last answer given (also when no game object takes it).
    int32_t LastResult() const { return mLastResult; }

private:
    GSBase* mOwner;
    GMsgBoxBtn* mButtons[4] = {};
    my_string mText;
    int32_t mKind = 0;
    int32_t mLastResult = 0;
    guiVertexBuffer* mBackground;
    guiFrameBox* mFrame;
    VertexBufferList mTextList{true};
};
