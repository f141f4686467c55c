// The load/save screen: the cards of a campaign folder in their order (the
// player's saves newest first, then automatic ones by name; the game's own
// never, automatic ones not in save mode), the campaigns each mode offers,
// Enter with OK disabled, overwriting answered No, deleting the last card,
// and Cancel putting back the campaign of entry.
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "basic/files/options.h"
#include "game/game.h"
#include "screens/frontend/popupfixture.h"
#include "screens/saveload/glscampaign.h"
#include "screens/saveload/gsloadsave.h"
#include "script/texts.h"
#include "support/childprocess.h"

using namespace popuptest;

namespace {

namespace fs = std::filesystem;

// Ask is a plain function pointer, so the lambda put there cannot capture the fixture. These two
// function-local statics are how it reaches the list of questions and the answer.
std::vector<std::string>& Asked() {
    static std::vector<std::string> asked;
    return asked;
}
// Returned by reference so that a test can assign to it. Here 4 is No and 3 is Yes.
int& Answer() {
    static int answer = 4;
    return answer;
}

// A test writes campaign folders with Campaign, names the current one with Last, and only then
// calls Open, so that the screen finds both in place when it is built.
class LoadSaveScreen : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        // A skip or fatal failure in the base leaves only the base's SetUp, so it has to be
        // checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        savedAsk_ = GSLoadSave::Ask;
        Asked().clear();
        Answer() = 4;
        // Stands in for the message box: it notes the question and answers at once, so no test
        // waits for a click.
        GSLoadSave::Ask = [](const char* text, int) {
            Asked().push_back(text);
            return Answer();
        };
        game_ = std::make_unique<GGame>();
        TheGame = game_.get();
        root_ = dir_.Path() / "save";
        fs::create_directories(root_);
        // Both paths carry a trailing slash. SaveDir starts equal to SaveRoot and moves to a
        // campaign's folder once one is picked.
        const std::string r = root_.string() + "/";
        std::snprintf(game_->SaveRoot, sizeof game_->SaveRoot, "%s", r.c_str());
        std::snprintf(game_->SaveDir, sizeof game_->SaveDir, "%s", r.c_str());
    }
    void TearDown() override {
        // The screen goes first, while the game and the GUI it was built on still exist.
        screen_.reset();
        // ActiveScreen is a bare pointer and must not go on naming the screen destroyed above.
        guiScreen::ActiveScreen = nullptr;
        TheGame = nullptr;
        game_.reset();
        GSLoadSave::Ask = savedAsk_;
        PopupTest::TearDown();
    }
    // A campaign folder with saves written at the given times (seconds).
    void Campaign(const char* name, const std::vector<std::pair<std::string, int>>& saves) {
        // An existing folder is no error, so a test may call this again to put a deleted save
        // back.
        fs::create_directories(root_ / name);
        for (const auto& [file, seconds] : saves) {
            const fs::path p = root_ / name / (file + ".sav");
            // The temporary stream closes at the end of this statement. The times must be set
            // after that, or the write would replace them with the current time.
            std::ofstream(p) << "Header 1 \"2112.03.07.\" \"t\"\n";
            // The first entry is the access time, the second the modification time. Explicit
            // seconds make the order independent of how fast the files are written: 30 is newer
            // than 20.
            const struct timeval times[2] = {{1700000000 + seconds, 0}, {1700000000 + seconds, 0}};
            utimes(p.c_str(), times);
        }
    }
    void Last(const char* name) {
        std::snprintf(Options::Block.Misc.LastCampaignName, sizeof Options::Block.Misc.LastCampaignName, "%s", name);
    }
    GSLoadSave& Open(bool load) {
        // The old screen is destroyed before the new one is built, so a reference from an earlier
        // Open is dead after the next call.
        screen_.reset();
        screen_ = std::make_unique<GSLoadSave>(load, &gui_.Source());
        screen_->Show(false);
        Frame();
        return *screen_;
    }
    // Gives the names in list order, so comparing whole vectors checks both content and order.
    static std::vector<std::string> Cards(const GSLoadSave& s) {
        std::vector<std::string> names;
        for (int i = 0; i < s.Files()->ItemCount(); ++i) names.push_back(s.Files()->Item(i)->GetName());
        return names;
    }

    std::unique_ptr<GSLoadSave> screen_;
    std::unique_ptr<GGame> game_;
    int (*savedAsk_)(const char*, int) = nullptr;
    fs::path root_;
};

TEST_F(LoadSaveScreen, CardsComeInTheirOrderAndSaveModeHidesTheGamesOwn) {
    // "____current" has the newest time and still must not appear. The automatic names mix upper
    // and lower case on purpose: a plain byte comparison would put "__AUTO_12" before "__auto_11".
    Campaign("camp", {{"____current", 50}, {"__auto_11", 10}, {"__AUTO_12", 5}, {"b", 20}, {"a", 30}});
    Campaign("other", {{"x", 1}});
    // The case differs from the folder "camp", so the campaign must be found without regard to
    // case.
    Last("CAMP");
    GSLoadSave& load = Open(true);
    EXPECT_EQ(load.Campaigns()->ItemCount(), 2);
    ASSERT_NE(load.SelectedCampaign(), nullptr);
    EXPECT_STREQ(load.SelectedCampaign()->Folder().c_str(), "camp");
    EXPECT_EQ(Cards(load), (std::vector<std::string>{"a", "b", "__auto_11", "__AUTO_12"}));
    // Nothing picked yet: OK and Delete wait for a card.
    EXPECT_FALSE(load.MenuItemEnabled(0));
    EXPECT_FALSE(load.MenuItemEnabled(2));

    GSLoadSave& save = Open(false);
    EXPECT_EQ(save.Campaigns()->ItemCount(), 1) << "save mode offers the current campaign only";
    // Save mode leaves out the two automatic saves that load mode listed after the player's own.
    EXPECT_EQ(Cards(save), (std::vector<std::string>{"a", "b"}));
    ASSERT_NE(save.FileNameField(), nullptr);
}

TEST_F(LoadSaveScreen, EnterWithOkDisabledIsTakenAndEscCancelsBackToTheCampaignOfEntry) {
    Campaign("first", {{"a", 1}});
    Campaign("second", {{"b", 1}});
    Last("second");
    GSLoadSave& load = Open(true);
    ASSERT_FALSE(load.MenuItemEnabled(0));
    // Enter (13) reports true although OK is disabled: the key is used up, and no question is
    // asked.
    EXPECT_TRUE(load.OnButtonDown({0, 0}, 13, 0));
    EXPECT_TRUE(Asked().empty());
    // Another campaign picked, then Cancel: the campaign of entry again.
    auto* first = static_cast<GLS_Campaign*>(load.Campaigns()->Item(0));
    ASSERT_STREQ(first->Folder().c_str(), "first");
    // Picking a campaign writes its name into the options at once, which is why Cancel has
    // something to undo.
    first->OnButtonDown(1, 0);
    EXPECT_STREQ(Options::Block.Misc.LastCampaignName, "first");
    EXPECT_EQ(Cards(load), std::vector<std::string>{"a"});
    EXPECT_TRUE(load.OnButtonDown({0, 0}, 27, 0));
    EXPECT_STREQ(Options::Block.Misc.LastCampaignName, "second");
    // The save folder has to return along with the name. Searching with both slashes matches the
    // whole folder name.
    EXPECT_NE(std::string(game_->SaveDir).find("/second/"), std::string::npos);
}

TEST_F(LoadSaveScreen, OverwritingAnsweredNoLeavesTheFileAndTheScreen) {
    Campaign("camp", {{"keep", 1}});
    Last("camp");
    GSLoadSave& save = Open(false);
    const fs::path file = root_ / "camp" / "keep.sav";
    const std::string before = quarn::test::Slurp(file);
    // The file is "keep.sav"; the upper-case name must still count as the same save and bring up
    // the question.
    save.FileNameField()->SetText("KEEP");
    EXPECT_TRUE(save.MenuItemEnabled(0));
    Answer() = 4;
    save.DoOk();
    // Exactly one question, asserted before the list is indexed.
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0], GetTextUpper("lscap_ConfirmOverwrite"));
    EXPECT_EQ(quarn::test::Slurp(file), before);
    EXPECT_EQ(guiScreen::ActiveScreen, &save);
    // A name beginning with "_" is the game's: OK stays off.
    save.FileNameField()->SetText("_mine");
    EXPECT_FALSE(save.MenuItemEnabled(0));
}

TEST_F(LoadSaveScreen, AProgramEndingWhileTheDeleteBoxIsUpDeletesNothing) {
    // Static because the captureless lambdas below cannot reach game_; it is set again on each
    // run, as every test has its own game.
    static GGame* game = nullptr;
    game = game_.get();
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "the program ends in the box" : "the box is answered yes");
        // Written again in each pass, because the first pass, answered Yes, deletes the file.
        Campaign("camp", {{"doomed", 1}});
        Last("camp");
        game_->Quitting = false;
        GSLoadSave& load = Open(true);
        ASSERT_EQ(load.Files()->ItemCount(), 1);
        load.SelectFile(static_cast<GLS_Item*>(load.Files()->Item(0)));
        // The box's loop ends with the program: its answer is no answer.
        GSLoadSave::Ask = ends ? [](const char*, int) {
            game->Quitting = true;
            return 0;
        } : [](const char*, int) { return 3; };
        load.DoDelete();
        // The expected result is the loop variable itself: the file is gone after Yes (ends false)
        // and still there when the program quit during the box (ends true).
        EXPECT_EQ(fs::exists(root_ / "camp" / "doomed.sav"), ends);
    }
    game_->Quitting = false;
}

TEST_F(LoadSaveScreen, DeletingTheLastCardLeavesThePlaceholderAndDisablesOkAndDelete) {
    Campaign("camp", {{"only", 1}});
    Last("camp");
    GSLoadSave& load = Open(true);
    ASSERT_EQ(load.Files()->ItemCount(), 1);
    auto* card = static_cast<GLS_Item*>(load.Files()->Item(0));
    card->OnButtonDown(1, 0);
    ASSERT_EQ(load.SelectedFile(), card);
    EXPECT_TRUE(load.MenuItemEnabled(2));
    EXPECT_NE(load.ShownPicture(), nullptr) << "a save without picture shows the fallback";
    Answer() = 3;
    load.DoDelete();
    EXPECT_FALSE(fs::exists(root_ / "camp" / "only.sav"));
    // The count is 1 both before and after, so only IsPlaceholder tells the deleted card from the
    // line that replaced it.
    ASSERT_EQ(load.Files()->ItemCount(), 1);
    auto* placeholder = static_cast<GLS_Item*>(load.Files()->Item(0));
    EXPECT_TRUE(placeholder->IsPlaceholder());
    EXPECT_STREQ(placeholder->DisplayName().c_str(), GetText("lscap_NoFilesInCampaign"));
    EXPECT_FALSE(load.MenuItemEnabled(0));
    EXPECT_FALSE(load.MenuItemEnabled(2));
    EXPECT_EQ(load.ShownPicture(), nullptr);
    // The placeholder cannot be picked.
    placeholder->OnButtonDown(1, 0);
    // A click on the placeholder leaves the selection empty, so there is no file for OK or Delete
    // to act on.
    EXPECT_EQ(load.SelectedFile(), nullptr);
}

}  // namespace
