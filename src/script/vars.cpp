// Object ids, the id map, pools and their stacks, script timers, selections
// and the pool text of the save game.
#include "script/vars.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "basic/core/error.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scripthost.h"
#include "script/values.h"

PoolTableT PoolTable;
bool LoadingSaveGame = false;

namespace {
// The id map: object id -> object, an open-addressing table with linear
// probing (ids are dense counters, so a multiplicative hash spreads them),
// at most half full, erasing by shifting back the entries after the gap.
// Lookups happen on every object reference a script touches and on every
// value object a collection keeps or frees.
class IdTable {
public:
    using iterator = std::pair<VarsID, Vars*>*;

    iterator end() { return nullptr; }
    size_t size() const { return count_; }

    iterator find(VarsID id) {
        if (count_ == 0) return nullptr;
        for (size_t i = Home(id);; i = (i + 1) & mask_) {
            if (slots_[i].first == id) return &slots_[i];
            if (slots_[i].first == 0) return nullptr;
        }
    }

    Vars*& operator[](VarsID id) {
        if (iterator it = find(id)) return it->second;
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Home(id);
        while (slots_[i].first != 0) i = (i + 1) & mask_;
        slots_[i] = {id, nullptr};
        ++count_;
        return slots_[i].second;
    }

    void erase(iterator it) {
        size_t gap = static_cast<size_t>(it - slots_.data());
        // Entries after the gap whose home is not between the gap and them
        // move into it, so that every probe sequence stays unbroken.
        for (size_t i = (gap + 1) & mask_; slots_[i].first != 0; i = (i + 1) & mask_) {
            size_t home = Home(slots_[i].first);
            bool stays = gap <= i ? (gap < home && home <= i) : (gap < home || home <= i);
            if (!stays) {
                slots_[gap] = slots_[i];
                gap = i;
            }
        }
        slots_[gap] = {0, nullptr};
        --count_;
    }

    void clear() {
        slots_.assign(slots_.size(), {0, nullptr});
        count_ = 0;
    }

private:
    // Runs of kRun consecutive ids keep their order in the table (objects
    // made or freed one after another touch the same cache lines); where a
    // run starts is Fibonacci hashing of the run's number.
    static constexpr size_t kRun = 16;
    size_t Home(VarsID id) const {
        size_t run = static_cast<size_t>(((id / kRun) * 0x9E3779B97F4A7C15ull) >> shift_);
        return ((run & ~(kRun - 1)) | (id & (kRun - 1))) & mask_;
    }

    void Grow() {
        std::vector<std::pair<VarsID, Vars*>> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, {0, nullptr});
        mask_ = slots_.size() - 1;
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
        for (const auto& e : old) {
            if (e.first == 0) continue;
            size_t i = Home(e.first);
            while (slots_[i].first != 0) i = (i + 1) & mask_;
            slots_[i] = e;
        }
    }

    std::vector<std::pair<VarsID, Vars*>> slots_;  // id 0: empty (no object has id 0 in the map)
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;
};

IdTable& IdMap() {
    static IdTable map;
    return map;
}
std::vector<Vars*>& Registry() {
    static std::vector<Vars*> list;
    return list;
}
std::vector<VarTree*>& TreeRegistry() {
    static std::vector<VarTree*> list;
    return list;
}
// Stack per pool slot 1..9; the back is the top.
std::vector<Vars*> g_stacks[10];

template <class T>
void EraseFromBack(std::vector<T*>& list, T* item) {
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i] == item) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}
}  // namespace

float IdToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t FloatToBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

const std::vector<Vars*>& VarsRegistry() { return Registry(); }
const std::vector<VarTree*>& VarTreeRegistry() { return TreeRegistry(); }
size_t VarsIdMapSize() { return IdMap().size(); }

void ClearPoolStacks() {
    for (auto& s : g_stacks) s.clear();
    for (int i = 1; i <= 9; ++i) PoolTable.slots[i] = nullptr;
}

int PoolIndexFromPrefix(char letter, bool quiet) {
    static const char kLetters[] = "UMEPCSDTO";
    char up = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    for (int i = 0; i < 9; ++i)
        if (kLetters[i] == up && up) return i + 1;
    if (!quiet) ScriptTrace("Bad variable prefix in %c", letter);
    return 0;
}

Vars* PoolFromSlot(int slot) { return (slot > 0 && slot < 12) ? PoolTable.slots[slot] : nullptr; }

std::string SaveFloatText(double value) {
    if (std::isnan(value)) value = 0;
    if (std::isinf(value)) value = value > 0 ? kScriptMaxFloat : -kScriptMaxFloat;
    // The fewest digits (at least "%G"'s six) that read back as the same
    // value: a float's own precision for floats, a double's for the rest.
    const bool isFloat = static_cast<double>(static_cast<float>(value)) == value;
    char buf[64];
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*G", digits, value);
        if (isFloat ? std::strtof(buf, nullptr) == static_cast<float>(value) : std::strtod(buf, nullptr) == value) break;
    }
    return buf;
}

std::string FormatScriptValue(float value) {
    if (Vars* v = Vars::FromID(value)) return v->Describe();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%G", static_cast<double>(value));
    return buf;
}

// ---------------------------------------------------------------- Vars

Vars::Vars() {
    Registry().push_back(this);
    TakeNewId();
}

Vars::Vars(GlobalPoolTag) {
    Registry().push_back(this);
    TakeNewId();
    SetPoolLetter('U');
}

void Vars::TakeNewId() {
    if (LoadingSaveGame) return;
    ++PoolTable.maxId;
    VarsID id = kVarsIdBase | PoolTable.maxId;
    auto it = IdMap().find(id);
    if (it != IdMap().end()) {
        ScriptPrint("%s: found vars %s with the same ID", "???", it->second->GetName());
        ReportAssertion("false", __FILE__, static_cast<unsigned>(__LINE__));
    }
    id_ = id;
    IdMap()[id] = this;
}

Vars::~Vars() {
    if (aliveWhileTicking_) *aliveWhileTicking_ = false;
    if (poolLetter_) PopPool(poolLetter_);
    // A pool must never stay reachable through the table once it is gone.
    for (int i = 1; i < 12; ++i)
        if (PoolTable.slots[i] == this) PoolTable.slots[i] = nullptr;
    if (poolLetter_)
        for (auto& s : g_stacks) EraseFromBack(s, this);
    // The entry goes also while a save game is read: a map entry must never
    // outlive its object.
    if (id_) {
        auto it = IdMap().find(id_);
        if (it != IdMap().end() && it->second == this) IdMap().erase(it);
    }
    if (ruleSet_) {
        if (ruleSet_->pool == this) ruleSet_->pool = nullptr;
        ruleSet_ = nullptr;
    }
    for (ScriptTimer* t : timers_) {
        if (t) {
            delete t->arguments;
            delete t;
        }
    }
    timers_.clear();
    EraseFromBack(Registry(), this);
    for (Selection* s : selections_) delete s;
}

void Vars::SetVar(const char*, float) {}
bool Vars::GetVar(const char*, float&) { return false; }

const char* Vars::GetName() {
    if (ruleSet_ && ruleSet_->hasName) return ruleSet_->name.c_str();
    if (poolLetter_) return shortName_;
    return "???";
}

std::string Vars::Describe() {
    std::string s = GetTypeName();
    s += "/";
    s += GetKeyName();
    return s;
}

Vars* Vars::AsTacticalObject() {
    if (AsTShip() || AsTDevice() || AsTGate() || AsTFormation()) return this;
    return nullptr;
}

Vars* Vars::FromBits(uint32_t bits) {
    if (bits < kVarsIdBase) return nullptr;
    auto& m = IdMap();
    auto it = m.find(bits);
    return it == m.end() ? nullptr : it->second;
}

Vars* Vars::FromID(float value) { return FromBits(FloatToBits(value)); }

float Vars::IdOrZero(Vars* object) { return object ? IdToFloat(object->id_) : 0.0f; }

float Vars::GetVarOrZero(const char* name) {
    float v = 0;
    return GetVar(name, v) ? v : 0.0f;
}

// Moves this object's entry in the id map to id; a different object already
// there is fatal ("Duplicate vars ID" or "Duplicate MP vars ID", after kind).
void Vars::BindId(VarsID id, const char* kind) {
    // The old entry goes whenever it is this object's (while a save game is
    // read the map was emptied first, so this only matters for stray calls).
    if (id_) {
        auto it = IdMap().find(id_);
        if (it != IdMap().end() && it->second == this) IdMap().erase(it);
    }
    id_ = id;
    auto it = IdMap().find(id);
    if (it != IdMap().end() && it->second != this) {
        std::string a = Describe(), b = it->second->Describe();
        FatalErrorF("Duplicate %svars ID %u: %s and %s", kind, id, a.c_str(), b.c_str());
    }
    IdMap()[id] = this;
}

void Vars::SetID(uint32_t n) {
    if (!LoadingSaveGame && n == 0) n = ++PoolTable.maxId;
    VarsID id = n | kVarsIdBase;
    if (!LoadingSaveGame && id == id_) return;
    BindId(id, "");
    PoolTable.maxId = std::max(PoolTable.maxId, n & 0x0FFFFFFFu);
}

namespace {
// A multiplayer id given by name only (SetMPID with that number).
bool NamedMPId(uint32_t m) { return m >= kVarsMPNamedUnits && m <= 0xFFFFu; }
}  // namespace

void Vars::SetMPID(uint32_t m) {
    // The counter skips the numbers whose unit (low 16 bits) is one of the
    // named units: those would stand for two objects on the wire.
    if (!LoadingSaveGame && m == 0) {
        do m = ++PoolTable.maxMPId;
        while ((m & 0xFFFFu) >= kVarsMPNamedUnits);
    }
    VarsID id = m | kVarsMPIdBase;
    if (!LoadingSaveGame && id == id_) return;
    BindId(id, "MP ");
    if (!NamedMPId(m)) PoolTable.maxMPId = std::max(PoolTable.maxMPId, m & 0x07FFFFFFu);
}

void Vars::AssignMissingIDs() {
    // SetID can construct nothing, so the registry does not change meanwhile.
    for (Vars* v : Registry())
        if (v->id_ == 0) v->SetID(0);
}

void Vars::RecomputeMaxIDs() {
    PoolTable.maxId = 0;
    PoolTable.maxMPId = 0;
    for (Vars* v : Registry()) {
        if (v->id_ >= kVarsMPIdBase) {
            if (!NamedMPId(v->id_ & 0x07FFFFFFu)) PoolTable.maxMPId = std::max(PoolTable.maxMPId, v->id_ & 0x07FFFFFFu);
        }
        else if (v->id_)
            PoolTable.maxId = std::max(PoolTable.maxId, v->id_ & 0x0FFFFFFFu);
    }
}

void Vars::ClearMPIDs() {
    PoolTable.maxMPId = 0;
    for (Vars* v : Registry()) {
        if (v->id_ >= kVarsMPIdBase) {
            auto it = IdMap().find(v->id_);
            if (it != IdMap().end() && it->second == v) IdMap().erase(it);
            v->id_ = 0;
        }
    }
}

void Vars::ResetAllIDs() {
    IdMap().clear();
    PoolTable.maxId = 0;
    PoolTable.maxMPId = 0;
    for (Vars* v : Registry()) v->id_ = 0;
}

void Vars::SetPoolLetter(char letter) {
    poolLetter_ = letter;
    shortName_[0] = letter;
    shortName_[1] = 0;
}

void Vars::PushPool(char letter) {
    QASSERT_AT(letter && letter != 'P' && letter != 'p', "x && x!='P' && x!='p'", __FILE__,
               static_cast<unsigned>(__LINE__));
    int s = PoolIndexFromPrefix(letter);
    if (!s) return;
    if (s == kPoolSlotE)
        PoolTable.slots[kPoolSlotP] = g_stacks[s].empty() ? nullptr : g_stacks[s].back();
    g_stacks[s].push_back(this);
    PoolTable.slots[s] = this;
}

void Vars::PopPool(char letter) {
    QASSERT_AT(letter && letter != 'P' && letter != 'p', "x && x!='P' && x!='p'", __FILE__,
               static_cast<unsigned>(__LINE__));
    int s = PoolIndexFromPrefix(letter);
    if (!s || s == kPoolSlotU) return;
    auto& st = g_stacks[s];
    EraseFromBack(st, this);
    if (s == kPoolSlotE) {
        size_t n = st.size();
        PoolTable.slots[kPoolSlotE] = n ? st[n - 1] : nullptr;
        PoolTable.slots[kPoolSlotP] = n > 1 ? st[n - 2] : nullptr;
    } else {
        PoolTable.slots[s] = st.empty() ? nullptr : st.back();
    }
}

// ---------------------------------------------------------------- timers

void Vars::AddTimer(ScriptTimer* timer) { timers_.push_back(timer); }

void Vars::FireTimer(ScriptTimer* t) {
    cRuleSet* set = ruleSet_;
    if (!set) return;
    cRuleSet* root = set->Root();
    Vars* rootPool = root->pool;
    bool pushed = false;
    if (rootPool && rootPool->poolLetter_) {
        rootPool->PushPool(rootPool->poolLetter_);
        pushed = true;
    }
    if (!RunningAsClient()) cRuleSet::FireEvent(set, t->arguments, t->name.c_str());
    if (pushed) rootPool->PopPool(rootPool->poolLetter_);
}

void Vars::TickTimers(float dt) {
    // Timers started while firing wait for the next tick: only those present
    // now take part, so a zero-time timer that restarts itself cannot spin.
    // A timer's event may destroy this object (a ship removed by a rule):
    // the tick then stops at once instead of touching freed memory.
    bool alive = true;
    bool* outer = aliveWhileTicking_;
    aliveWhileTicking_ = &alive;
    ++tickingTimers_;
    size_t n = timers_.size();
    for (size_t i = 0; i < n && i < timers_.size(); ++i) {
        ScriptTimer* t = timers_[i];
        if (!t) continue;
        if (t->cleared) {
            timers_[i] = nullptr;
            delete t->arguments;
            delete t;
            continue;
        }
        if (dt <= 0) continue;
        t->timeLeft -= dt;
        if (t->timeLeft > 0) continue;
        timers_[i] = nullptr;
        FireTimer(t);
        delete t->arguments;
        delete t;
        if (!alive) {
            if (outer) *outer = false;
            return;
        }
    }
    aliveWhileTicking_ = outer;
    --tickingTimers_;
    if (!tickingTimers_) timers_.erase(std::remove(timers_.begin(), timers_.end(), nullptr), timers_.end());
}

bool Vars::ClearTimersNamed(const char* name) {
    bool any = false;
    for (ScriptTimer* t : timers_) {
        if (!t) continue;
        if (!name || ScriptStricmp(t->name.c_str(), name) == 0) {
            t->cleared = true;
            any = true;
        }
    }
    return any;
}

void Vars::ClearTimers() {
    if (tickingTimers_) {
        for (ScriptTimer* t : timers_)
            if (t) t->cleared = true;
        return;
    }
    for (ScriptTimer* t : timers_) {
        if (t) {
            delete t->arguments;
            delete t;
        }
    }
    timers_.clear();
}

// ---------------------------------------------------------------- selections

Selection& Vars::GetSelection(int32_t number) {
    for (Selection* s : selections_)
        if (s->number == number) return *s;
    Selection* s = new Selection();
    s->number = number;
    selections_.push_back(s);
    return *s;
}

void Vars::DeleteSelection(int32_t number) {
    for (size_t i = 0; i < selections_.size(); ++i) {
        if (selections_[i]->number == number) {
            delete selections_[i];
            selections_.erase(selections_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

float Selection::PickWeighted() const {
    if (count <= 0) return 0;
    float sum = 0;
    for (int i = 0; i < count; ++i) sum += entries[i].weight;
    float r = static_cast<float>(ScriptRand()) / 32768.0f;
    float c = 0;
    for (int i = 0; i < count; ++i) {
        float w = entries[i].weight / sum;
        if (c <= r && r < c + w) return entries[i].value;
        c += w;
    }
    return 0;
}

// ---------------------------------------------------------------- kind views

namespace {
UniverseKindTest g_universeKindTest = nullptr;
}

void SetUniverseKindTest(UniverseKindTest test) { g_universeKindTest = test; }

UniverseKindTest GetUniverseKindTest() { return g_universeKindTest; }

VObject* Vars::AsValueOfKind(Vars* object, int32_t kind) {
    if (!object) return nullptr;
    VObject* o = object->AsValueObject();
    return o && o->kind == kind ? o : nullptr;
}

UEntity* Vars::GetUniverseObjectOfKind(int kind) {
    UEntity* u = GetUniverseObject();
    if (!u) return nullptr;
    // Fallback of the script tests; a program with the universe has the
    // test from RegisterCampaignEntityClasses (universe/ulocation.cpp).
    if (!g_universeKindTest) {
        LogPrint("GetUniverseObjectOfKind called: not built yet");
        if (!ParamCheckSilent()) ScriptErrorText("GetUniverseObjectOfKind: not built yet");
        return nullptr;
    }
    return g_universeKindTest(u, kind) ? u : nullptr;
}

// ---------------------------------------------------------------- pool text

void ScriptTimer::Save(ScriptWriter& w, const std::string& indent) const {
    w.Printf("\n%sTIMER\n", indent.c_str());
    std::string in = indent + "\t";
    // The name is quoted piece-wise: a name holding a double quote (a script
    // can make one) would otherwise end the string early.
    w.Printf("%sName ", in.c_str());
    WriteQuotedText(w, name);
    w.Printf("\n");
    w.Printf("%sTime %s\n", in.c_str(), SaveFloatText(timeLeft).c_str());
    if (arguments) arguments->SaveBlock(w, in, "VARS");
    w.Printf("%sEND\n", indent.c_str());
}

bool ScriptTimer::Load(ScriptReader& r) {
    std::string kw;
    for (;;) {
        int k = r.NextToken(kw, false);
        if (k == kTokEnd) break;
        if (k != kTokIdentifier) r.InputError("Not an identifier");
        if (ScriptStricmp(kw.c_str(), "end") == 0) break;
        if (ScriptStricmp(kw.c_str(), "Name") == 0) {
            ReadQuotedText(r, name);
        } else if (ScriptStricmp(kw.c_str(), "Time") == 0) {
            timeLeft = static_cast<float>(r.ReadFloat());
        } else if (ScriptStricmp(kw.c_str(), "VARS") == 0) {
            VarTree* t = new VarTree();
            t->Load(r);
            delete arguments;
            arguments = t;
        } else {
            r.InputError("Invalid keyword");
        }
    }
    return true;
}

void Vars::Save(ScriptWriter& w, const std::string& indent) {
    w.Printf("%sVarsID 0x%08X\n", indent.c_str(), id_);
    for (ScriptTimer* t : timers_)
        if (t) t->Save(w, indent);
    for (Selection* s : selections_) {
        w.Printf("\n%sSELECTION %d\n", indent.c_str(), s->number);
        for (int i = 0; i < s->count; ++i)
            w.Printf("%s\t0x%08X %s\n", indent.c_str(), FloatToBits(s->entries[i].value),
                     SaveFloatText(s->entries[i].weight).c_str());
        w.Printf("%sEND\n", indent.c_str());
    }
}

void Vars::SaveBlock(ScriptWriter& w, const std::string& indent, const char* tag) {
    w.Printf("\n%s%s\n", indent.c_str(), tag);
    Save(w, indent + "\t");
    w.Printf("%sEND\n", indent.c_str());
}

bool Vars::LoadKeyword(ScriptReader&, const std::string&) { return false; }

bool Vars::Load(ScriptReader& r) {
    ClearVars();
    ClearTimers();
    for (Selection* s : selections_) delete s;
    selections_.clear();
    std::string kw, tok;
    for (;;) {
        int k = r.NextToken(kw, false);
        if (k == kTokEnd) break;
        if (k != kTokIdentifier) r.InputError("Not an identifier");
        if (ScriptStricmp(kw.c_str(), "end") == 0) break;
        if (ScriptStricmp(kw.c_str(), "VarsID") == 0) {
            SetID(static_cast<uint32_t>(r.ReadInteger(false)));
        } else if (ScriptStricmp(kw.c_str(), "TIMER") == 0) {
            // Owned before it reads, so a reading error cannot lose it.
            ScriptTimer* t = new ScriptTimer();
            timers_.push_back(t);
            t->Load(r);
        } else if (ScriptStricmp(kw.c_str(), "SELECTION") == 0) {
            Selection* s = new Selection();
            selections_.push_back(s);
            s->number = r.ReadInteger(false);
            for (;;) {
                int tk = r.NextToken(tok, false);
                if (tk != kTokInteger) {
                    if (tk != kTokIdentifier || ScriptStricmp(tok.c_str(), "END") != 0)
                        r.InputError("Not an integer");
                    break;
                }
                if (s->count >= Selection::kMaxEntries) r.InputError("Too many selection entries");
                SelectionEntry& e = s->entries[s->count++];
                e.value = IdToFloat(static_cast<uint32_t>(std::strtoll(tok.c_str(), nullptr, 10)));
                int wk = r.NextToken(tok, false);
                if (wk == kTokEnd) {
                    e.weight = 0;
                    break;
                }
                if (wk != kTokInteger && wk != kTokFloat) r.InputError("Not a float");
                e.weight = static_cast<float>(std::strtod(tok.c_str(), nullptr));
            }
        } else if (!LoadKeyword(r, kw)) {
            r.InputError("Invalid keyword");
        }
    }
    return true;
}

// ---------------------------------------------------------------- VarTree

namespace {
// Layout stamps: never repeated while the program runs (2^64 changes).
uint64_t NewVarStamp() {
    static uint64_t last = 0;
    return ++last;
}
}  // namespace

VarTree::VarTree() {
    varStamp_ = NewVarStamp();
    TreeRegistry().push_back(this);
}

VarTree::VarTree(GlobalPoolTag tag) : Vars(tag) {
    varStamp_ = NewVarStamp();
    TreeRegistry().push_back(this);
}

VarTree::~VarTree() {
    EraseFromBack(TreeRegistry(), this);
    varStamp_ = NewVarStamp();
    vars_.clear();
}

void VarTree::SetVar(const char* name, float value) {
    auto it = vars_.find(std::string_view(name));
    if (it != vars_.end()) {
        it->second = value;
    } else {
        vars_.emplace(name, value);
        varStamp_ = NewVarStamp();
    }
}

void VarTree::ClearVars() {
    vars_.clear();
    varStamp_ = NewVarStamp();
}

float* VarTree::FindSlot(const char* name) {
    auto it = vars_.find(std::string_view(name));
    return it == vars_.end() ? nullptr : &it->second;
}

bool VarTree::GetVar(const char* name, float& value) {
    auto it = vars_.find(std::string_view(name));
    if (it == vars_.end()) return false;
    value = it->second;
    return true;
}

namespace {
bool IsPlainIdentifier(const std::string& s) {
    // A name longer than a token may be goes out quoted, in pieces.
    if (s.empty() || s.size() > 1000) return false;
    char c = s[0];
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$')) return false;
    for (char d : s)
        if (!(std::isalnum(static_cast<unsigned char>(d)) || d == '_' || d == '$' || d == '.')) return false;
    return true;
}
}  // namespace

void VarTree::Save(ScriptWriter& w, const std::string& indent) {
    Vars::Save(w, indent);
    for (const auto& [name, value] : vars_) {
        // Names that the tokenizer would not read back as one identifier are
        // quoted, so that every variable a script can make survives a save.
        if (IsPlainIdentifier(name))
            w.Printf("%svar %s 0x%08X\n", indent.c_str(), name.c_str(), FloatToBits(value));
        else {
            w.Printf("%svar ", indent.c_str());
            WriteQuotedText(w, name);
            w.Printf(" 0x%08X\n", FloatToBits(value));
        }
    }
}

bool VarTree::LoadKeyword(ScriptReader& r, const std::string& keyword) {
    if (ScriptStricmp(keyword.c_str(), "var") != 0) return false;
    std::string name;
    int k = r.NextToken(name, false);
    if (k == kTokEnd) r.InputError("Unexpected end of file");
    if (k != kTokIdentifier && k != kTokString) r.InputError("Not an identifier");
    if (k == kTokString) {
        r.PushBack();
        ReadQuotedText(r, name);
    }
    int bits = r.ReadInteger(false);
    SetVar(name.c_str(), IdToFloat(static_cast<uint32_t>(bits)));
    return true;
}
