#pragma once
// Message boxes. A box shows a caption, a text, its buttons and an icon and
// returns the button pressed. The platform core draws nothing itself: a GUI
// layer (Qt) registers a presenter at start-up. With QUARN_HEADLESS=1, with
// no display (neither DISPLAY nor WAYLAND_DISPLAY), or while no presenter is
// registered, a box writes its caption and text to stderr and to the log
// (through the hook the foundation sets) and returns its default answer at
// once; tests and the dedicated server rely on this.
// Boxes are shown from the main thread; the presenter and the log hook are
// set at start-up before other threads run.

enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxIcon { None, Info, Warning, Stop, Question };
enum class BoxAnswer { Ok, Cancel, Yes, No };

// Flags of a box request.
constexpr unsigned kBoxSystemModal = 1;    // above every other window, brought to the foreground
constexpr unsigned kBoxAlreadyLogged = 2;  // the caller logged the text itself; the log hook is skipped

struct BoxRequest {
    const char* caption;
    const char* text;
    BoxButtons buttons;
    BoxIcon icon;
    int defaultButton;  // 0 first button (OK, Yes), 1 second (Cancel, No)
    unsigned flags;
};

// Shows the box and returns the answer. Headless: the default answer.
BoxAnswer ShowBox(const char* caption, const char* text, BoxButtons buttons = BoxButtons::Ok,
                  BoxIcon icon = BoxIcon::None, int defaultButton = 0, unsigned flags = 0);

// The answer a box gives without a user: its default button.
BoxAnswer BoxDefaultAnswer(BoxButtons buttons, int defaultButton);

// True when boxes cannot be shown: QUARN_HEADLESS=1 or no display.
bool IsHeadless();

// A GUI layer's box. Returns the button pressed. Null unregisters.
using BoxPresenter = BoxAnswer (*)(const BoxRequest& request);
void SetBoxPresenter(BoxPresenter presenter);

// Where headless boxes log their text (the foundation points it at the log).
using BoxLogHook = void (*)(const char* caption, const char* text);
void SetBoxLogHook(BoxLogHook hook);
