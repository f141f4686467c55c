// The settings built-ins: languages, the difficulty level, the NPC table
// and captains' skills, quitting a mission from its battle through the
// world view, and switching battle orders off and on through the story's
// order hooks (doubles here), kept through the story's save block.
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/files/options.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "builtinsfixture.h"
#include "support/tempdir.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

using namespace builtinstest;

namespace {

// The battle's order registry as the hooks see it: two orders, any of them
// hidden.
struct FakeOrders {
    std::vector<std::string> known{"Attack", "Dock"};
    std::vector<std::string> hidden;
    std::vector<std::string> calls;
    const std::string* Find(const char* name) const {
        for (const std::string& k : known)
            if (strcasecmp(k.c_str(), name) == 0) return &k;
        return nullptr;
    }
};
FakeOrders* g_orders = nullptr;
std::vector<std::string> g_autoSaves;

bool HideOrder(const char* name) {
    g_orders->calls.push_back(std::string("hide ") + name);
    const std::string* k = g_orders->Find(name);
    if (!k) return false;
    if (std::find(g_orders->hidden.begin(), g_orders->hidden.end(), *k) == g_orders->hidden.end())
        g_orders->hidden.push_back(*k);
    return true;
}
bool ShowOrder(const char* name) {
    g_orders->calls.push_back(std::string("show ") + name);
    const std::string* k = g_orders->Find(name);
    if (!k) return false;
    g_orders->hidden.erase(std::remove(g_orders->hidden.begin(), g_orders->hidden.end(), *k),
                           g_orders->hidden.end());
    return true;
}

class SettingsBuiltins : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        savedShell = StoryShell();
        savedOptions = Options::Block.Misc;
        g_orders = &orders;
        g_autoSaves.clear();
        UStoryShell shell = savedShell;
        shell.HideOrder = HideOrder;
        shell.ShowOrder = ShowOrder;
        shell.HiddenOrders = [] { return g_orders->hidden; };
        shell.AutoSave = [](const char* name, const char*) {
            g_autoSaves.push_back(name);
            return true;
        };
        SetStoryShell(shell);
    }
    void TearDown() override {
        SetStoryShell(savedShell);
        Options::Block.Misc = savedOptions;
        g_orders = nullptr;
        BuiltinsTest::TearDown();
    }
    UNPC* NewCaptain(int id) {
        auto* n = new UNPC;
        EXPECT_TRUE(n->Init());
        n->SetName("Captain Table");
        n->SetParent(universe.get(), 0);
        EXPECT_TRUE(n->SetCaptainID(id));
        return n;
    }
    // Mission 1's battle running as the story entered it, won or lost.
    void InBattle() {
        ASSERT_TRUE(view->EnterMission(1, 0, true));
        ASSERT_TRUE(RunUntil(14));
        ASSERT_NE(ActMission, nullptr);
        UStory& s = Story();
        s.ActEpisode = 1;
        s.ActMission = 1;
        s.State = 5;
        s.NextEpisode = 1;
        s.NextMission = 2;
        s.LogEntries.emplace_back();
    }

    // A ship of the player's fleet destroyed in the battle.
    // A fighting ship of the demo's fleet lost in the battle, its crew
    // aboard (the demo's rules rebuild its fighting ships by name).
    UShip* FleetShipLost() {
        UEntity* e = Find("shp_WardenA");
        EXPECT_TRUE(e && e->typeId == kUShip);
        if (!e || e->typeId != kUShip) return nullptr;
        auto* s = static_cast<UShip*>(e);
        s->Destroyed = true;
        return s;
    }

    UStoryShell savedShell;
    MiscOptions savedOptions;
    FakeOrders orders;
};

TEST_F(SettingsBuiltins, LanguagesAndDifficultyLevels) {
    Options::Block.Misc.Language = 2;
    Options::Block.Misc.SpeechLanguage = 1;
    EXPECT_EQ(Eval("uLanguage()"), 2.0f);
    EXPECT_EQ(Eval("uSpeechLanguage()"), 1.0f);

    struct Case {
        const char* level;
        int expected;  // 0: refused
    };
    const Case cases[] = {{"3.7", 3}, {"1", 1}, {"2.2", 2}, {"0", 0}, {"0.9", 0}, {"4", 0}, {"-1", 0}};
    for (const Case& c : cases) {
        Story().DifficultyLevel = 2;
        EXPECT_EQ(Eval(std::string("uSetDifficultyLevel(") + c.level + ")"), c.expected ? 1.0f : 0.0f)
            << c.level;
        if (c.expected) {
            EXPECT_EQ(Story().DifficultyLevel, c.expected) << c.level;
            EXPECT_EQ(Eval("uDifficultyLevel()"), static_cast<float>(c.expected)) << c.level;
            EXPECT_TRUE(TakeErrors().empty()) << c.level;
        } else {
            EXPECT_EQ(Story().DifficultyLevel, 2) << c.level;
            EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid difficulty level")) << c.level;
        }
    }
}

TEST_F(SettingsBuiltins, NpcSlotsRunFromZeroTo199AndEmptySlotsAreReported) {
    UNPC* last = NewCaptain(199);
    ASSERT_EQ(CaptainTable[150], nullptr);
    EXPECT_EQ(Eval("uGetNPC(199.6)"), Vars::IdOrZero(last));
    for (const char* line : {"uGetNPC(200)", "uGetNPC(-1)", "uGetNPC(150)"}) {
        EXPECT_EQ(Eval(line), 0.0f) << line;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid NPC id")) << line;
    }
}

TEST_F(SettingsBuiltins, SkillsOfTheCurrentCaptain) {
    UNPC* npc = NewCaptain(198);
    EXPECT_EQ(Eval("uSetSkill(2, 7.8)", npc), 1.0f);
    EXPECT_EQ(npc->Skill[1], 7);
    EXPECT_EQ(Eval("uGetSkill(2)", npc), 7.0f);
    for (const char* line : {"uSetSkill(4, 1)", "uSetSkill(0, 1)", "uGetSkill(4)"}) {
        EXPECT_EQ(Eval(line, npc), 0.0f) << line;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid skill")) << line;
    }
    EXPECT_EQ(npc->Skill[1], 7);
    // While a battle runs, the battle ship of the captain's ship takes the
    // new skill at once.
    static std::vector<UShip*> refreshed;
    refreshed.clear();
    CaptainBattleHooks hooks;
    hooks.RefreshCrew = [](UShip* ship) { refreshed.push_back(ship); };
    SetCaptainBattleHooks(hooks);
    auto* raider = static_cast<UShip*>(Find("Kesh Raider"));
    UNPC* captain = raider->Captain;
    ASSERT_NE(captain, nullptr);
    EXPECT_EQ(Eval("uSetSkill(3, 5)", captain), 1.0f);
    SetCaptainBattleHooks(CaptainBattleHooks{});
    EXPECT_EQ(captain->Skill[2], 5);
    EXPECT_EQ(refreshed, std::vector<UShip*>{raider});
    EXPECT_EQ(Eval("uGetSkill(1)", Find("Kesh Raider")), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 0: Not the expected object type"));
}

// A won quit saves the state for the next mission's Restart; the demo's
// rules rebuild the fleet's lost ships and add two pulse lasers to the
// stock when that mission starts, so the first try and a Restart from the
// save begin alike.
TEST_F(SettingsBuiltins, AWonQuitLeavesTheBattleSavesAndRaisesMissionQuit) {
    InBattle();
    UShip* lost = FleetShipLost();
    ASSERT_NE(lost, nullptr);
    const int stock = Story().DevTypeStock[1];
    const float wonBefore = U("MissionsWon");
    EXPECT_EQ(Eval("uQuitMission(1)"), 1.0f);
    EXPECT_TRUE(TakeErrorsButBattleScene().empty());
    EXPECT_EQ(Story().LogEntries.back().Mission, ActMission);
    EXPECT_TRUE(Story().LogEntries.back().MissionSucceeded);
    // The world view completes the quit once it has left the battle.
    ASSERT_TRUE(RunUntil(9));
    EXPECT_EQ(U("MissionsWon"), wonBefore + 1);
    EXPECT_EQ(g_autoSaves, std::vector<std::string>{"__auto_12"});
    EXPECT_EQ(Story().State, 0);
    EXPECT_TRUE(lost->Destroyed);
    EXPECT_EQ(Story().DevTypeStock[1], stock);
    ASSERT_TRUE(Story().StartNextIfWon());
    EXPECT_EQ(Story().ActMission, 2);
    EXPECT_FALSE(lost->Destroyed);
    EXPECT_EQ(Story().DevTypeStock[1], stock + 2);
}

TEST_F(SettingsBuiltins, ALostQuitRaisesNothing) {
    InBattle();
    UShip* lost = FleetShipLost();
    ASSERT_NE(lost, nullptr);
    const int stock = Story().DevTypeStock[1];
    const float wonBefore = U("MissionsWon");
    EXPECT_EQ(Eval("uQuitMission(0)"), 1.0f);
    ASSERT_TRUE(RunUntil(9));
    EXPECT_FALSE(Story().LogEntries.back().MissionSucceeded);
    EXPECT_EQ(U("MissionsWon"), wonBefore);
    EXPECT_TRUE(g_autoSaves.empty());
    EXPECT_EQ(Story().State, 0);
    EXPECT_TRUE(lost->Destroyed);
    EXPECT_EQ(Story().DevTypeStock[1], stock);
}

TEST_F(SettingsBuiltins, QuittingWithoutAMissionChangesNothing) {
    ASSERT_EQ(ActMission, nullptr);
    Story().MissionSucceeded = false;
    const int state = view->worldState;
    EXPECT_EQ(Eval("uQuitMission(1)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("No active mission"));
    EXPECT_FALSE(Story().MissionSucceeded);
    EXPECT_EQ(view->worldState, state);
    for (int i = 0; i < 5; ++i) view->Tick(0.1f);
    EXPECT_TRUE(g_autoSaves.empty());
}

TEST_F(SettingsBuiltins, OrdersAreSwitchedByNameInAnyCaseAndStayHiddenThroughTheSave) {
    EXPECT_EQ(Eval("uGui_EnableCommand(\"aTTACK\", 0)"), 1.0f);
    EXPECT_EQ(orders.hidden, std::vector<std::string>{"Attack"});
    EXPECT_EQ(Eval("uGui_EnableCommand(\"nosuchorder\", 0)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Command not found"));
    EXPECT_EQ(orders.hidden, std::vector<std::string>{"Attack"});

    // The story's save block keeps the hidden order; reading it back hides
    // it again.
    const std::filesystem::path file = tmp.Path() / "story.txt";
    {
        CVFile f;
        ASSERT_TRUE(f.OpenOut(file.string().c_str(), nullptr, false, false));
        ASSERT_TRUE(Story().Save(&f));
        ASSERT_TRUE(f.Close());
    }
    const std::string text = quarn::test::TempDir::Read(file);
    EXPECT_NE(text.find("HideCommand \"Attack\""), std::string::npos) << text;
    orders.hidden.clear();
    {
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("story.sav", text.data(), text.size()));
        char tok[TOKEN_BUFFER_SIZE];
        ASSERT_EQ(r.NextToken(tok), TOKEN_IDENTIFIER);
        Story().Load(&r);
    }
    EXPECT_EQ(orders.hidden, std::vector<std::string>{"Attack"});

    // Any value but 0 offers it again.
    orders.calls.clear();
    EXPECT_EQ(Eval("uGui_EnableCommand(\"attack\", 0.5)"), 1.0f);
    EXPECT_TRUE(orders.hidden.empty());
    EXPECT_EQ(orders.calls, std::vector<std::string>{"show attack"});
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SettingsBuiltins, WithoutOrderHooksTheSwitchSaysItIsNotBuilt) {
    UStoryShell shell = StoryShell();
    shell.HideOrder = nullptr;
    shell.ShowOrder = nullptr;
    SetStoryShell(shell);
    EXPECT_EQ(Eval("uGui_EnableCommand(\"Attack\", 0)"), 0.0f);
    EXPECT_EQ(Eval("uGui_EnableCommand(\"Attack\", 1)"), 0.0f);
    EXPECT_NE(LogText().find("not built yet"), std::string::npos);
    EXPECT_TRUE(orders.calls.empty());
}

}  // namespace
