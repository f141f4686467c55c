/*
 * Runs the game's main loop and holds the base behaviour of an application, with helpers that
 * create and release its drawing device. Each turn of Run pumps the window's messages into
 * TranslateInput, which feeds a typed command or dispatches to the window, and then calls
 * RunFrame. A frame goes from Tick to RenderFrame, directly or through RunMotionBlur's sub-frames,
 * and ends at Present. Running, State, SkipPresent and RestartTiming are the shared flags that
 * steer this path. The frame factory has to be installed before EnsureFrame runs.
 */
#include "basic/app/dapplication.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dutils.h"
#include "platform/gfx/gfxdevice.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "platform/window/window.h"

DApplication* Game = nullptr;
bool SoftwareCursorHidden = true;
bool SystemDialogActive = false;
uint32_t SpeechLanguageIndex = 0;

namespace {

// Without a factory EnableGlow leaves the glow off, while EnsureFrame and RunMotionBlur treat the
// missing frame as a failed assertion.
AppFrameFactory frameFactory = nullptr;
SessionActiveHook sessionHook = nullptr;

// Pre-transformed vertex: position with reciprocal W, diffuse colour, one
// texture coordinate set (28 bytes).
struct QuadVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// The format below describes 16 bytes of position, 4 of colour and 8 of texture coordinates, so
// padding in the struct would make the device read wrong fields.
static_assert(sizeof(QuadVertex) == 28, "pre-transformed vertex size");
constexpr uint32_t kQuadFvf = GFXFVF_XYZRHW | GFXFVF_DIFFUSE | (1u << GFXFVF_TEXCOUNT_SHIFT);

// A rectangle in target pixels as a two-triangle strip; pixel centres lie on
// integer coordinates, so the corners move half a pixel out.
void QuadVertices(QuadVertex v[4], float x0, float y0, float x1, float y1, uint32_t colour) {
    // Strip order is top left, top right, bottom left, bottom right. For x from 0 to 640 the
    // corners lie at -0.5 and 639.5, so pixel 0 samples at 0.5/640, the centre of the first texel
    // of a texture 640 wide.
    v[0] = {x0 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, colour, 0.0f, 0.0f};
    v[1] = {x1 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, colour, 1.0f, 0.0f};
    v[2] = {x0 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, colour, 0.0f, 1.0f};
    v[3] = {x1 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, colour, 1.0f, 1.0f};
}

uint32_t DefaultFilter(const DSpace* ds) {
    return ds && ds->Anisotropic ? GFXTEXF_ANISOTROPIC : GFXTEXF_LINEAR;
}

}  // namespace

void SetAppFrameFactory(AppFrameFactory factory) { frameFactory = factory; }
AppFrameFactory GetAppFrameFactory() { return frameFactory; }
void SetSessionActiveHook(SessionActiveHook hook) { sessionHook = hook; }
// False without a hook, which lets typed commands open and stops frames while the device is lost.
bool SessionActive() { return sessionHook && sessionHook(); }

DApplication::DApplication() = default;

DApplication::~DApplication() {
    // The procedure goes first, so that nothing the window sends while it is deleted comes back
    // into an application being destroyed; Game still points here at that moment.
    if (Window) {
        Window->SetProcedure(nullptr);
        delete Window;
        Window = nullptr;
    }
    if (Game == this) Game = nullptr;
}

// ---- virtual operations: the least the base class does ----

bool DApplication::CanClose() { return true; }

// Requests the end rather than carrying it out: State 0 makes RunFrame return at once, and the
// posted WM_CLOSE brings WindowProcedure to run the shutdown. CanClose is asked a second time
// there.
void DApplication::Close() {
    if (!CanClose()) return;
    State = 0;
    Quitting = true;
    RestartTiming = true;
    if (Window) Window->PostMessage(WM_CLOSE);
}

bool DApplication::Init() { return true; }
void DApplication::Shutdown() {}
void DApplication::OnExit() {}
void DApplication::OnDeviceLost() {}
void DApplication::OnDeviceReset() {}
void DApplication::Tick(float) {}
void DApplication::Render() {}
void DApplication::Render2D() {}
void DApplication::PostRender() {}
// True means handled: TranslateInput then does not dispatch the message to the window.
bool DApplication::OnMessage(uint32_t, uint64_t, int64_t) { return false; }
bool DApplication::OnInput(uint32_t, uint64_t, int64_t) { return false; }
bool DApplication::OnTypedCommand(const char*) { return false; }
bool DApplication::ParseCommandLine() { return true; }
bool DApplication::Start() { return true; }
void DApplication::OnWindowResized() {}

// ---- window procedure and input ----

int64_t DApplication::WindowProcedure(PlatformWindow* window, uint32_t message, uint64_t wParam,
                                      int64_t lParam) {
    switch (message) {
        case WM_DESTROY:
            window->PostQuitMessage(0);
            return 0;
        case WM_CLOSE:
            if (Game) {
                // A refusal returns here, because the default processing below would go on with
                // the close. Otherwise ShutdownSequence runs first, while the window still exists,
                // the same order as in EndBySignal.
                if (!Game->CanClose()) return 0;
                Game->Quitting = true;
                Game->ShutdownSequence();
            }
            return window->DefaultProcedure(message, wParam, lParam);
        default:
            if (Game && Game->HandleMessage(message, wParam, lParam)) return 0;
            return window->DefaultProcedure(message, wParam, lParam);
    }
}

// Updates the input state first and then calls OnInput, so an override sees mouse position and
// buttons with this message already applied. While Running is off, messages fall through to the
// default processing.
bool DApplication::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!Running) return false;
    switch (message) {
        case WM_ACTIVATEAPP:
            // A key released while another program has the focus sends no release here, so a
            // modifier held during the switch would otherwise stick.
            KeyModifiers = 0;
            break;
        case WM_NCHITTEST:
            if (!SystemDialogActive && Window && Window->Exists() && !Window->IsActive()) Window->Focus();
            break;
        case WM_KEYDOWN:
            if (wParam == (KEYMOD_CTRL | 'H')) ScreenshotRequest = true;
            break;
        case WM_SIZE:
            // Applied before the next frame: the device cannot be reset
            // from inside the handlers of this turn's messages.
            if (MouseLParamX(lParam) > 0 && MouseLParamY(lParam) > 0) {
                // A later size replaces an earlier one, so several in one turn cause a single
                // resize.
                PendingWidth = MouseLParamX(lParam);
                PendingHeight = MouseLParamY(lParam);
            }
            break;
        case WM_MOUSEMOVE:
            PrevMouseX = MouseX;
            PrevMouseY = MouseY;
            MouseX = MouseLParamX(lParam);
            MouseY = MouseLParamY(lParam);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            MouseButtons |= 1;
            break;
        case WM_LBUTTONUP:
            // Takes the whole mask before the bit is cleared: with both buttons held, releasing
            // the left gives 3 here and leaves MouseButtons at 2.
            ReleasedButtons = MouseButtons;
            MouseButtons &= ~1;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            MouseButtons |= 2;
            break;
        case WM_RBUTTONUP:
            ReleasedButtons = MouseButtons;
            MouseButtons &= ~2;
            break;
        default:
            break;
    }
    return OnInput(message, wParam, lParam);
}

void DApplication::TranslateInput(const WinMsg& in) {
    WinMsg msg = in;
    // Alt and F10 are ordinary keys for the game; every other system key
    // (Alt+F4, Alt+Tab's keys, ...) is swallowed.
    if (msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP) {
        if (msg.wParam != VK_MENU && msg.wParam != VK_F10) return;
        msg.message = msg.message == WM_SYSKEYDOWN ? WM_KEYDOWN : WM_KEYUP;
    }
    if (msg.message == WM_KEYDOWN) {
        const uint64_t key = msg.wParam;
        // Modifier keys change KeyModifiers and keep their plain code; other keys carry the
        // modifiers in wParam, so Ctrl with H arrives as KEYMOD_CTRL | 'H', the value
        // HandleMessage compares with.
        if (key == VK_SHIFT)
            KeyModifiers |= KEYMOD_SHIFT;
        else if (key == VK_CONTROL)
            KeyModifiers |= KEYMOD_CTRL;
        else if (key == VK_MENU)
            KeyModifiers |= KEYMOD_ALT;
        else {
            msg.wParam = key | static_cast<uint32_t>(KeyModifiers);
            // A TypedLength of 0 or more means a command is being typed; -1 means it has ended.
            // The comparison is exact, so the combination with Alt held as well does not open a
            // command.
            if (msg.wParam == (KEYMOD_SHIFT | KEYMOD_CTRL | VK_TAB) && !SessionActive()) {
                TypedLength = 0;
                openingTabDown_ = true;
                return;
            }
            if (TypedLength >= 0) {
                // 31 codes and the terminator fit; further codes are dropped.
                if (TypedLength < static_cast<int32_t>(sizeof TypedText) - 1)
                    TypedText[TypedLength++] = static_cast<char>(msg.wParam & 0xFF);
                // While a command is typed its key presses stop here, so the game does not react
                // to them as well.
                return;
            }
        }
    } else if (msg.message == WM_KEYUP) {
        const uint64_t key = msg.wParam;
        if (key == VK_TAB && TypedLength >= 0) {
            // The release of the Tab that started the command does not end it.
            if (openingTabDown_) {
                openingTabDown_ = false;
                return;
            }
            TypedText[TypedLength] = 0;
            // Typing is switched off before OnTypedCommand, so an override that pumps messages
            // gets its keys in the normal way.
            TypedLength = -1;
            KeyModifiers = 0;
            OnTypedCommand(TypedText);
            return;
        }
        if (key == VK_SHIFT)
            KeyModifiers &= ~KEYMOD_SHIFT;
        else if (key == VK_CONTROL)
            KeyModifiers &= ~KEYMOD_CTRL;
        else if (key == VK_MENU)
            KeyModifiers &= ~KEYMOD_ALT;
    }
    if (OnMessage(msg.message, msg.wParam, msg.lParam)) return;
    if (!Window) return;
    Window->TranslateMessage(msg);
    Window->DispatchMessage(msg);
}

// Ends the program without asking CanClose. signalServed_ is set first, so a pump that runs during
// the shutdown does not serve the same signal again.
void DApplication::EndBySignal(int signal) {
    signalServed_ = true;
    LogPrint("%s received: the program ends", TerminationSignalName(signal));
    State = 0;
    Quitting = true;
    if (Running) ShutdownSequence();
    if (Window) Window->Destroy();
}

bool DApplication::PumpMessages() {
    if (!Window) return false;
    if (const int signal = PendingTerminationSignal(); signal != 0 && !signalServed_) {
        // Messages still waiting (a close, input) belong to a program that
        // has ended: the loop ends here.
        EndBySignal(signal);
        return false;
    }
    Window->BeginTurn();
    WinMsg msg;
    // Below state 2 the turn waits in GetMessage for something to arrive; from 2 on it just drains
    // the queue, so frames follow each other without a wait.
    if (State < 2) {
        Window->GetMessage(&msg);
        if (msg.message == WM_QUIT) return false;
        if (msg.message != WM_NULL) TranslateInput(msg);
    }
    while (Window->PeekMessage(&msg)) {
        if (msg.message == WM_QUIT) return false;
        TranslateInput(msg);
    }
    // The saved position is that of the last turn that asked for no warp, so a warp undoes the
    // cursor movement made since then.
    if (WarpCursor) {
        SetMousePosition(SavedMouseX, SavedMouseY);
        WarpCursor = false;
    } else {
        SavedMouseX = MouseX;
        SavedMouseY = MouseY;
    }
    return true;
}

void DApplication::SetMousePosition(int x, int y) {
    // Current and previous position are set alike, so the jump does not look like a mouse
    // movement.
    MouseX = PrevMouseX = x;
    MouseY = PrevMouseY = y;
    if (Window) Window->WarpCursor(x, y);
}

// ---- the loop ----

void DApplication::Run() {
    // Keeps OnDeviceLost to one call per loss, however many turns pass before the reset.
    bool lossReported = false;
    while (PumpMessages()) {
        if (DS && DS->Device && DS->DeviceLost) {
            if (!lossReported) {
                OnDeviceLost();
                lossReported = true;
            }
            if (DS->Device->TestCooperativeLevel() == GFXERR_DEVICENOTRESET) {
                DS->Reset();
                OnDeviceReset();
                DS->DeviceLost = 0;
                lossReported = false;
            }
        }
        RunFrame();
    }
    // The application must have been made with new, and the caller may not touch it after Run
    // returns. What follows the delete writes a global and no member.
    delete this;
    Game = nullptr;
}

// Time in units of 0.1 ms, 10,000 to the second. Multiplying before dividing keeps the fraction: 5
// counts at 1,000 per second give 50, where dividing first would give 0.
int64_t DApplication::Now() const {
    const int64_t frequency = TimerFrequency > 0 ? TimerFrequency : ClockPerfFrequency();
    return ClockPerfCounter() * 10000 / frequency;
}

// Seconds for the next tick; the earlier cases win. A sequence capture advances 1/30 s per frame
// however long saving takes, so its pictures are evenly spaced in game time. In the measured case
// 166 units give 0.0166 s, and a gap over one second counts as one second.
float DApplication::StepFor(int64_t now) const {
    if (FixedStepRate) return 1.0f / static_cast<float>(FixedStepRate);
    if (RenderSuspended) return 0.1f;
    if (CaptureSequence) return 1.0f / 30.0f;
    const float dt = static_cast<float>(now - LastFrameTime) / 10000.0f;
    return dt > 1.0f ? 1.0f : dt;
}

// Weight of one sub-frame as a byte, truncated so that the weights add up to 255 at the most: 4
// sub-frames give 63 each, 252 together. A count of zero or less gives 0.
uint32_t DApplication::MotionBlurFactor(int subFrames) {
    if (subFrames <= 0) return 0;
    int g = static_cast<int>((1.0f / static_cast<float>(subFrames)) * 255.0f);
    if (g < 0) g = 0;
    if (g > 255) g = 255;
    return static_cast<uint32_t>(g);
}

// The cost is the smaller of the two times, so a long wait is not taken for slow work: 3,000 ms on
// the clock with 40 ms of processor time counts as 40. Loading frames raise Frames but leave
// Longest and Slow alone. True marks a slow frame.
bool DFrameCosts::Add(int64_t clockMicroseconds, int64_t processorMicroseconds, bool loading) {
    ++Frames;
    if (loading) return false;
    ++Counted;
    const int64_t cost = std::max<int64_t>(0, std::min(clockMicroseconds, processorMicroseconds));
    if (cost > Longest) {
        Longest = cost;
        LongestFrame = Frames;
    }
    if (cost < kSlowMicroseconds) return false;
    ++Slow;
    return true;
}

void DFrameCosts::Log(const char* of) const {
    LogPrint("frames%s: %u, the longest %lld ms (frame %u), %u of them 1 s or longer", of ? of : "", Frames,
             static_cast<long long>(Longest / 1000), LongestFrame, Slow);
}

// Gathers costs beside the running total in FrameCosts; beginning a period while another is on
// discards what that one had gathered.
void DApplication::BeginFramePeriod() {
    PeriodCosts = DFrameCosts{};
    FramePeriodOn = true;
}

void DApplication::EndFramePeriod(const char* what) {
    if (!FramePeriodOn) return;
    FramePeriodOn = false;
    const std::string of = std::string(" of ") + (what ? what : "");
    PeriodCosts.Log(of.c_str());
}

void DApplication::RunFrame() {
    if (!Running || State == 0) return;
    // A size the window took during this turn's messages (the main loop and
    // the modal loops both come here after their pump).
    if (PendingWidth > 0 && PendingHeight > 0) {
        const int w = PendingWidth, h = PendingHeight;
        // Cleared before the call, so a size that arrives during the new layout is kept for the
        // next frame.
        PendingWidth = PendingHeight = 0;
        ApplyWindowSize(w, h);
    }
    const bool lost = DS && DS->DeviceLost;
    // With an active session the game keeps ticking through a lost device and just leaves out the
    // drawing.
    if (lost && !SessionActive()) return;
    const int64_t clockStart = ClockMicroseconds(), processorStart = ClockProcessMicroseconds();
    RunFrameSteps(lost);
    // Read after the steps, when these flags tell of a load during this frame; the next
    // RunFrameSteps uses the same flags to restart its clock.
    const bool loading = (DS && DS->ResourcesLoaded) || RestartTiming;
    const int64_t clock = ClockMicroseconds() - clockStart, processor = ClockProcessMicroseconds() - processorStart;
    if (FramePeriodOn) PeriodCosts.Add(clock, processor, loading);
    if (FrameCosts.Add(clock, processor, loading))
        LogPrint("slow frame %u: %lld ms on the clock, %lld ms of processor time", FrameCosts.Frames,
                 static_cast<long long>(clock / 1000), static_cast<long long>(processor / 1000));
}

void DApplication::RunFrameSteps(bool lost) {
    if (DS && DS->ResourcesLoaded) {
        RestartTiming = true;
        DS->ResourcesLoaded = 0;
    }
    const int64_t now = Now();
    if (RestartTiming) {
        // Makes the measured step 0, so time spent loading does not reach Tick as game time.
        LastFrameTime = now;
        RestartTiming = false;
    }
    // Compares whole seconds: 19,990 and 20,003 are seconds 1 and 2. FramesLastSecond is therefore
    // non-zero just in the frame that crosses into a new second.
    if (now / 10000 == LastFrameTime / 10000) {
        FramesLastSecond = 0;
    } else {
        FramesLastSecond = FramesThisSecond;
        FramesThisSecond = 0;
    }
    const float dt = StepFor(now);
    FirstTick = true;
    if (MotionBlurFrames > 0) {
        RunMotionBlur(dt);
    } else {
        // The accumulation frames serve motion blur alone; RunMotionBlur makes them again when it
        // is switched on.
        ReleaseFrame(MBFrameA);
        ReleaseFrame(MBFrameB);
        Tick(dt);
        if (!RenderSuspended && !lost) RenderFrame();
    }
    // Both kinds of picture read the back buffer, whose contents cannot be relied on after
    // Present, so they are taken before it.
    if (ScreenshotRequest) {
        SaveScreenshot();
        ScreenshotRequest = false;
    }
    if (CaptureSequence && !SkipPresent) {
        // Number 0 is counted but not saved, so the first file is seq00001.jpg.
        if (CaptureFrame != 0) SaveSequenceFrame();
        ++CaptureFrame;
    }
    if (SkipPresent) {
        SkipPresent = false;
    } else if (!RenderSuspended && DS && DS->Device && !HiddenWindow) {
        DS->Present(true);
    }
    ++FramesThisSecond;
    // The frame's start, not its end, so the next measured step includes the time this frame took.
    LastFrameTime = now;
}

bool DApplication::ApplyWindowSize(int width, int height) {
    if (width == Width && height == Height) return false;
    if (!DS || !DS->Device || HiddenWindow || DS->Host.Null || !Running) return false;
    const int oldWidth = Width, oldHeight = Height;
    const bool glow = GlowSource != nullptr;
    // The frames were made for the old size, so they go before the resize. The glow pair comes
    // back through EnableGlow below, and Frame through EnsureFrame.
    ReleaseFrame(GlowBlur);
    ReleaseFrame(GlowSource);
    ReleaseFrame(MBFrameA);
    ReleaseFrame(MBFrameB);
    ReleaseFrame(WorkFrame);
    ReleaseFrame(CaptureFrameObj);
    ReleaseFrame(Frame);
    if (!DS->Resize(width, height)) {
        LogPrint("window: %dx%d is larger than the device can draw; the picture stays %dx%d", width, height,
                 oldWidth, oldHeight);
        if (glow) EnableGlow(true);
        return false;
    }
    // EnableGlow sizes its frame from Width and Height, so they change first. After a failed
    // resize they still hold the old size, and the glow is made again for that.
    Width = width;
    Height = height;
    if (glow) EnableGlow(true);
    RestartTiming = true;
    LogPrint("window: resized from %dx%d to %dx%d; the screens are laid out again", oldWidth, oldHeight, width,
             height);
    OnWindowResized();
    return true;
}

void DApplication::ReleaseFrame(DAppFrame*& frame) {
    if (frame) frame->Release();
    frame = nullptr;
}

void DApplication::EnsureFrame() {
    if (Frame) return;
    Frame = frameFactory ? frameFactory(DS, Width, Height, 99, true) : nullptr;
    QASSERT_AT(Frame, "(Frame = new SFrame)->Init(DS, Width, Height)", __FILE__, __LINE__);
}

// Splits dt into M ticks, draws the scene after each and sums the pictures at half size. The two
// accumulation frames swap roles with the parity of i, because a frame cannot be read as a texture
// while it is drawn into. With 3 sub-frames the sum goes to A, B, A, and A is shown.
void DApplication::RunMotionBlur(float dt) {
    const int m = MotionBlurFrames;
    const float sub = dt / static_cast<float>(m);
    const bool device = DS && DS->Device && !DS->DeviceLost && !HiddenWindow;
    if (!device) {
        // Nothing to draw into: the sub-frames still tick.
        for (int i = 0; i < m; ++i) {
            Tick(sub);
            FirstTick = false;
            if (SkipPresent) break;
        }
        return;
    }
    EnsureFrame();
    // Testing MBFrameA is enough, since the two frames are made and released together.
    if (!MBFrameA) {
        MBFrameA = frameFactory ? frameFactory(DS, Width / 2, Height / 2, 13, false) : nullptr;
        QASSERT_AT(MBFrameA, "(MBFrameA = new SFrame)->Init(DS, Width/2, Height/2, 13, false)", __FILE__,
                   __LINE__);
        MBFrameB = frameFactory(DS, Width / 2, Height / 2, 13, false);
        QASSERT_AT(MBFrameB, "(MBFrameB = new SFrame)->Init(DS, Width/2, Height/2, 13, false)", __FILE__,
                   __LINE__);
    }
    // The first sub-frame reads MBFrameB as the sum so far, so it has to start empty rather than
    // with the last frame's result.
    MBFrameA->BeginRender(true, false);
    MBFrameA->EndRender();
    MBFrameB->BeginRender(true, false);
    MBFrameB->EndRender();

    GfxDevice* d = DS->Device;
    const uint32_t g = MotionBlurFactor(m);
    const uint32_t factor = g << 24 | g << 16 | g << 8 | g;
    const float hw = static_cast<float>(Width / 2), hh = static_cast<float>(Height / 2);
    DAppFrame* target = nullptr;
    bool skipped = false;
    for (int i = 0; i < m; ++i) {
        Tick(sub);
        RenderFrame();
        target = (i & 1) ? MBFrameB : MBFrameA;
        DAppFrame* other = (i & 1) ? MBFrameA : MBFrameB;
        target->BeginRender(false, false);
        Frame->Draw(0.0f, 0.0f, hw, hh);

        // Previous accumulation plus this sub-frame times 1/M.
        QuadVertex v[4];
        QuadVertices(v, 0.0f, 0.0f, hw, hh, 0xFFFFFFFFu);
        d->SetVertexProgram(nullptr);
        d->SetPixelProgram(nullptr);
        d->SetTexture(0, other->ColourTexture());
        d->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_POINT);
        d->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
        d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
        d->SetTexture(1, Frame->ColourTexture());
        d->SetSamplerState(1, GFXSAMP_MINFILTER, GFXTEXF_LINEAR);
        d->SetSamplerState(1, GFXSAMP_MAGFILTER, GFXTEXF_LINEAR);
        // The vertices carry one coordinate set, so stage 1 has to read set 0; its usual index 1
        // is put back after the draw.
        d->SetTextureStageState(1, GFXTSS_TEXCOORDINDEX, 0);
        // This operation yields argument 0 plus argument 1 times argument 2: the sum from stage 0
        // plus the scene's texel times the weight in the texture factor.
        d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_MULTIPLYADD);
        d->SetTextureStageState(1, GFXTSS_COLORARG0, GFXTA_CURRENT);
        d->SetTextureStageState(1, GFXTSS_COLORARG1, GFXTA_TEXTURE);
        d->SetTextureStageState(1, GFXTSS_COLORARG2, GFXTA_TFACTOR);
        d->SetTextureStageState(1, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
        d->SetRenderState(GFXRS_TEXTUREFACTOR, factor);
        d->SetFVF(kQuadFvf);
        d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(QuadVertex));
        DS->CountPrimitives(GFXPT_TRIANGLESTRIP, 2);

        // Unbinding is needed because the frame read here becomes the render target of the next
        // sub-frame; the other states return to what later drawing expects.
        for (uint32_t s = 0; s < 2; ++s) {
            d->SetTextureStageState(s, GFXTSS_COLOROP, GFXTOP_DISABLE);
            d->SetTextureStageState(s, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
            d->SetTexture(s, nullptr);
            d->SetSamplerState(s, GFXSAMP_MINFILTER, DefaultFilter(DS));
            d->SetSamplerState(s, GFXSAMP_MAGFILTER, DefaultFilter(DS));
        }
        d->SetTextureStageState(1, GFXTSS_TEXCOORDINDEX, 1);
        target->EndRender();
        FirstTick = false;
        if (SkipPresent) {
            skipped = true;
            break;
        }
    }
    // A skipped frame is not presented, so its partial sum is not drawn. Otherwise the result goes
    // to the top right quarter, where SaveSequenceFrame cuts it out.
    if (!skipped && target)
        target->Draw(static_cast<float>(Width / 2), 0.0f, static_cast<float>(Width),
                     static_cast<float>(Height / 2));
}

void DApplication::RenderFrame() {
    if (HiddenWindow) return;
    GfxDevice* d = DS ? DS->Device : nullptr;
    if (DS) {
        DS->Stats = DStatistics{};
        if (DS->TripleHead)
            DS->SetViewport(GfxViewport{0, 0, uint32_t(DS->Width), uint32_t(DS->Height), 0.0f, 1.0f});
    }
    // Post-effect frames live for one frame unless a screen distortion keeps them.
    if (KeepPostEffects)
        KeepPostEffects = false;
    else {
        ReleaseFrame(CaptureFrameObj);
        ReleaseFrame(WorkFrame);
    }
    if (Frame) Frame->BeginRender(false, false);
    if (d) d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL, 0, 1.0f, 0);
    if (!sceneOpen_) sceneOpen_ = true;
    // The glow frame's clear and the glow draws the scene makes between its
    // own (each mesh's and damage decal's) go to the glow frame in their
    // order after the scene: the scene's frame and the glow frame are each
    // drawn into once instead of by turns.
    if (GlowSource && d) {
        GfxSurface* glow = nullptr;
        GlowSource->BeginRender(false, false);
        if (d->GetRenderTarget(0, &glow) >= 0) {
            d->DeferDrawsInto(glow);
            glow->Release();
        }
        GlowSource->EndRender();
    }
    if (GlowSource) {
        GlowSource->BeginRender(true, true);
        GlowSource->EndRender();
    }
    Render();
    // Ends the deferral before GlowPass, which reads the glow frame and needs the scene's glow
    // draws in it.
    if (d) d->DeferDrawsInto(nullptr);
    GlowPass();
    // The frame whose picture goes to the screen.
    DAppFrame* shown = Frame;
    if (CaptureFrameObj && WorkFrame && Frame) {
        // Stays false unless PostRender leads to a FillWorkFrame call; without one the scene frame
        // is shown unchanged.
        WorkFrameFilled = false;
        WorkFrame->BeginRender(false, true);
        PostRender();
        WorkFrame->EndRender();
        // What the post render drew (screen distortions) replaces the scene:
        // the work frame is shown in its place, or copied over it when the
        // motion blur reads the scene frame afterwards.
        if (WorkFrameFilled) {
            if (MotionBlurFrames > 0)
                WorkFrame->Draw(0.0f, 0.0f, static_cast<float>(WorkFrame->FrameWidth()),
                                static_cast<float>(WorkFrame->FrameHeight()));
            else
                shown = WorkFrame;
        }
    }
    if (Frame) {
        Frame->EndRender();
        if (MotionBlurFrames <= 0)
            shown->Draw(0.0f, 0.0f, static_cast<float>(Width), static_cast<float>(Height));
    }
    Render2D();
    if (Cursors && !HideCursor && !SoftwareCursorHidden) Cursors->Draw();
    if (sceneOpen_) sceneOpen_ = false;
}

// Copies the scene into the work frame on the first call within a PostRender; later calls return,
// so they do not wipe what has been drawn there since. It relies on the work frame being the
// current render target.
void DApplication::FillWorkFrame() {
    if (WorkFrameFilled || !Frame || !WorkFrame) return;
    Frame->Draw(0.0f, 0.0f, static_cast<float>(WorkFrame->FrameWidth()),
                static_cast<float>(WorkFrame->FrameHeight()));
    WorkFrameFilled = true;
}

// Shrinks the glow frame to 256 by 256, blurs it there, where fewer pixels make the blur cheaper,
// and stretches the result over the current target.
void DApplication::GlowPass() {
    if (!GlowSource || !GlowBlur || NoGlow || !DS || !DS->Device) return;
    GfxDevice* d = DS->Device;
    GlowBlur->BeginRender(false, false);
    GlowSource->Draw(0.0f, 0.0f, 256.0f, 256.0f);
    GlowBlur->EndRender();
    GlowBlur->Blur(12.0f, 1.4f);
    if (!GlowNoBlend) {
        // Gives source + target * (1 - source): 0.5 over 0.5 makes 0.75, so bright areas approach
        // white without being clipped.
        d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
        d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
        d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
        d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCCOLOR);
    }
    GlowBlur->Draw(0.0f, 0.0f, static_cast<float>(Width), static_cast<float>(Height));
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
}

// The pair exists complete or not at all: if a frame or the second surface cannot be made, control
// drops to the releases below, which also serve switching off. A non-null GlowSource therefore
// means the glow is ready.
void DApplication::EnableGlow(bool on) {
    if (on && GlowSource) return;
    if (on && frameFactory) {
        GlowSource = frameFactory(DS, Width, Height, 99, true);
        if (GlowSource) {
            GlowBlur = frameFactory(DS, 256, 256, 99, false);
            if (GlowBlur && GlowBlur->CreateSecondSurface()) return;
        }
    }
    ReleaseFrame(GlowBlur);
    ReleaseFrame(GlowSource);
}

void DApplication::StartSequenceCapture(const char* folder) {
    // One byte shorter than CaptureFolder, which leaves room for the slash added at the end.
    char path[sizeof CaptureFolder - 1];
    if (folder && folder[0]) {
        std::snprintf(path, sizeof path, "%s", folder);
    } else {
        // Beside the user's other data, never on a fixed drive of one machine.
        char stamp[32];
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        std::strftime(stamp, sizeof stamp, " %m%d %H%M%S", &local);
        std::snprintf(path, sizeof path, "%smovies/quarn seq%s", GetUserDataFolder().c_str(), stamp);
    }
    size_t n = std::strlen(path);
    while (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) path[--n] = 0;
    for (char* c = path; *c; ++c)
        if (*c == '\\') *c = '/';
    MakeFolders(path);
    std::snprintf(CaptureFolder, sizeof CaptureFolder, "%s/", path);
    CaptureFrame = 0;
    // Keeps the frame under way from being saved or presented; counting starts with the one after
    // it.
    SkipPresent = true;
    CaptureSequence = true;
}

void DApplication::SaveScreenshot() {
    const std::string folder = JoinPath(RootFolder[0] ? RootFolder : GetExeFolder(), "screenshots");
    MakeFolder(folder.c_str());
    char name[64];
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    std::strftime(name, sizeof name, "quarn shot %m%d %H%M%S", &local);
    // A second shot within the same second gets a number instead of
    // overwriting the first.
    std::string path = JoinPath(folder, std::string(name) + ".bmp");
    for (int n = 2; n < 1000 && access(path.c_str(), F_OK) == 0; ++n)
        path = JoinPath(folder, std::string(name) + " " + std::to_string(n) + ".bmp");
    if (!DS || !DS->Device || !DS->BackBuffer ||
        !SaveSurfaceToFile(DS, DS->BackBuffer, nullptr, path.c_str())) {
        LogPrint("screenshot \"%s\" could not be saved", path.c_str());
        return;
    }
    std::snprintf(LastScreenshot, sizeof LastScreenshot, "%s", path.c_str());
    LogPrint("screenshot \"%s\"", path.c_str());
}

void DApplication::SaveSequenceFrame() {
    char path[300];
    std::snprintf(path, sizeof path, "%sseq%05u.jpg", CaptureFolder, CaptureFrame);
    // With motion blur the blurred half-size image is in the top-right quarter.
    const GfxRect quarter{Width / 2, 0, Width, Height / 2};
    if (!DS || !DS->Device || !DS->BackBuffer ||
        !SaveSurfaceToFile(DS, DS->BackBuffer, MotionBlurFrames > 0 ? &quarter : nullptr, path))
        LogPrint("sequence frame \"%s\" could not be saved", path);
}

// ---- the device for start-up and shutdown ----

bool AppCreateDevice(DApplication* app, const AppDeviceParams& p) {
    AppReleaseDevice(app);
    DSpaceHost host;
    host.Null = p.Null || !app->Window || !app->Window->HasDisplay();
    if (!host.Null) {
        PlatformWindow* w = app->Window;
        // The context has to be current before DSpace::Init can use it. The functions below keep
        // the bare window pointer, so the window must outlive the device's use of them.
        w->MakeCurrent();
        host.Gl.framebuffer = 0;
        host.Gl.swap = [w] { w->SwapBuffers(); };
        host.Gl.setSwapInterval = [w](int interval) { w->SetSwapInterval(interval); };
    }
    DSpaceSettings settings;
    settings.Flags = p.Flags;
    settings.TripleHead = p.TripleHead;
    settings.MeshQuality = p.MeshQuality;
    settings.TexQuality = p.TexQuality;
    settings.Gamma = p.Gamma;
    auto* ds = new DSpace();
    // Both pointers are set before Init, so a failure can be undone by AppReleaseDevice, which
    // finds the device space through the application.
    DS = ds;
    app->DS = ds;
    if (!ds->Init(host, p.Adapter, p.Width, p.Height, p.Mode, p.VSync, settings)) {
        AppReleaseDevice(app);
        return false;
    }
    return true;
}

bool AppDeviceSupported(const DApplication* app) {
    return app->DS && app->DS->Device && (app->DS->Model11 || app->DS->Model20);
}

bool AppDeviceGlow(const DApplication* app) { return app->DS && app->DS->Glow; }

void AppReleaseDevice(DApplication* app) {
    DSpace* ds = app->DS;
    // Cleared before the delete, so code run by the destructor finds no half-destroyed device
    // through these pointers. The global stays if it refers to another device space, and a second
    // call deletes null, which does nothing.
    app->DS = nullptr;
    if (DS == ds) DS = nullptr;
    delete ds;
}
