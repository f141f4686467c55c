#pragma once
// Room maths: the angle constants every subsystem shares (single precision,
// radians). One definition here instead of a copy per file, so that files
// compiled together in a batch (the unity build) do not clash.

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 2.0f * kPi;
inline constexpr float kHalfPi = 0.5f * kPi;
// One degree in radians.
inline constexpr float kDegree = kPi / 180.0f;
