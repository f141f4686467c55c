// The localisation tool QvnLoc (see mainwindow.h): it lives in the game
// folder and edits the text files of the game and of its modifications.
#include <clocale>
#include <string>

#include <QApplication>

#include "mainwindow.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/qt/qtscript.h"

int main(int argc, char** argv) {
    SetHookProgram(kHookQvnLoc);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quarn Localizer");
    // Numbers in the text files use '.' whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    SetExeName("QvnLoc");
    MainWindow window(GetExeFolder());
    window.show();
    QtInputScript::StartFromEnvironment();
    return QApplication::exec();
}
