#pragma once
// guiScreen: the root of one full screen of the GUI. It owns the top-level
// controls and all per-screen input state: mouse position, hovered control,
// capture, pressed buttons, focus, hotkeys, drag and drop, the cursor choice
// and the tooltip. One screen at a time is active (ActiveScreen); only it
// takes input, is updated and drawn. The game drives it each frame through
// PumpGuiMessage, UpdateGuiScreen and RenderGuiScreen.
//
// Routing: moves set the mouse position (clamped to the screen) and refresh
// the hover; button presses and releases go to the captured control, else
// the hovered one; keys go to a matching hotkey's control, else (presses
// only) to the focused control; characters only to the focused control;
// double clicks and the wheel only to the hovered control. A destroyed
// control is forgotten by capture, presses, drag, hover, focus and hotkeys.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "newgui/guicontrol.h"

class DTexture;
class guiVertexBuffer;

// A cursor: its picture, size, hot spot and colour.
struct MouseDef {
    DTexture* Texture = nullptr;
    float Width = 0, Height = 0;
    float HotX = 0, HotY = 0;
    uint32_t Color = 0xFFFFFFFFu;
};

// The program-wide cursor table, filled at start-up by the screen factory.
class MouseDefTable {
public:
    int Count() const { return int(defs_.size()); }
    MouseDef& operator[](int i) { return defs_[size_t(i)]; }
    int Add(const MouseDef& d) {
        defs_.push_back(d);
        return Count() - 1;
    }
    void Clear() { defs_.clear(); }

private:
    std::vector<MouseDef> defs_;
};
extern MouseDefTable MouseDefs;

struct GuiHotkey {
    uint8_t Key = 0;
    int32_t Modifiers = 0;
    guiControl* Control = nullptr;
    GuiHotkey* Next = nullptr;
};

class guiScreen : public guiMessageHandler, public guiAnimPlayerCallback {
public:
    QUARN_TYPE_TAG(guiMessageHandler)
    guiScreen(guiMessageSource* source, const char* name);
    ~guiScreen() override;
    guiScreen(const guiScreen&) = delete;
    guiScreen& operator=(const guiScreen&) = delete;

    static guiScreen* ActiveScreen;

    // ---- virtual operations ----
    bool HandleMessage(const guiMessage& m) override;
    int BroadcastMessage(const guiMessage& m, bool all) override;
    virtual void Show(bool animate);
    virtual void Hide(bool animate);
    virtual bool GetPointOf(const char* path, guiPoint* out);
    virtual bool GetPoint(const char* name, guiPoint* out);
    virtual void RenderTooltip() {}
    virtual void BuildTooltip(guiControl* /*c*/, const my_string& /*text*/, const guiPoint& /*mouse*/) {}
    virtual bool OnMouseMove(const guiPoint& /*p*/, int32_t /*mods*/) { return false; }
    virtual bool OnButtonDown(const guiPoint& /*p*/, uint8_t /*code*/, int32_t /*mods*/) { return false; }
    virtual bool OnButtonUp(const guiPoint& /*p*/, uint8_t /*code*/, int32_t /*mods*/) { return false; }
    virtual bool OnChar(uint8_t /*c*/) { return false; }
    virtual bool OnDoubleClick(const guiPoint& /*p*/, uint8_t /*button*/, int32_t /*mods*/) { return false; }
    virtual bool OnWheel(int32_t /*kind*/, const guiPoint& /*delta*/, int32_t /*mods*/) { return false; }
    virtual bool OnNotify(guiControl* /*sender*/, int32_t /*code*/, intptr_t /*data*/) { return false; }
    virtual void OnUpdate(float /*dt*/, bool /*before*/) {}
    virtual void OnDraw(int /*phase*/) {}
    virtual void OnRender(bool /*start*/) {}
    virtual void Rebuild() {}
    virtual bool StartShowAnimation() { return false; }
    virtual bool StartHideAnimation() { return false; }
    virtual void GetTooltipText(guiControl* c, const guiPoint& local, my_string& out);
    virtual void ComposeTooltip(const my_string& shortText, const my_string& longText, my_string& out);
    virtual bool DispatchMove();
    virtual bool DispatchButtonDown();
    virtual bool DispatchButtonUp();
    virtual bool DispatchChar();
    virtual bool DispatchDoubleClick();
    virtual bool DispatchWheel();

    // guiAnimPlayerCallback
    void OnPlayStateChanged(guiAnimPlayer* /*player*/, bool /*playing*/) override {}
    void OnAnimApplied(guiAnimPlayer* /*player*/) override {}

    // ---- non-virtual ----
    void SetCursor(int index);
    void SetFocusControl(guiControl* c);
    guiControl* FindHotkey(uint8_t key, int32_t modifiers) const;
    void AddHotkeyRecord(uint8_t key, int32_t modifiers, guiControl* c);
    void RemoveHotkeys(guiControl* c);
    bool StartDrag(int button, guiControl* source, intptr_t data, int mode, MouseDef* icon);
    void CancelDrag();
    void EndDrag();
    void ReleaseInput();
    void ForgetControl(guiControl* c);
    void UpdateHover();
    guiControl* FindHovered();

    // Frame entry points (only while ActiveScreen is set).
    static bool PumpGuiMessage();
    static void UpdateGuiScreen(float dt);
    static void RenderGuiScreen();
    void PrepareGuiFrame();
    void DrawGuiScreen();
    void DrawDragFeedback();

    // The mouse made local to a control.
    guiPoint LocalMouse(const guiControl* c) const;

    guiControls& Controls() const { return *mControls; }
    guiMessageSource* Source() const { return mMsgSrc; }
    const char* Name() const { return mName.c_str(); }
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    int32_t State() const { return mState; }
    bool InputActive() const { return mInputActive; }
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool on) { mEnabled = on; }
    const guiPoint& Mouse() const { return mMouse; }
    void SetMouseFrozen(bool on) { mMouseFrozen = on; }
    guiControl* Captured() const { return mCaptured; }
    void SetCaptured(guiControl* c) { mCaptured = c; }
    guiControl* Hovered() const { return mHovered; }
    guiControl* FocusedControl() const { return mFocused; }
    guiControl* DragSource() const { return mDragSource; }
    int32_t DragMode() const { return mDragMode; }
    bool DropAccepted() const { return mDropAccepted; }
    int32_t CursorIndex() const { return mCursor; }
    bool CursorShown() const { return mCursorShown; }
    int32_t CurrentCursorEntry() const { return mCurrentCursor; }
    const my_string& TooltipText() const { return mTooltipText; }
    bool TooltipRunning() const { return mTooltipRunning; }
    float TooltipTimer() const { return mTooltipTimer; }
    bool TooltipVisible() const;
    void SetTooltipsEnabled(bool on) { mTooltipsEnabled = on; }
    void SetTooltipLevel(int32_t level) { mTooltipLevel = level; }
    guiVertexBuffer* CursorQuad() const { return mCursorQuad; }
    guiVertexBuffer* DragIconQuad() const { return mDragQuad; }
    guiVertexBuffer* DropIconQuad() const { return mDropQuad; }
    void SetDropRefusedIcon(MouseDef* icon) { mDropRefusedIcon = icon; }
    void SetDirty() { mDirty = true; }
    // The display took another size (the window was resized): the screen
    // takes the device's size and is laid out again at its next frame. With
    // `keepEdges` (a screen kept alive, whose controls were placed once)
    // each top-level control keeps its distance to the screen edge it lies
    // nearest to on each axis, and one centred on an axis stays centred.
    void TakeDisplaySize(bool keepEdges = false);
    // What a screen places outside its control list follows the new size
    // (called by TakeDisplaySize with the old size; the base does nothing).
    virtual void OnDisplaySizeChanged(int32_t /*oldWidth*/, int32_t /*oldHeight*/) {}

    // Whether the system pointer is shown: each draw pass of the active
    // screen shows it while the screen has a cursor and hides it while its
    // cursor is -1. The application remembers the pointer's state
    // (SystemCursorShown), so the window hears only of a change.
    static bool SystemPointerShown;
    static void ShowSystemPointer(bool show);

protected:
    void PlaceQuad(guiVertexBuffer* q, const MouseDef& d);
    void ResetDrag();
    guiMessage MadeLocal(const guiControl* c) const;

    my_string mName;
    bool mDirty = true;
    guiMessageSource* mMsgSrc;
    guiControls* mControls;
    guiMessage mCurMsg;
    int32_t mWidth = 0, mHeight = 0;
    int32_t mState = 0;
    bool mEnabled = true;
    bool mInputActive = true;
    int32_t mCursor = -1;
    bool mCursorShown = false;
    guiPoint mMouse, mPrevMouse;
    bool mMouseFrozen = false;
    guiControl* mCaptured = nullptr;
    guiControl* mHovered = nullptr;
    bool mLeftPressed = false;
    guiPoint mLeftPos;
    guiControl* mLeftControl = nullptr;
    bool mRightPressed = false;
    guiPoint mRightPos;
    guiControl* mRightControl = nullptr;
    guiVertexBuffer* mCursorQuad = nullptr;
    guiVertexBuffer* mDragQuad = nullptr;
    guiVertexBuffer* mDropQuad = nullptr;
    guiControl* mDragSource = nullptr;
    intptr_t mDragData = 0;
    int32_t mDragButton = 0;
    int32_t mDragMode = 0;
    MouseDef* mDragIcon = nullptr;
    MouseDef* mDropAcceptedIcon = nullptr;
    MouseDef* mDropRefusedIcon = nullptr;
    bool mDropAccepted = false;
    int32_t mCurrentCursor = -1;
    bool mTooltipsEnabled = true;
    int32_t mTooltipLevel = 0;
    my_string mTooltipText;
    float mTooltipTimer = 0;
    float mTooltipDelay = 0.9f;
    float mTooltipEnd = 16.5f;
    bool mTooltipRunning = false;
    guiControl* mFocused = nullptr;
    GuiHotkey* mHotkeys = nullptr;
};
