#pragma once
// Turning SDL's input events into the window messages of messages.h.
// SdlKeyToVk maps one key to its virtual-key code; SdlInputTranslator keeps
// the little state the translation needs (buttons held, Alt held) and turns
// one SDL event into zero or more messages. Both are pure: tests feed them
// hand-made events without a window.
//
// How keys arrive: an ordinary key gives WM_KEYDOWN / WM_KEYUP; Alt itself,
// F10, and any key pressed while Alt is held (without Ctrl) give
// WM_SYSKEYDOWN / WM_SYSKEYUP, as the desktop does. The application decides
// which of those it keeps (it keeps Alt and F10 as ordinary keys). Left and
// right Shift, Ctrl and Alt give VK_SHIFT, VK_CONTROL and VK_MENU. Keypad
// digits give VK_NUMPAD0..9 with Num Lock on and the cursor keys with it off.
// Letters follow the keyboard layout (the key that types "a" is 'A').
//
// Main thread only.

#include <SDL.h>

#include <cstdint>
#include <deque>

#include "platform/window/messages.h"

// Virtual-key code of a key; 0 for keys the game has no code for.
uint32_t SdlKeyToVk(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod);

// The SDL key of a virtual-key code (the inverse of SdlKeyToVk for the keys
// it maps; used by the input script and tests). SDLK_UNKNOWN when none.
SDL_Keycode VkToSdlKey(uint32_t vk);

class SdlInputTranslator {
public:
    // Appends the messages for one event to `queue`. A text-input event is
    // attached to the key-down just before it when that is the queue's last
    // message (it becomes that key's WM_CHAR), otherwise it is queued as
    // WM_CHAR of its own; the character is the Unicode code point.
    void Translate(const SDL_Event& event, uint32_t timeMs, std::deque<WinMsg>& queue);

    // Buttons and modifiers held, as the MK_ bits of mouse messages.
    uint32_t MouseKeyState() const;
    void Reset();

private:
    uint32_t buttons_ = 0;  // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
    bool shift_ = false, ctrl_ = false, alt_ = false;
    int lastX_ = 0, lastY_ = 0;
};
