// How a ship's shield stands after a period step: which components raise
// it and what they defend, when it stays down (device off, collapse,
// another ship's fortress over it, a fortress ship that moves), and the
// warnings a dropping shield raises.
#include "engine/shields/sshield.h"
#include "../scene/scenefixture.h"
#include "shipfixture.h"
#include "tactics/warnings/twarnings.h"

using namespace shiptest;

namespace {

// Each test builds its ships, gives them a shield effect, calls UpdateShieldState and then reads
// what that call left in the ship: whether the shield is up, the defences, FortShip, the warnings
// and the events raised.
class ShieldState : public ShipFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first, since the lines after it read and change universe_.
        ShipFixture::SetUp();
        player = universe_->PlayersRace;
        enemy = player == 1 ? 2 : 1;
        // The relation is written in both directions so the two races are hostile whichever of
        // them is looked up first. A value of 2 stands for hostile here; the docking test uses 1
        // for allied.
        universe_->Relations[player][enemy] = universe_->Relations[enemy][player] = 2;
        // The table is indexed by the number of working components, with the last entry serving
        // for three or more: one component gives 0.5, two give 0.75 and five still give 0.9.
        const float factors[4] = {0.0f, 0.5f, 0.75f, 0.9f};
        std::copy(factors, factors + 4, universe_->EnergySystem.ShieldFactor);
    }
    // A present ship with a shield device that is switched on, not
    // collapsed, with the components given, at a place, with a bubble of
    // the radius (0: conforming).
    TShip* Shielded(int race, std::initializer_list<int> comps, const Vector3& at = Vector3(0, 0, 0),
                    float radius = 0) {
        TShip* s = ShipWith(2, race, {3});
        s->SetBehaviour(0);
        EXPECT_NE(s->ShieldDevice, nullptr);
        UDevice* ud = s->ShieldDevice->UDev;
        ud->Active = true;
        // Everything is cleared first so that exactly the listed components work, whatever the
        // installed device started with.
        std::fill(std::begin(ud->ActShieldComps), std::end(ud->ActShieldComps), 0);
        for (int c : comps) ud->ActShieldComps[c] = 1;
        s->ShieldCollapsed = 0;
        s->uShip->Position = at;
        s->Velocity = Vector3(0, 0, 0);
        // The effect starts lowered, so a shield found up later was raised by UpdateShieldState
        // and not by this helper.
        Bubble(s, radius, false);
        return s;
    }
    // The ship's shield effect (made when missing) with the bubble radius.
    SShield* Bubble(TShip* s, float radius, bool up) {
        // The radius counts only when the effect is made here. For a ship that already has one,
        // just the up flag changes. A radius of 0 skips InitBubble and leaves the shield
        // conforming, while a negative one makes a decorative bubble.
        if (!s->Shield) {
            auto* b = new SShield();
            EXPECT_TRUE(b->Init(battle_.get(), s, 1.047198f, up));
            if (radius != 0) EXPECT_TRUE(b->InitBubble(radius));
        }
        // The new effect is not stored by this helper: Init must have attached it to the ship, or
        // s->Shield would still be null here.
        s->Shield->Shown = up;
        return s->Shield;
    }
    // A ship without a warnings object counts as having no warning.
    static bool HasWarning(TShip* s, int id) { return s->Warnings && s->Warnings->Find(id); }
    int player = 0, enemy = 0;
};

TEST_F(ShieldState, WorkingComponentsRaiseTheShieldAndSetTheirSubstancesDefence) {
    const float d = 40;  // the demo shield type's Defense
    const struct {
        // Components 1 to 3 each defend the substance of the same number, while 4 and 5 only add
        // to the count that picks the factor. With {1, 3}, two components give 0.75, so substances
        // 1 and 3 get 40 x 0.75 = 30 and substance 2 gets 0.
        std::vector<int> comps;
        bool up;
        float defense[3];
        // A negative factor means that the case does not check it, as when no component works.
        float factor;
    } cases[] = {
        {{4, 5}, true, {0, 0, 0}, 0.75f},  // up, but every substance passes
        {{1, 2, 3, 4, 5}, true, {d * 0.9f, d * 0.9f, d * 0.9f}, 0.9f},
        {{2}, true, {0, d * 0.5f, 0}, 0.5f},
        {{1, 3}, true, {d * 0.75f, 0, d * 0.75f}, 0.75f},
        {{}, false, {0, 0, 0}, -1},
    };
    for (const auto& c : cases) {
        TShip* s = ShipWith(2, player, {3});
        s->SetBehaviour(0);
        // The expected defences are multiples of d, so a change in the demo data stops the test
        // here instead of showing up as wrong products below.
        ASSERT_EQ(s->ShieldDevice->DevType()->v.shield.Defense, d);
        UDevice* ud = s->ShieldDevice->UDev;
        ud->Active = true;
        std::fill(std::begin(ud->ActShieldComps), std::end(ud->ActShieldComps), 0);
        for (int k : c.comps) ud->ActShieldComps[k] = 1;
        s->ShieldCollapsed = 0;
        Bubble(s, 0, false);
        s->UpdateShieldState();
        SCOPED_TRACE(::testing::Message() << "components " << c.comps.size());
        EXPECT_EQ(s->ShieldIsUp(), c.up);
        // Entry 0 belongs to no substance and stays 0, which is why the loop compares defense[i]
        // with entry i + 1.
        EXPECT_EQ(s->ShieldDefense[0], 0);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s->ShieldDefense[i + 1], c.defense[i]) << i + 1;
        if (c.factor >= 0) EXPECT_FLOAT_EQ(s->ActiveShieldFactor, c.factor);
        // A conforming shield is nobody's fortress.
        EXPECT_EQ(s->FortShip, nullptr);
        delete s;
    }
}

TEST_F(ShieldState, TheShieldStaysDownWhileOffCollapsedOrUnderAFortress) {
    // Each rule alone keeps an otherwise working shield down.
    const struct {
        const char* name;
        void (*apply)(TShip*);
    } rules[] = {
        {"device off", [](TShip* s) { s->ShieldDevice->UDev->Active = false; }},
        {"collapsed", [](TShip* s) { s->ShieldCollapsed = 1; }},
        {"long-range jump", [](TShip* s) { s->LongRangeProgress = 0.5f; }},
    };
    for (const auto& r : rules) {
        // A fresh ship for each rule keeps one rule's change from holding the shield down in the
        // next.
        TShip* s = Shielded(player, {1, 2});
        r.apply(s);
        s->UpdateShieldState();
        EXPECT_FALSE(s->ShieldIsUp()) << r.name;
        EXPECT_EQ(s->ShieldDefense[1] + s->ShieldDefense[2], 0) << r.name;
        delete s;
    }
}

TEST_F(ShieldState, AShipInsideAFriendsFortressBubbleKeepsItsOwnShieldDown) {
    TShip* fort = ShipWith(2, player, {});
    fort->SetBehaviour(0);
    fort->uShip->Position = Vector3(0, 0, 0);
    Bubble(fort, 1000, true);
    TShip* a = Shielded(player, {1, 2, 3}, Vector3(900, 0, 0));
    // Coverage reaches beyond the bubble by 1.5 times the covered ship's own radius. At 900 the
    // ship is inside the bubble itself, so it is covered whatever its size.
    const float reach = 1000 + 1.5f * a->Radius;

    a->UpdateShieldState();
    EXPECT_EQ(a->FortShip, fort);
    EXPECT_FALSE(a->ShieldIsUp());
    for (float d : a->ShieldDefense) EXPECT_EQ(d, 0);

    // Just outside R + 1.5 x its radius it raises its own shield.
    a->uShip->Position = Vector3(reach + 1, 0, 0);
    a->UpdateShieldState();
    EXPECT_EQ(a->FortShip, nullptr);
    EXPECT_TRUE(a->ShieldIsUp());

    // A lowered fortress covers nobody; a decorative bubble never does.
    a->uShip->Position = Vector3(100, 0, 0);
    // From here on the real fortress stays lowered, so the decorative bubble added below is the
    // only shown one that could cover the ship.
    fort->Shield->Shown = 0;
    a->UpdateShieldState();
    EXPECT_EQ(a->FortShip, nullptr);
    TShip* deco = ShipWith(2, player, {});
    deco->SetBehaviour(0);
    deco->uShip->Position = Vector3(100, 0, 0);
    Bubble(deco, -1, true);
    a->UpdateShieldState();
    EXPECT_EQ(a->FortShip, nullptr);
    EXPECT_TRUE(a->ShieldIsUp());
}

// A friendly ship near the surface of the fortress bubble over it pushes
// the bubble's texture around its position, (2 x its radius - its distance
// from the surface) x 0.005, a push that lasts until the scene clears the
// bubble's pushes for the next step; it sets no ripple going.
TEST_F(ShieldState, AShipNearAFortressSurfacePushesTheBubble) {
    TShip* fort = ShipWith(2, player, {});
    fort->SetBehaviour(0);
    fort->uShip->Position = Vector3(0, 0, 0);
    fort->SetTransform(Vector3(0, 0, 0), Vector3(0, 0, 0));
    SShield* bubble = Bubble(fort, 1000, true);
    ASSERT_NE(bubble->Bubble, nullptr);
    // Fade 0 is a fully raised shield; the value climbs from 0 as a lowered one fades out.
    bubble->Fade = 0;
    TShip* a = ShipWith(2, player, {});
    a->SetBehaviour(0);
    a->Radius = 100;  // covered out to 1000 + 150, pushing within 200 of the surface
    // Takes the largest push and the largest swirl over all nodes, so a single disturbed node is
    // enough to show. Pushes sit in pu and pv, ripple motion in vu and vv.
    auto pushed = [&](float* push, float* swirl) {
        *push = *swirl = 0;
        for (int k = 0; k < ShieldBubble::kNodes; ++k) {
            const ShieldNode& n = bubble->Bubble->Nodes[k];
            *push = std::max(*push, std::fabs(n.pu) + std::fabs(n.pv));
            *swirl = std::max(*swirl, std::fabs(n.vu) + std::fabs(n.vv));
        }
    };
    struct Case {
        // The distances from the surface are 50, 100 and 210. The first two give (200 - 50) x
        // 0.005 = 0.75 and (200 - 100) x 0.005 = 0.5; the third lies beyond 200 and gives nothing,
        // though the ship is still covered.
        float at;  // distance from the fortress's centre
        bool pushes;
    } cases[] = {{950, true}, {1100, true}, {790, false}};
    float first = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        // Without this the push of the case before would still be in the nodes and be measured
        // again.
        bubble->Bubble->ClearPushes();
        a->uShip->Position = Vector3(c.at, 0, 0);
        a->SetTransform(Vector3(c.at, 0, 0), Vector3(0, 0, 0));
        // This must come before RippleFortressShield, as it finds the fortress over the ship and
        // sets FortShip.
        a->UpdateShieldState();
        ASSERT_EQ(a->FortShip, fort);
        a->RippleFortressShield();
        float push = 0, swirl = 0;
        pushed(&push, &swirl);
        EXPECT_EQ(push > 0, c.pushes);
        EXPECT_EQ(swirl, 0.0f) << "a push, not a ripple";
        // The 950 case has to stay ahead of the 1100 case, which is compared with the push kept
        // here.
        if (c.at == 950) first = push;
        if (c.at == 1100) EXPECT_LT(push, first) << "weaker farther from the surface";
    }
    bubble->Bubble->ClearPushes();
    float push = 0, swirl = 0;
    pushed(&push, &swirl);
    EXPECT_EQ(push, 0.0f);
}

TEST_F(ShieldState, ShipsWithoutUnitSlotsAreMeasuredNotTakenAsCovered) {
    // Neither ship has a unit slot: the pair table would say distance 0.
    TShip* fort = ShipWith(2, player, {});
    fort->SetBehaviour(0);
    Bubble(fort, 1000, true);
    TShip* far = Shielded(player, {1}, Vector3(50000, 0, 0));
    // Slot 0 means no unit slot. The test depends on it: with a slot, the distance need not be
    // measured from the positions.
    ASSERT_EQ(far->UnitSlot, 0);
    far->UpdateShieldState();
    EXPECT_EQ(far->FortShip, nullptr);
    EXPECT_TRUE(far->ShieldIsUp());
    // The distance comes from the two positions, 50000 apart, which is far outside the bubble of
    // 1000.
    EXPECT_FLOAT_EQ(far->FortressDistance(fort), 50000);
}

TEST_F(ShieldState, AMovingFortressShipHasNoShieldUntilItStops) {
    TShip* f = Shielded(player, {1}, Vector3(0, 0, 0), 1500);
    f->Velocity = Vector3(0, 0, 3);
    f->UpdateShieldState();
    EXPECT_FALSE(f->ShieldIsUp());
    EXPECT_EQ(f->FortShip, nullptr);
    // The stop test has a tolerance, so a tiny leftover speed does not keep the fortress down.
    // Once up, the ship is its own FortShip.
    f->Velocity = Vector3(0, 0, 1e-5f);  // near zero
    f->UpdateShieldState();
    EXPECT_TRUE(f->ShieldIsUp());
    EXPECT_EQ(f->FortShip, f);
}

TEST_F(ShieldState, ACollapseWithTheDeviceOnWarnsOwnAndIdentifiedEnemyShipsOnly) {
    const struct {
        const char* name;
        // A negative value picks the player's race, 0 the enemy's.
        int race;
        int identified;  // by the player's race
        bool deviceOff;
        int warning;  // 0: none
    } cases[] = {
        {"own ship collapses", -1, 0, false, 18},
        {"identified enemy collapses", 0, 1, false, 72},
        {"unidentified enemy", 0, 0, false, 0},
        {"own ship switched off", -1, 0, true, 0},
    };
    for (const auto& c : cases) {
        TShip* s = Shielded(c.race < 0 ? player : enemy, {1, 2});
        ASSERT_NE(s->Warnings, nullptr);
        s->Identified[player] = int8_t(c.identified);
        // The shield has to be up first, because the warning and the event come from its drop, not
        // from its being down.
        s->UpdateShieldState();
        ASSERT_TRUE(s->ShieldIsUp()) << c.name;
        // Drops whatever the raising reported, so that the comparison below sees the events of the
        // drop alone.
        battle_->events.clear();
        if (c.deviceOff)
            s->ShieldDevice->UDev->Active = false;
        else
            s->ShieldCollapsed = 1;
        s->UpdateShieldState();
        EXPECT_FALSE(s->ShieldIsUp()) << c.name;
        EXPECT_EQ(HasWarning(s, 18), c.warning == 18) << c.name;
        EXPECT_EQ(HasWarning(s, 72), c.warning == 72) << c.name;
        // The event is raised in all four cases, also where no warning is given.
        EXPECT_EQ(battle_->EventNames(), std::vector<std::string>{"ShieldDown"}) << c.name;
        delete s;
    }
}

TEST_F(ShieldState, AConformingShieldSendsHostileCraftOnTheirWayInOutAgain) {
    const int ally = enemy == 2 ? 3 : 2;
    universe_->Relations[player][ally] = universe_->Relations[ally][player] = 1;
    const struct {
        const char* name;
        int race;
        // In the cases below 1 is approaching, 2 entering and 4 docked; 0 means not docking, which
        // is how a craft that was sent away is recognised.
        int docking;  // the craft's docking state at the carrier's guide
        bool sentAway;
    } cases[] = {
        {"hostile, approaching", enemy, 1, true},
        {"hostile, entering", enemy, 2, true},
        {"hostile, already docked", enemy, 4, false},
        {"own race, approaching", player, 1, false},
        {"allied, approaching", ally, 1, false},
    };
    for (const auto& c : cases) {
        TShip* carrier = Shielded(player, {1});
        ASSERT_GT(carrier->NumGuides, 0);
        TShip* craft = ShipWith(1, c.race, {});
        craft->SetBehaviour(0);
        // The docking is linked from both sides by hand: the guide names the craft, and the craft
        // names the carrier and the guide's index.
        ShipGuide& g = carrier->Guides[0];
        g.Ship = craft;
        craft->State.DockTarget = carrier;
        craft->State.DockGuide = 0;
        craft->State.Docking = c.docking;
        carrier->UpdateShieldState();
        ASSERT_TRUE(carrier->ShieldIsUp()) << c.name;
        EXPECT_EQ(craft->State.Docking == 0, c.sentAway) << c.name;
        // Both links are cut before the deletes, so neither ship is destroyed while the other
        // still points to it.
        g.Ship = nullptr;
        craft->State.DockTarget = nullptr;
        craft->State.Docking = 0;
        delete craft;
        delete carrier;
    }
}

}  // namespace

// The script areas a ship is inside, tested once per period in a battle.
namespace {

// Records each event as one line of name, area number and race, and does not pass it on to TScene.
// An event without an area shows as -1.
class AreaScene : public TScene {
public:
    std::vector<std::string> events;
    void RaiseRaceEvent(Vars*, VarTree* args, const char* name, int race) override {
        float area = -1;
        if (args) args->GetVar("area", area);
        events.push_back(std::string(name) + " " + std::to_string(int(area)) + " race " + std::to_string(race));
    }
};

class Areas : public scenetest::SceneFixture {};

TEST_F(Areas, EnteringAndLeavingRaiseTheirEventsOnlyForActiveAreasAndShipsInAction) {
    ShipAt(2, 2, "Scout", Vector3(1000, 0, 0));
    auto* scene = new AreaScene;
    // The fixture owns the scene from here on; the plain pointer is kept to reach the recorded
    // events.
    scene_.reset(scene);
    scene->DS = ds_.get();
    std::vector<UEntity*> where{location_};
    ASSERT_TRUE(scene->Init(nullptr, 0, where));
    TShip* s = scene->Ships.First;
    ASSERT_NE(s, nullptr);
    TArea& a = scene->Areas[3];
    a.Used = true;
    a.IsPoint = true;
    a.Point = Vector3(0, 0, 0);
    // The border counts as inside: the step at exactly 500 enters the area.
    a.Radius = 500;
    const struct {
        const char* name;
        float x;
        bool used;
        int behaviour;
        bool inside;  // Areas[3] afterwards
        std::vector<std::string> events;
    } steps[] = {
        {"outside", 1000, true, 0, false, {}},
        {"enters", 200, true, 0, true, {"AreaEntered 3 race 2"}},
        {"stays", 300, true, 0, true, {}},
        {"leaves", 600, true, 0, false, {"AreaLeft 3 race 2"}},
        {"enters again", 500, true, 0, true, {"AreaEntered 3 race 2"}},
        {"area switched off while inside", 0, false, 0, false, {}},
        {"area on again", 0, true, 0, true, {"AreaEntered 3 race 2"}},
        {"a disabled ship keeps its flags", 2000, true, 1, true, {}},
    };
    // The steps share one ship and one area and build on each other, so their order matters: an
    // event is raised only when the flag left by the step before changes.
    for (const auto& st : steps) {
        scene->events.clear();
        s->uShip->Position = Vector3(st.x, 0, 0);
        s->uShip->Behaviour = st.behaviour;
        a.Used = st.used;
        // An area switched off clears the ship's flag silently, so switching it on again counts as
        // a new entry. With Behaviour 1 the flags are left alone, which is why the last step still
        // reads inside at 2000.
        s->UpdateAreas();
        EXPECT_EQ(s->Areas[3] != 0, st.inside) << st.name;
        EXPECT_EQ(scene->events, st.events) << st.name;
    }
}

}  // namespace
