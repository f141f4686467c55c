/*
 * Implements both growable holders with shared templates; the vertex and index versions differ
 * mainly in element size and in how they create a buffer. Reserve is the usual path: it grows the
 * buffer if needed, locks it and returns the address of the first requested element. A holder's
 * Buffer is a wrapper whose own Buffer is the device buffer, and while locked the wrapper keeps
 * the address of the holder's Locked field. A pointer from Reserve lasts until Unlock, a device
 * loss or a growing Reserve.
 */
#include "basic/render/ddynres.h"

#include <cstring>

#include "basic/render/dspace.h"
#include "basic/core/error.h"

DDynVertexBuffer* DDynVertexBuffer::Create(DSpace* device, int growStep, uint32_t fvf, int vertexSize, bool managed,
                                           bool dynamic, bool discard) {
    auto* h = new DDynVertexBuffer();
    h->Device = device;
    h->GrowStep = growStep;
    h->VertexFormat = fvf;
    h->VertexSize = vertexSize;
    h->Managed = managed;
    // Managed wins over dynamic, and discard needs dynamic: with all three passed as true, just
    // Managed ends up set.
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
    if (w->Buffer->Lock(0, 0, &p, discard ? uint32_t(GFXLOCK_DISCARD) : 0u) < 0) return nullptr;
    w->LockedPointer = holderPointer;
    return p;
}

// Accepts a null wrapper, one whose device buffer was lost and one already unlocked directly.
template <class W>
static void UnlockWhole(W* w) {
    if (w && w->Buffer && w->Buffer->Locked()) w->Buffer->Unlock();
    if (w) w->LockedPointer = nullptr;
}

// Makes room for count elements of elementSize bytes: a new buffer of at
// least the grow step more, made by create(capacity, usage), receives the
// used part unless the holder discards; the old buffer is dropped.
template <class H, class Create>
static bool GrowHolder(H* h, int count, size_t elementSize, Create create) {
    if (count <= h->Capacity) {
        // Used is a high-water mark: a smaller request does not lower it, so a later growth still
        // copies the earlier elements.
        if (count > h->Used) h->Used = count;
        return true;
    }
    // With capacity 100 and step 50, a request for 120 gives 150 and one for 400 gives 400.
    int cap = std::max(count, h->Capacity + h->GrowStep);
    uint32_t usage = h->Dynamic ? (GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY) : 0;
    auto* B = create(uint32_t(cap), usage);
    if (h->Used > 0 && !h->Discard) {
        if (!h->Lock()) {
            B->Release();
            return false;
        }
        void* dst = nullptr;
        if (B->Buffer->Lock(0, 0, &dst, 0) < 0) {
            B->Release();
            return false;
        }
        std::memcpy(dst, h->Locked, size_t(h->Used) * elementSize);
        B->Buffer->Unlock();
    }
    // Unlock works through h->Buffer, so it must run before the switch; clearing Locked makes the
    // next Lock map the new buffer.
    h->Unlock();
    if (h->Buffer) h->Buffer->Release();
    h->Buffer = B;
    h->Capacity = cap;
    h->Used = count;
    return true;
}

template <class H>
static void UnlockHolder(H* h) {
    if (!h->Locked) return;
    UnlockWhole(h->Buffer);
    h->Locked = nullptr;
}

// Unlocks, drops the buffer and frees the holder.
template <class H>
static void ReleaseHolder(H* h) {
    h->Unlock();
    if (h->Buffer) h->Buffer->Release();
    h->Buffer = nullptr;
    delete h;
}

bool DDynVertexBuffer::Grow(int count) {
    return GrowHolder(this, count, size_t(VertexSize), [this](uint32_t cap, uint32_t usage) {
        IDirect3DVertexBuffer* B = Device->CreateVertexBuffer(VertexFormat, uint32_t(VertexSize), cap, 0, usage);
        QASSERT_AT(B, "B = DS->CreateVertexBuffer(FVF, VertexSize, bcnt, 0, usage)", __FILE__, __LINE__);
        return B;
    });
}

bool DDynVertexBuffer::Lock() {
    // An already locked holder keeps its pointer, so repeated Reserve calls that fit do not
    // discard what earlier ones wrote.
    if (Locked) return true;
    QASSERT(Buffer);
    Locked = LockWhole(Buffer, Discard, &Locked);
    return Locked != nullptr;
}

void* DDynVertexBuffer::Reserve(int first, int count) {
    // Grow comes first because it may replace the buffer. With 20-byte vertices, Reserve(10, 5)
    // needs room for 15 and returns the start plus 200 bytes.
    if (!Grow(first + count) || !Lock()) return nullptr;
    return static_cast<uint8_t*>(Locked) + size_t(first) * size_t(VertexSize);
}

void DDynVertexBuffer::Unlock() { UnlockHolder(this); }

void DDynVertexBuffer::Release() { ReleaseHolder(this); }

bool DDynIndexBuffer::Grow(int count) {
    return GrowHolder(this, count, 2, [this](uint32_t cap, uint32_t usage) {
        IDirect3DIndexBuffer* B = Device->CreateIndexBuffer(cap, 0, usage);
        QASSERT_AT(B, "B = DS->CreateIndexBuffer(bcnt, 0, usage)", __FILE__, __LINE__);
        return B;
    });
}

bool DDynIndexBuffer::Lock() {
    if (Locked) return true;
    if (!Buffer) ReportAssertion("false", __FILE__, __LINE__);
    Locked = LockWhole(Buffer, Discard, &Locked);
    return Locked != nullptr;
}

void* DDynIndexBuffer::Reserve(int first, int count) {
    if (!Grow(first + count) || !Lock()) return nullptr;
    return static_cast<uint8_t*>(Locked) + size_t(first) * 2;
}

void DDynIndexBuffer::Unlock() { UnlockHolder(this); }

void DDynIndexBuffer::Release() { ReleaseHolder(this); }
