// Star systems and celestial bodies: keywords, derived values and naming.
#include "universe/usystem.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/maths/angles.h"
#include "platform/paths.h"
#include "universe/uuniverse.h"

namespace {


// Files give percent and memory holds a fraction: 25 is stored as 0.25, and Write multiplies by
// 100 again.
void ReadSystemPercent(CVReader* r, float* out) { *out = r->ReadSingle() / 100.0f; }
// Exact comparison is enough here, because Write only asks whether a colour still holds the values
// that reading "Type" puts there.
bool IsWhite(const float* c) { return c[0] == 1 && c[1] == 1 && c[2] == 1 && c[3] == 1; }
bool IsBlack(const float* c) { return c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 1; }
void SetSystemColor(float* c, float r, float g, float b, float a) {
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

// The shortest of 15 or 17 significant digits that reads back as the same
// double (a day number such as 2451545.5 needs more than six). The reader
// knows no "INF" or "NAN": those become the largest number and 0.
std::string DoubleText(double v) {
    if (std::isnan(v)) v = 0;
    if (std::isinf(v)) v = v > 0 ? DBL_MAX : -DBL_MAX;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    // 2451545.5 survives 15 digits and stays short; the sum 0.1 + 0.2 does not, and is written as
    // 0.30000000000000004.
    if (std::strtod(buf, nullptr) != v) std::snprintf(buf, sizeof buf, "%.17G", v);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------- system

bool USystem::Init() {
    UEntity::Init();
    typeId = kUSystem;
    if (Universe) SetParent(Universe, 0);
    return true;
}

bool USystem::Prepare() {
    // Zero counts as "not given", so a density of 0.2 with no hiding value gives a hiding of 0.2.
    // An explicit "FogHiding 0" ends up the same way.
    if (FogHiding == 0) FogHiding = FogDensity;
    return true;
}

bool USystem::ReadKeyword(CVReader* r, const char* kw) {
    // The base class looks at the keyword first, so a word it accepts never reaches the table
    // below.
    if (UEntity::ReadKeyword(r, kw)) return true;
    static constexpr KeywordTable kWords({"FileName", "CatalogID", "Position", "Roll", "Background",
                                          "NumStars", "FogColor", "FogDensity", "FogHiding", "IdealCamPos",
                                          "VisibleOnStarmap", "Closed"});
    // Find turns the word into its table position at run time, and the case labels are the same
    // positions as constants. A new keyword needs both a table entry and a case.
    switch (kWords.Find(kw)) {
    case kWords["FileName"]:
        // The editor writes the system back to this name: it must stay
        // inside the game folder.
        ReadBoundedString(r, FileName, sizeof FileName - 1);
        if (IsRootedName(FileName) || HasParentStep(FileName)) r->InputError("Invalid file name");
        return true;
    case kWords["CatalogID"]: ReadBoundedString(r, CatalogID, sizeof CatalogID - 1); return true;
    case kWords["Position"]: for (float& p : Position) p = r->ReadSingle(); return true;
    // Angles are degrees in the file and radians in memory; Write divides by the same factor.
    case kWords["Roll"]: Roll = r->ReadSingle() * kDegree; return true;
    case kWords["Background"]:
        for (float& b : Background) b = r->ReadSingle();
        return true;
    // The limit keeps the unsigned value inside the signed field, so the cast cannot turn it
    // negative.
    case kWords["NumStars"]: NumStars = static_cast<int32_t>(r->ReadUnsigned(INT32_MAX)); return true;
    case kWords["FogColor"]: {
        r->ReadRGB(FogColor, false);
        // The file holds three components only, so the fourth is set here.
        FogColor[3] = 1;
        return true;
    }
    case kWords["FogDensity"]: ReadSystemPercent(r, &FogDensity); return true;
    case kWords["FogHiding"]: ReadSystemPercent(r, &FogHiding); return true;
    case kWords["IdealCamPos"]: {
        for (int i = 0; i < 3; ++i) IdealCamPos[i] = r->ReadSingle();
        IdealCamPos[3] = r->ReadSingle() * kDegree;
        return true;
    }
    // A bare word without a value. Nothing in the file can set the flag to false, so Write leaves
    // the line out when it is not set.
    case kWords["VisibleOnStarmap"]: VisibleOnStarmap = true; return true;
    case kWords["Closed"]: Closed = true; return true;
    }
    return false;
}

// Writes what ReadKeyword reads, each line starting with the indentation text `in`. Results are
// gathered in ok, so a failed line does not stop the later ones but still makes the result false.
bool USystem::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = UEntity::Write(f, in) && WriteUniverseText(f, "\n");
    // Bit 2 of the save mode leaves the name out. SaveFile sets it (7 & 2 is not 0), and
    // LoadSystemFile fills the name in from the path when the file is read again.
    if (!(EntitySaveMode & 2)) ok &= WriteUniverseText(f, "%sFileName \"%s\"\n", s, FileName);
    ok &= WriteUniverseText(f, "%sCatalogID \"%s\"\n", s, CatalogID);
    ok &= WriteEntityText(f, "%sPosition %G %G %G\n", s, Position[0], Position[1], Position[2]);
    // Six digits hide the rounding of the trip through radians, so an angle entered as 30 is
    // written as 30 and not as 29.99999.
    ok &= WriteEntityText(f, "%sRoll %.6G\n", s, Roll / kDegree);
    ok &= WriteUniverseText(f, "%sBackground", s);
    // Eight numbers on one line; the wider gap before the fifth only splits them into two groups
    // of four for the eye.
    for (int i = 0; i < 8; ++i) ok &= WriteEntityText(f, i == 4 ? "  %G" : " %G", Background[i]);
    ok &= WriteUniverseText(f, "\n%sNumStars %u\n", s, static_cast<unsigned>(NumStars));
    // The three fog lines stand or fall together: with a density of 0, neither colour nor hiding
    // is saved.
    if (FogDensity > 0) {
        ok &= WriteEntityText(f, "%sFogColor %G %G %G\n", s, FogColor[0], FogColor[1], FogColor[2]);
        ok &= WriteEntityText(f, "%sFogDensity %G\n%sFogHiding %G\n", s, FogDensity * 100, s, FogHiding * 100);
    }
    ok &= WriteEntityText(f, "%sIdealCamPos %G %G %G  %G\n", s, IdealCamPos[0], IdealCamPos[1], IdealCamPos[2],
                            IdealCamPos[3] / kDegree);
    if (VisibleOnStarmap) ok &= WriteUniverseText(f, "%sVisibleOnStarmap\n", s);
    if (Closed) ok &= WriteUniverseText(f, "%sClosed\n", s);
    return ok && !f->Failed();
}

bool USystem::SaveFile() {
    // A failed write is reported to the editor instead of being lost.
    EntitySaveMode = 7;
    // The save mode is global and read by the Write methods, so it has to be set before this call
    // and stay set for the hubs below.
    bool ok = SaveEntityFile(FileName);
    if (!ok) LogPrint("writing star system file \"%s\" failed", FileName);
    std::vector<UEntity*> hubs;
    // Hubs are collected from the whole universe, not from this system, so saving one system also
    // saves changed hubs elsewhere.
    if (Universe) Universe->CollectByType(kUQuarn, hubs);
    for (UEntity* h : hubs) {
        UQuarn* q = static_cast<UQuarn*>(h);
        // A hub's file also holds its gates and what hangs below them, so a change in any of these
        // makes the hub due for writing.
        bool changed = q->modified;
        for (UQuarnGate* g : q->Gates)
            changed |= g->modified || g->FindFirst([](UEntity* e) { return e->modified; }, false);
        if (!changed) continue;
        // A hub that could not be written stays modified for the next try.
        if (q->SaveEntityFile(q->FileName.c_str())) {
            q->modified = false;
        } else {
            LogPrint("writing hub file \"%s\" failed", q->FileName.c_str());
            ok = false;
        }
    }
    // There is no early return above, so the mode goes back to 0 after a failure as well.
    EntitySaveMode = 0;
    return ok;
}

// ---------------------------------------------------------------- celestial

bool UCelestial::Init() {
    ULocation::Init();
    typeId = kUCelestial;
    return true;
}

int UCelestial::LocationKind() {
    switch (Type) {
        case kSun: return 4;
        // A ring texture name is what makes a planet a ringed one; the ring radii are not looked
        // at.
        case kPlanet: return Ring[0] ? 6 : 5;
        case kMoon: return 7;
        case kAsteroid: return 9;
        case kComet: return 8;
        default: return 5;
    }
}

// Fills in values that are still 0, which stands for "not given"; values from the file are kept.
// The order matters: gravity needs the mass found just before it.
void UCelestial::ComputeDerivedValues() {
    float k = Radius / 6378.0f;
    // Mass grows with the cube of the radius. A radius of 12756 gives k = 2, so mass 8 * 0.5 = 4
    // and then gravity 4 / 4 = 1.
    if (Mass == 0) Mass = k * k * k * 0.5f;
    // The test on k avoids a division by zero for a body without a radius, whose gravity then
    // stays 0.
    if (Gravity == 0 && k > 0) Gravity = Mass / (k * k);
    // The parent's mass is taken as it stands now, so a mass that the parent has yet to derive
    // would still count as 0 here.
    if (parent && parent->typeId == kUCelestial) Orbit.DerivePeriod(static_cast<UCelestial*>(parent)->Mass);
    // A radius of 696000 gives a size of 0.8, and other radii scale in proportion.
    if (Type == kSun && Size == 0) Size = Radius / 696000.0f * 0.8f;
}

bool UCelestial::Prepare() {
    // Must come before the rotation step below, which copies the orbit period that may be derived
    // here.
    ComputeDerivedValues();
    if (!ULocation::Prepare()) return false;
    // A period of 0 locks the body to its orbit, one turn per revolution. The multiplier must be 1
    // for that, as the default of 10 would make the turn ten times as long. The flag tells Write
    // that the period was derived and not given.
    if (Type != kSun && RotationPeriod == 0) {
        RotationPeriod = Orbit.Period;
        PeriodMultiplier = 1;
        RotationFromOrbit = true;
    }
    return true;
}

void UCelestial::Update() {
    ULocation::Update();
    // Suns keep the Rotation they have; the rotation fields are not used for them.
    if (Type == kSun) return;
    // The rotation record's fields in their order: the day (period times
    // multiplier, one turn each, started at the offset), the tilt, and the
    // axis turning from its longitude at the precession rate.
    RotationElements rot;
    rot.Precession0 = RotationPeriod;
    rot.Precession1 = PeriodMultiplier;
    rot.AxisLongitude = RotationOffset;
    rot.Epoch = RotationEpoch;
    rot.Obliquity = Obliquity;
    rot.SpinPhase = LongOfRotationAxis;
    rot.SpinRate = PrecessionRate;
    // Without a universe there is no calendar, and the body is shown as it stands at time 0.
    Rotation = rot.MatrixAtTime(Universe ? Universe->Cal.positionTime : 0.0);
}

bool UCelestial::ReadKeyword(CVReader* r, const char* kw) {
    if (ULocation::ReadKeyword(r, kw)) return true;
    char buf[TOKEN_BUFFER_SIZE];
    static constexpr KeywordTable kWords({"Type", "SurfaceColony", "Mass", "Gravity", "Color", "Size",
                                          "Class", "Mesh", "SurfColor", "SurfSpecular", "AtmosColor",
                                          "NoNightSide", "Ring", "RingColor", "AuxMesh", "RotationPeriod",
                                          "DayLength", "RotationOffset", "RotPos", "RotationEpoch",
                                          "Obliquity", "LongOfRotationAxis", "PrecessionRate",
                                          "Orientation"});
    switch (kWords.Find(kw)) {
    // "Type" also sets defaults, so it has to come before the keywords it touches: a mass given
    // earlier for a sun, or a colour or period given earlier for another body, would be
    // overwritten. Write puts it ahead of them.
    case kWords["Type"]: {
        Type = r->ReadInteger();
        if (Type == kSun) {
            Mass = 333000;
            Color = 0.75f;
        } else {
            SetSystemColor(SurfColor, 1, 1, 1, 1);
            SetSystemColor(RingColor, 1, 1, 1, 1);
            SetSystemColor(SurfSpecular, 0, 0, 0, 1);
            SetSystemColor(AtmosColor, 0, 0, 0, 1);
            // One day times ten: a body whose file gives no period turns once in ten days.
            RotationPeriod = 1;
            PeriodMultiplier = 10;
        }
        return true;
    }
    case kWords["SurfaceColony"]: SurfaceColony = true; return true;
    case kWords["Mass"]: Mass = r->ReadSingle(); return true;
    case kWords["Gravity"]: Gravity = r->ReadSingle(); return true;
    case kWords["Color"]: Color = r->ReadSingle(); return true;
    case kWords["Size"]: Size = r->ReadSingle(); return true;
    case kWords["Class"]: {
        r->ReadIdentifier(buf);
        // Only the first letter counts, in upper case, so "b" becomes 'B'. The cast is needed
        // because toupper is undefined for negative char values.
        Class = static_cast<char>(std::toupper(static_cast<unsigned char>(buf[0])));
        return true;
    }
    case kWords["Mesh"]: ReadBoundedString(r, Mesh, sizeof Mesh - 1); return true;
    case kWords["SurfColor"]: {
 r->ReadRGB(SurfColor, false); SurfColor[3] = 1;
        return true;
    }
    case kWords["SurfSpecular"]: {
 r->ReadRGB(SurfSpecular, false); SurfSpecular[3] = 1;
        return true;
    }
    case kWords["AtmosColor"]: {
 r->ReadRGB(AtmosColor, false); AtmosColor[3] = 1;
        return true;
    }
    case kWords["NoNightSide"]: NoNightSide = true; return true;
    case kWords["Ring"]: {
        RingInner = r->ReadSingle();
        RingOuter = r->ReadSingle();
        ReadBoundedString(r, Ring, sizeof Ring - 1);
        return true;
    }
    case kWords["RingColor"]: r->ReadRGBA(RingColor, false); return true;
    case kWords["AuxMesh"]: {
        ReadBoundedString(r, AuxMesh, sizeof AuxMesh - 1);
        AuxParam = r->ReadSingle();
        return true;
    }
    case kWords["RotationPeriod"]:
    case kWords["DayLength"]: {
        // Hours in the file, days in memory: 48 becomes 2. A 0 stays 0 here and is turned into the
        // orbit lock by Prepare.
        RotationPeriod = r->ReadSingle() / 24;
        RotationFromOrbit = false;
        return true;
    }
    case kWords["RotationOffset"]:
    case kWords["RotPos"]:
        RotationOffset = r->ReadSingle() * kDegree;
        return true;
    // Not read as a single: near 2451545 single precision moves in steps of a quarter day. Write
    // uses DoubleText for the same reason.
    case kWords["RotationEpoch"]: RotationEpoch = r->ReadFloat(); return true;
    case kWords["Obliquity"]: Obliquity = r->ReadSingle() * kDegree; return true;
    case kWords["LongOfRotationAxis"]:
        LongOfRotationAxis = r->ReadSingle() * kDegree;
        return true;
    case kWords["PrecessionRate"]: PrecessionRate = r->ReadSingle() * kDegree; return true;
    // A combined form for two of the fields above, longitude first. The third number is read and
    // dropped so that the reader moves past it. Write uses the separate keywords instead.
    case kWords["Orientation"]: {
        LongOfRotationAxis = r->ReadSingle() * kDegree;
        Obliquity = r->ReadSingle() * kDegree;
        r->ReadFloat();
        return true;
    }
    }
    return false;
}

bool UCelestial::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = ULocation::Write(f, in) && WriteUniverseText(f, "\n");
    ok &= WriteEntityText(f, "%sType %u\n%sMass %G\n%sGravity %G\n", s, static_cast<unsigned>(Type), s, Mass, s, Gravity);
    // The colony flag is read from the file, so it is written back too.
    if (SurfaceColony) ok &= WriteUniverseText(f, "%sSurfaceColony\n", s);
    // A sun ends here, so its class, mesh, ring and rotation values are not saved.
    if (Type == kSun) return ok && WriteEntityText(f, "%sColor %G\n%sSize %G\n", s, Color, s, Size) && !f->Failed();
    if (Class) ok &= WriteUniverseText(f, "%sClass %c\n", s, Class);
    ok &= WriteUniverseText(f, "%sMesh \"%s\"\n", s, Mesh);
    // Colours equal to the defaults are left out, since reading "Type" sets those same defaults
    // again.
    if (!IsWhite(SurfColor)) ok &= WriteEntityText(f, "%sSurfColor %G %G %G\n", s, SurfColor[0], SurfColor[1], SurfColor[2]);
    if (!IsBlack(SurfSpecular))
        ok &= WriteEntityText(f, "%sSurfSpecular %G %G %G\n", s, SurfSpecular[0], SurfSpecular[1], SurfSpecular[2]);
    if (!IsBlack(AtmosColor)) ok &= WriteEntityText(f, "%sAtmosColor %G %G %G\n", s, AtmosColor[0], AtmosColor[1], AtmosColor[2]);
    if (NoNightSide) ok &= WriteUniverseText(f, "%sNoNightSide\n", s);
    if (Ring[0]) ok &= WriteEntityText(f, "%sRing %G %G \"%s\"\n", s, RingInner, RingOuter, Ring);
    if (!IsWhite(RingColor))
        ok &= WriteEntityText(f, "%sRingColor %G %G %G %G\n", s, RingColor[0], RingColor[1], RingColor[2], RingColor[3]);
    if (AuxMesh[0]) ok &= WriteEntityText(f, "%sAuxMesh \"%s\" %G\n", s, AuxMesh, AuxParam);
    // A body that turns once per orbit writes a period of 0, which reads
    // back as the same lock (its derived period would read back as a day
    // of its own, slowed down by the default multiplier).
    if (RotationFromOrbit) ok &= WriteUniverseText(f, "%sRotationPeriod 0\n", s);
    else if (RotationPeriod != 0) ok &= WriteEntityText(f, "%sRotationPeriod %G\n", s, RotationPeriod * 24);
    if (RotationOffset != 0) ok &= WriteEntityText(f, "%sRotationOffset %.6G\n", s, RotationOffset / kDegree);
    if (RotationEpoch != 0) ok &= WriteUniverseText(f, "%sRotationEpoch %s\n", s,
                                                    DoubleText(RotationEpoch).c_str());
    if (Obliquity != 0) ok &= WriteEntityText(f, "%sObliquity %.6G\n", s, Obliquity / kDegree);
    if (LongOfRotationAxis != 0) ok &= WriteEntityText(f, "%sLongOfRotationAxis %.6G\n", s, LongOfRotationAxis / kDegree);
    if (PrecessionRate != 0) ok &= WriteEntityText(f, "%sPrecessionRate %.6G\n", s, PrecessionRate / kDegree);
    return ok && !f->Failed();
}

// ---------------------------------------------------------------- helpers

bool HasCelestial(UEntity* system) {
    return system->FindFirst([](UEntity* e) { return e->typeId == kUCelestial; }, false) != nullptr;
}

// Looks at direct children only and returns null when none qualifies. Of several bodies with the
// same axis, the last in the list wins because of the >= below.
UCelestial* OutermostBody(UEntity* parent) {
    UCelestial* best = nullptr;
    for (UEntity* c = parent->children->first; c; c = c->next) {
        if (c->typeId != kUCelestial) continue;
        UCelestial* b = static_cast<UCelestial*>(c);
        // Bodies with a type outside this range are skipped, however far out they orbit.
        if (b->Type < kSun || b->Type > kMoon) continue;
        if (!best || b->Orbit.SemiMajorAxis >= best->Orbit.SemiMajorAxis) best = b;
    }
    return best;
}

std::string RomanNumeral(int n) {
    static const char* const kRoman[21] = {"",    "I",    "II",   "III",   "IV",  "V",   "VI",
                                           "VII", "VIII", "IX",   "X",     "XI",  "XII", "XIII",
                                           "XIV", "XV",   "XVI",  "XVII",  "XVIII", "XIX", "XX"};
    // Outside the table the number is written in digits: 20 gives "XX", 21 gives "21" and 0 gives
    // "0".
    if (n >= 1 && n <= 20) return kRoman[n];
    return std::to_string(n);
}

// Names a body after its parent and its place among siblings of the same type, then does the same
// for everything below it. Names therefore depend on the order of the children, and a body without
// a parent is left alone together with its children.
void NameBodies(UCelestial* body) {
    UEntity* p = body->parent;
    if (!p) return;
    int i = 0;
    // Counts the siblings of this type that come before the body, so i is 0 for the first one.
    for (UEntity* c = p->children->first; c && c != body; c = c->next)
        if (c->typeId == kUCelestial && static_cast<UCelestial*>(c)->Type == body->Type) ++i;
    const std::string& pn = p->Name;
    char buf[160];
    bool rename = true;
    switch (body->Type) {
        case kSun:
            // The parent sun already carries the name without a letter, so the count starts one
            // higher: the first sun below "Sol" becomes "Sol B".
            if (p->typeId == kUCelestial && static_cast<UCelestial*>(p)->Type == kSun) ++i;
            // Past "Z" the letters start again with a round number ("A1"),
            // so that every sun keeps a name of its own.
            if (i == 0) std::snprintf(buf, sizeof buf, "%s", pn.c_str());
            else if (i < 26) std::snprintf(buf, sizeof buf, "%s %c", pn.c_str(), 'A' + i);
            else std::snprintf(buf, sizeof buf, "%s %c%u", pn.c_str(), 'A' + i % 26, static_cast<unsigned>(i / 26));
            break;
        case kPlanet: std::snprintf(buf, sizeof buf, "%s %s", pn.c_str(), RomanNumeral(i + 1).c_str()); break;
        case kMoon:
            // Likewise past "z" ("a1").
            if (i < 26) std::snprintf(buf, sizeof buf, "%s%c", pn.c_str(), 'a' + i);
            else std::snprintf(buf, sizeof buf, "%s%c%u", pn.c_str(), 'a' + i % 26, static_cast<unsigned>(i / 26));
            break;
        case kAsteroid: std::snprintf(buf, sizeof buf, "%s as%02u", pn.c_str(), static_cast<unsigned>(i + 1)); break;
        case kComet: std::snprintf(buf, sizeof buf, "%s co%02u", pn.c_str(), static_cast<unsigned>(i + 1)); break;
        // Other types keep the name they have, but their children are still named below.
        default: rename = false; break;
    }
    if (rename) {
        // The buffer is longer than a name may be, so a long parent name is cut here. For a
        // shorter text this writes behind its end mark and changes nothing.
        buf[HasName::kNameMax] = 0;  // names hold at most 63 characters
        body->SetName(buf);
    }
    // Has to follow SetName, because the children build on the new name: planet "Sol III" gives
    // its first moon "Sol IIIa".
    for (UEntity* c = body->children->first; c; c = c->next)
        if (c->typeId == kUCelestial) NameBodies(static_cast<UCelestial*>(c));
}

bool LoadSystemFile(const char* path) {
    RegisterCampaignEntityClasses();
    UEntity* e = LoadEntityFile(path);
    if (!e) return false;
    // Remembers the path, which SaveFile later writes to. A file that holds another kind of entity
    // still counts as loaded, but no name is recorded.
    if (e->typeId == kUSystem) std::snprintf(static_cast<USystem*>(e)->FileName, sizeof USystem::FileName, "%s", path);
    return true;
}

bool LoadHubFile(const char* path) {
    RegisterCampaignEntityClasses();
    UEntity* e = LoadEntityFile(path);
    if (!e) return false;
    // SaveFile in USystem writes a changed hub back to this name, so it has to be set on loading.
    if (e->typeId == kUQuarn) static_cast<UQuarn*>(e)->FileName = path;
    return true;
}
