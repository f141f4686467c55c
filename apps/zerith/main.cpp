// The program entry of the game.
#include <string>

#include "basic/app/startup.h"
#include "engine/scene/sframe.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/qt/qtbox.h"
#include "platform/random.h"
#include "zerithgame.h"

int main(int argc, char** argv) {
    RegisterQtBoxPresenter();  // nothing when headless
    RegisterSceneFrames();
    Rand15Seed(ClockMilliseconds());
    const std::string commandLine = JoinCommandLine(argc, argv);
    return RunProgram(new ZerithGame(), commandLine.c_str());
}
