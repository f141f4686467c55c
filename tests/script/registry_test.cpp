// Script folders: templates, mod folders, subroutine libraries, duplicate
// names and names that try to leave the game folder.
#include "scriptfixture.h"
#include "script/scriptregistry.h"
#include "support/tempdir.h"

using namespace scripttest;

namespace {

// These tests write a small game folder to disk, load the script registry from it and look at the
// templates and subroutine libraries that result. SetUp registers two calling functions once per
// process and writes the files afresh for each test, which then loads them itself. The registry is
// global, so TearDown frees it before the base fixture goes. The fatal case loads in a child
// process, leaving this one's registry untouched.
float Call(ExpElement* E, Vars* pool) { return CallSubroutine(Subroutines, E, pool); }
float UCall(ExpElement* E, Vars* pool) { return CallSubroutine(UserSubroutines, E, pool); }

class RegistryTest : public ScriptTest {
protected:
    void SetUp() override {
        // Static because the registry keeps these addresses from one test to the next, while the
        // fixture object is made anew each time.
        static cSimpleFunction call("call", {kMaskText, kMaskAny}, Call);
        static cSimpleFunction ucall("ucall", {kMaskText, kMaskAny}, UCall);
        static bool done = false;
        if (!done) {
            RegisterCoreBuiltins();
            RegisterBuiltin(&call);
            RegisterBuiltin(&ucall);
            done = true;
        }
        ScriptTest::SetUp();
        dir.Write("Universe/Tactics/AITactics/attack.tactic", "name Attack\nRule Event TacticInit Action \"1\" end\n");
        // There is no name line here, so the template takes its name from the file, Player_Idle.
        dir.Write("Universe/Tactics/AICommands/Player_Idle.command", "Rule Event CommandInit Action \"2\" end\n");
        dir.Write("Universe/Tactics/AICommands/notes.txt", "not a script");
        dir.Write("Universe/Tactics/mod_aicommands/Extra.command", "name ModExtra\n");
        dir.Write("Universe/Tactics/commands/Player_Close.command", "Rule Event CommandInit Action \"3\" end\n");
        // An empty file still makes a template, named after the file.
        dir.Write("Universe/Tactics/mod_commands/ModOne.command", "");
        // Both libraries answer Init, each appending its digit to U.log, so the final number shows
        // which ran and in what order.
        dir.Write("universe/strategy/subroutines/a.ini", "Rule Event Init Action \"U.log := U.log * 10 + 1\" end\n");
        dir.Write("universe/strategy/subroutines/b.ini", "Rule Event init Action \"U.log := U.log * 10 + 2\" end\n");
        dir.Write("universe/tactics/subroutines/s.ini",
                  "Rule Event Sum Action \"E.a + E.b\" end\nRule Event %s%n Action \"7\" end\n");
    }
    void TearDown() override {
        // The libraries are attached to pools in PoolTable, so they go while the base fixture is
        // still up.
        FreeScriptRegistry();
        ScriptTest::TearDown();
    }
    quarn::test::TempDir dir;
};

TEST_F(RegistryTest, TemplatesAndLibrariesLoadFromTheirFolders) {
    FolderScriptSource source(dir.Path().string());
    ASSERT_TRUE(LoadScriptRegistry(source));
    ASSERT_EQ(TacticTemplates.size(), 1u);
    EXPECT_EQ(FindTemplate(TacticTemplates, "attack"), TacticTemplates[0]);
    std::vector<std::string> names;
    for (cRuleSet* s : CommandTemplates) names.push_back(s->name);
    // The order follows the folders: AICommands, its mod folder, commands, its mod folder.
    // ModExtra shows that a name line wins over the file name Extra, and notes.txt is missing
    // because of its extension.
    EXPECT_EQ(names, (std::vector<std::string>{"Player_Idle", "ModExtra", "Player_Close", "ModOne"}));
    EXPECT_EQ(UserSubroutines->name, "usubroutines");
    EXPECT_EQ(UserSubroutines->pool, PoolTable.slots[kPoolSlotUserSubs]);
    EXPECT_EQ(Subroutines->pool, PoolTable.slots[kPoolSlotSubs]);

    // The second parameter is evaluated to fill E before the rule runs, so Sum returns 2 + 3. An
    // event that no rule answers gives 0.
    EXPECT_FLOAT_EQ(Eval("call(\"Sum\", E.a := 2; E.b := 3)"), 5);
    EXPECT_FLOAT_EQ(Eval("call(\"Nobody\", 0)"), 0);
    EXPECT_FLOAT_EQ(Eval("call(\"%s%n\", 0)"), 7);  // a name with conversions is only a name
    Eval("ucall(\"INIT\", 0)");
    // From 0 the first file makes 0 * 10 + 1 = 1 and the second 1 * 10 + 2 = 12; the other order
    // would give 21. INIT, Init and init all match.
    EXPECT_FLOAT_EQ(global->GetVarOrZero("log"), 12);  // both files, in file order

    // An instance of a template runs; the template itself has no pool.
    cRuleSet* inst = new cRuleSet();
    inst->InitFromTemplate(FindTemplate(CommandTemplates, "player_close"));
    VarTree ship;
    inst->Attach(&ship);
    EXPECT_FLOAT_EQ(cRuleSet::FireEvent(inst, nullptr, "CommandInit"), 3);
    // Deleted by hand while the ship it is attached to still exists.
    cRuleSet::Delete(inst);
}

TEST_F(RegistryTest, ADuplicateNameInAModFolderIsFatal) {
    // Differs from Player_Close only in case, and sits in another folder so that both files can
    // exist on any disk.
    dir.Write("Universe/Tactics/mod_commands/player_close.command", "");
    EXPECT_EXIT(
        {
            FolderScriptSource source(dir.Path().string());
            LoadScriptRegistry(source);
        },
        ::testing::ExitedWithCode(3),
        "Duplicated script name player_close in file universe.tactics.mod_commands.player_close.command");
}

TEST_F(RegistryTest, NamesStayInsideTheGameFolder) {
    // This file really exists one level above the source's root, so a null below means the path
    // was refused, not that nothing was found.
    dir.Write("outside.ini", "x");
    quarn::test::TempDir inner;
    FolderScriptSource source((dir.Path() / "Universe").string());
    EXPECT_EQ(source.Open("..\\outside.ini"), nullptr);
    EXPECT_EQ(source.Open("/etc/passwd"), nullptr);
    // Shows that the source does open files inside its root, with backslashes and another letter
    // case.
    EXPECT_EQ(source.Open("tactics\\AITACTICS\\ATTACK.TACTIC") != nullptr, true);
    EXPECT_TRUE(source.Enumerate("..\\", ".ini").empty());
}

TEST_F(RegistryTest, MissingFoldersAddNothing) {
    quarn::test::TempDir empty;
    FolderScriptSource source(empty.Path().string());
    ASSERT_TRUE(LoadScriptRegistry(source));
    EXPECT_TRUE(TacticTemplates.empty());
    EXPECT_TRUE(CommandTemplates.empty());
    // The library set exists even when no file was found, so calls can still be made on it.
    EXPECT_NE(Subroutines, nullptr);
}

}  // namespace
