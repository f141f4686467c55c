#pragma once
// The race AI object of one race in a battle: the race's relations to all
// 65 races (which decide who is hostile and who is allied) and its tactics
// rule set. The AI's periodic turns (TP turn, condition cycle) and its
// units belong to the race and unit AI, which is not built yet: those
// calls log so. Main thread only.

#include <cstdint>

class cRuleSet;
class TScene;
class Vars;
struct RaceAIRecord;

class TAIRace {
public:
    static constexpr int kRaces = 65;
    // Relation values: 0 itself, 1 allied, 2 hostile, 3 neutral.
    static constexpr int kAllied = 1, kHostile = 2, kNeutral = 3;

    // Relations: 0 towards itself; towards every other race 2 in a
    // multiplayer battle, else the universe's relation table. True.
    bool Init(TScene* scene, int race, RaceAIRecord* record);
    // False for a race index outside 0..64; true otherwise.
    bool SetRelation(int race, int value);
    void TPTurn();
    void COTurn();
    // Every unit forgets the object as its target.
    void ForgetTarget(Vars* object);

    TScene* Scene = nullptr;
    int32_t Race = 0;
    RaceAIRecord* Record = nullptr;
    cRuleSet* Rules = nullptr;
    int32_t Relations[kRaces] = {};
};
