#pragma once
// What every family of the game's built-in library shares: fetching and
// checking arguments (the converters), the report of a bad argument, the
// current object of a call, the preconditions (battle scene, mission,
// system view, movie, server) and the host's state records.
//
// Rules all bodies follow:
// - A rejected argument is reported through ScriptError with its 0-based
//   index (the report shows "Parameter <index + 1>: <reason>") unless the
//   parameter-check counter (paramCheckOff / paramCheckOn) is above 0; the
//   body then returns 0 and changes nothing.
// - Whole numbers are truncated toward zero before any range test (2.7 is
//   2, -0.9 is 0); NaN and infinities are never whole numbers.
// - An object argument is a float whose bit pattern is an object id; a
//   value at or below 0xEFFFFFFF, or an id no live object has, is no object.
// - The current object of a call is its pool; a pool of the wrong kind is
//   reported like a bad argument with index -1 (shown as parameter 0).
// - A missing precondition is a script error naming it ("No battle scene",
//   "No active mission", "No system view", "No movie", "No server"), never
//   the assertion box; the body returns 0.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/function.h"

class ExpElement;
class Vars;
class TArea;
class TDevice;
class TFormation;
class TGate;
class TScene;
class TShield;
class TShip;
class TWeapon;
class UEntity;
class UMission;

// ---------------------------------------------------------------- reports

// Reports a rejected argument (index -1: the current object) unless the
// parameter-check counter suppresses reports. Always returns false, so a
// converter can `return Reject(...)`.
bool Reject(ExpElement* E, Vars* pool, int paramIndex, const char* reason);

// ---------------------------------------------------------------- numbers

// A float as a whole number truncated toward zero; false for NaN,
// infinities and values outside the 32-bit range.
bool TruncateWhole(float value, int32_t* out);
// Argument i evaluated and truncated; false (no report) when it is not a
// whole number in lo..hi.
bool EvalWholeInRange(ExpElement* E, Vars* pool, int i, int32_t lo, int32_t hi, int32_t* out);
// Argument i evaluated and truncated, any whole number; NaN and infinities
// give `fallback`.
int32_t EvalWhole(ExpElement* E, Vars* pool, int i, int32_t fallback = 0);
// Argument i as a flag (any value but 0.0 is true).
bool EvalFlag(ExpElement* E, Vars* pool, int i);
// Argument i evaluated; "Not a finite number" for NaN and infinities (a
// time, angle, distance or factor that would poison the state it enters).
bool EvalFiniteParam(ExpElement* E, Vars* pool, int i, float* out);
// A string literal's text when argument i is written as one; "" for any
// other expression (a variable or a number raises no event).
std::string LiteralText(ExpElement* E, int i);

// ---------------------------------------------------------------- objects

// The object argument i refers to, or null (no report).
Vars* EvalObject(ExpElement* E, Vars* pool, int i);
// The universe object behind a script object: the object itself for a
// universe object, the campaign ship of a battle ship; null otherwise.
UEntity* GetEntity(Vars* object);
// Argument i's universe object; "Not a universe object" when it is no
// object or has none.
bool EvalEntityParam(ExpElement* E, Vars* pool, int i, UEntity** out);
// As EvalEntityParam, and the universe object must be of `kind` (a
// UEntityType; derived types count): "Not the expected object type".
bool EvalEntityOfKindParam(ExpElement* E, Vars* pool, int i, int kind, UEntity** out);
// The current object's universe object (index -1 reports).
bool CurrentEntity(ExpElement* E, Vars* pool, UEntity** out);
bool CurrentEntityOfKind(ExpElement* E, Vars* pool, int kind, UEntity** out);
// The current object as a battle ship: "Not a ship" (index -1).
bool CurrentShip(ExpElement* E, Vars* pool, TShip** out);

// ---------------------------------------------------------------- converters

// The battle-object converters. Each evaluates its argument (index 0 where
// no index is given), reports the exact reason and returns false on failure.
// allowNone: a value that is no object gives true with *out null.
bool EvalSceneObjectParam(ExpElement* E, Vars* pool, int i, bool allowNone, Vars** out);  // "Not a scene object"
bool EvalDeviceParam(ExpElement* E, Vars* pool, TDevice** out);                          // "Not a device"
bool EvalWeaponParam(ExpElement* E, Vars* pool, TWeapon** out);                          // "Not a weapon"
bool EvalShieldParam(ExpElement* E, Vars* pool, TShield** out);                          // "Not a shield"
bool EvalFormationParam(ExpElement* E, Vars* pool, TFormation** out);                    // "Not a formation"
bool EvalGateParam(ExpElement* E, Vars* pool, TGate** out);                              // "Not a gate"
// The ship rule: argument i refers to a battle ship ("Not a ship").
bool EvalShipParam(ExpElement* E, Vars* pool, int i, TShip** out);
// 1..399, defined in the universe ("Invalid ship type").
bool EvalShipTypeParam(ExpElement* E, Vars* pool, int32_t* out);
// 1..249, defined in the universe ("Invalid ship class").
bool EvalShipClassParam(ExpElement* E, Vars* pool, int i, int32_t* out);
// 1..5 ("Invalid range").
bool EvalRangeParam(ExpElement* E, Vars* pool, int i, int32_t* out);
// 0..19: the battle scene's area record ("Invalid area index"; without a
// battle scene "No battle scene").
bool EvalAreaParam(ExpElement* E, Vars* pool, int i, TArea** out);
// The area number alone (0..19), for callers that need no scene.
bool EvalAreaIndexParam(ExpElement* E, Vars* pool, int i, int32_t* out);
// 0 (no race) or 1..64 defined in the universe ("Invalid race ID").
bool EvalRaceParam(ExpElement* E, Vars* pool, int i, int32_t* out);

// ---------------------------------------------------------------- texts

// Argument i evaluated as text (a string literal's text or a string value
// object's; empty otherwise).
std::string EvalText(ExpElement* E, Vars* pool, int i);
// Argument i taken as written, not evaluated: a string literal's text or
// an identifier's name without pool prefix; "" for the number 0 (no name)
// and for any other expression.
std::string WrittenName(ExpElement* E, int i);
// The date "%04u.%2u.%2u." (year, month, day, each followed by a point) as
// a day count of the calendar; false when the text does not match in full
// or names no day (month 0 or 13, day 32 ...).
bool ParseScriptDate(const std::string& text, double* days);
// A script name that becomes part of a file path (briefing, movie, mesh):
// refused with "Invalid name" when empty, too long, or holding "..", a
// drive letter, an absolute path or a separator.
bool EvalFileNameParam(ExpElement* E, Vars* pool, int i, std::string* out);
// The test EvalFileNameParam makes, without a report.
bool IsScriptFileName(const std::string& name);

// ---------------------------------------------------------------- preconditions

// Each reports "No battle scene" / "No active mission" / "No system view"
// (index -1) and returns null when the state is missing.
TScene* RequireBattle(ExpElement* E, Vars* pool);
UMission* RequireMission(ExpElement* E, Vars* pool);
bool RequireSystemView(ExpElement* E, Vars* pool);
// A precondition reported by name: Reject(E, pool, -1, what).
bool Missing(ExpElement* E, Vars* pool, const char* what);

// ---------------------------------------------------------------- host records

// Appends one state record for the clients to the host's outgoing state
// buffer (a length byte and the record) while the host's game is open;
// nothing otherwise. Records longer than 255 bytes are refused with a log
// line. True when appended.
bool AppendHostState(const uint8_t* record, size_t size);

// ---------------------------------------------------------------- binding

// One body for the catalogue: the script name, the signature count of the
// overload (-1 any, -2 pairs) and the body.
struct BuiltinBinding {
    const char* name;
    int32_t count;
    BuiltinBody body;
};
// Binds every body of a family's table; false when one found no
// descriptor (each failure is logged with its name).
bool BindBuiltins(const BuiltinBinding* table, size_t count);
template <size_t N>
bool BindBuiltins(const BuiltinBinding (&table)[N]) {
    return BindBuiltins(table, N);
}
