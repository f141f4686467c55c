// The world view's frame: the world-state machine, the camera-target rules,
// the zoom in and out, and drawing.
#include <cstring>

#include <algorithm>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/video/binkplayer.h"
#include "basic/render/dspace.h"
#include "basic/sound/musicset.h"
#include "engine/effects/defxbase.h"
#include "game/game.h"
#include "game/ginterface.h"
#include "game/neighbours.h"
#include "game/worldview/dfadeoverlay.h"
#include "game/worldview/gvdialogs.h"
#include "game/worldview/gvsession.h"
#include "game/worldview/gvbriefing.h"
#include "game/worldview/gvspace.h"
#include "net/session/gserver.h"
#include "script/ruleset.h"
#include "tactics/movie/tmovie.h"
#include "script/vars.h"
#include "universe/uentity.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

// The states of the flight in (2 to 8, galaxy to system) and out (32 to 35, system to galaxy),
// which Tick speeds up for a fast transition. The battle zooms, 10 and 31, are not among them and
// keep their normal speed.
bool FastState(int s) { return (s >= 2 && s <= 8) || (s >= 32 && s <= 35); }

// A system counts as its own system. Null comes back for a null entity and for one with no system
// among its ancestors.
UEntity* SystemOf(UEntity* e) {
    if (!e) return nullptr;
    if (e->typeId == kUSystem) return e;
    return e->FindAncestorByType(kUSystem);
}

bool IsHubOrInHub(UEntity* e) { return e && (e->typeId == kUQuarn || e->FindAncestorByType(kUQuarn)); }

// Runs the story's rules for the named event with an empty argument tree; an empty name or a
// missing Universe makes it do nothing.
void FireStoryEvent(const char* name) {
    if (!Universe || !name[0]) return;
    VarTree args;
    cRuleSet::FireEvent(Universe->Story.Rules, &args, name);
}

void FrameBroken(const char* file, int line) { ReportAssertion("false", file, line); }

}  // namespace

// Only records the request; Tick and the target rules carry it out over the following frames. A
// null target means the Universe, that is the galaxy view. enterOnArrival is cleared here, so a
// caller that wants the location entered has to set it after this call. An arrival event still
// waiting from an earlier request is dropped.
bool GVSpace::CameraGoTo(UEntity* target, bool fast, const char* event) {
    cameraTarget = target ? target : Universe;
    fastTransitions = fast;
    enterOnArrival = false;
    targetFocused = false;
    arrivalEventPending = false;
    CopyEventName(arrivalEventName, target || event ? event : nullptr);
    return true;
}

// One frame: queued actions first, then the last arrival's event, the story, the fade, the state
// loop, the network session and the music. Arrival flags are raised further down than they are
// tested, so an arrival's event fires one tick later.
void GVSpace::Tick(float dt) {
    if (!nextFrame_.empty()) {
        std::vector<std::function<void()>> actions;
        // Swapping the list out lets an action queue another one without disturbing this loop; the
        // new one runs in the next tick.
        actions.swap(nextFrame_);
        for (auto& a : actions) a();
    }
    if (TheGame && TheGame->FramesLastSecond) LogPrint("%d frames in the last second", TheGame->FramesLastSecond);
    // A frame of 0.016 s counts as 0.32 s. The scaled value also reaches the fade and the other
    // steps below that take dt.
    if (fastTransitions && FastState(worldState)) dt *= 20;
    if (arrivalEventPending) {
        arrivalEventPending = false;
        if (arrivalEventName[0]) {
            char name[kEventNameMax + 1];
            // The name is copied and the member cleared before the rules run, so a CameraGoTo made
            // by them can store a new event name without it being wiped here.
            std::memcpy(name, arrivalEventName, sizeof name);
            arrivalEventName[0] = 0;
            FireStoryEvent(name);
        }
    }
    // States 2 to 7 set this again from their scene's view parameter; in the other states it stays
    // 0 and Render draws no zoom frame.
    zoomFrameSize = 0;
    if (Universe) Story().Tick();
    // Raised by state 31 and used up one tick later, after the story's own tick. On success the
    // video plays first and episodeEndAfterVideo carries the rest over; otherwise the main menu
    // comes up and the episode ends at once.
    if (episodeEndPending) {
        episodeEndPending = false;
        if (Story().MissionSucceeded) {
            PlayBink("09", nullptr, nullptr);
            episodeEndAfterVideo = true;
        } else {
            ShowMainMenu();
            Story().EndEpisode();
            Story().State = 0;
        }
    }
    if (fade) fade->Step(dt);
    // A pending state waits until the fade is complete, with intensity exactly 1. It then takes
    // over and the fade drops to 0 in the same step, without fading back.
    if (pendingWorldState && fade && fade->Intensity == 1) {
        worldState = pendingWorldState;
        pendingWorldState = 0;
        fade->Intensity = fade->TargetIntensity = 0;
    }
    // A hub, or anything inside one, is reached without a camera flight: it is entered at once if
    // asked for, and the request counts as arrived. EnterLocation comes before ClearTarget because
    // it still needs cameraTarget.
    if (cameraTarget && cameraTarget != Universe && IsHubOrInHub(cameraTarget)) {
        if (enterOnArrival) EnterLocation(cameraTarget);
        ClearTarget();
        arrivalEventPending = true;
    }
    // Marks the music as not yet stepped in this frame; the block at the end of Tick updates it
    // only if nothing has set the flag by then.
    if (::EfxBase && ::EfxBase->MusicSet) ::EfxBase->MusicSet->Updated = false;
    musicUpdates = 0;
    // The state loop: a changed state runs again at once with dt 0.
    for (int guard = 0; guard < 64; ++guard) {
        const int before = worldState;
        RunState(dt);
        if (worldState == before) break;
        LogPrint("world view: world state %d", worldState);
        // The frame's time was spent by the first pass, so a follow-up state must not spend it
        // again. The guard of 64 passes ends the loop should states keep changing into one
        // another.
        dt = 0;
    }
    // The session drains what it received every frame; the host then sends
    // its bundles.
    if (gMulti) gMulti->Tick(dt);
    if (gServer) gServer->FlushBundles();
    TickMultiplayerState();
    RunPlayerConsoleLines();
    DMusicSet* music = ::EfxBase ? ::EfxBase->MusicSet : nullptr;
    if (!music || !music->Updated) {
        if (music) {
            music->Update(dt);
            music->Updated = true;
        }
        // Counted, with its step, even when there is no music set to update.
        ++musicUpdates;
        musicStep = dt;
    }
}

// State 1, the galaxy view. No target means an idle frame, and the Universe as target means the
// camera is already there, so it counts as arrived. Anything else starts the flight into the
// target's system.
void GVSpace::GalaxyTargetRule(float dt) {
    if (!cameraTarget) {
        fastTransitions = false;
        if (galaxy) galaxy->Process(dt);
    } else if (cameraTarget == Universe) {
        ClearTarget();
        arrivalEventPending = true;
        fastTransitions = false;
        if (galaxy) galaxy->Process(dt);
    } else {
        ZoomIn();
    }
}

// State 9, the system view, moves one stage per frame towards cameraTarget. The target stays set
// across states until it is reached: one in another system leads out through 32, 33, 34 and 35 to
// state 1, in through 2 to 8, and back here, where its location is focused.
void GVSpace::SystemTargetRule(float dt) {
    // A frame with nothing left to fly to. Universe time and dialogs advance only on this path, so
    // both stand still while the camera flies to a location.
    auto idle = [&] {
        if (Universe) Universe->AdvanceTime(dt);
        fastTransitions = false;
        TickWorldViewDialogs(dt);
        if (aSystem) aSystem->Process(dt);
    };
    if (!cameraTarget) return idle();
    // The target is the system on screen: the view centres on it and the request has arrived, with
    // no change of state.
    if (cameraTarget == uSystem) {
        if (aSystem) aSystem->FocusCentre(0.5f);
        arrivalEventPending = true;
        ClearTarget();
        return idle();
    }
    if (cameraTarget == Universe || SystemOf(cameraTarget) != uSystem) return ZoomToLocation();
    // Something in this system that is no location cannot be focused; the request is dropped
    // without raising the arrival event.
    if (!cameraTarget->IsKindOf(kULocation)) {
        ClearTarget();
        return idle();
    }
    // The flight is started once per request, and again if the system view has meanwhile focused
    // something else.
    if (!targetFocused || !aSystem || aSystem->FocusedLocation() != cameraTarget) {
        if (aSystem) aSystem->FocusLocation(cameraTarget, 0.5f);
        targetFocused = true;
        if (aSystem) aSystem->Process(dt);
        return;
    }
    if (!aSystem->CameraDone()) {
        aSystem->Process(dt);
        return;
    }
    // The request was only to look at the location, so it ends here; with enterOnArrival set,
    // ZoomIn goes on to start the battle.
    if (!enterOnArrival) {
        arrivalEventPending = true;
        ClearTarget();
        return idle();
    }
    ZoomIn();
}

// One step of the battle scene with the engine movie's hooks around it: a
// movie being recorded opens the frame the scene is about to play and
// records it after; one being played ticks its overlay and camera stream.
static void StepBattle(GVBattleScene* scene, float dt) {
    if (CurrentMovie && CurrentMovie->Recording) CurrentMovie->NextFrame();
    scene->Process(dt);
    if (CurrentMovie) {
        if (CurrentMovie->Recording)
            CurrentMovie->RecordFrame();
        else
            CurrentMovie->TickPlayback(dt);
    }
}

// State 14. A leave request goes before a camera target, and either one may end the frame before
// the battle is stepped.
void GVSpace::BattleFrame(float& dt) {
    if (!tScene) return;
    // The way out by jump: state 30 plays the jump's camera move, then state 25 the wormhole.
    if (tScene->LeaveRequested()) {
        ClearTarget();
        tScene->StartJumpOut();
        SetScreen(6, false);
        worldState = 30;
        return;
    }
    if (cameraTarget) {
        const bool inScene =
            std::find(uScene.begin(), uScene.end(), cameraTarget) != uScene.end();
        // A target already in this scene has been reached, but only if it was to be entered. Any
        // other target, also one in the scene without enterOnArrival, leaves the battle, and the
        // target stays set for the system view to follow.
        if (enterOnArrival && inScene) {
            ClearTarget();
            arrivalEventPending = true;
        } else {
            ZoomToLocation();
            return;
        }
    }
    // The flag holds for this one step and is taken back right after it, so the steps made in
    // other states do not see it.
    tScene->SetLobbyFlag(overlayState == 60 && tScene->SelectionEmpty());
    StepBattle(tScene, dt);
    tScene->SetLobbyFlag(false);
    if (auto update = ShellNeighbours().UpdateCountdownBox) update(dt);
    // Dialogs wait while the battle is frozen or paused; the countdown box above is updated either
    // way.
    if (!tScene->Frozen() && !tScene->Paused()) TickWorldViewDialogs(dt);
}

// One step of the current state. A case moves on by setting worldState, and Tick's loop then runs
// the new state in the same frame. A missing scene counts as finished, so the chain of states goes
// on without it instead of hanging.
void GVSpace::RunState(float& dt) {
    switch (worldState) {
        case 1:
            GalaxyTargetRule(dt);
            break;
        case 2:
        case 3:
            // State 2 flies the galaxy camera and state 3 waits for the expansion. The next scene
            // is told to move in before the state changes, so its first pass in state 4 already
            // has a flight to process.
            if (galaxy) {
                galaxy->Process(dt);
                zoomFrameSize = galaxy->ViewParameter();
            }
            if (worldState == 2 && (!galaxy || galaxy->CameraDone())) {
                if (galaxy) galaxy->Expand();
                worldState = 3;
            } else if (worldState == 3 && (!galaxy || galaxy->ExpandDone())) {
                if (outerNebula) outerNebula->MoveIn();
                worldState = 4;
            }
            break;
        case 4:
        case 5:
        case 6:
        case 7: {
            // States 4 and 5 use the outer nebula, 6 and 7 the inner one. In each pair the even
            // state flies the camera and the odd one expands: 4 to 5 to 6 to 7, then 8.
            GVNebulaScene* n = worldState <= 5 ? outerNebula : innerNebula;
            if (n) {
                n->Process(dt);
                zoomFrameSize = n->ViewParameter();
            }
            const bool moving = worldState == 4 || worldState == 6;
            if (moving && (!n || n->CameraDone())) {
                if (n) n->Expand();
                ++worldState;
            } else if (!moving && (!n || n->ExpandDone())) {
                if (worldState == 5) {
                    if (innerNebula) innerNebula->MoveIn();
                    worldState = 6;
                } else {
                    if (aSystem) aSystem->ViewAll();
                    worldState = 8;
                }
            }
            break;
        }
        case 8:
            if (aSystem) aSystem->Process(dt);
            if (!aSystem || aSystem->CameraDone()) {
                worldState = 9;
                SetScreen(2, false);
            }
            break;
        case 9:
            SystemTargetRule(dt);
            break;
        case 10:
            if (aSystem) aSystem->Process(dt);
            if (!aSystem || aSystem->CameraDone()) {
                // The battle camera is synchronised while the system view is still the one drawn;
                // from state 13 on Render draws the battle scene.
                if (tScene) tScene->SyncCamera();
                if (aSystem && !uScene.empty()) aSystem->MarkEntered(uScene.front());
                worldState = 13;
            }
            break;
        case 13:
            if (tScene) StepBattle(tScene, dt);
            if (!tScene || !tScene->CameraMoveRunning()) {
                // An overlay that is already up keeps its screen. State 15 makes no such test and
                // brings up the battle screen regardless.
                if (!overlayState) SetScreen(battleScreen, false);
                worldState = 14;
                // Scripts start only once the opening camera move is over.
                if (tScene) tScene->EnableScripts();
            }
            break;
        case 14:
            BattleFrame(dt);
            break;
        case 15:
            if (tScene) StepBattle(tScene, dt);
            if (!tScene || !tScene->CameraMoveRunning()) {
                SetScreen(battleScreen, false);
                worldState = 14;
                if (tScene) tScene->EnableScripts();
            }
            break;
        case 16:
        case 60:
            break;  // the music is updated after the loop
        case 17:
            // Entry into a battle straight from the galaxy view: the location is entered once the
            // expansion is done, and state 13 follows without the system view's state 10.
            if (galaxy) galaxy->Process(dt);
            if (!galaxy || galaxy->ExpandDone()) {
                if (!uScene.empty()) EnterLocation(uScene.front());
                if (tScene) tScene->SyncCamera();
                worldState = 13;
            }
            break;
        case 25:
            if (wormhole) wormhole->Process(dt);
            if (!wormhole || wormhole->TravelTime >= 5) {
                delete wormhole;
                wormhole = nullptr;
                LeaveScreen();
                // Success is set before QuitMission, so the mission is quit as a won one.
                Story().MissionSucceeded = true;
                Story().QuitMission();
            }
            break;
        case 30:
            if (tScene) StepBattle(tScene, dt);
            if (!tScene || !tScene->CameraMoveRunning()) {
                LeaveScreen();
                // The scene made here is deleted by state 25 once its travel time reaches 5.
                wormhole = MakeWormholeScene();
                worldState = 25;
                SetScreen(6, false);
            }
            break;
        case 31:
            if (tScene) StepBattle(tScene, dt);
            if (!tScene || !tScene->CameraMoveRunning()) {
                if (tScene) tScene->FinishLeave();
                EndBattle();
                if (aSystem) aSystem->ShowAllAndZoomToSelected();
                // In story state 5 the mission is closed here. A won mission 0 without a game name
                // in the options only raises episodeEndPending, and the next Tick handles the
                // episode's end; every other case quits the mission and shows screen 4.
                if (Story().State == 5) {
                    const bool modded = Options::Block.Misc.GameName[0] != 0;
                    if (!modded && Story().ActMission == 0 && Story().MissionSucceeded) {
                        episodeEndPending = true;
                    } else {
                        Story().QuitMission();
                        SetScreen(4, false);
                    }
                } else if (screenState == 3) {
                    // Only the battle screen is replaced by the system screen; another screen that
                    // is already up stays.
                    SetScreen(2, false);
                }
                worldState = 9;
            }
            break;
        case 32:
            if (aSystem) aSystem->Process(dt);
            if (!aSystem || aSystem->CameraDone()) {
                // The system scene must last until its camera has finished, since state 32 still
                // draws it.
                DropSystemScene();
                if (innerNebula) innerNebula->ResetAndFlyToCentre();
                worldState = 33;
            }
            break;
        case 33:
        case 34: {
            // A reference to the member itself, so setting n to null below clears innerNebula or
            // outerNebula. ZoomIn and ZoomToLocation test those members to decide whether to build
            // new scenes.
            GVNebulaScene*& n = worldState == 33 ? innerNebula : outerNebula;
            if (n) n->Process(dt);
            if (!n || n->CameraDone()) {
                delete n;
                n = nullptr;
                if (worldState == 33) {
                    if (outerNebula) outerNebula->ResetAndFlyToCentre();
                    worldState = 34;
                } else {
                    if (galaxy) {
                        // uSystem is still needed for this flight, which is why it is cleared only
                        // at the end of state 35.
                        galaxy->FlyTo(uSystem, true);
                        galaxy->ReturnToDefault();
                    }
                    worldState = 35;
                }
            }
            break;
        }
        case 35:
            if (galaxy) galaxy->Process(dt);
            if (!galaxy || galaxy->CameraDone()) {
                uSystem = nullptr;
                SetScreen(1, false);
                worldState = 1;
            }
            break;
        case 40:
            if (aSystem) aSystem->Process(dt);
            if (briefingPlayer) briefingPlayer->Tick(dt);
            // Without a player the briefing reports finished at once.
            if ((!briefingPlayer || briefingPlayer->Finished()) && !briefingEditorOn) EndBriefing(true);
            break;
        case 50:
            SetLegacyCursorVisible(false);
            if (intro) intro->Process(dt);
            if (!intro || intro->Finished()) IntroFinished();
            break;
        case 51:
            if (bink) {
                bink->Update(dt);
                if (bink->Finished) StopBink(true);
            } else {
                // A missing video ends the state just as a finished one does.
                StopBink(true);
            }
            break;
        case 52:
            // The script's finish flag ends the movie at the next tick.
            if (movie && !movie->Finished())
                movie->Tick(dt);
            else
                EndMovie();
            break;
        default:
            break;
    }
}

// Starts the flight one level down, from the galaxy (1) to a system or from a system (9) into a
// battle; in any other state it does nothing. cameraTarget must lie in a system for the first and
// be a location for the second, else an assertion is reported.
void GVSpace::ZoomIn() {
    if (worldState == 1) {
        uSystem = SystemOf(cameraTarget);
        if (!uSystem) FrameBroken(__FILE__, __LINE__);
        // The scenes of the whole flight are prepared before it starts; nebulae that already exist
        // are used again.
        if (!outerNebula) outerNebula = MakeNebulaScene(uSystem, 0);
        if (!innerNebula) innerNebula = MakeNebulaScene(uSystem, 1);
        MakeSystemFor(uSystem);
        if (galaxy) galaxy->FlyTo(uSystem, false);
        SetScreen(6, false);
        worldState = 2;
    } else if (worldState == 9) {
        if (!cameraTarget || !cameraTarget->IsKindOf(kULocation)) FrameBroken(__FILE__, __LINE__);
        if (aSystem) aSystem->FocusObject(cameraTarget);
        // The battle is started while state 10 still draws the system view, so that its camera can
        // be synchronised when the zoom ends.
        if (!StartBattle()) FrameBroken(__FILE__, __LINE__);
        SetScreen(6, false);
        worldState = 10;
    }
}

// Starts the flight one level up, from a system (9) towards the galaxy or from a battle (14 or 30)
// back to its system; other states are left alone. cameraTarget is not touched, so the target
// rules can go on to it afterwards.
void GVSpace::ZoomToLocation() {
    if (worldState == 9) {
        // States 33 and 34 fly back through both nebulae, so any that is missing is built first.
        if (!outerNebula) outerNebula = MakeNebulaScene(uSystem, 0);
        if (!innerNebula) innerNebula = MakeNebulaScene(uSystem, 1);
        if (aSystem) aSystem->ResetView();
        SetScreen(6, false);
        worldState = 32;
    } else if (worldState == 14 || worldState == 30) {
        if (tScene) {
            tScene->ClearLeaveRequest();
            tScene->StartLeaveCamera();
        }
        // Ends the Esc pause, which the battle scene reads through its WorldViewPaused hook.
        if (Game) Game->RenderSuspended = false;
        if (!(Game && Game->HiddenWindow)) CloseScreen();
        worldState = 31;
    }
}

void GVSpace::Render() {
    // Under these screens nothing of the world is drawn, the zoom frame included.
    if (screenState == 4 || screenState == 5 || screenState == 20 || screenState == 21 || screenState == 22) return;
    // An overlay decides what is drawn in place of the world state, which keeps its own value
    // underneath.
    const int s = overlayState ? overlayState : worldState;
    switch (s) {
        case 1: case 2: case 3: case 17: case 35:
            if (galaxy) galaxy->Render();
            break;
        case 4: case 5: case 34:
            if (outerNebula) outerNebula->Render();
            break;
        case 6: case 7: case 33:
            if (innerNebula) innerNebula->Render();
            break;
        case 8: case 9: case 10: case 32: case 40:
            if (aSystem) aSystem->Render();
            // The briefing's figures, boxes and grain lie on the system.
            if (s == 40 && briefingPlayer) briefingPlayer->Render();
            break;
        case 13: case 14: case 15: case 30: case 31:
            if (tScene) tScene->Render();
            // A played engine movie's overlay over the battle.
            if (tScene && CurrentMovie) CurrentMovie->RenderOverlay();
            break;
        case 16: case 60:
            if (tScene) tScene->RenderBehindMenu();
            break;
        case 25:
            if (wormhole) wormhole->Render();
            break;
        case 50: case 53:
            if (intro) intro->Render();
            break;
        case 51:
            if (bink) bink->Render();
            break;
        case 52:
            if (movie) movie->Render();
            break;
        default:
            break;
    }
    if (zoomFrameSize > 0) DrawZoomFrame();
}

void GVSpace::DrawZoomFrame() {
    // Four L-shaped strokes in the 1024 x 768 virtual screen, scaled about
    // its centre.
    static const float strokes[][6] = {{0, 200, 0, 0, 200, 0},
                                       {1024, 200, 1024, 0, 824, 0},
                                       {0, 568, 0, 768, 200, 768},
                                       {1024, 568, 1024, 768, 824, 768}};
    DSpace* ds = Device;
    if (!ds) return;
    const float v = zoomFrameSize;
    const float sx = float(ds->Width) / 1024.0f, sy = float(ds->Height) / 768.0f;
    // The offset keeps the frame centred. With v = 0.5 it is 256 and 192, so the stroke point (0,
    // 200) lands on (256, 292), and on a 1280 x 960 device on (320, 365).
    const float ox = (1 - v) * 0.5f * 1024, oy = (1 - v) * 0.5f * 768;
    // Room for four lines of four floats. The four strokes give eight lines, drawn in two batches
    // of four.
    float seg[16];
    int n = 0;
    for (const auto& st : strokes)
        for (int k = 0; k < 2; ++k) {
            seg[n * 4 + 0] = (ox + st[k * 2] * v) * sx;
            seg[n * 4 + 1] = (oy + st[k * 2 + 1] * v) * sy;
            seg[n * 4 + 2] = (ox + st[k * 2 + 2] * v) * sx;
            seg[n * 4 + 3] = (oy + st[k * 2 + 3] * v) * sy;
            if (++n == 4) {
                DrawFlatLines(ds, seg, n, 0xFF00B6EDu);
                n = 0;
            }
        }
    // Draws a batch that is not full; with eight lines none is left over, but another number of
    // strokes could leave one.
    if (n) DrawFlatLines(ds, seg, n, 0xFF00B6EDu);
}

void GVSpace::Render2D() {
    const int s = overlayState ? overlayState : worldState;
    (void)s;  // the briefing overlay (state 40) belongs to the briefing player
    // The battle's countdown box is the battle screen's to draw, under its
    // panels and only while that screen shows: a screen over the battle
    // (save, load, options) covers it.
    if (fade) fade->Render();
}

void GVSpace::PostRender() {
    // Runs whenever a battle scene exists, whatever state or overlay is being drawn.
    if (tScene) tScene->PostRender();
}
