#pragma once
// The two lists of the configuration page: the device list (the fleet's
// spare devices and the devices the ship can take, by category) and the
// slot cards (one per logical slot). A device row goes onto an empty slot
// card by a drag or into the first fitting slot by a double click; a slot
// card dragged onto the device list takes its device out. Rows and cards
// change nothing themselves: they call the refit's operations. A click on a
// category row folds its devices away (or back) in a quarter of a second;
// a click on a slot card greys the rows its slot cannot take; a card's
// trash and repair buttons take the device out or repair it. Main thread
// only.

#include <cstdint>
#include <string>

#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"

class DTexture;
class GSFL_SCPanel;
class UDevice;
class UDeviceType;

namespace fleet {
class RefitOps;
}

class GSFL_SCDevList;
class GSFL_SCSlotList;

// A category row (no type) or a device row of the device list.
class GSFL_SCDevRow : public guiListItem {
public:
    static const TypeTag Class;
    // Seconds a fold takes: the height moves by four full heights a second.
    static constexpr float kFoldSpeed = 4;
    GSFL_SCDevRow(fleet::RefitOps* refit, int category, const UDeviceType* type);
    ~GSFL_SCDevRow() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    const char* GetName() const override { return mName.c_str(); }
    // Device rows: the current height while folding; category rows: full.
    float GetHeight() override { return mType ? mHeight : mFull; }
    int HitTest(const guiPoint& absPoint) override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint& rowPoint, my_string& out) override;
    bool QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) override;
    void UpdateDragImage(const guiPoint& mouse, intptr_t data, guiControl* target, bool accepted) override;
    void DrawDragImage(int phase, intptr_t data, guiControl* target, bool accepted) override;
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;

    const UDeviceType* Type() const { return mType; }
    int Category() const { return mCategory; }
    // Devices of the type on offer: the fleet's spare count, or 1 for a
    // type the ship supplies itself.
    int32_t Quantity() const;
    // Not one of the ship type's own devices, and some slot takes it.
    bool Usable() const;
    bool Affordable() const;
    // The selected slot cannot take the type.
    bool Greyed() const;
    // The row's text as drawn: quantity, name and price, whole numbers.
    const std::string& Text() const { return mText; }

    // Folding (device rows): the height runs from the full height to 0
    // (then the row is hidden) or from 1 back to full.
    void StartClosing();
    void StartOpening();
    // A hidden row opens from height 1.
    void SetHeightForOpening() { mHeight = 1; }
    bool Closing() const { return mClosing; }
    bool Opening() const { return mOpening; }
    float FullHeight() const { return mFull; }
    // The look as last built: the three frame pieces (category rows: the
    // box, the icon and the arrow besides), their colour, the text colours.
    const guiVertexBuffer* FramePiece(int i) const { return mFrame.At(i); }
    const guiVertexBuffer* IconQuad() const { return mIcon; }
    const guiVertexBuffer* ArrowQuad() const { return mArrow; }
    uint32_t FrameColour() const { return mFrameColour; }
    uint32_t NameColour() const { return mNameColour; }
    uint32_t NumberColour() const { return mNumberColour; }
    float QuantityX() const { return mQtyX; }
    float NameX() const { return mNameX; }
    float PriceX() const { return mPriceX; }

private:
    GSFL_SCDevList* DevList() const;
    fleet::RefitOps* mRefit;
    int mCategory;
    const UDeviceType* mType;
    std::string mName, mText;
    // Device rows: plain, "Sel" and "_Grey" left, tile, right; category
    // rows: plain and "Sel" left, tile, right, and the two arrows.
    DTexture* mTex[9] = {};
    DTexture* mTexBox = nullptr;
    float mFull = 20, mHeight = 20;
    bool mClosing = false, mOpening = false;
    float mQtyX = 0, mNameX = 0, mPriceX = 0;
    uint32_t mFrameColour = 0xFFFFFFFFu, mNameColour = 0, mNumberColour = 0;
    VertexBufferList mFrame{false};
    guiVertexBuffer* mBuf;  // the name
    guiVertexBuffer* mQty;
    guiVertexBuffer* mPrice;
    guiVertexBuffer* mLines;
    guiVertexBuffer* mIcon;
    guiVertexBuffer* mArrow;
};

class GSFL_SCDevList : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSFL_SCDevList(GSFL_SCPanel* panel, const guiRect& rect, fleet::RefitOps* refit);
    void SetSlotList(GSFL_SCSlotList* slots) { mSlots = slots; }
    GSFL_SCPanel* Panel() const { return mPanel; }
    // Category rows in table order, each followed by the types of its
    // sets on offer; empty categories are left out; the device rows of a
    // folded category start hidden.
    void Build();
    // Greys the device rows whose type the slot cannot take (0: none),
    // clears the selected type and scrolls the fitting rows into view.
    void ShowFitFor(int slot);
    int FitSlot() const { return mFitSlot; }
    // The type drawn with the "Sel" look (0: none).
    void SelectDeviceType(int type);
    int SelectedType() const { return mSelectedType; }
    // A device of the type came back from a slot: the type becomes the
    // selected one and its row is scrolled into view once the list is
    // built again.
    void TakeBack(int type);
    // A click on a category row: its devices fold away or come back.
    void ToggleCategory(int category);
    bool Folded(int category) const { return mFolded[category]; }
    GSFL_SCDevRow* Row(int i) const { return static_cast<GSFL_SCDevRow*>(Item(i)); }
    // A slot card dropped here takes its device out of the ship.
    bool QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) override;
    void OnDrop(guiControl* source, intptr_t data, const guiPoint&) override;

private:
    GSFL_SCPanel* mPanel;
    fleet::RefitOps* mRefit;
    GSFL_SCSlotList* mSlots = nullptr;
    int mFitSlot = 0, mSelectedType = 0, mScrollTo = 0;
    bool mFolded[16] = {};
};

class GSFL_SCSlotCard : public guiListItem {
public:
    static const TypeTag Class;
    // Where the pointer is: nothing, the remove button, the repair button.
    enum Part { kNone = 0, kRemove = 1, kRepair = 2 };
    GSFL_SCSlotCard(fleet::RefitOps* refit, int slot, int position);
    ~GSFL_SCSlotCard() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    const char* GetName() const override { return mNumber.c_str(); }
    // The blue left cap's height and 4.
    float GetHeight() override;
    void OnMouseMove(const guiPoint& rowPoint, int32_t mods) override;
    void OnMouseLeave() override;
    // Selects the card (the preview highlights its slot, the device list
    // greys what the slot cannot take); on the remove button the device
    // goes back to the stock, on the repair button it is repaired.
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint& rowPoint, my_string& out) override;
    bool QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) override;
    bool QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) override;
    void OnDrop(guiControl* source, intptr_t data, const guiPoint&) override;
    void UpdateDragImage(const guiPoint& mouse, intptr_t data, guiControl* target, bool accepted) override;
    void DrawDragImage(int phase, intptr_t data, guiControl* target, bool accepted) override;
    void Draw() override;
    void Rebuild() override;

    int Slot() const { return mSlot; }
    // "%02u" of the card's place in the list.
    const std::string& Number() const { return mNumber; }
    const std::string& Text() const { return mText; }
    // The state the look is built from: the device may be taken out, it is
    // damaged, its repair can be paid.
    bool Removable() const;
    bool Damaged() const;
    bool RepairAffordable() const;
    int HoverPart() const { return mHover; }
    // The selected device type cannot go into this slot.
    bool Blocked() const;
    // The look as last built: 0 normal, 1 locked, 2 damaged; the pieces.
    int Look() const { return mLook; }
    const guiVertexBuffer* BackPiece(int i) const { return mBack.At(i); }
    const guiVertexBuffer* ButtonQuad(int i) const { return mBack.At(3 + i); }
    const guiVertexBuffer* TrashQuad() const { return mTrash; }
    const guiVertexBuffer* RepairQuad() const { return mRepair; }
    uint32_t BackColour() const { return mBackColour; }
    // The name did not fit on one line and was wrapped; its buffer.
    bool NameWrapped() const { return mWrapped; }
    const guiVertexBuffer* NameText() const { return mBuf; }
    // The slot-category icon i's place (card coordinates; none: empty).
    guiRect SlotCategoryRect(int i) const { return i >= 0 && i < 3 && mCatIds[i] >= 0 ? mCatRects[i] : guiRect{}; }

private:
    GSFL_SCSlotList* Slots() const;
    const UDevice* Device() const;
    fleet::RefitOps* mRefit;
    int mSlot;
    std::string mNumber, mText, mName;
    DTexture* mTexBkg[2][2][3] = {};  // colour, highlight, left/middle/right
    DTexture* mTexBtn[2][4] = {};     // colour, button state
    DTexture* mTexTrash = nullptr;
    DTexture* mTexRepair = nullptr;
    int mHover = kNone, mLook = 0;
    uint32_t mBackColour = 0xFFFFFFFFu;
    VertexBufferList mBack{false};  // left, middle, right, remove and repair button backgrounds
    guiVertexBuffer* mTrash;
    guiVertexBuffer* mRepair;
    guiVertexBuffer* mIcon;
    guiVertexBuffer* mCats[3];
    guiRect mCatRects[3] = {};
    int mCatIds[3] = {-1, -1, -1};
    guiRect mIconRect = {};
    bool mWrapped = false;
    guiVertexBuffer* mNumberBuf;
    guiVertexBuffer* mBuf;  // the device name
};

class GSFL_SCSlotList : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSFL_SCSlotList(guiControl* parent, const guiRect& rect, fleet::RefitOps* refit);
    void SetDeviceList(GSFL_SCDevList* list) { mDevices = list; }
    GSFL_SCDevList* DeviceList() const { return mDevices; }
    // One card a slot; slots 38 and 67 only when they hold a device.
    void Build();
    GSFL_SCSlotCard* Card(int i) const { return static_cast<GSFL_SCSlotCard*>(Item(i)); }
    // The selected card's slot (0: none).
    void SelectSlot(int slot);
    // Marks the cards for a selected device type (0: none): a card whose
    // slot can neither take nor swap in the type is blocked (drawn at half
    // alpha); with a type, no card stays selected and the candidates are
    // scrolled into view.
    void MarkDropCandidates(int type);
    int CandidateType() const { return mCandidateType; }
    // Takes the slot's device out (back to the stock when undamaged) and
    // lets the device list select its type.
    bool TakeOut(int slot);
    int SelectedSlot() const { return mSelectedSlot; }

private:
    fleet::RefitOps* mRefit;
    GSFL_SCDevList* mDevices = nullptr;
    int mSelectedSlot = 0, mCandidateType = 0;
};
