// Records the demo engine movie: the battle at mission 1's location, with
// the mission active, stepped at 30 frames a second for five seconds on
// the null device, into GAME_DIR/movies/demo.emv and its sound track
// demo.emvs. The mission's script brings its fleets only when it runs, so
// two squadrons of the demo races stand in for them, closing on each
// other. The random generator is seeded, so the movie is the same at every
// build. The movie holds what the battle shows: ships with their device
// meshes and shields, the effects, flares, animated effects and trails of
// the shots and the ship that breaks up; the written movie is read back
// with every check and its records are counted by kind.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "support/demoworld.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/umission.h"

namespace {

constexpr int kFrames = 150;

// The effects database stands for the game's, so the battle plays its
// sounds and the sound set writes them into the movie's sound track.
struct World : bench_support::DemoWorld {
    std::unique_ptr<TScene> scene;
    ~World() override {
        scene.reset();
        DestroyEffectsDatabase();
    }
};

int Fail(const char* what) {
    std::fprintf(stderr, "moviegen: %s\n", what);
    return 1;
}

// Reads the written movie back with every check and counts its records by
// kind (1..9); false when it does not read.
bool CountRecords(const std::string& path, long counts[10]) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    movie::MovieIndex index;
    movie::Fault fault;
    if (!movie::CheckMovieBytes(b.data(), b.size(), &fault) ||
        !movie::ParseHeader(b.data(), b.size(), b.size(), &index, &fault) ||
        !movie::ParseIndex(b.data() + index.IndexOffset, b.size() - index.IndexOffset, &index, &fault))
        return false;
    for (size_t i = 0; i < index.FrameOffsets.size(); ++i) {
        movie::FrameParser p;
        p.Reader = movie::ByteReader(b.data() + index.FrameOffsets[i], index.FrameLength(i), index.FrameOffsets[i]);
        p.NameCount = index.Names.size();
        movie::ObjectRecord rec;
        while (p.Next(&rec)) ++counts[rec.Kind];
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: moviegen GAME_DIR");
    const std::filesystem::path dir = argv[1];
    LogEnable(false);
    World w;
    if (!w.Open(argv[1])) return Fail("the demo universe could not be loaded");
    UMission* mission = Missions[1];
    if (!mission || !mission->DefLocation) return Fail("mission 1 has no location");
    ActMission = mission;
    Rand15Seed(36);
    if (!CreateEffectsDatabase(w.ds.get(), nullptr)) return Fail("the effects database could not be made");
    w.scene = std::make_unique<TScene>();
    w.scene->DS = w.ds.get();
    if (!w.scene->Init(nullptr, 0, {mission->DefLocation})) return Fail("mission 1's battle could not be built");
    if (!w.scene->Ships.First) {
        std::vector<TShip*> sides[2];
        for (int i = 0; i < 6; ++i) {
            TShip* s = w.scene->Ship_CreateOfClass(1 + i % 2, 1 + i % 2, mission->DefLocation);
            if (!s) return Fail("a demo ship could not be made");
            const float side = i % 2 ? 1.0f : -1.0f;
            s->SetTransform(Vector3(side * 1200.0f, float(i / 2) * 400.0f, float(i / 2) * 600.0f),
                            Vector3(0, side > 0 ? -1.5708f : 1.5708f, 0));
            sides[i % 2].push_back(s);
        }
        for (int k = 0; k < 2; ++k)
            for (size_t i = 0; i < sides[k].size(); ++i) sides[k][i]->CloseShip(sides[1 - k][i], 2, false);
    }
    std::filesystem::create_directories(dir / "movies");
    const std::string path = (dir / "movies" / "demo.emv").string();
    TMovie movie;
    if (!movie.StartRecording(path.c_str(), w.scene.get())) return Fail("the movie could not be started");
    for (int f = 0; f < kFrames; ++f) {
        movie.NextFrame();
        // A ship of the second squadron breaks up a second into the fight.
        if (f == 30 && w.scene->Ships.Last) w.scene->Ships.Last->Explode(2.0f);
        w.scene->Process(1.0f / 30.0f);
        movie.RecordFrame();
    }
    movie.Stop();
    ActMission = nullptr;
    std::FILE* track = std::fopen((path + "s").c_str(), "rb");
    long sounds = 0;
    if (track) {
        std::fseek(track, 0, SEEK_END);
        sounds = std::ftell(track) / kSoundTrackRecordSize;
        std::fclose(track);
    }
    long kinds[10] = {};
    if (!CountRecords(path, kinds)) return Fail("the movie written does not read back");
    // Camera 1 for the movie editor's batch runs: from behind the first
    // squadron across the fight, looking at its middle.
    {
        TMovie edited;
        if (!edited.OpenForPlayback(path.c_str())) return Fail("the movie written does not open");
        auto camera = std::make_unique<TMovieTrack>(&edited);
        camera->Value = 1;
        camera->SetKey(0, Vector3(-3000, 800, -2500), Vector3(0, 200, 300), 0, 1.2217306f, 0, Vector3(0, 0, 0), true);
        camera->SetKey(float(kFrames - 1), Vector3(-1500, 1200, -3000), Vector3(0, 200, 300), 0, 1.2217306f, 0,
                       Vector3(0, 0, 0), true);
        edited.Tracks.push_back(std::move(camera));
        if (!edited.SaveTracks()) return Fail("the movie's camera could not be written");
    }
    std::printf("moviegen: %s, %d frames, %ld sound records; records: %ld ships, %ld device meshes, %ld effects, "
                "%ld flares, %ld animated effects, %ld trails, %ld shields, %ld distortions\n",
                path.c_str(), kFrames, sounds, kinds[1], kinds[2], kinds[4], kinds[5], kinds[6], kinds[7], kinds[8],
                kinds[9]);
    return 0;
}
