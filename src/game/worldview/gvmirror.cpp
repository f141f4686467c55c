// The world view's side of a client's multiplayer battle: the battle of the
// host's game is entered, the host's battle records go to the battle
// scene's mirror, and a player whose games lack the host's is told so.
#include <memory>

#include "basic/core/error.h"
#include "game/game.h"
#include "game/worldview/gvsession.h"
#include "net/mpgame.h"
#include "net/session/gmulti.h"
#include "net/session/sessionworld.h"
#include "script/texts.h"
#include "tactics/scene/tmirror.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"

namespace {

// The mirror of the current battle: what it knows of the host's units
// (seen, gone, the reasons already logged) belongs to that battle alone. A
// game's battle starts with a new one, also where its scene takes the place
// in memory of the last game's.
std::unique_ptr<TMirror>& Mirror() {
    static std::unique_ptr<TMirror> mirror;
    return mirror;
}

TMirror* SceneMirror() {
    std::unique_ptr<TMirror>& mirror = Mirror();
    static TScene* of = nullptr;
    if (!tScene) {
        mirror.reset();
        return nullptr;
    }
    if (!mirror || of != tScene) {
        mirror = std::make_unique<TMirror>(tScene);
        of = tScene;
    }
    return mirror.get();
}

bool EnterClientBattle(const MPGameEntry& game) {
    LogPrint("multiplayer client: entering \"%s\"", game.Settings.GameName);
    if (!EnterGameMission(game, true)) return false;
    Mirror().reset();
    // The radius and music of the host's block, which may differ from this
    // player's copy of the game.
    ApplyGameSettings(gMulti ? gMulti->Block : game.Settings);
    return true;
}

void ApplyHostRecord(const uint8_t* data, size_t size) {
    if (TMirror* m = SceneMirror()) m->Apply(data, size);
}

void TellNoGame() {
    const char* text = GetText("mps_nogame");
    if (TheGame && text && !TheGame->HiddenWindow) TheGame->PostMessageBox(text);
}

}  // namespace

void RegisterClientBattle() {
    ClientBattleHooks& hooks = SessionClientBattle();
    hooks.Enter = EnterClientBattle;
    hooks.Record = ApplyHostRecord;
    hooks.NoGame = TellNoGame;
}
