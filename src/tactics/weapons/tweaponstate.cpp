// The TWEAPON part of a weapon's TDEVICE block and the host's check of the
// weapon requests clients send.
#include <strings.h>

#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/ship/trefs.h"
#include "tactics/ship/trequestdrop.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"

namespace {

// Saves and restores a weapon's state as keyword lines, and turns byte records sent by clients
// into weapon orders. WriteState puts out one keyword and value per line, and ReadState takes one
// keyword per call, so a keyword has to be spelled alike in both. A request first passes
// CheckWeaponRequest, which yields the weapon or null, and then ApplyWeaponRequest decodes the
// same record again and calls the matching setter.
bool StateNameIs(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
uint32_t ObjectIdOrZero(Vars* v) { return v ? v->GetID() : 0; }

}  // namespace

// SyncTarget has to run first, so that the target lines show the state it leaves behind. Objects
// are written as hexadecimal IDs, with 0 for none.
void TWeapon::WriteState(CVFile* f, const std::string& indent) {
    SyncTarget();
    WriteCommon(f, indent);
    const char* i = indent.c_str();
    f->WriteFormatted("\n");
    f->WriteFormatted("%sContFire %u\n", i, unsigned(ContFire));
    f->WriteFormatted("%sDeactOnFire %u\n", i, unsigned(DeactOnFire));
    f->WriteFormatted("%sFiredEvent %u\n", i, unsigned(FiredEvent));
    f->WriteFormatted("%sEnergyStored %s\n", i, SaveFloatText(EnergyStored).c_str());
    f->WriteFormatted("%sMode %u\n", i, unsigned(Mode));
    f->WriteFormatted("%sTarget 0x%08X\n", i, ObjectIdOrZero(TargetObj));
    f->WriteFormatted("%s__Target 0x%08X\n", i, ObjectIdOrZero(EffTarget));
    if (PlayerCommand) f->WriteFormatted("%sPlayerCommand \"%s\"\n", i, PlayerCommand);
    f->WriteFormatted("%sSuspend %s\n", i, SaveFloatText(Suspend).c_str());
    // Written only when set. Reading the keyword raises PrecisionSet again, so an unset precision
    // stays unset after a save and load.
    if (PrecisionSet) f->WriteFormatted("%sPrecision %s\n", i, SaveFloatText(Precision).c_str());
    // The mode and target of a transfer are saved only while there is a ship to transfer to.
    if (TransferringTo) {
        f->WriteFormatted("%sTransferringTo 0x%08X\n", i, ObjectIdOrZero(TransferringTo));
        f->WriteFormatted("%stfMode %u\n", i, unsigned(tfMode));
        f->WriteFormatted("%stfTarget 0x%08X\n", i, ObjectIdOrZero(tfTarget));
    }
}

// Returns true once a keyword is taken, whatever its letter case. One not listed here is left to
// TDevice, whose answer is passed on.
bool TWeapon::ReadState(CVReader* r, const char* kw) {
    if (StateNameIs(kw, "ContFire")) ContFire = r->ReadInteger() != 0;
    else if (StateNameIs(kw, "DeactOnFire")) DeactOnFire = r->ReadInteger() != 0;
    else if (StateNameIs(kw, "FiredEvent")) FiredEvent = r->ReadInteger() != 0;
    else if (StateNameIs(kw, "EnergyStored")) EnergyStored = r->ReadSingle();
    else if (StateNameIs(kw, "Mode")) Mode = uint32_t(r->ReadInteger());
    else if (StateNameIs(kw, "Target")) SetTargetObject(ReadObjectRef(r, true));
    else if (StateNameIs(kw, "__Target")) EffTarget = ReadObjectRef(r, true);
    else if (StateNameIs(kw, "PlayerCommand")) {
        char name[TOKEN_BUFFER_SIZE];
        r->ReadString(name);
        const int code = SquadOrderCode(name);
        if (code < 0) r->InputError("Player command not found");
        // Points at the order table's own name, not at the local buffer, which is gone when this
        // call returns.
        PlayerCommand = SquadOrderName(uint32_t(code));
    } else if (StateNameIs(kw, "Suspend")) Suspend = r->ReadSingle();
    else if (StateNameIs(kw, "Precision")) {
        Precision = r->ReadSingle();
        PrecisionSet = true;
    } else if (StateNameIs(kw, "TransferringTo")) {
        Vars* v = ReadObjectRef(r, true);
        TransferringTo = v ? v->AsTShip() : nullptr;
        // A null reference is accepted and means no transfer; an object that is not a ship is an
        // input error.
        if (v && !TransferringTo) r->InputError("Not a ship");
    } else if (StateNameIs(kw, "tfMode")) tfMode = uint32_t(r->ReadInteger());
    else if (StateNameIs(kw, "tfTarget")) tfTarget = ReadObjectRef(r, true);
    else return TDevice::ReadState(r, kw);
    return true;
}

// ---------------------------------------------------------------- client requests

namespace {

// Low byte first: the bytes 0x34 0x12 give 0x1234.
uint16_t U16At(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Any ship or device of the battle with the unit number (0: none).
Vars* UnitObject(TBattle* battle, uint16_t unit) {
    if (unit == 0) return nullptr;
    for (TShip* s = battle->Ships.First; s; s = s->Next)
        if (UnitNumber(s) == unit) return s;
    if (TDevice* d = FindDeviceByUnit(battle, unit)) return d;
    return nullptr;
}

// Returns null so that a check can report its reason and refuse in one statement.
TWeapon* Drop(const char* why, uint16_t id) {
    RequestDropped(id, why);
    return nullptr;
}

}  // namespace

TWeapon* CheckWeaponRequest(TBattle* battle, const uint8_t* rec, size_t size, int senderSlot) {
    // The record ID and the weapon's unit number fill the first four bytes, so this comes before
    // either is read.
    if (!battle || !rec || size < 4) return Drop("too short", 0);
    const uint16_t id = U16At(rec);
    // Two bytes of ID and two of weapon unit, then two of target or destination make 6; a mode
    // record has one byte of order and two of target, making 7. Zero marks an unknown ID.
    const size_t want = id == kModeRecord ? 7 : (id == kTargetRecord || id == kTransferRecord) ? 6 : 0;
    if (want == 0) return Drop("not a weapon request", id);
    if (size != want) return Drop("wrong length", id);
    if (!RequestUnitBelongsToSender(battle, U16At(rec + 2), senderSlot)) return Drop("not the sender's unit", id);
    TDevice* d = FindDeviceByUnit(battle, U16At(rec + 2));
    TWeapon* w = d ? d->AsTWeapon() : nullptr;
    if (!w) return Drop("not a weapon", id);
    if (id == kTargetRecord) {
        const uint16_t unit = U16At(rec + 4);
        // UnitObject gives null both for unit 0 and for a number not found, so 0, meaning no
        // target, is let through separately.
        if (unit != 0 && !UnitObject(battle, unit)) return Drop("no such target", id);
    } else if (id == kTransferRecord) {
        // Unit 0 has no exception here: a transfer needs a destination that belongs to the sender.
        if (!RequestUnitOfSender(battle, U16At(rec + 4), senderSlot))
            return Drop("destination is not the sender's ship", id);
        if (!w->IsSquadron()) return Drop("not a squadron", id);
    } else {
        const uint32_t code = rec[4];
        // The range is tested first, so AllowsMode sees only codes up to Squad_Transfer.
        if (code > Squad_Transfer || !w->AllowsMode(code)) return Drop("order not allowed", id);
        const uint16_t unit = U16At(rec + 5);
        if (unit != 0 && !UnitObject(battle, unit)) return Drop("no such target", id);
        if (!w->IsSquadron()) return Drop("not a squadron", id);
    }
    return w;
}

bool ApplyWeaponRequest(TBattle* battle, const uint8_t* rec, size_t size, int senderSlot) {
    // This check also proves the record's length, which the reads below depend on.
    TWeapon* w = CheckWeaponRequest(battle, rec, size, senderSlot);
    if (!w) return false;
    const uint16_t id = U16At(rec);
    if (id == kTargetRecord) {
        w->SetTarget(UnitObject(battle, U16At(rec + 4)), false);
    } else if (id == kTransferRecord) {
        w->TransferTo(RequestUnitOfSender(battle, U16At(rec + 4), senderSlot), false);
    } else {
        w->SetMode(rec[4], UnitObject(battle, U16At(rec + 5)), false);
    }
    return true;
}
