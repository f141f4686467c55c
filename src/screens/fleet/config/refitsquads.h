#pragma once
// The squadron tab of the configuration page: the boat types on offer
// (the squadron stock list) and one card per boat the ship carries (the
// squadron list). A stock row dropped on the squadron list, or
// double-clicked, buys a boat; a card dropped on the stock, double-clicked
// or its remove button pressed, takes it off, and the card shrinks and fades
// away in half a second. Only stock rows are accepted by the squadron list,
// and the refit checks price, stock and carrier capacity again before it
// buys. Main thread only.

#include <cstdint>
#include <string>

#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"
#include "script/vars.h"

class DTexture;
class GSFL_SCPanel;
class UDevice;
class UDeviceType;

namespace fleet {
class RefitOps;
// Squadron icons of a boat launcher: its boats, divided by "CountDec"
// (rounded up) when that is above 1, at most 5.
int SquadronIcons(int count, int countDec);
// The GUI picture of the launcher's boat class (a reference the caller
// releases), or null when the class has none.
DTexture* BoatIcon(const UDeviceType* type);
}  // namespace fleet

class GSFL_SCSquadList;
class GSFL_SCSquadStock;

class GSFL_SCSquadStockRow : public guiListItem {
public:
    static const TypeTag Class;
    GSFL_SCSquadStockRow(fleet::RefitOps* refit, const UDeviceType* type);
    ~GSFL_SCSquadStockRow() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    // The box's height and 4.
    float GetHeight() override;
    // Selects the type, or shows only its information page when it cannot
    // be bought now.
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint& rowPoint, my_string& out) override;
    bool QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) override;
    void UpdateDragImage(const guiPoint& mouse, intptr_t data, guiControl* target, bool accepted) override;
    void DrawDragImage(int phase, intptr_t data, guiControl* target, bool accepted) override;
    // The row is drawn again when it becomes (un)available.
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;
    const UDeviceType* Type() const { return mType; }
    // Quantity, name, price and capacity need as drawn, whole numbers.
    const std::string& Text() const { return mText; }
    // Not one of the ship type's own devices (multiplayer: the team may
    // also fit it).
    bool Allowed() const;
    // Out of stock, no room on the carrier, or not affordable.
    bool Unavailable() const;
    bool Selected() const;
    // The look as last built: box, boat icon, bar pieces, alpha factor.
    const guiVertexBuffer* BoxQuad() const { return mBox; }
    const guiVertexBuffer* IconQuad() const { return mIcon; }
    const guiVertexBuffer* BarPiece(int i) const { return mBar.At(i); }
    float AlphaFactor() const { return mFactor; }
    uint32_t NameColour() const { return mNameColour; }
    uint32_t NumberColour() const { return mNumberColour; }

private:
    GSFL_SCSquadStock* Stock() const;
    fleet::RefitOps* mRefit;
    const UDeviceType* mType;
    std::string mName, mText;
    // Box plain, "Sel", "_Grey"; bar left, tile, right plain, "Sel", "_Grey".
    DTexture* mTexBox[3] = {};
    DTexture* mTexBar[9] = {};
    DTexture* mBoatIcon = nullptr;
    float mTextX[4] = {};  // quantity, name, price, capacity
    float mFactor = 1;
    bool mUnavailable = false;
    uint32_t mNameColour = 0, mNumberColour = 0;
    guiVertexBuffer* mBox;
    guiVertexBuffer* mIcon;
    VertexBufferList mBar{false};
    guiVertexBuffer* mNumbers[3];  // quantity, price, capacity
    guiVertexBuffer* mBuf;         // the name
    guiVertexBuffer* mLines;
};

class GSFL_SCSquadStock : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSFL_SCSquadStock(GSFL_SCPanel* panel, const guiRect& rect, fleet::RefitOps* refit);
    void SetSquadList(GSFL_SCSquadList* list) { mSquads = list; }
    GSFL_SCSquadList* SquadList() const { return mSquads; }
    GSFL_SCPanel* Panel() const { return mPanel; }
    // Boat types the ship class can carry: in stock and available, or on
    // the ship already.
    void Build();
    GSFL_SCSquadStockRow* Row(int i) const { return static_cast<GSFL_SCSquadStockRow*>(Item(i)); }
    // The boat type drawn with the "Sel" look (0: none).
    void SelectType(int type);
    int SelectedType() const { return mSelectedType; }
    // A boat came back from the ship: its type is the selected one and its
    // row is scrolled into view.
    void ShowReturned(int type);
    bool QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) override;
    void OnDrop(guiControl* source, intptr_t data, const guiPoint&) override;

private:
    GSFL_SCPanel* mPanel;
    fleet::RefitOps* mRefit;
    GSFL_SCSquadList* mSquads = nullptr;
    int mSelectedType = 0;
};

class GSFL_SCSquadCard : public guiListItem {
public:
    static const TypeTag Class;
    GSFL_SCSquadCard(fleet::RefitOps* refit, UDevice* device);
    ~GSFL_SCSquadCard() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    // The blue left cap's height and 4, shrinking while the card fades.
    float GetHeight() override;
    void OnMouseMove(const guiPoint& rowPoint, int32_t mods) override;
    void OnMouseLeave() override;
    // On the remove button the boat goes back to the stock; elsewhere the
    // card is selected and its type's page shown.
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint& rowPoint, my_string& out) override;
    bool QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) override;
    void UpdateDragImage(const guiPoint& mouse, intptr_t data, guiControl* target, bool accepted) override;
    void DrawDragImage(int phase, intptr_t data, guiControl* target, bool accepted) override;
    // Fades a removed card out, two units a second.
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;
    // The launcher; null once the card is fading (the boat left the ship).
    UDevice* Device() const { return mDevice; }
    // The launcher's script id, kept while the card fades: the list tells
    // by it whether the boat is still aboard without touching the device.
    VarsID DeviceId() const { return mDeviceId; }
    int Icons() const { return mSquadrons; }
    bool Removable() const;
    bool Hover() const { return mHover; }
    // The card was taken off: it shrinks and fades for half a second, then
    // the list deletes it.
    void StartRemoving();
    bool Removing() const { return mRemoving; }
    float Fade() const { return mFade; }
    bool Faded() const { return mRemoving && mFade <= 0; }
    // The look as last built.
    const guiVertexBuffer* BackPiece(int i) const { return mBack.At(i); }
    const guiVertexBuffer* ButtonQuad() const { return mBack.At(3); }
    const guiVertexBuffer* TrashQuad() const { return mTrash; }
    // Boat icon i as last built (null past the shown ones).
    const guiVertexBuffer* BoatQuad(int i) const;
    const std::string& Name() const { return mName; }

private:
    GSFL_SCSquadList* Squads() const;
    bool SelectedCard() const;
    bool Remove();
    fleet::RefitOps* mRefit;
    UDevice* mDevice;
    VarsID mDeviceId = 0;
    std::string mName;
    int mSquadrons = 0;
    bool mHover = false, mRemoving = false, mRemovable = false;
    float mFade = 1;
    DTexture* mTexBkg[2][2][3] = {};  // colour, highlight, left/middle/right
    DTexture* mTexBtn[2][4] = {};     // colour, button state
    DTexture* mTexTrash = nullptr;
    DTexture* mBoatIcon = nullptr;
    VertexBufferList mBack{false};  // left, middle, right, the remove button
    guiVertexBuffer* mTrash;
    guiVertexBuffer* mBuf;  // the name
    guiVertexBuffer* mBoats[5];
};

class GSFL_SCSquadList : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSFL_SCSquadList(GSFL_SCPanel* panel, const guiRect& rect, fleet::RefitOps* refit);
    void SetStock(GSFL_SCSquadStock* stock) { mStock = stock; }
    GSFL_SCSquadStock* Stock() const { return mStock; }
    GSFL_SCPanel* Panel() const { return mPanel; }
    // One card per boat launcher of the ship (set 38 excepted in the
    // campaign); cards still fading stay until they are gone.
    void Build();
    GSFL_SCSquadCard* Card(int i) const { return static_cast<GSFL_SCSquadCard*>(Item(i)); }
    // The selected card by its place (-1: none): the page of its type shows.
    void SelectCard(int index);
    int SelectedCard() const { return mSelected; }
    // A boat was bought: the last card becomes the selected one.
    void SelectLastOnBuild() { mSelectLast = true; }
    // Only rows of the squadron stock are taken.
    bool QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) override;
    void OnDrop(guiControl* source, intptr_t data, const guiPoint&) override;
    // Cards whose fade ended are deleted.
    void OnUpdate(float dt, bool before) override;

private:
    GSFL_SCPanel* mPanel;
    fleet::RefitOps* mRefit;
    GSFL_SCSquadStock* mStock = nullptr;
    int mSelected = -1;
    bool mSelectLast = false;
};
