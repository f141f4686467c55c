/*
 * Drives the GUI through a whole frame path without a window. Start builds the host, the device,
 * the global DS and the renderer in that order, and Stop takes them down again. Send feeds
 * messages to the active screen, Frame updates and draws it, and Pixels copies the back buffer out
 * through readback_. The held keys and the message source's hooks are static, so they are shared
 * by all harnesses of the process.
 */
#include "gui/guiharness.h"

#include "gl/spacehost.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"

namespace quarn::test {

static uint32_t heldKeys = 0;  // bit per virtual key below

// The bits must match those Hold sets; any other key maps to 0 and so reads as up.
static uint32_t KeyBit(uint32_t vk) {
    switch (vk) {
    case VK_SHIFT: return 1;
    case VK_CONTROL: return 2;
    case VK_MENU: return 4;
    case VK_LBUTTON: return 8;
    case VK_RBUTTON: return 16;
    default: return 0;
    }
}

static bool HeldKeyState(uint32_t vk) { return (heldKeys & KeyBit(vk)) != 0; }

// Replaces the whole set instead of adding to it: Hold(true, false, true) stores 1 | 4 = 5, and a
// later Hold(false, true, false) leaves just 2.
void GuiHarness::Hold(bool shift, bool ctrl, bool alt, bool leftButton, bool rightButton) {
    heldKeys = (shift ? 1u : 0u) | (ctrl ? 2u : 0u) | (alt ? 4u : 0u) | (leftButton ? 8u : 0u) |
               (rightButton ? 16u : 0u);
    guiWindowsMessageSource::KeyState = &HeldKeyState;
}

bool GuiHarness::Start(bool gl, int width, int height) {
    Stop();
    DSpaceHost host;
    if (!MakeSpaceHost(gl, width, height, ctx_, host)) {
        error_ = "no GL context: " + (ctx_ ? ctx_->Error() : std::string("?"));
        return false;
    }
    ds_ = std::make_unique<DSpace>();
    if (!ds_->Init(host, 0, width, height, DM_WINDOW, false, DSpaceSettings())) {
        error_ = "device start failed";
        ds_.reset();
        return false;
    }
    savedDS_ = DS;
    DS = ds_.get();
    // Failure here does not fail Start; Pixels then returns zeros, as it does on the null device.
    if (gl && ds_->Device->CreateOffscreenPlainSurface(uint32_t(width), uint32_t(height), GFXFMT_A8R8G8B8,
                                                      &readback_) < 0)
        readback_ = nullptr;
    render_ = std::make_unique<guiRender>();
    width_ = width;
    height_ = height;
    ReleaseAll();
    guiWindowsMessageSource::SwapMouseButtons = false;
    started_ = true;
    return true;
}

void GuiHarness::Stop() {
    if (!started_) return;
    // The renderer and the surface go before the device, and the device before the GL context it
    // draws on.
    render_.reset();
    if (readback_) readback_->Release();
    readback_ = nullptr;
    ds_.reset();
    ctx_.reset();
    DS = savedDS_;
    guiWindowsMessageSource::KeyState = &guiWindowsMessageSource::SdlKeyState;
    guiWindowsMessageSource::SwapMouseButtons = false;
    started_ = false;
}

bool GuiHarness::Send(uint32_t message, uint64_t wParam, int64_t lParam) {
    source_.Translate(message, wParam, lParam);
    return guiScreen::PumpGuiMessage();
}

void GuiHarness::Drag(int fx, int fy, int tx, int ty, int settle, float dt) {
    Move(fx, fy);
    Frame(dt);
    LeftDown();
    // The press carries no coordinates, so the move before it sets the place.
    Move(fx + 12, fy);
    Frame(dt);
    Move(tx, ty);
    Frame(dt);
    LeftUp();
    for (int i = 0; i < settle; ++i) Frame(dt);
}

void GuiHarness::Frame(float dt, uint32_t clearColour) {
    guiScreen::UpdateGuiScreen(dt);
    ds_->Device->Clear(GFXCLEAR_TARGET, clearColour, 1.0f, 0);
    guiScreen::RenderGuiScreen();
}

std::vector<uint32_t> GuiHarness::Pixels() {
    std::vector<uint32_t> v(size_t(width_) * size_t(height_));
    if (!readback_ || ds_->Device->GetRenderTargetData(ds_->BackBuffer, readback_) < 0) return v;
    GfxLockedRect lr;
    readback_->LockRect(&lr, 0);
    for (int y = 0; y < height_; ++y) {
        // Rows are stepped by Pitch, in bytes, which may exceed width_ * 4.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch);
        // Alpha is forced to 255, so 0x00102030 reads as 0xFF102030 and a picture that was read
        // differs from the zeros of a failed read.
        for (int x = 0; x < width_; ++x) v[size_t(y) * size_t(width_) + size_t(x)] = row[x] | 0xFF000000u;
    }
    readback_->UnlockRect();
    return v;
}

// Copies the whole back buffer on each call; for many points, call Pixels once.
uint32_t GuiHarness::Pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return Pixels()[size_t(y) * size_t(width_) + size_t(x)];
}

std::vector<uint32_t> GlyphColoursWhenDrawnAs(const guiVertexBuffer& drawn, const std::string& plain,
                                              const guiFont* font) {
    // Four vertices and six indices per character, with one character to spare so that empty text
    // still gets a buffer.
    const int32_t cap = 4 * int32_t(plain.size() + 1);
    guiVertexBuffer want(false, cap, 6 * int32_t(plain.size() + 1), GuiTriangleList);
    want.SetText({0, 0}, plain.c_str(), 0xFFFFFFFFu, font, -1);
    if (want.mVtxCnt == 0 || drawn.mVtxCnt != want.mVtxCnt) return {};
    // The first vertex gives the shift, and the others must match it exactly, without tolerance.
    const float dx = drawn.Vertices[0].x - want.Vertices[0].x, dy = drawn.Vertices[0].y - want.Vertices[0].y;
    std::vector<uint32_t> colours;
    for (int32_t v = 0; v < want.mVtxCnt; ++v) {
        const guiVertex &a = drawn.Vertices[v], &b = want.Vertices[v];
        if (a.x != b.x + dx || a.y != b.y + dy || a.u != b.u || a.v != b.v) return {};
        // Takes the first corner of each quad (v = 0, 4, 8); the colours of the other three are
        // not compared.
        if (v % 4 == 0) colours.push_back(a.color);
    }
    return colours;
}

}  // namespace quarn::test
