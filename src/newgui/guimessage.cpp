/*
 * Turns window messages into GUI message records and keeps them in a fixed ring until they are
 * taken. Translate reads the modifier state, picks the builder for the message and pushes the
 * result; Push and Take share the head index and count that describe the ring. Modifier state
 * comes through the virtual IsHeld, so a derived source can answer from elsewhere without changing
 * the translation.
 */
#include "newgui/guimessage.h"

#include <SDL.h>

#include "platform/window/messages.h"

guiMessage GuiMsgMakeDown(int32_t modifiers, uint8_t code) {
    guiMessage m;
    m.Kind = GuiMsgDown;
    m.Modifiers = modifiers;
    m.Code = code;
    return m;
}

guiMessage GuiMsgMakeUp(int32_t modifiers, uint8_t code) {
    guiMessage m = GuiMsgMakeDown(modifiers, code);
    m.Kind = GuiMsgUp;
    return m;
}

guiMessage GuiMsgMakeDoubleClick(int32_t modifiers, uint8_t code) {
    guiMessage m = GuiMsgMakeDown(modifiers, code);
    m.Kind = GuiMsgDoubleClick;
    return m;
}

guiMessage GuiMsgMakeChar(uint8_t code) {
    guiMessage m;
    m.Kind = GuiMsgChar;
    m.Code = code;
    return m;
}

guiMessage GuiMsgMakeWheel(int32_t modifiers, float dx, float dy) {
    guiMessage m;
    m.Kind = GuiMsgWheel;
    m.Modifiers = modifiers;
    m.X = dx;
    m.Y = dy;
    m.WheelKind = 1;
    return m;
}

guiMessage GuiMsgMakeNotify(guiControl* sender, int32_t code, intptr_t data) {
    guiMessage m;
    m.Kind = GuiMsgNotify;
    m.Sender = sender;
    m.NotifyCode = code;
    m.NotifyData = data;
    return m;
}

// Sets only these four fields; whatever else m already holds is kept.
void GuiMsgFillMove(guiMessage& m, int32_t modifiers, float x, float y) {
    m.Kind = GuiMsgMove;
    m.Modifiers = modifiers;
    m.X = x;
    m.Y = y;
}

guiMessageSource::guiMessageSource() : buffer_(new guiMessage[kCapacity]()) {}

guiMessageSource::~guiMessageSource() { delete[] buffer_; }

// The newest message sits at head_ + count_ - 1, wrapped. When the ring is full with head_ at 0,
// head_ moves to 1 and the write goes to (1 + 64 - 1) % 64 = 0, the slot just given up.
void guiMessageSource::Push(const guiMessage& m) {
    if (count_ < capacity_) ++count_;
    else head_ = (head_ + 1) % capacity_;
    buffer_[(head_ + count_ - 1) % capacity_] = m;
}

// When the ring is empty, out is left untouched.
bool guiMessageSource::Take(guiMessage* out) {
    if (count_ == 0) return false;
    *out = buffer_[head_];
    --count_;
    head_ = (head_ + 1) % capacity_;
    return true;
}

bool guiWindowsMessageSource::SwapMouseButtons = false;
guiWindowsMessageSource::KeyStateQuery guiWindowsMessageSource::KeyState = &guiWindowsMessageSource::SdlKeyState;

bool guiWindowsMessageSource::SdlKeyState(uint32_t vk) {
    switch (vk) {
    case VK_SHIFT: return (SDL_GetModState() & KMOD_SHIFT) != 0;
    case VK_CONTROL: return (SDL_GetModState() & KMOD_CTRL) != 0;
    case VK_MENU: return (SDL_GetModState() & KMOD_ALT) != 0;
    case VK_LBUTTON: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    case VK_RBUTTON: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
    default: return false;
    }
}

// With the buttons swapped, holding Shift and the physical left button gives 4 | 2 = 6.
int32_t guiWindowsMessageSource::GetModifiers() {
    int32_t m = 0;
    if (IsHeld(VK_SHIFT)) m |= GuiModShift;
    if (IsHeld(VK_CONTROL)) m |= GuiModCtrl;
    if (IsHeld(VK_MENU)) m |= GuiModAlt;
    // The physical buttons report the logical ones; swapped, left is right.
    if (IsHeld(VK_LBUTTON)) m |= SwapMouseButtons ? GuiModRightButton : GuiModLeftButton;
    if (IsHeld(VK_RBUTTON)) m |= SwapMouseButtons ? GuiModLeftButton : GuiModRightButton;
    return m;
}

void guiWindowsMessageSource::Translate(uint32_t message, uint64_t wParam, int64_t lParam) {
    const int32_t mods = GetModifiers();
    // Keeps only the low byte, so a character code above 255 loses its upper bits.
    const uint8_t key = uint8_t(wParam & 0xFF);
    guiMessage m;
    switch (message) {
    case WM_KEYDOWN: m = GuiMsgMakeDown(mods, key); break;
    case WM_KEYUP: m = GuiMsgMakeUp(mods, key); break;
    case WM_CHAR: m = GuiMsgMakeChar(key); break;
    case WM_MOUSEMOVE:
        // Signed 16-bit words: a captured pointer left of or above the
        // window gives negative coordinates, not 65535.
        GuiMsgFillMove(m, mods, float(MouseLParamX(lParam)), float(MouseLParamY(lParam)));
        break;
    // Windows already names the logical button in these messages, so unlike in GetModifiers
    // nothing is swapped here.
    case WM_LBUTTONDOWN: m = GuiMsgMakeDown(mods, 1); break;
    case WM_LBUTTONUP: m = GuiMsgMakeUp(mods, 1); break;
    case WM_LBUTTONDBLCLK: m = GuiMsgMakeDoubleClick(mods, 1); break;
    case WM_RBUTTONDOWN: m = GuiMsgMakeDown(mods, 2); break;
    case WM_RBUTTONUP: m = GuiMsgMakeUp(mods, 2); break;
    case WM_RBUTTONDBLCLK: m = GuiMsgMakeDoubleClick(mods, 2); break;
    case WM_MOUSEWHEEL:
        // The high word is signed: 0xFF88 has to become -120, not 65416.
        m = GuiMsgMakeWheel(mods, 0.0f, float(int16_t(uint16_t((wParam >> 16) & 0xFFFF))));
        break;
    // Other messages leave before Push, so no empty record is queued.
    default: return;
    }
    Push(m);
}
