#pragma once
// A small writer of LightWave objects (LWO2). The project authors its own
// source objects with it: the demo data generators build ships and props,
// and tests build the fixtures they convert. Only what the converter reads
// is written: layers, points, polygons with surface and smoothing-group
// tags, UV maps, still-image clips and surfaces with image-map layers.
#include <cstdint>
#include <string>
#include <vector>

#include "meshconv/lwoobject.h"

struct LwoWriterTexture {
    std::string ordinal = "\x80";
    uint32_t channel = LwoId("COLR");
    uint16_t opacityType = 0;  // 0 normal, 5 alpha, 7 additive ...
    float opacity = 1.0f;
    bool enabled = true;
    uint16_t projection = kProjUV;
    uint16_t axis = 0;
    int32_t clip = 1;
    uint16_t wrapWidthType = kWrapRepeat, wrapHeightType = kWrapRepeat;
    float wrapWidth = 1.0f, wrapHeight = 1.0f;
    std::string uvMap;
    LwoVec3 size{1, 1, 1};
    LwoVec3 center;
    LwoVec3 rotation;  // heading, pitch, bank (radians)
};

struct LwoWriterSurface {
    std::string name;
    LwoVec3 color{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f};
    float luminosity = 0, diffuse = 1.0f, specularity = 0, glossiness = 0.4f, reflection = 0,
          transparency = 0, translucency = 0;
    float smoothingAngle = 0;  // radians
    uint16_t sideFlags = 1;    // 1 front, 3 both sides
    std::vector<LwoWriterTexture> textures;
};

class LwoWriter {
public:
    // Starts a new layer; points and polygons that follow belong to it.
    void Layer(uint16_t number, const std::string& name = {}, int parent = -1, LwoVec3 pivot = {});
    // Adds a point to the current layer and returns its number in the layer.
    int Point(float x, float y, float z);
    // Adds a polygon (1 to 1023 point numbers of the current layer); an
    // empty surface name leaves the polygon without a surface tag.
    int Polygon(const std::vector<int>& points, const std::string& surface, uint16_t smoothingGroup = 0);
    // Per-point vertex map of the current layer (TXUV for UV maps).
    void VertexMap(uint32_t type, const std::string& name, int dimension,
                   const std::vector<std::pair<int, std::vector<float>>>& entries);
    // Per-polygon-corner vertex map: (point, polygon, values) entries.
    struct CornerValue {
        int point;
        int polygon;
        std::vector<float> values;
    };
    void CornerMap(uint32_t type, const std::string& name, int dimension,
                   const std::vector<CornerValue>& entries);
    // A still-image clip; returns its index.
    int Clip(const std::string& fileName);
    // The surface of that name (created with LightWave's defaults).
    LwoWriterSurface& Surface(const std::string& name);
    // A chunk written as given after everything else (for damaged fixtures).
    void RawChunk(uint32_t id, const std::vector<uint8_t>& body);

    std::vector<uint8_t> Bytes() const;
    bool Save(const std::string& path) const;

private:
    int Tag(const std::string& name);

    struct PolygonData {
        std::vector<int> points;
        int tag;
        uint16_t group;
    };
    struct MapData {
        uint32_t type;
        std::string name;
        int dimension;
        bool perPolygon;
        std::vector<CornerValue> entries;
    };
    struct LayerData {
        uint16_t number;
        std::string name;
        int parent;
        LwoVec3 pivot;
        std::vector<LwoVec3> points;
        std::vector<PolygonData> polygons;
        std::vector<MapData> maps;
    };
    std::vector<LayerData> layers_;
    std::vector<std::string> tags_;
    std::vector<std::pair<int, std::string>> clips_;
    std::vector<LwoWriterSurface> surfaces_;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> raw_;
};
