#pragma once
// The two lists of the configuration page: the device list (the fleet's
// spare devices and the devices the ship can take, by category) and the
// slot cards (one per logical slot). A device row goes onto an empty slot
// card by a drag or into the first fitting slot by a double click; a slot
// card dragged onto the device list takes its device out. Rows and cards
// change nothing themselves: they call the refit's operations. The
// squadron list, the category folding animation, the drag caption and the
// slot cards' buttons are not built yet. Main thread only.

#include <cstdint>
#include <string>

#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"

class UDeviceType;

namespace fleet {
class ShipRefit;
}

class GSFL_SCSlotList;

// A category row (no type) or a device row of the device list.
class GSFL_SCDevRow : public guiListItem {
public:
    static const TypeTag Class;
    GSFL_SCDevRow(fleet::ShipRefit* refit, int category, const UDeviceType* type);
    ~GSFL_SCDevRow() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    const char* GetName() const override { return mName.c_str(); }
    float GetHeight() override { return mType ? 20 : 24; }
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    bool QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) override;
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
    // The row's text as drawn: quantity, name and price, whole numbers.
    const std::string& Text() const { return mText; }

private:
    fleet::ShipRefit* mRefit;
    int mCategory;
    const UDeviceType* mType;
    std::string mName, mText;
    guiVertexBuffer* mBuf;
};

class GSFL_SCDevList : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSFL_SCDevList(guiControl* parent, const guiRect& rect, fleet::ShipRefit* refit);
    void SetSlotList(GSFL_SCSlotList* slots) { mSlots = slots; }
    // Category rows in table order, each followed by the types of its
    // sets on offer; empty categories are left out.
    void Build();
    GSFL_SCDevRow* Row(int i) const { return static_cast<GSFL_SCDevRow*>(Item(i)); }
    // A slot card dropped here takes its device out of the ship.
    bool QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) override;
    void OnDrop(guiControl* source, intptr_t data, const guiPoint&) override;

private:
    fleet::ShipRefit* mRefit;
    GSFL_SCSlotList* mSlots = nullptr;
};

class GSFL_SCSlotCard : public guiListItem {
public:
    static const TypeTag Class;
    GSFL_SCSlotCard(fleet::ShipRefit* refit, int slot, int position);
    ~GSFL_SCSlotCard() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    const char* GetName() const override { return mNumber.c_str(); }
    float GetHeight() override { return 26; }
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    bool QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) override;
    bool QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) override;
    void OnDrop(guiControl* source, intptr_t data, const guiPoint&) override;
    void Draw() override;
    void Rebuild() override;

    int Slot() const { return mSlot; }
    // "%02u" of the card's place in the list.
    const std::string& Number() const { return mNumber; }
    const std::string& Text() const { return mText; }

private:
    fleet::ShipRefit* mRefit;
    int mSlot;
    std::string mNumber, mText;
    guiVertexBuffer* mBuf;
};

class GSFL_SCSlotList : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSFL_SCSlotList(guiControl* parent, const guiRect& rect, fleet::ShipRefit* refit);
    void SetDeviceList(GSFL_SCDevList* list) { mDevices = list; }
    GSFL_SCDevList* DeviceList() const { return mDevices; }
    // One card a slot; slots 38 and 67 only when they hold a device.
    void Build();
    GSFL_SCSlotCard* Card(int i) const { return static_cast<GSFL_SCSlotCard*>(Item(i)); }

private:
    fleet::ShipRefit* mRefit;
    GSFL_SCDevList* mDevices = nullptr;
};
