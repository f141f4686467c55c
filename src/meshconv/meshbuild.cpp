/*
 * Turns LightWave objects and scenes into bodies made of drawable parts and writes them as one
 * mesh file. ReadSource or ReadSceneText fills the items and the body list, ResolveItems follows,
 * and BuildBodies then builds the geometry; MeshFileBytes and WriteMeshFile come last, as they
 * only serialize what is there. For each body, BuildBody creates parts with their materials, fills
 * them through AddPolygons and closes them with FinishPart. The parts of all bodies append to one
 * shared vertex array and one shared index array, so a part has to be filled completely before the
 * next one starts. The vertex grid serves one part at a time and is cleared between parts.
 */
#include "meshconv/meshbuild.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "basic/maths/angles.h"
#include "meshconv/convutil.h"
#include "meshconv/meshmath.h"
#include "basic/maths/neargrid.h"

namespace {

// Names quoted in messages are cut so that every message fits the caller's
// error buffer.
std::string Quoted(const std::string& name) {
    constexpr size_t kRoom = 300;
    return "\"" + (name.size() > kRoom ? name.substr(0, kRoom) : name) + "\"";
}

// Tangent and binormal are left out because FinishPart fills them only after the vertices have
// been shared. The match does not carry over: values 0, 0.00008 and 0.00016 match their neighbours
// but the outer two do not match, so the order in which vertices are searched affects the result.
// A NaN makes every comparison it enters false.
bool SameVertex(const MeshVertex& a, const MeshVertex& b) {
    auto near = [](float x, float y) { return std::fabs(x - y) < 0.0001f; };
    return near(a.position[0], b.position[0]) && near(a.position[1], b.position[1]) &&
           near(a.position[2], b.position[2]) && near(a.normal[0], b.normal[0]) &&
           near(a.normal[1], b.normal[1]) && near(a.normal[2], b.normal[2]) && near(a.uv[0], b.uv[0]) &&
           near(a.uv[1], b.uv[1]);
}

// A zero vector stays zero instead of being divided by its length; FinishPart relies on this for
// vertices that received no tangent.
void Normalize(float v[3]) {
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

// The part record's bytes 0 to 336 (everything but the vertex and index
// ranges), as written to the file.
template <class W>
void WritePartMaterial(W& w, const PartRecord& r) {
    // The order and widths of these writes are the file layout: 16 colour floats, 2 more floats,
    // 260 bytes of text and 5 single bytes make 337.
    for (float f : r.diffuse) w.F32(f);
    for (float f : r.ambient) w.F32(f);
    for (float f : r.specular) w.F32(f);
    for (float f : r.emissive) w.F32(f);
    w.F32(r.power);
    w.F32(r.reflection);
    w.FixedText(r.textureName, 260);
    w.U8(r.addressU);
    w.U8(r.addressV);
    w.U8(r.booster);
    w.U8(r.blendMode);
    w.U8(r.primitive);
}

// Appends the four range fields to the 337 material bytes, which gives 353 bytes for a part.
template <class W>
void WritePart(W& w, const PartRecord& r) {
    WritePartMaterial(w, r);
    w.I32(r.firstVertex);
    w.I32(r.vertexCount);
    w.I32(r.firstIndex);
    w.I32(r.primitiveCount);
}

// Compares the bytes the file would hold, so parts count as equal exactly when their written
// materials are. The vertex and index ranges stay out because they differ between parts anyway;
// the primitive kind is included, so triangles never merge with lines or points.
bool SameMaterial(const PartRecord& a, const PartRecord& b) {
    ByteWriter wa, wb;
    WritePartMaterial(wa, a);
    WritePartMaterial(wb, b);
    return wa.Data() == wb.Data();
}

// CreatePart asks separately for the width and the height, so a texture can repeat one way and
// stop at the edge the other way. Any wrap type not listed gives 0.
uint8_t Addressing(int wrapType) {
    switch (wrapType) {
        case kWrapRepeat:
            return 2;
        case kWrapMirror:
            return 3;
        case kWrapEdge:
            return 1;
        default:
            return 0;
    }
}

// Builds the placement of the texture in the object and inverts it, so that MakeVertex can carry a
// point into texture space. With planar size 2, no rotation and the centre at the origin, x = 1
// becomes 0.5 there and x = -1 becomes -0.5, so the image spans two units.
Mat4 TextureMatrix(const LwoTexture& t) {
    LwoVec3 s{1, 1, 1};
    if (t.projection == kProjPlanar || t.projection == kProjCubic) {
        s = t.size;
    } else if (t.projection == kProjCylindrical) {
        // Around a cylinder only the angle counts, so the size is applied along the axis alone.
        // Spherical and UV projections keep a scale of 1.
        if (t.axis == 0) s.x = t.size.x;
        if (t.axis == 1) s.y = t.size.y;
        if (t.axis == 2) s.z = t.size.z;
    }
    // rotation: heading, pitch, bank
    Mat4 r = Mat4::RotationX(t.rotation.y) * Mat4::RotationY(-t.rotation.x) * Mat4::RotationZ(t.rotation.z);
    // The inverse undoes scaling, rotation and translation together, so the order of the three
    // factors matters.
    return (Mat4::Scaling(s.x, s.y, s.z) * r * Mat4::Translation(t.center.x, t.center.y, t.center.z))
        .Inverse();
}

// Returns the values of the first UV map with that name among the given references, or null when
// there is none. The pointer leads into the layer's own map entries and is good only while those
// stay in place.
const std::vector<float>* FindUv(const LwoLayer& layer, const std::vector<LwoVMapRef>& refs,
                                 const std::string& name) {
    for (const LwoVMapRef& ref : refs) {
        const LwoVertexMap& map = layer.vmaps[ref.map];
        if (map.type == LwoId("TXUV") && map.name == name) return &map.entries[ref.entry].values;
    }
    return nullptr;
}

// Makes one polygon corner's vertex. Position and normal come straight from the layer; texture
// coordinates are computed only with a texture, and stay at their defaults without one. Tangents
// are left to FinishPart.
MeshVertex MakeVertex(const LwoLayer& layer, const LwoPolygon& poly, const LwoPolygonVertex& pv,
                      const LwoTexture* tex, const Mat4& matrix) {
    MeshVertex v;
    const LwoPoint& point = layer.points[pv.point];
    v.position[0] = point.position.x;
    v.position[1] = point.position.y;
    v.position[2] = point.position.z;
    v.normal[0] = pv.normal.x;
    v.normal[1] = pv.normal.y;
    v.normal[2] = pv.normal.z;
    if (!tex) return v;
    float p4[4];
    matrix.Transform(point.position.x, point.position.y, point.position.z, p4);
    float px = 0, py = 0, pz = 0;
    // With a zero fourth component the projected position stays at the origin, which avoids a
    // division by zero.
    if (p4[3] != 0) {
        px = p4[0] / p4[3];
        py = p4[1] / p4[3];
        pz = p4[2] / p4[3];
    }
    float u = 0, w = 0;
    int axis = tex->axis;
    switch (tex->projection) {
        case kProjCylindrical:
            if (axis == 0) {
                u = std::atan2(-pz, py);
                w = px;
            } else if (axis == 1) {
                u = std::atan2(px, -pz);
                w = py;
            } else {
                u = std::atan2(px, py);
                w = pz;
            }
            // The angle runs from -pi to pi and is mapped to 0 to 1, then multiplied by the number
            // of repeats. On axis 1 the point (1, 0, 0) has the angle pi/2, which gives 0.75, or
            // 1.5 with a wrap width of 2. The jump from 1 back to 0 is the seam that AddPolygons
            // repairs.
            u = (u * 0.5f / kPi + 0.5f) * tex->wrapWidth;
            w = 0.5f - w;
            break;
        case kProjSpherical:
            if (axis == 0) {
                u = std::atan2(-pz, py);
                w = std::atan2(-px, std::sqrt(py * py + pz * pz));
            } else if (axis == 1) {
                u = std::atan2(px, -pz);
                w = std::atan2(-py, std::sqrt(px * px + pz * pz));
            } else {
                u = std::atan2(px, py);
                w = std::atan2(-pz, std::sqrt(px * px + py * py));
            }
            u = (u * 0.5f / kPi + 0.5f) * tex->wrapWidth;
            // The elevation covers only half a turn, from -pi/2 to pi/2, so it is divided by pi
            // and not by 2 pi. The positive end of the axis gets 0 and the negative end gets the
            // full wrap height.
            w = (w / kPi + 0.5f) * tex->wrapHeight;
            break;
        case kProjUV: {
            // The corner's own UV is looked up first, so a polygon can override the value its
            // point shares with the neighbours. If neither has an entry in the named map, both
            // coordinates stay 0.
            const std::vector<float>* uv = FindUv(layer, pv.vmaps, tex->uvMap);
            if (!uv) uv = FindUv(layer, point.vmaps, tex->uvMap);
            if (uv) {
                u = uv->size() > 0 ? (*uv)[0] : 0.0f;
                // The vertical coordinate is flipped: 0.25 in the map becomes 0.75 in the vertex.
                // Entries with fewer than two values are read as if the rest were 0.
                w = 1.0f - (uv->size() > 1 ? (*uv)[1] : 0.0f);
            }
            break;
        }
        default: {
            // A cubic map is a planar one along the largest component of the polygon normal. Using
            // the polygon's normal and not the vertex's keeps all corners on the same plane. Ties
            // go to x before y before z: (0, 0.7, 0.7) picks axis 1.
            if (tex->projection == kProjCubic) {
                float nx = std::fabs(poly.normal.x), ny = std::fabs(poly.normal.y),
                      nz = std::fabs(poly.normal.z);
                float big = std::max(nx, ny);
                if (ny > nx && nz <= big)
                    axis = 1;
                else if (nz > big)
                    axis = 2;
                else
                    axis = 0;
            }
            if (axis == 0) {
                u = pz;
                w = py;
            } else if (axis == 1) {
                u = px;
                w = pz;
            } else {
                u = px;
                w = py;
            }
            // The shift by a half puts the texture's centre at the middle of the image, and the
            // second coordinate is turned over because it grows downwards.
            u = u + 0.5f;
            w = 0.5f - w;
            break;
        }
    }
    v.uv[0] = u;
    v.uv[1] = w;
    return v;
}

}  // namespace

// The types without a counterpart among the three blend modes fall back to normal, and so does any
// unknown number.
uint8_t BlendModeFromOpacityType(int type) {
    // LightWave numbers its layer opacity types 0 normal, 1 subtractive,
    // 2 difference, 3 multiply, 4 divide, 5 alpha, 6 displacement,
    // 7 additive; the game draws normal, alpha-blended and additive parts.
    switch (type) {
        case 5:
            return kBlendAlpha;
        case 7:
            return kBlendAdditive;
        default:
            return kBlendNormal;
    }
}

// The folder is cut off before the extension, so a dot in a folder name does no harm. Only the
// last extension goes: "C:maps\hull.v2.tga" becomes "hull.v2". An empty path gives an empty name.
std::string TextureBaseName(const std::string& imagePath) {
    size_t cut = imagePath.find_last_of("/\\:");
    std::string name = cut == std::string::npos ? imagePath : imagePath.substr(cut + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

// The search state behind FindOrAddVertex. Clear resets it for each part by changing the
// generation, while the nearOthers cache and the vertexPoint list outlive the parts. The cache is
// keyed by layer address, so layers must not move while the converter uses them.
struct LwoConverter::VertexGrid {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    NearGrid grid;
    // The vertex last found for each (layer point, side) while the grid holds
    // the current part, and what it was found as: the same vertex again is
    // found as the same number (see FindOrAddPointVertex).
    struct Memo {
        float key[8];  // position, normal, uv
        // Generation 0 marks an unused entry, since the grid's own generation starts at 1 and
        // skips 0 when it wraps.
        uint32_t generation = 0;
        uint16_t number = 0;
    };
    // Indexed by point number times 2 plus side.
    std::vector<Memo> memo;
    uint32_t generation = 1;  // of the grid's current contents

    // Per layer: the points that lie within the sharing tolerance of another
    // point (MarkNearOthers). A vertex sits at its point's position, so a
    // vertex, shadow position or decal vertex made at an unmarked point can
    // only match one made at the same point: it is looked for among those
    // alone and never enters a grid.
    std::unordered_map<const LwoLayer*, std::vector<uint8_t>> nearOthers;
    const std::vector<uint8_t>* near = nullptr;  // of the current part's layer
    // The current part's vertices made at each point, in the order made:
    // a list from head to tail through nextAtPoint.
    struct PointList {
        uint32_t head = 0, tail = 0;
        uint32_t generation = 0;
    };
    // An entry counts only when its generation is the current one; otherwise the list is treated
    // as empty.
    std::vector<PointList> atPoint;
    std::vector<uint32_t> nextAtPoint;  // by vertex number
    // The layer point each vertex was made at (kNone: none), by vertex number.
    std::vector<uint32_t> vertexPoint;

    // The marks are worked out once per layer and then reused by each part and body that asks. The
    // returned reference stays valid when more layers are added, because an unordered_map does not
    // move its elements on growth.
    const std::vector<uint8_t>& NearOthers(const LwoLayer& l) {
        auto it = nearOthers.find(&l);
        if (it == nearOthers.end())
            it = nearOthers
                     .emplace(&l, MarkNearOthers(l.points.size(),
                                                 [&l](size_t i) { return &l.points[i].position.x; }))
                     .first;
        return it->second;
    }
    // Whether only vertices made at the same point can match one made there.
    bool Alone(uint32_t point) const { return near && point < near->size() && !(*near)[point]; }

    // Must run before a part is filled, or vertices of the previous part would be found and
    // shared. Raising the generation outdates all memos and lists at once, without a pass over
    // every point for each part.
    void Clear(const LwoLayer& l) {
        grid.Clear();
        if (++generation == 0) {  // numbers wrapped: forget every memo and list once
            for (Memo& m : memo) m.generation = 0;
            for (PointList& p : atPoint) p.generation = 0;
            generation = 1;
        }
        size_t points = l.points.size();
        // The tables only grow, so they end up sized for the largest layer. New entries carry
        // generation 0 and therefore count as empty.
        if (memo.size() < points * 2) memo.resize(points * 2);
        if (atPoint.size() < points) atPoint.resize(points);
        near = &NearOthers(l);
    }
};

// The default loader reads the object from disk. OpenObjectFile goes through this function object,
// so another source of objects can be put in its place.
LwoConverter::LwoConverter() : grid_(std::make_unique<VertexGrid>()) {
    loader = [](const std::string& path, std::string* why) { return ReadLwoObject(path, why); };
}

// Defined here and not in the header because VertexGrid is complete only here, and unique_ptr
// needs the complete type to delete it.
LwoConverter::~LwoConverter() = default;

const std::vector<uint8_t>& LwoConverter::NearOthers(const LwoLayer& layer) {
    return grid_->NearOthers(layer);
}

const std::vector<uint32_t>& LwoConverter::VertexPoints() const { return grid_->vertexPoint; }

// Always returns false, so that a failing step can record its message and leave in one statement.
// Both texts are overwritten, so the last failure is the one reported.
bool LwoConverter::Fail(const std::string& text, const std::string& why) {
    message = text;
    detail = why;
    return false;
}

// Layers are numbered from 1 here: the layer stored as 0 in "ship.lwo" is shown as "ship.lwo:1".
std::string LwoConverter::BodyName(const MeshBody& body) const {
    return (body.file ? body.file->name : std::string()) + ":" + std::to_string(body.layerNumber);
}

// Chooses by extension: an .lwo file is converted on its own, and anything else is read as scene
// text.
bool LwoConverter::ReadSource(const std::string& sourcePath) {
    // Has to be set before any object is opened, because OpenObjectFile puts this folder in front
    // of the name.
    objectFolder_ = FolderOf(sourcePath);
    if (!EndsWithNoCase(sourcePath, ".lwo")) {
        std::vector<uint8_t> text;
        // 32 MiB, passed to ReadWholeFile as the size limit.
        constexpr size_t kMaxSceneBytes = size_t(32) << 20;
        if (!ReadWholeFile(sourcePath, text, kMaxSceneBytes)) return Fail("cannot open scene file");
        // A scene's objects are looked for in the obj folder beside the scene's own folder.
        return ReadSceneText(std::string(text.begin(), text.end()), objectFolder_ + "..\\obj\\");
    }
    if (!ReadSingleObject(FileNameOf(sourcePath))) return false;
    return ResolveItems() && BuildBodies();
}

// The folder must end with a separator, since object names are appended to it directly.
bool LwoConverter::ReadSceneText(const std::string& text, const std::string& objectFolder) {
    objectFolder_ = objectFolder;
    if (!ReadScene(text)) return false;
    return ResolveItems() && BuildBodies();
}

// Stands in for a scene when there is only an object: each layer becomes one item with its own
// body, and layer parents become item parents.
bool LwoConverter::ReadSingleObject(const std::string& name) {
    ObjectFile* file = OpenObjectFile(name);
    if (!file) return false;
    for (const LwoLayer& layer : file->object->layers) {
        auto item = std::make_unique<SceneItem>();
        item->kind = kItemObject;
        item->id = kObjectIdBase + layer.number;
        std::string suffix = std::string(":").append(std::to_string(layer.number + 1));
        // The name is shortened to make room for the suffix, so the layer number survives and the
        // whole stays within 50 characters, one less than the file's 51-byte field. With the
        // suffix ":12", 47 characters of the name remain.
        item->name = name.substr(0, 50 - std::min<size_t>(50, suffix.size())) + suffix;
        item->body = FindOrCreateBody(name, uint32_t(layer.number) + 1);
        // Ids and parent ids are both built from the layer number as stored, without the 1 added
        // for display, so that they match. A negative parent leaves the item without one.
        if (layer.parent >= 0) item->parentId = kObjectIdBase + layer.parent;
        items.push_back(std::move(item));
    }
    return true;
}

// Each object is loaded once and found again by name, ignoring case. The returned pointer remains
// good as more files are opened, because the list holds owning pointers and not the files
// themselves. A failed load is not remembered, so asking again tries again.
ObjectFile* LwoConverter::OpenObjectFile(const std::string& name) {
    for (auto& f : objectFiles_)
        if (EqualNoCase(f->name, name)) return f.get();
    std::string why;
    std::unique_ptr<LwoObject> object = loader(objectFolder_ + name, &why);
    if (!object) {
        Fail(Quoted(name) + ": cannot open object file", why);
        return nullptr;
    }
    auto file = std::make_unique<ObjectFile>();
    file->name = name;
    file->object = std::move(object);
    objectFiles_.push_back(std::move(file));
    return objectFiles_.back().get();
}

// Items that name the same object and layer share one body. The layer number counts from 1. Null
// means either that the file could not be opened, in which case OpenObjectFile has set the
// message, or that it has no such layer, in which case no message is set here.
MeshBody* LwoConverter::FindOrCreateBody(const std::string& name, uint32_t layerNumber) {
    for (MeshBody* b : bodyList_)
        if (b->layerNumber == layerNumber && EqualNoCase(b->file->name, name)) return b;
    ObjectFile* file = OpenObjectFile(name);
    if (!file) return nullptr;
    const LwoLayer* layer = nullptr;
    for (const LwoLayer& l : file->object->layers)
        if (uint32_t(l.number) + 1 == layerNumber) {
            layer = &l;
            break;
        }
    if (!layer) return nullptr;
    auto body = std::make_unique<MeshBody>();
    body->file = file;
    body->layerNumber = layerNumber;
    body->layer = layer;
    // allBodies_ owns the body; bodyList_ only points to it.
    bodyList_.push_back(body.get());
    allBodies_.push_back(std::move(body));
    return bodyList_.back();
}

// Builds every listed body in order into the shared arrays. The counts are checked first because
// the file stores bodies and items in 16 bits and ranges in 8; a larger count would be cut
// silently by the casts in WriteMesh.
bool LwoConverter::BuildBodies() {
    if (bodyList_.size() > 65535) return Fail("too many bodies (more than 65535)");
    if (items.size() > 65535) return Fail("too many items (more than 65535)");
    if (ranges.size() > kMaxAnimRanges) return Fail("too many animation ranges (more than 20)");
    vertices.clear();
    indices.clear();
    grid_->vertexPoint.clear();
    vertices.reserve(4096);
    uint16_t number = 0;
    // Numbers start at 1 because WriteMesh uses 0 for an item without a body. The limit above
    // keeps the last number within 16 bits.
    for (MeshBody* b : bodyList_) b->number = ++number;
    for (MeshBody* b : bodyList_)
        if (!BuildBody(*b)) return false;
    bodies = bodyList_;
    vertices.shrink_to_fit();
    indices.shrink_to_fit();
    for (auto& item : items)
        if (item->channels.size() > 255) return Fail(Quoted(item->name) + ": too many channels");
    return true;
}

// Adds an empty part that has only its material; BuildBody sets the ranges and AddPolygons fills
// in the geometry later. Without a surface the colours come out black with an alpha of 1.
void LwoConverter::CreatePart(MeshBody& body, std::vector<MeshPart>& parts, const LwoSurface* surface,
                              const LwoTexture* texture, const LwoClip* clip, MeshPrimitive kind) {
    MeshPart part;
    part.body = &body;
    part.surface = surface;
    part.texture = texture;
    part.clip = clip;
    PartRecord& r = part.record;
    float base[4] = {1, 1, 1, 1};
    // The surface colour is used only on parts without a texture; a textured part starts from
    // white, so the image is not tinted by it.
    if (surface && !texture) {
        base[0] = surface->color.x;
        base[1] = surface->color.y;
        base[2] = surface->color.z;
    }
    float lum = 0, dif = 0, spec = 0, gloss = 0, refl = 0;
    if (surface) {
        lum = surface->luminosity;
        dif = surface->diffuse;
        spec = surface->specularity;
        // Glossiness counts only on a surface with some specularity.
        gloss = spec > 0 ? surface->glossiness : 0.0f;
        refl = surface->reflection;
        if (flatSpecular) {
            spec = 0.5f;
            gloss = 0.4f;
        }
    }
    for (int i = 0; i < 3; ++i) {
        r.diffuse[i] = base[i] * dif;
        r.ambient[i] = base[i] * dif;
        r.specular[i] = spec;
        r.emissive[i] = base[i] * lum;
    }
    // Transparency becomes alpha, and the texture's opacity is multiplied in below: transparency
    // 0.25 with opacity 0.5 gives 0.75 * 0.5 = 0.375.
    r.diffuse[3] = surface ? 1.0f - surface->transparency : base[3];
    r.ambient[3] = base[3];
    r.specular[3] = 1.0f;
    r.emissive[3] = base[3];
    // Glossiness 0 gives a power of 4, 0.4 gives 2^6 = 64 and 1 gives 4096.
    r.power = std::pow(2.0f, 10.0f * gloss + 2.0f);
    r.reflection = refl;
    if (texture) {
        r.textureName = TextureBaseName(clip ? clip->fileName : std::string());
        r.addressU = Addressing(texture->wrapWidthType);
        r.addressV = Addressing(texture->wrapHeightType);
        r.diffuse[3] *= texture->opacity;
        r.blendMode = BlendModeFromOpacityType(texture->opacityType);
    }
    r.primitive = kind;
    r.booster = surface && surface->name.find("@boosters") != std::string::npos ? 1 : 0;
    parts.push_back(std::move(part));
}

// Sets number to a matching vertex of the part, or adds the vertex and sets its new number.
// Returns false only when the vertex array is full.
bool LwoConverter::FindOrAddVertex(MeshPart& part, const MeshVertex& v, uint32_t point, uint16_t& number) {
    // The first vertex of the part that matches within 0.0001 in position,
    // normal and texture coordinates; the grid only narrows the search to
    // the neighbouring cells, and a point with no other point near it only
    // to the vertices made there, so the result is the same as scanning the
    // part.
    VertexGrid& g = *grid_;
    const bool alone = g.Alone(point);
    if (alone) {
        // The list is walked in the order the vertices were made, so the first match is the one
        // with the lowest number.
        const VertexGrid::PointList& list = g.atPoint[point];
        if (list.generation == g.generation)
            for (uint32_t n = list.head; n != VertexGrid::kNone; n = g.nextAtPoint[n])
                if (SameVertex(vertices[n], v)) {
                    number = uint16_t(n);
                    return true;
                }
    } else {
        int32_t found = g.grid.FindFirst(v.position, [&](uint32_t i) { return SameVertex(vertices[i], v); });
        if (found >= 0) {
            number = uint16_t(found);
            return true;
        }
    }
    // Indices are 16 bits wide, so the highest usable vertex number is 65535.
    if (vertices.size() >= kMaxMeshVertices)
        return Fail(Quoted(BodyName(*part.body)) + ": too many vertices (more than 65536)");
    const uint32_t n = uint32_t(vertices.size());
    number = uint16_t(n);
    if (alone) {
        // Sized once for the largest possible mesh, so it does not have to grow again.
        if (g.nextAtPoint.size() <= n) g.nextAtPoint.resize(kMaxMeshVertices);
        g.nextAtPoint[n] = VertexGrid::kNone;
        VertexGrid::PointList& list = g.atPoint[point];
        // A list left from an earlier part is replaced by a new one holding just this vertex; a
        // current one is extended at its tail.
        if (list.generation == g.generation)
            g.nextAtPoint[list.tail] = n;
        else
            list = {n, n, g.generation};
        list.tail = n;
    } else {
        g.grid.Add(v.position, n);
    }
    // Vertices of point parts are pushed without passing through here. The gap they leave is
    // filled with kNone, so that vertexPoint stays indexed by vertex number.
    if (g.vertexPoint.size() < n) g.vertexPoint.resize(n, VertexGrid::kNone);
    g.vertexPoint.push_back(point);
    vertices.push_back(v);
    part.record.vertexCount++;
    return true;
}

// Side is 0 for the front and 1 for the back. The two have opposite normals and keep separate
// memos, so they do not push each other out when a surface is drawn on both sides.
bool LwoConverter::FindOrAddPointVertex(MeshPart& part, const MeshVertex& v, uint32_t point, int side,
                                        uint16_t& number) {
    // Every polygon around a point makes the same vertex there when the
    // point is smoothed alike: its number is remembered. The first match of
    // a vertex in the part never changes once found (later vertices have
    // higher numbers), so this gives what the search would. A vertex with a
    // NaN or infinity matches nothing, not even itself, and is never
    // remembered.
    static_assert(offsetof(MeshVertex, uv) == 6 * sizeof(float), "position, normal, uv lead the vertex");
    // A point with no near neighbour already has its own short list, so a memo would gain nothing.
    if (grid_->Alone(point)) return FindOrAddVertex(part, v, point, number);
    // Point 7 uses slot 14 for its front and 15 for its back.
    size_t k = size_t(point) * 2 + size_t(side);
    auto& memo = grid_->memo;
    if (k < memo.size() && memo[k].generation == grid_->generation &&
        std::memcmp(memo[k].key, v.position, sizeof memo[k].key) == 0) {
        number = memo[k].number;
        return true;
    }
    if (!FindOrAddVertex(part, v, point, number)) return false;
    if (k < memo.size() && SameVertex(v, v)) {
        std::memcpy(memo[k].key, v.position, sizeof memo[k].key);
        memo[k].generation = grid_->generation;
        memo[k].number = number;
    }
    return true;
}

// Appends the layer's polygons of one surface to the part; a null surface picks those without one.
// The surface and texture are passed in because BuildBody also adds those of other parts it
// merges. The part must be the last one in the shared arrays, since its ranges are a start and a
// count. On failure, what was already added stays.
bool LwoConverter::AddPolygons(MeshPart& part, const LwoSurface* surface, const LwoTexture* texture,
                               const LwoClip* /*clip*/) {
    const LwoLayer& layer = *part.body->layer;
    Mat4 matrix;
    bool seamFix = false;
    if (texture) {
        matrix = TextureMatrix(*texture);
        seamFix = texture->projection == kProjCylindrical || texture->projection == kProjSpherical;
    }
    const uint8_t kind = part.record.primitive;
    bool front = !surface || (surface->sideFlags & 1);
    // Only triangles get a back side; lines are made for the front alone, and points ignore the
    // side flags.
    bool back = kind == kPrimTriangles && surface && (surface->sideFlags & 2);
    std::array<MeshVertex, kMaxPolygonVertices> made;
    std::array<uint16_t, kMaxPolygonVertices> frontNo, backNo;
    for (const LwoPolygon& poly : layer.polygons) {
        if (poly.surface != surface) continue;
        size_t n = poly.vertices.size();
        // The corner count decides the kind: 1 is a point, 2 a line and 3 or more are triangles.
        // The three parts made for a surface each take their own polygons, and a polygon without
        // corners is taken by none.
        if (kind == kPrimPoints ? n != 1 : kind == kPrimLines ? n != 2 : n < 3) continue;
        // Must come before the corners are made, because the arrays above have a fixed size.
        if (n > kMaxPolygonVertices)
            return Fail(Quoted(BodyName(*part.body)) + ": polygon with more than 100 vertices");
        for (size_t i = 0; i < n; ++i) made[i] = MakeVertex(layer, poly, poly.vertices[i], texture, matrix);
        // A polygon across the seam has some corners near 0 and others near the full width, and
        // would show the whole image squeezed backwards. With a wrap width of 1 and u values 0.95,
        // 0.98 and 0.02, corners below 0.48 move up by 1, so 0.02 becomes 1.02. This happens
        // before sharing, so the moved corner becomes a separate vertex from an unmoved one.
        if (seamFix) {
            float uMax = made[0].uv[0];
            for (size_t i = 1; i < n; ++i) uMax = std::max(uMax, made[i].uv[0]);
            for (size_t i = 0; i < n; ++i)
                if (made[i].uv[0] < uMax - texture->wrapWidth * 0.5f) made[i].uv[0] += texture->wrapWidth;
        }
        // Points are drawn without indices, so each gets its own vertex and the two counts rise
        // together.
        if (kind == kPrimPoints) {
            if (vertices.size() >= kMaxMeshVertices)
                return Fail(Quoted(BodyName(*part.body)) + ": too many vertices (more than 65536)");
            vertices.push_back(made[0]);
            part.record.vertexCount++;
            part.record.primitiveCount++;
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            uint32_t point = uint32_t(poly.vertices[i].point);
            if (front && !FindOrAddPointVertex(part, made[i], point, 0, frontNo[i])) return false;
            if (back) {
                // The back needs its own vertices because its normals point the other way;
                // position and texture coordinates are the same.
                MeshVertex b = made[i];
                for (float& c : b.normal) c = -c;
                if (!FindOrAddPointVertex(part, b, point, 1, backNo[i])) return false;
            }
        }
        // The full amount is checked before any index is stored. A square drawn on both sides
        // needs (4 - 2) * 3 * 2 = 12.
        size_t add = kind == kPrimLines ? (front ? 2 : 0) : (n - 2) * 3 * ((front ? 1 : 0) + (back ? 1 : 0));
        if (indices.size() + add > kMaxMeshIndices)
            return Fail(Quoted(BodyName(*part.body)) + ": too many indices (more than 1048576)");
        if (kind == kPrimLines) {
            if (front) {
                indices.push_back(frontNo[0]);
                indices.push_back(frontNo[1]);
                part.record.primitiveCount++;
            }
            continue;
        }
        // Splits the polygon into a fan around its first corner: five corners give (0, 1, 2), (0,
        // 2, 3) and (0, 3, 4). A fan covers a convex polygon exactly.
        for (size_t i = 1; i + 1 < n; ++i) {
            if (front) {
                indices.push_back(frontNo[0]);
                indices.push_back(frontNo[i]);
                indices.push_back(frontNo[i + 1]);
                part.record.primitiveCount++;
            }
            // The same triangle in reverse order, so that it faces the other way.
            if (back) {
                indices.push_back(backNo[i + 1]);
                indices.push_back(backNo[i]);
                indices.push_back(backNo[0]);
                part.record.primitiveCount++;
            }
        }
    }
    return true;
}

// Computes tangents and binormals for a triangle part. It adds to what the vertices hold, so it
// must run once, after the last AddPolygons call for the part; vertices shared between triangles
// then receive a share from each.
void LwoConverter::FinishPart(MeshPart& part) {
    PartRecord& r = part.record;
    if (r.primitive != kPrimTriangles || r.vertexCount == 0) return;
    for (int32_t t = 0; t < r.primitiveCount; ++t) {
        // Indices count from the start of the whole vertex array, not from the part's first
        // vertex.
        const uint16_t* tri = &indices[size_t(r.firstIndex) + size_t(t) * 3];
        MeshVertex* v[3] = {&vertices[tri[0]], &vertices[tri[1]], &vertices[tri[2]]};
        float e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = v[1]->position[k] - v[0]->position[k];
            e2[k] = v[2]->position[k] - v[0]->position[k];
        }
        float du1 = v[1]->uv[0] - v[0]->uv[0], dv1 = v[1]->uv[1] - v[0]->uv[1];
        float du2 = v[2]->uv[0] - v[0]->uv[0], dv2 = v[2]->uv[1] - v[0]->uv[1];
        float det = du1 * dv2 - dv1 * du2;
        // A triangle whose texture coordinates fall on a line or a point has no direction to offer
        // and would cause a division by zero. A part without a texture has equal coordinates
        // throughout, so it gains nothing here.
        if (det == 0) continue;
        float tan[3], bin[3];
        for (int k = 0; k < 3; ++k) {
            // Solves e1 = du1 * tan + dv1 * bin and e2 = du2 * tan + dv2 * bin. With e1 = (1, 0,
            // 0), du1 = 2, dv1 = 0 and e2 = (0, 1, 0), du2 = 0, dv2 = 1, det is 2, tan is (0.5, 0,
            // 0) and bin is (0, 1, 0).
            tan[k] = (dv2 * e1[k] - dv1 * e2[k]) / det;
            bin[k] = (du1 * e2[k] - du2 * e1[k]) / det;
        }
        for (MeshVertex* x : v)
            for (int k = 0; k < 3; ++k) {
                x->tangent[k] += tan[k];
                x->binormal[k] += bin[k];
            }
    }
    // Lengths are set only after all triangles have been summed, so that the direction is a blend
    // of those around the vertex.
    for (int32_t i = 0; i < r.vertexCount; ++i) {
        MeshVertex& x = vertices[size_t(r.firstVertex) + size_t(i)];
        Normalize(x.tangent);
        Normalize(x.binormal);
    }
}

// Turns a surface with '#' in its name into a named set of points. The caller must make sure the
// '#' is there. The marker goes to top, so a detail level's markers are collected in the body that
// owns it.
bool LwoConverter::AddSurfaceMarker(MeshBody& top, const MeshBody& body, const LwoSurface& surface) {
    MeshMarker marker;
    size_t hash = surface.name.find('#');
    size_t end = surface.name.find('#', hash + 1);
    // Takes the text between the first two '#', or the rest of the name if there is only one:
    // "hull#dock#a" gives "dock". At most 100 characters are kept, as the file's field has 101
    // bytes.
    marker.name = surface.name.substr(
        hash + 1, std::min(end == std::string::npos ? std::string::npos : end - hash - 1, size_t(100)));
    marker.color[0] = surface.color.x;
    marker.color[1] = surface.color.y;
    marker.color[2] = surface.color.z;
    marker.luminosity = surface.luminosity;
    marker.diffuse = surface.diffuse;
    marker.specular = surface.specularity;
    marker.reflection = surface.reflection;
    marker.transparency = surface.transparency;
    marker.translucency = surface.translucency;
    marker.doubleSided = surface.sideFlags > 1 ? 1.0f : 0.0f;
    const LwoLayer& layer = *body.layer;
    for (const LwoPolygon& poly : layer.polygons) {
        if (poly.surface != &surface) continue;
        // Corners are taken as they come, so a point used by two polygons appears twice.
        for (const LwoPolygonVertex& v : poly.vertices) {
            if (marker.points.size() >= kMaxMarkerPoints)
                return Fail(Quoted(BodyName(body)) + ": marker " + Quoted(marker.name) +
                            " with too many points (more than 36863)");
            marker.points.push_back(layer.points[v.point].position);
        }
    }
    // Surfaces belong to the whole object, so one may have no polygons in this layer; it then
    // makes no marker.
    if (!marker.points.empty()) top.markers.push_back(std::move(marker));
    return true;
}

// Creates the parts, fills and merges them, and then adds markers, detail levels, shadow and decal
// data. It calls itself for the detail levels; a body with an owner skips the levels, the markers
// from the layer name and the shadow data.
bool LwoConverter::BuildBody(MeshBody& body) {
    const LwoObject& object = *body.file->object;
    std::vector<MeshPart> parts;
    for (MeshPrimitive kind : {kPrimTriangles, kPrimLines, kPrimPoints})
        CreatePart(body, parts, nullptr, nullptr, nullptr, kind);
    for (const auto& s : object.surfaces) {
        // These surfaces are not drawn; they become markers further down.
        if (s->name.find('#') != std::string::npos) continue;
        bool textured = false;
        // Every usable colour texture gets its own three parts, so a surface with two of them has
        // its polygons drawn twice, once for each layer. A texture counts only if it is an image
        // map whose clip is a still image; with none, the surface is drawn in its plain colour.
        for (const LwoTexture& t : s->colorTextures) {
            if (t.kind != kTexImageMap) continue;
            const LwoClip* clip = nullptr;
            for (const LwoClip& c : object.clips)
                if (c.index == t.clip) {
                    clip = &c;
                    break;
                }
            if (!clip || clip->type != kClipStill) continue;
            textured = true;
            for (MeshPrimitive kind : {kPrimTriangles, kPrimLines, kPrimPoints})
                CreatePart(body, parts, s.get(), &t, clip, kind);
        }
        if (!textured)
            for (MeshPrimitive kind : {kPrimTriangles, kPrimLines, kPrimPoints})
                CreatePart(body, parts, s.get(), nullptr, nullptr, kind);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        MeshPart& part = parts[i];
        if (part.discarded) continue;
        // The start is taken just before filling, because earlier parts have added to the arrays.
        part.record.firstVertex = int32_t(vertices.size());
        if (part.record.primitive != kPrimPoints) part.record.firstIndex = int32_t(indices.size());
        // Vertices are not shared between parts, since each part must find all of its own within
        // one unbroken range.
        grid_->Clear(*body.layer);
        if (!AddPolygons(part, part.surface, part.texture, part.clip)) return false;
        // Later parts with the same written material are folded in while this part is still last
        // in the arrays. Each brings its own texture settings, so parts with different projections
        // can merge: the projection is already worked into the coordinates. The smoothing angle is
        // compared separately because it is not in the record. No part may be added to the list in
        // this loop, as part and other refer into it.
        for (size_t j = i + 1; j < parts.size(); ++j) {
            MeshPart& other = parts[j];
            if (other.discarded || !part.surface || !other.surface) continue;
            if (part.surface->smoothingAngle != other.surface->smoothingAngle) continue;
            if (!SameMaterial(part.record, other.record)) continue;
            if (!AddPolygons(part, other.surface, other.texture, other.clip)) return false;
            other.discarded = true;
        }
        // Comes after the merging, so the tangents include the folded-in polygons.
        FinishPart(part);
        if (part.record.vertexCount == 0) part.discarded = true;
    }
    for (MeshPart& p : parts)
        if (!p.discarded) body.parts.push_back(std::move(p));
    if (body.parts.size() > 65535) return Fail(Quoted(BodyName(body)) + ": too many parts");

    MeshBody& top = body.owner ? *body.owner : body;
    for (const auto& s : object.surfaces)
        if (s->name.find('#') != std::string::npos && !AddSurfaceMarker(top, body, *s)) return false;

    if (!body.owner) {
        // The levels put their markers into this body, so they are built before the marker count
        // is checked.
        for (MeshBody* level : body.levels)
            if (!BuildBody(*level)) return false;
        // The count written to the file includes the body itself, hence the extra 1.
        if (body.levels.size() + 1 > 65535) return Fail(Quoted(BodyName(body)) + ": too many detail levels");
        for (const std::string& name : TextsBetweenHashes(body.layer->name, 100)) {
            MeshMarker m;
            // Markers from the layer name carry only a name and no points.
            m.name = name;
            body.markers.push_back(std::move(m));
        }
        if (body.markers.size() > 65535) return Fail(Quoted(BodyName(body)) + ": too many markers");
        if (!BuildShadowData(body)) return false;
    }
    if (decals && !BuildDecalData(body)) return false;
    return true;
}

// ------------------------------------------------------------------ writing

namespace {

// Counts what a ByteWriter would be given, so that the file's buffer can be
// made its exact size at once.
struct ByteCounter {
    // WriteMesh is compiled against this type too, so any writer call added there needs a
    // counterpart here with the same width. Fixed text counts its full room, however short the
    // text is.
    size_t size = 0;
    void U8(uint8_t) { size += 1; }
    void U16(uint16_t) { size += 2; }
    void U32(uint32_t) { size += 4; }
    void I32(int32_t) { size += 4; }
    void F32(float) { size += 4; }
    void U16s(const uint16_t*, size_t count) { size += 2 * count; }
    void U32s(const uint32_t*, size_t count) { size += 4 * count; }
    void F32s(const float*, size_t count) { size += 4 * count; }
    void Bytes(const void*, size_t n) { size += n; }
    void Zeros(size_t n) { size += n; }
    void FixedText(std::string_view, size_t room) { size += room; }
};

// WriteMesh passes whole arrays as runs of floats, so padding or an added field would shift
// everything that follows. The 14 are position 3, normal 3, uv 2, tangent 3 and binormal 3.
static_assert(sizeof(MeshVertex) == 14 * sizeof(float), "a vertex record is its 14 floats in order");
static_assert(sizeof(LwoVec3) == 3 * sizeof(float), "a position is its 3 floats in order");

// Writes the whole file in order: header with counts, vertices, indices, bodies, items and
// animation ranges. It runs once to count and once to write, so it must make the same calls both
// times. The casts to narrower counts depend on limits checked while building.
template <class W>
void WriteMesh(const LwoConverter& c, W& w) {
    const auto& vertices = c.vertices;
    const auto& indices = c.indices;
    const auto& bodies = c.bodies;
    const auto& items = c.items;
    const auto& ranges = c.ranges;
    const int32_t framesPerSecond = c.framesPerSecond;
    w.Bytes(kMeshMagic, sizeof kMeshMagic);
    w.I32(framesPerSecond);
    w.I32(int32_t(vertices.size()));
    w.I32(int32_t(indices.size()));
    w.U16(uint16_t(bodies.size()));
    w.U16(uint16_t(items.size()));
    w.U8(uint8_t(ranges.size()));
    // Position, normal, uv, tangent, binormal: the vertex's floats in order.
    if (!vertices.empty()) w.F32s(vertices.front().position, vertices.size() * 14);
    w.U16s(indices.data(), indices.size());
    // Writes one detail level: its distance and counts, then the part records, decal vertices and
    // decal indices that those counts announce.
    auto writeLevel = [&w](const MeshBody& level, float distance) {
        w.F32(distance);
        w.U16(uint16_t(level.parts.size()));
        w.I32(int32_t(level.decalVertices.size()));
        w.I32(int32_t(level.decalIndices.size()));
        for (const MeshPart& p : level.parts) WritePart(w, p.record);
        for (const DecalVertex& d : level.decalVertices) {
            const float record[7] = {d.x, d.y, d.z, 0, 0, d.u, d.v};
            w.F32s(record, 7);
        }
        w.U16s(level.decalIndices.data(), level.decalIndices.size());
    };
    for (const MeshBody* b : bodies) {
        w.U16(b->number);
        w.U16(uint16_t(b->levels.size() + 1));
        w.U16(uint16_t(b->shadowPositions.size()));
        w.U16(uint16_t(b->shadowEdges.size()));
        w.U16(uint16_t(b->shadowTriangles.size()));
        w.U16(uint16_t(b->markers.size()));
        // The other levels come first and the body itself last, with a distance of 0.
        for (const MeshBody* level : b->levels) writeLevel(*level, level->switchDistance);
        writeLevel(*b, 0.0f);
        // Taking the front of an empty vector is not allowed, so the empty case is skipped.
        if (!b->shadowPositions.empty()) w.F32s(&b->shadowPositions.front().x, b->shadowPositions.size() * 3);
        w.U32s(b->shadowEdges.data(), b->shadowEdges.size());
        for (const ShadowTriangle& t : b->shadowTriangles) {
            for (uint16_t e : t.edges) w.U16(e);
            w.U8(t.reversed);
            for (float f : t.normal) w.F32(f);
        }
        for (const MeshMarker& m : b->markers) {
            w.FixedText(m.name, 101);
            for (float f : m.color) w.F32(f);
            w.F32(m.luminosity);
            w.F32(m.diffuse);
            w.F32(m.specular);
            w.F32(m.reflection);
            w.F32(m.transparency);
            w.F32(m.translucency);
            w.F32(0);
            w.F32(m.doubleSided);
            w.Zeros(16);
            w.I32(int32_t(m.points.size()));
            for (const LwoVec3& p : m.points) {
                w.F32(p.x);
                w.F32(p.y);
                w.F32(p.z);
            }
        }
    }
    for (const auto& item : items) {
        w.I32(item->id);
        w.I32(item->parentId);
        w.FixedText(item->name, 51);
        // 0 means that the item has no body, which is why bodies are numbered from 1.
        w.U16(item->body ? item->body->number : 0);
        w.F32(item->pivot.x);
        w.F32(item->pivot.y);
        w.F32(item->pivot.z);
        w.F32(item->pivotRotation.x);
        w.F32(item->pivotRotation.y);
        w.F32(item->pivotRotation.z);
        w.F32(item->edgeColor.x);
        w.F32(item->edgeColor.y);
        w.F32(item->edgeColor.z);
        w.Zeros(28);
        w.I32(item->linkValue);
        w.I32(item->edgeFlag);
        w.Zeros(32);
        w.U8(uint8_t(item->channels.size()));
        for (const SceneChannel& c : item->channels) {
            w.U8(c.number);
            w.F32(c.constant);
            w.U16(uint16_t(c.keys.size()));
            w.U8(c.pre);
            w.U8(c.post);
            for (const SceneKey& k : c.keys) {
                w.F32(k.value);
                w.F32(k.time);
                w.U8(k.spanType);
                for (float p : k.params) w.F32(p);
                w.Zeros(4);
            }
        }
    }
    for (const AnimRange& r : ranges) {
        w.FixedText(r.name, 21);
        w.F32(r.start);
        w.F32(r.end);
    }
}

}  // namespace

// Measures first and then writes, so that the buffer is reserved once at its final size. The
// bodies must have been built before.
void LwoConverter::MeshFileBytes(ByteWriter& w) const {
    ByteCounter count;
    WriteMesh(*this, count);
    w.Reserve(count.size);
    WriteMesh(*this, w);
}

// The whole file is put together in memory before the output is touched. If writing fails, the
// created flag tells whether the file could not be created or broke off later. Success clears any
// earlier message.
bool LwoConverter::WriteMeshFile(const std::string& outPath) {
    ByteWriter w;
    MeshFileBytes(w);
    bool created = false;
    if (!WriteFileAtomic(outPath, w.Data().data(), w.Size(), &created))
        return Fail(created ? "error writing output file" : "cannot create output file");
    message.clear();
    return true;
}
