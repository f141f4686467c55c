#pragma once
// Movie batch files (".emb"): the render and sound jobs the movie editor runs
// one after the other. A batch file is keyword text read with the game's
// tokenizer; each entry names an output folder, a camera, a start and an end
// time code, then render items ("{ bg obj }"), sound items ("[ 1 3 ]") and
// shake factors ("* 0.5"). Syntax errors end the program through the
// tokenizer's input-error box with the file and line.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CVReader;

namespace movieed {

// Render layer bits of the movie's layer mask.
constexpr uint32_t kAllLayers = 0xFFFFFFE7u;  // everything but the glow and mask passes
constexpr uint32_t kGlowLayer = 0x8u;
constexpr int kFramesPerSecond = 30;

enum class JobKind : int32_t { Render = 0, Sound = 1 };

struct BatchJob {
    // Render job: the entry folder, a backslash and the layer names in the
    // order given; sound job: the folder, a backslash, the group digits and
    // ".wav". Relative to the engine-movie folder, with backslashes.
    std::string Output;
    std::string ShakePath;  // render jobs: the folder and "shake.dat"
    int32_t Camera = 0;     // the camera number of the movie's track
    int32_t StartFrame = 0;
    int32_t EndFrame = 0;
    float ShakeFactor = 0;
    JobKind Kind = JobKind::Render;
    uint32_t Mask = 0;  // render: layer bits; sound: bit n for group n
};

// The bits a render layer name stands for (any case); false for an unknown
// name. *assign is set for "all", which replaces the mask instead of adding.
bool LayerBits(const char* name, uint32_t* bits, bool* assign);

// "hh:mm:ss:ff" as a frame at 30 frames a second; false when the word is no
// time code.
bool TimecodeFrame(const char* word, int32_t* frame);
// A frame as "hh:mm:ss:ff".
std::string FrameTimecode(int32_t frame);

// Whether an entry's output folder stays inside the engine-movie folder:
// relative, no "..", no drive, not empty.
bool IsSafeBatchFolder(const std::string& folder);

// Reads every entry of an opened (loaded) batch file. cameraExists tells
// whether the movie has a camera of that number. An entry whose folder
// would leave the engine-movie folder is refused (logged, no jobs).
std::vector<BatchJob> ParseBatch(CVReader& reader, const std::function<bool(int32_t)>& cameraExists);

}  // namespace movieed
