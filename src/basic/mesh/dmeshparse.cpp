// The bounded ".msh" reader: the whole file is parsed from memory into plain
// records and every count, range and reference is checked before a mesh is
// built from it. Nothing here touches the device.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "basic/mesh/dmesh.h"

namespace {

constexpr uint8_t kMagic[12] = {'M', 'E', 'S', 'H', '1', '9', '9', '9', 'J', 0x0D, 0x0A, 0x1A};
// Byte sizes of the records as they lie in the file, which need not equal the sizeof of the
// structs they fill. They must match what the readers below consume: a batch is 64 bytes of
// colours, 4 skipped, 4 of reflectivity, 260 of text, 5 single bytes and four 32-bit counts, 353
// in all.
constexpr size_t kHeaderSize = 29, kVertexSize = 56, kPartHeaderSize = 12, kLevelHeaderSize = 14,
                 kBatchSize = 353, kOverlayVertexSize = 28, kShadowVertexSize = 12, kShadowEdgeSize = 4,
                 kShadowTriangleSize = 19, kMarkerSize = 165, kNodeSize = 166, kChannelSize = 9, kKeySize = 37,
                 kAnimSize = 29;
// A 16-bit index reaches 65535 at most, so vertices past the 65536th could not be named.
constexpr int32_t kMaxVertices = 65536;

// Little-endian reads that never pass the end; the first failure sticks.
class Cursor {
public:
    Cursor(const uint8_t* d, size_t n) : data_(d), size_(n) {}
    bool Need(size_t n) {
        // pos_ never passes size_, so the subtraction cannot wrap, while pos_ + n could for a huge
        // n.
        if (failed_ || n > size_ - pos_) {
            failed_ = true;
            return false;
        }
        return true;
    }
    // Whether count records of recordSize bytes can still follow.
    bool Fits(uint64_t count, size_t recordSize) const {
        // Dividing the room instead of multiplying the count keeps a huge count from overflowing.
        // With 1000 bytes left two batches of 353 fit, three do not. Unlike Need this only asks:
        // it leaves failed_ alone, but after an earlier failure it is false even for a count of 0.
        return !failed_ && count <= (size_ - pos_) / recordSize;
    }
    // A failed read gives 0 and does not move, so callers may read a whole record and test for
    // failure afterwards.
    uint8_t U8() { return Need(1) ? data_[pos_++] : 0; }
    uint16_t U16() {
        if (!Need(2)) return 0;
        uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
                     uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    // The bits are copied unchanged, so NaN and infinity in the file come through as such.
    float F32() {
        uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    void Bytes(void* out, size_t n) {
        // An empty vector may hand over a null pointer here, which memset and memcpy must not get
        // even for 0 bytes.
        if (n == 0) return;
        if (!Need(n)) {
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
    }
    // A fixed text field: always NUL-terminated in out (outSize > 0).
    void Text(char* out, size_t field, size_t outSize) {
        // A field of 260 bytes read into 260 characters keeps 259, puts the NUL last and skips the
        // remaining byte, so the cursor moves by the full field either way. If the bytes are
        // missing, out becomes an empty string.
        size_t keep = field < outSize ? field : outSize - 1;
        Bytes(out, keep);
        out[keep] = 0;
        if (field > keep) Skip(field - keep);
    }
    void Skip(size_t n) {
        if (Need(n)) pos_ += n;
    }
    bool Failed() const { return failed_; }
    size_t Pos() const { return pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Smallest and largest value of any range of the index array (a segment
// tree): batches may name the same indices over and over, and each check
// then costs the logarithm of the array instead of the range's length.
class IndexRanges {
public:
    bool Built() const { return built_; }
    // Leaves sit at n_ to 2 * n_ - 1 in index order, and each node i below n_ joins its children
    // 2i and 2i + 1. Filling from n_ - 1 down to 1 means that both children are ready first; slot
    // 0 stays unused.
    void Build(const std::vector<uint16_t>& indices) {
        built_ = true;
        n_ = indices.size();
        lo_.assign(2 * n_, 0);
        hi_.assign(2 * n_, 0);
        for (size_t i = 0; i < n_; ++i) lo_[n_ + i] = hi_[n_ + i] = indices[i];
        for (size_t i = n_; i-- > 1;) {
            lo_[i] = std::min(lo_[2 * i], lo_[2 * i + 1]);
            hi_[i] = std::max(hi_[2 * i], hi_[2 * i + 1]);
        }
    }
    // The smallest and largest index in [begin, end) (begin < end <= size).
    void MinMax(size_t begin, size_t end, uint16_t* smallest, uint16_t* largest) const {
        uint16_t mn = 0xFFFF, mx = 0;
        // Climbs from both ends, taking a node only where its parent would reach outside the
        // range. With n_ = 4 and the range [1, 4), l = 5 and r = 8: leaf 5 is taken, then on the
        // next level node 3, which covers leaves 6 and 7, and the ends meet.
        for (size_t l = begin + n_, r = end + n_; l < r; l >>= 1, r >>= 1) {
            if (l & 1) mn = std::min(mn, lo_[l]), mx = std::max(mx, hi_[l]), ++l;
            if (r & 1) --r, mn = std::min(mn, lo_[r]), mx = std::max(mx, hi_[r]);
        }
        *smallest = mn;
        *largest = mx;
    }

private:
    size_t n_ = 0;
    bool built_ = false;
    std::vector<uint16_t> lo_, hi_;
};

// One parse of one file. File() reads the header and calls Part, Level, Batch and Node in file
// order; each returns false at the first problem with the message already set, and the callers
// just pass that on. What was read until then stays half filled in out, which MshParse clears.
struct Parser {
    Parser(Cursor cursor, MshFileData* file, std::string* why) : c(cursor), out(file), error(why) {}

    Cursor c;
    MshFileData* out;
    std::string* error;
    // The ids that nodes may name: the parts' and the nodes' read so far.
    std::vector<uint16_t> partIds;
    std::unordered_set<uint32_t> nodeIds;
    // Smallest and largest vertex of the index ranges the batches name.
    IndexRanges ranges;
    size_t walked = 0;  // indices the batches' plain walks have read

    // Returns false in every case, so a check can end with "return Fail(...)". The text is cut at
    // 255 characters. In the format attribute the hidden this pointer counts as argument 1, hence
    // 2 and 3.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (error) {
            char text[256];
            va_list ap;
            va_start(ap, format);
            std::vsnprintf(text, sizeof text, format, ap);
            va_end(ap);
            *error = text;
        }
        return false;
    }
    // The byte named is where the cursor stopped, which for a failed room check is the start of
    // the data that does not fit.
    bool Truncated(const char* what) { return Fail("file ends inside %s at byte %zu", what, c.Pos()); }

    // A signed 32-bit count: values of 2^31 or more are invalid.
    bool Count(uint32_t raw, const char* what, int32_t* value) {
        if (raw >= 0x80000000u) return Fail("%s %u is out of range", what, raw);
        *value = int32_t(raw);
        return true;
    }

    // Checks the batch against out->VertexCount and out->Indices, so both must be read before any
    // part.
    bool Batch(MshBatch& b) {
        // The record has a fixed size, so this single check covers all the reads below it.
        if (!c.Fits(1, kBatchSize)) return Truncated("a batch record");
        for (float& f : b.Diffuse) f = c.F32();
        for (float& f : b.Ambient) f = c.F32();
        for (float& f : b.Specular) f = c.F32();
        for (float& f : b.Emissive) f = c.F32();
        c.Skip(4);  // specular power: meshes always draw with 20
        b.Reflectivity = c.F32();
        c.Text(b.Texture, 260, sizeof b.Texture);
        b.AddressU = c.U8();
        b.AddressV = c.U8();
        b.Engine = c.U8();
        b.BlendMode = c.U8();
        b.PrimitiveKind = c.U8();
        if (!Count(c.U32(), "batch first vertex", &b.FirstVertex) ||
            !Count(c.U32(), "batch vertex count", &b.VertexCount) ||
            !Count(c.U32(), "batch start index", &b.StartIndex) ||
            !Count(c.U32(), "batch primitive count", &b.PrimitiveCount))
            return false;
        // Kind 0 draws points without indices, 1 takes two indices per primitive and 2 takes
        // three.
        if (b.PrimitiveKind > 2) return Fail("batch primitive kind %u is unknown", b.PrimitiveKind);
        const int64_t vc = out->VertexCount;
        // Summed in 64 bits: two counts just below 2^31 would overflow a 32-bit sum and could seem
        // to fit.
        if (int64_t(b.FirstVertex) + b.VertexCount > vc)
            return Fail("batch vertices %d+%d lie beyond the %d vertices", b.FirstVertex, b.VertexCount,
                        out->VertexCount);
        if (b.PrimitiveKind == 0) {
            // Points draw their vertices in order from the first vertex.
            if (b.PrimitiveCount > b.VertexCount)
                return Fail("batch draws %d points of %d vertices", b.PrimitiveCount, b.VertexCount);
            return true;
        }
        const int64_t per = b.PrimitiveKind == 1 ? 2 : 3;
        // One past the last index used: start 6 with 4 primitives of kind 2 gives 6 + 3 * 4 = 18,
        // so indices 6 to 17 are read.
        const int64_t end = int64_t(b.StartIndex) + per * b.PrimitiveCount;
        if (end > int64_t(out->Indices.size()))
            return Fail("batch indices %d+%lld lie beyond the %zu indices", b.StartIndex,
                        static_cast<long long>(per * b.PrimitiveCount), out->Indices.size());
        // Batches of a sound file name disjoint index ranges, which a plain
        // walk checks at the cost of reading them; past that, ranges are
        // checked through the tree, and walked only to name a bad index.
        const size_t count = size_t(end - b.StartIndex);
        // walked is a budget of one full pass over the index array. With 300 indices, two batches
        // of 150 are walked and use it up; a third one, whatever it names, goes to the tree, which
        // is built once on first need. A range that fails there falls through to the walk, which
        // ends the parse, so that extra walk happens once at most.
        if (count > 0 && walked + count > out->Indices.size()) {
            if (!ranges.Built()) ranges.Build(out->Indices);
            uint16_t smallest = 0, largest = 0;
            ranges.MinMax(size_t(b.StartIndex), size_t(end), &smallest, &largest);
            // If the smallest and the largest index are both inside the batch's vertex range, all
            // those between are too.
            if (smallest >= b.FirstVertex && int64_t(largest) < int64_t(b.FirstVertex) + b.VertexCount) return true;
        } else {
            walked += count;
        }
        for (int64_t i = b.StartIndex; i < end; ++i) {
            const int64_t v = out->Indices[size_t(i)];
            if (v < b.FirstVertex || v >= int64_t(b.FirstVertex) + b.VertexCount)
                return Fail("index %lld of a batch names vertex %lld outside its range %d+%d",
                            static_cast<long long>(i), static_cast<long long>(v), b.FirstVertex, b.VertexCount);
        }
        return true;
    }

    // The overlay counts stand in the level header, but their data follows only after all the
    // batches, so they are held in ovc and oic meanwhile.
    bool Level(MshLevel& l) {
        if (!c.Fits(1, kLevelHeaderSize)) return Truncated("a level header");
        l.Distance = c.F32();
        const uint16_t batches = c.U16();
        int32_t ovc = 0, oic = 0;
        if (!Count(c.U32(), "overlay vertex count", &ovc) || !Count(c.U32(), "overlay index count", &oic))
            return false;
        if (!c.Fits(batches, kBatchSize)) return Truncated("the batches");
        l.Batches.resize(batches);
        for (MshBatch& b : l.Batches)
            if (!Batch(b)) return false;
        if (ovc == 0) {
            if (oic != 0) return Fail("%d overlay indices without overlay vertices", oic);
            return true;
        }
        if (ovc > kMaxVertices) return Fail("overlay vertex count %d is above %d", ovc, kMaxVertices);
        if (!c.Fits(uint64_t(ovc), kOverlayVertexSize)) return Truncated("the overlay vertices");
        l.OverlayVertices.resize(size_t(ovc));
        for (DMeshOverlayVertex& v : l.OverlayVertices) {
            v.x = c.F32(), v.y = c.F32(), v.z = c.F32();
            v.Diffuse = c.U32(), v.Specular = c.U32();
            v.u = c.F32(), v.v = c.F32();
        }
        if (!c.Fits(uint64_t(oic), 2)) return Truncated("the overlay indices");
        l.OverlayIndices.resize(size_t(oic));
        for (uint16_t& i : l.OverlayIndices) {
            i = c.U16();
            // Checked against this level's own overlay vertices, not the mesh's vertices.
            if (i >= ovc) return Fail("overlay index %u beyond the %d overlay vertices", i, ovc);
        }
        return true;
    }

    bool Part(MshPart& p) {
        if (!c.Fits(1, kPartHeaderSize)) return Truncated("a part header");
        p.Id = c.U16();
        const uint16_t levels = c.U16();
        p.ShadowVertexCount = c.U16();
        p.ShadowEdgeCount = c.U16();
        p.ShadowTriangleCount = c.U16();
        const uint16_t markers = c.U16();
        if (levels == 0) return Fail("part %u has no detail level", p.Id);
        if (!c.Fits(levels, kLevelHeaderSize)) return Truncated("the detail levels");
        p.Levels.resize(levels);
        for (MshLevel& l : p.Levels)
            if (!Level(l)) return false;
        // The triangle count decides whether a part has shadow data at all; without triangles no
        // shadow bytes are read, so other shadow counts must be 0 too.
        if (p.ShadowTriangleCount == 0) {
            if (p.ShadowVertexCount || p.ShadowEdgeCount)
                return Fail("part %u has shadow vertices or edges but no shadow triangles", p.Id);
        } else {
            if (p.ShadowVertexCount > SHADOW_MAX || p.ShadowEdgeCount > SHADOW_MAX)
                return Fail("part %u: shadow data of %u vertices and %u edges exceeds the shared buffer of %d",
                            p.Id, p.ShadowVertexCount, p.ShadowEdgeCount, SHADOW_MAX);
            // The three arrays are checked as one block of bytes, so the reads that fill them
            // cannot run out.
            if (!c.Fits(uint64_t(p.ShadowVertexCount) * kShadowVertexSize +
                            uint64_t(p.ShadowEdgeCount) * kShadowEdgeSize +
                            uint64_t(p.ShadowTriangleCount) * kShadowTriangleSize,
                        1))
                return Truncated("the shadow data");
            p.ShadowVertices.resize(p.ShadowVertexCount);
            for (Vector3& v : p.ShadowVertices) v.x = c.F32(), v.y = c.F32(), v.z = c.F32();
            // Two vertex numbers per edge, stored one after the other.
            p.ShadowEdges.resize(size_t(p.ShadowEdgeCount) * 2);
            for (uint16_t& e : p.ShadowEdges) {
                e = c.U16();
                if (e >= p.ShadowVertexCount) return Fail("part %u: shadow edge names vertex %u", p.Id, e);
            }
            p.ShadowTriangles.resize(p.ShadowTriangleCount);
            for (DMeshShadowTriangle& t : p.ShadowTriangles) {
                for (uint16_t& e : t.Edges) {
                    e = c.U16();
                    // Triangles are built from edges, not vertices, so the limit here is the edge
                    // count.
                    if (e >= p.ShadowEdgeCount) return Fail("part %u: shadow triangle names edge %u", p.Id, e);
                }
                t.Orientation = c.U8();
                for (float& f : t.Normal) f = c.F32();
            }
        }
        // Counts markers without points, their smallest form; the points are checked marker by
        // marker.
        if (!c.Fits(markers, kMarkerSize)) return Truncated("the markers");
        p.Markers.resize(markers);
        for (MshMarker& m : p.Markers) {
            c.Text(m.Name, 101, sizeof m.Name);
            for (float& f : m.Params) f = c.F32();
            m.Value1 = int32_t(c.U32());
            c.Skip(4);
            m.Value2 = int32_t(c.U32());
            int32_t points = 0;
            if (!Count(c.U32(), "marker point count", &points)) return false;
            // Also catches a marker whose own fields ran out because earlier points used up the
            // room: after a failed read Fits is false even for 0 points.
            if (!c.Fits(uint64_t(points), 12)) return Truncated("the marker points");
            m.Points.resize(size_t(points));
            for (Vector3& v : m.Points) v.x = c.F32(), v.y = c.F32(), v.z = c.F32();
        }
        return !c.Failed() || Truncated("a part");
    }

    // Needs partIds filled and sorted by File(). Nodes must come after their parents in the file.
    bool Node(MshNode& n) {
        if (!c.Fits(1, kNodeSize)) return Truncated("a node record");
        n.Id = c.U32();
        n.ParentId = c.U32();
        c.Text(n.Name, 51, sizeof n.Name);
        n.PartId = c.U16();
        for (float& f : n.Pivot) f = c.F32();
        for (float& f : n.Rest) f = c.F32();
        c.Bytes(n.FileData, 80);
        const uint8_t channels = c.U8();
        if (n.ParentId != 0 && !nodeIds.count(n.ParentId))
            return Fail("node \"%s\" names parent %u that no earlier node has", n.Name, n.ParentId);
        // Part id 0 means that the node has no part, as parent id 0 means that it has no parent.
        if (n.PartId != 0 && !std::binary_search(partIds.begin(), partIds.end(), n.PartId))
            return Fail("node \"%s\" names part %u that does not exist", n.Name, n.PartId);
        // Added only after the parent check, so a node's own id does not count as an earlier one.
        nodeIds.insert(n.Id);
        if (!c.Fits(channels, kChannelSize)) return Truncated("the channels");
        n.Channels.resize(channels);
        for (MshChannel& ch : n.Channels) {
            // The check before the loop counted channels without keys; keys read since may have
            // used that room, so each header is checked again.
            if (!c.Fits(1, kChannelSize)) return Truncated("a channel header");
            ch.Slot = c.U8();
            ch.Constant = c.F32();
            const uint16_t keys = c.U16();
            ch.Pre = c.U8();
            ch.Post = c.U8();
            if (ch.Slot >= MESH_CHANNEL_SLOTS)
                return Fail("node \"%s\" has channel %u (channels are below %d)", n.Name, ch.Slot, MESH_CHANNEL_SLOTS);
            if (!c.Fits(keys, kKeySize)) return Truncated("the keys");
            ch.Keys.resize(keys);
            float last = 0;
            // The test is written as !(Time > last) so that NaN fails it as well as an equal or
            // smaller time: 0, 0.5, 0.5 is refused at the third key.
            for (size_t k = 0; k < keys; ++k) {
                MshKey& key = ch.Keys[k];
                key.Value = c.F32();
                key.Time = c.F32();
                key.Shape = c.U8();
                key.Tension = c.F32();
                key.Continuity = c.F32();
                key.Bias = c.F32();
                for (float& f : key.P) f = c.F32();
                // Envelopes need strictly increasing key times.
                if (k > 0 && !(key.Time > last))
                    return Fail("node \"%s\" channel %u: key times do not increase", n.Name, ch.Slot);
                last = key.Time;
            }
        }
        return true;
    }

    // The order follows the file and the checks depend on it: batches need the vertex count and
    // indices, nodes need the part ids. Bytes after the last animation range are not looked at.
    bool File() {
        if (!c.Fits(1, kHeaderSize)) return Fail("file is shorter than the header");
        uint8_t magic[12];
        c.Bytes(magic, 12);
        if (std::memcmp(magic, kMagic, 12) != 0) return Fail("wrong magic");
        out->FileFlags = c.U32();
        int32_t vc = 0, ic = 0;
        if (!Count(c.U32(), "vertex count", &vc) || !Count(c.U32(), "index count", &ic)) return false;
        const uint16_t parts = c.U16();
        const uint16_t nodes = c.U16();
        const uint8_t anims = c.U8();
        if (vc > kMaxVertices) return Fail("vertex count %d is above %d", vc, kMaxVertices);
        if (anims > MESH_MAX_ANIMATIONS)
            return Fail("%u animation ranges (a mesh holds %d)", anims, MESH_MAX_ANIMATIONS);
        if (!c.Fits(uint64_t(vc), kVertexSize)) return Truncated("the vertices");
        out->VertexCount = vc;
        // Vertices are kept as raw 56-byte records; their contents are not interpreted here.
        out->Vertices.resize(size_t(vc) * kVertexSize);
        c.Bytes(out->Vertices.data(), out->Vertices.size());
        if (!c.Fits(uint64_t(ic), 2)) return Truncated("the indices");
        out->Indices.resize(size_t(ic));
        for (uint16_t& i : out->Indices) i = c.U16();
        // Every claimed record must have room for its smallest form before
        // anything is reserved for it: the reading time follows the file's
        // size, not the counts it claims.
        if (!c.Fits(parts, kPartHeaderSize + kLevelHeaderSize)) return Truncated("the parts");
        // The smallest part is a header plus one level header, 12 + 14 = 26 bytes, since Part
        // refuses one without levels. A claim of 65535 parts therefore needs 1703910 bytes left in
        // the file before this resize.
        out->Parts.resize(parts);
        for (MshPart& p : out->Parts)
            if (!Part(p)) return false;
        if (!c.Fits(nodes, kNodeSize)) return Truncated("the nodes");
        partIds.reserve(parts);
        for (const MshPart& p : out->Parts) partIds.push_back(p.Id);
        // Node looks part ids up by binary search, which needs them sorted. Repeated ids do no
        // harm to it.
        std::sort(partIds.begin(), partIds.end());
        nodeIds.reserve(nodes);
        out->Nodes.resize(nodes);
        for (MshNode& n : out->Nodes)
            if (!Node(n)) return false;
        if (!c.Fits(anims, kAnimSize)) return Truncated("the animation ranges");
        out->Animations.resize(anims);
        for (DMeshAnimation& a : out->Animations) {
            c.Text(a.Name, 21, sizeof a.Name);
            a.Start = c.F32();
            const float end = c.F32();
            // The file stores start and end, the mesh start and length: 10 and 35 become start 10,
            // length 25.
            a.Length = end - a.Start;
        }
        return !c.Failed() || Truncated("the file");
    }
};

}  // namespace

// out is emptied first and again on failure, so a caller gets either a whole file or an empty
// record. error may be null and is not touched on success.
bool MshParse(const uint8_t* data, size_t size, MshFileData* out, std::string* error) {
    *out = MshFileData();
    if (!data) size = 0;
    // Gives the cursor a real address when data is null. Its size is then 0, so the byte is not
    // read and the parse fails as shorter than the header.
    static const uint8_t none = 0;
    Parser p{Cursor(data ? data : &none, size), out, error};
    if (p.File()) return true;
    *out = MshFileData();
    return false;
}
