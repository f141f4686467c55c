// Variable elements remember the slot they resolved to (a variable is read
// by name; the slot is only a faster way to the same cell). These
// tests change the pool under a parsed expression between evaluations and
// check that every evaluation reads what a lookup by name would.
#include <memory>
#include <new>

#include "scriptfixture.h"

using namespace scripttest;

namespace {

class SlotCacheTest : public ScriptTest {
protected:
    // Parses once; the tests evaluate the same tree many times.
    ExpElement* Keep(const char* text) {
        ExpElement* tree = Parse(text);
        EXPECT_NE(tree, nullptr) << text;
        trees_.push_back(tree);
        return tree;
    }
    void TearDown() override {
        for (ExpElement* t : trees_) t->Destroy();
        trees_.clear();
        ScriptTest::TearDown();
    }

private:
    std::vector<ExpElement*> trees_;
};

TEST_F(SlotCacheTest, AVariableCreatedDeletedAndCreatedAgainReadsTheRightValue) {
    ExpElement* read = Keep("x + 0");
    VarTree tree;
    EXPECT_FLOAT_EQ(read->Evaluate(&tree), 0);  // never set: 0, and that is remembered
    tree.SetVar("x", 5);                        // created: the remembered absence is stale
    EXPECT_FLOAT_EQ(read->Evaluate(&tree), 5);
    tree.SetVar("X", 6);  // names ignore case: the same cell
    EXPECT_FLOAT_EQ(read->Evaluate(&tree), 6);
    for (int i = 0; i < 50; ++i) tree.SetVar(("other" + std::to_string(i)).c_str(), 1.0f * i);
    EXPECT_FLOAT_EQ(read->Evaluate(&tree), 6);
    tree.ClearVars();  // deleted
    EXPECT_FLOAT_EQ(read->Evaluate(&tree), 0);
    tree.SetVar("x", 7);  // created again, in a new cell
    EXPECT_FLOAT_EQ(read->Evaluate(&tree), 7);
    tree.ClearVars();
    tree.SetVar("other", 1);
    tree.SetVar("x", 8);
    EXPECT_FLOAT_EQ(read->Evaluate(&tree), 8);
}

TEST_F(SlotCacheTest, WritesGoToTheCellALookupWouldFind) {
    ExpElement* bump = Keep("x := x + 1");
    ExpElement* read = Keep("x");
    VarTree tree;
    EXPECT_FLOAT_EQ(bump->Evaluate(&tree), 1);  // created by the assignment
    EXPECT_FLOAT_EQ(bump->Evaluate(&tree), 2);
    EXPECT_FLOAT_EQ(tree.GetVarOrZero("x"), 2);
    tree.ClearVars();
    EXPECT_FLOAT_EQ(bump->Evaluate(&tree), 1);  // created again
    EXPECT_FLOAT_EQ(tree.GetVarOrZero("x"), 1);
    EXPECT_EQ(tree.Variables().size(), 1u);
    tree.SetVar("x", 10);  // set by name behind the expression's back
    EXPECT_FLOAT_EQ(read->Evaluate(&tree), 10);
    EXPECT_FLOAT_EQ(bump->Evaluate(&tree), 11);
    EXPECT_FLOAT_EQ(tree.GetVarOrZero("x"), 11);
}

TEST_F(SlotCacheTest, OneExpressionInTurnsInSeveralPools) {
    ExpElement* read = Keep("hp * 2");
    VarTree a, b, empty;
    a.SetVar("hp", 1);
    b.SetVar("hp", 2);
    for (int round = 0; round < 3; ++round) {
        EXPECT_FLOAT_EQ(read->Evaluate(&a), 2);
        EXPECT_FLOAT_EQ(read->Evaluate(&b), 4);
        EXPECT_FLOAT_EQ(read->Evaluate(&empty), 0);
    }
    // Through a pool letter: the pool in the slot, whichever it is now.
    ExpElement* global = Keep("U.hp");
    Vars* saved = PoolTable.slots[kPoolSlotU];
    PoolTable.slots[kPoolSlotU] = &a;
    EXPECT_FLOAT_EQ(global->Evaluate(pool), 1);
    PoolTable.slots[kPoolSlotU] = &b;
    EXPECT_FLOAT_EQ(global->Evaluate(pool), 2);
    PoolTable.slots[kPoolSlotU] = saved;
}

TEST_F(SlotCacheTest, APoolDestroyedUnderAResolvedSlotIsNeverReadThroughIt) {
    ExpElement* read = Keep("x + 0");
    ExpElement* write = Keep("x := 4");
    {
        auto gone = std::make_unique<VarTree>();
        gone->SetVar("x", 1);
        EXPECT_FLOAT_EQ(read->Evaluate(gone.get()), 1);
        EXPECT_FLOAT_EQ(write->Evaluate(gone.get()), 4);
    }  // the cell the expressions resolved to is freed here
    VarTree next;
    EXPECT_FLOAT_EQ(read->Evaluate(&next), 0);
    next.SetVar("x", 2);
    EXPECT_FLOAT_EQ(read->Evaluate(&next), 2);

    // A new tree at the very address of the destroyed one (the address a
    // resolved slot remembers) is a different tree: looked up again.
    alignas(VarTree) unsigned char storage[sizeof(VarTree)];
    auto* first = new (storage) VarTree();
    first->SetVar("x", 3);
    EXPECT_FLOAT_EQ(read->Evaluate(first), 3);
    EXPECT_FLOAT_EQ(write->Evaluate(first), 4);
    first->~VarTree();
    auto* second = new (storage) VarTree();
    EXPECT_FLOAT_EQ(read->Evaluate(second), 0);  // the old cell is freed memory: never touched
    second->SetVar("x", 9);
    EXPECT_FLOAT_EQ(read->Evaluate(second), 9);
    EXPECT_FLOAT_EQ(write->Evaluate(second), 4);
    EXPECT_FLOAT_EQ(second->GetVarOrZero("x"), 4);
    second->~VarTree();

    // The global pool destroyed while U.x holds its slot: the letter's slot
    // empties and the read is the "no pool" case.
    ExpElement* global = Keep("U.x");
    auto u = std::make_unique<VarTree>();
    u->SetVar("x", 5);
    Vars* saved = PoolTable.slots[kPoolSlotU];
    PoolTable.slots[kPoolSlotU] = u.get();
    EXPECT_FLOAT_EQ(global->Evaluate(pool), 5);
    u.reset();
    EXPECT_EQ(PoolTable.slots[kPoolSlotU], nullptr);
    EXPECT_FLOAT_EQ(global->Evaluate(pool), 0);
    PoolTable.slots[kPoolSlotU] = saved;
}

// An object that is not a variable tree answers every read itself.
class CountingVars : public Vars {
public:
    int reads = 0;
    float next = 0;
    bool GetVar(const char*, float& value) override {
        ++reads;
        value = next;
        return true;
    }
};

TEST_F(SlotCacheTest, OtherObjectsAreAskedByNameEveryTime) {
    ExpElement* read = Keep("hp + 0");
    CountingVars obj;
    obj.next = 1;
    EXPECT_FLOAT_EQ(read->Evaluate(&obj), 1);
    obj.next = 2;
    EXPECT_FLOAT_EQ(read->Evaluate(&obj), 2);
    EXPECT_EQ(obj.reads, 2);
    VarTree tree;
    tree.SetVar("hp", 3);
    EXPECT_FLOAT_EQ(read->Evaluate(&tree), 3);
    EXPECT_FLOAT_EQ(read->Evaluate(&obj), 2);
    EXPECT_EQ(obj.reads, 3);
}

// The operators read constants and variables without a call while no debug
// output is on; a call inside that switches it on still gets every value it
// asks for echoed, innermost first.
TEST_F(SlotCacheTest, DebugOutputSwitchedOnInsideAnExpressionEchoesWhatFollows) {
    pool->SetVar("a", 2);
    Console().clear();
    EXPECT_FLOAT_EQ(Eval("1 + (debugOn() + a) * 3"), 10);  // debugOn() gives 1
    const std::vector<std::string> expected = {
        "debugOn()  ==>  1", "a  ==>  2", "(debugOn() + a)  ==>  3", "(debugOn() + a)*3  ==>  9",
        "1 + (debugOn() + a)*3  ==>  10"};
    EXPECT_EQ(Console(), expected);
    Eval("debugOff()");
}

}  // namespace
