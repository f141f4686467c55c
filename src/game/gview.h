#pragma once
// GView, the base of the world views, and GWorldView, what the game shell
// and the interface modes ask of the world view (GVSpace). The world view
// lives in a module above this one: it registers its constructor with
// SetWorldViewFactory at start-up, and the briefing-movie view likewise with
// SetMovieViewFactory. Until one is registered, starting a form that needs
// it logs "world view: not built yet" and the frame runs without a view.
// Every operation of GWorldView that the view does not override logs that
// it is not built yet and reports failure or "nothing": fallbacks of the
// shell tests, as zerith registers RegisterWorldView (gvhooks.cpp), whose
// GVSpace overrides them all.
// Main thread only.

#include <cstdint>

class CWaveIO;
class DScreen;
class DSpace;
class TScene;

class GView {
public:
    // Copies the device, the sound device and the text overlay from the
    // game object (none when there is no game object).
    GView();
    // Clears the game object's View when it refers to this view.
    virtual ~GView();
    GView(const GView&) = delete;
    GView& operator=(const GView&) = delete;

    virtual void Tick(float /*dt*/) {}
    virtual void Render() {}
    virtual void Render2D() {}
    virtual void PostRender() {}

    DSpace* Device = nullptr;
    CWaveIO* Sound = nullptr;
    DScreen* Overlay = nullptr;
};

class GWorldView : public GView {
public:
    ~GWorldView() override;

    // Start-up and the start forms.
    virtual bool Init();
    virtual bool ShowMainMenu();
    virtual bool ResetToGalaxy();
    virtual bool PlayIntro();
    virtual bool EnterMultiplayer();
    virtual bool StartServer();

    // Screen state and history.
    virtual int ScreenState() const { return 0; }
    // Closes the shown screen (no mode active, the screen hidden when
    // persistent, else deleted, the mini shot released, the legacy cursor
    // hidden) and sets the screen state to 0.
    virtual void CloseScreen();
    virtual void PushScreenHistory(int /*id*/) {}
    virtual void GoBack();
    // The display took another size: the screens are laid out for it.
    virtual void RelayoutScreen() {}
    // Shortens the transition in progress (the zoom mode's Esc).
    virtual void SkipTransition();
    bool StarMapEditor = false;

    // The battle scene, or null.
    virtual TScene* Battle() const { return nullptr; }
    // Shift+Ctrl+X: the battle reads its effect and particle definitions
    // anew and rebuilds its particles (nothing without a battle).
    virtual void RebuildBattleParticles();

    // Videos, briefings and movies (the interface modes call these).
    virtual bool PlayingBink() const { return false; }
    virtual void SetBinkVolume(int /*volume*/) {}
    virtual bool BinkHasSound() const { return false; }
    virtual void StopBink(bool fireEvent);
    virtual void EndBriefing(bool fireEvent);
    bool SkipRequested = false;
    // The briefing being played: whether one exists, its playing flag and
    // its own text overlay.
    virtual bool HasBriefing() const { return false; }
    virtual bool BriefingPlaying() const { return false; }
    virtual void SetBriefingPlaying(bool /*on*/) {}
    virtual DScreen* BriefingOverlay() const { return nullptr; }
    // The title intro: whether it is shown and its skip flag.
    virtual bool ShowsIntro() const { return false; }
    virtual void SkipIntro() {}
    // The briefing movie: whether one runs and its Skip.
    virtual bool MovieRunning() const { return false; }
    virtual void SkipMovie();
    // The name of the celestial body the battle takes place at (the first
    // universe object of the battle scene or its nearest celestial-body
    // ancestor); null when there is none.
    virtual const char* BattleBodyName() const { return nullptr; }
};

// The world view (the game object's View when it is a GWorldView), or null.
extern GWorldView* gvSpace;

using WorldViewFactory = GWorldView* (*)();
void SetWorldViewFactory(WorldViewFactory factory);
WorldViewFactory GetWorldViewFactory();

// A briefing-movie player (the screens module registers its maker at
// start-up): Start (effects base, movie name) is false when the movie cannot
// play and leaves nothing behind; Skip passes Escape to the script; Finished
// turns true once the script (or the player's late Escape) ends the movie;
// Close frees what Start made. CurrentMoviePlayer is the one playing (the
// movie interface mode passes Escape to it), null when none.
class DEfxBase;
class GMoviePlayer {
public:
    virtual ~GMoviePlayer() = default;
    virtual bool Start(DEfxBase* efxBase, const char* name) = 0;
    virtual void Skip() = 0;
    virtual void Tick(float dt) = 0;
    virtual void Render() = 0;
    virtual void Close() = 0;
    virtual bool Finished() const = 0;
};
using MoviePlayerFactory = GMoviePlayer* (*)();
void SetMoviePlayerFactory(MoviePlayerFactory factory);
// A new player, or null (logging "not built yet") when none is registered
// (the shell tests; zerith registers RegisterBriefingMovies through
// RegisterScreens).
GMoviePlayer* MakeMoviePlayer();
extern GMoviePlayer* CurrentMoviePlayer;

// A briefing-movie view for NAME (without ".bbx"); null when it fails.
using MovieViewFactory = GView* (*)(const char* name);
void SetMovieViewFactory(MovieViewFactory factory);
MovieViewFactory GetMovieViewFactory();
