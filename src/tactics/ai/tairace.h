#pragma once
// The battle AI: race AIs (tairace), their units and decision makers
// (taiunit, taidecmaker), steering (taisteer), assessment (taiassess),
// target choice with shield and engine control (taitargets), the condition
// events (taievents) and the save blocks (taisave). Main thread only; none
// of it runs on a multiplayer client.
//
// TAIRace is the battle AI of one race: its relations to all 65 races
// (which decide who is an opponent), the switch that turns attackers into
// enemies, the race's tactics rule set with its own pool, and one unit for
// every AI ship of the scene, whatever its race. It runs the race's TP step
// and condition cycle and raises "AIInit", "TacticInit" and
// "RelationChanged".

#include <cstdint>
#include <string>
#include <vector>

class CVFile;
class CVReader;
class cRuleSet;
class TAIDecMaker;
class TAIUnit;
class TScene;
class TShip;
class Vars;
class VarTree;
struct RaceAIRecord;
struct ScriptBattleUnit;

// The race's decision makers in creation order; they link and unlink
// themselves.
struct TAIDecMakerList {
    TAIDecMaker* First = nullptr;
    TAIDecMaker* Last = nullptr;
    int32_t Count = 0;
};

class TAIRace {
public:
    static constexpr int kRaces = 65;
    static constexpr int kUnits = 30;  // slot 0 unused
    // Relation values: 0 itself, 1 allied, 2 hostile, 3 neutral.
    static constexpr int kAllied = 1, kHostile = 2, kNeutral = 3;

    TAIRace();
    ~TAIRace();
    TAIRace(const TAIRace&) = delete;
    TAIRace& operator=(const TAIRace&) = delete;

    // Binds the race to the scene (its race AI slot), sets the relations
    // (every other race hostile in a multiplayer game, else the universe's
    // table), adds a unit for every ship of the scene. True.
    bool Init(TScene* scene, int race, RaceAIRecord* record);
    // A unit for the ship (none for a ship that is not AI-capable: true).
    // A ship without unit id takes the first free one; with all 29 taken
    // the ship stays without a unit (a log line) and the answer is false.
    bool AddUnit(TShip* ship);
    // False for an index outside 0..64 or the race's own; raises
    // "RelationChanged" on a change while the scene runs with mission rules.
    bool SetRelation(int race, int value);
    // The TP step: "AIInit" on the mission rules at the first step of a
    // battle whose type is not 0.
    void TacticsTick();
    // The condition cycle.
    void Process();
    // Logs each of the race's own ships once when it is disabled or
    // destroyed (the battle's record of losses).
    void ReportLosses();
    // Auto-enemy: races that shot at the race's ships within the last two
    // seconds become hostile.
    void UpdateAutoEnemy();
    void SetTactics(const char* name, VarTree* args);
    void ClearTactics();
    // The ship leaves the AI (gone) or the race's view.
    void ForgetShip(TShip* ship, bool gone);
    // Every unit forgets the object (a ship leaving the scene).
    void ForgetTarget(Vars* object);
    // The race's own ships that run a command script, in unit order (the
    // units' part of a race event's delivery).
    void CommandUnits(std::vector<ScriptBattleUnit>& out) const;
    // The unit for a unit id, or null.
    TAIUnit* Unit(int id) const { return id > 0 && id < kUnits ? Units[id] : nullptr; }

    // The TAIRACE block (head "TAIRACE <race>" included) and its body.
    void WriteState(CVFile* file, const std::string& indent) const;
    void ReadState(CVReader* reader);

    TScene* Scene = nullptr;
    int32_t RaceIndex = 0;
    bool FirstTPTurn = false;
    int32_t TPCounter = 0;
    int32_t COCounter = 0;
    RaceAIRecord* RaceAI = nullptr;
    int32_t Relations[kRaces] = {};
    bool AutoEnemy = false;
    cRuleSet* Tactics = nullptr;  // owned
    VarTree* VARS = nullptr;      // owned; pool letter 'T'
    TAIUnit* Units[kUnits] = {};  // owned
    TAIDecMakerList DecMakers;
    // Per unit id: the race's own ship was reported out of the fight
    // (disabled or destroyed).
    bool LostReported[kUnits] = {};
};

// Object references of the AI save blocks. A ship reference of 0 is "No
// object" unless allowNone; otherwise the id must name a battle ship
// ("Object not found", "Not a ship"). A unit reference also needs a unit id
// ("Not an AI unit").
TShip* ReadShipRef(CVReader* reader, bool allowNone);
TAIUnit* ReadUnitRef(CVReader* reader, int race, bool allowNone);
