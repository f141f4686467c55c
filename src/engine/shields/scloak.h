#pragma once
// SCloak: the look of a cloaking ship. The battle ship draws the ship into
// the one off-screen frame all cloaks share (CloakFrame, 512 x 512, with its
// own depth surface) instead of the screen; the cloak then draws two
// jittering, tinted spheres around the ship additively with that image
// projected onto them, so a cloaking ship shows as a shimmering, warped
// ghost that shrinks and brightens as it becomes visible again. The frame
// lives while any cloak does.
// Main thread only.

#include <cstdint>

#include "engine/scene/scene.h"

class SFrame;
class SShip;
class IDirect3DVertexBuffer;
class IDirect3DIndexBuffer;

struct CloakVertex {
    Vector3 Base;
    Vector3 Jitter, JitterTarget, JitterSpeed;
    float Glow, GlowTarget, GlowSpeed;
    float Sheen, SheenTarget, SheenSpeed;
};

class SCloak : public SEntity {
public:
    static constexpr int kSteps = 10;
    static constexpr int kVertices = 220, kTriangles = 400;

    ~SCloak() override;
    void Update(float dt) override;
    void PreRender() override;
    void Render() override;

    bool Init(SShip* ship);
    // The frame all cloaks share (null while no cloak exists) and how many
    // cloaks hold it.
    static SFrame* Frame();
    static int32_t Count();
    // Draws the ship and its children (not lamps nor cloaks) into the shared
    // frame with fog off, clearing those children's Renderable so the scene
    // does not draw them again, then draws the cloak: what the battle ship
    // does instead of drawing a cloaking ship on screen.
    static void CaptureAndRender(SShip* ship);

    SShip* Ship = nullptr;
    int32_t SphereSteps = kSteps;
    int32_t VertexCount = kVertices, TriangleCount = kTriangles;
    CloakVertex* Records = nullptr;
    IDirect3DVertexBuffer* Vertices = nullptr;
    IDirect3DIndexBuffer* Indices = nullptr;
    // The decloak measure h of the last drawing.
    float LastH = -1;

private:
    bool CreateMesh();
};
