#pragma once
// DTexture: a reference-counted texture, loaded from a ".tex" file through
// the virtual disk or created blank (render targets, generated images), and
// able to draw itself as a screen-space quad.
//
// DTexture::GetTexture (device, name) is how the game obtains a texture. The
// device's texture name map (case-insensitive, the name without extension)
// maps the name to the texture; a hit gains a reference and moves the
// texture to the recent end of the device's texture list. A miss, or a name
// whose earlier load failed, loads the file (name + ".tex", looked up with
// the device's media search list `TexturePath`) and stores the result under
// the name, also a failure: a failed name is tried again at its next request
// (and logs "loading texture" again). Loaded textures count their loaded
// bytes against the device's texture budget (64 MiB); after every load the
// device trims its caches, destroying unreferenced textures from the least
// recently used end until the rest fits. Releasing never goes below 0; an
// unreferenced texture stays cached until a trim.
//
// Loading: the texture quality option skips the top levels (quality 0: two,
// 1: one) but never the last one, nor so many that a side falls below 4
// texels; the chain is chosen by TexChooseFormat (texformats.h); skipped
// levels are not read. A damaged file (see texformats.h) gives no texture
// and a log line. With a hidden window (dedicated server) no device texture
// is made, but the extra data block is still read.
//
// Blank textures (CreateBlank) and textures made with FromReader belong to
// their creator, who ends them with Destroy before the device goes; they are
// not in the device's list or name map. Cached textures are destroyed by
// cache trims and by the device's destructor.
//
// Main thread only.

#include <cstdint>

#include "basic/render/dresource.h"
#include "basic/core/namemap.h"
#include "platform/gfx/gfxdevice.h"

class DSpace;
class DDynVertexBuffer;

// Vertex of pre-transformed screen geometry (format code 324): position with
// reciprocal w, diffuse colour, one texture coordinate; 28 bytes.
struct DScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(DScreenVertex) == 28);
constexpr uint32_t FVF_SCREEN = 0x144;

class DTexture : public DCacheItem {
public:
    // The texture cached under the name (one reference for the caller), or
    // null when it cannot be loaded.
    static DTexture* GetTexture(DSpace* device, const char* name);
    // A texture of its own (not cached): one reference, one level or the
    // full chain when mipmapped. Null when the device texture cannot be made.
    static DTexture* CreateBlank(DSpace* device, int width, int height, int formatNumber, uint32_t pool,
                                 uint32_t usage, bool mipmapped);

    // A texture of its own (not cached, not in the device's list) loaded from
    // an open ".tex" reader, as the cache would load it; null when the file
    // is damaged. For tools that show one file, and for fuzzing the reader.
    static DTexture* FromReader(DSpace* device, const char* name, class CVReader& reader, uint32_t pool);

    // Loads the file; false when it is missing, damaged or has no usable
    // chain. The texture is linked into the device's list with one reference
    // whatever the outcome (GetTexture destroys a failed one).
    bool Create(DSpace* device, const char* name, uint32_t pool);
    // The loading steps after the file is open (Device and Name set): layout,
    // chain, device texture, levels, extra data. False for a damaged file.
    bool Load(class CVReader& reader, uint32_t pool);
    // Makes the device texture for the current width, height, format, mip
    // count and MipReduce (see the loader's rules); false when the format is
    // not supported or nothing fits.
    bool CreateDeviceTexture(uint32_t pool, uint32_t usage);

    void AddRef();
    // Gives up one reference (not below 0); the texture stays cached.
    int Release();
    // Releases the quad buffer, the device texture and the extra data,
    // removes the name from the device's map, leaves the list and frees the
    // object.
    void Destroy();
    void Bind(int stage);

    // Fills the quad buffer with the rectangle (x1, y1)-(x2, y2) in screen
    // pixels showing texels (s1, t1)-(s2, t2) (s2 < 0: the image width, t2 <
    // 0: the height), clipped to the rectangle when one is given. False (and
    // the next RenderQuad draws nothing) when the quad lies outside the clip
    // rectangle or the buffer cannot be filled. Clears the depth flag.
    bool DrawQuad(float x1, float y1, float x2, float y2, uint32_t colour, const GfxRect* clip = nullptr,
                  float s1 = 0, float t1 = 0, float s2 = -1, float t2 = -1);
    // Draws the quad last filled, texture x diffuse; blending is the caller's.
    void RenderQuad();

    // DCacheItem
    int32_t CacheReferences() const override { return Refs; }
    uint32_t CacheBytes() const override { return LoadedBytes; }
    void CacheDestroy() override { Destroy(); }

    // ---- fields ----
    DSpace* Device = nullptr;
    char Name[260] = {};
    int32_t Refs = 0;
    int32_t Width = 0, Height = 0;  // the image, as in the file
    int32_t Format = 0;             // row of TexPixForms, or 99
    int32_t MipCount = 0;           // levels of the chosen chain (0 = full chain, blank textures)
    int32_t MipReduce = 0;          // levels skipped at the top
    uint32_t LoadedBytes = 0;
    uint8_t* Extra = nullptr;
    uint32_t ExtraSize = 0;
    int32_t AllocWidth = 0, AllocHeight = 0;  // top level before MipReduce
    GfxTexture* Texture = nullptr;
    DDynVertexBuffer* QuadBuffer = nullptr;
    bool DepthQuad = false;  // depth test for the next RenderQuad
    bool QuadReady = false;
    // A loaded texture in a format with alpha (A8R8G8B8, A4R4G4B4,
    // A8R3G3B2) whose every texel of every level has full alpha: drawn as
    // the glow mask of a batch, it lets nothing glow.
    bool Opaque = false;

private:
    DTexture() = default;
    ~DTexture() override = default;
    bool LoadLevels(class CVReader& reader, const struct TexFileLayout& layout, uint32_t pool);
};

// The device's texture name map (the name without extension -> texture or
// null for a failed load). Kept beside the device until the device carries
// it itself.
NameMapOf<DTexture*>& TextureNameMap(DSpace* device);
// Forgets the device's map (after its textures are gone).
void ForgetTextureNameMap(DSpace* device);

// The device's 2D depth switch: 2D shapes test and write depth while it is on.
bool Device2DDepth(const DSpace* device);
void SetDevice2DDepth(DSpace* device, bool on);

// The program's wait screen: called after every texture, mesh, NPC and
// movie loaded; the program's hook draws the next loading frame while its
// wait screen is active (the game object and the viewer install it).
using WaitScreenHook = void (*)();
void SetWaitScreenHook(WaitScreenHook hook);
void CallWaitScreen();
// A long build (the star-system and wormhole views) starts the wait screen
// anew: marked shown, the backdrop veil when asked, one frame drawn, its
// progress reset, the time it takes kept out of the next frame. The game
// object installs it.
using WaitScreenStartHook = void (*)(bool backdrop);
void SetWaitScreenStartHook(WaitScreenStartHook hook);
void StartWaitScreen(bool backdrop = false);
