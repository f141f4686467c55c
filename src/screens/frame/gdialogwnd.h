#pragma once
// GDialogWnd: every game screen's conversation window. It shows the dialog
// manager's active entry: a framed panel with the speaker's animated
// portrait (guiDialogNPC), a title naming the speaker and where the speaker
// is, the message and up to 10 clickable answer lines. Friendly speakers
// (layout value below 10) have the portrait on the left, enemies a second
// texture set and the portrait on the right. Main thread only.

#include <cstdint>

#include "basic/core/mystring.h"
#include "basic/core/typetags.h"
#include "newgui/guianim.h"
#include "newgui/guicontrol.h"

class DPictureEfx;
class DSpace;
class DTexture;
class GSBase;
class VertexBufferList;
class cNpcManager;
class cNpcRecord;
class guiVertexBuffer;
struct cDialogEntry;

constexpr int kDialogMaxAnswers = 10;
constexpr float kDialogWidth = 450;
constexpr float kDialogMinHeight = 90;
constexpr float kDialogMessageWidth = 360;
constexpr float kDialogAnswerWidth = 346;

// The window placement of a layout value: 6 bottom-left, 7 bottom-centre,
// 8 bottom-right; 9 or a negative remainder keeps its value (top-left).
int32_t DialogPlacement(int32_t layout);

// The speaking portrait of a captain: clips of its record's frames chosen
// at random while silent (frames 30..59) or speaking (frames 0..19), each
// played once at 12 frames a second by a float animation player, and drawn
// through a picture effect that distorts it by the entry's level (2.0 while
// the radio switch of the voice channel plays). Not a control.
class guiDialogNPC : public guiAnimPlayerCallback {
public:
    static const TypeTag Class;
    virtual bool IsA(TypeTag tag) const { return tag == Class; }
    // The effect is made on the device (null: the game's device).
    explicit guiDialogNPC(DSpace* device = nullptr);
    ~guiDialogNPC() override;
    guiDialogNPC(const guiDialogNPC&) = delete;
    guiDialogNPC& operator=(const guiDialogNPC&) = delete;

    // Store the captain and distortion, stop the clip, set the mode.
    void SetSilent(int32_t npc, float distortion);
    void SetSpeaking(int32_t npc, float distortion);
    // The same without new values; nothing when already in that mode.
    void StartSilent();
    void StartSpeaking();
    // Per-frame: advances the clip, chains a new one, picks the picture and
    // animates the effect.
    void Update(float dt);
    // Starts the clip from..to (limited to the record's frames).
    void StartClip(int32_t from, int32_t to, float distortion);
    void Stop() { mPlayer.Stop(); }
    // Draws the picture through its effect.
    void Render();

    // guiAnimPlayerCallback
    void OnPlayStateChanged(guiAnimPlayer*, bool) override {}
    void OnAnimApplied(guiAnimPlayer*) override {}

    // The record of a captain 0..199 (null for other numbers or without
    // an NPC manager). Tests set Npcs; otherwise the game's manager.
    cNpcRecord* Record() const;
    static cNpcManager* Npcs;
    // Whether the radio switch beside a voice plays (the distortion is then
    // 2.0); tests put their own question in. Null: the game's sound set.
    static bool (*CompanionPlaying)();

    int32_t Npc = -1;
    float Frame = 0;
    guiRect Rect{0, 0, 64, 64};
    int32_t Mode = 0;  // 0 idle, 1 silent, 2 speaking
    float Distortion = 0;
    DTexture* Picture = nullptr;  // the frame shown; borrowed from the record
    int32_t ClipFrom = 0, ClipTo = 0;
    bool Playing() const { return mPlayer.Playing(); }
    DPictureEfx* ImageEfx() const { return mImageEfx; }
    const guiFloatAnimPlayer& FramePlayer() const { return mPlayer; }

private:
    void SetMode(int32_t mode, int32_t npc, float distortion);
    DPictureEfx* mImageEfx = nullptr;
    guiFloatAnimation mAnim;
    guiFloatAnimPlayer mPlayer{nullptr, &Frame, this};
};

class GDialogWnd : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GDialogWnd(GSBase* owner);
    ~GDialogWnd() override;

    // Shows the entry (hides the window when the owner refuses dialogs).
    void Open(cDialogEntry* entry);
    // A developer preview with fixed sample values.
    void ShowTest();

    bool OnMouseMove(const guiPoint& p, int32_t mods) override;
    bool OnMouseLeave() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    GSBase* Owner() const { return mOwner; }
    cDialogEntry* Entry() const { return mEntry; }
    guiDialogNPC* Portrait() const { return mPortrait; }
    int32_t NpcIndex() const { return mNpc; }
    const my_string& Speaker() const { return mSpeaker; }
    const my_string& Location() const { return mLocation; }
    const my_string& Title() const { return mTitle; }
    const my_string& Message() const { return mMessage; }
    int32_t AnswerCount() const { return mAnswerCount; }
    const my_string& Answer(int i) const { return mAnswers[i]; }
    // Window-relative rectangles.
    const guiRect& AnswerRect(int i) const { return mAnswerRects[i]; }
    const guiRect& AnswerBox() const { return mAnswerBox; }
    int32_t Hovered() const { return mHovered; }
    bool EnemyStyle() const { return mEnemy; }
    int32_t Placement() const { return mPlacement; }

private:
    void Layout();
    void LoadTextures();

    GSBase* mOwner;
    cDialogEntry* mEntry = nullptr;
    guiDialogNPC* mPortrait;
    int32_t mNpc = -1;
    my_string mSpeaker, mLocation, mTitleFormat, mTitle, mMessage;
    my_string mAnswers[kDialogMaxAnswers];
    guiRect mAnswerRects[kDialogMaxAnswers] = {};
    guiRect mAnswerBox{};
    int32_t mAnswerCount = 0;
    int32_t mHovered = -1;
    bool mEnemy = false;
    int32_t mPlacement = 0;
    DTexture* mTex[9] = {};
    DTexture* mTexEnemy[9] = {};
    VertexBufferList* mFrame;
    guiVertexBuffer* mTitleVb;
    guiVertexBuffer* mMessageVb;
    guiVertexBuffer* mBoxFill;
    guiVertexBuffer* mBoxOutline;
    guiVertexBuffer* mAnswerVb[kDialogMaxAnswers] = {};
    guiVertexBuffer* mHighlight;
};

// Fills the screen base's window hooks with this room's windows and shows
// the dialog manager's entries through the active game screen. Called once
// at start-up (and by tests).
void RegisterConverseWindows();
