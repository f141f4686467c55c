/*
 * Decodes a movie read through a ByteSource into one BGRA picture at a time and a queue of 44100
 * Hz stereo 16-bit sound, using FFmpeg. Open builds the whole chain or refuses the movie; after
 * that DecodeFrame drives everything, calling ReadPacket when the picture decoder wants input and
 * TakePicture when it has output. Sound is gathered on the way, so its queue grows only while
 * pictures are being decoded. The queue is guarded by audioLock_, but the pixel buffer has no
 * lock: CopyTo must not overlap DecodeFrame.
 */
#include "platform/video/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace video {

int MemorySource::Read(uint8_t* dst, int bytes) {
    // The subtraction is done in 64 bits, so a large remainder is cut to the request before it is
    // narrowed to int.
    int64_t n = std::min<int64_t>(bytes, Size() - pos_);
    if (n <= 0) return 0;
    std::memcpy(dst, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return static_cast<int>(n);
}

bool MemorySource::SeekTo(int64_t position) {
    // The position just past the last byte is allowed; a Read from there returns 0.
    if (position < 0 || position > Size()) return false;
    pos_ = position;
    return true;
}

// Owns every FFmpeg object of one movie. Members start out null, so the destructor also cleans up
// after an Open that failed halfway.
struct Decoder::Impl {
    std::unique_ptr<ByteSource> source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    SwsContext* sws = nullptr;
    int swsFormat = -1;  // the pixel format the converter was made for
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool demuxEnded = false;
    bool videoFlushed = false;

    ~Impl() {
        sws_freeContext(sws);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) avformat_close_input(&format);
        // With custom I/O, closing the format leaves the I/O context to us. Its buffer is freed
        // through io->buffer because FFmpeg may have replaced the one Open allocated. The source
        // goes last, as a member, after the callbacks that use it can no longer run.
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

namespace {

constexpr size_t kConverterSlack = 256;  // bytes: 64 pixels

int ReadCallback(void* opaque, uint8_t* buf, int size) {
    auto* src = static_cast<ByteSource*>(opaque);
    int n = src->Read(buf, size);
    // FFmpeg expects the end of input as AVERROR_EOF, not as a count of 0.
    return n > 0 ? n : AVERROR_EOF;
}

int64_t SeekCallback(void* opaque, int64_t offset, int whence) {
    auto* src = static_cast<ByteSource*>(opaque);
    // The force flag may be combined with any mode, so it is removed before the comparisons below.
    whence &= ~AVSEEK_FORCE;
    // A size query must answer without moving the read position.
    if (whence == AVSEEK_SIZE) return src->Size();
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target = src->Tell() + offset;
    else if (whence == SEEK_END)
        target = src->Size() + offset;
    if (!src->SeekTo(target)) return -1;
    return target;
}

// Returns an opened decoder that the caller must free, or null when the codec is unknown or
// refuses the stream's parameters.
AVCodecContext* OpenCodec(AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    if (avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

}  // namespace

std::unique_ptr<Decoder> Decoder::Open(std::unique_ptr<ByteSource> source, std::string* why) {
    // Each refusal returns through here; the half-built decoder is then released by its
    // destructor.
    auto fail = [&](const char* reason) -> std::unique_ptr<Decoder> {
        if (why) *why = reason;
        return nullptr;
    };
    if (!source) return fail("no movie file");
    std::unique_ptr<Decoder> d(new Decoder);
    d->impl_ = std::make_unique<Impl>();
    Impl& m = *d->impl_;
    m.source = std::move(source);
    constexpr int kBuffer = 32768;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    if (!buffer) return fail("out of memory");
    // On success the context takes over the buffer; only the failure branch below frees it
    // directly. The 0 makes the context read-only.
    m.io = avio_alloc_context(buffer, kBuffer, 0, m.source.get(), ReadCallback, nullptr, SeekCallback);
    if (!m.io) {
        av_free(buffer);
        return fail("out of memory");
    }
    m.format = avformat_alloc_context();
    m.format->pb = m.io;
    m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&m.format, nullptr, nullptr, nullptr) < 0) {
        // Cleared so that the destructor does not close it a second time.
        m.format = nullptr;  // freed by the failed open
        return fail("not a movie format");
    }
    if (avformat_find_stream_info(m.format, nullptr) < 0) return fail("no streams");
    m.videoStream = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m.videoStream < 0) return fail("no video stream");
    AVStream* vs = m.format->streams[m.videoStream];
    m.video = OpenCodec(vs);
    if (!m.video) return fail("no decoder for the video stream");
    d->width_ = m.video->width;
    d->height_ = m.video->height;
    // The upper bound keeps the pixel buffer to at most 16384 * 16384 * 4 bytes, which is 1 GiB,
    // plus the slack.
    if (d->width_ <= 0 || d->height_ <= 0 || d->width_ > 16384 || d->height_ > 16384)
        return fail("bad picture size");
    // The average rate is preferred, then the stream's base rate, then 25 pictures a second, so
    // later divisions by the rate are valid.
    AVRational r = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    if (r.num <= 0 || r.den <= 0) r = AVRational{25, 1};
    d->rateNum_ = r.num;
    d->rateDen_ = r.den;
    d->frameCount_ = vs->nb_frames;
    // Without a stored count, it is estimated from the duration in units of one picture's time:
    // 10000 ticks of 1/1000 s at 25/1 give 250. The container's duration, in microseconds, is the
    // last resort.
    if (d->frameCount_ <= 0 && vs->duration > 0)
        d->frameCount_ = av_rescale_q(vs->duration, vs->time_base, AVRational{r.den, r.num});
    if (d->frameCount_ <= 0 && m.format->duration > 0)
        d->frameCount_ =
            av_rescale_q(m.format->duration, AVRational{1, AV_TIME_BASE}, AVRational{r.den, r.num});
    int as = av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, m.videoStream, nullptr, 0);
    // Sound is optional: a failure here does not refuse the movie. audioStream_ is set only once
    // both decoder and resampler work, so ReadPacket never feeds a half-built chain.
    if (as >= 0) {
        m.audio = OpenCodec(m.format->streams[as]);
        if (m.audio) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&m.swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &m.audio->ch_layout,
                                    m.audio->sample_fmt, m.audio->sample_rate, 0, nullptr) == 0 &&
                swr_init(m.swr) == 0) {
                d->audioStream_ = as;
            }
        }
    }
    // The converter ends the process on a picture format it cannot read
    // (a damaged stream header may name any), so such a movie is refused.
    if (m.video->pix_fmt == AV_PIX_FMT_NONE || !sws_isSupportedInput(m.video->pix_fmt))
        return fail("unsupported picture format");
    m.sws = sws_getContext(d->width_, d->height_, m.video->pix_fmt, d->width_, d->height_, AV_PIX_FMT_BGRA,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m.sws) return fail("no picture conversion");
    m.swsFormat = m.video->pix_fmt;
    m.frame = av_frame_alloc();
    m.packet = av_packet_alloc();
    // The converter's vector code writes whole groups of pixels: on a
    // picture whose width is not a multiple of the group it writes up to a
    // group past each row, and so past the last one; the buffer has room
    // for that.
    d->rgba_.assign(static_cast<size_t>(d->width_) * d->height_ * 4 + kConverterSlack, 0);
    return d;
}

Decoder::~Decoder() = default;

// Reads one packet and hands it to its decoder; false at the end of input.
bool Decoder::ReadPacket() {
    // DecodeFrame calls this only when the picture decoder has returned no frame, so m.frame is
    // free to be reused for sound below.
    Impl& m = *impl_;
    if (m.demuxEnded) return false;
    if (av_read_frame(m.format, m.packet) < 0) {
        // A read error counts as the end too. The flag also ensures that the drain request is sent
        // only once.
        m.demuxEnded = true;
        avcodec_send_packet(m.video, nullptr);  // drain the last pictures
        return false;
    }
    if (m.packet->stream_index == m.videoStream) {
        avcodec_send_packet(m.video, m.packet);
    } else if (m.packet->stream_index == audioStream_ && m.audio && audioWanted_) {
        if (avcodec_send_packet(m.audio, m.packet) == 0) {
            while (avcodec_receive_frame(m.audio, m.frame) == 0) {
                // This is an upper bound that includes samples the resampler still holds;
                // swr_convert returns the real count per channel, hence the factor 2 for stereo.
                int out = swr_get_out_samples(m.swr, m.frame->nb_samples);
                std::vector<int16_t> pcm(static_cast<size_t>(std::max(out, 0)) * 2);
                uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(pcm.data())};
                int got = swr_convert(m.swr, dst, out, const_cast<const uint8_t**>(m.frame->extended_data),
                                      m.frame->nb_samples);
                if (got > 0) {
                    // Only the queue is locked, so the player does not wait while sound is decoded
                    // or resampled.
                    std::lock_guard<std::mutex> g(audioLock_);
                    audio_.insert(audio_.end(), pcm.begin(), pcm.begin() + got * 2);
                    // At most ten seconds wait for the player; older sound is dropped.
                    constexpr size_t kMax = 44100 * 2 * 10;
                    // Both sizes are even, so whole left/right pairs are dropped: 883000 queued
                    // samples lose the oldest 1000, leaving 882000.
                    if (audio_.size() > kMax)
                        audio_.erase(audio_.begin(), audio_.begin() + (audio_.size() - kMax));
                }
                av_frame_unref(m.frame);
            }
        }
    }
    av_packet_unref(m.packet);
    return true;
}

// Converts the picture just received into the pixel buffer. A damaged
// stream may change the picture's size or format on the way; such a picture
// would be read past its planes by the converter made at the start, so it
// is dropped.
bool Decoder::TakePicture() {
    Impl& m = *impl_;
    // swsFormat is compared rather than the decoder's current format, which may have changed with
    // the stream.
    const bool fits = m.frame->width == width_ && m.frame->height == height_ && m.frame->format == m.swsFormat;
    if (fits) {
        uint8_t* dst[4] = {rgba_.data(), nullptr, nullptr, nullptr};
        int pitch[4] = {Pitch(), 0, 0, 0};
        sws_scale(m.sws, m.frame->data, m.frame->linesize, 0, height_, dst, pitch);
    }
    av_frame_unref(m.frame);
    return fits;
}

// Leaves the next usable picture in the pixel buffer, or returns false at the end or on a decoding
// error. The decoder is asked for output first and fed only when it reports EAGAIN, since one
// packet may yield no picture or several.
bool Decoder::DecodeFrame() {
    Impl& m = *impl_;
    for (;;) {
        int r = avcodec_receive_frame(m.video, m.frame);
        if (r == 0) {
            if (TakePicture()) return true;
            // A dropped picture is skipped, so the caller never sees a stale buffer reported as
            // new.
            continue;
        }
        if (r == AVERROR_EOF) return false;
        if (r != AVERROR(EAGAIN)) return false;
        if (!ReadPacket() && m.demuxEnded) {
            // Input ended: the decoder was told to drain; collect what is left.
            while (avcodec_receive_frame(m.video, m.frame) == 0)
                if (TakePicture()) return true;
            return false;
        }
    }
}

void Decoder::CopyTo(uint8_t* dst, int pitch, int rows) const {
    int n = std::min(rows, height_);
    // Both pitches are in bytes; taking the smaller keeps each copied row inside source and
    // destination. Rows beyond the picture's height are left untouched.
    int bytes = std::min(pitch, Pitch());
    for (int y = 0; y < n; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * pitch, rgba_.data() + static_cast<size_t>(y) * Pitch(),
                    bytes);
}

int Decoder::TakeAudio(int16_t* dst, int frames) {
    std::lock_guard<std::mutex> g(audioLock_);
    // Counts are in stereo frames, so dst needs room for frames * 2 samples. With 3000 samples
    // queued, a request for 2048 frames gets 1500, and the rest of dst is not filled.
    int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(frames), audio_.size() / 2));
    std::copy_n(audio_.begin(), n * 2, dst);
    audio_.erase(audio_.begin(), audio_.begin() + n * 2);
    return n;
}

size_t Decoder::AudioFramesQueued() const {
    std::lock_guard<std::mutex> g(audioLock_);
    return audio_.size() / 2;
}

}  // namespace video
