// The ship's network state records (host side): the announcement of a new
// ship, its full state when it enters a running battle, the changes sent
// every network step, and the motion, drift and closing-order records.
// Every record starts with its 16-bit id and the ship's unit number; the
// layouts are fixed by the wire protocol. Main thread only.

#include <cstring>

#include "basic/core/error.h"
#include "script/scriptio.h"
#include "script/vars.h"
#include "tactics/orders/tcommand.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"

namespace {

constexpr size_t kNameField = 51;  // 50 characters and the terminating zero

// The caller appends the remaining fields in wire order and finishes with Record(). Records about
// a single device don't start here: SendDeviceStates builds those on the device's own unit number.
TRecord ShipRecord(uint16_t id, TShip* ship) {
    TRecord r(id);
    r.U16(UnitNumber(ship));
    return r;
}

TRecord& Vec(TRecord& r, const Vector3& v) { return r.F32(v.x).F32(v.y).F32(v.z); }

// One motion channel: start position, velocity, acceleration, end position,
// duration, elapsed time and the running flag (57 bytes).
void MotionSnapshot(TRecord& r, const CamMotion& m) {
    // Four vectors of 12 bytes, two floats and one flag byte give 48 + 8 + 1 = 57. SendMotion puts
    // three of these blocks back to back, so one field more or less here would shift everything
    // behind it in record 1211.
    const CamMotionState s = m.Snapshot();
    Vec(r, s.StartPos);
    Vec(r, s.StartVel);
    Vec(r, s.StartAcc);
    Vec(r, s.TargetPos);
    r.F32(s.Duration).F32(s.Elapsed).U8(s.Moving ? 1 : 0);
}

// Compares the fields of all three record layouts, including those the order's mode doesn't use;
// at worst an unchanged record goes out again. The floats are compared exactly, so the smallest
// change counts, and a NaN, which never equals itself, would make the list go out at every call.
bool SameOrder(const ClosingOrder& a, const ClosingOrder& b) {
    return a.Mode == b.Mode && a.Strength == b.Strength && a.Ship == b.Ship && a.Range == b.Range &&
           a.TerrCenter == b.TerrCenter && a.TerrMinRad == b.TerrMinRad && a.TerrMaxRad == b.TerrMaxRad &&
           a.AbsPos.x == b.AbsPos.x && a.AbsPos.y == b.AbsPos.y && a.AbsPos.z == b.AbsPos.z;
}

// The mode picks the layout. Modes 1 and 6 share record 1125 and so carry their mode byte, mode 5
// has 1124 to itself and needs none, and the rest use 1123. A missing centre or ship goes out as
// 0. Range is cut to its low byte: 300 would be sent as 44.
TRecord ClosingRecord(TShip* ship, int index, const ClosingOrder& c) {
    if (c.Mode == 1 || c.Mode == 6) {
        TRecord r = ShipRecord(1125, ship);
        r.U8(uint32_t(index)).U8(c.Mode).F32(c.Strength);
        r.U32(c.TerrCenter ? c.TerrCenter->GetID() : 0).F32(c.TerrMinRad).F32(c.TerrMaxRad);
        return r;
    }
    if (c.Mode == 5) {
        TRecord r = ShipRecord(1124, ship);
        r.U8(uint32_t(index)).F32(c.Strength);
        Vec(r, c.AbsPos);
        return r;
    }
    TRecord r = ShipRecord(1123, ship);
    r.U8(uint32_t(index)).U8(c.Mode).F32(c.Strength).U16(c.Ship ? UnitNumber(c.Ship) : 0).U8(c.Range & 0xFF);
    return r;
}

TRecord AnimRecord(TShip* ship, const char* name, bool fromStart) {
    TRecord r = ShipRecord(1082, ship);
    r.Text(name, kNameField).U8(fromStart ? 1 : 0);
    return r;
}

// The position counts from 0 in list order, the same numbering SendDeviceList sends. A null ship
// or a device that isn't in the ship's list gives 255.
int DevicePosition(const TShip* ship, const TDevice* device) {
    int n = 0;
    for (TDevice* d = ship ? ship->FirstDevice() : nullptr; d; d = d->Next, ++n)
        if (d == device) return n;
    return 255;
}

}  // namespace

// ---------------------------------------------------------------- motion

void TShip::SendMotion() {
    if (!NetHostSession()) return;
    // After the unit number come the goal point (12 bytes), three motion channels (171) and
    // RotOrgZ (4), 187 bytes in all.
    TRecord r = ShipRecord(1211, this);
    Vec(r, GoalPoint());
    MotionSnapshot(r, MvPos);
    MotionSnapshot(r, MvRotOrg);
    MotionSnapshot(r, MvRotDev);
    r.F32(RotOrgZ).Record();
}

void TShip::SendDriftState() {
    // The drift placement is read from the campaign ship, so a craft without one sends nothing.
    if (!NetHostSession() || !uShip) return;
    TRecord r = ShipRecord(1121, this);
    Vec(r, uShip->Position);
    Vec(r, uShip->Orientation).Record();
}

void TShip::SendClosings() {
    if (!NetHostSession()) return;
    if (NumClosing <= 0) {
        // An emptied list is reported once. If two orders were sent and none are left, the first
        // call sends 1122 and sets the sent count to 0; the next call finds 0 and stays silent.
        if (SentClosingCount > 0) ShipRecord(1122, this).Record();
        SentClosingCount = 0;
        return;
    }
    // One difference in count or content sends the whole list again: with three orders of which
    // the second changed, three records go out.
    bool same = NumClosing == SentClosingCount;
    for (int i = 0; same && i < NumClosing; ++i) same = SameOrder(Closing[i], SentClosing[i]);
    if (same) return;
    for (int i = 0; i < NumClosing && i < kMaxClosing; ++i) {
        ClosingRecord(this, i, Closing[i]).Record();
        // This copy is what the next call compares with, so it has to follow what was actually
        // recorded.
        SentClosing[i] = Closing[i];
    }
    SentClosingCount = NumClosing;
}

// ---------------------------------------------------------------- per step

void TShip::SendStateChanges() {
    if (!NetHostSession()) return;
    // Comes before the early returns below, so that hull changes also go out for craft with a
    // launch record and for jump points.
    if (HullChanged) {
        ShipRecord(1160, this).F32(HullPoints()).Record();
        HullChanged = 0;
    }
    if (LaunchRecord) {
        // Kind 8 counts as flying in any docking state but 5, other craft only in states 0 and 1.
        // A flying craft sends just its goal point, and the return below skips motion and shield
        // records for it.
        const bool flying = CraftKind == 8 ? State.Docking != 5 : (State.Docking == 0 || State.Docking == 1);
        if (flying) {
            TRecord r = ShipRecord(1210, this);
            Vec(r, GoalPoint()).Record();
        }
        return;
    }
    if (JumpPoint) return;
    // Motion is sent only for the ship the battle's SyncShip points to at this step. A drifting
    // ship with no constant velocity or rotation sends nothing, since its placement doesn't change
    // by them.
    if (Battle && Battle->SyncShip == this) {
        if (State.Drifting) {
            const bool moving = uShip && (uShip->ConstVel.x != 0 || uShip->ConstVel.y != 0 || uShip->ConstVel.z != 0 ||
                                          uShip->ConstRot.x != 0 || uShip->ConstRot.y != 0 || uShip->ConstRot.z != 0);
            if (moving) SendDriftState();
        } else {
            SendMotion();
        }
    }
    if (ShieldDirty) {
        // A ship without a shield device reports a strength of 0.
        ShipRecord(1140, this).F32(ShieldDevice ? ShieldDevice->Integrity : 0.0f).Record();
        ShieldDirty = 0;
    }
}

// ---------------------------------------------------------------- full state

void TShip::SendCreate(bool withOrders) {
    if (!NetHostSession() || !uShip) return;
    const int race = GetRaceIndex();
    // A navigation point (class 0: a player's point, a race's marker) is
    // announced as a point, never as a ship of class 0.
    if (uShip->Class && uShip->Class->ID != 0) {
        // The announcement goes out ahead of SendFullState, whose records refer to the ship by the
        // unit number announced here. A race index below 0 is sent as 255.
        TRecord r = ShipRecord(1061, this);
        r.U32(OwnerNumber(PlayerIndex)).U8(race >= 0 ? uint32_t(race) : 255);
        r.U16(uint32_t(uShip->Class->ID)).U16(uShip->ShipType ? uint32_t(uShip->ShipType->ID) : 0);
        r.Text(GetName(), kNameField).U8(uint32_t(Index) & 0xFF).Record();
        SendFullState(withOrders);
        LogPrint("multiplayer battle: ship %u of class %d \"%.50s\" announced", UnitNumber(this),
                 uShip->Class->ID, GetName());
        return;
    }
    // An object without class: race and letter only when not both of the
    // first two races have detected it.
    uint32_t shownRace = 255, letter = 0;
    // The first detecting race in index order supplies the race and its letter: if races 1 and 3
    // have detected the object, race 1 is shown. With no detection, or with races 0 and 1 both
    // detecting, 255 and 0 go out.
    if (!(Detected[0] && Detected[1])) {
        for (int r = 0; r < kShipRaces; ++r)
            if (Detected[r]) {
                shownRace = uint32_t(r);
                letter = uint32_t(Letters[r]);
                break;
            }
    }
    TRecord r = ShipRecord(3002, this);
    r.Text(GetName(), kNameField);
    Vec(r, uShip->Position);
    for (float c : uShip->Color) r.F32(c);
    r.U8(shownRace).U8(letter & 0xFF).U8(PlayerDeletable).Record();
}

void TShip::SendFullState(bool withOrders) {
    if (!NetHostSession()) return;
    // 1.
    if (State.Drifting) {
        // A drifting ship is described by its placement alone; motion channels and closing orders
        // are left out.
        SendDriftState();
    } else {
        SendMotion();
        SendClosings();
    }
    // 2.
    if (Behaviour() != 0) ShipRecord(1110, this).U8(uint32_t(Behaviour())).Record();
    // From here on a value is sent only when it differs from a fixed one, such as 1 for FullCap or
    // 7 for FlakTargets. A receiver has to start from the same values, so changing one here
    // changes the protocol.
    if (FullCap < 1) ShipRecord(1130, this).F32(FullCap).Record();
    if (FlakTargets != 7) ShipRecord(1224, this).U8(uint32_t(FlakTargets)).Record();
    if (ShieldDevice && ShieldDevice->Integrity > 0) ShipRecord(1140, this).F32(ShieldDevice->Integrity).Record();
    if (HullPoints() > 0) ShipRecord(1160, this).F32(HullPoints()).Record();
    if (RBehav != 0) {
        TRecord r = ShipRecord(1200, this);
        r.U8(uint32_t(RBehav)).U16(RBehShip ? UnitNumber(RBehShip) : 0).U8(uint32_t(RBehRange));
        Vec(r, RBehCenter).F32(RotOrgZ).Record();
    }
    if (EvadeSide) {
        TRecord r = ShipRecord(1201, this);
        Vec(r.U8(1), AttPos.BaseDrift).Record();
    }
    // 3. The ship keeps its detection state per race: each race's detection,
    // identification and scan go out as that race's own records.
    if (HasRace()) {
        for (int r = 0; r < kShipRaces; ++r) {
            if (Detected[r]) ShipRecord(1230, this).U8(uint32_t(r)).U8(Detected[r]).U8(uint32_t(Letters[r]) & 0xFF).Record();
            if (Identified[r]) ShipRecord(1240, this).U8(uint32_t(r)).U8(uint8_t(Identified[r])).Record();
            if (Scanned[r]) ShipRecord(1250, this).U8(uint32_t(r)).U8(Scanned[r]).Record();
        }
    }
    // 4.
    for (int c = 1; c <= 4; ++c)
        if (ConsumptionType[c] != 0) ShipRecord(3010, this).U8(uint32_t(c)).U8(uint32_t(ConsumptionType[c])).Record();
    if (SpeedFactor != 1.0f) ShipRecord(3020, this).F32(SpeedFactor).Record();
    // 5.
    if (withOrders) SendOrderState();
    // 6.
    for (const PlayedAnim& a : PlayedAnims) AnimRecord(this, a.Name.c_str(), a.FromStart).Record();
    // 7.
    SendDeviceStates(-1);
}

// The order records of the full state. An order whose target has left the
// battle names no target: the clients could not know it.
void TShip::SendOrderState() {
    if (!NetHostSession() || !AIUnit) return;
    if (PlayerCommand) {
        float target = 0;
        // The script variable holds an object id in the bits of a float, so it is taken apart as
        // bits, not converted as a number. The low 16 bits are the unit number: id 0x00050012 goes
        // out as 0x0012. If the id finds no object, 0 is sent.
        if (OwnVars) OwnVars->GetVar("commandTarget", target);
        const uint32_t bits = FloatToBits(target);
        const uint32_t unit = bits && Vars::FromBits(bits) ? bits & 0xFFFF : 0;
        TRecord r = ShipRecord(3110, this);
        r.U16(unit).Text(PlayerCommand->Name(), 31).U8(255).U8(0).Record();
    }
    if (PlayerCommandBehaviour != 1) ShipRecord(3111, this).U16(uint32_t(PlayerCommandBehaviour)).Record();
    for (int i = 0; i < 2; ++i)
        if (FireFlags[i] == 0) ShipRecord(3120, this).U8(uint32_t(i)).U8(0).Record();
}

void TShip::SendDeviceStates(int race) {
    if (!NetHostSession()) return;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        UDevice* u = d->UDev;
        TRecord head(1064);
        // This record ties the device's unit number to its ship and slot. It goes first because
        // the records below name the device by that number alone.
        head.U16(UnitNumber(this)).U8(uint32_t(DevicePosition(this, d))).U8(u ? uint32_t(u->index) & 0xFF : 0);
        head.U16(u && u->Type ? uint32_t(u->Type->ID) : 0).U8(u && u->FromShipType ? 1 : 0);
        head.U16(UnitNumber(d)).U16(u ? uint32_t(u->Count) : 0).Record();
        if (Preloaded || !u) continue;
        auto rec = [d](uint16_t id) {
            TRecord r(id);
            r.U16(UnitNumber(d));
            return r;
        };
        if (u->HPrecent > 0) rec(1170).F32(u->HPrecent).Record();
        // A race of -1, as SendFullState passes, leaves the scan records out.
        if (race >= 0 && race < kShipRaces && d->Scanned[race]) rec(1260).U8(uint32_t(race)).U8(1).Record();
        const UDeviceType* t = u->Type;
        if (u->Active && t && !t->Automatic && !t->DefActive) rec(3060).U8(1).Record();
        if (!d->Enabled) rec(3062).U8(0).Record();
        if (!d->Visible) rec(1265).U8(0).Record();
        if (u->RepairPriority > 1) rec(3080).U8(uint32_t(u->RepairPriority)).Record();
        // A weapon with a mode sends its target together with the mode, as 0 if it has none. In
        // the other cases a target goes out alone in 3090, and no target means no record.
        TWeapon* w = d->AsTWeapon();
        if (w && w->Mode != 0)
            rec(3100).U8(w->Mode).U16(d->Target ? UnitNumber(d->Target) : 0).Record();
        else if (d->Target)
            rec(3090).U16(UnitNumber(d->Target)).Record();
        if (t && t->Category == 4 && u->Reserve < t->v.other.MaxReserve) rec(1171).F32(u->Reserve).Record();
    }
}

void TShip::SendDeviceList() {
    if (!NetHostSession()) return;
    int n = 0;
    for (TDevice* d = FirstDevice(); d; d = d->Next, ++n)
        ShipRecord(1090, this).U8(uint32_t(n)).U16(UnitNumber(d)).Record();
}

// ---------------------------------------------------------------- animations

void TShip::PlayScriptAnim(const char* name, bool fromStart) {
    if (!name) return;
    // Plays ahead of the host check, so the animation also runs on a machine that isn't the host;
    // only the host records it and keeps it for the full state.
    PlayAnim(name, fromStart, false, 0);
    if (!NetHostSession()) return;
    AnimRecord(this, name, fromStart).Record();
    // The list keeps the name as the record carries it; a name that differs
    // only in case is the same animation.
    const std::string kept(name, strnlen(name, kNameField - 1));
    for (PlayedAnim& a : PlayedAnims)
        if (ScriptStricmp(a.Name.c_str(), kept.c_str()) == 0) {
            // A repeated name updates its entry in place, so SendFullState sends each animation
            // once, with the latest start flag.
            a.FromStart = fromStart ? 1 : 0;
            return;
        }
    PlayedAnims.push_back({kept, uint8_t(fromStart ? 1 : 0)});
}
