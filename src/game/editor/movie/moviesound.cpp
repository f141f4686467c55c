// Recording a movie's sound into a WAVE file, from a loopback device's mix or
// through the capture recorder.
#include "game/editor/movie/moviesound.h"

#include "basic/core/error.h"
#include "basic/sound/soundstream.h"
#include "basic/sound/waveio.h"
#include "platform/audio/audio.h"

namespace movieed {

namespace {
// Samples a movie frame at 44100 Hz and 30 frames a second.
constexpr uint64_t kSamplesPerFrame = 1470;
// Capture blocks dropped at the start (they hold what played before).
constexpr int32_t kDroppedBlocks = 4;
}  // namespace

GMovieSoundRecorder::GMovieSoundRecorder() = default;
GMovieSoundRecorder::~GMovieSoundRecorder() { Stop(); }

WaveFormat GMovieSoundRecorder::Format() { return MakePcmFormat(2, 44100, 16); }

bool GMovieSoundRecorder::Start(CWaveIO* io, const char* path) {
    Stop();
    path_ = path;
    io_ = io;
    rendered_ = 0;
    if (io && io->Device() && io->Device()->IsLoopback()) {
        writer_ = std::make_unique<CWaveWriter>();
        if (!writer_->Open(path, Format())) {
            LogPrint("movie sound recording: %s cannot be written", path);
            writer_.reset();
            return false;
        }
        loopback_ = true;
        return true;
    }
    capture_ = std::make_unique<CWIBFileRecorder>();
    if (!io || !capture_->Init(io, Format(), path)) {
        LogPrint("movie sound recording: no capture of the sound device for %s", path);
        capture_.reset();
        return false;
    }
    capture_->CurBlock = -kDroppedBlocks;
    capture_->Start();
    return true;
}

void GMovieSoundRecorder::PlayedFrames(int32_t frames) {
    if (!loopback_ || !writer_ || frames <= 0) return;
    const uint64_t target = uint64_t(frames) * kSamplesPerFrame;
    if (target <= rendered_) return;
    if (!io_->RenderTo(*writer_, uint32_t(target - rendered_)))
        LogPrint("movie sound recording: %s could not be written", path_.c_str());
    rendered_ = target;
}

void GMovieSoundRecorder::Stop() {
    if (writer_ && !writer_->Close()) LogPrint("movie sound recording: %s could not be written", path_.c_str());
    writer_.reset();
    capture_.reset();  // completes its file
    loopback_ = false;
    io_ = nullptr;
}

}  // namespace movieed
