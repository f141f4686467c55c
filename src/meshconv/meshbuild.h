#pragma once
// Turning LightWave sources into the game's mesh file.
//
// An LwoConverter reads one source (a single object, or a scene with its
// objects), makes one body per object layer that an item shows, fills the
// shared vertex and index arrays with the bodies' parts (one part per
// surface, texture and primitive kind), collects marker point sets, nests
// detail levels under their bodies, derives shadow and decal data and
// writes the ".msh" file. One converter serves one conversion; the converter
// code is shared by the converter library and the model viewer.
//
// Every failing step leaves a message in `message` (the texts the library
// hands its callers) and, in `detail`, a longer reason for logs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meshconv/lwoobject.h"

class ByteWriter;

// Record sizes of the mesh file.
constexpr size_t kMeshHeaderSize = 29;
constexpr size_t kMeshVertexSize = 56;
constexpr size_t kBodyHeaderSize = 12;
constexpr size_t kLodHeaderSize = 14;
constexpr size_t kPartRecordSize = 353;
constexpr size_t kDecalVertexSize = 28;
constexpr size_t kShadowPositionSize = 12;
constexpr size_t kShadowEdgeSize = 4;
constexpr size_t kShadowTriangleSize = 19;
constexpr size_t kMarkerRecordSize = 165;
constexpr size_t kNodeRecordSize = 166;
constexpr size_t kChannelRecordSize = 9;
constexpr size_t kKeyRecordSize = 37;
constexpr size_t kAnimRecordSize = 29;
inline constexpr char kMeshMagic[12] = {'M', 'E', 'S', 'H', '1', '9', '9', '9', 'J', 0x0D, 0x0A, 0x1A};

// Limits of the format and of the conversion.
constexpr size_t kMaxMeshVertices = 65536;
constexpr size_t kMaxMeshIndices = 1048576;
constexpr size_t kMaxPolygonVertices = 100;
constexpr size_t kMaxMarkerPoints = 36863;
constexpr size_t kMaxChannelNumber = 19;
constexpr size_t kMaxAnimRanges = 20;

// Node id bases.
constexpr int32_t kObjectIdBase = 0x10000000;
constexpr int32_t kLightIdBase = 0x20000000;
constexpr int32_t kCameraIdBase = 0x30000000;

// The game's blend-mode codes of the part record.
enum MeshBlendMode : uint8_t { kBlendNormal = 0, kBlendAlphaTest = 1, kBlendAlpha = 2, kBlendAdditive = 3 };
// Maps a LightWave texture layer's opacity type onto the game's codes.
uint8_t BlendModeFromOpacityType(int lightwaveOpacityType);

struct MeshVertex {
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float uv[2] = {0, 0};
    float tangent[3] = {0, 0, 0};
    float binormal[3] = {0, 0, 0};
};

enum MeshPrimitive : uint8_t { kPrimPoints = 0, kPrimLines = 1, kPrimTriangles = 2 };

struct PartRecord {
    float diffuse[4] = {0, 0, 0, 0};
    float ambient[4] = {0, 0, 0, 0};
    float specular[4] = {0, 0, 0, 0};
    float emissive[4] = {0, 0, 0, 0};
    float power = 0;
    float reflection = 0;
    std::string textureName;
    uint8_t addressU = 0, addressV = 0;
    uint8_t booster = 0;
    uint8_t blendMode = 0;
    uint8_t primitive = kPrimTriangles;
    int32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, primitiveCount = 0;
};

struct MeshBody;

struct MeshPart {
    PartRecord record;
    MeshBody* body = nullptr;
    const LwoSurface* surface = nullptr;
    const LwoTexture* texture = nullptr;
    const LwoClip* clip = nullptr;
    bool discarded = false;
};

struct ShadowTriangle {
    uint16_t edges[3] = {0, 0, 0};
    uint8_t reversed = 0;
    float normal[3] = {0, 0, 0};
};

struct DecalVertex {
    float x = 0, y = 0, z = 0, u = 0, v = 0;
};

struct MeshMarker {
    std::string name;
    float color[3] = {0, 0, 0};
    float luminosity = 0, diffuse = 0, specular = 0, reflection = 0, transparency = 0, translucency = 0;
    float doubleSided = 0;
    std::vector<LwoVec3> points;
};

struct ObjectFile {
    std::string name;
    std::unique_ptr<LwoObject> object;
};

struct MeshBody {
    MeshBody* owner = nullptr;      // the body this one is a detail level of
    std::vector<MeshBody*> levels;  // coarser levels, by decreasing distance
    uint16_t number = 0;            // BodyNumber (top-level bodies)
    float switchDistance = 0;       // LodHeader
    ObjectFile* file = nullptr;
    uint32_t layerNumber = 0;  // from 1
    const LwoLayer* layer = nullptr;
    std::vector<MeshPart> parts;  // kept parts after building
    std::vector<LwoVec3> shadowPositions;
    std::vector<uint32_t> shadowEdges;  // larger << 16 | smaller
    std::vector<ShadowTriangle> shadowTriangles;
    std::vector<DecalVertex> decalVertices;
    std::vector<uint16_t> decalIndices;
    std::vector<MeshMarker> markers;
};

struct SceneKey {
    float value = 0, time = 0;
    uint8_t spanType = 0;
    float params[6] = {0, 0, 0, 0, 0, 0};
};

struct SceneChannel {
    uint8_t number = 0;
    float constant = 0;
    std::vector<SceneKey> keys;
    uint8_t pre = 0, post = 0;
};

enum SceneItemKind { kItemObject, kItemNull, kItemLight, kItemCamera };

struct SceneItem {
    SceneItemKind kind = kItemObject;
    int32_t id = 0;
    int32_t parentId = 0;
    SceneItem* parent = nullptr;
    std::string name;
    MeshBody* body = nullptr;
    LwoVec3 pivot, pivotRotation, edgeColor;
    int32_t linkValue = 0;
    int32_t edgeFlag = 0;
    std::vector<SceneChannel> channels;
    bool polygonSizeGiven = false;
};

struct AnimRange {
    std::string name;
    float start = 0, end = 0;
};

class LwoConverter {
public:
    // Loads an object file for OpenObjectFile; the default reads the file.
    using ObjectLoader = std::function<std::unique_ptr<LwoObject>(const std::string& path, std::string* why)>;

    LwoConverter();
    ~LwoConverter();

    // Flag bytes from LWO_Convert's flags bits 0, 1 and 2.
    bool keepFlag = false;
    bool flatSpecular = false;
    bool decals = false;
    ObjectLoader loader;

    std::string message;  // for the caller; empty after success
    std::string detail;   // a longer reason for logs (may be empty)

    // Reads and builds a source: a ".lwo" object or any other file as a scene.
    bool ReadSource(const std::string& sourcePath);
    // Reads and builds a scene given as text; objects come from `objectFolder`.
    bool ReadSceneText(const std::string& text, const std::string& objectFolder);
    // The mesh file of what was built.
    void MeshFileBytes(ByteWriter& out) const;
    // Writes the mesh file (temporary file renamed over the target).
    bool WriteMeshFile(const std::string& outPath);

    // What was built, for the viewer's panels and for tests.
    int32_t framesPerSecond = 0;
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<MeshBody*> bodies;                  // top-level, in number order
    std::vector<std::unique_ptr<SceneItem>> items;  // resolved order
    std::vector<AnimRange> ranges;

private:
    friend class SceneReader;
    bool Fail(const std::string& text, const std::string& why = {});
    bool ReadSingleObject(const std::string& name);
    ObjectFile* OpenObjectFile(const std::string& name);
    MeshBody* FindOrCreateBody(const std::string& name, uint32_t layerNumber);
    bool ReadScene(const std::string& text);
    bool ResolveItems();
    bool BuildBodies();
    bool BuildBody(MeshBody& body);
    void CreatePart(MeshBody& body, std::vector<MeshPart>& parts, const LwoSurface* surface,
                    const LwoTexture* texture, const LwoClip* clip, MeshPrimitive kind);
    bool AddPolygons(MeshPart& part, const LwoSurface* surface, const LwoTexture* texture,
                     const LwoClip* clip);
    bool FindOrAddVertex(MeshPart& part, const MeshVertex& v, uint32_t point, uint16_t& number);
    // The same for the vertex made at a layer point (side 0 front, 1 back).
    bool FindOrAddPointVertex(MeshPart& part, const MeshVertex& v, uint32_t point, int side,
                              uint16_t& number);
    void FinishPart(MeshPart& part);
    bool AddSurfaceMarker(MeshBody& top, const MeshBody& body, const LwoSurface& surface);
    bool BuildShadowData(MeshBody& body);
    bool BuildDecalData(MeshBody& body);
    std::string BodyName(const MeshBody& body) const;

    std::string objectFolder_;
    std::vector<std::unique_ptr<ObjectFile>> objectFiles_;
    std::vector<std::unique_ptr<MeshBody>> allBodies_;
    std::vector<MeshBody*> bodyList_;  // top-level bodies before numbering
    // Which points of a layer lie near another one, and the layer point each
    // vertex was made at (see VertexGrid).
    const std::vector<uint8_t>& NearOthers(const LwoLayer& layer);
    const std::vector<uint32_t>& VertexPoints() const;
    // Per-part vertex look-up, see FindOrAddVertex.
    struct VertexGrid;
    std::unique_ptr<VertexGrid> grid_;
};

// The file name of an image without folder and extension.
std::string TextureBaseName(const std::string& imagePath);
