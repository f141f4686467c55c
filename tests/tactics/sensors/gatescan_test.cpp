// A scanner aimed at a jump gate: each full charge of the locking race's
// scanner brings the gate's lock one step nearer, and at the requirement
// the gate locks (its sound, "GateLocked"); the unlocking race opens it
// again the same way; any other race scans the gate's secret, and a gate
// with nothing left to scan keeps the charge. The beam ends at the gate's
// jump centre; a gate that goes in mid-scan stops the beam and credits
// nothing.
#include <string>
#include <vector>

#include "../../basic/sound/fixtures.h"
#include "basic/files/vreader.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "engine/effects/defxbase.h"
#include "sensorsfixture.h"
#include "tactics/gates/tgate.h"
#include "tactics/sensors/tscanner.h"
#include "tactics/warnings/twarnings.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/uship.h"

namespace sensortest {
namespace {

constexpr int kScannerType = 30;

// A sound set on the loopback device that knows the gate's two sounds, put
// where the battle plays its sounds for the test's length.
class GateSounds {
public:
    GateSounds() {
        SoundHost = SoundHostState{};
        ok_ = io_.InitLoopback(kRate);
        std::snprintf(io_.Folder, sizeof io_.Folder, "sound\\");
        const WaveFormat mono = MakePcmFormat(1, kRate, 16);
        for (const char* f : {"communication\\static_noise_04.wav", "communication\\comm out.wav",
                              "communication\\radioswitch.wav", "lock.wav", "unlock.wav"})
            files_.Add(std::string("sound\\") + f, fx::Wave(mono, fx::Sine(kRate, 1, kRate, 441)));
        ok_ = ok_ && set_.Init(&io_);
        const std::string groups = "1 1\nSOUNDGROUPS\n";
        const std::string sounds = "126 1 NL \"lock.wav\"\n127 1 NL \"unlock.wav\"\nSOUNDS\n";
        CVReader g, s;
        ok_ = ok_ && g.OpenMemory("sound.ini", groups.data(), groups.size());
        if (ok_) set_.ReadGroups(&g);
        ok_ = ok_ && s.OpenMemory("sound.ini", sounds.data(), sounds.size());
        if (ok_) set_.ReadSounds(&s);
        ok_ = ok_ && set_.LoadBuffers();
        set_.EffectsOn = true;
        saved_ = ::EfxBase;
        base_.SoundSet = &set_;
        ::EfxBase = &base_;
    }
    ~GateSounds() {
        base_.SoundSet = nullptr;
        ::EfxBase = saved_;
        SoundHost = SoundHostState{};
    }
    bool Ok() const { return ok_; }
    bool Playing(int id) {
        set_.Update(0.01f);
        return set_.Sounds[id].Buffer && set_.Sounds[id].Buffer->IsPlaying();
    }

private:
    static constexpr int kRate = 44100;
    bool ok_ = false;
    CWaveIO io_;
    fx::MemoryFiles files_;
    DSoundSet set_;
    DEfxBase base_;
    DEfxBase* saved_ = nullptr;
};

class GateScan : public SensorsFixture {
protected:
    // A battle on a new location with one universe gate and a corvette of
    // the race carrying a scanner switched on at the gate.
    void Start(int race) {
        scene_.reset();
        location_ = new ULocation;
        location_->Init();
        location_->SetName("Gatefield");
        location_->SetParent(universe_.get(), 0);
        ug_ = Hub(1)[0];
        auto* scene = new EventScene;
        scene_.reset(scene);
        scene->DS = ds_.get();
        ASSERT_TRUE(scene->Init(nullptr, 0, {location_, ug_}));
        ASSERT_EQ(scene->GateList.size(), 1u);
        gate_ = scene->GateList.front();
        UShip* u = ShipAt(1, race, "Seeker", VectorAdd(gate_->GetJumpCentre(), MakeVector(0, 0, -800)));
        ASSERT_NE(u->InstallDevice(kScannerType, 0), nullptr);
        own_ = scene->Ship_Add(u, false);
        ASSERT_NE(own_, nullptr);
        scanner_ = own_->ScannerWeapon ? own_->ScannerWeapon->AsTWeapon() : nullptr;
        ASSERT_NE(scanner_, nullptr);
        scanner_->SetActive(true, false);
        scanner_->SetTarget(gate_, false);
        energyIn_ = scanner_->DevType()->EnergyIn;
    }
    // One full charge of the scanner; true when it was used up.
    bool Charge() {
        scanner_->EnergyStored = energyIn_;
        scanner_->Fire();
        return scanner_->EnergyStored == 0;
    }
    int Events(const char* name, const char* key) {
        int n = 0;
        for (const EventScene::Event* e : Scene()->Named(name)) {
            auto it = e->args.find(key);
            n += e->race == -1 && it != e->args.end() && it->second == Vars::IdOrZero(gate_);
        }
        return n;
    }
    UQuarnGate* ug_ = nullptr;
    TGate* gate_ = nullptr;
    TShip* own_ = nullptr;
    TWeapon* scanner_ = nullptr;
    float energyIn_ = 0;
};

TEST_F(GateScan, TheLockingRaceLocksAndTheUnlockingRaceUnlocksStepByStep) {
    struct Case {
        const char* what;
        int race;
        bool lockedBefore;
        int need;  // full charges up to the change
        const char* event;
        int sound;
    } cases[] = {
        {"locking", 0, false, 3, "GateLocked", 126},
        {"unlocking", 1, true, 2, "GateUnlocked", 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.race);
        // The battle was built without effects; the scanner plays its
        // sounds through the effects' sound set.
        GateSounds sounds;
        ASSERT_TRUE(sounds.Ok());
        ug_->LockableBy[0] = 0, ug_->LockableBy[1] = 3;
        ug_->UnlockableBy[0] = 1, ug_->UnlockableBy[1] = 2;
        ug_->Locked = c.lockedBefore;
        ug_->LockTick = 0;
        for (int i = 1; i < c.need; ++i) {
            EXPECT_TRUE(Charge());
            EXPECT_EQ(ug_->LockTick, i);
            EXPECT_EQ(ug_->Locked, c.lockedBefore);
        }
        EXPECT_FALSE(sounds.Playing(c.sound));
        EXPECT_TRUE(Charge());
        EXPECT_EQ(ug_->Locked, !c.lockedBefore);
        EXPECT_EQ(ug_->LockTick, 0) << "the progress starts again";
        EXPECT_EQ(Events(c.event, "gate"), 1);
        EXPECT_TRUE(sounds.Playing(c.sound));
        // The same race again: no further step, the charge still goes.
        EXPECT_TRUE(Charge());
        EXPECT_EQ(ug_->LockTick, 0);
        EXPECT_EQ(Events(c.event, "gate"), 1);
    }
}

TEST_F(GateScan, AnotherRaceScansTheSecretAndAFinishedGateKeepsTheCharge) {
    universe_->PlayersRace = 2;
    Start(2);
    ug_->LockableBy[0] = 0, ug_->LockableBy[1] = 3;
    UTheory secret;
    secret.Point = 2;
    ug_->secret = &secret;
    ASSERT_NE(own_->Warnings, nullptr);
    EXPECT_TRUE(Charge());
    EXPECT_EQ(secret.ScannedPoints, 1);
    EXPECT_EQ(ug_->LockTick, 0) << "not the locking race";
    EXPECT_EQ(Events("GateScanFinished", "target"), 0);
    EXPECT_TRUE(Charge());
    EXPECT_EQ(secret.ScannedPoints, 2);
    EXPECT_FLOAT_EQ(own_->CrewPoints.Tally[2], 2.0f);
    EXPECT_EQ(Events("GateScanFinished", "target"), 1);
    EXPECT_NE(own_->Warnings->Find(83), nullptr) << "the player's ship is told";
    EXPECT_FALSE(Charge()) << "nothing left to scan";
    EXPECT_EQ(secret.ScannedPoints, 2);
    EXPECT_EQ(Events("GateScanFinished", "target"), 1);
    ug_->secret = nullptr;
    EXPECT_FALSE(Charge()) << "no secret at all";
}

TEST_F(GateScan, TheBeamEndsAtTheJumpCentreAndStopsWhenTheGateGoes) {
    Start(0);
    UTheory secret;
    secret.Point = 5;
    ug_->secret = &secret;
    TScanner* beam = ScannerOf(scanner_);
    ASSERT_NE(beam, nullptr);
    for (int i = 0; i < 30; ++i) {
        ScannerTick(scanner_);
        beam->Update(0.05f);
    }
    ASSERT_FLOAT_EQ(beam->Closedness, 0.0f) << "open on a gate within range";
    const Vector3 centre = gate_->GetJumpCentre();
    EXPECT_NEAR(beam->TargetFrame.m[3][0], centre.x, 1e-2f);
    EXPECT_NEAR(beam->TargetFrame.m[3][1], centre.y, 1e-2f);
    EXPECT_NEAR(beam->TargetFrame.m[3][2], centre.z, 1e-2f);
    EXPECT_GT(scanner_->AddEnergy(1), 0.0f);
    // The gate goes in mid-scan: the weapon lets go, the beam closes and no
    // charge is credited any more.
    delete gate_;
    gate_ = nullptr;
    EXPECT_EQ(scanner_->EffTarget, nullptr);
    EXPECT_EQ(scanner_->TargetObj, nullptr);
    for (int i = 0; i < 10; ++i) {
        ScannerTick(scanner_);
        beam->Update(0.05f);
    }
    EXPECT_FALSE(beam->Renderable) << "closed";
    EXPECT_FLOAT_EQ(scanner_->AddEnergy(1), 0.0f);
    scanner_->EnergyStored = energyIn_;
    scanner_->Fire();
    EXPECT_EQ(secret.ScannedPoints, 0);
    ug_->secret = nullptr;
}

}  // namespace
}  // namespace sensortest
