// Behaviour flags, capture and disabling of ships, their relations and the
// clearing of references when a race loses sight of a ship.
#include <algorithm>

#include "shipfixture.h"

using namespace shiptest;

namespace {

class Sides : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        player = universe_->PlayersRace;
        other = player == 1 ? 2 : 1;
    }
    int player = 0, other = 1;
};

TEST_F(Sides, BehavioursSetTheTwelveFlagsDriftingAndSwitchDevicesOff) {
    const struct {
        const char* flags;
        bool drifting, devicesOff;
    } table[] = {
        {"111111111111", false, false}, {"111111100111", false, true}, {"101110000101", true, true},
        {"000001000000", false, false}, {"001110000100", true, false}, {"111101010000", false, false},
    };
    TShip* s = ShipWith(2, player, {5});
    TDevice* d = DeviceOfCategory(s, 4);
    for (int b = 0; b <= 5; ++b) {
        SCOPED_TRACE(b);
        s->SetBehaviour(0);
        d->SetActive(false, false);
        ASSERT_TRUE(d->SetActive(true, false));
        s->SetBehaviour(b);
        std::string got;
        for (uint8_t f : s->BehaviourFlags) got += char('0' + f);
        EXPECT_EQ(got, table[b].flags);
        EXPECT_EQ(s->State.Drifting, table[b].drifting);
        EXPECT_EQ(!d->IsActive(), table[b].devicesOff);
        EXPECT_EQ(s->uShip->Behaviour, b);
        // Present ships (F4) have a warnings queue and a collision sphere.
        EXPECT_EQ(s->Warnings != nullptr, table[b].flags[4] == '1');
        EXPECT_EQ(s->Intersector != nullptr, table[b].flags[4] == '1');
    }
    // A value above 5 keeps the flags and the drifting state.
    s->SetBehaviour(4);
    s->SetBehaviour(9);
    EXPECT_TRUE(s->State.Drifting);
    EXPECT_EQ(s->BehaviourFlags[0], 0);
    // A ship that cannot be selected any more leaves the selection.
    s->SetBehaviour(0);
    s->SetSelected(true);
    EXPECT_EQ(battle_->Selection.Count, 1);
    s->SetBehaviour(2);
    EXPECT_EQ(battle_->Selection.Count, 0);
    s->SetSelected(true);
    EXPECT_FALSE(s->Selected);
}

TEST_F(Sides, CapturingKeepsADerelictsBehaviourAndNeedsAUnitSlot) {
    TShip* derelict = ShipWith(2, other, {5});
    EXPECT_FALSE(derelict->SetRace(player));  // no unit slot yet
    ASSERT_TRUE(derelict->MakeMainShip(nullptr));
    EXPECT_GT(derelict->UnitSlot, 0);
    derelict->SetBehaviour(2);
    const std::vector<uint8_t> flags(std::begin(derelict->BehaviourFlags), std::end(derelict->BehaviourFlags));
    ASSERT_TRUE(derelict->SetRace(player));
    EXPECT_EQ(derelict->GetRaceIndex(), player);
    EXPECT_EQ(derelict->uShip->Behaviour, 2);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(derelict->BehaviourFlags), std::end(derelict->BehaviourFlags)), flags);
    // The old race keeps knowing the ship and its devices.
    EXPECT_TRUE(derelict->Detected[other]);
    EXPECT_TRUE(DeviceOfCategory(derelict, 4)->Scanned[other]);

    // A working ship taken over becomes a behaviour-0 ship of its new race.
    TShip* ship = ShipWith(2, other, {5});
    ASSERT_TRUE(ship->MakeMainShip(nullptr));
    ship->SetBehaviour(5);
    ASSERT_TRUE(ship->SetRace(player));
    EXPECT_EQ(ship->uShip->Behaviour, 0);
    EXPECT_EQ(ship->BehaviourFlags[4], 1);
    EXPECT_FALSE(ship->SetRace(65));
    EXPECT_TRUE(ship->SetRace(player));  // the same race: nothing to do
}

TEST_F(Sides, NinetyPercentDamageDisablesOutsideMultiplayerOnly) {
    for (bool multiplayer : {false, true}) {
        SCOPED_TRACE(multiplayer);
        RecordingNet net;
        SetTNetLink(multiplayer ? &net : nullptr);
        TShip* s = ShipWith(2, player, {});
        s->SetBehaviour(0);
        s->uShip->HPrecent = 0.9f * s->HPmax();
        s->UpdateHull();
        EXPECT_FLOAT_EQ(s->State.Damage, 0.9f);
        EXPECT_EQ(s->uShip->Behaviour, multiplayer ? 0 : 2);
        EXPECT_EQ(s->State.Condition, multiplayer ? 0 : 1);
        SetTNetLink(nullptr);
    }
    // Just below stays in action (with no crew evacuating before).
    for (float& limit : universe_->Crew.EvacDamageLimit) limit = 0;
    TShip* s = ShipWith(2, player, {});
    s->SetBehaviour(0);
    s->uShip->HPrecent = 0.89f * s->HPmax();
    s->UpdateHull();
    EXPECT_EQ(s->State.Condition, 0);
}

// What destroys a ship in the hull update, and how: a class with a final
// effect explodes (the "Exploding" event, condition 2), one without only has
// its campaign ship marked destroyed. The ten-second check of ships that can
// neither move, nor fight, nor launch runs on the host alone; an undamaged
// station without engines is such a ship.
TEST_F(Sides, HullUpdateDestroysUsedUpAbsorbedOutAndOnTheHostDisabledShips) {
    enum Net { Single, Host, Client };
    const struct {
        const char* what;
        int cls;
        std::initializer_list<int> devices;
        float damage;   // hull damage ratio
        float reserve;  // total reserve of an absorber class, < 0: no absorber
        Net net;
        float seconds;  // period steps run
        bool finalEfx, exploding, destroyed;
    } rows[] = {
        {"hull used up", 2, {4}, 1.0f, -1, Single, 0, true, true, true},
        {"hull used up, no final effect", 2, {4}, 1.0f, -1, Single, 0, false, false, true},
        {"hull used up on a client", 2, {4}, 1.0f, -1, Client, 0, true, false, false},
        {"hull just short", 2, {4}, 0.99f, -1, Single, 0, true, false, false},
        {"absorber with nothing left", 2, {4}, 0, 0, Single, 0, true, true, true},
        {"absorber with a reserve", 2, {4}, 0, 5, Single, 0, true, false, false},
        {"no devices, single player", 2, {}, 0, -1, Single, 30, true, false, false},
        {"no devices, host, before the check", 2, {}, 0, -1, Host, 9.5f, true, false, false},
        {"no devices, host, past the check", 2, {}, 0, -1, Host, 10.5f, true, true, true},
        {"no devices, host, no final effect", 2, {}, 0, -1, Host, 10.5f, false, false, true},
        {"an engine, host", 2, {4}, 0, -1, Host, 30, true, false, false},
        {"a launcher, host", 2, {20}, 0, -1, Host, 30, true, false, false},
        {"a weapon alone, host", 2, {1}, 0, -1, Host, 30, true, true, true},
        {"an undamaged station, host", 4, {1, 5}, 0, -1, Host, 10.5f, true, true, true},
        {"an undamaged station, single player", 4, {1, 5}, 0, -1, Single, 30, true, false, false},
    };
    for (float& limit : universe_->Crew.EvacDamageLimit) limit = 0;
    const float period = universe_->EnergySystem.Period;
    ASSERT_GT(period, 0);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        RecordingNet net;
        net.host = r.net == Host;
        net.client = r.net == Client;
        SetTNetLink(r.net == Single ? nullptr : &net);
        TShip* s = ShipWith(r.cls, player, r.devices);
        UShipClass* c = s->uShip->Class;
        c->FinalEfx.effect = r.finalEfx ? 22 : 0;
        c->Absorb = r.reserve >= 0 ? 0.5f : 0.0f;
        s->SetBehaviour(0);
        if (r.reserve >= 0) s->TotalReserve = r.reserve;
        s->uShip->HPrecent = r.damage * s->HPmax();
        battle_->events.clear();
        const int steps = std::max(1, int(r.seconds / period + 0.5f));
        for (int i = 0; i < steps && s->State.Condition < 2; ++i) s->UpdateHull();
        EXPECT_EQ(s->State.Condition == 2, r.exploding);
        const std::vector<std::string> events = battle_->EventNames();
        EXPECT_EQ(std::count(events.begin(), events.end(), "Exploding"), r.exploding ? 1 : 0);
        EXPECT_EQ(s->uShip->Destroyed, r.destroyed);
        SetTNetLink(nullptr);
    }
}

TEST_F(Sides, HostileNeedsOneDirectionAlliedBoth) {
    TShip* a = ShipWith(2, 1, {});
    TShip* b = ShipWith(2, 2, {});
    TShip* none = ShipWith(2, -1, {});
    const struct {
        int ab, ba;
        bool hostile, allied;
    } table[] = {{2, 0, true, false}, {0, 2, true, false}, {2, 2, true, false},
                 {1, 0, false, false}, {0, 1, false, false}, {1, 1, false, true}, {0, 0, false, false}};
    for (const auto& c : table) {
        universe_->Relations[1][2] = c.ab;
        universe_->Relations[2][1] = c.ba;
        EXPECT_EQ(a->IsHostileTo(b), c.hostile) << c.ab << c.ba;
        EXPECT_EQ(b->IsHostileTo(a), c.hostile) << c.ab << c.ba;
        EXPECT_EQ(a->IsAlliedWith(b), c.allied) << c.ab << c.ba;
        EXPECT_FALSE(a->IsHostileTo(none));
        EXPECT_FALSE(none->IsAlliedWith(a));
    }
    // The same against the player's race.
    universe_->PlayersRace = 2;
    universe_->Relations[1][2] = 0;
    universe_->Relations[2][1] = 2;
    EXPECT_TRUE(a->IsHostileToPlayer());
    EXPECT_FALSE(a->IsAlliedToPlayer());
    universe_->Relations[2][1] = universe_->Relations[1][2] = 1;
    EXPECT_TRUE(a->IsAlliedToPlayer());
    EXPECT_FALSE(none->IsHostileToPlayer());
}

TEST_F(Sides, ClearingReferencesForOneRaceKeepsWeaponsOnAShipItIdentified) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* target = ShipWith(2, 2, {});
    TShip* shooter = ShipWith(2, 1, {1, 1});
    TShip* bystander = ShipWith(2, 3, {1});
    TDevice* gun = DeviceOfCategory(shooter, 1, 0);
    TDevice* gun2 = DeviceOfCategory(shooter, 1, 1);
    TDevice* third = DeviceOfCategory(bystander, 1);
    // The weapons share device type 1; a flak weapon is one whose type has
    // purpose 5, set further down.
    gun->DevType()->v.weapon.Purpose[5] = 0;
    auto aim = [&] {
        for (TDevice* w : {gun, gun2, third}) {
            w->Target = target;
            w->SetActive(true, false);
        }
    };
    // Race 1 has identified the target: its weapons stay on it.
    aim();
    target->Identified[1] = 1;
    target->ClearReferences(1);
    EXPECT_EQ(gun->Target, target);
    EXPECT_TRUE(gun->IsActive());
    // Race 1 has not: its weapons lose the target and are switched off; the
    // other race's weapon is not touched.
    target->Identified[1] = 0;
    target->ClearReferences(1);
    EXPECT_EQ(gun->Target, nullptr);
    EXPECT_FALSE(gun->IsActive());
    EXPECT_EQ(third->Target, target);
    // A flak weapon clears its target, stays on and tells the clients.
    aim();
    gun->DevType()->v.weapon.Purpose[5] = 1;
    net.appended.clear();
    target->ClearReferences(-1);
    EXPECT_EQ(gun->Target, nullptr);
    EXPECT_TRUE(gun->IsActive());
    EXPECT_EQ(third->Target, nullptr);
    const std::vector<int> ids = RecordingNet::Ids(net.appended);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 3090), 3);
    gun->DevType()->v.weapon.Purpose[5] = 0;
}

TEST_F(Sides, HitChancesAndCountermeasureSums) {
    TShip* s = ShipWith(2, player, {5});
    const int tt = s->uShip->Class->TargetType;
    const struct {
        float table, booster, want;
    } cases[] = {{0.5f, 0, 1}, {0.5f, 1, 0.5f}, {0, 0, 0}, {1.5f, 0, 1.5f}, {1.0f, 0.04f, 1}, {1.0f, 0.05f, 1}};
    for (const auto& c : cases) {
        universe_->BaseHitChance[3][tt][2] = c.table;
        s->CurBoosterSoundLevel = c.booster;
        EXPECT_FLOAT_EQ(s->GetHitChance(3, 2), c.want) << c.table << " " << c.booster;
    }
    EXPECT_EQ(s->GetHitChance(3, 6), 0.0f);

    // Countermeasures count at the range class a weapon fires from: a
    // device's CM value of that band, less the firing ship's CCM.
    TDevice* bay = DeviceOfCategory(s, 4);
    bay->DevType()->CM[1] = 2;
    bay->DevType()->CM[3] = 4;
    bay->DevType()->CM[5] = 3;
    TShip* other = ShipWith(2, 2, {5});
    TDevice* jammer = DeviceOfCategory(other, 4);
    jammer->DevType()->v.other.CCM[bay->DevType()->ID] = 0.5f;
    s->SetBehaviour(0);
    EXPECT_EQ(s->SumDeviceValue(other, 1), 0.0f);  // nothing switched on
    bay->SetActive(true, false);
    const struct {
        int rangeClass;
        float want;
    } bands[] = {{1, 2}, {2, 0}, {3, 4}, {4, 0}, {5, 3}, {0, 0}, {6, 0}};
    for (const auto& b : bands) EXPECT_FLOAT_EQ(s->SumDeviceValue(other, b.rangeClass), b.want) << b.rangeClass;
    jammer->SetActive(true, false);
    EXPECT_FLOAT_EQ(s->SumDeviceValue(other, 1), 1.5f);
    EXPECT_FLOAT_EQ(s->SumDeviceValue(other, 3), 3.5f);
    jammer->DevType()->v.other.CCM[bay->DevType()->ID] = 5;
    EXPECT_FLOAT_EQ(s->SumDeviceValue(other, 1), 0.0f);  // never below 0 per device
    s->SetBehaviour(3);                                  // not present
    EXPECT_EQ(s->SumDeviceValue(nullptr, 1), 0.0f);
}

}  // namespace
