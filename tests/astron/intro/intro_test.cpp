// The title intro: skipping, the timeline and its marks, the fade, the
// slides, the text blocks and the rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "astron/intro/introfixture.h"
#include "basic/render/ddynsphere.h"
#include "engine/effects/dflares.h"
#include "engine/holes/swormhole.h"

namespace betweentest {
namespace {

// Runs the title intro through its timeline with Update and Render and checks what each stretch
// leaves behind: fired marks, fade, shown slide, queued text and rings. The marks stand here in
// the order they must fire, so one comparison with MarksFired catches a missing, repeated or
// misplaced mark. Time only moves forward, so a test that visits several moments of one intro has
// to visit them in rising order. The end of the slides sets when the 3D part begins, and an added
// slide moves it back.
const std::vector<int> kAllMarks = {INTRO_MOVIE_CLOSED, INTRO_MUSIC,  INTRO_3D,       INTRO_CROSSFADE_A,
                                    INTRO_CROSSFADE_B,  INTRO_RINGS, INTRO_FADE_OUT, INTRO_FINISHED};

class IntroTest : public IntroFixture {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests can use the world
        // without checking for it.
        if (!MakeIntroWorld()) GTEST_SKIP() << "no headless GL or no movie encoder";
    }
};

TEST_F(IntroTest, EscapeDuringTheMovieMakesTheNextUpdateDoNothing) {
    auto intro = MakeIntro();
    ASSERT_NE(intro->Movie, nullptr);
    // Twenty steps of 0.1 s bring the intro to 2 s, the time expected in the log line at the end.
    for (int i = 0; i < 20; ++i) {
        intro->Update(0.1f);
        intro->Render();
    }
    intro->Skip();
    EXPECT_TRUE(intro->Finished);
    const float t = intro->Time;
    const double frame = intro->Movie->Time;
    intro->Update(0.5f);
    // A step long enough to cross several marks if the timeline still ran, so the empty mark list
    // below shows that skipping really stopped it.
    intro->Update(20.0f);
    EXPECT_EQ(intro->Time, t);
    EXPECT_EQ(intro->Movie->Time, frame);
    EXPECT_TRUE(intro->MarksFired.empty());
    // The world view deletes it: the end is logged.
    intro.reset();
    EXPECT_NE(Log().find("SIntro ended at 2.00 s"), std::string::npos) << Log();
    EXPECT_NE(Log().find("initializing SIntro"), std::string::npos);
}

TEST_F(IntroTest, AFrameTimeOfZeroStandsTheTimelineStillWhileFramesAreDrawn) {
    auto intro = MakeIntro();
    // The stops lie before the slides, during the first slide and after the rings have come out,
    // so different parts of the intro have to hold still.
    for (float at : {5.0f, 20.0f, 45.0f}) {
        RunTo(*intro, at);
        const float t = intro->Time, fade = intro->Fade->Alpha, crossA = intro->CrossA;
        const size_t marks = intro->MarksFired.size();
        std::vector<float> angles;
        for (IntroRing* r : intro->Rings) angles.push_back(r->Angle);
        const int frames = intro->FramesDrawn;
        for (int i = 0; i < 5; ++i) {
            intro->Update(0);
            intro->Render();
        }
        EXPECT_EQ(intro->FramesDrawn, frames + 5) << at;
        EXPECT_EQ(intro->Time, t) << at;
        EXPECT_EQ(intro->Fade->Alpha, fade) << at;
        EXPECT_EQ(intro->CrossA, crossA) << at;
        EXPECT_EQ(intro->MarksFired.size(), marks) << at;
        size_t k = 0;
        for (IntroRing* r : intro->Rings) EXPECT_EQ(r->Angle, angles[k++]) << at;
    }
}

TEST_F(IntroTest, StepsOverSeveralMarksFireEachOnceInTableOrder) {
    struct Case {
        const char* what;
        // The steps of each case add up to about 60 s or more, the uneven ones to 64.45 s, which
        // is past the finish at 54 s.
        std::vector<float> steps;
    } cases[] = {
        {"one step over everything", {60}},
        {"three long steps", {11, 15, 30, 5}},
        {"frames of a tenth", std::vector<float>(600, 0.1f)},
        {"uneven frames", {0.5f, 9.7f, 1.9f, 0.05f, 12.6f, 10.1f, 2.9f, 3.1f, 0.4f, 12.0f, 1.5f, 0.7f, 9.0f}},
    };
    for (const Case& c : cases) {
        auto intro = MakeIntro();
        for (float dt : c.steps) {
            intro->Update(dt);
            intro->Render();
        }
        EXPECT_EQ(intro->MarksFired, kAllMarks) << c.what;
        EXPECT_TRUE(intro->Finished) << c.what;
        EXPECT_EQ(intro->Movie, nullptr) << c.what;
        EXPECT_EQ(intro->Wormhole, nullptr) << c.what;
        EXPECT_FLOAT_EQ(intro->Fade->Alpha, 1) << c.what;
    }
}

TEST_F(IntroTest, TheFadeNeverPassesItsTarget) {
    auto intro = MakeIntro();
    const float steps[] = {0.37f, 0.05f, 1.9f, 0.013f, 0.6f, 2.2f, 0.25f};
    int n = 0;
    bool sawTarget0 = false, sawTarget1 = false;
    while (!intro->Finished && n < 5000) {
        // The target is read before the update, since the update may change it and the fade has to
        // be judged by the one it was heading for.
        const float target = intro->FadeTarget, before = intro->Fade->Alpha;
        intro->Update(steps[n++ % 7]);
        const float after = intro->Fade->Alpha;
        EXPECT_GE(after, 0.0f);
        EXPECT_LE(after, 1.0f);
        // The fade only moves toward the target it had and never crosses it
        // (the target changes only at the fade-out mark).
        if (intro->FadeTarget == target) {
            EXPECT_LE(std::fabs(after - target), std::fabs(before - target) + 1e-6f);
            // The product is negative only if the fade was on one side of the target and ended on
            // the other, as with 0.1 and then -0.05 around a target of 0.
            EXPECT_FALSE((before - target) * (after - target) < 0);
        }
        // Remembers over the whole run that the fade really reached 0 after the slides, and below
        // that it reached 1. Without these a fade that never moved would pass the checks above.
        sawTarget0 |= intro->Time > intro->SlidesEnd + 1 && intro->FadeTarget == 0 && after == 0;
        sawTarget1 |= after == 1 && intro->FadeTarget == 1;
    }
    EXPECT_TRUE(sawTarget0);
    EXPECT_TRUE(sawTarget1);
}

TEST_F(IntroTest, WithTwoSlidesTheSlidesEndAt32AndTheSecondShowsFrom24) {
    auto intro = MakeIntro();
    EXPECT_EQ(intro->SlideCount, 1);
    EXPECT_FLOAT_EQ(intro->SlidesEnd, 24);
    ASSERT_TRUE(intro->AddSlide("misc\\second"));
    // A slide lasts 8 s: the first shows from 16 to 24, the second from 24 to 32. The slide must
    // be added before the time runs for this timeline to hold from the start.
    EXPECT_FLOAT_EQ(intro->SlidesEnd, 32);
    struct Case {
        float t;
        int slide;
    } cases[] = {{11, -1}, {13, -1}, {16.5f, 0}, {23.9f, 0}, {24.05f, 1}, {31.9f, 1}, {32.1f, -1}, {40, -1}};
    for (const Case& c : cases) {
        RunTo(*intro, c.t, 0.05f);
        intro->Render();
        EXPECT_EQ(intro->ShownSlide, c.slide) << c.t;
        if (c.slide >= 0) {
            EXPECT_EQ(intro->SlideScreen->Picture, intro->Slides[c.slide]) << c.t;
        }
        const bool threeD = std::find(intro->MarksFired.begin(), intro->MarksFired.end(), INTRO_3D) !=
                            intro->MarksFired.end();
        // The 3D mark waits for the end of the slides, so with two slides it is still missing at
        // 31.9 s and has fired at 32.1 s.
        EXPECT_EQ(threeD, c.t >= 32) << c.t;
    }
}

TEST_F(IntroTest, WithOneSlideItReportsFinishedAt54Seconds) {
    auto intro = MakeIntro();
    const float dt = 1.0f / 60;
    int frames = 0;
    // The limit of 70 s worth of frames ends the loop even if the intro never finishes, and the
    // check after it then fails.
    while (!intro->Finished && frames < 60 * 70) {
        intro->Update(dt);
        ++frames;
    }
    ASSERT_TRUE(intro->Finished);
    EXPECT_NEAR(intro->Time, 54.0f, 2 * dt);
    EXPECT_EQ(intro->MarksFired, kAllMarks);
}

TEST_F(IntroTest, TextBlocksPauseEveryTenLinesAndBadFilesLeaveLittleOrNothing) {
    auto intro = MakeIntro();
    // None of the intro's own text files exists here: no block was queued.
    EXPECT_EQ(intro->BlocksQueued, 0);
    DScreen* s = intro->TextScreen;
    EXPECT_EQ(s->QueuedCount(), 0);

    // A file that cannot be opened leaves its block out.
    intro->AddTextBlock(0, 100, 500, "missing.txt");
    EXPECT_EQ(s->QueuedCount(), 0);
    // An empty file: its space, its lines and its erase command only.
    PutText("empty.txt", "");
    struct Empty {
        float y;
        // The number of connector lines depends on the height of the block: two at y = 500 but
        // four at y = 100, which makes 4 and 6 commands.
        int commands;  // space, connector lines, erase
    } empties[] = {{500, 1 + 2 + 1}, {100, 1 + 4 + 1}};
    for (const Empty& e : empties) {
        const int before = s->QueuedCount();
        intro->AddTextBlock(0, 100, e.y, "empty.txt");
        EXPECT_EQ(s->QueuedCount() - before, e.commands) << e.y;
    }
    // Empties the queue so that the commands of the empty blocks do not mix with the counts taken
    // below.
    s->Tick(100);  // everything ran and faded out

    // 25 lines of two characters: pauses before lines 10 and 20.
    std::string text;
    for (int i = 0; i < 25; ++i) text += "L" + std::to_string(i % 10) + "\r\n";
    PutText("lines25.txt", text);
    const int start = s->ShownCount();
    intro->AddTextBlock(0, 100, 500, "lines25.txt");
    struct Probe {
        float at;
        // Each character counts as one, line ends as none, so ten lines make 20. The counts run
        // 23, then 44 after the first pause, then 55 with all 50 characters and the spaces of both
        // pauses.
        int shown;  // beyond the start
    } probes[] = {
        {0.01f, 1 + 2 + 10 * 2},           // space, two connector lines, lines 0-9
        {0.13f, 1 + 2 + 10 * 2},           // the pause
        {0.20f, 1 + 2 + 10 * 2 + 1 + 20},  // the pause's space and lines 10-19
        {0.28f, 1 + 2 + 10 * 2 + 1 + 20},
        {0.40f, 1 + 2 + 25 * 2 + 2},  // all 25 lines
    };
    float t = 0;
    for (const Probe& p : probes) {
        // Tick takes the time passed since the last call while the probes give times from the
        // start, so the difference is passed and the probes must be in rising order.
        s->Tick(p.at - t);
        t = p.at;
        EXPECT_EQ(s->ShownCount() - start, p.shown) << p.at;
    }
}

TEST_F(IntroTest, ARingWithoutBuffersIsLeftUndrawn) {
    auto intro = MakeIntro();
    RunTo(*intro, intro->SlidesEnd + 19, 0.1f);  // rings out, glowing
    ASSERT_GT(intro->Rings.Count, 10);
    for (IntroRing* r : intro->Rings) {
        EXPECT_NE(r->Vertices, nullptr);
        EXPECT_GT(r->LineUsed, 0);
        EXPECT_LE(r->LineUsed, r->LineVertexCount);
        EXPECT_LE(r->GlowUsed, r->GlowVertexCount);
    }
    auto frame = [&] {
        ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        intro->Render();
        return Pixels();
    };
    for (int i = 0; i < 3; ++i) intro->Update(0), frame();  // settle the flares' visibility
    // Time stands still between the two pictures, so the added ring is the only thing that could
    // make them differ.
    intro->Update(0);
    const auto before = frame();
    // As a ring whose buffers could not be made: in the list, no buffers.
    auto* broken = new IntroRing();
    // From here on the list owns the ring, so the test must not delete it.
    intro->Rings.Append(broken);
    broken->DS = ds_.get();
    broken->Intro = intro.get();
    // Fully opaque, so the ring stays out of the picture because of its missing buffers and not
    // because it is faded out.
    broken->Alpha = 1;
    intro->Update(0);
    EXPECT_EQ(frame(), before);
    // Lets time pass with the broken ring in the list; updating and drawing have to get past it,
    // whatever the picture shows.
    intro->Update(0.5f);
    frame();
    EXPECT_EQ(intro->Rings.Count > 0, true);
    intro.reset();  // deletes the broken ring with the others
}

}  // namespace
}  // namespace betweentest
