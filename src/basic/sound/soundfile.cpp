/*
 * Reads sounds as PCM samples and writes WAVE files. Bytes come through OpenSoundStream, which
 * asks the installed opener or, without one, the file system. CSoundFile parses a WAVE header or
 * starts the Vorbis decoder on that stream, then hands out samples front to back; Reopen is the
 * way back to the start. The opener is shared by the whole program and has to be set before the
 * files that need it are opened. CWaveWriter writes a header with empty lengths in Open, adds
 * samples in Append and fills the lengths in at Close.
 */
#include "basic/sound/soundfile.h"

#include <strings.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"

// ---------------------------------------------------------------- helpers

void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

WaveFormat MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
    // Stereo 16-bit at 44100 Hz gives a BlockAlign of 4 and 176400 bytes per second. OpenWave
    // demands these same two relations of a file's header.
    WaveFormat f;
    f.FormatTag = kWaveFormatPcm;
    f.Channels = channels;
    f.SamplesPerSec = rate;
    f.BitsPerSample = bits;
    f.BlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.AvgBytesPerSec = rate * f.BlockAlign;
    f.ExtraSize = 0;
    return f;
}

static void CopyName(char (&dst)[260], const char* src) {
    std::snprintf(dst, sizeof dst, "%s", src ? src : "");
}

static std::string LocalPath(const char* name) {
    // Applied to a copy just before fopen: stored names keep their backslashes, which the dialogs
    // search in Reopen depends on.
    std::string p(name);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// ---------------------------------------------------------------- streams

uint32_t CMemorySoundStream::Read(void* dst, uint32_t bytes) {
    size_t n = std::min<size_t>(bytes, bytes_->size() - pos_);
    if (n) std::memcpy(dst, bytes_->data() + pos_, n);
    pos_ += n;
    return static_cast<uint32_t>(n);
}

namespace {

class FileSoundStream : public CSoundStream {
public:
    // Takes over f, which must not be null: the destructor closes it without a test.
    explicit FileSoundStream(std::FILE* f) : f_(f) {}
    ~FileSoundStream() override { std::fclose(f_); }
    uint32_t Read(void* dst, uint32_t bytes) override {
        return static_cast<uint32_t>(std::fread(dst, 1, bytes, f_));
    }

private:
    std::FILE* f_;
};

std::unique_ptr<CSoundStream> OpenLooseFile(const char* name) {
    std::FILE* f = std::fopen(LocalPath(name).c_str(), "rb");
    if (!f) return nullptr;
    return std::make_unique<FileSoundStream>(f);
}

SoundOpener& Opener() {
    static SoundOpener opener;
    return opener;
}

}  // namespace

void SetSoundOpener(SoundOpener opener) { Opener() = std::move(opener); }

namespace {

class DiskSoundStream : public CSoundStream {
public:
    explicit DiskSoundStream(CVReader* r) : r_(r) {}
    ~DiskSoundStream() override { delete r_; }
    uint32_t Read(void* dst, uint32_t bytes) override { return r_->Read(dst, bytes); }

private:
    CVReader* r_;
};

}  // namespace

void SetSoundDisk(CVDisk* disk) {
    if (!disk) {
        SetSoundOpener(nullptr);
        return;
    }
    // The disk is captured as a plain pointer, so it must outlive this opener;
    // SetSoundDisk(nullptr) detaches it and brings loose files back.
    SetSoundOpener([disk](const char* name) -> std::unique_ptr<CSoundStream> {
        CVReader* r = disk->Open(name, nullptr, false);
        if (!r) return nullptr;
        return std::make_unique<DiskSoundStream>(r);
    });
}

std::unique_ptr<CSoundStream> OpenSoundStream(const char* name) {
    // An installed opener decides alone: when it returns null there is no second try in the file
    // system.
    if (Opener()) return Opener()(name);
    return OpenLooseFile(name);
}

// ---------------------------------------------------------------- CSoundFile

struct CSoundFile::Ogg {
    // vf keeps a pointer to access, and access points at head and headBytes, so an Ogg must not
    // move while it is open; being allocated on the heap keeps it in place.
    OggAccess access{};
    uint8_t head[4] = {};
    uint32_t headBytes = 0;
    OggVorbis_File vf{};
    bool open = false;
    int channels = 0;              // channels of the stream before any downmix
    std::vector<int16_t> pending;  // decoded frames not yet handed out
    size_t pendingPos = 0;
    bool ended = false;
};

CSoundFile::CSoundFile() = default;

CSoundFile::~CSoundFile() { Close(); }

bool CSoundFile::Open(const char* name) {
    CopyName(Name, name);
    size_t n = std::strlen(Name);
    // The extension alone selects the decoder; the length test keeps the pointer from running
    // before the start of Name.
    IsOgg = n >= 4 && strcasecmp(Name + n - 4, ".ogg") == 0;
    return Reopen();
}

void CSoundFile::Close() {
    if (ogg_) {
        // The decoder goes first, while access and the stream it refers to still exist. Name,
        // Format and DataBytes are kept, so Reopen still has its name.
        if (ogg_->open) ov_clear(&ogg_->vf);
        ogg_.reset();
    }
    stream_.reset();
    Remaining = 0;
}

bool CSoundFile::Reopen() {
    Close();
    stream_ = OpenSoundStream(Name);
    if (!stream_) {
        // Speech of a language that lacks the file falls back to the default
        // language's folder: dialogs\07\x.wav is looked up in dialogs\00\.
        // The name keeps the change for later reopens.
        char lower[260];
        for (size_t i = 0; i < sizeof lower; ++i) lower[i] = static_cast<char>(std::tolower(Name[i]));
        const char* at = std::strstr(lower, "dialogs\\0");
        if (!at) return false;
        // The search text is 9 characters long, so this is the second language digit: in
        // dialogs\07\x.wav it is index 9, the 7, which becomes 0. A name that ends right there has
        // no digit to change.
        size_t digit = static_cast<size_t>(at - lower) + 9;
        if (!Name[digit]) return false;
        Name[digit] = '0';
        stream_ = OpenSoundStream(Name);
        if (!stream_) return false;
    }
    Format = WaveFormat{};
    DataBytes = Remaining = 0;
    bool ok = IsOgg ? OpenOgg() : OpenWave();
    if (!ok) Close();
    return ok;
}

float CSoundFile::Duration() const {
    // Ogg gives 0 because its decoded length is not known here. For a WAVE file, 88200 data bytes
    // at 176400 per second make 0.5.
    if (IsOgg || Format.AvgBytesPerSec == 0) return 0.0f;
    return static_cast<float>(DataBytes) / static_cast<float>(Format.AvgBytesPerSec);
}

bool CSoundFile::OpenWave() {
    // Every refusal names the file and the reason in the log: a sound that
    // does not play is otherwise a silent mystery.
    auto refuse = [&](const char* reason, auto... args) {
        char text[200];
        std::snprintf(text, sizeof text, reason, args...);
        LogPrint("sound \"%s\" refused: %s", Name, text);
        return false;
    };
    uint8_t h[12];
    const uint32_t got = stream_->Read(h, 12);
    if (got != 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0)
        return refuse("%s", got == 0 ? "the file is empty" : "not a RIFF WAVE file");
    if (GetLE32(h + 4) < 4)
        return refuse("the RIFF length %u is shorter than its \"WAVE\" tag", GetLE32(h + 4));
    // The RIFF length counts the 4 bytes of "WAVE", and the check above keeps this from wrapping.
    // In a CWaveWriter file with 1000 data bytes the length is 1038 and left starts at 1034; the
    // fmt header and its 18 bytes bring it to 1008, and the data header to 1000, the size of the
    // samples.
    uint32_t left = GetLE32(h + 4) - 4;  // bytes of the RIFF body after "WAVE"

    // Finds the chunk `id`, skipping others by exactly their stated length.
    // Stops when fewer than 8 bytes remain or a chunk claims more than remain.
    auto search = [&](const char* id, uint32_t& length) -> bool {
        // On success the stream stands at the first byte of the body and left still includes that
        // body, so the caller must read it and then subtract length.
        uint8_t c[8];
        uint8_t skip[4096];
        while (left >= 8) {
            if (stream_->Read(c, 8) != 8) return refuse("the file ends before its \"%s\" chunk", id);
            left -= 8;
            length = GetLE32(c + 4);
            char tag[5] = {char(c[0]), char(c[1]), char(c[2]), char(c[3]), 0};
            for (char& t : tag)
                if (t && (t < 32 || t > 126)) t = '?';
            if (length > left)
                return refuse("the \"%s\" chunk claims %u bytes, the RIFF body holds %u after its header",
                              tag, length, left);
            if (std::memcmp(c, id, 4) == 0) return true;
            uint32_t todo = length;
            while (todo) {
                uint32_t k = std::min<uint32_t>(todo, sizeof skip);
                if (stream_->Read(skip, k) != k)
                    return refuse("the file ends inside the \"%s\" chunk (%u bytes claimed)", tag, length);
                todo -= k;
            }
            left -= length;
        }
        return refuse("no \"%s\" chunk", id);
    };

    uint32_t len = 0;
    if (!search("fmt ", len)) return false;
    // The format record holds 18 bytes; longer format chunks keep their
    // first 18 and the rest is skipped.
    uint8_t f[18] = {};
    // f starts as zeros, so a chunk of less than 18 bytes leaves the missing fields at 0; one cut
    // before the bit depth is then refused by the format check below.
    uint32_t take = std::min<uint32_t>(len, 18);
    if (stream_->Read(f, take) != take)
        return refuse("the file ends inside the \"fmt \" chunk (%u bytes claimed)", len);
    for (uint32_t rest = len - take; rest;) {
        uint8_t skip[64];
        uint32_t k = std::min<uint32_t>(rest, sizeof skip);
        if (stream_->Read(skip, k) != k)
            return refuse("the file ends inside the \"fmt \" chunk (%u bytes claimed)", len);
        rest -= k;
    }
    // search left the fmt body in the count; without this the data chunk could claim len bytes too
    // many.
    left -= len;
    Format.FormatTag = GetLE16(f);
    Format.Channels = GetLE16(f + 2);
    Format.SamplesPerSec = GetLE32(f + 4);
    Format.AvgBytesPerSec = GetLE32(f + 8);
    Format.BlockAlign = GetLE16(f + 12);
    Format.BitsPerSample = GetLE16(f + 14);
    Format.ExtraSize = len >= 18 ? GetLE16(f + 16) : 0;
    if (!search("data", len)) return false;
    // The derived fields must agree with the others, as Duration divides by AvgBytesPerSec: 16-bit
    // stereo at 22050 Hz needs BlockAlign 4 and 88200 bytes per second.
    if (Format.FormatTag != kWaveFormatPcm || Format.Channels < 1 || Format.Channels > 2 ||
        (Format.BitsPerSample != 8 && Format.BitsPerSample != 16) || Format.SamplesPerSec == 0 ||
        Format.SamplesPerSec > kMaxSampleRate ||
        Format.BlockAlign != Format.Channels * Format.BitsPerSample / 8 ||
        Format.AvgBytesPerSec != Format.SamplesPerSec * Format.BlockAlign) {
        LogPrint("sound \"%s\": unsupported sample format (tag %u, %u channels, %u bits)", Name,
                 Format.FormatTag, Format.Channels, Format.BitsPerSample);
        return false;
    }
    DataBytes = Remaining = len;
    return true;
}

namespace {

// libvorbisfile reads through these callbacks; there is no seeking, so the
// stream is decoded strictly from its start.
size_t VorbisRead(void* ptr, size_t size, size_t nmemb, void* source);
// Nothing to release: stream_ owns the stream, and Close drops it after ov_clear.
int VorbisClose(void*) { return 0; }

// Weights of each Vorbis channel (in Vorbis channel order) in the left and
// right output when a stream of more than two channels is mixed down.
void DownmixWeights(int channels, std::vector<float>& left, std::vector<float>& right) {
    const float h = 0.70710678f;
    // L, C, R, rear/side L, rear/side R, LFE ... (Vorbis I order).
    static const float kL[8][8] = {
        {1},
        {1, 0},
        {1, h, 0},
        {1, 0, h, 0},
        {1, h, 0, h, 0},
        {1, h, 0, h, 0, h},
        {1, h, 0, h, 0, h, h},
        {1, h, 0, h, 0, h, 0, h},
    };
    static const float kR[8][8] = {
        {1},
        {0, 1},
        {0, h, 1},
        {0, 1, 0, h},
        {0, h, 1, 0, h},
        {0, h, 1, 0, h, h},
        {0, h, 1, 0, h, h, h},
        {0, h, 1, 0, h, 0, h, h},
    };
    left.assign(static_cast<size_t>(channels), 0.0f);
    right.assign(static_cast<size_t>(channels), 0.0f);
    // Beyond 8 channels the last row is used and the surplus channels keep weight 0.
    int row = std::min(channels, 8) - 1;
    float sl = 0, sr = 0;
    for (int c = 0; c < std::min(channels, 8); ++c) {
        left[c] = kL[row][c];
        right[c] = kR[row][c];
        sl += left[c];
        sr += right[c];
    }
    // Normalised so a full-scale signal in every channel stays in range.
    for (int c = 0; c < channels; ++c) {
        // The weights of one side then add up to 1. With 6 channels sl is 1 + 3 x 0.7071 = 3.1213,
        // which gives front left 0.3204 and centre, rear left and LFE 0.2265 each. The rows all
        // hold a 1, so the divisor is not 0.
        left[c] /= sl;
        right[c] /= sr;
    }
}

int16_t ToSample(float v) {
    // Integer part of v x 32767, limited to the 16-bit range.
    double s = std::trunc(static_cast<double>(v) * 32767.0);
    // Clamping comes before the cast, since converting an out-of-range double to int16_t is
    // undefined. 0.5 gives 16383, 1.0 gives 32767 and 1.2 is held at 32767.
    return static_cast<int16_t>(std::clamp(s, -32768.0, 32767.0));
}

}  // namespace

namespace {

size_t VorbisRead(void* ptr, size_t size, size_t nmemb, void* source) {
    auto* o = static_cast<CSoundFile::OggAccess*>(source);
    size_t want = size * nmemb;
    if (want == 0) return 0;
    uint32_t got = o->stream->Read(ptr, static_cast<uint32_t>(std::min<size_t>(want, 1u << 30)));
    // Keep the first bytes to tell a non-Ogg file from a damaged one.
    for (uint32_t i = 0; i < got && *o->headBytes < 4; ++i)
        o->head[(*o->headBytes)++] = static_cast<uint8_t*>(ptr)[i];
    return size ? got / size : 0;
}

}  // namespace

bool CSoundFile::OpenOgg() {
    ogg_ = std::make_unique<Ogg>();
    ogg_->access = {stream_.get(), ogg_->head, &ogg_->headBytes};
    // With no seek or tell callback libvorbisfile treats the source as unseekable, so opening
    // reads from the front and cannot learn the total length.
    ov_callbacks cb{VorbisRead, nullptr, VorbisClose, nullptr};
    int r = ov_open_callbacks(&ogg_->access, &ogg_->vf, nullptr, 0, cb);
    if (r < 0) {
        const char* what = "End of file before finding all Vorbis headers";
        // head was filled by VorbisRead during the failed open, so the start of the file can be
        // tested without rewinding the stream.
        bool isOgg = ogg_->headBytes == 4 && std::memcmp(ogg_->head, "OggS", 4) == 0;
        if (!isOgg) {
            // Too short to hold a page: simply not a sound file.
            if (ogg_->headBytes < 4) {
                LogPrint("sound \"%s\": empty Ogg file", Name);
                return false;
            }
            what = "Input does not appear to be an Ogg bitstream";
        } else if (r == OV_ENOTVORBIS) {
            what = "This Ogg bitstream does not contain Vorbis audio data";
        } else if (r == OV_EBADHEADER) {
            what = "Corrupt secondary header";
        } else if (r == OV_EREAD) {
            what = "Error reading first page of Ogg bitstream data";
        } else if (r == OV_EVERSION) {
            what = "Error reading initial header packet";
        }
        LogPrint("sound \"%s\": %s", Name, what);
        return false;
    }
    // Set before the checks below, so that when they fail, Close, called from Reopen, still clears
    // the decoder.
    ogg_->open = true;
    vorbis_info* vi = ov_info(&ogg_->vf, -1);
    if (!vi || vi->channels < 1 || vi->rate <= 0 || vi->rate > static_cast<long>(kMaxSampleRate)) {
        LogPrint("sound \"%s\": %s", Name, "This Ogg bitstream does not contain Vorbis audio data");
        return false;
    }
    ogg_->channels = vi->channels;
    // Streams of more than two channels are mixed down to stereo.
    uint16_t out = static_cast<uint16_t>(std::min(vi->channels, 2));
    Format = MakePcmFormat(out, static_cast<uint32_t>(vi->rate), 16);
    return true;
}

uint32_t CSoundFile::ReadOgg(void* dst, uint32_t bytes) {
    auto* out = static_cast<uint8_t*>(dst);
    uint32_t done = 0;
    const uint32_t outCh = Format.Channels;
    std::vector<float> wl, wr;
    // Writes whole 16-bit samples: a request for 5 bytes fills at most 4. Leftovers from the
    // previous call go out first, and a new block is decoded when they are used up.
    while (done + 2 <= bytes) {
        if (ogg_->pendingPos < ogg_->pending.size()) {
            uint32_t n = static_cast<uint32_t>(
                std::min<size_t>((bytes - done) / 2, ogg_->pending.size() - ogg_->pendingPos));
            for (uint32_t i = 0; i < n; ++i)
                PutLE16(out + done + 2 * i, static_cast<uint16_t>(ogg_->pending[ogg_->pendingPos + i]));
            ogg_->pendingPos += n;
            done += 2 * n;
            continue;
        }
        if (ogg_->ended) break;
        float** pcm = nullptr;
        int section = 0;
        // pcm points into the decoder's own buffers and lasts until the next call, so the whole
        // block is converted into pending, which carries over to later reads when dst fills up.
        long frames = ov_read_float(&ogg_->vf, &pcm, 4096, &section);
        if (frames == OV_HOLE) continue;  // a gap in the data: decoding goes on
        if (frames <= 0) {
            if (frames < 0) LogPrint("sound \"%s\": damaged Ogg Vorbis data, decoding ends", Name);
            // Kept across calls, so after the end or an error the decoder is not asked again and
            // the log line is not repeated until the file is reopened.
            ogg_->ended = true;
            break;
        }
        // A chained stream may change its channel count from section to section, while Format was
        // fixed at open; hence the count is asked for again and the output keeps outCh.
        vorbis_info* vi = ov_info(&ogg_->vf, -1);
        int ch = vi ? vi->channels : ogg_->channels;
        ogg_->pending.resize(static_cast<size_t>(frames) * outCh);
        ogg_->pendingPos = 0;
        if (ch > 2 && outCh == 2) {
            DownmixWeights(ch, wl, wr);
            for (long i = 0; i < frames; ++i) {
                float l = 0, r = 0;
                for (int c = 0; c < ch; ++c) {
                    l += pcm[c][i] * wl[c];
                    r += pcm[c][i] * wr[c];
                }
                ogg_->pending[2 * i] = ToSample(l);
                ogg_->pending[2 * i + 1] = ToSample(r);
            }
        } else {
            for (long i = 0; i < frames; ++i) {
                ogg_->pending[i * outCh] = ToSample(pcm[0][i]);
                if (outCh == 2) ogg_->pending[i * 2 + 1] = ToSample(pcm[ch >= 2 ? 1 : 0][i]);
            }
        }
    }
    return done;
}

uint32_t CSoundFile::Read(void* dst, uint32_t bytes) {
    if (!stream_) return 0;
    if (IsOgg) return ogg_ ? ReadOgg(dst, bytes) : 0;
    // What was really read is reported: a truncated file shows as a short
    // read instead of bytes that never arrived.
    uint32_t n = std::min(bytes, Remaining);
    // Limiting the read to Remaining keeps chunks that follow the data from being handed out as
    // samples.
    uint32_t got = n ? stream_->Read(dst, n) : 0;
    Remaining -= got;
    return got;
}

// ---------------------------------------------------------------- CWaveWriter

CWaveWriter::~CWaveWriter() {
    if (file_) Close();
}

bool CWaveWriter::Open(const char* name, const WaveFormat& format) {
    if (file_) Close();
    CopyName(Name, name);
    Format = format;
    DataBytes = 0;
    failed_ = false;
    std::FILE* f = std::fopen(LocalPath(Name).c_str(), "wb");
    if (!f) {
        LogPrint("cannot write sound file \"%s\"", Name);
        return false;
    }
    file_ = f;
    // The 46 bytes are 12 of RIFF header, 8 + 18 of fmt and 8 of data header. The lengths at
    // offsets 4 and 42 stay 0 until Close knows them.
    uint8_t h[46] = {};
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE32(h + 16, 18);
    PutLE16(h + 20, format.FormatTag);
    PutLE16(h + 22, format.Channels);
    PutLE32(h + 24, format.SamplesPerSec);
    PutLE32(h + 28, format.AvgBytesPerSec);
    PutLE16(h + 32, format.BlockAlign);
    PutLE16(h + 34, format.BitsPerSample);
    PutLE16(h + 36, format.ExtraSize);
    std::memcpy(h + 38, "data", 4);
    if (std::fwrite(h, 1, sizeof h, f) != sizeof h) failed_ = true;
    return !failed_;
}

bool CWaveWriter::Append(const void* data, uint32_t bytes) {
    if (!file_) return false;
    if (std::fwrite(data, 1, bytes, static_cast<std::FILE*>(file_)) != bytes) {
        // Sticky: Close then leaves the lengths unpatched and reports failure. The bytes of the
        // failed write are not counted.
        failed_ = true;
        return false;
    }
    DataBytes += bytes;
    return true;
}

bool CWaveWriter::Close() {
    if (!file_) return false;
    auto* f = static_cast<std::FILE*>(file_);
    // Cleared first, so a second Close returns false instead of closing twice.
    file_ = nullptr;
    bool ok = !failed_ && std::fseek(f, 0, SEEK_END) == 0;
    long length = ok ? std::ftell(f) : -1;
    ok = ok && length >= 46;
    uint8_t v[4];
    if (ok) {
        PutLE32(v, static_cast<uint32_t>(length - 8));
        ok = std::fseek(f, 4, SEEK_SET) == 0 && std::fwrite(v, 1, 4, f) == 4;
    }
    if (ok) {
        PutLE32(v, DataBytes);
        // Steps back from the end over the samples and the length field itself: with 1000 data
        // bytes, 1046 - 1000 - 4 = 42.
        ok = std::fseek(f, length - static_cast<long>(DataBytes) - 4, SEEK_SET) == 0 &&
             std::fwrite(v, 1, 4, f) == 4;
    }
    // fclose flushes buffered data, so a full disk may not show before this point. It runs after
    // earlier failures too, so the file is released.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) LogPrint("writing sound file \"%s\" failed", Name);
    return ok;
}
