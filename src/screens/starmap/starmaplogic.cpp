/*
 * Decides how the star map shows a location and where its small controls go, using functions and
 * constant tables that keep no state. Kind, detection and relation are turned into a colour or a
 * badge number, and the tables supply the texture for it. Kind and badge numbers are the table
 * indexes, so the switches and the tables have to be changed together.
 */
#include "screens/starmap/starmaplogic.h"
#include "newgui/guigeometry.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

namespace starmap {

// BadgeFor groups the relations in the same way, so a regrouping must be made in both places for
// badge and colour to agree.
uint32_t RelationColor(int relation) {
    switch (relation) {
        case 0: return kColorOwn;
        case 1: case 4: case 5: return kColorAllied;
        case 2: return kColorHostile;
        case 3: case 6: case 7: return kColorNeutral;
        default: return kColorRaceless;
    }
}

// The order of the tests matters: an anomaly (kind 1) without a race gets the raceless colour, not
// the anomaly one.
uint32_t LocationColorFor(bool hasRace, int kind, int relation) {
    if (!hasRace) return kColorRaceless;
    if (kind == 0) return kColorNeutral;
    if (kind == 1) return kColorAnomaly;
    return RelationColor(relation);
}

// Indexed by kind; slot 0 is null because kind 0 has no icon.
const char* const kKindIcon32[kKinds] = {
    nullptr,       "anomaly_32", "nebula_32",    "alien_32",   "sun_32",    "globe_32",
    "ring_planet_32", "moon_32", "comet_32",     "asteroida_32", "ast_32",  "wormhole_32",
    "station_32",  "fleet_32",   "szonda_32",    "navigation_point_32"};
const char* const kKindIconBig[kKinds] = {
    nullptr,        "anomaly_big", "nebula_big", "alien_big",     "sun_big", "globe_big",
    "ring_planet_big", "moon_big", "comet_big",  "asteroida_big", "ast_big", "wormhole_big",
    "station_big",  "fleet_big",   "szonda_big", "navigation_point_big"};
// Just kinds 12 and 13 have an own or hostile variant; null elsewhere means there is none.
const char* const kKindIconOwnBig[kKinds] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             "own_station_big", "own_fleet_big", nullptr, nullptr};
const char* const kKindIconHostileBig[kKinds] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 "enemy_station_big", "enemy_fleet_big", nullptr, nullptr};

const char* const kBadgeTexture[kBadges] = {"fleet_16",   "fleet_16",   "station_16",  "station_16", "anomaly_16",
                                            "fleet_16",   "station_16", "fleet_16",    "station_16", "alien_16",
                                            "szonda_16",  "wormhole_16", "navigation_point_16"};
// Runs parallel to kBadgeTexture: badges 0 and 1 share the fleet picture and differ by colour
// alone.
const uint32_t kBadgeColor[kBadges] = {kColorOwn,     kColorHostile, kColorOwn,     kColorHostile, kColorAnomaly,
                                       kColorNeutral, kColorNeutral, kColorAllied,  kColorAllied,  kColorAnomaly,
                                       kColorOwn,     kColorRaceless, kColorOwn};

int BadgeFor(int kind, int detection, bool hasRace, int relation) {
    // Tested before the kind, so at detection level 1 even a station shows the anomaly badge and
    // its real kind stays hidden.
    if (detection == 1 || kind == 1) return 4;
    switch (kind) {
        case 3: return 9;
        case 11: return 11;
        case 14: return 10;
        case 15: return 12;
        case 12:
        case 13: {
            // -1 means no badge. With a race, a station (12) at relation 2 gives badge 3, the
            // station picture in the hostile colour.
            if (!hasRace) return -1;
            const bool station = kind == 12;
            switch (relation) {
                case 0: return station ? 2 : 0;
                case 1: case 4: case 5: return station ? 8 : 7;
                case 2: return station ? 3 : 1;
                case 3: case 6: case 7: return station ? 6 : 5;
                default: return -1;
            }
        }
        default: return -1;
    }
}

void BadgeCentre(float cx, float cy, int k, int n, float* x, float* y) {
    // Spreads n badges evenly on a circle of radius 20: badge 1 of 4 sits at (cx, cy + 20). The
    // test on n avoids a division by zero.
    const float a = n > 0 ? float(k) * 6.2831855f / float(n) : 0.0f;
    *x = cx + 20.0f * std::cos(a);
    *y = cy + 20.0f * std::sin(a);
}

namespace {
}  // namespace

std::vector<Spot> PlaceTravelButtons(int n, float w, float h, float P, float Q) {
    if (n > kTravelButtons) n = kTravelButtons;
    std::vector<Spot> out;
    if (n <= 0) return out;
    // The last button has no gap after it, hence the - 6. Three buttons 40 wide need 132, so with
    // P at 100 they go into two rows.
    const float row = float(n) * (w + 6) - 6;
    if (P - 8 >= row) {
        float x = RoundHalfUp((P - row) / 2);
        const float y = RoundHalfUp((Q - h) / 2);
        for (int i = 0; i < n; ++i, x += w + 6) out.push_back({x, y});
        return out;
    }
    const int k = (n + 1) / 2;
    const float x0 = RoundHalfUp((P - (float(k) * (w + 6) - 6)) / 2);
    const float y0 = RoundHalfUp((Q - 2 * h - 2) / 2);
    for (int i = 0; i < k; ++i) out.push_back({x0 + float(i) * (w + 6), y0});
    // A shorter second row is shifted by half a button. For n 3, w 40, h 20, P 100, Q 60 the spots
    // are (7, 9), (53, 9) and (27, 31).
    const float x1 = n - k < k ? x0 + RoundHalfUp(w / 2) : x0;
    for (int i = 0; i < n - k; ++i) out.push_back({x1 + float(i) * (w + 6), y0 + h + 2});
    return out;
}

// Command 7 stands apart at a fixed place in both modes. In galaxy mode later commands move one
// slot left, so with w 50 command 3 goes from 150 to 100, and commands 0 and 1 share slot 0.
float CommandButtonX(int command, float w, bool galaxy) {
    if (command == 7) return 7 * w + 40;
    const int slot = galaxy && command > 0 ? command - 1 : command;
    return float(slot) * w;
}

// Episode 1, mission 2 and "Sol" give "dtl012-Sol". Ids are cut at 127 characters, and a null name
// leaves the part after the dash empty.
std::string DetailsIdSpecific(int episode, int mission, const char* name) {
    char id[128];
    std::snprintf(id, sizeof id, "dtl0%i%i-%s", episode, mission, name ? name : "");
    return id;
}

std::string DetailsIdGeneral(const char* name) {
    char id[128];
    std::snprintf(id, sizeof id, "dtl-%s", name ? name : "");
    return id;
}

// A text that merely repeats its id, in any letter case, counts as no text. The id must not be
// null when the text is not empty.
bool IsRealText(const char* text, const char* id) { return text && text[0] && strcasecmp(text, id) != 0; }

}  // namespace starmap
