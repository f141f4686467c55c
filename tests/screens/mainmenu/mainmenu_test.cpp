// The main menu screen: its template, the mod warning, the keys it keeps
// from the in-game menu, and the campaign popups it hosts through the
// campaign room's hooks (opened, closed by their own notification, keys).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "game/neighbours.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/popupfixture.h"
#include "screens/mainmenu/gsmpmenu.h"
#include "script/texts.h"

using namespace popuptest;

namespace {

// A campaign popup of the campaign room: records the keys it gets and
// closes itself on request.
class FakeCampaignPopup : public GMPPopupBase {
public:
    // Counts itself in alive until the destructor runs, which lets the tests tell a popup that the
    // menu has let go of from one that is deleted.
    explicit FakeCampaignPopup(GSBase* owner, bool continueCampaign)
        : GMPPopupBase("Campaign", owner, {300, 200, 700, 500}, "C"), isContinue(continueCampaign) {
        ++alive;
    }
    ~FakeCampaignPopup() override { --alive; }
    // Reports each key as handled, so what reaches the list depends only on which keys the menu
    // passes on.
    bool OnButtonDown(const guiPoint&, uint8_t code, int32_t) override {
        keys.push_back(code);
        return true;
    }
    // Closes in two steps: it hides, then tells its listener. The listener runs while this method
    // is still on the stack, so it must not delete the popup there.
    void CloseItself() {
        Hide(false);
        NotifyListener(MsgClosed, 0);
    }
    bool isContinue;
    std::vector<int> keys;
    static int alive;
};
int FakeCampaignPopup::alive = 0;

// Builds the menu with fake campaign popups, so the menu's hosting is tested without the real
// ones. The menu's hooks and the options block are shared by the program and are put back after
// each test.
class MainMenuTest : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        savedMenuHooks_ = MainMenuHooks();
        // Holds the whole block of options, not just the game's name.
        savedGameName_ = Options::Block.Misc;
    }
    void TearDown() override {
        // Deletes the menu, and with it a popup that is still open, before the hooks and options
        // go back.
        menu_.reset();
        guiScreen::ActiveScreen = nullptr;
        MainMenuHooks() = savedMenuHooks_;
        Options::Block.Misc = savedGameName_;
        PopupTest::TearDown();
    }
    GSMP_Menu& Menu() {
        // The old menu is destroyed before the new one is built, so two never exist at once. A
        // reference from an earlier call is dead after this.
        menu_.reset();
        menu_ = std::make_unique<GSMP_Menu>(&gui_.Source());
        menu_->Show(false);
        gui_.Frame(0);
        return *menu_;
    }
    // Until this is called no campaign popup can open, which one test checks first. The popups are
    // created with the menu as their owner and freed by it.
    void UseCampaignPopups() {
        MainMenuHooks().NewStartCampaign = [](GSMP_Menu* m) -> guiControl* { return new FakeCampaignPopup(m, false); };
        MainMenuHooks().NewContinueCampaign = [](GSMP_Menu* m) -> guiControl* {
            return new FakeCampaignPopup(m, true);
        };
    }

    std::unique_ptr<GSMP_Menu> menu_;
    GMainMenuHooks savedMenuHooks_;
    MiscOptions savedGameName_;
};

}  // namespace

TEST_F(MainMenuTest, TheTemplateHasTheBriefingAndMultiplayerItemsTheOptionsAndQuitButtons) {
    GSMP_Menu& m = Menu();
    EXPECT_EQ(GSMP_Menu::Instance, &m);
    EXPECT_STREQ(m.Name(), "GSMP_Menu");
    EXPECT_TRUE(m.IsA(GSMPBase::Class));
    ASSERT_NE(m.MenuItem(0), nullptr);
    ASSERT_NE(m.MenuItem(1), nullptr);
    // The first empty index, so the menu has two items.
    EXPECT_EQ(m.MenuItem(2), nullptr);
    EXPECT_STREQ(m.MenuItem(0)->Caption().c_str(), FrontEndUpper(GetText("EDIT BRIEFING")).c_str());
    EXPECT_STREQ(m.MenuItem(1)->Caption().c_str(), FrontEndUpper(GetText("mpcap_Multiplayer")).c_str());
    EXPECT_FALSE(m.MenuItem(0)->Enabled()) << "enabled once a briefing is chosen";
    EXPECT_TRUE(m.MenuItem(1)->Enabled()) << "multiplayer needs no briefing";
    // The buttons lie at 0 and 2, with empty places at 1 and 3, so code going through them must
    // expect null. Kind gives the side: 0 is left and 1 is right.
    ASSERT_NE(m.MainButton(0), nullptr);
    ASSERT_NE(m.MainButton(2), nullptr);
    EXPECT_EQ(m.MainButton(1), nullptr);
    EXPECT_EQ(m.MainButton(3), nullptr);
    EXPECT_EQ(m.MainButton(0)->Kind(), 0) << "the only left button";
    EXPECT_EQ(m.MainButton(2)->Kind(), 1) << "the only right button";
    EXPECT_STREQ(m.MainButton(0)->Caption().c_str(), FrontEndUpper(GetText("mpcap_BtnOptions")).c_str());
    EXPECT_STREQ(m.MainButton(2)->Caption().c_str(), FrontEndUpper(GetText("mpcap_BtnQuit")).c_str());
    EXPECT_STREQ(m.MainButton(0)->mTooltip.c_str(), GetText("mpmsc_options_buttons"));
    EXPECT_STREQ(m.MainButton(2)->mTooltip.c_str(), GetText("mpmsc_back_buttons"));
    EXPECT_EQ(m.CampaignPopup(), nullptr);
    EXPECT_EQ(m.BriefingList(), nullptr) << "the briefing list is not built yet";
    // The reference m is dead after this, so the check that follows goes through the static
    // pointer.
    menu_.reset();
    EXPECT_EQ(GSMP_Menu::Instance, nullptr);
}

TEST_F(MainMenuTest, AnActiveModShowsTheWarningAndNoModNone) {
    // The name is set before each menu is built, and a new menu is made for each case, so the
    // warning is looked for on a menu that knew the name from the start.
    Options::Block.Misc.GameName[0] = '\0';
    EXPECT_EQ(Menu().ModWarning(), nullptr);
    std::snprintf(Options::Block.Misc.GameName, sizeof Options::Block.Misc.GameName, "Demo Mod");
    GSMP_Menu& m = Menu();
    ASSERT_NE(m.ModWarning(), nullptr);
    EXPECT_STREQ(m.ModWarning()->Text(), GetTextUpper("mpcap_UserExpMayChg"));
    EXPECT_FLOAT_EQ(m.ModWarning()->AbsRect().x1, 60);
    EXPECT_FLOAT_EQ(m.ModWarning()->AbsRect().y1, kH - 80);
}

TEST_F(MainMenuTest, EscStaysOnTheMenuAndArrowsNeedACampaignPopup) {
    GSMP_Menu& m = Menu();
    EXPECT_TRUE(m.OnButtonDown({}, 27, 0)) << "Esc is kept from the in-game menu";
    // Enter, Up and Down are reported as not handled while no popup is open, unlike Esc, which the
    // menu takes in either case.
    for (uint8_t key : {13, 38, 40}) EXPECT_FALSE(m.OnButtonDown({}, key, 0)) << int(key);
}

TEST_F(MainMenuTest, ACampaignPopupOpensOverTheMenuTakesItsKeysAndGoesWhenItCloses) {
    GSMP_Menu& m = Menu();
    GSMP_Menu::OpenStartCampaign();  // no campaign room yet: nothing opens
    EXPECT_EQ(m.CampaignPopup(), nullptr);
    UseCampaignPopups();
    for (bool continueCampaign : {false, true}) {
        if (continueCampaign)
            GSMP_Menu::OpenContinueCampaign();
        else
            GSMP_Menu::OpenStartCampaign();
        // The cast relies on UseCampaignPopups, whose hooks create nothing but this type.
        auto* popup = static_cast<FakeCampaignPopup*>(m.CampaignPopup());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->isContinue, continueCampaign);
        EXPECT_EQ(popup->Visibility(), GuiShown);
        // Being at the head of the menu's controls is what puts the popup over the rest.
        EXPECT_EQ(m.Controls().Head(), popup);
        EXPECT_FALSE(m.MenuItem(0)->Enabled());
        // Five keys are pressed and four arrive: Enter, Esc, Up and Down go to the popup, and the
        // letter does not.
        for (uint32_t key : {13u, 27u, 38u, 40u, uint32_t('A')}) gui_.KeyDown(key);
        EXPECT_EQ(popup->keys, (std::vector<int>{13, 27, 38, 40}));
        popup->CloseItself();
        // The menu forgets the popup at once and enables its items, but deletes it later. Between
        // the two the object is still alive, so CloseItself can return safely through its own
        // code.
        EXPECT_EQ(m.CampaignPopup(), nullptr);
        EXPECT_TRUE(m.MenuItem(0)->Enabled());
        EXPECT_EQ(FakeCampaignPopup::alive, 1) << "still inside its own handler";
        gui_.Frame(0);
        EXPECT_EQ(FakeCampaignPopup::alive, 0) << "deleted at the next update";
    }
    // A popup still open goes with the menu.
    GSMP_Menu::OpenStartCampaign();
    EXPECT_EQ(FakeCampaignPopup::alive, 1);
    // The popup is deleted together with the menu, without a further frame.
    menu_.reset();
    EXPECT_EQ(FakeCampaignPopup::alive, 0);
    GSMP_Menu::OpenStartCampaign();  // without a menu: nothing
    EXPECT_EQ(FakeCampaignPopup::alive, 0);
}

TEST_F(MainMenuTest, TheClientOptionsOpenOnTheMenuAndEnterApplies) {
    GSMP_Menu& m = Menu();
    // The options are opened through a call that names no screen, so the menu has to be the
    // current one first.
    ASSERT_EQ(GSMPBase::CurrentFrontEndScreen, &m);
    ShellNeighbours().OpenClientOptions();
    guiControl* popup = m.ClientOptions();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Visibility(), GuiShown);
    EXPECT_FALSE(m.MainButton(2)->Enabled());
    gui_.KeyDown(13);
    // Enter hides the popup and does not delete it, so the pointer taken above can still be read.
    EXPECT_EQ(popup->Visibility(), GuiHidden);
    // Applying writes the settings file, here below the test's own directory.
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "user" / "Multiplayer.ini"));
    EXPECT_TRUE(m.MainButton(2)->Enabled());
}
