// The component kinds: containers, sliders, status bars, lines, grids,
// rectangles; the shape builders' vertices; the legacy cursors.

#include <gtest/gtest.h>

#include <cmath>

#include "gui/guicursors.h"
#include "gui/guishapes.h"
#include "gui/guislider.h"
#include "gui/guistatus.h"
#include "guiworld.h"
#include "newgui/guiscreen.h"

using quarn::test::GuiWorld;

namespace {

struct Widgets : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(world.Start(false, 1024, 768)); }
    GUIWindow* Load(const std::string& body) {
        win.reset(world.Window("0 0 1000 700\n" + body));
        for (GUIComponent* c = win->first; c; c = c->nextInWindow) c->Open();
        win->Open();
        return win.get();
    }
    DScreenVertex* Tick(float dt) {
        DScreenVertex* v = world.Begin();
        win->Tick(dt);
        world.End();
        return v;
    }
    GuiWorld world;
    std::unique_ptr<GUIWindow> win;
};

class Recorder : public GUIOwner {
public:
    std::vector<uint32_t> events;
    bool IsActive() const override { return true; }
    bool OnWindowMessage(uint32_t, uint64_t, int64_t) override { return false; }
    bool OnGUIEvent(int, const char*, int param) override {
        events.push_back(uint32_t(param));
        return false;
    }
};

}  // namespace

TEST_F(Widgets, BuilderVertexCountsAndShapes) {
    GUIComponent c(world.space.get());
    c.maxBatches = 8;
    c.Init("b");
    DScreenVertex* v = world.Begin();
    const Colour w{1, 1, 1, 1};
    c.AddFrame(10, 10, 20, 20, w);
    const float frame[5][2] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i].x, frame[i][0]) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i].y, frame[i][1]) << i;
    c.AddHLine(3, 4, 1, w, w);
    EXPECT_EQ(v[5].x, v[6].x);
    c.AddGrid(0, 0, 100, 50, w, 4, 2);
    EXPECT_EQ(c.batches[2].vertexCount, 16);
    EXPECT_EQ(c.batches[2].primitiveType, uint32_t(GFXPT_LINELIST));
    c.AddCircle(50, 50, 10, w);
    const GUIBatch& circle = c.batches[3];
    ASSERT_EQ(circle.vertexCount, 17);
    EXPECT_EQ(v[circle.firstVertex + 16].x, v[circle.firstVertex].x);
    EXPECT_NEAR(v[circle.firstVertex + 16].y, v[circle.firstVertex].y, 1e-4);
    // The bevel is the cut times the scale: a letterbox offset does not lengthen it.
    world.SetMapping(2, 2, 0, 100);
    c.AddCutFrame(0, 0, 50, 50, 10, 0, w);
    const GUIBatch& cut = c.batches[4];
    ASSERT_EQ(cut.vertexCount, 6);
    EXPECT_EQ(v[cut.firstVertex].x, 20.0f);       // x1 + c
    EXPECT_EQ(v[cut.firstVertex + 4].y, 120.0f);  // y1 + c
    c.AddCutFrame(0, 0, 50, 50, 10, 7, w);        // unknown type: nothing
    EXPECT_EQ(c.batchCount, 5);
    world.End();
}

TEST_F(Widgets, ContainerScrollsWithinItsContentAndOrdersChildrenByZ) {
    world.dir.Write("gui/containers/list.cont",
                    "0 0 200 300\nRECT \"a\" 0 0 10 10\n Z 1\nEND\nRECT \"b\" 0 600 10 100\n Z 1\nEND\n");
    world.space->LoadContainerDir("gui\\containers\\", "");
    GUIContainer* t = world.space->FindContainer("list");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->contentHeight, 700);
    struct {
        float ask, got;
    } cases[] = {{1000, 400}, {-5, 0}, {250, 250}};
    for (auto& c : cases) {
        t->ScrollTo(0, c.ask);
        EXPECT_EQ(t->scrollY, c.got) << c.ask;
    }
    // A child of equal Z goes before the existing ones.
    GUIRect* r = static_cast<GUIRect*>(t->children[0]->Clone());
    std::snprintf(r->name, sizeof r->name, "new");
    t->AddChild(r);
    EXPECT_EQ(t->children[0], r);
    EXPECT_TRUE(r->open);
    EXPECT_EQ(r->parent, t);
    EXPECT_EQ(t->FindComponent("NEW"), r);
    delete r;
    EXPECT_EQ(t->children.size(), 2u);
    // Taller than its children: always at 0.
    world.dir.Write("gui/containers/tall.cont", "0 0 200 900\nRECT \"a\" 0 0 10 10\nEND\n");
    world.space->LoadContainerDir("gui\\containers\\", "");
    GUIContainer* tall = world.space->FindContainer("tall");
    tall->ScrollTo(0, 50);
    EXPECT_EQ(tall->scrollY, 0.0f);
}

TEST_F(Widgets, ContainerRevealGrowsAt400UnitsASecond) {
    Load("CONTAINER \"c\" 0 0 200 100\n Clipper\n Efx 1 #1\n RECT \"r\" 0 0 200 100\n END\nEND\n");
    auto* c = static_cast<GUIContainer*>(win->first);
    c->OnOpen();
    EXPECT_TRUE(c->efxRunning);
    Tick(0.25f);
    EXPECT_FLOAT_EQ(c->efxValue, 100);
    EXPECT_EQ(c->clip.Width, 100u);
    Tick(0.25f);
    EXPECT_FLOAT_EQ(c->efxValue, 200);
    Tick(0.1f);
    EXPECT_FLOAT_EQ(c->efxValue, 200);
    EXPECT_FALSE(c->efxRunning);
}

TEST_F(Widgets, SliderStepsAndEventCodes) {
    Recorder owner;
    Load("SLIDER \"s\" 0 0 100 20\n Resolution 5\n LineColor #1\nEND\n"
         "SLIDER \"c\" 0 100 100 20\nEND\n");
    win->owner = &owner;
    auto* s = static_cast<GUISlider*>(win->FindComponent("s"));
    auto* c = static_cast<GUISlider*>(win->FindComponent("c"));
    world.space->leftHeld = true;
    s->picked = 1;
    EXPECT_TRUE(s->HandleMessage(60, 10, GUIMSG_LDOWN, 0));
    EXPECT_EQ(s->value, 2.0f);
    ASSERT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(owner.events[0], 4000u + 2u * 65536u);
    c->picked = 1;
    c->HandleMessage(50, 110, GUIMSG_MOVE, 0);
    EXPECT_EQ(owner.events.back(), 4000u + 32767u * 65536u);
    // The largest continuous value passes the signed range.
    c->SetValue(1);
    EXPECT_EQ(c->EventCode(), 4000u + 65535u * 65536u);
    // Leaving off the right end while held: the maximum, without an event.
    size_t n = owner.events.size();
    s->HandleMessage(150, 10, GUIMSG_UNPICK, 0);
    c->HandleMessage(150, 110, GUIMSG_UNPICK, 0);
    EXPECT_EQ(s->value, 4.0f);
    EXPECT_EQ(c->value, 1.0f);
    for (size_t i = n; i < owner.events.size(); ++i) EXPECT_EQ(owner.events[i], uint32_t(GUIMSG_UNPICK));
    // Without the button: consumed, nothing changes.
    world.space->leftHeld = false;
    s->picked = 1;
    EXPECT_TRUE(s->HandleMessage(10, 10, GUIMSG_MOVE, 0));
    EXPECT_EQ(s->value, 4.0f);
    // The knob of step 2 of 5 stands at 50 (no knob texture here: the
    // stepped marks are still drawn at every 25 units).
    s->value = 2;
    DScreenVertex* v = Tick(0);
    EXPECT_EQ(s->batchCount, 1 + 2 * 5);
    EXPECT_EQ(v[s->batches[1 + 2 * 2].firstVertex].x, 50.0f);
}

TEST_F(Widgets, StatusStylesDrawTheirShare) {
    Load("STATUS \"bar\" 0 0 100 10\n Style 0\nEND\n"
         "STATUS \"tiles\" 0 20 100 16\n Style 2\n TileWidth 16\nEND\n");
    auto* bar = static_cast<GUIStatus*>(win->FindComponent("bar"));
    auto* tiles = static_cast<GUIStatus*>(win->FindComponent("tiles"));
    DTexture* tex = DTexture::CreateBlank(&world.gui.Space(), 16, 16, 4, GFXPOOL_MANAGED, 0, false);
    ASSERT_NE(tex, nullptr);
    tiles->texture = tex;
    Tick(0);
    EXPECT_EQ(bar->batchCount, 0);
    bar->value = 0.5f;
    tiles->value = 0.5f;
    DScreenVertex* v = Tick(0);
    ASSERT_EQ(bar->batchCount, 1);
    EXPECT_EQ(v[bar->batches[0].firstVertex + 3].x, 50.0f);
    EXPECT_EQ(tiles->batchCount, 3);
    tiles->texture = nullptr;
    tex->Destroy();
}

TEST_F(Widgets, RectStylesAndLines) {
    Load("RECT \"marks\" 0 0 100 50\n Style 1\n CutSize 10\nEND\n"
         "LINE \"one\" 0 0 10 10\n Point 0 0\nEND\n"
         "LINE \"two\" 0 0 10 10\n Point 0 0\n Point 5 5\n Style 3\nEND\n");
    auto* marks = win->FindComponent("marks");
    auto* one = static_cast<GUILine*>(win->FindComponent("one"));
    auto* two = static_cast<GUILine*>(win->FindComponent("two"));
    DScreenVertex* v = Tick(0);
    ASSERT_EQ(marks->batchCount, 8);
    for (int i = 0; i < 8; ++i) {
        const DScreenVertex* a = v + marks->batches[i].firstVertex;
        float len = std::fabs(a[1].x - a[0].x) + std::fabs(a[1].y - a[0].y) + 1;
        EXPECT_EQ(len, 10.0f) << i;
    }
    EXPECT_FALSE(marks->HandleMessage(5, 5, GUIMSG_LDOWN, 0));
    EXPECT_EQ(one->batchCount, 0);
    one->SetPoint(1, 5, 5);  // moves only existing points
    EXPECT_EQ(one->points.size(), 1u);
    EXPECT_EQ(two->batchCount, 1);
    EXPECT_EQ(two->batches[0].vertexCount, 6);
}

TEST_F(Widgets, GridSweepTimeline) {
    Load("GRID \"g\" 0 0 100 50\n Dimensions 4 2\nEND\n");
    auto* g = static_cast<GUIGrid*>(win->first);
    struct {
        float dt;
        int state;
        bool across;
    } steps[] = {{1.9f, 0, false}, {0.1f, 1, true}, {1.4f, 1, true}, {0.1f, 0, true},
                 {2.0f, 1, false}, {1.5f, 0, false}, {2.0f, 1, true}};
    for (auto& s : steps) {
        Tick(s.dt);
        EXPECT_EQ(g->sweepState, s.state);
        EXPECT_EQ(bool(g->sweepAcross), s.across);
    }
    EXPECT_EQ(g->batchCount, 1 + 3);  // the grid and a band on each row line
    EXPECT_EQ(g->batches[0].vertexCount, 16);
}

TEST_F(Widgets, CursorsSwitchThePointerOnlyOnChangeAndNotUnderANewGuiScreen) {
    static int calls = 0;
    static bool last = false;
    GUICursors cursors;
    cursors.showPointer = [](bool show) {
        ++calls;
        last = show;
    };
    cursors.current = 0;
    cursors.visible = true;
    cursors.UpdateSystemCursor();  // no texture: hidden
    cursors.UpdateSystemCursor();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(last);
    DTexture* t = DTexture::CreateBlank(&world.gui.Space(), 4, 4, 4, GFXPOOL_MANAGED, 0, false);
    cursors.textures[0] = t;
    cursors.UpdateSystemCursor();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(last);
    cursors.visible = false;
    guiScreen* saved = guiScreen::ActiveScreen;
    guiScreen::ActiveScreen = reinterpret_cast<guiScreen*>(t);
    cursors.UpdateSystemCursor();
    EXPECT_EQ(calls, 2);
    guiScreen::ActiveScreen = saved;
    cursors.UpdateSystemCursor();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(last);
    cursors.textures[0] = nullptr;
    t->Destroy();
}
