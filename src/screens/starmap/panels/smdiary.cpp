/*
 * Turns the story's diary records into a sorted list of cards under a header with two sort buttons
 * and a summary line. The constructor fills mRecords and makes one card per listed record; cards
 * and the current selection point straight into that vector, so it must stay unchanged while the
 * diary lives. A press on a card goes to SelectEntry, which keeps the counts, the details panel
 * and the card looks in step. Show and Hide also switch the calendar speed and the objects list's
 * tactical button. Three statics carry the selection and order over to the diary of the next star
 * map.
 */
#include "screens/starmap/panels/smdiary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/render/dtexture.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/starmap/gssmpanels.h"
#include "screens/starmap/gsstarmap.h"
#include "screens/starmap/panels/sminfo.h"
#include "screens/starmap/panels/smobjects.h"
#include "script/texts.h"
#include "universe/ulocation.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

// The diary's textures live in "Gui\Starmap\Diary\", spelt as the load
// screen spells the cards it shares with the diary (a name's case does not
// matter, but one folder spelling must serve both).
const char* const kParts[11] = {"TL", "TT1", "TM", "TT2", "TR", "ML", "MM", "MR", "BL", "BM", "BR"};
// These values index both kParts and the last dimension of mTexCard, so the two orders must stay
// the same.
enum { TL, TT1, TM, TT2, TR, ML, MM, MR, BL, BM, BR };
const char* const kColourNames[2] = {"", "Grey"};
const char* const kStateNames[3] = {"", "Hov", "Sel"};

// The diary whose cards are being sorted (the list's comparison has no
// context of its own).
GSSM_Diary* Sorting = nullptr;

// The casts are unchecked, so the list may hold nothing but GSSM_DiaryEntry items. Without a
// Sorting diary the order falls back to 0.
int CompareCards(guiListItem* a, guiListItem* b) {
    return smpanels::CompareDiary(*static_cast<GSSM_DiaryEntry*>(a)->Entry(),
                                  *static_cast<GSSM_DiaryEntry*>(b)->Entry(), Sorting ? Sorting->SortOrder() : 0,
                                  Story().DiaryNewAfter);
}

// A texture over a rectangle, repeated at its natural size both ways.
void TileBoth(VertexBufferList& list, const guiRect& r, DTexture* t) {
    // A card too short or narrow for its corners leaves no middle, and then no quad is added.
    if (r.x2 <= r.x1 || r.y2 <= r.y1) return;
    guiVertexBuffer* b = list.AddQuad(t, 0xffffffffu);
    // Texture coordinates count repeats: 100 units over a texture 40 wide give 2.5. The minimum of
    // 1 avoids a division by zero when a texture reports no size.
    b->SetTexturedRect(r, 0xffffffffu, t,
                       guiRect{0, 0, (r.x2 - r.x1) / std::max(1.0f, TexImageWidth(t)),
                               (r.y2 - r.y1) / std::max(1.0f, TexImageHeight(t))});
    b->mBlend = 65;
}

double Today() { return Universe ? Universe->Cal.globalTime : 0; }

// Uses the same DiaryNewAfter limit as CompareCards, so that the date colour, the new count and
// the sorting agree.
bool IsNew(const smpanels::DiaryRecord& r) { return smpanels::IsNewEntry(r, Story().DiaryNewAfter); }

}  // namespace

bool GSSM_Diary::DiaryReopen = false;
int GSSM_Diary::DiaryReopenOrder = 0;
int GSSM_Diary::DiaryReopenEntry = -1;

std::string DiaryDateText(const smpanels::DiaryRecord& r, const char* fallback) {
    if (!r.HasDisplayDate()) return fallback ? fallback : "";
    return UUniverse::FormatGameDate(r.DisplayDate, Universe ? Universe->Language : 0);
}

// The kind is checked before the cast because FindByName can return an entity that is not a
// location.
ULocation* DiaryLocation(const smpanels::DiaryRecord& r) {
    if (r.LocationName.empty() || !Universe) return nullptr;
    UEntity* e = Universe->FindByName(r.LocationName.c_str());
    return e && e->IsKindOf(kULocation) ? static_cast<ULocation*>(e) : nullptr;
}

// ---- sort buttons ----

GSSM_DiaryViewBtn::GSSM_DiaryViewBtn(GSSM_Diary* diary, int index)
    : guiStateButton(index == 0 ? "ViewBtn0" : "ViewBtn1", diary, guiRect{0, 0, 10, 10}, diary), mDiary(diary),
      mIndex(index) {
    // Must come before the size is taken below: mTex[0] is loaded only in SetupStates.
    CreateBuffers();
    const float x = index == 0 ? 13 : 131;
    SetRect(guiRect{x, 27, x + TexImageWidth(mTex[0]), 27 + TexImageHeight(mTex[0])});
    UpdateAbsoluteRect();
    SetTooltipKeys(this, index == 0 ? "dtt_btnEntry" : "dtt_btnEvent");
}

GSSM_DiaryViewBtn::~GSSM_DiaryViewBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSSM_DiaryViewBtn::SetupStates() {
    guiStateButton::SetupStates();
    // Textures are loaded only while the first is null, so a repeated call renews the captions
    // without taking further references that the destructor would not release.
    if (!mTex[0]) {
        const std::string base = mIndex == 0 ? "Gui\\Starmap\\Diary\\BtnLeft" : "Gui\\Starmap\\Diary\\BtnRight";
        mTex[0] = StarMapTexture(base.c_str(), "mTexBtn");
        mTex[1] = StarMapTexture((base + "Hov").c_str(), "mTexBtnHov");
        mTex[2] = StarMapTexture((base + "Sel").c_str(), "mTexBtnSel");
    }
    const std::string caption = GetTextUpper(mIndex == 0 ? "smcap_diaryviewbyentries" : "smcap_diaryviewbytimeline");
    // Five button states share three textures: 0 and 1 use the normal one, 3 the hover one, 2 and
    // 4 the pressed one.
    const int tex[kStates] = {0, 0, 2, 1, 2};
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = mTex[tex[s]];
        mLooks[s].Caption = caption.c_str();
    }
}

// The checked state is derived from the diary's order and not stored, so the two buttons can't
// both be checked.
bool GSSM_DiaryViewBtn::IsChecked() { return mIndex == mDiary->SortOrder(); }

void GSSM_DiaryViewBtn::OnClick() { mDiary->SetSortOrder(mIndex); }

// ---- cards ----

const TypeTag GSSM_DiaryEntry::Class = NewTypeTag();

GSSM_DiaryEntry::GSSM_DiaryEntry(GSSM_Diary* diary, smpanels::DiaryRecord* entry)
    : mDiary(diary), mEntry(entry) {
    // The location and both text lines are fixed here for the card's lifetime. The location name
    // is appended before the upper-casing so that it is converted together with the date.
    mLocation = DiaryLocation(*entry);
    mDateLine = DiaryDateText(*entry, diary->DefaultDateText().c_str());
    if (mLocation) mDateLine += " (" + std::string(mLocation->GetName()) + ")";
    UpperCaseText(mDateLine);
    mTitleLine = entry->Title;
    UpperCaseText(mTitleLine);
    mDateBuf = new guiVertexBuffer(true, 256, 384, GuiTriangleList);
    // At four vertices and six indices per letter this holds 256 letters, which is where Rebuild
    // cuts the title.
    mTitleBuf = new guiVertexBuffer(true, 1024, 1536, GuiTriangleList);
}

GSSM_DiaryEntry::~GSSM_DiaryEntry() {
    delete mDateBuf;
    delete mTitleBuf;
}

const char* GSSM_DiaryEntry::GetName() const { return mEntry->Source ? mEntry->Source->Name.c_str() : ""; }

// The 35 is made of 20 above the title, 9 below it inside the card and a gap of 6 under the card.
// A title 24 high gives a row of 59; before the first Rebuild the height is just 35.
float GSSM_DiaryEntry::GetHeight() { return mTextHeight + 35; }

int GSSM_DiaryEntry::LookColour() const { return mEntry->Read() ? 1 : 0; }

// Selection wins over hover, so the selected card looks the same with the mouse on it.
int GSSM_DiaryEntry::LookState() const { return mDiary->CurrentEntry() == mEntry ? 2 : mHover ? 1 : 0; }

uint32_t GSSM_DiaryEntry::DateColour() const {
    // Tested first, so a new entry keeps this colour in every look. It equals colour 2 of the
    // summary line, which marks the new count.
    if (IsNew(*mEntry)) return 0xffd19f00u;
    return LookState() == 0 && mEntry->Read() ? 0xffe0e0e0u : 0xffffffffu;
}

void GSSM_DiaryEntry::OnMouseEnter() {
    mHover = true;
    SetDirty();
    if (mList) mList->RaiseLevel(1);
}

void GSSM_DiaryEntry::OnMouseLeave() {
    mHover = false;
    SetDirty();
    if (mList) mList->RaiseLevel(1);
}

void GSSM_DiaryEntry::OnButtonDown(uint8_t button, int32_t) {
    if (button == 1) mDiary->SelectEntry(mEntry);
}

void GSSM_DiaryEntry::OnDoubleClick(uint8_t button, int32_t) {
    if (button == 1 && mLocation) mDiary->GoToLocation(mLocation);
}

void GSSM_DiaryEntry::GetTooltip(const guiPoint&, my_string& out) { out = GetText("dtt_dbEntry"); }

void GSSM_DiaryEntry::Update(float) {
    // The first layout learns the title's height; the row follows it.
    if (mList && mRect.y2 - mRect.y1 != GetHeight()) {
        SetDirty();
        mList->RaiseLevel(2);
    }
}

void GSSM_DiaryEntry::Rebuild() {
    mDirty = false;
    // The card ends 6 above the row's bottom edge, which leaves the gap to the next card.
    const float x0 = mRect.x1, y0 = mRect.y1, x1 = mRect.x2, bottom = mRect.y2 - 6;
    const int c = LookColour(), s = LookState();
    auto tex = [&](int part) { return mDiary->CardTexture(c, s, part); };
    auto w = [&](int part) { return TexImageWidth(tex(part)); };
    auto h = [&](int part) { return TexImageHeight(tex(part)); };
    mCard.Clear();
    PlacedQuad(mCard, x0, y0, tex(TL));
    // The top edge has a fixed piece of 20 after the left corner, then TM, then a stretch up to
    // the right corner that takes up the rest. With x0 = 0 and a corner 10 wide, t1 is 10 and tm
    // is 30.
    const float t1 = x0 + w(TL), tm = t1 + 20, t2 = tm + w(TM), tr = x1 - w(TR);
    TiledQuad(mCard, guiRect{t1, y0, tm, y0 + h(TT1)}, tex(TT1), false);
    PlacedQuad(mCard, tm, y0, tex(TM));
    TiledQuad(mCard, guiRect{t2, y0, tr, y0 + h(TT2)}, tex(TT2), false);
    PlacedQuad(mCard, tr, y0, tex(TR));
    // The left corners' heights set the middle band for the whole card, so the right corners need
    // the same heights to meet their edge.
    const float mt = y0 + h(TL), mb = bottom - h(BL);
    TiledQuad(mCard, guiRect{x0, mt, x0 + w(ML), mb}, tex(ML), true);
    TileBoth(mCard, guiRect{x0 + w(ML), mt, x1 - w(MR), mb}, tex(MM));
    TiledQuad(mCard, guiRect{x1 - w(MR), mt, x1, mb}, tex(MR), true);
    PlacedQuad(mCard, x0, mb, tex(BL));
    TiledQuad(mCard, guiRect{x0 + w(BL), mb, x1 - w(BR), bottom}, tex(BM), false);
    PlacedQuad(mCard, x1 - w(BR), mb, tex(BR));
    // Without the font the frame is still built, but mTextHeight keeps its old value and so does
    // the row height.
    if (!GuiFontSmall) return;
    mDateBuf->SetText(guiPoint{x0 + 40, y0 + 2}, mDateLine.c_str(), DateColour(), GuiFontSmall, 64);
    const uint32_t titleColour = s == 0 && mEntry->Read() ? 0xffe0e0e0u : 0xffffffffu;
    const std::string title = mTitleLine.substr(0, 256);
    // The wrap width leaves 8 on both sides. The returned height feeds GetHeight, and Update then
    // asks the list for a new layout if the row no longer fits.
    mTextHeight = mTitleBuf->SetWrappedText(guiPoint{x0 + 8, y0 + 20}, title.c_str(), titleColour, GuiFontSmall,
                                            x1 - x0 - 16, 64, nullptr);
}

void GSSM_DiaryEntry::Draw() {
    mCard.Draw();
    mDateBuf->Draw();
    mTitleBuf->Draw();
}

// ---- the diary ----

GSSM_Diary::GSSM_Diary(GSStarMap* screen)
    : guiControl("Diary", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen) {
    const float H = float(screen->Height());
    SetRect(guiRect{9, 37, 259, H - 193});
    UpdateAbsoluteRect();
    mTotalCaption = GetText("smcap_DiaryTotal");
    mDefaultDate = GetText("smcap_DiaryDefEntry");
    mTexViewBtnBkg = StarMapTexture("Gui\\Starmap\\Diary\\TopBkg", "mTexViewBtnBkg");
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 11; ++p) {
                char name[96];
                // Colour 1, part TL and state 2 give the name GreyCardTLSel in the diary folder;
                // colour 0 and state 0 add nothing to the name.
                std::snprintf(name, sizeof name, "Gui\\Starmap\\Diary\\%sCard%s%s", kColourNames[c], kParts[p],
                              kStateNames[s]);
                mTexCard[c][s][p] = StarMapTexture(name, "mTexBkg[i][j][k]");
            }
    mHeadBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    mSummaryBuf = new guiVertexBuffer(true, 256, 384, GuiTriangleList);
    mButtons[0] = new GSSM_DiaryViewBtn(this, 0);
    mButtons[1] = new GSSM_DiaryViewBtn(this, 1);
    // Child rectangles are relative to the diary, so h is its height, not a screen position: a
    // screen 768 high gives 538.
    const float w = 250, h = H - 193 - 37;
    mBar = new guiQuarnScrollBar(GuiBarLeftList, "sbEntries", this, guiRect{0, 50, 16, h}, nullptr);
    // The bar's width is read back after construction, and the list starts 6 to the right of it. A
    // width of 16 puts the list at 22.
    const float bw = mBar->Rect().x2 - mBar->Rect().x1;
    mBar->SetRect(guiRect{0, 50, bw, h});
    mBar->UpdateAbsoluteRect();
    mList = new guiList("lstEntries", this, guiRect{bw + 6, 50, w, h}, this);
    mList->SetScrollBar(mBar);
    Fill();
    // The calendar is left alone by this call, since mCalendarFast is still false.
    Hide(false);
    screen->Controls().Add(this);
    SetTooltipKeys(this, "dtt_diary");
}

GSSM_Diary::~GSSM_Diary() {
    // The screen goes (travel, the fleet screen, back to the galaxy): the
    // calendar must not keep racing on the next screen.
    SetCalendarFast(false);
    delete mHeadBuf;
    delete mSummaryBuf;
    GuiReleaseTexture(mTexViewBtnBkg);
    for (auto& colour : mTexCard)
        for (auto& state : colour)
            for (DTexture*& t : state) GuiReleaseTexture(t);
}

// Meant to run once, from the constructor. A second call would replace the records that existing
// cards point to and add new cards beside the old ones.
void GSSM_Diary::Fill() {
    mRecords = smpanels::BuildDiaryRecords();
    mNewCount = mReadCount = 0;
    const double today = Today();
    for (smpanels::DiaryRecord& r : mRecords) {
        // Skipped records stay in mRecords without a card, so a record found there is not
        // necessarily selectable.
        if (!smpanels::IsListedEntry(r, today)) continue;
        if (!r.LocationName.empty() && !DiaryLocation(r))
            LogPrint("diary: entry \"%s\" names \"%s\", which is not a known location; shown without location",
                     r.Source ? r.Source->Name.c_str() : "", r.LocationName.c_str());
        // Read is tested before new, so a card counts in one group only and the unread rest can be
        // found by subtraction.
        if (r.Read())
            ++mReadCount;
        else if (IsNew(r))
            ++mNewCount;
        mList->AddItem(new GSSM_DiaryEntry(this, &r));
    }
    Sort();
}

void GSSM_Diary::Sort() {
    // Set only around the sort, because CompareCards takes the chosen order from it.
    Sorting = this;
    mList->SortItems(CompareCards);
    Sorting = nullptr;
}

void GSSM_Diary::SetSortOrder(int order) {
    // Any value other than 1 becomes 0, so the order always matches one of the two buttons.
    mSortOrder = order == 1 ? 1 : 0;
    Sort();
    for (GSSM_DiaryViewBtn* b : mButtons) b->SetDirty();
}

// Only the header strip counts as the diary itself: full width, but no taller than the header
// texture. The left and top edges are inside, the right and bottom edges outside.
bool GSSM_Diary::HitTest(const guiPoint& p) {
    const guiRect& r = AbsRect();
    return p.x >= r.x1 && p.x < r.x2 && p.y >= r.y1 && p.y < r.y1 + TexImageHeight(mTexViewBtnBkg);
}

void GSSM_Diary::SetCalendarFast(bool fast) {
    if (!Universe) return;
    if (fast) {
        Universe->SetSavedTimeSpeed(2);
        // Remembers that the diary raised the speed. Without this flag, hiding or destroying a
        // diary that was never shown would reset a speed and a displayed date it had not changed.
        mCalendarFast = true;
    } else if (mCalendarFast) {
        Universe->SetSavedTimeSpeed(0);
        Universe->SetPositionTime(Universe->Cal.globalTime);
        mCalendarFast = false;
    }
}

void GSSM_Diary::Show(bool animate) {
    guiControl::Show(animate);
    Story().DiaryViewed = true;
    SetCalendarFast(true);
    // Set before RebuildList so that the list is rebuilt with the new view already in place. Hide
    // enables the tactical button again but does not put the old view back.
    mScreen->TacticalView = 0;
    if (mScreen->EnemyPanel()) mScreen->EnemyPanel()->RebuildList();
    if (mScreen->EnemyHead()) mScreen->EnemyHead()->BtnTact()->SetEnabled(false);
}

void GSSM_Diary::Hide(bool animate) {
    guiControl::Hide(animate);
    if (mScreen->EnemyHead()) mScreen->EnemyHead()->BtnTact()->SetEnabled(true);
    GSSM_DetailsPanel* d = mScreen->DetailsPanel();
    // Closes the details panel only when it shows a diary entry; details opened for something else
    // stay.
    if (d && d->FullyShown() && d->DiaryEntry()) d->Hide(false);
    SetCalendarFast(false);
}

void GSSM_Diary::SelectEntry(smpanels::DiaryRecord* e) {
    if (!e) return;
    mCurrent = e;
    if (!e->Read()) {
        // IsNew is asked while the record is still unread, as in Fill. With 10 cards, 3 new and 5
        // read, opening a new one gives 2 new and 6 read, and the other 2 stay unread. Opening it
        // again changes no count.
        if (IsNew(*e)) --mNewCount;
        ++mReadCount;
        e->MarkRead();
    }
    if (GSSM_DetailsPanel* d = mScreen->DetailsPanel()) d->ShowDiaryEntry(e);
    // The card that loses the selection must be redrawn as well as the one that gains it, so all
    // are marked. The diary itself is marked for its summary line.
    for (int i = 0; i < mList->ItemCount(); ++i) mList->Item(i)->SetDirty();
    mList->RaiseLevel(2);
    SetDirty();
}

void GSSM_Diary::RememberForReopen() {
    DiaryReopenOrder = mSortOrder;
    // Stores the record's Index and not its pointer, because the records go with this diary and
    // the next one builds its own.
    DiaryReopenEntry = mCurrent ? mCurrent->Index : -1;
    DiaryReopen = true;
}

void GSSM_Diary::GoToLocation(ULocation* l) {
    if (!l) return;
    GVSpace* v = WorldView();
    // Only a new map for another system reads the reopen state; within the
    // shown system it would stay behind and reopen the diary later.
    bool here = false;
    // Climbs the parents from the target, so the system itself and anything below it count as
    // here. Without a view or a current system, the target counts as elsewhere.
    if (v && v->uSystem)
        for (UEntity* a = l; a; a = a->parent)
            if (a == v->uSystem) here = true;
    // Saved before the trip starts, as this diary will be gone once the new map exists.
    if (!here) RememberForReopen();
    LogPrint("star map: the diary sends the camera to \"%s\"", l->Name.c_str());
    // The same fast trip a script's camera go-to asks for.
    if (v) v->CameraGoTo(l, true, nullptr);
}

void GSSM_Diary::ApplyReopen() {
    if (!DiaryReopen) return;
    Show(false);
    // An entry is selected only if it has a card on this map; with index -1 or an entry no longer
    // listed, the diary opens without a selection.
    for (smpanels::DiaryRecord& r : mRecords)
        if (r.Index == DiaryReopenEntry)
            for (int i = 0; i < mList->ItemCount(); ++i)
                if (Card(i)->Entry() == &r) SelectEntry(&r);
    // Sorting waits until the search is over, since it moves the cards the loop walks by position.
    SetSortOrder(DiaryReopenOrder);
    LogPrint("star map: the diary opens again on \"%s\" (order %d)",
             mCurrent && mCurrent->Source ? mCurrent->Source->Name.c_str() : "", mSortOrder);
    // Cleared so that later maps start with the diary hidden.
    DiaryReopen = false;
    DiaryReopenEntry = -1;
}

void GSSM_Diary::Rebuild() {
    mDirty = false;
    const guiRect r = AbsRect();
    AddTexturedRect(mHeadBuf, guiPoint{r.x1, r.y1}, mTexViewBtnBkg, 0xffffffffu, 65);
    const int cards = mList->ItemCount();
    char line[256];
    // The numbers in braces pick from kColours, so the caption is escaped to keep its own braces
    // from being read as codes. With 10 cards, 3 new and 2 read, the line shows 10, 3, 5 and 2:
    // total, new, unread and read.
    std::snprintf(line, sizeof line, "{1}%s: {1}%i {0}/ {2}%i {0}/ {3}%i {0}/ {4}%i",
                  smpanels::EscapeColorCodes(mTotalCaption).c_str(), cards, mNewCount, cards - mNewCount - mReadCount,
                  mReadCount);
    mSummary = line;
    static const uint32_t kColours[5] = {0xffa0a0a0u, 0xffffffffu, 0xffd19f00u, 0xff80c0ffu, 0xffc0c0c0u};
    if (GuiFontSmall)
        mSummaryBuf->SetColorCodedText(guiRect{r.x1 + 50, r.y1 + 8, r.x2, r.y1 + 30}, line, kColours, 5,
                                       GuiFontSmall);
}

void GSSM_Diary::OnDraw(int phase) {
    if (phase != 0) return;
    // The header is drawn first so that the summary text lies on top of it.
    mHeadBuf->Draw();
    mSummaryBuf->Draw();
}

QUARN_DEFINE_TYPE_TAG(GSSM_DiaryViewBtn)
QUARN_DEFINE_TYPE_TAG(GSSM_Diary)
