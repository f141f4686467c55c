/*
 * Parses LWO2 and LWOB object files from memory into one LwoObject, then computes the data the
 * files do not store. The FORM header picks a format reader, which walks the chunks in file order
 * and appends to the newest layer; both formats fill the same structures, so one derivation step
 * serves them. That step checks the indices, then builds normals, point-to-polygon lists, surface
 * links and vertex map references, in an order where each pass relies on the earlier ones. Any
 * malformed chunk fails the whole read, and the caller gets null and the first error text.
 */
#include "meshconv/lwoobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "meshconv/convutil.h"

namespace {

// Big-endian reading inside one chunk or sub-chunk. Reading past the end
// marks the cursor bad and yields zeros; callers check Bad() once after a
// chunk instead of after every field.
class Cursor {
public:
    // Callers must pass begin <= end within the data. Every move keeps pos_ <= end_, which is what
    // lets Left() subtract unsigned values without wrapping.
    Cursor(const uint8_t* data, size_t begin, size_t end) : data_(data), pos_(begin), end_(end) {}

    bool Bad() const { return bad_; }
    size_t Pos() const { return pos_; }
    size_t End() const { return end_; }
    size_t Left() const { return end_ - pos_; }
    bool AtEnd() const { return pos_ >= end_; }
    // Jumping to the end makes AtEnd() true as well, so a loop over fields or sub-chunks stops at
    // the first failure instead of spinning on zeros.
    void Fail() {
        bad_ = true;
        pos_ = end_;
    }
    // Compares against the bytes left rather than adding n to pos_, so a huge n cannot wrap
    // around. It fails the cursor itself; a caller only has to return or break.
    bool Need(size_t n) {
        if (bad_ || Left() < n) {
            Fail();
            return false;
        }
        return true;
    }
    uint8_t U1() {
        if (!Need(1)) return 0;
        return data_[pos_++];
    }
    uint16_t U2() {
        if (!Need(2)) return 0;
        uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    int16_t I2() { return static_cast<int16_t>(U2()); }
    uint32_t U4() {
        if (!Need(4)) return 0;
        uint32_t v = (uint32_t(data_[pos_]) << 24) | (uint32_t(data_[pos_ + 1]) << 16) |
                     (uint32_t(data_[pos_ + 2]) << 8) | uint32_t(data_[pos_ + 3]);
        pos_ += 4;
        return v;
    }
    float F4() {
        uint32_t u = U4();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    LwoVec3 Vec() {
        LwoVec3 v;
        v.x = F4();
        v.y = F4();
        v.z = F4();
        return v;
    }
    // Variable-length index: two bytes, or four (low 24 bits) when the
    // first byte is 0xFF.
    int32_t VX() {
        // The bytes 01 02 give 258, and FF 01 00 00 give 65536. The result is never negative: the
        // short form ends at 0xFEFF and the long form at 24 bits. Two bytes are checked first
        // because an index in the short form may be the last thing in its chunk.
        if (!Need(2)) return 0;
        if (data_[pos_] == 0xFF) {
            if (!Need(4)) return 0;
            int32_t v = (int32_t(data_[pos_ + 1]) << 16) | (int32_t(data_[pos_ + 2]) << 8) | data_[pos_ + 3];
            pos_ += 4;
            return v;
        }
        return U2();
    }
    // NUL-terminated string padded to even length.
    std::string S0() {
        // The search for the NUL stays inside the cursor's range, so an unterminated text fails
        // the cursor instead of running into the next chunk.
        if (bad_) return {};
        const void* nul = std::memchr(data_ + pos_, 0, Left());
        if (!nul) {
            Fail();
            return {};
        }
        size_t len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data_ + pos_));
        std::string s(reinterpret_cast<const char*>(data_ + pos_), len);
        // The NUL counts towards the even length: "AB" takes 2 + 1 = 3 bytes and is padded to 4,
        // while "ABC" takes exactly 4. If the pad byte is missing at the very end of the range,
        // the position is clamped to the end and the text is still accepted.
        size_t used = len + 1;
        if (used & 1) ++used;
        pos_ = used > Left() ? end_ : pos_ + used;
        return s;
    }
    void Skip(size_t n) {
        if (Need(n)) pos_ += n;
    }
    void SkipToEnd() { pos_ = end_; }

    // Opens a sub-chunk with a 16-bit size (32-bit when `wide`); the parent
    // cursor moves past it, padding included.
    bool SubChunk(uint32_t& id, Cursor& sub, bool wide = false) {
        // On failure `sub` is left untouched and this cursor is bad. On success `sub` has a bad
        // flag of its own, so an overrun inside it does not show here; callers have to pass it on
        // with Fail().
        id = U4();
        size_t size = wide ? U4() : U2();
        if (bad_ || size > Left()) {
            Fail();
            return false;
        }
        sub = Cursor(data_, pos_, pos_ + size);
        // An odd size is followed by a pad byte: size 5 moves the parent by 6. As with S0, a pad
        // byte missing at the end of the parent is tolerated.
        size_t step = size + (size & 1);
        pos_ = step > Left() ? end_ : pos_ + step;
        return true;
    }

private:
    const uint8_t* data_;
    size_t pos_, end_;
    bool bad_ = false;
};

struct ReadError {
    std::string what;
};

// Holds the state of a single read: the input range, the object being filled and the first error.
// Chunk handlers report trouble in two ways, either by failing their cursor, which ForEachChunk
// turns into a general message, or by returning Fail() with a text of their own.
class LwoReader {
public:
    LwoReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Ownership of the finished object passes to the caller. After a failure the partly filled
    // object stays in the reader and is freed with it, so no caller sees half-read data. `why` may
    // be null and is written only on failure.
    std::unique_ptr<LwoObject> Read(std::string* why) {
        object_ = std::make_unique<LwoObject>();
        bool ok = ReadAll();
        if (!ok) {
            if (why) *why = error_;
            return nullptr;
        }
        return std::move(object_);
    }

private:
    // Keeps the first text, as later errors are often just a consequence of it. Returning false
    // lets callers write `return Fail(...)`.
    bool Fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }

    bool ReadAll() {
        // The 12 bytes are the FORM id, its size and the object type, which ReadAll decodes below.
        if (size_ < 12) return Fail("file shorter than its header");
        Cursor head(data_, 0, 12);
        if (head.U4() != LwoId("FORM")) return Fail("not an IFF FORM");
        uint32_t formSize = head.U4();
        uint32_t type = head.U4();
        // The size field does not count the id and the size field themselves, hence the 8: a
        // formSize of 100 ends at offset 108. The sum is done in 64 bits so that a size near 2^32
        // cannot wrap and pass the test. Bytes after the FORM are ignored.
        if (uint64_t(formSize) + 8 > size_) return Fail("FORM runs past the end of the file");
        formEnd_ = size_t(formSize) + 8;
        // One layer exists before any chunk is read, because Layer() takes the last element and
        // LWOB files, or LWO2 data ahead of the first LAYR, have no other place to go.
        object_->layers.emplace_back();
        bool ok;
        if (type == LwoId("LWO2"))
            ok = ReadLwo2();
        else if (type == LwoId("LWOB"))
            ok = ReadLwob();
        else
            return Fail("not an LWO2 or LWOB object");
        return ok && Derive();
    }

    // Walks the FORM's chunks, handing each to `handle`.
    template <typename Handle>
    bool ForEachChunk(Handle handle) {
        // The first chunk starts right after the 12-byte header.
        size_t pos = 12;
        while (pos < formEnd_) {
            if (formEnd_ - pos < 8) return Fail("truncated chunk header");
            Cursor head(data_, pos, pos + 8);
            uint32_t id = head.U4();
            uint32_t size = head.U4();
            // Subtracting from the space left, which is known to be at least 8, avoids the
            // overflow that adding the size to pos could cause.
            if (size > formEnd_ - pos - 8)
                return Fail("chunk " + IdText(id) + " runs past the end of the FORM");
            Cursor c(data_, pos + 8, pos + 8 + size);
            // A false result means the handler has already recorded its error. A handler that only
            // failed its cursor returns true and is caught by the Bad() test that follows.
            if (!handle(id, c)) return false;
            if (c.Bad()) return Fail("chunk " + IdText(id) + " runs past its size");
            // The step comes from the stored size, not from how far the handler read, so unread
            // bytes do not disturb the walk. A chunk of size 7 at offset 12 puts the next one at
            // 12 + 8 + 7 + 1 = 28.
            pos += 8 + size_t(size) + (size & 1);
        }
        return true;
    }

    static std::string IdText(uint32_t id) {
        std::string s;
        // Takes the highest byte first, the order in which the id stands in the file. Unprintable
        // bytes become "?" so that a damaged id cannot garble the message.
        for (int i = 3; i >= 0; --i) {
            char c = static_cast<char>((id >> (8 * i)) & 0xFF);
            s += (c >= 32 && c < 127) ? c : '?';
        }
        return s;
    }

    // The reference is valid only until another layer is appended, since that may move the
    // vector's elements.
    LwoLayer& Layer() { return object_->layers.back(); }

    // ---------------------------------------------------------------- LWO2

    bool ReadLwo2() {
        // Chunk order matters here: points, polygons, tags and maps go to the layer of the latest
        // LAYR, and a PTAG refers to the latest POLS of that layer. Tags, envelopes, clips and
        // surfaces belong to the whole object. Unknown chunks are passed over.
        return ForEachChunk([this](uint32_t id, Cursor& c) -> bool {
            switch (id) {
                case LwoId("LAYR"):
                    ReadLayer(c);
                    break;
                case LwoId("PNTS"):
                    ReadPoints(c);
                    break;
                case LwoId("BBOX"):
                    Layer().boxMin = c.Vec();
                    Layer().boxMax = c.Vec();
                    // Marks the box as given, so that BoundingBox() keeps it instead of measuring
                    // the points.
                    Layer().hasBoundingBox = true;
                    break;
                case LwoId("POLS"):
                    return ReadPolygons(c);
                case LwoId("PTAG"):
                    return ReadPolygonTags(c);
                case LwoId("VMAP"):
                    ReadVertexMap(c, false);
                    break;
                case LwoId("VMAD"):
                    ReadVertexMap(c, true);
                    break;
                case LwoId("TAGS"):
                    while (!c.AtEnd() && !c.Bad()) object_->tags.push_back(c.S0());
                    break;
                case LwoId("ENVL"):
                    ReadEnvelope(c);
                    break;
                case LwoId("CLIP"):
                    ReadClip(c);
                    break;
                case LwoId("SURF"):
                    ReadSurface(c);
                    break;
                default:
                    c.SkipToEnd();
                    break;
            }
            return true;
        });
    }

    void ReadLayer(Cursor& c) {
        // The first LAYR fills in the layer that ReadAll made, along with any points already in
        // it; only later ones append. Without the flag a file with one LAYR would end up with an
        // empty extra layer in front.
        if (layerSeen_) object_->layers.emplace_back();
        layerSeen_ = true;
        LwoLayer& l = Layer();
        l.number = c.U2();
        l.flags = c.U2();
        l.pivot = c.Vec();
        l.name = c.S0();
        // The parent field may be absent at the end of the chunk, so it is read only when two
        // bytes remain; -1 is stored otherwise.
        l.parent = c.Left() >= 2 ? c.I2() : -1;
    }

    void ReadPoints(Cursor& c) {
        // A point is three 4-byte floats, so a length that is not a multiple of 12 cannot be a
        // point list.
        if (c.Left() % 12 != 0) {
            c.Fail();
            return;
        }
        LwoLayer& l = Layer();
        // Must be taken before the new points are appended. With 100 points already in the layer,
        // the base becomes 100, and index 3 in a following POLS chunk means point 103.
        l.pointBase = static_cast<int32_t>(l.points.size());
        size_t n = c.Left() / 12;
        // Tested before the reservation, so the size in the file cannot force a larger allocation.
        // The limit applies to the layer's total over all its PNTS chunks, not to each chunk.
        if (l.points.size() + n > kMaxPoints) {
            c.Fail();
            return;
        }
        l.points.reserve(l.points.size() + n);
        for (size_t i = 0; i < n; ++i) {
            LwoPoint p;
            p.position = c.Vec();
            l.points.push_back(std::move(p));
        }
    }

    bool ReadPolygons(Cursor& c) {
        LwoLayer& l = Layer();
        uint32_t type = c.U4();
        // Tags in a PTAG chunk count from the first polygon of this chunk, so the base has to be
        // noted before anything is appended.
        l.polygonBase = static_cast<int32_t>(l.polygons.size());
        {
            // Counted first, so that the list is allocated once.
            Cursor scan = c;
            // The scan runs on a copy of the cursor, so `c` still stands at the first polygon
            // afterwards. A polygon cut off by the chunk's end is not counted.
            size_t count = 0;
            while (!scan.AtEnd() && !scan.Bad() && count < kMaxPolygons) {
                int corners = scan.U2() & 0x3FF;
                for (int i = 0; i < corners; ++i) scan.VX();
                if (!scan.Bad()) ++count;
            }
            l.polygons.reserve(l.polygons.size() + count);
        }
        while (!c.AtEnd() && !c.Bad()) {
            uint16_t word = c.U2();
            LwoPolygon poly;
            poly.type = type;
            // The top 6 bits are flags and the low 10 the corner count: 0x0404 gives flags 1 and 4
            // corners. The count therefore cannot exceed 1023.
            poly.flags = static_cast<uint16_t>(word >> 10);
            int count = word & 0x3FF;
            poly.vertices.resize(static_cast<size_t>(count));
            // The index is not checked here; Derive() tests every corner against the layer's final
            // point count before anything uses it.
            for (int i = 0; i < count; ++i) poly.vertices[i].point = c.VX() + l.pointBase;
            // Drops the incomplete polygon. The true returned below does not hide this, because
            // ForEachChunk looks at the cursor next.
            if (c.Bad()) break;
            if (l.polygons.size() >= kMaxPolygons) return Fail("too many polygons");
            l.polygons.push_back(std::move(poly));
        }
        return true;
    }

    bool ReadPolygonTags(Cursor& c) {
        LwoLayer& l = Layer();
        uint32_t type = c.U4();
        // Other tag types have no field in LwoPolygon that this reader fills, so their entries are
        // skipped without checking the polygon numbers.
        if (type != LwoId("SURF") && type != LwoId("PART") && type != LwoId("SMGP")) {
            c.SkipToEnd();
            return true;
        }
        while (!c.AtEnd() && !c.Bad()) {
            // VX() and the base are both non-negative, so only the upper bound needs a test.
            // Polygons must already be read by now: a PTAG ahead of its POLS fails here.
            int64_t poly = int64_t(c.VX()) + l.polygonBase;
            uint16_t tag = c.U2();
            if (c.Bad()) break;
            if (poly >= int64_t(l.polygons.size()))
                return Fail("PTAG names polygon " + std::to_string(poly) + " of " +
                            std::to_string(l.polygons.size()));
            LwoPolygon& p = l.polygons[static_cast<size_t>(poly)];
            if (type == LwoId("SURF")) {
                // The tag number itself is checked only in ResolveSurfaces(), when all TAGS chunks
                // have been read.
                p.surfaceTag = tag;
                p.surfaceTagged = true;
            } else if (type == LwoId("PART"))
                p.partTag = tag;
            else
                p.smoothingGroup = tag;
        }
        return true;
    }

    // Reads both kinds of map; the only difference in layout is that a per-polygon entry has a
    // polygon index after its point index. Entries are just stored here, and VertexMapRefs() later
    // checks them and attaches them to points or corners.
    void ReadVertexMap(Cursor& c, bool perPolygon) {
        LwoVertexMap map;
        map.perPolygon = perPolygon;
        map.type = c.U4();
        map.dimension = c.U2();
        map.name = c.S0();
        {
            // Counted first, so that the list is allocated once.
            Cursor scan = c;
            // This pass must step over entries exactly as the reading loop below does. If the
            // layout of an entry changes, both loops have to change together, or the reservation
            // no longer fits.
            size_t count = 0;
            while (!scan.AtEnd() && !scan.Bad()) {
                scan.VX();
                if (perPolygon) scan.VX();
                if (!scan.Need(size_t(map.dimension) * 4)) break;
                scan.Skip(size_t(map.dimension) * 4);
                ++count;
            }
            map.entries.reserve(count);
        }
        while (!c.AtEnd() && !c.Bad()) {
            LwoVMapEntry e;
            e.point = c.VX();
            if (perPolygon) e.polygon = c.VX();
            // Tested before the values are allocated. It also catches a failed VX() above, since
            // Need() refuses on a bad cursor. A dimension of 0 passes and gives an entry with no
            // values, which is still an entry for its point.
            if (!c.Need(size_t(map.dimension) * 4)) break;
            e.values.resize(static_cast<size_t>(map.dimension));
            for (float& v : e.values) v = c.F4();
            map.entries.push_back(std::move(e));
        }
        Layer().vmaps.push_back(std::move(map));
    }

    void ReadEnvelope(Cursor& c) {
        LwoEnvelope env;
        env.index = c.VX();
        while (!c.AtEnd() && !c.Bad()) {
            uint32_t id;
            // Cursor has no default constructor, so an empty one is made for SubChunk() to
            // overwrite. The same pattern recurs in the loops below.
            Cursor s(nullptr, 0, 0);
            if (!c.SubChunk(id, s)) break;
            switch (id) {
                case LwoId("TYPE"):
                    env.type = s.U2();
                    break;
                case LwoId("PRE "):
                    env.pre = s.U2();
                    break;
                case LwoId("POST"):
                    env.post = s.U2();
                    break;
                case LwoId("KEY "): {
                    LwoEnvelopeKey k;
                    k.time = s.F4();
                    k.value = s.F4();
                    env.keys.push_back(k);
                    break;
                }
                case LwoId("SPAN"): {
                    uint32_t shape = s.U4();
                    // The number of parameters follows from the sub-chunk's length: 4 bytes of
                    // shape and 12 more give three floats. A remainder shorter than 4 bytes is
                    // ignored.
                    std::vector<float> params;
                    while (s.Left() >= 4) params.push_back(s.F4());
                    // A span describes the key read just before it, so one that comes ahead of any
                    // key has nothing to attach to and is dropped.
                    if (!env.keys.empty()) {
                        env.keys.back().shape = shape;
                        env.keys.back().params = std::move(params);
                    }
                    break;
                }
                case LwoId("NAME"):
                    env.name = s.S0();
                    break;
                default:
                    break;  // CHAN and others: nothing kept
            }
            // Passes the sub-chunk's failure to the parent; this both ends the loop and makes
            // ForEachChunk reject the chunk.
            if (s.Bad()) c.Fail();
        }
        object_->envelopes.push_back(std::move(env));
    }

    // The sub-chunk that names the image source sets the clip's type, and the others adjust its
    // picture values. If there are several of either kind, the last one wins.
    void ReadClip(Cursor& c) {
        LwoClip clip;
        clip.index = static_cast<int32_t>(c.U4());
        while (!c.AtEnd() && !c.Bad()) {
            uint32_t id;
            Cursor s(nullptr, 0, 0);
            if (!c.SubChunk(id, s)) break;
            switch (id) {
                case LwoId("STIL"):
                    clip.type = kClipStill;
                    clip.fileName = s.S0();
                    break;
                case LwoId("ISEQ"):
                    clip.type = kClipSequence;
                    clip.digits = s.U1();
                    // These nine bytes between the digit count and the file name are not kept, but
                    // must be stepped over for S0() to start at the name.
                    s.Skip(1 + 2 + 2 + 2 + 2);
                    clip.fileName = s.S0();
                    clip.suffix = s.S0();
                    break;
                case LwoId("ANIM"):
                    clip.type = kClipAnim;
                    clip.fileName = s.S0();
                    break;
                case LwoId("XREF"):
                    clip.type = kClipXref;
                    // Four bytes precede the name and are read only to get past them.
                    s.U4();
                    clip.fileName = s.S0();
                    break;
                case LwoId("STCC"):
                    clip.type = kClipColorCycle;
                    s.Skip(4);
                    clip.fileName = s.S0();
                    break;
                case LwoId("CONT"):
                    clip.contrast = s.F4();
                    break;
                case LwoId("BRIT"):
                    clip.brightness = s.F4();
                    break;
                case LwoId("SATR"):
                    clip.saturation = s.F4();
                    break;
                case LwoId("HUE "):
                    clip.hue = s.F4();
                    break;
                case LwoId("GAMM"):
                    clip.gamma = s.F4();
                    break;
                case LwoId("NEGA"):
                    clip.negative = s.U2() != 0;
                    break;
                default:
                    break;  // TIME, IFLT, PFLT: nothing kept
            }
            if (s.Bad()) c.Fail();
        }
        object_->clips.push_back(std::move(clip));
    }

    // Maps a channel id to the surface's list for it, or null for a channel with no list. The
    // pointer leads into `s` and lives no longer than it does.
    static std::vector<LwoTexture>* ChannelList(LwoSurface& s, uint32_t channel) {
        switch (channel) {
            case LwoId("COLR"):
                return &s.colorTextures;
            case LwoId("DIFF"):
                return &s.diffuseTextures;
            case LwoId("LUMI"):
                return &s.luminosityTextures;
            case LwoId("SPEC"):
                return &s.specularTextures;
            case LwoId("GLOS"):
                return &s.glossTextures;
            case LwoId("REFL"):
                return &s.reflectionTextures;
            case LwoId("TRAN"):
                return &s.transparencyTextures;
            case LwoId("RIND"):
                return &s.refractionTextures;
            case LwoId("TRNL"):
                return &s.translucencyTextures;
            case LwoId("BUMP"):
                return &s.bumpTextures;
            default:
                return nullptr;
        }
    }

    // Adds a texture after every texture of its channel whose ordinal is not
    // greater, so that each list stays sorted by ordinal.
    static void AddTexture(LwoSurface& s, LwoTexture tex) {
        std::vector<LwoTexture>* list = ChannelList(s, tex.channel);
        // A texture on an unknown channel is dropped without failing the file.
        if (!list) return;
        auto at =
            std::upper_bound(list->begin(), list->end(), tex,
                             [](const LwoTexture& a, const LwoTexture& b) { return a.ordinal < b.ordinal; });
        list->insert(at, std::move(tex));
    }

    void ReadSurface(Cursor& c) {
        // Surfaces are held by pointer, so their addresses stay the same while the object's list
        // grows. LwoPolygon::surface depends on that.
        auto surf = std::make_unique<LwoSurface>();
        surf->name = c.S0();
        surf->source = c.S0();
        while (!c.AtEnd() && !c.Bad()) {
            uint32_t id;
            Cursor s(nullptr, 0, 0);
            if (!c.SubChunk(id, s)) break;
            LwoSurface& f = *surf;
            switch (id) {
                case LwoId("COLR"):
                    // Only the leading value of a sub-chunk is taken, and bytes after it are left
                    // unread. That does not upset the next one, because SubChunk() has already
                    // moved `c` past this one. Fields whose sub-chunk is absent keep their
                    // defaults from LwoSurface.
                    f.color = s.Vec();
                    break;
                case LwoId("LUMI"):
                    f.luminosity = s.F4();
                    break;
                case LwoId("DIFF"):
                    f.diffuse = s.F4();
                    break;
                case LwoId("SPEC"):
                    f.specularity = s.F4();
                    break;
                case LwoId("GLOS"):
                    f.glossiness = s.F4();
                    break;
                case LwoId("REFL"):
                    f.reflection = s.F4();
                    break;
                case LwoId("TRAN"):
                    f.transparency = s.F4();
                    break;
                case LwoId("TRNL"):
                    f.translucency = s.F4();
                    break;
                case LwoId("RIND"):
                    f.refraction = s.F4();
                    break;
                case LwoId("BUMP"):
                    f.bump = s.F4();
                    break;
                case LwoId("SMAN"):
                    // In radians: VertexNormals() compares it with an arc cosine. Zero or less
                    // gives flat shading.
                    f.smoothingAngle = s.F4();
                    break;
                case LwoId("SIDE"):
                    f.sideFlags = s.U2();
                    break;
                case LwoId("RIMG"):
                    f.reflectionImage = s.VX();
                    break;
                case LwoId("CLRH"):
                    f.colorHighlights = s.F4();
                    break;
                case LwoId("CLRF"):
                    f.colorFilter = s.F4();
                    break;
                case LwoId("ADTR"):
                    f.additiveTransparency = s.F4();
                    break;
                case LwoId("SHRP"):
                    f.diffuseSharpness = s.F4();
                    break;
                case LwoId("GVAL"):
                    f.glow = s.F4();
                    break;
                case LwoId("LINE"):
                    f.line = s.U2();
                    break;
                case LwoId("ALPH"):
                    f.alphaMode = s.U2();
                    f.alphaValue = s.F4();
                    break;
                case LwoId("AVAL"):
                    // Shares its field with ALPH, so whichever of the two comes later sets the
                    // value; the mode is left alone.
                    f.alphaValue = s.F4();
                    break;
                case LwoId("BLOK"):
                    ReadBlock(s, f);
                    break;
                default:
                    break;  // RFOP, RSAN, TROP, TIMG: nothing kept
            }
            if (s.Bad()) c.Fail();
        }
        object_->surfaces.push_back(std::move(surf));
    }

    // A block is a header sub-chunk followed by body sub-chunks. The header's id gives the kind,
    // and its contents start with the ordinal that AddTexture() sorts by, followed by settings as
    // nested sub-chunks. The body is read after that into the same LwoTexture.
    void ReadBlock(Cursor& c, LwoSurface& surf) {
        uint32_t headerId;
        Cursor h(nullptr, 0, 0);
        if (!c.SubChunk(headerId, h)) return;
        LwoTexture tex;
        // The channel used when the header has no CHAN.
        tex.channel = LwoId("COLR");
        bool shader = false;
        switch (headerId) {
            case LwoId("IMAP"):
                tex.kind = kTexImageMap;
                break;
            case LwoId("PROC"):
                tex.kind = kTexProcedural;
                break;
            case LwoId("GRAD"):
                tex.kind = kTexGradient;
                break;
            case LwoId("SHDR"):
                shader = true;
                break;
            default:
                // An unknown kind of block is skipped whole and adds nothing to the surface; the
                // read goes on.
                c.SkipToEnd();
                return;
        }
        // Has to be read before the nested sub-chunks, since it stands ahead of them as a plain
        // string.
        tex.ordinal = h.S0();
        while (!h.AtEnd() && !h.Bad()) {
            uint32_t id;
            Cursor s(nullptr, 0, 0);
            if (!h.SubChunk(id, s)) break;
            switch (id) {
                case LwoId("CHAN"):
                    tex.channel = s.U4();
                    break;
                case LwoId("ENAB"):
                    tex.enabled = s.U2() != 0;
                    break;
                case LwoId("OPAC"):
                    tex.opacityType = s.U2();
                    tex.opacity = s.F4();
                    break;
                case LwoId("AXIS"):
                    tex.displacementAxis = s.U2();
                    break;
                case LwoId("NEGA"):
                    tex.negative = s.U2() != 0;
                    break;
                default:
                    break;
            }
            if (s.Bad()) h.Fail();
        }
        // The header's cursor is local, so its failure is handed to the block's cursor, where
        // ReadSurface() will find it.
        if (h.Bad()) {
            c.Fail();
            return;
        }
        std::string shaderName;
        while (!c.AtEnd() && !c.Bad()) {
            uint32_t id;
            Cursor s(nullptr, 0, 0);
            if (!c.SubChunk(id, s)) break;
            switch (id) {
                case LwoId("TMAP"):
                    ReadPlacement(s, tex);
                    break;
                case LwoId("PROJ"):
                    tex.projection = s.U2();
                    break;
                case LwoId("AXIS"):
                    tex.axis = s.U2();
                    break;
                case LwoId("IMAG"):
                    tex.clip = s.VX();
                    break;
                case LwoId("WRAP"):
                    tex.wrapWidthType = s.U2();
                    tex.wrapHeightType = s.U2();
                    break;
                case LwoId("WRPW"):
                    tex.wrapWidth = s.F4();
                    break;
                case LwoId("WRPH"):
                    tex.wrapHeight = s.F4();
                    break;
                case LwoId("VMAP"):
                    tex.uvMap = s.S0();
                    break;
                case LwoId("AAST"):
                    s.U2();
                    tex.antialiasing = s.F4();
                    break;
                case LwoId("PIXB"):
                    // Only the lowest bit counts; other bits in the word are ignored.
                    tex.pixelBlending = (s.U2() & 1) != 0;
                    break;
                case LwoId("STCK"):
                    tex.sticky = s.U2() != 0;
                    break;
                case LwoId("TAMP"):
                    tex.amplitude = s.F4();
                    break;
                case LwoId("VALU"):
                    while (s.Left() >= 4) tex.values.push_back(s.F4());
                    break;
                case LwoId("FUNC"):
                    // The name is stored twice because a block may turn out as either a procedural
                    // texture or a shader, and the shader branch below keeps nothing but the name.
                    shaderName = tex.procedure = s.S0();
                    break;
                case LwoId("PNAM"):
                case LwoId("INAM"):
                    s.S0();
                    break;
                default:
                    break;  // GRST, GREN, GRPT, FKEY, IKEY: nothing kept
            }
            if (s.Bad()) c.Fail();
        }
        // Checked before storing, so a half-read block does not reach the surface.
        if (c.Bad()) return;
        if (shader)
            surf.shaders.push_back(shaderName);
        else
            AddTexture(surf, std::move(tex));
    }

    // Fills the placement fields from the sub-chunks nested in TMAP. This is the deepest level: a
    // failure climbs from here through the block and the surface to the chunk, one Fail() at a
    // time, and ends the read.
    void ReadPlacement(Cursor& c, LwoTexture& tex) {
        while (!c.AtEnd() && !c.Bad()) {
            uint32_t id;
            Cursor s(nullptr, 0, 0);
            if (!c.SubChunk(id, s)) break;
            switch (id) {
                case LwoId("CNTR"):
                    tex.center = s.Vec();
                    break;
                case LwoId("SIZE"):
                    tex.size = s.Vec();
                    break;
                case LwoId("ROTA"):
                    tex.rotation = s.Vec();
                    break;
                case LwoId("OREF"):
                    tex.referenceObject = s.S0();
                    break;
                case LwoId("FALL"):
                    tex.falloffType = s.U2();
                    tex.falloff = s.Vec();
                    break;
                case LwoId("CSYS"):
                    tex.coordinateSystem = s.U2();
                    break;
                default:
                    break;
            }
            if (s.Bad()) c.Fail();
        }
    }

    // ---------------------------------------------------------------- LWOB

    bool ReadLwob() {
        // The format has no layers of its own here, so everything goes into the one layer made by
        // ReadAll. Surface names land in the same tag list as LWO2's TAGS, which lets
        // ResolveSurfaces() treat both formats alike.
        return ForEachChunk([this](uint32_t id, Cursor& c) -> bool {
            switch (id) {
                case LwoId("PNTS"):
                    ReadPoints(c);
                    break;
                case LwoId("POLS"):
                    return ReadLwobPolygons(c);
                case LwoId("SRFS"):
                    while (!c.AtEnd() && !c.Bad()) object_->tags.push_back(c.S0());
                    break;
                case LwoId("SURF"):
                    ReadLwobSurface(c);
                    break;
                default:
                    c.SkipToEnd();
                    break;
            }
            return true;
        });
    }

    bool ReadLwobPolygons(Cursor& c) {
        LwoLayer& l = Layer();
        l.polygonBase = static_cast<int32_t>(l.polygons.size());
        while (!c.AtEnd() && !c.Bad()) {
            // The whole 16-bit word is the corner count, without the flag bits that LWO2 packs
            // into it.
            int count = c.U2();
            LwoPolygon poly;
            poly.type = LwoId("FACE");
            // Checked before the resize, so a count larger than the data cannot cause the
            // allocation.
            if (!c.Need(size_t(count) * 2)) break;
            poly.vertices.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) poly.vertices[i].point = c.U2() + l.pointBase;
            // Surface numbers start at 1 and the sign marks detail polygons: both 3 and -3 become
            // tag 2. A 0 becomes -1, which ResolveSurfaces() rejects when the file has surface
            // names.
            int surface = c.I2();
            if (surface < 0) {
                // Detail polygons follow; they are read as ordinary ones.
                surface = -surface;
                // Steps over the count of detail polygons. The count is not needed, as the loop
                // simply goes on to read them as further polygons.
                c.U2();
            }
            if (c.Bad()) break;
            poly.surfaceTag = surface - 1;
            poly.surfaceTagged = true;
            if (l.polygons.size() >= kMaxPolygons) return Fail("too many polygons");
            l.polygons.push_back(std::move(poly));
        }
        return true;
    }

    // Creates a clip for an image named directly in a surface and returns its number, counted from
    // 1. Names are not compared, so an image used twice gets two clips.
    int32_t AddImageClip(const std::string& name) {
        LwoClip clip;
        clip.index = static_cast<int32_t>(object_->clips.size()) + 1;
        size_t seq = name.find("(sequence)");
        if (seq != std::string::npos) {
            clip.type = kClipSequence;
            clip.digits = 3;
            // Cuts one character more than the marker, for the space before it: in "fire
            // (sequence)" the marker is at 5, and the first 4 characters give "fire". A name that
            // starts with the marker yields an empty file name.
            clip.fileName = name.substr(0, seq > 0 ? seq - 1 : 0);
        } else {
            clip.type = kClipStill;
            clip.fileName = name;
        }
        object_->clips.push_back(clip);
        return clip.index;
    }

    void ReadLwobSurface(Cursor& c) {
        auto surf = std::make_unique<LwoSurface>();
        surf->name = c.S0();
        LwoSurface& f = *surf;
        // Null until the first texture sub-chunk. T* settings ahead of it are ignored, and each
        // new texture takes over as the target for those that follow.
        LwoTexture* tex = nullptr;  // the texture the T* sub-chunks apply to
        std::vector<LwoTexture>* texList = nullptr;
        while (!c.AtEnd() && !c.Bad()) {
            uint32_t id;
            Cursor s(nullptr, 0, 0);
            if (!c.SubChunk(id, s)) break;
            switch (id) {
                case LwoId("COLR"):
                    // Colours are stored as bytes, so 255 becomes 1.0 and 51 becomes 0.2.
                    f.color.x = s.U1() / 255.0f;
                    f.color.y = s.U1() / 255.0f;
                    f.color.z = s.U1() / 255.0f;
                    break;
                case LwoId("FLAG"): {
                    uint16_t flags = s.U2();
                    // About 89.5 degrees, just short of a right angle. The faces of a box, at
                    // 1.5708 radians to each other, therefore keep sharp edges. A later SMAN
                    // replaces this value.
                    if (flags & 4) f.smoothingAngle = 1.56207f;
                    if (flags & 8) f.colorHighlights = 1.0f;
                    if (flags & 16) f.colorFilter = 1.0f;
                    if (flags & 128) f.diffuseSharpness = 0.5f;
                    if (flags & 256) f.sideFlags = 3;
                    if (flags & 512) f.additiveTransparency = 1.0f;
                    break;
                }
                case LwoId("LUMI"):
                    // Fixed point with 256 as one: 128 becomes 0.5. VLUM, VDIF and VSPC write the
                    // same fields as floats, and whichever sub-chunk comes last in the file
                    // counts.
                    f.luminosity = s.U2() / 256.0f;
                    break;
                case LwoId("DIFF"):
                    f.diffuse = s.U2() / 256.0f;
                    break;
                case LwoId("SPEC"):
                    f.specularity = s.U2() / 256.0f;
                    break;
                case LwoId("REFL"):
                    f.reflection = s.U2() / 256.0f;
                    break;
                case LwoId("TRAN"):
                    f.transparency = s.U2() / 256.0f;
                    break;
                case LwoId("VLUM"):
                    f.luminosity = s.F4();
                    break;
                case LwoId("VDIF"):
                    f.diffuse = s.F4();
                    break;
                case LwoId("VSPC"):
                    f.specularity = s.F4();
                    break;
                case LwoId("GLOS"): {
                    uint16_t g = s.U2();
                    // Compresses the exponent on a log scale: 16 gives about 0.133 and 1024 about
                    // 0.333. Zero is handled apart, because its logarithm would be minus infinity.
                    f.glossiness = g > 0 ? static_cast<float>(std::log(double(g)) / 20.7944) : 0.0f;
                    break;
                }
                case LwoId("SMAN"):
                    f.smoothingAngle = s.F4();
                    break;
                case LwoId("RIMG"): {
                    std::string name = s.S0();
                    if (!s.Bad()) f.reflectionImage = AddImageClip(name);
                    break;
                }
                case LwoId("RIND"):
                    f.refraction = s.F4();
                    break;
                case LwoId("CTEX"):
                case LwoId("DTEX"):
                case LwoId("STEX"):
                case LwoId("RTEX"):
                case LwoId("TTEX"):
                case LwoId("LTEX"):
                case LwoId("BTEX"): {
                    // Needs a row for each case label above: ChannelList() below is used without a
                    // null test and relies on a known channel.
                    static const struct {
                        uint32_t sub, channel;
                    } kChannels[] = {{LwoId("CTEX"), LwoId("COLR")}, {LwoId("DTEX"), LwoId("DIFF")},
                                     {LwoId("STEX"), LwoId("SPEC")}, {LwoId("RTEX"), LwoId("REFL")},
                                     {LwoId("TTEX"), LwoId("TRAN")}, {LwoId("LTEX"), LwoId("LUMI")},
                                     {LwoId("BTEX"), LwoId("BUMP")}};
                    std::string type = s.S0();
                    LwoTexture t;
                    for (const auto& k : kChannels)
                        if (k.sub == id) t.channel = k.channel;
                    t.wrapWidthType = t.wrapHeightType = kWrapReset;
                    t.wrapWidth = t.wrapHeight = 0.0f;
                    if (type.find("Image Map") != std::string::npos) {
                        t.kind = kTexImageMap;
                        static const char* kProjections[] = {"Planar", "Cylindrical", "Spherical", "Cubic",
                                                             "Front"};
                        // The position in the list is stored as the projection, so the order of
                        // the names must not change: "Cylindrical Image Map" gives 1. If no name
                        // matches, the default projection stays.
                        for (int i = 0; i < 5; ++i)
                            if (type.find(kProjections[i]) != std::string::npos) t.projection = i;
                    } else {
                        t.kind = kTexProcedural;
                        t.procedure = type;
                    }
                    texList = ChannelList(f, t.channel);
                    // Appended directly instead of through AddTexture(), since these textures have
                    // no ordinal; the list keeps file order.
                    texList->push_back(std::move(t));
                    // Taken after the push, which may have moved the list's elements. The pointer
                    // holds until the next push into the same list, and that push sets it anew.
                    tex = &texList->back();
                    break;
                }
                case LwoId("TIMG"): {
                    std::string name = s.S0();
                    // "(none)" is how the old format says that no image is set.
                    if (tex && !s.Bad() && name != "(none)") tex->clip = AddImageClip(name);
                    break;
                }
                case LwoId("TFLG"):
                    if (tex) {
                        uint16_t flags = s.U2();
                        // The higher bit wins: flags 6 give axis 2, flags 2 give axis 1, and with
                        // neither bit the axis is 0.
                        tex->axis = (flags & 4) ? 2 : (flags & 2) ? 1 : 0;
                        if (flags & 8) tex->coordinateSystem = 1;
                        if (flags & 16) tex->negative = true;
                        if (flags & 32) tex->pixelBlending = true;
                        if (flags & 64) tex->antialiasing = 1.0f;
                    }
                    break;
                case LwoId("TSIZ"):
                    if (tex) tex->size = s.Vec();
                    break;
                case LwoId("TCTR"):
                    if (tex) tex->center = s.Vec();
                    break;
                case LwoId("TFAL"):
                    if (tex) tex->falloff = s.Vec();
                    break;
                case LwoId("TVEL"):
                    // The envelopes start from the texture's centre as it stands now, so a TCTR
                    // that comes later does not change them.
                    if (tex) AddVelocityEnvelopes(*tex, s.Vec());
                    break;
                case LwoId("TCLR"):
                    if (tex) {
                        // Cleared first so that a repeated TCLR replaces the colour instead of
                        // growing the list. TVAL writes the same list, and the later of the two
                        // wins.
                        tex->values.clear();
                        for (int i = 0; i < 3; ++i) tex->values.push_back(s.U1() / 255.0f);
                    }
                    break;
                case LwoId("TVAL"):
                    if (tex) tex->values.assign(1, s.U2() / 256.0f);
                    break;
                case LwoId("TAMP"):
                    if (tex) tex->amplitude = s.F4();
                    break;
                case LwoId("TAAS"):
                    if (tex) tex->antialiasing = s.F4();
                    break;
                case LwoId("TREF"):
                    if (tex) tex->referenceObject = s.S0();
                    break;
                case LwoId("SHDR"):
                    f.shaders.push_back(s.S0());
                    break;
                default:
                    break;  // RFLT, RSAN, SDAT and others: nothing kept
            }
            if (s.Bad()) c.Fail();
        }
        object_->surfaces.push_back(std::move(surf));
    }

    // The old format's texture velocity: one linear envelope per axis, from
    // the centre at time 0 to centre + 30 x velocity at time 1.
    void AddVelocityEnvelopes(LwoTexture& tex, LwoVec3 v) {
        // With a centre of 2 and a velocity of 0.1 on an axis, the keys are 2 at time 0 and 2 + 30
        // * 0.1 = 5 at time 1.
        const float centre[3] = {tex.center.x, tex.center.y, tex.center.z};
        const float vel[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i) {
            LwoEnvelope env;
            env.index = static_cast<int32_t>(object_->envelopes.size()) + 1;
            env.keys.push_back({0.0f, centre[i], LwoId("LINE"), {}});
            env.keys.push_back({1.0f, centre[i] + 30.0f * vel[i], LwoId("LINE"), {}});
            object_->envelopes.push_back(std::move(env));
        }
    }

    // ------------------------------------------------------------ derived

    bool Derive() {
        // The corner check comes first because the passes below index the point list with these
        // numbers unchecked. Surfaces are resolved between the two loops: VertexNormals() needs
        // their smoothing angles as well as the polygon normals and point lists from the first
        // loop.
        for (LwoLayer& l : object_->layers) {
            int32_t pointCount = static_cast<int32_t>(l.points.size());
            for (size_t pi = 0; pi < l.polygons.size(); ++pi)
                for (const LwoPolygonVertex& v : l.polygons[pi].vertices)
                    if (v.point < 0 || v.point >= pointCount)
                        return Fail("polygon " + std::to_string(pi) + " names point " +
                                    std::to_string(v.point) + " of " + std::to_string(pointCount));
            BoundingBox(l);
            PolygonNormals(l);
            PointPolygons(l);
        }
        if (!ResolveSurfaces()) return false;
        for (LwoLayer& l : object_->layers) {
            VertexNormals(l);
            if (!VertexMapRefs(l)) return false;
        }
        return true;
    }

    static void BoundingBox(LwoLayer& l) {
        // A box read from the file is kept as it is, even if the points do not fill it. A layer
        // without points keeps its default box.
        if (l.hasBoundingBox || l.points.empty()) return;
        l.boxMin = l.boxMax = l.points[0].position;
        for (const LwoPoint& p : l.points) {
            l.boxMin.x = std::min(l.boxMin.x, p.position.x);
            l.boxMin.y = std::min(l.boxMin.y, p.position.y);
            l.boxMin.z = std::min(l.boxMin.z, p.position.z);
            l.boxMax.x = std::max(l.boxMax.x, p.position.x);
            l.boxMax.y = std::max(l.boxMax.y, p.position.y);
            l.boxMax.z = std::max(l.boxMax.z, p.position.z);
        }
    }

    static void PolygonNormals(LwoLayer& l) {
        for (LwoPolygon& poly : l.polygons) {
            // Points and lines span no plane and keep their initial normal.
            if (poly.vertices.size() < 3) continue;
            // The normal is the cross product of the edges from the first corner to the second and
            // to the last. For (0,0,0), (1,0,0) and (0,1,0) it is (0,0,1). Other corners are not
            // looked at, so if these three lie on one line the normal is zero, whatever the rest
            // of the polygon does.
            const LwoVec3& p0 = l.points[poly.vertices.front().point].position;
            const LwoVec3& p1 = l.points[poly.vertices[1].point].position;
            const LwoVec3& pn = l.points[poly.vertices.back().point].position;
            float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
            float bx = pn.x - p0.x, by = pn.y - p0.y, bz = pn.z - p0.z;
            LwoVec3 n{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
            float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // A zero vector is left alone; dividing by its length would give NaN.
            if (len > 0) {
                n.x /= len;
                n.y /= len;
                n.z /= len;
            }
            poly.normal = n;
        }
    }

    static void PointPolygons(LwoLayer& l) {
        // Each list is given its final size first: one allocation a point.
        std::vector<uint32_t> count(l.points.size(), 0);
        // A polygon that names a point twice is counted twice, so the reservation may be slightly
        // too large, but not too small.
        for (size_t pi = 0; pi < l.polygons.size(); ++pi)
            for (const LwoPolygonVertex& v : l.polygons[pi].vertices) ++count[size_t(v.point)];
        for (size_t i = 0; i < l.points.size(); ++i) l.points[i].polygons.reserve(count[i]);
        for (size_t pi = 0; pi < l.polygons.size(); ++pi)
            for (const LwoPolygonVertex& v : l.polygons[pi].vertices) {
                std::vector<int32_t>& list = l.points[v.point].polygons;
                // Polygons are visited in rising order, so a repeat within one polygon can only be
                // the last entry. Looking at back() is enough to list each polygon once, and
                // VertexNormals() depends on that to avoid adding a normal twice.
                if (list.empty() || list.back() != int32_t(pi)) list.push_back(int32_t(pi));
            }
    }

    bool ResolveSurfaces() {
        const auto& tags = object_->tags;
        // Without names there is nothing to link: the polygons keep no surface, and
        // VertexNormals() shades them flat.
        if (tags.empty()) return true;
        for (LwoLayer& l : object_->layers) {
            for (LwoPolygon& poly : l.polygons) {
                // A polygon with no tag falls back to the first name in the list.
                int32_t tag = poly.surfaceTagged ? poly.surfaceTag : 0;
                if (tag < 0 || tag >= int32_t(tags.size()))
                    return Fail("polygon surface tag " + std::to_string(poly.surfaceTag) + " of " +
                                std::to_string(tags.size()));
                poly.surface = SurfaceByName(tags[tag]);
            }
        }
        return true;
    }

    // Returns the first surface with this name, or appends a default one, so a name without a SURF
    // chunk still gives its polygons a surface. Further polygons with the name then find that same
    // surface.
    LwoSurface* SurfaceByName(const std::string& name) {
        for (auto& s : object_->surfaces)
            if (s->name == name) return s.get();
        auto surf = std::make_unique<LwoSurface>();
        surf->name = name;
        object_->surfaces.push_back(std::move(surf));
        return object_->surfaces.back().get();
    }

    // Whether two faces meet at more than a surface's smoothing angle:
    // acos(dot) > angle. The arc cosine is only taken for a dot product near
    // the angle's cosine; further off, the cosine alone decides, with a
    // margin (a thousandth of a radian) far above the arc cosine's rounding,
    // so that every answer is the one the arc cosine gives.
    class AngleLimit {
    public:
        // For an angle of 1.0 the bounds come out at about 0.5411 and 0.5395: a dot of 0.8 is
        // within the angle, 0.3 is beyond it, and only something like 0.54 needs the arc cosine.
        explicit AngleLimit(float angle) : angle_(angle) {
            constexpr double kMargin = 1e-3;
            const double a = angle;
            // Above `within_`, acos(dot) < angle - margin; below `beyond_`,
            // acos(dot) > angle + margin; outside 0 to pi, no dot is sure.
            if (a - kMargin >= std::numbers::pi)
                within_ = -2.0;  // every dot: acos is at most pi
            else if (a - kMargin > 0)
                within_ = std::cos(a - kMargin);
            // For an angle this close to pi or above, no dot can be surely beyond it, and the
            // bound stays at its default.
            if (a + kMargin < std::numbers::pi) beyond_ = std::cos(a + kMargin);
        }
        bool Beyond(float dot) const {
            // Compared in double, the type of the bounds, so that no rounding to float eats into
            // the margin.
            if (double(dot) > within_) return false;
            if (double(dot) < beyond_) return true;
            return std::acos(dot) > angle_;  // NaN: not beyond
        }

    private:
        float angle_;
        // Both defaults lie outside the range of a dot product, -1 to 1, so a bound left unset
        // decides nothing and the question goes on to the next test.
        double within_ = 2.0, beyond_ = -2.0;
    };

    // Gives each corner the normalised sum of its polygon's normal and those of the neighbours at
    // the same point that share the smoothing group and lie within the angle. Normals (0,0,1) and
    // (1,0,0) with an angle of 1.6 give (0.707, 0, 0.707). Neighbours count equally whatever their
    // area. The angle is that of the corner's own polygon, so two polygons with different surfaces
    // may disagree at a shared point.
    static void VertexNormals(LwoLayer& l) {
        AngleLimit limit(0.0f);
        float limitAngle = 0.0f;
        for (LwoPolygon& poly : l.polygons) {
            float angle = poly.surface ? poly.surface->smoothingAngle : 0.0f;
            // Rebuilds the limit only when the angle changes, which saves two cosines per polygon.
            // limitAngle starts at 0, so the first positive angle differs from it and does set the
            // limit.
            if (angle > 0 && angle != limitAngle) {  // polygons of one surface follow one another
                limit = AngleLimit(angle);
                limitAngle = angle;
            }
            for (LwoPolygonVertex& v : poly.vertices) {
                LwoVec3 n = poly.normal;
                if (angle > 0) {
                    for (int32_t other : l.points[v.point].polygons) {
                        const LwoPolygon& o = l.polygons[other];
                        // The polygon's own normal is already in the sum, so it must not be added
                        // again.
                        if (&o == &poly || o.smoothingGroup != poly.smoothingGroup) continue;
                        float dot = poly.normal.x * o.normal.x + poly.normal.y * o.normal.y +
                                    poly.normal.z * o.normal.z;
                        // Rounding can take the dot of two unit vectors slightly past 1, where the
                        // arc cosine is NaN.
                        dot = std::clamp(dot, -1.0f, 1.0f);
                        if (limit.Beyond(dot)) continue;
                        n.x += o.normal.x;
                        n.y += o.normal.y;
                        n.z += o.normal.z;
                    }
                    float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                    // Normals that cancel out leave a zero sum, which is stored as it is.
                    if (len > 0) {
                        n.x /= len;
                        n.y /= len;
                        n.z /= len;
                    }
                }
                v.normal = n;
            }
        }
    }

    // Links map entries to where they apply: a per-point entry to its point, a per-polygon entry
    // to the matching corners of its polygon. Each reference is a pair of indices, so the maps and
    // their entries must keep their order from here on.
    bool VertexMapRefs(LwoLayer& l) {
        int32_t pointCount = static_cast<int32_t>(l.points.size());
        int32_t polyCount = static_cast<int32_t>(l.polygons.size());
        for (size_t m = 0; m < l.vmaps.size(); ++m) {
            const LwoVertexMap& map = l.vmaps[m];
            for (size_t e = 0; e < map.entries.size(); ++e) {
                const LwoVMapEntry& entry = map.entries[e];
                if (entry.point < 0 || entry.point >= pointCount)
                    return Fail("vertex map names point " + std::to_string(entry.point) + " of " +
                                std::to_string(pointCount));
                LwoVMapRef ref{int32_t(m), int32_t(e)};
                if (!map.perPolygon) {
                    l.points[entry.point].vmaps.push_back(ref);
                    continue;
                }
                if (entry.polygon < 0 || entry.polygon >= polyCount)
                    return Fail("vertex map names polygon " + std::to_string(entry.polygon) + " of " +
                                std::to_string(polyCount));
                // Several corners may match if the polygon names the point more than once. If none
                // does, the entry gets no reference and the read still succeeds.
                for (LwoPolygonVertex& v : l.polygons[entry.polygon].vertices)
                    if (v.point == entry.point) v.vmaps.push_back(ref);
            }
        }
        return true;
    }

    // Both limits apply per layer and equal the 2^24 values a long VX index can express. They also
    // keep the counts well inside int32_t, to which they are cast.
    static constexpr size_t kMaxPoints = size_t(1) << 24;
    static constexpr size_t kMaxPolygons = size_t(1) << 24;

    // Not owned: the caller's bytes must stay in place until Read() has returned.
    const uint8_t* data_;
    size_t size_;
    // Offset just past the FORM, set by ReadAll before any chunk is walked.
    size_t formEnd_ = 0;
    bool layerSeen_ = false;
    std::unique_ptr<LwoObject> object_;
    std::string error_;
};

}  // namespace

// Each call uses a fresh reader, so nothing carries over from one object to the next. Null means
// failure, with the reason in `why` if it was given.
std::unique_ptr<LwoObject> ReadLwoObjectFromMemory(const uint8_t* data, size_t size, std::string* why) {
    LwoReader reader(data, size);
    return reader.Read(why);
}

std::unique_ptr<LwoObject> ReadLwoObject(const std::string& path, std::string* why) {
    std::vector<uint8_t> bytes;
    // The size bound is applied while loading, so an oversized file is refused before any parsing
    // and is reported with the same text as an unreadable one.
    if (!ReadWholeFile(path, bytes, kLwoMaxFileBytes)) {
        if (why) *why = "cannot read the file";
        return nullptr;
    }
    return ReadLwoObjectFromMemory(bytes.data(), bytes.size(), why);
}
