#pragma once
// The value built-ins: texts, vectors, rotations, transforms and colours.
// Each yields a new value object (or a number) and never changes an
// existing one. The catalogue registers them (catalogue.h); the strict
// readers below are also for the built-in library of the game.
// Main thread only.

#include "script/function.h"
#include "script/values.h"

// Parameter i as a value object of one kind, or null after the script error
// "Not a vector" / "Not a rotation" / "Not a transformation" / "Not a color"
// (silent while the parameter-check counter is above 0).
VVector* GetVectorParam(ExpElement* E, Vars* pool, int i);
VRotation* GetRotationParam(ExpElement* E, Vars* pool, int i);
VXForm* GetXFormParam(ExpElement* E, Vars* pool, int i);
VColor* GetColorParam(ExpElement* E, Vars* pool, int i);

// A float truncated toward zero as the game's processor does it: values
// outside the 32-bit range (and NaN) give INT32_MIN.
int32_t ScriptTruncInt(float v);

// Text limits of snum and snumpad (characters, without the end mark).
constexpr int kSnumMax = 107;
constexpr int kSnumpadMax = 103;

struct BuiltinRow {
    const char* name;
    const char* signature;  // letters N S A V W; "" none; "..." any; "pairs"
    BuiltinBody body;
};
// The 51 value built-ins in registration order.
const BuiltinRow* ValueBuiltinRows(int& count);
