// Long-range jumps: the drive, switched on, charges for ten seconds, the
// ship turns into its jump direction, races away and leaves a long-range
// fleet behind; a drive without an engine goes off again; the mission hears
// of each new distortion and each arrival once; scripted directions share
// their side direction.
#include <cmath>

#include "../scene/scenefixture.h"
#include "basic/maths/commonmath.h"
#include "basic/render/dutils.h"
#include "platform/random.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace scenetest {
namespace {

constexpr int kEngine = 4, kDrive = 26;
constexpr float kStep = 0.1f;

class LongRange : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        Rand15Seed(31);
        const std::string types =
            "DEVICETYPE 470\n\tName \"TestLongRangeDrive\"\n\tCategory 4\n\tSets 51 81 ;\nDEVICETYPE\n";
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("types.ini", types.data(), types.size()));
        universe_->ReadSections(&r);
        // The mission's rules count the two events.
        rules_ = new cRuleSet();
        ScriptTextReader reader(
            R"X(Rule Event LongRangeActivated Action "U.act := U.act + 1; U.who := E.ship" end
Rule Event LongRangeArrived Action "U.arr := U.arr + 1" end)X",
            "mission.rules");
        rules_->Load(reader);
        saved_ = ActiveMissionRules;
        ActiveMissionRules = rules_;
    }
    void TearDown() override {
        ActiveMissionRules = saved_;
        delete rules_;
        SceneFixture::TearDown();
    }
    // A frigate facing +z with an engine and the demo long-range drive, each
    // in a free slot that fits it.
    UShip* Fitted(const char* name, const Vector3& at = Vector3(0, 0, 0)) {
        UShip* u = ShipAt(2, 1, name, at);
        EXPECT_NE(u->InstallDevice(kEngine, 0), nullptr);
        EXPECT_NE(u->InstallDevice(kDrive, 0), nullptr);
        return u;
    }
    // One such frigate in a battle of its own.
    TShip* Jumper() {
        UShip* u = Fitted("Jumper");
        return Build()->Ship_Find(u, false);
    }
    // The run and the ship's position motion, step by step.
    static void Run(TShip* t, float seconds) {
        for (long n = std::lround(seconds / kStep); n > 0; --n) {
            t->UpdateLongRange(kStep);
            t->MvPos.Update(kStep);
        }
    }

    cRuleSet* rules_ = nullptr;
    cRuleSet* saved_ = nullptr;
};

// The ship carries only a long-range drive and no engine to jump with.
TEST_F(LongRange, AShipWithoutAnEngineCannotStartAJump) {
    UShip* u = ShipAt(2, 1, "Jumper", Vector3(0, 0, 0));
    ASSERT_NE(u->InstallDevice(470, 0), nullptr);
    TShip* t = Build()->Ship_Find(u, false);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->LongRangeDrive, nullptr);
    ASSERT_TRUE(t->LongRangeDrive->SetActive(true, false));
    ASSERT_TRUE(t->LongRangeDrive->IsActive());
    t->UpdateLongRange(0.1f);
    EXPECT_FALSE(t->LongRangeDrive->IsActive());
    EXPECT_EQ(t->LongRangeProgress, 0);
    EXPECT_FALSE(t->LongRangeEfxOn);
    // Without the drive nothing starts at all.
    t->UpdateLongRange(0.1f);
    EXPECT_EQ(t->LongRangeProgress, 0);
}

TEST_F(LongRange, TheDriveChargesTenSecondsThenTheAlignedShipLeavesForAFleetMarker) {
    TShip* t = Jumper();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->LongRangeDrive, nullptr);
    UShip* u = t->uShip;
    t->SetLongRangeDir(Vector3(0, 0, 2));  // straight ahead, normalised
    EXPECT_FLOAT_EQ(t->LongRangeDir.z, 1.0f);
    ASSERT_TRUE(t->LongRangeDrive->SetActive(true, false));
    // Charging: the engine is switched on, the distortion grows with the
    // progress and the mission hears of it once.
    Run(t, 5.0f);
    EXPECT_NE(t->Engine, nullptr);
    EXPECT_NEAR(t->LongRangeProgress, 0.5f, 1e-3f);
    EXPECT_NEAR(t->LongRangeEfxLevel, 0.49f, 1e-3f);
    EXPECT_EQ(U("act"), 1.0f);
    EXPECT_EQ(U("who"), IdToFloat(t->GetID()));
    Run(t, 5.0f);
    EXPECT_NEAR(t->LongRangeProgress, 1.0f, 2e-3f);
    // Aligned: half a second (a step more when the charge ended a hair
    // below 1) to progress 2, then the ship races 50000 units along its
    // direction.
    int steps = 0;
    while (t->LongRangeProgress < 2 && steps < 20) {
        Run(t, kStep);
        ++steps;
    }
    EXPECT_GE(steps, 5);
    EXPECT_LE(steps, 6);
    EXPECT_FLOAT_EQ(t->LongRangeProgress, 2.0f);
    EXPECT_TRUE(t->MvPos.Moving);
    EXPECT_EQ(t->Engine, nullptr);
    EXPECT_NEAR(t->MvPos.Duration, std::sqrt(1.0f / 3.0f), 1e-5f);
    EXPECT_NEAR(t->MvPos.TargetPos.z, 50000.0f, 1e-2f);
    EXPECT_TRUE(scene_->LRFleets.empty());
    Run(t, 1.0f);
    // Gone: the drive is off, a fleet marker flies out along the same
    // directions, the ship is deleted at the end of the step and counted
    // among the ships that left.
    EXPECT_FALSE(t->LongRangeDrive->IsActive());
    ASSERT_EQ(scene_->LRFleets.size(), 1u);
    EXPECT_FLOAT_EQ(scene_->LRFleets[0]->Direction.z, 1.0f);
    EXPECT_EQ(scene_->LRFleets[0]->InShip, nullptr);
    EXPECT_EQ(t->DelEvent, 4);
    EXPECT_TRUE(scene_->IsDeferred(t));
    EXPECT_TRUE(scene_->EscapedShips.Contains(u));
    EXPECT_EQ(U("act"), 1.0f);
}

TEST_F(LongRange, AShipThatNeverTurnsIntoItsDirectionWaitsFullyCharged) {
    TShip* t = Jumper();
    ASSERT_NE(t, nullptr);
    t->SetLongRangeDir(Vector3(1, 0, 0));  // a quarter turn to the side
    ASSERT_TRUE(t->LongRangeDrive->SetActive(true, false));
    Run(t, 20.0f);
    EXPECT_NEAR(t->LongRangeProgress, 1.0f, 0.011f);
    EXPECT_NEAR(t->LongRangeEfxLevel, 1.0f, 2e-3f);
    EXPECT_FALSE(t->MvPos.Moving);
    EXPECT_TRUE(scene_->LRFleets.empty());
    // Switched off, the distortion fades at 0.2 per second and the
    // progress starts again from 0; switched on before it is gone, no new
    // distortion is made (no second event); after it is gone, one is.
    t->LongRangeDrive->SetActive(false, false);
    Run(t, 1.0f);
    EXPECT_EQ(t->LongRangeProgress, 0.0f);
    EXPECT_NEAR(t->LongRangeEfxLevel, 0.8f, 2e-3f);
    ASSERT_TRUE(t->LongRangeDrive->SetActive(true, false));
    Run(t, 0.2f);
    EXPECT_EQ(U("act"), 1.0f);
    t->LongRangeDrive->SetActive(false, false);
    Run(t, 6.0f);
    EXPECT_FALSE(t->LongRangeEfxOn);
    ASSERT_TRUE(t->LongRangeDrive->SetActive(true, false));
    Run(t, 0.2f);
    EXPECT_EQ(U("act"), 2.0f);
}

TEST_F(LongRange, ScriptedDirectionsSentTheSameWayShareTheirSideDirection) {
    UShip* ua = Fitted("A");
    UShip* ub = Fitted("B", Vector3(500, 0, 0));
    Build();
    TShip* a = scene_->Ship_Find(ua, false);
    TShip* b = scene_->Ship_Find(ub, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->SetLongRangeDir(Vector3(0, 3, 4));
    b->SetLongRangeDir(Vector3(0, 0.6f, 0.8f));
    EXPECT_TRUE(a->LongRangeDirSet);
    EXPECT_FLOAT_EQ(a->LongRangeDir.y, 0.6f);
    EXPECT_FLOAT_EQ(b->LongRangeDir1.x, a->LongRangeDir1.x);
    EXPECT_FLOAT_EQ(b->LongRangeDir1.y, a->LongRangeDir1.y);
    EXPECT_FLOAT_EQ(b->LongRangeDir1.z, a->LongRangeDir1.z);
    // The side direction is turned 50 to 80 degrees in yaw and pitch: never
    // the direction itself.
    EXPECT_LT(VectorDot(a->LongRangeDir1, a->LongRangeDir), 0.65f);
    // A scripted direction stays when the drive is used.
    ASSERT_TRUE(a->LongRangeDrive->SetActive(true, false));
    Run(a, 0.2f);
    EXPECT_FLOAT_EQ(a->LongRangeDir.y, 0.6f);
}

TEST_F(LongRange, AnArrivalEndsInTheArrivalPhaseAndIsAnnouncedOnce) {
    TShip* t = Jumper();
    ASSERT_NE(t, nullptr);
    const Vector3 at = t->MvPos.Position;
    t->LongRangeArrive();  // along the race's direction
    ASSERT_EQ(scene_->LRFleets.size(), 1u);
    EXPECT_EQ(scene_->Ship_Find(t->uShip, false), nullptr);
    for (int i = 0; i < 300 && !scene_->LRFleets.empty(); ++i) scene_->Process(kStep);
    ASSERT_TRUE(scene_->LRFleets.empty());
    ASSERT_EQ(scene_->Ship_Find(t->uShip, false), t);
    EXPECT_FLOAT_EQ(t->LongRangeProgress, 10.0f);
    // The ship comes in from 50000 units out in tan(1/3) s.
    EXPECT_NEAR(t->MvPos.Duration, std::tan(1.0f / 3.0f), 1e-5f);
    EXPECT_NEAR(VectorLength(VectorSub(t->MvPos.StartPos, at)), 50000.0f, 1.0f);
    EXPECT_EQ(U("act"), 0.0f);
    Run(t, 1.0f);
    EXPECT_EQ(t->LongRangeProgress, 0.0f);
    EXPECT_FALSE(t->LongRangeDrive->IsActive());
    EXPECT_NE(t->Engine, nullptr);
    EXPECT_EQ(U("arr"), 1.0f);
    EXPECT_EQ(U("act"), 0.0f);
    Run(t, 1.0f);
    EXPECT_EQ(U("arr"), 1.0f);
}

}  // namespace
}  // namespace scenetest
