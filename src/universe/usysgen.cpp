// The planetary system generator and the editor's texture lists.
#include "universe/usysgen.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/maths/angles.h"
#include "platform/random.h"
#include "universe/ulocation.h"
#include "universe/uuniverse.h"

// Builds the lists of body, ring and background names the editor steps through, and generates
// planets, moons, asteroids and comets around a body from templates. RunSystemGenerator reads the
// template file afresh into these two tables and hands one entry to CreateBodies, which turns its
// counts into a sequence of class letters and calls CreateBody for each; CreateBody lets SetupBody
// roll the physical values and then sets the orbit. The generator picks meshes and rings from the
// same lists, so BuildTextureLists has to run first, or bodies stay without a mesh name or ring.
// Emptying the lists drops the templates too.
std::unique_ptr<SysGenEntry> PlanetTemplates[kSysGenSlots];
std::unique_ptr<SysGenEntry> MoonTemplates[kSysGenSlots];
// Indexed by class letter minus 'A'. A name with several class letters stands in several of the
// lists.
std::vector<std::string> PlanetClassLists[10];
std::vector<std::string> RingTextures, StarfieldTextures, BgImageTextures;
// Plain pointers without ownership; a hub that is deleted has to leave the list through
// ForgetQuarnHub, or NextQuarnHub could hand out a dead one.
std::vector<UQuarn*> QuarnHubs;

namespace {
// Hubs deleted while the program ends may outlive the list: defined after
// it, this guard goes first and tells ForgetQuarnHub to leave it alone.
bool g_listsAlive = true;
struct ListsGuard {
    ~ListsGuard() { g_listsAlive = false; }
} g_listsGuard;
}  // namespace

void ForgetQuarnHub(UQuarn* hub) {
    if (g_listsAlive) std::erase(QuarnHubs, hub);
}

namespace {

// Orbits are kept in astronomical units and radii in kilometres; this converts a moon's distance,
// which is rolled in radii of its planet.
constexpr float kKmPerAu = 149597870.0f;
constexpr const char* kSysGenFile = "universe\\systems\\__sysgen.ini";

// Rows A to J: smallest and largest radius in kilometres, then smallest and largest density, with
// 1 giving one Earth mass at 6378 km. The rows G to J are zero: PlanetClassOf still finds them,
// but SetupBody then rolls radius and mass 0.
const PlanetClassInfo kClasses[10] = {
    {4000, 7000, 0.7f, 1.2f},  {4000, 7000, 0.7f, 1.2f}, {2000, 5000, 0.5f, 1.5f}, {30000, 75000, 0.1f, 0.25f},
    {200, 500, 0.3f, 0.7f},    {5, 10, 0.3f, 0.7f},      {0, 0, 0, 0},             {0, 0, 0, 0},
    {0, 0, 0, 0},              {0, 0, 0, 0},
};

// A uniform fraction 0 <= x < 1.
float Rand() { return static_cast<float>(Rand15()) / 32768.0f; }

// Takes either case, so 'd' and 'D' both give 3, while PlanetClassOf and NextPlanetTexture accept
// capitals only. Callers use -1 to skip or refuse a letter.
int ClassIndex(char letter) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    return c >= 'A' && c <= 'J' ? c - 'A' : -1;
}

// ---------------------------------------------------------------- lists

// The file's name without folder and extension.
std::string BareName(const char* found) {
    std::string n = found;
    // The folder goes first, so that a dot in a folder name cannot be taken for the start of the
    // extension.
    size_t slash = n.find_last_of("\\/");
    if (slash != std::string::npos) n.erase(0, slash + 1);
    size_t dot = n.find_last_of('.');
    if (dot != std::string::npos) n.erase(dot);
    return n;
}

bool ContainsNoCase(const std::string& s, const char* part) {
    size_t n = std::strlen(part);
    // Adding n to i instead of subtracting it from the unsigned size keeps a part longer than the
    // string from wrapping around; the loop then simply doesn't run.
    for (size_t i = 0; i + n <= s.size(); ++i)
        if (strncasecmp(s.c_str() + i, part, n) == 0) return true;
    return false;
}

bool StartsNoCase(const std::string& s, const char* prefix) {
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::vector<std::string> FoundNames(const char* folder, const char* extension) {
    std::vector<std::string> out;
    if (!VDisk) return out;
    CVFindData* f = VDisk->FindFirst(folder, extension);
    if (!f) return out;
    // FindFirst already delivers the first hit, so it is handled before FindNext moves on. Folders
    // are skipped.
    do {
        if (!f->Folder) out.push_back(BareName(f->Name));
    } while (VDisk->FindNext(f));
    VDisk->FindClose(f);
    return out;
}

// Bodies keep texture and mesh names in 50 characters; a longer name could
// only be cut, so it is left out of the lists.
constexpr size_t kBodyNameMax = sizeof(UCelestial::Mesh) - 1;

// The length checked includes the folder prefix the callers put in front, since the whole entry is
// what gets copied into a body's name field.
void AddEntry(std::vector<std::string>& list, const std::string& entry) {
    if (entry.size() > kBodyNameMax) {
        LogPrint("texture list: \"%s\" is longer than %zu characters, left out", entry.c_str(), kBodyNameMax);
        return;
    }
    list.push_back(entry);
}

// "planet_<name>_<classes>" or "new_<name>_<classes>": every letter A..J in
// the parts after the name lists the body under that class.
void AddPlanet(const std::string& name) {
    size_t first = name.find('_');
    if (first == std::string::npos) return;
    std::string head = name.substr(0, first);
    if (strcasecmp(head.c_str(), "planet") != 0 && strcasecmp(head.c_str(), "new") != 0) return;
    size_t second = name.find('_', first + 1);
    if (second == first + 1 || first + 1 >= name.size()) return;  // no name part
    if (second == std::string::npos) return;                     // no class part
    // Keeps a repeated letter from listing a body twice: "planet_rock_aab" goes once into list 0
    // and once into list 1. Characters outside A..J, further underscores among them, are passed
    // over.
    bool listed[10] = {};
    for (size_t i = second + 1; i < name.size(); ++i) {
        int c = ClassIndex(name[i]);
        if (c < 0 || listed[c]) continue;
        listed[c] = true;
        AddEntry(PlanetClassLists[c], "planets\\" + name);
    }
}

int IndexOf(const std::vector<std::string>& list, const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (strcasecmp(list[i].c_str(), name) == 0) return static_cast<int>(i);
    return -1;
}

// An unknown or null current name starts at the front in both directions. Stepping back adds n - 1
// instead of subtracting 1, so the remainder never sees a negative number: with 3 entries, index 0
// goes to (0 + 2) % 3 = 2.
std::string Cycle(const std::vector<std::string>& list, const char* current, bool backwards) {
    if (list.empty()) return {};
    int i = IndexOf(list, current);
    if (i < 0) return list.front();
    int n = static_cast<int>(list.size());
    return list[static_cast<size_t>((i + (backwards ? n - 1 : 1)) % n)];
}

// ---------------------------------------------------------------- templates

// Logs a broken top level of the template file with its place.
bool TopLevelFault(CVReader* r, const char* what, const char* token) {
    LogPrint("%s(%u): %s \"%s\"; system generator templates not read", r->Name(), r->Line(), what, token);
    return false;
}

// Reads up to the block's END and calls itself for MOONS. The depth starts at 1 for a top-level
// template and bounds this recursion as well as the one that copies an entry. A repeated Class
// line overwrites its count, and a repeated MOONS block replaces the earlier one.
void ReadTemplateBlock(CVReader* r, SysGenEntry* t, int depth) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextBlockKeyword(r, tok, "END")) {
        if (KeyIs(tok, "Class")) {
            char letter[TOKEN_BUFFER_SIZE];
            r->ReadIdentifier(letter);
            int c = ClassIndex(letter[0]);
            // The count is stored under c without another check, so InputError has to leave this
            // function when the letter is outside A..J.
            if (c < 0) r->InputError("Invalid planet class");
            int32_t n = r->ReadInteger();
            if (n < 0 || n > kSysGenMaxCount) r->InputError("Invalid body count (0..%d)", kSysGenMaxCount);
            t->Counts[c] = n;
        } else if (KeyIs(tok, "SystemScale")) {
            t->SystemScale = r->ReadSingle();
        } else if (KeyIs(tok, "PlanetScale")) {
            t->PlanetScale = r->ReadSingle();
        } else if (KeyIs(tok, "Deviancy")) {
            // The file gives percent, the record holds a fraction: 20 becomes 0.2.
            t->Deviancy = r->ReadSingle() / 100.0f;
        } else if (KeyIs(tok, "MOONS")) {
            if (depth >= kSysGenMaxNesting) r->InputError("MOONS nested too deeply");
            t->Moons = std::make_unique<SysGenEntry>();
            ReadTemplateBlock(r, t->Moons.get(), depth + 1);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

// An unknown section or a bad index is logged and ends the reading with false, leaving the
// templates read so far in the tables; LoadSysGen clears them. Faults inside a template block go
// through InputError instead.
bool ReadSysGen(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextBlockKeyword(r, tok, "END")) {
        std::unique_ptr<SysGenEntry>* table = nullptr;
        if (KeyIs(tok, "PLANETS")) table = PlanetTemplates;
        else if (KeyIs(tok, "MOONS")) table = MoonTemplates;
        else return TopLevelFault(r, "unknown section", tok);
        int32_t index = r->ReadInteger();
        if (index < 0 || index >= kSysGenSlots) {
            std::snprintf(tok, sizeof tok, "%d", index);
            return TopLevelFault(r, "template index outside 0..99", tok);
        }
        table[index] = std::make_unique<SysGenEntry>();
        ReadTemplateBlock(r, table[index].get(), 1);
    }
    return true;
}

// ---------------------------------------------------------------- bodies

void SetColor(float* c, float r, float g, float b, float a) {
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}


// Relies on a deleted child taking itself off its parent's list, which makes the next one first
// and lets the loop end.
void DeleteChildren(UEntity* e) {
    while (e->children->first) delete e->children->first;
}

const SysGenRecord& DefaultRecord() {
    static const SysGenRecord r;
    return r;
}

}  // namespace

// ---------------------------------------------------------------- entries

SysGenEntry::SysGenEntry(const SysGenEntry& o) : SysGenRecord(o) {
    // Copies the nested moon templates all the way down, so that changing the copy leaves the
    // source alone.
    if (o.Moons) Moons = std::make_unique<SysGenEntry>(*o.Moons);
}

SysGenEntry& SysGenEntry::operator=(const SysGenEntry& o) {
    if (this == &o) return *this;
    static_cast<SysGenRecord&>(*this) = o;
    // The new copy is complete before the old Moons is released, so `o` may itself lie in this
    // entry's moon tree.
    Moons = o.Moons ? std::make_unique<SysGenEntry>(*o.Moons) : nullptr;
    return *this;
}

const PlanetClassInfo* PlanetClassOf(char letter) {
    return letter >= 'A' && letter <= 'J' ? &kClasses[letter - 'A'] : nullptr;
}

// ---------------------------------------------------------------- lists

void BuildTextureLists() {
    // Starting empty keeps a second call from listing everything twice.
    FreeTextureLists();
    // The companion maps are left out because their suffix would be read as classes:
    // "planet_x_a__night" would be listed under A, G, H and I.
    for (const std::string& n : FoundNames("textures\\planets\\", ".tex"))
        if (!ContainsNoCase(n, "__bump") && !ContainsNoCase(n, "__night")) AddPlanet(n);
    // Meshes get the same "planets\" prefix as textures and share their class lists, so an entry
    // alone does not tell which of the two it is.
    for (const std::string& n : FoundNames("meshes\\planets\\", ".msh")) AddPlanet(n);
    for (const std::string& n : FoundNames("textures\\planets\\rings\\", ".tex"))
        if (StartsNoCase(n, "ring_")) AddEntry(RingTextures, "planets\\rings\\" + n);
    for (const std::string& n : FoundNames("textures\\starfields\\", ".tex"))
        if (StartsNoCase(n, "starfield_")) AddEntry(StarfieldTextures, "starfields\\" + n);
    for (const std::string& n : FoundNames("textures\\bgimages\\", ".tex"))
        if (StartsNoCase(n, "bgimage_")) AddEntry(BgImageTextures, "bgimages\\" + n);
    if (Universe) {
        std::vector<UEntity*> hubs;
        Universe->CollectIf([](UEntity* e) { return e->IsKindOf(kUQuarn); }, hubs, false);
        for (UEntity* h : hubs) QuarnHubs.push_back(static_cast<UQuarn*>(h));
    }
}

void FreeTextureLists() {
    for (auto& l : PlanetClassLists) l.clear();
    RingTextures.clear();
    StarfieldTextures.clear();
    BgImageTextures.clear();
    QuarnHubs.clear();
    FreeSysGen();
}

std::string NextPlanetTexture(char letter, const char* current, bool backwards) {
    int c = letter >= 'A' && letter <= 'J' ? letter - 'A' : -1;
    if (c < 0) return {};
    return Cycle(PlanetClassLists[c], current, backwards);
}

// Unlike Cycle, this passes through "no ring": after the last texture comes an empty string, and
// an empty or unknown name leads to the first texture again.
std::string NextRingTexture(const char* current) {
    if (RingTextures.empty()) return {};
    int i = current && current[0] ? IndexOf(RingTextures, current) : -1;
    if (i < 0) return RingTextures.front();
    return static_cast<size_t>(i) + 1 < RingTextures.size() ? RingTextures[static_cast<size_t>(i) + 1] : std::string();
}

std::string NextStarfieldTexture(const char* current, bool backwards) {
    return Cycle(StarfieldTextures, current, backwards);
}

std::string NextBgImageTexture(const char* current, bool backwards) {
    return Cycle(BgImageTextures, current, backwards);
}

// Walks the list backwards and wraps from the first hub to the last: with 3 hubs, index 0 leads to
// 2, then 1, then 0. A hub not in the list gives the first one.
UQuarn* NextQuarnHub(UQuarn* hub) {
    if (QuarnHubs.empty()) return nullptr;
    for (size_t i = 0; i < QuarnHubs.size(); ++i)
        if (QuarnHubs[i] == hub) return QuarnHubs[i == 0 ? QuarnHubs.size() - 1 : i - 1];
    return QuarnHubs.front();
}

// The inner edge is fitted first because the outer one is measured against it. With radius 100,
// inner 100 and outer 130, the inner edge becomes 120 and the outer one 144. The result tells
// whether a value was changed.
bool FitRingRadii(UCelestial* b) {
    bool changed = false;
    if (b->RingInner < 1.2f * b->Radius) {
        b->RingInner = 1.2f * b->Radius;
        changed = true;
    }
    if (b->RingOuter < 1.2f * b->RingInner) {
        b->RingOuter = 1.2f * b->RingInner;
        changed = true;
    }
    return changed;
}

// ---------------------------------------------------------------- generator

void FreeSysGen() {
    for (auto& t : PlanetTemplates) t.reset();
    for (auto& t : MoonTemplates) t.reset();
}

bool LoadSysGen() {
    // Pointers to earlier templates are dead from here on, also when the file turns out to be
    // missing.
    FreeSysGen();
    std::unique_ptr<CVReader> r(VDisk ? VDisk->Open(kSysGenFile) : nullptr);
    if (!r) {
        LogPrint("system generator: \"%s\" not found", kSysGenFile);
        return false;
    }
    if (ReadSysGen(r.get())) return true;
    FreeSysGen();
    return false;
}

bool RunSystemGenerator(UCelestial* body, int index) {
    if (!body || index < 0 || index >= kSysGenSlots) return false;
    if (!LoadSysGen()) return false;
    // A sun takes its template from PLANETS, a body of another type from MOONS. The body's
    // children are untouched until CreateBodies runs, so a missing template leaves the system as
    // it was.
    const SysGenEntry* t = (body->Type == kSun ? PlanetTemplates : MoonTemplates)[index].get();
    if (!t) {
        LogPrint("system generator: no %s template %d", body->Type == kSun ? "PLANETS" : "MOONS", index);
        return false;
    }
    return CreateBodies(*t, body);
}

bool CreateBodies(const SysGenEntry& tmpl, UCelestial* body) {
    // Removes every child, not just generated ones. If a body cannot be created later on, the
    // function returns false and the bodies made until then stay.
    DeleteChildren(body);
    std::vector<char> seq;
    for (int c = 0; c < 3; ++c)
        if (tmpl.Counts[c] > 0) seq.insert(seq.end(), static_cast<size_t>(tmpl.Counts[c]), static_cast<char>('A' + c));
    // Mixes the classes with 20 random swaps. An empty sequence has to be skipped, as even index 0
    // would lie outside it.
    if (!seq.empty())
        for (int s = 0; s < 20; ++s) {
            size_t a = static_cast<size_t>(static_cast<float>(seq.size()) * Rand());
            size_t b = static_cast<size_t>(static_cast<float>(seq.size()) * Rand());
            std::swap(seq[a], seq[b]);
        }
    // Places a class D body may take over: from the fourth on, and not those of class A. The
    // displaced letter moves to the end, so A B C B A can become A B C D A B. Otherwise, in about
    // four of five cases, the D is appended.
    std::vector<size_t> candidates;
    for (size_t i = 3; i < seq.size(); ++i)
        if (seq[i] != 'A') candidates.push_back(i);
    for (int d = 0; d < tmpl.Counts[3]; ++d) {
        if (!candidates.empty() && Rand() < 0.2f) {
            size_t pos = candidates[static_cast<size_t>(static_cast<float>(candidates.size()) * Rand())];
            seq.push_back(seq[pos]);
            seq[pos] = 'D';
        } else {
            seq.push_back('D');
        }
    }
    // The order of the sequence matters: CreateBody places each planet or moon relative to the
    // outermost body already there.
    for (char letter : seq) {
        UCelestial* b = CreateBody(body, letter, &tmpl);
        if (!b) return false;
        // Bodies made around a planet are moons, so the recursion below ends after one level.
        if (b->Type != kPlanet || !tmpl.Moons) continue;
        // Works on a copy, because the counts are cut down anew for each planet.
        SysGenEntry moons(*tmpl.Moons);
        if (letter != 'D') moons.Counts[0] = moons.Counts[1] = 0;
        moons.Counts[3] = moons.Counts[5] = 0;
        for (int32_t& n : moons.Counts) {
            // Class D planets keep 50 to 100 percent of the moon counts, the others less than 30
            // percent, rounded to the nearest whole number. A count of 1 therefore always becomes
            // 0 around a planet that isn't class D.
            float f = letter == 'D' ? Rand() * 0.5f + 0.5f : Rand() * 0.3f;
            n = static_cast<int32_t>(static_cast<float>(n) * f + 0.5f);
        }
        if (!CreateBodies(moons, b)) return false;
    }
    for (int i = 0; i < tmpl.Counts[4]; ++i)
        if (!CreateBody(body, 'E', &tmpl)) return false;
    for (int i = 0; i < tmpl.Counts[5]; ++i)
        if (!CreateBody(body, 'F', &tmpl)) return false;
    // Keeps only the plain record, without the nested Moons. Coming last, it leaves the old record
    // in place when a body failed.
    body->Generator = static_cast<const SysGenRecord&>(tmpl);
    return true;
}

UCelestial* CreateBody(UEntity* parent, char letter, const SysGenRecord* tmpl) {
    if (!parent) return nullptr;
    const SysGenRecord& t = tmpl ? *tmpl : DefaultRecord();
    auto* b = new UCelestial;
    b->Init();
    // Looked up before the new body is attached, so that it cannot be found as its own neighbour.
    UCelestial* outer = OutermostBody(parent);
    b->SetParent(parent, 0);
    OrbitElements& o = b->Orbit;
    if (letter == 'U') {
        b->Type = kSun;
        b->Radius = (Rand() * 0.7f + 0.8f) * 696000.0f;
        b->Mass = (Rand() * 1.5f + 0.5f) * 333000.0f;
        b->Color = Rand() * 0.75f + 0.25f;
        // A sun below another body is a companion: its radius is doubled and it gets a wide orbit,
        // 60 to 70 times SystemScale. Without such a parent no orbit is rolled.
        if (parent->typeId == kUCelestial) {
            b->Radius *= 2;
            o.SemiMajorAxis = (Rand() * 10 + 60) * t.SystemScale;
            o.Eccentricity = Rand() * 0.1f + 0.1f;
            o.Inclination = (Rand() * 65 + 20) * kDegree;
        }
    } else {
        if (!SetupBody(b, letter, &t)) {
            delete b;
            return nullptr;
        }
        // The cast holds because SetupBody has already refused a parent that isn't a UCelestial.
        UCelestial* p = static_cast<UCelestial*>(parent);
        if (b->Type == kAsteroid) {
            o.SemiMajorAxis = (Rand() * 28 + 2) * t.SystemScale;
            o.Eccentricity = Rand() * 0.3f + 0.1f;
            o.Inclination = (Rand() * 45 + 5) * kDegree;
        } else if (b->Type == kComet) {
            o.SemiMajorAxis = (Rand() * 40 + 10) * t.SystemScale;
            o.Eccentricity = Rand() * 0.25f + 0.7f;
            o.Inclination = (Rand() * 65 + 20) * kDegree;
        } else {
            if (outer) {
                // Spacing grows by a factor: 1.3 to 1.6 times the outermost orbit, or 1.7 to 2.2
                // for class D. With the outermost body at 1.0, a class D body lands between 1.7
                // and 2.2.
                o.SemiMajorAxis = outer->Orbit.SemiMajorAxis * (letter == 'D' ? Rand() * 0.5f + 1.7f : Rand() * 0.3f + 1.3f);
            } else if (b->Type == kPlanet) {
                o.SemiMajorAxis = (Rand() * 0.5f + 0.2f) * t.SystemScale;
            } else {
                // The first moon's distance in radii of its parent: 3 to 10 for class E or around
                // a class D parent, else 10 to 30. A radius of 6000 km and f = 20 give 120000 km,
                // about 0.0008 astronomical units.
                float f = letter == 'E' || p->Class == 'D' ? Rand() * 7 + 3 : Rand() * 20 + 10;
                o.SemiMajorAxis = p->Radius * f / kKmPerAu;
            }
            // Deviancy 0 gives eccentricities of 0.01 to 0.1 and inclinations up to 5 degrees.
            // Deviancy 0.2 multiplies them by 3 and 4, so up to 0.3 and 20 degrees.
            o.Eccentricity = (Rand() * 0.09f + 0.01f) * (t.Deviancy * 10 + 1);
            o.Inclination = Rand() * 5 * kDegree * (t.Deviancy * 15 + 1);
        }
        o.AscendingNode = Rand() * 2 * kPi;
        o.ArgOfPericentre = Rand() * 2 * kPi;
        o.MeanAnomaly = Rand() * 2 * kPi;
    }
    if (!b->PrepareTree()) {
        delete b;
        return nullptr;
    }
    b->fromSystem = true;
    NameBodies(b);
    return b;
}

bool SetupBody(UCelestial* b, char letter, const SysGenRecord* tmpl) {
    const SysGenRecord& t = tmpl ? *tmpl : DefaultRecord();
    const PlanetClassInfo* cls = PlanetClassOf(letter);
    if (!b->parent || b->parent->typeId != kUCelestial || !cls) return false;
    UCelestial* p = static_cast<UCelestial*>(b->parent);
    const bool aroundSun = p->Type == kSun;
    // Around anything but a sun every class becomes a moon, E and F included.
    b->Type = !aroundSun ? kMoon : letter == 'E' ? kAsteroid : letter == 'F' ? kComet : kPlanet;

    b->Radius = (Rand() * (cls->MaxRadius - cls->MinRadius) + cls->MinRadius) * t.PlanetScale;
    // A moon may not exceed half its parent's radius; it is rolled again at 25 to 50 percent of
    // it, even below its class's minimum. Around a 6000 km planet, 4500 km becomes 1500 to 3000.
    if (b->Type == kMoon && b->Radius > p->Radius / 2) b->Radius = (Rand() * 0.25f + 0.25f) * p->Radius;
    // The radius in Earth radii, so the mass comes out in Earth masses: 12756 km gives k = 2, and
    // with density 0.5 a mass of 4.
    float k = b->Radius / 6378.0f;
    b->Mass = (Rand() * (cls->MaxDensity - cls->MinDensity) + cls->MinDensity) * k * k * k;
    b->Class = letter;
    const std::vector<std::string>& meshes = PlanetClassLists[letter - 'A'];
    b->Mesh[0] = 0;
    if (!meshes.empty()) {
        const std::string& m = meshes[static_cast<size_t>(static_cast<float>(meshes.size()) * Rand())];
        std::snprintf(b->Mesh, sizeof b->Mesh, "%s", m.c_str());
    }

    SetColor(b->RingColor, 1, 1, 1, 1);
    SetColor(b->SurfColor, 1, 1, 1, 1);
    SetColor(b->AtmosColor, 0, 0, 0, 1);
    SetColor(b->SurfSpecular, 0, 0, 0, 1);
    b->Ring[0] = 0;
    b->RingInner = b->RingOuter = 0;
    auto pale = [b] {
        // Rolled into variables first, because C++ leaves the evaluation order of call arguments
        // open; this way the same random sequence gives the same colour everywhere.
        float r = Rand() * 0.3f + 0.7f, g = Rand() * 0.3f + 0.7f, bl = Rand() * 0.7f + 0.3f;
        SetColor(b->SurfColor, r, g, bl, 1);
    };
    switch (letter) {
        case 'A': {
            float r = Rand() * 0.2f, g = Rand() * 0.3f + 0.2f, bl = Rand() * 0.1f + 0.9f;
            SetColor(b->AtmosColor, r, g, bl, 1);
            float f = Rand() * 0.15f + 0.8f;
            // Moves each atmosphere channel the fraction f of the way to white: 0.2 with f = 0.9
            // gives 0.92.
            for (int i = 0; i < 3; ++i) b->SurfSpecular[i] = b->AtmosColor[i] + (1 - b->AtmosColor[i]) * f;
            b->SurfSpecular[3] = 1;
            break;
        }
        case 'B': {
            pale();
            float r = Rand(), g = Rand(), bl = Rand();
            SetColor(b->AtmosColor, r, g, bl, 1);
            break;
        }
        case 'C':
        case 'E': pale(); break;
        case 'D': {
            float r = Rand() * 0.5f + 0.5f, g = Rand() * 0.5f + 0.5f, bl = Rand() * 0.5f + 0.5f;
            SetColor(b->SurfColor, r, g, bl, 1);
            float s = Rand() * 0.4f + 0.3f;
            SetColor(b->AtmosColor, r * s, g * s, bl * s, 1);
            if (Rand() < 0.2f && !RingTextures.empty()) {
                const std::string& ring =
                    RingTextures[static_cast<size_t>(static_cast<float>(RingTextures.size()) * Rand())];
                std::snprintf(b->Ring, sizeof b->Ring, "%s", ring.c_str());
                // Both factors start at 1.2, the minimum that FitRingRadii enforces.
                b->RingInner = (Rand() * 0.3f + 1.2f) * b->Radius;
                b->RingOuter = (Rand() * 0.6f + 1.2f) * b->RingInner;
                float rr = Rand() * 0.5f + 0.5f, rg = Rand() * 0.5f + 0.5f, rb = Rand() * 0.5f + 0.5f;
                SetColor(b->RingColor, rr, rg, rb, Rand() * 0.3f + 0.7f);
            }
            break;
        }
        case 'F': {
            float s = Rand() * 0.7f + 0.3f;
            SetColor(b->SurfColor, s, s, s, 1);
            break;
        }
        default: break;
    }

    // Classes A and B turn in 20 to 30 hours, the others in 5 to 40; the period is stored in days.
    float hours = letter == 'A' || letter == 'B' ? Rand() * 10 + 20 : Rand() * 35 + 5;
    b->RotationPeriod = hours / 24;
    b->PeriodMultiplier = 10;
    b->Obliquity = (Rand() * 15 + 15) * kDegree;
    // One body in ten has its axis turned over by half a turn, so 15 to 30 degrees become 195 to
    // 210.
    if (Rand() < 0.1f) b->Obliquity += kPi;
    b->RotationOffset = Rand() * 2 * kPi;
    b->LongOfRotationAxis = Rand() * 2 * kPi;
    b->PrecessionRate = (Rand() * 0.00007f + 0.00003f) * kDegree;
    return true;
}

void ResetGeneratorRecord(UCelestial* body) { body->Generator = SysGenRecord{}; }
