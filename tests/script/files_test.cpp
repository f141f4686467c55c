// Script files through the virtual disk: mod folders, and bad text in a file
// ending the program with the input error box naming the file and line.
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "script/scriptfiles.h"
#include "scriptfixture.h"
#include "support/savetext.h"
#include "support/tempdir.h"

using namespace scripttest;

namespace {

class FilesTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        savedFolder = CVDisk::GetCurrentFolder();
        CVDisk::SetCurrentFolder(dir.Path().string().c_str());
        CVDisk::ForgetListings();
        dir.Write("universe/tactics/commands/Player_Idle.command", "Rule Event CommandInit Action \"1\" end\r\n");
        dir.Write("universe/tactics/aitactics/Guard.tactic", "Rule Event TacticInit Action \"2\" end\r\n");
        dir.Write("mods/Mod1/universe/tactics/commands/Mod_Strike.command",
                  "name Strike\r\nRule Event CommandInit Action \"3\" end\r\n");
        dir.Write("mods/Mod1/universe/tactics/subroutines/m.ini", "Rule Event Twice Action \"E.x * 2\" end\r\n");
    }
    void TearDown() override {
        FreeScriptRegistry();
        CVDisk::SetCurrentFolder(savedFolder.c_str());
        CVDisk::ForgetListings();
        ScriptTest::TearDown();
    }
    // Loads one file as a rule set in a child process; it must end with the
    // input error box whose text names the file and the line.
    void ExpectInputError(const char* text, const char* stderrPattern) {
        dir.Write("universe/tactics/commands/bad.command", text);
        EXPECT_EXIT(
            {
                SetScriptHost(nullptr);
                CVDisk disk;
                disk.Init();
                cRuleSet set;
                VDiskScriptSource source(disk);
                LoadRuleSetFile(&set, source, "universe\\tactics\\commands\\bad.command");
                std::exit(0);
            },
            ::testing::ExitedWithCode(3), stderrPattern)
            << text;
    }
    quarn::test::TempDir dir;
    std::string savedFolder;
};

TEST_F(FilesTest, ModFoldersAddTemplatesAndLibraries) {
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    ASSERT_TRUE(disk.MountMod(dir.Path().string().c_str(), "Mod1"));
    VDiskScriptSource source(disk);
    ASSERT_TRUE(LoadScriptRegistry(source));
    ASSERT_NE(FindTemplate(CommandTemplates, "strike"), nullptr);
    ASSERT_NE(FindTemplate(CommandTemplates, "player_idle"), nullptr);
    ASSERT_NE(FindTemplate(TacticTemplates, "GUARD"), nullptr);
    EXPECT_EQ(Subroutines->eventRules.size(), 1u);
    ExpElement* e = Parse("1");
    VarTree args;
    args.SetVar("x", 21);
    EXPECT_FLOAT_EQ(cRuleSet::FireEvent(Subroutines, &args, "twice"), 42);
    e->Destroy();
}

TEST_F(FilesTest, AModCannotReplaceAScriptOfTheGame) {
    dir.Write("mods/Mod1/universe/tactics/commands/player_idle.command", "");
    EXPECT_EXIT(
        {
            CVDisk disk;
            disk.Init();
            disk.MountMod(dir.Path().string().c_str(), "Mod1");
            VDiskScriptSource source(disk);
            LoadScriptRegistry(source);
        },
        ::testing::ExitedWithCode(3), "Duplicated script name [pP]layer_[iI]dle in file universe.tactics.commands");
}

TEST_F(FilesTest, StateBlocksGoThroughTheFileWriterAndTheKeywordReader) {
    cRuleSet* rs = LoadSet(
        "name Guard\r\nmachine \"M\"\r\n State Watch tick 5 end\r\nend\r\n"
        "Rule Event A Action \"1\" end\r\nRule Event B Disabled Action \"2\" end\r\n");
    rs->Attach(pool);
    cRuleSetMachine* m = rs->FindMachine("M");
    Eval("ChangeState(Watch, 0); ref := U.this", m);
    rs->eventRules[1]->enabled = true;
    std::string path = (dir.Path() / "state.txt").string();
    CVFile out;
    ASSERT_TRUE(out.OpenOut(path.c_str(), nullptr, false, false));
    CVFileScriptWriter w(out);
    rs->SaveState(w, "", "TACTICS_RULES");
    EXPECT_TRUE(w.Ok());
    ASSERT_TRUE(out.Close());

    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    VDiskScriptSource source(disk);
    std::unique_ptr<ScriptReader> r = source.Open("STATE.TXT");
    ASSERT_NE(r, nullptr);
    std::string tag;
    ASSERT_EQ(r->NextToken(tag, false), kTokIdentifier);
    EXPECT_EQ(tag, "TACTICS_RULES");
    cRuleSet* copy = LoadSet(
        "name Guard\r\nmachine \"M\"\r\n State Watch tick 5 end\r\nend\r\n"
        "Rule Event A Action \"1\" end\r\nRule Event B Disabled Action \"2\" end\r\n");
    VarTree other;
    copy->Attach(&other);
    VarsID machineId = m->GetID();
    m->SetID(PoolTable.maxId + 1);  // free the saved id for the copy
    copy->LoadState(*r);
    cRuleSetMachine* cm = copy->FindMachine("m");
    EXPECT_EQ(cm->GetID(), machineId);
    ASSERT_NE(cm->current, nullptr);
    EXPECT_EQ(cm->current->name, "Watch");
    EXPECT_TRUE(copy->eventRules[1]->enabled);
    // The object reference came back through hexadecimal text bit for bit.
    EXPECT_EQ(Vars::FromID(cm->GetVarOrZero("ref")), global);
}

TEST_F(FilesTest, BadTextInAFileIsAnInputErrorWithFileAndLine) {
    ExpectInputError("Rule Event A\r\nAction \"min(1, 2\" end\r\n",
                     "File: universe.tactics.commands.bad.command\nLine: 2\n\nExpression: min\\(1\\)\n\n"
                     "Description: Function call: missing closing parenthesis");
    ExpectInputError("Rule Event A\r\n\r\nAction \"(1 + 2\" end\r\n",
                     "Line: 3\n\n.*Description: Unmatched parenthesis");
    ExpectInputError("Rule Event A Action \"1 + 2)\" end\r\n", "Line: 1\n\n1 \\+ 2>>>\\)<<<\n\nDescription: Unmatched parenthesis");
    ExpectInputError("Rule Event A Action \"x := 1, 2\" end\r\n", "Description: Unexpected separator: not in function call");
    ExpectInputError("Rule Event A Action \"nosuch(1)\" end\r\n", "Description: Undefined function");
    ExpectInputError("Rule Event A Action \"#NO_SUCH_CONSTANT + 1\" end\r\n", "Description: Constant not defined");
    ExpectInputError("Rule Event A Action \"x := := 1\" end\r\n", "Description: Operator needs two sides");
    ExpectInputError("Rule Event A Whatever end\r\n", "Line: 1\n\n.*>>>Whatever<<<.*Description: Invalid keyword");
    ExpectInputError("machine \"M\"\r\n State A end\r\n State a end\r\nend\r\n",
                     "Line: 3\n\n.*Description: State already defined");
    ExpectInputError("Rule Event A :Action x := 1\r\n", "Description: ':end' terminator not found");
}

// A host may turn the quitting box into an exception (the editors and the
// fuzz harness go on past a refused file): what the rule and its expression
// had made by then must go with the unwinding, not stay behind. The leak
// checker of a sanitized build sees any that stays.
TEST_F(FilesTest, ARefusedRuleFreesWhatItHadMadeWhenTheBoxThrows) {
    using quarn::test::InputErrorSeen;
    struct ThrowingHost : RecordingHost {
        void MessageBox(const char* title, const char* text) override { quarn::test::ThrowInputError(title, text); }
    } throwing;
    SetScriptHost(&throwing);
    SetInputErrorHook(quarn::test::ThrowInputError);
    const char* bad[] = {
        "Rule Event A Name N Whatever end\r\n",                       // a keyword error after the rule's strings
        "Rule Event A Condition \"1\" Action \"nosuch(1)\" end\r\n",  // the scanner fails after a parsed tree
        "Rule Event A Action \"x := 1 + (2 * 3\" end\r\n",           // unmatched, many elements made
        "Rule Event A Action \"min(1, 2\" end\r\n",                   // the builder fails
    };
    for (const char* text : bad) {
        dir.Write("universe/tactics/commands/bad.command", text);
        CVDisk::ForgetListings();
        CVDisk disk;
        ASSERT_TRUE(disk.Init());
        cRuleSet set;
        VDiskScriptSource source(disk);
        EXPECT_THROW(LoadRuleSetFile(&set, source, "universe\\tactics\\commands\\bad.command"), InputErrorSeen) << text;
        EXPECT_TRUE(set.eventRules.empty()) << text;
    }
    SetInputErrorHook(nullptr);
    SetScriptHost(&host);
}

}  // namespace
