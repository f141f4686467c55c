#pragma once
// Growable holders of one dynamic (or managed) device buffer each, for the
// geometry the CPU writes every frame (2D shapes, flares, trails, star
// fields). A holder creates its buffer on the first request, grows it by at
// least its grow step when a request does not fit (keeping the used part
// unless it is in discard mode), and keeps it locked while its user fills it.
// Main thread only.

#include <cstdint>

#include "basic/render/dresource.h"

class DSpace;

class DDynVertexBuffer {
public:
    static DDynVertexBuffer* Create(DSpace* device, int growStep, uint32_t fvf, int vertexSize, bool managed,
                                    bool dynamic, bool discard);
    bool Grow(int count);
    bool Lock();
    void* Reserve(int first, int count);
    void Unlock();
    void Release();  // unlocks, drops the buffer and frees the holder

    DSpace* Device = nullptr;
    uint32_t VertexFormat = 0;
    int32_t VertexSize = 0;
    int32_t Capacity = 0;
    int32_t Used = 0;
    IDirect3DVertexBuffer* Buffer = nullptr;
    int32_t GrowStep = 0;
    bool Managed = false;
    bool Dynamic = false;
    bool Discard = false;
    bool WriteOnly = false;
    void* Locked = nullptr;
};

// 16-bit indices. Users allocate it zero-filled and set Device, GrowStep and
// the flags themselves; they unlock the buffer themselves before drawing
// (Buffer->Buffer->Unlock() and Locked = null, or Unlock()).
class DDynIndexBuffer {
public:
    bool Grow(int count);
    bool Lock();
    void* Reserve(int first, int count);
    void Unlock();
    void Release();

    DSpace* Device = nullptr;
    int32_t Capacity = 0;
    int32_t Used = 0;
    IDirect3DIndexBuffer* Buffer = nullptr;
    int32_t GrowStep = 0;
    bool Managed = false;
    bool Dynamic = false;
    bool Discard = false;
    bool WriteOnly = false;
    void* Locked = nullptr;
};
