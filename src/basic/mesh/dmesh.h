#pragma once
// Room mesh: the engine's models. DMesh (dmesh.h): loading .msh files, procedural
// shapes, nodes and animation, shadow volumes, rendering and detail levels,
// one source file each; and the key-frame envelopes that animate nodes and
// values (envelope.h).
//
// DMesh: the engine's model. Geometry in one shared vertex and index array
// (kept in system memory and uploaded once into managed device buffers),
// parts with detail levels of batches (one material and one buffer range
// each), markers, shadow data, and a hierarchy of animated nodes that places
// the parts. Meshes come from ".msh" files (read through the virtual disk)
// or are built in code as procedural shapes whose names begin with "@".
// Meshes are reference counted and cached by name (case-insensitive) in the
// device's mesh list; GetMesh is the way to obtain one.
//
// The file reader is bounded: the whole file is parsed from memory first
// (MshParse) and every count, range and reference is checked against the
// file's size and the arrays it indexes before anything is built; a bad file
// gives no mesh and a log line "mesh \"name\": ..." naming the fault.
//
// Rendering (RenderPart), detail-level generation, shadow volumes and the
// spatial queries are members too. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"
#include "basic/render/dresource.h"
#include "basic/mesh/envelope.h"
#include "platform/gfx/gfxtypes.h"

class DSpace;
class DTexture;
class DMesh;

// Vertex format codes a mesh takes.
enum : uint32_t {
    MESHFVF_XYZ = 2,
    MESHFVF_XYZ_DIFFUSE = 66,
    MESHFVF_NORMAL_TEX = 274,
    MESHFVF_SCREEN = 324,
    MESHFVF_LVERTEX = 450,
    MESHFVF_TEX3 = 65858,
    MESHFVF_BUMP = 1311506,
};
// Bytes per vertex of a format code, 0 for codes a mesh does not take.
int32_t MeshVertexSize(uint32_t fvf);

// Limits of the mesh object and of the shared shadow buffers.
constexpr int MESH_MAX_ANIMATIONS = 20;
constexpr int MESH_CHANNEL_SLOTS = 20;
constexpr int MESH_INSCRIPTIONS = 5;
constexpr int SHADOW_MAX = 30000;

// Overlay (damage-mark) vertex: position, diffuse 0, specular 0, planar
// texture coordinate; 28 bytes.
struct DMeshOverlayVertex {
    float x = 0, y = 0, z = 0;
    uint32_t Diffuse = 0, Specular = 0;
    float u = 0, v = 0;
};

struct DMeshLevel;
struct DMeshPart;

struct DMeshBatch {
    DSpace* Device = nullptr;
    DMesh* Mesh = nullptr;
    DMeshLevel* Level = nullptr;
    DMeshBatch* Prev = nullptr;
    DMeshBatch* Next = nullptr;
    GfxMaterial Material{{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 20.0f};
    bool Engine = false;
    GfxColorValue Glow{1, 1, 1, 1};
    float Reflectivity = 0;
    bool Reflective = false;
    int32_t InscriptionSlot = -1;
    DTexture* Texture = nullptr;
    DTexture* BumpMap = nullptr;
    uint32_t AddressU = GFXTADDRESS_WRAP, AddressV = GFXTADDRESS_WRAP;
    int32_t BlendMode = 0;            // 0 normal, 1 alpha-tested, 2 alpha-blended, 3 additive
    uint32_t PrimitiveType = GFXPT_TRIANGLELIST;  // 1 points, 2 lines, 4 list, 5 strip
    int32_t FirstVertex = 0, VertexCount = 0, StartIndex = 0, PrimitiveCount = 0;
};

struct DMeshLevel {
    DSpace* Device = nullptr;
    DMesh* Mesh = nullptr;
    DMeshPart* Part = nullptr;
    DMeshLevel* Prev = nullptr;  // coarser
    DMeshLevel* Next = nullptr;  // finer
    float Distance = 0;
    int32_t PrimitiveTotal = 0;
    float DetailFraction = 1.0f;
    bool HasReflective = false;
    DMeshBatch* First = nullptr;
    DMeshBatch* Last = nullptr;
    DMeshBatch* FirstTranslucent = nullptr;
    int32_t OverlayVertexCount = 0, OverlayIndexCount = 0;
    DMeshOverlayVertex* OverlayVertices = nullptr;
    uint16_t* OverlayIndices = nullptr;
    int BatchCount() const;
};

struct DMeshShadowTriangle {
    uint16_t Edges[3] = {0, 0, 0};
    uint8_t Orientation = 0;  // bit k: edge k runs against the winding
    float Normal[3] = {0, 0, 0};
};

struct DMeshMarker {
    DMeshMarker* Next = nullptr;
    char Kind[101] = {};    // leading letters of the name
    char Suffix[101] = {};  // the rest
    float Params[12] = {};
    int32_t Value1 = 0, Value2 = 0;
    int32_t PointCount = 0;
    Vector3* Points = nullptr;
};

struct DMeshPart {
    DSpace* Device = nullptr;
    DMesh* Mesh = nullptr;
    DMeshPart* Next = nullptr;
    uint16_t Id = 0;
    Vector3 BoxMin, BoxMax;
    float SizeRatio = 0;
    bool Largest = false;
    bool HasNegativeLevel = false;
    DMeshLevel* Coarsest = nullptr;  // first of the level list
    DMeshLevel* Finest = nullptr;    // last
    int32_t ShadowVertexCount = 0, ShadowEdgeCount = 0, ShadowTriangleCount = 0;
    Vector3* ShadowVertices = nullptr;
    uint16_t (*ShadowEdges)[2] = nullptr;
    DMeshShadowTriangle* ShadowTriangles = nullptr;
    DMeshMarker* Markers = nullptr;
    int LevelCount() const;
    int MarkerCount() const;
};

// One animated channel of a node: its constant value and its envelope.
struct DMeshChannel {
    float Constant = 0;
    Envelope Env;
    float ValueAt(float time) const { return Env.KeyCount ? EvalEnvelope(&Env, time) : Constant; }
};

enum : int { CH_X = 0, CH_Y, CH_Z, CH_HEADING, CH_PITCH, CH_BANK, CH_SCALEX, CH_SCALEY, CH_SCALEZ };

struct DMeshNode {
    DMesh* Mesh = nullptr;
    DMeshNode* Next = nullptr;
    uint32_t Id = 0;
    DMeshNode* Parent = nullptr;
    DMeshPart* Part = nullptr;
    char Name[52] = {};
    uint8_t FileData[80] = {};
    Matrix4 Pivot = IdentityMatrix();
    Matrix4 RestRotation = IdentityMatrix();
    DMeshChannel* Channels[MESH_CHANNEL_SLOTS] = {};
    Matrix4 RestLocal = IdentityMatrix();
    Matrix4 World = IdentityMatrix();
    bool Scaled = false;
    bool Animated = false;
    bool AnimatedInRange[MESH_MAX_ANIMATIONS] = {};
    ~DMeshNode();
};

struct DMeshAnimation {
    char Name[24] = {};
    float Start = 0, Length = 0;
};

struct DMeshSampleBin {
    int32_t Count = 0;
    uint16_t* Vertices = nullptr;
    DMeshNode** Nodes = nullptr;
};

// ---- the parsed file -----------------------------------------------------------
// What MshParse reads: plain data, every reference checked.
struct MshBatch {
    float Diffuse[4], Ambient[4], Specular[4], Emissive[4];
    float Reflectivity;
    char Texture[260];
    uint8_t AddressU, AddressV, Engine, BlendMode, PrimitiveKind;
    int32_t FirstVertex, VertexCount, StartIndex, PrimitiveCount;
};
struct MshLevel {
    float Distance = 0;
    std::vector<MshBatch> Batches;
    std::vector<DMeshOverlayVertex> OverlayVertices;
    std::vector<uint16_t> OverlayIndices;
};
struct MshMarker {
    char Name[101] = {};
    float Params[12] = {};
    int32_t Value1 = 0, Value2 = 0;
    std::vector<Vector3> Points;
};
struct MshPart {
    uint16_t Id = 0;
    std::vector<MshLevel> Levels;  // coarsest first
    uint16_t ShadowVertexCount = 0, ShadowEdgeCount = 0, ShadowTriangleCount = 0;
    std::vector<Vector3> ShadowVertices;
    std::vector<uint16_t> ShadowEdges;  // pairs
    std::vector<DMeshShadowTriangle> ShadowTriangles;
    std::vector<MshMarker> Markers;
};
struct MshKey {
    float Value, Time;
    uint8_t Shape;
    float Tension, Continuity, Bias, P[4];
};
struct MshChannel {
    uint8_t Slot = 0;
    float Constant = 0;
    uint8_t Pre = 0, Post = 0;
    std::vector<MshKey> Keys;
};
struct MshNode {
    uint32_t Id = 0, ParentId = 0;
    char Name[52] = {};
    uint16_t PartId = 0;
    float Pivot[3] = {}, Rest[3] = {};  // heading, pitch, bank
    uint8_t FileData[80] = {};
    std::vector<MshChannel> Channels;
};
struct MshFileData {
    uint32_t FileFlags = 0;  // frames per second of the source scene
    std::vector<uint8_t> Vertices;  // vertex count x 56 bytes
    int32_t VertexCount = 0;
    std::vector<uint16_t> Indices;
    std::vector<MshPart> Parts;
    std::vector<MshNode> Nodes;
    std::vector<DMeshAnimation> Animations;
};

// Parses a whole ".msh" file from memory. False with the reason in *error
// for a file that breaks the format or the mesh object's limits; nothing is
// read outside [data, data + size).
bool MshParse(const uint8_t* data, size_t size, MshFileData* out, std::string* error);

// ---- the mesh --------------------------------------------------------------------

class DMesh : public DCacheItem {
public:
    DMesh() = default;
    ~DMesh() override;

    // Links the mesh into the device's list with one reference and copies
    // the name; "@" names return at once (the shape builders fill them),
    // others are read from name + ".msh". False on failure (the caller
    // destroys the mesh).
    bool Create(DSpace* device, const char* name, const Matrix4* transform);
    // Builds the mesh from a parsed file (Create's steps after reading).
    bool Build(MshFileData& file, const Matrix4* transform);
    int AddRef();
    int Release();
    void Destroy();
    bool InitBuffers(DSpace* device, int32_t vertexCount, int32_t indexCount, uint32_t fvf);
    bool Upload(bool computeTangents);
    void MakeResident();
    void SetTextures(DTexture* const* textures, uint32_t address);
    void SetMaterials(const GfxMaterial& material);
    void SubstituteTexture(const char* textureName);
    void ReleaseBumpMaps() override;
    bool SetInscription(float colourScale, int slot);
    bool RemoveInscriptions();

    // Vertex access (index outside the vertex range: zero vector / nothing).
    Vector3 VertexPosition(int32_t i) const;
    Vector3 VertexNormal(int32_t i) const;
    void SetVertexTexCoord(int32_t i, float u, float v, float w = 0);
    void SetVertexColours(int32_t i, uint32_t diffuse, uint32_t specular);
    void SetAllVerticesBlack();

    // Nodes, bounds and queries.
    Matrix4 NodeMatrixAtTime(const DMeshNode* node, float time, bool* scaled) const;
    void ComputeBounds();
    void MarkAnimations();
    float TransformedExtent(const Matrix4& m) const;
    Vector3 RandomSurfacePoint() const;
    void BuildDirectionalSamples();
    Vector3 RandomSurfacePointFacing(const Vector3& point);
    // Where a ray (mesh space; distance in multiples of the direction)
    // first meets a triangle of the finest levels, either side, at a
    // distance above 0; false when it meets none.
    bool IntersectRay(const Vector3& origin, const Vector3& direction, float* distance) const;

    // Shadow volumes into the shared buffers.
    bool BuildShadowVolume(DMeshPart* part, float length);
    void DrawShadowVolume();

    // Rendering and detail levels.
    DMeshLevel* ChooseLevel(DMeshPart* part, float distance, float sizeMeasure, int levelNumber) const;
    DMeshLevel* RenderPart(DMeshPart* part, float distance, float sizeMeasure, bool lit, bool setVertexFormat,
                           int levelNumber, uint32_t flags);
    void GenerateDetailLevels();
    // The planar-mapped overlay copy of a level. nearOthers (one flag a
    // vertex, or null when not known) tells which vertices have another
    // within the sharing tolerance; only theirs are looked for in a grid.
    void BuildOverlay(DMeshLevel* level, const uint8_t* nearOthers = nullptr);
    // The render mode a batch would be drawn in (for tests and tools).
    int BatchMode(const DMeshBatch* batch, bool shaderDrawing, bool glowPass = false) const;
    // What the glow pass draws of a batch with the current per-draw
    // parameters: the whole batch when it can put light into the glow frame
    // (emission, its glow colour through its texture's transparent texels,
    // highlights, a reflection); otherwise an opaque batch only its black
    // silhouette, untextured, which hides what glows behind it as the whole
    // batch would, and an additive one nothing (black adds nothing). Other
    // translucent batches darken what lies behind them and are drawn whole.
    enum class GlowForm { Whole, Silhouette, Nothing };
    GlowForm GlowPassForm(const DMeshBatch* batch, bool shaderDrawing) const;

    // Empty shared mesh "@Null".
    static DMesh* CreateNull(DSpace* device);

    // Counts.
    int PartCount() const;
    int NodeCount() const;
    DMeshPart* FindPart(uint16_t id) const;
    DMeshNode* FindNode(const char* name) const;

    // DCacheItem
    int32_t CacheReferences() const override { return References; }
    uint32_t CacheBytes() const override { return uint32_t(Memory); }
    uint32_t BumpMapBytes() const override { return uint32_t(BumpMapMemory); }
    bool CacheLoading() const override { return Loading; }
    void CacheDestroy() override { Destroy(); }

    // ---- fields ----
    DSpace* Device = nullptr;
    char Name[260] = {};
    int32_t References = 0;
    bool FreeAtZero = false;
    DTexture* Inscriptions[MESH_INSCRIPTIONS] = {};
    float GlowScale = 1.0f;
    float Opacity = 1.0f;
    bool EffectShading = false;
    DTexture* EnvironmentTexture = nullptr;  // a cube texture
    DTexture* ShadowTexture = nullptr;
    bool BumpEnable = true;
    float ShadowWeight = 1.0f;
    float SpecularScale = 1.0f;
    bool GlowPass = false;
    bool AmbientOnly = false;
    bool Loading = false;
    uint32_t VertexFormat = 0;
    int32_t VertexSize = 0;
    int32_t VertexCount = 0;
    int32_t IndexCount = 0;
    uint8_t* Vertices = nullptr;
    uint16_t* Indices = nullptr;
    IDirect3DVertexBuffer* VertexBuffer = nullptr;
    IDirect3DIndexBuffer* IndexBuffer = nullptr;
    int32_t Memory = 0;
    int32_t TextureMemory = 0;
    int32_t BumpMapMemory = 0;
    Vector3 BoxMin, BoxMax;
    Matrix4 BoxMatrix = IdentityMatrix();
    Matrix4 InverseBoxMatrix = IdentityMatrix();
    float LargestExtent = 0;
    float CornerDistance = 0;
    DMeshSampleBin Samples[6];
    DTexture* IllumMap = nullptr;
    DMeshPart* Parts = nullptr;
    DMeshNode* Nodes = nullptr;
    uint32_t FileFlags = 0;
    int32_t AnimationCount = 0;
    DMeshAnimation Animations[MESH_MAX_ANIMATIONS];
    bool SamplesBuilt = false;

private:
    void FreeContents();
    void DrawBatches(DMeshBatch* first, DMeshBatch* end, bool lit, bool shaderDrawing, int& modeCache);
    void DrawBatch(DMeshBatch* b, bool lit, bool shaderDrawing, int& modeCache, bool glowPass,
                   bool silhouette = false);
    void ResetStates();
    bool RememberedDepthWrite = false;
};

// The mesh cached under the name (one more reference), created when missing
// (procedural "@" names come back empty for their builder to fill); null
// when the file cannot be loaded. Names compare case-insensitively.
DMesh* GetMesh(DSpace* device, const char* name, const Matrix4* transform = nullptr);

// Vertex and index counts of the last built shadow volume.
int32_t ShadowVolumeVertexCount();
int32_t ShadowVolumeTriangleCount();
// Copies the last built volume's vertices and indices (tests, tools).
void ShadowVolumeData(std::vector<Vector3>* vertices, std::vector<uint16_t>* indices);
// Drops the shared shadow buffers (device shutdown, tests).
void ReleaseShadowBuffers();

// Maps [-1, 1]^3 onto the box.
Matrix4 BoxMatrix(const Vector3& minimum, const Vector3& maximum);
// Rotation by the engine's Euler convention (pitch about x, yaw about y,
// roll about z), no translation.
Matrix4 MeshEulerRotation(float pitch, float yaw, float roll);

// Procedural shapes.
DMesh* Mesh_SphereSect(DSpace* device, float longStart, float longEnd, uint32_t longSegments, float latStart,
                       float latEnd, uint32_t latSegments, float uStart, float uEnd, float vStart, float vEnd,
                       uint32_t fvf);
DMesh* Mesh_Ring(DSpace* device, uint32_t segments, float firstRadius, float secondRadius);

// The mission editor's display flags while its world view is open; none or
// a negative result: editor closed. No program installs it: nothing in the
// editor writes that word (its display boxes set each object's own display
// mask), so the unlit editor mode stays unused until a switch sets it.
using MeshEditorFlagsHook = int32_t (*)();
void SetMeshEditorFlagsHook(MeshEditorFlagsHook hook);
