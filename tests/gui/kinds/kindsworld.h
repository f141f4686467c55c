#pragma once
// Helpers shared by the tests of the remaining GUI kinds: a GUI world with
// textures below "textures\", windows whose components are all opened, and
// an owner that records the component events the window passes on.

#include <string>
#include <utility>
#include <vector>

#include "gui/guiworld.h"
#include "toolimage.h"

namespace quarn::test {

struct EventLog : GUIOwner {
    bool IsActive() const override { return true; }
    bool OnWindowMessage(uint32_t, uint64_t, int64_t) override { return false; }
    bool OnGUIEvent(int code, const char* name, int param) override {
        events.push_back({std::string(name), param});
        (void)code;
        return true;
    }
    std::vector<std::pair<std::string, int>> events;
};

// A world whose device looks for textures below "textures\".
inline bool StartKindsWorld(GuiWorld& w, bool gl, int width = 64, int height = 64) {
    if (!w.Start(gl, width, height)) return false;
    std::snprintf(w.gui.Space().TexturePath, sizeof w.gui.Space().TexturePath, "textures\\");
    return true;
}

// A window from text, opened with all its components.
inline GUIWindow* OpenWindow(GuiWorld& w, const std::string& text, GUIOwner* owner = nullptr) {
    GUIWindow* win = w.Window(text, owner);
    for (GUIComponent* c = win->first; c; c = c->nextInWindow) c->Open();
    win->Open();
    return win;
}

// A texture file below the game folder ("textures/<name>.tex"): the left
// half one colour, the right half another.
inline void WriteHalvesTexture(GuiWorld& w, const std::string& name, int width, int height, Rgba left, Rgba right) {
    Image img(width, height);
    img.Fill(right);
    img.Box(0, 0, float(width) / 2, float(height), left);
    std::vector<uint8_t> tex = EncodeTex(img, false, {});
    w.dir.Write("textures/" + name + ".tex", std::string(tex.begin(), tex.end()));
}

}  // namespace quarn::test
