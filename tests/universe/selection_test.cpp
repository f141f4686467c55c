// The universe's selection world: outside any battle (the story's rules,
// the console) uSelect, uSelectNR, FindR and FindNR walk the universe's
// entities, and the battle's lists are empty without an error.
#include <string>
#include <vector>

#include "basic/files/vreader.h"
#include "script/expr.h"
#include "script/scripthost.h"
#include "script/selection.h"
#include "script/values.h"
#include "universe/uentity.h"
#include "universefixture.h"

using namespace unitest;

namespace {

class UniverseSelection : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        SetScriptSelectionWorld(nullptr);  // as at start-up: no world yet
        UseFolder(DemoGameDir());         // the universe brings its own
        universe->Init();
        SetScriptHost(&boxes);
        PoolTable.paramCheck = 0;
        // Home { A { A1 }, B }
        for (const char* text : {"ENTITY\n\tName \"Home\"\nEND\n", "ENTITY\n\tName \"A\"\n\tParent \"Home\"\nEND\n",
                                 "ENTITY\n\tName \"A1\"\n\tParent \"A\"\nEND\n",
                                 "ENTITY\n\tName \"B\"\n\tParent \"Home\"\nEND\n"}) {
            CVReader r(VDisk);
            ASSERT_TRUE(r.OpenMemory("entity.txt", text, std::char_traits<char>::length(text)));
            char kw[TOKEN_BUFFER_SIZE];
            r.ReadIdentifier(kw);
            UEntity* e = Entity_Load(&r, kw);
            ASSERT_NE(e, nullptr);
            if (!e->parent) e->SetParent(universe.get(), e->index);
        }
        global->SetVar("u", Vars::IdOrZero(universe.get()));
        global->SetVar("home", Vars::IdOrZero(universe->FindByName("Home")));
    }
    void TearDown() override {
        SetScriptHost(nullptr);
        UniverseTest::TearDown();
    }
    float Eval(const char* text) {
        ExpElement* tree = nullptr;
        EXPECT_TRUE(ExprParse(text, tree, nullptr, nullptr, 1)) << text;
        const float v = tree ? tree->Evaluate(global, false) : -1.0f;
        if (tree) tree->Destroy();
        return v;
    }
    // The names of list 1's entries, in order.
    std::string Names() {
        std::string out;
        const Selection& s = global->GetSelection(1);
        for (int i = 0; i < s.count; ++i) {
            auto* e = dynamic_cast<UEntity*>(Vars::FromID(s.entries[i].value));
            out += (i ? "," : "") + std::string(e ? e->Name : "?");
        }
        return out;
    }
    struct Boxes : ScriptHost {
        std::vector<std::string> texts;
        bool NoBoxes() override { return false; }
        ScriptBoxAnswer ScriptErrorBox(const char*, const char* text) override {
            texts.push_back(text);
            return ScriptBoxAnswer::Ignore;
        }
    } boxes;
};

TEST_F(UniverseSelection, TheSelectingBuiltInsWalkTheUniverseOutsideABattle) {
    ASSERT_NE(GetScriptSelectionWorld(), nullptr);
    EXPECT_FALSE(GetScriptSelectionWorld()->BattleExists());
    const struct {
        const char* call;
        float count;
        const char* names;
    } cases[] = {
        {"uSelect(1, u, 1)", 4, "Home,A,A1,B"},
        {"uSelect(1, 0, 1)", 4, "Home,A,A1,B"},  // no object: the universe root
        {"uSelectNR(1, u, 1)", 1, "Home"},
        {"uSelect(1, home, 1)", 3, "A,A1,B"},
        {"uSelectNR(1, home, 1)", 2, "A,B"},
        {"deleteselect(1); FindR(1, home, 1)", 3, "A,A1,B"},
        {"deleteselect(1); FindNR(1, u, 1)", 4, "Home,A,A1,B"},
        // The battle's lists are empty outside a battle, without an error.
        {"select(1, 1)", 0, ""},
        {"selectShips(1, 1)", 0, ""},
        {"selectex(1, 1)", 0, ""},
    };
    for (const auto& c : cases) {
        boxes.texts.clear();
        EXPECT_EQ(Eval(c.call), c.count) << c.call;
        EXPECT_EQ(Names(), c.names) << c.call;
        EXPECT_TRUE(boxes.texts.empty()) << c.call << ": " << boxes.texts.front();
    }
}

// An object that stands for no universe object is the one bad root, and
// its error names it; the list is left as it was.
TEST_F(UniverseSelection, AnObjectOutsideTheUniverseIsTheOnlyBadRoot) {
    auto* v = new VVector();
    global->SetVar("v", Vars::IdOrZero(v));
    EXPECT_EQ(Eval("uSelectNR(1, home, 1)"), 2);
    for (const char* call : {"uSelect(1, v, 1)", "uSelectNR(1, v, 1)", "FindR(1, v, 1)", "FindNR(1, 0, 1)"}) {
        boxes.texts.clear();
        EXPECT_EQ(Eval(call), 0) << call;
        ASSERT_EQ(boxes.texts.size(), 1u) << call;
        EXPECT_NE(boxes.texts[0].find("Parameter 2: Not a universe object"), std::string::npos) << boxes.texts[0];
        EXPECT_EQ(Names(), "A,B") << call;
    }
    delete v;
}

}  // namespace
