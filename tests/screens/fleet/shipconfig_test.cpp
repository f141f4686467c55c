// The configuration page on the fleet screen: the refit's Accept and Undo
// buttons (clicked with the mouse) follow the pending state, the screen
// refuses another ship while changes are pending, the points line follows
// the ship; the device list wears its textures, folds its categories and
// shows a drag caption.
#include <cmath>

#include "fleetfixture.h"
#include "newgui/drawing/guidraw.h"
#include "screens/fleet/config/preview.h"
#include "screens/fleet/config/refitlists.h"
#include "screens/fleet/config/refitsquads.h"
#include "newgui/bars/guiquarnscrollbar.h"

namespace fleettest {
namespace {

// The texture a vertex buffer draws with, by its name ("" for none).
std::string TexName(const guiVertexBuffer* b) { return b && b->mTexture ? b->mTexture->Name : ""; }

// The shared stage for the page's tests. SetUp gives the class two logical slots that take set 31,
// and three device types: 1 laser (30 points, set 31), 2 shield (20, set 41) and 3 pulse (10, set
// 31). Only the laser is in stock, two pieces, and Alpha has 100 points. The figures in the tests
// start from these values, so a change here shifts most of them; a test that needs a shield slot
// or more stock changes the data before it opens the screen.
class ShipConfigPage : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        // A skip in the base SetUp returns only from that function, so the derived one has to ask
        // for itself before it touches Universe.
        if (IsSkipped()) return;
        // The laser is filled in by hand and, unlike the types made with Type(), does not get its
        // Available flag here. The tests that look for the laser's row set the flag themselves.
        UDeviceType& t = Universe->DeviceTypes[1];
        t.ID = 1;
        t.Name = "Laser";
        t.InstallRP = 30;
        t.Category = 1;
        t.Sets[31] = 1;
        corvette_.NumLogSlots = 2;
        // Logical slots count from 1. The parentheses after new zero the flags, so each slot takes
        // set 31 and nothing else until a test sets another flag.
        for (int s = 1; s <= 2; ++s) {
            corvette_.LogSlots[s] = new uint8_t[kDeviceSetFlags]();
            corvette_.LogSlots[s][31] = 1;
        }
        Type(2, "Shield", 20, 2, 41);
        Type(3, "Pulse", 10, 1, 31);
        // All stock is cleared first and the lasers are added afterwards, so the quantities and
        // row counts a test expects come only from what the fixture and the test put in.
        for (int& n : Story().DevTypeStock) n = 0;
        Story().DevTypeStock[1] = 2;
        first_ = Ship("Alpha");
        first_->AvailResourcePoints = 100;
        second_ = Ship("Bravo");
    }
    void TearDown() override {
        FleetTest::TearDown();
        // MouseDefs is global and outlives the fixture, so the entry added by OpenWithCursor would
        // otherwise still be there for the next test.
        MouseDefs.Clear();
    }
    // The screen with a cursor, so that the mouse finds the controls.
    GSFleet& OpenWithCursor() {
        GSFleet& s = Open();
        // Clearing before adding leaves exactly one entry, so index 0 below names it even when a
        // test opens the screen twice, as the read-only test does.
        MouseDefs.Clear();
        MouseDefs.Add(MouseDef{});
        s.SetCursor(0);
        return s;
    }
    // Fills in a type that fits the slots whose flag for the same set is on: set 41 goes into a
    // slot with LogSlots[n][41] = 1. Only the one flag is added; flags already set and the weapon
    // values stay as they were, so a boat launcher needs its weapon fields written after this
    // call.
    void Type(int id, const char* name, int price, int category, int set) {
        UDeviceType& t = Universe->DeviceTypes[id];
        t.ID = id;
        t.Name = name;
        t.InstallRP = price;
        t.Category = category;
        t.Available = true;
        t.Sets[set] = 1;
    }
    static guiPoint Mid(const guiRect& r) { return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2}; }
    // A whole drag in one call, the button released at the end. A test that has to look at the
    // screen while the drag is still going on must press and move by itself, as the caption test
    // does.
    void Drag(const guiPoint& from, const guiPoint& to) {
        gui_.Drag(int(from.x), int(from.y), int(to.x), int(to.y), 2);
    }
    // Finds the row of a device type. Category heads have no type, so the null check must come
    // before the ID is read. The result is null when the type has no row. Tests ask again after
    // frames or changes to the stock and do not keep the pointer, because the list may have been
    // built again by then.
    GSFL_SCDevRow* RowOf(GSFL_ShipConfig* c, int type) {
        for (int i = 0; i < c->DeviceList()->ItemCount(); ++i)
            if (c->DeviceList()->Row(i)->Type() && c->DeviceList()->Row(i)->Type()->ID == type)
                return c->DeviceList()->Row(i);
        return nullptr;
    }
    // Goes through the mouse and not through the control's handler, so the button must really be
    // found under the cursor and be enabled. One frame runs between the move and the press, and
    // another after the release, so that a test can check the result straight away.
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
    // The arguments are the type and then the slot: a laser goes into slot 2 and costs 30 of the
    // 100 points. This does not go through the mouse, so the buttons follow only after the next
    // frame.
    ASSERT_TRUE(c->Refit().InstallFromStock(1, 2));
    Frames(1);
    EXPECT_TRUE(c->AcceptButton()->Enabled());
    EXPECT_TRUE(c->UndoButton()->Enabled());
    EXPECT_FALSE(s.BackButton()->Enabled()) << "pending: no way back by the button";
    // The numbers in braces are colour codes: {1} switches to the colour of the figures and {0}
    // back to that of the caption and the slash. 100 - 30 leaves 70.
    EXPECT_NE(c->PointsLine().find("{1}70{0}/{1}100"), std::string::npos) << c->PointsLine();
    {
        // Drawn: the two figures in their colour, the codes not as glyphs.
        const std::string plain = std::string(GetTextUpper("fltcap_ResourcePoints")) + ": 70/100";
        const std::vector<uint32_t> colours = quarn::test::GlyphColoursWhenDrawnAs(*c->PointsText(), plain, GuiFontMedium);
        // More than six glyphs must have been drawn: the last six are the figures, and the first
        // has to belong to the caption. The check also keeps n - 6 below from going under zero.
        ASSERT_GT(colours.size(), 6u) << "not drawn as \"" << plain << "\"";
        const size_t n = colours.size();
        const uint32_t* k = GSFL_SCPanel::kPointsColours;
        EXPECT_EQ(colours[0], k[0]);
        // The last six glyphs are 7, 0, /, 1, 0, 0, so only the third of them has the caption's
        // colour.
        EXPECT_EQ(std::vector<uint32_t>(colours.begin() + long(n - 6), colours.end()),
                  (std::vector<uint32_t>{k[1], k[1], k[0], k[1], k[1], k[1]}));
    }
    // SelectShip does not fail loudly: the selection simply stays on the first ship until the
    // changes are accepted or undone.
    s.SelectShip(second_);
    EXPECT_EQ(s.SelectedShip, first_) << "another ship is refused while pending";

    // Undo reverses all three sides of the purchase together: slot 2 is empty, the points go from
    // 70 back to 100 and the laser stock from 1 back to 2.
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
    // An accepted device stays in its slot with PaidRP at 0, unlike after Undo, which takes the
    // device out.
    EXPECT_EQ(first_->SlotDevices[1]->PaidRP, 0);
    s.SelectShip(second_);
    EXPECT_EQ(s.SelectedShip, second_) << "accepted: free to move on";
}

TEST_F(ShipConfigPage, TheStorysFitIsPendingWithUndoOnlyWhenAllowed) {
    GSFleet& s = Open();
    // Opens the ship for the story, with the second argument refusing Undo. Changes count as
    // pending from the start although nothing was refitted, so the player can only accept. No
    // frame runs before the checks, so the buttons must be right as soon as the call returns.
    GSFleet::Open(first_, false);
    EXPECT_TRUE(s.Config()->HasChanges());
    EXPECT_TRUE(s.Config()->AcceptButton()->Enabled());
    EXPECT_FALSE(s.Config()->UndoButton()->Enabled());
    // The refusal lasts only until the first Accept. The laser installed after it is an ordinary
    // pending change, and Undo is on offer again.
    ASSERT_TRUE(s.Config()->Accept());
    ASSERT_TRUE(s.Config()->Refit().InstallFromStock(1, 1));
    EXPECT_TRUE(s.Config()->UndoButton()->Enabled()) << "after one accept, changes may be undone again";
}

TEST_F(ShipConfigPage, TheMouseFitsAndTakesOutDevices) {
    // Set 31 is taken away from slot 2 as well as set 41 added; with both flags the slot would
    // take lasers too and the two slots could not be told apart by type.
    corvette_.LogSlots[2][31] = 0;
    corvette_.LogSlots[2][41] = 1;  // slot 1 weapons, slot 2 shields
    Story().DevTypeStock[2] = 1;
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    GSFL_SCDevRow* shield = RowOf(c, 2);
    ASSERT_NE(shield, nullptr);
    // A stock row reads quantity, name in capitals, price.
    EXPECT_EQ(shield->Text(), "1  SHIELD  20");
    ASSERT_EQ(c->SlotList()->ItemCount(), 2);
    // Cards count from 0 and slots from 1, so Card(0) is slot 1, the weapon slot, which has no
    // flag for the shield's set 41. The refused drop must leave no pending change behind.
    Drag(Mid(shield->Rect()), Mid(c->SlotList()->Card(0)->Rect()));
    EXPECT_EQ(first_->SlotDevices[1], nullptr) << "a blocked slot refuses the shield";
    EXPECT_FALSE(c->HasChanges());
    shield = RowOf(c, 2);
    Drag(Mid(shield->Rect()), Mid(c->SlotList()->Card(1)->Rect()));
    ASSERT_NE(first_->SlotDevices[2], nullptr) << "an empty fitting slot takes it";
    // 100 - 20 leaves 80 points, and the single shield has left the stock.
    EXPECT_EQ(first_->AvailResourcePoints, 80u);
    EXPECT_EQ(Story().DevTypeStock[2], 0);
    EXPECT_TRUE(c->HasChanges());
    EXPECT_EQ(c->SlotList()->Card(1)->Text(), "02  SHIELD");
    // The card is dropped on the first row of the stock and not on a shield row: the place within
    // the list does not matter, the device goes back to its own type. The refund is the full 20
    // points.
    Drag(Mid(c->SlotList()->Card(1)->Rect()), Mid(c->DeviceList()->Row(0)->Rect()));
    EXPECT_EQ(first_->SlotDevices[2], nullptr) << "a card dropped on the stock gives its device back";
    EXPECT_EQ(first_->AvailResourcePoints, 100u);
    EXPECT_EQ(Story().DevTypeStock[2], 1);
    EXPECT_EQ(c->DeviceList()->SelectedType(), 2) << "the returned type is the selected one";
    ASSERT_NE(RowOf(c, 2), nullptr);
    EXPECT_EQ(TexName(RowOf(c, 2)->FramePiece(0)), "Gui\\Fleet\\DevLeftSel");
}

// Each double click buys one pulse at 10 points for the lowest free slot: 25 - 10 = 15 with slot 1
// filled, then 15 - 10 = 5 with slot 2 filled. At the third click nothing is left to buy with: 5
// points do not pay for 10, the stock of two is used up and both slots are taken, so slots and
// points stay as they are.
TEST_F(ShipConfigPage, DoubleClicksFillTheLowerFreeSlotWhileQuantityAndPointsLast) {
    Story().DevTypeStock[3] = 2;
    first_->AvailResourcePoints = 25;
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    const std::string expect[] = {"1.", "11", "11"};
    const uint32_t points[] = {15, 5, 5};
    for (int i = 0; i < 3; ++i) {
        // The row is looked up on every pass, because the purchase before it changed the stock and
        // a frame has run since. It must still be listed at quantity 0 for the third pass.
        GSFL_SCDevRow* pulse = RowOf(c, 3);
        ASSERT_NE(pulse, nullptr);
        pulse->OnDoubleClick(1, 0);
        Frames(1);
        std::string slots;
        // One character for each slot, lower slot first, so that "1." means slot 1 filled and slot
        // 2 free.
        for (int k = 1; k <= 2; ++k) slots += first_->SlotDevices[k] ? '1' : '.';
        EXPECT_EQ(slots, expect[i]) << i;
        EXPECT_EQ(first_->AvailResourcePoints, points[i]) << i;
    }
    EXPECT_EQ(Story().DevTypeStock[3], 0);
}

// Keeps the missing slot as the only reason for the refusal. After two pulses one is still in
// stock and 80 of the 100 points are left, so neither quantity nor points can be what stops the
// third.
TEST_F(ShipConfigPage, ADoubleClickThatFitsNoEmptySlotWarnsAndChangesNothing) {
    Story().DevTypeStock[3] = 3;
    first_->AvailResourcePoints = 100;
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(RowOf(c, 3), nullptr);
        RowOf(c, 3)->OnDoubleClick(1, 0);
        Frames(1);
    }
    ASSERT_TRUE(first_->SlotDevices[1] && first_->SlotDevices[2]);
    EXPECT_EQ(s.FlashText(), "") << "no warning while a slot is free";
    // Taken after the two purchases, so the last check compares the points just before and just
    // after the refused click.
    const uint32_t points = first_->AvailResourcePoints;
    RowOf(c, 3)->OnDoubleClick(1, 0);
    Frames(1);
    EXPECT_EQ(s.FlashText(), GetTextUpper("fltcap_warn_nosuitablemptyslot"));
    EXPECT_EQ(Story().DevTypeStock[3], 1);
    EXPECT_EQ(first_->AvailResourcePoints, points);
}

TEST_F(ShipConfigPage, FortySlotsWithSlot38EmptyGiveThirtyNineCards) {
    // SetUp made the flags for slots 1 and 2 only. Every further slot up to NumLogSlots needs its
    // own array, so the loop starts at 3.
    corvette_.NumLogSlots = 40;
    for (int k = 3; k <= 40; ++k) {
        corvette_.LogSlots[k] = new uint8_t[kDeviceSetFlags]();
        corvette_.LogSlots[k][31] = 1;
    }
    GSFleet& s = Open();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_SCSlotList* list = s.Config()->SlotList();
    // All forty slots are empty weapon slots, yet only slot 38 is left out. The cards are numbered
    // by their place in the list and not by slot: Card(37) stands for slot 39, and the last card,
    // number "39", for slot 40. Code that goes from a card to a slot must therefore use Slot() and
    // not the index or the number.
    ASSERT_EQ(list->ItemCount(), 39);
    EXPECT_EQ(list->Card(0)->Number(), "01");
    EXPECT_EQ(list->Card(38)->Number(), "39");
    EXPECT_EQ(list->Card(37)->Slot(), 39) << "no card for the empty slot 38";
    // The slot without a card can still be fitted by a direct call, and once it holds a device the
    // list has to show it, or the player could not take the device out.
    ASSERT_TRUE(s.Config()->Refit().InstallFromStock(1, 38));
    Frames(1);
    EXPECT_EQ(list->ItemCount(), 40) << "slot 38 holding a device has its card";
}

TEST_F(ShipConfigPage, PricesAreDrawnWhole) {
    // Two prices of different width, to compare their columns. With 100 points the ship can afford
    // neither, and the rows are listed all the same.
    Type(4, "Siege", 1250, 1, 31);
    Type(5, "Lance", 125, 1, 31);
    Story().DevTypeStock[4] = 1;
    Story().DevTypeStock[5] = 1;
    GSFleet& s = Open();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_SCDevRow* siege = RowOf(s.Config(), 4);
    GSFL_SCDevRow* lance = RowOf(s.Config(), 5);
    ASSERT_NE(siege, nullptr);
    ASSERT_NE(lance, nullptr);
    EXPECT_EQ(siege->Text(), "1  SIEGE  1250");
    EXPECT_FALSE(siege->Affordable());
    // Three digits stand in the column 20 pixels from the row's right end;
    // four start further left and still end inside the row, not cut by
    // its edge.
    EXPECT_FLOAT_EQ(lance->PriceX(), lance->Rect().x2 - 20);
    EXPECT_LT(siege->PriceX(), siege->Rect().x2 - 20);
    // The right end of the drawn price is its start plus the measured width of the text; it must
    // stay at least 2 pixels inside the row.
    EXPECT_LE(siege->PriceX() + float(GuiFontSmall->Measure("1250", -1)), siege->Rect().x2 - 2);
}

// Follows one boat type through every way in and out of the squadron list. Carrier is the ship's
// capacity and Carried what one boat takes of it, so two boats of 2 fill the capacity of 4 while a
// third boat is still in stock; it is capacity, not stock or points, that ends the buying.
TEST_F(ShipConfigPage, SquadronsTakeOnlyStockRowsAndGiveBoatsBack) {
    Type(5, "Bomber", 10, 1, 31);
    UDeviceType& bomber = Universe->DeviceTypes[5];
    bomber.v.weapon.End[0].effect = 4;
    bomber.v.weapon.Carried = 2;
    bomber.v.weapon.CountDec = 4;
    corvette_.Carrier = 4;
    corvette_.MaxCarried = 2;
    Story().DevTypeStock[5] = 3;
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    GSFL_ShipConfig* c = s.Config();
    c->SetMode(1);
    Frames(2);
    ASSERT_EQ(c->SquadStock()->ItemCount(), 1);
    // Squadron rows have a fourth figure after the price, the capacity the boat needs.
    EXPECT_EQ(c->SquadStock()->Row(0)->Text(), "3  BOMBER  10  2");
    // The target is the middle of the list itself, since there is no card yet to drop on.
    Drag(Mid(c->SquadStock()->Row(0)->Rect()), Mid(c->SquadList()->AbsRect()));
    ASSERT_EQ(c->SquadList()->ItemCount(), 1) << "a stock row dropped on the squadrons buys a boat";
    EXPECT_EQ(first_->AvailResourcePoints, 90u);
    EXPECT_EQ(Story().DevTypeStock[5], 2);
    // The point is copied before the drag, because the card's own rectangle may change while
    // frames run. The drop 60 pixels lower is meant to stay inside the squadron list, which must
    // not take its own card as a new boat.
    const guiPoint card = Mid(c->SquadList()->Card(0)->Rect());
    Drag(card, {card.x, card.y + 60});
    EXPECT_EQ(c->SquadList()->ItemCount(), 1) << "a squadron card is refused by its own list";
    // One boat is already aboard and takes 2 of 4. The first double click fills the rest and the
    // second must be refused, so the count ends at 2 and not at 3.
    c->SquadStock()->Row(0)->OnDoubleClick(1, 0);
    c->SquadStock()->Row(0)->OnDoubleClick(1, 0);
    Frames(1);
    EXPECT_EQ(c->SquadList()->ItemCount(), 2) << "the carrier holds two boats of 2";
    Drag(Mid(c->SquadList()->Card(0)->Rect()), Mid(c->SquadStock()->AbsRect()));
    EXPECT_EQ(c->SquadList()->ItemCount(), 1) << "a card dropped on the stock gives the boat back";
    // The second boat had brought the points to 80 and the stock to 1; giving one back returns 10
    // points and one piece.
    EXPECT_EQ(first_->AvailResourcePoints, 90u);
    EXPECT_EQ(Story().DevTypeStock[5], 2);
    c->SetMode(0);
    Frames(1);
    EXPECT_EQ(c->SquadList()->Visibility(), GuiHidden);
    EXPECT_NE(c->SlotList()->Visibility(), GuiHidden);
}

// Device repair is all or nothing. The cost is the sum of the full prices of the damaged devices,
// 20 + 10 = 30, however small the damage. With 29 points the button stays disabled although the 20
// for the shield alone would be there.
TEST_F(ShipConfigPage, TheDeviceRepairButtonNeedsPointsForEveryRepair) {
    corvette_.LogSlots[1][41] = 1;  // slot 1 takes the shield too
    UDevice* a = first_->InstallDevice(2, 1);  // 20 points
    UDevice* b = first_->InstallDevice(3, 2);  // 10 points
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // HPrecent counts damage: 10 is a damaged device and 0 a whole one, which is what the repair
    // has to leave.
    a->HPrecent = 10;
    b->HPrecent = 10;
    first_->AvailResourcePoints = 34;
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(1);
    GSFL_ShipConfig* c = s.Config();
    EXPECT_EQ(c->Refit().DeviceRepairCost(), 30u);
    first_->AvailResourcePoints = 29;
    // The points were written straight into the ship, so the page has to be told to work out its
    // button states again.
    c->Refresh();
    EXPECT_FALSE(c->DeviceRepairButton()->Enabled()) << "29 points for 30";
    first_->AvailResourcePoints = 30;
    c->Refresh();
    ASSERT_TRUE(c->DeviceRepairButton()->Enabled());
    ClickOn(c->DeviceRepairButton());
    EXPECT_FLOAT_EQ(a->HPrecent, 0);
    EXPECT_FLOAT_EQ(b->HPrecent, 0);
    // 30 - 30 = 0. With both devices whole again there is nothing to charge for, and the button
    // goes off for that reason too.
    EXPECT_EQ(first_->AvailResourcePoints, 0u);
    EXPECT_FALSE(c->DeviceRepairButton()->Enabled()) << "nothing left to repair";
    EXPECT_TRUE(c->HasChanges());
    // The hull repair is still on offer at this moment, with no points left on the ship.
    EXPECT_TRUE(c->HullRepairButton()->Enabled());
    ClickOn(c->HullRepairButton());
    EXPECT_TRUE(first_->RepairDone);
    EXPECT_FALSE(c->HullRepairButton()->Enabled()) << "once a mission";
    EXPECT_TRUE(c->UndoButton()->Enabled()) << "a hull repair always offers Undo";
}

// Walks the same rows and cards through one state after another, so the order of the steps
// matters: plain, laser selected, slot 1 selected, shield row clicked, squadrons tab. Each step
// also has to clear the marks of the one before it.
TEST_F(ShipConfigPage, RowsWearTheirLookForEachState) {
    corvette_.LogSlots[2][31] = 0;
    corvette_.LogSlots[2][41] = 1;  // slot 1 weapons, slot 2 shields
    Story().DevTypeStock[2] = 1;
    Story().DevTypeStock[3] = 1;
    // The ship only borrows this local object. Its ShipType is set back to null at the end of the
    // test, so that the fixture does not tear down a ship pointing at a dead local.
    UShipType standard;  // the pulse is one of the ship type's own devices
    standard.NumDevices = 1;
    standard.Devices[0] = 3;
    first_->ShipType = &standard;
    Universe->DeviceTypes[1].Available = true;
    GSFleet& s = Open();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    GSFL_SCDevList* list = c->DeviceList();
    // Each category needs two textures, the icon and a small one whose name has "_sm" added. A
    // category added to the table without both files fails here with the icon's name.
    for (int i = 0; i < fleet::kDeviceCategories; ++i) {
        const std::string icon = std::string("Gui\\Fleet\\Icons\\") + fleet::DeviceCategories[i].IconId;
        ASSERT_NE(c->CatIcon(i), nullptr) << icon;
        EXPECT_EQ(std::string(c->CatIcon(i)->Name), icon);
        EXPECT_EQ(std::string(c->CatSmallIcon(i)->Name), icon + "_sm");
    }
    GSFL_SCDevRow* head = list->Row(0);
    // A row without a type is a category head, which is how the rest of the tests tell heads from
    // device rows.
    ASSERT_EQ(head->Type(), nullptr);
    EXPECT_EQ(TexName(head->FramePiece(0)), "Gui\\Fleet\\DevCatLeft");
    EXPECT_EQ(TexName(head->FramePiece(1)), "Gui\\Fleet\\DevCatTile");
    EXPECT_EQ(TexName(head->FramePiece(3)), "Gui\\Fleet\\DevCatBox");
    EXPECT_EQ(TexName(head->IconQuad()), "Gui\\Fleet\\Icons\\normal_weapon");
    EXPECT_EQ(TexName(head->ArrowQuad()), "Gui\\Fleet\\ArrowUp");
    EXPECT_EQ(head->GetHeight(), head->FullHeight());

    struct Case {
        const char* step;
        int type;
        const char* left;
        uint32_t alpha;
    };
    // Each step, then the row's left piece and its alpha.
    auto check = [&](const Case& k) {
        GSFL_SCDevRow* row = RowOf(c, k.type);
        ASSERT_NE(row, nullptr) << k.step;
        EXPECT_EQ(TexName(row->FramePiece(0)), k.left) << k.step;
        // Colours are packed with alpha in the top byte, so shifting by 24 leaves the alpha alone:
        // 0xFF is opaque and 0xB2 about 70 percent.
        EXPECT_EQ(row->FrameColour() >> 24, k.alpha) << k.step;
    };
    for (const Case& k : {Case{"plain", 1, "Gui\\Fleet\\DevLeft", 0xFF}, Case{"plain", 2, "Gui\\Fleet\\DevLeft", 0xFF},
                          Case{"the ship type's own", 3, "Gui\\Fleet\\DevLeft_Grey", 0xFF}})
        check(k);
    GSFL_SCDevRow* pulse = RowOf(c, 3);
    intptr_t data = 0;
    int mode = 0;
    // Both ways of fitting are closed for a device of the ship type's own: the drag is refused
    // here and the double click below leaves slot 1 empty, although the pulse is in stock and
    // would fit. The pointers the test does not need are passed as null.
    EXPECT_FALSE(pulse->QueryDrag({0, 0}, &data, &mode, nullptr, nullptr, nullptr)) << "a standard device stays put";
    pulse->OnDoubleClick(1, 0);
    EXPECT_EQ(first_->SlotDevices[1], nullptr);
    EXPECT_EQ(pulse->NumberColour(), 0xFF797979u);

    RowOf(c, 1)->OnButtonDown(1, 0);
    Frames(1);
    EXPECT_EQ(list->SelectedType(), 1);
    check({"laser clicked", 1, "Gui\\Fleet\\DevLeftSel", 0xFF});
    // The selected laser marks the cards: the shield slot is blocked (half
    // alpha), the weapon slot a candidate.
    EXPECT_TRUE(c->SlotList()->Card(1)->Blocked());
    EXPECT_EQ(c->SlotList()->Card(1)->BackColour() >> 24, 0x7Fu);
    EXPECT_FALSE(c->SlotList()->Card(0)->Blocked());
    EXPECT_EQ(c->SlotList()->Card(0)->BackColour() >> 24, 0xFFu);

    // Selecting slot 1's card greys what a weapon slot cannot take.
    c->SlotList()->Card(0)->OnButtonDown(1, 0);
    Frames(1);
    // A card and a stock row are never both selected here: choosing the card drops the laser's
    // selection, and with it the marks on the other cards.
    EXPECT_EQ(c->HighlightedSlot(), 1);
    EXPECT_EQ(list->SelectedType(), 0);
    EXPECT_FALSE(c->SlotList()->Card(1)->Blocked()) << "selecting a card clears the marks";
    EXPECT_EQ(c->SlotList()->Card(1)->BackColour() >> 24, 0xFFu);
    // Greying goes by what the slot takes. Slot 1 has only set 31, so the shield with set 41 fades
    // to 0xB2 while the laser keeps its full look.
    EXPECT_TRUE(RowOf(c, 2)->Greyed());
    EXPECT_FALSE(RowOf(c, 1)->Greyed());
    for (const Case& k : {Case{"slot 1 selected", 1, "Gui\\Fleet\\DevLeft", 0xFF},
                          Case{"slot 1 selected", 2, "Gui\\Fleet\\DevLeft", 0xB2}})
        check(k);
    // A click on a row lets go of the slot's greying; switching to the
    // squadrons lets go of the highlight.
    RowOf(c, 2)->OnButtonDown(1, 0);
    Frames(1);
    EXPECT_FALSE(RowOf(c, 2)->Greyed());
    c->SetMode(1);
    EXPECT_EQ(c->HighlightedSlot(), 0);
    first_->ShipType = nullptr;
}

// The speed is four full heights a second: 20 x 4 x 0.05 gives 4 pixels a step. Both directions
// are checked step by step with a fixed frame time, because the result of each frame depends on
// the height left by the one before.
TEST_F(ShipConfigPage, ACategoryFoldsAwayAndBackInAQuarterSecond) {
    Story().DevTypeStock[3] = 1;
    Universe->DeviceTypes[1].Available = true;
    GSFleet& s = Open();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_SCDevList* list = s.Config()->DeviceList();
    GSFL_SCDevRow* head = list->Row(0);
    GSFL_SCDevRow* laser = RowOf(s.Config(), 1);
    ASSERT_NE(laser, nullptr);
    const float F = laser->FullHeight();
    ASSERT_FLOAT_EQ(F, 20);
    head->OnButtonDown(1, 0);
    // The category counts as folded from the click on, while its rows are still shrinking. Code
    // that wants to know whether a row can be seen has to ask the row.
    EXPECT_TRUE(list->Folded(0));
    // Steps of 0.05 s: four full heights a second, hidden once below 1.
    const float closing[] = {16, 12, 8, 4};
    for (float h : closing) {
        Frames(1, 0.05f);
        ASSERT_TRUE(laser->Visible());
        EXPECT_NEAR(laser->GetHeight(), h, 0.01f);
        // Alpha follows the height: 16 of 20 gives 0.8 x 255 = 204, and 4 of 20 gives 51.
        EXPECT_EQ(laser->FrameColour() >> 24, uint32_t(h / F * 255)) << "fades with its height";
    }
    // The fifth step would bring the height from 4 to 0. That is below 1, so the row is hidden and
    // not drawn flat.
    Frames(1, 0.05f);
    EXPECT_FALSE(laser->Visible()) << "folded after 0.25 s";
    // The pulse belongs to the same category as the laser, so it must have gone with it.
    EXPECT_FALSE(RowOf(s.Config(), 3)->Visible());
    EXPECT_EQ(TexName(head->ArrowQuad()), "Gui\\Fleet\\ArrowDown");

    head->OnButtonDown(1, 0);
    // Checked before any frame: the click itself makes the row visible again, at height 1, so that
    // there is something to grow from.
    EXPECT_TRUE(laser->Visible());
    EXPECT_NEAR(laser->GetHeight(), 1, 0.01f) << "opening starts from 1";
    // From 1 in steps of 4: 5, 9, 13, 17. The next would be 21 and is cut to the full height of
    // 20, where it stays.
    const float opening[] = {5, 9, 13, 17, 20, 20};
    for (float h : opening) {
        Frames(1, 0.05f);
        EXPECT_NEAR(laser->GetHeight(), h, 0.01f);
    }
    EXPECT_FALSE(laser->Opening());
    EXPECT_EQ(TexName(head->ArrowQuad()), "Gui\\Fleet\\ArrowUp");
    EXPECT_EQ(laser->Rect().y1, head->Rect().y2) << "the list lays the rows out again";

    // A folded category stays folded when the list is built again.
    head->OnButtonDown(1, 0);
    // Ten steps of 0.05 s are half a second, well past the quarter second the folding takes.
    Frames(10, 0.05f);
    // Buying the pulse changes the stock and so makes the list build its rows again. The new laser
    // row must come up hidden, which shows that the folding is kept by the list and not by the
    // rows.
    ASSERT_TRUE(s.Config()->Refit().InstallFromStock(3, 1));
    Frames(2);
    EXPECT_TRUE(list->Folded(0));
    ASSERT_NE(RowOf(s.Config(), 1), nullptr);
    EXPECT_FALSE(RowOf(s.Config(), 1)->Visible());
}

TEST_F(ShipConfigPage, TheDragCaptionIsGreenOverATakerAndRedElsewhere) {
    corvette_.LogSlots[2][31] = 0;
    corvette_.LogSlots[2][41] = 1;  // slot 1 weapons, slot 2 shields
    Story().DevTypeStock[2] = 1;
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    GSFL_SCDevRow* shield = RowOf(c, 2);
    ASSERT_NE(shield, nullptr);
    const guiPoint from = Mid(shield->Rect());
    gui_.Move(int(from.x), int(from.y));
    Frames(1);
    // The button is pressed and not released, and a move of 12 pixels turns the press into a drag.
    // The caption exists only while the drag lasts, so everything up to LeftUp has to happen with
    // the button down.
    gui_.LeftDown();
    gui_.Move(int(from.x) + 12, int(from.y));
    Frames(1);
    struct Case {
        const char* where;
        guiPoint at;
        uint32_t colour;
    };
    // Card(0) lacks the shield's set and refuses, Card(1) takes it. The stock is red as well,
    // because the device comes from there and a drop would do nothing.
    const Case cases[] = {{"blocked slot", Mid(c->SlotList()->Card(0)->Rect()), 0xFFFF0000u},
                          {"empty shield slot", Mid(c->SlotList()->Card(1)->Rect()), 0xFF00FF00u},
                          {"the stock itself", from, 0xFFFF0000u}};
    // The box is the text with 4 pixels around it: the width of the name plus 8, and from one line
    // height plus 4 above the mouse to 4 below it. The expected heights use the mouse position cut
    // to whole pixels, as it was passed to Move.
    const float L = std::floor(GuiFontSmall->LineHeight());
    const float w = float(GuiFontSmall->Measure("SHIELD", 64));
    for (const Case& k : cases) {
        gui_.Move(int(k.at.x), int(k.at.y));
        Frames(1);
        EXPECT_EQ(c->CaptionText(), "SHIELD") << k.where;
        EXPECT_EQ(c->CaptionColour(), k.colour) << k.where;
        const guiRect& box = c->CaptionBox().Rect();
        EXPECT_FLOAT_EQ(box.x2 - box.x1, w + 8) << k.where;
        EXPECT_FLOAT_EQ(box.y1, float(int(k.at.y)) - L - 4) << k.where;
        EXPECT_FLOAT_EQ(box.y2, float(int(k.at.y)) + 4) << k.where;
    }
    // The last case left the mouse over the stock, so this release is the drop there.
    gui_.LeftUp();
    Frames(1);
    EXPECT_EQ(first_->SlotDevices[2], nullptr) << "let go over the stock: nothing changes";
}

// Puts the three looks side by side: slot 1 a bought laser, slot 2 a locked device of the ship
// type's own, slot 3 a damaged pulse. The two pulses are installed directly into the ship and only
// the laser is bought through the refit, so only the laser costs points before the clicks begin.
TEST_F(ShipConfigPage, SlotCardsShowTheirStateAndTheirButtonsAct) {
    corvette_.NumLogSlots = 3;
    corvette_.LogSlots[3] = new uint8_t[kDeviceSetFlags]();
    corvette_.LogSlots[3][31] = 1;
    UDevice* own = first_->InstallDevice(3, 2);  // the ship type's own: locked
    UDevice* hurt = first_->InstallDevice(3, 3);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(hurt, nullptr);
    own->FromShipType = true;
    hurt->HPrecent = 10;
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    ASSERT_TRUE(c->Refit().InstallFromStock(1, 1));  // bought: 70 points left
    Frames(2);
    GSFL_SCSlotList* list = c->SlotList();
    ASSERT_EQ(list->ItemCount(), 3);
    struct Case {
        int card;
        int look;
        const char* left;
        uint32_t alpha;
        bool trash, repair;
    };
    // Look 0 is the ordinary card with the trash button, 1 the locked one, grey and faded and
    // without buttons, 2 the damaged one, which offers trash and repair.
    const Case cases[] = {{0, 0, "Gui\\Fleet\\SlotBkgBlueL", 0xFF, true, false},
                          {1, 1, "Gui\\Fleet\\SlotBkgGreyL", 0xB2, false, false},
                          {2, 2, "Gui\\Fleet\\SlotBkgBlueL", 0xFF, true, true}};
    for (const Case& k : cases) {
        GSFL_SCSlotCard* card = list->Card(k.card);
        EXPECT_EQ(card->GetHeight(), 56) << k.card;
        EXPECT_EQ(card->Look(), k.look) << k.card;
        EXPECT_EQ(TexName(card->BackPiece(0)), k.left) << k.card;
        EXPECT_EQ(card->BackColour() >> 24, k.alpha) << k.card;
        EXPECT_EQ(card->TrashQuad()->mVisible, k.trash) << k.card;
        EXPECT_EQ(card->RepairQuad()->mVisible, k.repair) << k.card;
        EXPECT_EQ(TexName(card->ButtonQuad(0)), k.card == 1 ? "Gui\\Fleet\\SlotBtnGrey" : "Gui\\Fleet\\SlotBtn");
    }
    // Two frames after the release give the lists time to take in the change before the next
    // check.
    auto click = [&](float x, float y) {
        gui_.Move(int(x), int(y));
        Frames(1);
        gui_.LeftDown();
        gui_.LeftUp();
        Frames(2);
    };
    // The repair button of the damaged card: the full price, the damage gone.
    const guiRect r3 = list->Card(2)->Rect();
    // The repair button is found from the card's right edge and the trash buttons further down
    // from its left edge, all 11 below the top. The rectangles are copied before the clicks, since
    // a click may have the cards laid out again.
    click(r3.x2 - 37, r3.y1 + 11);
    EXPECT_FLOAT_EQ(hurt->HPrecent, 0);
    // The repair costs the full 10 points of the pulse: 70 - 10 = 60.
    EXPECT_EQ(first_->AvailResourcePoints, 60u);
    EXPECT_EQ(list->SelectedSlot(), 3) << "the click selects the card too";
    EXPECT_EQ(TexName(list->Card(2)->BackPiece(0)), "Gui\\Fleet\\SlotBkgBlueLHov");
    // The locked card's trash does nothing; the bought laser's gives it back.
    const guiRect r2 = list->Card(1)->Rect();
    click(r2.x1 + 75, r2.y1 + 11);
    // Compared with the pointer, not just with null, so a device taken out and put back would fail
    // too.
    EXPECT_EQ(first_->SlotDevices[2], own);
    const guiRect r1 = list->Card(0)->Rect();
    click(r1.x1 + 75, r1.y1 + 11);
    EXPECT_EQ(first_->SlotDevices[1], nullptr);
    // The bought laser gives back its 30 points, 60 + 30 = 90, while the 10 for the repair stay
    // spent.
    EXPECT_EQ(first_->AvailResourcePoints, 90u);
    EXPECT_EQ(Story().DevTypeStock[1], 2);
    EXPECT_EQ(c->DeviceList()->SelectedType(), 1) << "the trash selects the returned type";
    // Elsewhere on a card a click only selects it.
    click(r2.x1 + 30, r2.y1 + 40);
    // A locked card can still be selected; the lock is only against taking its device out.
    EXPECT_EQ(list->SelectedSlot(), 2);
    EXPECT_EQ(first_->SlotDevices[2], own);
}

// What a card shows of an empty slot, of a read-only visit and of the
// selected card clicked again: an empty slot names nothing (its number and
// category icons say what it takes) and no card writes its damage; while
// the screen is read-only every occupied card is locked and grey (not
// faded: only a ship-type device is); a click on the selected card
// changes nothing of what the selection showed.
TEST_F(ShipConfigPage, EmptyReadOnlyAndReselectedCardsShowWhatTheySay) {
    UDevice* hurt = first_->InstallDevice(3, 2);
    ASSERT_NE(hurt, nullptr);
    hurt->HPrecent = 10;
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    GSFL_SCSlotList* list = c->SlotList();
    ASSERT_EQ(list->ItemCount(), 2);
    EXPECT_EQ(list->Card(0)->Text(), "01");
    // The caption buffer exists but holds no vertices, so nothing is drawn for an empty slot.
    EXPECT_EQ(list->Card(0)->NameText()->mVtxCnt, 0) << "no caption on an empty slot";
    EXPECT_EQ(list->Card(1)->Text(), "02  PULSE") << "no damage percentage";

    // The second card selected, its slot's fit shown; selected again, it
    // keeps the stock's selection made since and the fit as it was.
    auto click = [&](const guiRect& r) {
        // 30 to the right and 40 down is on the card but away from its buttons, so the click can
        // only select.
        gui_.Move(int(r.x1 + 30), int(r.y1 + 40));
        Frames(1);
        gui_.LeftDown();
        gui_.LeftUp();
        Frames(2);
    };
    click(list->Card(1)->Rect());
    ASSERT_EQ(list->SelectedSlot(), 2);
    EXPECT_EQ(c->DeviceList()->FitSlot(), 2);
    // Sets the fit to a slot other than the selected one on purpose. If the second click ran the
    // selection again, FitSlot would be back at 2 and the difference would show.
    c->DeviceList()->ShowFitFor(1);
    click(list->Card(1)->Rect());
    EXPECT_EQ(list->SelectedSlot(), 2);
    EXPECT_EQ(c->DeviceList()->FitSlot(), 1) << "the selected card clicked again stops at once";

    // A read-only visit: the damaged card keeps its damaged look; an
    // undamaged device is locked, grey and whole.
    screen_.reset();
    // Set after the old screen is gone and before the new one opens, so the new screen is
    // read-only from the start.
    FleetScreenReadOnly = 1;
    hurt->HPrecent = 0;
    // The earlier references and pointers to the screen, its page and its lists died with the old
    // screen, so everything is fetched anew from here. The ship and its device were not part of it
    // and are still valid.
    GSFleet& t = OpenWithCursor();
    t.SetPage(1);
    t.SelectShip(first_);
    Frames(2);
    GSFL_SCSlotCard* card = t.Config()->SlotList()->Card(1);
    EXPECT_EQ(card->Look(), 1);
    EXPECT_EQ(TexName(card->BackPiece(0)), "Gui\\Fleet\\SlotBkgGreyL");
    EXPECT_EQ(card->BackColour() >> 24, 0xFFu);
    EXPECT_FALSE(card->TrashQuad()->mVisible);
}

// The slot column: the cards and the squadron cards scroll with their bars
// ("SLSB", "SQSB") beside them, each shown with its list; the strips under
// the tabs and under Accept and Undo sit in the column's top and bottom
// right corners, and the frame lines run from the column's left edge to 2
// pixels right of them, 5 below the top and 7 above the bottom.
TEST_F(ShipConfigPage, TheSlotColumnScrollsAndIsFramed) {
    // Twelve cards are enough to need the scroll bar. The flags for slots 3 to 12 are added here,
    // since SetUp made only two.
    corvette_.NumLogSlots = 12;
    for (int k = 3; k <= 12; ++k) {
        corvette_.LogSlots[k] = new uint8_t[kDeviceSetFlags]();
        corvette_.LogSlots[k][31] = 1;
    }
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    // The measurements below hold for the wide layout only; the narrow one has its own test.
    ASSERT_FALSE(c->Narrow());
    guiQuarnScrollBar* slots = c->SlotBar();
    guiQuarnScrollBar* squads = c->SquadBar();
    ASSERT_NE(slots, nullptr);
    ASSERT_NE(squads, nullptr);
    EXPECT_STREQ(slots->Name(), "SLSB");
    EXPECT_STREQ(squads->Name(), "SQSB");
    EXPECT_EQ(c->SlotList()->ScrollBar(), slots);
    EXPECT_EQ(c->SquadList()->ScrollBar(), squads);
    EXPECT_EQ(c->SlotList()->ItemCount(), 12);
    // Beside the cards, from their top to their bottom, 2 pixels right.
    const guiRect& l = c->SlotList()->AbsRect();
    EXPECT_FLOAT_EQ(slots->AbsRect().x1, l.x2 + 2);
    EXPECT_FLOAT_EQ(slots->AbsRect().y1, l.y1);
    EXPECT_FLOAT_EQ(slots->AbsRect().y2, l.y2);
    EXPECT_NE(slots->Visibility(), GuiHidden);
    EXPECT_EQ(squads->Visibility(), GuiHidden);
    // Twelve cards do not fit: the bar's thumb moves the list.
    const float first = c->SlotList()->Card(0)->Rect().y1;
    ASSERT_GT(slots->Range(), 0);
    // Range() is the last position, so this scrolls to the end. The first card must then lie
    // higher than before.
    slots->SetPosition(slots->Range(), true);
    Frames(2);
    EXPECT_LT(c->SlotList()->Card(0)->Rect().y1, first) << "the list scrolled";
    c->SetMode(1);
    Frames(1);
    EXPECT_EQ(slots->Visibility(), GuiHidden);
    EXPECT_NE(squads->Visibility(), GuiHidden);
    // Back to the slots before the frame is measured, so that the column is in the same state as
    // at the start.
    c->SetMode(0);
    Frames(1);

    const guiRect& a = c->AbsRect();
    // ColumnRight is measured from the page's left edge, while vertices are in screen coordinates,
    // so the page's corner is added.
    const float right = a.x1 + c->ColumnRight(), top = a.y1 + GSFL_SCPanel::kColumnTop, bottom = a.y2;
    EXPECT_EQ(TexName(c->ColumnTop()), "Gui\\Fleet\\DevPerSqBkg");
    EXPECT_EQ(TexName(c->ColumnBottom()), "Gui\\Fleet\\SlotsBottom");
    const guiVertexBuffer* t = c->ColumnTop();
    const guiVertexBuffer* b = c->ColumnBottom();
    // The strips are drawn at the size of their textures and hang from the right edge, so their
    // left edges are at right minus the width.
    const float topW = TexImageWidth(t->mTexture), bottomW = TexImageWidth(b->mTexture);
    EXPECT_FLOAT_EQ(t->Vertices[1].x, right);
    EXPECT_FLOAT_EQ(t->Vertices[0].y, top);
    EXPECT_FLOAT_EQ(b->Vertices[1].x, right);
    EXPECT_FLOAT_EQ(b->Vertices[2].y, bottom);
    const guiVertexBuffer* lines = c->ColumnLines();
    // Four vertices are two lines, the upper pair first and the lower pair second, in the order of
    // the table below.
    ASSERT_EQ(lines->mVtxCnt, 4);
    EXPECT_EQ(lines->Vertices[0].color, 0xFF5C84AEu);
    const float left = l.x1;
    const float want[4][2] = {{left, top + 5}, {right - topW + 2, top + 5}, {left, bottom - 7}, {right - bottomW + 2, bottom - 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(lines->Vertices[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(lines->Vertices[i].y, want[i][1]) << i;
    }
}

// Checks the header in the wide layout with the mouse left out: tooltips are asked for directly at
// the middle of each spot, and the positions are worked out from the page's rectangle.
TEST_F(ShipConfigPage, TheStockHeaderIsFramedAndItsNumbersExplainThemselves) {
    GSFleet& s = Open();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    const char* const pieces[4] = {"Gui\\Fleet\\DevicesTL", "Gui\\Fleet\\DevicesTTile", "Gui\\Fleet\\DevicesTRight",
                                   "Gui\\Fleet\\DevicesRight"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TexName(c->HeaderPiece(i)), pieces[i]) << i;
    struct Case {
        const char* what;
        guiRect spot;
        const char* key;
    };
    const guiRect& a = c->AbsRect();
    const Case cases[] = {{"points", c->PointsSpot(), "fltt_ResourcePoints"},
                          {"hull cost", c->HullCostSpot(), "fltt_HullRepairRes"},
                          {"device cost", c->DeviceCostSpot(), "fltt_DevRepairRes"}};
    for (const Case& k : cases) {
        EXPECT_GT(k.spot.x2, k.spot.x1) << k.what;
        my_string tip;
        // The spots are in screen coordinates, but GetTooltip wants a point within the panel, so
        // the panel's corner is subtracted.
        c->GetTooltip({(k.spot.x1 + k.spot.x2) / 2 - a.x1, (k.spot.y1 + k.spot.y2) / 2 - a.y1}, tip);
        EXPECT_STREQ(tip.c_str(), GetText(k.key)) << k.what;
        // Comparing only with GetText would not notice a key without a text if the key itself came
        // back for it.
        EXPECT_STRNE(tip.c_str(), k.key) << k.what << ": the demo has the text";
    }
    // The points line stands at the header's right end, 220 before the
    // stock's right edge and centred on the header's line 23 down, clear of
    // the repair buttons and their costs to its left.
    const guiRect& p = c->PointsSpot();
    // The spot that answers to the mouse is larger than the text and begins 4 pixels to its left,
    // hence the 4 here and in the comparison with the buttons.
    EXPECT_EQ(p.x1 + 4, a.x1 + c->StockRight() - 220);
    // Both p.y1 + 4 and p.y2 - 24 lead to the top of the text; with the font's height added and
    // the sum halved, this is the middle of the line.
    EXPECT_NEAR((p.y1 + 4 + p.y2 - 24 + float(GuiFontMedium->Height())) / 2, a.y1 + 23, 0.5f);
    for (const guiRect& q : {c->HullRepairButton()->AbsRect(), c->DeviceRepairButton()->AbsRect(),
                             c->HullCostSpot(), c->DeviceCostSpot()})
        EXPECT_LE(q.x2, p.x1 + 4) << "left of the points line: " << q.x1 << ".." << q.x2;
    my_string tip;
    c->GetTooltip({a.x2 - a.x1 - 5, a.y2 - a.y1 - 5}, tip);
    EXPECT_STREQ(tip.c_str(), "") << "elsewhere the panel's own (none)";
    // The repair buttons: background by state, the disabled look faded,
    // the icon of each, as large as the background.
    const char* const icons[2] = {"Gui\\Fleet\\HullRepairIcon", "Gui\\Fleet\\DevRepairIcon"};
    guiStateButton* buttons[2] = {c->HullRepairButton(), c->DeviceRepairButton()};
    for (int i = 0; i < 2; ++i) {
        guiStateButton* b = buttons[i];
        // One entry for each visual state. State 0 is the disabled one: it has the plain
        // background and differs only by the lower alpha of background and icon.
        const char* const backgrounds[5] = {"Gui\\Fleet\\DevBtnLeft", "Gui\\Fleet\\DevBtnLeft", "Gui\\Fleet\\DevBtnLeftSel",
                                            "Gui\\Fleet\\DevBtnLeftHov", "Gui\\Fleet\\DevBtnLeftSel"};
        for (int st = 0; st < 5; ++st) {
            ASSERT_NE(b->Look(st).Background, nullptr);
            EXPECT_STREQ(b->Look(st).Background->Name, backgrounds[st]) << i << " " << st;
            EXPECT_STREQ(b->Look(st).Icon->Name, icons[i]) << i;
            EXPECT_EQ(b->Look(st).IconColor, st == 0 ? 0x7F00B6EDu : 0xFF00B6EDu) << i << " " << st;
            EXPECT_EQ(b->Look(st).BackgroundColor, st == 0 ? 0x80FFFFFFu : 0xFFFFFFFFu) << i << " " << st;
        }
        // The button takes its width from the texture, so a new picture of another size moves this
        // and not a constant.
        EXPECT_FLOAT_EQ(b->Rect().x2 - b->Rect().x1, TexImageWidth(b->Look(1).Background)) << i;
        EXPECT_FLOAT_EQ(b->Rect().y1, 18) << i;
    }
    EXPECT_FLOAT_EQ(c->DeviceRepairButton()->Rect().x1 - c->HullRepairButton()->Rect().x1, 44);
}

// A boat launcher of kind 4 whose boats are of class 10 (with a picture).
class SquadronLooks : public ShipConfigPage {
protected:
    void SetUp() override {
        ShipConfigPage::SetUp();
        // The check in the parent's SetUp left only that function, so it is needed once more
        // before Universe is used.
        if (IsSkipped()) return;
        Type(5, "Bomber", 10, 1, 31);
        UDeviceType& bomber = Universe->DeviceTypes[5];
        bomber.v.weapon.End[0].effect = 4;
        bomber.v.weapon.Travel[0].effect = 3;
        // This effect is the index of the ship class whose GUIIcon the rows and cards show, which
        // is why class 10 gets a picture below.
        bomber.v.weapon.Travel[1].effect = 10;
        bomber.v.weapon.Carried = 2;
        // A launcher with 3 boats at 1 for each picture shows three of them on its card.
        bomber.v.weapon.MaxCount = 3;
        bomber.v.weapon.CountDec = 1;
        Universe->ShipClasses[10].GUIIcon = "icons\\classes\\fighter";
        corvette_.Carrier = 4;
        corvette_.MaxCarried = 2;
        Story().DevTypeStock[5] = 3;
    }
    void TearDown() override {
        // The picture was written into Universe's own class table, so it is taken out again,
        // before the base TearDown and only if there is a Universe.
        if (Universe) Universe->ShipClasses[10].GUIIcon.clear();
        ShipConfigPage::TearDown();
    }
    // The ship has to be selected before the mode is switched, and the two frames let the squadron
    // lists fill before a test reads them.
    GSFL_ShipConfig* OpenSquadrons() {
        GSFleet& s = OpenWithCursor();
        s.SetPage(1);
        s.SelectShip(first_);
        GSFL_ShipConfig* c = s.Config();
        c->SetMode(1);
        Frames(2);
        return c;
    }
    void Click(float x, float y) {
        gui_.Move(int(x), int(y));
        Frames(1);
        gui_.LeftDown();
        gui_.LeftUp();
        Frames(2);
    }
};

TEST_F(SquadronLooks, StockRowsShowWhetherABoatCanBeBoughtNow) {
    GSFL_ShipConfig* c = OpenSquadrons();
    ASSERT_EQ(c->SquadStock()->ItemCount(), 1);
    // The row is fetched on each use, since several steps below have the list built again.
    auto row = [&] { return c->SquadStock()->Row(0); };
    struct Case {
        const char* step;
        const char* box;
        const char* bar;
        float factor;
        bool draggable;
    };
    // Runs a frame first, so a step may change the ship or the stock and call this at once.
    auto check = [&](const Case& k) {
        Frames(1);
        ASSERT_EQ(c->SquadStock()->ItemCount(), 1) << k.step;
        GSFL_SCSquadStockRow* r = row();
        EXPECT_EQ(TexName(r->BoxQuad()), k.box) << k.step;
        EXPECT_EQ(TexName(r->BarPiece(0)), k.bar) << k.step;
        EXPECT_FLOAT_EQ(r->AlphaFactor(), k.factor) << k.step;
        EXPECT_EQ(TexName(r->IconQuad()), "icons\\classes\\fighter") << k.step;
        intptr_t data = 0;
        int mode = 0;
        EXPECT_EQ(r->QueryDrag({0, 0}, &data, &mode, nullptr, nullptr, nullptr), k.draggable) << k.step;
    };
    check({"on offer", "Gui\\Fleet\\DevBox", "Gui\\Fleet\\DevLeft", 1.0f, true});
    EXPECT_EQ(row()->GetHeight(), 36) << "the box's height and 4";
    EXPECT_EQ(row()->IconQuad()->mBlend, 69u);
    Click(Mid(row()->Rect()).x, Mid(row()->Rect()).y);
    EXPECT_EQ(c->SquadStock()->SelectedType(), 5);
    check({"clicked", "Gui\\Fleet\\DevBoxSel", "Gui\\Fleet\\DevLeftSel", 1.0f, true});
    EXPECT_EQ(row()->IconQuad()->mBlend, 71u) << "the selected boat's picture is highlighted";
    // Two boats of 2 fill the carrier of 4: the row fades and stays put.
    ASSERT_TRUE(c->Refit().AddSquadron(5));
    ASSERT_TRUE(c->Refit().AddSquadron(5));
    // Both boats take 2, which uses up the capacity of 4. One boat is still in stock and there are
    // points for it, so the fading comes from the capacity alone. The selected look is gone as
    // well.
    check({"carrier full", "Gui\\Fleet\\DevBox", "Gui\\Fleet\\DevLeft", 0.5f, false});
    row()->OnDoubleClick(1, 0);
    EXPECT_EQ(Story().DevTypeStock[5], 1) << "a double click on a row that cannot be bought does nothing";
    // The ship type's own launcher: the grey look, not at half alpha.
    UShipType standard;
    standard.NumDevices = 1;
    standard.Devices[0] = 5;
    first_->ShipType = &standard;
    // ShipType was changed behind the page's back, so the lists are told to build again; the frame
    // in check() then carries it out.
    c->ListsDue();
    check({"the ship type's own", "Gui\\Fleet\\DevBox_Grey", "Gui\\Fleet\\DevLeft_Grey", 1.0f, false});
    EXPECT_EQ(row()->NumberColour(), 0xFF797979u);
    // The row must be back to normal before the tooltips are read, and the local ship type must
    // not stay in the ship.
    first_->ShipType = nullptr;

    // The tooltip by column: quantity, name, price, capacity need.
    c->ListsDue();
    Frames(1);
    const guiRect r = row()->Rect();
    const struct {
        float x;
        const char* key;
    } tips[] = {{r.x1 + 2, "fltt_StockDevices"},  {r.x1 + 40, "fltt_StockQuantity"}, {r.x1 + 70, "fltt_StockDevices"},
                {r.x2 - 30, "fltt_StockCost"},     {r.x2 - 5, "fltt_StockCarrierNeeded"}};
    for (const auto& t : tips) {
        my_string tip;
        // Tooltip points count from the row's own corner, so its left edge is subtracted; 14 down
        // is inside the row's height of 36.
        row()->GetTooltip({t.x - r.x1, 14}, tip);
        EXPECT_STREQ(tip.c_str(), GetText(t.key)) << t.key << " at " << t.x - r.x1;
    }
}

TEST_F(SquadronLooks, CardsShowTheirBoatsAndFadeAwayWhenRemoved) {
    // Slot 0 is used for boats, which take carrier capacity and no logical slot. Marked as the
    // ship type's own, this one is locked but still uses 2 of the 4.
    UDevice* own = first_->InstallDevice(5, 0);  // the ship type's own boats: locked
    ASSERT_NE(own, nullptr);
    own->FromShipType = true;
    GSFL_ShipConfig* c = OpenSquadrons();
    GSFL_SCSquadList* list = c->SquadList();
    ASSERT_EQ(list->ItemCount(), 1);
    EXPECT_EQ(c->CarrierTotal(), "4");
    EXPECT_EQ(c->CarrierAvail(), "2");
    // A double click on the stock row buys a boat: its card is the last and
    // the selected one.
    c->SquadStock()->Row(0)->OnDoubleClick(1, 0);
    Frames(2);
    ASSERT_EQ(list->ItemCount(), 2);
    EXPECT_EQ(list->SelectedCard(), 1);
    // The bought boat takes the remaining 2, so nothing is free.
    EXPECT_EQ(c->CarrierAvail(), "0") << "the header reads the ship again";
    struct Case {
        int card;
        const char* left;
        const char* button;
        bool trash;
    };
    for (const Case& k : {Case{0, "Gui\\Fleet\\SquadronSlotGreyL", "Gui\\Fleet\\SlotBtnGrey", false},
                          Case{1, "Gui\\Fleet\\SquadronSlotBlueLHov", "Gui\\Fleet\\SlotBtnSel", true}}) {
        GSFL_SCSquadCard* card = list->Card(k.card);
        EXPECT_EQ(TexName(card->BackPiece(0)), k.left) << k.card;
        EXPECT_EQ(TexName(card->ButtonQuad()), k.button) << k.card;
        EXPECT_EQ(card->TrashQuad()->mVisible, k.trash) << k.card;
        EXPECT_EQ(card->Name(), "BOMBER");
        EXPECT_EQ(card->GetHeight(), 56) << k.card;
    }
    // Three boats, three pictures right-aligned from 12 inside the right edge.
    GSFL_SCSquadCard* bought = list->Card(1);
    ASSERT_EQ(bought->Icons(), 3);
    const float w = TexImageWidth(bought->BoatQuad(0)->mTexture);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(bought->BoatQuad(i), nullptr) << i;
        // The pictures are set from right to left, each one picture width and 4 pixels further
        // left than the one before: with i = 0 the right edge is 12 inside the card.
        EXPECT_FLOAT_EQ(bought->BoatQuad(i)->Vertices[1].x, bought->Rect().x2 - 12 - float(i) * (w + 4)) << i;
        EXPECT_EQ(bought->BoatQuad(i)->mBlend, 71u) << "selected card: highlighted pictures";
    }
    EXPECT_EQ(bought->BoatQuad(3), nullptr);
    // The locked card ignores double clicks and drags.
    list->Card(0)->OnDoubleClick(1, 0);
    intptr_t data = 0;
    int mode = 0;
    EXPECT_FALSE(list->Card(0)->QueryDrag({0, 0}, &data, &mode, nullptr, nullptr, nullptr));
    // Still the locked boat and the bought one: the double click and the refused drag removed
    // nothing.
    EXPECT_EQ(fleet::ShipDevices(first_).size(), 2u);

    // The remove button: hover look and tooltip, then the boat leaves at once
    // and the card shrinks for half a second.
    const guiRect r = bought->Rect();
    gui_.Move(int(r.x1 + 27), int(r.y1 + 11));
    Frames(1);
    EXPECT_TRUE(bought->Hover());
    EXPECT_EQ(TexName(bought->ButtonQuad()), "Gui\\Fleet\\SlotBtnSelHov");
    my_string tip;
    // The same spot as the mouse above, this time in the card's own coordinates: 27, 11 is on the
    // button and 120, 30 beside it.
    bought->GetTooltip({27, 11}, tip);
    EXPECT_STREQ(tip.c_str(), GetText("fltt_btnRecycle"));
    bought->GetTooltip({120, 30}, tip);
    EXPECT_STREQ(tip.c_str(), GetText("fltt_SquadronSlot"));
    const uint32_t points = first_->AvailResourcePoints;
    gui_.LeftDown();
    gui_.LeftUp();
    // Checked before any frame runs. The refund and the stock must not wait for the animation,
    // which is only for show.
    EXPECT_EQ(first_->AvailResourcePoints, points + 10) << "refunded at once";
    EXPECT_EQ(Story().DevTypeStock[5], 3);
    EXPECT_EQ(list->SelectedCard(), -1);
    EXPECT_EQ(c->SquadStock()->SelectedType(), 5) << "the returned boat's row is the chosen one";
    EXPECT_TRUE(c->SquadStock()->Row(0)->Selected());
    Frames(1, 0.25f);
    ASSERT_EQ(list->ItemCount(), 2) << "the card is still fading";
    EXPECT_TRUE(list->Card(1)->Removing());
    // The device has already left the ship while its card is still on the screen, so a card that
    // is being removed must do without one.
    EXPECT_EQ(list->Card(1)->Device(), nullptr);
    // Half of the half second has passed, so about half of the 56 pixels are left.
    EXPECT_NEAR(list->Card(1)->GetHeight(), 28, 1.5);
    EXPECT_FALSE(list->Card(1)->TrashQuad()->mVisible);
    // Two more quarters bring the time to 0.75 s, past the end of the shrinking.
    Frames(2, 0.25f);
    EXPECT_EQ(list->ItemCount(), 1) << "gone after half a second";
    EXPECT_EQ(c->CarrierAvail(), "2");
}

// Both spots lie in the header of the squadrons tab and must answer only there; after the switch
// back to the devices the same point has to give another text.
TEST_F(SquadronLooks, TheCarrierHeaderExplainsItsNumbers) {
    GSFL_ShipConfig* c = OpenSquadrons();
    const guiRect& a = c->AbsRect();
    const struct {
        guiRect spot;
        const char* key;
    } cases[] = {{c->CarrierTotalSpot(), "fltt_SquadronTotal"}, {c->CarrierAvailSpot(), "fltt_SquadronAvail"}};
    for (const auto& k : cases) {
        my_string tip;
        c->GetTooltip({(k.spot.x1 + k.spot.x2) / 2 - a.x1, (k.spot.y1 + k.spot.y2) / 2 - a.y1}, tip);
        EXPECT_STREQ(tip.c_str(), GetText(k.key));
        EXPECT_STRNE(tip.c_str(), k.key) << "the demo has the text";
    }
    EXPECT_LT(c->CarrierTotalSpot().y2, c->CarrierAvailSpot().y2);
    // A class without carrier capacity but with a boat on board: 0 and less
    // than nothing free.
    ASSERT_TRUE(c->Refit().AddSquadron(5));
    // Only after the boat is aboard, since without capacity it could not have been bought.
    corvette_.Carrier = 0;
    c->ListsDue();
    Frames(2);
    EXPECT_EQ(c->CarrierTotal(), "0");
    // 0 - 2: the figure is shown as it is and not cut at zero, so the player sees how much is too
    // much.
    EXPECT_EQ(c->CarrierAvail(), "-2");
    c->SetMode(0);
    Frames(1);
    my_string tip;
    const guiRect& q = c->CarrierAvailSpot();
    c->GetTooltip({(q.x1 + q.x2) / 2 - a.x1, (q.y1 + q.y2) / 2 - a.y1}, tip);
    EXPECT_STRNE(tip.c_str(), GetText("fltt_SquadronAvail")) << "no header on the devices tab";
}

// In the smallest window the page's bottom buttons stand clear of the
// stock list and the slot cards, inside the page.
TEST_F(ShipConfigPage, AtSixFortyTheBottomButtonsStandClearOfBothLists) {
    // The size is set before the screen opens, so that it is laid out for the small window from
    // the start.
    gui_.Space().Width = 640, gui_.Space().Height = 480;
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(1);
    GSFL_ShipConfig* c = s.Config();
    ASSERT_TRUE(c->Narrow());
    // Strict comparisons: rectangles that only share an edge do not overlap.
    auto overlap = [](const guiRect& a, const guiRect& b) {
        return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
    };
    const guiRect& page = c->AbsRect();
    for (guiStateButton* b : {c->AcceptButton(), c->UndoButton()}) {
        const guiRect& r = b->AbsRect();
        EXPECT_FALSE(overlap(r, c->DeviceList()->AbsRect())) << b->Name() << " over the stock";
        EXPECT_FALSE(overlap(r, c->SlotList()->AbsRect())) << b->Name() << " over the slot cards";
        EXPECT_TRUE(r.x1 >= page.x1 && r.x2 <= page.x2 && r.y2 <= page.y2) << b->Name();
    }
}

TEST_F(ShipConfigPage, TheColumnButtonsWearTheirTexturesByState) {
    GSFleet& s = OpenWithCursor();
    // Placed where the mouse finds them from the start, before any layout.
    for (guiStateButton* b : {static_cast<guiStateButton*>(s.Config()->TabButton(0)),
                              static_cast<guiStateButton*>(s.Config()->TabButton(1)), s.Config()->AcceptButton(),
                              s.Config()->UndoButton(), s.Config()->HullRepairButton()}) {
        // No frame has run yet, so this catches absolute rectangles that are filled in only by the
        // first layout; until then a mouse click would miss the buttons.
        const guiRect& p = s.Config()->AbsRect();
        EXPECT_FLOAT_EQ(b->AbsRect().x2, p.x1 + b->Rect().x2) << b->Name();
        EXPECT_FLOAT_EQ(b->AbsRect().y2, p.y1 + b->Rect().y2) << b->Name();
    }
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    EXPECT_EQ(c->StockCaption(), GetTextUpper("fltcap_sc_Stock"));
    // The literal makes sure that a text was really found; the line above would also hold if both
    // sides gave the same untranslated key.
    EXPECT_EQ(c->StockCaption(), "STOCK");
    struct Case {
        const char* what;
        guiStateButton* button;
        const char* background;
        uint32_t colour;
        const char* caption;
    };
    auto check = [&](const Case& k) {
        Frames(1);
        ASSERT_NE(k.button->BackgroundBuffer(), nullptr) << k.what;
        EXPECT_EQ(TexName(k.button->BackgroundBuffer()), k.background) << k.what;
        // The disabled buttons have the same background texture as the plain ones and differ only
        // in alpha, 0xA0 and not 0xFF.
        EXPECT_EQ(k.button->BackgroundBuffer()->mColor, k.colour) << k.what;
        // The caption is read from the look of the state the button is in now, so a caption
        // missing in one state is noticed when that state is checked.
        EXPECT_STREQ(k.button->Look(k.button->VisualState()).Caption.c_str(), GetTextUpper(k.caption)) << k.what;
        EXPECT_FLOAT_EQ(k.button->Rect().x2 - k.button->Rect().x1, TexImageWidth(k.button->BackgroundBuffer()->mTexture))
            << k.what;
    };
    guiStateButton* tabs[2] = {c->TabButton(0), c->TabButton(1)};
    check({"devices tab, checked", tabs[0], "Gui\\Fleet\\TabDevicesSel", 0xFFFFFFFFu, "fltcap_TabDevices"});
    check({"squadrons tab", tabs[1], "Gui\\Fleet\\TabSquadrons", 0xFFFFFFFFu, "fltcap_TabSquadrons"});
    check({"accept, nothing pending", c->AcceptButton(), "Gui\\Fleet\\BtnAccept", 0xA0FFFFFFu, "fltcap_BtnAccept"});
    check({"undo, nothing pending", c->UndoButton(), "Gui\\Fleet\\BtnUndo", 0xA0FFFFFFu, "fltcap_BtnUndo"});
    EXPECT_EQ(c->AcceptButton()->Look(0).CaptionColor, 0xA0A0A0A0u);
    // The squadrons tab by the mouse: checked, the devices tab not.
    ClickOn(tabs[1]);
    EXPECT_EQ(c->Mode(), 1);
    check({"squadrons tab clicked", tabs[1], "Gui\\Fleet\\TabSquadronsSel", 0xFFFFFFFFu, "fltcap_TabSquadrons"});
    check({"devices tab", tabs[0], "Gui\\Fleet\\TabDevices", 0xFFFFFFFFu, "fltcap_TabDevices"});
    ClickOn(tabs[0]);
    EXPECT_EQ(c->Mode(), 0);
    // Pending: Accept under the mouse wears its hover look; Undo its plain one.
    ASSERT_TRUE(c->Refit().InstallFromStock(1, 1));
    const guiRect& b = c->AcceptButton()->AbsRect();
    // The mouse rests on the button without pressing, which gives the hover look and leaves the
    // laser pending for the checks after it.
    gui_.Move(int(b.x1 + b.x2) / 2, int(b.y1 + b.y2) / 2);
    Frames(1);
    check({"accept hovered", c->AcceptButton(), "Gui\\Fleet\\BtnAcceptHov", 0xFFFFFFFFu, "fltcap_BtnAccept"});
    check({"undo", c->UndoButton(), "Gui\\Fleet\\BtnUndo", 0xFFFFFFFFu, "fltcap_BtnUndo"});
    my_string tip;
    c->AcceptButton()->GetTooltip({2, 2}, tip);
    EXPECT_STREQ(tip.c_str(), GetText("flttt_BtnAccept"));
    EXPECT_STRNE(tip.c_str(), "flttt_BtnAccept");
    // Both sit under the slot cards, 11 above the page's bottom.
    EXPECT_FLOAT_EQ(c->AcceptButton()->Rect().y2, c->Rect().y2 - c->Rect().y1 - 11);
    EXPECT_LT(c->AcceptButton()->Rect().x2, c->UndoButton()->Rect().x1);
    EXPECT_GE(c->AcceptButton()->Rect().y1, c->SlotList()->Rect().y2);
}

TEST_F(ShipConfigPage, LongNamesWrapAndSlotCategoryIconsNameTheirCategory) {
    // Long enough not to fit on one line of the card. It goes into slot 2 and the short laser into
    // slot 1, so that both cases stand next to each other.
    Type(4, "Extended Range Heavy Siege Particle Accelerator Mark Two", 10, 1, 31);
    first_->InstallDevice(4, 2);
    first_->InstallDevice(1, 1);
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_SCSlotList* list = s.Config()->SlotList();
    ASSERT_EQ(list->ItemCount(), 2);
    // The glyphs' vertical extent: one line for the laser, more for the long name.
    auto extent = [](const guiVertexBuffer* b, float* top) {
        // Starts from values outside any screen position, so the first vertex sets both ends.
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < b->mVtxCnt; ++i) {
            lo = std::min(lo, b->Vertices[i].y);
            hi = std::max(hi, b->Vertices[i].y);
        }
        *top = lo;
        return hi - lo;
    };
    const float L = GuiFontSmall->LineHeight();
    float top = 0;
    GSFL_SCSlotCard* laser = list->Card(0);
    GSFL_SCSlotCard* accel = list->Card(1);
    EXPECT_FALSE(laser->NameWrapped());
    // One line of glyphs stays below one and a half line heights and two lines go above it, so the
    // limit tells them apart without knowing the exact glyph sizes.
    EXPECT_LT(extent(laser->NameText(), &top), L * 1.5f);
    EXPECT_TRUE(accel->NameWrapped());
    EXPECT_GT(extent(accel->NameText(), &top), L * 1.5f) << "more than one line";
    // One pixel of tolerance, since the glyphs need not start exactly at the top of their line.
    EXPECT_GE(top, accel->Rect().y1 + 26 - 1) << "wrapped from 26 below the top";
    // The slot's category icon names its category; the rest of the card is
    // the card's own tooltip.
    const guiRect cat = laser->SlotCategoryRect(0);
    ASSERT_GT(cat.x2, cat.x1);
    // A slot that takes set 31 only has one category icon; the rectangle for the next one stays
    // empty with its right edge at 0.
    EXPECT_EQ(laser->SlotCategoryRect(1).x2, 0) << "the slot takes one category";
    my_string tip;
    laser->GetTooltip({(cat.x1 + cat.x2) / 2, (cat.y1 + cat.y2) / 2}, tip);
    const std::string caption =
        GetTextUpper((std::string("fltcap_devcat_") + fleet::DeviceCategories[0].Name).c_str());
    EXPECT_EQ(std::string(tip.c_str()), caption);
    EXPECT_EQ(caption.find("fltcap_"), std::string::npos) << "the demo has the caption";
    laser->GetTooltip({cat.x2 + 3, (cat.y1 + cat.y2) / 2}, tip);
    EXPECT_STREQ(tip.c_str(), GetText("fltt_SlotCard")) << "beside the icon";
    laser->GetTooltip({10, 20}, tip);
    EXPECT_EQ(std::string(tip.c_str()), caption) << "the device's icon names the device's category";
}

// Boats are divided by the number for each picture and rounded up, so 9 at 4 each need 3 pictures
// and 8 need 2. Thirty single boats are cut to 5. A divisor of 0 is taken as one boat for each
// picture, so 3 give 3, and no boats give no picture.
TEST(SquadronIcons, BoatsPerIconAndAtMostFive) {
    EXPECT_EQ(fleet::SquadronIcons(9, 4), 3);
    EXPECT_EQ(fleet::SquadronIcons(30, 1), 5);
    EXPECT_EQ(fleet::SquadronIcons(8, 4), 2);
    EXPECT_EQ(fleet::SquadronIcons(3, 0), 3);
    EXPECT_EQ(fleet::SquadronIcons(0, 4), 0);
}

TEST_F(ShipConfigPage, TheTabsStartWithNothingChosenAndTheStocksHeaderTakesCards) {
    Type(5, "Bomber", 10, 1, 31);
    UDeviceType& bomber = Universe->DeviceTypes[5];
    bomber.v.weapon.End[0].effect = 4;
    bomber.v.weapon.Carried = 2;
    bomber.v.weapon.CountDec = 4;
    corvette_.Carrier = 4;
    corvette_.MaxCarried = 2;
    Story().DevTypeStock[5] = 3;
    Story().DevTypeStock[3] = 1;
    GSFleet& s = OpenWithCursor();
    s.SetPage(1);
    s.SelectShip(first_);
    Frames(2);
    GSFL_ShipConfig* c = s.Config();
    GSFL_DeviceInfo* pages = s.Display()->Pages();
    ASSERT_NE(pages, nullptr);
    // A chosen device type, then the other tab and back: nothing is chosen
    // and the pages show the ship, on either tab.
    c->DeviceList()->SelectDeviceType(1);
    // The pages on the display follow the selection in either stock list. The switch of tabs must
    // clear both the list's selection and the device shown, or the pages would describe something
    // no list has selected.
    ASSERT_EQ(pages->ShownDevice(), &Universe->DeviceTypes[1]);
    ClickOn(c->TabButton(1));
    EXPECT_EQ(c->Mode(), 1);
    EXPECT_EQ(c->DeviceList()->SelectedType(), 0);
    EXPECT_EQ(pages->ShownDevice(), nullptr);
    EXPECT_EQ(pages->ShownShip(), first_);
    // The same in the other direction: a boat is chosen on the squadrons tab and must be forgotten
    // on the way back to the devices.
    c->SquadStock()->SelectType(5);
    ASSERT_EQ(pages->ShownDevice(), &bomber);
    ClickOn(c->TabButton(0));
    EXPECT_EQ(c->Mode(), 0);
    EXPECT_EQ(c->SquadStock()->SelectedType(), 0);
    EXPECT_EQ(pages->ShownShip(), first_);

    // A slot card dropped on the stock's header band goes back to the stock.
    ASSERT_NE(RowOf(c, 3), nullptr);
    RowOf(c, 3)->OnDoubleClick(1, 0);
    Frames(1);
    ASSERT_NE(first_->SlotDevices[1], nullptr);
    // The only pulse is now in slot 1, so the quantity of 1 at the end can come only from the
    // drop.
    ASSERT_EQ(Story().DevTypeStock[3], 0);
    const guiRect& stock = c->DeviceList()->AbsRect();
    // 20 pixels above the list's first line, so outside the list itself; the next check makes sure
    // that the point is still on the page and the drop is not simply lost beyond it.
    const guiPoint header{(stock.x1 + stock.x2) / 2, stock.y1 - 20};
    ASSERT_GT(header.y, c->AbsRect().y1);
    Drag(Mid(c->SlotList()->Card(0)->Rect()), header);
    EXPECT_EQ(first_->SlotDevices[1], nullptr);
    EXPECT_EQ(Story().DevTypeStock[3], 1);
}

}  // namespace
}  // namespace fleettest
