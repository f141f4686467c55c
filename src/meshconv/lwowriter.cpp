/*
 * Collects layers, points, polygons, maps, clips and surfaces in memory and turns them into the
 * bytes of an LWO2 object file. Geometry calls add to the layer begun last, so a layer's points,
 * polygons and maps must be given before the next layer is begun; without one, layer 0 is started.
 * Tags, clips and surfaces are shared by the whole file. Bytes builds the chunks from the inside
 * out, each body complete in its own buffer before its size is written, and Save hands the result
 * to the file writer.
 */
#include "meshconv/lwowriter.h"

#include <cstring>

#include "meshconv/convutil.h"

namespace {

// Big-endian IFF output.
class IffOut {
public:
    void U1(uint8_t v) { b.push_back(v); }
    void U2(uint16_t v) {
        U1(uint8_t(v >> 8));
        U1(uint8_t(v));
    }
    void U4(uint32_t v) {
        U2(uint16_t(v >> 16));
        U2(uint16_t(v));
    }
    void F4(float f) {
        uint32_t u;
        // Copies the bit pattern, which U4 then writes high byte first whatever the host's order:
        // 1.0f gives 3F 80 00 00.
        std::memcpy(&u, &f, 4);
        U4(u);
    }
    void Vec(LwoVec3 v) {
        F4(v.x);
        F4(v.y);
        F4(v.z);
    }
    // Variable-length index: two bytes below 0xFF00, else four with 0xFF on top, so a reader tells
    // the forms apart by the first byte. 65279 gives FE FF; 65280 gives FF 00 FF 00. The long form
    // leaves 24 bits for the index, and v must not be negative.
    void VX(int v) {
        if (v < 0xFF00) {
            U2(uint16_t(v));
        } else {
            U4(0xFF000000u | uint32_t(v));
        }
    }
    // The terminating zero counts towards the even length: "abc" takes four bytes unpadded, "ab"
    // takes three and gets one more.
    void S0(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        U1(0);
        if ((s.size() + 1) & 1) U1(0);
    }
    void Append(const std::vector<uint8_t>& other) { b.insert(b.end(), other.begin(), other.end()); }
    // A chunk with a 32-bit size, padded to even length.
    void Chunk(uint32_t id, const IffOut& body) {
        U4(id);
        // The size leaves out the pad byte: a body of 5 bytes is stored with size 5 but takes 6.
        U4(uint32_t(body.b.size()));
        Append(body.b);
        if (body.b.size() & 1) U1(0);
    }
    // A sub-chunk with a 16-bit size.
    void Sub(uint32_t id, const IffOut& body) {
        U4(id);
        // The size field holds at most 65535, so a body, nested sub-chunks included, must stay
        // within that.
        U2(uint16_t(body.b.size()));
        Append(body.b);
        if (body.b.size() & 1) U1(0);
    }
    std::vector<uint8_t> b;
};

// A value followed by envelope index 0, which means that it isn't animated.
IffOut FloatEnv(float v) {
    IffOut o;
    o.F4(v);
    o.VX(0);
    return o;
}

// The body of a VMAP (per point) or VMAD (per polygon corner) chunk; values
// missing from an entry are written as zeros.
template <class Map>
IffOut MapBody(const Map& m) {
    IffOut vm;
    vm.U4(m.type);
    vm.U2(uint16_t(m.dimension));
    vm.S0(m.name);
    for (const auto& e : m.entries) {
        vm.VX(e.point);
        if (m.perPolygon) vm.VX(e.polygon);
        // The dimension fixes the entry's length, so values beyond it are dropped. With dimension
        // 2 and small indices an entry takes 10 bytes per point, 12 per corner.
        for (int i = 0; i < m.dimension; ++i) vm.F4(i < int(e.values.size()) ? e.values[i] : 0.0f);
    }
    return vm;
}

}  // namespace

// Becomes the target of the geometry calls that follow. Point and polygon indices start again from
// 0 here.
void LwoWriter::Layer(uint16_t number, const std::string& name, int parent, LwoVec3 pivot) {
    layers_.push_back({number, name, parent, pivot, {}, {}, {}});
}

int LwoWriter::Point(float x, float y, float z) {
    if (layers_.empty()) Layer(0);
    layers_.back().points.push_back({x, y, z});
    return int(layers_.back().points.size()) - 1;
}

int LwoWriter::Polygon(const std::vector<int>& points, const std::string& surface, uint16_t smoothingGroup) {
    if (layers_.empty()) Layer(0);
    int tag = surface.empty() ? -1 : Tag(surface);
    // Makes sure that a surface record stands behind the tag, with default settings if the caller
    // never fills it in.
    if (!surface.empty()) Surface(surface);
    layers_.back().polygons.push_back({points, tag, smoothingGroup});
    return int(layers_.back().polygons.size()) - 1;
}

void LwoWriter::VertexMap(uint32_t type, const std::string& name, int dimension,
                          const std::vector<std::pair<int, std::vector<float>>>& entries) {
    if (layers_.empty()) Layer(0);
    MapData m{type, name, dimension, false, {}};
    // The polygon index -1 is a placeholder; MapBody skips it because perPolygon is false.
    for (const auto& e : entries) m.entries.push_back({e.first, -1, e.second});
    layers_.back().maps.push_back(std::move(m));
}

void LwoWriter::CornerMap(uint32_t type, const std::string& name, int dimension,
                          const std::vector<CornerValue>& entries) {
    if (layers_.empty()) Layer(0);
    layers_.back().maps.push_back({type, name, dimension, true, entries});
}

// Clips count from 1 in order of adding, and the same file added twice gets two numbers. A texture
// refers to its image by this number.
int LwoWriter::Clip(const std::string& fileName) {
    int index = int(clips_.size()) + 1;
    clips_.push_back({index, fileName});
    return index;
}

// Finds or creates, so repeated calls with one name reach the same settings.
LwoWriterSurface& LwoWriter::Surface(const std::string& name) {
    for (auto& s : surfaces_)
        if (s.name == name) return s;
    surfaces_.push_back({});
    surfaces_.back().name = name;
    return surfaces_.back();
}

void LwoWriter::RawChunk(uint32_t id, const std::vector<uint8_t>& body) { raw_.push_back({id, body}); }

// The result is the name's position in the TAGS chunk and is what polygons store, so tags_ may
// grow but must not be reordered.
int LwoWriter::Tag(const std::string& name) {
    for (size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i] == name) return int(i);
    tags_.push_back(name);
    return int(tags_.size()) - 1;
}

std::vector<uint8_t> LwoWriter::Bytes() const {
    IffOut form;
    form.U4(LwoId("LWO2"));
    if (!tags_.empty()) {
        IffOut t;
        for (const auto& s : tags_) t.S0(s);
        form.Chunk(LwoId("TAGS"), t);
    }
    for (const LayerData& l : layers_) {
        IffOut layr;
        layr.U2(l.number);
        layr.U2(0);
        layr.Vec(l.pivot);
        layr.S0(l.name);
        // The parent field is optional at the end of the chunk; a negative parent leaves it out,
        // while 0 is a real layer number.
        if (l.parent >= 0) layr.U2(uint16_t(l.parent));
        form.Chunk(LwoId("LAYR"), layr);
        IffOut pnts;
        for (const auto& p : l.points) pnts.Vec(p);
        form.Chunk(LwoId("PNTS"), pnts);
        for (const MapData& m : l.maps) {
            // Corner maps wait until after POLS, because their entries refer to polygons of this
            // layer.
            if (m.perPolygon) continue;
            form.Chunk(LwoId("VMAP"), MapBody(m));
        }
        IffOut pols;
        pols.U4(LwoId("FACE"));
        for (const auto& p : l.polygons) {
            pols.U2(uint16_t(p.points.size() & 0x3FF));
            for (int pt : p.points) pols.VX(pt);
        }
        form.Chunk(LwoId("POLS"), pols);
        bool anyTag = false, anyGroup = false;
        IffOut surf, group;
        surf.U4(LwoId("SURF"));
        group.U4(LwoId("SMGP"));
        // Both lists pair a polygon's index with a value and skip polygons that have none: with
        // tag 0 and group 0, polygon 2 adds 00 02 00 00 to surf and nothing to group.
        for (size_t i = 0; i < l.polygons.size(); ++i) {
            if (l.polygons[i].tag >= 0) {
                surf.VX(int(i));
                surf.U2(uint16_t(l.polygons[i].tag));
                anyTag = true;
            }
            if (l.polygons[i].group != 0) {
                group.VX(int(i));
                group.U2(l.polygons[i].group);
                anyGroup = true;
            }
        }
        if (anyTag) form.Chunk(LwoId("PTAG"), surf);
        if (anyGroup) form.Chunk(LwoId("PTAG"), group);
        for (const MapData& m : l.maps) {
            if (!m.perPolygon) continue;
            form.Chunk(LwoId("VMAD"), MapBody(m));
        }
    }
    for (const auto& c : clips_) {
        IffOut clip, stil;
        clip.U4(uint32_t(c.first));
        stil.S0(c.second);
        clip.Sub(LwoId("STIL"), stil);
        form.Chunk(LwoId("CLIP"), clip);
    }
    for (const LwoWriterSurface& s : surfaces_) {
        IffOut surf;
        surf.S0(s.name);
        surf.S0("");
        IffOut colr;
        colr.Vec(s.color);
        colr.VX(0);
        surf.Sub(LwoId("COLR"), colr);
        surf.Sub(LwoId("LUMI"), FloatEnv(s.luminosity));
        surf.Sub(LwoId("DIFF"), FloatEnv(s.diffuse));
        surf.Sub(LwoId("SPEC"), FloatEnv(s.specularity));
        surf.Sub(LwoId("GLOS"), FloatEnv(s.glossiness));
        surf.Sub(LwoId("REFL"), FloatEnv(s.reflection));
        surf.Sub(LwoId("TRAN"), FloatEnv(s.transparency));
        surf.Sub(LwoId("TRNL"), FloatEnv(s.translucency));
        IffOut sman;
        sman.F4(s.smoothingAngle);
        surf.Sub(LwoId("SMAN"), sman);
        IffOut side;
        side.U2(s.sideFlags);
        surf.Sub(LwoId("SIDE"), side);
        for (const LwoWriterTexture& t : s.textures) {
            IffOut blok, head, sub;
            head.S0(t.ordinal);
            // The buffer is reused, so it must be emptied before each sub-chunk or the previous
            // one's bytes would be written again.
            sub = {};
            sub.U4(t.channel);
            head.Sub(LwoId("CHAN"), sub);
            sub = {};
            sub.U2(t.enabled ? 1 : 0);
            head.Sub(LwoId("ENAB"), sub);
            sub = {};
            sub.U2(t.opacityType);
            sub.F4(t.opacity);
            sub.VX(0);
            head.Sub(LwoId("OPAC"), sub);
            blok.Sub(LwoId("IMAP"), head);
            IffOut tmap;
            sub = {};
            sub.Vec(t.center);
            sub.VX(0);
            tmap.Sub(LwoId("CNTR"), sub);
            sub = {};
            sub.Vec(t.size);
            sub.VX(0);
            tmap.Sub(LwoId("SIZE"), sub);
            sub = {};
            sub.Vec(t.rotation);
            sub.VX(0);
            tmap.Sub(LwoId("ROTA"), sub);
            sub = {};
            sub.U2(0);
            tmap.Sub(LwoId("CSYS"), sub);
            blok.Sub(LwoId("TMAP"), tmap);
            sub = {};
            sub.U2(t.projection);
            blok.Sub(LwoId("PROJ"), sub);
            sub = {};
            sub.U2(t.axis);
            blok.Sub(LwoId("AXIS"), sub);
            sub = {};
            sub.VX(t.clip);
            blok.Sub(LwoId("IMAG"), sub);
            sub = {};
            sub.U2(t.wrapWidthType);
            sub.U2(t.wrapHeightType);
            blok.Sub(LwoId("WRAP"), sub);
            blok.Sub(LwoId("WRPW"), FloatEnv(t.wrapWidth));
            blok.Sub(LwoId("WRPH"), FloatEnv(t.wrapHeight));
            // Inside a BLOK, VMAP holds just the name of the map to use, which should match one
            // given to VertexMap or CornerMap.
            if (!t.uvMap.empty()) {
                sub = {};
                sub.S0(t.uvMap);
                blok.Sub(LwoId("VMAP"), sub);
            }
            surf.Sub(LwoId("BLOK"), blok);
        }
        form.Chunk(LwoId("SURF"), surf);
    }
    // Raw bodies come without header or padding; Chunk adds both.
    for (const auto& r : raw_) {
        IffOut body;
        body.b = r.second;
        form.Chunk(r.first, body);
    }
    // FORM's size covers the LWO2 id and all chunks, so it's wrapped last. An empty writer gives
    // 12 bytes: FORM, the size 4, and LWO2.
    IffOut file;
    file.Chunk(LwoId("FORM"), form);
    return file.b;
}

bool LwoWriter::Save(const std::string& path) const {
    std::vector<uint8_t> bytes = Bytes();
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}
