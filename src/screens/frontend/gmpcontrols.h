#pragma once
// The parts a front-end screen (GSMPBase) creates in BuildControls: the
// title bar across the top of the frame, the main buttons set into the
// bottom edge, the menu items of the menu panel and the animated logo in the
// middle of the window. Each knows its owner screen and reports clicks to it
// by index. Captions are upper-cased with the text table's language rules.
// Main thread only.

#include <cstdint>

#include "basic/core/mystring.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"

class DTexture;
class GSMPBase;
class VertexBufferList;
class guiShadePanel;
class guiVertexBuffer;

// The title bar: a three-piece textured bar 660 wide centred at the top,
// a shaded inner panel, the caption (centred, or left-aligned when a second
// text is shown at the bar's right end).
class GMP_Title : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr int kCaptionChars = 64;
    // Places itself and joins the owner's top-level controls.
    GMP_Title(GSMPBase* owner, const char* caption);
    ~GMP_Title() override;

    // The text at the bar's right end, shown as given (not upper-cased).
    void SetSubText(const char* text);

    void OnDraw(int phase) override;
    void Rebuild() override;

    const my_string& Caption() const { return mCaption; }
    const my_string& SubText() const { return mSubText; }
    guiVertexBuffer* CaptionBuffer() const { return mCaptionVb; }
    guiVertexBuffer* SubTextBuffer() const { return mSubTextVb; }
    // Where the last Rebuild put the caption (its anchor) and the second
    // text's right end.
    const guiPoint& CaptionAt() const { return mCaptionAt; }
    const guiPoint& SubTextAt() const { return mSubTextAt; }

private:
    GSMPBase* mOwner;
    my_string mCaption;
    my_string mSubText;
    DTexture* mTexLeft = nullptr;
    DTexture* mTexTile = nullptr;
    DTexture* mTexRight = nullptr;
    VertexBufferList* mPieces = nullptr;
    guiShadePanel* mInner = nullptr;
    guiVertexBuffer* mCaptionVb = nullptr;
    guiVertexBuffer* mSubTextVb = nullptr;
    guiPoint mCaptionAt;
    guiPoint mSubTextAt;
};

// A main button: kind 0 the only left button, 1 the only right button,
// 2 and 3 the left and right buttons of a pair (the kind picks textures).
class GMP_MainButton : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    // Joins the owner's top-level controls; the caller then calls
    // CreateBuffers.
    GMP_MainButton(GSMPBase* owner, int index, int kind, const guiRect& rect, const char* caption);
    ~GMP_MainButton() override;

    void OnClick() override;
    void SetupStates() override;
    void GetCaptionPos(const GuiButtonLook& look, guiPoint* out) override;

    int Index() const { return mIndex; }
    int Kind() const { return mKind; }
    const my_string& Caption() const { return mCaption; }

private:
    GSMPBase* mOwner;
    int mIndex;
    int mKind;
    my_string mCaption;
    DTexture* mTexNormal = nullptr;
    DTexture* mTexHover = nullptr;
};

// A menu item centred on its anchor; item 0 is the large first entry.
class GMP_MenuItem : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GMP_MenuItem(GSMPBase* owner, int index, const guiPoint& anchor, const char* caption);
    ~GMP_MenuItem() override;

    void OnClick() override;
    void SetupStates() override;

    int Index() const { return mIndex; }
    const my_string& Caption() const { return mCaption; }
    const guiPoint& Anchor() const { return mAnchor; }

private:
    GSMPBase* mOwner;
    int mIndex;
    my_string mCaption;
    guiPoint mAnchor;
    DTexture* mTexNormal = nullptr;
    DTexture* mTexHover = nullptr;
};

// The logo in the middle of the window: the logo text, two side glows, a
// centre glow pulsing with |sin(time)| and the bolt images behind them.
class GMP_Logo {
public:
    static constexpr int kMaxBolts = 4;
    explicit GMP_Logo(GSMPBase* owner);
    ~GMP_Logo();
    GMP_Logo(const GMP_Logo&) = delete;
    GMP_Logo& operator=(const GMP_Logo&) = delete;

    // Loads the textures, allocates the buffers and centres the logo.
    void Init();
    // Places every piece for the current time.
    void Update();
    void Render();
    void FreeBuffers();

    float mTime = 0;

    const guiRect& LogoRect() const { return mLogoRect; }
    int BoltCount() const { return mBoltCount; }
    // The centre glow's alpha (0 .. 255) for a running time.
    static uint32_t GlowAlpha(float time);
    guiVertexBuffer* LogoBuffer() const { return mLogoVb; }
    guiVertexBuffer* GlowLeftBuffer() const { return mGlowLeftVb; }
    guiVertexBuffer* GlowRightBuffer() const { return mGlowRightVb; }
    guiVertexBuffer* GlowCentreBuffer() const { return mGlowCentreVb; }
    guiVertexBuffer* BoltBuffer(int i) const { return mBoltVb[i]; }

private:
    GSMPBase* mOwner;
    DTexture* mTexPlain = nullptr;
    DTexture* mTexGlowLeft = nullptr;
    DTexture* mTexGlowRight = nullptr;
    DTexture* mTexGlowCenter = nullptr;
    DTexture* mTexBolts[kMaxBolts] = {};
    int mBoltCount = 0;
    guiRect mLogoRect;
    guiVertexBuffer* mLogoVb = nullptr;
    guiVertexBuffer* mGlowLeftVb = nullptr;
    guiVertexBuffer* mGlowRightVb = nullptr;
    guiVertexBuffer* mGlowCentreVb = nullptr;
    guiVertexBuffer* mBoltVb[kMaxBolts] = {};
};

// The language-dependent upper-casing the front end uses for captions.
my_string FrontEndUpper(const char* text);
