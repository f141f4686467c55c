/*
 * Shows a single spinning mesh through a private scene drawn into a part of the screen. Init
 * prepares the scene and joins the shared light, SetMesh swaps the entity, Update computes spin,
 * camera and projection, and Render maps the rectangle to pixels and draws. Update and Render must
 * get the same rectangle and clip, because the projection is fitted to the viewport Render will
 * set. Each Update also writes its own direction into the shared light, so a preview should be
 * rendered before the next one updates.
 */
#include "gui/kinds/meshpreview.h"

#include <algorithm>
#include <cmath>

#include "basic/render/dspace.h"
#include "engine/scene/scene.h"
#include "engine/scene/smesh.h"

DLight* MeshPreview::SharedLight = nullptr;
int MeshPreview::SharedLightUsers = 0;

Matrix4 PreviewPerspective(float fov, float aspect, float zn, float zf) { return PerspectiveLH(fov, aspect, zn, zf); }

MeshPreview::MeshPreview() = default;

// The entity was initialised with a pointer to the scene, so it is released before the scene goes.
MeshPreview::~MeshPreview() {
    DeleteEntity();
    scene.reset();
    // Only a preview that Init counted gives up a share, so one that found no light cannot free it
    // for the others.
    if (usesLight_ && --SharedLightUsers == 0) {
        delete SharedLight;
        SharedLight = nullptr;
    }
}

// Call once per preview: each call that finds or makes a light adds a user, while the destructor
// removes one.
bool MeshPreview::Init(DSpace* dev) {
    device = dev;
    if (!SharedLight && dev && dev->Device) {
        SharedLight = DLight::Create(dev);
        if (!SharedLight) return false;
        GfxLight& l = SharedLight->Light;
        l.Type = GFXLIGHT_DIRECTIONAL;
        l.Diffuse = GfxColorValue{0.4f, 0.4f, 0.4f, 1};
        l.Specular = GfxColorValue{0.3f, 0.3f, 0.3f, 1};
        l.Ambient = GfxColorValue{0.6f, 0.6f, 0.6f, 1};
    }
    if (SharedLight) {
        usesLight_ = true;
        ++SharedLightUsers;
    }
    spinRate = 30.0f;
    lightDir = Vector3{-1.0f, -0.5f, 1.0f};
    // Without a device (a window only loaded, never drawn) there is no
    // scene to show a mesh in; the preview then shows nothing.
    if (!dev) return true;
    scene = std::make_unique<SScene>();
    return scene->Init(nullptr, dev, false) && scene->Prepare();
}

void MeshPreview::DeleteEntity() {
    if (entity) entity->Release();
    entity = nullptr;
}

// Null clears the preview. A different mesh starts again at zero spin, and a failed one leaves
// nothing shown.
bool MeshPreview::SetMesh(DMesh* mesh) {
    if (entity && mesh && entity->Mesh == mesh) return true;
    DeleteEntity();
    if (!mesh || !scene) return false;
    auto* e = new SMesh();
    if (!e->Init(scene.get(), mesh, nullptr, 10) || !e->PrepareTree()) {
        e->Release();
        return false;
    }
    e->GlowScale = 0;
    e->Glow = 0;
    entity = e;
    // Row 3 of BoxMat holds the box centre: a centre at (2, 0, 5) gives a shift of (-2, 0, -5).
    centring = TranslationMatrix(-e->BoxMat.m[3][0], -e->BoxMat.m[3][1], -e->BoxMat.m[3][2]);
    spin = IdentityMatrix();
    spinDegrees = 0;
    return true;
}

const Matrix4& MeshPreview::ProjectionMatrix() const {
    static const Matrix4 kNone = IdentityMatrix();
    return scene ? scene->Projection : kNone;
}

void MeshPreview::Update(float dt, const GfxViewport* clip) {
    if (!entity || !scene) return;
    float step = spinRate * dt;
    // The angle wraps, so 350 + 15 becomes 5; the matrix takes only the step, in radians.
    spinDegrees = std::fmod(spinDegrees + step, 360.0f);
    spin = MultiplyMatrix(spin, RotationYMatrix(step * 3.14159265f / 180.0f));
    // Centring comes first, so the mesh turns about its own middle instead of circling the origin.
    entity->Local = MultiplyMatrix(centring, spin);
    entity->Dirty = 1;
    if (SharedLight) {
        Vector3 d = NormalizedVector(lightDir);
        SharedLight->Light.Direction = GfxVector3{d.x, d.y, d.z};
        SharedLight->Apply();
    }
    scene->Update(dt);
    // With distanceInRadii set the distance counts box reaches: 3 with a reach of 20 puts the eye
    // 60 units away. The owner must set cameraDir and cameraDistance, as both start at zero.
    float dist = cameraDistance * (distanceInRadii ? entity->BoxReach : 1.0f);
    Vector3 eye = VectorScale(NormalizedVector(cameraDir), dist);
    scene->CamPos = eye;
    scene->View = LookAtMatrix(eye, Vector3{0, 0, 0}, Vector3{0, 1, 0}, 0);
    float aspect = height > 0 ? width / height : 1.0f;
    Matrix4 proj = PreviewPerspective(0.349066f, aspect, 1.0f, 100000.0f);
    if (clip) {
        GfxViewport own{uint32_t(std::max(0.0f, std::round(x))), uint32_t(std::max(0.0f, std::round(y))),
                        uint32_t(std::max(0.0f, std::round(width))), uint32_t(std::max(0.0f, std::round(height))), 0, 1};
        GfxViewport vis;
        if (IntersectRect(&vis, own, *clip) && vis.Width > 0 && vis.Height > 0 && width > 0 && height > 0) {
            // The visible part's place in the preview's clip space, widened
            // back to the full [-1, 1] so the image keeps its size.
            float W = float(own.Width), H = float(own.Height), vw = float(vis.Width), vh = float(vis.Height);
            // If only the left half of a 200-wide preview is visible, cx = -1 + 100 / 200 = -0.5
            // and the scale is 200 / 100 = 2, which takes [-1, 0] to [-1, 1].
            float cx = -1.0f + (2.0f * (float(vis.X) - float(own.X)) + vw) / W;
            float cy = 1.0f - (2.0f * (float(vis.Y) - float(own.Y)) + vh) / H;
            Matrix4 fit = MultiplyMatrix(TranslationMatrix(-cx, -cy, 0), ScalingMatrix(W / vw, H / vh, 1));
            proj = MultiplyMatrix(proj, fit);
        }
    }
    scene->Projection = proj;
}

// Sums are taken in 64 bits so that X + Width cannot wrap. Rectangles that merely touch count as
// apart, and out is then left unwritten.
bool MeshPreview::IntersectRect(GfxViewport* out, const GfxViewport& a, const GfxViewport& b) {
    int64_t x1 = std::max<int64_t>(a.X, b.X), y1 = std::max<int64_t>(a.Y, b.Y);
    int64_t x2 = std::min<int64_t>(int64_t(a.X) + a.Width, int64_t(b.X) + b.Width);
    int64_t y2 = std::min<int64_t>(int64_t(a.Y) + a.Height, int64_t(b.Y) + b.Height);
    if (x2 <= x1 || y2 <= y1) return false;
    *out = GfxViewport{uint32_t(x1), uint32_t(y1), uint32_t(x2 - x1), uint32_t(y2 - y1), 0, 1};
    return true;
}

void MeshPreview::Render(const GfxViewport* clip) {
    if (!entity || !scene || width == 0 || height == 0 || !device || !device->Device) return;
    GfxViewport own{uint32_t(std::max(0.0f, std::round(x))), uint32_t(std::max(0.0f, std::round(y))),
                    uint32_t(std::max(0.0f, std::round(width))), uint32_t(std::max(0.0f, std::round(height))), 0, 1};
    GfxViewport vis = own;
    if (clip && !IntersectRect(&vis, own, *clip)) return;
    if (vis.Width < 2 || vis.Height < 2) return;
    GfxViewport px;
    // Both edges are mapped and rounded, and the size is their difference: at scale 1.5 and no
    // offset, X 11 and width 5 give edges 17 and 24, so 7 pixels.
    float x1 = float(vis.X) * device->ScaleX + device->OffsetX, y1 = float(vis.Y) * device->ScaleY + device->OffsetY;
    float x2 = float(vis.X + vis.Width) * device->ScaleX + device->OffsetX;
    float y2 = float(vis.Y + vis.Height) * device->ScaleY + device->OffsetY;
    px.X = uint32_t(std::max(0.0f, std::round(x1)));
    px.Y = uint32_t(std::max(0.0f, std::round(y1)));
    px.Width = uint32_t(std::max(1.0f, std::round(x2) - float(px.X)));
    px.Height = uint32_t(std::max(1.0f, std::round(y2) - float(px.Y)));
    px.MinZ = 0, px.MaxZ = 1;
    GfxDevice* d = device->Device;
    device->SetViewport(px);
    // Depth left by earlier drawing would otherwise hide parts of the mesh.
    device->ClearDepth();
    if (renderMode == 1) {
        d->SetRenderState(GFXRS_FILLMODE, GFXFILL_WIREFRAME);
        device->DisableTextureStage(0);
        entity->CullBack = entity->Lighting = entity->Lit = 0;
    } else {
        entity->CullBack = entity->Lighting = entity->Lit = 1;
        if (SharedLight) SharedLight->Enable(true);
    }
    scene->Render();
    // Light, fill mode and viewport are put back so that later drawing does not inherit them.
    if (SharedLight) SharedLight->Enable(false);
    d->SetRenderState(GFXRS_FILLMODE, GFXFILL_SOLID);
    device->SetViewport(device->Viewport);
}
