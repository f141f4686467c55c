// Bounders (scrolling by wheel and bar drag, fitting, opening animations)
// and NPC portraits (the noise intro, moods, missing captains).

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "basic/render/ddynsphere.h"
#include "gui/guicontainer.h"
#include "gui/kinds/guibounder.h"
#include "gui/kinds/guinpc.h"
#include "kindsworld.h"
#include "universe/unpcmanager.h"

using quarn::test::GuiWorld;

namespace {

struct Bounders : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(quarn::test::StartKindsWorld(world, false, 200, 200)); }
    GUIBounder* Load(const std::string& text) {
        win.reset(quarn::test::OpenWindow(world, "0 0 200 200\n" + text));
        return static_cast<GUIBounder*>(win->first);
    }
    void Tick(float dt) {
        world.Begin();
        win->Tick(dt);
        world.End();
    }
    GuiWorld world;
    std::unique_ptr<GUIWindow> win;
};

const char* kScrolling =
    "BOUNDER \"bd\" 10 10 100 60\n ScrollStyle 1 #1\n Contains\n  RECT \"tall\" 0 0 50 200\n  END\n END\nEND\n";

}  // namespace

TEST_F(Bounders, TallContentScrollsByWheelAndByBarDragWithinItsExtent) {
    GUIBounder* b = Load(kScrolling);
    ASSERT_EQ(b->KindId, KIND_BOUNDER);
    GUIContainer* c = b->content;
    ASSERT_EQ(c->children.size(), 1u);
    EXPECT_EQ(b->FindComponent("TALL"), c->children[0]);
    EXPECT_EQ(win->FindComponentDeep("tall"), c->children[0]);
    // Style 0 without title: the content at (5, 5), 10 narrower for the bar.
    EXPECT_TRUE(b->scrollShown);
    EXPECT_EQ(c->s.x, 5.0f);
    EXPECT_EQ(c->s.width, 80);
    EXPECT_EQ(c->s.height, 50);
    EXPECT_EQ(c->contentHeight, 200);

    win->HandleMessage(50, 40, GUIMSG_MOVE, 0);  // picks the bounder
    ASSERT_TRUE(b->picked);
    auto wheel = [&](int delta) { return win->HandleMessage(50, 40, GUIMSG_WHEEL | int(uint32_t(uint16_t(int16_t(delta))) << 16), 0); };
    wheel(-120);
    EXPECT_EQ(c->scrollY, 40.0f);  // extent 200 x 10 / height 50
    wheel(-120);
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(c->scrollY, 150.0f);  // extent - height
    for (int i = 0; i < 5; ++i) wheel(120);
    EXPECT_EQ(c->scrollY, 0.0f);

    // A press on the bar lane takes the capture; the drag follows the pointer.
    EXPECT_TRUE(win->HandleMessage(10 + 85, 10 + 30, GUIMSG_LDOWN, 0));
    EXPECT_EQ(world.space->capturedBounder, b);
    struct Drag {
        int y;
        float scroll;
    } drags[] = {{10 + 5 + 25, 100}, {0, 0}, {-500, 0}, {10 + 5 + 50, 150}, {700, 150}};
    for (const Drag& d : drags) {
        b->CaptureDrag(0, d.y);
        EXPECT_EQ(c->scrollY, d.scroll) << d.y;
    }
    b->Close();
    EXPECT_EQ(world.space->capturedBounder, nullptr);
}

TEST_F(Bounders, SizeFitTakesTheContentSize) {
    struct Case {
        const char* extra;
        int w, h;
    } cases[] = {
        {" Title #1 \"title\"\n", 60, 40 + 15 + 16},
        {" Title #1 \"title\"\n HeadHeight 30\n", 60, 40 + 15 + 30},
        {"", 60, 50},
    };
    for (const Case& k : cases) {
        GUIBounder* b = Load(std::string("BOUNDER \"b\" 0 0 300 300\n SizeFit\n") + k.extra +
                             " Contains\n  RECT \"r\" 0 0 50 40\n  END\n END\nEND\n");
        EXPECT_EQ(b->s.width, k.w) << k.extra;
        EXPECT_EQ(b->s.height, k.h) << k.extra;
    }
}

TEST_F(Bounders, OpeningAnimationsEndAfterTheirTime) {
    for (int style : {0, 1}) {
        GUIBounder* b = Load("BOUNDER \"b\" 10 10 100 60\n Style " + std::to_string(style) +
                             "\n Efx 1\n Contains\n  RECT \"r\" 0 0 20 20\n   BgrStyle 4\n  END\n END\nEND\n");
        ASSERT_TRUE(b->opening) << style;
        Tick(0.1f);
        EXPECT_TRUE(b->opening) << style;
        EXPECT_FALSE(b->content->ticked) << style;  // nothing but the animation yet
        for (int i = 0; i < 5; ++i) Tick(0.1f);
        EXPECT_FALSE(b->opening) << style;
        Tick(0.1f);
        EXPECT_TRUE(b->content->ticked) << style;
        EXPECT_GT(b->batchCount, 0) << style;
    }
}

TEST(BounderAnimation, TheGrowingRectangleAndTheFlash) {
    EXPECT_FLOAT_EQ(GUIBounder::AnimWidth(0.1f, 200), 100);
    EXPECT_FLOAT_EQ(GUIBounder::AnimWidth(0.4f, 200), 200);
    EXPECT_FLOAT_EQ(GUIBounder::AnimHeight(0.1f, 100), 4.5f);
    EXPECT_FLOAT_EQ(GUIBounder::AnimHeight(0.25f, 108), 58);
    EXPECT_FLOAT_EQ(GUIBounder::AnimFlash(0.3f), 0);
    EXPECT_FLOAT_EQ(GUIBounder::AnimFlash(0.4f), 6);
}

// ---- portraits -------------------------------------------------------------------

namespace {

struct Portraits : ::testing::Test {
    void SetUp() override {
        if (!quarn::test::StartKindsWorld(world, true)) GTEST_SKIP() << world.gui.Error();
        // Frames 0..59 of captain 5 (face 5).
        for (int f = 0; f < 60; ++f) {
            char path[64];
            std::snprintf(path, sizeof path, "npc/005/%03d", f);
            quarn::test::WriteHalvesTexture(world, path, 4, 4, Rgba{1, 1, 1, 1}, Rgba{1, 1, 1, 1});
        }
        npcs = std::make_unique<cNpcManager>(&world.gui.Space());
        GUINpc::Npcs = npcs.get();
    }
    void TearDown() override {
        win.reset();
        GUINpc::Npcs = nullptr;
        npcs.reset();
    }
    GUINpc* Load(const std::string& block) {
        win.reset(quarn::test::OpenWindow(world, "0 0 64 64\n" + block));
        return static_cast<GUINpc*>(win->first);
    }
    void Tick(float dt) {
        world.Begin();
        win->Tick(dt);
        world.End();
    }
    GuiWorld world;
    std::unique_ptr<cNpcManager> npcs;
    std::unique_ptr<GUIWindow> win;
};

}  // namespace

TEST_F(Portraits, EfxOneShowsNoiseForAThirdOfASecondAfterOpening) {
    GUINpc* n = Load("NPC \"face\" 8 8 48 48\n Efx 1\n Shape true\nEND\n");
    ASSERT_EQ(n->KindId, KIND_NPC);
    ASSERT_NE(n->noiseTexture, nullptr);
    n->SetAnimation(5, 2, 9, 0.5f);
    for (int i = 0; i < 2; ++i) {
        Tick(0.1f);
        EXPECT_EQ(n->sphere->Picture, n->noiseTexture) << i;
        EXPECT_EQ(n->currentFrame, 2.0f) << "frames wait for the noise";
    }
    Tick(0.15f);
    Tick(0.1f);
    EXPECT_NE(n->sphere->Picture, n->noiseTexture);
    EXPECT_EQ(n->sphere->Picture, n->npc->Frame(int(n->currentFrame)));
    EXPECT_GT(n->currentFrame, 2.0f);
    // Every opening plays it again.
    n->Close();
    n->Open();
    Tick(0.1f);
    EXPECT_EQ(n->sphere->Picture, n->noiseTexture);
}

TEST_F(Portraits, MoodOnePlaysOnlyFramesThirtyToFiftyNine) {
    GUINpc* n = Load("NPC \"face\" 8 8 48 48\nEND\n");
    n->npcIndex = 5;
    n->mood = 1;
    std::set<int> starts;
    float last = -1;
    for (int i = 0; i < 600; ++i) {
        Tick(0.05f);
        ASSERT_GE(n->currentFrame, 30.0f) << i;
        ASSERT_LE(n->currentFrame, 59.0f) << i;
        if (n->currentFrame < last) starts.insert(int(n->currentFrame) / 10 * 10);
        last = n->currentFrame;
    }
    EXPECT_GE(starts.size(), 2u);
    for (int s : starts) EXPECT_TRUE(s == 30 || s == 40 || s == 50) << s;
}

TEST_F(Portraits, WithoutACaptainRecordTheSphereStaysBare) {
    GUINpc* n = Load("NPC \"face\" 8 8 48 48\nEND\n");
    struct Case {
        bool manager;
        int index;
    } cases[] = {{true, 250}, {true, -1}, {false, 5}};
    for (const Case& c : cases) {
        GUINpc::Npcs = c.manager ? npcs.get() : nullptr;
        n->mood = 1;
        n->SetAnimation(c.index, 0, 9, 0);
        EXPECT_EQ(n->npc, nullptr);
        Tick(0.1f);
        EXPECT_EQ(n->sphere->Picture, nullptr);
        world.Frame(0);  // draws without a picture
    }
    // A frame range past the record's count stops at the count.
    GUINpc::Npcs = npcs.get();
    n->mood = 0;
    n->SetAnimation(5, 60, 200, 0);
    EXPECT_EQ(n->frameRamp.High, float(n->npc->Frames.Count));
}
