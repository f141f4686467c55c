#pragma once
// The engine movie file: little-endian, unpadded. A 12-byte header (frame
// index offset, track section offset, mission number), the frames (object
// records ended by a 32-bit 0), the frame index with the name table, and
// the track section. Every read here is checked against the bytes at hand:
// a count, index or offset that does not fit the file is a fault with the
// file offset where it was found, never a read past the end nor an
// allocation larger than the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"

namespace movie {

constexpr uint32_t kIdBase = 0xF8000000u;
constexpr size_t kKeyBytes = 64;
constexpr size_t kTrailNodeBytes = 88;
constexpr int kShieldHits = 20;
constexpr uint32_t kShieldLayers = 3;
// Sparks an effect record may ask for (each takes memory when it plays).
constexpr int32_t kMaxSparks = 4096;

struct ByteWriter {
    std::vector<uint8_t> Bytes;
    void U8(uint8_t v) { Bytes.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void F32(float v);
    void Raw(const void* p, size_t n);
    void Matrix(const Matrix4& m);
    void Vector(const Vector3& v);
    void Colour(const float c[4]);
};

// A fault: what went wrong and the file offset where it was found.
struct Fault {
    const char* What = nullptr;
    uint64_t Offset = 0;
};

// Reads from a piece of a file that starts at file offset Base.
struct ByteReader {
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size, uint64_t base = 0) : Data(data), Size(size), Base(base) {}
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    size_t Pos = 0;
    uint64_t Base = 0;
    Fault Error;
    bool Ok() const { return Error.What == nullptr; }
    size_t Left() const { return Size - Pos; }
    uint64_t Offset() const { return Base + Pos; }
    bool Fail(const char* what);
    bool Need(size_t n);
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    float F32();
    Matrix4 Matrix();
    Vector3 Vector();
    void Colour(float out[4]);
    bool Raw(void* out, size_t n);
};

struct KeyRecord {
    float Time = 0;
    Vector3 Position, Target;
    float Roll = 0, Fov = 0, Extra = 0;
    Vector3 ExtraVector;
    float Tension = 0, Continuity = 0, Bias = 0;
};

struct TrackRecord {
    int32_t Value = 0;
    uint32_t PositionAnchor = 0, TargetAnchor = 0;
    uint8_t PositionLocal = 0, TargetLocal = 0;
    std::vector<KeyRecord> Keys;
};

struct SubState {
    Matrix4 World;
    uint8_t Flag = 0;
};

struct MeshState {
    uint32_t NameIndex = 0;
    uint32_t ParentId = 0;
    uint8_t Visible = 0;
    Matrix4 World;
    uint8_t Flag = 0;
    std::vector<SubState> Subs;
};

// One object record of a frame. Kinds 1..3 are decoded; the payloads of
// kinds 4..9 are checked and kept as they stand.
struct ObjectRecord {
    uint32_t Id = 0;
    int32_t Kind = 0;
    uint64_t Offset = 0;  // of the record's header in the file
    int32_t ClassId = 0, NameIndex = 0, Race = -1, Behaviour = 0;
    float Damage = 0, AreaLevel = 0;
    MeshState Mesh;
    uint32_t ShieldShipId = 0;  // kind 8
    std::vector<uint8_t> Payload;
};

// The movie's names (mesh and ship names), in the order of their indexes:
// the texts one after the other, each ended by a zero byte, and where each
// starts. A name takes its text and five bytes, so a table read from a file
// takes at most two and a half times the bytes it came from.
class NameTable {
public:
    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // The name, ended by a zero byte (a zero byte inside the name ends it
    // early for a reader of C strings; Length counts the whole text).
    const char* operator[](size_t i) const { return text_.data() + starts_[i]; }
    size_t Length(size_t i) const {
        return (i + 1 < starts_.size() ? starts_[i + 1] : text_.size()) - starts_[i] - 1;
    }
    void Add(const char* text, size_t length);
    // Room for `names` more names with `textBytes` bytes of text in all.
    void Reserve(size_t names, size_t textBytes);
    size_t Capacity() const { return starts_.capacity(); }
    // The index of the name without regard to case, or -1.
    int64_t Find(const char* name) const;
    void clear();
    // The bytes the table holds for its names and their starts.
    size_t Bytes() const { return text_.capacity() + starts_.capacity() * sizeof(uint32_t); }

private:
    std::string text_;
    std::vector<uint32_t> starts_;
};

// The index part of a movie: everything but the frames.
struct MovieIndex {
    uint32_t IndexOffset = 0, TrackOffset = 0;
    int32_t Mission = 0;
    std::vector<uint32_t> FrameOffsets;
    NameTable Names;
    int32_t SelectedTrack = 0;
    std::vector<TrackRecord> Tracks;
    // The length of frame i in bytes.
    uint32_t FrameLength(size_t i) const {
        return (i + 1 < FrameOffsets.size() ? FrameOffsets[i + 1] : IndexOffset) - FrameOffsets[i];
    }
};

// The 12-byte header, checked against the file size.
bool ParseHeader(const uint8_t* data, size_t size, uint64_t fileSize, MovieIndex* out, Fault* fault);
// The frame index and name table from the bytes at IndexOffset (up to the
// end of the file), then the track section from the bytes at TrackOffset.
bool ParseIndex(const uint8_t* data, size_t size, MovieIndex* index, Fault* fault);
bool ParseTracks(const uint8_t* data, size_t size, uint64_t base, std::vector<TrackRecord>* tracks,
                 int32_t* selected, Fault* fault);
void WriteTrack(ByteWriter& w, const TrackRecord& t);

// Reading one frame's records. Next returns false at the end marker or at a
// fault; BadHeader is set when the id or kind is out of range (the caller's
// fatal check), Reader.Error for any other damage.
struct FrameParser {
    ByteReader Reader;
    size_t NameCount = 0;
    bool BadHeader = false;
    uint32_t BadId = 0;
    int32_t BadKind = 0;
    bool Next(ObjectRecord* rec);
};

// A whole movie file in memory (the fuzz target and the tests): header,
// index, tracks and every frame. True when all of it reads.
bool CheckMovieBytes(const uint8_t* data, size_t size, Fault* fault);

}  // namespace movie
