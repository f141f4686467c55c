// The multiplayer built-ins a game's scripts use on the host: the winner
// team and player, a player put out of the game, and the game's winning
// condition with its parameter.
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "net/session/gserver.h"
#include "script/catalogue.h"
#include "script/expr.h"

namespace {

// The setters need the host; without one the call is refused (reported)
// rather than ending the program.
GServer* RequireHost(ExpElement* E, Vars* pool) {
    if (!gServer) Missing(E, pool, "No multiplayer host");
    return gServer;
}

// Stores a winner field of the host's block and tells the clients.
float SetWinner(ExpElement* E, Vars* pool, int32_t MPGameSettings::*field, int32_t value) {
    GServer* host = RequireHost(E, pool);
    if (!host) return 0;
    host->Block.*field = value;
    host->SendStateDelta();
    return 1;
}

float mpSetWinnerTeam(ExpElement* E, Vars* pool) {
    int32_t team = 0;
    if (!EvalWholeInRange(E, pool, 0, 0, kMPTeamRecords - 1, &team)) return Reject(E, pool, 0, "Invalid team");
    return SetWinner(E, pool, &MPGameSettings::WinnerTeam, team);
}

float mpSetWinnerPlayer(ExpElement* E, Vars* pool) {
    return SetWinner(E, pool, &MPGameSettings::WinnerPlayer, EvalWhole(E, pool, 0));
}

float mpSetDead(ExpElement* E, Vars* pool) {
    const uint32_t player = static_cast<uint32_t>(EvalWhole(E, pool, 0));
    GServer* host = RequireHost(E, pool);
    if (!host) return 0;
    if (!host->SetPlayerDead(player)) return Reject(E, pool, 0, "Unknown player");
    host->SendStateDelta();
    return 1;
}

float mpGetWinningCondition(ExpElement*, Vars*) {
    return gMulti ? static_cast<float>(gMulti->Block.WinningCondition) : 0;
}

float mpGetWinningConditionParam(ExpElement*, Vars*) {
    return gMulti ? static_cast<float>(gMulti->Block.WinningConditionParam) : 0;
}

const BuiltinBinding kMultiplayerBuiltins[] = {
    {"mpSetWinnerTeam", 1, mpSetWinnerTeam},
    {"mpSetWinnerPlayer", 1, mpSetWinnerPlayer},
    {"mpSetDead", 1, mpSetDead},
    {"mpGetWinningCondition", 0, mpGetWinningCondition},
    {"mpGetWinningConditionParam", 0, mpGetWinningConditionParam},
};

}  // namespace

bool RegisterMultiplayerBuiltins() { return BindBuiltins(kMultiplayerBuiltins); }
