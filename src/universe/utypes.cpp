// Section readers of the races, type records and the tactics and AI tables.
#include "universe/utypes.h"

#include <cmath>
#include <cstring>

#include "basic/core/common.h"
#include "basic/files/consts.h"
#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "universe/uuniverse.h"

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;

// Keyword block: identifiers until the end of the data or the closing word
// (consumed); with endCloses also "END" closes. `handle` returns false for
// a keyword it does not know ("Invalid keyword").
template <class F>
void KeywordBlock(CVReader* r, const char* closer, bool endCloses, F handle) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (closer && KeyIs(tok, closer)) return;
        if (endCloses && KeyIs(tok, "END")) return;
        if (!handle(tok)) r->InputError("Invalid keyword");
    }
}

bool NextIsSymbol(CVReader* r, char symbol) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_SYMBOL && tok[0] == symbol) return true;
    if (k != TOKEN_END) r->UnreadToken();
    return false;
}

bool NextIsInteger(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k != TOKEN_END) r->UnreadToken();
    return k == TOKEN_INTEGER;
}

void ReadEffectRef(CVReader* r, EffectRef* e) {
    e->effect = r->ReadInteger();
    e->param = static_cast<float>(r->ReadFloat());
}

uint32_t ReadKey(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    r->ReadIdentifier(tok);
    return ParseKeyName(tok);
}

// A device list ended by ";" into the arrays.
void ReadDeviceList(CVReader* r, int shipClassId, int32_t* num, int32_t* types, int32_t* counts, bool raiseToOne) {
    *num = 0;
    while (!NextIsSymbol(r, ';')) {
        if (*num >= kMaxDevices) r->InputError("Too many devices");
        int32_t type = 0, count = 0;
        ReadDeviceEntry(r, shipClassId, &type, &count);
        if (raiseToOne && count < 1) count = 1;
        types[*num] = type;
        counts[*num] = count;
        ++*num;
    }
}

}  // namespace

float ReadPercent(CVReader* r) { return static_cast<float>(r->ReadFloat() / 100.0); }

// ---------------------------------------------------------------- base

void UInventable::SetName(const char* name) {
    HasName::SetName(name);
    Description = UniverseText(("/" + Name).c_str());
    if (Description.size() > kDisplayNameMax) Description.resize(kDisplayNameMax);
}

bool UInventable::ReadKeyword(CVReader* r, const char* kw) {
    if (KeyIs(kw, "Name")) {
        char name[kNameMax + 1];
        ReadBoundedString(r, name, kNameMax);
        SetName(name);
        if (Universe && Universe->LoadingData && IsConstant) AddConstant(Name.c_str(), static_cast<float>(ID));
    } else if (KeyIs(kw, "Picture")) {
        ReadBoundedString(r, Picture, kPictureCapacity);
    } else if (KeyIs(kw, "Available")) {
        Available = true;
    } else {
        return false;
    }
    return true;
}

bool UInventable::WriteKeywords(CVFile* f) { return Available ? f->WriteFormatted("\tAvailable\n") : true; }

bool UInventable::WriteTypeBlock(CVFile* f) {
    std::string head = TypeName();
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool ok = f->WriteFormatted("\n%s %u\n", head.c_str(), static_cast<unsigned>(ID));
    ok &= WriteKeywords(f);
    ok &= f->WriteFormatted("%s\n", head.c_str());
    return ok;
}

// ---------------------------------------------------------------- races

URace::~URace() {
    if (AI && AI->race == this) AI->race = nullptr;
    delete AI;
}

void ReadCivilization(UCivilization* civ, CVReader* r) {
    KeywordBlock(r, "CIVILIZATION", true, [&](const char* kw) {
        if (KeyIs(kw, "Name")) {
            char name[HasName::kNameMax + 1];
            ReadBoundedString(r, name, HasName::kNameMax);
            civ->SetName(name);
            AddConstant(civ->Name.c_str(), static_cast<float>(civ->ID));
        } else if (KeyIs(kw, "EffectColor")) {
            for (float& c : civ->EffectColor) c = static_cast<float>(r->ReadFloat());
        } else if (KeyIs(kw, "EffectColorB")) {
            for (float& c : civ->EffectColorB) c = static_cast<float>(r->ReadFloat());
        } else if (KeyIs(kw, "TheoryId")) {
            civ->TheoryId = r->ReadInteger();
        } else {
            return false;
        }
        return true;
    });
}

void ReadRace(URace* race, CVReader* r, UUniverse* u) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (KeyIs(tok, "RACE") || KeyIs(tok, "END")) break;
        if (race->ReadKeyword(r, tok)) continue;
        if (KeyIs(tok, "Civilization")) {
            int id = ReadIntIn(r, 0, kCivilizationCount - 1, "Invalid civilization ID");
            race->Civilization = &u->Civilizations[id];
            if (!race->Civilization->FirstRace) race->Civilization->FirstRace = race;
        } else if (KeyIs(tok, "GUIColor")) {
            r->ReadPaletteColor(race->GUIColor);
        } else {
            // An unknown word ends the block: the race stays undefined and
            // the word goes back to the dispatcher.
            r->UnreadToken();
            return;
        }
    }
    race->Defined = true;
}

// ---------------------------------------------------------------- ship classes

UShipClass::~UShipClass() {
    for (uint8_t*& s : LogSlots) {
        delete[] s;
        s = nullptr;
    }
}

bool UShipClass::ReadKeyword(CVReader* r, const char* kw) {
    if (UInventable::ReadKeyword(r, kw)) return true;
    auto flt = [&](float& f) { f = static_cast<float>(r->ReadFloat()); };
    if (KeyIs(kw, "Mesh")) ReadBoundedString(r, Mesh, sizeof Mesh - 1);
    else if (KeyIs(kw, "Serial")) ReadBoundedString(r, Serial, sizeof Serial - 1);
    else if (KeyIs(kw, "CannonMesh")) ReadBoundedString(r, CannonMesh, sizeof CannonMesh - 1);
    else if (KeyIs(kw, "GUIIcon")) {
        char icon[64];
        ReadBoundedString(r, icon, sizeof icon - 1);
        if (icon[0]) GUIIcon = icon;
    } else if (KeyIs(kw, "TargetType")) TargetType = ReadIntIn(r, 0, 29, "Invalid target type");
    else if (KeyIs(kw, "Ufo")) Ufo = r->ReadInteger();
    else if (KeyIs(kw, "CollapseTo")) CollapseTo = r->ReadInteger();
    else if (KeyIs(kw, "Module")) Module = r->ReadInteger();
    else if (KeyIs(kw, "Behaviour")) Behaviour = r->ReadInteger();
    else if (KeyIs(kw, "MPValue")) MPValue = r->ReadInteger();
    else if (KeyIs(kw, "Civilization")) Civilization = ReadIntIn(r, 0, 9, "Invalid civilization ID");
    else if (KeyIs(kw, "Absorb")) flt(Absorb);
    else if (KeyIs(kw, "HPAbsorb")) flt(HPAbsorb);
    else if (KeyIs(kw, "Velocity")) flt(Velocity);
    else if (KeyIs(kw, "SupportOutput")) flt(SupportOutput);
    else if (KeyIs(kw, "SupportIn")) flt(SupportIn);
    else if (KeyIs(kw, "Security")) flt(Security);
    else if (KeyIs(kw, "WeapCntFact")) flt(WeapCntFact);
    else if (KeyIs(kw, "HPregen")) flt(HPregen);
    else if (KeyIs(kw, "Armor")) flt(Armor);
    else if (KeyIs(kw, "DevArmor")) flt(DevArmor);
    else if (KeyIs(kw, "Carrier")) flt(Carrier);
    else if (KeyIs(kw, "MaxCarried")) flt(MaxCarried);
    else if (KeyIs(kw, "FinalTime")) flt(FinalTime);
    else if (KeyIs(kw, "DeviceRepairHP")) flt(DeviceRepairHP);
    else if (KeyIs(kw, "RotVelFact")) RotVelFact = ReadPercent(r);
    else if (KeyIs(kw, "DetectBase")) DetectBase = ReadPercent(r);
    else if (KeyIs(kw, "HPmax")) {
        flt(HPmax);
        DeviceRepairHP = HPmax / 5000.0f;
    } else if (KeyIs(kw, "Shadow")) Shadow = true;
    else if (KeyIs(kw, "Transparent")) Transparent = true;
    else if (KeyIs(kw, "NoCrew")) NoCrew = true;
    else if (KeyIs(kw, "ShortRange")) ShortRange = true;
    else if (KeyIs(kw, "Organic")) {
        Organic = true;
        for (int i = 0; i < 3; ++i) flt(OrganicColor[i]);
        OrganicColor[3] = 1.0f;
    } else if (KeyIs(kw, "RangeBehav")) {
        int band = ReadIntIn(r, 1, 5, "Invalid range");
        RangeBehav[band] = r->ReadInteger();
    } else if (KeyIs(kw, "Slots")) {
        while (!NextIsSymbol(r, ';')) {
            if (NumLogSlots >= kMaxLogSlots) r->InputError("Too many logical slots");
            uint8_t* sets = new uint8_t[kDeviceSetFlags]();
            LogSlots[++NumLogSlots] = sets;
            do {
                int id = ReadIntIn(r, 30, 99, "Invalid device set");
                sets[id] = 1;
            } while (NextIsSymbol(r, '/'));
        }
    } else if (KeyIs(kw, "DefDevices")) {
        ReadDeviceList(r, ID, &NumDefDevices, DefDevices, DefDevCounts, true);
    } else if (KeyIs(kw, "TechCat")) {
        int id = ReadIntIn(r, 1, 199, "Invalid tech category");
        TechCat = &Universe->TechCategories[id];
        TechPoints = r->ReadInteger();
    } else if (KeyIs(kw, "Efx")) ReadEffectRef(r, &Efx);
    else if (KeyIs(kw, "ImpactEfx")) ReadEffectRef(r, &ImpactEfx);
    else if (KeyIs(kw, "BigImpactEfx")) ReadEffectRef(r, &BigImpactEfx);
    else if (KeyIs(kw, "FinalEfx")) ReadEffectRef(r, &FinalEfx);
    else if (KeyIs(kw, "ChannelEfx")) ReadEffectRef(r, &ChannelEfx);
    else if (KeyIs(kw, "DefName")) {
        char tok[TOKEN_BUFFER_SIZE];
        r->ReadString(tok);
        DefNames.emplace_back(tok);
    } else return false;
    return true;
}

bool UShipClass::Prepare() {
    if (GUIIcon.empty()) GUIIcon = "icons\\E_cruiser";
    const SlotsTable& slots = Universe->Slots;
    int counts[kPhysSlots + 1] = {};
    for (int i = 1; i <= NumLogSlots; ++i) {
        int best = 0;
        for (int j = 1; j <= kPhysSlots; ++j) {
            if (!slots.Usage[j]) continue;
            bool fits = true;
            for (int s = 30; s <= 99 && fits; ++s)
                if (LogSlots[i][s] && !slots.Sets[j][s]) fits = false;
            if (fits && (!best || counts[j] < counts[best])) best = j;
        }
        if (!best) FatalErrorF("Shipclass \"%s\" logical slot %u fits to no physical slots", Name.c_str(), i);
        QASSERT_AT(!counts[best] || slots.Usage[best] == 2, "!pcnts[mj] || Universe->Slots.Usage[mj] == 2",
                   "utypes.cpp", 0);
        PhysSlots[i] = best;
        ++counts[best];
    }
    return true;
}

int32_t DefaultDeviceCount(int shipClassId, int deviceTypeId) {
    const UDeviceType& d = Universe->DeviceTypes[deviceTypeId];
    if (d.Category != 1) return 0;
    if (d.v.weapon.CountDec == 0) return 1;
    if (d.v.weapon.MaxCount != 0) {
        float f = static_cast<float>(d.v.weapon.MaxCount) * Universe->ShipClasses[shipClassId].WeapCntFact;
        return static_cast<int32_t>(f + 0.5f);
    }
    return d.v.weapon.CountDec * (d.v.weapon.GroupFire > 1 ? d.v.weapon.GroupFire : 1);
}

void ReadDeviceEntry(CVReader* r, int shipClassId, int32_t* type, int32_t* count) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) {
        r->InputError("Unexpected end of file");
    }
    if (k != TOKEN_INTEGER) r->InputError("Not an integer");
    int32_t t = std::atoi(tok);
    if (t < 1 || t >= kDeviceTypeCount) r->InputError("Invalid device type");
    *type = t;
    if (NextIsSymbol(r, '/')) *count = r->ReadInteger();
    else *count = DefaultDeviceCount(shipClassId, t);
}

void ReadShipClassBlock(UShipClass* cls, CVReader* r) {
    KeywordBlock(r, "SHIPCLASS", true, [&](const char* kw) { return cls->ReadKeyword(r, kw); });
}

// ---------------------------------------------------------------- ship types

void ReadShipTypeBlock(UShipType* t, CVReader* r) {
    KeywordBlock(r, "SHIPTYPE", false, [&](const char* kw) {
        if (KeyIs(kw, "Name")) {
            char name[HasName::kNameMax + 1];
            ReadBoundedString(r, name, HasName::kNameMax);
            t->SetName(name);
            if (Universe->LoadingData) AddConstant(t->Name.c_str(), static_cast<float>(t->ID));
        } else if (KeyIs(kw, "XPFactor")) {
            int skill = ReadIntIn(r, 1, 3, "Invalid skill");
            t->XPFactor[skill] = static_cast<float>(r->ReadFloat());
        } else if (KeyIs(kw, "Class")) {
            int id = ReadIntIn(r, 1, kShipClassCount - 1, "Invalid ship class");
            if (!Universe->ShipClasses[id].ID) r->InputError("Invalid ship class");
            t->Class = &Universe->ShipClasses[id];
        } else if (KeyIs(kw, "Devices")) {
            ReadDeviceList(r, t->Class ? t->Class->ID : 0, &t->NumDevices, t->Devices, t->DevCounts, false);
        } else if (KeyIs(kw, "DefDevices")) {
            ReadDeviceList(r, t->Class ? t->Class->ID : 0, &t->NumDefDevices, t->DefDevices, t->DefDevCounts, false);
        } else if (KeyIs(kw, "DisabDevices")) {
            t->NumDisabDevices = 0;
            while (!NextIsSymbol(r, ';')) {
                if (t->NumDisabDevices >= kMaxDevices) r->InputError("Too many devices");
                t->DisabDevices[t->NumDisabDevices++] = ReadIntIn(r, 1, kDeviceTypeCount - 1, "Invalid device type");
            }
        } else if (KeyIs(kw, "Available")) {
            t->Available = true;
        } else {
            return false;
        }
        return true;
    });
    t->MPValue = t->Class ? t->Class->MPValue : 0;
    for (int i = 0; i < t->NumDevices; ++i) t->MPValue += Universe->DeviceTypes[t->Devices[i]].MPValue;
    for (int i = 0; i < t->NumDefDevices; ++i) t->MPValue += Universe->DeviceTypes[t->DefDevices[i]].MPValue;
}

// ---------------------------------------------------------------- device types

bool UDeviceType::ReadKeyword(CVReader* r, const char* kw) {
    // A device type block is closed by repeating its head word; an "END"
    // written as a block end is reported instead of being taken for the
    // weapon keyword "End".
    if (std::strcmp(kw, "END") == 0) return false;
    if (UInventable::ReadKeyword(r, kw)) return true;
    auto flt = [&](float& f) { f = static_cast<float>(r->ReadFloat()); };
    auto pct = [&](float& f) { f = ReadPercent(r); };
    auto deg = [&](float& f) { f = static_cast<float>(r->ReadFloat()) * kDegToRad; };
    Weapon& w = v.weapon;
    Shield& s = v.shield;
    Engine& e = v.engine;
    Other& o = v.other;
    if (KeyIs(kw, "ScanName")) {
        int level = ReadIntIn(r, 0, 1, "Invalid scan level");
        ReadBoundedString(r, ScanName[level], sizeof ScanName[level] - 1);
    } else if (KeyIs(kw, "ScanLevel")) ScanLevel = ReadIntIn(r, 0, 2, "Invalid scan level");
    else if (KeyIs(kw, "Mesh")) ReadBoundedString(r, Mesh, sizeof Mesh - 1);
    else if (KeyIs(kw, "Shortcut")) Shortcut = ReadKey(r);
    else if (KeyIs(kw, "Category")) {
        Category = ReadIntIn(r, 1, 4, "Invalid device category");
        static const char* const kUnknown[] = {"", "unknown weapon", "unknown shield", "unknown engine",
                                               "unknown device"};
        for (auto& n : ScanName)
            if (!n[0]) std::snprintf(n, sizeof n, "%s", UniverseText(kUnknown[Category]).c_str());
        if (Category == 1) w.CannonMaxFireAng = 95.0f * kDegToRad;
        if (Category == 2) s.Mask = 1.0f;
        if (Category == 3) e.RotVelFact = 1.0f;
    } else if (KeyIs(kw, "Sets")) r->ReadIdSet(Sets, 1, kDeviceSetFlags);
    else if (KeyIs(kw, "Civilization")) Civilization = ReadIntIn(r, 0, 9, "Invalid civilization ID");
    else if (KeyIs(kw, "Maneuver")) Maneuver = r->ReadInteger();
    else if (KeyIs(kw, "InstallRP")) InstallRP = r->ReadInteger();
    else if (KeyIs(kw, "MPValue")) MPValue = r->ReadInteger();
    else if (KeyIs(kw, "Automatic")) Automatic = true;
    else if (KeyIs(kw, "DefActive")) DefActive = true;
    else if (KeyIs(kw, "NoTarget")) NoTarget = true;
    else if (KeyIs(kw, "EnergyOutput")) {
        EnergyOutputCategory = ReadIntIn(r, 1, 4, "Invalid device category");
        flt(EnergyOutput);
    } else if (KeyIs(kw, "EnergyIn")) flt(EnergyIn);
    else if (KeyIs(kw, "Info_Emission")) flt(Info_Emission);
    else if (KeyIs(kw, "RepairHP")) flt(RepairHP);
    else if (KeyIs(kw, "Crisis")) pct(Crisis);
    else if (KeyIs(kw, "Detector")) pct(Detector);
    else if (KeyIs(kw, "Detected")) pct(Detected);
    else if (KeyIs(kw, "Scanner")) pct(Scanner);
    else if (KeyIs(kw, "Scanned")) pct(Scanned);
    else if (KeyIs(kw, "Ionizer")) pct(Ionizer[ReadIntIn(r, 1, 5, "Invalid range")]);
    else if (KeyIs(kw, "CM")) pct(CM[ReadIntIn(r, 1, 5, "Invalid range")]);
    else if (KeyIs(kw, "HPmax")) {
        flt(HPmax);
        RepairHP = HPmax / 1000.0f;
    } else if (KeyIs(kw, "OnEfx")) ReadEffectRef(r, &OnEfx);
    else if (KeyIs(kw, "OffEfx")) ReadEffectRef(r, &OffEfx);
    else if (KeyIs(kw, "Info_Category") || KeyIs(kw, "Info_Size")) {
        char tok[TOKEN_BUFFER_SIZE];
        r->ReadString(tok);
        (KeyIs(kw, "Info_Category") ? Info_Category : Info_Size) = UniverseText(tok);
    }
    // Weapon part.
    else if (KeyIs(kw, "Purpose")) r->ReadIdSet(w.Purpose, 1, 7);
    else if (KeyIs(kw, "Carried")) flt(w.Carried);
    else if (KeyIs(kw, "BatValue")) flt(w.BatValue);
    else if (KeyIs(kw, "Charge")) flt(w.Charge);
    else if (KeyIs(kw, "ReserveCons")) flt(w.ReserveCons);
    else if (KeyIs(kw, "DamageShield")) flt(w.DamageShield);
    else if (KeyIs(kw, "PenetrateShield")) flt(w.PenetrateShield);
    else if (KeyIs(kw, "DamageHull")) flt(w.DamageHull);
    else if (KeyIs(kw, "DamageEnergy")) flt(w.DamageEnergy);
    else if (KeyIs(kw, "DamageDevice")) flt(w.DamageDevice);
    else if (KeyIs(kw, "ReserveConsOut")) flt(w.ReserveConsOut);
    else if (KeyIs(kw, "Blinder")) flt(w.Blinder);
    else if (KeyIs(kw, "AutoDistance")) flt(w.AutoDistance);
    else if (KeyIs(kw, "Info_Damage")) flt(w.Info_Damage);
    else if (KeyIs(kw, "Info_RateOfFire")) flt(w.Info_RateOfFire);
    else if (KeyIs(kw, "Info_Precision")) flt(w.Info_Precision);
    else if (KeyIs(kw, "MaxCount")) w.MaxCount = r->ReadInteger();
    else if (KeyIs(kw, "CountDec")) w.CountDec = r->ReadInteger();
    else if (KeyIs(kw, "GroupFire")) w.GroupFire = r->ReadInteger();
    else if (KeyIs(kw, "Start")) ReadEffectRef(r, &w.Start[0]), ReadEffectRef(r, &w.Start[1]);
    else if (KeyIs(kw, "Travel")) ReadEffectRef(r, &w.Travel[0]), ReadEffectRef(r, &w.Travel[1]);
    else if (KeyIs(kw, "End")) ReadEffectRef(r, &w.End[0]), ReadEffectRef(r, &w.End[1]);
    else if (KeyIs(kw, "Substance")) w.Substance = ReadIntIn(r, 1, 3, "Invalid substance");
    else if (KeyIs(kw, "HitChanceCat")) w.HitChanceCat = ReadIntIn(r, 1, 29, "Invalid hit chance category");
    else if (KeyIs(kw, "MaxHullDam")) pct(w.MaxHullDam);
    else if (KeyIs(kw, "DeviceHitChance")) pct(w.DeviceHitChance);
    else if (KeyIs(kw, "IonizeDevice")) pct(w.IonizeDevice);
    else if (KeyIs(kw, "CrisisOut")) pct(w.CrisisOut);
    else if (KeyIs(kw, "DamageSet")) {
        w.DamageSetId = ReadIntIn(r, 1, 149, "Invalid device set");
        pct(w.DamageSetAmount);
    } else if (KeyIs(kw, "CannonMaxFireAng")) deg(w.CannonMaxFireAng);
    else if (KeyIs(kw, "ShipMaxFireAng")) deg(w.ShipMaxFireAng);
    // Shield part.
    else if (KeyIs(kw, "Components")) r->ReadIdSet(s.Components, 1, 6);
    else if (KeyIs(kw, "MaxIntegrity")) flt(s.MaxIntegrity);
    else if (KeyIs(kw, "Defense")) flt(s.Defense);
    else if (KeyIs(kw, "IntegrityProtect")) flt(s.IntegrityProtect);
    else if (KeyIs(kw, "Info_Defense")) flt(s.Info_Defense);
    else if (KeyIs(kw, "Info_Integrity")) flt(s.Info_Integrity);
    else if (KeyIs(kw, "Mask")) pct(s.Mask);
    else if (KeyIs(kw, "Fort")) flt(s.Fort[0]), flt(s.Fort[1]);
    // Engine part.
    else if (KeyIs(kw, "Gravity")) e.Gravity = true;
    else if (KeyIs(kw, "Jump")) e.Jump = true;
    else if (KeyIs(kw, "VelocityFactor")) pct(e.VelocityFactor);
    else if (KeyIs(kw, "SideVelFact")) pct(e.SideVelFact);
    else if (KeyIs(kw, "RotVelFact")) pct(e.RotVelFact);
    else if (KeyIs(kw, "Dodge")) pct(e.Dodge);
    else if (KeyIs(kw, "DodgeRot")) pct(e.DodgeRot);
    else if (KeyIs(kw, "Efx")) ReadEffectRef(r, &e.Efx);
    else if (KeyIs(kw, "SoundEfx")) ReadEffectRef(r, &e.SoundEfx);
    else if (KeyIs(kw, "Info_Speed")) flt(e.Info_Speed);
    // Other devices.
    else if (KeyIs(kw, "MaxReserve")) flt(o.MaxReserve);
    else if (KeyIs(kw, "AddRepairHP")) flt(o.AddRepairHP);
    else if (KeyIs(kw, "Info_Efficiency")) flt(o.Info_Efficiency);
    else if (KeyIs(kw, "CCM")) {
        while (!NextIsSymbol(r, ';')) {
            int type = ReadIntIn(r, 1, kDeviceTypeCount - 1, "Invalid device type");
            pct(o.CCM[type]);
        }
    } else return false;
    return true;
}

void ReadDeviceTypeBlock(UDeviceType* d, CVReader* r) {
    KeywordBlock(r, "DEVICETYPE", false, [&](const char* kw) { return d->ReadKeyword(r, kw); });
}

// ---------------------------------------------------------------- theories, tech, hit chances, maneuvers

bool UTheory::ReadKeyword(CVReader* r, const char* kw) {
    if (UInventable::ReadKeyword(r, kw)) return true;
    if (!KeyIs(kw, "Point")) return false;
    Point = r->ReadInteger();
    return true;
}

void ReadTheoryBlock(UTheory* t, CVReader* r) {
    KeywordBlock(r, "THEORY", false, [&](const char* kw) { return t->ReadKeyword(r, kw); });
}

void ReadTechCatBlock(TechCatRecord* c, CVReader* r) {
    KeywordBlock(r, "TECHCAT", false, [&](const char* kw) {
        if (KeyIs(kw, "Theory")) {
            int id = ReadIntIn(r, 1, kTheoryCount - 1, "Invalid theory ID");
            if (!Universe->Theories[id].ID) r->InputError("Invalid theory ID");
            c->Theory = &Universe->Theories[id];
        } else if (KeyIs(kw, "MaxPoints")) {
            c->MaxPoints = r->ReadInteger();
        } else {
            return false;
        }
        return true;
    });
}

void ReadBaseHitChance(int category, CVReader* r) {
    while (NextIsInteger(r)) {
        int target = ReadIntIn(r, 1, 29, "Invalid target type");
        int band = ReadIntIn(r, 1, 5, "Invalid range");
        Universe->BaseHitChance[category][target][band] = ReadPercent(r);
    }
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (!KeyIs(tok, "BASEHITCHANCE")) r->InputError("Invalid keyword");
}

void ReadManeuverBlock(ManeuverRecord* m, CVReader* r) {
    KeywordBlock(r, "MANEUVER", false, [&](const char* kw) {
        if (KeyIs(kw, "Name")) ReadBoundedString(r, m->Name, sizeof m->Name - 1);
        else if (KeyIs(kw, "Fleet")) m->Fleet = true;
        else if (KeyIs(kw, "EngineEnergy")) m->EngineEnergy = ReadPercent(r);
        else if (KeyIs(kw, "FormShape")) m->FormShape = r->ReadInteger();
        else if (KeyIs(kw, "FormType")) m->FormType = r->ReadInteger();
        else if (KeyIs(kw, "FormDecayRad")) m->FormDecayRad = static_cast<float>(r->ReadFloat());
        else if (KeyIs(kw, "FormIntensity")) m->FormIntensity = ReadPercent(r);
        else return false;
        return true;
    });
    if (m->FormDecayRad < 1.0f) m->FormDecayRad = 1.0f;
}

// ---------------------------------------------------------------- tactics base tables

void ReadEnergySystem(EnergySystemTable* t, CVReader* r) {
    KeywordBlock(r, "ENERGYSYSTEM", false, [&](const char* kw) {
        auto flt = [&](float& f) { f = static_cast<float>(r->ReadFloat()); };
        auto pct = [&](float& f) { f = ReadPercent(r); };
        if (KeyIs(kw, "Period")) flt(t->Period);
        else if (KeyIs(kw, "CollapseLimit")) pct(t->CollapseLimit);
        else if (KeyIs(kw, "CrisisDecay")) pct(t->CrisisDecay);
        else if (KeyIs(kw, "MaxSpeedFactor")) pct(t->MaxSpeedFactor);
        else if (KeyIs(kw, "ShieldFactor")) pct(t->ShieldFactor[ReadIntIn(r, 1, 3, "Invalid shield component")]);
        else if (KeyIs(kw, "ShieldLimit")) pct(t->ShieldLimit);
        else if (KeyIs(kw, "ShieldCollapse")) pct(t->ShieldCollapse);
        else if (KeyIs(kw, "ShieldBuild")) pct(t->ShieldBuild);
        else if (KeyIs(kw, "AreaRndAmount")) t->AreaRndAmount[0] = r->ReadInteger(), t->AreaRndAmount[1] = r->ReadInteger();
        else if (KeyIs(kw, "MinHullDamageLimit")) pct(t->MinHullDamageLimit);
        else if (KeyIs(kw, "RadiationSuppReq")) t->RadiationSuppReq = static_cast<float>(r->ReadFloat() * 100.0);
        else if (KeyIs(kw, "RadiationDamage")) t->RadiationDamage = static_cast<float>(r->ReadFloat() * 100.0);
        else if (KeyIs(kw, "SupportLowReactivateLimit")) flt(t->SupportLowReactivateLimit);
        else if (KeyIs(kw, "IonizingDestroyFactor")) pct(t->IonizingDestroyFactor);
        else if (KeyIs(kw, "IonizingHPDamage")) flt(t->IonizingHPDamage);
        else if (KeyIs(kw, "RepairDisabPeriod")) flt(t->RepairDisabPeriod);
        else if (KeyIs(kw, "RepairDisabDam")) pct(t->RepairDisabDam[ReadIntIn(r, 1, 4, "Invalid crew level")]);
        else if (KeyIs(kw, "RepairDisabTime")) flt(t->RepairDisabTime);
        else if (KeyIs(kw, "DevRepairDisabTime")) flt(t->DevRepairDisabTime);
        else if (KeyIs(kw, "DevDisableLimit")) pct(t->DevDisableLimit);
        else if (KeyIs(kw, "DevReactivateLimit")) pct(t->DevReactivateLimit);
        else if (KeyIs(kw, "EngineerResourcePoints"))
            for (int i = 1; i <= 3; ++i) t->EngineerResourcePoints[i] = r->ReadInteger();
        else if (KeyIs(kw, "ResourcePointRepair"))
            for (int i = 1; i <= 3; ++i) flt(t->ResourcePointRepair[i]);
        else if (KeyIs(kw, "TargetProtect")) pct(t->TargetProtect);
        else return false;
        return true;
    });
    // The battle steps in slices of this period: a period of 0 would never
    // finish a frame.
    if (!(t->Period > 0.0f)) r->InputError("ENERGYSYSTEM Period must be above 0");
}

void ReadDeviceSlots(SlotsTable* t, CVReader* r) {
    while (NextIsInteger(r)) {
        int first = r->ReadInteger();
        int last = r->ReadInteger();
        if (first < 1 || first > kPhysSlots || last < first || last > kPhysSlots) r->InputError("Invalid slot index");
        char word[TOKEN_BUFFER_SIZE];
        r->NextToken(word, true);
        int usage = (word[0] == 'M' || word[0] == 'm') ? 2 : 1;
        float angle = static_cast<float>(r->ReadFloat()) * kDegToRad;
        uint8_t sets[100] = {};
        while (NextIsInteger(r)) sets[ReadIntIn(r, 30, 99, "Invalid device set")] = 1;
        if (!NextIsSymbol(r, ';')) r->InputError("Not the expected symbol");
        for (int j = first; j <= last; ++j) {
            t->Usage[j] = usage;
            t->Angle[j] = angle;
            for (int s = 30; s <= 99; ++s) t->Sets[j][s] |= sets[s];
        }
    }
    char tok[TOKEN_BUFFER_SIZE];
    if (r->NextToken(tok) == TOKEN_END) r->InputError("Unexpected end of file");
    if (!KeyIs(tok, "DEVICESLOTS")) r->InputError("Invalid keyword");
}

void ReadScanning(ScanningTable* t, CVReader* r) {
    struct Field {
        const char* name;
        float ScanningTable::*field;
        bool percent;
    };
    static const Field kFields[] = {
        {"Period", &ScanningTable::Period, false}, {"DetectBase", &ScanningTable::DetectBase, true},
        {"DetectRange", &ScanningTable::DetectRange, false}, {"DetectLimit", &ScanningTable::DetectLimit, true},
        {"UndetectLimit", &ScanningTable::UndetectLimit, true}, {"UndetectDelta", &ScanningTable::UndetectDelta, true},
        {"IdentBase", &ScanningTable::IdentBase, true}, {"IdentMystery", &ScanningTable::IdentMystery, false},
        {"IdentTime", &ScanningTable::IdentTime, false}, {"ScanBase", &ScanningTable::ScanBase, true},
        {"ScanRange", &ScanningTable::ScanRange, false}, {"ScanUnknown", &ScanningTable::ScanUnknown, true},
        {"ScanIdentified", &ScanningTable::ScanIdentified, true}, {"ScanActive", &ScanningTable::ScanActive, true},
        {"ScanAgain", &ScanningTable::ScanAgain, true}, {"ScanTechScanning", &ScanningTable::ScanTechScanning, true},
        {"DetectBlind", &ScanningTable::DetectBlind, false}, {"IdentBlind", &ScanningTable::IdentBlind, false},
        {"ScanBlind", &ScanningTable::ScanBlind, false}, {"BlindDecay", &ScanningTable::BlindDecay, false},
        {"EntrenchMinRad", &ScanningTable::EntrenchMinRad, false}, {"EntrenchRange", &ScanningTable::EntrenchRange, true},
        {"SurpriseTime", &ScanningTable::SurpriseTime, false}, {"SurpriseBonus", &ScanningTable::SurpriseBonus, true},
        {"SurpriseDamage", &ScanningTable::SurpriseDamage, true},
        {"TechScanShielded", &ScanningTable::TechScanShielded, true},
        {"TechScanAttacking", &ScanningTable::TechScanAttacking, true},
        {"TechScanAttacked", &ScanningTable::TechScanAttacked, true},
        {"TechScanTargetAttacked", &ScanningTable::TechScanTargetAttacked, true},
        {"TechScanECM", &ScanningTable::TechScanECM, true},
    };
    KeywordBlock(r, "SCANNING", false, [&](const char* kw) {
        if (KeyIs(kw, "FullControl")) t->FullControl = true;
        else if (KeyIs(kw, "NoScan")) t->NoScan = true;
        else if (KeyIs(kw, "ScanOff")) t->ScanOff = true;
        else if (KeyIs(kw, "ProbePeriod")) {
            t->ProbePeriod[0] = static_cast<float>(r->ReadFloat());
            t->ProbePeriod[1] = static_cast<float>(r->ReadFloat());
        } else {
            for (const Field& f : kFields)
                if (KeyIs(kw, f.name)) {
                    t->*f.field = f.percent ? ReadPercent(r) : static_cast<float>(r->ReadFloat());
                    return true;
                }
            return false;
        }
        return true;
    });
}

void ReadCrew(CrewTableT* t, CVReader* r) {
    KeywordBlock(r, "CREW", false, [&](const char* kw) {
        if (KeyIs(kw, "EvacDamageLimit")) {
            int level = ReadIntIn(r, 1, 4, "Invalid crew level");
            t->EvacDamageLimit[level] = ReadPercent(r);
        }
        else if (KeyIs(kw, "XPCategories")) {
            int skill = ReadIntIn(r, 1, 3, "Invalid skill");
            for (int i = 0; i < 5; ++i) t->XPCategories[skill][i] = r->ReadInteger();
        } else if (KeyIs(kw, "CrewLevelXPReq")) {
            int level = ReadIntIn(r, 1, 4, "Invalid crew level");
            t->CrewLevelXPReq[level] = r->ReadInteger();
        }
        else if (KeyIs(kw, "SkillBonus")) t->SkillBonus = ReadPercent(r);
        else if (KeyIs(kw, "CommandoBattlePeriod")) t->CommandoBattlePeriod = static_cast<float>(r->ReadFloat());
        else if (KeyIs(kw, "CommandoDamage")) t->CommandoDamage = static_cast<float>(r->ReadFloat());
        else if (KeyIs(kw, "CommandoScanPeriod")) t->CommandoScanPeriod = static_cast<float>(r->ReadFloat());
        else return false;
        return true;
    });
}

void ReadRaceTactics(RaceTactics* t, CVReader* r) {
    KeywordBlock(r, "RACETACTICS", false, [&](const char* kw) {
        if (KeyIs(kw, "TransportClasses")) {
            int32_t count = t->NumTransportClasses;
            r->ReadIntList(t->TransportClasses, &count, 10, 1, kShipClassCount);
            t->NumTransportClasses = count;
        } else if (KeyIs(kw, "StationClasses")) {
            int32_t count = 0;
            r->ReadIntList(t->StationClasses, &count, 3, 1, kShipClassCount);
        } else {
            return false;
        }
        return true;
    });
}

// ---------------------------------------------------------------- AI tables

void ReadAISystem(AISystemTable* t, CVReader* r) {
    KeywordBlock(r, "AISYSTEM", false, [&](const char* kw) {
        auto flt = [&](float& f) { f = static_cast<float>(r->ReadFloat()); };
        auto pct = [&](float& f) { f = ReadPercent(r); };
        if (KeyIs(kw, "Inactive")) t->Inactive = true;
        else if (KeyIs(kw, "SPPeriod")) flt(t->SPPeriod);
        else if (KeyIs(kw, "TPPeriod")) flt(t->TPPeriod);
        else if (KeyIs(kw, "COPeriod")) flt(t->COPeriod);
        else if (KeyIs(kw, "HullLow")) pct(t->HullLow);
        else if (KeyIs(kw, "ReconStatus")) pct(t->ReconStatus);
        else if (KeyIs(kw, "MaxSimMotions")) t->MaxSimMotions = r->ReadInteger();
        else if (KeyIs(kw, "MoveToIntensity")) pct(t->MoveToIntensity);
        else if (KeyIs(kw, "AwayFromIntensity")) pct(t->AwayFromIntensity);
        else if (KeyIs(kw, "DangerPeriod")) flt(t->DangerPeriod);
        else if (KeyIs(kw, "HullHPLimits")) pct(t->HullHPLimits[0]), pct(t->HullHPLimits[1]);
        else if (KeyIs(kw, "HullHPDangers")) pct(t->HullHPDangers[0]), pct(t->HullHPDangers[1]);
        else if (KeyIs(kw, "DevLossLimits")) flt(t->DevLossLimits[0]), flt(t->DevLossLimits[1]);
        else if (KeyIs(kw, "DevLossDangers")) pct(t->DevLossDangers[0]), pct(t->DevLossDangers[1]);
        else if (KeyIs(kw, "DangerAttack")) pct(t->DangerAttack);
        else if (KeyIs(kw, "DangerMultiAtt")) pct(t->DangerMultiAtt);
        else if (KeyIs(kw, "DangerClosing")) pct(t->DangerClosing);
        else if (KeyIs(kw, "DangerFaster")) pct(t->DangerFaster);
        else if (KeyIs(kw, "DangerBehav")) pct(t->DangerBehav[0]), pct(t->DangerBehav[1]), pct(t->DangerBehav[2]);
        else if (KeyIs(kw, "ChanceGainWeight")) t->ChanceGainWeight = r->ReadInteger();
        else if (KeyIs(kw, "ChanceHullWeight")) t->ChanceHullWeight = r->ReadInteger();
        else if (KeyIs(kw, "ChanceShotWeight")) t->ChanceShotWeight = r->ReadInteger();
        else if (KeyIs(kw, "FormationTargetModifier")) pct(t->FormationTargetModifier);
        else if (KeyIs(kw, "ShotByModifer")) pct(t->ShotByModifer);
        else if (KeyIs(kw, "ShieldOnDistance")) flt(t->ShieldOnDistance);
        else if (KeyIs(kw, "ShieldHoldTime")) flt(t->ShieldHoldTime);
        else if (KeyIs(kw, "EngineHoldTime")) flt(t->EngineHoldTime);
        else if (KeyIs(kw, "MissileHPLimit")) pct(t->MissileHPLimit);
        else if (KeyIs(kw, "MissileGainLimit")) pct(t->MissileGainLimit);
        else if (KeyIs(kw, "MissileLossLimit")) pct(t->MissileLossLimit);
        else if (KeyIs(kw, "BomberStayLimit")) flt(t->BomberStayLimit);
        else if (KeyIs(kw, "BomberHPLimit")) pct(t->BomberHPLimit);
        else if (KeyIs(kw, "BomberGainLimit")) pct(t->BomberGainLimit);
        else return false;
        return true;
    });
}

void ReadFormation(FormationRecord* f, CVReader* r) {
    f->Count = 0;
    KeywordBlock(r, "FORMATION", false, [&](const char* kw) {
        if (!KeyIs(kw, "Position")) return false;
        // An eleventh position leaves its numbers unread: the next token
        // then is "Not an identifier".
        if (f->Count < 10) {
            f->Positions[f->Count].x = static_cast<float>(r->ReadFloat());
            f->Positions[f->Count].y = static_cast<float>(r->ReadFloat());
            f->Positions[f->Count].z = static_cast<float>(r->ReadFloat());
            ++f->Count;
        }
        return true;
    });
}

void ReadRaceAI(CVReader* r) {
    KeywordBlock(r, "RACEAI", false, [](const char*) { return false; });
}
