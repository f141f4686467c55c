// The world view's movie screen with a double of the briefing movie player
// (the real player lives in a module above): the movie starts behind a
// fade, is ticked and drawn in world state 52, Escape reaches its Skip, and
// the finish flag ends it at the next tick with the end event; a player
// that does not start leaves nothing behind and raises the end event.
// Around the movie the sound device pauses what plays and switches 3D
// sounds off, and at its end 3D sounds come back with the music track
// asked for before.
#include <cstring>
#include <filesystem>
#include <memory>

#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/sound/musicset.h"
#include "basic/sound/soundfile.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "engine/effects/defxbase.h"

#include "game/ginterface.h"
#include "game/gview.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/vars.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

struct PlayerLog {
    int made = 0, started = 0, skips = 0, ticks = 0, renders = 0, closed = 0, deleted = 0;
    bool startResult = true;
    bool finished = false;
};
PlayerLog& Log() {
    static PlayerLog log;
    return log;
}

class FakePlayer : public GMoviePlayer {
public:
    ~FakePlayer() override { ++Log().deleted; }
    bool Start(DEfxBase*, const char*) override { return ++Log().started, Log().startResult; }
    void Skip() override { ++Log().skips; }
    void Tick(float) override { ++Log().ticks; }
    void Render() override { ++Log().renders; }
    void Close() override { ++Log().closed; }
    bool Finished() const override { return Log().finished; }
};

int& EndEvents() {
    static int n = 0;
    return n;
}

float CountEnd(ExpElement*, Vars*) { return float(++EndEvents()); }

class MovieScreen : public WorldViewTest {
protected:
    void SetUp() override {
        WorldViewTest::SetUp();
        static cSimpleFunction count("countMovieEnd", {}, CountEnd);
        static bool registered = false;
        if (!registered) RegisterBuiltin(&count), registered = true;
        Log() = PlayerLog{};
        EndEvents() = 0;
        SetMoviePlayerFactory([]() -> GMoviePlayer* { return ++Log().made, new FakePlayer; });
        ScriptTextReader r("Rule Event MovieDone Action \"countMovieEnd()\" end\n", "movie.rules");
        ASSERT_TRUE(rules.Load(r));
    }
    void TearDown() override {
        SetMoviePlayerFactory(nullptr);
        WorldViewTest::TearDown();
    }
    cRuleSet rules;
};

TEST_F(MovieScreen, TheMovieRunsInItsStateUntilItsFinishFlagEndsIt) {
    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    const int screen = view->screenState;
    ASSERT_TRUE(view->PlayMovie("m001", &rules, "MovieDone"));
    EXPECT_EQ(Log().started, 1);
    EXPECT_EQ(CurrentMoviePlayer, view->movie);
    ASSERT_TRUE(RunUntil(52, 0.25f, 20));
    for (int i = 0; i < 3; ++i) view->Tick(0.1f), view->Render();
    EXPECT_GE(Log().ticks, 3);
    EXPECT_GE(Log().renders, 3);
    // Escape through the movie mode reaches the player; the movie goes on.
    GIMovie mode;
    mode.OnInput(WM_KEYDOWN, 27, 0);
    EXPECT_EQ(Log().skips, 1);
    EXPECT_EQ(view->worldState, 52);
    EXPECT_EQ(EndEvents(), 0);
    // The script's finish flag: the next tick ends it.
    Log().finished = true;
    const int ticks = Log().ticks;
    view->Tick(0.1f);
    EXPECT_EQ(Log().ticks, ticks) << "a finished movie is not ticked again";
    EXPECT_NE(view->worldState, 52);
    EXPECT_EQ(view->screenState, screen);
    EXPECT_EQ(Log().closed, 1);
    EXPECT_EQ(Log().deleted, 1);
    EXPECT_EQ(view->movie, nullptr);
    EXPECT_EQ(CurrentMoviePlayer, nullptr);
    EXPECT_EQ(EndEvents(), 1);
}

TEST_F(MovieScreen, TheMoviePausesPlayingSoundsAndSwitches3DSoundsOffUntilItEnds) {
    // The built demo game's sounds through a disk on its folder.
    if (!std::filesystem::exists(std::filesystem::path(QUARN_GAME_DIR) / "sound" / "ambience" / "space_hum.wav"))
        GTEST_SKIP() << "no demo sounds";
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    disk.SetFolder(QUARN_GAME_DIR);
    SetSoundDisk(&disk);
    CWaveIO loop;
    ASSERT_TRUE(loop.InitLoopback(22050));
    std::snprintf(loop.Folder, sizeof loop.Folder, "sound\\");
    auto efx = std::make_unique<DEfxBase>();
    efx->SoundSet = new DSoundSet();
    ASSERT_TRUE(efx->SoundSet->Init(&loop));
    efx->MusicSet = new DMusicSet();
    efx->MusicSet->Init(&loop);
    DEfxBase* savedEfx = ::EfxBase;
    ::EfxBase = efx.get();
    // A looping ambience and a one-shot that has not started.
    SoundDef& hum = efx->SoundSet->Sounds[1];
    SoundDef& click = efx->SoundSet->Sounds[2];
    hum.Id = 1, click.Id = 2;
    std::snprintf(hum.File, sizeof hum.File, "ambience\\space_hum.wav");
    std::snprintf(click.File, sizeof click.File, "interface\\click.wav");
    hum.Loop = true;
    ASSERT_TRUE(hum.LoadBuffer(&loop));
    ASSERT_TRUE(click.LoadBuffer(&loop));
    hum.Buffer->CWaveOutBuf::Play(hum.Buffer->PlayFlags);
    loop.Device()->Render(2205);
    ASSERT_TRUE(hum.Buffer->IsPlaying());
    efx->MusicSet->CurrentTrack = efx->MusicSet->RequestedTrack = 3;
    const uint32_t flags = Options::Block.Display.FlagBits() & ~0x800u;
    Options::Block.Display.SetFlagBits(flags);

    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    ASSERT_TRUE(view->PlayMovie("m001", &rules, "MovieDone"));
    loop.Device()->Render(2205);
    EXPECT_FALSE(hum.Buffer->IsPlaying()) << "every playing sound is paused";
    EXPECT_TRUE(hum.Paused);
    EXPECT_FALSE(click.Paused) << "a silent sound is not marked";
    EXPECT_FALSE(efx->SoundSet->EffectsOn) << "3D sounds off";
    EXPECT_EQ(efx->MusicSet->RequestedTrack, 0) << "the music stops";
    EXPECT_TRUE(game->NoGlow) << "the post-frame effect is off";
    EXPECT_EQ(Options::Block.Display.FlagBits(), flags | 0x800u);
    // A 3D sound asked for meanwhile does not play.
    const float at[3] = {0, 0, 1};
    efx->SoundSet->PlaySound3D(at, 2, 0, 1.0f);
    efx->SoundSet->Update(0.05f);
    EXPECT_FALSE(click.Buffer->IsPlaying());

    ASSERT_TRUE(RunUntil(52, 0.25f, 20));
    Log().finished = true;
    view->Tick(0.1f);
    EXPECT_NE(view->worldState, 52);
    EXPECT_TRUE(efx->SoundSet->EffectsOn) << "3D sounds on again";
    EXPECT_EQ(efx->MusicSet->RequestedTrack, 3) << "the saved music track is asked for";
    EXPECT_FALSE(game->NoGlow);
    EXPECT_EQ(Options::Block.Display.FlagBits(), flags);

    ::EfxBase = savedEfx;
    efx.reset();
    SetSoundDisk(nullptr);
}

TEST_F(MovieScreen, APlayerThatDoesNotStartLeavesNothingAndRaisesTheEndEvent) {
    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    const int screen = view->screenState, state = view->worldState;
    Log().startResult = false;
    EXPECT_FALSE(view->PlayMovie("m001", &rules, "MovieDone"));
    EXPECT_EQ(Log().deleted, 1);
    EXPECT_EQ(view->movie, nullptr);
    EXPECT_EQ(CurrentMoviePlayer, nullptr);
    EXPECT_EQ(view->screenState, screen);
    EXPECT_EQ(view->worldState, state);
    EXPECT_EQ(view->pendingWorldState, 0);
    EXPECT_EQ(EndEvents(), 1);
    // A name that is no plain file name never reaches a player.
    EXPECT_FALSE(view->PlayMovie("..\\m001", &rules, "MovieDone"));
    EXPECT_EQ(Log().made, 1);
    EXPECT_EQ(EndEvents(), 2);
}

}  // namespace
}  // namespace wvtest
