#pragma once
// What the legacy system map's tests share: a scene double and a fixture
// that starts the mode on a text world with the demo window and templates
// (or replacements of them).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/interface/gisystem.h"
#include "gui/guiwindow.h"
#include "gui/text/fontfixture.h"

// The scene double: the locations in a given order, all on screen, and a
// record of the camera calls.
class FakeScene : public SystemMapScene {
public:
    bool Exists() override { return true; }
    std::vector<ULocation*> Locations() override { return order; }
    sysmap::ScreenPoint Point(ULocation* l) override {
        sysmap::ScreenPoint p;
        p.onScreen = !offScreen.count(l);
        auto it = points.find(l);
        if (it != points.end()) p.x = it->second.first, p.y = it->second.second;
        return p;
    }
    ULocation* ZoomedFocus() override { return zoomed; }
    bool FreeMode() override { return free; }
    void Orbit(float, float pitch, float yaw, float zoom) override { orbits.push_back({pitch, yaw, zoom}); }
    void Roll(float, float angle) override { rolls.push_back(angle); }
    void Pick(int, int) override { ++picks; }
    void FocusCentre(float) override { ++centres; }
    void Focus(ULocation* l, float) override { focused = l; }
    void Highlight(ULocation* l) override { highlighted = l; }
    ULocation* Highlighted() override { return highlighted; }

    ULocation* focused = nullptr;
    struct OrbitCall {
        float pitch, yaw, zoom;
    };
    std::vector<ULocation*> order;
    std::set<ULocation*> offScreen;
    std::map<ULocation*, std::pair<float, float>> points;  // default (0, 0)
    ULocation* zoomed = nullptr;
    bool free = false;
    std::vector<OrbitCall> orbits;
    std::vector<float> rolls;
    int picks = 0, centres = 0;
    ULocation* highlighted = nullptr;
};

// The window: every part is looked up, and the two toggles start off.
class SystemWindow : public ::testing::Test {
protected:
    // `rows` replaces row templates by file name below "gui/" ("" leaves the
    // file out); the others are the demo's.
    bool Init(const std::string& text,
              const std::string& groupTemplate = Demo("containers/location_icon.cont"),
              const std::map<std::string, std::string>& rows = {}) {
        world_ = std::make_unique<quarn::test::GuiWorld>();
        if (!quarn::test::StartTextWorld(*world_, false)) return false;
        if (!text.empty()) world_->dir.Write("gui/system.gui", text.c_str());
        if (!groupTemplate.empty())
            world_->dir.Write("gui/containers/location_icon.cont", groupTemplate.c_str());
        world_->dir.Write("gui/containers/system_shortcut.cont",
                          Demo("containers/system_shortcut.cont").c_str());
        for (const char* row :
             {"containers/strategy_locicon.cont", "containers/strategy_locicon_left.cont"}) {
            auto it = rows.find(row);
            const std::string content = it != rows.end() ? it->second : Demo(row);
            if (!content.empty()) world_->dir.Write(std::string("gui/") + row, content.c_str());
        }
        world_->space->LoadContainerDir("gui\\containers\\", "");
        game_.DS = &world_->gui.Space();
        game_.GuiSpace = world_->space.get();
        TheGame = &game_;
        Game = &game_;
        mode_ = std::make_unique<GISystem>();
        return mode_->Init();
    }
    void TearDown() override {
        mode_.reset();
        game_.GuiSpace = nullptr;
        game_.DS = nullptr;
        TheGame = nullptr;
        Game = nullptr;
    }
    static std::string DemoWindow() { return Demo("system.gui"); }
    static std::string Demo(const char* file) {
        std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/data/game/gui/" + file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    GGame game_;
    std::unique_ptr<quarn::test::GuiWorld> world_;
    std::unique_ptr<GISystem> mode_;
};
