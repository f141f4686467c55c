#pragma once
// Fixture of the host screens' tests: the popup fixture (front-end and
// popup pictures, option files in a temporary folder), a host session over
// the session tests' fake world with games made in code, a small universe
// (civilizations 0 and 1, ship and device types of each and of any
// civilization) and the screens' actions replaced by recorders.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/mpgame.h"
#include "net/session/sessionfixture.h"
#include "popupfixture.h"
#include "screens/multiplayer/allowance.h"
#include "screens/multiplayer/gamesetup.h"
#include "screens/multiplayer/gsmpstartserver.h"
#include "screens/multiplayer/screenactions.h"
#include "universe/uuniverse.h"

namespace hosttest {

// What the screens asked of the program.
struct Asked {
    std::vector<std::string> Boxes;   // message box texts
    std::vector<std::string> Errors;  // posted error texts
    std::vector<int> Screens;         // world-view states switched to
    int ServerStarts = 0, MainMenus = 0;
    int State = 11;
    bool StartSucceeds = true;
};
inline Asked& Recorded() {
    static Asked a;
    return a;
}

// A game entry of the host's list.
struct GameDef {
    const char* type;
    const char* name;
    uint32_t mask = 0;
    bool twoTeams = true;
    bool individual = false;
};

class HostScreenTest : public popuptest::PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Recorded() = Asked{};
        savedActions_ = MPScreenActions();
        GMPScreenActions& a = MPScreenActions();
        a.MessageBox = [](const char* text, int) { Recorded().Boxes.push_back(text); };
        a.PostError = [](const std::string&, const std::string& text) { Recorded().Errors.push_back(text); };
        a.StartServer = [] {
            ++Recorded().ServerStarts;
            return Recorded().StartSucceeds;
        };
        a.SetScreen = [](int state, bool) {
            Recorded().Screens.push_back(state);
            Recorded().State = state;
        };
        a.ScreenState = [] { return Recorded().State; };
        a.ShowMainMenu = [] { ++Recorded().MainMenus; };
        a.Dedicated = [] { return false; };
        BuildUniverse();
        ChatHistory().Clear();
        host_ = std::make_unique<sessiontest::RecordingServer>(&world_);
        host_->LogFolder = dir_.Path().string();
        host_->BanListFolder = dir_.Path().string();
        host_->InitWithoutTransport();
    }
    void TearDown() override {
        games_.reset();
        start_.reset();
        GSMP_Games::Instance = nullptr;
        host_.reset();
        Universe = savedUniverse_;
        universe_.reset();
        MPScreenActions() = savedActions_;
        ChatHistory().Clear();
        PopupTest::TearDown();
    }

    // Civilizations 0 and 1; ship types 1 (civ 0), 2 (civ 1), 3 (any),
    // 4 (civ 0, not available) and 11 more of civ 0 (ids 20..30); device
    // types 1 (civ 0), 2 (civ 1), 3 (any).
    void BuildUniverse() {
        universe_ = std::make_unique<UUniverse>();
        savedUniverse_ = Universe;
        Universe = universe_.get();
        UUniverse& u = *universe_;
        u.Civilizations[0].ID = 0;
        u.Civilizations[0].Name = "Concord";
        u.Civilizations[1].ID = 1;
        u.Civilizations[1].Name = "Drift";
        u.ShipClasses[1].Civilization = 0;
        u.ShipClasses[2].Civilization = 1;
        u.ShipClasses[3].Civilization = -1;
        auto ship = [&](int index, int id, int cls, bool available) {
            u.ShipTypes[index].ID = id;
            u.ShipTypes[index].Name = "Ship" + std::to_string(id);
            u.ShipTypes[index].Class = &u.ShipClasses[cls];
            u.ShipTypes[index].Available = available;
        };
        ship(1, 1, 1, true);
        ship(2, 2, 2, true);
        ship(3, 3, 3, true);
        ship(4, 4, 1, false);
        for (int k = 0; k < 11; ++k) ship(20 + k, 20 + k, 1, true);
        auto device = [&](int id, int civ) {
            u.DeviceTypes[id].ID = id;
            u.DeviceTypes[id].Name = "Device" + std::to_string(id);
            u.DeviceTypes[id].Civilization = civ;
            u.DeviceTypes[id].Available = true;
        };
        device(1, 0);
        device(2, 1);
        device(3, -1);
    }

    // Adds a game to the host's list: two teamed teams of civilization 0
    // unless asked otherwise.
    MPGameEntry& AddGame(const GameDef& d) {
        auto e = std::make_unique<MPGameEntry>();
        MPGameSettings& s = e->Settings;
        wire::CopyText(s.GameType, sizeof s.GameType, d.type);
        wire::CopyText(s.GameName, sizeof s.GameName, d.name);
        s.EditableMask = d.mask;
        s.Duration = 1200;
        s.PrepareTime = 90;
        s.JumpInTime = MPGameSettings::kNoJumpInTime;
        s.WinningCondition = 1;
        for (int t = 1; t <= (d.twoTeams ? 2 : 1); ++t) {
            MPTeamSettings& team = s.Teams[t];
            team.TeamId = t;
            team.Individual = d.individual;
            team.Civilization = 0;
            team.TeamChangeEnabled = 20;
            team.MaxPlayers = 6;
            team.MaxShips = 6;
            team.MaxShipsPerPlayer = 3;
            team.AvailShipValue = 2000;
            team.MinShipValue = 100;
            team.DestroyedShipValueRet = 0.25f;
            team.JumpedShipValueRet = 0.75f;
            team.CommandPanel = true;
            team.ShipTypeCount = 1;
            team.ShipTypes[0] = 1;
            team.DevTypeStock[1] = 4;
        }
        e->SourcePath = std::string("universe\\multiplayer\\") + d.name + ".mpgame";
        e->UserConfigPath = (dir_.Path() / (std::string(d.name) + ".mpgcfg")).string();
        host_->GameList.push_back(std::move(e));
        return *host_->GameList.back();
    }

    // The game setup screen over the host's list, shown.
    GSMP_Games& Games() {
        games_.reset();
        games_ = std::make_unique<GSMP_Games>(&gui_.Source());
        games_->Show(false);
        return *games_;
    }

    GSMP_StartServer& StartServer() {
        start_.reset();
        start_ = std::make_unique<GSMP_StartServer>(&gui_.Source());
        start_->Show(false);
        return *start_;
    }

    sessiontest::FakeWorld world_;
    std::unique_ptr<sessiontest::RecordingServer> host_;
    std::unique_ptr<GSMP_Games> games_;
    std::unique_ptr<GSMP_StartServer> start_;
    std::unique_ptr<UUniverse> universe_;
    UUniverse* savedUniverse_ = nullptr;
    GMPScreenActions savedActions_;
};

}  // namespace hosttest
