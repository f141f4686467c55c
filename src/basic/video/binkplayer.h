#pragma once
// Room video: the movie player and its subtitles (binkplayer.h).
//
// The video player: plays a movie file into a texture and fits it,
// letter-boxed, into a screen area, with timed subtitles on an overlay of
// its own. Decoding is the platform's (FFmpeg through platform/video); the
// player drives it frame by frame from the game's clock, copies each new
// frame into its frame buffer, schedules the subtitles and plays the
// movie's sound through the sound device.
//
// Movie files: one marker byte 'B' followed by any container FFmpeg reads;
// stored on disk with their first 4242 bytes scrambled by the rolling XOR
// (byte 0 then holds the key, never 'B'). The head is unscrambled in memory
// while reading: the file on disk is never written.
//
// Subtitle files: keyword text, entries of a time code "hh:mm:ss:ff" and
// either "text" with a localised text or "clear".
//
// Main thread only (the movie's sound streams on its own thread).

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basic/sound/soundstream.h"

namespace video {
class Decoder;
}
class DSpace;
class DTexture;

constexpr uint32_t kMovieScrambledHead = 4242;
constexpr size_t kSubtitleMaxLines = 9;
constexpr size_t kSubtitleMaxChars = 1011;

// What the player needs of the display device: its size and the scale and
// offset that turn screen pixels into overlay units (taken from the device
// when there is one).
struct VideoScreen {
    int Width = 1024;
    int Height = 768;
    float OverlayScale[2] = {1.0f, 1.0f};
    float OverlayOffset[2] = {0.0f, 0.0f};
};

struct FloatRect {
    float X = 0, Y = 0, W = 0, H = 0;
};

struct SubtitleEntry {
    float Time = 0;  // seconds
    bool HasText = false;
    std::string Text;
};

// One printed line of the overlay (overlay units, centred on X).
struct OverlayLine {
    std::string Text;
    float X = 0, Y = 0;
    float FontSize = 0;
};

// The text overlay the subtitles are printed on. The overlay belongs to the
// legacy GUI above this layer, which registers its maker at start-up
// (SetSubtitleOverlayMaker); without one the lines stay in `Overlay` only.
class SubtitleOverlay {
public:
    virtual ~SubtitleOverlay() = default;
    // Erases every line at once.
    virtual void EraseAll() = 0;
    // Prints a line in white, centred on its x.
    virtual void PrintLine(const OverlayLine& line) = 0;
    virtual void Tick(float dt) = 0;
    virtual void Render() = 0;
};
// Makes the overlay on the device with the subtitle font loaded; a maker
// that cannot ends the program as a broken installation.
using SubtitleOverlayMaker = SubtitleOverlay* (*)(DSpace* device);
void SetSubtitleOverlayMaker(SubtitleOverlayMaker maker);

class DBinkPlayer {
public:
    DBinkPlayer();
    ~DBinkPlayer();
    DBinkPlayer(const DBinkPlayer&) = delete;
    DBinkPlayer& operator=(const DBinkPlayer&) = delete;

    // Opens the movie (through the virtual disk when there is one, else as
    // a loose file) and the subtitle file (null or missing: none), and makes
    // the frame texture on the device. False when the movie cannot be
    // opened or its texture cannot be made.
    bool Init(DSpace* device, CWaveIO* io, const char* movie, const char* subtitles);
    // The same without a display device: frames go to `Frame` only (tools,
    // tests, a hidden window).
    bool Init(const VideoScreen& screen, CWaveIO* io, const char* movie, const char* subtitles);
    void SetArea(float x, float y, float w, float h);
    void Update(float dt);
    // Draws the movie over `Drawn`, then the subtitle overlay.
    void Render();
    void Close();
    // Volume of the movie's sound, 0..32768.
    void SetVolume(int32_t volume);

    // Undoes (or applies) the scrambled head of a movie file held in memory:
    // a first byte other than 'B' is the key; afterwards it is 'B'.
    static void UnscrambleHead(uint8_t* data, size_t size);
    static void ScrambleHead(uint8_t* data, size_t size, uint8_t key);

    VideoScreen Screen;
    DSpace* DS = nullptr;
    CWaveIO* WaveIO = nullptr;
    char FileName[260] = {};
    float Time = -0.001f;
    bool Finished = false;
    uint32_t FramesPerSecond = 0;
    int32_t MovieWidth = 0, MovieHeight = 0;
    int64_t FrameCount = 0;
    int64_t CurrentFrame = 1;  // number of the next frame to decode (from 1)
    FloatRect Area;
    FloatRect Drawn;
    // The frame: power-of-two sized 32-bit pixels (B, G, R, A), the movie
    // in its top-left part; copied into the texture when there is a device.
    int32_t FrameWidth = 0, FrameHeight = 0;
    std::vector<uint8_t> Frame;
    DTexture* FrameTexture = nullptr;
    uint64_t FramesCopied = 0;
    std::vector<SubtitleEntry> Subtitles;  // ends with the entry at FLT_MAX
    int32_t CurrentSubtitle = -1;          // last shown, -1 before the first
    std::vector<OverlayLine> Overlay;  // the lines shown
    std::unique_ptr<SubtitleOverlay> TextOverlay;  // with a device and a registered maker

private:
    bool Open(CWaveIO* io, const char* movie, const char* subtitles);
    void ShowSubtitle(const SubtitleEntry& e);
    bool ReadSubtitles(const char* path);
    std::unique_ptr<video::Decoder> decoder_;
    std::unique_ptr<CWOBStreamer> sound_;
    bool renderWarned_ = false;
};
