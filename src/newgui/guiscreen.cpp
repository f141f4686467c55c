/*
 * Feeds input to the controls of the one active screen and draws them each frame, along with drag
 * images and the tooltip. A message is stored as the current one and goes to a control picked by
 * capture, hover, hotkey or focus; what no control takes falls to the screen's own handlers.
 * UpdateHover keeps the hovered control, the drop acceptance and the tooltip in step with the
 * mouse. A frame prepares its geometry, uploads it and then draws. The screen holds plain pointers
 * to controls, so ForgetControl must be told before one is destroyed.
 */
#include "newgui/guiscreen.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "basic/app/dapplication.h"
#include "basic/render/dspace.h"
#include "newgui/guiassert.h"
#include "newgui/guirender.h"
#include "newgui/guivtxbuff.h"
#include "platform/window/window.h"

QUARN_DEFINE_TYPE_TAG(guiScreen)

MouseDefTable MouseDefs;
guiScreen* guiScreen::ActiveScreen = nullptr;
bool guiScreen::SystemPointerShown = true;

guiScreen::guiScreen(guiMessageSource* source, const char* name) {
    GUI_ASSERT((mMsgSrc = source) != nullptr, "mMsgSrc = pMsgSrc");
    mMessageMask = GuiMsgMove | GuiMsgDown | GuiMsgUp | GuiMsgChar | GuiMsgNotify;
    if (name) mName = name;
    mControls = new guiControls(this);
    if (DS) {
        mWidth = DS->Width;
        mHeight = DS->Height;
    }
    // The quads hold a placeholder until PlaceQuad. Blend 81 is 64 + 16 + 1: textured, multiplied
    // by the buffer's colour, blended with preset 1.
    guiVertexBuffer** quads[3] = {&mCursorQuad, &mDragQuad, &mDropQuad};
    for (guiVertexBuffer** q : quads) {
        *q = new guiVertexBuffer(true, 4, 2);
        (*q)->SetRect({0, 0, 10, 10}, 0xFFFFFFFFu, nullptr);
        (*q)->mBlend = 81;
    }
}

namespace {

// How far a span [a, b] of an axis of length `from` moves when the axis
// becomes `to` long: with the nearer edge, or half the change when it is
// centred (its two margins within 2 pixels of each other).
float EdgeShift(float a, float b, float from, float to) {
    // Growing from 800 to 1024, a span from 700 to 790 is nearer the far edge and moves by 224,
    // one from 300 to 500 is centred and moves by 112, and one from 10 to 110 stays.
    const float before = a, after = from - b;
    if (std::fabs(before - after) <= 2) return (to - from) / 2;
    return after < before ? to - from : 0;
}

}  // namespace

// The screen already has its new size when OnDisplaySizeChanged gets the old one, and the controls
// are shifted after that. Only top-level controls are moved, each axis on its own.
void guiScreen::TakeDisplaySize(bool keepEdges) {
    if (!DS) return;
    const float oldW = float(mWidth), oldH = float(mHeight);
    mWidth = DS->Width;
    mHeight = DS->Height;
    mDirty = true;
    OnDisplaySizeChanged(int32_t(oldW), int32_t(oldH));
    if (!keepEdges || oldW <= 0 || oldH <= 0) return;
    for (guiControl* c = mControls->Head(); c; c = c->NextSibling()) {
        guiRect r = c->Rect();
        const float dx = EdgeShift(r.x1, r.x2, oldW, float(mWidth));
        const float dy = EdgeShift(r.y1, r.y2, oldH, float(mHeight));
        if (dx == 0 && dy == 0) continue;
        r.x1 += dx, r.x2 += dx, r.y1 += dy, r.y2 += dy;
        c->SetRect(r);
        c->UpdateAbsoluteRect();
    }
}

guiScreen::~guiScreen() {
    delete mControls;
    mControls = nullptr;
    delete mCursorQuad;
    delete mDragQuad;
    delete mDropQuad;
    if (ActiveScreen == this) ActiveScreen = nullptr;
    while (mHotkeys) {
        GuiHotkey* n = mHotkeys->Next;
        delete mHotkeys;
        mHotkeys = n;
    }
}

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

int guiScreen::BroadcastMessage(const guiMessage& m, bool all) {
    // Only a fully shown screen takes broadcasts, and a disabled one lets just notifications
    // through. The screen is asked before its controls, and unless all is set its own answer can
    // end the broadcast.
    if (mState != 1) return 0;
    if (!mEnabled && m.Kind != GuiMsgNotify) return 0;
    int count = 0;
    if (AcceptsMessage(m) && HandleMessage(m)) {
        if (!all) return 1;
        count = 1;
    }
    return mControls->Broadcast(m, all, count);
}

// mState is 0 when hidden, 1 when shown, 2 while the show animation runs and 3 while the hide
// animation runs. Showing may start from 0 or turn back a running hide; if no animation starts,
// the screen is shown at once.
void guiScreen::Show(bool animate) {
    if (mState != 0 && mState != 3) return;
    mInputActive = true;
    mState = animate && StartShowAnimation() ? 2 : 1;
    ActiveScreen = this;
}

void guiScreen::Hide(bool animate) {
    if (mState != 1 && mState != 2) return;
    mState = animate && StartHideAnimation() ? 3 : 0;
    if (ActiveScreen == this) ActiveScreen = nullptr;
}

bool guiScreen::GetPointOf(const char* path, guiPoint* out) {
    return mControls->PointOf(path, out, [this](const char* p, guiPoint* o) { return GetPoint(p, o); });
}

bool guiScreen::GetPoint(const char* /*name*/, guiPoint* out) {
    out->x = float(mWidth) * 0.5f;
    out->y = float(mHeight) * 0.5f;
    return true;
}

void guiScreen::GetTooltipText(guiControl* c, const guiPoint& local, my_string& out) {
    if (mTooltipLevel == 0) {
        c->GetTooltip(local, out);
    } else if (mTooltipLevel == 1) {
        c->GetDescription(local, out);
    } else {
        my_string s, l;
        c->GetTooltip(local, s);
        c->GetDescription(local, l);
        ComposeTooltip(s, l, out);
    }
}

void guiScreen::ComposeTooltip(const my_string& shortText, const my_string& longText, my_string& out) {
    out = shortText;
    if (!longText.IsEmpty()) {
        out += "\n\n";
        out += longText;
    }
}

// -1 hides the cursor, and hover changes, drag images and tooltips stop with it, since
// UpdateHover, PrepareGuiFrame and DrawDragFeedback all test mCursorShown.
void guiScreen::SetCursor(int index) {
    GUI_ASSERT(index >= -1 && index < MouseDefs.Count(), "pIdx>=-1 && pIdx<MouseDefs.Count()");
    mCursor = index;
    mCursorShown = index >= 0;
}

// The old control is told after mFocused is cleared, so its handler finds no focus. The new one is
// just recorded: its focus flag is not set here.
void guiScreen::SetFocusControl(guiControl* c) {
    if (guiControl* old = mFocused) {
        mFocused = nullptr;
        old->SetFlag(GuiFlagFocused, false);
        old->OnStateChanged(GuiFlagFocused);
        old->SetDirty();
    }
    mFocused = c;
}

// A record matches when all its modifier bits are held, whatever else is held: modifiers 2 match 3
// but not 1, and 0 matches anything. Records are added in front, so the latest match wins.
guiControl* guiScreen::FindHotkey(uint8_t key, int32_t modifiers) const {
    for (GuiHotkey* h = mHotkeys; h; h = h->Next)
        if (h->Key == key && (h->Modifiers & modifiers) == h->Modifiers) return h->Control;
    return nullptr;
}

void guiScreen::AddHotkeyRecord(uint8_t key, int32_t modifiers, guiControl* c) {
    auto* h = new GuiHotkey;
    h->Key = key;
    h->Modifiers = modifiers;
    h->Control = c;
    h->Next = mHotkeys;
    mHotkeys = h;
}

void guiScreen::RemoveHotkeys(guiControl* c) {
    // p points at the link that leads to a record, so the head needs no special case. After a
    // removal it stays put, as the link now leads to the next record.
    for (GuiHotkey** p = &mHotkeys; *p;) {
        if ((*p)->Control == c) {
            GuiHotkey* dead = *p;
            *p = dead->Next;
            delete dead;
        } else {
            p = &(*p)->Next;
        }
    }
}

bool guiScreen::StartDrag(int button, guiControl* source, intptr_t data, int mode, MouseDef* icon) {
    GUI_ASSERT(source, "pSrc");
    if (mDragSource) CancelDrag();
    mDragButton = button;
    mDragData = data;
    mDragMode = mode;
    mDragIcon = icon;
    mDragSource = source;
    mDropAccepted = false;
    mDropAcceptedIcon = nullptr;
    return mode != 0;
}

void guiScreen::CancelDrag() {
    if (guiControl* src = mDragSource) src->OnDragCancelled();
    ResetDrag();
}

void guiScreen::ResetDrag() {
    mDragSource = nullptr;
    mDragMode = 0;
    mDragIcon = mDropAcceptedIcon = nullptr;
    mDropAccepted = false;
    mDragButton = 0;
    mCurrentCursor = -1;
    UpdateHover();
}

void guiScreen::EndDrag() {
    guiControl* src = mDragSource;
    if (mHovered && mDropAccepted) {
        guiControl* target = mHovered;
        target->OnDrop(src, mDragData, LocalMouse(target));
        // mDragSource is read again and not taken from src: if the drop destroyed the source,
        // ForgetControl has cleared it.
        if (mDragSource) mDragSource->OnDragDone(target);
    } else if (src) {
        src->OnDragCancelled();
    }
    ResetDrag();
}

// Capture and input are switched off before UpdateHover, so that it finds no target and, while the
// cursor is shown, tells the hovered control that the mouse left.
void guiScreen::ReleaseInput() {
    mCaptured = nullptr;
    if (mDragSource) CancelDrag();
    mInputActive = false;
    UpdateHover();
}

void guiScreen::ForgetControl(guiControl* c) {
    // The hover goes first, so that no refresh below tells the dying
    // control that the mouse left it.
    if (mHovered == c) mHovered = nullptr;
    if (mCaptured == c) {
        mCaptured = nullptr;
        UpdateHover();
    }
    // Without this a later move could start a drag from a control that is gone.
    if (mLeftControl == c) mLeftControl = nullptr;
    if (mRightControl == c) mRightControl = nullptr;
    if (mDragSource == c) {
        // The source is going: the drag ends without telling it.
        mDragSource = nullptr;
        CancelDrag();
    }
    // Also forgotten: the focus and the control's hotkeys, so no pointer to
    // a destroyed control stays behind.
    if (mFocused == c) mFocused = nullptr;
    RemoveHotkeys(c);
}

guiPoint guiScreen::LocalMouse(const guiControl* c) const {
    return {mMouse.x - c->AbsRect().x1, mMouse.y - c->AbsRect().y1};
}

// The position comes from mMouse and not from the message. With the mouse at 130, 80 and a control
// at 100, 50 it is 30, 30.
guiMessage guiScreen::MadeLocal(const guiControl* c) const {
    guiMessage m = mCurMsg;
    guiPoint p = LocalMouse(c);
    m.X = p.x;
    m.Y = p.y;
    return m;
}

// ---------------------------------------------------------------------------
// Routing
// ---------------------------------------------------------------------------

bool guiScreen::HandleMessage(const guiMessage& m) {
    mCurMsg = m;
    const guiPoint p{m.X, m.Y};
    switch (m.Kind) {
    case GuiMsgMove: return DispatchMove() || OnMouseMove(mMouse, m.Modifiers);
    case GuiMsgDown: return DispatchButtonDown() || OnButtonDown(mMouse, m.Code, m.Modifiers);
    case GuiMsgUp: return DispatchButtonUp() || OnButtonUp(mMouse, m.Code, m.Modifiers);
    case GuiMsgChar: return DispatchChar() || OnChar(m.Code);
    case GuiMsgDoubleClick: return DispatchDoubleClick() || OnDoubleClick(p, m.Code, m.Modifiers);
    case GuiMsgWheel: return DispatchWheel() || OnWheel(m.WheelKind, p, m.Modifiers);
    case GuiMsgNotify: return OnNotify(m.Sender, m.NotifyCode, m.NotifyData);
    default: return false;
    }
}

bool guiScreen::DispatchMove() {
    mMouse = {mCurMsg.X, mCurMsg.Y};
    if (!mDragSource && mInputActive) {
        struct Press {
            bool& pressed;
            guiPoint& pos;
            guiControl*& control;
            int button;
        } presses[2] = {{mLeftPressed, mLeftPos, mLeftControl, 1}, {mRightPressed, mRightPos, mRightControl, 2}};
        for (Press& pr : presses) {
            if (mDragSource) break;
            guiControl* c = pr.control;
            if (!pr.pressed || !c || !c->Enabled()) continue;
            const float dx = mMouse.x - pr.pos.x, dy = mMouse.y - pr.pos.y;
            // A press becomes a drag from 5 pixels on: 3 across and 4 down is enough, 3 and 3
            // (about 4.24) is not.
            if (std::sqrt(dx * dx + dy * dy) < 5.0f) continue;
            intptr_t data = 0;
            int mode = 1, r1 = 0, r2 = 0;
            MouseDef* icon = nullptr;
            // One query per press: the pressed control is forgotten either way.
            pr.control = nullptr;
            if (c->QueryDrag(LocalMouse(c), &data, &mode, &icon, &r1, &r2)) c->BeginDrag(pr.button, data, mode, icon, r1, r2);
        }
    }
    UpdateHover();
    return mHovered != nullptr;
}

bool guiScreen::DispatchButtonDown() {
    const uint8_t code = mCurMsg.Code;
    guiControl* target;
    // Codes 1 and 2 are the left and right mouse buttons, others are keys. The press position and
    // control are remembered for the drag test in DispatchMove.
    if (code == 1 || code == 2) {
        target = mCaptured ? mCaptured : mHovered;
        if (code == 1) {
            mLeftPressed = true;
            mLeftPos = mMouse;
            mLeftControl = target;
        } else {
            mRightPressed = true;
            mRightPos = mMouse;
            mRightControl = target;
        }
        if (!target) {
            SetFocusControl(nullptr);
            return false;
        }
        // The result is ignored: a mouse press on a control counts as taken.
        target->HandleMessage(MadeLocal(target));
        return true;
    }
    if (!mInputActive) return false;
    target = FindHotkey(code, mCurMsg.Modifiers);
    if (!target) target = mFocused;
    if (!target) return false;
    return target->HandleMessage(mCurMsg);
}

bool guiScreen::DispatchButtonUp() {
    const uint8_t code = mCurMsg.Code;
    if (mDragSource && code == mDragButton) {
        EndDrag();
        return true;
    }
    if (code == 1) {
        mLeftPressed = false;
        mLeftControl = nullptr;
    } else if (code == 2) {
        mRightPressed = false;
        mRightControl = nullptr;
    } else {
        if (!mInputActive) return false;
        // Unlike a key press, a key release goes to the hotkey's control only and not to the
        // focused one.
        guiControl* hk = FindHotkey(code, mCurMsg.Modifiers);
        return hk ? hk->HandleMessage(mCurMsg) : false;
    }
    guiControl* target = mCaptured ? mCaptured : mHovered;
    if (!target) return false;
    target->HandleMessage(MadeLocal(target));
    return true;
}

bool guiScreen::DispatchChar() {
    if (!mFocused || !mInputActive) return false;
    return mFocused->HandleMessage(mCurMsg);
}

bool guiScreen::DispatchDoubleClick() {
    if (!mHovered) return false;
    return mHovered->HandleMessage(MadeLocal(mHovered));
}

// The wheel message keeps its own coordinates, while a double click is made local to the control.
bool guiScreen::DispatchWheel() {
    if (!mHovered) return false;
    return mHovered->HandleMessage(mCurMsg);
}

// Also runs on each update with the mouse at rest, since controls can move beneath it. A frozen
// mouse is put back to its last place; otherwise it is clamped, to 0 to 799 at a width of 800.
void guiScreen::UpdateHover() {
    if (mMouseFrozen) {
        mMouse = mPrevMouse;
    } else {
        mMouse.x = std::fmax(0.0f, std::fmin(mMouse.x, float(mWidth - 1)));
        mMouse.y = std::fmax(0.0f, std::fmin(mMouse.y, float(mHeight - 1)));
    }
    const bool moved = mMouse.x != mPrevMouse.x || mMouse.y != mPrevMouse.y;
    mPrevMouse = mMouse;
    mCurrentCursor = -1;
    if (!mCursorShown) return;
    guiControl* target = mCaptured ? mCaptured : FindHovered();
    bool changed = false;
    if (target != mHovered) {
        guiControl* old = mHovered;
        // Stored before the callbacks and read again after them: a control destroyed in one is
        // cleared from mHovered by ForgetControl.
        mHovered = target;
        if (old) old->OnMouseLeave();
        if (target) target->OnMouseEnter();
        changed = true;
    }
    guiControl* h = mHovered;
    if (h) {
        if (moved || changed) h->OnMouseMove(LocalMouse(h), mMsgSrc->GetModifiers());
        if (mDragSource) {
            mDropAcceptedIcon = nullptr;
            mDropAccepted = h->QueryDrop(mDragSource, mDragData, LocalMouse(h), &mDropAcceptedIcon);
            mCurrentCursor = mDragSource->mDragCursor;
        } else {
            mCurrentCursor = h->mCursor;
        }
        if (mTooltipsEnabled) {
            if (changed) {
                mTooltipRunning = true;
                mTooltipTimer = 0;
                GetTooltipText(h, LocalMouse(h), mTooltipText);
            } else {
                my_string text;
                GetTooltipText(h, LocalMouse(h), text);
                // The text may change under a resting mouse, but a difference in letter case alone
                // does not count.
                if (strcasecmp(text.c_str(), mTooltipText.c_str()) != 0) {
                    mTooltipText = text;
                    // The new text shows at once with a fresh display period.
                    if (mTooltipTimer >= mTooltipDelay) mTooltipTimer = mTooltipDelay;
                }
            }
        }
    } else {
        if (mDragSource) {
            mCurrentCursor = mDragSource->mDragCursor;
            mDropAccepted = false;
            mDropAcceptedIcon = nullptr;
        }
        mTooltipText.Clear();
        mTooltipRunning = false;
    }
}

// Walks the tree without recursion, entering a control's children only when the mouse is over it.
// A container's own HitTest comes after its children have all failed, on the way back up.
guiControl* guiScreen::FindHovered() {
    if (!mEnabled || !mInputActive) return nullptr;
    auto contains = [&](guiControl* c) {
        const guiRect& r = c->AbsRect();
        return r.x1 <= mMouse.x && mMouse.x < r.x2 && r.y1 <= mMouse.y && mMouse.y < r.y2;
    };
    guiControl* c = mControls->Head();
    while (c) {
        if (c->Visibility() == GuiShown && contains(c)) {
            if (c->Children().Head()) {
                c = c->Children().Head();
                continue;
            }
            if (c->HitTest(mMouse)) return c;
        }
        // No match here: the next sibling, climbing while there is none.
        while (c && !c->NextSibling()) {
            c = c->Parent();
            if (!c) return nullptr;
            if (c->HitTest(mMouse)) return c;
        }
        if (c) c = c->NextSibling();
    }
    return nullptr;
}

bool guiScreen::TooltipVisible() const {
    return mTooltipsEnabled && mTooltipRunning && mTooltipDelay <= mTooltipTimer && mTooltipTimer <= mTooltipEnd &&
           !mTooltipText.IsEmpty();
}

// ---------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------

bool guiScreen::PumpGuiMessage() {
    guiScreen* s = ActiveScreen;
    if (!s) return false;
    guiMessage m;
    if (!s->mMsgSrc->Take(&m)) return false;
    return s->HandleMessage(m);
}

void guiScreen::UpdateGuiScreen(float dt) {
    guiScreen* s = ActiveScreen;
    if (!s) return;
    s->OnUpdate(dt, true);
    for (guiControl* c = s->mControls->Head(); c;) {
        // Read first, so the walk does not depend on the control after its Update.
        guiControl* next = c->NextSibling();
        if (c->Visibility() != GuiHidden) c->Update(dt);
        c = next;
    }
    s->UpdateHover();
    s->OnUpdate(dt, false);
    if (s->mTooltipsEnabled && s->mTooltipRunning) s->mTooltipTimer += dt;
}

// Both OnRender calls lie outside BeginState and EndState, so what they draw does not run under
// the GUI's device state.
void guiScreen::RenderGuiScreen() {
    guiScreen* s = ActiveScreen;
    if (!s) return;
    s->PrepareGuiFrame();
    if (guiRender::Instance) guiRender::Instance->UploadDirty();
    s->OnRender(true);
    if (guiRender::Instance) guiRender::Instance->BeginState();
    s->DrawGuiScreen();
    if (guiRender::Instance) guiRender::Instance->EndState();
    s->OnRender(false);
}

// Puts the hot spot on the mouse: at 200, 150 with a hot spot of 4, 4 the corner is at 196, 146.
// Blend 69 is 64 + 4 + 1, which multiplies the texture by the vertex colour instead of the
// buffer's.
void guiScreen::PlaceQuad(guiVertexBuffer* q, const MouseDef& d) {
    const float x1 = mMouse.x - d.HotX, y1 = mMouse.y - d.HotY;
    q->SetRect({x1, y1, x1 + d.Width, y1 + d.Height}, d.Color, d.Texture);
    q->mBlend = 69;
    q->mFilter = 0;
}

void guiScreen::PrepareGuiFrame() {
    if (mCursorShown) {
        const int entry = mCurrentCursor >= 0 ? mCurrentCursor : mCursor;
        if (entry >= 0 && entry < MouseDefs.Count()) PlaceQuad(mCursorQuad, MouseDefs[entry]);
        if (mDragSource && mDragMode == 1) {
            if (mDragIcon) PlaceQuad(mDragQuad, *mDragIcon);
            // DrawDragFeedback makes the same choice, so the quad placed here is the one it draws.
            MouseDef* drop = mDropAccepted ? mDropAcceptedIcon : mDropRefusedIcon;
            if (mHovered && drop) PlaceQuad(mDropQuad, *drop);
        } else if (mDragSource && mDragMode == 2) {
            mDragSource->UpdateDragImage(mMouse, mDragData, mHovered, mDropAccepted);
        }
        if (TooltipVisible()) BuildTooltip(mHovered, mTooltipText, mMouse);
    }
    if (mDirty) {
        Rebuild();
        mDirty = false;
    }
    for (guiControl* c = mControls->Head(); c; c = c->NextSibling())
        if (c->Visibility() != GuiHidden) c->RebuildDirty();
}

void guiScreen::DrawGuiScreen() {
    // A screen draws from the whole window, whatever clip the screen
    // drawn before it left behind.
    if (guiRender::Instance && DS) guiRender::Instance->SetClip({0, 0, float(DS->Width), float(DS->Height)});
    // The number tells the layer: 0 under the controls, 1 over them, 2 over the drag images and
    // tooltip.
    OnDraw(0);
    // Drawn from last to first so that the head ends up on top, matching FindHovered, which tries
    // the head first.
    for (guiControl* c = mControls->Tail(); c; c = c->PrevSibling())
        if (c->Visibility() != GuiHidden) c->Draw();
    OnDraw(1);
    DrawDragFeedback();
    OnDraw(2);
}

void guiScreen::ShowSystemPointer(bool show) {
    SystemPointerShown = show;
    DApplication* app = Game;
    if (!app || app->SystemCursorShown == show) return;
    app->SystemCursorShown = show;
    if (app->Window) app->Window->ShowCursor(show);
}

void guiScreen::DrawDragFeedback() {
    ShowSystemPointer(mCursorShown);
    if (!mCursorShown) return;
    if (mDragSource) {
        // In mode 2 the source draws for itself: 0 asks for the dragged image, then 1 or 2 for an
        // accepted or refused drop over a control.
        if (mDragMode == 1 && mDragIcon) mDragQuad->Draw();
        else if (mDragMode == 2) mDragSource->DrawDragImage(0, mDragData, mHovered, mDropAccepted);
        if (mHovered) {
            MouseDef* drop = mDropAccepted ? mDropAcceptedIcon : mDropRefusedIcon;
            if (mDragMode == 1 && drop) mDropQuad->Draw();
            else if (mDragMode == 2)
                mDragSource->DrawDragImage(mDropAccepted ? 1 : 2, mDragData, mHovered, mDropAccepted);
        }
    }
    if (TooltipVisible()) RenderTooltip();
}
