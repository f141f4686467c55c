#pragma once
// Room movie: engine movies. A movie records a running battle scene frame by
// frame into a binary movie file (a header, the frames of object records, a
// frame index, a name table and the camera tracks), plays it back with
// seeking and blending toward a frame, keeps camera tracks evaluated from
// key-frame envelopes, and replays or renders offline the sound track the
// sound set wrote beside it. The file format and its checked reader live in
// tmoviefile.h, the blended reads in tmovieblend.h; TMovie and the ship
// objects (tmovie.cpp), the other object kinds (device and free meshes,
// effects, flares, animated effects, trails, shields, distortions;
// tmovobjkinds.cpp), TMovieTrack (tmovietrack.cpp), the sound track and the
// offline render (tsoundtrack.cpp). While the world view holds a movie
// (CurrentMovie) its battle steps record or play it. Main thread only.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "basic/maths/commonmath.h"
#include "basic/mesh/envelope.h"
#include "basic/sound/soundset.h"
#include "tactics/movie/tmoviefile.h"

class TScene;
class TShip;
class TMovie;
class SEntity;
class CWaveWriter;
class DFlare;
class DAniEfx;
class DTrail;
class DFlareSet;
class DScreen;
class DSpace;

// Object kinds of the records.
enum TMovObjKind : int32_t {
    mokShip = 1,
    mokDeviceMesh = 2,
    mokMesh = 3,
    mokEffect = 4,
    mokFlare = 5,
    mokAniEfx = 6,
    mokTrail = 7,
    mokShield = 8,
    mokDistortion = 9,
};

// One recorded or replayed thing of the scene, named in the file by its
// object id (0xF8000000 or above).
class TMovObj {
public:
    TMovie* Movie = nullptr;
    uint32_t Id = 0;
    int32_t Kind = 0;
    uint32_t ParentId = 0;
    TMovObj* Parent = nullptr;
    std::vector<TMovObj*> Children;
    // The scene thing it stands for (one of them); Owned when the movie
    // made it (playback) and deletes it with the object.
    TShip* Ship = nullptr;
    SEntity* Entity = nullptr;  // device or free mesh, effect, shield, distortion
    DFlare* Flare = nullptr;
    DAniEfx* Ani = nullptr;
    DTrail* Trail = nullptr;
    uint8_t FlareSetIndex = 0;  // 1: the scene's second flare set
    bool Owned = false;
    bool Alive = false;
    // While recording: the name of the scene thing it was made for (the key
    // of the movie's thing map, TMovie::EntityKey or FlareSetKey), 0 none.
    uint64_t Thing = 0;
    // The level of area effect kind 1 at the ship as last played.
    float AreaLevel = 0;

    // Writes the record of the current frame.
    void WriteRecord(movie::ByteWriter& w);
    // Applies a decoded record, creating what is missing; false when the
    // thing cannot be made.
    bool ReadRecord(const movie::ObjectRecord& rec);
    // Leaves the parent, releases the children, deletes what it made and
    // itself.
    void Release();

private:
    void NoteDistortion(const movie::ObjectRecord& rec);
    // The record's object id and kind.
    void WriteHeader(movie::ByteWriter& w) const {
        w.U32(Id);
        w.U32(uint32_t(Kind));
    }
    // The kinds other than ships (tmovobjkinds.cpp).
    void WriteMeshBlock(movie::ByteWriter& w, SEntity* mesh, const char* model, uint32_t parentId);
    void WriteEffect(movie::ByteWriter& w);
    void WriteFlare(movie::ByteWriter& w);
    void WriteAni(movie::ByteWriter& w);
    void WriteTrail(movie::ByteWriter& w);
    void WriteShield(movie::ByteWriter& w);
    void WriteDistortion(movie::ByteWriter& w);
    bool ReadMesh(const movie::ObjectRecord& rec);
    bool ReadEffect(const movie::ObjectRecord& rec);
    bool ReadFlare(const movie::ObjectRecord& rec);
    bool ReadAni(const movie::ObjectRecord& rec);
    bool ReadTrail(const movie::ObjectRecord& rec);
    bool ReadShield(const movie::ObjectRecord& rec);
    bool ReadDistortion(const movie::ObjectRecord& rec);
    // Hangs the object on the movie object of the id (0: on none); false
    // when the id names no object.
    bool LinkParent(uint32_t id);
    void ReleaseThing();
};

// A camera track: twelve envelopes (position x y z, target x y z, roll,
// field of view, extra value, extra vector x y z) with anchors on movie
// objects.
class TMovieTrack {
public:
    explicit TMovieTrack(TMovie* movie);

    void SetKey(float time, const Vector3& position, const Vector3& target, float roll, float fov, float extra,
                const Vector3& extraVector, bool anchored);
    void DeleteKey(int n);
    void SetKeyParams(int n, float tension, float continuity, float bias);
    void SetPositionAnchor(uint32_t id, bool local);
    void SetTargetAnchor(uint32_t id, bool local);
    void SetTime(float t);
    void UpdateRange();
    int KeyCount() const { return Channels[0].KeyCount; }
    // The track as a file record and back (keys entered with SetKey, then
    // given their shape parameters).
    movie::TrackRecord ToRecord() const;
    void FromRecord(const movie::TrackRecord& r);

    // Points relative to an anchor and back.
    Vector3 WorldToAnchor(const Vector3& p, uint32_t anchor, bool local) const;
    Vector3 AnchorToWorld(const Vector3& p, uint32_t anchor, bool local) const;

    TMovie* Movie = nullptr;
    int32_t Value = 0;
    uint32_t PositionAnchor = 0, TargetAnchor = 0;
    uint8_t PositionLocal = 0, TargetLocal = 0;
    Envelope Channels[12];
    float FirstKeyTime = -1, LastKeyTime = -1;
    float CurrentTime = -100;
    Vector3 Position, Target, WorldPosition, WorldTarget;
    float Roll = 0, Fov = 0, Extra = 0;
    Vector3 ExtraVector;
    Matrix4 View, Projection;
    float Aspect = 4.0f / 3.0f;  // the screen's aspect ratio
};

class TMovie : public ISoundTrackRecorder {
public:
    static constexpr uint32_t kMaxBytes = 1999999999u;

    TMovie();
    ~TMovie() override;
    TMovie(const TMovie&) = delete;
    TMovie& operator=(const TMovie&) = delete;

    // ---- recording
    bool StartRecording(const char* fileName, TScene* scene);
    void NextFrame();
    void RecordFrame();
    void Finish();
    void Stop();

    // ---- playback. A damaged file fails with a log line naming the file
    // and the offset; a record with a bad id or kind is a fatal assertion.
    bool OpenForPlayback(const char* fileName);
    // The playback overlay: text the movie editor shows over the played
    // battle, in the font "fonts\arial_28", on Device (the program's device
    // when null; none without a device). Ticked by TickPlayback; the world
    // view draws it after the battle.
    std::unique_ptr<DScreen> Overlay;
    DSpace* Device = nullptr;
    void RenderOverlay();
    // Playback needs the scene to play into.
    void SetScene(TScene* scene) { Scene = scene; }
    bool SeekFrame(float factor, int32_t index);
    void TickPlayback(float dt);

    // ---- sound track
    bool ReopenSoundTrack(const char* fileName);
    void RewindSoundTrack(int32_t frame);
    bool PlaySoundTrackTo(int32_t frame);

    // ---- tracks
    bool SaveTracks();
    bool ExportTracks(const char* otherMovie);
    void WriteTracks(movie::ByteWriter& w) const;

    // ISoundTrackRecorder: the sound set stamps its records with the frame.
    int32_t RecordingFrame() const override { return CurrentFrame; }
    void AppendSoundRecord(const uint8_t (&record)[kSoundTrackRecordSize]) override;

    uint32_t InternName(const char* name);
    TMovObj* FindObject(uint32_t id) const;
    TMovObj* ObjectOfShip(const TShip* ship) const;
    // The scene's first (0) or second (1) flare set.
    DFlareSet* FlareSetOf(int index) const;
    // The movie-object kind an entity of the scene is recorded as, 0 none.
    static int32_t KindOfEntity(const SEntity* e);

    // ---- fields
    int32_t MissionNumber = 0;
    TScene* Scene = nullptr;
    int32_t SelectedTrack = -1;
    bool Recording = false;
    int32_t FrameCount = 0;
    int32_t CurrentFrame = 0;
    std::vector<TMovObj*> Objects;  // battle ships first
    std::vector<std::unique_ptr<TMovieTrack>> Tracks;
    bool DistortionsPresent = false;
    float BlendFactor = 1.0f;
    // When set, playback reads only the ship records of a frame.
    bool ShipsOnly = false;
    // The render layers drawn while the movie editor renders (bits of the
    // layer names of movie batch files; all but glow 0x8 and mask 0x10).
    uint32_t LayerMask = 0xFFFFFFE7u;
    std::string FileName;
    std::FILE* File = nullptr;
    std::FILE* SoundTrackFile = nullptr;
    std::FILE* CameraStream = nullptr;
    std::vector<uint32_t> FrameOffsets;
    movie::NameTable Names;
    uint32_t IndexOffset = 0;
    uint32_t TrackOffset = 0;
    int32_t SelectedTrackValue = 0;
    uint64_t Written = 0;     // bytes written while recording
    uint64_t MaxBytes = kMaxBytes;
    uint64_t FileSize = 0;    // playback
    // The sound track's next record and whether one is held.
    SoundTrackRecord NextSound;
    bool HasNextSound = false;
    std::string SoundTrackName;

private:
    friend class TMovObj;
    uint32_t NextId = 0;
    std::unordered_map<uint32_t, TMovObj*> byId_;
    std::vector<uint8_t> frameBytes_;
    movie::ByteWriter frame_;
    // While recording: the movie object of each scene thing, made when
    // missing, by a name the thing keeps for its life and no thing made after
    // it takes: a scene entity (a ship too) by its id in the scene, a flare,
    // animated effect or trail by the flare set, its kind and its serial in
    // the set. Never by its address: a thing deleted and another made between
    // two frames can get the same memory (a pooled effect or flare record
    // always does), and would go on under the old one's object id.
    std::unordered_map<uint64_t, TMovObj*> things_;
    static uint64_t EntityKey(const SEntity* e);
    static uint64_t FlareSetKey(uint8_t setIndex, int32_t kind, uint64_t serial);
    TMovObj* RecordedObject(uint64_t thing, int32_t kind);
    // While recording: the ship object of this frame whose ship is the
    // entity, or null.
    const TMovObj* RecordedShip(const SEntity* e) const;
    void CollectFlareSet(DFlareSet* set, uint8_t index);
    TMovObj* NewObject(uint32_t id, int32_t kind);
    void ReleaseObject(TMovObj* o);
    void ReleaseAll();
    bool ReadNextSound();
    void Fail(uint64_t offset, const char* what);
};

// The recording or playing movie of the world view, or null.
extern TMovie* CurrentMovie;

// The offline render of a sound track: replays the track on a loopback
// sound device and writes what it hears as a 44100 Hz 16-bit stereo WAVE
// beside it (the track's name with the extension ".wav").
class TSoundTrackRender {
public:
    TSoundTrackRender();
    ~TSoundTrackRender();
    bool Open(const char* trackFile);
    // Plays the records up to the frame and renders dt seconds of sound;
    // false once the track is exhausted (or the writer failed).
    bool Tick(float dt);
    // The same up to a movie frame (the game's clock x 30).
    bool TickTo(int32_t frame);
    void Close();
    std::string WaveName;
    float Clock = 0;
    TMovie Movie;

private:
    std::unique_ptr<CWaveWriter> writer_;
    uint64_t rendered_ = 0;  // samples written
};

// The game's offline render of a sound track named on its command line:
// opens it; renders up to a frame (true at the track's end: the game
// closes); ends it.
bool OpenSoundTrackRender(const char* file);
bool SoundTrackRenderStep(int frame);
void CloseSoundTrackRender();
