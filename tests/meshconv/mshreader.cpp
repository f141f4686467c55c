/*
 * Walks a mesh file held in memory from front to back and refuses it, with a short reason, when a
 * count, index or reserved field breaks the layout. A cursor hands out the values; running past
 * the end does not stop the parse at once but clears a flag, after which reads yield zeros and the
 * record loops end. That is why the flag is tested again before success is reported. Shared
 * vertices and indices come first, then bodies, nodes and animations, so later records can be
 * checked against earlier ones.
 */
#include "mshreader.h"

#include <cstring>

namespace msh {
namespace {

// Holds only a reference to the bytes, so the string must outlive the cursor and stay unchanged.
class In {
public:
    explicit In(const std::string& b) : b_(b) {}
    bool ok = true;
    // The position never passes the size, so the subtraction cannot wrap. Failure sticks: after
    // one read that does not fit, even a shorter one that would fit is refused.
    bool Need(size_t n) {
        if (!ok || b_.size() - pos_ < n) ok = false;
        return ok;
    }
    uint8_t U8() { return Need(1) ? uint8_t(b_[pos_++]) : 0; }
    // The low byte gets its own statement because the operands of | have no fixed order of
    // evaluation. Bytes 34 12 give 0x1234.
    uint16_t U16() {
        uint16_t lo = U8();
        return uint16_t(lo | (U8() << 8));
    }
    uint32_t U32() {
        uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() {
        uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    // Takes a fixed field of room bytes and moves past all of it, whatever the length of the text.
    // With room 5, "ab" and three zeros give "ab"; a field with no zero at all fails.
    std::string Text(size_t room) {
        if (!Need(room)) return {};
        std::string s(b_.data() + pos_, room);
        pos_ += room;
        size_t nul = s.find('\0');
        if (nul == std::string::npos) {
            ok = false;
            return {};
        }
        // The rest of the room must be zero.
        for (size_t i = nul; i < room; ++i)
            if (s[i] != '\0') ok = false;
        s.resize(nul);
        return s;
    }
    size_t Left() const { return b_.size() - pos_; }

private:
    const std::string& b_;
    size_t pos_ = 0;
};

// Returns false so that a check can set the reason and leave in one statement; a null why is
// allowed.
bool Bad(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

}  // namespace

// Records are appended to f as they are read and nothing is cleared first, so pass a fresh File,
// and do not use its contents after a false return.
bool Parse(const std::string& bytes, File& f, std::string* why) {
    In in(bytes);
    static const char magic[12] = {'M', 'E', 'S', 'H', '1', '9', '9', '9', 'J', 0x0D, 0x0A, 0x1A};
    // The size test comes first so the compare stays inside the string. 29 is the whole header: 12
    // magic, three 4-byte values, two 2-byte counts and one byte.
    if (bytes.size() < 29 || std::memcmp(bytes.data(), magic, 12) != 0) return Bad(why, "magic");
    for (int i = 0; i < 12; ++i) in.U8();
    f.fps = in.I32();
    int32_t vc = in.I32(), ic = in.I32();
    uint16_t bc = in.U16(), nc = in.U16();
    uint8_t ac = in.U8();
    // A vertex is 14 floats, 56 bytes. Checking the count against the bytes left comes before the
    // resize, so a wild count cannot ask for a huge allocation.
    if (vc < 0 || ic < 0 || size_t(vc) * 56 > in.Left()) return Bad(why, "vertex count");
    f.vertices.resize(size_t(vc));
    for (Vertex& v : f.vertices) {
        for (float& x : v.pos) x = in.F32();
        for (float& x : v.normal) x = in.F32();
        for (float& x : v.uv) x = in.F32();
        for (float& x : v.tangent) x = in.F32();
        for (float& x : v.binormal) x = in.F32();
    }
    if (size_t(ic) * 2 > in.Left()) return Bad(why, "index count");
    f.indices.resize(size_t(ic));
    for (uint16_t& i : f.indices) {
        i = in.U16();
        if (i >= f.vertices.size()) return Bad(why, "index beyond the vertices");
    }
    for (int b = 0; b < bc && in.ok; ++b) {
        Body body;
        body.number = in.U16();
        // Bodies are numbered from 1 in file order, which leaves 0 free for nodes without a body.
        if (body.number != b + 1) return Bad(why, "body number");
        uint16_t lods = in.U16(), sp = in.U16(), se = in.U16(), st = in.U16(), mk = in.U16();
        if (lods < 1) return Bad(why, "no levels");
        for (int l = 0; l < lods && in.ok; ++l) {
            Level level;
            level.distance = in.F32();
            uint16_t pc = in.U16();
            int32_t dv = in.I32(), di = in.I32();
            // A decal vertex is 7 floats, 28 bytes. The parts are read before the decals and use
            // up some of these bytes, so the decal reads can still run out and clear the flag.
            if (dv < 0 || di < 0 || size_t(dv) * 28 + size_t(di) * 2 > in.Left())
                return Bad(why, "decal counts");
            for (int p = 0; p < pc && in.ok; ++p) {
                Part part;
                for (float& x : part.diffuse) x = in.F32();
                for (float& x : part.ambient) x = in.F32();
                for (float& x : part.specular) x = in.F32();
                for (float& x : part.emissive) x = in.F32();
                part.power = in.F32();
                part.reflection = in.F32();
                part.texture = in.Text(260);
                part.addressU = in.U8();
                part.addressV = in.U8();
                part.booster = in.U8();
                part.blend = in.U8();
                part.primitive = in.U8();
                part.firstVertex = in.I32();
                part.vertexCount = in.I32();
                part.firstIndex = in.I32();
                part.primitiveCount = in.I32();
                if (part.primitive > 2 || part.blend > 3) return Bad(why, "part kind or blend mode");
                // Widened to 64 bits because two large int32 values could overflow when added.
                if (part.firstVertex < 0 || part.vertexCount < 0 ||
                    int64_t(part.firstVertex) + part.vertexCount > vc)
                    return Bad(why, "part vertex range");
                // Indices per primitive: 3 for kind 2, 2 for kind 1, and none for kind 0, which
                // draws its vertices directly. Kind 2 with firstIndex 6 and primitiveCount 2 uses
                // indices 6 to 11, so ic must be at least 12.
                int per = part.primitive == 2 ? 3 : part.primitive == 1 ? 2 : 0;
                if (per && (part.firstIndex < 0 ||
                            int64_t(part.firstIndex) + int64_t(part.primitiveCount) * per > ic))
                    return Bad(why, "part index range");
                if (per)
                    for (int64_t i = 0; i < int64_t(part.primitiveCount) * per; ++i) {
                        // Index values count from the start of the shared vertex list, not from
                        // the part's first vertex, hence the test against both ends of the part's
                        // range.
                        uint16_t x = f.indices[size_t(part.firstIndex + i)];
                        if (x < part.firstVertex || x >= part.firstVertex + part.vertexCount)
                            return Bad(why, "index outside its part");
                    }
                // Without indices each vertex is one primitive, so the two counts must agree.
                if (!per && part.primitiveCount != part.vertexCount) return Bad(why, "point count");
                level.parts.push_back(part);
            }
            level.decalVertices.resize(size_t(dv));
            for (DecalVertex& d : level.decalVertices) {
                d.x = in.F32();
                d.y = in.F32();
                d.z = in.F32();
                d.r0 = in.F32();
                d.r1 = in.F32();
                d.u = in.F32();
                d.v = in.F32();
            }
            level.decalIndices.resize(size_t(di));
            for (uint16_t& x : level.decalIndices) {
                x = in.U16();
                if (x >= dv) return Bad(why, "decal index");
            }
            body.levels.push_back(std::move(level));
        }
        if (body.levels.back().distance != 0) return Bad(why, "full geometry not last");
        if ((sp || se) && !st) return Bad(why, "shadow data without triangles");
        for (int i = 0; i < sp * 3; ++i) body.shadowPositions.push_back(in.F32());
        for (int i = 0; i < se; ++i) {
            // Two position numbers share one value, the smaller in the low half: 0x00050002 joins
            // positions 2 and 5.
            uint32_t e = in.U32();
            if ((e & 0xFFFF) >= sp || (e >> 16) >= sp || (e & 0xFFFF) > (e >> 16))
                return Bad(why, "shadow edge");
            body.shadowEdges.push_back(e);
        }
        for (int i = 0; i < st; ++i) {
            ShadowTri t;
            for (uint16_t& e : t.edges) {
                e = in.U16();
                if (e >= se) return Bad(why, "shadow triangle edge");
            }
            t.flags = in.U8();
            for (float& x : t.normal) x = in.F32();
            body.shadowTriangles.push_back(t);
        }
        for (int m = 0; m < mk && in.ok; ++m) {
            Marker marker;
            marker.name = in.Text(101);
            for (int i = 0; i < 11; ++i) marker.values[i] = in.F32();
            if (marker.values[9] != 0) return Bad(why, "marker reserved value");
            for (int i = 0; i < 16; ++i)
                if (in.U8() != 0) return Bad(why, "marker reserved bytes");
            // The file stores 11 values; the twelfth slot is filled here so it is not left unset.
            marker.values[11] = 0;
            int32_t points = in.I32();
            if (points < 0 || size_t(points) * 12 > in.Left()) return Bad(why, "marker points");
            for (int i = 0; i < points * 3; ++i) marker.points.push_back(in.F32());
            body.markers.push_back(std::move(marker));
        }
        f.bodies.push_back(std::move(body));
    }
    for (int n = 0; n < nc && in.ok; ++n) {
        Node node;
        node.id = in.I32();
        node.parent = in.I32();
        node.name = in.Text(51);
        node.body = in.U16();
        for (float& x : node.pivot) x = in.F32();
        for (float& x : node.rotation) x = in.F32();
        for (float& x : node.edgeColor) x = in.F32();
        for (int i = 0; i < 28; ++i)
            if (in.U8() != 0) return Bad(why, "node reserved bytes");
        node.link = in.I32();
        node.edgeFlag = in.I32();
        for (int i = 0; i < 32; ++i)
            if (in.U8() != 0) return Bad(why, "node reserved bytes");
        uint8_t cc = in.U8();
        // Equal to bc is allowed because body numbers start at 1; 0 means no body.
        if (node.body > bc) return Bad(why, "node body");
        // Parent 0 marks a root. The node itself is added to the list only at the end of its turn,
        // so it cannot be found as its own parent.
        if (node.parent != 0) {
            bool known = false;
            for (const Node& o : f.nodes) known |= o.id == node.parent;
            if (!known) return Bad(why, "parent not before child");
        }
        for (int c = 0; c < cc && in.ok; ++c) {
            Channel ch;
            ch.number = in.U8();
            if (ch.number >= 20) return Bad(why, "channel number");
            ch.constant = in.F32();
            uint16_t kc = in.U16();
            ch.pre = in.U8();
            ch.post = in.U8();
            for (int k = 0; k < kc && in.ok; ++k) {
                Key key;
                key.value = in.F32();
                key.time = in.F32();
                key.span = in.U8();
                for (float& p : key.params) p = in.F32();
                if (in.U32() != 0) return Bad(why, "key reserved bytes");
                ch.keys.push_back(key);
            }
            node.channels.push_back(std::move(ch));
        }
        f.nodes.push_back(std::move(node));
    }
    if (ac > 20) return Bad(why, "too many animations");
    for (int a = 0; a < ac && in.ok; ++a) {
        Anim anim;
        anim.name = in.Text(21);
        anim.start = in.F32();
        anim.end = in.F32();
        f.anims.push_back(anim);
    }
    // Tested before the leftover bytes, since a failed read leaves the position where it was and
    // would otherwise be reported as trailing data.
    if (!in.ok) return Bad(why, "truncated or malformed");
    if (in.Left() != 0) return Bad(why, "bytes after the last record");
    return true;
}

}  // namespace msh
