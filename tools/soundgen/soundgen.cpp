// Sounds of the demo game: radio static, switch clicks and comm tones,
// weapon, explosion, impact, shield, interface and travel sounds, two music
// pieces, and radio speech spoken by espeak-ng from speech.lst. Everything is
// mono 16-bit PCM in RIFF WAVE files; noise comes from a fixed-seed
// generator and espeak-ng is run with fixed settings, so two runs write the
// same bytes. Looped sounds hold a whole number of periods of every tone
// they contain (noise loops are cross-faded), so they loop without a click.
//
// Usage: soundgen <game folder> <speech list> <espeak-ng program | none>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "toolfile.h"

// The environment of this process, handed unchanged to posix_spawn in Speak so that the speech
// program runs with the same variables.
extern char** environ;

namespace {

// Sample rate of every sound in Table, and the factor that turns seconds into sample counts.
// Speech files are written with the rate read from their own header instead.
const int kRate = 22050;
const double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;  // -1..1

// Linear congruential generator whose state wraps modulo 2^32, so the sequence depends on the seed
// alone. Each sound makes its own instance, so adding or reordering sounds leaves the noise of the
// others unchanged.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    double Noise() {  // -1..1
        state_ = state_ * 214013u + 2531011u;
        // Takes bits 16 to 30, because the low bits of such a generator repeat after short
        // periods. The value 0 gives -1 and 32767 / 16383.5 - 1 gives exactly 1.
        return ((state_ >> 16) & 0x7FFF) / 16383.5 - 1.0;
    }

private:
    uint32_t state_;
};

std::vector<uint8_t> EncodeWave(const Samples& s, int rate) {
    ToolBytes w;
    uint32_t dataBytes = static_cast<uint32_t>(s.size() * 2);
    w.Text("RIFF");
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data header, then the samples.
    w.U32(36 + dataBytes);
    w.Text("WAVE");
    w.Text("fmt ");
    w.U32(16);
    w.U16(1);  // PCM
    w.U16(1);  // mono
    w.U32(static_cast<uint32_t>(rate));
    w.U32(static_cast<uint32_t>(rate * 2));
    w.U16(2);
    w.U16(16);
    w.Text("data");
    w.U32(dataBytes);
    for (double v : s) {
        // Clamping comes before scaling, so an overshoot flattens at full level instead of
        // wrapping to the opposite sign in the 16-bit cast.
        long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        w.U16(static_cast<uint32_t>(static_cast<int16_t>(q)) & 0xFFFF);
    }
    return w.bytes;
}

// Calls f once per sample in rising order; Noise and Laser depend on that, since their functions
// carry state from one call to the next. The length is rounded: 0.035 s is 771.75 samples and
// becomes 772.
Samples Make(double seconds, const std::function<double(double t, int i)>& f) {
    Samples s(static_cast<size_t>(std::lround(seconds * kRate)));
    for (size_t i = 0; i < s.size(); ++i) s[i] = f(static_cast<double>(i) / kRate, static_cast<int>(i));
    return s;
}

// Fades in and out over the given seconds (ends of one-shot sounds).
void Edges(Samples& s, double in, double out) {
    // The counts are truncated, so 0.005 s gives 110 samples. A count of zero skips its loop and
    // with it the division. Where the two fades overlap in a short sound, both factors apply.
    size_t ni = static_cast<size_t>(in * kRate), no = static_cast<size_t>(out * kRate);
    for (size_t i = 0; i < ni && i < s.size(); ++i) s[i] *= static_cast<double>(i) / ni;
    for (size_t i = 0; i < no && i < s.size(); ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / no;
}

// One-pole low-pass with the given corner frequency.
void LowPass(Samples& s, double hz) {
    // Share of the gap to the input that is closed per sample; 300 Hz gives about 0.08. The filter
    // starts from silence, and each sample is read before it is overwritten.
    double a = 1.0 - std::exp(-2 * kPi * hz / kRate), y = 0;
    for (double& v : s) v = y += a * (v - y);
}

// Subtracts the low-passed signal from the original. The copy is needed because LowPass works in
// place.
void HighPass(Samples& s, double hz) {
    Samples low = s;
    LowPass(low, hz);
    for (size_t i = 0; i < s.size(); ++i) s[i] -= low[i];
}

// Scales so that the largest absolute sample equals peak. An empty or all-zero sound stays as it
// is, which avoids dividing by zero. Makers may therefore exceed 1 on the way, as long as this
// runs afterwards.
void Normalize(Samples& s, double peak) {
    double m = 0;
    for (double v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (double& v : s) v *= peak / m;
}

// Makes a noise loop seamless: the last part is cross-faded into the start.
Samples LoopNoise(Samples s, double fadeSeconds) {
    size_t n = static_cast<size_t>(fadeSeconds * kRate);
    // A sound too short for two fade lengths is returned whole, without a cross-fade.
    if (s.size() <= 2 * n) return s;
    Samples out(s.begin(), s.end() - static_cast<long>(n));
    for (size_t i = 0; i < n; ++i) {
        double w = static_cast<double>(i) / n;
        // The first output sample is purely s[size - n], the one that followed the last sample
        // kept, so the wrap continues the original noise. The weight then moves to the start's own
        // samples. The result is shorter by the fade: 2.2 s with a 0.2 s fade loops after 2 s.
        out[i] = out[i] * w + s[s.size() - n + i] * (1 - w);
    }
    return out;
}

Samples Noise(double seconds, uint32_t seed) {
    Lcg rng(seed);
    return Make(seconds, [&](double, int) { return rng.Noise(); });
}

Samples Tone(double seconds, double hz, double level) {
    return Make(seconds, [=](double t, int) { return level * std::sin(2 * kPi * hz * t); });
}

// Joins the parts without blending, so each part should begin and end near zero, as Beep does
// through its fades.
Samples Concat(std::initializer_list<Samples> parts) {
    Samples out;
    for (const Samples& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Samples Silence(double seconds) { return Samples(static_cast<size_t>(seconds * kRate), 0.0); }

// A bare tone can stop in the middle of a wave, which is heard as a click; the short fades bring
// both ends to zero.
Samples Beep(double seconds, double hz) {
    Samples s = Tone(seconds, hz, 0.6);
    Edges(s, 0.005, 0.01);
    return s;
}

// ---- the sounds ------------------------------------------------------------

Samples RadioStatic() {
    Samples s = Noise(2.2, 4);
    HighPass(s, 400);
    LowPass(s, 3500);
    // A second generator places the crackles independently of the hiss. About one value in a
    // thousand exceeds 0.998, which makes some fifty crackles in 2.2 s.
    Lcg crackle(44);
    for (double& v : s)
        if (crackle.Noise() > 0.998) v += 3.0;  // sparse crackles
    // Softens the crackles, which were added after the band limiting. Normalize must follow, as
    // they reach far above 1; the cross-fade after that cannot raise the peak, because its weights
    // add up to one.
    LowPass(s, 6000);
    Normalize(s, 0.5);
    return LoopNoise(s, 0.2);
}

Samples CommOut() { return Concat({Beep(0.07, 1200), Silence(0.03), Beep(0.09, 900)}); }

Samples RadioSwitch() {
    Samples s = Noise(0.035, 5);
    // Decays with a time constant of 4 ms; at the end of the 35 ms the factor is about 0.0002, so
    // no closing fade is needed.
    for (size_t i = 0; i < s.size(); ++i) s[i] *= std::exp(-static_cast<double>(i) / (0.004 * kRate));
    HighPass(s, 800);
    Normalize(s, 0.8);
    return s;
}

Samples Laser(double from, double to, double seconds) {
    double phase = 0;
    Samples s = Make(seconds, [&](double t, int) {
        double hz = from + (to - from) * t / seconds;
        // The phase is summed sample by sample, so the pitch at each moment is exactly hz: for
        // 1800 to 400 Hz it is 1100 Hz halfway. Multiplying the sliding hz by t would end at
        // another pitch.
        phase += 2 * kPi * hz / kRate;
        return (std::sin(phase) + 0.3 * std::sin(2 * phase)) * std::exp(-3 * t / seconds);
    });
    Edges(s, 0.003, 0.02);
    Normalize(s, 0.8);
    return s;
}

Samples Whoosh(double seconds, uint32_t seed) {
    Samples s = Noise(seconds, seed);
    LowPass(s, 1500);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / s.size();
        // Half a sine wave over the whole length: silent at the start, loudest in the middle and
        // almost silent at the end, so Edges is not needed.
        s[i] *= std::sin(kPi * t);
    }
    Normalize(s, 0.8);
    return s;
}

Samples Explosion(double seconds, double corner, uint32_t seed) {
    Samples s = Noise(seconds, seed);
    // Two passes cut the highs more steeply than one. They come before the 45 Hz thump is mixed
    // in, so the thump keeps its level; it also dies away faster than the noise.
    LowPass(s, corner);
    LowPass(s, corner);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        s[i] = s[i] * std::exp(-3.0 * t / seconds) + 0.5 * std::sin(2 * kPi * 45 * t) * std::exp(-5.0 * t / seconds);
    }
    Edges(s, 0.002, 0.1);
    Normalize(s, 0.9);
    return s;
}

Samples Clank() {
    const double partials[] = {310, 587, 1021, 1537, 2210};
    Samples s = Make(0.6, [&](double t, int) {
        double v = 0;
        // The partials are not multiples of one base tone, which gives the metallic ring. Higher
        // ones start weaker, from 1 down to 1/5, and fade faster, at rates from 6 up to 18 per
        // second.
        for (int k = 0; k < 5; ++k) v += std::sin(2 * kPi * partials[k] * t) * std::exp(-(6.0 + 3 * k) * t) / (k + 1);
        return v;
    });
    Edges(s, 0.001, 0.05);
    Normalize(s, 0.8);
    return s;
}

Samples Shimmer() {
    Samples s = Make(0.5, [](double t, int) {
        // The phase works out as 600t + 900t², so the pitch heard climbs from 600 to 1500 Hz over
        // the half second.
        double hz = 600 + 900 * t;
        return std::sin(2 * kPi * hz * t) * std::sin(2 * kPi * 23 * t) * std::exp(-4 * t);
    });
    Edges(s, 0.005, 0.05);
    Normalize(s, 0.7);
    return s;
}

// A beam's hum: a low buzz with a rising overtone, swelling and fading.
Samples BeamHum() {
    Samples s = Make(0.6, [](double t, int) {
        const double env = std::sin(kPi * t / 0.6);
        return env * (0.6 * std::sin(2 * kPi * 140 * t) + 0.3 * std::sin(2 * kPi * (420 + 300 * t) * t) +
                      0.15 * std::sin(2 * kPi * 980 * t));
    });
    Edges(s, 0.005, 0.02);
    Normalize(s, 0.8);
    return s;
}

// An ionising crackle: short noise bursts over a fading hiss.
Samples Crackle() {
    Samples s = Noise(0.5, 31);
    HighPass(s, 2000);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Gates the hiss 23 times a second: full level for the first 30 percent of each period,
        // about 13 ms, and a quarter of it for the rest.
        const double bursts = std::fmod(t * 23.0, 1.0) < 0.3 ? 1.0 : 0.25;
        s[i] *= bursts * std::exp(-4 * t);
    }
    Edges(s, 0.002, 0.05);
    Normalize(s, 0.7);
    return s;
}

// Radio chatter of craft: band-limited noise cut into syllable-like bursts.
Samples Chatter(uint32_t seed, double syllablesPerSecond) {
    Samples s = Noise(1.2, seed);
    LowPass(s, 2500);
    HighPass(s, 400);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[i] *= 0.5 + 0.5 * std::sin(2 * kPi * syllablesPerSecond * t);
    }
    Edges(s, 0.01, 0.05);
    Normalize(s, 0.6);
    return s;
}

Samples Alarm() {
    return Concat({Beep(0.2, 880), Beep(0.2, 660), Beep(0.2, 880), Beep(0.2, 660)});
}

// A loop of length seconds made of tones with whole numbers of periods.
Samples HumLoop(double seconds, std::initializer_list<std::pair<int, double>> cyclesAndLevels, int wobbleCycles) {
    std::vector<std::pair<int, double>> parts(cyclesAndLevels);
    Samples s = Make(seconds, [&](double t, int) {
        double v = 0;
        // Levels are paired with cycles per loop, not hertz: 110 cycles in 2 seconds sound at 55
        // Hz. Since each count is whole, as is the wobble's, the wave meets its own start at the
        // wrap.
        for (auto [cycles, level] : parts) v += level * std::sin(2 * kPi * cycles * t / seconds);
        return v * (0.8 + 0.2 * std::sin(2 * kPi * wobbleCycles * t / seconds));
    });
    Normalize(s, 0.7);
    return s;
}

Samples Roar() {
    Samples s = Noise(3.2, 122);
    LowPass(s, 300);
    LowPass(s, 300);
    Normalize(s, 0.8);
    return LoopNoise(s, 0.4);
}

// A slow chord pad, 16 seconds, looping: each note a whole number of periods.
Samples Music(std::initializer_list<double> notes, double seconds) {
    std::vector<int> cycles;
    // Rounds each note to whole periods per loop: 164.8 Hz over 16 s is 2636.8 periods and becomes
    // 2637, or 164.8125 Hz.
    for (double hz : notes) cycles.push_back(static_cast<int>(std::lround(hz * seconds)));
    Samples s = Make(seconds, [&](double t, int) {
        double v = 0;
        for (size_t k = 0; k < cycles.size(); ++k) {
            // Each note swells between 0.2 and 1.0, the first once per loop, the second twice and
            // so on, so the balance of the chord keeps shifting and still closes at the wrap.
            double swell = 0.6 + 0.4 * std::sin(2 * kPi * (k + 1) * t / seconds);
            v += swell * std::sin(2 * kPi * cycles[k] * t / seconds);
        }
        return v;
    });
    Normalize(s, 0.6);
    return s;
}

struct Sound {
    const char* name;
    std::function<Samples()> make;
};

// Pairs each path below the game folder with its maker. Makers run when main calls them and share
// no state, so the order of entries has no effect on the sounds.
std::vector<Sound> Table() {
    return {
        {"sound\\communication\\static_noise_04.wav", RadioStatic},
        {"sound\\communication\\comm out.wav", CommOut},
        {"sound\\communication\\radioswitch.wav", RadioSwitch},
        {"sound\\weapons\\laser_01.wav", [] { return Laser(1800, 400, 0.25); }},
        {"sound\\weapons\\laser_02.wav", [] { return Laser(1200, 300, 0.35); }},
        {"sound\\weapons\\launch_01.wav", [] { return Whoosh(0.8, 3); }},
        {"sound\\weapons\\beam_01.wav", BeamHum},
        {"sound\\explosions\\explosion_small.wav", [] { return Explosion(1.2, 900, 10); }},
        {"sound\\explosions\\explosion_large.wav", [] { return Explosion(2.5, 500, 11); }},
        {"sound\\explosions\\blast.wav", [] { return Explosion(1.8, 700, 12); }},
        {"sound\\communication\\radio_chatter_01.wav", [] { return Chatter(22, 4.0); }},
        {"sound\\communication\\radio_chatter_02.wav", [] { return Chatter(25, 5.5); }},
        {"sound\\shields\\ionize.wav", Crackle},
        {"sound\\impacts\\hull_hit.wav", Clank},
        {"sound\\shields\\shield_hit.wav", Shimmer},
        {"sound\\interface\\click.wav", [] { return Beep(0.03, 2000); }},
        {"sound\\interface\\confirm.wav", [] { return Concat({Beep(0.08, 700), Beep(0.12, 1050)}); }},
        {"sound\\interface\\alarm.wav", Alarm},
        {"sound\\travel\\jump_funnel.wav", [] { return HumLoop(2.0, {{110, 1.0}, {221, 0.5}, {332, 0.25}}, 3); }},
        {"sound\\travel\\wormhole.wav", Roar},
        // The five-second rush of a journey through a wormhole.
        {"sound\\jumpgate\\wormhole_travell_01_surround.wav", [] { return Whoosh(5.0, 151); }},
        {"sound\\travel\\transmission_start.wav", [] { return Concat({Beep(0.06, 1500), Beep(0.06, 2000)}); }},
        {"sound\\travel\\transmission_on.wav", [] { return Beep(0.05, 1800); }},
        {"sound\\travel\\transmission_off.wav", [] { return Beep(0.05, 1300); }},
        {"sound\\travel\\transmission_end.wav", [] { return Concat({Beep(0.06, 2000), Beep(0.1, 1500)}); }},
        {"sound\\ambience\\space_hum.wav", [] { return HumLoop(4.0, {{220, 1.0}, {330, 0.4}, {441, 0.2}}, 1); }},
        {"music\\theme.wav", [] { return Music({110.0, 164.8, 220.0, 277.2, 329.6}, 16.0); }},
        {"music\\intro.wav", [] { return Music({98.0, 146.8, 196.0, 246.9, 293.7}, 16.0); }},
    };
}

// ---- speech -----------------------------------------------------------------

// The samples of a 16-bit mono WAVE file; false when it is not one.
bool ReadWave(const std::vector<uint8_t>& b, Samples& s, int& rate) {
    // Both readers are little-endian and check no bounds; the caller must know that the bytes
    // exist. The top byte is widened first so that the shift stays unsigned.
    auto u32 = [&](size_t o) { return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<uint32_t>(b[o + 3]) << 24); };
    auto u16 = [&](size_t o) { return static_cast<uint32_t>(b[o] | (b[o + 1] << 8)); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) return false;
    bool haveFormat = false;
    // Walks the chunks, skipping unknown ones. The format chunk has to come before the data, as
    // samples are accepted only once their layout has been checked.
    for (size_t o = 12; o + 8 <= b.size();) {
        uint32_t len = u32(o + 4);
        size_t body = o + 8;
        size_t avail = b.size() - body;
        if (!std::memcmp(b.data() + o, "fmt ", 4) && len >= 16 && avail >= 16) {
            if (u16(body) != 1 || u16(body + 2) != 1 || u16(body + 14) != 16) return false;
            rate = static_cast<int>(u32(body + 4));
            haveFormat = true;
        } else if (!std::memcmp(b.data() + o, "data", 4) && haveFormat) {
            size_t n = std::min<size_t>(len, avail) / 2;  // a stream writer may leave the length open
            s.resize(n);
            for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(u16(body + 2 * i)) / 32768.0;
            return true;
        }
        if (len > avail) return false;
        // Chunks are padded to an even length, and the pad byte is not part of len.
        o = body + len + (len & 1);
    }
    return false;
}

bool Speak(const std::string& espeak, const std::string& text, const std::string& out) {
    std::string temp = out + ".espeak";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
    // No shell is involved, so quotes and spaces in the text arrive as one argument. The "--" ends
    // the options, so words starting with a dash are spoken, not parsed.
    std::vector<std::string> args = {espeak, "-v", "en-us", "-s", "150", "-p", "40", "-w", temp, "--", text};
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must stay unchanged until the program has
    // been started.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // Does not search PATH, so espeak must be a usable path. Failure is a non-zero return value.
    if (posix_spawn(&pid, espeak.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", espeak.c_str());
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed on \"%s\"\n", espeak.c_str(), text.c_str());
        unlink(temp.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    bool read = ReadWholeFile(temp, bytes);
    // Removed before the result is judged, so a failed read leaves no temporary file behind
    // either.
    unlink(temp.c_str());
    Samples s;
    int rate = 0;
    if (!read || !ReadWave(bytes, s, rate) || rate <= 0) {
        std::fprintf(stderr, "espeak-ng wrote no usable sound for %s\n", out.c_str());
        return false;
    }
    // A radio voice: the band of a transmitter, a little trim at both ends.
    HighPass(s, 300);
    LowPass(s, 3400);
    Normalize(s, 0.85);
    return WriteWholeFile(out, EncodeWave(s, rate));
}

bool MakeSpeech(const std::string& root, const std::string& listPath, const std::string& espeak) {
    std::ifstream list(listPath);
    if (!list) {
        std::fprintf(stderr, "cannot read %s\n", listPath.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(list, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        // Without a tab this takes the whole line; the check below then rejects it. That check
        // also refuses names with ".." or a leading slash, keeping the output below the game
        // folder.
        std::string name = line.substr(0, tab);
        if (tab == std::string::npos || tab + 1 >= line.size() || name.find("..") != std::string::npos ||
            name[0] == '\\' || name[0] == '/') {
            std::fprintf(stderr, "%s:%d: expected <file below the game folder> TAB <words>\n", listPath.c_str(), number);
            return false;
        }
        // The list is still parsed to its end, so a malformed line fails even without the speech
        // program, while the absent speech itself is only reported.
        if (espeak == "none") {
            std::fprintf(stderr, "espeak-ng was not found: %s is not made\n", name.c_str());
            continue;
        }
        if (!Speak(espeak, line.substr(tab + 1), GamePath(root, name))) return false;
    }
    return true;
}

}  // namespace

// Returns 2 for wrong usage and 1 at the first sound that fails; files written before that stay in
// place.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: soundgen <game folder> <speech list> <espeak-ng program | none>\n");
        return 2;
    }
    std::string root = argv[1];
    for (const Sound& s : Table())
        if (!WriteWholeFile(GamePath(root, s.name), EncodeWave(s.make(), kRate))) return 1;
    return MakeSpeech(root, argv[2], argv[3]) ? 0 : 1;
}
