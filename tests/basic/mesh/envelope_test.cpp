// Key-frame envelopes: key shapes, outside-range behaviours, tangents and
// two-dimensional Bezier intervals against values worked out by hand.

#include <gtest/gtest.h>

#include <vector>

#include "basic/mesh/envelope.h"

namespace {

// Checks envelope evaluation against hand-worked values. Tests describe a curve as rows of K, and
// Fill turns the rows into a linked list of keys with a behaviour for each side, which
// EvalEnvelope then samples at one time. The later tests also build keys through SetKey and call
// EnvelopeRange directly, to pin down degenerate input and the count of spans it reports.
struct K {
    float time, value;
    int shape = ksLinear;
    float t = 0, c = 0, b = 0;
    // For Hermite and Bezier keys p[1] is the outgoing tangent; for 2D Bezier keys p[0], p[1]
    // offset the incoming handle in time and value, and p[2], p[3] the outgoing one.
    float p[4] = {0, 0, 0, 0};
};

// Clearing first lets one envelope serve many cases. A failed ASSERT_TRUE leaves only this
// function, so the caller would go on with a partly filled envelope.
void Fill(Envelope& e, const std::vector<K>& keys, int pre, int post) {
    e.Clear();
    e.Pre = pre;
    e.Post = post;
    for (const K& k : keys) {
        auto* n = new EnvelopeKey;
        n->Time = k.time;
        n->Value = k.value;
        n->Shape = k.shape;
        n->Tension = k.t, n->Continuity = k.c, n->Bias = k.b;
        for (int i = 0; i < 4; ++i) n->P[i] = k.p[i];
        ASSERT_TRUE(e.AppendKey(n));
    }
}

}  // namespace

TEST(Envelope, ShapesAndBehaviours) {
    const std::vector<K> line = {{0, 1}, {10, 3}};
    const std::vector<K> line5 = {{5, 0}, {15, 10}};
    const std::vector<K> tcb3 = {{0, 0, ksTCB}, {1, 1, ksTCB}, {2, 0, ksTCB}};
    // Halfway, the Hermite weight of the outgoing tangent is 0.125, so a tangent of 2 between two
    // zero values gives 0.25.
    const std::vector<K> hermite = {{0, 0, ksHermite, 0, 0, 0, {0, 2, 0, 0}}, {1, 0, ksHermite}};
    const std::vector<K> bezier = {{0, 0, ksBezier, 0, 0, 0, {0, 2, 0, 0}}, {1, 0, ksBezier}};
    // An interval takes the shape of the key that ends it, so this one holds 1 until time 10,
    // while stepFirst stays linear.
    const std::vector<K> stepped = {{0, 1}, {10, 3, ksStepped}};
    const std::vector<K> stepFirst = {{0, 1, ksStepped}, {10, 3, ksLinear}};
    // Handles at the thirds: X(u) is linear, so time 5 is u = 0.5.
    const std::vector<K> bez2d = {{0, 0, ksBezier2D, 0, 0, 0, {0, 0, 10.0f / 3, 2}},
                                  {10, 3, ksBezier2D, 0, 0, 0, {-10.0f / 3, 0, 10.0f / 3, 1}}};
    // Rows testing one side pass 1 for the other. For the 2D Bezier the control values are 0, 2,
    // 3, 3, so u = 0.5 gives (0 + 6 + 9 + 3) / 8 = 2.25.
    struct Case {
        const char* what;
        const std::vector<K>* keys;
        int pre, post;
        float time, expected;
    } cases[] = {
        {"inside a linear interval", &line, 1, 1, 5, 2},
        {"at the first key", &line, 0, 0, 0, 1},
        {"at the last key no post-behaviour", &line, 0, 0, 10, 3},
        {"reset after", &line, 1, ebReset, 11, 0},
        {"reset before", &line, ebReset, 1, -1, 0},
        {"constant after", &line, 1, ebConstant, 11, 3},
        {"constant before", &line, ebConstant, 1, -1, 1},
        {"offset repeat after", &line, 1, ebOffsetRepeat, 25, 2 + 4},
        {"offset repeat before", &line, ebOffsetRepeat, 1, -5, 2 - 2},
        {"oscillate 12 reads 8", &line, 1, ebOscillate, 12, 2.6f},
        {"oscillate 15 reads 5", &line, 1, ebOscillate, 15, 2},
        {"oscillate 25 reads 5", &line, 1, ebOscillate, 25, 2},
        {"oscillate -3 reads 3", &line, ebOscillate, 1, -3, 1.6f},
        {"repeat 17 reads 12", &line5, 1, ebRepeat, 17, 7},
        {"repeat 2 reads 7", &line5, ebRepeat, 1, 2, 2},
        {"linear after a linear key", &line, 1, ebLinear, 15, 4},
        {"linear before a linear key", &line, ebLinear, 1, -5, 0},
        {"linear after a stepped key", &stepped, 1, ebLinear, 20, 3},
        {"stepped holds before its key", &stepped, 1, 1, 9.99f, 1},
        {"stepped at its key", &stepped, 1, 1, 10, 3},
        {"the second key's shape decides", &stepFirst, 1, 1, 5, 2},
        {"TCB with a next key", &tcb3, 1, 1, 0.5f, 0.625f},
        {"Hermite tangents", &hermite, 1, 1, 0.5f, 0.25f},
        {"Bezier as Hermite", &bezier, 1, 1, 0.5f, 0.25f},
        {"2D Bezier at the middle", &bez2d, 1, 1, 5, 2.25f},
        {"2D Bezier at a quarter", &bez2d, 1, 1, 2.5f, 1.3125f},
        {"linear after a 2D Bezier key", &bez2d, 1, ebLinear, 12, 3.3f},
    };
    Envelope e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(e, *c.keys, c.pre, c.post);
        // The tolerance leaves room for the 2D Bezier, whose parameter is found by bisection.
        EXPECT_NEAR(EvalEnvelope(&e, c.time), c.expected, 2e-4f);
    }
}

TEST(Envelope, NoKeysOneKeyAndRange) {
    Envelope e;
    EXPECT_EQ(EvalEnvelope(&e, 3), 0.0f);
    // Reset would give 0 outside the keys, so reading 7 on both sides shows that a single key
    // overrides the behaviours.
    e.Pre = e.Post = ebReset;
    e.SetKey(2, 7);
    for (float t : {-10.0f, 2.0f, 10.0f}) EXPECT_EQ(EvalEnvelope(&e, t), 7.0f);
    // SetKey keeps the order and replaces a key at an equal time.
    e.SetKey(1, 5);
    e.SetKey(2, 9);
    EXPECT_EQ(e.KeyCount, 2);
    EXPECT_EQ(e.First->Time, 1.0f);
    EXPECT_EQ(e.First->Next->Value, 9.0f);
    struct R {
        float v, w;
        int n;
    } ranges[] = {{25, 5, 2}, {-5, 5, -1}, {15, 5, 1}, {7, 7, 0}};
    // The count is rounded down, not towards zero: -5 is 5 plus -1 spans of 10. Starting n at 99
    // proves that a count of 0 is really written.
    for (const R& r : ranges) {
        int32_t n = 99;
        EXPECT_FLOAT_EQ(EnvelopeRange(r.v, 0, 10, &n), r.w);
        EXPECT_EQ(n, r.n) << r.v;
    }
    // An empty range has no span to divide by; it yields its start and a count of 0.
    int32_t n = 5;
    EXPECT_EQ(EnvelopeRange(3, 4, 4, &n), 4.0f);
    EXPECT_EQ(n, 0);
}

// Behaviours outside 0 to 5 continue the curve; the bisection of a 2D
// Bezier ends even where float precision cannot reach the tolerance.
TEST(Envelope, UnknownBehavioursAndBoundedSearch) {
    Envelope e;
    Fill(e, {{0, 1}, {10, 3}}, 9, 9);
    EXPECT_NEAR(EvalEnvelope(&e, -5), 0.0f, 1e-5);  // the first interval continued
    EXPECT_NEAR(EvalEnvelope(&e, 20), 3.0f, 1e-5);  // no next key: the last value
    // Floats near 1e6 are 0.0625 apart, so this interval of 0.5 holds just eight steps.
    Fill(e, {{1e6f, 0, ksBezier2D, 0, 0, 0, {0, 0, 1, 1}}, {1e6f + 0.5f, 1, ksBezier2D, 0, 0, 0, {-5, 0, 0, 0}}}, 1, 1);
    const float v = EvalEnvelope(&e, 1e6f + 0.25f);
    // Only NaN differs from itself; returning from the search at all is the other half of the
    // check.
    EXPECT_TRUE(v == v);
}
