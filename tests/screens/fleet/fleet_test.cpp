// The fleet screen on the demo game's textures and texts: the unit cards
// of a fixture fleet, the keys and the selection lock, the script entry,
// the display's tooltip and spots, the information pages and the captain
// page.
#include <cmath>

#include "fleetfixture.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/richtext/guitextscroller.h"

namespace fleettest {
namespace {

// The fixture fleet: "Rorediver" in mixed case, two names that differ only
// in case, a wreck, a ship without captain.
class FleetCards : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        // GTEST_SKIP in the base leaves only the base's SetUp, before the fleet exists, so this
        // one has to stop here too or Ship would work without a fleet.
        if (IsSkipped()) return;
        warden_ = Ship("Warden");
        Ship("WARDEN");  // undamaged
        Ship("Lost Hope")->Destroyed = true;
        rore_ = Ship("iss RoreDiver");
        rore_->HPrecent = 1;  // 999 of 1000 hull points left
        bare_ = Ship("Beacon", &nowhere_);
        Npc(warden_, "Captain Dunmore", 40)->SkillPoint = 1;
        Npc(rore_, "Commander Marrow", 41);
    }
    UShip *warden_ = nullptr, *rore_ = nullptr, *bare_ = nullptr;
};

TEST_F(FleetCards, ListLiveShipsRorediverFirstThenByNameInFleetOrder) {
    GSFleet& s = Open();
    Frames(2);
    // "Lost Hope" is destroyed and gets no card. "Warden" and "WARDEN" compare equal without case
    // and stay in the order SetUp added them.
    EXPECT_EQ(CardNames(), "iss RoreDiver|Beacon|Warden|WARDEN");
    // The first card is selected and the information pages show it.
    EXPECT_EQ(s.SelectedShip, rore_);
    EXPECT_EQ(s.Display()->Pages()->ShownShip(), rore_);
    EXPECT_EQ(s.Page, 0);
}

TEST_F(FleetCards, HullIsCutNotRoundedAndCaptainlessCardsShowNoCaptain) {
    Open();
    Frames(2);
    // 999 of 1000 points is 99.9 percent. Rounding would give 100% and hide the damage; cutting
    // gives 99%.
    EXPECT_EQ(CardOf("iss RoreDiver")->HullText(), "99%");
    GSFL_ShipCard* whole = CardOf("WARDEN");
    EXPECT_EQ(whole->HullText(), "100%");
    const guiProgressBar* bar = whole->HullBar();
    // A full bar fills the rectangle's width less the insets at both ends, so the expected width
    // follows the bar's own layout and not a fixed number.
    EXPECT_FLOAT_EQ(bar->FillWidth(), (bar->mRect.x2 - bar->mRect.x1) - bar->mInsets.x1 - bar->mInsets.x2);
    // The bar with its fill ends above the resource points line, which the
    // card starts 8 pixels below the bar's top.
    const float labelTop = whole->Rect().y1 + 58;
    EXPECT_LE(bar->mRect.y2, labelTop);
    // The fill's image can be taller than the bar's rectangle, so its lower edge is checked too:
    // bar top plus upper inset plus texture height.
    EXPECT_LE(bar->mRect.y1 + bar->mInsets.y1 + TexImageHeight(bar->mTexNormal), labelTop);
    EXPECT_FALSE(whole->HasCaptain());
    EXPECT_EQ(whole->Portrait(), nullptr);
    EXPECT_TRUE(CardOf("Warden")->HasCaptain());
    EXPECT_EQ(CardOf("Warden")->SkillPoint(), 1);
    // A class without icon shows none.
    EXPECT_EQ(CardOf("Beacon")->Icon(), nullptr);
    EXPECT_NE(CardOf("Warden")->Icon(), nullptr);
}

TEST_F(FleetCards, KeysSwitchPagesAndOnlyPlainKeysAct) {
    GSFleet& s = Open();
    const struct {
        uint8_t key;
        int32_t mods;
        bool taken;
        int page;
    } cases[] = {
        {67, 0, true, 1}, {73, 4, false, 1}, {73, 8, false, 1}, {73, 0, true, 0}, {67, 4, false, 0}, {67, 8, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.OnButtonDown({0, 0}, c.key, c.mods), c.taken) << int(c.key) << " " << c.mods;
        EXPECT_EQ(s.Page, c.page) << int(c.key) << " " << c.mods;
        // Each comparison must match the page number in both directions, so exactly one of the two
        // panels is hidden after every key, including the keys that are refused.
        EXPECT_EQ(s.Config()->Visibility() == GuiHidden, c.page == 0);
        EXPECT_EQ(s.Info()->Visibility() == GuiHidden, c.page == 1);
    }
}

TEST_F(FleetCards, PendingChangesLockTheSelectionButNotThePagesOrBackspace) {
    GSFleet& s = Open();
    Frames(1);
    s.SetPage(1);
    s.SelectShip(warden_);
    EXPECT_EQ(s.SelectedShip, warden_);
    EXPECT_EQ(s.Page, 1) << "page 1 survives a selection";
    // Picking the selected card again does nothing, not even the warning.
    CardOf("Warden")->OnButtonDown(1, 0);
    EXPECT_STREQ(s.FlashText().c_str(), "");
    // The flash text was still empty up to here, so the warning read below can only come from the
    // refused click on "Beacon".
    s.Config()->MarkChanged();
    CardOf("Beacon")->OnButtonDown(1, 0);
    EXPECT_EQ(s.SelectedShip, warden_);
    EXPECT_STREQ(s.FlashText().c_str(), GetTextUpper("fltcap_warn_confirm_changes"));
    // Gives the screen an update after MarkChanged before the button's state is read.
    Frames(1);
    EXPECT_FALSE(s.BackButton()->Enabled());
    EXPECT_TRUE(s.OnButtonDown({0, 0}, 73, 0));
    EXPECT_EQ(s.Page, 0);
    // The key is taken although the back button was just seen disabled, so the lock on the button
    // must not be carried over to the key.
    EXPECT_TRUE(s.OnButtonDown({0, 0}, 8, 0)) << "Backspace leaves while changes are pending";
}

TEST_F(FleetCards, TheScriptEntryOpensTheConfigurationWithChangesPending) {
    GSFleet& s = Open();
    // The two rounds name different ships, and neither is the one selected on opening, so each
    // round proves that the call itself moved the selection.
    for (bool undo : {true, false}) {
        GSFleet::Open(undo ? bare_ : warden_, undo);
        EXPECT_EQ(GSFleet::Instance, &s) << "no second screen";
        EXPECT_EQ(s.SelectedShip, undo ? bare_ : warden_);
        EXPECT_EQ(s.Page, 1);
        EXPECT_TRUE(s.Config()->HasChanges());
        EXPECT_EQ(s.Config()->UndoButton()->Enabled(), undo);
        s.Config()->Refresh();  // accepted
    }
    FleetScreenReadOnly = 1;
    // Destroying the screen has to clear both globals. TearDown resets the pointer once more,
    // which does nothing on an empty one.
    screen_.reset();
    EXPECT_EQ(FleetScreenReadOnly, 0) << "read-only lasts one visit";
    EXPECT_EQ(GSFleet::Instance, nullptr);
}

TEST_F(FleetCards, CheatWordsActOnTheSelectedShip) {
    GSFleet& s = Open();
    // The first card, "iss RoreDiver", is selected on opening, so its values are read before the
    // words are entered and compared by difference.
    const uint32_t points = rore_->AvailResourcePoints;
    EXPECT_TRUE(s.HandleCheatCode("qz"));
    EXPECT_EQ(rore_->AvailResourcePoints, points + GSFleet::kCheatPoints);
    const int military = rore_->Captain->Skill[0];
    // This word is in upper case and the one above in lower case; both are taken. It raises the
    // first skill of the captain, so the selected ship needs one, which SetUp gave it.
    EXPECT_TRUE(s.HandleCheatCode("JZQ"));
    EXPECT_EQ(rore_->Captain->Skill[0], military + 1);
    EXPECT_FALSE(s.HandleCheatCode("QQ"));
}

TEST_F(FleetCards, TheTooltipIsGivenOnlyOverThePreview) {
    GSFleet& s = Open();
    Frames(1);
    GSFL_ShipDisplay* d = s.Display();
    const guiRect& a = d->AbsRect();
    const guiRect& p = d->PreviewArea();
    my_string tip;
    // GetTooltip takes a position relative to the display, while both rectangles are in screen
    // coordinates, so the display's corner is subtracted. The point lies 5 pixels inside the
    // preview.
    d->GetTooltip({p.x1 + 5 - a.x1, p.y1 + 5 - a.y1}, tip);
    EXPECT_STREQ(tip.c_str(), GetText("fltt_Ship3D"));
    // The string still holds the preview's text, so an empty result shows that GetTooltip clears
    // it when nothing lies under the point.
    d->GetTooltip({2, 2}, tip);  // the grid margin
    EXPECT_STREQ(tip.c_str(), "");
    d->GetTooltip({p.x2 + 20 - a.x1, p.y1 + 5 - a.y1}, tip);  // the information pages
    EXPECT_STREQ(tip.c_str(), "");
    // Without a viewer no spot is laid out; the pulse still runs.
    Frames(5, 0.05f);
    EXPECT_EQ(d->SpotCount(), 0);
    // The pulse bottoms out at a fifth, and 0.2 * 255 = 51. Five frames of 0.05 s move it 0.25 s
    // on, about a third of its cycle of a quarter pi seconds.
    EXPECT_GE(d->SpotPulse().Alpha(), 51u);
    EXPECT_LT(d->SpotPulse().Value, 1.0f);
}

// The screen's backdrop is black at alpha 0xA0 over what lies beneath: the
// list below the only card darkens a grey picture to 0x30 in every channel,
// and the empty preview (no viewer here) with its own shaded fill on top is
// no lighter; nothing washes the picture out.
TEST_F(FleetCards, TheBackdropDarkensWhatLiesBeneath) {
    Ship("Lone");
    GSFleet& s = Open();
    Frames(1);
    // The second argument is the grey beneath the screen. Black at alpha 160 leaves 95/255 of it:
    // 128 * 95 / 255 = 47.7, about 0x30. The limits below allow two steps either way.
    gui_.Frame(1.0f / 30, 0xFF808080u);
    const guiRect& p = s.Display()->PreviewArea();
    const std::vector<uint32_t> px = gui_.Pixels();
    ASSERT_EQ(px.size(), size_t(kW * kH));
    // The middle of the preview, a point near its lower right corner, and a point in the list
    // below the single card.
    const int spots[][2] = {{int(p.x1 + p.x2) / 2, int(p.y1 + p.y2) / 2}, {int(p.x2) - 30, int(p.y2) - 30}, {150, 600}};
    for (const auto& xy : spots) {
        // Pixels lie row by row, kW to a row. The shifts 16, 8 and 0 then pick the three colour
        // channels and leave out the alpha in the top byte.
        const uint32_t c = px[size_t(xy[1]) * kW + size_t(xy[0])];
        for (int sh : {16, 8, 0}) {
            const int v = int((c >> sh) & 255);
            EXPECT_LE(v, 0x32) << "at " << xy[0] << "," << xy[1] << " shift " << sh;
            // Only the list point has a lower limit; the preview's own shaded fill may make the
            // other two darker still.
            if (xy[0] == 150) {
                EXPECT_GE(v, 0x2E) << "the backdrop alone, shift " << sh;
            }
        }
    }
}

// ---------------------------------------------------------------- information pages

class FleetPages : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        if (IsSkipped()) return;
        Ship("Vigil");
        // The picture of a device is looked up by its race's name, so race 0 needs one for the
        // picture item to appear at the head of a page.
        universe_->Civilizations[0].Name = "Concord";
    }
    // Writes a page as one digit per item, with the box count after each rating. "201" is a
    // picture, a title and a paragraph; "4(6)" is a rating with six boxes.
    std::string Kinds(GSFL_DeviceInfo* p) {
        std::string s;
        for (int i = 0; i < p->Items()->ItemCount(); ++i) {
            auto* item = static_cast<GSFL_DevInfoItem*>(p->Items()->Item(i));
            s += std::to_string(item->ItemKind());
            if (item->ItemKind() == GSFL_DevInfoItem::LabelRating) s += "(" + std::to_string(item->Rating()) + ")";
        }
        return s;
    }
};

TEST_F(FleetPages, DevicePagesListTheStatisticsOfTheirCategory) {
    GSFleet& s = Open();
    GSFL_DeviceInfo* p = s.Display()->Pages();
    const struct {
        int category;
        std::string kinds;  // 2 picture, 0 title, 3 text, 4 rating (boxes), 1 paragraph
    } cases[] = {
        {1, "2034(2)4(6)4(0)1"},
        {2, "204(6)4(0)4(0)1"},   // no Category line
        {3, "204(2)34(0)1"},      // Size as text
        {4, "2034(6)34(0)1"},
        {7, "201"},
    };
    for (const auto& c : cases) {
        UDeviceType d;
        d.Name = "PulseLaser";
        d.Civilization = 0;
        d.Category = c.category;
        // The three values cover the rules for boxes: 2.9 is cut to 2, 7 is capped at 6 and -1
        // becomes 0, hence 4(2)4(6)4(0) in the first row.
        if (c.category == 1) d.v.weapon.Info_Damage = 2.9f, d.v.weapon.Info_RateOfFire = 7, d.v.weapon.Info_Precision = -1;
        if (c.category == 2) d.v.shield.Info_Defense = 6.5f;
        if (c.category == 3) d.v.engine.Info_Speed = 2.2f;
        if (c.category == 4) d.v.other.Info_Efficiency = 9;
        p->ShowDeviceInfo(&d);
        EXPECT_EQ(Kinds(p), c.kinds) << c.category;
        p->ShowShipInfo(nullptr);  // forget the device before it goes
    }
}

TEST_F(FleetPages, TheSameDeviceTwiceDoesNotRebuildAndTheShipPageComesBack) {
    GSFleet& s = Open();
    GSFL_DeviceInfo* p = s.Display()->Pages();
    UDeviceType d;
    d.Name = "PulseLaser";
    d.Category = 2;
    d.Civilization = 5;  // no such race name: no picture
    p->ShowDeviceInfo(&d);
    const int builds = p->Builds();
    p->ShowDeviceInfo(&d);
    EXPECT_EQ(p->Builds(), builds);
    // Category 2 has six items with a picture. Without one, the title, three ratings and the
    // paragraph remain.
    EXPECT_EQ(p->Items()->ItemCount(), 5);
    p->ShowShipInfo(s.SelectedShip);
    EXPECT_EQ(p->Builds(), builds + 1);
    EXPECT_EQ(p->ShownDevice(), nullptr);
    EXPECT_EQ(p->Items()->ItemCount(), 1);
}

TEST_F(FleetPages, APictureItemGivesBackItsReferenceOnly) {
    GSFleet& s = Open();
    GSFL_DeviceInfo* p = s.Display()->Pages();
    UDeviceType d;
    d.Name = "PulseLaser";
    d.Category = 1;
    d.Civilization = 0;  // Concord: "ByCiv\Concord_normal_weapon"
    // The test takes its own reference first. The item then gets the same texture object for the
    // same name, so a release too many by the item would hit the one held here.
    DTexture* held = DTexture::GetTexture(&gui_.Space(), "Gui\\Fleet\\Pic\\ByCiv\\Concord_normal_weapon");
    ASSERT_NE(held, nullptr);
    p->ShowDeviceInfo(&d);
    auto* pic = static_cast<GSFL_DevInfoItem*>(p->Items()->Item(0));
    ASSERT_EQ(pic->ItemKind(), GSFL_DevInfoItem::Picture);
    EXPECT_EQ(pic->PictureTexture(), held);
    p->ShowShipInfo(s.SelectedShip);  // deletes the picture item
    Frames(2);                         // our reference still draws
    EXPECT_GT(TexImageWidth(held), 0.0f);
    // The test's reference has to go before TearDown stops the device.
    held->Release();
}

// ---------------------------------------------------------------- captain page

class FleetCaptain : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        if (IsSkipped()) return;
        // "A Vigil" sorts before "B Warden", so the ship with the captain is the one selected on
        // opening.
        ship_ = Ship("A Vigil");
        other_ = Ship("B Warden");
        captain_ = Npc(ship_, "Commander {7}Marrow", 50);
        captain_->Skill[0] = 3, captain_->Skill[1] = 4, captain_->Skill[2] = 5;
        captain_->SkillPoint = 1;
        // Medals are indexed from 1. The gaps make sure that the panel counts the medals held and
        // not the highest index.
        for (int m : {1, 3, 5, 7}) captain_->Medals[m] = 1;
    }
    // Valid only after Open, since screen_ is empty before that.
    GSFL_SICaptain* Panel() { return screen_->Info()->Captain(); }
    UShip *ship_ = nullptr, *other_ = nullptr;
    UNPC* captain_ = nullptr;
};

TEST_F(FleetCaptain, ASkillBoxRaisesItsSkillOnceAndTheOthersVanish) {
    Open();
    Frames(2);
    GSFL_SICaptain* c = Panel();
    // State 1 means a point can be spent, 2 that it was just spent, and 0, as in the read-only
    // test, that none is offered.
    ASSERT_EQ(c->AssignState(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_NE(c->SkillBox(i)->Visibility(), GuiHidden);
    c->SkillBox(1)->OnClick();
    EXPECT_EQ(captain_->Skill[1], 5);
    EXPECT_EQ(c->Skill(1), 5);
    EXPECT_EQ(captain_->SkillPoint, 0);
    EXPECT_EQ(c->AssignState(), 2);
    EXPECT_EQ(c->SkillBox(0)->Visibility(), GuiHidden);
    EXPECT_EQ(c->SkillBox(2)->Visibility(), GuiHidden);
    EXPECT_NE(c->SkillBox(1)->Visibility(), GuiHidden);
    // The direct call goes past the hidden boxes, so SpendSkillPoint itself has to refuse when no
    // point is left.
    c->SkillBox(1)->OnClick();
    c->SpendSkillPoint(0);
    EXPECT_EQ(captain_->Skill[1], 5);
    EXPECT_EQ(captain_->Skill[0], 3);
    // The card's skill mark goes with the point.
    EXPECT_EQ(CardOf("A Vigil")->SkillPoint(), 0);
}

TEST_F(FleetCaptain, ReadOnlyVisitsOfferNoSkillPoint) {
    // Has to be set before Open. The captain still holds one point, so state 0 comes from the flag
    // alone.
    FleetScreenReadOnly = 1;
    Open();
    EXPECT_EQ(Panel()->AssignState(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Panel()->SkillBox(i)->Visibility(), GuiHidden);
}

TEST_F(FleetCaptain, FourMedalsLieInRowsOfThreeAndOne) {
    Open();
    Frames(3);
    GSFL_SICaptain* c = Panel();
    ASSERT_EQ(c->MedalCount(), 4);
    const float y0 = c->MedalButton(0)->Rect().y1;
    EXPECT_EQ(c->MedalButton(1)->Rect().y1, y0);
    EXPECT_EQ(c->MedalButton(2)->Rect().y1, y0);
    // Index 3 is row 3 / 3 = 1 and column 3 % 3 = 0: lower than the first button, at the same left
    // edge.
    EXPECT_GT(c->MedalButton(3)->Rect().y1, y0);
    EXPECT_EQ(c->MedalButton(3)->Rect().x1, c->MedalButton(0)->Rect().x1);
    EXPECT_EQ(c->MedalButton(4)->Visibility(), GuiHidden);
    ASSERT_NE(c->MedalText(), nullptr) << "made on the first update after layout";
    c->MedalButton(2)->OnClick();
    EXPECT_EQ(c->SelectedMedal(), 2);
    EXPECT_NE(c->MedalText()->Visibility(), GuiHidden);
}

TEST_F(FleetCaptain, NamesAreEscapedAndMoreThanSixteenMedalsShowSixteen) {
    for (int m = 1; m <= kMedalCount; ++m) captain_->Medals[m] = 1;
    Open();
    Frames(2);
    EXPECT_EQ(Panel()->MedalCount(), 16);
    // The line is in upper case and the name's opening brace is doubled, so "{7}" shows as text
    // and does not switch the colour.
    EXPECT_NE(Panel()->NameLine().find("{{7}MARROW"), std::string::npos) << Panel()->NameLine();
}

TEST_F(FleetCaptain, PageTabsStandAtTheirCornersWithTheirCaptionsOnThem) {
    GSFleet& s = Open();
    Frames(2);
    const guiRect& page = s.Info()->AbsRect();
    float left = 0;
    for (int i = 0; i < 2; ++i) {
        auto* tab = dynamic_cast<guiStateButton*>(s.Info()->Children().Find(i ? "btn1" : "btn0"));
        ASSERT_NE(tab, nullptr) << i;
        const guiRect& r = tab->AbsRect();
        EXPECT_EQ(r.x1, page.x1 + (i ? 169 : 10)) << i;
        EXPECT_EQ(r.y1, page.y1 + 4) << i;
        EXPECT_GT(r.x2 - r.x1, 10) << "the tab is as wide as its image";
        // left holds the right edge of the tab before, so the second tab may touch the first but
        // not overlap it.
        if (i) EXPECT_GE(r.x1, left) << "the tabs lie side by side";
        left = r.x2;
        // The caption is centred on the tab it belongs to.
        guiPoint p;
        tab->GetCaptionPos(tab->Look(1), &p);
        EXPECT_GT(p.x, r.x1) << i;
        EXPECT_LT(p.x, r.x2) << i;
    }
}

TEST_F(FleetCaptain, OfficersTabAndAnotherShipReturnsToGeneral) {
    GSFleet& s = Open();
    GSFL_ShipInfo* page = s.Info();
    page->SetTab(1);
    EXPECT_EQ(page->Tab(), 1);
    // The captain is not listed as an officer. An otherwise empty list holds one line that says so
    // and has no officer.
    ASSERT_EQ(page->Officers()->ItemCount(), 1);
    auto* line = static_cast<GSFL_SINPC*>(page->Officers()->Item(0));
    EXPECT_EQ(line->Officer(), nullptr);
    EXPECT_EQ(line->Text(), GetTextUpper("fltcap_SINoMoreNPCs"));
    s.SelectShip(other_);
    EXPECT_EQ(page->Tab(), 0);
    // A ship without captain: an empty captain panel.
    EXPECT_EQ(Panel()->Captain(), nullptr);
    EXPECT_EQ(Panel()->MedalCount(), 0);
    Frames(2);
    // Added while the other ship is selected, so selecting this one again must rebuild the list.
    // The count stays 1 because the officer replaces the placeholder line.
    Npc(ship_, "Lt. Vale", 51);
    s.SelectShip(ship_);
    ASSERT_EQ(page->Officers()->ItemCount(), 1);
    EXPECT_NE(static_cast<GSFL_SINPC*>(page->Officers()->Item(0))->Officer(), nullptr);
}

TEST_F(FleetTest, AnEmptyFleetOpensWithoutSelection) {
    GSFleet& s = Open();
    Frames(2);
    EXPECT_EQ(s.Ships()->ItemCount(), 0);
    EXPECT_EQ(s.SelectedShip, nullptr);
    EXPECT_EQ(s.Display()->Pages()->Items()->ItemCount(), 0);
    // The word is taken even with nothing selected, and must neither touch the null ship nor flash
    // a message.
    EXPECT_TRUE(s.HandleCheatCode("VQX"));
    EXPECT_STREQ(s.FlashText().c_str(), "");
}

}  // namespace
}  // namespace fleettest
