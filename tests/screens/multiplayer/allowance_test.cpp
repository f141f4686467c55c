// The ship and device allowance popup and its rows: team tabs and copies,
// locked lists, the civilization that clears a team's choices, the cap of
// ten ship types, device counts by step and by typing, and what Cancel,
// Esc and a lost focus drop.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "hostfixture.h"
#include "newgui/editor/guieditor.h"
#include "newgui/values/gvalues.h"
#include "screens/frontend/gmppopup.h"
#include "script/texts.h"

namespace {

using namespace hosttest;

// The rights to change the civilization and both lists. A game defined with 0 instead opens the
// popup locked.
constexpr uint32_t kEditable = mpedit::Civilization | mpedit::ShipTypes | mpedit::DevTypeStock;

// Opens the popup from the games screen as a player would and then reads its rows. The popup edits
// copies of the teams; only OK writes them to the screen's WorkingSettings.
class AllowanceTest : public HostScreenTest {
protected:
    // Adds one game and opens its popup with the S key. Both lists are laid out straight away,
    // since no frame runs before the tests use the rows. The popup belongs to the games screen, so
    // the reference must not be freed.
    GMPGO_ShipDevPopup& Open(const GameDef& d) {
        AddGame(d);
        GSMP_Games& g = Games();
        g.OnButtonDown({0, 0}, 'S', 0);
        GMPGO_ShipDevPopup& p = *g.Popup();
        p.ShipList()->Relayout();
        p.DeviceList()->Relayout();
        return p;
    }
    // Gives the ids in the order of the rows, so comparing the result checks the sorting and the
    // filter together.
    static std::vector<int> ShipIds(GMPGO_ShipDevPopup& p) {
        std::vector<int> ids;
        for (int32_t i = 0; i < p.ShipList()->ItemCount(); ++i)
            ids.push_back(static_cast<GMPGO_ShipItem*>(p.ShipList()->Item(i))->Id());
        return ids;
    }
    static std::vector<int> DeviceIds(GMPGO_ShipDevPopup& p) {
        std::vector<int> ids;
        for (int32_t i = 0; i < p.DeviceList()->ItemCount(); ++i)
            ids.push_back(static_cast<GMPGO_DeviceItem*>(p.DeviceList()->Item(i))->Index());
        return ids;
    }
    // Null when the filters leave the device out. Rows are reused for other records at a refill,
    // so a test looks the row up again after one.
    static GMPGO_DeviceItem* Device(GMPGO_ShipDevPopup& p, int index) {
        for (int32_t i = 0; i < p.DeviceList()->ItemCount(); ++i) {
            auto* row = static_cast<GMPGO_DeviceItem*>(p.DeviceList()->Item(i));
            if (row->Index() == index) return row;
        }
        return nullptr;
    }
    static guiPoint Centre(const guiRect& r) { return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2}; }
};

TEST_F(AllowanceTest, OneTeamHidesTheTabsAndOKWritesTeamAOnly) {
    // The last value, false, makes this a game with one team; the games that leave it out get two.
    GMPGO_ShipDevPopup& p = Open({"Battle", "Solo", kEditable, false});
    EXPECT_EQ(p.TeamCount(), 1);
    EXPECT_NE(p.Tab(1)->Visibility(), GuiShown);
    EXPECT_NE(p.Tab(2)->Visibility(), GuiShown);
    p.ToggleShipType(3);
    p.OnNotify(p.Buttons(), GMP_OKCancel::MsgOK, 0);
    const MPGameSettings& w = games_->WorkingSettings;
    // Ship type 1 is allowed from the start, so adding 3 gives a count of 2 with 3 in the second
    // place.
    EXPECT_EQ(w.Teams[1].ShipTypeCount, 2);
    EXPECT_EQ(w.Teams[1].ShipTypes[1], 3);
    EXPECT_EQ(w.Teams[2].TeamId, 0) << "no team B appears";
    EXPECT_FALSE(games_->PopupShown());
}

TEST_F(AllowanceTest, TwoTeamsShowTheirOwnCopies) {
    AddGame({"Battle", "Pair", kEditable});
    // The two teams are made different before the screen is opened, or the tabs would show the
    // same lists and a mix-up would go unseen.
    host_->GameList[0]->Settings.Teams[2].Civilization = 1;
    host_->GameList[0]->Settings.Teams[2].ShipTypes[0] = 2;
    GSMP_Games& g = Games();
    g.OnButtonDown({0, 0}, 'S', 0);
    GMPGO_ShipDevPopup& p = *g.Popup();
    EXPECT_EQ(p.Tab(2)->Visibility(), GuiShown);
    EXPECT_TRUE(p.Tab(1)->IsChecked());
    // Type 2 is left out: it belongs to civilization 1, which is team B's and not team A's.
    EXPECT_EQ(ShipIds(p), (std::vector<int>{1, 3, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
    p.Tab(2)->OnClick();
    EXPECT_TRUE(p.Tab(2)->IsChecked());
    EXPECT_EQ(ShipIds(p), (std::vector<int>{2, 3})) << "civilization 1 and any";
    EXPECT_EQ(DeviceIds(p), (std::vector<int>{2, 3}));
    // Edits go to the team whose tab is shown. B grows to two types while A keeps its one.
    p.ToggleShipType(3);
    p.OnNotify(p.Buttons(), GMP_OKCancel::MsgOK, 0);
    EXPECT_EQ(g.WorkingSettings.Teams[2].ShipTypeCount, 2);
    EXPECT_EQ(g.WorkingSettings.Teams[1].ShipTypeCount, 1);
}

TEST_F(AllowanceTest, WithoutTheListBitsTheFiltersShowChoicesOnlyAndTheHeadersAreLocked) {
    // With no right to edit, both filters start at 1, which lists only what the game has chosen:
    // one ship type and one device.
    GMPGO_ShipDevPopup& p = Open({"Battle", "Locked", 0});
    EXPECT_EQ(p.ShipFilter(), 1);
    EXPECT_EQ(p.DeviceFilter(), 1);
    EXPECT_EQ(p.ShipFilterCombo()->Current(), 1);
    EXPECT_FALSE(p.CivilizationCombo()->Enabled());
    EXPECT_EQ(ShipIds(p), std::vector<int>{1});
    EXPECT_EQ(DeviceIds(p), std::vector<int>{1});
    p.Rebuild();
    EXPECT_EQ(p.ShipHeaderCaption(), FrontEndUpper(GetText("mpcap_go_ShipTypesLocked")).c_str());
    EXPECT_EQ(p.DeviceHeaderCaption(), FrontEndUpper(GetText("mpcap_go_DevTypesLocked")).c_str());
    // Locked rows ignore the mouse.
    GMPGO_DeviceItem* row = Device(p, 1);
    ASSERT_NE(row, nullptr);
    // The pointer is first put on the plus box, where a click would raise the count in a row that
    // can be edited. It stays at 4.
    row->OnMouseMove(Centre(row->PlusBox()), 0);
    row->OnButtonDown(1, 0);
    EXPECT_EQ(row->Count(), 4);
}

TEST_F(AllowanceTest, ANewCivilizationClearsTheListsAndTheFilters) {
    GMPGO_ShipDevPopup& p = Open({"Battle", "Civ", kEditable});
    // SetCurrent alone only moves the selection, so the handler is called by hand after it, here
    // and for the other boxes.
    p.ShipFilterCombo()->SetCurrent(2);
    p.OnCombo(p.ShipFilterCombo());
    p.CivilizationFilterCombo()->SetCurrent(1);  // civilization 0 only
    p.OnCombo(p.CivilizationFilterCombo());
    EXPECT_EQ(p.CivilizationFilter(), 0);
    // Entry 0 means any, so a civilization is its number plus one: entry 2 is civilization 1. The
    // filter counts the same way and holds -1 for any.
    p.CivilizationCombo()->SetCurrent(2);  // civilization 1
    p.OnCombo(p.CivilizationCombo());
    const MPTeamSettings& t = p.ShownTeam();
    EXPECT_EQ(t.Civilization, 1);
    // Ships and devices chosen for the old civilization may not exist for the new one, so both
    // lists are emptied.
    EXPECT_EQ(t.ShipTypeCount, 0);
    EXPECT_EQ(t.DevTypeStock[1], 0);
    EXPECT_EQ(p.ShipFilter(), 0);
    EXPECT_EQ(p.DeviceFilter(), 0);
    EXPECT_EQ(p.CivilizationFilter(), -1);
    // Once the team has a civilization of its own there is nothing left to filter by; the box is
    // enabled again when the team goes back to any.
    EXPECT_FALSE(p.CivilizationFilterCombo()->Enabled());
    EXPECT_EQ(ShipIds(p), (std::vector<int>{2, 3}));
    p.CivilizationCombo()->SetCurrent(0);  // any
    p.OnCombo(p.CivilizationCombo());
    EXPECT_TRUE(p.CivilizationFilterCombo()->Enabled());
    EXPECT_EQ(p.CountText(), FrontEndUpper(GetText("mpcap_go_ShipSelCountCap")).c_str() +
                                 std::string(": {1}0 {0}/ {1}10"));
}

TEST_F(AllowanceTest, TenShipTypesLeaveNoRoomForAnother) {
    GMPGO_ShipDevPopup& p = Open({"Battle", "Cap", kEditable});
    // Nine types are added to the one already allowed, which reaches the cap of ten.
    for (int id = 20; id < 29; ++id) p.ToggleShipType(id);
    EXPECT_EQ(p.ShownTeam().ShipTypeCount, 10);
    EXPECT_FALSE(p.CanAddShipType());
    // Fills the list again at the cap, then lays it out, before the row for type 29 is looked up.
    p.FillShipList();
    p.ShipList()->Relayout();
    GMPGO_ShipItem* free = nullptr;
    for (int32_t i = 0; i < p.ShipList()->ItemCount(); ++i) {
        auto* row = static_cast<GMPGO_ShipItem*>(p.ShipList()->Item(i));
        if (row->Id() == 29) free = row;
    }
    ASSERT_NE(free, nullptr);
    EXPECT_FALSE(free->ShowsMark()) << "no cross";
    // The button handlers get no position, so the row has to know from the last mouse move what
    // lies under the pointer.
    free->OnMouseMove(Centre(free->TickBox()), 0);
    EXPECT_FALSE(free->BoxHovered()) << "no highlight";
    free->OnButtonDown(1, 0);
    free->OnDoubleClick(1, 0);
    EXPECT_FALSE(free->Chosen());
    EXPECT_EQ(p.ShownTeam().ShipTypeCount, 10);
    EXPECT_EQ(p.CurrentShipType, 29) << "a click still selects the row";

    // Removes type 20 and leaves nine. The list is not refilled, so the row found above is still
    // valid and must notice the free place by itself.
    p.ToggleShipType(20);
    EXPECT_TRUE(free->ShowsMark()) << "the crosses come back";
    free->OnMouseMove(Centre(free->TickBox()), 0);
    EXPECT_TRUE(free->BoxHovered());
    free->OnButtonDown(1, 0);
    EXPECT_TRUE(free->Chosen());
    // The nine left have closed up into places 0 to 8, so the new type lands in place 9.
    EXPECT_EQ(p.ShownTeam().ShipTypes[9], 29);
}

TEST_F(AllowanceTest, DeviceCountsStepAndStopAtTheirBounds) {
    GMPGO_ShipDevPopup& p = Open({"Battle", "Counts", kEditable});
    GMPGO_DeviceItem* row = Device(p, 1);
    ASSERT_NE(row, nullptr);
    struct Case {
        int start;
        bool plus;
        int32_t mods;
        uint8_t button;
        int expected;
    };
    // Counts stay within 0 and 999. Ctrl takes larger steps: 10 goes down to 5, while from 997 the
    // step would pass the top and stops at 999. At either bound a further click changes nothing.
    const Case cases[] = {
        {4, true, 0, 1, 5},      {997, true, GuiModCtrl, 1, 999}, {999, true, 0, 1, 999},
        {3, false, GuiModCtrl, 2, 0}, {0, false, 0, 1, 0},   {10, false, GuiModCtrl, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + (c.plus ? " plus" : " minus"));
        row->SetCount(c.start);
        // Chooses the box by moving the mouse, since OnButtonDown is told only the button and the
        // modifier keys.
        row->OnMouseMove(Centre(c.plus ? row->PlusBox() : row->MinusBox()), 0);
        row->OnButtonDown(c.button, c.mods);
        EXPECT_EQ(row->Count(), c.expected);
        // The row writes through to the popup's copy of the team at once, not only on OK.
        EXPECT_EQ(p.ShownTeam().DevTypeStock[1], c.expected);
    }
    // Double clicks: right lowers unless over the number, left on the
    // number opens the count editor with the count.
    row->SetCount(10);
    row->OnMouseMove({2, 2}, 0);  // over the name
    row->OnDoubleClick(2, 0);
    EXPECT_EQ(row->Count(), 9);
    row->OnMouseMove(Centre(row->NumberBox()), 0);
    row->OnDoubleClick(2, 0);
    EXPECT_EQ(row->Count(), 9);
    row->OnDoubleClick(1, 0);
    EXPECT_EQ(p.CountEditor()->Visibility(), GuiShown);
    EXPECT_STREQ(p.CountEditor()->Text().c_str(), "9");
    EXPECT_TRUE(p.CountEditor()->Focused());
}

TEST_F(AllowanceTest, CancelAndEscDropEveryEditALostFocusOnlyTheCount) {
    GMPGO_ShipDevPopup& p = Open({"Battle", "Drop", kEditable});
    GSMP_Games& g = *games_;
    // A copy by value, so it keeps the old numbers whatever the popup does to the settings.
    const MPTeamSettings before = g.WorkingSettings.Teams[1];
    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc" : "Cancel");
        g.OnButtonDown({0, 0}, 'S', 0);
        p.ToggleShipType(3);
        // Changes a device as well as a ship type, so that both kinds of edit are seen to be
        // dropped.
        Device(p, 1)->SetCount(50);
        if (esc)
            EXPECT_TRUE(g.OnButtonDown({0, 0}, 27, 0));
        else
            p.OnNotify(p.Buttons(), GMP_OKCancel::MsgCancel, 0);
        EXPECT_FALSE(g.PopupShown());
        EXPECT_EQ(g.WorkingSettings.Teams[1].ShipTypeCount, before.ShipTypeCount);
        EXPECT_EQ(g.WorkingSettings.Teams[1].DevTypeStock[1], before.DevTypeStock[1]);
    }
    // Typed counts: Enter keeps one, a lost focus drops the other.
    g.OnButtonDown({0, 0}, 'S', 0);
    p.DeviceList()->Relayout();
    // The popup was closed and opened again, so the row is looked up afresh.
    GMPGO_DeviceItem* row = Device(p, 1);
    p.ToggleShipType(3);
    p.OpenCountEditor(row);
    p.CountEditor()->SetText("123");
    // Key 13 is Enter, which takes the typed number into the row.
    p.OnCountEditKey(13);
    EXPECT_EQ(row->Count(), 123);
    p.OpenCountEditor(row);
    p.CountEditor()->SetText("7");
    // Closing by a lost focus must not store the 7; the row keeps the 123 that was confirmed
    // before.
    g.SetFocusControl(nullptr);  // the editor loses the focus
    EXPECT_NE(p.CountEditor()->Visibility(), GuiShown);
    EXPECT_EQ(row->Count(), 123);
    EXPECT_EQ(p.ShownTeam().ShipTypeCount, 2) << "the other edits stay";
    p.OnNotify(p.Buttons(), GMP_OKCancel::MsgOK, 0);
    // Only now does the confirmed count leave the popup's copy and reach the settings.
    EXPECT_EQ(g.WorkingSettings.Teams[1].DevTypeStock[1], 123);
}

// A refill takes over the rows of the last fill: each shows its new record
// exactly as a row just made for it (name, picture, tick, count), with none
// of the old row's hover, selection or edit request; rows left over go and
// missing ones are made.
TEST_F(AllowanceTest, RefilledRowsShowTheirRecordsAsNewRows) {
    // Ship type 1 and 20.. are of class 1, 3 of class 3: two pictures.
    std::snprintf(universe_->ShipClasses[1].Picture, sizeof universe_->ShipClasses[1].Picture,
                  "Gui\\Fleet\\ShipPictures\\Frigate");
    // The pictures are set before the popup opens, because a ship row takes its height from the
    // picture of its class.
    std::snprintf(universe_->ShipClasses[3].Picture, sizeof universe_->ShipClasses[3].Picture,
                  "Gui\\IconSucc");
    GMPGO_ShipDevPopup& p = Open({"Battle", "Refill", kEditable});
    const std::vector<int> ships = ShipIds(p), devices = DeviceIds(p);
    ASSERT_GE(ships.size(), 3u);
    // Conditions the rest of the test rests on: the first row of each list is the chosen one, so
    // hiding chosen entries shifts each remaining record up by one row.
    ASSERT_EQ(ships[0], 1);
    ASSERT_EQ(ships[1], 3);
    ASSERT_EQ(devices[0], 1);
    // If both heights were equal, a row that kept its old picture would pass the height check
    // unnoticed.
    ASSERT_NE(GMPGO_ShipItem(&p, 1).GetHeight(), GMPGO_ShipItem(&p, 3).GetHeight()) << "pictures of two heights";
    // Looks the row up on each call, because a refill may remove rows or make new ones.
    auto ship = [&](int k) { return static_cast<GMPGO_ShipItem*>(p.ShipList()->Item(k)); };
    auto device = [&](int k) { return static_cast<GMPGO_DeviceItem*>(p.DeviceList()->Item(k)); };
    // Leaves hover, selection, a current ship row and an edit request behind, so the refill has
    // something to clear. The two ASSERTs make sure that the hover really took hold; they end the
    // lambda, not the test.
    auto dirty = [&] {
        ship(0)->OnMouseMove(Centre(ship(0)->TickBox()), 0);
        ship(0)->SetSelected(true);
        ship(1)->OnButtonDown(1, 0);
        GMPGO_DeviceItem* d = device(0);
        d->OnMouseMove(Centre(d->PlusBox()), 0);
        d->EditRequest = true;
        d->SetSelected(true);
        ASSERT_TRUE(ship(0)->BoxHovered());
        ASSERT_EQ(d->HoverPart(), 1);
    };
    // Compares each reused row with one constructed on the spot for the same record, so the
    // expected values need not be listed by hand.
    auto check = [&](const std::vector<int>& wantShips, const std::vector<int>& wantDevices) {
        EXPECT_EQ(ShipIds(p), wantShips);
        EXPECT_EQ(DeviceIds(p), wantDevices);
        // The current rows must be forgotten, or they would point to rows that now show another
        // record or are gone.
        EXPECT_EQ(p.CurrentShipRow, nullptr);
        EXPECT_EQ(p.CurrentDeviceRow, nullptr);
        // Positions are worked out again first, since the rectangles compared below depend on the
        // new heights.
        p.ShipList()->Relayout();
        p.DeviceList()->Relayout();
        for (int32_t k = 0; k < p.ShipList()->ItemCount(); ++k) {
            GMPGO_ShipItem* row = ship(k);
            SCOPED_TRACE("ship row " + std::to_string(k));
            GMPGO_ShipItem fresh(&p, row->Id());  // ship type index = id here
            EXPECT_EQ(row->GetHeight(), fresh.GetHeight()) << "its class picture";
            EXPECT_EQ(row->Rect().y2 - row->Rect().y1, fresh.GetHeight());
            EXPECT_EQ(row->Chosen(), fresh.Chosen());
            EXPECT_FALSE(row->BoxHovered());
            EXPECT_FALSE(row->Selected());
        }
        for (int32_t k = 0; k < p.DeviceList()->ItemCount(); ++k) {
            GMPGO_DeviceItem* row = device(k);
            SCOPED_TRACE("device row " + std::to_string(k));
            EXPECT_EQ(row->Count(), GMPGO_DeviceItem(&p, row->Index()).Count());
            EXPECT_EQ(row->HoverPart(), 0);
            EXPECT_FALSE(row->EditRequest);
            EXPECT_FALSE(row->Selected());
        }
    };
    // Fewer rows: the chosen ship type and the stocked device type drop
    // out, so every row shows another record than before.
    dirty();
    // Filter 2 lists what is not chosen, the reverse of 1, and 0 lists both.
    p.ShipFilterCombo()->SetCurrent(2);
    p.OnCombo(p.ShipFilterCombo());
    p.DeviceFilterCombo()->SetCurrent(2);
    p.OnCombo(p.DeviceFilterCombo());
    // Dropping the first entry of each old list gives the expected rows.
    check(std::vector<int>(ships.begin() + 1, ships.end()), std::vector<int>(devices.begin() + 1, devices.end()));
    // More rows again.
    dirty();
    // The rows removed by the first refill have to be made again, next to reused ones that dirty
    // has just marked.
    p.ShipFilterCombo()->SetCurrent(0);
    p.OnCombo(p.ShipFilterCombo());
    p.DeviceFilterCombo()->SetCurrent(0);
    p.OnCombo(p.DeviceFilterCombo());
    check(ships, devices);
}

}  // namespace
