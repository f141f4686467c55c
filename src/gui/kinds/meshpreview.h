#pragma once
// MeshPreview: one mesh turning slowly inside a rectangle of the 2D
// interface. A small scene of its own holds the mesh entity, centred on the
// origin; a camera looks at it from a fixed direction through a 20 degree
// lens; a directional light shared by all previews lights it; the preview
// draws into its own viewport after clearing depth. When a clip rectangle
// hides part of the preview, the projection is widened so that the visible
// part shows exactly what the unclipped preview shows there.
//
// The owner sets the rectangle (GUI units) every frame, then calls Update
// and Render. Main thread only.

#include <memory>

#include "basic/maths/commonmath.h"
#include "platform/gfx/gfxtypes.h"

class DLight;
class DMesh;
class DSpace;
class SMesh;
class SScene;

class MeshPreview {
public:
    MeshPreview();
    ~MeshPreview();
    MeshPreview(const MeshPreview&) = delete;
    MeshPreview& operator=(const MeshPreview&) = delete;

    bool Init(DSpace* device);
    // True at once for the mesh already shown (its spin is kept); false for
    // null or when the entity cannot be made.
    bool SetMesh(DMesh* mesh);
    void DeleteEntity();
    void Update(float dt, const GfxViewport* clip);
    void Render(const GfxViewport* clip);

    // The projection Update computed (tests compare it).
    const Matrix4& ProjectionMatrix() const;
    // The accumulated spin about the vertical axis, in degrees.
    float SpinDegrees() const { return spinDegrees; }

    DSpace* device = nullptr;
    float x = 0, y = 0, width = 0, height = 0;
    float spinRate = 30.0f;
    Vector3 lightDir{-1.0f, -0.5f, 1.0f};
    float cameraDistance = 0;
    Vector3 cameraDir{0, 0, 0};
    int renderMode = 0;
    uint8_t distanceInRadii = 0;
    SMesh* entity = nullptr;
    std::unique_ptr<SScene> scene;
    Matrix4 centring = IdentityMatrix();
    Matrix4 spin = IdentityMatrix();
    float spinDegrees = 0;

    // The light shared by every preview: made by the first Init, freed
    // when the last preview goes.
    static DLight* SharedLight;
    static int SharedLightUsers;

private:
    static bool IntersectRect(GfxViewport* out, const GfxViewport& a, const GfxViewport& b);
    bool usesLight_ = false;
};

// Left-handed perspective projection with a vertical field of view.
Matrix4 PreviewPerspective(float fovY, float aspect, float zn, float zf);
