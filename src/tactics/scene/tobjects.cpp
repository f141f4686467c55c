// Shots and the scene's shot pool.
#include "tactics/scene/tobjects.h"

#include <new>

#include "tactics/scene/tscene.h"

bool TShot::Init(TScene* scene) { return InitIn(scene, scene ? scene->ShotHeap : nullptr); }

bool TShot::InitIn(SScene* scene, TShotHeap* pool) {
    if (!scene || !SEntity::Init(scene, nullptr, kShotEntityType)) return false;
    Pool = pool;
    return true;
}

int TShot::Release() {
    if (--RefCount >= 1) return RefCount;
    if (TShotHeap* pool = Pool) {
        Reset();
        pool->Push(this);
    } else {
        delete this;
    }
    return 0;
}

// A pooled shot must be indistinguishable from a fresh one: it is destroyed
// in place (children deleted, links to the scene cut) and constructed anew
// in the same memory.
void TShot::Reset() {
    this->~TShot();
    new (this) TShot();
}

TShotHeap::~TShotHeap() {
    while (TShot* s = Head) {
        Head = s->NextFree;
        delete s;
    }
    Count = 0;
}

TShot* TShotHeap::Alloc() {
    if (TShot* s = Head) {
        Head = s->NextFree;
        s->NextFree = nullptr;
        --Count;
        return s;
    }
    return new (std::nothrow) TShot();
}

void TShotHeap::Push(TShot* shot) {
    shot->NextFree = Head;
    Head = shot;
    ++Count;
}
