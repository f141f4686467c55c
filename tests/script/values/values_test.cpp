// Value objects: properties, printed forms, the collector, and the
// "VOBJECTS" save block through both keyword readers.
#include <cmath>

#include "basic/files/vreader.h"
#include "script/scriptfiles.h"
#include "valuesfixture.h"

using namespace valuestest;

namespace {

class ValueObjectsTest : public ValuesTest {};

// Property names ignore case, and each value object answers only to the properties of its own
// kind.
TEST_F(ValueObjectsTest, PropertiesAndPrintedForms) {
    auto* r = new VRotation();
    r->SetVar("HEADING", 90);
    float h = 0;
    ASSERT_TRUE(r->GetVar("heading", h));
    EXPECT_NEAR(h, 90, 1e-4);
    // A heading of 90 degrees is held in beta as -pi/2: radians, with the sign turned. Reading it
    // back converts again, so the check above allows rounding.
    EXPECT_NEAR(r->beta, -3.1415927f / 2, 1e-6);
    EXPECT_EQ(r->Describe(), "[90\xB0, 0\xB0, 0\xB0]");
    auto* v = new VVector(1, 2.5f, -3);
    float x = 0;
    // Asking a vector for "vector" gives 1, while "color" is not a property it has and GetVar
    // returns false. Through the language, the rotation below yields 0 for "vector" instead.
    EXPECT_TRUE(v->GetVar("vector", x));
    EXPECT_EQ(x, 1);
    EXPECT_FALSE(v->GetVar("color", x));
    v->SetVar("y", 7);
    EXPECT_EQ(v->Describe(), "(1, 7, -3)");
    EXPECT_EQ(VString("").Describe(), "\"\"");
    EXPECT_EQ(VColor(0.5f, 1, 0, 1).Describe(), "<0.5, 1, 0, 1>");
    EXPECT_EQ(VXForm().Describe(), "((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))");
    // Properties through the member operator of the language.
    pool->SetVar("r", Vars::IdOrZero(r));
    EXPECT_NEAR(Eval("r:heading"), 90, 1e-4);
    // The assignment yields the assigned number itself, so it compares exactly; the read after it
    // is given a tolerance.
    EXPECT_EQ(Eval("r:bank := 30"), 30);
    EXPECT_NEAR(Eval("r:bank"), 30, 1e-4);
    EXPECT_EQ(Eval("r:vector"), 0);
    EXPECT_EQ(FormatScriptValue(Eval("\"abc\"")), "\"abc\"");
}

TEST_F(ValueObjectsTest, OnlyNamedVariablesKeepObjectsAlive) {
    // This makes four objects, three vectors and a string. The assignment b := a copies only the
    // id, so both variables name one vector.
    Eval("U.keep := vec(1, 2, 3); a := vec(4, 5, 6); b := a; additem(1, vec(7, 8, 9)); \"floating\"");
    float keep = global->GetVarOrZero("keep");
    float inList = pool->GetSelection(1).entries[0].value;
    EXPECT_EQ(VObjects::Count(), 4u);
    VObjects::Collect();
    EXPECT_EQ(CollectCountdown, 60.0f);
    // Left are the vector in U.keep and the one shared by a and b; the list's vector and the
    // string were held by no variable.
    EXPECT_EQ(VObjects::Count(), 2u);
    EXPECT_NE(Vars::FromID(keep), nullptr);
    // The vector held only by the selection is gone; its entry stays but is
    // no longer a live object.
    EXPECT_EQ(Vars::FromID(inList), nullptr);
    EXPECT_EQ(Eval("Allnumof(1)"), 1);
    EXPECT_EQ(Eval("numof(1)"), 0);
    // Two variables held the same vector; clearing one keeps it.
    pool->SetVar("a", 0);
    VObjects::Collect();
    EXPECT_EQ(VObjects::Count(), 2u);
    pool->SetVar("b", 0);
    // Repeated collections take nothing more: U.keep sits in the global pool and still holds its
    // vector.
    for (int i = 0; i < 3; ++i) VObjects::Collect();
    EXPECT_EQ(VObjects::Count(), 1u);
    EXPECT_NE(Vars::FromID(keep), nullptr);
    // An empty list still resets the countdown; the tick collects when it
    // runs out.
    VObjects::DeleteAll();
    CollectCountdown = 3;
    VObjects::Collect();
    EXPECT_EQ(CollectCountdown, 60.0f);
    Eval("vnull()");
    // The countdown stands at 60, so 59 leaves the unheld object alone. One more brings it to
    // zero, which collects and starts again at 60.
    TickValueCollector(59);
    EXPECT_EQ(VObjects::Count(), 1u);
    TickValueCollector(1);
    EXPECT_EQ(VObjects::Count(), 0u);
    EXPECT_EQ(CollectCountdown, 60.0f);
}

// Every object's id and printed payload, in list order.
std::vector<std::pair<uint32_t, std::string>> Snapshot() {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (VObject* o = VObjects::Head(); o; o = VObjects::Next(o)) {
        std::string payload = o->Describe();
        if (o->kind == kVString) payload = static_cast<VString*>(o)->Text();
        // The kind goes in front so that two objects of different kinds with the same printed form
        // do not compare equal.
        out.push_back({o->GetID(), std::to_string(o->kind) + ":" + payload});
    }
    return out;
}

std::string SaveText() {
    ScriptStringWriter w;
    VObjects::Save(w, "\t");
    return w.Text();
}

// Reads the block body after its keyword.
void LoadBlock(const std::string& text, bool fileReader) {
    // Eight is the length of the keyword, which the text must contain.
    size_t at = text.find("VOBJECTS") + 8;
    std::string body = text.substr(at);
    if (fileReader) {
        CVReader* r = new CVReader();
        // ASSERT needs a function returning void, and a failure here leaves only this helper, not
        // the test that called it.
        ASSERT_TRUE(r->OpenMemory("save.txt", body.data(), body.size()));
        // The reader is on the heap and is handed over to the wrapper with true.
        CVReaderScript reader(r, true);
        VObjects::Load(reader);
    } else {
        ScriptTextReader reader(body, "save.txt");
        VObjects::Load(reader);
    }
}

TEST_F(ValueObjectsTest, SaveAndLoadKeepIdsAndPayloads) {
    std::string longText(2500, 'x');
    longText[1200] = '"';
    const char* texts[] = {"plain",      "", "say \"hi\"", "\"", "both ' and \" quotes\r\nand a line",
                           "back\\slash"};
    // Positions matter below: 0 to 5 are the short texts, 6 the long one, 7 the vector, 8 the
    // rotation, 9 the transform and 10 the colour.
    std::vector<float> keep;
    for (const char* t : texts) keep.push_back(Vars::IdOrZero(new VString(t)));
    keep.push_back(Vars::IdOrZero(new VString(longText.c_str())));
    keep.push_back(Eval("vec(1.5, -2, 10000000000)"));
    keep.push_back(Eval("rot(90, -45, 30)"));
    keep.push_back(Eval("xfmul(xftran(1, 2, 3), xfscale(2, 4, 8))"));
    keep.push_back(Eval("col(0.25, 0.5, 0.75, 0.125)"));
    // The variables v0 to v10 in the global pool are what holds these objects; the ids in keep
    // alone would not.
    for (size_t i = 0; i < keep.size(); ++i) global->SetVar(("v" + std::to_string(i)).c_str(), keep[i]);
    Eval("vnull()");  // not held: not saved

    for (bool fileReader : {false, true}) {
        SCOPED_TRACE(fileReader ? "file reader" : "text reader");
        std::string saved = SaveText();
        // The snapshot comes after the save, which drops objects no variable holds; taken before
        // it, the first pass would also count the vnull object.
        auto before = Snapshot();
        ASSERT_EQ(before.size(), keep.size());
        EXPECT_NE(saved.find("\t\t0 0x"), std::string::npos);
        EXPECT_NE(saved.find(" \"plain\"\r\n"), std::string::npos);  // a plain text as older saves have it
        EXPECT_NE(saved.find("\tEND\r\n"), std::string::npos);
        Eval("vec(9, 9, 9)");  // exists before the reload: gone after it
        LoadBlock(saved, fileReader);
        EXPECT_EQ(Snapshot(), before);
        // Variables store ids, not pointers, so they find their objects again only if the load
        // restores the same ids.
        for (float id : keep) EXPECT_NE(Vars::FromID(id), nullptr);
        EXPECT_EQ(SaveText(), saved);  // save, load, save: the same bytes
    }
    // The tolerance is zero: the component must come back exactly, and through the variable that
    // was set before the reload.
    EXPECT_NEAR(Eval("U.v7:y"), -2, 0);
    EXPECT_EQ(static_cast<VString*>(Vars::FromID(keep[4])->AsValueObject())->Text(), texts[4]);
    EXPECT_EQ(static_cast<VString*>(Vars::FromID(keep[6])->AsValueObject())->Text(), longText);
}

TEST_F(ValueObjectsTest, BadBlocksAreInputErrors) {
    // Each body row is a kind, an id and a payload. Kind 1 wants three components and kind 0 a
    // quoted text; the fourth body lacks its END.
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"\n\t5 0xF0000010 <1, 2, 3>\nEND\n", "Invalid VObject type"},
        {"\n\t1 0xF0000010 <1, 2>\nEND\n", "Not the expected symbol"},
        {"\n\t0 0xF0000010 12\nEND\n", "Not a string"},
        {"\n\t1 0xF0000010 <1, 2, 3>\n", "Unexpected end of file"},
        {"\n\t2 zz <1, 2, 3>\nEND\n", "Not an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Load runs in a child process that must end with code 3 and the message on stderr. If
        // Load returns, exit(0) makes the case fail.
        EXPECT_EXIT(
            {
                ScriptTextReader reader(c.body, "bad.sav");
                VObjects::Load(reader);
                std::exit(0);
            },
            ::testing::ExitedWithCode(3), c.message);
    }
}

}  // namespace
