// The main menu's campaign popups: where they stand, the new campaign's
// difficulty choice and its refusals, the campaign list of Continue (sorted,
// long names cut, the last campaign preselected in any case, plain files
// and empty save folders), and Enter and Esc.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "basic/files/options.h"
#include "game/game.h"
#include "newgui/values/gvalues.h"
#include "screens/frontend/popupfixture.h"
#include "screens/mainmenu/gmpcampaign.h"
#include "screens/mainmenu/gsmpmenu.h"
#include "screens/saveload/glscampaign.h"
#include "screens/saveload/gsloadsave.h"
#include "script/texts.h"
#include "universe/ustory.h"

using namespace popuptest;

namespace {

namespace fs = std::filesystem;

// The refusals shown to the player, in order. The list is static because the function that fills
// it is a plain function pointer, and a lambda can become one only if it captures nothing.
std::vector<std::string>& Told() {
    static std::vector<std::string> told;
    return told;
}

// Runs the real campaign popups on a menu, with a game whose save folder lies in the test's own
// directory. Hooks, the question function, the active game and the story's level are shared by the
// program, so SetUp keeps or sets them and TearDown puts them back or clears them.
class CampaignPopups : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        // A skip or a fatal failure inside the base SetUp returns only from that function, so it
        // has to be checked here before anything is built on it.
        if (IsSkipped() || HasFatalFailure()) return;
        // Must come before RegisterCampaignPopups, which replaces the hooks; a copy taken later
        // would hold the new ones.
        savedHooks_ = MainMenuHooks();
        RegisterCampaignPopups();
        savedAsk_ = GSLoadSave::Ask;
        Told().clear();
        // Stands in for the message box: it records the text and answers 1 at once, so a refusal
        // does not wait for a click.
        GSLoadSave::Ask = [](const char* text, int) {
            Told().push_back(text);
            return 1;
        };
        game_ = std::make_unique<GGame>();
        TheGame = game_.get();
        saveRoot_ = dir_.Path() / "save";
        fs::create_directories(saveRoot_);
        UseSaveRoot(saveRoot_);
        savedLevel_ = Story().DifficultyLevel;
    }
    void TearDown() override {
        // The menu goes first, while the game and the hooks it was built with are still there.
        // TheGame is cleared before the game is deleted, so it does not point to a dead object.
        menu_.reset();
        guiScreen::ActiveScreen = nullptr;
        TheGame = nullptr;
        game_.reset();
        GSLoadSave::Ask = savedAsk_;
        MainMenuHooks() = savedHooks_;
        Story().DifficultyLevel = savedLevel_;
        PopupTest::TearDown();
    }
    // Both paths get a trailing slash. The root need not be a folder, which the test of the
    // refused campaign uses.
    void UseSaveRoot(const fs::path& root) {
        const std::string r = root.string() + "/";
        std::snprintf(game_->SaveRoot, sizeof game_->SaveRoot, "%s", r.c_str());
        std::snprintf(game_->SaveDir, sizeof game_->SaveDir, "%s", r.c_str());
    }
    // Must be called before OpenStart or OpenContinue, because both read the popup from menu_.
    GSMP_Menu& Menu() {
        menu_ = std::make_unique<GSMP_Menu>(&gui_.Source());
        menu_->Show(false);
        Frame();
        return *menu_;
    }
    // Opens through the static call that goes to the current menu. The result is null if no popup
    // opened or it is of another kind, so callers check it before use.
    GMPStartCampaign* OpenStart() {
        GSMP_Menu::OpenStartCampaign();
        Frame();
        return dynamic_cast<GMPStartCampaign*>(menu_->CampaignPopup());
    }
    GMPContinueCampaign* OpenContinue() {
        GSMP_Menu::OpenContinueCampaign();
        Frame();
        return dynamic_cast<GMPContinueCampaign*>(menu_->CampaignPopup());
    }
    // The new campaign takes its difficulty from the story, so the level is set first. It stays
    // set afterwards; a test that cares about the story's level must set it again.
    void MakeCampaign(const char* name, int level) {
        Story().DifficultyLevel = level;
        ASSERT_TRUE(game_->SetCampaignFolder(name, true)) << name;
    }

    // Members are destroyed from last to first, so game_ would go before menu_. TearDown resets
    // them by hand to get the other order.
    std::unique_ptr<GSMP_Menu> menu_;
    std::unique_ptr<GGame> game_;
    GMainMenuHooks savedHooks_;
    int (*savedAsk_)(const char*, int) = nullptr;
    fs::path saveRoot_;
    int savedLevel_ = 1;
};

guiRect Abs(const guiControl* c) { return c->AbsRect(); }

}  // namespace

TEST_F(CampaignPopups, BothStandCentredOnTheMenuAndEnterIsOkEscCancel) {
    Menu();
    GMPStartCampaign* start = OpenStart();
    ASSERT_NE(start, nullptr);
    const guiRect s = Abs(start);
    // The popup is 600 by 200 around the point 512, 384. The Continue popup below is 600 by 400
    // around the same point.
    EXPECT_EQ((std::vector<float>{s.x1, s.y1, s.x2, s.y2}), (std::vector<float>{212, 284, 812, 484}));
    EXPECT_EQ(menu_->FocusedControl(), start->NameEditor());
    // Esc cancels: the popup goes and nothing is told.
    EXPECT_TRUE(menu_->OnButtonDown({0, 0}, 27, 0));
    // The popup is looked for after a frame, so that its closing has been carried through.
    Frame();
    EXPECT_EQ(menu_->CampaignPopup(), nullptr);
    // Enter is OK: with an empty name the player is told and the popup stays.
    start = OpenStart();
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(menu_->OnButtonDown({0, 0}, 13, 0));
    EXPECT_EQ(menu_->CampaignPopup(), start);
    // The whole list is compared, so this also proves that the earlier Esc told the player
    // nothing.
    EXPECT_EQ(Told(), std::vector<std::string>{GetText("scacap_ErrCampaignNameEmpty")});
    EXPECT_TRUE(menu_->OnButtonDown({0, 0}, 27, 0));
    Frame();

    GMPContinueCampaign* cont = OpenContinue();
    ASSERT_NE(cont, nullptr);
    const guiRect c = Abs(cont);
    EXPECT_EQ((std::vector<float>{c.x1, c.y1, c.x2, c.y2}), (std::vector<float>{212, 184, 812, 584}));
    EXPECT_TRUE(menu_->OnButtonDown({0, 0}, 27, 0));
    Frame();
    EXPECT_EQ(menu_->CampaignPopup(), nullptr);
}

// The option counts from 1 and the box from 0: option 2 gives choice 1. Values out of range are
// clamped, so 0 gives the first choice and 9 the last.
TEST_F(CampaignPopups, TheDifficultyOfTheOptionsIsPreselected) {
    Menu();
    struct Case {
        uint32_t option;
        int choice;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {9, 2}};
    for (const Case& c : cases) {
        Options::Block.Misc.DifficultyLevel = c.option;
        GMPStartCampaign* start = OpenStart();
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->DifficultyBox()->Current(), c.choice) << c.option;
        EXPECT_EQ(start->DifficultyBox()->Count(), 3);
        // Esc closes the popup, so the next pass opens a new one that reads the option again.
        menu_->OnButtonDown({0, 0}, 27, 0);
        Frame();
    }
}

// Both refusals must leave the popup open, so the player can correct the name, and must not let
// the chosen difficulty reach the options or the story.
TEST_F(CampaignPopups, AnExistingNameOrAFolderThatCannotBeMadeIsRefusedAndTheDifficultyStays) {
    MakeCampaign("taken", 1);
    Menu();
    // Option and story start at 1 while the box below is set to its third entry. A choice written
    // too early would therefore show up in the last checks.
    Options::Block.Misc.DifficultyLevel = 1;
    Story().DifficultyLevel = 1;
    GMPStartCampaign* start = OpenStart();
    ASSERT_NE(start, nullptr);
    start->NameEditor()->SetText("taken");
    start->DifficultyBox()->SetCurrent(2);
    EXPECT_FALSE(start->CreateCampaign());
    EXPECT_EQ(Told().back(), GetText("scacap_ErrCampaignAlreadyExists"));
    // The save folder's place is taken by a plain file: nothing can be made there.
    std::ofstream(dir_.Path() / "blocked") << "x";
    // The root now ends in "blocked/", a path below a plain file, so no folder can be created in
    // it. The name is changed too, or the first refusal could come again.
    UseSaveRoot(dir_.Path() / "blocked");
    start->NameEditor()->SetText("fresh");
    EXPECT_FALSE(start->CreateCampaign());
    EXPECT_EQ(Told().back(), GetText("scacap_ErrCantCreateCampaign"));
    EXPECT_EQ(Options::Block.Misc.DifficultyLevel, 1u);
    EXPECT_EQ(Story().DifficultyLevel, 1);
    EXPECT_EQ(menu_->CampaignPopup(), start);
}

// The folders are made out of order, with mixed case and a plain file among them, to show sorting,
// shortening and preselection in one list.
TEST_F(CampaignPopups, ContinueListsTheFoldersSortedCutAndPreselectsTheLastInAnyCase) {
    MakeCampaign("alpha", 3);
    MakeCampaign("Beta", 2);
    const std::string longName = "a_campaign_name_of_thirty_chr";  // 29 + 1 below
    MakeCampaign((longName + "s").c_str(), 1);
    std::ofstream(saveRoot_ / "plainfile") << "not a campaign";
    // Written before the popup opens, and in another case than the folder on disk, "Beta".
    std::snprintf(Options::Block.Misc.LastCampaignName, sizeof Options::Block.Misc.LastCampaignName, "BETA");
    Menu();
    GMPContinueCampaign* cont = OpenContinue();
    ASSERT_NE(cont, nullptr);
    guiList* list = cont->Campaigns();
    // Three campaigns and no more: the plain file in the save folder gets no row.
    ASSERT_EQ(list->ItemCount(), 3);
    std::vector<std::string> folders, shown;
    std::vector<int> levels;
    for (int i = 0; i < 3; ++i) {
        auto* row = static_cast<GLS_Campaign*>(list->Item(i));
        folders.push_back(row->Folder().c_str());
        shown.push_back(row->DisplayText().c_str());
        levels.push_back(row->Difficulty());
    }
    // The order ignores case. Compared byte by byte, "Beta" would come before "alpha", because
    // capital letters have lower codes.
    EXPECT_EQ(folders, (std::vector<std::string>{"a_campaign_name_of_thirty_chrs", "alpha", "Beta"}));
    // The shown name is upper-cased and cut to its first 20 characters plus three dots, while
    // Folder keeps the full name needed to open the campaign.
    EXPECT_EQ(shown, (std::vector<std::string>{"A_CAMPAIGN_NAME_OF_T...", "ALPHA", "BETA"}));
    // Each level is the one its campaign was created with, although the story now holds the level
    // of the last one made.
    EXPECT_EQ(levels, (std::vector<int>{1, 3, 2}));
    ASSERT_NE(cont->Selected(), nullptr);
    // The selection gives the folder's own spelling, not the "BETA" of the options.
    EXPECT_STREQ(cont->Selected()->Folder().c_str(), "Beta");
    EXPECT_TRUE(cont->Selected()->Selected());
    EXPECT_TRUE(cont->Buttons()->OK()->Enabled());
    // A click on another row selects it (through the menu's notification).
    auto* first = static_cast<GLS_Campaign*>(list->Item(0));
    first->OnButtonDown(1, 0);
    EXPECT_EQ(cont->Selected(), first);
    // Row 2 is "Beta", selected when the popup opened. Choosing another row must deselect it, so
    // that one row at most is marked.
    EXPECT_FALSE(static_cast<GLS_Campaign*>(list->Item(2))->Selected());
}

TEST_F(CampaignPopups, AnEmptySaveFolderShowsThePlaceholderAndOkDoesNothing) {
    Menu();
    GMPContinueCampaign* cont = OpenContinue();
    ASSERT_NE(cont, nullptr);
    // An empty list still has one row, the placeholder. Code that wants to know whether there is a
    // campaign must ask IsPlaceholder or Selected, not the count.
    ASSERT_EQ(cont->Campaigns()->ItemCount(), 1);
    auto* row = static_cast<GLS_Campaign*>(cont->Campaigns()->Item(0));
    EXPECT_TRUE(row->IsPlaceholder());
    EXPECT_STREQ(row->DisplayText().c_str(), GetTextUpper("lscap_NoCampaignsCreatedYet"));
    EXPECT_EQ(cont->Selected(), nullptr);
    EXPECT_FALSE(cont->Buttons()->OK()->Enabled());
    // The disabled button cannot send this message, so it is sent by hand: the handler must refuse
    // it on its own when nothing is selected.
    EXPECT_FALSE(cont->OnNotify(cont, GMP_OKCancel::MsgOK, 0));
    EXPECT_EQ(menu_->CampaignPopup(), cont);
    // The placeholder takes no clicks.
    row->OnButtonDown(1, 0);
    EXPECT_EQ(cont->Selected(), nullptr);
}
