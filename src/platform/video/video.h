#pragma once
// The movie decoder stand-in: FFmpeg decodes any format it knows from bytes
// that our code hands it through a read/seek callback (the virtual disk, a
// memory buffer); it is never given a path. Each decoded picture is turned
// into 32-bit pixels of the movie's size laid out like a 32-bit ARGB surface
// (bytes B, G, R, A; alpha 255), ready for a texture; the movie's
// sound, when it has one, is decoded alongside into 16-bit stereo PCM at
// 44100 Hz and kept for whoever plays it.
//
// One thread at a time: the decoder is driven by its owner (the video
// player on the main thread); TakeAudio may be called from a streaming
// thread, it has its own lock.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace video {

// Bytes of a movie with random access.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `bytes` bytes from the current position; 0 at the end.
    virtual int Read(uint8_t* dst, int bytes) = 0;
    // Absolute position; false when outside 0..Size().
    virtual bool SeekTo(int64_t position) = 0;
    virtual int64_t Tell() const = 0;
    virtual int64_t Size() const = 0;
};

// A source over bytes in memory.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int Read(uint8_t* dst, int bytes) override;
    bool SeekTo(int64_t position) override;
    int64_t Tell() const override { return pos_; }
    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
    int64_t pos_ = 0;
};

class Decoder {
public:
    // Null (with the reason in *why) when the bytes are not a movie FFmpeg
    // can decode.
    static std::unique_ptr<Decoder> Open(std::unique_ptr<ByteSource> source, std::string* why = nullptr);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Frames per second as a fraction.
    int RateNum() const { return rateNum_; }
    int RateDen() const { return rateDen_; }
    // Frames in the movie (from the container, else estimated from its
    // duration).
    int64_t FrameCount() const { return frameCount_; }
    bool HasAudio() const { return audioStream_ >= 0; }
    // Without a taker the sound is not decoded at all.
    void SetAudioWanted(bool wanted) { audioWanted_ = wanted; }

    // Decodes the next picture into the pixel buffer; false at the end.
    bool DecodeFrame();
    // The last picture decoded: Height() rows of Pitch() bytes (B, G, R, A).
    const uint8_t* Pixels() const { return rgba_.data(); }
    int Pitch() const { return width_ * 4; }
    // Copies the last picture into `dst` (rows of `pitch` bytes, at most
    // `rows` rows), as the texture upload wants it.
    void CopyTo(uint8_t* dst, int pitch, int rows) const;

    // Up to `frames` stereo frames of decoded sound; returns how many.
    int TakeAudio(int16_t* dst, int frames);
    size_t AudioFramesQueued() const;

private:
    Decoder() = default;
    bool TakePicture();
    struct Impl;
    bool ReadPacket();
    std::unique_ptr<Impl> impl_;
    int width_ = 0, height_ = 0, rateNum_ = 25, rateDen_ = 1;
    int64_t frameCount_ = 0;
    int audioStream_ = -1;
    bool audioWanted_ = true;
    std::vector<uint8_t> rgba_;
    mutable std::mutex audioLock_;
    std::deque<int16_t> audio_;
};

}  // namespace video
