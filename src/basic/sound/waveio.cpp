/*
 * Puts a DirectSound-like interface, with its flags and its volumes in hundredths of a decibel,
 * over the software audio device. CWaveIO opens the device, keeps the lists of playback and
 * capture buffers and adds a volume and pan per level to each playback buffer's own.
 * CWaveOutBuf::Init puts the buffer on the list and creates its source on the device, so the
 * device must be open first; ReleaseDevice undoes both. CWOBStatic loads a whole sound file into
 * such a buffer, while streamers build on the same base class and refill theirs from a thread.
 */
#include "basic/sound/waveio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basic/core/error.h"
#include "basic/sound/soundstream.h"

CWaveIO* WaveIO = nullptr;

namespace {

constexpr const char* kWaveioSourceName = "_basic/waveio";

// Callers go on as if the call had succeeded, so this must not return. The expression is only text
// for the report and the final message.
[[noreturn]] void SoundCallFailed(const char* expression, unsigned line) {
    int code = 0;
    const char* name = audio::LastErrorName(&code);
    ReportDirectXFailure(-1, name, "the sound device refused the call", expression, kWaveioSourceName, line);
    FatalErrorF("%s failed", expression);
}

audio::PcmFormat ToPcm(const WaveFormat& f) {
    audio::PcmFormat p;
    p.channels = f.Channels;
    p.rate = static_cast<int>(f.SamplesPerSec);
    p.bits = f.BitsPerSample;
    return p;
}

}  // namespace

// Widens mono samples to stereo frames; bit 1 of `channels` fills the left side, bit 2 the right.
// Four bytes of 16-bit data are two frames and give eight bytes out, the second frame's left
// sample at byte 4 and its right at byte 6. An odd last byte of 16-bit data is dropped.
std::vector<uint8_t> UpmixSamples(const uint8_t* mono, size_t bytes, int bits, int channels) {
    size_t width = bits == 8 ? 1 : 2;
    size_t frames = bytes / width;
    // The unused side is silence (128 for 8-bit data).
    std::vector<uint8_t> out(frames * width * 2, bits == 8 ? 0x80 : 0);
    for (size_t i = 0; i < frames; ++i) {
        if (channels & 1) std::memcpy(&out[2 * i * width], mono + i * width, width);
        if (channels & 2) std::memcpy(&out[(2 * i + 1) * width], mono + i * width, width);
    }
    return out;
}

// ---------------------------------------------------------------- CWaveIO

bool CWaveIO::Init(void* /*window*/, const char* device, const WaveFormat& /*primary*/) {
    LogPrint("initializing CWaveIO");
    // The lists are emptied without releasing what is on them, so this must run before the first
    // buffer is initialized.
    OutBufs = {};
    InBufs = {};
    return Start(audio::Device::Open(device));
}

bool CWaveIO::InitLoopback(int rate) {
    LogPrint("initializing CWaveIO");
    OutBufs = {};
    InBufs = {};
    return Start(audio::Device::OpenLoopback(rate));
}

bool CWaveIO::Start(std::unique_ptr<audio::Device> device) {
    if (!device) {
        LogPrint("no sound device opened: sound is off");
        return false;
    }
    device_ = std::move(device);
    // Mixing is all in software here; a device with fewer than ten voices
    // is treated like one without 3D hardware.
    SoftwareOnly = device_->MaxSources() < 10;
    // Positions, velocities and distances set on 3D buffers from now on wait for
    // CommitDeferredSettings.
    ApplyMode = DS3D_DEFERRED;
    return true;
}

// The same name gives the same 16 bytes on every run, so an id can be stored and compared later.
// Each hash is written low byte first, whatever the machine's byte order.
std::array<uint8_t, 16> SoundDeviceId(const std::string& name) {
    // Two 64-bit FNV-1a hashes of the name from different starting values.
    std::array<uint8_t, 16> id{};
    const uint64_t starts[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (int half = 0; half < 2; ++half) {
        uint64_t h = starts[half];
        for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ull;
        for (int i = 0; i < 8; ++i) id[size_t(half * 8 + i)] = uint8_t(h >> (8 * i));
    }
    // An all-zero id means "no device asked for" in ChooseSoundDevice, so no name may produce it.
    if (std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0; })) id[0] = 1;
    return id;
}

// Returns the listed name whose id equals `driver`. An empty string stands for the default device,
// both when `driver` is all zero and when nothing matches. The loop runs on after a match so that
// the log shows the id of every device.
std::string ChooseSoundDevice(const uint8_t (&driver)[16], const std::vector<std::string>& listed) {
    auto hex = [](const std::array<uint8_t, 16>& id) {
        std::string s = "{";
        char b[4];
        for (uint8_t v : id) std::snprintf(b, sizeof b, " %02X", v), s += b;
        return s + " }";
    };
    std::string chosen;
    bool found = false;
    for (const std::string& name : listed) {
        const std::array<uint8_t, 16> id = SoundDeviceId(name);
        LogPrint("sound device \"%s\": Driver %s", name.c_str(), hex(id).c_str());
        if (!found && std::equal(id.begin(), id.end(), driver)) chosen = name, found = true;
    }
    const bool zero = std::all_of(std::begin(driver), std::end(driver), [](uint8_t b) { return b == 0; });
    if (!zero && !found) {
        std::array<uint8_t, 16> asked;
        std::copy(std::begin(driver), std::end(driver), asked.begin());
        LogPrint("no sound device has the Driver %s: the default device is used", hex(asked).c_str());
    }
    return chosen;
}

CWaveIO::~CWaveIO() {
    // Buffers still alive lose their device side (threads ended, voices
    // released) and leave the lists; the objects stay with their owners,
    // who delete them as always.
    while (InBufs.Head) InBufs.Head->ReleaseDevice();
    while (OutBufs.Head) OutBufs.Head->ReleaseDevice();
    // The device goes last because the sources released above were created on it. Those loops end
    // only because each ReleaseDevice takes its buffer off the list.
    device_.reset();
}

// Adds the level's volume to the buffer's own and keeps the sum within -10000..0: -3000 with a
// level at -800 gives -3800, and -9000 with -2000 stops at -10000. A level out of range adds
// nothing.
int32_t CWaveIO::LevelledVolume(int32_t offset, uint32_t level) const {
    int64_t v = offset + (level < kWaveLevels ? LevelVolume[level] : 0);
    return static_cast<int32_t>(std::clamp<int64_t>(v, -10000, 0));
}

int32_t CWaveIO::LevelledPan(int32_t offset, uint32_t level) const {
    int64_t v = offset + (level < kWaveLevels ? LevelPan[level] : 0);
    return static_cast<int32_t>(std::clamp<int64_t>(v, -10000, 10000));
}

void CWaveIO::SetLevel(int32_t volume, uint32_t level) {
    if (level >= kWaveLevels || LevelVolume[level] == volume) return;
    LevelVolume[level] = volume;
    // Buffers hold only their own offset, so those on this level must work out their sum again.
    for (CWaveOutBuf* b = OutBufs.Head; b; b = b->Next)
        if (b->Level == level) b->ApplyVolume();
}

WaveFormat CWaveIO::RenderFormat() const {
    if (!device_) return MakePcmFormat(2, 44100, 16);
    return MakePcmFormat(static_cast<uint16_t>(device_->Channels()), static_cast<uint32_t>(device_->Rate()),
                         16);
}

// Works on a loopback device only. Returns false when a write fails, with the earlier pieces
// already appended.
bool CWaveIO::RenderTo(CWaveWriter& writer, uint32_t frames) {
    if (!device_ || !device_->IsLoopback()) return false;
    const int channels = device_->Channels();
    std::vector<float> mix;
    std::vector<uint8_t> pcm;
    while (frames) {
        // Renders in pieces to bound the memory: 10000 frames go as 4096, 4096 and 1808.
        uint32_t n = std::min<uint32_t>(frames, 4096);
        mix.resize(static_cast<size_t>(n) * channels);
        device_->Render(mix.data(), static_cast<int>(n));
        pcm.resize(mix.size() * 2);
        for (size_t i = 0; i < mix.size(); ++i) {
            // Clamping before scaling keeps the result within -32767..32767, so the cast to 16
            // bits cannot wrap.
            float v = std::clamp(mix[i], -1.0f, 1.0f) * 32767.0f;
            PutLE16(&pcm[2 * i], static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
        }
        if (!writer.Append(pcm.data(), static_cast<uint32_t>(pcm.size()))) return false;
        frames -= n;
    }
    return true;
}

void CWaveIO::CommitDeferredSettings() {
    if (device_) device_->Commit3D();
}

// ---------------------------------------------------------------- CWaveOutBuf

bool CWaveOutBuf::Init(CWaveIO* io, const WaveFormat& format, uint32_t size, uint32_t flags) {
    WaveIO = io;
    auto& list = io->OutBufs;
    Next = nullptr;
    if (list.Tail)
        list.Tail->Next = this;
    else
        list.Head = this;
    list.Tail = this;
    ++list.Count;
    // The buffer is already on the list here, so after a failure it stays there until
    // ReleaseDevice or the destructor takes it off.
    if (!CreateBuffer(format, size, flags)) return false;
    // An offset set before Init is lost, while Level is kept and counts in the volume applied
    // next.
    Volume = 0;
    ApplyVolume();
    if (Flags & DSBCAPS_CTRLPAN) {
        Pan = 0;
        ApplyPan();
    }
    return true;
}

bool CWaveOutBuf::CreateBuffer(const WaveFormat& format, uint32_t size, uint32_t flags) {
    // The source goes before the data attached to it.
    Src.reset();
    Data.reset();
    Flags = flags | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    if (WaveIO->SoftwareOnly)
        Flags = (Flags & ~(DSBCAPS_LOCHARDWARE | DSBCAPS_LOCDEFER)) | DSBCAPS_LOCSOFTWARE;
    if (Flags & DSBCAPS_CTRLPOSITIONNOTIFY) Flags |= DSBCAPS_GETCURRENTPOSITION2;
    Format = format;
    Size = size;
    if (!ToPcm(format).Playable()) {
        LogPrint("sound buffer: unsupported format (%u channels, %u bits, %u Hz)", format.Channels,
                 format.BitsPerSample, format.SamplesPerSec);
        return false;
    }
    SrcRight.reset();
    DataRight.reset();
    Src = std::make_unique<audio::Source>(*WaveIO->Device(), (Flags & DSBCAPS_CTRL3D) != 0);
    if (!Src->Valid()) SoundCallFailed("WaveIO->DSound->CreateSoundBuffer(&dsbd, &B, NULL)", __LINE__);
    // PanPair reads Flags, Format and Streaming, so all three must be set by now; a streamer sets
    // Streaming before it calls Init.
    if (PanPair()) {
        SrcRight = std::make_unique<audio::Source>(*WaveIO->Device(), false);
        if (!SrcRight->Valid())
            SoundCallFailed("WaveIO->DSound->CreateSoundBuffer(&dsbd, &B, NULL)", __LINE__);
    }
    if (Flags & DSBCAPS_CTRL3D) Src->SetDistances(1.0f, 1e9f, WaveIO->ApplyMode == DS3D_DEFERRED);
    return true;
}

void CWaveOutBuf::Unlink() {
    // A null WaveIO means the buffer is on no list, which makes a second release harmless.
    if (!WaveIO) return;
    UnlinkBuffer(WaveIO->OutBufs, this);
    WaveIO = nullptr;
}

// May run twice, once by an explicit call and again from the destructor. Sources are dropped
// before their data, and the list is left last because Unlink clears WaveIO.
void CWaveOutBuf::ReleaseDevice() {
    if (Src) Src->Stop();
    WantPlaying = false;
    SrcRight.reset();
    DataRight.reset();
    Src.reset();
    Data.reset();
    Unlink();
}

// A derived part is already gone here, so a class with a thread must end it in its own destructor.
CWaveOutBuf::~CWaveOutBuf() { CWaveOutBuf::ReleaseDevice(); }

void CWaveOutBuf::SetLevel(uint32_t level) {
    if (level >= kWaveLevels) return;
    Level = level;
    ApplyVolume();
    ApplyPan();
}

void CWaveOutBuf::SetVolume(int32_t offset) {
    Volume = offset;
    ApplyVolume();
}

void CWaveOutBuf::SetPan(int32_t offset) {
    if (!(Flags & DSBCAPS_CTRLPAN)) return;
    Pan = offset;
    ApplyPan();
}

void CWaveOutBuf::ApplyVolume() {
    if (!Src || !WaveIO) return;
    int32_t v = WaveIO->LevelledVolume(Volume, Level);
    if (!SrcRight) {
        Src->SetVolume(v);
        return;
    }
    // Pan attenuates the other side by its amount, in hundredths of a
    // decibel on top of the volume.
    int32_t pan = WaveIO->LevelledPan(Pan, Level);
    // Src carries the left side and SrcRight the right. With v = -500, a pan of 2000 gives left
    // -2500 and right -500; a pan of -2000 gives the reverse.
    Src->SetVolume(std::max(v - std::max(pan, 0), -10000));
    SrcRight->SetVolume(std::max(v + std::min(pan, 0), -10000));
}

void CWaveOutBuf::ApplyPan() {
    if (!Src || !WaveIO || !(Flags & DSBCAPS_CTRLPAN)) return;
    // A pair has no pan of its own: its pan is a difference in volume, so the volumes are set
    // again.
    if (SrcRight)
        ApplyVolume();
    else
        Src->SetPan(WaveIO->LevelledPan(Pan, Level));
}

void CWaveOutBuf::Play(uint32_t playFlags) {
    if (!Src) return;
    // Streamers read this to restart a source whose queue ran dry.
    WantPlaying = true;
    // A streamer goes on by refilling its queue, so its source is not set to loop.
    if (!Streaming) Src->SetLooping((playFlags & DSBPLAY_LOOPING) != 0);
    if (SrcRight) {
        SrcRight->SetLooping((playFlags & DSBPLAY_LOOPING) != 0);
        if (!Src->Playing()) audio::PlayTogether(*Src, *SrcRight);
        return;
    }
    // A sound already playing is not started over; only its looping may have changed.
    if (!Src->Playing()) Src->Play();
}

void CWaveOutBuf::Stop() {
    // Cleared before the source stops, so that a streamer's thread does not take the stop for a
    // dry queue and start it again.
    WantPlaying = false;
    if (Src && SrcRight)
        audio::PauseTogether(*Src, *SrcRight);
    else if (Src)
        Src->Stop();
}

bool CWaveOutBuf::IsPlaying() const { return Src && Src->Playing(); }

// Mono without 3D is sent to the device as stereo; 3D mono stays mono so that it can be placed in
// space.
bool CWaveOutBuf::Upmix() const { return Format.Channels == 1 && !(Flags & DSBCAPS_CTRL3D); }

// True for mono with pan control that is not streamed: it gets one source for each side.
bool CWaveOutBuf::PanPair() const { return Upmix() && (Flags & DSBCAPS_CTRLPAN) && !Streaming; }

uint32_t CWaveOutBuf::PlayPosition() const {
    if (!Src) return 0;
    uint32_t p = Src->ByteOffset();
    // Callers count bytes of the original format, but widened data is twice as long: device byte
    // 2000 is byte 1000 here.
    return Upmix() ? p / 2 : p;
}

void CWaveOutBuf::SetPlayPosition(uint32_t bytes) {
    if (!Src || Streaming) return;
    Src->SetByteOffset(Upmix() ? bytes * 2 : bytes);
    // SrcRight exists only for widened mono, so its offset is always doubled.
    if (SrcRight) SrcRight->SetByteOffset(bytes * 2);
}

void CWaveOutBuf::SetFrequency(uint32_t hz) {
    if (!Src || !(Flags & DSBCAPS_CTRLFREQUENCY) || Format.SamplesPerSec == 0) return;
    hz = std::clamp<uint32_t>(hz, 100, 100000);
    // The device takes a factor, not a rate: 44100 Hz on a 22050 Hz sound gives 2.0. Both sides
    // need the same factor or they drift apart.
    Src->SetPitch(static_cast<float>(hz) / static_cast<float>(Format.SamplesPerSec));
    if (SrcRight) SrcRight->SetPitch(static_cast<float>(hz) / static_cast<float>(Format.SamplesPerSec));
}

void CWaveOutBuf::Set3DPosition(float x, float y, float z) {
    // WaveIO can be used unchecked because ReleaseDevice drops Src before it clears WaveIO.
    if (Src && (Flags & DSBCAPS_CTRL3D)) Src->SetPosition(x, y, z, WaveIO->ApplyMode == DS3D_DEFERRED);
}

void CWaveOutBuf::Set3DVelocity(float x, float y, float z) {
    if (Src && (Flags & DSBCAPS_CTRL3D)) Src->SetVelocity(x, y, z, WaveIO->ApplyMode == DS3D_DEFERRED);
}

void CWaveOutBuf::Set3DDistances(float minDistance, float maxDistance) {
    if (Src && (Flags & DSBCAPS_CTRL3D))
        Src->SetDistances(minDistance, maxDistance, WaveIO->ApplyMode == DS3D_DEFERRED);
}

// ---------------------------------------------------------------- CWOBStatic

bool CWOBStatic::Load(CWaveIO* io, const char* name, uint32_t flags, bool keepCopy) {
    LogPrint("loading sound \"%s\"", name);
    char path[520];
    // Folder and name are joined with nothing between them, so a folder must bring its own
    // trailing separator.
    std::snprintf(path, sizeof path, "%s%s", io->Folder, name);
    CSoundFile file;
    if (!file.Open(path)) return false;
    if (file.IsOgg) {
        LogPrint("sound \"%s\": Ogg Vorbis files play only as streams", name);
        return false;
    }
    if (!io->SoftwareOnly && (flags & DSBCAPS_LOCDEFER))
        PlayFlags |= DSBPLAY_LOCHARDWARE;
    else
        flags |= DSBCAPS_STATIC;
    // Init sets Size from the header's data length. A failure before this leaves the buffer off
    // the list, a later one leaves it on.
    if (!Init(io, file.Format, file.DataBytes, flags)) return false;
    // Read in pieces, so that memory grows with the data that is really
    // there, not with the length the header claims. A file that ends before
    // its stated data length is damaged: it does not load (the game goes on
    // without it).
    std::vector<uint8_t> samples;
    constexpr uint32_t kPiece = 1u << 20;
    while (samples.size() < Size) {
        // A sound of 2500000 bytes is read as 1048576, 1048576 and 402848.
        uint32_t want = std::min<uint32_t>(kPiece, Size - static_cast<uint32_t>(samples.size()));
        size_t at = samples.size();
        samples.resize(at + want);
        if (file.Read(samples.data() + at, want) != want) {
            LogPrint("sound \"%s\" is truncated", name);
            return false;
        }
    }
    file.Close();
    Data = std::make_unique<audio::Buffer>();
    audio::PcmFormat pcm{Format.Channels, static_cast<int>(Format.SamplesPerSec), Format.BitsPerSample};
    bool uploaded;
    if (SrcRight) {
        // Panned mono: one voice for each side, started together.
        pcm.channels = 2;
        std::vector<uint8_t> left = UpmixSamples(samples.data(), samples.size(), Format.BitsPerSample, 1);
        std::vector<uint8_t> right = UpmixSamples(samples.data(), samples.size(), Format.BitsPerSample, 2);
        DataRight = std::make_unique<audio::Buffer>();
        uploaded = Data->SetData(pcm, left.data(), left.size()) &&
                   DataRight->SetData(pcm, right.data(), right.size());
        if (uploaded) SrcRight->AttachBuffer(*DataRight);
    } else if (Upmix()) {
        pcm.channels = 2;
        std::vector<uint8_t> stereo = UpmixSamples(samples.data(), samples.size(), Format.BitsPerSample);
        uploaded = Data->SetData(pcm, stereo.data(), stereo.size());
    } else {
        uploaded = Data->SetData(pcm, samples.data(), samples.size());
    }
    if (!uploaded) SoundCallFailed("DSBuffer->Lock(0, Size, &buf, &len, &buf2, &len2, 0)", __LINE__);
    Src->AttachBuffer(*Data);
    // The copy holds the file's own samples, not the widened ones, so PlayPosition indexes it
    // directly.
    if (keepCopy) BufCopy = std::move(samples);
    return true;
}

bool CWOBStatic::Play() {
    CWaveOutBuf::Play(PlayFlags);
    return true;
}

// Tells whether the next 0.1 second is near silence; a stopped sound counts as quiet. It needs a
// sound loaded with `keepCopy`. The window ends with the data and does not wrap round for a
// looping sound.
bool CWOBStatic::IsQuiet() const {
    QASSERT_AT(!BufCopy.empty(), "BufCopy", kWaveioSourceName, 0);
    if (!IsPlaying()) return true;
    uint32_t from = std::min<uint32_t>(PlayPosition(), static_cast<uint32_t>(BufCopy.size()));
    uint32_t to = from + static_cast<uint32_t>(Format.AvgBytesPerSec * 0.1);
    to = std::min<uint32_t>(to, static_cast<uint32_t>(BufCopy.size()));
    uint32_t step = std::max<uint32_t>(Format.BlockAlign, 1);
    // Steps by whole frames, so only the first channel is tested; the bound keeps the high byte at
    // p + 1 inside the copy.
    for (uint32_t p = from; p + (Format.BitsPerSample == 16 ? 2 : 1) <= to; p += step) {
        // Both widths are compared on an 8-bit scale around zero. For 16 bits the signed high byte
        // is enough: 1500 is 0x05DC and gives 5, still quiet, while 1536 is 0x0600 and gives 6,
        // which is not.
        int v = Format.BitsPerSample == 16 ? static_cast<int8_t>(BufCopy[p + 1]) : BufCopy[p] - 128;
        if (std::abs(v) > 5) return false;
    }
    return true;
}
