#include "basic/app/startup.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/core/common.h"
#include "basic/app/dapplication.h"
#include "basic/render/dutils.h"
#include "platform/hooks.h"
#include "platform/random.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/sound/soundfile.h"
#include "basic/files/vdisk.h"
#include "basic/sound/waveio.h"
#include "basic/core/woxallocmanager.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "platform/window/window.h"

namespace {

std::string rootOverride;
int deviceCreations = 0;

// File name the fixed failure boxes of this sequence name.
constexpr const char* kStartupShownFile = "_basic/dapplication";

[[noreturn]] void StartupAssertion(const char* expression, unsigned line) {
    ReportAssertion(expression, kStartupShownFile, line);
}

bool EndsWithFolder(const std::string& lowerFolder, const char* name) {
    const std::string tail = std::string("/") + name + "/";
    return lowerFolder.size() >= tail.size() &&
           lowerFolder.compare(lowerFolder.size() - tail.size(), tail.size(), tail) == 0;
}

void CopyText(char* dst, size_t size, const std::string& text) {
    std::snprintf(dst, size, "%s", text.c_str());
}

// The test hook that makes the first n device creations fail.
bool ForcedDeviceFailure() {
    const char* v = std::getenv("QUARN_TEST_DEVICE_FAILURES");
    if (!v || !*v) return false;
    const int n = std::atoi(v);
    return deviceCreations <= n;
}

}  // namespace

std::string GameRootFromExeFolder(const std::string& exeFolder) {
    std::string folder = exeFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::string lower = folder;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* config : {"debug", "release", "relwithdebinfo", "minsizerel"}) {
        if (EndsWithFolder(lower, config)) return folder.substr(0, folder.size() - std::strlen(config) - 1);
    }
    return folder;
}

void SetGameRootOverride(const char* folder) {
    rootOverride = folder ? folder : "";
    if (!rootOverride.empty() && rootOverride.back() != '/') rootOverride += '/';
}

std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        // Both word readers of the line end a word at a tab as at a blank
        // (the game's at any white space): such an argument is quoted too.
        bool quote = false;
        for (const char* c = argv[i]; *c && !quote; ++c) quote = std::isspace(static_cast<unsigned char>(*c)) != 0;
        if (quote) line += '"';
        line += argv[i];
        if (quote) line += '"';
    }
    return line;
}

void ComputeWindowSize(bool windowed, unsigned sizeW, unsigned sizeH, unsigned windowedW, unsigned windowedH,
                       bool tripleHead, int screenW, int screenH, int* width, int* height) {
    int w, h;
    if (windowed) {
        w = static_cast<int>(windowedW);
        h = static_cast<int>(windowedH);
    } else if (sizeW == 0) {
        w = screenW;
        h = screenH;
    } else {
        w = static_cast<int>(sizeW);
        h = static_cast<int>(sizeH);
    }
    if (tripleHead) {
        w *= 3;
        if (windowed && w > screenW && screenW > 0) {
            h = static_cast<int>(static_cast<float>(screenW) / static_cast<float>(w) * static_cast<float>(h));
            w = screenW;
        }
    }
    *width = w;
    *height = h;
}

bool DApplication::Init(void* instance, const char* commandLine) {
    // 1. Nothing to bring up on this platform for COM, common controls or the
    //    rich-edit library: the toolkits start on first use.
    // 2.
    std::snprintf(Title, sizeof Title, "%s", "Quarn Briefing Editor");
    uint32_t startMs = ClockMilliseconds();

    // 3. The root is the program's folder (never a folder guessed from a
    //    word somewhere in the path).
    CopyText(ExeName, sizeof ExeName, GetExeName());
    const std::string root = rootOverride.empty() ? GameRootFromExeFolder(GetExeFolder()) : rootOverride;
    CopyText(RootFolder, sizeof RootFolder, root);

    // 4. The log: in the game folder's "log" folder, or, when the game folder
    //    cannot be written (a game installed by another user), in the
    //    per-user data folder's; its first line then says where it is.
    const std::string logName = std::string(ExeName) + ".log";
    bool logMoved = false;
    const std::string logPath = LogChooseLocation(JoinPath(RootFolder, "log"),
                                                  JoinPath(Options::UserFolder(), "log"), logName, &logMoved);
    LogSetPath(logPath.c_str());

    // 5. Paths of the program are relative to the root from here on; the
    //    process's own working folder is left alone.
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) {
        std::string start = cwd;
        if (start.empty() || start.back() != '/') start += '/';
        CopyText(StartFolder, sizeof StartFolder, start);
    }
    CVDisk::SetCurrentFolder(RootFolder);

    // 6.
    WoxAllocManager::Recreate();

    // 7.
    LogEnable(true);
    LogWrite(nullptr);
    if (logMoved)
        LogPrint("log \"%s\": the game folder \"%s\" cannot be written, so the log is in the per-user folder",
                 logPath.c_str(), RootFolder);
    LogPrint("initializing DApplication");
    LogIndent();
    LogPrint("root folder \"%s\"", RootFolder);

    // 8.
    CommandLine = commandLine;
    Instance = instance;
    TimerFrequency = ClockPerfFrequency();

    // 9. Option files of the game root and of the user.
    Options::SetFolders(RootFolder, Options::UserFolder().c_str());
    Options::Load();
    LogPrint("options loaded");

    // 10.
    if (!ParseCommandLine()) StartupAssertion("false", __LINE__);

    // 11., 12.
    OptionsBlock& opt = Options::Block;
    if (HiddenWindow) opt.Display = Options::Defaults.Display;
    opt.Display.Mode = DM_WINDOW;

    // 13.
    SetLanguageCodePage(opt.Misc.Language);
    SpeechLanguageIndex = opt.Misc.SpeechLanguage;

    // 14. The game archive, else loose files only.
    VDisk = new CVDisk();
    const std::string archive = JoinPath(RootFolder, "quarn_00.dat");
    if (VDisk->Init(archive.c_str(), "quarn")) {
        LogPrint("virtual disk: archive \"%s\"", archive.c_str());
    } else if (VDisk->Init()) {
        LogPrint("virtual disk: loose files only");
    } else {
        StartupAssertion("VDisk->Init(fn, \"quarn\") || VDisk->Init()", __LINE__);
    }
    // Sound files are found as every data file is (and names from data that
    // would leave the game folder are refused the same way).
    SetSoundDisk(VDisk);

    // 15. The chosen mod; a name that is not one plain folder name would
    //     reach outside "mods" and is refused.
    if (opt.Misc.GameName[0]) {
        if (!CVDisk::IsValidModName(opt.Misc.GameName)) {
            LogPrint("mod \"%s\" refused: a mod name is one plain folder name below \"mods\"",
                     opt.Misc.GameName);
        } else if (!VDisk->MountMod(RootFolder, opt.Misc.GameName)) {
            StartupAssertion("VDisk->SubDisk->Init(fn, \"quarn\") || VDisk->SubDisk->Init()", __LINE__);
        } else {
            LogPrint("mod \"%s\" mounted", opt.Misc.GameName);
        }
    }

    // 16.
    if (!LoadColorRamp()) StartupAssertion("false", __LINE__);

    // 17. Window and device, at most two attempts; the second one on the
    //     default options (the option files are not rewritten).
    for (int attempt = 0;; ++attempt) {
        if (attempt == 2) StartupAssertion("false", __LINE__);
        const DisplayOptions& d = opt.Display;
        int screenW = 1024, screenH = 768;
        PlatformWindow::GetDesktopSize(&screenW, &screenH);
        ComputeWindowSize(d.Mode == DM_WINDOW, d.Size[0], d.Size[1], d.WindowedSize[0], d.WindowedSize[1],
                          d.TripleHead != 0, screenW, screenH, &Width, &Height);
        if (Window) {
            Window->SetProcedure(nullptr);
            delete Window;
        }
        Window = new PlatformWindow();
        Window->SetProcedure(&DApplication::WindowProcedure);
        if (HiddenWindow) {
            Window->CreateWithoutDisplay();
        } else {
            PlatformWindow::CreateParams params;
            params.title = Title;
            params.clientWidth = Width;
            params.clientHeight = Height;
            params.fullScreen = d.Mode != DM_WINDOW;
            params.bordered = screenH > Height;
            params.visible = false;
            std::string error;
            if (!Window->Create(params, &error)) {
                LogPrint("main window: %s", error.c_str());
                StartupAssertion("false", __LINE__);
            }
            LogPrint("main window: %s", PlatformWindow::VideoStartReport().c_str());
        }
        AppDeviceParams dp;
        dp.Null = HiddenWindow;
        dp.Adapter = static_cast<int>(d.Adapter);
        dp.Width = Width;
        dp.Height = Height;
        dp.Mode = static_cast<int>(d.Mode);
        dp.VSync = d.VSync != 0;
        dp.Flags = d.FlagBits();
        dp.TripleHead = static_cast<int>(d.TripleHead);
        dp.MeshQuality = static_cast<int>(d.MeshQuality);
        dp.TexQuality = static_cast<int>(d.TexQuality);
        dp.Gamma = d.Gamma;
        ++deviceCreations;
        if (!ForcedDeviceFailure() && AppCreateDevice(this, dp)) {
            LogPrint("device created: %d x %d", Width, Height);
            break;
        }
        LogPrint("device creation failed (attempt %d)", attempt + 1);
        AppReleaseDevice(this);
        Options::ResetToDefaults();
        // Still windowed on the retry: the program always runs in a window.
        opt.Display.Mode = DM_WINDOW;
        if (HiddenWindow) opt.Display = Options::Defaults.Display, opt.Display.Mode = DM_WINDOW;
    }

    // 18.
    if (!AppDeviceSupported(this)) {
        ShowBox("QUARN ERROR", "This version only works with video cards directly supporting DirectX 9",
                BoxButtons::Ok, BoxIcon::Stop);
        return false;
    }

    // 19.
    if (HiddenWindow) {
        Window->Show(false);
    } else {
        Window->Show(true);
        Window->Focus();
        auto* io = new CWaveIO();
        const WaveFormat format = MakePcmFormat(2, 44100, 16);
        // The Sound options' Driver picks one of the devices the system
        // lists; all zero (or a device no longer there) is the default one.
        const std::string device =
            ChooseSoundDevice(Options::Block.Sound.Driver, audio::Device::OutputNames());
        if (io->Init(Window, device.c_str(), format)) {
            WaveIO = io;
            ::WaveIO = io;
        } else {
            delete io;
            LogPrint("no sound device: running silent");
        }
        if (AppDeviceGlow(this)) EnableGlow(true);
        SystemCursorShown = true;
        SoftwareCursorHidden = false;
        int x = 0, y = 0;
        Window->GetCursorPos(&x, &y);
        SetMousePosition(x, y);
    }

    // Test hook: an input script for the window.
    if (const char* script = std::getenv("QUARN_INPUT_SCRIPT"); script && *script) {
        std::string error;
        if (Window->LoadInputScript(script, &error))
            LogPrint("input script \"%s\"", script);
        else
            LogPrint("input script refused: %s", error.c_str());
    }

    // Test hook: game time that follows frames, not the clock.
    if (const char* step = std::getenv("QUARN_FIXED_STEP"); step && *step) {
        char* end = nullptr;
        const long rate = std::strtol(step, &end, 10);
        if (*end == 0 && rate >= 1 && rate <= 1000) {
            FixedStepRate = int32_t(rate);
            LogPrint("fixed time step: 1/%ld s a frame", rate);
        } else {
            LogPrint("fixed time step refused: \"%s\" is not a whole number from 1 to 1000", step);
        }
    }

    // Test hook: the same random numbers on every run.
    if (const char* seed = std::getenv("QUARN_RANDOM_SEED"); seed && *seed) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(seed, &end, 10);
        if (*end == 0 && n <= 0xFFFFFFFFul) {
            Rand15Seed(uint32_t(n));
            LogPrint("random seed %lu", n);
        } else {
            LogPrint("random seed refused: \"%s\" is not a whole number", seed);
        }
    }

    // 20.
    TypedLength = -1;

    // 21.
    if (!Init() || !Start()) return false;
    // Which of the listed hooks of this program its start-up installed.
    if (CurrentHookProgram())
        for (const std::string& line : HookReport(CurrentHookProgram())) LogPrint("%s", line.c_str());

    // 22.
    uint32_t now = 0;
    LogLoadTime("ProcCmdLine", startMs, &now, false);
    State = 2;
    RestartTiming = true;
    Running = true;
    LogLoadTime("Application::Init", startMs, &now, false);
    LogSessionLoadTimes();
    LogUnindent();
    return true;
}

void DApplication::ShutdownSequence() {
    if (Running && FrameCosts.Counted > 0) FrameCosts.Log("");
    Running = false;
    if (Window) Window->SetWaitCursor(true);
    Shutdown();
    auto release = [](DAppFrame*& f) {
        if (f) f->Release();
        f = nullptr;
    };
    release(MBFrameB);
    release(MBFrameA);
    release(GlowBlur);
    release(GlowSource);
    release(Frame);
    release(CaptureFrameObj);
    release(WorkFrame);
    if (Cursors) {
        Cursors->Release();
        delete Cursors;
        Cursors = nullptr;
    }
    if (WaveIO) {
        if (::WaveIO == WaveIO) ::WaveIO = nullptr;
        delete WaveIO;
        WaveIO = nullptr;
    }
    FreeScreenshotSurface();
    AppReleaseDevice(this);
    SetSoundDisk(nullptr);
    delete VDisk;
    VDisk = nullptr;
    OnExit();
}

int RunProgram(DApplication* game, const char* commandLine) {
    Game = game;
    // SIGINT and SIGTERM end the running program through its pump; one whose
    // frame does not come back to the pump (stuck in the graphics driver)
    // is ended by the watchdog, which says so in the log.
    InstallTerminationSignals();
    const TerminationWatchdog watchdog(kTerminationGraceSeconds, [](int signal) {
        LogPrint("%s received: the program did not end within %d s and is ended now", TerminationSignalName(signal),
                 kTerminationGraceSeconds);
    });
    if (game->Init(nullptr, commandLine)) {
        game->Run();  // deletes the object
        return 0;
    }
    game->ShutdownSequence();
    delete game;
    Game = nullptr;
    return 0;
}
