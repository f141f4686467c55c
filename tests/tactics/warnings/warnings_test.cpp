// Ship warnings: WARNING records as the universe loader reads them (and the
// input errors of bad blocks, with file and line), one ship's queue with its
// timers and group decisions, and the scene's voice queue speaking through
// the loopback sound device.
#include <functional>
#include <memory>
#include <string>

#include "basic/files/consts.h"
#include "basic/files/vreader.h"
#include "basic/mesh/meshfixture.h"
#include "basic/sound/fixtures.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "platform/random.h"
#include "script/vars.h"
#include "tactics/warnings/twarnings.h"
#include "universe/uuniverse.h"
#include "support/savetext.h"

namespace {

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

// Three fixtures build on each other and follow a warning from text to sound. WarningsTest reads
// blocks into the universe's records, QueueTest raises those records in one ship's queue, and
// VoiceTest lets the voice queue play them on a loopback device running at this sample rate. Raise
// creates an entry and settles its group, Tick wears its timers down, and Play speaks at most one
// entry per call. The tests share global state, namely the constants, DS, the input error hook and
// SoundHost, so each fixture resets what it touches.
constexpr int kRate = 22050;

// A universe whose warnings are read from text, on a null device whose disk
// holds the icon "w_a".
class WarningsTest : public meshtest::MeshFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeSpace(false));
        // Icons are looked up by bare name under icons/warnings, so the texture must be on the
        // disk before any block that names it is read.
        PutTex("icons/warnings/w_a", meshtest::SolidTex(0xFFFFFFFFu));
        DS = ds_.get();
        ClearConstants();
        universe_ = std::make_unique<UUniverse>();
    }
    void TearDown() override {
        SetInputErrorHook(nullptr);
        universe_.reset();  // releases the icons before the device goes
        ClearConstants();
        DS = nullptr;
        MeshFixture::TearDown();
    }
    // Records add up over several calls on one universe, so a number read twice is a duplicate. If
    // the read throws, LoadingData stays set and ErrorOf clears it.
    void Read(const std::string& text) {
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("warn.ini", text.data(), text.size()));
        universe_->LoadingData = true;
        universe_->ReadSections(&r);
        universe_->LoadingData = false;
    }
    // "" when the text reads, else the input error's text.
    std::string ErrorOf(const std::string& text) {
        // The hook throws, which ends the read at the first error and brings its text back here.
        SetInputErrorHook(ThrowInputError);
        std::string seen;
        try {
            Read(text);
        } catch (const InputErrorSeen& e) {
            seen = e.text;
        }
        SetInputErrorHook(nullptr);
        universe_->LoadingData = false;
        return seen;
    }
    // Gives the record even where no block defined it; FindWarning returns null there.
    WarningRecord& W(int id) { return universe_->Warnings[id]; }

    std::unique_ptr<UUniverse> universe_;
};

TEST_F(WarningsTest, BlocksFillTheirRecords) {
    // A bare WARNING closes a block, and so does the end of the text. A voice list runs up to its
    // semicolon and may be empty.
    Read("WARNING 12\n"
         "\tName \"HullBreach\"\n\tGroup 4\n\tPriority 7\n\tDuration 2.5\n\tInterval 9\n"
         "\tIcon \"w_a\"\n\tColor Red\n\tBlink\n\tVoice \"breach_a\" \"breach_b\" ;\n"
         "WARNING\n"
         "WARNING 13\n\tColor green\nWARNING\n"
         "WARNING 14\n\tColor Yellowish\nWARNING\n"
         "WARNING 15\n\tColor Cyan <0.25, 0.5, 0.75>\n\tVoice ;\nWARNING\n"
         "WARNING 16\n\tColor C <1, 0, 1>\n");  // the last block ends with the file
    const WarningRecord& w = W(12);
    EXPECT_EQ(w.ID, 12);
    EXPECT_EQ(w.Group, 4);
    EXPECT_EQ(w.Priority, 7);
    EXPECT_FLOAT_EQ(w.Duration, 2.5f);
    EXPECT_FLOAT_EQ(w.Interval, 9.0f);
    EXPECT_NE(w.Icon, nullptr);
    EXPECT_EQ(w.Blink, 1);
    ASSERT_EQ(w.VoiceCount, 2);
    EXPECT_STREQ(w.Voices[0], "breach_a");
    EXPECT_STREQ(w.Voices[1], "breach_b");
    EXPECT_STREQ(w.NameText, "HullBreach") << "no text table: the name itself";
    EXPECT_STREQ(w.DescriptionText, ">HullBreach");
    float value = 0;
    // A warning's name becomes a constant holding its number, here 12, so names must not clash
    // with other constants.
    EXPECT_TRUE(FindConstant("HullBreach", &value));
    EXPECT_EQ(value, 12.0f);
    // FindWarning hands out the universe's own record, not a copy.
    EXPECT_EQ(FindWarning(12), &w);

    struct ColourCase {
        int id;
        float rgba[4];
    } colours[] = {{12, {1, 0, 0, 1}},
                   {13, {0, 1, 0, 1}},
                   {14, {1, 1, 0, 1}},
                   {15, {0.25f, 0.5f, 0.75f, 1}},
                   {16, {1, 0, 1, 1}}};
    // The first letter picks the colour in either case, so "green" and "Yellowish" both work, and
    // C takes the three numbers after it. Alpha is 1 in each of these cases.
    for (const ColourCase& c : colours)
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(W(c.id).Color[i], c.rgba[i]) << "warning " << c.id << " channel " << i;
    // Without "Duration" a warning lasts 5 seconds; without "Icon" it has none.
    EXPECT_FLOAT_EQ(W(13).Duration, 5.0f);
    EXPECT_EQ(W(13).Icon, nullptr);
    EXPECT_EQ(W(15).VoiceCount, 0);
    // Zero, a number without a block and a number out of range all give null.
    EXPECT_EQ(FindWarning(0), nullptr);
    EXPECT_EQ(FindWarning(17), nullptr);
    EXPECT_EQ(FindWarning(200), nullptr);
}

TEST_F(WarningsTest, BadBlocksAreInputErrorsWithFileAndLine) {
    AddConstant("Taken", 1);
    struct Case {
        const char* text;
        unsigned line;
        const char* description;  // "" for an error without one
    } cases[] = {
        {"WARNING 200\nWARNING\n", 1, "Invalid warning ID"},
        {"WARNING -1\nWARNING\n", 1, "Invalid warning ID"},
        {"WARNING 5\nWARNING\n\nWARNING 5\nWARNING\n", 4, "Duplicate warning ID"},
        {"WARNING 5\n\tVoice \"a\" \"b\" \"c\"\n\t\t\"d\" \"e\" \"f\" ;\nWARNING\n", 3, "Too many voices"},
        {"WARNING 5\n\tColor Blue\nWARNING\n", 2, "Invalid color letter"},
        {"WARNING 5\n\tColor 3\nWARNING\n", 2, "Not an identifier"},
        {"WARNING 5\n\tGroup x\nWARNING\n", 2, "Not an integer"},
        {"WARNING 5\n\tName 7\nWARNING\n", 2, "Not a string"},
        {"WARNING 5\n\tEND\n", 2, "Invalid keyword"},
        {"WARNING 5\n\tName \"Taken\"\nWARNING\n", 2, "Constant \"Taken\" already defined"},
        {"WARNING 5\n\tName \"Twice\"\nWARNING\nWARNING 6\n\tName \"Twice\"\nWARNING\n", 5,
         "Constant \"Twice\" already defined"},
        {"WARNING 5\n\tIcon \"missing\"\nWARNING\n", 2, "Texture not found"},
        {"WARNING 5\n\tIcon \"..\\w_a\"\nWARNING\n", 2, "Invalid icon name \"..\\w_a\""},
        {"WARNING 5\n\tIcon \"sub/w_a\"\nWARNING\n", 2, "Invalid icon name \"sub/w_a\""},
        {"WARNING 5\n\tIcon \"/etc/w_a\"\nWARNING\n", 2, "Invalid icon name \"/etc/w_a\""},
        {"WARNING 5\n\tIcon \"C:w_a\"\nWARNING\n", 2, "Invalid icon name \"C:w_a\""},
        {"WARNING 5\n\tIcon \"..\"\nWARNING\n", 2, "Invalid icon name \"..\""},
        {"WARNING 5\n\tVoice \"ok\" \"..\\..\\secret\" ;\nWARNING\n", 2, "Invalid voice name \"..\\..\\secret\""},
        {"WARNING 5\n\tVoice \"a/b\" ;\nWARNING\n", 2, "Invalid voice name \"a/b\""},
        {"WARNING 5\n\tVoice \"a\"\n\tBlink\nWARNING\n", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case needs fresh constants and a fresh universe, or its warning 5 would be a
        // duplicate of the previous case's.
        ClearConstants();
        AddConstant("Taken", 1);
        universe_ = std::make_unique<UUniverse>();
        const std::string text = ErrorOf(c.text);
        ASSERT_FALSE(text.empty()) << "no input error";
        EXPECT_NE(text.find("File: warn.ini\nLine: " + std::to_string(c.line) + "\n"), std::string::npos) << text;
        const size_t at = text.find("Description: ");
        // "Description: " has 13 characters, and everything after it is compared, so the
        // description must end the text. A missing one counts as empty.
        EXPECT_EQ(at == std::string::npos ? "" : text.substr(at + 13), c.description) << text;
    }
}

// One ship's queue over records made in the test; its voices go to a queue
// of the test's own.
class QueueTest : public WarningsTest {
protected:
    void SetUp() override {
        WarningsTest::SetUp();
        // Warning 10 has an interval and 11 has none. Numbers 20, 21 and 23 compete in group 3
        // with priorities 1, 2 and 5, and 23 has no icon. Warning 22 stands outside any group and
        // takes the default duration of 5 seconds.
        Read("WARNING 10\n\tDuration 2\n\tInterval 3\n\tIcon \"w_a\"\nWARNING\n"
             "WARNING 11\n\tDuration 2\n\tIcon \"w_a\"\nWARNING\n"
             "WARNING 20\n\tGroup 3\n\tPriority 1\n\tIcon \"w_a\"\n\tVoice \"low\" ;\nWARNING\n"
             "WARNING 21\n\tGroup 3\n\tPriority 2\n\tIcon \"w_a\"\n\tVoice \"high\" ;\nWARNING\n"
             "WARNING 22\n\tPriority 0\n\tIcon \"w_a\"\n\tVoice \"solo\" ;\nWARNING\n"
             "WARNING 23\n\tGroup 3\n\tPriority 5\n\tVoice \"top\" ;\nWARNING\n"
             "WARNING 86\n\tDuration 0.25\n\tVoice \"paused\" ;\nWARNING\n");
    }
    // Declared before warnings_, which keeps its address, so it is also destroyed after it.
    VoiceQueue voices_;
    TWarnings warnings_{nullptr, &voices_};
    VarTree subjectA_, subjectB_;
};

// The interval starts to run only once the duration is over: of its 3 seconds, the steps of 1 and
// 1.5 after the expiry leave 0.5. The fade of 2 seconds runs alongside it, and the entry is
// removed when both are at zero.
TEST_F(QueueTest, ARaiseWithinDurationAndIntervalIsIgnored) {
    warnings_.Raise(10, &subjectA_);
    WarningEntry* e = warnings_.Find(10);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->TimeLeft, 2);
    EXPECT_FLOAT_EQ(e->IntervalLeft, 3);
    warnings_.Tick(1);
    warnings_.Raise(10, &subjectB_);  // active: nothing
    EXPECT_FLOAT_EQ(e->TimeLeft, 1);
    EXPECT_EQ(e->Subject, &subjectA_);
    warnings_.Tick(1.5f);  // expires
    EXPECT_EQ(e->TimeLeft, 0);
    EXPECT_EQ(e->Subject, nullptr);
    EXPECT_EQ(e->Age, -2);
    EXPECT_FLOAT_EQ(e->Fade, 2);
    warnings_.Tick(1);
    EXPECT_TRUE(e->Visible);
    EXPECT_FLOAT_EQ(e->Alpha, 0.5f);  // half the fade left
    warnings_.Raise(10, &subjectB_);  // in its interval: nothing
    EXPECT_EQ(e->TimeLeft, 0);
    warnings_.Tick(1.5f);  // interval 0.5 left, fade over
    EXPECT_FALSE(e->Visible);
    ASSERT_EQ(warnings_.Find(10), e);
    warnings_.Tick(0.6f);  // both run out: removed
    EXPECT_EQ(warnings_.Find(10), nullptr);
    EXPECT_EQ(warnings_.Entries.Count, 0);
    warnings_.Raise(10, &subjectB_);  // raised anew, with nothing left of its last showing
    // The old entry is gone, so e must not be used any more and the new one has to be looked up.
    ASSERT_NE(warnings_.Find(10), nullptr);
    EXPECT_FLOAT_EQ(warnings_.Find(10)->TimeLeft, 2);
    EXPECT_EQ(warnings_.Find(10)->Subject, &subjectB_);
    EXPECT_EQ(warnings_.Find(10)->Fade, 0);
    EXPECT_EQ(warnings_.Find(10)->Alpha, 0);
}

TEST_F(QueueTest, AnExpiredWarningStillFadingIsRaisedAgainAtTheEnd) {
    // Warning 11 has no interval: once expired it may come again while its
    // icon still fades, and it then moves behind the others.
    warnings_.Raise(11);
    warnings_.Raise(10);
    // Both warnings last 2 seconds and expire here. The next step leaves 1.5 of the fade, so both
    // entries are still queued in the order they were raised.
    warnings_.Tick(2.5f);
    warnings_.Tick(0.5f);
    ASSERT_NE(warnings_.Find(11), nullptr);
    EXPECT_EQ(warnings_.Entries.First(), warnings_.Find(11));
    warnings_.Raise(11);
    EXPECT_FLOAT_EQ(warnings_.Find(11)->TimeLeft, 2);
    EXPECT_EQ(warnings_.Find(11)->Age, 0);
    EXPECT_EQ(static_cast<WarningEntry*>(warnings_.Entries.Tail->Item), warnings_.Find(11));
}

TEST_F(QueueTest, IgnoredRaises) {
    // Covers zero, negative numbers, 17 and 199, which have no record, and numbers past the valid
    // range.
    for (int id : {0, -1, 17, 199, 200, 1000}) warnings_.Raise(id);
    EXPECT_EQ(warnings_.Entries.Count, 0);
}

TEST_F(QueueTest, OnlyTheHigherPriorityOfAGroupShowsAndSpeaks) {
    warnings_.Raise(20);
    WarningEntry* low = warnings_.Find(20);
    ASSERT_NE(low, nullptr);
    EXPECT_TRUE(low->Shown);
    warnings_.Raise(21);
    warnings_.Raise(22);
    WarningEntry* high = warnings_.Find(21);
    WarningEntry* solo = warnings_.Find(22);
    // Raise settles Shown for the whole group at once, while Visible follows only with the next
    // Tick.
    EXPECT_FALSE(low->Shown);
    EXPECT_TRUE(high->Shown);
    EXPECT_TRUE(solo->Shown) << "group 0 competes with nobody";
    // Voiced also marks a voice that was suppressed: nothing has played here, yet warning 20 will
    // not speak any more. It keeps its place in the voice queue, hence the count of 3.
    EXPECT_TRUE(low->Voiced);
    EXPECT_FALSE(high->Voiced);
    EXPECT_FALSE(solo->Voiced);
    EXPECT_EQ(voices_.Entries.Count, 3);
    warnings_.Tick(0.1f);
    EXPECT_FALSE(low->Visible);
    EXPECT_TRUE(high->Visible);

    // A top entry without an icon silences the rest of its group but leaves
    // the display to the best one with an icon.
    warnings_.Raise(23);
    // Voice and display are decided apart: 23 has the highest priority and will speak, but 21
    // keeps the display because 23 has no icon.
    EXPECT_TRUE(warnings_.Find(21)->Voiced);
    EXPECT_FALSE(warnings_.Find(23)->Voiced);
    EXPECT_TRUE(high->Shown);

    // Removing the shown one gives the display back to the lower one.
    warnings_.Remove(21);
    EXPECT_EQ(warnings_.Find(21), nullptr);
    // Warning 23 still ranks higher but has no icon, so 20 is the best one left to show.
    EXPECT_TRUE(low->Shown);
    EXPECT_EQ(voices_.Entries.Count, 3) << "the removed entry left the voice queue";
    for (WarningEntry* e : voices_.Entries) EXPECT_NE(e->Record->ID, 21);
}

TEST_F(QueueTest, CancelRemoveForAndClear) {
    warnings_.Raise(10, &subjectA_);
    warnings_.Raise(11, &subjectB_);
    warnings_.Raise(22, &subjectA_);
    warnings_.RemoveFor(&subjectA_);
    EXPECT_EQ(warnings_.Find(10), nullptr);
    EXPECT_EQ(warnings_.Find(22), nullptr);
    // Warnings 10 and 11 have no voices, so 22 was the only entry here, and it left together with
    // its warning.
    EXPECT_EQ(voices_.Entries.Count, 0);
    // Cancel does not remove the entry: it expires at once and fades like one that ran out, with
    // its subject dropped.
    warnings_.Cancel(11);
    WarningEntry* e = warnings_.Find(11);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->TimeLeft, 0);
    EXPECT_EQ(e->Subject, nullptr);
    EXPECT_FLOAT_EQ(e->Fade, 2);
    warnings_.Raise(21);
    warnings_.Clear();
    EXPECT_EQ(warnings_.Entries.Count, 0);
    EXPECT_EQ(voices_.Entries.Count, 0);
}

TEST_F(QueueTest, OneVoiceQueueEntryPerWarningNumber) {
    TWarnings other(nullptr, &voices_);
    warnings_.Raise(22);
    other.Raise(22);
    EXPECT_EQ(voices_.Entries.Count, 1);
    warnings_.Clear();
    // The second ship's warning is still active, so this raise is ignored and cannot refill the
    // voice queue. Only after its own Clear does the warning count as new and queue a voice.
    other.Raise(22);  // already raised there: no new voice
    EXPECT_EQ(voices_.Entries.Count, 0);
    other.Clear();
    other.Raise(22);
    EXPECT_EQ(voices_.Entries.Count, 1);
}

// The voice queue on the loopback sound device.
class VoiceTest : public QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        SoundHost = SoundHostState{};
        // A fixed seed makes random choices the same on each run.
        Rand15Seed(3);
        ASSERT_TRUE(io_.InitLoopback(kRate));
        // Sound names are relative to this folder, so "speech.wav" is the file added as
        // "sound\speech.wav".
        std::snprintf(io_.Folder, sizeof io_.Folder, "sound\\");
        const WaveFormat mono = MakePcmFormat(1, kRate, 16);
        for (const char* f : {"communication\\static_noise_04.wav", "communication\\comm out.wav",
                              "communication\\radioswitch.wav"})
            files_.Add(std::string("sound\\") + f, fx::Wave(mono, fx::Sine(kRate / 5, 1, kRate, 300, 0.2)));
        for (const char* v : {"low", "high", "solo", "top", "paused"})
            files_.Add(std::string("sound\\dialogs\\00\\") + v + ".wav",
                       fx::Wave(mono, fx::Sine(kRate / 2, 1, kRate, 600)));
        ASSERT_TRUE(set_.Init(&io_));
        set_.VoicesOn = true;
    }
    void TearDown() override {
        SoundHost = SoundHostState{};
        QueueTest::TearDown();
    }
    // Counts how often the voice's file was opened, which tells whether it was started at all.
    int Opens(const char* voice) { return files_.Opens(std::string("sound\\dialogs\\00\\") + voice + ".wav"); }
    // Lets the current voice end.
    void Finish() {
        // Renders just under one second in 20 steps, well past the half second of each warning
        // voice. The Update after the loop lets the set notice what the last step ended.
        for (int i = 0; i < 20; ++i) {
            set_.Update(0.05f);
            io_.Device()->Render(kRate / 20);
        }
        set_.Update(0.05f);
    }

    fx::MemoryFiles files_;
    CWaveIO io_;
    DSoundSet set_;
};

// Priorities are 1, 0 and 2 in the order raised, so 21 speaks first. Then 22 speaks although 20
// ranks higher, because 20 was silenced by 21.
TEST_F(VoiceTest, TheTopOfTheQueueSpeaksOneAtATime) {
    warnings_.Raise(20);
    warnings_.Raise(22);
    warnings_.Raise(21);
    voices_.Play(&set_, true, 0);
    EXPECT_EQ(Opens("high"), 1);
    ASSERT_NE(set_.Radio[1].Voice, nullptr);
    EXPECT_TRUE(set_.Radio[1].Voice->IsPlaying());
    voices_.Play(&set_, true, 0);  // still speaking: nothing
    EXPECT_EQ(Opens("solo"), 0);
    Finish();
    voices_.Play(&set_, true, 0);
    EXPECT_EQ(Opens("solo"), 1);
    Finish();
    voices_.Play(&set_, true, 0);
    EXPECT_EQ(Opens("low"), 0) << "suppressed by the higher warning of its group";
    EXPECT_EQ(voices_.Entries.Count, 3) << "entries stay queued until removed";
}

TEST_F(VoiceTest, ADialogVoiceHoldsTheQueue) {
    files_.Add("sound\\speech.wav", fx::Wave(MakePcmFormat(1, kRate, 16), fx::Sine(kRate, 1, kRate, 500)));
    ASSERT_TRUE(set_.PlayVoice(1.0f, 0, "speech.wav", 2));
    warnings_.Raise(22);
    voices_.Play(&set_, true, 0);
    EXPECT_EQ(Opens("solo"), 0);
    // A warning held back by a dialog is not used up, so it still speaks once the dialog has
    // stopped.
    EXPECT_FALSE(warnings_.Find(22)->Voiced);
    set_.StopVoice(0, true);
    voices_.Play(&set_, true, 0);
    EXPECT_EQ(Opens("solo"), 1);
}

TEST_F(VoiceTest, WarningEightySixRunsOutAndSpeaksWhilePausedWithWarningsOff) {
    warnings_.Raise(22);
    warnings_.Raise(86);
    voices_.Play(&set_, false, 0);  // the highest priority first: 22 and 86 tie, 22 came first
    EXPECT_EQ(Opens("solo"), 0) << "warnings are off";
    // With warnings off, Play uses an entry up without a sound, and only one per call, so 86 has
    // to wait for the next call.
    EXPECT_TRUE(warnings_.Find(22)->Voiced);
    EXPECT_EQ(set_.Radio[1].Voice, nullptr);
    voices_.Play(&set_, false, 0);
    EXPECT_EQ(Opens("paused"), 1);
    ASSERT_NE(set_.Radio[1].Voice, nullptr);
    EXPECT_TRUE(set_.Radio[1].Voice->IsPlaying());

    // Paused: steps of 0 still wear warning 86 down by 0.1, nothing else.
    for (int i = 0; i < 2; ++i) warnings_.Tick(0);
    EXPECT_GT(warnings_.Find(86)->TimeLeft, 0);
    warnings_.Tick(0);
    EXPECT_EQ(warnings_.Find(86)->TimeLeft, 0);
    EXPECT_FLOAT_EQ(warnings_.Find(22)->TimeLeft, 5);
}

}  // namespace
