#pragma once
// GTutorialWnd: every game screen's tutorial hint: a framed box with a title,
// a text, a "next" and a "close" button that fire script events, and
// optionally a line from the box to a named control. The hint being shown
// (the current tutorial record) survives screen changes; every hint shown
// enters the history; both are saved as the TUTORIAL block inside the
// dialog manager's DIALOGS block. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/core/mystring.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"

class CVFile;
class CVReader;
class DTexture;
class GSBase;
class GTutorialWnd;
class VertexBufferList;
class guiVertexBuffer;
struct GRect4;

struct TutorialRecord {
    my_string TitleId, Title, TextId, Text;
};
// The history of hints shown, oldest first.
std::vector<TutorialRecord>& TutorialHistory();

// The hint being shown, whatever screen shows it; empty when none.
struct CurrentTutorialRecord {
    my_string Event0, Event1, TitleId, TextId;
    int32_t Position = 0;
    my_string PointTo;
};
CurrentTutorialRecord& CurrentTutorial();
void ClearCurrentTutorial();

// Where a hint of size ww x wh (buttons strip bh high) goes next to the
// target (tx, ty) inside the screen W x H less the margins, and its pointer
// line: Arrow[0] the target, Arrow[1] the bend (two segments), Arrow[2] the
// end on the window.
struct TutorialPlacement {
    guiRect Window{};
    int32_t Segments = 1;
    guiPoint Arrow[3];
};
TutorialPlacement PlaceTutorialNextTo(float tx, float ty, float ww, float wh, float bh, const GRect4& margins,
                                      float W, float H);
// The window's place by position code (1 top-left, 2 top-right, 3
// bottom-left, 4 bottom-right, else centred).
guiPoint TutorialPositionOf(int32_t position, float ww, float wh, const GRect4& margins, float W, float H);

class GTutorialBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GTutorialBtn(GTutorialWnd* wnd, int32_t kind);
    ~GTutorialBtn() override;
    void OnClick() override;
    void SetupStates() override;
    int32_t Kind() const { return mKind; }
    // The background texture's height (0 when missing).
    float Height() const;

private:
    int32_t mKind;
    GTutorialWnd* mWnd;
    DTexture* mTex[4] = {};
};

class GTutorialWnd : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    GTutorialWnd(GSBase* owner, float width, float minHeight);
    ~GTutorialWnd() override;

    using guiControl::Show;
    void Show(const char* event0, const char* event1, const char* titleId, const char* textId, int32_t position,
              const char* pointTo);
    void Close();
    // Hides, clears the record and fires event 1 (which == 1) or event 0.
    void Dismiss(int32_t which);
    void ShowTest(const guiPoint& target);

    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    GTutorialBtn* NextButton() const { return mNext; }
    GTutorialBtn* CloseButton() const { return mClose; }
    const my_string& TitleId() const { return mTitleId; }
    const my_string& TextId() const { return mTextId; }
    const my_string& Title() const { return mTitle; }
    const my_string& Text() const { return mText; }
    const my_string& Event0() const { return mEvent0; }
    const my_string& Event1() const { return mEvent1; }
    int32_t Position() const { return mPosition; }
    const my_string& PointTo() const { return mPointTo; }
    bool HasTarget() const { return mHasTarget; }
    const guiPoint& Target() const { return mTarget; }
    int32_t Segments() const { return mSegments; }
    const guiPoint& ArrowPoint(int i) const { return mArrow[i]; }
    float StripHeight() const;

private:
    void OfferButton(GTutorialBtn* button, bool offered);
    void Place(int32_t position);
    void PlaceNextTo(const guiPoint& target);
    void ButtonsToBottom();

    GTutorialBtn* mNext;
    GTutorialBtn* mClose;
    float mMinHeight;
    float mWidth;
    GSBase* mOwner;
    my_string mTitleId, mTextId, mTitle, mText, mEvent0, mEvent1;
    int32_t mPosition = 0;
    my_string mPointTo;
    bool mHasTarget = false;
    guiPoint mTarget;
    int32_t mSegments = 1;
    guiPoint mArrow[3];
    VertexBufferList* mFrame;
    guiVertexBuffer* mStrip;
    guiVertexBuffer* mTitleVb;
    guiVertexBuffer* mTextVb;
    guiVertexBuffer* mArrowVb;
    DTexture *mTexBkgC = nullptr, *mTexBkgH = nullptr, *mTexBkgV = nullptr, *mTexBkgI = nullptr,
             *mTexBtnsBkg = nullptr;
};

// The TUTORIAL block: the history (Store lines) and the hint on screen when
// the in-game menu opened (ACTUAL). Reading replaces the history; errors are
// the reader's input errors.
bool SaveTutorialBlock(CVFile* file, const std::string& indent);
void LoadTutorialBlock(CVReader* reader);
