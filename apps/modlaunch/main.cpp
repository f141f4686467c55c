// The mod tools launcher program `modlaunch` (see modlaunch.h).
#include <clocale>
#include <string>

#include <QApplication>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "launcher.h"
#include "modlaunch.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/qt/qtbox.h"
#include "platform/qt/qtscript.h"

int main(int argc, char** argv) {
    SetHookProgram(kHookModLaunch);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    RegisterQtBoxPresenter();

    const std::string programFolder = GetExeFolder();
    const std::string gameFolder = GameFolderOf(programFolder);
    OpenLauncherLog(gameFolder, "modlaunch.log");
    // The option files are the game's: its folder's defaults, then the user's.
    Options::SetFolders(gameFolder.c_str(), nullptr);
    Options::Load();

    ModLaunchDialog dialog(programFolder);
    // Values the game or a tool changed meanwhile are taken over whenever
    // the program becomes active (the lists stay as they are).
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) Options::Load();
    });
    dialog.show();
    QtInputScript::StartFromEnvironment();
    return QApplication::exec();
}
