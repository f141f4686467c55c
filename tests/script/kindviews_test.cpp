// Names that are no identifiers in the pool text, the value-object kind view
// and the universe kind view through its registered test.
#include "scriptfixture.h"
#include "script/values.h"

using namespace scripttest;

namespace {

// These tests cover two ways of getting back what was put in: variable and timer names through
// saved pool text, and typed views of an object through a kind number. The name test writes a
// pool, loads the text into a second pool and writes that again, expecting identical text. The
// view tests ask objects for each kind and expect null for a wrong one. The universe view depends
// on a test function registered for the whole process, so a guard puts the former one back after
// each use.
class PoolNamesTest : public ScriptTest {};
class KindViewsTest : public ScriptTest {};

TEST_F(PoolNamesTest, NamesWithBlanksAndQuotesSurviveAWriteReadWrite) {
    const std::string varName = "a b\"c";
    const std::string quoteOnly = "\"\"";
    const std::string timerName = "wake \"now\"";
    const std::string longName(1500, 'n');  // longer than one token
    const std::string lineName = "two\nlines";
    ScriptStringWriter w1;
    {
        VarTree a;
        a.SetVar(varName.c_str(), 1.5f);
        a.SetVar(quoteOnly.c_str(), 2.0f);
        a.SetVar("plain", 3.0f);
        a.SetVar("two words", 4.0f);
        a.SetVar(longName.c_str(), 5.0f);
        a.SetVar(lineName.c_str(), 6.0f);
        // The timers are handed over to the tree, and nothing here deletes them.
        ScriptTimer* t = new ScriptTimer();
        t->name = timerName;
        t->timeLeft = 2;
        a.AddTimer(t);
        ScriptTimer* t2 = new ScriptTimer();
        t2->name = "Ordinary";
        t2->timeLeft = 1;
        a.AddTimer(t2);
        a.SaveBlock(w1, "", "VARS");
    }
    // Ordinary names keep their old form, byte for byte.
    EXPECT_NE(w1.Text().find("\tvar plain 0x40400000\r\n"), std::string::npos) << w1.Text();
    // Values are written as the bits of the float, 0x40800000 being 4.0, so no rounding can creep
    // in. A blank in the name brings the quotes, while "plain" above goes without.
    EXPECT_NE(w1.Text().find("\tvar \"two words\" 0x40800000\r\n"), std::string::npos) << w1.Text();
    EXPECT_NE(w1.Text().find("\t\tName \"Ordinary\"\r\n"), std::string::npos) << w1.Text();

    VarTree b;
    ScriptTextReader r(w1.Text(), "save.txt");
    std::string tag;
    // The block's tag has to be read first, since Load goes on from the token after it.
    ASSERT_EQ(r.NextToken(tag, false), kTokIdentifier);
    // The flag covers the load alone; objects left without an id get one after it is cleared.
    LoadingSaveGame = true;
    b.Load(r);
    LoadingSaveGame = false;
    Vars::AssignMissingIDs();
    // Six names went in. One cut at a blank, a quote or a line break would change this count or
    // fail a lookup below.
    ASSERT_EQ(b.Variables().size(), 6u);
    EXPECT_FLOAT_EQ(b.GetVarOrZero(longName.c_str()), 5.0f);
    EXPECT_FLOAT_EQ(b.GetVarOrZero(lineName.c_str()), 6.0f);
    EXPECT_FLOAT_EQ(b.GetVarOrZero(varName.c_str()), 1.5f);
    EXPECT_FLOAT_EQ(b.GetVarOrZero(quoteOnly.c_str()), 2.0f);
    EXPECT_FLOAT_EQ(b.GetVarOrZero("two words"), 4.0f);
    EXPECT_EQ(b.Variables().count(varName), 1u);
    ASSERT_EQ(b.Timers().size(), 2u);
    EXPECT_EQ(b.Timers()[0]->name, timerName);
    EXPECT_EQ(b.Timers()[1]->name, "Ordinary");
    EXPECT_FLOAT_EQ(b.Timers()[0]->timeLeft, 2);

    ScriptStringWriter w2;
    b.SaveBlock(w2, "", "VARS");
    // Equal text also covers what the single checks above leave out, such as the order of the
    // variables.
    EXPECT_EQ(w1.Text(), w2.Text());
}

TEST_F(KindViewsTest, AValueObjectAnswersOnlyForItsOwnKind) {
    VString s("x");
    VVector v(1, 2, 3);
    VRotation rot;
    VXForm xf;
    VColor col;
    VarTree plain;
    struct Case {
        Vars* object;
        int32_t kind;
    } cases[] = {{&s, kVString}, {&v, kVVector}, {&rot, kVRotation}, {&xf, kVXForm}, {&col, kVColor}};
    for (const Case& c : cases) {
        // Walks the kinds as consecutive numbers from kVString to kVColor, so each of the five
        // objects is asked for all five kinds and must answer once.
        for (int32_t k = kVString; k <= kVColor; ++k) {
            VObject* got = Vars::AsValueOfKind(c.object, k);
            if (k == c.kind)
                EXPECT_EQ(got, c.object) << "kind " << k;
            else
                EXPECT_EQ(got, nullptr) << "object kind " << c.kind << " asked for " << k;
        }
        EXPECT_EQ(Vars::AsValueOfKind(&plain, c.kind), nullptr);
    }
    EXPECT_EQ(Vars::AsValueOfKind(nullptr, kVString), nullptr);
    // The same view has to work on a pointer recovered from an id, which is how scripts hold
    // objects.
    EXPECT_EQ(Vars::AsValueOfKind(Vars::FromID(Vars::IdOrZero(&v)), kVVector), &v);
}

// An object standing in for a universe entity: the pointer is only compared,
// never followed.
int g_entityTag[2];
UEntity* const kShipEntity = reinterpret_cast<UEntity*>(&g_entityTag[0]);

class UniverseStandIn : public VarTree {
public:
    UEntity* GetUniverseObject() override { return kShipEntity; }
};

// The values only have to differ from each other: ShipKindTest accepts the first and refuses the
// second.
constexpr int kKindShip = 7, kKindStation = 9;
int g_testCalls = 0;
bool ShipKindTest(UEntity* object, int kind) {
    ++g_testCalls;
    return object == kShipEntity && kind == kKindShip;
}

// Must be created before the test registers its own function, because the constructor remembers
// the one in force. Restoring in the destructor also covers a test that an ASSERT ends early.
class UniverseKindTestGuard {
public:
    UniverseKindTestGuard() : saved_(GetUniverseKindTest()) {}
    ~UniverseKindTestGuard() { SetUniverseKindTest(saved_); }

private:
    UniverseKindTest saved_;
};

TEST_F(KindViewsTest, UniverseKindViewWithoutTheUniverseSaysItIsNotBuilt) {
    UniverseKindTestGuard guard;
    SetUniverseKindTest(nullptr);
    UniverseStandIn entity;
    VarTree plain;
    // Asked first, while no box has been raised: an object without a universe object gives null
    // quietly, even with no test registered. Only the entity below raises the box.
    EXPECT_EQ(plain.GetUniverseObjectOfKind(kKindShip), nullptr);
    EXPECT_TRUE(host.errorBoxes.empty());
    EXPECT_EQ(entity.GetUniverseObjectOfKind(kKindShip), nullptr);
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_NE(host.errorBoxes[0].find("GetUniverseObjectOfKind: not built yet"), std::string::npos)
        << host.errorBoxes[0];
}

TEST_F(KindViewsTest, UniverseKindViewFollowsTheRegisteredTest) {
    UniverseKindTestGuard guard;
    SetUniverseKindTest(ShipKindTest);
    // The counter is global, so it starts from zero here whatever ran before.
    g_testCalls = 0;
    UniverseStandIn entity;
    VarTree plain;
    EXPECT_EQ(entity.GetUniverseObjectOfKind(kKindShip), kShipEntity);
    EXPECT_EQ(entity.GetUniverseObjectOfKind(kKindStation), nullptr);
    EXPECT_EQ(plain.GetUniverseObjectOfKind(kKindShip), nullptr);
    EXPECT_EQ(g_testCalls, 2);  // an object without a universe object is not asked about
    EXPECT_TRUE(host.errorBoxes.empty());
}

}  // namespace
