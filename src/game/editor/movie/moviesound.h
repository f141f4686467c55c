#pragma once
// The movie editor's sound-track recorder: what the game's sound device
// plays while a movie runs goes into a 44100 Hz 16-bit stereo WAVE file.
// On a loopback device (offline runs, tests) the device's own mix is
// rendered into the file, 1470 samples per movie frame; on a real device
// the capture recorder (CWIBFileRecorder) records it from its capture
// thread, its first four blocks dropped.

#include <cstdint>
#include <memory>
#include <string>

#include "basic/sound/soundfile.h"

class CWaveIO;
class CWIBFileRecorder;

namespace movieed {

class GMovieSoundRecorder {
public:
    GMovieSoundRecorder();
    ~GMovieSoundRecorder();
    GMovieSoundRecorder(const GMovieSoundRecorder&) = delete;
    GMovieSoundRecorder& operator=(const GMovieSoundRecorder&) = delete;

    // The recording format: PCM, 2 channels, 44100 Hz, 16 bits.
    static WaveFormat Format();
    // Starts recording what `io` plays into the file; false (with a log
    // line) when the file or the capture cannot be opened.
    bool Start(CWaveIO* io, const char* path);
    // The movie has played `frames` frames since the start: a loopback
    // device renders up to there.
    void PlayedFrames(int32_t frames);
    // Completes the file.
    void Stop();
    bool Active() const { return loopback_ || capture_; }

private:
    CWaveIO* io_ = nullptr;
    bool loopback_ = false;
    uint64_t rendered_ = 0;
    std::unique_ptr<CWaveWriter> writer_;
    std::unique_ptr<CWIBFileRecorder> capture_;
    std::string path_;
};

}  // namespace movieed
