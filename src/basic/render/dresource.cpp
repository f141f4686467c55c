/*
 * Keeps device objects usable across a device loss and provides an ordered list for cached items.
 * Objects sensitive to a reset link themselves into a global list on construction and leave it on
 * destruction. A buffer wrapper outlives its device buffer: OnLost drops the buffer, and OnReset
 * makes a new one from the saved description, so pointers to the wrapper stay valid. Cache items
 * know their owning list, which lets them move between lists and unlink themselves when destroyed.
 */
#include "basic/render/dresource.h"

#include "basic/render/dspace.h"
#include "basic/core/error.h"

DDeviceResetSensitive* DDeviceResetSensitive::Head = nullptr;
DDeviceResetSensitive* DDeviceResetSensitive::Tail = nullptr;
bool DDeviceResetSensitive::ListChanged = false;

// Joins at the tail, so the list runs in order of construction.
DDeviceResetSensitive::DDeviceResetSensitive() {
    ResetPrev = Tail;
    if (Tail) Tail->ResetNext = this;
    else Head = this;
    Tail = this;
}

DDeviceResetSensitive::~DDeviceResetSensitive() {
    // Head and Tail change only if they point at this object, so one that is not linked leaves the
    // list alone.
    if (ResetPrev) ResetPrev->ResetNext = ResetNext;
    else if (Head == this) Head = ResetNext;
    if (ResetNext) ResetNext->ResetPrev = ResetPrev;
    else if (Tail == this) Tail = ResetPrev;
    ResetPrev = ResetNext = nullptr;
    ListChanged = true;
}

int DDeviceResetSensitive::Count() {
    int n = 0;
    for (DDeviceResetSensitive* o = Head; o; o = o->ResetNext) ++n;
    return n;
}

// ---- buffer wrappers ------------------------------------------------------------

static DBufferDesc DescOf(GfxBuffer* b) {
    DBufferDesc d{};
    d.Format = b->IsIndex() ? 101 : 100;
    d.Type = b->IsIndex() ? 3 : 2;
    d.Usage = b->Usage();
    d.Pool = b->Pool();
    d.Size = b->Size();
    d.FVF = b->Fvf();
    return d;
}

// The description is copied now because OnReset needs it when the device buffer no longer exists.
DDeviceBuffer::DDeviceBuffer(DSpace* device, GfxBuffer* buffer)
    : Device(device), Desc(DescOf(buffer)), Buffer(buffer) {}

DDeviceBuffer::~DDeviceBuffer() {
    // Clears the holder's pointer first, so that it does not go on pointing into released memory.
    if (LockedPointer) *LockedPointer = nullptr;
    if (Buffer) {
        if (Buffer->Locked()) Buffer->Unlock();
        Buffer->Release();
    }
}

void DDeviceBuffer::OnLost() {
    // Only default-pool buffers are dropped on a loss. The null Buffer left behind makes LockWhole
    // fail and tells OnReset to recreate it.
    if (Desc.Pool != GFXPOOL_DEFAULT || !Buffer) return;
    if (LockedPointer) *LockedPointer = nullptr;
    LockedPointer = nullptr;
    if (Buffer->Locked()) Buffer->Unlock();
    Buffer->Release();
    Buffer = nullptr;
}

int DDeviceBuffer::Release() {
    // The count is held in a local because the members are gone after delete this.
    int r = --Refs;
    if (r < 1) delete this;
    return r;
}

void IDirect3DVertexBuffer::OnReset() {
    if (Desc.Pool != GFXPOOL_DEFAULT || Buffer) return;
    GfxResult hr = Device->Device->CreateVertexBuffer(Desc.Size, Desc.Usage, Desc.FVF, GFXPOOL_DEFAULT, &Buffer);
    DS_CHECK(hr, "Device->CreateVertexBuffer(Desc.Size, Desc.Usage, Desc.FVF, D3DPOOL_DEFAULT, &Buffer, NULL)");
}

void IDirect3DIndexBuffer::OnReset() {
    if (Desc.Pool != GFXPOOL_DEFAULT || Buffer) return;
    GfxResult hr = Device->Device->CreateIndexBuffer(Desc.Size, Desc.Usage, GFXPOOL_DEFAULT, &Buffer);
    DS_CHECK(hr, "Device->CreateIndexBuffer(Desc.Size, Desc.Usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &Buffer, NULL)");
}

// ---- cache lists -----------------------------------------------------------------

DCacheItem::~DCacheItem() {
    if (CacheOwner) CacheOwner->Remove(this);
}

void DCacheList::Append(DCacheItem* item) {
    // Must come before Last is read: if the item is already last here, it would otherwise be
    // linked to itself.
    if (item->CacheOwner) item->CacheOwner->Remove(item);
    item->CachePrev = Last;
    item->CacheNext = nullptr;
    if (Last) Last->CacheNext = item;
    else First = item;
    Last = item;
    item->CacheOwner = this;
}

void DCacheList::Remove(DCacheItem* item) {
    // An item in no list has null links, and unlinking it anyway would set First and Last to null
    // and lose the whole list.
    if (item->CacheOwner != this) return;
    if (item->CachePrev) item->CachePrev->CacheNext = item->CacheNext;
    else First = item->CacheNext;
    if (item->CacheNext) item->CacheNext->CachePrev = item->CachePrev;
    else Last = item->CachePrev;
    item->CachePrev = item->CacheNext = nullptr;
    item->CacheOwner = nullptr;
}

void DCacheList::MoveToEnd(DCacheItem* item) {
    if (Last == item) return;
    Remove(item);
    Append(item);
}

int DCacheList::Count() const {
    int n = 0;
    for (DCacheItem* i = First; i; i = i->CacheNext) ++n;
    return n;
}
