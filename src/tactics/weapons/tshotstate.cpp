// The TSHOT block of a saved battle: a shot writes its state, and a pooled
// shot attached to the battle reads it back.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/trefs.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"

namespace {

// Keywords match in any letter case, so "damagehull" is read like "DamageHull". The closing END is
// the exception: ReadState compares it exactly.
bool NameIs(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
// No object is written as id 0, so a cleared reference still gets its line in the block.
uint32_t IdOf(Vars* v) { return v ? v->GetID() : 0; }

// A phase record read as " { 16 hexadecimal bytes }"; any other count or a
// byte that is not hexadecimal is an input error.
void ReadPhase(CVReader* r, ShotPhase* out) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (k != TOKEN_SYMBOL || tok[0] != '{') r->InputError("Not the expected symbol");
    // The bytes are gathered here first, and the caller's phase is overwritten only once the whole
    // record has passed its checks.
    uint8_t bytes[sizeof(ShotPhase)] = {};
    size_t n = 0;
    for (;;) {
        k = r->NextToken(tok, true);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (std::strcmp(tok, "}") == 0) break;
        char* end = nullptr;
        const unsigned long v = std::strtoul(tok, &end, 16);
        // "3F" gives 63. "03F" fails on its length and "G1" on the character strtoul stops at.
        // "-1" passes both tests but wraps to a huge unsigned value, which the 0xFF limit refuses.
        if (!tok[0] || *end || std::strlen(tok) > 2 || v > 0xFF) r->InputError("Invalid phase record");
        // This test keeps the store below inside the array, so it relies on InputError not
        // returning. A seventeenth byte is refused here, a record of fifteen after the loop.
        if (n >= sizeof bytes) r->InputError("Invalid phase record");
        bytes[n++] = uint8_t(v);
    }
    if (n != sizeof bytes) r->InputError("Invalid phase record");
    // The bytes are the memory image of ShotPhase, so a change in the order or type of its fields
    // changes the meaning of saved battles even while the size stays 16.
    std::memcpy(out, bytes, sizeof bytes);
}

// No object is a valid answer and comes back as null; an object of another kind is an input error,
// so a wrong id cannot end up in a ship field.
TShip* ShipRef(CVReader* r) {
    Vars* v = ReadObjectRef(r, true);
    TShip* s = v ? v->AsTShip() : nullptr;
    if (v && !s) r->InputError("Not a ship");
    return s;
}

// Three separate statements fix the reading order as x, y, z, the order WriteState uses. As
// arguments of a single call they could be evaluated in any order.
Vector3 ReadVector(CVReader* r) {
    Vector3 v;
    v.x = r->ReadSingle();
    v.y = r->ReadSingle();
    v.z = r->ReadSingle();
    return v;
}

}  // namespace

// A battle that is not a TScene has no pool to offer, so the shot gets a null one. If InitIn
// fails, no reference is added and Battle stays unset.
void TShot::InitForLoad(TBattle* scene) {
    auto* s = dynamic_cast<TScene*>(scene);
    if (!InitIn(scene, s ? s->ShotHeap : nullptr)) return;
    AddRef();
    Battle = scene;
}

// Writes one keyword per line, one tab deeper than the TSHOT and END lines. Effect pointers and
// cached positions are left out, as they mean nothing in another run. A new field needs a line
// here and a branch under the same keyword in ReadState, which refuses keywords it does not know.
void TShot::WriteState(CVFile* f, int indentLevel) {
    const std::string in(size_t(indentLevel), '\t');
    const std::string i1 = in + "\t";
    const char* i = i1.c_str();
    auto flt = [&](const char* k, float v) { f->WriteFormatted("%s%s %s\n", i, k, SaveFloatText(v).c_str()); };
    auto ref = [&](const char* k, Vars* v) { f->WriteFormatted("%s%s 0x%08X\n", i, k, IdOf(v)); };
    // A flag is written only when set, and its bare keyword means true. The reader never sets one
    // to false, so it depends on starting from a reset shot.
    auto flag = [&](const char* k, bool on) {
        if (on) f->WriteFormatted("%s%s\n", i, k);
    };
    auto phase = [&](const char* k, const ShotPhase& p) {
        f->WriteFormatted("%s%s", i, k);
        // Nothing here writes the braces ReadPhase insists on; they have to come from
        // WriteHexBytes.
        f->WriteHexBytes(reinterpret_cast<const uint8_t*>(&p), sizeof p);
        f->WriteFormatted("\n");
    };
    auto vec = [&](const char* k, const Vector3& v) {
        f->WriteFormatted("%s%s %s %s %s\n", i, k, SaveFloatText(v.x).c_str(), SaveFloatText(v.y).c_str(),
                          SaveFloatText(v.z).c_str());
    };
    f->WriteFormatted("%sTSHOT\n", in.c_str());
    ref("Ship", Ship);
    // Weapon has to stay ahead of Cannon in the block, because the reader looks the cannon up in
    // the weapon's table.
    ref("Weapon", Weapon);
    f->WriteFormatted("%sSubstance %d\n", i, int(Substance));
    flt("DamageShield", DamageShield);
    flt("PenetrateShield", PenetrateShield);
    flt("DamageHull", DamageHull);
    flt("MaxHullDam", MaxHullDam);
    flt("DamageEnergy", DamageEnergy);
    flt("DamageDevice", DamageDevice);
    flt("IonizeDevice", IonizeDevice);
    flt("CrisisOut", CrisisOut);
    phase("Start", StartPhase);
    phase("Travel", Travel);
    phase("WEnd", WEnd);
    ref("Target", Target);
    ref("TargetDev", TargetDev);
    vec("TargetPoint", TargetPoint);
    flt("Precision", Precision);
    flag("Hit", Hit);
    ref("Body", Body);
    ref("PrimWeapon", PrimWeapon);
    ref("SecWeapon", SecWeapon);
    ref("FlakWeapon", FlakWeapon);
    flt("DamBonus", DamBonus);
    flt("DamFact", DamFact);
    f->WriteFormatted("%sCount %u\n", i, unsigned(Count));
    flag("FlakDisabled", FlakDisabled);
    flag("Initialized", Initialized);
    flag("NoSDel", NoSDel);
    flag("TargetInced", TargetInced);
    flag("Starting", Starting);
    flag("Travelling", Travelling);
    flag("Ending", Ending);
    flag("Cancelling", Cancelling);
    flag("Travelled", Travelled);
    // The cannon is saved by its 1-based number within the weapon, not as an object id; without a
    // cannon the line is missing and the reader leaves the field null.
    if (Cannon) f->WriteFormatted("%sCannon %d\n", i, int(Cannon->Index));
    flag("BeamMid", BeamMid);
    flt("TravelDur", TravelDur);
    flt("TravelTime", TravelTime);
    vec("WVelocity", WVelocity);
    flag("Intersected", Intersected);
    f->WriteFormatted("%sLastMode %d\n", i, int(LastMode));
    ref("LastTarget", LastTarget);
    flt("FightTime", FightTime);
    flt("FlakTime", FlakTime);
    flt("RadioTime", RadioTime);
    f->WriteFormatted("%sEND\n", in.c_str());
}

// Expects the shot attached by InitForLoad and the TSHOT keyword already consumed, since the loop
// would refuse it. Fields without a line keep their values, and a repeated line replaces the
// earlier value. Work that depends on several fields waits until the loop is done.
void TShot::ReadState(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    auto device = [&]() -> TDevice* {
        Vars* v = ReadObjectRef(r, true);
        TDevice* d = v ? v->AsTDevice() : nullptr;
        if (v && !d) r->InputError("Not a device");
        return d;
    };
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        // Running out of input between two keywords ends the block just as END does, and the steps
        // after the loop still run.
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (std::strcmp(tok, "END") == 0) break;
        if (NameIs(tok, "Ship")) Ship = ShipRef(r);
        else if (NameIs(tok, "Weapon")) {
            Vars* v = ReadObjectRef(r, true);
            TWeapon* weapon = v ? v->AsTWeapon() : nullptr;
            if (v && !weapon) r->InputError("Not a weapon");
            // The shot joins its weapon's shots at once: a weapon that goes
            // clears the references of its shots, so a block refused
            // further on leaves no shot naming a weapon that does not know it.
            if (Weapon) Weapon->Shots.Remove(this);
            // The shot has a single pair of list links, so it can be in one weapon's list at a
            // time. By now a repeated Weapon line has already taken it out of the earlier list.
            Weapon = weapon;
            if (Weapon) Weapon->Shots.Append(this);
        } else if (NameIs(tok, "Substance")) Substance = r->ReadInteger();
        else if (NameIs(tok, "DamageShield")) DamageShield = r->ReadSingle();
        else if (NameIs(tok, "PenetrateShield")) PenetrateShield = r->ReadSingle();
        else if (NameIs(tok, "DamageHull")) DamageHull = r->ReadSingle();
        else if (NameIs(tok, "MaxHullDam")) MaxHullDam = r->ReadSingle();
        else if (NameIs(tok, "DamageEnergy")) DamageEnergy = r->ReadSingle();
        else if (NameIs(tok, "DamageDevice")) DamageDevice = r->ReadSingle();
        else if (NameIs(tok, "IonizeDevice")) IonizeDevice = r->ReadSingle();
        else if (NameIs(tok, "CrisisOut")) CrisisOut = r->ReadSingle();
        else if (NameIs(tok, "Start")) ReadPhase(r, &StartPhase);
        else if (NameIs(tok, "Travel")) ReadPhase(r, &Travel);
        else if (NameIs(tok, "WEnd")) ReadPhase(r, &WEnd);
        else if (NameIs(tok, "Target")) Target = ShipRef(r);
        else if (NameIs(tok, "TargetDev")) TargetDev = device();
        else if (NameIs(tok, "TargetPoint")) TargetPoint = ReadVector(r);
        else if (NameIs(tok, "Precision")) Precision = r->ReadSingle();
        else if (NameIs(tok, "Hit")) Hit = true;
        else if (NameIs(tok, "Body")) Body = ShipRef(r);
        else if (NameIs(tok, "PrimWeapon")) PrimWeapon = device();
        else if (NameIs(tok, "SecWeapon")) SecWeapon = device();
        else if (NameIs(tok, "FlakWeapon")) FlakWeapon = device();
        else if (NameIs(tok, "DamBonus")) DamBonus = r->ReadSingle();
        else if (NameIs(tok, "DamFact")) DamFact = r->ReadSingle();
        else if (NameIs(tok, "Count")) Count = uint32_t(r->ReadInteger());
        else if (NameIs(tok, "FlakDisabled")) FlakDisabled = true;
        else if (NameIs(tok, "Initialized")) Initialized = true;
        else if (NameIs(tok, "NoSDel")) NoSDel = true;
        else if (NameIs(tok, "TargetInced")) TargetInced = true;
        else if (NameIs(tok, "Starting")) Starting = true;
        else if (NameIs(tok, "Travelling")) Travelling = true;
        else if (NameIs(tok, "Ending")) Ending = true;
        else if (NameIs(tok, "Cancelling")) Cancelling = true;
        else if (NameIs(tok, "Travelled")) Travelled = true;
        else if (NameIs(tok, "Cannon")) {
            if (!Weapon) r->InputError("No weapon");
            const int index = r->ReadInteger();
            // The range tests come before the table access and guard it. Number 3 reads slot 2; 0,
            // a number above the weapon's count or the table size, and an empty slot are all
            // refused.
            if (index < 1 || index > Weapon->Cannons.Count || index > kMaxCannons || !Weapon->CannonTable[index - 1])
                r->InputError("Invalid cannon index");
            Cannon = Weapon->CannonTable[index - 1];
        } else if (NameIs(tok, "BeamMid")) BeamMid = true;
        else if (NameIs(tok, "TravelDur")) TravelDur = r->ReadSingle();
        else if (NameIs(tok, "TravelTime")) TravelTime = r->ReadSingle();
        else if (NameIs(tok, "WVelocity")) WVelocity = ReadVector(r);
        else if (NameIs(tok, "Intersected")) Intersected = true;
        else if (NameIs(tok, "LastMode")) LastMode = r->ReadInteger();
        else if (NameIs(tok, "LastTarget")) LastTarget = ReadObjectRef(r, true);
        else if (NameIs(tok, "FightTime")) FightTime = r->ReadSingle();
        else if (NameIs(tok, "FlakTime")) FlakTime = r->ReadSingle();
        else if (NameIs(tok, "RadioTime")) RadioTime = r->ReadSingle();
        else r->InputError("Invalid keyword");
    }
    // Puts this shot's share back into the target's count. It waits for the end of the block
    // because the flag and the target arrive on separate lines.
    if (TargetInced && Target) ++Target->TargetedCount;
    // A shot without a body that was saved during its start phase begins that phase again, since
    // its effects were not saved. The flag is cleared first so that Start finds it as on a fresh
    // shot.
    if (!Body && Starting) {
        Starting = false;
        Start();
    }
    if (Body) {
        // The craft is this shot's again, as when the shot made it: a
        // loaded craft keeps its launch record (it saves as a craft, stays
        // outside the race AIs) and its carrier shot.
        Body->CarrierShot = this;
        Body->LaunchRecord = this;
        // The LastMode just read survives only while the body's Docking is 4; otherwise -1
        // replaces it, which also differs from a fresh shot's 0.
        if (Body->State.Docking != 4) LastMode = -1;
        // These devices are switched off whatever the block said, FlakDisabled included.
        // FlakWeapon goes through a different call from the other two.
        if (PrimWeapon) PrimWeapon->SetEntityActive(false);
        if (SecWeapon) SecWeapon->SetEntityActive(false);
        if (FlakWeapon) FlakWeapon->SetActive(false, false);
    }
}
