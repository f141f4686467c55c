// Ships and devices: class and type, device fitting, keywords and repair.
#include "universe/uship.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "basic/error.h"
#include "basic/vfile.h"
#include "basic/vreader.h"
#include "universe/ulocation.h"
#include "universe/unpc.h"
#include "universe/uuniverse.h"

namespace {

constexpr float kRadToDeg = 180.0f / 3.1415927f;

UDeviceType* DeviceTypeOf(int id) {
    if (!Universe || id < 1 || id >= kDeviceTypeCount) return nullptr;
    return &Universe->DeviceTypes[id];
}

// The angle triple is read as a, b, c in degrees and kept as (b, -a, -c) in
// radians; written back in the order read (adding 0 keeps "-0" out).
bool WriteAngles(CVFile* f, const char* indent, const char* key, const Vector3& v) {
    return f->WriteFormatted("%s%s %G %G %G\n", indent, key, -v.y * kRadToDeg + 0.0f, v.x * kRadToDeg + 0.0f,
                             -v.z * kRadToDeg + 0.0f);
}

bool InSet(const UDeviceType* t, int set) { return t && set >= 0 && set < kDeviceSetFlags && t->Sets[set]; }

}  // namespace

std::string IdentifierOf(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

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
    if (parent && parent->typeId == kUShip && index >= 1 && index <= kMaxLogSlots &&
        static_cast<UShip*>(parent)->SlotDevices[index] == this)
        static_cast<UShip*>(parent)->SlotDevices[index] = nullptr;
}

bool UDevice::Init() {
    UEntity::Init();
    typeId = kUDevice;
    Count = 1;
    RepairPriority = 1;
    return true;
}

bool UDevice::SetType(int id) {
    UDeviceType* t = DeviceTypeOf(id);
    if (!t) return false;
    Type = t;
    if (t->Category == 2) std::memcpy(ActShieldComps, t->v.shield.Components, sizeof ActShieldComps);
    else if (t->Category == 4) Reserve = t->v.other.MaxReserve;
    return true;
}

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

bool UDevice::SetParent(UEntity* e, int idx) {
    QASSERT_AT(!e || e->typeId == kUShip, "!E || E->IsA(UET_SHIP)", "uship.cpp", 0);
    if (parent && parent->typeId == kUShip && index >= 1 && index <= kMaxLogSlots &&
        static_cast<UShip*>(parent)->SlotDevices[index] == this)
        static_cast<UShip*>(parent)->SlotDevices[index] = nullptr;
    UShip* ship = static_cast<UShip*>(e);
    const char* typeName = Type ? Type->Name.c_str() : "";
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
        bool carried = Type && Type->Category == 1 && Type->v.weapon.Carried != 0;
        if (!carried) {
            idx = Type ? ship->FindFreeSlot(Type->ID) : 0;
            // No free slot: move an occupant that fits a free slot elsewhere.
            for (int i = 1; !idx && Type && i <= ship->Class->NumLogSlots; ++i) {
                if (!ship->FitsSlot(Type->ID, i)) continue;
                UDevice* occupant = ship->SlotDevices[i];
                if (!occupant || !occupant->Type) continue;
                int free = ship->FindFreeSlot(occupant->Type->ID);
                if (!free) continue;
                occupant->SetParent(ship, free);
                idx = i;
            }
            if (!idx) FatalErrorF("Ship \"%s\": no suitable slot for device \"%s\"", ship->Name.c_str(), typeName);
        }
    }
    UEntity::SetParent(e, idx);
    index = idx;
    if (!ship) {
        Count = FullCount = 0;
        return true;
    }
    if (idx >= 1 && idx <= kMaxLogSlots) ship->SlotDevices[idx] = this;
    FullCount = Type ? DefaultDeviceCount(ship->Class->ID, Type->ID) : 0;
    Count = LoadedCount ? LoadedCount - 1 : FullCount;
    if (ship->Class->HPregen > 0 && Type) {
        if (!ship->ReprDevTypes) ship->ReprDevTypes = new uint8_t[kDeviceTypeCount]();
        ship->ReprDevTypes[Type->ID] = 1;
    }
    return true;
}

bool UDevice::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw)) return true;
    if (KeyIs(kw, "FromShipType")) FromShipType = true;
    else if (KeyIs(kw, "FromShipTypeDef")) FromShipTypeDef = true;
    else if (KeyIs(kw, "Active")) Active = true;
    else if (KeyIs(kw, "Type")) {
        if (!SetType(r->ReadInteger())) r->InputError("Invalid device type");
    } else if (KeyIs(kw, "ActShieldComps")) {
        r->ReadIdSet(ActShieldComps, 1, 5);
    } else if (KeyIs(kw, "Count")) {
        LoadedCount = r->ReadInteger() + 1;
    } else if (KeyIs(kw, "Reserve")) {
        Reserve = static_cast<float>(r->ReadFloat());
    } else if (KeyIs(kw, "HPrecent")) {
        HPrecent = static_cast<float>(r->ReadFloat());
    } else if (KeyIs(kw, "RepairPriority")) {
        RepairPriority = ReadIntIn(r, 1, 3, "Invalid repair priority");
    } else {
        return false;
    }
    return true;
}

bool UDevice::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = UEntity::Write(f, in) && f->WriteFormatted("\n");
    if (FromShipType) ok &= f->WriteFormatted("%sFromShipType\n", s);
    if (FromShipTypeDef) ok &= f->WriteFormatted("%sFromShipTypeDef\n", s);
    if (Type) ok &= f->WriteFormatted("%sType #%s\n", s, IdentifierOf(Type->Name).c_str());
    if (Active) ok &= f->WriteFormatted("%sActive\n", s);
    if (Category() == 2) ok &= f->WriteFormatted("%sActShieldComps ", s) && f->WriteFlagIndices(1, 6, ActShieldComps);
    if (Category() == 1) ok &= f->WriteFormatted("%sCount %u\n", s, static_cast<unsigned>(Count));
    ok &= f->WriteFormatted("%sReserve %G\n", s, Reserve);
    if (HPrecent > 0) ok &= f->WriteFormatted("%sHPrecent %G\n", s, HPrecent);
    if (RepairPriority > 1) ok &= f->WriteFormatted("%sRepairPriority %u\n", s, static_cast<unsigned>(RepairPriority));
    return ok && !f->Failed();
}

// ---------------------------------------------------------------- ship

UShip::UShip() { AvailResourcePoints = kInitialResourcePoints; }

UShip::~UShip() {
    Dying = true;
    // A parent that is being deleted has already let go of its children.
    if (!parent) Station = nullptr;
    else SetParent(nullptr, 0);
    delete[] ReprDevTypes;
    ReprDevTypes = nullptr;
    // Devices unlink from this ship's slot table as they are deleted.
    while (children->first) delete children->first;
}

bool UShip::Init() {
    UEntity::Init();
    typeId = kUShip;
    return SetClass(1);
}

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

bool UShip::SetShipType(int id) {
    if (!Universe || id < 1 || id >= kShipTypeCount || !Universe->ShipTypes[id].Class) return false;
    ShipType = &Universe->ShipTypes[id];
    if (!SetClass(ShipType->Class->ID)) return false;
    RemoveDevices();
    QASSERT_AT(AddDevices(ShipType->NumDevices, ShipType->Devices, ShipType->DevCounts, true, false),
               "AddDevices(ShipType->NumDevices, ShipType->Devices, ShipType->DevCounts, true)", "uship.cpp", 0);
    QASSERT_AT(AddDevices(ShipType->NumDefDevices, ShipType->DefDevices, ShipType->DefDevCounts, false, true),
               "AddDevices(ShipType->NumDefDevices, ShipType->DefDevices, ShipType->DefDevCounts, false, true)",
               "uship.cpp", 0);
    return true;
}

bool UShip::AddDevices(int count, const int32_t* types, const int32_t* counts, bool fst, bool fstd) {
    for (int i = 0; i < count; ++i) {
        UDevice* d = new UDevice;
        if (!d->Init() || !d->SetType(types[i])) {
            delete d;
            return false;
        }
        d->SetParent(this, 0);
        d->FromShipType = fst;
        d->FromShipTypeDef = fstd;
        d->Count = counts[i];
    }
    return true;
}

bool UShip::AddClassDefDevices() {
    return AddDevices(Class->NumDefDevices, Class->DefDevices, Class->DefDevCounts, false, false);
}

UDevice* UShip::InstallDevice(int type, int slot) {
    if (!DeviceTypeOf(type)) return nullptr;
    UDevice* d = new UDevice;
    if (!d->Init() || !d->SetType(type) || !d->SetParent(this, slot)) {
        delete d;
        return nullptr;
    }
    return d;
}

void UShip::RemoveDevices() {
    std::vector<UEntity*> devs;
    CollectByType(kUDevice, devs);
    for (UEntity* d : devs) delete d;
}

void UShip::ActivateDevicesOfType(int type) {
    std::vector<UEntity*> devs;
    CollectByType(kUDevice, devs);
    for (UEntity* d : devs)
        if (static_cast<UDevice*>(d)->Type && static_cast<UDevice*>(d)->Type->ID == type)
            static_cast<UDevice*>(d)->Active = true;
}

bool UShip::FitsSlot(int type, int slot) const {
    const UDeviceType* t = DeviceTypeOf(type);
    if (!t || slot < 1 || slot > Class->NumLogSlots || !Class->LogSlots[slot]) return false;
    for (int set = 30; set <= 99; ++set)
        if (t->Sets[set] && Class->LogSlots[slot][set]) return true;
    return false;
}

bool UShip::CanFitDevice(int type, int slot) const {
    const UDeviceType* t = DeviceTypeOf(type);
    for (int set : {16, 17, 18}) {
        if (!InSet(t, set)) continue;
        for (int i = 1; i <= Class->NumLogSlots; ++i)
            if (SlotDevices[i] && InSet(SlotDevices[i]->Type, set)) return false;
    }
    return FitsSlot(type, slot);
}

bool UShip::CanReplaceDevice(int type, int slot) const {
    const UDeviceType* t = DeviceTypeOf(type);
    if (slot < 1 || slot > kMaxLogSlots || !SlotDevices[slot]) return false;
    for (int set : {16, 17, 18})
        if (InSet(t, set) && InSet(SlotDevices[slot]->Type, set)) return FitsSlot(type, slot);
    return false;
}

int UShip::FindFreeSlot(int type) const {
    for (int i = 1; i <= Class->NumLogSlots; ++i)
        if (!SlotDevices[i] && FitsSlot(type, i)) return i;
    return 0;
}

float UShip::GetTransportCapacity() {
    std::vector<UEntity*> devs;
    CollectByType(kUDevice, devs);
    float sum = 0;
    for (UEntity* e : devs) {
        UDevice* d = static_cast<UDevice*>(e);
        if (d->Category() == 1 && d->FullCount != 0) sum += static_cast<float>(d->Count / d->FullCount) * d->Type->v.weapon.Carried;
    }
    return sum;
}

int UShip::SumCrewSkill() {
    int sum = 0;
    for (UEntity* c = children->first; c; c = c->next)
        if (c->typeId == kUNPC) sum += static_cast<UNPC*>(c)->Skill[1];
    return sum;
}

void UShip::Repair() {
    if ((Behaviour != 0 && Behaviour != 2) || Destroyed || RepairDone) return;
    Behaviour = 0;
    float a = HPrecent;
    if (a > 0) {
        if (Class->HPregen > 0) HPrecent = 0;
        else {
            int level = 1;  // difficulty comes with the story state
            float step = Universe ? Universe->EnergySystem.ResourcePointRepair[level] : 0;
            while (AvailResourcePoints && HPrecent > 0 && step > 0) {
                HPrecent -= step;
                --AvailResourcePoints;
            }
        }
    }
    if (HPrecent <= 0) {
        HPrecent = 0;
        HullDamLevels.clear();
    } else {
        for (float& v : HullDamLevels) v *= HPrecent / a;
    }
    RepairDone = true;
}

void UShip::Resurrect() {
    if (!Destroyed) return;
    ++Rebuild;
    Destroyed = false;
    SetName(Name.c_str());
    HPrecent = 0;
    Behaviour = 0;
    HullDamLevels.clear();
    if (ResurrectShipType >= 1 && ResurrectShipType < kShipTypeCount) {
        SetShipType(ResurrectShipType);
        ResurrectShipType = 0;
    } else {
        RemoveDevices();
        if (ShipType) {
            AddDevices(ShipType->NumDevices, ShipType->Devices, ShipType->DevCounts, true, false);
            AddDevices(ShipType->NumDefDevices, ShipType->DefDevices, ShipType->DefDevCounts, false, true);
        }
    }
    AvailResourcePoints = kInitialResourcePoints;
}

void UShip::SetName(const char* name) {
    URaceEntity::SetName(name);
    if (Rebuild) {
        DisplayName += ' ';
        DisplayName += static_cast<char>('A' + Rebuild);
    }
}

bool UShip::Prepare() {
    if (Universe && Universe->Scanning.NoScan)
        for (int r = 0; r < kRaceCount; ++r)
            if (r != GetRace()) ScannedBy[r] = 1;
    return true;
}

bool UShip::SetParent(UEntity* p, int idx) {
    UEntity* old = parent;
    if (!URaceEntity::SetParent(p, idx)) return false;
    if (!Station && old && old->typeId == kUFleet) static_cast<UFleet*>(old)->RecomputeRange();
    if (Station) {
        if (StationMain && Station->MainShip == this) Station->MainShip = nullptr;
        Station = nullptr;
    }
    if (p && p->typeId == kUStation) {
        UStation* st = static_cast<UStation*>(p);
        if (!race && Behaviour == 0 && st->race) SetRace(st->GetRace());
        if (StationMain || StationBlock) {
            Station = st;
            if (StationBlock) DisplayName = Class->DisplayName.empty() ? Class->Name : Class->DisplayName;
            if (StationMain) {
                QASSERT_AT(!st->MainShip, "!Station->MainShip", "uship.cpp", 0);
                st->MainShip = this;
            }
        }
    } else {
        StationMain = StationBlock = false;
        if (p && p->typeId == kUFleet) static_cast<UFleet*>(p)->ShipJoined(this);
    }
    return true;
}

bool UShip::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw) || ReadRaceKeyword(this, r, kw)) return true;
    if (KeyIs(kw, "StationMain")) StationMain = true;
    else if (KeyIs(kw, "StationBlock")) StationBlock = true;
    else if (KeyIs(kw, "Class")) SetClass(ReadIntIn(r, 0, kShipClassCount - 1, "Invalid ship class"));
    else if (KeyIs(kw, "__Class")) Class = &Universe->ShipClasses[ReadIntIn(r, 0, kShipClassCount - 1, "Invalid ship class")];
    else if (KeyIs(kw, "ShipType")) {
        if (!SetShipType(ReadIntIn(r, 1, kShipTypeCount - 1, "Invalid ship type"))) r->InputError("Invalid ship type");
    } else if (KeyIs(kw, "__ShipType")) {
        ShipType = &Universe->ShipTypes[ReadIntIn(r, 1, kShipTypeCount - 1, "Invalid ship type")];
    } else if (KeyIs(kw, "Behaviour")) Behaviour = r->ReadInteger();
    else if (KeyIs(kw, "SupportIn")) SupportIn = static_cast<float>(r->ReadFloat());
    else if (KeyIs(kw, "DetectBase")) DetectBase = static_cast<float>(r->ReadFloat());
    else if (KeyIs(kw, "Armor")) Armor = static_cast<float>(r->ReadFloat());
    else if (KeyIs(kw, "DevArmor")) DevArmor = static_cast<float>(r->ReadFloat());
    else if (KeyIs(kw, "DeviceRepairHP")) DeviceRepairHP = static_cast<float>(r->ReadFloat());
    else if (KeyIs(kw, "Color")) {
        HasColor = true;
        r->ReadRGB(Color, false);
        Color[3] = 1;
    } else if (KeyIs(kw, "PlayerUnitID")) PlayerUnitID = static_cast<uint32_t>(r->ReadInteger());
    else if (KeyIs(kw, "Devices")) {
        char tok[TOKEN_BUFFER_SIZE];
        for (;;) {
            TokenKind k = r->NextToken(tok);
            if (k == TOKEN_END || (k == TOKEN_SYMBOL && tok[0] == ';')) break;
            if (k == TOKEN_IDENTIFIER && KeyIs(tok, "D")) {
                AddClassDefDevices();
                continue;
            }
            r->UnreadToken();
            int type = r->ReadInteger();
            int count = -1;
            if (r->NextToken(tok) == TOKEN_SYMBOL && tok[0] == '/') count = r->ReadInteger();
            else r->UnreadToken();
            UDevice* d = InstallDevice(type, 0);
            if (!d) r->InputError("Invalid device type");
            if (count >= 0) d->Count = count;
        }
    } else if (KeyIs(kw, "ActiveDevices")) {
        int32_t ids[kDeviceTypeCount], n = 0;
        r->ReadIntList(ids, &n, kDeviceTypeCount, 1, kDeviceTypeCount - 1);
        for (int i = 0; i < n; ++i) ActivateDevicesOfType(ids[i]);
    } else if (KeyIs(kw, "Position")) r->ReadVector(&Position, false, false);
    else if (KeyIs(kw, "ConstVel")) r->ReadVector(&ConstVel, false, false);
    else if (KeyIs(kw, "Orientation")) r->ReadAngles(&Orientation, false);
    else if (KeyIs(kw, "ConstRot")) r->ReadAngles(&ConstRot, false);
    else if (KeyIs(kw, "Distant")) Distant = true;
    else if (KeyIs(kw, "Destroyed")) Destroyed = true;
    else if (KeyIs(kw, "HPrecent")) HPrecent = static_cast<float>(r->ReadFloat());
    else if (KeyIs(kw, "Rebuild")) {
        Rebuild = static_cast<uint32_t>(r->ReadInteger());
        SetName(Name.c_str());
    } else if (KeyIs(kw, "ReprDevTypes")) {
        if (!ReprDevTypes) ReprDevTypes = new uint8_t[kDeviceTypeCount]();
        r->ReadIdSet(ReprDevTypes, 1, kDeviceTypeCount - 1);
    } else if (KeyIs(kw, "AvailResourcePoints")) AvailResourcePoints = static_cast<uint32_t>(r->ReadInteger());
    else if (KeyIs(kw, "RepairDone")) RepairDone = r->ReadInteger() != 0;
    else if (KeyIs(kw, "HullDamLevels")) {
        int n = ReadIntIn(r, 0, 4096, "Invalid count");
        HullDamLevels.resize(static_cast<size_t>(n));
        for (float& v : HullDamLevels) v = static_cast<float>(r->ReadFloat());
    } else return false;
    return true;
}

bool UShip::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = true;
    if (StationMain) ok &= f->WriteFormatted("%sStationMain\n", s);
    if (StationBlock) ok &= f->WriteFormatted("%sStationBlock\n", s);
    ok &= UEntity::Write(f, in) && WriteRaceLine(this, f, in);
    const bool dataFile = (EntitySaveMode & 2) != 0;
    if (dataFile) {
        if (ShipType) ok &= f->WriteFormatted("%sShipType #%s\n", s, IdentifierOf(ShipType->Name).c_str());
        else {
            ok &= f->WriteFormatted("%sClass #%s\n", s, IdentifierOf(Class->Name).c_str());
            if (Behaviour) ok &= f->WriteFormatted("%sBehaviour %u\n", s, static_cast<unsigned>(Behaviour));
        }
    } else {
        // Numbers, not names: a type or class without a name still reads back.
        if (ShipType) ok &= f->WriteFormatted("%s__ShipType %u\n", s, static_cast<unsigned>(ShipType->ID));
        ok &= f->WriteFormatted("%s__Class %u\n", s, static_cast<unsigned>(Class->ID));
        ok &= f->WriteFormatted("%sBehaviour %u\n%sSupportIn %G\n%sDetectBase %G\n%sArmor %G\n%sDevArmor %G\n"
                                "%sDeviceRepairHP %G\n",
                                s, static_cast<unsigned>(Behaviour), s, SupportIn, s, DetectBase, s, Armor, s,
                                DevArmor, s, DeviceRepairHP);
    }
    if (HasColor) ok &= f->WriteFormatted("%sColor %G %G %G\n", s, Color[0], Color[1], Color[2]);
    if (PlayerUnitID) ok &= f->WriteFormatted("%sPlayerUnitID %u\n", s, PlayerUnitID);
    ok &= f->WriteFormatted("%sPosition %G %G %G\n", s, Position.x, Position.y, Position.z);
    ok &= WriteAngles(f, s, "Orientation", Orientation);
    if (Distant) ok &= f->WriteFormatted("%sDistant\n", s);
    auto big = [](const Vector3& v) { return std::fabs(v.x) >= 0.0001f || std::fabs(v.y) >= 0.0001f || std::fabs(v.z) >= 0.0001f; };
    if (big(ConstVel)) ok &= f->WriteFormatted("%sConstVel %G %G %G\n", s, ConstVel.x, ConstVel.y, ConstVel.z);
    if (big(ConstRot))
        ok &= WriteAngles(f, s, "ConstRot", ConstRot);
    if (HPrecent > 0) ok &= f->WriteFormatted("%sHPrecent %G\n", s, HPrecent);
    if (Destroyed) ok &= f->WriteFormatted("%sDestroyed\n", s);
    if (Rebuild) ok &= f->WriteFormatted("%sRebuild %u\n", s, Rebuild);
    if (dataFile) {
        bool any = false;
        std::vector<UEntity*> devs;
        CollectByType(kUDevice, devs);
        for (UEntity* e : devs) {
            UDevice* d = static_cast<UDevice*>(e);
            if (d->FromShipType || d->FromShipTypeDef || !d->Type) continue;
            if (!any) ok &= f->WriteFormatted("%sDevices", s);
            any = true;
            ok &= f->WriteFormatted(" #%s", IdentifierOf(d->Type->Name).c_str());
            if (d->Category() == 1 && d->Count != d->FullCount) ok &= f->WriteFormatted("/%u", static_cast<unsigned>(d->Count));
        }
        if (any) ok &= f->WriteFormatted(" ;\n");
        return ok && !f->Failed();
    }
    if (ReprDevTypes) ok &= f->WriteFormatted("%sReprDevTypes ", s) && f->WriteFlagIndices(1, kDeviceTypeCount, ReprDevTypes);
    ok &= f->WriteFormatted("%sAvailResourcePoints %u\n%sRepairDone %u\n", s, AvailResourcePoints, s, RepairDone ? 1u : 0u);
    if (!HullDamLevels.empty()) {
        ok &= f->WriteFormatted("%sHullDamLevels %u\n", s, static_cast<unsigned>(HullDamLevels.size()));
        for (size_t i = 0; i < HullDamLevels.size(); ++i) {
            ok &= f->WriteFormatted("%4.2f ", HullDamLevels[i]);
            if (i % 20 == 19 || i + 1 == HullDamLevels.size()) ok &= f->WriteFormatted("\n");
        }
    }
    return ok && !f->Failed();
}
