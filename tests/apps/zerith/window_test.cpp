// The game's window on a real X server, as a player starts the game: an X
// server of the test's own (Xvfb) without a window manager, the game started
// again and again as from a desktop (no headless switches), and the X server
// asked each time whether the game's window is there and mapped.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The first of the usual places of a program on the path.
std::string FindProgram(const char* name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string path = std::string(dir) + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// An X server of the test's own on a free display number, ended with the test.
class XServer {
public:
    XServer() {
        const std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty()) return;
        for (int n = 90 + int(getpid() % 400); n < 990 && !display_; n += 7) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            name_ = ":" + std::to_string(n);
            pid_ = quarn::test::SpawnChild(xvfb, {name_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                           quarn::test::ChildEnvironment({}, {}), "/dev/null");
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (pid_ > 0 && !display_ && std::chrono::steady_clock::now() < until) {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = 0;  // the number was taken after all
                    break;
                }
                display_ = XOpenDisplay(name_.c_str());
                if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!display_) StopChild(pid_), pid_ = 0;
        }
    }
    ~XServer() {
        if (display_) XCloseDisplay(display_);
        StopChild(pid_);
    }
    Display* display() const { return display_; }
    const std::string& name() const { return name_; }

    // Whether a top-level window of that size is mapped and viewable. A
    // window may go between the tree's answer and the look at it (the game
    // makes and drops windows while it starts): the X error that follows
    // only means that window is not the game's, where Xlib's own handler
    // would end the test's process and leave its children running.
    bool ShowsWindowOfSize(int width, int height) const {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return false;
        bool shown = false;
        for (unsigned i = 0; i < count && !shown; ++i) {
            XWindowAttributes a;
            shown = XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
                    a.width == width && a.height == height;
        }
        if (children) XFree(children);
        return shown;
    }

private:
    std::string name_;
    pid_t pid_ = 0;
    Display* display_ = nullptr;
};

// Thirty starts in a row on an X server without a window manager: each shows
// the game's window (the size the options ask for), and the log says the X11
// driver drew it. Each game is then ended as a signal ends it, normally.
TEST(ZerithWindow, EveryStartOnAnXServerShowsTheGameWindow) {
    XServer x;
    ASSERT_NE(x.display(), nullptr) << "no X server (Xvfb, which scripts/setup installs) could be started";
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"gui"}, 400, 300);
    DisplaySwitchesOff(root);
    const std::vector<std::string> env = quarn::test::ChildEnvironment(
        {"QUARN_", "SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_DATA_HOME=",
         "ASAN_OPTIONS=", "ALSOFT_DRIVERS=", "MESA_EXTENSION_OVERRIDE="},
        {"DISPLAY=" + x.name(), "ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + (root.parent_path() / "user").string(),
         "ASAN_OPTIONS=detect_leaks=0"});
    constexpr int kStarts = 30;
    int shown = 0;
    for (int start = 1; start <= kStarts; ++start) {
        fs::remove(root / "log" / "zerith.log");
        const pid_t pid = quarn::test::SpawnChild((root / "zerith").string(), {"/nolau"}, env,
                                                  (root.parent_path() / "stderr.txt").string());
        ASSERT_GT(pid, 0);
        // Up to a minute for a sanitized build on a loaded machine; the window
        // is made hidden and shown once the device is up.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool window = false;
        int status = 0;
        bool ended = false;
        while (!window && std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            window = x.ShowsWindowOfSize(400, 300);
            if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const std::string log = Slurp(root / "log" / "zerith.log");
        if (!ended) StopChild(pid);
        EXPECT_TRUE(window) << "start " << start << ": no game window"
                            << (ended ? " (the game ended)" : "") << "\n"
                            << log << Slurp(root.parent_path() / "stderr.txt");
        EXPECT_NE(log.find("main window: video driver \"x11\""), std::string::npos) << "start " << start << "\n" << log;
        shown += window;
        if (!window) break;  // the log above says why; the rest would only repeat it
    }
    EXPECT_EQ(shown, kStarts);
}

}  // namespace
