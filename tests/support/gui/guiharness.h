#pragma once
// A headless GUI for tests: the graphics device (the null device, or a
// device over a headless EGL context whose picture the test reads back),
// the GUI renderer, and a window message source whose live key state (Shift,
// Ctrl, Alt, the physical mouse buttons) the test sets. Window messages are
// injected as the game's message hook would hand them over: translated into
// the ring and pumped to the active screen at once.
//
//   quarn::test::GuiHarness gui;
//   if (!gui.Start(true, 64, 64)) GTEST_SKIP() << gui.Error();
//   guiScreen screen(&gui.Source(), "Test");
//   screen.Show(false);
//   gui.Move(10, 10);
//   gui.Frame(0.1f);
//   uint32_t p = gui.Pixel(12, 12);

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basic/render/dspace.h"
#include "gl/glcontext.h"
#include "newgui/guimessage.h"
#include "newgui/guirender.h"
#include "platform/window/messages.h"

class guiFont;
class guiVertexBuffer;

namespace quarn::test {

// The colour of each glyph a text buffer holds, when its glyphs are those
// of `plain` drawn in `font` and stand where that text would put them
// (shifted as a whole); empty when they are not (a colour code drawn as
// characters, a glyph more, missing or moved).
std::vector<uint32_t> GlyphColoursWhenDrawnAs(const guiVertexBuffer& drawn, const std::string& plain,
                                              const guiFont* font);

class GuiHarness {
public:
    GuiHarness() = default;
    ~GuiHarness() { Stop(); }
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    // Sets the global device and the renderer up; false (Error() tells why)
    // when GL was asked for and no context could be made.
    bool Start(bool gl, int width, int height);
    // Destroys the renderer and the device (vertex buffers must be gone).
    void Stop();
    const std::string& Error() const { return error_; }

    DSpace& Space() { return *ds_; }
    guiWindowsMessageSource& Source() { return source_; }

    // Live key state seen by the message source.
    static void Hold(bool shift, bool ctrl, bool alt, bool leftButton = false, bool rightButton = false);
    static void ReleaseAll() { Hold(false, false, false); }

    // One window message: translated and pumped to the active screen.
    bool Send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
    bool Move(int x, int y) { return Send(WM_MOUSEMOVE, 0, MakeMouseLParam(x, y)); }
    bool LeftDown() { return Send(WM_LBUTTONDOWN); }
    bool LeftUp() { return Send(WM_LBUTTONUP); }
    // A left-button drag: press at (fx, fy), move 12 pixels right to start
    // the drag, move to (tx, ty) and let go, a frame of dt after each step
    // and `settle` frames after the last.
    void Drag(int fx, int fy, int tx, int ty, int settle = 1, float dt = 1.0f / 30);
    bool RightDown() { return Send(WM_RBUTTONDOWN); }
    bool KeyDown(uint32_t vk) { return Send(WM_KEYDOWN, vk); }
    bool KeyUp(uint32_t vk) { return Send(WM_KEYUP, vk); }
    bool Char(uint8_t c) { return Send(WM_CHAR, c); }
    bool Wheel(int delta) { return Send(WM_MOUSEWHEEL, uint64_t(uint16_t(int16_t(delta))) << 16); }

    // A frame of the active screen: update, then clear and render.
    void Frame(float dt, uint32_t clearColour = 0xFF000000u);
    // The drawn picture (0xAARRGGBB, top row first); GL only.
    std::vector<uint32_t> Pixels();
    uint32_t Pixel(int x, int y);

private:
    std::unique_ptr<GlContext> ctx_;
    std::unique_ptr<DSpace> ds_;
    std::unique_ptr<guiRender> render_;
    guiWindowsMessageSource source_;
    GfxSurface* readback_ = nullptr;
    DSpace* savedDS_ = nullptr;
    int width_ = 0, height_ = 0;
    bool started_ = false;
    std::string error_;
};

}  // namespace quarn::test
