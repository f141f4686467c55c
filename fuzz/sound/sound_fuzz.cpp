// The sound-file readers on any bytes: RIFF WAVE and Ogg Vorbis through
// CSoundFile, the static loader (CWOBStatic::Load, the whole file into one
// buffer) and the streamed loader (CWOBFilePlayer::Open, which primes its
// first blocks from the file and loops it) on a loopback device that renders
// into memory. The file comes through the sound opener from memory, so a
// read past the bytes, a size taken unchecked from a header or a decoder
// fault is a sanitizer report.
//
// The first byte chooses: bit 0 the name ("x.ogg" or "x.wav"), bits 1-2 the
// reader (0 CSoundFile read to its end, then reopened and read again;
// 1 the static loader; 2 the streamed loader; 3 all three). The rest is the
// file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "basic/sound/soundfile.h"
#include "basic/sound/soundstream.h"
#include "basic/sound/waveio.h"

namespace {

std::shared_ptr<const std::vector<uint8_t>>& Current() {
    static std::shared_ptr<const std::vector<uint8_t>> bytes;
    return bytes;
}

CWaveIO* Device() {
    static CWaveIO* io = [] {
        SetSoundOpener([](const char*) -> std::unique_ptr<CSoundStream> {
            if (!Current()) return nullptr;
            return std::make_unique<CMemorySoundStream>(Current());
        });
        auto* d = new CWaveIO();
        if (!d->InitLoopback(22050)) {
            delete d;
            return static_cast<CWaveIO*>(nullptr);
        }
        return d;
    }();
    return io;
}

void ReadAll(CSoundFile& f, std::vector<uint8_t>& buf) {
    // Bounded: a damaged Ogg stream can decode to far more than its bytes,
    // and a WAVE header may claim up to 4 GB.
    for (int i = 0; i < 64; ++i)
        if (f.Read(buf.data(), static_cast<uint32_t>(buf.size())) == 0) break;
}

void SoundFile(const char* name) {
    std::vector<uint8_t> buf(8192);
    CSoundFile f;
    if (!f.Open(name)) return;
    // What a caller relies on after a successful open.
    if (!f.IsOgg) {
        const WaveFormat& w = f.Format;
        if (w.Channels < 1 || w.Channels > 2 || (w.BitsPerSample != 8 && w.BitsPerSample != 16) ||
            w.SamplesPerSec == 0 || w.SamplesPerSec > kMaxSampleRate ||
            w.BlockAlign != w.Channels * w.BitsPerSample / 8)
            std::abort();
        if (f.Remaining != f.DataBytes) std::abort();
    } else if (f.Format.Channels < 1 || f.Format.Channels > 2 || f.Format.BitsPerSample != 16) {
        std::abort();
    }
    ReadAll(f, buf);
    if (f.Reopen()) ReadAll(f, buf);
    (void)f.Duration();
}

void StaticLoad(CWaveIO* io, const char* name, uint8_t choice) {
    auto* b = new CWOBStatic;
    uint32_t flags = (choice & 8) ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    if (b->Load(io, name, flags, (choice & 16) != 0)) {
        b->SetPan((choice & 32) ? -3000 : 3000);
        b->Play();
        io->Device()->Render(256);
        if (!b->BufCopy.empty()) (void)b->IsQuiet();
        b->Stop();
    }
    delete b;
}

void StreamLoad(CWaveIO* io, const char* name) {
    auto* p = new CWOBFilePlayer;
    if (p->Open(io, name)) {
        p->Play(DSBPLAY_LOOPING);
        io->Device()->Render(512);
        p->Service();
        p->Prime();  // reopens the file and fills from its start again
    }
    delete p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t choice = data[0];
    Current() = std::make_shared<const std::vector<uint8_t>>(data + 1, data + size);
    CWaveIO* io = Device();
    const char* name = (choice & 1) ? "x.ogg" : "x.wav";
    const int reader = (choice >> 1) & 3;
    if (reader == 0 || reader == 3) SoundFile(name);
    if (io && (reader == 1 || reader == 3)) StaticLoad(io, name, choice);
    if (io && (reader == 2 || reader == 3)) StreamLoad(io, name);
    Current().reset();
    return 0;
}
