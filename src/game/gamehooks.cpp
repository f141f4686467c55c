#include "game/gamehooks.h"

#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/waitscreen.h"
#include "gui/kinds/guinpc.h"
#include "net/session/gmulti.h"
#include "platform/hooks.h"
#include "tactics/ai/taiunit.h"
#include "tactics/orders/tcommand.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/ustory.h"

namespace {

// In a multiplayer game a ship takes orders only when its owner's team has
// the command panel (the team setting "CommandPanel"); the host checks its
// own players' ships as the clients do theirs.
bool TeamHasCommandPanel(const TShip* ship) {
    if (!gMulti || !ship || !ship->OwnerPlayerId) return true;
    MPPlayerSlot* player = gMulti->FindPlayer(ship->OwnerPlayerId);
    const MPTeamSettings* team = player ? gMulti->TeamOf(*player) : nullptr;
    return !team || team->TeamId == 0 || team->CommandPanel;
}

}  // namespace

void GameWaitFrame() {
    GGame* game = TheGame;
    if (game && game->WaitShown && game->WaitScreen) game->WaitScreen->WaitFrame();
}

void InstallGameHooks() {
    // Every texture, mesh, NPC and movie load, the battle's ship loads and
    // the story's mission start draw the next loading frame.
    SetWaitScreenHook(GameWaitFrame);
    TScreenHooks screen = GetTScreenHooks();
    screen.WaitFrame = GameWaitFrame;
    SetTScreenHooks(screen);
    UStoryShell story = StoryShell();
    story.WaitFrame = GameWaitFrame;
    SetStoryShell(story);
    // The star-system and wormhole views' builds start a loading sequence.
    SetWaitScreenStartHook([](bool backdrop) {
        if (TheGame) TheGame->ShowWaitScreen(backdrop);
    });
    // Portraits and precacheNPC use the game's NPC manager.
    GUINpc::NpcSource = [] { return TheGame ? TheGame->npcManager : nullptr; };
    ShipTeamMayCommand = TeamHasCommandPanel;
    InstallUnitAIHooks();
}
