/*
 * Shows and runs the two lists of the refit screen: device types grouped by category, and one card
 * for each slot of the ship. Both ask a shared RefitOps for ship, stock, price and budget, so the
 * same rows serve campaign and multiplayer. Selecting a card dims the device types that do not fit
 * it, and selecting a type marks the slots that could take it; one selection clears the other.
 * Input handlers only change state, mark rows dirty and raise the list's level; Rebuild then makes
 * the geometry that Draw puts out.
 */
#include "screens/fleet/config/refitlists.h"

#include <algorithm>
#include <cstdio>

#include "basic/core/error.h"

#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guigeometry.h"
#include "screens/fleet/config/shipconfig.h"
#include "screens/fleet/config/shipfit.h"
#include "screens/fleet/config/shiprefit.h"
#include "screens/fleet/fleetlogic.h"
#include "screens/frame/gsbase.h"
#include "screens/fleet/gsfleet.h"
#include "screens/frame/screencolours.h"
#include "script/texts.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

const TypeTag GSFL_SCDevRow::Class = NewTypeTag();
const TypeTag GSFL_SCSlotCard::Class = NewTypeTag();
QUARN_DEFINE_TYPE_TAG(GSFL_SCDevList)
QUARN_DEFINE_TYPE_TAG(GSFL_SCSlotList)

namespace {

// Only the letters a to z change; every other byte, such as those of an accented letter, stays as
// it is.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

constexpr uint32_t kGrey = 0xFF797979u;

// The upper-cased caption of a device category row.
const char* CategoryCaption(int category) {
    // An index outside the table, such as -1 for no category, gives an empty caption.
    if (category < 0 || category >= fleet::kDeviceCategories) return "";
    char id[64];
    std::snprintf(id, sizeof id, "fltcap_devcat_%s", fleet::DeviceCategories[category].Name);
    return GetTextUpper(id);
}

}  // namespace

// ---------------------------------------------------------------- device rows

GSFL_SCDevRow::GSFL_SCDevRow(fleet::RefitOps* refit, int category, const UDeviceType* type)
    : mRefit(refit), mCategory(category), mType(type) {
    // A row with a type is a device row; one without is the head of its category. The two kinds
    // load different textures, and the rest of the class tells them apart by mType.
    if (type) {
        mName = Upper(type->ShownName());
        // The order matters: Rebuild takes three neighbouring pieces starting at 0 for the plain
        // look, 3 for the selected one and 6 for the grey one.
        static const char* const kNames[9] = {"Gui\\Fleet\\DevLeft",      "Gui\\Fleet\\DevTile",      "Gui\\Fleet\\DevRight",
                                              "Gui\\Fleet\\DevLeftSel",   "Gui\\Fleet\\DevTileSel",   "Gui\\Fleet\\DevRightSel",
                                              "Gui\\Fleet\\DevLeft_Grey", "Gui\\Fleet\\DevTile_Grey", "Gui\\Fleet\\DevRight_Grey"};
        static const char* const kFields[9] = {"mTexLeft",    "mTexTile",    "mTexRight",    "mTexLeftSel", "mTexTileSel",
                                               "mTexRightSel", "mTexLeftGrey", "mTexTileGrey", "mTexRightGrey"};
        for (int i = 0; i < 9; ++i) mTex[i] = GuiTextureOrAssert(kNames[i], kFields[i]);
    } else {
        char id[64];
        std::snprintf(id, sizeof id, "fltcap_devcat_%s", fleet::DeviceCategories[category].Name);
        mName = GetTextUpper(id);
        // Here 6 and 7 are the arrows, not a grey look, so a head must never be drawn with look 6.
        static const char* const kNames[8] = {"Gui\\Fleet\\DevCatLeft",    "Gui\\Fleet\\DevCatTile",    "Gui\\Fleet\\DevCatRight",
                                              "Gui\\Fleet\\DevCatLeftSel", "Gui\\Fleet\\DevCatTileSel", "Gui\\Fleet\\DevCatRightSel",
                                              "Gui\\Fleet\\ArrowUp",       "Gui\\Fleet\\ArrowDown"};
        static const char* const kFields[8] = {"mTexLeft",    "mTexTile",    "mTexRight", "mTexLeftSel",
                                               "mTexTileSel", "mTexRightSel", "mTexArrowUp", "mTexArrowDown"};
        for (int i = 0; i < 8; ++i) mTex[i] = GuiTextureOrAssert(kNames[i], kFields[i]);
    }
    mTexBox = GuiTextureOrAssert("Gui\\Fleet\\DevCatBox", "mTexBox");
    // The full height: the left piece and 4 pixels.
    mFull = mHeight = TexImageHeight(mTex[0]) + 4;
    // Quads 0 to 2 are the bar's left, middle and right pieces; a head has a fourth for the box
    // behind its icon.
    for (int i = 0; i < (mType ? 3 : 4); ++i) mFrame.AddQuad(nullptr, kWhite);
    // Each character takes 4 vertices and 6 indices, so 256 and 384 hold 64 characters and the two
    // number buffers hold 12. Rebuild passes the same limits with its texts; raise both together.
    mBuf = new guiVertexBuffer(false, 256, 384, GuiTriangleList);
    mQty = new guiVertexBuffer(false, 4 * 12, 6 * 12, GuiTriangleList);
    mPrice = new guiVertexBuffer(false, 4 * 12, 6 * 12, GuiTriangleList);
    mLines = new guiVertexBuffer(false, 4, GuiLineList);
    mIcon = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mArrow = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
}

GSFL_SCDevRow::~GSFL_SCDevRow() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    GuiReleaseTexture(mTexBox);
    delete mBuf;
    delete mQty;
    delete mPrice;
    delete mLines;
    delete mIcon;
    delete mArrow;
}

GSFL_SCDevList* GSFL_SCDevRow::DevList() const { return static_cast<GSFL_SCDevList*>(mList); }

int32_t GSFL_SCDevRow::Quantity() const { return mType ? mRefit->StockQuantity(mType->ID) : 0; }

// In multiplayer MayFit also looks at stock and budget, so a type that is sold out or too dear is
// not usable there. Callers still test quantity and price themselves, because another RefitOps
// need not do so.
bool GSFL_SCDevRow::Usable() const {
    return mType && mRefit->ShipTypeAllows(mType->ID) && fleet::HasFittingSlot(mRefit->Ship(), mType) &&
           mRefit->MayFit(*mType);
}

// A budget equal to the price is enough; without a ship nothing is affordable.
bool GSFL_SCDevRow::Affordable() const {
    return mType && mRefit->Ship() && mRefit->Budget() >= mRefit->Price(*mType);
}

// True while a slot is selected that cannot take this type. It only dims the row in Rebuild;
// clicks and drags do not ask for it.
bool GSFL_SCDevRow::Greyed() const {
    const GSFL_SCDevList* list = DevList();
    const UShip* ship = mRefit->Ship();
    return mType && list && ship && list->FitSlot() && !ship->CanFitDevice(mType->ID, list->FitSlot());
}

int GSFL_SCDevRow::HitTest(const guiPoint& p) {
    // The box column left of a device row's quantity does not react (the
    // multiplayer rows react over their whole width).
    return !mType || mRefit->Multiplayer() || p.x >= mRect.x1 + TexImageWidth(mTexBox) ? 1 : 0;
}

void GSFL_SCDevRow::OnButtonDown(uint8_t button, int32_t) {
    GSFL_SCDevList* list = DevList();
    if (button != 1 || !list) return;
    // This must come before the branches below: it clears the selected type and the fit slot, and
    // would undo a selection made by SelectDeviceType.
    list->ShowFitFor(0);
    if (!mType) {
        list->ToggleCategory(mCategory);
    } else if (Quantity() > 0 && Affordable() && (Usable() || !mRefit->Multiplayer())) {
        // A multiplayer row that cannot be used only shows its page.
        list->SelectDeviceType(mType->ID);
    } else if (list->Panel()) {
        list->Panel()->ShowDeviceInfo(mType);
    }
}

void GSFL_SCDevRow::OnDoubleClick(uint8_t button, int32_t) {
    if (button != 1 || mRefit->ReadOnly() || !Usable() || Quantity() < 1 || !Affordable()) {
        if (button == 1 && mType) LogPrint("refit: \"%s\" cannot be installed now", mName.c_str());
        return;
    }
    // The result is the slot number that was chosen, and 0 means that no slot would take the
    // device.
    if (!mRefit->InstallFromStockFirstFit(mType->ID)) {
        LogPrint("refit: no free slot takes \"%s\"", mName.c_str());
        GSBase::ShowFlashMessage(GetText("fltcap_warn_nosuitablemptyslot"));
    }
}

void GSFL_SCDevRow::GetTooltip(const guiPoint& rowPoint, my_string& out) {
    out = "";
    if (!mType) return;
    // The row point is relative to the row; the columns are absolute.
    const float x = rowPoint.x + mRect.x1;
    // The columns are tested from the right, so the first match is the one the point lies in. With
    // columns at 40, 68 and 280, x = 100 passes the price test, meets 100 >= 68 and gives the
    // device text; x = 30 gives none.
    const char* id = x >= mPriceX ? "fltt_StockCost" : x >= mNameX ? "fltt_StockDevices" : x >= mQtyX ? "fltt_StockQuantity" : nullptr;
    if (id) out = GetText(id);
}

bool GSFL_SCDevRow::QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) {
    // The same tests as for a double click, so a row that cannot be installed cannot be dragged
    // either. The drag data is the row's own address, which the slot card casts back after
    // checking the source.
    if (mRefit->ReadOnly() || !Usable() || Quantity() < 1 || !Affordable()) return false;
    *data = reinterpret_cast<intptr_t>(this);
    *mode = 2;
    return true;
}

void GSFL_SCDevRow::UpdateDragImage(const guiPoint& mouse, intptr_t, guiControl* target, bool accepted) {
    if (GSFL_SCDevList* list = DevList(); list && list->Panel())
        list->Panel()->SetDragCaption(mouse, mName.c_str(), target && accepted);
}

void GSFL_SCDevRow::DrawDragImage(int phase, intptr_t, guiControl*, bool) {
    if (GSFL_SCDevList* list = DevList(); phase == 0 && list && list->Panel()) list->Panel()->DrawDragCaption();
}

// Opening and closing exclude each other, and the height is left alone, so a category toggled
// halfway through folding turns round from where it stands.
void GSFL_SCDevRow::StartClosing() {
    mOpening = false;
    mClosing = true;
}

void GSFL_SCDevRow::StartOpening() {
    mClosing = false;
    mOpening = true;
}

// The step grows with the full height, so a complete fold takes 1 / kFoldSpeed in the units of dt
// however tall the row is. Category heads do not fold.
void GSFL_SCDevRow::Update(float dt) {
    if (!mType || (!mOpening && !mClosing)) return;
    const float step = kFoldSpeed * mFull * dt;
    if (mOpening) {
        mHeight += step;
        if (mHeight >= mFull) {
            mHeight = mFull;
            mOpening = false;
        }
    } else {
        mHeight -= step;
        // The row is hidden once less than one pixel is left, which also ends the movement.
        if (mHeight < 1) {
            mClosing = false;
            SetVisible(false);
            return;
        }
    }
    mDirty = true;
    // Level 2 because the rows below have to move; where only the look of rows changes, level 1 is
    // raised.
    if (mList) mList->RaiseLevel(2);
}

void GSFL_SCDevRow::Rebuild() {
    const float x1 = mRect.x1, y1 = mRect.y1, x2 = mRect.x2;
    const float B = TexImageWidth(mTexBox);
    const GSFL_SCDevList* list = DevList();
    const bool usable = Usable();
    // A type can still be the selected one after it has stopped being usable; the row then takes
    // the grey look instead.
    const bool selected = mType && usable && list && list->SelectedType() == mType->ID;
    // Rows that cannot be taken now are dimmed (the multiplayer rows also
    // when out of stock but not usable); folding rows fade with their height.
    const bool outOfStock = Quantity() == 0 && (usable || mRefit->Multiplayer());
    // The reasons to dim do not add up: a row that is both sold out and too dear still gets 0.7,
    // not 0.49.
    const float factor = mType && (outOfStock || !Affordable() || Greyed()) ? 0.7f : 1.0f;
    // For example, a row folded to 15 of 30 pixels and dimmed by 0.7 gets 15 / 30 * 0.7 * 255 =
    // 89.25, so an alpha of 89.
    const float a = std::clamp(GetHeight() / mFull * factor * 255.0f, 0.0f, 255.0f);
    const uint32_t alpha = uint32_t(a) << 24;
    mFrameColour = alpha | 0x00FFFFFFu;
    // The index of the first of three bar textures. The test of mType keeps heads at 0, since
    // their textures from 6 on are arrows.
    const int look = mType && !usable ? 6 : selected ? 3 : 0;
    AddThreeSliceBar(mFrame, 0, {x1 + B, y1, x2, y1 + TexImageHeight(mTex[look])}, mTex[look], mTex[look + 1],
                     mTex[look + 2], mFrameColour, 69);
    const float midY = y1 + TexImageHeight(mTex[0]) / 2;
    if (mType) {
        // The price column stands 20 pixels from the right end, room for
        // three digits; a longer price (drawn whole) starts as far left as
        // it needs to end 2 pixels inside the row instead of being cut by
        // the row's edge.
        char priceText[16];
        std::snprintf(priceText, sizeof priceText, "%d", mRefit->Price(*mType));
        const float priceWidth = GuiFontSmall ? float(GuiFontSmall->Measure(priceText, -1)) : 0.0f;
        mQtyX = x1 + B;
        mNameX = x1 + B + 28;
        // With x2 = 300, a price 15 pixels wide starts at min(280, 283) = 280, and one 30 pixels
        // wide at min(280, 268) = 268.
        mPriceX = std::min(x2 - 20, x2 - 2 - priceWidth);
        // Whole numbers however many digits they have.
        char n[16];
        std::snprintf(n, sizeof n, "%d", Quantity());
        char line[160];
        std::snprintf(line, sizeof line, "%d  %s  %d", Quantity(), mName.c_str(), mRefit->Price(*mType));
        mText = line;
        mNumberColour = !usable ? kGrey : selected ? (alpha | 0x00FFFFFFu) : (alpha | 0x00C0C0C0u);
        const uint32_t price = !usable ? kGrey : selected ? (alpha | 0x00FFFFFFu) : (alpha | 0x0000B6EDu);
        mNameColour = usable ? (alpha | 0x00FFFFFFu) : (alpha | 0x00C4C4C4u);
        mQty->SetTextVCentered({mQtyX + 6, midY}, n, mNumberColour, GuiFontSmall, 12);
        mBuf->SetTextVCentered({mNameX, midY}, mName.c_str(), mNameColour, GuiFontSmall, 64);
        mPrice->SetTextVCentered({mPriceX, midY}, priceText, price, GuiFontSmall, 12);
        const uint32_t line_ = !usable ? kGrey : selected ? (alpha | 0x0000B6EDu) : (alpha | 0x005C84AEu);
        const float h = TexImageHeight(mTex[0]);
        // Two points make a line, so these four give two upright separators, each 4 pixels left of
        // the name or price column. The second moves along with a long price.
        const guiPoint pts[4] = {{mNameX - 4, y1 + 1}, {mNameX - 4, y1 + h - 1}, {mPriceX - 4, y1 + 1}, {mPriceX - 4, y1 + h - 1}};
        mLines->SetLines(pts, 4, line_, 66);
    } else {
        mText = mName;
        mNameColour = 0xFF00B6EDu;
        AddTexturedRect(mFrame.At(3), {x1, y1}, mTexBox, mFrameColour, 69);
        DTexture* icon = list && list->Panel() ? list->Panel()->CatIcon(mCategory) : nullptr;
        if (icon) {
            AddTexturedRectCentered(mIcon, {x1 + B / 2, y1 + TexImageHeight(mTexBox) / 2}, icon, alpha | 0x0000B6EDu, 69);
            mIcon->mVisible = true;
        } else {
            mIcon->mVisible = false;
        }
        // The up arrow (6) stands for an open category and the down arrow (7) for a folded one;
        // without a list the head counts as open.
        const bool expanded = !list || !list->Folded(mCategory);
        DTexture* arrow = mTex[expanded ? 6 : 7];
        AddTexturedRectCentered(mArrow, {x2 - TexImageWidth(arrow) / 2 - 10, y1 + 26}, arrow, 0xFF00B6EDu, 69);
        mBuf->SetTextVCentered({x1 + B + 6, y1 + 26}, mName.c_str(), mNameColour, GuiFontMedium, 64);
    }
    guiListItem::Rebuild();
}

void GSFL_SCDevRow::Draw() {
    mFrame.Draw();
    mBuf->Draw();
    if (mType) {
        mLines->Draw();
        mQty->Draw();
        mPrice->Draw();
    } else {
        if (mIcon->mVisible) mIcon->Draw();
        mArrow->Draw();
    }
}

GSFL_SCDevList::GSFL_SCDevList(GSFL_SCPanel* panel, const guiRect& rect, fleet::RefitOps* refit)
    : guiList("DL", panel, rect, nullptr), mPanel(panel), mRefit(refit) {}

// Makes all rows anew from the ship and the stock. The fold state lives in mFolded and not in the
// rows, so folded categories stay folded across a rebuild.
void GSFL_SCDevList::Build() {
    DeleteAllItems();
    UShip* ship = mRefit->Ship();
    if (!ship || !Universe) return;
    for (int row = 0; row < fleet::kDeviceCategories; ++row) {
        // The head is added before its rows so that it stands above them, and is deleted again
        // below when the category turns out to offer nothing.
        auto* head = new GSFL_SCDevRow(mRefit, row, nullptr);
        AddItem(head);
        int added = 0;
        for (int set : fleet::DeviceCategories[row].Sets) {
            if (!set) continue;
            for (int t = 1; t < kDeviceTypeCount; ++t) {
                const UDeviceType& type = Universe->DeviceTypes[t];
                // A table entry whose ID differs from its index is passed over, as are types
                // outside the set and types that the RefitOps does not offer.
                if (type.ID != t || !type.Sets[set] || !mRefit->OffersDevice(type)) continue;
                auto* item = new GSFL_SCDevRow(mRefit, row, &type);
                AddItem(item);
                // Rows of a folded category are still created, so that ToggleCategory can open
                // them without another build.
                if (mFolded[row]) item->SetVisible(false);
                ++added;
            }
        }
        if (!added) delete head;
    }
    if (mScrollTo) {
        // The returned type's row in view: the rows need their places first.
        for (int i = 0; i < ItemCount(); ++i)
            if (Row(i)->Type() && Row(i)->Type()->ID == mScrollTo && Row(i)->Visible()) {
                RaiseLevel(2);
                Relayout();
                Row(i)->ScrollIntoView();
                break;
            }
        // The request is good for one build, found or not; otherwise every later build would pull
        // the list back to this type.
        mScrollTo = 0;
    }
}

// Only notes the type. The scrolling waits for the next Build, because the row of a type that was
// out of stock may not exist yet.
void GSFL_SCDevList::TakeBack(int type) {
    mSelectedType = type;
    mScrollTo = type;
    RaiseLevel(1);
}

// Slot 0 ends the fit display: no row is greyed for a slot any more and nothing is scrolled. In
// either case the selected type is dropped, as a slot and a type are not selected together.
void GSFL_SCDevList::ShowFitFor(int slot) {
    mFitSlot = slot;
    mSelectedType = 0;
    const UShip* ship = mRefit->Ship();
    GSFL_SCDevRow *first = nullptr, *last = nullptr;
    for (int i = 0; i < ItemCount(); ++i) {
        GSFL_SCDevRow* row = Row(i);
        if (!row->Type()) continue;
        row->SetDirty();
        // Rows in folded categories are left out, since there is nothing of them to scroll to.
        if (slot && ship && row->Visible() && ship->CanFitDevice(row->Type()->ID, slot)) {
            if (!first) first = row;
            last = row;
        }
    }
    RaiseLevel(1);
    // The last fitting row, then the first: the first stays in view with as
    // many of the others below it as the list shows. The multiplayer list
    // keeps its place.
    if (mRefit->Multiplayer()) return;
    if (last && last != first) last->ScrollIntoView();
    if (first) first->ScrollIntoView();
}

// Marking the candidates also clears the selected slot. All rows are made dirty because the one
// selected before has to lose its look as well.
void GSFL_SCDevList::SelectDeviceType(int type) {
    mSelectedType = type;
    if (mSlots) mSlots->MarkDropCandidates(type);
    for (int i = 0; i < ItemCount(); ++i) Row(i)->SetDirty();
    RaiseLevel(1);
    // The range is checked before the table is indexed; type 0 means no selection and shows no
    // page.
    if (mPanel && type > 0 && type < kDeviceTypeCount && Universe) mPanel->ShowDeviceInfo(&Universe->DeviceTypes[type]);
}

void GSFL_SCDevList::ToggleCategory(int category) {
    if (category < 0 || category >= fleet::kDeviceCategories) return;
    mFolded[category] = !mFolded[category];
    for (int i = 0; i < ItemCount(); ++i) {
        GSFL_SCDevRow* row = Row(i);
        if (row->Category() != category) continue;
        if (!row->Type()) {
            row->SetDirty();  // the arrow turns
        } else if (mFolded[category]) {
            if (row->Visible()) row->StartClosing();
        } else {
            // A row still on its way to closing is visible and keeps its current height; only a
            // fully hidden one is given a starting height first.
            if (!row->Visible()) {
                row->SetHeightForOpening();
                row->SetVisible(true);
            }
            row->StartOpening();
        }
    }
    RaiseLevel(2);
}

// Only cards of the slot list that belongs to this list are taken; dropping one here removes its
// device.
bool GSFL_SCDevList::QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) {
    return mSlots && source == mSlots && data;
}

void GSFL_SCDevList::OnDrop(guiControl* source, intptr_t data, const guiPoint&) {
    if (!mSlots || source != mSlots || !data) return;
    // The dragged address is compared with the cards now in the list and not cast, so an address
    // that matches none does nothing. The index i is the place in the list, hence the question to
    // the card for its slot.
    for (int i = 0; i < mSlots->ItemCount(); ++i)
        if (reinterpret_cast<intptr_t>(mSlots->Item(i)) == data) mSlots->TakeOut(mSlots->Card(i)->Slot());
}

// ---------------------------------------------------------------- slot cards

GSFL_SCSlotCard::GSFL_SCSlotCard(fleet::RefitOps* refit, int slot, int position) : mRefit(refit), mSlot(slot) {
    char n[16];
    // The number on the card is its place in the list and not the slot index. When slot 38 is
    // empty it gets no card, and slot 39 is shown as 38.
    std::snprintf(n, sizeof n, "%02u", unsigned(position));
    mNumber = n;
    static const char* const kColours[2] = {"Blue", "Grey"};
    static const char* const kButtonColours[2] = {"", "Grey"};
    static const char* const kStates[4] = {"", "Hov", "Sel", "SelHov"};
    static const char* const kParts[3] = {"L", "M", "R"};
    char name[96];
    // The first index is the colour, the second the highlighted look, the third the piece. In
    // multiplayer, grey, highlighted and right gives SlotBkgMPGreyRHov.
    for (int c = 0; c < 2; ++c) {
        for (int h = 0; h < 2; ++h)
            for (int p = 0; p < 3; ++p) {
                // The multiplayer cards have their own right caps (no repair button).
                std::snprintf(name, sizeof name, "Gui\\Fleet\\SlotBkg%s%s%s%s", p == 2 && refit->Multiplayer() ? "MP" : "",
                              kColours[c], kParts[p], h ? "Hov" : "");
                mTexBkg[c][h][p] = GuiTextureOrAssert(name, "mTexBkg[i][j]");
            }
        // The state index is 2 for a selected card plus 1 for a hovered button, as Rebuild
        // computes it; 3 is therefore SelHov.
        for (int st = 0; st < 4; ++st) {
            std::snprintf(name, sizeof name, "Gui\\Fleet\\SlotBtn%s%s", kButtonColours[c], kStates[st]);
            mTexBtn[c][st] = GuiTextureOrAssert(name, "mTexBtn[i][j]");
        }
    }
    mTexTrash = GuiTextureOrAssert("Gui\\Fleet\\TrashIcon", "mTexIconTrash");
    mTexRepair = GuiTextureOrAssert("Gui\\Fleet\\IconSlotRepair", "mTexIconRepair");
    // Quads 0 to 2 are the background bar, 3 the field of the remove button and 4 that of the
    // repair button.
    for (int i = 0; i < 5; ++i) mBack.AddQuad(nullptr, kWhite);
    mTrash = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mRepair = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mIcon = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    for (guiVertexBuffer*& b : mCats) b = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mNumberBuf = new guiVertexBuffer(false, 4 * 4, 6 * 4, GuiTriangleList);
    mBuf = new guiVertexBuffer(false, 4 * 96, 6 * 96, GuiTriangleList);
}

GSFL_SCSlotCard::~GSFL_SCSlotCard() {
    for (auto& colour : mTexBkg)
        for (auto& look : colour)
            for (DTexture*& t : look) GuiReleaseTexture(t);
    for (auto& colour : mTexBtn)
        for (DTexture*& t : colour) GuiReleaseTexture(t);
    GuiReleaseTexture(mTexTrash);
    GuiReleaseTexture(mTexRepair);
    delete mTrash;
    delete mRepair;
    delete mIcon;
    for (guiVertexBuffer* b : mCats) delete b;
    delete mNumberBuf;
    delete mBuf;
}

GSFL_SCSlotList* GSFL_SCSlotCard::Slots() const { return static_cast<GSFL_SCSlotList*>(mList); }

// Looked up anew on each call, so the card follows a change of the ship. Slots count from 1; null
// stands for an empty slot, a missing ship or a slot out of range.
const UDevice* GSFL_SCSlotCard::Device() const {
    const UShip* ship = mRefit->Ship();
    return ship && mSlot >= 1 && mSlot <= kMaxLogSlots ? ship->SlotDevices[mSlot] : nullptr;
}

// An empty slot also counts as removable, so callers that need a device test for one as well.
bool GSFL_SCSlotCard::Removable() const {
    const UDevice* d = Device();
    return !mRefit->ReadOnly() && (!d || !d->FromShipType);
}

bool GSFL_SCSlotCard::Damaged() const {
    // Where nothing is repaired, no card shows damage.
    const UDevice* d = Device();
    return d && d->HPrecent > 0 && mRefit->Repairs();
}

// Damaged() has to stand before d->Type, because it is what makes sure that there is a device at
// all.
bool GSFL_SCSlotCard::RepairAffordable() const {
    const UDevice* d = Device();
    const UShip* ship = mRefit->Ship();
    return !mRefit->ReadOnly() && mRefit->Repairs() && Damaged() && d->Type && ship &&
           mRefit->Budget() >= mRefit->Price(*d->Type);
}

// Matters only while a device type is selected; without a candidate type no card is blocked.
bool GSFL_SCSlotCard::Blocked() const {
    const GSFL_SCSlotList* slots = Slots();
    return slots && slots->CandidateType() &&
           fleet::SlotFitState(mRefit->Ship(), slots->CandidateType(), mSlot, mRefit->Multiplayer()) ==
               fleet::SlotFit::Blocked;
}

float GSFL_SCSlotCard::GetHeight() { return TexImageHeight(mTexBkg[0][0][0]) + 4; }

// The point is relative to the card. The buttons are 22 pixels square: remove covers x 64 to 85,
// repair on a card 300 wide x 252 to 273. The same numbers stand in GetTooltip and, as positions,
// in Rebuild; change them together.
void GSFL_SCSlotCard::OnMouseMove(const guiPoint& p, int32_t) {
    const float w = mRect.x2 - mRect.x1;
    int part = kNone;
    if (Device() && !mRefit->ReadOnly()) {
        if (p.x >= 64 && p.x < 86 && p.y >= 0 && p.y < 22 && Removable()) part = kRemove;
        else if (p.x >= w - 48 && p.x < w - 26 && p.y >= 0 && p.y < 22 && Damaged() && RepairAffordable()) part = kRepair;
    }
    // Rebuilding only when the hovered part changes spares the list a rebuild for every mouse
    // move.
    if (part != mHover) {
        mHover = part;
        SetDirty();
        if (mList) mList->RaiseLevel(1);
    }
}

void GSFL_SCSlotCard::OnMouseLeave() {
    mHover = kNone;
    SetDirty();
    if (mList) mList->RaiseLevel(1);
}

void GSFL_SCSlotCard::OnButtonDown(uint8_t button, int32_t) {
    if (button != 1 || !mList) return;
    // The slot is selected whatever was hit, also when it is empty, since that is how the player
    // sees what would fit.
    Slots()->SelectSlot(mSlot);
    const UDevice* d = Device();
    if (!d) return;
    if (mHover == kRemove && Removable()) {
        mHover = kNone;
        Slots()->TakeOut(mSlot);
    } else if (mHover == kRepair && RepairAffordable()) {
        mHover = kNone;
        mRefit->RepairDevice(mRefit->Ship()->SlotDevices[mSlot]);
    }
}

// A double click anywhere on the card takes the device out; TakeOut returns false when the removal
// is refused, and that is only logged.
void GSFL_SCSlotCard::OnDoubleClick(uint8_t button, int32_t) {
    if (button == 1 && !mRefit->ReadOnly() && !(mList && Slots()->TakeOut(mSlot)))
        LogPrint("refit: slot %d keeps its device", mSlot);
}

// The parts are asked in order of precedence: buttons, device icon, category icons, and the
// general card text last. A button that cannot be used now falls through to the later ones.
void GSFL_SCSlotCard::GetTooltip(const guiPoint& p, my_string& out) {
    const float w = mRect.x2 - mRect.x1;
    const UDevice* d = Device();
    const bool onRemove = p.x >= 64 && p.x < 86 && p.y >= 0 && p.y < 22;
    const bool onRepair = p.x >= w - 48 && p.x < w - 26 && p.y >= 0 && p.y < 22;
    if (d && onRemove && Removable()) {
        out = GetText("fltt_btnRecycle");
    } else if (d && onRepair && RepairAffordable()) {
        out = GetText("fltt_btnSlotRepair");
    } else if (d && d->Type && mIcon->mVisible && PointInside(mIconRect, p)) {
        out = CategoryCaption(fleet::DeviceCategory(d->Type));
    } else {
        out = GetText("fltt_SlotCard");
        for (int i = 0; i < 3; ++i)
            if (mCats[i]->mVisible && PointInside(mCatRects[i], p)) out = CategoryCaption(mCatIds[i]);
    }
}

bool GSFL_SCSlotCard::QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) {
    const UDevice* d = Device();
    // The same condition as a working remove button, since dragging a card to the device list
    // takes its device out.
    if (mRefit->ReadOnly() || !d || d->FromShipType) return false;
    *data = reinterpret_cast<intptr_t>(this);
    *mode = 2;
    return true;
}

bool GSFL_SCSlotCard::QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) {
    auto* slots = Slots();
    // The source decides what the data is: only a drag from the device list carries the address of
    // a device row, so this test must precede the cast.
    if (!source || !slots || source != slots->DeviceList() || !data) return false;
    const auto* row = reinterpret_cast<const GSFL_SCDevRow*>(data);
    return row->Type() && fleet::SlotAcceptsDrop(mRefit->Ship(), row->Type()->ID, mSlot, mRefit->Multiplayer());
}

void GSFL_SCSlotCard::OnDrop(guiControl* source, intptr_t data, const guiPoint& p) {
    // Asked again at the moment of the drop, which also guards the cast below.
    if (!QueryDrop(source, data, p, nullptr)) return;
    mRefit->InstallFromStock(reinterpret_cast<const GSFL_SCDevRow*>(data)->Type()->ID, mSlot);
}

void GSFL_SCSlotCard::UpdateDragImage(const guiPoint& mouse, intptr_t, guiControl* target, bool accepted) {
    GSFL_SCSlotList* slots = Slots();
    if (slots && slots->DeviceList() && slots->DeviceList()->Panel())
        slots->DeviceList()->Panel()->SetDragCaption(mouse, mName.c_str(), target && accepted);
}

void GSFL_SCSlotCard::DrawDragImage(int phase, intptr_t, guiControl*, bool) {
    GSFL_SCSlotList* slots = Slots();
    if (phase == 0 && slots && slots->DeviceList() && slots->DeviceList()->Panel())
        slots->DeviceList()->Panel()->DrawDragCaption();
}

void GSFL_SCSlotCard::Rebuild() {
    const UShip* ship = mRefit->Ship();
    const UDevice* d = Device();
    mName = d && d->Type ? Upper(d->Type->ShownName()) : std::string();
    // An empty slot's card names nothing: its number and category icons
    // say what it takes.
    mText = d && d->Type ? mNumber + "  " + mName : mNumber;
    // Looks: 2 damaged, 1 a device that cannot be taken out (locked: a
    // ship-type device, or any device while the screen is read-only), 0
    // otherwise; the locked look is grey, a ship-type device a little faded.
    const bool damaged = Damaged(), locked = d && !Removable();
    mLook = damaged ? 2 : locked ? 1 : 0;
    // Only locked cards use the grey textures. Damaged ones keep the blue ones and differ in the
    // colours of their icons.
    const int colour = mLook == 1 ? 1 : 0;
    // Blocked goes before the fading of ship-type devices; the two do not multiply. 0.5 gives an
    // alpha of 127, and 0.7 gives 178.
    const float factor = Blocked() ? 0.5f : d && d->FromShipType ? 0.7f : 1.0f;
    const uint32_t alpha = uint32_t(255 * factor) << 24;
    mBackColour = alpha | 0x00FFFFFFu;
    const GSFL_SCSlotList* slots = Slots();
    const bool selected = slots && slots->SelectedSlot() == mSlot;
    const guiRect& r = mRect;
    DTexture* const* bkg = mTexBkg[colour][selected ? 1 : 0];
    AddThreeSliceBar(mBack, 0, {r.x1, r.y1, r.x2, r.y1 + TexImageHeight(bkg[0])}, bkg[0], bkg[1], bkg[2], mBackColour, 69);
    auto state = [&](int part) { return (selected ? 2 : 0) + (mHover == part ? 1 : 0); };
    // The rows follow mLook (normal, locked, damaged) and the columns the button state. The device
    // icon borrows columns 2 and 3.
    static const uint32_t kColours[3][4] = {{0xff4285b1u, 0xffffffffu, 0xff00b6edu, 0xffffffffu},
                                            {0xff797979u, 0xffffffffu, 0xffc4c4c4u, 0xffffffffu},
                                            {0xffd19f00u, 0xffffffffu, 0xffd19f00u, 0xffffffffu}};
    // Scales the colour's own alpha and keeps its RGB, so the icons and texts fade together with
    // the background.
    auto faded = [&](uint32_t c) { return (uint32_t(float(c >> 24) * factor) << 24) | (c & 0x00FFFFFFu); };
    // The fields of both buttons are drawn on every card; only the icons on them depend on what
    // can be done.
    AddTexturedRect(mBack.At(3), {r.x1 + 64, r.y1}, mTexBtn[colour][state(kRemove)], mBackColour, 69);
    AddTexturedRect(mBack.At(4), {r.x2 - 48, r.y1}, mTexBtn[colour][state(kRepair)], mBackColour, 69);
    mTrash->mVisible = d && Removable();
    if (mTrash->mVisible)
        AddTexturedRectCentered(mTrash, {r.x1 + 75, r.y1 + 11}, mTexTrash, faded(kColours[colour][state(kRemove)]), 69);
    mRepair->mVisible = d && RepairAffordable();
    if (mRepair->mVisible)
        AddTexturedRectCentered(mRepair, {r.x2 - 37, r.y1 + 11}, mTexRepair, faded(kColours[mLook][state(kRepair)]), 69);
    GSFL_SCPanel* panel = slots && slots->DeviceList() ? slots->DeviceList()->Panel() : nullptr;
    // The categories the slot takes, as small icons.
    int cats[3] = {-1, -1, -1};
    const int catCount = ship ? fleet::SlotCategories(ship, mSlot, cats) : 0;
    float x = r.x1 + 93;
    for (int i = 0; i < 3; ++i) {
        DTexture* icon = panel && i < catCount && cats[i] >= 0 ? panel->CatSmallIcon(cats[i]) : nullptr;
        mCats[i]->mVisible = icon != nullptr;
        mCatIds[i] = icon ? cats[i] : -1;
        // x moves on only for an icon that is drawn, so a missing one leaves no gap between the
        // others.
        if (!icon) continue;
        AddTexturedRect(mCats[i], {x, r.y1 + 1}, icon, mBackColour, 69);
        // Card-relative, as the tooltip's point is.
        mCatRects[i] = {x - r.x1, 1, x - r.x1 + TexImageWidth(icon), 1 + TexImageHeight(icon)};
        x += TexImageWidth(icon) + 1;
    }
    DTexture* devIcon = panel && d && d->Type && fleet::DeviceCategory(d->Type) >= 0
                            ? panel->CatIcon(fleet::DeviceCategory(d->Type))
                            : nullptr;
    mIcon->mVisible = devIcon != nullptr;
    // Relative to the card, like the point in GetTooltip, while the quad below uses the list's
    // coordinates.
    if (devIcon) mIconRect = {6, 11, 6 + TexImageWidth(devIcon), 11 + TexImageHeight(devIcon)};
    if (devIcon)
        AddTexturedRect(mIcon, {r.x1 + 6, r.y1 + 11}, devIcon,
                        faded(kColours[mLook][selected && !damaged ? 3 : 2]), 69);
    mNumberBuf->SetTextCentered({r.x2 - 16, r.y1 + 12}, mNumber.c_str(), faded(kWhite), GuiFontSmall, 4);
    const uint32_t nameColour = colour == 1 || mLook == 2 ? 0xffc4c4c4u : kWhite;
    // One line when it fits between x + 55 and the right edge less 10;
    // otherwise wrapped from 26 below the top.
    const char* name = mName.c_str();
    // The card's width less 65: a card 300 pixels wide leaves 235 for the name.
    const float width = (r.x2 - 10) - (r.x1 + 55);
    mWrapped = GuiFontSmall && GuiFontSmall->Measure(name, 96) > width;
    if (mWrapped)
        mBuf->SetWrappedText({r.x1 + 55, r.y1 + 26}, name, faded(nameColour), GuiFontSmall, width, 0, nullptr);
    else
        mBuf->SetTextVCentered({r.x1 + 55, r.y1 + 36}, name, faded(nameColour), GuiFontSmall, 96);
    guiListItem::Rebuild();
}

void GSFL_SCSlotCard::Draw() {
    mBack.Draw();
    for (guiVertexBuffer* b : mCats)
        if (b->mVisible) b->Draw();
    if (mIcon->mVisible) mIcon->Draw();
    if (mTrash->mVisible) mTrash->Draw();
    if (mRepair->mVisible) mRepair->Draw();
    mNumberBuf->Draw();
    mBuf->Draw();
}

GSFL_SCSlotList::GSFL_SCSlotList(guiControl* parent, const guiRect& rect, fleet::RefitOps* refit)
    : guiList("SList", parent, rect, nullptr), mRefit(refit) {}

// Type 0 takes the marks away and leaves the selected slot alone; any other type clears that
// selection. All cards become dirty because whether a card is blocked depends on the candidate
// type.
void GSFL_SCSlotList::MarkDropCandidates(int type) {
    mCandidateType = type;
    if (type) mSelectedSlot = 0;
    GSFL_SCSlotCard *first = nullptr, *last = nullptr;
    for (int i = 0; i < ItemCount(); ++i) {
        Card(i)->SetDirty();
        if (type && fleet::SlotFitState(mRefit->Ship(), type, Card(i)->Slot(), mRefit->Multiplayer()) == fleet::SlotFit::Candidate) {
            if (!first) first = Card(i);
            last = Card(i);
        }
    }
    RaiseLevel(1);
    if (first) first->ScrollIntoView();
    if (last && last != first) last->ScrollIntoView();
}

void GSFL_SCSlotList::SelectSlot(int slot) {
    // Runs before the early return, so old marks vanish in any case. It also makes all cards dirty
    // and raises the level, which is why the new selection below needs no redraw of its own.
    MarkDropCandidates(0);
    // The selected card again: nothing more happens (slot 0, no card, still
    // resets the device list and the preview).
    if (slot != 0 && slot == mSelectedSlot) return;
    mSelectedSlot = slot;
    if (!mDevices) return;
    // From here the other views follow: the device list greys what does not fit, the panel
    // highlights the slot and shows its device. An empty slot passes null to the information page.
    mDevices->ShowFitFor(slot);
    if (GSFL_SCPanel* panel = mDevices->Panel()) {
        panel->HighlightSlot(slot);
        const UShip* ship = mRefit->Ship();
        const UDevice* d = ship && slot > 0 && slot <= kMaxLogSlots ? ship->SlotDevices[slot] : nullptr;
        panel->ShowDeviceInfo(d ? d->Type : nullptr);
    }
}

bool GSFL_SCSlotList::TakeOut(int slot) {
    const UShip* ship = mRefit->Ship();
    const UDevice* d = ship && slot >= 1 && slot <= kMaxLogSlots ? ship->SlotDevices[slot] : nullptr;
    // The type has to be read before the removal, since afterwards the slot may no longer hold the
    // device.
    const int type = d && d->Type ? d->Type->ID : 0;
    if (!mRefit->RemoveSlotDevice(slot)) return false;
    // Nothing comes back to a multiplayer stock until the host answers.
    if (mDevices && type && !mRefit->Multiplayer()) mDevices->TakeBack(type);
    return true;
}

void GSFL_SCSlotList::Build() {
    DeleteAllItems();
    const UShip* ship = mRefit->Ship();
    // The selection survives a rebuild unless the ship is gone or has fewer slots than the
    // selected number.
    if (!ship || !ship->Class || mSelectedSlot > ship->Class->NumLogSlots) mSelectedSlot = 0;
    if (!ship || !ship->Class) return;
    int position = 0;
    for (int s = 1; s <= ship->Class->NumLogSlots && s <= kMaxLogSlots; ++s) {
        // These two slots get a card only while they hold a device. The position is not advanced
        // for a skipped slot, so the numbers shown stay consecutive.
        if ((s == 38 || s == 67) && !ship->SlotDevices[s]) continue;
        AddItem(new GSFL_SCSlotCard(mRefit, s, ++position));
    }
}
