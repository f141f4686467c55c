// Selection and list built-ins.
#include "script/listfuncs.h"

#include <algorithm>
#include <cstdio>

#include "script/builtinparams.h"
#include "script/expr.h"
#include "script/scripthost.h"
#include "script/selection.h"

namespace {
// Implements the script functions that fill, edit, combine and read numbered lists of ids. A body
// evaluates its parameters, wraps the list number in a List, and hands objects to EvalWithS, which
// runs a script expression with the object as the S pool. The select family gathers candidates
// from the selection world, turns them into ids and passes them through SelectFrom to
// TestCandidate. Since a script expression may destroy objects or delete lists, ids are resolved
// through Vars::FromID and lists through List::Get again once it has run. The table at the end
// binds script names to bodies.
constexpr float kLowest = -3.4028235e38f;

// A list of the calling pool, found again by number whenever it is used.
struct List {
    // Pool and number together identify the list. No Selection pointer is kept here, because a
    // script expression can delete the list between two uses.
    Vars* pool;
    int32_t number;
    // Creates the list when the pool has none with that number.
    List(Vars* p, float value) : pool(p), number(ScriptTruncInt(value)) { pool->GetSelection(number); }
    Selection* operator->() const { return Get(); }
    // Searches the pool's lists by number. The result is null once the list has been deleted, so
    // callers test it and must not hold the pointer across an Evaluate.
    Selection* Get() const {
        for (Selection* s : pool->Selections())
            if (s->number == number) return s;
        return nullptr;
    }
};

// The list number is an ordinary script value cut to an integer, so 3.7 names list 3. Building the
// List also creates a list that does not exist yet.
List ListParam(ExpElement* E, Vars* pool, int i) { return List(pool, ParamValue(E, pool, i)); }

// Evaluates an expression in the calling pool with the object as S pool.
// The object may be destroyed by the expression; it then left the S stack
// with its destruction.
float EvalWithS(Vars* object, ExpElement* expr, Vars* pool) {
    // The id is taken before the expression runs, as the object pointer may be dangling
    // afterwards. Looking the id up again tells whether the object still lives and still needs its
    // pop.
    float id = Vars::IdOrZero(object);
    object->PushPool('S');
    float v = expr->Evaluate(pool, true);
    if (Vars::FromID(id) == object) object->PopPool('S');
    return v;
}

// Candidates are kept as ids rather than pointers: a test expression can destroy an object later
// in the row, and an id can be checked again where a pointer cannot.
std::vector<float> Ids(const std::vector<Vars*>& objects) {
    std::vector<float> out;
    out.reserve(objects.size());
    for (Vars* v : objects) out.push_back(Vars::IdOrZero(v));
    return out;
}

// Stepping over a selecting built-in runs all its candidate tests without
// stopping.
struct StepOver {
    // Remembers the state at entry, so that the destructor turns tracing back on only when this
    // guard had cause to turn it off.
    bool wasTracing = TraceFlag;
    StepOver() {
        if (wasTracing && StepOverFlag) TraceFlag = false;
    }
    // Runs on early returns too. Clearing StepOverFlag ends the step, so tracing resumes with
    // whatever follows the built-in.
    ~StepOver() {
        if (wasTracing && StepOverFlag) {
            TraceFlag = true;
            StepOverFlag = false;
        }
    }
};

// The candidate test of the selecting built-ins.
void TestCandidate(const List& list, float id, ExpElement* cond, Vars* pool) {
    // An earlier candidate's test may have destroyed this object; it is then skipped without a
    // test.
    Vars* object = Vars::FromID(id);
    if (!object) return;
    if (ScriptDebugOutputOn()) ScriptPrint("---------- testing %s ----------", object->Describe().c_str());
    float v = EvalWithS(object, cond, pool);
    // Any non-zero result selects the object, and so does NaN. The list is fetched after the
    // evaluation because the condition may have deleted it.
    if (v != 0.0f || v != v) {
        if (Selection* s = list.Get()) SelectionAppend(*s, id);
    }
    if (TraceFlag) GetScriptHost().DebugBreakLoop("", "");
}

// Sets the count to 0 and leaves the list itself in the pool, unlike DeleteSelection, which
// B_deleteselect uses.
void Empty(const List& list) {
    if (Selection* s = list.Get()) s->count = 0;
}
float Count(const List& list) {
    Selection* s = list.Get();
    return s ? static_cast<float>(s->count) : 0.0f;
}

ScriptSelectionWorld* World() { return GetScriptSelectionWorld(); }
// Once this has returned true World() is not null, which is why the bodies below call World()
// without another test.
bool Battle() { return World() && World()->BattleExists(); }

// Entities below a universe object, depth first, each before its children.
void Descendants(Vars* root, bool recurse, std::vector<Vars*>& out) {
    // The root itself is not put into the result. World() must exist here; callers ensure it by
    // passing a non-null root, which can only have come from World().
    std::vector<Vars*> children;
    World()->UniverseChildren(root, children);
    for (Vars* c : children) {
        out.push_back(c);
        if (recurse) Descendants(c, true, out);
    }
}

// ---------------------------------------------------------------- selecting

float B_isValid(ExpElement* E, Vars* pool) { return IsLiveObject(ParamValue(E, pool, 0)) ? 1.0f : 0.0f; }

// The condition is handed over as an unevaluated tree and runs once for each live candidate.
// Evaluating it beforehand would give one value for the whole row.
float SelectFrom(ExpElement* E, Vars* pool, int condIndex, const List& list, const std::vector<float>& ids) {
    for (float id : ids) TestCandidate(list, id, (*E)[condIndex], pool);
    return Count(list);
}

float B_select(ExpElement* E, Vars* pool) {
    StepOver step;
    List list = ListParam(E, pool, 0);
    // The list is emptied before the battle test, so a select outside a battle leaves an empty
    // list and not the previous result.
    Empty(list);
    if (!Battle()) return 0;
    std::vector<Vars*> objects;
    World()->BattleObjects(objects);
    return SelectFrom(E, pool, 1, list, Ids(objects));
}

float SelectShipsWhere(ExpElement* E, Vars* pool, bool boats) {
    StepOver step;
    List list = ListParam(E, pool, 0);
    Empty(list);
    if (!Battle()) return 0;
    // Ships are sorted into chosen before any script runs, so a condition cannot disturb the walk
    // over the ship list.
    std::vector<Vars*> ships, chosen;
    World()->BattleShips(ships);
    for (Vars* s : ships)
        if (boats ? World()->ShipPropertyBoat(s) : World()->ShipPropertyShip(s)) chosen.push_back(s);
    return SelectFrom(E, pool, 1, list, Ids(chosen));
}
float B_selectShips(ExpElement* E, Vars* pool) { return SelectShipsWhere(E, pool, false); }
float B_selectBoats(ExpElement* E, Vars* pool) { return SelectShipsWhere(E, pool, true); }

float B_selectDevices(ExpElement* E, Vars* pool) {
    StepOver step;
    List list = ListParam(E, pool, 0);
    Vars* ship = Vars::FromID(ParamValue(E, pool, 1));
    // A parameter that is no ship returns before Empty, so the list keeps its old entries, and no
    // script error is raised. B_GetDevices does report that case.
    if (!ship || !ship->AsTShip()) return 0;
    Empty(list);
    if (!Battle()) return 0;
    std::vector<Vars*> devices;
    World()->ShipDevices(ship, devices);
    return SelectFrom(E, pool, 2, list, Ids(devices));
}

// The root of uSelect: the universe object obj stands for, or the universe
// root when obj is no object; null after "Not a universe object".
bool UniverseRoot(ExpElement* E, Vars* pool, float obj, bool rootAllowed, Vars*& root) {
    Vars* o = Vars::FromID(obj);
    root = nullptr;
    if (!o) {
        if (!rootAllowed) {
            ParamFail(E, pool, 1, "Not a universe object");
            return false;
        }
        // Success does not promise a root: without a world the result is true with a null root, so
        // USelect tests root once more.
        root = World() ? World()->UniverseRoot() : nullptr;
        return true;
    }
    root = World() ? World()->UniverseObjectOf(o) : nullptr;
    if (!root) {
        ParamFail(E, pool, 1, "Not a universe object");
        return false;
    }
    return true;
}

float USelect(ExpElement* E, Vars* pool, bool recurse) {
    StepOver step;
    List list = ListParam(E, pool, 0);
    Vars* root = nullptr;
    // A refused root returns before Empty and leaves the list as it was. A missing universe root
    // gets past this line, empties the list and gives 0.
    if (!UniverseRoot(E, pool, ParamValue(E, pool, 1), true, root)) return 0;
    Empty(list);
    if (!root) return 0;
    std::vector<Vars*> all;
    Descendants(root, recurse, all);
    return SelectFrom(E, pool, 2, list, Ids(all));
}
float B_uSelect(ExpElement* E, Vars* pool) { return USelect(E, pool, true); }
float B_uSelectNR(ExpElement* E, Vars* pool) { return USelect(E, pool, false); }

// FindNR walks the whole subtree as FindR does: scripts written for it
// expect that.
float B_FindR(ExpElement* E, Vars* pool) {
    // The list is not emptied, so matches are added behind what it holds and the returned count
    // includes the earlier entries.
    List list = ListParam(E, pool, 0);
    Vars* root = nullptr;
    if (!UniverseRoot(E, pool, ParamValue(E, pool, 1), false, root)) return 0;
    std::vector<Vars*> all;
    Descendants(root, true, all);
    for (float id : Ids(all)) {
        Vars* o = Vars::FromID(id);
        if (!o) continue;
        // The result must be exactly 1 here. A condition that yields 2 passes in select but not in
        // this function.
        if (EvalWithS(o, (*E)[2], pool) == 1.0f)
            if (Selection* s = list.Get()) SelectionAppend(*s, id);
    }
    return Count(list);
}

float B_selectex(ExpElement* E, Vars* pool) {
    if (!Battle()) return 0;
    std::vector<Vars*> objects;
    World()->BattleObjects(objects);
    float n = 0;
    for (float id : Ids(objects)) {
        Vars* o = Vars::FromID(id);
        if (!o) continue;
        float id0 = Vars::IdOrZero(o);
        // Condition and action share one push of the S pool, which is why EvalWithS is not used:
        // it would pop between the two.
        o->PushPool('S');
        float c = (*E)[0]->Evaluate(pool, true);
        // The condition itself may destroy the object, and the action must not run without its S
        // pool. The returned number counts actions run, even when an action destroys its object.
        if (c != 0.0f && Vars::FromID(id0) == o) {
            (*E)[1]->Evaluate(pool, true);
            ++n;
        }
        if (Vars::FromID(id0) == o) o->PopPool('S');
    }
    return n;
}

float B_GetDevices(ExpElement* E, Vars* pool) {
    Vars* ship = Vars::FromID(ParamValue(E, pool, 0));
    // Checked before the list parameter is evaluated, so a failure neither creates nor empties a
    // list.
    if (!ship || !ship->AsTShip()) {
        ParamFail(E, pool, 0, "Not a ship");
        return 0;
    }
    List list = ListParam(E, pool, 1);
    Empty(list);
    std::vector<Vars*> devices;
    if (World()) World()->ShipDevices(ship, devices);
    for (Vars* d : devices)
        if (Selection* s = list.Get()) SelectionAppend(*s, Vars::IdOrZero(d));
    return Count(list);
}

// ---------------------------------------------------------------- editing

float B_deselect(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    Selection* s = list.Get();
    // Runs from the end so that taking out entry i does not move entries still to be visited. With
    // entries 7, 8, 9, removing 9 at index 2 leaves 8 at index 1 for the next round.
    for (int i = s ? s->count - 1 : -1; i >= 0; --i) {
        s = list.Get();
        if (!s) break;
        // The expression may have shortened the list; the loop then moves down until the index
        // fits again.
        if (i >= s->count) continue;
        float id = s->entries[i].value;
        Vars* o = Vars::FromID(id);
        if (!o) continue;
        float v = EvalWithS(o, (*E)[1], pool);
        s = list.Get();
        // The entry is compared with the tested id again, since the expression may have changed
        // the list. Otherwise a different entry that moved into slot i could be removed.
        if (v != 0.0f && s && i < s->count && s->entries[i].value == id) SelectionRemoveAt(*s, i);
    }
    return Count(list);
}

float B_deleteselect(ExpElement* E, Vars* pool) {
    // Uses the number directly instead of ListParam, which would first create a missing list.
    pool->DeleteSelection(ScriptTruncInt(ParamValue(E, pool, 0)));
    return 1;
}

float B_getfreesel(ExpElement*, Vars* pool) {
    int32_t highest = -1000000;
    // Takes the highest number in use plus one and does not fill gaps: lists 3 and 7 give 8. A
    // pool without lists gives -999999.
    for (Selection* s : pool->Selections()) highest = std::max(highest, s->number);
    return static_cast<float>(highest) + 1.0f;
}

float B_dim(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    int32_t n = ScriptTruncInt(ParamValue(E, pool, 1));
    if (n < 0 || n > Selection::kMaxEntries) {
        // The list has room for 256 entries; any other size is refused.
        ParamFail(E, pool, 1, "Size out of range");
        return 0;
    }
    Selection* s = list.Get();
    if (!s) return 0;
    // Growing sets the values of the new slots to 0: from 3 to 5 entries, slots 3 and 4 are
    // cleared. Shrinking just lowers the count.
    for (int i = s->count; i < n; ++i) s->entries[i].value = 0;
    s->count = n;
    return 1;
}

float B_execlist(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    for (int i = 0;; ++i) {
        Selection* s = list.Get();
        // The count is read anew each round, so entries appended by the expression are processed
        // as well, and deleting the list ends the loop.
        if (!s || i >= s->count) break;
        Vars* o = Vars::FromID(s->entries[i].value);
        if (o) EvalWithS(o, (*E)[1], pool);
    }
    return 1;
}

float B_removeitem(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    float v = ParamValue(E, pool, 1);
    // Works on the raw value, so plain numbers and ids of destroyed objects can be removed too.
    // The result is 1 whether or not the value was present.
    if (Selection* s = list.Get()) SelectionRemoveValue(*s, v);
    return 1;
}

float B_removefirst(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    Selection* s = list.Get();
    if (!s || s->count <= 0) return 0;
    SelectionRemoveAt(*s, 0);
    return 1;
}

// The object must not be null. Entries that no longer stand for an object resolve to null and
// would then count as a match.
bool HoldsObject(const Selection& s, Vars* object) {
    for (int i = 0; i < s.count; ++i)
        if (Vars::FromID(s.entries[i].value) == object) return true;
    return false;
}

float B_additem(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    float v = ParamValue(E, pool, 1);
    Vars* o = Vars::FromID(v);
    if (!o) {
        ParamFail(E, pool, 1, "Not an object");
        return 0;
    }
    Selection* s = list.Get();
    // An object already in the list is refused quietly with 0; only a value that is no object
    // raises a script error.
    if (!s || HoldsObject(*s, o)) return 0;
    SelectionAppend(*s, v);
    return 1;
}

// Compares raw values, so entries without an object are found as well. Gives the first match, or
// -1 when the value or the list is absent.
int IndexOf(const Selection* s, float v) {
    if (s)
        for (int i = 0; i < s->count; ++i)
            if (s->entries[i].value == v) return i;
    return -1;
}

float B_inselection(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    float v = ParamValue(E, pool, 1);
    return IndexOf(list.Get(), v) >= 0 ? 1.0f : 0.0f;
}

float B_indexof(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    float v = ParamValue(E, pool, 1);
    // The index starts at 0, so a hit on the first entry gives 0 and a miss gives -1. Scripts have
    // to compare with -1 instead of testing for non-zero.
    return static_cast<float>(IndexOf(list.Get(), v));
}

// ---------------------------------------------------------------- picking

float B_pick(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    Selection* s = list.Get();
    return s ? s->PickWeighted() : 0.0f;
}

float B_pickfirst(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    Selection* s = list.Get();
    // Looks at entry 0 alone: if its object is gone the result is 0, even when later entries are
    // alive.
    if (!s || s->count <= 0 || !IsLiveObject(s->entries[0].value)) return 0;
    return s->entries[0].value;
}

// Entry i of the list, or null after "Index out of range".
SelectionEntry* Entry(ExpElement* E, Vars* pool, const List& list, int32_t i) {
    Selection* s = list.Get();
    if (!s || i < 0 || i >= s->count) {
        ParamFail(E, pool, 1, "Index out of range");
        return nullptr;
    }
    // The pointer leads into the list and holds only until the list changes or goes, so callers
    // evaluate their remaining parameters before asking for it.
    return &s->entries[i];
}

float B_pickn(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    SelectionEntry* e = Entry(E, pool, list, ScriptTruncInt(ParamValue(E, pool, 1)));
    return e && IsLiveObject(e->value) ? e->value : 0.0f;
}

float B_pickmax(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    float best = kLowest, bestId = 0;
    for (int i = 0;; ++i) {
        Selection* s = list.Get();
        if (!s || i >= s->count) break;
        float id = s->entries[i].value;
        Vars* o = Vars::FromID(id);
        // Entries without an object get the lowest float, which cannot beat the starting value, so
        // they are not picked. The strict comparison lets the first of several equal entries win,
        // and NaN does not win.
        float v = o ? EvalWithS(o, (*E)[1], pool) : kLowest;
        if (v > best) best = v, bestId = id;
    }
    return bestId;
}

float B_getn(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    SelectionEntry* e = Entry(E, pool, list, ScriptTruncInt(ParamValue(E, pool, 1)));
    return e ? e->value : 0.0f;
}

float B_setn(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    int32_t i = ScriptTruncInt(ParamValue(E, pool, 1));
    // The new value is evaluated before Entry is called, since that expression could delete the
    // list or shorten it.
    float v = ParamValue(E, pool, 2);
    SelectionEntry* e = Entry(E, pool, list, i);
    if (!e) return 0;
    e->value = v;
    return v;
}

float B_selweightmul(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    float factor = ParamValue(E, pool, 1);
    for (int i = 0;; ++i) {
        Selection* s = list.Get();
        if (!s || i >= s->count) break;
        float id = s->entries[i].value;
        Vars* o = Vars::FromID(id);
        if (!o) continue;
        float v = EvalWithS(o, (*E)[2], pool);
        s = list.Get();
        // Applies the factor to entries whose test is non-zero, after checking that slot i still
        // holds the tested id. A weight of 1.5 with factor 2 becomes 3.
        if (v != 0.0f && s && i < s->count && s->entries[i].value == id) s->entries[i].weight *= factor;
    }
    return 1;
}

// ---------------------------------------------------------------- combining

std::vector<SelectionEntry> Snapshot(const List& list) {
    // Copies values and weights, so the caller can change or delete the list while it walks the
    // copy. A missing list gives an empty copy.
    Selection* s = list.Get();
    if (!s) return {};
    return std::vector<SelectionEntry>(s->entries, s->entries + s->count);
}

float B_sublist(ExpElement* E, Vars* pool) {
    List l2 = ListParam(E, pool, 0);
    List l1 = ListParam(E, pool, 1);
    for (const SelectionEntry& e : Snapshot(l1)) {
        Vars* o = Vars::FromID(e.value);
        if (!o) continue;
        Selection* s = l2.Get();
        if (!s) break;
        for (int i = 0; i < s->count; ++i)
            if (Vars::FromID(s->entries[i].value) == o) {
                // Takes out one entry per source entry. A target of A, A, C minus a source of A
                // leaves A, C.
                SelectionRemoveAt(*s, i);
                break;
            }
    }
    return Count(l2);
}

float B_addlist(ExpElement* E, Vars* pool) {
    List l2 = ListParam(E, pool, 0);
    List l1 = ListParam(E, pool, 1);
    for (const SelectionEntry& e : Snapshot(l1)) {
        Vars* o = Vars::FromID(e.value);
        if (!o) continue;
        Selection* s = l2.Get();
        if (!s) break;
        // Forms a union by object, so adding a list to itself changes nothing. The source weight
        // is not passed on, unlike in B_copy.
        if (!HoldsObject(*s, o)) SelectionAppend(*s, e.value);
    }
    return Count(l2);
}

// copy and copyif read the source before emptying the target, so that a
// list copied onto itself keeps its entries.
float B_copy(ExpElement* E, Vars* pool) {
    List t = ListParam(E, pool, 0);
    List src = ListParam(E, pool, 1);
    std::vector<SelectionEntry> entries = Snapshot(src);
    Selection* s = t.Get();
    if (!s) return 0;
    s->count = 0;
    for (const SelectionEntry& e : entries) SelectionAppend(*s, e.value, e.weight);
    return Count(t);
}

float B_copyif(ExpElement* E, Vars* pool) {
    List t = ListParam(E, pool, 0);
    List src = ListParam(E, pool, 1);
    std::vector<SelectionEntry> entries = Snapshot(src);
    Empty(t);
    // Walks the source from its end, so the result is in reverse order: A, B, C, when they all
    // pass, become C, B, A.
    for (size_t k = entries.size(); k-- > 0;) {
        Vars* o = Vars::FromID(entries[k].value);
        if (!o) continue;
        if (EvalWithS(o, (*E)[2], pool) != 0.0f)
            if (Selection* s = t.Get()) SelectionAppend(*s, entries[k].value);
    }
    return Count(t);
}

float B_maxlist(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    int32_t n = ScriptTruncInt(ParamValue(E, pool, 1));
    if (n < 1) {
        ParamFail(E, pool, 1, "Count must be positive");
        return 0;
    }
    Selection* s = list.Get();
    // With nothing to cut, the list keeps its order and the expression is not evaluated.
    if (!s || n >= s->count) return Count(list);
    struct Item {
        float id;
        bool object;
        float value;
    };
    std::vector<Item> items;
    for (const SelectionEntry& e : Snapshot(list)) {
        Vars* o = Vars::FromID(e.value);
        // Entries without an object get the lowest value, so they sort behind higher-valued ones.
        items.push_back({e.value, o != nullptr, o ? EvalWithS(o, (*E)[2], pool) : kLowest});
    }
    // Sorts from high to low, with ties in list order. For values 5, 9, 7 and a count of 2 the
    // entries valued 9 and 7 remain, in that order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.value > b.value; });
    s = list.Get();
    if (!s) return 0;
    s->count = 0;
    // Entries without an object among the first n leave no entry: the list
    // then keeps fewer than n.
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(items.size()); ++i)
        if (items[i].object) SelectionAppend(*s, items[i].id);
    return Count(list);
}

float B_dump(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    Selection* s = list.Get();
    if (!s || s->count <= 0) {
        ScriptPrint("List %d empty", list.number);
        return 1;
    }
    ScriptPrint("=============== Dumping list %d =============", list.number);
    for (int i = 0; i < s->count; ++i) {
        Vars* o = Vars::FromID(s->entries[i].value);
        if (o)
            ScriptPrint("%3u.  %s", static_cast<unsigned>(i), o->Describe().c_str());
        else
            ScriptPrint("%3u.  %G", static_cast<unsigned>(i), static_cast<double>(s->entries[i].value));
    }
    return 1;
}

float B_numof(ExpElement* E, Vars* pool) {
    List list = ListParam(E, pool, 0);
    Selection* s = list.Get();
    int n = 0;
    // Counts entries whose object still lives; Allnumof gives the full count including dead ids
    // and plain numbers.
    for (int i = 0; s && i < s->count; ++i)
        if (IsLiveObject(s->entries[i].value)) ++n;
    return static_cast<float>(n);
}

float B_Allnumof(ExpElement* E, Vars* pool) { return Count(ListParam(E, pool, 0)); }

// The string has one letter per parameter and must cover the highest index the body reads, such as
// three letters for index 2. The names deleteselect, clearselect and empty share one body, so each
// of them removes the list itself.
const BuiltinRow kRows[] = {
    {"isValid", "N", B_isValid},
    {"FindR", "NNN", B_FindR},
    {"FindNR", "NNN", B_FindR},
    {"select", "NN", B_select},
    {"uSelect", "NNN", B_uSelect},
    {"uSelectNR", "NNN", B_uSelectNR},
    {"selectShips", "NN", B_selectShips},
    {"selectBoats", "NN", B_selectBoats},
    {"selectDevices", "NNN", B_selectDevices},
    {"deselect", "NN", B_deselect},
    {"deleteselect", "N", B_deleteselect},
    {"clearselect", "N", B_deleteselect},
    {"empty", "N", B_deleteselect},
    {"getfreesel", "", B_getfreesel},
    {"dim", "NN", B_dim},
    {"execlist", "NW", B_execlist},
    {"removeitem", "NN", B_removeitem},
    {"removefirst", "N", B_removefirst},
    {"additem", "NN", B_additem},
    {"inselection", "NN", B_inselection},
    {"indexof", "NN", B_indexof},
    {"pick", "N", B_pick},
    {"selweightmul", "NNA", B_selweightmul},
    {"pickfirst", "N", B_pickfirst},
    {"pickn", "NN", B_pickn},
    {"pickmax", "NA", B_pickmax},
    {"getn", "NN", B_getn},
    {"setn", "NNN", B_setn},
    {"sublist", "NN", B_sublist},
    {"addlist", "NN", B_addlist},
    {"copy", "NN", B_copy},
    {"copyif", "NNA", B_copyif},
    {"maxlist", "NNA", B_maxlist},
    {"dump", "N", B_dump},
    {"numof", "N", B_numof},
    {"Allnumof", "N", B_Allnumof},
    {"selectex", "AA", B_selectex},
    {"GetDevices", "NN", B_GetDevices},
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 38, "the list family has 38 descriptors");
}  // namespace

const BuiltinRow* ListBuiltinRows(int& count) {
    count = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
    return kRows;
}
