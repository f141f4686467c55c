/*
 * Takes a movie from its stored file to a quad on the screen, with sound and timed subtitles.
 * Opening has a fixed order: the byte source undoes the scrambled head, the decoder takes that
 * source over, and sound, frame buffer, texture, area and subtitle list are then built from what
 * the decoder reports. After that the caller's clock drives the picture: an update works out which
 * frame is due, decodes up to it, copies the last one and picks the subtitle. The sound buffer
 * pulls samples from the same decoder through a plain pointer, so it must go first on closing.
 */
#include "basic/video/binkplayer.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basic/core/common.h"
#include "basic/render/dspace.h"
#include "platform/hooks.h"
#include "basic/render/dtexture.h"
#include "basic/core/error.h"
#include "basic/sound/soundset.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "platform/video/video.h"

namespace {

// A level of the sound device that no options volume sets.
constexpr uint32_t kMovieSoundLevel = kWaveLevels - 1;

// The bytes of a movie file as the decoder sees them: the scrambled head
// undone in memory and the marker byte skipped.
class MovieSource : public video::ByteSource {
public:
    // `read` / `seek` reach the stored file; `size` is its length.
    MovieSource(CVReader* reader, int fd, int64_t size) : reader_(reader), fd_(fd), size_(size) {
        // Only the scrambled part is held in memory; a movie shorter than 4242 bytes is held
        // whole.
        head_.resize(static_cast<size_t>(std::min<int64_t>(size, kMovieScrambledHead)));
        RawSeek(0);
        size_t got = RawRead(head_.data(), head_.size());
        head_.resize(got);
        DBinkPlayer::UnscrambleHead(head_.data(), head_.size());
        // RawRead does not move rawPos_, so rewinding here makes it agree with the file again
        // before the first Read.
        RawSeek(0);
    }
    ~MovieSource() override {
        delete reader_;
        if (fd_ >= 0) ::close(fd_);
    }
    bool Valid() const { return !head_.empty() && head_[0] == 'B'; }

    // One call may be pieced together from the head in memory and the stored file. Fewer bytes
    // than asked come back at the end of the movie or when a seek or read fails.
    int Read(uint8_t* dst, int bytes) override {
        int done = 0;
        while (done < bytes && pos_ < Size()) {
            // Positions leave out the marker byte, so the stored offset is one higher. With a full
            // head, position 4240 is stored byte 4241, the last one in memory; position 4241 is
            // stored byte 4242 and comes from the file.
            int64_t raw = pos_ + 1;
            if (raw < static_cast<int64_t>(head_.size())) {
                size_t n = std::min<size_t>(static_cast<size_t>(bytes - done),
                                            head_.size() - static_cast<size_t>(raw));
                std::memcpy(dst + done, head_.data() + raw, n);
                done += static_cast<int>(n);
                pos_ += static_cast<int64_t>(n);
                continue;
            }
            // Sequential reads find the file already in place and skip the seek.
            if (rawPos_ != raw && !RawSeek(raw)) break;
            size_t got = RawRead(dst + done, static_cast<size_t>(bytes - done));
            if (got == 0) break;
            rawPos_ += static_cast<int64_t>(got);
            done += static_cast<int>(got);
            pos_ += static_cast<int64_t>(got);
        }
        return done;
    }
    // Only notes the position; the next Read moves the stored file if it has to. The end itself is
    // allowed, and Read returns 0 there.
    bool SeekTo(int64_t position) override {
        if (position < 0 || position > Size()) return false;
        pos_ = position;
        return true;
    }
    int64_t Tell() const override { return pos_; }
    int64_t Size() const override { return std::max<int64_t>(size_ - 1, 0); }

private:
    bool RawSeek(int64_t raw) {
        bool ok =
            reader_ ? reader_->Seek(static_cast<uint32_t>(raw)) == raw : ::lseek(fd_, raw, SEEK_SET) == raw;
        // After a failed seek the place in the file is unknown. -1 matches no stored offset, so
        // the next Read past the head seeks again.
        rawPos_ = ok ? raw : -1;
        return ok;
    }
    size_t RawRead(uint8_t* dst, size_t n) {
        if (reader_) return reader_->Read(dst, static_cast<uint32_t>(n));
        ssize_t r = ::read(fd_, dst, n);
        return r > 0 ? static_cast<size_t>(r) : 0;
    }
    // Both are owned, and one is in use at a time: fd_ is -1 with a reader, reader_ is null with a
    // descriptor.
    CVReader* reader_;
    int fd_;
    int64_t size_;
    std::vector<uint8_t> head_;
    int64_t pos_ = 0;
    int64_t rawPos_ = 0;
};

std::string VideoLocalPath(const char* name) {
    std::string p(name);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

std::unique_ptr<MovieSource> OpenMovie(const char* path) {
    if (VDisk) {
        CVReader* r = VDisk->Open(path, nullptr, false);
        if (!r) return nullptr;
        int64_t size = r->Size();
        return std::make_unique<MovieSource>(r, -1, size);
    }
    int fd = ::open(VideoLocalPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The offset of the end is the length; a failed seek (-1) and an empty file are both turned
    // away. The source's constructor goes back to the start.
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<MovieSource>(nullptr, fd, size);
}

// The movie's sound, streamed from what the decoder has decoded so far.
class CWOBMovieSound : public CWOBStreamer {
public:
    explicit CWOBMovieSound(video::Decoder* d) : decoder_(d) {}
    ~CWOBMovieSound() override {
        // Streaming has to end while this object is whole: once this destructor is done, a call to
        // Fill no longer reaches this class.
        Stop();
        StopThread();
    }
    void Fill(uint8_t* block) override {
        // A 16-bit stereo frame takes 4 bytes: a block of 8820 bytes holds 4410 values, asked of
        // the decoder as 2205 frames. `got` counts frames, hence the got * 2 values below.
        std::vector<int16_t> pcm(BlockSize / 2);
        int got = decoder_->TakeAudio(pcm.data(), static_cast<int>(BlockSize / 4));
        for (int i = 0; i < got * 2; ++i)
            PutLE16(block + 2 * i, static_cast<uint16_t>(pcm[static_cast<size_t>(i)]));
    }
    bool Restart() override { return true; }

private:
    video::Decoder* decoder_;
};

// Smallest power of two not below v: 640 gives 1024, 1024 stays 1024, 0 gives 1.
uint32_t NextPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

void DBinkPlayer::UnscrambleHead(uint8_t* data, size_t size) {
    // A head that begins with 'B' is already plain, so a second call changes nothing.
    if (size == 0 || data[0] == 'B') return;
    XorUnscramble(data, std::min<size_t>(size, kMovieScrambledHead));
    // Set last, because byte 0 holds the key until the XOR has run.
    data[0] = 'B';
}

void DBinkPlayer::ScrambleHead(uint8_t* data, size_t size, uint8_t key) {
    // 'B' is refused as a key: the scrambled head would pass for a plain one and never be undone.
    if (size == 0 || data[0] != 'B' || key == 'B') return;
    data[0] = key;
    XorUnscramble(data, std::min<size_t>(size, kMovieScrambledHead));
}

namespace {
// Read when a movie is opened, so a maker registered later counts from the next Init on.
SubtitleOverlayMaker gSubtitleOverlayMaker = nullptr;
HOOK_PROBE("SubtitleOverlayMaker", gSubtitleOverlayMaker);
}

void SetSubtitleOverlayMaker(SubtitleOverlayMaker maker) { gSubtitleOverlayMaker = maker; }

// Constructor and destructor are defined here because the header only forward-declares
// video::Decoder, and unique_ptr needs the full type to delete it.
DBinkPlayer::DBinkPlayer() = default;

DBinkPlayer::~DBinkPlayer() { Close(); }

bool DBinkPlayer::Init(const VideoScreen& screen, CWaveIO* io, const char* movie, const char* subtitles) {
    Close();
    Screen = screen;
    DS = nullptr;
    return Open(io, movie, subtitles);
}

bool DBinkPlayer::Init(DSpace* device, CWaveIO* io, const char* movie, const char* subtitles) {
    Close();
    if (!device) return Init(VideoScreen{}, io, movie, subtitles);
    DS = device;
    Screen.Width = device->Width;
    Screen.Height = device->Height;
    Screen.OverlayScale[0] = device->ScaleX;
    Screen.OverlayScale[1] = device->ScaleY;
    Screen.OverlayOffset[0] = device->OffsetX;
    Screen.OverlayOffset[1] = device->OffsetY;
    return Open(io, movie, subtitles);
}

bool DBinkPlayer::Open(CWaveIO* io, const char* movie, const char* subtitles) {
    const VideoScreen& screen = Screen;
    WaveIO = io;
    std::snprintf(FileName, sizeof FileName, "%s", movie ? movie : "");
    auto source = OpenMovie(FileName);
    if (!source || !source->Valid()) {
        LogPrint("movie \"%s\" cannot be opened", FileName);
        return false;
    }
    std::string why;
    decoder_ = video::Decoder::Open(std::move(source), &why);
    if (!decoder_) {
        LogPrint("movie \"%s\" cannot be played: %s", FileName, why.c_str());
        return false;
    }
    // Whole frames per second, rounded down: 30000/1001 gives 29. Picture timing and subtitle time
    // codes share this number, and it is kept at 1 or more because ReadSubtitles divides by it.
    FramesPerSecond = static_cast<uint32_t>(decoder_->RateNum() / std::max(decoder_->RateDen(), 1));
    if (FramesPerSecond == 0) FramesPerSecond = 1;
    MovieWidth = decoder_->Width();
    MovieHeight = decoder_->Height();
    FrameCount = decoder_->FrameCount();
    CurrentFrame = 1;
    // The movie's sound plays through the game's device at its own volume:
    // the voices' level of the options scaled to 28000 of 32768. It stays
    // off the device's levels, which would lower it a second time.
    decoder_->SetAudioWanted(false);
    // The decoder is asked for audio only when a sound buffer will take it; if that buffer fails
    // to start, the request is withdrawn and the movie plays silent.
    if (io && io->Device() && SoundHost.SoundOn && decoder_->HasAudio()) {
        decoder_->SetAudioWanted(true);
        auto s = std::make_unique<CWOBMovieSound>(decoder_.get());
        // Fill relies on this format: two channels of 16 bits.
        if (s->Init(0.05f, io, MakePcmFormat(2, 44100, 16))) {
            s->SetLevel(kMovieSoundLevel);
            // Must come before SetVolume, which does nothing while sound_ is empty.
            sound_ = std::move(s);
            SetVolume(static_cast<int32_t>(Options::Block.Sound.Levels[1] * 28000));
            sound_->Play(DSBPLAY_LOOPING);
        } else {
            decoder_->SetAudioWanted(false);
        }
    }
    // A 640x480 movie gets a 1024x512 frame, 2097152 bytes at 4 per pixel.
    FrameWidth = static_cast<int32_t>(NextPow2(static_cast<uint32_t>(MovieWidth)));
    FrameHeight = static_cast<int32_t>(NextPow2(static_cast<uint32_t>(MovieHeight)));
    Frame.assign(static_cast<size_t>(FrameWidth) * FrameHeight * 4, 0);
    if (DS) {
        // A blank 32-bit texture with alpha (row 4 of the format table).
        FrameTexture = DTexture::CreateBlank(DS, MovieWidth, MovieHeight, 4, GFXPOOL_MANAGED, 0, false);
        if (!FrameTexture) {
            LogPrint("movie \"%s\": no texture of %dx%d", FileName, MovieWidth, MovieHeight);
            Close();
            return false;
        }
    }
    SetArea(0, 0, static_cast<float>(screen.Width), static_cast<float>(screen.Height));
    if (DS && gSubtitleOverlayMaker) TextOverlay.reset(gSubtitleOverlayMaker(DS));
    Subtitles.clear();
    if (subtitles && *subtitles) ReadSubtitles(subtitles);
    // Closing entry that never falls due, so the search in Update stops at it. It is added even
    // when there is no subtitle file.
    SubtitleEntry last;
    last.Time = FLT_MAX;
    Subtitles.push_back(last);
    CurrentSubtitle = -1;
    // Just below zero, so that an update with dt 0 finds nothing due: at 30 frames per second 30 *
    // -0.001 + 2 is cut to 1, which equals CurrentFrame.
    Time = -0.001f;
    Finished = false;
    return true;
}

bool DBinkPlayer::ReadSubtitles(const char* path) {
    CVReader* r = VDisk ? VDisk->Open(path, nullptr, true) : nullptr;
    // Whichever way the reader was opened, `own` ends up holding it and frees it on return.
    std::unique_ptr<CVReader> own;
    if (!r && !VDisk) {
        own = std::make_unique<CVReader>();
        if (!own->OpenLoose(path, VideoLocalPath(path).c_str(), true, 0, nullptr)) return false;
        r = own.get();
    } else if (r) {
        own.reset(r);
    } else {
        return false;
    }
    char tok[TOKEN_BUFFER_SIZE];
    char text[TOKEN_BUFFER_SIZE];
    for (;;) {
        if (r->NextToken(tok, true) == TOKEN_END) break;
        unsigned h = 0, m = 0, s = 0, f = 0;
        // Fields missing from the time code stay 0, and the first number is the hours.
        std::sscanf(tok, "%02u:%02u:%02u:%02u", &h, &m, &s, &f);
        SubtitleEntry e;
        double fps = FramesPerSecond;
        // At 30 frames per second 00:01:30:15 becomes (30 * 90 + 15) / 30 = 90.5 seconds.
        e.Time = static_cast<float>((fps * (s + 60.0 * m + 3600.0 * h) + f) / fps);
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (strcasecmp(tok, "text") == 0) {
            r->ReadLocalized(text);
            e.HasText = true;
            e.Text = text;
        } else if (strcasecmp(tok, "clear") != 0) {
            r->InputError("Invalid keyword");
        }
        // Entries keep the order of the file, which must be by time: Update stops at the first one
        // not yet due.
        Subtitles.push_back(std::move(e));
    }
    return true;
}

void DBinkPlayer::SetArea(float x, float y, float w, float h) {
    Area = FloatRect{x, y, w, h};
    if (w <= 0 || h <= 0 || MovieWidth <= 0 || MovieHeight <= 0) {
        Drawn = Area;
        return;
    }
    // The larger ratio makes the whole movie fit. 640x480 in 1280x720 gives max(0.5, 0.667), so it
    // is drawn 960x720 at X 160, Y 0.
    float scale = std::max(MovieWidth / w, MovieHeight / h);
    Drawn.W = MovieWidth / scale;
    Drawn.H = MovieHeight / scale;
    Drawn.X = (w - Drawn.W) * 0.5f + x;
    Drawn.Y = (h - Drawn.H) * 0.5f + y;
}

void DBinkPlayer::Update(float dt) {
    if (!decoder_) return;
    float previous = Time;
    Time += dt;
    (void)previous;
    // Number of the frame that should be next. At 30 frames per second and Time 0.5 it is 17, so
    // frames 1 to 16 are decoded by then.
    auto due = static_cast<int64_t>(FramesPerSecond * Time + 2);
    if (CurrentFrame == due) return;
    bool decoded = false;
    while (CurrentFrame < due) {
        // Every frame up to the due one is decoded; only the last is shown.
        // The movie ends when the frame number reaches the frame count (or
        // when the decoder has no more, for containers that do not count
        // their frames); what this update decoded is not copied then.
        if (FrameCount > 0 && CurrentFrame == FrameCount) {
            Finished = true;
            return;
        }
        if (!decoder_->DecodeFrame()) {
            Finished = true;
            // Unlike the return above, this still shows a picture decoded earlier in the same
            // update.
            break;
        }
        ++CurrentFrame;
        decoded = true;
    }
    // Also reached when the clock went back: nothing is decoded again and the picture stays.
    // Subtitles change only together with a new picture.
    if (!decoded) return;
    decoder_->CopyTo(Frame.data(), FrameWidth * 4, FrameHeight);
    if (FrameTexture && FrameTexture->Texture) {
        GfxLockedRect lr{};
        GfxResult hr = FrameTexture->Texture->LockRect(0, 0, &lr, 0);
        if (hr < 0) {
            ReportDirectXFailure(hr, GfxResultName(hr), GfxResultDescription(hr),
                                 "Frame->Texture->LockRect(0, &lr, NULL, 0)", "_bink/BinkPlayer", __LINE__);
            return;
        }
        // Copied from the decoder a second time, since the texture's row pitch may differ from
        // that of Frame.
        decoder_->CopyTo(static_cast<uint8_t*>(lr.pBits), lr.Pitch,
                         static_cast<int>(FrameTexture->Texture->Height()));
        FrameTexture->Texture->UnlockRect(0, 0);
    }
    ++FramesCopied;
    // Subtitles: of the entries that fell due since the last one shown, the
    // latest is shown (a jump of the clock skips the ones in between).
    size_t next = static_cast<size_t>(CurrentSubtitle + 1);
    int32_t show = -1;
    while (next < Subtitles.size() && Subtitles[next].Time <= Time) show = static_cast<int32_t>(next++);
    // With nothing newly due, the lines on screen stay as they are.
    if (show >= 0) {
        ShowSubtitle(Subtitles[static_cast<size_t>(show)]);
        CurrentSubtitle = show;
    }
    if (TextOverlay) TextOverlay->Tick(dt);
}

void DBinkPlayer::ShowSubtitle(const SubtitleEntry& e) {
    Overlay.clear();
    if (TextOverlay) TextOverlay->EraseAll();
    if (!e.HasText) return;
    std::vector<std::string> lines;
    std::string text = e.Text.substr(0, kSubtitleMaxChars);
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The end of the text closes a line like a break does. Empty pieces are dropped, so "\r\n"
        // makes one break and blank lines vanish.
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > start && lines.size() < kSubtitleMaxLines) lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (lines.empty()) return;
    float size = Drawn.W * 0.015f;
    float videoBottom = Drawn.Y + Drawn.H;
    float areaBottom = Area.Y + Area.H;
    // The text is centred in the bar below the movie if that is higher than 1.5 font sizes, else
    // two sizes above the movie's bottom edge. A 1280x720 movie in 1024x768 ends at 672 with size
    // 15.36, so the base is 720.
    float base =
        areaBottom - videoBottom > 1.5f * size ? (videoBottom + areaBottom) * 0.5f : videoBottom - 2 * size;
    float x = (Drawn.X + Drawn.W * 0.5f - Screen.OverlayOffset[0]) / Screen.OverlayScale[0];
    float font = size / Screen.OverlayScale[1];
    // Half the block's height goes above the base, then pixels become overlay units. Lines are 1.3
    // font sizes apart.
    float y = (base - static_cast<float>(lines.size()) * 0.5f * 1.3f * size - Screen.OverlayOffset[1]) /
              Screen.OverlayScale[1];
    for (auto& l : lines) {
        Overlay.push_back(OverlayLine{l, x, y, font});
        if (TextOverlay) TextOverlay->PrintLine(Overlay.back());
        y += 1.3f * font;
    }
}

void DBinkPlayer::Render() {
    // Until the first picture has been decoded into it, the texture holds
    // whatever its memory held: nothing of the movie is drawn before then
    // (the first update with no time passed decodes nothing yet).
    if (FrameTexture && DS && DS->Device && FramesCopied > 0) {
        // The frame has one level: filtered without mipmaps.
        DS->Device->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_LINEAR);
        DS->Device->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_LINEAR);
        DS->Device->SetSamplerState(0, GFXSAMP_MIPFILTER, GFXTEXF_NONE);
        if (FrameTexture->DrawQuad(Drawn.X, Drawn.Y, Drawn.X + Drawn.W, Drawn.Y + Drawn.H, 0xFFFFFFFFu,
                                   nullptr, 0, 0, static_cast<float>(MovieWidth),
                                   static_cast<float>(MovieHeight)))
            FrameTexture->RenderQuad();
    }
    if (TextOverlay) {
        TextOverlay->Render();
    } else if (!renderWarned_ && !Overlay.empty() && DS) {
        LogPrint("DBinkPlayer::Render: no subtitle overlay is registered; subtitles are not drawn");
        // Logged once per player, not on every frame.
        renderWarned_ = true;
    }
}

void DBinkPlayer::SetVolume(int32_t volume) {
    if (!sound_) return;
    volume = std::clamp(volume, 0, 32768);
    // Amplitude to hundredths of a decibel: 16384 gives -602 and 32768 gives 0. Zero has no
    // logarithm and takes the silent value.
    int32_t mB = volume == 0 ? -10000 : static_cast<int32_t>(2000.0 * std::log10(volume / 32768.0));
    sound_->SetVolume(mB);
}

void DBinkPlayer::Close() {
    if (FrameTexture) FrameTexture->Destroy();
    FrameTexture = nullptr;
    // Before the decoder, because Fill reads from it while the sound streams.
    sound_.reset();
    decoder_.reset();
    Frame.clear();
    TextOverlay.reset();
    Overlay.clear();
    Subtitles.clear();
    CurrentSubtitle = -1;
}
