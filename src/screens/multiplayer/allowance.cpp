/*
 * Lets the player choose which ship types and how many of each device type a team may use in a
 * multiplayer game, in a popup over the game setup screen. Open copies the screen's team settings
 * into working copies, SelectTeam points mShown at one of them and fills the two lists, and the
 * rows read and edit that copy through ShownTeam. OK copies the teams back to the screen, while
 * Cancel and Esc just hide the popup. Rows keep their own copy of the chosen mark or count, so a
 * change of team, civilization or filter has to refill the lists. Combo changes made by the code
 * itself are masked with mUpdating.
 */
#include "screens/multiplayer/allowance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/editor/guieditor.h"
#include "newgui/guifont.h"
#include "newgui/guigeometry.h"
#include "newgui/guimessage.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/gvalues.h"
#include "screens/frame/screencolours.h"
#include "screens/frontend/gboxtitle.h"
#include "screens/frontend/gmppopup.h"
#include "screens/multiplayer/gamesetup.h"
#include "script/texts.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GMPGO_ShipDevTeamTab)
QUARN_DEFINE_TYPE_TAG(GMPGO_ShipDevBtn)
QUARN_DEFINE_TYPE_TAG(GMPGO_ShipDevPopup)
const TypeTag GMPGO_ShipItem::Class = NewTypeTag();
const TypeTag GMPGO_DeviceItem::Class = NewTypeTag();

namespace {

// White at reduced alpha, the text colour of rows that are not current.
constexpr uint32_t kDim = 0xCCFFFFFFu;
constexpr uint32_t kEdgeHot = 0xFF00B6EDu, kFillHot = 0x805C84AEu;
constexpr uint32_t kPopupFill = 0xE0000000u;
constexpr uint32_t kTick = 0xFF2A9518u, kCross = 0xFFF60000u;
// Indexed by the {0} and {1} marks in the count label: {0} is plain white, {1} the light blue of
// the numbers.
constexpr uint32_t kCountColours[2] = {0xFFFFFFFFu, 0xFF80C0FFu};
constexpr uint8_t kEnter = 13, kEsc = 27;

// Null gives an empty string, so callers can pass a lookup result straight in.
std::string Upper(const char* text) {
    std::string s = text ? text : "";
    UpperCaseText(s);
    return s;
}

std::string UpperText(const char* id) { return Upper(GetText(id)); }

// The top left corner stays and only the right and bottom edges move. Buttons can therefore be
// created with a provisional 10 by 10 rectangle and take their true size once the picture is
// loaded.
void SizeToPicture(guiControl& c, DTexture* t) {
    const guiRect& r = c.Rect();
    c.SetRect({r.x1, r.y1, r.x1 + TexImageWidth(t), r.y1 + TexImageHeight(t)});
    c.UpdateAbsoluteRect();
}

// The name a universe record shows: its text, or its id without one.
const char* ShownName(const HasName& n) { return n.DisplayName.empty() ? n.Name.c_str() : n.DisplayName.c_str(); }

// A ship type without a class counts as -1, which CivilizationFits accepts for each team.
int ShipCivilization(const UShipType& t) { return t.Class ? t.Class->Civilization : -1; }

// -1 on either side matches everything: a record of civilization 2 fits a team of 2 or -1, but not
// a team of 1.
bool CivilizationFits(int own, int team) { return own == team || own == -1 || team == -1; }

void SetUpperName(std::string& out, const char* name) {
    out.assign(name);
    UpperCaseText(out);
}

// A refill of one of the popup's lists: it takes over the rows of the last
// fill in order (each shows its new record as a row just made for it
// would), makes those missing, and deletes those left over when it ends, so
// that a refill does not give back and take again the geometry of every
// row.
template <class Row>
class RowRefill {
public:
    // Empties the list into the spare vector. The popup lends the same vector to both lists, so
    // one refill must end before the next begins; the fill methods ensure this by keeping the
    // object local.
    RowRefill(guiList* list, GMPGO_ShipDevPopup* popup, std::vector<guiListItem*>& spare)
        : mList(list), mPopup(popup), mSpare(spare) {
        mSpare.clear();
        mList->TakeAllItems(mSpare);
    }
    // The rows before mNext are back in the list and belong to it; the rest are deleted here. With
    // 10 old rows and 7 calls of Add, rows 7 to 9 go. Their destructors reach into the popup,
    // which must still be alive.
    ~RowRefill() {
        for (; mNext < mSpare.size(); ++mNext) delete mSpare[mNext];
        mSpare.clear();
    }
    // A copy would delete the same left-over rows a second time.
    RowRefill(const RowRefill&) = delete;
    RowRefill& operator=(const RowRefill&) = delete;
    // The record is an index into the universe's table. A reused row must come out of Assign with
    // no trace of its former record, since a new row goes through the same method.
    void Add(int record) {
        Row* row = nullptr;
        if (mNext < mSpare.size()) {
            row = static_cast<Row*>(mSpare[mNext++]);  // a list holds rows of one kind
            row->Assign(record);
        } else {
            row = new Row(mPopup, record);
        }
        mList->AddItem(row);
    }

private:
    guiList* mList;
    GMPGO_ShipDevPopup* mPopup;
    std::vector<guiListItem*>& mSpare;
    size_t mNext = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Ship type rows
// ---------------------------------------------------------------------------

GMPGO_ShipItem::GMPGO_ShipItem(GMPGO_ShipDevPopup* popup, int shipTypeIndex) : mPopup(popup) {
    mTexYES = GuiTextureOrAssert("Gui\\IconSucc", "mTexYES");
    mTexNO = GuiTextureOrAssert("Gui\\IconFail", "mTexNO");
    mTooltip = GetText("mpgctt_shiptypes");
    // Twelve points and eighteen indices, the sizes of the two tables in Rebuild; they must change
    // together.
    mOutline = new guiVertexBuffer(true, 12, 18, GuiLineList);
    mPictureQuad = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mBar = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mBox = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mMark = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // Four vertices and six indices for each of up to 256 characters, the same limit that Rebuild
    // passes to SetText.
    mName = new guiVertexBuffer(true, 4 * 256, 6 * 256, GuiTriangleList);
    Assign(shipTypeIndex);
}

// Takes an index into Universe->ShipTypes but keeps the type's ID, because the team's list stores
// IDs. Runs for new and reused rows alike, so it sets all state that depends on the record.
// Universe must exist and the popup must already show the right team.
void GMPGO_ShipItem::Assign(int shipTypeIndex) {
    const UShipType& t = Universe->ShipTypes[shipTypeIndex];
    mId = t.ID;
    SetUpperName(mNameText, ShownName(t));
    // The picture is looked up again only for another class picture.
    const char* picture = t.Class && t.Class->Picture[0] ? t.Class->Picture : nullptr;
    if (!picture) {
        GuiReleaseTexture(mPicture);
        mPictureName.clear();
    } else if (!mPicture || mPictureName != picture) {
        // The old texture is given back before its pointer is overwritten, otherwise its reference
        // would be lost.
        GuiReleaseTexture(mPicture);
        mPicture = GuiTextureOrAssert(picture, "mTexPicture");
        mPictureName = picture;
    }
    const MPTeamSettings& team = mPopup->ShownTeam();
    // Only the first ShipTypeCount entries count as chosen.
    mChosen = std::find(team.ShipTypes, team.ShipTypes + team.ShipTypeCount, mId) != team.ShipTypes + team.ShipTypeCount;
    // A reused row may now stand elsewhere in the list, so the hover found for its old record no
    // longer holds.
    mBoxHovered = false;
    ResetItemState();
}

GMPGO_ShipItem::~GMPGO_ShipItem() {
    // The popup keeps a bare pointer to the current row, which would dangle after the row is
    // deleted.
    if (mPopup->CurrentShipRow == this) mPopup->CurrentShipRow = nullptr;
    for (DTexture** t : {&mPicture, &mTexYES, &mTexNO}) GuiReleaseTexture(*t);
    for (guiVertexBuffer* b : {mOutline, mPictureQuad, mBar, mBox, mMark, mName}) delete b;
}

// Pictures up to 18 high give the minimum row height of 30; taller ones get 12 added. A picture of
// 18 gives 30, one of 19 gives 31 and one of 64 gives 76.
float GMPGO_ShipItem::GetHeight() {
    const float ph = TexImageHeight(mPicture);
    return ph + 6 > 24 ? ph + 12 : 30;
}

// Relative to the row, for hit tests. Rebuild draws the same box in absolute coordinates, so both
// have to be changed together.
guiRect GMPGO_ShipItem::TickBox() const {
    const float w = mRect.x2 - mRect.x1;
    return {w - 16, 3, w, 19};
}

// A chosen row keeps its tick so that it can be taken out. The cross of an unchosen row disappears
// when the team has its full number of types or the types are locked.
bool GMPGO_ShipItem::ShowsMark() const { return mChosen || mPopup->CanAddShipType(); }

void GMPGO_ShipItem::OnMouseMove(const guiPoint& p, int32_t) {
    if (!mPopup->ShipTypesEditable()) return;
    // The box lights up only where a click would have an effect: an unchosen type in a full list
    // stays dark. OnButtonDown relies on this flag and does not test the limit again.
    const bool over = PointInside(TickBox(), p) && (mChosen || mPopup->CanAddShipType());
    if (over != mBoxHovered) {
        mBoxHovered = over;
        SetDirty();
    }
}

void GMPGO_ShipItem::OnMouseLeave() {
    mBoxHovered = false;
    SetDirty();
}

// Ships and devices share one selection, so taking a ship clears the current device. All rows of
// the device list are marked dirty because the row that loses its highlight is not looked up; the
// ship rows follow only if the current type really changes.
void GMPGO_ShipItem::Select() {
    mPopup->CurrentDeviceType = 0;
    mPopup->CurrentDeviceRow = nullptr;
    for (int32_t i = 0; i < mPopup->DeviceList()->ItemCount(); ++i) mPopup->DeviceList()->Item(i)->SetDirty();
    if (mId != mPopup->CurrentShipType) {
        mPopup->CurrentShipType = mId;
        mPopup->CurrentShipRow = this;
        for (int32_t i = 0; i < mPopup->ShipList()->ItemCount(); ++i) mPopup->ShipList()->Item(i)->SetDirty();
    }
}

// A press anywhere on the row selects it, but only a press on the hovered box changes the choice.
// The row's own mark and the team's list are flipped together; changing one alone would make the
// row show the wrong mark until the next refill.
void GMPGO_ShipItem::OnButtonDown(uint8_t button, int32_t) {
    if (!mPopup->ShipTypesEditable() || button != 1) return;
    Select();
    if (mBoxHovered) {
        mChosen = !mChosen;
        mPopup->ToggleShipType(mId);
    }
}

// Unlike a single press, a double-click toggles the type wherever it lands on the row. The limit
// is tested here because the hover flag is not consulted.
void GMPGO_ShipItem::OnDoubleClick(uint8_t button, int32_t) {
    if (!mPopup->ShipTypesEditable() || button != 1) return;
    if (mChosen || mPopup->CanAddShipType()) {
        mChosen = !mChosen;
        mPopup->ToggleShipType(mId);
    }
}

void GMPGO_ShipItem::Rebuild() {
    const bool selected = mPopup->CurrentShipType == mId;
    const float x1 = mRect.x1, y1 = mRect.y1, x2 = mRect.x2, y2 = mRect.y2;
    const float pw = TexImageWidth(mPicture);
    mBar->SetRect({x1 + pw + 6, y1 + 3, x2 - 18, y1 + 19}, 0x805C84AEu, nullptr);
    // Three open lines: round the picture, along the bar's top and bottom.
    const guiPoint pts[12] = {{x1 + pw + 6, y1 + 3}, {x1, y1 + 3},       {x1, y2 - 3},        {x1 + pw + 6, y2 - 3},
                              {x1 + pw + 6, y1 + 3}, {x2 - 18, y1 + 3},  {x2 - 18, y1 + 3},   {x2 - 18, y1 + 19},
                              {x2 - 18, y1 + 19},    {x1 + pw + 6, y1 + 19}, {x1 + pw + 6, y1 + 19}, {x1 + pw + 6, y2 - 3}};
    // Nine segments as index pairs: 0-1-2-3 goes round the picture, 4-5 along the top of the bar,
    // 6-7 down its right end, 8-9 back along the bottom and 10-11 down to the picture's lower
    // corner. The pairs 0-4 and 3-11 join points at the same position.
    static const uint16_t kSegments[18] = {0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 4, 3, 11};
    mOutline->SetIndexedLines(pts, 12, kSegments, 18, selected ? kEdgeHot : kEdge);
    const float lh = GuiFontSmall ? GuiFontSmall->LineHeight() : 12;
    // Centres the text on y1 + 11, the middle of the bar from y1 + 3 to y1 + 19. A line height of
    // 12 puts its top at y1 + 5; rounding keeps the text on whole units.
    mName->SetText({x1 + pw + 10, std::round(y1 + 11 - lh / 2)}, mNameText.c_str(), selected ? kWhite : kDim,
                   GuiFontSmall, 256);
    if (mPicture)
        AddTexturedRectCentered(mPictureQuad, {x1 + (pw + 6) / 2, (y1 + y2 - 6) / 2}, mPicture, kWhite, 65);
    const guiRect box{x2 - 16, y1 + 3, x2, y1 + 19};
    mBox->SetRect(box, mBoxHovered ? kFillHot : 0, nullptr);
    AddTexturedRectCentered(mMark, {(box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2}, mChosen ? mTexYES : mTexNO,
                            mChosen ? kTick : kCross, 69);
    guiListItem::Rebuild();
}

void GMPGO_ShipItem::Draw() {
    // The bar's geometry is always built, and whether it shows is decided here from the popup's
    // current type.
    if (mPopup->CurrentShipType == mId) mBar->Draw();
    mOutline->Draw();
    mName->Draw();
    if (mPicture) mPictureQuad->Draw();
    mBox->Draw();
    if (ShowsMark()) mMark->Draw();
}

// ---------------------------------------------------------------------------
// Device type rows
// ---------------------------------------------------------------------------

GMPGO_DeviceItem::GMPGO_DeviceItem(GMPGO_ShipDevPopup* popup, int deviceTypeIndex) : mPopup(popup) {
    mTexPlus = GuiTextureOrAssert("GUI\\MP\\GameOptions\\ArrowUp", "mTexPlus");
    mTexMinus = GuiTextureOrAssert("GUI\\MP\\GameOptions\\ArrowDown", "mTexMinus");
    mTooltip = GetText("mpgctt_devtypes");
    mNameBox = new guiFrameBox;
    mNumberBox = new guiFrameBox;
    mPlusBox = new guiFrameBox;
    mMinusBox = new guiFrameBox;
    mName = new guiVertexBuffer(true, 4 * 256, 6 * 256, GuiTriangleList);
    // Room for 20 characters, matching the number buffer and the limit in Rebuild.
    mNumber = new guiVertexBuffer(true, 4 * 20, 6 * 20, GuiTriangleList);
    mPlus = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mMinus = new guiVertexBuffer(true, 4, GuiTriangleFan);
    Assign(deviceTypeIndex);
}

// Devices are tracked by their index, not their ID: the same index addresses Universe->DeviceTypes
// and the team's DevTypeStock. The count is a clamped copy, and the stock itself stays as it is
// until SetCount.
void GMPGO_DeviceItem::Assign(int deviceTypeIndex) {
    mIndex = deviceTypeIndex;
    SetUpperName(mNameText, ShownName(Universe->DeviceTypes[deviceTypeIndex]));
    mCount = std::clamp(mPopup->ShownTeam().DevTypeStock[deviceTypeIndex], 0, kMaxCount);
    // A request left from the row's former record must not open the editor for the new one.
    EditRequest = false;
    mHover = 0;
    ResetItemState();
}

GMPGO_DeviceItem::~GMPGO_DeviceItem() {
    if (mPopup->CurrentDeviceRow == this) mPopup->CurrentDeviceRow = nullptr;
    GuiReleaseTexture(mTexPlus);
    GuiReleaseTexture(mTexMinus);
    for (guiFrameBox* b : {mNameBox, mNumberBox, mPlusBox, mMinusBox}) delete b;
    for (guiVertexBuffer* b : {mName, mNumber, mPlus, mMinus}) delete b;
}

// The three boxes are relative to the row and leave its lowest 6 units free as the gap to the next
// row. In a row 300 wide, plus spans 286 to 300, minus 270 to 284 and the number 218 to 268.
// Rebuild repeats these offsets.
guiRect GMPGO_DeviceItem::PlusBox() const {
    const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
    return {w - 14, 0, w, h - 6};
}
guiRect GMPGO_DeviceItem::MinusBox() const {
    const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
    return {w - 30, 0, w - 16, h - 6};
}
guiRect GMPGO_DeviceItem::NumberBox() const {
    const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
    return {w - 82, 0, w - 32, h - 6};
}

// The one way a row changes its count. It clamps first, so callers may pass typed numbers as they
// are, then writes straight into the shown team's working copy; -3 is stored as 0.
void GMPGO_DeviceItem::SetCount(int n) {
    mCount = std::clamp(n, 0, kMaxCount);
    mPopup->ShownTeam().DevTypeStock[mIndex] = mCount;
    SetDirty();
}

void GMPGO_DeviceItem::OnMouseMove(const guiPoint& p, int32_t) {
    if (!mPopup->DevTypeStockEditable()) return;
    // 1 is plus, 2 minus, 3 the number box and 0 the rest of the row. The click handlers act on
    // this value and do no hit test of their own.
    const int part = PointInside(PlusBox(), p) ? 1 : PointInside(MinusBox(), p) ? 2 : PointInside(NumberBox(), p) ? 3 : 0;
    if (part != mHover) {
        mHover = part;
        SetDirty();
    }
}

void GMPGO_DeviceItem::OnMouseLeave() {
    mHover = 0;
    SetDirty();
}

// The counterpart of the ship row's Select: it clears the current ship and redraws both lists as
// needed. It does not set CurrentDeviceRow, which the caller has to do.
void GMPGO_DeviceItem::Select() {
    mPopup->CurrentShipType = 0;
    mPopup->CurrentShipRow = nullptr;
    for (int32_t i = 0; i < mPopup->ShipList()->ItemCount(); ++i) mPopup->ShipList()->Item(i)->SetDirty();
    if (mIndex != mPopup->CurrentDeviceType) {
        mPopup->CurrentDeviceType = mIndex;
        for (int32_t i = 0; i < mPopup->DeviceList()->ItemCount(); ++i) mPopup->DeviceList()->Item(i)->SetDirty();
    } else {
        SetDirty();
    }
}

void GMPGO_DeviceItem::OnButtonDown(uint8_t button, int32_t mods) {
    if (!mPopup->DevTypeStockEditable() || (button != 1 && button != 2)) return;
    mPopup->CurrentShipType = 0;
    // Remembered so that Enter can open the count editor on this row.
    mPopup->CurrentDeviceRow = this;
    // Ctrl makes a step of 5, and the limits cut it short: from 3, Ctrl with minus gives 0. Either
    // mouse button works on the arrows, as the hovered part decides the direction.
    const int step = (mods & GuiModCtrl) ? 5 : 1;
    if (mHover == 1 && mCount < kMaxCount)
        SetCount(std::min(mCount + step, kMaxCount));
    else if (mHover == 2 && mCount > 0)
        SetCount(std::max(mCount - step, 0));
    Select();
}

void GMPGO_DeviceItem::OnDoubleClick(uint8_t button, int32_t mods) {
    if (!mPopup->DevTypeStockEditable()) return;
    // The second press of a quick pair arrives as a double-click. Passing it on as an ordinary
    // press makes fast clicking on an arrow count each time.
    if (mHover == 1 || mHover == 2) {
        OnButtonDown(button, mods);
        return;
    }
    const int step = (mods & GuiModCtrl) ? 5 : 1;
    if (button == 1) {
        // The left button opens the editor over the number box and adds a step elsewhere on the
        // row. A pending EditRequest opens the editor wherever the double-click lands, and is used
        // up by it.
        if (mHover == 3 || EditRequest) {
            EditRequest = false;
            mPopup->CurrentDeviceRow = this;
            mPopup->OpenCountEditor(this);
        } else {
            SetCount(std::min(mCount + step, kMaxCount));
        }
    } else if (button == 2) {
        // The right button takes a step away, except over the number box, where it does nothing.
        if (mHover == 3) return;
        SetCount(std::max(mCount - step, 0));
    }
    SetDirty();
}

void GMPGO_DeviceItem::Rebuild() {
    const bool current = mPopup->CurrentDeviceType == mIndex;
    const float x1 = mRect.x1, y1 = mRect.y1, x2 = mRect.x2, y2 = mRect.y2 - 6;
    // An arrow lights up only while it can still change the count, so plus goes dark at kMaxCount
    // and minus at 0.
    const bool plusHot = mHover == 1 && mCount < kMaxCount, minusHot = mHover == 2 && mCount > 0;
    mPlusBox->SetRect({x2 - 14, y1, x2, y2}, plusHot ? kEdgeHot : kEdge, plusHot ? kFillHot : 0);
    AddTexturedRectCentered(mPlus, {x2 - 7, (y1 + y2) / 2}, mTexPlus, kWhite, 65);
    mMinusBox->SetRect({x2 - 30, y1, x2 - 16, y2}, minusHot ? kEdgeHot : kEdge, minusHot ? kFillHot : 0);
    AddTexturedRectCentered(mMinus, {x2 - 23, (y1 + y2) / 2}, mTexMinus, kWhite, 65);
    mNumberBox->SetRect({x2 - 82, y1, x2 - 32, y2}, current ? kEdgeHot : kEdge, current ? kFillHot : 0);
    mNameBox->SetRect({x1, y1, x2 - 84, y2}, current ? kEdgeHot : kEdge, current ? kFillHot : 0);
    char number[20];
    std::snprintf(number, sizeof number, "%i", mCount);
    const float lh = GuiFontSmall ? GuiFontSmall->LineHeight() : 12;
    const float ty = std::round((y1 + y2) / 2 - lh / 2);
    // x2 - 57 is the middle of the number box, which runs from x2 - 82 to x2 - 32.
    mNumber->SetTextCentered({x2 - 57, (y1 + y2) / 2}, number, current ? kWhite : kDim, GuiFontSmall, 20);
    mName->SetText({x1 + 4, ty}, mNameText.c_str(), current ? kWhite : kDim, GuiFontSmall, 256);
    guiListItem::Rebuild();
}

void GMPGO_DeviceItem::Draw() {
    mNameBox->Draw();
    mName->Draw();
    // While the editor has the focus it lies over this row's number box, so the row leaves out its
    // own box and number to keep them from showing through.
    const bool editing = mPopup->CurrentDeviceType == mIndex && mPopup->CountEditor() && mPopup->CountEditor()->Focused();
    if (!editing) {
        mNumberBox->Draw();
        mNumber->Draw();
    }
    // With the stock locked the arrows vanish altogether. Otherwise their boxes stay and only the
    // arrow that has reached its limit is left out.
    if (mPopup->DevTypeStockEditable()) {
        mMinusBox->Draw();
        if (mCount > 0) mMinus->Draw();
        mPlusBox->Draw();
        if (mCount <= kMaxCount - 1) mPlus->Draw();
    }
}

// ---------------------------------------------------------------------------
// Team tabs and the settings button
// ---------------------------------------------------------------------------

GMPGO_ShipDevTeamTab::GMPGO_ShipDevTeamTab(GMPGO_ShipDevPopup* popup, int team, const guiPoint& at)
    : guiStateButton(team == 1 ? "TeamTabA" : "TeamTabB", popup, {at.x, at.y, at.x + 10, at.y + 10}, popup),
      mPopup(popup),
      mTeam(team),
      mCaption(UpperText(team == 1 ? "mpcap_lob_TeamA" : "mpcap_lob_TeamB")) {
    SetTooltipKeys(this, team == 1 ? "mplobby_cfgteama" : "mplobby_cfgteamb");
}

GMPGO_ShipDevTeamTab::~GMPGO_ShipDevTeamTab() {
    for (DTexture** t : {&mTex, &mTexHov, &mTexSel}) GuiReleaseTexture(*t);
}

void GMPGO_ShipDevTeamTab::SetupStates() {
    guiStateButton::SetupStates();
    const char* base = mTeam == 1 ? "GUI\\MP\\GameOptions\\TabTeamA" : "GUI\\MP\\GameOptions\\TabTeamB";
    // Each texture is loaded only if it is not yet held, so running the setup again takes no
    // second reference.
    if (!mTex) mTex = GuiTextureOrAssert(base, "tex");
    if (!mTexHov) mTexHov = GuiTextureOrAssert((std::string(base) + "Hov").c_str(), "texhov");
    if (!mTexSel) mTexSel = GuiTextureOrAssert((std::string(base) + "Sel").c_str(), "texsel");
    // States 0 and 1 use the plain picture, 3 the hovered one, and 2 and 4 the selected one.
    DTexture* looks[kStates] = {mTex, mTex, mTexSel, mTexHov, mTexSel};
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = looks[s];
        mLooks[s].Caption = mCaption.c_str();
    }
    SizeToPicture(*this, mTex);
}

// Read from the popup rather than stored, so the two tabs can never both appear checked.
bool GMPGO_ShipDevTeamTab::IsChecked() { return mPopup->ShownTeamNumber() == mTeam; }

void GMPGO_ShipDevTeamTab::OnClick() {
    // A click on the tab already shown is ignored, which spares a refill of both lists.
    if (mPopup->ShownTeamNumber() != mTeam) mPopup->SelectTeam(mTeam);
}

void GMPGO_ShipDevTeamTab::GetCaptionPos(const GuiButtonLook& look, guiPoint* out) {
    guiStateButton::GetCaptionPos(look, out);
    out->y += 2;
}

GMPGO_ShipDevBtn::GMPGO_ShipDevBtn(GSMP_Games* screen, const guiRect& box)
    : guiStateButton("ShipDevBtn", nullptr, {0, 0, 10, 10}, screen),
      mScreen(screen),
      mCaption(UpperText("mpcap_go_Settings")) {
    mTex = GuiTextureOrAssert("GUI\\MP\\GameOptions\\BtnSettings", "mTexBtn");
    const float w = TexImageWidth(mTex), h = TexImageHeight(mTex);
    // The corner is worked out from the picture's size, as SizeToPicture later keeps it and grows
    // the button to the right and down. With a box ending at 500 and a picture 100 wide, the
    // button runs from 392 to 492.
    SetRect({box.x2 - w - 8, box.y2 - h, box.x2 - w - 8 + 10, box.y2 - h + 10});
    UpdateAbsoluteRect();
    screen->Controls().Add(this);
    SetTooltipKeys(this, "mpgcsc_set_buttons");
    CreateBuffers();
}

GMPGO_ShipDevBtn::~GMPGO_ShipDevBtn() {
    GuiReleaseTexture(mTex);
    GuiReleaseTexture(mTexHov);
}

void GMPGO_ShipDevBtn::SetupStates() {
    guiStateButton::SetupStates();
    if (!mTexHov) mTexHov = GuiTextureOrAssert("GUI\\MP\\GameOptions\\BtnSettingsHov", "mTexBtnHov");
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = s == 3 || s == 4 ? mTexHov : mTex;
        mLooks[s].Caption = mCaption.c_str();
    }
    // State 0 is drawn at about half opacity, picture and caption alike.
    mLooks[0].BackgroundColor = mLooks[0].CaptionColor = 0x80FFFFFFu;
    SizeToPicture(*this, mTex);
}

void GMPGO_ShipDevBtn::OnClick() { mScreen->OpenShipDevPopup(); }

void GMPGO_ShipDevBtn::GetCaptionPos(const GuiButtonLook& look, guiPoint* out) {
    guiStateButton::GetCaptionPos(look, out);
    out->y -= 3;
}

// ---------------------------------------------------------------------------
// The popup
// ---------------------------------------------------------------------------

GMPGO_ShipDevPopup::GMPGO_ShipDevPopup(GSMP_Games* screen, const guiRect& rect)
    : guiControl("ShipDevPopup", nullptr, rect, screen), mScreen(screen) {
    screen->Controls().Add(this);
    UpdateAbsoluteRect();
    // Children are laid out in popup coordinates, so from here on only the popup's width and
    // height matter.
    const float W = rect.x2 - rect.x1, H = rect.y2 - rect.y1;
    mCountCaption = UpperText("mpcap_go_ShipSelCountCap");

    mTabA = new GMPGO_ShipDevTeamTab(this, 1, {20, 1});
    mTabA->CreateBuffers();
    // Tab B starts at tab A's right edge. The width is read after CreateBuffers because the
    // constructor gives the tab a provisional width of 10.
    mTabB = new GMPGO_ShipDevTeamTab(this, 2, {20 + (mTabA->Rect().x2 - mTabA->Rect().x1), 1});
    mTabB->CreateBuffers();

    auto civCombo = [&](float y, const char* caption, const char* tip) {
        const std::string text = Upper(GetText(caption));
        auto* c = new GComboBox(192, screen, {W - 400, y, W - 8, y + 20}, text.c_str(), this);
        // Entry i stands for CivilizationChoices[i]; SetCivilization, OnCombo and ChoiceIndex
        // depend on that order. A civilization without a record still gets an entry, with an empty
        // name, so that later entries keep their positions.
        for (int i = 0; i < GSMP_Games::CivilizationChoiceCount; ++i) {
            const int civ = GSMP_Games::CivilizationChoices[i];
            const std::string name =
                civ == -1 ? std::string(GetText("mpcap_go_CivAny"))
                          : Upper(Universe && civ >= 0 && civ < kCivilizationCount ? ShownName(Universe->Civilizations[civ]) : "");
            c->AddItem(name.c_str());
        }
        SetTooltipKeys(c, tip);
        return c;
    };
    mCivCombo = civCombo(5, "mpcap_go_Civilization", "mpgctt_civil");
    mCivFilterCombo = civCombo(29, "mpcap_go_CivFilter", "mpgctt_filter");

    // Two equal columns with margins and a gap of 8, rounded to whole units. A width of 800 gives
    // 388 each: ships from 8 to 396, devices from 404 to 792.
    const float t = std::floor((W - 24) / 2 + 0.5f);
    mShipArea = {8, 54, 8 + t, H - 40};
    mDeviceArea = {mShipArea.x2 + 8, 54, W - 8, H - 40};
    auto area = [&](const guiRect& a, const char* listName, const char* barName, guiList*& list,
                    guiQuarnScrollBar*& bar) {
        // The top 45 units of an area are kept for its header, count label and filter combo. The
        // scroll bar takes the rightmost 20, with a gap of 4 to the list.
        list = new guiList(listName, this, {a.x1 + 4, a.y1 + 45, a.x2 - 24, a.y2 - 4}, this);
        list->SetMultipleSelection(false);
        bar = new guiQuarnScrollBar(GuiBarRightListB, barName, this, {a.x2 - 20, a.y1 + 45, a.x2, a.y2 - 4}, list);
        list->SetScrollBar(bar);
    };
    area(mShipArea, "lstShips", "sbShips", mShips, mShipBar);
    area(mDeviceArea, "lstDevices", "sbDevices", mDevices, mDeviceBar);
    auto filterCombo = [&](const guiRect& a, const char* tip) {
        const std::string caption = UpperText("mpcap_go_ShowFilterCap");
        auto* c = new GComboBox(100, screen, {a.x2 - 258, a.y1 + 20, a.x2 - 8, a.y1 + 40}, caption.c_str(), this);
        // The order fixes the filter codes that the fill methods compare with: 0 all, 1 only
        // chosen or stocked, 2 only the others.
        for (const char* id : {"mpcap_go_ShowFilter_All", "mpcap_go_ShowFilter_Sel", "mpcap_go_ShowFilter_Unsel"}) {
            const std::string item = UpperText(id);
            c->AddItem(item.c_str());
        }
        SetTooltipKeys(c, tip);
        return c;
    };
    mShipFilterCombo = filterCombo(mShipArea, "mpgctt_showst");
    mDeviceFilterCombo = filterCombo(mDeviceArea, "mpgctt_showdt");
    // A placeholder; the first fill of the ship list replaces it.
    mCountText = "SELECTED: {1}5{0}/{1}8";

    GuiStyleDesc style = DefaultGuiStyle;
    style.Font = GuiFontSmall;
    style.MaxLength = 3;
    mCountEditor = new guiEditor(style, "edDevCnt", this, {0, 0, 50, 14}, this);
    mCountEditor->SetCharset(5);
    // Both keys come back as EditorKey notifications, which OnNotify hands to OnCountEditKey.
    mCountEditor->SetNotifyKeys(kEnter, kEsc);
    mCountEditor->Hide(false);

    // Created at the origin to learn its size, then moved to the bottom edge, 20 units from the
    // right. In a popup 800 wide, buttons 200 wide end up at 580 to 780.
    mOKCancel = new GMP_OKCancel(screen, this, {0, 0});
    const float pw = mOKCancel->Rect().x2 - mOKCancel->Rect().x1, ph = mOKCancel->Rect().y2 - mOKCancel->Rect().y1;
    mOKCancel->SetRect({W - pw - 20, H - ph, W - 20, H});
    mOKCancel->UpdateAbsoluteRect();

    mShipZone = {mShipArea.x1, mShipArea.y1, mShipArea.x1 + 180, mShipArea.y1 + 30};
    mDeviceZone = {mDeviceArea.x1, mDeviceArea.y1, mDeviceArea.x1 + 180, mDeviceArea.y1 + 30};
    mFrame = new guiFrameBox;
    mShipHeader = new GBoxTitle;
    mDeviceHeader = new GBoxTitle;
    mCountVb = new guiVertexBuffer(true, 4 * 64, 6 * 64, GuiTriangleList);
}

GMPGO_ShipDevPopup::~GMPGO_ShipDevPopup() {
    // The rows talk to the popup as they go: they go while it is whole.
    mShips->DeleteAllItems();
    mDevices->DeleteAllItems();
    delete mFrame;
    delete mShipHeader;
    delete mDeviceHeader;
    delete mCountVb;
}

bool GMPGO_ShipDevPopup::ShipTypesEditable() const {
    return (mScreen->WorkingSettings.EditableMask & mpedit::ShipTypes) != 0;
}

bool GMPGO_ShipDevPopup::DevTypeStockEditable() const {
    return (mScreen->WorkingSettings.EditableMask & mpedit::DevTypeStock) != 0;
}

// Gives the combo entry for a civilization, or -1 when it is not among the choices.
int GMPGO_ShipDevPopup::ChoiceIndex(int civilization) const {
    for (int i = 0; i < GSMP_Games::CivilizationChoiceCount; ++i)
        if (GSMP_Games::CivilizationChoices[i] == civilization) return i;
    return -1;
}

// Prepares the popup for a new round of editing but does not show it. The settings are copied, so
// whatever was left from an earlier cancelled round is overwritten here.
void GMPGO_ShipDevPopup::Open() {
    const MPGameSettings& s = mScreen->WorkingSettings;
    const uint32_t m = s.EditableMask;
    mScreen->EnableMenuItems(false);
    // A second team exists only if its TeamId is not 0. Without one the tabs are hidden, mTeamB
    // keeps its old contents, and OnNotify must not write it back.
    if (s.Teams[2].TeamId != 0) {
        mTeamCount = 2;
        mTabA->Show(false);
        mTabB->Show(false);
        mTeamB = s.Teams[2];
    } else {
        mTeamCount = 1;
        mTabA->Hide(false);
        mTabB->Hide(false);
    }
    // Setting a combo can notify the popup just as a choice by the player does. The flag makes
    // OnCombo swallow that, which would otherwise refill lists or wipe the team halfway through.
    mUpdating = true;
    mShownNumber = 1;
    mTeamA = s.Teams[1];
    mShown = &mTeamA;
    if (ChoiceIndex(mTeamA.Civilization) < 0) mTeamA.Civilization = 0;
    mCivFilter = -1;
    mCivFilterCombo->SetCurrent(0);
    mCivCombo->SetEnabled((m & mpedit::Civilization) != 0);
    // A locked list starts with only the chosen types or stocked devices, as the others could not
    // be picked anyway; an editable one starts with all.
    mShipFilter = (m & mpedit::ShipTypes) ? 0 : 1;
    mDeviceFilter = (m & mpedit::DevTypeStock) ? 0 : 1;
    mShipFilterCombo->SetCurrent(mShipFilter);
    mDeviceFilterCombo->SetCurrent(mDeviceFilter);
    if (mCountEditor->Visibility() == GuiShown) mCountEditor->Hide(false);
    mUpdating = false;
    SetDirty();
    SelectTeam(1);
}

// Any number but 2 means team 1. Edits to the team left behind stay in its working copy, as only
// the pointer moves. mShown has to be set before the fills because the rows read the team through
// it.
void GMPGO_ShipDevPopup::SelectTeam(int team) {
    mShownNumber = team == 2 ? 2 : 1;
    mUpdating = true;
    CurrentDeviceType = 0;
    CurrentShipType = 0;
    mShown = mShownNumber == 1 ? &mTeamA : &mTeamB;
    int index = ChoiceIndex(mShown->Civilization);
    if (index < 0) {
        // A civilization the universe does not define shows as "any".
        mShown->Civilization = 0;
        index = 0;
    }
    mCivCombo->SetCurrent(index);
    FillShipList();
    FillDeviceList();
    mUpdating = false;
}

// Choosing a civilization empties the team's ship types and device stock, since entries made for
// another civilization might not fit and would no longer be listed. An index outside the choices
// changes nothing.
void GMPGO_ShipDevPopup::SetCivilization(int choice) {
    if (choice < 0 || choice >= GSMP_Games::CivilizationChoiceCount) return;
    const int civ = GSMP_Games::CivilizationChoices[choice];
    mShown->Civilization = civ;
    mShown->ShipTypeCount = 0;
    std::fill(std::begin(mShown->ShipTypes), std::end(mShown->ShipTypes), 0);
    std::fill(std::begin(mShown->DevTypeStock), std::end(mShown->DevTypeStock), 0);
    mUpdating = true;
    mShipFilter = mDeviceFilter = 0;
    mShipFilterCombo->SetCurrent(0);
    mDeviceFilterCombo->SetCurrent(0);
    // With one civilization fixed, another filter would leave nothing: for team 1 and filter 2, a
    // record would have to be of civilization 2 and also fit 1. The filter is therefore reset, and
    // its combo is usable only while the team's civilization is -1.
    if (civ != -1 && mCivFilter != -1) {
        mCivFilter = -1;
        mCivFilterCombo->SetCurrent(0);
    }
    mCivFilterCombo->SetEnabled(civ == -1);
    mUpdating = false;
    FillShipList();
    FillDeviceList();
}

void GMPGO_ShipDevPopup::FillShipList() {
    // The row objects are about to be given other records, so an old pointer could name the wrong
    // type.
    CurrentShipRow = nullptr;
    RowRefill<GMPGO_ShipItem> rows(mShips, this, mSpareRows);
    const int ct = mShown->Civilization;
    for (int i = 0; Universe && i < kShipTypeCount; ++i) {
        const UShipType& t = Universe->ShipTypes[i];
        if (t.ID == 0) continue;
        const int cs = ShipCivilization(t);
        if (!CivilizationFits(cs, ct) || !t.Available) continue;
        const bool chosen = std::find(mShown->ShipTypes, mShown->ShipTypes + mShown->ShipTypeCount, t.ID) !=
                            mShown->ShipTypes + mShown->ShipTypeCount;
        if ((mShipFilter == 1 && !chosen) || (mShipFilter == 2 && chosen)) continue;
        // The filter wants an exact match: types of civilization -1 fit each team but drop out
        // once a particular civilization is chosen here.
        if (mCivFilter != -1 && mCivFilter != cs) continue;
        rows.Add(i);
    }
    UpdateCountLabel();
}

// Works as FillShipList does, except that a device counts as selected when its stock is above 0.
// Without a universe the list ends up empty.
void GMPGO_ShipDevPopup::FillDeviceList() {
    CurrentDeviceRow = nullptr;
    RowRefill<GMPGO_DeviceItem> rows(mDevices, this, mSpareRows);
    const int ct = mShown->Civilization;
    for (int i = 0; Universe && i < kDeviceTypeCount; ++i) {
        const UDeviceType& d = Universe->DeviceTypes[i];
        if (d.ID == 0) continue;
        if (!CivilizationFits(d.Civilization, ct) || !d.Available) continue;
        const bool stocked = mShown->DevTypeStock[i] > 0;
        if ((mDeviceFilter == 1 && !stocked) || (mDeviceFilter == 2 && stocked)) continue;
        if (mCivFilter != -1 && mCivFilter != d.Civilization) continue;
        rows.Add(i);
    }
}

void GMPGO_ShipDevPopup::UpdateCountLabel() {
    char text[160];
    // The braces select the colour of what follows: five chosen types read "{1}5 {0}/ {1}" and
    // then the limit, with only the slash in white. Text too long for the buffer is cut off.
    std::snprintf(text, sizeof text, "%s: {1}%i {0}/ {1}%i", mCountCaption.c_str(), int(mShown->ShipTypeCount),
                  kMaxShipTypes);
    mCountText = text;
    SetDirty();
}

bool GMPGO_ShipDevPopup::CanAddShipType() const {
    return ShipTypesEditable() && mShown->ShipTypeCount < kMaxShipTypes;
}

// Removing closes the gap and keeps the order: taking 7 out of 4, 7, 9 leaves 4, 9, 0 with a count
// of 2. A new ID goes to the end, and with the list full nothing is added. The search range is
// clamped so that a count from the settings cannot lead past the array.
void GMPGO_ShipDevPopup::ToggleShipType(int id) {
    MPTeamSettings& t = *mShown;
    int32_t* end = t.ShipTypes + std::clamp(int(t.ShipTypeCount), 0, kMaxShipTypes);
    int32_t* at = std::find(t.ShipTypes, end, id);
    if (at != end) {
        std::copy(at + 1, end, at);
        *(end - 1) = 0;
        --t.ShipTypeCount;
    } else if (t.ShipTypeCount < kMaxShipTypes) {
        t.ShipTypes[t.ShipTypeCount++] = id;
    }
    // Reaching or leaving the limit changes whether the other rows offer a mark, so redrawing the
    // toggled row alone would not do.
    for (int32_t i = 0; i < mShips->ItemCount(); ++i) mShips->Item(i)->SetDirty();
    UpdateCountLabel();
}

// Returns true for the popup's own combos even while mUpdating is set, so the caller takes the
// message as handled; other combos are left to it.
bool GMPGO_ShipDevPopup::OnCombo(guiControl* combo) {
    if (combo != mCivCombo && combo != mCivFilterCombo && combo != mShipFilterCombo && combo != mDeviceFilterCombo)
        return false;
    if (mUpdating) return true;
    if (combo == mCivCombo) {
        SetCivilization(mCivCombo->Current());
    } else if (combo == mCivFilterCombo) {
        const int i = mCivFilterCombo->Current();
        // With no valid entry selected the filter falls back to -1, which lets all civilizations
        // through.
        mCivFilter = i >= 0 && i < GSMP_Games::CivilizationChoiceCount ? GSMP_Games::CivilizationChoices[i] : -1;
        FillShipList();
        FillDeviceList();
    } else if (combo == mShipFilterCombo) {
        mShipFilter = mShipFilterCombo->Current();
        FillShipList();
    } else {
        mDeviceFilter = mDeviceFilterCombo->Current();
        FillDeviceList();
    }
    return true;
}

void GMPGO_ShipDevPopup::OpenCountEditor(GMPGO_DeviceItem* row) {
    CurrentDeviceRow = row;
    char text[8];
    std::snprintf(text, sizeof text, "%i", row->Count());
    mCountEditor->SetText(text);
    // The row's number box, in popup coordinates.
    const guiRect nb = row->NumberBox();
    const guiRect& rr = row->Rect();
    const guiRect& pa = AbsRect();
    // The row's rectangle is absolute and the number box relative to it, while the editor needs
    // popup coordinates. With the popup at 100, the row at 150 and the box at 200, the editor
    // starts at 250.
    mCountEditor->SetRect({rr.x1 + nb.x1 - pa.x1, rr.y1 + nb.y1 - pa.y1, rr.x1 + nb.x2 - pa.x1, rr.y1 + nb.y2 - pa.y1});
    mCountEditor->UpdateAbsoluteRect();
    mCountEditor->Show(false);
    mCountEditor->SetFocus();
}

void GMPGO_ShipDevPopup::OnCountEditKey(uint8_t key) {
    // Also catches a focus loss reported after Enter or Esc has hidden the editor, which would
    // otherwise be handled as a second key.
    if (mCountEditor->Visibility() != GuiShown) return;
    if (key == kEnter) {
        mCountEditor->Hide(false);
        // Empty text reads as 0 and so clears the stock; larger numbers are clamped by SetCount.
        const int n = std::atoi(mCountEditor->Text().c_str());
        // A refill sets the current row to null, and then the typed number has nowhere to go and
        // is dropped.
        if (CurrentDeviceRow) CurrentDeviceRow->SetCount(n);
    } else if (key == kEsc) {
        mCountEditor->Hide(false);
    }
}

// Enter opens the editor on the current device row, but is passed on when there is none or the
// editor has the focus. Esc is always taken: it closes the popup without saving, unless the editor
// is focused, in which case the popup stays open.
bool GMPGO_ShipDevPopup::OnKey(uint8_t key) {
    if (key == kEnter) {
        if (CurrentDeviceRow && !mCountEditor->Focused()) {
            CurrentDeviceRow->EditRequest = true;
            OpenCountEditor(CurrentDeviceRow);
            return true;
        }
        return false;
    }
    if (key == kEsc) {
        if (!mCountEditor->Focused()) Hide(false);
        return true;
    }
    return false;
}

bool GMPGO_ShipDevPopup::OnNotify(guiControl* sender, int32_t code, intptr_t data) {
    if (sender == mOKCancel && code == GMP_OKCancel::MsgOK) {
        // The only place where the edits reach the screen's settings. Whole team records are
        // copied, and the second only when Open found a second team.
        mScreen->WorkingSettings.Teams[1] = mTeamA;
        if (mTeamCount == 2) mScreen->WorkingSettings.Teams[2] = mTeamB;
        Hide(false);
        return true;
    }
    if (sender == mOKCancel && code == GMP_OKCancel::MsgCancel) {
        Hide(false);
        return true;
    }
    if (sender == mCountEditor) {
        if (code == EditorKey) {
            // For this code the data is a pointer to the key event, so the code has to be tested
            // before the cast.
            OnCountEditKey(reinterpret_cast<const EditorKeyEvent*>(data)->Key);
            return true;
        }
        if (code == EditorFocusLost) {
            // Leaving the editor by a click elsewhere counts as Esc: the typed number is discarded
            // and the old count stays.
            OnCountEditKey(kEsc);
            return true;
        }
        return false;
    }
    if (sender == mOKCancel && code == GMP_OKCancel::MsgQueryChecked) return false;
    return false;
}

void GMPGO_ShipDevPopup::GetTooltip(const guiPoint& local, my_string& out) {
    // The zones cover the left part of the two area headers, in popup coordinates like the point
    // passed in.
    if (PointInside(mShipZone, local))
        out = GetText("mpgctt_selectst");
    else if (PointInside(mDeviceZone, local))
        out = GetText("mpgctt_selecdt");
    else
        guiControl::GetTooltip(local, out);
}

void GMPGO_ShipDevPopup::Rebuild() {
    const guiRect& a = mAbsRect;
    mFrame->SetRect(a, kEdge, kPopupFill);
    // The captions are looked up on each rebuild because the lock state comes from the screen's
    // current settings, not from a copy taken in Open.
    mShipCaption = UpperText(ShipTypesEditable() ? "mpcap_go_ShipTypes" : "mpcap_go_ShipTypesLocked");
    mDeviceCaption = UpperText(DevTypeStockEditable() ? "mpcap_go_DevTypes" : "mpcap_go_DevTypesLocked");
    // The areas are stored relative to the popup while geometry is built in absolute coordinates,
    // so a move of the popup needs a rebuild.
    auto abs = [&](const guiRect& r) { return guiRect{a.x1 + r.x1, a.y1 + r.y1, a.x1 + r.x2, a.y1 + r.y2}; };
    mShipHeader->Build(abs(mShipArea), mShipCaption.c_str());
    mDeviceHeader->Build(abs(mDeviceArea), mDeviceCaption.c_str());
    // The label stops at x2 - 260, just short of the filter combo that starts at x2 - 258.
    const guiRect label = abs({mShipArea.x1 + 4, mShipArea.y1 + 27, mShipArea.x2 - 260, mShipArea.y1 + 42});
    mCountVb->SetColorCodedText(label, mCountText.c_str(), kCountColours, 2, GuiFontSmall);
    mDirty = false;
}

void GMPGO_ShipDevPopup::OnDraw(int phase) {
    // The frame, headers and label belong to phase 0; drawing them in other phases too would
    // repeat the translucent background.
    if (phase != 0) return;
    mFrame->Draw();
    mShipHeader->Render();
    mDeviceHeader->Render();
    mCountVb->Draw();
}
