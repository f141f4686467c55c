#pragma once
// Celestial scenery: the skies, star fields, galaxy and nebula backgrounds of
// the 3D views (cosmic.h, acosmic.h), the bodies and markers of a star
// system (acelestial.h) and the star-system view itself (asystem.h).
//
// This header: cosmic item sets. A CCosmic is a set of CCosmicItem patches,
// each a grid of vertices laid on a patch of a sphere around the viewer (or
// a flat quad), textured with a mist or star-field texture and coloured per
// vertex from the heat colour ramp. All items of a set share one vertex and
// one index buffer, rebuilt lazily whenever an item changes (the stale
// flag). Sets are generated (BuildSky, BuildMist), read from and written to
// the galaxy file (signature "GALAXY") and system background files
// (signature "SYSTEMBG") in one binary format, and drawn with one indexed
// draw per item (two for star textures). Main thread only.

#include <cstdint>
#include <string>

#include "basic/maths/commonmath.h"
#include "basic/render/dresource.h"

class DSpace;
class DTexture;
class DDynVertexBuffer;
class DDynIndexBuffer;
class CVFile;
class CCosmic;

// Vertex of a cosmic item (format 0x1C2: position, diffuse, specular, one
// texture coordinate pair; 28 bytes).
struct CosmicVertex {
    float x, y, z;
    uint32_t Diffuse;
    uint32_t Specular;
    float u, v;
};
static_assert(sizeof(CosmicVertex) == 28, "cosmic vertex");
constexpr uint32_t FVF_COSMIC = 0x1C2;

// The most vertices one set may hold (its indices are 16-bit).
constexpr int kCosmicMaxVertices = 65536;
// The longest texture name an item may carry.
constexpr int kCosmicMaxTextureName = 259;

class CCosmicItem {
public:
    CCosmicItem() = default;
    // Frees the arrays, releases the texture, unlinks the item from its
    // owner and marks the owner stale.
    ~CCosmicItem();
    CCosmicItem(const CCosmicItem&) = delete;
    CCosmicItem& operator=(const CCosmicItem&) = delete;

    // Lays out the grid and links the item at the owner's tail. False when
    // the grid is smaller than 2 x 2 or holds more vertices than a set may.
    bool InitShape(CCosmic* owner, const Vector3& centre, float roll, float width, float height, int columns,
                   int rows, float uStart, float vStart, float du, float dv, bool curved);
    // A shape with random texture placement, kept in the owner's list in
    // order of decreasing distance.
    bool InitRandomShape(CCosmic* owner, const Vector3& centre, float roll, float width, float height, int columns,
                         int rows, float textureScale, bool curved);
    // An item showing an image (the battle scene's background images): the
    // texture's size in pixels gives the angular size. `lightDir` and
    // `secondColor`/`secondDir` may be null. False when the texture is
    // missing.
    bool Init(CCosmic* owner, const Vector3& rotation, float scale, float wScale, float hScale, const char* texture,
              int blend, const float color[4], const Vector3* lightDir, const float* secondColor,
              const Vector3* secondDir, float detail, bool curved);

    // Colour handling: the colour array (computed from the heat arrays when
    // asked; the heat arrays are then freed), one colour for every vertex,
    // and the packed vertex colours (written into the shared buffer too when
    // it is current).
    void AllocColors(bool compute);
    void SetColor(const float rgba[4]);
    void BuildVertices(float factor);
    // The heat colour of vertex i: ramp colour of heat x 1000 (opaque black
    // outside the ramp), moved toward the mix colour, times the brightness.
    void HeatColor(int i, float out[4]) const;

    // Vertex colour fills used by the builders.
    void EdgeFade();
    void HeatBand(float heatFrom, float heatTo, float heatExp, float brightLow, float brightHigh, float brightExp);
    void PaletteHeat(float scale, const float palette[8], bool sharp);
    bool OnEdge(int i) const;

    // The fade factor for the viewer at `centre` (item space through the
    // placement inverse); updates Visible. Items without fade keep 1.
    void ComputeFade(const Vector3& centre);

    // ---- fields ----
    DSpace* DS = nullptr;
    CCosmic* Owner = nullptr;
    CCosmicItem* Next = nullptr;
    uint8_t Sky = 0;
    Vector3 Centre{0, 0, 0};
    float Distance = 0;
    Matrix4 PlacementInverse;
    float Width = 0, Height = 0;
    int32_t Columns = 0, Rows = 0;
    int32_t Blend = 2;
    DTexture* Texture = nullptr;
    std::string TextureName;
    uint8_t StarTexture = 0;
    float* Heat = nullptr;
    float* Bright = nullptr;
    float ColorMix = 0;
    float MixColor[4] = {0, 0, 0, 0};
    float* Colors = nullptr;
    float FadeCentre = -1, FadeBefore = 0, FadeAfter = 0;
    int32_t FirstVertex = 0, FirstIndex = 0;
    int32_t VertexCount = 0, TriangleCount = 0;
    CosmicVertex* Vertices = nullptr;
    uint8_t Visible = 1;
    float Fade = 1;
};

// Why the last Read failed.
enum class CosmicReadError { None, Damaged, Empty };

class CCosmic : public DDeviceResetSensitive {
public:
    CCosmic() = default;
    // Deletes the items, releases both holders and the mist texture.
    ~CCosmic() override;

    // Device; "starfields\mist" (false when missing); empty list; dynamic
    // and stale flags set.
    bool Init(DSpace* device);
    // Draws the set about the centre point (callers set the world first).
    void Render(const Vector3& centre);
    // Reads a set (items replaced only when the whole file is sound). A
    // damaged file is refused with a log line naming it and leaves the set
    // as it was (LastReadError = Damaged); a sound file whose items hold no
    // vertex leaves the set empty (Empty). True when the set can be drawn.
    bool Read(CVFile* file);
    bool Write(CVFile* file) const;
    void DeleteItems();
    // Rebuilds both shared holders from the items; false (no buffers) when
    // the items hold no vertex.
    bool ReleaseBuffers();
    void OnRestore() override { ReleaseBuffers(); }

    void BuildMist(const float palette[8]);
    void BuildSky(float scale, const float palette[8], int starCount);
    void AddMistPuff(const Vector3& centre, const float palette[8]);
    void AddSkyPatch(float scale, const Vector3& direction, const float palette[8]);
    void AddStarPatch(float scale, const Vector3& direction, int starCount);
    void SetColorMix(float mix, const float color[4]);
    void BakeColors();

    // List helpers (items link themselves in through these).
    void Append(CCosmicItem* item);
    void InsertByDistance(CCosmicItem* item);
    void Unlink(CCosmicItem* item);
    // Takes the item out of the list without deleting it.
    void Detach(CCosmicItem* item) { Unlink(item); }
    int VertexTotal() const;

    // The star-texture layer weights for the projection scale (see the
    // render); exposed for the views and tests. k = zoom step, weights of
    // the two layers before fading.
    static void StarLayers(float projScale, float aspect, float* k, float* w1, float* w2);

    // ---- fields ----
    DSpace* DS = nullptr;
    uint8_t HideTextured = 0;
    DTexture* MistTexture = nullptr;
    uint8_t Dynamic = 0;
    CCosmicItem* First = nullptr;
    CCosmicItem* Last = nullptr;
    int32_t Count = 0;
    uint8_t SkyItems = 0;
    uint8_t Stale = 0;
    DDynVertexBuffer* VB = nullptr;
    DDynIndexBuffer* IB = nullptr;
    CosmicReadError LastReadError = CosmicReadError::None;
    // Draw calls of the last render (frame statistics and tests).
    int32_t DrawsLastRender = 0;
};

// The star-field texture a star count picks.
const char* StarTextureFor(int starCount);

// Helpers the scenery shares: a uniform random fraction in [0, 1) from the
// game's generator, the heat ramp's colour at an index (heat x 1000; opaque
// black outside 0..1499), a colour packed as ARGB (channels clamped to
// [0, 1], x 255 + 0.5), and dropping a held texture reference.
float CosmicRandom();
void HeatRampColor(float index, float out[4]);
uint32_t PackColor(const float rgba[4]);
void ReleaseTexture(DTexture*& texture);
