#pragma once
// The rules of the star map and the galaxy screen that need no device: the
// relation colours, the kind and badge tables, which badge a merged location
// leaves on its ancestor's icon, where the badges, travel buttons and
// command buttons go, and the details text ids. The screens and their tests
// share them. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace starmap {

// Icon and text colours (ARGB).
constexpr uint32_t kColorOwn = 0xff4285b1u;
constexpr uint32_t kColorAllied = 0xff3a8623u;
constexpr uint32_t kColorHostile = 0xffb78f6du;
constexpr uint32_t kColorNeutral = 0xff7f7f7fu;
constexpr uint32_t kColorRaceless = 0xff00b6edu;
constexpr uint32_t kColorAnomaly = 0xff00ffffu;
constexpr uint32_t kColorMission = 0xffd19f00u;

constexpr int kKinds = 16;
constexpr int kBadges = 13;
constexpr int kMaxIcons = 100;
constexpr int kTravelButtons = 20;

// The colour of a race relation (0 own, 1/4/5 allied, 2 hostile, 3/6/7
// neutral, anything else raceless cyan).
uint32_t RelationColor(int relation);
// A location's map colour: raceless cyan without a race; kind 0 grey, kind
// 1 (anomaly) bright cyan; else the colour of the relation.
uint32_t LocationColorFor(bool hasRace, int kind, int relation);

// Texture names below "gui\starmap\icons\" by kind (null where a kind has
// none): the 32-pixel map icon, the big panel icon and the own and hostile
// big icons of stations and fleets.
extern const char* const kKindIcon32[kKinds];
extern const char* const kKindIconBig[kKinds];
extern const char* const kKindIconOwnBig[kKinds];
extern const char* const kKindIconHostileBig[kKinds];
// The badge textures (same folder) and colours by badge number.
extern const char* const kBadgeTexture[kBadges];
extern const uint32_t kBadgeColor[kBadges];

// The badge a merged location sets on its ancestor's icon, or -1 for none.
// `relation` is the table entry of the location's race (row) towards the
// player's race (column); it is ignored without a race.
int BadgeFor(int kind, int detection, bool hasRace, int relation);

// Centre of the k-th of n set badges around an icon centre (radius 20).
void BadgeCentre(float cx, float cy, int k, int n, float* x, float* y);

// Positions (relative to the panel) of n travel buttons of w x h in a panel
// of P x Q: one centred row when it fits with 6-pixel gaps, else two rows
// with the second shifted by half a button when it is shorter. n above 20
// places 20.
struct Spot {
    float x = 0, y = 0;
};
std::vector<Spot> PlaceTravelButtons(int n, float w, float h, float P, float Q);

// X of a command button in its bar (w the button width): slot = command,
// one less on the galaxy screen for commands above 0; Back (7) 40 pixels
// past the row.
float CommandButtonX(int command, float w, bool galaxy);

// The mission-specific and the general details text ids of a location name
// ("dtl0%i%i-%s", "dtl-%s"), cut to the id buffer of 128 bytes.
std::string DetailsIdSpecific(int episode, int mission, const char* name);
std::string DetailsIdGeneral(const char* name);
// True when `text` (looked up for `id`) is a real text: not empty and not
// the id itself (case-insensitive).
bool IsRealText(const char* text, const char* id);

}  // namespace starmap
