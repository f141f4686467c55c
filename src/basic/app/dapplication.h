#pragma once
// Room app: the application shell. The application object with the message pump,
// frame timing, motion blur, glow and screenshots (dapplication.h), and the
// program's start-up and shutdown in order (startup.h).
//
// DApplication: the program's one application object, reached through the
// global `Game`. It owns the main window, the graphics device `DS` and the
// sound device `WaveIO`; it runs the message pump, turns raw key messages
// into the codes the game handles (modifier bits, the hidden typed command),
// runs one frame per loop turn with its time step (integer 0.1 ms units,
// clamped to one second, fixed steps for capture), the render order of a
// frame, the optional motion blur and glow passes, screenshots, numbered
// frame sequences, and recovery after a lost device. Start-up and shutdown
// are in startup.cpp.
//
// The game object derives from it and fills the sixteen virtual operations;
// the base versions do the least (true / nothing / false).
//
// The render-target frames (the scene subsystem's SFrame) and the software
// cursor set (the GUI's) live in modules above this one: the application
// reaches them through DAppFrame and DCursorSet, and the scene subsystem
// registers the frame factory (SetAppFrameFactory) at start-up. Without a
// factory the whole-scene frame, motion blur and glow are not available.
//
// A null `DS` (message-level tests) runs ticks and the virtual render
// operations without any device work.
//
// Main thread only.

#include <cstdint>

#include "platform/window/messages.h"

class PlatformWindow;
class DSpace;
class CWaveIO;
class GfxTexture;

// A render-target frame as the application uses it (the scene subsystem's
// SFrame implements it).
class DAppFrame {
public:
    virtual ~DAppFrame() = default;
    virtual void BeginRender(bool clear, bool clearDepth) = 0;
    virtual void EndRender() = 0;
    // Draws the frame's texture as a 2D rectangle in back-buffer pixels.
    virtual void Draw(float x0, float y0, float x1, float y1) = 0;
    virtual void Blur(float taps, float strength) = 0;
    virtual bool CreateSecondSurface() = 0;
    // Drops one reference; the frame is deleted with its last.
    virtual void Release() = 0;
    virtual GfxTexture* ColourTexture() const = 0;
    virtual int FrameWidth() const = 0;
    virtual int FrameHeight() const = 0;
};

// Creates a frame (device, size, pixel format index (99 = the back buffer's),
// own depth surface); null when its surfaces cannot be created.
using AppFrameFactory = DAppFrame* (*)(DSpace* device, int width, int height, int pixelFormat, bool ownDepth);
void SetAppFrameFactory(AppFrameFactory factory);
AppFrameFactory GetAppFrameFactory();

// The software mouse cursor set (the GUI's cursors implement it).
class DCursorSet {
public:
    virtual ~DCursorSet() = default;
    virtual void Draw() = 0;
    virtual void Release() = 0;
};

// What the frames of the loop cost, for the log, where a frame that takes
// long shows. A frame's cost is the smaller of its time on the clock and
// the processor time the program used in it: other programs on a busy
// machine stretch the first, the driver's threads drawing side by side the
// second, and a frame stuck in the driver both. Frames that loaded
// textures, meshes or a save (after which the frame timing restarts) do
// not count.
struct DFrameCosts {
    static constexpr int64_t kSlowMicroseconds = 1000000;
    // One frame's times; true when it counted and was slow.
    bool Add(int64_t clockMicroseconds, int64_t processorMicroseconds, bool loading);
    // The log line "frames<of>: N, the longest L ms (frame F), S of them 1 s
    // or longer" (`of` such as " of the battle", or empty).
    void Log(const char* of) const;
    uint32_t Frames = 0;  // every frame, counted or not
    uint32_t Counted = 0;
    uint32_t Slow = 0;
    int64_t Longest = 0;        // microseconds
    uint32_t LongestFrame = 0;  // its number, the first frame being 1
};

class DApplication {
public:
    DApplication();
    virtual ~DApplication();
    DApplication(const DApplication&) = delete;
    DApplication& operator=(const DApplication&) = delete;

    // ---- virtual operations, in slot order ----
    virtual bool CanClose();
    virtual void Close();
    virtual bool Init();
    virtual void Shutdown();
    virtual void OnExit();
    virtual void OnDeviceLost();
    virtual void OnDeviceReset();
    virtual void Tick(float dt);
    virtual void Render();
    virtual void Render2D();
    virtual void PostRender();
    virtual bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    virtual bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam);
    virtual bool OnTypedCommand(const char* text);
    virtual bool ParseCommandLine();
    virtual bool Start();
    // After the back buffer took the window's new size (ApplyWindowSize):
    // the game lays its screens out again. The base does nothing.
    virtual void OnWindowResized();

    // ---- start-up and shutdown (startup.cpp) ----
    // The start-up sequence; false when it failed (the caller then runs the
    // shutdown sequence).
    bool Init(void* instance, const char* commandLine);
    // The shutdown sequence; its first step is the virtual Shutdown, its
    // last the virtual OnExit. (Named apart from the virtual Shutdown, which
    // has the same signature.)
    void ShutdownSequence();

    // ---- the loop ----
    // Runs until the pump reports WM_QUIT, then deletes the object and
    // clears Game. The object must have been created with new.
    void Run();
    // One turn of the message pump. A SIGINT or SIGTERM received since the
    // last turn (platform/signals.h) ends the program here with the normal
    // shutdown sequence, without asking CanClose: the session or the user
    // at the terminal is ending the program, not the player.
    bool PumpMessages();
    void TranslateInput(const WinMsg& msg);
    bool HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    void RunFrame();
    void RenderFrame();
    void EnableGlow(bool on);
    void StartSequenceCapture(const char* folder);
    void SetMousePosition(int x, int y);
    void EnsureFrame();
    // The window's client area took the size a WM_SIZE reported: the device's
    // back buffer and the 2D mapping follow it, the application's full-size
    // frames (scene, glow, motion blur, post effects) are dropped to be made
    // again at the new size, and OnWindowResized lays the screens out again.
    // Run between frames (the loop calls it before the next frame, never
    // inside a message handler). Nothing for the size the buffer has
    // already, without a device or window, or for a size the device cannot
    // take. True when the size changed.
    bool ApplyWindowSize(int width, int height);
    // The window procedure of the main window.
    static int64_t WindowProcedure(PlatformWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);

    // The time step the next frame would use for `now` (0.1 ms units),
    // without changing anything (the first rule that applies: fixed step
    // rate, suspended rendering, sequence capture, else real time clamped to
    // one second).
    float StepFor(int64_t now) const;
    // Texture factor channel of the motion-blur accumulation for M sub-frames.
    static uint32_t MotionBlurFactor(int subFrames);
    // The clock in 0.1 ms units.
    int64_t Now() const;

    // ---- fields, in declaration order ----
    bool WarpCursor = false;
    bool Running = false;
    bool HiddenWindow = false;
    char ExeName[256] = {};
    char Title[260] = {};
    char RootFolder[260] = {};
    char StartFolder[261] = {};
    const char* CommandLine = nullptr;
    int32_t Width = 0, Height = 0;
    void* Instance = nullptr;
    PlatformWindow* Window = nullptr;
    DSpace* DS = nullptr;
    CWaveIO* WaveIO = nullptr;
    DAppFrame* Frame = nullptr;
    DAppFrame* GlowSource = nullptr;
    int64_t TimerFrequency = 0;
    bool Quitting = false;
    bool RestartTiming = false;
    int32_t State = 0;
    int32_t FixedStepRate = 0;
    bool NoGlow = false;
    bool GlowNoBlend = false;
    int32_t MotionBlurFrames = 0;
    bool RenderSuspended = false;
    bool ScreenshotRequest = false;
    bool SkipPresent = false;
    bool CaptureSequence = false;
    char CaptureFolder[260] = {};
    uint32_t CaptureFrame = 0;
    int32_t FramesLastSecond = 0;
    bool FirstTick = false;
    bool HideCursor = false;
    int32_t MouseX = 0, MouseY = 0;
    int32_t MouseButtons = 0;
    int32_t PrevMouseX = 0, PrevMouseY = 0;
    int32_t ReleasedButtons = 0;
    int32_t KeyModifiers = 0;
    DCursorSet* Cursors = nullptr;
    DAppFrame* GlowBlur = nullptr;
    DAppFrame* MBFrameA = nullptr;
    DAppFrame* MBFrameB = nullptr;
    bool SystemCursorShown = false;
    int32_t SavedMouseX = 0, SavedMouseY = 0;
    int64_t LastFrameTime = 0;
    int32_t FramesThisSecond = 0;
    int32_t TypedLength = -1;
    char TypedText[32] = {};
    // Post-effect capture: the keep flag and the two frames the screen
    // distortions use (filled by the scene subsystem; see RenderFrame).
    bool KeepPostEffects = false;
    DAppFrame* CaptureFrameObj = nullptr;
    DAppFrame* WorkFrame = nullptr;
    // During the post render: whether the work frame holds a picture yet.
    // The work frame starts empty; a draw that covers all of it (the lens
    // grid) sets the flag itself, one that covers a part (the refracting
    // sphere) first calls FillWorkFrame for the scene around it. A post
    // render that leaves it empty leaves the scene frame as it was, and no
    // frame copy is made for it.
    bool WorkFrameFilled = false;
    // Copies the scene frame into the work frame unless it holds a picture
    // already (the work frame is the render target).
    void FillWorkFrame();
    // Set while a frame is the render target (the frames' BeginRender).
    bool RenderingIntoFrame = false;
    // The path of the last screenshot written (empty before the first).
    char LastScreenshot[300] = {};
    // What the frames cost so far (the shutdown logs the longest), and
    // since the start of a period (a battle): BeginFramePeriod starts one,
    // EndFramePeriod logs it as "frames of <what>: ..." and ends it.
    DFrameCosts FrameCosts;
    DFrameCosts PeriodCosts;
    bool FramePeriodOn = false;
    // The client size of the last WM_SIZE not yet applied (0 0: none).
    int32_t PendingWidth = 0, PendingHeight = 0;
    void BeginFramePeriod();
    void EndFramePeriod(const char* what);

private:
    void RunFrameSteps(bool lost);
    void RunMotionBlur(float dt);
    void GlowPass();
    void SaveScreenshot();
    void SaveSequenceFrame();
    void ReleaseFrame(DAppFrame*& frame);
    void EndBySignal(int signal);
    bool sceneOpen_ = false;
    bool signalServed_ = false;
    bool openingTabDown_ = false;
};

// Device creation and release for the start-up and shutdown sequences.
struct AppDeviceParams {
    bool Null = false;  // a device that draws nothing (hidden window)
    int Adapter = 0;
    int Width = 0, Height = 0;
    int Mode = 2;  // windowed
    bool VSync = false;
    uint32_t Flags = 0xFFFFFFFFu;  // the display option's rendering switches
    int TripleHead = 0, MeshQuality = 2, TexQuality = 2;
    float Gamma = 1.0f;
};
// Creates `DS` (the field and the global) over the window's GL context;
// false (and no device) when that fails.
bool AppCreateDevice(DApplication* app, const AppDeviceParams& params);
// False when the device lacks what the renderer needs at the least.
bool AppDeviceSupported(const DApplication* app);
// Whether the device's glow switch is on.
bool AppDeviceGlow(const DApplication* app);
void AppReleaseDevice(DApplication* app);

// The one application object.
extern DApplication* Game;
// The software cursor is not drawn while set (start-up clears it).
extern bool SoftwareCursorHidden;
// Set by other subsystems while a system file dialog is open.
extern bool SystemDialogActive;
// Speech language index, copied from the options at start-up.
extern uint32_t SpeechLanguageIndex;

// True while a multiplayer session exists: frames keep ticking during a
// device loss, and the hidden typed commands cannot be started. The
// networking subsystem installs it; none means no session.
using SessionActiveHook = bool (*)();
void SetSessionActiveHook(SessionActiveHook hook);
bool SessionActive();
