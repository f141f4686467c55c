// Map objects: keywords, writers, script properties and the effect's
// strength over distance.
#include "universe/umapobjects.h"

#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/maths/angles.h"
#include "script/values.h"

namespace {

// Fills out[0] to out[n - 1] with the next n numbers, so the caller's array needs room for n.
// Where one keyword takes several fields, the order of these calls is the order of the numbers in
// the text.
void ReadFloats(CVReader* r, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = r->ReadSingle();
}

// Raises an input error for a radius below 0.001, negative ones included. The SetVar methods below
// keep the same lower limit but clamp to it instead of raising an error.
float ReadRadius(CVReader* r) {
    float v = r->ReadSingle();
    if (v < 0.001f) r->InputError("Radius cannot be near zero");
    return v;
}

// Writes the index of each set flag in [first, end), then a semicolon that closes the list: with
// flags 2 and 5 set the text is "2 5 ;". An empty set still gets its semicolon.
bool WriteFlagList(CVFile* f, const uint8_t* flags, int first, int end) {
    bool ok = true;
    for (int i = first; i < end; ++i)
        if (flags[i]) ok &= WriteUniverseText(f, "%u ", static_cast<unsigned>(i));
    // The single & evaluates the write even when ok is already false, so the terminator is
    // attempted after an earlier failure too.
    return ok & WriteUniverseText(f, ";\n");
}

// Each instantiation is a plain function that RegisterEntityClass can take as a factory. It only
// constructs the object; Init, which sets typeId in the classes below, remains to be called.
template <class T>
UEntity* MakeMapObject() {
    return new T;
}

// Holds a null ZoneGone until SetZoneBattleHooks installs one, hence the test in both zone
// destructors.
ZoneBattleHooks g_zoneBattleHooks;
}  // namespace

void SetZoneBattleHooks(const ZoneBattleHooks& hooks) { g_zoneBattleHooks = hooks; }

// Degrees (a, b, c) become radians (b, -a, -c): (90, 0, 45) is stored as about (0, -1.571,
// -0.785). The two arrays must not be the same one, because s[0] is written before d[0] is read.
void AnglesToStored(const float d[3], float s[3]) {
    s[0] = d[1] * kPi / 180.0f;
    s[1] = -d[0] * kPi / 180.0f;
    s[2] = -d[2] * kPi / 180.0f;
}

// Exact inverse of AnglesToStored apart from float rounding: the first two components swap back
// and the two negated ones are negated again. Here too the arrays must be distinct.
void StoredToAngles(const float s[3], float d[3]) {
    d[0] = -s[1] * 180.0f / kPi;
    d[1] = s[0] * 180.0f / kPi;
    d[2] = -s[2] * 180.0f / kPi;
}

void RegisterUniverseEntityClasses() {
    // A second call returns at once, so each class name is registered by this function a single
    // time.
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEntityClass("ENTITY", MakeMapObject<UEntity>);
    RegisterEntityClass("EFFECT", MakeMapObject<UEffect>);
    RegisterEntityClass("OBSTACLE", MakeMapObject<UObstacle>);
    RegisterEntityClass("PIPE", MakeMapObject<UPipe>);
    RegisterEntityClass("PLACE", MakeMapObject<UPlace>);
    RegisterEntityClass("BGIMAGE", MakeMapObject<UBgImage>);
}

// ---------------------------------------------------------------- effect

UEffect::~UEffect() {
    // The call belongs in this destructor body because the object is still a whole UEffect here:
    // its fields are readable and IsKindOf(kUEffect) still answers true. In the base destructor
    // neither would hold.
    if (g_zoneBattleHooks.ZoneGone) g_zoneBattleHooks.ZoneGone(this);
}

bool UEffect::Init() {
    UEntity::Init();
    // Set after UEntity::Init so that the effect's own type is the value that remains.
    typeId = kUEffect;
    return true;
}

bool UEffect::Prepare() {
    // Only type 1 uses DecayRad, and its falloff needs an outer radius beyond Radius. With a
    // Radius of 1000, an unset DecayRad becomes 1500, while 800 becomes 1010.
    if (DecayType == 1) {
        if (DecayRad == 0) DecayRad = Radius * 1.5f;
        else if (DecayRad <= Radius) DecayRad = Radius * 1.01f;
    }
    return true;
}

float UEffect::StrengthAt(float level) const {
    const float x = level, R = Radius, D = DecayRad, S = Strength;
    if (DecayType == 1) {
        if (x <= 0) return D;
        // This test also guards the divisions below: past it, x is above 0 and below S, so neither
        // divisor can be zero.
        if (x >= S) return 0;
        // Runs from D near level 0 to R as the level nears S. With R = 1000, D = 1500 and S = 1, a
        // level of 0.5 gives 1500 - 500 * 0.5 = 1250.
        return D + (R - D) * x / S;
    }
    if (DecayType == 2) {
        if (x <= 0) return 3 * R;
        if (x >= S) return 0;
        // Inverse-square falloff solved for the distance: with R = 1000 and S = 1, a level of 0.25
        // gives 1000 * sqrt(4) = 2000.
        return R * std::sqrt(S / x);
    }
    return -1;
}

bool UEffect::ReadKeyword(CVReader* r, const char* kw) {
    // The base class gets the first look, so a keyword it accepts never reaches the table here.
    // False at the end tells the caller that neither knew the word.
    if (UEntity::ReadKeyword(r, kw)) return true;
    // The table is constexpr so that kWords["..."] can serve as a case label; each label must also
    // be in this list.
    static constexpr KeywordTable kWords({"Category", "Center", "Radius", "DecayType", "DecayRad",
                                          "Strength"});
    switch (kWords.Find(kw)) {
    case kWords["Category"]: Category = r->ReadInteger(); return true;
    case kWords["Center"]: ReadFloats(r, Center, 3); return true;
    case kWords["Radius"]: Radius = ReadRadius(r); return true;
    case kWords["DecayType"]: DecayType = r->ReadInteger(); return true;
    case kWords["DecayRad"]: DecayRad = r->ReadSingle(); return true;
    // The text holds a percentage and the field a fraction: 50 is kept as 0.5. Write and the
    // script properties convert in the same way.
    case kWords["Strength"]: Strength = static_cast<float>(r->ReadFloat() / 100.0); return true;
    }
    return false;
}

bool UEffect::Write(CVFile* f, const std::string& in) {
    bool ok = UEntity::Write(f, in);
    const char* s = in.c_str();
    ok &= WriteUniverseText(f, "\n");
    ok &= WriteUniverseText(f, "%sCategory %u\n", s, static_cast<unsigned>(Category));
    // Center and Radius are left out for decay type 0, so an effect read back from such text has
    // the default centre and radius.
    if (DecayType != 0) {
        ok &= WriteEntityText(f, "%sCenter %.0f %.0f %.0f\n", s, Center[0], Center[1], Center[2]);
        ok &= WriteEntityText(f, "%sRadius %G\n", s, Radius);
    }
    ok &= WriteUniverseText(f, "%sDecayType %u\n", s, static_cast<unsigned>(DecayType));
    if (DecayType == 1) ok &= WriteEntityText(f, "%sDecayRad %.0f\n", s, DecayRad);
    ok &= WriteEntityText(f, "%sStrength %G\n", s, Strength * 100.0);
    return ok;
}

void UEffect::SetVar(const char* name, float value) {
    // Written as value >= limit so that a NaN also ends up as 0.001. Names that match none of the
    // three are ignored.
    if (KeyIs(name, "radius")) Radius = value >= 0.001f ? value : 0.001f;
    else if (KeyIs(name, "decayrad")) DecayRad = value;
    else if (KeyIs(name, "strength")) Strength = value / 100.0f;
}

// "effect" answers 1, which lets a script tell an effect from objects that do not know the name.
// An unknown name returns false and leaves value untouched.
bool UEffect::GetVar(const char* name, float& value) {
    if (KeyIs(name, "effect")) value = 1;
    else if (KeyIs(name, "radius")) value = Radius;
    else if (KeyIs(name, "decayrad")) value = DecayRad;
    else if (KeyIs(name, "strength")) value = Strength * 100.0f;
    else return false;
    return true;
}

// ---------------------------------------------------------------- obstacle

UObstacle::~UObstacle() {
    if (g_zoneBattleHooks.ZoneGone) g_zoneBattleHooks.ZoneGone(this);
}

bool UObstacle::Init() {
    UEntity::Init();
    typeId = kUObstacle;
    return true;
}

bool UObstacle::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw)) return true;
    static constexpr KeywordTable kWords({"Center", "Radius", "Races", "TargetTypes"});
    switch (kWords.Find(kw)) {
    case kWords["Center"]: ReadFloats(r, Center, 3); return true;
    case kWords["Radius"]: Radius = ReadRadius(r); return true;
    case kWords["Races"]: r->ReadIdSet(Races, 0, kRaceCount); return true;
    // Target types start at 1, matching the range WriteFlagList is given below; the flag at index
    // 0 is neither read nor written.
    case kWords["TargetTypes"]: r->ReadIdSet(TargetTypes, 1, 30); return true;
    }
    return false;
}

bool UObstacle::Write(CVFile* f, const std::string& in) {
    bool ok = UEntity::Write(f, in);
    const char* s = in.c_str();
    ok &= WriteUniverseText(f, "\n");
    ok &= WriteEntityText(f, "%sCenter %.0f %.0f %.0f\n", s, Center[0], Center[1], Center[2]);
    ok &= WriteEntityText(f, "%sRadius %G\n", s, Radius);
    // The && leaves out the list when its keyword could not be written, and ok then records the
    // failure.
    ok &= WriteUniverseText(f, "%sRaces ", s) && WriteFlagList(f, Races, 0, kRaceCount);
    ok &= WriteUniverseText(f, "%sTargetTypes ", s) && WriteFlagList(f, TargetTypes, 1, 30);
    return ok;
}

void UObstacle::SetVar(const char* name, float value) {
    if (KeyIs(name, "radius")) Radius = value >= 0.001f ? value : 0.001f;
}

bool UObstacle::GetVar(const char* name, float& value) {
    if (KeyIs(name, "obstacle")) value = 1;
    else if (KeyIs(name, "radius")) value = Radius;
    else return false;
    return true;
}

// ---------------------------------------------------------------- pipe

bool UPipe::Init() {
    UEntity::Init();
    typeId = kUPipe;
    return true;
}

bool UPipe::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw)) return true;
    static constexpr KeywordTable kWords({"Entry", "Exit", "ChargeTime"});
    switch (kWords.Find(kw)) {
    case kWords["Entry"]: {
        ReadFloats(r, Entry, 3);
        // The fourth number of the line, after the three coordinates; Write puts it back in the
        // same place.
        EntryValue = r->ReadSingle();
        return true;
    }
    case kWords["Exit"]: {
        ReadFloats(r, Exit, 3);
        // An Exit line carries five numbers in all: three coordinates and these two.
        ReadFloats(r, ExitValues, 2);
        return true;
    }
    case kWords["ChargeTime"]: {
        ChargeTime = r->ReadSingle();
        return true;
    }
    }
    return false;
}

bool UPipe::Write(CVFile* f, const std::string& in) {
    bool ok = UEntity::Write(f, in);
    const char* s = in.c_str();
    ok &= WriteUniverseText(f, "\n");
    ok &= WriteEntityText(f, "%sEntry %.0f %.0f %.0f  %.0f\n", s, Entry[0], Entry[1], Entry[2], EntryValue);
    ok &= WriteEntityText(f, "%sExit %.0f %.0f %.0f  %.0f %.0f\n", s, Exit[0], Exit[1], Exit[2], ExitValues[0],
                            ExitValues[1]);
    // Zero is the field's default, so leaving the line out reads back as the same value.
    if (ChargeTime > 0) ok &= WriteEntityText(f, "%sChargeTime %G\n", s, ChargeTime);
    return ok;
}

// ---------------------------------------------------------------- place

bool UPlace::Init() {
    UEntity::Init();
    typeId = kUPlace;
    return true;
}

bool UPlace::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw)) return true;
    static constexpr KeywordTable kWords({"Position", "Orientation"});
    switch (kWords.Find(kw)) {
    case kWords["Position"]: {
        ReadFloats(r, Position, 3);
        return true;
    }
    case kWords["Orientation"]: {
        float d[3];
        ReadFloats(r, d, 3);
        // The text is in degrees, so the numbers go through a local array and are converted; Write
        // turns them back with StoredToAngles.
        AnglesToStored(d, Orientation);
        return true;
    }
    }
    return false;
}

bool UPlace::Write(CVFile* f, const std::string& in) {
    bool ok = UEntity::Write(f, in);
    const char* s = in.c_str();
    float d[3];
    StoredToAngles(Orientation, d);
    ok &= WriteUniverseText(f, "\n");
    // Coordinates are rounded to whole units here, so 12.6 is written as 13, while the angles keep
    // six significant digits.
    ok &= WriteEntityText(f, "%sPosition %.0f %.0f %.0f\n", s, Position[0], Position[1], Position[2]);
    ok &= WriteEntityText(f, "%sOrientation %.6G %.6G %.6G\n", s, d[0], d[1], d[2]);
    return ok;
}

bool UPlace::GetVar(const char* name, float& value) {
    if (KeyIs(name, "position")) {
        // A script value is passed as a float, so a vector is handed over as the id of a newly
        // made VVector. Each read makes another object, and changing it does not move the place.
        value = Vars::IdOrZero(new VVector(Position[0], Position[1], Position[2]));
        return true;
    }
    if (KeyIs(name, "orientation")) {
        // Stored as a rotation value keeps it: pitch, -heading, -bank.
        value = Vars::IdOrZero(new VRotation(Orientation[0], Orientation[1], Orientation[2]));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- background image

bool UBgImage::Init() {
    UEntity::Init();
    typeId = kUBgImage;
    return true;
}

bool UBgImage::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw)) return true;
    static constexpr KeywordTable kWords({"Texture", "Color", "Blend", "Orientation", "Scale"});
    switch (kWords.Find(kw)) {
    // One byte of the array is held back for the terminating zero, which leaves 51 characters for
    // the name.
    case kWords["Texture"]: ReadBoundedString(r, Texture, sizeof Texture - 1); return true;
    case kWords["Color"]: ReadFloats(r, Color, 4); return true;
    case kWords["Blend"]: Blend = r->ReadInteger(); return true;
    case kWords["Orientation"]: {
        float d[3];
        ReadFloats(r, d, 3);
        AnglesToStored(d, Orientation);
        return true;
    }
    case kWords["Scale"]: ReadFloats(r, Scale, 2); return true;
    }
    return false;
}

bool UBgImage::Write(CVFile* f, const std::string& in) {
    bool ok = UEntity::Write(f, in);
    const char* s = in.c_str();
    float d[3];
    StoredToAngles(Orientation, d);
    ok &= WriteUniverseText(f, "\n");
    if (Texture[0]) ok &= WriteUniverseText(f, "%sTexture \"%s\"\n", s, Texture);
    // Colour and blend are written only when they differ from the field defaults, and the texture
    // only when it has a name. Changing a default in the header therefore changes what existing
    // texts mean.
    if (Color[0] != 1 || Color[1] != 1 || Color[2] != 1 || Color[3] != 1)
        ok &= WriteEntityText(f, "%sColor %G %G %G %G\n", s, Color[0], Color[1], Color[2], Color[3]);
    if (Blend != 1) ok &= WriteUniverseText(f, "%sBlend %u\n", s, static_cast<unsigned>(Blend));
    ok &= WriteEntityText(f, "%sOrientation %.6G %.6G %.6G\n", s, d[0], d[1], d[2]);
    ok &= WriteEntityText(f, "%sScale %G %G\n", s, Scale[0], Scale[1]);
    return ok;
}
