/*
 * Shows a conversation on a game screen: the speaker's title, the message, the answers to choose
 * from and an animated portrait. The dialog manager reaches it through the ScreenDialogs adapter,
 * and the screens through the function table that RegisterConverseWindows fills. Open or ShowTest
 * sets the texts, Layout measures them, places the window and marks it dirty, Rebuild turns the
 * result into vertex buffers and OnDraw draws them. The portrait runs beside this on its own
 * clock: its mode picks the clips, and Update turns the current frame into a picture. A click
 * hands the chosen answer back to the dialog manager or ends a dialog that has none.
 */
#include "screens/frame/gdialogwnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "basic/app/dapplication.h"
#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "basic/render/dpictureefx.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/screenfactory.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guigeometry.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "platform/gfx/gfxdevice.h"
#include "platform/random.h"
#include "screens/frame/gsbase.h"
#include "screens/frame/gtutorialwnd.h"
#include "script/dialogs/cdialogs.h"
#include "script/texts.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"

QUARN_DEFINE_TYPE_TAG(GDialogWnd)
QUARN_DEFINE_TYPE_TAG(guiDialogNPC)

cNpcManager* guiDialogNPC::Npcs = nullptr;

namespace {

// Nine pieces row by row, from top left to bottom right. This table, kEnemyTex, kPieceNames and
// the slice assignments in Rebuild share the same index order, so a change to one must be made in
// all four.
const char* const kFriendlyTex[9] = {
    "Gui\\Dialog\\uzenetpanel_felso_bal_tile",   "Gui\\Dialog\\uzenetpanel_felso_kozep_tile",
    "Gui\\Dialog\\uzenetpanel_felso_jobb_tile",  "Gui\\Dialog\\uzenetpanel_kozepso_bal_tile",
    "Gui\\Dialog\\uzenetpanel_kozepso_kozep_tile", "Gui\\Dialog\\uzenetpanel_kozepso_jobb_tile",
    "Gui\\Dialog\\uzenetpanel_also_bal_tile",    "Gui\\Dialog\\uzenetpanel_also_kozep_tile",
    "Gui\\Dialog\\uzenetpanel_also_jobb_tile"};
const char* const kEnemyTex[9] = {
    "Gui\\Dialog\\panel_felso_bal_tile",  "Gui\\Dialog\\panel_felso_kozep_tile", "Gui\\Dialog\\panel_felso_jobb_tile",
    "Gui\\Dialog\\panel_kozep_bal_tile",  "Gui\\Dialog\\panel_kozep_kozep_tile", "Gui\\Dialog\\panel_kozep_jobb_tile",
    "Gui\\Dialog\\panel_also_bal_tile",   "Gui\\Dialog\\panel_also_kozep_tile",  "Gui\\Dialog\\panel_also_jobb_tile"};
// The names the assertion gives a failed load.
const char* const kPieceNames[9] = {"TopLeft", "Top",     "TopRight", "Left",    "Centre",
                                    "Right",   "BotLeft", "Bot",      "BotRight"};

// Null gives an empty string.
std::string Upper(const char* text) {
    std::string s = text ? text : "";
    UpperCaseText(s);
    return s;
}

// The title format filled with speaker and location: only the first two
// "%s" are replaced (the format is text data, never a printf format).
std::string FillTitle(const char* format, const char* speaker, const char* location) {
    // With "%s FROM %s", "SOMEBODY" and "SOMEWHERE" the result is "SOMEBODY FROM SOMEWHERE". A
    // third "%s" or any other percent sign is copied as it stands, and a null format gives an
    // empty title.
    std::string out;
    const char* args[2] = {speaker, location};
    int used = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < 2) {
            out += args[used++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Without a font every text measures 0, so Layout still produces a window of at least
// kDialogMinHeight.
float Measure(guiFont* f, const char* text) { return f ? float(f->Measure(text, -1)) : 0; }
float MeasureWrapped(guiFont* f, const char* text, float width, char brk) {
    return f ? float(f->MeasureWrapped(text, int(width), brk)) : 0;
}

}  // namespace

// Reduces a layout number to its place on the screen; the tens only choose the enemy look, which
// Open tests separately. The digits 0 to 8 keep just their column and all land in the bottom row:
// 14 gives 4 and then 7, bottom centre. A 9 passes through unchanged, and Layout then leaves the
// window at the top left margins.
int32_t DialogPlacement(int32_t layout) {
    const int32_t p = layout % 10;
    switch (p) {
        case 0: case 3: case 6: return 6;
        case 1: case 4: case 7: return 7;
        case 2: case 5: case 8: return 8;
        default: return p;
    }
}

// ---- portrait ----

cNpcRecord* guiDialogNPC::Record() const {
    // The range check comes before the lookup because -1 stands for no face. A manager set in Npcs
    // takes precedence over the running game's, and with neither there is no record.
    if (Npc < 0 || Npc >= kNpcCount) return nullptr;
    cNpcManager* m = Npcs ? Npcs : (TheGame ? TheGame->npcManager : nullptr);
    return m ? m->GetNpc(Npc) : nullptr;
}

namespace {

// The radio switch that PlayVoice starts beside a voice in its mode 1.
bool GameCompanionPlaying() {
    DSoundSet* set = ::EfxBase ? ::EfxBase->SoundSet : nullptr;
    const RadioChannel* r = set ? &set->Radio[0] : nullptr;
    return r && r->Switch && r->Switch->IsPlaying();
}

}  // namespace

// Replaces the radio test in Update when set; while null, GameCompanionPlaying is asked.
bool (*guiDialogNPC::CompanionPlaying)() = nullptr;

guiDialogNPC::guiDialogNPC(DSpace* device) {
    DSpace* ds = device ? device : DS;
    mImageEfx = DPictureEfx::Create(ds);
    if (!mImageEfx) ReportAssertion("ImageEfx = DImageEfx::Create(Game->DS)", __FILE__, __LINE__);
    mPlayer.SetAnimation(&mAnim);
}

guiDialogNPC::~guiDialogNPC() { delete mImageEfx; }

// Stopping the player is what brings the change about: the next Update finds it idle and starts a
// clip of the new mode. Calling this again with the same values therefore cuts the running clip
// short, which StartSilent and StartSpeaking avoid by testing the mode first.
void guiDialogNPC::SetMode(int32_t mode, int32_t npc, float distortion) {
    Npc = npc;
    Distortion = distortion;
    mPlayer.Stop();
    Mode = mode;
}

void guiDialogNPC::SetSilent(int32_t npc, float distortion) { SetMode(1, npc, distortion); }
void guiDialogNPC::SetSpeaking(int32_t npc, float distortion) { SetMode(2, npc, distortion); }
void guiDialogNPC::StartSilent() {
    if (Mode != 1) SetMode(1, Npc, Distortion);
}
void guiDialogNPC::StartSpeaking() {
    if (Mode != 2) SetMode(2, Npc, Distortion);
}

// Both ends are clamped to the record's last frame, so a face with few pictures holds its last one
// instead of running past the end. With a last frame of 24, the clip 30 to 39 becomes 24 to 24.
// Since from is never above to in the calls here, the divisor below stays at least 1. Without a
// record nothing is played, and Update tries again on its next call.
void guiDialogNPC::StartClip(int32_t from, int32_t to, float distortion) {
    Distortion = distortion;
    cNpcRecord* rec = Record();
    if (!rec) return;
    const int32_t last = std::max(rec->LastFrame, 0);
    from = std::min(from, last);
    to = std::min(to, last);
    ClipFrom = from, ClipTo = to;
    // Two keys a second apart: the player runs the second at a speed that
    // shows the clip's frames at 12 a second.
    mPlayer.Stop();
    // The keys of the previous clip must go first, as mAnim is the one animation the player is
    // bound to. For a ten frame clip the speed is 12 / 10 = 1.2, so the one second between the
    // keys passes in about 0.83 seconds.
    mAnim.Clear();
    mAnim.AddFrame(new guiFloatFrame(0, float(from)));
    mAnim.AddFrame(new guiFloatFrame(1, float(to)));
    mPlayer.Play(1, false, 12.0f / float(to - from + 1));
}

void guiDialogNPC::Update(float dt) {
    mPlayer.Advance(dt);
    // The next clip is only shown: it is drawn from the visual sequence.
    // How many clips a line takes follows its voice, which plays by the
    // clock; drawn from the main sequence, it moved the battle's random
    // numbers by the machine's speed.
    if (!mPlayer.Playing()) {
        if (Mode == 1) {
            // Scales the draw to 0, 1 or 2, which selects the silent clip 30 to 39, 40 to 49 or 50
            // to 59. Speaking uses the frames below these, 0 to 9 or 10 to 19.
            const int32_t k = VisualRand15() * 3 / (kRand15Max + 1);
            StartClip(10 * k + 30, 10 * k + 39, Distortion);
        } else if (Mode == 2) {
            const int32_t k = VisualRand15() * 2 / (kRand15Max + 1);
            StartClip(10 * k, 10 * k + 9, Distortion);
        }
    }
    const bool companion = CompanionPlaying ? CompanionPlaying() : GameCompanionPlaying();
    // Written anew on each update, so the portrait falls back to its own distortion as soon as the
    // companion sound ends.
    mImageEfx->Distortion = companion ? 2.0f : Distortion;
    mImageEfx->Animate(dt);
    cNpcRecord* rec = Record();
    // Without a record the last Picture stays; Layout clears it when a dialog has no valid face.
    if (!rec) return;
    Picture = rec->Frame(int32_t(Frame));
    mImageEfx->Picture = Picture;
    mImageEfx->BuildGeometry(0);
    if (Picture) mImageEfx->Place(Rect.x1, Rect.y1, Rect.x2 - Rect.x1, Rect.y2 - Rect.y1);
}

void guiDialogNPC::Render() {
    if (Picture) mImageEfx->Render();
}

// ---- window ----

GDialogWnd::GDialogWnd(GSBase* owner)
    : guiControl("SysDialog", nullptr, guiRect{0, 0, 10, 10}, owner),
      mOwner(owner),
      mPortrait(new guiDialogNPC(DS)),
      mFrame(new VertexBufferList(true)),
      mTitleVb(new guiVertexBuffer(true, 512, 768, GuiTriangleList)),
      mMessageVb(new guiVertexBuffer(true, 4096, 6144, GuiTriangleList)),
      mBoxFill(new guiVertexBuffer(true, 4, GuiTriangleFan)),
      mBoxOutline(new guiVertexBuffer(true, 4, 8, GuiLineList)),
      mHighlight(new guiVertexBuffer(true, 4, GuiTriangleFan)) {
    mTitleFormat = GetText("taccap_DialogTitle");
    LoadTextures();
    // One quad for each piece of the frame; Rebuild fills them through AddNineSliceFrame.
    for (int i = 0; i < 9; ++i) mFrame->Append(new guiVertexBuffer(true, 4, GuiTriangleFan));
    for (guiVertexBuffer*& b : mAnswerVb) b = new guiVertexBuffer(true, 512, 768, GuiTriangleList);
    Hide(false);
    owner->Controls().Add(this);
}

GDialogWnd::~GDialogWnd() {
    delete mPortrait;
    delete mFrame;
    delete mTitleVb;
    delete mMessageVb;
    delete mBoxFill;
    delete mBoxOutline;
    for (guiVertexBuffer* b : mAnswerVb) delete b;
    delete mHighlight;
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    for (DTexture*& t : mTexEnemy) GuiReleaseTexture(t);
}

// Loads both looks at once, so Open can switch between friend and enemy without touching the disk.
// A piece that fails stays null and is reported under its name; without a scene device this
// happens for all eighteen.
void GDialogWnd::LoadTextures() {
    for (int i = 0; i < 9; ++i) {
        char expr[160];
        mTex[i] = DS ? DTexture::GetTexture(DS, kFriendlyTex[i]) : nullptr;
        if (!mTex[i]) {
            std::snprintf(expr, sizeof expr, "mTex%s = Game->DS->GetTexture(\"%s\")", kPieceNames[i], kFriendlyTex[i]);
            ReportAssertion(expr, __FILE__, __LINE__);
        }
        mTexEnemy[i] = DS ? DTexture::GetTexture(DS, kEnemyTex[i]) : nullptr;
        if (!mTexEnemy[i]) {
            std::snprintf(expr, sizeof expr, "mTexEnemy%s = Game->DS->GetTexture(\"%s\")", kPieceNames[i],
                          kEnemyTex[i]);
            ReportAssertion(expr, __FILE__, __LINE__);
        }
    }
}

// Takes over an entry and shows it. A null entry, or a screen that accepts no dialogs, hides the
// window instead. The entry is kept as a plain pointer that the window does not delete. The
// portrait's mode is not set here: it comes from SetupPortrait or the manager's StartFace.
void GDialogWnd::Open(cDialogEntry* entry) {
    if (!mOwner->AcceptsDialogs() || !entry) {
        Hide(false);
        return;
    }
    mEntry = entry;
    mNpc = entry->Npc;
    const bool known = mNpc >= 0 && mNpc < kCaptainCount && CaptainTable[mNpc];
    mSpeaker = known ? CaptainTable[mNpc]->GetName() : "???";
    CheckShownName(mSpeaker.c_str(), "speaker name");
    mTitleFormat = GetText("taccap_DialogTitle");
    if (entry->LocationIdName[0]) {
        // The speaker's name (a ship's or a location's) is its own text
        // unless the table has one.
        mLocation = NameText(entry->LocationIdName);
        mTitle = FillTitle(mTitleFormat.c_str(), mSpeaker.c_str(), mLocation.c_str()).c_str();
    } else {
        mLocation = "";
        mTitle = mSpeaker;
    }
    const cDialogDef* def = entry->Def;
    mMessage = def ? def->Text.c_str() : "";
    const size_t options = def ? def->Options.size() : 0;
    if (options > size_t(kDialogMaxAnswers))
        LogPrint("dialog \"%s\": %zu answers, only the first %d are shown", def->Name, options, kDialogMaxAnswers);
    // Answers keep the order of the definition's options, because the index of the clicked one is
    // passed to ChooseOption as it is. The unused slots are emptied so that no text of an earlier
    // dialog remains.
    mAnswerCount = int32_t(std::min(options, size_t(kDialogMaxAnswers)));
    for (int i = 0; i < kDialogMaxAnswers; ++i) mAnswers[i] = i < mAnswerCount ? def->Options[size_t(i)].Text.c_str() : "";
    mEnemy = entry->Layout >= 10;
    mPlacement = DialogPlacement(entry->Layout);
    Layout();
}

// Fills the window with sample texts and no entry, as a friendly panel at the bottom right. The
// message has "@" line breaks and the last answer is longer than the others, so wrapping and box
// sizing are exercised too.
void GDialogWnd::ShowTest() {
    mEntry = nullptr;
    mNpc = 4;
    mSpeaker = "SOMEBODY";
    mLocation = "SOMEWHERE";
    mTitleFormat = "%s FROM %s";
    mTitle = FillTitle(mTitleFormat.c_str(), mSpeaker.c_str(), mLocation.c_str()).c_str();
    mMessage = "This is a sample message of the conversation window.@It is long enough to wrap over several "
               "lines and has a line break of its own.@Choose one of the answers below.";
    mAnswerCount = 3;
    const char* sample[3] = {"Yes, sir.", "No, sir.", "Tell me more about it, and take your time."};
    for (int i = 0; i < kDialogMaxAnswers; ++i) mAnswers[i] = i < 3 ? sample[i] : "";
    mEnemy = false;
    mPlacement = 8;
    Layout();
}

void GDialogWnd::Layout() {
    // Capitals are made before anything is measured, since they change the widths and the
    // wrapping. The message keeps its case.
    mTitle = Upper(mTitle.c_str()).c_str();
    for (int i = 0; i < mAnswerCount; ++i) mAnswers[i] = Upper(mAnswers[i].c_str()).c_str();

    guiFont* font = GuiFontMedium;
    // The text starts 20 below the top edge and leaves 8 under it, so h is where the answer box or
    // the window's end comes next.
    float h = MeasureWrapped(font, mMessage.c_str(), kDialogMessageWidth, '@') + 20 + 8;
    if (mAnswerCount > 0) {
        // The friendly portrait occupies the left side, so the text and the answers begin at 85;
        // the enemy portrait is on the right and they begin at 5.
        const float boxX = mEnemy ? 5 : 85;
        float heights[kDialogMaxAnswers] = {};
        float maxW = 0;
        for (int i = 0; i < mAnswerCount; ++i) {
            float w = Measure(font, mAnswers[i].c_str());
            if (w <= kDialogAnswerWidth) {
                heights[i] = font ? font->LineHeight() : 0;
            } else {
                w = kDialogAnswerWidth;
                heights[i] = MeasureWrapped(font, mAnswers[i].c_str(), kDialogAnswerWidth, '@');
            }
            maxW = std::max(maxW, w);
        }
        // Answers are stacked with a margin of 4 inside the box, each 6 taller than its text. With
        // h = 56 and two answers of height 14, the rectangles run from 60 to 80 and 80 to 100, the
        // box from 56 to 104, and h becomes 112. All are as wide as the widest answer and relative
        // to the window, so the mouse test can use them directly.
        float top = h + 4, sum = 0;
        for (int i = 0; i < mAnswerCount; ++i) {
            mAnswerRects[i] = guiRect{boxX + 4, top, boxX + 4 + maxW + 5, top + heights[i] + 6};
            top += heights[i] + 6;
            sum += heights[i] + 6;
        }
        mAnswerBox = guiRect{boxX, h, boxX + maxW + 13, h + 8 + sum};
        h += 8 + sum + 8;
    }
    const float height = std::max(h, kDialogMinHeight), width = kDialogWidth;

    GRect4 m;
    mOwner->GetDialogMargins(m);
    const float W = float(mOwner->Width()), H = float(mOwner->Height());
    float left = m.Left, top = m.Top;
    switch (mPlacement) {
        case 6: top = H - m.Bottom - height; break;
        case 7:
            // Centres the window between the side margins. With a screen 1024 wide, margins of 10
            // and a window of 400, the offset is (1024 - 420) / 2 = 302, so left is 312 and 302
            // pixels stay free on either side.
            left = m.Left + RoundHalfUp(((m.Left + W - m.Right) - (2 * m.Left + width)) / 2);
            top = H - m.Bottom - height;
            break;
        case 8:
            left = W - m.Right - width;
            top = H - m.Bottom - height;
            break;
        default: break;
    }
    left = RoundHalfUp(left), top = RoundHalfUp(top);
    SetRect(guiRect{left, top, left + RoundHalfUp(width), top + RoundHalfUp(height)});
    // The absolute rectangle has to follow the new position at once, because Rebuild places
    // everything from mAbsRect.
    UpdateAbsoluteRect();

    // An index left from the previous dialog could point past the new answers.
    mHovered = -1;
    // The face is changed directly, without SetMode, so a running clip is not interrupted. A
    // number outside the table becomes -1 and its picture is dropped, as Update would otherwise
    // leave the former speaker's face standing.
    mPortrait->Npc = mNpc >= 0 && mNpc < kNpcCount ? mNpc : -1;
    if (mPortrait->Npc < 0) mPortrait->Picture = nullptr;
    const float px = left + (mEnemy ? 383 : 8), py = top + 16;
    mPortrait->Rect = guiRect{px, py, px + 64, py + 64};
    mDirty = true;
    // A window that is already up only gets its new contents and is not shown a second time.
    if (mVisibility == GuiHidden || mVisibility == GuiHiding) Show(false);
}

// Finds the answer under the pointer, given in window coordinates. The right and bottom edges are
// exclusive, so a point on the border of two stacked answers belongs to the lower one only. The
// buffers are marked for rebuilding just when the hovered answer changes, as its colour and
// highlight are built into them.
bool GDialogWnd::OnMouseMove(const guiPoint& p, int32_t) {
    int32_t hovered = -1;
    for (int i = 0; i < mAnswerCount; ++i) {
        const guiRect& r = mAnswerRects[i];
        if (r.x1 <= p.x && p.x < r.x2 && r.y1 <= p.y && p.y < r.y2) {
            hovered = i;
            break;
        }
    }
    if (hovered != mHovered) {
        mHovered = hovered;
        mDirty = true;
    }
    return true;
}

bool GDialogWnd::OnMouseLeave() {
    if (mAnswerCount > 0 && mHovered >= 0) {
        mHovered = -1;
        mDirty = true;
    }
    return true;
}

// Handles button code 1 only. A click on an answer chooses it, and a click beside the answers is
// left unhandled with the window still up. Without answers a click anywhere closes the window.
bool GDialogWnd::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code != 1) return false;
    if (mHovered >= 0) {
        // The index is copied and the window hidden before the manager is told: a dialog opened
        // from within ChooseOption resets mHovered in Layout and shows the window again, and
        // hiding afterwards would close it.
        const int32_t chosen = mHovered;
        Hide(false);
        if (DialogManager) DialogManager->ChooseOption(chosen);
        return true;
    }
    if (mAnswerCount > 0) return false;
    // The active dialog is ended only if it truly has no options, so a click cannot skip a choice
    // that is still due.
    if (DialogManager && DialogManager->Active &&
        (!DialogManager->Active->Def || DialogManager->Active->Def->Options.empty()))
        DialogManager->EndActiveDialog();
    Hide(false);
    return true;
}

void GDialogWnd::OnUpdate(float dt, bool before) {
    // The update comes with before set and unset; taking one of them keeps the portrait from
    // advancing twice.
    if (!before) return;
    // A paused battle freezes the tactical screen's portrait.
    if (mOwner == TacticalScreen && DialogManager && DialogManager->World()->BattlePaused()) return;
    mPortrait->Update(dt);
}

void GDialogWnd::OnDraw(int phase) {
    if (phase == 0) {
        mFrame->Draw();
        mTitleVb->Draw();
        mMessageVb->Draw();
        if (mAnswerCount > 0) {
            mBoxFill->Draw();
            mBoxOutline->Draw();
            // The highlight goes over the box but under the answer texts, which would otherwise be
            // covered.
            if (mHovered >= 0) mHighlight->Draw();
            for (int i = 0; i < mAnswerCount; ++i) mAnswerVb[i]->Draw();
        }
    } else if (phase == 1 && mPortrait->Picture && DS && DS->Device) {
        // The portrait draws with its own states: blending off, then the
        // GUI's states again for whatever draws next.
        DS->Device->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
        mPortrait->Render();
        if (guiRender::Instance) guiRender::Instance->BeginState();
    }
}

void GDialogWnd::Rebuild() {
    mDirty = false;
    const guiRect& a = mAbsRect;
    DTexture* const* t = mEnemy ? mTexEnemy : mTex;
    GuiNineSlice slices;
    slices.TopLeft = t[0], slices.Top = t[1], slices.TopRight = t[2];
    slices.Left = t[3], slices.Centre = t[4], slices.Right = t[5];
    slices.BottomLeft = t[6], slices.Bottom = t[7], slices.BottomRight = t[8];
    AddNineSliceFrame(*mFrame, slices, a);

    guiFont* small = GuiFontSmall;
    guiFont* medium = GuiFontMedium;
    // Hidden first, so an empty title or a missing font does not leave the previous dialog's title
    // on screen.
    mTitleVb->mVisible = false;
    if (small && !mTitle.IsEmpty())
        mTitleVb->SetText(guiPoint{a.x1 + (mEnemy ? 5 : 30), a.y1 + 8 - small->LineHeight() / 2}, mTitle.c_str(),
                          0xFFFFFFFFu, small, -1);
    if (medium)
        mMessageVb->SetWrappedText(guiPoint{a.x1 + (mEnemy ? 5 : 85), a.y1 + 20}, mMessage.c_str(), 0xFFFFFFFFu,
                                   medium, kDialogMessageWidth, '@', nullptr);
    // The answer buffers may keep old contents here; OnDraw skips them while there are no answers.
    if (mAnswerCount <= 0) return;
    const guiRect box = OffsetRect(mAnswerBox, guiPoint{a.x1, a.y1});
    mBoxFill->SetRect(box, 0x40000000u, nullptr);
    mBoxFill->mBlend = 0x42;
    const guiPoint corners[4] = {{box.x1, box.y1}, {box.x2, box.y1}, {box.x2, box.y2}, {box.x1, box.y2}};
    // Pairs of corner indices, one pair for each of the four edges.
    const uint16_t lines[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    mBoxOutline->SetIndexedLines(corners, 4, lines, 8, mEnemy ? 0xFFAB8D6Eu : 0xFF5C84AEu);
    for (int i = 0; i < mAnswerCount; ++i) {
        // The rectangle is the widest answer plus 5, so the wrap width below, 4 less, leaves that
        // answer one pixel to spare. The hovered answer turns black to stand out against its
        // bright highlight.
        const guiRect& r = mAnswerRects[i];
        const uint32_t colour = i == mHovered ? 0xFF000000u : 0xFFD19F00u;
        if (medium)
            mAnswerVb[i]->SetWrappedText(guiPoint{a.x1 + r.x1 + 2, a.y1 + r.y1 + 3}, mAnswers[i].c_str(), colour,
                                         medium, r.x2 - r.x1 - 4, '\n', nullptr);
    }
    if (mHovered >= 0) {
        mHighlight->SetRect(OffsetRect(mAnswerRects[mHovered], guiPoint{a.x1, a.y1}),
                            mEnemy ? 0xFFD9B998u : 0xFF00B6EDu, nullptr);
        mHighlight->mBlend = 0x42;
    }
}

// ---- hooks ----

namespace {

// The dialog manager's view of the game screens.
class ScreenDialogs : public cDialogScreen {
public:
    void ShowDialog(cDialogEntry* entry) override { GSBase::ShowDialog(entry); }
    // The current entry is cleared even when there is no screen or window to hide.
    void HideDialog() override {
        GSBase::CurrentDialogEntry = nullptr;
        if (GSBase::Instance && GSBase::Instance->DialogWnd()) GSBase::Instance->DialogWnd()->Hide(false);
    }
    // Starts the face afresh with a new speaker and distortion, while SetFaceTalking only switches
    // between talking and silent for the present one and leaves the clip alone if nothing changes.
    // Both do nothing without a portrait.
    void StartFace(int32_t npc, float distort, bool talking) override {
        if (guiDialogNPC* p = Portrait()) talking ? p->SetSpeaking(npc, distort) : p->SetSilent(npc, distort);
    }
    void SetFaceTalking(bool talking) override {
        if (guiDialogNPC* p = Portrait()) talking ? p->StartSpeaking() : p->StartSilent();
    }
    // The portrait's flicker drives the radio noise.
    float FaceLevel() override {
        guiDialogNPC* p = Portrait();
        return p && p->ImageEfx() ? p->ImageEfx()->Flicker : 0;
    }
    bool SaveTutorialBlock(CVFile* file, const std::string& indent) override {
        // The leading :: is needed: without it the name would find this method itself and recurse
        // without end. The same holds for LoadTutorialBlock below.
        return ::SaveTutorialBlock(file, indent);
    }
    void LoadTutorialBlock(CVReader* reader) override { ::LoadTutorialBlock(reader); }

private:
    // Looked up on each call and not stored, because the current screen and its window can change
    // between calls. Null without a screen or without a dialog window.
    static guiDialogNPC* Portrait() {
        GSBase* s = GSBase::Instance;
        return s && s->DialogWnd() ? s->DialogWnd()->Portrait() : nullptr;
    }
};

ScreenDialogs g_screenDialogs;

}  // namespace

void RegisterConverseWindows() {
    GScreenWindows& w = ScreenWindows();
    w.NewTutorialWnd = [](GSBase* owner, float width, float minHeight) {
        return new GTutorialWnd(owner, width, minHeight);
    };
    w.NewDialogWnd = [](GSBase* owner) { return new GDialogWnd(owner); };
    w.TutorialVisible = [](GTutorialWnd* t) { return t->Visibility() == GuiShown; };
    w.ShowTutorial = [](GTutorialWnd* t, const char* e0, const char* e1, const char* title, const char* text,
                        int32_t position, const char* pointTo) { t->Show(e0, e1, title, text, position, pointTo); };
    w.HideTutorial = [](GTutorialWnd* t) { t->Hide(false); };
    w.CurrentTutorial = [](const char** e0, const char** e1, const char** title, const char** text,
                           int32_t* position, const char** pointTo) {
        // The results point into the record's own strings and are not copies, so they hold only
        // while the record is unchanged. They are filled in even when the function returns false,
        // which means that no text is set and so no tutorial is current.
        const CurrentTutorialRecord& r = CurrentTutorial();
        *e0 = r.Event0.c_str(), *e1 = r.Event1.c_str(), *title = r.TitleId.c_str(), *text = r.TextId.c_str();
        *position = r.Position, *pointTo = r.PointTo.c_str();
        return !r.TextId.IsEmpty();
    };
    w.ClearCurrentTutorial = ClearCurrentTutorial;
    w.OpenDialog = [](GDialogWnd* d, cDialogEntry* e) { d->Open(e); };
    w.HideDialog = [](GDialogWnd* d) { d->Hide(false); };
    w.SetupPortrait = [](GDialogWnd* d, cDialogEntry* e) {
        if (!e) return;
        if (e->Speaking)
            d->Portrait()->SetSpeaking(e->Npc, e->Distort);
        else
            d->Portrait()->SetSilent(e->Npc, e->Distort);
    };
    GameDialogScreen = &g_screenDialogs;
    // A manager that already exists is handed the adapter directly, besides the global set above.
    if (DialogManager) DialogManager->SetScreen(&g_screenDialogs);
}
