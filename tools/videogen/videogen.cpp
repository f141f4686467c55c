// The demo game's movies: drawn frames at 640 x 360 and 25 frames per
// second with a computed sound track, encoded by FFmpeg's libraries as
// MPEG-4 video and PCM sound in an AVI container. Each file is stored as
// the game's movies are: the marker byte 'B', the container, and the first
// bytes scrambled by the video player's own function, so the player and
// this tool always agree.
//
// Every run gives the same bytes: the encoders and the muxer run single
// threaded in bit-exact mode (no version strings), and the pictures and the
// sound are computed from the frame number alone.
//
// Two movies: the intro (5 seconds: the title, moving shapes, a frame
// counter), written as the intro movie (11) and the video after the title
// (08); and the campaign's ending (12 seconds: the fleet comes home through
// the Sol Gate to Earth under a swelling chord), written as video 09, which
// the world view plays when the story ends with a won mission.
//
// usage: videogen <game folder> <font file>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basic/video/binkplayer.h"
#include "toolfile.h"
#include "toolimage.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 25;
constexpr int kSampleRate = 44100;
constexpr int kSamplesPerFrame = kSampleRate / kFps;
// Key byte of the stored file's scrambled head (never 'B').
constexpr uint8_t kMovieKey = 0x5A;
constexpr double kPi = 3.14159265358979323846;

// ---- Output in memory ------------------------------------------------------

// The muxer writes into a growing buffer and seeks back to fill in lengths.
struct MemoryOutput {
    std::vector<uint8_t> bytes;
    int64_t pos = 0;

    static int Write(void* opaque, uint8_t* data, int size) {
        auto* self = static_cast<MemoryOutput*>(opaque);
        if (size < 0) return AVERROR(EINVAL);
        size_t end = static_cast<size_t>(self->pos) + static_cast<size_t>(size);
        if (end > self->bytes.size()) self->bytes.resize(end);
        std::memcpy(self->bytes.data() + self->pos, data, static_cast<size_t>(size));
        self->pos = static_cast<int64_t>(end);
        return size;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<MemoryOutput*>(opaque);
        int64_t size = static_cast<int64_t>(self->bytes.size());
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE: return size;
            case SEEK_SET: break;
            case SEEK_CUR: offset += self->pos; break;
            case SEEK_END: offset += size; break;
            default: return AVERROR(EINVAL);
        }
        if (offset < 0) return AVERROR(EINVAL);
        self->pos = offset;
        return offset;
    }
};

// ---- Pictures --------------------------------------------------------------

struct Fonts {
    FontRaster title, small;
};

// A fixed pseudo-random value 0..1 per index (an integer hash).
float Hash01(uint32_t n) {
    n ^= n >> 16;
    n *= 0x7feb352dU;
    n ^= n >> 15;
    n *= 0x846ca68bU;
    n ^= n >> 16;
    return static_cast<float>(n & 0xFFFFFF) / 16777215.0f;
}

// ---- The intro ----------------------------------------------------------

constexpr int kIntroFrames = 5 * kFps;

void DrawIntro(Image& img, const Fonts& fonts, int frame) {
    const float t = static_cast<float>(frame) / kFps;
    const float W = kWidth, H = kHeight;
    // Night-blue gradient.
    for (int y = 0; y < kHeight; ++y) {
        float k = static_cast<float>(y) / H;
        img.Box(0, static_cast<float>(y), W, static_cast<float>(y + 1), Rgba{0.02f, 0.04f + 0.06f * k, 0.18f + 0.2f * k, 1});
    }
    // Stars drifting left, the nearer ones faster.
    for (uint32_t i = 0; i < 90; ++i) {
        float depth = 0.3f + 0.7f * Hash01(i * 3 + 2);
        float x = std::fmod(Hash01(i * 3) * W - t * 40.0f * depth + 2 * W, W);
        float y = 50 + Hash01(i * 3 + 1) * (H - 100);
        img.Disc(x, y, 0.8f + depth, Rgba{0.8f, 0.85f, 1.0f, 0.4f + 0.6f * depth});
    }
    // The orange banners top and bottom (solid colour: the tests look at
    // them to check the channel order of decoded pictures).
    img.Box(0, 16, W, 40, Rgba{1.0f, 0.55f, 0.1f, 1});
    img.Box(0, H - 40, W, H - 16, Rgba{1.0f, 0.55f, 0.1f, 1});
    // Progress along the bottom banner.
    img.Box(0, H - 40, W * (frame + 1) / kIntroFrames, H - 34, Rgba{1, 1, 1, 1});

    // A glow and ring orbiting the centre, a spoke sweeping round.
    float cx = W * 0.5f, cy = H * 0.5f;
    float a = static_cast<float>(2 * kPi) * t / 5.0f;
    img.Glow(cx, cy, 150, 2.0f, Rgba{0.3f, 0.6f, 1.0f, 0.6f});
    img.Line(cx, cy, cx + 170 * std::cos(a), cy + 170 * std::sin(a), 3, Rgba{0.4f, 0.8f, 1.0f, 0.8f});
    img.Ring(cx + 140 * std::cos(-a * 2), cy + 100 * std::sin(-a * 2), 14, 20, Rgba{0.2f, 1.0f, 0.5f, 1});
    // A disc bouncing from side to side.
    float phase = std::fmod(t / 2.5f, 1.0f);
    float bx = 60 + (W - 120) * (phase < 0.5f ? phase * 2 : 2 - phase * 2);
    float by = H - 80 - 60 * std::fabs(std::sin(static_cast<float>(kPi) * t * 1.6f));
    img.Disc(bx, by, 16, Rgba{1.0f, 0.3f, 0.3f, 1});

    // The title fades in over the first second.
    float fade = std::min(t, 1.0f);
    int tw = fonts.title.Measure("QUARN");
    fonts.title.Draw(img, (kWidth - tw) / 2, kHeight / 2 + fonts.title.Ascent() / 2 - 8, "QUARN",
                     Rgba{1, 1, 1, fade});
    // The frame counter.
    char counter[32];
    std::snprintf(counter, sizeof counter, "FRAME %03d / %03d", frame + 1, kIntroFrames);
    fonts.small.Draw(img, 20, kHeight - 52, counter, Rgba{1, 1, 1, 1});
}

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// RGB to 4:2:0 YUV of limited range (BT.601), in integers.
void ToYuv(const Image& img, AVFrame* f) {
    std::vector<int> r(kWidth * kHeight), g(r.size()), b(r.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Rgba c = img.Get(x, y);
            size_t i = static_cast<size_t>(y) * kWidth + x;
            r[i] = Byte(c.r);
            g[i] = Byte(c.g);
            b[i] = Byte(c.b);
            f->data[0][y * f->linesize[0] + x] =
                static_cast<uint8_t>(((66 * r[i] + 129 * g[i] + 25 * b[i] + 128) >> 8) + 16);
        }
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            int sr = 0, sg = 0, sb = 0;
            for (int d = 0; d < 4; ++d) {
                size_t i = static_cast<size_t>(2 * y + d / 2) * kWidth + 2 * x + d % 2;
                sr += r[i];
                sg += g[i];
                sb += b[i];
            }
            sr = (sr + 2) / 4;
            sg = (sg + 2) / 4;
            sb = (sb + 2) / 4;
            f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(((-38 * sr - 74 * sg + 112 * sb + 128) >> 8) + 128);
            f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(((112 * sr - 94 * sg - 18 * sb + 128) >> 8) + 128);
        }
}

// A low chord that swells in and out, with a soft ping every second.
void FillIntroAudio(int frame, int16_t* out) {
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        int64_t n = static_cast<int64_t>(frame) * kSamplesPerFrame + i;
        double s = static_cast<double>(n) / kSampleRate;
        double swell = std::sin(kPi * s / 5.0);
        double v = 0.18 * swell * (std::sin(2 * kPi * 110 * s) + 0.6 * std::sin(2 * kPi * 165 * s));
        double since = std::fmod(s, 1.0);
        v += 0.2 * std::exp(-since * 8) * std::sin(2 * kPi * 880 * s);
        double pan = 0.5 + 0.4 * std::sin(2 * kPi * s / 5.0);
        out[2 * i] = static_cast<int16_t>(std::lround(std::clamp(v * (1 - pan) * 2, -1.0, 1.0) * 32000));
        out[2 * i + 1] = static_cast<int16_t>(std::lround(std::clamp(v * pan * 2, -1.0, 1.0) * 32000));
    }
}

// ---- The ending ---------------------------------------------------------

constexpr int kEndingFrames = 12 * kFps;

float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A ship seen from behind and above: an arrow head with its drive's glow.
void DrawShip(Image& img, float x, float y, float size, float heading, float alpha) {
    const float c = std::cos(heading), s = std::sin(heading);
    auto at = [&](float fx, float fy, float& ox, float& oy) {
        ox = x + (fx * c - fy * s) * size;
        oy = y + (fx * s + fy * c) * size;
    };
    float nx, ny, lx, ly, rx, ry, tx, ty;
    at(1.0f, 0, nx, ny);
    at(-0.7f, -0.6f, lx, ly);
    at(-0.7f, 0.6f, rx, ry);
    at(-0.45f, 0, tx, ty);
    const Rgba hull{0.75f, 0.85f, 1.0f, alpha};
    const float w = std::max(1.0f, size * 0.18f);
    img.Line(nx, ny, lx, ly, w, hull);
    img.Line(nx, ny, rx, ry, w, hull);
    img.Line(lx, ly, tx, ty, w, hull);
    img.Line(rx, ry, tx, ty, w, hull);
    img.Glow(tx, ty, size * 0.9f, 2.0f, Rgba{0.3f, 0.7f, 1.0f, 0.8f * alpha});
}

// The fleet comes home: the Sol Gate opens in the starfield, five ships
// fly out of it one after the other and turn towards Earth, which rises
// from the lower right; the picture fades to black at the end, when the
// demo's title stands over it.
void DrawEnding(Image& img, const Fonts& fonts, int frame) {
    const float t = static_cast<float>(frame) / kFps;
    const float W = kWidth, H = kHeight;
    for (int y = 0; y < kHeight; ++y) {
        const float k = static_cast<float>(y) / H;
        img.Box(0, static_cast<float>(y), W, static_cast<float>(y + 1), Rgba{0.01f, 0.015f + 0.02f * k, 0.05f + 0.07f * k, 1});
    }
    // Stars streaming outwards from the gate, as if the camera followed the
    // fleet out of it.
    const float gx = W * 0.32f, gy = H * 0.42f;
    for (uint32_t i = 0; i < 140; ++i) {
        const float a = Hash01(i * 5) * 2 * static_cast<float>(kPi);
        const float d = std::fmod(Hash01(i * 5 + 1) * 400 + t * (20 + 40 * Hash01(i * 5 + 2)), 400.0f);
        const float x = gx + std::cos(a) * d * 1.6f, y = gy + std::sin(a) * d;
        img.Disc(x, y, 0.6f + d / 400.0f, Rgba{0.85f, 0.9f, 1.0f, 0.25f + 0.6f * d / 400.0f});
    }
    // Earth rises from the lower right: a blue disc lit from the left.
    const float rise = Smooth(4.0f, 11.0f, t);
    const float ex = W * 0.86f, ey = H * (1.45f - 0.5f * rise), er = 150;
    img.Glow(ex, ey, er * 1.25f, 2.0f, Rgba{0.3f, 0.6f, 1.0f, 0.5f});
    img.Disc(ex, ey, er, Rgba{0.05f, 0.2f, 0.55f, 1});
    img.Disc(ex - er * 0.12f, ey - er * 0.05f, er * 0.9f, Rgba{0.1f, 0.35f, 0.75f, 0.9f});
    // Land under thin cloud, turning slowly with the planet.
    for (uint32_t k = 0; k < 7; ++k) {
        const float a = Hash01(k * 7 + 3) * 2 * static_cast<float>(kPi);
        const float d = er * 0.75f * std::sqrt(Hash01(k * 7 + 4));
        const float lx = ex + std::cos(a) * d - t * 2.0f, ly = ey + std::sin(a) * d * 0.8f;
        img.Disc(lx, ly, er * (0.08f + 0.12f * Hash01(k * 7 + 5)), Rgba{0.25f, 0.45f, 0.2f, 0.8f});
    }
    img.Disc(ex - er * 0.3f, ey - er * 0.15f, er * 0.45f, Rgba{0.9f, 0.95f, 1.0f, 0.12f});
    img.Ring(ex, ey, er - 3, er + 2, Rgba{0.5f, 0.75f, 1.0f, 0.5f});
    // The Sol Gate: a ring that brightens as its rift opens, and closes
    // once the last ship is through.
    const float open = Smooth(0.2f, 2.5f, t) * (1.0f - Smooth(8.5f, 10.0f, t));
    img.Glow(gx, gy, 60 + 40 * open, 1.5f, Rgba{0.3f, 0.8f, 1.0f, 0.25f + 0.5f * open});
    img.Ring(gx, gy, 34, 40, Rgba{0.55f, 0.8f, 1.0f, 0.9f});
    for (int k = 0; k < 12; ++k) {
        const float a = static_cast<float>(k) / 12 * 2 * static_cast<float>(kPi) + t * 0.4f;
        img.Disc(gx + std::cos(a) * 37, gy + std::sin(a) * 37, 2.2f, Rgba{1.0f, 0.9f, 0.5f, 0.6f + 0.4f * open});
    }
    img.Disc(gx, gy, 30 * open, Rgba{0.8f, 0.95f, 1.0f, 0.7f * open});
    // Five ships come through 0.8 seconds apart and swing down towards
    // Earth, growing as they near the camera.
    for (int k = 0; k < 5; ++k) {
        const float s = t - 2.0f - 0.8f * static_cast<float>(k);
        if (s <= 0) continue;
        const float u = std::min(s / 6.0f, 1.2f);
        const float x = gx + u * (W * 0.45f) + 14.0f * static_cast<float>(k % 2 ? k : -k);
        const float y = gy + u * u * (H * 0.28f) - 10.0f * static_cast<float>(k);
        const float heading = std::atan2(2 * u * H * 0.28f, W * 0.45f);
        DrawShip(img, x, y, 5 + 14 * u, heading, Smooth(0, 0.4f, s));
    }
    // The closing fade and the title.
    const float fade = Smooth(10.0f, 11.5f, t);
    if (fade > 0) img.Box(0, 0, W, H, Rgba{0, 0, 0, fade * 0.85f});
    const float title = Smooth(10.3f, 11.5f, t);
    if (title > 0) {
        const int tw = fonts.title.Measure("QUARN");
        fonts.title.Draw(img, (kWidth - tw) / 2, kHeight / 2 + fonts.title.Ascent() / 2 - 8, "QUARN", Rgba{1, 1, 1, title});
    }
}

// A major chord that swells over the whole movie, a slow pulse of the
// gate under it, and a bright fifth once Earth is in sight; it dies away
// with the closing fade.
void FillEndingAudio(int frame, int16_t* out) {
    const double length = static_cast<double>(kEndingFrames) / kFps;
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        const int64_t n = static_cast<int64_t>(frame) * kSamplesPerFrame + i;
        const double s = static_cast<double>(n) / kSampleRate;
        const double swell = std::sin(kPi * std::min(s / length, 1.0)) * std::min(1.0, (length - s) / 1.5);
        double v = 0.12 * swell * (std::sin(2 * kPi * 130.81 * s) + 0.8 * std::sin(2 * kPi * 164.81 * s) +
                                   0.7 * std::sin(2 * kPi * 196.0 * s));
        v += 0.08 * swell * (0.5 + 0.5 * std::sin(2 * kPi * 0.5 * s)) * std::sin(2 * kPi * 65.41 * s);
        if (s > 6) v += 0.06 * swell * std::min(1.0, (s - 6) / 2) * std::sin(2 * kPi * 392.0 * s);
        const double pan = 0.5 + 0.3 * std::sin(2 * kPi * s / length);
        out[2 * i] = static_cast<int16_t>(std::lround(std::clamp(v * (1 - pan) * 2, -1.0, 1.0) * 32000));
        out[2 * i + 1] = static_cast<int16_t>(std::lround(std::clamp(v * pan * 2, -1.0, 1.0) * 32000));
    }
}

// A movie: its length, its pictures and its sound.
struct Film {
    int frames;
    void (*draw)(Image&, const Fonts&, int);
    void (*sound)(int, int16_t*);
};

// ---- Encoding --------------------------------------------------------------

struct Encoder {
    AVFormatContext* oc = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    AVPacket* pkt = nullptr;
    MemoryOutput out;

    ~Encoder() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&pkt);
        if (oc) avformat_free_context(oc);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

bool Fail(const char* what, int err = 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (err < 0) av_strerror(err, text, sizeof text);
    std::fprintf(stderr, "videogen: %s%s%s\n", what, err < 0 ? ": " : "", text);
    return false;
}

// Sends one frame (null: drain) and writes every packet that comes out.
bool Drain(Encoder& e, AVCodecContext* c, AVStream* st, AVFrame* frame) {
    int r = avcodec_send_frame(c, frame);
    if (r < 0) return Fail("encoding failed", r);
    for (;;) {
        r = avcodec_receive_packet(c, e.pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return Fail("encoding failed", r);
        av_packet_rescale_ts(e.pkt, c->time_base, st->time_base);
        e.pkt->stream_index = st->index;
        r = av_interleaved_write_frame(e.oc, e.pkt);
        if (r < 0) return Fail("writing the movie failed", r);
    }
}

bool EncodeMovie(const Film& film, const Fonts& fonts, std::vector<uint8_t>& container) {
    Encoder e;
    int r = avformat_alloc_output_context2(&e.oc, nullptr, "avi", nullptr);
    if (r < 0 || !e.oc) return Fail("no AVI muxer", r);
    e.oc->flags |= AVFMT_FLAG_BITEXACT;
    constexpr int kIoBuffer = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    if (!buffer) return Fail("out of memory");
    e.io = avio_alloc_context(buffer, kIoBuffer, 1, &e.out, nullptr, &MemoryOutput::Write, &MemoryOutput::Seek);
    if (!e.io) {
        av_free(buffer);
        return Fail("out of memory");
    }
    e.oc->pb = e.io;

    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!vcodec || !acodec) return Fail("FFmpeg lacks the MPEG-4 or PCM encoder");

    e.video = avcodec_alloc_context3(vcodec);
    e.video->width = kWidth;
    e.video->height = kHeight;
    e.video->time_base = AVRational{1, kFps};
    e.video->framerate = AVRational{kFps, 1};
    e.video->pix_fmt = AV_PIX_FMT_YUV420P;
    e.video->gop_size = kFps;
    e.video->max_b_frames = 0;
    e.video->bit_rate = 1500000;
    e.video->thread_count = 1;
    e.video->flags |= AV_CODEC_FLAG_BITEXACT;
    e.video->color_range = AVCOL_RANGE_MPEG;
    e.video->colorspace = AVCOL_SPC_BT470BG;
    if (e.oc->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(e.video, vcodec, nullptr)) < 0) return Fail("cannot open the MPEG-4 encoder", r);

    e.audio = avcodec_alloc_context3(acodec);
    e.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    e.audio->sample_rate = kSampleRate;
    av_channel_layout_default(&e.audio->ch_layout, 2);
    e.audio->time_base = AVRational{1, kSampleRate};
    e.audio->thread_count = 1;
    e.audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if ((r = avcodec_open2(e.audio, acodec, nullptr)) < 0) return Fail("cannot open the PCM encoder", r);

    e.vs = avformat_new_stream(e.oc, nullptr);
    e.as = avformat_new_stream(e.oc, nullptr);
    if (!e.vs || !e.as) return Fail("out of memory");
    avcodec_parameters_from_context(e.vs->codecpar, e.video);
    avcodec_parameters_from_context(e.as->codecpar, e.audio);
    e.vs->time_base = e.video->time_base;
    e.vs->avg_frame_rate = e.video->framerate;
    e.as->time_base = e.audio->time_base;
    if ((r = avformat_write_header(e.oc, nullptr)) < 0) return Fail("cannot write the AVI header", r);

    e.pkt = av_packet_alloc();
    AVFrame* vf = av_frame_alloc();
    AVFrame* af = av_frame_alloc();
    bool ok = e.pkt && vf && af;
    if (ok) {
        vf->format = AV_PIX_FMT_YUV420P;
        vf->width = kWidth;
        vf->height = kHeight;
        af->format = AV_SAMPLE_FMT_S16;
        af->sample_rate = kSampleRate;
        av_channel_layout_default(&af->ch_layout, 2);
        af->nb_samples = kSamplesPerFrame;
        ok = av_frame_get_buffer(vf, 0) >= 0 && av_frame_get_buffer(af, 0) >= 0;
        if (!ok) Fail("out of memory");
    }
    Image img(kWidth, kHeight);
    for (int i = 0; ok && i < film.frames; ++i) {
        ok = av_frame_make_writable(vf) >= 0 && av_frame_make_writable(af) >= 0;
        if (!ok) break;
        film.draw(img, fonts, i);
        ToYuv(img, vf);
        vf->pts = i;
        film.sound(i, reinterpret_cast<int16_t*>(af->data[0]));
        af->pts = static_cast<int64_t>(i) * kSamplesPerFrame;
        ok = Drain(e, e.video, e.vs, vf) && Drain(e, e.audio, e.as, af);
    }
    av_frame_free(&vf);
    av_frame_free(&af);
    if (!ok || !Drain(e, e.video, e.vs, nullptr) || !Drain(e, e.audio, e.as, nullptr)) return false;
    if ((r = av_write_trailer(e.oc)) < 0) return Fail("cannot finish the AVI file", r);
    avio_flush(e.io);
    container = std::move(e.out.bytes);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: videogen <game folder> <font file>\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    Fonts fonts;
    if (!fonts.title.Open(argv[2], 110) || !fonts.small.Open(argv[2], 18)) {
        std::fprintf(stderr, "videogen: cannot open the font \"%s\"\n", argv[2]);
        return 1;
    }
    const Film intro{kIntroFrames, DrawIntro, FillIntroAudio};
    const Film ending{kEndingFrames, DrawEnding, FillEndingAudio};
    // The intro is also the video after the title (08); the ending is the
    // one at the story's end (09).
    const struct {
        const Film* film;
        std::vector<const char*> files;
    } movies[] = {{&intro, {"quarn_11.dat", "quarn_08.dat"}}, {&ending, {"quarn_09.dat"}}};
    bool ok = true;
    for (const auto& m : movies) {
        std::vector<uint8_t> container;
        if (!EncodeMovie(*m.film, fonts, container)) return 1;
        std::vector<uint8_t> movie;
        movie.reserve(container.size() + 1);
        movie.push_back('B');
        movie.insert(movie.end(), container.begin(), container.end());
        DBinkPlayer::ScrambleHead(movie.data(), movie.size(), kMovieKey);
        for (const char* name : m.files) ok = WriteWholeFile(GamePath(argv[1], name), movie) && ok;
    }
    return ok ? 0 : 1;
}
