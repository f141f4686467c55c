#pragma once
// The viewer's model checks. Ship and cannon models follow naming rules for
// their markers (weapon slots, engine and shield angles, docks, breaching
// points, boosters, lamps, cannon pivot and muzzle); CheckMeshMarkers lists
// every rule a model breaks as the log's red lines and places one cannon
// preview on each cannon place of a weapon slot. BuildErrorDisplay finds
// the geometry faults the viewer flashes over a mesh: untextured triangles
// (yellow), textured triangles with two identical texture coordinates
// (red) and edges shared by more than two triangles (yellow lines).
//
// Both work on the parsed mesh file, so the rules can be checked without a
// device. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"
#include "basic/mesh/dmesh.h"

// Cannon models of the slots: 1..8 normal, 9 siege, 10..13 flak.
enum CannonKind : int { kCannonNormal = 0, kCannonSiege = 1, kCannonFlak = 2 };

struct CheckMarker {
    std::string keyword;  // leading letters of the marker's name
    std::string value;    // the rest, without leading blanks
    float params[12] = {};  // colour rgb, luminosity, diffuse, specular, ..., [10] double-sided
    std::vector<Vector3> points;
    std::string Tag() const;
};

struct CheckInput {
    std::vector<CheckMarker> markers;
    std::vector<std::string> sequences;
    Vector3 boxMax;
    int items = 0;
    bool lamps = false;        // "blink" markers make lamps
    bool inscription = false;  // a part with the "__inscription__" texture
    bool untextured = false, identicalUV = false, sharedEdge = false;
    std::array<bool, 3> cannonLoaded{true, true, true};
};

struct CannonPlace {
    int kind = kCannonNormal;
    Matrix4 placement = IdentityMatrix();  // the cannon's z towards p2, y along the normal, at p0
    float scale = 1.0f;                    // the marker's diffuse level
};

struct CheckResult {
    std::vector<std::string> messages;  // in order, each a red log line
    std::vector<CannonPlace> cannons;
    bool ship = false, cannon = false, boat = false;
    int engineEffect = 0;  // 200 for ships, 210 for boats, 0 otherwise
};

CheckResult CheckMeshMarkers(const CheckInput& in);
// Markers, sequences, bounds, items, lamps, inscription and error flags of
// a parsed mesh file (the error flags from BuildErrorDisplay).
CheckInput CheckInputFromFile(const MshFileData& file);

// Placement of a cannon at p0 looking at p2 with `up`; when p2 equals p0
// the target is moved one unit along z.
Matrix4 CannonPlacement(const Vector3& p0, const Vector3& p2, const Vector3& up);

struct ErrorVertex {
    Vector3 position;
    uint32_t colour;  // 0xAARRGGBB, alpha 0xFF
};
constexpr uint32_t kErrorYellow = 0xFFFFFF00u, kErrorRed = 0xFFFF0000u;

struct ErrorDisplay {
    std::vector<ErrorVertex> triangles;  // triangle list
    std::vector<ErrorVertex> edges;      // line list
    bool untextured = false, identicalUV = false, sharedEdge = false;
    bool Empty() const { return triangles.empty() && edges.empty(); }
};
// The faults of the finest level of each part that has any, positions in
// the part's space.
struct PartErrors {
    uint16_t partId = 0;
    ErrorDisplay display;
};
std::vector<PartErrors> BuildErrorDisplay(const MshFileData& file);

// The pulse of the overlays: the phase falls by 2 per second and wraps
// into (0, 1]; the overlay's alpha is phase x 0.6 + 0.2.
float AdvanceFlashPhase(float phase, float dt);
inline float FlashAlpha(float phase) { return phase * 0.6f + 0.2f; }
