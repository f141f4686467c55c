// The system editor's key table on the star map, on a small system (a sun,
// Mars with a ring, a station, a gate of a hub): the clamps of orbits, radii
// and colours, the background values and their one delayed star rebuild,
// the generator digits, the sky's picture items, new objects from a fixed
// seed, moving objects under a new parent, deleting, and Ctrl+S with the
// read-back of the system file and its ".bg" sky file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "astron/cosmic.h"
#include "basic/files/vfile.h"
#include "game/game.h"
#include "game/interface/gisystem.h"
#include "gui/text/dscreen.h"
#include "game/gview.h"
#include "platform/random.h"
#include "screens/starmap/editor/legacyeditor.h"
#include "screens/starmap/editor/systemeditor.h"
#include "starmapfixture.h"
#include "support/tempdir.h"
#include "universe/ugenerator.h"
#include "universe/usysgen.h"

namespace smtest {
namespace {

// They are separate bits, so S | C holds Shift and Ctrl together.
constexpr int S = 1, C = 2;  // modifier flags of Key

// Builds the tree Star, Mars, Outpost, with a gate beside Mars whose hub stands outside the
// system. fromSystem marks what belongs to the system file; deleting, saving and reloading depend
// on it, so each object made here has it set.
class SystemEditorTest : public StarMapTest {
protected:
    void SetUp() override {
        StarMapTest::SetUp();
        // The skip in the base class returns only from the base SetUp. Without this check the
        // lines below would write through the null system_ and sun_.
        if (IsSkipped()) return;
        gvSpace = &world_;
        // Outside editor mode most keys are passed on unhandled, so the tests start with it on.
        world_.StarMapEditor = true;
        system_->fromSystem = sun_->fromSystem = true;
        // Radius and colour start just below their limits of 5000000 and 1.25, so a few key
        // presses reach the clamps.
        sun_->Radius = 4900000;
        sun_->Color = 1.2f;
        sun_->Mass = 333000;
        mars_ = Body(sun_, "Mars", kPlanet, 3400, 1.5f);
        mars_->Class = 'D';
        std::snprintf(mars_->Ring, sizeof mars_->Ring, "%s", "planets\\rings\\ring_a");
        mars_->RingInner = 5000, mars_->RingOuter = 8000;
        mars_->SurfColor[0] = 0.9f;
        hub_ = new UQuarn;
        hub_->Init();
        hub_->Name = "Hub";
        gate_ = Add<UQuarnGate>(sun_, "Gate");
        gate_->fromSystem = true;
        // The link is kept on both sides, gate to hub and hub to gate. The editor's gate keys
        // change both, so a test gate needs both.
        gate_->Quarn = hub_;
        hub_->Gates.push_back(gate_);
        station_ = Station(mars_, "Outpost", 1);
        station_->fromSystem = true;
        BuildTextureLists();
        system_->PrepareTree();
        GSStarMap& s = Open();
        s.SelectLocation(mars_, false);
    }
    void TearDown() override {
        // Tests point this at a sky on their own stack. A failed ASSERT leaves the test before its
        // own reset, so the pointer is cleared here as well.
        GSStarMap::SkyOverride = nullptr;
        FreeTextureLists();
        // world_ is a member of the fixture and dies with it, so the global pointer must not
        // outlast the test.
        gvSpace = nullptr;
        StarMapTest::TearDown();
    }
    UCelestial* Body(UEntity* parent, const char* name, int type, float radius, float a) {
        auto* b = Add<UCelestial>(parent, name);
        b->Type = type;
        b->Radius = radius;
        b->Orbit.SemiMajorAxis = a;
        b->fromSystem = true;
        return b;
    }
    // Sends each press through the GUI as its own down and up, so times = 25 means 25 steps and
    // not one held key. The modifiers are released after every press, since a held one would leak
    // into the next key.
    void Key(uint32_t vk, int mods = 0, int times = 1) {
        for (int i = 0; i < times; ++i) {
            quarn::test::GuiHarness::Hold(mods & S, mods & C, false);
            gui_.KeyDown(vk);
            gui_.KeyUp(vk);
            quarn::test::GuiHarness::ReleaseAll();
        }
    }
    SystemEditor& Ed() { return screen_->Editor(); }
    void Select(ULocation* l) { screen_->SelectLocation(l, false); }

    GWorldView world_;
    UCelestial* mars_ = nullptr;
    UQuarn* hub_ = nullptr;
    UQuarnGate* gate_ = nullptr;
    ULocation* station_ = nullptr;
};

// The rows run in order on the same objects and build on each other: eccentricity is driven to
// 0.95 and then back to 0, and the last row expects the red of 0 that an earlier row left.
// Reordering them changes the expected values.
TEST_F(SystemEditorTest, KeysChangeValuesWithinTheirLimits) {
    struct Case {
        const char* what;
        ULocation* selected;
        uint32_t vk;
        int mods, times;
        float* value;
        float expected;
    };
    // Taken before any key is pressed. PageUp multiplies by 1.05, so three presses turn 1.5 into
    // about 1.7364.
    const float a0 = mars_->Orbit.SemiMajorAxis;
    const Case cases[] = {
        {"eccentricity stops at 0.95", mars_, 0x21, C, 25, &mars_->Orbit.Eccentricity, 0.95f},
        {"eccentricity stops at 0", mars_, 0x22, C, 25, &mars_->Orbit.Eccentricity, 0},
        {"PageUp three times", mars_, 0x21, 0, 3, &mars_->Orbit.SemiMajorAxis, a0 * 1.05f * 1.05f * 1.05f},
        {"inclination +1 degree", mars_, 0x26, 0, 1, &mars_->Orbit.Inclination, 0.017453292f},
        {"sun radius stops at 5000000", sun_, 0x6B, 0, 3, &sun_->Radius, 5000000},
        {"sun colour stops at 1.25", sun_, 0x6A, 0, 3, &sun_->Color, 1.25f},
        {"sun colour stops at 0.25", sun_, 0x6F, 0, 30, &sun_->Color, 0.25f},
        {"surface red stops at 1", mars_, 0x61, 0, 5, &mars_->SurfColor[0], 1},
        {"surface red stops at 0", mars_, 0x61, C, 30, &mars_->SurfColor[0], 0},
        {"atmosphere blue stops at 1", mars_, 0x69, 0, 30, &mars_->AtmosColor[2], 1},
        {"ring alpha stops at 0", mars_, 0x23, S, 30, &mars_->RingColor[3], 0},
        {"Numpad 1 on a station changes nothing", station_, 0x61, 0, 3, &mars_->SurfColor[0], 0},
    };
    for (const Case& c : cases) {
        // Each row selects its own target first, because the keys act on the selection.
        Select(c.selected);
        Key(c.vk, c.mods, c.times);
        EXPECT_NEAR(*c.value, c.expected, 1e-4f) << c.what;
    }
    EXPECT_TRUE(mars_->modified);
    // The pericentre is a * (1 - e). The table left e at 0, so it must equal the semi-major axis
    // that PageUp changed.
    EXPECT_NEAR(mars_->Orbit.Pericentre, mars_->Orbit.SemiMajorAxis, 1e-4f) << "derived again (e = 0)";
    // 5000000 / 696000 * 0.8 is about 5.747; the size has to be worked out again after the clamp
    // and not from the unclamped radius.
    EXPECT_FLOAT_EQ(sun_->Size, 5000000 / 696000.0f * 0.8f) << "the sun's size follows its radius";

    // Ctrl+Numpad 5: the surface keys now work on the specular colour.
    Select(mars_);
    Key(0x65, C);
    Key(0x61);
    // One press is a step of 0.05, starting from 0. SurfColor staying at the 0 left by the table
    // shows that the key no longer reaches it.
    EXPECT_NEAR(mars_->SurfSpecular[0], 0.05f, 1e-5f);
    EXPECT_EQ(mars_->SurfColor[0], 0);
    // Ctrl+Numpad 6: Numpad 7 works on the ring colour's red.
    const float ringRed = mars_->RingColor[0];
    Key(0x66, C);
    Key(0x67, C);
    EXPECT_NEAR(mars_->RingColor[0], ringRed - 0.05f, 1e-5f);
}

// OnKey is called directly here because its return value, taken or passed on, is what counts. The
// selected station has no surface or sun values: keypad 1 is still taken, while keypad * and + are
// passed on.
TEST_F(SystemEditorTest, MissingTargetsAreTakenOrPassedAsTheTableSays) {
    Select(station_);
    GSStarMap& s = *screen_;
    // A key code carries the virtual key in its low bits and the modifiers above them, so
    // Ctrl+Shift+G is 0x30000 | 'G'.
    const int32_t shift = 0x10000, ctrl = 0x20000;
    struct Case {
        int32_t code;
        bool taken;
    };
    const Case cases[] = {{0x6A, false},  {0x6B, false},          {0x24, false},           {'R', false},
                          {0x61, true},   {0x10000 | 'A', false}, {ctrl | shift | 'A', false},
                          {0x21, true},   {0x7B, true},           {ctrl | 'P', true}};
    for (const Case& c : cases)
        EXPECT_EQ(s.Editor().OnKey(c.code, true), c.taken) << std::hex << c.code;
    Select(nullptr);
    EXPECT_FALSE(s.Editor().OnKey(ctrl | shift | 'G', true)) << "nothing selected";
    EXPECT_FALSE(s.Editor().OnKey(ctrl | 'P', true));
    EXPECT_FALSE(s.Editor().OnKey(0x21, false)) << "outside editor mode keys pass";
    // Ctrl+Tab is handled ahead of the editor mode check; the line above shows PageUp being
    // refused in the same state.
    EXPECT_TRUE(s.Editor().OnKey(ctrl | 0x09, false)) << "but Ctrl+Tab acts";
    EXPECT_TRUE(s.Editor().BgMode);
}

// Every press restarts the delay. The loop alone lasts a full second, longer than the delay, yet
// no rebuild happens until the keys rest.
TEST_F(SystemEditorTest, BackgroundValuesRebuildTheStarsOnceAfterTheLastPress) {
    system_->Background[0] = 1.0f;
    system_->Background[4] = 0.5f;
    system_->NumStars = 100;
    for (int i = 0; i < 10; ++i) {
        Key(0x70);
        Frames(1, 0.1f);
    }
    // Ten presses of 0.025 on top of 1.0.
    EXPECT_NEAR(system_->Background[0], 1.25f, 1e-5f);
    EXPECT_EQ(Ed().StarRebuilds, 0);
    // The loop already let 0.1 s pass after its last press, so three more frames make 0.4 s and
    // the next two 0.6 s. The delay must lie between the two.
    Frames(3, 0.1f);
    EXPECT_EQ(Ed().StarRebuilds, 0) << "0.4 s after the last press";
    Frames(2, 0.1f);
    EXPECT_EQ(Ed().StarRebuilds, 1) << "0.6 s after the last press";
    Frames(10, 0.1f);
    EXPECT_EQ(Ed().StarRebuilds, 1);
    Key(0x74, C, 20);  // Ctrl+F5: level 1 down to 0
    // One press is a step of 200 stars, as the two presses further down show (0 to 400). From 100
    // it would reach -100, so the clamp at 0 is what is tested.
    Key(0x78, C);      // Ctrl+F9: stars down to 0, not below
    std::string lines[3];
    Ed().StatusLines(lines);
    // Values are printed in hundredths, so 1.25 reads 125.
    EXPECT_EQ(lines[0], "bgcol 125   0   0   0");
    EXPECT_EQ(lines[1], "bglev   0   0   0   0");
    EXPECT_EQ(lines[2], "0 stars + 0 suns");
    Key(0x78, 0, 2);
    Ed().StatusLines(lines);
    // The suns follow from the stars by whole division: 400 / 3 = 133.
    EXPECT_EQ(lines[2], "400 stars + 133 suns");
}

TEST_F(SystemEditorTest, GeneratorDigitsRunTheEntryOfBoth) {
    Select(mars_);
    // The first digit is only remembered; the second completes the entry number, 1 and 7 giving
    // 17.
    Key('1', S | C);
    EXPECT_EQ(Ed().LastGeneratorEntry, -1) << "one digit waits for the second";
    Key('7', S | C);
    EXPECT_EQ(Ed().LastGeneratorEntry, 17);
    int moons = 0;
    // The station is a child of Mars too, so the type is checked before the cast to UCelestial.
    for (UEntity* c = mars_->children->first; c; c = c->next)
        if (c->typeId == kUCelestial && static_cast<UCelestial*>(c)->Class == 'E') ++moons;
    EXPECT_EQ(moons, 2) << "MOONS 17 of the demo: two class E moons";
    // A station at a moon stays when the moon goes, and comes back under
    // the body the generator ran on.
    UEntity* moon = nullptr;
    for (UEntity* c = mars_->children->first; c && !moon; c = c->next)
        if (c->typeId == kUCelestial) moon = c;
    ASSERT_NE(moon, nullptr);
    ULocation* watch = Station(moon, "Watch", 1);
    // The second run replaces the moons of the first, so the moon pointer must not be read after
    // these two keys. watch may be, because stations are moved out before their moon goes.
    Key('1', S | C);
    Key('7', S | C);
    EXPECT_EQ(watch->parent, mars_) << "the station at the replaced moon is kept";
    EXPECT_EQ(station_->parent, mars_);
    // Without a body the digits are ignored.
    Select(station_);
    Key('2', S | C);
    Key('3', S | C);
    // Entry 23 would show here if the digits had been accepted; the old 17 shows that nothing ran.
    EXPECT_EQ(Ed().LastGeneratorEntry, 17);
}

// Numbers count only the picture items: the two star backgrounds, starsbg and starsbg_low, are
// passed over. Of the five items in the list, keys 1 to 3 thus reach p1, p2 and p3, and 4 finds
// none and clears the selection.
TEST_F(SystemEditorTest, PictureItemsAreSelectedByNumberAndAdded) {
    CCosmic sky;
    sky.DS = &gui_.Space();
    GSStarMap::SkyOverride = &sky;
    auto item = [&](const char* texture) {
        auto* it = new CCosmicItem;
        // InitShape also links the item into the sky's list; nothing else in this helper does, and
        // the count of 5 is checked below.
        EXPECT_TRUE(it->InitShape(&sky, MakeVector(0, 0, 1), 0, 0.3f, 0.3f, 2, 2, 0, 0, 1, 1, true));
        it->Texture = DTexture::GetTexture(sky.DS, texture);
        it->TextureName = texture;
        return it;
    };
    item("starfields\\starsbg");
    CCosmicItem* p1 = item("starfields\\starfield_01");
    item("starfields\\starsbg_low");
    CCosmicItem* p2 = item("starfields\\starfield_02");
    CCosmicItem* p3 = item("starfields\\starfield_01");
    ASSERT_NE(p2->Texture, nullptr) << "texgen makes the starfield pictures";
    // The digits pick pictures only in background mode, which Ctrl+Tab switches on.
    Key(0x09, C);
    ASSERT_TRUE(Ed().BgMode);
    Key('2');
    EXPECT_EQ(Ed().BgItem, p2);
    Key('1');
    EXPECT_EQ(Ed().BgItem, p1);
    Key('3');
    EXPECT_EQ(Ed().BgItem, p3);
    Key('4');
    EXPECT_EQ(Ed().BgItem, nullptr);

    // A changed item is made again at the same place of the list.
    Key('2');
    Key(0x27);  // yaw +2 degrees
    // The change puts a new object in the old one's place, so p2 must not be used from here on;
    // the editor's own pointer is read instead.
    CCosmicItem* changed = Ed().BgItem;
    ASSERT_NE(changed, nullptr);
    ASSERT_EQ(sky.Count, 5);
    // The list runs starsbg, p1, starsbg_low, p2, p3, so two steps from p1 is where p2 stood. Its
    // place matters because the number keys follow the list order.
    EXPECT_EQ(p1->Next->Next, changed);
    // Yaw is the angle of the centre from +z towards +x; the item began at (0, 0, 1), so one press
    // gives 2 degrees, or 0.0349 rad.
    EXPECT_NEAR(std::atan2(changed->Centre.x, changed->Centre.z), 0.034906585f, 1e-4f);
    Key(0x61, C, 3);  // red down
    // Three steps of 0.05 down from 1.
    EXPECT_NEAR(changed->Colors[0], 0.85f, 1e-5f);

    Key(0x2D, C);  // Ctrl+Insert
    ASSERT_EQ(sky.Count, 6);
    // A new item goes to the end of the list with the first starfield texture, and it is not
    // selected by itself. As the fourth picture it now answers to key 4.
    CCosmicItem* added = sky.Last;
    EXPECT_EQ(added->TextureName, StarfieldTextures.front());
    EXPECT_NE(added->Texture, nullptr);
    EXPECT_NEAR(added->Centre.z, 1, 1e-5f) << "facing yaw 0, pitch 0";
    EXPECT_NEAR(added->Centre.x, 0, 1e-5f);
    ASSERT_NE(added->Colors, nullptr);
    EXPECT_EQ(added->Colors[0] + added->Colors[1] + added->Colors[2] + added->Colors[3], 4) << "white";
    EXPECT_EQ(Ed().BgItem, nullptr);
    Key('4');
    EXPECT_EQ(Ed().BgItem, added);
    Key(0x2E, C);  // Ctrl+Delete
    // The item is gone from the sky after this key, so added is not read again.
    EXPECT_EQ(sky.Count, 5);
    EXPECT_EQ(Ed().BgItem, nullptr);
    GSStarMap::SkyOverride = nullptr;
}

// 256 * 256 = 65536 vertices use up the whole range 0 to 65535 of a 16-bit index. The new item
// would bring the total to 65540, so the editor has to check before making it, and the sky stays
// as it was.
TEST_F(SystemEditorTest, AnItemThatWouldOverfillTheSkyIsNotMade) {
    CCosmic sky;
    sky.DS = &gui_.Space();
    GSStarMap::SkyOverride = &sky;
    auto* big = new CCosmicItem;
    ASSERT_TRUE(big->InitShape(&sky, MakeVector(0, 0, 1), 0, 1, 1, 256, 256, 0, 0, 0.01f, 0.01f, true));
    ASSERT_EQ(sky.VertexTotal(), 65536);
    Key(0x09, C);
    Key(0x2D, C);  // Ctrl+Insert: four more vertices would not fit 16-bit indices
    EXPECT_EQ(sky.Count, 1);
    EXPECT_EQ(sky.VertexTotal(), 65536);
    GSStarMap::SkyOverride = nullptr;
}

// Starts outside the editor, with time running and a barely detected station, so each effect of
// the switch can be seen: speed 1 goes to 0, detection 1 to 4, and background mode ends.
TEST_F(SystemEditorTest, SwitchingTheEditorOnStopsTimeAndShowsEveryLocation) {
    world_.StarMapEditor = false;
    universe_->SetTimeSpeed(1);
    station_->SetDetectionLevel(1);
    Key(0x09, C);
    ASSERT_TRUE(Ed().BgMode) << "Ctrl+Tab acts outside editor mode";
    Key(0x73, S | C);  // Ctrl+Shift+F4
    EXPECT_TRUE(world_.StarMapEditor);
    EXPECT_FALSE(Ed().BgMode);
    EXPECT_EQ(universe_->Cal.speedMode, 0);
    EXPECT_EQ(static_cast<ULocation*>(station_)->DetectionLevel, 4);
    // The same key switches back, so it is a toggle.
    Key(0x73, S | C);
    EXPECT_FALSE(world_.StarMapEditor);
}

TEST_F(SystemEditorTest, NewObjectsTakeTheirValuesFromTheSeed) {
    // The fields' asteroids need a size; the test universe has no meshes.
    SetAsteroidRadiusFunction([](const UShipClass*) { return 50.0f; });
    // Resets the function when the test ends, also after a failed ASSERT; otherwise the next test,
    // which relies on there being no asteroid sizes, would see this one.
    struct Restore {
        ~Restore() { SetAsteroidRadiusFunction(nullptr); }
    } restore;
    // The editor draws its values from this generator, so a fixed seed makes the run repeatable.
    // The checks below still test ranges rather than exact numbers.
    Rand15Seed(4242);
    Select(mars_);
    Key('I', S | C);
    // The new object becomes the selection, which is how the test gets hold of it.
    auto* field = dynamic_cast<UAsteroidField*>(screen_->SelectedLocation);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Name, "astfld_Mars");
    EXPECT_EQ(field->parent, mars_);
    EXPECT_TRUE(field->fromSystem);
    EXPECT_EQ(field->DetectionLevel, 4);
    // The picture is drawn at random too, and it decides the range of the second radius: 50 to 100
    // with the first picture, 200 to 600 with the other.
    const bool first = std::strcmp(field->Background, "asteroids\\astfield_01") == 0;
    EXPECT_TRUE(first || std::strcmp(field->Background, "asteroids\\astfield_02") == 0) << field->Background;
    EXPECT_GE(field->Radii[0], 300);
    EXPECT_LT(field->Radii[0], 600);
    EXPECT_GE(field->Radii[1], first ? 50 : 200);
    EXPECT_LT(field->Radii[1], first ? 100 : 600);
    EXPECT_GE(field->Density, 50);
    EXPECT_LT(field->Density, 200);
    // The new field is selected now, so Mars has to be chosen again or the next object would not
    // be made under it.
    Select(mars_);
    Key('I', S | C);
    EXPECT_EQ(screen_->SelectedLocation->Name, "astfld_Mars_2") << "a taken name gets a number";

    Select(gate_);
    // Cleared first, so that the flag checked below can only come from the new object.
    hub_->modified = false;
    Key('N', S | C);
    EXPECT_EQ(screen_->SelectedLocation->Name, "nav_Gate");
    EXPECT_TRUE(hub_->modified) << "a new object under a gate changes its hub";
    Select(mars_);
    Key('T', S | C);
    auto* st = dynamic_cast<UStation*>(screen_->SelectedLocation);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->Name, "stat_Mars");
    EXPECT_EQ(st->GetRace(), 0);

    hub_->modified = false;
    Select(sun_);
    Key('G', S | C);
    auto* g = dynamic_cast<UQuarnGate*>(screen_->SelectedLocation);
    ASSERT_NE(g, nullptr);
    // A new gate needs a hub, and here there is just one. The link is made on both sides: the gate
    // names the hub, and the hub lists the gate last.
    EXPECT_EQ(g->Quarn, hub_);
    EXPECT_EQ(hub_->Gates.back(), g);
    EXPECT_TRUE(hub_->modified);
    const float r = VectorLength(g->PosInQuarn);
    // The position is a random direction times a distance from 40000 to 50000; the 0.1 percent of
    // slack allows for float rounding of the length.
    EXPECT_GE(r, 40000 * 0.999f);
    EXPECT_LT(r, 50000 * 1.001f);

    // The same seed makes the same field.
    Rand15Seed(4242);
    Select(mars_);
    Key('I', S | C);
    auto* again = dynamic_cast<UAsteroidField*>(screen_->SelectedLocation);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Radii[0], field->Radii[0]);
    EXPECT_EQ(again->Density, field->Density);
}

// No radius function is set here, so the making of asteroids fails halfway. The editor must then
// remove the new field and return the selection to Mars.
TEST_F(SystemEditorTest, AFieldWithoutAsteroidMeshesIsUndoneWithAFlash) {
    // The test universe has no ship meshes: the field's asteroids cannot be
    // made. The editor reports it and keeps running; no partial field stays.
    Select(mars_);
    Key('I', S | C);
    EXPECT_EQ(screen_->SelectedLocation, mars_);
    EXPECT_EQ(mars_->FindFirst([](UEntity* e) { return e->typeId == kUAsteroidField; }, true), nullptr);
    EXPECT_NE(std::strstr(screen_->FlashText().c_str(), "CANNOT BE MADE"), nullptr) << screen_->FlashText().c_str();
    // The other objects are still made afterwards.
    Key('N', S | C);
    EXPECT_EQ(screen_->SelectedLocation->Name, "nav_Mars");
}

// A host that answers the reload question with OK and notes whether the
// loading screen was up when the editor first reported.
class ReloadHost : public SystemEditorHost {
public:
    explicit ReloadHost(USystem* system) : system_(system) {}
    ULocation* EditorSelection() override { return nullptr; }
    void EditorSelect(ULocation*, bool) override {}
    USystem* EditorSystem() override { return system_; }
    bool EditorConfirmReload() override { return answer; }
    void EditorFlash(const char* text) override {
        flashes.push_back(text);
        // Written anew at every flash, so it describes the latest one; the test asserts that there
        // was exactly one.
        loadingBeforeFlash = TheGame && TheGame->WaitShown;
    }
    bool answer = true;
    bool loadingBeforeFlash = false;
    std::vector<std::string> flashes;

private:
    USystem* system_;
};

// Uses an editor of its own with a scripted host, so the answer to the question can be chosen and
// the order of loading screen and message seen.
TEST_F(SystemEditorTest, ReloadShowsTheLoadingScreenOnlyAfterOk) {
    GGame game;
    TheGame = &game;
    // Declared after game and so destroyed before it: TheGame is null again by the time the object
    // it pointed at dies.
    struct Restore {
        ~Restore() { TheGame = nullptr; }
    } restore;
    // No such file exists in the folder, so an accepted reload stops at reading and has to leave
    // the universe alone.
    std::snprintf(system_->FileName, sizeof system_->FileName, "%s", "universe\\systems\\nosuch.system");
    ReloadHost host(system_);
    SystemEditor ed(&host);
    host.answer = false;
    ed.Reload();
    EXPECT_FALSE(game.WaitShown) << "Cancel: no loading screen";
    EXPECT_TRUE(host.flashes.empty());
    host.answer = true;
    ed.Reload();
    EXPECT_TRUE(game.WaitShown);
    ASSERT_EQ(host.flashes.size(), 1u) << "the missing file is reported";
    EXPECT_TRUE(host.loadingBeforeFlash) << "the loading screen comes before the file is read";
    // Comparing the pointer, and not just the name, shows that Mars was not deleted and built
    // again.
    EXPECT_EQ(universe_->FindByName("Mars"), mars_) << "nothing changed";
}

TEST_F(SystemEditorTest, ReadOutStartsAtTheDisplayOrigin) {
    DScreen overlay;
    ASSERT_TRUE(overlay.Init(&gui_.Space()));
    ASSERT_TRUE(overlay.AddFont("fonts\\ocr"));
    DSpace& display = gui_.Space();
    // The aggregate takes the display first, and its default values then copy the origin before
    // the loop changes it. The destructor writes them back, also after a failed ASSERT.
    struct Restore {
        DSpace& d;
        float left = d.RefLeft, top = d.RefTop;
        ~Restore() { d.RefLeft = left, d.RefTop = top; }
    } restore{display};
    struct Case {
        float left, top;
    } cases[] = {{0, 0}, {128, 0}, {64, 48}};
    for (const Case& c : cases) {
        display.RefLeft = c.left, display.RefTop = c.top;
        Ed().PrintStatus(&overlay, &display, 14, 40, 14);
        // The printed lines are ticked once before their glyphs are read from the shown list.
        overlay.Tick(0.001f);
        // Start far above any real position, so the first matching glyph sets both. If none
        // matched they would stay at 1e9 and the checks below would fail.
        float left = 1e9f, top = 1e9f;
        int n = 0;
        for (const DScreenGlyph* g = overlay.FirstShown(); g; g = g->next, ++n)
            if (g->id == 1042) left = std::min(left, g->quad[0]), top = std::min(top, g->quad[1]);
        ASSERT_GT(n, 0);
        // With the origin at (64, 48), the text must start near x = 64 + 14 = 78 and y = 48 + 40 =
        // 88, and not above 87.
        EXPECT_NEAR(left, c.left + 14, 3) << c.left << "," << c.top;
        EXPECT_NEAR(top, c.top + 40, 14) << c.left << "," << c.top;
        EXPECT_GE(top, c.top + 40 - 1) << "the lines start at the origin's line, not above";
    }
}

// The legacy system mode's scene: the fixture's locations, a highlight.
class LegacyScene : public SystemMapScene {
public:
    // Claims that the scene exists while the list of locations stays empty; only the highlight
    // calls keep any state.
    bool Exists() override { return true; }
    std::vector<ULocation*> Locations() override { return {}; }
    sysmap::ScreenPoint Point(ULocation*) override { return {}; }
    bool FreeMode() override { return false; }
    void Orbit(float, float, float, float) override {}
    void Roll(float, float) override {}
    void Pick(int, int) override {}
    void FocusCentre(float) override {}
    void Focus(ULocation*, float) override {}
    void Highlight(ULocation* l) override { highlighted = l; }
    ULocation* Highlighted() override { return highlighted; }
    ULocation* highlighted = nullptr;
};

// Drives the same editor keys through GISystem, which keeps a selection and a highlight apart.
// Body keys go to the highlighted body, and deleting works on the selection.
TEST_F(SystemEditorTest, TheLegacyModeEditsItsSelectionAndHighlightedBody) {
    RegisterLegacySystemEditor();
    LegacyScene scene;
    GISystem mode;
    mode.sceneOverride = &scene;
    mode.AttachEditor();
    ASSERT_NE(mode.editor, nullptr);
    // Skips the GUI and hands the message straight to the mode, with the modifiers already in the
    // code: 0x20053 is Ctrl plus 'S' (0x53). The result says whether the key was taken.
    auto key = [&](int32_t code) { return mode.HandleMessage(0x100, uint64_t(code), 0, sysmap::Mouse{}); };

    // A click selects Mars and highlights it: the body keys edit it.
    mode.SelectAndHighlight(mars_);
    const float radius = mars_->Radius;
    EXPECT_TRUE(key(0x6B));
    EXPECT_GT(mars_->Radius, radius);
    // Ctrl+Numpad 5 turns keypad 1 to the specular colour.
    const float surf = mars_->SurfColor[0], spec = mars_->SurfSpecular[0];
    EXPECT_TRUE(key(0x20065));
    EXPECT_TRUE(key(0x61));
    // Both values are compared: the surface colour must stay and the specular one must move, or
    // the switch did not happen.
    EXPECT_EQ(mars_->SurfColor[0], surf);
    EXPECT_NE(mars_->SurfSpecular[0], spec);

    // A highlighted station: keypad 1 is taken and changes nothing, keypad *
    // (no sun) is passed on.
    mode.SelectAndHighlight(station_);
    EXPECT_TRUE(key(0x61));
    EXPECT_FALSE(key(0x6A));

    // Outside the editor Ctrl+S is swallowed without saving.
    // (The fixture's system has no file: a save would say so.)
    world_.StarMapEditor = false;
    // Taken and swallowed are told apart by the flash text: the key returns true both times, but
    // only a real attempt to save reports the system file.
    EXPECT_TRUE(key(0x20053));
    EXPECT_EQ(std::strstr(screen_->FlashText().c_str(), "SYSTEM FILE"), nullptr) << screen_->FlashText().c_str();
    world_.StarMapEditor = true;
    EXPECT_TRUE(key(0x20053));
    EXPECT_NE(std::strstr(screen_->FlashText().c_str(), "SYSTEM FILE"), nullptr) << "in the editor it saves";

    // Ctrl+Shift+Delete deletes the selection and leaves nothing selected.
    ULocation* nav = nullptr;
    mode.SelectAndHighlight(mars_);
    EXPECT_TRUE(key(0x3004E));  // Ctrl+Shift+N: a navigation point, selected
    nav = mode.selected;
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->parent, mars_);
    EXPECT_EQ(scene.highlighted, nav);
    // Ctrl+Shift+Delete removes the point that nav refers to, so from here on only the tree is
    // searched.
    EXPECT_TRUE(key(0x3002E));
    EXPECT_EQ(mode.selected, nullptr);
    EXPECT_EQ(mars_->FindFirst([](UEntity* e) { return e->typeId == kUNavPoint; }, true), nullptr);

    // A moon selected while Mars is highlighted: the generator replaces the
    // moon, and the selection does not outlive it.
    mode.SelectAndHighlight(mars_);
    EXPECT_TRUE(key(0x30031));  // Ctrl+Shift+1
    EXPECT_TRUE(key(0x30037));  // Ctrl+Shift+7
    UEntity* moon = mars_->FindFirst([](UEntity* e) { return e->typeId == kUCelestial; }, false);
    ASSERT_NE(moon, nullptr);
    // SelectObject changes the selection and leaves the highlight on Mars, which is what makes the
    // generator run on Mars and remove the selected moon.
    mode.SelectObject(static_cast<ULocation*>(moon));
    EXPECT_TRUE(key(0x30031));
    EXPECT_TRUE(key(0x30037));
    // A selection left pointing at the deleted moon would be used by the next key, so both
    // pointers must be cleared.
    EXPECT_EQ(mode.selected, nullptr);
    EXPECT_EQ(scene.highlighted, nullptr);
}

// Ctrl+P only marks the object in Moving. The next selection becomes its new parent and ends the
// move, so each move here takes a selection, the key and a second selection.
TEST_F(SystemEditorTest, CtrlPMovesUnderTheNextSelectionAndMarksHubs) {
    Select(mars_);
    Key('P', C);
    EXPECT_EQ(Ed().Moving, nullptr) << "a planet is not picked up";
    Select(station_);
    Key('P', C);
    ASSERT_EQ(Ed().Moving, station_);
    // Cleared before each step, so that the flag tells which step touched the hub. A hub has to be
    // marked whether its gate gains an object or loses one.
    hub_->modified = false;
    Select(gate_);
    EXPECT_EQ(station_->parent, gate_);
    EXPECT_TRUE(hub_->modified) << "the new parent is a gate";
    EXPECT_EQ(Ed().Moving, nullptr);
    // A sum above 0 is enough to show that the moved station was given an orbit around its new
    // parent.
    EXPECT_GT(station_->Orbit.SemiMajorAxis + station_->Orbit.Pericentre, 0) << "a default orbit";
    hub_->modified = false;
    Select(station_);
    Key('P', C);
    Select(mars_);
    EXPECT_EQ(station_->parent, mars_);
    EXPECT_TRUE(hub_->modified) << "the old parent was a gate";
    // Numpad 6 on a gate leads it to the next hub (the only one: itself).
    hub_->modified = false;
    Select(gate_);
    Key(0x66);
    // With one hub the search for the next one wraps round to the same hub. The gate is taken out
    // of its list and put in again, so the count of 1 below guards against a double entry.
    EXPECT_EQ(gate_->Quarn, hub_);
    EXPECT_TRUE(hub_->modified);
    EXPECT_EQ(std::count(hub_->Gates.begin(), hub_->Gates.end(), gate_), 1);
}

TEST_F(SystemEditorTest, DeleteTakesOnlyObjectsOfTheSystemFile) {
    // Add leaves fromSystem unset, which is what makes the editor refuse to delete the fleet.
    auto* fleet = Add<UFleet>(mars_, "Visitors");  // not from the file
    Select(fleet);
    Key(0x2E, S | C);
    EXPECT_EQ(fleet->parent, mars_) << "refused";
    EXPECT_NE(std::strstr(screen_->FlashText().c_str(), "SYSTEM FILE"), nullptr);
    Select(mars_);
    Key(0x2E, S | C);
    EXPECT_EQ(screen_->SelectedLocation, nullptr);
    EXPECT_EQ(system_->FindByName("Mars"), nullptr);
    EXPECT_EQ(system_->FindByName("Outpost"), nullptr) << "its children go with it";
    // Mars and Outpost are deleted objects now, so mars_ and station_ must not be followed. The
    // fleet moves up to the parent of Mars, the star.
    EXPECT_EQ(fleet->parent, sun_) << "what the file does not hold is detached and stays";
}

TEST_F(SystemEditorTest, SaveWritesTheSystemAndItsSkyAndReadsBack) {
    quarn::test::TempDir dir;
    // A station's race is written as a named constant the test universe
    // lacks: the file holds none.
    delete station_;
    station_ = nullptr;
    CCosmic sky;
    sky.DS = &gui_.Space();
    GSStarMap::SkyOverride = &sky;
    // Background mode is on just long enough to insert one picture, and is left again before
    // PageUp is meant to act on Mars.
    Key(0x09, C);
    Key(0x2D, C);  // one picture item
    Key(0x09, C);
    ASSERT_EQ(sky.Count, 1);
    // The game folder is a fresh one: the file name joins it.
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    disk.SetFolder(dir.Path().string().c_str());
    CVDisk* demo = VDisk;
    // The demo disk and the fixture's universe come back however the test ends.
    struct Restore {
        CVDisk* disk = VDisk;
        UUniverse* universe = Universe;
        ~Restore() { VDisk = disk, Universe = universe; }
    } restore;
    std::snprintf(system_->FileName, sizeof system_->FileName, "%s", "universe\\systems\\testsys.system");
    const std::string path = (dir.Path() / "universe" / "systems" / "testsys.system").string();
    Select(mars_);
    Key(0x21, 0, 3);
    Key(0x70, 0, 2);
    // The values after the edits: reading them back proves that the changed state was written and
    // not the starting one.
    const float a = mars_->Orbit.SemiMajorAxis, bg0 = system_->Background[0];
    // The disk is switched only now, so the save goes to the temporary folder and not into the
    // demo data.
    VDisk = &disk;
    Key('S', C);
    EXPECT_FALSE(system_->modified);
    EXPECT_STREQ(system_->FileName, "universe\\systems\\testsys.system") << "the name stays as the data gave it";

    // A fresh universe reads the file back.
    {
        // Scoped so that the second universe and its disk are gone before the sky file is read.
        UUniverse fresh;
        CVDisk reread;
        ASSERT_TRUE(reread.Init());
        reread.SetFolder(dir.Path().string().c_str());
        VDisk = &reread;
        EXPECT_TRUE(LoadSystemFile("universe\\systems\\testsys.system"));
        // Set back right after loading and before the ASSERTs, so VDisk does not point at reread
        // once the block ends.
        VDisk = &disk;
        auto* sys = dynamic_cast<USystem*>(fresh.FindByName("Testsys"));
        ASSERT_NE(sys, nullptr);
        EXPECT_NEAR(sys->Background[0], bg0, 1e-5f);
        auto* mars = dynamic_cast<UCelestial*>(sys->FindByName("Mars"));
        ASSERT_NE(mars, nullptr);
        // The tolerance is relative to the value, leaving room for rounding on the way through the
        // file.
        EXPECT_NEAR(mars->Orbit.SemiMajorAxis, a, a * 1e-5f);
    }
    Universe = restore.universe;
    VDisk = demo;
    CVFile f;
    // The sky lies beside the system file under the same name plus \".bg\", and its tag has to
    // match for the file to open.
    ASSERT_TRUE(f.OpenIn((path + ".bg").c_str(), "SYSTEMBG", false, true, false)) << "as the system view reads it";
    CCosmic back;
    back.DS = &gui_.Space();
    EXPECT_TRUE(back.Read(&f));
    EXPECT_EQ(back.Count, 1);

    // Unwritable: a flash message names the file, the edits stay.
    dir.Write("plain", "x");
    const std::string bad = (dir.Path() / "plain" / "x.system").string();
    std::snprintf(system_->FileName, sizeof system_->FileName, "%s", bad.c_str());
    Key(0x21);
    Key('S', C);
    // The flash text is in capitals, so x.system is looked for as X.SYSTEM.
    EXPECT_NE(std::strstr(screen_->FlashText().c_str(), "X.SYSTEM"), nullptr) << screen_->FlashText().c_str();
    GSStarMap::SkyOverride = nullptr;
}

// A reload deletes what came from the file and builds it anew, while gates, and objects that never
// were in the file, are detached and then hung under the new parent with the old parent's name.
// Outpost gets another name in the file, so its gate finds none.
TEST_F(SystemEditorTest, ReloadKeepsGatesOnParentsOfTheSameNameAndDeletesOrphans) {
    quarn::test::TempDir dir;
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    disk.SetFolder(dir.Path().string().c_str());
    struct Restore {
        CVDisk* disk = VDisk;
        ~Restore() { VDisk = disk; }
    } restore;
    // A station's race is written as a named constant the test universe
    // lacks: a navigation point stands in for it.
    delete station_;
    station_ = nullptr;
    auto* outpost = Add<UNavPoint>(mars_, "Outpost");
    // Without this mark the point would not be written, and the check for its name in the file
    // would fail.
    outpost->fromSystem = true;
    auto* orphan = Add<UQuarnGate>(outpost, "Gate2");
    orphan->Quarn = hub_;
    hub_->Gates.push_back(orphan);
    auto* fleet = Add<UFleet>(mars_, "Visitors");  // not from the file
    std::snprintf(system_->FileName, sizeof system_->FileName, "%s", "universe\\systems\\testsys.system");
    VDisk = &disk;
    Select(mars_);
    Key('S', C);
    // Noted after the save and before the next edits; five PageUp presses then raise the live
    // value by about 28 percent, so the discarded edits are easy to tell from the saved state.
    const float a = mars_->Orbit.SemiMajorAxis;
    Key(0x21, 0, 5);  // edits that the reload discards
    // The station is renamed in the file: its gate has no parent any more.
    const auto file = dir.Path() / "universe" / "systems" / "testsys.system";
    std::string text = quarn::test::TempDir::Read(file);
    ASSERT_NE(text.find("Outpost"), std::string::npos) << text;
    // The loop ends because the new name does not contain the old one.
    for (size_t at; (at = text.find("Outpost")) != std::string::npos;) text.replace(at, 7, "Depot");
    // The unnamed stream closes at the end of the statement, so the whole text is on disk before
    // the reload reads it.
    std::ofstream(file, std::ios::binary) << text;

    const float edited = mars_->Orbit.SemiMajorAxis;
    Key('L', C);
    EXPECT_EQ(mars_->Orbit.SemiMajorAxis, edited) << "headless, the question answers Cancel: nothing is reloaded";
    // Calls the reload itself, without the question that Ctrl+L puts first.
    ASSERT_TRUE(Ed().ReloadSystem());
    // The reload made a new Mars, so it is looked up by name; mars_ must not be used any more.
    auto* mars = dynamic_cast<UCelestial*>(universe_->FindByName("Mars"));
    ASSERT_NE(mars, nullptr);
    EXPECT_NEAR(mars->Orbit.SemiMajorAxis, a, a * 1e-5f) << "as saved";
    // The gate object itself survives, so gate_ stays valid; only its parent is a new star.
    ASSERT_NE(gate_->parent, nullptr);
    EXPECT_EQ(gate_->parent->Name, "Star");
    ASSERT_EQ(hub_->Gates.size(), 1u) << "the orphan gate is deleted";
    EXPECT_EQ(hub_->Gates[0], gate_);
    EXPECT_EQ(fleet->parent, mars) << "what the file does not hold stays";
    EXPECT_EQ(screen_->SelectedLocation, nullptr);
    EXPECT_NE(universe_->FindByName("Depot"), nullptr);
    // The editor shows every location, so objects that were just read must be raised to level 4 as
    // well.
    EXPECT_EQ(static_cast<ULocation*>(universe_->FindByName("Depot"))->DetectionLevel, 4);
}

// WritePath asks VDisk for the game folder, so the global is set just for that call and put back
// before the first check that uses the result.
TEST(SystemEditorPaths, WritesJoinTheGameFolderAndNamesStayFree) {
    quarn::test::TempDir dir;
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    disk.SetFolder(dir.Path().string().c_str());
    CVDisk* saved = VDisk;
    VDisk = &disk;
    const std::string p = SystemEditor::WritePath("universe\\systems\\sol.system");
    VDisk = saved;
    EXPECT_EQ(std::filesystem::path(p), dir.Path() / "universe" / "systems" / "sol.system");
    // Without a parent there are no siblings to clash with, so the name comes back with no number
    // added.
    EXPECT_EQ(UniqueChildName(nullptr, "nav_X"), "nav_X");
}

}  // namespace
}  // namespace smtest
