#pragma once
// Device resources that must survive a device reset, the device's vertex and
// index buffer wrappers, and the cache entries (textures, meshes) whose memory
// the device trims and reclaims when video memory runs out.
//
// Every object that owns resources of the device's default pool derives from
// DDeviceResetSensitive and sits in one global list; DSpace::Reset walks it:
// OnLost on all, the device resets, OnReset on all, then OnRestore on each
// not yet restored, the walk starting again from the head whenever an object
// is destroyed during it. Main thread only.

#include <cstdint>

#include "platform/gfx/gfxdevice.h"

class DSpace;

class DDeviceResetSensitive {
public:
    DDeviceResetSensitive();  // appends to the global list
    virtual ~DDeviceResetSensitive();  // unlinks and sets the list-changed flag
    DDeviceResetSensitive(const DDeviceResetSensitive&) = delete;
    DDeviceResetSensitive& operator=(const DDeviceResetSensitive&) = delete;

    virtual void OnLost() {}     // release default-pool resources
    virtual void OnReset() {}    // re-create them
    virtual void OnRestore() {}  // refill contents once every object has its resources again
    // The device is being destroyed: objects made for that device for the
    // program's lifetime drop themselves here (the device still works).
    virtual void OnDeviceDestroyed(DSpace* /*device*/) {}

    DDeviceResetSensitive* ResetPrev = nullptr;
    DDeviceResetSensitive* ResetNext = nullptr;
    bool ResetDone = false;

    static DDeviceResetSensitive* Head;
    static DDeviceResetSensitive* Tail;
    static bool ListChanged;
    static int Count();
};

// Description of a device buffer, kept to re-create it after a reset.
struct DBufferDesc {
    uint32_t Format;  // 101 = 16-bit indices, 100 = vertex data
    uint32_t Type;    // 2 = vertex buffer, 3 = index buffer
    uint32_t Usage;
    uint32_t Pool;
    uint32_t Size;
    uint32_t FVF;
};

// Reference-counted wrapper of one device buffer; a default-pool buffer is
// dropped on loss and re-created (empty) after the reset by the derived
// vertex or index wrapper.
class DDeviceBuffer : public DDeviceResetSensitive {
public:
    DDeviceBuffer(DSpace* device, GfxBuffer* buffer);
    ~DDeviceBuffer() override;
    void OnLost() override;
    // Gives up one share; the wrapper deletes itself below 1.
    int Release();
    int AddRef() { return ++Refs; }

    DSpace* Device;
    DBufferDesc Desc;
    GfxBuffer* Buffer;
    int Refs = 1;
    // Where a holder keeps the pointer of an open lock: cleared when the
    // buffer goes away with the device, so no stale pointer survives a reset.
    void** LockedPointer = nullptr;
};

class IDirect3DVertexBuffer : public DDeviceBuffer {
public:
    using DDeviceBuffer::DDeviceBuffer;
    void OnReset() override;
};

class IDirect3DIndexBuffer : public DDeviceBuffer {
public:
    using DDeviceBuffer::DDeviceBuffer;
    void OnReset() override;
};

// An entry of the device's texture or mesh cache (DTexture and DMesh derive
// from it). The cache list runs from the least to the most recently used.
class DCacheItem {
public:
    virtual ~DCacheItem();  // leaves its list
    virtual int32_t CacheReferences() const = 0;
    // Bytes counted against the cache budget: a mesh's memory figure, a
    // texture's loaded bytes.
    virtual uint32_t CacheBytes() const = 0;
    // Meshes: bytes of the bump maps its batches hold, and their release.
    virtual uint32_t BumpMapBytes() const { return 0; }
    virtual void ReleaseBumpMaps() {}
    virtual bool CacheLoading() const { return false; }
    // Destroys and frees the entry (cache trimming, device shutdown).
    virtual void CacheDestroy() = 0;

    DCacheItem* CachePrev = nullptr;
    DCacheItem* CacheNext = nullptr;
    struct DCacheList* CacheOwner = nullptr;
};

struct DCacheList {
    DCacheItem* First = nullptr;  // least recently used
    DCacheItem* Last = nullptr;
    void Append(DCacheItem* item);  // at the most recent end
    void Remove(DCacheItem* item);
    void MoveToEnd(DCacheItem* item);
    int Count() const;
};
