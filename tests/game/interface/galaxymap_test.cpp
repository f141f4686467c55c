// The legacy galaxy map: choosing a system by double click (the universe
// when no marker is selected), the editor keys that move a system or turn
// its roll, and the camera's answer to the mouse.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "astron/galaxy/agalaxy.h"
#include "basic/render/dspace.h"
#include "game/fakes.h"
#include "game/game.h"
#include "game/interface/gigalaxy.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guibutton.h"
#include "gui/text/guieditbox.h"
#include "gui/text/fontfixture.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

// Runs the galaxy mode on one universe with a single system, which a marker wraps and
// galaxyOverride hands to the mode. Journeys are not carried out: the travel callback stores each
// requested target in targets_, and the tests compare those with the entities they made. A double
// click leaves a request on the mode that the next Tick turns into a journey, so a Tick has to
// come before targets_ is read. One test builds a second mode with a loaded window to check its
// icons, and the camera cases call a free function without the fixture.
class GalaxyMap : public ::testing::Test {
protected:
    void SetUp() override {
        universe_ = std::make_unique<UUniverse>();
        system_ = new USystem;
        system_->Init();
        system_->Name = "Sol";
        system_->SetParent(universe_.get(), 0);
        marker_.System = system_;
        mode_.galaxyOverride = &galaxy_;
        mode_.travel = [this](UEntity* target) { targets_.push_back(target); };
    }
    // Current may point at marker_, which is destroyed before galaxy_ because members go in
    // reverse order of declaration. gvSpace is a global and would otherwise carry over into the
    // next test.
    void TearDown() override {
        galaxy_.Current = nullptr;
        gvSpace = nullptr;
    }
    // Sends a Windows key-down message with a default mouse and returns whether the mode took the
    // key. The low 16 bits of the code are the virtual key and the bits above are modifiers:
    // 0x30073 is Ctrl (0x20000) plus Shift (0x10000) plus F4 (0x73).
    bool Key(uint32_t code) { return mode_.HandleMessage(0x100, code, sysmap::Mouse{}); }

    std::unique_ptr<UUniverse> universe_;
    USystem* system_ = nullptr;
    AGalaxy galaxy_;
    AGlxSys marker_;
    GIGalaxy mode_;
    std::vector<UEntity*> targets_;
};

TEST_F(GalaxyMap, ADoubleClickTravelsToTheSelectedSystemOrTheUniverse) {
    mode_.ClickMarker(&marker_, false);
    EXPECT_EQ(galaxy_.Current, &marker_);
    mode_.Tick(0.016f);
    EXPECT_TRUE(targets_.empty()) << "a click only selects";

    mode_.ClickMarker(&marker_, true);
    mode_.Tick(0.016f);
    // A fatal check, because the next line indexes the vector.
    ASSERT_EQ(targets_.size(), 1u);
    EXPECT_EQ(targets_[0], system_);
    EXPECT_FALSE(mode_.systemChosen);

    // The selection went away before the tick: the universe is the target.
    mode_.ClickMarker(&marker_, true);
    galaxy_.Current = nullptr;
    mode_.Tick(0.016f);
    ASSERT_EQ(targets_.size(), 2u);
    EXPECT_EQ(targets_[1], universe_.get());
}

// Codes 0x25 to 0x28 are the left, up, right and down arrows, and 0x20000 adds Ctrl. Plain arrows
// move the system by 500 in x or y. With Ctrl, up and down move it in z, while left and right turn
// the roll by 0.17453294 radians, which is 10 degrees.
TEST_F(GalaxyMap, EditorKeysMoveTheSelectedSystemOrTurnItsRoll) {
    gametest::FakeWorldView view;
    galaxy_.Current = &marker_;
    struct Case {
        uint32_t code;
        float dx, dy, dz, droll;
    } cases[] = {
        {0x25, -500, 0, 0, 0},          {0x27, 500, 0, 0, 0},           {0x26, 0, 500, 0, 0},
        {0x28, 0, -500, 0, 0},          {0x20026, 0, 0, 500, 0},        {0x20028, 0, 0, -500, 0},
        {0x20025, 0, 0, 0, -0.17453294f}, {0x20027, 0, 0, 0, 0.17453294f},
    };
    for (const Case& c : cases) {
        view.StarMapEditor = false;
        // Reset for each key, since the previous case left it true and would hide a key that
        // forgets to set it.
        system_->modified = false;
        EXPECT_FALSE(Key(c.code)) << "outside the editor " << c.code;
        view.StarMapEditor = true;
        // Taken anew for each case because the moves add up: left takes x to -500 from its start
        // and right brings it back, so only differences can be compared.
        const float x = system_->Position[0], y = system_->Position[1], z = system_->Position[2], r = system_->Roll;
        EXPECT_TRUE(Key(c.code)) << c.code;
        EXPECT_FLOAT_EQ(system_->Position[0] - x, c.dx) << c.code;
        EXPECT_FLOAT_EQ(system_->Position[1] - y, c.dy) << c.code;
        EXPECT_FLOAT_EQ(system_->Position[2] - z, c.dz) << c.code;
        EXPECT_FLOAT_EQ(system_->Roll - r, c.droll) << c.code;
        EXPECT_TRUE(system_->modified) << c.code;
    }
    // Without a selected marker the keys pass.
    galaxy_.Current = nullptr;
    EXPECT_FALSE(Key(0x25));
    // Ctrl+Shift+F4 switches the editor but passes the key on.
    view.StarMapEditor = false;
    EXPECT_FALSE(Key(0x30073));
    EXPECT_TRUE(view.StarMapEditor);
}

// Reads a GUI file of the demo game from the source tree. A file that cannot be opened gives an
// empty string rather than an error, so the failure only shows later, when the window or template
// is used.
std::string DemoFile(const char* file) {
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/data/game/gui/" + file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(GalaxyMap, EveryVisibleSystemHasAnIconOnItsMarkerThatSelectsAndChooses) {
    quarn::test::GuiWorld world;
    ASSERT_TRUE(quarn::test::StartTextWorld(world, false));
    // Both files must be in the test folder before LoadContainerDir reads the templates from it.
    world.dir.Write("gui/Starmap.gui", DemoFile("Starmap.gui").c_str());
    world.dir.Write("gui/containers/systemicon.cont", DemoFile("containers/systemicon.cont").c_str());
    world.space->LoadContainerDir("gui\\containers\\", "");
    GGame game;
    game.DS = &world.gui.Space();
    game.GuiSpace = world.space.get();
    TheGame = &game;
    Game = &game;
    // Clears the globals and the borrowed pointers on every way out, including the early return of
    // a failed ASSERT. It is declared after game, so it runs while game still exists.
    struct Restore {
        GGame& g;
        ~Restore() { g.GuiSpace = nullptr, g.DS = nullptr, TheGame = nullptr, Game = nullptr; }
    } restore{game};
    {
        // The inner block destroys this mode before Restore clears the globals it was loaded with.
        GIGalaxy mode;
        mode.LoadWindow();
        ASSERT_NE(mode.Window, nullptr);
        mode.galaxyOverride = &galaxy_;
        mode.travel = [this](UEntity* t) { targets_.push_back(t); };
        auto* hidden = new USystem;
        hidden->Init();
        hidden->SetParent(universe_.get(), 0);
        AGlxSys second;
        second.System = hidden;  // not visible on the star map
        system_->VisibleOnStarmap = true;
        // Both markers are renderable, which leaves visibility on the star map as the difference
        // that decides about the icon.
        marker_.Renderable = second.Renderable = 1;
        marker_.Screen[0] = 400, marker_.Screen[1] = 300;
        galaxy_.First = &marker_;
        marker_.Next = &second;
        mode.Tick(0.016f);
        ASSERT_EQ(mode.systemIcons.size(), 2u);
        const GIGalaxy::SystemIcon& icon = *mode.systemIcons[0];
        EXPECT_TRUE(icon.root->open);
        const DSpace& ds = world.gui.Space();
        // The marker's screen position is in display pixels and the icon's in GUI units, hence
        // minus the offset and divided by the scale. The icon's place inside its root is added
        // because the icon part, not the root's corner, has to stand on the marker.
        EXPECT_NEAR(icon.root->s.x + icon.icon->s.x, (400 - ds.OffsetX) / ds.ScaleX, 0.5f);
        EXPECT_NEAR(icon.root->s.y + icon.icon->s.y, (300 - ds.OffsetY) / ds.ScaleY, 0.5f);
        EXPECT_FALSE(mode.systemIcons[1]->root->open) << "a system not on the star map has no icon";
        auto* name = dynamic_cast<GUIEditBox*>(icon.name);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->text, "Sol system");
        EXPECT_TRUE(name->open);

        auto* button = static_cast<GUIButton*>(icon.activate);
        // The handlers are called directly with the button as their argument, so no pointer
        // position or hit test is involved.
        button->OnLeftPress(button);
        EXPECT_EQ(galaxy_.Current, &marker_);
        button->OnLeftDoubleClick(button);
        mode.Tick(0.016f);
        EXPECT_EQ(targets_, std::vector<UEntity*>{system_});
        mode.DeactivateMode();
        mode.ActivateMode();
        mode.DeactivateMode();
        // The icon entry itself survives deactivation and only loses its marker.
        EXPECT_EQ(mode.systemIcons[0]->marker, nullptr) << "deactivation unbinds";
        // galaxy_ and marker_ outlive second, which ends with this block, so the chain to it is
        // cut here.
        galaxy_.First = nullptr;
        marker_.Next = nullptr;
        galaxy_.Current = nullptr;
    }
}

// The messages are the Windows ones: 0x20A wheel, 0x200 move, 0x204 right button down, 0x201 left
// button down. One wheel notch is 120 and zooms by 36. A right drag by 20 pixels at scale 2
// pitches by 20 / 400 * pi / 2, about 0.079, and with both buttons held the same 20 pixels zoom by
// -10.
TEST(GalaxyCamera, TurnsAndZoomsLikeTheGalaxyScreen) {
    constexpr float kPi = 3.14159265f;
    struct Case {
        uint32_t message;
        int wheel, dx, dy;
        bool left, right;
        sysmap::CameraStep::Kind kind;
        float pitch, yaw, zoom;
    } cases[] = {
        {0x20A, 120, 0, 0, false, false, sysmap::CameraStep::Orbit, 0, 0, 36},
        {0x20A, -120, 0, 0, false, false, sysmap::CameraStep::Orbit, 0, 0, -36},
        {0x200, 0, 40, 20, false, true, sysmap::CameraStep::Orbit, 20 / 400.0f * kPi / 2, 40 / 400.0f * kPi / 2, 0},
        {0x200, 0, 0, 20, true, true, sysmap::CameraStep::Orbit, 0, 0, -10},
        {0x200, 0, 5, 5, false, false, sysmap::CameraStep::Taken, 0, 0, 0},
        {0x204, 0, 0, 0, false, true, sysmap::CameraStep::Taken, 0, 0, 0},
        {0x201, 0, 0, 0, true, false, sysmap::CameraStep::None, 0, 0, 0},
    };
    for (const Case& c : cases) {
        sysmap::Mouse m;
        // A scale other than 1 makes the division by it visible in the expected drag results.
        m.scaleX = m.scaleY = 2;
        m.prevX = 100, m.prevY = 100, m.x = 100 + c.dx, m.y = 100 + c.dy;
        m.left = c.left, m.right = c.right;
        const sysmap::CameraStep s = sysmap::GalaxyCamera(c.message, c.wheel, m);
        EXPECT_EQ(s.kind, c.kind) << c.message;
        EXPECT_NEAR(s.pitch, c.pitch, 1e-5f) << c.message;
        EXPECT_NEAR(s.yaw, c.yaw, 1e-5f) << c.message;
        EXPECT_NEAR(s.zoom, c.zoom, 1e-5f) << c.message;
    }
}

}  // namespace
