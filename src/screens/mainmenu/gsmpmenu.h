#pragma once
// mainmenu/: the main menu, the front-end screen the world view shows as
// screen 7. GSMP_Menu fills the front-end template (GSMPBase): the title is
// the universe's title text, the menu item "EDIT BRIEFING" opens the
// briefing editor on the briefing chosen in the briefing list, the menu
// item "MULTIPLAYER" leads to the start-server screen, the left
// main button opens the options screen and the right one quits the game.
// It can host the campaign start and campaign continue popups. While a mod
// is active a warning label tells the player that the experience may
// change. Joining a game has no entry here: the console word "mpclient"
// leads there.
// The campaign popups and the briefing list come from the campaign room
// through MainMenuHooks() (RegisterCampaignPopups, through RegisterScreens);
// while those entries are empty, as in the menu tests, the menu logs
// "not built yet" for them and goes on without.
// There is at most one menu screen (GSMP_Menu::Instance). Main thread only.

#include <cstdint>

#include "screens/frontend/gsmpbase.h"

class guiLabel;

class GSMP_Menu : public GSMPBase {
public:
    QUARN_TYPE_TAG(GSMPBase)
    // The message source is the game object unless one is given (tests).
    explicit GSMP_Menu(guiMessageSource* source = nullptr);
    ~GSMP_Menu() override;

    // The one menu screen; null when none exists.
    static GSMP_Menu* Instance;

    // 0: the options screen; 2: the game closes; others nothing.
    void OnMainButton(int index) override;
    // 0: the briefing editor on the selected briefing; 1: multiplayer
    // (the start-server screen).
    void OnMenuItem(int index) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    // Enter and Esc go to the message box while it is shown, then (as Up
    // and Down) to the campaign popup while one is open. Esc never opens
    // the in-game menu here.
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    void OnUpdate(float dt, bool before) override;

    // Open a campaign popup over the menu screen (the console's
    // "startcampaign" and "continuecampaign"); nothing without a menu.
    static void OpenStartCampaign();
    static void OpenContinueCampaign();

    guiControl* CampaignPopup() const { return mCampaignPopup; }
    guiControl* BriefingList() const { return mBriefingList; }
    guiLabel* ModWarning() const { return mModWarning; }

private:
    void OpenCampaignPopup(bool continueCampaign);
    void OpenOptionsScreen();
    void OpenBriefingEditor();
    void EnterMultiplayer();

    guiControl* mCampaignPopup = nullptr;
    // A popup that closed itself: deleted at the next update, outside its
    // own handlers.
    guiControl* mClosedPopup = nullptr;
    guiControl* mBriefingList = nullptr;
    guiLabel* mModWarning = nullptr;
};

// What the campaign room gives the main menu, filled at start-up.
struct GMainMenuHooks {
    // GMPStartCampaign and GMPContinueCampaign over the menu (controls in
    // its top-level list; the menu deletes them when they post
    // GMPPopupBase::MsgClosed).
    guiControl* (*NewStartCampaign)(GSMP_Menu* menu) = nullptr;
    guiControl* (*NewContinueCampaign)(GSMP_Menu* menu) = nullptr;
    // GLS_ModMissions, the briefing chooser, a child control of the menu;
    // and the name of its selected briefing ("" when none).
    guiControl* (*NewBriefingList)(GSMP_Menu* menu) = nullptr;
    const char* (*SelectedBriefing)(guiControl* list) = nullptr;
    // The notifications of the popups' campaign entries and of the list's
    // briefing entries (select, double-click); true when handled.
    bool (*OnNotify)(GSMP_Menu* menu, guiControl* sender, int32_t code, intptr_t data) = nullptr;
};
GMainMenuHooks& MainMenuHooks();

// Registers the main menu with the screen factory (id 7) and the console's
// campaign words.
void RegisterMainMenu();
