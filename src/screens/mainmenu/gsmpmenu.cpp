/*
 * Runs the main menu screen: it fills the front-end template, shows the briefing chooser and hosts
 * one campaign popup at a time. Popups and chooser are made through MainMenuHooks, so this code
 * knows them only as plain controls. A popup that reports its closing is parked and deleted at the
 * next update, because its handler is still running. Steps that leave the menu raise the game's
 * ModalDepth around the call for a similar reason.
 */
#include "screens/mainmenu/gsmpmenu.h"

#include <string>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "newgui/guifont.h"
#include "screens/frame/gmessagebox.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gmppopup.h"
#include "script/texts.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSMP_Menu)

GSMP_Menu* GSMP_Menu::Instance = nullptr;

GMainMenuHooks& MainMenuHooks() {
    // Built on the first call, so the hooks can be filled during start-up whatever the order of
    // registration.
    static GMainMenuHooks hooks;
    return hooks;
}

GSMP_Menu::GSMP_Menu(guiMessageSource* source) : GSMPBase("GSMP_Menu", source) {
    // Set before anything else so that code called from the rest of the constructor already finds
    // this menu.
    Instance = this;
    ResetInGameScreenState();

    mMenuCaptions[0] = GetText("EDIT BRIEFING");
    mMenuCaptions[1] = GetText("mpcap_Multiplayer");
    mMenuTooltips[1] = "mpmsc_multiplayer_buttons";
    mMenuCount = 2;
    mTitleText = Universe ? Universe->Title.c_str() : "";
    mLeftCount = 1;
    mLeftCaptions[0] = GetText("mpcap_BtnOptions");
    mLeftTooltips[0] = "mpmsc_options_buttons";
    mRightCount = 1;
    mRightCaptions[0] = GetText("mpcap_BtnQuit");
    mRightTooltips[0] = "mpmsc_back_buttons";
    BuildFrame();
    Rebuild();
    BuildControls();
    // Enabled once a briefing is chosen.
    if (mMenuItems[0]) mMenuItems[0]->SetEnabled(false);

    GMainMenuHooks& h = MainMenuHooks();
    // Fallback of the menu tests; zerith registers RegisterCampaignPopups
    // (screens/mainmenu/gmpcampaign.cpp) through RegisterScreens.
    if (h.NewBriefingList)
        mBriefingList = h.NewBriefingList(this);
    else
        LogNotBuiltYet("GLS_ModMissions (the main menu's briefing list)");

    // The warning label exists only when a game name is set in the options. It starts 80 pixels
    // above the bottom edge, at y 688 in a window 768 high.
    if (Options::Block.Misc.GameName[0] != '\0') {
        const GRect4& c = ContentRect();
        const std::string warning = GetTextUpper("mpcap_UserExpMayChg");
        mModWarning = new guiLabel(this, warning.c_str(), guiPoint{60, float(Height()) - 80},
                                   (c.Right - c.Left) - 70);
    }
}

// Frees both the open popup and one still waiting for its deletion.
GSMP_Menu::~GSMP_Menu() {
    delete mCampaignPopup;
    mCampaignPopup = nullptr;
    delete mClosedPopup;
    mClosedPopup = nullptr;
    // Deletion of a menu can be delayed until the frame ends, when a newer menu may already have
    // registered itself; the test keeps that newer pointer.
    if (Instance == this) Instance = nullptr;
}

// Indices follow the template's slots, two left and then two right. Options is the first left
// button, 0; Quit is the first right one, 2, although only two buttons are shown.
void GSMP_Menu::OnMainButton(int index) {
    if (index == 0)
        OpenOptionsScreen();
    else if (index == 2 && TheGame)
        TheGame->Close();
}

void GSMP_Menu::OpenOptionsScreen() {
    if (TheGame && TheGame->HiddenWindow) return;
    GVSpace* view = WorldView();
    // Does nothing when the options screen, state 5, is already the current one.
    if (!view || view->ScreenState() == 5) return;
    // The world view deletes the screen it leaves, and this one leaves from
    // its own click handler: counted as inside a modal loop, the screen is
    // only hidden now and deleted when the frame ends.
    if (TheGame) ++TheGame->ModalDepth;
    view->SetScreen(5, true);
    if (TheGame) --TheGame->ModalDepth;
}

void GSMP_Menu::OpenBriefingEditor() {
    GMainMenuHooks& h = MainMenuHooks();
    // The chosen name is fetched before the view changes screens; no hook or no selection opens
    // the editor with an empty name.
    const char* name = h.SelectedBriefing ? h.SelectedBriefing(mBriefingList) : nullptr;
    GVSpace* view = WorldView();
    if (!view) return;
    if (TheGame) ++TheGame->ModalDepth;
    view->OpenBriefingEditor(name ? name : "");
    if (TheGame) --TheGame->ModalDepth;
}

void GSMP_Menu::OnMenuItem(int index) {
    if (index == 1) {
        EnterMultiplayer();
        return;
    }
    // Reached for each index other than 1, in practice item 0. Without a chooser the click has no
    // effect.
    if (mBriefingList) OpenBriefingEditor();
}

void GSMP_Menu::EnterMultiplayer() {
    if (TheGame && TheGame->HiddenWindow) return;
    GVSpace* view = WorldView();
    if (!view) return;
    // The menu is left from its own click handler: deleted when the frame
    // ends (see OpenOptionsScreen).
    if (TheGame) ++TheGame->ModalDepth;
    view->EnterMultiplayer();
    if (TheGame) --TheGame->ModalDepth;
}

// Closing is handled first, then the base class, and the campaign hook sees only what neither has
// taken. The sender must be the current popup, so a late message from a replaced one is not
// mistaken for it.
bool GSMP_Menu::OnNotify(guiControl* sender, int32_t code, intptr_t data) {
    if (code == GMPPopupBase::MsgClosed && sender && sender == mCampaignPopup) {
        // The popup is still inside its own handler: it goes at the next
        // update.
        mCampaignPopup->Hide(false);
        // The parking slot holds a single popup, so one left from an earlier closing is freed
        // before it is overwritten.
        delete mClosedPopup;
        mClosedPopup = mCampaignPopup;
        mCampaignPopup = nullptr;
        EnableMenuItems(true);
        return true;
    }
    if (GSMPBase::OnNotify(sender, code, data)) return true;
    GMainMenuHooks& h = MainMenuHooks();
    return h.OnNotify && h.OnNotify(this, sender, code, data);
}

bool GSMP_Menu::OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) {
    // A visible message box gets Enter and Escape before all others, so answering it does not also
    // confirm or cancel the popup beneath.
    if ((code == 13 || code == 27) && mMessageBox && mMessageBox->Visibility() == GuiShown)
        return mMessageBox->OnButtonDown(p, code, mods);
    if (GSMPBase::OnButtonDown(p, code, mods)) return true;
    // The popup is asked only after the base class has declined the key. Besides Enter and Escape
    // it is offered the Up and Down arrows, codes 38 and 40.
    if ((code == 13 || code == 27 || code == 38 || code == 40) && mCampaignPopup &&
        mCampaignPopup->OnButtonDown(p, code, mods))
        return true;
    // The main menu has no in-game menu: Esc ends here.
    return code == 27;
}

void GSMP_Menu::OnUpdate(float dt, bool before) {
    // By now the popup's own handler has returned, so deleting it is possible; it goes before the
    // base class updates the screen.
    if (before && mClosedPopup) {
        delete mClosedPopup;
        mClosedPopup = nullptr;
    }
    GSMPBase::OnUpdate(dt, before);
}

void GSMP_Menu::OpenCampaignPopup(bool continueCampaign) {
    GMainMenuHooks& h = MainMenuHooks();
    auto make = continueCampaign ? h.NewContinueCampaign : h.NewStartCampaign;
    // Fallback of the menu tests, as the briefing list above.
    if (!make) {
        LogNotBuiltYet(continueCampaign ? "GMPContinueCampaign" : "GMPStartCampaign");
        return;
    }
    // A popup that is still open is replaced, not stacked, so mCampaignPopup stays the only one.
    delete mCampaignPopup;
    mCampaignPopup = make(this);
    if (!mCampaignPopup) return;
    EnableMenuItems(false);
    // Show also loads the contents: the start popup resets its fields, the continue popup reads
    // the campaign folders.
    mCampaignPopup->Show(false);
}

// Static entry for callers without a menu pointer; it does nothing while no menu exists.
void GSMP_Menu::OpenStartCampaign() {
    if (Instance) Instance->OpenCampaignPopup(false);
}

void GSMP_Menu::OpenContinueCampaign() {
    if (Instance) Instance->OpenCampaignPopup(true);
}

void RegisterMainMenu() {
    RegisterScreen(7, [](guiMessageSource* source) -> guiScreen* { return new GSMP_Menu(source); });
    // Lets code elsewhere ask for a popup by a flag alone: true continues a campaign, false starts
    // a new one.
    ShellNeighbours().OpenCampaignPopup = [](bool continueCampaign) {
        if (continueCampaign)
            GSMP_Menu::OpenContinueCampaign();
        else
            GSMP_Menu::OpenStartCampaign();
    };
}
