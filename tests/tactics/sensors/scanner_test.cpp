// The scanner weapon: its charging factor behind shields and while
// fighting, the beam that a new target closes for a second, scan results
// (secret points and their events) that a multiplayer game never gives,
// and a beam that runs silent when its loop sound is unavailable.
#include <string>

#include "../ship/shipfixture.h"
#include "engine/effects/defxbase.h"
#include "engine/shields/sshield.h"
#include "tactics/sensors/tscanner.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"

namespace sensortest {
namespace {

constexpr int kScannerType = 30, kShieldType = 3;

// One scanning ship, a target with a shield and a bystander to switch to. The beam starts closed
// and takes a second to open, so the tests call Run(1.2f) before they expect any charge.
class Scanner : public shiptest::ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function; going on would use
        // a universe that may not exist.
        if (HasFatalFailure()) return;
        ScanningTable& s = universe_->Scanning;
        // The divisors differ from each other, so a wrong one shows in the resulting factor.
        s.TechScanShielded = 4;
        s.TechScanAttacking = 2;
        s.TechScanAttacked = 1.5f;
        s.TechScanTargetAttacked = 1.25f;
        s.TechScanECM = 3;
        own_ = ShipWith(1, 0, {kScannerType}, "Seeker");
        target_ = ShipWith(1, 1, {kShieldType}, "Vault");
        other_ = ShipWith(1, 1, {}, "Other");
        weapon_ = ShipFixture::DeviceOfCategory(own_, 1)->AsTWeapon();
        ASSERT_NE(weapon_, nullptr);
        ASSERT_TRUE(weapon_->IsScanner());
        ASSERT_NE(ScannerOf(weapon_), nullptr);
        ASSERT_EQ(own_->ScannerWeapon, weapon_);
        weapon_->SetActive(true, false);
        weapon_->SetTarget(target_, false);
        energyIn_ = weapon_->DevType()->EnergyIn;
        // The charging test offers 4 units; with a larger capacity, the factor alone decides how
        // much is taken, not the cap.
        ASSERT_GT(energyIn_, 4.0f);
    }
    void TearDown() override {
        // The ships go while the universe and battle they refer to still exist. After a SetUp that
        // failed early the pointers are null, and delete accepts that.
        delete own_;
        delete target_;
        delete other_;
        ShipFixture::TearDown();
    }
    // The weapon's tick and the beam's frames for the seconds given.
    void Run(float seconds, float step = 0.05f) {
        // The small margin absorbs the rounding of the summed steps: 1.2 seconds at 0.05 must give
        // 24 frames, not a 25th. The weapon ticks before its beam in each frame.
        for (float t = 0; t < seconds - 1e-4f; t += step) {
            ScannerTick(weapon_);
            ScannerOf(weapon_)->Update(step);
        }
    }
    TShip* own_ = nullptr;
    TShip* target_ = nullptr;
    TShip* other_ = nullptr;
    TWeapon* weapon_ = nullptr;
    float energyIn_ = 0;
};

TEST_F(Scanner, ChargingFallsBehindShieldsAndWhileFighting) {
    struct Case {
        const char* what;
        bool shieldOn;
        bool ownTargeted;
        bool targetJams;
        float factor;
    } cases[] = {
        {"open target", false, false, false, 1.0f},
        {"behind a working shield", true, false, false, 1.0f / 4},
        {"the own ship under attack", false, true, false, 1.0f / 1.5f},
        {"a jamming target behind its shield", true, false, true, 1.0f / 4 / 3},
    };
    // A closed beam takes nothing, so it must be fully open before the factors can be told apart.
    Run(1.2f);
    ASSERT_FLOAT_EQ(ScannerOf(weapon_)->Closedness, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target_->ShieldDevice->SetActive(c.shieldOn, false);
        own_->TargetedBy = c.ownTargeted ? other_ : nullptr;
        target_->HasECM = c.targetJams;
        // Emptied for each case, so that the amount taken and the amount stored must agree.
        weapon_->EnergyStored = 0;
        const float taken = weapon_->AddEnergy(4);
        EXPECT_NEAR(taken, 4 * c.factor, 1e-5f);
        EXPECT_NEAR(weapon_->EnergyStored, 4 * c.factor, 1e-5f);
        EXPECT_NEAR(weapon_->ScanFactor, c.factor, 1e-6f);
        // A working shield costs at least its own divisor; jamming may only lower the rate
        // further.
        if (c.shieldOn) EXPECT_LE(taken, 4 / universe_->Scanning.TechScanShielded + 1e-6f);
    }
    // Capped at EnergyIn like every weapon.
    target_->ShieldDevice->SetActive(false, false);
    own_->TargetedBy = nullptr;
    target_->HasECM = 0;
    // One unit of room is left, so of the 4 offered just 1 is taken and reported.
    weapon_->EnergyStored = energyIn_ - 1;
    EXPECT_NEAR(weapon_->AddEnergy(4), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(weapon_->EnergyStored, energyIn_);
}

TEST_F(Scanner, ANewTargetClosesTheBeamForASecond) {
    Run(1.2f);
    ASSERT_GT(weapon_->AddEnergy(1), 0.0f);
    weapon_->SetTarget(other_, false);
    EXPECT_FLOAT_EQ(ScannerOf(weapon_)->Closedness, 1.0f);
    EXPECT_FLOAT_EQ(weapon_->AddEnergy(1), 0.0f) << "closed";
    Run(0.5f);
    EXPECT_TRUE(ScannerOf(weapon_)->Renderable) << "drawn while opening";
    EXPECT_FLOAT_EQ(weapon_->AddEnergy(1), 0.0f) << "half open";
    // The charge gathered on the former target is gone too; it does not count towards the new one.
    EXPECT_FLOAT_EQ(weapon_->EnergyStored, 0.0f);
    // With the half second before, this makes 1.05 seconds, just past the full second that opening
    // takes.
    Run(0.55f);
    EXPECT_FLOAT_EQ(ScannerOf(weapon_)->Closedness, 0.0f);
    EXPECT_GT(weapon_->AddEnergy(1), 0.0f) << "open again after a second";
    // Switched off, the beam closes within a fifth of a second.
    weapon_->SetActive(false, false);
    // Closing is five times as fast as opening: 0.1 seconds moves Closedness by 0.5.
    ScannerOf(weapon_)->Update(0.1f);
    EXPECT_NEAR(ScannerOf(weapon_)->Closedness, 0.5f, 1e-5f);
    ScannerOf(weapon_)->Update(0.1f);
    EXPECT_FALSE(ScannerOf(weapon_)->Renderable) << "closed: not drawn";
    EXPECT_TRUE(ScannerOf(weapon_)->Visible) << "the scene still updates it";
}

// A beam sweeping a ship makes its raised ordinary shield shimmer: every
// frame tops its idle patches up to ten; a lowered shield shows nothing.
TEST_F(Scanner, ASweepMakesARaisedShieldShimmer) {
    // The ship's Shield object is made with the device effects, so this has to come before the
    // pointer is read.
    ASSERT_TRUE(target_->CreateDeviceEffects(false));
    SShield* shield = target_->Shield;
    ASSERT_NE(shield, nullptr);
    ASSERT_EQ(shield->Bubble, nullptr) << "an ordinary shield";
    shield->Shown = 0;
    Run(1.2f);
    ASSERT_TRUE(ScannerOf(weapon_)->Renderable) << "the beam is open";
    EXPECT_EQ(shield->UsedHits, 0) << "lowered: no shimmer";
    shield->Shown = 1;
    shield->Fade = 0;
    // A single frame: the count goes from none to ten at once, not one patch at a time.
    Run(0.05f);
    EXPECT_EQ(shield->UsedHits, 10);
    for (const ShieldHit& h : shield->Hits)
        if (h.Used) EXPECT_EQ(h.Strength, 0.0f) << "idle patches";
    // A closed beam sweeps nothing.
    for (ShieldHit& h : shield->Hits) h.Used = 0;
    shield->UsedHits = 0;
    weapon_->SetActive(false, false);
    // Longer than the fifth of a second the beam needs to close, and still no patch has been
    // added.
    Run(0.3f);
    EXPECT_EQ(shield->UsedHits, 0);
}

TEST_F(Scanner, FullChargesTakeSecretPointsExceptInMultiplayer) {
    // A local object that the ship only points to, so the pointer is cleared at the end, before
    // TearDown deletes the ship.
    UTheory secret;
    secret.Point = 2;
    target_->uShip->secret = &secret;
    Run(1.2f);
    // Multiplayer: the beam charges, nothing is gained.
    shiptest::RecordingNet net;
    // An installed net link is what makes the game multiplayer. It is removed again before the
    // single-player part, and must not outlive the local object behind it.
    SetTNetLink(&net);
    weapon_->EnergyStored = energyIn_;
    weapon_->Fire();
    EXPECT_EQ(secret.ScannedPoints, 0);
    EXPECT_FLOAT_EQ(own_->CrewPoints.Tally[2], 0.0f);
    SetTNetLink(nullptr);
    // Single player: one point a charge, "SecretRevealed" at the first,
    // "SecretScanFinished" once at the last.
    for (int i = 0; i < 3; ++i) {
        weapon_->EnergyStored = energyIn_;
        weapon_->Fire();
        EXPECT_FLOAT_EQ(weapon_->EnergyStored, 0.0f);
    }
    EXPECT_EQ(secret.ScannedPoints, 2);
    EXPECT_FLOAT_EQ(own_->CrewPoints.Tally[2], 2.0f);
    std::vector<std::string> names;
    // Keeps just the events whose name begins with "Secret", in the order they were raised, so
    // other battle events cannot disturb the comparison.
    for (const auto& e : battle_->events)
        if (e.name.rfind("Secret", 0) == 0) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"SecretRevealed", "SecretScanFinished"}));
    target_->uShip->secret = nullptr;
}

TEST_F(Scanner, FullChargesTakeTheTargetsTheoryPointsWhileAnyAreLeft) {
    // The target offers 2 points of its tech category's theory.
    TechCatRecord& cat = universe_->TechCategories[2];
    ASSERT_NE(cat.Theory, nullptr);
    const int before = cat.Theory->ScannedPoints;
    // The theory itself must have room for both points, so that the ship's own two points are the
    // limit the scan runs into.
    ASSERT_GE(cat.Theory->Point - before, 2);
    target_->uShip->techCategory = &cat;
    target_->uShip->techPoints = 2;
    EXPECT_EQ(target_->GetAvailTheoryPoints(), 2);
    Run(1.2f);
    for (int i = 0; i < 3; ++i) {
        weapon_->EnergyStored = energyIn_;
        weapon_->Fire();
    }
    // Each point is booked twice, on the ship that offers it and on the theory it belongs to, and
    // both stop at two although three charges were fired.
    EXPECT_EQ(target_->uShip->techPointsScanned, 2);
    EXPECT_EQ(cat.Theory->ScannedPoints, before + 2);
    EXPECT_FLOAT_EQ(own_->CrewPoints.Tally[2], 2.0f);
    int finished = 0;
    for (const auto& e : battle_->events) finished += e.name == "TheoryScanFinished";
    EXPECT_EQ(finished, 1);
    target_->uShip->techCategory = nullptr;
    // The theory belongs to the universe's table, not to this test, so its count is put back.
    cat.Theory->ScannedPoints = before;
}

TEST_F(Scanner, ABeamWithoutItsLoopSoundRunsSilentAndSaysSoOnce) {
    ASSERT_EQ(EfxBase, nullptr) << "no sound set: silent mode";
    Run(1.2f);
    // The second target closes the beam and lets it open again, giving the missing sound a second
    // occasion to be logged.
    weapon_->SetTarget(other_, false);
    Run(1.2f);
    EXPECT_EQ(ScannerOf(weapon_)->Loop, nullptr);
    const std::string log = Log();
    const std::string line = "loop sound 122 unavailable";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once";
}

}  // namespace
}  // namespace sensortest
