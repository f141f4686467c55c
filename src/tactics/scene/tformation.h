#pragma once
// Formations: ships that move together behind one leader and one maneuver,
// made by jump-ins, gate departures, scripts and arrangements. The scene
// owns them in its chain; each unlinks itself when deleted. A formation
// chooses its leader and maneuver, hands out start delays once every member
// holds its place, takes its members through an entry gate or out of an
// exit gate, and places an arriving fleet from a placement record. The
// flight itself is the unit AI's; FormationSteering is the ship motion's
// part. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"
#include "script/vars.h"

class CVFile;
class CVReader;
class TDevice;
class TGate;
class TScene;
class TShip;
struct ManeuverRecord;

// The 2200-byte placement record of an arriving fleet (and a formation's
// pipe exit). Byte offsets of the header and of the 21 ship entries.
namespace placement {
constexpr size_t kSize = 2200;
constexpr size_t kSetFlag = 0, kDirMode = 4, kPipeExit = 8, kExitPos = 76, kExitDir = 88;
constexpr size_t kEntries = 100, kEntrySize = 100, kEntryCount = 21;
// Within an entry.
constexpr size_t kUsed = 0, kName = 1, kNameSize = 64, kLeader = 65, kShipType = 68, kShipClass = 72,
                 kPos = 76, kAngles = 88;
// Members Arrange places; further members keep their place (logged).
constexpr size_t kMaxPlaced = 30;

struct Entry {
    bool Used = false, Leader = false;
    std::string Name;
    int32_t ShipType = 0, ShipClass = 0;
    Vector3 Position{0, 0, 0}, Angles{0, 0, 0};
};
// Little-endian fields of a record.
int32_t ReadInt(const uint8_t* p);
Vector3 ReadVector(const uint8_t* p);
void WriteVector(uint8_t* p, const Vector3& v);
// Reads and writes entry i (0..20) of a record, little-endian.
Entry ReadEntry(const uint8_t* record, size_t i);
void WriteEntry(uint8_t* record, size_t i, const Entry& e);
}  // namespace placement

// Maneuvers of the universe's table with a meaning of their own.
constexpr int32_t kDefaultManeuver = 1, kGateDepartureManeuver = 5, kGateArrivalManeuver = 6;
// Number of formation colour slots of a scene.
constexpr int kFormationColours = 4;

class TFormation : public Vars {
public:
    ~TFormation() override;
    const char* GetTypeName() override { return "formation"; }
    // The maneuver's name, or "formation" without one (or a given name).
    const char* GetName() override;
    TFormation* AsTFormation() override { return this; }
    // The leader's position (the first member before a leader is chosen),
    // or the zero vector without ships.
    ScriptVector GetPosition() override;
    // "formation" 1, "maneuver" the maneuver number, "leader" the leader's
    // object id (0 without one).
    bool GetVar(const char* name, float& value) override;

    // Links the formation into the scene's chain and takes the first free
    // colour slot (ColorIndex -1 when all four are used). True.
    bool Init(TScene* scene);
    // A ship joins (leaving the formation it was in and its closing orders;
    // switches on its best engine when it has none); false when it is
    // already a member.
    bool AddShip(TShip* ship);
    // The ship leaves: its AI formation, maneuver, Formed flag, rift entry
    // and jump point are cleared; the requested device/leader forgotten
    // when they were its.
    void RemoveShip(TShip* ship);
    bool Contains(const TShip* ship) const;
    // Chooses leader and maneuver and starts the run. With recheck (every
    // 2 seconds from the tick) only when a member had to be removed.
    void Start(bool recheck = false);
    // One scene step: membership re-check, start delays in the energy
    // period steps, gate passage. False when the formation is done (empty,
    // or every member passed its gate): the caller deletes it.
    bool Tick(float dt);
    // The tick for callers that keep the formation themselves.
    void Update(float dt) { Tick(dt); }
    // Members other than the leader go to their formation places.
    void PutWings();
    // Places the members from a placement record (nothing when null or not
    // set).
    void Arrange(const uint8_t* record);
    // Releases the gates; "Unformed" when the formation was formed.
    void Unform();
    void SetDestination(const Vector3& point);
    // The TFORMATION block of a saved battle: the writer puts the blank
    // line, the header and the body; the reader takes the body up to
    // "END" (bad data ends loading through the input-error box). The
    // reader does not take a colour slot: the scene's reader made the
    // formation through Init first.
    void WriteState(CVFile* file, const std::string& indent);
    void LoadState(CVReader* reader);

    TScene* Scene = nullptr;
    std::string Name;
    std::vector<TShip*> Ships;
    int32_t Kind = 0;
    float Speed = 0;
    bool Leaving = false, Temporary = false;
    bool HasDestination = false;
    Vector3 Destination{0, 0, 0};

    // What was asked for; Start picks from these. ForDevice: a device
    // whose type names the maneuver (its ship leads while it works).
    TDevice* ForDevice = nullptr;
    TShip* ForLeader = nullptr;
    int32_t ForManeuver = 0;  // 0 none, else 1..9
    TGate* ForGate = nullptr;
    float OutDelay = 0;
    // Set by the jump built-in for the scene's jump code.
    Vars* LocalTarget = nullptr;
    bool ExpressJump = false;
    int32_t TargetEntry = 0;
    // What Start chose.
    TShip* Leader = nullptr;
    TDevice* Device = nullptr;  // the leader's device giving the maneuver
    int32_t Maneuver = 0;
    int32_t ColorIndex = -1;  // 0..3, -1 without a slot
    float Radius = 0;
    bool Started = false, Formed = false;
    int32_t NumStartShips = 0;
    TGate* Gate = nullptr;     // entry gate in use
    TGate* OutGate = nullptr;  // exit gate in use
    uint8_t PipeExit[placement::kSize] = {};
    float ArrangeTime = 0;
    bool GateOpen = false, OutGateOpen = false;
    // The entry gate was made by this formation (it goes with it).
    bool GateMade = false;

private:
    const ManeuverRecord* ManeuverRec() const;
    void RaiseFormed(bool formed);
    TShip* PlacedLeader() const;
    bool MakeDepartureGate();
    void PassEntryGate();
    void RotateArrival(const uint8_t* record);
};

// The formation a ship is in, or null.
TFormation* FormationOf(TScene* scene, const TShip* ship);
// The ship leads its formation through the formation's entry gate.
bool LeadsFormationThroughGate(const TShip* ship);
// The ship leaves its formation, which starts again without it (a
// formation's leader only when `leader` is set).
void LeaveFormation(TShip* ship, bool leader);
// Steps every formation of the scene and deletes those that are done.
void TickFormations(TScene* scene, float dt);
// The battle state's TFORMATION blocks: a new formation of the scene
// reads the body after the header; every formation writes its block.
TFormation* ReadFormationBlock(TScene* scene, CVReader* reader);
void WriteSceneFormations(TScene* scene, CVFile* file, const std::string& indent);
// The scene's pipe jump (TScene::JumpThroughPipe): the ships leave the
// battle for the pipe; their placement record gets an entry for each (by
// name, the leader flagged) that puts them at the exit as they stood at
// the entry. TickPipeJumps brings them out of a wormhole at the exit once
// their time in the pipe has run (JumpShipsIn with the record); a ship
// that goes meanwhile is forgotten. The TPIPEJUMP block of a saved battle
// ("Ship" per ship, "Time", "Record" in hexadecimal bytes, "END").
void PipeJumpIn(TScene* scene, const std::vector<TShip*>& ships, TShip* leader, const uint8_t* record);
void TickPipeJumps(TScene* scene, float dt);
void ForgetShipInPipes(TScene* scene, const TShip* ship);
void WritePipeJumps(TScene* scene, CVFile* file, const std::string& indent);
void ReadPipeJumpBlock(TScene* scene, CVReader* reader);
// The ship motion's formation step, after the steering field's influences
// were cleared: a leader with an entry gate heads for its waiting point
// 2000 beyond the gate and holds its place there; a leader without one
// holds its place; a member holds it near its formation slot.
void FormationSteering(TShip* ship);
// The ship's part in its formation's run, every frame: its place flag at
// gates, its jump point, its start delay, its gate progress and rift
// entry, and the two channel effects to its gate or leader (both dropped
// outside a run).
void StepFormationJump(TShip* ship, float dt);
