#pragma once
// Room dedicated: the dedicated server's operator dialog. The program run
// with the word "dedicated" shows no game screens, only this modeless
// window "Quarn Dedicated Multiplayer Server": the server's games
// ("name / type", in list order) with Launch and Abort, the players in the
// session with Kick and Ban, an automatic relaunch of the chosen game a set
// number of seconds after a game finished, the state line and Shutdown.
//
// DedicatedServerDialog holds what the dialog does; it shows itself through
// a DedicatedView. qtdedicatedview.h is the Qt window (its controls carry
// the dialog's control ids as object names, so scripts and tests find
// them); without a display the dialog runs with a view that only logs, so
// a headless server still launches, relaunches and reports.
// Questions and error boxes go through the platform's boxes: headless, they
// take their default answer (OK).
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GServer;

// What the dialog's window shows and what the operator chose there.
class DedicatedView {
public:
    virtual ~DedicatedView() = default;
    virtual void SetGameLines(const std::vector<std::string>& lines) = 0;
    virtual void SetPlayerLines(const std::vector<std::string>& lines) = 0;
    // The selected line, -1 for none.
    virtual int SelectedGame() const = 0;
    virtual int SelectedPlayer() const = 0;
    virtual void SetStateText(const std::string& text) = 0;
    // The game list and Launch; Abort; Kick and Ban.
    virtual void EnableGames(bool on) = 0;
    virtual void EnableAbort(bool on) = 0;
    virtual void EnablePlayerButtons(bool on) = 0;
    virtual bool RelaunchChecked() const = 0;
    virtual void SetRelaunchChecked(bool on) = 0;
    virtual std::string PeriodText() const = 0;
    virtual void SetPeriodText(const std::string& text) = 0;
    // Draws the window now (before a long step) and shows the wait or the
    // arrow cursor.
    virtual void Repaint() {}
    virtual void SetWaitCursor(bool /*on*/) {}
};

// A view without a window: keeps what it is given and logs the state line.
class LogDedicatedView : public DedicatedView {
public:
    void SetGameLines(const std::vector<std::string>& lines) override { Games = lines; }
    void SetPlayerLines(const std::vector<std::string>& lines) override { Players = lines; }
    int SelectedGame() const override { return GameSelection; }
    int SelectedPlayer() const override { return PlayerSelection; }
    void SetStateText(const std::string& text) override;
    void EnableGames(bool on) override { GamesEnabled = on; }
    void EnableAbort(bool on) override { AbortEnabled = on; }
    void EnablePlayerButtons(bool on) override { PlayerButtonsEnabled = on; }
    bool RelaunchChecked() const override { return Relaunch; }
    void SetRelaunchChecked(bool on) override { Relaunch = on; }
    std::string PeriodText() const override { return Period; }
    void SetPeriodText(const std::string& text) override { Period = text; }

    std::vector<std::string> Games, Players;
    int GameSelection = -1, PlayerSelection = -1;
    std::string State, Period;
    bool GamesEnabled = false, AbortEnabled = false, PlayerButtonsEnabled = false, Relaunch = false;
};

class DedicatedServerDialog {
public:
    static constexpr const char* kCaption = "Quarn Dedicated Multiplayer Server";
    // The dialog shows itself in the view (which it keeps). On creation
    // "Relaunch Automatically" is ticked and the state reads "State:
    // Starting up server ...".
    explicit DedicatedServerDialog(std::unique_ptr<DedicatedView> view);
    ~DedicatedServerDialog();
    DedicatedServerDialog(const DedicatedServerDialog&) = delete;
    DedicatedServerDialog& operator=(const DedicatedServerDialog&) = delete;

    // The game lines from the server's list, then the state, the players
    // and the relaunch period from the options.
    void RefreshGameList();
    // The state line and the controls by the server's game state; arms the
    // relaunch countdown after a finished game when relaunching is ticked.
    void UpdateState();
    void RefreshPlayers();
    // The buttons.
    void LaunchGame();
    void AbortGame();
    void Kick();
    void Ban();
    // False when the operator kept a running game; otherwise both lists are
    // emptied and the game is asked to close.
    bool Shutdown();
    // The operator chose another game: the countdown stops.
    void GameSelectionChanged() { Countdown = 0; }

    // Seconds until the relaunch; 0 = not armed. The game's frame counts it
    // down and calls LaunchGame when it runs out.
    float Countdown = 0;
    // Asks the game to close (set by the program).
    std::function<void()> CloseGame;
    DedicatedView& View() { return *view_; }
    // The player ids of the player lines, in list order.
    const std::vector<uint32_t>& ShownPlayers() const { return shownPlayers_; }

    // The one dialog of the program (null when none).
    static DedicatedServerDialog* Instance;

private:
    std::unique_ptr<DedicatedView> view_;
    std::vector<uint32_t> shownPlayers_;
};

// The lines the dialog shows: "%s / %s" of a game, "%u %s %s" of a player
// in a team and "- %s %s" of one without (voice tag "(V)", "(H)" or none).
std::string DedicatedGameLine(const char* name, const char* type);
std::string DedicatedPlayerLine(int team, const char* name, int voiceState);
