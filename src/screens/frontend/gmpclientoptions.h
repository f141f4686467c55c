#pragma once
// GMPClientOptions: the popup in which the player sets his multiplayer
// identity and connection preferences (player name, face, chat, voice, the
// local port and the master-server client port, voice volume). Any
// front-end screen opens it through GSMPBase::OpenClientOptions; every Show
// refills the controls from the options, OK (or Enter) writes the Sound and
// Multiplayer option files, Cancel (or Esc) leaves the options as they are.
// The face chooser GMPPopCO_NPCChooser shows one 34 x 34 button
// (GMPPopCO_NPCBtn) for each portrait that exists, in a row that scrolls
// inside a 376-pixel window, and the chosen face large beside it.
// Main thread only.

#include <cstdint>

#include "screens/frontend/gmppopup.h"

class DTexture;
class GComboBox;
class GMPPopCO_NPCChooser;
class GSMPBase;
class GValueEditor;
class guiEditor;
class guiLabel;
class guiQuarnScrollBar;

// Where the faces come from: the portrait of a face number 0..199, or null
// when there is none. The program's NPC manager unless a test sets another.
using FaceLookup = DTexture* (*)(int face);
FaceLookup& ClientOptionsFaces();

// Face numbers run 0 .. kFaceCount - 1; -1 is none.
constexpr int kFaceCount = 200;
// A stored face number as the chooser takes it: outside 0..199 is none.
int FaceFromOption(uint32_t stored);

class GMPPopCO_NPCBtn : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr float kSize = 34;
    GMPPopCO_NPCBtn(GMPPopCO_NPCChooser* chooser, int face, const guiPoint& at, DTexture* image);
    ~GMPPopCO_NPCBtn() override;

    // Left press: the chooser selects this face (handled); others are not.
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    // Only inside the chooser's visible window.
    bool HitTest(const guiPoint& screen) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void OnParentMoved() override;

    int Face() const { return mFace; }
    uint32_t OutlineColour() const;
    guiVertexBuffer* Picture() const { return mPicture; }
    guiVertexBuffer* Outline() const { return mOutline; }

private:
    GMPPopCO_NPCChooser* mChooser;
    int mFace;
    DTexture* mImage;  // borrowed from the face source
    guiVertexBuffer* mPicture = nullptr;
    guiVertexBuffer* mOutline = nullptr;
};

class GMPPopCO_NPCChooser : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr float kStep = 38;
    static constexpr float kWindow = 376;
    GMPPopCO_NPCChooser(GMPPopupBase* popup, const guiRect& rect);
    ~GMPPopCO_NPCChooser() override;

    // One button for each face that exists, then the scroll bar "NPCSlider"
    // (a child of the popup, in front of its other controls) with range
    // 38 x buttons - 376.
    void BuildButtons();
    // Selects a face (-1 none) and shows its picture.
    void Select(int face);
    // The scroll bar moved: the row shifts left by its position.
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void Draw() override;
    void Rebuild() override;
    void OnParentMoved() override;

    int Selected() const { return mSelected; }
    DTexture* SelectedImage() const { return mSelectedImage; }
    guiQuarnScrollBar* ScrollBar() const { return mScroll; }
    int ButtonCount() const { return mButtons; }
    // The visible window in screen pixels.
    guiRect VisibleWindow() const;
    guiVertexBuffer* FacePicture() const { return mFacePicture; }

private:
    GMPPopupBase* mPopup;
    int mSelected = -1;
    int mButtons = 0;
    guiQuarnScrollBar* mScroll = nullptr;
    DTexture* mTexL = nullptr;
    DTexture* mTexM = nullptr;
    DTexture* mTexR = nullptr;
    DTexture* mSelectedImage = nullptr;  // borrowed
    VertexBufferList* mStrip = nullptr;
    guiVertexBuffer* mFacePicture = nullptr;
    guiVertexBuffer* mConnectors = nullptr;
};

class GMPClientOptions : public GMPPopupBase {
public:
    QUARN_TYPE_TAG(GMPPopupBase)
    static constexpr float kWidth = 604, kHeight = 454;
    static constexpr int kNameChars = 12;
    explicit GMPClientOptions(GSMPBase* owner);
    ~GMPClientOptions() override;

    // Popup show, the owner's main buttons and menu items disabled, the
    // controls filled from the options.
    void Show(bool animate) override;
    // Popup hide, the owner's buttons and menu items enabled again.
    void Hide(bool animate) override;
    // Keys the owner screen passes on: Enter applies, Esc cancels (neither
    // with Shift or Ctrl); mouse presses are not taken.
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    void LoadFromOptions();
    void Apply();
    void Cancel();

    // The controls (tests, the console and the benchmark).
    guiEditor* NameField() const { return mName; }
    GMPPopCO_NPCChooser* Chooser() const { return mChooser; }
    GComboBox* VoiceChoice() const { return mVoice; }
    GComboBox* ChatChoice() const { return mChat; }
    GComboBox* PortChoice() const { return mPortChoice; }
    GValueEditor* PortField() const { return mPort; }
    GComboBox* MasterChoice() const { return mMasterChoice; }
    GValueEditor* MasterField() const { return mMasterPort; }
    guiQuarnScrollBar* VolumeSlider() const { return mVolume; }
    GMP_OKCancel* Buttons() const { return mOKCancel; }

private:
    GSMPBase* mOwnerScreen;
    guiLabel* mNameLabel = nullptr;
    guiEditor* mName = nullptr;
    GMPPopCO_NPCChooser* mChooser = nullptr;
    GComboBox* mVoice = nullptr;
    GComboBox* mChat = nullptr;
    GMPPop_SimpleButton* mVoiceTest = nullptr;
    GComboBox* mPortChoice = nullptr;
    GValueEditor* mPort = nullptr;
    GComboBox* mMasterChoice = nullptr;
    GValueEditor* mMasterPort = nullptr;
    guiLabel* mVolumeLabel = nullptr;
    guiQuarnScrollBar* mVolume = nullptr;
    GMP_OKCancel* mOKCancel = nullptr;
    DTexture* mTexVolL = nullptr;
    DTexture* mTexVolM = nullptr;
    DTexture* mTexVolR = nullptr;
    guiVertexBuffer* mSeparator = nullptr;
    VertexBufferList* mTrough = nullptr;
};

// Registers the popup with the front-end template (ClientOptionsHooks) and
// the "mpoptions" console word. Called once at start-up.
void RegisterClientOptions();
