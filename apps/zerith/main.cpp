// The program entry of the game.
#include <string>

#include "basic/app/startup.h"
#include "builtins/builtins.h"
#include "engine/scene/sframe.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "net/dedicated/qtdedicatedview.h"
#include "net/mpgame.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/qt/qtbox.h"
#include "platform/random.h"
#include "screens/screens.h"
#include "script/catalogue.h"
#include "script/console/console.h"
#include "fleetshowcase.h"
#include "gallerystart.h"
#include "game/worldview/gvspace.h"
#include "standins.h"
#include "tactics/orders/tcommand.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscenehooks.h"

// Last: Qt defines words ("slots") that the game's headers use as names.
#include <QCoreApplication>

namespace {

// The tool windows' events while a modal loop or the debugger's stop runs.
void PumpQt() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    RegisterQtBoxPresenter();  // nothing when headless
    RegisterSceneFrames();
    Rand15Seed(ClockMilliseconds());
    // The script built-ins and the universe's readers of the modules above
    // the game shell.
    RegisterCatalogue();
    RegisterMultiplayerSectionReader();
    RegisterSceneBuiltins();
    RegisterGateBuiltins();
    InstallOrderRegistry(ShellNeighbours().RegisterCommands, ShellNeighbours().FreeCommands);
    RegisterBuiltins();
    DialogPump().Pump = PumpQt;
    InstallConsole();
    RegisterWorldView();
    RegisterScreens();
    RegisterDedicatedServerDialog();
    RegisterZerithStandIns();
    RegisterFleetShowcase();
    RegisterWidgetGalleryStart();
    const std::string commandLine = JoinCommandLine(argc, argv);
    return RunProgram(new GGame(), commandLine.c_str());
}
