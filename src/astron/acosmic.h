#pragma once
// The backgrounds of the 3D views as scene entities. ACosmic owns a cosmic
// item set, optionally flares of the view's flare set and a buffer of point
// stars; AGalactic is the galaxy of the galaxy view, AMistic a system's
// mist seen from outside, AStars the starry inside of that mist, ABackground
// the slowly turning sky of a star-system view and of the battle scene.
// AFog is the drifting fog of puffs around the camera that the battle scene
// adds while the current location is foggy. Main thread only.

#include <cstdint>

#include "astron/cosmic.h"
#include "engine/scene/scene.h"

class DFlare;
class DAniEfx;
class IDirect3DVertexBuffer;

enum : int32_t { ENT_GALACTIC = 31, ENT_MISTIC = 32, ENT_STARS = 33, ENT_BACKGROUND = 34, ENT_FOG = 35 };

class ACosmic : public SEntity {
public:
    // Deletes the set, releases the point buffer and the flares.
    ~ACosmic() override;
    void Update(float) override {}

    bool Init(SScene* view, int flareCount, int32_t type);
    // Writes the set in the cosmic file format.
    bool Write(CVFile* file) const { return Cosmic && Cosmic->Write(file); }
    // Draws the point stars (one point-list draw).
    void RenderPoints();
    // Places every flare of the view's flare set: x and y in [-80000,
    // 80000), z = 1000 + zRange r, sizes s0 + s1 r.
    void PlaceFlares(float zRange, float s0, float s1);
    // Fills a point buffer of n stars; `place` gives each position.
    bool MakePoints(int n, Vector3 (*place)());
    void ReleasePoints();

    CCosmic* Cosmic = nullptr;
    int32_t PointCount = 0;
    IDirect3DVertexBuffer* Stars = nullptr;
    int32_t FlareCount = 0;
    DFlare** Flares = nullptr;
    // Points drawn by the last RenderPoints (tests, statistics).
    int32_t PointsDrawn = 0;
};

// The packed colour of a point star (heat ramp, random brightness).
uint32_t PointStarColor();

class AGalactic : public ACosmic {
public:
    bool Init(SScene* view);
    void Render() override;
};

class AMistic : public ACosmic {
public:
    bool Init(SScene* view, const float palette[8]);
    void Render() override;
};

class AStars : public ACosmic {
public:
    bool Init(SScene* view, const float palette[8], int starCount);
    void Render() override;
};

class ABackground : public ACosmic {
public:
    bool Init(SScene* view, const float palette[8], int starCount);
    // Rebuilds the sky: positive counts give star patches, negative counts
    // point stars concentrated toward a band, 0 neither. Background images
    // added by the battle scene stay, after the new patches, in their order.
    bool Build(const float palette[8], int starCount);
    void Update(float dt) override;
    void Render() override;

    float Palette[8] = {};
    float Warp = 0;
    Vector3 WarpAxis{0, 0, 1};
    float SpinSpeed = 0;
    Matrix4 ItemRotation, PointRotation;
};

constexpr int kFogMaxPuffs = 100;

class AFog : public SEntity {
public:
    ~AFog() override;
    bool Init(SScene* view);
    void Update(float dt) override;
    void Render() override;

    float Density = 0;
    float Color[4] = {0, 0, 0, 0};
    int32_t PuffCount = 0;
    DAniEfx* Puffs[kFogMaxPuffs] = {};
    float Lifetime[kFogMaxPuffs] = {};
    float Age[kFogMaxPuffs] = {};
    Vector3 LastCamera{0, 0, 0};
    float SpeedFactor = 0;
};
