/*
 * Shows the mission's objectives, the battle's message log and the tutorial hints as three lists
 * in a centred window that pauses the battle while open. Open saves the pause state and the
 * visibility of the tutorial and dialog windows, and Close puts them back. The Refresh methods
 * compare their source with what is already listed and add only what is new; Open runs them for
 * all tabs, OnUpdate for the shown one. Rows measure their text early, because the list needs
 * heights before anything is drawn. The lists share one scroll bar, which ShowTab hands over.
 */
#include "screens/tactical/panels/objectivespanel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/frame/gdialogwnd.h"
#include "screens/frame/gtutorialwnd.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/dialogs/cdialogs.h"
#include "script/texts.h"
#include "tactics/scene/tscene.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"

GSTacObjectivesPanel* GSTacObjectivesPanel::Instance = nullptr;

QUARN_DEFINE_TYPE_TAG(GSTacObjectivesPanel)
QUARN_DEFINE_TYPE_TAG(GSTacOP_Button)
const TypeTag GSTacOP_TextItem::Class = NewTypeTag();
// RefreshObjectives uses this tag to tell objective rows from the header rows in the same list.
const TypeTag GSTacOP_Objective::Class = NewTypeTag();
const TypeTag GSTacOP_MsgLogEntry::Class = NewTypeTag();
const TypeTag GSTacOP_TutorialEntry::Class = NewTypeTag();

namespace {

constexpr const char* kObjectivespanelFile = "GSTacObjectivesPanel";

DTexture* ObjectivesTex(const std::string& leaf, const char* field, unsigned line) {
    return PanelTexture(("Gui\\Tactics\\ObjectivesPanel\\" + leaf).c_str(), field, kObjectivespanelFile, line);
}

struct ButtonDef {
    const char* Normal;
    const char* Hover;
    const char* Checked;
    // The top edge is counted upwards from the panel's bottom: with a panel 400 high, 36 puts the
    // button at 364.
    float Left, FromBottom;
};
const ButtonDef kButtonDefs[4] = {{"BtnObj", "BtnObjHov", "BtnObjSel", 39, 36},
                                  {"BtnMsg", "BtnMsgHov", "BtnMsgSel", 142, 36},
                                  {"BtnTut", "BtnTutHov", "BtnTutSel", 142, 15},
                                  {"BtnClose", "BtnCloseHov", "BtnClose", 544, 28}};

// The speaker's name of a log entry: the captain whose id the entry names,
// "???" without one.
std::string SpeakerName(int npc) {
    // Covers ids outside the table as well as empty slots in it, so callers can pass an entry's id
    // unchecked.
    if (npc < 0 || npc >= kCaptainCount || !CaptainTable[npc]) return "???";
    std::string name = CaptainTable[npc]->GetName();
    CheckShownName(name.c_str(), "speaker name");
    UpperCaseText(name);
    return name;
}

// The rows' text font (the half-size GUI font) and its line height.
guiFont* RowFont() { return GuiFontMedium ? GuiFontMedium : GuiFontSmall; }
// Cut to whole pixels; without any font a line counts as 12, so rows still get a height.
float RowLine() { return RowFont() ? float(int(RowFont()->LineHeight())) : 12.0f; }
// The width and the '@' must match those given to SetWrappedText when the row is built, or the
// measured height won't fit the drawn text.
float Wrapped(const std::string& text, float width) {
    return RowFont() ? float(RowFont()->MeasureWrapped(text.c_str(), int(width), '@')) : 0.0f;
}
// Room for a text's glyphs in a buffer (at least a line's worth).
int Glyphs(const std::string& text) { return int(std::max<size_t>(text.size(), 16) + 8); }

// A text of the data shown by the colour-coded caption: its braces doubled,
// so that only the caption's own codes choose colours.
std::string Literal(const std::string& text) {
    std::string out;
    // Only the opening brace is doubled: "a{1}" becomes "a{{1}".
    for (char c : text) {
        out += c;
        if (c == '{') out += '{';
    }
    return out;
}

// The format filled with the two texts: only the first two "%s" are
// replaced (the format is text data, never a printf format).
std::string FillTwo(const std::string& format, const std::string& a, const std::string& b) {
    std::string out;
    const std::string* args[2] = {&a, &b};
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // With "%s, %s" and the texts A and B the result is "A, B". Inserted text is not scanned
        // again, so a "%s" inside a name stays as it is, and so does a third one in the format.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && used < 2) {
            out += *args[used++];
            // Steps over the 's'; the loop itself steps over the '%'.
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The still of a captain's face, null for no speaker or a face without one
// (a missing or unreadable file).
DTexture* SpeakerFace(int npc) {
    if (npc < 0 || npc >= kNpcCount) return nullptr;
    // The dialog's own manager is preferred and the game's is the fallback; with neither, the row
    // simply has no portrait.
    cNpcManager* m = guiDialogNPC::Npcs ? guiDialogNPC::Npcs : (TheGame ? TheGame->npcManager : nullptr);
    const int face = cNpcManager::FaceOf(npc);
    return m && face >= 0 && face < kNpcCount ? m->GetFace(face) : nullptr;
}

constexpr uint32_t kObjectivesLineColour = 0xFF5C84AEu;
// The caption's colours: "{0}" the speaker, "{1}" the format's words, "{2}"
// where the speaker was.
constexpr uint32_t kCaptionColours[3] = {0xFF80C0FFu, 0xFFE0E0E0u, 0xFFBAE0F9u};
// Row widths inside the list: objectives wrap at 536, log lines at 516,
// hints at 550.
constexpr float kObjectiveWidth = 536, kLogWidth = 516, kHintWidth = 550;

}  // namespace

// ---------------------------------------------------------------- buttons

GSTacOP_Button::GSTacOP_Button(GSTacObjectivesPanel* panel, int kind)
    : guiStateButton(("Btn" + std::to_string(kind)).c_str(), panel, guiRect{0, 0, 10, 10}, panel),
      mPanel(panel),
      mKind(kind) {
    const ButtonDef& d = kButtonDefs[kind];
    mTex[0] = ObjectivesTex(d.Normal, "tex", __LINE__);
    mTex[1] = ObjectivesTex(d.Hover, "texhover", __LINE__);
    mTex[2] = ObjectivesTex(d.Checked, "texsel", __LINE__);
    // Only the close button has an icon; the tab buttons leave this entry unset.
    if (kind == 3) mTex[3] = ObjectivesTex("X", "texicon", __LINE__);
}

GSTacOP_Button::~GSTacOP_Button() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacOP_Button::SetupStates() {
    guiStateButton::SetupStates();
    // Indexes mTex, where 0 is the normal, 1 the hover and 2 the checked image. Looks 2 and 4 are
    // the checked ones.
    static const int kTexOfLook[5] = {0, 0, 2, 1, 2};
    static const char* const kCaptionKeys[3] = {"taccap_OBJP_Objectives", "taccap_OBJP_MessageLog",
                                                "taccap_OBJP_Tutorials"};
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = mTex[kTexOfLook[s]];
        if (mKind < 3) mLooks[s].Caption = GetText(kCaptionKeys[mKind]);
    }
    // The cross appears on looks 1 and 3 only, the ones that use the normal and hover images.
    if (mKind == 3) mLooks[1].Icon = mLooks[3].Icon = mTex[3];
    const ButtonDef& d = kButtonDefs[mKind];
    const float h = mPanel->Rect().y2 - mPanel->Rect().y1;
    // Replaces the placeholder rectangle from the constructor, using the panel's height and the
    // size of the normal image.
    mRect = guiRect{d.Left, h - d.FromBottom, d.Left + PanelTexW(mTex[0]), h - d.FromBottom + PanelTexH(mTex[0])};
    UpdateAbsoluteRect();
}

void GSTacOP_Button::OnClick() {
    if (mKind == 3)
        mPanel->Close();
    else
        mPanel->ShowTab(mKind);
}

// ShowTab keeps the tab within 0 to 2, so the close button, kind 3, never counts as checked.
bool GSTacOP_Button::IsChecked() { return mKind == mPanel->Tab(); }

// ---------------------------------------------------------------- rows

GSTacOP_TextItem::GSTacOP_TextItem(const std::string& text, float above, float below)
    : mText(text), mAbove(above), mBelow(below), mTextVb(PanelTextBuffer(Glyphs(text))) {}

GSTacOP_TextItem::~GSTacOP_TextItem() { delete mTextVb; }

// A header with 10 above and 4 below a line of 12 takes 26 pixels.
float GSTacOP_TextItem::GetHeight() { return RowLine() + mAbove + mBelow; }

void GSTacOP_TextItem::Rebuild() {
    mDirty = false;
    if (RowFont()) mTextVb->SetText(guiPoint{mRect.x1, mRect.y1 + mAbove}, mText.c_str(), 0xFFFFFFFFu, RowFont(), -1);
}

void GSTacOP_TextItem::Draw() { mTextVb->Draw(); }

GSTacOP_Objective::GSTacOP_Objective(uint32_t id, bool primary, const std::string& text)
    : mId(id), mPrimary(primary), mText(text), mIconVb(new guiVertexBuffer(true, 4, GuiTriangleFan)),
      mTextVb(PanelTextBuffer(Glyphs(text))) {
    mTexIncomp = ObjectivesTex("ObjIncomp", "mTexIncomp", __LINE__);
    mTexSucc = ObjectivesTex("ObjSucc", "mTexSucc", __LINE__);
    mTexFail = ObjectivesTex("ObjFail", "mTexFail", __LINE__);
}

GSTacOP_Objective::~GSTacOP_Objective() {
    delete mIconVb;
    delete mTextVb;
    for (DTexture** t : {&mTexIncomp, &mTexSucc, &mTexFail}) GuiReleaseTexture(*t);
}

bool GSTacOP_Objective::Refresh(int state) {
    // Runs on every update for each listed objective, so an unchanged state must cost nothing. The
    // return value tells the caller whether the list needs rebuilding.
    if (state == mState) return false;
    mState = state;
    // The height and the icon are set here and not in the constructor, so a new row needs a
    // Refresh before it joins the list.
    mTextHeight = Wrapped(mText, kObjectiveWidth);
    // State 1 is success and 2 is failure; any other value shows the incomplete icon.
    mIcon = state == 1 ? mTexSucc : state == 2 ? mTexFail : mTexIncomp;
    mDirty = true;
    return true;
}

// The taller of text and icon decides. The incomplete icon stands for all three here, so the
// height doesn't depend on the state.
float GSTacOP_Objective::GetHeight() { return std::max(mTextHeight + 10, PanelTexH(mTexIncomp) + 8); }

void GSTacOP_Objective::Rebuild() {
    mDirty = false;
    mIconVb->mVisible = mIcon != nullptr;
    if (mIcon) AddTexturedRect(mIconVb, guiPoint{mRect.x1 + 2, mRect.y1}, mIcon, 0xFFFFFFFFu, 69);
    if (RowFont())
        mTextVb->SetWrappedText(guiPoint{mRect.x1 + 20, mRect.y1}, mText.c_str(), 0xFFD19F00u, RowFont(),
                                kObjectiveWidth, '@', nullptr);
}

void GSTacOP_Objective::Draw() {
    mIconVb->Draw();
    mTextVb->Draw();
}

GSTacOP_MsgLogEntry::GSTacOP_MsgLogEntry(const cDialogEntry& entry)
    : mNpc(entry.Npc),
      mPortraitVb(new guiVertexBuffer(true, 4, GuiTriangleFan)),
      mLinesVb(new guiVertexBuffer(true, 10, GuiLineList)) {
    const std::string name = SpeakerName(entry.Npc);
    std::string title;
    // An empty location name leaves the title empty, and the caption then holds the speaker alone.
    if (entry.LocationIdName[0]) {
        // The speaker's name (a ship's or a location's) is its own text
        // unless the table has one.
        title = NameText(entry.LocationIdName);
        UpperCaseText(title);
    }
    if (!title.empty()) {
        std::string format = GetText("taccap_DialogTitle");
        LowerCaseText(format);
        // The format and both texts pass through Literal before the colour codes are added, so
        // only these codes take effect. With the format "%s, %s", ANN and DOCK give "{1}{0}ANN{1},
        // {2}DOCK{1}".
        mCaption = "{1}" + FillTwo(Literal(format), "{0}" + Literal(name) + "{1}", "{2}" + Literal(title) + "{1}");
    } else {
        mCaption = "{0}" + Literal(name);
    }
    // An entry without a definition becomes a row with a caption and no text.
    mText = entry.Def ? entry.Def->Text : "";
    mPortrait = SpeakerFace(entry.Npc);
    mTextHeight = Wrapped(mText, kLogWidth);
    // The buffers are sized by the finished strings, so they can only be made once the caption and
    // the text are known.
    mCaptionVb = PanelTextBuffer(Glyphs(mCaption));
    mTextVb = PanelTextBuffer(Glyphs(mText));
}

// The portrait came from the NPC manager and is not released here, unlike the icons an objective
// row loads for itself.
GSTacOP_MsgLogEntry::~GSTacOP_MsgLogEntry() {
    delete mPortraitVb;
    delete mLinesVb;
    delete mCaptionVb;
    delete mTextVb;
}

// At least 42, which leaves room for the portrait frame and the separator below it. A text of 60
// with a line of 12 gives 84.
float GSTacOP_MsgLogEntry::GetHeight() { return std::max(42.0f, mTextHeight + RowLine() + 2 + 10); }

void GSTacOP_MsgLogEntry::Rebuild() {
    mDirty = false;
    const float x1 = mRect.x1, y1 = mRect.y1, x2 = mRect.x2, y2 = mRect.y2;
    // Without a face only the picture is hidden; the frame around its place is still drawn.
    mPortraitVb->mVisible = mPortrait != nullptr;
    if (mPortrait) AddTexturedRectScaled(mPortraitVb, guiRect{x1 + 2, y1 + 2, x1 + 34, y1 + 34}, mPortrait, 0xFFFFFFFFu, 65);
    // The portrait's frame and the separator along the bottom.
    const guiPoint lines[10] = {{x1 + 1, y1 + 1},  {x1 + 35, y1 + 1}, {x1 + 35, y1 + 1}, {x1 + 35, y1 + 35},
                                {x1 + 35, y1 + 35}, {x1 + 1, y1 + 35}, {x1 + 1, y1 + 35}, {x1 + 1, y1 + 1},
                                {x1, y2 - 1},       {x2, y2 - 1}};
    // Ten points make five separate segments: the four sides of the frame and the separator. They
    // are set before the font test, so they appear even without a font.
    mLinesVb->SetLines(lines, 10, kObjectivesLineColour, 69);
    guiFont* f = RowFont();
    if (!f) return;
    mCaptionVb->SetColorCodedText(guiRect{x1 + 40, y1 + 2, x2, y1 + 2 + RowLine()}, mCaption.c_str(),
                                  kCaptionColours, 3, f);
    mTextVb->SetWrappedText(guiPoint{x1 + 40, y1 + 2 + RowLine() + 2}, mText.c_str(), 0xFFFFFFFFu, f,
                            x2 - x1 - 40, '@', nullptr);
}

void GSTacOP_MsgLogEntry::Draw() {
    mPortraitVb->Draw();
    mLinesVb->Draw();
    mCaptionVb->Draw();
    mTextVb->Draw();
}

GSTacOP_TutorialEntry::GSTacOP_TutorialEntry(const TutorialRecord& record)
    : mTitle(record.Title.c_str()), mText(record.Text.c_str()), mTitleVb(PanelTextBuffer(Glyphs(mTitle))),
      mTextVb(PanelTextBuffer(Glyphs(mText))), mLineVb(new guiVertexBuffer(true, 2, GuiLineList)) {
    // A hint without a title gives up the title's line, and its text moves up by the same amount
    // in Rebuild.
    mTitleHeight = mTitle.empty() ? 0 : RowLine();
    mTextHeight = Wrapped(mText, kHintWidth);
}

GSTacOP_TutorialEntry::~GSTacOP_TutorialEntry() {
    delete mTitleVb;
    delete mTextVb;
    delete mLineVb;
}

// The 4 is the gap above the text that Rebuild also uses; the 8 leaves room for the separator. A
// title of 12 and a text of 40 give 64.
float GSTacOP_TutorialEntry::GetHeight() { return mTitleHeight + 4 + mTextHeight + 8; }

void GSTacOP_TutorialEntry::Rebuild() {
    mDirty = false;
    const float x1 = mRect.x1, y1 = mRect.y1, x2 = mRect.x2, y2 = mRect.y2;
    const guiPoint line[2] = {{x1, y2 - 1}, {x2, y2 - 1}};
    mLineVb->SetLines(line, 2, kObjectivesLineColour, 69);
    guiFont* f = RowFont();
    if (!f) return;
    mTitleVb->mVisible = !mTitle.empty();
    if (!mTitle.empty()) mTitleVb->SetText(guiPoint{x1, y1 + 2}, mTitle.c_str(), 0xFF80C0FFu, f, -1);
    mTextVb->SetWrappedText(guiPoint{x1 + 6, y1 + mTitleHeight + 4}, mText.c_str(), 0xFFFFFFFFu, f, x2 - x1 - 6,
                            '@', nullptr);
}

void GSTacOP_TutorialEntry::Draw() {
    // Set in Rebuild: an untitled hint never fills its title buffer, so there is nothing to draw.
    if (mTitleVb->mVisible) mTitleVb->Draw();
    mTextVb->Draw();
    mLineVb->Draw();
}

// ---------------------------------------------------------------- the panel

GSTacObjectivesPanel::GSTacObjectivesPanel(GSTactical* screen)
    : guiControl("OBJP", nullptr,
                 guiRect{float(screen->Width()) / 2 - 300, float(screen->Height()) / 2 - 200,
                         float(screen->Width()) / 2 + 300, float(screen->Height()) / 2 + 200},
                 screen),
      mScreen(screen) {
    // The latest panel becomes the shared instance; the destructor clears the pointer only if it
    // still refers to itself.
    Instance = this;
    mCaptions[0] = GetText("taccap_OBJP_Objectives");
    mCaptions[1] = GetText("taccap_OBJP_MessageLog");
    mCaptions[2] = GetText("taccap_OBJP_Tutorials");
    static const char* const kNames[8] = {"BkgC", "BkgH", "BkgV", "BkgI", "BtnBkg", "BtnCloseBkg", "PipeTop", "PipeV"};
    // Rebuild addresses these images by index, so the order of the names matters: 0 to 3 form the
    // box, 4 and 5 lie behind the buttons, 6 and 7 are the pipe at the right edge.
    for (int i = 0; i < 8; ++i) mTex[i] = ObjectivesTex(kNames[i], "mTex", __LINE__);
    for (int i = 0; i < 4; ++i) mFrame.Append(new guiVertexBuffer(true, 4, GuiTriangleFan));
    // 512 vertices and 768 indices make 128 quads, and the tab title's 128 and 192 make 32.
    // Rebuild limits the texts to 127 and 31 characters, so the sizes and the limits have to
    // change together.
    mTitleVb = new guiVertexBuffer(true, 512, 768, GuiTriangleList);
    mTabVb = new guiVertexBuffer(true, 128, 192, GuiTriangleList);
    mLineVb = new guiVertexBuffer(true, 2, GuiLineList);
    for (int i = 0; i < 4; ++i) {
        mButtons[i] = new GSTacOP_Button(this, i);
        mButtons[i]->CreateBuffers();
    }
    // The lists and the scroll bar, in panel coordinates.
    guiFont* full = GuiFontFull ? GuiFontFull : GuiFontSmall;
    const float L = full ? full->LineHeight() : 16;
    // Leaves room for two title lines and puts the lists 3 pixels below the separator, which
    // Rebuild draws at 2 * L + 12.
    const float top = 2 * L + 15;
    static const char* const kListNames[3] = {"Objectives", "MessageLog", "Tutorials"};
    for (int i = 0; i < 3; ++i) {
        // The list is 572 - 16 = 556 wide. The wrap widths follow from it less each row's indent:
        // 536 for objectives (20), 516 for log lines (40) and 550 for hints (6). Changing this
        // rectangle means changing those constants.
        mLists[i] = new guiList(kListNames[i], this, guiRect{16, top, 572, 354}, this);
        mLists[i]->SetWheelStep(24);
        mLists[i]->Hide(false);
    }
    // Loaded only to learn the slider's width, which places the scroll bar against the right edge,
    // and released at once.
    DTexture* slider = PanelTexture("Gui\\SBRSlider", "mTexSlider", kObjectivespanelFile, __LINE__);
    const float sw = PanelTexW(slider);
    GuiReleaseTexture(slider);
    mScrollBar = new guiQuarnScrollBar(GuiBarRightList, "SB", this, guiRect{600 - sw, top, 600, 354}, nullptr);
    // Needs the captions, the lists and the scroll bar, so it comes after all of them.
    ShowTab(0);
    screen->Controls().Add(this);
    // The panel stays hidden until Open is called.
    Hide(false);
}

GSTacObjectivesPanel::~GSTacObjectivesPanel() {
    delete mTitleVb;
    delete mTabVb;
    delete mLineVb;
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    if (Instance == this) Instance = nullptr;
}

void GSTacObjectivesPanel::ShowTab(int tab) {
    // A tab number out of range is moved to the nearest valid one, so mTab is always a valid index
    // into mLists and mCaptions.
    const int shown = std::clamp(tab, 0, 2);
    for (guiList* l : mLists) {
        l->Hide(false);
        // The single scroll bar must leave its former list before the new one takes it, or two
        // lists would be tied to it.
        if (l->ScrollBar() == mScrollBar) l->SetScrollBar(nullptr);
    }
    mTab = shown;
    mTabTitle = mCaptions[mTab];
    // Starts the title's reveal again from its first letter; OnUpdate adds the rest.
    mRevealed = 1;
    mRevealTimer = 0;
    mLists[mTab]->Show(false);
    mLists[mTab]->SetScrollBar(mScrollBar);
    mLists[mTab]->RaiseLevel(2);
    // Takes the new list's position as already logged, so changing tabs isn't reported as
    // scrolling.
    mLoggedScroll = mLists[mTab]->ScrollTarget();
    LogPrint("battle screen: objectives panel tab %d, %d row(s), list at %d %d", mTab,
             int(mLists[mTab]->ItemCount()), int(mLists[mTab]->AbsRect().x1), int(mLists[mTab]->AbsRect().y1));
    mDirty = true;
}

void GSTacObjectivesPanel::Open() {
    // Read before the pause is forced, so a battle that was already paused stays paused after
    // Close.
    mSavedPause = tScene && tScene->Paused;
    if (tScene) tScene->Paused = true;
    GTutorialWnd* tw = mScreen->TutorialWnd();
    // Remembered so that Close brings back only windows that this panel hid itself.
    mTutorialWasShown = tw && tw->Visibility() == GuiShown;
    if (mTutorialWasShown) tw->Hide(false);
    GDialogWnd* dw = mScreen->DialogWnd();
    mDialogWasShown = dw && dw->Visibility() == GuiShown;
    if (mDialogWasShown) dw->Hide(false);
    // The rows survive closing and are reused within the same mission. ClearLists resets
    // mListsMade, so the flag must be set after that call.
    if (!mListsMade || mMission != ActMission) {
        ClearLists();
        mMission = ActMission;
        mListsMade = true;
    }
    // The hidden tabs are brought up to date here too, since OnUpdate only looks after the shown
    // one.
    for (int t = 0; t < 3; ++t) RefreshTab(t);
    mRevealed = 1;
    mRevealTimer = 0;
    if (Visibility() != GuiShown) Show(false);
    // The panel stands over the HUD: drawn last, first under the pointer.
    mScreen->Controls().BringToFront(this);
    // Hidden lists stay hidden: only the shown tab's list comes up.
    for (int t = 0; t < 3; ++t)
        if (t != mTab) mLists[t]->Hide(false);
    mDirty = true;
    LogPrint("battle screen: objectives panel open, mission \"%s\", %d objective row(s), %d log line(s), %d hint(s), "
             "battle clock %.3f",
             MissionTitle().c_str(), int(mLists[0]->ItemCount()), int(mLists[1]->ItemCount()),
             int(mLists[2]->ItemCount()), tScene ? tScene->Time : 0.0);
}

void GSTacObjectivesPanel::Close() {
    // Closing a closed panel must do nothing, or it would write an old saved pause state over the
    // current one.
    if (Visibility() != GuiShown) return;
    Hide(false);
    LogPrint("battle screen: objectives panel closed, battle clock %.3f", tScene ? tScene->Time : 0.0);
    if (tScene) tScene->Paused = mSavedPause;
    if (mTutorialWasShown && mScreen->TutorialWnd()) mScreen->TutorialWnd()->Show(false);
    if (mDialogWasShown && mScreen->DialogWnd()) mScreen->DialogWnd()->Show(false);
}

void GSTacObjectivesPanel::Toggle() {
    // In multiplayer the toggle does nothing, so it neither opens the panel nor pauses the battle.
    if (TacMultiplayer() || !TacGuiEnabled(12)) return;
    if (IsOpen())
        Close();
    else
        Open();
}

void GSTacObjectivesPanel::ClearLists() {
    for (guiList* l : mLists) l->DeleteAllItems();
    // The headers are items of the first list and go with it, so the pointers must be cleared.
    // With both counters at 0 the next refresh lists everything again.
    mPrimaryHeader = mSecondaryHeader = nullptr;
    mTutorialsListed = 0;
    mLogListed = 0;
    mListsMade = false;
}

std::string GSTacObjectivesPanel::MissionTitle() const {
    if (!ActMission) return "";
    // A mission with a name key gets its title from the text table, any other shows its own Title.
    return ActMission->NameKey.empty() ? ActMission->Title : GetText(ActMission->NameKey.c_str());
}

void GSTacObjectivesPanel::RefreshTab(int tab) {
    if (tab == 0) RefreshObjectives();
    if (tab == 1) RefreshMessageLog();
    if (tab == 2) RefreshTutorials();
}

void GSTacObjectivesPanel::RefreshObjectives() {
    guiList* list = mLists[0];
    if (!ActMission) return;
    bool changed = false;
    for (const MissionObjective& o : ActMission->Objectives) {
        GSTacOP_Objective* listed = nullptr;
        for (int32_t i = 0; i < list->ItemCount() && !listed; ++i) {
            guiListItem* it = list->Item(i);
            // The list also holds header rows, so the type is tested before the cast.
            if (it->IsA(GSTacOP_Objective::Class) && static_cast<GSTacOP_Objective*>(it)->ObjectiveId() == o.ID)
                listed = static_cast<GSTacOP_Objective*>(it);
        }
        if (listed) {
            // A listed objective keeps its place and only changes its icon; rows are not removed
            // here.
            changed |= listed->Refresh(o.State);
            continue;
        }
        // State -1 keeps an objective out of the list until its state changes. One that already
        // has a row is handled above and stays.
        if (o.State == -1) continue;
        char key[48];
        // Mission 7 with objective 2 looks up "Objective_7_2".
        std::snprintf(key, sizeof key, "Objective_%u_%u", unsigned(ActMission->ID), unsigned(o.ID));
        auto* item = new GSTacOP_Objective(o.ID, o.Primary, GetText(key));
        item->Refresh(o.State);
        // Made with the first listed objective, even a secondary one, so the primary header always
        // stands at the top.
        if (!mPrimaryHeader) {
            mPrimaryHeader = new GSTacOP_TextItem(GetText("debcap_Primary"), 0, 4);
            list->AddItem(mPrimaryHeader);
        }
        if (o.Primary) {
            // Primary objectives go in just before the secondary header. If S1, P1 and P2 arrive
            // in that order, the list reads primary header, P1, P2, secondary header, S1.
            if (mSecondaryHeader)
                list->InsertItem(item, list->IndexOf(mSecondaryHeader));
            else
                list->AddItem(item);
        } else {
            if (!mSecondaryHeader) {
                mSecondaryHeader = new GSTacOP_TextItem(GetText("debcap_Secondary"), 10, 4);
                list->AddItem(mSecondaryHeader);
            }
            list->AddItem(item);
        }
        changed = true;
    }
    // Done only after a change, as this method runs on every update while its tab is shown.
    if (changed) list->RaiseLevel(2);
}

void GSTacObjectivesPanel::RefreshMessageLog() {
    if (!DialogManager) return;
    guiList* list = mLists[1];
    const auto& history = DialogManager->TacticalHistory;
    // A history that shrank was emptied (a new battle): list it anew.
    if (history.size() < mLogListed) {
        list->DeleteAllItems();
        mLogListed = 0;
    }
    // mLogListed counts the history entries handled, not the rows: an empty entry makes no row but
    // is still counted, so it isn't visited again.
    for (; mLogListed < history.size(); ++mLogListed) {
        if (!history[mLogListed]) continue;
        auto* row = new GSTacOP_MsgLogEntry(*history[mLogListed]);
        // Inserting at the front puts the newest line on top.
        list->InsertItem(row, 0);
        LogPrint("battle screen: objectives panel logs a line of \"%s\", %s portrait, %d px",
                 SpeakerName(history[mLogListed]->Npc).c_str(), row->Portrait() ? "with" : "without",
                 int(row->GetHeight()));
    }
}

void GSTacObjectivesPanel::RefreshTutorials() {
    std::vector<TutorialRecord>& history = TutorialHistory();
    guiList* list = mLists[2];
    // A shorter history means it was started over; the old rows go and the loop below lists what
    // is there now, newest first.
    if (history.size() < mTutorialsListed) {
        list->DeleteAllItems();
        mTutorialsListed = 0;
    }
    for (; mTutorialsListed < history.size(); ++mTutorialsListed)
        list->InsertItem(new GSTacOP_TutorialEntry(history[mTutorialsListed]), 0);
}

void GSTacObjectivesPanel::OnUpdate(float dt, bool before) {
    // Nothing is refreshed while the panel is hidden; Open catches up.
    if (!before || Visibility() != GuiShown) return;
    if (mRevealed < int(mTabTitle.size())) {
        mRevealTimer += dt;
        // One letter every 0.05 seconds, several after a slow frame: a step of 0.12 reveals two
        // and keeps 0.02 for later. The tiny allowance stops rounding in the summed steps from
        // delaying a letter by a frame.
        while (mRevealTimer > 0.05f - 1e-6f && mRevealed < int(mTabTitle.size())) {
            ++mRevealed;
            mRevealTimer -= 0.05f;
        }
    }
    RefreshTab(mTab);
    const guiList* shown = mLists[mTab];
    // Logs only when the target position changes, not on every update.
    if (shown->ScrollTarget() != mLoggedScroll) {
        mLoggedScroll = shown->ScrollTarget();
        LogPrint("battle screen: objectives panel tab %d scrolled to %.0f of %.0f", mTab, double(mLoggedScroll),
                 double(shown->MaxScroll()));
    }
    mDirty = true;
}

void GSTacObjectivesPanel::Rebuild() {
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1, x2 = mAbsRect.x2, y2 = mAbsRect.y2;
    const float pipeW = PanelTexW(mTex[6]);
    AddTexturedRect(mFrame.At(0), guiPoint{x1 + 7, y2 - 42}, mTex[4], 0xFFFFFFFFu, 69);
    AddTexturedRect(mFrame.At(1), guiPoint{x2 - PanelTexW(mTex[5]), y2 - 42}, mTex[5], 0xFFFFFFFFu, 69);
    AddTexturedRect(mFrame.At(2), guiPoint{x2 - pipeW, y1 + 18}, mTex[6], 0xFFFFFFFFu, 69);
    // The repeated part begins where the top piece ends and runs down to 42 above the bottom,
    // where the button strip starts.
    const float pipeTop = y1 + 18 + PanelTexH(mTex[6]);
    // The pipe repeats down the right edge: across it the image's width of
    // the surface, along it one image per its height.
    mFrame.At(3)->mVisible = y2 - 42 > pipeTop && mTex[7];
    if (mFrame.At(3)->mVisible) {
        // A stretch of 320 with an image 64 high repeats it 5 times. The lower limit of 1 prevents
        // a division by zero when an image has no size.
        mFrame.At(3)->SetTexturedRect(guiRect{x2 - PanelTexW(mTex[7]), pipeTop, x2, y2 - 42}, 0xFFFFFFFFu, mTex[7],
                                      guiRect{0, 0, PanelTexW(mTex[7]) / std::max(1.0f, TexSurfaceWidth(mTex[7])),
                                              (y2 - 42 - pipeTop) / std::max(1.0f, PanelTexH(mTex[7]))});
        mFrame.At(3)->mBlend = 65;
    }
    // The box is added anew on each rebuild, and OnUpdate asks for one every frame, so the old
    // pieces must go first.
    mBox.Clear();
    mBox.AddFramedBox(guiRect{x1, y1, x2 - pipeW, y2 - 42}, guiRect{16, 16, 16, 16}, mTex[0], mTex[1], mTex[2], mTex[3],
                      32, 32, 32, 32, 0xFFFFFFFFu);
    guiFont* full = GuiFontFull ? GuiFontFull : GuiFontSmall;
    guiFont* threeQuarter = GuiFontLarge ? GuiFontLarge : RowFont();
    const float L = full ? full->LineHeight() : 16;
    if (full) mTitleVb->SetText(guiPoint{x1 + 16, y1 + 4}, MissionTitle().c_str(), 0xFFD19F00u, full, 127);
    if (threeQuarter)
        mTabVb->SetText(guiPoint{x1 + 16, y1 + 4 + L + 4}, RevealedTitle().c_str(), 0xFF00B6EDu, threeQuarter, 31);
    // Lies under the two title lines and stops at the pipe, like the box.
    const guiPoint line[2] = {{x1 + 14, y1 + 2 * L + 12}, {x2 - pipeW, y1 + 2 * L + 12}};
    mLineVb->SetLines(line, 2, kObjectivesLineColour, 69);
    mDirty = false;
}

void GSTacObjectivesPanel::OnDraw(int phase) {
    if (phase != 0) return;
    // The box and the frame come first so that the titles and the line lie on top of them.
    mBox.Draw();
    mFrame.Draw();
    mTitleVb->Draw();
    mTabVb->Draw();
    mLineVb->Draw();
}
