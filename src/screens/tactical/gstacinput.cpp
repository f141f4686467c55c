// What the battle screen does with the mouse and the keys: the pointer
// pick and the order it offers, clicks, drags and the double click, the
// key tables, placements, giving orders to the selection, the selection
// operations the panels and scripts share, the number groups and the cheat
// words. Keys no table takes become named events of the story's rules.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/render/dspace.h"
#include "game/neighbours.h"
#include "screens/frame/gingamemenu.h"
#include "screens/tactical/gstaccmdbar.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/debug/tacdebug.h"
#include "game/game.h"
#include "game/worldview/gvspace.h"
#include "platform/window/window.h"
#include "screens/tactical/lists/gstacenemydevices.h"
#include "screens/tactical/panels/manualpanel.h"
#include "screens/tactical/panels/repairpanel.h"
#include "screens/tactical/panels/objectivespanel.h"
#include "screens/tactical/panels/panelsupport.h"
#include "screens/tactical/lists/gstacenemyshiplist.h"
#include "screens/tactical/lists/gstacenemyshippanel.h"
#include "screens/tactical/lists/gstacownshiplist.h"
#include "screens/frame/gdialogwnd.h"
#include "screens/frame/gtutorialwnd.h"
#include "script/dialogs/cdialogs.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "tactics/gates/tgate.h"
#include "tactics/orders/tcommand.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

namespace {

constexpr int kBack = 0x08, kTab = 0x09, kEnter = 0x0D, kShift = 0x10, kPause = 0x13, kEsc = 0x1B, kSpace = 0x20;
constexpr int kUp = 0x26, kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E, kNumpad0 = 0x60;
// Modifier bits lie above the key value, so a key with its modifiers is one number that can be
// tested by range: Ctrl+1 is 0x20031, Shift+1 is 0x10031.
constexpr int kS = 0x10000, kC = 0x20000;  // Shift, Ctrl in a key code

int PlayerRace() { return Universe ? Universe->PlayersRace : -1; }
bool Multiplayer() { return NetInSession() || (tScene && tScene->Multiplayer); }
float Distance(const guiPoint& a, const guiPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }
double BattleClock() { return tScene ? tScene->Time : 0.0; }
bool DetectedByPlayer(const TShip* s) {
    const int r = PlayerRace();
    return r >= 0 && r < kShipRaces && s->Detected[r];
}
TGate* AsGate(Vars* v) {
    // Compares addresses only, so a pointer to a ship, a squadron or a gate no longer in the list
    // gives null without being read.
    if (!v || !tScene) return nullptr;
    for (TGate* g : tScene->GateList)
        if (static_cast<Vars*>(g) == v) return g;
    return nullptr;
}
// The side the player's groups belong to: the player's slot in a
// multiplayer battle, else the player's race.
int PlayerSide() {
    TNetLink* link = GetTNetLink();
    if (link && link->InSession() && link->LocalPlayerSlot() >= 0) return link->LocalPlayerSlot();
    return PlayerRace();
}
void RaiseStoryEvent(const char* name) {
    if (Universe && Universe->Story.Rules) cRuleSet::FireEvent(Universe->Story.Rules, nullptr, name);
}
// The camera rig takes the player's hand: its motions ease from where
// they stand.
void PrepareRig() {
    if (!tScene) return;
    CameraRig& rig = tScene->Camera;
    for (CamMotion* m : {&rig.OrbitMotion, &rig.TargetMotion, &rig.RollMotion, &rig.EyeMotion, &rig.FreeAngles})
        m->SetLinear(false);
    tScene->CamNextLinear = false;
}

}  // namespace

TShip* GSTactical::FindShipByIndex(int number) {
    // Ship numbers start at 1. The scene is searched not only when there is no list but also when
    // the list has no such row; that search takes active ships of the player's race whose
    // condition is below 2.
    if (!tScene || number <= 0) return nullptr;
    // The own list's rows; before the list's first frame, the scene's ships.
    if (Instance && Instance->mOwnList)
        if (TShip* s = Instance->mOwnList->FindShipByIndex(number)) return s;
    const int race = PlayerRace();
    for (TShip* s = tScene->Ships.First; s; s = s->Next)
        if (s->Active && s->GetRaceIndex() == race && s->Index == number && s->State.Condition < 2) return s;
    return nullptr;
}

// ---------------------------------------------------------------- pointer

bool GSTactical::OnMouseMove(const guiPoint& p, int32_t mods) {
    // The screen's mouse and key handlers share this test: while the in-game menu is shown they
    // return false and leave the event unhandled.
    if (mIngameMenu && mIngameMenu->Visibility() == GuiShown) return false;
    GSTacticalState& s = TacState;
    mMoved = true;
    // A locked hover was set by some caller other than this pick, and the pointer's own search
    // must not replace it. When it is not locked, the offered order and the hovered ship are
    // cleared first and then found again, so nothing is offered over empty space.
    if (!s.HoverLocked && tScene) {
        s.HoverCommand = nullptr;
        tScene->HoverShip = nullptr;
        if (p.x >= 0 && tScene->PickShipAt(int(p.x), int(p.y))) {
            s.HoverInfoWanted = true;
            HoverShip(tScene->HoverShip);
        } else {
            tScene->PickGateAt(int(p.x), int(p.y));
            if (tScene->HoverGate) {
                HoverGate(tScene->HoverGate);
            } else {
                s.HoverObject = nullptr;
                StartFading();
            }
        }
        // HoverShip and HoverGate lock the hover they set. The lock is taken off again here,
        // because otherwise the first ship found would stop every later pointer move from picking
        // anything else.
        s.HoverLocked = false;
    }
    // mDrag says what the pointer is doing: 0 nothing, 1 turning the camera, 2 drawing the
    // selection box, 3 placing a point. A press becomes a drag only past a distance, 5 pixels for
    // the right button and 10 for the left, so a shaky click stays a click. Moving 3 right and 4
    // down is exactly 5 and starts the camera drag. Clearing the pending flag then keeps the
    // button's release from giving an order.
    switch (mDrag) {
        case 0:
            if ((mods & 2) && mRightPending && Distance(p, mRightPos) >= 5) {
                mDrag = 1;
                mRightPending = false;
                SetCaptured(nullptr);
            } else if ((mods & 1) && mLeftPending && Distance(p, mLeftPos) >= 10) {
                mDrag = 2;
                mLeftPending = false;
                SetCaptured(nullptr);
                UpdateSelectionBox(p);
            }
            break;
        case 1:
            // The held-button bits, not just the release message, end a drag. A release that never
            // reached this screen is noticed on the next move.
            if (!(mods & 2)) {
                mDrag = 0;
                RefreshHover();
                break;
            }
            CameraDrag(p.x - mRightPos.x, p.y - mRightPos.y, mods);
            mRightPos = p;
            break;
        case 2:
            if (!(mods & 1)) {
                mDrag = 0;
                EmptyBuffer(mBoxVb);
                RefreshHover();
                break;
            }
            UpdateSelectionBox(p);
            break;
        case 3:
            if (mods & 1) {
                // Distance changes by a factor, so the control feels the same near and far. At a
                // height of 768, moving up 70 pixels multiplies it by e, taking 1000 to about
                // 2718; at other heights the pixels are scaled to match. The result stays within
                // 1000 and 50000.
                const float scale = std::max(1.0f, float(Height())) / 768.0f;
                mPlaceDistance *= std::exp((mLastMouse.y - p.y) / scale / 70.0f);
                mPlaceDistance = std::clamp(mPlaceDistance, 1000.0f, 50000.0f);
                // The pointer is held at its old place, and the early return keeps mLastMouse
                // unchanged. Each further move is therefore measured from the same anchor, and the
                // distance can go on changing without the pointer reaching the screen's edge.
                if (HoldPointer) HoldPointer(int(mLastMouse.x), int(mLastMouse.y));
                SetMouseFrozen(true);
                return true;
            }
            SetMouseFrozen(false);
            if (!(mods & 2)) break;
            // While placing, the right button turns the camera, again only after 5 pixels.
            // mRightPos is moved along after each step so that CameraDrag receives the movement
            // since the last event and not the whole way from the press.
            if (mPlaceRightPending && Distance(p, mRightPos) >= 5) {
                mPlaceRightPending = false;
                mRotating = true;
                CameraDrag(p.x - mRightPos.x, p.y - mRightPos.y, mods);
                mRightPos = p;
            } else if (mRotating) {
                CameraDrag(p.x - mRightPos.x, p.y - mRightPos.y, mods);
                mRightPos = p;
            }
            break;
        default:
            break;
    }
    mLastMouse = p;
    return true;
}

// Runs on each move of the box, so the selection follows it live. The corners are sorted by min
// and max, which lets the box be drawn in any direction from the press point. The first ship
// inside is passed as a new selection and the rest as additions; a box with no ship in it leaves
// the selection alone.
void GSTactical::UpdateSelectionBox(const guiPoint& p) {
    mBox[0] = std::min(mLeftPos.x, p.x), mBox[1] = std::min(mLeftPos.y, p.y);
    mBox[2] = std::max(mLeftPos.x, p.x), mBox[3] = std::max(mLeftPos.y, p.y);
    if (mBoxVb) {
        const guiPoint corners[4] = {{mBox[0], mBox[1]}, {mBox[2], mBox[1]}, {mBox[2], mBox[3]}, {mBox[0], mBox[3]}};
        static const uint16_t lines[8] = {0, 1, 1, 2, 2, 3, 3, 0};
        mBoxVb->SetIndexedLines(corners, 4, lines, 8, 0xFFFF8000u);
    }
    if (!tScene) return;
    std::vector<TShip*> inside;
    tScene->SelectShipsInRect(inside, mBox[0], mBox[1], mBox[2], mBox[3]);
    // The hover's offered order is chosen once for the whole box, not once
    // per ship it adds.
    TacState.NoCameraTurn = true;
    mBatchSelect = true;
    for (size_t i = 0; i < inside.size(); ++i) SelectShip(inside[i], i > 0);
    mBatchSelect = false;
    TacState.NoCameraTurn = false;
    if (!inside.empty()) RefreshHover();
}

void GSTactical::CameraDrag(float dx, float dy, int32_t mods) {
    if (!tScene) return;
    PrepareRig();
    if (mods & 1) {
        CameraZoom(dy, 70);
    } else if (mods & 8) {
        tScene->Camera.SetFreeMode(false);
        // The roll is given as a position, so the step is added to where the roll motion stands
        // now: 50 pixels add a quarter of pi, 45 degrees.
        tScene->Camera.Roll(0.5f, tScene->Camera.RollMotion.Position.z + dy / 200 * kPi);
    } else {
        // Orbit takes steps rather than positions. A movement of 100 pixels turns by 45 degrees on
        // either axis, and a full 400 by half a turn.
        tScene->Camera.Orbit(0.5f, dy / 400 * kPi, dx / 400 * kPi, 0);
    }
}

void GSTactical::CameraZoom(float v, float divisor) {
    if (!tScene) return;
    PrepareRig();
    // The divisor sets both speed and direction. A drag of 35 pixels with 70 gives a step of 0.5,
    // while the wheel passes -400, so a delta of 120 gives -0.3.
    tScene->Camera.Orbit(0.5f, 0, 0, v / divisor);
}

bool GSTactical::OnWheel(int32_t, const guiPoint& delta, int32_t) {
    if (mIngameMenu && mIngameMenu->Visibility() == GuiShown) return false;
    CameraZoom(delta.y, -400);
    return true;
}

bool GSTactical::OnDoubleClick(const guiPoint&, uint8_t button, int32_t mods) {
    // The message carries no place: the pointer's is the click's.
    const guiPoint p = mMouse;
    if (mIngameMenu && mIngameMenu->Visibility() == GuiShown) return false;
    if (button != 1 || (mods & 2) || (mods & 8)) return false;
    // The two clicks are timed on the battle clock, so the 2 seconds do not run out while the
    // battle is paused. OnButtonDown recorded the time and place; the pointer must still be within
    // 5 pixels of it.
    if (BattleClock() - mLastLeftTime > 2.0 || Distance(p, mLastLeftPos) > 5) return false;
    // Puts the remembered place out of reach, so a second double-click message without a new press
    // in between is refused.
    mLastLeftPos = guiPoint{-999, -999};
    if (tScene && tScene->HoverShip)
        LookAtShip(tScene->HoverShip);
    else if (tScene && tScene->HoverGate)
        LookAtGate(tScene->HoverGate);
    else if (tScene)
        tScene->CamLookAtShip(0.5f, nullptr);
    return true;
}

// ---------------------------------------------------------------- placement

void GSTactical::BeginMovePlacement(int32_t mods) {
    GSTacticalState& s = TacState;
    // Squadrons (mode 2) are not moved this way. The DragMode test also matters for a held key: a
    // repeated key-down finds the placement already running and does not restart it.
    if (!tScene || tScene->DragMode != 0 || s.Selection.Empty() || s.SelMode == 2 || (mods & 8)) return;
    TShip* ref = s.SelMode == 1 ? s.CurrentShip : nullptr;
    if (s.SelMode == 3 && s.SelGroup >= 0) {
        TGroup* g = s.GroupObjects[s.SelGroup];
        ref = g && g->Leader ? g->Leader : s.Selection.GetSelectedShip(0);
    }
    // The reference ship only supplies a starting depth, and a ship off the screen has no usable
    // one. Any selected ship that is on screen then stands in for it.
    if (ref && !ref->OnScreen)
        for (int32_t i = 0; i < s.Selection.Count(); ++i)
            if (TShip* sh = s.Selection.GetSelectedShip(i); sh && sh->OnScreen) {
                ref = sh;
                break;
            }
    mDrag = 3;
    mPlacementMode = 1;
    // The point starts as deep in the view as the reference ship, so the first position lies near
    // the fleet and not right before the camera. Without a ship on screen it starts at 1000, the
    // nearest distance allowed.
    mPlaceDistance = ref && ref->OnScreen ? std::clamp(ref->ScreenRect[0][0].z, 1000.0f, 50000.0f) : 1000.0f;
    tScene->BeginDrag(1);
    // OnMouseMove sets this flag and EndPlacement passes it to EndDrag, so it has to start as
    // false for each placement; a movement made before the key went down must not count.
    mMoved = false;
}

void GSTactical::BeginNavPlacement() {
    if (!tScene || tScene->DragMode != 0) return;
    // A race that already has ten navigation points gets no new placement.
    if (tScene->CountNavigPoints(PlayerRace()) >= 10) return;
    mDrag = 3;
    mPlacementMode = 2;
    mPlaceDistance = 1000;
    tScene->BeginDrag(2);
    mMoved = false;
}

void GSTactical::EndPlacement(int mode) {
    // Shift ends mode 1 and N ends mode 2. The mode must match, so releasing one key does not
    // finish a placement begun with the other.
    if (mDrag != 3 || mPlacementMode != mode || !tScene) return;
    mDrag = 0;
    mPlaceRightPending = mRotating = false;
    mPlacementMode = 0;
    // A move placement clears the orders of the selected ships before the drag is ended. The
    // selection is checked on each turn of the loop, since it may hold squadrons, which have no
    // ship to clear.
    if (mode == 1)
        for (int32_t i = 0; i < TacState.Selection.Count() && TacState.Selection.ContainsShips; ++i)
            TacState.Selection.GetSelectedShip(i)->ClearCommand(true);
    // A navigation point the player placed is the player's to delete.
    if (TShip* placed = tScene->EndDrag(mMoved)) placed->PlayerDeletable = 1;
    SetMouseFrozen(false);
}

void GSTactical::UpdatePlacementPoint() {
    if (!tScene) return;
    // The ray from the camera through the pointer, in the view of the
    // single screen (the projection's scale gives the view angles).
    const float W = std::max(1.0f, float(Width())), H = std::max(1.0f, float(Height()));
    const Matrix4& P = tScene->Projection;
    const Matrix4& V = tScene->View;
    // A projection that has not been filled in has zeros here, and the next line divides by them.
    if (P.m[0][0] == 0 || P.m[1][1] == 0) return;
    // Turns the pixel into the range -1 to 1 and undoes the projection's scale. At a width of
    // 1024, x 768 becomes 2 * 0.75 - 1 = 0.5. The vertical term is mirrored because screen y grows
    // downwards and view y upwards.
    const float vx = (2 * mMouse.x / W - 1) / P.m[0][0], vy = (1 - 2 * mMouse.y / H) / P.m[1][1];
    // Takes the ray from view space to world space with the transpose of the view's rotation,
    // which equals its inverse as long as the view contains no scaling. The view depth of the ray
    // is 1, hence the bare third term.
    Vector3 d{vx * V.m[0][0] + vy * V.m[0][1] + V.m[0][2], vx * V.m[1][0] + vy * V.m[1][1] + V.m[1][2],
              vx * V.m[2][0] + vy * V.m[2][1] + V.m[2][2]};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(len > 0)) return;
    // The direction is divided by its length, so mPlaceDistance is the true distance from the
    // camera, also towards the screen's corners.
    tScene->DragPoint = Vector3{tScene->CamPos.x + d.x / len * mPlaceDistance,
                                tScene->CamPos.y + d.y / len * mPlaceDistance,
                                tScene->CamPos.z + d.z / len * mPlaceDistance};
}

void GSTactical::EndDrags() {
    if (mDrag == 2) mDrag = 0, EmptyBuffer(mBoxVb);
    if (mDrag == 1) mDrag = 0;
    // A placement is completed as if its key had been released, not dropped: the scene's drag must
    // be closed through EndDrag, or its DragMode would refuse the next placement.
    if (mDrag == 3) EndPlacement(mPlacementMode);
    mLeftPending = mRightPending = false;
}

// ---------------------------------------------------------------- buttons and keys

bool GSTactical::OnButtonDown(const guiPoint& p, uint8_t key, int32_t mods) {
    if (mIngameMenu && mIngameMenu->Visibility() == GuiShown) return false;
    if (key == 1) {
        // Selection happens on the press, before it is known whether a click, a double click or a
        // box follows. It is skipped during another drag or while the right button is held. The
        // time and place are kept for OnDoubleClick, and NoCameraTurn keeps the view still so a
        // second click still finds the same target under the pointer.
        if (mDrag == 0 && !(mods & 2)) {
            mLastLeftTime = BattleClock();
            mLastLeftPos = p;
            TacState.NoCameraTurn = true;
            if (tScene && tScene->HoverShip)
                SelectShip(tScene->HoverShip, (mods & 8) != 0);
            else if (tScene && tScene->HoverGate)
                FocusGate(tScene->HoverGate);
            TacState.NoCameraTurn = false;
        }
        mLeftPos = p;
        mLeftPending = true;
        return true;
    }
    if (key == 2) {
        mRightPos = p;
        if (mDrag == 0) mRightPending = true;
        // During a placement the right button must not set mRightPending, since its release would
        // then count as an order click.
        if (mDrag == 3) mPlaceRightPending = true;
        return true;
    }
    const int32_t code = ComposeKeyCode(key, mods);
    // While the chat input has the focus its keys are typing, not orders
    // (Enter and Esc still reach the chat's own handling).
    if (ChatFocused() && key != kEnter && key != kEsc) return !(mods & (kS | kC));
    // The order of the stages matters: a key taken by the first table never reaches the second,
    // and the story's rules see only what both have declined.
    if (HandleKeys(code, mods)) return true;
    // Esc goes on to the game, which opens the in-game menu.
    if (key == kEsc) return false;
    if (HandleSecondKeys(code, mods)) return true;
    // In a multiplayer battle Space is push to talk: it goes on to the game,
    // which sends it to the host, and is no key event of the story's rules.
    if (key == kSpace && Multiplayer()) return false;
    // The event is raised only while the scene's rules are active and the key has a name;
    // otherwise the key stays unhandled.
    char name[32];
    if (tScene && tScene->RulesActive && Universe && Universe->Story.Rules && KeyCodeToName(name, uint32_t(code)) &&
        name[0]) {
        RaiseStoryEvent(name);
        return true;
    }
    return false;
}

bool GSTactical::HandleKeys(int32_t code, int32_t mods) {
    GSTacticalState& s = TacState;
    const bool mp = Multiplayer();
    // The digit ranges differ only in their modifiers: plain 1 to 4 recalls a group, Ctrl stores
    // it, Shift with 1 to 9 selects an own ship, and Ctrl+Shift adds it. Code 0x30033 is
    // Ctrl+Shift+3 and adds ship 3. Groups count from 0 inside, so key 1 is group 0, while ship
    // numbers stay as typed. A digit without a matching ship or group still counts as handled.
    if (code >= 0x31 && code <= 0x34) {
        RecallGroup(code - 0x31);
        return true;
    }
    if (code >= kS + 0x31 && code <= kS + 0x39) {
        if (TShip* sh = FindShipByIndex(code - kS - 0x30)) SelectShip(sh, false);
        return true;
    }
    if (code >= kS + kC + 0x31 && code <= kS + kC + 0x39) {
        if (TShip* sh = FindShipByIndex(code - kS - kC - 0x30)) SelectShip(sh, true);
        return true;
    }
    if (code >= kC + 0x31 && code <= kC + 0x34) {
        StoreGroup(code - kC - 0x31);
        return true;
    }
    switch (code) {
        case kBack:
            // Only a recalled group can be broken up into its ships; with any other selection the
            // key is left to the later stages.
            if (s.SelMode != 3) return false;
            ReselectGroupShips();
            return true;
        case kEnter:
            if (mp) ChatKey(false);
            else ConfirmKey();
            return true;
        case kShift:
            // Key-down starts the placement; OnButtonUp for the same key finishes it.
            BeginMovePlacement(mods);
            return true;
        case kPause:
        case kSpace:
            if (mp) return false;
            // The objectives panel holds the pause while it is open.
            if (tScene && !(mObjectivesPanel && mObjectivesPanel->IsOpen())) {
                tScene->Paused = !tScene->Paused;
                LogPrint("battle: %s", tScene->Paused ? "paused" : "running");
            }
            return true;
        case kEsc:
            if (!mp) return false;
            // A focused chat input is emptied and hidden.
            if (ChatFocused()) {
                CloseChat();
                return true;
            }
            // Multiplayer has no in-game menu: Esc goes back to the lobby
            // while the battle runs on (JUMP IN comes back). The world view
            // deletes this screen only when the frame ends.
            ReturnMode = 2;
            if (GVSpace* view = WorldView(); view && TheGame) {
                LogPrint("battle screen: back to the multiplayer lobby");
                ++TheGame->ModalDepth;
                view->ShowBattleOrLobby(false);
                --TheGame->ModalDepth;
            }
            return true;
        case 'A':
            SelectAllShips();
            return true;
        case 'C':
            if (mOwnList) mOwnList->List()->CollapseAll();
            return true;
        case 'E':
            if (mOwnList) mOwnList->List()->ExpandAll();
            return true;
        case kC + 'C':
            if (mEnemyList) mEnemyList->List()->CollapseAll();
            return true;
        case kC + 'E':
            if (mEnemyList) mEnemyList->List()->ExpandAll();
            return true;
        case 'G':
            if (!tScene) return true;
            tScene->FastMode = !tScene->FastMode;
            // Errors still reach the log while the battle runs fast.
            LogPrint("battle: fast time %s", tScene->FastMode ? "on" : "off");
            return true;
        case 'K':
            // Developer: a sample hint pointing at the pointer.
            if (mTutorialWnd) {
                mTutorialWnd->ShowTest(mLastMouse);
                LogPrint("battle screen: sample tutorial window at %d %d", int(mLastMouse.x), int(mLastMouse.y));
            }
            return true;
        case kS + kC + 'T':
            // Developer: a sample conversation window.
            if (mDialogWnd) {
                mDialogWnd->ShowTest();
                LogPrint("battle screen: sample conversation window");
            }
            return true;
        case 'M':
            ToggleManualPanel();
            return true;
        case 'N':
            BeginNavPlacement();
            return true;
        case 'O':
            if (!mp) ToggleObjectives();
            return true;
        case 'R':
            ToggleRepairPanel();
            return true;
        case 'S':
            SelectAllSquadrons();
            return true;
        case kC + kEnter:
            if (!mp) return false;
            ChatKey(true);
            return true;
        case kC + 'S':
            SelectSquadronsOfShips();
            return true;
        default:
            return false;
    }
}

bool GSTactical::HandleSecondKeys(int32_t code, int32_t) {
    const bool mp = Multiplayer();
    GSTacticalState& s = TacState;
    if (code >= kC + kNumpad0 && code <= kC + kNumpad0 + 9) {
        // The cheat event, and then the key's own named event.
        if (!mp && Universe && Universe->Story.Rules) {
            char name[16];
            // Ctrl+Numpad 3 raises "Cheat3" in the story's rules.
            std::snprintf(name, sizeof name, "Cheat%u", unsigned(code - kC - kNumpad0));
            RaiseStoryEvent(name);
        }
        return false;
    }
    switch (code) {
        case kTab:
            if (mp) {
                ToggleGameResults();
                return true;
            }
            if (tScene) {
                const int from = PlayerRace();
                // Looks for the next race that has an AI, starting after the current one and
                // wrapping round; the last step tries the current race itself. From race 2 the
                // search begins at 3. With no player race (-1) it begins at 0. The selection is
                // dropped afterwards because its ships belonged to the previous side.
                for (int k = 1; k <= TScene::kRaces; ++k) {
                    const int r = (from + k) % TScene::kRaces;
                    if (tScene->AIRaces[r]) {
                        tScene->SwitchPlayerRace(r);
                        break;
                    }
                }
            }
            ClearSelectionAndPanels();
            return true;
        case kC + kUp:
        case kC + kDown:
            mDebug.Step(code == kC + kUp);
            ShowDebugPage(true);
            return true;
        case kC + kS + kUp:
        case kC + kS + kDown:
            // Ctrl+Shift+Down shows the first selected ship and Ctrl+Shift+Up the focused enemy;
            // the page number stays.
            mDebug.fromSelection = code == kC + kS + kDown;
            ShowDebugPage(true);
            return true;
        case kC + kDelete:
            if (mp || !tScene) return false;
            for (TShip* sh = tScene->Selection.First; sh; sh = sh->SelNext)
                sh->SetHullDamage(std::max(0.0f, sh->HPmax()));
            return true;
        case kC + kS + kDelete:
            if (mp || !tScene) return false;
            for (TShip* sh = tScene->Selection.First; sh;) {
                // The next ship is read before Evacuate, so the walk does not depend on the links
                // of a ship that has just been evacuated.
                TShip* next = sh->SelNext;
                sh->Evacuate(nullptr);
                sh = next;
            }
            return true;
        case kC + kS + 'R':
            // Developer: the mission editor's "Running Mission" window, from
            // which the mission is reloaded or opened in the editor.
            LogPrint("battle screen: running-mission window asked for");
            if (MissionEditorHooks().OpenRunningWindow) MissionEditorHooks().OpenRunningWindow();
            // The game window keeps the keyboard.
            if (TheGame && TheGame->Window) TheGame->Window->Focus();
            return true;
        case kInsert:
            // A toggle: if the view already shows the target, it is switched off; otherwise it
            // changes to the current target.
            if (tScene) tScene->TargetViewObj = tScene->TargetViewObj == tScene->TargetShip ? nullptr : tScene->TargetShip;
            return true;
        case kDelete:
            DeleteTargetShip();
            return true;
        default:
            (void)s;
            return false;
    }
}

void GSTactical::DeleteTargetShip() {
    TShip* t = tScene ? tScene->TargetShip : nullptr;
    if (!t || !t->PlayerDeletable) return;
    // A deletable object of another race can be removed only while the player detects it, so the
    // key cannot reveal or affect something unseen.
    if (t->GetRaceIndex() != PlayerRace() && !DetectedByPlayer(t)) return;
    if (NetIsClient()) {
        const uint16_t unit = UnitNumber(t);
        // A client does not delete anything itself but sends a request of four bytes, the message
        // number and then the unit number, low byte first. Number 3003 is sent as BB 0B, and unit
        // 258 as 02 01. Elsewhere the ship is only marked here.
        const uint8_t bytes[4] = {uint8_t(3003 & 0xFF), uint8_t(3003 >> 8), uint8_t(unit & 0xFF), uint8_t(unit >> 8)};
        NetRequest(bytes, sizeof bytes);
        return;
    }
    t->DeleteRequested = 1;
}

bool GSTactical::OnButtonUp(const guiPoint&, uint8_t key, int32_t) {
    if (mIngameMenu && mIngameMenu->Visibility() == GuiShown) return false;
    GSTacticalState& s = TacState;
    if (key == 1) {
        mLeftPending = false;
        if (mDrag == 2) {
            mDrag = 0;
            EmptyBuffer(mBoxVb);
            RefreshHover();
        }
        return true;
    }
    if (key == 2) {
        // The flag is read before it is cleared. It is still set only if the press did not turn
        // into a camera drag, which separates an order click from a look around.
        const bool pending = mRightPending;
        mRightPending = false;
        if (mDrag == 1) {
            RefreshHover();
            mDrag = 0;
            return true;
        }
        if (mDrag == 3) {
            mRotating = false;
            mPlaceRightPending = false;
            return true;
        }
        if (pending && (s.HoverCommand || s.ManualTargetMode || s.ManualMoveMode)) {
            // IssueCommand may focus or select its target, and the camera should not swing there
            // on an order. A right click over nothing gives no order; it cancels the pending one
            // and the manual closing mode.
            s.NoCameraTurn = true;
            if (s.HoverObject) {
                IssueCommand(s.HoverObject);
            } else {
                s.PendingCommand = nullptr;
                s.ManualMoveMode = 0;
            }
            s.NoCameraTurn = false;
        }
        return true;
    }
    if (key == kShift) {
        EndPlacement(1);
        // True when a move placement has just ended and also when none was running; false while a
        // navigation placement goes on, which Shift does not end.
        return mPlacementMode == 0;
    }
    if (key == 'N') {
        EndPlacement(2);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- hover and the offered order

void GSTactical::ChooseDefaultCommand(Vars* target, bool ownSide) {
    GSTacticalState& s = TacState;
    TCommand* c = nullptr;
    // The pending order wins whenever at least one selected item can carry it out on this target.
    // If none can, the choice falls through to the default for the selection's kind: with ships
    // selected, "Guard" over an own ship and "Close" over another.
    if (s.PendingCommand && !s.PendingCommand->Disabled && s.Selection.CanAnyExecute(s.PendingCommand, target)) {
        s.HoverCommand = s.PendingCommand;
        return;
    }
    if (!s.PendingCommand && s.Selection.Empty()) return;
    switch (s.SelMode) {
        case 1: c = FindCommand(ownSide ? "Guard" : "Close"); break;
        case 2: c = FindCommand(ownSide ? "Squad_Guard" : "Squad_Attack"); break;
        case 3: c = FindCommand(ownSide ? "Guard_Group" : "Close_Group"); break;
        default: break;
    }
    // The offer is cleared when no item can take the default, so a right click gives an order only
    // where one was really on offer.
    s.HoverCommand = c && !c->Disabled && s.Selection.CanAnyExecute(c, target) ? c : nullptr;
}

void GSTactical::HoverShip(TShip* ship) {
    GSTacticalState& s = TacState;
    // A null ship is the common way to end any hover; HoverGate and HoverSquadron come here as
    // well. It also removes the lock, handing the hover back to the pointer pick.
    if (!ship) {
        StartFading();
        s.HoverObject = nullptr;
        s.HoverInfoShip = nullptr;
        s.HoverLocked = false;
        s.HoverCommand = nullptr;
        if (tScene) tScene->HoverShip = nullptr, tScene->HoverGate = nullptr;
        return;
    }
    if (s.HoverInfoWanted && s.HoverObject != s.HoverInfoShip) {
        s.HoverInfoShip = ship;
        StartHoverInfo();
    } else if (s.HoverInfoWanted && mInfoShip == ship && mInfoFading) {
        // Back on the ship whose box was fading: it stays.
        mInfoFading = false;
        mInfoAlpha = 1;
    }
    s.HoverLocked = true;
    s.HoverObject = ship;
    if (tScene) tScene->HoverGate = nullptr, tScene->HoverShip = ship;
    // In the manual modes the target is remembered but no order is offered, because IssueCommand
    // handles such a click in its own branches.
    if (s.ManualTargetMode || s.ManualMoveMode) return;
    ChooseDefaultCommand(ship, ship->GetRaceIndex() == PlayerRace());
}

void GSTactical::HoverGate(TGate* gate) {
    GSTacticalState& s = TacState;
    if (!gate) {
        HoverShip(nullptr);
        return;
    }
    s.HoverLocked = true;
    s.HoverObject = gate;
    if (tScene) tScene->HoverShip = nullptr, tScene->HoverGate = gate;
    if (s.ManualTargetMode || s.ManualMoveMode) return;
    TCommand* c = s.PendingCommand;
    // A gate has a default only for ships and groups. Selected squadrons offer nothing on it
    // unless an order is already pending.
    if (!c && !s.Selection.Empty())
        c = s.SelMode == 1 ? FindCommand("Close") : s.SelMode == 3 ? FindCommand("Close_Group") : nullptr;
    if (c && !c->Disabled && s.Selection.CanAnyExecute(c, gate)) s.HoverCommand = c;
}

void GSTactical::HoverSquadron(TWeapon* squadron) {
    GSTacticalState& s = TacState;
    if (!squadron) {
        HoverShip(nullptr);
        return;
    }
    s.HoverLocked = true;
    s.HoverObject = squadron;
    if (tScene) tScene->HoverShip = nullptr, tScene->HoverGate = nullptr;
    TCommand* c = s.PendingCommand;
    // The side is that of the squadron's carrier: guard when it is the player's race, attack
    // otherwise. A squadron without a carrier counts as one to attack.
    if (!c && s.SelMode == 2 && !s.Selection.Empty())
        c = FindCommand(squadron->Ship && squadron->Ship->GetRaceIndex() == PlayerRace() ? "Squad_Guard"
                                                                                         : "Squad_Attack");
    s.HoverCommand = c && !c->Disabled && s.Selection.CanAnyExecute(c, squadron) ? c : nullptr;
}

void GSTactical::RefreshHover() {
    GSTacticalState& s = TacState;
    // Runs the hover again on the same object, so the offered order fits a selection that has just
    // changed. The hover functions lock what they set, so the old lock state is put back at the
    // end; otherwise a refresh would freeze the pointer's hover. HoverInfoWanted is switched off
    // meanwhile to keep the ship's info box from starting anew.
    const bool locked = s.HoverLocked;
    Vars* h = s.HoverObject;
    if (!h) {
        s.HoverCommand = nullptr;
    } else if (TShip* sh = h->AsTShip()) {
        const bool wanted = s.HoverInfoWanted;
        s.HoverInfoWanted = false;
        HoverShip(sh);
        s.HoverInfoWanted = wanted;
    } else if (TGate* g = AsGate(h)) {
        HoverGate(g);
    } else if (IsSquadronWeapon(h)) {
        HoverSquadron(h->AsTDevice()->AsTWeapon());
    }
    s.HoverLocked = locked;
}

// ---------------------------------------------------------------- orders

void GSTactical::IssueCommand(Vars* target) {
    GSTacticalState& s = TacState;
    auto finish = [&] {
        s.PendingCommand = nullptr;
        s.ManualTargetMode = false;
        s.ManualMoveMode = 0;
    };
    // A ship that is gone (lost, exploding) takes no order against it: the
    // order would send the fleet after a derelict while the battle goes on.
    // Nothing else changes; the pending order waits for another target.
    const TCommand* offered = s.HoverCommand ? s.HoverCommand : s.PendingCommand;
    const bool manual = s.ManualTargetMode || s.ManualMoveMode != 0;
    if (TShip* t = target ? target->AsTShip() : nullptr; t && ShipIsGone(t) && (offered || manual)) {
        LogPrint("battle screen: %s%s on \"%s\" refused: the ship is gone", manual ? "" : "order ",
                 s.ManualTargetMode ? "manual fire" : manual ? "closing" : offered->Name(), t->GetName());
        return;
    }
    // Manual closing modes 1 to 3 become range classes 2 to 4: mode 1 closes at class 2. The
    // ship's running order is cleared first. The mode ends after this click even if the target was
    // no ship.
    if (s.ManualMoveMode >= 1 && s.ManualMoveMode <= 3) {
        TShip* t = target ? target->AsTShip() : nullptr;
        if (t && s.CurrentShip) {
            s.CurrentShip->ClearCommand(true);
            s.CurrentShip->CloseShip(t, s.ManualMoveMode + 1, true);
            LogPrint("battle screen: \"%s\" closes on \"%s\" at range class %d", s.CurrentShip->GetName(),
                     t->GetName(), s.ManualMoveMode + 1);
        }
        finish();
        return;
    }
    if (s.ManualTargetMode) {
        // Cleared before the target is examined, so a click on an own or allied ship ends the
        // manual mode without firing.
        s.ManualTargetMode = false;
        TShip* ship = target ? target->AsTShip() : nullptr;
        TGate* gate = ship ? nullptr : AsGate(target);
        // Own and mutually allied ships are never a manual target.
        const int race = PlayerRace();
        if (ship && (ship->GetRaceIndex() == race || ship->IsAlliedToPlayer())) return;
        if (!ship && !gate) return;
        // The weapons are fired before the target is selected. Selecting refreshes panels and
        // hover state, and the shot should use the weapons as the player had set them.
        if (mManualPanel) mManualPanel->FireManualWeapons(target);
        LogPrint("battle screen: manual fire at \"%s\"", ship ? ship->GetName() : "a gate");
        if (ship) SelectShip(ship, false);
        else FocusGate(gate);
        finish();
        return;
    }
    // What was offered under the pointer counts before the pending order, so the click does what
    // the hover showed. OnClick of the command bar depends on this order of preference.
    TCommand* c = s.HoverCommand ? s.HoverCommand : s.PendingCommand;
    if (!c) return;
    TGroup* group = nullptr;
    if (s.SelMode == 3) {
        group = s.SelGroup >= 0 && s.SelGroup < 4 ? s.GroupObjects[s.SelGroup] : nullptr;
        // A group is tested once as a whole: if any member can carry out the order, all are given
        // it together with the group object, and the test for each ship below is skipped. Outside
        // a group each ship is tested alone, so part of a mixed selection may obey while the rest
        // keep their orders.
        if (!s.Selection.CanAnyExecute(c, target)) return;
    }
    for (int32_t i = 0; i < s.Selection.Count(); ++i) {
        Vars* item = s.Selection.At(i);
        if (!s.Selection.ContainsShips) {
            if (!c->CanExecute(item, target)) continue;
            c->Execute(item, target, nullptr, true, false);
            TWeapon* w = s.Selection.GetSelectedSquadron(i);
            if (w && w->Ship && w->Ship->Warnings) w->Ship->Warnings->Raise(86);
            continue;
        }
        TShip* sh = item->AsTShip();
        if (s.SelMode != 3 && !c->CanExecute(item, target)) continue;
        c->Execute(item, target, group, true, false);
        if (sh && sh->Warnings) sh->Warnings->Raise(86);
    }
    // An order against a gate also makes it the focused target, which fills the panel for it.
    if (TGate* g = AsGate(target)) FocusGate(g);
    LogPrint("battle screen: order %s to %d %s%s%s", c->Name(), int(s.Selection.Count()),
             s.Selection.ContainsShips ? "ship(s)" : "squadron(s)", target ? " on " : "",
             target ? target->GetName() : "");
    finish();
}

// ---------------------------------------------------------------- selecting

void GSTactical::RefreshSelection(TShip* ship) {
    const GSTacSelection& sel = TacState.Selection;
    // Selecting again is done only when this ship is the whole selection, since it is a plain
    // select and would throw out any others.
    if (!Instance || !ship || !sel.ContainsShips || sel.Count() != 1 || sel.At(0) != ship) return;
    Instance->SelectShip(ship, false);
}

// An own ship goes into the selection; a detected foreign one only becomes the focused target and
// leaves the selection untouched. The two are independent, so a fleet stays selected while its
// targets are looked through.
void GSTactical::SelectShip(TShip* ship, bool add) {
    if (!ship || !tScene) return;
    GSTacticalState& s = TacState;
    const bool own = ship->GetRaceIndex() == PlayerRace();
    const bool turnOption = Options::Block.Misc.CamTurnToSelected != 0;
    if (own) {
        // In multiplayer the camera turns even to ships of the player's race that another player
        // commands. That must happen before the next line, which refuses to select them.
        if (Multiplayer() && turnOption && !s.NoCameraTurn) tScene->CamTurnTo(0.5f, ship->WorldPos);
        if (!ship->LocalPlayerShip) return;
    } else if (!DetectedByPlayer(ship)) {
        return;
    }
    // A ship the camera is already looking at needs no turn.
    const bool turn = ship != tScene->LookedAt;
    SyncScene();
    if (own) {
        s.ManualTargetMode = false;
        s.ManualMoveMode = 0;
        s.PendingCommand = s.HoverCommand = nullptr;
        if (ship->State.Condition >= 1) return;
        // Adding works only onto ships or a recalled group; squadrons never mix with ships, so any
        // other selection is cleared first. Adding to a group turns it into a plain ship
        // selection, hence the new mode and SelGroup -1, while the stored group keeps its members.
        if (!(add && (s.SelMode == 1 || s.SelMode == 3))) s.Selection.Clear();
        if (!s.Selection.ContainsShips) s.Selection.Forget(), s.Selection.ContainsShips = true;
        s.SelMode = 1;
        s.SelGroup = -1;
        s.CurrentSquadron = nullptr;
        const bool was = s.Selection.Contains(ship);
        // With add, this is a toggle: a ship already in the selection is taken out and not put
        // back. Without add the list was cleared above, so the ship ends up as the only entry.
        if (was) s.Selection.Remove(ship);
        if (!(add && was)) s.Selection.AddShip(ship);
        UpdatePanels();
    } else {
        s.FocusedEnemy = ship;
        tScene->TargetShip = ship;
        tScene->SelectedGate = nullptr;
        if (mEnemyPanel) mEnemyPanel->SetShip(ship);
        if (mEnemyDevices) mEnemyDevices->SetShip(ship);
    }
    // Choosing the offered order asks the selection, so in a batch UpdateSelectionBox does it once
    // after the last ship.
    if (!mBatchSelect) RefreshHover();
    if (turn && turnOption && !s.NoCameraTurn) tScene->CamTurnTo(0.5f, ship->WorldPos);
}

void GSTactical::SelectSquadron(TWeapon* squadron, bool add) {
    if (!squadron) return;
    GSTacticalState& s = TacState;
    TShip* carrier = squadron->Ship;
    // A squadron whose carrier is of the player's race but commanded by another player is refused;
    // foreign squadrons and those without a carrier pass.
    if (carrier && carrier->GetRaceIndex() == PlayerRace() && !carrier->LocalPlayerShip) return;
    SyncScene();
    s.ManualTargetMode = false;
    s.ManualMoveMode = 0;
    if (!(add && s.SelMode == 2)) s.Selection.Clear();
    s.SelMode = 2;
    s.SelGroup = -1;
    s.CurrentShip = nullptr;
    if (s.Selection.Contains(squadron)) {
        // As with ships, adding a squadron that is already selected removes it; the early return
        // keeps it from being appended again.
        s.Selection.Remove(squadron);
        if (add) {
            UpdatePanels();
            return;
        }
    }
    s.Selection.AddSquadron(squadron);
    UpdatePanels();
}

void GSTactical::FocusGate(TGate* gate) {
    GSTacticalState& s = TacState;
    s.FocusedEnemy = gate;
    // Ship target and gate target exclude each other: setting one clears the other, here and in
    // SelectShip, so the scene has a single focus.
    if (tScene) tScene->TargetShip = nullptr, tScene->SelectedGate = gate;
    if (mEnemyPanel) mEnemyPanel->SetGate(gate);
    if (mEnemyDevices) mEnemyDevices->SetShip(nullptr);
    if (gate && !s.NoCameraTurn && Options::Block.Misc.CamTurnToSelected && tScene)
        tScene->CamTurnTo(0.5f, gate->Position);
}

void GSTactical::ClearFocus() {
    TacState.FocusedEnemy = nullptr;
    if (mEnemyPanel) mEnemyPanel->Clear();
    if (mEnemyDevices) mEnemyDevices->SetShip(nullptr);
    if (tScene) tScene->TargetShip = nullptr, tScene->SelectedGate = nullptr;
}

void GSTactical::LookAtShip(TShip* ship) {
    if (!tScene) return;
    if (!ship) {
        tScene->CamLookAtShip(0.5f, nullptr);
        return;
    }
    const int race = PlayerRace();
    // The camera goes to own ships and to those the player's race has identified; mere detection
    // is not enough. The range test on race guards the array index, as the race is -1 without a
    // universe. Objects of class ID 0, the navigation points, are left out.
    const bool known = ship->GetRaceIndex() == race || (race >= 0 && race < kShipRaces && ship->Identified[race] > 0);
    const bool navPoint = ship->uShip && ship->uShip->Class && ship->uShip->Class->ID == 0;
    if (known && !navPoint) tScene->CamLookAtShip(0.5f, ship);
}

void GSTactical::LookAtGate(TGate* gate) {
    if (!tScene) return;
    if (!gate) {
        tScene->CamLookAtShip(0.5f, nullptr);
        return;
    }
    // A secret gate can be looked at only once its scan points have reached the full number, so
    // the camera does not give away a place not yet found.
    if (gate->QuarnGate && gate->QuarnGate->secret &&
        gate->QuarnGate->secret->ScannedPoints != gate->QuarnGate->secret->Point)
        return;
    tScene->CamLookAtPoint(0.5f, gate->Position);
}

void GSTactical::FollowSquadron(TWeapon* squadron) {
    if (!squadron) return;
    // Selects the squadron only if it is the player's; one of another side is followed by the
    // camera without entering the selection.
    if (squadron->Ship && squadron->Ship->GetRaceIndex() == PlayerRace()) SelectSquadron(squadron, false);
    if (tScene) tScene->FollowedWeapon = squadron;
}

void GSTactical::SelectAllShips() {
    // The own ship list's rows: the player's selectable ships in scene order.
    if (!tScene) return;
    const int race = PlayerRace();
    bool first = true;
    TacState.NoCameraTurn = true;
    // These tests cover the cases in which SelectShip would return early. They have to come first
    // because the first ship passed replaces the old selection: if that one were refused, the
    // following ships would be added to the old selection.
    auto take = [&](TShip* sh) {
        if (!sh->Active || sh->GetRaceIndex() != race || !sh->Selectable || !sh->BehaviourFlags[1]) return;
        if (sh->State.Condition >= 1 || !sh->LocalPlayerShip) return;
        SelectShip(sh, !first);
        first = false;
    };
    if (mOwnList) {
        // In the list's order.
        GSTacOSL_ShipList* list = mOwnList->List();
        for (int32_t i = 0; i < list->ItemCount(); ++i) {
            GSTacOSL_ShipListItem* r = list->Row(i);
            if (r->Kind == GSTacShipRow::kShip && r->Ship && r->Visible()) take(r->Ship);
        }
    } else {
        for (TShip* sh = tScene->Ships.First; sh; sh = sh->Next) take(sh);
    }
    TacState.NoCameraTurn = false;
}

namespace {
// The player's squadrons (of the given carriers when a list is given).
std::vector<TWeapon*> OwnSquadrons(const std::vector<TShip*>* carriers) {
    std::vector<TWeapon*> out;
    if (!tScene) return out;
    const int race = Universe ? Universe->PlayersRace : -1;
    for (TShip* sh = tScene->Ships.First; sh; sh = sh->Next) {
        if (!sh->Active || sh->GetRaceIndex() != race) continue;
        // A null list means every carrier. Squadrons with no craft left are not returned.
        if (carriers && std::find(carriers->begin(), carriers->end(), sh) == carriers->end()) continue;
        for (TDevice* d = sh->FirstDevice(); d; d = d->Next)
            if (IsSquadronWeapon(d) && d->AsTWeapon()->GetCount() > 0) out.push_back(d->AsTWeapon());
    }
    return out;
}
}  // namespace

void GSTactical::SelectAllSquadrons() {
    const std::vector<TWeapon*> all = OwnSquadrons(nullptr);
    // The list is complete before anything is selected. Its first entry replaces the selection and
    // the others are added; with no squadrons the selection stays.
    for (size_t i = 0; i < all.size(); ++i) SelectSquadron(all[i], i > 0);
}

void GSTactical::SelectSquadronsOfShips() {
    GSTacticalState& s = TacState;
    if (s.Selection.Empty() || !s.Selection.ContainsShips) return;
    std::vector<TShip*> carriers;
    // The carriers are copied out first, because the first SelectSquadron below clears the
    // selection they come from.
    for (int32_t i = 0; i < s.Selection.Count(); ++i) carriers.push_back(s.Selection.GetSelectedShip(i));
    const std::vector<TWeapon*> all = OwnSquadrons(&carriers);
    for (size_t i = 0; i < all.size(); ++i) SelectSquadron(all[i], i > 0);
}

void GSTactical::ReselectGroupShips() {
    GSTacticalState& s = TacState;
    if (s.SelMode != 3 || s.SelGroup < 0) return;
    std::vector<TShip*> ships;
    for (int32_t i = 0; i < s.Groups[s.SelGroup].Count(); ++i) ships.push_back(s.Groups[s.SelGroup].GetSelectedShip(i));
    s.NoCameraTurn = true;
    for (size_t i = 0; i < ships.size(); ++i) SelectShip(ships[i], i > 0);
    s.NoCameraTurn = false;
}

// ---------------------------------------------------------------- groups

void GSTactical::RecallGroup(int i) {
    // The selection becomes a copy of the group, so later changes to it do not alter what is
    // stored. An empty group leaves everything as it was.
    GSTacticalState& s = TacState;
    if (i < 0 || i > 3 || s.Groups[i].Empty()) return;
    s.ManualTargetMode = false;
    s.ManualMoveMode = 0;
    s.SelMode = 3;
    s.SelGroup = i;
    s.Selection.CopyFrom(s.Groups[i]);
    s.CurrentShip = nullptr;
    s.CurrentSquadron = nullptr;
    UpdatePanels();
}

void GSTactical::StoreGroup(int i) {
    GSTacticalState& s = TacState;
    SyncScene();
    // A group needs at least two ships and cannot be made of squadrons. A recalled group passes
    // too, so its ships can be stored under another number.
    if (i < 0 || i > 3 || !tScene || s.SelMode == 2 || s.Selection.Count() < 2 || !s.Selection.ContainsShips) return;
    const int side = PlayerSide();
    if (side < 0 || side >= TGroup::kRaces) return;
    const bool client = NetIsClient();
    // Message 2060 names at most 16 ships: a client's group keeps those, so
    // the host's group and the client's agree.
    const int32_t count = client ? std::min<int32_t>(s.Selection.Count(), 16) : s.Selection.Count();
    // The old group object goes with the old list (its members are freed
    // from it first).
    s.Groups[i].Forget();
    s.GroupObjects[i] = nullptr;
    TGroup* g = TGroup::Create(tScene, side, i);
    s.GroupObjects[i] = g;
    s.Groups[i].ContainsShips = true;
    for (int32_t n = 0; n < count; ++n) {
        TShip* sh = s.Selection.GetSelectedShip(n);
        s.Groups[i].Append(sh);
        g->AddShip(sh);
        sh->PlayerCommandGroup = g;
    }
    // The leader is chosen after all ships have joined, so every member can be considered.
    g->UpdateLeader();
    if (client) {
        // Five leading bytes and 16 unit numbers of two bytes make 37; the length is fixed and
        // unused places stay zero. The third ship (n = 2) goes into bytes 9 and 10, low byte
        // first.
        std::array<uint8_t, 37> m{};
        m[0] = uint8_t(2060 & 0xFF), m[1] = uint8_t(2060 >> 8);
        m[2] = uint8_t(side), m[3] = uint8_t(i), m[4] = uint8_t(count);
        for (int32_t n = 0; n < count; ++n) {
            const uint16_t unit = UnitNumber(s.Selection.GetSelectedShip(n));
            m[size_t(5 + 2 * n)] = uint8_t(unit & 0xFF);
            m[size_t(6 + 2 * n)] = uint8_t(unit >> 8);
        }
        NetRequest(m.data(), m.size());
    }
    LogPrint("battle screen: group %d stored with %d ship(s)", i + 1, int(count));
    // Recalling the group makes it the current selection. For a client this also drops ships
    // beyond the sixteenth, so the selection matches what the host was told.
    RecallGroup(i);
}

// ---------------------------------------------------------------- panel keys

void GSTactical::ToggleManualPanel() {
    GSTacticalState& s = TacState;
    if (s.SelMode != 1 || s.Selection.Count() != 1) return;
    s.ManualTargetMode = false;
    s.ManualMoveMode = 0;
    if (!TacGuiEnabled(10) || !mManualPanel || !ManualControlAllowed(s.Selection.GetSelectedShip(0))) return;
    // PanelMode is 0 for no panel, 1 for manual control and 2 for repair, so only one of them is
    // open at a time. Closing the manual panel must hand its weapons back, which ToggleRepairPanel
    // also does when it takes the manual panel's place.
    if (s.PanelMode == 1) {
        s.PanelMode = 0;
        mManualPanel->ReleaseWeapons();
    } else {
        s.PanelMode = 1;
        mManualPanel->SetShip(s.CurrentShip);
        LogPrint("battle screen: manual panel for \"%s\"", s.CurrentShip ? s.CurrentShip->GetName() : "no ship");
    }
    ApplyLowerPanels();
}

void GSTactical::ToggleRepairPanel() {
    GSTacticalState& s = TacState;
    if (s.SelMode != 1 || s.Selection.Count() != 1) return;
    s.ManualTargetMode = false;
    s.ManualMoveMode = 0;
    if (!TacGuiEnabled(11) || !mRepairPanel) return;
    if (s.PanelMode == 1 && mManualPanel) mManualPanel->ReleaseWeapons();
    s.PanelMode = s.PanelMode == 2 ? 0 : 2;
    if (s.PanelMode == 2) {
        mRepairPanel->SetShip(s.CurrentShip);
        LogPrint("battle screen: repair panel for \"%s\"", s.CurrentShip ? s.CurrentShip->GetName() : "no ship");
    }
    ApplyLowerPanels();
}

void GSTactical::ToggleObjectives() {
    if (Multiplayer()) return;
    if (mObjectivesPanel) mObjectivesPanel->Toggle();
}

void GSTactical::ConfirmKey() {
    if (mIngameMenu && mIngameMenu->Visibility() == GuiShown) return;
    // The line on screen is acknowledged, unless its dialog must run to its
    // end (the player has no control over it).
    cDialogEntry* active = DialogManager ? DialogManager->Active.get() : nullptr;
    if (mDialogWnd && mDialogWnd->Visibility() == GuiShown && active && !active->NoPlayerControl &&
        !(active->Def && active->Def->NoPlayerControl)) {
        LogPrint("battle screen: Enter ends the dialog \"%s\"", active->Def ? active->Def->Name : "");
        DialogManager->EndActiveDialog();
    }
    // A hint on screen is dismissed as its one button would be; a hint
    // that offers both buttons takes Enter as its second ("close").
    if (mTutorialWnd && mTutorialWnd->Visibility() == GuiShown) {
        const bool choice = !mTutorialWnd->Event0().IsEmpty() && !mTutorialWnd->Event1().IsEmpty();
        // Gives 0 only when the first event is the sole one set; with both set, only the second,
        // or neither, the answer is 1.
        const int which = choice || mTutorialWnd->Event0().IsEmpty() ? 1 : 0;
        LogPrint("battle screen: Enter dismisses the hint \"%s\" (event %d)", mTutorialWnd->TitleId().c_str(), which);
        mTutorialWnd->Dismiss(which);
    }
}

// ---------------------------------------------------------------- cheat words

bool GSTactical::HandleCheatCode(const char* word) {
    if (!word || Multiplayer() || !tScene) return false;
    // Words match in either case. A recognised word returns true even if it found no ships to work
    // on, so it is not taken for ordinary text.
    auto is = [&](const char* w) { return strcasecmp(word, w) == 0; };
    GSTacticalState& s = TacState;
    auto announce = [](const char* text) {
        LogPrint("battle screen: cheat word: %s", text);
        ShowFlashMessage(text);
    };
    if (is("QXJ")) {
        tScene->ProtectsPlayerSide = !tScene->ProtectsPlayerSide;
        announce(tScene->ProtectsPlayerSide ? "INVULNERABILITY ON" : "INVULNERABILITY OFF");
        return true;
    }
    if (is("ZVQ")) {
        tScene->UnlimitedAmmo = !tScene->UnlimitedAmmo;
        announce(tScene->UnlimitedAmmo ? "UNLIMITED AMMUNITION ON" : "UNLIMITED AMMUNITION OFF");
        return true;
    }
    if (is("XJZ")) {
        // The new state is taken from the first switch alone and written to both, so they end up
        // equal: with protection off and ammunition already unlimited, the word turns both on.
        const bool on = !tScene->ProtectsPlayerSide;
        tScene->ProtectsPlayerSide = tScene->UnlimitedAmmo = on;
        announce(on ? "INVULNERABILITY AND UNLIMITED AMMUNITION ON" : "INVULNERABILITY AND UNLIMITED AMMUNITION OFF");
        return true;
    }
    if (is("VQX") || is("JZQ")) {
        if (s.Selection.Empty() || !s.Selection.ContainsShips) return true;
        const bool promote = is("VQX");
        for (int i = 0; i < s.Selection.Count(); ++i) {
            TShip* ship = s.Selection.GetSelectedShip(i);
            UNPC* captain = ship && ship->uShip ? ship->uShip->Captain : nullptr;
            if (!captain) continue;
            if (promote)
                captain->Promote();
            else
                captain->RaiseSkills();
            // Raising the captain's level or skills does not by itself reach the ship here; its
            // crew bonuses are worked out again afterwards.
            ship->UpdateCrewBonuses();
        }
        announce(promote ? "CREW LEVEL INCREASED" : "SKILLS INCREASED");
        return true;
    }
    return false;
}

// ---- the developer's AI pages

void GSTactical::ShowDebugPage(bool announce) {
    DScreen* overlay = TheGame ? TheGame->TopScreen : nullptr;
    if (!overlay) return;
    DebugPen pen;
    TShip* ship = nullptr;
    DebugSubject subject;
    // For pages 0 and 12 the pen stays empty, and replaying it just erases the previous page. The
    // same happens when no ship or unit is found.
    if (mDebug.page >= 1 && mDebug.page <= 11 && tScene) {
        // The cast gives null when the focused target is a gate, so no page is drawn for it.
        ship = mDebug.fromSelection ? tScene->Selection.First : dynamic_cast<TShip*>(TacState.FocusedEnemy);
        subject = FindDebugSubject(tScene, ship);
        if (subject.race && subject.unit) DrawDebugPage(pen, mDebug.page, subject.race, subject.unit);
    }
    if (announce)
        LogPrint("tactical debug page %d: %s", mDebug.page,
                 subject.unit ? ship->GetName() : ship ? "the ship has no unit" : "no ship");
    ::ShowDebugPage(overlay, pen);
}
