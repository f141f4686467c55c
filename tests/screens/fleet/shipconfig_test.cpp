// The configuration page on the fleet screen: the refit's Accept and Undo
// buttons (clicked with the mouse) follow the pending state, the screen
// refuses another ship while changes are pending, the points line follows
// the ship.
#include "fleetfixture.h"

namespace fleettest {
namespace {

class ShipConfigPage : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        if (IsSkipped()) return;
        UDeviceType& t = Universe->DeviceTypes[1];
        t.ID = 1;
        t.Name = "Laser";
        t.InstallRP = 30;
        t.Category = 1;
        t.Sets[31] = 1;
        corvette_.NumLogSlots = 2;
        for (int s = 1; s <= 2; ++s) {
            corvette_.LogSlots[s] = new uint8_t[kDeviceSetFlags]();
            corvette_.LogSlots[s][31] = 1;
        }
        for (int& n : Story().DevTypeStock) n = 0;
        Story().DevTypeStock[1] = 2;
        first_ = Ship("Alpha");
        first_->AvailResourcePoints = 100;
        second_ = Ship("Bravo");
    }
    void TearDown() override {
        FleetTest::TearDown();
        MouseDefs.Clear();
    }
    // The screen with a cursor, so that the mouse finds the controls.
    GSFleet& OpenWithCursor() {
        GSFleet& s = Open();
        MouseDefs.Clear();
        MouseDefs.Add(MouseDef{});
        s.SetCursor(0);
        return s;
    }
    void ClickOn(guiControl* c) {
        const guiRect& r = c->AbsRect();
        gui_.Move(int((r.x1 + r.x2) / 2), int((r.y1 + r.y2) / 2));
        Frames(1);
        gui_.LeftDown();
        gui_.LeftUp();
        Frames(1);
    }
    UShip *first_ = nullptr, *second_ = nullptr;
};

TEST_F(ShipConfigPage, AcceptAndUndoFollowThePendingState) {
    GSFleet& s = OpenWithCursor();
    Frames(1);
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(1);
    GSFL_ShipConfig* c = s.Config();
    EXPECT_FALSE(c->AcceptButton()->Enabled());
    EXPECT_FALSE(c->UndoButton()->Enabled());
    ASSERT_TRUE(c->Refit().InstallFromStock(1, 2));
    Frames(1);
    EXPECT_TRUE(c->AcceptButton()->Enabled());
    EXPECT_TRUE(c->UndoButton()->Enabled());
    EXPECT_FALSE(s.BackButton()->Enabled()) << "pending: no way back by the button";
    EXPECT_NE(c->PointsLine().find("70/100"), std::string::npos) << c->PointsLine();
    s.SelectShip(second_);
    EXPECT_EQ(s.SelectedShip, first_) << "another ship is refused while pending";

    ClickOn(c->UndoButton());
    EXPECT_EQ(first_->SlotDevices[2], nullptr);
    EXPECT_EQ(first_->AvailResourcePoints, 100u);
    EXPECT_EQ(Story().DevTypeStock[1], 2);
    EXPECT_FALSE(c->AcceptButton()->Enabled());
    EXPECT_FALSE(c->UndoButton()->Enabled());
    EXPECT_EQ(s.FlashText(), GetTextUpper("fltcap_warn_undone"));

    ASSERT_TRUE(c->Refit().InstallFromStock(1, 1));
    Frames(1);
    ClickOn(c->AcceptButton());
    EXPECT_FALSE(c->HasChanges());
    EXPECT_EQ(s.FlashText(), GetTextUpper("fltcap_warn_acceptd"));
    EXPECT_NE(first_->SlotDevices[1], nullptr);
    EXPECT_EQ(first_->SlotDevices[1]->PaidRP, 0);
    s.SelectShip(second_);
    EXPECT_EQ(s.SelectedShip, second_) << "accepted: free to move on";
}

TEST_F(ShipConfigPage, TheStorysFitIsPendingWithUndoOnlyWhenAllowed) {
    GSFleet& s = Open();
    GSFleet::Open(first_, false);
    EXPECT_TRUE(s.Config()->HasChanges());
    EXPECT_TRUE(s.Config()->AcceptButton()->Enabled());
    EXPECT_FALSE(s.Config()->UndoButton()->Enabled());
    ASSERT_TRUE(s.Config()->Accept());
    ASSERT_TRUE(s.Config()->Refit().InstallFromStock(1, 1));
    EXPECT_TRUE(s.Config()->UndoButton()->Enabled()) << "after one accept, changes may be undone again";
}

}  // namespace
}  // namespace fleettest
