#pragma once
// State buttons: the look-defining base of the game's buttons (menu items,
// tabs, command and panel buttons). A guiButton that keeps one look record
// for each of its five visual states (0 disabled, 1 normal, 2 checked,
// 3 hover, 4 hover and checked) and shows the record of the current state:
// a background texture at its natural size at the top-left corner, a centred
// caption and a centred icon, each in its own colour. Derived classes fill
// the records in SetupStates, call CreateBuffers once their fields are set,
// and may move caption and icon by overriding GetCaptionPos and GetIconPos.
// With icon highlight on, the icon of the checked states is drawn with the
// texture modulated twice by its colour (blend flags 71 instead of 69).
// Textures in the records are borrowed from the device's texture cache.
// Main thread only.

#include <cstdint>

#include "newgui/guibutton.h"

class DTexture;
class guiFont;
class guiVertexBuffer;

struct GuiButtonLook {
    DTexture* Background = nullptr;
    uint32_t BackgroundColor = 0xFFFFFFFFu;
    my_string Caption;
    uint32_t CaptionColor = 0xFFFFFFFFu;
    DTexture* Icon = nullptr;
    uint32_t IconColor = 0xFFFFFFFFu;
};

class guiStateButton : public guiButton {
public:
    QUARN_TYPE_TAG(guiButton)
    static constexpr int kStates = 5;
    guiStateButton(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener);
    ~guiStateButton() override;

    // ---- operations added to those of buttons ----
    // Resets the five records and the font (GuiFontSmall); derived classes
    // call it first and then fill their records.
    virtual void SetupStates();
    virtual void GetCaptionPos(const GuiButtonLook& look, guiPoint* out);
    virtual void GetIconPos(DTexture* icon, guiPoint* out);

    // ---- overridden ----
    void OnDraw(int phase) override;
    void Rebuild() override;
    void OnVisualStateChanged(int32_t oldState, int32_t newState) override;
    // A state button shows the checked states only when a derived class
    // answers true here.
    bool IsChecked() override { return false; }

    // Runs SetupStates and makes the buffers the records need.
    void CreateBuffers();
    // One caption for all five states.
    void SetCaption(const char* text);

    GuiButtonLook& Look(int state) { return mLooks[state]; }
    guiFont* Font() const { return mFont; }
    void SetFont(guiFont* font) { mFont = font; }
    void SetIconHighlight(bool on) {
        mIconHighlight = on;
        mDirty = true;
    }
    guiVertexBuffer* BackgroundBuffer() const { return mBackBuf; }
    guiVertexBuffer* CaptionBuffer() const { return mCaptionBuf; }
    guiVertexBuffer* IconBuffer() const { return mIconBuf; }

protected:
    GuiButtonLook mLooks[kStates];
    guiFont* mFont = nullptr;
    bool mIconHighlight = false;
    guiVertexBuffer* mBackBuf = nullptr;
    guiVertexBuffer* mCaptionBuf = nullptr;
    guiVertexBuffer* mIconBuf = nullptr;
};
