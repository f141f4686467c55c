// The star-map editor in the running game: "starmapedit" opens the galaxy
// in editor mode, a double click goes into Sol, Mars is picked in the
// objects list, PageUp widens its orbit three times, numpad 6 steps its
// planet texture to the next picture of its class (the scenery catalogue is
// built at start-up, without the mission editor), F1 raises the sky's first
// colour twice and Ctrl+S writes the system file and its ".bg", which hold
// the edits.
#include <cstdlib>

#include <sstream>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// Sol's marker stands at (605, 432) in the default galaxy view; the objects
// list's Astro button at (828, 21), its rows' icons at x 979 (Mars at y 121).
TEST(ZerithMapEdit, MarsOrbitAndSkyColourAreSavedAndReadBack) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 1024, 768);
    DisplaySwitchesOff(root);

    const std::string script = "wait 20\nmove 605 432\nwait 2\nclick left 605 432 double\nwait 120\n" +
                               Click(828, 21, 5) + Click(979, 121, 5) +
                               // Keys go to the focused control first: a click on the
                               // empty map takes the focus from the list.
                               Click(300, 650, 3) + "key pgup\nwait 2\nkey pgup\nwait 2\nkey pgup\nwait 2\n"
                               "key numpad6\nwait 2\nkey f1\nwait 2\nkey f1\nwait 2\nkey ctrl+s\nwait 5\nkey ctrl+q\n";
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=10"}, {"/nolau", "starmapedit"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"galaxy: zooming into \"Sol\"", "star map: \"Mars\" picked in the objects list",
                        "system editor: wrote", "sol.system.bg"});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("system editor: wrote"), std::string::npos) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_TRUE(fs::exists(root / "universe" / "systems" / "sol.system.bg"));

    // The system file read back: Mars's orbit and the sky's first colour.
    const std::string text = Slurp(root / "universe" / "systems" / "sol.system");
    float a = 0, colour = 0;
    std::string marsMesh;
    std::istringstream words(text);
    std::string word;
    bool inMars = false;
    while (words >> word) {
        if (word == "Background") words >> colour;
        if (word == "Name") {
            std::string name;
            words >> name;
            inMars = name == "\"Mars\"";
        }
        if (inMars && word == "SemiMajorAxis") words >> a;
        // (the next "Name", a station of Mars, ends Mars's own keywords)
        if (inMars && word == "Mesh") words >> marsMesh;
    }
    EXPECT_NEAR(a, 1.524f * 1.05f * 1.05f * 1.05f, 1e-3f) << "Mars's new orbit";
    EXPECT_EQ(marsMesh, "\"planets\\planet_rust_CE\"") << "the next class C picture after planet_mars_C";
    EXPECT_NEAR(colour, 0.30f, 1e-4f) << "0.05 raised to the lower limit 0.25, then 0.30";
}

}  // namespace
