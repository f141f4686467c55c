/*
 * Builds the main menu's two campaign popups and its briefing chooser, and hands them to the menu
 * as hooks. Enter, Escape and the button pair meet in each popup's OnNotify, which closes the
 * popup, tells its listener and only then starts or continues a campaign. Rows of the briefing
 * chooser report to the owner screen instead of to their panel, so a click travels through the
 * menu's notify hook and comes back as SelectMission. Steps that may switch the screen run inside
 * OutsideTheScreen, which keeps the owner alive until they return. The chosen difficulty lives in
 * both the story and the Misc options, and SetDifficulty keeps the two equal.
 */
#include "screens/mainmenu/gmpcampaign.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/worldview/gvspace.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/gvalues.h"
#include "screens/frontend/gboxtitle.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gsmpbase.h"
#include "screens/mainmenu/gsmpmenu.h"
#include "screens/saveload/glscampaign.h"
#include "screens/saveload/gsloadsave.h"
#include "script/texts.h"
#include "universe/ustory.h"

QUARN_DEFINE_TYPE_TAG(GMPStartCampaign)
QUARN_DEFINE_TYPE_TAG(GMPContinueCampaign)
QUARN_DEFINE_TYPE_TAG(GLS_ModMissions)

const int32_t ModMissionClicked = int32_t(NewMessageId());
// Both ids are drawn while the program starts and are not compile-time constants, so receivers
// compare them with if and cannot use them as case labels.
const int32_t ModMissionDoubleClicked = int32_t(NewMessageId());
const TypeTag GLS_ModMission::Class = NewTypeTag();

namespace {

// Pixels of a row kept for its caption; the start popup gives the rest of the row to the value
// part.
constexpr float kValueCaptionWidth = 200;

// The game's message box (the load/save screen's way of asking).
void Tell(const char* key) {
    const char* text = GetText(key);
    LogPrint("campaign popup: %s", text);
    GSLoadSave::Ask(text, 0);
}

// The pair centred at the bottom of the content rectangle.
GMP_OKCancel* AddOKCancel(GSMPBase* owner, GMPPopupBase* popup) {
    // The pair is created at the origin first because its size is known only from its own Rect; it
    // is then moved. With content from x 8 to 592 and a pair 201 wide, 8 + (584 - 201) / 2 is
    // 199.5, which floor turns into 199 so the buttons start on a whole pixel.
    auto* pair = new GMP_OKCancel(owner, popup, {0, 0});
    const float pw = pair->Rect().x2 - pair->Rect().x1, ph = pair->Rect().y2 - pair->Rect().y1;
    const guiRect& c = popup->ContentRect();
    const float px = std::floor(c.x1 + ((c.x2 - c.x1) - pw) / 2), py = c.y2 - ph;
    pair->SetRect({px, py, px + pw, py + ph});
    pair->UpdateAbsoluteRect();
    return pair;
}

// Runs a step that may switch the world view's screen away from the popup's
// owner: counted as a modal loop, the owner is only hidden now and deleted
// at the end of the frame.
template <class F>
void OutsideTheScreen(F step) {
    // Counted up and down instead of set and cleared, so a call made while another modal loop runs
    // leaves that loop's count intact.
    if (TheGame) ++TheGame->ModalDepth;
    step();
    if (TheGame) --TheGame->ModalDepth;
}

// Takes a level from 1 to 3, not a combo box index. A failed save is only logged: the new level
// still holds for the running program.
void SetDifficulty(int level) {
    Story().DifficultyLevel = level;
    Options::Block.Misc.DifficultyLevel = uint32_t(level);
    if (!Options::Save(false, false, true, false)) LogPrint("the Misc option file could not be written");
}

// True for a plain file as well as a folder, so either one blocks a new campaign of that name.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

// ---------------------------------------------------------------- start

GMPStartCampaign::GMPStartCampaign(GSMPBase* owner)
    : GMPPopupBase("StartCampaign", owner, CentredOn(owner, 600, 200), GetText("scacap_Title")), mOwnerScreen(owner) {
    owner->EnableMenuItems(false);
    const guiRect& c = ContentRect();
    const guiRect r{c.x1 + 8, c.y1 + 18, c.x2 - 8, c.y2 + 2};
    const float valueWidth = (r.x2 - r.x1) - kValueCaptionWidth;
    mName = new GValueEditor(valueWidth, owner, r, 20, 1, GetTextUpper("scacap_CampName"), this);
    mName->SetCharset(3);
    mName->mRequireNonBlank = mName->mNoLeadingSpace = mName->mNoTrailingSpace = true;
    // The second row is placed by the height the editor really has after construction, plus a gap
    // of 10, so it follows a change of the editor's height without a constant here.
    const float below = mName->Rect().y2 - mName->Rect().y1 + 10;
    mDifficulty = new GComboBox(valueWidth, owner, {r.x1, r.y1 + below, r.x2, r.y2 + below},
                                GetTextUpper("scacap_CampDiff"), this);
    // The order matters: index 0 to 2 stands for level 1 to 3. Reset subtracts one to preselect,
    // and CreateCampaign adds one to store.
    for (const char* key : {"difflevel_1", "difflevel_2", "difflevel_3"}) mDifficulty->AddItem(GetTextUpper(key));
    mOKCancel = AddOKCancel(owner, this);
}

GMPStartCampaign::~GMPStartCampaign() = default;

// Reset runs on each showing, so a name typed earlier is gone and the difficulty is read again
// from the options.
void GMPStartCampaign::Show(bool animate) {
    GMPPopupBase::Show(animate);
    Reset();
}

// Undoes the locking done by Reset. Both OK and Cancel pass through here before the listener is
// told, so the screen's buttons work again on either way out.
void GMPStartCampaign::Hide(bool animate) {
    mOwnerScreen->EnableMainButtons(true);
    mOwnerScreen->EnableMenuItems(true);
    GMPPopupBase::Hide(animate);
}

void GMPStartCampaign::Reset() {
    mName->SetText("");
    // The limit is applied while the value is still unsigned, as a huge stored number could turn
    // negative in the cast. A stored 0 gives index -1, clamped to 0; a stored 7 becomes 3 and
    // gives index 2.
    const int level = int(std::min<uint32_t>(Options::Block.Misc.DifficultyLevel, 3u));
    mDifficulty->SetCurrent(std::clamp(level - 1, 0, 2));
    mDifficulty->SetDirty();
    mOwnerScreen->SetFocusControl(mName);
    mOwnerScreen->EnableMainButtons(false);
    mOwnerScreen->EnableMenuItems(false);
}

// Keys are turned into the messages of the button pair, so keyboard and mouse share one path.
// OnNotify ignores the sender, which is why the popup can pass itself.
bool GMPStartCampaign::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code == 13) return OnNotify(this, GMP_OKCancel::MsgOK, 0);
    if (code == 27) return OnNotify(this, GMP_OKCancel::MsgCancel, 0);
    return false;
}

// Checks run from cheap to lasting: empty name, name in use, then the folder itself. Nothing is
// changed in options or on disk until both checks have passed.
bool GMPStartCampaign::CreateCampaign() {
    const std::string name = mName->Text().c_str();
    if (name.empty()) {
        Tell("scacap_ErrCampaignNameEmpty");
        mOwnerScreen->SetFocusControl(mName);
        return false;
    }
    // SaveRoot and name are joined without a separator, so SaveRoot has to end with one. The null
    // test comes first because the rest of the method dereferences TheGame.
    if (!TheGame || Exists(std::string(TheGame->SaveRoot) + name)) {
        Tell("scacap_ErrCampaignAlreadyExists");
        return false;
    }
    // The new level is in place while SetCampaignFolder runs, and the old one is kept for a
    // failure. With 1 stored and the third entry chosen, 3 is written first and 1 is written back
    // if the folder cannot be made.
    const int before = int(Options::Block.Misc.DifficultyLevel);
    SetDifficulty(mDifficulty->Current() + 1);
    if (TheGame->SetCampaignFolder(name.c_str(), true)) return true;
    SetDifficulty(before);
    Tell("scacap_ErrCantCreateCampaign");
    return false;
}

// A failed creation still returns true: the message is handled, the popup stays open and the
// player can correct the name. On success the popup closes before the game is reset and the first
// mission starts.
bool GMPStartCampaign::OnNotify(guiControl*, int32_t code, intptr_t) {
    if (code == GMP_OKCancel::MsgOK) {
        if (!CreateCampaign()) return true;
        Hide(false);
        NotifyListener(MsgClosed, 0);
        OutsideTheScreen([] {
            TheGame->RestartFromInitial();
            Story().StartMission(1, 1, true, true);
        });
        return true;
    }
    if (code == GMP_OKCancel::MsgCancel) {
        Hide(false);
        NotifyListener(MsgClosed, 0);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- continue

GMPContinueCampaign::GMPContinueCampaign(GSMPBase* owner)
    : GMPPopupBase("ContinueCampaign", owner, CentredOn(owner, 600, 400), GetText("ccacap_Title")),
      mOwnerScreen(owner) {
    owner->EnableMenuItems(false);
    const guiRect& c = ContentRect();
    const float L = c.x1 + 8, T = c.y1 + 18, Rt = c.x2 - 8, B = c.y2 - 48;
    const guiRect& a = AbsRect();
    // The titled box is no child control: OnDraw renders it directly, so it takes window
    // coordinates, while the list and bar below take popup coordinates. Its position is fixed
    // here, so moving the popup later would leave it behind.
    mBox = GBoxTitle::Create({a.x1 + L, a.y1 + T, a.x1 + Rt, a.y1 + B}, GetTextUpper("lscap_Campaigns"));
    // The list ends 28 pixels before the right edge and the bar fills the last 20, which leaves a
    // gap of 8 between them.
    mList = new guiList("lstCamps", this, {L + 8, T + 30, Rt - 28, B - 4}, this);
    mScroll = new guiQuarnScrollBar(GuiBarRightListB, "sbCamps", this, {Rt - 20, T + 30, Rt, B - 4}, mList);
    mList->SetScrollBar(mScroll);
    mList->SyncScrollBar();
    mOKCancel = AddOKCancel(owner, this);
}

GMPContinueCampaign::~GMPContinueCampaign() { delete mBox; }

void GMPContinueCampaign::Show(bool animate) {
    GMPPopupBase::Show(animate);
    FillCampaignList();
}

// Unlike the start popup, this one does not enable the owner's menu items itself; the menu does
// that when it receives MsgClosed.
void GMPContinueCampaign::Hide(bool animate) { GMPPopupBase::Hide(animate); }

// The box is drawn after the popup's own phase 0 drawing, so it lies on top of the popup's
// background.
void GMPContinueCampaign::OnDraw(int phase) {
    GMPPopupBase::OnDraw(phase);
    if (phase == 0 && mBox) mBox->Render();
}

void GMPContinueCampaign::FillCampaignList() {
    // Cleared before the rows go, since SelectCampaign would otherwise call SetSelected on a row
    // that no longer exists.
    mSelected = nullptr;
    mList->DeleteAllItems();
    GLS_Campaign* last = nullptr;
    if (TheGame)
        for (const std::string& name : CampaignFolders(TheGame->SaveRoot)) {
            // The level is preset to 1 and raised to at least 1 below, so a real campaign never
            // gets the 0 that marks the placeholder row.
            int level = 1;
            TheGame->ReadCampaignHeader(name.c_str(), level);
            auto* row = new GLS_Campaign(mOwnerScreen, name.c_str(), std::max(level, 1));
            mList->AddItem(row);
            if (strcasecmp(name.c_str(), Options::Block.Misc.LastCampaignName) == 0) last = row;
        }
    // The remembered row is a pointer, not a position, so sorting does not disturb it. The
    // fallback to the first row must come after sorting to mean the first by folder name.
    mList->SortItems(GLS_Campaign::CompareByFolder);
    if (!last && mList->ItemCount() > 0) last = static_cast<GLS_Campaign*>(mList->Item(0));
    // The placeholder is added only to an empty list and is not selected here, so mSelected stays
    // null and the OK button is disabled.
    if (!last) mList->AddItem(new GLS_Campaign(mOwnerScreen, "", 0));
    if (last) SelectCampaign(last);
    if (mOKCancel->OK()) mOKCancel->OK()->SetEnabled(mSelected != nullptr);
}

// Keeps at most one row selected by clearing the old one first. Null just drops the selection, and
// scrolling is left out for a row that is not in a list or not visible.
void GMPContinueCampaign::SelectCampaign(GLS_Campaign* row) {
    if (mSelected && mSelected != row) mSelected->SetSelected(false);
    mSelected = row;
    if (!row) return;
    row->SetSelected(true);
    row->SetDirty();
    mList->RaiseLevel(1);
    if (row->List() && row->Visible()) row->ScrollIntoView();
}

bool GMPContinueCampaign::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code == 13) return OnNotify(this, GMP_OKCancel::MsgOK, 0);
    if (code == 27) return OnNotify(this, GMP_OKCancel::MsgCancel, 0);
    return false;
}

bool GMPContinueCampaign::OnNotify(guiControl*, int32_t code, intptr_t) {
    if (code == GMP_OKCancel::MsgOK) {
        // Without a selection the message counts as unhandled and the popup stays open.
        if (!mSelected) return false;
        // Folder and level are copied out first because the row belongs to this popup, which the
        // listener takes over for deletion on MsgClosed. The static ContinueCampaign then works
        // from the copies alone.
        const std::string folder = mSelected->Folder().c_str();
        const int difficulty = mSelected->Difficulty();
        Hide(false);
        NotifyListener(MsgClosed, 0);
        OutsideTheScreen([&] { ContinueCampaign(folder.c_str(), difficulty); });
        return true;
    }
    if (code == GMP_OKCancel::MsgCancel) {
        Hide(false);
        NotifyListener(MsgClosed, 0);
        return true;
    }
    return false;
}

bool GMPContinueCampaign::ContinueCampaign(const char* folder, int difficulty) {
    if (!TheGame) return false;
    // Looked up before the folder is selected and the game reset, so neither step can influence
    // the answer. With SaveRoot "saves/" and folder "alpha" the file tested is
    // "saves/alpha/____current.sav"; LoadGame below takes the name without folder or extension.
    const bool running = Exists(std::string(TheGame->SaveRoot) + folder + "/____current.sav");
    // A level outside the range is pulled in: 0 becomes 1 and 5 becomes 3.
    SetDifficulty(std::clamp(difficulty, 1, 3));
    if (!TheGame->SetCampaignFolder(folder, false)) {
        Tell("ccacap_ErrCantContinue");
        return false;
    }
    TheGame->RestartFromInitial();
    if (running) return TheGame->LoadGame("____current", false);
    GShellNeighbours& n = ShellNeighbours();
    // Fallback of the campaign tests; zerith registers InstallConsole
    // (script/console/console.cpp).
    if (!n.ConsoleExecute) {
        LogNotBuiltYet("developer console (uStartMission)");
        Story().StartMission(1, 1, true, true);
        return true;
    }
    return n.ConsoleExecute("uStartMission(1,1)");
}

// ---------------------------------------------------------------- briefing chooser

namespace {
constexpr uint32_t kOutline = 0xFF00B6EDu;
constexpr uint32_t kSelectedFill = 0x800086B4u;
constexpr uint32_t kCampaignPanelEdge = 0xFF5C84AEu;
constexpr uint32_t kCampaignPanelFill = 0xBF000000u;
}  // namespace

GLS_ModMission::GLS_ModMission(guiMessageHandler* listener, const char* name, int index)
    : mListener(listener), mName(name ? name : ""), mIndex(index) {
    mBox = new guiFrameBox();
    // Each character needs a quad of 4 vertices and 6 indices. One extra keeps the buffer from
    // having size zero for an empty name; "intro" gives n = 6, so 24 vertices and 36 indices.
    const int n = int(mName.Length) + 1;
    mText = new guiVertexBuffer(false, 4 * n, 6 * n, GuiTriangleList);
}

GLS_ModMission::~GLS_ModMission() {
    delete mBox;
    delete mText;
}

// The 12 added pixels include the gap of 6 that Rebuild leaves below the box. A line height of
// 18.7 is cut to 18 and gives a row of 30 with a box of 24; without a font the row is 28.
float GLS_ModMission::GetHeight() { return (GuiFontMedium ? float(int(GuiFontMedium->LineHeight())) : 16.0f) + 12; }

void GLS_ModMission::OnMouseEnter() {
    if (Selected()) return;
    mHover = true;
    SetDirty();
    if (List()) List()->RaiseLevel(1);
}

// Clears the flag even for a selected row. A row chosen under the mouse would otherwise show the
// hover outline after losing its selection.
void GLS_ModMission::OnMouseLeave() {
    mHover = false;
    SetDirty();
    if (List()) List()->RaiseLevel(1);
}

void GLS_ModMission::OnButtonDown(uint8_t button, int32_t) {
    // The row travels as an integer in the message data. Receivers must check the code before
    // casting it back, as the notify hook at the end does.
    if (button == 1 && mListener) mListener->HandleMessage(GuiMsgMakeNotify(List(), ModMissionClicked, reinterpret_cast<intptr_t>(this)));
}

void GLS_ModMission::OnDoubleClick(uint8_t button, int32_t) {
    if (button == 1 && mListener)
        mListener->HandleMessage(GuiMsgMakeNotify(List(), ModMissionDoubleClicked, reinterpret_cast<intptr_t>(this)));
}

void GLS_ModMission::Rebuild() {
    const guiRect row{mRect.x1, mRect.y1, mRect.x2, mRect.y2 - 6};
    uint32_t outline = 0, fill = 0, text = 0xD0FFFFFFu;
    // Selection wins over hover; a row with neither keeps 0 for both outline and fill and shows
    // dimmer text.
    if (Selected()) outline = kOutline, fill = kSelectedFill, text = 0xFFFFFFFFu;
    else if (mHover) outline = kOutline;
    mBox->SetRect(row, outline, fill);
    mText->SetTextCentered({(row.x1 + row.x2) * 0.5f, (row.y1 + row.y2) * 0.5f}, mName.c_str(), text, GuiFontMedium,
                           -1);
    guiListItem::Rebuild();
}

void GLS_ModMission::Draw() {
    mBox->Draw();
    mText->Draw();
}

GLS_ModMissions::GLS_ModMissions(GSMPBase* owner) : guiControl("Mission", nullptr, {0, 0, 0, 0}, owner),
                                                    mOwnerScreen(owner) {
    const GRect4& c = owner->ContentRect();
    // Centres a panel of 500 in the content area less 4 pixels on each side. For content from 16
    // to 1008, 16 + 4 + (992 - 8 - 500) / 2 gives 262, so the panel runs from 262 to 762.
    const float left = std::floor(c.Left + 4 + (c.Right - c.Left - 8 - 500) / 2);
    SetRect({left, c.Top + 4, left + 500, c.Bottom - 4});
    owner->Controls().Add(this);
    // Has to come before the frame box is made, which reads AbsRect.
    UpdateAbsoluteRect();
    mBox = new guiFrameBox(AbsRect());
    const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
    const float lh = GuiFontLarge ? GuiFontLarge->LineHeight() : 20;
    mCaption = new guiLabel(this, "Select a briefing", GuiFontLarge, guiPoint{w / 2, (lh + 16) / 2}, 0xFFFFFFFFu, true);
    // Comes to the line height plus 24: with a line of 20 the caption is centred at 18 and the
    // list starts at 44.
    const float top = (lh + 16) / 2 + lh / 2 + 16;
    mList = new guiList("lstMissions", this, {8, top, w - 28, h - 34}, this);
    mScroll = new guiQuarnScrollBar(GuiBarRightListB, "sbMissions", this, {w - 20, top, w, h - 34}, mList);
    mList->SetScrollBar(mScroll);
    mList->SyncScrollBar();
    if (VDisk) {
        int index = 0;
        if (CVFindData* f = VDisk->FindFirst("universe\\story\\briefings\\", ".brief")) {
            do {
                // In a do loop, continue jumps to the condition, so FindNext still advances past a
                // folder. Folders use up no index.
                if (f->Folder) continue;
                std::string name = f->Name;
                // Cuts at the first dot, so "intro.brief" is listed as "intro"; a name without a
                // dot is kept whole.
                name = name.substr(0, name.find('.'));
                NoteShownAsWritten(name.c_str());  // a file's name, no text key
                mList->AddItem(new GLS_ModMission(owner, name.c_str(), index++));
            } while (VDisk->FindNext(f));
            VDisk->FindClose(f);
        }
    }
}

GLS_ModMissions::~GLS_ModMissions() { delete mBox; }

void GLS_ModMissions::Rebuild() {
    // The rectangle is read again on each rebuild, so the frame follows the panel when it moves.
    if (mBox) mBox->SetRect(AbsRect(), kCampaignPanelEdge, kCampaignPanelFill);
    guiControl::Rebuild();
}

void GLS_ModMissions::OnDraw(int phase) {
    if (phase == 0 && mBox) mBox->Draw();
}

void GLS_ModMissions::SelectMission(GLS_ModMission* row) {
    if (mSelected && mSelected != row) mSelected->SetSelected(false);
    mSelected = row;
    if (!row) return;
    row->SetSelected(true);
    row->SetDirty();
    mList->RaiseLevel(1);
    // The menu keeps its first item disabled until a briefing is chosen; this is where it becomes
    // usable.
    if (GMP_MenuItem* first = mOwnerScreen->MenuItem(0); first && !first->Enabled()) first->SetEnabled(true);
}

void GLS_ModMissions::OpenSelectedBriefing() {
    GVSpace* view = WorldView();
    if (!mSelected || !view) return;
    // The name is handed over as a pointer into the row, which stays valid because the raised
    // modal depth delays the deletion of the screen.
    OutsideTheScreen([&] { view->OpenBriefingEditor(mSelected->GetName()); });
}

// ---------------------------------------------------------------- the menu's hooks

void RegisterCampaignPopups() {
    GMainMenuHooks& h = MainMenuHooks();
    h.NewStartCampaign = [](GSMP_Menu* m) -> guiControl* { return new GMPStartCampaign(m); };
    h.NewContinueCampaign = [](GSMP_Menu* m) -> guiControl* { return new GMPContinueCampaign(m); };
    h.NewBriefingList = [](GSMP_Menu* m) -> guiControl* { return new GLS_ModMissions(m); };
    h.SelectedBriefing = [](guiControl* list) -> const char* {
        auto* l = dynamic_cast<GLS_ModMissions*>(list);
        // A null or foreign control fails the cast and yields an empty name, just as a list
        // without a selection does.
        return l && l->Selected() ? l->Selected()->GetName() : "";
    };
    ShellNeighbours().CurrentModMission = []() -> const char* {
        auto* l = GSMP_Menu::Instance ? dynamic_cast<GLS_ModMissions*>(GSMP_Menu::Instance->BriefingList()) : nullptr;
        // Callers can tell two cases apart: null means there is no menu or no chooser, an empty
        // string means a chooser with nothing selected.
        if (!l) return nullptr;
        return l->Selected() ? l->Selected()->GetName() : "";
    };
    // Routes row messages from the menu to the popup or chooser that owns the row. A double click
    // selects first and then acts, so the action applies to the row that was hit. False means the
    // message was not meant for these controls.
    h.OnNotify = [](GSMP_Menu* m, guiControl*, int32_t code, intptr_t data) {
        if (code == CampaignClicked || code == CampaignDoubleClicked) {
            auto* popup = dynamic_cast<GMPContinueCampaign*>(m->CampaignPopup());
            if (!popup) return false;
            popup->SelectCampaign(reinterpret_cast<GLS_Campaign*>(data));
            if (code == CampaignDoubleClicked) popup->OnNotify(popup, GMP_OKCancel::MsgOK, 0);
            return true;
        }
        if (code == ModMissionClicked || code == ModMissionDoubleClicked) {
            auto* list = dynamic_cast<GLS_ModMissions*>(m->BriefingList());
            if (!list) return false;
            list->SelectMission(reinterpret_cast<GLS_ModMission*>(data));
            if (code == ModMissionDoubleClicked) list->OpenSelectedBriefing();
            return true;
        }
        return false;
    };
}
