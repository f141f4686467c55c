// How the GUI root and windows route window messages: scripted messages in,
// the codes each window, component and owner saw out. No pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "guiworld.h"
#include "platform/window/messages.h"

using quarn::test::GuiWorld;

namespace {

// One list for probes and owners alike, so a test can compare the order of calls across windows.
// It outlives each test, so the fixture empties it at the start, and tests clear it again once
// their setup moves are done.
std::vector<std::string> Log;

// A component that writes every message it is offered into Log.
class Probe : public GUIComponent {
public:
    // Opens itself, so a test has only the window left to open. With stopAll every stop flag is
    // set and the probe consumes what it is offered; without it, messages pass on to the
    // components behind.
    Probe(GUISpace* sp, const char* nm, float x, float y, int w, int h, bool stopAll = true) : GUIComponent(sp) {
        s.x = x, s.y = y, s.width = w, s.height = h;
        if (stopAll) std::memset(s.stop, 1, sizeof s.stop);
        maxBatches = 4;
        Init(nm);
        Open();
    }
    bool HandleMessage(int x, int y, int code, int flag) override {
        // An entry reads name:code/data@x,y, with the code from the low 16 bits and the data from
        // the high ones. The shift is done on a signed int, so a negative wheel step keeps its
        // sign. A trailing "!" marks a non-zero flag.
        Log.push_back(std::string(name) + ":" + std::to_string(code & 0xFFFF) + "/" + std::to_string(code >> 16) +
                      "@" + std::to_string(x) + "," + std::to_string(y) + (flag ? "!" : ""));
        // The base class still decides whether the message is consumed, so its stop flags are what
        // the tests exercise.
        return GUIComponent::HandleMessage(x, y, code, flag);
    }
    void CaptureDrag(int x, int y) override { Log.push_back("drag@" + std::to_string(x) + "," + std::to_string(y)); }
};

class Owner : public GUIOwner {
public:
    bool active = true;
    bool IsActive() const override { return active; }
    // Returning false leaves the message unconsumed, so logging here does not end the routing.
    bool OnWindowMessage(uint32_t m, uint64_t wp, int64_t) override {
        Log.push_back("owner:" + std::to_string(m) + "/" + std::to_string(wp));
        return false;
    }
    bool OnGUIEvent(int code, const char* nm, int param) override {
        Log.push_back("event:" + std::to_string(code) + ":" + nm + ":" + std::to_string(param));
        return false;
    }
};

struct Routing : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(world.Start(false, 1024, 768));
        Log.clear();
    }
    GUIWindow* Win(const char* nm, float x, float y, int w, int h, float z = 0) {
        // The list keeps the window until the fixture goes. It is declared after the world, so the
        // windows are destroyed first, while the space they were built on still exists.
        auto* win = new GUIWindow(world.space.get());
        win->Init(nm, x, y, w, h, nullptr);
        win->Z = z;
        windows.emplace_back(win);
        return win;
    }
    bool Move(int x, int y) { return world.space->HandleMessage(WM_MOUSEMOVE, 0, MakeMouseLParam(x, y)); }
    // The position sent is always 0, so any coordinates that show up in the log come from the last
    // Move.
    bool Send(uint32_t m, uint64_t wp = 0) { return world.space->HandleMessage(m, wp, 0); }
    GuiWorld world;
    std::vector<std::unique_ptr<GUIWindow>> windows;
};

}  // namespace

TEST_F(Routing, DoubleClickComesAfterThePressOutsideNotice) {
    Owner owner;
    GUIWindow* a = Win("a", 0, 0, 100, 100);
    GUIWindow* b = Win("b", 200, 0, 100, 100);
    b->owner = &owner;
    a->AddComponent(new Probe(world.space.get(), "pa", 10, 10, 50, 50));
    b->AddComponent(new Probe(world.space.get(), "pb", 10, 10, 50, 50));
    a->Open();
    b->Open();
    // (20, 20) lies in a and its probe but outside b, which starts at x = 200. So b gets the
    // notice of a press elsewhere, and a gets the click.
    Move(20, 20);
    Log.clear();
    EXPECT_TRUE(Send(WM_LBUTTONDBLCLK));
    // Windows hear the notice themselves, their components do not; the
    // window that does not consume the click hands the raw message to its owner.
    const std::vector<std::string> want = {"owner:101/0", "owner:515/0", "pa:513/0@20,20!"};
    EXPECT_EQ(Log, want);
    Log.clear();
    EXPECT_FALSE(Send(WM_MBUTTONDOWN));
    EXPECT_TRUE(Log.empty());
}

TEST_F(Routing, KeysAndWheelCarryTheLastMousePosition) {
    GUIWindow* a = Win("a", 5, 5, 100, 100);
    a->AddComponent(new Probe(world.space.get(), "p", 0, 0, 90, 90));
    a->Open();
    Move(30, 40);
    Log.clear();
    EXPECT_TRUE(Send(WM_KEYDOWN, 0x41));
    EXPECT_FALSE(Send(WM_KEYUP, 0x41));  // the base never consumes a key-up
    // The wheel step travels in the high word: -120 is stored there as 65416 and comes back as
    // -120 in the log.
    EXPECT_TRUE(Send(WM_MOUSEWHEEL, uint64_t(uint16_t(int16_t(-120))) << 16));
    // Components hear positions relative to their window: (30, 40) less the window's (5, 5) is
    // (25, 35). The key-up leaves no entry at all.
    const std::vector<std::string> want = {"p:256/65@25,35", "p:522/-120@25,35"};
    EXPECT_EQ(Log, want);
}

TEST_F(Routing, ACaptureTakesMovesUntilLeftUpWhichNoWindowSees) {
    GUIWindow* a = Win("a", 0, 0, 100, 100);
    a->AddComponent(new Probe(world.space.get(), "p", 0, 0, 100, 100));
    a->Open();
    // The dragger belongs to no window; being the captured bounder is enough to receive the drags.
    Probe dragger(world.space.get(), "d", 0, 0, 1, 1);
    world.space->capturedBounder = &dragger;
    Log.clear();
    EXPECT_TRUE(Move(500, 600));  // outside every window, still consumed
    EXPECT_FALSE(Send(WM_KEYDOWN, 0x20));
    EXPECT_FALSE(Send(WM_LBUTTONUP));
    EXPECT_EQ(world.space->capturedBounder, nullptr);
    const std::vector<std::string> want = {"drag@500,600"};
    EXPECT_EQ(Log, want);
    Move(50, 50);
    // The old drag entry is still in the log, so this holds only if the move after the release
    // reached the window's probe and added entries of its own.
    EXPECT_FALSE(Log.back().rfind("drag", 0) == 0);
}

TEST_F(Routing, EqualZKeepsOpeningOrderAndRaisingZMovesToTheTail) {
    GUIWindow* a = Win("a", 0, 0, 100, 100);
    GUIWindow* b = Win("b", 0, 0, 100, 100);
    a->AddComponent(new Probe(world.space.get(), "pa", 0, 0, 100, 100));
    b->AddComponent(new Probe(world.space.get(), "pb", 0, 0, 100, 100));
    a->Open();
    b->Open();
    a->Open();  // already open: not listed twice
    EXPECT_EQ(world.space->windowCount, 2);
    // The tick brings the window list into Z order. The tail is the front: it is offered a press
    // first, and b consuming it keeps it from a.
    world.space->Tick(0);
    EXPECT_EQ(world.space->head, a);
    EXPECT_EQ(world.space->tail, b);
    Move(50, 50);
    Log.clear();
    Send(WM_LBUTTONDOWN);
    EXPECT_EQ(Log, std::vector<std::string>{"pb:513/0@50,50"});
    a->Z = 1;
    world.space->Tick(0);
    EXPECT_EQ(world.space->tail, a);
    Log.clear();
    Send(WM_RBUTTONDOWN);
    EXPECT_EQ(Log, std::vector<std::string>{"pa:516/0@50,50"});
}

TEST_F(Routing, APointOnTheBorderIsOutsideAndPicksFollowTheMouse) {
    GUIWindow* a = Win("a", 0, 0, 100, 100);
    a->AddComponent(new Probe(world.space.get(), "p", 0, 0, 100, 100));
    a->Open();
    struct {
        int x, y;
        // Window and probe share the rectangle 0..100, and both edges count as outside: 0 and 100
        // miss, 1 and 99 hit. The last point is inside, which leaves the probe picked for the
        // checks below.
        bool inside;
    } points[] = {{0, 50, false}, {100, 50, false}, {50, 0, false}, {50, 100, false}, {1, 1, true}, {99, 99, true}};
    for (auto& p : points) {
        Log.clear();
        EXPECT_EQ(Move(p.x, p.y), p.inside) << p.x << "," << p.y;
        EXPECT_EQ(a->mouseInside, p.inside);
        EXPECT_EQ(Log.empty(), !p.inside);
    }
    // Entering the component sent a pick before the move; leaving the window
    // sends nothing, leaving the component inside it sends the unpick.
    Probe* p = static_cast<Probe*>(a->first);
    EXPECT_TRUE(p->picked);
    // Shrinking the probe puts (50, 50) outside it but still inside the window. The unpick (20001)
    // comes first, and the move itself (512) is still offered.
    p->s.width = 10;
    Log.clear();
    Move(50, 50);
    const std::vector<std::string> want = {"p:20001/0@50,50", "p:512/0@50,50"};
    EXPECT_EQ(Log, want);
}

TEST_F(Routing, HigherZComponentsHearFirstAndStopFlagsEndTheWalk) {
    GUIWindow* a = Win("a", 0, 0, 100, 100);
    a->AddComponent(new Probe(world.space.get(), "low", 0, 0, 100, 100, false));
    auto* high = new Probe(world.space.get(), "high", 0, 0, 100, 100, false);
    // The higher Z takes effect at the next tick, which moves this later addition to the front of
    // the component list.
    high->s.Z = 5;
    a->AddComponent(high);
    a->Open();
    world.space->Tick(0);
    EXPECT_EQ(a->first, high);
    Move(50, 50);
    Log.clear();
    EXPECT_FALSE(Send(WM_KEYDOWN, 0x20));  // no stop flag: everybody hears it, nobody consumes
    EXPECT_EQ(Log, (std::vector<std::string>{"high:256/32@50,50", "low:256/32@50,50"}));
    // Flag 6 covers key-downs: with it set, high consumes the key and low no longer hears it.
    high->s.stop[6] = 1;
    Log.clear();
    EXPECT_TRUE(Send(WM_KEYDOWN, 0x20));
    EXPECT_EQ(Log, std::vector<std::string>{"high:256/32@50,50"});
    // A button press outside a component is not offered to it.
    high->s.width = 10;
    Log.clear();
    Send(WM_LBUTTONDOWN);
    EXPECT_EQ(Log, std::vector<std::string>{"low:513/0@50,50"});
    // A disabled window takes nothing; no open window means false.
    a->Disable();
    EXPECT_FALSE(Send(WM_KEYDOWN, 0x20));
    a->Close();
    EXPECT_EQ(world.space->windowCount, 0);
    EXPECT_FALSE(Send(WM_KEYDOWN, 0x20));
}

TEST_F(Routing, ComponentEventsReachTheOwnerOnlyWhileTheWindowIsOpen) {
    Owner owner;
    GUIWindow* a = Win("a", 0, 0, 100, 100);
    a->owner = &owner;
    a->AddComponent(new Probe(world.space.get(), "p", 0, 0, 100, 100));
    // The probe is open but its window is not, so the event is dropped. Once the window opens, the
    // same call reaches the owner as code 102 with the component's name and the 7 as its
    // parameter.
    a->first->NotifyWindow(7);
    EXPECT_TRUE(Log.empty());
    a->Open();
    a->first->NotifyWindow(7);
    EXPECT_EQ(Log, std::vector<std::string>{"event:102:p:7"});
}
