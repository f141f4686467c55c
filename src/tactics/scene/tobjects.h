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

// The shot itself (TShot, entity type 112) lives with the weapons.
#include "tactics/weapons/tshot.h"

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
