// CPU time to mix one second of 64 playing 3D voices through the loopback
// device (OpenAL Soft: resampling, distance, panning), beside the reference
// a programmer would otherwise write: a plain loop that sums 64 mono voices
// with a gain and a constant-power pan per voice into stereo. The ratio of
// the two is what to watch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "basic/sound/soundset.h"
#include "support/ratios.h"

namespace {

// Also the number of frames mixed per iteration, which makes one iteration one second of sound.
constexpr int kRate = 44100;
constexpr int kVoices = 64;

// The peak of 12000 is about 37% of full scale. With kRate frames and a whole-number hz, the tone
// holds complete cycles and loops without a jump.
std::vector<int16_t> Tone(int frames, double hz) {
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) s[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / kRate));
    return s;
}

void BM_LoopbackMix64Voices3D(benchmark::State& state) {
    CWaveIO io;
    if (!io.InitLoopback(kRate)) {
        state.SkipWithError("no loopback device");
        return;
    }
    // Locals are destroyed in reverse order: the sources first, then the buffers attached to them,
    // and io with its device last.
    std::vector<std::unique_ptr<audio::Buffer>> data;
    std::vector<std::unique_ptr<audio::Source>> voices;
    audio::PcmFormat mono{1, kRate, 16};
    for (int v = 0; v < kVoices; ++v) {
        auto tone = Tone(kRate, 200 + 7 * v);
        data.push_back(std::make_unique<audio::Buffer>());
        data.back()->SetData(mono, tone.data(), tone.size() * 2);
        auto s = std::make_unique<audio::Source>(*io.Device(), true);
        // Spreads the voices evenly around a circle of radius 5000: voice 16 gets a quarter turn
        // and sits near x = 0, z = 5000.
        float a = static_cast<float>(v) / kVoices * 6.2831853f;
        s->SetDistances(2000, 1e9f, true);
        s->SetPosition(5000 * std::cos(a), 100.0f * (v % 5), 5000 * std::sin(a), true);
        // Speed 30 along the tangent of the circle, at right angles to the voice's direction from
        // the centre.
        s->SetVelocity(30.0f * std::sin(a), 0, -30.0f * std::cos(a), true);
        // Pitches run from 0.9 to 1.089 and step over 1.0, with 0.999 at voice 33 and 1.002 at
        // voice 34.
        s->SetPitch(0.9f + 0.003f * v);  // every voice resampled
        s->AttachBuffer(*data.back());
        // Each tone lasts about a second, so without looping the voices would run out and later
        // iterations would mix silence.
        s->SetLooping(true);
        s->Play();
        voices.push_back(std::move(s));
    }
    io.CommitDeferredSettings();
    std::vector<float> out(static_cast<size_t>(kRate) * 2);
    for (auto _ : state) {
        io.Device()->Render(out.data(), kRate);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("one second of 64 3D voices");
}
BENCHMARK(BM_LoopbackMix64Voices3D)->Unit(benchmark::kMillisecond);

void BM_PlainLoopMix64Voices(benchmark::State& state) {
    std::vector<std::vector<int16_t>> tones;
    std::vector<float> gl(kVoices), gr(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        tones.push_back(Tone(kRate, 200 + 7 * v));
        // A quarter turn across the voices keeps the squares of both gains summing to 0.16: voice
        // 0 is fully left, voice 32 has about 0.283 on each side.
        float a = static_cast<float>(v) / kVoices * 1.5707963f;
        gl[v] = 0.4f * std::cos(a);
        gr[v] = 0.4f * std::sin(a);
    }
    std::vector<float> out(static_cast<size_t>(kRate) * 2);
    for (auto _ : state) {
        // The voices are added into the buffer, so it must start each iteration at zero; the
        // clearing is part of the measured mix.
        std::memset(out.data(), 0, out.size() * sizeof(float));
        for (int v = 0; v < kVoices; ++v) {
            const int16_t* s = tones[v].data();
            for (int i = 0; i < kRate; ++i) {
                // Scales 16-bit samples to -1..1, so the tone's peak of 12000 becomes about 0.366.
                float x = s[i] * (1.0f / 32768.0f);
                out[2 * i] += x * gl[v];
                out[2 * i + 1] += x * gr[v];
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("reference: plain gain-and-pan loop");
}
BENCHMARK(BM_PlainLoopMix64Voices)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Both benchmarks produce 44,100 stereo frames per iteration, so their CPU times divide
    // directly.
    return bench_support::RunWithRatios(
        argc, argv, "Mixing one second of 64 voices (CPU, lower is faster)",
        {{"loopback device, 3D voices / plain gain-and-pan loop", "BM_LoopbackMix64Voices3D",
          "BM_PlainLoopMix64Voices", bench_support::kCpuTime, ""}});
}
