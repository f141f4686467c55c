// The game object's frame, render order, input hooks, keys, typed commands,
// device-loss hooks, quitting, modal loops and the statistics line.
#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "basic/core/error.h"
#include "basic/core/memory.h"
#include "basic/files/options.h"
#include "basic/render/dspace.h"
#include "basic/sound/musicset.h"
#include "basic/sound/soundset.h"
#include "basic/sound/soundstream.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/particlesystem.h"
#include "engine/holes/sdistortion.h"
#include "game/game.h"
#include "game/ginterface.h"
#include "game/gview.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/waitscreen.h"
#include "gui/guicursors.h"
#include "gui/guispace.h"
#include "gui/text/dscreen.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "platform/signals.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "script/ruleset.h"
#include "script/scripthost.h"
#include "script/values.h"
#include "tactics/scene/tstep.h"
#include "universe/umission.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

// Runs one frame of the game, hands window messages to the right listener and holds the nested
// loops behind message boxes and the script debugger. Tick advances the view, interfaces and
// screens, and the render hooks draw them in layers. A key goes through OnMessage as a shortcut or
// through OnInput to the GUI layers. Close only raises Quitting; Tick or the debugger loop then
// acts on it, so a quit request unwinds the nested loops before the window is asked to close.
// ModalDepth, ModalDone, DebugStopped and Hold2DFrames are the state shared between these parts.
float WatchRefreshTimer = 0;

namespace {

// A dedicated server draws nothing: it runs one frame per battle step and
// sleeps the rest of each step instead of running frames without pause.
void PaceDedicatedFrame() {
    using Clock = std::chrono::steady_clock;
    // Set on the first call only, so the first frame waits one full step from that moment.
    static Clock::time_point next = Clock::now();
    const auto step =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(BattleStepSeconds()));
    // Advancing the planned time instead of counting from now keeps the rate steady: with a step
    // of 0.1 s and 0.03 s of work, the sleep is only the remaining 0.07 s.
    next += step;
    const Clock::time_point now = Clock::now();
    if (next > now)
        std::this_thread::sleep_until(next);
    else
        next = now;  // a long frame: the next one starts a step from now
}

// Key messages are compared with the modifier bits and the key code joined in one wParam, so a
// case matches only that exact combination.
constexpr uint64_t kShiftCtrl = KEYMOD_SHIFT | KEYMOD_CTRL;

// The list lives inside a function so that it exists as soon as the first handler is registered,
// even when that happens during static initialisation of another module.
std::vector<GGame::TypedCommandHandler>& TypedCommands() {
    static std::vector<GGame::TypedCommandHandler> handlers;
    return handlers;
}

void PumpDialogs() {
    if (DialogPump().Pump) DialogPump().Pump();
}

}  // namespace

void GGame::RegisterTypedCommand(TypedCommandHandler handler) { TypedCommands().push_back(handler); }

// ---- quitting ----

bool GGame::CanClose() {
    // Once quitting is settled the interfaces are not asked again, so none can take the decision
    // back.
    if (Quitting) return true;
    // Inactive interfaces have no say, and the first active one that refuses ends the questioning;
    // those after it are not asked.
    for (GInterface* m : GInterface::All())
        if (m->Active && !m->QueryClose()) return false;
    return true;
}

// Only raises the flag and returns; the next Tick does the closing. Callers may therefore use it
// from deep inside input handling without the window going away under them.
void GGame::Close() {
    if (CanClose()) Quitting = true;
}

// ---- the frame ----

void GGame::Tick(float dt) {
    ++FrameCount;
    GShellNeighbours& n = ShellNeighbours();
    // 1.
    if (Hold2DFrames > 0) --Hold2DFrames;
    // 2.
    if (Quitting) {
        // Inside a modal loop the quit only ends the innermost loop. RunModalLoop clears ModalDone
        // as it leaves, and the next frame of the loop around it sets it again, so two nested
        // boxes unwind one after the other before WM_CLOSE is posted at depth 0.
        if (ModalDepth > 0) {
            ModalDone = true;
        } else if (CanClose()) {
            State = 0;
            RestartTiming = true;
            if (Window) Window->PostMessage(WM_CLOSE);
        }
    }
    // 3.
    if (WaitShown) {
        if (WaitScreen) {
            // What the player saw of a long load: the animation frames.
            if (WaitScreen->CallsSinceStart > 1)
                LogPrint("wait screen: %d loading frames over %d loading steps", int(WaitScreen->FramesDrawn),
                         int(WaitScreen->CallsSinceStart));
            WaitScreen->FramesDrawn = 0;
            WaitScreen->LastFrame = -1;
            WaitScreen->Backdrop = false;
        }
        WaitShown = false;
    }
    // 4.
    if (SoundTrackMovie) {
        // The movie's position is counted from the summed frame times at 30 steps a second: 2.5 s
        // gives step 75. A true answer from PlaySoundTrackTo closes the program. The early return
        // keeps the world, the screens and the statistics still while the track is replayed.
        SoundTrackTime += dt;
        if (n.PlaySoundTrackTo && n.PlaySoundTrackTo(int(SoundTrackTime * 30))) Close();
        if (::EfxBase && ::EfxBase->SoundSet) ::EfxBase->SoundSet->Update(dt);
        return;
    }
    // 5.
    DeleteRetiredRuleSets();
    // 6.
    if (View) View->Tick(dt);
    // 7.
    if (HiddenWindow) {
        // The countdown runs only while above zero, so the launch happens once, on the frame that
        // crosses it: 0.1 s left and a dt of 0.25 s gives -0.15 and a launch, and later frames
        // skip the block until someone sets a new positive value.
        if (float* countdown = n.DedicatedRelaunchCountdown; countdown && *countdown > 0) {
            *countdown -= dt;
            if (*countdown <= 0 && n.LaunchDedicatedGame) n.LaunchDedicatedGame();
        }
        // The dedicated server's dialog is the only window.
        PumpDialogs();
        // Comes last in the frame so that the time spent on the view and the dialogs is taken off
        // the sleep.
        PaceDedicatedFrame();
        return;
    }
    // 8.
    GInterface::TickAll(dt);
    // 9. - 11.
    if (!HideOverlays) {
        // The GUI layers are ticked after the interfaces, and each pointer is tested again because
        // an earlier tick may have closed a screen.
        if (Screen) Screen->Tick(dt);
        if (GuiSpace) GuiSpace->Tick(dt);
        if (guiScreen::ActiveScreen) guiScreen::UpdateGuiScreen(dt);
    }
    // 12.
    if (DS)
        for (int i = 0; i < 9; ++i) FrameStats[i] = std::max<int32_t>(FrameStats[i], int32_t(DS->Stats.Counters[i]));
    // 13.
    if (FramesLastSecond != 0) {
        // FramesLastSecond is non-zero only on frames where a new count is ready. The line shows
        // the highest value of each counter since the last such frame, and the peaks then start
        // again from zero.
        DrawStatistics();
        std::fill(std::begin(FrameStats), std::end(FrameStats), 0);
    }
    // 14.
    if (!HideOverlays && TopScreen) TopScreen->Tick(dt);
    // 15. (The tool windows' events run once a frame.)
    PumpDialogs();
    WatchRefreshTimer -= dt;
    if (WatchRefreshTimer <= 0) {
        // The timer is set, not increased, so a frame of several seconds brings one refresh and
        // not a burst of them. As it starts at 0, the first frame to get here refreshes at once.
        WatchRefreshTimer = 0.5f;
        if (n.RefreshWatchWindows) n.RefreshWatchWindows();
    }
    // 16.
    TickValueCollector(dt);
    // Screens closed while a message box waited go once no modal loop runs.
    if (ModalDepth == 0) DeleteDeferredScreens();
}

void GGame::Render() {
    if (SoundTrackMovie || !View) return;
    // With TripleHead at 2 the whole view is rendered once per head, each time into that head's
    // viewport. Viewport 0 is put back afterwards because later drawing expects it.
    if (DS && DS->TripleHead == 2) {
        for (int head = 1; head <= 3; ++head) {
            DS->SetHeadViewport(head);
            View->Render();
        }
        DS->SetHeadViewport(0);
        return;
    }
    View->Render();
}

void GGame::PostRender() {
    if (!SoundTrackMovie && View) View->PostRender();
}

void GGame::Render2D() {
    if (SoundTrackMovie) return;
    const bool triple = DS && DS->TripleHead == 2;
    // Tick lowers the counter before this test: a value of 2 set ahead of a tick is 1 in that
    // frame, which skips the block, and 0 in the next, which draws it. The view's own 2D pass and
    // TopScreen are drawn even while the counter holds the rest back.
    if (Hold2DFrames == 0) {
        for (GInterface* m : GInterface::All())
            if (m->Active) m->Render();
        if (!HideOverlays && Screen) Screen->Render();
        // On three heads, everything from GuiSpace to the view's 2D pass goes to head 2. Screen is
        // drawn before the switch and TopScreen after the return to viewport 0, so moving a call
        // across these lines changes where it appears.
        if (triple) DS->SetHeadViewport(2);
        if (!HideOverlays && GuiSpace) GuiSpace->Render();
        for (GInterface* m : GInterface::All())
            if (m->Active) m->RenderAbove();
        if (!HideOverlays && guiScreen::ActiveScreen) guiScreen::RenderGuiScreen();
    }
    if (View) View->Render2D();
    if (triple) DS->SetHeadViewport(0);
    if (!HideOverlays && TopScreen) TopScreen->Render();
}

// ---- statistics ----

void GGame::DrawStatistics() {
    if (!ShowStats || !TopScreen) return;
    const unsigned particles = cParticleSystem::Instance ? unsigned(cParticleSystem::Instance->LiveCount) : 0u;
    char values[160];
    std::snprintf(values, sizeof values, "%3u     %5u      %5u      %5u      %5u      %5u      %9u    ",
                  unsigned(FramesLastSecond), unsigned(FrameStats[0]), unsigned(FrameStats[1]), particles,
                  unsigned(FrameStats[3]), unsigned(FrameStats[4]), unsigned(guiRender::DeviceMemory()));
    DScreen* s = TopScreen;
    // The old line is removed by its id before the new one is built; without this the entries
    // would pile up on TopScreen every second.
    s->Erase(kStatsId, kDScreenAllSubIds, true);
    s->ResetPen();
    s->pen.id = kStatsId;
    s->pen.size = 14;
    s->pen.align = 2;
    const float right = DS ? DS->RefRight : 1024.0f, top = DS ? DS->RefTop : 0.0f;
    s->pen.x = right - 2;
    s->pen.y = top + 1;
    // The width has to be measured after the pen size is set, since the box is cut to it. With
    // right at 1024 and a width of 400 the box runs from 620 to 1024, two units wider than the
    // text on either side.
    const float width = s->MeasureText(values);
    s->pen.color = Colour{0, 0, 0, 1};
    s->DrawBox(right - 4 - width, top, right, top + 16);
    s->pen.color = Colour{0.6f, 0.8f, 1.0f, 1.0f};
    s->Print(values);
    s->pen.x = right - 2;
    s->pen.y = top + 1;
    s->pen.color = Colour{0.3f, 0.4f, 0.5f, 1.0f};
    // The captions are printed from the same pen position as the values, and the blanks in each
    // string leave room for the other: the four at the end of the values take "free". A changed
    // column width in one string needs the matching change in the other.
    s->Print("fps       poly       line       prts       wrld       boxt           free");
}

bool GGame::AppendMemoryUsage() {
    uint64_t textureBytes = 0, meshBytes = 0;
    if (DS && DS->Device) {
        // The caches are flushed before their lists are walked, so the sums are taken from the
        // lists as the flush leaves them.
        DS->FlushCaches();
        for (DCacheItem* i = DS->Textures.First; i; i = i->CacheNext) textureBytes += i->CacheBytes();
        for (DCacheItem* i = DS->Meshes.First; i; i = i->CacheNext) meshBytes += i->CacheBytes();
    }
    // A negative figure is raised to 0 first; cast directly to an unsigned 64-bit number it would
    // turn into an enormous one.
    const uint64_t heap = uint64_t(std::max(GetHeapUsage(), int32_t(0)));
    const std::string path = std::string(RootFolder) + "memusage.log";
    FILE* f = std::fopen(path.c_str(), "a");
    if (!f) {
        LogPrint("memusage.log: \"%s\" cannot be opened for appending; no line written", path.c_str());
        return false;
    }
    // Cuts a byte count into groups of three digits for the log: 12345678 becomes 12, 345 and 678,
    // printed as " 12,345,678".
    auto split = [](uint64_t n, unsigned* a, unsigned* b, unsigned* c) {
        *a = unsigned(n / 1000000), *b = unsigned(n / 1000 % 1000), *c = unsigned(n % 1000);
    };
    unsigned t[3], m[3], h[3];
    split(textureBytes, &t[0], &t[1], &t[2]);
    split(meshBytes, &m[0], &m[1], &m[2]);
    split(heap, &h[0], &h[1], &h[2]);
    const int mission = ActMission ? ActMission->ID : 0;
    std::fprintf(f, "%03u   %3u,%03u,%03u  %3u,%03u,%03u  %3u,%03u,%03u\n", unsigned(mission), t[0], t[1], t[2], m[0],
                 m[1], m[2], h[0], h[1], h[2]);
    // The line is still buffered when fprintf returns, so a full disk may show up only when the
    // file is closed.
    const bool ok = std::fclose(f) == 0;
    if (!ok) LogPrint("memusage.log: the line could not be written");
    return ok;
}

// ---- keys ----

void GGame::ReloadSystemTexts() {
    RenderSuspended = false;
    if (!HiddenWindow && gvSpace && gvSpace->ScreenState() != 0) {
        // The open screen is put on the history before it closes, so that GoBack can return to it
        // once the texts have been read again.
        gvSpace->PushScreenHistory(gvSpace->ScreenState());
        gvSpace->CloseScreen();
        RestartTiming = true;
    }
    if (Universe) Universe->ReloadSystemTexts();
    if (gvSpace) gvSpace->GoBack();
}

bool GGame::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    GShellNeighbours& n = ShellNeighbours();
    if (message == WM_KEYDOWN) {
        switch (wParam) {
            case 0x78:  // F9: continue
            case 0x79:  // F10: step over
            case 0x7A:  // F11: step into (the break flag stays)
                // Clearing DebugStopped is what lets DebugBreakLoop return. When no script is
                // stopped these keys fall through to the interfaces like any other key.
                if (DebugStopped) {
                    DebugStopped = false;
                    if (wParam == 0x78 && n.SetDebugBreak) n.SetDebugBreak(false);
                    if (wParam == 0x79 && n.SetDebugStepOver) n.SetDebugStepOver(true);
                    RestartTiming = true;
                    return true;
                }
                break;
            case KEYMOD_CTRL | 'Q':
                Close();
                return true;
            case KEYMOD_CTRL | 'W':
                if (gvSpace && !gvSpace->StarMapEditor) {
                    // Fallback of the shell tests; zerith registers
                    // InstallConsole (script/console/console.cpp).
                    if (n.OpenWatchWindow)
                        n.OpenWatchWindow();
                    else
                        LogNotBuiltYet("watch window");
                    return true;
                }
                break;
            case kShiftCtrl | 'J':
                if (gvSpace) {
                    ReloadSystemTexts();
                    return true;
                }
                break;
            case kShiftCtrl | 'M':
                if (Universe && ActMission) {
                    AppendMemoryUsage();
                    return true;
                }
                break;
            case kShiftCtrl | 'O':
                // A toggle between two modes: mode 0 goes to 2, and any other mode goes to 0.
                if (Universe) Universe->SetTimeSpeed(Universe->Cal.speedMode == 0 ? 2 : 0);
                return true;
            case kShiftCtrl | 'X':
                if (gvSpace && gvSpace->Battle()) {
                    gvSpace->RebuildBattleParticles();
                    return true;
                }
                break;
            case kShiftCtrl | 0x77:  // F8
                ShowStats = !ShowStats;
                std::fill(std::begin(FrameStats), std::end(FrameStats), 0);
                if (TopScreen) TopScreen->Erase(kStatsId, kDScreenAllSubIds, true);
                return true;
            default:
                break;
        }
    }
    // Shortcuts whose condition did not hold arrive here too, so the interfaces still get the key.
    return GInterface::DispatchInput(message, wParam, lParam);
}

void GGame::PostMessageBox(const std::string& text) {
    const int64_t id = nextMessageBoxId_++;
    messageBoxTexts_.emplace_back(id, text);
    if (Window) Window->PostMessage(WM_USER, 0, id);
}

// Answers from the bits gathered in KeyModifiers and MouseButtons; any key outside the five listed
// counts as not held.
bool GGame::IsHeld(uint32_t vk) {
    switch (vk) {
        case VK_SHIFT:
            return (KeyModifiers & KEYMOD_SHIFT) != 0;
        case VK_CONTROL:
            return (KeyModifiers & KEYMOD_CTRL) != 0;
        case VK_MENU:
            return (KeyModifiers & KEYMOD_ALT) != 0;
        case VK_LBUTTON:
            return (MouseButtons & 1) != 0;
        case VK_RBUTTON:
            return (MouseButtons & 2) != 0;
        default:
            return false;
    }
}

bool GGame::OnInput(uint32_t message, uint64_t wParam, int64_t lParam) {
    // 1.
    if (!View || Hold2DFrames > 0) return false;
    // 2. The message carries the number of a queued text, never a pointer.
    if (message == WM_USER) {
        const auto it = std::find_if(messageBoxTexts_.begin(), messageBoxTexts_.end(),
                                     [&](const auto& e) { return e.first == lParam; });
        if (it == messageBoxTexts_.end()) {
            LogPrint("message box %lld: no such text queued; ignored", static_cast<long long>(lParam));
        } else {
            // The text is copied and its entry erased before the box opens. The modal loop runs
            // whole frames in which further texts may be queued or taken, which would make the
            // iterator invalid.
            const std::string text = it->second;
            messageBoxTexts_.erase(it);
            ModalMessageBox(text.c_str(), 0);
        }
    }
    // 3.
    if (GuiSpace && GuiSpace->HandleMessage(message, wParam, lParam)) return true;
    // 4.
    if (guiScreen::ActiveScreen) {
        // Translate puts the message into this object's ring and PumpGuiMessage takes it out again
        // for the active screen, so the two calls belong together in this order.
        Translate(message, wParam, lParam);
        if (guiScreen::PumpGuiMessage()) return true;
    }
    const bool session = SessionActive();
    // 5.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE && gvSpace && !session) {
        // In a battle, Escape suspends rendering and pauses the sounds; pressing it again changes
        // nothing here. Elsewhere it opens the in-game menu, provided there is a game screen.
        // Either way the key is used up, while in a session it is not handled here at all.
        if (gvSpace->Battle() && gvSpace->ScreenState() != 3) {
            if (!RenderSuspended) {
                if (::EfxBase && ::EfxBase->SoundSet) ::EfxBase->SoundSet->PauseAll(0, false);
                RenderSuspended = true;
            }
        } else {
            GShellNeighbours& n = ShellNeighbours();
            if (n.HasGameScreen && n.HasGameScreen() && n.OpenIngameMenu) n.OpenIngameMenu();
        }
        return true;
    }
    // 6., 7. Push to talk.
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && wParam == 0x20 && session) {
        GShellNeighbours& n = ShellNeighbours();
        const uint32_t player = n.OwnPlayerId ? n.OwnPlayerId() : 0;
        // The player id is sent lowest byte first, whatever the machine's byte order: 0x01020304
        // goes out as 04 03 02 01. The last byte is 1 for pressed and 0 for released.
        const uint8_t msg[7] = {0xD4, 0x07, uint8_t(player), uint8_t(player >> 8), uint8_t(player >> 16),
                                uint8_t(player >> 24), uint8_t(message == WM_KEYDOWN ? 1 : 0)};
        if (n.MultiplayerSend) n.MultiplayerSend(msg, 7);
        return true;
    }
    return false;
}

bool GGame::SelectDifficulty(int level) {
    // The level goes both to the running story, if there is a universe, and to the saved options.
    // A failed save is only logged; the new level still holds for this run.
    if (Universe) Story().DifficultyLevel = level;
    Options::Block.Misc.DifficultyLevel = uint32_t(level);
    if (!Options::Save(false, false, true, false)) LogPrint("the Misc option file could not be written");
    char text[32];
    std::snprintf(text, sizeof text, "DIFFICULTY LEVEL %d", level);
    GShellNeighbours& n = ShellNeighbours();
    // Fallback of the shell tests; zerith's RegisterScreens registers it
    // (RegisterGameScreenBase, screens/frame/gsbase.cpp).
    if (n.ShowFlashMessage)
        n.ShowFlashMessage(text);
    else
        LogPrint("%s (flash messages: not built yet)", text);
    return true;
}

bool GGame::OnTypedCommand(const char* text) {
    // The typed text ends with the closing Tab's byte (9): the word is what
    // comes before it.
    std::string word = text ? text : "";
    while (!word.empty() && uint8_t(word.back()) < 0x20) word.pop_back();
    static const char* const kWords[] = {"Q7", "Q8", "Q9"};
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(word.c_str(), kWords[i]) == 0) return SelectDifficulty(i + 1);
    // Handlers are asked in the order they were registered and the first to return true ends the
    // search. Each gets the word without its closing control bytes, so "Q8" plus a Tab arrives as
    // "Q8".
    for (TypedCommandHandler h : TypedCommands())
        if (h(word.c_str())) return true;
    GShellNeighbours& n = ShellNeighbours();
    if (guiScreen::ActiveScreen && n.ScreenTypedCommand)
        return n.ScreenTypedCommand(guiScreen::ActiveScreen, word.c_str());
    return false;
}

// ---- device loss ----

void GGame::OnDeviceLost() {
    // A multiplayer session keeps its sound when the device is lost. OnDeviceReset makes the same
    // test, so the two stay a pair.
    if (SessionActive()) return;
    DEfxBase* efx = ::EfxBase;
    if (efx && efx->SoundSet) efx->SoundSet->PauseAll(0, false);
    if (efx && efx->MusicSet && !efx->MusicSet->Paused) {
        if (efx->MusicSet->Player) efx->MusicSet->Player->Stop();
        // The flag is set even when there is no player, and OnDeviceReset restarts the music only
        // where it finds it set.
        efx->MusicSet->Paused = true;
    }
    if (gvSpace && gvSpace->PlayingBink()) gvSpace->SetBinkVolume(0);
}

void GGame::OnDeviceReset() {
    if (SessionActive()) return;
    DEfxBase* efx = ::EfxBase;
    if (efx && efx->MusicSet && efx->MusicSet->Paused) {
        if (efx->MusicSet->Player) efx->MusicSet->Player->Play(DSBPLAY_LOOPING);
        efx->MusicSet->Paused = false;
    }
    if (gvSpace && gvSpace->PlayingBink()) {
        const SoundOptions& s = Options::Block.Sound;
        // The option level is scaled to the movie's volume range: 0.5 gives 14000. A movie without
        // sound, or sound switched off, gets 0.
        gvSpace->SetBinkVolume(gvSpace->BinkHasSound() && s.Enabled ? int(s.Levels[1] * 28000) : 0);
    }
}

// ---- a window of another size ----

// The device's back buffer has the window's new size (ApplyWindowSize): the
// views take the field of view of the new shape, the post effects their
// frames again, and the screens are laid out for it.
void GGame::OnWindowResized() {
    if (DEfxBase* efx = ::EfxBase) efx->ChooseFieldOfView(DS ? DS->Aspect : 4.0f / 3.0f);
    if (KeepPostEffects) ::KeepPostEffects();
    if (gvSpace) gvSpace->RelayoutScreen();
}

// ---- modal loops ----

int GGame::RunModalLoop() {
    // The depth is raised before the first frame because Tick reads it: above zero, a quit ends
    // this loop instead of the program, and deferred screens are kept, as one of them may still be
    // on the call stack.
    ++ModalDepth;
    ModalResult = 0;
    while (!ModalDone && PumpMessages()) {
        PumpDialogs();
        RunFrame();
    }
    --ModalDepth;
    // The result is 0 unless something sets ModalResult during the loop, so a loop ended by
    // quitting or by PumpMessages returning false normally gives 0.
    const int result = ModalResult;
    ModalDone = false;
    return result;
}

int GGame::ModalMessageBox(const char* text, int kind) {
    GShellNeighbours& n = ShellNeighbours();
    if (!n.HasGameScreen || !n.HasGameScreen() || !n.OpenMessageBox)
        ReportAssertion("GSBase::Instance", __FILE__, __LINE__);
    n.OpenMessageBox(text, kind);
    return RunModalLoop();
}

void GGame::DebugBreakLoop(const char* text1, const char* text2) {
    // A program on its way out runs the rest of the script without stops.
    if (Quitting) return;
    GShellNeighbours& n = ShellNeighbours();
    // Step over is switched off at each stop, so it lasts only from one F10 to the next stop.
    if (n.SetDebugStepOver) n.SetDebugStepOver(false);
    DebugStopped = true;
    if (n.FocusConsole) n.FocusConsole();
    auto print = [&](int style, const char* text) {
        if (n.ConsolePrint)
            n.ConsolePrint(style, text);
        else
            LogPrint("%s", text);
    };
    if ((text1 && text1[0]) || (text2 && text2[0])) {
        print(0x10000, std::string(101, '-').c_str());
        if (text1 && text1[0]) print(0, text1);
        if (text2 && text2[0]) print(0x800000, text2);
    }
    print(0x10000, kDebugStoppedLine);
    // Messages only: the picture stands still until F9, F10 or F11. The
    // wait never blocks for long, so that an input script moves on, and a
    // quit request (Ctrl+Q, the window's close button, a termination
    // signal) ends the stop; the program then closes from the main loop,
    // never from inside the stopped script.
    while (DebugStopped && !Quitting && Window) {
        if (PendingTerminationSignal() != 0) break;
        Window->BeginTurn();
        WinMsg msg;
        bool any = false;
        // Both flags are tested again before each message is taken. After F10 the remaining
        // messages stay in the queue for the main loop.
        while (DebugStopped && !Quitting && Window->PeekMessage(&msg)) {
            any = true;
            if (msg.message == WM_QUIT) {
                Quitting = true;
                // The quit message taken here is posted again, because the outer message loop has
                // to see it as well to end.
                Window->PostQuitMessage(int(msg.wParam));
            } else if (msg.message == WM_CLOSE) {
                // Goes through Close, so an active interface can still refuse; the stop then
                // continues.
                Close();
            } else if (msg.message != WM_NULL) {
                TranslateInput(msg);
            }
        }
        PumpDialogs();
        // Sleeps only when the queue was empty, which spares the processor while waiting and
        // delays a key by about 10 ms at most.
        if (!any) SDL_Delay(10);
    }
    // Still set here means that the loop ended by a quit, a termination signal or the lack of a
    // window, and not by a debugger key.
    if (DebugStopped) LogPrint("script debugger: the stop ends, the program closes");
    DebugStopped = false;
}
