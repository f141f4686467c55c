/*
 * Checks keyframe animations and the players that run them. Frames go into a guiAnimation in order
 * of time, and a player walks that time on each Advance, blends the two frames around it and
 * writes the result straight into the caller's variable. Most tests therefore watch a local
 * target, and a Recorder for the play and stop notices. The times and values are chosen so that
 * each blend comes out exact and can be compared without a tolerance. The last test covers the
 * checks that end the program.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "gui/guiharness.h"
#include "newgui/guianim.h"
#include "newgui/guivtxbuff.h"

using ::testing::HasSubstr;

namespace {

struct Recorder : guiAnimPlayerCallback {
    void OnPlayStateChanged(guiAnimPlayer*, bool playing) override { states.push_back(playing); }
    void OnAnimApplied(guiAnimPlayer*) override { ++applied; }
    std::vector<bool> states;
    int applied = 0;
};

// Float frames at the given times with the given values.
void Fill(guiAnimation& a, std::initializer_list<std::pair<float, float>> frames) {
    // The times must start at 0 and never fall, or AddFrame's check ends the program.
    for (auto [t, v] : frames) a.AddFrame(new guiFloatFrame(t, v));
}
// The cast is unchecked, so this is only for animations filled with float frames.
float ValueOf(guiAnimFrame* f) { return static_cast<guiFloatFrame*>(f)->Value; }

}  // namespace

TEST(GuiAnim, GetFindsTheFramesAroundATime) {
    guiAnimation a;
    Fill(a, {{0, 10}, {1, 20}, {3, 40}});
    guiAnimFrame *act, *next;
    float lerp;
    // Time 2 lies between the frames at 1 and 3, so the blend factor is (2 - 1) / (3 - 1) = 0.5.
    ASSERT_TRUE(a.Get(2, act, next, lerp));
    EXPECT_EQ(ValueOf(act), 20);
    EXPECT_EQ(ValueOf(next), 40);
    EXPECT_EQ(lerp, 0.5f);
    // Outside the range Get returns false but still sets the frames, here both to the first one.
    EXPECT_FALSE(a.Get(-1, act, next, lerp));
    EXPECT_EQ(act, a.First());
    EXPECT_EQ(next, a.First());
    EXPECT_FALSE(a.Get(5, act, next, lerp));
    EXPECT_EQ(ValueOf(act), 40);
    ASSERT_TRUE(a.Get(3, act, next, lerp));
    EXPECT_EQ(act, next);
    EXPECT_EQ(a.MinTime(), 0);
    EXPECT_EQ(a.MaxTime(), 3);
    EXPECT_EQ(a.FrameCount(), 3);
}

TEST(GuiAnim, PlayingBackwardsSwapsTheFrames) {
    guiAnimation a;
    Fill(a, {{0, 10}, {1, 20}, {3, 40}});
    float target = 0;
    Recorder rec;
    guiFloatAnimPlayer p(&a, &target, &rec);
    // A start later than the end plays backwards, and the start value is applied at once, before
    // any Advance.
    p.PlayRange(3, 0, 1, false, 1);
    EXPECT_EQ(p.Direction(), -1);
    EXPECT_EQ(target, 40);
    // Time goes from 3 to 2. Act is the frame being left, 40, and the blend runs towards 20:
    // halfway is 30.
    p.Advance(1);
    EXPECT_EQ(p.Lerp(), 0.5f);
    EXPECT_EQ(ValueOf(p.Act()), 40);
    EXPECT_EQ(target, 30);
    // Time 0.5 is halfway between 20 at time 1 and 10 at time 0.
    p.Advance(1.5f);
    EXPECT_EQ(target, 15);
    p.Advance(1);
    EXPECT_FALSE(p.Playing());
    EXPECT_EQ(target, 15);  // the last step applies nothing
    EXPECT_EQ(rec.states, (std::vector<bool>{true, false}));
}

TEST(GuiAnim, LoopsWrapAndEnd) {
    guiAnimation a;
    Fill(a, {{0, 0}, {1, 10}});
    float target = -1;
    Recorder rec;
    guiFloatAnimPlayer p(&a, &target, &rec);
    p.Play(2, false, 1);
    // The times are 0.5, 1 and 1.5, and the last wraps to 0.5.
    for (int i = 0; i < 3; ++i) p.Advance(0.5f);
    EXPECT_TRUE(p.Playing());
    EXPECT_EQ(p.Time(), 0.5f);  // the second pass
    EXPECT_EQ(p.Loops(), 1);
    EXPECT_EQ(target, 5);
    // Landing exactly on the end still applies the last frame; only passing it wraps or ends the
    // play.
    p.Advance(0.5f);
    EXPECT_EQ(target, 10);
    p.Advance(0.25f);
    EXPECT_FALSE(p.Playing());
    EXPECT_EQ(p.Time(), 0);
    EXPECT_EQ(rec.states, (std::vector<bool>{true, false}));
    EXPECT_EQ(p.Elapsed(), 2.25f);
    // No loops: the first advance ends the play.
    p.Play(0, false, 1);
    p.Advance(0.1f);
    EXPECT_FALSE(p.Playing());
}

TEST(GuiAnim, PingPongRisesFallsAndEndsAtTheStart) {
    guiAnimation a;
    Fill(a, {{0, 0}, {1, 10}});
    float target = -1;
    Recorder rec;
    guiFloatAnimPlayer p(&a, &target, &rec);
    p.Play(1, true, 2);  // speed 2: a quarter second is half a second of animation
    std::vector<float> seen;
    for (int i = 0; i < 5 && p.Playing(); ++i) {
        p.Advance(0.25f);
        // The advance that ends the play applies nothing, so its stale target is left out.
        if (p.Playing()) seen.push_back(target);
    }
    EXPECT_EQ(seen, (std::vector<float>{5, 10, 5, 0}));
    EXPECT_FALSE(p.Playing());
    EXPECT_EQ(p.Time(), 0);
    EXPECT_EQ(rec.states.back(), false);
}

TEST(GuiAnim, ColoursBlendPerChannelAndRectsPerEdge) {
    // Half of 255 is 127.5, which rounds up to 0x80.
    EXPECT_EQ(guiLerpColor(0x00000000u, 0xFFFFFFFFu, 0.5f), 0x80808080u);
    EXPECT_EQ(guiLerpColor(0xFF102030u, 0x00102030u, 0.25f), 0xBF102030u);
    EXPECT_EQ(guiLerpColor(0x00000000u, 0xFFFFFFFFu, 2.0f), 0xFFFFFFFFu);
    guiAnimation a;
    a.AddFrame(new guiRectFrame(0, {0, 0, 10, 10}));
    a.AddFrame(new guiRectFrame(4, {4, 8, 14, 30}));
    guiRect r;
    guiRectAnimPlayer p(&a, &r, nullptr);
    p.Play(1, false, 1);
    // A quarter of the way: y2 is 10 + (30 - 10) * 0.25 = 15.
    p.Advance(1);
    EXPECT_EQ(r.x1, 1);
    EXPECT_EQ(r.y1, 2);
    EXPECT_EQ(r.y2, 15);
    p.Stop();
    EXPECT_FALSE(p.Playing());
    EXPECT_EQ(r.x1, 1);  // stopping applies nothing
}

TEST(GuiAnim, Helpers) {
    // The far edges are not rounded by themselves: 10.5 gives 10 and 10.4 gives 11. That fits
    // sizes of 10.1 and 9.8, both rounded to 10, added to the snapped corner.
    const guiRect s = SnapRect({0.4f, 0.6f, 10.5f, 10.4f});
    EXPECT_EQ(s.x1, 0);
    EXPECT_EQ(s.y1, 1);
    EXPECT_EQ(s.x2, 10);
    EXPECT_EQ(s.y2, 11);
    float m[4][4];
    guiMatrixIdentity(m);
    // A quarter turn about (10, 10) takes the corner (20, 10) to (10, 20).
    guiMatrixRotateAbout(m, 10, 10, 3.14159265f / 2);
    quarn::test::GuiHarness gui;
    ASSERT_TRUE(gui.Start(false, 64, 64));
    {
        guiVertexBuffer b(true, 4, GuiTriangleFan);
        b.SetRect({20, 10, 30, 20}, 0xFFFFFFFFu, nullptr);
        b.Transform(m);
        EXPECT_NEAR(b.Vertices[0].x, 10, 1e-4);
        EXPECT_NEAR(b.Vertices[0].y, 20, 1e-4);
        EXPECT_TRUE(b.mDirty);
    }
    gui.Stop();
}

TEST(GuiAnim, BrokenAnimationInvariantsStopTheProgram) {
    guiAnimation a;
    Fill(a, {{0, 0}, {2, 1}});
    // The statement runs in a child process, so the animation here stays as it was. HasSubstr
    // compares literally, which spares escaping the brackets in the message.
    EXPECT_EXIT(a.AddFrame(new guiFloatFrame(1, 0)), ::testing::ExitedWithCode(3),
                HasSubstr("pFrame && ((!mFirst && pFrame->Time==0.f)||(pFrame->Time>=mMaxTime))"));
    float t;
    guiFloatAnimPlayer p(&a, &t, nullptr);
    EXPECT_EXIT(p.PlayRange(1, 1, 1, false, 1), ::testing::ExitedWithCode(3), HasSubstr("pEndTime!=pStartTime"));
    EXPECT_EXIT(p.PlayRange(0, 3, 1, false, 1), ::testing::ExitedWithCode(3), HasSubstr("guiininterval"));
    // A player without an animation can be made; the check comes only when it is played.
    guiFloatAnimPlayer none(nullptr, &t, nullptr);
    EXPECT_EXIT(none.Play(1, false, 1), ::testing::ExitedWithCode(3), HasSubstr("mAnim"));
}
