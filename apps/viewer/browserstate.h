#pragma once
// The browser's preview settings, what its keys do to them, and the info
// panel they are shown in. BrowserState is plain data so that the key map
// and the panel can be checked without a device; the view (viewerapp)
// applies the settings to what it draws each frame.
#include <cstdint>
#include <string>
#include <vector>

enum class Shown { Nothing, Texture, Ship, Planet, Particle, Effect };

struct Rgba {
    float r, g, b, a;
};

struct BrowserState {
    Shown shown = Shown::Nothing;
    bool lightsDouble = false, lensFlares = true;
    int blendMode = 1;  // texture view: 0 none, 1 alpha, 2 colour, 3 additive
    float textureScale = 1.0f;
    bool lamps = true;
    int engines = 0;  // 0 off, 1 main, 2 aux
    float damage = 0;
    bool meshErrors = true, cannonsActive = false, shield = true;
    int bumpMode = 0;  // 0 full, 1 half, 2 compressed
    bool converted = false;  // the main loader holds a converted mesh
    bool planetColourOn = false, planetSpecularOn = true, planetAtmosphereOn = true;
    Rgba planetColour{1, 1, 1, 1}, specularColour{0.9f, 0.9f, 1.0f, 1.0f}, atmosphereColour{0.1f, 0.3f, 1.0f, 1.0f};
    float distance = 100.0f;  // the camera's target distance
};

// What a key asks of the view beyond the settings it changes.
enum class KeyAction {
    None, Reprint, PreviousFile, NextFile, FirstFile, LastFile, Spark, OpenDialog, ChangeNormalCannons,
    ChangeSiegeCannon, ChangeFlakCannons, SetupLights, ZoomIn, ZoomOut, ThrustUp, ThrustDown, ThrustDirection,
    Sequence, SequenceBack, SelectBump, ReloadParticles
};

struct KeyResult {
    KeyAction action = KeyAction::None;
    int number = 0;             // sequence index, bump mode
    float direction[3] = {};    // thrust direction
};

// Applies a key code (virtual key | 0x10000 shift | 0x20000 ctrl) to the
// settings.
KeyResult BrowserKey(BrowserState& s, uint32_t code);

struct PanelLine {
    std::string label, value;
    bool bottom = false;
};
// The panel: the file line (name, place, count), then the lines of what is
// shown. `name` is the current file or the whole "/part:" / "/efx:" text.
struct PanelFacts {
    std::string name;
    int index = -1, count = 0;
    // Texture facts.
    unsigned width = 0, height = 0, format = 0, mips = 0, auxBytes = 0;
    // Mesh facts.
    float boxMin[3] = {}, boxMax[3] = {};
    unsigned layers = 0, items = 0, surfaces = 0, polygons = 0, lines = 0, points = 0;
};
std::vector<PanelLine> BrowserPanel(const BrowserState& s, const PanelFacts& f);
// Where each line of a panel stands on the 1024 x 768 overlay: the top
// lines from y 10 down, the bottom lines in their order from y 758 up
// (their glyphs stand on that line), 19.2 apart.
std::vector<float> PanelLineY(const std::vector<PanelLine>& lines);
const char* TextureFormatName(unsigned index);
