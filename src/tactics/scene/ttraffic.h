#pragma once
// Three small scene objects of the battle, each kept in a list of the scene
// and stepped by the scene's Process:
// - TTraffic keeps a set of stations busy with boats flying between them.
// - TLRFleet is the visible long-range jump of a ship: a glow that travels
//   between far space and the battle; for an arriving ship it takes the ship
//   out of the battle for the flight and brings it in at the end.
// - TTransmission is a flickering beam between two ships with its sounds.
// Each unlinks itself from its scene list when deleted; the scene deletes
// what is left with it. Their saved forms are the TTRAFFIC and TLRFLEET
// blocks of a battle state (a transmission is not saved).
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"
#include "engine/camera/camerarig.h"
#include "script/vars.h"

class CVFile;
class CVReader;
class SEfx;
class SScanner;
class TScene;
class TShip;

// ---------------------------------------------------------------- traffic

class TTraffic : public Vars {
public:
    ~TTraffic() override;
    const char* GetTypeName() override { return "traffic"; }
    const char* GetName() override { return "traffic"; }
    // "traffic" 1.
    bool GetVar(const char* name, float& value) override;
    // Joins the scene's traffic list. True.
    bool Init(TScene* scene);
    // Adds a station (nothing for null or one already in the list).
    void AddStation(TShip* ship);
    // Forgets a station that leaves the battle.
    void RemoveStation(const TShip* ship);
    // Every Time seconds (3 to 6, drawn anew): counts the boats underway
    // between the stations and, while fewer than Density fly, one station
    // drawn at random sends a boat to another (or itself).
    void Tick(float dt);
    // The boats underway (counting stops at Density): not docked, carried
    // by a boat shot whose target is one of the stations.
    int CountUnderway() const;

    // The TTRAFFIC block at the indent: "VARS", "Ship 0x%08X" per station,
    // "Density", "Time", "END" one TAB deeper.
    void WriteState(CVFile* file, const std::string& indent);
    // The body after "TTRAFFIC" up to "END"; faults are input errors.
    void LoadState(CVReader* reader);

    TScene* Scene = nullptr;
    std::vector<TShip*> Ships;
    int32_t Density = 0;
    float Time = 0;
};

// Steps every traffic of the scene.
void TickTraffic(TScene* scene, float dt);
// Makes a traffic of the scene from the block whose keyword was just read.
TTraffic* ReadTrafficBlock(TScene* scene, CVReader* reader);
// The ship goes (deleted or taken out of the battle): no traffic keeps it
// as a station, no long-range fleet brings it in.
void ForgetShipInTraffic(TScene* scene, const TShip* ship);

// ---------------------------------------------------------------- long-range fleets

class TLRFleet {
public:
    // The fleet's list entry and its jump glow, without a flight (the
    // battle-state reader sets the rest).
    bool Init(TScene* scene);
    // Plans the flight along direction and the side direction direction1.
    // Without a ship a departure: from the near point out to the far point
    // in 20 s. With a ship an arrival: the ship faces against direction and
    // leaves the battle; the glow flies the last 30 % of a 20 to 22 s flight
    // in, and at its end the ship comes back, detected by every race, and
    // runs the arrival phase of its long-range drive.
    bool Init(TScene* scene, const Vector3& direction, const Vector3& direction1, TShip* ship);
    // Advances the flight; false once it is over (the caller deletes it).
    bool Tick(float dt);
    ~TLRFleet();

    // The TLRFLEET block: "Direction", "InShip", "MvPos" (316 bytes) and
    // "END" one TAB deeper.
    void WriteState(CVFile* file, const std::string& indent);
    void LoadState(CVReader* reader);

    TScene* Scene = nullptr;
    Vector3 Direction{0, 0, 1};
    TShip* InShip = nullptr;
    SEfx* Efx = nullptr;  // the jump glow (one reference), or null without effects
    CamMotion MvPos;
    uint8_t SoundOn = 0;  // the arrival sound played
    Vector3 Position{0, 0, 0};  // where the glow is

private:
    bool Attach(TScene* scene);
};

// Steps every long-range fleet of the scene and deletes the finished ones.
void TickLRFleets(TScene* scene, float dt);
TLRFleet* ReadLRFleetBlock(TScene* scene, CVReader* reader);

// ---------------------------------------------------------------- transmissions

// A transmission beam from ship From to ship To for Time seconds of battle
// time; the beam flickers on and off. Each ship takes part in at most one.
class TTransmission {
public:
    // Plays the end sound.
    ~TTransmission();
    // Ends any transmission that From or To is part of, then shows the beam
    // and plays the start sound. False when the beam cannot be set up
    // (nothing is linked then).
    bool Init(TScene* scene, TShip* from, TShip* to, float seconds);
    // False once the time has run out (the scene deletes it then).
    bool Tick(float dt);
    bool Involves(const TShip* ship) const { return ship && (ship == From || ship == To); }
    bool BeamOn() const;

    TScene* Scene = nullptr;
    TShip* From = nullptr;
    TShip* To = nullptr;
    float Time = 0;
    float Flicker = 0;
    SScanner* Beam = nullptr;
};

// Creates a transmission between two ships (ending theirs); null on failure.
TTransmission* StartTransmission(TScene* scene, TShip* from, TShip* to, float seconds);
// Steps every transmission of the scene and deletes the ones that ended.
void TickTransmissions(TScene* scene, float dt);
// Ends every transmission a ship is part of (the ship goes away).
void EndTransmissionsOf(TScene* scene, const TShip* ship);

// Binds the script built-ins "startTraffic" (selection, density),
// "endTraffic" (traffic), "setLongRangeDir" (ship, direction) and
// "longRangeArrive" (ship).
bool RegisterTrafficBuiltins();
