#pragma once
// Key-frame envelopes: one animated scalar channel as a list of keys (a
// value at a time, a curve shape per key) with a rule for times before the
// first key and after the last. The shapes and the outside-range behaviours
// are numbered as LightWave numbers them, so channels converted from scenes
// keep their meaning. Used by the animated mesh nodes and the camera tracks
// of engine movies. All arithmetic is single precision.
//
// EvalEnvelope is pure (no allocation, no state) and may be called from any
// thread on an envelope nobody changes at the same time.

#include <cstdint>

enum EnvelopeShape : int32_t {
    ksTCB = 0,
    ksHermite = 1,
    ksBezier = 2,
    ksLinear = 3,
    ksStepped = 4,
    ksBezier2D = 5,
};

enum EnvelopeBehaviour : int32_t {
    ebReset = 0,
    ebConstant = 1,
    ebRepeat = 2,
    ebOscillate = 3,
    ebOffsetRepeat = 4,
    ebLinear = 5,
};

struct EnvelopeKey {
    EnvelopeKey* Next = nullptr;
    EnvelopeKey* Prev = nullptr;
    float Value = 0;
    float Time = 0;
    int32_t Shape = ksTCB;
    float Tension = 0, Continuity = 0, Bias = 0;
    // Shapes 1 and 2: P[0] incoming, P[1] outgoing tangent. Shape 5: P[0],
    // P[1] time and value offsets of the incoming handle, P[2], P[3] of the
    // outgoing handle.
    float P[4] = {0, 0, 0, 0};
};

// Keys in strictly increasing time, doubly linked; the envelope owns them.
struct Envelope {
    EnvelopeKey* First = nullptr;
    int32_t KeyCount = 0;
    int32_t Pre = ebConstant;
    int32_t Post = ebConstant;

    Envelope() = default;
    ~Envelope() { Clear(); }
    Envelope(const Envelope&) = delete;
    Envelope& operator=(const Envelope&) = delete;

    // Inserts a key (every field zero but value and time: a TCB key with
    // tension, continuity and bias 0) keeping the time order; a key at an
    // equal time has its value replaced. Returns the key.
    EnvelopeKey* SetKey(float time, float value);
    // Appends a key made by the caller after the last one; false (and the
    // key not taken) when its time does not follow the last key's.
    bool AppendKey(EnvelopeKey* key);
    void Clear();
};

float EvalEnvelope(const Envelope* envelope, float time);
// The value wrapped into [low, high] and the whole periods it moved by.
float EnvelopeRange(float value, float low, float high, int32_t* wraps);
// Outgoing tangent of k0 on the interval k0..k1 (value units over the interval).
float EnvelopeOutgoing(const EnvelopeKey* k0, const EnvelopeKey* k1);
// Incoming tangent of k1 on the interval k0..k1.
float EnvelopeIncoming(const EnvelopeKey* k0, const EnvelopeKey* k1);
// The curve parameter in [low, high] whose time is `time` (bisection).
float Bez2Time(float low, float high, const float x[4], float time);
// Value of a two-dimensional Bezier interval at a time.
float Bez2Value(const EnvelopeKey* k0, const EnvelopeKey* k1, float time);
