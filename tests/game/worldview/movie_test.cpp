// The world view's movie screen with a double of the briefing movie player
// (the real player lives in a module above): the movie starts behind a
// fade, is ticked and drawn in world state 52, Escape reaches its Skip, and
// the finish flag ends it at the next tick with the end event; a player
// that does not start leaves nothing behind and raises the end event.
// Around the movie the sound device pauses what plays and switches 3D
// sounds off, and at its end 3D sounds come back with the music track
// asked for before. The movie draws in the best quality and frees unused
// meshes and managed device memory at its start and end; the quality of
// the options and the bump-map switch come back afterwards. The
// stand-alone movie view plays without 3D sounds.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/render/dresource.h"
#include "basic/render/dspace.h"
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
    // Plays the movie over the system view it was entered from; `during`
    // runs while the movie shows, then its finish flag ends it.
    template <class During>
    void PlayMovieThrough(During during) {
        ASSERT_TRUE(view->PlayMovie("m001", &rules, "MovieDone"));
        ASSERT_TRUE(RunUntil(52, 0.25f, 20));
        during();
        Log().finished = true;
        view->Tick(0.1f);
        ASSERT_NE(view->worldState, 52);
        Log().finished = false;
    }
    cRuleSet rules;
};

// A null device that does bump maps or not, the game's device while it
// lives.
class MovieDevice {
public:
    explicit MovieDevice(bool bumpMaps) {
        GfxCaps caps;
        if (!bumpMaps) caps.maxSimultaneousTextures = 2;  // too few for the bump-map programs
        DSpaceHost host;
        host.Null = true;
        host.NullCaps = caps;
        EXPECT_TRUE(ds.Init(host, 0, 64, 48, DM_WINDOW, false, DSpaceSettings()));
        EXPECT_EQ((ds.CheckDeviceCaps() & DSF_BUMPMAPS) != 0, bumpMaps);
        saved_ = ::DS;
        ::DS = &ds;
    }
    ~MovieDevice() { ::DS = saved_; }
    MovieDevice(const MovieDevice&) = delete;
    MovieDevice& operator=(const MovieDevice&) = delete;
    DSpace ds;

private:
    DSpace* saved_ = nullptr;
};

// A cached mesh as the device's cache sees it: its references, its bytes,
// and its vertices in the managed pool, as a loaded mesh keeps them. Its
// name goes into `freed` when the cache frees it.
class CachedMesh : public DCacheItem {
public:
    static constexpr uint32_t kBytes = 4096;
    CachedMesh(DSpace& ds, std::string name, int references, std::vector<std::string>& freed)
        : name_(std::move(name)), references_(references), freed_(freed) {
        Load(ds);
    }
    // Vertices (again) in the managed pool: a mesh drawn after an eviction.
    void Load(DSpace& ds) {
        GfxBuffer* b = nullptr;
        EXPECT_EQ(ds.Device->CreateVertexBuffer(kBytes, 0, 0, GFXPOOL_MANAGED, &b), GFX_OK);
        if (b) buffers_.push_back(b);
    }
    int32_t CacheReferences() const override { return references_; }
    uint32_t CacheBytes() const override { return kBytes; }
    void CacheDestroy() override {
        freed_.push_back(name_);
        for (GfxBuffer* b : buffers_) b->Release();
        delete this;
    }

private:
    std::string name_;
    int references_;
    std::vector<std::string>& freed_;
    std::vector<GfxBuffer*> buffers_;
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

bool DemoSoundsBuilt() {
    return std::filesystem::exists(std::filesystem::path(QUARN_GAME_DIR) / "sound" / "ambience" / "space_hum.wav");
}

// The built demo game's sounds on a loopback device, in an effects base
// that is the game's while it lives: a looping ambience that plays (hum)
// and a one-shot that has not started (click), and music track 3 playing.
class DemoSounds {
public:
    void Start() {
        ASSERT_TRUE(disk.Init());
        disk.SetFolder(QUARN_GAME_DIR);
        SetSoundDisk(&disk);
        ASSERT_TRUE(loop.InitLoopback(22050));
        std::snprintf(loop.Folder, sizeof loop.Folder, "sound\\");
        efx = std::make_unique<DEfxBase>();
        efx->SoundSet = new DSoundSet();
        ASSERT_TRUE(efx->SoundSet->Init(&loop));
        efx->MusicSet = new DMusicSet();
        efx->MusicSet->Init(&loop);
        savedEfx = ::EfxBase;
        ::EfxBase = efx.get();
        hum = &efx->SoundSet->Sounds[1];
        click = &efx->SoundSet->Sounds[2];
        hum->Id = 1, click->Id = 2;
        std::snprintf(hum->File, sizeof hum->File, "ambience\\space_hum.wav");
        std::snprintf(click->File, sizeof click->File, "interface\\click.wav");
        hum->Loop = true;
        // The one-shot plays in a group of two voices.
        SoundGroup& group = efx->SoundSet->Groups[0];
        group.Voices.assign(2, SoundVoice{});
        for (SoundVoice& v : group.Voices) v.Set = efx->SoundSet;
        click->GroupRef = &group;
        ASSERT_TRUE(hum->LoadBuffer(&loop));
        ASSERT_TRUE(click->LoadBuffer(&loop));
        hum->Buffer->CWaveOutBuf::Play(hum->Buffer->PlayFlags);
        loop.Device()->Render(2205);
        ASSERT_TRUE(hum->Buffer->IsPlaying());
        efx->MusicSet->CurrentTrack = efx->MusicSet->RequestedTrack = 3;
    }
    ~DemoSounds() {
        if (efx && ::EfxBase == efx.get()) ::EfxBase = savedEfx;
        efx.reset();
        SetSoundDisk(nullptr);
    }
    // Asks for the one-shot as a 3D sound; whether it plays.
    bool ThreeDSoundPlays() {
        const float at[3] = {0, 0, 1};
        efx->SoundSet->PlaySound3D(at, 2, 0, 1.0f);
        efx->SoundSet->Update(0.05f);
        return click->Buffer->IsPlaying();
    }

    CVDisk disk;
    CWaveIO loop;
    std::unique_ptr<DEfxBase> efx;
    DEfxBase* savedEfx = nullptr;
    SoundDef* hum = nullptr;
    SoundDef* click = nullptr;
};

TEST_F(MovieScreen, TheMoviePausesPlayingSoundsAndSwitches3DSoundsOffUntilItEnds) {
    if (!DemoSoundsBuilt()) GTEST_SKIP() << "no demo sounds";
    DemoSounds sounds;
    ASSERT_NO_FATAL_FAILURE(sounds.Start());
    DEfxBase* efx = sounds.efx.get();
    CWaveIO& loop = sounds.loop;
    SoundDef& hum = *sounds.hum;
    SoundDef& click = *sounds.click;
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
    EXPECT_FALSE(sounds.ThreeDSoundPlays()) << "a 3D sound asked for meanwhile does not play";

    ASSERT_TRUE(RunUntil(52, 0.25f, 20));
    Log().finished = true;
    view->Tick(0.1f);
    EXPECT_NE(view->worldState, 52);
    EXPECT_TRUE(efx->SoundSet->EffectsOn) << "3D sounds on again";
    EXPECT_TRUE(sounds.ThreeDSoundPlays());
    EXPECT_EQ(efx->MusicSet->RequestedTrack, 3) << "the saved music track is asked for";
    EXPECT_FALSE(game->NoGlow);
    EXPECT_EQ(Options::Block.Display.FlagBits(), flags);
}

// The movie is drawn with the finest meshes and textures and with bump
// maps where the device does them; afterwards the quality is the options'
// again and the bump-map switch what it was.
TEST_F(MovieScreen, TheMovieDrawsInBestQualityAndTheSettingsComeBackAfterIt) {
    // The options are the process's: given back however the test ends.
    struct KeptDisplay {
        DisplayOptions saved = Options::Block.Display;
        ~KeptDisplay() { Options::Block.Display = saved; }
    } keptDisplay;
    struct Case {
        bool deviceBumps, bumpsBefore;
        uint32_t meshQuality, texQuality;
    } cases[] = {
        {true, false, 1, 1},   // switched on for the movie only
        {false, false, 0, 0},  // a device without them does not get them
        {true, true, 2, 0},    // on before, on after
    };
    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device bumps " << c.deviceBumps << ", before " << c.bumpsBefore
                                        << ", mesh quality " << c.meshQuality << ", texture quality "
                                        << c.texQuality);
        MovieDevice device(c.deviceBumps);
        DSpace& ds = device.ds;
        // The coarsest settings, which the options do not give back.
        ds.MeshLodBias = 2;
        ds.TexQuality = 0;
        ds.BumpMaps = c.bumpsBefore;
        Options::Block.Display.MeshQuality = c.meshQuality;
        Options::Block.Display.TexQuality = c.texQuality;
        PlayMovieThrough([&] {
            EXPECT_EQ(ds.MeshLodBias, 0) << "the finest meshes";
            EXPECT_EQ(ds.TexQuality, 2) << "the finest textures";
            EXPECT_EQ(ds.BumpMaps, c.deviceBumps || c.bumpsBefore);
        });
        EXPECT_EQ(ds.MeshLodBias, 2 - int(c.meshQuality)) << "the options' mesh quality";
        EXPECT_EQ(ds.TexQuality, int(c.texQuality)) << "the options' texture quality";
        EXPECT_EQ(ds.BumpMaps, c.bumpsBefore) << "the saved bump-map switch";
    }
}

// At its start and at its end the movie frees every cached mesh nothing
// uses (the cache's own budget would keep them) and the device's managed
// memory; meshes in use stay, and the cache keeps its budget.
TEST_F(MovieScreen, TheMovieFreesUnusedMeshesAndManagedMemoryAtItsStartAndEnd) {
    std::vector<std::string> freed;
    MovieDevice device(true);
    DSpace& ds = device.ds;
    GfxDevice& gfx = *ds.Device;
    constexpr uint32_t kBudget = 64u << 20;  // room for every mesh: a trim under it frees nothing
    ds.MeshBudget = kBudget;
    const uint64_t targets = gfx.VideoMemoryUsed();  // the device's own, never evicted
    auto* used = new CachedMesh(ds, "used", 1, freed);
    ds.Meshes.Append(used);
    ds.Meshes.Append(new CachedMesh(ds, "unused", 0, freed));
    ASSERT_EQ(gfx.VideoMemoryUsed(), targets + 2 * CachedMesh::kBytes);

    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    PlayMovieThrough([&] {
        EXPECT_EQ(freed, std::vector<std::string>{"unused"});
        EXPECT_EQ(ds.Meshes.Count(), 1);
        EXPECT_EQ(ds.MeshBudget, kBudget) << "the budget is given back";
        EXPECT_EQ(gfx.VideoMemoryUsed(), targets) << "the used mesh's buffer is evicted";
        // What the movie loads and leaves behind.
        ds.Meshes.Append(new CachedMesh(ds, "shown in the movie", 0, freed));
        used->Load(ds);
        EXPECT_EQ(gfx.VideoMemoryUsed(), targets + 2 * CachedMesh::kBytes);
    });
    EXPECT_EQ(freed, (std::vector<std::string>{"unused", "shown in the movie"}));
    EXPECT_EQ(ds.Meshes.Count(), 1);
    EXPECT_EQ(ds.MeshBudget, kBudget);
    EXPECT_EQ(gfx.VideoMemoryUsed(), targets) << "evicted again";
}

// The stand-alone movie view (a ".bbx" file named on the command line)
// becomes the game's view and plays without 3D sounds.
TEST_F(MovieScreen, TheMovieViewBecomesTheGamesViewWithout3DSounds) {
    if (!DemoSoundsBuilt()) GTEST_SKIP() << "no demo sounds";
    DemoSounds sounds;
    ASSERT_NO_FATAL_FAILURE(sounds.Start());
    ASSERT_TRUE(sounds.efx->SoundSet->EffectsOn);
    // The view the game registers, with the world view's registrations
    // given back.
    const WorldViewFactory savedWorldView = GetWorldViewFactory();
    const MovieViewFactory savedMovieView = GetMovieViewFactory();
    const GVSceneMakers savedMakers = SceneMakers();
    RegisterWorldView();
    const MovieViewFactory makeMovieView = GetMovieViewFactory();
    SetWorldViewFactory(savedWorldView);
    SetMovieViewFactory(savedMovieView);
    SceneMakers() = savedMakers;
    ASSERT_NE(makeMovieView, nullptr);

    GView* movieView = makeMovieView("m001");
    ASSERT_NE(movieView, nullptr);
    EXPECT_EQ(game->View, movieView);
    EXPECT_EQ(Log().started, 1);
    EXPECT_FALSE(sounds.efx->SoundSet->EffectsOn) << "3D sounds off";
    EXPECT_FALSE(sounds.ThreeDSoundPlays());
    delete movieView;
    EXPECT_EQ(game->View, nullptr);
    game->View = view;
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
