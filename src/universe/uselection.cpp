/*
 * Answers the script selection queries from the campaign's entity tree: battle queries report
 * false or an empty list, while root and child queries read the current universe. One static
 * object serves the whole program, and the installer leaves a world that is already set in place.
 */
#include "universe/uselection.h"

#include <vector>

#include "script/selection.h"
#include "universe/uentity.h"
#include "universe/uuniverse.h"

namespace {

class UniverseWorld : public ScriptSelectionWorld {
public:
    bool BattleExists() override { return false; }
    void BattleObjects(std::vector<Vars*>& out) override { out.clear(); }
    void BattleShips(std::vector<Vars*>& out) override { out.clear(); }
    bool ShipPropertyShip(Vars*) override { return false; }
    bool ShipPropertyBoat(Vars*) override { return false; }
    void ShipDevices(Vars*, std::vector<Vars*>& out) override { out.clear(); }
    Vars* UniverseRoot() override { return Universe; }
    Vars* UniverseObjectOf(Vars* object) override { return object ? object->GetUniverseObject() : nullptr; }
    void UniverseChildren(Vars* entity, std::vector<Vars*>& out) override {
        out.clear();
        // A null argument, an object without a universe entity and an entity without a child list
        // all end as an empty result.
        UEntity* e = entity ? entity->GetUniverseObject() : nullptr;
        for (UEntity* c = e && e->children ? e->children->first : nullptr; c; c = c->next) out.push_back(c);
    }
};

}  // namespace

ScriptSelectionWorld* UniverseSelectionWorld() {
    static UniverseWorld world;
    return &world;
}

void InstallUniverseSelectionWorld() {
    if (!GetScriptSelectionWorld()) SetScriptSelectionWorld(UniverseSelectionWorld());
}
