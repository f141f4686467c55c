/*
 * Runs groups of ships that fly and jump together. TickFormations ticks each formation of a scene
 * and deletes one when its Tick returns false. Start settles leader, device, maneuver and gates;
 * after that the run goes through fields on the ships: FormationSteering and StepFormationJump set
 * State.Formed and move FormTime and JumpProgress, and Tick reads them to open gates and to see
 * when the jump is over. Init links a formation into Scene->Formations and the destructor unlinks
 * it; FormationOf searches that list, so Init must come first. Arrange sets starting places from a
 * byte record, while WriteState and LoadState keep a formation as a TFORMATION text block.
 */
#include "tactics/scene/tformation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/render/dutils.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "engine/holes/sslit.h"
#include "platform/random.h"
#include "tactics/ai/taidecmaker.h"
#include "script/scriptfiles.h"
#include "script/scriptio.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/scene/tscene.h"
#include "tactics/devices/tdevice.h"
#include "tactics/shipmotion/tmotion.h"
#include "tactics/ship/trefs.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "tactics/weapons/tsupport.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

namespace {
// Takes out the first match and deletes nothing; a list without the item stays as it is.
template <class T>
void EraseOne(std::vector<T*>& list, const T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}
}  // namespace

// ---------------------------------------------------------------- placement records

namespace placement {
namespace {
// The low byte comes first whatever the host's byte order, and p needs no alignment: bytes 01 02
// 00 00 give 513.
int32_t Get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
// Shifting the unsigned value writes a negative number as its bit pattern: -2 becomes FE FF FF FF.
void Put32(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}
// memcpy moves the bits unchanged; reading the integer through a float pointer would break the
// aliasing rules.
float GetF(const uint8_t* p) {
    const int32_t bits = Get32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
void PutF(uint8_t* p, float f) {
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(p, bits);
}
Vector3 GetV(const uint8_t* p) { return Vector3{GetF(p), GetF(p + 4), GetF(p + 8)}; }
void PutV(uint8_t* p, const Vector3& v) {
    PutF(p, v.x);
    PutF(p + 4, v.y);
    PutF(p + 8, v.z);
}
}  // namespace

int32_t ReadInt(const uint8_t* p) { return Get32(p); }
Vector3 ReadVector(const uint8_t* p) { return GetV(p); }
void WriteVector(uint8_t* p, const Vector3& v) { PutV(p, v); }

// Entries lie kEntrySize apart from kEntries on. The index is not checked, so the caller keeps it
// below the record's entry count.
Entry ReadEntry(const uint8_t* record, size_t i) {
    const uint8_t* e = record + kEntries + kEntrySize * i;
    Entry out;
    out.Used = e[kUsed] != 0;
    // strnlen stops at the end of the field, so a name that fills it without a closing zero is
    // still read within bounds.
    out.Name.assign(reinterpret_cast<const char*>(e + kName), strnlen(reinterpret_cast<const char*>(e + kName), kNameSize));
    out.Leader = e[kLeader] != 0;
    out.ShipType = Get32(e + kShipType);
    out.ShipClass = Get32(e + kShipClass);
    out.Position = GetV(e + kPos);
    out.Angles = GetV(e + kAngles);
    return out;
}

void WriteEntry(uint8_t* record, size_t i, const Entry& in) {
    uint8_t* e = record + kEntries + kEntrySize * i;
    // Clearing first leaves zeros in the bytes no field covers and behind a short name.
    std::memset(e, 0, kEntrySize);
    e[kUsed] = in.Used;
    // One byte fewer than the field is copied, so the last one stays zero; longer names are cut.
    std::memcpy(e + kName, in.Name.data(), std::min(in.Name.size(), kNameSize - 1));
    e[kLeader] = in.Leader;
    Put32(e + kShipType, in.ShipType);
    Put32(e + kShipClass, in.ShipClass);
    PutV(e + kPos, in.Position);
    PutV(e + kAngles, in.Angles);
}
}  // namespace placement

// ---------------------------------------------------------------- formations

namespace {
// Start loads this into ArrangeTime and Tick counts it down to the next recheck.
constexpr float kRecheckSeconds = 2.0f;
constexpr float kArrivalGateDistance = 2000.0f;
constexpr float kDepartureGateDistance = 2000.0f;
constexpr float kArrivalRoll = 1.0471976f;  // 60 degrees
constexpr float kOutGateOpenAt = 0.5f;       // leader's start delay left
constexpr float kOutGateCloseDelay = 3.0f;
constexpr float kGateWaitDistance = 2000.0f;  // a departing leader waits this far out of its gate
constexpr float kKmPerAU = 149597870.0f;

// Pitch and yaw (radians) that face along a direction.
Vector3 AnglesOf(const Vector3& d, float roll) {
    // Pitch comes from y and yaw from x and z, so +z gives yaw 0 and +x gives yaw 90 degrees. The
    // clamp keeps a y rounded just above 1 from turning asinf into NaN.
    const Vector3 n = NormalizedVector(d);
    return Vector3{asinf(std::clamp(n.y, -1.0f, 1.0f)), atan2f(n.x, n.z), roll};
}

// The universe ship's position wins over WorldPos whenever there is a universe ship.
Vector3 ShipPlace(const TShip* s) { return s->uShip ? s->uShip->Position : s->WorldPos; }
Vector3 ShipAngles(const TShip* s) { return s->uShip ? s->uShip->Orientation : Vector3{0, 0, 0}; }

// The forward axis of a ship's heading.
Vector3 ForwardOf(const TShip* s) {
    Matrix4 m;
    EulerToMatrix(&m, Vector3{0, 0, 0}, ShipAngles(s));
    // The third matrix row is the ship's own z axis expressed in the world.
    return Vector3{m.m[2][0], m.m[2][1], m.m[2][2]};
}

// A user less for an opened gate (the last one starts its closing).
void ReleaseGate(TGate* gate, float delay) {
    if (gate->UseCount > 0) gate->CloseAfter(delay);
}
}  // namespace

// RemoveShip shortens Ships on each pass, which ends the loop. It also clears Leader when that
// member goes, so RaiseFormed finds no leader during Unform and sends nothing.
TFormation::~TFormation() {
    while (!Ships.empty()) RemoveShip(Ships.front());
    Unform();
    if (Scene) {
        EraseOne(Scene->Formations, this);
        // A formation without a slot holds -1 and must not free one that belongs to another.
        if (ColorIndex >= 0 && ColorIndex < kFormationColours) Scene->FormationColourUsed[ColorIndex] = 0;
    }
}

const char* TFormation::GetName() {
    // The result points into Name, the maneuver table or a literal, so it should not be kept past
    // a change of Name.
    if (!Name.empty()) return Name.c_str();
    const ManeuverRecord* m = ManeuverRec();
    return m && m->Name[0] ? m->Name : "formation";
}

ScriptVector TFormation::GetPosition() {
    if (Leader) return Leader->GetPosition();
    if (Ships.empty()) return {};
    return Ships.front()->GetPosition();
}

// The formation's own names are tried first and hide stored variables of the same name. Ids and
// numbers go out as floats.
bool TFormation::GetVar(const char* name, float& value) {
    if (strcasecmp(name, "formation") == 0) {
        value = 1;
        return true;
    }
    if (strcasecmp(name, "maneuver") == 0) {
        value = float(Maneuver);
        return true;
    }
    if (strcasecmp(name, "leader") == 0) {
        value = float(Vars::IdOrZero(Leader));
        return true;
    }
    return Vars::GetVar(name, value);
}

// Call it once before AddShip or Start, which both use Scene. The destructor undoes the list entry
// and the colour slot.
bool TFormation::Init(TScene* scene) {
    Scene = scene;
    scene->Formations.push_back(this);
    // The first free colour slot; a formation past the fourth has none
    // (and so frees none when it goes).
    ColorIndex = -1;
    for (int i = 0; i < kFormationColours; ++i)
        if (!scene->FormationColourUsed[i]) {
            scene->FormationColourUsed[i] = 1;
            ColorIndex = i;
            break;
        }
    return true;
}

// Returns false for null or a ship that is already a member. A ship in another formation is taken
// out of that one first, so it is not listed in two.
bool TFormation::AddShip(TShip* ship) {
    if (!ship || Contains(ship)) return false;
    if (TFormation* old = FormationOf(Scene, ship)) {
        old->RemoveShip(ship);
        old->ArrangeTime = 0;  // the old formation restarts on its next tick
    }
    ship->ClearClosing();
    Ships.push_back(ship);
    if (!ship->Engine) ship->ActivateBestEngine();
    return true;
}

// Clears the ship's formation state and each pointer here that leads to the ship or its devices,
// so nothing refers to it after it is moved or deleted. The ship itself stays alive; a ship that
// is not a member is ignored.
void TFormation::RemoveShip(TShip* ship) {
    if (!Contains(ship)) return;
    if (ship->AIUnit) ship->AIUnit->LeaveFormation();
    ship->CurrentManeuver = 0;
    EraseOne(Ships, ship);
    ship->State.Formed = false;
    if (ship->RiftEntry) {
        // The entry closes by its own timer; dropping the pointer lets a later jump ask for a new
        // one.
        auto* entry = static_cast<SSlitEntry*>(ship->RiftEntry);
        entry->State = 3;  // closing over five seconds
        entry->Timer = 5.0f;
        ship->RiftEntry = nullptr;
    }
    ship->JumpPoint = nullptr;
    ship->Dirty = 1;
    if (ForDevice && ForDevice->Ship == ship) ForDevice = nullptr;
    if (Device && Device->Ship == ship) Device = nullptr;
    if (ForLeader == ship) ForLeader = nullptr;
    if (Leader == ship) Leader = nullptr;
}

bool TFormation::Contains(const TShip* ship) const {
    return std::find(Ships.begin(), Ships.end(), ship) != Ships.end();
}

// Maneuver 0 means none, so it gives null just like an id beyond the table; callers test for that.
const ManeuverRecord* TFormation::ManeuverRec() const {
    if (!Universe || Maneuver < 1 || Maneuver >= kManeuverCount) return nullptr;
    return &Universe->Maneuvers[Maneuver];
}

// A recheck drops unfit members and goes no further if there were none. Otherwise leader, device,
// maneuver, shape and gates are all settled afresh.
void TFormation::Start(bool recheck) {
    ArrangeTime = kRecheckSeconds;
    // Members the AI cannot fly are dropped (the mission editor keeps them).
    bool removed = false;
    // The hook may be unset, which counts as no editor.
    const bool editor = TGate::MissionEditorOpen && TGate::MissionEditorOpen();
    if (!editor)
        for (size_t i = 0; i < Ships.size();) {
            TShip* s = Ships[i];
            if (!s->AIUnit || (ForManeuver == 4 && !s->IsMobile())) {
                // The next member slides into slot i, so i moves on only when a ship stays.
                RemoveShip(s);
                removed = true;
            } else {
                ++i;
            }
        }
    // Everything below resets the run, so an unchanged formation must stop here or it would lose
    // its gate and its progress every two seconds.
    if (recheck && !removed) return;

    Leader = nullptr;
    Device = nullptr;
    Maneuver = ForManeuver;
    // A requested device names the maneuver; its ship leads while it works.
    if (ForDevice) {
        ForLeader = nullptr;
        const UDeviceType* type = ForDevice->DevType();
        const int m = type ? type->Maneuver : 0;
        // The device counts only if its ship is a member and its maneuver id is within the table;
        // otherwise the request is dropped.
        if (Contains(ForDevice->Ship) && m >= 1 && m < kManeuverCount) {
            Maneuver = ForManeuver = m;
            // A device with a non-zero condition still sets the maneuver, but the search below has
            // to find the leader.
            if (ForDevice->Condition == 0) {
                Leader = ForDevice->Ship;
                Device = ForDevice;
            }
        } else {
            ForDevice = nullptr;
        }
    }
    // A requested leader wins over the device search, so it leads even without a fitting device,
    // and Device stays null.
    if (!Leader && ForLeader && Contains(ForLeader)) {
        Leader = ForLeader;
    } else if (!Leader && Maneuver) {
        // The largest member with a working device for the maneuver.
        float best = -1;
        for (TShip* s : Ships) {
            TDevice* d = s->FindDeviceForManeuver(Maneuver);
            // Starting from -1 lets a ship of radius 0 qualify, and the strict test keeps the
            // earlier member on equal radius.
            if (d && s->Radius > best) {
                best = s->Radius;
                Leader = s;
                Device = d;
            }
        }
        // Without a requested leader these two maneuvers need a working device. They are cancelled
        // here and the default maneuver takes over below.
        if (!Leader && (Maneuver == 3 || Maneuver == 4)) Maneuver = ForManeuver = 0;
    }
    if (!Leader) {
        // The largest member leads; the earlier one on equal radius.
        for (TShip* s : Ships)
            if (!Leader || s->Radius > Leader->Radius) Leader = s;
        if (!Leader) return;
    }
    if (!Maneuver) Maneuver = kDefaultManeuver;
    const ManeuverRecord* rec = ManeuverRec();
    // A maneuver without a shape ends here, before Unform, so gates and the Started and Formed
    // flags keep their values.
    if (rec && rec->FormShape == 0) return;

    // Must come before Formed is cleared, since Unform sends "Unformed" only while it is set, and
    // before the gate pointers are overwritten, since it releases the old gates through them.
    Unform();
    Started = Formed = false;
    Radius = 0;
    for (TShip* s : Ships) {
        s->CurrentManeuver = Maneuver;
        // A departure switches to the cruise engine even if another one runs; other maneuvers only
        // start an engine where none is active.
        if (Maneuver == kGateDepartureManeuver)
            s->ActivateCruiseEngine();
        else if (!s->Engine)
            s->ActivateBestEngine();
    }
    // The leader's unit leads the shape; the others of its race follow.
    if (rec && Leader->AIUnit) {
        Leader->AIUnit->SetFormation(rec->FormShape, rec->FormType == 1 ? 1 : rec->FormType == 2 ? 2 : 0);
        TAIDecMaker* lead = Leader->AIUnit->DecMaker;
        // SetFormation has to come first, because followers are attached only to a decision maker
        // that leads.
        if (lead && lead->Formation.IsLeader)
            for (TShip* s : Ships) {
                // Members of another race stay in the formation but get no following order here.
                if (s == Leader || !s->AIUnit || !s->AIUnit->DecMaker || s->GetRaceIndex() != Leader->GetRaceIndex())
                    continue;
                // Following starts at the formation range of 10000; the
                // formation-keeping flag is off for an arrival.
                s->AIUnit->Follow(Leader->AIUnit, std::max(rec->FormDecayRad, 1.0f), rec->FormIntensity,
                                  Maneuver != kGateArrivalManeuver);
            }
    }
    if (Maneuver == kGateArrivalManeuver) {
        OutGate = ForGate;
        if (!OutGate) return;
        // An arrival wormhole puts the leader out by its own size: a radius of 200 gives 300.
        // Other gates use the fixed 2000.
        const float dist = OutGate->Kind == gkArrivalWormhole ? 1.5f * Leader->Radius : kArrivalGateDistance;
        const Vector3 at = VectorAdd(OutGate->Position, VectorScale(NormalizedVector(OutGate->Direction), dist));
        // The leader must be placed before PutWings, which copies its heading to the others.
        Leader->PutAt(at, AnglesOf(OutGate->Direction, kArrivalRoll));
        PutWings();
        // A stand-off value: Tick opens the exit gate once the leader's FormTime is 0.5 or less,
        // so 100 keeps it shut until Tick deals out the real delays.
        Leader->FormTime = 100;
    } else if (Maneuver == kGateDepartureManeuver) {
        Gate = ForGate;
        // With uQuarn set no gate is made and Gate stays null; JumpOut checks for that afterwards.
        if (!Gate && !Scene->uQuarn && !MakeDepartureGate()) return;
        if (Gate && Gate->Pipe) {
            // The far end of the pipe: a random point of its exit shell.
            std::memset(PipeExit, 0, sizeof PipeExit);
            PipeExit[placement::kSetFlag] = 1;
            PipeExit[placement::kPipeExit] = 1;
            const UPipe* pipe = Gate->Pipe;
            // Picks a distance between the two exit values: for 1000 and 3000, a fraction of 0.25
            // gives 1500.
            const float r = pipe->ExitValues[0] + Rand15Fraction() * (pipe->ExitValues[1] - pipe->ExitValues[0]);
            const Vector3 exit{pipe->Exit[0], pipe->Exit[1], pipe->Exit[2]};
            // The point is drawn once and kept in PipeExit, so all members share it and a saved
            // game keeps it.
            placement::WriteVector(PipeExit + placement::kExitPos, VectorAdd(exit, VectorScale(RandomUnitVector(), r)));
            placement::WriteVector(PipeExit + placement::kExitDir, RandomUnitVector());
        }
    }
}

// A hidden gate 2000 ahead of the leader, facing back at it; it goes with
// the formation.
bool TFormation::MakeDepartureGate() {
    // Needs Leader to be set already.
    const Vector3 forward = ForwardOf(Leader);
    auto* gate = new TGate;
    gate->Position = VectorAdd(ShipPlace(Leader), VectorScale(forward, kDepartureGateDistance));
    // The gate faces the leader so that the waiting point in FormationSteering falls where the
    // leader is now. With the leader at the origin heading along +z, the gate is at z = 2000
    // facing -z, and 2000 back from it is the origin.
    gate->Direction = VectorScale(forward, -1.0f);
    // Gate is assigned only after both calls succeed, so a failed one can be deleted here with
    // nothing pointing at it.
    if (!gate->Init(Scene, gkFormationJump) || !gate->MakeReady()) {
        delete gate;
        return false;
    }
    gate->SetShown(false);
    Gate = gate;
    // Tells Unform to delete the gate if it was never opened.
    GateMade = true;
    return true;
}

// Members without an AI unit have no slot to go to and stay where they are.
void TFormation::PutWings() {
    if (!Leader) return;
    const Vector3 heading = ShipAngles(Leader);
    for (TShip* s : Ships) {
        if (s == Leader || !s->AIUnit) continue;
        TAIDecMaker* dm = s->AIUnit->DecMaker;
        // A unit that leads a formation of its own has no place in this one.
        const Vector3 place = dm && !dm->Formation.IsLeader ? dm->Formation.SlotPoint(0) : Vector3{0, 0, 0};
        s->PutAt(place, heading);
    }
}

// The event is raised for the leader, so nothing is sent without one. A race index below 0 counts
// as 0.
void TFormation::RaiseFormed(bool formed) {
    if (!Scene->RaisesEvents || !Leader) return;
    VarTree args;
    args.SetVar("formation", float(Vars::IdOrZero(this)));
    Scene->RaiseRaceEvent(Leader, &args, formed ? "Formed" : "Unformed", std::max(0, Leader->GetRaceIndex()));
}

// Lets go of both gates and sends "Unformed" if the formation was formed. Formed itself is left
// for the caller to reset.
void TFormation::Unform() {
    if (Gate) {
        // An opened gate is released so that it can close. An unopened one is deleted if this
        // formation made it; a gate that was asked for and never opened is left alone.
        if (GateOpen)
            ReleaseGate(Gate, 0);
        else if (GateMade)
            delete Gate;
    }
    if (OutGate && OutGateOpen) ReleaseGate(OutGate, kOutGateCloseDelay);
    Gate = OutGate = nullptr;
    GateMade = false;
    GateOpen = OutGateOpen = false;
    if (Formed && Scene) RaiseFormed(false);
}

// Every member goes through the entry gate: into the pipe behind it, or
// out of the battle.
void TFormation::PassEntryGate() {
    // Works on a copy because RemoveShip shortens Ships during the loop.
    std::vector<TShip*> leaving = Ships;
    TGate* gate = Gate;
    const bool pipe = gate->Pipe && PipeExit[placement::kSetFlag];
    const Vector3 exit = placement::ReadVector(PipeExit + placement::kExitPos);
    const Vector3 exitDir = placement::ReadVector(PipeExit + placement::kExitDir);
    for (TShip* s : leaving) {
        // Measured before the ship moves. A ship 300 to one side of the entry comes out 300 to
        // that side of the exit; the offset is not turned to the exit heading.
        const Vector3 offset = VectorSub(ShipPlace(s), gate->Position);
        // The ship leaves first, so the formation holds no pointer to it when it is moved or
        // handed over for deletion.
        RemoveShip(s);
        if (pipe) {
            // The pipe lets them out at its far end, in the order they
            // went in and as far apart as they were at the entry.
            s->PutAt(VectorAdd(exit, offset), AnglesOf(exitDir, 0));
            continue;
        }
        s->DelEvent = 1;  // its deletion raises "JumpedOut"
        Scene->DeferDelete(s);
    }
}

// Returns false when no member is left, when all have gone through the entry gate or when all are
// out of the exit gate; TickFormations then deletes the formation.
bool TFormation::Tick(float dt) {
    if (Ships.empty()) return false;
    ArrangeTime -= dt;
    if (ArrangeTime <= 0) {
        Start(true);
        // The recheck may have dropped the last member.
        if (Ships.empty()) return false;
    }
    // Placement is judged only on period steps, while the gate checks below run on every tick.
    if (Scene->InPeriodStep) {
        bool placed = true, ready = true;
        for (TShip* s : Ships) {
            placed = placed && s->State.Formed;
            ready = ready && s->FormTime <= 0;
        }
        const bool old = Formed;
        Formed = false;
        // The first step with all members placed sets Started and deals out delays; a later step
        // sets Formed once the delays have run out. If one member loses its place, Started falls
        // back and the delays are drawn again.
        if (placed) {
            if (Started) {
                Formed = ready;
            } else {
                NumStartShips = int32_t(Ships.size());
                for (size_t i = 0; i < Ships.size(); ++i) {
                    TShip* s = Ships[i];
                    s->FormStartIndex = int32_t(i);
                    // The first member goes at once and the others follow 0.3 to 1 second later: a
                    // fraction of 0.5 gives 0.65. At an exit gate OutDelay is added, so 5 makes
                    // those 5 and 5.65.
                    s->FormTime = i == 0 ? 0 : 0.3f + 0.7f * Rand15Fraction();
                    if (OutGate) s->FormTime += OutDelay;
                    // Both directions take one and a half seconds after the delay: going in,
                    // progress climbs from -0.5 to 1; coming out, it falls from 1.5 to 0.
                    if (Gate)
                        s->JumpProgress = -0.5f;
                    else if (OutGate)
                        s->JumpProgress = 1.5f;
                }
                Started = true;
            }
        } else {
            Started = false;
        }
        // Sent only on a change, not on every step.
        if (Formed != old) RaiseFormed(Formed);
    }
    Radius = 0;
    if (Gate) {
        // GateOpen makes this happen once per run, even if Started drops and comes back.
        if (Started && !GateOpen) {
            GateOpen = true;
            Gate->SetShown(true);
            Gate->Open();
        }
        if (GateOpen) {
            bool through = true;
            // One ship that is not yet through holds back the whole formation.
            for (TShip* s : Ships) through = through && s->JumpProgress >= 1;
            if (through) {
                // This empties Ships, so the formation has nothing left to do.
                PassEntryGate();
                return false;
            }
        }
    }
    if (OutGate) {
        // The gate opens half a second before the leader starts: with 5 seconds of delay, 4.5
        // seconds into the run.
        if (!OutGateOpen && Leader && Leader->FormTime <= kOutGateOpenAt) {
            OutGate->SetShown(true);
            OutGate->Open();
            OutGateOpen = true;
            // The arriving ships are seen by every race present.
            if (!NetInSession())
                for (TShip* s : Ships) {
                    // The index is checked against both limits since it is used on two arrays.
                    for (int r = 0; r < TScene::kRaces && r < kShipRaces; ++r)
                        if (Scene->ShipsPerRace[r]) s->Detected[r] = 1;
                    s->DetectedFade = 0;
                }
        }
        if (OutGateOpen) {
            bool out = true;
            for (TShip* s : Ships) out = out && s->JumpProgress <= 0;
            if (out) {
                // A net client stays silent here.
                if (Scene->RaisesEvents && !NetIsClient())
                    for (TShip* s : Ships) Scene->RaiseRaceEvent(s, nullptr, "JumpedIn", std::max(0, s->GetRaceIndex()));
                // The formation is then deleted, and Unform closes the gate after the three-second
                // delay.
                return false;
            }
        }
    }
    return true;
}

// Members matched by each pass, up to the first kMaxPlaced members.
void TFormation::Arrange(const uint8_t* record) {
    using namespace placement;
    // A record without its set flag changes nothing.
    if (!record || !record[kSetFlag]) return;
    const size_t n = std::min(Ships.size(), kMaxPlaced);
    if (Ships.size() > kMaxPlaced)
        LogPrint("formation: %zu members, the placement covers the first %zu", Ships.size(), kMaxPlaced);
    // A ship taken by one pass is left alone by the later ones.
    std::vector<bool> placed(n, false);
    Entry entries[kEntryCount];
    for (size_t i = 0; i < kEntryCount; ++i) entries[i] = ReadEntry(record, i);
    auto put = [&](size_t m, const Entry& e, bool byName) {
        placed[m] = true;
        TShip* s = Ships[m];
        if (byName) {
            s->PutAt(e.Position, e.Angles);
        } else {
            s->SetTransform(e.Position, e.Angles);
            s->UpdateTree(0);
            s->Dirty = 1;
        }
    };
    // Searches in member order, so two entries for the same ship type place the first two unplaced
    // ships of that type.
    auto firstUnplaced = [&](auto&& match) -> int {
        for (size_t m = 0; m < n; ++m)
            if (!placed[m] && match(Ships[m])) return int(m);
        return -1;
    };
    // The passes run from the closest match to the loosest: name, leader, type, class. In another
    // order a type entry could take a ship that is named elsewhere.
    for (const Entry& e : entries)
        if (e.Used && !e.Name.empty()) {
            const int m = firstUnplaced([&](TShip* s) { return s->uShip && strcasecmp(s->uShip->Name.c_str(), e.Name.c_str()) == 0; });
            if (m >= 0) put(size_t(m), e, true);
        }
    TShip* leader = PlacedLeader();
    for (const Entry& e : entries)
        if (e.Used && e.Leader && leader) {
            const int m = firstUnplaced([&](TShip* s) { return s == leader; });
            if (m >= 0) put(size_t(m), e, false);
        }
    for (const Entry& e : entries)
        if (e.Used && e.ShipType) {
            const int m = firstUnplaced([&](TShip* s) { return s->uShip && s->uShip->ShipType && s->uShip->ShipType->ID == e.ShipType; });
            if (m >= 0) put(size_t(m), e, false);
        }
    for (const Entry& e : entries)
        if (e.Used && e.ShipClass) {
            const int m = firstUnplaced([&](TShip* s) { return s->uShip && s->uShip->Class && s->uShip->Class->ID == e.ShipClass; });
            if (m >= 0) put(size_t(m), e, false);
        }
    // The rest fly at their formation places behind the leader.
    if (leader) {
        // Read after the passes, so the others take the heading the leader was just given.
        const Vector3 heading = ShipAngles(leader);
        for (size_t m = 0; m < n; ++m) {
            TShip* s = Ships[m];
            if (placed[m] || s == leader || !s->AIUnit) continue;
            TAIDecMaker* dm = s->AIUnit->DecMaker;
            const Vector3 place = dm && !dm->Formation.IsLeader ? dm->Formation.SlotPoint(0) : Vector3{0, 0, 0};
            s->SetTransform(place, heading);
            s->UpdateTree(0);
            s->Dirty = 1;
        }
    }
    // Comes last because it turns the places set above.
    RotateArrival(record);
}

// The arrival direction of the record's mode turns the whole placement.
void TFormation::RotateArrival(const uint8_t* record) {
    // The size selects the kind of direction and the sign reverses it: -2 is kind 2 facing the
    // other way.
    const int32_t mode = placement::ReadInt(record + placement::kDirMode);
    const int32_t kind = mode < 0 ? -mode : mode;
    ULocation* L = nullptr;
    if (!Scene->Entities.empty() && Scene->Entities.front()->IsKindOf(kULocation))
        L = static_cast<ULocation*>(Scene->Entities.front());
    // The enclosing celestial body of the location.
    auto body = [&]() -> ULocation* {
        // The search starts at the parent, so the location itself never counts as the body.
        for (UEntity* e = L ? L->parent : nullptr; e; e = e->parent)
            if (e->IsKindOf(kUCelestial)) return static_cast<ULocation*>(e);
        return nullptr;
    };
    Vector3 d;
    if (kind == 1) {
        // Elevation is limited to 72 degrees up or down (90 times 0.8), while the bearing covers
        // the full circle. A Rand15 of 16384 in both gives 0 and 0, which is +z.
        const float e = (float(Rand15()) * kPi / 32768.0f - kPi / 2) * 0.8f;
        const float a = float(Rand15()) * 2 * kPi / 32768.0f - kPi;
        d = Vector3{sinf(a) * cosf(e), sinf(e), cosf(a) * cosf(e)};
    } else if (kind == 2 || kind == 3) {
        ULocation* b = body();
        // Without a location or an enclosing body the placement stays unturned.
        if (!L || !b) return;
        Vector3 target = b->WorldPosition;
        if (kind == 3) {
            // A point beside the body, in the plane facing from L to it.
            const Vector3 axis = NormalizedVector(VectorSub(b->WorldPosition, L->WorldPosition));
            Vector3 u = VectorCross(axis, Vector3{0, 1, 0});
            // When the line to the body runs along y, the first cross product vanishes and x has
            // to serve instead.
            if (IsNearZeroVector(u)) u = VectorCross(axis, Vector3{1, 0, 0});
            u = NormalizedVector(u);
            const Vector3 v = VectorCross(axis, u);
            const float angle = float(Rand15()) * 2 * kPi / 32768.0f - kPi;
            // Two radii from the centre is one radius clear of the surface. A radius of 6000 gives
            // 12000, or about 0.00008 after the division.
            const float dist = 2 * b->Radius / kKmPerAU;
            target = VectorAdd(target, VectorScale(VectorAdd(VectorScale(u, cosf(angle)), VectorScale(v, sinf(angle))), dist));
        }
        d = NormalizedVector(VectorSub(target, L->WorldPosition));
    } else if (kind == 4) {
        if (!L) return;
        const Vector3 v = L->Velocity;
        // A location that hardly moves has no usable direction.
        if (fabsf(v.x) < 1e-4f && fabsf(v.y) < 1e-4f && fabsf(v.z) < 1e-4f) return;
        d = NormalizedVector(v);
    } else {
        return;
    }
    if (mode < 0) d = VectorScale(d, -1.0f);
    // Roll lies between -50 and 50 degrees: a fraction of 0.75 gives 25.
    const float roll = (Rand15Fraction() * 100.0f - 50.0f) * kPi / 180.0f;
    Matrix4 turn;
    EulerToMatrix(&turn, Vector3{0, 0, 0}, AnglesOf(d, roll));
    for (TShip* s : Ships) {
        Matrix4 own;
        EulerToMatrix(&own, ShipPlace(s), ShipAngles(s));
        // The turn is applied after the ship's own matrix and has no offset, so places and
        // headings swing about the origin together and distances between ships are kept.
        const Matrix4 m = MultiplyMatrix(own, turn);
        Vector3 angles;
        DirectionToAngles(&angles, m);
        s->SetTransform(Vector3{m.m[3][0], m.m[3][1], m.m[3][2]}, angles);
        s->UpdateTree(0);
        s->Dirty = 1;
    }
}

// The leader chosen by Start comes first; before that, the requested one serves if it is a member.
// May return null.
TShip* TFormation::PlacedLeader() const {
    if (Leader) return Leader;
    if (ForLeader && Contains(ForLeader)) return ForLeader;
    return nullptr;
}

void TFormation::SetDestination(const Vector3& point) {
    HasDestination = true;
    Destination = point;
}

// Returns null without a scene or when no formation has the ship. It walks all formations and
// their members on each call.
TFormation* FormationOf(TScene* scene, const TShip* ship) {
    if (!scene) return nullptr;
    for (TFormation* f : scene->Formations)
        if (f->Contains(ship)) return f;
    return nullptr;
}

// ---------------------------------------------------------------- a player's ship leaving

bool TShip::JumpOut() {
    // Puts the ship in a formation of its own that departs through a gate. True means it is on its
    // way; outside a TScene, for a preloaded ship or one without a universe ship it returns false.
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (!scene || Preloaded || !uShip) return false;
    // On its way already (its own departure, or a script's).
    if (TFormation* f = FormationOf(scene, this); f && f->Maneuver == kGateDepartureManeuver && f->Gate) return true;
    if (!IsMobile()) return false;
    auto* f = new TFormation;
    f->Init(scene);
    f->AddShip(this);
    // Set before Start so that the device search is skipped; that search could cancel the maneuver
    // for want of a device.
    f->ForLeader = this;
    f->ForManeuver = kGateDepartureManeuver;
    f->Start();
    // A ship the AI cannot fly drops out of it; a hub has no gate to make.
    if (!f->Contains(this) || !f->Gate) {
        // The destructor takes the ship out and unlinks the formation. On success it stays in the
        // scene's list and TickFormations deletes it later.
        delete f;
        return false;
    }
    if (NetHostSession()) {
        if (TNetLink* link = GetTNetLink()) link->ReturnShipValue(this, true);
        TRecord(kJumpOutRecord).U16(UnitNumber(this)).Record();
    }
    return true;
}

void TShip::CeaseFire() {
    if (OrderRules) DropCommand();
    // The bit is added to whatever is already forbidden, and nothing here takes it off again.
    if (AIUnit && AIUnit->DecMaker) AIUnit->DecMaker->Forbid |= kForbidFire;
    // Devices that are no weapons give null and are passed over.
    for (TDevice* d = FirstDevice(); d; d = d->Next)
        if (TWeapon* w = d->AsTWeapon()) {
            w->SetActive(false, false);
            w->SetMode(0, nullptr, false);
        }
}

void TickFormations(TScene* scene, float dt) {
    for (size_t i = 0; i < scene->Formations.size();) {
        TFormation* f = scene->Formations[i];
        if (f->Tick(dt)) {
            // The index moves on only for a formation that stays; deleting one shifts the next
            // into its slot.
            ++i;
            continue;
        }
        delete f;  // unlinks itself
    }
}

// ---------------------------------------------------------------- the members' part

void FormationSteering(TShip* ship) {
    auto* scene = dynamic_cast<TScene*>(ship->Battle);
    TFormation* f = scene ? FormationOf(scene, ship) : nullptr;
    if (!f) return;
    if (ship == f->Leader) {
        // The pull ends when StepFormationJump sets JumpPoint at the start of the run, or while
        // HoldTime lasts. State.Formed then keeps its last value.
        if (f->Gate && ship->HoldTime <= 0 && !ship->JumpPoint) {
            // The leader waits 2000 beyond the entry gate, facing it.
            const Vector3 point =
                VectorAdd(f->Gate->Position, VectorScale(NormalizedVector(f->Gate->Direction), kGateWaitDistance));
            AddSteeringInfluence(ship->AttPos, false, point, kUnlimitedReach, 0, 2 * ship->Radius, 2, 0);
            // The leader is in place within one radius of the point: within 150 for a radius of
            // 150.
            ship->State.Formed = VectorLength(VectorSub(ShipPlace(ship), point)) < ship->Radius;
        } else if (!f->Gate) {
            // With no entry gate to line up on, the leader counts as in place at once.
            ship->State.Formed = true;
        }
        return;
    }
    const TAIDecMaker* dm = ship->AIUnit ? ship->AIUnit->DecMaker : nullptr;
    // Other members may be up to two radii off their slot. One without a decision maker is not in
    // place, which keeps the formation from starting.
    ship->State.Formed = dm && dm->Formation.PositionDistance < 2 * ship->Radius;
}

namespace {
// Gives back the reference taken with AddRef and clears the ship's own slot, so that a later run
// creates a new effect.
void DropChannel(SEfx*& e) {
    if (!e) return;
    e->Stop();
    e->Release();
    e = nullptr;
}

// A point of the ship's box in the direction of a world point, carried
// back into the world: the box-space direction, normalised, times scale
// (scale 0: the direction only, where it leaves the unit box).
Vector3 BoxPointTowards(TShip* ship, const Vector3& target, float scale) {
    Vector3 d = TransformCoord(target, ship->GetWorldToBox());
    // A target at the centre of the box has no direction, so the box's z axis is used.
    d = IsNearZeroVector(d) ? Vector3{0, 0, 1} : NormalizedVector(d);
    if (scale > 0) d = VectorScale(d, scale);
    return TransformCoord(d, ship->GetBoxToWorld());
}
}  // namespace

// The ship's part in its formation's jump run: its place flag, its jump
// point, its start delay, its gate progress, its rift entry and the two
// channel effects that tie it to its gate or its leader.
void StepFormationJump(TShip* ship, float dt) {
    auto* scene = dynamic_cast<TScene*>(ship->Battle);
    TFormation* f = scene ? FormationOf(scene, ship) : nullptr;
    // These are references into the ship, so creating or dropping an effect changes its slots
    // directly.
    SEfx*& beam = reinterpret_cast<SEfx*&>(ship->ChannelEffects[0]);
    SEfx*& far = reinterpret_cast<SEfx*&>(ship->ChannelEffects[1]);
    if (!f) {
        DropChannel(beam);
        DropChannel(far);
        return;
    }
    // At gates the members count as placed where they are.
    if (f->OutGate || (f->Gate && f->ExpressJump)) ship->State.Formed = true;
    TGate* gate = f->Gate ? f->Gate : f->OutGate;
    // FormationSteering stops pulling the leader once this is set.
    ship->JumpPoint = f->Started ? gate : nullptr;
    bool ready = f->Started;
    // The delay runs only after the formation has started; the frame that uses it up already
    // counts as ready.
    if (ready && ship->FormTime > 0) {
        ship->FormTime -= dt;
        ready = ship->FormTime <= 0;
    }
    // Maneuvers below 3 form up but have no jump run.
    ready = ready && f->Maneuver >= 3;
    const bool outward = gate && gate == f->OutGate;
    const bool done = outward ? ship->JumpProgress <= 0 : ship->JumpProgress >= 1;
    if (!ready || done) {
        DropChannel(beam);
        DropChannel(far);
        return;
    }
    const Vector3 here = ShipPlace(ship);
    if (gate) {
        if (gate->Slit) {
            // Made once and then moved along with the ship. While there is none, progress stands
            // still.
            if (!ship->RiftEntry) ship->RiftEntry = gate->Slit->CreateEntry(here, true, false);
            if (!ship->RiftEntry) return;  // tried again next frame
            static_cast<SSlitEntry*>(ship->RiftEntry)->Point = here;
        }
        const float before = ship->JumpProgress;
        ship->JumpProgress += outward ? -dt : dt;
        // Only a rising count can cross from below 0, so this plays on the way in, half a second
        // after progress starts.
        if (before < 0 && ship->JumpProgress >= 0) SEfx::Create(scene, 283, 0.5f, &here);
    }
    // An arriving ship begins at 1.5, so its first half second shows no channel effects.
    if (ship->JumpProgress >= 1) return;
    const UShipClass* cls = ship->uShip ? ship->uShip->Class : nullptr;
    // A class without a valid effect id still jumps, only without the effects.
    if (!cls || cls->ChannelEfx.effect <= 0 || cls->ChannelEfx.effect >= kEffectIds || !scene->EfxBase) return;
    const EffectDef& desc = scene->EfxBase->Effects[cls->ChannelEfx.effect];
    if (!beam && (beam = SEfx::CreateFromDesc(scene, desc, cls->ChannelEfx.param, nullptr, scene->FlareSet))) {
        // The ship's slot keeps this reference until DropChannel gives it back.
        beam->AddRef();
        weapons::ShipEffectColours(ship, beam->ModColor, beam->ModColorB);
    }
    if (!far) {
        // A copy, since desc refers to the scene's shared effect table.
        EffectDef plain = desc;
        plain.Strip.Texture = 0;  // the far end shows no strip
        if ((far = SEfx::CreateFromDesc(scene, plain, 1.5f * cls->ChannelEfx.param, nullptr, scene->FlareSet))) {
            far->AddRef();
            weapons::ShipEffectColours(ship, far->ModColor, far->ModColorB);
        }
    }
    if (!beam || !far) return;
    if (gate) {
        // The ship's own rift entry is the aim where there is one, otherwise the middle of the
        // gate.
        const Vector3 target = ship->RiftEntry ? static_cast<SSlitEntry*>(ship->RiftEntry)->Point : gate->Position;
        beam->SetPosition(BoxPointTowards(ship, target, 0));
        far->SetPosition(target);
    } else if (ship == f->Leader || !f->Leader) {
        far->SetPosition(here);
        beam->SetPosition(here);
    } else {
        TShip* leader = f->Leader;
        beam->SetPosition(BoxPointTowards(ship, ShipPlace(leader), ship->DeviceExtent));
        far->SetPosition(BoxPointTowards(leader, here, ship->DeviceExtent));
    }
    beam->EndPosition = far->Position();
    // Both ends were just set to the ship's position; the shift of 10 gives the beam some length.
    if (!gate && (ship == f->Leader || !f->Leader)) beam->EndPosition.z += 10.0f;
}

// ---------------------------------------------------------------- TFORMATION

namespace {
uint32_t FormationSaveId(const Vars* v) { return v ? v->GetID() : 0u; }

// Accepts 1 up to the last table index. Zero is refused, which is why WriteState leaves out the
// line for a maneuver of 0.
int32_t ReadManeuverId(CVReader* r) {
    int64_t v = 0;
    if (!r->ReadIntegerIn(1, kManeuverCount - 1, &v)) r->InputError("Invalid maneuver ID");
    return int32_t(v);
}
}  // namespace

// The keywords must match those in LoadState, which refuses unknown ones. Objects are written as
// ids, with 0 for null.
void TFormation::WriteState(CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sTFORMATION\n", indent.c_str());
    CVFileScriptWriter w(*f);
    SaveBlock(w, inner, "VARS");
    f->WriteFormatted("%sForDevice 0x%08X\n", n, FormationSaveId(ForDevice));
    f->WriteFormatted("%sForLeader 0x%08X\n", n, FormationSaveId(ForLeader));
    if (ForManeuver) f->WriteFormatted("%sForManeuver %u\n", n, unsigned(ForManeuver));
    f->WriteFormatted("%sForGate 0x%08X\n", n, FormationSaveId(ForGate));
    f->WriteFormatted("%sLocalTarget 0x%08X\n", n, FormationSaveId(LocalTarget));
    f->WriteFormatted("%sExpressJump %u\n", n, unsigned(ExpressJump));
    f->WriteFormatted("%sTargetEntry %d\n", n, int(TargetEntry));
    f->WriteFormatted("%sOutDelay %G\n", n, double(OutDelay));
    for (TShip* s : Ships) f->WriteFormatted("%sShip 0x%08X\n", n, FormationSaveId(s));
    f->WriteFormatted("%sLeader 0x%08X\n", n, FormationSaveId(Leader));
    f->WriteFormatted("%sDevice 0x%08X\n", n, FormationSaveId(Device));
    if (Maneuver) f->WriteFormatted("%sManeuver %u\n", n, unsigned(Maneuver));
    // An index of -1 goes out as 4294967295, and the cast in LoadState turns it back into -1.
    f->WriteFormatted("%sColorIndex %u\n", n, unsigned(ColorIndex));
    f->WriteFormatted("%sRadius %G\n", n, double(Radius));
    f->WriteFormatted("%sStarted %u\n", n, unsigned(Started));
    f->WriteFormatted("%sFormed %u\n", n, unsigned(Formed));
    f->WriteFormatted("%sNumStartShips %u\n", n, unsigned(NumStartShips));
    f->WriteFormatted("%sGate 0x%08X\n", n, FormationSaveId(Gate));
    f->WriteFormatted("%sOutGate 0x%08X\n", n, FormationSaveId(OutGate));
    f->WriteFormatted("%sPipeExit", n);
    f->WriteHexBytes(PipeExit, sizeof PipeExit);
    f->WriteFormatted("\n");
    f->WriteFormatted("%sArrangeTime %G\n", n, double(ArrangeTime));
    f->WriteFormatted("%sGateOpen %u\n", n, unsigned(GateOpen));
    f->WriteFormatted("%sOutGateOpen %u\n", n, unsigned(OutGateOpen));
    f->WriteFormatted("%sEND\n", indent.c_str());
}

// Reads up to END or the end of the input. Keywords may come in varied order, and a field that is
// not mentioned keeps its present value.
void TFormation::LoadState(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    auto is = [&](const char* k) { return ScriptStricmp(tok, k) == 0; };
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (is("END")) break;
        if (is("VARS")) {
            CVReaderScript sr(r, false);
            Load(sr);
        } else if (is("ForDevice")) {
            ForDevice = ReadDeviceRef(r);
        } else if (is("ForLeader")) {
            ForLeader = ReadShipRef(r, true);
        } else if (is("ForManeuver")) {
            ForManeuver = ReadManeuverId(r);
        } else if (is("ForGate")) {
            ForGate = ReadGateRef(r);
        } else if (is("LocalTarget")) {
            LocalTarget = ReadObjectRef(r, true);
        } else if (is("ExpressJump")) {
            ExpressJump = r->ReadInteger() != 0;
        } else if (is("TargetEntry")) {
            TargetEntry = r->ReadInteger();
        } else if (is("OutDelay")) {
            OutDelay = r->ReadSingle();
        } else if (is("Ship")) {
            TShip* s = ReadShipRef(r, false);
            // Added directly rather than through AddShip, so loading starts no engine and alters
            // no other formation. A repeated ship is kept once.
            if (!Contains(s)) Ships.push_back(s);
        } else if (is("Leader")) {
            Leader = ReadShipRef(r, true);
        } else if (is("Device")) {
            Device = ReadDeviceRef(r);
        } else if (is("Maneuver")) {
            Maneuver = ReadManeuverId(r);
        } else if (is("ColorIndex")) {
            // The formation owns its saved slot instead of the one Init
            // gave it; a slot in use or none at all leaves it without.
            const int32_t saved = int32_t(r->ReadUnsigned());
            // The slot from Init is freed first, so a saved index equal to it is found free and
            // taken again.
            if (Scene && ColorIndex >= 0 && ColorIndex < kFormationColours) Scene->FormationColourUsed[ColorIndex] = 0;
            ColorIndex = -1;
            if (Scene && saved >= 0 && saved < kFormationColours && !Scene->FormationColourUsed[saved]) {
                Scene->FormationColourUsed[saved] = 1;
                ColorIndex = saved;
            }
        } else if (is("Radius")) {
            Radius = r->ReadSingle();
        } else if (is("Started")) {
            Started = r->ReadInteger() != 0;
        } else if (is("Formed")) {
            Formed = r->ReadInteger() != 0;
        } else if (is("NumStartShips")) {
            NumStartShips = r->ReadInteger();
        } else if (is("Gate")) {
            Gate = ReadGateRef(r);
        } else if (is("OutGate")) {
            OutGate = ReadGateRef(r);
        } else if (is("PipeExit")) {
            r->ReadHexBytes(PipeExit, sizeof PipeExit);
        } else if (is("ArrangeTime")) {
            ArrangeTime = r->ReadSingle();
        } else if (is("GateOpen")) {
            GateOpen = r->ReadInteger() != 0;
        } else if (is("OutGateOpen")) {
            OutGateOpen = r->ReadInteger() != 0;
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

TFormation* ReadFormationBlock(TScene* scene, CVReader* reader) {
    auto* f = new TFormation;
    // Init comes before LoadState because the colour slot can be restored only with a scene. It
    // also puts the formation in the scene's list, so the caller must not add it again.
    f->Init(scene);
    f->LoadState(reader);
    return f;
}

void WriteSceneFormations(TScene* scene, CVFile* file, const std::string& indent) {
    for (TFormation* f : scene->Formations) f->WriteState(file, indent);
}
