// Captains' dialogs: DIALOG blocks, the queue with its timing, speech on the
// loopback sound device, answers and expire events on the mission rules,
// and the DIALOGS save block.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/sound/fixtures.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "script/dialogs/cdialogs.h"
#include "script/ruleset.h"
#include "script/scriptfixture.h"
#include "support/tempdir.h"
#include "support/savetext.h"

namespace {

// Drives a cDialogManager frame by frame against a fake world, a fake screen and a loopback sound
// device, and checks what is shown, waiting, kept in the histories, raised as an event or saved.
// Definitions are read from text into the global DialogDefs list, entries are queued by dialog
// name, and Step moves the manager, the sound and the test's clock together. Entries point at
// their definitions, so definitions must be read before queueing or loading a state and must
// outlive the entries. The save tests write the manager's state, reset it and read the text back
// into the same manager.
constexpr int kRate = 22050;

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

// Reads the DIALOG blocks of a data file as the universe does.
void ReadDefinitions(const std::string& text, const char* name = "dialogs.ini") {
    CVReader r;
    // A failed ASSERT returns from this helper alone; the calling test goes on with whatever was
    // read.
    ASSERT_TRUE(r.OpenMemory(name, text.data(), text.size()));
    char tok[TOKEN_BUFFER_SIZE];
    // The loop takes the word DIALOG itself, so LoadDefinitions starts right behind it and has to
    // leave the reader before the next block's DIALOG or at the end.
    while (r.NextToken(tok) != TOKEN_END) {
        ASSERT_STREQ(tok, "DIALOG");
        cDialogManager::LoadDefinitions(&r);
    }
}

// The input error a reading gives, or "" when it reads.
std::string ErrorOf(const std::function<void()>& read) {
    // While the hook is set, an input error arrives here as an exception that carries the full
    // error text, so the reading stops at the first error.
    SetInputErrorHook(ThrowInputError);
    std::string seen;
    try {
        read();
    } catch (const InputErrorSeen& e) {
        seen = e.text;
    }
    // Reached after a clean reading as well as after a caught error, so the hook does not stay set
    // for later readings.
    SetInputErrorHook(nullptr);
    return seen;
}

// Answers the manager's questions from plain fields that a test may change between frames. The
// defaults describe the time outside battle: no battle, nothing paused, normal speed, no
// multiplayer client.
class FakeWorld : public cDialogWorld {
public:
    bool battle = false, paused = false, running = true, client = false, gamePaused = false;
    float factor = 1.0f;
    DSoundSet* sound = nullptr;
    struct Parent {
        std::string name;
        bool clearVoice;
    };
    std::map<int, Parent> captains;

    bool BattleExists() override { return battle; }
    bool BattlePaused() override { return paused; }
    float BattleTimeFactor() override { return factor; }
    bool BattleRunning() override { return running; }
    bool MultiplayerClient() override { return client; }
    bool GamePaused() override { return gamePaused; }
    bool CaptainParent(int32_t npc, std::string* name, bool* clearVoice) override {
        auto it = captains.find(npc);
        // For an unknown captain both outputs stay unwritten. The NPC 9 dialog takes this way and
        // ends up with an empty location name.
        if (it == captains.end()) return false;
        *name = it->second.name;
        *clearVoice = it->second.clearVoice;
        return true;
    }
    DSoundSet* SoundSet() override { return sound; }
    unsigned SpeechLanguage() override { return 0; }
};

// Records what would be shown, stamped with the test's clock.
class FakeScreen : public cDialogScreen {
public:
    // Points at the fixture's clock. It is read on each show and hide, so SetUp sets it before the
    // manager gets this screen.
    const float* clock = nullptr;
    struct Shown {
        std::string name;
        float at;
    };
    // One record for each ShowDialog call, so its size tells how many dialogs have been shown
    // since the last clear. Tests wait on that number.
    std::vector<Shown> shown;
    std::vector<float> hidden;
    std::vector<bool> faceTalking;  // how each face started
    // Copies the name and the time instead of keeping the entry, so the record does not depend on
    // how long the manager keeps the entry.
    void ShowDialog(cDialogEntry* e) override { shown.push_back({e->Def->Name, *clock}); }
    void HideDialog() override { hidden.push_back(*clock); }
    void StartFace(int32_t, float, bool talking) override { faceTalking.push_back(talking); }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const Shown& s : shown) out.push_back(s.name);
        return out;
    }
};

class Dialogs : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // SoundHost and the dialog definitions are shared by the whole program, so they are reset
        // before and after each test.
        SoundHost = SoundHostState{};
        ClearDialogDefinitions();
        screen.clock = &now;
        manager.SetWorld(&world);
        manager.SetScreen(&screen);
    }
    void TearDown() override {
        // Entries refer to definitions through Def, so the manager drops its entries before the
        // definitions are cleared.
        manager.Reset();
        ClearDialogDefinitions();
        SoundHost = SoundHostState{};
        ScriptTest::TearDown();
    }
    // Sound on the loopback device; speech files are added per test.
    void StartSound() {
        ASSERT_TRUE(io.InitLoopback(kRate));
        // The folder ends in a backslash and is the same prefix that the names given to files
        // carry; the two have to agree for a sound to be found.
        std::snprintf(io.Folder, sizeof io.Folder, "sound\\");
        // The radio sounds the set loads with its channels.
        for (const char* f : {"communication\\static_noise_04.wav", "communication\\comm out.wav",
                              "communication\\radioswitch.wav"})
            files.Add(std::string("sound\\") + f,
                      fx::Wave(MakePcmFormat(1, kRate, 16), fx::Sine(kRate / 5, 1, kRate, 300, 0.2)));
        // Comes after the radio sounds are added, because the set loads them here.
        ASSERT_TRUE(set.Init(&io));
        set.VoicesOn = true;
        set.EffectsOn = true;
        // Step looks at this pointer to decide whether to run the sound, so a test without
        // StartSound runs the manager alone.
        world.sound = &set;
    }
    void AddSpeech(const char* dialog, float seconds) {
        // Seconds become frames at the sample rate: 1.2 seconds give 1.2 * 22050 = 26460 frames of
        // a mono tone.
        const int frames = static_cast<int>(seconds * kRate);
        // Folder 00 goes with the speech language 0 that FakeWorld reports.
        files.Add(std::string("sound\\dialogs\\00\\") + dialog + ".wav",
                  fx::Wave(MakePcmFormat(1, kRate, 16), fx::Sine(frames, 1, kRate, 440, 0.5)));
    }
    // One frame: the manager, then the sound set and the device.
    void Step(float dt) {
        // The manager goes first, so a voice it starts or stops in this frame is already taken
        // into account when the set updates and the device renders.
        manager.Tick(dt);
        if (world.sound) {
            set.Update(dt);
            // The cast drops part frames: a step of 0.01 seconds renders 220 frames of 220.5.
            // Sound therefore runs slightly behind the clock, which the tolerance for spoken
            // dialogs covers.
            io.Device()->Render(static_cast<uint32_t>(kRate * dt));
        }
        // The clock moves last, so whatever the screen records during a frame is stamped with the
        // time at which the frame began.
        now += dt;
    }
    // Frames until the condition holds (false after `limit` seconds).
    bool RunUntil(const std::function<bool()>& done, float limit, float dt = 0.01f) {
        const float end = now + limit;
        while (now < end) {
            // Checked before stepping, so a condition that already holds costs no time.
            if (done()) return true;
            Step(dt);
        }
        // The last step may have met the condition just as the time ran out, so it is asked once
        // more.
        return done();
    }
    // Says nothing about waiting dialogs: in the pause between two queued dialogs the manager is
    // idle too.
    bool Idle() const { return !manager.Active; }
    // Gives an empty string when idle, so a string comparison fails with a readable message
    // instead of following a null pointer.
    const char* ActiveName() const { return manager.Active ? manager.Active->Def->Name : ""; }
    void Queue(const char* name, bool priority = false, Vars* speaker = nullptr) {
        cDialogDef* d = cDialogManager::FindDialog(name);
        // An unknown name stops here, before a null definition reaches AddPending.
        ASSERT_NE(d, nullptr) << name;
        // Dialogs linked behind this one are queued with it, so one call can add several entries.
        manager.AddPending(d, speaker, priority);
    }
    // Each event of the demo dialogs adds 1 to its own counter in pool U. A test thus sees how
    // often an event came: an event raised twice would show as 2.
    void MissionRules() {
        cRuleSet* rs = LoadSet(R"X(
            Rule Event Agree Action "U.agree := U.agree + 1" end
            Rule Event Refuse Action "U.refuse := U.refuse + 1" end
            Rule Event Silence Action "U.silence := U.silence + 1" end
        )X");
        rs->Attach(pool);
        ActiveMissionRules = rs;
    }
    float U(const char* name) { return global->GetVarOrZero(name); }

    float now = 0;
    FakeWorld world;
    FakeScreen screen;
    // Members are destroyed in reverse order: the sound set goes first, then the wave device, the
    // files and the manager, and the world and screen that the manager points to go after it.
    cDialogManager manager;
    fx::MemoryFiles files;
    CWaveIO io;
    DSoundSet set;
};

// The first three blocks form one chain and Ask stands alone. Links run forward, so queueing
// "second" brings "third" along but not "first".
const char* kDemo = R"X(
DIALOG
    Name first NPC 3 distort 0.1 Layout 2 Choosetime 1.5 NoPlrCtrl Custom
    Text { 0 "Ready." 1 "Bereit." }
end
DIALOG link Name second Text "And on." end
DIALOG link Name third Text "Last." ExpireEvent Silence end
DIALOG
    Name Ask Text "Join us?"
    options "Yes" Agree { 0 "No" } Refuse end
    ExpireEvent Silence Choosetime 4
end
)X";

// ---------------------------------------------------------------- definitions

TEST_F(Dialogs, DialogBlocksGiveDefinitionsFoundByNameInAnyCase) {
    ReadDefinitions(kDemo);
    ASSERT_EQ(DialogDefs.size(), 4u);
    cDialogDef* first = cDialogManager::FindDialog("FIRST");
    // The list keeps the order of the file, and the search returns the listed object itself, not a
    // copy.
    ASSERT_EQ(first, DialogDefs[0]);
    EXPECT_EQ(first->Npc, 3);
    EXPECT_FLOAT_EQ(first->Distort, 0.1f);
    EXPECT_EQ(first->Layout, 2);
    EXPECT_FLOAT_EQ(first->ChooseTime, 1.5f);
    EXPECT_TRUE(first->NoPlayerControl);
    EXPECT_EQ(first->Text, "Ready.");  // language 0 of the brace group
    // "link" chains each block to the one before it.
    ASSERT_EQ(first->Link, DialogDefs[1]);
    ASSERT_EQ(first->Link->Link, DialogDefs[2]);
    EXPECT_EQ(DialogDefs[2]->Link, nullptr);
    EXPECT_STREQ(DialogDefs[2]->ExpireEvent, "Silence");
    // A block that gives no NPC has -1.
    EXPECT_EQ(DialogDefs[1]->Npc, -1);

    cDialogDef* ask = cDialogManager::FindDialog("ask");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->Link, nullptr) << "a block without link starts a chain";
    // The first "end" in Ask closes its options and the second closes the block, which is why
    // ExpireEvent and Choosetime may follow the answers.
    ASSERT_EQ(ask->Options.size(), 2u);
    EXPECT_EQ(ask->Options[0].Text, "Yes");
    EXPECT_EQ(ask->Options[0].Event, "Agree");
    EXPECT_EQ(ask->Options[1].Text, "No");
    EXPECT_EQ(ask->Options[1].Event, "Refuse");
    EXPECT_FLOAT_EQ(ask->ChooseTime, 4);
    EXPECT_EQ(cDialogManager::FindDialog("nobody"), nullptr);
}

TEST_F(Dialogs, BadDialogBlocksAreInputErrorsWithFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"DIALOG Name a end\nDIALOG\nName A end", "Duplicate dialog ID", 3},
        {"DIALOG\nlink Name a end", "No previous dialog to link", 2},
        {"DIALOG Name a\nSpeed 3 end", "Invalid keyword", 2},
        {"DIALOG Name a\n\"text\" end", "Not an identifier", 2},
        {"DIALOG Name a NPC\nthree end", "Not an integer", 2},
        {"DIALOG Text \"no name\"\nend", "Dialog without Name", 2},
        {"DIALOG Name a options \"Yes\"", "Unexpected end of file", 1},
        {"DIALOG Name a1234567890123456789012345678901234567890123456789012345678901234 end",
         "Dialog ID longer than 63 characters", 1},
    };
    for (const Case& c : cases) {
        // The cases reuse the name "a", so leftovers of one case would make the next fail as a
        // duplicate.
        ClearDialogDefinitions();
        const std::string error = ErrorOf([&] { ReadDefinitions(c.text, "texts\\bad.ini"); });
        EXPECT_NE(error.find(std::string("Description: ") + c.message), std::string::npos) << c.text << "\n" << error;
        EXPECT_NE(error.find("File: texts\\bad.ini\nLine: " + std::to_string(c.line)), std::string::npos)
            << c.text << "\n" << error;
    }
    // A block that failed leaves no trace: the next file may use its name.
    ClearDialogDefinitions();
    // The block for "b" has already given its link and its name when the unknown word Speed stops
    // it. The error text does not matter here.
    ErrorOf([] { ReadDefinitions("DIALOG Name a end DIALOG link Name b Speed end"); });
    EXPECT_EQ(cDialogManager::FindDialog("b"), nullptr);
    // If "a" still pointed to the dropped block, queueing "a" would follow the link to it.
    EXPECT_EQ(DialogDefs[0]->Link, nullptr);
}

// ---------------------------------------------------------------- timing and speech

TEST_F(Dialogs, AZeroChooseTimeFollowsTheSpeechOrTheTextOrTheSoundFile) {
    StartSound();
    ReadDefinitions(R"X(
        DIALOG Name spoken distort -1 Text "Twenty-eight characters ok." end
        DIALOG Name unheard Text "Twenty-eight characters ok!!" end
    )X");
    // The length matters: 28 characters give 28 / 14 + 2 = 4 seconds, the time expected for
    // "unheard".
    ASSERT_EQ(DialogDefs[1]->Text.size(), 28u);
    struct Case {
        const char* dialog;
        bool speechFile;
        bool voices;
        bool speaking;
        float seconds;
    };
    // The text of "spoken" has 27 characters and would give 3 seconds or more by the text rule, so
    // a result of 1.2 seconds can only come from the speech or its file.
    const Case cases[] = {
        {"spoken", true, true, true, 1.2f},    // until the voice ends
        {"unheard", false, true, false, 4.0f}, // 28 / 14 + 2
        {"spoken", true, false, false, 1.2f},  // the file's length, not played
    };
    for (const Case& c : cases) {
        if (c.speechFile) AddSpeech(c.dialog, 1.2f);
        set.VoicesOn = c.voices;
        Queue(c.dialog);
        Step(0.01f);
        ASSERT_STREQ(ActiveName(), c.dialog);
        EXPECT_EQ(manager.Active->Speaking, c.speaking) << c.dialog;
        EXPECT_EQ(screen.faceTalking.back(), !c.speaking) << "the head talks by itself without a voice";
        // Taken after the frame that showed the dialog, so the measured time misses that one
        // frame, well inside the tolerance of 0.1 seconds.
        const float shownAt = now;
        ASSERT_TRUE(RunUntil([&] { return Idle(); }, 10));
        EXPECT_NEAR(now - shownAt, c.seconds, 0.1f) << c.dialog << " voices " << c.voices;
        // The next case expects its dialog to show in the very first frame, which needs the pause
        // after this one to be over.
        ASSERT_TRUE(RunUntil([&] { return manager.Cooldown <= 0; }, 1));
    }
}

TEST_F(Dialogs, APositiveChooseTimeEndsTheDialogWhileItStillSpeaks) {
    StartSound();
    AddSpeech("long", 3.0f);
    // The speech lasts 3 seconds and the choose time is 1, so the two rules give clearly different
    // ends.
    ReadDefinitions("DIALOG Name long Choosetime 1 distort -1 end");
    Queue("long");
    Step(0.01f);
    ASSERT_TRUE(manager.Active && manager.Active->Speaking);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }, 5));
    // The clock started at 0 and the dialog came up in the first frame, so the time now is also
    // the dialog's length.
    EXPECT_NEAR(now, 1.0f, 0.05f);
    EXPECT_EQ(set.Radio[0].Voice, nullptr) << "the voice stops with the dialog";
    // Outside a battle an ended dialog goes to the strategic history.
    ASSERT_EQ(manager.StrategicHistory.size(), 1u);
    EXPECT_FALSE(manager.StrategicHistory[0]->Speaking);
}

TEST_F(Dialogs, QueuedDialogsFollowHalfASecondApart) {
    ReadDefinitions("DIALOG Name one Choosetime 1 end DIALOG Name two Choosetime 1 end");
    Queue("one");
    Queue("two");
    ASSERT_TRUE(RunUntil([&] { return screen.shown.size() == 2; }, 5));
    // The second dialog has just come up, so the first is the one hidden so far.
    ASSERT_EQ(screen.hidden.size(), 1u);
    EXPECT_NEAR(screen.hidden[0] - screen.shown[0].at, 1.0f, 0.02f);
    // The pause counts from hiding one dialog to showing the next. The tolerance of 0.02 allows
    // two frames of 0.01.
    EXPECT_NEAR(screen.shown[1].at - screen.hidden[0], 0.5f, 0.02f);
    EXPECT_EQ(screen.Names(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(Dialogs, APriorityChainGoesBeforeEveryWaitingDialogInItsOrder) {
    ReadDefinitions(R"X(
        DIALOG Name now Choosetime 0.2 end
        DIALOG Name a1 Choosetime 0.2 end
        DIALOG Name a2 Choosetime 0.2 end
        DIALOG Name a3 Choosetime 0.2 end
        DIALOG Name p1 Choosetime 0.2 end
        DIALOG link Name p2 Choosetime 0.2 end
        DIALOG link Name p3 Choosetime 0.2 end
    )X");
    // "now" has to be on screen before the others are queued, to show that priority moves a chain
    // ahead of waiting dialogs but does not interrupt the active one.
    Queue("now");
    Step(0.01f);
    ASSERT_STREQ(ActiveName(), "now");
    for (const char* n : {"a1", "a2", "a3"}) Queue(n);
    Queue("p1", true);
    // Three single dialogs and the three of the chain that "p1" brings.
    ASSERT_EQ(manager.Pending.size(), 6u);
    EXPECT_TRUE(manager.Pending[0]->Priority);
    ASSERT_TRUE(RunUntil([&] { return screen.shown.size() == 7; }, 10));
    EXPECT_EQ(screen.Names(), (std::vector<std::string>{"now", "p1", "p2", "p3", "a1", "a2", "a3"}));
    // Without priority a chain queues at the back, in order.
    screen.shown.clear();
    Queue("a1");
    Queue("p1");
    ASSERT_TRUE(RunUntil([&] { return screen.shown.size() == 4; }, 10));
    EXPECT_EQ(screen.Names(), (std::vector<std::string>{"a1", "p1", "p2", "p3"}));
}

TEST_F(Dialogs, AnAnswerRaisesItsEventAndNoAnswerTheExpireEvent) {
    ReadDefinitions(kDemo);
    MissionRules();
    struct Case {
        const char* what;
        bool battle, running, client;
        int answer;  // -1: the dialog times out
        float agree, refuse, silence;
    };
    // Ask has two answers, so choice 9 falls to the last one, Refuse. Without a running battle no
    // event is raised, either by a choice or by timing out. On a multiplayer client a choice
    // raises nothing, while the expire event still comes.
    const Case cases[] = {
        {"first answer", true, true, false, 0, 1, 0, 0},
        {"past the last", true, true, false, 9, 0, 1, 0},
        {"timed out", true, true, false, -1, 0, 0, 1},
        {"no battle", false, true, false, 0, 0, 0, 0},
        {"no battle, timed out", false, true, false, -1, 0, 0, 0},
        {"battle not running", true, false, false, 0, 0, 0, 0},
        {"multiplayer client", true, true, true, 0, 0, 0, 0},
        {"client, timed out", true, true, true, -1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The counters live in the global pool across the cases, so each case starts them from
        // zero.
        for (const char* v : {"agree", "refuse", "silence"}) global->SetVar(v, 0);
        world.battle = c.battle;
        world.running = c.running;
        world.client = c.client;
        Queue("Ask");
        ASSERT_TRUE(RunUntil([&] { return !Idle(); }, 1));
        // A choice closes the dialog within the call, with no frame in between. Timing out needs
        // the 4 seconds of Choosetime, hence the limit of 5.
        if (c.answer >= 0)
            manager.ChooseOption(c.answer);
        else
            ASSERT_TRUE(RunUntil([&] { return Idle(); }, 5));
        EXPECT_TRUE(Idle()) << c.what;
        EXPECT_FLOAT_EQ(U("agree"), c.agree) << c.what;
        EXPECT_FLOAT_EQ(U("refuse"), c.refuse) << c.what;
        EXPECT_FLOAT_EQ(U("silence"), c.silence) << c.what;
        // The history follows the battle flag of the case: a dialog from a battle ends in the
        // tactical one, even when the battle is not running.
        auto& history = c.battle ? manager.TacticalHistory : manager.StrategicHistory;
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(history.back()->Queued, c.answer < 0) << c.what << ": an answered entry is no longer queued";
        ASSERT_TRUE(RunUntil([&] { return manager.Cooldown <= 0; }, 1));
    }
    // A dialog without answers ignores a choice.
    Queue("second");
    Step(0.01f);
    manager.ChooseOption(0);
    EXPECT_STREQ(ActiveName(), "second");
}

TEST_F(Dialogs, HideDialogShowsTheNextAtOnceOrLeavesTheActiveOne) {
    ReadDefinitions(R"X(
        DIALOG Name a Choosetime 9 end
        DIALOG Name b Choosetime 9 end
        DIALOG Name c Choosetime 9 end
    )X");
    Queue("a");
    Step(0.01f);
    Queue("b");
    Queue("c");
    // The queue is now b, c, b behind the active "a".
    Queue("b");
    manager.RemovePending("A");  // nothing called "a" waits: the next comes anyway
    EXPECT_STREQ(ActiveName(), "b");
    EXPECT_EQ(manager.StrategicHistory.size(), 1u);
    ASSERT_EQ(manager.Pending.size(), 2u);
    // Before this call c and b wait. The name matches waiting entries, not the shown "b", which
    // gives way to "c" all the same.
    manager.RemovePending("b");  // the waiting "b" goes, "c" shows
    EXPECT_STREQ(ActiveName(), "c");
    EXPECT_TRUE(manager.Pending.empty());
    manager.RemovePending("c");  // nothing waits: "c" stays
    EXPECT_STREQ(ActiveName(), "c");
    EXPECT_EQ(screen.Names(), (std::vector<std::string>{"a", "b", "c"}));
    // No frame runs between these calls, so equal stamps mean the next dialog is shown inside
    // RemovePending itself.
    EXPECT_FLOAT_EQ(screen.shown[1].at, screen.shown[2].at) << "no cooldown between them";
}

TEST_F(Dialogs, APausedBattleStopsAgeingAndADoubleTimeFactorHalvesTimeWithoutSpeech) {
    StartSound();
    AddSpeech("timed", 1.0f);
    ReadDefinitions("DIALOG Name timed distort -1 end DIALOG Name fixed Choosetime 2 end");
    world.battle = true;
    world.paused = true;
    Queue("timed");
    // One second of paused frames.
    for (int i = 0; i < 100; ++i) Step(0.01f);
    EXPECT_TRUE(Idle()) << "nothing starts while paused";
    world.paused = false;
    world.factor = 2;
    Step(0.01f);
    ASSERT_STREQ(ActiveName(), "timed");
    // At double speed the speech is not played, though its file still gives the dialog its length.
    EXPECT_FALSE(manager.Active->Speaking);
    EXPECT_EQ(set.Radio[0].Voice, nullptr);
    EXPECT_FLOAT_EQ(manager.Active->Time, 1.0f) << "timed by the speech file";
    world.paused = true;
    for (int i = 0; i < 100; ++i) Step(0.01f);
    EXPECT_FLOAT_EQ(manager.Active->Time, 1.0f) << "no ageing while paused";
    world.paused = false;
    float from = now;
    ASSERT_TRUE(RunUntil([&] { return Idle(); }, 5));
    // One second of dialog time passes in 1.0 / 2 = 0.5 seconds of the test's clock.
    EXPECT_NEAR(now - from, 0.5f, 0.02f);

    Queue("fixed");
    // The pause after the previous dialog has to pass first, so the wait is longer than one frame.
    ASSERT_TRUE(RunUntil([&] { return !Idle(); }, 2));
    from = now;
    ASSERT_TRUE(RunUntil([&] { return Idle(); }, 5));
    EXPECT_NEAR(now - from, 1.0f, 0.02f);
}

TEST_F(Dialogs, ACaptainsShipNamesTheSpeakerAndCaptain32SpeaksClearly) {
    ReadDefinitions(R"X(
        DIALOG Name hail NPC 4 distort 0.5 end
        DIALOG Name boss NPC 7 distort 0.5 end
        DIALOG Name nobody NPC 9 distort 0.05 end
    )X");
    // Set before queueing: the speaker's name and the distortion are settled when an entry is
    // queued, and are checked below before any frame has run.
    world.captains[4] = {"Ship4", false};
    world.captains[7] = {"Flagship", true};
    Queue("hail");
    Queue("boss");
    Queue("nobody");
    EXPECT_STREQ(manager.Pending[0]->LocationIdName, "Ship4");
    EXPECT_FLOAT_EQ(manager.Pending[0]->Distort, 0.5f);
    EXPECT_STREQ(manager.Pending[1]->LocationIdName, "Flagship");
    // A captain marked for a clear voice gets -1 in place of the 0.5 from the definition.
    EXPECT_FLOAT_EQ(manager.Pending[1]->Distort, -1.0f);
    EXPECT_STREQ(manager.Pending[2]->LocationIdName, "");
    // Shown, a small distortion is raised to 0.2.
    manager.RemovePending("hail");
    // The call before removed the waiting "hail" and showed "boss". This one finds no waiting
    // "boss" and so brings up "nobody".
    manager.RemovePending("boss");
    EXPECT_STREQ(ActiveName(), "nobody");
    EXPECT_FLOAT_EQ(manager.Active->Distort, 0.2f);

    // A ship leaving the battle takes its waiting and shown dialogs along.
    Queue("hail");
    Queue("boss");
    Queue("hail");
    // The ship's name matches in any case. Both "hail" entries belong to Ship4 and go, and "boss"
    // stays.
    manager.RemoveBySpeaker("ship4");
    ASSERT_EQ(manager.Pending.size(), 1u);
    EXPECT_STREQ(manager.Pending[0]->Def->Name, "boss");
    manager.RemovePending("nobody");
    ASSERT_STREQ(ActiveName(), "boss");
    manager.RemoveBySpeaker("");
    EXPECT_STREQ(ActiveName(), "boss");
    // Here the speaker's dialog is the one on screen, and as nothing else waits the manager
    // becomes idle.
    manager.RemoveBySpeaker("FLAGSHIP");
    EXPECT_TRUE(Idle());
}

// ---------------------------------------------------------------- the save block

class DialogsSave : public Dialogs {
protected:
    std::string Write(const char* file) {
        const std::string path = dir.File(file).string();
        CVFile f;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        EXPECT_TRUE(manager.SaveState(&f, "\t"));
        // Closed before the text is read back from disk, so the whole block is there.
        f.Close();
        return quarn::test::TempDir::Read(path);
    }
    void Read(const std::string& text) {
        CVReader r;
        ASSERT_TRUE(r.OpenMemory("test.sav", text.data(), text.size()));
        char tok[TOKEN_BUFFER_SIZE];
        // The word DIALOGS is taken here, and LoadState reads on from behind it.
        ASSERT_EQ(r.NextToken(tok), TOKEN_IDENTIFIER);
        ASSERT_STREQ(tok, "DIALOGS");
        manager.LoadState(&r);
    }
    // A state with every kind of entry.
    void Fill() {
        ReadDefinitions(kDemo);
        world.battle = true;
        Queue("Ask");
        ASSERT_TRUE(RunUntil([&] { return !Idle(); }, 1));
        manager.ChooseOption(0);  // into the tactical history
        world.battle = false;
        Queue("first");
        // Four shown dialogs are Ask and the chain of three. The last is then still on screen, so
        // the next line waits for it to end and join the history.
        ASSERT_TRUE(RunUntil([&] { return screen.shown.size() == 4; }, 10));  // the chain into the strategic one
        ASSERT_TRUE(RunUntil([&] { return Idle(); }, 10));
        Queue("Ask", true);
        // These fields are set by hand to bring the optional bPause and Priority lines, a
        // fractional time and a location name into the saved text.
        manager.Pending.back()->Pause = true;
        manager.Pending.back()->Time = 2.75f;
        std::snprintf(manager.Pending.back()->LocationIdName, kDialogLocationSize, "%s", "Ship One");
        // Brings "third" along, so the entry at the back, which gets the quoted name, is "third".
        Queue("second");
        // A name from single-quoted data may hold double quotes.
        std::snprintf(manager.Pending.back()->LocationIdName, kDialogLocationSize, "%s", "The \"Seven\"");
    }
    quarn::test::TempDir dir;
};

TEST_F(DialogsSave, TheBlockWrittenReadAndWrittenAgainIsTheSame) {
    Fill();
    ASSERT_TRUE(Idle());
    const std::string once = Write("once.txt");
    // The distortion is 0.2 although Ask gives none, because this entry has been shown. The Ask
    // that still waits is written with distort 0.
    const std::string expected =
        "\r\n\tDIALOGS\r\n"
        "\r\n\t\tTACTHISTORY\r\n"
        "\r\n\t\t\tDIALOG\r\n\t\t\t\tDData \"Ask\"\r\n\t\t\t\tdistort 0.2\r\n\t\t\t\tnpc -1\r\n"
        "\t\t\t\tLayout 0\r\n\t\t\t\tlocation_idname \"\"\r\n\t\t\t\ttime 4\r\n\t\t\tEND\r\n"
        "\t\tEND\r\n";
    EXPECT_EQ(once.substr(0, expected.size()), expected);
    EXPECT_NE(once.find("\t\t\t\tbNoPlayerControl\r\n"), std::string::npos);
    EXPECT_NE(once.find("\t\t\t\texpire_event \"Silence\"\r\n"), std::string::npos);
    EXPECT_NE(once.find("\t\t\t\tbPause\r\n\t\t\t\tdistort 0\r\n"), std::string::npos);
    EXPECT_NE(once.find("\t\t\t\tlocation_idname \"Ship One\"\r\n\t\t\t\tPriority\r\n\t\t\t\ttime 2.75\r\n"),
              std::string::npos);
    // The last 13 characters: 7 for the inner END with its two tabs and line end, and 6 for the
    // outer one.
    EXPECT_EQ(once.substr(once.size() - 13), "\t\tEND\r\n\tEND\r\n");

    // Drops the entries and leaves the definitions, which the reading needs to find each dialog by
    // its DData name.
    manager.Reset();
    Read(once);
    EXPECT_EQ(manager.TacticalHistory.size(), 1u);
    EXPECT_EQ(manager.StrategicHistory.size(), 3u);
    ASSERT_EQ(manager.Pending.size(), 3u);  // "second" brought "third"
    EXPECT_STREQ(manager.Pending[2]->LocationIdName, "The \"Seven\"");
    EXPECT_EQ(manager.Pending[0]->Started, 0);
    EXPECT_EQ(Write("twice.txt"), once);
}

TEST_F(DialogsSave, TheShownDialogComesBackFirstInTheQueueAndShowsAgain) {
    StartSound();
    AddSpeech("second", 3.0f);
    ReadDefinitions(kDemo);
    Queue("second");  // "third" follows it
    Step(0.01f);
    ASSERT_TRUE(manager.Active && manager.Active->Speaking);
    const std::string saved = Write("active.txt");
    EXPECT_NE(saved.find("\r\n\t\tACTUAL\r\n\t\t\tDData \"second\"\r\n"), std::string::npos);

    manager.Reset();
    Read(saved);
    // The dialog saved as ACTUAL is not active after loading. It waits ahead of the saved queue
    // until the next frame shows it.
    EXPECT_TRUE(Idle());
    ASSERT_EQ(manager.Pending.size(), 2u);
    EXPECT_STREQ(manager.Pending[0]->Def->Name, "second");
    EXPECT_STREQ(manager.Pending[1]->Def->Name, "third");
    Step(0.01f);
    ASSERT_STREQ(ActiveName(), "second");
    EXPECT_TRUE(manager.Active->Speaking) << "its speech plays again";
    // Opened once before saving and once after loading.
    EXPECT_EQ(files.Opens("sound\\dialogs\\00\\second.wav"), 2);
}

TEST_F(DialogsSave, BadSaveBlocksAreInputErrors) {
    ReadDefinitions(kDemo);
    struct Case {
        const char* text;
        const char* message;
    };
    // A dialog name must be quoted and must exist, and an ACTUAL block without DData fails like an
    // unknown name. The long location name has 51 characters, one more than allowed.
    const Case cases[] = {
        {"DIALOGS PENDING DIALOG DData \"gone\" END END END", "Invalid dialog ID"},
        {"DIALOGS PENDING DIALOG DData first END END END", "Not a string"},
        {"DIALOGS PENDING ACTUAL END END", "Invalid keyword"},
        {"DIALOGS STRATHISTORY DIALOG DData \"first\" colour 3 END END END", "Invalid keyword"},
        {"DIALOGS HISTORY END", "Invalid keyword"},
        {"DIALOGS ACTUAL DData \"first\" npc x END END", "Not an integer"},
        {"DIALOGS ACTUAL location_idname \"x\" END END", "Invalid dialog ID"},
        {"DIALOGS PENDING DIALOG DData \"first\" "
         "location_idname \"123456789012345678901234567890123456789012345678901\" END END END",
         "Location ID name longer than 50 characters"},
        {"DIALOGS ACTUAL DData \"first\"", "Unexpected end of file"},
    };
    for (const Case& c : cases) {
        // Some cases stop in the middle of a block, so the manager is emptied before each one.
        manager.Reset();
        const std::string error = ErrorOf([&] { Read(c.text); });
        EXPECT_NE(error.find(std::string("Description: ") + c.message), std::string::npos) << c.text << "\n" << error;
        EXPECT_NE(error.find("File: test.sav"), std::string::npos) << c.text;
    }
}

}  // namespace
