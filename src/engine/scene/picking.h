#pragma once
// Picking: hit tests between rays, points and entities through intersector
// objects. An intersector belongs to one entity (which holds and deletes it)
// and sits in its scene's intersector list; it answers whether a point lies
// inside its volume, where a ray enters it and whether two volumes overlap.
// The one volume kind is the ellipsoid given by a matrix (SSphericIsect):
// ships use the ellipsoid inside their bounding box, shields their bubble.
// SScene::IntersectShips asks every ship's intersector for the nearest hit.
//
// An intersector saves itself as a 141-byte little-endian record: random
// depth (1 byte), centre (3 floats), volume-to-world and world-to-volume
// matrices (16 floats each, row by row). Load reads it back and fails on a
// short file without reading past its end.
// Main thread only.

#include <cstdint>

#include "basic/maths/commonmath.h"

class SScene;
class SEntity;
class CVFile;

constexpr uint32_t kIntersectorRecordSize = 141;

class SIntersector {
public:
    SIntersector() = default;
    // Clears the entity's link (when it still points here) and leaves the
    // scene's list.
    virtual ~SIntersector();
    SIntersector(const SIntersector&) = delete;
    SIntersector& operator=(const SIntersector&) = delete;

    virtual bool Contains(const Vector3&) { return false; }
    virtual bool IntersectRay(const Vector3&, const Vector3&, float*) { return false; }
    virtual bool Overlaps(SIntersector* other);
    virtual bool Load(CVFile* file, SEntity* entity);
    virtual bool Save(CVFile* file);

    // Links into the entity's scene and to the entity both ways.
    void Link(SEntity* entity);

    SScene* Scene = nullptr;
    SIntersector* Prev = nullptr;
    SIntersector* Next = nullptr;
    SEntity* Entity = nullptr;
    int32_t Active = 0;
    uint8_t RandomDepth = 0;
    Vector3 Centre;
};

class SSphericIsect : public SIntersector {
public:
    bool Init(SEntity* entity);
    bool Contains(const Vector3& point) override;
    bool IntersectRay(const Vector3& origin, const Vector3& direction, float* distance) override;
    bool Load(CVFile* file, SEntity* entity) override;
    bool Save(CVFile* file) override;
    // Volume-to-world from the matrix and its inverse (tests and owners that
    // place the volume once).
    void SetVolume(const Matrix4& volumeToWorld);

    Matrix4 VolumeToWorld;
    Matrix4 WorldToVolume;
};
