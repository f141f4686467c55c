#pragma once
// Shots in flight and the scene's shot pool. A shot (TShot) is a scene
// entity allocated zero-filled; when its last reference goes it is reset
// and pushed onto its scene's pool (TShotHeap), which hands out the most
// recently returned shot first and allocates a fresh one only when empty.
// The pool deletes the shots it holds when the scene goes.
#include <cstdint>

#include "engine/scene/scene.h"

class TScene;
class TShotHeap;

constexpr int32_t kShotEntityType = 112;

class TShot final : public SEntity {
public:
    TShot() = default;
    ~TShot() override;

    // Links the shot into the battle scene (entity type 112); released, it
    // goes back to the scene's pool.
    bool Init(TScene* scene);
    // The same for any scene with the pool its released shots go to (null:
    // they are deleted).
    bool InitIn(SScene* scene, TShotHeap* pool);
    // The last reference: back to the scene's pool, or deleted when the
    // shot belongs to no scene.
    int Release() override;
    // Back to the state of a fresh shot (children list empty), before it
    // goes into a pool.
    void Reset();

    TShotHeap* Pool = nullptr;  // where it goes when released
    TShot* NextFree = nullptr;  // link while in a pool
};

class TShotHeap {
public:
    TShotHeap() = default;
    ~TShotHeap();  // deletes the pooled shots
    TShotHeap(const TShotHeap&) = delete;
    TShotHeap& operator=(const TShotHeap&) = delete;

    // The most recently returned shot, or a fresh zero-filled one; null
    // only when memory runs out.
    TShot* Alloc();
    // Pushes a reset shot onto the front of the pool.
    void Push(TShot* shot);

    TShot* Head = nullptr;
    int32_t Count = 0;
};
