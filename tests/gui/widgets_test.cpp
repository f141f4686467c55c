// The component kinds: containers, sliders, status bars, lines, grids,
// rectangles; the shape builders' vertices; the legacy cursors.

#include <gtest/gtest.h>

#include <cmath>

#include "gui/guicursors.h"
#include "gui/guiscrolllist.h"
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
    // 4 x 2 cells: five full-height lines at every 25 units, three
    // full-width lines at every 25 units.
    std::vector<float> columns, rows;
    for (int i = 0; i < 16; i += 2) {
        const DScreenVertex* a = v + c.batches[2].firstVertex + i;
        if (a[0].x == a[1].x && a[0].y == 0 && a[1].y == 50) columns.push_back(a[0].x);
        if (a[0].y == a[1].y && a[0].x == 0 && a[1].x == 100) rows.push_back(a[0].y);
    }
    EXPECT_EQ(columns, (std::vector<float>{0, 25, 50, 75, 100}));
    EXPECT_EQ(rows, (std::vector<float>{0, 25, 50}));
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
    // With its texture the knob is a quad centred there.
    DTexture* knob = DTexture::CreateBlank(&world.gui.Space(), 16, 32, 4, GFXPOOL_MANAGED, 0, false);
    ASSERT_NE(knob, nullptr);
    s->knob = knob;
    v = Tick(0);
    ASSERT_EQ(s->batchCount, 2 + 2 * 5);
    const DScreenVertex* k = v + s->batches[1].firstVertex;
    EXPECT_EQ(s->batches[1].texture, knob);
    EXPECT_EQ((k[0].x + k[3].x) / 2, 50.0f);
    s->knob = nullptr;
    knob->Destroy();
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

namespace {

// A rectangle child of that place and size.
GUIRect* Row(GUISpace* sp, const char* nm, float y, int h) {
    auto* r = new GUIRect(sp);
    r->s.y = y;
    r->s.width = 100;
    r->s.height = h;
    r->InitRect(nm, GUIRectSettings());
    return r;
}

}  // namespace

TEST_F(Widgets, ScrollListHoverSpeedFollowsThePointersDistanceFromItsMiddle) {
    Load("");
    GUIScrollList* list = CreateGUIScrollList(world.space.get(), 0, 0, 100, 439, 5);
    EXPECT_EQ(list->KindId, int(KIND_SCROLLLIST));
    list->AddChild(Row(world.space.get(), "long", 0, 2000));
    win->AddComponent(list);
    list->Open();
    list->ScrollTo(0, 100);
    struct Case {
        int x, y;
        bool consumed;    // the list's answer to the move
        float speed;      // autoSpeed afterwards
        float scrolled;   // scrollY after one tick
    } cases[] = {
        {50, 438, false, 5 * (438 - 219.5f) / 219.5f, 105},  // near the bottom: down, about 5 a tick
        {50, 219, false, 5 * (219 - 219.5f) / 219.5f, 105},  // the middle: rounds to 0
        {50, 1, false, 5 * (1 - 219.5f) / 219.5f, 100},      // near the top: up
        {150, 300, false, 5 * (1 - 219.5f) / 219.5f, 95},    // outside: refused, speed kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list->HandleMessage(c.x, c.y, GUIMSG_MOVE, 0), c.consumed) << c.y;
        EXPECT_NEAR(list->autoSpeed, c.speed, 1e-4) << c.y;
        Tick(0.1f);
        EXPECT_EQ(list->scrollY, c.scrolled) << c.y;
    }
    // The pointer leaving the list stops it; the scroll stays in the content.
    list->HandleMessage(150, 300, GUIMSG_UNPICK, 0);
    EXPECT_EQ(list->autoSpeed, 0.0f);
    Tick(0.1f);
    EXPECT_EQ(list->scrollY, 95.0f);
    list->autoSpeed = -500;
    Tick(0.1f);
    EXPECT_EQ(list->scrollY, 0.0f);
    list->autoSpeed = 5000;
    Tick(0.1f);
    EXPECT_EQ(list->scrollY, 2000.0f - 439.0f);
    // A list lower in its owner stands still with the pointer at its own middle.
    list->MoveTo(0, 100);
    list->HandleMessage(50, 100 + 219, GUIMSG_MOVE, 0);
    EXPECT_NEAR(list->autoSpeed, 5 * (219 - 219.5f) / 219.5f, 1e-4);
}

TEST_F(Widgets, ScrollListTakesTheMouseThroughItsWindowAndMovesItsChildren) {
    Load("");
    GUIScrollList* list = CreateGUIScrollList(world.space.get(), 20, 10, 100, 200, 4);
    GUIRect* first = Row(world.space.get(), "first", 0, 20);
    list->AddChild(first);
    list->AddChild(Row(world.space.get(), "far", 380, 20));
    win->AddComponent(list);
    list->Open();
    ASSERT_EQ(list->contentHeight, 400);
    // Into the list's lower edge: picked, then scrolling down 4 a tick.
    world.space->HandleMessage(WM_MOUSEMOVE, 0, MakeMouseLParam(60, 209));
    EXPECT_TRUE(list->picked);
    EXPECT_NEAR(list->autoSpeed, 4 * (199 - 100) / 100.0f, 1e-4);
    world.Frame(0.1f);
    world.Frame(0.1f);
    EXPECT_EQ(list->scrollY, 8.0f);
    // Children move up with the scroll, on screen and in their corners.
    float sx = 0, sy = 0;
    first->GetScreenPos(&sx, &sy);
    EXPECT_EQ(sx, 20.0f);
    EXPECT_EQ(sy, 2.0f);
    EXPECT_EQ(first->s.cornerY[0], 2.0f);
    // Out of the list but still in the window: unpicked, it stops.
    world.space->HandleMessage(WM_MOUSEMOVE, 0, MakeMouseLParam(300, 300));
    EXPECT_FALSE(list->picked);
    world.Frame(0.1f);
    EXPECT_EQ(list->scrollY, 8.0f);
    EXPECT_NE(win->FindComponentDeep("FAR"), nullptr);
}

TEST_F(Widgets, ScrollIntoViewShowsTheBranchHoldingAComponent) {
    Load("");
    GUIScrollList* list = CreateGUIScrollList(world.space.get(), 0, 0, 100, 300, 0);
    GUIRect* top = Row(world.space.get(), "top", 0, 20);
    GUIContainer* group = CreateGUIContainerAt(world.space.get(), 0, 600, 100, 100);
    GUIRect* inner = Row(world.space.get(), "inner", 10, 20);
    group->AddChild(inner);
    list->AddChild(top);
    list->AddChild(group);
    list->AddChild(Row(world.space.get(), "last", 980, 20));
    win->AddComponent(list);
    struct {
        GUIComponent* c;
        float scroll;
    } cases[] = {
        {inner, 400},  // its group's bottom (700) at the list's bottom (300)
        {top, 0},      // in the first page: back to the top
        {group, 400},
    };
    for (auto& c : cases) {
        list->dirty = 0;
        c.c->ScrollIntoView();
        EXPECT_EQ(list->scrollY, c.scroll) << c.c->name;
        EXPECT_TRUE(list->dirty) << c.c->name;
    }
    // Outside a scroll list nothing moves.
    GUIContainer* plain = CreateGUIContainerAt(world.space.get(), 0, 0, 100, 100);
    GUIRect* deep = Row(world.space.get(), "deep", 500, 20);
    plain->AddChild(deep);
    deep->ScrollIntoView();
    EXPECT_EQ(plain->scrollY, 0.0f);
    float x = 30, y = 640;
    inner->ToLocal(&x, &y);
    EXPECT_EQ(x, 30.0f);
    EXPECT_EQ(y, 30.0f);
    delete plain;
}

TEST_F(Widgets, StrokedLinesAreRebuiltOnlyWhenChanged) {
    Load("LINE \"l\" 10 20 100 100\n Style 1\n Point 0 0\n Point 50 0\n Point 50 40\n Color #1\nEND\n");
    auto* l = static_cast<GUILine*>(win->first);
    ASSERT_NE(l->shape, nullptr);
    Tick(0);
    EXPECT_EQ(l->batchCount, 0);  // drawn as a shape, not from the shared buffer
    ASSERT_EQ(l->shape->NodeCount, 3);
    EXPECT_EQ(l->shape->VertexCount, 12);
    EXPECT_EQ(l->shape->Nodes[2].x, 60.0f);
    EXPECT_EQ(l->shape->Nodes[2].y, 60.0f);
    EXPECT_EQ(l->shape->Nodes[0].colour[3], 1.0f);
    // Unchanged, it keeps what it built (here emptied behind its back).
    l->shape->Clear();
    Tick(0);
    EXPECT_EQ(l->shape->NodeCount, 0);
    // A moved point rebuilds it at the next tick.
    l->SetPoint(2, 70, 5);
    Tick(0);
    ASSERT_EQ(l->shape->NodeCount, 3);
    EXPECT_EQ(l->shape->Nodes[2].x, 80.0f);
    EXPECT_EQ(l->shape->Nodes[2].y, 25.0f);
    // So does moving the window.
    win->MoveBy(100, 0);
    Tick(0);
    EXPECT_EQ(l->shape->Nodes[0].x, 110.0f);
}
