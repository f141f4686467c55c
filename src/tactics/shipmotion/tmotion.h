#pragma once
// Motion of battle ships: the closing order record, the five range classes
// of the universe's CATEGORIES block read safely, and the host's check of a
// client's motion requests. The ship's motion pipeline itself (speed,
// steering field, the three smoothed motions, avoidance, heading, sway,
// drifting) is TShip::UpdateMotion in tmotion.cpp; closing orders and
// maneuvers live in tclosing.cpp, docking, launching and breaching in
// tdocking.cpp. Main thread only.

#include <cstddef>
#include <cstdint>

#include "basic/maths/commonmath.h"
#include "engine/camera/camerarig.h"
#include "engine/camera/driftfield.h"

class TShip;
class TBattle;
class Vars;

constexpr int kMaxClosing = 10;
constexpr int kRangeClasses = 5;

// Where a ship should be relative to something (one of up to ten).
struct ClosingOrder {
    uint32_t Mode = 0;  // 1 territory, 2 close on, 3 keep away, 4 band, 5 point, 6 avoid territory
    float Strength = 0;
    TShip* Ship = nullptr;  // modes 2, 3, 4
    uint32_t Range = 0;     // range class 1..5 (modes 2, 3, 4)
    Vars* TerrCenter = nullptr;
    float TerrMinRad = 0, TerrMaxRad = 0;
    Vector3 AbsPos{};
    int32_t Tag = 0;  // not saved; mode 5 with tag 3 never counts as reached
};

// The lower, middle and upper distance of a range class.
struct RangeClassBounds {
    float Lower = 0, Mid = 0, Upper = 0;
};
// The bounds of class n of the loaded universe; false (and zeros) for a
// class outside 1..5 or without a universe.
bool GetRangeClass(int n, RangeClassBounds* out);

// Reach that no distance exceeds (an attractor's unlimited limit).
constexpr float kUnlimitedReach = 3.4e38f;
// Appends an influence to a steering field (limit, inner and outer radius,
// weight, swirl); null when all 100 are used: influences past 100 are
// dropped.
DriftEntry* AddSteeringInfluence(DriftField& f, bool repels, const Vector3& at, float limit, float r1, float r2,
                                 float weight, float swirl);

// Ship request records of clients that move units.
enum : uint16_t {
    kMsgSpeedFactor = 3020,
    kMsgCloseShip = 3030,
    kMsgCloseAbs = 3040,
    kMsgCancelClose = 3050,
};

// The host's receive path for a client's motion request (records 3020,
// 3030, 3040, 3050): applies it only when the unit it names is a ship that
// the sending player controls (its PlayerIndex is the sender's slot), with
// the range class clamped to 1..5 and the speed factor to at least 0.1 and
// at most the universe's MaxSpeedFactor. False when the record is dropped.
bool HostApplyMotionRequest(TBattle* battle, int senderSlot, const uint8_t* data, size_t size);
