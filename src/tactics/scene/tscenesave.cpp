// The TSCENE block of a saved battle: the writer, the reader with its
// keyword table, the area lines, the camera points and the byte images of
// the camera rig, the unit distances and the per-race tables.
#include "tactics/scene/tscenesave.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "engine/camera/camerarig.h"
#include "engine/crafts/sufo.h"
#include "platform/random.h"
#include "script/scriptfiles.h"
#include "script/scriptio.h"
#include "script/vars.h"
#include "tactics/ai/tairace.h"
#include "tactics/gates/tgate.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tobjects.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tlists.h"
#include "tactics/ship/trefs.h"
#include "tactics/ship/tship.h"
#include "tactics/shipstate/tshipsave.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uentity.h"
#include "universe/uship.h"
#include "universe/usystem.h"
#include "universe/utypes.h"
#include "astron/asystem.h"

bool (*TScene::WriteBattleScreenState)(CVFile*, const std::string&) = nullptr;
void (*TScene::ReadBattleScreenState)(CVReader*) = nullptr;
bool (*TScene::BattleCountdown)(double*, std::string*) = nullptr;
void (*TScene::StartBattleCountdown)(double, const char*) = nullptr;

namespace {

std::string F(double v) { return SaveFloatText(v); }
uint32_t Id(const Vars* v) { return v ? v->GetID() : 0u; }
bool Is(const char* tok, const char* keyword) { return ScriptStricmp(tok, keyword) == 0; }

// ---------------------------------------------------------------- byte images

// Little-endian fields over a fixed buffer.
struct Out {
    uint8_t* p;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i));
    }
    void Flt(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Vec(const Vector3& v) { Flt(v.x), Flt(v.y), Flt(v.z); }
    void Byte(bool b) { *p++ = b ? 1 : 0; }
    void Pad(int n) {
        while (n-- > 0) *p++ = 0;
    }
    void Mat(const Matrix4& m) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) Flt(m.m[r][c]);
    }
    void Motion(const CamMotion& m) {
        EncodeMotion(m, p);
        p += kMotionImageSize;
    }
};

struct In {
    const uint8_t* p;
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(*p++) << (8 * i);
        return v;
    }
    float Flt() {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    Vector3 Vec() {
        Vector3 v;
        v.x = Flt(), v.y = Flt(), v.z = Flt();
        return v;
    }
    bool Byte() { return *p++ != 0; }
    void Skip(int n) { p += n; }
    void Mat(Matrix4* m) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m->m[r][c] = Flt();
    }
    void Motion(CamMotion* m) {
        DecodeMotion(p, m);
        p += kMotionImageSize;
    }
};

bool WriteBytes(CVFile* f, const char* indent, const char* keyword, const uint8_t* bytes, uint32_t count) {
    bool ok = f->WriteFormatted("%s%s", indent, keyword);
    ok &= f->WriteHexBytes(bytes, count);
    return ok & f->WriteFormatted("\n");
}

void EncodeVectors(const Vector3 (&v)[TScene::kRaces], uint8_t out[kLongRangeImageSize]) {
    Out o{out};
    for (const Vector3& x : v) o.Vec(x);
}
void DecodeVectors(const uint8_t in[kLongRangeImageSize], Vector3 (&v)[TScene::kRaces]) {
    In i{in};
    for (Vector3& x : v) x = i.Vec();
}

// ---------------------------------------------------------------- values

bool WriteVectorText(CVFile* f, const Vector3& v) {
    return f->WriteFormatted(" <%s, %s, %s>", F(v.x).c_str(), F(v.y).c_str(), F(v.z).c_str());
}

// A reference with no zero: the object, "No object" or "Object not found".
uint32_t ReadIdToken(CVReader* r) {
    const int32_t value = r->ReadInteger();  // hexadecimal ids read as negative numbers
    const uint32_t id = uint32_t(value);
    if (id == 0) r->InputError("No object");
    return id;
}

TShip* ReadBattleShipOrNone(CVReader* r) { return ReadShipRef(r, true); }

// The scene's countdowns (environment and energy steps, network, scanning,
// effects, dust, automatic camera, the race AIs' periods) and the marker
// pulse. Init starts them anew; without them a loaded battle would take its
// periodic steps at other moments than the saved one and go on otherwise.
std::array<float*, 11> SceneTimers(TScene* s) {
    return {&s->EnvTimer,     &s->NetTimer,         &s->ScanTimer,    &s->EffectTimer,
            &s->DustTimer,    &s->AutoCamTimer,     &s->AutoCamTurnTimer, &s->SPTimer.Left,
            &s->TPTimer.Left, &s->COTimer.Left,     &s->Pulse};
}

// ---------------------------------------------------------------- areas

bool WriteArea(const TArea& a, CVFile* f, const char* indent) {
    bool ok = f->WriteFormatted("%sArea %u %u", indent, unsigned(a.Number), unsigned(a.IsPoint));
    if (a.IsPoint) ok &= WriteVectorText(f, a.Point);
    else ok &= f->WriteFormatted(" 0x%08X", Id(a.Object));
    // The area's own id last: territories and scripts name the area by it.
    return ok & f->WriteFormatted(" %s 0x%08X\n", F(a.Radius).c_str(), a.GetID());
}

void ReadArea(TArea* a, CVReader* r) {
    a->IsPoint = r->ReadInteger() != 0;
    if (a->IsPoint) {
        Vector3 p;
        r->ReadVector(&p, false, true);
        a->Point = p;
    } else {
        a->Object = ReadObjectRef(r, false);
    }
    a->Radius = r->ReadSingle();
    a->Used = true;
    // The area takes its saved id again, so that the race AIs' territories
    // read after it find their centre. Lines of older saves end at the
    // radius: the area keeps the id it has.
    char tok[TOKEN_BUFFER_SIZE];
    const TokenKind k = r->NextToken(tok);
    if (k != TOKEN_END) r->UnreadToken();
    if (k != TOKEN_INTEGER) return;
    const uint32_t id = uint32_t(r->ReadInteger());
    if (id == 0) return;
    // A plain object id: one of the multiplayer range (or past it) would
    // move the id counter there, and the objects made after it would take
    // the ids of others.
    if (id < kVarsIdBase || id >= kVarsMPIdBase) r->InputError("Invalid object id");
    a->SetID(id);
}

// ---------------------------------------------------------------- camera points

bool WriteCamPoint(const CamPoint& c, CVFile* f, const char* indent, const char* keyword) {
    bool ok = f->WriteFormatted("%s%s 0x%08X %d", indent, keyword, Id(c.Object), int(c.Mode));
    ok &= WriteVectorText(f, c.Offset);
    return ok & f->WriteFormatted("\n");
}

void ReadCamPoint(CamPoint* c, CVReader* r) {
    c->Object = ReadObjectRef(r, true);
    c->Mode = r->ReadInteger();
    Vector3 v;
    r->ReadVector(&v, false, true);
    c->Offset = v;
}

// ---------------------------------------------------------------- ships

// "TSHIP" with its reference: a battle ship reads the block; a universe
// ship's battle ship (made when there is none) reads it. The ship then goes
// to the end of its list: the blocks stand in the saved battle's order, and
// that order is the one in which the battle steps its ships and they steer
// round each other. Its id (the one its variables gave it back) joins
// `saved`, the ships of the saved battle.
void ReadShipBlock(TScene* scene, CVReader* r, std::unordered_set<uint32_t>* saved) {
    Vars* named = Vars::FromBits(ReadIdToken(r));
    if (!named) r->InputError("Object not found");
    TShip* ship = named->AsTShip();
    if (!ship) {
        UEntity* object = named->GetUniverseObject();
        if (!object || !object->IsKindOf(kUShip)) r->InputError("Ship not found");
        auto* us = static_cast<UShip*>(object);
        ship = scene->Ship_Find(us, true);
        if (!ship) {
            ship = scene->Ship_Add(us, true);
            QASSERT_AT(ship, "S = Ship_Add(US)", __FILE__, __LINE__);
        }
    }
    ship->ReadState(r);
    const bool removed = ship->Preloaded;
    scene->UnlinkShip(ship);
    scene->LinkShip(ship, removed);
    saved->insert(ship->GetID());
}

// The battle ships that TScene::Init made from the loaded universe but that
// no TSHIP block named were not in the saved battle: the universe ships of
// navigation points that were dropped while the mission ran stay in the
// universe until it ends. They leave the battle again; their universe ships
// stay as they were saved. A block that names no ship at all reads only
// some of a battle's state over the battle built: it leaves the ships
// alone.
void DropUnsavedShips(TScene* scene, const std::unordered_set<uint32_t>& named) {
    if (named.empty()) return;
    std::vector<TShip*> unsaved;
    for (TListHeader<TShip>* list : {&scene->Ships, &scene->RemovedShips})
        for (TShip* s = list->First; s; s = s->Next)
            if (!named.count(s->GetID())) unsaved.push_back(s);
    for (TShip* s : unsaved) {
        s->DelUShip = 0;
        s->DelEvent = -1;
        scene->DeleteShip(s);
    }
}

// Craft are no AI units. The battle ships of the saved craft were plain
// ships when TScene::Init gave out the race AIs' units; their shots, read
// after them, made them craft again, and their units go.
void ReleaseCraftUnits(TScene* scene) {
    for (TListHeader<TShip>* list : {&scene->Ships, &scene->RemovedShips})
        for (TShip* s = list->First; s; s = s->Next) {
            if (!s->LaunchRecord || s->UnitSlot <= 0) continue;
            for (int race = 0; race < TScene::kRaces; ++race) scene->AIRemoveUnit(race, s, true);
            if (s->UnitSlot < kUnitSlots && scene->UnitSlots[s->UnitSlot] == s) scene->UnitSlots[s->UnitSlot] = nullptr;
            s->UnitSlot = 0;
        }
}

// The battle's statistics, which the ships' "LostShip" and
// "TransportedLostShip" lines count into: its lost ships, then its kills,
// then what the player's race fired (projectiles, blast craft).
bool WriteStatistics(const TBattle& b, CVFile* f, const char* indent) {
    bool ok = true;
    for (const TLostShip* l = b.LostShips.First; l; l = l->Next) {
        std::string name = l->Name;
        // A quote inside the name would end the saved string early.
        for (char& c : name)
            if (c == '"') c = '\'';
        ok &= f->WriteFormatted("%sLostShipEntry %u %d %d %d %d %u %d %d \"%s\"\n", indent, unsigned(l->PlayerSide),
                                int(l->ClassId), int(l->CaptainId), int(l->CaptainFace), int(l->CaptainRank),
                                unsigned(l->Deleted), int(l->BoatsLaunched), int(l->BoatsArrived), name.c_str());
    }
    for (const TKillCount* k = b.Kills.First; k; k = k->Next)
        ok &= f->WriteFormatted("%sKillCount %u %d %d\n", indent, unsigned(k->PlayerSide), int(k->ClassId), int(k->Count));
    ok &= f->WriteFormatted("%sFiredCounts %d %d\n", indent, int(b.FiredProjectiles), int(b.FiredCraftBlasts));
    return ok;
}

// A whole number in [low, high], else "Value out of range".
int32_t ReadRanged(CVReader* r, int64_t low, int64_t high) {
    int64_t v = 0;
    if (!r->ReadIntegerIn(low, high, &v)) r->InputError("Value out of range");
    return int32_t(v);
}

void ReadLostShipEntry(TBattle* b, CVReader* r) {
    TLostShip* l = b->AppendLostShip();
    l->PlayerSide = ReadRanged(r, 0, 1) != 0;
    l->ClassId = ReadRanged(r, 0, kShipClassCount - 1);
    l->CaptainId = ReadRanged(r, -1, INT32_MAX);
    l->CaptainFace = ReadRanged(r, -1, INT32_MAX);
    l->CaptainRank = ReadRanged(r, 0, INT32_MAX);
    l->Deleted = ReadRanged(r, 0, 1) != 0;
    l->BoatsLaunched = ReadRanged(r, 0, INT32_MAX);
    l->BoatsArrived = ReadRanged(r, 0, INT32_MAX);
    char name[TOKEN_BUFFER_SIZE];
    r->ReadString(name);
    std::snprintf(l->Name, sizeof l->Name, "%s", name);
}

void ReadKillCount(TBattle* b, CVReader* r) {
    TKillCount* k = b->AppendKill();
    k->PlayerSide = ReadRanged(r, 0, 1) != 0;
    k->ClassId = ReadRanged(r, 0, kShipClassCount - 1);
    k->Count = ReadRanged(r, 0, INT32_MAX);
}

void ReadEscapedShip(TScene* scene, CVReader* r) {
    Vars* named = ReadObjectRef(r, false);
    UEntity* object = named->GetUniverseObject();
    if (!object || !object->IsKindOf(kUShip)) r->InputError("Ship not found");
    auto* us = static_cast<UShip*>(object);
    scene->EscapedShips.Append(us);
    if (TShip* s = scene->Ship_Find(us, false)) {
        s->DelEvent = -1;
        scene->DeleteShip(s);
    }
}

void ReadGroup(TScene* scene, CVReader* r) {
    const int32_t race = r->ReadInteger();
    if (race < 0 || race >= TScene::kRaces) r->InputError("Invalid race");
    const int32_t index = r->ReadInteger();
    if (index < 0 || index >= TGroup::kPlaces) r->InputError("Invalid group index");
    if (scene->Groups[race][index]) r->InputError("Group already loaded");
    TGroup::Create(scene, race, index)->LoadState(r);
}

void ReadAIRace(TScene* scene, CVReader* r) {
    const int32_t race = r->ReadInteger();
    if (race < 0 || race >= TScene::kRaces) r->InputError("Invalid race");
    const bool added = scene->AddAIRace(race);
    QASSERT_AT(added && scene->AIRaces[race], "AddAIRace(i)", __FILE__, __LINE__);
    scene->AIRaces[race]->ReadState(r);
}

void ReadShot(TScene* scene, CVReader* r) {
    TShot* shot = scene->ShotHeap ? scene->ShotHeap->Alloc() : nullptr;
    QASSERT_AT(shot, "(H = ShotHeap->Alloc())->Init(this)", __FILE__, __LINE__);
    shot->InitForLoad(scene);
    QASSERT_AT(shot->Battle == scene, "(H = ShotHeap->Alloc())->Init(this)", __FILE__, __LINE__);
    shot->ReadState(r);
}

// A swarm's unit count: its records are allocated, so it is bounded.
constexpr int64_t kMaxLegionUnits = 100000;

void ReadLegion(TScene* scene, CVReader* r) {
    int64_t n = 0;
    if (!r->ReadIntegerIn(0, kMaxLegionUnits, &n)) r->InputError("Value out of range");
    auto* legion = new SUfoLegion;
    const bool made = legion->Init(scene, int(n));
    QASSERT_AT(made, "(new SUfoLegion)->Init(this, F->ReadInteger())", __FILE__, __LINE__);
}

// Steps over a block nobody here reads, up to its "END".
void SkipBlock(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k == TOKEN_IDENTIFIER && Is(tok, "END")) return;
    }
}

}  // namespace

// ---------------------------------------------------------------- public images

void EncodeCameraRig(const CameraRig& c, uint8_t out[kCameraImageSize]) {
    Out o{out};
    o.Byte(c.Free), o.Pad(3);
    o.Flt(c.MinDistance), o.Flt(c.MaxDistance);
    o.Byte(c.Tracking), o.Byte(c.Upright), o.Byte(c.LogDistance), o.Pad(1);
    o.Motion(c.OrbitMotion), o.Motion(c.TargetMotion), o.Motion(c.RollMotion);
    o.Mat(c.Base), o.Mat(c.ViewRotation);
    o.Motion(c.EyeMotion), o.Motion(c.FreeAngles);
    o.Vec(c.Eye);
}

void DecodeCameraRig(const uint8_t in[kCameraImageSize], CameraRig* c) {
    In i{in};
    c->Free = i.Byte(), i.Skip(3);
    c->MinDistance = i.Flt(), c->MaxDistance = i.Flt();
    c->Tracking = i.Byte(), c->Upright = i.Byte(), c->LogDistance = i.Byte(), i.Skip(1);
    i.Motion(&c->OrbitMotion), i.Motion(&c->TargetMotion), i.Motion(&c->RollMotion);
    i.Mat(&c->Base), i.Mat(&c->ViewRotation);
    i.Motion(&c->EyeMotion), i.Motion(&c->FreeAngles);
    c->Eye = i.Vec();
}

void EncodeDistances(const TScene& s, uint8_t out[kDistanceImageSize]) {
    Out o{out};
    for (const auto& row : s.Distance)
        for (float d : row) o.Flt(d);
    for (const auto& row : s.RangeClass)
        for (int32_t c : row) *o.p++ = uint8_t(c);
}

void DecodeDistances(const uint8_t in[kDistanceImageSize], TScene* s) {
    In i{in};
    for (auto& row : s->Distance)
        for (float& d : row) d = i.Flt();
    for (auto& row : s->RangeClass)
        for (int32_t& c : row) c = *i.p++;
}

void ReadExactHexBytes(CVReader* r, uint8_t* buffer, uint32_t count) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (k != TOKEN_SYMBOL || tok[0] != '{') r->InputError("Not the expected symbol");
    uint32_t n = 0;
    for (;;) {
        k = r->NextToken(tok, true);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (std::strcmp(tok, "}") == 0) break;
        const size_t len = std::strlen(tok);
        char* end = nullptr;
        const unsigned long value = std::strtoul(tok, &end, 16);
        if (len == 0 || len > 2 || *end != 0) r->InputError("Not a hex byte");
        if (n >= count) r->InputError("Wrong number of bytes (%u expected)", unsigned(count));
        buffer[n++] = uint8_t(value);
    }
    if (n != count) r->InputError("Wrong number of bytes (%u expected)", unsigned(count));
}

std::string SceneTimeText(double time) {
    char buf[64];
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*G", digits, time);
        if (std::strtod(buf, nullptr) == time) break;
    }
    return buf;
}

// ---------------------------------------------------------------- TScene

bool TScene::WriteState(CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    bool ok = f->WriteFormatted("\n%sTSCENE\n", indent.c_str());
    ok &= f->WriteFormatted("%sSceneRadius %s\n", n, F(SceneRadius).c_str());
    if (USystem* sys = aSystem ? aSystem->System : nullptr; sys && sys->FogDensity > 0) {
        // In double, the hundredfold density and its hundredth are exact,
        // so the density reads back as it was.
        ok &= f->WriteFormatted("%sFog %s", n, F(double(sys->FogDensity) * 100).c_str());
        ok &= WriteVectorText(f, Vector3{sys->FogColor[0], sys->FogColor[1], sys->FogColor[2]});
        ok &= f->WriteFormatted("\n");
    }
    {
        uint8_t bytes[kRepairImageSize];
        Out o{bytes};
        for (float v : RepairFactor) o.Flt(v);
        ok &= WriteBytes(f, n, "RepairFactor", bytes, sizeof bytes);
    }
    ok &= f->WriteFormatted("%sXPCategories ", n);
    for (int32_t v : XPCategories) ok &= f->WriteFormatted("%d ", int(v));
    ok &= f->WriteFormatted(";\n");
    ok &= f->WriteFormatted("%sTripleMode %u\n", n, unsigned(TripleMode));
    ok &= f->WriteFormatted("%sCamGoRound %u\n", n, unsigned(CamGoRound));
    ok &= f->WriteFormatted("%sTime %s\n", n, SceneTimeText(Time).c_str());
    // Where the game's one random sequence stands: the loaded battle draws
    // on from there as the saved one would have.
    ok &= f->WriteFormatted("%sRandom %u\n", n, unsigned(Rand15State()));
    ok &= f->WriteFormatted("%sTimers", n);
    for (const float* t : SceneTimers(this)) ok &= f->WriteFormatted(" %s", F(*t).c_str());
    ok &= f->WriteFormatted("\n");
    // The camera shake's swing: its oscillators draw from the game's one
    // random sequence, so a loaded battle whose shake started anew would
    // draw differently from the saved one and go on otherwise.
    ok &= f->WriteFormatted("%sShake %s", n, F(ShakeAmplitude).c_str());
    for (const SShakeOscillator& o : Osc)
        ok &= f->WriteFormatted(" %s %s %s", F(o.Value).c_str(), F(o.Target).c_str(), F(o.Speed).c_str());
    ok &= f->WriteFormatted("\n");
    ok &= WriteBytes(f, n, "State", State, sizeof State);
    ok &= WriteBytes(f, n, "GUIEnable", GUIEnable, sizeof GUIEnable);
    ok &= f->WriteFormatted("%sScanEnabled %u\n", n, unsigned(ScanEnabled));
    ok &= f->WriteFormatted("%sShipIndices ", n);
    for (int32_t v : ShipIndices) ok &= f->WriteFormatted("%d ", int(v));
    ok &= f->WriteFormatted(";\n");
    ok &= WriteBytes(f, n, "ShipLetters", &ShipLetters[0][0], kShipLettersImageSize);
    // Before the ships, whose state blocks name their lost-ship entries.
    ok &= WriteStatistics(*this, f, n);

    for (TShip* s = Ships.First; s; s = s->Next) s->WriteVarsBlock(f, inner);
    for (TShip* s = RemovedShips.First; s; s = s->Next) s->WriteVarsBlock(f, inner);
    for (TGate* g : GateList) WriteGateBlockFull(g, f, inner);
    ok &= f->WriteFormatted("%sShipSpeedFactor %s\n", n, F(ShipSpeedFactor).c_str());
    WriteSceneGroups(this, f, inner);
    for (TShip* s = Ships.First; s; s = s->Next) s->WriteState(f, inner);
    for (TShip* s = RemovedShips.First; s; s = s->Next) s->WriteState(f, inner);
    // The ships' evasion rhythm and steering speed, which their state blocks
    // leave out (the next step's steering starts from them).
    for (TListHeader<TShip>* list : {&Ships, &RemovedShips})
        for (TShip* s = list->First; s; s = s->Next)
            ok &= f->WriteFormatted("%sShipSteering 0x%08X %s %u %s\n", n, Id(s), F(s->EvadeTime).c_str(),
                                    unsigned(s->EvadeSide), F(s->SteerSpeed).c_str());
    for (TGate* g : GateList) g->WriteBlock(f, inner);
    for (UShip* us : EscapedShips) ok &= f->WriteFormatted("%sEscapedShip 0x%08X\n", n, Id(us));
    for (TLRFleet* l : LRFleets) l->WriteState(f, inner);
    for (TTraffic* t : Traffic) t->WriteState(f, inner);
    WriteSceneFormations(this, f, inner);
    WritePipeJumps(this, f, inner);
    for (int i = 0; Areas && i < kAreas; ++i)
        if (Areas[i].Used) ok &= WriteArea(Areas[i], f, n);
    for (TAIRace* ai : AIRaces)
        if (ai) ai->WriteState(f, inner);
    for (SEntity* e = SScene::Entities.First; e; e = e->NextInScene) {
        if (e->Type == ENT_UFOLEGION)
            ok &= f->WriteFormatted("%sMechaLegion %u\n", n, unsigned(static_cast<SUfoLegion*>(e)->Units.size()));
        else if (e->Type == kShotEntityType)
            static_cast<TShot*>(e)->WriteState(f, int(inner.size()));
    }
    const struct {
        const char* keyword;
        Vars* object;
    } refs[] = {{"LookedShip", LookedAt},         {"PrevLookedShip", PrevLookedAt},
                {"FollowedShip", Followed},     {"FocusedShip", Focused},
                {"TargetShip", TargetShip},         {"SelectedGate", SelectedGate},
                {"TargetViewObj", TargetViewObj},   {"FollowedWeapon", FollowedWeapon}};
    for (const auto& ref : refs) ok &= f->WriteFormatted("%s%s 0x%08X\n", n, ref.keyword, Id(ref.object));
    {
        uint8_t bytes[kLongRangeImageSize];
        EncodeVectors(LongRangeDir, bytes);
        ok &= WriteBytes(f, n, "LongRangeDir", bytes, sizeof bytes);
        EncodeVectors(LongRangeDir1, bytes);
        ok &= WriteBytes(f, n, "LongRangeDir1", bytes, sizeof bytes);
    }
    {
        uint8_t bytes[kCameraImageSize];
        EncodeCameraRig(Camera, bytes);
        ok &= WriteBytes(f, n, "Camera", bytes, sizeof bytes);
    }
    ok &= f->WriteFormatted("%sCamNextLinear %u\n", n, unsigned(CamNextLinear));
    ok &= f->WriteFormatted("%sCamRelMode %u\n", n, unsigned(CamRelMode));
    ok &= WriteCamPoint(CamRelPos, f, n, "CamRelPos");
    ok &= WriteCamPoint(CamRelAt, f, n, "CamRelAt");
    ok &= WriteCamPoint(PrevCamRelPos, f, n, "PrevCamRelPos");
    ok &= WriteCamPoint(PrevCamRelAt, f, n, "PrevCamRelAt");
    {
        uint8_t bytes[kMotionImageSize];
        EncodeMotion(MvFollCam, bytes);
        ok &= WriteBytes(f, n, "MvFollCam", bytes, sizeof bytes);
        EncodeMotion(MvFollRot, bytes);
        ok &= WriteBytes(f, n, "MvFollRot", bytes, sizeof bytes);
    }
    {
        uint8_t bytes[kDistanceImageSize];
        EncodeDistances(*this, bytes);
        ok &= WriteBytes(f, n, "Distance", bytes, sizeof bytes);
    }
    if (WriteBattleScreenState) ok &= WriteBattleScreenState(f, inner);
    double left = 0;
    std::string text;
    if (BattleCountdown && BattleCountdown(&left, &text)) {
        // A quote inside the text would end the saved string early.
        for (char& c : text)
            if (c == '"') c = '\'';
        ok &= f->WriteFormatted("%sCountdown %s \"%s\"\n", n, SceneTimeText(left).c_str(), text.c_str());
    }
    return ok & f->WriteFormatted("%sEND\n", indent.c_str());
}

void TScene::ReadState(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    bool distancesRead = false;
    // The random sequence is set last: making the saved shots and swarms
    // may draw from it.
    bool randomRead = false;
    uint32_t randomState = 0;
    auto hex = [&](uint8_t* buffer, uint32_t count) { ReadExactHexBytes(r, buffer, count); };
    // The ships the blocks name; the others leave before the race AIs'
    // blocks are read (or at the end of a block without race AIs).
    std::unordered_set<uint32_t> named;
    bool unsavedDropped = false;
    auto dropUnsaved = [&] {
        if (!unsavedDropped) DropUnsavedShips(this, named);
        unsavedDropped = true;
    };
    // The ships' territory centres that are areas: an area takes its saved
    // id from its line, which follows the ships' blocks.
    std::vector<std::pair<ClosingOrder*, uint32_t>> unresolved;
    UnresolvedTerritories = &unresolved;
    struct Unset {
        TScene* scene;
        ~Unset() { scene->UnresolvedTerritories = nullptr; }
    } unset{this};
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        // The block ends at its "END": a save cut short within the battle
        // (the readers of its inner blocks stop at the end of the data) is
        // refused rather than loaded half.
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (Is(tok, "END")) break;
        if (Is(tok, "SceneRadius")) {
            SceneRadius = r->ReadSingle();
        } else if (Is(tok, "Fog")) {
            const double density = r->ReadFloat();
            Vector3 c;
            r->ReadVector(&c, false, true);
            if (USystem* sys = aSystem ? aSystem->System : nullptr) {
                sys->FogDensity = float(density / 100);
                sys->FogColor[0] = c.x, sys->FogColor[1] = c.y, sys->FogColor[2] = c.z, sys->FogColor[3] = 1;
            }
        } else if (Is(tok, "RepairFactor")) {
            uint8_t bytes[kRepairImageSize];
            hex(bytes, sizeof bytes);
            In i{bytes};
            for (float& v : RepairFactor) v = i.Flt();
        } else if (Is(tok, "XPCategories")) {
            int32_t count = 0;
            r->ReadIntList(XPCategories, &count, 24, 0, 2147483647);
        } else if (Is(tok, "TripleMode")) {
            TripleMode = r->ReadInteger();
        } else if (Is(tok, "CamGoRound")) {
            CamGoRound = r->ReadInteger();
        } else if (Is(tok, "Time")) {
            Time = r->ReadFloat();
        } else if (Is(tok, "Timers")) {
            for (float* t : SceneTimers(this)) *t = r->ReadSingle();
        } else if (Is(tok, "Random")) {
            randomState = uint32_t(r->ReadUnsigned());
            randomRead = true;
        } else if (Is(tok, "Shake")) {
            ShakeAmplitude = r->ReadSingle();
            for (SShakeOscillator& o : Osc) o.Value = r->ReadSingle(), o.Target = r->ReadSingle(), o.Speed = r->ReadSingle();
        } else if (Is(tok, "State")) {
            hex(State, sizeof State);
        } else if (Is(tok, "GUIEnable")) {
            hex(GUIEnable, sizeof GUIEnable);
        } else if (Is(tok, "ScanEnabled")) {
            ScanEnabled = r->ReadInteger() != 0;
        } else if (Is(tok, "UnitIDs")) {
            r->ReadIdSet(nullptr, 1, kUnits);
        } else if (Is(tok, "ShipIndices")) {
            int32_t count = 0;
            r->ReadIntList(ShipIndices, &count, kRaces, INT32_MIN, INT32_MAX);
        } else if (Is(tok, "ShipLetters")) {
            hex(&ShipLetters[0][0], kShipLettersImageSize);
        } else if (Is(tok, "LostShipEntry")) {
            ReadLostShipEntry(this, r);
        } else if (Is(tok, "KillCount")) {
            ReadKillCount(this, r);
        } else if (Is(tok, "FiredCounts")) {
            FiredProjectiles = ReadRanged(r, 0, INT32_MAX);
            FiredCraftBlasts = ReadRanged(r, 0, INT32_MAX);
        } else if (Is(tok, "TSHIP")) {
            ReadShipBlock(this, r, &named);
        } else if (Is(tok, "ShipSteering")) {
            TShip* ship = ReadShipRef(r, false);
            ship->EvadeTime = r->ReadSingle();
            ship->EvadeSide = r->ReadInteger() != 0;
            ship->SteerSpeed = r->ReadSingle();
        } else if (Is(tok, "TGATE")) {
            ReadGateBlock(this, r, ReadIdToken(r));
        } else if (Is(tok, "EscapedShip")) {
            ReadEscapedShip(this, r);
        } else if (Is(tok, "TGROUP")) {
            ReadGroup(this, r);
        } else if (Is(tok, "TLRFLEET")) {
            ReadLRFleetBlock(this, r);
        } else if (Is(tok, "TTRAFFIC")) {
            ReadTrafficBlock(this, r);
        } else if (Is(tok, "TFORMATION")) {
            ReadFormationBlock(this, r);
        } else if (Is(tok, "TPIPEJUMP")) {
            ReadPipeJumpBlock(this, r);
        } else if (Is(tok, "Area")) {
            const int32_t index = r->ReadInteger();
            if (index < 0 || index >= kAreas || !Areas) r->InputError("Invalid area index");
            ReadArea(&Areas[index], r);
        } else if (Is(tok, "TAIRACE")) {
            dropUnsaved();
            ReadAIRace(this, r);
        } else if (Is(tok, "TSHOT")) {
            ReadShot(this, r);
        } else if (Is(tok, "MechaLegion")) {
            ReadLegion(this, r);
        } else if (Is(tok, "ShipSpeedFactor")) {
            ShipSpeedFactor = r->ReadSingle();
        } else if (Is(tok, "LookedShip")) {
            LookedAt = ReadBattleShipOrNone(r);
        } else if (Is(tok, "PrevLookedShip")) {
            PrevLookedAt = ReadBattleShipOrNone(r);
        } else if (Is(tok, "FollowedShip")) {
            Followed = ReadBattleShipOrNone(r);
        } else if (Is(tok, "FocusedShip")) {
            Focused = ReadBattleShipOrNone(r);
        } else if (Is(tok, "TargetShip")) {
            TargetShip = ReadBattleShipOrNone(r);
        } else if (Is(tok, "SelectedGate")) {
            SelectedGate = ReadGateRef(r);
        } else if (Is(tok, "TargetViewObj")) {
            TargetViewObj = ReadObjectRef(r, true);
        } else if (Is(tok, "FollowedWeapon")) {
            FollowedWeapon = ReadWeaponRef(r);
        } else if (Is(tok, "LongRangeDir")) {
            uint8_t bytes[kLongRangeImageSize];
            hex(bytes, sizeof bytes);
            DecodeVectors(bytes, LongRangeDir);
        } else if (Is(tok, "LongRangeDir1")) {
            uint8_t bytes[kLongRangeImageSize];
            hex(bytes, sizeof bytes);
            DecodeVectors(bytes, LongRangeDir1);
        } else if (Is(tok, "Camera")) {
            uint8_t bytes[kCameraImageSize];
            hex(bytes, sizeof bytes);
            DecodeCameraRig(bytes, &Camera);
        } else if (Is(tok, "CamNextLinear")) {
            CamNextLinear = r->ReadInteger() != 0;
        } else if (Is(tok, "CamRelMode")) {
            CamRelMode = r->ReadInteger() != 0;
        } else if (Is(tok, "CamRelPos")) {
            ReadCamPoint(&CamRelPos, r);
        } else if (Is(tok, "CamRelAt")) {
            ReadCamPoint(&CamRelAt, r);
        } else if (Is(tok, "PrevCamRelPos")) {
            ReadCamPoint(&PrevCamRelPos, r);
        } else if (Is(tok, "PrevCamRelAt")) {
            ReadCamPoint(&PrevCamRelAt, r);
        } else if (Is(tok, "MvFollCam") || Is(tok, "MvFollRot")) {
            uint8_t bytes[kMotionImageSize];
            hex(bytes, sizeof bytes);
            DecodeMotion(bytes, Is(tok, "MvFollCam") ? &MvFollCam : &MvFollRot);
        } else if (Is(tok, "Distance")) {
            uint8_t bytes[kDistanceImageSize];
            hex(bytes, sizeof bytes);
            DecodeDistances(bytes, this);
            distancesRead = true;
        } else if (Is(tok, "GSTACTICAL")) {
            if (ReadBattleScreenState) {
                ReadBattleScreenState(r);
            } else {
                // Fallback without a battle screen (the tactics tests);
                // zerith's RegisterScreens sets the reader
                // (RegisterTacticalScreen, screens/tactical/gstactical.cpp).
                NotBuiltYet("TScene::ReadState (battle screen block without a battle screen)");
                SkipBlock(r);
            }
        } else if (Is(tok, "Countdown")) {
            const double left = r->ReadFloat();
            char text[TOKEN_BUFFER_SIZE];
            if (r->NextToken(text) != TOKEN_STRING) r->InputError("Not a string");
            // Fallback without a battle screen (the tactics tests); zerith's
            // RegisterScreens sets it (RegisterTacticalCountdown,
            // screens/tactical/gstaccountdown.cpp).
            if (StartBattleCountdown) StartBattleCountdown(left, text);
            else NotBuiltYet("TScene::ReadState (countdown without a battle screen)");
        } else {
            r->InputError("Invalid keyword");
        }
    }
    for (const auto& [order, id] : unresolved) {
        order->TerrCenter = Vars::FromBits(id);
        if (!order->TerrCenter) r->InputError("Object not found");
    }
    dropUnsaved();
    ReleaseCraftUnits(this);
    // The ships' world matrices as the saved battle had them after its last
    // step, from the local matrices read (a carrier before what it holds),
    // and their opacity from their fades, so that what reads another ship's
    // place or opacity (the steering of the ships before it in the list)
    // before that ship's next step finds what the saved battle had.
    constexpr int kNesting = 8;  // ships held in ships held in ...; deeper ones go last
    for (int pass = 0; pass <= kNesting; ++pass) {
        bool waiting = false;
        for (TListHeader<TShip>* list : {&Ships, &RemovedShips})
            for (TShip* s = list->First; s; s = s->Next) {
                if (!s->Dirty) continue;
                auto* holder = dynamic_cast<TShip*>(s->Parent);
                if (holder && holder->Dirty && pass < kNesting) {
                    waiting = true;
                    continue;
                }
                s->SEntity::Update(0);
            }
        if (!waiting) break;
    }
    for (TListHeader<TShip>* list : {&Ships, &RemovedShips})
        for (TShip* s = list->First; s; s = s->Next) s->Opacity = s->FadedOpacity();
    // The saved distances are those the AI used when the game was saved
    // (they are measured only now and then); measuring them anew here would
    // make the loaded battle go on differently.
    if (!distancesRead) UpdateUnitDistances();
    if (randomRead) Rand15SetState(randomState);
}
