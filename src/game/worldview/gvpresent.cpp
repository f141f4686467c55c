// Briefings, videos, briefing movies and the title intro in place of the
// world, and GVMovie, the view of a game started on one briefing movie.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/sound/musicset.h"
#include "basic/sound/soundset.h"
#include "basic/video/binkplayer.h"
#include "engine/effects/defxbase.h"
#include "game/game.h"
#include "game/ginterface.h"
#include "game/neighbours.h"
#include "game/worldview/dfadeoverlay.h"
#include "game/worldview/gvbriefing.h"
#include "game/worldview/gvscenes.h"
#include "game/worldview/gvspace.h"
#include "platform/gfx/gfxdevice.h"
#include "platform/box.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "universe/ustory.h"

// Shows a timeline briefing, a video, a briefing movie or the intro in place of the world and
// brings the world back afterwards. A start checks the name, keeps what it is about to change,
// stores one end event and sets worldState, either at once (40, 50) or through pendingWorldState
// (51, 52) while the screen fades. The matching end method restores state and music and can fire
// the stored event. A refused start fires that event too, so a script that waits for it goes on.
// GVMovie, at the end, plays one movie as a view of its own.
bool IsSafeDataName(const char* name, size_t limit) {
    if (!name || !name[0]) return false;
    const size_t n = std::strlen(name);
    if (n >= limit) return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':')) return false;
    if (std::strstr(name, "..")) return false;
    return true;
}

namespace {

// The error_code overload makes a path that cannot be queried count as absent instead of throwing.
// A folder of that name does not count either.
bool LooseFileExists(const char* path) {
    const std::string found = CVDisk::ResolveLoosePath(CVDisk::GetCurrentFolder(), path);
    std::error_code ec;
    return !found.empty() && std::filesystem::is_regular_file(found, ec);
}

}  // namespace

// Once a VDisk exists it alone answers; the loose-file search serves only a program that has none.
bool GameFileExists(const char* path) {
    if (!VDisk) return LooseFileExists(path);
    return VDisk->Exists(path);
}

namespace {

// Chooses the first name when it exists, else the fallback; false when a
// name does not fit the buffer.
bool Choose(const char* firstFormat, unsigned number, const char* fallbackFormat, const char* name,
            bool (*exists)(const char* path), std::string* out) {
    // Both names are built before either is looked up, so a first name that is too long fails the
    // choice even where the fallback would fit.
    char first[kVideoNameBuffer], fallback[kVideoNameBuffer];
    const int a = std::snprintf(first, sizeof first, firstFormat, number, name);
    const int b = std::snprintf(fallback, sizeof fallback, fallbackFormat, name);
    // snprintf returns the length the full text needs, without the closing zero, so a result equal
    // to the buffer size already means the name was cut.
    if (a < 0 || b < 0 || size_t(a) >= sizeof first || size_t(b) >= sizeof fallback) return false;
    *out = exists(first) ? first : fallback;
    return true;
}

}  // namespace

// True means that the names fit, not that the files exist: the fallback is handed out untested,
// and opening it shows whether it is there. With speech 1, "08" asks for quarn_01_08.dat and
// settles for quarn_08.dat. The subtitle file is chosen the same way, but by the text language, so
// voice and subtitles can differ.
bool BuildVideoFiles(const char* name, unsigned speech, unsigned text, bool subtitles,
                     bool (*exists)(const char* path), VideoFiles* out) {
    if (!IsSafeDataName(name, kVideoNameBuffer)) {
        LogPrint("video \"%s\": not a plain name that fits the file-name buffer; nothing plays", name ? name : "");
        return false;
    }
    // A null test means loose files on the disk, without a look into VDisk.
    if (!exists) exists = LooseFileExists;
    // An empty Subtitles tells the caller that none are wanted, so a name left from an earlier use
    // of the struct must go.
    out->Subtitles.clear();
    if (!Choose("quarn_%02u_%s.dat", speech, "quarn_%s.dat", name, exists, &out->Video) ||
        (subtitles && !Choose("universe\\texts\\movies\\%02u\\%s.ini", text, "universe\\texts\\movies\\%s.ini", name,
                              exists, &out->Subtitles))) {
        LogPrint("video \"%s\": the file name is longer than the buffer; nothing plays", name);
        return false;
    }
    return true;
}

// There is one slot for briefings, videos and movies alike, so a new start replaces the event of
// the one before.
void GVSpace::StoreEndEvent(cRuleSet* rules, const char* event) {
    endEventRules = rules;
    CopyEventName(endEventName, event);
}

// Does nothing without a rule set or with an empty name, so starting with null rules means that no
// event fires. The slot keeps its content afterwards, until the next StoreEndEvent.
void GVSpace::FireEndEvent() {
    if (!endEventRules || !endEventName[0]) return;
    cRuleSet* rules = endEventRules;
    // The rules that answer the event may start the next briefing or video, which overwrites
    // endEventName while the event is still being handled. The name is therefore fired from a
    // copy.
    char name[kEventNameMax + 1];
    std::memcpy(name, endEventName, sizeof name);
    VarTree args;
    cRuleSet::FireEvent(rules, &args, name);
}

// ---- timeline briefings ----

StarMapPanels& StarMapPanelCalls() {
    // A static inside the function is built on first use, so hooks can be set during start-up
    // without regard to the order in which source files are initialised.
    static StarMapPanels calls;
    return calls;
}

namespace {
BriefingPlayerFactory gBriefingPlayerFactory = nullptr;
}  // namespace

void SetBriefingPlayerFactory(BriefingPlayerFactory factory) { gBriefingPlayerFactory = factory; }
// Null when no factory is registered; PlayBriefing then runs the briefing without a player.
GBriefingPlayer* MakeBriefingPlayer() { return gBriefingPlayerFactory ? gBriefingPlayerFactory() : nullptr; }

// A "System" statement of a briefing: the world view shows that system
// (the briefing then takes the new system view); null keeps the current.
static ASystem* BriefingEntersSystem(UEntity* system) {
    GVSpace* v = WorldView();
    if (!v || !system) return nullptr;
    // The system is already on show, so null leaves the view as it is and nothing is built again.
    if ((v->worldState == 9 || v->worldState == 40) && v->uSystem == system) return nullptr;
    // Entering a location may change worldState, but a running briefing has to stay in state 40. A
    // call made while Open still runs finds another state here; PlayBriefing sets 40 itself once
    // Open has succeeded.
    const int32_t state = v->worldState;
    v->EnterLocation(system);
    if (state == 40) v->worldState = 40;
    return v->aSystem ? v->aSystem->Real() : nullptr;
}

// A briefing still running is ended first and its event is dropped. The return value is false only
// when nothing was started, and the event has then already fired.
bool GVSpace::PlayBriefing(const char* name, cRuleSet* rules, const char* event) {
    EndBriefing(false);
    char path[kVideoNameBuffer];
    // The comma expression builds the path only after the name has passed as plain, and then looks
    // for the file. The name may have at most 199 characters.
    if (!IsSafeDataName(name, 200) ||
        (std::snprintf(path, sizeof path, "universe\\story\\briefings\\%s.brief", name), !GameFileExists(path))) {
        LogPrint("briefing \"%s\" cannot be played (no such plain name or file)", name ? name : "");
        StoreEndEvent(rules, event);
        FireEndEvent();
        return false;
    }
    // Stored before Open, so that a failure below fires this briefing's event and not the one of
    // an earlier presentation.
    StoreEndEvent(rules, event);
    briefingPlayer = MakeBriefingPlayer();
    if (briefingPlayer) {
        DSoundSet* sound = TheGame && TheGame->EfxBase ? TheGame->EfxBase->SoundSet : nullptr;
        // Screen, panels and worldState are still untouched at this point, so a failed Open only
        // has to delete the player and fire the event.
        if (!briefingPlayer->Open(Device, aSystem ? aSystem->Real() : nullptr, sound, BriefingEntersSystem, name)) {
            delete briefingPlayer;
            briefingPlayer = nullptr;
            LogPrint("briefing \"%s\" cannot be played", name);
            FireEndEvent();
            return false;
        }
        briefingPlayer->SetPlaying(true);
        LogPrint("world view: timeline briefing \"%s\" starts, %.1f s; star map panels hidden", name,
                 double(briefingPlayer->TotalTime()));
    } else {
        LogNotBuiltYetOnce("timeline briefing player (ABriefing)");
    }
    // From here EndBriefing has something to undo. It tests this flag and not the player, because
    // a briefing can also run without one.
    briefing = true;
    SetScreen(2, false);
    if (StarMapPanelCalls().Hide) StarMapPanelCalls().Hide();
    // With a player the view is left to it; without one the system view moves to no particular
    // location within half a second.
    if (aSystem && !briefingPlayer) aSystem->FocusLocation(nullptr, 0.5f);
    GInterface::Activate({"Brief"});
    worldState = 40;
    // A skip asked for earlier must not count for this briefing, or EndBriefing would treat a
    // normal end as a skipped one.
    SkipRequested = false;
    return true;
}

// Clearing the flag first makes a second or nested call return at once, so the player is deleted
// and the event fired only once for each briefing.
void GVSpace::EndBriefing(bool fireEvent) {
    if (!briefing) return;
    briefing = false;
    if (briefingPlayer) {
        LogPrint("world view: timeline briefing ends at %.1f s; star map panels shown", double(briefingPlayer->Time()));
        briefingPlayer->Close();
        delete briefingPlayer;
        briefingPlayer = nullptr;
    }
    if (StarMapPanelCalls().Show) StarMapPanelCalls().Show();
    // The mode may already be off, as after OpenBriefingEditor, which switches it off itself.
    if (briefMode && briefMode->Active) GInterface::Deactivate({"Brief"});
    // Escape ends a briefing outside the state loop, which logs the changes
    // it makes itself.
    if (worldState != 9) LogPrint("world view: world state 9 (the briefing ended)");
    // The state is set before the event fires, because the rules that answer may start another
    // presentation with a state of its own, which must not be overwritten afterwards.
    worldState = 9;
    if (fireEvent) FireEndEvent();
    // After a skip a waiting state change is dropped, and the fade starts at full strength, 1, and
    // runs down to 0.
    if (SkipRequested) {
        pendingWorldState = 0;
        if (fade) fade->Intensity = 1, fade->TargetIntensity = 0;
    }
    if (TheGame) TheGame->Hold2DFrames = 3;
}

// Without a player the briefing counts as playing for as long as its flag is set.
bool GVSpace::BriefingPlaying() const { return briefingPlayer ? briefingPlayer->Playing() : briefing; }

void GVSpace::SetBriefingPlaying(bool on) {
    if (briefingPlayer) briefingPlayer->SetPlaying(on);
}

DScreen* GVSpace::BriefingOverlay() const { return briefingPlayer ? briefingPlayer->Overlay() : nullptr; }

// Null rules leave the end event without effect, so closing a briefing opened for editing triggers
// no script.
bool GVSpace::OpenBriefingEditor(const char* name) {
    if (!PlayBriefing(name, nullptr, nullptr)) return false;
    GInterface::Deactivate({"Brief"});
    // The editor works on a stopped briefing.
    if (briefingPlayer) briefingPlayer->SetPlaying(false);
    briefingEditorOn = true;
    GInterface::Activate({"BriefEditor"});
    return true;
}

// ---- videos ----

void GVSpace::PlayBink(const char* name, cRuleSet* rules, const char* event) {
    const MiscOptions& misc = Options::Block.Misc;
    VideoFiles files;
    auto refuse = [&](const char* why) {
        LogPrint("video \"%s\": %s; nothing plays", name ? name : "", why);
        StoreEndEvent(rules, event);
        FireEndEvent();
    };
    // BuildVideoFiles has already logged its reason, so this exit fires the event without going
    // through refuse, which would log a second one.
    if (!BuildVideoFiles(name, misc.SpeechLanguage, misc.Language, misc.Subtitles != 0, nullptr, &files)) {
        StoreEndEvent(rules, event);
        FireEndEvent();
        return;
    }
    auto* player = new DBinkPlayer;
    // Without a usable device, or with a null host, the player is set up on an empty VideoScreen
    // instead.
    const bool opened = Device && Device->Device && !Device->Host.Null
                            ? player->Init(Device, Sound, files.Video.c_str(),
                                           files.Subtitles.empty() ? nullptr : files.Subtitles.c_str())
                            : player->Init(VideoScreen{}, Sound, files.Video.c_str(),
                                           files.Subtitles.empty() ? nullptr : files.Subtitles.c_str());
    if (!opened) {
        delete player;
        refuse(("the file \"" + files.Video + "\" cannot be opened").c_str());
        return;
    }
    LogPrint("video \"%s\" plays from \"%s\"", name, files.Video.c_str());
    // The earlier player goes only now that the new one has opened; a failed open returns above
    // and leaves it in place.
    delete bink;
    bink = player;
    StoreEndEvent(rules, event);
    // A video that follows another finds screen 19 already set and does not enter it again, since
    // StopBink calls GoBack once.
    if (screenState != 19) SetScreen(19, true);
    savedWorldState = worldState;
    pendingWorldState = 51;
    if (fade) fade->TargetIntensity = 1;
    // Read before track 0 is asked for, because StopBink requests this track again.
    savedMusic = RequestedMusic();
    if (DMusicSet* music = ::EfxBase ? ::EfxBase->MusicSet : nullptr) {
        // The fade time of 2 is meant for this one change; the music set gets its own value back
        // at once.
        const float fadeTime = music->FadeTime;
        music->FadeTime = 2;
        music->PlayMusic(0);
        music->FadeTime = fadeTime;
    }
    SetLegacyCursorVisible(false);
}

// Both the running state and the one still waiting for the fade count, so a video can be stopped
// before its first picture. In other states the call does nothing, which makes a second stop
// harmless.
void GVSpace::StopBink(bool fireEvent) {
    if (worldState != 51 && pendingWorldState != 51) return;
    if (bink) bink->Close();
    delete bink;
    bink = nullptr;
    GoBack();
    pendingWorldState = 0;
    // If one video replaced another, the saved state is itself 51. Going back to it would leave
    // the view in a video without a player, so state 0 is taken.
    worldState = savedWorldState == 51 ? 0 : savedWorldState;
    if (fade) fade->Intensity = 1, fade->TargetIntensity = 0;
    PlayMusic(savedMusic);
    SetLegacyCursorVisible(true);
    // Each flag is cleared before the menu opens, so it serves one video only. In these two cases
    // the stored event does not fire, even when fireEvent is true.
    if (menuAfterVideo) {
        menuAfterVideo = false;
        ShowMainMenu();
    } else if (episodeEndAfterVideo) {
        episodeEndAfterVideo = false;
        ShowMainMenu();
        Story().EndEpisode();
        Story().State = 0;
    } else if (fireEvent) {
        FireEndEvent();
    }
    if (TheGame) TheGame->Hold2DFrames = 3;
}

void GVSpace::SetBinkVolume(int volume) {
    if (bink) bink->SetVolume(volume);
}

bool GVSpace::BinkHasSound() const { return bink != nullptr; }

// ---- briefing movies ----

// Frees every unreferenced cached mesh (the cache's budget is 0 for the
// call) and lets the device evict its managed resources.
static void FreeMeshMemory(DSpace* ds) {
    if (!ds) return;
    const uint32_t budget = ds->MeshBudget;
    ds->MeshBudget = 0;
    ds->TrimMeshCache();
    ds->MeshBudget = budget;
    if (ds->Device) ds->Device->EvictManagedResources();
}

// Has to be paired with LeaveMovieSettings and not called twice in a row: the second call would
// save the movie's own settings as the player's. PlayMovie checks this through settingsTaken.
void GVSpace::EnterMovieSettings() {
    int paused = 0;
    if (DSoundSet* sounds = ::EfxBase ? ::EfxBase->SoundSet : nullptr) {
        sounds->PauseAll(0, false);
        // The count is for the log line only.
        for (const SoundDef& d : sounds->Sounds) paused += d.Paused ? 1 : 0;
        sounds->EffectsOn = false;
    }
    FreeMeshMemory(::DS);
    if (DSpace* ds = ::DS) {
        ds->MeshLodBias = 0;
        ds->TexQuality = 2;
        // The player's choice is kept first. Bump maps are then forced on only where the device
        // reports them; elsewhere the setting stays as it was.
        savedFeatureSwitch = ds->BumpMaps;
        if (ds->CheckDeviceCaps() & DSF_BUMPMAPS) ds->BumpMaps = true;
    }
    DisplayOptions& display = Options::Block.Display;
    // The whole flag word is saved, so bit 0x800 returns to what it was, even if it was set before
    // the movie.
    savedDisplayFlags = display.FlagBits();
    display.SetFlagBits(savedDisplayFlags | 0x800);
    if (Game) Game->NoGlow = true;
    LogPrint("briefing movie: %d playing sound(s) paused, 3D sounds off, best quality", paused);
}

void GVSpace::LeaveMovieSettings() {
    if (DSoundSet* sounds = ::EfxBase ? ::EfxBase->SoundSet : nullptr) sounds->EffectsOn = true;
    if (Game) Game->NoGlow = false;
    FreeMeshMemory(::DS);
    const DisplayOptions& display = Options::Block.Display;
    if (DSpace* ds = ::DS) {
        // Turns a quality where more is better into a bias where less is better: quality 0 gives
        // 2, 1 gives 1, and 2 or above gives 0, the value movies use. The min keeps the bias from
        // going below 0.
        ds->MeshLodBias = 2 - int(std::min(display.MeshQuality, 2u));
        ds->TexQuality = int(display.TexQuality);
        ds->BumpMaps = savedFeatureSwitch;
    }
    Options::Block.Display.SetFlagBits(savedDisplayFlags);
    LogPrint("briefing movie over: 3D sounds on, music track %d asked for", int(savedMusic));
}

bool GVSpace::PlayMovie(const char* name, cRuleSet* rules, const char* event) {
    char path[kVideoNameBuffer];
    if (!IsSafeDataName(name, 200) ||
        (std::snprintf(path, sizeof path, "universe\\bbx\\%s.bbx", name), !GameFileExists(path))) {
        LogPrint("briefing movie \"%s\" cannot be played (no such plain name or file)", name ? name : "");
        StoreEndEvent(rules, event);
        FireEndEvent();
        return false;
    }
    // A movie that follows another keeps the settings the first one saved.
    const bool settingsTaken = worldState == 52 || pendingWorldState == 52;
    savedMusic = settingsTaken ? savedMusic : RequestedMusic();
    // Done before the player starts, so that it already finds the movie settings. The price is the
    // undo below when the start fails.
    if (!settingsTaken) EnterMovieSettings();
    if (DMusicSet* music = ::EfxBase ? ::EfxBase->MusicSet : nullptr) {
        const float fadeTime = music->FadeTime;
        music->FadeTime = 1;
        music->PlayMusic(0);
        music->FadeTime = fadeTime;
    }
    // Without a registered player (module tests) the movie ends at its
    // first frame.
    if (GMoviePlayer* player = MakeMoviePlayer()) {
        if (!player->Start(::EfxBase, name)) {
            LogPrint("briefing movie \"%s\" cannot be played (its player did not start)", name);
            delete player;
            // Only settings taken by this call are undone. If another movie is running, it goes on
            // with them, and its own end restores them.
            if (!settingsTaken) {
                LeaveMovieSettings();
                PlayMusic(savedMusic);
            }
            StoreEndEvent(rules, event);
            FireEndEvent();
            return false;
        }
        if (movie) movie->Close();
        delete movie;
        // The movie member owns the player. CurrentMoviePlayer only borrows it, so it has to be
        // cleared before the player is deleted.
        movie = CurrentMoviePlayer = player;
    }
    StoreEndEvent(rules, event);
    if (Game) Game->RenderSuspended = false;
    if (screenState != 16) SetScreen(16, true);
    // If a movie starts in state 9 and a second one follows in state 52, the saved state stays 9,
    // and that is where EndMovie returns.
    savedWorldState = settingsTaken ? savedWorldState : worldState;
    pendingWorldState = 52;
    if (fade) fade->TargetIntensity = 1;
    SetLegacyCursorVisible(false);
    return true;
}

void GVSpace::EndMovie() {
    if (worldState != 52 && pendingWorldState != 52) return;
    if (movie) {
        movie->Close();
        if (CurrentMoviePlayer == movie) CurrentMoviePlayer = nullptr;
        delete movie;
        movie = nullptr;
    }
    GoBack();
    pendingWorldState = 0;
    worldState = savedWorldState == 52 ? 0 : savedWorldState;
    if (fade) fade->Intensity = 1, fade->TargetIntensity = 0;
    PlayMusic(savedMusic);
    SetLegacyCursorVisible(true);
    LeaveMovieSettings();
    // Fires last, when the state is no longer 52 and the settings are back. A movie started by the
    // answering rules then saves the player's settings afresh.
    FireEndEvent();
}

// A player is only asked to skip, and the movie still has to be ended through EndMovie. Without a
// player there is nothing to wait for.
void GVSpace::SkipMovie() {
    if (movie)
        movie->Skip();
    else
        EndMovie();
}

// ---- the title intro ----

bool GVSpace::PlayIntro() {
    LeaveScreen();
    CloseScreen();
    LogPrint("intro: started");
    intro = MakeIntroScene();
    SetLegacyCursorVisible(false);
    worldState = 50;
    SetScreen(16, false);
    return true;
}

void GVSpace::SkipIntro() {
    if (intro) intro->Skip();
}

void GVSpace::IntroFinished() {
    delete intro;
    intro = nullptr;
    LogPrint("intro: finished");
    PlayBink("08", nullptr, nullptr);
    // PlayBink returns no result, so the waiting state 51 is the sign that the video opened. The
    // intro has already left the screen to it, so the state is taken at once, without a fade, and
    // menuAfterVideo makes StopBink open the main menu.
    if (pendingWorldState == 51) {
        worldState = 51;
        pendingWorldState = 0;
        if (fade) fade->Intensity = fade->TargetIntensity = 0;
        menuAfterVideo = true;
    } else {
        // The video cannot play: straight to the main menu.
        ShowMainMenu();
    }
}

// ---- GVMovie ----

namespace {

// Owns its player and its interface mode. The destructor also cleans up after a failed Init, so
// either pointer may be null there, and it takes the view out of TheGame only if no other view has
// replaced it.
class GVMovie : public GView {
public:
    ~GVMovie() override {
        if (player_) {
            player_->Close();
            if (CurrentMoviePlayer == player_) CurrentMoviePlayer = nullptr;
            delete player_;
        }
        delete movieMode_;
        if (TheGame && TheGame->View == this) TheGame->View = nullptr;
    }
    bool Init(const char* file) {
        LogPrint("initializing GVMovie for \"%s\"", file);
        LogIndent();
        if (TheGame) TheGame->View = this;
        // The movie plays alone: no 3D sounds.
        if (DSoundSet* sounds = ::EfxBase ? ::EfxBase->SoundSet : nullptr) sounds->EffectsOn = false;
        // No registered player is not an error: Init succeeds, and Tick and Render then do
        // nothing. Only a player that refuses to start makes Init fail.
        player_ = MakeMoviePlayer();
        if (player_ && !player_->Start(::EfxBase, file)) {
            delete player_;
            player_ = nullptr;
            LogUnindent();
            const std::string text = "The briefing movie \"" + std::string(file) + "\" cannot be played.";
            LogPrint("%s", text.c_str());
            ShowBox(TheGame ? TheGame->Title : "Quarn", text.c_str(), BoxButtons::Ok, BoxIcon::Stop);
            return false;
        }
        CurrentMoviePlayer = player_;
        movieMode_ = new GIMovie;
        movieMode_->LoadWindow();
        GInterface::DeactivateAll({"Movie"});
        LogUnindent();
        return true;
    }
    // A finished movie stays on its last picture until the player quits.
    void Tick(float dt) override {
        if (!player_ || finished_) return;
        if (player_->Finished()) {
            finished_ = true;
            LogPrint("briefing movie finished");
            return;
        }
        player_->Tick(dt);
    }
    void Render() override {
        if (player_) player_->Render();
    }

private:
    GInterface* movieMode_ = nullptr;
    GMoviePlayer* player_ = nullptr;
    bool finished_ = false;
};

}  // namespace

// The caller owns the view. On null the user has already been told, since Init shows the message
// box itself.
GView* MakeMovieView(const char* name) {
    auto* view = new GVMovie;
    if (!view->Init(name)) {
        delete view;
        return nullptr;
    }
    return view;
}
