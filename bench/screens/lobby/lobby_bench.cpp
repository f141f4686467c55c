// One frame of the lobby (update and drawing of the whole screen) with 12
// players in two teams, the own player's fleet of 16 ships and a chat fed
// 500 lines, against one frame of the bare front-end template screen (the
// same frame, title, buttons and menu panel, no lobby panels). The ratio
// is what the lobby's panels cost per frame over the template.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/ratios.h"

#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "net/session/gmulti.h"
#include "net/wire.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "screens/frontend/gsmpbase.h"
#include "screens/multiplayer/lobby/gsmplobby.h"
#include "universe/uuniverse.h"

namespace {

// Sets up a front end with no network behind it and times its frames on one of two screens.
// RunFrames builds a LobbyScene, whose Start fills process-wide state (VDisk, DS, Universe, fonts,
// cursors, chat) and then creates the screen; the timed loop just repeats Frame. Session, battle
// and ships are small overrides with fixed answers. The LobbyScene destructor undoes the
// process-wide state, so the next run can build its own scene in the same process.
constexpr int kW = 1024, kH = 768;

// Owner and team vary by constructor; the other answers are constants and the event calls do
// nothing, so a ship's state stays the same from frame to frame.
class BenchShip : public MPShip {
public:
    BenchShip(int owner, int team) : owner_(owner), team_(team) {}
    int OwnerSlot() const override { return owner_; }
    int TeamId() const override { return team_; }
    int ShipTypeId() const override { return 1; }
    bool Present() const override { return true; }
    bool Entered() const override { return true; }
    bool ValueReturned() const override { return false; }
    void SetValueReturned() override {}
    int ClassPrice() const override { return 100; }
    float ClassHitPoints() const override { return 100; }
    std::vector<Device> Devices() const override { return {}; }
    void RaiseEvent(const char*, int) override {}
    void MarkRemoved() override {}
    bool StartJumpOut() override { return true; }
    void OwnerLinkChanged() override {}
    void ClearOwner() override {}

private:
    int owner_, team_;
};

class BenchBattle : public MPBattle {
public:
    std::vector<std::unique_ptr<BenchShip>> Own;
    // Hands out raw pointers while Own keeps ownership, so they stay valid until Own drops the
    // ships. Asking for inactive ships gives an empty list.
    std::vector<MPShip*> Ships(bool active) override {
        std::vector<MPShip*> out;
        if (active)
            for (auto& s : Own) out.push_back(s.get());
        return out;
    }
    void SetLocalPlayerIndex(int) override {}
    void SetPlayersRace(int) override {}
};

class BenchWorld : public GNoSessionWorld {
public:
    BenchBattle Scene;
    MPBattle* Battle() override { return &Scene; }
};

class BenchSession : public GMulti {
public:
    using GMulti::GMulti;
    // Reports a running game although no connection exists; Send drops its bytes and there is no
    // endpoint.
    bool IsActive() const override { return true; }
    void Send(const uint8_t*, size_t) override {}
    NetEndpoint* GetDirectPlay() override { return nullptr; }
};

// The bare template: what every front-end screen draws.
class BareScreen : public GSMPBase {
public:
    // Captions and their counts are filled in before the three build calls. Each count matches the
    // captions set, here one per group.
    explicit BareScreen(guiMessageSource* source) : GSMPBase("BareScreen", source) {
        mTitleText = "LOBBY";
        mMenuCount = 1;
        mMenuCaptions[0] = "JUMP IN";
        mLeftCount = 1;
        mLeftCaptions[0] = "OPTIONS";
        mRightCount = 1;
        mRightCaptions[0] = "QUIT";
        BuildFrame();
        Rebuild();
        BuildControls();
    }
};

// Members are destroyed in reverse order, so ctx, declared first, outlives the device and
// everything else here. world likewise stands before session, which is given its address.
struct LobbyScene {
    std::unique_ptr<quarn::test::GlContext> ctx;
    CVDisk disk;
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<guiRender> render;
    DTexture* font = nullptr;
    guiWindowsMessageSource source;
    std::unique_ptr<UUniverse> universe;
    BenchWorld world;
    std::unique_ptr<BenchSession> session;
    std::unique_ptr<guiScreen> screen;

    bool Start(bool lobby) {
        disk.Init();
        disk.SetFolder(QUARN_GAME_DIR);
        VDisk = &disk;
        ds = quarn::test::StartGlSpace(kW, kH, ctx);
        if (!ds) return false;
        DS = ds.get();
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\");
        font = DTexture::GetTexture(DS, "fonts\\arial__1252");
        if (!font) return false;
        SetGameFonts(font);
        MouseDef cursor;
        cursor.Texture = font, cursor.Width = 16, cursor.Height = 16;
        MouseDefs.Add(cursor);
        render = std::make_unique<guiRender>();
        universe = std::make_unique<UUniverse>();
        // Type 1 must agree in three places: this entry, BenchShip::ShipTypeId and ShipTypes[0] of
        // both teams.
        universe->ShipTypes[1].ID = 1;
        universe->ShipTypes[1].Name = "Corvette";
        universe->ShipTypes[1].Class = &universe->ShipClasses[1];
        Universe = universe.get();
        session = std::make_unique<BenchSession>(&world);
        session->Init();
        MPGameSettings& b = session->Block;
        wire::CopyText(b.GameName, sizeof b.GameName, "Duel over Mars");
        b.GameState = 1;
        b.Duration = 600;
        // Teams count from 1 and the index equals TeamId, matching the 1 + i % 2 used for the
        // players.
        for (int t = 1; t <= 2; ++t) {
            b.Teams[t].TeamId = t;
            b.Teams[t].ShipTypeCount = 1;
            b.Teams[t].ShipTypes[0] = 1;
            b.Teams[t].MaxShips = 16;
        }
        for (int i = 0; i < kMPPlayers; ++i) {
            // Even slots join team 1 and odd slots team 2: slot 0 gets id 100 on team 1, slot 3
            // gets id 103 on team 2.
            b.Players[i].PlayerId = uint32_t(100 + i);
            b.Players[i].Team = 1 + i % 2;
            b.Players[i].State = 2;
            std::snprintf(b.Players[i].Name, sizeof b.Players[i].Name, "Player %d", i);
        }
        // Id 100 is slot 0, which is on team 1; the ships below therefore use owner 0 and team 1,
        // and the chat lines carry the same id.
        session->Local.PlayerId = 100;
        for (int i = 0; i < 16; ++i) world.Scene.Own.push_back(std::make_unique<BenchShip>(0, 1));
        ChatHistory().Clear();
        for (int i = 0; i < 500; ++i)
            ChatHistory().Append(100, "Player 0", ("line " + std::to_string(i) + " of the chat").c_str());
        if (lobby)
            screen = std::make_unique<GSMP_Lobby>(&source);
        else
            screen = std::make_unique<BareScreen>(&source);
        screen->Show(false);
        // Called before the timed loop, so this first-time work stays out of the result.
        Frame();  // the lists fill and the own player is selected
        return true;
    }
    // The step is a fixed 1/60 s, not the measured time, so each iteration advances the screen
    // equally on a fast or slow machine.
    void Frame() {
        guiScreen::UpdateGuiScreen(1.0f / 60);
        guiScreen::RenderGuiScreen();
    }
    // Also runs when Start returned false, so members may still be empty. Users go before what
    // they use: the screen first, then the session, the universe and the renderer, the device
    // last.
    ~LobbyScene() {
        screen.reset();
        guiScreen::ActiveScreen = nullptr;
        session.reset();
        ChatHistory().Clear();
        Universe = nullptr;
        universe.reset();
        render.reset();
        // The global font pointers are cleared before the texture reference is released below, so
        // they don't outlast it.
        GuiFontSmall = GuiFontMedium = GuiFontLarge = nullptr;
        MouseDefs.Clear();
        if (font) font->Release(), font = nullptr;
        // Takes the device pointer, so it has to come before ds.reset().
        ForgetTextureNameMap(ds.get());
        ds.reset();
        DS = nullptr;
        VDisk = nullptr;
    }
};

// The library may call this several times to settle the iteration count, and each call builds a
// new scene. Setup and teardown lie outside the state loop and are not timed.
void RunFrames(benchmark::State& state, bool lobby) {
    LobbyScene s;
    if (!s.Start(lobby)) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    for (auto _ : state) s.Frame();
}

void BM_LobbyFrame(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_LobbyFrame)->Unit(benchmark::kMicrosecond);

void BM_TemplateFrame(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_TemplateFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The two benchmark names are plain strings that must match the functions registered above;
    // renaming one means changing it here too.
    return bench_support::RunWithRatios(argc, argv, "A lobby frame against the bare template screen's frame",
                                        {{"lobby frame / template frame", "BM_LobbyFrame", "BM_TemplateFrame",
                                          bench_support::kCpuTime, ""}});
}
