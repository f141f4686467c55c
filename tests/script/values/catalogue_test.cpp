// The registry holds the catalogue in its order; overloads bind by count;
// library bodies that are not bound yet say so; binding one makes it run.
#include <map>
#include <set>

#include "script/function.h"
#include "valuesfixture.h"

using namespace valuestest;

namespace {

class CatalogueTest : public ValuesTest {};

// The descriptor a call resolves to, as its index in the registry.
int Resolved(const char* call) {
    ExpElement* tree = nullptr;
    // The result is -1 both when the call does not parse and when the parsed function is not in
    // the registry.
    if (!ExprParse(call, tree, nullptr, nullptr, 1) || !tree) return -1;
    int at = -1;
    const auto& reg = BuiltinRegistry();
    for (size_t i = 0; i < reg.size(); ++i)
        if (reg[i] == tree->fn) at = static_cast<int>(i);
    // The tree is only needed for its function pointer and is released before returning.
    tree->Destroy();
    return at;
}

TEST_F(CatalogueTest, RegistryHoldsTheCatalogueInOrder) {
    const auto& reg = BuiltinRegistry();
    const auto& cat = BuiltinCatalogue();
    ASSERT_EQ(reg.size(), static_cast<size_t>(kCatalogueCount));
    ASSERT_EQ(cat.size(), static_cast<size_t>(kCatalogueCount));
    std::map<BuiltinFamily, int> perFamily;
    std::map<std::string, int> perName;
    for (size_t i = 0; i < reg.size(); ++i) {
        SCOPED_TRACE(cat[i].name);
        EXPECT_EQ(std::string(reg[i]->Name()), cat[i].name);
        // The signature text of the catalogue is parsed again and compared with the registered
        // one, mask by mask. The counts must agree first, since the loop reads as many masks from
        // both.
        cSignature want = ParseCatalogueSignature(cat[i].signature);
        const cSignature* got = reg[i]->Signature();
        ASSERT_EQ(got->count, want.count);
        for (int k = 0; k < want.count; ++k) EXPECT_EQ(got->masks[k], want.masks[k]);
        ++perFamily[cat[i].family];
        std::string lower = cat[i].name;
        // Script names ignore case, so overloads are counted under the lower-case name. The cast
        // to unsigned char keeps tolower within its defined range.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        ++perName[lower];
    }
    // Counts for each family catch an entry filed under the wrong family, which the total alone
    // would miss. The eight add up to 548.
    EXPECT_EQ(perFamily[BuiltinFamily::Core], 53);
    EXPECT_EQ(perFamily[BuiltinFamily::BriefingMovie], 41);
    EXPECT_EQ(perFamily[BuiltinFamily::Lists], 38);
    EXPECT_EQ(perFamily[BuiltinFamily::Multiplayer], 21);
    EXPECT_EQ(perFamily[BuiltinFamily::Settings], 9);
    EXPECT_EQ(perFamily[BuiltinFamily::Story], 48);
    EXPECT_EQ(perFamily[BuiltinFamily::Tactical], 287);
    EXPECT_EQ(perFamily[BuiltinFamily::Values], 51);
    std::set<std::string> several;
    // A name that occurs more than once has overloads. Listing these names in full makes an
    // accidental duplicate or a lost overload show up.
    for (auto& [n, count] : perName)
        if (count > 1) several.insert(n);
    EXPECT_EQ(several, (std::set<std::string>{"localevent", "if", "rnd", "position", "velocity",
                                              "ucamera_goto", "missionobjective", "freezereconstate",
                                              "makefullyknown", "scanenable", "forceorient", "addnavigpoint",
                                              "tsetterritory", "tmoveto", "dialog", "title", "col"}));
    // Registering again changes nothing.
    RegisterCatalogue();
    EXPECT_EQ(BuiltinRegistry().size(), static_cast<size_t>(kCatalogueCount));
}

TEST_F(CatalogueTest, OverloadsBindByTheirArguments) {
    const auto& reg = BuiltinRegistry();
    // Positions are gathered in registry order, so dialogs[0] is the first form in the catalogue
    // and dialogs[5] the last.
    std::vector<int> dialogs, cols;
    int xfmulAt = -1;
    for (size_t i = 0; i < reg.size(); ++i) {
        if (std::string(reg[i]->Name()) == "xfmul") xfmulAt = static_cast<int>(i);
        if (std::string(reg[i]->Name()) == "dialog") dialogs.push_back(static_cast<int>(i));
        if (std::string(reg[i]->Name()) == "col") cols.push_back(static_cast<int>(i));
    }
    ASSERT_EQ(dialogs.size(), 6u);
    // The two localEvent entries are fixed registry positions, 13 for the form with arguments and
    // 14 for the short one, so they depend on the catalogue's order.
    struct Case {
        const char* call;
        int expected;
    } cases[] = {
        {"dialog(\"a\", 1, 2)", dialogs[0]},
        {"DIALOG(\"a\", 1, 2)", dialogs[0]},
        {"dialog(\"a\", 1, 2, 3)", dialogs[1]},
        {"dialog(1, \"a\", 2, x, 3)", dialogs[2]},
        {"dialog(1, \"a\", 2, x, 3, 4, 5)", dialogs[3]},
        {"dialog(1, \"a\", 2, x, 3, 4)", dialogs[4]},
        {"dialog(1, \"a\", 2, x, 3, 4, 5, 6)", dialogs[5]},
        {"col(1, 2, 3)", cols[0]},
        {"col(1, 2, 3, 4)", cols[1]},
        {"col(1)", cols[2]},
        {"localEvent(x)", 14},
        {"localEvent(x, 1)", 13},
        {"xfmul(1, \"s\", x)", xfmulAt},
    };
    for (const Case& c : cases) EXPECT_EQ(Resolved(c.call), c.expected) << c.call;
    // The forms of col take three, four or one argument. With two, none fits and the call does not
    // parse.
    EXPECT_EQ(Resolved("col(1, 2)"), -1);
    EXPECT_EQ(Resolved("dialog(\"a\", 1, 2, 3, 4)"),
              -1);  // five arguments: the third form needs a number first
}

TEST_F(CatalogueTest, AliasesShareTheirOperation) {
    for (const char* name : {"deleteselect", "clearselect", "empty"}) {
        SCOPED_TRACE(name);
        // Run again for each name, so that each alias starts from the same dim and must lead to
        // the same two results.
        Eval("dim(3, 2)");
        EXPECT_EQ(Eval(std::string(name) + "(3)"), 1);
        EXPECT_EQ(Eval("getfreesel()"), -999999);
    }
}

// Gives 42, which cannot be mistaken for the 0 of a body that is not bound.
float Bound(ExpElement*, Vars*) { return 42; }

TEST_F(CatalogueTest, UnboundLibraryBodiesSaySo) {
    // Tactical has 285 unbound out of 287 entries, so two of them already have a body; Core, Lists
    // and Values are complete.
    std::map<BuiltinFamily, int> expected = {
        {BuiltinFamily::Core, 0},         {BuiltinFamily::BriefingMovie, 41}, {BuiltinFamily::Lists, 0},
        {BuiltinFamily::Multiplayer, 21}, {BuiltinFamily::Settings, 9},       {BuiltinFamily::Story, 48},
        {BuiltinFamily::Tactical, 285},   {BuiltinFamily::Values, 0},
    };
    for (auto& [family, count] : expected)
        EXPECT_EQ(UnboundBuiltinCount(family), count) << BuiltinFamilyName(family);
    EXPECT_EQ(UnboundBuiltins().size(), 41u + 21 + 9 + 48 + 285);
    // Calling an unbound body is no parse error: it gives 0 and reports the name.
    EXPECT_EQ(Eval("mpGetPlayerCount()"), 0);
    EXPECT_TRUE(ErrorSaid("mpGetPlayerCount: not built yet")) << (host.errors.empty() ? "" : host.errors[0]);
    // The library binds a body by name and count; one overload at a time.
    EXPECT_FALSE(BindBuiltin("vlen", 1, Bound));   // a body of this module
    EXPECT_FALSE(BindBuiltin("title", 5, Bound));  // no such overload
    // Binding ignores case and picks the overload by its number of arguments, here the form with
    // four.
    ASSERT_TRUE(BindBuiltin("TITLE", 4, Bound));
    // Cleared so that the message checked below must come from the calls that follow.
    host.errors.clear();
    EXPECT_EQ(Eval("title(1, 2, 3, \"x\")"), 42);
    EXPECT_EQ(Eval("title(1, 2, 3)"), 0);
    EXPECT_TRUE(ErrorSaid("title: not built yet"));
    // One overload was bound, so the count falls from 285 to 284. The registry is shared by the
    // whole process, and leaving it so would upset the counts expected above on another run.
    EXPECT_EQ(UnboundBuiltinCount(BuiltinFamily::Tactical), 284);
    ASSERT_TRUE(BindBuiltin("title", 4, nullptr));  // unbind again for the other tests
}

}  // namespace
