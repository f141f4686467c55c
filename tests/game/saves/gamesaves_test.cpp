// The game object's saved games on the demo universe: campaign folders and
// their headers, a save read back and written again to the same text, the
// header reader of the load list, the automatic save (with the campaign's
// running state), the difficulty kept by the restart from the start-of-game
// state, and files refused before the world is torn down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "basic/files/options.h"
#include "basic/files/vfile.h"
#include "game/saves/savefiles.h"
#include "universe/umission.h"
#include "universe/ustory.h"
#include "wvfixture.h"

namespace {

namespace fs = std::filesystem;

class GameSaves : public wvtest::WorldViewTest {
protected:
    void SetUp() override {
        WorldViewTest::SetUp();
        if (HasFatalFailure()) return;
        // The game folder: the demo's folders linked in, and a save folder of
        // its own, so that the disk finds "save\..." there.
        folder = tmp.Path() / "gamefolder";
        fs::create_directories(folder / "save");
        for (const auto& e : fs::directory_iterator(unitest::DemoGameDir()))
            fs::create_directory_symlink(e.path(), folder / e.path().filename());
        disk->SetFolder(folder.string().c_str());
        CVDisk::ForgetListings();
        Options::SetFolders(folder.string().c_str(), (tmp.Path() / "user").string().c_str());
        savedMisc = Options::Block.Misc;
        const std::string root = (folder / "save").string() + "/";
        std::snprintf(game->SaveRoot, sizeof game->SaveRoot, "%s", root.c_str());
        std::snprintf(game->SaveDir, sizeof game->SaveDir, "%s", root.c_str());
        std::snprintf(game->SaveDirRel, sizeof game->SaveDirRel, "save\\");
    }
    void TearDown() override {
        Options::Block.Misc = savedMisc;
        Options::SetFolders(nullptr, nullptr);
        WorldViewTest::TearDown();
    }
    // The whole unpacked text of a save.
    static std::string Unpacked(const fs::path& file) {
        CVFile f;
        if (!f.OpenIn(file.string().c_str(), kSaveSignature, false, true, true)) return "";
        std::string text(f.Size(), '\0');
        text.resize(f.Read(text.data(), uint32_t(text.size())));
        return text;
    }
    fs::path Save(const char* name) { return fs::path(game->SaveDir) / (std::string(name) + ".sav"); }

    fs::path folder;
    MiscOptions savedMisc;
};

TEST_F(GameSaves, ACampaignFolderIsMadeOnceWithItsDifficultyAndAnyCanBeSelected) {
    Story().DifficultyLevel = 3;
    ASSERT_TRUE(game->SetCampaignFolder("alpha", true));
    EXPECT_EQ(std::string(game->SaveDirRel), "save\\alpha\\");
    EXPECT_EQ(std::string(Options::Block.Misc.LastCampaignName), "alpha");
    int level = 0;
    game->ReadCampaignHeader("alpha", level);
    EXPECT_EQ(level, 3);
    // Creating it again, or a name that is not one plain folder, changes nothing.
    const std::string before = game->SaveDir;
    Story().DifficultyLevel = 1;
    for (const char* bad : {"alpha", "", "..", "a/b", "..\\up"}) {
        EXPECT_FALSE(game->SetCampaignFolder(bad, true)) << bad;
        EXPECT_EQ(std::string(game->SaveDir), before) << bad;
    }
    game->ReadCampaignHeader("alpha", level);
    EXPECT_EQ(level, 3);
    // A missing folder cannot be selected; a folder without header reads as 1.
    EXPECT_FALSE(game->SetCampaignFolder("missing", false));
    fs::create_directory(folder / "save" / "bare");
    EXPECT_TRUE(game->SetCampaignFolder("bare", false));
    game->ReadCampaignHeader("bare", level);
    EXPECT_EQ(level, 1);
    game->ReadCampaignHeader("missing", level);
    EXPECT_EQ(level, 1);
}

TEST_F(GameSaves, ASaveLoadedAndSavedAgainGivesTheSameTextAndItsHeaderReads) {
    ASSERT_TRUE(game->SetCampaignFolder("beta", true));
    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    ASSERT_EQ(view->worldState, 9);
    Story().DifficultyLevel = 2;
    ASSERT_TRUE(game->SaveGame("first", false));
    const std::string first = Unpacked(Save("first"));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.rfind("Header 2 \"", 0), 0u) << first.substr(0, 80);
    // No picture was taken: no mini shot, and the list gets none.
    EXPECT_EQ(first.find("MiniShot"), std::string::npos);
    EXPECT_EQ(game->ReadSaveInfo("first"), nullptr);

    ASSERT_TRUE(game->LoadGame("first", false));
    EXPECT_EQ(view->worldState, 9);
    EXPECT_EQ(game->Hold2DFrames, 3);
    ASSERT_TRUE(game->SaveGame("second", false));
    EXPECT_EQ(Unpacked(Save("second")), first);

    int level = 0;
    double date = 0;
    std::string title;
    ASSERT_TRUE(game->ReadSaveHeader("first", level, date, title));
    EXPECT_EQ(level, 2);
    EXPECT_DOUBLE_EQ(date, std::floor(universe->Cal.globalTime));
}

TEST_F(GameSaves, DamagedForeignAndMissingSavesAreRefusedBeforeTheWorldIsTouched) {
    ASSERT_TRUE(game->SetCampaignFolder("gamma", true));
    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    ASSERT_TRUE(game->SaveGame("good", false));
    // A plain text file, a save whose header is cut, a long header.
    std::ofstream(Save("foreign"), std::ios::binary) << "This is not a saved game at all.";
    {
        CVFile f;
        ASSERT_TRUE(f.OpenOut(Save("cut").string().c_str(), kSaveSignature, true, true));
        ASSERT_TRUE(f.WriteFormatted("Header 1 \"2112.03.07."));
        ASSERT_TRUE(f.Close());
        ASSERT_TRUE(f.OpenOut(Save("long").string().c_str(), kSaveSignature, true, true));
        ASSERT_TRUE(f.WriteFormatted("Header 1 \"2112.03.07.\" \"%s\"\n", std::string(120, 'x').c_str()));
        ASSERT_TRUE(f.Close());
    }
    for (const char* name : {"foreign", "cut", "long", "nothere"}) {
        int level = 77;
        double date = 5;
        std::string title = "unchanged";
        EXPECT_FALSE(game->ReadSaveHeader(name, level, date, title)) << name;
        EXPECT_EQ(level, 77) << name;
        EXPECT_EQ(title, "unchanged") << name;
        EXPECT_EQ(game->ReadSaveInfo(name), nullptr) << name;
        EXPECT_FALSE(game->LoadGame(name, false)) << name;
        EXPECT_EQ(view->worldState, 9) << name << ": the world view was left as it was";
        EXPECT_NE(view->uSystem, nullptr) << name;
    }
}

TEST_F(GameSaves, TheAutomaticSaveNamesTheNextMissionAndBecomesTheRunningState) {
    ASSERT_TRUE(game->SetCampaignFolder("delta", true));
    // Mission 1 stands in slot 23 for the next mission (2, 3).
    UMission* const m1 = Missions[1];
    ASSERT_NE(m1, nullptr);
    ASSERT_EQ(Missions[23], nullptr);
    Missions[23] = m1;
    Story().NextEpisode = 2;
    Story().NextMission = 3;
    const int state = view->worldState;
    EXPECT_TRUE(game->AutoSave());
    Missions[23] = nullptr;
    EXPECT_EQ(view->worldState, state);
    const std::string text = Unpacked(Save("__auto_23"));
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.substr(0, text.find('\n')).find("\"" + m1->Title + "\""), std::string::npos)
        << text.substr(0, 100);
    EXPECT_NE(text.find("State 1000"), std::string::npos);
    // Continue goes on from here.
    EXPECT_TRUE(fs::is_regular_file(Save("____current")));
    // Without a next mission nothing is saved.
    Story().NextMission = 0;
    fs::remove(Save("____current"));
    EXPECT_FALSE(game->AutoSave());
    EXPECT_FALSE(fs::exists(Save("____current")));
}

TEST_F(GameSaves, TheRestartFromTheStartOfGameStateKeepsTheChosenDifficulty) {
    ASSERT_TRUE(game->SaveGame("____initial", true));
    ASSERT_TRUE(fs::is_regular_file(folder / "save" / "____initial.sav"));
    struct Case {
        uint32_t option;
        int level;
    } cases[] = {{3, 3}, {2, 2}, {1, 1}, {0, 1}};
    for (const Case& c : cases) {
        Options::Block.Misc.DifficultyLevel = c.option;
        Story().DifficultyLevel = 2;
        game->RestartFromInitial();
        EXPECT_EQ(Story().DifficultyLevel, c.level) << c.option;
        EXPECT_EQ(Options::Block.Misc.DifficultyLevel, uint32_t(c.level)) << c.option;
    }
}

TEST_F(GameSaves, ASaveThatCannotBeWrittenReportsFailure) {
    // The save folder's place is taken by a plain file.
    std::ofstream(folder / "save" / "blocked") << "x";
    std::snprintf(game->SaveDir, sizeof game->SaveDir, "%s/save/blocked/", folder.string().c_str());
    EXPECT_FALSE(game->SaveGame("first", false));
    EXPECT_NE(LogText().find("game NOT saved"), std::string::npos);
}

}  // namespace
