/*
 * Routes a message box either to the registered presenter or to stderr, the log hook and a default
 * answer. ShowBox makes that choice on each call, so a change of presenter or environment takes
 * effect with the next box. The two hooks are the only state kept here.
 */
#include "platform/box.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/hooks.h"

namespace {
std::atomic<BoxPresenter> presenter{nullptr};
std::atomic<BoxLogHook> logHook{nullptr};

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0];
}
}  // namespace

HOOK_PROBE("BoxLog", logHook.load() != nullptr);

bool IsHeadless() {
    const char* h = std::getenv("QUARN_HEADLESS");
    // Only the exact text "1" forces headless mode; any other value leaves the decision to the
    // display variables.
    if (h && std::strcmp(h, "1") == 0) return true;
    return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
}

// Any index other than 1 selects the first button, and a box with a single button ignores the
// index.
BoxAnswer BoxDefaultAnswer(BoxButtons buttons, int defaultButton) {
    switch (buttons) {
        case BoxButtons::OkCancel:
            return defaultButton == 1 ? BoxAnswer::Cancel : BoxAnswer::Ok;
        case BoxButtons::YesNo:
            return defaultButton == 1 ? BoxAnswer::No : BoxAnswer::Yes;
        case BoxButtons::Ok:
        default:
            return BoxAnswer::Ok;
    }
}

BoxAnswer ShowBox(const char* caption, const char* text, BoxButtons buttons, BoxIcon icon, int defaultButton,
                  unsigned flags) {
    if (!caption) caption = "";
    if (!text) text = "";
    // The pointer is read once, so the null test and the call use the same presenter even if it is
    // replaced in between.
    BoxPresenter p = presenter.load();
    if (p && !IsHeadless()) {
        BoxRequest request{caption, text, buttons, icon, defaultButton, flags};
        return p(request);
    }
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    std::fflush(stderr);
    BoxLogHook hook = logHook.load();
    if (hook && !(flags & kBoxAlreadyLogged)) hook(caption, text);
    return BoxDefaultAnswer(buttons, defaultButton);
}

void SetBoxPresenter(BoxPresenter p) { presenter.store(p); }
void SetBoxLogHook(BoxLogHook hook) { logHook.store(hook); }
