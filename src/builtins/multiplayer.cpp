// The multiplayer built-ins: the rules of a multiplayer game, run by the
// host, read and steer the game through the host's block (winning
// condition, teams and their races, spawn points, jump-out permission,
// kills, gains, the winner, the game's time) and through the session's own
// state (holding the preparation, refusing jump-ins, putting a player out).
//
// Every body needs the host of a running game: on a client, in single
// player or outside a game the call is refused with "Not the host". Every
// change of the block goes to the clients as a state delta.
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "net/session/gclient.h"
#include "net/session/gserver.h"
#include "script/builtinparams.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"

namespace {

// What mpGameOver leaves of the game's time: the clock ends it next tick.
constexpr float kGameOverDuration = 0.001f;

GServer* RequireHost(ExpElement* E, Vars* pool) {
    if (!gServer || gClient || !gServer->IsActive()) {
        Missing(E, pool, "Not the host");
        return nullptr;
    }
    return gServer;
}

// Argument 0 as a defined team (1..3) of the host's block.
MPTeamSettings* EvalTeamParam(ExpElement* E, Vars* pool, GServer* host, int32_t* number = nullptr) {
    int32_t t = 0;
    if (!EvalWholeInRange(E, pool, 0, 1, kMPTeamRecords - 1, &t) || host->Block.Teams[t].TeamId == 0) {
        Reject(E, pool, 0, "Invalid team ID");
        return nullptr;
    }
    if (number) *number = t;
    return &host->Block.Teams[t];
}

// Argument 0 as the id of a player slot (first match in slot order).
MPPlayerSlot* EvalPlayerParam(ExpElement* E, Vars* pool, GServer* host) {
    const int32_t id = EvalWhole(E, pool, 0);
    MPPlayerSlot* slot = id != 0 ? host->FindPlayer(static_cast<uint32_t>(id)) : nullptr;
    if (!slot) Reject(E, pool, 0, "Invalid player ID");
    return slot;
}

// The host's block changed: the clients hear it.
float Changed(GServer* host) {
    host->SendStateDelta();
    return kScriptTrue;
}

// A number of the team (or player) that argument 0 names; 0 when bad.
template <auto Field>
float TeamNumber(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    MPTeamSettings* team = host ? EvalTeamParam(E, pool, host) : nullptr;
    return team ? static_cast<float>(team->*Field) : kScriptFalse;
}

template <auto Field>
float PlayerNumber(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    MPPlayerSlot* slot = host ? EvalPlayerParam(E, pool, host) : nullptr;
    return slot ? static_cast<float>(slot->*Field) : kScriptFalse;
}

// ---------------------------------------------------------------- the game

float mpGameOver(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    if (!host) return kScriptFalse;
    host->Block.Duration = kGameOverDuration;
    return Changed(host);
}

float mpHoldPrepare(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    if (!host) return kScriptFalse;
    host->HoldPreparation = EvalFlag(E, pool, 0);
    return kScriptTrue;
}

float mpGetWinningCondition(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    return host ? static_cast<float>(host->Block.WinningCondition) : kScriptFalse;
}

float mpGetWinningConditionParam(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    return host ? static_cast<float>(host->Block.WinningConditionParam) : kScriptFalse;
}

float mpIsIndividual(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    if (!host) return kScriptFalse;
    const MPTeamSettings& first = host->Block.Teams[1];
    return first.TeamId != 0 && first.Individual ? kScriptTrue : kScriptFalse;
}

// ---------------------------------------------------------------- teams

float mpSpawnPoint(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    MPTeamSettings* team = host ? EvalTeamParam(E, pool, host) : nullptr;
    if (!team) return kScriptFalse;
    const ScriptVector at = __EVALVEC(E, pool, 1);
    const float v4 = (*E)[4]->Evaluate(pool, true);
    const float v5 = (*E)[5]->Evaluate(pool, true);
    const ScriptVector direction = __EVALVEC(E, pool, 6);
    team->SpawnPosition = MakeVector(at.x, at.y, at.z);
    team->SpawnValue4 = v4;
    team->SpawnValue5 = v5;
    team->SpawnVector = MakeVector(direction.x, direction.y, direction.z);
    return Changed(host);
}

float mpEnableJumpIn(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    int32_t t = 0;
    if (!host || !EvalTeamParam(E, pool, host, &t)) return kScriptFalse;
    host->JumpInRefused[t] = !EvalFlag(E, pool, 1);
    return kScriptTrue;
}

float mpEnableJumpOut(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    MPTeamSettings* team = host ? EvalTeamParam(E, pool, host) : nullptr;
    if (!team) return kScriptFalse;
    team->JumpOutEnabled = EvalFlag(E, pool, 1);
    return Changed(host);
}

float mpSetTeamGain(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    MPTeamSettings* team = host ? EvalTeamParam(E, pool, host) : nullptr;
    if (!team) return kScriptFalse;
    team->Gain = (*E)[1]->Evaluate(pool, true);
    return Changed(host);
}

float mpSetWinnerTeam(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    MPTeamSettings* team = host ? EvalTeamParam(E, pool, host) : nullptr;
    if (!team) return kScriptFalse;
    host->Block.WinnerTeam = team->TeamId;
    return Changed(host);
}

// ---------------------------------------------------------------- players

float mpGetPlayerCount(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    if (!host) return kScriptFalse;
    int n = 0;
    for (const MPPlayerSlot& p : host->Block.Players)
        if (p.State != 0) ++n;
    return static_cast<float>(n);
}

float mpGetPlayer(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    if (!host) return kScriptFalse;
    int32_t index = 0;
    if (EvalWholeInRange(E, pool, 0, 1, kMPPlayers, &index))
        for (const MPPlayerSlot& p : host->Block.Players)
            if (p.State != 0 && --index == 0) return static_cast<float>(p.PlayerId);
    return Reject(E, pool, 0, "Invalid player index"), kScriptFalse;
}

float mpIsPlayerValid(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    if (!host) return kScriptFalse;
    const int32_t id = EvalWhole(E, pool, 0);
    return id != 0 && host->FindPlayer(static_cast<uint32_t>(id)) ? kScriptTrue : kScriptFalse;
}

float mpSetDead(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    MPPlayerSlot* slot = host ? EvalPlayerParam(E, pool, host) : nullptr;
    if (!slot || !host->SetPlayerDead(slot->PlayerId)) return kScriptFalse;
    return Changed(host);
}

float mpSetPlayerGain(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    MPPlayerSlot* slot = host ? EvalPlayerParam(E, pool, host) : nullptr;
    if (!slot) return kScriptFalse;
    slot->Gain = (*E)[1]->Evaluate(pool, true);
    return Changed(host);
}

float mpSetWinnerPlayer(ExpElement* E, Vars* pool) {
    GServer* host = RequireHost(E, pool);
    MPPlayerSlot* slot = host ? EvalPlayerParam(E, pool, host) : nullptr;
    if (!slot) return kScriptFalse;
    host->Block.WinnerPlayer = static_cast<int32_t>(slot->PlayerId);
    return Changed(host);
}

const BuiltinBinding kMultiplayerBuiltins[] = {
    {"mpGameOver", 0, mpGameOver},
    {"mpHoldPrepare", 1, mpHoldPrepare},
    {"mpGetWinningCondition", 0, mpGetWinningCondition},
    {"mpGetWinningConditionParam", 0, mpGetWinningConditionParam},
    {"mpIsIndividual", 0, mpIsIndividual},
    {"mpGetTeamRace", 1, TeamNumber<&MPTeamSettings::RaceId>},
    {"mpSpawnPoint", 9, mpSpawnPoint},
    {"mpEnableJumpIn", 2, mpEnableJumpIn},
    {"mpEnableJumpOut", 2, mpEnableJumpOut},
    {"mpGetTeamKills", 1, TeamNumber<&MPTeamSettings::Kills>},
    {"mpGetTeamGain", 1, TeamNumber<&MPTeamSettings::Gain>},
    {"mpSetTeamGain", 2, mpSetTeamGain},
    {"mpSetWinnerTeam", 1, mpSetWinnerTeam},
    {"mpGetPlayerCount", 0, mpGetPlayerCount},
    {"mpGetPlayer", 1, mpGetPlayer},
    {"mpIsPlayerValid", 1, mpIsPlayerValid},
    {"mpSetDead", 1, mpSetDead},
    {"mpGetPlayerKills", 1, PlayerNumber<&MPPlayerSlot::Kills>},
    {"mpGetPlayerGain", 1, PlayerNumber<&MPPlayerSlot::Gain>},
    {"mpSetPlayerGain", 2, mpSetPlayerGain},
    {"mpSetWinnerPlayer", 1, mpSetWinnerPlayer},
};
static_assert(sizeof(kMultiplayerBuiltins) / sizeof(kMultiplayerBuiltins[0]) == 21);

}  // namespace

bool RegisterMultiplayerBuiltins() { return BindBuiltins(kMultiplayerBuiltins); }
