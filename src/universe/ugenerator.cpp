// The asteroid generator.
#include "universe/ugenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "basic/mesh/dmesh.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "platform/random.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

namespace {

// Builds asteroid scenes and defines the small location classes that use them. Preparing an
// asteroid field that has no scene below it leads through MakeAsteroidScene and
// TryMakeAsteroidScene to Generate, which picks a class for each asteroid, measures that class's
// mesh, tries random positions and keeps the ships that fit. Two settings are shared by all runs:
// the radius function and the battle hooks. The hooks must be installed before a battle is passed
// to Generate. RegisterGeneratorClasses has to run before data files can name these classes.
AsteroidRadiusFunction g_radius = nullptr;
AsteroidBattleHooks g_battle;

// Radii of the classes met in one run: each mesh is measured once.
using RadiusMemo = std::map<const UShipClass*, float>;

// Failed measurements are remembered too, so a class with a broken mesh is read and logged once
// per run. The memo belongs to one Generate call.
float RadiusOf(const UShipClass* c, RadiusMemo& memo) {
    auto it = memo.find(c);
    if (it != memo.end()) return it->second;
    float r = g_radius ? g_radius(c) : MeshFileRadius(c);
    memo[c] = r;
    return r;
}

float Distance(const Vector3& a, const Vector3& b) {
    float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

// Null brings back measuring from the mesh file.
void SetAsteroidRadiusFunction(AsteroidRadiusFunction f) { g_radius = f; }
// The struct is copied, so the caller's need not outlive the call; a default-constructed one
// clears both hooks.
void SetAsteroidBattleHooks(const AsteroidBattleHooks& hooks) { g_battle = hooks; }

float MeshFileRadius(const UShipClass* c) {
    if (!c || !c->Mesh[0]) {
        LogPrint("asteroid class %d: no mesh", c ? c->ID : -1);
        return -1;
    }
    char file[sizeof c->Mesh + 8];
    std::snprintf(file, sizeof file, "%s.msh", c->Mesh);
    // Without a virtual disk the reader stays null and the class is reported like one whose file
    // is missing.
    std::unique_ptr<CVReader> r(VDisk ? VDisk->Open(file, "meshes\\") : nullptr);
    if (!r || !r->IsLoaded()) {
        LogPrint("asteroid class %d: mesh \"%s\" not found", c->ID, c->Mesh);
        return -1;
    }
    MshFileData data;
    std::string why;
    if (!MshParse(r->Data(), r->Size(), &data, &why)) {
        LogPrint("asteroid class %d: mesh \"%s\": %s", c->ID, c->Mesh, why.c_str());
        return -1;
    }
    // Only the geometry is wanted: a mesh without device and textures.
    for (MshPart& p : data.Parts)
        for (MshLevel& l : p.Levels)
            for (MshBatch& b : l.Batches) b.Texture[0] = 0;
    DMesh* mesh = new DMesh;
    float radius = mesh->Build(data, nullptr) ? mesh->CornerDistance : -1;
    delete mesh;
    if (radius < 0) LogPrint("asteroid class %d: mesh \"%s\" cannot be built", c->ID, c->Mesh);
    return radius;
}

// The exact type id is tested before the casts, and a ship that has no class yet counts as no
// asteroid.
bool IsAsteroidShip(UEntity* e) {
    return e && e->typeId == kUShip && static_cast<UShip*>(e)->Class && static_cast<UShip*>(e)->Class->Behaviour == 4;
}

// Count is the number of asteroids tried, not promised: one that finds no room is dropped and the
// result is still true. The order of random draws (class, position, orientation) is part of the
// result, so an added, removed or moved draw changes the field a seed gives.
bool UAsteroidGenerator::Generate(UEntity* scene, TScene* battle, uint8_t value, std::vector<UShip*>* out,
                                  const char* prefix) {
    // The hooks are the running battle's (InstallBattleHooks,
    // tactics/scene/tscenehooks.cpp, while a TScene lives): the battle
    // passed in is that scene, so the fallbacks serve only the universe
    // tests.
    if (!scene && battle) {
        if (!g_battle.Location) LogPrint("asteroids in a battle: the battle's location is not built yet");
        else scene = g_battle.Location(battle);
    }
    if (!scene) return false;
    // Checked before any ship is made, so a missing hook leaves the scene untouched.
    if (battle && !g_battle.AddShip) {
        LogPrint("asteroids in a battle: adding battle ships is not built yet");
        return false;
    }
    if (!prefix) prefix = "";
    RadiusMemo memo;
    struct Placed {
        Vector3 pos;
        float radius;
    };
    std::vector<Placed> placed;
    std::vector<UEntity*> existing;
    // Asteroids already in the scene, at any depth, count as obstacles, so a second run keeps
    // clear of the first. One that cannot be measured ends the run before anything is placed.
    for (UEntity* c = scene->children->first; c; c = c->next) c->CollectIf(IsAsteroidShip, existing, true);
    for (UEntity* e : existing) {
        float r = RadiusOf(static_cast<UShip*>(e)->Class, memo);
        if (r < 0) return false;
        placed.push_back({static_cast<UShip*>(e)->Position, r});
    }
    // Held to 0..8, the size of the Spheres array.
    const int spheres = NumSpheres < 0 ? 0 : NumSpheres > 8 ? 8 : NumSpheres;
    for (int i = 1; i <= Count; ++i) {
        UShip* ship = new UShip;
        if (!ship->Init()) {
            delete ship;
            return false;
        }
        ship->SetParent(scene, 0);
        // Worked out in doubles: a range or exponent from a field's data
        // must not overflow, and a class outside the range (an exponent
        // not above 0) is out of range like one outside the class table.
        const double span = static_cast<double>(MaxClass) - MinClass + 1;
        // With classes 105 to 130 the span is 26. A fraction of 0.5 gives 13 + 105 = 118 at
        // exponent 1, but 6 + 105 = 111 at exponent 2: exponents above 1 favour classes near
        // MinClass.
        const double pick = std::trunc(span * std::pow(static_cast<double>(Rand15Fraction()), ClassExponent)) + MinClass;
        // A NaN fails both comparisons, so the cast to int below sees only values that fit.
        const bool inRange = pick >= std::min(MinClass, MaxClass) && pick <= std::max(MinClass, MaxClass);
        if (!inRange || !ship->SetClass(static_cast<int>(pick))) {
            delete ship;
            return false;
        }
        char name[80];
        // The number is that of the try, padded to at least three digits ("Ast.007", "Ast.1000");
        // dropped asteroids leave gaps in the numbering.
        std::snprintf(name, sizeof name, "%s%03u", prefix, static_cast<unsigned>(i));
        ship->SetName(name);
        float radius = RadiusOf(ship->Class, memo);
        if (radius < 0) {
            delete ship;
            return false;
        }
        bool found = false;
        Vector3 p{0, 0, 0};
        for (int t = 0; t < 20 && !found; ++t) {
            // Maps 0 to -1 and 16384 to 0. The braces guarantee that x, y and z are drawn in this
            // order.
            Vector3 u{Rand15() * 2.0f / 32768.0f - 1, Rand15() * 2.0f / 32768.0f - 1, Rand15() * 2.0f / 32768.0f - 1};
            // Keeps the points of the cube that lie in the unit ball, a little over half of them;
            // scaling by HalfSize then makes the ball an ellipsoid. A rejected point still uses up
            // one of the twenty tries.
            if (u.x * u.x + u.y * u.y + u.z * u.z > 1) continue;
            p = {u.x * HalfSize.x + Center.x, u.y * HalfSize.y + Center.y, u.z * HalfSize.z + Center.z};
            bool ok = true;
            // The asteroid's own radius is added so that its whole bounding sphere stays outside.
            // Spacing applies only between asteroids: radii 100 and 300 at Spacing 1.5 need
            // centres 600 apart.
            for (int s = 0; s < spheres && ok; ++s) ok = Distance(p, Spheres[s].Pos) >= Spheres[s].Radius + radius;
            for (size_t k = 0; k < placed.size() && ok; ++k)
                ok = Distance(p, placed[k].pos) >= Spacing * (radius + placed[k].radius);
            found = ok;
        }
        // No room is not an error; a crowded field just ends up with fewer asteroids.
        if (!found) {
            delete ship;
            continue;
        }
        ship->Position = p;
        ship->Orientation = {Rand15Fraction() * kPi - kPi / 2, Rand15Fraction() * 2 * kPi - kPi, Rand15Fraction() * 2 * kPi - kPi};
        // Prepared only now, with class, name, position and orientation already set.
        if (!ship->PrepareTree()) {
            delete ship;
            return false;
        }
        placed.push_back({p, radius});
        if (battle && !g_battle.AddShip(battle, ship, value)) return false;
        if (out) out->push_back(ship);
    }
    return true;
}

// ---------------------------------------------------------------- small locations

bool UNavPoint::Init() {
    ULocation::Init();
    // Set after the base Init, so that the exact class replaces whatever id the base left.
    typeId = kUNavPoint;
    Radius = 100;
    Color[0] = Color[1] = Color[2] = Color[3] = 1;
    return true;
}

// The base class gets the word first; false hands it back to the caller, which tries nested
// sections.
bool UNavPoint::ReadKeyword(CVReader* r, const char* kw) {
    if (ULocation::ReadKeyword(r, kw)) return true;
    if (!KeyIs(kw, "Color")) return false;
    r->ReadRGB(Color, false);
    // The file holds three components, so the fourth is set here, and Write leaves it out.
    Color[3] = 1;
    return true;
}

bool UNavPoint::Write(CVFile* f, const std::string& in) {
    bool ok = ULocation::Write(f, in);
    ok &= WriteEntityText(f, "\n%sColor %G %G %G\n", in.c_str(), Color[0], Color[1], Color[2]);
    return ok && !f->Failed();
}

bool USpyProbe::Init() {
    UArtificial::Init();
    typeId = kUSpyProbe;
    return true;
}

bool UAsteroidScene::Init() {
    UEntity::Init();
    typeId = kUAsteroidScene;
    return true;
}

bool UAsteroidField::Init() {
    ULocation::Init();
    typeId = kUAsteroidField;
    FogColor[0] = 0.5f;
    FogColor[1] = 0.6f;
    FogColor[2] = 0.7f;
    FogColor[3] = 1;
    return true;
}

bool UAsteroidField::Prepare() {
    if (!ULocation::Prepare()) return false;
    bool has = false;
    // Searches whole subtrees, so a field that already has a scene, such as one read from a file,
    // keeps it and no second one is generated.
    for (UEntity* c = children->first; c && !has; c = c->next)
        has = c->FindFirst([](UEntity* e) { return e->typeId == kUAsteroidScene; }, true) != nullptr;
    if (!has) MakeAsteroidScene(this)->SetParent(this, 0);
    return true;
}

bool UAsteroidField::ReadKeyword(CVReader* r, const char* kw) {
    if (ULocation::ReadKeyword(r, kw)) return true;
    static constexpr KeywordTable kWords({"Radii", "Classes", "Density", "Surface", "Background"});
    switch (kWords.Find(kw)) {
    case kWords["Radii"]: {
        for (float& v : Radii) v = r->ReadSingle();
        return true;
    }
    case kWords["Classes"]: {
        Classes[0] = r->ReadInteger();
        Classes[1] = r->ReadInteger();
        ClassExponent = r->ReadSingle();
        return true;
    }
    case kWords["Density"]: {
        // The number of asteroids to try: more than a field can hold would
        // keep the generator placing (and failing to place) for hours.
        double d = r->ReadFloat();
        // Written as a negated range so that NaN is refused as well.
        if (!(d >= 0 && d <= kMaxAsteroidDensity)) r->InputError("Invalid asteroid density");
        Density = static_cast<float>(d);
        return true;
    }
    case kWords["Surface"]: {
        Surface = r->ReadInteger();
        return true;
    }
    case kWords["Background"]: {
        // One byte is kept for the terminator, which leaves 259 characters.
        ReadBoundedString(r, Background, sizeof Background - 1);
        return true;
    }
    }
    return false;
}

bool UAsteroidField::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = ULocation::Write(f, in);
    ok &= WriteEntityText(f, "\n%sRadii %G %G %G\n%sClasses %u %u %G\n%sDensity %G\n%sBackground \"%s\"\n", s,
                            Radii[0], Radii[1], Radii[2], s, static_cast<unsigned>(Classes[0]),
                            static_cast<unsigned>(Classes[1]), ClassExponent, s, Density, s, Background);
    // Left out when zero, which is also the value a field has when the keyword is absent.
    if (Surface) ok &= WriteUniverseText(f, "%sSurface %u\n", s, static_cast<unsigned>(Surface));
    return ok && !f->Failed();
}

UAsteroidScene* MakeAsteroidScene(UAsteroidField* field) {
    UAsteroidScene* scene = TryMakeAsteroidScene(field);
    QASSERT_AT(scene != nullptr, "G.Generate(S)", "ugenerator.cpp", 0);
    return scene;
}

UAsteroidScene* TryMakeAsteroidScene(UAsteroidField* field) {
    UAsteroidScene* scene = new UAsteroidScene;
    if (!scene->Init()) {
        delete scene;
        return nullptr;
    }
    UAsteroidGenerator g;
    // A density set outside the file reader is held to the same range.
    const float density = field->Density;
    // NaN and negative densities give no asteroids; 150.9 gives 150, and the cap is applied before
    // the conversion to an integer.
    g.Count = density >= 0 ? static_cast<int32_t>(std::min(density, kMaxAsteroidDensity)) : 0;
    g.MinClass = field->Classes[0];
    g.MaxClass = field->Classes[1];
    g.ClassExponent = field->ClassExponent;
    g.HalfSize = {40000, 40000, 40000};
    g.Spacing = 1;
    g.NumSpheres = 1;
    // The sphere keeps its default position, the scene's origin. Without a universe its radius is
    // 0, and an asteroid then only keeps its own radius away from the centre.
    g.Spheres[0].Radius = Universe ? Universe->RangeBands[2].limit : 0;
    // One failed asteroid discards the whole scene, so a partly filled one is never returned.
    if (!g.Generate(scene, nullptr, "Ast.")) {
        delete scene;
        return nullptr;
    }
    return scene;
}

namespace {
// UEntityFactory is a plain function pointer, so each class gets its own instance of this
// template. The object is returned before its Init has run.
template <class T>
UEntity* MakeEntity() {
    return new T;
}
}  // namespace

void RegisterGeneratorClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEntityClass("NAVPOINT", MakeEntity<UNavPoint>);
    RegisterEntityClass("SPYPROBE", MakeEntity<USpyProbe>);
    RegisterEntityClass("ASTEROIDSCENE", MakeEntity<UAsteroidScene>);
    RegisterEntityClass("ASTEROIDFIELD", MakeEntity<UAsteroidField>);
}
