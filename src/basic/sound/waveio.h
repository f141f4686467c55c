#pragma once
// Room sound: everything the player hears. The sound device (waveio.h), sound
// files in WAVE and Ogg Vorbis (soundfile.h), streaming and capture
// (soundstream.h), the sound set with its voices, sources and radio
// (soundset.h) and the music set (musicset.h).
//
// The program's sound device and its output buffers.
//
// CWaveIO owns the output device (OpenAL through platform/audio), the 3D
// listener, the table of ten volume levels and the lists of every output
// and input buffer. CWaveOutBuf is one playing voice with its volume, pan,
// frequency and (optionally) 3D position; CWOBStatic holds a whole decoded
// sound file. Streamed buffers and capture are in basic/soundstream.h.
//
// Volumes are hundredths of a decibel: 0 full, -10000 silent. The volume a
// buffer plays at is its own offset plus its level's volume, clamped to
// -10000..0; pans likewise, clamped to -10000..10000.
//
// The application creates the one device, `WaveIO`, when it shows its
// window; when Init fails the device is deleted and `WaveIO` stays null, and
// every user checks for null: the game then runs silent.
// Main thread only; a streaming thread touches only its own buffer.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basic/sound/soundfile.h"
#include "platform/audio/audio.h"

// Buffer capability flags (their numeric values are those the program's
// callers pass around).
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr uint32_t DSBCAPS_STATIC = 0x00000002;
constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr uint32_t DSBCAPS_CTRL3D = 0x00000010;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr uint32_t DSBCAPS_LOCDEFER = 0x00040000;
constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;
constexpr uint32_t DSBPLAY_LOCHARDWARE = 0x00000002;
constexpr uint32_t DS3D_IMMEDIATE = 0;
constexpr uint32_t DS3D_DEFERRED = 1;

constexpr int kWaveLevels = 10;

class CWaveOutBuf;
class CWaveInBuf;

// Takes `node` out of one of the device's buffer lists (Head, Tail and
// Count, linked through each buffer's Next); nothing when it is not there.
template <class List, class Node>
void UnlinkBuffer(List& list, Node* node) {
    Node* prev = nullptr;
    for (Node* b = list.Head; b; prev = b, b = b->Next) {
        if (b != node) continue;
        (prev ? prev->Next : list.Head) = node->Next;
        if (list.Tail == node) list.Tail = prev;
        --list.Count;
        return;
    }
}

class CWaveIO {
public:
    CWaveIO() = default;
    ~CWaveIO();
    CWaveIO(const CWaveIO&) = delete;
    CWaveIO& operator=(const CWaveIO&) = delete;

    // Opens the output device named `device` (null or empty: the default
    // one). `window` is the main window (unused by this platform). The
    // primary format is the program's usual PCM stereo 44100 Hz 16 bits.
    // False when no device opens; nothing else is created then.
    bool Init(void* window, const char* device, const WaveFormat& primary);
    // The same on a loopback device that renders into memory (tests,
    // offline rendering of sound tracks).
    bool InitLoopback(int rate);

    // Sets the volume of a level and re-applies it to that level's buffers.
    void SetLevel(int32_t volume, uint32_t level);
    // The volume rule: offset + level volume, clamped to -10000..0.
    int32_t LevelledVolume(int32_t offset, uint32_t level) const;
    int32_t LevelledPan(int32_t offset, uint32_t level) const;

    // Applies the held 3D settings of the listener and all buffers.
    void CommitDeferredSettings();
    // Destruction releases the device side of every buffer still alive
    // (ReleaseDevice) but does not free the buffers: their owners do.

    audio::Device* Device() const { return device_.get(); }
    // Loopback devices only: renders `frames` frames of everything playing
    // and appends them to the writer as 16-bit PCM of the device's rate and
    // channels (offline rendering of a movie's sound track). False without
    // a loopback device or when the writer fails.
    bool RenderTo(CWaveWriter& writer, uint32_t frames);
    // The format RenderTo writes.
    WaveFormat RenderFormat() const;

    char Folder[260] = {};
    uint32_t ApplyMode = DS3D_IMMEDIATE;
    bool SoftwareOnly = false;
    struct BufList {
        CWaveOutBuf* Head = nullptr;
        CWaveOutBuf* Tail = nullptr;
        uint32_t Count = 0;
    } OutBufs;
    struct InList {
        CWaveInBuf* Head = nullptr;
        CWaveInBuf* Tail = nullptr;
        uint32_t Count = 0;
    } InBufs;
    int32_t LevelVolume[kWaveLevels] = {};
    int32_t LevelPan[kWaveLevels] = {};

private:
    bool Start(std::unique_ptr<audio::Device> device);
    std::unique_ptr<audio::Device> device_;
};

// The program's one sound device, or null (no device: silent).
extern CWaveIO* WaveIO;

// The 16-byte identifier of an output device, as the Sound options'
// "Driver" holds it: made from the name the system lists the device by, so
// a device keeps its identifier from run to run; never all zero.
std::array<uint8_t, 16> SoundDeviceId(const std::string& name);
// The device to open for a "Driver" identifier among the listed names: the
// one with that identifier; "" (the default device) for an all-zero
// identifier and, with a log line, for one that no listed device has.
// Logs each listed device with its identifier, for the options file.
std::string ChooseSoundDevice(const uint8_t (&driver)[16], const std::vector<std::string>& listed);

// Mono samples put into the channels of a stereo block (bit 0 left, bit 1
// right); the other channel is silent.
std::vector<uint8_t> UpmixSamples(const uint8_t* mono, size_t bytes, int bits, int channels = 3);

class CWaveOutBuf {
public:
    CWaveOutBuf() = default;
    virtual ~CWaveOutBuf();
    CWaveOutBuf(const CWaveOutBuf&) = delete;
    CWaveOutBuf& operator=(const CWaveOutBuf&) = delete;

    bool Init(CWaveIO* io, const WaveFormat& format, uint32_t size, uint32_t flags);
    // Stops, gives back the voice and leaves the device's list; the buffer
    // is silent afterwards (the device calls it when it goes first).
    virtual void ReleaseDevice();
    bool CreateBuffer(const WaveFormat& format, uint32_t size, uint32_t flags);
    void SetLevel(uint32_t level);
    void SetVolume(int32_t offset);
    void SetPan(int32_t offset);
    void ApplyVolume();
    void ApplyPan();

    // The playing voice.
    void Play(uint32_t playFlags);
    void Stop();
    bool IsPlaying() const;
    // Play cursor in bytes of sample data.
    uint32_t PlayPosition() const;
    void SetPlayPosition(uint32_t bytes);
    // Samples per second of playback (100..100000), with frequency control.
    void SetFrequency(uint32_t hz);
    // 3D settings, held until the device commits them when its ApplyMode
    // is DS3D_DEFERRED.
    void Set3DPosition(float x, float y, float z);
    void Set3DVelocity(float x, float y, float z);
    void Set3DDistances(float minDistance, float maxDistance);

    CWaveOutBuf* Next = nullptr;
    uint32_t Level = 0;
    uint32_t Size = 0;
    uint32_t Flags = 0;
    WaveFormat Format;
    CWaveIO* WaveIO = nullptr;
    int32_t Volume = 0;
    int32_t Pan = 0;

protected:
    // Mono data of a buffer without 3D is given to the device as stereo,
    // so that it sounds at full level in both outputs (positions and sizes
    // stay those of the mono data).
    bool Upmix() const;
    // Panned mono buffers play on two voices, one per side, so that pan
    // attenuates the far side by exactly its hundredths of a decibel.
    bool PanPair() const;
    // Queue-fed buffers (streamers) play their queue instead of one buffer.
    bool Streaming = false;
    bool WantPlaying = false;
    std::unique_ptr<audio::Source> Src;
    std::unique_ptr<audio::Buffer> Data;
    std::unique_ptr<audio::Source> SrcRight;  // the right side of a panned mono buffer
    std::unique_ptr<audio::Buffer> DataRight;
    friend class CWOBStreamer;

private:
    void Unlink();
};

class CWOBStatic : public CWaveOutBuf {
public:
    // Reads the whole sound file `name` (under the device's Folder) into a
    // new buffer; with `keepCopy` the samples are also kept for IsQuiet.
    // Only RIFF WAVE files load this way (Ogg Vorbis streams instead).
    bool Load(CWaveIO* io, const char* name, uint32_t flags, bool keepCopy);
    bool Play();
    // Whether the next tenth of a second of the playing sound is near
    // silence (stopped: quiet).
    bool IsQuiet() const;

    uint32_t PlayFlags = 0;
    std::vector<uint8_t> BufCopy;
};
