#pragma once
// Small services next to the device: the heat and black-body colour ramps
// (the latter read once from "universe\engine\planck.col"), saving a surface
// as an image (screenshots, frame sequences), random directions, Euler
// angle conversions, a ray test against the unit sphere, random wandering of
// values, and Bezier points.
//
// Random values come from the project's 15-bit generator, as rand() / 32768
// fractions: directions from the main sequence (Rand15) unless named
// Visual, wandering from the visual one (VisualRand15) since it only moves
// what is shown. Main thread (the ramp is read at start-up and
// only read afterwards; the random helpers share the one generator).

#include <cstdint>

#include "basic/maths/commonmath.h"
#include "platform/gfx/gfxtypes.h"

class DSpace;
class GfxSurface;

using DColor = GfxColorValue;

// The first texture stage multiplies the texture by the vertex colour, in
// colour and alpha: the state of textured, tinted quads and sprites.
void ModulateTextureStage(DSpace* ds);

// The program-wide identity matrix; set by LoadColorRamp.
extern Matrix4 IdentityMat;

// The black-body ramp: exactly 18,000 bytes, 1,500 entries of red, green and
// blue as little-endian 32-bit floats, entry i for the value i / 1000.
constexpr uint32_t PLANCK_ENTRIES = 1500;
constexpr uint32_t PLANCK_FILE_SIZE = PLANCK_ENTRIES * 12;

// Sets the identity matrix and reads the ramp through the virtual disk.
// False when the file is missing or shorter than 18,000 bytes (logged); the
// ramp is then empty and PlanckColor gives opaque black.
bool LoadColorRamp();
// Frees the ramp (shutdown and tests).
void FreeColorRamp();

DColor PlanckColor(float value);
DColor HeatToColor(float heat);
// heat > 0: the ramp colour of x * heat (PlanckColor when blackBody, else
// HeatToColor); otherwise the base colour with red, green and blue times x.
DColor HeatOrScaledColor(const DColor& base, float x, float heat, bool blackBody);

// Saves the rectangle (or the whole surface) of a render target, a
// system-memory surface or the device's scene target as a 24-bit image. The
// kind is the first of ".bmp", ".dib", ".dds", ".jpg" found anywhere in the
// file name, in that order (a DIB is written as a BMP file, a DDS as an
// uncompressed 24-bit DDS); a name with none of them saves nothing and
// returns false. Device failures are DirectX failure boxes; a file that
// cannot be written is logged and gives false.
bool SaveSurfaceToFile(DSpace* device, GfxSurface* surface, const GfxRect* rect, const char* fileName);
// Drops the cached screenshot surface.
void FreeScreenshotSurface();

Vector3 RandomUnitVector();
// The same from the visual sequence, for sparks, particles and other looks
// that must not move the main sequence a saved battle carries.
Vector3 VisualRandomUnitVector();
// A unit vector perpendicular to v (v not zero).
Vector3 RandomPerpendicular(const Vector3& v);

// Rotation by the Euler angles (pitch about x, yaw about y, roll about z)
// with the position as fourth row; the third row is the forward direction.
void EulerToMatrix(Matrix4* out, const Vector3& position, const Vector3& angles);
// The angles of a rotation matrix (the inverse of EulerToMatrix for pitch
// within +-90 degrees).
void DirectionToAngles(Vector3* angles, const Matrix4& m);

// The ray point + s * direction, carried into the unit sphere's space by the
// matrix: false when the point lies inside the sphere or the ray's line
// misses it; otherwise true with the far and near parameters s.
bool SphereOcclusionTest(const Matrix4& m, const Vector3& point, const Vector3& direction, float* farS,
                         float* nearS);

// Moves value toward target at speed per second; on passing it, picks a new
// target in [low, high) (alternate: low and high in turn) and a new speed in
// [speedLow, speedHigh) x (high - low). A speed of 0 starts the wandering
// (with randomStart the value first jumps to a random point of [low, high)).
void WanderValue(float& value, float& target, float& speed, float dt, float low, float high, float speedLow,
                 float speedHigh, bool alternate, bool randomStart);
void WanderVector(Vector3& value, Vector3& target, Vector3& speed, float dt, float low, float high,
                  float speedLow, float speedHigh);
// The new goal of a wandering camera motion (CamMotion::Wander): a random
// point of the cube [low, high)^3 and the time to reach it from `from` at a
// speed in [speedLow, speedHigh) x (high - low).
void WanderPick(const Vector3& from, float low, float high, float speedLow, float speedHigh, Vector3* goal,
                float* duration);

constexpr int BEZIER_MAX_POINTS = 20;
// De Casteljau's point at t of the first min(count, 20) control points (the
// zero vector for none).
void BezierPoint(Vector3* out, const Vector3* points, float t, int count);
