/*
 * Keeps a client's copy of a multiplayer battle in step with the host by applying the host's
 * binary records one at a time. Apply checks a record's size and text endings against one table of
 * layouts; Dispatch then turns the unit number into a ship or device of this scene, checks values
 * and makes the change. A unit must be made or bound here before other records can reach it, so
 * the order of arrival matters. The mirror also remembers which units it has reached and which
 * ships left ahead of the host's removal.
 */
#include "tactics/scene/tmirror.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "basic/core/error.h"
#include "basic/render/dutils.h"
#include "tactics/gates/tgate.h"
#include "tactics/orders/tcommand.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

// Room for 50 characters and the terminating zero. In record 1061 the name starts at byte 13, so
// it ends at 63 and byte 64 holds the next field.
constexpr size_t kNameField = 51;
// Room for 30 characters and the terminating zero, at bytes 6 to 36 of the 39-byte order record
// 3110.
constexpr size_t kOrderNameField = 31;

// What a record's unit names: the unit number right after the id is a
// ship, a device (weapons are devices), or nothing the client keeps.
enum class Names { Ship, Device, Other };

// One row per record id. The size must match exactly, which is why the handlers read fixed offsets
// without any bounds check of their own. An id marked Other needs its own branch in Dispatch ahead
// of the unit lookup, because there whatever is not Ship is looked up as a device.
struct Layout {
    uint16_t id;
    uint16_t size;  // the whole record, id included
    Names names;
};

// Every record a host's battle writes, with the size it writes.
constexpr Layout kLayouts[] = {
    {1061, 65, Names::Other}, {1064, 13, Names::Ship},  {1076, 55, Names::Ship},  {1077, 8, Names::Ship},
    {1078, 5, Names::Ship},   {1080, 75, Names::Other}, {1081, 4, Names::Ship},   {1112, 28, Names::Ship},
    {1191, 4, Names::Ship},
    {1079, 4, Names::Ship},   {1082, 56, Names::Ship},  {1088, 9, Names::Ship},   {1090, 7, Names::Ship},
    {1100, 5, Names::Ship},   {1105, 4, Names::Device}, {1110, 5, Names::Ship},   {1120, 29, Names::Ship},
    {1121, 28, Names::Ship},  {1122, 4, Names::Ship},   {1123, 13, Names::Ship},  {1124, 21, Names::Ship},
    {1125, 22, Names::Ship},  {1130, 8, Names::Ship},   {1140, 8, Names::Ship},   {1160, 8, Names::Ship},
    {1170, 8, Names::Device}, {1171, 8, Names::Device}, {1172, 4, Names::Device}, {1173, 4, Names::Device},
    {1174, 4, Names::Device}, {1190, 8, Names::Ship},   {1200, 24, Names::Ship},  {1201, 17, Names::Ship},
    {1210, 16, Names::Ship},  {1211, 191, Names::Ship}, {1220, 21, Names::Ship},  {1221, 16, Names::Ship},
    {1224, 5, Names::Ship},   {1228, 5, Names::Ship},   {1230, 7, Names::Ship},   {1240, 6, Names::Ship},
    {1250, 6, Names::Ship},   {1260, 6, Names::Device}, {1265, 5, Names::Device}, {1270, 29, Names::Device},
    {1222, 30, Names::Ship},  {1271, 10, Names::Ship},  {1272, 7, Names::Ship},   {1273, 6, Names::Ship},
    {1280, 4, Names::Ship},   {1290, 7, Names::Ship},   {1300, 4, Names::Ship},   {1310, 4, Names::Ship},
    {1320, 4, Names::Ship},   {1330, 4, Names::Ship},   {1340, 4, Names::Ship},   {1350, 7, Names::Ship},
    {1360, 4, Names::Ship},   {1370, 4, Names::Ship},   {1380, 8, Names::Ship},   {1381, 8, Names::Ship},
    {1382, 8, Names::Ship},   {3002, 86, Names::Other}, {3008, 6, Names::Ship},
    {3010, 6, Names::Ship},   {3020, 8, Names::Ship},   {3030, 8, Names::Ship},   {3040, 16, Names::Ship},
    {3050, 4, Names::Ship},   {3055, 6, Names::Device}, {3056, 6, Names::Device},
    {3060, 5, Names::Device}, {3062, 5, Names::Device}, {3070, 6, Names::Device}, {3080, 5, Names::Device},
    {3090, 6, Names::Device}, {3100, 7, Names::Device}, {3110, 39, Names::Ship},  {3111, 6, Names::Ship},
    {3120, 6, Names::Ship},
};

// Linear search, null for an id without a row. Dispatch uses the result unchecked, which holds
// only because Apply has already refused ids that have no row.
const Layout* LayoutOf(uint16_t id) {
    for (const Layout& l : kLayouts)
        if (l.id == id) return &l;
    return nullptr;
}

// Puts the number together byte by byte, low byte first, so the result does not depend on the
// machine's byte order or on alignment. Bytes 0x25 0x04 give 0x0425, which is 1061. The caller
// must know that two bytes are there.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Copies the bit pattern instead of casting the pointer, which would break the aliasing and
// alignment rules. Any pattern can arrive, NaN and infinity included, so callers test the value
// with Finite before it reaches the battle.
float F32(const uint8_t* p) {
    const uint32_t v = U32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
Vector3 Vec(const uint8_t* p) { return {F32(p), F32(p + 4), F32(p + 8)}; }
// Needed besides the range limits: NaN compares false with everything, so std::clamp would hand it
// through unchanged.
bool Finite(float f) { return std::isfinite(f); }
bool Finite(const Vector3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
// A text room holds its terminating zero.
bool HasZero(const uint8_t* p, size_t room) { return std::memchr(p, 0, room) != nullptr; }

// An entry counts only when it carries its own index as ID, so an unfilled place in the table is
// refused along with id 0 and ids past the end. Without a universe nothing is defined.
bool ClassDefined(int id) {
    return Universe && id > 0 && id < kShipClassCount && Universe->ShipClasses[id].ID == id;
}
// Unlike the class and device tests this one goes by the Class pointer, so a type that has no
// class is refused.
bool ShipTypeDefined(int id) {
    return Universe && id > 0 && id < kShipTypeCount && Universe->ShipTypes[id].Class;
}
// The same rule as for classes: the entry must carry its own index as ID. Passing this test also
// keeps later indexing of DeviceTypes inside the table.
bool DeviceTypeDefined(int id) {
    return Universe && id > 0 && id < kDeviceTypeCount && Universe->DeviceTypes[id].ID == id;
}

// The texts each record carries, as {offset, room}.
bool TextsTerminated(uint16_t id, const uint8_t* d) {
    // These texts are later handed on as C strings, so one without a zero inside its room would be
    // read past its end. The offsets follow from the layouts: in 1076 the name fills bytes 4 to
    // 54, the rest of the record, while 1082 has one flag byte after it.
    switch (id) {
        case 1061:
            return HasZero(d + 13, kNameField);
        case 1076:
        case 1082:
        case 3002:
            return HasZero(d + 4, kNameField);
        case 3110:
            return HasZero(d + 6, kOrderNameField);
        default:
            return true;
    }
}

// One motion channel of the 1211 record (57 bytes): start position,
// velocity, acceleration, end position, duration, elapsed time, running.
bool ReadMotion(const uint8_t* p, CamMotion* m) {
    // Every value is read and tested before the motion is touched, so a false return leaves it as
    // it was.
    const Vector3 start = Vec(p), vel = Vec(p + 12), acc = Vec(p + 24), target = Vec(p + 36);
    const float duration = F32(p + 48), elapsed = F32(p + 52);
    if (!Finite(start) || !Finite(vel) || !Finite(acc) || !Finite(target) || !Finite(duration) ||
        !Finite(elapsed))
        return false;
    // This branch also keeps a zero or negative duration away from the code below, where
    // std::clamp would get its bounds in the wrong order.
    if (!p[56] || duration <= 0) {
        // At rest: a motion that ran has arrived at its end.
        m->Set(target, {}, {});
        return true;
    }
    // Rebuilds the motion from its start and then runs it forward, so that the ship joins it where
    // the host had it. With a duration of 10 and an elapsed time of 4, the whole motion is set up
    // and then updated by 4.
    m->Set(start, vel, acc);
    m->MoveTo(duration, target, {});
    // The limit keeps the update within the motion: an elapsed time of 12 in a motion of 10 counts
    // as 10, a negative one as 0.
    m->Update(std::clamp(elapsed, 0.0f, duration));
    return true;
}

// The ship stands where its position motion says.
void PlaceFromMotions(TShip* s) {
    // The campaign ship has its own position and orientation, and both must follow the motions.
    // Other cases here, such as 1221, read the orientation back from it.
    if (s->uShip) {
        s->uShip->Position = s->MvPos.Position;
        s->uShip->Orientation = s->MvRotOrg.Position;
    }
    // Position and heading go into one matrix, the sway's turn into another with a zero position.
    // Matrix products do not commute, so the order of the factors below must stay.
    Matrix4 heading, sway;
    EulerToMatrix(&heading, s->MvPos.Position, s->MvRotOrg.Position);
    EulerToMatrix(&sway, {}, s->MvRotDev.Position);
    s->Local = MultiplyMatrix(sway, heading);
    s->Dirty = 1;
}

// The ship takes the target's guide the host named (a client draws none
// of its own); false when the index is outside the target's guides or
// another ship holds that guide.
bool HoldGuide(TShip* s, TShip* target, int index) {
    // All refusals come before the first change. The index is held below both the target's own
    // count and kMaxGuides, so a larger count cannot lead past the Guides array.
    if (!target || target == s || index < 0 || index >= std::min(target->NumGuides, kMaxGuides)) return false;
    ShipGuide& g = target->Guides[index];
    // A guide this ship already holds is accepted, so a record naming the same guide again
    // succeeds.
    if (g.Ship && g.Ship != s) return false;
    // A ship holds one guide at a time. The former one is looked up before the docking state is
    // rewritten below, and is freed so that another ship can take it.
    if (ShipGuide* old = s->DockGuidePtr(); old && old != &g) {
        old->Ship = nullptr;
        old->Breached = false;
    }
    // The hold is recorded on both sides, in the guide and in the ship's docking state; changing
    // only one would leave the two disagreeing about who is docked where.
    g.Ship = s;
    s->State.DockTarget = target;
    s->State.DockGuide = index;
    return true;
}

}  // namespace

// The range is wider than the layout table and says nothing about support. Apply uses it to tell
// two cases apart: 1399 lies in the range without a layout and is reported as not built, while
// 1400 is dropped as no battle record.
bool IsBattleRecordId(uint16_t id) { return (id >= 1061 && id <= 1399) || (id >= 3002 && id <= 3120); }

// Checks a record by its bytes and the universe's tables alone; no scene, unit or counter is
// involved. A record that passes can still be dropped by Apply, which alone knows the units and
// tests the numbers. Four bytes is the smallest size in the layout table.
bool TMirror::Parse(const uint8_t* data, size_t size) {
    if (!data || size < 4) return false;
    const uint16_t id = U16(data);
    const Layout* l = LayoutOf(id);
    if (!l) return false;
    if (size != l->size) return false;
    if (!TextsTerminated(id, data)) return false;
    // A ship needs a defined class, but ship type 0 is allowed and means that no type is given.
    if (id == 1061) {
        const int cls = U16(data + 9), type = U16(data + 11);
        if (!ClassDefined(cls) || (type != 0 && !ShipTypeDefined(type))) return false;
    }
    // Both records fit a device, but the type sits at byte 6 in 1064 and at byte 5 in 1088. The
    // size test above guarantees that these bytes exist.
    if ((id == 1064 && !DeviceTypeDefined(U16(data + 6))) ||
        (id == 1088 && !DeviceTypeDefined(U16(data + 5))))
        return false;
    return true;
}

// Builds the full object id from the 16-bit unit number and the common base. Null comes back for
// unit 0, for a number held by something other than a ship, and for a ship of another scene, so
// callers need only the one test.
TShip* TMirror::Ship(uint16_t unit) const {
    if (!unit) return nullptr;
    Vars* v = Vars::FromBits(kVarsMPIdBase | unit);
    TShip* s = v ? v->AsTShip() : nullptr;
    return s && s->Battle == scene_ ? s : nullptr;
}

// The scene is checked through the ship that carries the device, so a device without a ship is not
// found. Callers may therefore use the Ship pointer of the result without a test.
TDevice* TMirror::Device(uint16_t unit) const {
    if (!unit) return nullptr;
    Vars* v = Vars::FromBits(kVarsMPIdBase | unit);
    TDevice* d = v ? v->AsTDevice() : nullptr;
    return d && d->Ship && d->Ship->Battle == scene_ ? d : nullptr;
}

// Counts each drop but logs only the first for an id, so a record that keeps failing cannot flood
// the log. A later drop of the same id for another reason shows in the counter alone.
TMirror::Result TMirror::Drop(uint16_t id, const char* why) {
    ++dropped_[id];
    if (!logged_.test(id)) {
        logged_.set(id);
        LogPrint("battle record %u from the host dropped: %s", id, why);
    }
    return Result::Dropped;
}

// A record of the battle's id range that this client has no layout or no
// handler for. The host of the same program sends only records the client
// mirrors (every id of kLayouts has its case in Dispatch), so only a host
// of another build reaches this; it is logged, never applied.
TMirror::Result TMirror::NotBuilt(uint16_t id) {
    // Shares the logged_ bits with Drop, so an id gets one line in the log whichever of the two
    // met it first.
    ++notBuilt_[id];
    if (!logged_.test(id)) {
        logged_.set(id);
        LogPrint("battle record %u on a client: not built yet", id);
    }
    return Result::NotBuilt;
}

// The order of the tests carries the rest of the class: the id gives the layout, the exact size
// makes fixed offsets valid, and the text test makes the names usable as strings. Dispatch and its
// helpers rely on all three.
TMirror::Result TMirror::Apply(const uint8_t* data, size_t size) {
    if (!data || size < 2) return Drop(0, "shorter than its id");
    const uint16_t id = U16(data);
    const Layout* l = LayoutOf(id);
    if (!l) return IsBattleRecordId(id) ? NotBuilt(id) : Drop(id, "not a battle record");
    if (size != l->size) return Drop(id, "wrong size");
    if (!TextsTerminated(id, data)) return Drop(id, "a text without its terminating zero");
    if (!scene_) return Drop(id, "no battle");
    const Result r = Dispatch(id, data, size);
    // Only success is counted here; Drop and NotBuilt have already counted their own results.
    if (r == Result::Applied) ++applied_[id];
    return r;
}

// Handles 1061, whose unit does not exist yet. All fields are checked before the ship is made, so
// a refused record leaves no half-made ship behind.
TMirror::Result TMirror::CreateShip(const uint8_t* d) {
    const uint16_t unit = U16(d + 2);
    const uint32_t owner = U32(d + 4);
    const int race = d[8], cls = U16(d + 9), type = U16(d + 11);
    if (!unit) return Drop(1061, "unit 0");
    // Any object with this number blocks it, be it a ship or a device, since ships and devices
    // share one range of unit numbers.
    if (Vars::FromBits(kVarsMPIdBase | unit)) return Drop(1061, "the unit exists already");
    // Repeats the table tests of Parse, because Apply does not call Parse and the class and type
    // index the tables further down.
    if (!ClassDefined(cls)) return Drop(1061, "ship class outside the table");
    if (type != 0 && !ShipTypeDefined(type)) return Drop(1061, "ship type outside the table");
    // The byte 255 stands for no race and becomes -1 in the call that makes the ship.
    if (race != 255 && race >= kShipRaces) return Drop(1061, "race outside the races");
    if (owner > 12) return Drop(1061, "owner outside the player records");
    char name[kNameField];
    std::memcpy(name, d + 13, kNameField);
    // The class alone: the ship's devices follow as the host has them.
    TShip* s = scene_->Ship_Create(cls, 0, race == 255 ? -1 : race, name, 0);
    if (!s) return Drop(1061, "the ship could not be made");
    s->DelUShip = 1;  // the campaign ship is the battle's own: it goes with the ship
    // Points into the universe's own table, so the entry is shared and not the ship's to free.
    // With type 0 the field stays as the creation left it.
    if (type && s->uShip) s->uShip->ShipType = &Universe->ShipTypes[type];
    // From here on Ship() finds the new ship, and records that name the unit can be applied.
    s->SetMPID(unit);
    // Another player's ship is not this player's own.
    s->AttachPlayer(PlayerSlotOfOwner(owner));
    s->Index = d[64];
    LogPrint("multiplayer client: ship %u of class %d \"%.50s\" made", unit, cls, name);
    return Result::Applied;
}

// Serves 1064, which carries a count, and 1088, which passes 0. A count of 0 means that the
// device's own count is left alone.
TMirror::Result TMirror::FitDevice(uint16_t id, TShip* ship, int slot, int type, uint16_t unit, int count) {
    if (!DeviceTypeDefined(type)) return Drop(id, "device type outside the table");
    if (!unit) return Drop(id, "device unit 0");
    // A device announced twice is no error as long as ship and type agree: only the count is
    // refreshed. The slot is not compared.
    if (TDevice* known = Device(unit)) {
        if (known->Ship != ship || !known->UDev || !known->UDev->Type || known->UDev->Type->ID != type)
            return Drop(id, "the device unit names another device");
        if (count > 0) known->UDev->Count = count;
        return Result::Applied;
    }
    // Device() found nothing, yet a ship or an object outside this scene may hold the number.
    // Giving it out twice would make later lookups ambiguous.
    if (Vars::FromBits(kVarsMPIdBase | unit)) return Drop(id, "the device unit names another object");
    // Slot 0 takes a free slot (or one a fitted device leaves by moving to
    // another); a named one must be a free slot of the class that suits the
    // device (the campaign ship refuses anything else by ending the
    // program).
    UShip* u = ship->uShip;
    if (!u || !u->Class) return Drop(id, "the ship has no class");
    if (slot == 0 && !u->CanWinSlot(type)) return Drop(id, "no free slot of the class for the device");
    // The order of these tests matters: the slot is compared with kMaxLogSlots before it indexes
    // SlotDevices.
    if (slot != 0 && (slot > u->Class->NumLogSlots || slot > kMaxLogSlots || u->SlotDevices[slot] ||
                      !u->FitsSlot(type, slot)))
        return Drop(id, "slot outside the class's free slots for the device");
    TDevice* dev = ship->InstallDevice(type, slot);
    if (!dev) return Drop(id, "the device could not be fitted");
    // Without the host's number the device would stay out of reach of the state records that
    // follow, such as damage (1170) or switching (3060).
    dev->SetMPID(unit);
    if (count > 0 && dev->UDev) dev->UDev->Count = count;
    return Result::Applied;
}

// Records that make their own objects or name several ships are handled first. For the others the
// unit at byte 2 is resolved once, and each case can then rely on a valid ship, or on a valid
// device and its ship. A case that refuses a value returns through Drop.
TMirror::Result TMirror::Dispatch(uint16_t id, const uint8_t* d, size_t size) {
    const Layout* l = LayoutOf(id);
    if (id == 1061) return CreateShip(d);
    if (id == 3002) {
        TNavPointRequest r;
        if (!ReadNavPointRecord(d, size, &r)) return Drop(id, "not a navigation point");
        // The point is new, so its unit must not be in use yet.
        if (!r.Unit || Vars::FromBits(kVarsMPIdBase | r.Unit)) return Drop(id, "unit 0 or known already");
        if (!Finite(r.Position)) return Drop(id, "position not a number");
        if (r.Race >= kShipRaces) return Drop(id, "race outside the races");
        // A navigation point is a ship object here. Once it has its unit number, ship records
        // reach it as well, for instance 1100 to delete it.
        TShip* p =
            scene_->Ship_AddNavigPoint(r.Name, r.Position, r.Colour, r.Race, r.Tag, r.PlacedByPlayer, false);
        if (!p) return Drop(id, "the point could not be made");
        p->SetMPID(r.Unit);
        return Result::Applied;
    }
    // This record has a position where others have a unit, and it lists its ships further on, so
    // it must not reach the lookup below.
    if (id == kJumpInRecord) return JumpIn(d);
    const uint16_t unit = U16(d + 2);
    TShip* s = nullptr;
    TDevice* dev = nullptr;
    // The layout table decides which lookup applies; a ship record that names a device's unit
    // finds nothing and is dropped.
    if (l->names == Names::Ship) {
        s = Ship(unit);
        // A craft the host's detonation already took, or a ship that left by
        // its own jump drive: the host's removal confirms it.
        if (!s && id == 1100 && gone_.test(unit)) {
            // The mark is used up by this one removal. A second 1100 for the same unit is then
            // dropped as usual.
            gone_.reset(unit);
            return Result::Applied;
        }
        // A launched craft's course (1210) travels unreliably: it may come
        // before the records that bind the craft's unit, or after its end.
        if (!s && id == 1210) return Drop(id, "a craft's course outside the craft's time here (sent unreliably)");
        // Tells a record that came too late from one for a unit that was not reached before. The
        // first points to timing, the second to a missing creation or binding.
        if (!s) return Drop(id, seen_.test(unit) ? "the ship unit is gone" : "unknown ship unit");
    } else {
        dev = Device(unit);
        if (!dev) return Drop(id, seen_.test(unit) ? "the device unit is gone" : "unknown device unit");
        s = dev->Ship;
    }
    // Set only after the lookup succeeded, which is what gives the "is gone" text above its
    // meaning.
    seen_.set(unit);
    // Guards the arrays indexed by race below, such as Detected, Identified and Scanned; the byte
    // from the record could be as high as 255.
    auto race = [&](int r) { return r >= 0 && r < kShipRaces; };
    switch (id) {
        // ---- devices of a ship
        case 1064:
            return FitDevice(id, s, d[5], U16(d + 6), U16(d + 9), U16(d + 11));
        case 1088:
            return FitDevice(id, s, d[4], U16(d + 5), U16(d + 7), 0);
        case 1090: {
            // A craft's or boat's devices were made by the client's own
            // shot: the list position binds each to the host's unit.
            const uint16_t du = U16(d + 5);
            // The number is bound already: fine when the device sits on this ship, as with a
            // repeated record, and refused when it belongs to another.
            if (TDevice* named = Device(du)) return named->Ship == s ? Result::Applied : Drop(id, "unknown device unit");
            if (!du || Vars::FromBits(kVarsMPIdBase | du)) return Drop(id, "the device unit names another object");
            TDevice* at = s->FirstDevice();
            // Walks the device list by position: a byte of 2 ends at the third device, and a list
            // that is too short ends at null. The binding is right only if both sides hold the
            // devices in the same order.
            for (int i = 0; at && i < d[4]; ++i) at = at->Next;
            // An id that contains the whole base already carries a unit number, and it must not be
            // overwritten.
            if (!at || (at->GetID() & kVarsMPIdBase) == kVarsMPIdBase)
                return Drop(id, "no unnamed device at that place in the list");
            at->SetMPID(du);
            return Result::Applied;
        }
        case 1105:
            dev->Remove();
            return Result::Applied;
        // ---- the ship itself
        case 1076: {
            char name[kNameField];
            std::memcpy(name, d + 4, kNameField);
            s->SetName(name);
            return Result::Applied;
        }
        // The ship was given to a player (0: to none); it takes the
        // player's race as it did on the host.
        case 1077: {
            const uint32_t player = U32(d + 4);
            TNetLink* link = GetTNetLink();
            // Player 0 gives slot -1, which skips the race steps below: the ship loses its player
            // but keeps its race.
            const int slot = player && link ? link->PlayerSlotOfId(player) : -1;
            if (player && slot < 0) return Drop(id, "unknown player");
            const int race = slot >= 0 ? link->PlayerRaceOfSlot(slot) : -1;
            if (slot >= 0 && race < 0) return Drop(id, "the player has no race");
            // The race is changed before the player is attached, so a refusal here leaves the ship
            // with its former player.
            if (slot >= 0 && !s->SetRace(race)) return Drop(id, "the ship could not take the player's race");
            s->AttachPlayer(slot);
            return Result::Applied;
        }
        case 1082: {
            char name[kNameField];
            std::memcpy(name, d + 4, kNameField);
            s->PlayScriptAnim(name, d[55] != 0);
            return Result::Applied;
        }
        case 1100:
            // Clears the mark that 1081 or 1280 may have set when the ship is still here at its
            // removal. Left standing, it would swallow a later removal record for the same number.
            gone_.reset(unit);
            scene_->DeleteShip(s);
            return Result::Applied;
        // The ship starts its jump out: the client's drive carries it away
        // and the ship leaves by itself, perhaps before the host's removal.
        case 1081:
            if (!s->JumpOut()) return Drop(id, "the ship cannot jump out");
            // Marked only once the jump has begun. If the ship is gone by the time the host's 1100
            // arrives, that record then counts as applied instead of as an unknown unit.
            gone_.set(unit);
            return Result::Applied;
        // The ship's hatches blow open.
        case 1191:
            s->BlowHatches();
            return Result::Applied;
        // A script took the ship out of the battle (it stays known) or
        // brought it back.
        case 1079:
            // Takes the ship out without deleting it, so its unit number stays bound and 1078 can
            // find it again.
            scene_->RemoveShip(s);
            return Result::Applied;
        case 1078:
            // Only a waiting ship is added; one that is already in the battle just takes the new
            // index. Ship_Add has to return this same object, otherwise the unit number would name
            // a different ship from the one in the battle.
            if (s->Preloaded && s->uShip && scene_->Ship_Add(s->uShip, false) != s)
                return Drop(id, "the ship could not come back");
            s->Index = d[4];
            return Result::Applied;
        case 1190: {
            const float t = F32(d + 4);
            if (!Finite(t) || t < 0) return Drop(id, "duration not a number");
            // A ship that is already being destroyed is left alone, so a second record does not
            // start the explosion again, yet it still counts as applied.
            if (s->DestructionState <= 0) {
                s->Explode(t);
                LogPrint("multiplayer client: ship %u explodes", unit);
            }
            return Result::Applied;
        }
        case 1110:
            if (d[4] > 5) return Drop(id, "behaviour outside 0..5");
            s->SetBehaviour(d[4]);
            return Result::Applied;
        case 1130:
            if (!Finite(F32(d + 4))) return Drop(id, "value not a number");
            s->SetFullCap(F32(d + 4));
            return Result::Applied;
        case 1140:
            if (!Finite(F32(d + 4))) return Drop(id, "value not a number");
            s->SetShieldIntegrity(F32(d + 4));
            return Result::Applied;
        case 1160: {
            const float hp = F32(d + 4);
            if (!Finite(hp)) return Drop(id, "value not a number");
            // The inner maximum keeps the upper bound from falling below the lower one, which
            // std::clamp requires. With a maximum of 500, a value of 620 becomes 500 and -3
            // becomes 0.
            s->SetHullPoints(std::clamp(hp, 0.0f, std::max(0.0f, s->HPmax())));
            return Result::Applied;
        }
        case 1224:
            s->SetFlakTargets(d[4]);
            return Result::Applied;
        // ---- motion
        case 1211: {
            const Vector3 goal = Vec(d + 4);
            const float rotZ = F32(d + 187);
            if (!Finite(goal) || !Finite(rotZ)) return Drop(id, "value not a number");
            // Reads into copies: if the third channel holds a bad number, the first two have not
            // touched the ship. The channels start at 16, 73 and 130, 57 bytes apart, and the last
            // ends at 187, where the roll value begins.
            CamMotion pos = s->MvPos, org = s->MvRotOrg, dv = s->MvRotDev;
            if (!ReadMotion(d + 16, &pos) || !ReadMotion(d + 73, &org) || !ReadMotion(d + 130, &dv))
                return Drop(id, "value not a number");
            s->AttPos.Position = goal;
            s->MvPos = pos;
            s->MvRotOrg = org;
            s->MvRotDev = dv;
            s->RotOrgZ = rotZ;
            // Has to come after the three motions are stored, because it derives the ship's place
            // and matrix from them.
            PlaceFromMotions(s);
            return Result::Applied;
        }
        // The drifting ship's place, or a script placed the ship (1112).
        case 1121:
        // Both records have the same layout, the place at byte 4 and the angles at 16; only the
        // call that takes them differs.
        case 1112: {
            const Vector3 p = Vec(d + 4), a = Vec(d + 16);
            if (!Finite(p) || !Finite(a)) return Drop(id, "value not a number");
            if (id == 1112)
                s->PutAt(p, a);
            else
                s->SetTransform(p, a);
            return Result::Applied;
        }
        case 1120: {
            // Velocity and spin are read and tested only when drifting starts. A record that ends
            // it leaves the old values in place and clears just the flag.
            if (d[4] && s->uShip) {
                const Vector3 v = Vec(d + 5), w = Vec(d + 17);
                if (!Finite(v) || !Finite(w)) return Drop(id, "value not a number");
                s->uShip->ConstVel = v;
                s->uShip->ConstRot = w;
            }
            s->State.Drifting = d[4] != 0;
            return Result::Applied;
        }
        case 1210: {
            const Vector3 g = Vec(d + 4);
            if (!Finite(g)) return Drop(id, "value not a number");
            s->AttPos.Position = g;
            return Result::Applied;
        }
        case 1221: {
            const Vector3 p = Vec(d + 4);
            if (!Finite(p)) return Drop(id, "value not a number");
            // The record carries no angles, so the ship keeps the orientation of its campaign
            // ship, or gets zero angles without one.
            s->SetTransform(p, s->uShip ? s->uShip->Orientation : Vector3{});
            return Result::Applied;
        }
        case 1200: {
            const Vector3 c = Vec(d + 8);
            const float z = F32(d + 20);
            if (!Finite(c) || !Finite(z)) return Drop(id, "value not a number");
            s->RBehav = d[4];
            // An unknown unit is not refused here: the behaviour is taken over with no ship to
            // refer to.
            s->RBehShip = Ship(U16(d + 5));
            s->RBehRange = d[7];
            s->RBehCenter = c;
            s->RotOrgZ = z;
            return Result::Applied;
        }
        case 1201: {
            const Vector3 b = Vec(d + 5);
            if (!Finite(b)) return Drop(id, "value not a number");
            s->EvadeSide = d[4] != 0;
            s->AttPos.BaseDrift = b;
            return Result::Applied;
        }
        case 1122:
            s->NumClosing = 0;
            return Result::Applied;
        case 1123:
        case 1124:
        case 1125: {
            const int i = d[4];
            // Must come before anything is stored, as the index addresses the Closing array
            // directly.
            if (i >= kMaxClosing) return Drop(id, "closing order index outside the orders");
            ClosingOrder c;
            // The three records fill one structure from different layouts: 1123 closes on a ship
            // at a range class, 1124 on a fixed point and always as mode 5, 1125 on a territory
            // with two radii. The tests after them cover whichever was read.
            if (id == 1123) {
                c.Mode = d[5];
                c.Strength = F32(d + 6);
                c.Ship = Ship(U16(d + 10));
                c.Range = d[12];
            } else if (id == 1124) {
                c.Mode = 5;
                c.Strength = F32(d + 5);
                c.AbsPos = Vec(d + 9);
            } else {
                c.Mode = d[5];
                c.Strength = F32(d + 6);
                // This is a full 32-bit object id and not a unit number, so the base is not added.
                c.TerrCenter = U32(d + 10) ? Vars::FromBits(U32(d + 10)) : nullptr;
                c.TerrMinRad = F32(d + 14);
                c.TerrMaxRad = F32(d + 18);
            }
            if (!Finite(c.Strength) || !Finite(c.AbsPos) || !Finite(c.TerrMinRad) || !Finite(c.TerrMaxRad))
                return Drop(id, "value not a number");
            if (c.Mode < 1 || c.Mode > 6 || (id == 1123 && (c.Range < 1 || c.Range > 5)))
                return Drop(id, "closing mode or range class outside the table");
            s->Closing[i] = c;
            // The list ends at the order just written. Indexes 0, 1 and 2 in turn give a count of
            // 3, while index 0 again cuts it back to 1, so the orders must arrive in rising
            // sequence.
            s->NumClosing = i + 1;
            return Result::Applied;
        }
        // ---- detection
        case 1228:
            // The race is checked but does not limit the effect: the call takes no race. The value
            // 255 is accepted too.
            if (d[4] != 255 && !race(d[4])) return Drop(id, "race outside the races");
            s->MakeFullyKnown();
            return Result::Applied;
        case 1230:
            if (!race(d[4])) return Drop(id, "race outside the races");
            s->Detected[d[4]] = d[5];
            s->Letters[d[4]] = d[6];
            return Result::Applied;
        case 1240:
            if (!race(d[4])) return Drop(id, "race outside the races");
            // The cast brings back a signed value: the byte 255 is stored as -1.
            s->Identified[d[4]] = int8_t(d[5]);
            return Result::Applied;
        case 1250:
            if (!race(d[4])) return Drop(id, "race outside the races");
            s->Scanned[d[4]] = d[5];
            return Result::Applied;
        case 1260:
            if (!race(d[4])) return Drop(id, "race outside the races");
            dev->Scanned[d[4]] = d[5] ? 1 : 0;
            return Result::Applied;
        // ---- device state
        case 1170:
            if (!Finite(F32(d + 4))) return Drop(id, "value not a number");
            dev->SetDamagePoints(F32(d + 4));
            return Result::Applied;
        case 1171:
            // A device without UDev is dropped here as well, since the reserve is kept there.
            if (!Finite(F32(d + 4)) || !dev->UDev) return Drop(id, "value not a number");
            dev->UDev->Reserve = std::max(0.0f, F32(d + 4));
            return Result::Applied;
        case 1172:
            dev->PowerCut = 1;
            return Result::Applied;
        case 1265:
            dev->Visible = d[4] ? 1 : 0;
            return Result::Applied;
        case 3060:
            dev->SetActive(d[4] != 0, false);
            return Result::Applied;
        case 3062:
            dev->SetEnabled(d[4] != 0);
            return Result::Applied;
        case 3080:
            dev->SetRepairPriority(d[4], false);
            return Result::Applied;
        case 3090:
        case 3100: {
            TWeapon* w = dev->AsTWeapon();
            if (!w) return Drop(id, "the unit is no weapon");
            // In 3100 the mode takes byte 4 and pushes the target to byte 5; 3090 has the target
            // right after the unit.
            const uint16_t target = U16(d + (id == 3090 ? 4 : 5));
            // The target may be any object with a unit number, a ship or a device. Unit 0 means no
            // target and is passed on as null.
            Vars* t = target ? Vars::FromBits(kVarsMPIdBase | target) : nullptr;
            if (target && !t) return Drop(id, "unknown target unit");
            // Mode 0 is let through without asking the weapon; any other must be one the weapon
            // allows.
            if (id == 3100 && d[4] != 0 && !w->AllowsMode(d[4]))
                return Drop(id, "an order the weapon does not allow");
            if (id == 3090)
                w->SetTarget(t, false);
            else
                w->SetMode(d[4], t, false);
            return Result::Applied;
        }
        case 1270:
            return MakeShot(dev, d);
        // ---- energy and orders
        case 3008:
        case 3010:
            if (d[4] < 1 || d[4] > 4) return Drop(id, "energy category outside 1..4");
            if (id == 3008)
                s->SetAutoEnergyMode(d[4], d[5] != 0, false);
            else
                s->SetEnergyMode(d[4], std::min<int>(d[5], 2), false);
            return Result::Applied;
        case 3020: {
            const float f = F32(d + 4);
            if (!Finite(f)) return Drop(id, "value not a number");
            s->SetSpeedFactor(std::clamp(f, 0.0f, 1.0f), false);
            return Result::Applied;
        }
        // The host's closing orders, a player's move and close orders among
        // them: the ship takes the same order (the host's motion records
        // follow).
        case 3030: {
            const uint16_t tu = U16(d + 4);
            TShip* target = tu ? Ship(tu) : nullptr;
            if (tu && !target) return Drop(id, "unknown target unit");
            // Byte 7 is the closing mode, and only mode 2 is accepted in this record; byte 6 is
            // the range class passed to CloseShip.
            if (d[7] != 2 || d[6] < 1 || d[6] > 5)
                return Drop(id, "closing mode or range class outside the table");
            s->CloseShip(target, d[6], false);
            return Result::Applied;
        }
        case 3040: {
            const Vector3 p = Vec(d + 4);
            if (!Finite(p)) return Drop(id, "value not a number");
            s->CloseAbs(p, false);
            return Result::Applied;
        }
        case 3050:
            s->CancelClose(false);
            return Result::Applied;
        case 3111:
            s->SetCommandBehaviour(U16(d + 4), false);
            return Result::Applied;
        case 3120:
            if (d[4] > 1) return Drop(id, "fire flag index outside 0..1");
            s->FireFlags[d[4]] = d[5] ? 1 : 0;
            return Result::Applied;
        // ---- the ship's sway, warnings and gates
        case 1220: {
            const float acc = F32(d + 5);
            const Vector3 to = Vec(d + 9);
            if (d[4] > 1) return Drop(id, "sway flag outside 0..1");
            if (!Finite(acc) || !Finite(to)) return Drop(id, "value not a number");
            s->MvRotDev.Acceleration = acc;
            // With the flag set the ship sways towards the given angles. Without it the angles in
            // the record are tested but not used, and the target is level.
            if (d[4]) {
                s->MvRotDev.MoveTo(0, to, {});
            } else {
                // Settling: back to level from the roll the sway left.
                Vector3 now = s->MvRotDev.Position;
                // Brings the roll into the range from -pi to pi, so that the ship levels out the
                // short way. A roll of 7.0 becomes about 0.72, instead of unwinding more than a
                // full turn.
                now.z = std::remainder(now.z, 6.28318530717959f);
                // Only the position is replaced; velocity and acceleration are handed back as they
                // were, so the wrap itself does not disturb the motion.
                s->MvRotDev.Set(now, s->MvRotDev.GetVelocity(), s->MvRotDev.GetAcceleration());
                s->MvRotDev.MoveTo(0, {}, {});
            }
            return Result::Applied;
        }
        case 1380:
        case 1381:
        case 1382: {
            const int32_t warning = int32_t(U32(d + 4));
            if (warning < 1 || warning > 199) return Drop(id, "warning id outside 1..199");
            if (!s->Warnings) return Result::Applied;  // the ship signals no warnings
            if (id == 1380)
                s->Warnings->Raise(warning);
            else if (id == 1381)
                s->Warnings->Cancel(warning);
            else
                s->Warnings->Remove(warning);
            return Result::Applied;
        }
        case 1222: {
            PipeShipMessage m;
            if (!ParsePipeShipMessage(d, size, &m)) return Drop(id, "not a gate record");
            // The host's formation jump state: kind, speed, destination and
            // the leaving, has-destination, started and temporary flags.
            const uint8_t* js = m.JumpState;
            // The state block holds the kind at 0, the speed at 4, the destination at 8 and four
            // flag bytes from 20 to 23.
            const Vector3 to = Vec(js + 8);
            const float speed = F32(js + 4);
            if (!Finite(to) || !Finite(speed)) return Drop(id, "value not a number");
            if (js[20] > 1 || js[21] > 1 || js[22] > 1 || js[23] > 1) return Drop(id, "a flag outside 0..1");
            Vars* g = m.GateId ? Vars::FromBits(kVarsMPIdBase | m.GateId) : nullptr;
            TGate* gate = g ? g->AsTGate() : nullptr;
            // The gate must belong to this battle, as ships and devices must in their own lookups.
            if (!gate || gate->BattleScene != scene_) return Drop(id, "unknown gate unit");
            // Sending the ship again would restart a passage that is under way, so a repeated
            // record changes nothing.
            if (s->JumpPoint) return Result::Applied;  // on its way already
            if (!scene_->SendShipsToGate({s}, gate)) return Drop(id, "the ship cannot pass the gate");
            // Looked up only after the ship was sent, because that call can change which formation
            // it is in. The values are the formation's, so they hold for its other members too;
            // without a formation the record still counts as applied.
            if (TFormation* f = FormationOf(scene_, s)) {
                f->Kind = int32_t(U32(js));
                f->Speed = speed;
                f->Destination = to;
                f->Leaving = js[20] != 0;
                f->HasDestination = js[21] != 0;
                f->Started = js[22] != 0;
                f->Temporary = js[23] != 0;
            }
            return Result::Applied;
        }
        // ---- warnings of devices and squadrons
        case 1173:
            dev->RaiseDamageWarnings();
            return Result::Applied;
        case 1174: {
            TWeapon* w = dev->AsTWeapon();
            if (!w) return Drop(id, "the unit is no weapon");
            w->ReportSquadronEmpty();
            return Result::Applied;
        }
        // ---- a device moves, a squadron is handed over, a device is marked
        case 3055: {
            TShip* to = Ship(U16(d + 4));
            if (!to) return Drop(id, "unknown ship unit");
            if (dev->Ship != to) dev->SetParent(to);
            return Result::Applied;
        }
        case 3056: {
            TWeapon* w = dev->AsTWeapon();
            if (!w) return Drop(id, "the unit is no weapon");
            const uint16_t to = U16(d + 4);
            TShip* dest = to ? Ship(to) : nullptr;
            if (to && !dest) return Drop(id, "unknown ship unit");
            // Unit 0 names no receiver: the record is accepted and the squadron stays where it is.
            if (dest) w->TransferTo(dest, false);
            return Result::Applied;
        }
        case 3070:
            if (!race(d[4])) return Drop(id, "race outside the races");
            dev->SetTargetedByRace(d[4], d[5] != 0, false);
            return Result::Applied;
        // ---- orders
        case 3110:
            return ApplyOrder(s, d, size);
        // ---- boats and craft
        case 1271: {
            const uint16_t tu = U16(d + 4), boat = U16(d + 8);
            const int cls = U16(d + 6);
            TShip* target = tu ? Ship(tu) : nullptr;
            if (tu && !target) return Drop(id, "unknown target unit");
            if (!ClassDefined(cls)) return Drop(id, "ship class outside the table");
            if (!boat || Vars::FromBits(kVarsMPIdBase | boat)) return Drop(id, "boat unit 0 or known already");
            // The client makes the boat itself, and the host's number is attached afterwards. That
            // number was tested first, so a clash is found before a boat exists.
            TShip* b = s->StartTransport(target, cls);
            if (!b) return Drop(id, "the boat could not be made");
            b->SetMPID(boat);
            return Result::Applied;
        }
        case 1272:
        case 1273: {
            // A craft is known by the shot that carries it; both orders go to that shot and not to
            // the ship. Target unit 0 passes null.
            if (!s->CarrierShot) return Drop(id, "the ship is no craft");
            const uint16_t tu = U16(d + 4);
            TShip* target = tu ? Ship(tu) : nullptr;
            if (tu && !target) return Drop(id, "unknown target unit");
            if (id == 1272)
                s->CarrierShot->SetCraftOrder(target, d[6]);
            else
                s->CarrierShot->Retarget(target);
            return Result::Applied;
        }
        case 1280:
            // The detonation may take the ship with it, so from here on only the unit number is
            // used, not the ship pointer.
            if (!s->CarrierShot || !s->CarrierShot->Detonate()) return Drop(id, "the ship is no blast craft");
            gone_.set(unit);
            return Result::Applied;
        // ---- docking: the host's steps, each with the guide the host chose
        case 1290: {
            TShip* target = Ship(U16(d + 4));
            if (!target) return Drop(id, "unknown target unit");
            s->ClearClosing();
            if (!HoldGuide(s, target, d[6])) return Drop(id, "guide outside the target's free guides");
            // The docking state starts only once the guide is held, because the later steps (1300
            // to 1360) refuse a ship without one.
            s->State.Docking = 1;
            return Result::Applied;
        }
        case 1350: {
            const uint16_t cu = U16(d + 4);
            // Unit 0 means the ship's present dock target, so a ship that docked earlier can
            // launch without naming its carrier.
            TShip* carrier = cu ? Ship(cu) : s->State.DockTarget;
            if (!carrier) return Drop(id, "unknown carrier unit");
            if (!HoldGuide(s, carrier, d[6])) return Drop(id, "guide outside the carrier's free guides");
            // HoldGuide has just accepted this index, so the access is within the carrier's
            // guides.
            const ShipGuide& g = carrier->Guides[d[6]];
            s->SetParent(carrier);
            s->SetTransform(g.Inner, MakeVector(g.OutRot0[0], g.OutRot0[1], g.OutRot0[2]));
            s->State.Docking = 4;  // inside the carrier: the launch starts from its guide
            // An inactive ship is switched on and its tree updated before the launch starts.
            if (!s->Active) {
                s->Active = 1;
                s->UpdateTree(0);
            }
            if (!s->Launch(carrier)) return Drop(id, "the ship could not launch");
            return Result::Applied;
        }
        case 1300:
        case 1310:
        case 1320:
        case 1330:
        case 1340:
        case 1360:
            // One test serves all six steps: the guide must have been taken by 1290 or 1350
            // before. Each id then matches exactly one of the lines below.
            if (!s->DockGuidePtr()) return Drop(id, "the ship holds no guide");
            if (id == 1300) s->EnterDock();
            // The comma joins both actions under the one condition, here and in the lines for 1320
            // and 1360; a semicolon in its place would make the second action run for every id.
            if (id == 1310) s->ArriveAtDock(), s->State.DockOpen = false;
            if (id == 1320) s->PassToInner(), s->State.DockOpen = true;
            if (id == 1330) s->FinishDocking();
            if (id == 1340) s->BreachHull();
            if (id == 1360) s->PassToOuter(), s->State.DockOpen = true;
            return Result::Applied;
        case 1370:
            s->FinishLaunch();
            return Result::Applied;
        default:
            // Reached by an id that has a layout but no case here. A new row in the table
            // therefore shows up in the log and in the counter instead of passing unnoticed.
            return NotBuilt(id);
    }
}

// Brings several ships in at one place. The record has the position at 2, the direction at 14, the
// count at 26, sixteen units from 27 and sixteen index bytes from 59, which makes 75 bytes
// whatever the count is.
TMirror::Result TMirror::JumpIn(const uint8_t* d) {
    const uint16_t id = kJumpInRecord;
    TArrival arrival;
    arrival.HasPlace = true;
    arrival.Position = Vec(d + 2);
    arrival.Direction = Vec(d + 14);
    if (!Finite(arrival.Position) || !Finite(arrival.Direction)) return Drop(id, "value not a number");
    const int count = d[26];
    // The count bounds both lists in the record; a larger one would read index bytes as units.
    if (count < 1 || count > int(kJumpInShips)) return Drop(id, "ship count outside 1..16");
    std::vector<TShip*> ships;
    for (int i = 0; i < count; ++i) {
        TShip* s = Ship(U16(d + 27 + 2 * i));
        if (!s) return Drop(id, "unknown ship unit");
        // All ships are resolved and checked for repeats before the first one moves, so a bad
        // entry refuses the whole group.
        if (std::find(ships.begin(), ships.end(), s) != ships.end()) return Drop(id, "a ship named twice");
        ships.push_back(s);
    }
    if (!scene_->JumpInShips(ships, &arrival, false, 0)) return Drop(id, "the ships could not jump in");
    // Unit and index with the same position belong together: for i = 2 the unit is at byte 31 and
    // the index at byte 61. The indexes are set after the jump-in has succeeded.
    for (int i = 0; i < count; ++i) ships[size_t(i)]->Index = d[59 + i];
    return Result::Applied;
}

// Repeats a shot of the host's weapon. Everything the record names is resolved into a RecordedShot
// first, and a shot object is made only when all of it holds.
TMirror::Result TMirror::MakeShot(TDevice* dev, const uint8_t* d) {
    const uint16_t id = 1270;
    TWeapon* w = dev->AsTWeapon();
    if (!w) return Drop(id, "the unit is no weapon");
    RecordedShot r;
    // Counted from 1, with 0 for a shot without a turret: byte 3 means CannonTable[2].
    const int turret = d[4];
    if (turret) {
        if (turret > kMaxCannons || !w->CannonTable[turret - 1]) return Drop(id, "turret outside the weapon's");
        r.Cannon = w->CannonTable[turret - 1];
    }
    const uint16_t target = U16(d + 5), targetDev = U16(d + 7), body = U16(d + 19);
    r.Target = target ? Ship(target) : nullptr;
    if (target && !r.Target) return Drop(id, "unknown target unit");
    r.TargetDev = targetDev ? Device(targetDev) : nullptr;
    // The device must sit on the target ship. A target device without a target ship is refused
    // too, since Device() returns only devices that have a ship.
    if (targetDev && (!r.TargetDev || r.TargetDev->Ship != r.Target)) return Drop(id, "unknown target device");
    r.HitPoint = d[9];
    r.Precision = F32(d + 10);
    r.Hit = d[14] != 0;
    r.DamBonus = F32(d + 15);
    if (!Finite(r.Precision) || !Finite(r.DamBonus)) return Drop(id, "value not a number");
    // Tested before firing, because the number is to be given to the body that the shot makes.
    if (body && Vars::FromBits(kVarsMPIdBase | body)) return Drop(id, "the craft unit is known already");
    r.WeaponCount = U32(d + 21);
    r.Count = U32(d + 25);
    // The shot as the host fired it: its effects run here, its damage
    // comes as the host's records.
    TShot* shot = NewShot(scene_);
    if (shot && shot->FireAsRecorded(w, r)) {
        // Binds the craft to the host's unit, so that its course, orders and end, which name that
        // unit, find it. A shot without a body needs no number.
        if (body && shot->Body) shot->Body->SetMPID(body);
        return Result::Applied;
    }
    // The shot was made but could not be fired, so it is given back here; after a success it is
    // left to run.
    if (shot) shot->Release();
    // No picture of it (an effect that could not be made): the weapon's
    // state still follows.
    w->SetAmmo(r.WeaponCount);
    // The time of the last shot is noted only for a shot at a ship, not for one without a target.
    if (r.Target) dev->Ship->LastShot = scene_->Time;
    return Result::Applied;
}

// Shows a player's order on the ship. Name, target and group are all resolved before the ship
// changes, so a refused record leaves the former order standing.
TMirror::Result TMirror::ApplyOrder(TShip* s, const uint8_t* d, size_t size) {
    const uint16_t id = kTacticalCommandRecord;
    TacticalCommandMessage m;
    if (!ParseTacticalCommand(d, size, &m)) return Drop(id, "not an order record");
    TCommand* cmd = nullptr;
    // An empty name is valid and means no order: cmd stays null, which also takes the ship out of
    // its group below.
    if (m.Name[0]) {
        // Squadron orders are refused, as this record is for ships.
        cmd = FindCommand(m.Name);
        if (!cmd || cmd->Type() == ctSquad) return Drop(id, "no such ship order");
    }
    Vars* target = m.Target ? Vars::FromBits(kVarsMPIdBase | m.Target) : nullptr;
    if (m.Target && !target) return Drop(id, "unknown target unit");
    TGroup* group = nullptr;
    // Race 255 stands for no group. Otherwise both numbers are tested before they index the
    // scene's table.
    if (m.GroupRace != 255) {
        if (m.GroupRace >= TGroup::kRaces || m.GroupIndex >= TGroup::kPlaces)
            return Drop(id, "group outside the groups");
        group = scene_->Groups[m.GroupRace][m.GroupIndex];
    }
    // The order is shown as the host gives it; its script runs on the host.
    TGroup* old = s->PlayerCommandGroup;
    // The ship's own fields change first and the groups are updated afterwards, so that each group
    // picks its leader from the new state. The old group was saved above because it would be lost
    // here; it is updated only when the ship really left it.
    s->PlayerCommand = cmd;
    s->PlayerCommandGroup = cmd ? group : nullptr;
    if (old && old != s->PlayerCommandGroup) old->UpdateLeader();
    if (s->PlayerCommandGroup) s->PlayerCommandGroup->UpdateLeader();
    // Script variables are floats, so the target's object id is stored in converted form, with 0
    // for no target. It is written each time, which clears the target of an earlier order.
    s->SetVar("commandTarget", target ? IdToFloat(target->GetID()) : 0.0f);
    return Result::Applied;
}
