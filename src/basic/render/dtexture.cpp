/*
 * Loads textures from .tex files on the virtual disk, shares them by name for each device, and
 * draws them as screen quads. GetTexture looks a name up and, on a miss, runs Create, which opens
 * the file and hands it to Load; that picks a stored format, makes the device texture and fills
 * its levels. The name map and a depth flag live in a table keyed by device, not in the device
 * itself. Reference counts do not free anything: a texture goes away when Destroy is called on it.
 * A quad takes two steps, DrawQuad to clip and store the vertices and RenderQuad to draw them.
 */
#include "basic/render/dtexture.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "basic/app/dapplication.h"
#include "basic/render/dutils.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/core/error.h"
#include "basic/render/texformats.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "platform/hooks.h"

// ---- state kept beside the device ----------------------------------------

namespace {

struct DeviceSide {
    // Keys have no extension. A null value marks a name whose load failed.
    NameMapOf<DTexture*> Names;
    bool Depth2D = false;
};

// Never destroyed: devices and their textures may outlive the static
// objects of this file at program exit.
std::map<const DSpace*, DeviceSide>& Sides() {
    static auto* sides = new std::map<const DSpace*, DeviceSide>;
    return *sides;
}

// Both hooks may stay null, in which case the calls below do nothing.
WaitScreenHook waitHook = nullptr;
WaitScreenStartHook waitStartHook = nullptr;

}  // namespace

HOOK_PROBE("WaitScreen", waitHook);
HOOK_PROBE("WaitScreenStart", waitStartHook);

// Creates the device's entry on first use. std::map does not move its elements, so the reference
// stays valid until ForgetTextureNameMap erases this device.
NameMapOf<DTexture*>& TextureNameMap(DSpace* device) { return Sides()[device].Names; }

// Drops the depth flag along with the names but destroys no texture. Textures destroyed later cope
// with the missing entry.
void ForgetTextureNameMap(DSpace* device) { Sides().erase(device); }

// Searches with find and not with [], so asking about an unknown device answers false without
// adding an entry.
bool Device2DDepth(const DSpace* device) {
    auto it = Sides().find(device);
    return it != Sides().end() && it->second.Depth2D;
}

void SetDevice2DDepth(DSpace* device, bool on) { Sides()[device].Depth2D = on; }

// Replaces the previous hook; null switches it off.
void SetWaitScreenHook(WaitScreenHook hook) { waitHook = hook; }

void CallWaitScreen() {
    if (waitHook) waitHook();
}

void SetWaitScreenStartHook(WaitScreenStartHook hook) { waitStartHook = hook; }

void StartWaitScreen(bool backdrop) {
    if (waitStartHook) waitStartHook(backdrop);
}

// ---- the cache -------------------------------------------------------------

// The name without its extension (the part after the last '.' of the last
// path element); false when it does not fit a texture name.
static bool CacheKey(const char* name, char (&key)[260]) {
    size_t n = std::strlen(name);
    // Names of up to 259 characters fit, as the terminator needs the last place.
    if (n == 0 || n >= sizeof key) return false;
    std::memcpy(key, name, n + 1);
    char* dot = std::strrchr(key, '.');
    // A dot in a folder name is not an extension: "env\wall.tga" becomes "env\wall", but
    // "set.1\wall" stays as it is.
    if (dot && !std::strchr(dot, '\\') && !std::strchr(dot, '/')) *dot = 0;
    return key[0] != 0;
}

// Each non-null result carries one reference for the caller, whether the texture was found or just
// loaded. Null means a bad name or a failed load.
DTexture* DTexture::GetTexture(DSpace* device, const char* name) {
    if (!device || !name) return nullptr;
    char key[260];
    if (!CacheKey(name, key)) {
        if (name[0]) LogPrint("texture name \"%.80s...\" is too long", name);
        return nullptr;
    }
    NameMapOf<DTexture*>& names = TextureNameMap(device);
    auto it = names.Find(key);
    // A null entry left by an earlier failure counts as a miss, so the file is tried again.
    if (it != names.end() && it->second) {
        DTexture* t = it->second;
        t->AddRef();
        if (t->Texture) device->Device->PreLoad(t->Texture);
        return t;
    }
    auto* t = new DTexture();
    const uint32_t pool = device->ManagedResources ? GFXPOOL_MANAGED : GFXPOOL_DEFAULT;
    if (!t->Create(device, key, pool)) {
        // A failed Create may already have put the object in the device's list, so it is taken
        // down through Destroy, which also deletes it.
        t->Destroy();
        t = nullptr;
    }
    it = names.Find(key);  // the trim of the load may have changed the map
    if (it != names.end())
        it->second = t;
    else
        names.Insert(key, t);
    if (t && t->Texture) device->Device->PreLoad(t->Texture);
    return t;
}

// Makes an empty texture with one reference. It is entered neither in the name map nor in the
// device's texture list here, so the caller has to keep track of it.
DTexture* DTexture::CreateBlank(DSpace* device, int width, int height, int formatNumber, uint32_t pool,
                                uint32_t usage, bool mipmapped) {
    if (!device || width <= 0 || height <= 0 || width > 65535 || height > 65535) return nullptr;
    if (formatNumber != TEX_DISPLAY_FORMAT && (formatNumber < 0 || formatNumber >= TEX_FORMAT_COUNT))
        return nullptr;
    auto* t = new DTexture();
    t->Device = device;
    t->Refs = 1;
    t->Width = width;
    t->Height = height;
    t->Format = formatNumber;
    // A MipCount of 0 is passed on as a level count of 0, which leaves the number of levels to the
    // device.
    t->MipCount = mipmapped ? 0 : 1;
    if (!t->CreateDeviceTexture(pool, usage)) {
        t->Destroy();
        return nullptr;
    }
    return t;
}

// Loads from a reader the caller keeps and must close. The name serves the log messages of Load
// and is cleared on both ways out, because this texture is not in the name map.
DTexture* DTexture::FromReader(DSpace* device, const char* name, CVReader& reader, uint32_t pool) {
    if (!device || !name) return nullptr;
    auto* t = new DTexture();
    t->Device = device;
    t->Refs = 1;
    std::snprintf(t->Name, sizeof t->Name, "%s", name);
    if (!t->Load(reader, pool)) {
        t->Name[0] = 0;  // not in the name map
        t->Destroy();
        return nullptr;
    }
    t->Name[0] = 0;
    return t;
}

void DTexture::AddRef() {
    // Moving the texture to the end keeps the owner's list ordered by latest use.
    if (CacheOwner) CacheOwner->MoveToEnd(this);
    ++Refs;
}

// Stops at zero and never deletes: a texture with no references stays in the cache and can be
// handed out again until Destroy is called.
int DTexture::Release() {
    if (Refs > 0) --Refs;
    return Refs;
}

// Deletes the object without looking at Refs, so the caller must be sure nobody still uses it.
void DTexture::Destroy() {
    if (QuadBuffer) QuadBuffer->Release();
    QuadBuffer = nullptr;
    if (Texture) {
        // Clears the stages that still hold this texture before releasing it, so that the device
        // is not left with a binding to it.
        if (Device && Device->Device)
            for (uint32_t s = 0; s < GFX_MAX_STAGES; ++s)
                if (Device->Device->GetTexture(s) == Texture) Device->Device->SetTexture(s, nullptr);
        Texture->Release();
    }
    Texture = nullptr;
    delete[] Extra;
    Extra = nullptr;
    if (Device && Name[0]) {
        // Searches the table directly, since TextureNameMap would create a new entry for a device
        // that has already been forgotten.
        auto& sides = Sides();
        auto side = sides.find(Device);
        if (side != sides.end()) {
            auto it = side->second.Names.Find(Name);
            // The entry is erased only if it points to this object; a null left by a failed load
            // or another texture under the same name stays.
            if (it != side->second.Names.end() && it->second == this) side->second.Names.Erase(it);
        }
    }
    delete this;  // leaves the device's list
}

void DTexture::Bind(int stage) {
    // A texture without a device object, as after a load with a hidden window, unbinds the stage.
    if (Device && Device->Device) Device->Device->SetTexture(uint32_t(stage), Texture);
}

// ---- loading -----------------------------------------------------------------

bool DTexture::CreateDeviceTexture(uint32_t pool, uint32_t usage) {
    DSpace* ds = Device;
    GfxFormat f;
    if (Format == TEX_DISPLAY_FORMAT) {
        f = ds->DisplayFormat;
        if (!ds->Device->FormatSupported(f, usage, GFXRTYPE_TEXTURE)) return false;
    } else {
        if (Format < 0 || Format >= TEX_FORMAT_COUNT) return false;
        f = TexPixForms[Format].Format;
        // Plain textures use the support table kept by the device; other usages, such as render
        // targets, are asked for one by one.
        bool ok = usage == 0 ? ds->TextureFormatSupported[Format]
                             : ds->Device->FormatSupported(f, usage, GFXRTYPE_TEXTURE);
        if (!ok) return false;
    }
    // Render targets keep their exact size. Other textures may get larger sides than the picture,
    // which is why DrawQuad divides by the allocated size and not by Width and Height.
    if (usage & GFXUSAGE_RENDERTARGET) {
        AllocWidth = Width;
        AllocHeight = Height;
    } else {
        AllocWidth = int32_t(TexAllocSide(uint32_t(Width)));
        AllocHeight = int32_t(TexAllocSide(uint32_t(Height)));
    }
    while (MipReduce > 0 && ((AllocWidth >> MipReduce) < 4 || (AllocHeight >> MipReduce) < 4)) --MipReduce;
    // Drops top levels until the rest fits the device. A side of 4096 with a limit of 1024 goes to
    // 2048 and then 1024, ending at MipReduce 2, which takes at least three stored levels. With
    // one level, or a count of 0, nothing can be dropped and the call fails.
    for (;;) {
        const int w = AllocWidth >> MipReduce, h = AllocHeight >> MipReduce;
        if (w <= ds->MaxTextureWidth && h <= ds->MaxTextureHeight) break;
        if (MipReduce + 1 < MipCount)
            ++MipReduce;
        else
            return false;
    }
    const uint32_t w = uint32_t(AllocWidth >> MipReduce), h = uint32_t(AllocHeight >> MipReduce);
    // Five stored levels with two dropped leave three on the device.
    const uint32_t levels = MipCount == 0 ? 0u : uint32_t(MipCount - MipReduce);
    GfxTexture* t = nullptr;
    GfxResult hr =
        ds->CreateWithRetry([&] { return ds->Device->CreateTexture(w, h, levels, usage, f, pool, &t); });
    if (hr < 0 || !t) return false;
    Texture = t;
    return true;
}

// Copies file level i into device level i - MipReduce and finds out on the way whether the picture
// is fully opaque. Texture must already exist in a pool that can be locked.
bool DTexture::LoadLevels(CVReader& r, const TexFileLayout& layout, uint32_t pool) {
    const TexLevelRecord* records = layout.Levels[Format];
    std::vector<uint8_t> skip;
    // Full alpha in each format's texels: the bytes to test and their value.
    struct AlphaBits {
        uint32_t bytes, at, mask;
    };
    // Formats not named here get bytes = 0, so they are never reported as opaque, whatever they
    // contain.
    const AlphaBits alpha = Format == 4 ? AlphaBits{4, 3, 0xFF} : Format == 1 ? AlphaBits{2, 1, 0xF0}
                            : Format == 2                 ? AlphaBits{2, 1, 0xFF}
                                                          : AlphaBits{0, 0, 0};
    bool opaque = alpha.bytes != 0;
    bool loaded = false;
    for (int i = MipReduce; i < MipCount; ++i) {
        const uint32_t level = uint32_t(i - MipReduce);
        if (level >= Texture->Levels()) break;
        const TexLevelRecord& rec = records[i];
        GfxLockedRect lr{};
        GfxResult hr = Texture->LockRect(0, level, &lr, 0);
        DS_CHECK(hr, "Texture->LockRect(i - MipReduce, &lr, NULL, 0)");
        if (hr < 0) return false;
        const uint32_t pitch = uint32_t(lr.Pitch);
        // Dividing by the pitch counts rows as the device stores them. Taking the smaller row
        // count and width keeps the copy inside the locked memory when file and device disagree.
        const uint32_t deviceRows = pitch ? Texture->LevelBytes(level) / pitch : 0;
        const uint32_t rows = std::min<uint32_t>(rec.Rows, deviceRows);
        const uint32_t copy = std::min<uint32_t>(rec.RowBytes, pitch);
        bool ok = r.Seek(rec.DataOffset) == rec.DataOffset;
        auto* dst = static_cast<uint8_t*>(lr.pBits);
        // Rows of equal width on both sides are read in one go; otherwise they are read singly,
        // since the device may pad or shorten them.
        if (ok && copy == pitch && rec.RowBytes == pitch) {
            const uint32_t bytes = rows * pitch;
            ok = r.Read(dst, bytes) == bytes;
        } else {
            for (uint32_t row = 0; ok && row < rows; ++row) {
                ok = r.Read(dst + size_t(row) * pitch, copy) == copy;
                // Steps over the rest of a file row wider than the device's: with 64 bytes stored
                // and 48 copied, 16 are skipped.
                if (ok && rec.RowBytes > copy) r.Seek(r.Tell() + (rec.RowBytes - copy));
            }
        }
        // One texel below full alpha settles the matter for the whole texture, so the later rows
        // and levels are not scanned.
        for (uint32_t row = 0; ok && opaque && row < rows; ++row) {
            const uint8_t* line = dst + size_t(row) * pitch;
            for (uint32_t b = alpha.at; b < copy; b += alpha.bytes)
                if ((line[b] & alpha.mask) != alpha.mask) {
                    opaque = false;
                    break;
                }
        }
        // Read errors are held in ok until here, so the level is unlocked on failure as well.
        Texture->UnlockRect(0, level);
        if (!ok) {
            LogPrint("texture \"%s\": level %d cannot be read", Name, i);
            return false;
        }
        LoadedBytes += rec.Rows * pitch;
        loaded = true;
    }
    // With no level loaded the flag would still have its starting value, hence the second
    // condition.
    Opaque = opaque && loaded;
    (void)pool;
    return true;
}

bool DTexture::Load(CVReader& reader, uint32_t pool) {
    DSpace* device = Device;
    CVReader* r = &reader;
    // From here on errors go through ok and not through an early return, so the layout is deleted
    // at the single exit.
    TexFileLayout* layout = new TexFileLayout;
    bool ok = TexReadLayout(*r, Name, layout);
    if (ok) {
        const TexFileHeader& h = layout->Header;
        Width = h.Width;
        Height = h.Height;
        // Quality 0 leaves out the two largest levels and quality 1 the largest: a 256 texel side
        // loads as 64 or 128.
        MipReduce = device->TexQuality == 0 ? 2 : device->TexQuality == 1 ? 1 : 0;
        Format = TexChooseFormat(h, device->TextureFormatSupported);
        if (Format < 0) {
            LogPrint("texture \"%s\": no stored format this device can use", Name);
            ok = false;
        }
    }
    if (ok) {
        MipCount = layout->Header.Chains[Format].Levels;
        // Keeps at least the smallest stored level when the file has fewer than the quality
        // setting would drop.
        MipReduce = std::min(MipReduce, MipCount - 1);
        // With a hidden window no device texture is made, yet size, format and extra data are
        // still read. Texture then stays null, and users must allow for that.
        if (!(Game && Game->HiddenWindow)) {
            // A default-pool texture is filled by way of a system-memory one, which is locked and
            // written first and then copied over with UpdateTexture.
            const uint32_t fillPool = pool != GFXPOOL_DEFAULT ? pool : uint32_t(GFXPOOL_SYSTEMMEM);
            ok = CreateDeviceTexture(fillPool, 0);
            if (!ok) LogPrint("texture \"%s\": the device texture cannot be created", Name);
            if (ok) ok = LoadLevels(*r, *layout, fillPool);
            if (ok && pool == GFXPOOL_DEFAULT) {
                GfxTexture* copy = Texture;
                GfxTexture* real = nullptr;
                GfxResult hr = device->CreateWithRetry([&] {
                    // Size and level count come from the filled copy, because CreateDeviceTexture
                    // may have dropped more levels than asked.
                    return device->Device->CreateTexture(copy->Width(), copy->Height(), copy->Levels(), 0,
                                                         copy->Format(), GFXPOOL_DEFAULT, &real);
                });
                if (hr < 0 || !real) {
                    LogPrint("texture \"%s\": the device texture cannot be created", Name);
                    ok = false;
                } else {
                    hr = device->Device->UpdateTexture(copy, real);
                    DS_CHECK(hr, "DS->Device->UpdateTexture(T, Texture)");
                    // The copy is released only after the update has read from it. If the second
                    // texture could not be made, Texture still holds the copy and Destroy frees
                    // it.
                    Texture = real;
                    copy->Release();
                }
            }
        }
    }
    if (ok) {
        const TexFileHeader& h = layout->Header;
        // An offset of 0 means the file has no extra block. The buffer belongs to the texture and
        // is freed in Destroy.
        if (h.ExtraOffset != 0) {
            Extra = new uint8_t[h.ExtraSize ? h.ExtraSize : 1];
            ExtraSize = h.ExtraSize;
            if (r->Seek(h.ExtraOffset) != h.ExtraOffset || r->Read(Extra, ExtraSize) != ExtraSize) {
                LogPrint("texture \"%s\": extra data cannot be read", Name);
                ok = false;
            }
        }
    }
    delete layout;
    return ok;
}

// Returning false leaves a half-built object, possibly already in the device's list, that the
// caller must pass to Destroy.
bool DTexture::Create(DSpace* device, const char* name, uint32_t pool) {
    Device = device;
    if (!name || !name[0]) return false;
    device->Textures.Append(this);
    Refs = 1;
    std::snprintf(Name, sizeof Name, "%s", name);
    LogPrint("loading texture \"%s\"", Name);
    if (!VDisk) {
        LogPrint("texture \"%s\": no virtual disk", Name);
        return false;
    }
    char file[280];
    // The file always ends in .tex, so a request for "wall.tga", cut to "wall" by CacheKey, opens
    // "wall.tex".
    std::snprintf(file, sizeof file, "%s.tex", Name);
    CVReader* r = VDisk->Open(file, device->TexturePath, false);
    if (!r) return false;
    const bool ok = Load(*r, pool);
    delete r;
    if (!ok) return false;
    device->TrimCaches();
    device->ResourcesLoaded = 1;
    // Runs the hook once per loaded file, so a waiting screen can move on during a long series of
    // loads.
    CallWaitScreen();
    return true;
}

// ---- screen quads --------------------------------------------------------------

bool DTexture::DrawQuad(float x1, float y1, float x2, float y2, uint32_t colour, const GfxRect* clip,
                        float s1, float t1, float s2, float t2) {
    // Both flags are cleared first: after a failed or fully clipped call RenderQuad draws nothing,
    // and a caller who wants depth has to set DepthQuad after this call.
    DepthQuad = false;
    QuadReady = false;
    // A negative s2 or t2 stands for the full picture side; texture coordinates are given in
    // texels.
    if (s2 < 0) s2 = float(Width);
    if (t2 < 0) t2 = float(Height);
    if (clip) {
        const float l = float(clip->left), t = float(clip->top), r = float(clip->right),
                    b = float(clip->bottom);
        if (x2 < l || x1 >= r || y2 < t || y1 >= b) return false;
        // Texel coordinate at a screen position along each axis.
        const float ox1 = x1, ox2 = x2, os1 = s1, os2 = s2;
        // Works from the unclipped corners, so clipping one side does not disturb the other. A
        // quad from x = 10 to 110 with s from 0 to 100, cut at 30, starts at s = 20. The test
        // avoids dividing by zero for a quad without width.
        auto sAt = [&](float x) { return ox2 != ox1 ? os1 + (x - ox1) / (ox2 - ox1) * (os2 - os1) : os1; };
        if (x1 < l) s1 = sAt(l), x1 = l;
        if (x2 > r) s2 = sAt(r), x2 = r;
        const float oy1 = y1, oy2 = y2, ot1 = t1, ot2 = t2;
        auto tAt = [&](float y) { return oy2 != oy1 ? ot1 + (y - oy1) / (oy2 - oy1) * (ot2 - ot1) : ot1; };
        if (y1 < t) t1 = tAt(t), y1 = t;
        if (y2 > b) t2 = tAt(b), y2 = b;
    }
    // The buffer is made on first use and then kept for later quads of this texture.
    if (!QuadBuffer) {
        QuadBuffer =
            DDynVertexBuffer::Create(Device, 4, FVF_SCREEN, sizeof(DScreenVertex), false, true, true);
        if (!QuadBuffer) return false;
    }
    auto* v = static_cast<DScreenVertex*>(QuadBuffer->Reserve(0, 4));
    if (!v) return false;
    // A picture 100 texels wide in a 128 wide texture ends at coordinate 100 / 128 = 0.78125.
    // Without an allocated size the divisor is 1.
    const float aw = AllocWidth > 0 ? float(AllocWidth) : 1.0f,
                ah = AllocHeight > 0 ? float(AllocHeight) : 1.0f;
    // Strip order: (x1, y2), (x1, y1), (x2, y2), (x2, y1). Texture coordinates follow the same
    // pattern, and the two triangles share the middle edge.
    const float xs[4] = {x1, x1, x2, x2}, ys[4] = {y2, y1, y2, y1};
    const float ss[4] = {s1, s1, s2, s2}, ts[4] = {t2, t1, t2, t1};
    for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.0f, 1.0f, colour, ss[i] / aw, ts[i] / ah};
    QuadBuffer->Unlock();
    QuadReady = true;
    return true;
}

// Draws the quad stored by the last successful DrawQuad and may be called again for the same one.
void DTexture::RenderQuad() {
    if (!QuadBuffer || !QuadReady || !Device || !Device->Device) return;
    DSpace* ds = Device;
    GfxDevice* d = ds->Device;
    Bind(0);
    // A request for depth is ignored on a device without a depth buffer.
    const bool depth = DepthQuad && ds->ZBufferFormat != GFXFMT_UNKNOWN;
    if (depth) ds->SetDepthMode(true, true);
    ModulateTextureStage(ds);
    ds->SetFVF(FVF_SCREEN);
    // No pixel program may be bound, so that the stage setup made just above decides the colour.
    d->SetPixelProgram(nullptr);
    ds->SetStreamSource(QuadBuffer->Buffer, sizeof(DScreenVertex));
    ds->DrawPrimitive(GFXPT_TRIANGLESTRIP, 0, 2);
    // Depth is switched off and not set back to its earlier state, so later drawing that needs it
    // must turn it on again.
    if (depth) ds->SetDepthMode(false, false);
    ds->DisableTextureStage(0);
    d->SetTexture(0, nullptr);
}
