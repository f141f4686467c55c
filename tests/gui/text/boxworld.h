#pragma once
// A legacy-GUI world for the text components: the test font stands in for
// every GUI font ("fonts\ocr", "fonts\arial", "fonts\aero"), windows are
// read from text and opened with all their components, and their events are
// recorded. The log goes to a file of the test's own.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "basic/core/error.h"
#include "fontfixture.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"

namespace quarn::test {

struct EventLog : GUIOwner {
    std::vector<std::pair<int, int>> events;  // code (low 16 bits), data (high 16 bits)
    bool IsActive() const override { return true; }
    bool OnWindowMessage(uint32_t, uint64_t, int64_t) override { return false; }
    bool OnGUIEvent(int code, const char*, int param) override {
        if (code == GUIMSG_EVENT) events.emplace_back(param & 0xFFFF, int(uint32_t(param) >> 16));
        return false;
    }
    int Count(int code) const {
        int n = 0;
        for (auto& e : events) n += e.first == code;
        return n;
    }
};

class BoxWorld {
public:
    bool Start(bool gl, int w = 64, int h = 64) {
        if (!StartTextWorld(world, gl, w, h)) return false;
        for (const char* f : {"ocr", "arial", "aero"}) WriteTestFont(world, f);
        WriteTestFontAt(world, "textures/fx/bluelace.tex", TestFontPage());
        world.space->Load();
        logPath = (world.dir.Path() / "test.log").string();
        LogSetPath(logPath.c_str());
        LogEnable(true);
        return world.space->fontTextures[0] && world.space->fontTextures[1] && world.space->fontTextures[3];
    }
    ~BoxWorld() {
        win.reset();
        LogSetPath(nullptr);
    }
    // A window read from the text, opened with every component.
    GUIWindow* Open(const std::string& text) {
        win.reset(world.Window(text, &events));
        win->Open();
        for (GUIComponent* c = win->first; c; c = c->nextInWindow) c->Open();
        return win.get();
    }
    template <class T>
    T* Find(const char* name) {
        return dynamic_cast<T*>(win->FindComponent(name));
    }
    void Tick(float dt) {
        world.Begin();
        win->Tick(dt);
        world.End();
    }
    bool Send(int x, int y, int code, int param = 0) { return win->HandleMessage(x, y, code, param); }
    bool Char(char c) { return Send(0, 0, GUIMSG_CHAR | int(uint32_t(uint8_t(c)) << 16)); }
    std::string Log() const {
        std::ifstream in(logPath);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    GuiWorld world;
    EventLog events;
    std::unique_ptr<GUIWindow> win;
    std::string logPath;
};

}  // namespace quarn::test
