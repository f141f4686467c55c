// The component base: key frames and their animations, the shared buffer's
// limit, colours of disabled components, state changes that do nothing.

#include <gtest/gtest.h>

#include "guiworld.h"

using quarn::test::GuiWorld;

namespace {

struct Components : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(world.Start(false, 1024, 768)); }
    // Ticks the window in a locked buffer; returns the first vertex.
    DScreenVertex* Tick(GUIWindow* w, float dt) {
        // Begin sets the used count to 0, so the first vertex the window writes is v[0]. The
        // window has to tick between Begin and End, while the buffer is locked.
        DScreenVertex* v = world.Begin();
        w->Tick(dt);
        world.End();
        return v;
    }
    GuiWorld world;
};

uint32_t Alpha(uint32_t argb) { return argb >> 24; }

}  // namespace

TEST_F(Components, OneKeyFrameDrawsWithItsValuesAndNeverAnimates) {
    std::unique_ptr<GUIWindow> w(world.Window(
        "0 0 500 500\nRECT \"r\" 10 10 20 20\n Color 1 1 1 1\n"
        " KeyFrame 0 Position 5 7 MulColor 1 1 1 0.5 END\n PickAnim 0 1 0\nEND\n"));
    w->Open();
    GUIComponent* r = w->first;
    r->Open();
    DScreenVertex* v = Tick(w.get(), 0.5f);
    // With a single key there is nothing to move between, so no ramp is made. The key's position
    // adds to the rectangle's: 10 + 5 = 15 and 10 + 7 = 17. Alpha 0.5 of 255 is 127.5, which
    // arrives as 128.
    EXPECT_EQ(r->keyRamp, nullptr);
    EXPECT_EQ(v[0].x, 15.0f);
    EXPECT_EQ(v[0].y, 17.0f);
    EXPECT_EQ(Alpha(v[0].colour), 128u);
    // PickAnim names key 1, which this component does not have, so the pick must leave x at 15.
    r->HandleMessage(15, 15, GUIMSG_PICK, 0);
    v = Tick(w.get(), 0.5f);
    EXPECT_EQ(v[0].x, 15.0f);
}

TEST_F(Components, ShowAnimPlaysOncePerOpenAndStaysAtTheLastKey) {
    std::unique_ptr<GUIWindow> w(world.Window(
        "0 0 500 500\nRECT \"r\" 0 0 20 20\n"
        " KeyFrame 0 Position 0 0 END\n KeyFrame 1 Position 100 0 END\n ShowAnim 0 1 0\nEND\n"));
    GUIComponent* r = w->first;
    r->Open();
    w->Open();
    struct {
        // The steps add up to 0, 0.25, 0.75, 1.25 and 2.25 seconds. The keys lie one second and
        // 100 units apart, so x is 100 times the elapsed time until the last key holds it at 100.
        float dt, x;
    } steps[] = {{0, 0}, {0.25f, 25}, {0.5f, 75}, {0.5f, 100}, {1, 100}};
    for (auto& s : steps) EXPECT_NEAR(Tick(w.get(), s.dt)[0].x, s.x, 0.01f) << s.dt;
    w->Close();
    w->Open();  // plays again from the first key
    EXPECT_NEAR(Tick(w.get(), 0)[0].x, 0, 0.01f);
    EXPECT_NEAR(Tick(w.get(), 0.5f)[0].x, 50, 0.01f);
}

TEST_F(Components, BounceStartsAtFromAndTurnsAtTheEnds) {
    std::unique_ptr<GUIWindow> w(world.Window(
        "0 0 500 500\nRECT \"r\" 0 0 20 20\n"
        " KeyFrame 0 Position 0 0 END\n KeyFrame 1 Position 100 0 END\n ShowAnim 1 0 2\nEND\n"));
    w->first->Open();
    w->Open();
    // The animation runs from key 1 back to key 0. After 0.75 s x is 100 - 75 = 25; the next 0.5 s
    // takes it 25 down to 0 and 25 up again; 0.5 s more gives 75.
    EXPECT_NEAR(Tick(w.get(), 0)[0].x, 100, 0.01f);
    EXPECT_NEAR(Tick(w.get(), 0.75f)[0].x, 25, 0.01f);
    EXPECT_NEAR(Tick(w.get(), 0.5f)[0].x, 25, 0.01f);  // turned at 0
    EXPECT_NEAR(Tick(w.get(), 0.5f)[0].x, 75, 0.01f);
}

TEST_F(Components, The16001stVertexIsRefusedAndOtherBatchesStay) {
    std::unique_ptr<GUIWindow> w(world.Window("0 0 500 500\nRECT \"a\" 0 0 20 20\nEND\nRECT \"b\" 0 0 20 20\nEND\n"));
    for (GUIComponent* c = w->first; c; c = c->nextInWindow) c->Open();
    w->Open();
    world.Begin();
    // Set after Begin, which would zero it again.
    world.space->usedVertices = GUI_MAX_VERTICES - 5;
    w->Tick(0);  // each frame outline needs 5: the first fits, the second not
    GUIComponent* a = w->first;
    GUIComponent* b = a->nextInWindow;
    EXPECT_EQ(a->batchCount, 1);
    EXPECT_EQ(b->batchCount, 0);
    EXPECT_EQ(world.space->usedVertices, GUI_MAX_VERTICES);
    // At the full count even a single vertex is refused, and the caller learns it from the null
    // pointer.
    EXPECT_EQ(b->AddBatch(1, GFXPT_POINTLIST, nullptr, 1, 1), nullptr);
    // With room again the same component takes its batch: a refusal leaves nothing behind that
    // blocks later ones.
    world.space->usedVertices = 0;
    b->AddFrame(0, 0, 1, 1, Colour{1, 1, 1, 1});
    EXPECT_EQ(b->batchCount, 1);
    world.End();
    // maxBatches bounds a component too.
    GUIComponent one(world.space.get());
    one.maxBatches = 1;
    one.Init("one");
    world.Begin();
    // Two lines are added where one batch is allowed. The second is dropped although the vertex
    // buffer has plenty of room.
    one.AddHLine(0, 0, 1, {}, {});
    one.AddHLine(0, 0, 1, {}, {});
    EXPECT_EQ(one.batchCount, 1);
    world.End();
}

TEST_F(Components, DisabledComponentsDrawAtSixtyPercentAndTakeNoMessages) {
    std::unique_ptr<GUIWindow> w(world.Window("0 0 500 500\nSTATUS \"s\" 0 0 100 10\n BarColor 1 0.5 0 1\nEND\n"));
    auto* s = w->first;
    s->Open();
    w->Open();
    s->Disable();
    s->s.stop[2] = 1;
    Colour c = s->AnimColor(Colour{1, 0.5f, 0, 1});
    // Alpha is scaled as well as the colour: 1 x 0.6, 0.5 x 0.6 = 0.3, and 1 x 0.6.
    EXPECT_FLOAT_EQ(c.r, 0.6f);
    EXPECT_FLOAT_EQ(c.g, 0.3f);
    EXPECT_FLOAT_EQ(c.a, 0.6f);
    EXPECT_FALSE(s->HandleMessage(5, 5, GUIMSG_LDOWN, 0));
    s->Enable();
    EXPECT_TRUE(s->HandleMessage(5, 5, GUIMSG_LDOWN, 0));
    EXPECT_FALSE(s->HandleMessage(500, 5, GUIMSG_LDOWN, 0));
}

TEST_F(Components, NoChangeMeansNoInvalidate) {
    std::unique_ptr<GUIWindow> w(world.Window("0 0 500 500\nRECT \"r\" 0 0 20 20\nEND\n"));
    GUIComponent* r = w->first;
    // Cleared by hand so that only the calls below can set it. Each of them asks for what the
    // window already has: no movement, white to multiply, zero to add, closed, enabled.
    r->dirty = 0;
    w->MoveBy(0, 0);
    w->SetMulColor(Colour{1, 1, 1, 1});
    w->SetAddColor(Colour{0, 0, 0, 0});
    w->Close();
    w->Enable();
    EXPECT_EQ(r->dirty, 0);
    // A real move of the window has to mark the component inside it.
    w->MoveBy(1, 0);
    EXPECT_EQ(r->dirty, 1);
    r->CloseAfter(1);  // closed: nothing pending
    EXPECT_EQ(r->closePending, 0);
    r->Open();
    r->OpenAfter(1);
    EXPECT_EQ(r->openPending, 0);
    // The two ticks of 0.3 s use up the 0.5 s, yet the component is still open after the second.
    // It closes in the tick that follows, so a delay can last one frame longer than its time.
    r->CloseAfter(0.5f);
    w->Open();
    Tick(w.get(), 0.3f);
    Tick(w.get(), 0.3f);
    EXPECT_TRUE(r->open);
    Tick(w.get(), 0.1f);
    EXPECT_FALSE(r->open);
}

TEST(GuiViewports, TouchingViewportsIntersect) {
    GfxViewport a{0, 0, 10, 10, 0, 1}, b{10, 10, 5, 5, 0, 1}, c{11, 0, 5, 5, 0, 1}, out{};
    // The first viewport ends at x = 10 where the second begins, so they share an edge: the result
    // is true with a width of 0. Starting at 11 leaves a gap and gives false.
    EXPECT_TRUE(GUIComponent::IntersectViewport(&out, &a, &b));
    EXPECT_EQ(out.X, 10u);
    EXPECT_EQ(out.Width, 0u);
    EXPECT_FALSE(GUIComponent::IntersectViewport(&out, &a, &c));
    // One null viewport sets no limit, and the other comes out unchanged. With both null there is
    // no rectangle to give, so the answer is false.
    EXPECT_TRUE(GUIComponent::IntersectViewport(&out, nullptr, &c));
    EXPECT_EQ(out.X, 11u);
    EXPECT_FALSE(GUIComponent::IntersectViewport(&out, nullptr, nullptr));
}
