#pragma once
// GUI messages and message sources. Every input of the GUI travels as one
// fixed record, guiMessage, from a message source to the active screen and
// from there to controls; controls also notify their listeners with it.
// A source is a ring of 64 pending messages that never refuses one (the
// oldest is dropped). guiWindowsMessageSource turns the main window's WM_*
// messages into GUI messages and reports the modifier state read live from
// SDL (keyboard modifiers and mouse buttons, the logical buttons swapped when
// the platform's swapped-buttons flag is on).
// Main thread only.

#include <cstdint>

class guiControl;

enum : int32_t {
    GuiMsgMove = 1,
    GuiMsgDown = 2,
    GuiMsgUp = 4,
    GuiMsgChar = 8,
    GuiMsgDoubleClick = 16,
    GuiMsgWheel = 32,
    GuiMsgNotify = 64,
};

enum : int32_t {
    GuiModLeftButton = 1,
    GuiModRightButton = 2,
    GuiModShift = 4,
    GuiModCtrl = 8,
    GuiModAlt = 16,
};

struct guiMessage {
    int32_t Kind = 0;
    int32_t Modifiers = 0;
    float X = 0, Y = 0;  // mouse position (move), delta vector (wheel)
    uint8_t Code = 0;    // button 1/2 or virtual key (down, up), character, double-click button
    int32_t WheelKind = 0;
    guiControl* Sender = nullptr;
    int32_t NotifyCode = 0;
    intptr_t NotifyData = 0;
};

// Builders: zero-filled messages with the fields of their kind.
guiMessage GuiMsgMakeDown(int32_t modifiers, uint8_t code);
guiMessage GuiMsgMakeUp(int32_t modifiers, uint8_t code);
guiMessage GuiMsgMakeDoubleClick(int32_t modifiers, uint8_t code);
guiMessage GuiMsgMakeChar(uint8_t code);
guiMessage GuiMsgMakeWheel(int32_t modifiers, float dx, float dy);
guiMessage GuiMsgMakeNotify(guiControl* sender, int32_t code, intptr_t data);
void GuiMsgFillMove(guiMessage& m, int32_t modifiers, float x, float y);

class guiMessageSource {
public:
    static constexpr int32_t kCapacity = 64;
    guiMessageSource();
    virtual ~guiMessageSource();
    guiMessageSource(const guiMessageSource&) = delete;
    guiMessageSource& operator=(const guiMessageSource&) = delete;

    virtual int32_t GetModifiers() = 0;
    // Appends; when full the oldest pending message is dropped.
    void Push(const guiMessage& m);
    // Takes the oldest pending message; false when none waits.
    bool Take(guiMessage* out);
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }

private:
    guiMessage* buffer_;
    int32_t capacity_ = kCapacity;
    int32_t head_ = 0;
    int32_t count_ = 0;
};

class guiWindowsMessageSource : public guiMessageSource {
public:
    int32_t GetModifiers() override;
    // Builds at most one GUI message from a window message and pushes it.
    void Translate(uint32_t message, uint64_t wParam, int64_t lParam);

    // The platform's swapped-mouse-buttons setting (off on this platform;
    // tests switch it on).
    static bool SwapMouseButtons;
    // Whether a virtual key (VK_SHIFT, VK_CONTROL, VK_MENU, VK_LBUTTON,
    // VK_RBUTTON) is held, as the platform reports it now. The default reads
    // SDL's keyboard modifier and mouse button state; tests may replace it.
    using KeyStateQuery = bool (*)(uint32_t vk);
    static KeyStateQuery KeyState;
    static bool SdlKeyState(uint32_t vk);

protected:
    // Whether the virtual key is held as of the message being handled; the
    // default asks KeyState. A source that sees every window message in
    // order (the game) answers from the messages themselves, so that keys
    // fed in by an input script, which never reach SDL's keyboard state,
    // count as well.
    virtual bool IsHeld(uint32_t vk) { return KeyState(vk); }
};
