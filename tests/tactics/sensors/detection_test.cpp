// The scan pass: combined detection chances, losing detection by limit,
// delta or absence, probes holding it, one identification per race and
// pass by the strongest observer, misidentification, scanning a ship
// without devices, a ship carrying scene objects that blocks the line of
// sight, the observers' order, and events and records that reach the
// observing race only.
#include <algorithm>
#include <functional>
#include <vector>

#include "engine/scene/picking.h"
#include "sensorsfixture.h"
#include "universe/uship.h"

namespace sensortest {
namespace {

using ScanPass = SensorsFixture;

TEST_F(ScanPass, ObserversOfOneRaceCombineTheirChances) {
    struct Case {
        int observers;
        float each;
        float combined;
    } cases[] = {{1, 0.5f, 0.5f}, {2, 0.5f, 0.75f}, {3, 0.5f, 0.875f}, {2, 0.2f, 0.36f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.observers << " x " << c.each);
        BuildScene();
        // Plain corvettes: detect power 1 and stealth 1, so the chance is
        // the base.
        Scanning().DetectBase = c.each;
        for (int i = 0; i < c.observers; ++i) Corvette(0, "Eye", -100.0f * (i + 1));
        TShip* t = Corvette(1, "Target", 500);
        Pass();
        EXPECT_NEAR(t->UndetectChance[0], c.combined, 1e-5f) << "after the pass: the detection chance";
        EXPECT_NEAR(t->PrevDetectChance[0], 0.0f, 1e-6f);
    }
}

// A third ship that drags scene objects along (the shadow a large ship
// casts) hides what lies behind it: the observer's attempt ends before the
// target is even in range. It hides nothing before it carries any, once it
// drops them, while it stands off the line, or while it is out of the
// battle's ships; the battle's list of such ships follows every change.
TEST_F(ScanPass, AShipCarryingSceneObjectsBlocksTheLineOfSight) {
    EventScene* scene = BuildScene();
    location_->ShadowSources.push_back({0.4f, MakeVector(0, 0, 1)});
    TShip* o = Corvette(0, "Observer", 0);
    TShip* t = Corvette(1, "Target", 4000);
    TShip* x = Corvette(1, "Screen", 2000);
    ASSERT_NE(x->Intersector, nullptr);
    ASSERT_EQ(x->NumShadowEffects(), 0) << "made while its class cast no shadow";
    // From now on the screen's class casts shadows and the screen is large.
    universe_->ShipClasses[1].Shadow = true;
    x->LargeShip = true;
    auto sees = [&] {
        t->InRangeOf[0] = 0;
        o->DetectPower = 1;
        uint8_t allowed[kShipRaces];
        std::fill(std::begin(allowed), std::end(allowed), 1);
        o->ScanShip(t, allowed);
        return t->InRangeOf[0] != 0;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        float y;  // the screen's place across the line of sight
        bool blocks;
    } steps[] = {
        {"nothing carried", [] {}, 0, false},
        {"carrying, in the way", [&] { x->CreateShadowEffects(); }, 0, true},
        {"carrying, off the line", [] {}, 5000, false},
        {"dropped what it carried", [&] { x->ReleaseShadowEffects(); }, 0, false},
        {"carrying again", [&] { x->CreateShadowEffects(); }, 0, true},
        {"taken out of the battle", [&] { scene->RemoveShip(x); }, 0, false},
        {"back in the battle, still carrying", [&] { scene->Ship_Add(x->uShip, false); }, 0, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.act();
        x->Visible = 1;
        static_cast<SSphericIsect*>(x->Intersector)
            ->SetVolume(MultiplyMatrix(ScalingMatrix(300, 300, 300), TranslationMatrix(2000, st.y, 0)));
        const bool listed = x->NumShadowEffects() > 0 && !x->Preloaded;
        EXPECT_EQ(scene->SightBlockers(), listed ? std::vector<TShip*>{x} : std::vector<TShip*>{});
        EXPECT_EQ(sees(), !st.blocks);
    }
    scene->DeleteShip(x);
    EXPECT_TRUE(scene->SightBlockers().empty()) << "a deleted ship leaves the list";
    EXPECT_TRUE(sees());
}

// Observers try the targets strongest first; equally strong ones in the
// ships' order. The first to try identifies (the race's one identification
// of the pass), so the credited observer shows the order, also over more
// observers than one merge of the sort handles.
TEST_F(ScanPass, ObserversTryStrongestFirstAndEqualOnesInListOrder) {
    struct Case {
        std::vector<float> powers;
        size_t first;
    } cases[] = {
        {{0.7f, 0.9f, 0.9f, 0.5f, 0.9f, 0.8f}, 1},
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 0},
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, 6},
        {{0.6f, 0.2f, 0.6f, 0.9f, 0.3f, 0.9f, 0.9f, 0.1f, 0.9f}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        BuildScene();
        Scanning().IdentBase = 1;  // the first try succeeds
        std::vector<TShip*> eyes;
        for (size_t i = 0; i < c.powers.size(); ++i) {
            eyes.push_back(Corvette(0, "Eye", -100.0f * float(i + 1)));
            eyes.back()->AreaLevels[2] = 1 - c.powers[i];  // detect power 1 - a2
        }
        TShip* t = Corvette(1, "Target", 300);
        AlreadyDetected(t, 0);
        Pass();
        ASSERT_EQ(t->Identified[0], 1);
        for (size_t i = 0; i < eyes.size(); ++i)
            EXPECT_FLOAT_EQ(eyes[i]->CrewPoints.Tally[2], i == c.first ? 1.0f : 0.0f) << "observer " << i;
    }
}

TEST_F(ScanPass, DetectionIsLostByLimitDeltaOrAbsence) {
    struct Case {
        const char* what;
        float first, second;
        float limit, delta;
        bool observerSecond;
        bool probe;
        bool detected;
    } cases[] = {
        {"steady", 0.9f, 0.9f, 0.1f, 0.3f, true, false, true},
        {"drop of 0.4 against delta 0.3", 0.9f, 0.5f, 0.1f, 0.3f, true, false, false},
        {"drop of 0.4 against delta 0.5", 0.9f, 0.5f, 0.1f, 0.5f, true, false, true},
        {"below the limit", 0.5f, 0.4f, 0.45f, 0.5f, true, false, false},
        {"no observer in range", 0.9f, 0.9f, 0.1f, 0.3f, false, false, false},
        {"no observer, a probe keeps it", 0.9f, 0.9f, 0.1f, 0.3f, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildScene();
        TShip* o = Corvette(0, "Eye", -500);
        TShip* t = Corvette(1, "Target", 500);
        AlreadyDetected(t, 0);
        Scanning().UndetectLimit = c.limit;
        Scanning().UndetectDelta = c.delta;
        Scanning().DetectBase = c.first;
        Pass();
        ASSERT_EQ(t->Detected[0], 1);
        Scanning().DetectBase = c.second;
        o->BehaviourFlags[8] = c.observerSecond;
        static TShip* kept = nullptr;
        kept = t;
        SetProbeKeepHook(c.probe ? +[](TBattle*) { kept->KeepDetected[0] = 1; } : nullptr);
        Pass();
        EXPECT_EQ(t->Detected[0], c.detected ? 1 : 0);
        SetProbeKeepHook(nullptr);
    }
}

TEST_F(ScanPass, ARaceIdentifiesOneShipAPassAndTheStrongestObserverTriesFirst) {
    EventScene* scene = BuildScene();
    Scanning().IdentBase = 1;  // every try succeeds
    TShip* weak = Corvette(0, "Weak", -300);
    TShip* strong = Corvette(0, "Strong", -200);
    weak->AreaLevels[2] = 0.3f;  // a nebula dims its sensors
    TShip* a = Corvette(1, "A", 300);
    TShip* b = Corvette(1, "B", 400);
    for (TShip* t : {a, b}) AlreadyDetected(t, 0);
    Pass();
    EXPECT_GT(strong->DetectPower, weak->DetectPower);
    EXPECT_EQ((a->Identified[0] == 1) + (b->Identified[0] == 1), 1) << "one identification per race and pass";
    EXPECT_FLOAT_EQ(strong->CrewPoints.Tally[2], 1.0f) << "the strongest observer identified it";
    EXPECT_FLOAT_EQ(weak->CrewPoints.Tally[2], 0.0f);
    TShip* first = a->Identified[0] == 1 ? a : b;
    EXPECT_EQ(first->uShip->KnownBy[0], 1) << "kept for later battles";
    Pass();
    EXPECT_EQ(a->Identified[0], 1);
    EXPECT_EQ(b->Identified[0], 1);
    EXPECT_EQ(scene->Named("Identified", 0).size(), 2u);
}

TEST_F(ScanPass, AMisidentifiedShipIsIdentifiedOnceMisidentifyIsCleared) {
    EventScene* scene = BuildScene();
    Scanning().IdentBase = 1;
    Corvette(0, "Eye", -300);
    TShip* t = Corvette(1, "Decoy", 300);
    AlreadyDetected(t, 0);
    t->Misidentify = 1;
    Pass();
    EXPECT_EQ(uint8_t(t->Identified[0]), 255);
    EXPECT_EQ(t->uShip->KnownBy[0], 0);
    Pass();
    EXPECT_EQ(uint8_t(t->Identified[0]), 255) << "still misidentified while the flag stays";
    t->Misidentify = 0;
    Pass();
    EXPECT_EQ(t->Identified[0], 1);
    const auto ident = scene->Named("Identified", 0);
    ASSERT_EQ(ident.size(), 2u) << "255, then 1";
    EXPECT_FLOAT_EQ(ident[0]->args.at("identlevel"), 255.0f);
    EXPECT_FLOAT_EQ(ident[1]->args.at("identlevel"), 1.0f);
}

TEST_F(ScanPass, AShipWithoutDevicesIsScannedAtTheFirstAttemptInRange) {
    struct Case {
        const char* what;
        float scanRange;
        bool device;
        bool scanned;
    } cases[] = {
        {"no devices, in range", 5000, false, true},
        {"no devices, out of range", 100, false, false},
        {"a device that resists", 5000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventScene* scene = BuildScene();
        Scanning().ScanRange = c.scanRange;
        Scanning().ScanBase = -10;  // no device is ever scanned
        Corvette(0, "Eye", -300);
        TShip* t = nullptr;
        if (c.device) {
            UShip* u = ShipAt(1, 1, "Armed", Vector3(300, 0, 0));
            ASSERT_NE(u->InstallDevice(1, 0), nullptr);
            t = scene->Ship_Add(u, false);
            t->World.m[3][0] = 300;
        } else {
            t = Corvette(1, "Bare", 300);
        }
        AlreadyDetected(t, 0);
        Pass();
        EXPECT_EQ(t->Scanned[0], c.scanned ? 1 : 0);
        EXPECT_EQ(scene->Named("Scanned", 0).size(), c.scanned ? 1u : 0u);
    }
}

// A ship whose every device the race scanned before (in an earlier pass,
// or by a script) counts as scanned at the next attempt in range, through
// the pass and through one observer's attempt alike; a device left, or
// devices scanned by another race only, keep it unscanned.
TEST_F(ScanPass, AShipWhoseDevicesWereAllScannedIsScanned) {
    struct Case {
        const char* what;
        int scannedByRace0;  // of its two devices
        bool byRace2;        // race 2 scanned both
        bool scanned;
    } cases[] = {
        {"both devices scanned before", 2, false, true},
        {"one device left, and it resists", 1, false, false},
        {"scanned by another race only", 0, true, false},
    };
    for (const Case& c : cases)
        for (bool pass : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (pass ? ", in a pass" : ", one attempt"));
            EventScene* scene = BuildScene();
            Scanning().ScanRange = 5000;
            Scanning().ScanBase = -10;  // no device is scanned now
            TShip* o = Corvette(0, "Eye", -300);
            UShip* u = ShipAt(1, 1, "Armed", Vector3(300, 0, 0));
            ASSERT_NE(u->InstallDevice(1, 0), nullptr);
            ASSERT_NE(u->InstallDevice(3, 0), nullptr);
            TShip* t = scene->Ship_Add(u, false);
            t->World.m[3][0] = 300;
            AlreadyDetected(t, 0);
            int n = 0;
            for (TDevice* d = t->FirstDevice(); d; d = d->Next, ++n) {
                if (n < c.scannedByRace0) d->SetScanned(0, true);
                if (c.byRace2) d->SetScanned(2, true);
            }
            ASSERT_EQ(n, 2);
            if (pass) {
                Pass();
            } else {
                o->PrepareScan();
                t->PrepareScan();
                uint8_t allowed[kShipRaces];
                std::fill(std::begin(allowed), std::end(allowed), 1);
                o->ScanShip(t, allowed);
            }
            EXPECT_EQ(t->Scanned[0], c.scanned ? 1 : 0);
        }
}

TEST_F(ScanPass, DetectionEventsAndRecordsReachTheObservingRaceOnly) {
    shiptest::RecordingNet net;
    EventScene* scene = BuildScene();
    Scanning().DetectBase = 1;  // always detected
    Corvette(0, "Eye", -300);
    TShip* t = Corvette(1, "Target", 300);
    t->BehaviourFlags[8] = 0;  // race 1 does not look back
    SetTNetLink(&net);
    Pass();
    ASSERT_EQ(t->Detected[0], 1);
    EXPECT_EQ(t->Detected[1], 0) << "the own race takes no part";
    const auto detected = scene->Named("Detected");
    ASSERT_EQ(detected.size(), 1u);
    EXPECT_EQ(detected[0]->race, 0);
    EXPECT_FLOAT_EQ(detected[0]->args.at("race"), 0.0f);
    EXPECT_FLOAT_EQ(detected[0]->args.at("navpoint"), 0.0f);
    for (const auto& e : scene->events) EXPECT_NE(e.race, 1) << e.name;
    // Record 1230: id, unit, race, 1, letter.
    auto found = std::find_if(net.appended.begin(), net.appended.end(),
                              [](const std::vector<uint8_t>& r) { return r.size() >= 2 && (r[0] | r[1] << 8) == 1230; });
    ASSERT_NE(found, net.appended.end());
    const std::vector<uint8_t> want = {uint8_t(1230 & 0xff), uint8_t(1230 >> 8), uint8_t(UnitNumber(t) & 0xff),
                                       uint8_t(UnitNumber(t) >> 8), 0, 1, uint8_t(t->Letters[0])};
    EXPECT_EQ(*found, want);
    EXPECT_GE(t->Letters[0], 1);
    // Lost again: "Undetected" with the new marker, to race 0.
    scene->events.clear();
    Scanning().DetectBase = 0;
    Pass();
    ASSERT_EQ(t->Detected[0], 0);
    const auto lost = scene->Named("Undetected");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0]->race, 0);
    ASSERT_NE(t->NavigPoint[0], nullptr);
    EXPECT_EQ(lost[0]->args.at("navpoint"), Vars::IdOrZero(t->NavigPoint[0]));
    SetTNetLink(nullptr);
}

TEST_F(ScanPass, ThePlayersRaceIsWarnedOfContactsIdentificationAndLoss) {
    EventScene* scene = BuildScene();
    scene->AIRaces[1]->Relations[0] = TAIRace::kHostile;
    Corvette(0, "Eye", -300);  // race 0 is the player's
    TShip* t = Corvette(1, "Raider", 300);
    t->BehaviourFlags[8] = 0;
    ASSERT_NE(t->Warnings, nullptr);
    ASSERT_TRUE(t->IsHostileToPlayer());
    ASSERT_TRUE(t->IsActiveCrewed());
    struct Step {
        const char* what;
        float detectBase, identBase;
        int warning;
    } steps[] = {
        {"an unknown contact", 1, 0, 57},
        {"identified: a crewed hostile ship", 1, 1, 58},
        {"a hostile crewed ship lost", 0, 0, 63},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        Scanning().DetectBase = st.detectBase;
        Scanning().IdentBase = st.identBase;
        EXPECT_EQ(t->Warnings->Find(st.warning), nullptr);
        Pass();
        EXPECT_NE(t->Warnings->Find(st.warning), nullptr);
    }
    EXPECT_EQ(t->Warnings->Find(67), nullptr) << "detected unidentified: no hostile-ship warning";
}

TEST_F(ScanPass, BlindingDimsSensorsUntilItWearsOff) {
    BuildScene();
    Scanning().Period = 1;
    Scanning().BlindDecay = 1;
    Scanning().DetectBlind = Scanning().IdentBlind = Scanning().ScanBlind = 4;
    TShip* o = Corvette(0, "Dazzled", -300);
    Corvette(1, "Flash", 300);
    o->DetectBlindTime = o->IdentBlindTime = o->ScanBlindTime = 3;
    struct Expect {
        float power;  // detect and scan powers and the identification power
    } passes[] = {{0.5f}, {0.75f}, {1.0f}, {1.0f}};
    for (const Expect& e : passes) {
        Pass();
        EXPECT_NEAR(o->DetectPower, e.power, 1e-5f);
        EXPECT_NEAR(o->IdentPower, e.power, 1e-5f);
        EXPECT_NEAR(o->ScanPower, e.power, 1e-5f);
    }
}

TEST_F(ScanPass, ShipsNearALargeObjectEntrenchAndHideBetter) {
    BuildScene();
    Scanning().EntrenchRange = 1;  // cover reaches one radius beyond the surface
    TShip* rock = Corvette(1, "Rock", 0);
    rock->LargeShip = true;
    rock->Radius = 1000;
    struct Case {
        float x, radius;
        float cover;
    } cases[] = {
        {800, 100, 0.9f},          // inside the surface: full cover, 1 - 100 / 1000
        {1000, 100, 0.9f},         // on it
        {1500, 100, 0.9f * 0.5f},  // half way out: x = 1 - 500 / 1000
        {1500, 500, 0.5f * 0.5f},  // a bigger ship hides less
        {2500, 100, 0.0f},         // beyond the reach
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        TShip* s = Corvette(0, "Hider", c.x);
        s->Radius = c.radius;
        s->LargeShip = false;
        s->UpdateEntrenchment();
        EXPECT_NEAR(s->EntrenchCover, c.cover, 1e-4f);
        s->PrepareScan();
        EXPECT_NEAR(s->Stealth, 1 + 0.5f * c.cover, 1e-4f);
        scene_->DeleteShip(s);
    }
    rock->UpdateEntrenchment();
    EXPECT_FLOAT_EQ(rock->EntrenchCover, 0.0f) << "the large object itself takes no cover";
}

TEST_F(ScanPass, MakingAShipKnownSetsEveryLevelAndReportsIt) {
    shiptest::RecordingNet net;
    EventScene* scene = BuildScene();
    UShip* u = ShipAt(1, 1, "Open", Vector3(300, 0, 0));
    ASSERT_NE(u->InstallDevice(1, 0), nullptr);
    TShip* t = scene->Ship_Add(u, false);
    SetTNetLink(&net);
    t->MakeKnownTo(0);
    EXPECT_EQ(t->Detected[0], 1);
    EXPECT_EQ(t->Identified[0], 1);
    EXPECT_EQ(t->Scanned[0], 1);
    EXPECT_GE(t->Letters[0], 1);
    EXPECT_EQ(t->FirstDevice()->Scanned[0], 1);
    EXPECT_EQ(t->Detected[2], 0);
    t->MakeFullyKnown();
    EXPECT_EQ(t->Detected[2], 1);
    EXPECT_EQ(t->Letters[1], 0) << "no letter for the own race";
    EXPECT_GE(t->Letters[2], 1);
    std::vector<std::vector<uint8_t>> known;
    for (const auto& r : net.appended)
        if (r.size() >= 2 && (r[0] | r[1] << 8) == 1228) known.push_back(r);
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[0].size(), 5u);
    EXPECT_EQ(known[0][4], 0);
    EXPECT_EQ(known[1][4], 255);
    SetTNetLink(nullptr);
}

}  // namespace
}  // namespace sensortest
