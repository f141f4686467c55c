// Station boat traffic, long-range fleets and transmission beams: what they
// launch, carry and play, and their saved blocks written, read back and
// refused when bad.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/sound/soundset.h"
#include "engine/crafts/sscanner.h"
#include "engine/effects/defxbase.h"
#include "engine/shields/sgravdist.h"
#include "platform/random.h"
#include "scenefixture.h"
#include "script/catalogue.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "support/savetext.h"
#include "support/tempdir.h"
#include "tactics/scene/tscenehooks.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "universe/uship.h"

namespace scenetest {
namespace {

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

// The one-shot sounds played, by id, in order.
struct SoundIds : ISoundTrackRecorder {
    int32_t RecordingFrame() const override { return 0; }
    void AppendSoundRecord(const uint8_t (&r)[kSoundTrackRecordSize]) override {
        SoundTrackRecord rec;
        if (SoundTrackRecord::Decode(r, &rec) && rec.Kind == SoundTrackRecord::ONE_SHOT) ids.push_back(rec.First);
    }
    std::vector<int32_t> ids;
};

class Traffic : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        Rand15Seed(77);
        SetInputErrorHook(ThrowInputError);
        if (!::EfxBase) {
            EXPECT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
        }
        SoundHost.Recorder = &sounds_;
    }
    void TearDown() override {
        SoundHost.Recorder = nullptr;
        scene_.reset();
        DestroyEffectsDatabase();
        SetInputErrorHook(nullptr);
        SceneFixture::TearDown();
    }
    TShip* Ship(UShip* u) { return scene_->Ship_Find(u, false); }
    // Boats in the battle carried by a boat shot bound for the ship.
    std::vector<TShip*> BoatsBoundFor(const TShip* target) {
        std::vector<TShip*> out;
        for (TShip* s = scene_->Ships.First; s; s = s->Next)
            if (auto* shot = static_cast<TShot*>(s->LaunchRecord))
                if (shot->WEnd.Kind == END_BOAT && shot->Target == target) out.push_back(s);
        return out;
    }
    template <class F>
    std::string Written(F write) {
        return quarn::test::WrittenText(tmp_.Path() / "state.sav", write);
    }
    // Runs a reader over the text after its first keyword; the input error's
    // text, or "" without one.
    template <class F>
    static std::string ReadBlock(const std::string& text, F read) {
        return quarn::test::ReadTextError(text, [&](CVReader* r) {
            char kw[TOKEN_BUFFER_SIZE];
            r->NextToken(kw);
            read(r);
        });
    }

    // A bad block and the input error it gives, naming the file and line.
    struct BadBlock {
        std::string text;
        const char* error;
        int line;
    };
    template <size_t N, class F>
    static void ExpectInputErrors(const BadBlock (&cases)[N], F read) {
        for (const BadBlock& c : cases) {
            SCOPED_TRACE(c.text);
            const std::string error = ReadBlock(c.text, read);
            EXPECT_NE(error.find("File: battle.sav\nLine: " + std::to_string(c.line) + "\n"), std::string::npos)
                << error;
            EXPECT_NE(error.find(std::string("Description: ") + c.error), std::string::npos) << error;
        }
    }

    SoundIds sounds_;
    quarn::test::TempDir tmp_;
};

// ---------------------------------------------------------------- traffic

TEST_F(Traffic, OneStationSendsBoatsToItselfUntilDensityBoatsAreUnderway) {
    UShip* ug = ShipAt(4, 0, "Gateway");
    UShip* uo = ShipAt(4, 0, "Outpost", Vector3(3000, 0, 0));
    Build();
    TShip* gateway = Ship(ug);
    TShip* outpost = Ship(uo);
    auto* t = new TTraffic;
    ASSERT_TRUE(t->Init(scene_.get()));
    t->AddStation(gateway);
    t->AddStation(gateway);  // once only
    ASSERT_EQ(t->Ships.size(), 1u);
    t->Density = 2;

    // The first check comes at once: a boat from the station to itself,
    // flying 10 to 30 s before it asks to dock.
    t->Tick(0.01f);
    std::vector<TShip*> boats = BoatsBoundFor(gateway);
    ASSERT_EQ(boats.size(), 1u);
    const auto* shot = static_cast<TShot*>(boats[0]->LaunchRecord);
    EXPECT_EQ(shot->Ship, gateway);
    EXPECT_GE(shot->Travel.Value, 10.0f);
    EXPECT_LT(shot->Travel.Value, 30.0f);
    EXPECT_GE(t->Time, 3.0f);
    EXPECT_LT(t->Time, 6.0f);
    // Nothing between checks; the next check sends the second boat.
    t->Tick(t->Time - 0.01f);
    EXPECT_EQ(BoatsBoundFor(gateway).size(), 1u);
    t->Tick(0.02f);
    boats = BoatsBoundFor(gateway);
    ASSERT_EQ(boats.size(), 2u);
    EXPECT_EQ(t->CountUnderway(), 2);
    // With Density boats underway a check launches nothing.
    t->Tick(6.0f);
    EXPECT_EQ(BoatsBoundFor(gateway).size(), 2u);
    // A docked boat and a boat bound for a ship outside the traffic do not
    // count: the next check launches again.
    boats[0]->State.Docking = 4;
    ASSERT_NE(outpost->StartTransport(outpost, 0), nullptr);
    EXPECT_EQ(t->CountUnderway(), 1);
    t->Tick(6.0f);
    EXPECT_EQ(BoatsBoundFor(gateway).size(), 3u);
    // A station that leaves the battle is no longer served.
    scene_->RemoveShip(gateway);
    EXPECT_TRUE(t->Ships.empty());
}

TEST_F(Traffic, TheBlockReadsBackToTheSameTextAndBadBlocksAreInputErrors) {
    UShip* ua = ShipAt(4, 0, "A");
    UShip* ub = ShipAt(4, 0, "B", Vector3(3000, 0, 0));
    Build();
    auto* t = new TTraffic;
    t->Init(scene_.get());
    t->AddStation(Ship(ua));
    t->AddStation(Ship(ub));
    t->Density = 3;
    t->Time = 4.5f;
    const std::string first = Written([&](CVFile* f) { t->WriteState(f, "\t"); });
    char members[200];
    std::snprintf(members, sizeof members,
                  "\t\tShip 0x%08X\r\n\t\tShip 0x%08X\r\n\t\tDensity 3\r\n\t\tTime 4.5\r\n\tEND\r\n",
                  Ship(ua)->GetID(), Ship(ub)->GetID());
    EXPECT_EQ(first.rfind("\r\n\tTTRAFFIC\r\n", 0), 0u) << first;
    EXPECT_NE(first.find(members), std::string::npos) << first;
    // The saved traffic goes as a loaded game's objects do; the block makes
    // it again with its id, stations, density and time.
    const VarsID id = t->GetID();
    delete t;
    TTraffic* back = nullptr;
    EXPECT_EQ(ReadBlock(first, [&](CVReader* r) { back = ReadTrafficBlock(scene_.get(), r); }), "");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Ships, (std::vector<TShip*>{Ship(ua), Ship(ub)}));
    EXPECT_EQ(back->Density, 3);
    EXPECT_EQ(back->GetID(), id);
    EXPECT_FLOAT_EQ(back->Time, 4.5f);
    EXPECT_EQ(Written([&](CVFile* f) { back->WriteState(f, "\t"); }), first);
    // Density is read as a number and truncated.
    TTraffic* truncated = nullptr;
    EXPECT_EQ(ReadBlock("TTRAFFIC\n\tDensity 2.7\nEND\n",
                        [&](CVReader* r) { truncated = ReadTrafficBlock(scene_.get(), r); }),
              "");
    ASSERT_NE(truncated, nullptr);
    EXPECT_EQ(truncated->Density, 2);

    char unknownShip[64];
    std::snprintf(unknownShip, sizeof unknownShip, "TTRAFFIC\n\tShip 0x%08X\nEND\n", kVarsIdBase | 0x0FFFFFF0u);
    const BadBlock cases[] = {
        {"TTRAFFIC\n\tShip 0x00000000\nEND\n", "No object", 2},
        {unknownShip, "Object not found", 2},
        {"TTRAFFIC\n\tDensity -1\nEND\n", "Value out of range", 2},
        {"TTRAFFIC\n\tTime x\nEND\n", "Not a float", 2},
        {"TTRAFFIC\n\tRoute 2\nEND\n", "Invalid keyword", 2},
        {"TTRAFFIC\n\t7\nEND\n", "Not an identifier", 2},
    };
    ExpectInputErrors(cases, [&](CVReader* r) { ReadTrafficBlock(scene_.get(), r); });
}

TEST_F(Traffic, StartAndEndTrafficFromAScript) {
    RegisterCatalogue();
    ASSERT_TRUE(RegisterSceneBuiltins());
    UShip* ug = ShipAt(4, 0, "Gateway");
    ShipAt(2, 1, "Frigate", Vector3(3000, 0, 0));
    Build();
    EXPECT_FLOAT_EQ(Eval("selectShips(1, S:class = 4)"), 1.0f);
    Eval("U:t := startTraffic(1, 2)");
    EXPECT_TRUE(errors_.boxes.empty());
    auto* t = dynamic_cast<TTraffic*>(Vars::FromID(U("t")));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Ships, std::vector<TShip*>{Ship(ug)});
    EXPECT_EQ(t->Density, 2);
    EXPECT_FLOAT_EQ(Eval("endTraffic(U:t)"), 1.0f);
    EXPECT_TRUE(scene_->Traffic.empty());
    EXPECT_FLOAT_EQ(Eval("endTraffic(U:t)"), 0.0f);
    ASSERT_EQ(errors_.boxes.size(), 1u);
    EXPECT_NE(errors_.boxes[0].find("Not a traffic"), std::string::npos) << errors_.boxes[0];
}

TEST_F(Traffic, ATransportBoatInTheSelectionIsNoStation) {
    RegisterCatalogue();
    ASSERT_TRUE(RegisterSceneBuiltins());
    UShip* ug = ShipAt(4, 0, "Gateway");
    UShip* uf = ShipAt(2, 1, "Frigate", Vector3(3000, 0, 0));
    Build();
    TShip* gateway = Ship(ug);
    TShip* boat = gateway->StartTransport(gateway, 0);
    ASSERT_NE(boat, nullptr);
    ASSERT_EQ(BoatsBoundFor(gateway), std::vector<TShip*>{boat});
    // The selection in script order: the boat between the two ships.
    Selection& s = global_->GetSelection(1);
    s.count = 0;
    for (Vars* v : std::initializer_list<Vars*>{gateway, boat, Ship(uf)}) s.entries[s.count++] = {Vars::IdOrZero(v), 1.0f};
    Eval("U:t := startTraffic(1, 1)");
    EXPECT_TRUE(errors_.boxes.empty());
    auto* t = dynamic_cast<TTraffic*>(Vars::FromID(U("t")));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Ships, (std::vector<TShip*>{gateway, Ship(uf)}));
}

// ---------------------------------------------------------------- long-range fleets

TEST_F(Traffic, AnArrivingShipIsAbsentDuringTheFlightAndComesBackDetectedByAll) {
    UShip* u = ShipAt(2, 1, "Arrival", Vector3(100, 0, 200));
    ASSERT_NE(u->InstallDevice(4, 0), nullptr);   // the engine
    ASSERT_NE(u->InstallDevice(26, 0), nullptr);  // the long-range drive
    Build();
    TShip* ship = Ship(u);
    ASSERT_NE(ship->LongRangeDrive, nullptr);
    ship->SetLongRangeDir(Vector3(0, 0, 1));
    ship->LongRangeArrive();
    ASSERT_EQ(scene_->LRFleets.size(), 1u);
    TLRFleet* fleet = scene_->LRFleets[0];
    EXPECT_EQ(fleet->InShip, ship);
    EXPECT_EQ(Ship(u), nullptr);
    EXPECT_TRUE(ship->Preloaded);
    // The ship faces against its jump direction.
    EXPECT_NEAR(std::fabs(u->Orientation.y), 3.14159265f, 1e-4f);
    // The visible flight is the last 30 % of 20 to 22 s.
    const float left = fleet->MvPos.Duration - fleet->MvPos.Elapsed;
    EXPECT_GE(left, 6.0f - 1e-3f);
    EXPECT_LE(left, 6.6f + 1e-3f);
    for (int i = 0; i < 100 && !scene_->LRFleets.empty(); ++i) scene_->Process(0.1f);
    EXPECT_TRUE(scene_->LRFleets.empty());
    ASSERT_EQ(Ship(u), ship);
    for (int race = 0; race < 65; ++race) EXPECT_EQ(ship->Detected[race], 1) << race;
    EXPECT_TRUE(ship->LongRangeDrive->IsActive());
    EXPECT_FLOAT_EQ(ship->LongRangeProgress, 10.0f);
    EXPECT_TRUE(ship->LongRangeEfxOn);
    EXPECT_FLOAT_EQ(ship->LongRangeEfxLevel, 2.0f);
    // With flares and sound the distortion is drawn: it opens along the
    // jump direction at the level of the state.
    ASSERT_NE(ship->LongRangeEfx, nullptr);
    ship->UpdateLongRange(0.01f);
    EXPECT_FLOAT_EQ(ship->LongRangeEfx->Level, 2.0f);
    EXPECT_GT(ship->LongRangeEfx->Target.z - ship->WorldPos.z, 9999.0f);
    // The arrival sound played about 3.5 s before the end.
    EXPECT_EQ(std::count(sounds_.ids.begin(), sounds_.ids.end(), 118), 1);
}

TEST_F(Traffic, TheFleetBlockReadsBackToTheSameTextAndBadBlocksAreInputErrors) {
    UShip* u = ShipAt(2, 1, "Arrival");
    Build();
    TShip* ship = Ship(u);
    ship->SetLongRangeDir(Vector3(1, 0, 0));
    ship->LongRangeArrive();
    ASSERT_EQ(scene_->LRFleets.size(), 1u);
    scene_->Process(0.5f);
    TLRFleet* fleet = scene_->LRFleets[0];
    const std::string first = Written([&](CVFile* f) { fleet->WriteState(f, "\t"); });
    char head[100];
    std::snprintf(head, sizeof head, "\r\n\tTLRFLEET\r\n\t\tDirection 1 0 0\r\n\t\tInShip 0x%08X\r\n\t\tMvPos {",
                  ship->GetID());
    EXPECT_EQ(first.rfind(head, 0), 0u) << first;
    delete fleet;
    TLRFleet* back = nullptr;
    EXPECT_EQ(ReadBlock(first, [&](CVReader* r) { back = ReadLRFleetBlock(scene_.get(), r); }), "");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->InShip, ship);
    EXPECT_EQ(Written([&](CVFile* f) { back->WriteState(f, "\t"); }), first);

    char unknownShip[64];
    std::snprintf(unknownShip, sizeof unknownShip, "TLRFLEET\n\tInShip 0x%08X\nEND\n", kVarsIdBase | 0x0FFFFFF0u);
    const BadBlock cases[] = {
        {unknownShip, "Object not found", 2},
        {"TLRFLEET\n\tDirection 1 0\nEND\n", "Not a float", 3},
        {"TLRFLEET\n\tMvPos 12\nEND\n", "Not the expected symbol", 2},
        {"TLRFLEET\n\tSpeed 3\nEND\n", "Invalid keyword", 2},
    };
    ExpectInputErrors(cases, [&](CVReader* r) { ReadLRFleetBlock(scene_.get(), r); });
    // InShip 0 is allowed: a departure.
    TLRFleet* departure = nullptr;
    EXPECT_EQ(ReadBlock("TLRFLEET\n\tInShip 0x00000000\nEND\n",
                        [&](CVReader* r) { departure = ReadLRFleetBlock(scene_.get(), r); }),
              "");
    ASSERT_NE(departure, nullptr);
    EXPECT_EQ(departure->InShip, nullptr);
}

// ---------------------------------------------------------------- transmissions

TEST_F(Traffic, ABeamFlickersWithItsSoundsAndASecondOneFromTheShipEndsTheFirst) {
    UShip* ua = ShipAt(1, 1, "A");
    UShip* ub = ShipAt(1, 1, "B", Vector3(500, 0, 0));
    UShip* uc = ShipAt(1, 1, "C", Vector3(-500, 0, 0));
    Build();
    TTransmission* t = StartTransmission(scene_.get(), Ship(ua), Ship(ub), 10);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->BeamOn());
    EXPECT_EQ(sounds_.ids, std::vector<int32_t>{136});
    // After a second the beam goes off for 0.2 to 0.4 s, then on for 0.7
    // to 1.0 s.
    EXPECT_TRUE(t->Tick(1.0f));
    EXPECT_FALSE(t->BeamOn());
    EXPECT_GE(t->Flicker, 0.2f);
    EXPECT_LT(t->Flicker, 0.4f);
    EXPECT_TRUE(t->Tick(t->Flicker));
    EXPECT_TRUE(t->BeamOn());
    EXPECT_GE(t->Flicker, 0.7f);
    EXPECT_LT(t->Flicker, 1.0f);
    EXPECT_EQ(sounds_.ids, (std::vector<int32_t>{136, 137, 138}));
    // A second transmission from A ends the first with its end sound.
    sounds_.ids.clear();
    TTransmission* second = StartTransmission(scene_.get(), Ship(ua), Ship(uc), 10);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(scene_->Transmissions.size(), 1u);
    EXPECT_EQ(scene_->Transmissions[0], second);
    EXPECT_EQ(sounds_.ids, (std::vector<int32_t>{139, 136}));
    // Its time runs out: it ends.
    EXPECT_FALSE(second->Tick(10.0f));
}

}  // namespace
}  // namespace scenetest
