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
    switch (KeywordCode(kw)) {
    UKEYWORD(kw, "Name") {
        char name[kNameMax + 1];
        ReadBoundedString(r, name, kNameMax);
        SetName(name);
        if (Universe && Universe->LoadingData && IsConstant) AddConstant(Name.c_str(), static_cast<float>(ID));
        return true;
    }
    UKEYWORD(kw, "Picture") {
        ReadBoundedString(r, Picture, kPictureCapacity);
        return true;
    }
    UKEYWORD(kw, "Available") {
        Available = true;
        return true;
    }
    }
    return false;
}

bool UInventable::WriteKeywords(CVFile* f) { return Available ? WriteUniverseText(f, "\tAvailable\n") : true; }

bool UInventable::WriteTypeBlock(CVFile* f) {
    std::string head = TypeName();
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool ok = WriteUniverseText(f, "\n%s %u\n", head.c_str(), static_cast<unsigned>(ID));
    ok &= WriteKeywords(f);
    ok &= WriteUniverseText(f, "%s\n", head.c_str());
    return ok;
}

// ---------------------------------------------------------------- races

URace::~URace() {
    if (AI && AI->race == this) AI->race = nullptr;
    delete AI;
}

void ReadCivilization(UCivilization* civ, CVReader* r) {
    KeywordBlock(r, "CIVILIZATION", true, [&](const char* kw) {
        switch (KeywordCode(kw)) {
        UKEYWORD(kw, "Name") {
            char name[HasName::kNameMax + 1];
            ReadBoundedString(r, name, HasName::kNameMax);
            civ->SetName(name);
            AddConstant(civ->Name.c_str(), static_cast<float>(civ->ID));
            return true;
        }
        UKEYWORD(kw, "EffectColor") {
            for (float& c : civ->EffectColor) c = static_cast<float>(r->ReadFloat());
            return true;
        }
        UKEYWORD(kw, "EffectColorB") {
            for (float& c : civ->EffectColorB) c = static_cast<float>(r->ReadFloat());
            return true;
        }
        UKEYWORD(kw, "TheoryId") {
            civ->TheoryId = r->ReadInteger();
            return true;
        }
        }
        return false;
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
        switch (KeywordCode(tok)) {
        UKEYWORD(tok, "Civilization") {
            int id = ReadIntIn(r, 0, kCivilizationCount - 1, "Invalid civilization ID");
            race->Civilization = &u->Civilizations[id];
            if (!race->Civilization->FirstRace) race->Civilization->FirstRace = race;
            continue;
        }
        UKEYWORD(tok, "GUIColor") {
            r->ReadPaletteColor(race->GUIColor);
            continue;
        }
        }
        // An unknown word ends the block: the race stays undefined and
        // the word goes back to the dispatcher.
        r->UnreadToken();
        return;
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
    switch (KeywordCode(kw)) {
    UKEYWORD(kw, "Mesh") ReadBoundedString(r, Mesh, sizeof Mesh - 1); return true;
    UKEYWORD(kw, "Serial") ReadBoundedString(r, Serial, sizeof Serial - 1); return true;
    UKEYWORD(kw, "CannonMesh") ReadBoundedString(r, CannonMesh, sizeof CannonMesh - 1); return true;
    UKEYWORD(kw, "GUIIcon") {
        char icon[64];
        ReadBoundedString(r, icon, sizeof icon - 1);
        if (icon[0]) GUIIcon = icon;
        return true;
    }
    UKEYWORD(kw, "TargetType") TargetType = ReadIntIn(r, 0, 29, "Invalid target type"); return true;
    UKEYWORD(kw, "Ufo") Ufo = r->ReadInteger(); return true;
    UKEYWORD(kw, "CollapseTo") CollapseTo = r->ReadInteger(); return true;
    UKEYWORD(kw, "Module") Module = r->ReadInteger(); return true;
    UKEYWORD(kw, "Behaviour") Behaviour = r->ReadInteger(); return true;
    UKEYWORD(kw, "MPValue") MPValue = r->ReadInteger(); return true;
    UKEYWORD(kw, "Civilization") Civilization = ReadIntIn(r, 0, 9, "Invalid civilization ID"); return true;
    UKEYWORD(kw, "Absorb") flt(Absorb); return true;
    UKEYWORD(kw, "HPAbsorb") flt(HPAbsorb); return true;
    UKEYWORD(kw, "Velocity") flt(Velocity); return true;
    UKEYWORD(kw, "SupportOutput") flt(SupportOutput); return true;
    UKEYWORD(kw, "SupportIn") flt(SupportIn); return true;
    UKEYWORD(kw, "Security") flt(Security); return true;
    UKEYWORD(kw, "WeapCntFact") flt(WeapCntFact); return true;
    UKEYWORD(kw, "HPregen") flt(HPregen); return true;
    UKEYWORD(kw, "Armor") flt(Armor); return true;
    UKEYWORD(kw, "DevArmor") flt(DevArmor); return true;
    UKEYWORD(kw, "Carrier") flt(Carrier); return true;
    UKEYWORD(kw, "MaxCarried") flt(MaxCarried); return true;
    UKEYWORD(kw, "FinalTime") flt(FinalTime); return true;
    UKEYWORD(kw, "DeviceRepairHP") flt(DeviceRepairHP); return true;
    UKEYWORD(kw, "RotVelFact") RotVelFact = ReadPercent(r); return true;
    UKEYWORD(kw, "DetectBase") DetectBase = ReadPercent(r); return true;
    UKEYWORD(kw, "HPmax") {
        flt(HPmax);
        DeviceRepairHP = HPmax / 5000.0f;
        return true;
    }
    UKEYWORD(kw, "Shadow") Shadow = true; return true;
    UKEYWORD(kw, "Transparent") Transparent = true; return true;
    UKEYWORD(kw, "NoCrew") NoCrew = true; return true;
    UKEYWORD(kw, "ShortRange") ShortRange = true; return true;
    UKEYWORD(kw, "Organic") {
        Organic = true;
        for (int i = 0; i < 3; ++i) flt(OrganicColor[i]);
        OrganicColor[3] = 1.0f;
        return true;
    }
    UKEYWORD(kw, "RangeBehav") {
        int band = ReadIntIn(r, 1, 5, "Invalid range");
        RangeBehav[band] = r->ReadInteger();
        return true;
    }
    UKEYWORD(kw, "Slots") {
        while (!NextIsSymbol(r, ';')) {
            if (NumLogSlots >= kMaxLogSlots) r->InputError("Too many logical slots");
            uint8_t* sets = new uint8_t[kDeviceSetFlags]();
            LogSlots[++NumLogSlots] = sets;
            do {
                int id = ReadIntIn(r, 30, 99, "Invalid device set");
                sets[id] = 1;
            } while (NextIsSymbol(r, '/'));
        }
        return true;
    }
    UKEYWORD(kw, "DefDevices") {
        ReadDeviceList(r, ID, &NumDefDevices, DefDevices, DefDevCounts, true);
        return true;
    }
    UKEYWORD(kw, "TechCat") {
        int id = ReadIntIn(r, 1, 199, "Invalid tech category");
        TechCat = &Universe->TechCategories[id];
        TechPoints = r->ReadInteger();
        return true;
    }
    UKEYWORD(kw, "Efx") ReadEffectRef(r, &Efx); return true;
    UKEYWORD(kw, "ImpactEfx") ReadEffectRef(r, &ImpactEfx); return true;
    UKEYWORD(kw, "BigImpactEfx") ReadEffectRef(r, &BigImpactEfx); return true;
    UKEYWORD(kw, "FinalEfx") ReadEffectRef(r, &FinalEfx); return true;
    UKEYWORD(kw, "ChannelEfx") ReadEffectRef(r, &ChannelEfx); return true;
    UKEYWORD(kw, "DefName") {
        char tok[TOKEN_BUFFER_SIZE];
        r->ReadString(tok);
        DefNames.emplace_back(tok);
        return true;
    }
    }
    return false;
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
        switch (KeywordCode(kw)) {
        UKEYWORD(kw, "Name") {
            char name[HasName::kNameMax + 1];
            ReadBoundedString(r, name, HasName::kNameMax);
            t->SetName(name);
            if (Universe->LoadingData) AddConstant(t->Name.c_str(), static_cast<float>(t->ID));
            return true;
        }
        UKEYWORD(kw, "XPFactor") {
            int skill = ReadIntIn(r, 1, 3, "Invalid skill");
            t->XPFactor[skill] = static_cast<float>(r->ReadFloat());
            return true;
        }
        UKEYWORD(kw, "Class") {
            int id = ReadIntIn(r, 1, kShipClassCount - 1, "Invalid ship class");
            if (!Universe->ShipClasses[id].ID) r->InputError("Invalid ship class");
            t->Class = &Universe->ShipClasses[id];
            return true;
        }
        UKEYWORD(kw, "Devices") {
            ReadDeviceList(r, t->Class ? t->Class->ID : 0, &t->NumDevices, t->Devices, t->DevCounts, false);
            return true;
        }
        UKEYWORD(kw, "DefDevices") {
            ReadDeviceList(r, t->Class ? t->Class->ID : 0, &t->NumDefDevices, t->DefDevices, t->DefDevCounts, false);
            return true;
        }
        UKEYWORD(kw, "DisabDevices") {
            t->NumDisabDevices = 0;
            while (!NextIsSymbol(r, ';')) {
                if (t->NumDisabDevices >= kMaxDevices) r->InputError("Too many devices");
                t->DisabDevices[t->NumDisabDevices++] = ReadIntIn(r, 1, kDeviceTypeCount - 1, "Invalid device type");
            }
            return true;
        }
        UKEYWORD(kw, "Available") {
            t->Available = true;
            return true;
        }
        }
        return false;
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
    switch (KeywordCode(kw)) {
    UKEYWORD(kw, "ScanName") {
        int level = ReadIntIn(r, 0, 1, "Invalid scan level");
        ReadBoundedString(r, ScanName[level], sizeof ScanName[level] - 1);
        return true;
    }
    UKEYWORD(kw, "ScanLevel") ScanLevel = ReadIntIn(r, 0, 2, "Invalid scan level"); return true;
    UKEYWORD(kw, "Mesh") ReadBoundedString(r, Mesh, sizeof Mesh - 1); return true;
    UKEYWORD(kw, "Shortcut") Shortcut = ReadKey(r); return true;
    UKEYWORD(kw, "Category") {
        Category = ReadIntIn(r, 1, 4, "Invalid device category");
        static const char* const kUnknown[] = {"", "unknown weapon", "unknown shield", "unknown engine",
                                               "unknown device"};
        for (auto& n : ScanName)
            if (!n[0]) std::snprintf(n, sizeof n, "%s", UniverseText(kUnknown[Category]).c_str());
        if (Category == 1) w.CannonMaxFireAng = 95.0f * kDegToRad;
        if (Category == 2) s.Mask = 1.0f;
        if (Category == 3) e.RotVelFact = 1.0f;
        return true;
    }
    UKEYWORD(kw, "Sets") r->ReadIdSet(Sets, 1, kDeviceSetFlags); return true;
    UKEYWORD(kw, "Civilization") Civilization = ReadIntIn(r, 0, 9, "Invalid civilization ID"); return true;
    UKEYWORD(kw, "Maneuver") Maneuver = r->ReadInteger(); return true;
    UKEYWORD(kw, "InstallRP") InstallRP = r->ReadInteger(); return true;
    UKEYWORD(kw, "MPValue") MPValue = r->ReadInteger(); return true;
    UKEYWORD(kw, "Automatic") Automatic = true; return true;
    UKEYWORD(kw, "DefActive") DefActive = true; return true;
    UKEYWORD(kw, "NoTarget") NoTarget = true; return true;
    UKEYWORD(kw, "EnergyOutput") {
        EnergyOutputCategory = ReadIntIn(r, 1, 4, "Invalid device category");
        flt(EnergyOutput);
        return true;
    }
    UKEYWORD(kw, "EnergyIn") flt(EnergyIn); return true;
    UKEYWORD(kw, "Info_Emission") flt(Info_Emission); return true;
    UKEYWORD(kw, "RepairHP") flt(RepairHP); return true;
    UKEYWORD(kw, "Crisis") pct(Crisis); return true;
    UKEYWORD(kw, "Detector") pct(Detector); return true;
    UKEYWORD(kw, "Detected") pct(Detected); return true;
    UKEYWORD(kw, "Scanner") pct(Scanner); return true;
    UKEYWORD(kw, "Scanned") pct(Scanned); return true;
    UKEYWORD(kw, "Ionizer") pct(Ionizer[ReadIntIn(r, 1, 5, "Invalid range")]); return true;
    UKEYWORD(kw, "CM") pct(CM[ReadIntIn(r, 1, 5, "Invalid range")]); return true;
    UKEYWORD(kw, "HPmax") {
        flt(HPmax);
        RepairHP = HPmax / 1000.0f;
        return true;
    }
    UKEYWORD(kw, "OnEfx") ReadEffectRef(r, &OnEfx); return true;
    UKEYWORD(kw, "OffEfx") ReadEffectRef(r, &OffEfx); return true;
    case KeywordCode("Info_Category"):
    case KeywordCode("Info_Size"): {
        if (!KeyIs(kw, "Info_Category") && !KeyIs(kw, "Info_Size")) break;
        char tok[TOKEN_BUFFER_SIZE];
        r->ReadString(tok);
        (KeyIs(kw, "Info_Category") ? Info_Category : Info_Size) = UniverseText(tok);
        return true;
    }
    UKEYWORD(kw, "Purpose") r->ReadIdSet(w.Purpose, 1, 7); return true;
    UKEYWORD(kw, "Carried") flt(w.Carried); return true;
    UKEYWORD(kw, "BatValue") flt(w.BatValue); return true;
    UKEYWORD(kw, "Charge") flt(w.Charge); return true;
    UKEYWORD(kw, "ReserveCons") flt(w.ReserveCons); return true;
    UKEYWORD(kw, "DamageShield") flt(w.DamageShield); return true;
    UKEYWORD(kw, "PenetrateShield") flt(w.PenetrateShield); return true;
    UKEYWORD(kw, "DamageHull") flt(w.DamageHull); return true;
    UKEYWORD(kw, "DamageEnergy") flt(w.DamageEnergy); return true;
    UKEYWORD(kw, "DamageDevice") flt(w.DamageDevice); return true;
    UKEYWORD(kw, "ReserveConsOut") flt(w.ReserveConsOut); return true;
    UKEYWORD(kw, "Blinder") flt(w.Blinder); return true;
    UKEYWORD(kw, "AutoDistance") flt(w.AutoDistance); return true;
    UKEYWORD(kw, "Info_Damage") flt(w.Info_Damage); return true;
    UKEYWORD(kw, "Info_RateOfFire") flt(w.Info_RateOfFire); return true;
    UKEYWORD(kw, "Info_Precision") flt(w.Info_Precision); return true;
    UKEYWORD(kw, "MaxCount") w.MaxCount = r->ReadInteger(); return true;
    UKEYWORD(kw, "CountDec") w.CountDec = r->ReadInteger(); return true;
    UKEYWORD(kw, "GroupFire") w.GroupFire = r->ReadInteger(); return true;
    UKEYWORD(kw, "Start") ReadEffectRef(r, &w.Start[0]), ReadEffectRef(r, &w.Start[1]); return true;
    UKEYWORD(kw, "Travel") ReadEffectRef(r, &w.Travel[0]), ReadEffectRef(r, &w.Travel[1]); return true;
    UKEYWORD(kw, "End") ReadEffectRef(r, &w.End[0]), ReadEffectRef(r, &w.End[1]); return true;
    UKEYWORD(kw, "Substance") w.Substance = ReadIntIn(r, 1, 3, "Invalid substance"); return true;
    UKEYWORD(kw, "HitChanceCat")
        w.HitChanceCat = ReadIntIn(r, 1, 29, "Invalid hit chance category");
        return true;
    UKEYWORD(kw, "MaxHullDam") pct(w.MaxHullDam); return true;
    UKEYWORD(kw, "DeviceHitChance") pct(w.DeviceHitChance); return true;
    UKEYWORD(kw, "IonizeDevice") pct(w.IonizeDevice); return true;
    UKEYWORD(kw, "CrisisOut") pct(w.CrisisOut); return true;
    UKEYWORD(kw, "DamageSet") {
        w.DamageSetId = ReadIntIn(r, 1, 149, "Invalid device set");
        pct(w.DamageSetAmount);
        return true;
    }
    UKEYWORD(kw, "CannonMaxFireAng") deg(w.CannonMaxFireAng); return true;
    UKEYWORD(kw, "ShipMaxFireAng") deg(w.ShipMaxFireAng); return true;
    UKEYWORD(kw, "Components") r->ReadIdSet(s.Components, 1, 6); return true;
    UKEYWORD(kw, "MaxIntegrity") flt(s.MaxIntegrity); return true;
    UKEYWORD(kw, "Defense") flt(s.Defense); return true;
    UKEYWORD(kw, "IntegrityProtect") flt(s.IntegrityProtect); return true;
    UKEYWORD(kw, "Info_Defense") flt(s.Info_Defense); return true;
    UKEYWORD(kw, "Info_Integrity") flt(s.Info_Integrity); return true;
    UKEYWORD(kw, "Mask") pct(s.Mask); return true;
    UKEYWORD(kw, "Fort") flt(s.Fort[0]), flt(s.Fort[1]); return true;
    UKEYWORD(kw, "Gravity") e.Gravity = true; return true;
    UKEYWORD(kw, "Jump") e.Jump = true; return true;
    UKEYWORD(kw, "VelocityFactor") pct(e.VelocityFactor); return true;
    UKEYWORD(kw, "SideVelFact") pct(e.SideVelFact); return true;
    UKEYWORD(kw, "RotVelFact") pct(e.RotVelFact); return true;
    UKEYWORD(kw, "Dodge") pct(e.Dodge); return true;
    UKEYWORD(kw, "DodgeRot") pct(e.DodgeRot); return true;
    UKEYWORD(kw, "Efx") ReadEffectRef(r, &e.Efx); return true;
    UKEYWORD(kw, "SoundEfx") ReadEffectRef(r, &e.SoundEfx); return true;
    UKEYWORD(kw, "Info_Speed") flt(e.Info_Speed); return true;
    UKEYWORD(kw, "MaxReserve") flt(o.MaxReserve); return true;
    UKEYWORD(kw, "AddRepairHP") flt(o.AddRepairHP); return true;
    UKEYWORD(kw, "Info_Efficiency") flt(o.Info_Efficiency); return true;
    UKEYWORD(kw, "CCM") {
        while (!NextIsSymbol(r, ';')) {
            int type = ReadIntIn(r, 1, kDeviceTypeCount - 1, "Invalid device type");
            pct(o.CCM[type]);
        }
        return true;
    }
    }
    return false;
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
        switch (KeywordCode(kw)) {
        UKEYWORD(kw, "Theory") {
            int id = ReadIntIn(r, 1, kTheoryCount - 1, "Invalid theory ID");
            if (!Universe->Theories[id].ID) r->InputError("Invalid theory ID");
            c->Theory = &Universe->Theories[id];
            return true;
        }
        UKEYWORD(kw, "MaxPoints") {
            c->MaxPoints = r->ReadInteger();
            return true;
        }
        }
        return false;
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
        switch (KeywordCode(kw)) {
        UKEYWORD(kw, "Name") ReadBoundedString(r, m->Name, sizeof m->Name - 1); return true;
        UKEYWORD(kw, "Fleet") m->Fleet = true; return true;
        UKEYWORD(kw, "EngineEnergy") m->EngineEnergy = ReadPercent(r); return true;
        UKEYWORD(kw, "FormShape") m->FormShape = r->ReadInteger(); return true;
        UKEYWORD(kw, "FormType") m->FormType = r->ReadInteger(); return true;
        UKEYWORD(kw, "FormDecayRad") m->FormDecayRad = static_cast<float>(r->ReadFloat()); return true;
        UKEYWORD(kw, "FormIntensity") m->FormIntensity = ReadPercent(r); return true;
        }
        return false;
    });
    if (m->FormDecayRad < 1.0f) m->FormDecayRad = 1.0f;
}

// ---------------------------------------------------------------- tactics base tables

void ReadEnergySystem(EnergySystemTable* t, CVReader* r) {
    KeywordBlock(r, "ENERGYSYSTEM", false, [&](const char* kw) {
        auto flt = [&](float& f) { f = static_cast<float>(r->ReadFloat()); };
        auto pct = [&](float& f) { f = ReadPercent(r); };
        switch (KeywordCode(kw)) {
        UKEYWORD(kw, "Period") flt(t->Period); return true;
        UKEYWORD(kw, "CollapseLimit") pct(t->CollapseLimit); return true;
        UKEYWORD(kw, "CrisisDecay") pct(t->CrisisDecay); return true;
        UKEYWORD(kw, "MaxSpeedFactor") pct(t->MaxSpeedFactor); return true;
        UKEYWORD(kw, "ShieldFactor")
            pct(t->ShieldFactor[ReadIntIn(r, 1, 3, "Invalid shield component")]);
            return true;
        UKEYWORD(kw, "ShieldLimit") pct(t->ShieldLimit); return true;
        UKEYWORD(kw, "ShieldCollapse") pct(t->ShieldCollapse); return true;
        UKEYWORD(kw, "ShieldBuild") pct(t->ShieldBuild); return true;
        UKEYWORD(kw, "AreaRndAmount")
            t->AreaRndAmount[0] = r->ReadInteger(), t->AreaRndAmount[1] = r->ReadInteger();
            return true;
        UKEYWORD(kw, "MinHullDamageLimit") pct(t->MinHullDamageLimit); return true;
        UKEYWORD(kw, "RadiationSuppReq")
            t->RadiationSuppReq = static_cast<float>(r->ReadFloat() * 100.0);
            return true;
        UKEYWORD(kw, "RadiationDamage")
            t->RadiationDamage = static_cast<float>(r->ReadFloat() * 100.0);
            return true;
        UKEYWORD(kw, "SupportLowReactivateLimit") flt(t->SupportLowReactivateLimit); return true;
        UKEYWORD(kw, "IonizingDestroyFactor") pct(t->IonizingDestroyFactor); return true;
        UKEYWORD(kw, "IonizingHPDamage") flt(t->IonizingHPDamage); return true;
        UKEYWORD(kw, "RepairDisabPeriod") flt(t->RepairDisabPeriod); return true;
        UKEYWORD(kw, "RepairDisabDam")
            pct(t->RepairDisabDam[ReadIntIn(r, 1, 4, "Invalid crew level")]);
            return true;
        UKEYWORD(kw, "RepairDisabTime") flt(t->RepairDisabTime); return true;
        UKEYWORD(kw, "DevRepairDisabTime") flt(t->DevRepairDisabTime); return true;
        UKEYWORD(kw, "DevDisableLimit") pct(t->DevDisableLimit); return true;
        UKEYWORD(kw, "DevReactivateLimit") pct(t->DevReactivateLimit); return true;
        UKEYWORD(kw, "EngineerResourcePoints")
            for (int i = 1; i <= 3; ++i) t->EngineerResourcePoints[i] = r->ReadInteger();
            return true;
        UKEYWORD(kw, "ResourcePointRepair")
            for (int i = 1; i <= 3; ++i) flt(t->ResourcePointRepair[i]);
            return true;
        UKEYWORD(kw, "TargetProtect") pct(t->TargetProtect); return true;
        }
        return false;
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
        switch (KeywordCode(kw)) {
        UKEYWORD(kw, "FullControl") t->FullControl = true; return true;
        UKEYWORD(kw, "NoScan") t->NoScan = true; return true;
        UKEYWORD(kw, "ScanOff") t->ScanOff = true; return true;
        UKEYWORD(kw, "ProbePeriod") {
            t->ProbePeriod[0] = static_cast<float>(r->ReadFloat());
            t->ProbePeriod[1] = static_cast<float>(r->ReadFloat());
            return true;
        }
        }
        for (const Field& f : kFields)
            if (KeyIs(kw, f.name)) {
                t->*f.field = f.percent ? ReadPercent(r) : static_cast<float>(r->ReadFloat());
                return true;
            }
        return false;
    });
}

void ReadCrew(CrewTableT* t, CVReader* r) {
    KeywordBlock(r, "CREW", false, [&](const char* kw) {
        switch (KeywordCode(kw)) {
        UKEYWORD(kw, "EvacDamageLimit") {
            int level = ReadIntIn(r, 1, 4, "Invalid crew level");
            t->EvacDamageLimit[level] = ReadPercent(r);
            return true;
        }
        UKEYWORD(kw, "XPCategories") {
            int skill = ReadIntIn(r, 1, 3, "Invalid skill");
            for (int i = 0; i < 5; ++i) t->XPCategories[skill][i] = r->ReadInteger();
            return true;
        }
        UKEYWORD(kw, "CrewLevelXPReq") {
            int level = ReadIntIn(r, 1, 4, "Invalid crew level");
            t->CrewLevelXPReq[level] = r->ReadInteger();
            return true;
        }
        UKEYWORD(kw, "SkillBonus") t->SkillBonus = ReadPercent(r); return true;
        UKEYWORD(kw, "CommandoBattlePeriod")
            t->CommandoBattlePeriod = static_cast<float>(r->ReadFloat());
            return true;
        UKEYWORD(kw, "CommandoDamage") t->CommandoDamage = static_cast<float>(r->ReadFloat()); return true;
        UKEYWORD(kw, "CommandoScanPeriod")
            t->CommandoScanPeriod = static_cast<float>(r->ReadFloat());
            return true;
        }
        return false;
    });
}

void ReadRaceTactics(RaceTactics* t, CVReader* r) {
    KeywordBlock(r, "RACETACTICS", false, [&](const char* kw) {
        switch (KeywordCode(kw)) {
        UKEYWORD(kw, "TransportClasses") {
            int32_t count = t->NumTransportClasses;
            r->ReadIntList(t->TransportClasses, &count, 10, 1, kShipClassCount);
            t->NumTransportClasses = count;
            return true;
        }
        UKEYWORD(kw, "StationClasses") {
            int32_t count = 0;
            r->ReadIntList(t->StationClasses, &count, 3, 1, kShipClassCount);
            return true;
        }
        }
        return false;
    });
}

// ---------------------------------------------------------------- AI tables

void ReadAISystem(AISystemTable* t, CVReader* r) {
    KeywordBlock(r, "AISYSTEM", false, [&](const char* kw) {
        auto flt = [&](float& f) { f = static_cast<float>(r->ReadFloat()); };
        auto pct = [&](float& f) { f = ReadPercent(r); };
        switch (KeywordCode(kw)) {
        UKEYWORD(kw, "Inactive") t->Inactive = true; return true;
        UKEYWORD(kw, "SPPeriod") flt(t->SPPeriod); return true;
        UKEYWORD(kw, "TPPeriod") flt(t->TPPeriod); return true;
        UKEYWORD(kw, "COPeriod") flt(t->COPeriod); return true;
        UKEYWORD(kw, "HullLow") pct(t->HullLow); return true;
        UKEYWORD(kw, "ReconStatus") pct(t->ReconStatus); return true;
        UKEYWORD(kw, "MaxSimMotions") t->MaxSimMotions = r->ReadInteger(); return true;
        UKEYWORD(kw, "MoveToIntensity") pct(t->MoveToIntensity); return true;
        UKEYWORD(kw, "AwayFromIntensity") pct(t->AwayFromIntensity); return true;
        UKEYWORD(kw, "DangerPeriod") flt(t->DangerPeriod); return true;
        UKEYWORD(kw, "HullHPLimits") pct(t->HullHPLimits[0]), pct(t->HullHPLimits[1]); return true;
        UKEYWORD(kw, "HullHPDangers") pct(t->HullHPDangers[0]), pct(t->HullHPDangers[1]); return true;
        UKEYWORD(kw, "DevLossLimits") flt(t->DevLossLimits[0]), flt(t->DevLossLimits[1]); return true;
        UKEYWORD(kw, "DevLossDangers") pct(t->DevLossDangers[0]), pct(t->DevLossDangers[1]); return true;
        UKEYWORD(kw, "DangerAttack") pct(t->DangerAttack); return true;
        UKEYWORD(kw, "DangerMultiAtt") pct(t->DangerMultiAtt); return true;
        UKEYWORD(kw, "DangerClosing") pct(t->DangerClosing); return true;
        UKEYWORD(kw, "DangerFaster") pct(t->DangerFaster); return true;
        UKEYWORD(kw, "DangerBehav")
            pct(t->DangerBehav[0]), pct(t->DangerBehav[1]), pct(t->DangerBehav[2]);
            return true;
        UKEYWORD(kw, "ChanceGainWeight") t->ChanceGainWeight = r->ReadInteger(); return true;
        UKEYWORD(kw, "ChanceHullWeight") t->ChanceHullWeight = r->ReadInteger(); return true;
        UKEYWORD(kw, "ChanceShotWeight") t->ChanceShotWeight = r->ReadInteger(); return true;
        UKEYWORD(kw, "FormationTargetModifier") pct(t->FormationTargetModifier); return true;
        UKEYWORD(kw, "ShotByModifer") pct(t->ShotByModifer); return true;
        UKEYWORD(kw, "ShieldOnDistance") flt(t->ShieldOnDistance); return true;
        UKEYWORD(kw, "ShieldHoldTime") flt(t->ShieldHoldTime); return true;
        UKEYWORD(kw, "EngineHoldTime") flt(t->EngineHoldTime); return true;
        UKEYWORD(kw, "MissileHPLimit") pct(t->MissileHPLimit); return true;
        UKEYWORD(kw, "MissileGainLimit") pct(t->MissileGainLimit); return true;
        UKEYWORD(kw, "MissileLossLimit") pct(t->MissileLossLimit); return true;
        UKEYWORD(kw, "BomberStayLimit") flt(t->BomberStayLimit); return true;
        UKEYWORD(kw, "BomberHPLimit") pct(t->BomberHPLimit); return true;
        UKEYWORD(kw, "BomberGainLimit") pct(t->BomberGainLimit); return true;
        }
        return false;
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
