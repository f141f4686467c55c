#pragma once
// What the views between the systems share: their left-handed projection
// and the transition value the world view reads as its zoom frame size.

#include "basic/maths/commonmath.h"
#include "engine/camera/camerarig.h"

class DSpace;
class SScene;

// A projection (PerspectiveLH of the maths) followed by a screen scaling
// (zoom, zoom, 1).
Matrix4 ZoomedProjection(const Matrix4& base, float zoom);

// The transition value of a view whose eye and zoom motions have just been
// advanced; the flags say which of them was moving when the update began
// (so that the last step of a move still counts): during the last 0.7 s of
// an eye move 1 - 0.98 h with h = 1 - (time left) / 0.7 (0.02 on arrival),
// 0 before; while only the zoom moves zoom / 50; otherwise 0.
float TransitionFade(bool eyeWasMoving, const CamMotion& eye, bool zoomWasMoving, float zoom);

// True while the device draws the left or right part of a three-screen
// display (the galaxy and nebula views draw only the middle one).
bool DrawingSideHead(const DSpace* device);

// The scene's render, then its flare set from the camera position;
// nothing on a side head of a three-screen display when `middleOnly`.
void RenderWithFlares(SScene* scene, bool middleOnly);

// Projects a world point through view x projection into the device's
// viewport: pixel x, pixel y and depth; true when it lies inside the view
// on all three axes.
bool ProjectToViewport(const DSpace* device, const Matrix4& viewProjection, const Vector3& p, float out[3]);
