// The sound track of an engine movie from outside (movies and their tracks
// are shared between players): its records read and played frame by frame
// through the sound set on a loopback device that renders into memory, with
// a rewind into the middle and a second playback. A damaged record ends the
// track with a log line; a crash, a sanitizer report, a hang or a sound
// voice or source left behind is a fault.
//
// The input is the track's bytes. The sound set knows sounds 1 to 4 (one
// looped, one not positional), each a short WAVE from memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "basic/sound/soundfile.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/particlesystem.h"
#include "tactics/movie/tmovie.h"

namespace {

// 0.1 s of 8-bit mono at 22050 Hz: a square wave.
std::shared_ptr<const std::vector<uint8_t>> Wave() {
    const uint32_t n = 2205;
    std::vector<uint8_t> w;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        w.push_back(uint8_t(v));
        w.push_back(uint8_t(v >> 8));
    };
    for (char c : {'R', 'I', 'F', 'F'}) w.push_back(uint8_t(c));
    u32(36 + n);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) w.push_back(uint8_t(c));
    u32(16), u16(1), u16(1), u32(22050), u32(22050), u16(1), u16(8);
    for (char c : {'d', 'a', 't', 'a'}) w.push_back(uint8_t(c));
    u32(n);
    for (uint32_t i = 0; i < n; ++i) w.push_back((i / 50) & 1 ? 200 : 56);
    return std::make_shared<const std::vector<uint8_t>>(std::move(w));
}

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

CWaveIO* Setup() {
    static CWaveIO* io = [] {
        LogEnable(false);
        SetInputErrorHook(Throw);
        static const auto wave = Wave();
        SetSoundOpener([](const char*) -> std::unique_ptr<CSoundStream> {
            return std::make_unique<CMemorySoundStream>(wave);
        });
        auto* d = new CWaveIO();
        if (!d->InitLoopback(22050)) std::abort();
        cParticleSystem::CreateEmpty();
        EfxBase = new DEfxBase();
        EfxBase->SoundSet = new DSoundSet();
        if (!EfxBase->SoundSet->Init(d)) std::abort();
        const char text[] =
            "SOUNDGROUPS\n1 4\n2 2\nSOUNDGROUPS\n"
            "SOUNDS\n1 1 _ \"a.wav\"\n2 1 L \"b.wav\"\n3 2 N \"c.wav\"\n4 2 CD \"d.wav\"\nSOUNDS\n";
        CVReader r;
        if (!r.OpenMemory("sound.ini", text, sizeof text - 1)) std::abort();
        EfxBase->ReadBlocks(&r);
        EfxBase->SoundSet->EffectsOn = true;
        return d;
    }();
    return io;
}

void PlayFrom(TMovie& m, DSoundSet* set, CWaveIO* io, int32_t from) {
    m.RewindSoundTrack(from);
    for (int32_t frame = from, steps = 0; steps < 64; ++steps) {
        const bool more = m.PlaySoundTrackTo(frame);
        set->Update(1.0f / 30.0f);
        io->Device()->Render(64);
        if (!more) break;
        // Long gaps between records are skipped, as a seek would.
        frame = std::max(frame + 1, m.HasNextSound ? m.NextSound.Frame : frame + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    CWaveIO* io = Setup();
    DSoundSet* set = EfxBase->SoundSet;
    std::vector<uint8_t> bytes(data, data + size);
    TMovie m;
    m.SoundTrackName = "fuzz.emvs";
    m.SoundTrackFile = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!m.SoundTrackFile) return 0;
    PlayFrom(m, set, io, 0);
    PlayFrom(m, set, io, 30);
    set->ReleaseAllSources();
    set->PauseAll(0, true);
    set->Update(0.1f);
    if (set->Sources.Head || set->Sources.Count) std::abort();
    return 0;
}
