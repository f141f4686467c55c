// SIGINT and SIGTERM end a running program through its message pump, with
// the normal shutdown sequence, whatever CanClose says; a second request
// while the first is served ends the process at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "platform/signals.h"
#include "platform/window/window.h"
#include "support/tempdir.h"

namespace {

class SignalApp : public DApplication {
public:
    int shutdowns = 0;
    int exits = 0;
    bool CanClose() override { return false; }  // the player may not close it
    void Shutdown() override { ++shutdowns; }
    void OnExit() override { ++exits; }
};

class SignalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ClearTerminationSignal();
        LogSetPath((dir.Path() / "log.txt").c_str());
        LogEnable(true);
        app = new SignalApp();
        Game = app;
        app->Window = new PlatformWindow();
        app->Window->CreateWithoutDisplay();
        app->Window->SetProcedure(&DApplication::WindowProcedure);
        app->TypedLength = -1;
        app->State = 2;
        app->Running = true;
    }
    void TearDown() override {
        delete app;
        Game = nullptr;
        ClearTerminationSignal();
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        LogSetPath(nullptr);
    }
    quarn::test::TempDir dir;
    SignalApp* app = nullptr;
};

TEST_F(SignalFixture, TermEndsTheLoopWithTheShutdownSequence) {
    InstallTerminationSignals();
    ASSERT_TRUE(app->PumpMessages());
    ASSERT_EQ(raise(SIGTERM), 0);  // handled: the process goes on
    EXPECT_EQ(PendingTerminationSignal(), SIGTERM);
    // A close waiting in the queue is not served any more.
    app->Window->PostMessage(WM_CLOSE);
    EXPECT_FALSE(app->PumpMessages());
    EXPECT_EQ(app->shutdowns, 1);
    EXPECT_EQ(app->exits, 1);
    EXPECT_FALSE(app->Running);
    EXPECT_TRUE(app->Quitting);
    EXPECT_EQ(app->State, 0);
    EXPECT_FALSE(app->Window->Exists());
    const std::string log = quarn::test::TempDir::Read(dir.Path() / "log.txt");
    EXPECT_NE(log.find("SIGTERM received: the program ends"), std::string::npos) << log;
}

TEST_F(SignalFixture, IntDuringStartUpIsServedOnTheFirstTurn) {
    InstallTerminationSignals();
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_FALSE(app->PumpMessages());
    EXPECT_EQ(app->shutdowns, 1);
    const std::string log = quarn::test::TempDir::Read(dir.Path() / "log.txt");
    EXPECT_NE(log.find("SIGINT received: the program ends"), std::string::npos) << log;
}

TEST(Signals, ASecondRequestEndsTheProcessAtOnce) {
    EXPECT_EXIT(
        {
            ClearTerminationSignal();
            InstallTerminationSignals();
            raise(SIGTERM);
            raise(SIGINT);  // the first is not served yet: ends here
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_STREQ(TerminationSignalName(SIGTERM), "SIGTERM");
    EXPECT_STREQ(TerminationSignalName(SIGINT), "SIGINT");
    EXPECT_STREQ(TerminationSignalName(1), "signal 1");
}

// A frame that never comes back to the pump (as one stuck in the graphics
// driver, keeping the processor busy): the watchdog writes its line and
// ends the process with the signal's default action. Once the program has
// ended its work (the watchdog gone) nothing more happens.
TEST(Signals, TheWatchdogEndsAProgramWhoseFrameNeverEnds) {
    quarn::test::TempDir dir;
    const std::string log = (dir.Path() / "log.txt").string();
    EXPECT_EXIT(
        {
            ClearTerminationSignal();
            InstallTerminationSignals();
            LogSetPath(log.c_str());
            LogEnable(true);
            const TerminationWatchdog watchdog(0.2, [](int sig) { LogPrint("%s: stuck", TerminationSignalName(sig)); });
            raise(SIGTERM);
            // Busy as a driver thread, for a minute at most.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < end) {
            }
            std::_Exit(7);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_NE(quarn::test::TempDir::Read(log).find("SIGTERM: stuck"), std::string::npos);

    EXPECT_EXIT(
        {
            ClearTerminationSignal();
            InstallTerminationSignals();
            LogSetPath(log.c_str());
            LogEnable(true);
            {
                const TerminationWatchdog watchdog(0.2, [](int) { LogPrint("stuck after all"); });
                raise(SIGINT);
            }
            // Longer than the watchdog would give a request it watched.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            while (std::chrono::steady_clock::now() < end) {
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(quarn::test::TempDir::Read(log).find("stuck after all"), std::string::npos);
}

}  // namespace
