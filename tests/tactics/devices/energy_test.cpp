// The energy system: generator outputs per category, the consumption modes
// that top a category up from the reserves, weapon charging, the shield's
// collapse and rebuild, the engine's affordable speed factor, absorber
// ships, the settings' records and the host's check of clients' requests.
#include <cmath>
#include <cstring>

#include "engine/shields/sshield.h"
#include "tactics/ship/shipfixture.h"
#include "tactics/devices/tenergy.h"
#include "tactics/weapons/tweapon.h"

using namespace shiptest;

namespace {

// Demo device types: 1 PulseLaser, 3 DeflectorScreen (MaxIntegrity 500),
// 4 IonDrive, 5 RepairBay (support), 7 / 8 / 9 the weapon, shield and drive
// reactors. Class 2 is the frigate.
class Energy : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        EnergySystemTable& e = universe_->EnergySystem;
        e.Period = 0.04f;
        e.CrisisDecay = 0.05f;
        e.MaxSpeedFactor = 5;
        e.ShieldCollapse = 0.05f;
        e.ShieldBuild = 0.1f;
        e.RadiationSuppReq = 1;
        auto& t = universe_->DeviceTypes;
        t[1].EnergyIn = 1000;  // lasers never fill up in these tests
        t[1].v.weapon.Charge = 10;
        t[5].v.other.MaxReserve = 200;
        t[7].EnergyOutput = t[8].EnergyOutput = t[9].EnergyOutput = 0;
        ship = ShipWith(2, 1, {1, 1, 3, 4, 5, 7, 8, 9});
        ship->BehaviourFlags[5] = 1;
        for (int k = 1; k <= 4; ++k) {
            ship->SetAutoEnergyMode(k, false, false);
            ship->SetEnergyMode(k, 0, false);
        }
        laserA = DeviceOfCategory(ship, 1, 0)->AsTWeapon();
        laserB = DeviceOfCategory(ship, 1, 1)->AsTWeapon();
        bay = DeviceOfCategory(ship, 4, 0);
        ASSERT_NE(laserA, nullptr);
        ASSERT_NE(laserB, nullptr);
        ASSERT_EQ(bay->DevType()->ID, 5);
        for (TDevice* d : {static_cast<TDevice*>(laserA), static_cast<TDevice*>(laserB), bay}) d->UDev->Active = true;
        bay->UDev->Reserve = 0;
        // No engine runs unless a test switches one on.
        if (ship->Engine) ship->Engine->SetActive(false, false);
        ASSERT_EQ(ship->Engine, nullptr);
    }
    UDeviceType& Type(int id) { return universe_->DeviceTypes[id]; }
    void Output(int category, float amount) { Type(6 + category).EnergyOutput = amount; }

    TShip* ship = nullptr;
    TWeapon* laserA = nullptr;
    TWeapon* laserB = nullptr;
    TDevice* bay = nullptr;
};

// Generators of one category do not add up; FullCap scales categories 1..3
// after recovering by CrisisDecay.
TEST_F(Energy, OutputsTakeTheStrongestGeneratorScaledByTheCapacity) {
    // The shield reactor feeds weapons too for this test: 30 and 50.
    Type(8).EnergyOutputCategory = 1;
    Output(1, 30);
    Output(2, 50);
    Output(3, 12);
    const struct {
        float fullCap, weapons, engines;
    } rows[] = {{1, 50, 12}, {0.5f, 0.55f * 50, 0.55f * 12}, {0.97f, 50, 12}};
    for (const auto& r : rows) {
        ship->FullCap = r.fullCap;
        ship->UpdateEnergy();
        EXPECT_FLOAT_EQ(ship->CategoryOutput[1], r.weapons) << r.fullCap;
        EXPECT_FLOAT_EQ(ship->CategoryOutput[3], r.engines) << r.fullCap;
    }
    // Nothing runs while behaviour flag F5 is clear.
    ship->BehaviourFlags[5] = 0;
    ship->FullCap = 0.5f;
    ship->UpdateEnergy();
    EXPECT_FLOAT_EQ(ship->FullCap, 0.5f);
}

// Mode 0 uses the output alone, mode 1 up to half of it more from the
// reserves, mode 2 up to all of it; never more than the reserves hold.
TEST_F(Energy, ConsumptionModesTopUpFromTheReserves) {
    Type(1).v.weapon.Charge = 100;  // a need of 200: every unit is taken
    Output(1, 40);
    const struct {
        int mode;
        float reserve;
        float taken, reserveAfter;
    } rows[] = {
        {0, 100, 40, 100}, {1, 100, 60, 80}, {2, 100, 80, 60}, {1, 8, 48, 0}, {2, 0, 40, 0},
    };
    for (const auto& r : rows) {
        ship->SetEnergyMode(1, r.mode, false);
        bay->UDev->Reserve = r.reserve;
        laserA->EnergyStored = laserB->EnergyStored = 0;
        ship->UpdateEnergy();
        EXPECT_FLOAT_EQ(ship->Consumption[1], r.taken) << "mode " << r.mode << " reserve " << r.reserve;
        EXPECT_FLOAT_EQ(laserA->EnergyStored + laserB->EnergyStored, r.taken);
        EXPECT_FLOAT_EQ(bay->UDev->Reserve, r.reserveAfter);
    }
}

// Every charging weapon gets the same share of its rate; a full weapon adds
// nothing to the need; without any supply all weapons switch off.
TEST_F(Energy, WeaponsChargeAtTheSuppliedShare) {
    const struct {
        float output;
        bool aFull;
        float gainA, gainB;
        bool on;
    } rows[] = {
        {20, false, 10, 10, true},  // need met
        {10, false, 5, 5, true},    // half supply: half the rate each
        {5, true, 0, 5, true},      // A is full: only B's rate counts
        {0, false, 0, 0, false},    // nothing: both switched off
    };
    for (const auto& r : rows) {
        Output(1, r.output);
        laserA->UDev->Active = laserB->UDev->Active = true;
        laserA->EnergyStored = r.aFull ? Type(1).EnergyIn : 0;
        laserB->EnergyStored = 0;
        const float a0 = laserA->EnergyStored;
        ship->UpdateEnergy();
        EXPECT_FLOAT_EQ(laserA->EnergyStored - a0, r.gainA) << "output " << r.output;
        EXPECT_FLOAT_EQ(laserB->EnergyStored, r.gainB) << "output " << r.output;
        EXPECT_EQ(laserB->IsActive(), r.on) << "output " << r.output;
    }
}

// An absorber charges its weapons from its reserves but keeps one unit.
TEST_F(Energy, AbsorberKeepsOneUnitOfReserve) {
    ship->uShip->Class->Absorb = 0.5f;
    bay->UDev->Reserve = 11;
    ship->UpdateEnergy();
    EXPECT_FLOAT_EQ(laserA->EnergyStored, 5);
    EXPECT_FLOAT_EQ(laserB->EnergyStored, 5);
    EXPECT_FLOAT_EQ(bay->UDev->Reserve, 1);
}

// The shield collapses below ShieldCollapse and comes back only at
// ShieldBuild; in between the state holds. An inactive shield is down.
TEST_F(Energy, ShieldCollapseAndRebuildHaveHysteresis) {
    TShield* sh = ship->ShieldDevice;
    ASSERT_NE(sh, nullptr);
    sh->UDev->Active = true;
    const struct {
        float integrity;
        int collapsed;
    } steps[] = {{100, 0}, {24, 1}, {40, 1}, {50, 0}, {40, 0}, {20, 1}};
    for (const auto& st : steps) {
        sh->Integrity = st.integrity;
        ship->UpdateEnergy();
        EXPECT_EQ(ship->ShieldCollapsed, st.collapsed) << st.integrity;
    }
    // Refill: what is missing, at most the supply.
    Output(2, 30);
    sh->Integrity = 480;
    ship->UpdateEnergy();
    EXPECT_FLOAT_EQ(sh->Integrity, 500);
    EXPECT_FLOAT_EQ(ship->Consumption[2], 20);
    sh->UDev->Active = false;
    ship->UpdateEnergy();
    EXPECT_EQ(ship->ShieldCollapsed, 1);
    // A shield type without integrity: no division, no NaN.
    sh->UDev->Active = true;
    Type(3).v.shield.MaxIntegrity = 0;
    ship->UpdateEnergy();
    EXPECT_EQ(ship->ShieldCollapsed, 1);
    EXPECT_TRUE(std::isfinite(sh->Integrity));
}

// The engine needs SpeedFactor^2 x EnergyIn: half the supply lowers the
// affordable factor by 1/sqrt(2); an engine needing nothing runs at the top.
TEST_F(Energy, EngineSupplySetsTheAffordableSpeedFactor) {
    TDevice* engine = DeviceOfCategory(ship, 3);
    ASSERT_NE(engine, nullptr);
    engine->SetActive(true, false);
    ASSERT_EQ(ship->Engine, engine);
    Output(3, 24);  // IonDrive EnergyIn 6: factor 2
    ship->UpdateEnergy();
    const float full = ship->SpeedFactor;
    EXPECT_FLOAT_EQ(full, 2);
    EXPECT_FLOAT_EQ(ship->Consumption[3], 24);
    Output(3, 12);
    ship->UpdateEnergy();
    EXPECT_FLOAT_EQ(ship->SpeedFactor, full / std::sqrt(2.0f));
    // Automatic control keeps a lower chosen factor.
    ship->SetAutoEnergyMode(3, true, false);
    ship->SetSpeedFactor(0.5f, false);
    ship->UpdateEnergy();
    EXPECT_FLOAT_EQ(ship->SpeedFactor, 0.5f);
    // No supply: the least factor; no energy need: the greatest.
    ship->SetAutoEnergyMode(3, false, false);
    Output(3, 0);
    ship->UpdateEnergy();
    EXPECT_FLOAT_EQ(ship->SpeedFactor, 0.1f);
    Type(4).EnergyIn = 0;
    ship->UpdateEnergy();
    EXPECT_FLOAT_EQ(ship->SpeedFactor, 5);
    EXPECT_FLOAT_EQ(ship->Consumption[3], 0);
}

// Automatic control picks the least mode whose supply covers the need.
TEST_F(Energy, AutomaticModeCoversTheNeed) {
    ship->SetAutoEnergyMode(1, true, false);
    const struct {
        float output;
        int mode;
    } rows[] = {{20, 0}, {14, 1}, {13, 2}};  // need 20: 1.5 x 14 = 21, 1.5 x 13 = 19.5
    for (const auto& r : rows) {
        Output(1, r.output);
        ship->UpdateEnergy();
        EXPECT_EQ(ship->ConsumptionType[1], r.mode) << r.output;
    }
}

// Settings: the host records 3008, 3010, 3020, 1224 and 1130; a client's
// request sends the same bytes and changes nothing here, the factor as it
// was asked (5 above the top of 2), while the host clamps.
TEST_F(Energy, SettingsRecordOnTheHostAndRequestFromClients) {
    universe_->EnergySystem.MaxSpeedFactor = 2;
    RecordingNet net;
    SetTNetLink(&net);
    const uint16_t unit = UnitNumber(ship);
    auto f32 = [](const std::vector<uint8_t>& r, size_t at) {
        float f;
        std::memcpy(&f, r.data() + at, 4);
        return f;
    };
    ship->SetAutoEnergyMode(2, true, false);
    ship->SetEnergyMode(2, 2, false);
    ship->SetEnergyMode(9, 1, false);  // no such category: nothing
    ship->SetSpeedFactor(5, false);
    ship->SetFlakTargets(3);
    ship->SetFullCap(0.25f);
    ship->SetFullCap(0.25f);  // unchanged: nothing
    ASSERT_EQ(RecordingNet::Ids(net.appended), (std::vector<int>{3008, 3010, 3020, 1224, 1130}));
    EXPECT_EQ(net.appended[0], (std::vector<uint8_t>{0xC0, 0x0B, uint8_t(unit), uint8_t(unit >> 8), 2, 1}));
    EXPECT_EQ(net.appended[1], (std::vector<uint8_t>{0xC2, 0x0B, uint8_t(unit), uint8_t(unit >> 8), 2, 2}));
    ASSERT_EQ(net.appended[2].size(), 8u);
    EXPECT_FLOAT_EQ(f32(net.appended[2], 4), 2);
    EXPECT_FLOAT_EQ(ship->SpeedFactor, 2);
    EXPECT_EQ(net.appended[3], (std::vector<uint8_t>{0xC8, 0x04, uint8_t(unit), uint8_t(unit >> 8), 3}));
    EXPECT_FLOAT_EQ(f32(net.appended[4], 4), 0.25f);

    net.appended.clear();
    net.host = false;
    net.client = true;
    ship->SetSpeedFactor(5, true);
    ship->SetEnergyMode(3, 1, true);
    ASSERT_EQ(RecordingNet::Ids(net.sent), (std::vector<int>{3020, 3010}));
    EXPECT_FLOAT_EQ(f32(net.sent[0], 4), 5);
    EXPECT_FLOAT_EQ(ship->SpeedFactor, 2);
    EXPECT_EQ(ship->ConsumptionType[3], 0);
    EXPECT_TRUE(net.appended.empty());
}

// The host applies a client's energy request only to the sender's own
// ship, with categories checked and modes and factors clamped.
TEST_F(Energy, HostAppliesRequestsOnlyToTheSendersShipsClamped) {
    universe_->EnergySystem.MaxSpeedFactor = 2;
    ship->PlayerIndex = 1;
    const uint16_t unit = UnitNumber(ship);
    auto rec = [&](uint16_t id, std::initializer_list<uint8_t> tail) {
        std::vector<uint8_t> r{uint8_t(id), uint8_t(id >> 8), uint8_t(unit), uint8_t(unit >> 8)};
        r.insert(r.end(), tail);
        return r;
    };
    auto factor = [&](float f) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        return rec(3020, {b[0], b[1], b[2], b[3]});
    };
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        int sender;
        bool applied;
    } rows[] = {
        {"own ship, automatic mode", rec(3008, {2, 1}), 1, true},
        {"another player's ship", rec(3010, {2, 1}), 2, false},
        {"category 0", rec(3010, {0, 1}), 1, false},
        {"category 9", rec(3008, {9, 1}), 1, false},
        {"mode 7 clamped to 2", rec(3010, {4, 7}), 1, true},
        {"short record", rec(3010, {4}), 1, false},
        {"factor 1e9 clamped", factor(1e9f), 1, true},
        {"factor NaN", factor(std::nanf("")), 1, false},
        {"another player's factor", factor(0.5f), 0, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ApplyEnergyRequest(battle_.get(), r.data.data(), r.data.size(), r.sender), r.applied) << r.name;
    EXPECT_EQ(ship->AutoConsType[2], 1);
    EXPECT_EQ(ship->ConsumptionType[2], 0);
    EXPECT_EQ(ship->ConsumptionType[4], 2);
    EXPECT_FLOAT_EQ(ship->SpeedFactor, 2);
    const std::vector<uint8_t> other = {0x10, 0x27, 0, 0, 0, 0};
    EXPECT_FALSE(ApplyEnergyRequest(battle_.get(), other.data(), other.size(), 1));
}

// Reserves: draining walks the active devices in order; charging fills only
// support devices; the total follows both.
TEST_F(Energy, ReservesDrainAndChargeInListOrder) {
    bay->UDev->Reserve = 30;
    laserA->UDev->Reserve = 10;  // a weapon's stored reserve is only drained
    ship->TotalReserve = 40;
    ship->DrainReserve(15);
    EXPECT_FLOAT_EQ(laserA->UDev->Reserve, 0);
    EXPECT_FLOAT_EQ(bay->UDev->Reserve, 25);
    EXPECT_FLOAT_EQ(ship->TotalReserve, 25);
    ship->ChargeReserve(500);  // more than fits: the rest is lost
    EXPECT_FLOAT_EQ(bay->UDev->Reserve, 200);
    EXPECT_FLOAT_EQ(laserA->UDev->Reserve, 0);
    EXPECT_FLOAT_EQ(ship->TotalReserve, 200);
    ship->SetTotalReserve(-3);
    EXPECT_FLOAT_EQ(ship->TotalReserve, 0);
    EXPECT_FLOAT_EQ(bay->UDev->Reserve, 0);
}

// Support serves the hull and radiation first; a support device the supply
// cannot carry is cut off, and comes back once the supply and the reserves
// hold it. What stays missing is radiation: state 2, then 1 while only the
// area asks for support, then 0.
TEST_F(Energy, SupportCutsDevicesAndShortfallBringsRadiation) {
    universe_->EnergySystem.SupportLowReactivateLimit = 0.3f;
    Output(1, 100);  // the weapons stay on and hold the reserve below
    ship->uShip->Class->SupportOutput = 15;
    Type(5).EnergyIn = 10;
    ship->HullSupportDemand = 8;
    ship->UpdateEnergy();
    EXPECT_FALSE(bay->IsActive());
    EXPECT_EQ(bay->PowerCut, 1);
    EXPECT_FLOAT_EQ(ship->AvailSuppForDevices, 7);
    EXPECT_FLOAT_EQ(ship->Consumption[4], 8);
    // Room for the bay, but no reserves to fall back on: it stays off.
    ship->uShip->Class->SupportOutput = 20;
    ship->UpdateEnergy();
    EXPECT_FALSE(bay->IsActive());
    // Reserves for 0.4 s of the bay (100 x Period 0.04 >= 0.3 x 10): on again.
    laserA->UDev->Reserve = 100;
    ship->UpdateEnergy();
    EXPECT_TRUE(bay->IsActive());
    EXPECT_FLOAT_EQ(ship->Consumption[4], 18);

    const struct {
        float hull, area;
        int state;
    } rows[] = {{30, 0, 2}, {5, 2, 1}, {5, 0, 0}};
    for (const auto& r : rows) {
        ship->HullSupportDemand = r.hull;
        ship->RadiationSupportDemand = r.area;
        laserA->UDev->Reserve = 0;
        ship->UpdateEnergy();
        ship->UpdateRadiation();
        EXPECT_EQ(ship->RadiationState, r.state) << r.hull << " " << r.area;
        EXPECT_FALSE(std::isnan(ship->SupportShortfall));
    }
}

// A raised fortress bubble (demo type 12, "Fort 1200 4") shares its second
// Fort value among the ships it covers; a decorative, lowered or conforming
// shield shares nothing, and ships outside the cover get nothing.
TEST_F(Energy, ARaisedFortressSharesItsEnergyAmongTheShipsItCovers) {
    ASSERT_FLOAT_EQ(Type(12).v.shield.Fort[1], 4);
    TShip* fort = ShipWith(2, 1, {12});
    fort->BehaviourFlags[5] = 1;
    ASSERT_NE(fort->ShieldDevice, nullptr);
    auto ship_with_bay = [&] {
        TShip* s = ShipWith(2, 1, {5});
        TDevice* b = DeviceOfCategory(s, 4, 0);
        EXPECT_NE(b, nullptr);
        if (b) b->UDev->Active = true;
        return s;
    };
    TShip* covered[2] = {ship_with_bay(), ship_with_bay()};
    TShip* outside = ship_with_bay();
    auto reserve = [&](TShip* s) { return DeviceOfCategory(s, 4, 0)->UDev->Reserve; };
    const struct {
        const char* name;
        float radius;  // below 0: the decorative bubble
        bool shown;
        float share;
    } cases[] = {
        {"raised fortress", 1200, true, 2},
        {"lowered fortress", 1200, false, 0},
        {"decorative bubble", -1, true, 0},
        {"conforming shield", 0, true, 0},
    };
    for (const auto& c : cases) {
        if (fort->Shield) fort->Shield->Release();
        ASSERT_EQ(fort->Shield, nullptr);
        auto* b = new SShield();
        ASSERT_TRUE(b->Init(battle_.get(), fort, 1.047198f, c.shown));
        if (c.radius != 0) ASSERT_TRUE(b->InitBubble(c.radius));
        ASSERT_EQ(fort->Shield, b);
        b->Shown = c.shown;
        for (TShip* s : {covered[0], covered[1], outside}) DeviceOfCategory(s, 4, 0)->UDev->Reserve = 0;
        covered[0]->FortShip = covered[1]->FortShip = fort;
        outside->FortShip = nullptr;
        fort->FortShip = fort;  // a fortress covers its own ship too, which shares nothing
        fort->UpdateEnergy();
        EXPECT_FLOAT_EQ(reserve(covered[0]), c.share) << c.name;
        EXPECT_FLOAT_EQ(reserve(covered[1]), c.share) << c.name;
        EXPECT_FLOAT_EQ(reserve(outside), 0) << c.name;
    }
}

}  // namespace
