#pragma once
// The fleet screen's configuration page (page 1): the refit of the
// selected ship (shiprefit.h) with the device list and the slot cards
// (refitlists.h) or the squadrons (refitsquads.h), the Accept and Undo buttons, the ship's resource points
// and the two repair costs. The lists are rebuilt in the update after a
// change, never inside the drop or click that made it. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guivtxbuff.h"
#include "screens/fleet/fleetlogic.h"
#include "screens/fleet/config/shiprefit.h"

class GSFL_SCDevList;
class GSFL_SCSlotList;
class GSFL_SCSquadList;
class GSFL_SCSquadStock;

class DTexture;
class GSFleet;
class UDeviceType;

namespace fleet {
class RefitPreview;
}

// A button of the page that runs its action when clicked: a captioned
// one, or one of the two repair buttons (index 0 hull, 1 devices) with its
// background and icon textures, as large as its background.
class GSFL_SCActionBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSFL_SCActionBtn(const char* name, guiControl* parent, const guiRect& rect, const char* captionId,
                     std::function<void()> action);
    GSFL_SCActionBtn(const char* name, guiControl* parent, const guiPoint& at, int repairIndex,
                     std::function<void()> action);
    ~GSFL_SCActionBtn() override;
    void SetupStates() override;
    void OnClick() override;

private:
    std::function<void()> mAction;
    int mRepairIndex = -1;
    DTexture* mTex[4] = {};  // background, hover, checked, icon
};

class GSFL_ShipConfig : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSFL_ShipConfig(GSFleet* owner);
    ~GSFL_ShipConfig() override;
    void OnDraw(int phase) override;
    void OnUpdate(float dt, bool before) override;
    void Rebuild() override;
    // Over the points line, the hull and the device repair costs: what they
    // mean; elsewhere the panel's own tooltip.
    void GetTooltip(const guiPoint& local, my_string& out) override;

    bool HasChanges() const { return mRefit.HasChanges; }
    // Reloads for the selected ship and drops pending changes.
    void Refresh();
    void MarkChanged() { mRefit.MarkChanged(); }
    // Cleared when the story opens the screen on a ship; the next accept
    // sets it again.
    void SetUndoAllowed(bool on) { mRefit.UndoAllowed = on; }
    bool Accept();
    void Undo();
    // 0: the device list and slot cards; any other value: the squadron
    // stock and cards.
    void SetMode(int mode);
    int Mode() const { return mMode; }

    fleet::ShipRefit& Refit() { return mRefit; }
    guiStateButton* AcceptButton() const { return mAccept; }
    guiStateButton* UndoButton() const { return mUndo; }
    // Hull repair (once a mission) and the repair of every damaged device
    // the points pay for.
    guiStateButton* HullRepairButton() const { return mRepair[0]; }
    guiStateButton* DeviceRepairButton() const { return mRepair[1]; }
    GSFL_SCDevList* DeviceList() const { return mDevices; }
    GSFL_SCSlotList* SlotList() const { return mSlots; }
    GSFL_SCSquadStock* SquadStock() const { return mSquadStock; }
    GSFL_SCSquadList* SquadList() const { return mSquads; }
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
    void ShowDeviceInfo(const UDeviceType* type);
    // The preview highlights the slot (0: none).
    void HighlightSlot(int slot);
    int HighlightedSlot() const { return mHighlight; }
    // The ship's points at the last reload.
    uint32_t MaxPoints() const { return mMaxPoints; }
    const std::string& PointsLine() const { return mPointsLine; }
    // The stock's header band (left, tile, right) and right edge as built;
    // the hot spots of the points line and the two costs (absolute).
    const guiVertexBuffer* HeaderPiece(int i) const { return mHeader.At(i); }
    const guiRect& PointsSpot() const { return mSpots[0]; }
    const guiRect& HullCostSpot() const { return mSpots[1]; }
    const guiRect& DeviceCostSpot() const { return mSpots[2]; }

private:
    // Buttons and texts follow the refit's state.
    void Sync();

    GSFleet* mOwner;
    fleet::ShipRefit mRefit;
    std::unique_ptr<fleet::RefitPreview> mPreview;
    GSFL_SCActionBtn* mAccept = nullptr;
    GSFL_SCActionBtn* mUndo = nullptr;
    GSFL_SCDevList* mDevices = nullptr;
    GSFL_SCSlotList* mSlots = nullptr;
    GSFL_SCSquadStock* mSquadStock = nullptr;
    GSFL_SCSquadList* mSquads = nullptr;
    GSFL_SCActionBtn* mTabs[2] = {};
    GSFL_SCActionBtn* mRepair[2] = {};
    int mMode = 0;
    bool mListsDue = true;
    guiVertexBuffer* mBack = nullptr;
    guiVertexBuffer* mText = nullptr;
    guiVertexBuffer* mCosts[2] = {};
    VertexBufferList mHeader{false};
    DTexture* mTexHeader[4] = {};
    guiRect mSpots[3] = {};
    uint32_t mMaxPoints = 0;
    std::string mPointsLine;
    DTexture* mCatIcons[fleet::kDeviceCategories] = {};
    DTexture* mCatSmallIcons[fleet::kDeviceCategories] = {};
    guiFrameBox mCaptionBox;
    guiVertexBuffer* mCaption = nullptr;
    uint32_t mCaptionColour = 0;
    std::string mCaptionText;
    int mHighlight = 0;
};
