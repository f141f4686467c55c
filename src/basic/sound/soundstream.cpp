#include "basic/sound/soundstream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "basic/core/error.h"

namespace {

constexpr const char* kSoundstreamSourceName = "_basic/waveio";
// How often the threads look at their ring: a tenth of a block's time
// would be finer than needed; 5 ms keeps a 0.05-second block well ahead.
constexpr auto kPoll = std::chrono::milliseconds(5);
// Blocks kept queued ahead of the play cursor.
constexpr int kAhead = 4;

uint32_t BlockBytes(const WaveFormat& f, float seconds) {
    uint32_t align = std::max<uint32_t>(f.BlockAlign, 1);
    auto bytes = static_cast<uint32_t>(static_cast<double>(f.AvgBytesPerSec) * seconds);
    // Whole sample frames only, at least one.
    return std::max(bytes - bytes % align, align);
}

}  // namespace

// ---------------------------------------------------------------- CPollThread

void CPollThread::Start(std::function<void()> work) {
    Stop();
    work_ = std::move(work);
    quit_ = false;
    thread_ = std::thread(&CPollThread::Run, this);
}

void CPollThread::Run() {
    std::unique_lock<std::mutex> lk(waitLock_);
    while (!quit_) {
        wake_.wait_for(lk, kPoll, [this] { return quit_; });
        if (quit_) break;
        lk.unlock();
        work_();
        lk.lock();
    }
}

void CPollThread::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> g(waitLock_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// ---------------------------------------------------------------- CWOBStreamer

bool CWOBStreamer::Init(float blockSeconds, CWaveIO* io, const WaveFormat& format) {
    BlockSize = BlockBytes(format, blockSeconds);
    Streaming = true;
    if (!CWaveOutBuf::Init(io, format, NWOBNOTIF * BlockSize,
                           DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_LOCSOFTWARE))
        return false;
    blocks_.clear();
    for (int i = 0; i < NWOBNOTIF; ++i) blocks_.push_back(std::make_unique<audio::Buffer>());
    scratch_.resize(BlockSize);
    if (!Prime()) return false;
    poller_.Start([this] { Service(); });
    return true;
}

bool CWOBStreamer::Prime() {
    Stop();
    std::lock_guard<std::mutex> g(fillLock_);
    Src->UnqueueAll();
    QASSERT_AT(Restart(), "false", kSoundstreamSourceName, 0);
    CurBlock = 0;
    for (int i = 0; i < kAhead; ++i) FillBlock();
    return true;
}

void CWOBStreamer::FillBlock() {
    std::fill(scratch_.begin(), scratch_.end(), Format.BitsPerSample == 8 ? 0x80 : 0);
    Fill(scratch_.data());
    audio::Buffer& b = *blocks_[CurBlock];
    audio::PcmFormat f{Format.Channels, static_cast<int>(Format.SamplesPerSec), Format.BitsPerSample};
    bool ok;
    if (Upmix()) {
        f.channels = 2;
        std::vector<uint8_t> stereo = UpmixSamples(scratch_.data(), BlockSize, Format.BitsPerSample);
        ok = b.SetData(f, stereo.data(), stereo.size());
    } else {
        ok = b.SetData(f, scratch_.data(), BlockSize);
    }
    if (!ok) {
        ReportDirectXFailure(-1, "AL_INVALID_OPERATION", "the sound device refused the block",
                             "DSBuffer->Lock(CurBlock*BlockSize, BlockSize, &buffer, &len1, &ptr2, &len2, 0)",
                             kSoundstreamSourceName, __LINE__);
        return;
    }
    Src->Queue(b);
    CurBlock = (CurBlock + 1) % NWOBNOTIF;
    ++blocksFilled_;
}

void CWOBStreamer::Service() {
    std::lock_guard<std::mutex> g(fillLock_);
    if (!Src) return;
    // Each block the player has finished is refilled with the next piece of
    // the source and queued again behind the others.
    // At most one ring's worth per turn: a source that ran dry stops, and a
    // stopped source reports every buffer queued on it as finished, so an
    // unbounded loop would refill for ever.
    for (int i = 0; i < NWOBNOTIF && Src->Unqueue() != 0; ++i) FillBlock();
    // The queue ran dry (the thread was held up): go on playing.
    if (WantPlaying && !Src->Playing() && Src->QueuedCount() > 0) Src->Play();
}

int CWOBStreamer::QueuedBlocks() const {
    if (!Src) return 0;
    return Src->QueuedCount() - Src->ProcessedCount();
}

void CWOBStreamer::StopThread() { poller_.Stop(); }

void CWOBStreamer::ReleaseDevice() {
    Stop();
    StopThread();
    {
        std::lock_guard<std::mutex> g(fillLock_);
        if (Src) Src->UnqueueAll();
        blocks_.clear();
    }
    CWaveOutBuf::ReleaseDevice();
}

CWOBStreamer::~CWOBStreamer() { CWOBStreamer::ReleaseDevice(); }

// ---------------------------------------------------------------- CWOBFilePlayer

bool CWOBFilePlayer::Open(CWaveIO* io, const char* name) {
    Loop = true;
    char path[520];
    std::snprintf(path, sizeof path, "%s%s", io->Folder, name);
    if (!File.Open(path)) return false;
    return Init(0.05f, io, File.Format);
}

void CWOBFilePlayer::Fill(uint8_t* block) {
    if (!Loop) {
        File.Read(block, BlockSize);
        return;
    }
    uint32_t done = 0;
    bool reopened = false;
    while (done < BlockSize) {
        uint32_t got = File.Read(block + done, BlockSize - done);
        done += got;
        if (done >= BlockSize) break;
        // A file that gives nothing even from its start is empty: silence.
        if (got == 0 && reopened) break;
        // End of the file: from its start again. A file that cannot be
        // reopened leaves the rest of this block silent.
        if (!File.Reopen()) break;
        reopened = true;
    }
}

bool CWOBFilePlayer::Restart() { return File.Reopen(); }

CWOBFilePlayer::~CWOBFilePlayer() {
    Stop();
    StopThread();
    File.Close();
}

// ---------------------------------------------------------------- CWaveInBuf

bool CWaveInBuf::Init(CWaveIO* io, const WaveFormat& format, uint32_t size) {
    WaveIO = io;
    auto& list = io->InBufs;
    Next = nullptr;
    if (list.Tail)
        list.Tail->Next = this;
    else
        list.Head = this;
    list.Tail = this;
    ++list.Count;
    return CreateBuffer(format, size);
}

bool CWaveInBuf::CreateBuffer(const WaveFormat& format, uint32_t size) {
    Capture.reset();
    Size = size;
    Format = format;
    audio::PcmFormat f{format.Channels, static_cast<int>(format.SamplesPerSec), format.BitsPerSample};
    Capture = audio::Capture::Open(nullptr, f, size);
    if (!Capture) {
        LogPrint("no capture device opened: recording is off");
        return false;
    }
    return true;
}

void CWaveInBuf::Start() {
    if (Capture) Capture->Start();
}

void CWaveInBuf::Stop() {
    if (Capture) Capture->Stop();
}

void CWaveInBuf::ReleaseDevice() {
    Capture.reset();
    if (!WaveIO) return;
    UnlinkBuffer(WaveIO->InBufs, this);
    WaveIO = nullptr;
}

CWaveInBuf::~CWaveInBuf() { CWaveInBuf::ReleaseDevice(); }

// ---------------------------------------------------------------- CWIBStreamer

bool CWIBStreamer::Init(float blockSeconds, CWaveIO* io, const WaveFormat& format) {
    BlockSize = BlockBytes(format, blockSeconds);
    if (!CWaveInBuf::Init(io, format, NWOBNOTIF * BlockSize)) return false;
    block_.resize(BlockSize);
    Busy = false;
    poller_.Start([this] { Service(); });
    return true;
}

void CWIBStreamer::Service() {
    if (!Capture) return;
    uint32_t frames = BlockSize / std::max<uint32_t>(Format.BlockAlign, 1);
    while (Capture->AvailableFrames() >= frames) {
        Busy = true;
        Capture->Take(block_.data(), frames);
        // A negative block number counts blocks still to be skipped.
        int32_t cur = CurBlock.load();
        if (cur < 0) {
            CurBlock = cur + 1;
        } else {
            CurBlock = (cur + 1) % NWOBNOTIF;
            Consume(block_.data());
        }
        ++blocksTaken_;
        Busy = false;
    }
}

void CWIBStreamer::StopThread() { poller_.Stop(); }

void CWIBStreamer::ReleaseDevice() {
    Stop();
    StopThread();
    CWaveInBuf::ReleaseDevice();
}

CWIBStreamer::~CWIBStreamer() { CWIBStreamer::ReleaseDevice(); }

// ---------------------------------------------------------------- CWIBFileRecorder

bool CWIBFileRecorder::Init(CWaveIO* io, const WaveFormat& format, const char* fileName) {
    if (!CWIBStreamer::Init(0.05f, io, format)) return false;
    return Writer.Open(fileName, format);
}

void CWIBFileRecorder::Consume(const uint8_t* block) { Writer.Append(block, BlockSize); }

CWIBFileRecorder::~CWIBFileRecorder() {
    Stop();
    StopThread();
    Writer.Close();
}
