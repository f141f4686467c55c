#pragma once
// The input-script player of the Qt programs (quarn, modlaunch and the Qt
// tools): whole-program tests drive their windows with a text file named by
// QUARN_INPUT_SCRIPT, played one command per timer turn on the program's
// own event loop, so that it goes on inside modal loops (popup menus,
// message boxes, dialogs).
//
// The lines of the SDL window's scripts (wait, key, down, up, text, move,
// click, close; see platform/window/window.h) mean the same here; mouse
// positions are client positions of the target window: the active popup
// menu, else the active modal window, else the first visible top-level
// window. Lines of the Qt player alone:
//   press <left|right> <x> <y>    a mouse button goes down (no release)
//   release <left|right> <x> <y>  and comes up there
//   push <name|text>             clicks the button with that object name
//                                or caption (the modal box first)
//   choose <name> <item text>    picks the item of a combo box or list as a
//                                user would (its "activated" signal runs)
//   type <name> <text>           replaces the text of a line edit
//   menu <item text>             picks the entry of the open popup menu
//   menu-none                    closes the open popup menu without a choice
//   file <path> / file-cancel    the answer of the next open-file dialog
//   grab <path>                  saves the target window as a PNG picture
//   dump <path>                  appends one line per widget of the target
//                                window: class, object name, enabled,
//                                visible, text, the current item, a
//                                window's position and the "state"
//                                property a window may publish
//   hooks <path>                 appends the program's hook report (which
//                                of its listed hooks are installed,
//                                platform/hooks.h)
//   quit <code>                  ends the program's event loop
//   await <path>                 waits until the file exists (a walk of
//                                two programs tells one when the other
//                                is ready)
// Blank lines and "#" comments are ignored; a bad line refuses the script
// with "input script line N: ...".
//
// Main thread only; needs a QApplication.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class QWidget;

class QtInputScript {
public:
    QtInputScript();
    ~QtInputScript();
    QtInputScript(const QtInputScript&) = delete;
    QtInputScript& operator=(const QtInputScript&) = delete;

    // Parses a script; false with the reason in *error (nothing kept then).
    bool Load(const std::string& text, std::string* error);
    bool LoadFile(const char* path, std::string* error);
    // Starts playing: one command (or one waiting turn) every `intervalMs`.
    void Start(int intervalMs = 15);
    bool Finished() const { return pos_ >= commands_.size(); }

    // The running program's player when QUARN_INPUT_SCRIPT named a script
    // (null otherwise). A script that cannot be read ends the program with
    // exit code 2 and the reason on stderr. The programs it starts later
    // get QUARN_CHILD_INPUT_SCRIPT as their QUARN_INPUT_SCRIPT (no script
    // when it is not set), so that a test scripts the game a launcher
    // starts.
    static QtInputScript* StartFromEnvironment();
    static QtInputScript* Current();

    // The answer waiting for the next open-file dialog: true with the path
    // (empty: cancelled) when the script gave one, which is then used up.
    bool TakeFileAnswer(std::string* path);

    struct Command {
        std::string kind;
        std::string name;  // object name, button or key list
        std::string text;  // item text, typed text, path
        int a = 0, b = 0, c = 0;
    };

private:
    void Turn();
    void Play(const Command& c);

    std::vector<Command> commands_;
    size_t pos_ = 0;
    int waiting_ = 0;
    std::deque<std::string> fileAnswers_;  // "" for cancel
    std::unique_ptr<QTimer> timer_;
};

// The window the script's mouse and key lines go to (see above); null when
// no window is up.
QWidget* ScriptTargetWindow();
