/*
 * Reads, writes and evaluates Kepler orbits and computes a body's rotation. ReadKey fills the
 * elements from keyword lines, converting to AU, days and radians, and WriteText turns them back
 * into such lines. Prepare then derives the missing distance and the matrices, and must run before
 * positions are asked for. PositionAtTime turns a time into a mean anomaly, EccentricAnomaly
 * solves Kepler's equation for it, and PlanePosition places the result in space. RotationElements
 * works on its own and needs no preparation.
 */
#include "basic/maths/orbit.h"

#include <locale.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "basic/files/textformat.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"

namespace {

constexpr double kPiDouble = std::numbers::pi;
constexpr float kTwoPiF = 6.2831855f;

// The arithmetic runs in double and is rounded to float once, at the end.
float Radians(double degrees) { return static_cast<float>(degrees * kPiDouble / 180.0); }
double Degrees(float radians) { return radians / kPiDouble * 180.0; }
double Sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// One Laguerre-Conway step for f(E) with its two derivatives.
double LaguerreConwayStep(double E, double f, double f1, double f2) {
    // Laguerre's method for degree 5, which gives the factors 16, 20 and 5. The absolute value
    // keeps the root real where the plain formula would go negative.
    double root = std::sqrt(std::fabs(16.0 * f1 * f1 - 20.0 * f * f2));
    // The root takes the sign of f1, so the two terms add up and never cancel. When f1 is 0, Sign
    // gives 0 too, and the estimate is returned unchanged below.
    double denominator = f1 + Sign(f1) * root;
    if (denominator == 0.0) return E;
    return E - 5.0 * f / denominator;
}

// One "<prefix><key> <value as %G>" line; printf (in the C locale) only
// for what the shared "%G" writer leaves to it (infinities, NaN).
void Append(std::string* out, const char* prefix, const char* key, double value) {
    *out += prefix;
    *out += key;
    *out += ' ';
    if (!AppendGeneralText(*out, "%G", value)) {
        char text[64];
        locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // Switches the locale of this thread only, so that the decimal separator cannot vary and
        // other threads are not disturbed. If newlocale fails, the current locale is used.
        locale_t old = c ? uselocale(c) : static_cast<locale_t>(nullptr);
        std::snprintf(text, sizeof(text), "%G", value);
        if (c) {
            // The old locale must be back in place before the temporary one is freed, since a
            // locale in use may not be freed.
            uselocale(old);
            freelocale(c);
        }
        *out += text;
    }
    *out += '\n';
}

// The keywords of the orbit, tried by length and first letter before the
// full case-blind compare (entity readers ask here for most of their lines).
enum class OrbitKey { SemiMajor, SemiMajorKM, Pericentre, PericentreKM, Eccentricity, Inclination, AscendingNode,
                      ArgOfPericentre, Orient, LongOfPericentre, MeanAnomaly, MeanLongitude, PeriodYears,
                      PeriodDays, Epoch };

struct OrbitKeyName {
    const char* name;
    size_t length;
    OrbitKey key;
};

// Several spellings can share one key; spellings with another unit get a key of their own. The
// length must equal that of the name exactly, or FindOrbitKey never matches the entry.
constexpr OrbitKeyName kOrbitKeys[] = {
    {"semiMajorAxis", 13, OrbitKey::SemiMajor},       {"OrbitRad", 8, OrbitKey::SemiMajor},
    {"semiMajorAxisKM", 15, OrbitKey::SemiMajorKM},   {"pericenterDistance", 18, OrbitKey::Pericentre},
    {"pericenterDistanceKM", 20, OrbitKey::PericentreKM}, {"eccentricity", 12, OrbitKey::Eccentricity},
    {"inclination", 11, OrbitKey::Inclination},       {"ascendingNode", 13, OrbitKey::AscendingNode},
    {"argOfPericenter", 15, OrbitKey::ArgOfPericentre}, {"OrbitOrient", 11, OrbitKey::Orient},
    {"longOfPericenter", 16, OrbitKey::LongOfPericentre}, {"meanAnomaly", 11, OrbitKey::MeanAnomaly},
    {"OrbitalPos", 10, OrbitKey::MeanAnomaly},        {"meanLongitude", 13, OrbitKey::MeanLongitude},
    {"period", 6, OrbitKey::PeriodYears},             {"periodD", 7, OrbitKey::PeriodDays},
    {"YearLength", 10, OrbitKey::PeriodDays},         {"epoch", 5, OrbitKey::Epoch},
};

inline unsigned char FoldAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    // For characters below 'A' the subtraction wraps to a large number, so one comparison covers
    // both ends of A to Z. Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61).
    return static_cast<unsigned>(u - 'A') < 26u ? static_cast<unsigned char>(u | 0x20) : u;
}

// The key must not be null. An empty key has length 0 and matches no entry; on failure *found is
// left untouched.
bool FindOrbitKey(const char* key, OrbitKey* found) {
    const size_t length = std::strlen(key);
    const unsigned char first = FoldAscii(key[0]);
    for (const OrbitKeyName& k : kOrbitKeys) {
        if (k.length == length && FoldAscii(k.name[0]) == first && strcasecmp(key, k.name) == 0) {
            *found = k.key;
            return true;
        }
    }
    return false;
}

}  // namespace

// An unknown key returns false before anything is read from r, so the caller can still try the
// line as something else.
bool OrbitElements::ReadKey(CVReader* r, const char* key) {
    OrbitKey k;
    if (!FindOrbitKey(key, &k)) return false;
    switch (k) {
    case OrbitKey::SemiMajor: SemiMajorAxis = static_cast<float>(r->ReadFloat()); break;
    case OrbitKey::SemiMajorKM: SemiMajorAxis = static_cast<float>(r->ReadFloat()) / KM_PER_AU; break;
    case OrbitKey::Pericentre: Pericentre = static_cast<float>(r->ReadFloat()); break;
    case OrbitKey::PericentreKM: Pericentre = static_cast<float>(r->ReadFloat()) / KM_PER_AU; break;
    case OrbitKey::Eccentricity: Eccentricity = static_cast<float>(r->ReadFloat()); break;
    case OrbitKey::Inclination: Inclination = Radians(r->ReadFloat()); break;
    case OrbitKey::AscendingNode: AscendingNode = Radians(r->ReadFloat()); break;
    case OrbitKey::ArgOfPericentre: ArgOfPericentre = Radians(r->ReadFloat()); break;
    case OrbitKey::Orient:
        // This keyword carries three numbers; the middle one has to be consumed to reach the
        // inclination.
        AscendingNode = Radians(r->ReadFloat());
        r->ReadFloat();  // read and ignored
        Inclination = Radians(r->ReadFloat());
        break;
    // Subtracts the node as known at this moment, so the node's line must come earlier in the
    // data. A longitude of 100 degrees with a node of 40 stores 60.
    case OrbitKey::LongOfPericentre: ArgOfPericentre = Radians(r->ReadFloat()) - AscendingNode; break;
    case OrbitKey::MeanAnomaly: MeanAnomaly = Radians(r->ReadFloat()); break;
    case OrbitKey::MeanLongitude:
        // Needs both the node and the argument of pericentre beforehand: with 40 and 60 degrees, a
        // mean longitude of 130 stores 30.
        MeanAnomaly = Radians(r->ReadFloat()) - (ArgOfPericentre + AscendingNode);
        break;
    // Period is held in days, and a year counts as 365.25 of them.
    case OrbitKey::PeriodYears: Period = static_cast<float>(r->ReadFloat() * 365.25); break;
    case OrbitKey::PeriodDays: Period = static_cast<float>(r->ReadFloat()); break;
    case OrbitKey::Epoch: Epoch = r->ReadFloat(); break;
    }
    return true;
}

// Returns an empty string when neither distance is positive. The key names differ in case from the
// table, which ReadKey accepts because it compares without regard to case.
std::string OrbitElements::WriteText(const char* prefix) const {
    std::string out;
    if (!prefix) prefix = "";
    if (!(SemiMajorAxis > 0) && !(Pericentre > 0)) return out;
    if (SemiMajorAxis > 0) {
        // Orbits smaller than 0.01 AU are written in kilometres.
        if (SemiMajorAxis < 0.01f)
            Append(&out, prefix, "SemiMajorAxisKM", static_cast<double>(SemiMajorAxis * KM_PER_AU));
        else
            Append(&out, prefix, "SemiMajorAxis", SemiMajorAxis);
    }
    if (Eccentricity > 0) Append(&out, prefix, "Eccentricity", Eccentricity);
    if (Inclination != 0) Append(&out, prefix, "Inclination", Degrees(Inclination));
    if (AscendingNode != 0) Append(&out, prefix, "AscendingNode", Degrees(AscendingNode));
    if (ArgOfPericentre != 0) Append(&out, prefix, "ArgOfPericenter", Degrees(ArgOfPericentre));
    if (MeanAnomaly != 0) Append(&out, prefix, "MeanAnomaly", Degrees(MeanAnomaly));
    // The limit is two years of 365.25 days: 365.25 is written as PeriodD 365.25, while 1461
    // becomes Period 4.
    if (Period < 730.5f)
        Append(&out, prefix, "PeriodD", Period);
    else
        Append(&out, prefix, "Period", Period / 365.25);
    if (Epoch != 0) Append(&out, prefix, "Epoch", Epoch);
    return out;
}

void OrbitElements::Write(CVFile* file, const char* prefix) const {
    if (!file) return;
    std::string text = WriteText(prefix);
    // The text is passed as an argument, not as the format, so a percent sign in the prefix is
    // written literally.
    if (!text.empty()) file->WriteFormatted("%s", text.c_str());
}

void OrbitElements::Prepare(const Matrix4* parent) {
    // A Pericentre other than 0 takes precedence and overwrites the semi-major axis: 2 with
    // eccentricity 0.5 gives 4. As this also holds on a second call, changing only SemiMajorAxis
    // after Prepare has no lasting effect. For an eccentricity above 1 the axis comes out
    // negative, which PlanePosition relies on.
    if (Pericentre == 0)
        Pericentre = (1 - Eccentricity) * SemiMajorAxis;
    else if (Eccentricity != 1)
        SemiMajorAxis = Pericentre / (1 - Eccentricity);
    PlaneMatrix = IdentityMatrix();
    OrbitMatrix = IdentityMatrix();
    // A zero distance means there is no orbit: both matrices stay the identity, and PositionAtTime
    // tests the same value.
    if (Pericentre == 0) return;
    PlaneMatrix = MultiplyMatrix(MultiplyMatrix(RotationYMatrix(-AscendingNode), RotationXMatrix(-Inclination)),
                                 RotationYMatrix(-ArgOfPericentre));
    if (parent) PlaneMatrix = MultiplyMatrix(*parent, PlaneMatrix);
    if (Eccentricity < 1) {
        SemiMinorAxis = SemiMajorAxis * std::sqrt(1 - Eccentricity * Eccentricity);
        Apocentre = Pericentre * (Eccentricity + 1) / (1 - Eccentricity);
        // Maps the unit circle onto the ellipse, with the focus at the origin. For an axis of 4
        // and a pericentre of 2, the point x = 1 is scaled to 4 and shifted by -2, landing on the
        // pericentre.
        OrbitMatrix = MultiplyMatrix(MultiplyMatrix(ScalingMatrix(SemiMajorAxis, 1, SemiMinorAxis),
                                                    TranslationMatrix(Pericentre - SemiMajorAxis, 0, 0)),
                                     PlaneMatrix);
    }
}

// Kepler's third law, with the mass in Earth masses. A Period already set is kept. An axis of 4 AU
// around 333000 Earth masses gives the root of 64, so 8 years or 2922 days.
void OrbitElements::DerivePeriod(float centralMass) {
    if (Period != 0 || !(centralMass > 0)) return;
    if (SemiMajorAxis == 0 && Eccentricity != 1) SemiMajorAxis = Pericentre / (1 - Eccentricity);
    const float a = SemiMajorAxis;
    // The sun's mass in Earth masses: a of 1 AU around it takes a year.
    if (a > 0) Period = std::sqrt(a * a * a / (centralMass / 333000.0f)) * 365.25f;
}

// The method depends on the eccentricity, because simple iteration converges more slowly as it
// nears 1. The number of passes is fixed, so the cost is bounded and no convergence test is made.
float OrbitElements::EccentricAnomaly(float M) const {
    const double e = Eccentricity;
    float E = M;
    if (e == 0) return M;
    if (e < 0.2) {
        // Each pass shrinks the error by at least about the factor e, so below 0.2 five passes are
        // enough.
        for (int i = 0; i < 5; ++i) E = static_cast<float>(M + e * std::sin(static_cast<double>(E)));
    } else if (e < 0.9) {
        for (int i = 0; i < 6; ++i) {
            double Ed = E;
            // A Newton step on E - e sin E = M; the divisor stays above 0.1, as e is below 0.9
            // here.
            E = static_cast<float>(Ed + (M + e * std::sin(Ed) - Ed) / (1 - e * std::cos(Ed)));
        }
    } else if (e < 1) {
        // Starts on the side of M where the solution lies, since E is ahead of M when sin M is
        // positive and behind it when negative.
        E = static_cast<float>(M + 0.85 * e * Sign(std::sin(static_cast<double>(M))));
        for (int i = 0; i < 8; ++i) {
            double Ed = E;
            double f = Ed - e * std::sin(Ed) - M;
            double f1 = 1 - e * std::cos(Ed);
            double f2 = e * std::sin(Ed);
            E = static_cast<float>(LaguerreConwayStep(Ed, f, f1, f2));
        }
    } else if (e == 1) {
        return M;
    } else {
        // The start value is taken symmetric in M: ln(2M/e + 1.85) alone is
        // not defined for negative mean anomalies (before the pericentre).
        E = static_cast<float>(Sign(M) * std::log(2 * std::fabs(static_cast<double>(M)) / e + 1.85));
        for (int i = 0; i < 30; ++i) {
            double F = E;
            double f = e * std::sinh(F) - F - M;
            double f1 = e * std::cosh(F) - 1;
            double f2 = e * std::sinh(F);
            E = static_cast<float>(LaguerreConwayStep(F, f, f1, f2));
        }
    }
    return E;
}

// Uses PlaneMatrix and SemiMinorAxis as left by Prepare. At E = 0 both the ellipse and the
// hyperbola give x = a(1 - e), the pericentre, with z = 0.
Vector3 OrbitElements::PlanePosition(float E) const {
    double x = 0, z = 0;
    const double e = Eccentricity, a = SemiMajorAxis;
    if (e < 1) {
        x = a * (std::cos(static_cast<double>(E)) - e);
        z = -SemiMinorAxis * std::sin(static_cast<double>(E));
    } else if (e > 1) {
        x = a * (std::cosh(static_cast<double>(E)) - e);
        // The axis a is negative here, so z falls as E grows, the same direction of motion as on
        // the ellipse.
        z = a * std::sqrt(e * e - 1) * std::sinh(static_cast<double>(E));
    }
    const Matrix4& m = PlaneMatrix;
    float px = static_cast<float>(x), pz = static_cast<float>(z);
    // The point has y = 0, so row 1 of the matrix drops out.
    float rx = px * m.m[0][0] + pz * m.m[2][0] + m.m[3][0];
    float ry = px * m.m[0][1] + pz * m.m[2][1] + m.m[3][1];
    float rz = px * m.m[0][2] + pz * m.m[2][2] + m.m[3][2];
    float w = px * m.m[0][3] + pz * m.m[2][3] + m.m[3][3];
    if (w == 0) return Vector3{0, 0, 0};
    return Vector3{rx / w, ry / w, rz / w};
}

Vector3 OrbitElements::PositionAtTime(double t, float* anomaly) const {
    // *anomaly is not written in this case.
    if (Pericentre == 0) return Vector3{0, 0, 0};
    double M = MeanAnomaly;
    // Whole turns are removed in double before the cast to float, so distant times keep their
    // precision. With a Period of 100, 250 days after the epoch are 2.5 turns, which leaves half a
    // turn. With a Period of 0 the body stays at MeanAnomaly.
    if (Period > 0) M += std::fmod((t - Epoch) * kTwoPiF / Period, static_cast<double>(kTwoPiF));
    float E = EccentricAnomaly(static_cast<float>(M));
    if (anomaly) *anomaly = E;
    return PlanePosition(E);
}

Matrix4 RotationElements::MatrixAtTime(double t) const {
    double dt = t - Epoch;
    double cycle = static_cast<double>(Precession1) * Precession0;
    // Without precession this is 0, which also avoids dividing by zero; the half turn added below
    // still applies.
    double turns = (Precession0 > 0 && cycle != 0) ? dt / cycle : 0.0;
    // floor keeps the fraction in 0 to 1 before the epoch too: -0.25 turns become 0.75.
    double frac = turns - std::floor(turns);
    // Reduced to less than one turn before it is cast to float, for the same reason as in
    // PositionAtTime.
    double spin = std::fmod(SpinRate * dt, 2 * kPiDouble) + SpinPhase;
    return MultiplyMatrix(
        MultiplyMatrix(RotationYMatrix(static_cast<float>(2 * kPiDouble * (frac + 0.5) + AxisLongitude)),
                       RotationXMatrix(Obliquity)),
        RotationYMatrix(static_cast<float>(spin)));
}
