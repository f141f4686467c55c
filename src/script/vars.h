#pragma once
// Script-visible objects. Every object a script can name is a Vars: it has a
// 32-bit object id, an optional rule set, numbered selections and script
// timers. Object ids travel through expressions as the float whose bit
// pattern is the id (ids are 0xF0000000 | n, multiplayer ids 0xF8000000 | m),
// and one global map turns such a float back into the object.
//
// The script language reaches variables through pools: the pool an
// expression runs in, plus the pools named by the letters U M E P C S D T O
// (the top of each letter's stack). VarTree is the plain pool with named
// float variables (names compared without regard to case).
// Main thread only; nothing here takes locks.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "script/scriptio.h"

class cRuleSet;
class ExpElement;
class TShip;
class TDevice;
class TWeapon;
class TShield;
class TEngine;
class TFormation;
class TGate;
class UEntity;
class VObject;

using VarsID = uint32_t;

constexpr VarsID kVarsIdBase = 0xF0000000u;
constexpr VarsID kVarsMPIdBase = 0xF8000000u;
// Multiplayer ids 0xFF00..0xFFFF are given by name only: objects that both
// ends of a session make alike take them (the battle's gates), and the
// counter of SetMPID(0) never hands out an id with such a unit.
constexpr uint32_t kVarsMPNamedUnits = 0xFF00u;
constexpr float kScriptMaxFloat = 3.4028235e38f;

// Float <-> bit pattern, the way object references travel in values.
float IdToFloat(uint32_t bits);
uint32_t FloatToBits(float value);

struct ScriptVector {
    float x = 0, y = 0, z = 0;
};

struct ScriptTimer {
    bool cleared = false;
    std::string name;
    float timeLeft = 0;
    class VarTree* arguments = nullptr;  // owned

    void Save(ScriptWriter& w, const std::string& indent) const;
    bool Load(ScriptReader& r);
};

struct SelectionEntry {
    float value = 0;
    float weight = 0;
};

struct Selection {
    static constexpr int kMaxEntries = 256;
    SelectionEntry entries[kMaxEntries] = {};
    int32_t number = 0;
    int32_t count = 0;

    float PickWeighted() const;
};

class Vars {
public:
    Vars();
    // The global pool's constructor: pool letter 'U', short name "U".
    struct GlobalPoolTag {};
    explicit Vars(GlobalPoolTag);
    Vars(const Vars&) = delete;
    Vars& operator=(const Vars&) = delete;
    virtual ~Vars();

    virtual void SetVar(const char* name, float value);
    virtual bool GetVar(const char* name, float& value);
    virtual void ClearVars() {}
    virtual void Save(ScriptWriter& w, const std::string& indent);
    virtual bool Load(ScriptReader& r);
    virtual const char* GetTypeName() { return "vars"; }
    virtual const char* GetName();
    virtual const char* GetKeyName() { return GetName(); }
    virtual std::string Describe();
    virtual VObject* AsValueObject() { return nullptr; }
    virtual int Reserved(int, int, int) { return 0; }
    virtual int GetTypeId() { return 0; }
    virtual UEntity* GetUniverseObject() { return nullptr; }
    virtual ScriptVector GetPosition() { return {}; }
    virtual TShip* AsTShip() { return nullptr; }
    virtual TDevice* AsTDevice() { return nullptr; }
    virtual TWeapon* AsTWeapon() { return nullptr; }
    virtual TShield* AsTShield() { return nullptr; }
    virtual TEngine* AsTEngine() { return nullptr; }
    virtual TFormation* AsTFormation() { return nullptr; }
    virtual TGate* AsTGate() { return nullptr; }
    virtual Vars* AsTacticalObject();
    virtual class cRuleSetMachine* AsMachine() { return nullptr; }

    // Identity.
    static Vars* FromID(float value);
    static Vars* FromBits(uint32_t bits);
    VarsID GetID() const { return id_; }
    void SetID(uint32_t n);
    void SetMPID(uint32_t m);
    static void AssignMissingIDs();
    static void RecomputeMaxIDs();
    static void ClearMPIDs();
    // Empties the id map, zeroes both counters and every object's id (the
    // first step of reading a save game).
    static void ResetAllIDs();
    static float IdOrZero(Vars* object);
    // The object when it is a script value object of the kind (VObjectKind:
    // string, vector, rotation, transform, colour), else null.
    static VObject* AsValueOfKind(Vars* object, int32_t kind);
    // The object's universe object when the universe's kind test accepts the
    // kind, else null. Without a registered kind test (the universe is not
    // built into the program: the script tests; a program with the universe
    // has it from the entity classes' registration,
    // RegisterCampaignEntityClasses in universe/ulocation.cpp) an object
    // that has a universe object raises the script error
    // "GetUniverseObjectOfKind: not built yet" and gets null.
    UEntity* GetUniverseObjectOfKind(int kind);
    float GetVarOrZero(const char* name);

    // Rule set link (mutual; cRuleSet keeps the other side).
    cRuleSet* GetRuleSet() const { return ruleSet_; }
    void SetRuleSetLink(cRuleSet* set) { ruleSet_ = set; }

    // Pools.
    char PoolLetter() const { return poolLetter_; }
    const char* ShortName() const { return shortName_; }
    void SetPoolLetter(char letter);
    void PushPool(char letter);
    void PopPool(char letter);

    // Timers and selections.
    void TickTimers(float dt);
    bool ClearTimersNamed(const char* name);
    void ClearTimers();
    void AddTimer(ScriptTimer* timer);  // takes ownership
    const std::vector<ScriptTimer*>& Timers() const { return timers_; }
    Selection& GetSelection(int32_t number);
    void DeleteSelection(int32_t number);
    const std::vector<Selection*>& Selections() const { return selections_; }

    void SaveBlock(ScriptWriter& w, const std::string& indent, const char* tag);

    // The layout stamp of a plain variable tree (VarTree): a number no other
    // tree ever had, renewed whenever one of its variables is created or the
    // tree is emptied; 0 for every other kind of object. An expression keeps
    // the slot it resolved a variable element to together with the tree and
    // this stamp, and trusts the slot only while both are unchanged.
    uint64_t VarStamp() const { return varStamp_; }

protected:
    uint64_t varStamp_ = 0;

    // Reads one pool-text keyword that the base does not know; false means
    // "Invalid keyword". VarTree and value objects add theirs.
    virtual bool LoadKeyword(ScriptReader& r, const std::string& keyword);

private:
    void TakeNewId();
    void BindId(VarsID id, const char* kind);
    void FireTimer(ScriptTimer* t);

    std::vector<Selection*> selections_;
    char poolLetter_ = 0;
    char shortName_[3] = {0, 0, 0};
    VarsID id_ = 0;
    cRuleSet* ruleSet_ = nullptr;
    std::vector<ScriptTimer*> timers_;
    int tickingTimers_ = 0;
    bool* aliveWhileTicking_ = nullptr;  // cleared when destroyed by a firing timer
};

class VarTree : public Vars {
public:
    VarTree();
    explicit VarTree(GlobalPoolTag);
    ~VarTree() override;

    // Final: expressions read and write a tree's variables through the slots
    // FindSlot gives (see VarStamp), which must mean what these do.
    void SetVar(const char* name, float value) final;
    bool GetVar(const char* name, float& value) final;
    void ClearVars() final;
    void Save(ScriptWriter& w, const std::string& indent) override;

    // The variable's value cell, or null when it does not exist. Valid while
    // VarStamp() is unchanged (a tree's cells move or go only when it is
    // emptied or destroyed, and the stamp changes on every creation too, so
    // that a remembered "does not exist" is tested again).
    float* FindSlot(const char* name);

    const std::map<std::string, float, ScriptNameLess>& Variables() const { return vars_; }

protected:
    bool LoadKeyword(ScriptReader& r, const std::string& keyword) override;

private:
    std::map<std::string, float, ScriptNameLess> vars_;
};

// The pool table: current pool per letter (slots 1..9), the subroutine pools
// (10, 11), the id counters (12, 13) and the parameter-check counter (15).
struct PoolTableT {
    Vars* slots[12] = {};
    uint32_t maxMPId = 0;
    uint32_t maxId = 0;
    int32_t paramCheck = 0;
};
extern PoolTableT PoolTable;
extern bool LoadingSaveGame;

constexpr int kPoolSlotU = 1, kPoolSlotM = 2, kPoolSlotE = 3, kPoolSlotP = 4, kPoolSlotC = 5, kPoolSlotS = 6,
              kPoolSlotD = 7, kPoolSlotT = 8, kPoolSlotO = 9, kPoolSlotUserSubs = 10, kPoolSlotSubs = 11;

// Slot 1..9 for a pool letter (either case); 0 and the debug message
// "Bad variable prefix in %c" for any other character (quiet: no message).
int PoolIndexFromPrefix(char letter, bool quiet = false);
Vars* PoolFromSlot(int slot);

// A number for save text in "%G" form with as many digits as it takes to
// read back as the same value. Infinities are written as the largest float
// and NaN as 0, since the tokenizer cannot read "INF" or "NAN" back and a
// save that cannot be read would be lost.
std::string SaveFloatText(double value);

// Object description or "%G" of the value.
std::string FormatScriptValue(float value);

// The universe's kind test for its objects: true when the object is of the
// kind or of a type derived from it. The universe registers it at start-up
// (the script engine sits below the universe and cannot ask it directly);
// null unregisters.
using UniverseKindTest = bool (*)(UEntity* object, int kind);
void SetUniverseKindTest(UniverseKindTest test);
UniverseKindTest GetUniverseKindTest();

// Live objects, in construction order.
const std::vector<Vars*>& VarsRegistry();
const std::vector<VarTree*>& VarTreeRegistry();
size_t VarsIdMapSize();
// Program exit: empties the pool stacks (the registries empty as objects die).
void ClearPoolStacks();
