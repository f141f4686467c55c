#pragma once
// The part both configuration panels (the campaign page's and the
// multiplayer screen's) share: the device list and slot cards, the
// squadron stock and cards with the two tabs between them, laid out the
// same way over the same operations (refitops.h); the stock's header band
// and the points line; the device categories' icons; the caption drawn at
// the mouse while a row or card is dragged; the information pages and the
// slot highlighted in the preview. The lists are rebuilt in the update
// after a change, never inside the drop or click that made it. Main thread
// only.

#include <functional>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"
#include "screens/fleet/fleetlogic.h"

class DTexture;
class guiList;
class guiQuarnScrollBar;
class GSFL_SCDevList;
class GSFL_SCSlotList;
class GSFL_SCSquadList;
class GSFL_SCSquadStock;
class UDeviceType;
class guiScreen;

namespace fleet {
class RefitOps;
}

class GSFL_SCPanel;

// A button of the slot column: 0 the Devices tab, 1 the Squadrons tab
// (checked in their mode), 2 Accept, 3 Undo (campaign only). Each wears its
// normal, hover and checked texture, as large as the normal one, with its
// upper-cased caption; a disabled button is faded.
class GSFL_SCSlotsBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSFL_SCSlotsBtn(GSFL_SCPanel* panel, int index, const guiPoint& at, std::function<void()> action);
    ~GSFL_SCSlotsBtn() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;
    int Index() const { return mIndex; }
    // The textures of a button (normal, hover, checked) by index.
    static const char* TextureName(int index, int look);

private:
    GSFL_SCPanel* mPanel;
    int mIndex;
    std::function<void()> mAction;
    DTexture* mTex[3] = {};
};

class GSFL_SCPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    // Control "SC" below the ship display, {325, h × 280 / 768 + 18,
    // w − 28, h − 18}, added to the screen's controls.
    explicit GSFL_SCPanel(guiScreen* screen);
    ~GSFL_SCPanel() override;
    void OnDraw(int phase) override;
    // The lists are built again when due.
    void OnUpdate(float dt, bool before) override;
    void Rebuild() override;
    // Over the points line what it means; elsewhere the panel's own.
    void GetTooltip(const guiPoint& local, my_string& out) override;
    // The stock's frame around its list (its header band too) takes what
    // the list it shows takes: a card from the ship goes back to the stock.
    bool QueryDrop(guiControl* source, intptr_t data, const guiPoint& local, MouseDef** cursor) override;
    void OnDrop(guiControl* source, intptr_t data, const guiPoint& local) override;

    // 0: the device list and slot cards; any other value: the squadron
    // stock and cards.
    void SetMode(int mode);
    int Mode() const { return mMode; }
    // The lists are built again in the next update.
    void ListsDue() { mListsDue = true; }
    GSFL_SCDevList* DeviceList() const { return mDevices; }
    GSFL_SCSlotList* SlotList() const { return mSlots; }
    GSFL_SCSquadStock* SquadStock() const { return mSquadStock; }
    GSFL_SCSquadList* SquadList() const { return mSquads; }
    // The slot and squadron lists' scroll bars ("SLSB", "SQSB").
    guiQuarnScrollBar* SlotBar() const { return mSlotBar; }
    guiQuarnScrollBar* SquadBar() const { return mSquadBar; }
    // The slot column's decoration as built: the strip under the tabs
    // ("Gui\Fleet\DevPerSqBkg"), the one under Accept and Undo
    // ("Gui\Fleet\SlotsBottom", the campaign's only) and the two frame
    // lines that run from the column's left edge to them.
    const guiVertexBuffer* ColumnTop() const { return mColumnTop; }
    const guiVertexBuffer* ColumnBottom() const { return mColumnBottom; }
    const guiVertexBuffer* ColumnLines() const { return mColumnLines; }
    // The points line as set: colour-coded text, "{1}" switches to the
    // figures' colour and "{0}" back to the line's own.
    const std::string& PointsLine() const { return mPointsLine; }
    // Its two colours: the line's own and the figures'.
    static const uint32_t kPointsColours[2];
    // The line as drawn, for a look at its glyphs and their colours.
    const guiVertexBuffer* PointsText() const { return mText; }
    GSFL_SCSlotsBtn* TabButton(int i) const { return mTabs[i]; }
    // The stock's caption label as drawn.
    const std::string& StockCaption() const { return mStockCaption; }
    // The slot column's right edge and top (panel coordinates): the
    // buttons and the carrier header are placed from them.
    float ColumnRight() const { return Rect().x2 - Rect().x1 - 2; }
    static constexpr float kColumnTop = 10;
    // The narrowest stock list kept beside the full slot column; a
    // narrower panel splits its width between the two (Narrow()).
    static constexpr float kMinStockWidth = 160;
    bool Narrow() const { return mNarrow; }
    // The stock's frame ends here (panel coordinates).
    float StockRight() const { return mStockRight; }
    // The carrier header of the squadron tab as last built: the two
    // numbers and the hot spots of the two lines (absolute).
    const std::string& CarrierTotal() const { return mCarrier[0]; }
    const std::string& CarrierAvail() const { return mCarrier[1]; }
    const guiRect& CarrierTotalSpot() const { return mCarrierSpot[0]; }
    const guiRect& CarrierAvailSpot() const { return mCarrierSpot[1]; }
    // The stock's header band (left, tile, right) and right edge as built;
    // the hot spot of the points line (absolute).
    const guiVertexBuffer* HeaderPiece(int i) const { return mHeader.At(i); }
    const guiRect& PointsSpot() const { return mPointsSpot; }

    // The device categories' icons, large and small, in table order.
    DTexture* CatIcon(int category) const;
    DTexture* CatSmallIcon(int category) const;
    // The caption drawn at the mouse while a row is dragged: the text
    // centred above the point, green where the drop is taken, red where not.
    void SetDragCaption(const guiPoint& mouse, const char* text, bool accepted);
    void DrawDragCaption();
    const guiFrameBox& CaptionBox() const { return mCaptionBox; }
    uint32_t CaptionColour() const { return mCaptionColour; }
    const std::string& CaptionText() const { return mCaptionText; }
    // The information pages show the type (none: null).
    virtual void ShowDeviceInfo(const UDeviceType* type) = 0;
    // The information pages show the ship being configured.
    virtual void ShowShipInfo() { ShowDeviceInfo(nullptr); }
    // The preview highlights the slot (0: none).
    virtual void HighlightSlot(int slot) { mHighlight = slot; }
    int HighlightedSlot() const { return mHighlight; }

protected:
    // Makes the lists over the operations and the tabs. The slot column
    // ends `slotsBottom` above the panel's bottom; `headerRight` names the
    // header band's right piece.
    void BuildLists(fleet::RefitOps* ops, float slotsBottom, const char* headerRight);
    void SetPointsLine(const std::string& line);
    int mHighlight = 0;

private:
    void BuildCarrierHeader();
    // The stock list shown, when the local point lies in the stock's frame.
    guiList* StockAt(const guiPoint& local) const;
    void BuildColumnFrame();

private:
    GSFL_SCDevList* mDevices = nullptr;
    GSFL_SCSlotList* mSlots = nullptr;
    GSFL_SCSquadStock* mSquadStock = nullptr;
    GSFL_SCSquadList* mSquads = nullptr;
    guiQuarnScrollBar* mSlotBar = nullptr;
    guiQuarnScrollBar* mSquadBar = nullptr;
    GSFL_SCSlotsBtn* mTabs[2] = {};
    // The slot column's decoration; its left edge (panel coordinates).
    guiVertexBuffer* mColumnTop = nullptr;
    guiVertexBuffer* mColumnBottom = nullptr;
    guiVertexBuffer* mColumnLines = nullptr;
    DTexture* mTexColumnBottom = nullptr;
    float mColumnLeft = 0;
    // The carrier header: frame lines, the band's three parts, the texts.
    guiVertexBuffer* mCarrierLines = nullptr;
    guiVertexBuffer* mCarrierBand[3] = {};
    guiVertexBuffer* mCarrierText[4] = {};
    std::string mCarrier[2];
    guiRect mCarrierSpot[2] = {};
    guiRect mCarrierBox = {};
    DTexture* mTexCarrierTop = nullptr;
    fleet::RefitOps* mOps = nullptr;
    // The column layout chosen by BuildLists (panel coordinates).
    bool mNarrow = false;
    float mStockRight = 0, mCarrierLeft = 0, mCarrierRight = 0, mCarrierTop = 0;
    std::string mStockCaption;
    guiVertexBuffer* mStockCaptionBuf = nullptr;
    int mMode = 0;
    bool mListsDue = true;
    guiVertexBuffer* mBack = nullptr;
    guiVertexBuffer* mText = nullptr;
    VertexBufferList mHeader{false};
    DTexture* mTexHeader[4] = {};
    std::string mPointsLine;
    guiRect mPointsSpot = {};
    DTexture* mCatIcons[fleet::kDeviceCategories] = {};
    DTexture* mCatSmallIcons[fleet::kDeviceCategories] = {};
    guiFrameBox mCaptionBox;
    guiVertexBuffer* mCaption = nullptr;
    uint32_t mCaptionColour = 0;
    std::string mCaptionText;
};
