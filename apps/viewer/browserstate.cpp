/*
 * Turns key codes into changes of the preview settings, and turns those settings back into the
 * text of the info panel. A key goes to BrowserKey, which edits the BrowserState in place and
 * hands back an action for what the settings alone cannot express, such as a file change or a
 * thrust. BrowserPanel reads the same state together with the facts of the loaded item and gives
 * label and value lines; PanelLineY then gives each of those lines its height. Nothing is
 * remembered between calls, so a panel shows a key's effect only if it is built after the key was
 * applied.
 */
#include "browserstate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Values travel as doubles, so whole numbers are printed with %.0f. A format may use fewer than
// three of them, since printf ignores surplus arguments. Text beyond 127 characters is cut.
std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

std::string ColourSetting(bool on, const Rgba& c) {
    return on ? Format("ON <%.2f, %.2f, %.2f>", c.r, c.g, c.b) : "OFF";
}

// Numpad 1..9 and Ctrl+numpad 1..9: a colour channel of the planet.
void StepColour(BrowserState& s, int digit, float step) {
    // Three digits per colour, three channels each: digit 6 gives group 5 / 3 = 1 and channel 5 %
    // 3 = 2, the blue of the specular colour.
    const int group = (digit - 1) / 3, channel = (digit - 1) % 3;
    // Stepping in either direction also switches the chosen colour on, because the panel prints
    // the channels only for a colour that is on.
    Rgba& c = group == 0 ? s.atmosphereColour : group == 1 ? s.specularColour : s.planetColour;
    (group == 0 ? s.planetAtmosphereOn : group == 1 ? s.planetSpecularOn : s.planetColourOn) = true;
    float& v = channel == 0 ? c.r : channel == 1 ? c.g : c.b;
    // The clamp makes a step at the end of the range a no-op: 0.98 + 0.05 stays at 1.
    v = std::clamp(v + step, 0.0f, 1.0f);
}

}  // namespace

// The whole code is compared, modifier bits included, so Shift+A (0x10041) matches nothing and
// returns None with the settings unchanged.
KeyResult BrowserKey(BrowserState& s, uint32_t code) {
    KeyResult r;
    const bool ship = s.shown == Shown::Ship, planet = s.shown == Shown::Planet;
    auto reprint = [&] { r.action = KeyAction::Reprint; };
    switch (code) {
    case 0x20:
        r.action = KeyAction::Spark;
        return r;
    case 0x21: r.action = KeyAction::PreviousFile; return r;
    case 0x22: r.action = KeyAction::NextFile; return r;
    case 0x23: r.action = KeyAction::LastFile; return r;
    case 0x24: r.action = KeyAction::FirstFile; return r;
    // Outside the planet view this key switches the lamps whatever is shown; C below splits in the
    // same way between planet colour and cannons.
    case 0x41:
        (planet ? s.planetAtmosphereOn : s.lamps) ^= true;
        reprint();
        return r;
    case 0x43:
        (planet ? s.planetColourOn : s.cannonsActive) ^= true;
        reprint();
        return r;
    case 0x44:
        // Cycles 0, 0.25, 0.5, 0.75, 1 and back to 0, because 1 + 0.25 leaves no remainder against
        // 1.25.
        s.damage = std::fmod(s.damage + 0.25f, 1.25f);
        // A value that started off the quarter steps can land between 1 and 1.25; it goes back to
        // 0 so that damage never passes 100%.
        if (s.damage > 1.0001f || s.damage < 0.0001f) s.damage = 0;
        reprint();
        return r;
    case 0x45:
        s.engines = (s.engines + 1) % 3;
        reprint();
        return r;
    case 0x46:
        s.lensFlares ^= true;
        r.action = KeyAction::SetupLights;
        return r;
    case 0x4C:
        s.lightsDouble ^= true;
        r.action = KeyAction::SetupLights;
        return r;
    case 0x52:
        s.meshErrors ^= true;
        reprint();
        return r;
    case 0x53:
        // Unlike A and C, this key changes no setting when neither a ship nor a planet is shown,
        // though it still asks for a reprint.
        if (ship) s.shield ^= true;
        if (planet) s.planetSpecularOn ^= true;
        reprint();
        return r;
    case 0x60: r.action = KeyAction::ThrustUp; return r;
    case 0x20060: r.action = KeyAction::ThrustDown; return r;
    case 0x6B: r.action = KeyAction::ZoomIn; return r;
    case 0x6D: r.action = KeyAction::ZoomOut; return r;
    case 0x6F:
        s.blendMode = (s.blendMode + 1) % 4;
        reprint();
        return r;
    case 0x72: r.action = KeyAction::OpenDialog; return r;
    case 0x74: r.action = KeyAction::ChangeNormalCannons; return r;
    case 0x75: r.action = KeyAction::ChangeSiegeCannon; return r;
    case 0x76: r.action = KeyAction::ChangeFlakCannons; return r;
    case 0x78:  // F9, F10, F11
    case 0x79:
    case 0x7A:
        // Without a converted mesh the key is swallowed: the mode stays as it was and the action
        // is None.
        if (s.converted) {
            s.bumpMode = int(code - 0x78);
            r.action = KeyAction::SelectBump;
            r.number = s.bumpMode;
        }
        return r;
    case 0x30058:
        if (ship || s.shown == Shown::Particle || s.shown == Shown::Effect) r.action = KeyAction::ReloadParticles;
        return r;
    default: break;
    }
    if (code >= 0x61 && code <= 0x69) {
        const int digit = int(code - 0x60);
        // Indexed by the digit itself, so entry 0 is only padding. 4 and 6 are plus and minus x, 7
        // and 9 plus and minus y, 2 and 8 plus and minus z; the zero entries are digits without a
        // thrust.
        static const float dirs[10][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0},
                                          {0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, -1, 0}};
        const bool thrustKey = digit == 2 || digit == 4 || digit == 6 || digit >= 7;
        // Must come before the colour step, as the same numpad codes serve both and a ship takes
        // its thrust digits first.
        if (ship && thrustKey) {
            r.action = KeyAction::ThrustDirection;
            std::copy(dirs[digit], dirs[digit] + 3, r.direction);
            return r;
        }
        StepColour(s, digit, 0.05f);
        reprint();
        return r;
    }
    if (code >= 0x20061 && code <= 0x20069) {
        StepColour(s, int(code - 0x20060), -0.05f);
        reprint();
        return r;
    }
    if (ship && code >= 0x31 && code <= 0x39) {
        r.action = KeyAction::Sequence;
        // Sequence numbers count from 0, so key 1 gives 0 and key 9 gives 8.
        r.number = int(code - 0x31);
    } else if (ship && code >= 0x20031 && code <= 0x20039) {
        r.action = KeyAction::SequenceBack;
        r.number = int(code - 0x20031);
    }
    return r;
}

const char* TextureFormatName(unsigned index) {
    static const char* const names[16] = {"RGB 565 (16 bits)", "ARGB 4444 (16 bits)", "ARGB 8332 (16 bits)",
                                          "XRGB 8888 (32 bits)", "ARGB 8888 (32 bits)", "palettized (8 bits)",
                                          "DXT1 (compressed, A1)", "DXT2 (compressed, A4p)", "DXT3 (compressed, A4)",
                                          "DXT4 (compressed, Aip)", "DXT5 (compressed, Ai)", "VU 88 (bump, 16 bits)",
                                          "LVU 655 (bump, 16 bits)", "fp ARGB 16-16-16-16 (64 bits)",
                                          "fp ARGB 32-32-32-32 (128 bits)", "ARGB 16-16-16-16 (64 bits)"};
    // The index comes from the loaded file's facts, so a value past the table gets a name instead
    // of reading beyond it.
    return index < 16 ? names[index] : "unknown";
}

std::vector<PanelLine> BrowserPanel(const BrowserState& s, const PanelFacts& f) {
    std::vector<PanelLine> p;
    // Lines keep the order of these calls within each group, and PanelLineY relies on that order.
    auto top = [&](const std::string& l, const std::string& v) { p.push_back({l, v, false}); };
    auto bottom = [&](const std::string& l, const std::string& v) { p.push_back({l, v, true}); };
    if (s.shown == Shown::Particle) {
        // Drops the six characters of "/part:"; a name that is no longer than the prefix gives an
        // empty value. The effect case does the same with the five of "/efx:".
        top("Particle", f.name.size() > 6 ? f.name.substr(6) : "");
        return p;
    }
    if (s.shown == Shown::Effect) {
        top("Effect", f.name.size() > 5 ? f.name.substr(5) : "");
        return p;
    }
    char file[400];
    // The index counts from 0 and is -1 for an empty list, which prints as "0 of 0". Very long
    // names are cut at the buffer's end.
    std::snprintf(file, sizeof file, "%s (%u of %u)", f.name.c_str(), unsigned(f.index + 1), unsigned(f.count));
    top("File (PgDn/PgUp)", file);
    switch (s.shown) {
    case Shown::Texture: {
        static const char* const blends[4] = {"NONE", "ALPHA", "COLOR", "ADD"};
        top("Type", "Dravik Texture");
        top("Dimensions", Format("%.0f x %.0f pixels", f.width, f.height));
        top("Pixel Format", TextureFormatName(f.format));
        top("Mipmap Levels", Format("%.0f", f.mips));
        top("Aux Data Size", Format("%.0f bytes", f.auxBytes));
        // The mask keeps the index within the four names for any stored mode.
        bottom("Blending (/)", blends[s.blendMode & 3]);
        bottom("Scale (+/-)", Format("%.0f%%", s.textureScale * 100.0f));
        break;
    }
    case Shown::Ship: {
        static const char* const bumps[3] = {"FULL", "HALF", "COMPRESSED"};
        static const char* const engines[3] = {"OFF", "MAIN", "AUX"};
        top("Type", "Dravik Mesh");
        top("Bounding Box", Format("(%.2f, %.2f, %.2f)", f.boxMin[0], f.boxMin[1], f.boxMin[2]));
        // The empty label marks this as the second corner of the box above.
        top("", Format("(%.2f, %.2f, %.2f)", f.boxMax[0], f.boxMax[1], f.boxMax[2]));
        top("Layers", Format("%.0f", f.layers));
        top("Items", Format("%.0f", f.items));
        top("Surfaces", Format("%.0f", f.surfaces));
        top("Polygons", Format("%.0f", f.polygons));
        top("Lines", Format("%.0f", f.lines));
        top("Points", Format("%.0f", f.points));
        // Clamped because the mode indexes a table of three; the engines line below is guarded
        // likewise.
        bottom("Bump (F9-F11)", bumps[std::clamp(s.bumpMode, 0, 2)]);
        bottom("Mesh Errors (R)", OnOff(s.meshErrors));
        bottom("Lens Flares (F)", OnOff(s.lensFlares));
        bottom("Lights (L)", s.lightsDouble ? "DOUBLE" : "SINGLE");
        bottom("Damage (D)", Format("%.0f%%", s.damage * 100.0f));
        bottom("Cannons (C)", s.cannonsActive ? "ACTIVE" : "INACTIVE");
        bottom("Engines (E)", engines[std::clamp(s.engines, 0, 2)]);
        bottom("Shield (S)", OnOff(s.shield));
        bottom("Lamps (A)", OnOff(s.lamps));
        bottom("Distance", Format("%.2f", s.distance));
        break;
    }
    case Shown::Planet:
        top("Type", "Dravik Planet");
        bottom("Lens Flares (F)", OnOff(s.lensFlares));
        bottom("Lights (L)", s.lightsDouble ? "DOUBLE" : "SINGLE");
        bottom("Atmosphere (A)", ColourSetting(s.planetAtmosphereOn, s.atmosphereColour));
        bottom("Surf Specular (S)", ColourSetting(s.planetSpecularOn, s.specularColour));
        bottom("Surf Color (C)", ColourSetting(s.planetColourOn, s.planetColour));
        break;
    // Reached for Shown::Nothing, so the file line above still tells which file failed.
    default: top("", "(...could not load...)"); break;
    }
    return p;
}

// Returns one height per line, in the order of the input. Top lines get 10, 29.2, 48.4 and so on;
// bottom lines get 758, 738.8, 719.6, so the first bottom line is the lowest on the screen. The
// two groups advance separately and may be mixed in the list.
std::vector<float> PanelLineY(const std::vector<PanelLine>& lines) {
    constexpr float kFirstTop = 10, kFirstBottom = 768 - 10, kStep = 19.2f;
    std::vector<float> y;
    float top = kFirstTop, bottom = kFirstBottom;
    for (const PanelLine& l : lines) {
        y.push_back(l.bottom ? bottom : top);
        (l.bottom ? bottom : top) += l.bottom ? -kStep : kStep;
    }
    return y;
}
