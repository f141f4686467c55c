/*
 * Answers what the own player may do in the current session and sends what that player asks for.
 * Each call looks the session up again through Session(), so nothing is kept between calls, and
 * the yes/no rules answer false without one. The requests only hand a message to the session; no
 * team, ship or mute state is altered here.
 */
#include "screens/multiplayer/lobby/lobbyrules.h"

#include <algorithm>
#include <cstdio>

#include "net/messages.h"
#include "net/session/gmulti.h"
#include "script/texts.h"

namespace lobbyrules {

namespace {

// Player ships one battle holds.
constexpr int kPlayerShips = 16;

void SendMessage(const GameMessage& m) {
    if (GMulti* s = Session(); s && !m.empty()) s->Send(m.data(), m.size());
}

uint32_t OwnId() {
    GMulti* s = Session();
    return s ? s->Local.PlayerId : 0;
}

}  // namespace

GMulti* Session() { return gMulti; }

bool TeamExists(int team) {
    GMulti* s = Session();
    return s && team >= 1 && team <= 2 && s->Block.Teams[team].TeamId != 0;
}

MPPlayerSlot* FindPlayerRecord(uint32_t playerId) {
    GMulti* s = Session();
    if (!s) return nullptr;
    return s->FindPlayer(playerId ? playerId : s->Local.PlayerId);
}

int GetOwnTeam() {
    const MPPlayerSlot* own = OwnId() ? FindPlayerRecord(0) : nullptr;
    return own ? own->Team : 0;
}

bool GameOver() {
    GMulti* s = Session();
    return s && s->Block.GameName[0] && s->Block.GameState == 2;
}

bool CanChangeTeam() {
    GMulti* s = Session();
    if (!s || GameOver() || !TeamExists(2)) return false;
    if (!OwnId() || !FindPlayerRecord(0)) return false;
    // A player without a team may pick one whatever the setting; leaving a team needs
    // TeamChangeEnabled, which is read from team 2's record for both directions.
    return GetOwnTeam() == 0 || s->Block.Teams[2].TeamChangeEnabled > 0;
}

// Without an own team nobody is on the own side, not even the own player. Without a team 2 only
// the own player is, even if others carry the same team number.
bool IsSameSidePlayer(uint32_t playerId) {
    const MPPlayerSlot* player = FindPlayerRecord(playerId);
    const MPPlayerSlot* own = OwnId() ? FindPlayerRecord(0) : nullptr;
    if (!player || !own || own->Team == 0) return false;
    if (player == own) return true;
    return TeamExists(2) && player->Team == own->Team;
}

bool CanJumpIn() {
    GMulti* s = Session();
    if (!s) return false;
    MPBattle* battle = s->World().Battle();
    if (!battle || s->Block.GameState != 1 || GetOwnTeam() == 0) return false;
    if (!(s->Block.JumpInTime > 0)) {
        // The jump-in time has run out: a player whose ships wait outside
        // the battle stays out.
        const int own = s->FindPlayerIndex(s->Local.PlayerId);
        // Ownerless ships have a negative slot, so testing own first keeps a failed index lookup
        // from matching them.
        for (MPShip* ship : battle->Ships(false))
            if (ship && own >= 0 && ship->OwnerSlot() == own) return false;
    }
    return !(s->Block.PrepareTime > 0) && !(s->TeamChangeWait > 0);
}

std::string FormatClockTime(float seconds, bool withHours) {
    // Negative times become 0 before the cast, as converting them to unsigned would be undefined.
    // Fractions are cut: 3725.9 gives 01:02:05 with hours and 62:05 without, where the minutes run
    // past 59.
    unsigned t = seconds > 0 ? unsigned(seconds) : 0;
    char text[32];
    if (withHours) {
        const unsigned hours = t / 3600;
        t -= 3600 * hours;
        const unsigned minutes = t / 60;
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", hours, minutes, t - 60 * minutes);
    } else {
        const unsigned minutes = t / 60;
        std::snprintf(text, sizeof text, "%02u:%02u", minutes, t - 60 * minutes);
    }
    return text;
}

std::string GameClockText() {
    GMulti* s = Session();
    if (!s) return {};
    if (s->Block.GameState == 1) {
        // The longer wait is shown, and it hides the running time until both are over: waits of
        // 75.5 and 20 show 01:15 behind the minus sign.
        const float t = std::max(s->Block.PrepareTime, s->TeamChangeWait);
        if (t > 0) return "  -" + FormatClockTime(t, false);
        if (s->Block.Duration > 0) return FormatClockTime(s->Block.Duration, true);
        return {};
    }
    if (s->Block.GameState == 2) return GetTextUpper("mpg_gameover");
    return {};
}

// Takes the smallest of the battle's, the team's and the player's room; a limit of 0 means none.
// With 10 owned ships, 6 of them in a team allowed 8 and 2 of a player allowed 3, the rooms are 6,
// 2 and 1, so the result is 1.
int ShipsStillAllowed(MPBattle* battle, const MPTeamSettings& team, uint32_t playerId) {
    GMulti* s = Session();
    std::vector<MPShip*> ships;
    if (battle) {
        for (MPShip* ship : battle->Ships(true))
            if (ship && ship->Present()) ships.push_back(ship);
        for (MPShip* ship : battle->Ships(false))
            if (ship) ships.push_back(ship);
    }
    int owned = 0, ofTeam = 0, ofPlayer = 0;
    const int slot = s && playerId ? s->FindPlayerIndex(playerId) : -1;
    for (MPShip* ship : ships) {
        // Skipped here, ownerless ships also cannot match an unknown player's negative slot below.
        if (ship->OwnerSlot() < 0) continue;
        ++owned;
        if (team.TeamId == 0 || ship->TeamId() == team.TeamId) ++ofTeam;
        if (!playerId || ship->OwnerSlot() == slot) ++ofPlayer;
    }
    int allowed = kPlayerShips - owned;
    if (team.MaxShips != 0) allowed = std::min(allowed, team.MaxShips - ofTeam);
    if (team.MaxShipsPerPlayer != 0) allowed = std::min(allowed, team.MaxShipsPerPlayer - ofPlayer);
    return allowed;
}

void RequestTeam(int team) {
    if (OwnId()) SendMessage(msgbuild::TeamRequest(OwnId(), uint8_t(team)));
}

void ToggleVoiceMute(uint32_t playerId) {
    GMulti* s = Session();
    if (!s || !OwnId()) return;
    const MPPlayerSlot* own = FindPlayerRecord(0);
    const int index = s->FindPlayerIndex(playerId);
    const bool muted = own && index >= 0 && own->Mute[index] != 0;
    SendMessage(msgbuild::MuteRequest(OwnId(), playerId, muted));
}

void RequestAddShip(uint32_t fleetPlayer, int row) {
    if (OwnId()) SendMessage(msgbuild::AddShipRequest(fleetPlayer, uint16_t(row), OwnId()));
}

void RequestRemoveShip(uint32_t fleetPlayer, uint16_t unit) {
    if (OwnId()) SendMessage(msgbuild::RemoveShipRequest(fleetPlayer, unit, OwnId()));
}

void RequestJumpIn() {
    if (OwnId()) SendMessage(msgbuild::JumpInRequest(OwnId()));
}

void SendChat(const char* text, bool everybody) {
    if (GMulti* s = Session(); s && text && text[0]) s->SendChatLine(everybody ? 255 : 0, text);
}

}  // namespace lobbyrules
