#pragma once
// The sound device stand-in: one OpenAL Soft output device with its context,
// sources that play whole buffers or queues of blocks, a listener whose 3D
// settings can be held back and committed together, and capture devices.
//
// Volumes are given in hundredths of a decibel (0 full, -10000 silent) and
// converted to linear gains here; 3D coordinates are left-handed (x right,
// y up, z forward) like the rest of the program and are mirrored on z for
// OpenAL. A loopback device renders into memory on demand instead of playing:
// tests and offline rendering of sound tracks use it, and its output is
// deterministic.
//
// Threads: a Device is created and destroyed on the main thread. Sources may
// be driven from any thread (OpenAL serialises the calls); the deferred 3D
// state of a source belongs to the thread that commits (the main thread).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio {

// Linear gain for a volume in hundredths of a decibel; -10000 and below is 0.
float GainFromMillibels(int32_t mB);

// PCM sample layout of a buffer: 1 or 2 channels of 8-bit unsigned or 16-bit
// signed little-endian samples.
struct PcmFormat {
    int channels = 2;
    int rate = 44100;
    int bits = 16;
    int BlockAlign() const { return channels * bits / 8; }
    bool Playable() const {
        return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate > 0;
    }
};

class Source;

class Device {
public:
    // The default output device (name null or empty) or a named one. Null
    // when no device opens: the program then runs silent.
    static std::unique_ptr<Device> Open(const char* name);
    // The names of the output devices the system lists, as Open takes them.
    static std::vector<std::string> OutputNames();
    // A device that renders 32-bit float stereo (or mono) frames into memory
    // on each Render call.
    static std::unique_ptr<Device> OpenLoopback(int rate, int channels = 2);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool IsLoopback() const { return loopback_; }
    int Rate() const { return rate_; }
    int Channels() const { return channels_; }
    // Number of sources the device mixes at once.
    int MaxSources() const { return maxSources_; }

    // Loopback only: mixes `frames` frames of every playing source into
    // `out` (frames x channels floats, interleaved).
    void Render(float* out, int frames);
    std::vector<float> Render(int frames);

    // Listener. Positions and vectors are left-handed. These are held until
    // Commit3D when `deferred` is true.
    void SetListenerPosition(float x, float y, float z, bool deferred);
    void SetListenerVelocity(float x, float y, float z, bool deferred);
    void SetListenerOrientation(const float front[3], const float top[3], bool deferred);
    void SetDistanceFactor(float metresPerUnit, bool deferred);
    void SetDopplerFactor(float factor, bool deferred);
    void SetRolloffFactor(float factor, bool deferred);
    float RolloffFactor() const { return rolloff_; }
    // Applies every held listener and source 3D setting in one batch.
    void Commit3D();

private:
    friend class Source;
    Device() = default;
    bool CreateContext(const int* extraAttrs);
    void Register(Source* s);
    void Unregister(Source* s);
    void ApplyListener();
    void ApplyRolloff();

    void* device_ = nullptr;   // ALCdevice*
    void* context_ = nullptr;  // ALCcontext*
    bool loopback_ = false;
    int rate_ = 44100;
    int channels_ = 2;
    int maxSources_ = 0;
    std::mutex sourcesLock_;
    std::vector<Source*> sources_;
    struct Listener {
        float pos[3] = {0, 0, 0}, vel[3] = {0, 0, 0};
        float front[3] = {0, 0, 1}, top[3] = {0, 1, 0};
        float distanceFactor = 1.0f, doppler = 1.0f;
        bool dirty = false;
    } listener_;
    float rolloff_ = 1.0f;
    bool rolloffDirty_ = false;
};

// One OpenAL buffer holding PCM data; made on the first SetData.
class Buffer {
public:
    Buffer();
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    bool SetData(const PcmFormat& f, const void* data, size_t bytes);
    uint32_t Id() const { return id_; }

private:
    uint32_t id_ = 0;
};

// A voice of the device. Positional sources are placed in 3D (mono data
// only); the others play at the listener: stereo data straight to the two
// outputs, mono data panned (at the centre about 4.5 dB below full in each
// output; callers wanting full level in both give stereo data).
class Source {
public:
    Source(Device& device, bool positional);
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool Valid() const { return id_ != 0; }
    bool Positional() const { return positional_; }

    void SetVolume(int32_t mB);
    // -10000 (left) .. 10000 (right) for non-positional sources.
    void SetPan(int32_t pan);
    void SetPitch(float pitch);
    void SetLooping(bool loop);

    // Whole-buffer playback.
    void AttachBuffer(const Buffer& b);
    void Play();
    void Stop();  // keeps the position for the next Play
    void Pause();
    bool Playing() const;
    void SetByteOffset(uint32_t offset);
    uint32_t ByteOffset() const;

    // Queue playback: blocks queued in order, taken back once played.
    void Queue(const Buffer& b);
    int QueuedCount() const;
    int ProcessedCount() const;
    uint32_t Unqueue();  // id of the oldest processed buffer, 0 if none
    void UnqueueAll();   // stops the source first and rewinds it to its initial state

    // 3D; held until Device::Commit3D when `deferred`.
    void SetPosition(float x, float y, float z, bool deferred);
    void SetVelocity(float x, float y, float z, bool deferred);
    void SetDistances(float minDistance, float maxDistance, bool deferred);

private:
    friend class Device;
    friend void PlayTogether(Source&, Source&);
    friend void PauseTogether(Source&, Source&);
    void Apply3D();
    Device& device_;
    uint32_t id_ = 0;
    bool positional_;
    float pos_[3] = {0, 0, 0}, vel_[3] = {0, 0, 0};
    float minDist_ = 1.0f, maxDist_ = 1e9f;
    bool dirty3D_ = false;
    std::mutex lock_;
};

// Starts (or pauses) two sources in the same mixing step.
void PlayTogether(Source& a, Source& b);
void PauseTogether(Source& a, Source& b);

// A capture device recording PCM into its own ring.
class Capture {
public:
    // Null when no capture device opens. `ringBytes` is the capture ring.
    static std::unique_ptr<Capture> Open(const char* name, const PcmFormat& f, uint32_t ringBytes);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    void Start();
    void Stop();
    // Whole sample frames captured and not yet taken.
    uint32_t AvailableFrames() const;
    // Takes exactly `frames` frames (they must be available).
    void Take(void* dst, uint32_t frames);
    const PcmFormat& Format() const { return format_; }

private:
    Capture() = default;
    void* device_ = nullptr;
    PcmFormat format_;
};

// The last OpenAL error as text ("AL_INVALID_VALUE" ...), for failure boxes.
const char* LastErrorName(int* code);

}  // namespace audio
