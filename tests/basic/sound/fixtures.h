/*
 * Byte builders append to a growing vector: Sine makes samples, and Wave wraps them with FmtData
 * and Pcm16 into one Riff file, while EncodeOgg runs the libvorbisenc encoder over a sample
 * callback. Tests hand the resulting bytes to MemoryFiles, which installs a sound opener for its
 * own lifetime, so a file must be added before the sound code opens it by name. Rms and Db then
 * measure the interleaved floats that a device rendered.
 */
#pragma once
// Sound fixtures made by the tests themselves: WAVE bytes, Ogg Vorbis
// streams encoded with libvorbisenc, a name -> bytes table served through
// the sound opener, and measurements of rendered samples.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basic/sound/soundfile.h"

namespace fx {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes& b, const void* p, size_t n) {
    auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}
inline void Put32(Bytes& b, uint32_t v) {
    uint8_t t[4];
    PutLE32(t, v);
    Put(b, t, 4);
}
inline void Put16(Bytes& b, uint16_t v) {
    uint8_t t[2];
    PutLE16(t, v);
    Put(b, t, 2);
}

// A chunk of a RIFF file.
struct Chunk {
    std::string id;
    Bytes data;
};

// Gives 16 bytes, or 18 when the extra-size field is appended, so tests can feed readers both
// lengths.
inline Bytes FmtData(const WaveFormat& f, bool withExtra = false) {
    Bytes b;
    Put16(b, f.FormatTag);
    Put16(b, f.Channels);
    Put32(b, f.SamplesPerSec);
    Put32(b, f.AvgBytesPerSec);
    Put16(b, f.BlockAlign);
    Put16(b, f.BitsPerSample);
    if (withExtra) Put16(b, f.ExtraSize);
    return b;
}

// lengthAdjust shifts only the length field; the bytes themselves stay complete, which lets a test
// make a header that disagrees with its body.
inline Bytes Riff(const std::vector<Chunk>& chunks, int lengthAdjust = 0) {
    Bytes body;
    Put(body, "WAVE", 4);
    for (auto& c : chunks) {
        Put(body, c.id.data(), 4);
        Put32(body, static_cast<uint32_t>(c.data.size()));
        Put(body, c.data.data(), c.data.size());
    }
    Bytes b;
    Put(b, "RIFF", 4);
    // A negative adjustment wraps in the unsigned sum and still comes out right: no chunks and -4
    // give 4 - 4 = 0.
    Put32(b, static_cast<uint32_t>(body.size() + lengthAdjust));
    Put(b, body.data(), body.size());
    return b;
}

inline Bytes Pcm16(const std::vector<int16_t>& s) {
    Bytes b(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) PutLE16(b.data() + 2 * i, static_cast<uint16_t>(s[i]));
    return b;
}

inline Bytes Wave(const WaveFormat& f, const std::vector<int16_t>& samples) {
    return Riff({{"fmt ", FmtData(f)}, {"data", Pcm16(samples)}});
}

// `frames` frames of a sine of `hz` in every channel.
inline std::vector<int16_t> Sine(int frames, int channels, double rate, double hz, double amp = 0.5) {
    // Samples are interleaved, so frame i of channel c sits at i * channels + c. An amp up to 1
    // stays inside 16 bits.
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(std::lround(amp * 32767 * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

// An Ogg Vorbis stream whose channel c carries sample(c, i).
template <class F>
Bytes EncodeOgg(int channels, long rate, int frames, F sample, float quality = 0.4f) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Settings that the encoder has no mode for give an empty result instead of a stream.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) return {};
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    Bytes out;
    ogg_page og;
    ogg_packet op, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &op, &hc, &hcode);
    ogg_stream_packetin(&os, &op);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    // Flushing, unlike pageout, forces out pages that are not yet full, so the audio packets start
    // on a fresh page as Vorbis requires.
    while (ogg_stream_flush(&os, &og)) {
        // The page points into memory owned by the stream state, so it is copied before the next
        // call on that state.
        Put(out, og.header, og.header_len);
        Put(out, og.body, og.body_len);
    }
    int done = 0;
    bool eos = false;
    while (!eos) {
        int n = std::min(1024, frames - done);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i) buf[c][i] = sample(c, done + i);
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            // Writing zero samples marks the end of the input; the encoder then drains its last
            // blocks and flags the final packet.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    Put(out, og.header, og.header_len);
                    Put(out, og.body, og.body_len);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        // Once the input has ended, leftover pages are pushed out and the loop is ended even if no
        // page carried the end flag.
        if (n <= 0 && !eos) {
            while (ogg_stream_flush(&os, &og)) {
                Put(out, og.header, og.header_len);
                Put(out, og.body, og.body_len);
                if (ogg_page_eos(&og)) eos = true;
            }
            eos = true;
        }
    }
    // The encoder state refers to vi, so vi is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Files served to the sound code by name (compared as given).
class MemoryFiles {
public:
    MemoryFiles() {
        // The opener captures this, so the object must stay in place while sounds are opened; the
        // destructor unhooks it.
        SetSoundOpener([this](const char* name) -> std::unique_ptr<CSoundStream> {
            std::lock_guard<std::mutex> g(lock_);
            auto it = files_.find(name);
            if (it == files_.end()) return nullptr;
            // Counts successful opens only, as a missing name has already returned.
            ++opens_[name];
            return std::make_unique<CMemorySoundStream>(it->second);
        });
    }
    ~MemoryFiles() { SetSoundOpener(nullptr); }
    void Add(const std::string& name, Bytes b) {
        std::lock_guard<std::mutex> g(lock_);
        // Replacing an entry swaps the pointer and never edits the old bytes, so anyone still
        // sharing them is unaffected.
        files_[name] = std::make_shared<const Bytes>(std::move(b));
    }
    void Remove(const std::string& name) {
        std::lock_guard<std::mutex> g(lock_);
        files_.erase(name);
    }
    int Opens(const std::string& name) {
        std::lock_guard<std::mutex> g(lock_);
        return opens_[name];
    }

private:
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<const Bytes>> files_;
    std::map<std::string, int> opens_;
};

// Takes every channels-th value, starting at channel. With two channels, {3, 9, 4, 9} gives
// sqrt((9 + 16) / 2), about 3.54, for channel 0; no values give 0.
inline double Rms(const std::vector<float>& v, int channel, int channels = 2) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(channel); i < v.size(); i += channels, ++n)
        sum += double(v[i]) * v[i];
    return n ? std::sqrt(sum / n) : 0;
}

// For amplitude ratios, not power: 10 gives 20 dB, 2 about 6 dB.
inline double Db(double ratio) { return 20 * std::log10(ratio); }

// The radio's static and switch clicks that a sound set loads with its
// buffers (short tones), for tests that play sounds through a set.
inline void AddRadioClicks(MemoryFiles& files, int rate) {
    const WaveFormat mono = MakePcmFormat(1, rate, 16);
    for (const char* f : {"communication\\static_noise_04.wav", "communication\\comm out.wav",
                          "communication\\radioswitch.wav"})
        files.Add(std::string("sound\\") + f, Wave(mono, Sine(rate / 5, 1, rate, 300, 0.2)));
}

}  // namespace fx
