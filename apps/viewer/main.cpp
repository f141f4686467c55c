// The program entry of the model viewer.
#include <unistd.h>

#include <QApplication>
#include <string>

#include "basic/app/startup.h"
#include "engine/scene/sframe.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/qt/qtbox.h"
#include "viewerapp.h"

int main(int argc, char** argv) {
    SetHookProgram(kHookViewer);
    // Qt draws the log window and the file dialogs.
    QApplication qt(argc, argv);
    RegisterQtBoxPresenter();
    RegisterSceneFrames();
    char cwd[4096] = "";
    const std::string start = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
    // The viewer lives in a sub-folder of the game folder.
    const std::string game = FindViewerGameFolder(GetExeFolder());
    if (!game.empty()) SetGameRootOverride(game.c_str());
    auto* app = new ViewerApp();
    const std::string line = JoinCommandLine(argc, argv);
    app->startText = ViewerStartText(line, start);
    return RunProgram(app, line.c_str());
}
