#pragma once
// Room view: drawing the battle and its camera controller.
//
// The battle scene's drawing (trender.cpp) paints one view of the battle in
// layers: the star-system view as the backdrop, seen from a camera that
// stands at the battle location's place in the system; then fog or the
// procedural background; the battle's own entities; the scene's flares,
// the screen-wide image effects and the 2D overlay. It can render into an
// off-screen frame of a given size (the multiplayer screens' panel).
//
// The camera controller (tcamera.cpp) turns the scene's camera rig, the
// looked-at, followed and focused ships and the relative camera points into
// the render camera of every step, keeps the eye out of ships and inside
// the playing field, and runs the automatic cinematic camera.
//
// Both are member functions of TScene (tactics/scene/tscene.h); this header
// holds what the room offers besides them. Main thread only.

#include <cstdint>

#include "basic/maths/commonmath.h"

class AFog;
class SScene;

// Makes the fog entity of a foggy battle in the scene; null when it cannot
// be made (that frame's drawing then ends early and the next one tries
// again). The default makes an AFog; tests install their own to fail.
using TFogMaker = AFog* (*)(SScene* scene);
void SetBattleFogMaker(TFogMaker maker);  // null restores the default

// A colour component as a byte: round(255 x c) held in 0..255.
uint32_t ColourComponentByte(float c);
// An RGBA colour as a device colour (0xAARRGGBB), each component as above.
uint32_t ColourToDevice(const float rgba[4]);

// Where a camera chasing a ship should stand: the look point 2000 units
// ahead of the ship along its velocity (its position when it does not move)
// and the eye 3500 units from the ship along a random direction turned away
// from the reference point.
void ChasePosition(const Vector3& shipPos, const Vector3& shipVelocity, const Vector3& reference, Vector3* eye,
                   Vector3* lookPoint);
