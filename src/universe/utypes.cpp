// Section readers of the races, type records and the tactics and AI tables.
#include "universe/utypes.h"

#include <cmath>
#include <cstring>

#include "basic/core/common.h"
#include "basic/files/consts.h"
#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

namespace {


// Keyword block: identifiers until the end of the data or the closing word
// (consumed); with endCloses also "END" closes. `handle` returns false for
// a keyword it does not know ("Invalid keyword").
template <class F>
void KeywordBlock(CVReader* r, const char* closer, bool endCloses, F handle) {
    // Built once as a constant, because every block read with endCloses compares its words against
    // it.
    static constexpr KeywordText kEnd("END");
    // A null closer gets an empty text only so that the object can be built; the test in the loop
    // checks closer first, so the empty text is never compared.
    const KeywordText closing(closer ? closer : "");
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        // Running out of data closes the block quietly, so a missing closing word at the very end
        // of a file is accepted here. ReadBaseHitChance and ReadDeviceSlots are stricter and
        // report it.
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        const KeywordText word(tok);
        // The closing words are tested before the handler runs, so a handler can't have a keyword
        // spelled like its own closer. With endCloses false, "END" is passed to the handler like
        // any other word.
        if (closer && word.Is(closing)) return;
        if (endCloses && word.Is(kEnd)) return;
        // The handler must read the values of its keyword itself. Whatever it leaves unread
        // becomes the next word of this loop, and a leftover number ends in "Not an identifier".
        if (!handle(word)) r->InputError("Invalid keyword");
    }
}

// Peeks at the next token: it is read and put back, so the caller can read it again as a number or
// a word. At the end of the data nothing is put back and the answer is false, which ends the
// callers' row loops; their next read then meets the end itself.
bool NextIsInteger(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k != TOKEN_END) r->UnreadToken();
    return k == TOKEN_INTEGER;
}

// An effect is written as two numbers, the effect's integer first and its parameter second. Weapon
// keywords such as Start call this twice in a row and so take four numbers.
void ReadEffectRef(CVReader* r, EffectRef* e) {
    e->effect = r->ReadInteger();
    e->param = r->ReadSingle();
}

// The key is written as a bare word, not as a quoted string or a number, and is stored as the code
// ParseKeyName returns for it.
uint32_t ReadKey(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    r->ReadIdentifier(tok);
    return ParseKeyName(tok);
}

// A device list ended by ";" into the arrays.
void ReadDeviceList(CVReader* r, int shipClassId, int32_t* num, int32_t* types, int32_t* counts, bool raiseToOne) {
    *num = 0;
    // The count was set to 0 above, so a second list in the same block replaces the first instead
    // of adding to it. A lone ";" gives an empty list.
    while (!r->ReadSymbolIf(';')) {
        // This is the only bound on the writes below, so it has to come before the entry is read
        // and stored.
        if (*num >= kMaxDevices) r->InputError("Too many devices");
        int32_t type = 0, count = 0;
        ReadDeviceEntry(r, shipClassId, &type, &count);
        // DefaultDeviceCount gives 0 for devices outside category 1. For a ship class a shield
        // written without a count is therefore stored with count 1, while the ship type lists pass
        // false and keep the 0.
        if (raiseToOne && count < 1) count = 1;
        types[*num] = type;
        counts[*num] = count;
        ++*num;
    }
}

}  // namespace

// Percentages in the data become fractions, so 25 is stored as 0.25. Values are not clamped: 150
// gives 1.5 and negative numbers stay negative.
float ReadPercent(CVReader* r) { return static_cast<float>(r->ReadFloat() / 100.0); }

// ---------------------------------------------------------------- base

void UInventable::SetName(const char* name) {
    // The base stores the name first, because the steps below work from the stored Name and not
    // from the argument.
    HasName::SetName(name);
    NoteTypeId(Name.c_str());
    // The description is looked up under the name with a slash in front, so renaming a type also
    // changes the key its description text is found by.
    Description = UniverseText(("/" + Name).c_str());
    if (Description.size() > kDisplayNameMax) Description.resize(kDisplayNameMax);
}

// Handles the keywords shared by the inventable types. An unknown word returns false with nothing
// read from the file, so a derived class can try its own words before or after this call.
bool UInventable::ReadKeyword(CVReader* r, const KeywordText& kw) {
    static constexpr KeywordTable kWords({"Name", "Picture", "Available"});
    // Find turns the word into its place in the table, and the case labels are the same places
    // worked out at compile time. A new keyword needs both a table entry and a case; with the
    // entry alone it drops out of the switch and counts as unknown.
    switch (kWords.Find(kw)) {
    case kWords["Name"]: {
        char name[kNameMax + 1];
        ReadBoundedString(r, name, kNameMax);
        SetName(name);
        // While the data files load, the name becomes a constant whose value is the type's ID, so
        // later data can use the name. The ID must be set before the block is read, or the
        // constant gets the wrong number.
        if (Universe && Universe->LoadingData && IsConstant) AddConstant(Name.c_str(), static_cast<float>(ID));
        return true;
    }
    case kWords["Picture"]: {
        ReadBoundedString(r, Picture, kPictureCapacity);
        return true;
    }
    // A flag without a value: its presence switches it on, and no keyword here switches it off
    // again.
    case kWords["Available"]: {
        Available = true;
        return true;
    }
    }
    return false;
}

// A type that isn't available writes nothing and still reports success, since nothing failed.
bool UInventable::WriteKeywords(CVFile* f) { return Available ? WriteUniverseText(f,
                                                                                  "\tAvailable\n") : true; }

// Writes the block in the form the block readers take: the upper-case type name with the ID, the
// keywords, then the same word again as closer. A type named "theory" with ID 7 would open with
// "THEORY 7" and close with "THEORY".
bool UInventable::WriteTypeBlock(CVFile* f) {
    std::string head = TypeName();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool ok = WriteUniverseText(f, "\n%s %u\n", head.c_str(), static_cast<unsigned>(ID));
    // The &= runs the call on its right even after a failure, so the rest of the block is still
    // written and one failed write is enough to make the result false.
    ok &= WriteKeywords(f);
    ok &= WriteUniverseText(f, "%s\n", head.c_str());
    return ok;
}

// ---------------------------------------------------------------- races

URace::~URace() {
    // The race owns its AI. The link back is cut before the delete, so that nothing done while the
    // AI is destroyed can follow it into a race that is itself being destroyed. A link to some
    // other race is left alone.
    if (AI && AI->race == this) AI->race = nullptr;
    delete AI;
}

void ReadCivilization(UCivilization* civ, CVReader* r) {
    // Both "CIVILIZATION" and "END" close this block.
    KeywordBlock(r, "CIVILIZATION", true, [&](const KeywordText& kw) {
        static constexpr KeywordTable kWords({"Name", "EffectColor", "EffectColorB", "TheoryId"});
        switch (kWords.Find(kw)) {
        case kWords["Name"]: {
            char name[HasName::kNameMax + 1];
            ReadBoundedString(r, name, HasName::kNameMax);
            civ->SetName(name);
            // Registers the civilization's ID under its name so that later data can refer to it by
            // that name. Unlike the types' names, this one doesn't depend on LoadingData.
            AddConstant(civ->Name.c_str(), static_cast<float>(civ->ID));
            return true;
        }
        case kWords["EffectColor"]: {
            // The loop takes as many numbers as the colour array has elements, so changing the
            // array's size changes the file format as well.
            for (float& c : civ->EffectColor) c = r->ReadSingle();
            return true;
        }
        case kWords["EffectColorB"]: {
            for (float& c : civ->EffectColorB) c = r->ReadSingle();
            return true;
        }
        case kWords["TheoryId"]: {
            civ->TheoryId = r->ReadInteger();
            return true;
        }
        }
        return false;
    });
}

// Has its own loop instead of KeywordBlock because an unknown word is not an error here but must
// be handed back to the caller.
void ReadRace(URace* race, CVReader* r, UUniverse* u) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        // The end of the data counts as a proper close, so the race is still marked as defined
        // below.
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        const KeywordText word(tok);
        if (KeyIs(tok, "RACE") || KeyIs(tok, "END")) break;
        // The race's own keywords are tried first; Civilization and GUIColor are looked at only
        // when it refuses the word.
        if (race->ReadKeyword(r, word)) continue;
        static constexpr KeywordTable kWords({"Civilization", "GUIColor"});
        switch (kWords.Find(word)) {
        case kWords["Civilization"]: {
            int id = ReadIntIn(r, 0, kCivilizationCount - 1, "Invalid civilization ID");
            race->Civilization = &u->Civilizations[id];
            // The first race read for a civilization stays its FirstRace. If races 3 and 5 both
            // name civilization 2 in that order, it keeps pointing to race 3, so the order in the
            // data matters.
            if (!race->Civilization->FirstRace) race->Civilization->FirstRace = race;
            continue;
        }
        case kWords["GUIColor"]: {
            r->ReadPaletteColor(race->GUIColor);
            continue;
        }
        }
        // An unknown word ends the block: the race stays undefined and
        // the word goes back to the dispatcher.
        r->UnreadToken();
        return;
    }
    // Reached only through the breaks above, that is by a closing word or the end of the data.
    race->Defined = true;
}

// ---------------------------------------------------------------- ship classes

UShipClass::~UShipClass() {
    // The class owns the flag arrays that "Slots" allocates. Entries without a slot must be null,
    // for which delete[] does nothing. Looping by reference is what lets the null be stored back
    // into the array.
    for (uint8_t*& s : LogSlots) {
        delete[] s;
        s = nullptr;
    }
}

bool UShipClass::ReadKeyword(CVReader* r, const KeywordText& kw) {
    auto flt = [&](float& f) { f = r->ReadSingle(); };
    static constexpr KeywordTable kWords({"Mesh", "Serial", "CannonMesh", "GUIIcon", "TargetType", "Ufo",
                                          "CollapseTo", "Module", "Behaviour", "MPValue", "Civilization",
                                          "Absorb", "HPAbsorb", "Velocity", "SupportOutput", "SupportIn",
                                          "Security", "WeapCntFact", "HPregen", "Armor", "DevArmor",
                                          "Carrier", "MaxCarried", "FinalTime", "DeviceRepairHP",
                                          "RotVelFact", "DetectBase", "HPmax", "Shadow", "Transparent",
                                          "NoCrew", "ShortRange", "Organic", "RangeBehav", "Slots",
                                          "DefDevices", "TechCat", "Efx", "ImpactEfx", "BigImpactEfx",
                                          "FinalEfx", "ChannelEfx", "DefName"});
    switch (kWords.Find(kw)) {
    case kWords["Mesh"]: ReadBoundedString(r, Mesh, sizeof Mesh - 1); return true;
    case kWords["Serial"]:
        ReadBoundedString(r, Serial, sizeof Serial - 1);
        // Accepts an empty text or a printf pattern with exactly one integer conversion;
        // IsHullNumberFormat has the details.
        if (!IsHullNumberFormat(Serial)) r->InputError("Invalid hull-number format");
        return true;
    case kWords["CannonMesh"]: ReadBoundedString(r, CannonMesh, sizeof CannonMesh - 1); return true;
    case kWords["GUIIcon"]: {
        char icon[64];
        ReadBoundedString(r, icon, sizeof icon - 1);
        // An empty string leaves GUIIcon as it was, so a class that never had an icon still gets
        // the default one in Prepare.
        if (icon[0]) GUIIcon = icon;
        return true;
    }
    case kWords["TargetType"]: TargetType = ReadIntIn(r, 0, 29, "Invalid target type"); return true;
    case kWords["Ufo"]: Ufo = r->ReadInteger(); return true;
    case kWords["CollapseTo"]: CollapseTo = r->ReadInteger(); return true;
    case kWords["Module"]: Module = r->ReadInteger(); return true;
    case kWords["Behaviour"]: Behaviour = r->ReadInteger(); return true;
    case kWords["MPValue"]: MPValue = r->ReadInteger(); return true;
    case kWords["Civilization"]: Civilization = ReadIntIn(r, 0, 9, "Invalid civilization ID"); return true;
    case kWords["Absorb"]: flt(Absorb); return true;
    case kWords["HPAbsorb"]: flt(HPAbsorb); return true;
    case kWords["Velocity"]: flt(Velocity); return true;
    case kWords["SupportOutput"]: flt(SupportOutput); return true;
    case kWords["SupportIn"]: flt(SupportIn); return true;
    case kWords["Security"]: flt(Security); return true;
    case kWords["WeapCntFact"]: flt(WeapCntFact); return true;
    case kWords["HPregen"]: flt(HPregen); return true;
    case kWords["Armor"]: flt(Armor); return true;
    case kWords["DevArmor"]: flt(DevArmor); return true;
    case kWords["Carrier"]: flt(Carrier); return true;
    case kWords["MaxCarried"]: flt(MaxCarried); return true;
    case kWords["FinalTime"]: flt(FinalTime); return true;
    case kWords["DeviceRepairHP"]: flt(DeviceRepairHP); return true;
    case kWords["RotVelFact"]: RotVelFact = ReadPercent(r); return true;
    case kWords["DetectBase"]: DetectBase = ReadPercent(r); return true;
    case kWords["HPmax"]: {
        flt(HPmax);
        // Sets the repair rate from the hull, so HPmax 50000 gives 10. It overwrites any earlier
        // value, so a DeviceRepairHP of its own has to stand after HPmax in the block.
        DeviceRepairHP = HPmax / 5000.0f;
        return true;
    }
    case kWords["Shadow"]: Shadow = true; return true;
    case kWords["Transparent"]: Transparent = true; return true;
    case kWords["NoCrew"]: NoCrew = true; return true;
    case kWords["ShortRange"]: ShortRange = true; return true;
    // The keyword sets the flag and also takes three colour numbers; the fourth component isn't in
    // the file and is fixed at 1.
    case kWords["Organic"]: {
        Organic = true;
        for (int i = 0; i < 3; ++i) flt(OrganicColor[i]);
        OrganicColor[3] = 1.0f;
        return true;
    }
    case kWords["RangeBehav"]: {
        // Range bands count from 1 and index the array directly. The band is read in a statement
        // of its own so that it is taken from the file before the value.
        int band = ReadIntIn(r, 1, 5, "Invalid range");
        RangeBehav[band] = r->ReadInteger();
        return true;
    }
    case kWords["Slots"]: {
        // Numbers joined by "/" form one logical slot, and a number without a slash before it
        // starts the next. "30/45 60;" gives two slots, the first with sets 30 and 45, the second
        // with 60. The count isn't reset, so a second Slots list adds to the first.
        while (!r->ReadSymbolIf(';')) {
            if (NumLogSlots >= kMaxLogSlots) r->InputError("Too many logical slots");
            // The empty parentheses zero the array, so sets that aren't listed read as 0. The
            // array belongs to the class and is freed in its destructor.
            uint8_t* sets = new uint8_t[kDeviceSetFlags]();
            // The count is raised before it is used, so slots run from 1 and entry 0 stays unused.
            // The array therefore needs room for index kMaxLogSlots.
            LogSlots[++NumLogSlots] = sets;
            // The body runs before the slash is looked for, so a logical slot has at least one
            // set.
            do {
                int id = ReadIntIn(r, 30, 99, "Invalid device set");
                sets[id] = 1;
            } while (r->ReadSymbolIf('/'));
        }
        return true;
    }
    case kWords["DefDevices"]: {
        // Entries without a count get one from DefaultDeviceCount, which looks up WeapCntFact in
        // the class table by this ID. The device types must already be read, and WeapCntFact
        // should stand before this list to have an effect on it.
        ReadDeviceList(r, ID, &NumDefDevices, DefDevices, DefDevCounts, true);
        return true;
    }
    case kWords["TechCat"]: {
        int id = ReadIntIn(r, 1, 199, "Invalid tech category");
        // Only points into the universe's table; the class doesn't own the category.
        TechCat = &Universe->TechCategories[id];
        TechPoints = r->ReadInteger();
        return true;
    }
    case kWords["Efx"]: ReadEffectRef(r, &Efx); return true;
    case kWords["ImpactEfx"]: ReadEffectRef(r, &ImpactEfx); return true;
    case kWords["BigImpactEfx"]: ReadEffectRef(r, &BigImpactEfx); return true;
    case kWords["FinalEfx"]: ReadEffectRef(r, &FinalEfx); return true;
    case kWords["ChannelEfx"]: ReadEffectRef(r, &ChannelEfx); return true;
    case kWords["DefName"]: {
        char tok[TOKEN_BUFFER_SIZE];
        r->ReadString(tok);
        // DefName may be repeated, and each one adds a name to the list.
        DefNames.emplace_back(tok);
        return true;
    }
    }
    // The shared keywords (Name, Picture, Available) are none of the class's
    // own, so they are looked for last.
    static_assert(!kWords.Contains("Name") && !kWords.Contains("Picture") && !kWords.Contains("Available"));
    // The assertion above proves that looking here last can't hide a shared keyword behind one of
    // the class's own.
    return UInventable::ReadKeyword(r, kw);
}

// Gives each logical slot a physical one. Needs the slot table and the class's own Slots to be
// read already, and ends in a fatal error if a logical slot fits nowhere.
bool UShipClass::Prepare() {
    if (GUIIcon.empty()) GUIIcon = "icons\\E_cruiser";
    const SlotsTable& slots = Universe->Slots;
    // Device sets 30..99 as two bit masks: a logical slot fits a physical
    // one when it asks for no set the physical slot refuses.
    struct SetMask {
        // There are 70 sets, more than one 64-bit word holds, so the last six go into a second
        // word.
        uint64_t low = 0, high = 0;  // sets 30..93, 94..99
    };
    auto maskOf = [](const uint8_t* sets) {
        SetMask m;
        // Set 30 is bit 0 of low and set 93 its bit 63; set 94 is bit 0 of high and set 99 its bit
        // 5. The split keeps each shift below 64, since shifting a 64-bit value by 64 or more is
        // undefined.
        for (int s = 30; s <= 99; ++s)
            if (sets[s]) (s < 94 ? m.low : m.high) |= uint64_t{1} << (s < 94 ? s - 30 : s - 94);
        return m;
    };
    // The physical slots' masks are worked out again only when the slot
    // table differs from the one they were made of (every class of a load
    // shares one table).
    static SlotsTable maskedTable;
    // Shared by all ship classes and kept between calls. Indexed from 1 like the slot table, so
    // entry 0 is unused.
    static SetMask physical[kPhysSlots + 1];
    // Tells "never built" apart from a table that happens to equal the initial copy.
    static bool masked = false;
    // Classes without logical slots skip the work. Only Usage and Sets are compared, because the
    // masks are made from these two; a changed Angle doesn't call for new masks.
    if (NumLogSlots > 0 && (!masked || std::memcmp(maskedTable.Usage, slots.Usage, sizeof slots.Usage) != 0 ||
                            std::memcmp(maskedTable.Sets, slots.Sets, sizeof slots.Sets) != 0)) {
        for (int j = 1; j <= kPhysSlots; ++j)
            physical[j] = slots.Usage[j] ? maskOf(slots.Sets[j]) : SetMask{};
        // The copies must be refreshed together with the masks, or the next class would compare
        // against a table the masks no longer belong to.
        std::memcpy(maskedTable.Usage, slots.Usage, sizeof slots.Usage);
        std::memcpy(maskedTable.Sets, slots.Sets, sizeof slots.Sets);
        masked = true;
    }
    // How many logical slots of this class each physical slot has received so far.
    int counts[kPhysSlots + 1] = {};
    // Slots are placed one at a time in their written order and never moved afterwards, so the
    // order in the Slots list can change the outcome.
    for (int i = 1; i <= NumLogSlots; ++i) {
        int best = 0;
        const SetMask wanted = maskOf(LogSlots[i]);
        for (int j = 1; j <= kPhysSlots; ++j) {
            if (!slots.Usage[j]) continue;
            // Clears the physical slot's bits from the wanted ones; anything left over is a set it
            // refuses. Wanted 30 and 45 fit a slot with 30, 45 and 60, but not one with 30 alone.
            const bool fits = !(wanted.low & ~physical[j].low) && !(wanted.high & ~physical[j].high);
            // Picks the fitting slot with the fewest logical slots so far. With slots 2 and 5
            // fitting and counts of 1 and 0, slot 5 wins; at equal counts the strict comparison
            // keeps the lower number, 2.
            if (fits && (!best || counts[j] < counts[best])) best = j;
        }
        // Without a match best is still 0, which is no valid physical slot, so the class can't be
        // used.
        if (!best) FatalErrorF("Shipclass \"%s\" logical slot %u fits to no physical slots", Name.c_str(), i);
        // A physical slot may take a second logical slot only if its Usage is 2, the value
        // ReadDeviceSlots gives to rows whose word starts with M.
        QASSERT_AT(!counts[best] || slots.Usage[best] == 2, "!pcnts[mj] || Universe->Slots.Usage[mj] == 2",
                   "utypes.cpp", 0);
        PhysSlots[i] = best;
        ++counts[best];
    }
    return true;
}

// The count a device gets when the data names none. With MaxCount 10 and a WeapCntFact of 1.25 it
// is 12.5, rounded to 13. Without a MaxCount, a CountDec of 2 and a GroupFire of 3 give 6.
int32_t DefaultDeviceCount(int shipClassId, int deviceTypeId) {
    const UDeviceType& d = Universe->DeviceTypes[deviceTypeId];
    if (d.Category != 1) return 0;
    // A weapon that uses up no count when fired needs no supply, so a single one is enough.
    if (d.v.weapon.CountDec == 0) return 1;
    if (d.v.weapon.MaxCount != 0) {
        float f = static_cast<float>(d.v.weapon.MaxCount) * Universe->ShipClasses[shipClassId].WeapCntFact;
        // Adding a half before the cast rounds to the nearest whole number, as the cast alone
        // would cut the fraction off.
        return static_cast<int32_t>(f + 0.5f);
    }
    // A GroupFire of 0 or 1 counts as 1, so an unset value doesn't turn the product into 0.
    return d.v.weapon.CountDec * (d.v.weapon.GroupFire > 1 ? d.v.weapon.GroupFire : 1);
}

// Reads one device, with or without a count: "17/4" is type 17 with count 4, while "17" alone
// takes the default for that type on the given class. The device type must be read before a list
// that relies on its default.
void ReadDeviceEntry(CVReader* r, int shipClassId, int32_t* type, int32_t* count) {
    const int32_t t = ReadIntIn(r, 1, kDeviceTypeCount - 1, "Invalid device type");
    *type = t;
    if (r->ReadSymbolIf('/')) *count = r->ReadInteger();
    else *count = DefaultDeviceCount(shipClassId, t);
}

void ReadShipClassBlock(UShipClass* cls, CVReader* r) {
    // "END" closes a ship class too, whereas ship types and device types accept only their own
    // head word.
    KeywordBlock(r, "SHIPCLASS", true, [&](const KeywordText& kw) { return cls->ReadKeyword(r, kw); });
}

// ---------------------------------------------------------------- ship types

void ReadShipTypeBlock(UShipType* t, CVReader* r) {
    // An "END" here isn't a closer; it reaches the handler, is not in the table and is reported as
    // an invalid keyword.
    KeywordBlock(r, "SHIPTYPE", false, [&](const KeywordText& kw) {
        static constexpr KeywordTable kWords({"Name", "XPFactor", "Class", "Devices", "DefDevices",
                                              "DisabDevices", "Available"});
        switch (kWords.Find(kw)) {
        case kWords["Name"]: {
            char name[HasName::kNameMax + 1];
            ReadBoundedString(r, name, HasName::kNameMax);
            t->SetName(name);
            NoteTypeId(t->Name.c_str());
            // The name becomes a constant holding the type's ID, but only during the loading of
            // the data files.
            if (Universe->LoadingData) AddConstant(t->Name.c_str(), static_cast<float>(t->ID));
            return true;
        }
        case kWords["XPFactor"]: {
            int skill = ReadIntIn(r, 1, 3, "Invalid skill");
            // The skill, 1 to 3, is used directly as the index, so this reader never fills entry
            // 0.
            t->XPFactor[skill] = r->ReadSingle();
            return true;
        }
        case kWords["Class"]: {
            int id = ReadIntIn(r, 1, kShipClassCount - 1, "Invalid ship class");
            // A class record with ID 0 has not been defined, so ship classes must be read before
            // the ship types that name them.
            if (!Universe->ShipClasses[id].ID) r->InputError("Invalid ship class");
            t->Class = &Universe->ShipClasses[id];
            return true;
        }
        case kWords["Devices"]: {
            // The class supplies WeapCntFact for entries without a count, so Class has to stand
            // before the device lists. Without it the factor comes from record 0. Counts of 0 are
            // kept here.
            ReadDeviceList(r, t->Class ? t->Class->ID : 0, &t->NumDevices, t->Devices, t->DevCounts, false);
            return true;
        }
        case kWords["DefDevices"]: {
            ReadDeviceList(r, t->Class ? t->Class->ID : 0, &t->NumDefDevices, t->DefDevices, t->DefDevCounts, false);
            return true;
        }
        case kWords["DisabDevices"]: {
            // Starting from 0 makes a repeated list replace the earlier one. The entries are plain
            // type numbers without the "/count" of the other two lists.
            t->NumDisabDevices = 0;
            while (!r->ReadSymbolIf(';')) {
                if (t->NumDisabDevices >= kMaxDevices) r->InputError("Too many devices");
                t->DisabDevices[t->NumDisabDevices++] = ReadIntIn(r, 1, kDeviceTypeCount - 1, "Invalid device type");
            }
            return true;
        }
        case kWords["Available"]: {
            t->Available = true;
            return true;
        }
        }
        return false;
    });
    // Worked out after the block is closed, when the class and both lists are final, and started
    // afresh rather than added to an older value. The class and device types must already have
    // their own MPValue.
    t->MPValue = t->Class ? t->Class->MPValue : 0;
    // Each entry adds its type's value once, whatever its count. A class of 100 with devices of 20
    // and 20 and one default device of 10 comes to 150.
    for (int i = 0; i < t->NumDevices; ++i) t->MPValue += Universe->DeviceTypes[t->Devices[i]].MPValue;
    for (int i = 0; i < t->NumDefDevices; ++i) t->MPValue += Universe->DeviceTypes[t->DefDevices[i]].MPValue;
}

// ---------------------------------------------------------------- device types

bool UDeviceType::ReadKeyword(CVReader* r, const KeywordText& kw) {
    // A device type block is closed by repeating its head word; an "END"
    // written as a block end is reported instead of being taken for the
    // weapon keyword "End".
    if (kw.Length() == 3 && std::strcmp(kw, "END") == 0) return false;
    // The three helpers store a number as written, as a percentage turned into a fraction, and as
    // degrees multiplied by kDegree. The helper used for a keyword thus fixes its unit in the
    // data.
    auto flt = [&](float& f) { f = r->ReadSingle(); };
    auto pct = [&](float& f) { f = ReadPercent(r); };
    auto deg = [&](float& f) { f = r->ReadSingle() * kDegree; };
    // The keyword alone decides which of the four blocks is written; Category isn't consulted.
    Weapon& w = v.weapon;
    Shield& s = v.shield;
    Engine& e = v.engine;
    Other& o = v.other;
    static constexpr KeywordTable kWords({"ScanName", "ScanLevel", "Mesh", "Shortcut", "Category", "Sets",
                                          "Civilization", "Maneuver", "InstallRP", "MPValue", "Automatic",
                                          "DefActive", "NoTarget", "EnergyOutput", "EnergyIn",
                                          "Info_Emission", "RepairHP", "Crisis", "Detector", "Detected",
                                          "Scanner", "Scanned", "Ionizer", "CM", "HPmax", "OnEfx", "OffEfx",
                                          "Info_Category", "Info_Size", "Purpose", "Carried", "BatValue",
                                          "Charge", "ReserveCons", "DamageShield", "PenetrateShield",
                                          "DamageHull", "DamageEnergy", "DamageDevice", "ReserveConsOut",
                                          "Blinder", "AutoDistance", "Info_Damage", "Info_RateOfFire",
                                          "Info_Precision", "MaxCount", "CountDec", "GroupFire", "Start",
                                          "Travel", "End", "Substance", "HitChanceCat", "MaxHullDam",
                                          "DeviceHitChance", "IonizeDevice", "CrisisOut", "DamageSet",
                                          "CannonMaxFireAng", "ShipMaxFireAng", "Components", "MaxIntegrity",
                                          "Defense", "IntegrityProtect", "Info_Defense", "Info_Integrity",
                                          "Mask", "Fort", "Gravity", "Jump", "VelocityFactor", "SideVelFact",
                                          "RotVelFact", "Dodge", "DodgeRot", "Efx", "SoundEfx", "Info_Speed",
                                          "MaxReserve", "AddRepairHP", "Info_Efficiency", "CCM"});
    switch (kWords.Find(kw)) {
    case kWords["ScanName"]: {
        int level = ReadIntIn(r, 0, 1, "Invalid scan level");
        ReadBoundedString(r, ScanName[level], sizeof ScanName[level] - 1);
        return true;
    }
    case kWords["ScanLevel"]: ScanLevel = ReadIntIn(r, 0, 2, "Invalid scan level"); return true;
    case kWords["Mesh"]: ReadBoundedString(r, Mesh, sizeof Mesh - 1); return true;
    case kWords["Shortcut"]: Shortcut = ReadKey(r); return true;
    case kWords["Category"]: {
        Category = ReadIntIn(r, 1, 4, "Invalid device category");
        static const char* const kUnknown[] = {"", "unknown weapon", "unknown shield", "unknown engine",
                                               "unknown device"};
        // Fills only the scan names that are still empty. ScanName may therefore stand before
        // Category, which keeps it, or after, where it overwrites this text.
        for (auto& n : ScanName)
            if (!n[0]) std::snprintf(n, sizeof n, "%s", UniverseText(kUnknown[Category]).c_str());
        // Starting values that differ from zero for three of the categories. They are assigned
        // without a check, so Category must stand before CannonMaxFireAng, Mask and RotVelFact, or
        // it would overwrite what those set.
        if (Category == 1) w.CannonMaxFireAng = 95.0f * kDegree;
        if (Category == 2) s.Mask = 1.0f;
        if (Category == 3) e.RotVelFact = 1.0f;
        return true;
    }
    case kWords["Sets"]: r->ReadIdSet(Sets, 1, kDeviceSetFlags); return true;
    case kWords["Civilization"]: Civilization = ReadIntIn(r, 0, 9, "Invalid civilization ID"); return true;
    case kWords["Maneuver"]: Maneuver = r->ReadInteger(); return true;
    case kWords["InstallRP"]: InstallRP = r->ReadInteger(); return true;
    case kWords["MPValue"]: MPValue = r->ReadInteger(); return true;
    case kWords["Automatic"]: Automatic = true; return true;
    case kWords["DefActive"]: DefActive = true; return true;
    case kWords["NoTarget"]: NoTarget = true; return true;
    case kWords["EnergyOutput"]: {
        // Two values: first the device category the output is meant for, then the amount.
        EnergyOutputCategory = ReadIntIn(r, 1, 4, "Invalid device category");
        flt(EnergyOutput);
        return true;
    }
    case kWords["EnergyIn"]: flt(EnergyIn); return true;
    case kWords["Info_Emission"]: flt(Info_Emission); return true;
    case kWords["RepairHP"]: flt(RepairHP); return true;
    case kWords["Crisis"]: pct(Crisis); return true;
    case kWords["Detector"]: pct(Detector); return true;
    case kWords["Detected"]: pct(Detected); return true;
    case kWords["Scanner"]: pct(Scanner); return true;
    case kWords["Scanned"]: pct(Scanned); return true;
    // The band is read while the argument is worked out and the percentage inside pct, so the file
    // has the band first: "3 40" stores 0.4 for band 3.
    case kWords["Ionizer"]: pct(Ionizer[ReadIntIn(r, 1, 5, "Invalid range")]); return true;
    case kWords["CM"]: pct(CM[ReadIntIn(r, 1, 5, "Invalid range")]); return true;
    case kWords["HPmax"]: {
        flt(HPmax);
        // The repair rate follows from the hit points, so HPmax 2000 gives 2. A RepairHP of its
        // own counts only if it stands after HPmax.
        RepairHP = HPmax / 1000.0f;
        return true;
    }
    case kWords["OnEfx"]: ReadEffectRef(r, &OnEfx); return true;
    case kWords["OffEfx"]: ReadEffectRef(r, &OffEfx); return true;
    case kWords["Info_Category"]:
    case kWords["Info_Size"]: {
        // Both keywords share this body, so the word is compared once more below to choose the
        // field. The string read is a text key, and what is stored is the text found for it.
        char tok[TOKEN_BUFFER_SIZE];
        r->ReadString(tok);
        (KeyIs(kw, "Info_Category") ? Info_Category : Info_Size) = UniverseText(tok);
        return true;
    }
    case kWords["Purpose"]: r->ReadIdSet(w.Purpose, 1, 7); return true;
    case kWords["Carried"]: flt(w.Carried); return true;
    case kWords["BatValue"]: flt(w.BatValue); return true;
    case kWords["Charge"]: flt(w.Charge); return true;
    case kWords["ReserveCons"]: flt(w.ReserveCons); return true;
    case kWords["DamageShield"]: flt(w.DamageShield); return true;
    case kWords["PenetrateShield"]: flt(w.PenetrateShield); return true;
    case kWords["DamageHull"]: flt(w.DamageHull); return true;
    case kWords["DamageEnergy"]: flt(w.DamageEnergy); return true;
    case kWords["DamageDevice"]: flt(w.DamageDevice); return true;
    case kWords["ReserveConsOut"]: flt(w.ReserveConsOut); return true;
    case kWords["Blinder"]: flt(w.Blinder); return true;
    case kWords["AutoDistance"]: flt(w.AutoDistance); return true;
    case kWords["Info_Damage"]: flt(w.Info_Damage); return true;
    case kWords["Info_RateOfFire"]: flt(w.Info_RateOfFire); return true;
    case kWords["Info_Precision"]: flt(w.Info_Precision); return true;
    case kWords["MaxCount"]: w.MaxCount = r->ReadInteger(); return true;
    case kWords["CountDec"]: w.CountDec = r->ReadInteger(); return true;
    case kWords["GroupFire"]: w.GroupFire = r->ReadInteger(); return true;
    // The comma operator fixes the order, so the first pair in the file goes to element 0 and the
    // second to element 1.
    case kWords["Start"]: ReadEffectRef(r, &w.Start[0]), ReadEffectRef(r, &w.Start[1]); return true;
    case kWords["Travel"]: ReadEffectRef(r, &w.Travel[0]), ReadEffectRef(r, &w.Travel[1]); return true;
    case kWords["End"]: ReadEffectRef(r, &w.End[0]), ReadEffectRef(r, &w.End[1]); return true;
    case kWords["Substance"]: w.Substance = ReadIntIn(r, 1, 3, "Invalid substance"); return true;
    case kWords["HitChanceCat"]:
        w.HitChanceCat = ReadIntIn(r, 1, 29, "Invalid hit chance category");
        return true;
    case kWords["MaxHullDam"]: pct(w.MaxHullDam); return true;
    case kWords["DeviceHitChance"]: pct(w.DeviceHitChance); return true;
    case kWords["IonizeDevice"]: pct(w.IonizeDevice); return true;
    case kWords["CrisisOut"]: pct(w.CrisisOut); return true;
    case kWords["DamageSet"]: {
        // The set number comes first and the percentage after it. The range here runs from 1 to
        // 149, wider than the 30 to 99 of the slots.
        w.DamageSetId = ReadIntIn(r, 1, 149, "Invalid device set");
        pct(w.DamageSetAmount);
        return true;
    }
    // Replaces the 95 degrees that Category 1 puts in as the default.
    case kWords["CannonMaxFireAng"]: deg(w.CannonMaxFireAng); return true;
    case kWords["ShipMaxFireAng"]: deg(w.ShipMaxFireAng); return true;
    case kWords["Components"]: r->ReadIdSet(s.Components, 1, 6); return true;
    case kWords["MaxIntegrity"]: flt(s.MaxIntegrity); return true;
    case kWords["Defense"]: flt(s.Defense); return true;
    case kWords["IntegrityProtect"]: flt(s.IntegrityProtect); return true;
    case kWords["Info_Defense"]: flt(s.Info_Defense); return true;
    case kWords["Info_Integrity"]: flt(s.Info_Integrity); return true;
    case kWords["Mask"]: pct(s.Mask); return true;
    case kWords["Fort"]: flt(s.Fort[0]), flt(s.Fort[1]); return true;
    case kWords["Gravity"]: e.Gravity = true; return true;
    case kWords["Jump"]: e.Jump = true; return true;
    case kWords["VelocityFactor"]: pct(e.VelocityFactor); return true;
    case kWords["SideVelFact"]: pct(e.SideVelFact); return true;
    case kWords["RotVelFact"]: pct(e.RotVelFact); return true;
    case kWords["Dodge"]: pct(e.Dodge); return true;
    case kWords["DodgeRot"]: pct(e.DodgeRot); return true;
    case kWords["Efx"]: ReadEffectRef(r, &e.Efx); return true;
    case kWords["SoundEfx"]: ReadEffectRef(r, &e.SoundEfx); return true;
    case kWords["Info_Speed"]: flt(e.Info_Speed); return true;
    case kWords["MaxReserve"]: flt(o.MaxReserve); return true;
    case kWords["AddRepairHP"]: flt(o.AddRepairHP); return true;
    case kWords["Info_Efficiency"]: flt(o.Info_Efficiency); return true;
    case kWords["CCM"]: {
        // Pairs of device type and percentage up to the ";". "12 50 13 25;" stores 0.5 for type 12
        // and 0.25 for type 13; types not listed keep their value.
        while (!r->ReadSymbolIf(';')) {
            int type = ReadIntIn(r, 1, kDeviceTypeCount - 1, "Invalid device type");
            pct(o.CCM[type]);
        }
        return true;
    }
    }
    static_assert(!kWords.Contains("Name") && !kWords.Contains("Picture") && !kWords.Contains("Available"));
    return UInventable::ReadKeyword(r, kw);
}

void ReadDeviceTypeBlock(UDeviceType* d, CVReader* r) {
    // "END" isn't accepted as closer, so it reaches ReadKeyword, is refused there and gets
    // reported.
    KeywordBlock(r, "DEVICETYPE", false, [&](const KeywordText& kw) { return d->ReadKeyword(r, kw); });
}

// ---------------------------------------------------------------- theories, tech, hit chances, maneuvers

bool UTheory::ReadKeyword(CVReader* r, const KeywordText& kw) {
    // The shared keywords can go first here because "Point" is not one of them.
    if (UInventable::ReadKeyword(r, kw)) return true;
    if (!KeyIs(kw, "Point")) return false;
    Point = r->ReadInteger();
    return true;
}

void ReadTheoryBlock(UTheory* t, CVReader* r) {
    KeywordBlock(r, "THEORY", false, [&](const KeywordText& kw) { return t->ReadKeyword(r, kw); });
}

void ReadTechCatBlock(TechCatRecord* c, CVReader* r) {
    KeywordBlock(r, "TECHCAT", false, [&](const KeywordText& kw) {
        static constexpr KeywordTable kWords({"Theory", "MaxPoints"});
        switch (kWords.Find(kw)) {
        case kWords["Theory"]: {
            int id = ReadIntIn(r, 1, kTheoryCount - 1, "Invalid theory ID");
            // An ID of 0 marks a theory that hasn't been defined, so theories must be read before
            // the tech categories that refer to them.
            if (!Universe->Theories[id].ID) r->InputError("Invalid theory ID");
            c->Theory = &Universe->Theories[id];
            return true;
        }
        case kWords["MaxPoints"]: {
            c->MaxPoints = r->ReadInteger();
            return true;
        }
        }
        return false;
    });
}

// Reads rows of three numbers: target type, range band and percentage. "4 2 75" sets the chance
// for target 4 in band 2 to 0.75. The category is used as an index unchecked, so the caller must
// pass a valid one.
void ReadBaseHitChance(int category, CVReader* r) {
    while (NextIsInteger(r)) {
        int target = ReadIntIn(r, 1, 29, "Invalid target type");
        int band = ReadIntIn(r, 1, 5, "Invalid range");
        Universe->BaseHitChance[category][target][band] = ReadPercent(r);
    }
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    // The closing word is required: unlike in KeywordBlock, the end of the data is an error here.
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (!KeyIs(tok, "BASEHITCHANCE")) r->InputError("Invalid keyword");
}

void ReadManeuverBlock(ManeuverRecord* m, CVReader* r) {
    KeywordBlock(r, "MANEUVER", false, [&](const KeywordText& kw) {
        static constexpr KeywordTable kWords({"Name", "Fleet", "EngineEnergy", "FormShape", "FormType",
                                              "FormDecayRad", "FormIntensity"});
        switch (kWords.Find(kw)) {
        case kWords["Name"]: ReadBoundedString(r, m->Name, sizeof m->Name - 1); return true;
        case kWords["Fleet"]: m->Fleet = true; return true;
        case kWords["EngineEnergy"]: m->EngineEnergy = ReadPercent(r); return true;
        case kWords["FormShape"]: m->FormShape = r->ReadInteger(); return true;
        case kWords["FormType"]: m->FormType = r->ReadInteger(); return true;
        case kWords["FormDecayRad"]: m->FormDecayRad = r->ReadSingle(); return true;
        case kWords["FormIntensity"]: m->FormIntensity = ReadPercent(r); return true;
        }
        return false;
    });
    // Done after the block, so the lower limit of 1 holds whether the keyword was given a smaller
    // value or left out.
    if (m->FormDecayRad < 1.0f) m->FormDecayRad = 1.0f;
}

// ---------------------------------------------------------------- tactics base tables

void ReadEnergySystem(EnergySystemTable* t, CVReader* r) {
    KeywordBlock(r, "ENERGYSYSTEM", false, [&](const KeywordText& kw) {
        auto flt = [&](float& f) { f = r->ReadSingle(); };
        auto pct = [&](float& f) { f = ReadPercent(r); };
        static constexpr KeywordTable kWords({"Period", "CollapseLimit", "CrisisDecay", "MaxSpeedFactor",
                                              "ShieldFactor", "ShieldLimit", "ShieldCollapse", "ShieldBuild",
                                              "AreaRndAmount", "MinHullDamageLimit", "RadiationSuppReq",
                                              "RadiationDamage", "SupportLowReactivateLimit",
                                              "IonizingDestroyFactor", "IonizingHPDamage",
                                              "RepairDisabPeriod", "RepairDisabDam", "RepairDisabTime",
                                              "DevRepairDisabTime", "DevDisableLimit", "DevReactivateLimit",
                                              "EngineerResourcePoints", "ResourcePointRepair",
                                              "TargetProtect"});
        switch (kWords.Find(kw)) {
        case kWords["Period"]: flt(t->Period); return true;
        case kWords["CollapseLimit"]: pct(t->CollapseLimit); return true;
        case kWords["CrisisDecay"]: pct(t->CrisisDecay); return true;
        case kWords["MaxSpeedFactor"]: pct(t->MaxSpeedFactor); return true;
        case kWords["ShieldFactor"]:
            // The shield component, 1 to 3, comes first in the file and the percentage second,
            // since the index is read before pct runs.
            pct(t->ShieldFactor[ReadIntIn(r, 1, 3, "Invalid shield component")]);
            return true;
        case kWords["ShieldLimit"]: pct(t->ShieldLimit); return true;
        case kWords["ShieldCollapse"]: pct(t->ShieldCollapse); return true;
        case kWords["ShieldBuild"]: pct(t->ShieldBuild); return true;
        case kWords["AreaRndAmount"]:
            // The comma operator makes sure that the first number goes to element 0 and the second
            // to element 1.
            t->AreaRndAmount[0] = r->ReadInteger(), t->AreaRndAmount[1] = r->ReadInteger();
            return true;
        case kWords["MinHullDamageLimit"]: pct(t->MinHullDamageLimit); return true;
        case kWords["RadiationSuppReq"]:
            // Scaled the opposite way to ReadPercent: a 0.5 in the file is stored as 50.
            t->RadiationSuppReq = static_cast<float>(r->ReadFloat() * 100.0);
            return true;
        case kWords["RadiationDamage"]:
            t->RadiationDamage = static_cast<float>(r->ReadFloat() * 100.0);
            return true;
        case kWords["SupportLowReactivateLimit"]: flt(t->SupportLowReactivateLimit); return true;
        case kWords["IonizingDestroyFactor"]: pct(t->IonizingDestroyFactor); return true;
        case kWords["IonizingHPDamage"]: flt(t->IonizingHPDamage); return true;
        case kWords["RepairDisabPeriod"]: flt(t->RepairDisabPeriod); return true;
        case kWords["RepairDisabDam"]:
            pct(t->RepairDisabDam[ReadIntIn(r, 1, 4, "Invalid crew level")]);
            return true;
        case kWords["RepairDisabTime"]: flt(t->RepairDisabTime); return true;
        case kWords["DevRepairDisabTime"]: flt(t->DevRepairDisabTime); return true;
        case kWords["DevDisableLimit"]: pct(t->DevDisableLimit); return true;
        case kWords["DevReactivateLimit"]: pct(t->DevReactivateLimit); return true;
        case kWords["EngineerResourcePoints"]:
            // Three numbers for the levels 1 to 3 in order; entry 0 isn't touched.
            for (int i = 1; i <= 3; ++i) t->EngineerResourcePoints[i] = r->ReadInteger();
            return true;
        case kWords["ResourcePointRepair"]:
            for (int i = 1; i <= 3; ++i) flt(t->ResourcePointRepair[i]);
            return true;
        case kWords["TargetProtect"]: pct(t->TargetProtect); return true;
        }
        return false;
    });
    // The battle steps in slices of this period: a period of 0 would never
    // finish a frame.
    if (!(t->Period > 0.0f)) r->InputError("ENERGYSYSTEM Period must be above 0");
}

void ReadDeviceSlots(SlotsTable* t, CVReader* r) {
    // One row is first slot, last slot, a word, an angle and the device sets, closed by ";". "1 4
    // Main 90 30 31;" gives slots 1 to 4 usage 2, an angle of 90 degrees and the sets 30 and 31.
    while (NextIsInteger(r)) {
        int first = r->ReadInteger();
        int last = r->ReadInteger();
        // Both ends are inclusive and index the table directly, so this check is what keeps the
        // loop below inside it.
        if (first < 1 || first > kPhysSlots || last < first || last > kPhysSlots) r->InputError("Invalid slot index");
        char word[TOKEN_BUFFER_SIZE];
        r->NextToken(word, true);
        // Only the first letter counts, in either case: M gives 2, a slot that may hold several
        // logical slots, and any other word gives 1.
        int usage = (word[0] == 'M' || word[0] == 'm') ? 2 : 1;
        float angle = r->ReadSingle() * kDegree;
        // Cleared for each row, so sets don't carry over from the row before.
        uint8_t sets[100] = {};
        while (NextIsInteger(r)) sets[ReadIntIn(r, 30, 99, "Invalid device set")] = 1;
        if (!r->ReadSymbolIf(';')) r->InputError("Not the expected symbol");
        // When two rows name the same slot, the later one replaces usage and angle while the sets
        // add up, because they are joined with |=.
        for (int j = first; j <= last; ++j) {
            t->Usage[j] = usage;
            t->Angle[j] = angle;
            for (int s = 30; s <= 99; ++s) t->Sets[j][s] |= sets[s];
        }
    }
    char tok[TOKEN_BUFFER_SIZE];
    // As with the hit chances, the table must be closed by its own word and may not end with the
    // data.
    if (r->NextToken(tok) == TOKEN_END) r->InputError("Unexpected end of file");
    if (!KeyIs(tok, "DEVICESLOTS")) r->InputError("Invalid keyword");
}

void ReadScanning(ScanningTable* t, CVReader* r) {
    // Ties a keyword to a float member of the table and says whether it is written as a
    // percentage, so a further plain value needs only a new row below and no case in the switch.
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
    // Flags and the two-number ProbePeriod don't fit the field table and are handled by the switch
    // first; other words are then searched for in kFields.
    KeywordBlock(r, "SCANNING", false, [&](const KeywordText& kw) {
        static constexpr KeywordTable kWords({"FullControl", "NoScan", "ScanOff", "ProbePeriod"});
        switch (kWords.Find(kw)) {
        case kWords["FullControl"]: t->FullControl = true; return true;
        case kWords["NoScan"]: t->NoScan = true; return true;
        case kWords["ScanOff"]: t->ScanOff = true; return true;
        case kWords["ProbePeriod"]: {
            t->ProbePeriod[0] = r->ReadSingle();
            t->ProbePeriod[1] = r->ReadSingle();
            return true;
        }
        }
        for (const Field& f : kFields)
            if (KeyIs(kw, f.name)) {
                // The member pointer selects the field in this table. For a percent row 80 is
                // stored as 0.8, for the others as 80.
                t->*f.field = f.percent ? ReadPercent(r) : r->ReadSingle();
                return true;
            }
        return false;
    });
}

void ReadCrew(CrewTableT* t, CVReader* r) {
    KeywordBlock(r, "CREW", false, [&](const KeywordText& kw) {
        static constexpr KeywordTable kWords({"EvacDamageLimit", "XPCategories", "CrewLevelXPReq",
                                              "SkillBonus", "CommandoBattlePeriod", "CommandoDamage",
                                              "CommandoScanPeriod"});
        switch (kWords.Find(kw)) {
        case kWords["EvacDamageLimit"]: {
            // The level is read in its own statement because the file has it before the
            // percentage. Put inside the index of the assignment, it could be read after the value
            // on the right.
            int level = ReadIntIn(r, 1, 4, "Invalid crew level");
            t->EvacDamageLimit[level] = ReadPercent(r);
            return true;
        }
        case kWords["XPCategories"]: {
            int skill = ReadIntIn(r, 1, 3, "Invalid skill");
            // Five whole numbers follow the skill, and all of them must be present.
            for (int i = 0; i < 5; ++i) t->XPCategories[skill][i] = r->ReadInteger();
            return true;
        }
        case kWords["CrewLevelXPReq"]: {
            int level = ReadIntIn(r, 1, 4, "Invalid crew level");
            t->CrewLevelXPReq[level] = r->ReadInteger();
            return true;
        }
        case kWords["SkillBonus"]: t->SkillBonus = ReadPercent(r); return true;
        case kWords["CommandoBattlePeriod"]:
            t->CommandoBattlePeriod = r->ReadSingle();
            return true;
        case kWords["CommandoDamage"]: t->CommandoDamage = r->ReadSingle(); return true;
        case kWords["CommandoScanPeriod"]:
            t->CommandoScanPeriod = r->ReadSingle();
            return true;
        }
        return false;
    });
}

void ReadRaceTactics(RaceTactics* t, CVReader* r) {
    KeywordBlock(r, "RACETACTICS", false, [&](const KeywordText& kw) {
        static constexpr KeywordTable kWords({"TransportClasses", "StationClasses"});
        switch (kWords.Find(kw)) {
        case kWords["TransportClasses"]: {
            // The stored count goes in with the call and the new one is kept afterwards.
            // StationClasses below begins at 0 instead and doesn't keep its count.
            int32_t count = t->NumTransportClasses;
            r->ReadIntList(t->TransportClasses, &count, 10, 1, kShipClassCount);
            t->NumTransportClasses = count;
            return true;
        }
        case kWords["StationClasses"]: {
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
    KeywordBlock(r, "AISYSTEM", false, [&](const KeywordText& kw) {
        auto flt = [&](float& f) { f = r->ReadSingle(); };
        // As in the other tables, pct marks the values written as percentages. Changing flt to pct
        // or back for a keyword shifts its meaning in existing data by a factor of 100.
        auto pct = [&](float& f) { f = ReadPercent(r); };
        static constexpr KeywordTable kWords({"Inactive", "SPPeriod", "TPPeriod", "COPeriod", "HullLow",
                                              "ReconStatus", "MaxSimMotions", "MoveToIntensity",
                                              "AwayFromIntensity", "DangerPeriod", "HullHPLimits",
                                              "HullHPDangers", "DevLossLimits", "DevLossDangers",
                                              "DangerAttack", "DangerMultiAtt", "DangerClosing",
                                              "DangerFaster", "DangerBehav", "ChanceGainWeight",
                                              "ChanceHullWeight", "ChanceShotWeight",
                                              "FormationTargetModifier", "ShotByModifer", "ShieldOnDistance",
                                              "ShieldHoldTime", "EngineHoldTime", "MissileHPLimit",
                                              "MissileGainLimit", "MissileLossLimit", "BomberStayLimit",
                                              "BomberHPLimit", "BomberGainLimit"});
        switch (kWords.Find(kw)) {
        case kWords["Inactive"]: t->Inactive = true; return true;
        case kWords["SPPeriod"]: flt(t->SPPeriod); return true;
        case kWords["TPPeriod"]: flt(t->TPPeriod); return true;
        case kWords["COPeriod"]: flt(t->COPeriod); return true;
        case kWords["HullLow"]: pct(t->HullLow); return true;
        case kWords["ReconStatus"]: pct(t->ReconStatus); return true;
        case kWords["MaxSimMotions"]: t->MaxSimMotions = r->ReadInteger(); return true;
        case kWords["MoveToIntensity"]: pct(t->MoveToIntensity); return true;
        case kWords["AwayFromIntensity"]: pct(t->AwayFromIntensity); return true;
        case kWords["DangerPeriod"]: flt(t->DangerPeriod); return true;
        // Limits and dangers are separate pairs, each read in file order by the comma operator.
        case kWords["HullHPLimits"]: pct(t->HullHPLimits[0]), pct(t->HullHPLimits[1]); return true;
        case kWords["HullHPDangers"]: pct(t->HullHPDangers[0]), pct(t->HullHPDangers[1]); return true;
        // These two limits are stored as written, unlike the hull limits above, which are
        // percentages.
        case kWords["DevLossLimits"]: flt(t->DevLossLimits[0]), flt(t->DevLossLimits[1]); return true;
        case kWords["DevLossDangers"]: pct(t->DevLossDangers[0]), pct(t->DevLossDangers[1]); return true;
        case kWords["DangerAttack"]: pct(t->DangerAttack); return true;
        case kWords["DangerMultiAtt"]: pct(t->DangerMultiAtt); return true;
        case kWords["DangerClosing"]: pct(t->DangerClosing); return true;
        case kWords["DangerFaster"]: pct(t->DangerFaster); return true;
        case kWords["DangerBehav"]:
            pct(t->DangerBehav[0]), pct(t->DangerBehav[1]), pct(t->DangerBehav[2]);
            return true;
        case kWords["ChanceGainWeight"]: t->ChanceGainWeight = r->ReadInteger(); return true;
        case kWords["ChanceHullWeight"]: t->ChanceHullWeight = r->ReadInteger(); return true;
        case kWords["ChanceShotWeight"]: t->ChanceShotWeight = r->ReadInteger(); return true;
        case kWords["FormationTargetModifier"]: pct(t->FormationTargetModifier); return true;
        case kWords["ShotByModifer"]: pct(t->ShotByModifer); return true;
        case kWords["ShieldOnDistance"]: flt(t->ShieldOnDistance); return true;
        case kWords["ShieldHoldTime"]: flt(t->ShieldHoldTime); return true;
        case kWords["EngineHoldTime"]: flt(t->EngineHoldTime); return true;
        case kWords["MissileHPLimit"]: pct(t->MissileHPLimit); return true;
        case kWords["MissileGainLimit"]: pct(t->MissileGainLimit); return true;
        case kWords["MissileLossLimit"]: pct(t->MissileLossLimit); return true;
        case kWords["BomberStayLimit"]: flt(t->BomberStayLimit); return true;
        case kWords["BomberHPLimit"]: pct(t->BomberHPLimit); return true;
        case kWords["BomberGainLimit"]: pct(t->BomberGainLimit); return true;
        }
        return false;
    });
}

void ReadFormation(FormationRecord* f, CVReader* r) {
    // Reading a formation again replaces its positions instead of adding to them.
    f->Count = 0;
    KeywordBlock(r, "FORMATION", false, [&](const KeywordText& kw) {
        if (!KeyIs(kw, "Position")) return false;
        // An eleventh position leaves its numbers unread: the next token
        // then is "Not an identifier".
        if (f->Count < 10) {
            // Separate statements keep the file order x, y, z.
            f->Positions[f->Count].x = r->ReadSingle();
            f->Positions[f->Count].y = r->ReadSingle();
            f->Positions[f->Count].z = r->ReadSingle();
            ++f->Count;
        }
        return true;
    });
}

void ReadRaceAI(CVReader* r) {
    // The handler refuses each word, so only an empty block passes. The closing word still works
    // because KeywordBlock tests it before asking the handler.
    KeywordBlock(r, "RACEAI", false, [](const KeywordText&) { return false; });
}

// Tells whether a text can be used as a printf pattern with one int argument. "NX-%04d" passes;
// "%s" fails for its type, "%d-%d" for having two conversions and "100%%" for having none.
bool IsHullNumberFormat(const char* f) {
    if (!f) return false;
    // An empty text is allowed although it has no conversion, so it must be let through before the
    // count is checked.
    if (!*f) return true;
    int conversions = 0;
    for (const char* p = f; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        // A doubled percent sign prints a plain "%" and takes no argument, so it isn't counted.
        if (*p == '%') continue;
        while (*p && std::strchr("-+ 0#", *p)) ++p;
        // Takes at most two digits of width. A third digit, as in "%123d", is left standing and
        // fails the conversion test below, and so does "*", which would need an argument of its
        // own.
        for (int n = 0; n < 2 && *p >= '0' && *p <= '9'; ++n) ++p;
        // A precision is optional and likewise limited to two digits; a dot without digits is
        // accepted.
        if (*p == '.') {
            ++p;
            for (int n = 0; n < 2 && *p >= '0' && *p <= '9'; ++n) ++p;
        }
        // The test for the end of the text is needed because strchr also finds the terminating
        // zero, so a lone "%" at the end would pass and the loop would step beyond the text.
        // Length letters are refused too, as in "%ld", which expects a long.
        if (!*p || !std::strchr("di", *p)) return false;
        ++conversions;
    }
    // With two conversions printf would read an argument that isn't there, and with none the
    // number wouldn't appear.
    return conversions == 1;
}
