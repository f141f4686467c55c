#pragma once
// The squadron tab of the configuration page: the boat types on offer
// (the squadron stock list) and one card per boat the ship carries (the
// squadron list). A stock row dropped on the squadron list, or
// double-clicked, buys a boat; a card dropped on the stock, or
// double-clicked, takes it off. Only stock rows are accepted by the
// squadron list, and the refit checks price, stock and carrier capacity
// again before it buys. Main thread only.

#include <cstdint>
#include <string>

#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"

class UDevice;
class UDeviceType;

namespace fleet {
class RefitOps;
// Squadron icons of a boat launcher: its boats, divided by "CountDec"
// (rounded up) when that is above 1, at most 5.
int SquadronIcons(int count, int countDec);
}  // namespace fleet

class GSFL_SCSquadList;
class GSFL_SCPanel;

class GSFL_SCSquadStockRow : public guiListItem {
public:
    static const TypeTag Class;
    GSFL_SCSquadStockRow(fleet::RefitOps* refit, const UDeviceType* type);
    ~GSFL_SCSquadStockRow() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    float GetHeight() override { return 20; }
    // Multiplayer: a click selects an available, allowed type and shows its
    // information page (only the page for any other).
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    bool QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) override;
    void Draw() override { mBuf->Draw(); }
    void Rebuild() override;
    const UDeviceType* Type() const { return mType; }
    // In stock, allowed on the ship and within the budget.
    bool Available() const;
    const std::string& Text() const { return mText; }

private:
    fleet::RefitOps* mRefit;
    const UDeviceType* mType;
    std::string mText;
    guiVertexBuffer* mBuf;
};

class GSFL_SCSquadStock : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSFL_SCSquadStock(guiControl* parent, const guiRect& rect, fleet::RefitOps* refit);
    void SetSquadList(GSFL_SCSquadList* list) { mSquads = list; }
    // Boat types the ship class can carry: in stock and available, or on
    // the ship already.
    void Build();
    GSFL_SCSquadStockRow* Row(int i) const { return static_cast<GSFL_SCSquadStockRow*>(Item(i)); }
    bool QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) override;
    void OnDrop(guiControl* source, intptr_t data, const guiPoint&) override;
    // The boat type chosen in the stock (0 none) and its selection; the
    // panel's information pages.
    int SelectedType() const { return mSelectedType; }
    void SelectType(int type);
    void ShowInfo(const UDeviceType* type);

private:
    fleet::RefitOps* mRefit;
    GSFL_SCSquadList* mSquads = nullptr;
    GSFL_SCPanel* mPanel = nullptr;
    int mSelectedType = 0;
};

class GSFL_SCSquadCard : public guiListItem {
public:
    static const TypeTag Class;
    GSFL_SCSquadCard(fleet::RefitOps* refit, UDevice* device);
    ~GSFL_SCSquadCard() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    float GetHeight() override { return 26; }
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    bool QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) override;
    void Draw() override { mBuf->Draw(); }
    void Rebuild() override;
    UDevice* Device() const { return mDevice; }
    int Icons() const;

private:
    fleet::RefitOps* mRefit;
    UDevice* mDevice;
    guiVertexBuffer* mBuf;
};

class GSFL_SCSquadList : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSFL_SCSquadList(guiControl* parent, const guiRect& rect, fleet::RefitOps* refit);
    void SetStock(GSFL_SCSquadStock* stock) { mStock = stock; }
    // One card per boat launcher of the ship (set 38 excepted).
    void Build();
    GSFL_SCSquadCard* Card(int i) const { return static_cast<GSFL_SCSquadCard*>(Item(i)); }
    // Only rows of the squadron stock are taken.
    bool QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) override;
    void OnDrop(guiControl* source, intptr_t data, const guiPoint&) override;

private:
    fleet::RefitOps* mRefit;
    GSFL_SCSquadStock* mStock = nullptr;
};
