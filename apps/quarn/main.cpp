// The game launcher program `quarn` (see launcher.h).
#include <clocale>
#include <string>
#include <vector>

#include <QApplication>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "launcher.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/qt/qtbox.h"
#include "platform/qt/qtprocess.h"
#include "platform/qt/qtscript.h"

int main(int argc, char** argv) {
    SetHookProgram(kHookQuarn);
    // Another launcher running: end at once, showing nothing.
    if (!TakeSingleInstanceLock("quarn-menu.lock")) return 0;

    QApplication app(argc, argv);
    // Numbers in option files are always written with a '.' point.
    std::setlocale(LC_NUMERIC, "C");
    RegisterQtBoxPresenter();

    const std::string gameFolder = GetExeFolder();
    OpenLauncherLog(gameFolder, "quarn.log");
    LogPrint("launcher: game folder \"%s\"", gameFolder.c_str());
    Options::Load();

    std::vector<std::string> words(argv + 1, argv + argc);
    LauncherWindow window(gameFolder, GetExeName(), GameTailWords(words));
    window.Init();
    QtInputScript::StartFromEnvironment();
    const int code = QApplication::exec();
    LogPrint("launcher: ends (%d)", code);
    return code;
}
