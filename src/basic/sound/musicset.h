#pragma once
// Music: one track at a time from a numbered table (ids 1..49), streamed
// from its file and looped, with a fade-out of the current track before the
// requested one starts. The effects database owns it and reads its MUSIC and
// SOUNDSYSTEM blocks; the scene calls Update once per frame. Without a sound
// device it exists and does nothing. Main thread only.

#include <cstdint>
#include <memory>

#include "basic/sound/soundstream.h"

class CVReader;

constexpr int kMusicTracks = 50;  // ids 1..49

struct MusicTrack {
    int32_t Id = 0;
    char File[52] = {};
    float Volume = 1.0f;
};

class DMusicSet {
public:
    DMusicSet() = default;
    ~DMusicSet();
    DMusicSet(const DMusicSet&) = delete;
    DMusicSet& operator=(const DMusicSet&) = delete;

    void Init(CWaveIO* io) { WaveIO = io; }
    // Requests a track; 0 (or a track without a file) stops the music.
    void PlayMusic(int32_t id);
    void StartTrack(int32_t id);
    void SetVolume(float volume);
    void Update(float dt);
    // The MUSIC block after its keyword, and the SOUNDSYSTEM block.
    void ReadTracks(CVReader* reader);
    void ReadSystem(CVReader* reader);
    bool FadeRunning() const { return Fading; }

    CWaveIO* WaveIO = nullptr;
    char Folder[260] = {};
    float Volume = 1.0f;
    float FadeTime = 2.0f;
    bool Updated = false;
    MusicTrack Tracks[kMusicTracks];
    std::unique_ptr<CWOBFilePlayer> Player;
    int32_t CurrentTrack = 0;
    int32_t RequestedTrack = 0;
    float FadeTotal = 0;
    float FadeRemaining = 0;
    bool Paused = false;

private:
    void ArmFade(float seconds);
    bool Fading = false;
};
