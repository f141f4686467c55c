#pragma once
// The fleet screen's configuration page (page 1): the refit of the
// selected ship (shiprefit.h) behind the lists the panels share
// (refitpanel.h: the device list and slot cards, or the squadrons), the
// Accept and Undo buttons, the ship's resource points and the two repair
// costs. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guivtxbuff.h"
#include "screens/fleet/fleetlogic.h"
#include "screens/fleet/config/refitpanel.h"
#include "screens/fleet/config/shiprefit.h"

class DTexture;
class GSFleet;
class UDeviceType;

namespace fleet {
class RefitPreview;
}

// One of the two repair buttons of the stock's header (index 0 hull, 1
// devices) with its background and icon textures, as large as its
// background; it runs its action when clicked.
class GSFL_SCActionBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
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

class GSFL_ShipConfig : public GSFL_SCPanel {
public:
    QUARN_TYPE_TAG(GSFL_SCPanel)
    explicit GSFL_ShipConfig(GSFleet* owner);
    ~GSFL_ShipConfig() override;
    void OnDraw(int phase) override;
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

    fleet::ShipRefit& Refit() { return mRefit; }
    guiStateButton* AcceptButton() const { return mAccept; }
    guiStateButton* UndoButton() const { return mUndo; }
    // Hull repair (once a mission) and the repair of every damaged device
    // the points pay for.
    guiStateButton* HullRepairButton() const { return mRepair[0]; }
    guiStateButton* DeviceRepairButton() const { return mRepair[1]; }
    // The information pages of the fleet screen's display, and its preview.
    void ShowDeviceInfo(const UDeviceType* type) override;
    void ShowShipInfo() override;
    void HighlightSlot(int slot) override;
    // The ship's points at the last reload.
    uint32_t MaxPoints() const { return mMaxPoints; }
    // The hot spots of the two costs (absolute).
    const guiRect& HullCostSpot() const { return mSpots[0]; }
    const guiRect& DeviceCostSpot() const { return mSpots[1]; }

private:
    // Buttons and texts follow the refit's state.
    void Sync();

    GSFleet* mOwner;
    fleet::ShipRefit mRefit;
    std::unique_ptr<fleet::RefitPreview> mPreview;
    GSFL_SCSlotsBtn* mAccept = nullptr;
    GSFL_SCSlotsBtn* mUndo = nullptr;
    GSFL_SCActionBtn* mRepair[2] = {};
    guiVertexBuffer* mCosts[2] = {};
    guiRect mSpots[2] = {};
    uint32_t mMaxPoints = 0;
};
