// List built-ins on small lists of objects a, b, c (variable trees with a
// "tag" 1, 2, 3), the selecting built-ins over a small world double, and
// lists beyond their size.
#include <map>
#include <memory>

#include "script/selection.h"
#include "valuesfixture.h"

using namespace valuestest;

namespace {

// A universe root with two entities, the first with two children, and a
// battle of two ships (the second a boat) with one device each.
class World : public ScriptSelectionWorld {
public:
    // Tags are numbered from 10 in the order of the names, because the size is read before the
    // push: root 10, e1 11, e2 12, e11 13, e12 14, ship1 15, boat2 16, dev1 17, dev2 18.
    // Conditions such as S.tag > 13 in the tests count on this order, so a new name belongs at the
    // end.
    World() {
        for (const char* n : {"root", "e1", "e2", "e11", "e12", "ship1", "boat2", "dev1", "dev2"}) {
            auto t = std::make_unique<VarTree>();
            t->SetVar("tag", static_cast<float>(objects.size() + 10));
            // The name has to be recorded before the move below, which leaves t empty.
            names[t.get()] = n;
            objects.push_back(std::move(t));
        }
        children[Get("root")] = {Get("e1"), Get("e2")};
        children[Get("e1")] = {Get("e11"), Get("e12")};
        devices[Get("ship1")] = {Get("dev1")};
        devices[Get("boat2")] = {Get("dev2")};
    }
    // A linear search by name; an unknown name gives nullptr, so a misspelt one shows up as a null
    // entry in a list rather than as a failure here.
    Vars* Get(const std::string& n) {
        for (auto& [v, name] : names)
            if (name == n) return v;
        return nullptr;
    }
    bool battle = true;
    bool BattleExists() override { return battle; }
    // Assigning replaces whatever the caller had in out. The order given here is the order the
    // tests expect back from select.
    void BattleObjects(std::vector<Vars*>& out) override {
        out = {Get("ship1"), Get("dev1"), Get("boat2"), Get("dev2")};
    }
    void BattleShips(std::vector<Vars*>& out) override { out = {Get("ship1"), Get("boat2")}; }
    bool ShipPropertyShip(Vars* s) override { return s == Get("ship1"); }
    bool ShipPropertyBoat(Vars* s) override { return s == Get("boat2"); }
    // The map's index operator adds an empty list for an object without devices, so boats,
    // entities and unknown objects all give an empty result.
    void ShipDevices(Vars* s, std::vector<Vars*>& out) override { out = devices[s]; }
    Vars* UniverseRoot() override { return Get("root"); }
    // Only names that begin with "e" count as universe objects. The root is therefore not one, and
    // neither are ships, devices or the a, b, c of the fixture, which lets uSelect(1, a, 1) fail.
    Vars* UniverseObjectOf(Vars* o) override {
        for (auto& [v, name] : names)
            if (v == o && name.rfind("e", 0) == 0) return o;
        return nullptr;
    }
    void UniverseChildren(Vars* e, std::vector<Vars*>& out) override { out = children[e]; }

    std::vector<std::unique_ptr<VarTree>> objects;
    std::map<Vars*, std::string> names;
    std::map<Vars*, std::vector<Vars*>> children, devices;
};

class ListFuncsTest : public ValuesTest {
protected:
    // Builds a, b and c, stores their ids in the pool under those names so that expressions can
    // use them, and fills the id-to-name map that Entries reads.
    void SetUp() override {
        ValuesTest::SetUp();
        for (const char* n : {"a", "b", "c"}) {
            objects.push_back(std::make_unique<VarTree>());
            // Here the size is read after the push, so the tags start at 1.
            objects.back()->SetVar("tag", static_cast<float>(objects.size()));
            pool->SetVar(n, Vars::IdOrZero(objects.back().get()));
            names[Vars::IdOrZero(objects.back().get())] = n;
        }
        world = std::make_unique<World>();
        // The world's map is keyed by pointer, while list entries hold ids as floats, so each key
        // is converted.
        for (auto& [v, n] : world->names) names[Vars::IdOrZero(v)] = n;
    }
    // The base class is torn down first, while the objects and the world that scripts were given
    // still exist.
    void TearDown() override {
        ValuesTest::TearDown();
        objects.clear();
        world.reset();
    }
    // The entries of a list: object names, or numbers.
    std::string Entries(int number) {
        // Looking a list up by number also creates it, so a deleted list reads as "[]".
        Selection& s = pool->GetSelection(number);
        std::string out;
        for (int i = 0; i < s.count; ++i) {
            if (i) out += ",";
            auto it = names.find(s.entries[i].value);
            // An id that belongs to a known object prints as its name, and other values as
            // numbers; a slot made by dim therefore shows as 0.
            out += it != names.end() ? it->second : FormatScriptValue(s.entries[i].value);
        }
        return "[" + out + "]";
    }
    std::vector<std::unique_ptr<VarTree>> objects;
    std::map<float, std::string> names;
    std::unique_ptr<World> world;
};

// Runs one operation per case on freshly filled lists and checks both its result and what is left
// in list 1. Removing an entry moves the last one into the gap, so [a,b,c] without a is [c,b] and
// without b is [a,c]. copyif walks its source backwards and gives [c,b,a], while copy keeps the
// order.
TEST_F(ListFuncsTest, TableOfEdits) {
    struct Case {
        const char* setup;  // fills list 1
        const char* op;
        // For the filling and filtering operations this is the number of entries left, as in
        // deselect leaving 2 of 3. Others give an index, with -1 for not found, or 0 for a refused
        // duplicate.
        float result;
        // maxlist shows its order here: the 2 largest tags of three give [c,b], but a count of 5
        // on two entries leaves [a,b] as it was.
        const char* list1;
    } cases[] = {
        {"additem(1, a); additem(1, b); additem(1, c)", "removefirst(1)", 1, "[c,b]"},
        {"0", "removefirst(1)", 0, "[]"},
        {"dim(1, 3); setn(1, 0, 5); setn(1, 1, 5); setn(1, 2, 7)", "removeitem(1, 5)", 1, "[7]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "deselect(1, S.tag = 2)", 2, "[a,c]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "deselect(1, S.tag = 1)", 2, "[c,b]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "indexof(1, 5)", -1, "[a,b,c]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "inselection(1, 5)", 0, "[a,b,c]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "indexof(1, c)", 2, "[a,b,c]"},
        {"additem(1, a); additem(1, b)", "additem(1, a)", 0, "[a,b]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "copyif(1, 1, 1)", 3, "[c,b,a]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "copy(1, 1)", 3, "[a,b,c]"},
        {"additem(2, a); additem(2, b); additem(2, c)", "copyif(1, 2, S.tag > 1)", 2, "[c,b]"},
        {"additem(1, a); additem(1, b); additem(1, c); additem(2, b)", "sublist(1, 2)", 2, "[a,c]"},
        {"additem(1, a); additem(2, b); additem(2, a)", "addlist(1, 2)", 2, "[a,b]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "maxlist(1, 2, S.tag)", 2, "[c,b]"},
        {"additem(1, a); additem(1, b)", "maxlist(1, 5, S.tag)", 2, "[a,b]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "pickmax(1, 3) = a", 1, "[a,b,c]"},
        {"dim(1, 2)", "Allnumof(1) * 10 + numof(1)", 20, "[0,0]"},
        {"additem(1, a); dim(1, 3)", "numof(1)", 1, "[a,0,0]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "dim(1, 0)", 1, "[]"},
        {"additem(1, a); additem(1, b); additem(1, c)", "execlist(1, S.tag := S.tag * 10); U.t := b:tag", 20,
         "[a,b,c]"},
        {"additem(1, a)", "getn(1, 0) = a", 1, "[a]"},
        {"additem(1, a)", "clearselect(1); getfreesel()", -999999, "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " / " + c.op);
        // Both lists go before each case. The getfreesel case also needs this, as its result
        // depends on which lists exist.
        pool->DeleteSelection(1);
        pool->DeleteSelection(2);
        // The index is worked out from the element's address, giving tags 1, 2, 3 again. The
        // execlist case multiplies them by 10, which would otherwise leak into later cases.
        for (auto& o : objects) o->SetVar("tag", static_cast<float>(&o - &objects[0] + 1));
        Eval(c.setup);
        EXPECT_EQ(Eval(c.op), c.result);
        EXPECT_EQ(Entries(1), c.list1);
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list of errors.
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(ListFuncsTest, PicksAndWeights) {
    Eval("additem(1, a); additem(1, b); additem(1, c)");
    // pickmax: of equal values the first wins; all negative: the largest.
    objects[0]->SetVar("v", 3), objects[1]->SetVar("v", 7), objects[2]->SetVar("v", 7);
    EXPECT_EQ(names[Eval("pickmax(1, S.v)")], "b");
    // With only negative values, a search that started from 0 would find nothing larger; -2 has to
    // win.
    objects[0]->SetVar("v", -5), objects[1]->SetVar("v", -9), objects[2]->SetVar("v", -2);
    EXPECT_EQ(names[Eval("pickmax(1, S.v)")], "c");
    EXPECT_EQ(names[Eval("pickfirst(1)")], "a");
    // Indices count from 0, so 2 is the third entry.
    EXPECT_EQ(names[Eval("pickn(1, 2)")], "c");
    // Weights: only b keeps weight; pick then always draws b.
    Eval("selweightmul(1, 0, S.tag != 2)");
    // The condition holds for a and c, whose weights are multiplied by 0; b is passed over and
    // keeps its starting weight of 1.
    EXPECT_EQ(pool->GetSelection(1).entries[1].weight, 1.0f);
    EXPECT_EQ(pool->GetSelection(1).entries[0].weight, 0.0f);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(names[Eval("pick(1)")], "b");
    EXPECT_EQ(Eval("pick(5)"), 0);
    EXPECT_EQ(Eval("pickfirst(5)"), 0);
    // List numbers truncate toward zero; naming a list creates it.
    pool->DeleteSelection(1);
    // A separate variable tree has no lists yet, which the getfreesel checks need. The ids of a
    // and b are copied in so that the same names work there.
    VarTree fresh;
    fresh.SetVar("a", pool->GetVarOrZero("a"));
    fresh.SetVar("b", pool->GetVarOrZero("b"));
    EXPECT_EQ(Eval("getfreesel()", &fresh), -999999);
    // Reading list 7 is enough to create it, and the next free number is one above the highest, 8.
    EXPECT_EQ(Eval("numof(7); getfreesel()", &fresh), 8);
    // 2.9 becomes list 2 and -0.5 becomes list 0; rounding would have given 3, and rounding down
    // -1.
    Eval("additem(2.9, a); additem(-0.5, b)", &fresh);
    EXPECT_EQ(fresh.GetSelection(2).count, 1);
    EXPECT_EQ(fresh.GetSelection(0).count, 1);
    // dim grows with value 0 and the weight the slot last held.
    Eval("dim(3, 3)", &fresh);
    EXPECT_EQ(fresh.GetSelection(3).entries[2].weight, 0.0f);
    // Shrinking to 0 and growing again must not bring the 9 back.
    Eval("dim(4, 1); setn(4, 0, 9); dim(4, 0); dim(4, 1)", &fresh);
    EXPECT_EQ(fresh.GetSelection(4).entries[0].value, 0.0f);
    EXPECT_EQ(fresh.GetSelection(4).entries[0].weight, 0.0f);
    // dump prints to the console always.
    Eval("dump(1); additem(1, a); dump(1)");
    // List 1 was deleted above, so the first dump finds nothing and the second finds a.
    EXPECT_TRUE(ConsoleHas("List 1 empty"));
    EXPECT_TRUE(ConsoleHas("=============== Dumping list 1 ============="));
    EXPECT_TRUE(ConsoleHas("  0.  vars/???"));
}

// A rejected call must report its error, return 0 and leave the list untouched. The cases sit just
// outside the limits: index 3 of three entries, and size 257 where 256 is still accepted below.
TEST_F(ListFuncsTest, BadArgumentsAndSizes) {
    struct Case {
        const char* op;
        float result;
        const char* error;
    } cases[] = {
        {"additem(1, 5)", 0, "Parameter 2: Not an object"},
        {"pickn(1, 3)", 0, "Parameter 2: Index out of range"},
        {"getn(1, -1)", 0, "Parameter 2: Index out of range"},
        {"setn(1, 3, 4)", 0, "Parameter 2: Index out of range"},
        {"maxlist(1, 0, 1)", 0, "Parameter 2: Count must be positive"},
        {"dim(1, 257)", 0, "Parameter 2: Size out of range"},
        {"dim(1, -1)", 0, "Parameter 2: Size out of range"},
        {"GetDevices(a, 1)", 0, "Parameter 1: Not a ship"},
        {"FindR(1, 0, 1)", 0, "Parameter 2: Not a universe object"},
        {"uSelect(1, a, 1)", 0, "Parameter 2: Not a universe object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // Old errors are dropped so that a message from an earlier case cannot satisfy this one.
        host.errors.clear();
        pool->DeleteSelection(1);
        SetScriptSelectionWorld(world.get());
        Eval("additem(1, a); additem(1, b); additem(1, c)");
        EXPECT_EQ(Eval(c.op), c.result);
        EXPECT_TRUE(ErrorSaid(c.error)) << (host.errors.empty() ? "no box" : host.errors.back());
        EXPECT_EQ(Entries(1), "[a,b,c]");
    }
    // A full list never grows; the drop is a debug message.
    host.errors.clear();
    pool->DeleteSelection(1);
    Eval("dim(1, 256); debugOn(); additem(1, a); debugOff()");
    // All 256 slots are taken, though they hold only 0, so additem has no room for a.
    EXPECT_EQ(pool->GetSelection(1).count, 256);
    EXPECT_TRUE(ConsoleHas("Selection size too small!"));
    EXPECT_EQ(Eval("dim(1, 256)"), 1);
    // An expression that deletes the list it runs over ends the walk.
    EXPECT_EQ(Eval("copy(1, 1); dim(1, 0); additem(1, a); additem(1, b); execlist(1, deleteselect(1))"), 1);
    // The list has to be filled again because the walk above deleted it.
    Eval("additem(1, a); additem(1, b)");
    EXPECT_EQ(Eval("deselect(1, deleteselect(1)) + selweightmul(1, 2, deleteselect(1))"), 1);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(ListFuncsTest, SelectingFromTheWorld) {
    SetScriptSelectionWorld(world.get());
    // FindR appends entities whose condition is exactly 1; uSelect every
    // one that is not 0; both walk depth first, each before its children.
    pool->SetVar("e1", Vars::IdOrZero(world->Get("e1")));
    EXPECT_EQ(Eval("FindR(1, e1, 2)"), 0);
    // A start of 0 means the universe root here, which is not itself part of the result. FindR
    // rejects the same 0 as not a universe object.
    EXPECT_EQ(Eval("uSelect(1, 0, 2)"), 4);
    EXPECT_EQ(Entries(1), "[e1,e11,e12,e2]");
    // Only direct children are visited, and the four earlier entries are replaced, not added to.
    EXPECT_EQ(Eval("uSelectNR(1, 0, 2)"), 2);
    EXPECT_EQ(Entries(1), "[e1,e2]");
    // Below e1 the tags are 13 and 14, so only e12 passes.
    EXPECT_EQ(Eval("uSelect(1, e1, S.tag > 13)"), 1);
    EXPECT_EQ(Entries(1), "[e12]");
    EXPECT_EQ(Eval("deleteselect(1); FindR(1, e1, 2)"), 0);
    // The children of e1 have none of their own, so both calls find the same two entities and the
    // second returns the total of 4.
    EXPECT_EQ(Eval("FindR(1, e1, 1); FindNR(1, e1, 1)"), 4);  // accumulates: each twice
    EXPECT_EQ(Entries(1), "[e11,e12,e11,e12]");
    // Battle lists.
    EXPECT_EQ(Eval("select(2, 1)"), 4);
    EXPECT_EQ(Entries(2), "[ship1,dev1,boat2,dev2]");
    EXPECT_EQ(Eval("selectShips(2, 1)"), 1);
    EXPECT_EQ(Entries(2), "[ship1]");
    EXPECT_EQ(Eval("selectBoats(2, 1)"), 1);
    EXPECT_EQ(Entries(2), "[boat2]");
    // The tags 16, 17 and 18 pass (boat2, dev1, dev2), and the second expression runs once for
    // each, which leaves n at 3.
    EXPECT_EQ(Eval("selectex(S.tag > 15, U.n := U.n + 1)"), 3);
    EXPECT_EQ(global->GetVarOrZero("n"), 3);
    // Without a battle: nothing, and select leaves its list empty.
    world->battle = false;
    // List 2 still held boat2, so the check below shows that select empties it even with no
    // battle.
    EXPECT_EQ(Eval("select(2, 1)"), 0);
    EXPECT_EQ(Entries(2), "[]");
    EXPECT_EQ(Eval("selectex(1, 1)"), 0);
    // With debug output on, each candidate is announced.
    world->battle = true;
    // The condition 0 selects nothing, yet the candidates are still announced, since the message
    // comes with the testing and not with a match.
    Eval("debugOn(); selectShips(2, 0); debugOff()");
    EXPECT_TRUE(ConsoleHas("---------- testing vars/???"));
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

}  // namespace
