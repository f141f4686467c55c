#include "basic/sound/musicset.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic/core/error.h"
#include "basic/sound/soundset.h"
#include "basic/files/vreader.h"

DMusicSet::~DMusicSet() { Player.reset(); }

void DMusicSet::SetVolume(float volume) {
    Volume = volume;
    if (!Player) return;
    float c = Tracks[CurrentTrack].Volume * volume;
    if (FadeRemaining > 0 && FadeTotal > 0) c *= FadeRemaining / FadeTotal;
    Player->SetVolume(static_cast<int32_t>(7000.0f * c) - 7000);
}

void DMusicSet::ArmFade(float seconds) {
    FadeRemaining = FadeTotal = seconds;
    Fading = true;
}

void DMusicSet::PlayMusic(int32_t id) {
    if (!WaveIO) return;
    if (Paused) {
        if (Player) Player->Play(DSBPLAY_LOOPING);
        Paused = false;
    }
    if (id == CurrentTrack && !Fading) return;
    RequestedTrack = id;
    // A fade of length 0 (no engine file set one) counts as running too, so
    // the request switches tracks at the next update instead of never.
    if (!Fading) ArmFade(FadeTime);
}

void DMusicSet::Update(float dt) {
    Updated = true;
    if (!WaveIO) return;
    if (!SoundHost.SoundOn) {
        // Sound off: no player; a short fade is armed so that the requested
        // track starts as soon as sound is on again.
        Player.reset();
        ArmFade(0.01f);
        return;
    }
    if (!Fading) return;
    if (Player) {
        FadeRemaining -= dt;
        if (FadeRemaining > 0) {
            SetVolume(Volume);
            return;
        }
    }
    StartTrack(RequestedTrack);
}

void DMusicSet::StartTrack(int32_t id) {
    const bool wasPlaying = Player != nullptr;
    Player.reset();
    FadeRemaining = 0;
    Fading = false;
    Paused = false;
    CurrentTrack = RequestedTrack = id;
    if (!WaveIO || id < 1 || id >= kMusicTracks || !Tracks[id].File[0]) {
        // The log tells when the music falls silent and, below, when a
        // track is heard again: what the player hears, for runs without
        // speakers.
        if (wasPlaying) LogPrint("music: silent");
        return;
    }
    char path[320];
    std::snprintf(path, sizeof path, "%s%s", Folder, Tracks[id].File);
    // The device's own folder (for sounds) is not put in front of music.
    char saved[sizeof WaveIO->Folder];
    std::memcpy(saved, WaveIO->Folder, sizeof saved);
    WaveIO->Folder[0] = 0;
    auto p = std::make_unique<CWOBFilePlayer>();
    bool ok = p->Open(WaveIO, path);
    std::memcpy(WaveIO->Folder, saved, sizeof saved);
    if (!ok) {
        LogPrint("music \"%s\" does not play", path);
        return;
    }
    p->SetLevel(3);
    Player = std::move(p);
    SetVolume(Volume);
    Player->Play(DSBPLAY_LOOPING);
    if (Player->IsPlaying())
        LogPrint("music: track %d plays", int(id));
    else
        LogPrint("music: track %d does not start on the sound device", int(id));
}

void DMusicSet::ReadTracks(CVReader* reader) {
    char tok[TOKEN_BUFFER_SIZE];
    long id = 0;
    while (ReadTableId(reader, "MUSIC", kMusicTracks, "Invalid music ID", &id)) {
        MusicTrack& t = Tracks[id];
        if (t.Id) reader->InputError("Music ID already defined");
        t.Id = static_cast<int32_t>(id);
        t.Volume = static_cast<float>(reader->ReadFloat());
        reader->ReadString(tok);
        std::snprintf(t.File, sizeof t.File, "%.51s", tok);
    }
}

void DMusicSet::ReadSystem(CVReader* reader) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = reader->NextToken(tok);
        if (k == TOKEN_END) return;
        if (strcasecmp(tok, "SOUNDSYSTEM") == 0) return;
        if (k == TOKEN_IDENTIFIER && strcasecmp(tok, "MusicFade") == 0) {
            FadeTime = static_cast<float>(reader->ReadFloat());
            continue;
        }
        reader->InputError("Invalid keyword");
    }
}
