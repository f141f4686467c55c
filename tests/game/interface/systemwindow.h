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
#include <type_traits>
#include <vector>

#include "game/game.h"
#include "game/interface/gisystem.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guiicon.h"
#include "gui/text/fontfixture.h"
#include "gui/text/guieditbox.h"
#include "universe/ulocation.h"
#include "toolimage.h"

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
        auto box = boxes.find(l);
        if (box != boxes.end()) p.boxWidth = box->second.first, p.boxHeight = box->second.second;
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
    void RestartHighlight(ULocation* l) override { restarted.push_back(l); }
    void DrawOverlays() override { ++overlays; }

    ULocation* focused = nullptr;
    struct OrbitCall {
        float pitch, yaw, zoom;
    };
    std::vector<ULocation*> order;
    std::set<ULocation*> offScreen;
    std::map<ULocation*, std::pair<float, float>> points;  // default (0, 0)
    std::map<ULocation*, std::pair<float, float>> boxes;   // projected sizes, default 0 x 0
    ULocation* zoomed = nullptr;
    bool free = false;
    std::vector<OrbitCall> orbits;
    std::vector<float> rolls;
    int picks = 0, centres = 0, overlays = 0;
    std::vector<ULocation*> restarted;
    ULocation* highlighted = nullptr;
};

// A new entity named `name` under `parent`; a location also gets the race
// (none below 0), is known in full and joins the scene's order.
template <class T>
T* AddTo(FakeScene& scene, UEntity* parent, const char* name, int race = -1) {
    T* e = new T;
    e->Init();
    e->Name = name;
    e->SetParent(parent, 0);
    if constexpr (std::is_base_of_v<ULocation, T>) {
        if (race >= 0) e->SetRace(race);
        e->SetDetectionLevel(4);  // artificial objects start unknown
        scene.order.push_back(e);
    }
    return e;
}

// The window: every part is looked up, and the two toggles start off.
class SystemWindow : public ::testing::Test {
protected:
    // The templates the mode copies besides the group template.
    static constexpr const char* kTemplates[] = {"system_shortcut",        "strategy_moonicon", "Tactics_groupentry",
                                                 "strategy_command_first", "strategy_command",  "Tactics_cursor",
                                                 "strategy_locicon",       "strategy_locicon_left"};
    // `templates` replaces a template's text by its name ("" leaves the
    // file out); the others are the demo's.
    bool Init(const std::string& text, const std::string& groupTemplate = Demo("containers/location_icon.cont"),
              const std::map<std::string, std::string>& templates = {}) {
        world_ = std::make_unique<quarn::test::GuiWorld>();
        if (!quarn::test::StartTextWorld(*world_, false)) return false;
        if (!text.empty()) world_->dir.Write("gui/system.gui", text.c_str());
        if (!groupTemplate.empty()) world_->dir.Write("gui/containers/location_icon.cont", groupTemplate.c_str());
        for (const char* name : kTemplates) {
            auto it = templates.find(name);
            const std::string body =
                it != templates.end() ? it->second : Demo((std::string("containers/") + name + ".cont").c_str());
            if (!body.empty()) world_->dir.Write(std::string("gui/containers/") + name + ".cont", body.c_str());
        }
        // A few icons of the set, each a white square of its own size.
        for (const auto& [name, size] : icons_) WhiteTexture("textures/icons/strategy/" + name + ".tex", size);
        // The sphere section's bump lighting needs the illumination map.
        WhiteTexture("textures/fx/illum_map.tex", 4);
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
    void WhiteTexture(const std::string& path, int size) {
        Image im(size, size);
        im.Fill(Rgba{1, 1, 1, 1});
        const std::vector<uint8_t> tex = EncodeTex(im, false, {});
        world_->dir.Write(path, std::string(tex.begin(), tex.end()));
    }
    static std::string DemoWindow() { return Demo("system.gui"); }
    static std::string Demo(const char* file) {
        std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/data/game/gui/" + file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // One frame: the mode's tick, then its controls'.
    void Frame(float dt) {
        mode_->Tick(dt);
        for (GUIControl* c : mode_->Controls) c->Tick(dt);
    }
    static const char* TextOf(GUIComponent* c) {
        auto* e = dynamic_cast<GUIEditBox*>(c);
        return e ? e->text : "(not an edit box)";
    }
    static GUIIcon* Icon(GUIComponent* c) { return c && c->KindId == KIND_ICON ? static_cast<GUIIcon*>(c) : nullptr; }

    GGame game_;
    std::unique_ptr<quarn::test::GuiWorld> world_;
    std::unique_ptr<GISystem> mode_;
    std::map<std::string, int> icons_ = {{"sajatflotta", 16}, {"stationkicsiikon", 8}, {"bolygo", 16},
                                         {"fleet_close", 32}};
};
