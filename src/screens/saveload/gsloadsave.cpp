/*
 * Runs the load screen and the save screen, one class whose mLoad flag decides what is listed and
 * what OK does. Choosing a campaign switches the game's save folder, and the saved-game cards are
 * then read from that folder. Choosing a card shows its picture, fills the name field when saving
 * and enables OK and Delete, which act on the chosen card or the typed name. The selected-card
 * pointer is shared by the cards and the screen, so it is cleared before cards are deleted.
 * Questions block until answered and the program may end meanwhile, hence the checks of Quitting
 * after them.
 */
#include "screens/saveload/gsloadsave.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/files/options.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "screens/frame/gmessagebox.h"
#include "screens/frame/screencolours.h"
#include "screens/frontend/gboxtitle.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/saveload/glscampaign.h"
#include "screens/tactical/gstactical.h"
#include "script/texts.h"

QUARN_DEFINE_TYPE_TAG(GLS_FileNameEditor)
QUARN_DEFINE_TYPE_TAG(GSLoadSave)
const TypeTag GLS_Item::Class = NewTypeTag();

namespace {

constexpr uint32_t kContentEdge = 0xFF5C84AEu;
constexpr uint32_t kContentFill = 0xBF000000u;
constexpr uint32_t kGold = 0xFFD19F00u;
constexpr uint32_t kBlue = 0xFF00B6EDu;
constexpr float kCardGap = 8;
// Same order as the enum below and as the rectangles in GLS_Item::Rebuild; all three must change
// together.
const char* const kPartNames[GLS_Item::kPieces] = {"TL", "TT1", "TM", "TT2", "TR", "ML", "MM", "MR", "BL", "BM", "BR"};
// Indexed by the card's state: 0 normal, 1 hovered, 2 selected.
const char* const kStateNames[3] = {"", "Hov", "Sel"};
enum { TL, TT1, TM, TT2, TR, ML, MM, MR, BL, BM, BR };

bool StartsWithNoCase(const char* s, const char* prefix) { return strncasecmp(s, prefix, std::strlen(prefix)) == 0; }

// Without a game or a current screen nobody can answer, so the text is logged. A question of kind
// 2 then gets 4, which the callers take as a refusal, so nothing is overwritten or deleted
// unasked.
int DefaultAsk(const char* text, int kind) {
    if (TheGame && GSBase::Instance) return TheGame->ModalMessageBox(text, kind);
    LogPrint("load/save screen: %s", text);
    return kind == 2 ? 4 : 1;
}

// The list inside a titled box and its scroll bar along the box's right edge.
guiRect ListIn(const guiRect& box) { return {box.x1 + 8, box.y1 + 30, box.x2 - 28, box.y2 - 4}; }
// Starts at the same height as the list and keeps 8 units away from it: the list ends 28 before
// the box's right edge, the bar begins 20 before it.
guiRect BarIn(const guiRect& box) { return {box.x2 - 20, box.y1 + 30, box.x2, box.y2 - 4}; }

// Uses local time. The 5th of March 2024 at 7:08 gives "2024.03.05. 07:08" in language 2 and
// "05/03/2024 07:08" in the others; tm counts years from 1900 and months from 0, hence the
// additions.
std::string FormatFileDate(const struct timespec& t) {
    std::tm local{};
    const time_t secs = t.tv_sec;
    localtime_r(&secs, &local);
    char text[64];
    if (Options::Block.Misc.Language == 2)
        std::snprintf(text, sizeof text, "%d.%02u.%02u. %02u:%02u", local.tm_year + 1900, unsigned(local.tm_mon + 1),
                      unsigned(local.tm_mday), unsigned(local.tm_hour), unsigned(local.tm_min));
    else
        std::snprintf(text, sizeof text, "%02u/%02u/%d %02u:%02u", unsigned(local.tm_mday), unsigned(local.tm_mon + 1),
                      local.tm_year + 1900, unsigned(local.tm_hour), unsigned(local.tm_min));
    std::string s = text;
    UpperCaseText(s);
    return s;
}

}  // namespace

// The screen's questions and notices all go through this pointer, so another function can answer
// in place of the message box. It must return 4 for a refusal.
int (*GSLoadSave::Ask)(const char* text, int kind) = DefaultAsk;

// ---------------------------------------------------------------- the name field

bool GLS_FileNameEditor::IsValid() {
    // Names with a leading underscore are kept for the program's own files, such as the "__auto_"
    // saves. DoOk and Pickable hold to the same rule.
    if (Text().c_str()[0] == '_') return false;
    return GValueEditor::IsValid();
}

// ---------------------------------------------------------------- cards

GLS_Item::GLS_Item(GSLoadSave* owner, const char* fileName, const char* title, const char* date, int number,
                   int64_t fileTime, bool unreadable)
    : mOwner(owner), mNumber(number), mFileTime(fileTime), mUnreadable(unreadable) {
    // The listing numbers real cards from 1 and passes 0 for the row that stands in an empty list.
    // That row needs only its name text.
    if (IsPlaceholder()) {
        mFileName = GetText("lscap_NoFilesInCampaign");
        mDisplay = mFileName;
    } else {
        mFileName = fileName ? fileName : "";
        mDisplay = GLS_Campaign::ShortName(fileName, kShownChars);
        NoteShownAsWritten(mDisplay.c_str());  // the file's name, "__AUTO_12" too
        mTitle = title ? title : "";
        mDate = date ? date : "";
        char name[64];
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < kPieces; ++p) {
                // State 2 and piece 0, for example, give "Gui\Starmap\Diary\CardTLSel".
                std::snprintf(name, sizeof name, "Gui\\Starmap\\Diary\\Card%s%s", kPartNames[p], kStateNames[s]);
                mTex[s][p] = GuiTextureOrAssert(name, "mTexBkg[state][part]");
            }
        // Each piece is one quad: 4 vertices and 6 indices. The texts below need as much for each
        // character, with one to spare so that an empty text still has a buffer.
        for (guiVertexBuffer*& b : mPieces) b = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
        const int t = int(mTitle.Length) + 1, d = int(mDate.Length) + 1;
        mTitleText = new guiVertexBuffer(false, 4 * t, 6 * t, GuiTriangleList);
        mDateText = new guiVertexBuffer(false, 4 * d, 6 * d, GuiTriangleList);
    }
    const int n = int(mDisplay.Length) + 1;
    mNameText = new guiVertexBuffer(false, 4 * n, 6 * n, GuiTriangleList);
}

GLS_Item::~GLS_Item() {
    for (auto& state : mTex)
        for (DTexture*& t : state) GuiReleaseTexture(t);
    for (guiVertexBuffer* b : mPieces) delete b;
    delete mDateText;
    delete mNameText;
    delete mTitleText;
}

bool GLS_Item::IsAutoSave() const { return !IsPlaceholder() && StartsWithNoCase(mFileName.c_str(), "__auto_"); }

// Automatic saves go below the player's own. Among themselves they are ordered by name as text, so
// "__auto_10" stands before "__auto_2"; the player's own go by file time, newest first, and equal
// times count as equal.
int GLS_Item::Compare(guiListItem* a, guiListItem* b) {
    auto* x = static_cast<GLS_Item*>(a);
    auto* y = static_cast<GLS_Item*>(b);
    const bool ax = x->IsAutoSave(), ay = y->IsAutoSave();
    if (ax != ay) return ax ? 1 : -1;
    if (ax) return strcasecmp(x->FileName().c_str(), y->FileName().c_str());
    if (x->FileTime() == y->FileTime()) return 0;
    return x->FileTime() > y->FileTime() ? -1 : 1;
}

// A card's 42 units include the gap of 8 to the next card, so the picture itself is 34 high.
float GLS_Item::GetHeight() {
    if (!IsPlaceholder()) return 42;
    return GuiFontMedium ? float(int(GuiFontMedium->LineHeight())) : 16.0f;
}

void GLS_Item::Changed() {
    SetDirty();
    if (List()) List()->RaiseLevel(1);
}

void GLS_Item::OnMouseEnter() {
    if (IsPlaceholder()) return;
    mHover = true;
    Changed();
}

void GLS_Item::OnMouseLeave() {
    if (IsPlaceholder()) return;
    mHover = false;
    Changed();
}

// When saving, a name with a leading underscore cannot be picked, since OK would refuse it anyway.
// When loading, each real card can be picked, even a damaged one, so that it can be deleted.
bool GLS_Item::Pickable() const {
    if (IsPlaceholder()) return false;
    return mOwner->LoadMode() || mFileName.c_str()[0] != '_';
}

void GLS_Item::OnButtonDown(uint8_t button, int32_t) {
    // A click on the card already selected is dropped, which spares reading its picture from the
    // file again.
    if (!Pickable() || button != 1 || mOwner->SelectedFile() == this) return;
    mOwner->SelectFile(this);
}

void GLS_Item::OnDoubleClick(uint8_t button, int32_t) {
    if (!Pickable() || button != 1) return;
    // The selection has to come first: DoOk takes the name from the selected card when loading and
    // from the name field, which SelectFile fills, when saving.
    mOwner->SelectFile(this);
    mOwner->DoOk();
}

// Lays the card out from corner pieces of fixed size and stretched pieces between them. The state
// is asked from the owner and not stored in the card, so a change of selection must mark both the
// old and the new card dirty.
void GLS_Item::Rebuild() {
    const guiRect& r = mRect;
    if (IsPlaceholder()) {
        mNameText->SetText({r.x1, r.y1}, mDisplay.c_str(), kGold, GuiFontMedium, -1);
        guiListItem::Rebuild();
        return;
    }
    // Selected wins over hovered.
    const int state = mOwner->SelectedFile() == this ? 2 : mHover ? 1 : 0;
    const uint32_t nameColour = state == 0 ? 0xFFC0C0C0u : kWhite;
    const uint32_t titleColour = state == 2 ? kWhite : kBlue;
    const uint32_t dateColour = state == 2 ? kWhite : kGold;
    DTexture* const* t = mTex[state];
    DTexture* const* n = mTex[0];  // sizes come from the normal pictures
    auto w = [&](int p) { return TexImageWidth(n[p]); };
    auto h = [&](int p) { return TexImageHeight(n[p]); };
    const float bottom = r.y2 - kCardGap;
    // The top edge is split at m so that TT2, the part behind the date, is 100 wide whatever the
    // card's width. With a right edge of 500, TR 10 wide and TM 20 wide, m is 370 and TT2 runs
    // from 390 to 490.
    const float m = r.x2 - w(TR) - w(TM) - 100;
    // The middle row takes the height left between the top and bottom corners.
    const float midTop = r.y1 + h(TL), midBottom = bottom - h(BL);
    const guiRect rects[kPieces] = {
        {r.x1, r.y1, r.x1 + w(TL), r.y1 + h(TL)},
        {r.x1 + w(TL), r.y1, m, r.y1 + h(TT1)},
        {m, r.y1, m + w(TM), r.y1 + h(TM)},
        {m + w(TM), r.y1, r.x2 - w(TR), r.y1 + h(TT2)},
        {r.x2 - w(TR), r.y1, r.x2, r.y1 + h(TR)},
        {r.x1, midTop, r.x1 + w(ML), midBottom},
        {r.x1 + w(ML), midTop, r.x2 - w(MR), midBottom},
        {r.x2 - w(MR), midTop, r.x2, midBottom},
        {r.x1, midBottom, r.x1 + w(BL), bottom},
        {r.x1 + w(BL), midBottom, r.x2 - w(BR), bottom},
        {r.x2 - w(BR), midBottom, r.x2, bottom},
    };
    // A piece left without width or height, as on a very small card, gets an empty rectangle
    // without a texture, which also replaces the geometry of an earlier build.
    for (int p = 0; p < kPieces; ++p)
        if (rects[p].x2 > rects[p].x1 && rects[p].y2 > rects[p].y1)
            AddTexturedRectScaled(mPieces[p], rects[p], t[p], kWhite, 65);
        else
            mPieces[p]->SetRect(rects[p], 0, nullptr);
    mNameText->SetText({r.x1 + 8, r.y1 + 16}, mDisplay.c_str(), nameColour, GuiFontMedium, -1);
    mTitleText->SetTextRight({r.x2 - 8, r.y1 + 16}, mTitle.c_str(), titleColour, GuiFontMedium, -1);
    // Centred on TT2, both across and down.
    mDateText->SetTextCentered({(m + w(TM) + r.x2 - w(TR)) / 2, r.y1 + h(TT2) / 2}, mDate.c_str(), dateColour,
                               GuiFontSmall, -1);
    guiListItem::Rebuild();
}

void GLS_Item::Draw() {
    if (!IsPlaceholder()) {
        for (guiVertexBuffer* b : mPieces) b->Draw();
        mDateText->Draw();
        mTitleText->Draw();
    }
    mNameText->Draw();
}

// ---------------------------------------------------------------- the screen

GSLoadSave::GSLoadSave(bool load, guiMessageSource* source) : GSMPBase("GSLoadSave", source), mLoad(load) {
    // These positions are the indices used by OnMenuItem and SetItemEnabled: 0 is OK, 1 Cancel, 2
    // Delete.
    mMenuCaptions[0] = GetTextUpper("mocap_OK");
    mMenuCaptions[1] = GetTextUpper("mocap_CANCEL");
    mMenuCaptions[2] = GetTextUpper("lscap_Delete");
    mMenuCount = 3;
    mTitleText = GetTextUpper(load ? "lscap_Load" : "lscap_Save");
    mLeftCount = mRightCount = 0;
    BuildFrame();
    Rebuild();
    BuildControls();
    // Copied before ListCampaigns, which may switch to another campaign; DoCancel needs the
    // earlier one to go back to.
    mCampaignOnEntry = Options::Block.Misc.LastCampaignName;
    ListCampaigns();
    SetItemEnabled(2, false);
}

GSLoadSave::~GSLoadSave() {
    // A picture read from a save belongs to this screen and is destroyed here. The automatic-save
    // picture may be the one shown, but it is a shared GUI texture and is released once,
    // separately.
    if (mShown && mShown != mTexAutoSave) mShown->Destroy();
    mShown = nullptr;
    GuiReleaseTexture(mTexAutoSave);
    for (GBoxTitle*& b : mBoxes) {
        delete b;
        b = nullptr;
    }
    delete mContentFrame;
    delete mShotQuad;
}

// Each part is made only if it is missing, so a further call neither leaks nor replaces anything.
void GSLoadSave::BuildFrame() {
    GSMPBase::BuildFrame();
    if (!mTexAutoSave) mTexAutoSave = GuiTextureOrAssert("GUI\\AutoSavePic", "mTexAutoSave");
    if (!mContentFrame) mContentFrame = new guiFrameBox();
    if (!mShotQuad) mShotQuad = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
}

void GSLoadSave::Rebuild() {
    GSMPBase::Rebuild();
    const GRect4& c = ContentRect();
    if (mContentFrame)
        mContentFrame->SetRect({c.Left - 4, c.Top - 4, c.Right + 4, c.Bottom + 4}, kContentEdge, kContentFill);
    // The first Rebuild runs before BuildControls has set mShotBox. That does no harm, because a
    // picture appears only after a card has been selected.
    if (mShotQuad && mShown) {
        const guiRect inner{mShotBox.x1 + 8, mShotBox.y1 + 30, mShotBox.x2 - 8, mShotBox.y2 - 4};
        // Centres the picture and rounds to a whole unit: between 10 and 391, a picture 256 wide
        // gives 72.5 and starts at 73.
        const float x = std::floor((inner.x1 + inner.x2 - TexImageWidth(mShown)) / 2 + 0.5f);
        const float y = std::floor((inner.y1 + inner.y2 - TexImageHeight(mShown)) / 2 + 0.5f);
        AddTexturedRect(mShotQuad, {x, y}, mShown, kWhite, 65);
    }
}

// The right column is 400 wide, with the campaigns above and the picture box, 280 high, below. The
// saved games take the rest of the width. Gaps between boxes are 8.
void GSLoadSave::BuildControls() {
    GSMPBase::BuildControls();
    const GRect4& c = ContentRect();
    const float X2 = c.Right - 12, Y2 = c.Bottom - 12;
    const guiRect camp{X2 - 400, c.Top + 12, X2, Y2 - 288};
    // When saving, the box ends 42 higher to leave room for the name field, which fills the last
    // 18 units above Y2.
    const guiRect files{c.Left + 12, c.Top + 12, camp.x1 - 8, mLoad ? Y2 : Y2 - 42};
    mShotBox = {camp.x1, Y2 - 280, camp.x2, Y2};
    mBoxes[0] = GBoxTitle::Create(camp, GetTextUpper(mLoad ? "lscap_Campaigns" : "lscap_ActCampaign"));
    mBoxes[1] = GBoxTitle::Create(files, GetTextUpper("lscap_SavedGames"));
    mBoxes[2] = GBoxTitle::Create(mShotBox, GetTextUpper("lscap_Shot"));
    mCampList = new guiList("lstCamp", nullptr, ListIn(camp), this);
    Controls().Add(mCampList);
    mCampBar = new guiQuarnScrollBar(GuiBarRightListB, "sbCamp", nullptr, BarIn(camp), mCampList);
    Controls().Add(mCampBar);
    // List and bar need each other: the bar gets the list when it is made, and the list is told of
    // its bar here.
    mCampList->SetScrollBar(mCampBar);
    mFileList = new guiList("lstFiles", nullptr, ListIn(files), this);
    Controls().Add(mFileList);
    mFileBar = new guiQuarnScrollBar(GuiBarRightListB, "sbFiles", nullptr, BarIn(files), mFileList);
    Controls().Add(mFileBar);
    mFileList->SetScrollBar(mFileBar);
    if (!mLoad) {
        // The name field exists only when saving. Other methods test mFileName for null instead of
        // asking for the mode.
        const guiRect row{files.x1, files.y2 + 24, files.x2, files.y2 + 42};
        mFileName = new GLS_FileNameEditor((row.x2 - row.x1) - 150, this, row, 22, 1, GetTextUpper("lscap_FileName"),
                                           nullptr);
        mFileName->SetCharset(3);
        mFileName->mNoTrailingSpace = mFileName->mNoLeadingSpace = mFileName->mRequireNonBlank = true;
    }
}

void GSLoadSave::Show(bool) {
    // (The campaign of entry was taken before the constructor listed the
    // campaigns, which may select another one.)
    GSMPBase::Show(false);
    // Lets the player type a name at once when saving.
    if (mFileName) SetFocusControl(mFileName);
}

bool GSLoadSave::MenuItemEnabled(int index) const {
    GMP_MenuItem* item = MenuItem(index);
    return item && item->Enabled();
}

// A missing menu item is ignored, and one already in the wanted state is left alone.
void GSLoadSave::SetItemEnabled(int index, bool on) {
    if (GMP_MenuItem* item = MenuItem(index); item && item->Enabled() != on) item->SetEnabled(on);
}

// Takes over the given picture and destroys the one shown before, unless that is the shared
// automatic-save picture. Null shows none. Do not pass a save's picture that is already on show,
// since it would be destroyed first.
void GSLoadSave::ShowPicture(DTexture* t) {
    if (mShown && mShown != mTexAutoSave) mShown->Destroy();
    mShown = t;
    SetDirty();
}

// Loading offers each campaign folder, saving only the current one. The current campaign is
// matched without regard to case and selected; if it is not found, the first row after sorting is
// taken.
void GSLoadSave::ListCampaigns() {
    GLS_Campaign* current = nullptr;
    if (TheGame)
        for (const std::string& name : CampaignFolders(TheGame->SaveRoot)) {
            const bool isCurrent = strcasecmp(name.c_str(), Options::Block.Misc.LastCampaignName) == 0;
            if (!mLoad && !isCurrent) continue;
            // Stays 1 if the header read does not set it. The floor of 1 below matters because a
            // difficulty of 0 would turn the row into a placeholder.
            int level = 1;
            TheGame->ReadCampaignHeader(name.c_str(), level);
            auto* item = new GLS_Campaign(this, name.c_str(), std::max(level, 1));
            mCampList->AddItem(item);
            if (isCurrent) current = item;
        }
    // Sorted before the fallback is chosen, so Item(0) is the first name and not the first folder
    // the directory happened to give.
    mCampList->SortItems(GLS_Campaign::CompareByFolder);
    if (!current && mCampList->ItemCount() > 0) current = static_cast<GLS_Campaign*>(mCampList->Item(0));
    if (current) {
        SelectCampaign(current);
    } else {
        // No campaign was selected, so the saved-game list, otherwise filled through
        // SelectCampaign, is filled here.
        ListSavedGames();
        mCampList->AddItem(new GLS_Campaign(this, "", 0));
    }
}

// Choosing the selected campaign again does nothing, which keeps the selected card and its
// picture.
void GSLoadSave::SelectCampaign(GLS_Campaign* item) {
    if (!item || item == mSelectedCampaign || item->IsPlaceholder()) return;
    if (mSelectedCampaign) mSelectedCampaign->SetSelected(false);
    item->SetSelected(true);
    item->SetDirty();
    mCampList->RaiseLevel(1);
    mSelectedCampaign = item;
    if (item->List() && item->Visible()) item->ScrollIntoView();
    // Must come before ListSavedGames, which reads the cards from the game's current save folder.
    if (TheGame) TheGame->SetCampaignFolder(item->Folder().c_str(), false);
    mSelectedFile = nullptr;
    // The old picture belongs to a save of the campaign just left.
    ShowPicture(nullptr);
    ListSavedGames();
    SetItemEnabled(0, false);
    SetItemEnabled(2, false);
    SetDirty();
}

// Reads the save folder anew and replaces the cards. Afterwards nothing is selected, and OK and
// Delete are off.
void GSLoadSave::ListSavedGames() {
    if (TheGame) TheGame->ShowWaitScreen(true);
    // Cleared before the cards go, so that the pointer never refers to a deleted card.
    mSelectedFile = nullptr;
    mFileList->DeleteAllItems();
    int number = 0;
    if (TheGame) {
        const std::string folder = TheGame->SaveDir;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                // The name must be longer than the ending alone, so a file called just ".sav" is
                // passed over. The ending matches in either case.
                if (name.size() <= 4 || strcasecmp(name.c_str() + name.size() - 4, ".sav") != 0) continue;
                // Left out in both modes, while the automatic saves are hidden only when saving.
                if (name.compare(0, 4, "____") == 0) continue;
                if (!mLoad && StartsWithNoCase(name.c_str(), "__auto_")) continue;
                struct stat st {};
                // Folders that end in ".sav" are skipped as well. SaveDir must end with a path
                // separator, because the name is appended directly.
                if (stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
                // Cards carry the name without its ending: "Alpha.sav" has 9 characters and is cut
                // to "Alpha". DoDelete adds ".sav" again.
                name.resize(name.size() - 4);
                int level = 0;
                double date = 0;
                std::string title;
                const bool readable = TheGame->ReadSaveHeader(name.c_str(), level, date, title);
                // A save whose header cannot be read still gets a card, marked as damaged in place
                // of its title, so that it can be replaced or deleted.
                if (!readable) {
                    LogPrint("load/save screen: the save \"%s%s.sav\" is damaged", folder.c_str(), name.c_str());
                    title = GetTextUpper("lscap_Damaged");
                }
                // File time in nanoseconds, so that two saves within one second still sort: 2 s
                // and 5 ns become 2000000005.
                const int64_t time = int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
                mFileList->AddItem(new GLS_Item(this, name.c_str(), title.c_str(),
                                                FormatFileDate(st.st_mtim).c_str(), ++number, time, !readable));
            }
            closedir(d);
        }
    }
    mFileList->SortItems(GLS_Item::Compare);
    // An empty folder gets the placeholder card, so the list holds at least one row; code that
    // walks the list has to skip it.
    if (mFileList->ItemCount() == 0) mFileList->AddItem(new GLS_Item(this, "", "", "", 0, 0, false));
    mSelectedFile = nullptr;
    SetItemEnabled(0, false);
    SetItemEnabled(2, false);
}

void GSLoadSave::SelectFile(GLS_Item* card) {
    if (!card || card->IsPlaceholder()) return;
    // A damaged save is not opened for its picture. It gets the automatic-save picture, as does a
    // save that yields none.
    DTexture* shot = TheGame && !card->Unreadable() ? TheGame->ReadSaveInfo(card->FileName().c_str()) : nullptr;
    ShowPicture(shot ? shot : mTexAutoSave);
    GLS_Item* old = mSelectedFile;
    mSelectedFile = card;
    // Both cards are rebuilt: the old one loses the selected look and the new one gains it.
    if (old) old->SetDirty();
    card->SetDirty();
    if (card->List() && card->Visible()) card->ScrollIntoView();
    mFileList->RaiseLevel(1);
    // When saving, a click on a card proposes its name, so OK then means overwriting that save.
    if (mFileName) mFileName->SetText(card->FileName().c_str());
    // A damaged save can be replaced or deleted, never loaded.
    SetItemEnabled(0, !(mLoad && card->Unreadable()));
    SetItemEnabled(2, true);
    SetDirty();
}

// Leaves the screen with the modal depth raised for the length of the call. The two changes must
// stay paired.
void GSLoadSave::GoBack() {
    if (!gvSpace) return;
    if (TheGame) ++TheGame->ModalDepth;
    gvSpace->GoBack();
    if (TheGame) --TheGame->ModalDepth;
}

// Carries out the load or the save. It is reached from the menu, the Enter key and a double click,
// and the last does not ask whether OK is enabled, so the conditions are tested again here.
void GSLoadSave::DoOk() {
    if (!TheGame) return;
    if (mLoad) {
        if (!mSelectedFile || mSelectedFile->Unreadable()) return;
        // A copy of its own, so the name does not depend on the card while the screens are reset
        // and the game is loaded.
        const std::string name = mSelectedFile->FileName().c_str();
        ResetInGameScreenState();
        // A loaded battle comes back as from another screen, not as if the
        // menu had just closed.
        GSTactical::ReturnMode = 2;
        ++TheGame->ModalDepth;
        TheGame->LoadGame(name.c_str(), false);
        --TheGame->ModalDepth;
        return;
    }
    if (!mFileName) return;
    std::string name = mFileName->Text().c_str();
    // Stops an empty or reserved name even when the call did not come through the enabled OK item.
    if (name.empty() || name[0] == '_') return;
    // Looks for a save of that name without regard to case: "alpha" typed beside an existing
    // "Alpha" asks first and then writes "Alpha", not a second file.
    for (int i = 0; i < mFileList->ItemCount(); ++i) {
        auto* card = static_cast<GLS_Item*>(mFileList->Item(i));
        if (card->IsPlaceholder() || strcasecmp(card->FileName().c_str(), name.c_str()) != 0) continue;
        if (Ask(GetTextUpper("lscap_ConfirmOverwrite"), 2) == 4 || TheGame->Quitting) return;
        // The save replaced keeps its own name, whatever case was typed.
        name = card->FileName().c_str();
        break;
    }
    // After a failure the screen stays open with the name still in place, so the player can try
    // again.
    if (!TheGame->SaveGame(name.c_str(), false)) {
        Ask(GetTextUpper("lscap_SaveFailed"), 0);
        return;
    }
    Ask(GetTextUpper("lscap_GameSaved"), 0);
    // A program ended while the box was up has taken its screens and views
    // down with it.
    if (TheGame->Quitting) return;
    GoBack();
}

// Deletes the selected save after a question. A refusal or a failed unlink leaves the card and the
// selection as they were.
void GSLoadSave::DoDelete() {
    if (!mSelectedFile || !TheGame) return;
    if (Ask(GetTextUpper("lscap_ConfirmDelete"), 2) == 4 || TheGame->Quitting) return;
    const std::string path = std::string(TheGame->SaveDir) + mSelectedFile->FileName().c_str() + ".sav";
    if (unlink(path.c_str()) != 0) {
        LogPrint("load/save screen: \"%s\" cannot be deleted", path.c_str());
        Ask(GetTextUpper("lscap_CantDelete"), 0);
        return;
    }
    TheGame->RestartTiming = true;
    GLS_Item* card = mSelectedFile;
    // Cleared before the delete, since the cards and DoOk read this pointer.
    mSelectedFile = nullptr;
    delete card;  // leaves its list
    ShowPicture(nullptr);
    if (mFileName) mFileName->SetText("");
    // The count is right only because the deleted card has already left the list.
    if (mFileList->ItemCount() == 0) mFileList->AddItem(new GLS_Item(this, "", "", "", 0, 0, false));
    mFileList->RaiseLevel(2);
    SetItemEnabled(0, false);
    SetItemEnabled(2, false);
}

void GSLoadSave::DoCancel() {
    // Compares without regard to case. If no campaign was set on entry, there is nothing to put
    // back.
    const bool changed = !mCampaignOnEntry.empty() &&
                         (!mSelectedCampaign || strcasecmp(mSelectedCampaign->Folder().c_str(), mCampaignOnEntry.c_str()) != 0);
    if (changed && TheGame) TheGame->SetCampaignFolder(mCampaignOnEntry.c_str(), false);
    GoBack();
}

void GSLoadSave::OnMenuItem(int index) {
    switch (index) {
        case 0: DoOk(); break;
        case 1: DoCancel(); break;
        case 2: DoDelete(); break;
        default: break;
    }
}

// Handles Enter (13) and Escape (27) and leaves other codes to the caller. An open message box
// gets both first; otherwise Escape would close the screen beneath it.
bool GSLoadSave::OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) {
    if ((code == 13 || code == 27) && mMessageBox && mMessageBox->Visibility() == GuiShown)
        return mMessageBox->OnButtonDown(p, code, mods);
    if (code == 27) {
        DoCancel();
        return true;
    }
    if (code == 13) {
        // Enter counts as handled even when OK is disabled, so it goes no further.
        if (MenuItemEnabled(0)) DoOk();
        return true;
    }
    return false;
}

bool GSLoadSave::OnNotify(guiControl* sender, int32_t code, intptr_t data) {
    // Only the single click is handled here. A double click on a campaign row goes to the base
    // class like other messages.
    if (code == CampaignClicked) {
        SelectCampaign(reinterpret_cast<GLS_Campaign*>(data));
        return true;
    }
    return GSMPBase::OnNotify(sender, code, data);
}

// While a name is typed, OK follows the editor's own verdict. The load screen has no such field
// and ignores the call.
void GSLoadSave::OnValueEditorChanged(guiControl* editor) {
    if (mLoad || !mFileName || editor != mFileName) return;
    SetItemEnabled(0, mFileName->CanEdit());
}

void GSLoadSave::OnDraw(int phase) {
    GSMPBase::OnDraw(phase);
    // Everything of this screen is drawn in phase 0, from back to front: the content frame, the
    // titled boxes, then the picture over its box.
    if (phase != 0) return;
    if (mContentFrame) mContentFrame->Draw();
    for (GBoxTitle* b : mBoxes)
        if (b) b->Render();
    if (mShown && mShotQuad) mShotQuad->Draw();
}

// Screen 21 loads and screen 22 saves; the two differ only in the flag given to the constructor.
void RegisterLoadSave() {
    RegisterScreen(21, [](guiMessageSource* source) -> guiScreen* { return new GSLoadSave(true, source); });
    RegisterScreen(22, [](guiMessageSource* source) -> guiScreen* { return new GSLoadSave(false, source); });
}
