// The universe built-ins of the story family: story and mission scripts
// find campaign objects by name and change them between and during
// missions (star-map visibility, planet meshes, re-parenting, detection and
// analysis by the player's race, resource points, repair, the spare-device
// stock, devices and device types, captains' ranks and medals). Most act on
// the universe object behind the pool of the call (the current object).
#include <cstring>
#include <vector>

#include "astron/acelestial.h"
#include "astron/asystem.h"
#include "basic/core/error.h"
#include "basic/render/dutils.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "game/worldview/gvscenes.h"
#include "game/worldview/gvspace.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "universe/ulocation.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

// A null entity becomes 0, which is how the look-ups below tell a script that nothing was found.
float IdOf(UEntity* e) { return e ? IdToFloat(e->GetID()) : 0.0f; }

// The player's race as an index of the per-race flags, or -1.
int PlayersRace() {
    // Callers use the result as an index into per-race arrays, so they must test for -1 first. It
    // also comes back when no universe exists.
    const int race = Universe ? Universe->PlayersRace : -1;
    return race >= 0 && race < kRaceCount ? race : -1;
}

// The cast is unchecked, so kind must guarantee that the object really is a T. On failure the
// result is null, and callers return 0 without changing anything.
template <typename T>
T* Current(ExpElement* E, Vars* pool, int kind) {
    UEntity* e = nullptr;
    return CurrentEntityOfKind(E, pool, kind, &e) ? static_cast<T*>(e) : nullptr;
}

// A device-type number of argument i: 1..499 and defined ("Invalid device
// type").
UDeviceType* DeviceTypeParam(ExpElement* E, Vars* pool, int i) {
    int32_t n = 0;
    // The range test has to come first, because n indexes the table in the last condition. A slot
    // whose ID differs from its own index counts as undefined and is refused like a number out of
    // range.
    if (!EvalWholeInRange(E, pool, i, 1, kDeviceTypeCount - 1, &n) || !Universe ||
        Universe->DeviceTypes[n].ID != n) {
        Reject(E, pool, i, "Invalid device type");
        return nullptr;
    }
    return &Universe->DeviceTypes[n];
}

// Medal numbers start at 1 and kMedalCount itself is valid. uHasMedal indexes Medals with the
// number directly, so a change of range here must fit that array.
bool MedalParam(ExpElement* E, Vars* pool, int32_t* medal) {
    return EvalWholeInRange(E, pool, 0, 1, kMedalCount, medal) || Reject(E, pool, 0, "Invalid medal ID");
}

// A mesh name in the game's folder form ("planets\planet_mars_C"): parts
// joined by backslashes, each a safe name (no "..", drive, separator), so
// the name stays inside the mesh folder.
bool SafeMeshName(const std::string& name) {
    // For "planets\planet_mars_C" the first pass checks "planets" (characters 0 to 6) and sets
    // start to 8. The second finds no further backslash, checks "planet_mars_C" and ends the loop.
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('\\', start);
        const std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!IsSafeDataName(part.c_str(), name.size() + 1)) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// The planet the star-system view shows for a body, or null.
APlanet* ShownPlanet(UCelestial* body) {
    // Any link may be missing: no view, no system in it, or a body that the shown system does not
    // hold. The cast to ACelestial is valid only after IsCelestial, as Location_Find returns the
    // general location type.
    GVSpace* view = WorldView();
    ASystem* system = view && view->aSystem ? view->aSystem->Real() : nullptr;
    ALocation* shown = system ? system->Location_Find(body) : nullptr;
    return shown && shown->IsCelestial() ? static_cast<ACelestial*>(shown)->Planet : nullptr;
}

// ---------------------------------------------------------------- look-ups

float uGetUniverse(ExpElement*, Vars*) { return IdOf(Universe); }
float uGetStoryDepot(ExpElement*, Vars*) { return Universe ? IdOf(Universe->Story.Depot) : 0.0f; }
float uGetPlayersFleet(ExpElement*, Vars*) { return IdOf(PlayersFleet()); }

// An empty name gives 0 without a search, so it can't match an object that has no name.
float FindNamed(UEntity* root, const std::string& name) {
    return root && !name.empty() ? IdOf(root->FindByName(name.c_str())) : 0.0f;
}

float uGet(ExpElement* E, Vars* pool) { return FindNamed(Universe, EvalText(E, pool, 0)); }

// Unlike uGet, the search starts at the current object instead of the universe, so the same name
// can give different results for different callers.
float uGetC(ExpElement* E, Vars* pool) {
    UEntity* e = nullptr;
    if (!CurrentEntity(E, pool, &e)) return 0;
    return FindNamed(e, EvalText(E, pool, 0));
}

// ---------------------------------------------------------------- systems and bodies

float uShowSystem(ExpElement* E, Vars* pool) {
    auto* system = Current<USystem>(E, pool, kUSystem);
    if (!system) return 0;
    system->VisibleOnStarmap = EvalFlag(E, pool, 0);
    return 1;
}

float uSetPlanetMesh(ExpElement* E, Vars* pool) {
    auto* body = Current<UCelestial>(E, pool, kUCelestial);
    if (!body) return 0;
    // A sun is left alone, and the script gets 0 without a rejected argument.
    if (body->Type == kSun) return 0;
    // The length first: a name the field cannot hold is refused as such,
    // whatever it holds; then the name must not leave the mesh folder.
    const std::string name = EvalText(E, pool, 0);
    // The comparison is >= because the terminator needs a byte too: a 32-byte field would take at
    // most 31 characters.
    if (name.size() >= sizeof body->Mesh) return Reject(E, pool, 0, "Name too long");
    if (!SafeMeshName(name)) return Reject(E, pool, 0, "Invalid name");
    // The extra byte copies the terminator. The length test above keeps this copy within the
    // field.
    std::memcpy(body->Mesh, name.c_str(), name.size() + 1);
    // The field is written before the planet on show is told to update. A body that is not on show
    // only has its field changed.
    if (APlanet* planet = ShownPlanet(body)) planet->UpdateMesh();
    return 1;
}

float uPlanetSurfBattle(ExpElement* E, Vars* pool) {
    auto* body = Current<UCelestial>(E, pool, kUCelestial);
    if (!body) return 0;
    // The argument is evaluated before the planet is looked up, so its script expression runs even
    // when the body is not on show.
    const bool on = EvalFlag(E, pool, 0);
    APlanet* planet = ShownPlanet(body);
    if (!planet) return 0;
    // The flag is set on the view's planet and nothing is stored in the campaign body, so the call
    // returns 0 when that body is not shown.
    planet->SurfaceBattle = on ? 1 : 0;
    return 1;
}

// ---------------------------------------------------------------- tree and detection

float uSetParent(ExpElement* E, Vars* pool) {
    UEntity* child = nullptr;
    if (!CurrentEntity(E, pool, &child)) return 0;
    // A null object is a valid argument: it moves the child directly under the universe. For the
    // universe itself nothing happens, but the call still reports success.
    Vars* object = EvalObject(E, pool, 0);
    if (!object) {
        if (Universe && child != Universe) child->SetParent(Universe, 0);
        return 1;
    }
    UEntity* parent = GetEntity(object);
    if (!parent) return Reject(E, pool, 0, "Not a universe object");
    // A captain goes aboard a station's main ship, not onto the station.
    // Without a main ship the captain stays where it is (it would drop out
    // of the tree).
    if (child->IsKindOf(kUNPC) && parent->IsKindOf(kUStation)) {
        // The captain ends up as a child of the ship, so a script that later looks for the
        // captain's parent finds the main ship and not the station it passed.
        UShip* main = static_cast<UStation*>(parent)->MainShip;
        if (!main) return Reject(E, pool, 0, "Station has no main ship");
        child->SetParent(main, 0);
        return 1;
    }
    // Never under itself or its own subtree: the branch would leave the tree.
    for (UEntity* p = parent; p; p = p->parent)
        if (p == child) return Reject(E, pool, 0, "Invalid parent");
    // Reached only if the walk up from the new parent never met the child. With A above B above C,
    // moving A under C would visit C, B and then A, and be refused.
    child->SetParent(parent, 0);
    // The orbit is set after the move, when the location already has its new parent.
    if (child->IsKindOf(kULocation)) static_cast<ULocation*>(child)->PlaceOnDefaultOrbit();
    return 1;
}

float uSetDetectionLevel(ExpElement* E, Vars* pool) {
    auto* location = Current<ULocation>(E, pool, kULocation);
    if (!location) return 0;
    int32_t level = 0;
    // Both ends count, so levels 0 to 5 are accepted. Anything else is rejected and the location
    // keeps its level.
    if (!EvalWholeInRange(E, pool, 0, 0, 5, &level)) return Reject(E, pool, 0, "Invalid detection level");
    location->SetDetectionLevel(level);
    return 1;
}

// Shared body of uSetDetected and uSetIdentified: the first writes KnownBy, the second ScannedBy,
// and neither touches the other's array. Without a valid player's race nothing is written, yet the
// call returns 1.
float SetShipRaceFlag(ExpElement* E, Vars* pool, bool identified) {
    auto* ship = Current<UShip>(E, pool, kUShip);
    if (!ship) return 0;
    const bool on = EvalFlag(E, pool, 0);
    if (int race = PlayersRace(); race >= 0)
        (identified ? ship->ScannedBy : ship->KnownBy)[race] = on ? 1 : 0;
    return 1;
}
float uSetDetected(ExpElement* E, Vars* pool) { return SetShipRaceFlag(E, pool, false); }
float uSetIdentified(ExpElement* E, Vars* pool) { return SetShipRaceFlag(E, pool, true); }

float uSetAnalisisLevel(ExpElement* E, Vars* pool) {
    // The kind test admits kUArtificial objects, while the pointer stays a plain UEntity because
    // only the list of children is needed.
    UEntity* owner = Current<UEntity>(E, pool, kUArtificial);
    if (!owner) return 0;
    // Evaluated once, before the loop, so that all ships get the same value even if the expression
    // would give another result next time. Only direct children whose exact type is kUShip are
    // treated, not ships deeper in the tree.
    const float p = E->operator[](0)->Evaluate(pool);
    for (UEntity* c = owner->children ? owner->children->first : nullptr; c; c = c->next)
        if (c->typeId == kUShip) RandomizeDeviceKnowledge(c, p);
    return 1;
}

// Merges rather than replaces: flags set in the source are added and flags the ship already has
// stay. Source 1,0,1 and ship 0,1,0 give 1,1,1.
float uCopyReproducableDevTypes(ExpElement* E, Vars* pool) {
    auto* ship = Current<UShip>(E, pool, kUShip);
    if (!ship) return 0;
    UEntity* source = nullptr;
    if (!EvalEntityOfKindParam(E, pool, 0, kUShip, &source)) return 0;
    const uint8_t* from = static_cast<UShip*>(source)->ReprDevTypes;
    // A source without a list has nothing to add, and a ship copied onto itself would not change,
    // so both count as success.
    if (!from || source == ship) return 1;
    // The array is created on first need and stays with the ship. The trailing brackets zero it,
    // which matters because the loop below writes only the ones.
    if (!ship->ReprDevTypes) ship->ReprDevTypes = new uint8_t[UStory::kDevTypeStockSize]();
    for (int i = 0; i < UStory::kDevTypeStockSize; ++i)
        if (from[i]) ship->ReprDevTypes[i] = 1;
    return 1;
}

// ---------------------------------------------------------------- repair

float uSetResourcePoints(ExpElement* E, Vars* pool) {
    auto* ship = Current<UShip>(E, pool, kUShip);
    if (!ship) return 0;
    // Resource points are never negative.
    const int32_t points = EvalWhole(E, pool, 0);
    // The sign is tested before the cast, since -50 cast straight to unsigned would become a huge
    // stock. Here it gives 0.
    ship->AvailResourcePoints = points > 0 ? static_cast<uint32_t>(points) : 0u;
    return 1;
}

float uRepairPlayersFleet(ExpElement* E, Vars* pool) {
    // Both flags are read before the fleet is looked up, so their expressions run even if there is
    // no fleet.
    const bool resurrect = EvalFlag(E, pool, 0);
    const bool repair = EvalFlag(E, pool, 1);
    UFleet* fleet = PlayersFleet();
    if (!fleet) return Missing(E, pool, "No player's fleet");
    // The ships are gathered first and changed afterwards, so the repair calls don't run while the
    // tree is being walked.
    std::vector<UEntity*> ships;
    for (UEntity* c = fleet->children ? fleet->children->first : nullptr; c; c = c->next)
        c->CollectIf([](UEntity* x) { return x->typeId == kUShip; }, ships, true);
    for (UEntity* e : ships) {
        auto* ship = static_cast<UShip*>(e);
        // Done for each ship whatever the flags say. The two flags only add further steps, with
        // Resurrect before Repair.
        ship->RepairAndRestock();
        if (resurrect) ship->Resurrect();
        if (repair) ship->Repair();
    }
    return 1;
}

float uSetResurrectShipType(ExpElement* E, Vars* pool) {
    auto* ship = Current<UShip>(E, pool, kUShip);
    if (!ship) return 0;
    int32_t type = 0;
    if (!EvalShipTypeParam(E, pool, &type)) return 0;
    // Only stores the type. Nothing is resurrected until a separate call such as uResurrect.
    ship->ResurrectShipType = type;
    return 1;
}

float uResurrect(ExpElement* E, Vars* pool) {
    auto* ship = Current<UShip>(E, pool, kUShip);
    if (!ship) return 0;
    ship->Resurrect();
    return 1;
}

float uRepair(ExpElement* E, Vars* pool) {
    auto* ship = Current<UShip>(E, pool, kUShip);
    if (!ship) return 0;
    ship->Repair();
    return 1;
}

// ---------------------------------------------------------------- stock and devices

float uClearResourceStock(ExpElement*, Vars*) {
    // sizeof gives the size of the whole array only while DevTypeStock is an array member. If it
    // became a pointer, only its first few bytes would be cleared.
    std::memset(Story().DevTypeStock, 0, sizeof Story().DevTypeStock);
    return 1;
}

float uAddDevicesToStock(ExpElement* E, Vars* pool) {
    UDeviceType* type = DeviceTypeParam(E, pool, 0);
    if (!type) return 0;
    const float count = E->operator[](1)->Evaluate(pool);
    // A reference, so the assignment below changes the story's stock itself. DeviceTypeParam has
    // made sure that ID lies within the table's range.
    int32_t& stock = Story().DevTypeStock[type->ID];
    // The sum in double, truncated; NaN leaves the count, the rest clamps.
    const double sum = static_cast<double>(stock) + static_cast<double>(count);
    // Only NaN differs from itself. It must be caught before the cast, which is undefined for NaN
    // and for values outside the integer's range. Examples: 10 plus -25 gives 0, and 3 plus 2.7
    // gives 5.
    if (sum != sum) return 1;
    stock = sum <= 0 ? 0 : sum >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(sum);
    return 1;
}

float uInstallDevice(ExpElement* E, Vars* pool) {
    auto* ship = Current<UShip>(E, pool, kUShip);
    if (!ship) return 0;
    UDeviceType* type = DeviceTypeParam(E, pool, 0);
    if (!type) return 0;
    // The script receives the new device's ID, or 0 if InstallDevice returns null, so it can tell
    // whether the installation worked.
    return IdOf(ship->InstallDevice(type->ID, 0));
}

float uRemoveDevice(ExpElement* E, Vars* pool) {
    auto* ship = Current<UShip>(E, pool, kUShip);
    if (!ship) return 0;
    UDeviceType* type = DeviceTypeParam(E, pool, 0);
    if (!type) return 0;
    // Searches again from the first child after each deletion, because the deleted device's next
    // pointer can no longer be read. The loop relies on a deleted entity leaving its parent's
    // list; otherwise it would find the same device again.
    auto next = [&]() -> UEntity* {
        for (UEntity* c = ship->children ? ship->children->first : nullptr; c; c = c->next)
            if (c->typeId == kUDevice && static_cast<UDevice*>(c)->Type == type) return c;
        return nullptr;
    };
    while (UEntity* d = next()) delete d;
    return 1;
}

float uSetRequired(ExpElement* E, Vars* pool) {
    auto* device = Current<UDevice>(E, pool, kUDevice);
    if (!device) return 0;
    device->FromShipType = EvalFlag(E, pool, 0);
    return 1;
}

float uInSet(ExpElement* E, Vars* pool) {
    auto* device = Current<UDevice>(E, pool, kUDevice);
    if (!device) return 0;
    int32_t set = 0;
    // Set 0 is not accepted, so scripts can ask only for sets 1 to kDeviceSetFlags - 1.
    if (!EvalWholeInRange(E, pool, 0, 1, kDeviceSetFlags - 1, &set))
        return Reject(E, pool, 0, "Invalid device set");
    // A device without a type belongs to no set and gives 0.
    return device->Type ? static_cast<float>(device->Type->Sets[set]) : 0.0f;
}

float uEnableDevType(ExpElement* E, Vars* pool) {
    UDeviceType* type = DeviceTypeParam(E, pool, 0);
    if (!type) return 0;
    // The flag belongs to the shared type entry, so it concerns the type as a whole and not one
    // ship or device.
    type->Available = EvalFlag(E, pool, 1);
    return 1;
}

// ---------------------------------------------------------------- captains

float uStepRank(ExpElement* E, Vars* pool) {
    auto* npc = Current<UNPC>(E, pool, kUNPC);
    if (!npc) return 0;
    // kRankCount is the highest rank. A captain who already holds it stays there: the call
    // succeeds, but no step is logged.
    if (npc->Rank + 1 > kRankCount) return 1;
    ++npc->Rank;
    // The rank is raised even when there is no log entry. Since that happens first, both the
    // summary and NewRank are filled from the captain's new state.
    if (StoryLogEntry* entry = Story().LastLogEntry()) {
        RankStep step;
        FillCaptainSummary(&step.Captain, npc);
        step.NewRank = npc->Rank;
        entry->Statistics.RankSteps.push_back(step);
    }
    return 1;
}

float uAddMedal(ExpElement* E, Vars* pool) {
    auto* npc = Current<UNPC>(E, pool, kUNPC);
    if (!npc) return 0;
    int32_t medal = 0;
    if (!MedalParam(E, pool, &medal)) return 0;
    npc->AwardMedal(medal);
    return 1;
}

float uHasMedal(ExpElement* E, Vars* pool) {
    auto* npc = Current<UNPC>(E, pool, kUNPC);
    if (!npc) return 0;
    int32_t medal = 0;
    if (!MedalParam(E, pool, &medal)) return 0;
    return npc->Medals[medal] ? 1.0f : 0.0f;
}

// The number is the argument count and must cover the highest index the function reads:
// uAddDevicesToStock reads arguments 0 and 1, so it has 2. The strings are the names to bind, so
// odd spellings must stay as scripts use them.
const BuiltinBinding kUniverseBuiltins[] = {
    {"uGetUniverse", 0, uGetUniverse},
    {"uGetStoryDepot", 0, uGetStoryDepot},
    {"uGetPlayersFleet", 0, uGetPlayersFleet},
    {"uGet", 1, uGet},
    {"uGetC", 1, uGetC},
    {"uShowSystem", 1, uShowSystem},
    {"uSetPlanetMesh", 1, uSetPlanetMesh},
    {"uPlanetSurfBattle", 1, uPlanetSurfBattle},
    {"uSetParent", 1, uSetParent},
    {"uSetDetectionLevel", 1, uSetDetectionLevel},
    {"uSetDetected", 1, uSetDetected},
    {"uSetIdentified", 1, uSetIdentified},
    {"uSetAnalisisLevel", 1, uSetAnalisisLevel},
    {"uCopyReproducableDevTypes", 1, uCopyReproducableDevTypes},
    {"uSetResourcePoints", 1, uSetResourcePoints},
    {"uRepairPlayersFleet", 2, uRepairPlayersFleet},
    {"uSetResurrectShipType", 1, uSetResurrectShipType},
    {"uResurrect", 0, uResurrect},
    {"uRepair", 0, uRepair},
    {"uClearResourceStock", 0, uClearResourceStock},
    {"uAddDevicesToStock", 2, uAddDevicesToStock},
    {"uInstallDevice", 1, uInstallDevice},
    {"uRemoveDevice", 1, uRemoveDevice},
    {"uSetRequired", 1, uSetRequired},
    {"uInSet", 1, uInSet},
    {"uEnableDevType", 2, uEnableDevType},
    {"uStepRank", 0, uStepRank},
    {"uAddMedal", 1, uAddMedal},
    {"uHasMedal", 1, uHasMedal},
};

}  // namespace

// The table and its functions are local to this file, so this call is what makes them available. A
// new built-in needs only its function and a row in the table.
bool RegisterUniverseBuiltins() { return BindBuiltins(kUniverseBuiltins); }
