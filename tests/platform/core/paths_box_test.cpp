/*
 * Exercises path handling, message boxes and the fatal exit, all of which depend on process-wide
 * state: environment variables, the program name, and the registered box presenter and log hook.
 * EnvVar guards change a variable for one scope, and the PlatformBoxes fixture installs RecordHook
 * and unregisters both callbacks afterwards. The callbacks leave their arguments and call counts
 * in globals, so a test triggers a box first and then reads what arrived. Headless runs are
 * recognised by the text on stderr and by the presenter's count staying at zero.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/box.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/tempdir.h"

namespace {

// Sets an environment variable for the scope of a test and puts the old
// value back afterwards.
class EnvVar {
public:
    // A null value removes the variable, which lets a test tell "unset" from "set to something
    // else".
    EnvVar(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        // Copied into a string before the change, because setenv or unsetenv may invalidate the
        // pointer getenv returned.
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Guards on the same variable nest, since destructors run in reverse order: the inner one puts
    // back the outer one's value, and the outer one then puts back the original.
    ~EnvVar() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

TEST(PlatformPaths, ProgramFolderAndName) {
    std::string path = GetExePath();
    std::string folder = GetExeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // A search from the end limited to position 0 can match only there, so this is a prefix test;
    // a mismatch gives npos.
    EXPECT_EQ(path.rfind(folder, 0), 0u);
    // The folder already ends in a slash, so cutting off its length leaves the bare file name.
    EXPECT_EQ(path.substr(folder.size()), "test_platform_core");
    EXPECT_STREQ(GetExeName(), "test_platform_core");
}

TEST(PlatformPaths, SetExeNameKeepsOnlyTheLowerCaseName) {
    // Held as a string of its own, so that later SetExeName calls cannot change it. The name
    // outlives this test, and ProgramFolderAndName expects the binary's real one.
    std::string before = GetExeName();
    struct Case {
        const char* in;
        // The folder and the last extension are dropped: "viewer.debug.bin" loses just ".bin". A
        // leading dot starts the name and is not an extension.
        const char* out;
    } cases[] = {{"Zerith", "zerith"},
                 {"/opt/Quarn/ZERITH.EXE", "zerith"},
                 {"viewer.debug.bin", "viewer.debug"},
                 {".hidden", ".hidden"},
                 {"", ""}};
    for (const Case& c : cases) {
        SetExeName(c.in);
        EXPECT_STREQ(GetExeName(), c.out) << c.in;
    }
    SetExeName(before.c_str());
}

TEST(PlatformPaths, UserDataFolder) {
    {
        EnvVar xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(GetUserDataFolder(), "/srv/data/Quarn/");
    }
    {
        EnvVar xdg("XDG_DATA_HOME", "/srv/data/");
        EXPECT_EQ(GetUserDataFolder(), "/srv/data/Quarn/");
    }
    {
        // Unset or relative: the default under the home folder.
        EnvVar home("HOME", "/home/pilot");
        EnvVar xdg("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(GetUserDataFolder(), "/home/pilot/.local/share/Quarn/");
        // Hides the relative value set above; on leaving the block this guard restores
        // "relative/data" before xdg restores the original.
        EnvVar none("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(GetUserDataFolder(), "/home/pilot/.local/share/Quarn/");
    }
}

TEST(PlatformPaths, JoinPathStaysBelowTheFolder) {
    struct Case {
        const char* folder;
        const char* name;
        // One slash ends up between the parts however many they bring, so "a/" with "//etc/x"
        // stays below a. An empty folder adds no slash, which keeps the result relative, while an
        // empty name still leaves the trailing one.
        const char* out;
    } cases[] = {{"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "//etc/x", "a/etc/x"},
                 {"", "b", "b"},    {"/r", "", "/r/"},  {"/", "x", "/x"}};
    for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.out) << c.folder << " + " << c.name;
}

TEST(PlatformPaths, PlainNames) {
    // Dots are refused when they are the whole name, "." or ".."; inside a name, as in "x..y",
    // they are fine.
    for (const char* good : {"mymod", "a.b", "x..y", "Quarn Mod 2"}) EXPECT_TRUE(IsPlainName(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/abs", "c:x"})
        EXPECT_FALSE(IsPlainName(bad)) << bad;
    // The explicit length keeps the zero byte in the view; without it the view would end after
    // "a", which is a plain name.
    EXPECT_FALSE(IsPlainName(std::string_view("a\0b", 3)));
}

TEST(PlatformPaths, MakeFoldersCreatesEveryLevel) {
    quarn::test::TempDir dir;
    std::string deep = (dir.Path() / "one/two/three").string();
    EXPECT_FALSE(FolderExists(deep.c_str()));
    EXPECT_TRUE(MakeFolders(deep.c_str()));
    EXPECT_TRUE(FolderExists(deep.c_str()));
    EXPECT_TRUE(MakeFolders((deep + "/").c_str()));  // existing, trailing separator
    EXPECT_TRUE(MakeFolder(deep.c_str()));
    // A file in the way is not a folder.
    std::string file = dir.Write("plain.txt", "x").string();
    EXPECT_FALSE(MakeFolder(file.c_str()));
    // The parent exists but is a file, so the level below it cannot be created.
    EXPECT_FALSE(MakeFolders((file + "/sub").c_str()));
    EXPECT_FALSE(MakeFolder(""));
}

// Boxes ---------------------------------------------------------------

int presenterCalls = 0;
BoxRequest lastRequest;
// Answers No because the first button of a YesNo box is Yes: a No there shows that the presenter
// was asked and not the default taken.
BoxAnswer PresentNo(const BoxRequest& request) {
    ++presenterCalls;
    lastRequest = request;
    return BoxAnswer::No;
}

std::string hookCaption, hookText;
int hookCalls = 0;
// Copies both texts, so the checks made after ShowBox returns do not depend on how long the
// pointers stay valid.
void RecordHook(const char* caption, const char* text) {
    ++hookCalls;
    hookCaption = caption;
    hookText = text;
}

class PlatformBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        // The counters are globals shared by the tests, so each test has to start from zero for
        // its exact counts to hold.
        presenterCalls = hookCalls = 0;
        SetBoxLogHook(RecordHook);
    }
    // Runs after a failed assertion too, so no callback leaks into the next test.
    void TearDown() override {
        SetBoxPresenter(nullptr);
        SetBoxLogHook(nullptr);
    }
};

TEST_F(PlatformBoxes, HeadlessBoxesReturnTheirDefaults) {
    EnvVar headless("QUARN_HEADLESS", "1");
    EnvVar display("DISPLAY", ":0");
    SetBoxPresenter(PresentNo);  // registered, but headless wins
    struct Case {
        BoxButtons buttons;
        // Zero-based position among the box's buttons: 1 in OkCancel is Cancel, 1 in YesNo is No.
        int defaultButton;
        BoxAnswer answer;
    } cases[] = {{BoxButtons::Ok, 0, BoxAnswer::Ok},
                 {BoxButtons::OkCancel, 0, BoxAnswer::Ok},
                 {BoxButtons::OkCancel, 1, BoxAnswer::Cancel},
                 {BoxButtons::YesNo, 0, BoxAnswer::Yes},
                 {BoxButtons::YesNo, 1, BoxAnswer::No}};
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        BoxAnswer a = ShowBox("Quarn", "Overwrite the save?", c.buttons, BoxIcon::Question, c.defaultButton);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(a, c.answer);
        EXPECT_EQ(err, "Quarn\nOverwrite the save?\n");
    }
    // The answers alone would not prove this, as the last case expects No, which PresentNo also
    // returns.
    EXPECT_EQ(presenterCalls, 0);
    EXPECT_EQ(hookCalls, 5);
    EXPECT_EQ(hookCaption, "Quarn");
    EXPECT_EQ(hookText, "Overwrite the save?");
}

TEST_F(PlatformBoxes, NoDisplayMeansHeadless) {
    EnvVar headless("QUARN_HEADLESS", nullptr);
    EnvVar display("DISPLAY", nullptr);
    // Both display variables have to go, since either one alone makes the process count as having
    // a display.
    EnvVar wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_TRUE(IsHeadless());
    SetBoxPresenter(PresentNo);
    ::testing::internal::CaptureStderr();
    // No default button is passed, so the first one, Yes, is the answer.
    EXPECT_EQ(ShowBox("c", "t", BoxButtons::YesNo), BoxAnswer::Yes);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(presenterCalls, 0);
    {
        EnvVar wl("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_FALSE(IsHeadless());
    }
    {
        // The value "0" does not force headless mode, so the display decides.
        EnvVar zero("QUARN_HEADLESS", "0");
        EnvVar d("DISPLAY", ":1");
        EXPECT_FALSE(IsHeadless());
    }
}

TEST_F(PlatformBoxes, PresenterAnswersWhenADisplayExists) {
    EnvVar headless("QUARN_HEADLESS", nullptr);
    EnvVar display("DISPLAY", ":0");
    SetBoxPresenter(PresentNo);
    EXPECT_EQ(ShowBox("Caption", "Text", BoxButtons::YesNo, BoxIcon::Warning, 0, kBoxSystemModal),
              BoxAnswer::No);
    EXPECT_EQ(presenterCalls, 1);
    EXPECT_STREQ(lastRequest.caption, "Caption");
    EXPECT_STREQ(lastRequest.text, "Text");
    EXPECT_EQ(lastRequest.buttons, BoxButtons::YesNo);
    EXPECT_EQ(lastRequest.icon, BoxIcon::Warning);
    EXPECT_EQ(lastRequest.flags, kBoxSystemModal);
    // A box that the presenter shows is not logged; the hook belongs to the headless path.
    EXPECT_EQ(hookCalls, 0);

    // Without a presenter the box behaves as headless.
    SetBoxPresenter(nullptr);
    ::testing::internal::CaptureStderr();
    // DISPLAY is still set here, so the missing presenter alone causes the fallback to button 1,
    // Cancel.
    EXPECT_EQ(ShowBox("Caption", "Text", BoxButtons::OkCancel, BoxIcon::None, 1), BoxAnswer::Cancel);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption\nText\n");
    EXPECT_EQ(hookCalls, 1);
}

TEST_F(PlatformBoxes, AlreadyLoggedTextSkipsTheLogHook) {
    EnvVar headless("QUARN_HEADLESS", "1");
    ::testing::internal::CaptureStderr();
    // The flag silences the hook only; the text still goes to stderr.
    ShowBox("c", "t", BoxButtons::Ok, BoxIcon::Stop, 0, kBoxAlreadyLogged);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "c\nt\n");
    EXPECT_EQ(hookCalls, 0);
}

// The fatal exit ends with 3 and runs no destructors or exit handlers.
struct LoudDestructor {
    // Shares the word "ran" with the atexit message, so one negative match below catches either of
    // them.
    ~LoudDestructor() { fprintf(stderr, "destructor ran\n"); }
};

TEST(PlatformFatalExit, EndsWithCodeThreeWithoutCleanup) {
    // The block runs in a child process, because FatalExit ends the process. An ordinary exit
    // would run both the handler and the static object's destructor, and their output would fail
    // the match.
    EXPECT_EXIT(
        {
            std::atexit([] { fprintf(stderr, "atexit ran\n"); });
            static LoudDestructor loud;
            (void)loud;
            fprintf(stderr, "before exit\n");
            FatalExit();
        },
        ::testing::ExitedWithCode(3),
        ::testing::AllOf(::testing::HasSubstr("before exit"), ::testing::Not(::testing::HasSubstr("ran"))));
}

}  // namespace
