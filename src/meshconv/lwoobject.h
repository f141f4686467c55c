#pragma once
// LightWave objects (LWO2 and the older LWOB, big-endian IFF files) read
// into memory, with what the mesh building needs derived from them: face
// normals, smoothed vertex normals, surfaces resolved from polygon tags and
// vertex-map values per point and per polygon corner.
//
// The reader is bounded: every chunk, sub-chunk, count and index is checked
// against the data it comes from; a damaged file gives no object and a
// reason, never a read outside the file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t LwoId(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

struct LwoVec3 {
    float x = 0, y = 0, z = 0;
};

// One entry of a vertex map.
struct LwoVMapEntry {
    int32_t point = 0;
    int32_t polygon = -1;  // per polygon corner (VMAD) only
    std::vector<float> values;
};

struct LwoVertexMap {
    uint32_t type = 0;  // four characters, e.g. TXUV
    int dimension = 0;
    std::string name;
    bool perPolygon = false;  // VMAD
    std::vector<LwoVMapEntry> entries;
};

// A (vertex map, entry) pair attached to a point or polygon corner.
struct LwoVMapRef {
    int32_t map = 0;
    int32_t entry = 0;
};

struct LwoPolygonVertex {
    int32_t point = 0;
    LwoVec3 normal;
    std::vector<LwoVMapRef> vmaps;
};

struct LwoSurface;

struct LwoPolygon {
    LwoSurface* surface = nullptr;
    int32_t surfaceTag = 0;
    bool surfaceTagged = false;  // false: no SURF tag given (counts as tag 0)
    int32_t partTag = 0;
    int32_t smoothingGroup = 0;
    uint16_t flags = 0;  // high 6 bits of the vertex-count word
    uint32_t type = 0;   // FACE, PTCH, SUBD ...
    LwoVec3 normal;
    std::vector<LwoPolygonVertex> vertices;
};

struct LwoPoint {
    LwoVec3 position;
    std::vector<int32_t> polygons;
    std::vector<LwoVMapRef> vmaps;
};

struct LwoLayer {
    int32_t number = 0;
    uint16_t flags = 0;
    LwoVec3 pivot;
    std::string name;
    int32_t parent = -1;
    bool hasBoundingBox = false;
    LwoVec3 boxMin, boxMax;
    std::vector<LwoPoint> points;
    std::vector<LwoPolygon> polygons;
    std::vector<LwoVertexMap> vmaps;
    // Reading state: where the latest PNTS and POLS chunks began.
    int32_t pointBase = 0;
    int32_t polygonBase = 0;
};

struct LwoEnvelopeKey {
    float time = 0, value = 0;
    uint32_t shape = 0;
    std::vector<float> params;
};

struct LwoEnvelope {
    int32_t index = 0;
    int type = 0;
    int pre = 0, post = 0;
    std::string name;
    std::vector<LwoEnvelopeKey> keys;
};

enum LwoClipType { kClipStill, kClipSequence, kClipAnim, kClipXref, kClipColorCycle };

struct LwoClip {
    int32_t index = 0;
    LwoClipType type = kClipStill;
    std::string fileName;  // still image file, or the sequence prefix
    std::string suffix;    // sequence suffix
    int digits = 0;
    float contrast = 0, brightness = 0, saturation = 0, hue = 0, gamma = 0;
    bool negative = false;
};

enum LwoTextureKind { kTexImageMap, kTexProcedural, kTexGradient };
enum LwoProjection {
    kProjPlanar = 0,
    kProjCylindrical = 1,
    kProjSpherical = 2,
    kProjCubic = 3,
    kProjFront = 4,
    kProjUV = 5
};
enum LwoWrap { kWrapReset = 0, kWrapRepeat = 1, kWrapMirror = 2, kWrapEdge = 3 };

struct LwoTexture {
    std::string ordinal;
    LwoTextureKind kind = kTexImageMap;
    uint32_t channel = 0;
    int opacityType = 0;
    float opacity = 1.0f;
    bool enabled = true;
    bool negative = false;
    int displacementAxis = 0;
    // image map
    int32_t clip = 0;
    int projection = kProjPlanar;
    int axis = 0;  // 0 X, 1 Y, 2 Z
    int wrapWidthType = kWrapRepeat, wrapHeightType = kWrapRepeat;
    float wrapWidth = 1.0f, wrapHeight = 1.0f;
    std::string uvMap;
    float antialiasing = 1.0f;
    bool pixelBlending = false;
    bool sticky = false;
    float amplitude = 1.0f;
    // placement
    LwoVec3 size{1, 1, 1};
    LwoVec3 center;
    LwoVec3 rotation;  // heading, pitch, bank (radians)
    LwoVec3 falloff;
    int falloffType = 0;
    std::string referenceObject;
    int coordinateSystem = 0;
    // procedural / gradient
    std::string procedure;
    std::vector<float> values;
};

struct LwoSurface {
    std::string name;
    std::string source;
    LwoVec3 color{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f};
    float luminosity = 0, diffuse = 1.0f, specularity = 0, glossiness = 0.4f, reflection = 0,
          transparency = 0, translucency = 0, refraction = 1.0f, bump = 1.0f;
    float smoothingAngle = 0;
    int sideFlags = 1;
    int alphaMode = 0;
    float alphaValue = 0;
    float colorHighlights = 0, colorFilter = 0, additiveTransparency = 0, diffuseSharpness = 0, glow = 0,
          line = 0;
    // Texture layers per channel, each list sorted by ordinal.
    std::vector<LwoTexture> colorTextures, diffuseTextures, luminosityTextures, specularTextures,
        glossTextures, reflectionTextures, transparencyTextures, refractionTextures, translucencyTextures,
        bumpTextures;
    std::vector<std::string> shaders;
    int32_t reflectionImage = 0;  // clip index of the reflection image
};

struct LwoObject {
    std::vector<LwoLayer> layers;
    std::vector<LwoEnvelope> envelopes;
    std::vector<LwoClip> clips;
    std::vector<std::unique_ptr<LwoSurface>> surfaces;
    std::vector<std::string> tags;
};

// Reads an object from memory; on failure returns null and, when `why` is
// given, a short reason (for logs and tests).
std::unique_ptr<LwoObject> ReadLwoObjectFromMemory(const uint8_t* data, size_t size,
                                                   std::string* why = nullptr);
// Reads an object file (separators and letter case as ResolvePath allows).
std::unique_ptr<LwoObject> ReadLwoObject(const std::string& path, std::string* why = nullptr);
inline void FreeLwoObject(std::unique_ptr<LwoObject>& object) { object.reset(); }

// Largest object file the reader takes.
constexpr size_t kLwoMaxFileBytes = size_t(256) << 20;
