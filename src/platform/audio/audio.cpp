/*
 * Plays, mixes and records PCM sound through OpenAL Soft. A Device owns the output and its context
 * and must outlive its Sources, which hold a reference to it and register themselves in its list.
 * A Buffer holds samples that a Source plays whole or as one block of a queue. The 3D setters
 * store a value and mark it dirty; it goes to OpenAL at once or, when deferred, with the next
 * Commit3D. A Source that got no voice keeps id 0, and its methods then leave OpenAL alone.
 */
#include "platform/audio/audio.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

ALCdevice* Dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* Ctx(void* p) { return static_cast<ALCcontext*>(p); }

// Expects a format that passed Playable, as SetData and Capture::Open make sure: any channel count
// but 1 is taken as stereo, and any width but 8 as 16 bits.
ALenum AlFormat(const PcmFormat& f) {
    if (f.channels == 1) return f.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return f.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// Sound travels 343.3 m/s; the distance factor says how many metres one unit is.
constexpr float kSpeedOfSound = 343.3f;

}  // namespace

// Dividing by 2000 turns hundredths of a decibel into the exponent of an amplitude ratio: -2000
// gives 0.1 and -600 about 0.5. The lower cut is needed for real silence, since the formula would
// still give 0.00001 at -10000. Volumes above 0 do not amplify.
float GainFromMillibels(int32_t mB) {
    if (mB <= -10000) return 0.0f;
    if (mB >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, mB / 2000.0));
}

const char* LastErrorName(int* code) {
    // Reading the error also clears it, so a second call reports AL_NO_ERROR. Call this straight
    // after the failure.
    ALenum e = alGetError();
    if (code) *code = e;
    switch (e) {
        case AL_NO_ERROR:
            return "AL_NO_ERROR";
        case AL_INVALID_NAME:
            return "AL_INVALID_NAME";
        case AL_INVALID_ENUM:
            return "AL_INVALID_ENUM";
        case AL_INVALID_VALUE:
            return "AL_INVALID_VALUE";
        case AL_INVALID_OPERATION:
            return "AL_INVALID_OPERATION";
        case AL_OUT_OF_MEMORY:
            return "AL_OUT_OF_MEMORY";
        default:
            return "AL_UNKNOWN_ERROR";
    }
}

// ---------------------------------------------------------------- Device

bool Device::CreateContext(const int* extraAttrs) {
    std::vector<ALCint> attrs;
    // The attributes are key and value pairs ended by a zero key. Only the key is tested, because
    // a value may itself be 0, as ALC_FALSE is. The terminator is not copied; the block appended
    // below brings its own.
    for (const int* a = extraAttrs; a && *a; a += 2) {
        attrs.push_back(a[0]);
        attrs.push_back(a[1]);
    }
    // Every loaded sound keeps its own voice, so ask for many.
    attrs.insert(attrs.end(), {ALC_MONO_SOURCES, 1024, ALC_STEREO_SOURCES, 64, 0});
    ALCcontext* ctx = alcCreateContext(Dev(device_), attrs.data());
    if (!ctx) return false;
    context_ = ctx;
    alcMakeContextCurrent(ctx);
    // The requested source counts are only hints, so the real numbers are read back from the
    // device.
    ALCint mono = 0, stereo = 0;
    alcGetIntegerv(Dev(device_), ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(Dev(device_), ALC_STEREO_SOURCES, 1, &stereo);
    maxSources_ = mono + stereo;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alSpeedOfSound(kSpeedOfSound);
    // Drops any error left by the setup, so that a later check does not take it for its own.
    alGetError();
    return true;
}

std::unique_ptr<Device> Device::Open(const char* name) {
    ALCdevice* d = alcOpenDevice(name && *name ? name : nullptr);
    if (!d) return nullptr;
    // From here the Device owns d, so an early return closes it through the destructor.
    std::unique_ptr<Device> dev(new Device);
    dev->device_ = d;
    if (!dev->CreateContext(nullptr)) return nullptr;
    ALCint rate = 0;
    alcGetIntegerv(d, ALC_FREQUENCY, 1, &rate);
    if (rate > 0) dev->rate_ = rate;
    return dev;
}

std::vector<std::string> Device::OutputNames() {
    // A list of names, each ended by a zero, the list by a second zero.
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    const ALCchar* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    std::vector<std::string> names;
    // For "A", zero, "B", zero, zero the step of strlen + 1 passes each terminator, giving "A" and
    // "B" and stopping at the empty string. A null list gives no names.
    for (const ALCchar* n = list; n && *n; n += std::strlen(n) + 1) names.emplace_back(n);
    return names;
}

std::unique_ptr<Device> Device::OpenLoopback(int rate, int channels) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    ALCdevice* d = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!d) return nullptr;
    std::unique_ptr<Device> dev(new Device);
    dev->device_ = d;
    dev->loopback_ = true;
    dev->rate_ = rate;
    dev->channels_ = channels;
    ALCenum chans = channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT;
    // The context attributes below ask for this same format, so support is checked before the
    // context is made.
    if (!alcIsRenderFormatSupportedSOFT(d, rate, chans, ALC_FLOAT_SOFT)) return nullptr;
    // No head-related filters and no output limiter: what is rendered is the
    // plain mix, so it can be measured.
    const int attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                         chans,
                         ALC_FORMAT_TYPE_SOFT,
                         ALC_FLOAT_SOFT,
                         ALC_FREQUENCY,
                         rate,
                         ALC_HRTF_SOFT,
                         ALC_FALSE,
                         ALC_OUTPUT_LIMITER_SOFT,
                         ALC_FALSE,
                         0};
    if (!dev->CreateContext(attrs)) return nullptr;
    return dev;
}

Device::~Device() {
    // The order matters: a context has to stop being current before it is destroyed, and a device
    // can be closed only once its contexts are gone.
    if (context_) {
        if (alcGetCurrentContext() == Ctx(context_)) alcMakeContextCurrent(nullptr);
        alcDestroyContext(Ctx(context_));
    }
    if (device_) alcCloseDevice(Dev(device_));
}

void Device::Render(float* out, int frames) {
    if (!loopback_ || frames <= 0) return;
    alcRenderSamplesSOFT(Dev(device_), out, frames);
}

std::vector<float> Device::Render(int frames) {
    // 480 stereo frames give 960 floats. A negative count gives an empty vector, and a device that
    // is not a loopback returns zeros, because the inner Render leaves the data untouched.
    std::vector<float> v(static_cast<size_t>(std::max(frames, 0)) * channels_);
    Render(v.data(), frames);
    return v;
}

void Device::Register(Source* s) {
    std::lock_guard<std::mutex> g(sourcesLock_);
    sources_.push_back(s);
}

void Device::Unregister(Source* s) {
    std::lock_guard<std::mutex> g(sourcesLock_);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

void Device::SetListenerPosition(float x, float y, float z, bool deferred) {
    listener_.pos[0] = x, listener_.pos[1] = y, listener_.pos[2] = z;
    listener_.dirty = true;
    if (!deferred) ApplyListener();
}

void Device::SetListenerVelocity(float x, float y, float z, bool deferred) {
    listener_.vel[0] = x, listener_.vel[1] = y, listener_.vel[2] = z;
    listener_.dirty = true;
    if (!deferred) ApplyListener();
}

void Device::SetListenerOrientation(const float front[3], const float top[3], bool deferred) {
    std::memcpy(listener_.front, front, sizeof listener_.front);
    std::memcpy(listener_.top, top, sizeof listener_.top);
    listener_.dirty = true;
    if (!deferred) ApplyListener();
}

void Device::SetDistanceFactor(float metresPerUnit, bool deferred) {
    // ApplyListener divides by this factor, so zero and negative values are replaced by 1.
    listener_.distanceFactor = metresPerUnit > 0 ? metresPerUnit : 1.0f;
    listener_.dirty = true;
    if (!deferred) ApplyListener();
}

void Device::SetDopplerFactor(float factor, bool deferred) {
    listener_.doppler = factor;
    listener_.dirty = true;
    if (!deferred) ApplyListener();
}

// OpenAL keeps rolloff per source, not on the listener, hence the separate dirty flag. A Source
// constructed while a deferred change is pending already starts with the new value, as its
// constructor reads rolloff_.
void Device::SetRolloffFactor(float factor, bool deferred) {
    rolloff_ = factor;
    rolloffDirty_ = true;
    if (!deferred) ApplyRolloff();
}

void Device::ApplyListener() {
    if (!listener_.dirty) return;
    listener_.dirty = false;
    const auto& l = listener_;
    // OpenAL looks along negative z, so (1, 2, 3) is passed as (1, 2, -3). Velocity and both
    // orientation vectors must be flipped the same way, or Doppler shift and left and right would
    // not match the positions.
    alListener3f(AL_POSITION, l.pos[0], l.pos[1], -l.pos[2]);
    alListener3f(AL_VELOCITY, l.vel[0], l.vel[1], -l.vel[2]);
    const float ori[6] = {l.front[0], l.front[1], -l.front[2], l.top[0], l.top[1], -l.top[2]};
    alListenerfv(AL_ORIENTATION, ori);
    // Positions stay in program units, so the speed of sound is converted instead: at 0.5 metres
    // per unit it becomes 686.6 units per second.
    alSpeedOfSound(kSpeedOfSound / l.distanceFactor);
    alDopplerFactor(l.doppler);
}

void Device::ApplyRolloff() {
    if (!rolloffDirty_) return;
    rolloffDirty_ = false;
    std::lock_guard<std::mutex> g(sourcesLock_);
    // Non-positional sources must keep the rolloff of 0 set in their constructor, or distance
    // would start to affect them.
    for (Source* s : sources_)
        if (s->positional_) alSourcef(s->id_, AL_ROLLOFF_FACTOR, rolloff_);
}

// Between the defer and process calls OpenAL holds the changes back, so no mix hears a moved
// listener with sources still at their old places. ApplyRolloff takes sourcesLock_ itself and the
// mutex is not recursive, so it has to run before the block that locks it. The lock order is
// sourcesLock_ first, then each source's lock_.
void Device::Commit3D() {
    alDeferUpdatesSOFT();
    ApplyListener();
    ApplyRolloff();
    {
        std::lock_guard<std::mutex> g(sourcesLock_);
        for (Source* s : sources_) s->Apply3D();
    }
    alProcessUpdatesSOFT();
}

// ---------------------------------------------------------------- Buffer

Buffer::Buffer() = default;

// OpenAL refuses to delete a buffer that a source still uses, so sources have to let go of it
// first, through UnqueueAll or their own destruction.
Buffer::~Buffer() {
    if (id_) {
        ALuint id = id_;
        alDeleteBuffers(1, &id);
    }
}

bool Buffer::SetData(const PcmFormat& f, const void* data, size_t bytes) {
    if (!f.Playable()) return false;
    // Clears older errors, so that the check after alGenBuffers sees only its own.
    alGetError();
    if (!id_) {
        ALuint id = 0;
        alGenBuffers(1, &id);
        if (alGetError() != AL_NO_ERROR) return false;
        id_ = id;
    }
    // Cuts a trailing partial frame: 16-bit stereo has 4 bytes a frame, so 1003 bytes become 1000.
    // Playable has already ruled out a block size of 0.
    bytes -= bytes % static_cast<size_t>(f.BlockAlign());
    alGetError();
    alBufferData(id_, AlFormat(f), data, static_cast<ALsizei>(bytes), f.rate);
    return alGetError() == AL_NO_ERROR;
}

// ---------------------------------------------------------------- Source

Source::Source(Device& device, bool positional) : device_(device), positional_(positional) {
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    // When no voice is left, id_ stays 0, Valid() is false and the source is never registered.
    if (alGetError() != AL_NO_ERROR) return;
    id_ = id;
    if (positional) {
        alSourcei(id, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(id, AL_REFERENCE_DISTANCE, minDist_);
        alSourcef(id, AL_MAX_DISTANCE, maxDist_);
        alSourcef(id, AL_ROLLOFF_FACTOR, device.RolloffFactor());
    } else {
        // At the listener, no distance attenuation; stereo data goes
        // straight to the left and right outputs.
        alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
        if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(id, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        alSource3f(id, AL_POSITION, 0, 0, 0);
        alSourcef(id, AL_ROLLOFF_FACTOR, 0.0f);
    }
    // Registration comes last, because from then on Commit3D and ApplyRolloff may use the voice.
    device.Register(this);
}

Source::~Source() {
    if (!id_) return;
    // Leaving the list comes first: it waits for any loop holding sourcesLock_, and afterwards
    // none can reach this source while its voice is being deleted.
    device_.Unregister(this);
    ALuint id = id_;
    alSourceStop(id);
    // Detaching frees the buffers from this source, so that their owners can delete them.
    alSourcei(id, AL_BUFFER, 0);
    alDeleteSources(1, &id);
}

void Source::SetVolume(int32_t mB) {
    if (id_) alSourcef(id_, AL_GAIN, GainFromMillibels(mB));
}

void Source::SetPan(int32_t pan) {
    if (!id_ || positional_) return;
    // Placed on the unit circle around the listener: -10000 far left,
    // 10000 far right. This pans mono data; stereo data plays unpanned.
    double a = std::clamp(pan, -10000, 10000) / 10000.0 * (M_PI / 2);
    // Pan 5000 gives an angle of 45 degrees and the position (0.71, 0, -0.71), ahead and to the
    // right. The distance stays 1, so only the direction changes.
    alSource3f(id_, AL_POSITION, static_cast<float>(std::sin(a)), 0.0f, static_cast<float>(-std::cos(a)));
}

void Source::SetPitch(float pitch) {
    // Pitch has to stay above zero, so 0 and negative values become 0.0001.
    if (id_) alSourcef(id_, AL_PITCH, std::max(pitch, 0.0001f));
}

void Source::SetLooping(bool loop) {
    if (id_) alSourcei(id_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// OpenAL rejects a new buffer while the source is playing or paused. Stop only pauses, so follow
// it with SetByteOffset(0), which rewinds, before attaching another one.
void Source::AttachBuffer(const Buffer& b) {
    if (id_) alSourcei(id_, AL_BUFFER, static_cast<ALint>(b.Id()));
}

void Source::Play() {
    if (id_) alSourcePlay(id_);
}

void Source::Stop() {
    if (!id_) return;
    // A stopped DirectSound-style buffer resumes where it stopped.
    ALint state = 0;
    alGetSourcei(id_, AL_SOURCE_STATE, &state);
    // Pausing keeps the offset, which a real OpenAL stop would lose. A source that has played to
    // its end is left alone, and the next Play begins at the start.
    if (state == AL_PLAYING) alSourcePause(id_);
}

void Source::Pause() {
    if (id_) alSourcePause(id_);
}

bool Source::Playing() const {
    if (!id_) return false;
    ALint state = 0;
    alGetSourcei(id_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void Source::SetByteOffset(uint32_t offset) {
    if (!id_) return;
    ALint state = 0;
    alGetSourcei(id_, AL_SOURCE_STATE, &state);
    // Rewinding would end playback, so a playing source takes the other path and jumps to offset 0
    // while it goes on playing.
    if (offset == 0 && state != AL_PLAYING) {
        alSourceRewind(id_);  // back to the initial state, position 0
        return;
    }
    alSourcei(id_, AL_BYTE_OFFSET, static_cast<ALint>(offset));
}

uint32_t Source::ByteOffset() const {
    if (!id_) return 0;
    ALint off = 0;
    alGetSourcei(id_, AL_BYTE_OFFSET, &off);
    return off > 0 ? static_cast<uint32_t>(off) : 0;
}

// Only the id is handed over, so the Buffer must stay alive until its block has been unqueued.
void Source::Queue(const Buffer& b) {
    if (!id_) return;
    ALuint id = b.Id();
    alSourceQueueBuffers(id_, 1, &id);
}

int Source::QueuedCount() const {
    ALint n = 0;
    if (id_) alGetSourcei(id_, AL_BUFFERS_QUEUED, &n);
    return n;
}

int Source::ProcessedCount() const {
    ALint n = 0;
    if (id_) alGetSourcei(id_, AL_BUFFERS_PROCESSED, &n);
    return n;
}

uint32_t Source::Unqueue() {
    // Asking OpenAL to unqueue with nothing processed is an error, so that case is answered here.
    // Real buffer ids are never 0, which leaves 0 free to mean none.
    if (!id_ || ProcessedCount() <= 0) return 0;
    ALuint id = 0;
    alSourceUnqueueBuffers(id_, 1, &id);
    return id;
}

void Source::UnqueueAll() {
    if (!id_) return;
    // The source must be stopped first, as OpenAL does not let the buffer of a playing one change.
    // Setting buffer 0 then drops the whole queue in one call.
    alSourceStop(id_);
    alSourcei(id_, AL_BUFFER, 0);
    // Back to the initial state: a stopped source counts every buffer queued
    // on it afterwards as processed at once, so a streamer refilling what
    // was "processed" would go round without end.
    alSourceRewind(id_);
}

// The braces release lock_ before Apply3D takes it again; holding it across the call would
// deadlock, as the mutex is not recursive. The other two 3D setters follow the same pattern.
void Source::SetPosition(float x, float y, float z, bool deferred) {
    {
        std::lock_guard<std::mutex> g(lock_);
        pos_[0] = x, pos_[1] = y, pos_[2] = z;
        dirty3D_ = true;
    }
    if (!deferred) Apply3D();
}

void Source::SetVelocity(float x, float y, float z, bool deferred) {
    {
        std::lock_guard<std::mutex> g(lock_);
        vel_[0] = x, vel_[1] = y, vel_[2] = z;
        dirty3D_ = true;
    }
    if (!deferred) Apply3D();
}

void Source::SetDistances(float minDistance, float maxDistance, bool deferred) {
    {
        std::lock_guard<std::mutex> g(lock_);
        minDist_ = minDistance, maxDist_ = maxDistance;
        dirty3D_ = true;
    }
    if (!deferred) Apply3D();
}

void Source::Apply3D() {
    std::lock_guard<std::mutex> g(lock_);
    // For a non-positional source the stored values never reach OpenAL, so SetPosition cannot undo
    // the placement made by SetPan.
    if (!dirty3D_ || !id_ || !positional_) return;
    dirty3D_ = false;
    alSource3f(id_, AL_POSITION, pos_[0], pos_[1], -pos_[2]);
    alSource3f(id_, AL_VELOCITY, vel_[0], vel_[1], -vel_[2]);
    alSourcef(id_, AL_REFERENCE_DISTANCE, minDist_);
    alSourcef(id_, AL_MAX_DISTANCE, maxDist_);
}

// If either source has no voice, neither one starts, so a pair is never heard half.
void PlayTogether(Source& a, Source& b) {
    if (!a.id_ || !b.id_) return;
    const ALuint ids[2] = {a.id_, b.id_};
    alSourcePlayv(2, ids);
}

void PauseTogether(Source& a, Source& b) {
    if (!a.id_ || !b.id_) return;
    const ALuint ids[2] = {a.id_, b.id_};
    alSourcePausev(2, ids);
}

// ---------------------------------------------------------------- Capture

std::unique_ptr<Capture> Capture::Open(const char* name, const PcmFormat& f, uint32_t ringBytes) {
    if (!f.Playable()) return nullptr;
    // OpenAL sizes the capture ring in frames: 32000 bytes of 16-bit mono make 16000 frames. Bytes
    // beyond the last whole frame are dropped.
    uint32_t frames = ringBytes / static_cast<uint32_t>(f.BlockAlign());
    ALCdevice* d = alcCaptureOpenDevice(name && *name ? name : nullptr, static_cast<ALCuint>(f.rate),
                                        AlFormat(f), static_cast<ALCsizei>(frames));
    if (!d) return nullptr;
    std::unique_ptr<Capture> c(new Capture);
    c->device_ = d;
    c->format_ = f;
    return c;
}

Capture::~Capture() {
    if (device_) {
        alcCaptureStop(Dev(device_));
        alcCaptureCloseDevice(Dev(device_));
    }
}

void Capture::Start() { alcCaptureStart(Dev(device_)); }
void Capture::Stop() { alcCaptureStop(Dev(device_)); }

uint32_t Capture::AvailableFrames() const {
    ALCint n = 0;
    alcGetIntegerv(Dev(device_), ALC_CAPTURE_SAMPLES, 1, &n);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// dst needs room for frames times BlockAlign bytes, so 160 frames of 16-bit mono take 320. OpenAL
// treats a request for more than AvailableFrames as an error.
void Capture::Take(void* dst, uint32_t frames) {
    alcCaptureSamples(Dev(device_), dst, static_cast<ALCsizei>(frames));
}

}  // namespace audio
