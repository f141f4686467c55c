// The program entry of the game.
#include <cstdlib>
#include <string>

#include "basic/app/dapplication.h"
#include "basic/app/startup.h"
#include "builtins/builtins.h"
#include "engine/scene/sframe.h"
#include "game/editor/mission/gimissioneditor.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "net/dedicated/qtdedicatedview.h"
#include "newgui/guimessage.h"
#include "platform/window/window.h"
#include "net/mpgame.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/qt/qtbox.h"
#include "platform/random.h"
#include "screens/multiplayer/browser/gsmpserverbrowser.h"
#include "screens/screens.h"
#include "basic/files/vdisk.h"
#include "basic/core/error.h"
#include "script/catalogue.h"
#include "script/console/console.h"
#include "script/console/qtwidgets.h"
#include "fleetshowcase.h"
#include "gallerystart.h"
#include "game/worldview/gvspace.h"
#include "game/editor/brief/gibriefeditor.h"
#include "standins.h"
#include "tactics/orders/tcommand.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscenehooks.h"

// Last: Qt defines words ("slots") that the game's headers use as names.
#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>

namespace {

// The buttons and modifier keys the GUI sees held: as the window's own
// events left them, so that scripted input holds Shift, Ctrl and the
// buttons as a player's hand does (the desktop's state knows nothing of
// injected events). Alt and everything before the window exists: SDL's.
bool WindowKeyState(uint32_t vk) {
    const PlatformWindow* w = Game ? Game->Window : nullptr;
    if (!w || vk == VK_MENU) return guiWindowsMessageSource::SdlKeyState(vk);
    const uint32_t held = w->HeldInput();
    switch (vk) {
        case VK_SHIFT: return held & MK_SHIFT;
        case VK_CONTROL: return held & MK_CONTROL;
        case VK_LBUTTON: return held & MK_LBUTTON;
        case VK_RBUTTON: return held & MK_RBUTTON;
        default: return false;
    }
}

// The tool windows' events while a modal loop or the debugger's stop runs.
void PumpQt() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// The server browser's Ctrl+R: an open-file dialog for an existing
// message log of the game folder. Without a display (headless) there is no
// dialog and nothing is chosen; whole-program tests answer it instead
// through QUARN_DIALOG_ANSWER (once; empty: cancelled).
std::string ChooseMessageLog() {
    const char* answer = std::getenv("QUARN_DIALOG_ANSWER");
    if (!answer && (IsHeadless() || !EnsureQtWidgets())) {
        LogPrint("server browser: no file dialog without a display");
        return {};
    }
    const std::string folder = CVDisk::GetCurrentFolder();
    std::string chosen;
    if (answer) {
        chosen = answer;
        unsetenv("QUARN_DIALOG_ANSWER");
    } else {
        QFileDialog dialog(nullptr, QString(), QString::fromLocal8Bit(folder.c_str()),
                           "Multiplayer Message Logs (mpmsg*.log)");
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix("log");
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first().toLocal8Bit().toStdString();
    }
    LogPrint("server browser: message log dialog in \"%s\": %s", folder.c_str(),
             chosen.empty() ? "cancelled" : chosen.c_str());
    // The frame clock starts again after the dialog's wait; the disk
    // system's current folder stays the game folder whatever the dialog
    // browsed.
    if (Game) Game->RestartTiming = true;
    CVDisk::SetCurrentFolder(folder.c_str());
    return chosen;
}

}  // namespace

int main(int argc, char** argv) {
    SetHookProgram(kHookGame);  // the dedicated host's word changes it
    RegisterQtBoxPresenter();  // nothing when headless
    RegisterSceneFrames();
    Rand15Seed(ClockMilliseconds());
    // The script built-ins and the universe's readers of the modules above
    // the game shell.
    RegisterCatalogue();
    RegisterMultiplayerSectionReader();
    RegisterSceneBuiltins();
    InstallOrderRegistry(ShellNeighbours().RegisterCommands, ShellNeighbours().FreeCommands);
    RegisterBuiltins();
    DialogPump().Pump = PumpQt;
    guiWindowsMessageSource::KeyState = WindowKeyState;
    InstallConsole();
    InstallMissionEditor();
    RegisterWorldView();
    RegisterScreens();
    BrowserActions().ChooseLog = ChooseMessageLog;
    RegisterBriefingEditor();
    RegisterDedicatedServerDialog();
    RegisterZerithStandIns();
    RegisterFleetShowcase();
    RegisterWidgetGalleryStart();
    const std::string commandLine = JoinCommandLine(argc, argv);
    return RunProgram(new GGame(), commandLine.c_str());
}
