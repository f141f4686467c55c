// Movie batch files: entries become render and sound jobs with their output
// paths and masks, time codes count 30 frames a second, bad text ends in the
// input-error box with the file and line, and an output folder outside the
// engine-movie folder refuses its entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/files/vreader.h"
#include "game/editor/movie/moviebatch.h"
#include "support/savetext.h"

namespace {

using movieed::BatchJob;
using movieed::JobKind;

// The jobs of a batch text whose movie has cameras 1 and 2.
std::vector<BatchJob> Parse(const std::string& text) {
    // The name given here is the one the error box shows, so the bad-text test below searches its
    // messages for "render.emb".
    CVReader r;
    // A non-void function can't use ASSERT_TRUE, which returns without a value, so a failed open
    // is reported and parsing still goes on.
    EXPECT_TRUE(r.OpenMemory("render.emb", text.data(), text.size()));
    return movieed::ParseBatch(r, [](int32_t n) { return n == 1 || n == 2; });
}

// Expected masks are the OR of the item bits. Sound group n sets bit n, so "[ 1 3 ]" gives 0x2 |
// 0x8 = 0xA and "[ 9 ]" gives 0x200. "all" gives 0xFFFFFFE7, and objglow after it adds 0x8, making
// 0xFFFFFFEF. EFXFL in capitals still matches its layer, while the output name keeps the spelling
// of the text.
TEST(MovieBatch, EntriesGiveJobsWithOutputsMasksFramesAndShake) {
    struct Case {
        const char* text;
        std::vector<BatchJob> want;
    } cases[] = {
        {"\"take1\" 1 00:00:00:00 00:00:02:00 { bg obj }",
         {{"take1\\bgobj", "take1\\shake.dat", 1, 0, 60, 0, JobKind::Render, 0x5}}},
        {"\"t\" 2 00:00:00:05 00:00:00:10 { all objglow }",
         {{"t\\allobjglow", "t\\shake.dat", 2, 5, 10, 0, JobKind::Render, 0xFFFFFFEF}}},
        // "all" assigns: what came before it is dropped.
        {"\"t\" 1 00:00:00:00 00:00:00:01 { objmask all }",
         {{"t\\objmaskall", "t\\shake.dat", 1, 0, 1, 0, JobKind::Render, 0xFFFFFFE7}}},
        {"\"snd\" 1 00:00:00:00 00:01:00:15 [ 1 3 ]", {{"snd\\13.wav", "", 1, 0, 1815, 0, JobKind::Sound, 0xA}}},
        // A shake factor holds for the following items of its entry only.
        {"\"a\" 1 00:00:00:00 00:00:00:09 { efx } * 2.5 { EFXFL efxan } [ 9 ]\n"
         "\"b\\c\" 2 01:00:00:00 01:00:00:01 { efxst efxsn bgefx }",
         {{"a\\efx", "a\\shake.dat", 1, 0, 9, 0, JobKind::Render, 0x1E0},
          {"a\\EFXFLefxan", "a\\shake.dat", 1, 0, 9, 2.5f, JobKind::Render, 0x60},
          {"a\\9.wav", "", 1, 0, 9, 2.5f, JobKind::Sound, 0x200},
          {"b\\c\\efxstefxsnbgefx", "b\\c\\shake.dat", 2, 108000, 108001, 0, JobKind::Render, 0x182}}},
        {"// nothing to do\n", {}},
    };
    for (const Case& c : cases) {
        const std::vector<BatchJob> got = Parse(c.text);
        // The loop below indexes both lists by i, so a different count must end the test here.
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            const BatchJob &g = got[i], &w = c.want[i];
            // The output is the entry's folder plus its items joined without a separator; sound
            // jobs add ".wav".
            EXPECT_EQ(g.Output, w.Output) << c.text;
            // Render jobs of one entry share a single shake file in the entry's folder, and sound
            // jobs have an empty path.
            EXPECT_EQ(g.ShakePath, w.ShakePath) << c.text;
            EXPECT_EQ(g.Camera, w.Camera) << c.text;
            EXPECT_EQ(g.StartFrame, w.StartFrame) << c.text;
            // The end is the second time code itself, not a length: 00:00:00:05 to 00:00:00:10
            // gives 5 and 10.
            EXPECT_EQ(g.EndFrame, w.EndFrame) << c.text;
            EXPECT_EQ(g.ShakeFactor, w.ShakeFactor) << c.text;
            EXPECT_EQ(g.Kind, w.Kind) << c.text;
            EXPECT_EQ(g.Mask, w.Mask) << c.text;
        }
    }
}

// 01:02:03:04 is 3723 seconds and 4 frames: 3723 * 30 + 4 = 111694.
TEST(MovieBatch, TimecodesCountThirtyFramesASecond) {
    struct Case {
        const char* word;
        bool ok;
        int32_t frame;
    } cases[] = {
        {"00:01:00:15", true, 1815}, {"00:00:00:00", true, 0}, {"01:02:03:04", true, 111694},
        {"00:00:01", false, 0},      {"00:00:00:01x", false, 0}, {"a:b:c:d", false, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 keeps an unwritten result from passing as the valid frame 0.
        int32_t frame = -1;
        EXPECT_EQ(movieed::TimecodeFrame(c.word, &frame), c.ok) << c.word;
        if (c.ok) {
            EXPECT_EQ(frame, c.frame) << c.word;
            // The round trip holds because the accepted words are written with two digits in each
            // field.
            EXPECT_EQ(movieed::FrameTimecode(frame), c.word);
        }
    }
}

TEST(MovieBatch, BadTextEndsInTheInputErrorBoxWithFileAndLine) {
    // The hook throws, which carries the message out of Parse to the catch below.
    SetInputErrorHook(quarn::test::ThrowInputError);
    struct Case {
        const char* text;
        const char* error;
        const char* line;
    } cases[] = {
        {"\"a\" 1 00:00:00:00 00:00:00:01\n{ bg fog }", "Invalid render layer", "Line: 2"},
        {"\"a\" 3 00:00:00:00 00:00:00:01 { bg }", "Invalid camera index", "Line: 1"},
        {"\"a\" 1 00:00:00:00 00:00:00:01\n\n{ bg obj", "} expected", "Line: 3"},
        {"\"a\" 1 00:00:00:00 00:00:00:01 { bg [ 1 ]", "} expected", "Line: 1"},
        {"\"a\" 1 00:00:00:00 00:00:00:01\n[ 1 3", "] expected", "Line: 2"},
        {"\"a\" 1 00:00:00:00 00:00:00:01 [ 0 ]", "Invalid sound group", "Line: 1"},
        {"\"a\" 1 00:00:00:00 00:00:00:01 [ 10 ]", "Invalid sound group", "Line: 1"},
        {"\"a\" 1 00:00:00:00 00:00:00:01 * fast { bg }", "Not a float", "Line: 1"},
        {"\"a\" 1 00:00:00:00", "Unexpected end of file", "Line: 1"},
        {"\"a\" one 00:00:00:00 00:00:00:01", "Not an integer", "Line: 1"},
        {"a 1 00:00:00:00 00:00:00:01", "Not a string", "Line: 1"},
        {"\"a\" 1 00:00:00:00 soon { bg }", "Not a time code", "Line: 1"},
    };
    for (const Case& c : cases) {
        // If Parse reports nothing, this stays empty and the searches below fail.
        std::string error;
        try {
            Parse(c.text);
        } catch (const quarn::test::InputErrorSeen& e) {
            error = e.text;
        }
        // EXPECT rather than ASSERT lets the remaining cases run and the loop reach the line that
        // removes the hook.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n" << error;
        EXPECT_NE(error.find("render.emb"), std::string::npos) << error;
        // Lines count from 1, and the number is where reading stopped: "{ bg obj" after two line
        // breaks reports 3.
        EXPECT_NE(error.find(c.line), std::string::npos) << c.text << "\n" << error;
    }
    SetInputErrorHook(nullptr);
}

// Both slashes separate folder names, and ".." counts only as a whole name, so "a/b..c" is
// accepted. Rooted, drive and empty folders are refused.
TEST(MovieBatch, OutputFoldersOutsideTheMovieFolderRefuseTheirEntry) {
    struct Case {
        const char* folder;
        bool safe;
    } cases[] = {
        {"take1", true},        {"a\\b", true},         {"a/b..c", true},     {"..", false},
        {"a\\..\\..\\x", false}, {"../x", false},        {"\\abs", false},     {"/etc", false},
        {"C:\\x", false},        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(movieed::IsSafeBatchFolder(c.folder), c.safe) << c.folder;
    // The refused entry is read through (its items parsed) and the next
    // entry still gives its jobs.
    const std::vector<BatchJob> jobs =
        Parse("\"..\\..\\out\" 1 00:00:00:00 00:00:00:01 { bg } [ 2 ]\n\"ok\" 2 00:00:00:00 00:00:00:01 { obj }");
    // Neither the render nor the sound item of the first entry may give a job, and jobs[0] is read
    // next.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Output, "ok\\obj");
}

}  // namespace
