// Kepler orbits: the solution of Kepler's equation, derived quantities,
// keywords and their written form, and rotation elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <numbers>

#include "basic/maths/orbit.h"
#include "basic/files/vreader.h"

namespace {

// |E - e sin E - M| (elliptic) or |e sinh F - F - M| (hyperbolic), in double.
double Residual(double e, double M, double E) {
    if (e < 1) return std::fabs(E - e * std::sin(E) - M);
    return std::fabs(e * std::sinh(E) - E - M);
}

TEST(Orbit, KeplerEquationResidualTable) {
    struct Case {
        float e;
        double tolerance;  // relative to max(1, |M|)
    } cases[] = {{0, 1e-6}, {0.1f, 2e-5}, {0.5f, 2e-6}, {0.95f, 2e-6}, {1.5f, 2e-6}};
    const double anomalies[] = {-10, -3.1, -2, -1, -0.5, -0.01, 0, 0.01, 0.5, 1, 2, 3.1, 10};
    for (const Case& c : cases) {
        OrbitElements o;
        o.Eccentricity = c.e;
        for (double M : anomalies) {
            if (c.e < 1 && std::fabs(M) > 3.2) continue;  // elliptic anomalies stay within one turn
            float E = o.EccentricAnomaly(static_cast<float>(M));
            ASSERT_TRUE(std::isfinite(E)) << "e " << c.e << " M " << M;
            double r = Residual(c.e, static_cast<float>(M), E);
            // Float anomalies: the residual is bounded by the slope times a float step.
            double slope = c.e < 1 ? 1 + c.e : c.e * std::cosh(static_cast<double>(E)) + 1;
            EXPECT_LE(r, c.tolerance * std::max(1.0, std::fabs(M)) + slope * 2e-7 * std::max(1.0, std::fabs(static_cast<double>(E))))
                << "e " << c.e << " M " << M << " E " << E;
            // Odd in M: the solution for -M is the negated one.
            EXPECT_NEAR(o.EccentricAnomaly(static_cast<float>(-M)), -E, 1e-5 * std::max(1.0, std::fabs(static_cast<double>(E))))
                << "e " << c.e << " M " << M;
        }
    }
    OrbitElements parabola;
    parabola.Eccentricity = 1;
    EXPECT_EQ(parabola.EccentricAnomaly(0.7f), 0.7f);
}

TEST(Orbit, PrepareDerivesTheShape) {
    OrbitElements o;
    o.Pericentre = 0.5f;
    o.Eccentricity = 0.5f;
    o.Prepare(nullptr);
    EXPECT_FLOAT_EQ(o.SemiMajorAxis, 1.0f);
    EXPECT_FLOAT_EQ(o.SemiMinorAxis, std::sqrt(0.75f));
    EXPECT_FLOAT_EQ(o.Apocentre, 1.5f);

    OrbitElements circle;
    circle.SemiMajorAxis = 1;
    circle.Prepare(nullptr);
    EXPECT_FLOAT_EQ(circle.Pericentre, 1);
    Vector3 p = circle.PositionAtTime(0);
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.z, 0, 1e-6);
    // The orbit matrix maps the unit circle onto the orbit.
    Vector3 onOrbit = TransformCoord({1, 0, 0}, circle.OrbitMatrix);
    EXPECT_NEAR(onOrbit.x, 1, 1e-6);

    Matrix4 parent = TranslationMatrix(5, 6, 7);
    OrbitElements parabola;
    parabola.Pericentre = 2;
    parabola.SemiMajorAxis = 3;
    parabola.Eccentricity = 1;
    parabola.Prepare(&parent);
    EXPECT_EQ(parabola.SemiMajorAxis, 3);  // untouched
    Vector3 q = parabola.PositionAtTime(10);
    EXPECT_NEAR(q.x, 5, 1e-6);  // the parent's origin
    EXPECT_NEAR(q.z, 7, 1e-6);

    OrbitElements still;
    still.SemiMajorAxis = 2;
    still.Eccentricity = 0.3f;
    still.MeanAnomaly = 1.0f;
    still.Period = 0;
    still.Prepare(nullptr);
    Vector3 a = still.PositionAtTime(0), b = still.PositionAtTime(1234.5);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.z, b.z);

    // A hyperbola: a becomes negative and positions stay finite on both sides.
    OrbitElements hyper;
    hyper.Pericentre = 1;
    hyper.Eccentricity = 1.5f;
    hyper.Period = 100;
    hyper.Prepare(nullptr);
    EXPECT_LT(hyper.SemiMajorAxis, 0);
    for (double t : {-40.0, 0.0, 40.0}) {
        Vector3 h = hyper.PositionAtTime(t);
        EXPECT_TRUE(std::isfinite(h.x) && std::isfinite(h.z)) << t;
    }
    EXPECT_NEAR(hyper.PositionAtTime(0).x, 1, 1e-5);  // at the pericentre
}

TEST(Orbit, KeywordsAndWrittenForm) {
    const char* text =
        "OrbitOrient 10 99 20 semiMajorAxisKM 747989.35 eccentricity 0.25 argOfPericenter 30 meanAnomaly 45 "
        "periodD 700 epoch 2451545.5";
    CVReader r;
    r.OpenMemory("orbit", text, std::strlen(text));
    OrbitElements o;
    char key[TOKEN_BUFFER_SIZE];
    while (r.NextToken(key) == TOKEN_IDENTIFIER) ASSERT_TRUE(o.ReadKey(&r, key)) << key;
    EXPECT_FALSE(o.ReadKey(&r, "Mesh"));
    EXPECT_NEAR(o.AscendingNode, 10 * std::numbers::pi / 180, 1e-6);
    EXPECT_NEAR(o.Inclination, 20 * std::numbers::pi / 180, 1e-6);
    EXPECT_NEAR(o.SemiMajorAxis, 0.005f, 1e-8);
    EXPECT_EQ(o.Epoch, 2451545.5);
    EXPECT_EQ(o.WriteText("\t"),
              "\tSemiMajorAxisKM 747989\n\tEccentricity 0.25\n\tInclination 20\n\tAscendingNode 10\n"
              "\tArgOfPericenter 30\n\tMeanAnomaly 45\n\tPeriodD 700\n\tEpoch 2.45155E+06\n");
    o.Period = 800;
    o.SemiMajorAxis = 1.5f;
    EXPECT_NE(o.WriteText("").find("SemiMajorAxis 1.5\n"), std::string::npos);
    EXPECT_NE(o.WriteText("").find("Period 2.19028\n"), std::string::npos);
    OrbitElements none;
    EXPECT_EQ(none.WriteText(""), "");

    const char* longText = "ascendingNode 10 longOfPericenter 50 meanLongitude 100 period 2";
    CVReader r2;
    r2.OpenMemory("orbit2", longText, std::strlen(longText));
    OrbitElements l;
    while (r2.NextToken(key) == TOKEN_IDENTIFIER) ASSERT_TRUE(l.ReadKey(&r2, key));
    EXPECT_NEAR(l.ArgOfPericentre, 40 * std::numbers::pi / 180, 1e-6);
    EXPECT_NEAR(l.MeanAnomaly, 50 * std::numbers::pi / 180, 1e-6);
    EXPECT_FLOAT_EQ(l.Period, 730.5f);
}

// Every keyword, in any case, sets its own element; words that only look
// like one (a letter more or less, another first letter) are not taken.
TEST(Orbit, EveryKeywordInAnyCase) {
    struct Case {
        const char* text;
        float OrbitElements::*element;
        double expected;
    };
    const double deg = std::numbers::pi / 180;
    const Case cases[] = {
        {"semiMajorAxis 2", &OrbitElements::SemiMajorAxis, 2},
        {"ORBITRAD 3", &OrbitElements::SemiMajorAxis, 3},
        {"semimajoraxiskm 149597870", &OrbitElements::SemiMajorAxis, 1},
        {"PericenterDistance 0.5", &OrbitElements::Pericentre, 0.5},
        {"pericenterDistanceKM 74798935", &OrbitElements::Pericentre, 0.5},
        {"ECCENTRICITY 0.125", &OrbitElements::Eccentricity, 0.125},
        {"Inclination 30", &OrbitElements::Inclination, 30 * deg},
        {"ascendingnode 40", &OrbitElements::AscendingNode, 40 * deg},
        {"ArgOfPericenter 50", &OrbitElements::ArgOfPericentre, 50 * deg},
        {"LONGOFPERICENTER 60", &OrbitElements::ArgOfPericentre, 60 * deg},
        {"MeanAnomaly 70", &OrbitElements::MeanAnomaly, 70 * deg},
        {"orbitalPos 80", &OrbitElements::MeanAnomaly, 80 * deg},
        {"meanlongitude 90", &OrbitElements::MeanAnomaly, 90 * deg},
        {"PERIOD 2", &OrbitElements::Period, 730.5},
        {"PeriodD 100", &OrbitElements::Period, 100},
        {"yearLength 200", &OrbitElements::Period, 200},
    };
    char key[TOKEN_BUFFER_SIZE];
    for (const Case& c : cases) {
        CVReader r;
        r.OpenMemory("orbit", c.text, std::strlen(c.text));
        ASSERT_EQ(r.NextToken(key), TOKEN_IDENTIFIER);
        OrbitElements o;
        ASSERT_TRUE(o.ReadKey(&r, key)) << c.text;
        EXPECT_NEAR(o.*c.element, c.expected, 1e-6 * (1 + c.expected)) << c.text;
    }
    OrbitElements o;
    for (const char* near : {"periods", "perio", "epochs", "Epoc", "semiMajorAxisK", "OrbitRadius", "xeriod",
                             "OrbitOrients", "pericenterDistanceK", ""})
        EXPECT_FALSE(o.ReadKey(nullptr, near)) << near;
    CVReader e;
    e.OpenMemory("epoch", "EPOCH 12.5", 10);
    ASSERT_EQ(e.NextToken(key), TOKEN_IDENTIFIER);
    ASSERT_TRUE(o.ReadKey(&e, key));
    EXPECT_EQ(o.Epoch, 12.5);
}

// Values printf writes as words keep that form in the written elements.
TEST(Orbit, WrittenFormOfNonFiniteValues) {
    OrbitElements o;
    o.SemiMajorAxis = 2;
    o.Eccentricity = INFINITY;
    o.Period = 100;
    o.Epoch = NAN;
    EXPECT_EQ(o.WriteText(""), "SemiMajorAxis 2\nEccentricity INF\nPeriodD 100\nEpoch NAN\n");
}

TEST(Orbit, RotationElements) {
    RotationElements r;
    // No precession: the axis sits at half a turn plus its longitude.
    Matrix4 m = r.MatrixAtTime(0);
    Vector3 x = TransformNormal({1, 0, 0}, m);
    EXPECT_NEAR(x.x, -1, 1e-6);
    r.SpinRate = static_cast<float>(std::numbers::pi);  // half a turn per day
    Vector3 spun = TransformNormal({1, 0, 0}, r.MatrixAtTime(1));
    EXPECT_NEAR(spun.x, 1, 1e-5);
    r.Precession0 = 10;
    r.Precession1 = 0;  // no cycle length: no precession rather than NaN
    Vector3 v = TransformNormal({1, 0, 0}, r.MatrixAtTime(3));
    EXPECT_TRUE(std::isfinite(v.x));
}

}  // namespace
