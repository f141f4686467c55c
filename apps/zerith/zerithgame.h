#pragma once
// The game object of the program until the game shell exists: it fills the
// application's virtual operations with the least the engine needs, so the
// loop runs, draws and quits. At start-up it registers the script built-ins
// and loads the campaign universe from the game folder (a universe that
// cannot be loaded ends start-up); every frame the universe's tree moves on.
// It draws a fixed panel and a bar whose length shows the last frame time,
// and logs hidden typed commands. The screens, GUI, battles and multiplayer
// are not built yet, and it says so in the log at start-up.

#include "basic/app/dapplication.h"

class UUniverse;
class VarTree;

class ZerithGame : public DApplication {
public:
    bool ParseCommandLine() override;
    bool Init() override;
    bool Start() override;
    void Shutdown() override;
    void OnExit() override;
    void Tick(float dt) override;
    void Render() override;
    void Render2D() override;
    bool OnTypedCommand(const char* text) override;
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

    // The panel's place and colour (tests read them back from screenshots).
    static constexpr float kPanelX0 = 32, kPanelY0 = 32, kPanelX1 = 288, kPanelY1 = 160;
    static constexpr uint32_t kPanelColour = 0xFF2080C0u;
    static constexpr uint32_t kBarColour = 0xFFE0C020u;

private:
    UUniverse* universe_ = nullptr;
    VarTree* globals_ = nullptr;
    float lastDt_ = 0.0f;
    double time_ = 0.0;
    uint64_t frames_ = 0;
};
