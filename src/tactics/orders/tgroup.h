#pragma once
// A ship group: the numbered set of ships one side of the battle commands
// together (the battle screen's groups 0..3 per side). Each side (race
// 0..64; in a multiplayer battle the player's slot) has four places in the
// scene's table TScene::Groups. The leader is the largest member that
// still follows the group's orders (its PlayerCommandGroup is this group).
// A group is script-visible ("group", property "leader") and is saved as a
// TGROUP block inside the scene's battle state. Main thread only.

#include <cstdint>
#include <string>

#include "basic/core/pooledlist.h"
#include "script/vars.h"

class CVFile;
class CVReader;
class TScene;
class TShip;

class TGroup : public Vars {
public:
    static constexpr int kRaces = 65;
    static constexpr int kPlaces = 4;

    // The group of a side and place, stored in the scene's table; a group
    // already there is deleted first. A race or index out of range ends the
    // program through the assertion box.
    static TGroup* Create(TScene* scene, int race, int index);
    // Members lose their group link (and, except on a client, get the Idle
    // order), the list empties and the scene's table entry is cleared.
    ~TGroup() override;

    // Appends a member (nothing when it is one already). The caller sets
    // the ship's PlayerCommandGroup and calls UpdateLeader.
    void AddShip(TShip* ship);
    // Takes a member out of the list and re-elects the leader.
    void RemoveShip(TShip* ship);
    bool Contains(const TShip* ship) const { return Ships.Contains(ship); }
    // Leader := the member with the largest radius among those whose
    // PlayerCommandGroup is this group; the first added wins a tie.
    void UpdateLeader();

    // ---- Vars ----
    const char* GetTypeName() override { return "group"; }
    const char* GetName() override { return Name; }
    // The leader's world position (origin without a leader).
    ScriptVector GetPosition() override;
    // "group" = 1, "leader" = the leader's id (0 without one).
    bool GetVar(const char* name, float& value) override;
    // Properties are read-only.
    void SetVar(const char*, float) override {}
    Vars* AsTacticalObject() override { return nullptr; }

    // ---- the TGROUP block ----
    // "\n<indent>TGROUP race index", VARS one TAB deeper, "Ship 0x%08X" per
    // member in list order, "Leader 0x%08X", "END".
    void WriteState(CVFile* file, const std::string& indent);
    // The block's body after its header, up to "END" or the end of the data;
    // bad data stops through the input-error box.
    void LoadState(CVReader* reader);

    TScene* Scene = nullptr;
    int32_t Race = 0;
    int32_t Index = 0;
    PooledListOf<TShip> Ships;
    TShip* Leader = nullptr;
    char Name[8] = {};

private:
    TGroup() = default;
};

// Reads a whole TGROUP block whose keyword was just read: the header's
// race and index, the group made in that place (TGroup::Create) and its
// body. The scene's battle-state reader calls it.
TGroup* ReadGroupBlock(TScene* scene, CVReader* reader);
// Writes every group of the scene's table (race by race, place by place).
void WriteSceneGroups(TScene* scene, CVFile* file, const std::string& indent);
// Deletes every group of the scene's table.
void DeleteSceneGroups(TScene* scene);
