// The engine movie file's writer helpers and its checked reader.
#include "tactics/movie/tmoviefile.h"

#include <strings.h>

#include <cstring>

namespace movie {

// Bytes go out low byte first whatever the host's order, so 0x1234 is appended as 34 12; the
// readers rebuild values in the same order.
void ByteWriter::U16(uint16_t v) {
    Bytes.push_back(uint8_t(v));
    Bytes.push_back(uint8_t(v >> 8));
}
void ByteWriter::U32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Bytes.insert(Bytes.end(), b, b + 4);
}
// The float's bit pattern travels as an integer, so every value, including negative zero and NaN,
// is stored bit for bit.
void ByteWriter::F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
}
void ByteWriter::Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    Bytes.insert(Bytes.end(), b, b + n);
}
void ByteWriter::Matrix(const Matrix4& m) {
    for (const auto& row : m.m)
        for (float f : row) F32(f);
}

void ByteWriter::Vector(const Vector3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
}
void ByteWriter::Colour(const float c[4]) {
    for (int i = 0; i < 4; ++i) F32(c[i]);
}

// Only the first fault is kept, since later ones are mostly its consequences. The offset comes
// from Pos, so a caller that has already read past the bad field moves Pos back to it before
// calling. The text is kept by pointer and must outlive the reader; the callers here pass
// literals.
bool ByteReader::Fail(const char* what) {
    if (!Error.What) {
        Error.What = what;
        Error.Offset = Base + Pos;
    }
    return false;
}
// After any fault this refuses every further read, so callers may read a run of fields and test
// Ok() once at the end. Comparing n with what is left, rather than adding it to Pos, cannot
// overflow for a huge n.
bool ByteReader::Need(size_t n) {
    if (!Ok()) return false;
    if (n > Left()) return Fail("truncated");
    return true;
}
// A failed read gives 0 and leaves Pos where it was; the wider reads do the same.
uint8_t ByteReader::U8() {
    if (!Need(1)) return 0;
    return Data[Pos++];
}
uint16_t ByteReader::U16() {
    if (!Need(2)) return 0;
    const uint16_t v = uint16_t(Data[Pos] | (Data[Pos + 1] << 8));
    Pos += 2;
    return v;
}
uint32_t ByteReader::U32() {
    if (!Need(4)) return 0;
    const uint8_t* p = Data + Pos;
    Pos += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float ByteReader::F32() {
    const uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
Matrix4 ByteReader::Matrix() {
    Matrix4 m;
    for (auto& row : m.m)
        for (float& f : row) f = F32();
    return m;
}
Vector3 ByteReader::Vector() {
    // The three reads must happen in file order. Declarators and braced initialisers are evaluated
    // left to right, which function arguments would not guarantee.
    const float x = F32(), y = F32();
    return {x, y, F32()};
}
void ByteReader::Colour(float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = F32();
}
bool ByteReader::Raw(void* out, size_t n) {
    if (!Need(n)) return false;
    std::memcpy(out, Data + Pos, n);
    Pos += n;
    return true;
}

// Names lie end to end in one buffer, each with a closing zero, and are found by offset because
// the buffer may move as it grows. Adding "ab" and then "c" gives the starts 0 and 3.
void NameTable::Add(const char* text, size_t length) {
    starts_.push_back(uint32_t(text_.size()));
    text_.append(text, length);
    text_.push_back('\0');
}

void NameTable::Reserve(size_t names, size_t textBytes) {
    starts_.reserve(starts_.size() + names);
    text_.reserve(text_.size() + textBytes + names);
}

// A linear search that ignores case; with duplicates the lowest index wins, and -1 means the name
// is absent.
int64_t NameTable::Find(const char* name) const {
    for (size_t i = 0; i < starts_.size(); ++i)
        if (strcasecmp((*this)[i], name) == 0) return int64_t(i);
    return -1;
}

void NameTable::clear() {
    text_.clear();
    starts_.clear();
}

// The data need hold only the 12 header bytes, while the offsets are checked against fileSize. The
// 8 bytes demanded after each offset are the two counts of the index, or the selected track and
// track count. The fault is written on success too, which clears an old one.
bool ParseHeader(const uint8_t* data, size_t size, uint64_t fileSize, MovieIndex* out, Fault* fault) {
    ByteReader r(data, size);
    out->IndexOffset = r.U32();
    out->TrackOffset = r.U32();
    out->Mission = int32_t(r.U32());
    if (r.Ok()) {
        r.Pos = 0;
        // The index follows the frames; the track section follows the index.
        if (out->IndexOffset < 12 || uint64_t(out->IndexOffset) + 8 > fileSize)
            r.Fail("frame index offset outside the file");
        else if (out->TrackOffset < out->IndexOffset + 8u || uint64_t(out->TrackOffset) + 8 > fileSize) {
            r.Pos = 4;
            r.Fail("track section offset outside the file");
        }
    }
    *fault = r.Error;
    return r.Ok();
}

// Needs both section offsets from ParseHeader, and data must begin at the index. On failure the
// frame offsets may already be partly replaced.
bool ParseIndex(const uint8_t* data, size_t size, MovieIndex* index, Fault* fault) {
    ByteReader r(data, size, index->IndexOffset);
    const uint32_t n = r.U32();
    // Dividing the bytes left avoids the overflow that n * 4 could have, and it bounds the resize
    // below: with 40 bytes left, at most 10 frames pass.
    if (r.Ok() && n > r.Left() / 4) r.Fail("frame count larger than the file");
    if (r.Ok()) {
        index->FrameOffsets.resize(n);
        // The first frame can start no earlier than the end of the 12-byte header. After a frame
        // at 12 the next must be at 16 or later, so two frames cannot share an offset.
        uint32_t last = 12;
        for (uint32_t i = 0; i < n && r.Ok(); ++i) {
            const uint32_t off = r.U32();
            // Frames lie in order between the header and the index, each at
            // least its end marker long.
            if (off < last || uint64_t(off) + 4 > index->IndexOffset) {
                r.Pos -= 4;
                r.Fail("frame offset out of order or outside the frames");
            }
            index->FrameOffsets[i] = off;
            last = off + 4;
        }
    }
    const uint32_t m = r.U32();
    // Even an empty name takes its two length bytes, hence the 2.
    if (r.Ok() && m > r.Left() / 2) r.Fail("name count larger than the file");
    if (r.Ok()) {
        // The table is walked first: one that runs past the file is refused
        // before anything is kept, and the names then get their exact room.
        const size_t first = r.Pos;
        size_t text = 0;
        for (uint32_t i = 0; i < m && r.Ok(); ++i) {
            const uint16_t len = r.U16();
            if (!r.Need(len)) break;
            r.Pos += len;
            text += len;
        }
        if (r.Ok()) {
            r.Pos = first;
            index->Names.clear();
            index->Names.Reserve(m, text);
            // This pass needs no checks, because the first pass walked the same lengths to the end
            // without a fault.
            for (uint32_t i = 0; i < m; ++i) {
                const uint16_t len = r.U16();
                index->Names.Add(reinterpret_cast<const char*>(r.Data + r.Pos), len);
                r.Pos += len;
            }
        }
    }
    // The buffer may reach beyond the index, as it does in CheckMovieBytes, so the reader's own
    // bound would not notice names overlapping the track section.
    if (r.Ok() && uint64_t(index->IndexOffset) + r.Pos > index->TrackOffset) r.Fail("name table runs into the tracks");
    *fault = r.Error;
    return r.Ok();
}

bool ParseTracks(const uint8_t* data, size_t size, uint64_t base, std::vector<TrackRecord>* tracks,
                 int32_t* selected, Fault* fault) {
    ByteReader r(data, size, base);
    *selected = int32_t(r.U32());
    const uint32_t t = r.U32();
    // A track without keys takes 18 bytes: four 32-bit fields and two flag bytes.
    if (r.Ok() && t > r.Left() / 18) r.Fail("track count larger than the file");
    tracks->clear();
    for (uint32_t i = 0; i < t && r.Ok(); ++i) {
        TrackRecord tr;
        tr.Value = int32_t(r.U32());
        tr.PositionAnchor = r.U32();
        tr.TargetAnchor = r.U32();
        tr.PositionLocal = r.U8();
        tr.TargetLocal = r.U8();
        const uint32_t k = r.U32();
        if (r.Ok() && k > r.Left() / kKeyBytes) r.Fail("key count larger than the file");
        if (!r.Ok()) break;
        // The count was checked against the bytes left first, so a damaged file cannot ask for an
        // enormous allocation.
        tr.Keys.resize(k);
        for (KeyRecord& key : tr.Keys) {
            key.Time = r.F32();
            key.Position = r.Vector();
            key.Target = r.Vector();
            key.Roll = r.F32();
            key.Fov = r.F32();
            key.Extra = r.F32();
            key.ExtraVector = r.Vector();
            key.Tension = r.F32();
            key.Continuity = r.F32();
            key.Bias = r.F32();
        }
        tracks->push_back(std::move(tr));
    }
    *fault = r.Error;
    return r.Ok();
}

// The field order must match ParseTracks exactly. The selected track and track count that open the
// section are not written here.
void WriteTrack(ByteWriter& w, const TrackRecord& t) {
    w.U32(uint32_t(t.Value));
    w.U32(t.PositionAnchor);
    w.U32(t.TargetAnchor);
    w.U8(t.PositionLocal);
    w.U8(t.TargetLocal);
    w.U32(uint32_t(t.Keys.size()));
    for (const KeyRecord& k : t.Keys) {
        w.F32(k.Time);
        w.Vector(k.Position);
        w.Vector(k.Target);
        w.F32(k.Roll);
        w.F32(k.Fov);
        w.F32(k.Extra);
        w.Vector(k.ExtraVector);
        w.F32(k.Tension);
        w.F32(k.Continuity);
        w.F32(k.Bias);
    }
}

namespace {

// Reads without a bounds check and without moving the reader; the caller must know that four bytes
// are there.
uint32_t Peek32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether the next 8 bytes form an object header, or only the frame's end
// marker is left: the mesh's sub-entity records end there.
bool SubsEnd(const ByteReader& r) {
    if (r.Left() <= 4) return true;
    // Five to seven bytes are neither a header nor an end marker. Answering false sends the caller
    // into another matrix read, which reports the truncation.
    if (r.Left() < 8) return false;
    const uint8_t* p = r.Data + r.Pos;
    const uint32_t id = Peek32(p);
    const uint32_t kind = Peek32(p + 4);
    // Sub-entities have no stored count, so the next header is recognised by its bits. Read as a
    // matrix's first float, an id of 0xF8000000 would be about -1e34, far outside any sensible
    // matrix value.
    return (id & kIdBase) == kIdBase && kind >= 1 && kind <= 9;
}

bool ReadMeshTail(ByteReader& r, MeshState* m) {
    m->ParentId = r.U32();
    m->Visible = r.U8();
    m->World = r.Matrix();
    m->Flag = r.U8();
    while (r.Ok() && !SubsEnd(r)) {
        SubState s;
        s.World = r.Matrix();
        s.Flag = r.U8();
        m->Subs.push_back(s);
    }
    return r.Ok();
}

// The position passed in is that of the index field, so the fault points there. A negative ship
// name index arrives as a huge unsigned value and is refused too.
bool CheckName(ByteReader& r, uint32_t index, size_t count, size_t at) {
    if (index < count) return true;
    r.Pos = at;
    return r.Fail("name index outside the name table");
}

// Copies n payload bytes.
bool Keep(ByteReader& r, ObjectRecord* rec, size_t n) {
    if (!r.Need(n)) return false;
    rec->Payload.insert(rec->Payload.end(), r.Data + r.Pos, r.Data + r.Pos + n);
    r.Pos += n;
    return true;
}

}  // namespace

// False means either the end of the frame or a fault; the caller tells them apart with
// Reader.Ok().
bool FrameParser::Next(ObjectRecord* rec) {
    ByteReader& r = Reader;
    *rec = ObjectRecord{};
    rec->Offset = r.Offset();
    rec->Id = r.U32();
    if (!r.Ok()) return false;
    if (rec->Id == 0) {
        if (r.Left() != 0) return r.Fail("bytes after the frame's end marker");
        return false;
    }
    rec->Kind = int32_t(r.U32());
    if (!r.Ok()) return false;
    if ((rec->Id & kIdBase) != kIdBase || rec->Kind < 1 || rec->Kind > 9) {
        BadHeader = true;
        BadId = rec->Id;
        BadKind = rec->Kind;
        // Steps back over id and kind, so the fault's offset is the start of the record.
        r.Pos -= 8;
        return r.Fail("bad object id or kind");
    }
    const size_t start = r.Pos;
    switch (rec->Kind) {
        case 1:
            rec->ClassId = int32_t(r.U32());
            rec->NameIndex = int32_t(r.U32());
            if (r.Ok() && !CheckName(r, uint32_t(rec->NameIndex), NameCount, start + 4)) return false;
            rec->Race = int32_t(r.U32());
            rec->Behaviour = int32_t(r.U32());
            rec->Damage = r.F32();
            rec->AreaLevel = r.F32();
            [[fallthrough]];
        case 2: {
            const size_t at = r.Pos;
            // A ship record goes on with the same mesh block as a device mesh, so the position is
            // taken afresh here; start would point at the ship's class id.
            rec->Mesh.NameIndex = r.U32();
            if (r.Ok() && !CheckName(r, rec->Mesh.NameIndex, NameCount, at)) return false;
            return ReadMeshTail(r, &rec->Mesh);
        }
        case 3:
            rec->Mesh.NameIndex = r.U32();
            if (r.Ok() && !CheckName(r, rec->Mesh.NameIndex, NameCount, start)) return false;
            return ReadMeshTail(r, &rec->Mesh);
        case 4: {
            // Both flag bytes are kept in the payload, since they tell its later reader which
            // optional parts follow. With first set and flags 3 it holds 1 + 20 + 1 + 28 + 48 + 24
            // = 122 bytes; with both zero, 26.
            const uint8_t first = r.U8();
            rec->Payload.push_back(first);
            if (first) {
                const size_t at = r.Pos;
                if (!Keep(r, rec, 20)) return false;
                const int32_t sparks = int32_t(Peek32(r.Data + at));
                if (sparks < 0 || sparks > kMaxSparks) {
                    r.Pos = at;
                    return r.Fail("spark count out of range");
                }
            }
            const uint8_t flags = r.U8();
            rec->Payload.push_back(flags);
            if ((flags & 1) && !Keep(r, rec, 28)) return false;
            if ((flags & 2) && !Keep(r, rec, 48)) return false;
            return Keep(r, rec, 24);
        }
        case 5: return Keep(r, rec, 78);
        case 6: return Keep(r, rec, 58);
        case 7: {
            if (!r.Need(5)) return false;
            // The node count follows one leading byte and is peeked before Keep moves on. With no
            // nodes the record ends after 102 bytes; otherwise 54 more bytes and the nodes follow.
            const uint32_t k = Peek32(r.Data + r.Pos + 1);
            if (!Keep(r, rec, 102)) return false;
            if (k == 0) return true;
            if (!Keep(r, rec, 54)) return false;
            if (k > r.Left() / kTrailNodeBytes) {
                r.Pos = start + 1;
                return r.Fail("trail node count larger than the frame");
            }
            return Keep(r, rec, size_t(k) * kTrailNodeBytes);
        }
        case 8: {
            rec->ShieldShipId = r.U32();
            if (!Keep(r, rec, 81)) return false;
            for (int i = 0; i < kShieldHits; ++i) {
                const uint8_t active = r.U8();
                rec->Payload.push_back(active);
                // An inactive hit is its flag byte alone, so the payload's length depends on how
                // many hits are active.
                if (!active) continue;
                const size_t at = r.Pos;
                if (!Keep(r, rec, 104)) return false;
                if (Peek32(r.Data + at) >= kShieldLayers) {
                    r.Pos = at;
                    return r.Fail("shield hit layer out of range");
                }
            }
            return r.Ok();
        }
        case 9: {
            const uint32_t type = r.U32();
            if (r.Ok() && type != 44 && type != 45) {
                r.Pos = start;
                return r.Fail("distortion of an unknown type");
            }
            // The type was read to check it, so it is put back as the payload's first four bytes,
            // making 24 in all.
            rec->Payload.resize(4);
            std::memcpy(rec->Payload.data(), &type, 4);
            return Keep(r, rec, 20);
        }
    }
    return false;
}

// The order matters: the header's checked offsets make the pointers for the index and tracks
// valid, and the index supplies the frame offsets and name count that the records are checked
// against.
bool CheckMovieBytes(const uint8_t* data, size_t size, Fault* fault) {
    MovieIndex index;
    if (!ParseHeader(data, size, size, &index, fault)) return false;
    if (!ParseIndex(data + index.IndexOffset, size - index.IndexOffset, &index, fault)) return false;
    if (!ParseTracks(data + index.TrackOffset, size - index.TrackOffset, index.TrackOffset, &index.Tracks,
                     &index.SelectedTrack, fault))
        return false;
    for (size_t i = 0; i < index.FrameOffsets.size(); ++i) {
        FrameParser p;
        p.Reader = ByteReader(data + index.FrameOffsets[i], index.FrameLength(i), index.FrameOffsets[i]);
        p.NameCount = index.Names.size();
        ObjectRecord rec;
        // Parsing is itself the check, so the records are dropped. Each reader is bounded by its
        // frame's length, so a damaged record cannot run on into the next frame.
        while (p.Next(&rec)) {
        }
        if (!p.Reader.Ok()) {
            *fault = p.Reader.Error;
            return false;
        }
    }
    return true;
}

}  // namespace movie
