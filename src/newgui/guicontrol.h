#pragma once
// The GUI toolkit (new GUI): a retained-mode tree of controls.
//
// This module holds the toolkit core: the object model and control tree
// (guicontrol.h), messages and the window message source (guimessage.h),
// the screen with its routing, hover, hotkeys, drag and drop, tooltips and
// cursors (guiscreen.h), key-frame players (guianim.h), the 2D renderer over
// shared vertex and index buffers (guirender.h), vertex buffers and their
// text, rectangle and line builders (guivtxbuff.h), bitmap fonts and labels
// (guifont.h), buttons (guibutton.h), scroll bars and sliders
// (guiscrollbar.h).
//
// Type tests use per-class tokens (`Class`) and the virtual IsA, never RTTI.
// Hooks are virtual operations named On...; the base returns false or does
// nothing, and true means handled (routing stops). Geometry is rebuilt
// lazily: a change marks a control dirty and its Rebuild runs once before
// the next draw. Broken invariants end the program through the assertion
// box. Everything runs on the main thread.
//
// A control is owned by its parent's child list (a top-level control by its
// screen's list); the list is intrusive and destroys its controls head to
// tail. The first child is the topmost: children are hit-tested and updated
// head first and drawn tail first.

#include <cstdint>
#include <functional>

#include "basic/core/mystring.h"
#include "basic/core/typetags.h"
#include "newgui/guianim.h"
#include "newgui/guimessage.h"

class guiControl;
class guiScreen;

struct guiPoint {
    float x = 0, y = 0;
};

// The first segment of a dotted path of names (cut to 127 characters, with
// a log line) into `segment`; returns the rest after the first '.', or null
// when the path has none.
const char* GuiPathSegment(const char* path, char (&segment)[128]);

class guiObject {
public:
    static const TypeTag Class;
    virtual bool IsA(TypeTag tag) const { return tag == Class; }
    virtual ~guiObject() = default;
};

class guiMessageHandler : public guiObject {
public:
    QUARN_TYPE_TAG(guiObject)
    virtual void SetMessageMask(uint32_t mask) { mMessageMask = mask; }
    virtual bool AcceptsMessage(const guiMessage& m) { return (mMessageMask & uint32_t(m.Kind)) != 0; }
    virtual bool HandleMessage(const guiMessage& m) = 0;
    virtual int BroadcastMessage(const guiMessage& m, bool all) = 0;
    virtual bool OnTypedCommand(const char* /*word*/) { return false; }
    uint32_t MessageMask() const { return mMessageMask; }

protected:
    uint32_t mMessageMask = 255;
};

// A control's ordered child list (or a screen's top-level list).
class guiControls {
public:
    explicit guiControls(guiMessageHandler* owner);
    ~guiControls();  // destroys every control, head to tail
    guiControls(const guiControls&) = delete;
    guiControls& operator=(const guiControls&) = delete;

    guiControl* Add(guiControl* c);
    guiControl* BringToFront(guiControl* c, guiControl* after = nullptr);
    void Remove(guiControl* c);
    guiControl* Find(const char* name) const;
    int IndexOf(const char* name) const;
    bool Contains(const char* name) const { return IndexOf(name) >= 0; }

    // What controls and screens share over their lists: a dotted path of
    // child names resolved to a point (`own` answers for the list's owner
    // when a name matches nothing), and a broadcast to the children head to
    // tail that adds to `count` the takers (stopping at the first unless all).
    bool PointOf(const char* path, guiPoint* out, const std::function<bool(const char*, guiPoint*)>& own) const;
    int Broadcast(const guiMessage& m, bool all, int count) const;

    guiControl* Head() const { return head_; }
    guiControl* Tail() const { return tail_; }
    int32_t Count() const { return count_; }
    guiControl* OwnerControl() const { return ownerControl_; }
    guiMessageHandler* OwnerHandler() const { return owner_; }

private:
    friend class guiControl;
    void Unlink(guiControl* c);
    guiControl* head_ = nullptr;
    guiControl* tail_ = nullptr;
    guiControl* ownerControl_ = nullptr;
    guiMessageHandler* owner_;
    int32_t count_ = 0;
};

// Control flags.
enum : uint32_t {
    GuiFlagEnabled = 1,
    GuiFlagClip = 2,
    GuiFlagFocusable = 4,
    GuiFlagFocused = 8,
    GuiFlagCaptured = 32,
    GuiFlagDraggable = 128,
};

// Visibility states.
enum : int32_t { GuiHidden = 0, GuiShown = 1, GuiShowing = 2, GuiHiding = 3 };

struct MouseDef;

class guiControl : public guiMessageHandler, public guiAnimPlayerCallback {
public:
    QUARN_TYPE_TAG(guiMessageHandler)
    guiControl(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener);
    ~guiControl() override;
    guiControl(const guiControl&) = delete;
    guiControl& operator=(const guiControl&) = delete;

    // ---- virtual operations, in table order ----
    bool HandleMessage(const guiMessage& m) override;
    int BroadcastMessage(const guiMessage& m, bool all) override;
    virtual void SetParent(guiControl* parent);
    virtual void Update(float dt);
    virtual bool GetPointOf(const char* path, guiPoint* out);
    virtual bool GetPoint(const char* subname, guiPoint* out);
    virtual void GetTooltip(const guiPoint& local, my_string& out);
    virtual void GetDescription(const guiPoint& local, my_string& out);
    virtual bool HitTest(const guiPoint& screen);
    virtual void Show(bool animate);
    virtual bool StartShowAnimation() { return false; }
    virtual void Hide(bool animate);
    virtual bool StartHideAnimation() { return false; }
    virtual void Relayout() { UpdateAbsoluteRect(); }
    virtual void AddHotkey(uint8_t key, int32_t modifiers);
    virtual void RemoveHotkeys();
    virtual bool OnMouseEnter() { return false; }
    virtual bool OnMouseMove(const guiPoint& /*p*/, int32_t /*mods*/) { return false; }
    virtual bool OnMouseLeave() { return false; }
    virtual bool OnButtonDown(const guiPoint& /*p*/, uint8_t /*code*/, int32_t /*mods*/) { return false; }
    virtual bool OnButtonUp(const guiPoint& /*p*/, uint8_t /*code*/, int32_t /*mods*/) { return false; }
    virtual bool OnChar(uint8_t /*c*/) { return false; }
    virtual bool OnDoubleClick(const guiPoint& /*p*/, uint8_t /*button*/, int32_t /*mods*/) { return false; }
    virtual bool OnWheel(int32_t /*kind*/, const guiPoint& /*delta*/, int32_t /*mods*/) { return false; }
    virtual bool OnNotify(guiControl* /*sender*/, int32_t /*code*/, intptr_t /*data*/) { return false; }
    virtual void SetListener(guiMessageHandler* h) { mListener = h; }
    virtual void OnUpdate(float /*dt*/, bool /*before*/) {}
    virtual void Draw();
    virtual void OnDraw(int /*phase*/) {}
    virtual bool BeginDrag(int button, intptr_t data, int mode, MouseDef* cursor, int r1, int r2);
    virtual void CancelDrag();
    virtual bool QueryDrag(const guiPoint& local, intptr_t* data, int* mode, MouseDef** cursor, int* r1, int* r2);
    virtual bool QueryDrop(guiControl* /*source*/, intptr_t /*data*/, const guiPoint& /*local*/,
                           MouseDef** /*dropCursor*/) {
        return false;
    }
    virtual void OnDrop(guiControl* /*source*/, intptr_t /*data*/, const guiPoint& /*local*/) {}
    virtual void OnDragDone(guiControl* /*target*/) {}
    virtual void OnDragCancelled() {}
    virtual void DrawDragImage(int /*phase*/, intptr_t /*data*/, guiControl* /*target*/, bool /*accepted*/) {}
    virtual void UpdateDragImage(const guiPoint& /*mouse*/, intptr_t /*data*/, guiControl* /*target*/,
                                 bool /*accepted*/) {}
    virtual void OnRectAnimated() {}
    virtual void OnColorAnimated(uint32_t /*colour*/, uint32_t /*previous*/) {}
    virtual void OnFloatAnimated(float /*value*/, float /*previous*/) {}
    virtual void OnStateChanged(uint32_t /*what*/) {}
    virtual void OnVisibilityChanged() {}
    virtual void OnParentMoved() { UpdateAbsoluteRect(); }
    virtual void UpdateAbsoluteRect();
    virtual void Rebuild() { mDirty = false; }

    // guiAnimPlayerCallback
    void OnPlayStateChanged(guiAnimPlayer* /*player*/, bool /*playing*/) override {}
    void OnAnimApplied(guiAnimPlayer* player) override;

    // ---- non-virtual ----
    guiControls& Children() const { return *mChildren; }
    bool IsUnder(const guiControl* c) const;
    bool VisibleOnScreen() const;
    bool Focusable() const { return (mFlags & GuiFlagFocusable) != 0; }
    bool Enabled() const { return (mFlags & GuiFlagEnabled) != 0; }
    bool Focused() const { return (mFlags & GuiFlagFocused) != 0; }
    bool HasCapture() const { return (mFlags & GuiFlagCaptured) != 0; }
    void SetFocus();
    void SetEnabled(bool enable);
    void CaptureMouse();
    void ReleaseMouse();
    void SendMouseMove();
    static guiRect OffsetRect(const guiRect& r, const guiPoint& p) {
        return {r.x1 + p.x, r.y1 + p.y, r.x2 + p.x, r.y2 + p.y};
    }
    bool NotifyListener(int32_t code, intptr_t data);
    // The screen whose top-level list holds this control's root, or null.
    guiScreen* Screen() const;
    guiControl* Root() const;
    // The dirty rebuild walk of the frame.
    void RebuildDirty();

    const char* Name() const { return mName.c_str(); }
    guiControl* Parent() const { return mParent; }
    guiControl* NextSibling() const { return mNext; }
    guiControl* PrevSibling() const { return mPrev; }
    guiControls* Container() const { return mContainer; }
    guiMessageHandler* Listener() const { return mListener; }
    const guiRect& Rect() const { return mRect; }
    void SetRect(const guiRect& r) { mRect = r; }
    const guiRect& AbsRect() const { return mAbsRect; }
    const guiPoint& ChildOffset() const { return mChildOffset; }
    void SetChildOffset(const guiPoint& p) { mChildOffset = p; }
    uint32_t Flags() const { return mFlags; }
    void SetFlag(uint32_t flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }
    int32_t Visibility() const { return mVisibility; }
    void SetVisibility(int32_t v) { mVisibility = v; }
    bool Dirty() const { return mDirty; }
    void SetDirty() { mDirty = true; }
    const guiMessage& LastMessage() const { return mLastMessage; }

    my_string mTooltip;
    my_string mDescription;
    guiRectAnimPlayer* mRectPlayer = nullptr;
    guiColorAnimPlayer* mColorPlayer = nullptr;
    guiFloatAnimPlayer* mValuePlayer = nullptr;
    int32_t mCursor = -1;
    int32_t mDragCursor = -1;
    uint32_t mColor = 0xFFFFFFFFu;
    uint32_t mPrevColor = 0xFFFFFFFFu;
    float mValue = 0;
    float mPrevValue = 0;

protected:
    guiMessage mLastMessage;
    bool mDirty = true;
    my_string mName;
    guiControl* mParent = nullptr;
    guiControl* mNext = nullptr;
    guiControl* mPrev = nullptr;
    guiControls* mContainer = nullptr;
    guiControls* mChildren = nullptr;
    guiMessageHandler* mListener = nullptr;
    guiRect mRect;
    guiRect mAbsRect;
    guiPoint mChildOffset;
    uint32_t mFlags = GuiFlagEnabled;
    int32_t mVisibility = GuiShown;

    friend class guiControls;
};

// The notification codes of this module, from the program-wide counter.
extern const int32_t ButtonClicked;
extern const int32_t ButtonRightClicked;
extern const int32_t ScrollChanged;
