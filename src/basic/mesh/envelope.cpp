/*
 * Stores an animated value as keys in a doubly linked list sorted by time, and evaluates it at any
 * time. Evaluation first treats times outside the keys according to the envelope's Pre or Post
 * behaviour, which either answers directly or moves the time back among the keys, perhaps with a
 * value offset. It then finds the two surrounding keys and interpolates by the shape of the later
 * one. Hermite-type shapes take their tangents from EnvelopeOutgoing and EnvelopeIncoming, while
 * two-dimensional Bezier segments are solved for the curve parameter by bisection.
 */
#include "basic/mesh/envelope.h"

#include <cmath>

// ---- keys ---------------------------------------------------------------------

EnvelopeKey* Envelope::SetKey(float time, float value) {
    // The walk stops at the first key not earlier than time, with prev just before it. An exact
    // match only changes the value and keeps the key's shape and parameters; otherwise the new key
    // goes between the two, which keeps times ascending and distinct.
    EnvelopeKey* prev = nullptr;
    EnvelopeKey* k = First;
    while (k && k->Time < time) prev = k, k = k->Next;
    if (k && k->Time == time) {
        k->Value = value;
        return k;
    }
    auto* n = new EnvelopeKey;
    n->Time = time;
    n->Value = value;
    n->Prev = prev;
    n->Next = k;
    if (prev) prev->Next = n;
    else First = n;
    if (k) k->Prev = n;
    ++KeyCount;
    return n;
}

// On success the envelope takes over the key, and Clear will delete it. On false the key is
// untouched and still belongs to the caller.
bool Envelope::AppendKey(EnvelopeKey* key) {
    EnvelopeKey* last = First;
    while (last && last->Next) last = last->Next;
    // Written as a negation so that a NaN time is refused too, as well as one equal to or earlier
    // than the last.
    if (last && !(key->Time > last->Time)) return false;
    key->Prev = last;
    key->Next = nullptr;
    if (last) last->Next = key;
    else First = key;
    ++KeyCount;
    return true;
}

// Pointers handed out by SetKey or passed to AppendKey are dangling after this.
void Envelope::Clear() {
    for (EnvelopeKey* k = First; k;) {
        EnvelopeKey* n = k->Next;
        delete k;
        k = n;
    }
    First = nullptr;
    KeyCount = 0;
}

// ---- helpers --------------------------------------------------------------------

// The floor of a quotient, taken in double precision and returned as a float.
static float FloorQuotient(float a, float b) { return float(std::floor(double(a) / double(b))); }

// Returns low plus the remainder of v over the range length, and reports how many whole lengths
// were taken off. For the range 0 to 10, v = 25 gives 5 with 2 wraps, and v = -3 gives 7 with -1.
float EnvelopeRange(float v, float low, float high, int32_t* wraps) {
    const float r = high - low;
    if (r == 0.0f) {
        if (wraps) *wraps = 0;
        return low;
    }
    const float w = low + v - r * FloorQuotient(v, r);
    // The quotient is a whole number apart from float error, so half a unit away from zero makes
    // the truncation round to the nearest count.
    const float h = w > v ? 0.5f : -0.5f;
    if (wraps) *wraps = -int32_t(std::trunc((w - v) / r + h));
    return w;
}

// Tangent on leaving k0, expressed as a value change over the whole segment rather than per unit
// of time. With a previous key it is scaled by this segment's share of the time between the
// neighbours. Linear, stepped and two-dimensional Bezier keys give a flat tangent of 0.
float EnvelopeOutgoing(const EnvelopeKey* k0, const EnvelopeKey* k1) {
    const float d = k1->Value - k0->Value;
    const EnvelopeKey* p0 = k0->Prev;
    switch (k0->Shape) {
    case ksTCB: {
        // With all three parameters at 0, both weights are 1. Keys at times 0, 10, 20 with values
        // 0, 2, 6 then leave the middle one with 0.5 * (2 + 4) = 3.
        const float a = (1.0f - k0->Tension) * (1.0f + k0->Continuity) * (1.0f + k0->Bias);
        const float b = (1.0f - k0->Tension) * (1.0f - k0->Continuity) * (1.0f - k0->Bias);
        if (p0) return ((k1->Time - k0->Time) / (k1->Time - p0->Time)) * (a * (k0->Value - p0->Value) + b * d);
        return ((a + b) / 2.0f) * d;
    }
    case ksHermite:
    case ksBezier:
        if (p0) return k0->P[1] * ((k1->Time - k0->Time) / (k1->Time - p0->Time));
        return k0->P[1];
    default: return 0.0f;
    }
}

// The counterpart for arriving at k1, looking ahead to the next key instead of back. Manual
// tangents come from P[0] here and from P[1] on the outgoing side.
float EnvelopeIncoming(const EnvelopeKey* k0, const EnvelopeKey* k1) {
    const float d = k1->Value - k0->Value;
    const EnvelopeKey* n1 = k1->Next;
    switch (k1->Shape) {
    case ksTCB: {
        // Continuity has the opposite sign to the outgoing case for the same neighbour, so a
        // nonzero value makes the two tangents of a key differ and puts a corner there.
        const float a = (1.0f - k1->Tension) * (1.0f + k1->Continuity) * (1.0f - k1->Bias);
        const float b = (1.0f - k1->Tension) * (1.0f - k1->Continuity) * (1.0f + k1->Bias);
        if (n1) return (a * (n1->Value - k1->Value) + b * d) * ((k1->Time - k0->Time) / (n1->Time - k0->Time));
        return ((a + b) / 2.0f) * d;
    }
    case ksHermite:
    case ksBezier:
        if (n1) return k1->P[0] * ((k1->Time - k0->Time) / (n1->Time - k0->Time));
        return k1->P[0];
    default: return 0.0f;
    }
}

// Cubic over four control points in power form.
static float Cubic(const float c[4], float u) {
    const float cc = 3.0f * (c[1] - c[0]);
    const float b = 3.0f * (c[2] - c[1]) - cc;
    const float a = c[3] - c[0] - cc - b;
    return a * u * u * u + b * u * u + cc * u + c[0];
}

// Float precision cannot always bring the curve within the tolerance (large
// times, a time beyond the handles); the search stops after this many
// halvings and keeps the last parameter.
static constexpr int kMaxHalvings = 64;

// Bisects for the curve parameter, not a time, at which x reaches time to within 0.0001. It relies
// on x rising between low and high and on the answer lying between them.
float Bez2Time(float low, float high, const float x[4], float time) {
    float u = low + (high - low) / 2.0f;
    for (int i = 0; i < kMaxHalvings && std::fabs(time - Cubic(x, u)) > 0.0001f; ++i) {
        if (time < Cubic(x, u)) high = u;
        else low = u;
        u = low + (high - low) / 2.0f;
    }
    return u;
}

float Bez2Value(const EnvelopeKey* k0, const EnvelopeKey* k1, float time) {
    // Handles are offsets from their own key: P[2] and P[3] leave k0, P[0] and P[1] arrive at k1,
    // each as time then value. When k0 has another shape, its handle is placed a third of the way
    // along its tangent, the usual Hermite to Bezier conversion.
    const float x[4] = {k0->Time,
                        k0->Time + (k0->Shape == ksBezier2D ? k0->P[2] : (k1->Time - k0->Time) / 3.0f),
                        k1->Time + k1->P[0], k1->Time};
    const float y[4] = {k0->Value,
                        k0->Value + (k0->Shape == ksBezier2D ? k0->P[3] : EnvelopeOutgoing(k0, k1) / 3.0f),
                        k1->Value + k1->P[1], k1->Value};
    // The midpoint is tried first and decides which half to search. With x at 0, 1, 2, 3 and time
    // 0.75, the midpoint is 1.5, so the lower half is searched and u = 0.25 fits at once.
    float u = 0.5f;
    const float xm = Cubic(x, 0.5f);
    if (std::fabs(time - xm) > 0.0001f) {
        float low = 0.0f, high = 1.0f;
        if (time < xm) high = 0.5f;
        else low = 0.5f;
        u = Bez2Time(low, high, x, time);
    }
    return Cubic(y, u);
}

// ---- evaluation -------------------------------------------------------------------

float EvalEnvelope(const Envelope* env, float time) {
    if (!env || env->KeyCount <= 0 || !env->First) return 0.0f;
    const EnvelopeKey* s = env->First;
    // A single key holds its value at all times, before any Pre or Post behaviour is considered.
    if (env->KeyCount == 1 || !s->Next) return s->Value;
    const EnvelopeKey* e = s;
    while (e->Next) e = e->Next;
    float offset = 0.0f;

    const bool before = time < s->Time;
    const bool after = !before && time > e->Time;
    if (before || after) {
        const int32_t behaviour = before ? env->Pre : env->Post;
        switch (behaviour) {
        case ebReset: return 0.0f;
        case ebConstant: return before ? s->Value : e->Value;
        case ebRepeat: {
            const float r = e->Time - s->Time;
            if (r == 0.0f) time = s->Time;
            else time = s->Time + time - r * FloorQuotient(time, r);
            break;
        }
        case ebOscillate: {
            int32_t n = 0;
            time = EnvelopeRange(time, s->Time, e->Time, &n);
            // Odd passes run backwards. With keys from 0 to 10, time 13 becomes 3 after one wrap
            // and is mirrored to 7.
            if (n % 2 != 0) time = e->Time - s->Time - time;
            break;
        }
        case ebOffsetRepeat: {
            int32_t n = 0;
            time = EnvelopeRange(time, s->Time, e->Time, &n);
            // Each repetition starts where the last one ended. If the value rises by 4 over times
            // 0 to 10, time 25 is read at 5 with 8 added.
            offset = float(n) * (e->Value - s->Value);
            break;
        }
        case ebLinear:
            if (before) {
                const EnvelopeKey* n = s->Next;
                switch (s->Shape) {
                case ksTCB:
                case ksHermite:
                // The tangent spans the whole segment, so dividing by the segment's duration turns
                // it into a slope per unit of time.
                case ksBezier: return s->Value + (time - s->Time) * EnvelopeOutgoing(s, n) / (n->Time - s->Time);
                case ksLinear: return n->Value + (time - n->Time) * (s->Value - n->Value) / (s->Time - n->Time);
                case ksStepped: return s->Value;
                case ksBezier2D: return s->Value + (time - s->Time) * (s->P[1] - s->P[3]) / (s->P[0] - s->P[2]);
                default: break;
                }
            } else {
                const EnvelopeKey* p = e->Prev;
                switch (e->Shape) {
                case ksTCB:
                case ksHermite:
                case ksBezier: return e->Value + (time - e->Time) * EnvelopeIncoming(p, e) / (e->Time - p->Time);
                case ksLinear: return p->Value + (time - p->Time) * (e->Value - p->Value) / (e->Time - p->Time);
                case ksStepped: return e->Value;
                case ksBezier2D: return e->Value + (time - e->Time) * (e->P[3] - e->P[1]) / (e->P[2] - e->P[0]);
                default: break;
                }
            }
            break;
        default: break;
        }
    }

    const EnvelopeKey* k0 = s;
    while (k0->Next && time > k0->Next->Time) k0 = k0->Next;
    const EnvelopeKey* k1 = k0->Next;
    // Only a behaviour outside 0 to 5, or an oscillation mirrored past the
    // last key, gets here without a next key: such times hold the last value.
    if (!k1) return k0->Value + offset;
    if (time == k0->Time) return k0->Value + offset;
    // Needed for stepped segments, which would otherwise still show the earlier key's value at the
    // moment the later key takes effect.
    if (time == k1->Time) return k1->Value + offset;
    const float u = (time - k0->Time) / (k1->Time - k0->Time);
    // The later key's shape rules the segment; the earlier key's shape matters only through its
    // outgoing tangent or handle.
    switch (k1->Shape) {
    case ksTCB:
    case ksHermite:
    case ksBezier: {
        // Hermite weights: h1 and h2 blend the key values and sum to 1, h3 and h4 weight the
        // tangents. At u = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
        const float h2 = 3.0f * u * u - 2.0f * u * u * u;
        const float h1 = 1.0f - h2;
        const float h4 = u * u * u - u * u;
        const float h3 = h4 - u * u + u;
        return h1 * k0->Value + h2 * k1->Value + h3 * EnvelopeOutgoing(k0, k1) + h4 * EnvelopeIncoming(k0, k1) +
               offset;
    }
    case ksLinear: return k0->Value + u * (k1->Value - k0->Value) + offset;
    case ksStepped: return k0->Value + offset;
    case ksBezier2D: return Bez2Value(k0, k1, time) + offset;
    default: return offset;
    }
}
