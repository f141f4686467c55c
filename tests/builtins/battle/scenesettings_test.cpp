// The battle's settings and screen control on a real battle: fades and
// their end events, the interface switches, experience rewards, time, the
// own race, swarms and the station, with the refusals of bad arguments.
#include <cmath>
#include <string>
#include <vector>

#include "../../basic/sound/fixtures.h"
#include "basic/files/vreader.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "battlefixture.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"

using namespace battletest;

namespace {

// Evaluates script lines against a battle of two ships of race 1 and then reads the scene's fields
// to see what each call did. SetUp places both campaign ships before Build, because the battle
// ships a_ and b_ are looked up from them afterwards. Several tests are tables of a line, the
// value it returns and the error or state expected. The rows of a table share one scene, so a row
// starts from whatever the rows before it left. Tests that point ActiveMissionRules or EfxBase at
// an object of their own put the old pointer back before that object goes.
class SceneSettings : public BattleBuiltins {
protected:
    void SetUp() override {
        BattleBuiltins::SetUp();
        // A fatal assertion returns only from the function it stands in, so the base's failure
        // must be checked here or setup would go on without its battle.
        if (HasFatalFailure()) return;
        own_ = ShipAt(1, 1, "Own");
        other_ = ShipAt(1, 1, "Other");
        Build();
        a_ = BattleShipOf(own_);
        b_ = BattleShipOf(other_);
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
    }
    UShip* own_ = nullptr;
    UShip* other_ = nullptr;
    TShip* a_ = nullptr;
    TShip* b_ = nullptr;
};

TEST_F(SceneSettings, AFadeArrivesAtTheNextStepWithoutDurationElseAtItsRate) {
    ASSERT_NE(scene_->Fade, nullptr);
    scene_->Fade->Alpha = 0;
    EXPECT_EQ(Eval("fadeScreen(1, 0, 0)"), 1);
    EXPECT_FLOAT_EQ(scene_->Fade->Alpha, 1) << "an endless rate moves all the way at once";
    scene_->Fade->Alpha = 0;
    // A negative duration is taken like 0: there is no rate to follow, so the fade goes all the
    // way.
    EXPECT_EQ(Eval("fadeScreen(1, -3, 0)"), 1);
    scene_->Fade->Alpha = 0;  // as if the first move had not happened
    // The target of 1 is still stored, so one step brings the level there again from 0.
    scene_->Process(0.05f);
    EXPECT_FLOAT_EQ(scene_->Fade->Alpha, 1);

    EXPECT_EQ(Eval("fadeScreen(0, 2, 0)"), 1);
    // A duration of 2 s gives a rate of 1 / 2 = 0.5 a second. The call itself already moves the
    // level by 0.0001 s of that, from 1 to 0.99995.
    EXPECT_NEAR(scene_->Fade->Alpha, 1 - 0.5f * 0.0001f, 1e-6f) << "the first small step";
    EXPECT_FLOAT_EQ(scene_->FadeSpeed, 0.5f);
    for (int i = 0; i < 10; ++i) scene_->Process(0.1f);
    EXPECT_NEAR(scene_->Fade->Alpha, 0.5f, 2e-3f) << "half a level a second";
    // Ten of these twelve steps use up the remaining 0.5. The two spare ones show that the level
    // stops at 0 instead of going on to -0.1.
    for (int i = 0; i < 12; ++i) scene_->Process(0.1f);
    EXPECT_FLOAT_EQ(scene_->Fade->Alpha, 0);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SceneSettings, OnlyAStringLiteralBecomesTheFadesEventAndItFiresOnce) {
    auto* rules = new cRuleSet();
    // The rule counts in the variable U:fades how often its action ran, which is read back after
    // the table.
    ScriptTextReader reader(R"X(Rule Event FadeDone Action "U:fades := U:fades + 1" end)X", "fade.rules");
    rules->Load(reader);
    cRuleSet* saved = ActiveMissionRules;
    ActiveMissionRules = rules;
    ASSERT_NE(scene_->Fade, nullptr);
    struct Case {
        const char* line;
        const char* event;  // the stored name
        // A running total over the rows: the unquoted name and the number 7 add nothing, so it
        // stays 1 until the last row.
        int32_t raised;     // events raised when the fade arrived
    } cases[] = {
        {"fadeScreen(1, 0, \"FadeDone\")", "FadeDone", 1},
        {"fadeScreen(0, 0, FadeDone)", "", 1},
        {"fadeScreen(1, 0, 7)", "", 1},
        {"fadeScreen(0, 0.1, \"FadeDone\")", "FadeDone", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Eval(c.line), 1);
        // Read before the battle steps, because arriving at the target empties the name.
        EXPECT_EQ(scene_->FadeEvent, c.event);
        // 0.4 s of battle, enough for the last row's fade of 0.1 s to arrive.
        for (int i = 0; i < 4; ++i) scene_->Process(0.1f);
        EXPECT_FLOAT_EQ(scene_->Fade->Alpha, scene_->FadeTarget);
        EXPECT_EQ(scene_->FadeEventsRaised, c.raised);
        EXPECT_TRUE(scene_->FadeEvent.empty());
    }
    // The scene raised two events, yet the counter stands at 1: the action ran for one of them.
    EXPECT_FLOAT_EQ(U("fades"), 1) << "the mission's rule heard the first";
    // The global lets go of the rules and the scene is destroyed before the rules are deleted, so
    // the teardown cannot reach freed rules.
    ActiveMissionRules = saved;
    scene_.reset();
    delete rules;
}

TEST_F(SceneSettings, InterfaceElementsMapToTheirFlagsAndClosePanelsShipsShow) {
    // With each flag at 1, a cleared one stands out whichever index it has.
    for (uint8_t& f : scene_->GUIEnable) f = 1;
    a_->GUIPanelMode = 1;  // manual control panel
    b_->GUIPanelMode = 2;  // repair panel
    struct Case {
        const char* line;
        float result;
        int flag;  // the GUIEnable index cleared, -1 none
        // The panel modes expected after the row, carried from row to row: element 10 closes a_'s
        // mode 1 and leaves b_'s mode 2, which element 11 closes.
        int32_t modeA, modeB;
    } cases[] = {
        {"guiEnable(3, 0)", 0, -1, 1, 2},
        {"guiEnable(9, 0)", 0, -1, 1, 2},
        {"guiEnable(12.7, 0)", 1, 6, 1, 2},
        {"guiEnable(10, 0)", 1, 4, 0, 2},
        {"guiEnable(11, 0)", 1, 5, 0, 0},
        {"guiEnable(1, 0)", 1, 0, 0, 0},
        {"guiEnable(2, 0)", 1, 1, 0, 0},
        {"guiEnable(13, 0)", 1, 7, 0, 0},
        {"guiEnable(14, 0)", 1, 8, 0, 0},
        {"enableQuit(0)", 1, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Taken anew for each row, so a row may clear its own flag and nothing else. The line with
        // 12.7 counts as element 12 and clears flag 6.
        uint8_t before[9];
        std::copy(std::begin(scene_->GUIEnable), std::end(scene_->GUIEnable), before);
        EXPECT_EQ(Eval(c.line), c.result);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(scene_->GUIEnable[i], i == c.flag ? 0 : before[i]) << "flag " << i;
        EXPECT_EQ(a_->GUIPanelMode, c.modeA);
        EXPECT_EQ(b_->GUIPanelMode, c.modeB);
    }
    // Switching on again leaves the ships' panels closed.
    EXPECT_EQ(Eval("guiEnable(10, 1)"), 1);
    EXPECT_EQ(scene_->GUIEnable[4], 1);
    EXPECT_EQ(a_->GUIPanelMode, 0);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SceneSettings, SettersStoreTheirValuesAndRefuseWhatIsOutOfRange) {
    // The starting values differ from those the table sets, so a setter that did nothing would be
    // noticed.
    scene_->TimeFactor = 1;
    scene_->SceneRadius = 100;
    scene_->ScanEnabled = false;
    int32_t xp[24];
    std::copy(std::begin(scene_->XPCategories), std::end(scene_->XPCategories), xp);
    struct Case {
        std::string line;
        float result;
        const char* error;
    } cases[] = {
        {"setXPCategories(0, 1, 2, 3, 4, 5)", 0, "Parameter 1: Invalid skill"},
        {"setXPCategories(4, 1, 2, 3, 4, 5)", 0, "Parameter 1: Invalid skill"},
        {"setXPCategories(2.9, 10, 20, 30.5, 40, 50)", 1, nullptr},
        {"setMotionFactor(sqrt(0 - 1))", 0, "Parameter 1: Not a finite number"},
        {"setMotionFactor(2.5)", 1, nullptr},
        {"setSceneRadius(log(0))", 0, "Parameter 1: Not a finite number"},
        {"setSceneRadius(90000)", 1, nullptr},
        {"fadeScreen(1, sqrt(0 - 1), 0)", 0, "Parameter 2: Not a finite number"},
        {"setOwnRace(65)", 0, "Parameter 1: Invalid race ID"},
        {"setOwnRace(2)", 1, nullptr},
        {"scanEnable(1)", 1, nullptr},
        {"guiSelect(24)", 0, "Parameter 1: Invalid interface ID"},
        {"guiSelect(-1)", 0, "Parameter 1: Invalid interface ID"},
        {"addMechaLegion(-1)", 0, "Parameter 1: Invalid number of units"},
        {"addMechaLegion(200000)", 0, "Parameter 1: Invalid number of units"},
        {"getStation()", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Eval(c.line), c.result);
        if (c.error)
            EXPECT_TRUE(OneErrorSaying(c.error));
        else
            EXPECT_TRUE(TakeErrors().empty());
    }
    // Skill 2 owns the six numbers from index 2 * 6 = 12. Its first column is no argument and
    // keeps its value; 2.9 and 30.5 are cut to 2 and 30.
    const int32_t row2[6] = {xp[12], 10, 20, 30, 40, 50};
    for (int col = 0; col < 6; ++col) EXPECT_EQ(scene_->XPCategories[12 + col], row2[col]) << col;
    for (int i = 0; i < 24; ++i)
        if (i < 12 || i >= 18) EXPECT_EQ(scene_->XPCategories[i], xp[i]) << "only row 2 is set: " << i;
    EXPECT_FLOAT_EQ(scene_->TimeFactor, 2.5f);
    EXPECT_FLOAT_EQ(scene_->SceneRadius, 90000);
    EXPECT_EQ(scene_->PlayerRaceIndex, 2);
    // The race pointer has to move together with the index.
    EXPECT_EQ(scene_->PlayerRace, &universe_->Races[2]);
    EXPECT_TRUE(scene_->ScanEnabled);
}

// The battle's sound switch acts on the effects' sound set: off stops what
// plays, on again does not bring it back.
TEST_F(SceneSettings, SoundOffPausesWhatPlaysAndOnDoesNotResumeIt) {
    constexpr int kRate = 44100;
    // Starts from a fresh sound state, so nothing an earlier test left there counts; the last line
    // resets it again.
    SoundHost = SoundHostState{};
    CWaveIO io;
    ASSERT_TRUE(io.InitLoopback(kRate));
    std::snprintf(io.Folder, sizeof io.Folder, "sound\\");
    fx::MemoryFiles files;
    const WaveFormat mono = MakePcmFormat(1, kRate, 16);
    // The radio's clicks and noise are part of every sound set.
    for (const char* f : {"communication\\static_noise_04.wav", "communication\\comm out.wav",
                          "communication\\radioswitch.wav", "hum.wav"})
        files.Add(std::string("sound\\") + f, fx::Wave(mono, fx::Sine(kRate, 1, kRate, 441)));
    DSoundSet set;
    ASSERT_TRUE(set.Init(&io));
    const std::string ini = "1 1\nSOUNDGROUPS\n";
    const std::string sounds = "1 1 NL \"hum.wav\"\nSOUNDS\n";
    CVReader groups, defs;
    ASSERT_TRUE(groups.OpenMemory("sound.ini", ini.data(), ini.size()));
    set.ReadGroups(&groups);
    ASSERT_TRUE(defs.OpenMemory("sound.ini", sounds.data(), sounds.size()));
    set.ReadSounds(&defs);
    ASSERT_TRUE(set.LoadBuffers());
    set.EffectsOn = true;
    const float at[3] = {0, 0, 0};
    // A looped sound does not run out by itself, so when it is silent later the switch stopped it.
    set.PlaySound3D(at, 1, 0, 1.0f);  // looped
    set.Update(0.05f);
    ASSERT_TRUE(set.Sounds[1].Buffer && set.Sounds[1].Buffer->IsPlaying());

    DEfxBase* saved = ::EfxBase;
    DEfxBase base;
    base.SoundSet = &set;
    ::EfxBase = &base;
    EXPECT_EQ(Eval("soundEnable(0)"), 1);
    EXPECT_FALSE(set.EffectsOn);
    EXPECT_FALSE(set.Sounds[1].Buffer->IsPlaying());
    EXPECT_EQ(Eval("soundEnable(1)"), 1);
    EXPECT_TRUE(set.EffectsOn);
    EXPECT_FALSE(set.Sounds[1].Buffer->IsPlaying()) << "switching on does not resume";
    // The set is a local of this test, so base gives up its pointer before either of them is
    // destroyed.
    base.SoundSet = nullptr;
    ::EfxBase = saved;
    EXPECT_TRUE(TakeErrors().empty());
    SoundHost = SoundHostState{};
}

// Reverting a hub: only inside one; its field stops harming and pulling.
TEST_F(SceneSettings, RevertingAHubStillsItsFieldAndNothingOutsideOne) {
    // No hub is set on the scene yet, so the call is refused and the flag must stay false.
    EXPECT_EQ(Eval("revertQuarn()"), 0);
    EXPECT_TRUE(OneErrorSaying("Not in a hub"));
    EXPECT_FALSE(scene_->QuarnReverted);

    auto* hub = new UQuarn;
    hub->Init();
    hub->SetParent(universe_.get(), 0);
    hub->Damaging = 2.0f;
    scene_->uQuarn = hub;
    // A field above 0 at this point first, so that the 0 measured there after reverting means
    // something.
    EXPECT_GT(scene_->QuarnFieldAt(Vector3(1999, 0, 0), nullptr), 0.0f);
    EXPECT_EQ(Eval("revertQuarn()"), 1);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_TRUE(scene_->QuarnReverted);
    // Starts at 9 so that a call which left the pull untouched would fail the check for 0.
    Vector3 pull(9, 9, 9);
    EXPECT_FLOAT_EQ(scene_->QuarnFieldAt(Vector3(1999, 0, 0), &pull), 0.0f);
    EXPECT_FLOAT_EQ(pull.x, 0);
    scene_->uQuarn = nullptr;
}

}  // namespace
