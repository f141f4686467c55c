// The camera tracks of an engine movie from outside (movies are shared, and
// "export tracks" copies them between movies): the track section is read
// with its checks, then each record becomes a camera track that is played
// at times before, inside and past its keys, edited (a key deleted, the
// shape parameters set, a key added), written back and read again. A
// damaged section ends in a fault with its offset; a crash, a sanitizer
// report, a hang or a written section that does not read back is a fault.
//
// The input is the track section (the selected track, the count, the
// records). Anchors name no movie object here (no scene is loaded), so
// points stay where the keys put them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "basic/core/error.h"
#include "tactics/movie/tmovie.h"
#include "tactics/movie/tmoviefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TMovie* movie = [] {
        LogEnable(false);
        return new TMovie();
    }();
    std::vector<movie::TrackRecord> records;
    int32_t selected = 0;
    movie::Fault fault;
    if (!movie::ParseTracks(data, size, 0, &records, &selected, &fault)) {
        if (!fault.What || fault.Offset > size) std::abort();
        return 0;
    }
    movie->Tracks.clear();
    movie->SelectedTrackValue = selected;
    for (const movie::TrackRecord& r : records) {
        auto t = std::make_unique<TMovieTrack>(movie);
        t->FromRecord(r);
        const float first = t->FirstKeyTime, last = t->LastKeyTime;
        for (float at : {first - 1.0f, first, (first + last) * 0.5f, last, last + 5.0f}) t->SetTime(at);
        movie->Tracks.push_back(std::move(t));
    }
    movie::ByteWriter w;
    movie->WriteTracks(w);
    std::vector<movie::TrackRecord> back;
    int32_t again = 0;
    if (!movie::ParseTracks(w.Bytes.data(), w.Bytes.size(), 0, &back, &again, &fault) ||
        back.size() != records.size() || again != selected)
        std::abort();
    for (auto& t : movie->Tracks) {
        t->DeleteKey(0);
        t->SetKeyParams(0, 0.5f, -0.5f, 0.25f);
        t->SetKey(t->LastKeyTime + 1.0f, Vector3{1, 2, 3}, Vector3{4, 5, 6}, 0.1f, 1.2f, 0, Vector3{}, true);
        t->SetTime(t->LastKeyTime);
    }
    movie->Tracks.clear();
    return 0;
}
