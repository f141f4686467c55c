#pragma once
// Kepler orbits and rotation elements of the celestial bodies. Times are
// days, lengths astronomical units, angles radians in memory and degrees in
// files. The universe model embeds both records in its bodies and reads and
// writes their keywords inside its own blocks. Value records; no state
// beyond their fields; any thread.

#include <string>

#include "basic/maths/commonmath.h"

class CVReader;
class CVFile;

// Kilometres per astronomical unit, as the single-precision divisor the
// data was made with.
constexpr float KM_PER_AU = 149597870.0f;

struct OrbitElements {
    float Pericentre = 0;       // q, AU; 0 = no orbit
    float SemiMajorAxis = 0;    // a, AU (negative for a hyperbola after Prepare)
    float SemiMinorAxis = 0;    // b, AU, derived for e < 1
    float Eccentricity = 0;     // 0 circle, < 1 ellipse, 1 parabola, > 1 hyperbola
    float Inclination = 0;
    float AscendingNode = 0;
    float ArgOfPericentre = 0;
    float MeanAnomaly = 0;      // at the epoch
    float Period = 0;           // days; 0 or less: the body does not move
    double Epoch = 0;
    float Apocentre = 0;        // AU, derived for e < 1
    Matrix4 PlaneMatrix;        // orbit plane -> parent frame
    Matrix4 OrbitMatrix;        // unit circle in XZ -> the orbit ellipse

    // Handles one orbit keyword (its values follow in the reader); false
    // when the keyword is not one of the orbit's.
    bool ReadKey(CVReader* reader, const char* keyword);
    // The orbit keywords, each line starting with the prefix; nothing when
    // neither a nor q is positive.
    void Write(CVFile* file, const char* prefix) const;
    std::string WriteText(const char* prefix) const;
    // Derives q or a, b and the apocentre and builds both matrices.
    void Prepare(const Matrix4* parent);
    // An orbit without a period takes the period of Kepler's third law
    // around a central body of that mass (Earth masses; nothing without
    // mass, or for an open orbit). A missing a comes from q and e first.
    void DerivePeriod(float centralMass);
    // Solves Kepler's equation (hyperbolic form for e > 1).
    float EccentricAnomaly(float meanAnomaly) const;
    Vector3 PlanePosition(float anomaly) const;
    Vector3 PositionAtTime(double time, float* anomaly = nullptr) const;
};

struct RotationElements {
    float Precession0 = 0;  // one precession turn every Precession1 x Precession0 days
    float Precession1 = 0;
    float AxisLongitude = 0;
    double Epoch = 0;
    float Obliquity = 0;
    float SpinPhase = 0;
    float SpinRate = 0;  // radians per day

    Matrix4 MatrixAtTime(double time) const;
};
