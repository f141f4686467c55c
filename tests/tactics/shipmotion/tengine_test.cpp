// Engine devices: switching the active engine (same state, broken engine,
// dying ship, engine A to B with its order, the energy crisis of switching
// on, a client's request), micro-jump engines (never the active engine,
// the mission's veto, too little reserve, the client's record) and the
// "engine" property. The demo universe plus three engine types of the
// test's own.
#include <cstring>

#include "tactics/ship/shipfixture.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "tactics/shipmotion/tengine.h"
#include "tactics/warnings/twarnings.h"

namespace {

using namespace shiptest;

// These numbers must match the DEVICETYPE headers in the text that SetUp loads. They serve both as
// indices into DeviceTypes and as the IDs EngineOf searches for.
constexpr int kDriveA = 450, kDriveB = 451, kJumpDrive = 452;

// Mounts two ordinary drives and one micro-jump drive on one ship and hands each test the three
// with everything switched off. Drive A has no Crisis entry while B has 25, so tests can tell a
// switch that costs energy from one that does not.
class EngineTest : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        if (HasFatalFailure()) return;
        const std::string types =
            "DEVICETYPE 450\n\tName \"TestDriveA\"\n\tCategory 3\n\tSets 40 ;\n\tEnergyIn 5\n\tVelocityFactor 100\nDEVICETYPE\n"
            "DEVICETYPE 451\n\tName \"TestDriveB\"\n\tCategory 3\n\tSets 40 ;\n\tCrisis 25\n\tEnergyIn 5\n"
            "\tVelocityFactor 120\nDEVICETYPE\n"
            "DEVICETYPE 452\n\tName \"TestJumpDrive\"\n\tCategory 3\n\tSets 51 ;\n\tJump\n\tEnergyIn 30\n\tCrisis 10\nDEVICETYPE\n";
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("types.ini", types.data(), types.size()));
        // The types must be read before ShipWith runs, because the ship is fitted with them by
        // number. The two checks below confirm the parsing: Crisis 25 in the text is held as the
        // fraction 0.25, and the bare word Jump sets a flag.
        universe_->ReadSections(&r);
        ASSERT_FLOAT_EQ(universe_->DeviceTypes[kDriveB].Crisis, 0.25f);
        ASSERT_TRUE(universe_->DeviceTypes[kJumpDrive].v.engine.Jump);

        ship_ = ShipWith(2, 1, {kDriveA, kDriveB, kJumpDrive, 1});
        a_ = EngineOf(kDriveA);
        b_ = EngineOf(kDriveB);
        jump_ = EngineOf(kJumpDrive);
        ASSERT_TRUE(a_ && b_ && jump_);
        // Every engine off and nothing recorded, events on.
        for (TEngine* e : {a_, b_, jump_}) {
            // The result is ignored on purpose: switching off an engine that is already off
            // returns false.
            e->SetActive(false, false);
            e->Enabled = 1;
            e->ActivateEventsEnabled = 1;
        }
        // This comes after the loop because switching an active engine off leaves it in
        // LatestEngine and may raise an event. Cleared earlier, those traces would leak into the
        // tests.
        ship_->Engine = ship_->LatestEngine = nullptr;
        battle_->events.clear();
    }
    // Walks the ship's device list and returns the first device of that type as an engine, or null
    // if none is fitted; SetUp asserts on all three results.
    TEngine* EngineOf(int type) {
        for (TDevice* d = ship_->FirstDevice(); d; d = d->Next)
            if (d->UDev && d->UDev->Type && d->UDev->Type->ID == type) return d->AsTEngine();
        return nullptr;
    }
    // Builds the five bytes expected for a switching record: the number 3060 low byte first (0xF4,
    // 0x0B), the low 16 bits of the device id in the same order, then 1 for on or 0 for off.
    static std::vector<uint8_t> Activation(TDevice* d, bool on) {
        const uint16_t unit = uint16_t(d->GetID() & 0xFFFF);
        return {uint8_t(3060 & 0xFF), uint8_t(3060 >> 8), uint8_t(unit & 0xFF), uint8_t(unit >> 8), uint8_t(on)};
    }

    TShip* ship_ = nullptr;
    TEngine *a_ = nullptr, *b_ = nullptr, *jump_ = nullptr;
};

TEST_F(EngineTest, EnginesAreEngineDevices) {
    EXPECT_EQ(a_->Type, ENT_TENGINE);
    float v = 0;
    EXPECT_TRUE(a_->GetVar("engine", v));
    EXPECT_EQ(v, 1.0f);
    v = 0;
    EXPECT_TRUE(jump_->GetVar("ENGINE", v));
    EXPECT_EQ(v, 1.0f);
    // A longer name that merely starts with the property's name must not match.
    EXPECT_FALSE(a_->GetVar("engines", v));
    TDevice* weapon = DeviceOfCategory(ship_, 1);
    ASSERT_NE(weapon, nullptr);
    EXPECT_FALSE(weapon->GetVar("engine", v)) << "only engines have the property";
}

TEST_F(EngineTest, SwitchingToTheCurrentStateDoesNothing) {
    RecordingNet net;
    SetTNetLink(&net);
    // B serves as a marker here: a switch-off of A that really ran would overwrite LatestEngine
    // with A.
    ship_->LatestEngine = b_;
    EXPECT_FALSE(a_->SetActive(false, false));
    EXPECT_EQ(ship_->LatestEngine, b_);
    EXPECT_TRUE(a_->SetActive(true, false));
    // Drops what the genuine switch-on produced, so the empty checks below speak only for the
    // repeated call.
    net.appended.clear();
    battle_->events.clear();
    ship_->LatestEngine = b_;
    EXPECT_FALSE(a_->SetActive(true, false));
    EXPECT_EQ(ship_->LatestEngine, b_) << "no switching at all";
    EXPECT_EQ(ship_->Engine, a_);
    EXPECT_TRUE(net.appended.empty());
    EXPECT_TRUE(battle_->events.empty());
}

TEST_F(EngineTest, SwitchingBOnWhileAIsActiveSwitchesAOffFirst) {
    RecordingNet net;
    SetTNetLink(&net);
    ASSERT_TRUE(a_->SetActive(true, false));
    EXPECT_EQ(ship_->Engine, a_);
    EXPECT_TRUE(a_->UDev->Active);
    net.appended.clear();
    battle_->events.clear();

    ASSERT_TRUE(b_->SetActive(true, false));
    EXPECT_EQ(ship_->Engine, b_);
    // A got here through its own switch-off, which runs inside B's switch-on. That is also why A's
    // off record and event come before B's.
    EXPECT_EQ(ship_->LatestEngine, a_);
    EXPECT_FALSE(a_->UDev->Active);
    EXPECT_TRUE(b_->UDev->Active);
    ASSERT_EQ(net.appended.size(), 2u);
    EXPECT_EQ(net.appended[0], Activation(a_, false));
    EXPECT_EQ(net.appended[1], Activation(b_, true));
    ASSERT_EQ(battle_->events.size(), 2u);
    EXPECT_EQ(battle_->events[0].name, "DeviceDeactivated");
    // The event carries the device id as raw bits inside a float, so it is compared by bits and
    // not by numeric value.
    EXPECT_EQ(FloatToBits(battle_->events[0].device), a_->GetID());
    EXPECT_EQ(battle_->events[1].name, "DeviceActivated");

    ASSERT_TRUE(b_->SetActive(false, false));
    EXPECT_EQ(ship_->Engine, nullptr);
    EXPECT_EQ(ship_->LatestEngine, b_);
}

TEST_F(EngineTest, SwitchingOnCostsTheCrisisShareOfTheEnergyLevel) {
    struct Case {
        bool crisisEnabled;
        bool engineB;
        float level;
    } cases[] = {
        {true, true, 0.6f},   // crisis 0.25 at 0.8
        {true, false, 0.8f},  // crisis 0: untouched
        {false, true, 0.8f},  // crises disabled
    };
    for (const Case& c : cases) {
        TEngine* e = c.engineB ? b_ : a_;
        SCOPED_TRACE(e->UDev->Type->Name);
        // Both drives go off before the level is set, so each case starts with no active engine
        // and exactly 0.8.
        for (TEngine* x : {a_, b_}) x->SetActive(false, false);
        ship_->CrisisEnabled = c.crisisEnabled;
        ship_->EnergyLevel = 0.8f;
        ASSERT_TRUE(e->SetActive(true, false));
        // The crisis is a share of the current level, not a fixed amount: 0.8 * (1 - 0.25) = 0.6,
        // whereas plain subtraction would give 0.55.
        EXPECT_FLOAT_EQ(ship_->EnergyLevel, c.level);
        ASSERT_TRUE(e->SetActive(false, false));
        EXPECT_FLOAT_EQ(ship_->EnergyLevel, c.level) << "switching off costs nothing";
    }
}

TEST_F(EngineTest, ABrokenEngineOrADyingShipSwitchesNothingOn) {
    RecordingNet net;
    SetTNetLink(&net);
    a_->Condition = 1;
    EXPECT_FALSE(a_->SetActive(true, false));
    EXPECT_FALSE(a_->UDev->Active);
    EXPECT_EQ(ship_->Engine, nullptr);
    a_->Condition = 0;
    ASSERT_TRUE(a_->SetActive(true, false));
    a_->Condition = 2;
    EXPECT_TRUE(a_->SetActive(false, false)) << "switching off is not refused";
    EXPECT_EQ(ship_->Engine, nullptr);

    // B is made intact so that the ship's DestructionState is the only reason left for refusing
    // it.
    b_->Condition = 0;
    ship_->DestructionState = 0.5f;
    net.appended.clear();
    EXPECT_FALSE(b_->SetActive(true, false));
    EXPECT_FALSE(jump_->SetActive(true, false));
    EXPECT_FALSE(b_->UDev->Active);
    EXPECT_EQ(ship_->Engine, nullptr);
    // Still A from its switch-off above; a refused switch-on must not touch this field.
    EXPECT_EQ(ship_->LatestEngine, a_);
    EXPECT_TRUE(net.appended.empty());
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(EngineTest, AClientSendsItsRequestAndChangesNothing) {
    RecordingNet net;
    net.host = false;
    net.client = true;
    SetTNetLink(&net);
    // The request returns true although nothing changes locally, so on a client the result does
    // not mean that the engine is running.
    EXPECT_TRUE(a_->SetActive(true, true));
    EXPECT_FALSE(a_->UDev->Active);
    EXPECT_EQ(ship_->Engine, nullptr);
    EXPECT_EQ(ship_->LatestEngine, nullptr);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0], Activation(a_, true));

    // A micro-jump engine sends its record whoever asks, and nothing else.
    net.sent.clear();
    ship_->EnergyLevel = 0.8f;
    // Unlike the drive above, this call returns false even though its record went out. Had the
    // jump run here, its crisis of 10 percent would have lowered the level from 0.8 to 0.72.
    EXPECT_FALSE(jump_->SetActive(true, false));
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0], Activation(jump_, true));
    EXPECT_FALSE(jump_->UDev->Active);
    EXPECT_EQ(ship_->Engine, nullptr);
    EXPECT_FLOAT_EQ(ship_->EnergyLevel, 0.8f);
    EXPECT_TRUE(net.appended.empty());
}

// Micro-jumps: a ship with an area and a reserve of 100 held by its weapon
// device; the mission's rules count the "MicroJumping" events, note the
// ship and answer U:veto.
class MicroJumpTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        // Index 1 is the radius that the refusal test sets to 0 to take the area away.
        ship_->MicroJumpRadius[0] = 100;
        ship_->MicroJumpRadius[1] = 1000;
        store_ = DeviceOfCategory(ship_, 1);
        ASSERT_NE(store_, nullptr);
        store_->UDev->Active = true;
        Reserve(100);
        rules_ = new cRuleSet();
        // The rule's return value is the answer to the jump, taken from U.veto. A test that never
        // sets U.veto gets its jumps allowed, and U.asked counts up from nothing to 1 on the first
        // event.
        ScriptTextReader reader(
            R"X(Rule Event MicroJumping Action "U.asked := U.asked + 1; U.jumper := E.ship; return(U.veto)" end)X",
            "mission.rules");
        rules_->Load(reader);
        saved_ = ActiveMissionRules;
        ActiveMissionRules = rules_;
    }
    void TearDown() override {
        // The global pointer is put back before the delete, so it never refers to freed rules.
        ActiveMissionRules = saved_;
        delete rules_;
        EngineTest::TearDown();
    }
    // Sets the device's reserve and the ship's total together, since a jump lowers both, and
    // resets ReserveChanged so that a later 1 can only come from the jump.
    void Reserve(float r) {
        store_->UDev->Reserve = r;
        ship_->TotalReserve = r;
        store_->ReserveChanged = 0;
    }
    float U(const char* name) { return global_->GetVarOrZero(name); }

    TDevice* store_ = nullptr;
    cRuleSet* rules_ = nullptr;
    cRuleSet* saved_ = nullptr;
};

TEST_F(MicroJumpTest, EachSwitchingOnJumpsOnceAndTheEngineStaysOff) {
    RecordingNet net;
    SetTNetLink(&net);
    ASSERT_TRUE(a_->SetActive(true, false));
    net.appended.clear();
    battle_->events.clear();
    // A marker again: A is active and B is latest, so a jump that went through normal engine
    // switching would disturb one or the other.
    ship_->LatestEngine = b_;
    for (int jump = 1; jump <= 2; ++jump) {
        EXPECT_TRUE(jump_->SetActive(true, false)) << "jump " << jump;
        EXPECT_FALSE(jump_->UDev->Active);
        EXPECT_EQ(ship_->Engine, a_) << "never the active engine";
        EXPECT_EQ(ship_->LatestEngine, b_);
        // Each jump takes the drive's EnergyIn of 30, so the reserve goes 100, 70, 40, in the
        // ship's total and in the weapon device alike.
        EXPECT_FLOAT_EQ(ship_->TotalReserve, 100.0f - 30.0f * jump);
        EXPECT_FLOAT_EQ(store_->UDev->Reserve, 100.0f - 30.0f * jump);
        EXPECT_EQ(store_->ReserveChanged, 1);
        EXPECT_EQ(U("asked"), float(jump));
    }
    EXPECT_EQ(FloatToBits(U("jumper")), ship_->GetID()) << "the event names the ship";
    // The jump's energy crisis lowers the ship's capacity, which the host
    // records (1130); no device switching is recorded.
    for (int id : RecordingNet::Ids(net.appended)) EXPECT_NE(id, 3060) << "no switching record";
    EXPECT_TRUE(battle_->events.empty()) << "no switching events";
}

TEST_F(MicroJumpTest, RefusalsLeaveReserveAndEnergyAlone) {
    struct Case {
        const char* what;
        float reserve;
        float veto;
        float areaRadius;
        int asked;  // events raised
    } cases[] = {
        {"the mission vetoes", 100, 1, 1000, 1},
        {"a veto of -1 is a veto too", 100, -1, 1000, 1},
        {"reserve below the need", 29.5f, 0, 1000, 0},
        {"no micro-jump area", 100, 0, 0, 0},
    };
    // The asked column also fixes the order of checks: a short reserve (29.5 against a need of 30)
    // or a missing area refuses before the event is raised, while a veto comes after it. Every
    // refusal must come before any payment.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reserve(c.reserve);
        ship_->MicroJumpRadius[1] = c.areaRadius;
        ship_->EnergyLevel = 0.9f;
        global_->SetVar("veto", c.veto);
        // The counter lives in the global variables and would otherwise carry over from the
        // previous case.
        global_->SetVar("asked", 0);
        EXPECT_FALSE(jump_->SetActive(true, false));
        EXPECT_EQ(U("asked"), float(c.asked));
        EXPECT_FLOAT_EQ(ship_->TotalReserve, c.reserve);
        EXPECT_FLOAT_EQ(store_->UDev->Reserve, c.reserve);
        EXPECT_EQ(store_->ReserveChanged, 0);
        EXPECT_FLOAT_EQ(ship_->EnergyLevel, 0.9f);
        EXPECT_FALSE(jump_->UDev->Active);
    }
}

TEST_F(MicroJumpTest, WithoutMissionRulesOrARunningBattleNoEventIsAsked) {
    // The veto stays set throughout, so a successful jump proves that the rule was not consulted.
    global_->SetVar("veto", 1);
    battle_->Running = false;
    EXPECT_TRUE(jump_->SetActive(true, false));
    EXPECT_EQ(U("asked"), 0);
    EXPECT_FLOAT_EQ(ship_->TotalReserve, 70);
    battle_->Running = true;
    // Only the global pointer is cleared; the fixture still owns the rules through rules_ and
    // deletes them in TearDown.
    ActiveMissionRules = nullptr;
    EXPECT_TRUE(jump_->SetActive(true, false));
    EXPECT_EQ(U("asked"), 0);
    // The second jump starts from the 70 left by the first, hence 40.
    EXPECT_FLOAT_EQ(ship_->TotalReserve, 40);
}

}  // namespace
