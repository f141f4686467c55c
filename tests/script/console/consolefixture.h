#pragma once
// Fixture of the console and watch tests: real Qt widgets on the offscreen
// platform, a game object whose save folder is a fresh temporary folder,
// the console installed with its dialog, the whole catalogue of built-ins
// and a global pool U.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/console/console.h"
#include "script/console/watch.h"
#include "support/tempdir.h"

class GGame;
class VarTree;
class QWidget;

namespace consoletest {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The output's lines from the first one that holds `piece` on (all
    // lines when `piece` is empty).
    std::vector<std::string> Lines() const;
    bool OutputHas(const std::string& piece) const;
    int CountLines(const std::string& exact) const;
    // Sends a key (Qt key code, Qt modifiers) to a widget and lets Qt run.
    static void Key(void* widget, int key, int modifiers = 0);
    static void Type(void* widget, const std::string& text);
    static void Pump();

    quarn::test::TempDir tmp;
    std::unique_ptr<GGame> game;
    cConsoleWindow* console = nullptr;
    VarTree* global = nullptr;
};

}  // namespace consoletest
