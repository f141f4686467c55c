#pragma once
// The battle HUD's two ship lists and the enemy ship card: the own ship
// list at the top left (GSTacOwnShipList, gstacownshiplist.h), the enemy
// ship list at the top right (GSTacEnemyShipList, gstacenemyshiplist.h),
// the card of the focused foreign ship or gate beside it and the hidden
// group panel (gstacenemyshippanel.h), and what the rows of both lists
// share (shiplistrow.h).
//
// This header holds the rules both lists follow that need no drawing:
// row heights, the bar colour steps, wing counts, colour bytes, cut texts
// and the row order. The order is a total one computed from keys, so it
// always ends and never depends on the order the rows came in except
// where rows are equal: each ship row gets a rank from its ship's keys,
// and every row is placed by the path of ranks from its tree root (a
// station above its blocks, a carrier above its squadrons).
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shiplists {

// A squadron row has room for five wings (icons and bars).
constexpr int kMaxWings = 5;
// Texts are cut to their buffers: names 32 characters, marks 3, distances
// and target texts 5.
constexpr size_t kNameChars = 32, kMarkChars = 3, kShortChars = 5;

// The next value that leaves 1 when divided by 4 (the value itself when it
// already does).
int RaiseToFourPlusOne(int n);
// Own list: lineHeight is the small font's line height; iconHeight < 0
// when the row has no icon.
int OwnRowHeight(int lineHeight, int iconHeight, bool shipRow, bool hasShield);
// Enemy list: kind 0 ship, 1 squadron, 2 gate; fontHeight the small font's
// height; iconHeight < 0 without an icon.
int EnemyRowHeight(int fontHeight, int iconHeight, int kind, bool classNonZero, bool hasShield);
// A child row's height: 0 collapsed, scaled while it animates.
int ChildRowHeight(int full, bool collapsed, bool animating, float openFraction);

// Hull bar fills: the normal one, the middle ("orange") one below 2/3, the
// low ("red") one below 1/3.
enum : int { BarNormal = 0, BarMiddle = 1, BarLow = 2 };
int BarLevel(float fraction);

// Wings shown for a launcher with `craft` units and group size countDec:
// one per group of countDec (rounded up) when it is above 1; never more
// than kMaxWings, never below 0.
int WingCount(int craft, int countDec);

// A colour component 0..1 as a byte (at least 1: 255, at most 0: 0).
uint8_t ColourByte(float v);
// An ARGB colour from red, green, blue, alpha components.
uint32_t ColourFromFloats(const float rgba[4]);
// num / den; 0 when den is not above 0 or either is not finite.
float Fraction(float num, float den);
// The text cut to at most `chars` characters.
void CutInto(std::string& out, const char* text, size_t chars);

// The next sort key after a click: back into 0..3 whatever it was.
int NextSortKey(int sort);

// ---- ordering ----

// What orders two ships; compared field by field.
struct ShipSortKey {
    // Independent of the direction: the own list's multiplayer step
    // (0 the local player's ship, 1 no player, 2 another player) with the
    // player's name, or the enemy list's relation rank (1 hostile, 2 other,
    // 3 allied).
    int fixedRank = 0;
    const char* player = "";
    // Times the direction: the own list's race step (0 the player's race).
    int sideRank = 0;
    // The sort key's value; not used when the list has no key now. A value
    // that is not a number sorts after every number.
    float value = 0;
    const char* name = "";
};
// Below 0 when a goes first.
int CompareShips(const ShipSortKey& a, const ShipSortKey& b, bool useValue, bool ascending);

// One row as the ordering sees it.
struct RowOrderInfo {
    bool used = false;     // shown; free rows go last in storage order
    bool hasShip = false;  // rows without a ship go after those with one
    bool gate = false;     // gate rows go after the others, in storage order
    bool shipRow = false;  // ship row (ranked by its key) or squadron row
    int parent = -1;       // index of the parent row in the same table
    int number = 0;        // a squadron row's number
    ShipSortKey key;       // ship rows
};

// Orders rows; the result is the row indices in their new order. The
// scratch vectors are kept by the caller so that a frame allocates
// nothing once they have grown.
class RowOrder {
public:
    void Compute(const std::vector<RowOrderInfo>& rows, bool useValue, bool ascending, std::vector<int>& order);

private:
    struct Path {
        int depth = 0;
        int step[4][2] = {};
    };
    void BuildPath(const std::vector<RowOrderInfo>& rows, int row, Path& out) const;
    std::vector<int> mShips;
    std::vector<int> mRank;
    std::vector<Path> mPaths;
};

}  // namespace shiplists
