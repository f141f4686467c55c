#pragma once
// Room tactical/debug: the developer's AI pages over a running battle.
// Eleven text pages show what a race AI thinks about one ship (weapon
// damage tables, gains and dangers, motions and fire decisions, forbid
// flags, repair state ...). The battle screen keeps the page number (0 to
// 12; 0 and 12 show nothing) and which ship is shown, and redraws the page
// on the game's top text overlay under the id kDebugOverlayId whenever the
// choice changes and whenever the scene's third AI timer runs out.
//
// A page is written into a DebugPen, which records the pieces of text with
// their place, size and colour (tests read them as lines); ShowDebugPage
// replays them on a DScreen. The pages read the battle and change nothing.
// Main thread only.

#include <string>
#include <vector>

#include "gui/guicomponent.h"

class DScreen;
class TAIRace;
class TAIUnit;
class TDevice;
class TScene;
class TShip;

// The overlay id every page's text carries.
constexpr int kDebugOverlayId = 200;
// Page numbers run 0..kDebugPageCount-1; 0 and the last show nothing.
constexpr int kDebugPageCount = 13;

// Page colours.
namespace debugcol {
inline constexpr Colour Title{1, 1, 0, 1};
inline constexpr Colour Label{0.7f, 0.7f, 0, 1};
inline constexpr Colour Value{0.5f, 0.5f, 0.7f, 1};
inline constexpr Colour Dim{0.5f, 0.5f, 0, 1};
inline constexpr Colour Green{0, 1, 0, 1};
inline constexpr Colour DarkGreen{0, 0.5f, 0, 1};
inline constexpr Colour Red{1, 0, 0, 1};
inline constexpr Colour SubHead{0.7f, 1, 0, 1};
inline constexpr Colour Processed{0.4f, 0.8f, 0, 1};
inline constexpr Colour ProcessedKind{0.4f, 0.7f, 0.7f, 1};
inline constexpr Colour Forbid{0.7f, 0.4f, 0, 1};
inline constexpr Colour Repairing{0.8f, 0.5f, 0, 1};
inline constexpr Colour Idle{0.4f, 0.4f, 0, 1};
inline constexpr Colour OwnTarget{0.9f, 1, 0.7f, 1};
inline constexpr Colour Marked{0.6f, 1, 0.6f, 1};
}  // namespace debugcol

// One piece of page text: where the pen stood (x is meaningless for a
// piece printed right after the previous one), the font size and colour.
struct DebugText {
    float x = 0, y = 0;
    bool follows = false;  // printed where the previous piece ended
    float size = 0;
    Colour colour;
    std::string text;
};

// The pen a page writes with: a new line sets x and y; Print continues
// where the last text ended.
class DebugPen {
public:
    void At(float x, float y) {
        x_ = x, y_ = y;
        follows_ = false;
    }
    void Size(float size) { size_ = size; }
    void Colour(const ::Colour& c) { colour_ = c; }
    void Print(const std::string& text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    float X() const { return x_; }
    float Y() const { return y_; }
    const std::vector<DebugText>& Texts() const { return texts_; }
    // The texts as lines "y x size colour|text" (continued pieces join the
    // line they follow); what the golden tests compare.
    std::vector<std::string> Lines() const;

private:
    float x_ = 0, y_ = 0, size_ = 0;
    ::Colour colour_{0, 0, 0, 0};
    bool follows_ = false;
    std::vector<DebugText> texts_;
};

// The pages. `race` is the race AI the unit belongs to; `band` 2 or 3.
void DrawEnergyPage(DebugPen& pen, const TAIUnit* unit);
void DrawRangeAttacksPage(DebugPen& pen, const TAIUnit* unit);
void DrawWeaponDamagesPage(DebugPen& pen, const TAIRace* race, const TAIUnit* unit, int band);
void DrawGainsDangersPage(DebugPen& pen, const TAIRace* race, const TAIUnit* unit);
void DrawSpecialWeaponGainsPage(DebugPen& pen, const TAIRace* race, const TAIUnit* unit);
void DrawItsMePage(DebugPen& pen, const TAIRace* race, const TAIUnit* unit);
void DrawTacticsPage(DebugPen& pen, const TAIUnit* unit);
void DrawMotionsFiresPage(DebugPen& pen, const TAIUnit* unit);
void DrawForbidsPage(DebugPen& pen, const TAIUnit* unit);
void DrawRepairPage(DebugPen& pen, const TAIUnit* unit);

// Draws page `page` (1..11) for the unit; nothing for other numbers.
void DrawDebugPage(DebugPen& pen, int page, const TAIRace* race, const TAIUnit* unit);

// The colour of a device's damage column on the Repair page: intact below
// the damage threshold, intact above it, damaged, destroyed, no device.
Colour DeviceConditionColour(const TDevice* device);
// Damage fraction from which an intact device is coloured as worn.
constexpr float kDeviceWornThreshold = 0.5f;

// The forbid flags' names as shown (underscores become hyphens) with
// their column, for the set bits of `flags` in table order.
struct ForbidLine {
    unsigned bit;
    const char* name;
    float x;
};
const std::vector<ForbidLine>& ForbidTable();

// The race AI of the ship's race and its unit for the ship (both null
// when either is missing).
struct DebugSubject {
    const TAIRace* race = nullptr;
    const TAIUnit* unit = nullptr;
};
DebugSubject FindDebugSubject(const TScene* scene, const TShip* ship);

// Replays a page on the overlay: erases every entry of kDebugOverlayId at
// once, then prints the pieces under that id.
void ShowDebugPage(DScreen* overlay, const DebugPen& pen);

// What the battle screen keeps: the page number and whether the first
// selected own ship (true) or the focused enemy is shown.
struct DebugPageChoice {
    int page = 0;
    bool fromSelection = true;
    // Ctrl+Up steps down (0 wraps to 12), Ctrl+Down steps up (12 to 0).
    void Step(bool up) { page = (page + (up ? kDebugPageCount - 1 : 1)) % kDebugPageCount; }
};
