// The object records of an engine movie from outside (movies are shared
// between players), played as the movie editor plays them: the input is a
// movie's frames in their file layout (object records, each frame ended by
// a 32-bit 0), made into a movie file with the demo movie's name table, an
// empty track section and a frame index of its own, opened for playback
// and played into a battle scene of the demo game made once. Every frame
// is sought whole, then blended halfway toward the next, and the battle
// steps after it; then the first frame is sought again (objects of the
// later frames go) and the movie is dropped, which must take every thing
// it made out of the scene. The records make ships of the demo classes,
// device and free meshes of the demo meshes, effects, flares, animated
// effects, trails, shields and distortions.
//
// Damaged records end the frame with a log line naming the file and the
// offset; the fatal assertions a movie's bad data gives by design (an id
// or kind out of range, an object whose kind changes) leave through the
// hook instead of ending the run. Anything else (a crash, a sanitizer
// report, a hang, a thing left in the scene) is a fault.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "assertions.h"
#include "basic/core/error.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "support/demoworld.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/tscene.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

// The fatal assertions of a movie's bad records.
void ThrowDesignedFatal(const char* text) {
    if (fuzzsupport::IsDesignedAssertion(text, {"(id & 0xF8000000) == 0xF8000000", "1 <= typ && typ < 10", "typ == Type"}))
        throw InputErrorSeen{};
    // Any other fatal error is a fault: it ends the run where the fuzzer
    // keeps the input.
    std::abort();
}

constexpr size_t kMaxFrames = 16;
constexpr float kStep = 1.0f / 30.0f;

struct Stage : bench_support::DemoWorld {
    std::unique_ptr<TScene> scene;
    std::vector<std::string> names;
    // The movie file lives in an in-memory file, rewritten for each input
    // and opened through its /proc name (its sound track, the name with an
    // "s", does not exist): nothing touches a file system.
    int fd = -1;
    std::string path;
};

Stage* Start() {
    LogEnable(false);
    SetInputErrorHook(Throw);
    SetFatalErrorHook(ThrowDesignedFatal);
    auto* s = new Stage;
    if (!s->Open(QUARN_GAME_DIR)) return nullptr;
    if (!CreateEffectsDatabase(s->ds.get(), nullptr)) return nullptr;
    // An empty stage: every ship of the battle is a puppet of the movie.
    ULocation* stage = s->AddBenchLocation();
    s->scene = std::make_unique<TScene>();
    s->scene->DS = s->ds.get();
    if (!s->scene->Init(nullptr, 0, {stage})) return nullptr;
    // The demo movie's name table: its mesh and ship names.
    std::ifstream in(QUARN_GAME_DIR "/movies/demo.emv", std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    movie::MovieIndex index;
    movie::Fault fault;
    if (!movie::ParseHeader(b.data(), b.size(), b.size(), &index, &fault) ||
        !movie::ParseIndex(b.data() + index.IndexOffset, b.size() - index.IndexOffset, &index, &fault))
        return nullptr;
    for (size_t i = 0; i < index.Names.size(); ++i) s->names.emplace_back(index.Names[i], index.Names.Length(i));
    s->fd = memfd_create("movieobjects.emv", 0);
    if (s->fd < 0) return nullptr;
    s->path = "/proc/self/fd/" + std::to_string(s->fd);
    return s;
}

// Where the frames of the input end: each frame ends after the end marker
// that follows its last whole record; a damaged frame takes the rest.
std::vector<uint32_t> FrameEnds(const uint8_t* data, size_t size, size_t names) {
    std::vector<uint32_t> ends;
    size_t at = 0;
    while (at < size && ends.size() < kMaxFrames) {
        movie::FrameParser p;
        p.Reader = movie::ByteReader(data + at, size - at, at);
        p.NameCount = names;
        movie::ObjectRecord rec;
        while (p.Next(&rec)) {
        }
        const bool marker = rec.Id == 0 && rec.Offset + 4 == p.Reader.Offset();
        at = marker ? size_t(p.Reader.Offset()) : size;
        ends.push_back(uint32_t(at));
    }
    // The bytes left after the last frame belong to it when they are too
    // few for a frame of their own.
    if (ends.back() != size) ends.push_back(uint32_t(size));
    if (ends.size() > 1 && ends.back() - ends[ends.size() - 2] < 4) ends.erase(ends.end() - 2);
    return ends;
}

// The movie file around the frames.
std::vector<uint8_t> MovieFile(const uint8_t* data, size_t size, const std::vector<std::string>& names) {
    const std::vector<uint32_t> ends = FrameEnds(data, size, names.size());
    movie::ByteWriter w;
    w.U32(0);
    w.U32(0);
    w.U32(1);
    w.Raw(data, size);
    const uint32_t index = uint32_t(w.Bytes.size());
    w.U32(uint32_t(ends.size()));
    uint32_t start = 0;
    for (uint32_t end : ends) {
        w.U32(12 + start);
        start = end;
    }
    w.U32(uint32_t(names.size()));
    for (const std::string& n : names) {
        w.U16(uint16_t(n.size()));
        w.Raw(n.data(), n.size());
    }
    const uint32_t tracks = uint32_t(w.Bytes.size());
    w.U32(0);
    w.U32(0);
    for (int i = 0; i < 4; ++i) {
        w.Bytes[size_t(i)] = uint8_t(index >> (8 * i));
        w.Bytes[size_t(4 + i)] = uint8_t(tracks >> (8 * i));
    }
    return w.Bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Stage* stage = Start();
    if (!stage) __builtin_trap();
    // Frames of at least their end marker each.
    if (size < 4 || size > (1u << 20)) return 0;
    const std::vector<uint8_t> file = MovieFile(data, size, stage->names);
    if (ftruncate(stage->fd, 0) != 0 ||
        pwrite(stage->fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        __builtin_trap();
    Rand15Seed(36);
    TScene* scene = stage->scene.get();
    {
        TMovie movie;
        // The movie file is well formed around the frames: it must open.
        if (!movie.OpenForPlayback(stage->path.c_str())) __builtin_trap();
        movie.SetScene(scene);
        try {
            for (int32_t f = 0; f < movie.FrameCount; ++f) {
                movie.SeekFrame(1.0f, f);
                if (f + 1 < movie.FrameCount) movie.SeekFrame(0.5f, f + 1);
                scene->Process(kStep);
                movie.TickPlayback(kStep);
            }
            if (movie.FrameCount > 1) movie.SeekFrame(1.0f, 0);
        } catch (const InputErrorSeen&) {
        }
    }
    // The dropped movie took its puppets and things with it.
    if (scene->Ships.First) __builtin_trap();
    return 0;
}
