/*
 * Translates SDL input events into classic desktop messages with virtual-key codes. Two tables and
 * some range arithmetic map keys in both directions: SdlKeyToVk serves live events, and VkToSdlKey
 * searches the same tables backwards. Translate switches on the event type and appends its
 * messages to the caller's queue, in the order the desktop would deliver them. Between events it
 * remembers the buttons and modifiers held and the last pointer position, because later mouse
 * messages carry them. Events must therefore arrive in the order they happened, and a text event
 * straight after its key-down, or the character cannot be attached to that key.
 */
#include "platform/window/keymap.h"

#include <cstring>

namespace {

// Both lookups scan this table from the top and stop at the first match, so the order matters
// where codes repeat. VK_RETURN stands beside SDLK_RETURN, SDLK_RETURN2 and SDLK_KP_ENTER, and the
// way back gives SDLK_RETURN; likewise VK_SHIFT gives the left Shift.
struct KeyPair {
    SDL_Keycode sym;
    uint32_t vk;
};

// Keys whose code does not depend on the layout.
constexpr KeyPair kFixedKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},
    {SDLK_TAB, VK_TAB},
    {SDLK_CLEAR, VK_CLEAR},
    {SDLK_RETURN, VK_RETURN},
    {SDLK_RETURN2, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT},
    {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},
    {SDLK_LGUI, VK_LWIN},
    {SDLK_RGUI, VK_RWIN},
    {SDLK_APPLICATION, VK_APPS},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_SEMICOLON, VK_OEM_1},
    {SDLK_EQUALS, VK_OEM_PLUS},
    {SDLK_PLUS, VK_OEM_PLUS},
    {SDLK_COMMA, VK_OEM_COMMA},
    {SDLK_MINUS, VK_OEM_MINUS},
    {SDLK_PERIOD, VK_OEM_PERIOD},
    {SDLK_SLASH, VK_OEM_2},
    {SDLK_BACKQUOTE, VK_OEM_3},
    {SDLK_LEFTBRACKET, VK_OEM_4},
    {SDLK_BACKSLASH, VK_OEM_5},
    {SDLK_RIGHTBRACKET, VK_OEM_6},
    {SDLK_QUOTE, VK_OEM_7},
};

// Keypad keys: the code with Num Lock on, and with it off.
struct PadKey {
    SDL_Keycode sym;
    uint32_t withNumLock, withoutNumLock;
};
// The first ten entries must stay in digit order: VkToSdlKey uses the digit itself as the index.
// The decimal point follows them for that reason.
constexpr PadKey kPadKeys[] = {
    {SDLK_KP_0, VK_NUMPAD0, VK_INSERT},      {SDLK_KP_1, VK_NUMPAD0 + 1, VK_END},
    {SDLK_KP_2, VK_NUMPAD0 + 2, VK_DOWN},    {SDLK_KP_3, VK_NUMPAD0 + 3, VK_NEXT},
    {SDLK_KP_4, VK_NUMPAD0 + 4, VK_LEFT},    {SDLK_KP_5, VK_NUMPAD0 + 5, VK_CLEAR},
    {SDLK_KP_6, VK_NUMPAD0 + 6, VK_RIGHT},   {SDLK_KP_7, VK_NUMPAD0 + 7, VK_HOME},
    {SDLK_KP_8, VK_NUMPAD0 + 8, VK_UP},      {SDLK_KP_9, VK_NUMPAD0 + 9, VK_PRIOR},
    {SDLK_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

// Keys that the desktop marks as extended (bit 24 of the key lParam).
bool IsExtended(uint32_t vk, SDL_Keycode sym) {
    // These keys share their virtual-key code with a twin (right Ctrl with left Ctrl, keypad Enter
    // with Return), so only the SDL key can tell them apart.
    switch (sym) {
        case SDLK_RCTRL:
        case SDLK_RALT:
        case SDLK_KP_ENTER:
        case SDLK_KP_DIVIDE:
            return true;
        default:
            break;
    }
    // With Num Lock off, keypad 7 yields VK_HOME just like the separate Home key, but only the
    // separate key is extended. SDL numbers the keypad keys 1 to 9, 0 and the point consecutively,
    // so one range covers them. This must come before the switch on vk.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_PERIOD) return false;
    switch (vk) {
        case VK_INSERT:
        case VK_DELETE:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_NUMLOCK:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
            return true;
        default:
            return false;
    }
}

// Decodes one UTF-8 sequence; returns its length (0 at the end or on a bad byte).
int DecodeUtf8(const char* s, uint32_t* cp) {
    // Plain char may be signed; bytes from 0x80 up would then be negative and fail the comparisons
    // below.
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    if (u[0] == 0) return 0;
    if (u[0] < 0x80) {
        *cp = u[0];
        return 1;
    }
    // The lead byte's high bits give the length: 110xxxxx two bytes, 1110xxxx three, 11110xxx
    // four. A stray continuation byte matches none of them and gives 0.
    int n = (u[0] & 0xE0) == 0xC0 ? 2 : (u[0] & 0xF0) == 0xE0 ? 3 : (u[0] & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0) return 0;
    // Keeps the payload bits of the lead byte, then adds six bits per continuation byte. For E2 82
    // AC, n is 3 and the value goes 0x2, 0x82, 0x20AC.
    uint32_t v = u[0] & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        // A terminating zero fails this test too, so a sequence cut short never reads past the end
        // of the string.
        if ((u[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (u[i] & 0x3F);
    }
    *cp = v;
    return n;
}

}  // namespace

// The ranges and tables keyed by SDL key come first and the physical position last, so the layout
// decides whenever it yields a known key.
uint32_t SdlKeyToVk(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod) {
    if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + static_cast<uint32_t>(sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + static_cast<uint32_t>(sym - SDLK_0);
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(sym - SDLK_F1);
    // SDL's codes for F13 to F24 do not follow on from F12, hence a second range. F13 becomes 0x70
    // + 12 = 0x7C.
    if (sym >= SDLK_F13 && sym <= SDLK_F24) return VK_F1 + 12 + static_cast<uint32_t>(sym - SDLK_F13);
    for (const PadKey& p : kPadKeys)
        if (p.sym == sym) return (mod & KMOD_NUM) ? p.withNumLock : p.withoutNumLock;
    for (const KeyPair& k : kFixedKeys)
        if (k.sym == sym) return k.vk;
    // Layouts whose letter keys type other scripts: fall back to the key's position.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    // Top-row digits by position, for layouts that type something else there unshifted. The scan
    // code of 0 comes after that of 9, so it needs its own test.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0) return '0';
    if (scancode == SDL_SCANCODE_NONUSBACKSLASH) return VK_OEM_102;
    return 0;
}

// Where several SDL keys share a code, the result is one representative, so a round trip from SDL
// key to code and back may end on a different key.
SDL_Keycode VkToSdlKey(uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return SDLK_a + static_cast<SDL_Keycode>(vk - 'A');
    if (vk >= '0' && vk <= '9') return SDLK_0 + static_cast<SDL_Keycode>(vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 12) return SDLK_F1 + static_cast<SDL_Keycode>(vk - VK_F1);
    // 0x67 - 0x60 is 7, which picks the entry of keypad 7.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return kPadKeys[vk - VK_NUMPAD0].sym;
    for (const KeyPair& k : kFixedKeys)
        if (k.vk == vk) return k.sym;
    return SDLK_UNKNOWN;
}

// Alt is left out because mouse messages have no MK_ bit for it.
uint32_t SdlInputTranslator::MouseKeyState() const {
    uint32_t k = buttons_;
    if (shift_) k |= MK_SHIFT;
    if (ctrl_) k |= MK_CONTROL;
    return k;
}

// Forgets what is held but keeps the last pointer position, which wheel messages still use.
void SdlInputTranslator::Reset() {
    buttons_ = 0;
    shift_ = ctrl_ = alt_ = false;
}

void SdlInputTranslator::Translate(const SDL_Event& e, uint32_t timeMs, std::deque<WinMsg>& queue) {
    auto push = [&](uint32_t message, uint64_t w, int64_t l) {
        WinMsg m;
        m.message = message;
        m.wParam = w;
        m.lParam = l;
        m.time = timeMs;
        queue.push_back(m);
    };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            const SDL_Keysym& ks = e.key.keysym;
            uint32_t vk = SdlKeyToVk(ks.sym, ks.scancode, ks.mod);
            // Modifier state from the keys themselves, so that injected events
            // and real ones agree.
            if (vk == VK_SHIFT) shift_ = down;
            if (vk == VK_CONTROL) ctrl_ = down;
            if (vk == VK_MENU) alt_ = down;
            if (vk == 0) return;
            const bool altHeld = alt_ || (vk == VK_MENU && !down);
            // Alt+A is a system key, while Ctrl+Alt+A is an ordinary one. ctrl_ and alt_ have
            // already been updated by this very event.
            const bool sys = vk == VK_MENU || vk == VK_F10 || (altHeld && !ctrl_);
            uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
            // A release always carries the was-down bit; a press carries it only when it is an
            // auto-repeat. For the A key (scan code 4) a first press gives 0x00040001 and its
            // release 0xC0040001.
            push(message, vk,
                 MakeKeyLParam(static_cast<uint32_t>(ks.scancode), IsExtended(vk, ks.sym),
                               altHeld && vk != VK_MENU, down ? e.key.repeat != 0 : true, !down));
            return;
        }
        case SDL_TEXTINPUT: {
            const char* s = e.text.text;
            uint32_t cp = 0;
            bool first = true;
            for (int n; (n = DecodeUtf8(s, &cp)) > 0; s += n) {
                // Only the first character can join the key-down, and only if that key has none
                // yet; the rest of a longer text follows as separate WM_CHAR messages. If any
                // other message was queued in between, the character also goes alone.
                if (first && !queue.empty() && queue.back().charCode == 0 &&
                    (queue.back().message == WM_KEYDOWN || queue.back().message == WM_SYSKEYDOWN)) {
                    queue.back().charCode = cp;
                } else {
                    push(WM_CHAR, cp, 1);
                }
                first = false;
            }
            return;
        }
        case SDL_MOUSEMOTION:
            lastX_ = e.motion.x;
            lastY_ = e.motion.y;
            // A hit test precedes moves and button presses, but not releases or wheel turns.
            push(WM_NCHITTEST, 0, MakeMouseLParam(e.motion.x, e.motion.y));
            push(WM_MOUSEMOVE, MouseKeyState(), MakeMouseLParam(e.motion.x, e.motion.y));
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            uint32_t bit, downMsg, upMsg, dblMsg;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT:
                    bit = MK_LBUTTON, downMsg = WM_LBUTTONDOWN, upMsg = WM_LBUTTONUP,
                    dblMsg = WM_LBUTTONDBLCLK;
                    break;
                case SDL_BUTTON_RIGHT:
                    bit = MK_RBUTTON, downMsg = WM_RBUTTONDOWN, upMsg = WM_RBUTTONUP,
                    dblMsg = WM_RBUTTONDBLCLK;
                    break;
                case SDL_BUTTON_MIDDLE:
                    bit = MK_MBUTTON, downMsg = WM_MBUTTONDOWN, upMsg = WM_MBUTTONUP,
                    dblMsg = WM_MBUTTONDBLCLK;
                    break;
                // Other buttons return before any state is touched, so they leave no held bit and
                // no position behind.
                default:
                    return;
            }
            // State is updated before the messages are built: a left press already includes
            // MK_LBUTTON in its wParam, and the release no longer does.
            lastX_ = e.button.x;
            lastY_ = e.button.y;
            if (down)
                buttons_ |= bit;
            else
                buttons_ &= ~bit;
            const int64_t pos = MakeMouseLParam(e.button.x, e.button.y);
            if (down) {
                push(WM_NCHITTEST, 0, pos);
                // The second click of a pair is the double click; a third starts over.
                const bool dbl = e.button.clicks >= 2 && (e.button.clicks % 2) == 0;
                push(dbl ? dblMsg : downMsg, MouseKeyState(), pos);
            } else {
                push(upMsg, MouseKeyState(), pos);
            }
            return;
        }
        case SDL_MOUSEWHEEL: {
            int delta = e.wheel.y * WHEEL_DELTA;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
            if (delta == 0) return;
            // The wheel distance is a signed 16-bit value in the high word. One notch down is
            // -120, or 0xFF88, giving 0xFF880000 plus the held bits; the cast through uint16_t
            // keeps the sign from spreading into the upper bits.
            const uint64_t w =
                (static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) |
                MouseKeyState();
            // The wheel is reported at the position of the last motion or button event.
            push(WM_MOUSEWHEEL, w, MakeMouseLParam(lastX_, lastY_));
            return;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    push(WM_ACTIVATEAPP, 1, 0);
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Keys and buttons held are released by the system while away.
                    buttons_ = 0;
                    shift_ = ctrl_ = alt_ = false;
                    push(WM_ACTIVATEAPP, 0, 0);
                    return;
                case SDL_WINDOWEVENT_CLOSE:
                    push(WM_CLOSE, 0, 0);
                    return;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // Width goes in the low word and height in the high word, the same packing as
                    // a mouse position.
                    push(WM_SIZE, 0, MakeMouseLParam(e.window.data1, e.window.data2));
                    return;
                default:
                    return;
            }
        case SDL_QUIT:
            // The session asks the program to end (signal, log-out): the same
            // as the window's close button, so the game can still refuse.
            push(WM_CLOSE, 0, 0);
            return;
        default:
            return;
    }
}
