// Ships and devices: class and type, device fitting, keywords and repair.
#include "universe/uship.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "platform/random.h"
#include "script/values.h"
#include "universe/ulocation.h"
#include "universe/unpc.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

constexpr float kRadToDeg = 180.0f / 3.1415927f;

// Checks twice: the range first, then that the data really defined the record. Class 0 passes the
// second check whenever a universe exists.
int ReadClassId(CVReader* r) {
    int id = ReadIntIn(r, 0, kShipClassCount - 1, "Invalid ship class");
    if (!ShipClassDefined(id)) r->InputError("Invalid ship class");
    return id;
}

// The angle triple is read as a, b, c in degrees and kept as (b, -a, -c) in
// radians; written back in the order read (adding 0 keeps "-0" out).
bool WriteAngles(CVFile* f, const char* indent, const char* key, const Vector3& v) {
    // Degrees 10 20 30 in the data are kept as x = 20, y = -10, z = -30 (in radians), so printing
    // -y, x, -z gives 10 20 30 again.
    return WriteEntityText(f, "%s%s %.6G %.6G %.6G\n", indent, key, -v.y * kRadToDeg + 0.0f, v.x * kRadToDeg + 0.0f,
                             -v.z * kRadToDeg + 0.0f);
}

// A null type or a set number outside the table counts as "not in the set", so callers can pass
// the type of a slot's device without testing it first.
bool InSet(const UDeviceType* t, int set) { return t && set >= 0 && set < kDeviceSetFlags && t->Sets[set]; }

// A script number as an integer: NaN and values outside the int range give
// `fallback` instead of an undefined conversion.
int ToInt(float v, int fallback) {
    // The upper bound is exclusive because 2147483648 is one past the largest int, and that
    // largest int has no exact float value to compare with.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return fallback;
    return static_cast<int>(v);
}

float Clamp(float v, float low, float high) {
    if (!(v > low)) return low;  // NaN ends at the low end
    return v > high ? high : v;
}

// Script variables are floats, so an object is handed out as its id in a float; 0 stands for no
// object.
float ObjectId(Vars* v) { return v ? IdToFloat(v->GetID()) : 0.0f; }

// Collects the pointers first and then hands them out, so a caller can change the devices while it
// walks the list. The cast relies on CollectByType returning nothing but kUDevice entities.
std::vector<UDevice*> DevicesOf(UEntity* e) {
    std::vector<UEntity*> list;
    e->CollectByType(kUDevice, list);
    std::vector<UDevice*> devices;
    devices.reserve(list.size());
    for (UEntity* x : list) devices.push_back(static_cast<UDevice*>(x));
    return devices;
}

// Every member may be null and is tested before the call, so ships work with no battle attached.
ShipBattleHooks g_shipBattleHooks;

}  // namespace

// A record counts as defined when its ID equals its own index in the table. Index 0 is accepted
// without that test, and without a universe no class is defined.
bool ShipClassDefined(int id) {
    return Universe && id >= 0 && id < kShipClassCount && (id == 0 || Universe->ShipClasses[id].ID == id);
}

// The record of a device type the data defined, or null.
UDeviceType* DeviceTypeOf(int id) {
    // Device type ids start at 1, so 0 can mean "no type" and gives null, as does a record whose
    // ID does not match its index.
    if (!Universe || id < 1 || id >= kDeviceTypeCount || Universe->DeviceTypes[id].ID != id) return nullptr;
    return &Universe->DeviceTypes[id];
}

void SetShipBattleHooks(const ShipBattleHooks& hooks) { g_shipBattleHooks = hooks; }

// Gives the form in which names are written after '#' in data files: "Heavy Gun-2" becomes
// "Heavy_Gun_2". Names that differ only in punctuation end up equal. The cast to unsigned char is
// needed because isalnum is undefined for negative char values.
std::string IdentifierOf(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// The result indexes the per-difficulty tables of the energy system, so whatever level the story
// holds is forced into 1 to 3.
int CurrentDifficultyLevel() {
    int level = Story().DifficultyLevel;
    return level < 1 ? 1 : level > 3 ? 3 : level;
}

// Makes a separate draw for each device and overwrites the flag of the player's race either way,
// so earlier knowledge can be lost as well as gained. A draw of 16384 gives 0.5, which sets the
// flag for probability 0.6 but clears it for 0.5, because the comparison is strict.
void RandomizeDeviceKnowledge(UEntity* e, float probability) {
    if (!e) return;
    int race = Universe ? Universe->PlayersRace : 0;
    if (race < 0 || race >= kRaceCount) return;
    std::vector<UEntity*> devices;
    e->CollectIf([](UEntity* x) { return x->typeId == kUDevice; }, devices, true);
    for (UEntity* d : devices) {
        float draw = static_cast<float>(Rand15()) / 32768.0f;
        static_cast<UDevice*>(d)->KnownBy[race] = draw < probability ? 1 : 0;
    }
}

// The predicate accepts kUDevice entities with a type set, which is what makes the cast of the
// result valid. The entity itself must not be null.
UDevice* FindDeviceOfType(UEntity* e, int type) {
    return static_cast<UDevice*>(e->FindFirst(
        [type](UEntity* x) {
            return x->typeId == kUDevice && static_cast<UDevice*>(x)->Type &&
                   static_cast<UDevice*>(x)->Type->ID == type;
        },
        true));
}

// ---------------------------------------------------------------- device

UDevice::~UDevice() {
    // The slot entry is cleared only if it still names this device, so a slot that another device
    // holds keeps its entry. The index range is tested first because carried weapons sit at index
    // 0, outside the slots.
    if (parent && parent->typeId == kUShip && index >= 1 && index <= kMaxLogSlots &&
        static_cast<UShip*>(parent)->SlotDevices[index] == this)
        static_cast<UShip*>(parent)->SlotDevices[index] = nullptr;
}

// Does not choose a type: callers follow it with SetType or read a "Type" keyword before the
// device is attached to a ship.
bool UDevice::Init() {
    UEntity::Init();
    typeId = kUDevice;
    Count = 1;
    RepairPriority = 1;
    return true;
}

// Besides the type pointer, this resets the state that depends on it: a shield (category 2) gets
// all of its type's components active, and category 4 gets a full reserve. Count and damage stay
// as they are, and an undefined id changes nothing.
bool UDevice::SetType(int id) {
    UDeviceType* t = DeviceTypeOf(id);
    if (!t) return false;
    Type = t;
    if (t->Category == 2) std::memcpy(ActShieldComps, t->v.shield.Components, sizeof ActShieldComps);
    else if (t->Category == 4) Reserve = t->v.other.MaxReserve;
    return true;
}

// For a shield, a nonzero Count is a list of component digits, as UShip::Write puts after the
// slash in a "Devices" list. 135 switches on 5, 3 and 1, as far as the type has them. A digit 0
// ends the walk, so 105 gives just 5, and digits above 5 are skipped. Count is zeroed afterwards
// so that a second call keeps the components.
bool UDevice::Prepare() {
    if (Category() == 2 && Count != 0) {
        std::memset(ActShieldComps, 0, sizeof ActShieldComps);
        for (int n = Count; n > 0; n /= 10) {
            int d = n % 10;
            if (d == 0) break;
            if (d <= 5 && Type->v.shield.Components[d]) ActShieldComps[d] = 1;
        }
        Count = 0;
    }
    return true;
}

// Packs the active components into one decimal number, lowest first: with 1, 3 and 5 active it
// goes 1, 13, 135. None active gives 0. Prepare unpacks the same form.
int32_t UDevice::ActiveComponentDigits() const {
    int32_t digits = 0;
    for (int k = 1; k <= 5; ++k)
        if (ActShieldComps[k]) digits = digits * 10 + k;
    return digits;
}

// Compares set against not set rather than the raw bytes, so different nonzero values count as
// equal. Devices that are no shields report true, having nothing that could differ.
bool UDevice::HasTypeComponents() const {
    if (Category() != 2) return true;
    for (int k = 1; k <= 5; ++k)
        if ((ActShieldComps[k] != 0) != (Type->v.shield.Components[k] != 0)) return false;
    return true;
}

// FullCount comes from SetParent, which works it out for the ship's class, so a device taken off
// its ship restocks to 0. HPrecent counts damage taken, so 0 means undamaged.
void UDevice::Restock() {
    Count = FullCount;
    HPrecent = 0;
    if (Category() == 4) Reserve = Type->v.other.MaxReserve;
}

void UDevice::SetVar(const char* name, float value) {
    // The script value is a percentage of damage: with HPmax 200, 25 sets HPrecent to 50. Values
    // beyond 0 to 100 are clamped, and without a type the maximum is 0, so the damage becomes 0
    // too.
    if (KeyIs(name, "damage")) {
        float max = Type ? Type->HPmax : 0.0f;
        HPrecent = Clamp(value / 100.0f * max, 0.0f, max);
        return;
    }
    UEntity::SetVar(name, value);
}

// The weapon part of the type record is read for category 1 alone, and "damage" tests HPmax before
// dividing by it. Names not matched here go on to UEntity.
bool UDevice::GetVar(const char* name, float& value) {
    int category = Category();
    if (KeyIs(name, "udevice")) value = 1;
    else if (KeyIs(name, "uweapon")) value = category == 1;
    else if (KeyIs(name, "ushield")) value = category == 2;
    else if (KeyIs(name, "uengine")) value = category == 3;
    else if (KeyIs(name, "usupport")) value = category == 4;
    else if (KeyIs(name, "devtype")) value = Type ? static_cast<float>(Type->ID) : 0.0f;
    else if (KeyIs(name, "slot")) value = static_cast<float>(index);
    else if (KeyIs(name, "carried")) value = category == 1 ? Type->v.weapon.Carried : 0.0f;
    else if (KeyIs(name, "damage")) value = Type && Type->HPmax > 0 ? HPrecent * 100.0f / Type->HPmax : 0.0f;
    else return UEntity::GetVar(name, value);
    return true;
}

bool UDevice::SetParent(UEntity* e, int idx) {
    // The casts to UShip below depend on this: a device hangs on a ship or on nothing.
    QASSERT_AT(!e || e->typeId == kUShip, "!E || E->IsA(UET_SHIP)", "uship.cpp", 0);
    // The old slot is let go before the new one is looked up, so the device does not block itself.
    // A device in slot 2 that is put into slot 2 again passes the "already used" test.
    if (parent && parent->typeId == kUShip && index >= 1 && index <= kMaxLogSlots &&
        static_cast<UShip*>(parent)->SlotDevices[index] == this)
        static_cast<UShip*>(parent)->SlotDevices[index] = nullptr;
    UShip* ship = static_cast<UShip*>(e);
    const char* typeName = Type ? Type->Name.c_str() : "";
    // A slot given by the caller must be within the class's range, free and suitable; a breach
    // ends the program. Code that reads data therefore makes the same checks beforehand and
    // reports an input error instead.
    if (ship && idx) {
        QASSERT_AT(1 <= idx && idx <= ship->Class->NumLogSlots,
                   "1 <= idx && idx <= ((UShip*)E)->Class->NumLogSlots", "uship.cpp", 0);
        if (ship->SlotDevices[idx])
            FatalErrorF("Ship \"%s\", device \"%s\": slot %u is already used", ship->Name.c_str(), typeName,
                        static_cast<unsigned>(idx));
        if (!Type || !ship->FitsSlot(Type->ID, idx))
            FatalErrorF("Ship \"%s\": slot %u is not suitable for device \"%s\"", ship->Name.c_str(),
                        static_cast<unsigned>(idx), typeName);
    } else if (ship) {
        // A weapon with a Carried value needs no slot: it stays at index 0 and gets no entry in
        // SlotDevices.
        bool carried = Type && Type->Category == 1 && Type->v.weapon.Carried != 0;
        if (!carried) {
            idx = Type ? ship->FindFreeSlot(Type->ID) : 0;
            // No free slot: move an occupant that fits a free slot elsewhere.
            for (int i = 1; !idx && Type && i <= ship->Class->NumLogSlots; ++i) {
                // Suppose the device fits slot 1 alone, where a device sits that also fits the
                // free slot 3. The occupant moves to 3 and slot 1 is taken. One occupant is moved
                // at most; longer chains of moves are not tried.
                if (!ship->FitsSlot(Type->ID, i)) continue;
                UDevice* occupant = ship->SlotDevices[i];
                if (!occupant || !occupant->Type) continue;
                int free = ship->FindFreeSlot(occupant->Type->ID);
                if (!free) continue;
                // Passes an explicit slot that was just found free and suitable, so this inner
                // call takes the first branch and moves nothing further.
                occupant->SetParent(ship, free);
                idx = i;
            }
            if (!idx) FatalErrorF("Ship \"%s\": no suitable slot for device \"%s\"", ship->Name.c_str(), typeName);
        }
    }
    UEntity::SetParent(e, idx);
    index = idx;
    // Without a ship there is no class to derive a count from, so both counts drop to 0.
    if (!ship) {
        Count = FullCount = 0;
        return true;
    }
    if (idx >= 1 && idx <= kMaxLogSlots) ship->SlotDevices[idx] = this;
    // The full count depends on the ship's class as well as the device type, so it is worked out
    // anew at each attachment.
    FullCount = Type ? DefaultDeviceCount(ship->Class->ID, Type->ID) : 0;
    // LoadedCount is one above the saved count. A saved 0 arrives as 1 and gives Count 0, a saved
    // 7 arrives as 8 and gives 7, and LoadedCount 0 falls back to the full count.
    Count = LoadedCount ? LoadedCount - 1 : FullCount;
    // A ship with hull regeneration notes every device type that was ever fitted to it. The table
    // is indexed by type id, made zeroed on first need and freed by the ship's destructor.
    if (ship->Class->HPregen > 0 && Type) {
        if (!ship->ReprDevTypes) ship->ReprDevTypes = new uint8_t[kDeviceTypeCount]();
        ship->ReprDevTypes[Type->ID] = 1;
    }
    return true;
}

bool UDevice::ReadKeyword(CVReader* r, const char* kw) {
    // The base class gets the keyword first. A false return at the end tells the caller that
    // nobody knew the word.
    if (UEntity::ReadKeyword(r, kw)) return true;
    static constexpr KeywordTable kWords({"FromShipType", "FromShipTypeDef", "Active", "Type",
                                          "ActShieldComps", "Count", "Reserve", "HPrecent",
                                          "RepairPriority"});
    switch (kWords.Find(kw)) {
    case kWords["FromShipType"]: FromShipType = true; return true;
    case kWords["FromShipTypeDef"]: FromShipTypeDef = true; return true;
    case kWords["Active"]: Active = true; return true;
    case kWords["Type"]: {
        // SetType also overwrites the shield components or the reserve, so "ActShieldComps" and
        // "Reserve" have to come after "Type" in a block. Write keeps that order.
        if (!SetType(r->ReadInteger())) r->InputError("Invalid device type");
        return true;
    }
    case kWords["ActShieldComps"]: {
        // Exactly the listed components, not the type's as well.
        std::memset(ActShieldComps, 0, sizeof ActShieldComps);
        r->ReadIdSet(ActShieldComps, 1, 6);
        return true;
    }
    case kWords["Count"]: {
        // The count plus one (0 means none was loaded); the largest count
        // stays representable.
        int64_t loaded = static_cast<int64_t>(r->ReadInteger()) + 1;
        // The sum is made in 64 bits because adding one to the largest 32-bit count would
        // overflow.
        LoadedCount = static_cast<int32_t>(std::min<int64_t>(loaded, INT32_MAX));
        return true;
    }
    case kWords["Reserve"]: {
        Reserve = r->ReadSingle();
        return true;
    }
    case kWords["HPrecent"]: {
        HPrecent = r->ReadSingle();
        return true;
    }
    case kWords["RepairPriority"]: {
        RepairPriority = ReadIntIn(r, 1, 3, "Invalid repair priority");
        return true;
    }
    }
    return false;
}

bool UDevice::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    // Using &= keeps the later writes running after a failure while ok stays false, and the
    // stream's own failure flag is asked once more at the end.
    bool ok = UEntity::Write(f, in) && WriteUniverseText(f, "\n");
    if (FromShipType) ok &= WriteUniverseText(f, "%sFromShipType\n", s);
    if (FromShipTypeDef) ok &= WriteUniverseText(f, "%sFromShipTypeDef\n", s);
    if (Type) ok &= WriteUniverseText(f, "%sType #%s\n", s, IdentifierOf(Type->Name).c_str());
    if (Active) ok &= WriteUniverseText(f, "%sActive\n", s);
    if (Category() == 2) ok &= WriteUniverseText(f, "%sActShieldComps ", s) && f->WriteFlagIndices(1, 6,
                                                 ActShieldComps);
    // Weapons alone save their count; other devices have none loaded and take the default for the
    // ship's class when they are attached.
    if (Category() == 1) ok &= WriteUniverseText(f, "%sCount %u\n", s, static_cast<unsigned>(Count));
    ok &= WriteEntityText(f, "%sReserve %G\n", s, Reserve);
    if (HPrecent > 0) ok &= WriteEntityText(f, "%sHPrecent %G\n", s, HPrecent);
    // Priority 1 is what Init sets, so leaving it out loses nothing.
    if (RepairPriority > 1) ok &= WriteUniverseText(f, "%sRepairPriority %u\n", s,
                                                    static_cast<unsigned>(RepairPriority));
    return ok && !f->Failed();
}

// ---------------------------------------------------------------- ship

UShip::UShip() { AvailResourcePoints = kInitialResourcePoints; }

UShip::~UShip() {
    Dying = true;
    // Called while the ship still has its parent, class and devices, so the hook sees it whole.
    // The steps below take it apart.
    if (g_shipBattleHooks.ShipGone) g_shipBattleHooks.ShipGone(this);
    // A parent that is being deleted has already let go of its children.
    if (!parent) Station = nullptr;
    else SetParent(nullptr, 0);
    delete[] ReprDevTypes;
    ReprDevTypes = nullptr;
    // Devices unlink from this ship's slot table as they are deleted.
    while (children->first) delete children->first;
}

// Starts every ship as class 1, so Class is set once Init has succeeded; the rest of the code uses
// it without a null test. Without a universe SetClass fails, and Init with it.
bool UShip::Init() {
    UEntity::Init();
    typeId = kUShip;
    return SetClass(1);
}

// Copies the class's values over the ship's own, so anything set individually, such as Armor or
// Behaviour, has to be set after the class. Only the range is checked; whether the record was
// defined is for callers such as ReadClassId to test. Devices are not touched.
bool UShip::SetClass(int id) {
    if (!Universe || id < 0 || id >= kShipClassCount) return false;
    Class = &Universe->ShipClasses[id];
    Behaviour = Class->Behaviour;
    SupportIn = Class->SupportIn;
    DetectBase = Class->DetectBase;
    Armor = Class->Armor;
    DevArmor = Class->DevArmor;
    DeviceRepairHP = Class->DeviceRepairHP;
    techCategory = Class->TechCat;
    techPoints = Class->TechPoints;
    return true;
}

// Type ids start at 1; 0 and ids beyond the table are refused before the table is indexed.
bool UShip::SetShipType(int id) {
    if (!Universe || id < 1 || id >= kShipTypeCount) return false;
    return SetShipType(&Universe->ShipTypes[id]);
}

bool UShip::SetShipType(UShipType* type) {
    // A record no data defined has no class: nothing to become.
    if (!type || !type->Class) return false;
    ShipType = type;
    // The class goes first because the slots the new devices must fit belong to it. The old
    // devices are then removed so that their slots are free when the type's own are added.
    if (!SetClass(ShipType->Class->ID)) return false;
    RemoveDevices();
    AddTypeDevices();
    return true;
}

// Marks the two lists differently, as FromShipType and FromShipTypeDef. In a data file Write
// leaves out devices with either mark, since reading "ShipType" brings them back, and
// RepairAndRestock treats the first kind specially.
void UShip::AddTypeDevices() {
    QASSERT_AT(AddDevices(ShipType->NumDevices, ShipType->Devices, ShipType->DevCounts, true, false),
               "AddDevices(ShipType->NumDevices, ShipType->Devices, ShipType->DevCounts, true)", "uship.cpp", 0);
    QASSERT_AT(AddDevices(ShipType->NumDefDevices, ShipType->DefDevices, ShipType->DefDevCounts, false, true),
               "AddDevices(ShipType->NumDefDevices, ShipType->DefDevices, ShipType->DefDevCounts, false, true)",
               "uship.cpp", 0);
}

// Stops at the first type that cannot be set and returns false; devices added before that stay on
// the ship.
bool UShip::AddDevices(int count, const int32_t* types, const int32_t* counts, bool fst, bool fstd) {
    for (int i = 0; i < count; ++i) {
        UDevice* d = new UDevice;
        if (!d->Init() || !d->SetType(types[i])) {
            delete d;
            return false;
        }
        // While a reader is set, a device that will not fit is reported as an input error at its
        // place in the data. Without one, SetParent ends the program for the same device.
        if (fitReader_ && !CanWinSlot(types[i])) {
            // Not the ship's yet: it goes before the error unwinds.
            const std::string device = d->Type->Name;
            delete d;
            fitReader_->InputError("Ship \"%s\": no suitable slot for device \"%s\"", Name.c_str(), device.c_str());
        }
        d->SetParent(this, 0);
        d->FromShipType = fst;
        d->FromShipTypeDef = fstd;
        // SetParent has just filled Count with the class default, so the list's own count has to
        // be stored after it.
        d->Count = counts[i];
    }
    return true;
}

// Leaves both origin marks off, so a data file lists these devices one by one under "Devices".
bool UShip::AddClassDefDevices() {
    return AddDevices(Class->NumDefDevices, Class->DefDevices, Class->DefDevCounts, false, false);
}

// Slot 0 lets SetParent choose. Null comes back for an undefined type, but a slot that is taken or
// unsuitable ends the program inside SetParent, so callers should ask CanWinSlot or FitsSlot
// first, as ReadDevicesKeyword does.
UDevice* UShip::InstallDevice(int type, int slot) {
    if (!DeviceTypeOf(type)) return nullptr;
    UDevice* d = new UDevice;
    if (!d->Init() || !d->SetType(type) || !d->SetParent(this, slot)) {
        delete d;
        return nullptr;
    }
    return d;
}

// Gathers the devices before deleting, because each deletion changes the child list. The device
// destructors empty the slot table as they go.
void UShip::RemoveDevices() {
    std::vector<UEntity*> devs;
    CollectByType(kUDevice, devs);
    for (UEntity* d : devs) delete d;
}

// Switches devices on but none off; a type the ship does not carry changes nothing.
void UShip::ActivateDevicesOfType(int type) {
    std::vector<UEntity*> devs;
    CollectByType(kUDevice, devs);
    for (UEntity* d : devs)
        if (static_cast<UDevice*>(d)->Type && static_cast<UDevice*>(d)->Type->ID == type)
            static_cast<UDevice*>(d)->Active = true;
}

// A component ends up active when both the flag and the shield's type have it: flags 2 and 3 on a
// type with 1, 2 and 4 leave 2 alone active. It applies to every shield of the ship, and flags[0]
// is not used.
void UShip::SetShieldComponents(const uint8_t flags[6]) {
    for (UDevice* d : DevicesOf(this)) {
        if (d->Category() != 2) continue;
        for (int k = 1; k <= 5; ++k) d->ActShieldComps[k] = d->Type->v.shield.Components[k] && flags[k] ? 1 : 0;
    }
}

// A device fits when its type and the slot share at least one set from 30 to 99. Sharing a lower
// set, such as 16, does not count. Whether the slot is occupied is not looked at, and a slot the
// class leaves null fits nothing.
bool UShip::FitsSlot(int type, int slot) const {
    const UDeviceType* t = DeviceTypeOf(type);
    if (!t || slot < 1 || slot > Class->NumLogSlots || !Class->LogSlots[slot]) return false;
    for (int set = 30; set <= 99; ++set)
        if (t->Sets[set] && Class->LogSlots[slot][set]) return true;
    return false;
}

// Sets 16, 17 and 18 are exclusive: if the type belongs to 17 and a device in some slot does too,
// the answer is false for every slot. SetParent does not apply this rule, so callers that want it
// must ask here. An occupied slot does not by itself make the answer false.
bool UShip::CanFitDevice(int type, int slot) const {
    const UDeviceType* t = DeviceTypeOf(type);
    for (int set : {16, 17, 18}) {
        if (!InSet(t, set)) continue;
        for (int i = 1; i <= Class->NumLogSlots; ++i)
            if (SlotDevices[i] && InSet(SlotDevices[i]->Type, set)) return false;
    }
    return FitsSlot(type, slot);
}

// Covers the swap that CanFitDevice refuses: the occupant shares one of the exclusive sets with
// the new type, so taking its place adds no second device of that set. A type in 17 may replace an
// occupant in 17 but not one that is in 16 alone.
bool UShip::CanReplaceDevice(int type, int slot) const {
    const UDeviceType* t = DeviceTypeOf(type);
    if (slot < 1 || slot > kMaxLogSlots || !SlotDevices[slot]) return false;
    for (int set : {16, 17, 18})
        if (InSet(t, set) && InSet(SlotDevices[slot]->Type, set)) return FitsSlot(type, slot);
    return false;
}

// Returns the lowest free slot that fits. Slots count from 1, so 0 can mean none.
int UShip::FindFreeSlot(int type) const {
    for (int i = 1; i <= Class->NumLogSlots; ++i)
        if (!SlotDevices[i] && FitsSlot(type, i)) return i;
    return 0;
}

// Foretells, without moving anything, whether SetParent with slot 0 would find a place. It follows
// the same steps: carried weapon, free slot, then one occupant that could move. The two must be
// changed together, or bad data would pass here and end the program there.
bool UShip::CanWinSlot(int type) const {
    const UDeviceType* t = DeviceTypeOf(type);
    if (!t) return false;
    if (t->Category == 1 && t->v.weapon.Carried != 0) return true;
    if (FindFreeSlot(type)) return true;
    for (int i = 1; i <= Class->NumLogSlots; ++i) {
        if (!FitsSlot(type, i)) continue;
        const UDevice* occupant = SlotDevices[i];
        if (occupant && occupant->Type && FindFreeSlot(occupant->Type->ID)) return true;
    }
    return false;
}

float UShip::GetTransportCapacity() {
    std::vector<UEntity*> devs;
    CollectByType(kUDevice, devs);
    float sum = 0;
    for (UEntity* e : devs) {
        UDevice* d = static_cast<UDevice*>(e);
        // FullCount is tested because it is the divisor below.
        if (d->Category() == 1 && d->FullCount != 0) sum += static_cast<float>(d->Count / d->FullCount) * d->Type->v.weapon.Carried;
    }
    return sum;
}

// Adds up Skill[1] of the characters directly under the ship; those deeper in the tree are not
// visited. RepairAndRestock turns the sum into resource points.
int UShip::SumCrewSkill() {
    int sum = 0;
    for (UEntity* c = children->first; c; c = c->next)
        if (c->typeId == kUNPC) sum += static_cast<UNPC*>(c)->Skill[1];
    return sum;
}

void UShip::Repair() {
    // RepairDone lets the repair happen once until something clears the flag, as RepairAndRestock
    // does for a damaged hull.
    if ((Behaviour != 0 && Behaviour != 2) || Destroyed || RepairDone) return;
    // Behaviour 2, which scripts see as "uwreck", becomes an ordinary ship here, even if the
    // points do not cover the whole hull.
    Behaviour = 0;
    float a = HPrecent;
    if (a > 0) {
        // A regenerating hull is made whole at no cost in points.
        if (Class->HPregen > 0) HPrecent = 0;
        else {
            float step = Universe ? Universe->EnergySystem.ResourcePointRepair[CurrentDifficultyLevel()] : 0.0f;
            if (step > 0) {
                // One point per step of repair until the hull is whole or the
                // points run out; counted, not looped, so that a huge point
                // count from a save costs no time.
                double needed = std::ceil(static_cast<double>(a) / step);
                // With damage 100 and 30 per point, ceil gives 4 points. A ship with 10 spends 4
                // and lands at -20, which the test below turns into 0; a ship with 2 spends both
                // and keeps damage 40.
                uint32_t spent = needed < AvailResourcePoints ? static_cast<uint32_t>(needed) : AvailResourcePoints;
                HPrecent = static_cast<float>(a - static_cast<double>(spent) * step);
                AvailResourcePoints -= spent;
            } else {
                // A table without repair per point: the points buy nothing.
                AvailResourcePoints = 0;
            }
        }
    }
    if (HPrecent <= 0) {
        HPrecent = 0;
        HullDamLevels.clear();
    } else {
        // The local damage shrinks in step with the total: from 100 down to 40, every level is
        // multiplied by 0.4. The divisor is above 0 here, because damage can only remain if there
        // was some at the start.
        for (float& v : HullDamLevels) v *= HPrecent / a;
    }
    RepairDone = true;
}

void UShip::RepairAndRestock() {
    if (Behaviour != 0 && Behaviour != 2) return;
    // A ship that has no points left and does not regenerate gets no new ones from its crew.
    if (AvailResourcePoints != 0 || Class->HPregen > 0) {
        // The crew's engineering skill at this difficulty sets what the ship
        // can spend; a restock never takes points away.
        int64_t fromCrew = static_cast<int64_t>(SumCrewSkill()) *
                           (Universe ? Universe->EnergySystem.EngineerResourcePoints[CurrentDifficultyLevel()] : 0);
        // The product may be negative or too large for 32 bits, so it is clamped before the
        // conversion. A crew worth 60 points lifts a ship with 40 to 60 and leaves one with 80 at
        // 80.
        fromCrew = std::clamp<int64_t>(fromCrew, 0, UINT32_MAX);
        AvailResourcePoints = std::max(AvailResourcePoints, static_cast<uint32_t>(fromCrew));
    }
    // Set before the early return, so a ship that cannot be repaired counts as finished.
    RepairDone = true;
    if ((Class->HPregen == 0 && AvailResourcePoints == 0) || Destroyed) return;
    // Reopens the repair for a damaged hull. A regenerating ship is repaired at once on the next
    // line; for others the flag stays false, so that a later Repair call can spend their points.
    if (HPrecent > 0) RepairDone = false;
    if (Class->HPregen > 0) Repair();
    for (UDevice* d : DevicesOf(this)) {
        if (!d->Type) continue;
        // On a ship without regeneration, a device whose damage has reached its maximum is
        // restocked only if the ship type brought it. With HPmax 50, damage 49 is put right and 50
        // is not.
        if (Class->HPregen > 0 || d->FromShipType || d->HPrecent < d->Type->HPmax) d->Restock();
    }
}

void UShip::Resurrect() {
    if (!Destroyed) return;
    // Counted up before SetName, which builds the letter in the display name from it.
    ++Rebuild;
    Destroyed = false;
    SetName(Name.c_str());
    HPrecent = 0;
    Behaviour = 0;
    HullDamLevels.clear();
    // A replacement type is used once and then cleared. SetShipType changes the class and refits
    // the ship itself, so devices are rebuilt by hand only in the other branch, where a ship
    // without a type ends up with none.
    if (ResurrectShipType) {
        if (ResurrectShipType >= 1 && ResurrectShipType < kShipTypeCount) SetShipType(ResurrectShipType);
        ResurrectShipType = 0;
    } else {
        RemoveDevices();
        if (ShipType) AddTypeDevices();
    }
    AvailResourcePoints = kInitialResourcePoints;
}

// Appends a letter to the display name of a rebuilt ship: Rebuild 1 gives " B", 2 gives " C".
// Since it appends, it depends on the base call setting DisplayName afresh, or repeated calls
// would pile up letters.
void UShip::SetName(const char* name) {
    URaceEntity::SetName(name);
    if (Rebuild) {
        DisplayName += ' ';
        DisplayName += static_cast<char>('A' + Rebuild);
    }
}

// With the NoScan setting, the ship counts as scanned by each race other than its own.
bool UShip::Prepare() {
    if (Universe && Universe->Scanning.NoScan)
        for (int r = 0; r < kRaceCount; ++r)
            if (r != GetRace()) ScannedBy[r] = 1;
    return true;
}

bool UShip::SetParent(UEntity* p, int idx) {
    // Remembered because the base call replaces parent, and the fleet being left still has to
    // recompute its range.
    UEntity* old = parent;
    if (!URaceEntity::SetParent(p, idx)) return false;
    if (!Station && old && old->typeId == kUFleet) static_cast<UFleet*>(old)->RecomputeRange();
    if (Station) {
        // The station forgets its main ship only if that is this one. This has to come before
        // StationMain is cleared further down, and before the check that the new station has no
        // main ship, so that attaching again to the same station works.
        if (StationMain && Station->MainShip == this) Station->MainShip = nullptr;
        Station = nullptr;
    }
    if (p && p->typeId == kUStation) {
        UStation* st = static_cast<UStation*>(p);
        // The station's race is taken over only by a ship of behaviour 0 that has none of its own.
        if (!race && Behaviour == 0 && st->race) SetRace(st->GetRace());
        // Both flags must be set before the ship is attached. A ship with neither becomes a child
        // of the station but leaves Station null.
        if (StationMain || StationBlock) {
            Station = st;
            if (StationBlock) DisplayName = Class->DisplayName.empty() ? Class->Name : Class->DisplayName;
            if (StationMain) {
                QASSERT_AT(!st->MainShip, "!Station->MainShip", "uship.cpp", 0);
                st->MainShip = this;
            }
        }
    } else {
        // Under a fleet, under anything else or under no parent at all, the station roles end.
        StationMain = StationBlock = false;
        if (p && p->typeId == kUFleet) static_cast<UFleet*>(p)->ShipJoined(this);
    }
    return true;
}

bool UShip::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw) || ReadRaceKeyword(this, r, kw)) return true;
    static constexpr KeywordTable kWords({"StationMain", "StationBlock", "Class", "__Class", "ShipType",
                                          "__ShipType", "Behaviour", "SupportIn", "DetectBase", "Armor",
                                          "DevArmor", "DeviceRepairHP", "Color", "PlayerUnitID", "Devices",
                                          "DEVICE", "ActiveDevices", "ActShieldComps", "Position", "ConstVel",
                                          "Orientation", "ConstRot", "Distant", "Destroyed", "HPrecent",
                                          "Rebuild", "ReprDevTypes", "AvailResourcePoints", "RepairDone",
                                          "HullDamLevels"});
    switch (kWords.Find(kw)) {
    case kWords["StationMain"]: StationMain = true; return true;
    case kWords["StationBlock"]: StationBlock = true; return true;
    // "Class" copies the class's values over the ship's, whereas "__Class" sets just the pointer.
    // The saved game uses the second form and writes the individual values after it.
    case kWords["Class"]: SetClass(ReadClassId(r)); return true;
    case kWords["__Class"]: Class = &Universe->ShipClasses[ReadClassId(r)]; return true;
    case kWords["ShipType"]: {
        int id = ReadIntIn(r, 1, kShipTypeCount - 1, "Invalid ship type");
        // While set, it makes AddDevices report a device without a slot as an input error naming
        // the data. It is cleared straight after the call so that later fittings outside a read do
        // not use the reader.
        fitReader_ = r;
        bool ok = SetShipType(id);
        fitReader_ = nullptr;
        if (!ok) r->InputError("Invalid ship type");
        return true;
    }
    case kWords["__ShipType"]: {
        UShipType* t = &Universe->ShipTypes[ReadIntIn(r, 1, kShipTypeCount - 1, "Invalid ship type")];
        // A record without a class is one no data defined, the same test SetShipType makes. Class
        // and devices are left alone here.
        if (!t->Class) r->InputError("Invalid ship type");
        ShipType = t;
        return true;
    }
    case kWords["Behaviour"]: Behaviour = r->ReadInteger(); return true;
    case kWords["SupportIn"]: SupportIn = r->ReadSingle(); return true;
    case kWords["DetectBase"]: DetectBase = r->ReadSingle(); return true;
    case kWords["Armor"]: Armor = r->ReadSingle(); return true;
    case kWords["DevArmor"]: DevArmor = r->ReadSingle(); return true;
    case kWords["DeviceRepairHP"]: DeviceRepairHP = r->ReadSingle(); return true;
    case kWords["Color"]: {
        // Marks the colour as the ship's own, which is what makes Write put it out. The data holds
        // three components, so alpha is set to 1.
        HasColor = true;
        r->ReadRGB(Color, false);
        Color[3] = 1;
        return true;
    }
    case kWords["PlayerUnitID"]: PlayerUnitID = static_cast<uint32_t>(r->ReadInteger()); return true;
    case kWords["Devices"]: return ReadDevicesKeyword(r);
    case kWords["DEVICE"]: ReadDeviceBlock(r, kw); return true;
    case kWords["ActiveDevices"]: {
        int32_t ids[kDeviceTypeCount], n = 0;
        r->ReadIntList(ids, &n, kDeviceTypeCount, 1, kDeviceTypeCount);
        // Acts on the devices the ship has at this moment, so the list has to follow the keywords
        // that fit them. The same goes for "ActShieldComps" below.
        for (int i = 0; i < n; ++i) ActivateDevicesOfType(ids[i]);
        return true;
    }
    case kWords["ActShieldComps"]: {
        uint8_t flags[6] = {};
        r->ReadIdSet(flags, 1, 6);
        SetShieldComponents(flags);
        return true;
    }
    case kWords["Position"]: r->ReadVector(&Position, false, false); return true;
    case kWords["ConstVel"]: r->ReadVector(&ConstVel, false, false); return true;
    case kWords["Orientation"]: r->ReadAngles(&Orientation, false); return true;
    case kWords["ConstRot"]: r->ReadAngles(&ConstRot, false); return true;
    case kWords["Distant"]: Distant = true; return true;
    case kWords["Destroyed"]: Destroyed = true; return true;
    case kWords["HPrecent"]: HPrecent = r->ReadSingle(); return true;
    case kWords["Rebuild"]: {
        Rebuild = static_cast<uint32_t>(r->ReadInteger());
        // Names the ship again so that the display name gets the letter for the count just read.
        SetName(Name.c_str());
        return true;
    }
    case kWords["ReprDevTypes"]: {
        if (!ReprDevTypes) ReprDevTypes = new uint8_t[kDeviceTypeCount]();
        r->ReadIdSet(ReprDevTypes, 1, kDeviceTypeCount);
        return true;
    }
    case kWords["AvailResourcePoints"]:
        AvailResourcePoints = static_cast<uint32_t>(r->ReadInteger());
        return true;
    case kWords["RepairDone"]: RepairDone = r->ReadInteger() != 0; return true;
    case kWords["HullDamLevels"]: {
        // The limit keeps a broken count from asking for a huge block of memory, and a negative
        // one from turning into a huge size.
        int n = ReadIntIn(r, 0, 4096, "Invalid count");
        HullDamLevels.resize(static_cast<size_t>(n));
        for (float& v : HullDamLevels) v = r->ReadSingle();
        return true;
    }
    }
    return false;
}

// Reads entries up to ';' or the end of the data, where "D" stands for the class's default
// devices. The class must already be set, since it decides the slots and the default counts.
bool UShip::ReadDevicesKeyword(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END || (k == TOKEN_SYMBOL && tok[0] == ';')) break;
        if (k == TOKEN_IDENTIFIER && KeyIs(tok, "D")) {
            fitReader_ = r;
            AddClassDefDevices();
            fitReader_ = nullptr;
            continue;
        }
        // The token was read just to look for ';' and "D"; it goes back so that ReadDeviceEntry
        // sees the whole entry.
        r->UnreadToken();
        int32_t type = 0, count = 0;
        ReadDeviceEntry(r, Class->ID, &type, &count);
        if (!DeviceTypeOf(type)) r->InputError("Invalid device type");
        // A device that cannot be fitted is the data's fault: say where.
        if (!CanWinSlot(type))
            r->InputError("Ship \"%s\": no suitable slot for device \"%s\"", Name.c_str(),
                          Universe->DeviceTypes[type].Name.c_str());
        UDevice* d = InstallDevice(type, 0);
        if (!d) r->InputError("Invalid device type");
        // Replaces the default that attaching put there. For a shield the number is a row of
        // component digits, which UDevice::Prepare takes apart later.
        d->Count = count;
    }
    return true;
}

void UShip::ReadDeviceBlock(CVReader* r, const char* kw) {
    UEntity* e = Entity_Load(r, kw);
    if (!e || e->parent) return;  // a "Parent" keyword placed it elsewhere
    // Holds the device until the ship has taken it, so an input error on the way does not leave it
    // without an owner. Release must come after SetParent.
    UnownedEntity placed(e);
    auto* d = static_cast<UDevice*>(e);
    // The checks of device attachment, made here so that bad data names its
    // file and line instead of ending the program without them.
    if (!d->Type) r->InputError("Invalid device type");
    const char* type = d->Type->Name.c_str();
    // Slot 0 means the block named none; SetParent then chooses, which the CanWinSlot check below
    // makes sure will succeed.
    int slot = d->index;
    if (slot < 0 || slot > Class->NumLogSlots)
        r->InputError("Ship \"%s\", device \"%s\": invalid slot %d", Name.c_str(), type, slot);
    if (slot && SlotDevices[slot])
        r->InputError("Ship \"%s\", device \"%s\": slot %u is already used", Name.c_str(), type,
                      static_cast<unsigned>(slot));
    if (slot && !FitsSlot(d->Type->ID, slot))
        r->InputError("Ship \"%s\": slot %u is not suitable for device \"%s\"", Name.c_str(),
                      static_cast<unsigned>(slot), type);
    if (!slot && !CanWinSlot(d->Type->ID))
        r->InputError("Ship \"%s\": no suitable slot for device \"%s\"", Name.c_str(), type);
    d->SetParent(this, slot);
    placed.Release();
}

void UShip::SetVar(const char* name, float v) {
    // HPrecent holds damage taken, and two script names write to it. With HPmax 500, "damage" 20
    // and "HP" 400 both give HPrecent 100.
    const float hpMax = Class->HPmax;
    if (KeyIs(name, "SupportIn")) SupportIn = v;
    else if (KeyIs(name, "DetectBase")) DetectBase = v;
    else if (KeyIs(name, "Armor")) Armor = v;
    else if (KeyIs(name, "DevArmor")) DevArmor = v;
    else if (KeyIs(name, "DeviceRepairHP")) DeviceRepairHP = v;
    else if (KeyIs(name, "color")) {
        // A value that is not the id of a colour object leaves the colour as it was.
        if (VObject* o = ValueObjectOf(v, kVColor)) {
            auto* c = static_cast<VColor*>(o);
            Color[0] = c->r, Color[1] = c->g, Color[2] = c->b, Color[3] = c->a;
        }
    } else if (KeyIs(name, "class")) {
        // NaN and out-of-range numbers become -1, which ShipClassDefined refuses, so a bad value
        // keeps the present class.
        if (ShipClassDefined(ToInt(v, -1))) SetClass(ToInt(v, -1));
    }
    else if (KeyIs(name, "shiptype")) SetShipType(ToInt(v, 0));
    else if (KeyIs(name, "behaviour")) Behaviour = ToInt(v, Behaviour);
    else if (KeyIs(name, "destroyed")) Destroyed = v != 0;
    else if (KeyIs(name, "damage")) HPrecent = Clamp(v / 100.0f * hpMax, 0.0f, hpMax);
    else if (KeyIs(name, "HP")) HPrecent = Clamp(hpMax - v, 0.0f, hpMax);
    else if (KeyIs(name, "uship") || KeyIs(name, "uwreck") || KeyIs(name, "uasteroid") || KeyIs(name, "unavpoint") ||
             KeyIs(name, "station") || KeyIs(name, "captain") || KeyIs(name, "carrier") || KeyIs(name, "HPmax"))
        return;  // read only
    else URaceEntity::SetVar(name, v);
}

bool UShip::GetVar(const char* name, float& v) {
    // "HP" is the maximum less the damage, and "damage" is a percentage that reads 0 for a class
    // without hull points. Each read of "color" makes a new VColor and returns its id.
    const float hpMax = Class->HPmax;
    if (KeyIs(name, "uship")) v = Behaviour == 0;
    else if (KeyIs(name, "uwreck")) v = Behaviour == 2;
    else if (KeyIs(name, "uasteroid")) v = Behaviour == 4;
    else if (KeyIs(name, "unavpoint")) v = Behaviour == 5;
    else if (KeyIs(name, "SupportIn")) v = SupportIn;
    else if (KeyIs(name, "DetectBase")) v = DetectBase;
    else if (KeyIs(name, "Armor")) v = Armor;
    else if (KeyIs(name, "DevArmor")) v = DevArmor;
    else if (KeyIs(name, "DeviceRepairHP")) v = DeviceRepairHP;
    else if (KeyIs(name, "color")) v = ObjectId(new VColor(Color[0], Color[1], Color[2], Color[3]));
    else if (KeyIs(name, "station")) v = StationMain ? ObjectId(Station) : 0.0f;
    else if (KeyIs(name, "captain")) v = ObjectId(Captain);
    else if (KeyIs(name, "class")) v = static_cast<float>(Class->ID);
    else if (KeyIs(name, "shiptype")) v = ShipType ? static_cast<float>(ShipType->ID) : 0.0f;
    else if (KeyIs(name, "carrier")) v = Class->Carrier;
    else if (KeyIs(name, "behaviour")) v = static_cast<float>(Behaviour);
    else if (KeyIs(name, "destroyed")) v = Destroyed;
    else if (KeyIs(name, "damage")) v = hpMax > 0 ? HPrecent * 100.0f / hpMax : 0.0f;
    else if (KeyIs(name, "HP")) v = hpMax - HPrecent;
    else if (KeyIs(name, "HPmax")) v = hpMax;
    else return URaceEntity::GetVar(name, v);
    return true;
}

bool UShip::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = true;
    // SetParent acts on these two flags, so they are written ahead of everything else in the
    // block.
    if (StationMain) ok &= WriteUniverseText(f, "%sStationMain\n", s);
    if (StationBlock) ok &= WriteUniverseText(f, "%sStationBlock\n", s);
    ok &= UEntity::Write(f, in) && WriteRaceLine(this, f, in);
    // Selects between two forms. A data file names the type or class and lists just the devices
    // that the type does not bring; the other form records the ship's present values in full, with
    // numeric ids.
    const bool dataFile = (EntitySaveMode & 2) != 0;
    if (dataFile) {
        if (ShipType) ok &= WriteUniverseText(f, "%sShipType #%s\n", s, IdentifierOf(ShipType->Name).c_str());
        else {
            ok &= WriteUniverseText(f, "%sClass #%s\n", s, IdentifierOf(Class->Name).c_str());
            if (Behaviour) ok &= WriteUniverseText(f, "%sBehaviour %u\n", s,
                                                   static_cast<unsigned>(Behaviour));
        }
    } else {
        // Numbers, not names: a type or class without a name still reads back.
        if (ShipType) ok &= WriteUniverseText(f, "%s__ShipType %u\n", s, static_cast<unsigned>(ShipType->ID));
        ok &= WriteUniverseText(f, "%s__Class %u\n", s, static_cast<unsigned>(Class->ID));
        ok &= WriteEntityText(f, "%sBehaviour %u\n%sSupportIn %G\n%sDetectBase %G\n%sArmor %G\n%sDevArmor %G\n"
                                "%sDeviceRepairHP %G\n",
                                s, static_cast<unsigned>(Behaviour), s, SupportIn, s, DetectBase, s, Armor, s,
                                DevArmor, s, DeviceRepairHP);
    }
    if (HasColor) ok &= WriteEntityText(f, "%sColor %G %G %G\n", s, Color[0], Color[1], Color[2]);
    if (PlayerUnitID) ok &= WriteUniverseText(f, "%sPlayerUnitID %u\n", s, PlayerUnitID);
    ok &= WriteEntityText(f, "%sPosition %G %G %G\n", s, Position.x, Position.y, Position.z);
    ok &= WriteAngles(f, s, "Orientation", Orientation);
    if (Distant) ok &= WriteUniverseText(f, "%sDistant\n", s);
    // A vector is worth writing if one component reaches 0.0001 in size, so a leftover drift such
    // as (0, 0.00005, 0) is dropped.
    auto big = [](const Vector3& v) { return std::fabs(v.x) >= 0.0001f || std::fabs(v.y) >= 0.0001f || std::fabs(v.z) >= 0.0001f; };
    if (big(ConstVel)) ok &= WriteEntityText(f, "%sConstVel %G %G %G\n", s, ConstVel.x, ConstVel.y, ConstVel.z);
    if (big(ConstRot))
        ok &= WriteAngles(f, s, "ConstRot", ConstRot);
    if (HPrecent > 0) ok &= WriteEntityText(f, "%sHPrecent %G\n", s, HPrecent);
    if (Destroyed) ok &= WriteUniverseText(f, "%sDestroyed\n", s);
    if (Rebuild) ok &= WriteUniverseText(f, "%sRebuild %u\n", s, Rebuild);
    if (dataFile) {
        bool any = false;
        std::vector<UEntity*> devs;
        CollectByType(kUDevice, devs);
        for (UEntity* e : devs) {
            UDevice* d = static_cast<UDevice*>(e);
            // Devices of the ship type come back with "ShipType" and would be fitted twice if they
            // were listed too.
            if (d->FromShipType || d->FromShipTypeDef || !d->Type) continue;
            // The keyword waits for the first device that qualifies, so a ship without any writes
            // no empty list. A full line looks like "Devices #Gun/3 #Shield/135 ;".
            if (!any) ok &= WriteUniverseText(f, "%sDevices", s);
            any = true;
            ok &= WriteUniverseText(f, " #%s", IdentifierOf(d->Type->Name).c_str());
            if (d->Category() == 1 && d->Count != d->FullCount)
                ok &= WriteUniverseText(f, "/%u", static_cast<unsigned>(d->Count));
            // A shield whose active components differ from its type's: their
            // digits (none active cannot be written; the type's set returns).
            if (d->Category() == 2 && !d->HasTypeComponents() && d->ActiveComponentDigits())
                ok &= WriteUniverseText(f, "/%u", static_cast<unsigned>(d->ActiveComponentDigits()));
        }
        if (any) ok &= WriteUniverseText(f, " ;\n");
        // The data file form ends here: repair state, points and local hull damage belong to the
        // other form.
        return ok && !f->Failed();
    }
    if (ReprDevTypes) ok &= WriteUniverseText(f, "%sReprDevTypes ", s) && f->WriteFlagIndices(1,
                                              kDeviceTypeCount, ReprDevTypes);
    ok &= WriteUniverseText(f, "%sAvailResourcePoints %u\n%sRepairDone %u\n", s, AvailResourcePoints, s,
                            RepairDone ? 1u : 0u);
    // Gives a running battle the chance to bring the levels up to date before they are written.
    if (g_shipBattleHooks.RefreshHullDamLevels) g_shipBattleHooks.RefreshHullDamLevels(this);
    if (!HullDamLevels.empty()) {
        // The number goes first because the reader sizes its list from it.
        ok &= WriteUniverseText(f, "%sHullDamLevels %u\n", s, static_cast<unsigned>(HullDamLevels.size()));
        for (size_t i = 0; i < HullDamLevels.size(); ++i) {
            ok &= WriteUniverseText(f, "%4.2f ", HullDamLevels[i]);
            // Breaks the line after every twentieth value and after the last one, so 25 levels
            // fill a line of 20 and a line of 5.
            if (i % 20 == 19 || i + 1 == HullDamLevels.size()) ok &= WriteUniverseText(f, "\n");
        }
    }
    return ok && !f->Failed();
}
