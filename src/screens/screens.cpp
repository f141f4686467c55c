/*
 * Brings the game's screen modules into the program by calling one registration function per
 * module, from the briefing movies to the debriefing screen. It holds no state, and each module
 * decides for itself what its function registers.
 */
#include "screens/screens.h"

#include "screens/briefing/bmovie.h"
#include "screens/briefing/timeline/abriefing.h"
#include "screens/debriefing/gsdebriefing.h"
#include "screens/frame/gdialogwnd.h"
#include "screens/frame/gsbase.h"
#include "screens/fleet/gsfleet.h"
#include "screens/frontend/gmpclientoptions.h"
#include "screens/mainmenu/gmpcampaign.h"
#include "screens/mainmenu/gsmpmenu.h"
#include "screens/multiplayer/browser/gsmpserverbrowser.h"
#include "screens/multiplayer/gsmpstartserver.h"
#include "screens/multiplayer/lobby/gsmplobby.h"
#include "screens/multiplayer/shipconfig/gsmpshipconfig.h"
#include "screens/options/gsmainoptions.h"
#include "screens/saveload/gsloadsave.h"
#include "screens/starmap/gsstarmap.h"
#include "screens/tactical/gstaccountdown.h"
#include "screens/tactical/gstactical.h"

// A module takes part only through its call here: without RegisterLoadSave, for instance, the
// screen factory would not learn of the load (21) and save (22) screens from this function.
void RegisterScreens() {
    RegisterBriefingMovies();
    RegisterTimelineBriefings();
    RegisterGameScreenBase();
    RegisterConverseWindows();
    RegisterMainOptions();
    RegisterTacticalCountdown();
    RegisterTacticalScreen();
    RegisterClientOptions();
    RegisterMainMenu();
    RegisterHostScreens();
    RegisterLobbyScreen();
    RegisterMPShipConfigScreen();
    RegisterServerBrowser();
    RegisterCampaignPopups();
    RegisterLoadSave();
    RegisterStarMapScreens();
    RegisterFleetScreen();
    RegisterDebriefingScreen();
}
