#pragma once
// The shared pieces of the battle HUD's device panels: GSTacDeviceButton,
// a button bound to one battle device that draws one of five looks
// (disabled, normal, ready, loading with a split image, loaded), an
// optional side box with a one-character mark, a caption of at most 16
// characters and an optional health bar, rebuilt every frame from the
// device; GSTacOwnDevicePanel, the framed block (header bar, edge line,
// gradient) that holds such buttons; and the device helpers the buttons
// share (availability, switching by hand as the player). The manual panel
// (manualpanel.h) and the repair panel (repairpanel.h) build on them.
// Main thread only.

#include <string>

#include "newgui/guibutton.h"
#include "newgui/guicontrol.h"

class DTexture;
class TDevice;
class guiFont;
class guiQuarnProgressBar;
class guiVertexBuffer;
class VertexBufferList;

// A weapon's kind: the first integer of its type's End entry (0 for other
// devices or without a type).
int DeviceWeaponKind(const TDevice* device);
// False only for a kind-1 weapon with a CountDec whose record has nothing
// left; true otherwise (also for null).
bool DeviceHasSupply(const TDevice* device);
// 0 lost, 1 usable, 2 unavailable (null counts as lost).
int DeviceAvailability(const TDevice* device);
// Switching by hand: each drops the ship's order as the player first, and
// does nothing unless the device is usable.
void ToggleDevice(TDevice* device);
void SwitchDeviceOn(TDevice* device);
void SwitchDeviceOff(TDevice* device);
// The device type's localised name, upper-cased ("" without a type).
std::string DeviceCaption(const TDevice* device);

class GSTacDeviceButton : public guiButton {
public:
    QUARN_TYPE_TAG(guiButton)
    GSTacDeviceButton(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener);
    ~GSTacDeviceButton() override;

    void GetTooltip(const guiPoint& local, my_string& out) override;
    void GetDescription(const guiPoint& local, my_string& out) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void OnStateChanged(uint32_t) override { mDirty = true; }
    bool IsChecked() override { return false; }

    // Creates the buffers and the bar and sizes the button from its
    // textures (derived constructors call it after setting them).
    virtual void BuildLayout();
    // Sets the look, fraction, blink, mark, caption and bar from the device.
    virtual void UpdateFromDevice(float /*dt*/) {}

    TDevice* mDevice = nullptr;
    int mBoxSide = 0;  // 0 none, 1 box at the right end, 2 at the left end
    int mLook = 2;     // 0 disabled, 1 normal, 2 ready, 3 loading, 4 loaded
    bool mBlink = false;
    float mLoadFraction = 0;
    char mBoxChar = 0;
    std::string mCaption = "DEVICE";
    bool mShowBar = false;
    float mBarValue = 1.0f;

    // What tests read: the bar (null without one) and the buffers.
    guiQuarnProgressBar* Bar() const { return mBar; }
    guiVertexBuffer* BackgroundBuffer(int i) const { return mBkg[i]; }
    guiVertexBuffer* CaptionBuffer() const { return mCaptionVb; }
    guiVertexBuffer* MarkBuffer() const { return mMarkVb; }
    // The colour the caption was last drawn in.
    uint32_t CaptionColour() const { return mCaptionColour; }

protected:
    guiQuarnProgressBar* mBar = nullptr;
    guiVertexBuffer* mBkg[4] = {};
    guiVertexBuffer* mBoxVb = nullptr;
    guiVertexBuffer* mMarkVb = nullptr;
    guiVertexBuffer* mCaptionVb = nullptr;
    uint32_t mCaptionColour = 0;

public:
    DTexture* mTexBkg = nullptr;
    DTexture* mTexBkgDis = nullptr;
    DTexture* mTexBkgHover = nullptr;
    DTexture* mTexBkgLoad = nullptr;
    DTexture* mTexBox = nullptr;
    DTexture* mTexBoxDis = nullptr;
    DTexture* mTexBoxHover = nullptr;
    guiFont* mFont = nullptr;
};

class GSTacOwnDevicePanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    GSTacOwnDevicePanel(float width, const char* name, guiControl* parent, guiMessageHandler* listener);
    ~GSTacOwnDevicePanel() override;

    bool GetPoint(const char* subname, guiPoint* out) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    virtual float GetPreferredHeight() { return 90; }
    guiVertexBuffer* CaptionBuffer() const { return mCaptionVb; }

    std::string mCaption;

protected:
    // Looks up the header textures and creates the frame's buffers; the
    // constructor runs this class's version.
    void CreateHeader();
    // The frame's geometry and drawing (derived panels add their own).
    void RebuildFrame();
    void DrawFrame();

    VertexBufferList* mHead = nullptr;
    guiVertexBuffer* mCaptionVb = nullptr;
    guiVertexBuffer* mLineVb = nullptr;
    guiVertexBuffer* mGradientVb = nullptr;
    DTexture* mTexHeadLeft = nullptr;
    DTexture* mTexHeadTile = nullptr;
    DTexture* mTexHeadRight = nullptr;
};
