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
// SInscription paints a ship's name into a 256 x 64 texture through the text
// overlay, which is not built yet: Begin says so and returns false.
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
    // Drops the one instance (device shutdown, tests).
    static void Shutdown();
    ~SEnvMap() override;
    void Render();
    void OnLost() override;
    void OnReset() override;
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
    static void Shutdown();
    ~SShadowMap() override;
    void Render(SEntity* const* entities, int count);
    void OnLost() override;
    void OnReset() override;
    bool CreateSurfaces();
    void ReleaseSurfaces();
    DTexture* MeshTexture() const;

    DSpace* DS = nullptr;
    int32_t RefCount = 0;
    int32_t Size = 1024;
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

class SInscription {
public:
    bool Init(DSpace* device);
    // The text layer is not built yet: logs "not built yet", returns false.
    bool Begin(uint32_t background);
    bool End();
    void Release();

    DSpace* DS = nullptr;
    DTexture* Texture = nullptr;
    void* TextLayer = nullptr;
    uint32_t Background = 0;
};
