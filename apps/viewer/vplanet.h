#pragma once
// The viewer's planet: a sphere with a ".tga" image as its colour map, lit
// by the browser's lights, with an optional normal map ("__bump" with its
// "__spec" mask), night lights ("__night") on the dark side, a specular
// highlight and an atmosphere glow around the rim. The browser sets its
// three colours every frame; specular and atmosphere off arrive as
// (0, 0, 0, 1). The passes it draws are chosen by PlanPlanetDraw
// (previewmath.h): the device's bump programs (vertex 10 / pixel 9 with one
// main light, 11 / 10 with two) when there is a normal map, else highlight
// passes on a second sphere and colour passes on the surface sphere.
// Main thread only.
#include <functional>
#include <string>

#include "engine/scene/smesh.h"
#include "previewmath.h"

class DTexture;
class IDirect3DVertexBuffer;
class IDirect3DIndexBuffer;

constexpr int32_t ENT_VIEWER_PLANET = 112;

class VPlanet : public SMesh {
public:
    ~VPlanet() override;
    void Update(float dt) override;
    void Render() override;

    // `texture` gives the named map (the loader converts it from the image
    // beside the selected one) or null when it cannot be had. False when
    // the colour map or the spheres cannot be had.
    bool Init(SScene* scene, const std::string& name,
              const std::function<DTexture*(const std::string&)>& texture);
    void RenderGlow();
    // Texture matrix of the highlight for a light shining along `direction`.
    Matrix4 SpecularTextureMatrix(const Vector3& direction);
    // The passes the next Render draws with the device's lights now.
    PlanetDrawPlan Plan() const;

    float Radius = 10.0f;
    float Colour[4] = {1, 1, 1, 1};
    float SpecularColour[4] = {0.9f, 0.9f, 1.0f, 1.0f};
    float AtmosphereColour[4] = {0.1f, 0.3f, 1.0f, 1.0f};
    Matrix4 Orientation = IdentityMatrix();
    DMesh* SpecularSphere = nullptr;
    DTexture* SpecularTexture = nullptr;
    DTexture* ColourMap = nullptr;
    DTexture* BumpMap = nullptr;
    DTexture* NightMap = nullptr;
    IDirect3DVertexBuffer* GlowV = nullptr;
    IDirect3DIndexBuffer* GlowI = nullptr;
    // What the last Render drew (walks and tests read it).
    PlanetDrawPlan LastPlan;

private:
    void RenderShader(bool secondLight);
    void RenderHighlight(bool secondLight);
    void RenderColour(bool specular);
    bool inverseReady_ = false;
    Matrix4 inverseWorld_;
};
