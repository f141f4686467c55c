/*
 * Growable vertex and index buffers on top of device buffers. Reserve ties the steps together:
 * Grow makes room, replacing the device buffer when it is too small, Lock maps the whole buffer,
 * and the caller gets a pointer to the first element asked for. The lock stays open across calls
 * until Unlock or until Grow replaces the buffer, and pointers handed out earlier are dead from
 * then on.
 */
#include "basic/ddynres.h"

#include <cstring>

#include "basic/dspace.h"
#include "basic/error.h"

// Makes no device buffer; Grow does. Managed overrides dynamic, and discard counts only for a
// dynamic buffer.
DDynVertexBuffer* DDynVertexBuffer::Create(DSpace* device, int growStep, uint32_t fvf, int vertexSize, bool managed,
                                           bool dynamic, bool discard) {
    auto* h = new DDynVertexBuffer();
    h->Device = device;
    h->GrowStep = growStep;
    h->VertexFormat = fvf;
    h->VertexSize = vertexSize;
    h->Managed = managed;
    h->Dynamic = !managed && dynamic;
    h->Discard = h->Dynamic && discard;
    h->WriteOnly = h->Dynamic;
    return h;
}

// Locks a wrapper's whole buffer and records where the holder keeps the
// pointer, so that a device loss clears it.
template <class W>
static void* LockWhole(W* w, bool discard, void** holderPointer) {
    if (!w->Buffer) return nullptr;
    void* p = nullptr;
    // Offset 0 and size 0 lock the whole buffer in Direct3D; a negative result is a failure.
    if (w->Buffer->Lock(0, 0, &p, discard ? uint32_t(GFXLOCK_DISCARD) : 0u) < 0) return nullptr;
    w->LockedPointer = holderPointer;
    return p;
}

template <class W>
static void UnlockWhole(W* w) {
    if (w && w->Buffer && w->Buffer->Locked()) w->Buffer->Unlock();
    if (w) w->LockedPointer = nullptr;
}

// The count is the total wanted, not an addition. Within the capacity it can raise Used but never
// lowers it.
bool DDynVertexBuffer::Grow(int count) {
    if (count <= Capacity) {
        if (count > Used) Used = count;
        return true;
    }
    // With capacity 100 and step 50, a count of 120 gives 150, while a count of 400 gives 400.
    int cap = std::max(count, Capacity + GrowStep);
    uint32_t usage = Dynamic ? (GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY) : 0;
    IDirect3DVertexBuffer* B = Device->CreateVertexBuffer(VertexFormat, uint32_t(VertexSize), uint32_t(cap), 0, usage);
    QASSERT_AT(B, "B = DS->CreateVertexBuffer(FVF, VertexSize, bcnt, 0, usage)", __FILE__, __LINE__);
    // A discarding buffer does not carry its old vertices over, so the caller has to write them
    // again after growth.
    if (Used > 0 && !Discard) {
        if (!Lock()) {
            B->Release();
            return false;
        }
        void* dst = nullptr;
        if (B->Buffer->Lock(0, 0, &dst, 0) < 0) {
            B->Release();
            return false;
        }
        std::memcpy(dst, Locked, size_t(Used) * size_t(VertexSize));
        B->Buffer->Unlock();
    }
    // Must come while Buffer still names the old buffer, which is the one that is locked.
    Unlock();
    if (Buffer) Buffer->Release();
    Buffer = B;
    Capacity = cap;
    Used = count;
    return true;
}

bool DDynVertexBuffer::Lock() {
    if (Locked) return true;
    QASSERT(Buffer);
    Locked = LockWhole(Buffer, Discard, &Locked);
    return Locked != nullptr;
}

void* DDynVertexBuffer::Reserve(int first, int count) {
    // Grow goes first because it may swap the buffer and end the lock. With first 10, count 5 and
    // 32-byte vertices, room is made for 15 and the pointer is at byte 320.
    if (!Grow(first + count) || !Lock()) return nullptr;
    return static_cast<uint8_t*>(Locked) + size_t(first) * size_t(VertexSize);
}

void DDynVertexBuffer::Unlock() {
    if (!Locked) return;
    UnlockWhole(Buffer);
    Locked = nullptr;
}

void DDynVertexBuffer::Release() {
    // An open lock has left the address of Locked in the wrapper; this takes it back before the
    // object is deleted.
    Unlock();
    if (Buffer) Buffer->Release();
    Buffer = nullptr;
    delete this;
}

bool DDynIndexBuffer::Grow(int count) {
    if (count <= Capacity) {
        if (count > Used) Used = count;
        return true;
    }
    int cap = std::max(count, Capacity + GrowStep);
    uint32_t usage = Dynamic ? (GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY) : 0;
    IDirect3DIndexBuffer* B = Device->CreateIndexBuffer(uint32_t(cap), 0, usage);
    QASSERT_AT(B, "B = DS->CreateIndexBuffer(bcnt, 0, usage)", __FILE__, __LINE__);
    if (Used > 0 && !Discard) {
        if (!Lock()) {
            // On failure the old buffer, Capacity and Used stay as they were.
            B->Release();
            return false;
        }
        void* dst = nullptr;
        if (B->Buffer->Lock(0, 0, &dst, 0) < 0) {
            B->Release();
            return false;
        }
        std::memcpy(dst, Locked, size_t(Used) * 2);
        B->Buffer->Unlock();
    }
    Unlock();
    if (Buffer) Buffer->Release();
    Buffer = B;
    Capacity = cap;
    Used = count;
    return true;
}

bool DDynIndexBuffer::Lock() {
    if (Locked) return true;
    if (!Buffer) ReportAssertion("false", __FILE__, __LINE__);
    Locked = LockWhole(Buffer, Discard, &Locked);
    return Locked != nullptr;
}

void* DDynIndexBuffer::Reserve(int first, int count) {
    if (!Grow(first + count) || !Lock()) return nullptr;
    // An index takes 2 bytes, so first 6 gives byte 12.
    return static_cast<uint8_t*>(Locked) + size_t(first) * 2;
}

void DDynIndexBuffer::Unlock() {
    if (!Locked) return;
    UnlockWhole(Buffer);
    Locked = nullptr;
}

// Deletes the object itself, so it must have come from new and the caller's pointer is dead
// afterwards.
void DDynIndexBuffer::Release() {
    Unlock();
    if (Buffer) Buffer->Release();
    Buffer = nullptr;
    delete this;
}
