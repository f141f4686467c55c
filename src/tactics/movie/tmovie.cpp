// Recording a battle scene into a movie file and playing it back.
#include "tactics/movie/tmovie.h"

#include <algorithm>
#include <cstring>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dutils.h"
#include "basic/render/dspace.h"
#include "engine/holes/sdistortion.h"
#include "engine/scene/smesh.h"
#include "gui/text/dscreen.h"
#include "tactics/movie/tmovieblend.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/utypes.h"

// Records the ships, effects and flares of a scene frame by frame into one file, and rebuilds them
// later as puppets in a scene. While recording, NextFrame notes the file offset and RecordFrame
// then writes the frame; Finish appends the frame index, names and an empty track list and patches
// the header. For playback, OpenForPlayback loads that index and SeekFrame reads one frame,
// creating, blending or releasing objects to match it. Both directions share the object list, the
// id map and an alive mark that shows which objects the current frame still has. Stop ends either
// mode.
TMovie* CurrentMovie = nullptr;

namespace {

// A ship without a campaign ship or class is recorded as class 0.
int32_t ClassIdOf(const TShip* ship) {
    return ship->uShip && ship->uShip->Class ? ship->uShip->Class->ID : 0;
}

}  // namespace

// ------------------------------------------------------------------ TMovObj

void TMovObj::WriteRecord(movie::ByteWriter& w) {
    // Only a ship leaves the switch by break and goes on to the fields below; the other kinds
    // write their whole record in their case and return.
    switch (Kind) {
        case mokShip: break;
        case mokDeviceMesh:
            // A device mesh is recorded with the ship it hangs on.
            if (const TMovObj* ship = Movie->RecordedShip(Entity->Parent)) {
                // The header is written only once the parent is known to be a recorded ship, so a
                // mesh without one leaves no bytes in the frame.
                WriteHeader(w);
                const auto* m = static_cast<const SMesh*>(Entity);
                WriteMeshBlock(w, Entity, m->Mesh ? m->Mesh->Name : "", ship->Id);
            }
            return;
        case mokEffect: return WriteEffect(w);
        case mokFlare: return WriteFlare(w);
        case mokAniEfx: return WriteAni(w);
        case mokTrail: return WriteTrail(w);
        case mokShield: return WriteShield(w);
        case mokDistortion: return WriteDistortion(w);
        default: return;
    }
    if (!Ship) return;
    TShip* s = Ship;
    WriteHeader(w);
    w.U32(uint32_t(ClassIdOf(s)));
    // The record holds an index into the name table, which Finish writes after the last frame, so
    // a name repeated in every frame is stored once.
    w.U32(Movie->InternName(s->uShip ? s->uShip->Name.c_str() : ""));
    w.U32(uint32_t(s->GetRaceIndex()));
    w.U32(uint32_t(s->uShip ? s->uShip->Behaviour : 0));
    // This is the share of hull left, not the damage taken: 300 of 1200 points gives 0.25. The
    // test keeps a ship without hull points from dividing by zero.
    w.F32(s->HPmax() > 0 ? s->HullPoints() / s->HPmax() : 0.0f);
    w.F32(Movie->Scene ? Movie->Scene->EffectLevelAt(s->WorldPos, 1) : 0.0f);
    // The mesh block of the ship's own mesh.
    WriteMeshBlock(w, s, s->Mesh ? s->Mesh->Name : "", 0);
}

// Applies one record to the live object, making the scene ship the first time and reusing it in
// later frames. Returning false makes SeekFrame stop reading the frame.
bool TMovObj::ReadRecord(const movie::ObjectRecord& rec) {
    TMovie* m = Movie;
    const float f = m->BlendFactor;
    switch (rec.Kind) {
        case mokShip: break;
        case mokDeviceMesh:
        case mokMesh: return ReadMesh(rec);
        case mokEffect: return ReadEffect(rec);
        case mokFlare: return ReadFlare(rec);
        case mokAniEfx: return ReadAni(rec);
        case mokTrail: return ReadTrail(rec);
        case mokShield: return ReadShield(rec);
        // The distortion is noted before it is read, so the flag is set even if reading it fails.
        case mokDistortion: NoteDistortion(rec); return ReadDistortion(rec);
        default: return false;
    }
    if (!Ship) {
        if (!m->Scene) return false;
        // The scene's ship creation stops the program on a class the game
        // does not define; a movie naming one plays without the ship.
        if (!ShipClassDefined(rec.ClassId)) {
            LogPrint("Engine movie %s: ship %08x is of class %d, which the game does not define", m->FileName.c_str(),
                     Id, rec.ClassId);
            return false;
        }
        // Race values outside 0 to 64 become -1 before they reach the ship creation.
        const int race = rec.Race >= 0 && rec.Race <= 64 ? rec.Race : -1;
        TShip* s = m->Scene->Ship_Create(rec.ClassId, 0, race, m->Names[size_t(rec.NameIndex)],
                                         rec.Behaviour > 0 ? rec.Behaviour : 0);
        if (!s) return false;
        // The puppet's campaign ship is the movie's own: it goes with the
        // puppet, not staying behind in the location it was made in.
        s->DelUShip = 1;
        s->Visible = 0;
        // The recorded ship's lamp flares play from their own records: the
        // puppet's lamps stay dark rather than burning twice.
        s->LampsEnabled = 0;
        // Owned tells Release to delete the ship from the scene. RecordFrame sets Ship without it,
        // because recorded ships belong to the battle.
        Ship = s;
        Owned = true;
    }
    TShip* s = Ship;
    // The blend starts from the ship's present hull share and moves towards the recorded one; a
    // factor of 0 leaves the hull untouched.
    if (s->HPmax() > 0 && f != 0) s->SetDamageLevel(movie::Blend(s->HPmax() > 0 ? s->HullPoints() / s->HPmax() : 0, rec.Damage, f));
    AreaLevel = movie::Blend(AreaLevel, rec.AreaLevel, f);
    // The mesh state.
    movie::ApplyMeshState(s, rec.Mesh, f);
    // The ship follows its mesh and stands still.
    s->Velocity = {};
    s->Acceleration = {};
    if (s->uShip) {
        // The campaign ship copies the place and heading just set by the mesh state, so this has
        // to come after ApplyMeshState.
        s->uShip->Position = s->WorldPos;
        DirectionToAngles(&s->uShip->Orientation, s->World);
    }
    return true;
}

void TMovObj::NoteDistortion(const movie::ObjectRecord& rec) {
    if (rec.Kind == mokDistortion) Movie->DistortionsPresent = true;
}

// Leaves the parent's list first, so the parent keeps no pointer to a deleted object. Each child
// released in the loop removes itself from Children the same way, which is what lets the loop end.
void TMovObj::Release() {
    if (Parent) {
        auto& c = Parent->Children;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
        Parent = nullptr;
    }
    while (!Children.empty()) Movie->ReleaseObject(Children.back());
    ReleaseThing();
    if (Ship) {
        // Deleting the puppet goes through the movie's scene, so that scene must still exist when
        // objects are released.
        if (Owned && Movie->Scene) Movie->Scene->DeleteShip(Ship);
        Ship = nullptr;
    }
}

// ------------------------------------------------------------------- TMovie

TMovie::TMovie() = default;

TMovie::~TMovie() { Stop(); }

// Returns the position of a name in the table, adding it at the end if it is new: with two names
// stored, a third gets index 2. Frames already written hold these indices, so entries must not be
// moved or removed while recording.
uint32_t TMovie::InternName(const char* name) {
    const int64_t known = Names.Find(name);
    if (known >= 0) return uint32_t(known);
    const size_t length = std::strlen(name);
    if (Names.size() == Names.Capacity()) Names.Reserve(100, 0);
    Names.Add(name, length);
    return uint32_t(Names.size() - 1);
}

TMovObj* TMovie::FindObject(uint32_t id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

TMovObj* TMovie::ObjectOfShip(const TShip* ship) const {
    for (TMovObj* o : Objects)
        if (o->Ship == ship) return o;
    return nullptr;
}

// The new object is entered in both the id map and the list, and the movie owns it until
// ReleaseObject takes it out of both and deletes it.
TMovObj* TMovie::NewObject(uint32_t id, int32_t kind) {
    auto* o = new TMovObj;
    o->Movie = this;
    o->Id = id;
    o->Kind = kind;
    byId_[id] = o;
    if (kind == mokShip) {
        // Ships stay in front of every other object.
        auto it = std::find_if(Objects.begin(), Objects.end(), [](TMovObj* x) { return x->Kind != mokShip; });
        // A new ship goes behind the ships already there and ahead of the first other object.
        // Frames are written in list order, so SeekFrame can stop at the first record that is not
        // a ship when ShipsOnly is set.
        Objects.insert(it, o);
    } else {
        Objects.push_back(o);
    }
    return o;
}

void TMovie::ReleaseObject(TMovObj* o) {
    // Release runs while the object is still listed, and it may release children too. One call can
    // therefore shrink Objects by more than one, and loops over the list must test its size again.
    o->Release();
    if (o->Thing) things_.erase(o->Thing);
    byId_.erase(o->Id);
    Objects.erase(std::remove(Objects.begin(), Objects.end(), o), Objects.end());
    delete o;
}

// Takes the last object and tests the list anew each time, since releasing one object can remove
// its children as well.
void TMovie::ReleaseAll() {
    while (!Objects.empty()) ReleaseObject(Objects.back());
}

// Only logs the fault; the caller has to stop or return false itself.
void TMovie::Fail(uint64_t offset, const char* what) {
    LogPrint("Engine movie %s: %s at offset %llu", FileName.c_str(), what, static_cast<unsigned long long>(offset));
}

bool TMovie::StartRecording(const char* fileName, TScene* scene) {
    Scene = scene;
    QASSERT_AT(ActMission, "Universe->ActMission", __FILE__, __LINE__);
    MissionNumber = ActMission->ID;
    FileName = fileName;
    File = std::fopen(fileName, "wb");
    QASSERT_AT(File, "File.OpenOut(fn, 0, false)", __FILE__, __LINE__);
    SoundTrackName = FileName + "s";
    SoundTrackFile = std::fopen(SoundTrackName.c_str(), "wb");
    QASSERT_AT(SoundTrackFile, "SndTrkFile.OpenOut(sfn, 0, false)", __FILE__, __LINE__);
    movie::ByteWriter w;
    // The two zeros hold the place of the index and track offsets, which are known only when
    // Finish patches them. With the mission number the header is 12 bytes, so the first frame
    // starts at offset 12.
    w.U32(0);
    w.U32(0);
    w.U32(uint32_t(MissionNumber));
    std::fwrite(w.Bytes.data(), 1, w.Bytes.size(), File);
    Written = w.Bytes.size();
    Recording = true;
    FrameCount = 0;
    CurrentFrame = 0;
    // From here sounds can reach the movie through the host; Finish takes this pointer back.
    SoundHost.Recorder = this;
    return true;
}

// Must run before RecordFrame, because it notes where the coming frame starts. The number is taken
// before the count goes up: the first frame is number 0 with a count of 1.
void TMovie::NextFrame() {
    if (!Recording) return;
    CurrentFrame = FrameCount;
    // Grows the list by 1800 entries at a time, so most frames add their offset without a
    // reallocation.
    if (FrameOffsets.size() == FrameOffsets.capacity()) FrameOffsets.reserve(FrameOffsets.size() + 1800);
    FrameOffsets.push_back(uint32_t(Written));
    ++FrameCount;
}

// Marks every object as gone, marks again those still found in the scene, then writes the marked
// ones and releases the rest.
void TMovie::RecordFrame() {
    if (!Recording || !Scene) return;
    for (TMovObj* o : Objects) o->Alive = false;
    for (TShip* s = Scene->Ships.First; s; s = s->Next) {
        TMovObj* o = RecordedObject(EntityKey(s), mokShip);
        o->Ship = s;
        o->Alive = true;
    }
    // Effects, distortions, shields and device meshes of the scene, then
    // the flares, animated effects and trails of the two flare sets.
    for (SEntity* e = Scene->SScene::Entities.First; e; e = e->NextInScene) {
        const int32_t kind = KindOfEntity(e);
        // Kind 0 means the entity is not one the movie records.
        if (!kind) continue;
        TMovObj* o = RecordedObject(EntityKey(e), kind);
        o->Entity = e;
        o->Alive = true;
    }
    CollectFlareSet(FlareSetOf(0), 0);
    CollectFlareSet(FlareSetOf(1), 1);
    frame_.Bytes.clear();
    for (size_t i = 0; i < Objects.size();) {
        TMovObj* o = Objects[i];
        if (!o->Alive) {
            // The index stays put after a release, because the erase moves the next object into
            // this slot.
            ReleaseObject(o);
            continue;
        }
        // An asteroid is written only in the first frame.
        const bool asteroid = o->Ship && o->Ship->uShip && o->Ship->uShip->Behaviour == 4;
        // A skipped asteroid stays alive in the list; on playback SeekFrame keeps it without a
        // record.
        if (!asteroid || CurrentFrame == 0) o->WriteRecord(frame_);
        ++i;
    }
    // A zero in place of an object id closes the frame; real ids carry the high bits of kIdBase
    // and cannot be zero.
    frame_.U32(0);
    std::fwrite(frame_.Bytes.data(), 1, frame_.Bytes.size(), File);
    Written += frame_.Bytes.size();
    // The limit is tested after the frame is written, so the file can pass it by the last frame
    // and the index. Finish still completes the file.
    if (Written > MaxBytes) {
        LogPrint("Engine movie %s: recording stopped at %llu bytes", FileName.c_str(),
                 static_cast<unsigned long long>(Written));
        Finish();
    }
}

// The layout, selected track, count, then the tracks, is the one Finish starts with two zeros and
// ParseTracks reads.
void TMovie::WriteTracks(movie::ByteWriter& w) const {
    w.U32(uint32_t(SelectedTrackValue));
    w.U32(uint32_t(Tracks.size()));
    for (const auto& t : Tracks) movie::WriteTrack(w, t->ToRecord());
}

// Does the file work only while recording, so Stop can call it at any time. It closes the sound
// track in either mode.
void TMovie::Finish() {
    if (Recording && File) {
        movie::ByteWriter w;
        const uint32_t p = uint32_t(Written);
        w.U32(uint32_t(FrameCount));
        for (uint32_t off : FrameOffsets) w.U32(off);
        w.U32(uint32_t(Names.size()));
        for (size_t i = 0; i < Names.size(); ++i) {
            // The length is stored in 16 bits, so a longer name is cut to 65535 bytes and its
            // length still matches the bytes that follow.
            const uint16_t len = uint16_t(std::min<size_t>(Names.Length(i), 65535));
            w.U16(len);
            w.Raw(Names[i], len);
        }
        // The tracks start right behind the index. With p = 1000, ten frames and one name of 5
        // letters, the index takes 4 + 40 + 4 + 2 + 5 = 55 bytes and q is 1055.
        const uint32_t q = p + uint32_t(w.Bytes.size());
        w.U32(0);
        w.U32(0);
        std::fwrite(w.Bytes.data(), 1, w.Bytes.size(), File);
        movie::ByteWriter head;
        head.U32(p);
        head.U32(q);
        // Only the first 8 bytes are overwritten; the mission number behind them stays.
        std::fseek(File, 0, SEEK_SET);
        std::fwrite(head.Bytes.data(), 1, head.Bytes.size(), File);
        IndexOffset = p;
        TrackOffset = q;
        std::fclose(File);
        File = nullptr;
    }
    Recording = false;
    if (SoundHost.Recorder == this) SoundHost.Recorder = nullptr;
    if (SoundTrackFile) {
        std::fclose(SoundTrackFile);
        SoundTrackFile = nullptr;
    }
}

void TMovie::Stop() {
    // Finish comes first because it writes out the frame offsets and names that are cleared next.
    Finish();
    FrameOffsets.clear();
    FrameOffsets.shrink_to_fit();
    Names.clear();
    ReleaseAll();
    Tracks.clear();
    Overlay.reset();
    for (std::FILE** f : {&File, &SoundTrackFile, &CameraStream})
        if (*f) {
            // Finish leaves File open when the movie was only being played, so it is closed here
            // along with the camera stream.
            std::fclose(*f);
            *f = nullptr;
        }
    if (CurrentMovie == this) CurrentMovie = nullptr;
}

void TMovie::AppendSoundRecord(const uint8_t (&record)[kSoundTrackRecordSize]) {
    if (SoundTrackFile) std::fwrite(record, 1, kSoundTrackRecordSize, SoundTrackFile);
}

// ----------------------------------------------------------------- playback

namespace {

// Succeeds only if all n bytes were read; a length of 0 needs just the seek. The buffer has n
// bytes even after a failure, so its size proves nothing.
bool ReadAt(std::FILE* f, uint64_t offset, size_t n, std::vector<uint8_t>* out) {
    out->resize(n);
    if (std::fseek(f, long(offset), SEEK_SET) != 0) return false;
    return n == 0 || std::fread(out->data(), 1, n, f) == n;
}

}  // namespace

bool TMovie::OpenForPlayback(const char* fileName) {
    // Drops whatever the object recorded or played before, so one TMovie can open several movies
    // in turn.
    Stop();
    FileName = fileName;
    // The overlay for the device. A game folder without the font plays the
    // movie without it.
    if (DSpace* device = Device ? Device : ::DS) {
        Overlay = std::make_unique<DScreen>();
        if (!Overlay->Init(device) || !Overlay->AddFont("fonts\\arial_28")) {
            LogPrint("Engine movie %s: the overlay font \"fonts\\arial_28\" cannot be loaded", fileName);
            Overlay.reset();
        }
    }
    File = std::fopen(fileName, "rb");
    // A missing file trips this assertion, while a damaged one is logged and returns false.
    QASSERT_AT(File, "File.OpenIn(fn, 0, false, false)", __FILE__, __LINE__);
    std::fseek(File, 0, SEEK_END);
    FileSize = uint64_t(std::ftell(File));
    movie::MovieIndex index;
    movie::Fault fault;
    std::vector<uint8_t> bytes;
    // A file under 12 bytes is read as far as it goes, so that ParseHeader judges it. If the read
    // itself fails there is no parser message, hence the fallback text.
    if (!ReadAt(File, 0, size_t(std::min<uint64_t>(FileSize, 12)), &bytes) ||
        !movie::ParseHeader(bytes.data(), bytes.size(), FileSize, &index, &fault)) {
        Fail(fault.Offset, fault.What ? fault.What : "unreadable header");
        Stop();
        return false;
    }
    // One read fetches everything from the index to the end of the file, tracks included.
    if (!ReadAt(File, index.IndexOffset, size_t(FileSize - index.IndexOffset), &bytes) ||
        !movie::ParseIndex(bytes.data(), bytes.size(), &index, &fault)) {
        Fail(fault.Offset, fault.What ? fault.What : "unreadable frame index");
        Stop();
        return false;
    }
    // Turns the file offset of the tracks into a place in the buffer: index at 1000 and tracks at
    // 1055 give 55.
    const size_t at = index.TrackOffset - index.IndexOffset;
    if (!movie::ParseTracks(bytes.data() + at, bytes.size() - at, index.TrackOffset, &index.Tracks,
                            &index.SelectedTrack, &fault)) {
        Fail(fault.Offset, fault.What);
        Stop();
        return false;
    }
    MissionNumber = index.Mission;
    IndexOffset = index.IndexOffset;
    TrackOffset = index.TrackOffset;
    FrameOffsets = std::move(index.FrameOffsets);
    FrameCount = int32_t(FrameOffsets.size());
    Names = std::move(index.Names);
    SelectedTrackValue = index.SelectedTrack;
    for (const movie::TrackRecord& r : index.Tracks) {
        Tracks.push_back(std::make_unique<TMovieTrack>(this));
        Tracks.back()->FromRecord(r);
    }
    SelectedTrack = -1;
    SoundTrackName = FileName + "s";
    SoundTrackFile = std::fopen(SoundTrackName.c_str(), "rb");
    // A missing sound track is only logged; the picture plays without it.
    if (!SoundTrackFile) LogPrint("Engine movie %s: no sound track %s", FileName.c_str(), SoundTrackName.c_str());
    HasNextSound = false;
    return true;
}

// Brings the scene to one frame. The index is clamped: with ten frames, -5 shows frame 0 and 50
// shows frame 9. The factor sets how far objects move from their present state towards the
// recorded one.
bool TMovie::SeekFrame(float factor, int32_t index) {
    if (!File || Recording || FrameCount == 0) return false;
    index = std::clamp(index, 0, FrameCount - 1);
    CurrentFrame = index;
    for (TMovObj* o : Objects)
        o->Alive = o->Ship && o->Ship->uShip && o->Ship->uShip->Behaviour == 4 && o->Alive;
    // Cleared for each frame and set again by NoteDistortion, so TickPlayback acts on the current
    // frame alone.
    DistortionsPresent = false;
    const uint32_t off = FrameOffsets[size_t(index)];
    // A frame ends where the next begins, and the last ends at the index. Offsets 12 and 500 with
    // the index at 1000 give lengths of 488 and 500.
    const uint32_t len = (size_t(index) + 1 < FrameOffsets.size() ? FrameOffsets[size_t(index) + 1] : IndexOffset) - off;
    if (!ReadAt(File, off, len, &frameBytes_)) {
        Fail(off, "frame cannot be read");
        return false;
    }
    BlendFactor = factor;
    movie::FrameParser p;
    p.Reader = movie::ByteReader(frameBytes_.data(), frameBytes_.size(), off);
    p.NameCount = Names.size();
    movie::ObjectRecord rec;
    bool ok = true;
    while (p.Next(&rec)) {
        if (ShipsOnly && rec.Kind != mokShip) break;
        TMovObj* o = FindObject(rec.Id);
        if (!o) {
            o = NewObject(rec.Id, rec.Kind);
        } else {
            // An id keeps its kind through the whole movie; a different kind would apply the
            // record to the wrong sort of object.
            QASSERT_AT(o->Kind == rec.Kind, "typ == Type", __FILE__, __LINE__);
        }
        if (!o->ReadRecord(rec)) {
            // A thing the scene cannot make: the frame is left as far as read.
            Fail(rec.Offset, "object cannot be created");
            ok = false;
            break;
        }
        // Set only after the record was applied, so the sweep below keeps exactly what this frame
        // showed, plus the asteroids.
        o->Alive = true;
    }
    if (p.BadHeader) {
        QASSERT_AT((p.BadId & movie::kIdBase) == movie::kIdBase, "(id & 0xF8000000) == 0xF8000000", __FILE__,
                   __LINE__);
        QASSERT_AT(1 <= p.BadKind && p.BadKind < 10, "1 <= typ && typ < 10", __FILE__, __LINE__);
    }
    if (!p.Reader.Ok()) {
        Fail(p.Reader.Error.Offset, p.Reader.Error.What);
        ok = false;
    }
    BlendFactor = 1.0f;
    // Objects the frame did not mention are released only if it was read without a fault; after a
    // broken frame the old ones stay. With ShipsOnly the unread kinds count as gone too.
    if (ok) {
        for (size_t i = 0; i < Objects.size();) {
            if (!Objects[i]->Alive)
                ReleaseObject(Objects[i]);
            else
                ++i;
        }
    }
    return ok;
}

void TMovie::RenderOverlay() {
    if (Overlay && !Recording) Overlay->Render();
}

void TMovie::TickPlayback(float dt) {
    if (Overlay) Overlay->Tick(dt);
    // A frame with a distortion keeps the game's post-effect frames.
    if (DistortionsPresent) KeepPostEffects();
    if (!Scene) return;
    // Each tick takes one matrix of 16 floats from the camera stream. It is read into a local
    // first, so a cut-off last matrix leaves the view as it was.
    if (CameraStream && !std::feof(CameraStream)) {
        float m[16];
        if (std::fread(m, 1, sizeof m, CameraStream) == sizeof m) std::memcpy(&Scene->View, m, sizeof m);
    }
}

// ------------------------------------------------------------------- tracks

bool TMovie::SaveTracks() {
    if (!File || Recording || FileName.empty()) return false;
    // The reading handle is closed before the file is opened for writing. Mode r+b keeps the
    // frames and index in place, where wb would empty the file.
    std::fclose(File);
    File = nullptr;
    std::FILE* f = std::fopen(FileName.c_str(), "r+b");
    bool ok = f != nullptr;
    if (ok) {
        movie::ByteWriter w;
        WriteTracks(w);
        ok = std::fseek(f, long(TrackOffset), SEEK_SET) == 0 && std::fwrite(w.Bytes.data(), 1, w.Bytes.size(), f) == w.Bytes.size();
        // Closing flushes buffered data and can fail, so its result counts. It stands first in the
        // expression so that it runs even when the write failed.
        ok = std::fclose(f) == 0 && ok;
    }
    // Reopened whether or not the save worked, so playback can go on, with the file size taken
    // afresh.
    File = std::fopen(FileName.c_str(), "rb");
    if (File) {
        std::fseek(File, 0, SEEK_END);
        FileSize = uint64_t(std::ftell(File));
    }
    if (!ok) LogPrint("Engine movie %s: tracks could not be saved", FileName.c_str());
    return ok && File;
}

// Writes this movie's tracks into another movie file at that file's own track offset, leaving its
// frames and index alone. Only its 12-byte header is read and checked.
bool TMovie::ExportTracks(const char* otherMovie) {
    std::FILE* f = std::fopen(otherMovie, "r+b");
    if (!f) {
        LogPrint("Engine movie %s: cannot be opened to take the tracks", otherMovie);
        return false;
    }
    std::vector<uint8_t> head;
    std::fseek(f, 0, SEEK_END);
    const uint64_t size = uint64_t(std::ftell(f));
    movie::MovieIndex other;
    movie::Fault fault;
    bool ok = ReadAt(f, 0, size_t(std::min<uint64_t>(size, 12)), &head) &&
              movie::ParseHeader(head.data(), head.size(), size, &other, &fault);
    if (ok) {
        movie::ByteWriter w;
        WriteTracks(w);
        ok = std::fseek(f, long(other.TrackOffset), SEEK_SET) == 0 &&
             std::fwrite(w.Bytes.data(), 1, w.Bytes.size(), f) == w.Bytes.size();
    } else {
        LogPrint("Engine movie %s: %s at offset %llu", otherMovie, fault.What ? fault.What : "unreadable header",
                 static_cast<unsigned long long>(fault.Offset));
    }
    ok = std::fclose(f) == 0 && ok;
    return ok;
}
