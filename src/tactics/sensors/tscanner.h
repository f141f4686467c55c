#pragma once
// The scanner weapon's beam (TScanner) and what the weapons room calls for
// scanner weapons: creation and release of the beam, its requested state in
// the weapon's tick, the charging factor, a new target, and the scan
// results when the weapon is full. Main thread only.

#include <cstdint>

#include "engine/crafts/sscanner.h"

class TWeapon;
class DSoundSrc;
class UEntity;

class TScanner : public SScanner {
public:
    static constexpr int kBeams = 23;
    explicit TScanner(TWeapon* weapon) : Weapon(weapon) {}
    ~TScanner() override;
    void Update(float dt) override;
    // Releases the loop sound (destruction and tests).
    void ReleaseLoop();

    TWeapon* Weapon = nullptr;
    bool Requested = false;
    float Closedness = 1.0f;  // 1 closed (hidden), 0 open
    float Offsets[kBeams][3] = {};
    bool WasOn = false;
    DSoundSrc* Loop = nullptr;
    float BeamOpacity = 0, BeamWidth = 1.5f;  // the look of the last update
    bool LoopMissingLogged = false;  // the loop sound was unavailable once
};

// The beam of a weapon (null when it has none).
TScanner* ScannerOf(const TWeapon* weapon);
// The weapon's creation: makes the beam, fully closed; false when the beam
// entity cannot be made.
bool ScannerCreate(TWeapon* weapon);
// The weapon's destruction: the loop sound, then the beam.
void ScannerRelease(TWeapon* weapon);
// The weapon's tick: the requested state from shield, cloak, switch, target
// and range; an open beam does not hold energy.
void ScannerTick(TWeapon* weapon);
// Switched off: the beam is no longer requested.
void ScannerSwitchedOff(TWeapon* weapon);
// A new target closes the beam fully.
void ScannerRetarget(TWeapon* weapon);
// The charging factor applied to amount; the energy taken (0 while the beam
// is not open or there is no target).
float ScannerAddEnergy(TWeapon* weapon, float amount);
// The weapon's "fire": theory, secret and gate results.
void ScannerScanTarget(TWeapon* weapon);
// The theory points a campaign object still offers to scanners: the least
// of its points, its tech category's limit and the theory's points left.
int AvailTheoryPointsOf(const UEntity* entity);
