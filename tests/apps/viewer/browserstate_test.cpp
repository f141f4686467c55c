// The browser's keys and its info panel.
#include <gtest/gtest.h>

#include <cmath>

#include "browserstate.h"
#include "previewmath.h"

namespace {

std::string Value(const std::vector<PanelLine>& panel, const std::string& label) {
    for (const PanelLine& l : panel)
        if (l.label == label) return l.value;
    return "<none>";
}

// One state is kept across all presses, since each key steps on from where the last press left it.
// Five presses take the damage past 100% and back to 0%; three take the engines round to OFF.
TEST(ViewerKeys, DamageAndEnginesCycle) {
    BrowserState s;
    s.shown = Shown::Ship;
    PanelFacts f;
    std::vector<std::string> damage, engines;
    for (int i = 0; i < 5; ++i) {
        // The key only changes the state and asks for a reprint; the new text appears when the
        // panel is built again from that state.
        EXPECT_EQ(BrowserKey(s, 'D').action, KeyAction::Reprint);
        damage.push_back(Value(BrowserPanel(s, f), "Damage (D)"));
    }
    for (int i = 0; i < 3; ++i) {
        BrowserKey(s, 'E');
        engines.push_back(Value(BrowserPanel(s, f), "Engines (E)"));
    }
    EXPECT_EQ(damage, (std::vector<std::string>{"25%", "50%", "75%", "100%", "0%"}));
    EXPECT_EQ(engines, (std::vector<std::string>{"MAIN", "AUX", "OFF"}));
}

// The same key means different things by what is shown: 'A' is the lamps of a ship but the
// atmosphere of a planet. Keys 0x61 to 0x69 step a planet's colours by 0.05, and the bit 0x20000
// turns the step round: 0x61 takes red from 0.10 to 0.15, 0x20066 takes blue from 1.00 to 0.95.
TEST(ViewerKeys, TogglesFollowWhatIsShown) {
    struct Case {
        Shown shown;
        uint32_t key;
        const char* label;
        const char* before;
        const char* after;
    } cases[] = {
        {Shown::Ship, 'A', "Lamps (A)", "ON", "OFF"},
        {Shown::Ship, 'C', "Cannons (C)", "INACTIVE", "ACTIVE"},
        {Shown::Ship, 'S', "Shield (S)", "ON", "OFF"},
        {Shown::Ship, 'R', "Mesh Errors (R)", "ON", "OFF"},
        {Shown::Ship, 'L', "Lights (L)", "SINGLE", "DOUBLE"},
        {Shown::Planet, 'A', "Atmosphere (A)", "ON <0.10, 0.30, 1.00>", "OFF"},
        {Shown::Planet, 'S', "Surf Specular (S)", "ON <0.90, 0.90, 1.00>", "OFF"},
        {Shown::Planet, 'C', "Surf Color (C)", "OFF", "ON <1.00, 1.00, 1.00>"},
        {Shown::Planet, 0x61, "Atmosphere (A)", "ON <0.10, 0.30, 1.00>", "ON <0.15, 0.30, 1.00>"},
        {Shown::Planet, 0x20066, "Surf Specular (S)", "ON <0.90, 0.90, 1.00>", "ON <0.90, 0.90, 0.95>"},
        {Shown::Planet, 0x69, "Surf Color (C)", "OFF", "ON <1.00, 1.00, 1.00>"},  // at most 1
        {Shown::Texture, 0x6F, "Blending (/)", "ALPHA", "COLOR"},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, so "before" is the default setting and the rows don't depend
        // on their order.
        BrowserState s;
        s.shown = c.shown;
        EXPECT_EQ(Value(BrowserPanel(s, {}), c.label), c.before) << c.label;
        BrowserKey(s, c.key);
        EXPECT_EQ(Value(BrowserPanel(s, {}), c.label), c.after) << c.label << " key " << c.key;
    }
}

TEST(ViewerKeys, NumpadOnAShipSteersThrustButStillColoursThePlanet) {
    BrowserState s;
    s.shown = Shown::Ship;
    const KeyResult r = BrowserKey(s, 0x64);  // numpad 4
    EXPECT_EQ(r.action, KeyAction::ThrustDirection);
    EXPECT_EQ(r.direction[0], 1.0f);
    // The colour changes although a ship is shown, so it is read from the state: the panel has no
    // atmosphere line to check here.
    BrowserKey(s, 0x61);  // numpad 1: no thrust key, the atmosphere's red
    EXPECT_FLOAT_EQ(s.atmosphereColour.r, 0.15f);
    const auto panel = BrowserPanel(s, {});
    EXPECT_EQ(Value(panel, "Atmosphere (A)"), "<none>");  // not shown until a planet is
}

TEST(ViewerKeys, BumpKeysActOnlyOnConvertedMeshes) {
    BrowserState s;
    s.shown = Shown::Ship;
    EXPECT_EQ(BrowserKey(s, 0x79).action, KeyAction::None);  // F10 on a ".msh"
    EXPECT_EQ(s.bumpMode, 0);
    s.converted = true;
    // F9, F10, F11 are the virtual keys 0x78, 0x79, 0x7A; F12 does nothing.
    const char* const names[3] = {"FULL", "HALF", "COMPRESSED"};
    // F9 comes last on purpose: mode 0 is also the starting mode, so pressing it first would not
    // show that the key changes anything.
    for (uint32_t key : {0x79u, 0x7Au, 0x78u}) {
        const KeyResult r = BrowserKey(s, key);
        EXPECT_EQ(r.action, KeyAction::SelectBump);
        // The number is the distance from F9, so F11 gives 0x7A - 0x78 = 2, the index of
        // "COMPRESSED".
        EXPECT_EQ(r.number, int(key - 0x78));
        EXPECT_EQ(Value(BrowserPanel(s, {}), "Bump (F9-F11)"), names[key - 0x78]);
    }
    EXPECT_EQ(BrowserKey(s, 0x7B).action, KeyAction::None);
    // Still the 0 that F9 set at the end of the loop, so F12 left the mode alone.
    EXPECT_EQ(s.bumpMode, 0);
}

// Digit keys give a sequence number counted from 0: '3' gives 2. With the bit 0x20000 the digit
// asks for the sequence backwards, so 0x20039, which is '9' with that bit, gives 8. Actions
// without a number report 0.
TEST(ViewerKeys, FilesDialogsAndSequences) {
    struct Case {
        uint32_t key;
        KeyAction action;
        int number;
    } cases[] = {{0x21, KeyAction::PreviousFile, 0}, {0x22, KeyAction::NextFile, 0}, {0x24, KeyAction::FirstFile, 0},
                 {0x23, KeyAction::LastFile, 0},     {0x72, KeyAction::OpenDialog, 0}, {0x75, KeyAction::ChangeSiegeCannon, 0},
                 {'3', KeyAction::Sequence, 2},      {0x20039, KeyAction::SequenceBack, 8}, {'Z', KeyAction::None, 0}};
    for (const Case& c : cases) {
        BrowserState s;
        s.shown = Shown::Ship;
        const KeyResult r = BrowserKey(s, c.key);
        EXPECT_EQ(r.action, c.action) << c.key;
        EXPECT_EQ(r.number, c.number) << c.key;
    }
    BrowserState planet;
    planet.shown = Shown::Planet;
    EXPECT_EQ(BrowserKey(planet, '3').action, KeyAction::None);  // sequences belong to ships
}

TEST(ViewerPanel, LinesOfEachKindOfObject) {
    PanelFacts f;
    f.name = "a.msh";
    // The index counts from 0 but is printed from 1, hence "1 of 1" below.
    f.index = 0;
    f.count = 1;
    BrowserState s;
    auto panel = BrowserPanel(s, f);
    // With nothing set as shown, the panel is just the file line and the failure text.
    ASSERT_EQ(panel.size(), 2u);
    EXPECT_EQ(panel[0].value, "a.msh (1 of 1)");
    EXPECT_EQ(panel[1].value, "(...could not load...)");
    s.shown = Shown::Texture;
    f.width = 64, f.height = 32, f.format = 6, f.mips = 7, f.auxBytes = 12;
    panel = BrowserPanel(s, f);
    EXPECT_EQ(Value(panel, "Type"), "Dravik Texture");
    EXPECT_EQ(Value(panel, "Dimensions"), "64 x 32 pixels");
    EXPECT_EQ(Value(panel, "Pixel Format"), "DXT1 (compressed, A1)");
    EXPECT_EQ(Value(panel, "Aux Data Size"), "12 bytes");
    EXPECT_EQ(Value(panel, "Scale (+/-)"), "100%");
    // The same facts are used again with another kind shown. The texture's sizes are still set,
    // yet the single line proves that the kind decides what is printed.
    s.shown = Shown::Effect;
    // The prefix up to the colon is cut off, and for an effect the rest becomes the number after
    // the word "Effect".
    f.name = "/efx:12";
    panel = BrowserPanel(s, f);
    ASSERT_EQ(panel.size(), 1u);  // the settings lines go
    EXPECT_EQ(panel[0].label + " " + panel[0].value, "Effect 12");
    s.shown = Shown::Particle;
    f.name = "/part:smoke";
    EXPECT_EQ(BrowserPanel(s, f)[0].value, "smoke");
    s.shown = Shown::Ship;
    EXPECT_EQ(Value(BrowserPanel(s, f), "Type"), "Dravik Mesh");
}

// Lines are 19.2 apart. Top lines start at 10 and go down, so the second is at 29.2; the last
// bottom line sits at 758 and those before it stack upwards, so the one above is at 738.8 and
// "Distance", nine above the last, at 585.2.
TEST(ViewerPanel, TopLinesGoDownAndBottomLinesUpInTheirOrder) {
    // The y of a label, or -1.
    auto yOf = [](const std::vector<PanelLine>& p, const std::string& label) {
        // The heights come in the order of the panel's lines, so one index serves both.
        const std::vector<float> y = PanelLineY(p);
        for (size_t i = 0; i < p.size(); ++i)
            if (p[i].label == label) return y[i];
        return -1.0f;
    };
    PanelFacts f;
    f.name = "a.lwo", f.index = 0, f.count = 1;
    BrowserState s;
    const struct {
        Shown shown;
        const char* label;
        float y;
    } cases[] = {
        {Shown::Ship, "File (PgDn/PgUp)", 10},      {Shown::Ship, "Type", 29.2f},
        {Shown::Ship, "Bump (F9-F11)", 758},        {Shown::Ship, "Mesh Errors (R)", 738.8f},
        {Shown::Ship, "Distance", 758 - 9 * 19.2f}, {Shown::Planet, "Lens Flares (F)", 758},
        {Shown::Planet, "Surf Color (C)", 758 - 4 * 19.2f}, {Shown::Texture, "Blending (/)", 758},
        {Shown::Texture, "Scale (+/-)", 738.8f},
    };
    for (const auto& c : cases) {
        s.shown = c.shown;
        EXPECT_NEAR(yOf(BrowserPanel(s, f), c.label), c.y, 1e-3f) << c.label;
    }
}

// A program number of -1 means no program, and the shader path goes with zero highlight and colour
// passes. In the other rows there is one highlight pass per light if specular is on, and one
// colour pass per light plus one with the glow: two lights with both give 2 and 3. Two lights with
// specular leave the shader path even with a bump map.
TEST(ViewerPlanet, PassesProgramsAndGlow) {
    struct Case {
        const char* what;
        PlanetDrawInput in;
        bool shader;
        int vs, ps, highlight, colour;
        bool glow;
    } cases[] = {
        {"specular and atmosphere off", {true, false, false, false, false, false}, false, -1, -1, 0, 1, false},
        {"plain colour map", {true, false, false, false, true, true}, false, -1, -1, 1, 2, true},
        {"two lights, night map", {true, false, true, true, true, true}, false, -1, -1, 2, 3, true},
        {"bump map, one light", {true, true, true, false, true, true}, true, 10, 9, 0, 0, true},
        {"bump map, two lights, specular off", {true, true, false, true, false, true}, true, 11, 10, 0, 0, true},
        {"bump map, two lights, specular on", {true, true, false, true, true, false}, false, -1, -1, 2, 2, false},
    };
    for (const Case& c : cases) {
        const PlanetDrawPlan p = PlanPlanetDraw(c.in);
        EXPECT_TRUE(p.draws) << c.what;
        EXPECT_EQ(p.shaderPath, c.shader) << c.what;
        EXPECT_EQ(p.vertexShader, c.vs) << c.what;
        EXPECT_EQ(p.pixelShader, c.ps) << c.what;
        EXPECT_EQ(p.highlightPasses, c.highlight) << c.what;
        EXPECT_EQ(p.colourPasses, c.colour) << c.what;
        EXPECT_EQ(p.glow, c.glow) << c.what;
    }
    // With the first flag off nothing is drawn, whatever the others say.
    EXPECT_FALSE(PlanPlanetDraw({false, true, true, false, true, true}).draws);
}

TEST(ViewerCannon, AimingLimitsAndTheShorterTurn) {
    const float deg = 3.14159265f / 180.0f;
    // A null target means there is nothing to aim at, and the turret takes its idle pose.
    const TurretPose idle = CannonAimPose(nullptr, {});
    EXPECT_NEAR(idle.pitch, -80 * deg, 1e-4);
    EXPECT_NEAR(idle.pitch, kTurretIdlePitch, 1e-6);
    const Vector3 overhead{0, 100, 0}, low{0, -5, 100}, behindLeft{-1, 0, -100};
    // Pitch is the elevation less 90 degrees, with the elevation held between 5 and 85. Straight
    // up is 90, cut to 85, so the pitch is -5; the low target lies at about -3, raised to 5, so
    // the pitch is -85.
    EXPECT_NEAR(CannonAimPose(&overhead, {}).pitch, (85 - 90) * deg, 1e-4);
    EXPECT_NEAR(CannonAimPose(&low, {}).pitch, (5 - 90) * deg, 1e-4);
    // Facing -170 degrees, a target behind at about +179 degrees is reached
    // by turning on through -180 (11 degrees), not back through 0.
    TurretPose current;
    current.yaw = -170 * deg;
    const TurretPose to = CannonAimPose(&behindLeft, current);
    EXPECT_LT(to.yaw, current.yaw);
    EXPECT_LT(current.yaw - to.yaw, 12 * deg);
    // The yaw may lie outside -180 to 180 after turning on, here about -180.6 rather than 179.4.
    // Cosines compare the two without regard to the full turn between them.
    EXPECT_NEAR(std::cos(to.yaw), std::cos(-std::atan2(-1.0f, -100.0f)), 1e-4);
    current.roll = 350 * deg;
    // Without a target the roll also takes the shorter way to rest: from 350 degrees on to 360,
    // not back to 0.
    EXPECT_NEAR(CannonAimPose(nullptr, current).roll, 360 * deg, 1e-4);
}

}  // namespace
