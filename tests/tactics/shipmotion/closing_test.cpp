// Closing orders: the influences of every mode against the demo's range
// classes (including classes outside 1..5 from scripts or saves), the
// primary order, the orders' records on host and client, and maneuver legs
// (a new leg near the maneuver point, hovering above a docked craft, the
// end of a maneuver without a primary order), and clearing the orders with
// or without leaving the dock.
#include <cmath>
#include <cstring>

#include "tactics/ship/shipfixture.h"
#include "tactics/shipmotion/closingcheck.h"
#include "platform/random.h"

namespace {

using namespace shiptest;

constexpr float kBig = 3.4e38f;

class ClosingTest : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        if (HasFatalFailure()) return;
        Rand15Seed(11);
        // The hauler class has no range behaviour: no maneuvers.
        ship_ = ShipWith(3, 0, {4});
        ship_->Radius = 40;
        ship_->GoRound = 0;
        target_ = ShipWith(3, 1, {4});
        target_->Radius = 60;
        Place(ship_, {});
        Place(target_, MakeVector(0, 0, 5000));
    }
    static void Place(TShip* s, const Vector3& at) {
        s->SetTransform(at, {});
        s->SEntity::Update(0);
    }
    // The influences of the ship's closing orders alone.
    std::vector<DriftEntry> Influences() {
        ship_->AttPos.Count = 0;
        ship_->AddClosingInfluences();
        return std::vector<DriftEntry>(ship_->AttPos.Entries, ship_->AttPos.Entries + ship_->AttPos.Count);
    }
    void SetOrder(uint32_t mode, uint32_t range, float strength = 1.0f) {
        ship_->NumClosing = 1;
        ClosingOrder& c = ship_->Closing[0];
        c = ClosingOrder();
        c.Mode = mode;
        c.Range = range;
        c.Strength = strength;
        c.Ship = target_;
        c.TerrCenter = target_;
        c.TerrMinRad = 100;
        c.TerrMaxRad = 500;
        c.AbsPos = MakeVector(1, 2, 3);
    }
    TShip* ship_ = nullptr;
    TShip* target_ = nullptr;
};

struct Expected {
    bool repels;
    float limit, r1, r2, weight, swirl;
};

// Demo CATEGORIES: lower/mid/upper 0/750/1500, 1500/2750/4000,
// 4000/6000/8000, 8000/11500/15000, 15000/22500/30000.
TEST_F(ClosingTest, InfluencesPerModeAndRangeClass) {
    struct Case {
        const char* name;
        uint32_t mode, range;
        std::vector<Expected> expect;
    };
    const Case cases[] = {
        {"territory", 1, 0, {{true, 0, 100, 300, 1, 0.5f}, {false, kBig, 300, 500, 1, 0}}},
        {"close class 2", 2, 2, {{true, 0, 1500, 2750, 1, 0.5f}, {false, kBig, 2750, 4000, 1, 0}}},
        {"close class 5", 2, 5, {{true, 0, 15000, 22500, 1, 0.5f}, {false, kBig, 22500, 30000, 1, 0}}},
        {"close class 0", 2, 0, {}},
        {"close class 6", 2, 6, {}},
        {"close class huge", 2, 0xFFFFFFFFu, {}},
        {"keep away class 2", 3, 2, {{true, 0, 4000, 6000, 1.01f, 0.5f}}},
        {"keep away class 4", 3, 4, {{true, 0, 15000, 22500, 1.01f, 0.5f}}},
        {"keep away class 5 needs a sixth", 3, 5, {}},
        {"keep away class 0", 3, 0, {}},
        {"band class 1", 4, 1, {{true, 740, 1500, 2750, 1.01f, 0.5f}}},
        {"band class 3", 4, 3, {{true, 5990, 8000, 11500, 1.01f, 0.5f}, {false, 6000, 2750, 4000, 1, 0}}},
        {"band class 5", 4, 5, {{false, 22500, 11500, 15000, 1, 0}}},
        {"band class 6", 4, 6, {}},
        {"band class 0", 4, 0, {}},
        {"point", 5, 0, {{false, kBig, 0, 80, 1, 0}}},
        {"avoid territory", 6, 0, {{true, 0, 500, 600, 1, 2}}},
        {"unknown mode", 9, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOrder(c.mode, c.range);
        const std::vector<DriftEntry> got = Influences();
        ASSERT_EQ(got.size(), c.expect.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const Expected& e = c.expect[i];
            EXPECT_TRUE(got[i].Active);
            EXPECT_EQ(got[i].Repels, e.repels) << i;
            EXPECT_FLOAT_EQ(got[i].RadiusA, e.limit) << i;
            EXPECT_FLOAT_EQ(got[i].RadiusB, e.r1) << i;
            EXPECT_FLOAT_EQ(got[i].RadiusC, e.r2) << i;
            EXPECT_FLOAT_EQ(got[i].Strength, e.weight) << i;
            EXPECT_FLOAT_EQ(got[i].Swirl, e.swirl) << i;
            const Vector3 at = c.mode == 5 ? MakeVector(1, 2, 3) : target_->WorldPos;
            EXPECT_LT(VectorLength(VectorSub(got[i].Centre, at)), 1e-3f);
        }
    }
}

TEST_F(ClosingTest, EqualStrengthMakesTheFirstCloseOrderPrimary) {
    TShip* other = ShipWith(3, 1, {4});
    ship_->NumClosing = 4;
    ship_->Closing[0] = ClosingOrder{5, 3.0f};
    ship_->Closing[1] = ClosingOrder{2, 1.0f, other, 2};
    ship_->Closing[2] = ClosingOrder{2, 1.0f, target_, 2};
    ship_->Closing[3] = ClosingOrder{3, 5.0f, target_, 2};
    EXPECT_EQ(ship_->PrimaryClosing(), 1);
    ship_->Closing[2].Strength = 1.5f;
    EXPECT_EQ(ship_->PrimaryClosing(), 2);
    ship_->NumClosing = 1;
    EXPECT_EQ(ship_->PrimaryClosing(), -1);
    ship_->NumClosing = 50;  // a broken count reads no further than ten
    EXPECT_EQ(ship_->PrimaryClosing(), 2);
}

TEST_F(ClosingTest, OrdersAndTheirRecords) {
    RecordingNet net;
    SetTNetLink(&net);
    ship_->CloseShip(target_, 9, false);
    EXPECT_EQ(ship_->NumClosing, 1);
    EXPECT_EQ(ship_->Closing[0].Mode, 2u);
    EXPECT_EQ(ship_->Closing[0].Range, 5u) << "classes past 5 are clamped";
    EXPECT_NE(ship_->Engine, nullptr) << "closing switches an engine on";
    // The engine switched on has its own record before the order's.
    ASSERT_EQ(RecordingNet::Ids(net.appended).back(), 3030);
    net.appended.erase(net.appended.begin(), net.appended.end() - 1);
    const std::vector<uint8_t>& r = net.appended[0];
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0] | (r[1] << 8), 3030);
    EXPECT_EQ(r[2] | (r[3] << 8), UnitNumber(ship_));
    EXPECT_EQ(r[4] | (r[5] << 8), UnitNumber(target_));
    EXPECT_EQ(r[6], 5);
    EXPECT_EQ(r[7], 2);

    ship_->CloseAbs(MakeVector(4, 5, 6), false);
    ASSERT_EQ(net.appended.size(), 2u);
    EXPECT_EQ(net.appended[1].size(), 16u);
    float y;
    std::memcpy(&y, &net.appended[1][8], 4);
    EXPECT_FLOAT_EQ(y, 5);
    EXPECT_EQ(ship_->Closing[0].Mode, 5u);

    ship_->CancelClose(false);
    EXPECT_EQ(ship_->NumClosing, 0);
    ASSERT_EQ(net.appended.size(), 3u);
    EXPECT_EQ(net.appended[2].size(), 4u);
    ship_->CancelClose(false);
    EXPECT_EQ(net.appended.size(), 3u) << "nothing to cancel, nothing sent";

    // A client's request changes nothing here and only goes to the host.
    net.client = true;
    net.host = false;
    net.appended.clear();
    ship_->CloseShip(target_, 2, true);
    EXPECT_EQ(ship_->NumClosing, 0);
    ship_->CancelClose(true);
    EXPECT_EQ(RecordingNet::Ids(net.sent), (std::vector<int>{3030, 3050}));
    EXPECT_TRUE(net.appended.empty());
}

// A maneuver leg runs until its time is up or the goal point comes within
// twice the radius of the maneuver point; the count goes on while kind,
// target and range stay.
TEST_F(ClosingTest, LegEndsNearTheManeuverPoint) {
    RecordingNet net;
    SetTNetLink(&net);
    universe_->ShipClasses[3].RangeBehav[2] = 1;  // strafe at class 2
    ship_->CloseShip(target_, 2, false);
    ship_->SteerSpeed = 100;
    net.appended.clear();
    ship_->UpdateManeuver();
    EXPECT_EQ(ship_->RBehav, 1);
    EXPECT_EQ(ship_->RBehShip, target_);
    EXPECT_EQ(ship_->RBehRange, 2);
    EXPECT_EQ(ship_->RBehavCount, 1);
    const float d = VectorLength(ship_->RBehCenter);
    // lo = (1500 + 2750) / 2, hi = (2750 + 4000) / 2.
    EXPECT_GE(d, 2125);
    EXPECT_LT(d, 3375);
    EXPECT_NEAR(ship_->RBehCenter.y, 0, 1e-3f) << "a strafe leg is horizontal";
    EXPECT_GT(ship_->RBehTime, 0);
    ASSERT_EQ(RecordingNet::Ids(net.appended), std::vector<int>{1200});
    EXPECT_EQ(net.appended[0].size(), 24u);
    EXPECT_EQ(net.appended[0][4], 1);

    const Vector3 centre = ship_->RBehCenter;
    ship_->UpdateManeuver();
    EXPECT_EQ(ship_->RBehavCount, 1) << "far from the point: the leg goes on";
    EXPECT_EQ(VectorLength(VectorSub(ship_->RBehCenter, centre)), 0.0f);

    const Vector3 point = ship_->GetManeuverPoint();
    ship_->AttPos.Position = VectorAdd(point, MakeVector(2 * ship_->Radius - 1, 0, 0));
    ship_->UpdateManeuver();
    EXPECT_EQ(ship_->RBehavCount, 2) << "within twice the radius a new leg starts";
    EXPECT_EQ(net.appended.size(), 2u);

    // While the maneuver runs the primary order pulls to the maneuver point.
    const std::vector<DriftEntry> got = Influences();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].Repels);
    EXPECT_FLOAT_EQ(got[0].RadiusC, 4 * ship_->Radius);
    EXPECT_LT(VectorLength(VectorSub(got[0].Centre, ship_->GetManeuverPoint())), 1e-2f);
    EXPECT_FALSE(got[1].Active) << "the order's own attractor is off";

    // Without a primary order the maneuver ends with a record of kind 0.
    net.appended.clear();
    ship_->CancelClose(false);
    ship_->UpdateManeuver();
    EXPECT_EQ(ship_->RBehav, 0);
    EXPECT_EQ(ship_->RBehShip, nullptr);
    EXPECT_EQ(ship_->RBehavCount, 0);
    ASSERT_EQ(RecordingNet::Ids(net.appended), (std::vector<int>{3050, 1200}));
    EXPECT_EQ(net.appended[1][4], 0);
}

TEST_F(ClosingTest, CloseOnADockedCommandoCraftHovers) {
    target_->CraftKind = 8;
    target_->State.Docking = 4;
    ship_->CloseShip(target_, 2, false);
    ship_->SteerSpeed = 100;
    ship_->UpdateManeuver();
    EXPECT_EQ(ship_->RBehav, 11);
    EXPECT_NEAR(VectorLength(ship_->RBehCenter), 1500, 0.5f);
    EXPECT_GE(ship_->RBehCenter.y / 1500, 0.9397f - 1e-4f) << "within 20 degrees of the target's up axis";
    const Vector3 p = ship_->GetManeuverPoint();
    EXPECT_NEAR(p.y, target_->WorldPos.y + ship_->RBehCenter.y, 1e-2f);
}

// Clearing the closing orders also undocks the ship and drops its
// maneuver; emptying them leaves the ship at its dock with its maneuver.
// Either way all ten entries and the count are cleared.
TEST_F(ClosingTest, ClearingUndocksWhileEmptyingKeepsTheDock) {
    struct Case {
        const char* name;
        void (TShip::*empty)();
        bool docked;
        int32_t maneuver;
    };
    const Case cases[] = {
        {"clear", &TShip::ClearClosing, false, 0},
        {"empty", &TShip::EmptyClosing, true, 4},
    };
    target_->NumGuides = 0;
    ShipGuide* g = target_->AddGuide(0, MakeVector(0, 0, 30), MakeVector(0, 0, 300));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ship_->RequestDock(target_);
        ship_->EnterDock();
        ship_->ArriveAtDock();
        ship_->FinishDocking();
        ASSERT_EQ(ship_->State.Docking, 4);
        SetOrder(2, 2, 0.5f);  // every field set
        for (ClosingOrder& o : ship_->Closing) o = ship_->Closing[0];
        ship_->NumClosing = kMaxClosing;
        ship_->CurrentManeuver = 4;
        (ship_->*c.empty)();
        ExpectClosingListEmpty(*ship_);
        EXPECT_EQ(ship_->CurrentManeuver, c.maneuver);
        EXPECT_EQ(ship_->State.Docking, c.docked ? 4 : 0);
        EXPECT_EQ(ship_->State.DockTarget, c.docked ? target_ : nullptr);
        EXPECT_EQ(g->Ship, c.docked ? ship_ : nullptr);
        ship_->Undock();
    }
}

TEST_F(ClosingTest, AShipThatLeavesDropsTheOrdersOnIt) {
    universe_->ShipClasses[3].RangeBehav[2] = 2;
    ship_->CloseShip(target_, 2, false);
    ship_->SteerSpeed = 100;
    ship_->UpdateManeuver();
    ASSERT_EQ(ship_->RBehShip, target_);
    delete target_;
    target_ = nullptr;
    EXPECT_EQ(ship_->NumClosing, 0);
    EXPECT_EQ(ship_->RBehShip, nullptr);
    EXPECT_EQ(ship_->RBehav, 0);
}

}  // namespace
