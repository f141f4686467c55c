/*
 * Keeps the tree of controls linked and carries messages, updates, drawing and geometry through
 * it. A control sits in one guiControls list at a time; adding, reparenting and removing keep
 * mContainer, mParent and the sibling links in step, and UpdateAbsoluteRect carries positions down
 * to the children. Update, RebuildDirty and Draw walk those same lists, while HandleMessage
 * filters one message and hands it to the matching hook. Focus and capture are flags here and are
 * also reported to guiScreen::ActiveScreen, so both sides have to change together.
 */
#include "newgui/guicontrol.h"

#include <cstring>
#include <strings.h>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "newgui/guiassert.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"

QUARN_DEFINE_TYPE_TAG(guiObject)
QUARN_DEFINE_TYPE_TAG(guiMessageHandler)
QUARN_DEFINE_TYPE_TAG(guiControl)

const int32_t ButtonClicked = int32_t(NewMessageId());
const int32_t ButtonRightClicked = int32_t(NewMessageId());
const int32_t ScrollChanged = int32_t(NewMessageId());

// Names compare without regard to case; two null names are equal, a null
// and a non-null one are not.
static bool SameName(const my_string& a, const char* b) {
    if (!b) return a.Text == nullptr;
    if (!a.Text) return false;
    return strcasecmp(a.Text, b) == 0;
}

// ---------------------------------------------------------------------------
// guiControls
// ---------------------------------------------------------------------------

guiControls::guiControls(guiMessageHandler* owner) : owner_(owner) {
    // Stays null when the owner is not a control, as with a screen's list; that is why top-level
    // controls have a null parent.
    ownerControl_ = owner && owner->IsA(guiControl::Class) ? static_cast<guiControl*>(owner) : nullptr;
}

guiControls::~guiControls() {
    while (head_) delete head_;  // each control unlinks itself
}

// Leaves mParent alone: Remove and the control's destructor clear it themselves.
void guiControls::Unlink(guiControl* c) {
    if (c->mPrev) c->mPrev->mNext = c->mNext;
    else head_ = c->mNext;
    if (c->mNext) c->mNext->mPrev = c->mPrev;
    else tail_ = c->mPrev;
    c->mNext = c->mPrev = nullptr;
    c->mContainer = nullptr;
    --count_;
}

guiControl* guiControls::Add(guiControl* c) {
    GUI_ASSERT(c, "pCtrl");
    // The control must leave its old list first, since its one pair of sibling links cannot serve
    // two lists.
    if (c->mContainer) c->mContainer->Remove(c);
    c->mPrev = tail_;
    c->mNext = nullptr;
    if (tail_) tail_->mNext = c;
    else head_ = c;
    tail_ = c;
    ++count_;
    // Set before SetParent, which would otherwise find the control unlisted and call Add again.
    c->mContainer = this;
    c->SetParent(ownerControl_);
    return c;
}

guiControl* guiControls::BringToFront(guiControl* c, guiControl* after) {
    (void)after;
    GUI_ASSERT(c, "pCtrl && pCtrl!=pAfter");
    if (c->mContainer) c->mContainer->Remove(c);
    // The head is drawn last and so ends up on top of its siblings.
    c->mPrev = nullptr;
    c->mNext = head_;
    if (head_) head_->mPrev = c;
    else tail_ = c;
    head_ = c;
    ++count_;
    c->mContainer = this;
    c->SetParent(ownerControl_);
    return c;
}

void guiControls::Remove(guiControl* c) {
    GUI_ASSERT(c && c->mContainer == this, "pCtrl && pCtrl->mContainer == this");
    Unlink(c);
    // Cleared directly, so no OnParentMoved runs and mAbsRect keeps its last value. The control is
    // not destroyed; whoever removed it has to list it again or delete it.
    c->mParent = nullptr;
}

guiControl* guiControls::Find(const char* name) const {
    for (guiControl* c = head_; c; c = c->mNext)
        if (SameName(c->mName, name)) return c;
    return nullptr;
}

int guiControls::IndexOf(const char* name) const {
    int i = 0;
    for (guiControl* c = head_; c; c = c->mNext, ++i)
        if (SameName(c->mName, name)) return i;
    return -1;
}

bool guiControls::PointOf(const char* path, guiPoint* out,
                          const std::function<bool(const char*, guiPoint*)>& own) const {
    // For "panel.ok" the child "panel" is asked for "ok", and its child "ok" is then asked with a
    // null path, which means the control itself. A name that matches no child goes to `own` with
    // the whole remaining path, not just the segment.
    if (!path) return own(nullptr, out);
    if (!std::strchr(path, '.')) {
        guiControl* c = Find(path);
        return c ? c->GetPointOf(nullptr, out) : own(path, out);
    }
    char segment[128];
    const char* rest = GuiPathSegment(path, segment);
    guiControl* c = Find(segment);
    return c ? c->GetPointOf(rest, out) : own(path, out);
}

const char* GuiPathSegment(const char* path, char (&segment)[128]) {
    const char* dot = std::strchr(path, '.');
    size_t len = dot ? size_t(dot - path) : std::strlen(path);
    if (len > 127) {
        // Tutorial data names controls by path; an over-long segment is cut
        // (and logged) instead of ending the game.
        LogPrint("GUI: path segment longer than 127 characters cut: %.40s...", path);
        len = 127;
    }
    std::memcpy(segment, path, len);
    segment[len] = 0;
    // Measured from the real dot, so cutting the segment does not shift the rest. "a.b" gives "b",
    // "a." gives an empty string and "a" gives null.
    return dot ? dot + 1 : nullptr;
}

// `count` comes in with the owner's own result: 1 from the owner and subtrees that took it 2 and 0
// times make 3. A handler must leave the saved next sibling alive.
int guiControls::Broadcast(const guiMessage& m, bool all, int count) const {
    for (guiControl* c = head_; c;) {
        guiControl* next = c->mNext;  // a handler may remove the control
        if (int n = c->BroadcastMessage(m, all)) {
            if (!all) return count + n;
            count += n;
        }
        c = next;
    }
    return count;
}

// ---------------------------------------------------------------------------
// guiControl
// ---------------------------------------------------------------------------

guiControl::guiControl(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener) {
    mMessageMask = 255;
    mRect = rect;
    // Sibling names are unique without regard to case, so "Ok" clashes with "ok". Add itself does
    // not repeat this test.
    GUI_ASSERT(!parent || !parent->Children().Contains(name), "!pParent || !pParent->Children().Contains(pName)");
    if (name) mName = name;
    mListener = listener;
    // Has to exist before the control is added to its parent: Add leads through SetParent and
    // OnParentMoved to UpdateAbsoluteRect, which walks mChildren.
    mChildren = new guiControls(this);
    if (parent) parent->Children().Add(this);
    else mAbsRect = mRect;
    mFlags = GuiFlagEnabled;
    mVisibility = GuiShown;
    mDirty = true;
    // The players write straight into mRect, mColor and mValue and report back through
    // OnAnimApplied. They start without an animation.
    mRectPlayer = new guiRectAnimPlayer(nullptr, &mRect, this);
    mColorPlayer = new guiColorAnimPlayer(nullptr, &mColor, this);
    mValuePlayer = new guiFloatAnimPlayer(nullptr, &mValue, this);
}

guiControl::~guiControl() {
    delete mRectPlayer;
    delete mColorPlayer;
    delete mValuePlayer;
    mRectPlayer = nullptr;
    mColorPlayer = nullptr;
    mValuePlayer = nullptr;
    // Children die while this control is still linked, so each can still climb to the screen and
    // have itself forgotten there.
    delete mChildren;
    mChildren = nullptr;
    // The screen is found while the control is still in the tree; it forgets
    // the control once it is out of it, so no hover refresh can find it.
    guiScreen* screen = Screen();
    if (mContainer) {
        guiControls* list = mContainer;
        list->Unlink(this);
    }
    mParent = nullptr;
    if (screen) screen->ForgetControl(this);
}

guiControl* guiControl::Root() const {
    const guiControl* c = this;
    while (c->mParent) c = c->mParent;
    return const_cast<guiControl*>(c);
}

guiScreen* guiControl::Screen() const {
    guiControl* root = Root();
    // A detached tree has a root without a list, hence no screen.
    if (!root->mContainer) return nullptr;
    guiMessageHandler* h = root->mContainer->OwnerHandler();
    return h && h->IsA(guiScreen::Class) ? static_cast<guiScreen*>(h) : nullptr;
}

// Strict: a control is not under itself, so SetParent tests that case separately.
bool guiControl::IsUnder(const guiControl* c) const {
    for (guiControl* p = mParent; p; p = p->mParent)
        if (p == c) return true;
    return false;
}

bool guiControl::VisibleOnScreen() const {
    guiScreen* active = guiScreen::ActiveScreen;
    if (!active) return false;
    if (Screen() != active) return false;
    // Only GuiShown counts, for the control and its ancestors alike. During a show or hide
    // animation the answer is false, and the assertions in SetFocus, CaptureMouse and BeginDrag
    // would fail.
    for (const guiControl* c = this; c; c = c->mParent)
        if (c->mVisibility != GuiShown) return false;
    return true;
}

bool guiControl::HandleMessage(const guiMessage& m) {
    if (!AcceptsMessage(m)) return false;
    // Recorded before the enabled and visibility tests, so LastMessage() may return a message that
    // was then refused.
    mLastMessage = m;
    const guiPoint p{m.X, m.Y};
    if (Enabled()) {
        if (mVisibility != GuiShown) return false;
        switch (m.Kind) {
        case GuiMsgMove: return OnMouseMove(p, m.Modifiers);
        case GuiMsgDown:
            if (m.Code == 1 || m.Code == 2) {
                // Focus moves before the press is delivered, so OnButtonDown already sees the new
                // focus. Pressing a control that cannot take focus clears it on the active screen.
                if (!Focusable()) {
                    if (guiScreen::ActiveScreen) guiScreen::ActiveScreen->SetFocusControl(nullptr);
                } else if (!Focused()) {
                    SetFocus();
                }
            }
            return OnButtonDown(p, m.Code, m.Modifiers);
        case GuiMsgUp: return OnButtonUp(p, m.Code, m.Modifiers);
        case GuiMsgChar: return OnChar(m.Code);
        case GuiMsgDoubleClick: return OnDoubleClick(p, m.Code, m.Modifiers);
        case GuiMsgWheel: return OnWheel(m.WheelKind, p, m.Modifiers);
        case GuiMsgNotify: return OnNotify(m.Sender, m.NotifyCode, m.NotifyData);
        default: return false;
        }
    }
    // A disabled control still hears notifications, so reports from the controls it listens to are
    // not lost.
    if (m.Kind == GuiMsgNotify && mVisibility == GuiShown) return OnNotify(m.Sender, m.NotifyCode, m.NotifyData);
    return false;
}

int guiControl::BroadcastMessage(const guiMessage& m, bool all) {
    // A control that is not fully shown shuts out its whole subtree, and a disabled one does so
    // for all but notifications. The message mask limits only the control itself; its children are
    // still asked.
    if (mVisibility != GuiShown) return 0;
    if (!Enabled() && m.Kind != GuiMsgNotify) return 0;
    int count = 0;
    if (AcceptsMessage(m) && HandleMessage(m)) {
        if (!all) return 1;
        count = 1;
    }
    return mChildren->Broadcast(m, all, count);
}

void guiControl::SetParent(guiControl* parent) {
    if (parent == mParent) return;
    // Leaving the current list, also a screen's top-level list: a control's
    // parent is always the owner of the list that holds it.
    if (mContainer && mContainer->OwnerControl() != parent) mContainer->Remove(this);
    if (parent) {
        // A cycle would make the parent walks in Root and IsUnder endless.
        GUI_ASSERT(!(parent == this || parent->IsUnder(this)), "!pParent || !pParent->IsUnder(this)");
        if (!mContainer) {
            parent->Children().Add(this);  // calls SetParent again, which finds the control listed
            return;
        }
    }
    mParent = parent;
    OnParentMoved();
}

void guiControl::UpdateAbsoluteRect() {
    if (mParent) {
        // Only the parent's top-left corner and child offset count: parent x1 100, offset -20 and
        // own x1 10 give 90. SetRect and SetChildOffset merely store, so Relayout or
        // UpdateAbsoluteRect must follow them.
        const guiRect& pa = mParent->mAbsRect;
        const guiPoint& o = mParent->mChildOffset;
        mAbsRect = {pa.x1 + o.x + mRect.x1, pa.y1 + o.y + mRect.y1, pa.x1 + o.x + mRect.x2, pa.y1 + o.y + mRect.y2};
    } else {
        mAbsRect = mRect;
    }
    mDirty = true;
    for (guiControl* c = mChildren->Head(); c; c = c->mNext) c->OnParentMoved();
}

bool guiControl::GetPointOf(const char* path, guiPoint* out) {
    return mChildren->PointOf(path, out, [this](const char* p, guiPoint* o) { return GetPoint(p, o); });
}

// The name is ignored, so a path whose last part matches nothing still succeeds with the centre of
// the last control found.
bool guiControl::GetPoint(const char* /*subname*/, guiPoint* out) {
    out->x = (mAbsRect.x1 + mAbsRect.x2) * 0.5f;
    out->y = (mAbsRect.y1 + mAbsRect.y2) * 0.5f;
    return true;
}

void guiControl::GetTooltip(const guiPoint& /*local*/, my_string& out) { out = mTooltip; }
void guiControl::GetDescription(const guiPoint& /*local*/, my_string& out) { out = mDescription; }

bool guiControl::HitTest(const guiPoint& p) {
    // Right and bottom edges are excluded: neighbours that meet at x = 50 never both claim that
    // point, and an empty rectangle is never hit.
    return mAbsRect.x1 <= p.x && p.x < mAbsRect.x2 && mAbsRect.y1 <= p.y && p.y < mAbsRect.y2;
}

void guiControl::Show(bool animate) {
    if (mVisibility != GuiHidden && mVisibility != GuiHiding) return;
    // Nothing in guiControl moves GuiShowing on to GuiShown. A class whose StartShowAnimation
    // returns true must do that when its animation ends, and likewise from GuiHiding to GuiHidden.
    mVisibility = animate && StartShowAnimation() ? GuiShowing : GuiShown;
    OnVisibilityChanged();
}

void guiControl::Hide(bool animate) {
    if (mVisibility != GuiShown && mVisibility != GuiShowing) return;
    mVisibility = animate && StartHideAnimation() ? GuiHiding : GuiHidden;
    guiScreen* active = guiScreen::ActiveScreen;
    // Drag, focus and capture are given up when hiding begins, not when its animation ends. Only
    // this control is checked, not its descendants.
    if (active && active->DragSource() == this) active->CancelDrag();
    if (Focused() && active) active->SetFocusControl(nullptr);
    if (HasCapture()) {
        mFlags &= ~GuiFlagCaptured;
        if (active && active->InputActive() && active->Captured() == this) {
            active->SetCaptured(nullptr);
            active->UpdateHover();
        }
        OnStateChanged(GuiFlagCaptured);
    }
    OnVisibilityChanged();
}

void guiControl::AddHotkey(uint8_t key, int32_t modifiers) {
    // Outside a screen's tree this does nothing and reports nothing, so attach the control before
    // adding hotkeys.
    if (guiScreen* s = Screen()) s->AddHotkeyRecord(key, modifiers, this);
}

void guiControl::RemoveHotkeys() {
    if (guiScreen* s = Screen()) s->RemoveHotkeys(this);
}

void guiControl::Update(float dt) {
    // Players advance first, so OnUpdate and the children work with this frame's colour, value and
    // rectangle.
    if (mColorPlayer->Playing()) mColorPlayer->Advance(dt);
    if (mValuePlayer->Playing()) mValuePlayer->Advance(dt);
    if (mRectPlayer->Playing()) mRectPlayer->Advance(dt);
    OnUpdate(dt, true);
    for (guiControl* c = mChildren->Head(); c;) {
        guiControl* next = c->mNext;
        if (c->mVisibility != GuiHidden) c->Update(dt);
        c = next;
    }
    OnUpdate(dt, false);
}

void guiControl::Draw() {
    OnDraw(0);
    if (mChildren->Head()) {
        // Clipping covers the children only; both OnDraw phases run outside it, phase 0 beneath
        // the children and phase 1 over them.
        const bool clip = (mFlags & GuiFlagClip) != 0 && guiRender::Instance;
        guiRect saved;
        if (clip) {
            saved = guiRender::Instance->GetClip();
            guiRender::Instance->SetClip(mAbsRect);
        }
        for (guiControl* c = mChildren->Tail(); c; c = c->mPrev)
            if (c->mVisibility != GuiHidden) c->Draw();
        if (clip) guiRender::Instance->SetClip(saved);
    }
    OnDraw(1);
}

void guiControl::RebuildDirty() {
    if (mDirty) Rebuild();
    // Cleared here as well, for overrides of Rebuild that do not do it; a SetDirty made during
    // Rebuild is therefore dropped. Hidden children keep their flag until a walk finds them
    // visible.
    mDirty = false;
    for (guiControl* c = mChildren->Head(); c; c = c->mNext)
        if (c->mVisibility != GuiHidden) c->RebuildDirty();
}

bool guiControl::BeginDrag(int button, intptr_t data, int mode, MouseDef* cursor, int, int) {
    // Also guarantees that ActiveScreen is not null on the next line.
    GUI_ASSERT(VisibleOnScreen(), "VisibleOnScreen()");
    guiScreen::ActiveScreen->StartDrag(button, this, data, mode, cursor);
    return mode != 0;
}

void guiControl::CancelDrag() {
    guiScreen* s = guiScreen::ActiveScreen;
    if (s && s->DragSource() == this) s->CancelDrag();
}

bool guiControl::QueryDrag(const guiPoint&, intptr_t*, int*, MouseDef**, int*, int*) {
    return (mFlags & GuiFlagDraggable) != 0;
}

void guiControl::OnAnimApplied(guiAnimPlayer* player) {
    if (player == mRectPlayer) {
        // At this point mRect is already the new rectangle while mAbsRect is still the old one.
        OnRectAnimated();
        UpdateAbsoluteRect();
    } else if (player == mColorPlayer) {
        OnColorAnimated(mColor, mPrevColor);
        // Stored after the hook, so the hook gets both the new colour and the one before it.
        mPrevColor = mColor;
    } else if (player == mValuePlayer) {
        OnFloatAnimated(mValue, mPrevValue);
        mPrevValue = mValue;
    }
}

void guiControl::SetFocus() {
    if (Focused()) return;
    GUI_ASSERT(VisibleOnScreen() && Focusable() && Enabled(), "VisibleOnScreen() && Focusable() && Enabled()");
    // Set before the screen is told, so a call back into SetFocus returns at once.
    mFlags |= GuiFlagFocused;
    guiScreen* s = guiScreen::ActiveScreen;
    s->SetFocusControl(this);
    OnStateChanged(GuiFlagFocused);
    mDirty = true;
}

void guiControl::SetEnabled(bool enable) {
    if (enable == Enabled()) return;
    guiScreen* s = guiScreen::ActiveScreen;
    if (!enable) {
        // Drag, focus and capture are released while the control still counts as enabled; the flag
        // flips afterwards. The early return makes the toggle below a real change.
        if (s && s->DragSource() == this) s->CancelDrag();
        if (Focused() && s) s->SetFocusControl(nullptr);
        ReleaseMouse();
    }
    mFlags ^= GuiFlagEnabled;
    OnStateChanged(GuiFlagEnabled);
    mDirty = true;
}

void guiControl::CaptureMouse() {
    if (HasCapture()) return;
    GUI_ASSERT(VisibleOnScreen(), "VisibleOnScreen()");
    mFlags |= GuiFlagCaptured;
    guiScreen* s = guiScreen::ActiveScreen;
    // Without active input only the flag is set and the screen is not told here.
    if (s->InputActive()) {
        s->SetCaptured(this);
        s->UpdateHover();
    }
    OnStateChanged(GuiFlagCaptured);
}

void guiControl::ReleaseMouse() {
    if (!HasCapture()) return;
    mFlags &= ~GuiFlagCaptured;
    guiScreen* s = guiScreen::ActiveScreen;
    if (s && s->InputActive()) {
        // The screen's capture is cleared only if it is this control's, so another control's
        // capture survives.
        if (s->Captured() == this) s->SetCaptured(nullptr);
        s->UpdateHover();
    }
    OnStateChanged(GuiFlagCaptured);
}

void guiControl::SendMouseMove() {
    guiScreen* s = guiScreen::ActiveScreen;
    if (!s) return;
    guiMessage m;
    guiPoint p = s->LocalMouse(this);
    GuiMsgFillMove(m, 0, p.x, p.y);
    // Takes the normal route, so the mask, enabled and visibility tests apply and mLastMessage is
    // overwritten.
    HandleMessage(m);
}

bool guiControl::NotifyListener(int32_t code, intptr_t data) {
    if (!mListener) return false;
    // If the listener is a plain guiControl, its own mask and visibility decide: unless it is
    // GuiShown, it refuses and the result is false.
    return mListener->HandleMessage(GuiMsgMakeNotify(this, code, data));
}
