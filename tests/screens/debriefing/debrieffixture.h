/*
 * Builds the world a debriefing test runs in and takes it down again. SetUp swaps the program's
 * globals (the disk, the three GUI fonts, the story, the game name and the debriefing actions) for
 * the test's own and keeps the old ones in the fixture; TearDown puts them back. A test fills the
 * story log through Mission and Log, calls Open to build the screen from that log, and runs Frames
 * where layout or drawing matters. Calls that would leave the screen end up as strings in
 * g_actions.
 */
#pragma once
// Fixture of the debriefing tests: a headless GL device (1024 x 768 unless
// a test asks for another size) over the demo game folder, a universe with
// two ship classes ("Corvette" with crew, "Drone" without), missions made
// by the tests and a story log filled before the screen is opened. The
// screen's actions on the world view are recorded instead of run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/debriefing/dbrows.h"
#include "screens/debriefing/gsdebriefing.h"
#include "script/ruleset.h"
#include "script/texts.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace debrieftest {

// What the screen asked of the world view, in order.
inline std::vector<std::string> g_actions;

class DebriefTest : public ::testing::Test {
protected:
    // SetUp starts the device with this size, so another size must be set in a derived fixture's
    // constructor; the test body is too late.
    int width_ = 1024, height_ = 768;

    void SetUp() override {
        ASSERT_TRUE(disk_.Init());
        disk_.SetFolder(QUARN_GAME_DIR);
        savedDisk_ = VDisk;
        VDisk = &disk_;
        // The skip leaves SetUp here, with the fonts, story and actions not yet saved; TearDown
        // still runs and has to allow for that.
        if (!gui_.Start(true, width_, height_)) GTEST_SKIP() << gui_.Error();
        std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "textures\\");
        fontTex_ = DTexture::GetTexture(&gui_.Space(), "fonts\\arial__1252");
        ASSERT_NE(fontTex_, nullptr);
        saved_[0] = GuiFontSmall, saved_[1] = GuiFontMedium, saved_[2] = GuiFontLarge;
        GuiFontSmall = CreateGuiFontFromTexture(fontTex_, 0.3928571f);
        GuiFontMedium = CreateGuiFontFromTexture(fontTex_, 0.5f);
        GuiFontLarge = CreateGuiFontFromTexture(fontTex_, 0.75f);
        LoadTextFolders(disk_, 0);
        universe_ = std::make_unique<UUniverse>();
        Universe = universe_.get();
        LoadCaptainNames();
        UShipClass& corvette = Universe->ShipClasses[1];
        corvette.Name = "Corvette";
        corvette.GUIIcon = "icons\\classes\\corvette";
        UShipClass& drone = Universe->ShipClasses[2];
        drone.Name = "Drone";
        drone.NoCrew = true;
        // A moved-from story has no defined content, so a fresh one is assigned on the next line.
        savedStory_ = std::move(Story());
        Story() = UStory{};
        std::memcpy(savedGameName_, Options::Block.Misc.GameName, sizeof savedGameName_);
        Options::Block.Misc.GameName[0] = 0;
        savedActions_ = DebriefActions();
        g_actions.clear();
        DebriefActions().ShowStarMap = [] { g_actions.push_back("star map"); };
        DebriefActions().RequestEndOfStory = [] { g_actions.push_back("end of story"); };
        DebriefActions().ShowMainMenu = [] { g_actions.push_back("main menu"); };
        DebriefActions().RestartMission = [] { g_actions.push_back("restart"); };
    }
    void TearDown() override {
        screen_.reset();
        guiScreen::ActiveScreen = nullptr;
        // After a skip the saved values are still empty, and restoring them would overwrite the
        // real globals; the disk is the one thing already replaced.
        if (IsSkipped() && !fontTex_) {
            VDisk = savedDisk_;
            return;
        }
        DebriefActions() = savedActions_;
        std::memcpy(Options::Block.Misc.GameName, savedGameName_, sizeof savedGameName_);
        Story() = std::move(savedStory_);
        // The missions go after the screen is closed and the test's story is replaced, because the
        // log entries point at them.
        missions_.clear();
        universe_.reset();
        Universe = nullptr;
        if (fontTex_) {
            GuiFontSmall = saved_[0], GuiFontMedium = saved_[1], GuiFontLarge = saved_[2];
            fontTex_->Release();
        }
        gui_.Stop();
        VDisk = savedDisk_;
    }

    // A mission of episode 1 with objectives {id, primary, state}.
    UMission* Mission(int id, std::vector<MissionObjective> objectives = {}) {
        // The vector holds pointers, so a mission returned earlier stays where it is when more are
        // added.
        missions_.push_back(std::make_unique<UMission>(id));
        UMission* m = missions_.back().get();
        m->StoryEpisode = 1;
        m->StoryMission = id;
        char key[16];
        std::snprintf(key, sizeof key, "m%03d_name", id);
        m->NameKey = key;
        m->Objectives = std::move(objectives);
        return m;
    }
    // Statistics are filled in through the returned reference. A null mission is accepted, for the
    // test of how such entries are dropped.
    StoryLogEntry& Log(UMission* mission, bool won = false) {
        Story().LogEntries.emplace_back();
        StoryLogEntry& e = Story().LogEntries.back();
        e.Mission = mission;
        e.MissionSucceeded = won;
        return e;
    }
    GSDebriefing& Open() {
        // The new screen is constructed before the assignment destroys an old one, so call
        // screen_.reset() first when opening twice in a test.
        screen_ = std::make_unique<GSDebriefing>(&gui_.Source());
        screen_->Show(false);
        return *screen_;
    }
    void Frames(int n, float dt = 1.0f / 30) {
        for (int i = 0; i < n; ++i) gui_.Frame(dt);
    }

    CVDisk disk_;
    CVDisk* savedDisk_ = nullptr;
    quarn::test::GuiHarness gui_;
    DTexture* fontTex_ = nullptr;
    guiFont* saved_[3] = {};
    std::unique_ptr<UUniverse> universe_;
    std::vector<std::unique_ptr<UMission>> missions_;
    UStory savedStory_;
    char savedGameName_[sizeof Options::Block.Misc.GameName] = {};
    DebriefingActions savedActions_;
    std::unique_ptr<GSDebriefing> screen_;
};

// A lost-ship record.
inline LostShipRecord LostShip(const char* name, int classId, int side, int crew, int evacuated, bool destroyed) {
    LostShipRecord r;
    std::snprintf(r.Ship.Name, sizeof r.Ship.Name, "%s", name);
    r.Ship.ClassID = classId;
    r.Side = uint8_t(side);
    r.Crew = crew;
    r.EvacuatedCrew = evacuated;
    r.Destroyed = destroyed ? 1 : 0;
    return r;
}

// Nothing is range-checked here, so tests can pass a face or medal number that has no picture or
// text.
inline MedalRecord Medal(const char* captain, int face, int rank, unsigned medal) {
    MedalRecord m;
    std::snprintf(m.Captain.Name, sizeof m.Captain.Name, "%s", captain);
    m.Captain.Face = face;
    m.Captain.Rank = rank;
    m.Medal = medal;
    return m;
}

}  // namespace debrieftest
