#pragma once
// The check shared by the tests that empty a ship's closing list: no entry
// left and every field of every entry back at zero.

#include <gtest/gtest.h>

#include "tactics/ship/tship.h"

inline void ExpectClosingListEmpty(const TShip& ship) {
    EXPECT_EQ(ship.NumClosing, 0);
    for (const ClosingOrder& c : ship.Closing) {
        EXPECT_EQ(c.Mode, 0u);
        EXPECT_EQ(c.Strength, 0.0f);
        EXPECT_EQ(c.Ship, nullptr);
        EXPECT_EQ(c.Range, 0u);
        EXPECT_EQ(c.TerrCenter, nullptr);
        EXPECT_EQ(c.TerrMinRad, 0.0f);
        EXPECT_EQ(c.TerrMaxRad, 0.0f);
        EXPECT_EQ(VectorLength(c.AbsPos), 0.0f);
        EXPECT_EQ(c.Tag, 0);
    }
}
