#pragma once
// Environment and shadow maps and hull inscriptions.
//
// SEnvMap renders a scene into a 256 x 256 cube map from a point (six faces,
// the scene's environment pass set), which meshes then reflect. SShadowMap
// renders a list of entities as seen from a light into a depth map that
// meshes sample to receive shadows; it has two paths, chosen by the
// device's shader shadow-map flag: a 32-bit float colour target holding the
// light-space depth (shader path), or a depth-stencil texture with a colour
// target beside it (fixed path). Both are single instances created on first
// use, reference counted, and drop and re-create their device objects around
// a device reset.
//
// SInscription paints a ship's name into a 256 x 64 texture through an
// immediate text layer (SInscriptionText), which the legacy GUI provides:
// it registers the layer's maker at start-up (SetInscriptionTextMaker).
// Main thread only.

#include <cstdint>

#include "basic/maths/commonmath.h"
#include "basic/render/dresource.h"

class DSpace;
class DTexture;
class GfxTexture;
class GfxSurface;
class SScene;
class SEntity;

class SEnvMap : public DDeviceResetSensitive {
public:
    static SEnvMap* Instance(DSpace* device);
    // The instance when one has been made, else null (nothing is made).
    static SEnvMap* Current();
    // Drops the one instance (device shutdown, tests).
    static void Shutdown();
    ~SEnvMap() override;
    void Render();
    void OnLost() override;
    void OnReset() override;
    void OnDeviceDestroyed(DSpace* device) override;
    bool CreateSurfaces();
    void ReleaseSurfaces();
    // The cube map as the meshes take it (null while the device is lost).
    DTexture* MeshTexture() const;

    DSpace* DS = nullptr;
    SScene* Scene = nullptr;
    int32_t RefCount = 0;
    int32_t Size = 256;
    GfxTexture* Cube = nullptr;
    Matrix4 Projection;
    Matrix4 CentreTransform;
    GfxSurface* Depth = nullptr;
    DTexture* Wrapper = nullptr;
};

class SShadowMap : public DDeviceResetSensitive {
public:
    static SShadowMap* Instance(DSpace* device);
    static SShadowMap* Current();
    static void Shutdown();
    ~SShadowMap() override;
    // Draws the casters into the map. `pixels` (0: the whole map) is the
    // square of the map they take, from its corner: a caster small on
    // screen needs no more texels than about twice its pixels, and the
    // software renderer's cost grows with the texels drawn.
    void Render(SEntity* const* entities, int count, int pixels = 0);
    void OnLost() override;
    void OnReset() override;
    void OnDeviceDestroyed(DSpace* device) override;
    bool CreateSurfaces();
    void ReleaseSurfaces();
    DTexture* MeshTexture() const;

    DSpace* DS = nullptr;
    int32_t RefCount = 0;
    int32_t Size = 1024;
    int32_t Used = 1024;  // the side of the square the last casters took
    bool ShaderPath = false;
    GfxTexture* ShadowTexture = nullptr;
    GfxTexture* ColourTexture = nullptr;  // fixed path only
    Vector3 LightDirection;
    Matrix4 ShadowMatrix;
    GfxSurface* ColourSurface = nullptr;
    GfxSurface* DepthSurface = nullptr;
    Matrix4 DepthRemap;
    Matrix4 TextureBias;
    DTexture* Wrapper = nullptr;
};

// Whether the shadow map being rendered takes the shader path (the casters
// then feed its vertex program; any caster, whatever map it receives).
bool ShadowMapShaderPass(const DSpace* device);

// The text layer an inscription paints with: a pen (position, alignment
// flags 1 centre / 2 right / 4 middle / 8 bottom, text height, horizontal
// stretch, colour) and immediate printing in target pixels.
class SInscriptionText {
public:
    virtual ~SInscriptionText() = default;
    virtual void PrintChar(uint32_t code) = 0;
    virtual void Print(const char* text) = 0;
    virtual float MeasureText(const char* text) const = 0;
    virtual void Render() = 0;

    float x = 0, y = 0;
    int align = 0;
    float size = 0;
    float scale = 1.0f;
    float color[4] = {0, 0, 0, 0};
};
// Makes a layer on the device with both coordinate scales 1 and its font
// loaded; null when that fails.
using SInscriptionTextMaker = SInscriptionText* (*)(DSpace* device);
void SetInscriptionTextMaker(SInscriptionTextMaker maker);

class SInscription {
public:
    ~SInscription();
    bool Init(DSpace* device);
    // Makes the shared target and the text layer (false when the layer
    // cannot be made, or no layer maker is registered).
    bool Begin(uint32_t background);
    // Paints the layer over the background into the texture and deletes
    // the layer; false when there is none.
    bool End();
    void Release();

    DSpace* DS = nullptr;
    DTexture* Texture = nullptr;
    SInscriptionText* TextLayer = nullptr;
    uint32_t Background = 0;
};
// Drops the shared inscription target (before the device goes). A lost
// device drops it by itself; the next Begin makes it again.
void ReleaseInscriptionTarget();
