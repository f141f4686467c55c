#pragma once
// The small dialog windows that front-end screens show over themselves
// (client options, game results, the campaign popups) share this frame:
// GMPPopupBase draws a dark panel with a blue edge, a nine-piece textured
// frame, a shaded caption band with the caption and leaves a content
// rectangle to the derived popup. GMP_OKCancel is the OK / Cancel button
// pair such popups put at the bottom of their content; GMPPop_SimpleButton
// is the plain popup button. Popups and pairs talk to their listeners with
// the four notification codes below. A popup is created once by its owner
// screen, kept, and shown or hidden on request; it lies at the front of the
// owner's top-level controls (drawn last, so on top).
// Every texture here is required: a missing one ends the program through
// the assertion naming the lookup. Main thread only.

#include <cstdint>

#include "basic/core/mystring.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guicontrol.h"

class DTexture;
class GSBase;
class VertexBufferList;
class guiFrameBox;
class guiShadePanel;
class guiVertexBuffer;

class GMPPopupBase : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    // The popup was closed by OK or by Cancel (no data).
    static const int32_t MsgClosed;
    // Caption characters drawn at most.
    static constexpr int kCaptionChars = 64;
    // Content rectangle insets from the popup's edges.
    static constexpr float kContentLeft = 28, kContentTop = 63, kContentRight = 28, kContentBottom = 14;

    // `rect` in screen pixels. The popup has no parent: it joins the front
    // of the owner's top-level controls, the owner is its listener, and it
    // starts hidden.
    GMPPopupBase(const char* name, GSBase* owner, const guiRect& rect, const char* caption);
    ~GMPPopupBase() override;

    // Hidden: becomes shown. In every case moves to the front of the owner's
    // controls, so an open popup lies above the screen's other controls.
    void Show(bool animate) override;
    // Clears the owner's keyboard focus first, then hides.
    void Hide(bool animate) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void UpdateAbsoluteRect() override;

    GSBase* Owner() const { return mOwner; }
    const my_string& Caption() const { return mCaption; }
    // In popup coordinates: left 28, top 63, right width - 28, bottom
    // height - 14.
    const guiRect& ContentRect() const { return mContent; }
    // Places a control of the popup (an OK/Cancel pair) centred at the
    // bottom of the content rectangle, on whole pixels.
    void PlaceAtContentBottom(guiControl* control) const;
    // Geometry (tests and the benchmark).
    guiFrameBox* FrameBox() const { return mFrameBox; }
    guiShadePanel* CaptionBand() const { return mBand; }
    guiVertexBuffer* CaptionText() const { return mCaptionText; }
    VertexBufferList* FramePieces() const { return mPieces; }

protected:
    // Centres a rectangle of the given size on the owner screen.
    static guiRect CentredOn(const GSBase* owner, float width, float height);

    GSBase* mOwner;
    my_string mCaption;
    GuiNineSlice mFrame;  // the eight "GUI\MP\Popup\Frame.." pieces, no centre
    VertexBufferList* mPieces = nullptr;
    guiFrameBox* mFrameBox = nullptr;
    guiShadePanel* mBand = nullptr;
    guiVertexBuffer* mCaptionText = nullptr;
    guiRect mContent;
};

class GMP_OKCancel;

// One button of the pair: its looks follow the pair's listener's answer to
// MsgQueryChecked (a checked button shows the hover picture).
class GMPOKCAN_Btn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GMPOKCAN_Btn(GMP_OKCancel* pair, bool isOK, const guiPoint& at, const char* caption);
    ~GMPOKCAN_Btn() override;

    void OnClick() override;
    bool IsChecked() override;
    void SetupStates() override;
    void GetCaptionPos(const GuiButtonLook& look, guiPoint* out) override;

    bool IsOK() const { return mIsOK != 0; }
    const my_string& Caption() const { return mCaption; }

private:
    GMP_OKCancel* mPair;
    uint8_t mIsOK;
    my_string mCaption;
    DTexture* mTexNormal = nullptr;
    DTexture* mTexHover = nullptr;
};

class GMP_OKCancel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    // OK and Cancel pressed (sender: the pair, no data).
    static const int32_t MsgOK;
    static const int32_t MsgCancel;
    // Asks whether a button is to show as checked; data points to two bytes
    // {is-OK flag, answer}: the answer starts at 0, a listener sets 1.
    static const int32_t MsgQueryChecked;

    // Captions "mpcap_OK" and "mpcap_Cancel" upper-cased. The listener is
    // the parent, or without one the owner screen (whose top-level controls
    // then take the pair).
    GMP_OKCancel(GSBase* owner, guiControl* parent, const guiPoint& at);
    // The same with the two captions given.
    GMP_OKCancel(GSBase* owner, guiControl* parent, const guiPoint& at, const char* okCaption,
                 const char* cancelCaption);
    ~GMP_OKCancel() override;

    // The listener's answer for a button; false without a listener.
    bool QueryChecked(bool isOK);

    GMPOKCAN_Btn* OK() const { return mOK; }
    GMPOKCAN_Btn* Cancel() const { return mCancel; }

private:
    void Build(GSBase* owner, guiControl* parent, const char* okCaption, const char* cancelCaption);

    GMPOKCAN_Btn* mOK = nullptr;
    GMPOKCAN_Btn* mCancel = nullptr;
};

// The plain popup button "btnTestVoice": never checked; its size is its
// picture's.
class GMPPop_SimpleButton : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GMPPop_SimpleButton(guiControl* parent, const guiPoint& at, guiMessageHandler* listener, const char* caption);
    ~GMPPop_SimpleButton() override;

    bool IsChecked() override { return false; }
    void SetupStates() override;

    const my_string& Caption() const { return mCaption; }

private:
    my_string mCaption;
    DTexture* mTexNormal = nullptr;
    DTexture* mTexHover = nullptr;
};
