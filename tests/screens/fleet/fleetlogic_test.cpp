// The fleet screen's rules without a device: card order, keys, rating
// boxes, the slot spots' pulse, the medal grid, device categories and
// picture names, and the escaping of names in colour-coded text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "screens/fleet/fleetlogic.h"
#include "universe/utypes.h"

namespace {

using namespace fleet;

// Sorted as the card list sorts: neighbours swap only when the first
// belongs after the second.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    for (size_t pass = 0; pass < v.size(); ++pass)
        for (size_t i = 0; i + 1 < v.size(); ++i)
            if (CompareShipNames(v[i], v[i + 1]) > 0) std::swap(v[i], v[i + 1]);
    return v;
}

TEST(FleetLogic, CardsPutRorediverFirstThenSortByNameIgnoringCase) {
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"Warden", "iss rOREdiver", "Beacon"}, {"iss rOREdiver", "Beacon", "Warden"}},
        // Two Rorediver ships keep their fleet order at the head.
        {{"Zed", "Rorediver II", "RoreDiver I"}, {"Rorediver II", "RoreDiver I", "Zed"}},
        // Names differing only in case are equal and keep fleet order.
        {{"WARDEN", "alpha", "Warden"}, {"alpha", "WARDEN", "Warden"}},
        {{"Warden", "WARDEN"}, {"Warden", "WARDEN"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Sorted(c.in), c.out);
    EXPECT_EQ(CompareShipNames("b", "a"), 1);
    EXPECT_EQ(CompareShipNames("Rore", "a"), 1);  // a part of the word is not the word
}

TEST(FleetLogic, OnlyPlainBackspaceCAndIAct) {
    const struct {
        int32_t code;
        FleetKey action;
    } cases[] = {
        {8, FleetKey::Back},        {67, FleetKey::ConfigPage},       {73, FleetKey::InfoPage},
        {0x10000 + 67, FleetKey::None}, {0x20000 + 73, FleetKey::None}, {0x20000 + 8, FleetKey::None},
        {68, FleetKey::None},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyAction(c.code), c.action) << c.code;
}

TEST(FleetLogic, RatingsCutToWholeBoxesBetweenNoneAndSix) {
    const struct {
        float value;
        int boxes;
    } cases[] = {{2.9f, 2}, {0.99f, 0}, {6.0f, 6}, {7.0f, 6}, {1e9f, 6}, {-0.5f, 0}, {-7.0f, 0}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(RatingBoxes(c.value), c.boxes) << c.value;
}

TEST(FleetLogic, PulseRepeatsEveryQuarterPiSecondsAndNeverFadesBelowAFifth) {
    Pulse p;
    std::vector<float> first;
    float low = 1, high = 0;
    const int steps = 200;
    const float dt = float(M_PI) / 4 / steps;
    for (int i = 0; i < steps; ++i) {
        p.Advance(dt);
        first.push_back(p.Value);
        low = std::min(low, p.Value);
        high = std::max(high, p.Value);
        EXPECT_GE(p.Alpha(), uint32_t(0.2f * 255)) << i;
    }
    EXPECT_NEAR(low, 0.2f, 1e-3f);
    EXPECT_NEAR(high, 1.0f, 1e-3f);
    for (int i = 0; i < steps; ++i) {
        p.Advance(dt);
        EXPECT_NEAR(p.Value, first[size_t(i)], 2e-3f) << i;
    }
    // A long frame wraps the phase more than once.
    Pulse q;
    q.Advance(10.0f);
    EXPECT_LE(q.Phase, float(M_PI));
    EXPECT_GE(q.Value, 0.2f);
}

TEST(FleetLogic, MedalsFillRowsOfThreeUpToSixteenPlaces) {
    const int cases[][2] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {16, 6}, {21, 6}};
    for (const auto& c : cases) EXPECT_EQ(MedalRows(c[0]), c[1]) << c[0];
}

TEST(FleetLogic, DeviceCategoryIsTheFirstTableRowOfTheTypesSets) {
    UDeviceType d;
    EXPECT_EQ(DeviceCategory(&d), 0);  // no named set
    d.Sets[63] = d.Sets[41] = 1;
    EXPECT_EQ(DeviceCategory(&d), 4);  // "normal_shield" comes before "other_generator"
    UDeviceType e;
    e.Sets[81] = 1;
    EXPECT_EQ(DeviceCategory(&e), 14);
}

TEST(FleetLogic, DevicePicturesByClassForHumansElseByCivilisation) {
    const struct {
        int civ;
        const char* civName;
        std::vector<int> flags;
        const char* picture;
    } cases[] = {
        {-1, nullptr, {117, 110}, "light_laser"},  // table order, not flag order
        {2, "CIV_HUMAN", {131}, "main_engine"},
        {2, "civ_Human_old", {38}, "weap_mecha"},
        {3, "Kesh", {110, 31}, "ByCiv\\Kesh_normal_weapon"},  // a foreign race ignores the class
        {2, "civ_Player", {42}, "ByCiv\\civ_Player_normal_shield"},  // human, no class flag
        {-1, nullptr, {42}, ""},                                    // nobody's, no class
        {3, "..\\x", {31}, ""},                                     // never leaves the folder
        {3, "a/b", {31}, ""},
    };
    for (const auto& c : cases) {
        UDeviceType d;
        d.Civilization = c.civ;
        for (int f : c.flags) d.Sets[f] = 1;
        EXPECT_EQ(DevicePictureName(&d, c.civName), c.picture) << c.picture;
    }
    EXPECT_TRUE(IsHumanCivilization(-1, nullptr));
    EXPECT_FALSE(IsHumanCivilization(0, "Human"));
}

TEST(FleetLogic, NamesInColourCodedTextShowTheirBraces) {
    EXPECT_EQ(EscapeColourCodes("Lt. {7}Vale"), "Lt. {{7}Vale");
    EXPECT_EQ(EscapeColourCodes("plain"), "plain");
    EXPECT_FALSE(SafePathPiece(""));
    EXPECT_FALSE(SafePathPiece("..\\Medals"));
    EXPECT_TRUE(SafePathPiece("Corvette"));
}

}  // namespace
