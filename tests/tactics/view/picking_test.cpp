// Picking ships and gates under the cursor (also per screen of a
// three-screen display), box selection, clearing the selection
// and dragging the selection or a new navigation point, on a battle of the
// demo universe whose ships' screen rectangles are set by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../ship/shipfixture.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscene.h"
#include "universe/ulocation.h"

namespace {

// These race numbers index Relations and Detected, and filter CountNavigPoints, so one pair of
// values serves the whole test.
constexpr int kOwn = 1, kEnemy = 2;

// The scene that records the race events it raises.
class EventScene : public TScene {
public:
    struct Event {
        std::string name;
        int race;
        // Borrowed pointer, good only while the ship lives; the recorder neither owns nor copies
        // it.
        Vars* ship;
    };
    std::vector<Event> events;
    // Records first and then forwards, so the scene's normal handling still runs and the list
    // keeps the order in which events were raised.
    void RaiseRaceEvent(Vars* ship, VarTree* args, const char* name, int race) override {
        events.push_back({name, race, ship});
        TScene::RaiseRaceEvent(ship, args, name, race);
    }
};

// The demo universe (the ship tests' fixture) with a location of our own
// that the battle is built on.
class Picking : public shiptest::ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        universe_->EnergySystem.Period = 0.04f;
        location_ = new ULocation;
        location_->Init();
        location_->SetName("Testfield");
        location_->SetParent(universe_.get(), 0);
        universe_->PlayersRace = kOwn;
        // Both directions are set, because the relation of 1 to 2 is stored apart from that of 2
        // to 1.
        universe_->Relations[kOwn][kEnemy] = universe_->Relations[kEnemy][kOwn] = 2;
        // The ships are put into the location before the scene's Init, which builds the battle
        // from it; Named can find them only afterwards.
        ShipAt(1, kOwn, "Big", {0, 0, 0});
        ShipAt(1, kOwn, "Small", {500, 0, 0});
        ShipAt(1, kEnemy, "Foe", {0, 0, 4000});
        ShipAt(1, kOwn, "Third", {-500, 0, 0});
        auto s = std::make_unique<EventScene>();
        // Taken before the move, since s is null after it. events_ and scene_ then refer to the
        // same object, which scene_ owns.
        events_ = s.get();
        scene_ = std::move(s);
        scene_->DS = ds_.get();
        ASSERT_TRUE(scene_->Init(nullptr, 0, {location_}));
        big_ = Named("Big");
        small_ = Named("Small");
        foe_ = Named("Foe");
        third_ = Named("Third");
        // The tests use these four pointers without checking them. A fatal failure here skips the
        // test body, while TearDown still runs.
        ASSERT_TRUE(big_ && small_ && foe_ && third_);
        // Selection and hover start empty, so whatever a test finds there comes from its own calls
        // and not from Init.
        scene_->DeselectAll();
        scene_->HoverShip = nullptr;
        // Every rectangle starts off the screen.
        for (TShip* s = scene_->Ships.First; s; s = s->Next)
            for (int v = 0; v < 4; ++v) s->OnScreenView[v] = false;
    }
    void TearDown() override {
        ds_->TripleHead = 0;
        // The scene holds a raw pointer to the display and was built on the location, so it has to
        // go before the base fixture is torn down.
        scene_.reset();
        ShipFixture::TearDown();
    }
    void ShipAt(int cls, int race, const char* name, const Vector3& p) {
        UShip* u = NewUShip(cls, race, name, location_);
        u->Position = p;
    }
    // Walks the scene's list and returns the first match, or null. Entries without a universe ship
    // are passed over before the name is read.
    TShip* Named(const char* name) const {
        for (TShip* s = scene_->Ships.First; s; s = s->Next)
            if (s->uShip && s->uShip->Name == name) return s;
        return nullptr;
    }
    // Corner 0 is the minimum and corner 1 the maximum. The depths are the same for every ship, so
    // they cannot decide between two overlapping rectangles. It also sets the flag that SetUp
    // cleared, without which the rectangle would not count.
    static void Rect(TShip* s, int view, float x0, float y0, float x1, float y1) {
        s->ScreenRect[view][0] = Vector3(x0, y0, 10);
        s->ScreenRect[view][1] = Vector3(x1, y1, 20);
        s->OnScreenView[view] = true;
    }
    // Follows the selection's own links (SelNext), not the Selected flags, so a test can check
    // list and flag separately.
    std::vector<TShip*> Selected() const {
        std::vector<TShip*> out;
        for (TShip* s = scene_->Selection.First; s; s = s->SelNext) out.push_back(s);
        return out;
    }
    ULocation* location_ = nullptr;
    std::unique_ptr<TScene> scene_;
    TShip *big_ = nullptr, *small_ = nullptr, *foe_ = nullptr, *third_ = nullptr;
    EventScene* events_ = nullptr;
};

TEST_F(Picking, TheSmallestRectangleHoldingThePointStrictlyIsPicked) {
    Rect(big_, 0, 100, 100, 300, 300);
    Rect(small_, 0, 150, 150, 200, 200);
    struct Case {
        int x, y;
        TShip* hover;
        const char* why;
    } cases[] = {
        {160, 160, small_, "inside both: the smaller"},
        {199, 199, small_, "inside both near the corner: the smaller"},
        {250, 250, big_, "only inside the big one"},
        {150, 170, big_, "on the small one's edge: only the big one holds it"},
        {100, 120, big_, "on the big one's edge: nothing, HoverShip stays"},
        {400, 400, big_, "outside both: HoverShip stays"},
    };
    // HoverShip is deliberately not reset between cases. The last two points hit nothing, yet big_
    // is expected and the call returns true, because the ship picked at (150, 170) is kept.
    for (const Case& c : cases) {
        int view = -1;
        EXPECT_TRUE(scene_->PickShipAt(c.x, c.y, &view)) << c.why;
        EXPECT_EQ(view, 0);
        EXPECT_EQ(scene_->HoverShip, c.hover) << c.why;
    }
    // With no earlier hover to keep, the same kind of miss returns false. At x = 300 the strict
    // test 300 < 300 fails.
    scene_->HoverShip = nullptr;
    EXPECT_FALSE(scene_->PickShipAt(300, 200)) << "the right edge is outside";
    EXPECT_EQ(scene_->HoverShip, nullptr);
}

TEST_F(Picking, OnlyShipsThePlayerMayPointAtArePicked) {
    Rect(foe_, 0, 0, 0, 100, 100);
    // The foe's rectangle is the smaller one, so it wins at (50, 50) whenever it may be picked.
    // Otherwise big_ is found, which is why the call returns true in every case.
    Rect(big_, 0, 0, 0, 1000, 1000);  // the fallback around it
    struct Case {
        const char* what;
        void (*change)(TShip*);
        bool picked;
    } cases[] = {
        {"an undetected enemy", [](TShip*) {}, false},
        {"a detected enemy", [](TShip* s) { s->Detected[kOwn] = 1; }, true},
        {"markers not shown", [](TShip* s) { s->Detected[kOwn] = 1, s->BehaviourFlags[3] = 0; }, false},
        {"exploding", [](TShip* s) { s->Detected[kOwn] = 1, s->State.Condition = 2; }, false},
        {"disabled", [](TShip* s) { s->Detected[kOwn] = 1, s->State.Condition = 1; }, true},
        {"passed over by picking", [](TShip* s) { s->Detected[kOwn] = 1, s->PickExcluded = 1; }, false},
        {"no valid rectangle", [](TShip* s) { s->Detected[kOwn] = 1, s->OnScreenView[0] = false; }, false},
    };
    for (const Case& c : cases) {
        // Everything a case may change is put back first, so no case depends on the one before it.
        foe_->Detected[kOwn] = 0;
        foe_->BehaviourFlags[3] = 1;
        foe_->State.Condition = 0;
        foe_->PickExcluded = 0;
        foe_->OnScreenView[0] = true;
        c.change(foe_);
        scene_->HoverShip = nullptr;
        EXPECT_TRUE(scene_->PickShipAt(50, 50)) << c.what;
        EXPECT_EQ(scene_->HoverShip, c.picked ? foe_ : big_) << c.what;
    }
    foe_->State.Condition = 0;
}

// On three screens of 1000 pixels each the views are 1 (left), 2 (centre)
// and 3 (right); x = 2000 belongs to the right screen.
TEST_F(Picking, OnThreeScreensEachThirdIsItsOwnView) {
    ds_->TripleHead = 1;
    ds_->Width = 3000;
    // The two rectangles overlap across the border at x = 2000. There both hold the point and
    // small_ is the smaller (100 wide against 110), yet big_ is expected, since only view 3 is
    // searched.
    Rect(small_, 2, 1950, 0, 2050, 100);
    Rect(big_, 3, 1990, 0, 2100, 100);
    const struct {
        int x, view;
        TShip* hover;
    } cases[] = {{0, 1, nullptr}, {999, 1, nullptr}, {1000, 2, nullptr}, {1999, 2, small_}, {2000, 3, big_},
                 {2999, 3, nullptr}};
    for (const auto& c : cases) {
        // A miss would keep the previous ship, so the cases expecting null need a cleared hover.
        scene_->HoverShip = nullptr;
        int view = -1;
        scene_->PickShipAt(c.x, 50, &view);
        EXPECT_EQ(view, c.view) << "x = " << c.x;
        EXPECT_EQ(scene_->HoverShip, c.hover) << "x = " << c.x;
    }
}

TEST_F(Picking, GatesArePickedByTheirMarkersAndFoundByName) {
    auto gate = [&](const char* name) {
        auto* u = new UQuarnGate;
        u->Init();
        u->SetName(name);
        u->SetParent(location_, 0);
        auto* g = new TGate();
        // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(g->Init(scene_.get(), gkUniverseGate, u));
        return g;
    };
    TGate* wide = gate("Eastgate");
    TGate* narrow = gate("Westgate");
    wide->ScreenBoxMin[0] = Vector3(0, 0, 1), wide->ScreenBoxMax[0] = Vector3(400, 400, 1);
    narrow->ScreenBoxMin[0] = Vector3(100, 100, 1), narrow->ScreenBoxMax[0] = Vector3(200, 200, 1);
    wide->ScreenVisible[0] = narrow->ScreenVisible[0] = 1;
    scene_->PickGateAt(150, 150);
    EXPECT_EQ(scene_->HoverGate, narrow);
    scene_->PickGateAt(300, 300);
    EXPECT_EQ(scene_->HoverGate, wide);
    // Unlike PickShipAt, a miss here drops the previous gate.
    scene_->PickGateAt(500, 500);
    EXPECT_EQ(scene_->HoverGate, nullptr) << "cleared before the search";
    // Picks a gate again first, so that the null after the negative x shows a real clearing.
    scene_->PickGateAt(300, 300);
    scene_->PickGateAt(-1, 300);
    EXPECT_EQ(scene_->HoverGate, nullptr) << "a negative x picks nothing";
    narrow->ScreenVisible[0] = 0;
    scene_->PickGateAt(150, 150);
    EXPECT_EQ(scene_->HoverGate, wide);

    // The lookup ignores case, and finds the gate although its marker has just been hidden.
    EXPECT_EQ(scene_->FindGateByName("westGATE"), narrow);
    EXPECT_EQ(scene_->FindGateByName("Southgate"), nullptr);
}

TEST_F(Picking, TheBoxTakesThePlayersSelectableShipsItOverlaps) {
    Rect(big_, 0, 100, 100, 200, 200);
    Rect(small_, 0, 300, 100, 400, 200);
    Rect(third_, 0, 150, 300, 250, 400);
    Rect(foe_, 0, 120, 120, 180, 180);
    // Detected, so that only its race can keep the foe out of the box.
    foe_->Detected[kOwn] = 1;
    // Starts with a wrong entry to show that the call replaces the vector's contents instead of
    // adding to them.
    std::vector<TShip*> result = {foe_};
    scene_->SelectShipsInRect(result, 150, 150, 300, 300);
    // The small ship only touches the box's right edge; the third only its
    // bottom edge; the foe is not the player's.
    EXPECT_EQ(result, std::vector<TShip*>{big_});
    scene_->SelectShipsInRect(result, 0, 0, 1000, 1000);
    EXPECT_EQ(result.size(), 3u);
    // One flag is cleared on each ship, so either alone is shown to be enough to keep a ship out.
    small_->Selectable = 0;
    third_->BehaviourFlags[1] = 0;
    scene_->SelectShipsInRect(result, 0, 0, 1000, 1000);
    EXPECT_EQ(result, std::vector<TShip*>{big_}) << "ships that may not be selected stay out";
    big_->OnScreenView[0] = false;
    scene_->SelectShipsInRect(result, 0, 0, 1000, 1000);
    EXPECT_TRUE(result.empty()) << "a ship off the screen has no rectangle there";
}

TEST_F(Picking, ClearingTheSelectionRaisesDeselectedOnlyWhileTheScreenAsksForIt) {
    for (bool guiFlag : {true, false}) {
        SCOPED_TRACE(guiFlag ? "events on" : "events off");
        scene_->GUIEnable[2] = guiFlag;
        // The same in both rounds, which leaves GUIEnable[2] as the only difference between them.
        scene_->SelectionEvents = false;
        big_->SetSelected(true);
        small_->SetSelected(true);
        // Drops anything raised by selecting, so only the events of DeselectAll are counted.
        events_->events.clear();
        scene_->DeselectAll();
        EXPECT_TRUE(Selected().empty());
        EXPECT_FALSE(big_->Selected || small_->Selected);
        std::vector<std::string> names;
        for (const auto& e : events_->events) {
            names.push_back(e.name);
            EXPECT_EQ(e.race, -1) << "every race hears it";
        }
        const std::vector<std::string> want =
            guiFlag ? std::vector<std::string>{"Deselected", "Deselected"} : std::vector<std::string>{};
        EXPECT_EQ(names, want);
    }
    // A ship left in the list without its flag does not hold the loop.
    big_->SetSelected(true);
    big_->Selected = 0;
    scene_->DeselectAll();
    EXPECT_TRUE(Selected().empty());
}

TEST_F(Picking, DraggingMovesTheSelectionOrPlacesANavigationPoint) {
    // The baseline for showing that a cancelled placement adds no ship.
    const int ships = scene_->Ships.Count;
    // BeginDrag returns the mode it started, or 0 when it refuses; ending a drag that never began
    // gives null.
    EXPECT_EQ(scene_->BeginDrag(1), 0) << "nothing selected";
    EXPECT_EQ(scene_->DragMode, 0);
    EXPECT_EQ(scene_->EndDrag(true), nullptr);

    // Placing a point, then changing one's mind: nothing changes.
    EXPECT_EQ(scene_->BeginDrag(2), 2);
    EXPECT_EQ(scene_->DragMode, 2);
    scene_->DragPoint = Vector3(10, 20, 30);
    EXPECT_EQ(scene_->EndDrag(false), nullptr);
    EXPECT_EQ(scene_->DragMode, 0);
    EXPECT_EQ(scene_->NavPointCount, 0);
    EXPECT_EQ(scene_->Ships.Count, ships);
    EXPECT_EQ(big_->NumClosing, 0);

    // Moving the selection keeps the ships' places around the first one.
    big_->SetSelected(true);
    small_->SetSelected(true);
    ASSERT_EQ(scene_->BeginDrag(1), 1);
    // big_ was selected first, so it is the anchor with offset 0, and small_ keeps its distance
    // from it.
    const Vector3 offset = VectorSub(small_->uShip->Position, big_->uShip->Position);
    EXPECT_EQ(small_->DragOffset.x, offset.x);
    EXPECT_EQ(small_->DragOffset.z, offset.z);
    // With both ships in one place the offset checks would prove nothing.
    EXPECT_NE(offset.x, 0);
    EXPECT_EQ(big_->DragOffset.x, 0);
    scene_->DragPoint = Vector3(1000, 0, 2000);
    EXPECT_EQ(scene_->EndDrag(false), nullptr);
    EXPECT_EQ(small_->NumClosing, 0) << "no commit, no order";
    // DragPoint is not set again: the point from the cancelled drag is still used. An offset of
    // 500 in x would send small_ to 1500 and big_ to 1000.
    ASSERT_EQ(scene_->BeginDrag(1), 1);
    scene_->EndDrag(true);
    EXPECT_EQ(scene_->DragMode, 0);
    ASSERT_EQ(small_->NumClosing, 1);
    EXPECT_EQ(small_->Closing[0].Mode, 5);
    EXPECT_EQ(small_->Closing[0].AbsPos.x, 1000 + offset.x);
    EXPECT_EQ(small_->Closing[0].AbsPos.z, 2000 + offset.z);
    EXPECT_EQ(big_->Closing[0].AbsPos.x, 1000);
    EXPECT_EQ(third_->NumClosing, 0) << "not selected";

    // A placed point is the player's and counts for the player's race.
    scene_->BeginDrag(2);
    scene_->DragPoint = Vector3(-300, 0, 700);
    TShip* point = scene_->EndDrag(true);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(scene_->NavPointCount, 1);
    // The number is 1 although a placement was cancelled earlier, so cancelling uses up no number.
    EXPECT_EQ(point->uShip->Name, "NavPoint.1");
    EXPECT_EQ(point->uShip->Position.z, 700);
    EXPECT_EQ(scene_->CountNavigPoints(kOwn), 1);
    // Race -1 counts the player's points without regard to race.
    EXPECT_EQ(scene_->CountNavigPoints(-1), 1);
    EXPECT_EQ(scene_->CountNavigPoints(kEnemy), 0);
    // A point that scripts placed is not the player's.
    const float white[4] = {1, 1, 1, 1};
    // It has the same race as the player's point, so the unchanged count shows that race alone
    // does not make a point count.
    scene_->Ship_AddNavigPoint("Beacon", Vector3(0, 0, 0), white, kOwn, 0, false, false);
    EXPECT_EQ(scene_->CountNavigPoints(kOwn), 1);
}

}  // namespace
