/*
 * Carries the operator's choices to gServer and gServer's state back to a DedicatedView.
 * RefreshGameList is the full refresh and runs UpdateState and RefreshPlayers on its way; the
 * button methods read the selected row from the view and turn it into a game or a player. Rows are
 * plain indexes, so the lines have to keep the order of gServer->GameList and shownPlayers_.
 * Countdown is only armed or cleared here, not counted down.
 */
#include "net/dedicated/dedicateddialog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "net/mpgame.h"
#include "net/session/gserver.h"
#include "platform/box.h"

DedicatedServerDialog* DedicatedServerDialog::Instance = nullptr;

void LogDedicatedView::SetStateText(const std::string& text) {
    State = text;
    LogPrint("dedicated server: %s", text.c_str());
}

std::string DedicatedGameLine(const char* name, const char* type) {
    return std::string(name ? name : "") + " / " + (type ? type : "");
}

// Unlike DedicatedGameLine this needs a non-null name. The separators stay when there is no tag:
// team 2, "Red", voice state 0 gives "2 Red " with a closing space. snprintf cuts a line at 95
// characters.
std::string DedicatedPlayerLine(int team, const char* name, int voiceState) {
    const char* tag = voiceState == 2 ? "(V)" : voiceState == 1 ? "(H)" : "";
    char line[96];
    if (team > 0)
        std::snprintf(line, sizeof line, "%u %s %s", unsigned(team), name, tag);
    else
        std::snprintf(line, sizeof line, "- %s %s", name, tag);
    return line;
}

DedicatedServerDialog::DedicatedServerDialog(std::unique_ptr<DedicatedView> view) : view_(std::move(view)) {
    Instance = this;
    view_->SetRelaunchChecked(true);
    view_->SetStateText("State: Starting up server ...");
}

DedicatedServerDialog::~DedicatedServerDialog() {
    // When a dialog is replaced, the new one is built before the old one goes; the test keeps the
    // old one from clearing the new one's pointer.
    if (Instance == this) Instance = nullptr;
}

void DedicatedServerDialog::RefreshGameList() {
    std::vector<std::string> lines;
    if (gServer)
        for (const auto& e : gServer->GameList) lines.push_back(DedicatedGameLine(e->Settings.GameName, e->Settings.GameType));
    view_->SetGameLines(lines);
    UpdateState();
    RefreshPlayers();
    view_->SetPeriodText(std::to_string(unsigned(Options::Block.Multiplayer.HostGameRelaunchPeriod)));
}

void DedicatedServerDialog::UpdateState() {
    // Each call starts from a disarmed countdown, so a repeated call for a finished game begins
    // the full period again.
    Countdown = 0;
    const int state = gServer ? gServer->Block.GameState : 0;
    const char* name = gServer ? gServer->Block.GameName : "";
    if (state == 0) {
        view_->EnableGames(true);
        view_->EnableAbort(false);
        view_->SetStateText("State: Idle");
        return;
    }
    view_->EnableGames(false);
    view_->EnableAbort(true);
    view_->SetStateText(std::string(state == 1 ? "State: Running game \"" : "State: Finished game \"") + name + "\"");
    if (state == 2 && view_->RelaunchChecked()) {
        const float period = Options::Block.Multiplayer.HostGameRelaunchPeriod;
        // Countdown 0 means not armed, so a period of 0 cannot be taken as it is and becomes 60
        // seconds.
        Countdown = period > 0 ? period : 60;
    }
}

// Teams 1 to 3 come in turn, then the players without a team. Each line is pushed together with
// its player id, so row i of the view is shownPlayers_[i], as Kick and Ban expect.
void DedicatedServerDialog::RefreshPlayers() {
    shownPlayers_.clear();
    std::vector<std::string> lines;
    if (gServer) {
        const MPGameSettings& b = gServer->Block;
        for (int team = 1; team <= 3; ++team) {
            if (b.Teams[team].TeamId == 0) continue;
            for (const MPPlayerSlot& p : b.Players)
                if (p.PlayerId && p.Team == team) {
                    lines.push_back(DedicatedPlayerLine(team, p.Name, p.VoiceState));
                    shownPlayers_.push_back(p.PlayerId);
                }
        }
        for (const MPPlayerSlot& p : b.Players)
            if (p.PlayerId && p.Team == 0 && p.State != 0) {
                lines.push_back(DedicatedPlayerLine(0, p.Name, p.VoiceState));
                shownPlayers_.push_back(p.PlayerId);
            }
    }
    view_->SetPlayerLines(lines);
    view_->EnablePlayerButtons(!lines.empty());
}

void DedicatedServerDialog::LaunchGame() {
    // The period is kept whether or not a game is chosen.
    const std::string period = view_->PeriodText();
    char* end = nullptr;
    const unsigned long seconds = std::strtoul(period.c_str(), &end, 10);
    // Only a text that strtoul used up entirely counts: "90" sets 90, "90s" stops at the "s" and
    // keeps the old period. An empty text would pass the end test too, hence its own check.
    if (!period.empty() && end && *end == '\0')
        Options::Block.Multiplayer.HostGameRelaunchPeriod = float(seconds);
    std::string failed;
    if (!Options::Save(false, false, false, true, &failed))
        LogPrint("the Multiplayer option file could not be written (%s)", failed.c_str());
    // Cleared ahead of the early return, so a launch without a selected game ends the countdown as
    // well.
    Countdown = 0;
    const int index = view_->SelectedGame();
    if (!gServer || index < 0 || index >= int(gServer->GameList.size())) return;
    MPGameEntry& entry = *gServer->GameList[size_t(index)];
    entry.LoadUserConfig();
    view_->SetStateText(std::string("State: Launching game \"") + entry.Settings.GameName + "\" ...");
    // StartGame holds this thread, so without a repaint the new state text could stay undrawn
    // until it returns.
    view_->Repaint();
    view_->SetWaitCursor(true);
    if (!gServer->StartGame(entry)) {
        LogPrint("dedicated server: the game \"%s\" did not start", entry.Settings.GameName);
        ShowBox("", "An error occured while starting the game");
    }
    view_->SetWaitCursor(false);
}

void DedicatedServerDialog::AbortGame() {
    if (!gServer) return;
    // Only a running game needs the operator's consent; a finished one is ended at once.
    if (gServer->Block.GameState == 1 &&
        ShowBox("", "Are you sure you want abort the game?", BoxButtons::OkCancel) != BoxAnswer::Ok)
        return;
    view_->SetStateText("State: Aborting game ...");
    view_->Repaint();
    view_->SetWaitCursor(true);
    gServer->AbortGame();
    view_->SetWaitCursor(false);
}

void DedicatedServerDialog::Kick() {
    const int i = view_->SelectedPlayer();
    if (!gServer || i < 0 || i >= int(shownPlayers_.size())) return;
    // KickPlayer leaves the host's own player alone.
    gServer->KickPlayer(shownPlayers_[size_t(i)]);
}

void DedicatedServerDialog::Ban() {
    const int i = view_->SelectedPlayer();
    if (!gServer || i < 0 || i >= int(shownPlayers_.size())) return;
    gServer->BanPlayer(shownPlayers_[size_t(i)]);
}

bool DedicatedServerDialog::Shutdown() {
    if (gServer && gServer->Block.GameState == 1 &&
        ShowBox("", "A game is running. Are you sure you want to shut down?", BoxButtons::OkCancel) != BoxAnswer::Ok)
        return false;
    view_->SetGameLines({});
    view_->SetPlayerLines({});
    shownPlayers_.clear();
    // CloseGame may be unset, and then only the lists are emptied. The dialog itself is not
    // destroyed here.
    if (CloseGame) CloseGame();
    return true;
}
