/*
 * Encode draws flat pictures and hands them through Drain to the encoder and then to the muxer,
 * whose output reaches a Sink in memory through WritePacket and SeekSink. The order is fixed:
 * header, frames, a flush of each encoder, trailer; the bytes are complete only after the trailer.
 * Luma sets the level that is drawn and Grey the level a test should read back, so both must
 * change together. MovieFile then wraps the container in the form the player opens.
 */
#pragma once
// Small test movies encoded by the test itself with FFmpeg's encoders into
// memory: every frame one flat grey whose level tells the frame's index,
// optionally with a 441 Hz stereo tone as sound.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace movie {

// Luma of frame i (limited range), and the grey it decodes to in RGB.
inline int Luma(int i) { return 30 + (i * 17) % 200; }
// Undoes the limited range, where 16 is black and 219 steps lead to white: frame 0 has luma 30 and
// gives 14 * 255 / 219 = 16.3, so 16; frame 1 has luma 47 and gives 36.
inline int Grey(int i) { return static_cast<int>(std::lround((Luma(i) - 16) * 255.0 / 219.0)); }

// A growing file in memory; pos is the write position and may lie before the end when the muxer
// goes back to fill in sizes.
struct Sink {
    std::vector<uint8_t> bytes;
    int64_t pos = 0;
};

inline int WritePacket(void* opaque, uint8_t* buf, int size) {
    auto* s = static_cast<Sink*>(opaque);
    // Grows only when the write passes the end, so a rewrite inside the file keeps what follows: 4
    // bytes at position 4 of 100 leave the size at 100.
    if (s->pos + size > static_cast<int64_t>(s->bytes.size()))
        s->bytes.resize(static_cast<size_t>(s->pos + size));
    std::memcpy(s->bytes.data() + s->pos, buf, static_cast<size_t>(size));
    s->pos += size;
    return size;
}

inline int64_t SeekSink(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<Sink*>(opaque);
    whence &= ~AVSEEK_FORCE;
    // A question about the size, not a move: pos must stay where it is.
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(s->bytes.size());
    if (whence == SEEK_CUR)
        offset += s->pos;
    else if (whence == SEEK_END)
        offset += static_cast<int64_t>(s->bytes.size());
    s->pos = offset;
    return offset;
}

// Sends one frame, or null to flush, and writes out every packet the encoder has ready; it may
// have none yet.
inline void Drain(AVCodecContext* c, AVFormatContext* oc, AVStream* st, AVFrame* f) {
    avcodec_send_frame(c, f);
    AVPacket* p = av_packet_alloc();
    while (avcodec_receive_packet(c, p) == 0) {
        // The muxer may pick its own time base when the header is written, so the encoder's ticks
        // are converted for each packet.
        av_packet_rescale_ts(p, c->time_base, st->time_base);
        p->stream_index = st->index;
        // Takes over the packet's data and leaves p blank, which is why the same packet serves the
        // whole loop.
        av_interleaved_write_frame(oc, p);
    }
    av_packet_free(&p);
}

// MPEG-4 Part 2 video (and PCM sound) in an AVI container (or another
// FFmpeg muxer by name); empty on failure.
inline std::vector<uint8_t> Encode(int w, int h, int fps, int frames, bool withSound = false,
                                   const char* container = "avi") {
    Sink sink;
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, container, nullptr) < 0) return {};
    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!vc) return {};
    AVStream* vs = avformat_new_stream(oc, nullptr);
    AVCodecContext* v = avcodec_alloc_context3(vc);
    v->width = w;
    v->height = h;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = AVRational{1, fps};
    v->framerate = AVRational{fps, 1};
    v->gop_size = 5;
    // Pins the quantiser low, so that the decoded grey stays close to the drawn one.
    v->qmin = v->qmax = 2;
    // Must be set before the encoder is opened, because the codec's header data is produced there.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(v, vc, nullptr) < 0) return {};
    avcodec_parameters_from_context(vs->codecpar, v);
    vs->time_base = v->time_base;
    AVStream* as = nullptr;
    AVCodecContext* a = nullptr;
    if (withSound) {
        const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        as = avformat_new_stream(oc, nullptr);
        a = avcodec_alloc_context3(ac);
        a->sample_fmt = AV_SAMPLE_FMT_S16;
        a->sample_rate = 44100;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&a->ch_layout, &stereo);
        a->time_base = AVRational{1, 44100};
        if (avcodec_open2(a, ac, nullptr) < 0) return {};
        avcodec_parameters_from_context(as->codecpar, a);
        as->time_base = a->time_base;
    }
    auto* buf = static_cast<uint8_t*>(av_malloc(4096));
    oc->pb = avio_alloc_context(buf, 4096, 1, &sink, nullptr, WritePacket, SeekSink);
    if (avformat_write_header(oc, nullptr) < 0) return {};
    AVFrame* f = av_frame_alloc();
    f->format = v->pix_fmt;
    f->width = w;
    f->height = h;
    av_frame_get_buffer(f, 0);
    AVFrame* af = nullptr;
    const int perFrame = 44100 / fps;
    if (a) {
        af = av_frame_alloc();
        af->format = AV_SAMPLE_FMT_S16;
        af->sample_rate = 44100;
        av_channel_layout_copy(&af->ch_layout, &a->ch_layout);
        af->nb_samples = perFrame;
        av_frame_get_buffer(af, 0);
    }
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold the last picture's buffer; drawing into it without this could
        // change a frame already sent.
        av_frame_make_writable(f);
        for (int y = 0; y < h; ++y)
            std::memset(f->data[0] + y * f->linesize[0], Luma(i), static_cast<size_t>(w));
        // The colour planes of 4:2:0 are half as wide and high; 128 in both means no colour.
        for (int y = 0; y < h / 2; ++y) {
            std::memset(f->data[1] + y * f->linesize[1], 128, static_cast<size_t>(w / 2));
            std::memset(f->data[2] + y * f->linesize[2], 128, static_cast<size_t>(w / 2));
        }
        f->pts = i;
        Drain(v, oc, vs, f);
        if (af) {
            av_frame_make_writable(af);
            auto* s = reinterpret_cast<int16_t*>(af->data[0]);
            for (int k = 0; k < perFrame; ++k) {
                // Counts samples over the whole movie, so the tone runs on across frames: at 25
                // fps a frame holds 1764 samples, or 17.64 waves, and restarting at each frame
                // would break the wave.
                int n = i * perFrame + k;
                s[2 * k] = s[2 * k + 1] =
                    static_cast<int16_t>(12000 * std::sin(2 * M_PI * 441 * n / 44100.0));
            }
            af->pts = static_cast<int64_t>(i) * perFrame;
            Drain(a, oc, as, af);
        }
    }
    // A null frame brings out the packets the encoder held back; this has to happen before the
    // trailer.
    Drain(v, oc, vs, nullptr);
    if (a) Drain(a, oc, as, nullptr);
    av_write_trailer(oc);
    av_frame_free(&f);
    av_frame_free(&af);
    avcodec_free_context(&v);
    avcodec_free_context(&a);
    // Freed through the context, since FFmpeg may have replaced the buffer it was given, and
    // avio_context_free does not free it.
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
    avformat_free_context(oc);
    return sink.bytes;
}

// A movie file as stored: the marker byte 'B', then the container.
inline std::vector<uint8_t> MovieFile(const std::vector<uint8_t>& container) {
    std::vector<uint8_t> b;
    b.push_back('B');
    b.insert(b.end(), container.begin(), container.end());
    return b;
}

}  // namespace movie
