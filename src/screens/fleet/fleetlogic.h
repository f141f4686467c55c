#pragma once
// The fleet screen's rules that need no device: the order of the unit
// cards, the key codes the screen takes, the rating boxes and picture names
// of the device information page, the slot spots' pulse, the medal grid and
// the escaping of names put into colour-coded text. The device category
// table and the human-civilisation test serve the configuration widgets
// too. Main thread only.

#include <cstdint>
#include <string>

class UDeviceType;

namespace fleet {

// A card sorts first when its ship name holds "Rorediver" (any letter
// case); otherwise names compare upper-cased, byte by byte. Above 0 when a
// belongs after b, 0 when equal (equal cards keep their order).
int CompareShipNames(const std::string& a, const std::string& b);

// The screen's key actions.
enum class FleetKey { None, Back, ConfigPage, InfoPage };
// The key code with Shift (+0x10000) and Ctrl (+0x20000) as the screen
// reads it; only the plain codes 8, 67 and 73 act.
FleetKey KeyAction(int32_t composedCode);

// Boxes filled for a rating value: its integer part, limited to 0..6.
int RatingBoxes(float value);

// The slot spots' opacity: phase grows by dt × 4 and loses π whenever it
// exceeds π; the pulse is |cos(phase)| × 0.8 + 0.2.
struct Pulse {
    float Phase = 0;
    float Value = 1;
    void Advance(float dt);
    // The spots' alpha byte (pulse × 255, cut to 0..255).
    uint32_t Alpha() const;
};

// Medal places: three to a row.
constexpr int kMedalPlaces = 16;
constexpr int kMedalsPerRow = 3;
int MedalRows(int count);

// The device category table: name, up to three set ids (0: none), icon id.
struct DeviceCategoryRow {
    const char* Name;
    int Sets[3];
    const char* IconId;
};
constexpr int kDeviceCategories = 15;
extern const DeviceCategoryRow DeviceCategories[kDeviceCategories];
// The first row the type belongs to by one of its set ids; 0 when none.
int DeviceCategory(const UDeviceType* type);
// Index -1, and civilisations named "civ_Player", "civ_Human" or
// "civ_Human_old" (any letter case), are human. `name` is the
// civilisation's name (ignored for -1).
bool IsHumanCivilization(int index, const char* name);
// The device page's picture name (below "Gui\Fleet\Pic\"), "" for none:
// human devices take the picture of their device class, others (and
// human devices of no class) "ByCiv\<civilisation>_<category>"; a name
// that would leave the picture folder gives none.
std::string DevicePictureName(const UDeviceType* type, const char* civilisationName);

// A name as a path piece below a fixed folder: not empty, no separator,
// no "..", no drive, under 64 characters.
bool SafePathPiece(const std::string& name);

// A name put into colour-coded text: every brace doubled so that it shows
// as itself and switches no colour.
std::string EscapeColourCodes(const std::string& name);

}  // namespace fleet
