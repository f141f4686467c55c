#pragma once
// Random values in a range, drawn from either sequence of platform/random.h
// the same way wherever they are needed.

#include "platform/random.h"

// A value in [a, b) from the main sequence: a + (b - a) * Rand15Fraction().
inline float RandomBetween(float a, float b) { return a + (b - a) * Rand15Fraction(); }

// A value in [a, b) from the shown-only sequence (wobbles and flickers of
// what a scene only shows): a + (b - a) * VisualRand15Fraction().
inline float VisualRandomBetween(float a, float b) { return a + (b - a) * VisualRand15Fraction(); }
