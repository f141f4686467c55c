/*
 * Runs three kinds of battle extras: boat traffic between station ships, long-range fleets flying
 * in or out on the system map, and flickering beam transmissions between two ships. Each object
 * enters its list in the scene when it is set up, and its destructor takes it out again, so
 * deleting an object is how it ends. The Tick functions step those lists; a fleet or transmission
 * returns false when it is done and is then deleted, while a traffic stays until something deletes
 * it. Traffic and fleets are saved as keyword blocks closed by END. Ships are held as plain
 * pointers and must be forgotten here before they go.
 */
#include "tactics/scene/ttraffic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "astron/asystem.h"
#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/sound/soundset.h"
#include "engine/crafts/sscanner.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "platform/random.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/scriptfiles.h"
#include "script/scriptio.h"
#include "script/valuefuncs.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tscene.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/shipstate/tshipsave.h"
#include "tactics/weapons/tshot.h"
#include "universe/uship.h"

namespace {

// Removes the first match only and leaves the list alone when the item is not in it. The order of
// the rest is kept, which the index loops over Transmissions rely on.
template <class T>
void EraseOne(std::vector<T*>& list, const T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

// A null object is written as id 0, as for the InShip line of a departing fleet.
uint32_t IdOf(const Vars* v) { return v ? v->GetID() : 0u; }

bool IsKey(const char* token, const char* keyword) { return ScriptStricmp(token, keyword) == 0; }

// Takes the scene's own effects base first and the global one otherwise; without a sound set the
// call does nothing.
void PlayAt(TScene* scene, int id, const Vector3& at, float level) {
    DEfxBase* base = scene && scene->EfxBase ? scene->EfxBase : EfxBase;
    if (DSoundSet* set = base ? base->SoundSet : nullptr) {
        const float p[3] = {at.x, at.y, at.z};
        set->PlaySound3D(p, id, 0, level);
    }
}

// The next keyword of a block body; null at "END" or the end of the data.
const char* NextKeyword(CVReader* r, char* tok) {
    // The returned pointer is the caller's own buffer, so the keyword is gone once the next one is
    // read into it.
    const TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) return nullptr;
    if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
    return IsKey(tok, "END") ? nullptr : tok;
}

// Boat traffic: a boat shot ends in docking (End kind 6).
constexpr int32_t kBoatEnd = 6;
constexpr int32_t kDocked = 4;

// Long-range fleets.
constexpr float kBattleUnitKm = 100000.0f;
constexpr float kAstronomicalUnitKm = 149597870.0f;
// In system map units: Init adds it without the scale factor it uses for the near point.
constexpr float kFarOffset = 1000.0f;
constexpr float kDepartureSeconds = 20.0f;
constexpr int kGlowEffect = 30, kFlashEffect = 31;
constexpr int kArrivalSound = 118;
// Seconds before the end of the flight at which the arrival sound starts.
constexpr float kArrivalSoundLead = 3.5f;
constexpr float kArrivalDistance = 50000.0f;
constexpr float kArrivalSpeed = 300000.0f;

// Transmissions.
constexpr int32_t kBeamEntityType = 108;
constexpr int kStartSound = 136, kOffSound = 137, kOnSound = 138, kEndSound = 139;
constexpr float kTransmissionLevel = 0.6f;

}  // namespace

// ---------------------------------------------------------------- traffic

TTraffic::~TTraffic() {
    if (Scene) EraseOne(Scene->Traffic, this);
    Ships.clear();
}

// Answers the name "traffic" with 1, so a script can tell this object from others; other names go
// to the base class.
bool TTraffic::GetVar(const char* name, float& value) {
    if (ScriptStricmp(name, "traffic") == 0) {
        value = 1;
        return true;
    }
    return Vars::GetVar(name, value);
}

// Call it once per object: a second call would list the traffic twice, and the destructor takes
// out one entry.
bool TTraffic::Init(TScene* scene) {
    QASSERT_AT(scene, "false", __FILE__, __LINE__);
    Scene = scene;
    scene->Traffic.push_back(this);
    return true;
}

// Null and repeated ships are ignored, so each station has one entry and the same chance of being
// drawn in Tick.
void TTraffic::AddStation(TShip* ship) {
    if (ship && std::find(Ships.begin(), Ships.end(), ship) == Ships.end()) Ships.push_back(ship);
}

void TTraffic::RemoveStation(const TShip* ship) {
    Ships.erase(std::remove(Ships.begin(), Ships.end(), ship), Ships.end());
}

// Counts boats heading for one of this traffic's stations, whoever launched them, and leaves out
// those already docked. The walk stops once Density is reached, because Tick only asks whether
// there is room for one more; with a density of 0 it returns 0 at once.
int TTraffic::CountUnderway() const {
    int n = 0;
    if (!Scene) return 0;
    for (TShip* s = Scene->Ships.First; s && n < Density; s = s->Next) {
        const auto* shot = static_cast<const TShot*>(s->LaunchRecord);
        if (!shot || shot->WEnd.Kind != kBoatEnd || s->State.Docking == kDocked) continue;
        if (std::find(Ships.begin(), Ships.end(), shot->Target) != Ships.end()) ++n;
    }
    return n;
}

void TTraffic::Tick(float dt) {
    if (Ships.empty()) return;
    Time -= dt;
    if (Time > 0) return;
    // The timer is set again before the density test, so a full traffic also waits 3 seconds or
    // more before it counts anew. A fraction of 0.5 gives 4.5 seconds.
    Time = 3 + 3 * Rand15Fraction();
    if (CountUnderway() >= Density) return;
    const size_t count = Ships.size();
    // Scales a 15-bit draw to an index: with 3 stations a draw of 20000 gives 60000 / 32768 = 1.
    // The 64-bit product cannot overflow, and draws up to 32767 stay below count. The two draws
    // are independent, so both may name the same station.
    TShip* from = Ships[size_t(int64_t(Rand15()) * int64_t(count) / 32768)];
    TShip* to = Ships[size_t(int64_t(Rand15()) * int64_t(count) / 32768)];
    TShip* boat = from->StartTransport(to, 0);
    // No boat is an ordinary outcome; the next try comes when the timer runs out again.
    if (!boat) return;
    if (auto* shot = static_cast<TShot*>(boat->LaunchRecord)) shot->Travel.Value = 10 + 20 * Rand15Fraction();
}

// The block name is written here but not read by LoadState, which starts at the first keyword
// after it. %G keeps six significant digits of the time.
void TTraffic::WriteState(CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sTTRAFFIC\n", indent.c_str());
    CVFileScriptWriter w(*f);
    SaveBlock(w, inner, "VARS");
    for (TShip* s : Ships) f->WriteFormatted("%sShip 0x%08X\n", n, IdOf(s));
    f->WriteFormatted("%sDensity %u\n", n, unsigned(Density));
    f->WriteFormatted("%sTime %G\n", n, double(Time));
    f->WriteFormatted("%sEND\n", indent.c_str());
}

void TTraffic::LoadState(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (IsKey(tok, "VARS")) {
            CVReaderScript sr(r, false);
            Load(sr);
        } else if (IsKey(tok, "Ship")) {
            AddStation(ReadShipRef(r, false));
        } else if (IsKey(tok, "Density")) {
            double d = 0;
            // The limits keep the value inside int32_t, so the conversion below is defined; a
            // fraction is cut off.
            if (!r->ReadFloatIn(0, 2147483647.0, &d)) r->InputError("Value out of range");
            Density = int32_t(d);
        } else if (IsKey(tok, "Time")) {
            Time = r->ReadSingle();
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

void TickTraffic(TScene* scene, float dt) {
    if (!scene) return;
    // Works on a copy, so a traffic added during a step does not upset the loop. A step must not
    // delete another traffic, as the copy would still point to it.
    const std::vector<TTraffic*> all = scene->Traffic;
    for (TTraffic* t : all) t->Tick(dt);
}

TTraffic* ReadTrafficBlock(TScene* scene, CVReader* reader) {
    auto* t = new TTraffic;
    t->Init(scene);
    t->LoadState(reader);
    return t;
}

// To be called while the ship still exists. A fleet that loses its ship here flies on to its end
// and then vanishes without an arrival. Transmissions are not covered; EndTransmissionsOf ends
// those.
void ForgetShipInTraffic(TScene* scene, const TShip* ship) {
    if (!scene || !ship) return;
    for (TTraffic* t : scene->Traffic) t->RemoveStation(ship);
    for (TLRFleet* f : scene->LRFleets)
        if (f->InShip == ship) f->InShip = nullptr;
}

// ---------------------------------------------------------------- long-range fleets

bool TLRFleet::Attach(TScene* scene) {
    // Position must be set before this call when the fleet starts a new flight, because the glow
    // is created there.
    QASSERT_AT(scene, "false", __FILE__, __LINE__);
    Scene = scene;
    scene->LRFleets.push_back(this);
    // The glow: effect 30 of the effects database, kept while the fleet
    // flies. A battle without the effects table flies without it.
    Efx = SEfx::Create(scene, kGlowEffect, 1.0f, &Position);
    // The fleet's own reference keeps the effect alive for as long as Tick moves it; the
    // destructor gives it back.
    if (Efx) Efx->AddRef();
    return true;
}

bool TLRFleet::Init(TScene* scene) { return Attach(scene); }

// Without a ship the fleet departs, from the near point to the far one in 20 seconds. With a ship
// it arrives, flying the same path the other way, and the ship is taken out of the battle until
// the flight ends. Both directions are used as given, so they should have length 1.
bool TLRFleet::Init(TScene* scene, const Vector3& direction, const Vector3& direction1, TShip* ship) {
    if (!scene) return false;
    Direction = direction;
    // The battle location's place on the system map and the map units of
    // one battle distance unit.
    const float k = (scene->aSystem ? scene->aSystem->Scale : 1.0f) * kBattleUnitKm / kAstronomicalUnitKm;
    const Vector3 centre = scene->LocationOffset;
    // With a map scale of 1, k is 100000 / 149597870, about 0.00067, so the near point all but
    // coincides with the battle on the map while the far point lies 1000 map units off.
    const Vector3 nearPoint = VectorAdd(centre, VectorScale(direction, k));
    const Vector3 farPoint = VectorAdd(nearPoint, VectorScale(direction1, kFarOffset));
    if (!ship) {
        MvPos.Set(nearPoint, VectorScale(direction, 10), {});
        MvPos.MoveTo(kDepartureSeconds, farPoint, VectorScale(direction1, 50));
    } else {
        // The ship faces against the jump direction and waits outside the
        // battle for the flight.
        const Vector3 back = VectorScale(direction, -1);
        const float roll = ship->uShip ? ship->uShip->Orientation.z : ship->MvRotOrg.Position.z;
        // Pitch and yaw from the facing vector, with the roll kept: facing (1, 0, 0) gives pitch 0
        // and a yaw of a quarter turn. The clamp stops a component rounded just past 1 from making
        // asin return NaN.
        const Vector3 angles{std::asin(std::clamp(back.y, -1.0f, 1.0f)), std::atan2(back.x, back.z), roll};
        ship->PutAt(ship->MvPos.Position, angles);
        // The ship is turned first, while it is still in the battle. InShip is set after the
        // removal and the fleet is listed later still, so a ForgetShipInTraffic call made during
        // the removal could not clear it.
        scene->RemoveShip(ship);
        InShip = ship;
        const float h = 20 + 2 * Rand15Fraction();
        MvPos.Set(farPoint, VectorScale(direction1, -50), {});
        MvPos.MoveTo(h, nearPoint, VectorScale(direction, -10));
        // The visible flight is the last 30 percent.
        MvPos.Elapsed = 0.7f * h;
        // A step of zero length brings the position in line with the new Elapsed. With h = 20 the
        // flight starts at second 14 and has 6 seconds left, so the arrival sound comes 2.5
        // seconds in.
        MvPos.Update(0);
    }
    Position = MvPos.Position;
    return Attach(scene);
}

TLRFleet::~TLRFleet() {
    if (Efx) {
        Efx->Stop();
        Efx->Release();
        Efx = nullptr;
    }
    if (Scene) EraseOne(Scene->LRFleets, this);
}

bool TLRFleet::Tick(float dt) {
    MvPos.Update(dt);
    // SoundOn limits the sound to one per flight. It plays where the ship will appear, not at the
    // glow on the map.
    if (InShip && !SoundOn && MvPos.Duration - MvPos.Elapsed <= kArrivalSoundLead) {
        PlayAt(Scene, kArrivalSound, InShip->MvPos.Position, 1.0f);
        SoundOn = 1;
    }
    if (MvPos.Moving) {
        Position = MvPos.Position;
        if (Efx) Efx->SetPosition(Position);
        return true;
    }
    if (TShip* ship = InShip) {
        // Cleared before the ship is brought back, so nothing called below finds the fleet still
        // holding it.
        InShip = nullptr;
        // The ship's waiting place is the goal of the approach, so it is read before its motion is
        // replaced further down.
        const Vector3 at = ship->MvPos.Position;
        const Vector3 from = VectorAdd(at, VectorScale(Direction, kArrivalDistance));
        SEfx::Create(Scene, kFlashEffect, 1.0f, &from);  // plays and recycles itself
        // Back into the battle (unless something brought it back already).
        if (ship->Preloaded && ship->uShip) Scene->Ship_Add(ship->uShip, true);
        for (uint8_t& d : ship->Detected) d = 1;
        // A ship without a long-range drive skips the approach and simply stands at its place.
        if (TDevice* drive = ship->LongRangeDrive) {
            if (ship->Engine) ship->Engine->SetActive(false, false);
            ship->LatestEngine = nullptr;
            drive->SetActive(true, false);
            ship->LongRangeProgress = 10;
            // About 0.346 seconds, in which the ship covers the 50000 units from the flash to its
            // place, some 144000 units per second on average.
            const float t = std::tan(1.0f / 3.0f);
            ship->MvPos.Set(from, VectorScale(Direction, -kArrivalSpeed * t), {});
            ship->MvPos.MoveTo(t, at, {});
            if (ship->CreateLongRangeEffect()) {
                ship->LongRangeEfxDir = Direction;
                ship->LongRangeEfxLevel = 2;
            }
        }
    }
    // A departing fleet, or one whose ship was forgotten, gets here with nothing to do but end.
    return false;
}

// Position is not written, since LoadState takes it from the motion.
void TLRFleet::WriteState(CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sTLRFLEET\n", indent.c_str());
    f->WriteFormatted("%sDirection %G %G %G\n", n, double(Direction.x), double(Direction.y), double(Direction.z));
    f->WriteFormatted("%sInShip 0x%08X\n", n, IdOf(InShip));
    uint8_t image[kMotionImageSize];
    EncodeMotion(MvPos, image);
    f->WriteFormatted("%sMvPos", n);
    f->WriteHexBytes(image, kMotionImageSize);
    f->WriteFormatted("\n%sEND\n", indent.c_str());
}

void TLRFleet::LoadState(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (IsKey(tok, "Direction")) {
            Direction.x = r->ReadSingle();
            Direction.y = r->ReadSingle();
            Direction.z = r->ReadSingle();
        } else if (IsKey(tok, "InShip")) {
            InShip = ReadShipRef(r, true);
        } else if (IsKey(tok, "MvPos")) {
            uint8_t image[kMotionImageSize] = {};  // a short image leaves zeros
            r->ReadHexBytes(image, kMotionImageSize);
            DecodeMotion(image, &MvPos);
        } else {
            r->InputError("Invalid keyword");
        }
    }
    // The glow was created before the block was read, so it has to be moved to the loaded place.
    Position = MvPos.Position;
    if (Efx) Efx->SetPosition(Position);
}

void TickLRFleets(TScene* scene, float dt) {
    if (!scene) return;
    // The copy is needed because deleting a finished fleet takes it out of scene->LRFleets during
    // the loop.
    const std::vector<TLRFleet*> fleets = scene->LRFleets;
    for (TLRFleet* f : fleets)
        if (!f->Tick(dt)) delete f;
}

TLRFleet* ReadLRFleetBlock(TScene* scene, CVReader* reader) {
    auto* f = new TLRFleet;
    f->Init(scene);
    f->LoadState(reader);
    return f;
}

// ---------------------------------------------------------------- transmissions

TTransmission::~TTransmission() {
    // Scene is set only once Init can no longer fail, so a transmission that never started makes
    // no end sound. From is read here, so the transmission must end before that ship is freed.
    if (Scene) {
        PlayAt(Scene, kEndSound, From ? From->WorldPos : Vector3{}, kTransmissionLevel);
        EraseOne(Scene->Transmissions, this);
    }
    if (Beam) Beam->Release();
}

bool TTransmission::BeamOn() const { return Beam && Beam->Visible; }

bool TTransmission::Init(TScene* scene, TShip* from, TShip* to, float seconds) {
    if (!scene || !from || !to || from == to) return false;
    Beam = new SScanner;
    if (!Beam->Init(scene, kBeamEntityType)) {
        // Deleted directly because no reference has been taken yet; after AddRef the beam is given
        // up through Release.
        delete Beam;
        Beam = nullptr;
        return false;
    }
    Beam->AddRef();
    // A ship takes part in one transmission at most. This comes after the beam has been created,
    // so a failed start leaves running transmissions alone, and before this one is listed, so it
    // does not end itself.
    EndTransmissionsOf(scene, from);
    EndTransmissionsOf(scene, to);
    Scene = scene;
    From = from;
    To = to;
    // The beam's fixed look: a dark red edge and core, a pale flicker.
    const float edge[4] = {0.05f, 0, 0, 1}, a[4] = {0.1f, 0, 0.02f, 1}, b[4] = {0.1f, 0.02f, 0.05f, 1};
    const float flicker[4] = {0.7f, 0.5f, 0.7f, 1};
    std::memcpy(Beam->EdgeColour, edge, sizeof edge);
    std::memcpy(Beam->ColourA, a, sizeof a);
    std::memcpy(Beam->ColourB, b, sizeof b);
    Beam->HalfWidth = 0.9f;
    Beam->WanderAmplitude = 0.4f;
    Beam->SphereScale = 1.0f;
    std::memcpy(Beam->FlickerColour, flicker, sizeof flicker);
    Beam->Intensity = 0.9f;
    Beam->Visible = 1;
    Time = seconds;
    // The start sound plays where the transmission starts.
    PlayAt(scene, kStartSound, from->WorldPos, kTransmissionLevel);
    // The beam stays lit for the first second, then starts to flicker.
    Flicker = 1;
    scene->Transmissions.push_back(this);
    return true;
}

bool TTransmission::Tick(float dt) {
    Time -= dt;
    if (Time <= 0) return false;
    Flicker -= dt;
    // The beam alternates between 0.7 seconds or more lit and 0.2 or more dark, with a sound at
    // each change.
    if (Flicker <= 0 && Beam) {
        Beam->Visible = Beam->Visible ? 0 : 1;
        if (Beam->Visible) {
            PlayAt(Scene, kOnSound, From->WorldPos, kTransmissionLevel);
            Flicker = 0.7f + 0.3f * VisualRand15Fraction();
        } else {
            PlayAt(Scene, kOffSound, From->WorldPos, kTransmissionLevel);
            Flicker = 0.2f + 0.2f * VisualRand15Fraction();
        }
    }
    if (Beam) {
        // Both ends follow the moving ships at each step, also while the beam is dark, so it is in
        // place when it lights up again.
        Beam->Local = TranslationMatrixFromVector(From->WorldPos);
        Beam->TargetFrame = To->World;
        Beam->Dirty = 1;
    }
    return true;
}

// Null means nothing was started. A started transmission is deleted by TickTransmissions when its
// time is up, so a caller must not keep the pointer beyond that.
TTransmission* StartTransmission(TScene* scene, TShip* from, TShip* to, float seconds) {
    auto* t = new TTransmission;
    if (!t->Init(scene, from, to, seconds)) {
        delete t;
        return nullptr;
    }
    return t;
}

void TickTransmissions(TScene* scene, float dt) {
    // The index moves on only past a transmission that stays: deleting entry i slides the next one
    // into its place.
    for (size_t i = 0; i < scene->Transmissions.size();) {
        TTransmission* t = scene->Transmissions[i];
        if (t->Tick(dt)) {
            ++i;
            continue;
        }
        delete t;  // unlinks itself
    }
}

// Matches the ship at either end. Call it before a ship goes away, because Tick reads both ships.
void EndTransmissionsOf(TScene* scene, const TShip* ship) {
    for (size_t i = 0; i < scene->Transmissions.size();) {
        TTransmission* t = scene->Transmissions[i];
        if (t->Involves(ship))
            delete t;
        else
            ++i;
    }
}

// ---------------------------------------------------------------- script built-ins

namespace {

// Says nothing while parameters are only being checked silently; param is the argument's index, or
// -1 when no single argument is to blame.
void ReportTrafficError(ExpElement* E, Vars* pool, int param, const char* message) {
    if (!ParamCheckSilent()) ScriptError(E, pool, param, message);
}

// Gives null both for an id that names no object and for an object that is not a ship.
TShip* ShipArg(ExpElement* E, Vars* pool, int i) {
    Vars* object = Vars::FromID((*E)[i]->Evaluate(pool, true));
    return object ? object->AsTShip() : nullptr;
}

// startTraffic(selection, density): the ships of the caller's selection
// become the stations of a new traffic (transport boats are underway
// between stations, never stations themselves); its object id.
float B_startTraffic(ExpElement* E, Vars* pool) {
    if (!tScene) {
        ReportTrafficError(E, pool, -1, "No battle");
        return 0;
    }
    const Selection& s = pool->GetSelection(ScriptTruncInt((*E)[0]->Evaluate(pool, true)));
    const float density = (*E)[1]->Evaluate(pool, true);
    auto* t = new TTraffic;
    // This Init call puts the traffic in the scene, so the macro has to evaluate its condition in
    // every build.
    QASSERT_AT(t->Init(tScene), "(T = new TTraffic)->Init(gvSpace->tScene)", __FILE__, __LINE__);
    for (int i = 0; i < s.count; ++i)
        if (Vars* v = Vars::FromID(s.entries[i].value))
            if (TShip* ship = v->AsTShip(); ship && ship->CraftKind != END_BOAT) t->AddStation(ship);
    // The finite test comes first because converting NaN to an integer is undefined. So 2.9 gives
    // 2 and 5000 gives 1000, but an infinite density gives 0 and no boats.
    t->Density = std::isfinite(density) ? int32_t(std::clamp(density, 0.0f, 1000.0f)) : 0;
    return IdToFloat(t->GetID());
}

// endTraffic(traffic): the traffic ends (boats underway fly on).
float B_endTraffic(ExpElement* E, Vars* pool) {
    Vars* v = Vars::FromID((*E)[0]->Evaluate(pool, true));
    // The cast also gives null for an unknown id, so one test covers that and objects of another
    // kind.
    auto* t = dynamic_cast<TTraffic*>(v);
    if (!t) {
        ReportTrafficError(E, pool, 0, "Not a traffic");
        return 0;
    }
    delete t;
    return 1;
}

// setLongRangeDir(ship, direction): the ship's long-range jump direction, a
// vector value or three numbers.
float B_setLongRangeDir(ExpElement* E, Vars* pool) {
    TShip* ship = ShipArg(E, pool, 0);
    if (!ship) {
        ReportTrafficError(E, pool, 0, "Not a ship");
        return 0;
    }
    const ScriptVector v = __EVALVEC(E, pool, 1);
    const Vector3 d{v.x, v.y, v.z};
    // Refuses a vector with no direction in it; the length of any other is passed on unchanged.
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z) || (d.x == 0 && d.y == 0 && d.z == 0)) {
        ReportTrafficError(E, pool, 1, "Not a direction");
        return 0;
    }
    ship->SetLongRangeDir(d);
    return 1;
}

// longRangeArrive(ship): the ship arrives by long-range jump.
float B_longRangeArrive(ExpElement* E, Vars* pool) {
    TShip* ship = ShipArg(E, pool, 0);
    // The ship must be in the current battle and not be marked Preloaded, the mark by which a
    // fleet's Tick knows a ship it still has to add.
    if (!ship || !tScene || ship->Battle != tScene || ship->Preloaded) {
        ReportTrafficError(E, pool, 0, "Not a ship");
        return 0;
    }
    ship->LongRangeArrive();
    return 1;
}

}  // namespace

// Binding stops at the first failure, and those bound before it stay bound. The 4 for
// setLongRangeDir counts the ship and three numbers.
bool RegisterTrafficBuiltins() {
    return BindBuiltin("startTraffic", 2, B_startTraffic) && BindBuiltin("endTraffic", 1, B_endTraffic) &&
           BindBuiltin("setLongRangeDir", 4, B_setLongRangeDir) && BindBuiltin("longRangeArrive", 1, B_longRangeArrive);
}
