#pragma once
// Room sensors: what each race knows of the ships in a battle and how it
// labels them, and the scanner weapon.
//
// - tdetection.cpp: the scan pass (TShip::PrepareScan, ScanShip,
//   UpdateDetection), per-race knowledge, blinding, the detection events,
//   warnings and records, MakeFullyKnown / MakeKnownTo, entrenchment.
// - tlabels.cpp: race letters, markers at the last known position that the
//   race's ships aim at instead, captions and caption colours.
// - tinscription.cpp: the hull inscription (name and hull number painted
//   into the hull's 256 x 64 texture) and its repainting after a device
//   reset.
// - tscanner.h / tscanner.cpp: the scanner weapon's beam, charging factor
//   and scan results.
// The per-ship state lives in TShip (its sensors block). Main thread only.

#include <cstddef>
#include <cstdint>

class TBattle;
class TShip;
class SInscriptionText;

// The scene's scan pass: sensor values of every eligible ship, observers
// strongest first, probes keeping their targets, then every ship's
// per-race decision. Nothing while the scene's scanning is off.
void RunScanPass(TBattle* battle);

// The per-race ships that observe, strongest first (the pass's order);
// exposed for tests and the AI.
bool ScanObserverFirst(const TShip* a, const TShip* b);

// Probes hold detection of their targets this pass: a hook the craft room
// fills (it walks its probe craft and sets KeepDetected on each target for
// the probe's race). Null: no probes.
using TProbeKeepHook = void (*)(TBattle* battle);
void SetProbeKeepHook(TProbeKeepHook hook);

// The unit AI's target turned from one ship to another within a ship (a
// race lost sight of `from`, or found it again): a hook the ai room fills.
using TAITargetSwapHook = void (*)(TShip* ship, TShip* from, TShip* to);
void SetAITargetSwapHook(TAITargetSwapHook hook);

// The hull number of a display name: the XOR of the little-endian 16-bit
// values of every overlapping pair of characters ("AB" -> 0x4241).
uint16_t HullNumberOf(const char* name);
// The class's hull-number format applied to number (modulo 1000 is the
// caller's): written bounded into out; a format that is not exactly one
// integer conversion prints the plain number instead.
void FormatHullNumber(const char* format, int number, char* out, size_t size);
// Prints the two lines of a hull inscription (the name in capitals, the
// hull number in the class's format) with the layer's pen.
bool PaintInscription(SInscriptionText& pen, const char* name, const char* format);
// Before the ship's mesh is drawn: its inscription parts show this ship's
// texture (the mesh is shared by the class).
void BindInscription(TShip* ship);
// The ship goes: its inscription texture and device-reset link.
void ForgetInscription(TShip* ship);
