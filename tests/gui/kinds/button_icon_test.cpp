// Buttons (toggling, radio groups, double clicks, round hit areas, sounds,
// the shared down-arrow) and icons (centred hit area, pictures, mirroring,
// the highlight pass and the hexagon).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guibutton.h"
#include "gui/kinds/guiicon.h"
#include "kindsworld.h"

using quarn::test::EventLog;
using quarn::test::GuiWorld;

namespace {

// PlaySound is a plain function pointer and can carry no fixture with it, so the log is global. It
// outlives a test, which is why SetUp clears it.
std::vector<int> gSounds;
void RecordSound(int id) { gSounds.push_back(id); }

struct Buttons : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(quarn::test::StartKindsWorld(world, false, 200, 200));
        gSounds.clear();
        // The hook is static and shared by every button, so the old one is kept here and put back
        // in TearDown for the tests that follow.
        saved = GUIButton::PlaySound;
        GUIButton::PlaySound = RecordSound;
    }
    void TearDown() override { GUIButton::PlaySound = saved; }
    // The log is passed as the window's owner and so collects the events its components report.
    void Load(const std::string& text) { win.reset(quarn::test::OpenWindow(world, "0 0 200 200\n" + text, &log)); }
    // An unknown name gives null. The kind is not checked, so the name must be that of a button.
    GUIButton* B(const char* n) { return static_cast<GUIButton*>(win->FindComponentDeep(n)); }
    // The pointer moves onto the point, then the button goes down there.
    bool Press(int x, int y, int code = GUIMSG_LDOWN, int flag = 0) {
        // The window picks what lies under the pointer when it moves, and a press is meant for the
        // picked component.
        win->HandleMessage(x, y, GUIMSG_MOVE, 0);
        return win->HandleMessage(x, y, code, flag);
    }
    GuiWorld world;
    EventLog log;
    std::unique_ptr<GUIWindow> win;
    void (*saved)(int) = nullptr;
};

}  // namespace

TEST_F(Buttons, APlainButtonTogglesOnEitherPressAndReportsTheNewState) {
    Load("BUTTON \"b\" 10 10 40 20\n ClickSnd 7\nEND\n");
    GUIButton* b = B("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->KindId, KIND_BUTTON);
    int lefts = 0;
    // OnLeftPress takes a function without captures, so the counter reaches it through UserData.
    b->OnLeftPress = [](GUIButton* self) { ++*static_cast<int*>(self->UserData); };
    b->UserData = &lefts;
    struct Step {
        // An event holds its code in the lower 16 bits and the new state above them: 1000 + 65536
        // is a left press that switched on, 1002 a right press that switched off. The four presses
        // take the state through 1, 0, 1 and 0.
        int code, state, event;
    } steps[] = {{GUIMSG_LDOWN, 1, 1000 + 65536}, {GUIMSG_RDOWN, 0, 1002}, {GUIMSG_RDOWN, 1, 1002 + 65536},
                 {GUIMSG_LDOWN, 0, 1000}};
    for (const Step& s : steps) {
        log.events.clear();
        EXPECT_TRUE(Press(20, 20, s.code));
        EXPECT_EQ(b->state, s.state);
        ASSERT_FALSE(log.events.empty());
        // Only the last event is compared, so anything reported for the move that Press sends
        // first does not matter.
        EXPECT_EQ(log.events.back().second, s.event);
    }
    // Of the four presses two were left ones. The click sound, in contrast, plays for both mouse
    // buttons.
    EXPECT_EQ(lefts, 2);
    EXPECT_EQ(gSounds, (std::vector<int>{7, 7, 7, 7}));
    // Releases report 1006 and 1007.
    log.events.clear();
    win->HandleMessage(20, 20, GUIMSG_LUP, 0);
    win->HandleMessage(20, 20, GUIMSG_RUP, 0);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].second, 1006);
    EXPECT_EQ(log.events[1].second, 1007);
    // A press outside does nothing.
    EXPECT_FALSE(Press(100, 100));
    EXPECT_EQ(b->state, 0);
}

TEST_F(Buttons, ARadioPairSwapsAndTheOnButtonStaysOn) {
    // Each button names the other. The link works in one direction only, so a pair that swaps both
    // ways has to be written on both sides.
    Load("BUTTON \"a\" 10 10 40 20\n Radio \"b\"\nEND\nBUTTON \"b\" 60 10 40 20\n Radio \"a\"\nEND\n");
    GUIButton *a = B("a"), *b = B("b");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->radioGroup.size(), 1u);
    // Button "b" comes later in the text than the Radio line that names it, so the name can be
    // resolved only once both have been read.
    EXPECT_EQ(a->radioGroup[0], b);
    Press(20, 20);
    EXPECT_EQ(a->state, 1);
    EXPECT_EQ(b->state, 0);
    Press(70, 20);  // the off one: swaps
    EXPECT_EQ(a->state, 0);
    EXPECT_EQ(b->state, 1);
    Press(70, 20);  // the on one: stays
    EXPECT_EQ(a->state, 0);
    EXPECT_EQ(b->state, 1);
}

TEST_F(Buttons, ADoubleClickReports1001WithoutToggling) {
    Load("BUTTON \"b\" 10 10 40 20\nEND\n");
    // Flag 1 marks the press as a double click. It is consumed and reported with its own code,
    // 1001 for the left button and 1003 for the right, and the state stays 0.
    EXPECT_TRUE(Press(20, 20, GUIMSG_LDOWN, 1));
    EXPECT_EQ(B("b")->state, 0);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().second, 1001);
    EXPECT_TRUE(Press(20, 20, GUIMSG_RDOWN, 1));
    EXPECT_EQ(log.events.back().second, 1003);
    EXPECT_EQ(B("b")->state, 0);
}

TEST_F(Buttons, ARoundButtonAcceptsItsRadiusAndRefusesTheCorners) {
    Load("BUTTON \"r\" 100 100 40 40\n RadialHit\nEND\n");
    GUIButton* r = B("r");
    EXPECT_TRUE(r->HitTest(140, 120));  // exactly 20 from the centre (120, 120)
    EXPECT_TRUE(r->HitTest(120, 100));
    // Two units inside the corner of the rectangle, but 18 across and 18 down from the centre,
    // about 25.5 away where the radius is 20. The last point, 21 away, fails by a single unit.
    EXPECT_FALSE(r->HitTest(102, 102));
    EXPECT_FALSE(r->HitTest(138, 138));
    EXPECT_FALSE(r->HitTest(141, 120));
}

TEST_F(Buttons, HoverPlaysItsSoundAndIsNotConsumed) {
    Load("BUTTON \"b\" 10 10 40 20\n OnMouseSnd 12\n ClickSnd 0\nEND\n");
    GUIButton* b = B("b");
    // Hovering plays the sound but returns false, so a component underneath can still receive the
    // message.
    EXPECT_FALSE(b->HandleMessage(20, 20, GUIMSG_PICK, 0));
    EXPECT_EQ(gSounds, std::vector<int>{12});
    EXPECT_FALSE(win->HandleMessage(20, 20, GUIMSG_MOVE, 0));  // a move goes on to what lies below
}

TEST_F(Buttons, SetStateWithTheCurrentStateChangesNothing) {
    Load("BUTTON \"a\" 10 10 40 20\n Radio \"b\"\nEND\nBUTTON \"b\" 60 10 40 20\nEND\n");
    GUIButton *a = B("a"), *b = B("b");
    // Only "a" lists a radio partner, so switching "b" on leaves "a" alone.
    b->SetState(1);
    a->state = 1;  // as if set without its radio effect
    // The state is 1 already, so the call ends before its radio effect and "b" stays on. Only
    // after a real change, off and on again, is "b" switched off.
    a->SetState(1);
    EXPECT_EQ(b->state, 1);
    a->SetState(0);
    a->SetState(1);
    EXPECT_EQ(b->state, 0);
}

TEST_F(Buttons, StatePicturesAndTheDownArrowAreHeldPerButton) {
    // Written before any button is loaded, since the buttons take their pictures when they are
    // read.
    quarn::test::WriteHalvesTexture(world, "icons/downarrow", 8, 8, Rgba{1, 1, 1, 1}, Rgba{1, 1, 1, 1});
    quarn::test::WriteHalvesTexture(world, "icons/on", 8, 8, Rgba{0, 1, 0, 1}, Rgba{0, 1, 0, 1});
    Load("BUTTON \"a\" 10 10 40 20\n State 0 #1 \"icons\\on\"\n State 1 #1 \"icons\\on\"\nEND\n");
    // The second button sits in a window of its own, so that the first can be destroyed without
    // it.
    std::unique_ptr<GUIWindow> other(quarn::test::OpenWindow(world, "0 0 200 200\nBUTTON \"b\" 60 10 40 20\n Style 1\nEND\n"));
    GUIButton *a = B("a"), *b = static_cast<GUIButton*>(other->FindComponent("b"));
    ASSERT_NE(a->downArrow, nullptr);
    DTexture* arrow = a->downArrow;
    EXPECT_EQ(b->downArrow, arrow);
    // One texture is shared, with one reference for each button. Each button gives back just its
    // own.
    EXPECT_EQ(arrow->Refs, 2);
    ASSERT_NE(a->stateIcon, nullptr);
    EXPECT_EQ(a->stateIcon->is.pictureCount, 2);
    Press(20, 20);
    // The state's number is also the index of the picture shown.
    EXPECT_EQ(a->stateIcon->currentPicture, 1);
    // The first button to go leaves the arrow to the others.
    win.reset();
    EXPECT_EQ(arrow->Refs, 1);
    EXPECT_EQ(b->downArrow, arrow);
}

TEST(ButtonIconDeathTest, BadStateBlocksAreInputErrors) {
    struct Case {
        const char* text;
        const char* pattern;
    } cases[] = {
        {"BUTTON \"b\" 0 0 1 1\n State 2 #1 \"x\"\nEND\n", "Line: 3.*Invalid BUTTON state 2"},
        {"BUTTON \"b\" 0 0 1 1\n State -1 #1 \"x\"\nEND\n", "Line: 3.*Invalid BUTTON state"},
        {"ICON \"i\" 0 0 1 1\n State END\n State END\n State END\n State END\n State END\nEND\n",
         "Line: 7.*Too many ICON State blocks"},
        {"ICON \"i\" 0 0 1 1\n State Image \"x\" END\nEND\n", "Line: 3.*Invalid keyword"},
        {"ICON \"i\" 0 0 1 1\n State Picture 5 END\nEND\n", "Line: 3.*Not a string"},
    };
    // Each text is read in a child process, because an input error ends the program with code 3.
    // If the world does not start, or the text is accepted, the child leaves with 0 and the
    // expectation fails.
    for (const Case& c : cases)
        EXPECT_EXIT(
            {
                GuiWorld w;
                if (!w.Start(false)) std::_Exit(0);
                delete w.Window(std::string("0 0 10 10\n") + c.text);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(3), c.pattern)
            << c.text;
}

TEST(Icons, TheRectangleIsCentredOnThePosition) {
    GuiWorld w;
    ASSERT_TRUE(w.Start(false));
    std::unique_ptr<GUIWindow> win(quarn::test::OpenWindow(w, "0 0 300 300\nICON \"i\" 100 100 40 20\nEND\n"));
    auto* i = static_cast<GUIIcon*>(win->FindComponent("i"));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->KindId, KIND_ICON);
    struct P {
        int x, y;
        // A 40 x 20 icon at (100, 100) spans 80 to 120 and 90 to 110. Points on those borders are
        // outside on all four sides, so x = 81 and 119 are the outermost hits.
        bool in;
    } pts[] = {{100, 100, true}, {81, 91, true}, {119, 109, true}, {120, 100, false},
               {80, 100, false}, {100, 110, false}, {100, 90, false}};
    for (const P& p : pts) {
        EXPECT_EQ(i->HitTest(p.x, p.y), p.in) << p.x << "," << p.y;
        // The icon is tested as if placed 10 further right and down, with the point moved by the
        // same amount, so the answer must not change.
        EXPECT_EQ(i->HitTestAt(10, 10, p.x + 10, p.y + 10), p.in) << p.x << "," << p.y;
    }
    // An icon takes no message.
    EXPECT_FALSE(i->HandleMessage(100, 100, GUIMSG_LDOWN, 0));
    // Without pictures it draws nothing.
    w.Begin();
    win->Tick(0);
    w.End();
    EXPECT_EQ(i->batchCount, 0);
}

TEST(Icons, SetPicturePastTheLastPictureChangesNothing) {
    GuiWorld w;
    ASSERT_TRUE(quarn::test::StartKindsWorld(w, false));
    quarn::test::WriteHalvesTexture(w, "a", 8, 8, Rgba{1, 0, 0, 1}, Rgba{0, 1, 0, 1});
    std::unique_ptr<GUIWindow> win(quarn::test::OpenWindow(
        w, "0 0 64 64\nICON \"i\" 32 32 16 16\n State Picture \"a\" END\n State Picture \"a\" END\nEND\n"));
    auto* i = static_cast<GUIIcon*>(win->FindComponent("i"));
    ASSERT_EQ(i->is.pictureCount, 2);
    DTexture* held = i->textures[1];
    ASSERT_NE(held, nullptr);
    // Both states name the same picture, so the count is read here and not assumed; the check
    // below looks only for a change of one.
    int refs = held->Refs;
    // Two pictures have the indices 0 and 1, so 2 is refused. The return value is the last valid
    // index, count - 1, here as in the call that changes nothing.
    EXPECT_EQ(i->SetPicture(2, nullptr), 1);
    EXPECT_EQ(i->SetPicture(1, held), 1);  // the same texture: count - 1 too
    EXPECT_EQ(i->textures[1], held);
    // Putting in a texture of the caller's releases the named one's reference.
    i->SetPicture(1, nullptr);
    EXPECT_EQ(held->Refs, refs - 1);
    // The name is emptied along with the texture, so the slot no longer stands for a picture it
    // had loaded by name.
    EXPECT_EQ(i->is.pictures[1].name[0], 0);
}

TEST(Icons, HorAlignOneShowsThePictureMirrored) {
    GuiWorld w;
    if (!quarn::test::StartKindsWorld(w, true)) GTEST_SKIP() << w.gui.Error();
    quarn::test::WriteHalvesTexture(w, "halves", 16, 16, Rgba{1, 0, 0, 1}, Rgba{0, 1, 0, 1});
    for (int mirror : {0, 1}) {
        std::string text = "0 0 64 64\nICON \"i\" 32 32 16 16\n State Picture \"halves\" END\n KeepSize\n HorAlign " +
                           std::to_string(mirror) + "\nEND\n";
        std::unique_ptr<GUIWindow> win(quarn::test::OpenWindow(w, text));
        w.Frame(0);
        // The icon is 16 wide around x = 32 and covers 24 to 40, so 27 lies well inside its left
        // half and 37 inside its right. The mask drops alpha, leaving red as FF0000 and green as
        // 00FF00.
        uint32_t left = w.gui.Pixel(27, 32) & 0xFFFFFF, right = w.gui.Pixel(37, 32) & 0xFFFFFF;
        EXPECT_EQ(left, mirror ? 0x00FF00u : 0xFF0000u) << mirror;
        EXPECT_EQ(right, mirror ? 0xFF0000u : 0x00FF00u) << mirror;
    }
}

TEST(Icons, HighlightPassesAndTheHexagonCut) {
    GuiWorld w;
    ASSERT_TRUE(quarn::test::StartKindsWorld(w, false));
    quarn::test::WriteHalvesTexture(w, "a", 8, 8, Rgba{1, 0, 0, 1}, Rgba{0, 1, 0, 1});
    struct Batch {
        uint32_t type, blend;
        std::vector<DScreenVertex> v;
    };
    // Builds a fresh window for each call and returns copies of its batches. The vertices are
    // copied before End and before the window is destroyed on return, so two results can be
    // compared side by side.
    const auto tick = [&](const std::string& keywords, bool highlight) {
        std::unique_ptr<GUIWindow> win(quarn::test::OpenWindow(
            w, "0 0 64 64\nICON \"i\" 32 30 20 20\n State Picture \"a\" END\n" + keywords + "END\n"));
        auto* i = static_cast<GUIIcon*>(win->FindComponent("i"));
        // Set on the icon itself once it has been loaded, and before the tick that builds the
        // batches.
        i->Highlight = highlight;
        i->HighlightColor = Colour{0, 0, 1, 1};
        w.Begin();
        win->Tick(0);
        std::vector<Batch> out;
        for (int k = 0; k < i->batchCount; ++k) {
            const GUIBatch& b = i->batches[size_t(k)];
            const DScreenVertex* v = w.space->VertexAt(b.firstVertex);
            out.push_back({b.primitiveType, b.blendMode, std::vector<DScreenVertex>(v, v + b.vertexCount)});
        }
        w.End();
        return out;
    };
    // The picture, then with the highlight on the same picture again in the
    // highlight colour, added on top (blend mode 4).
    for (const char* keywords : {" KeepSize\n", ""}) {
        SCOPED_TRACE(keywords);
        // The same checks run with and without KeepSize, as the highlight must follow the
        // picture's shape in both cases.
        const std::vector<Batch> plain = tick(keywords, false), lit = tick(keywords, true);
        ASSERT_EQ(plain.size(), 1u);
        ASSERT_EQ(lit.size(), 2u);
        EXPECT_EQ(lit[1].blend, 4u);
        EXPECT_NE(lit[0].blend, 4u);
        ASSERT_EQ(lit[1].v.size(), lit[0].v.size());
        // Both passes must cover the same points, or the highlight would show as a shifted edge.
        // The picture is drawn in plain white, which leaves its own colours unchanged, and the
        // second pass in the opaque blue set above.
        for (size_t k = 0; k < lit[0].v.size(); ++k) {
            EXPECT_EQ(lit[0].v[k].colour, 0xFFFFFFFFu);
            EXPECT_EQ(lit[1].v[k].colour, 0xFF0000FFu);
            EXPECT_EQ(lit[1].v[k].x, lit[0].v[k].x);
            EXPECT_EQ(lit[1].v[k].y, lit[0].v[k].y);
        }
    }
    // The hexagon: a fan around the position, radius half the width, rim
    // points at -15 + 60k degrees, the texture cut the same way; it has no
    // highlight pass.
    const std::vector<Batch> hex = tick(" ShapeType 1\n", true);
    // A single batch, even though the highlight was asked for.
    ASSERT_EQ(hex.size(), 1u);
    ASSERT_EQ(hex[0].type, uint32_t{GFXPT_TRIANGLEFAN});
    // The centre and seven rim points. The last rim point, at 345 degrees, repeats the first at
    // -15 and closes the fan.
    ASSERT_EQ(hex[0].v.size(), 8u);
    const float sx = w.gui.Space().ScaleX, sy = w.gui.Space().ScaleY;
    const float ox = w.gui.Space().OffsetX, oy = w.gui.Space().OffsetY;
    EXPECT_FLOAT_EQ(hex[0].v[0].x, 32 * sx + ox);
    EXPECT_FLOAT_EQ(hex[0].v[0].y, 30 * sy + oy);
    EXPECT_FLOAT_EQ(hex[0].v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(hex[0].v[0].v, 0.5f);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const double a = (-15.0 + 60.0 * k) * 3.14159265358979 / 180.0;
        // For k = 0 the angle is -15 degrees, which gives p = 0.707 and q = 1.225. The first rim
        // point is therefore at (39.07, 42.25) in GUI units, with texture coordinates of about
        // (0.783, 0.990).
        const double p = std::cos(a) + std::sin(a), q = std::cos(a) - std::sin(a);
        const DScreenVertex& v = hex[0].v[size_t(k + 1)];
        // Positions are compared after the GUI's scale and offset have been applied, and with a
        // wider tolerance than the texture coordinates because the numbers are larger.
        EXPECT_NEAR(v.x, (32 + 10 * p) * sx + ox, 1e-3);
        EXPECT_NEAR(v.y, (30 + 10 * q) * sy + oy, 1e-3);
        EXPECT_NEAR(v.u, 0.5 + 0.4 * p, 1e-5);
        EXPECT_NEAR(v.v, 0.5 + 0.4 * q, 1e-5);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    }
}
