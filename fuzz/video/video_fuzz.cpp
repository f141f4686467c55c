// Movies and their subtitles from outside (mods ship both): the video
// player opens the movie through the virtual disk, decodes it frame by frame
// from the game's clock into its frame buffer and schedules the subtitles.
// A file the player cannot use is refused with a log line (a damaged
// subtitle file ends in the input-error box, which leaves through the hook
// here); a crash, a sanitizer report, a hang or an allocation far beyond
// the file is a fault.
//
// The first byte chooses: bit 0 what the rest is (0 the movie file, 1 a
// subtitle file for a small movie of 8 frames at 10 per second), bits 1-2
// the clock's step (0.04, 0.25, 1.5 or 7 s). The files live in a folder made
// once for the process (below $TMPDIR, else /dev/shm, else the current
// folder) and removed at exit.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/video/binkplayer.h"
#include "movie_fixture.h"
#include "scratchfolder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

void Write(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    fuzzsupport::WriteScratchFile(file, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LogEnable(false);
    av_log_set_level(AV_LOG_QUIET);  // the decoder's complaints about damaged streams
    SetInputErrorHook(Throw);
    const std::filesystem::path& root = fuzzsupport::ScratchFolder("video-fuzz");
    std::filesystem::create_directories(root / "movies");
    const std::vector<uint8_t> small = movie::MovieFile(movie::Encode(32, 24, 10, 8));
    if (small.size() < 2) std::abort();
    Write(root / "movies" / "small.dat", small.data(), small.size());
    static CVDisk disk;
    disk.Init();
    disk.SetFolder(root.c_str());
    VDisk = &disk;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const bool subtitles = choice & 1;
    static const float kSteps[4] = {0.04f, 0.25f, 1.5f, 7.0f};
    const float step = kSteps[(choice >> 1) & 3];
    Write(fuzzsupport::ScratchRoot() / "movies" / (subtitles ? "fuzz.ini" : "fuzz.dat"), data + 1, size - 1);
    DBinkPlayer p;
    try {
        if (p.Init(VideoScreen{}, nullptr, subtitles ? "movies\\small.dat" : "movies\\fuzz.dat",
                   subtitles ? "movies\\fuzz.ini" : nullptr)) {
            for (int i = 0; i < 64 && !p.Finished; ++i) p.Update(step);
            if (p.Frame.size() != size_t(p.FrameWidth) * size_t(p.FrameHeight) * 4) std::abort();
        }
    } catch (const InputErrorSeen&) {
    }
    p.Close();
    return 0;
}
