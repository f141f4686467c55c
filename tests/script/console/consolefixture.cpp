/*
 * Builds a game, a console with its dialog and a global pool before each test and takes them down
 * afterwards, and gives tests ways to send keys and read the printed lines. The key and text
 * helpers process Qt's pending events after sending, so a test can check the result straight away.
 */
#include "consolefixture.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "game/game.h"
#include "script/catalogue.h"
#include "script/console/qtwidgets.h"
#include "script/expr.h"
#include "script/values.h"
#include "script/vars.h"
#include "universe/ustory.h"

namespace consoletest {

void ConsoleTest::SetUp() {
    RegisterCatalogue();
    ASSERT_TRUE(EnsureQtWidgets());
    game = std::make_unique<GGame>();
    TheGame = game.get();
    const std::string folder = tmp.Path().string() + "/";
    // The folder ends in a slash because file names are appended to it directly.
    snprintf(game->SaveDir, sizeof game->SaveDir, "%s", folder.c_str());
    InstallConsole();
    global = new VarTree(Vars::GlobalPoolTag{});
    PoolTable.slots[kPoolSlotU] = nullptr;
    global->PushPool('U');
    console = new cConsoleWindow(true);
    ASSERT_TRUE(console->HasDialog());
}

void ConsoleTest::TearDown() {
    // Watch windows go first, while the console, the pools and the game still exist.
    CloseAllWatchWindows();
    delete console;
    UninstallConsole();
    delete global;
    ClearPoolStacks();
    VObjects::DeleteAll();
    // These values are global and outlive the fixture, so one left by a test would reach the next.
    Story().DifficultyLevel = 1;
    TraceFlag = false;
    DebugCounter = 1;
    PoolTable.paramCheck = 0;
    EventDepth = 0;
    game.reset();
    Pump();
}

std::vector<std::string> ConsoleTest::Lines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < console->OutputLineCount(); ++i) lines.push_back(console->OutputLine(i));
    return lines;
}

bool ConsoleTest::OutputHas(const std::string& piece) const {
    for (const std::string& l : Lines())
        if (l.find(piece) != std::string::npos) return true;
    return false;
}

int ConsoleTest::CountLines(const std::string& exact) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l == exact;
    return n;
}

void ConsoleTest::Key(void* widget, int key, int modifiers) {
    QTest::keyClick(static_cast<QWidget*>(widget), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    Pump();
}

void ConsoleTest::Type(void* widget, const std::string& text) {
    QTest::keyClicks(static_cast<QWidget*>(widget), QString::fromLocal8Bit(text.c_str()));
    Pump();
}

void ConsoleTest::Pump() { QCoreApplication::processEvents(); }

}  // namespace consoletest
