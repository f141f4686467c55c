/*
 * Turns the calls a GUI makes on its controls into plain strings, so a test can compare their
 * order and arguments. The hook overrides of the control class format their arguments through Log,
 * which appends to the one list behind Trace; Take hands that list over and empties it. The
 * fixture starts the harness before building the screen and its controls, and clears the trace
 * last, so a test begins with an empty one.
 */
#pragma once
// Controls that write every hook they receive into one trace, and a screen
// of 800 x 600 on the null device with a fixture tree:
//   panel (100,100)-(400,400), children a (10,10)-(110,60) focusable with a
//   tooltip, b (10,100)-(110,150) not focusable;
//   solo (500,100)-(600,200) focusable, on its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/guiharness.h"
#include "newgui/guiscreen.h"

// The static local in an inline function is a single list for the whole program, so entries from
// other classes that push here interleave with those of the controls in call order.
inline std::vector<std::string>& Trace() {
    static std::vector<std::string> t;
    return t;
}

class TraceControl : public guiControl {
public:
    TraceControl(const char* name, guiControl* parent, const guiRect& r) : guiControl(name, parent, r, nullptr) {}
    // The implicit this counts as argument 1 for the format attribute, hence 2 and 3. An entry is
    // the control's name, a dot and the text, as in "a.down 0 5,5 mods 0"; text beyond 159
    // characters is cut off.
    void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char buf[160];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        Trace().push_back(std::string(Name()) + "." + buf);
    }
    bool OnMouseEnter() override {
        Log("enter");
        return true;
    }
    bool OnMouseLeave() override {
        Log("leave");
        return true;
    }
    bool OnMouseMove(const guiPoint& p, int32_t) override {
        if (logMoves) Log("move %g,%g", p.x, p.y);
        return true;
    }
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override {
        Log("down %d %g,%g mods %d", code, p.x, p.y, mods);
        return true;
    }
    bool OnButtonUp(const guiPoint& p, uint8_t code, int32_t mods) override {
        Log("up %d %g,%g mods %d", code, p.x, p.y, mods);
        return true;
    }
    bool OnChar(uint8_t c) override {
        Log("char %c", c);
        return true;
    }
    bool OnDoubleClick(const guiPoint& p, uint8_t b, int32_t) override {
        Log("dbl %d %g,%g", b, p.x, p.y);
        return true;
    }
    bool OnWheel(int32_t kind, const guiPoint& d, int32_t) override {
        Log("wheel %d %g", kind, d.y);
        return true;
    }
    // A null sender is logged as "-".
    bool OnNotify(guiControl* sender, int32_t code, intptr_t) override {
        Log("notify %s %d", sender ? sender->Name() : "-", code);
        return true;
    }
    void OnStateChanged(uint32_t what) override { Log("state %u", what); }
    // The payload is stored before the base call, whose result is returned unchanged.
    bool QueryDrag(const guiPoint& p, intptr_t* data, int* mode, MouseDef** cursor, int* r1, int* r2) override {
        Log("querydrag %g,%g", p.x, p.y);
        *data = 77;
        return guiControl::QueryDrag(p, data, mode, cursor, r1, r2);
    }
    // The answer is acceptDrop whether or not the query is logged.
    bool QueryDrop(guiControl* src, intptr_t data, const guiPoint&, MouseDef**) override {
        if (logDrops) Log("querydrop %s %ld", src->Name(), long(data));
        return acceptDrop;
    }
    void OnDrop(guiControl* src, intptr_t data, const guiPoint&) override { Log("drop %s %ld", src->Name(), long(data)); }
    void OnDragDone(guiControl* target) override { Log("dragdone %s", target->Name()); }
    void OnDragCancelled() override { Log("dragcancelled"); }

    // Off by default, so that moves and drop queries don't crowd traces that are compared entry by
    // entry.
    bool logMoves = false;
    bool logDrops = false;
    bool acceptDrop = false;
};

class GuiScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gui_.Start(false, 800, 600));
        MouseDefs.Clear();
        MouseDefs.Add(MouseDef{});
        screen_ = std::make_unique<guiScreen>(&gui_.Source(), "Fixture");
        panel_ = new TraceControl("panel", nullptr, {100, 100, 400, 400});
        screen_->Controls().Add(panel_);
        // Naming the panel as parent attaches the control, so only panel and solo are added to the
        // screen itself.
        a_ = new TraceControl("a", panel_, {10, 10, 110, 60});
        a_->SetFlag(GuiFlagFocusable, true);
        a_->mTooltip = "A tip";
        b_ = new TraceControl("b", panel_, {10, 100, 110, 150});
        solo_ = new TraceControl("solo", nullptr, {500, 100, 600, 200});
        solo_->SetFlag(GuiFlagFocusable, true);
        screen_->Controls().Add(solo_);
        screen_->Show(false);
        screen_->SetCursor(0);
        Trace().clear();
    }
    void TearDown() override {
        // The screen goes before the harness whose source it was built on. The trace outlives the
        // fixture, so it is emptied last, after anything teardown may log.
        screen_.reset();
        MouseDefs.Clear();
        gui_.Stop();
        Trace().clear();
    }
    // The trace since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> t = Trace();
        Trace().clear();
        return t;
    }

    quarn::test::GuiHarness gui_;
    std::unique_ptr<guiScreen> screen_;
    TraceControl* panel_ = nullptr;
    TraceControl* a_ = nullptr;
    TraceControl* b_ = nullptr;
    TraceControl* solo_ = nullptr;
};
