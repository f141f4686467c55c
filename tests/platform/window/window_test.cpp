// The window layer: key and mouse translation, the message queue, input
// scripts, a real window on the offscreen driver, and the Qt box presenter.
#include "platform/window/window.h"

#include <SDL.h>
#include <link.h>
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/leakcheck/leakcheck.h"
#include "platform/qt/qtbox.h"
#include "platform/window/keymap.h"

namespace {

// Feeds hand-made SDL events and script text into the window layer and checks the desktop-style
// messages that come out. The translator tests need no window: one translator remembers modifiers
// and buttons from event to event, so the order of the rows in their tables matters. The queue and
// script tests use a window object that was never created; events are injected or a script
// advances with BeginTurn, and the messages are then taken off the queue. The WindowReal tests
// create a true window with a graphics context, and the last test answers real message boxes from
// inside their event loop.
SDL_Event KeyEvent(bool down, SDL_Keycode sym, uint16_t mod = KMOD_NUM, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

// Taking a message removes it, so the loop ends with an empty queue. Called after each turn of a
// script, it returns just what that turn added.
std::vector<WinMsg> Drain(PlatformWindow& w) {
    std::vector<WinMsg> out;
    WinMsg m;
    while (w.PeekMessage(&m)) out.push_back(m);
    return out;
}

TEST(WindowKeyMap, KeyCodesFollowTheDesktopNumbering) {
    struct Case {
        SDL_Keycode sym;
        // The position of the key decides when the symbol has no code of its own: the symbol
        // 0x0444 at the position of A gives 'A'.
        SDL_Scancode sc;
        // Num Lock decides between the two meanings of a keypad key: keypad 7 gives 0x67 with it
        // and 0x24 without.
        uint16_t mod;
        // Zero stands for a key that has no code, such as volume up.
        uint32_t vk;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 0, 'A'},
        {SDLK_h, SDL_SCANCODE_H, 0, 0x48},
        {SDLK_z, SDL_SCANCODE_Z, 0, 'Z'},
        {SDLK_0, SDL_SCANCODE_0, 0, '0'},
        {SDLK_9, SDL_SCANCODE_9, 0, '9'},
        {SDLK_F1, SDL_SCANCODE_F1, 0, 0x70},
        {SDLK_F4, SDL_SCANCODE_F4, 0, 0x73},
        {SDLK_F10, SDL_SCANCODE_F10, 0, 0x79},
        {SDLK_F12, SDL_SCANCODE_F12, 0, 0x7B},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, 0x1B},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 0, 0x20},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 0x0D},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, 0x0D},
        {SDLK_TAB, SDL_SCANCODE_TAB, 0, 0x09},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, 0x08},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, 0, 0x2D},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0, 0x2E},
        {SDLK_HOME, SDL_SCANCODE_HOME, 0, 0x24},
        {SDLK_END, SDL_SCANCODE_END, 0, 0x23},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0, 0x21},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0, 0x22},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, 0x25},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0, 0x28},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0, 0x10},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0, 0x10},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0, 0x11},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0, 0x11},
        {SDLK_LALT, SDL_SCANCODE_LALT, 0, 0x12},
        {SDLK_RALT, SDL_SCANCODE_RALT, 0, 0x12},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, 0x60},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, 0x67},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, 0, 0x24},  // Num Lock off: Home
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0, 0x2E},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, 0x6B},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 0, 0xBD},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0, 0xC0},
        // A letter key of a non-Latin layout keeps the code of its position.
        {0x0444, SDL_SCANCODE_A, 0, 'A'},
        {SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SdlKeyToVk(c.sym, c.sc, c.mod), c.vk) << "key " << c.sym;
        // The way back is not tried for code 0, which names no key, nor for several rows whose
        // code belongs to another key as well, such as keypad Enter, which shares 0x0D with
        // Return.
        if (c.vk && c.vk != 0x24 && c.sym != 0x0444 && c.sym != SDLK_KP_ENTER && c.sym != SDLK_RSHIFT &&
            c.sym != SDLK_RCTRL && c.sym != SDLK_RALT) {
            // The position is left unknown so that the symbol alone must lead back to the code.
            // Num Lock is on because keypad codes such as 0x67 would otherwise come back as Home
            // and the like.
            EXPECT_EQ(SdlKeyToVk(VkToSdlKey(c.vk), SDL_SCANCODE_UNKNOWN, KMOD_NUM), c.vk)
                << "round trip " << c.vk;
        }
    }
}

TEST(WindowKeyMap, AltF10AndAltCombinationsArriveAsSystemKeys) {
    struct Step {
        bool down;
        SDL_Keycode sym;
        uint32_t message;
        uint32_t vk;
    } steps[] = {
        {true, SDLK_a, WM_KEYDOWN, 'A'},
        {false, SDLK_a, WM_KEYUP, 'A'},
        {true, SDLK_F10, WM_SYSKEYDOWN, VK_F10},
        {false, SDLK_F10, WM_SYSKEYUP, VK_F10},
        {true, SDLK_LALT, WM_SYSKEYDOWN, VK_MENU},
        {true, SDLK_F4, WM_SYSKEYDOWN, VK_F4},
        {false, SDLK_F4, WM_SYSKEYUP, VK_F4},
        {false, SDLK_LALT, WM_SYSKEYUP, VK_MENU},
        {true, SDLK_LCTRL, WM_KEYDOWN, VK_CONTROL},
        {true, SDLK_LALT, WM_SYSKEYDOWN, VK_MENU},
        // Ctrl+Alt (AltGr) typing is ordinary typing.
        {true, SDLK_q, WM_KEYDOWN, 'Q'},
        {false, SDLK_q, WM_KEYUP, 'Q'},
        {false, SDLK_LALT, WM_SYSKEYUP, VK_MENU},
        {false, SDLK_LCTRL, WM_KEYUP, VK_CONTROL},
        {true, SDLK_VOLUMEUP, WM_NULL, 0},
    };
    // One translator goes through all the steps. The events carry Num Lock as their sole modifier,
    // so it has to know from the earlier key events that Alt or Ctrl is held: F4 is a system key
    // here because Alt went down one step before and has not come up.
    SdlInputTranslator t;
    for (const Step& s : steps) {
        std::deque<WinMsg> q;
        t.Translate(KeyEvent(s.down, s.sym), 5, q);
        if (s.message == WM_NULL) {
            // A key without a code yields no message at all, not one with a zero code.
            EXPECT_TRUE(q.empty());
            continue;
        }
        ASSERT_EQ(q.size(), 1u) << s.sym;
        EXPECT_EQ(q[0].message, s.message) << "key " << s.sym << (s.down ? " down" : " up");
        EXPECT_EQ(q[0].wParam, s.vk);
        // The time passed to the translator must come out unchanged in the message.
        EXPECT_EQ(q[0].time, 5u);
        // The low word is the repeat count. Bit 30 says that the key was down before and bit 31
        // that it is being released, so both are 0 for a fresh press and both are 1 for a release.
        const uint32_t l = static_cast<uint32_t>(q[0].lParam);
        EXPECT_EQ(l & 0xFFFF, 1u);
        EXPECT_EQ((l >> 31) & 1, s.down ? 0u : 1u);
        EXPECT_EQ((l >> 30) & 1, s.down ? 0u : 1u);
    }
    std::deque<WinMsg> q;
    // B was not pressed before in this test, so the bit checked below must come from SDL's repeat
    // flag and not from a remembered press.
    t.Translate(KeyEvent(true, SDLK_b, KMOD_NUM, true), 0, q);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ((static_cast<uint32_t>(q[0].lParam) >> 30) & 1, 1u)
        << "auto-repeat marks the key as down before";
}

TEST(WindowKeyMap, MouseMessagesCarrySignedPositionsButtonsAndDoubleClicks) {
    SdlInputTranslator t;
    std::deque<WinMsg> q;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = -5;
    e.motion.y = -200;  // above the window while the mouse is captured
    t.Translate(e, 0, q);
    // A motion gives two messages, the hit test first and the move after it.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].message, WM_NCHITTEST);
    EXPECT_EQ(q[1].message, WM_MOUSEMOVE);
    // Both coordinates share one value as 16-bit halves and must be read back with their sign:
    // taken as unsigned, -5 would be 65531.
    EXPECT_EQ(MouseLParamX(q[1].lParam), -5);
    EXPECT_EQ(MouseLParamY(q[1].lParam), -200);
    q.clear();
    // With a positive x and a negative y, the sign bits of one half must not spill into the other.
    e.motion.x = 1023;
    e.motion.y = -1;
    t.Translate(e, 0, q);
    EXPECT_EQ(MouseLParamX(q[1].lParam), 1023);
    EXPECT_EQ(MouseLParamY(q[1].lParam), -1);

    struct Click {
        // SDL counts clicks in a row. The second press becomes a double click, and the third is an
        // ordinary press again.
        Uint8 button, clicks;
        bool down;
        // The keys are the buttons held once the event has happened: a release no longer lists its
        // own button, and the right press lists the left one too because the row before left it
        // down.
        uint32_t message, keys;
    } clicks[] = {
        {SDL_BUTTON_LEFT, 1, true, WM_LBUTTONDOWN, MK_LBUTTON},
        {SDL_BUTTON_LEFT, 1, false, WM_LBUTTONUP, 0},
        {SDL_BUTTON_LEFT, 2, true, WM_LBUTTONDBLCLK, MK_LBUTTON},
        {SDL_BUTTON_LEFT, 2, false, WM_LBUTTONUP, 0},
        {SDL_BUTTON_LEFT, 3, true, WM_LBUTTONDOWN, MK_LBUTTON},
        {SDL_BUTTON_RIGHT, 1, true, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON},
        {SDL_BUTTON_RIGHT, 2, true, WM_RBUTTONDBLCLK, MK_LBUTTON | MK_RBUTTON},
        {SDL_BUTTON_RIGHT, 1, false, WM_RBUTTONUP, MK_LBUTTON},
        {SDL_BUTTON_LEFT, 1, false, WM_LBUTTONUP, 0},
    };
    for (const Click& c : clicks) {
        q.clear();
        SDL_Event b{};
        b.type = c.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        // The event type and the button come from the row; the same position is used throughout,
        // with a negative y to cover buttons pressed above the window.
        b.button.button = c.button;
        b.button.clicks = c.clicks;
        b.button.x = 10;
        b.button.y = -3;
        t.Translate(b, 0, q);
        ASSERT_FALSE(q.empty());
        // The last message is compared because a hit test may come before the one for the button.
        EXPECT_EQ(q.back().message, c.message);
        EXPECT_EQ(q.back().wParam, c.keys);
        EXPECT_EQ(MouseLParamY(q.back().lParam), -3);
    }
    // Wheel: the delta in the high word of wParam.
    q.clear();
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = -1;
    t.Translate(w, 0, q);
    ASSERT_EQ(q.size(), 1u);
    // One notch towards the user is -1 in SDL and -120 in the message. The cast to a signed 16-bit
    // type brings the sign back.
    EXPECT_EQ(static_cast<int16_t>(q[0].wParam >> 16), -120);
}

TEST(WindowKeyMap, ActivationCloseAndSignalsBecomeMessages) {
    SdlInputTranslator t;
    std::deque<WinMsg> q;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    t.Translate(e, 0, q);
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    t.Translate(e, 0, q);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    t.Translate(e, 0, q);
    // SDL raises this event for a termination signal as well. It becomes WM_CLOSE and not WM_QUIT,
    // so it goes the same way as the close button and the program can still react.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    t.Translate(quit, 0, q);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(q[0].wParam, 1u);
    EXPECT_EQ(q[1].message, WM_ACTIVATEAPP);
    EXPECT_EQ(q[1].wParam, 0u);
    EXPECT_EQ(q[2].message, WM_CLOSE);
    EXPECT_EQ(q[3].message, WM_CLOSE);
}

TEST(WindowQueue, CharactersFollowTheirKeyOnlyWhenTheKeyIsTranslated) {
    PlatformWindow w;
    w.InjectEvent(KeyEvent(true, SDLK_x));
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::snprintf(t.text.text, sizeof t.text.text, "x");
    // The text event adds no message of its own here: its character is attached to the key-down
    // waiting in the queue, where it shows up as charCode.
    w.InjectEvent(t);
    w.InjectEvent(KeyEvent(false, SDLK_x));
    w.InjectEvent(KeyEvent(true, SDLK_y));
    // Two bytes of UTF-8 must become one character: the low bits of 0xC3 and 0xA9 join to 0xE9.
    std::snprintf(t.text.text, sizeof t.text.text, "\xC3\xA9");  // é
    w.InjectEvent(t);

    WinMsg m;
    ASSERT_TRUE(w.PeekMessage(&m));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.charCode, static_cast<uint32_t>('x'));
    // The character is put ahead of the messages already waiting: WM_CHAR comes out before the
    // key-up that was queued earlier.
    w.TranslateMessage(m);
    ASSERT_TRUE(w.PeekMessage(&m));
    EXPECT_EQ(m.message, WM_CHAR);
    EXPECT_EQ(m.wParam, static_cast<uint64_t>('x'));
    ASSERT_TRUE(w.PeekMessage(&m));
    EXPECT_EQ(m.message, WM_KEYUP);
    ASSERT_TRUE(w.PeekMessage(&m));
    EXPECT_EQ(m.charCode, 0xE9u);
    // Not translated (dropped by the application): no WM_CHAR follows.
    EXPECT_FALSE(w.PeekMessage(&m));

    // Text without a key-down before it arrives as WM_CHAR of its own.
    std::snprintf(t.text.text, sizeof t.text.text, "ab");
    w.InjectEvent(t);
    auto all = Drain(w);
    // Two characters in one text event become two messages, in the order of the text.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].message, WM_CHAR);
    EXPECT_EQ(all[1].wParam, static_cast<uint64_t>('b'));
}

TEST(WindowQueue, QuitComesLastAndDispatchReachesTheProcedure) {
    PlatformWindow w;
    std::vector<uint32_t> seen;
    // What the procedure returns is handed back by DispatchMessage, so 42 shows that the call
    // really reached it.
    w.SetProcedure([&](PlatformWindow* win, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
        seen.push_back(msg);
        return msg == WM_USER ? 42 : win->DefaultProcedure(msg, wp, lp);
    });
    // The quit is posted first and still comes out last: it is held back until the other messages
    // are gone.
    w.PostQuitMessage(0);
    w.PostMessage(WM_USER, 1, 2);
    w.PostMessage(WM_CLOSE);
    WinMsg m;
    ASSERT_TRUE(w.PeekMessage(&m));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(w.DispatchMessage(m), 42);
    ASSERT_TRUE(w.PeekMessage(&m));
    EXPECT_EQ(m.message, WM_CLOSE);
    EXPECT_EQ(w.DispatchMessage(m), 0);  // no window: nothing to destroy
    ASSERT_TRUE(w.PeekMessage(&m));
    EXPECT_EQ(m.message, WM_QUIT);
    // The quit is delivered once and does not come up again on the next look.
    EXPECT_FALSE(w.PeekMessage(&m));
    // A blocking wait with nothing that could ever arrive does not hang.
    w.GetMessage(&m);
    // There is no window, script or message to wait for, so the call returns an empty message.
    EXPECT_EQ(m.message, WM_NULL);
    // The procedure runs through dispatching alone: the test took the quit and the empty message
    // off without dispatching them.
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER, WM_CLOSE}));
}

TEST(WindowScript, CommandsArriveTurnByTurn) {
    PlatformWindow w;
    std::string error;
    ASSERT_TRUE(
        w.LoadInputScriptText("# screenshot, then close\r\nwait 2\nkey ctrl+h\nwait 1\n"
                              "text Ab\nclick left 5 -6 double\nfocus off\nclose\n",
                              &error))
        << error;
    // The comment line uses no turn. "wait 2" lets two turns pass with nothing queued, and the key
    // line runs in the third.
    w.BeginTurn();
    EXPECT_EQ(w.PendingMessages(), 0u);
    w.BeginTurn();
    EXPECT_EQ(w.PendingMessages(), 0u);
    w.BeginTurn();  // third turn: after two turns have passed
    auto keys = Drain(w);
    // The modifier goes down first and comes up last, so the four messages are Ctrl down, H down,
    // H up and Ctrl up.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(keys[0].wParam, VK_CONTROL);
    EXPECT_EQ(keys[1].wParam, 0x48u);
    EXPECT_EQ(keys[2].message, WM_KEYUP);
    EXPECT_EQ(keys[2].wParam, 0x48u);
    EXPECT_EQ(keys[3].wParam, VK_CONTROL);
    // The script has stopped at "wait 1", so it is not finished although the queue is empty.
    EXPECT_FALSE(w.InputScriptDone());
    // With no wait between them, all the remaining lines run in this one turn.
    w.BeginTurn();
    auto rest = Drain(w);
    std::vector<uint32_t> messages;
    for (const WinMsg& m : rest) messages.push_back(m.message);
    // A capital letter is typed with Shift held around it. A double click is sent as a full click
    // followed by a second press and release, with a hit test before each press.
    const std::vector<uint32_t> expected = {
        WM_KEYDOWN,       WM_KEYDOWN,     WM_KEYUP,       WM_KEYUP,  // Shift, A (with 'A'), A, Shift
        WM_KEYDOWN,       WM_KEYUP,                                  // b
        WM_NCHITTEST,     WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_NCHITTEST,
        WM_LBUTTONDBLCLK, WM_LBUTTONUP,   WM_ACTIVATEAPP, WM_CLOSE};
    EXPECT_EQ(messages, expected);
    // The character travels with the key-down: entry 1 is A after Shift, and entry 4 is the press
    // of b after the two releases.
    EXPECT_EQ(rest[1].charCode, static_cast<uint32_t>('A'));
    EXPECT_EQ(rest[4].charCode, static_cast<uint32_t>('b'));
    // Entry 7 is the first press of the click, after the hit test at 6. The negative y from the
    // script arrives with its sign.
    EXPECT_EQ(MouseLParamY(rest[7].lParam), -6);
    EXPECT_TRUE(w.InputScriptDone());
}

TEST(WindowScript, WaitFileHoldsTheScriptUntilTheFileExists) {
    const std::string flag = ::testing::TempDir() + "window_script_go";
    // A file left by an earlier run would let the script pass at once, so it is removed first.
    std::remove(flag.c_str());
    PlatformWindow w;
    std::string error;
    ASSERT_TRUE(w.LoadInputScriptText("waitfile " + flag + "\nkey esc\n", &error)) << error;
    // Several turns go by to show that the script checks again each time and queues nothing in the
    // meantime.
    for (int turn = 0; turn < 5; ++turn) {
        w.BeginTurn();
        EXPECT_EQ(w.PendingMessages(), 0u) << turn;
    }
    std::ofstream(flag) << "go";
    // The turn that finds the file also runs the next line, without a turn lost in between.
    w.BeginTurn();
    EXPECT_EQ(Drain(w).size(), 2u);  // Esc down and up
    EXPECT_TRUE(w.InputScriptDone());
    std::remove(flag.c_str());
}

// runfile holds the script like waitfile and then runs what the file
// holds before the script's next line.
TEST(WindowScript, RunFileRunsTheCommandsTheFileHoldsOnceItExists) {
    const std::string file = ::testing::TempDir() + "window_script_more";
    // The file must be missing at the start, or the script would run its commands in the first
    // turn.
    std::remove(file.c_str());
    PlatformWindow w;
    std::string error;
    ASSERT_TRUE(w.LoadInputScriptText("runfile " + file + "\nkey esc\n", &error)) << error;
    for (int turn = 0; turn < 3; ++turn) {
        w.BeginTurn();
        EXPECT_EQ(w.PendingMessages(), 0u) << turn;
    }
    // The wait inside the file holds the whole script: A comes in this turn, and both B and the
    // Esc of the script in the next.
    std::ofstream(file) << "key a\nwait 1\nkey b\n";
    w.BeginTurn();
    std::vector<WinMsg> first = Drain(w);
    ASSERT_EQ(first.size(), 2u);  // A down and up, then the file's wait
    EXPECT_EQ(first[0].wParam, 0x41u);
    w.BeginTurn();
    std::vector<WinMsg> rest = Drain(w);
    // Four messages are two keys, each down and up, so B is at 0 and Esc at 2.
    ASSERT_EQ(rest.size(), 4u);  // B, then the script's Esc
    EXPECT_EQ(rest[0].wParam, 0x42u);
    EXPECT_EQ(rest[2].wParam, 0x1Bu);
    EXPECT_TRUE(w.InputScriptDone());
    // A file that is no script runs nothing; the script goes on.
    std::ofstream(file) << "jump 3\n";
    // The file now exists, so there is nothing to wait for. Opening it for writing emptied it, so
    // the earlier commands are gone too.
    ASSERT_TRUE(w.LoadInputScriptText("runfile " + file + "\nkey esc\n", &error)) << error;
    w.BeginTurn();
    // Just the Esc comes through: a file with an unknown command adds no messages and does not
    // stop the script.
    EXPECT_EQ(Drain(w).size(), 2u);
    EXPECT_TRUE(w.InputScriptDone());
    std::remove(file.c_str());
}

TEST(WindowScript, WaitMsHoldsTheScriptForThatMuchClockTime) {
    PlatformWindow w;
    std::string error;
    ASSERT_TRUE(w.LoadInputScriptText("waitms 150\nkey esc\n", &error)) << error;
    // Read before the first turn, so the time measured covers at least the whole wait of the
    // script.
    const uint64_t start = SDL_GetTicks64();
    int turns = 0;
    for (;;) {
        // A script that never goes on fails here after 100000 turns; without the limit the loop
        // would run forever.
        ASSERT_LT(++turns, 100000);
        w.BeginTurn();
        if (w.PendingMessages()) break;
        // A short pause between turns keeps the loop from using up its turn limit before the 150
        // ms have passed.
        SDL_Delay(5);
    }
    EXPECT_GE(SDL_GetTicks64() - start, 150u);
    EXPECT_GT(turns, 1) << "the turns went on while the script waited";
    EXPECT_EQ(Drain(w).size(), 2u);  // Esc down and up
    EXPECT_TRUE(w.InputScriptDone());
}

TEST(WindowScript, BadScriptsAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"wait\n", "line 1: wait needs a turn count"},
        {"\nkey ctrl+nokey\n", "line 2: unknown key \"nokey\""},
        {"down a+b\n", "line 1: down takes one key"},
        {"click middle 1 2\n", "line 1: click button is left or right"},
        {"jump 3\n", "line 1: unknown command \"jump\""},
        {"text a;b\n", "line 1: text takes letters, digits and blanks"},
        {"waitfile\n", "line 1: waitfile needs a path"},
        {"waitms soon\n", "line 1: waitms needs milliseconds"},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that no script or error text is left over from the one
        // before.
        PlatformWindow w;
        std::string error;
        EXPECT_FALSE(w.LoadInputScriptText(c.text, &error)) << c.text;
        // The message is searched for inside the error, so there may be more text around it.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    PlatformWindow w;
    std::string error;
    // For a file that cannot be opened, some explanation is required but its wording is left free.
    EXPECT_FALSE(w.LoadInputScript("/nonexistent/script.txt", &error));
    EXPECT_FALSE(error.empty());
}

TEST(WindowReal, OffscreenWindowHasAContextAndDestroySendsDestroy) {
    PlatformWindow w;
    int destroys = 0;
    w.SetProcedure([&](PlatformWindow* win, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
        // Closing does not end the message loop by itself: the procedure has to post the quit when
        // the window is destroyed, or the loop below would not get one.
        if (msg == WM_DESTROY) {
            ++destroys;
            win->PostQuitMessage(0);
            return 0;
        }
        return win->DefaultProcedure(msg, wp, lp);
    });
    PlatformWindow::CreateParams p;
    p.title = "window test";
    // The size asked for is that of the client area, and GetClientSize must report the same
    // numbers.
    p.clientWidth = 320;
    p.clientHeight = 200;
    std::string error;
    ASSERT_TRUE(w.Create(p, &error)) << error;
    EXPECT_NE(w.GLContext(), nullptr);
    int cw = 0, ch = 0;
    w.GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 320);
    EXPECT_EQ(ch, 200);
    w.Show(true);
    // Setting and reading the cursor use the same coordinates, so the position comes back
    // unchanged.
    w.WarpCursor(17, 23);
    int x = 0, y = 0;
    w.GetCursorPos(&x, &y);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 23);
    w.SwapBuffers();

    // The close button: default handling destroys the window, WM_DESTROY
    // posts the quit, and the quit comes out of the queue last.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    w.InjectEvent(close);
    WinMsg m;
    bool quit = false;
    // Creating and showing the window may queue messages of their own, so the loop dispatches
    // whatever comes until the quit. It takes at most 100 messages, so a flood without a quit ends
    // in a failed check.
    for (int i = 0; i < 100 && !quit; ++i) {
        w.GetMessage(&m);
        if (m.message == WM_QUIT)
            quit = true;
        else
            w.DispatchMessage(m);
    }
    EXPECT_TRUE(quit);
    // One close must destroy the window exactly once. This is checked while the window object
    // still exists, so its destructor has no part in the count.
    EXPECT_EQ(destroys, 1);
    EXPECT_FALSE(w.Exists());
}

// The leak checker must keep naming the graphics drivers, and only them: a
// name taken for a driver's would hide the leaks of that library.
TEST(LeakCheck, OnlyTheSystemsGraphicsDriversCountAsDrivers) {
    // The rows with false are near misses: libGLU begins like libGL, a "dri" folder alone does not
    // make its files drivers, and "_dri.so" has nothing before the suffix. An empty or null path
    // must be accepted as a question and answered with false.
    const struct {
        const char* path;
        bool driver;
    } cases[] = {
        {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", true},
        {"/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so", true},
        {"/lib/x86_64-linux-gnu/libEGL_mesa.so.0", true},
        {"/lib/x86_64-linux-gnu/libEGL.so.1", true},
        {"/lib/x86_64-linux-gnu/libGLX_mesa.so.0", true},
        {"/lib/x86_64-linux-gnu/libGLdispatch.so.0", true},
        {"/lib/x86_64-linux-gnu/libglapi.so.0", true},
        {"/lib/x86_64-linux-gnu/libLLVM-15.so.1", true},
        {"libgallium-24.2.so", true},
        {"/lib/x86_64-linux-gnu/libGL.so.1", true},
        {"/lib/x86_64-linux-gnu/libGLU.so.1", false},
        {"/lib/x86_64-linux-gnu/libepoxy.so.0", false},
        {"/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", false},
        {"/lib/x86_64-linux-gnu/libfontconfig.so.1", false},
        {"/work/build/game/libquarn_meshconv.so", false},
        {"/work/build/game/mods/dri/readme", false},
        {"_dri.so", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quarn::IsGraphicsDriverLibrary(c.path), c.driver) << (c.path ? c.path : "(null)");
}

// In a leak-checked build the driver a window's context loaded stays mapped
// after the window and its video system are gone: its one-time blocks stay
// reachable, and a leak under it can still be named.
TEST(WindowReal, TheGraphicsDriverStaysLoadedAfterTheWindowGoes) {
    if (!quarn::LeakCheckedBuild()) GTEST_SKIP() << "only the leak-checked build keeps the drivers";
    {
        // The inner block ends the life of the window before SDL is shut down and the libraries
        // are counted.
        PlatformWindow w;
        PlatformWindow::CreateParams p;
        p.title = "driver test";
        p.clientWidth = 64;
        p.clientHeight = 64;
        std::string error;
        ASSERT_TRUE(w.Create(p, &error)) << error;
    }
    // Shuts down all of SDL, including the video system that loaded the driver, so a driver still
    // found below was kept on purpose.
    SDL_Quit();
    int drivers = 0;
    // Walks the libraries mapped into the process at this moment. The callback is a plain function
    // without captures, so the counter goes in through the void pointer, and returning 0 continues
    // the walk.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* count) {
            const std::string name = info->dlpi_name;
            // The suffix has 7 characters, and a longer name is required so that something stands
            // before it; this also keeps the subtraction from going below zero for short names.
            if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0) ++*static_cast<int*>(count);
            return 0;
        },
        &drivers);
    EXPECT_GT(drivers, 0);
}

TEST(QtBox, PresenterReturnsTheButtonPressedAndTheDefaultOnEscape) {
    struct Case {
        BoxButtons buttons;
        // Counts the buttons from 0: with Yes and No, 1 makes No the default, and that is the
        // answer expected on Escape.
        int defaultButton;
        QMessageBox::StandardButton press;  // NoButton: close with Escape
        BoxAnswer expected;
    } cases[] = {
        {BoxButtons::OkCancel, 0, QMessageBox::Cancel, BoxAnswer::Cancel},
        {BoxButtons::YesNo, 0, QMessageBox::No, BoxAnswer::No},
        {BoxButtons::YesNo, 1, QMessageBox::NoButton, BoxAnswer::No},
        {BoxButtons::Ok, 0, QMessageBox::NoButton, BoxAnswer::Ok},
    };
    // Static, because the hook below captures nothing and could not reach ordinary local
    // variables.
    static QMessageBox::StandardButton press;
    static QString shownText;
    for (const Case& c : cases) {
        press = c.press;
        SetQtBoxShownHook([](QMessageBox* box) {
            shownText = box->text();
            // The answer waits for the event loop of the box, so the box is already running when
            // its button is clicked. Tying the timer to the box drops the call if the box goes
            // away first.
            QTimer::singleShot(0, box, [box] {
                if (press == QMessageBox::NoButton)
                    box->reject();
                else
                    box->button(press)->click();
            });
        });
        BoxRequest r{"CAPTION", "the text", c.buttons, BoxIcon::Stop, c.defaultButton, kBoxSystemModal};
        // The call blocks until the box is closed, so without the hook it would wait for a user.
        EXPECT_EQ(QtPresentBox(r), c.expected);
        EXPECT_EQ(shownText, QString("the text"));
    }
    // The hook is global, so it is removed before anything else can show a box.
    SetQtBoxShownHook(nullptr);
    // Headless (the test environment): nothing is registered.
    EXPECT_FALSE(RegisterQtBoxPresenter());
}

}  // namespace
