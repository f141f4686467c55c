// Projection and transition helpers of the views between the systems.
#include "astron/galaxy/viewmaths.h"

#include <algorithm>
#include <cmath>

#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"
#include "engine/scene/scene.h"

Matrix4 ZoomedProjection(const Matrix4& base, float zoom) {
    // The scaling comes after the projection and leaves w alone, so it enlarges about the screen
    // centre: zoom 2 moves a point from 0.25 to 0.5.
    return zoom != 1 ? MultiplyMatrix(base, ScalingMatrix(zoom, zoom, 1)) : base;
}

float TransitionFade(bool eyeWasMoving, const CamMotion& eye, bool zoomWasMoving, float zoom) {
    if (eyeWasMoving) {
        // With 0.35 s left h is 0.5 and the value 0.51. It is 0 until 0.7 s remain, then jumps to
        // nearly 1 and falls to 0.02.
        const float left = std::max(0.0f, eye.Duration - eye.Elapsed);
        const float h = 1 - left / 0.7f;
        return h > 0 ? 1 - 0.98f * std::min(1.0f, h) : 0.0f;
    }
    if (zoomWasMoving) return zoom / 50;
    return 0;
}

bool DrawingSideHead(const DSpace* device) { return device->TripleHead && (device->Head == 1 || device->Head == 3); }

bool ProjectToViewport(const DSpace* device, const Matrix4& vp, const Vector3& p, float out[3]) {
    const float x = p.x * vp.m[0][0] + p.y * vp.m[1][0] + p.z * vp.m[2][0] + vp.m[3][0];
    const float y = p.x * vp.m[0][1] + p.y * vp.m[1][1] + p.z * vp.m[2][1] + vp.m[3][1];
    const float z = p.x * vp.m[0][2] + p.y * vp.m[1][2] + p.z * vp.m[2][2] + vp.m[3][2];
    const float w = p.x * vp.m[0][3] + p.y * vp.m[1][3] + p.z * vp.m[2][3] + vp.m[3][3];
    const GfxViewport& v = device->Viewport;
    const float vw = v.Width ? float(v.Width) : float(device->Width);
    const float vh = v.Height ? float(v.Height) : float(device->Height);
    // Points at or behind the eye plane are turned away before the division by w, with depth -1 as
    // their mark.
    if (w <= 0) {
        out[0] = out[1] = 0, out[2] = -1;
        return false;
    }
    const float nx = x / w, ny = y / w, nz = z / w;
    // Pixel y grows downward, hence the flip below. Points outside the view still get their
    // coordinates; only the result tells them apart.
    out[0] = float(v.X) + (nx + 1) * 0.5f * vw;
    out[1] = float(v.Y) + (1 - ny) * 0.5f * vh;
    out[2] = nz;
    return nx >= -1 && nx <= 1 && ny >= -1 && ny <= 1 && nz >= 0 && nz <= 1;
}

void RenderWithFlares(SScene* scene, bool middleOnly) {
    if (middleOnly && DrawingSideHead(scene->DS)) return;
    // The qualified name bypasses virtual dispatch; a plain Render() would re-enter the view's
    // override, which calls this function, without end.
    scene->SScene::Render();
    if (scene->FlareSet) {
        scene->FlareSet->EyePos = scene->CamPos;
        scene->FlareSet->Render();
    }
}
