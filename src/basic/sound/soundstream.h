#pragma once
// Streamed sound: long sounds (the music) are not decoded at once.
// CWOBStreamer plays a ring of 16 blocks that a thread of its own keeps
// filling a few blocks ahead of the play cursor; CWOBFilePlayer fills them
// from a sound file and loops it. On the capture side CWIBStreamer hands each
// captured block to Consume on its own thread, and CWIBFileRecorder writes
// the blocks into a RIFF WAVE file.
//
// Threads: each streamer has one thread, started by Init and always joined
// before the object is freed. Filling runs under the streamer's own lock;
// the owner plays, stops and changes the volume from the main thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "basic/sound/soundfile.h"
#include "basic/sound/waveio.h"

constexpr int NWOBNOTIF = 16;

// A thread that calls one piece of work every few milliseconds until
// stopped; both streamers run their block service on one.
class CPollThread {
public:
    ~CPollThread() { Stop(); }
    void Start(std::function<void()> work);
    // Wakes the thread and waits for it to end; harmless when not running.
    void Stop();

private:
    void Run();
    std::function<void()> work_;
    std::thread thread_;
    std::mutex waitLock_;
    std::condition_variable wake_;
    bool quit_ = false;
};

class CWOBStreamer : public CWaveOutBuf {
public:
    ~CWOBStreamer() override;

    // Blocks of `blockSeconds` (rounded down to whole sample frames), a ring
    // of 16 of them; primes four blocks and starts the thread.
    bool Init(float blockSeconds, CWaveIO* io, const WaveFormat& format);
    // Stops the buffer and refills its first four blocks from the start.
    bool Prime();
    void ReleaseDevice() override;
    // Fills exactly BlockSize bytes that arrive silent.
    virtual void Fill(uint8_t* block) = 0;
    // Goes back to the start of the source.
    virtual bool Restart() = 0;

    // Refills every block the player has finished (the thread calls it;
    // tests may call it too).
    void Service();
    // Blocks waiting in the ring ahead of the play cursor.
    int QueuedBlocks() const;
    // Blocks handed to the player since Init.
    uint64_t BlocksFilled() const { return blocksFilled_.load(); }

    uint32_t BlockSize = 0;
    uint32_t CurBlock = 0;

protected:
    // Ends the thread; every derived destructor calls it before tearing
    // down what Fill uses.
    void StopThread();

private:
    void FillBlock();  // fills CurBlock and queues it (lock held)
    std::mutex fillLock_;
    std::vector<std::unique_ptr<audio::Buffer>> blocks_;
    std::vector<uint8_t> scratch_;
    CPollThread poller_;
    std::atomic<uint64_t> blocksFilled_{0};
};

class CWOBFilePlayer : public CWOBStreamer {
public:
    ~CWOBFilePlayer() override;
    // Opens `name` under the device's Folder and starts streaming it in
    // 0.05-second blocks; every file player loops. False when the file does
    // not open (the owner deletes the player then).
    bool Open(CWaveIO* io, const char* name);
    void Fill(uint8_t* block) override;
    bool Restart() override;

    CSoundFile File;
    bool Loop = false;
};

class CWaveInBuf {
public:
    CWaveInBuf() = default;
    virtual ~CWaveInBuf();
    CWaveInBuf(const CWaveInBuf&) = delete;
    CWaveInBuf& operator=(const CWaveInBuf&) = delete;

    // Opens the default capture device with a ring of `size` bytes. False
    // (with a log line) when no capture device opens.
    bool Init(CWaveIO* io, const WaveFormat& format, uint32_t size);
    bool CreateBuffer(const WaveFormat& format, uint32_t size);
    // Stops capturing, closes the capture device and leaves the list.
    virtual void ReleaseDevice();
    void Start();
    void Stop();

    CWaveInBuf* Next = nullptr;
    uint32_t Size = 0;
    WaveFormat Format;
    CWaveIO* WaveIO = nullptr;

protected:
    std::unique_ptr<audio::Capture> Capture;
};

class CWIBStreamer : public CWaveInBuf {
public:
    ~CWIBStreamer() override;
    // Blocks of `blockSeconds`; the ring holds 16. Capture is not started:
    // the owner sets CurBlock (negative: that many blocks are skipped) and
    // calls Start.
    bool Init(float blockSeconds, CWaveIO* io, const WaveFormat& format);
    virtual void Consume(const uint8_t* block) = 0;
    void ReleaseDevice() override;
    // Takes every whole block captured so far (the thread calls it).
    void Service();
    // Blocks captured since Init, skipped ones included.
    uint64_t BlocksTaken() const { return blocksTaken_.load(); }

    uint32_t BlockSize = 0;
    std::atomic<int32_t> CurBlock{0};
    std::atomic<bool> Busy{false};

protected:
    void StopThread();

private:
    std::vector<uint8_t> block_;
    std::atomic<uint64_t> blocksTaken_{0};
    CPollThread poller_;
};

class CWIBFileRecorder : public CWIBStreamer {
public:
    ~CWIBFileRecorder() override;
    // Records `format` in 0.05-second blocks into the WAVE file `fileName`.
    bool Init(CWaveIO* io, const WaveFormat& format, const char* fileName);
    void Consume(const uint8_t* block) override;

    CWaveWriter Writer;
};
