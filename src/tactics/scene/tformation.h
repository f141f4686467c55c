#pragma once
// The scene's group objects: formations (ships that move together, made by
// jump-ins, gate departures and arrangements), scripted traffic and
// transmission beams between two ships. The scene owns all three kinds in
// its chains; each unlinks itself when deleted. How a formation flies is
// the unit AI's (not built yet: Start and Update say so); what is built
// here is their construction, membership and lifetime.
// Main thread only.

#include <string>
#include <vector>

#include "basic/maths/commonmath.h"
#include "script/vars.h"

class SScanner;
class TGate;
class TScene;
class TShip;

class TFormation : public Vars {
public:
    ~TFormation() override;
    const char* GetTypeName() override { return "formation"; }
    const char* GetName() override { return Name.empty() ? "formation" : Name.c_str(); }
    TFormation* AsTFormation() override { return this; }
    // The leader's position, or the zero vector without ships.
    ScriptVector GetPosition() override;

    // Links the formation into the scene's chain. True.
    bool Init(TScene* scene);
    // A ship joins (leaving the formation it was in); false when it is
    // already a member.
    bool AddShip(TShip* ship);
    void RemoveShip(TShip* ship);
    bool Contains(const TShip* ship) const;
    void Start();
    void Update(float dt);
    void SetDestination(const Vector3& point);

    TScene* Scene = nullptr;
    std::string Name;
    std::vector<TShip*> Ships;
    int32_t Kind = 0;
    TGate* Gate = nullptr;
    float Speed = 0;
    bool Leaving = false, Temporary = false, Started = false;
    bool HasDestination = false;
    Vector3 Destination{0, 0, 0};
};

// The formation a ship is in, or null.
TFormation* FormationOf(TScene* scene, const TShip* ship);

class TTraffic : public Vars {
public:
    ~TTraffic() override;
    const char* GetTypeName() override { return "traffic"; }
    const char* GetName() override { return "traffic"; }
    bool GetVar(const char* name, float& value) override;
    bool Init(TScene* scene);

    TScene* Scene = nullptr;
    std::vector<TShip*> Ships;
    float Density = 0;
};

// A transmission beam from ship A to ship B for a duration of battle time.
class TTransmission {
public:
    ~TTransmission();
    // Ends any transmission that A or B is part of, then shows the beam.
    // False when the beam cannot be set up (nothing is linked then).
    bool Init(TScene* scene, TShip* a, TShip* b, float duration);
    // False once the duration has run out (the scene deletes it then).
    bool Tick(float dt);
    bool Involves(const TShip* ship) const { return ship && (ship == A || ship == B); }

    TScene* Scene = nullptr;
    TShip* A = nullptr;
    TShip* B = nullptr;
    float Left = 0;
    float BlinkTimer = 0;
    SScanner* Beam = nullptr;
};

// Creates a transmission between two ships (ending theirs); null on failure.
TTransmission* StartTransmission(TScene* scene, TShip* a, TShip* b, float duration);
// Steps every transmission of the scene and deletes the ones that ended.
void TickTransmissions(TScene* scene, float dt);
// Ends every transmission a ship is part of (the ship goes away).
void EndTransmissionsOf(TScene* scene, const TShip* ship);
