#pragma once
// Saved object references and timer records of the battle state. A saved
// reference is an object id written "0x%08X" (0: none); the readers turn it
// back into the object of the expected kind or stop loading with an input
// error naming the file and line: "No object", "Object not found", "Not a
// weapon", "Not a gate", "Not an engine", "Not a device", besides the
// tokenizer's "Unexpected end of file" and "Not an integer".
// The TIMER block is the saved form of one script timer of a pool.
#include <cstdint>
#include <string>

class CVFile;
class CVReader;
class TDevice;
class TEngine;
class TGate;
class TWeapon;
class Vars;
struct ScriptTimer;

// The object id that follows, not looked up (0: none).
uint32_t ReadObjectId(CVReader* reader);
// The object of the id that follows; 0 gives null, or "No object" unless
// allowNone.
Vars* ReadObjectRef(CVReader* reader, bool allowNone);
TWeapon* ReadWeaponRef(CVReader* reader);
TGate* ReadGateRef(CVReader* reader);
TEngine* ReadEngineRef(CVReader* reader);
TDevice* ReadDeviceRef(CVReader* reader);

// The TIMER block of a timer at the indent (TAB characters): a blank line,
// "TIMER", its Name, Time and VARS block one TAB deeper, "END".
void WriteTimer(const ScriptTimer& timer, CVFile* file, const std::string& indent);
// Reads a TIMER block body (after "TIMER") up to "END" or the end of the
// data into the timer; true.
bool ReadTimer(ScriptTimer* timer, CVReader* reader);
