/*
 * Builds the icons of the legacy system map from a table that pairs each name with a size and a
 * shape. StrategyTextures turns every row into a painter that calls Paint, and texgen's main runs
 * it later on an image of that size. Paint measures everything from the image's width, so a shape
 * can be listed at another size without new code. A new look needs a Shape value, a case in Paint,
 * without which the image stays clear, and a row in the table.
 */
#include "strategytex.h"

#include <algorithm>
#include <cmath>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }
const Rgba kWhite = C(1, 1, 1);
const Rgba kClear = C(1, 1, 1, 0);

enum class Shape {
    Planet, Ringed, Moon, Comet, Rocks, Field, Gate, Station, SmallStation, Fleet, EnemyFleet, Probe, NavPoint,
    Anomaly, Alien, Stop, Close, Guard, Jump, Action, Build, JumpGate, Research, Setup, Shipyard, Upgrade, Dashes,
};

// Draws two strokes that meet at a tip r above the centre, or below it when down is set, as y
// grows downwards. The open ends lie 0.6 r on the other side, so at 16 pixels (c = 8, r = 6.72)
// the upward form has its tip at y = 1.3 and its ends at 12.
void Chevron(Image& im, float c, float r, float w, bool down) {
    const float tip = down ? c + r : c - r, base = down ? c - r * 0.6f : c + r * 0.6f;
    im.Line(c - r, base, c, tip, w, kWhite);
    im.Line(c, tip, c + r, base, w, kWhite);
}

void Paint(Image& im, Shape shape) {
    im.Fill(kClear);
    // The reach r leaves 8 % of the width free on each side for the thickness of the strokes. The
    // stroke is 1.44 pixels at 16 and 2.88 at 32; at 8 it would be 0.72, so it is held at 1 to
    // stay visible.
    const float s = float(im.Width()), c = s / 2, r = s * 0.42f, w = std::max(1.0f, s * 0.09f);
    switch (shape) {
        case Shape::Planet: im.Disc(c, c, r * 0.8f, kWhite); break;
        case Shape::Ringed:
            im.Disc(c, c, r * 0.55f, kWhite);
            // The tilted line reaches r to each side while the disc ends at 0.55 r, so the ring
            // shows only where it sticks out beyond the planet.
            im.Line(c - r, c + r * 0.3f, c + r, c - r * 0.3f, w, kWhite);
            break;
        case Shape::Moon:
            im.Disc(c, c, r * 0.5f, kWhite);
            im.Ring(c, c, r * 0.75f, r * 0.85f, C(1, 1, 1, 0.5f));
            break;
        case Shape::Comet:
            im.Disc(c + r * 0.45f, c - r * 0.45f, r * 0.4f, kWhite);
            // The tail ends inside the head, about 0.21 r from its centre against a radius of 0.4
            // r, so no gap opens between the two at any size.
            im.Line(c - r, c + r, c + r * 0.3f, c - r * 0.3f, w, C(1, 1, 1, 0.7f));
            break;
        case Shape::Rocks:
            // A step of 2.1 radians is a third of a turn. At 16 pixels the centres lie 5.8 apart
            // and each rock is 3.8 wide, which keeps the three separate.
            for (int i = 0; i < 3; ++i)
                im.Disc(c + r * 0.5f * std::cos(float(i) * 2.1f), c + r * 0.5f * std::sin(float(i) * 2.1f), s * 0.12f,
                        kWhite);
            break;
        case Shape::Field:
            // Seven steps of 0.9 radians make one full turn; the factor 0.6 on y flattens the
            // circle into a belt.
            for (int i = 0; i < 7; ++i)
                im.Disc(c + r * 0.8f * std::cos(float(i) * 0.9f), c + r * 0.8f * std::sin(float(i) * 0.9f) * 0.6f,
                        s * 0.07f, kWhite);
            break;
        case Shape::Gate:
            im.Ring(c, c, r * 0.75f, r, kWhite);
            im.Ring(c, c, r * 0.3f, r * 0.45f, kWhite);
            break;
        case Shape::Station:
            im.Frame(c - r, c - r, c + r, c + r, w, kWhite);
            im.Box(c - r * 0.3f, c - r * 0.3f, c + r * 0.3f, c + r * 0.3f, kWhite);
            break;
        // A solid square, as this shape is listed at 8 pixels, where it is under 5 wide and leaves
        // no room for a frame with a core.
        case Shape::SmallStation: im.Box(c - r * 0.7f, c - r * 0.7f, c + r * 0.7f, c + r * 0.7f, kWhite); break;
        case Shape::Fleet: Chevron(im, c, r, w, false); break;
        // Both fleets are drawn white, so only the direction of the chevron tells them apart
        // before the tint.
        case Shape::EnemyFleet: Chevron(im, c, r, w, true); break;
        case Shape::Probe:
            im.Line(c, c - r, c + r * 0.6f, c, w, kWhite);
            im.Line(c + r * 0.6f, c, c, c + r, w, kWhite);
            im.Line(c, c + r, c - r * 0.6f, c, w, kWhite);
            im.Line(c - r * 0.6f, c, c, c - r, w, kWhite);
            break;
        case Shape::NavPoint:
            im.Line(c, c - r, c, c + r, w, kWhite);
            im.Line(c - r, c, c + r, c, w, kWhite);
            break;
        case Shape::Anomaly:
            // i goes 0, 2, 4, 6, so the strokes start a quarter turn apart. Each spans 0.6 of the
            // 1.57 radians between starts, which leaves a broken circle.
            for (int i = 0; i < 8; i += 2) {
                const float a0 = float(i) * 0.785f, a1 = a0 + 0.6f;
                im.Line(c + r * std::cos(a0), c + r * std::sin(a0), c + r * std::cos(a1), c + r * std::sin(a1), w,
                        kWhite);
            }
            im.Disc(c, c, s * 0.1f, kWhite);
            break;
        case Shape::Alien:
            im.Line(c - r, c + r * 0.7f, c, c - r, w, kWhite);
            im.Line(c, c - r, c + r, c + r * 0.7f, w, kWhite);
            im.Line(c + r, c + r * 0.7f, c - r, c + r * 0.7f, w, kWhite);
            im.Disc(c, c + r * 0.1f, s * 0.1f, kWhite);
            break;
        case Shape::Stop: im.Box(c - r * 0.6f, c - r * 0.6f, c + r * 0.6f, c + r * 0.6f, kWhite); break;
        case Shape::Close:
            // Two arrows that point at each other across a gap of 0.4 r; the next two lines give
            // each a single barb on its upper side.
            im.Line(c - r, c, c - r * 0.2f, c, w, kWhite), im.Line(c + r * 0.2f, c, c + r, c, w, kWhite);
            im.Line(c - r * 0.5f, c - r * 0.3f, c - r * 0.2f, c, w, kWhite);
            im.Line(c + r * 0.5f, c - r * 0.3f, c + r * 0.2f, c, w, kWhite);
            break;
        case Shape::Guard:
            im.Ring(c, c, r * 0.8f, r, kWhite);
            im.Line(c, c - r * 0.5f, c, c + r * 0.5f, w, kWhite);
            break;
        case Shape::Jump:
            im.Line(c, c + r, c, c - r, w, kWhite);
            Chevron(im, c, r * 0.5f, w, false);
            break;
        case Shape::Action:
            // Each line runs through the centre to both sides, so four steps of an eighth of a
            // turn already give a star with eight points.
            for (int i = 0; i < 4; ++i) {
                const float a = float(i) * 0.785f;
                im.Line(c - r * std::cos(a), c - r * std::sin(a), c + r * std::cos(a), c + r * std::sin(a), w, kWhite);
            }
            break;
        case Shape::Build:
            im.Frame(c - r, c - r, c + r, c + r, w, kWhite);
            im.Line(c, c - r * 0.5f, c, c + r * 0.5f, w, kWhite), im.Line(c - r * 0.5f, c, c + r * 0.5f, c, w, kWhite);
            break;
        case Shape::JumpGate:
            im.Ring(c, c, r * 0.75f, r, kWhite);
            im.Line(c, c + r * 0.5f, c, c - r * 0.5f, w, kWhite);
            break;
        case Shape::Research:
            im.Ring(c - r * 0.2f, c - r * 0.2f, r * 0.4f, r * 0.6f, kWhite);
            // The handle starts 0.57 r from the lens's centre, within the ring's band of 0.4 to
            // 0.6 r, so it joins the lens without showing inside it.
            im.Line(c + r * 0.2f, c + r * 0.2f, c + r, c + r, w, kWhite);
            break;
        case Shape::Setup:
            Chevron(im, c, r, w, false);
            im.Disc(c, c + r * 0.5f, s * 0.1f, kWhite);
            break;
        case Shape::Shipyard:
            im.Frame(c - r, c - r, c + r, c + r, w, kWhite);
            Chevron(im, c, r * 0.5f, w, false);
            break;
        case Shape::Upgrade:
            Chevron(im, c, r * 0.5f, w, false);
            im.Line(c - r, c + r * 0.8f, c + r, c + r * 0.8f, w, kWhite);
            break;
        case Shape::Dashes:
            // Four dashes, each followed by a gap of the same length: at 32 pixels they start at
            // 0, 8, 16 and 24 and are 4 long. The picture ends in a gap, so the pattern carries on
            // evenly when it is repeated sideways.
            for (float x = 0; x < s; x += s / 4) im.Line(x, c, x + s / 8, c, w, kWhite);
            break;
    }
}

}  // namespace

std::vector<PlanetTexture> StrategyTextures() {
    struct Icon {
        const char* name;
        int size;
        Shape shape;
    };
    // Map and list icons are small; the command strip's are larger.
    const Icon icons[] = {
        {"anomaly", 16, Shape::Anomaly},         {"alien", 16, Shape::Alien},
        {"bolygo", 16, Shape::Planet},           {"gyurusbolygo", 16, Shape::Ringed},
        {"hold", 16, Shape::Moon},               {"comet", 16, Shape::Comet},
        {"ustokos", 16, Shape::Comet},           {"asteroida", 16, Shape::Rocks},
        {"astfield", 16, Shape::Field},          {"wormhole", 16, Shape::Gate},
        {"station_nagy", 16, Shape::Station},    {"sajatflotta", 16, Shape::Fleet},
        {"enemyfleet", 16, Shape::EnemyFleet},   {"stationkicsiikon", 8, Shape::SmallStation},
        {"spyprobe", 16, Shape::Probe},          {"szonda", 16, Shape::Probe},
        {"navpoint", 16, Shape::NavPoint},       {"fleet_stop", 32, Shape::Stop},
        {"fleet_close", 32, Shape::Close},       {"fleet_guard", 32, Shape::Guard},
        {"fleet_jump", 32, Shape::Jump},         {"fleet_action", 32, Shape::Action},
        {"fleet_stationbuild", 32, Shape::Build}, {"fleet_jumpgate", 32, Shape::JumpGate},
        {"station_research", 32, Shape::Research}, {"fleet_hajosetup", 32, Shape::Setup},
        {"station_hajoepites", 32, Shape::Shipyard}, {"station_upgrade", 32, Shape::Upgrade},
        {"szaggatott_vonal", 32, Shape::Dashes},
    };
    std::vector<PlanetTexture> t;
    for (const Icon& i : icons) {
        // Copied out of the row for the painter to capture by value: the table is a local array,
        // gone by the time the painter runs.
        const Shape shape = i.shape;
        // StarMapTextures puts its marker and system icon under the same folder, so names must
        // differ between the two lists or both would be written to one path.
        t.push_back({std::string("Icons\\Strategy\\") + i.name, i.size, i.size,
                     [shape](Image& im) { Paint(im, shape); }});
    }
    return t;
}
