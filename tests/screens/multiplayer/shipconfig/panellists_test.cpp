// The multiplayer configuration panel's lists: a drop and a trash button
// send the host's requests byte for byte and change nothing here; the
// lists and the value-left line follow the ship, the team's stock and the
// budget as the host changes them.
#include "shipconfigfixture.h"

#include <functional>

#include "screens/fleet/config/mprequests.h"
#include "screens/fleet/config/mpshipconfig.h"
#include "screens/fleet/config/refitlists.h"
#include "screens/fleet/config/refitsquads.h"
#include "screens/fleet/config/shipfit.h"

namespace mpsctest {
namespace {

using Bytes = std::vector<uint8_t>;

std::string TexName(const guiVertexBuffer* b) { return b && b->mTexture ? b->mTexture->Name : ""; }

guiPoint Mid(const guiRect& r) { return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2}; }

class PanelLists : public ShipConfigTest {
protected:
    void SetUp() override {
        ShipConfigTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Ada plays for team 1, which shares its pool and has 3 of type 1.
        game_->Block.Players[0].Team = 1;
        team().TeamId = 1;
        team().AvailShipValue = 500;
        team().DevTypeStock[1] = 3;
        UDeviceType& type = universe_->DeviceTypes[1];
        type.MPValue = 40;
        type.Civilization = -1;
        alpha_ = ShipOf(0, "Alpha");
        ASSERT_NE(alpha_, nullptr);
        // The mounted slot takes normal weapons, and type 1 is one.
        slot_ = SlotOf(alpha_->uShip);
        uint8_t* sets = alpha_->uShip->Class->LogSlots[slot_];
        ASSERT_NE(sets, nullptr);
        sets[31] = 1;
        type.Sets[31] = 1;
    }
    // The screen with a plain cursor, so that the mouse reaches its controls.
    GSMP_ShipConfig& Open() {
        GSMP_ShipConfig& s = ShipConfigTest::Open();
        MouseDefs.Clear();
        MouseDefs.Add(MouseDef{});
        s.SetCursor(0);
        return s;
    }
    MPTeamSettings& team() { return game_->Block.Teams[1]; }
    GMPSC_ShipConfig* Panel() { return screen_->Config(); }
    GSFL_SCDevRow* RowOf(int type) {
        GSFL_SCDevList* list = Panel()->DeviceList();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->Row(i)->Type() && list->Row(i)->Type()->ID == type) return list->Row(i);
        return nullptr;
    }
    GSFL_SCSlotCard* CardOf(int slot) {
        GSFL_SCSlotList* list = Panel()->SlotList();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->Card(i)->Slot() == slot) return list->Card(i);
        return nullptr;
    }
    void Drag(const guiPoint& from, const guiPoint& to) {
        gui_.Drag(int(from.x), int(from.y), int(to.x), int(to.y), 1);
    }
    std::string Points(int value) const {
        return std::string(GetText("fltcap_ResourcePoints")) + ": {1}" + std::to_string(value);
    }
    // The points line as drawn: the caption and the figure, no colour code
    // among its glyphs, the figure in the figures' colour.
    void ExpectPointsDrawn(int value) {
        const std::string figure = std::to_string(value);
        const std::string plain = std::string(GetText("fltcap_ResourcePoints")) + ": " + figure;
        const std::vector<uint32_t> colours =
            quarn::test::GlyphColoursWhenDrawnAs(*Panel()->PointsText(), plain, GuiFontMedium);
        ASSERT_GT(colours.size(), figure.size()) << "not drawn as \"" << plain << "\"";
        const size_t first = colours.size() - figure.size();
        for (size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ(colours[i], GSFL_SCPanel::kPointsColours[i >= first ? 1 : 0]) << "glyph " << i;
    }
    TShip* alpha_ = nullptr;
    int slot_ = 0;
};

TEST_F(PanelLists, ADropOnAnEmptySlotAsksTheHostToFitTheDevice) {
    Open();
    Frames(2);
    GSFL_SCDevRow* row = RowOf(1);
    GSFL_SCSlotCard* card = CardOf(slot_);
    ASSERT_NE(row, nullptr) << "type 1 is in the team's stock";
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(row->Quantity(), 3);
    EXPECT_TRUE(row->Usable());
    const int devices = DeviceCount(alpha_);
    Drag(Mid(row->Rect()), Mid(card->Rect()));
    ASSERT_EQ(game_->Sent.size(), 1u);
    const auto want = fleet::InstallRequest(UnitNumber(alpha_), 1, uint8_t(slot_), 11);
    EXPECT_EQ(game_->Sent[0], Bytes(want.begin(), want.end()));
    EXPECT_EQ(DeviceCount(alpha_), devices) << "the host fits it, not the panel";
    EXPECT_EQ(alpha_->uShip->SlotDevices[slot_], nullptr);
    EXPECT_EQ(RowOf(1)->Quantity(), 3) << "the stock is the host's to change";

    // Let go over the stock itself, and the team out of the type: nothing
    // is sent.
    Drag(Mid(RowOf(1)->Rect()), Mid(RowOf(1)->Rect()));
    team().DevTypeStock[1] = 0;
    Frames(2);
    ASSERT_NE(CardOf(slot_), nullptr);
    if (GSFL_SCDevRow* gone = RowOf(1)) Drag(Mid(gone->Rect()), Mid(CardOf(slot_)->Rect()));
    EXPECT_EQ(game_->Sent.size(), 1u);
}

TEST_F(PanelLists, TheTrashButtonAsksTheHostToTakeTheDeviceOut) {
    TDevice* fitted = alpha_->InstallDevice(1, slot_);
    ASSERT_NE(fitted, nullptr);
    alpha_->uShip->SlotDevices[slot_]->HPrecent = 50;
    Open();
    Frames(2);
    GSFL_SCSlotCard* card = CardOf(slot_);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->Removable());
    // The multiplayer looks: a damaged device shows no damage and no repair
    // button, the right cap and the stock's header piece are their own.
    EXPECT_FALSE(card->RepairAffordable());
    EXPECT_EQ(card->Look(), 0);
    EXPECT_FALSE(card->RepairQuad()->mVisible);
    EXPECT_EQ(TexName(card->BackPiece(2)).rfind("Gui\\Fleet\\SlotBkgMP", 0), 0u) << TexName(card->BackPiece(2));
    EXPECT_EQ(TexName(Panel()->HeaderPiece(2)), "Gui\\Fleet\\DevicesTRightMP");
    // The remove button: 64..86 across, the top 22 pixels of the card.
    const guiRect& r = card->Rect();
    gui_.Move(int(r.x1 + 75), int(r.y1 + 11));
    Frames(1);
    ASSERT_EQ(card->HoverPart(), GSFL_SCSlotCard::kRemove);
    gui_.LeftDown();
    Frames(1);
    gui_.LeftUp();
    Frames(1);
    ASSERT_EQ(game_->Sent.size(), 1u);
    const auto want = fleet::RemoveRequest(UnitNumber(fitted), 11);
    EXPECT_EQ(game_->Sent[0], Bytes(want.begin(), want.end()));
    EXPECT_EQ(alpha_->FindDevice(alpha_->uShip->SlotDevices[slot_]), fitted) << "still on the ship";
    EXPECT_EQ(Panel()->DeviceList()->SelectedType(), 0) << "nothing came back to the stock";
    // Taking a boat off by its card names the same battle device.
    EXPECT_TRUE(Panel()->RemoveSquadronDevice(alpha_->uShip->SlotDevices[slot_]));
    ASSERT_EQ(game_->Sent.size(), 2u);
    EXPECT_EQ(game_->Sent[1], game_->Sent[0]);
    // A card of the ship type's own device has no button.
    alpha_->uShip->SlotDevices[slot_]->FromShipType = true;
    Frames(1);
    EXPECT_FALSE(CardOf(slot_)->Removable());
}

TEST_F(PanelLists, TheListsFollowTheShipAndTheSessionAsTheHostChangesThem) {
    Open();
    Frames(2);
    ASSERT_NE(CardOf(slot_), nullptr);
    EXPECT_EQ(CardOf(slot_)->Text(), CardOf(slot_)->Number()) << "an empty slot's card names nothing";
    const int rereads = Panel()->Rereads();
    Frames(3);
    EXPECT_EQ(Panel()->Rereads(), rereads) << "an unchanged ship builds nothing again";

    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<void()> check;
    };
    TDevice* fitted = nullptr;
    const Step steps[] = {
        {"the host fits a device",
         [&] { fitted = alpha_->InstallDevice(1, slot_); },
         [&] {
             ASSERT_NE(fitted, nullptr);
             const std::string name = CardOf(slot_)->Text();
             EXPECT_EQ(name.rfind(CardOf(slot_)->Number() + "  ", 0), 0u) << name;
             EXPECT_GT(name.size(), CardOf(slot_)->Number().size() + 2) << "the card names the device";
             EXPECT_TRUE(CardOf(slot_)->Removable());
         }},
        {"the team's stock changes", [&] { team().DevTypeStock[1] = 7; },
         [&] {
             ASSERT_NE(RowOf(1), nullptr);
             EXPECT_EQ(RowOf(1)->Quantity(), 7);
             EXPECT_EQ(RowOf(1)->Text().rfind("7  ", 0), 0u) << RowOf(1)->Text();
         }},
        {"the budget changes", [&] { team().AvailShipValue = 30; },
         [&] {
             EXPECT_EQ(Panel()->PointsLine(), Points(30));
             EXPECT_FALSE(RowOf(1)->Affordable()) << "40 is more than 30 left";
         }},
        {"the host takes the device out", [&] { fitted->Remove(); },
         [&] {
             EXPECT_EQ(CardOf(slot_)->Text(), CardOf(slot_)->Number());
         }},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.what);
        const int before = Panel()->Rereads();
        k.change();
        Frames(1);
        EXPECT_EQ(Panel()->Rereads(), before + 1);
        Frames(1);
        k.check();
    }
    EXPECT_TRUE(game_->Sent.empty()) << "following the ship sends nothing";
}

// A multiplayer stock row is dimmed (0.7) when out of stock or over the
// budget, whether the ship could use it or not; a click selects only a row
// that can be taken now, any other shows only its information page.
TEST_F(PanelLists, StockRowsDimWhenTheyCannotBeTakenAndAClickOnThemOnlyShowsThePage) {
    UDeviceType& type = universe_->DeviceTypes[1];
    struct Case {
        const char* what;
        int stock, budget, civilisation;
        bool fitted;  // the ship carries the type (so the row stays on offer)
        uint32_t alpha;
        bool selects;
    };
    const Case cases[] = {
        {"in stock, affordable, usable", 3, 500, -1, false, 255, true},
        {"over the budget", 3, 30, -1, false, 178, false},
        {"another civilisation's, in stock and affordable", 3, 500, 99, false, 255, false},
        {"out of stock and not usable", 0, 500, 99, true, 178, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        team().DevTypeStock[1] = k.stock;
        team().AvailShipValue = k.budget;
        type.Civilization = k.civilisation;
        TDevice* fitted = k.fitted ? alpha_->InstallDevice(1, slot_) : nullptr;
        ASSERT_EQ(fitted != nullptr, k.fitted);
        Open();
        Frames(2);
        GSFL_SCDevRow* row = RowOf(1);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->FrameColour() >> 24, k.alpha);
        row->OnButtonDown(1, 0);
        EXPECT_EQ(Panel()->DeviceList()->SelectedType(), k.selects ? 1 : 0);
        EXPECT_EQ(screen_->Display()->Pages()->ShownDevice(), &type) << "the page shows the type either way";
        screen_.reset();
        if (fitted) fitted->Remove();
    }
    EXPECT_TRUE(game_->Sent.empty()) << "a click sends nothing";
}

// The squadron stock's rows: a click on a boat type the player can take
// selects it and shows its page; on one over the budget only the page.
TEST_F(PanelLists, ASquadronStockRowClickSelectsAnAvailableBoatAndShowsItsPage) {
    constexpr int kWasp = 450;
    UDeviceType& wasp = universe_->DeviceTypes[kWasp];
    wasp.ID = kWasp;
    wasp.Name = "Wasp";
    wasp.Category = 1;
    wasp.Civilization = -1;
    wasp.MPValue = 10;
    wasp.v.weapon.End[0].effect = 5;  // fighters
    wasp.v.weapon.Carried = 1;
    alpha_->uShip->Class->MaxCarried = std::max(alpha_->uShip->Class->MaxCarried, 1.0f);
    team().DevTypeStock[kWasp] = 2;
    struct Case {
        const char* what;
        int budget;
        int selected;
    };
    for (const Case& k : {Case{"available", 500, kWasp}, Case{"over the budget", 5, 0}}) {
        SCOPED_TRACE(k.what);
        team().AvailShipValue = k.budget;
        Open();
        Frames(2);
        GSFL_SCSquadStock* stock = Panel()->SquadStock();
        stock->Build();
        GSFL_SCSquadStockRow* row = nullptr;
        for (int i = 0; i < stock->ItemCount(); ++i)
            if (stock->Row(i)->Type() == &wasp) row = stock->Row(i);
        ASSERT_NE(row, nullptr) << "the team has Wasps on offer";
        row->OnButtonDown(1, 0);
        EXPECT_EQ(stock->SelectedType(), k.selected);
        EXPECT_EQ(row->Selected(), k.selected != 0);
        EXPECT_EQ(screen_->Display()->Pages()->ShownDevice(), &wasp);
        // The selection outlives a rebuild of the stock.
        stock->Build();
        EXPECT_EQ(stock->SelectedType(), k.selected);
        screen_.reset();
    }
    EXPECT_TRUE(game_->Sent.empty());
    wasp.ID = 0;
}

// A boat the host takes off the ship: its card shrinks and fades for half a
// second, as a campaign card does at the click.
TEST_F(PanelLists, ASquadronCardFadesOnceTheHostTakesItsBoatAway) {
    // The first boat launcher of the demo, with room for its boats.
    const UDeviceType* bay = nullptr;
    for (int t = 1; t < kDeviceTypeCount && !bay; ++t)
        if (universe_->DeviceTypes[t].ID == t && fleet::IsBoatType(&universe_->DeviceTypes[t]))
            bay = &universe_->DeviceTypes[t];
    ASSERT_NE(bay, nullptr) << "the demo has boat launchers";
    alpha_->uShip->Class->MaxCarried = std::max(alpha_->uShip->Class->MaxCarried, float(bay->v.weapon.Carried));
    TDevice* boat = alpha_->InstallDevice(bay->ID, 0);
    ASSERT_NE(boat, nullptr);
    Open();
    Panel()->SetMode(1);  // the squadrons tab
    Frames(2);
    GSFL_SCSquadList* list = Panel()->SquadList();
    ASSERT_EQ(list->ItemCount(), 1);
    EXPECT_FALSE(list->Card(0)->Removing());
    boat->Remove();
    Frames(1);
    ASSERT_EQ(list->ItemCount(), 1) << "the card stays while it fades";
    EXPECT_TRUE(list->Card(0)->Removing());
    EXPECT_EQ(list->Card(0)->Device(), nullptr);
    Frames(1, 0.25f);
    EXPECT_LT(list->Card(0)->Fade(), 1);
    Frames(2, 0.25f);
    EXPECT_EQ(list->ItemCount(), 0) << "gone after half a second";
    EXPECT_TRUE(game_->Sent.empty());
}

TEST_F(PanelLists, TheValueLeftLineShowsTheConfiguredPlayersBudget) {
    struct Case {
        const char* what;
        bool individual;
        int pool, own, shown;
    };
    const Case cases[] = {{"the team's pool", false, 500, 90, 500},
                          {"the player's own budget", true, 500, 90, 90},
                          {"an empty pool", false, 0, 90, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        team().Individual = k.individual;
        team().AvailShipValue = k.pool;
        game_->Block.Players[0].Budget = k.own;
        Open();
        Frames(2);
        EXPECT_EQ(Panel()->PointsLine(), Points(k.shown));
        ExpectPointsDrawn(k.shown);
        screen_.reset();
    }
    // Without a team there is nothing to spend.
    game_->Block.Players[0].Team = 0;
    Open();
    Frames(2);
    EXPECT_EQ(Panel()->PointsLine(), Points(0));
    EXPECT_EQ(RowOf(1), nullptr) << "no team, no stock on offer";
}

}  // namespace
}  // namespace mpsctest
