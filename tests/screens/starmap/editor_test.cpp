// The star-map editor flag on both screens: the star map's play keys do
// nothing and only Back remains on its command bar; on the galaxy screen the
// arrow keys move and turn the selected system, a hidden system's icon stays
// hidden, the icon names keep counting, and Ctrl+S writes the changed system
// files or says which one it could not write.
#include <cstring>
#include <fstream>
#include <sstream>

#include "astron/galaxy/agalaxy.h"
#include "game/gview.h"
#include "screens/starmap/gsgalaxy.h"
#include "screens/starmap/gssmpanels.h"
#include "screens/starmap/panels/smdiary.h"
#include "starmapfixture.h"
#include "support/tempdir.h"

namespace smtest {
namespace {

class EditorTest : public StarMapTest {
protected:
    void SetUp() override {
        StarMapTest::SetUp();
        if (IsSkipped()) return;
        // gvSpace is a global pointer to a member of this fixture, so TearDown clears it before
        // the member goes away.
        gvSpace = &world_;
        world_.StarMapEditor = true;
    }
    void TearDown() override {
        gvSpace = nullptr;
        StarMapTest::TearDown();
    }
    // A galaxy with one marker per system, linked as the scene links them.
    void Link(AGalaxy& g, USystem* system) {
        auto* m = new AGlxSys;
        m->Galaxy = &g;
        m->System = system;
        (g.Last ? g.Last->Next : g.First) = m;
        // The statement above hangs the marker on the old tail, or on First when the list is
        // empty, so Last may only move after it.
        g.Last = m;
        ++g.Count;
    }
    // Presses and releases one key with Ctrl held or not. ReleaseAll at the end keeps Ctrl from
    // carrying over into the next key.
    void Key(uint32_t vk, bool ctrl = false) {
        quarn::test::GuiHarness::Hold(false, ctrl, false);
        gui_.KeyDown(vk);
        gui_.KeyUp(vk);
        quarn::test::GuiHarness::ReleaseAll();
    }
    GWorldView world_;
};

TEST_F(EditorTest, StarMapPlayKeysDoNothingAndOnlyBackRemains) {
    Place(sun_, 900, 700);
    GSStarMap& s = Open();
    EXPECT_EQ(s.InputDelay(), 0) << "no delay in editor mode";
    // Buttons 0 to 6 are the play commands; button 7 is Back and must stay.
    for (int c = 0; c < 7; ++c) EXPECT_EQ(s.CmdBar()->Button(c)->Visibility(), GuiHidden) << c;
    EXPECT_NE(s.CmdBar()->Button(7)->Visibility(), GuiHidden);
    Key('D');
    Key('M');
    Key('F');
    // Lets two frames pass so that an effect delayed to a later frame would show as well.
    Frames(2, 0.05f);
    EXPECT_EQ(s.Diary()->Visibility(), GuiHidden);
    EXPECT_EQ(Story().State, 0) << "M enters no mission";
    Key(8);
    // One call in all: Backspace (8) made it, so the three play keys before it moved no camera.
    ASSERT_EQ(camera_.calls.size(), 1u) << "Backspace still recentres";
}

TEST_F(EditorTest, GalaxyArrowKeysMoveAndTurnTheSelectedSystem) {
    auto* alpha = Add<USystem>(universe_.get(), "Alpha");
    alpha->VisibleOnStarmap = true;
    auto* hidden = Add<USystem>(universe_.get(), "Hidden");
    AGalaxy g;
    Link(g, alpha);
    Link(g, hidden);
    GSGalaxy galaxy(&gui_.Source(), &g);
    galaxy.Show(false);
    Frames(1, 0.05f);
    ASSERT_EQ(galaxy.IconCount(), 2);
    EXPECT_NE(galaxy.Icon(0)->Visibility(), GuiHidden);
    EXPECT_EQ(galaxy.Icon(1)->Visibility(), GuiHidden) << "not visible on the star map: no click reaches it";
    // The number starts after the seventh character of the icon's name. The test compares relative
    // to the first one, since earlier screens in the same process may have advanced the count.
    const int first = std::atoi(galaxy.Icon(0)->Name() + 7);
    EXPECT_EQ(std::atoi(galaxy.Icon(1)->Name() + 7), first + 1);

    Key(37);
    EXPECT_EQ(alpha->Position[0], 0) << "no selected system: arrows do nothing";
    EXPECT_FALSE(alpha->modified);
    // The arrows act on the galaxy's current marker, and First is the one linked for alpha.
    g.Current = g.First;
    struct Case {
        uint32_t vk;
        bool ctrl;
        float dx, dy, dz, roll;
    };
    // Codes 37 to 40 are left, up, right and down. A plain press moves 500 along X or Y; with
    // Ctrl, up and down move along Z, and left and right turn by 0.17453294 radians, about 10
    // degrees.
    const Case cases[] = {{37, false, -500, 0, 0, 0}, {39, false, 500, 0, 0, 0},    {38, false, 0, 500, 0, 0},
                          {40, false, 0, -500, 0, 0}, {38, true, 0, 0, 500, 0},     {40, true, 0, 0, -500, 0},
                          {37, true, 0, 0, 0, -0.17453294f}, {39, true, 0, 0, 0, 0.17453294f}};
    for (const Case& c : cases) {
        // Moves add up from row to row, so each is measured against a snapshot. The zeros in a row
        // check that the other axes stay put.
        const float before[4] = {alpha->Position[0], alpha->Position[1], alpha->Position[2], alpha->Roll};
        // Cleared before each press, so that every key has to set it again.
        alpha->modified = false;
        Key(c.vk, c.ctrl);
        EXPECT_FLOAT_EQ(alpha->Position[0] - before[0], c.dx) << c.vk << " ctrl " << c.ctrl;
        EXPECT_FLOAT_EQ(alpha->Position[1] - before[1], c.dy) << c.vk << " ctrl " << c.ctrl;
        EXPECT_FLOAT_EQ(alpha->Position[2] - before[2], c.dz) << c.vk << " ctrl " << c.ctrl;
        EXPECT_FLOAT_EQ(alpha->Roll - before[3], c.roll) << c.vk << " ctrl " << c.ctrl;
        EXPECT_TRUE(alpha->modified);
    }
    Key('M');
    EXPECT_EQ(Story().State, 0) << "M is taken but does nothing in editor mode";

    // A second galaxy screen's icons go on counting.
    galaxy.Hide(false);
    GSGalaxy again(&gui_.Source(), &g);
    // The first screen used the numbers first and first + 1 for its two icons, so the next is
    // first + 2 even though that screen still exists.
    EXPECT_EQ(std::atoi(again.Icon(0)->Name() + 7), first + 2);
}

TEST_F(EditorTest, CtrlSWritesTheChangedSystemsOrNamesTheOneItCannotWrite) {
    quarn::test::TempDir tmp;
    const std::string path = (tmp.Path() / "alpha.system").string();
    // FileName is a fixed array and snprintf would silently cut a longer path, sending the file
    // elsewhere. Strictly less leaves room for the closing zero.
    ASSERT_LT(path.size(), sizeof(USystem::FileName));
    auto* alpha = Add<USystem>(universe_.get(), "Alpha");
    auto* beta = Add<USystem>(universe_.get(), "Beta");
    std::snprintf(alpha->FileName, sizeof alpha->FileName, "%s", path.c_str());
    alpha->fromSystem = beta->fromSystem = true;  // as read from their files
    // The folder does not exist, so opening this file for writing fails.
    std::snprintf(beta->FileName, sizeof beta->FileName, "%s", "/no/such/folder/beta.system");
    AGalaxy g;
    // Only alpha gets a marker. That beta is reported later shows that saving is not limited to
    // systems linked in the galaxy.
    Link(g, alpha);
    g.Current = g.First;
    GSGalaxy galaxy(&gui_.Source(), &g);
    galaxy.Show(false);
    Frames(1, 0.05f);
    // Right adds 500 to X, and Ctrl with up adds 500 to Z; these are the two values looked for in
    // the file.
    Key(39);
    Key(38, true);
    ASSERT_TRUE(alpha->modified);
    Key('S', true);
    EXPECT_FALSE(alpha->modified) << "written";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::istringstream lines(text.str());
    std::string word;
    float x = 0, y = 0, z = 0;
    bool found = false;
    // Reads word by word until "Position" and takes the three numbers after it; if they cannot be
    // read, found stays false and the stream's failure ends the loop.
    while (lines >> word)
        if (word == "Position") found = static_cast<bool>(lines >> x >> y >> z);
    ASSERT_TRUE(found) << "[" << text.str() << "]";
    EXPECT_EQ(x, 500);
    EXPECT_EQ(z, 500);

    // Set by hand, since beta has no marker that the arrow keys could act on.
    beta->modified = true;
    Key('S', true);
    EXPECT_TRUE(beta->modified) << "a file that could not be written stays changed";
    // The message shows the file name in capitals, so the search text is in capitals too.
    EXPECT_NE(std::strstr(galaxy.FlashText().c_str(), "BETA.SYSTEM"), nullptr) << galaxy.FlashText().c_str();
}

}  // namespace
}  // namespace smtest
