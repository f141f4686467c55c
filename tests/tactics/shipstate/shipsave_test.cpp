// The ship's TSHIP blocks: every ship of a battle in mid-fight (the fleets,
// a docking hauler, the carrier's fighters in flight) written, read into a
// fresh ship of the same campaign ship and written again gives the same
// text; the particular rules of the reader; the bad input it refuses with
// an input error naming the file and line; the fixed layout of the byte
// images of the steering field and the motion channels.
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "../scene/scenefixture.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "engine/camera/camerarig.h"
#include "engine/camera/driftfield.h"
#include "engine/effects/defxbase.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "support/savetext.h"
#include "support/tempdir.h"
#include "tactics/shipstate/tshipsave.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/unpc.h"

namespace {

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

class ShipSave : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        SetInputErrorHook(ThrowInputError);
    }
    void TearDown() override {
        SetInputErrorHook(nullptr);
        scene_.reset();
        DestroyEffectsDatabase();
        SceneFixture::TearDown();
    }

    // What a writer produces, as text.
    template <class W>
    std::string Written(W write) {
        return quarn::test::WrittenText(tmp_.Path() / "battle.sav", write);
    }
    std::string Saved(TShip* s) {
        return Written([&](CVFile* f) {
            s->WriteVarsBlock(f, "");
            s->WriteState(f, "");
        });
    }
    // Runs a reader over the text; the input error's text, or "" without one.
    template <class R>
    static std::string ReadText(const std::string& text, R read) {
        return quarn::test::ReadTextError(text, read);
    }
    // Reads the TSHIP blocks of the text into the ship as the scene reader
    // does: "TSHIP" and the id, then the body.
    static std::string ReadBlocks(TShip* s, const std::string& text) {
        return ReadText(text, [&](CVReader* r) {
            char tok[TOKEN_BUFFER_SIZE];
            while (r->NextToken(tok) == TOKEN_IDENTIFIER) {
                EXPECT_STREQ(tok, "TSHIP");
                r->ReadInteger();
                s->ReadState(r);
            }
        });
    }
    // The body of one state block for the ship, read as the reader takes it.
    static std::string ReadBody(TShip* s, const std::string& body) {
        return ReadText("\n" + body + "\nEND\n", [&](CVReader* r) { s->ReadState(r); });
    }

    // A fresh battle ship of the same campaign ship that takes over the
    // ids of the ship and its devices (as a loaded battle's ships have the
    // saved ids); the old ship gets new ones.
    TShip* FreshTwin(TShip* s) {
        auto* f = new TShip;
        EXPECT_TRUE(f->Init(scene_.get(), s->uShip));
        EXPECT_TRUE(f->PrepareTree());  // the shield bubble and the other effects
        f->LaunchRecord = s->LaunchRecord;  // comes with the carrier's shot
        f->CraftKind = s->CraftKind;
        std::vector<uint32_t> ids{s->GetID()};
        for (TDevice* d = s->FirstDevice(); d; d = d->Next) ids.push_back(d->GetID());
        s->SetID(0);
        if (s->OwnVars) s->OwnVars->SetID(0);
        for (TDevice* d = s->FirstDevice(); d; d = d->Next) d->SetID(0);
        f->SetID(ids[0]);
        size_t i = 1;
        for (TDevice* d = f->FirstDevice(); d && i < ids.size(); d = d->Next) d->SetID(ids[i++]);
        return f;
    }

    quarn::test::TempDir tmp_;
};

// ---------------------------------------------------------------- a battle in mid-fight

// Two fleets of three close on each other and fire, a hauler docks at its
// depot, the carrier's fighters attack and a wreck's crew flies its boats
// to a tender: the battle of the ship tests' golden summary, stopped after
// 30 seconds.
TEST_F(ShipSave, EveryShipOfABattleInMidFightReadsBackIntoAFreshShipAndWritesAlike) {
    Rand15Seed(2030);
    universe_->AISystem.Inactive = true;
    universe_->Scanning.NoScan = true;
    struct Entry {
        const char* name;
        int cls, race;
        float x, z;
        std::initializer_list<int> devices;
    } entries[] = {
        {"Orun Lance", 1, 1, -1500, 0, {1, 10, 3, 4, 7, 8, 9}},
        {"Orun Spear", 1, 1, 0, 0, {1, 10, 3, 4, 7, 8, 9}},
        {"Orun Bastion", 2, 1, 1500, 0, {1, 1, 11, 3, 4, 5, 7, 8, 9}},
        {"Kesh Fang", 1, 2, -1500, 8000, {1, 10, 3, 4, 7, 8, 9}},
        {"Kesh Claw", 1, 2, 0, 8000, {1, 10, 3, 4, 7, 8, 9}},
        {"Kesh Maw", 2, 2, 1500, 8000, {1, 1, 11, 3, 4, 5, 7, 8, 9}},
        {"Orun Depot", 4, 1, -12000, -6000, {}},
        {"Orun Hauler", 3, 1, -9000, -6000, {3, 4, 8, 9}},
        {"Orun Carrier", 2, 1, 0, -3000, {20, 3, 4, 7, 8, 9}},
        {"Kesh Wreck", 2, 2, 9000, 14000, {4, 8, 9}},
        {"Kesh Tender", 1, 2, 9000, 17000, {4, 8, 9}},
    };
    for (const Entry& e : entries) {
        UShip* u = ShipAt(e.cls, e.race, e.name, Vector3(e.x, 0, e.z));
        for (int d : e.devices) ASSERT_NE(u->InstallDevice(d, 0), nullptr) << e.name << " device " << d;
    }
    if (!::EfxBase) ASSERT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
    TScene* scene = Build();
    auto ship = [&](const char* name) -> TShip* {
        for (TShip* s = scene->Ships.First; s; s = s->Next)
            if (s->uShip && s->uShip->Name == name) return s;
        return nullptr;
    };
    for (TShip* s = scene->Ships.First; s; s = s->Next) {
        for (int race : {1, 2}) s->Detected[race] = s->LastDetected[race] = 1, s->Identified[race] = 1;
        if (TShield* sh = s->ShieldDevice) sh->SetActive(true, false);
    }
    const char* const fleets[2][3] = {{"Orun Lance", "Orun Spear", "Orun Bastion"},
                                      {"Kesh Fang", "Kesh Claw", "Kesh Maw"}};
    for (int side = 0; side < 2; ++side)
        for (const char* name : fleets[side]) {
            TShip* s = ship(name);
            TShip* target = ship(fleets[1 - side][0]);
            ASSERT_TRUE(s && target);
            s->CloseShip(target, 2, false);
            for (TDevice* d = s->FirstDevice(); d; d = d->Next)
                if (TWeapon* w = d->Category == 1 ? d->AsTWeapon() : nullptr) {
                    w->SetActive(true, false);
                    w->SetTarget(target, false);
                }
        }
    ship("Orun Hauler")->ActivateBestEngine();
    ship("Orun Hauler")->RequestDock(ship("Orun Depot"));
    TWeapon* bay = nullptr;
    for (TDevice* d = ship("Orun Carrier")->FirstDevice(); d && !bay; d = d->Next)
        if (TWeapon* w = d->AsTWeapon(); w && w->IsSquadron()) bay = w;
    ASSERT_NE(bay, nullptr);
    bay->SetMode(Squad_Attack, ship("Kesh Maw"), false);
    // The wreck's crew (and captain) take to the boats after five seconds.
    TShip* wreck = ship("Kesh Wreck");
    auto* captain = new UNPC;
    ASSERT_TRUE(captain->Init());
    ASSERT_TRUE(captain->SetParent(wreck->uShip, -1));
    captain->XP = 90;
    const float period = universe_->EnergySystem.Period;
    for (int step = 0; step < int(30.0f / period); ++step) {
        if (step == int(5.0f / period)) wreck->SetHullDamage(0.95f * wreck->HPmax());
        scene->Process(period);
    }

    std::vector<TShip*> ships;
    for (TShip* s = scene->Ships.First; s; s = s->Next) ships.push_back(s);
    for (TShip* s = scene->RemovedShips.First; s; s = s->Next) ships.push_back(s);
    std::vector<std::string> texts;
    for (TShip* s : ships) texts.push_back(Saved(s));

    // The battle is in mid-fight: damage taken, closing orders, fighters out.
    int damaged = 0, closing = 0, craft = 0, docking = 0, boats = 0;
    for (TShip* s : ships) {
        damaged += s->State.Damage > 0;
        closing += s->NumClosing > 0;
        craft += s->LaunchRecord != nullptr;
        docking += s->State.Docking != 0;
        boats += s->TransportedLostShip != nullptr;
    }
    EXPECT_GT(damaged, 0);
    EXPECT_GT(closing, 0);
    EXPECT_GT(craft, 0);
    EXPECT_GT(boats, 0) << "the wreck's boats are under way";

    for (size_t i = 0; i < ships.size(); ++i) {
        TShip* s = ships[i];
        SCOPED_TRACE(s->uShip ? s->uShip->Name : "craft");
        const std::string& text = texts[i];
        // A launched craft's block has none of the ship keywords, but the
        // common part, its motions and its devices.
        const bool isCraft = s->LaunchRecord != nullptr;
        for (const char* kw : {"\tGUIDE\r\n", "\tLetters ", "\tSecurity ", "\tPlayerCommandBehaviour "})
            EXPECT_EQ(text.find(kw) != std::string::npos, !isCraft) << kw;
        for (const char* kw : {"\tDelUShip ", "\tSquadronIndex ", "\tSTATE\r\n", "\tERGSYS\r\n", "\tAttPos {",
                               "\tMvRotDev {", "\tRBehav "})
            EXPECT_NE(text.find(kw), std::string::npos) << kw;
        EXPECT_EQ(text.find("\tTransportedXP ") != std::string::npos, isCraft);
        // A boat names the lost ship it left by its place in the battle's list.
        EXPECT_EQ(text.find("\tTransportedLostShip 0\r\n") != std::string::npos, s->TransportedLostShip != nullptr);
        if (s->FirstDevice()) EXPECT_NE(text.find("\tTDEVICE 0x"), std::string::npos);
        // No dock lines while not docking.
        EXPECT_EQ(text.find("\t\tDockTarget ") != std::string::npos, s->State.Docking != 0);

        if (!s->uShip) continue;
        TShip* fresh = FreshTwin(s);
        ASSERT_EQ(ReadBlocks(fresh, text), "");
        EXPECT_EQ(Saved(fresh), text);
        EXPECT_EQ(fresh->State.Damage, s->State.Damage);
        EXPECT_EQ(fresh->NumClosing, s->NumClosing);
        EXPECT_EQ(fresh->MvPos.Position.x, s->MvPos.Position.x);
        fresh->LaunchRecord = nullptr;
        fresh->DelUShip = 0;
    }
    EXPECT_GT(docking + closing, 0);
}

// ---------------------------------------------------------------- the reader's rules

class ShipSaveRules : public ShipSave {
protected:
    void SetUp() override {
        ShipSave::SetUp();
        if (HasFatalFailure()) return;
        ShipAt(1, 1, "Alpha");
        ShipAt(2, 2, "Beta", Vector3(2000, 0, 0));
        Build();
        a_ = scene_->Ships.First;
        b_ = a_ ? a_->Next : nullptr;
        ASSERT_TRUE(a_ && b_);
    }
    std::string Id(const Vars* v) const {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", v->GetID());
        return text;
    }
    TShip* a_ = nullptr;
    TShip* b_ = nullptr;
};

TEST_F(ShipSaveRules, ClosingOrdersWhoseObjectIsGoneBecomeNoOrder) {
    const std::string b = Id(b_);
    struct Case {
        std::string closing;
        uint32_t mode;
        const char* error;
    } cases[] = {
        {"Mode 2\n Strength 1\n Ship " + b + "\n Range 3", 2, ""},
        {"Mode 2\n Strength 1\n Ship 0\n Range 3", 0, ""},
        {"Mode 1\n Strength 1\n TerrCenter " + b + "\n TerrMinRad 10\n TerrMaxRad 20", 1, ""},
        {"Mode 1\n Strength 1\n TerrCenter 0", 0, ""},
        // Once mode 0, the territory's radius belongs to no mode.
        {"Mode 1\n Strength 1\n TerrCenter 0\n TerrMinRad 10", 0, "Invalid keyword"},
        {"Mode 5\n AbsPos 1 2 3", 5, ""},
        {"Mode 5\n Ship " + b, 5, "Invalid keyword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closing);
        const std::string error = ReadBody(a_, "STATE\nCLOSING\n" + c.closing + "\nEND\nEND");
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (*c.error) {
            EXPECT_NE(error.find("File: battle.sav"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(error, "");
        ASSERT_EQ(a_->NumClosing, 1);
        EXPECT_EQ(a_->Closing[0].Mode, c.mode);
    }
}

TEST_F(ShipSaveRules, BadInputIsAnInputErrorNamingTheLine) {
    std::string guides, closings;
    for (int i = 0; i < 31; ++i) guides += "GUIDE\nType 0\nEND\n";
    for (int i = 0; i < 11; ++i) closings += "CLOSING\nMode 5\nEND\n";
    ASSERT_GE(b_->NumGuides, 1);
    const std::string past = std::to_string(b_->NumGuides);
    struct Case {
        std::string body;
        const char* error;
    } cases[] = {
        {"Letters 0 52 53;", "Value out of range"},
        {"Letters -1;", "Value out of range"},
        {"STATE\nDockGuide 0\nEND", "No dock target"},
        {"STATE\nDockTarget " + Id(a_) + "\nEND", "Invalid dock target"},
        {"STATE\nDockTarget " + Id(b_) + "\nDockGuide " + past + "\nEND", "Invalid guide index"},
        {"STATE\nDockTarget " + Id(b_) + "\nDockGuide 30\nEND", "Invalid guide index"},
        {guides, "Too many guides"},
        {"STATE\n" + closings + "END", "Too many closings"},
        {"STATE\nManeuver 0\nEND", "Invalid maneuver ID"},
        {"STATE\nManeuver 10\nEND", "Invalid maneuver ID"},
        {"NavigPoint 65 " + Id(b_), "Invalid race ID"},
        {"NavigPoint 3 0", "No object"},
        {"TargetedBy 0x0FFFFFF0", "Object not found"},
        {"TDEVICE 0", "No object"},
        {"TDEVICE " + Id(b_), "Device not found"},
        {"ERGSYS\nConsumptionType 0 1 2 3;\nEND", "Value out of range"},
        {"ERGSYS\nConsumptionType 0 0 0 0 0 0;\nEND", "Too many values"},
        {"ERGSYS\nAutoConsType 5;\nEND", "Id out of range"},
        {"TransportedCaptain " + Id(b_), "Not the expected object type"},
        {"Areas 20;", "Id out of range"},
        {"Order 5", "Not a string"},
        {"Damage 1", "Invalid keyword"},
        {"CrewPoints 01 02", "Not the expected symbol"},
        {"MicroJumpArea 1 2 3 4 5", "Not"},
        {"7", "Not an identifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string error = ReadBody(a_, c.body);
        EXPECT_NE(error.find("File: battle.sav\n"), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("Description: ") + c.error), std::string::npos) << error;
    }
    // "Active" at the very end of the data.
    const std::string error = ReadText("Active", [&](CVReader* r) { a_->ReadState(r); });
    EXPECT_NE(error.find("Unexpected end of file"), std::string::npos) << error;
    EXPECT_EQ(a_->Active, 0);
}

// The shield state goes to the ship's bubble; a ship without one finds it
// bad data (an input error, not the end of the program).
TEST_F(ShipSaveRules, ShieldStateGoesToTheBubbleAndNeedsOne) {
    ASSERT_EQ(a_->Shield, nullptr);
    const std::string error = ReadBody(a_, "Security 2\nShieldState 1 0.5");
    EXPECT_NE(error.find("File: battle.sav\nLine: 3\n"), std::string::npos) << error;
    EXPECT_NE(error.find("Description: No shield bubble"), std::string::npos) << error;

    auto* bubble = new SShield();
    ASSERT_TRUE(bubble->Init(scene_.get(), a_, 1.047198f, false));
    ASSERT_EQ(a_->Shield, bubble);
    ASSERT_EQ(ReadBody(a_, "ShieldState 1 0.5"), "");
    EXPECT_EQ(bubble->Shown, 1);
    EXPECT_EQ(bubble->Fade, 0.5f);
    const std::string text = Written([&](CVFile* f) { a_->WriteState(f, ""); });
    EXPECT_NE(text.find("\tShieldState 1 0.5\r\n"), std::string::npos);
}

TEST_F(ShipSaveRules, ValuesReadBackAsTheyWereMeant) {
    // OutRot0 90 0 0: a yaw of minus a quarter turn, written back alike.
    ASSERT_EQ(ReadBody(a_, "GUIDE\nType 1\nOutRot0 90 0 0\nShip " + Id(b_) + "\nEND"), "");
    ASSERT_EQ(a_->NumGuides, 1);
    EXPECT_NEAR(a_->Guides[0].OutRot0[1], -std::numbers::pi / 2, 1e-6);
    EXPECT_EQ(a_->Guides[0].OutRot0[0], 0);
    EXPECT_EQ(a_->Guides[0].Ship, b_);
    const std::string guide = Written([&](CVFile* f) { WriteGuideBlock(a_->Guides[0], f, ""); });
    EXPECT_NE(guide.find("\tOutRot0 90 0 0\r\n"), std::string::npos) << guide;

    // CrewPoints: bytes past 16 are skipped; the count and tallies are
    // little-endian.
    ASSERT_EQ(ReadBody(a_, "CrewPoints { 07 00 00 00 00 00 80 3F 00 00 00 40 00 00 40 40 FF FF }"), "");
    EXPECT_EQ(a_->CrewPoints.Count, 7);
    EXPECT_EQ(a_->CrewPoints.Tally[0], 1.0f);
    EXPECT_EQ(a_->CrewPoints.Tally[2], 3.0f);

    // A docking state selects a guide of the target; id sets replace.
    ASSERT_EQ(ReadBody(a_, "STATE\nDocking 1\nDockTarget " + Id(b_) + "\nDockGuide 0\nDockOpen 1\nEND\n"
                           "Detected 3 64;\nLetters 4 5;\nSelected\nPreloaded"),
              "");
    EXPECT_EQ(a_->State.DockTarget, b_);
    EXPECT_EQ(a_->State.DockGuide, 0);
    EXPECT_TRUE(a_->State.DockOpen);
    a_->State = TShipState{};  // the hand-made dock state has no guide behind it
    EXPECT_EQ(a_->Detected[3] + a_->Detected[64], 2);
    EXPECT_EQ(a_->Detected[1], 0);
    EXPECT_EQ(a_->Letters[0] * 10 + a_->Letters[1], 45);
    EXPECT_EQ(scene_->Selection.First, a_);
    EXPECT_EQ(a_->Preloaded, 1);
    EXPECT_EQ(scene_->RemovedShips.First, a_);
    // Keywords in any case.
    ASSERT_EQ(ReadBody(a_, "speedfactor 0.25\nrbehav 3"), "");
    EXPECT_EQ(a_->SpeedFactor, 0.25f);
    EXPECT_EQ(a_->RBehav, 3);
}

TEST_F(ShipSaveRules, TheTwoBlocksReadInEitherOrder) {
    a_->SetVar("shield_alarm", 4);
    a_->State.Damage = 0.5f;
    a_->CloseShip(b_, 3, false);
    a_->LongRangeDirSet = true;
    a_->LongRangeDir = Vector3{0, 0, 1};
    a_->State.Formed = true;
    a_->FormTime = 0.5f;
    // A gate passage and a long-range jump saved while under way.
    a_->JumpProgress = 0.25f;
    a_->LongRangeProgress = 1.5f;
    const std::string vars = Written([&](CVFile* f) { a_->WriteVarsBlock(f, ""); });
    const std::string state = Written([&](CVFile* f) { a_->WriteState(f, ""); });
    for (const std::string& text : {vars + state, state + vars}) {
        TShip* fresh = FreshTwin(a_);
        ASSERT_EQ(ReadBlocks(fresh, text), "");
        float alarm = 0;
        EXPECT_TRUE(fresh->GetVar("shield_alarm", alarm));
        EXPECT_EQ(alarm, 4);
        EXPECT_EQ(fresh->State.Damage, 0.5f);
        EXPECT_TRUE(fresh->LongRangeDirSet);
        EXPECT_EQ(fresh->FormTime, 0.5f);
        EXPECT_EQ(fresh->JumpProgress, 0.25f);
        EXPECT_EQ(fresh->LongRangeProgress, 1.5f);
        EXPECT_EQ(Written([&](CVFile* f) { fresh->WriteState(f, ""); }), state);
        a_ = fresh;
    }
}

// What the steps keep between them besides the fields above: the local
// matrix (with the sway, not the campaign ship's placement that Init
// makes), the entity's velocity and acceleration, the last period step's energy, shield and repair values and the
// hold around a gate jump read back bit for bit; a block without those
// lines (an older save) leaves them as the ship had them.
TEST_F(ShipSaveRules, WhatTheStepsKeepBetweenThemReadsBackBitForBit) {
    static const char* const kStepLines[] = {"\tLocalMatrix ",   "\tEntityVelocity ", "\tEnergyState ",
                                             "\tShieldFactors ", "\tRepairState ",    "\tHoldState "};
    auto fields = [](TShip* s) {
        std::vector<float*> f{&s->TotalReserve,     &s->CategoryOutput[2], &s->Consumption[4], &s->ActiveShieldFactor,
                              &s->ShieldDefense[3], &s->RepairDamageSum,   &s->RepairDisabClock, &s->RepairCapacity,
                              &s->PrevDamage,       &s->HoldTime,          &s->HoldPoint.z,
                              &s->Velocity.y,       &s->Acceleration.z};
        for (auto& row : s->Local.m)
            for (float& v : row) f.push_back(&v);
        return f;
    };
    auto bits = [&](TShip* s) {
        std::vector<uint32_t> out;
        for (float* v : fields(s)) {
            uint32_t b;
            std::memcpy(&b, v, 4);
            out.push_back(b);
        }
        return out;
    };
    int i = 0;
    for (float* v : fields(a_)) *v = (++i % 4 == 0) ? -0.0f : std::nextafter(float(i) / 3, 0.0f) * (i % 3 ? 1 : -1);
    const std::string text = Written([&](CVFile* f) { a_->WriteState(f, ""); });
    for (const char* kw : kStepLines)
        EXPECT_NE(text.find(kw), std::string::npos) << kw;

    TShip* fresh = FreshTwin(a_);
    ASSERT_NE(bits(fresh), bits(a_));
    ASSERT_EQ(ReadBlocks(fresh, text), "");
    EXPECT_EQ(bits(fresh), bits(a_));
    EXPECT_EQ(Written([&](CVFile* f) { fresh->WriteState(f, ""); }), text);

    std::string older;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at) + 1;
        const std::string line = text.substr(at, end - at);
        bool step = false;
        for (const char* kw : kStepLines)
            step |= line.rfind(kw, 0) == 0;
        if (!step) older += line;
        at = end;
    }
    TShip* twin = FreshTwin(fresh);
    const std::vector<uint32_t> made = bits(twin);
    ASSERT_EQ(ReadBlocks(twin, older), "");
    EXPECT_EQ(bits(twin), made);
}

// One writer of the variables block serves the battle's save and the ship
// alone: it names the campaign ship and its devices (a battle built anew
// finds its ships and devices by them), writes the same text every time
// and takes no object id for a ship without own variables, and reading an
// empty own-variables block makes none.
TEST_F(ShipSaveRules, TheVariablesBlockNamesTheCampaignShipAndWritesAlikeEveryTime) {
    ASSERT_EQ(a_->OwnVars, nullptr);
    ASSERT_NE(a_->InstallDevice(1, 0), nullptr);
    ASSERT_NE(a_->InstallDevice(3, 0), nullptr);
    const auto vars = [&](TShip* s) { return Written([&](CVFile* f) { s->WriteVarsBlock(f, ""); }); };
    const std::string text = vars(a_);
    EXPECT_EQ(text.rfind("\r\nTSHIP " + Id(a_->uShip) + "\r\n", 0), 0u) << text;
    for (TDevice* d = a_->FirstDevice(); d; d = d->Next)
        EXPECT_NE(text.find("\tTDEVICE " + Id(d->UDev) + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(vars(a_), text) << "a second save takes no new id";

    a_->SetVar("shield_alarm", 3);
    const std::string owned = vars(a_);
    const uint32_t deviceId = a_->FirstDevice()->Next->GetID();
    TShip* fresh = FreshTwin(a_);
    fresh->FirstDevice()->Next->SetID(0);  // found by its campaign device, it gets its id back
    ASSERT_EQ(ReadBlocks(fresh, text), "");
    EXPECT_EQ(fresh->OwnVars, nullptr) << "an empty block makes no own variables";
    EXPECT_EQ(fresh->FirstDevice()->Next->GetID(), deviceId);
    ASSERT_EQ(ReadBlocks(fresh, owned), "");
    float value = 0;
    EXPECT_TRUE(fresh->GetVar("shield_alarm", value));
    EXPECT_EQ(value, 3);
    EXPECT_EQ(vars(fresh), owned);
}

// ---------------------------------------------------------------- byte images

TEST(ShipSaveImages, SteeringAndMotionImagesHaveTheirFixedLittleEndianLayout) {
    DriftField field;
    field.Count = 2;
    field.Entries[1].Active = true;
    field.Entries[1].Centre = Vector3{1.0f, 2.0f, 3.0f};
    field.Entries[99].Swirl = -2.0f;
    field.Velocity = Vector3{0, 0, 0.5f};
    uint8_t image[kSteeringImageSize];
    std::memset(image, 0xCD, sizeof image);
    EncodeSteering(field, image);
    // count, then 36 bytes per entry (flags, centre, radii, strength, swirl)
    // and the base drift, speed, position and velocity.
    const uint8_t count[] = {2, 0, 0, 0}, active[] = {1, 0, 0, 0}, one[] = {0, 0, 0x80, 0x3F},
                  minusTwo[] = {0, 0, 0, 0xC0}, half[] = {0, 0, 0, 0x3F};
    EXPECT_EQ(std::memcmp(image, count, 4), 0);
    EXPECT_EQ(std::memcmp(image + 4 + 36, active, 4), 0);
    EXPECT_EQ(std::memcmp(image + 4 + 36 + 4, one, 4), 0);
    EXPECT_EQ(std::memcmp(image + 4 + 99 * 36 + 32, minusTwo, 4), 0);
    EXPECT_EQ(std::memcmp(image + kSteeringImageSize - 4, half, 4), 0);
    DriftField back;
    DecodeSteering(image, &back);
    EXPECT_EQ(back.Count, 2);
    EXPECT_TRUE(back.Entries[1].Active);
    EXPECT_FALSE(back.Entries[1].Repels);
    EXPECT_EQ(back.Entries[1].Centre.z, 3.0f);
    EXPECT_EQ(back.Entries[99].Swirl, -2.0f);
    EXPECT_EQ(back.Velocity.z, 0.5f);
    // A count past the table is kept within it.
    image[0] = 0xFF, image[1] = 0x7F;
    DecodeSteering(image, &back);
    EXPECT_EQ(back.Count, DriftField::kMaxEntries);

    CamMotion m;
    m.Linear = true;
    m.MoveTo(2.0f, Vector3{10, 0, 0}, Vector3{0, 0, 0});
    m.Update(0.5f);
    uint8_t motion[kMotionImageSize];
    EncodeMotion(m, motion);
    EXPECT_EQ(std::memcmp(motion, active, 4), 0);                          // Linear
    const uint8_t ten[] = {0, 0, 0x20, 0x41};
    EXPECT_EQ(std::memcmp(motion + 16 + 3 * 12, ten, 4), 0);              // TargetPos.x
    CamMotion n;
    DecodeMotion(motion, &n);
    uint8_t again[kMotionImageSize];
    EncodeMotion(n, again);
    EXPECT_EQ(std::memcmp(motion, again, kMotionImageSize), 0);
    EXPECT_EQ(n.Position.x, m.Position.x);
    EXPECT_EQ(n.TargetPos.x, 10.0f);
    // Both step on alike.
    m.Update(0.5f), n.Update(0.5f);
    EXPECT_EQ(n.Position.x, m.Position.x);
}

}  // namespace
