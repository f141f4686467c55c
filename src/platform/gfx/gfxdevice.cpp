// The graphics device over OpenGL 3.3 core (see gfxdevice.h).

#include "platform/gfx/gfxdevice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gfx/gfxinternal.h"

// ============================================================================
// What the driver is
// ============================================================================

bool GfxSoftwareRenderer(const std::string& renderer) {
    // Works on a lowered copy, so the case in which the driver writes its name does not matter:
    // "LLVMpipe" matches like "llvmpipe". A match anywhere in the string is enough.
    std::string r = renderer;
    // The cast is needed because std::tolower takes a value that fits an unsigned char, and a
    // plain char above 127 may be negative.
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (r.find(name) != std::string::npos) return true;
    return false;
}

int GfxOfferedAnisotropy(const std::string& renderer, bool extension, int driverMaximum) {
    // An answer of 1 means no anisotropic filtering, and CreateGL then leaves anisotropicMin off.
    // Software renderers get 1 even with the extension. Others get the driver's maximum held
    // between 1 and kGfxAnisotropyCap, so a driver that reports 0 still gives 1.
    if (!extension || GfxSoftwareRenderer(renderer)) return 1;
    return std::clamp(driverMaximum, 1, kGfxAnisotropyCap);
}

// ============================================================================
// Resources
// ============================================================================

GfxResource::GfxResource(GfxDevice* d, uint32_t pool) : device_(d), pool_(pool) {
    // Joins the device's list, through which the device later finds its objects: to count those of
    // the default pool, to evict managed ones and to cut survivors loose when it is destroyed. A
    // resource made without a device is not linked.
    if (d) d->impl_->Link(this);
}

GfxResource::~GfxResource() {
    // device_ is null once the device has been destroyed, and then there is neither an account nor
    // a list to leave. This destructor runs after those of the derived classes, so the object is
    // still linked while their Forget calls walk the list.
    if (device_) {
        device_->impl_->Unaccount(videoBytes_);
        device_->impl_->Unlink(this);
    }
}

uint32_t GfxResource::AddRef() {
    // Surfaces of texture levels share the count of their texture.
    if (container_) return container_->AddRef();
    return ++refs_;
}

// Returns the count that is left and deletes the object when it reaches 0. For the surface of a
// texture level, count and deletion are the texture's; the surface itself goes when ForgetTexture
// deletes it.
uint32_t GfxResource::Release() {
    if (container_) return container_->Release();
    if (refs_ == 0) return 0;
    uint32_t r = --refs_;
    if (r == 0) delete this;
    return r;
}

// New objects go to the head, so a walk that has already started does not meet them. The object
// must not be linked yet: its prevRes_ is not set here and has to be null, as it becomes the
// first.
void GfxDeviceImpl::Link(GfxResource* r) {
    r->nextRes_ = resHead;
    if (resHead) resHead->prevRes_ = r;
    resHead = r;
}

void GfxDeviceImpl::Unlink(GfxResource* r) {
    // An object without a predecessor is either the head or on no list at all. The second test
    // tells the two apart, so unlinking an object that is not linked leaves resHead alone.
    if (r->prevRes_) r->prevRes_->nextRes_ = r->nextRes_;
    else if (resHead == r) resHead = r->nextRes_;
    if (r->nextRes_) r->nextRes_->prevRes_ = r->prevRes_;
    r->nextRes_ = r->prevRes_ = nullptr;
}

// Books video memory before an object is created; a refusal changes nothing. A limit of 0 means no
// limit. With a limit of 1000 and 900 in use, 100 more bytes are accepted and 101 are refused.
GfxResult GfxDeviceImpl::Account(uint64_t bytes) {
    if (vramLimit && vramUsed + bytes > vramLimit) return GFXERR_OUTOFVIDEOMEMORY;
    vramUsed += bytes;
    return GFX_OK;
}

// Takes off no more than is booked, so the total stops at 0 instead of running below it.
void GfxDeviceImpl::Unaccount(uint64_t bytes) { vramUsed -= std::min<uint64_t>(vramUsed, bytes); }

// ---- buffers -----------------------------------------------------------------

GfxBuffer::GfxBuffer(GfxDevice* d, bool index, uint32_t size, uint32_t usage, uint32_t pool, uint32_t fvf)
    : GfxResource(d, pool), index_(index), size_(size), usage_(usage), fvf_(fvf), shadow_(size) {}

GfxBuffer::~GfxBuffer() {
    // SetStreamSource and SetIndices store plain pointers without a reference, so the device would
    // go on pointing at freed memory if the buffer did not take itself out here.
    if (device_) device_->impl_->ForgetBuffer(this);
    if (gl_) glDeleteBuffers(1, &gl_);
}

// Hands out a pointer into the system memory copy, not into GL's memory; Unlock sends the range
// on. A size of 0 means up to the end: in a buffer of 100 bytes, offset 40 with size 0 locks 60
// bytes. A second lock fails until Unlock.
GfxResult GfxBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!data) return GFXERR_INVALIDCALL;
    *data = nullptr;
    if (locked_ || offset > size_ || (size && offset + size > size_)) return GFXERR_INVALIDCALL;
    // Kept draws have not reached GL yet and would see the new contents when they are replayed. If
    // one of them reads this buffer, they are drawn before the caller can write.
    if (device_ && device_->impl_->KeptRead(this)) device_->impl_->DrawKept();
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size ? size : size_ - offset;
    lockFlags_ = flags;
    *data = shadow_.data() + offset;
    return GFX_OK;
}

GfxResult GfxBuffer::Unlock() {
    if (!locked_) return GFXERR_INVALIDCALL;
    locked_ = false;
    // A buffer without a GL object needs no upload, as MakeResident sends the whole copy when it
    // is first used. After a read-only lock the copy is taken to be unchanged.
    if (gl_ && !(lockFlags_ & GFXLOCK_READONLY)) {
        // The draws take nothing from this binding point, so uploading through it leaves the
        // vertex and index bindings as they are.
        glBindBuffer(GL_COPY_WRITE_BUFFER, gl_);
        // A discarding lock gives the buffer a new store, so GL can finish earlier draws from the
        // old one without waiting. The new store starts empty, which is why the whole copy is sent
        // and not just the locked range.
        if (lockFlags_ & GFXLOCK_DISCARD)
            glBufferData(GL_COPY_WRITE_BUFFER, size_, shadow_.data(), GL_DYNAMIC_DRAW);
        else
            glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, shadow_.data() + lockOffset_);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    return GFX_OK;
}

// Creates the GL buffer at first use from the memory copy. It does nothing when the buffer exists
// or the device is a null one, so it can be called before each draw.
void GfxDeviceImpl::MakeResident(GfxBuffer* b) {
    if (null || b->gl_) return;
    glGenBuffers(1, &b->gl_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, b->gl_);
    glBufferData(GL_COPY_WRITE_BUFFER, b->size_, b->shadow_.data(),
                 (b->usage_ & GFXUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // Eviction took these bytes off the account, so they are booked again. Account is not asked,
    // which means that the memory limit cannot refuse a return.
    if (b->evicted_) {
        b->evicted_ = false;
        vramUsed += b->videoBytes_;
    }
}

// ---- textures -------------------------------------------------------------------

GfxTexture::GfxTexture(GfxDevice* d, bool cube, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage,
                       GfxFormat f, uint32_t pool)
    : GfxResource(d, pool), cube_(cube), width_(w), height_(h), levels_(levels), usage_(usage), format_(f) {}

GfxTexture::~GfxTexture() {
    // Runs before the GL texture is deleted: ForgetTexture also deletes the level surfaces and the
    // framebuffers built on them, and it needs gl_ to find the units that have the texture bound.
    if (device_) device_->impl_->ForgetTexture(this);
    if (gl_) glDeleteTextures(1, &gl_);
}

// Each level halves the side, rounding down, and stops at 1. A side of 300 gives 150, 75 and 37,
// and a 256 x 4 texture goes on as 128 x 2, 64 x 1 and 32 x 1.
uint32_t GfxTexture::LevelWidth(uint32_t level) const { return std::max(1u, width_ >> level); }
uint32_t GfxTexture::LevelHeight(uint32_t level) const { return std::max(1u, height_ >> level); }

// Bytes in a row of texels, or in a row of 4 x 4 blocks for compressed formats. A block has 16
// texels and so takes bits * 16 / 8 = bits * 2 bytes: at 4 bits a width of 10 is 3 blocks of 8
// bytes, a pitch of 24. Unknown formats give 0.
static uint32_t PitchOf(GfxFormat f, uint32_t w) {
    const GfxFormatInfo* fi = GfxFindFormat(f);
    if (!fi) return 0;
    if (fi->compressed) return std::max(1u, (w + 3) / 4) * fi->bits * 2;
    return w * fi->bits / 8;
}

static uint32_t BytesOf(GfxFormat f, uint32_t w, uint32_t h) {
    const GfxFormatInfo* fi = GfxFindFormat(f);
    if (!fi) return 0;
    // Compressed data comes in rows of blocks, so a height of 10 counts as 3, and a level 1 or 2
    // texels high still takes a whole block.
    uint32_t rows = fi->compressed ? std::max(1u, (h + 3) / 4) : h;
    return rows * PitchOf(f, w);
}

uint32_t GfxTexture::LevelPitch(uint32_t level) const { return PitchOf(format_, LevelWidth(level)); }
uint32_t GfxTexture::LevelBytes(uint32_t level) const { return BytesOf(format_, LevelWidth(level), LevelHeight(level)); }

bool GfxTexture::IsDepth() const {
    const GfxFormatInfo* fi = GfxFindFormat(format_);
    return fi && fi->depth;
}

// Gives access to the memory copy of one level of one face. The index runs through the levels of
// face 0, then those of face 1 and so on: with 4 levels, face 2 and level 1 are entry 9. Each
// entry has its own lock bit, so different levels can be locked together, but one level not twice.
GfxResult GfxTexture::LockRect(uint32_t face, uint32_t level, GfxLockedRect* out, uint32_t flags) {
    (void)flags;
    if (!out || level >= levels_ || face >= (cube_ ? 6u : 1u)) return GFXERR_INVALIDCALL;
    size_t idx = face * levels_ + level;
    // Render targets and depth textures are created without a memory copy; while shadow_ is empty
    // the lock is refused.
    if (idx >= shadow_.size() || idx >= 32 || (lockedMask_ & (1u << idx))) return GFXERR_INVALIDCALL;
    // As with buffers, kept draws that sample this texture have to see the texels from before the
    // lock.
    if (device_ && device_->impl_->KeptRead(this)) device_->impl_->DrawKept();
    lockedMask_ |= 1u << idx;
    out->Pitch = int32_t(LevelPitch(level));
    out->pBits = shadow_[idx].data();
    return GFX_OK;
}

GfxResult GfxTexture::UnlockRect(uint32_t face, uint32_t level) {
    size_t idx = face * levels_ + level;
    if (idx >= 32 || !(lockedMask_ & (1u << idx))) return GFXERR_INVALIDCALL;
    lockedMask_ &= ~(1u << idx);
    // The whole level is sent, since the lock flags are not recorded. Without a GL texture nothing
    // is sent now; AllocateGlTexture takes all levels from the memory copy later.
    if (gl_ && device_) device_->impl_->UploadLevel(this, face, level);
    return GFX_OK;
}

// Finds the surface by walking the device's list, or makes it on the first request. Either way the
// caller's reference is added to the texture, because the surface counts through container_.
// Releasing the surface therefore releases the texture.
GfxResult GfxTexture::GetSurfaceLevel(uint32_t face, uint32_t level, GfxSurface** out) {
    if (!out || level >= levels_ || face >= (cube_ ? 6u : 1u)) return GFXERR_INVALIDCALL;
    // One surface object per level and face, owned by the texture.
    for (GfxResource* r = device_->impl_->resHead; r; r = r->nextRes_) {
        auto* s = dynamic_cast<GfxSurface*>(r);
        if (s && s->kind_ == GfxSurface::TextureLevel && s->texture_ == this && s->face_ == face &&
            s->level_ == level) {
            AddRef();
            *out = s;
            return GFX_OK;
        }
    }
    auto* s = new GfxSurface(device_, GfxSurface::TextureLevel, LevelWidth(level), LevelHeight(level), format_,
                             pool_);
    s->texture_ = this;
    s->container_ = this;
    s->face_ = face;
    s->level_ = level;
    AddRef();
    *out = s;
    return GFX_OK;
}

// Creates the GL texture with storage for each level of each face and fills it from the memory
// copy if there is one. Compressed levels are handed over as they are when the driver takes them;
// otherwise they are stored as RGBA8 and UploadLevel sends them unpacked.
void GfxDeviceImpl::AllocateGlTexture(GfxTexture* t) {
    const GfxFormatInfo* fi = GfxFindFormat(t->format_);
    GLenum target = t->cube_ ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glGenTextures(1, &t->gl_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(target, t->gl_);
    boundTex[0] = 0;  // unit 0 binding changed behind the cache
    texDirty = true;
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL expects levels all the way down to 1 x 1 unless told otherwise, and a mipmapped texture
    // that lacks some counts as incomplete. A texture with 3 levels sets 2 here.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(t->levels_) - 1);
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, fi->swizzle);
    // Makes a lookup return the result of a depth comparison. SamplerFor sets the same modes on
    // its depth samplers, because a bound sampler object overrides the texture's own settings.
    if (fi->depth) {
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    int faces = t->cube_ ? 6 : 1;
    bool compressedUpload = fi->compressed && caps.s3tc;
    for (int f = 0; f < faces; ++f) {
        GLenum ft = t->cube_ ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f) : GL_TEXTURE_2D;
        for (uint32_t l = 0; l < t->levels_; ++l) {
            GLsizei w = GLsizei(t->LevelWidth(l)), h = GLsizei(t->LevelHeight(l));
            if (compressedUpload)
                glCompressedTexImage2D(ft, GLint(l), fi->internal, w, h, 0, GLsizei(t->LevelBytes(l)),
                                       t->shadow_.empty() ? nullptr : t->shadow_[f * t->levels_ + l].data());
            else
                glTexImage2D(ft, GLint(l), fi->compressed ? GL_RGBA8 : fi->internal, w, h, 0,
                             fi->compressed ? GL_RGBA : fi->glFormat, fi->compressed ? GL_UNSIGNED_BYTE : fi->glType,
                             nullptr);
        }
    }
    glBindTexture(target, 0);
    // glTexSubImage2D can fill just those levels that have storage, so this follows the loop
    // above. Compressed uploads are left out as they were sent when the storage was made.
    if (!t->shadow_.empty() && !compressedUpload)
        for (int f = 0; f < faces; ++f)
            for (uint32_t l = 0; l < t->levels_; ++l) UploadLevel(t, uint32_t(f), l);
}

// Sends one level of the memory copy to GL in one of three ways: compressed blocks unchanged,
// texels put through GfxConvertLevel, or the bytes as they stand. The level's storage must exist
// already.
void GfxDeviceImpl::UploadLevel(GfxTexture* t, uint32_t face, uint32_t level) {
    if (null || !t->gl_) return;
    const GfxFormatInfo* fi = GfxFindFormat(t->format_);
    GLenum target = t->cube_ ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GLenum ft = t->cube_ ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D;
    const std::vector<uint8_t>& src = t->shadow_[face * t->levels_ + level];
    GLsizei w = GLsizei(t->LevelWidth(level)), h = GLsizei(t->LevelHeight(level));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(target, t->gl_);
    // The upload leaves nothing bound on unit 0, so the cached binding is cleared and
    // ApplyTextures has to bind the stage's texture again.
    boundTex[0] = 0;
    texDirty = true;
    // Rows in the memory copy follow each other without padding. With GL's default of 4, a row of
    // 3 bytes would be taken as 4 and the rows after it would be read shifted. The default is put
    // back below.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (fi->compressed && caps.s3tc) {
        glCompressedTexSubImage2D(ft, GLint(level), 0, 0, w, h, fi->internal, GLsizei(src.size()), src.data());
    } else if (fi->convert) {
        std::vector<uint8_t> conv = GfxConvertLevel(*fi, src.data(), uint32_t(w), uint32_t(h), t->LevelPitch(level));
        if (fi->compressed)
            glTexSubImage2D(ft, GLint(level), 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, conv.data());
        else
            glTexSubImage2D(ft, GLint(level), 0, 0, w, h, fi->glFormat, fi->glType, conv.data());
    } else {
        glTexSubImage2D(ft, GLint(level), 0, 0, w, h, fi->glFormat, fi->glType, src.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(target, 0);
}

void GfxDeviceImpl::MakeResident(GfxTexture* t) {
    if (null || t->gl_) return;
    AllocateGlTexture(t);
    if (t->evicted_) {
        t->evicted_ = false;
        vramUsed += t->videoBytes_;
    }
}

// ---- surfaces and queries --------------------------------------------------------

GfxSurface::GfxSurface(GfxDevice* d, Kind k, uint32_t w, uint32_t h, GfxFormat f, uint32_t pool)
    : GfxResource(d, pool), kind_(k), width_(w), height_(h), format_(f) {}

GfxSurface::~GfxSurface() {
    if (device_) device_->impl_->ForgetSurface(this);
    // A render buffer owns its GL name. A host surface carries a framebuffer name that belongs to
    // the host, and a texture level is reached through the name of its texture, so neither deletes
    // anything here.
    if (kind_ == RenderBuffer && gl_) glDeleteRenderbuffers(1, &gl_);
}

GfxResult GfxSurface::LockRect(GfxLockedRect* out, uint32_t flags) {
    (void)flags;
    // System memory surfaces have bytes to hand out; the pixels of the other kinds live in GL and
    // are fetched with GetRenderTargetData.
    if (!out || kind_ != SystemMemory) return GFXERR_INVALIDCALL;
    // The same row size as CreateOffscreenPlainSurface allocates: 100 pixels of 32 bits give a
    // pitch of 400.
    out->Pitch = int32_t(width_ * std::max(1u, GfxDevice::FormatBits(format_) / 8));
    out->pBits = memory_.data();
    return GFX_OK;
}

GfxResult GfxSurface::UnlockRect() { return kind_ == SystemMemory ? GFX_OK : GFXERR_INVALIDCALL; }

GfxQuery::GfxQuery(GfxDevice* d) : GfxResource(d, GFXPOOL_MANAGED) {
    // On a null device gl_ stays 0, which the other methods take as the sign to do nothing.
    if (!d->impl_->null) glGenQueries(1, &gl_);
}

GfxQuery::~GfxQuery() {
    if (gl_) glDeleteQueries(1, &gl_);
}

void GfxQuery::Begin() {
    // GL allows one running query of this kind at a time, and a second Begin on a query that is
    // already running is ignored.
    if (active_ || !gl_) return;
    // The draws it counts are drawn now, not kept; the kept ones go first,
    // uncounted, so that the counted draws land over them in their order.
    if (device_) device_->impl_->DrawKept();
    glBeginQuery(GL_SAMPLES_PASSED, gl_);
    active_ = true;
    if (device_) ++device_->impl_->activeQueries;
}

void GfxQuery::End() {
    if (!active_) return;
    glEndQuery(GL_SAMPLES_PASSED);
    active_ = false;
    if (device_) --device_->impl_->activeQueries;
    issued_ = true;
}

// Gives the number of samples that passed the depth and stencil tests between Begin and End.
// GFX_FALSE means not ready yet, with *samples set to 0. Asking before the first End is an error.
GfxResult GfxQuery::GetData(uint32_t* samples, bool flush) {
    if (samples) *samples = 0;
    if (!gl_) return GFX_OK;  // null device: nothing is ever drawn
    if (!issued_) return GFXERR_INVALIDCALL;
    GLuint avail = 0;
    glGetQueryObjectuiv(gl_, GL_QUERY_RESULT_AVAILABLE, &avail);
    // With flush the caller waits for the count: GL's own blocking read
    // flushes and sleeps until the work is done. Asking again and again
    // instead burns a core that a software rasterizer needs to finish it.
    if (!avail && !flush) return GFX_FALSE;
    GLuint n = 0;
    glGetQueryObjectuiv(gl_, GL_QUERY_RESULT, &n);
    if (samples) *samples = n;
    return GFX_OK;
}

GfxVertexDecl::GfxVertexDecl(GfxDevice* d, const GfxVertexElement* e) : GfxResource(d, GFXPOOL_MANAGED) {
    // The list is read up to the entry whose Stream is 0xFF, so the caller has to end it with one.
    // That entry is not copied; GFXDECL_END takes its place.
    for (; e->Stream != 0xFF; ++e) elements_.push_back(*e);
    elements_.push_back(GFXDECL_END);
}

GfxProgram::GfxProgram(GfxDevice* d, bool pixel, std::string body, uint32_t id)
    : GfxResource(d, GFXPOOL_MANAGED), pixel_(pixel), body_(std::move(body)), id_(id) {}

// ============================================================================
// Device
// ============================================================================

GfxDevice::GfxDevice() : impl_(new GfxDeviceImpl) { impl_->self = this; }

GfxDevice::~GfxDevice() {
    GfxDeviceImpl& d = *impl_;
    // References are given back while the list and the caches still stand, because a release may
    // delete an object whose destructor calls back into the device.
    for (const GfxKeptDraw& k : d.kept) k.states->LetGo();
    d.kept.clear();
    if (d.rt) d.rt->Release();
    if (d.ds) d.ds->Release();
    d.rt = d.ds = nullptr;
    // These are the references from creation; the ones released above came from binding the
    // surfaces as targets.
    if (d.autoDepth) d.autoDepth->Release();
    if (d.hostSurface) d.hostSurface->Release();
    // Objects the engine still holds are cut loose from the device.
    for (GfxResource* r = d.resHead; r;) {
        // With device_ null, a surviving object's destructor no longer calls into the device, so
        // the engine may release it later. The next pointer is read first because it is cleared in
        // the following line.
        GfxResource* n = r->nextRes_;
        r->nextRes_ = r->prevRes_ = nullptr;
        r->device_ = nullptr;
        r = n;
    }
    d.resHead = nullptr;
    if (!d.null) {
        for (auto& p : d.programs) glDeleteProgram(p.second.prog);
        for (auto& s : d.samplers) glDeleteSamplers(1, &s.second);
        for (auto& f : d.fbos) glDeleteFramebuffers(1, &f.name);
        if (d.vao) glDeleteVertexArrays(1, &d.vao);
        if (d.upVB) glDeleteBuffers(1, &d.upVB);
        if (d.upIB) glDeleteBuffers(1, &d.upIB);
        if (d.gammaProg) glDeleteProgram(d.gammaProg);
        if (d.gammaTex) glDeleteTextures(1, &d.gammaTex);
    }
}

// Makes the surface that stands for the host's framebuffer and a depth buffer of the same size,
// and binds both. Each is held twice: from its creation through hostSurface or autoDepth, and for
// the binding through rt or ds. The destructor and Reset give back both.
void GfxDeviceImpl::CreateDeviceSurfaces(GfxDeviceImpl& d) {
    d.hostSurface = new GfxSurface(d.self, GfxSurface::HostFramebuffer, uint32_t(d.bbW), uint32_t(d.bbH),
                                   GFXFMT_X8R8G8B8, GFXPOOL_DEFAULT);
    d.hostSurface->gl_ = d.host.framebuffer;
    d.autoDepth = new GfxSurface(d.self, GfxSurface::RenderBuffer, uint32_t(d.bbW), uint32_t(d.bbH), GFXFMT_D24S8,
                                 GFXPOOL_DEFAULT);
    if (!d.null) {
        glGenRenderbuffers(1, &d.autoDepth->gl_);
        glBindRenderbuffer(GL_RENDERBUFFER, d.autoDepth->gl_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, d.bbW, d.bbH);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    d.rt = d.hostSurface;
    d.rt->AddRef();
    d.ds = d.autoDepth;
    d.ds->AddRef();
}

// Needs a current GL context, since it asks the driver for its limits and sets up GL state. On
// failure it returns null, with a message if error is given. The size is checked before any GL
// object is made, so that path has just the device to delete.
GfxDevice* GfxDevice::CreateGL(const GfxHost& host, int width, int height, std::string* error) {
    int ver = epoxy_gl_version();
    // The version is 10 * major + minor, so 33 stands for 3.3. OpenGL ES is turned down whatever
    // its version.
    if (ver < 33 || epoxy_is_desktop_gl() == 0) {
        if (error) *error = "OpenGL 3.3 core is required (found version " + std::to_string(ver) + ")";
        return nullptr;
    }
    auto* dev = new GfxDevice;
    GfxDeviceImpl& d = *dev->impl_;
    d.host = host;
    d.bbW = width;
    d.bbH = height;
    GfxCaps& c = d.caps;
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    c.renderer = r ? r : "";
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    // One maximum for every side the device makes: textures, render targets
    // (textures too), depth buffers (render buffers) and the viewport.
    GLint rb = v, vp[2] = {v, v};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
    // The smallest limit counts: textures up to 16384, render buffers up to 8192 and viewports up
    // to 16384 give 8192.
    c.maxTextureWidth = std::min({v, rb, vp[0]});
    c.maxTextureHeight = std::min({v, rb, vp[1]});
    if (!GfxDeviceImpl::SideOk(width, c.maxTextureWidth) ||
        !GfxDeviceImpl::SideOk(height, c.maxTextureHeight)) {
        if (error)
            *error = "back buffer " + std::to_string(width) + " x " + std::to_string(height) +
                     " is outside what the device allows (1 to " + std::to_string(c.maxTextureWidth) + " x " +
                     std::to_string(c.maxTextureHeight) + ")";
        delete dev;
        return nullptr;
    }
    c.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    // Clip control is part of OpenGL from 4.5 on and mirror clamp to edge from 4.4 on, so such
    // contexts have them even if they do not list the extension.
    c.clipControl = ver >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    d.anisoExt = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                 epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    d.mirrorClampExt = ver >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                       epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp") ||
                       epoxy_has_gl_extension("GL_ATI_texture_mirror_once");
    GLfloat driverAnisotropy = 1;
    // Without the extension GL does not know this value and would raise an error, so the answer
    // stays 1.
    if (d.anisoExt) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &driverAnisotropy);
    c.maxAnisotropy = GfxOfferedAnisotropy(c.renderer, d.anisoExt, int(driverAnisotropy));
    c.anisotropicMin = c.maxAnisotropy > 1;
    GLfloat ps[2] = {1, 1};
    glGetFloatv(GL_POINT_SIZE_RANGE, ps);
    c.maxPointSize = ps[1];
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    c.maxSimultaneousTextures = std::min(8, int(units));
    c.maxTextureBlendStages = c.maxSimultaneousTextures;
    // Clip space depth then runs from 0 to 1 in place of GL's usual -1 to 1. ApplyUniforms passes
    // the choice on in the last value of uPosFix: 0 with clip control, 1 without.
    if (c.clipControl) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glGenVertexArrays(1, &d.vao);
    // A core profile context draws only with a vertex array object bound. The device uses this one
    // for all its draws, and ApplyLayout changes the attributes in it.
    glBindVertexArray(d.vao);
    glGenBuffers(1, &d.upVB);
    glGenBuffers(1, &d.upIB);
    // Lets the vertex shader set the size of points; otherwise GL would use one fixed size for all
    // of them.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first corner's colour
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    GfxDeviceImpl::CreateDeviceSurfaces(d);
    // Needs the back buffer size and the caps filled in, because the default viewport, scissor
    // rectangle and maximum point size come from them.
    d.InstallDefaultStates();
    if (host.setSwapInterval) host.setSwapInterval(0);
    return dev;
}

GfxDevice* GfxDevice::CreateNull(int width, int height, const GfxCaps& caps) {
    if (!GfxDeviceImpl::SideOk(width, caps.maxTextureWidth) ||
        !GfxDeviceImpl::SideOk(height, caps.maxTextureHeight))
        return nullptr;
    auto* dev = new GfxDevice;
    GfxDeviceImpl& d = *dev->impl_;
    // Has to be set before CreateDeviceSurfaces, which would otherwise call GL to make the depth
    // buffer. The caps come from the caller, as there is no driver to ask.
    d.null = true;
    d.caps = caps;
    d.caps.renderer = "null";
    d.bbW = width;
    d.bbH = height;
    GfxDeviceImpl::CreateDeviceSurfaces(d);
    d.InstallDefaultStates();
    return dev;
}

bool GfxDevice::IsNull() const { return impl_->null; }

void GfxDevice::InvalidateGlState() {
    GfxDeviceImpl& d = *impl_;
    // For use after other code has changed GL state. The cached program, textures, samplers and
    // state values are forgotten and marked for sending, because a matching record would make the
    // next draw skip a call that it needs.
    d.glCacheValid = false;
    d.current = nullptr;
    for (int s = 0; s < GFX_MAX_STAGES; ++s) d.boundTex[s] = 0, d.boundSampler[s] = 0;
    for (bool& a : d.attribOn) a = false;
    if (!d.null) {
        for (int i = 0; i < 15; ++i) glDisableVertexAttribArray(GLuint(i));
        glBindVertexArray(d.vao);
    }
    d.texDirty = d.glStateDirty = d.fbDirty = d.layoutDirty = d.keyDirty = true;
}

void GfxDevice::SetClipControl(bool on) {
    GfxDeviceImpl& d = *impl_;
    if (d.null) return;
    bool have = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    d.caps.clipControl = on && have;
    if (have) glClipControl(GL_LOWER_LEFT, d.caps.clipControl ? GL_ZERO_TO_ONE : GL_NEGATIVE_ONE_TO_ONE);
    // The depth convention is part of uPosFix, which the programs receive with the G_POS group.
    ++d.ver[GfxLinked::G_POS];
}

void GfxDevice::SetCompressedUpload(bool on) {
    impl_->caps.s3tc = on && !impl_->null && epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
}
const GfxCaps& GfxDevice::Caps() const { return impl_->caps; }
const GfxStatistics& GfxDevice::Statistics() const { return impl_->stats; }

// A depth format needs the depth usage and cannot be used for cube textures. A colour format has
// to be renderable just when a render target is asked for.
bool GfxDevice::FormatSupported(GfxFormat f, uint32_t usage, GfxResourceType type) const {
    const GfxFormatInfo* fi = GfxFindFormat(f);
    if (!fi) return false;
    if (usage & GFXUSAGE_DEPTHSTENCIL) return fi->depth && type != GFXRTYPE_CUBETEXTURE;
    if (fi->depth) return false;
    if (usage & GFXUSAGE_RENDERTARGET) return fi->renderable;
    return true;
}

// Sets the states a new or reset device starts with. Those not named here stay 0 from the memset,
// such as alpha blending and fog, which are off. The bound targets are left alone; callers set
// them up before with CreateDeviceSurfaces.
void GfxDeviceImpl::InstallDefaultStates() {
    std::memset(rs, 0, sizeof rs);
    rs[GFXRS_ZENABLE] = 1;
    rs[GFXRS_FILLMODE] = GFXFILL_SOLID;
    rs[GFXRS_SHADEMODE] = GFXSHADE_GOURAUD;
    rs[GFXRS_ZWRITEENABLE] = 1;
    rs[GFXRS_SRCBLEND] = GFXBLEND_ONE;
    rs[GFXRS_DESTBLEND] = GFXBLEND_ZERO;
    rs[GFXRS_CULLMODE] = GFXCULL_CCW;
    rs[GFXRS_ZFUNC] = GFXCMP_LESSEQUAL;
    rs[GFXRS_ALPHAFUNC] = GFXCMP_ALWAYS;
    rs[GFXRS_FOGEND] = GfxFloatBits(1.0f);
    rs[GFXRS_FOGDENSITY] = GfxFloatBits(1.0f);
    rs[GFXRS_STENCILFAIL] = rs[GFXRS_STENCILZFAIL] = rs[GFXRS_STENCILPASS] = GFXSTENCILOP_KEEP;
    rs[GFXRS_STENCILFUNC] = GFXCMP_ALWAYS;
    rs[GFXRS_STENCILMASK] = rs[GFXRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[GFXRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[GFXRS_LIGHTING] = 1;
    rs[GFXRS_COLORVERTEX] = 1;
    rs[GFXRS_LOCALVIEWER] = 1;
    rs[GFXRS_DIFFUSEMATERIALSOURCE] = GFXMCS_COLOR1;
    rs[GFXRS_SPECULARMATERIALSOURCE] = GFXMCS_COLOR2;
    rs[GFXRS_POINTSIZE] = GfxFloatBits(1.0f);
    rs[GFXRS_POINTSIZE_MIN] = GfxFloatBits(1.0f);
    rs[GFXRS_POINTSIZE_MAX] = GfxFloatBits(caps.maxPointSize);
    rs[GFXRS_POINTSCALE_A] = GfxFloatBits(1.0f);
    rs[GFXRS_COLORWRITEENABLE] = 0xF;
    rs[GFXRS_BLENDOP] = GFXBLENDOP_ADD;
    rs[GFXRS_CCW_STENCILFAIL] = rs[GFXRS_CCW_STENCILZFAIL] = rs[GFXRS_CCW_STENCILPASS] = GFXSTENCILOP_KEEP;
    rs[GFXRS_CCW_STENCILFUNC] = GFXCMP_ALWAYS;
    for (int s = 0; s < GFX_MAX_STAGES; ++s) {
        uint32_t* t = tss[s];
        std::memset(t, 0, sizeof tss[s]);
        // Stage 0 multiplies the texture with the incoming colour, and the later stages are off.
        // BuildPsKey stops at the first stage whose colour operation is disabled, so one stage is
        // drawn by default.
        t[GFXTSS_COLOROP] = s == 0 ? GFXTOP_MODULATE : GFXTOP_DISABLE;
        t[GFXTSS_ALPHAOP] = s == 0 ? GFXTOP_SELECTARG1 : GFXTOP_DISABLE;
        t[GFXTSS_COLORARG1] = t[GFXTSS_ALPHAARG1] = GFXTA_TEXTURE;
        t[GFXTSS_COLORARG2] = t[GFXTSS_ALPHAARG2] = GFXTA_CURRENT;
        t[GFXTSS_COLORARG0] = t[GFXTSS_ALPHAARG0] = t[GFXTSS_RESULTARG] = GFXTA_CURRENT;
        t[GFXTSS_TEXCOORDINDEX] = uint32_t(s);
        uint32_t* p = ss[s];
        std::memset(p, 0, sizeof ss[s]);
        p[GFXSAMP_ADDRESSU] = p[GFXSAMP_ADDRESSV] = p[GFXSAMP_ADDRESSW] = GFXTADDRESS_WRAP;
        p[GFXSAMP_MAGFILTER] = p[GFXSAMP_MINFILTER] = GFXTEXF_POINT;
        p[GFXSAMP_MIPFILTER] = GFXTEXF_NONE;
        p[GFXSAMP_MAXANISOTROPY] = 1;
        tex[s] = nullptr;
        texm[s] = GfxMatrix::Identity();
    }
    world = view = proj = GfxMatrix::Identity();
    material = GfxMaterial{};
    for (int i = 0; i < GFX_MAX_LIGHT_SLOTS; ++i) lightOn[i] = false;
    vp = {0, 0, uint32_t(bbW), uint32_t(bbH), 0.0f, 1.0f};
    scissor = {0, 0, bbW, bbH};
    fvf = 0;
    decl = nullptr;
    vprog = pprog = nullptr;
    vb = ib = nullptr;
    std::memset(vc, 0, sizeof vc);
    std::memset(pc, 0, sizeof pc);
    // Each program remembers the version of each uniform group it last received. Raising them all
    // makes every program take the new values when it is next used.
    for (uint32_t& v : ver) ++v;
    keyDirty = glStateDirty = layoutDirty = fbDirty = texDirty = true;
}

// ---- back buffer, loss, reset ----------------------------------------------------

int GfxDevice::BackBufferWidth() const { return impl_->bbW; }
int GfxDevice::BackBufferHeight() const { return impl_->bbH; }

GfxResult GfxDevice::GetBackBuffer(GfxSurface** out) {
    if (!out) return GFXERR_INVALIDCALL;
    impl_->hostSurface->AddRef();
    *out = impl_->hostSurface;
    return GFX_OK;
}

GfxResult GfxDevice::Present() {
    if (impl_->lost) return GFXERR_DEVICELOST;
    if (!impl_->null && impl_->host.swap) impl_->host.swap();
    return GFX_OK;
}

// A lost device answers that it waits for a reset, and it stays lost until Reset succeeds.
// Meanwhile valid draws return GFX_OK without drawing, and new buffers and textures of the default
// pool are refused.
GfxResult GfxDevice::TestCooperativeLevel() const { return impl_->lost ? GFXERR_DEVICENOTRESET : GFX_OK; }
void GfxDevice::SimulateDeviceLoss() { impl_->lost = true; }
bool GfxDevice::Lost() const { return impl_->lost; }

// Counts the default pool objects that stand in the way of a Reset. The device's own back buffer
// and depth buffer are left out, since Reset replaces them itself.
int GfxDevice::DefaultPoolObjects() const {
    int n = 0;
    for (GfxResource* r = impl_->resHead; r; r = r->nextRes_) {
        if (r == impl_->hostSurface || r == impl_->autoDepth) continue;
        if (r->pool_ != GFXPOOL_DEFAULT) continue;
        auto* s = dynamic_cast<GfxSurface*>(r);
        if (s && s->kind_ == GfxSurface::TextureLevel) continue;  // counted with their texture
        ++n;
    }
    return n;
}

// A bad size is refused while the targets are still bound. A leftover default pool object is
// noticed after they were let go, so that failure binds the back buffer and its depth buffer, not
// whatever was bound before the call.
GfxResult GfxDevice::Reset(int width, int height, bool vsync) {
    GfxDeviceImpl& d = *impl_;
    // Kept draws hold their objects; they are drawn before the targets go.
    d.DrawKept();
    d.deferTarget = nullptr;
    if (!GfxDeviceImpl::SideOk(width, d.caps.maxTextureWidth) ||
        !GfxDeviceImpl::SideOk(height, d.caps.maxTextureHeight))
        return GFXERR_INVALIDCALL;
    // The device lets go of its own references to the current targets; then,
    // as with the device the engine was written for, every object of the
    // default pool must be gone before the device can be reset.
    if (d.rt) d.rt->Release();
    if (d.ds) d.ds->Release();
    d.rt = d.ds = nullptr;
    if (DefaultPoolObjects() > 0) {
        d.rt = d.hostSurface;
        d.rt->AddRef();
        d.ds = d.autoDepth;
        d.ds->AddRef();
        d.fbDirty = true;
        return GFXERR_INVALIDCALL;
    }
    d.autoDepth->Release();
    d.hostSurface->Release();
    d.autoDepth = d.hostSurface = nullptr;
    // The cached framebuffers were built on targets that are gone by now.
    if (!d.null)
        for (auto& f : d.fbos) glDeleteFramebuffers(1, &f.name);
    d.fbos.clear();
    d.bbW = width;
    d.bbH = height;
    d.vsync = vsync;
    GfxDeviceImpl::CreateDeviceSurfaces(d);
    d.InstallDefaultStates();
    d.lost = false;
    if (!d.null && d.host.setSwapInterval) d.host.setSwapInterval(vsync ? 1 : 0);
    return GFX_OK;
}

void GfxDevice::SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
    GfxDeviceImpl& d = *impl_;
    std::memcpy(d.gamma[0], red, 512);
    std::memcpy(d.gamma[1], green, 512);
    std::memcpy(d.gamma[2], blue, 512);
    // The ramp counts as plain while the high byte of each entry is within 1 of its index. At
    // entry 128 the value 0x8080 passes (128), while 0x8300 does not (131). With a plain ramp
    // StretchRect uses an ordinary blit.
    d.gammaIdentity = true;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            if (std::abs(int(d.gamma[c][i] >> 8) - i) > 1) d.gammaIdentity = false;
}

void GfxDevice::SetVideoMemoryLimit(uint64_t bytes) { impl_->vramLimit = bytes; }
uint64_t GfxDevice::VideoMemoryUsed() const { return impl_->vramUsed; }

// Deletes the GL objects of managed buffers and textures. The engine's objects stay valid, because
// MakeResident can rebuild them from their memory copies. NewTexture refuses targets in this pool,
// so no pixels drawn by GL are lost.
void GfxDevice::EvictManagedResources() {
    GfxDeviceImpl& d = *impl_;
    for (GfxResource* r = d.resHead; r; r = r->nextRes_) {
        if (r->pool_ != GFXPOOL_MANAGED || r->videoBytes_ == 0) continue;
        if (auto* b = dynamic_cast<GfxBuffer*>(r)) {
            if (b->evicted_) continue;
            d.ForgetBuffer(b);
            if (b->gl_) glDeleteBuffers(1, &b->gl_);
            b->gl_ = 0;
            b->evicted_ = true;
            d.Unaccount(b->videoBytes_);
        } else if (auto* t = dynamic_cast<GfxTexture*>(r)) {
            if (t->evicted_) continue;
            // This also takes the texture off the stages it was set on, so the caller has to set
            // it again before drawing with it.
            d.ForgetTexture(t);
            if (t->gl_) glDeleteTextures(1, &t->gl_);
            t->gl_ = 0;
            t->evicted_ = true;
            d.Unaccount(t->videoBytes_);
        }
    }
}

// Moves the upload from the first draw to a moment the caller chooses. Resources other than
// buffers and textures are ignored.
void GfxDevice::PreLoad(GfxResource* r) {
    if (!r) return;
    if (auto* b = dynamic_cast<GfxBuffer*>(r)) impl_->MakeResident(b);
    else if (auto* t = dynamic_cast<GfxTexture*>(r)) impl_->MakeResident(t);
}

// ---- creation ---------------------------------------------------------------------

GfxResult GfxDeviceImpl::NewBuffer(GfxDevice* dev, GfxDeviceImpl& d, bool index, uint32_t bytes, uint32_t usage,
                           uint32_t fvf, uint32_t pool, GfxBuffer** out) {
    if (!out || bytes == 0) return GFXERR_INVALIDCALL;
    *out = nullptr;
    // Buffers of both these pools are booked as video memory now. A default pool buffer gets its
    // GL object at once, a managed one when it is first used.
    bool video = pool == GFXPOOL_DEFAULT || pool == GFXPOOL_MANAGED;
    if (video) {
        if (d.lost && pool == GFXPOOL_DEFAULT) return GFXERR_DEVICELOST;
        GfxResult r = d.Account(bytes);
        if (r < 0) return r;
    }
    (void)dev;
    // The constructor links the object into the device's list.
    auto* b = new GfxBuffer(dev, index, bytes, usage, pool, fvf);
    b->videoBytes_ = video ? bytes : 0;
    if (video && !d.null && pool == GFXPOOL_DEFAULT) d.MakeResident(b);
    *out = b;
    return GFX_OK;
}

GfxResult GfxDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                        GfxBuffer** out) {
    return GfxDeviceImpl::NewBuffer(this, *impl_, false, bytes, usage, fvf, pool, out);
}

GfxResult GfxDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t pool, GfxBuffer** out) {
    return GfxDeviceImpl::NewBuffer(this, *impl_, true, bytes, usage, 0, pool, out);
}

// Shared by plain and cube textures. The arguments are checked before memory is booked, and memory
// is booked before the object is made, so a refused call leaves nothing to undo.
GfxResult GfxDeviceImpl::NewTexture(GfxDevice* dev, GfxDeviceImpl& d, bool cube, uint32_t w, uint32_t h, uint32_t levels,
                            uint32_t usage, GfxFormat f, uint32_t pool, GfxTexture** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    // Whatever the caller: a side of 0, a negative side passed as unsigned,
    // or one beyond the device's maximum is refused before any size is
    // computed from it.
    if (!SideOk(w, d.caps.maxTextureWidth) || !SideOk(h, d.caps.maxTextureHeight)) return GFXERR_INVALIDCALL;
    const GfxFormatInfo* fi = GfxFindFormat(f);
    if (!fi || !dev->FormatSupported(f, usage, cube ? GFXRTYPE_CUBETEXTURE : GFXRTYPE_TEXTURE))
        return GFXERR_NOTAVAILABLE;
    if ((usage & (GFXUSAGE_RENDERTARGET | GFXUSAGE_DEPTHSTENCIL)) && pool != GFXPOOL_DEFAULT)
        return GFXERR_INVALIDCALL;
    // Counts the full mip chain, from the longer side down to 1. A side of 256 gives 9 levels, and
    // so does 300. A request for 0 levels, or for more than exist, gets the full chain.
    uint32_t full = 1;
    while ((std::max(w, h) >> full) > 0) ++full;
    if (levels == 0 || levels > full) levels = full;
    if (usage & (GFXUSAGE_RENDERTARGET | GFXUSAGE_DEPTHSTENCIL)) levels = 1;
    uint64_t bytes = 0;
    // Summed in 64 bits over the levels, then multiplied by the faces. A 256 x 256 texture of 32
    // bits with 9 levels takes 349524 bytes, and a cube of that size 2097144.
    for (uint32_t l = 0; l < levels; ++l) bytes += BytesOf(f, std::max(1u, w >> l), std::max(1u, h >> l));
    bytes *= cube ? 6 : 1;
    bool video = pool == GFXPOOL_DEFAULT || pool == GFXPOOL_MANAGED;
    if (video) {
        if (d.lost && pool == GFXPOOL_DEFAULT) return GFXERR_DEVICELOST;
        GfxResult r = d.Account(bytes);
        if (r < 0) return r;
    }
    auto* t = new GfxTexture(dev, cube, w, h, levels, usage, f, pool);
    t->videoBytes_ = video ? uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu)) : 0;
    // Targets are drawn by GL, so a memory copy would soon be out of date. Other textures get one
    // filled with zeros; locks write to it, and the GL texture is filled from it.
    if (!(usage & (GFXUSAGE_RENDERTARGET | GFXUSAGE_DEPTHSTENCIL))) {
        int faces = cube ? 6 : 1;
        t->shadow_.resize(size_t(faces) * levels);
        for (int fc = 0; fc < faces; ++fc)
            for (uint32_t l = 0; l < levels; ++l) t->shadow_[fc * levels + l].assign(t->LevelBytes(l), 0);
    }
    if (video && !d.null && pool == GFXPOOL_DEFAULT) d.AllocateGlTexture(t);
    *out = t;
    return GFX_OK;
}

GfxResult GfxDevice::CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, GfxFormat f,
                                   uint32_t pool, GfxTexture** out) {
    return GfxDeviceImpl::NewTexture(this, *impl_, false, w, h, levels, usage, f, pool, out);
}

GfxResult GfxDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GfxFormat f, uint32_t pool,
                                       GfxTexture** out) {
    return GfxDeviceImpl::NewTexture(this, *impl_, true, edge, edge, levels, usage, f, pool, out);
}

// Makes a surface on a GL render buffer, which can be drawn into but not sampled. The format has
// to agree with depth, so that a colour format cannot end up as a depth buffer or the other way
// round.
GfxResult GfxDeviceImpl::NewRenderBuffer(GfxDevice* dev, GfxDeviceImpl& d, uint32_t w, uint32_t h, GfxFormat f,
                                 bool depth, GfxSurface** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    if (!SideOk(w, d.caps.maxTextureWidth) || !SideOk(h, d.caps.maxTextureHeight)) return GFXERR_INVALIDCALL;
    const GfxFormatInfo* fi = GfxFindFormat(f);
    if (!fi || fi->depth != depth || (!depth && !fi->renderable)) return GFXERR_NOTAVAILABLE;
    if (d.lost) return GFXERR_DEVICELOST;
    uint64_t bytes = uint64_t(w) * h * fi->bits / 8;
    GfxResult r = d.Account(bytes);
    if (r < 0) return r;
    auto* s = new GfxSurface(dev, GfxSurface::RenderBuffer, w, h, f, GFXPOOL_DEFAULT);
    s->videoBytes_ = uint32_t(bytes);
    if (!d.null) {
        glGenRenderbuffers(1, &s->gl_);
        glBindRenderbuffer(GL_RENDERBUFFER, s->gl_);
        glRenderbufferStorage(GL_RENDERBUFFER, fi->internal, GLsizei(w), GLsizei(h));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    *out = s;
    return GFX_OK;
}

GfxResult GfxDevice::CreateRenderTarget(uint32_t w, uint32_t h, GfxFormat f, GfxSurface** out) {
    // A render target the engine may also read as a texture (stretch copies,
    // screen grabs): backed by a one-level texture.
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    GfxTexture* t = nullptr;
    GfxResult r = CreateTexture(w, h, 1, GFXUSAGE_RENDERTARGET, f, GFXPOOL_DEFAULT, &t);
    if (r < 0) return r;
    // The caller's reference lands on the texture, so the one from creation can be given back
    // right after. From then on, releasing the returned surface is what deletes the texture and
    // the surface with it.
    r = t->GetSurfaceLevel(0, 0, out);
    t->Release();  // the surface keeps the texture
    return r;
}

GfxResult GfxDevice::CreateDepthStencilSurface(uint32_t w, uint32_t h, GfxFormat f, GfxSurface** out) {
    return GfxDeviceImpl::NewRenderBuffer(this, *impl_, w, h, f, true, out);
}

// A surface in plain memory, such as GetRenderTargetData writes to. It belongs to the system
// memory pool, so it is not booked as video memory and does not block a Reset.
GfxResult GfxDevice::CreateOffscreenPlainSurface(uint32_t w, uint32_t h, GfxFormat f, GfxSurface** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    if (!GfxDeviceImpl::SideOk(w, impl_->caps.maxTextureWidth) ||
        !GfxDeviceImpl::SideOk(h, impl_->caps.maxTextureHeight))
        return GFXERR_INVALIDCALL;
    const GfxFormatInfo* fi = GfxFindFormat(f);
    if (!fi || fi->compressed || fi->depth) return GFXERR_NOTAVAILABLE;
    auto* s = new GfxSurface(this, GfxSurface::SystemMemory, w, h, f, GFXPOOL_SYSTEMMEM);
    s->memory_.assign(size_t(w) * h * std::max(1u, fi->bits / 8), 0);
    *out = s;
    return GFX_OK;
}

GfxResult GfxDevice::CreateQuery(GfxQuery** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = new GfxQuery(this);
    return GFX_OK;
}

GfxResult GfxDevice::CreateVertexDeclaration(const GfxVertexElement* elements, GfxVertexDecl** out) {
    if (!out || !elements) return GFXERR_INVALIDCALL;
    *out = new GfxVertexDecl(this, elements);
    return GFX_OK;
}

// Returns the shader's name, or 0 when the source does not compile. With a log the message goes
// there; without one it is printed along with the source. Messages are cut to the 4096 bytes of
// the buffer.
GLuint GfxCompile(GLenum type, const std::string& src, std::string* log) {
    GLuint sh = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(sh, 1, &p, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[4096];
        glGetShaderInfoLog(sh, sizeof buf, nullptr, buf);
        if (log) *log = buf;
        else std::fprintf(stderr, "gfx: shader compile failed:\n%s\n%s\n", buf, src.c_str());
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

// The number given to a new program stands for it in the state keys. Its address would not do: a
// later program could get the address of a deleted one and match an entry built from the old body.
GfxResult GfxDeviceImpl::NewProgram(GfxDevice* dev, GfxDeviceImpl& d, bool pixel, const char* body, GfxProgram** out,
                            std::string* log) {
    if (!out || !body) return GFXERR_INVALIDCALL;
    *out = nullptr;
    std::string b = body;
    if (!d.null) {
        // Compile once now so that a broken program is reported at creation.
        std::string src = pixel ? GfxPixelSource(GfxPsKey{}, &b) : GfxVertexSource(GfxVsKey{}, &b);
        std::string err;
        GLuint sh = GfxCompile(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, src, &err);
        if (!sh) {
            if (log) *log = err;
            return GFXERR_INVALIDCALL;
        }
        // This shader was just a test. SelectProgram builds the ones used for drawing, one for
        // each set of states, from the stored body.
        glDeleteShader(sh);
    }
    *out = new GfxProgram(dev, pixel, std::move(b), d.nextProgramId++);
    return GFX_OK;
}

GfxResult GfxDevice::CreateVertexProgram(const char* body, GfxProgram** out, std::string* log) {
    return GfxDeviceImpl::NewProgram(this, *impl_, false, body, out, log);
}

GfxResult GfxDevice::CreatePixelProgram(const char* body, GfxProgram** out, std::string* log) {
    return GfxDeviceImpl::NewProgram(this, *impl_, true, body, out, log);
}

// ---- forgetting objects that go away --------------------------------------------

void GfxDeviceImpl::ForgetBuffer(GfxBuffer* b) {
    if (vb == b) {
        vb = nullptr;
        // The vertex attributes still point at the old buffer, so they have to be set up again
        // once another is bound.
        layoutDirty = true;
    }
    if (ib == b) ib = nullptr;
}

void GfxDeviceImpl::ForgetTexture(GfxTexture* t) {
    for (int s = 0; s < GFX_MAX_STAGES; ++s)
        if (tex[s] == t) {
            tex[s] = nullptr;
            // An empty stage has another kind of sampler in the pixel key, so the program has to
            // be chosen anew as well.
            keyDirty = texDirty = true;
        }
    // GL may give the name of a deleted texture to a new one. A stale record would then make
    // ApplyTextures skip a bind that it needs.
    for (int s = 0; s < GFX_MAX_STAGES; ++s)
        if (boundTex[s] == t->gl_) boundTex[s] = 0;
    // Its level surfaces go with it.
    for (GfxResource* r = resHead; r;) {
        // Read before the surface is deleted, because its destructor unlinks it and clears its
        // pointers.
        GfxResource* n = r->nextRes_;
        auto* s = dynamic_cast<GfxSurface*>(r);
        if (s && s->kind_ == GfxSurface::TextureLevel && s->texture_ == t) delete s;
        r = n;
    }
}

// Framebuffers are cached by the addresses of their surfaces, so entries with this one have to go
// before the address can be used again. If the bound framebuffer is among them, fbDirty makes the
// next draw bind another.
void GfxDeviceImpl::ForgetSurface(GfxSurface* s) {
    if (deferTarget == s) deferTarget = nullptr;
    for (size_t i = 0; i < fbos.size();) {
        if (fbos[i].rt == s || fbos[i].ds == s) {
            if (!null) glDeleteFramebuffers(1, &fbos[i].name);
            if (currentFbo == fbos[i].name) fbDirty = true;
            // The next entry moves into this place, so the index stays as it is.
            fbos.erase(fbos.begin() + long(i));
        } else {
            ++i;
        }
    }
}

// ---- copies -------------------------------------------------------------------------

GfxResult GfxDevice::UpdateTexture(GfxTexture* src, GfxTexture* dst) {
    if (!src || !dst || src->format_ != dst->format_ || src->cube_ != dst->cube_ || src->shadow_.empty())
        return GFXERR_INVALIDCALL;
    // Kept draws may sample dst and have to see what it holds now.
    impl_->DrawKept();
    // A texture created as a target has no memory copy. It gets one here, since the levels travel
    // through it on their way to GL.
    if (dst->shadow_.empty()) {
        int faces = dst->cube_ ? 6 : 1;
        dst->shadow_.resize(size_t(faces) * dst->levels_);
        for (int f = 0; f < faces; ++f)
            for (uint32_t l = 0; l < dst->levels_; ++l) dst->shadow_[f * dst->levels_ + l].assign(dst->LevelBytes(l), 0);
    }
    // Levels are matched from the top by size.
    int faces = src->cube_ ? 6 : 1;
    // From a 256 x 256 source with 9 levels to a 128 x 128 destination with 8, source level 1
    // fills destination level 0 and the largest source level is not used. Destination levels
    // without a match keep their contents.
    for (uint32_t sl = 0; sl < src->levels_; ++sl) {
        for (uint32_t dl = 0; dl < dst->levels_; ++dl) {
            if (src->LevelWidth(sl) != dst->LevelWidth(dl) || src->LevelHeight(sl) != dst->LevelHeight(dl)) continue;
            for (int f = 0; f < faces; ++f) {
                dst->shadow_[f * dst->levels_ + dl] = src->shadow_[f * src->levels_ + sl];
                if (dst->gl_) impl_->UploadLevel(dst, uint32_t(f), dl);
            }
        }
    }
    return GFX_OK;
}

// Makes one framebuffer for each pair of colour and depth surface and reuses it until
// ForgetSurface drops it. A new one is left bound, so callers bind what they need after this
// returns.
GLuint GfxDeviceImpl::FboFor(GfxSurface* c, GfxSurface* z) {
    // The host's framebuffer is used as it is; z is not attached to it.
    if (c && c->kind_ == GfxSurface::HostFramebuffer) return c->gl_;
    for (const Fbo& f : fbos)
        if (f.rt == c && f.ds == z) return f.name;
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    auto attach = [&](GfxSurface* s, GLenum point) {
        if (!s) return;
        if (s->kind_ == GfxSurface::TextureLevel) {
            // The texture may not have GL storage yet. Creating it uses unit 0 and marks the
            // textures dirty, which is one reason why PrepareDraw handles the framebuffer before
            // the textures.
            MakeResident(s->texture_);
            GLenum target = s->texture_->cube_ ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + s->face_) : GL_TEXTURE_2D;
            glFramebufferTexture2D(GL_FRAMEBUFFER, point, target, s->texture_->gl_, GLint(s->level_));
        } else if (s->kind_ == GfxSurface::RenderBuffer) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, s->gl_);
        }
    };
    attach(c, GL_COLOR_ATTACHMENT0);
    if (z) {
        const GfxFormatInfo* fi = GfxFindFormat(z->format_);
        // A format that also holds stencil goes to the combined attachment point, so that both
        // parts can be used; a pure depth format goes to the depth point.
        attach(z, fi && fi->glFormat == GL_DEPTH_STENCIL ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
    }
    // In OpenGL 3.3 a framebuffer whose draw or read buffer names an empty attachment is
    // incomplete, so both are turned off when there is just depth. The setting stays with the
    // framebuffer and is made once.
    if (!c) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    fbos.push_back({c, z, name});
    return name;
}

// True for targets that store their top row first, which here means all but the host's
// framebuffer, where row 0 is the bottom one. Viewport, scissor, clears and copies use it to
// choose their y.
static bool Flipped(const GfxSurface* s) { return !s || s->SurfaceKind() != GfxSurface::HostFramebuffer; }

// Whole-surface copy to the host's framebuffer through the gamma ramp (the
// window systems of today do not all take hardware ramps).
void GfxDeviceImpl::GammaCopy(GfxDeviceImpl& d, GfxSurface* src, GfxSurface* dst) {
    // The program and the ramp texture are made at the first copy and kept until the device is
    // destroyed. The contents of the ramp are sent with each copy, so a new ramp needs no extra
    // step.
    if (!d.gammaProg) {
        // The corners come from the vertex number alone: (-1, -1), (3, -1) and (-1, 3). This one
        // triangle covers the whole target, so no vertex buffer is needed.
        const char* vs =
            "#version 330 core\n"
            "void main() { vec2 p = vec2((gl_VertexID & 1) * 4 - 1, (gl_VertexID & 2) * 2 - 1);\n"
            "  gl_Position = vec4(p, 0.0, 1.0); }\n";
        // Takes the nearest source texel, with y turned over because the host's rows start at the
        // bottom and the source's at the top: at equal heights of 480, row 0 reads source row 479.
        // Each channel is rounded to an entry from 0 to 255 and looked up in the ramp; 0.5 reads
        // entry 128.
        const char* fs =
            "#version 330 core\n"
            "uniform sampler2D uSrc; uniform sampler2D uRamp; uniform ivec2 uSize; out vec4 o;\n"
            "void main() {\n"
            "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
            "  ivec2 s = ivec2(p.x * textureSize(uSrc, 0).x / uSize.x,\n"
            "                  (uSize.y - 1 - p.y) * textureSize(uSrc, 0).y / uSize.y);\n"
            "  vec4 c = texelFetch(uSrc, s, 0);\n"
            "  ivec3 i = ivec3(clamp(c.rgb, 0.0, 1.0) * 255.0 + 0.5);\n"
            "  o = vec4(texelFetch(uRamp, ivec2(i.r, 0), 0).r, texelFetch(uRamp, ivec2(i.g, 0), 0).g,\n"
            "           texelFetch(uRamp, ivec2(i.b, 0), 0).b, 1.0);\n"
            "}\n";
        GLuint v = GfxCompile(GL_VERTEX_SHADER, vs, nullptr), f = GfxCompile(GL_FRAGMENT_SHADER, fs, nullptr);
        d.gammaProg = glCreateProgram();
        glAttachShader(d.gammaProg, v);
        glAttachShader(d.gammaProg, f);
        glLinkProgram(d.gammaProg);
        glDeleteShader(v);
        glDeleteShader(f);
        glGenTextures(1, &d.gammaTex);
    }
    uint16_t ramp[256][4];
    for (int i = 0; i < 256; ++i) ramp[i][0] = d.gamma[0][i], ramp[i][1] = d.gamma[1][i], ramp[i][2] = d.gamma[2][i], ramp[i][3] = 65535;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, d.gammaTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT, ramp);
    // Makes a texture with a single level complete; GL's defaults expect a full mip chain.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // A bound sampler object would override the settings just made, so units 1 and 0 are freed of
    // theirs for the copy.
    glBindSampler(1, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, src->Texture()->GlName());
    glBindSampler(0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, dst->gl_);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, GLsizei(dst->Width()), GLsizei(dst->Height()));
    glUseProgram(d.gammaProg);
    glUniform1i(glGetUniformLocation(d.gammaProg, "uSrc"), 0);
    glUniform1i(glGetUniformLocation(d.gammaProg, "uRamp"), 1);
    glUniform2i(glGetUniformLocation(d.gammaProg, "uSize"), GLint(dst->Width()), GLint(dst->Height()));
    // Buffer 0 turns the vertex attribute arrays off; the triangle has no vertex data.
    d.ApplyLayout(0, 0, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Everything the copy touched is set again by the next draw.
    d.current = nullptr;
    for (int s = 0; s < 2; ++s) d.boundTex[s] = 0, d.boundSampler[s] = 0;
    d.texDirty = d.glStateDirty = d.fbDirty = d.layoutDirty = true;
    d.glCacheValid = false;
}

GfxResult GfxDevice::StretchRect(GfxSurface* src, const GfxRect* sr, GfxSurface* dst, const GfxRect* dr,
                                 uint32_t filter) {
    GfxDeviceImpl& d = *impl_;
    if (!src || !dst) return GFXERR_INVALIDCALL;
    if (src->kind_ == GfxSurface::SystemMemory || dst->kind_ == GfxSurface::SystemMemory) return GFXERR_INVALIDCALL;
    if (d.null || d.lost) return GFX_OK;
    d.DrawKept();
    // The ramp is applied when a whole colour texture goes to the host surface with no rectangles
    // given and the ramp is not plain. Other copies are blits, which do not use the ramp.
    if (dst->kind_ == GfxSurface::HostFramebuffer && !d.gammaIdentity && !sr && !dr &&
        src->kind_ == GfxSurface::TextureLevel && !src->texture_->IsDepth()) {
        GfxDeviceImpl::GammaCopy(d, src, dst);
        return GFX_OK;
    }
    GfxRect s = sr ? *sr : GfxRect{0, 0, int32_t(src->width_), int32_t(src->height_)};
    GfxRect t = dr ? *dr : GfxRect{0, 0, int32_t(dst->width_), int32_t(dst->height_)};
    const GfxFormatInfo* fi = GfxFindFormat(src->format_);
    bool depth = fi && fi->depth;
    GLuint rf = depth ? d.FboFor(nullptr, src) : d.FboFor(src, nullptr);
    GLuint df = depth ? d.FboFor(nullptr, dst) : d.FboFor(dst, nullptr);
    // Rectangles count y from the top. On the host surface y becomes height - y, so at a height of
    // 480 the rows 0 to 100 become 480 to 380. As the first is now the larger, the blit turns the
    // image over.
    auto glY = [](const GfxSurface* x, int32_t y) { return Flipped(x) ? y : int32_t(x->Height()) - y; };
    glBindFramebuffer(GL_READ_FRAMEBUFFER, rf);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, df);
    // A blit obeys the scissor test, so one left on by a draw would cut the copy.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // GL refuses linear filtering for depth and stencil, so such copies use the nearest texel
    // whatever the caller asks for.
    glBlitFramebuffer(s.left, glY(src, s.top), s.right, glY(src, s.bottom), t.left, glY(dst, t.top), t.right,
                      glY(dst, t.bottom), depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                      (filter == GFXTEXF_LINEAR && !depth) ? GL_LINEAR : GL_NEAREST);
    d.fbDirty = d.glStateDirty = true;
    d.glCacheValid = false;
    return GFX_OK;
}

// Reads a target back into system memory, which waits until GL has drawn it. The sizes must be
// equal. A pixel takes 4 bytes, or 16 as four floats, so the rows already fit a pack alignment of
// 4 and get no padding.
GfxResult GfxDevice::GetRenderTargetData(GfxSurface* rt, GfxSurface* dst) {
    GfxDeviceImpl& d = *impl_;
    if (!rt || !dst || dst->kind_ != GfxSurface::SystemMemory || rt->width_ != dst->width_ ||
        rt->height_ != dst->height_)
        return GFXERR_INVALIDCALL;
    bool f32 = dst->format_ == GFXFMT_A32B32G32R32F;
    if (dst->format_ != GFXFMT_A8R8G8B8 && dst->format_ != GFXFMT_X8R8G8B8 && !f32) return GFXERR_INVALIDCALL;
    d.DrawKept();
    if (d.null || d.lost) return GFX_OK;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.FboFor(rt, nullptr));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(rt->width_), GLsizei(rt->height_), f32 ? GL_RGBA : GL_BGRA,
                 f32 ? GL_FLOAT : GL_UNSIGNED_BYTE, dst->memory_.data());
    // Rows of the host's framebuffer arrive bottom first and are swapped in pairs from the outside
    // in. With an odd height the middle row is already in place.
    if (!Flipped(rt)) {
        size_t pitch = size_t(rt->width_) * (f32 ? 16 : 4);
        std::vector<uint8_t> row(pitch);
        for (uint32_t y = 0; y < rt->height_ / 2; ++y) {
            uint8_t* a = dst->memory_.data() + y * pitch;
            uint8_t* b = dst->memory_.data() + (rt->height_ - 1 - y) * pitch;
            std::memcpy(row.data(), a, pitch);
            std::memcpy(a, b, pitch);
            std::memcpy(b, row.data(), pitch);
        }
    }
    // The read framebuffer has changed, and FboFor may have bound a new one, so the next draw has
    // to bind its own again.
    d.fbDirty = true;
    return GFX_OK;
}

// ---- states -------------------------------------------------------------------------

static bool AffectsKey(GfxRenderState s) {
    // True for the states that BuildVsKey, BuildPsKey and SelectProgram put into the program key.
    // A state added there has to be added here, or drawing would go on with the old program after
    // a change. The eight wrap states select a geometry shader.
    switch (s) {
    case GFXRS_LIGHTING: case GFXRS_SPECULARENABLE: case GFXRS_LOCALVIEWER: case GFXRS_NORMALIZENORMALS:
    case GFXRS_COLORVERTEX: case GFXRS_DIFFUSEMATERIALSOURCE: case GFXRS_SPECULARMATERIALSOURCE:
    case GFXRS_AMBIENTMATERIALSOURCE: case GFXRS_EMISSIVEMATERIALSOURCE: case GFXRS_FOGENABLE:
    case GFXRS_FOGTABLEMODE: case GFXRS_FOGVERTEXMODE: case GFXRS_POINTSPRITEENABLE: case GFXRS_POINTSCALEENABLE:
    case GFXRS_SHADEMODE: case GFXRS_CLIPPLANEENABLE:
        return true;
    default:
        return s >= GFXRS_WRAP0 && s <= GFXRS_WRAP0 + 7;
    }
}

// Stores the value and marks what depends on it: the program key, a group of uniforms or the fixed
// GL state. GL itself is not called until the next draw or clear, and setting a value that is
// already there returns at once.
void GfxDevice::SetRenderState(GfxRenderState s, uint32_t v) {
    GfxDeviceImpl& d = *impl_;
    if (s >= GFXRS_COUNT || d.rs[s] == v) return;
    d.rs[s] = v;
    if (AffectsKey(s)) d.keyDirty = true;
    switch (s) {
    case GFXRS_TEXTUREFACTOR: case GFXRS_FOGCOLOR: case GFXRS_ALPHATESTENABLE: case GFXRS_ALPHAFUNC:
    case GFXRS_ALPHAREF: case GFXRS_POINTSPRITEENABLE:
        ++d.ver[GfxLinked::G_FRAG];
        break;
    case GFXRS_FOGSTART: case GFXRS_FOGEND: case GFXRS_FOGDENSITY: case GFXRS_FOGENABLE: case GFXRS_FOGTABLEMODE:
    case GFXRS_FOGVERTEXMODE:
        ++d.ver[GfxLinked::G_FRAG];
        ++d.ver[GfxLinked::G_POINT];  // vertex fog reads these too
        break;
    // The global ambient colour is sent together with the material.
    case GFXRS_AMBIENT: ++d.ver[GfxLinked::G_MAT]; break;
    case GFXRS_POINTSIZE: case GFXRS_POINTSIZE_MIN: case GFXRS_POINTSIZE_MAX: case GFXRS_POINTSCALE_A:
    case GFXRS_POINTSCALE_B: case GFXRS_POINTSCALE_C:
        ++d.ver[GfxLinked::G_POINT];
        break;
    default: d.glStateDirty = true; break;
    }
}

GfxResult GfxDevice::SetClipPlane(uint32_t index, const float* plane) {
    GfxDeviceImpl& d = *impl_;
    if (index >= 6 || !plane) return GFXERR_INVALIDCALL;
    std::memcpy(d.clipPlane[index], plane, sizeof d.clipPlane[index]);
    // The planes are sent with the transforms, because the fixed-function ones are converted with
    // the view and projection matrices.
    ++d.ver[GfxLinked::G_XFORM];
    return GFX_OK;
}

GfxResult GfxDevice::GetClipPlane(uint32_t index, float* plane) const {
    if (index >= 6 || !plane) return GFXERR_INVALIDCALL;
    std::memcpy(plane, impl_->clipPlane[index], sizeof impl_->clipPlane[index]);
    return GFX_OK;
}

uint32_t GfxDevice::GetRenderState(GfxRenderState s) const { return s < GFXRS_COUNT ? impl_->rs[s] : 0; }

void GfxDevice::SetTextureStageState(uint32_t stage, GfxStageState s, uint32_t v) {
    GfxDeviceImpl& d = *impl_;
    if (stage >= GFX_MAX_STAGES || s >= GFXTSS_COUNT || d.tss[stage][s] == v) return;
    d.tss[stage][s] = v;
    d.keyDirty = true;
    switch (s) {
    case GFXTSS_BUMPENVMAT00: case GFXTSS_BUMPENVMAT01: case GFXTSS_BUMPENVMAT10: case GFXTSS_BUMPENVMAT11:
    case GFXTSS_BUMPENVLSCALE: case GFXTSS_BUMPENVLOFFSET:
        ++d.ver[GfxLinked::G_FRAG];  // uniforms, not part of the program
        break;
    default: break;
    }
}

uint32_t GfxDevice::GetTextureStageState(uint32_t stage, GfxStageState s) const {
    return stage < GFX_MAX_STAGES && s < GFXTSS_COUNT ? impl_->tss[stage][s] : 0;
}

void GfxDevice::SetSamplerState(uint32_t sampler, GfxSamplerState s, uint32_t v) {
    GfxDeviceImpl& d = *impl_;
    if (sampler >= GFX_MAX_STAGES || s >= GFXSAMP_COUNT || d.ss[sampler][s] == v) return;
    d.ss[sampler][s] = v;
    d.texDirty = true;
}

uint32_t GfxDevice::GetSamplerState(uint32_t sampler, GfxSamplerState s) const {
    return sampler < GFX_MAX_STAGES && s < GFXSAMP_COUNT ? impl_->ss[sampler][s] : 0;
}

// Stores the pointer without taking a reference. A texture destroyed while it is set is taken off
// its stages by ForgetTexture.
void GfxDevice::SetTexture(uint32_t stage, GfxTexture* t) {
    GfxDeviceImpl& d = *impl_;
    if (stage >= GFX_MAX_STAGES || d.tex[stage] == t) return;
    GfxTexture* old = d.tex[stage];
    d.tex[stage] = t;
    d.texDirty = true;
    // These numbers have to match the sampler kinds in BuildPsKey: 0 none, 1 plain, 2 cube, 3
    // depth. Swapping one plain texture for another keeps the program and costs just a bind.
    auto kind = [](GfxTexture* x) { return !x ? 0 : x->cube_ ? 2 : x->IsDepth() ? 3 : 1; };
    if (kind(old) != kind(t)) d.keyDirty = true;
}

GfxTexture* GfxDevice::GetTexture(uint32_t stage) const { return stage < GFX_MAX_STAGES ? impl_->tex[stage] : nullptr; }

void GfxDevice::SetTransform(GfxTransformState t, const GfxMatrix& m) {
    GfxDeviceImpl& d = *impl_;
    switch (t) {
    case GFXTS_WORLD: d.world = m; break;
    case GFXTS_VIEW:
        d.view = m;
        ++d.ver[GfxLinked::G_LIGHT];  // lights live in camera space
        break;
    case GFXTS_PROJECTION: d.proj = m; break;
    default:
        if (t >= GFXTS_TEXTURE0 && t < GFXTS_TEXTURE0 + 8) {
            d.texm[t - GFXTS_TEXTURE0] = m;
            ++d.ver[GfxLinked::G_TEXMAT];
        }
        // Returns before the G_XFORM step below, since a texture matrix does not change the
        // position transforms. An unknown transform is ignored.
        return;
    }
    ++d.ver[GfxLinked::G_XFORM];
}

const GfxMatrix& GfxDevice::GetTransform(GfxTransformState t) const {
    const GfxDeviceImpl& d = *impl_;
    switch (t) {
    case GFXTS_WORLD: return d.world;
    case GFXTS_VIEW: return d.view;
    case GFXTS_PROJECTION: return d.proj;
    // An unknown transform answers with the first texture matrix, as the returned reference has to
    // name some matrix.
    default: return d.texm[(t >= GFXTS_TEXTURE0 && t < GFXTS_TEXTURE0 + 8) ? t - GFXTS_TEXTURE0 : 0];
    }
}

void GfxDevice::SetMaterial(const GfxMaterial& m) {
    impl_->material = m;
    ++impl_->ver[GfxLinked::G_MAT];
}
const GfxMaterial& GfxDevice::GetMaterial() const { return impl_->material; }

GfxResult GfxDevice::SetLight(uint32_t slot, const GfxLight& l) {
    // Types run from 1 to 3. A caller cannot set 0, which LightEnable takes as the mark of a slot
    // not yet set.
    if (slot >= GFX_MAX_LIGHT_SLOTS || l.Type < 1 || l.Type > 3) return GFXERR_INVALIDCALL;
    GfxDeviceImpl& d = *impl_;
    // The types of enabled lights are part of the program key. New colours or positions are just
    // uniforms, and a light that is off is not in the key at all.
    if (d.lightOn[slot] && d.lights[slot].Type != l.Type) d.keyDirty = true;
    d.lights[slot] = l;
    ++d.ver[GfxLinked::G_LIGHT];
    return GFX_OK;
}

GfxResult GfxDevice::GetLight(uint32_t slot, GfxLight* l) const {
    if (slot >= GFX_MAX_LIGHT_SLOTS || !l) return GFXERR_INVALIDCALL;
    *l = impl_->lights[slot];
    return GFX_OK;
}

GfxResult GfxDevice::LightEnable(uint32_t slot, bool on) {
    if (slot >= GFX_MAX_LIGHT_SLOTS) return GFXERR_INVALIDCALL;
    GfxDeviceImpl& d = *impl_;
    if (d.lightOn[slot] == on) return GFX_OK;
    if (on && d.lights[slot].Type == 0) {
        // A slot never set gets the default light: white, pointing along +z.
        d.lights[slot] = GfxLight{};
        d.lights[slot].Type = GFXLIGHT_DIRECTIONAL;
        d.lights[slot].Diffuse = {1, 1, 1, 0};
        d.lights[slot].Direction = {0, 0, 1};
    }
    d.lightOn[slot] = on;
    d.keyDirty = true;
    ++d.ver[GfxLinked::G_LIGHT];
    return GFX_OK;
}

bool GfxDevice::LightEnabled(uint32_t slot) const { return slot < GFX_MAX_LIGHT_SLOTS && impl_->lightOn[slot]; }

GfxResult GfxDevice::SetViewport(const GfxViewport& vp) {
    GfxDeviceImpl& d = *impl_;
    // The viewport must have a size and lie inside the target, up to its very edge: X 540 with
    // width 100 fits a target 640 wide, X 541 does not.
    if (vp.Width == 0 || vp.Height == 0 || (d.rt && (vp.X + vp.Width > d.rt->width_ || vp.Y + vp.Height > d.rt->height_)))
        return GFXERR_INVALIDCALL;
    d.vp = vp;
    d.glStateDirty = true;
    // uPosFix is made from the size of the viewport, and uPoint carries its height.
    ++d.ver[GfxLinked::G_POS];
    ++d.ver[GfxLinked::G_POINT];
    return GFX_OK;
}

const GfxViewport& GfxDevice::GetViewport() const { return impl_->vp; }

void GfxDevice::SetScissorRect(const GfxRect& r) {
    impl_->scissor = r;
    impl_->glStateDirty = true;
}

GfxResult GfxDevice::SetRenderTarget(uint32_t index, GfxSurface* s) {
    GfxDeviceImpl& d = *impl_;
    if (index != 0 || !s) return GFXERR_INVALIDCALL;
    const GfxFormatInfo* fi = GfxFindFormat(s->format_);
    if (s->kind_ == GfxSurface::SystemMemory || (fi && fi->depth)) return GFXERR_INVALIDCALL;
    if (s->kind_ == GfxSurface::TextureLevel && !(s->texture_->usage_ & GFXUSAGE_RENDERTARGET))
        return GFXERR_INVALIDCALL;
    // The new reference is taken before the old one is given back, so setting the target that is
    // already bound cannot delete it in between.
    s->AddRef();
    if (d.rt) d.rt->Release();
    d.rt = s;
    // A new target resets the viewport to its full size, so a smaller one has to be set after this
    // call. The scissor rectangle stays as it was.
    d.vp = {0, 0, s->width_, s->height_, 0.0f, 1.0f};
    d.fbDirty = d.glStateDirty = true;
    ++d.ver[GfxLinked::G_POS];
    ++d.ver[GfxLinked::G_POINT];
    return GFX_OK;
}

GfxResult GfxDevice::GetRenderTarget(uint32_t index, GfxSurface** out) {
    if (index != 0 || !out || !impl_->rt) return GFXERR_INVALIDCALL;
    impl_->rt->AddRef();
    *out = impl_->rt;
    return GFX_OK;
}

GfxResult GfxDevice::SetDepthStencilSurface(GfxSurface* s) {
    GfxDeviceImpl& d = *impl_;
    if (s) {
        const GfxFormatInfo* fi = GfxFindFormat(s->format_);
        if (!fi || !fi->depth) return GFXERR_INVALIDCALL;
        s->AddRef();
    }
    if (d.ds) d.ds->Release();
    d.ds = s;
    d.fbDirty = true;
    return GFX_OK;
}

GfxResult GfxDevice::GetDepthStencilSurface(GfxSurface** out) {
    if (!out) return GFXERR_INVALIDCALL;
    *out = impl_->ds;
    if (!impl_->ds) return GFXERR_NOTAVAILABLE;
    impl_->ds->AddRef();
    return GFX_OK;
}

void GfxDeviceImpl::ApplyFramebuffer() {
    GLuint f = FboFor(rt, ds);
    if (f != currentFbo) ++stats.targetSwitches;
    glBindFramebuffer(GL_FRAMEBUFFER, f);
    currentFbo = f;
    bool fl = Flipped(rt);
    // The two kinds of target count rows from opposite ends, so the winding, viewport, scissor and
    // point sprite origin have to be sent again.
    if (fl != flipped) {
        flipped = fl;
        glStateDirty = true;
    }
    ++ver[GfxLinked::G_POS];
    fbDirty = false;
}

GfxResult GfxDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    GfxDeviceImpl& d = *impl_;
    if (d.null || d.lost) return GFX_OK;
    if (d.Keeps()) {
        // A kept clear borrows the fields of a draw: type holds the flags, start the colour and
        // count the stencil value. DrawKept reads them back in the same way.
        GfxKeptDraw k(GfxKeptDraw::Clear, flags, colour, stencil);
        k.z = z;
        d.Keep(std::move(k));
        return GFX_OK;
    }
    d.DrawKeptUnder();
    if (d.fbDirty) d.ApplyFramebuffer();
    if (d.glStateDirty) d.ApplyGlState();
    GLbitfield mask = 0;
    // glClear obeys the write masks, so each part opens its own mask first. A draw state with
    // depth writes off would otherwise leave the old depths in place.
    if (flags & GFXCLEAR_TARGET) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour has alpha in its top byte, then red, green and blue: 0x80FF0000 is full red
        // with an alpha of 128 / 255, about 0.5.
        glClearColor(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                     (colour >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & GFXCLEAR_ZBUFFER) && d.ds) {
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & GFXCLEAR_STENCIL) && d.ds) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The viewport rectangle is cleared, not the whole target.
    int y = d.flipped ? int(d.vp.Y) : int(d.rt->height_) - int(d.vp.Y + d.vp.Height);
    // Scissoring is how the clear is held to the viewport. On a target 480 high, a viewport with Y
    // 100 and height 200 starts at y 100 on a texture and at 480 - 300 = 180 on the host's
    // framebuffer.
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(d.vp.X), y, GLsizei(d.vp.Width), GLsizei(d.vp.Height));
    if (mask) glClear(mask);
    d.glStateDirty = true;
    // The masks and the scissor were changed without ApplyGlState, so its record of what GL holds
    // no longer counts.
    d.glCacheValid = false;
    return GFX_OK;
}

void GfxDevice::SetFVF(uint32_t fvf) {
    GfxDeviceImpl& d = *impl_;
    // Setting a vertex format also ends a vertex declaration, so the same format does need work
    // while a declaration is in use.
    if (d.fvf == fvf && !d.decl) return;
    d.fvf = fvf;
    d.decl = nullptr;
    d.layout = GfxLayoutFromFvf(fvf);
    d.layoutDirty = d.keyDirty = true;
}

uint32_t GfxDevice::GetFVF() const { return impl_->decl ? 0 : impl_->fvf; }

void GfxDevice::SetVertexDeclaration(GfxVertexDecl* decl) {
    GfxDeviceImpl& d = *impl_;
    if (d.decl == decl) return;
    d.decl = decl;
    // Without a declaration the last vertex format set by SetFVF counts again, which is why fvf is
    // kept while a declaration is active.
    if (decl) d.layout = GfxLayoutFromDecl(decl->elements_);
    else d.layout = GfxLayoutFromFvf(d.fvf);
    d.layoutDirty = d.keyDirty = true;
}

void GfxDevice::SetVertexProgram(GfxProgram* p) {
    if (impl_->vprog == p) return;
    impl_->vprog = p;
    impl_->keyDirty = true;
}

void GfxDevice::SetPixelProgram(GfxProgram* p) {
    if (impl_->pprog == p) return;
    // Depth textures are sampled differently by programs and by the
    // texture stages (see ApplyTextures).
    if (!impl_->pprog != !p) impl_->texDirty = true;
    impl_->pprog = p;
    impl_->keyDirty = true;
}

GfxProgram* GfxDevice::GetVertexProgram() const { return impl_->vprog; }
GfxProgram* GfxDevice::GetPixelProgram() const { return impl_->pprog; }

void GfxDevice::SetVertexShaderConstantF(uint32_t start, const float* v, uint32_t count) {
    if (start >= GFX_VS_CONSTANTS) return;
    // A constant is four floats, 16 bytes. A range that runs past the end is cut, not refused:
    // starting two before the end, a count of 4 writes 2.
    count = std::min(count, GFX_VS_CONSTANTS - start);
    std::memcpy(impl_->vc[start], v, count * 16);
    ++impl_->ver[GfxLinked::G_VC];
}

void GfxDevice::SetPixelShaderConstantF(uint32_t start, const float* v, uint32_t count) {
    if (start >= GFX_PS_CONSTANTS) return;
    count = std::min(count, GFX_PS_CONSTANTS - start);
    std::memcpy(impl_->pc[start], v, count * 16);
    ++impl_->ver[GfxLinked::G_PC];
}

void GfxDevice::GetVertexShaderConstantF(uint32_t start, float* v, uint32_t count) const {
    if (start >= GFX_VS_CONSTANTS) return;
    count = std::min(count, GFX_VS_CONSTANTS - start);
    std::memcpy(v, impl_->vc[start], count * 16);
}

void GfxDevice::GetPixelShaderConstantF(uint32_t start, float* v, uint32_t count) const {
    if (start >= GFX_PS_CONSTANTS) return;
    count = std::min(count, GFX_PS_CONSTANTS - start);
    std::memcpy(v, impl_->pc[start], count * 16);
}

GfxResult GfxDevice::SetStreamSource(GfxBuffer* vb, uint32_t offset, uint32_t stride) {
    GfxDeviceImpl& d = *impl_;
    // Whether a buffer holds vertices or indices is fixed when it is created. Offset and stride
    // are not checked here; the draw calls compare them with the size of the buffer.
    if (vb && vb->index_) return GFXERR_INVALIDCALL;
    d.vb = vb;
    d.vbOffset = offset;
    d.vbStride = stride;
    d.layoutDirty = true;
    return GFX_OK;
}

GfxResult GfxDevice::SetIndices(GfxBuffer* ib) {
    if (ib && !ib->index_) return GFXERR_INVALIDCALL;
    impl_->ib = ib;
    return GFX_OK;
}

// ============================================================================
// Drawing
// ============================================================================

static GLenum GlCmp(uint32_t c) {
    // Indexed by the number of the comparison, from 1 to 8. A value of 0 or above 8 lets the test
    // pass.
    static const GLenum t[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return c <= 8 ? t[c] : GL_ALWAYS;
}

static GLenum GlBlend(uint32_t b) {
    switch (b) {
    case GFXBLEND_ZERO: return GL_ZERO;
    case GFXBLEND_ONE: return GL_ONE;
    case GFXBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case GFXBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case GFXBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case GFXBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GFXBLEND_DESTALPHA: return GL_DST_ALPHA;
    case GFXBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case GFXBLEND_DESTCOLOR: return GL_DST_COLOR;
    case GFXBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case GFXBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

static GLenum GlBlendOp(uint32_t o) {
    switch (o) {
    case GFXBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case GFXBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case GFXBLENDOP_MIN: return GL_MIN;
    case GFXBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

static GLenum GlStencilOp(uint32_t o) {
    // Indexed like the comparisons; 0 and numbers above 8 keep the stencil value.
    static const GLenum t[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return o <= 8 ? t[o] : GL_KEEP;
}

void GfxDeviceImpl::ApplyGlState() {
    const uint32_t* r = rs;
    // Each GL state is sent only when it differs from what GL holds; copies
    // and clears that set GL state themselves drop the record.
    auto chg = [&](int i, uint64_t v) {
        // Slot i holds the value last sent for one GL state, with several parts packed into 64
        // bits. Each state needs a slot of its own, as two in one slot would hide each other's
        // changes. While glCacheValid is false the test succeeds whatever the slot holds.
        if (glCacheValid && glCache[i] == v) return false;
        glCache[i] = v;
        return true;
    };
    if (chg(0, r[GFXRS_ZENABLE] != 0)) (r[GFXRS_ZENABLE] ? glEnable : glDisable)(GL_DEPTH_TEST);
    if (chg(1, r[GFXRS_ZFUNC])) glDepthFunc(GlCmp(r[GFXRS_ZFUNC]));
    if (chg(2, r[GFXRS_ZWRITEENABLE] != 0)) glDepthMask(r[GFXRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (chg(3, r[GFXRS_ALPHABLENDENABLE] != 0)) (r[GFXRS_ALPHABLENDENABLE] ? glEnable : glDisable)(GL_BLEND);
    if (chg(4, uint64_t(r[GFXRS_SRCBLEND]) | uint64_t(r[GFXRS_DESTBLEND]) << 32))
        glBlendFunc(GlBlend(r[GFXRS_SRCBLEND]), GlBlend(r[GFXRS_DESTBLEND]));
    if (chg(5, r[GFXRS_BLENDOP])) glBlendEquation(GlBlendOp(r[GFXRS_BLENDOP]));
    // Culling: "front" is the game's clockwise winding, which is GL's
    // counter-clockwise on targets stored top row first.
    if (chg(6, flipped)) glFrontFace(flipped ? GL_CCW : GL_CW);
    // The mode names the winding to remove. With clockwise as the front, removing
    // counter-clockwise triangles means culling GL_BACK.
    if (chg(7, r[GFXRS_CULLMODE])) {
        if (r[GFXRS_CULLMODE] == GFXCULL_CCW) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        } else if (r[GFXRS_CULLMODE] == GFXCULL_CW) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }
    if (chg(8, r[GFXRS_STENCILENABLE] != 0)) (r[GFXRS_STENCILENABLE] ? glEnable : glDisable)(GL_STENCIL_TEST);
    GLint ref = GLint(r[GFXRS_STENCILREF] & 0xFF);
    GLuint mask = r[GFXRS_STENCILMASK];
    bool two = r[GFXRS_TWOSIDEDSTENCILMODE] != 0;
    // Back faces have settings of their own in two-sided mode only. Otherwise they get those of
    // the front, so that both sides behave alike.
    uint32_t bf = two ? r[GFXRS_CCW_STENCILFUNC] : r[GFXRS_STENCILFUNC];
    uint32_t bo[3] = {two ? r[GFXRS_CCW_STENCILFAIL] : r[GFXRS_STENCILFAIL],
                      two ? r[GFXRS_CCW_STENCILZFAIL] : r[GFXRS_STENCILZFAIL],
                      two ? r[GFXRS_CCW_STENCILPASS] : r[GFXRS_STENCILPASS]};
    if (chg(9, uint64_t(r[GFXRS_STENCILFUNC]) | uint64_t(ref) << 8 | uint64_t(mask) << 16))
        glStencilFuncSeparate(GL_FRONT, GlCmp(r[GFXRS_STENCILFUNC]), ref, mask);
    if (chg(10, uint64_t(r[GFXRS_STENCILFAIL]) | uint64_t(r[GFXRS_STENCILZFAIL]) << 8 | uint64_t(r[GFXRS_STENCILPASS]) << 16))
        glStencilOpSeparate(GL_FRONT, GlStencilOp(r[GFXRS_STENCILFAIL]), GlStencilOp(r[GFXRS_STENCILZFAIL]),
                            GlStencilOp(r[GFXRS_STENCILPASS]));
    if (chg(11, uint64_t(bf) | uint64_t(ref) << 8 | uint64_t(mask) << 16))
        glStencilFuncSeparate(GL_BACK, GlCmp(bf), ref, mask);
    if (chg(12, uint64_t(bo[0]) | uint64_t(bo[1]) << 8 | uint64_t(bo[2]) << 16))
        glStencilOpSeparate(GL_BACK, GlStencilOp(bo[0]), GlStencilOp(bo[1]), GlStencilOp(bo[2]));
    if (chg(13, r[GFXRS_STENCILWRITEMASK])) glStencilMask(r[GFXRS_STENCILWRITEMASK]);
    uint32_t cw = r[GFXRS_COLORWRITEENABLE];
    // The bits 1, 2, 4 and 8 stand for red, green, blue and alpha; 7 writes the colour and leaves
    // the alpha as it is.
    if (chg(14, cw & 15)) glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
    if (chg(15, r[GFXRS_FILLMODE]))
        glPolygonMode(GL_FRONT_AND_BACK, r[GFXRS_FILLMODE] == GFXFILL_POINT       ? GL_POINT
                                         : r[GFXRS_FILLMODE] == GFXFILL_WIREFRAME ? GL_LINE
                                                                                  : GL_FILL);
    if (chg(16, uint64_t(r[GFXRS_DEPTHBIAS]) | uint64_t(r[GFXRS_SLOPESCALEDEPTHBIAS]) << 32)) {
        float bias = GfxBitsFloat(r[GFXRS_DEPTHBIAS]), slope = GfxBitsFloat(r[GFXRS_SLOPESCALEDEPTHBIAS]);
        if (bias != 0.0f || slope != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // The bias is a fraction of the depth range, while GL counts in smallest depth steps.
            // 16777215 is 2^24 - 1, the highest value of a 24-bit depth buffer, so a bias of
            // 0.0001 becomes about 1678 steps.
            glPolygonOffset(slope, bias * 16777215.0f);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }
    int th = rt ? int(rt->height_) : bbH;
    int vy = flipped ? int(vp.Y) : th - int(vp.Y + vp.Height);
    if (chg(17, uint64_t(vp.X & 0xFFFF) | uint64_t(uint32_t(vy) & 0xFFFF) << 16 | uint64_t(vp.Width & 0xFFFF) << 32 |
                    uint64_t(vp.Height & 0xFFFF) << 48))
        glViewport(GLint(vp.X), vy, GLsizei(vp.Width), GLsizei(vp.Height));
    if (chg(18, uint64_t(GfxFloatBits(vp.MinZ)) | uint64_t(GfxFloatBits(vp.MaxZ)) << 32)) glDepthRange(vp.MinZ, vp.MaxZ);
    if (chg(19, r[GFXRS_SCISSORTESTENABLE] != 0)) (r[GFXRS_SCISSORTESTENABLE] ? glEnable : glDisable)(GL_SCISSOR_TEST);
    if (r[GFXRS_SCISSORTESTENABLE]) {
        int sy = flipped ? scissor.top : th - scissor.bottom;
        int sw = std::max(0, scissor.right - scissor.left), sh = std::max(0, scissor.bottom - scissor.top);
        if (chg(20, uint64_t(scissor.left & 0xFFFF) | uint64_t(sy & 0xFFFF) << 16 | uint64_t(sw & 0xFFFF) << 32 |
                        uint64_t(sh & 0xFFFF) << 48))
            glScissor(scissor.left, sy, sw, sh);
    }
    if (chg(21, flipped)) glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, flipped ? GL_LOWER_LEFT : GL_UPPER_LEFT);
    glCacheValid = true;
    glStateDirty = false;
}

void GfxDeviceImpl::BuildVsKey(GfxVsKey& k) {
    // SelectProgram compares keys byte by byte, so padding and fields that stay unset have to be
    // 0. Otherwise equal states would build the same program again.
    std::memset(&k, 0, sizeof k);
    k.clipMask = uint8_t(rs[GFXRS_CLIPPLANEENABLE] & 0x3F);
    // With a vertex program the fixed-function states play no part. The key then holds its number
    // and the clip planes, and a change of lighting, for example, finds the same program again.
    if (vprog) {
        k.program = 1;
        k.programId = vprog->Id();
        return;
    }
    const GfxLayout& l = layout;
    k.pretransformed = l.pretransformed;
    if (k.pretransformed) k.clipMask = 0;  // screen positions are not clipped by user planes
    k.hasNormal = l.hasNormal;
    k.hasDiffuse = l.hasDiffuse;
    k.hasSpecular = l.hasSpecular;
    k.hasPSize = l.hasPSize;
    k.texSets = uint8_t(l.texSets);
    for (int i = 0; i < 8; ++i) k.texDims[i] = uint8_t(l.texDims[i]);
    k.lighting = rs[GFXRS_LIGHTING] && !l.pretransformed;
    if (k.lighting) {
        // Enabled lights are packed in slot order, and ApplyUniforms fills its arrays in the same
        // order, so entry n means the same light in both. With slots 0 and 2 on, slot 2 is entry
        // 1. Lights beyond GFX_MAX_ACTIVE_LIGHTS are left out.
        for (int s = 0; s < GFX_MAX_LIGHT_SLOTS && k.lightCount < GFX_MAX_ACTIVE_LIGHTS; ++s)
            if (lightOn[s]) k.lightTypes[k.lightCount++] = uint8_t(lights[s].Type);
        k.specular = rs[GFXRS_SPECULARENABLE] != 0;
        k.localViewer = rs[GFXRS_LOCALVIEWER] != 0;
        k.normalize = rs[GFXRS_NORMALIZENORMALS] != 0;
        k.colorVertex = rs[GFXRS_COLORVERTEX] != 0;
        k.matSrc[0] = uint8_t(rs[GFXRS_DIFFUSEMATERIALSOURCE]);
        k.matSrc[1] = uint8_t(rs[GFXRS_SPECULARMATERIALSOURCE]);
        k.matSrc[2] = uint8_t(rs[GFXRS_AMBIENTMATERIALSOURCE]);
        k.matSrc[3] = uint8_t(rs[GFXRS_EMISSIVEMATERIALSOURCE]);
    } else {
        k.localViewer = rs[GFXRS_LOCALVIEWER] != 0;
        k.normalize = rs[GFXRS_NORMALIZENORMALS] != 0;
    }
    // fogSource stays 0 while fog is off or a table mode is set. A 1 means that fog is on with
    // neither mode, and the vertex modes are moved up by one to make room for it.
    if (rs[GFXRS_FOGENABLE] && rs[GFXRS_FOGTABLEMODE] == GFXFOG_NONE)
        k.fogSource = rs[GFXRS_FOGVERTEXMODE] == GFXFOG_NONE ? 1 : uint8_t(rs[GFXRS_FOGVERTEXMODE] + 1);
    for (int i = 0; i < 8; ++i) {
        k.tci[i] = tss[i][GFXTSS_TEXCOORDINDEX];
        k.ttf[i] = uint16_t(tss[i][GFXTSS_TEXTURETRANSFORMFLAGS]);
    }
    k.pointScale = rs[GFXRS_POINTSCALEENABLE] != 0;
    k.flat = rs[GFXRS_SHADEMODE] == GFXSHADE_FLAT;
}

void GfxDeviceImpl::BuildPsKey(GfxPsKey& k) {
    std::memset(&k, 0, sizeof k);
    if (pprog) {
        k.program = 1;
        k.programId = pprog->Id();
        return;
    }
    int n = 0;
    for (; n < GFX_MAX_STAGES; ++n) {
        const uint32_t* t = tss[n];
        // The first disabled colour operation ends the chain. With stages 0 and 1 in use and stage
        // 2 disabled, k.stages is 2, whatever stage 3 is set to.
        if (t[GFXTSS_COLOROP] == GFXTOP_DISABLE) break;
        GfxPsStageKey& s = k.stage[n];
        s.colorOp = uint8_t(t[GFXTSS_COLOROP]);
        s.colorArg[0] = uint8_t(t[GFXTSS_COLORARG0]);
        s.colorArg[1] = uint8_t(t[GFXTSS_COLORARG1]);
        s.colorArg[2] = uint8_t(t[GFXTSS_COLORARG2]);
        s.alphaOp = uint8_t(t[GFXTSS_ALPHAOP]);
        s.alphaArg[0] = uint8_t(t[GFXTSS_ALPHAARG0]);
        s.alphaArg[1] = uint8_t(t[GFXTSS_ALPHAARG1]);
        s.alphaArg[2] = uint8_t(t[GFXTSS_ALPHAARG2]);
        s.result = uint8_t(t[GFXTSS_RESULTARG]);
        GfxTexture* x = tex[n];
        s.sampler = !x ? 0 : x->cube_ ? 2 : x->IsDepth() ? 3 : 1;
        uint32_t ttf = t[GFXTSS_TEXTURETRANSFORMFLAGS];
        // The low byte holds the number of coordinates. A projected lookup divides by the last of
        // them, so it takes at least 2. A count of 3 with the flag stores 3; without the flag it
        // stays 0.
        if ((ttf & GFXTTFF_PROJECTED) && (ttf & 0xFF) >= 2) s.projected = uint8_t(ttf & 0xFF);
    }
    k.stages = uint8_t(n);
    k.specular = rs[GFXRS_SPECULARENABLE] != 0;
    k.pointSprite = rs[GFXRS_POINTSPRITEENABLE] != 0;
    k.flat = rs[GFXRS_SHADEMODE] == GFXSHADE_FLAT;
}

// States this device does not draw yet say so once per device instead of
// being dropped without a word. The one such state, mirror-once addressing,
// is drawn on every context of OpenGL 4.4 or later and wherever the
// mirror-clamp extension exists (the offscreen llvmpipe the programs run
// on has both); only an older driver without it falls back to mirroring.
void GfxDeviceImpl::NotBuilt(uint32_t bit, const char* what) {
    // Each message has a bit of its own, which keeps it from being printed again. A new message
    // needs a bit that is not in use.
    if (unbuiltLogged & bit) return;
    unbuiltLogged |= bit;
    std::fprintf(stderr, "gfx: %s not built yet\n", what);
}

static std::string KeyBytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Finds the linked program for the current states or builds it. The bytes of the vertex and pixel
// keys form the lookup key, and those of the geometry key are added when a wrap state is in use.
GfxLinked* GfxDeviceImpl::SelectProgram(uint8_t primClass) {
    GfxVsKey vk;
    GfxPsKey pk;
    GfxGsKey gk{};
    BuildVsKey(vk);
    BuildPsKey(pk);
    bool wrap = false;
    // Texture wrapping is done by a geometry shader, which is built for triangles alone.
    if (primClass == 2)
        for (int i = 0; i < 8; ++i) {
            gk.wrap[i] = uint8_t(rs[GFXRS_WRAP0 + i] & 7);
            wrap = wrap || gk.wrap[i];
        }
    // Switches the planes whose bit has changed. From mask 3 to mask 6 the difference is 5, so
    // plane 0 is turned off, plane 2 is turned on and plane 1 stays on.
    if (clipEnabled != vk.clipMask) {
        for (int i = 0; i < 6; ++i)
            if ((clipEnabled ^ vk.clipMask) & (1 << i)) {
                if (vk.clipMask & (1 << i))
                    glEnable(GL_CLIP_DISTANCE0 + i);
                else
                    glDisable(GL_CLIP_DISTANCE0 + i);
            }
        clipEnabled = vk.clipMask;
    }
    std::string key = KeyBytes(&vk, sizeof vk) + KeyBytes(&pk, sizeof pk);
    gk.flat = vk.flat;
    gk.clipMask = vk.clipMask;
    if (wrap) key += KeyBytes(&gk, sizeof gk);
    auto it = programs.find(key);
    if (it != programs.end()) return &it->second;
    std::string vs = GfxVertexSource(vk, vprog ? &vprog->Body() : nullptr);
    std::string ps = GfxPixelSource(pk, pprog ? &pprog->Body() : nullptr);
    GLuint v = GfxCompile(GL_VERTEX_SHADER, vs, nullptr);
    GLuint f = GfxCompile(GL_FRAGMENT_SHADER, ps, nullptr);
    GLuint g = wrap ? GfxCompile(GL_GEOMETRY_SHADER, GfxGeometrySource(gk), nullptr) : 0;
    GfxLinked l;
    if (v && f && (!wrap || g)) {
        l.prog = glCreateProgram();
        glAttachShader(l.prog, v);
        glAttachShader(l.prog, f);
        if (g) glAttachShader(l.prog, g);
        glLinkProgram(l.prog);
        GLint ok = 0;
        glGetProgramiv(l.prog, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buf[4096];
            glGetProgramInfoLog(l.prog, sizeof buf, nullptr, buf);
            std::fprintf(stderr, "gfx: program link failed: %s\n", buf);
            glDeleteProgram(l.prog);
            l.prog = 0;
        }
    }
    // GL keeps a deleted shader for as long as it is attached to a program, so the names can be
    // given up whether or not the link worked.
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    if (g) glDeleteShader(g);
    ++stats.programsBuilt;
    if (l.prog) {
        // A uniform that the linked program does not use has location -1; ApplyUniforms tests for
        // that before it sends a value.
        auto loc = [&](const char* n) { return glGetUniformLocation(l.prog, n); };
        l.uPosFix = loc("uPosFix");
        l.uViewportPT = loc("uViewportPT");
        l.uWorldView = loc("uWorldView");
        l.uWVP = loc("uWVP");
        l.uNormalMat = loc("uNormalMat");
        l.uTexMat = loc("uTexMat");
        l.uLD = loc("uLD");
        l.uLS = loc("uLS");
        l.uLA = loc("uLA");
        l.uLP = loc("uLP");
        l.uLDir = loc("uLDir");
        l.uLAtt = loc("uLAtt");
        l.uLSpot = loc("uLSpot");
        l.uMD = loc("uMD");
        l.uMA = loc("uMA");
        l.uMS = loc("uMS");
        l.uME = loc("uME");
        l.uMatPower = loc("uMatPower");
        l.uGlobalAmbient = loc("uGlobalAmbient");
        l.uPoint = loc("uPoint");
        l.uPointScale = loc("uPointScale");
        l.uFogV = loc("uFogV");
        l.vc = loc("vc");
        l.pc = loc("pc");
        l.uTFactor = loc("uTFactor");
        l.uBumpMat = loc("uBumpMat");
        l.uBumpL = loc("uBumpL");
        l.uClip = loc("uClip");
        l.uFogColor = loc("uFogColor");
        l.uFogParams = loc("uFogParams");
        l.uAlphaTest = loc("uAlphaTest");
        l.uSprite = loc("uSprite");
        glUseProgram(l.prog);
        for (int i = 0; i < 8; ++i) {
            // Makes the names s0 to s7 and ties each sampler to the texture unit of its number.
            // The setting stays with the program, so once is enough.
            char n[4] = {'s', char('0' + i), 0, 0};
            GLint sl = glGetUniformLocation(l.prog, n);
            if (sl >= 0) glUniform1i(sl, i);
        }
        current = nullptr;  // the program in use changed behind the cache
    }
    // A failed build is stored too, with prog 0: PrepareDraw then refuses the draw, and the same
    // states do not compile again each time. The device's current points into this container, so
    // its entries must not move.
    return &programs.emplace(key, l).first->second;
}

static void Colour4(const uint32_t c, float* out) {
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

// Uniform values live in the program, so each program has its own record of versions. A group is
// sent when that number differs from the device's. A material set while another program was in use
// is therefore noticed when this one comes back.
void GfxDeviceImpl::ApplyUniforms(GfxLinked& l) {
    using G = GfxLinked;
    if (l.seen[G::G_POS] != ver[G::G_POS]) {
        l.seen[G::G_POS] = ver[G::G_POS];
        // Clip space is 2 units wide, so 1 / width is half a pixel. At a height of 480 a texture
        // target gets a y shift of 1/480 and the host's framebuffer 63/64 of that. The third value
        // is -1 for texture targets and 1 for the host.
        if (l.uPosFix >= 0)
            // On a mirrored target (the host's framebuffer, bottom row first)
            // GL's tie rule for edges on pixel centres falls on the other
            // side; a shift of 1/128 pixel less keeps the top-left rule.
            glUniform4f(l.uPosFix, 1.0f / float(vp.Width),
                        (flipped ? -1.0f : -(1.0f - 1.0f / 64.0f)) / float(vp.Height), flipped ? -1.0f : 1.0f,
                        caps.clipControl ? 0.0f : 1.0f);
        if (l.uViewportPT >= 0) glUniform4f(l.uViewportPT, float(vp.X), float(vp.Y), float(vp.Width), float(vp.Height));
    }
    GfxMatrix wv = world * view;
    if (l.seen[G::G_XFORM] != ver[G::G_XFORM]) {
        l.seen[G::G_XFORM] = ver[G::G_XFORM];
        // Sent without transposing: a matrix stored by rows for row vectors has the same bytes as
        // one stored by columns for the column vectors of GL.
        if (l.uWorldView >= 0) glUniformMatrix4fv(l.uWorldView, 1, GL_FALSE, &wv.m[0][0]);
        if (l.uWVP >= 0) {
            GfxMatrix wvp = wv * proj;
            glUniformMatrix4fv(l.uWVP, 1, GL_FALSE, &wvp.m[0][0]);
        }
        if (l.uNormalMat >= 0) {
            // Normals go through the inverse transpose of world x view; in
            // the row-vector convention that is the inverse's upper 3x3 read
            // column-wise.
            GfxMatrix inv = GfxInverse(wv);
            // N'_j = sum_i N_i inv[j][i]; GLSL's m[c][r] must hold inv[r][c].
            float m3[9];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) m3[c * 3 + r] = inv.m[r][c];
            glUniformMatrix3fv(l.uNormalMat, 1, GL_FALSE, m3);
        }
        if (l.uClip >= 0) {
            // Programs get the planes as given (clip space). Fixed-function
            // planes are in world space: with x_clip = x_world * VP the
            // plane in clip space is inverse(VP) times the plane.
            float c[6][4];
            std::memcpy(c, clipPlane, sizeof c);
            if (!vprog) {
                GfxMatrix inv = GfxInverse(view * proj);
                for (int p = 0; p < 6; ++p)
                    for (int i = 0; i < 4; ++i)
                        c[p][i] = inv.m[i][0] * clipPlane[p][0] + inv.m[i][1] * clipPlane[p][1] +
                                  inv.m[i][2] * clipPlane[p][2] + inv.m[i][3] * clipPlane[p][3];
            }
            glUniform4fv(l.uClip, 6, &c[0][0]);
        }
    }
    // Sends the enabled lights in camera space, which is why SetTransform raises this group for a
    // new view. Entries after the last enabled light stay zero. The version is recorded just for
    // programs that have the light arrays.
    if (l.seen[G::G_LIGHT] != ver[G::G_LIGHT] && l.uLD >= 0) {
        l.seen[G::G_LIGHT] = ver[G::G_LIGHT];
        float d[8][4] = {}, s[8][4] = {}, a[8][4] = {}, p[8][4] = {}, dir[8][4] = {}, att[8][4] = {}, spot[8][4] = {};
        int n = 0;
        for (int i = 0; i < GFX_MAX_LIGHT_SLOTS && n < GFX_MAX_ACTIVE_LIGHTS; ++i) {
            if (!lightOn[i]) continue;
            const GfxLight& L = lights[i];
            std::memcpy(d[n], &L.Diffuse, 16);
            std::memcpy(s[n], &L.Specular, 16);
            std::memcpy(a[n], &L.Ambient, 16);
            // The position has a fourth component of 1 and so moves with the camera. The direction
            // below has 0, so that it is turned but not shifted.
            GfxVector4 pc4 = GfxTransform({L.Position.x, L.Position.y, L.Position.z, 1}, view);
            GfxVector4 dc = GfxTransform({L.Direction.x, L.Direction.y, L.Direction.z, 0}, view);
            float len = std::sqrt(dc.x * dc.x + dc.y * dc.y + dc.z * dc.z);
            // A direction of length 0 is left as it is, since dividing by its length would give
            // invalid numbers.
            if (len > 0) dc = {dc.x / len, dc.y / len, dc.z / len, 0};
            p[n][0] = pc4.x, p[n][1] = pc4.y, p[n][2] = pc4.z;
            dir[n][0] = dc.x, dir[n][1] = dc.y, dir[n][2] = dc.z;
            att[n][0] = L.Range, att[n][1] = L.Attenuation0, att[n][2] = L.Attenuation1, att[n][3] = L.Attenuation2;
            // Stored as cosines of half the cone angle, which can be compared with a dot product
            // of directions: a cone of 90 degrees gives cos(45), about 0.707.
            spot[n][0] = std::cos(L.Theta * 0.5f), spot[n][1] = std::cos(L.Phi * 0.5f), spot[n][2] = L.Falloff;
            ++n;
        }
        glUniform4fv(l.uLD, 8, &d[0][0]);
        if (l.uLS >= 0) glUniform4fv(l.uLS, 8, &s[0][0]);
        if (l.uLA >= 0) glUniform4fv(l.uLA, 8, &a[0][0]);
        if (l.uLP >= 0) glUniform4fv(l.uLP, 8, &p[0][0]);
        if (l.uLDir >= 0) glUniform4fv(l.uLDir, 8, &dir[0][0]);
        if (l.uLAtt >= 0) glUniform4fv(l.uLAtt, 8, &att[0][0]);
        if (l.uLSpot >= 0) glUniform4fv(l.uLSpot, 8, &spot[0][0]);
    }
    if (l.seen[G::G_MAT] != ver[G::G_MAT]) {
        l.seen[G::G_MAT] = ver[G::G_MAT];
        if (l.uMD >= 0) glUniform4fv(l.uMD, 1, &material.Diffuse.r);
        if (l.uMA >= 0) glUniform4fv(l.uMA, 1, &material.Ambient.r);
        if (l.uMS >= 0) glUniform4fv(l.uMS, 1, &material.Specular.r);
        if (l.uME >= 0) glUniform4fv(l.uME, 1, &material.Emissive.r);
        if (l.uMatPower >= 0) glUniform4f(l.uMatPower, material.Power, 0, 0, 0);
        if (l.uGlobalAmbient >= 0) {
            float c[4];
            Colour4(rs[GFXRS_AMBIENT], c);
            glUniform4fv(l.uGlobalAmbient, 1, c);
        }
    }
    if (l.seen[G::G_TEXMAT] != ver[G::G_TEXMAT] && l.uTexMat >= 0) {
        l.seen[G::G_TEXMAT] = ver[G::G_TEXMAT];
        // The eight matrices lie one after the other in texm, so one call sends them all.
        glUniformMatrix4fv(l.uTexMat, 8, GL_FALSE, &texm[0].m[0][0]);
    }
    if (l.seen[G::G_POINT] != ver[G::G_POINT]) {
        l.seen[G::G_POINT] = ver[G::G_POINT];
        if (l.uPoint >= 0)
            glUniform4f(l.uPoint, GfxBitsFloat(rs[GFXRS_POINTSIZE]), GfxBitsFloat(rs[GFXRS_POINTSIZE_MIN]),
                        std::min(GfxBitsFloat(rs[GFXRS_POINTSIZE_MAX]), caps.maxPointSize), float(vp.Height));
        if (l.uPointScale >= 0)
            glUniform4f(l.uPointScale, GfxBitsFloat(rs[GFXRS_POINTSCALE_A]), GfxBitsFloat(rs[GFXRS_POINTSCALE_B]),
                        GfxBitsFloat(rs[GFXRS_POINTSCALE_C]), 0);
        if (l.uFogV >= 0)
            glUniform4f(l.uFogV, GfxBitsFloat(rs[GFXRS_FOGSTART]), GfxBitsFloat(rs[GFXRS_FOGEND]),
                        GfxBitsFloat(rs[GFXRS_FOGDENSITY]), 0);
    }
    if (l.seen[G::G_VC] != ver[G::G_VC] && l.vc >= 0) {
        l.seen[G::G_VC] = ver[G::G_VC];
        glUniform4fv(l.vc, GFX_VS_CONSTANTS, &vc[0][0]);
    }
    if (l.seen[G::G_PC] != ver[G::G_PC] && l.pc >= 0) {
        l.seen[G::G_PC] = ver[G::G_PC];
        glUniform4fv(l.pc, GFX_PS_CONSTANTS, &pc[0][0]);
    }
    if (l.seen[G::G_FRAG] != ver[G::G_FRAG]) {
        l.seen[G::G_FRAG] = ver[G::G_FRAG];
        float c[4];
        if (l.uBumpMat >= 0 || l.uBumpL >= 0) {
            float m[GFX_MAX_STAGES][4], lum[GFX_MAX_STAGES][2];
            for (uint32_t i = 0; i < GFX_MAX_STAGES; ++i) {
                m[i][0] = GfxBitsFloat(tss[i][GFXTSS_BUMPENVMAT00]);
                m[i][1] = GfxBitsFloat(tss[i][GFXTSS_BUMPENVMAT01]);
                m[i][2] = GfxBitsFloat(tss[i][GFXTSS_BUMPENVMAT10]);
                m[i][3] = GfxBitsFloat(tss[i][GFXTSS_BUMPENVMAT11]);
                lum[i][0] = GfxBitsFloat(tss[i][GFXTSS_BUMPENVLSCALE]);
                lum[i][1] = GfxBitsFloat(tss[i][GFXTSS_BUMPENVLOFFSET]);
            }
            if (l.uBumpMat >= 0) glUniform4fv(l.uBumpMat, GFX_MAX_STAGES, &m[0][0]);
            if (l.uBumpL >= 0) glUniform2fv(l.uBumpL, GFX_MAX_STAGES, &lum[0][0]);
        }
        if (l.uTFactor >= 0) {
            Colour4(rs[GFXRS_TEXTUREFACTOR], c);
            glUniform4fv(l.uTFactor, 1, c);
        }
        if (l.uFogColor >= 0) {
            Colour4(rs[GFXRS_FOGCOLOR], c);
            glUniform4fv(l.uFogColor, 1, c);
        }
        if (l.uFogParams >= 0) {
            // 0 means no fog, a table mode is passed on under its own number, and 4 stands for fog
            // that is on without a table mode.
            float mode = 0;
            if (rs[GFXRS_FOGENABLE]) mode = rs[GFXRS_FOGTABLEMODE] != GFXFOG_NONE ? float(rs[GFXRS_FOGTABLEMODE]) : 4.0f;
            glUniform4f(l.uFogParams, mode, GfxBitsFloat(rs[GFXRS_FOGDENSITY]), GfxBitsFloat(rs[GFXRS_FOGSTART]),
                        GfxBitsFloat(rs[GFXRS_FOGEND]));
        }
        // Core OpenGL has no alpha test, so its settings are passed to the pixel shader. The
        // number of the comparison is also the switch, with 0 for no test, and the reference value
        // keeps its range of 0 to 255.
        if (l.uAlphaTest >= 0)
            glUniform4f(l.uAlphaTest, rs[GFXRS_ALPHATESTENABLE] ? float(rs[GFXRS_ALPHAFUNC]) : 0.0f,
                        float(rs[GFXRS_ALPHAREF] & 0xFF), 0, 0);
        if (l.uSprite >= 0) glUniform1f(l.uSprite, rs[GFXRS_POINTSPRITEENABLE] ? 1.0f : 0.0f);
    }
}

GLuint GfxDeviceImpl::SamplerFor(uint32_t stage, bool depth) {
    const uint32_t* s = ss[stage];
    // The settings are packed into one number, so stages with the same ones share a sampler
    // object. The minima keep large values out of the neighbouring bits: 31 fills the 5 bits for
    // anisotropy, and 15 the 4 bits for the level.
    uint64_t key = uint64_t(s[GFXSAMP_ADDRESSU]) | uint64_t(s[GFXSAMP_ADDRESSV]) << 3 |
                   uint64_t(s[GFXSAMP_ADDRESSW]) << 6 | uint64_t(s[GFXSAMP_MAGFILTER]) << 9 |
                   uint64_t(s[GFXSAMP_MINFILTER]) << 11 | uint64_t(s[GFXSAMP_MIPFILTER]) << 13 |
                   uint64_t(std::min(s[GFXSAMP_MAXANISOTROPY], 31u)) << 15 | uint64_t(depth) << 20 |
                   uint64_t(std::min(s[GFXSAMP_MAXMIPLEVEL], 15u)) << 21 | uint64_t(s[GFXSAMP_BORDERCOLOR]) << 25 |
                   uint64_t(s[GFXSAMP_MIPMAPLODBIAS] >> 16) << 57;
    auto it = samplers.find(key);
    if (it != samplers.end()) return it->second;
    GLuint smp = 0;
    glGenSamplers(1, &smp);
    for (int c : {GFXSAMP_ADDRESSU, GFXSAMP_ADDRESSV, GFXSAMP_ADDRESSW})
        if (s[c] == GFXTADDRESS_MIRRORONCE && !mirrorClampExt) NotBuilt(1u << 2, "mirror-once addressing without GL_MIRROR_CLAMP_TO_EDGE");
    GLint mirrorOnce = mirrorClampExt ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    auto addr = [mirrorOnce](uint32_t a) -> GLint {
        switch (a) {
        case GFXTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case GFXTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case GFXTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case GFXTADDRESS_MIRRORONCE: return mirrorOnce;
        default: return GL_REPEAT;
        }
    };
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, addr(s[GFXSAMP_ADDRESSU]));
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, addr(s[GFXSAMP_ADDRESSV]));
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_R, addr(s[GFXSAMP_ADDRESSW]));
    bool magLinear = s[GFXSAMP_MAGFILTER] >= GFXTEXF_LINEAR;
    bool minLinear = s[GFXSAMP_MINFILTER] >= GFXTEXF_LINEAR;
    glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minf;
    // GL has one setting for the filter inside a level and the one between levels. Without a mip
    // filter the plain form is used, and the smaller levels are not read.
    switch (s[GFXSAMP_MIPFILTER]) {
    case GFXTEXF_POINT: minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
    case GFXTEXF_LINEAR: case GFXTEXF_ANISOTROPIC: minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
    default: minf = minLinear ? GL_LINEAR : GL_NEAREST; break;
    }
    glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minf);
    // Anisotropy reaches the driver only where the device offers it, whatever
    // a caller asks for.
    if (caps.anisotropicMin &&
        (s[GFXSAMP_MINFILTER] == GFXTEXF_ANISOTROPIC || s[GFXSAMP_MAGFILTER] == GFXTEXF_ANISOTROPIC))
        glSamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            float(std::clamp<uint32_t>(s[GFXSAMP_MAXANISOTROPY], 1, uint32_t(caps.maxAnisotropy))));
    // The maximum mip level names the largest image that may be used, which has the lowest number,
    // so it is a minimum for GL: 2 keeps levels 0 and 1 out of use.
    glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, float(s[GFXSAMP_MAXMIPLEVEL]));
    glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, GfxBitsFloat(s[GFXSAMP_MIPMAPLODBIAS]));
    float bc[4];
    Colour4(s[GFXSAMP_BORDERCOLOR], bc);
    glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, bc);
    if (depth) {
        glSamplerParameteri(smp, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(smp, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    samplers.emplace(key, smp);
    return smp;
}

void GfxDeviceImpl::ApplyTextures() {
    // Uploads use unit 0: make every texture resident before binding.
    for (uint32_t s = 0; s < GFX_MAX_STAGES; ++s)
        if (tex[s]) MakeResident(tex[s]);
    for (uint32_t s = 0; s < GFX_MAX_STAGES; ++s) {
        GfxTexture* t = tex[s];
        GLuint name = t ? t->gl_ : 0;
        GLenum target = t && t->cube_ ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        if (boundTex[s] != name || boundTarget[s] != target) {
            glActiveTexture(GL_TEXTURE0 + s);
            // A unit has separate bindings for plain and cube textures, so the old one is cleared
            // when the kind changes.
            if (boundTex[s] && boundTarget[s] != target) glBindTexture(boundTarget[s], 0);
            glBindTexture(target, name);
            boundTex[s] = name;
            boundTarget[s] = target;
        }
        // The texture stages compare a depth texture with the coordinate's
        // depth (a shadow lookup); a pixel program declares plain samplers
        // and reads the stored depths, comparing them itself.
        GLuint smp = t ? SamplerFor(s, t->IsDepth() && !pprog) : 0;
        if (boundSampler[s] != smp) {
            glBindSampler(s, smp);
            boundSampler[s] = smp;
        }
    }
    texDirty = false;
}

// Points the vertex attributes at a buffer and switches their arrays on or off to match the
// layout. Buffer 0 turns them all off. attribOn records what is on, so just the differences are
// sent.
void GfxDeviceImpl::ApplyLayout(GLuint buffer, uint32_t offset, uint32_t stride) {
    bool want[15] = {};
    if (buffer) {
        // Has to come before the pointer calls, because each of them records the buffer bound at
        // that moment. Their last argument is an offset into the buffer, written as a pointer.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        for (const GfxAttrib& a : layout.attribs) {
            want[a.location] = true;
            glVertexAttribPointer(GLuint(a.location), a.size, a.type, a.normalized ? GL_TRUE : GL_FALSE,
                                  GLsizei(stride), reinterpret_cast<const void*>(uintptr_t(offset + a.offset)));
        }
    }
    for (int i = 0; i < 15; ++i)
        if (want[i] != attribOn[i]) {
            if (want[i]) glEnableVertexAttribArray(GLuint(i));
            else glDisableVertexAttribArray(GLuint(i));
            attribOn[i] = want[i];
        }
    layoutDirty = false;
}

static uint8_t PrimClass(uint32_t type) {
    return type == GFXPT_POINTLIST ? 0 : (type == GFXPT_LINELIST || type == GFXPT_LINESTRIP) ? 1 : 2;
}

// Brings GL in line with the recorded states. The framebuffer comes first, as it can mark the GL
// state, the textures and uPosFix for sending, and the program is chosen before its uniforms are
// set. False means that the program could not be built.
bool GfxDeviceImpl::PrepareDraw(uint32_t primType) {
    if (fbDirty) ApplyFramebuffer();
    if (glStateDirty) ApplyGlState();
    uint8_t pc = PrimClass(primType);
    bool wrapAny = false;
    for (int i = 0; i < 8; ++i) wrapAny = wrapAny || (rs[GFXRS_WRAP0 + i] & 7);
    // The kind of primitive matters just while a wrap state is set, because triangles then use a
    // program with a geometry shader.
    if (keyDirty || !current || (wrapAny && pc != currentPrimClass)) {
        GfxLinked* l = SelectProgram(pc);
        keyDirty = false;
        currentPrimClass = pc;
        if (l != current) {
            current = l;
            glUseProgram(l->prog);
            ++stats.programSwitches;
        }
    }
    if (!current || !current->prog) return false;
    ApplyUniforms(*current);
    if (texDirty) ApplyTextures();
    // Draws from the caller's memory clear vb beforehand and set up their own layout after this
    // call.
    if (layoutDirty && vb) {
        MakeResident(vb);
        ApplyLayout(vb->gl_, vbOffset, vbStride);
    }
    return true;
}

// The number of vertices that n primitives take: 10 triangles need 30 as a list and 12 as a strip
// or fan. An unknown type gives 0, which the draw calls treat as an error.
uint32_t GfxDevice::VerticesOf(uint32_t type, uint32_t n) {
    switch (type) {
    case GFXPT_POINTLIST: return n;
    case GFXPT_LINELIST: return 2 * n;
    case GFXPT_LINESTRIP: return n + 1;
    case GFXPT_TRIANGLELIST: return 3 * n;
    case GFXPT_TRIANGLESTRIP: case GFXPT_TRIANGLEFAN: return n + 2;
    default: return 0;
    }
}

static GLenum GlPrim(uint32_t type) {
    switch (type) {
    case GFXPT_POINTLIST: return GL_POINTS;
    case GFXPT_LINELIST: return GL_LINES;
    case GFXPT_LINESTRIP: return GL_LINE_STRIP;
    case GFXPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case GFXPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

GfxResult GfxDevice::DrawPrimitive(uint32_t type, uint32_t start, uint32_t primitives) {
    GfxDeviceImpl& d = *impl_;
    uint32_t n = VerticesOf(type, primitives);
    if (n == 0) return GFXERR_INVALIDCALL;
    // While a buffer is locked its new contents have not been sent to GL, so drawing from it is
    // refused.
    if (!d.vb || d.vb->Locked()) return GFXERR_INVALIDCALL;
    // GL reads vertices without bounds: a range past the buffer is refused.
    if (d.vbStride == 0 || uint64_t(d.vbOffset) + uint64_t(start + n) * d.vbStride > d.vb->Size())
        return GFXERR_INVALIDCALL;
    // Counted before the null and lost tests, so the statistics do not depend on whether GL takes
    // part.
    ++d.stats.drawCalls;
    if (d.null || d.lost) return GFX_OK;
    if (d.Keeps()) {
        d.Keep(GfxKeptDraw(GfxKeptDraw::Draw, type, start, primitives));
        return GFX_OK;
    }
    d.DrawKeptUnder();
    if (!d.PrepareDraw(type)) return GFXERR_INVALIDCALL;
    glDrawArrays(GlPrim(type), GLint(start), GLsizei(n));
    return GFX_OK;
}

GfxResult GfxDevice::DrawIndexedPrimitive(uint32_t type, int32_t base, uint32_t minIndex, uint32_t vertices,
                                          uint32_t startIndex, uint32_t primitives) {
    GfxDeviceImpl& d = *impl_;
    (void)minIndex;
    (void)vertices;
    uint32_t n = VerticesOf(type, primitives);
    if (n == 0 || !d.vb || !d.ib || d.vb->Locked() || d.ib->Locked()) return GFXERR_INVALIDCALL;
    // Indices are 16 bits wide, hence the factor 2. Two triangles of a list starting at index 6
    // read up to index 11, so the buffer needs (6 + 6) * 2 = 24 bytes.
    if ((uint64_t(startIndex) + n) * 2 > d.ib->Size()) return GFXERR_INVALIDCALL;
    // The declared vertex range must lie in the buffer (indices are the
    // caller's promise to stay inside it).
    if (d.vbStride == 0 || base < 0 ||
        uint64_t(d.vbOffset) + (uint64_t(base) + minIndex + vertices) * d.vbStride > d.vb->Size())
        return GFXERR_INVALIDCALL;
    ++d.stats.drawCalls;
    if (d.null || d.lost) return GFX_OK;
    if (d.Keeps()) {
        GfxKeptDraw k(GfxKeptDraw::DrawIndexed, type, startIndex, primitives);
        k.base = base;
        k.minIndex = minIndex;
        k.vertices = vertices;
        d.Keep(std::move(k));
        return GFX_OK;
    }
    d.DrawKeptUnder();
    if (!d.PrepareDraw(type)) return GFXERR_INVALIDCALL;
    d.MakeResident(d.ib);
    // Bound for each draw, since the index buffer has no record of its own as the vertex layout
    // does.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.ib->gl_);
    // GL adds base to each index it reads, so the vertex layout can stay as it is when base
    // changes.
    glDrawElementsBaseVertex(GlPrim(type), GLsizei(n), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), base);
    return GFX_OK;
}

GfxResult GfxDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void* data, uint32_t stride) {
    GfxDeviceImpl& d = *impl_;
    uint32_t n = VerticesOf(type, primitives);
    if (n == 0 || !data || stride == 0) return GFXERR_INVALIDCALL;
    ++d.stats.drawCalls;
    if (d.null || d.lost) return GFX_OK;
    if (d.Keeps()) {
        GfxKeptDraw k(GfxKeptDraw::DrawUser, type, 0, primitives);
        k.stride = stride;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The caller may reuse its memory as soon as this returns, so the vertices are copied.
        k.data.assign(bytes, bytes + size_t(n) * stride);
        d.Keep(std::move(k));
        // Unset after the draw was stored, for the same result as a draw made at once: the next
        // draw needs a new stream source.
        d.vb = nullptr;
        d.layoutDirty = true;
        return GFX_OK;
    }
    d.DrawKeptUnder();
    // The user's vertices go through the device's own stream buffer; the
    // stream source is unset afterwards, as the interface promises.
    d.vb = nullptr;
    d.layoutDirty = true;
    if (!d.PrepareDraw(type)) return GFXERR_INVALIDCALL;
    glBindBuffer(GL_ARRAY_BUFFER, d.upVB);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * stride, data, GL_STREAM_DRAW);
    d.ApplyLayout(d.upVB, 0, stride);
    glDrawArrays(GlPrim(type), 0, GLsizei(n));
    // The attributes now point at the device's own buffer, so a later draw from a vertex buffer
    // has to set them again.
    d.layoutDirty = true;
    return GFX_OK;
}

GfxResult GfxDevice::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertices, uint32_t primitives,
                                            const uint16_t* indices, const void* data, uint32_t stride) {
    GfxDeviceImpl& d = *impl_;
    uint32_t n = VerticesOf(type, primitives);
    if (n == 0 || !data || !indices || stride == 0) return GFXERR_INVALIDCALL;
    ++d.stats.drawCalls;
    if (d.null || d.lost) return GFX_OK;
    if (d.Keeps()) {
        GfxKeptDraw k(GfxKeptDraw::DrawIndexedUser, type, 0, primitives);
        k.minIndex = minIndex;
        k.vertices = vertices;
        k.stride = stride;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Indices count from the start of data, so the vertices before minIndex are stored as
        // well: minIndex 10 with 4 vertices copies 14.
        k.data.assign(bytes, bytes + size_t(minIndex + vertices) * stride);
        k.indices.assign(indices, indices + n);
        d.Keep(std::move(k));
        d.vb = nullptr;
        d.ib = nullptr;
        d.layoutDirty = true;
        return GFX_OK;
    }
    d.DrawKeptUnder();
    d.vb = nullptr;
    d.ib = nullptr;
    d.layoutDirty = true;
    if (!d.PrepareDraw(type)) return GFXERR_INVALIDCALL;
    glBindBuffer(GL_ARRAY_BUFFER, d.upVB);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(minIndex + vertices) * stride, data, GL_STREAM_DRAW);
    d.ApplyLayout(d.upVB, 0, stride);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.upIB);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(n) * 2, indices, GL_STREAM_DRAW);
    glDrawElements(GlPrim(type), GLsizei(n), GL_UNSIGNED_SHORT, nullptr);
    d.layoutDirty = true;
    return GFX_OK;
}

// Returns the source that a draw with the current states would use. Nothing is compiled, and the
// program cache is left alone.
std::string GfxDevice::CurrentVertexSource() {
    GfxVsKey k;
    impl_->BuildVsKey(k);
    return GfxVertexSource(k, impl_->vprog ? &impl_->vprog->Body() : nullptr);
}

std::string GfxDevice::CurrentPixelSource() {
    GfxPsKey k;
    impl_->BuildPsKey(k);
    return GfxPixelSource(k, impl_->pprog ? &impl_->pprog->Body() : nullptr);
}

// ---- drawing into one target later ----------------------------------------------

void GfxDrawStates::Hold() const {
    // A kept draw runs later, when the engine may already have released these objects. The list
    // has to be the same as the one in LetGo, or the counts would not come out even.
    for (GfxResource* r : std::initializer_list<GfxResource*>{rt, ds, decl, vprog, pprog, vb, ib})
        if (r) r->AddRef();
    for (GfxTexture* t : tex)
        if (t) t->AddRef();
}

void GfxDrawStates::LetGo() const {
    for (GfxResource* r : std::initializer_list<GfxResource*>{rt, ds, decl, vprog, pprog, vb, ib})
        if (r) r->Release();
    for (GfxTexture* t : tex)
        if (t) t->Release();
}

bool GfxDrawStates::Reads(const GfxResource* r) const {
    // Covers the buffers, the textures and the depth surface, which the depth test reads. The
    // colour target is not among them.
    if (r == vb || r == ib || r == ds) return true;
    for (const GfxTexture* t : tex)
        if (t == r) return true;
    return false;
}

// Makes a plain copy without taking references; the callers use Hold to keep the objects alive.
// The vertex layout is not stored, as RestoreStates can derive it. A state added to the device is
// needed in both methods, or kept draws would be replayed with a later value.
std::unique_ptr<GfxDrawStates> GfxDeviceImpl::CaptureStates() const {
    auto s = std::make_unique<GfxDrawStates>();
    std::memcpy(s->rs, rs, sizeof rs);
    std::memcpy(s->tss, tss, sizeof tss);
    std::memcpy(s->ss, ss, sizeof ss);
    std::copy(std::begin(tex), std::end(tex), s->tex);
    s->world = world;
    s->view = view;
    s->proj = proj;
    std::copy(std::begin(texm), std::end(texm), s->texm);
    s->material = material;
    std::copy(std::begin(lights), std::end(lights), s->lights);
    std::copy(std::begin(lightOn), std::end(lightOn), s->lightOn);
    s->vp = vp;
    s->scissor = scissor;
    s->rt = rt;
    s->ds = ds;
    s->fvf = fvf;
    std::memcpy(s->clipPlane, clipPlane, sizeof clipPlane);
    s->decl = decl;
    s->vprog = vprog;
    s->pprog = pprog;
    std::memcpy(s->vc, vc, sizeof vc);
    std::memcpy(s->pc, pc, sizeof pc);
    s->vb = vb;
    s->vbOffset = vbOffset;
    s->vbStride = vbStride;
    s->ib = ib;
    return s;
}

void GfxDeviceImpl::RestoreStates(const GfxDrawStates& s) {
    // The device holds its targets.
    if (s.rt) s.rt->AddRef();
    if (s.ds) s.ds->AddRef();
    if (rt) rt->Release();
    if (ds) ds->Release();
    std::memcpy(rs, s.rs, sizeof rs);
    std::memcpy(tss, s.tss, sizeof tss);
    std::memcpy(ss, s.ss, sizeof ss);
    std::copy(std::begin(s.tex), std::end(s.tex), tex);
    world = s.world;
    view = s.view;
    proj = s.proj;
    std::copy(std::begin(s.texm), std::end(s.texm), texm);
    material = s.material;
    std::copy(std::begin(s.lights), std::end(s.lights), lights);
    std::copy(std::begin(s.lightOn), std::end(s.lightOn), lightOn);
    vp = s.vp;
    scissor = s.scissor;
    rt = s.rt;
    ds = s.ds;
    fvf = s.fvf;
    std::memcpy(clipPlane, s.clipPlane, sizeof clipPlane);
    // The vertex layout follows the declaration or the vertex format, as
    // SetVertexDeclaration and SetFVF make it.
    layout = s.decl ? GfxLayoutFromDecl(s.decl->elements_) : GfxLayoutFromFvf(s.fvf);
    decl = s.decl;
    vprog = s.vprog;
    pprog = s.pprog;
    std::memcpy(vc, s.vc, sizeof vc);
    std::memcpy(pc, s.pc, sizeof pc);
    vb = s.vb;
    vbOffset = s.vbOffset;
    vbStride = s.vbStride;
    ib = s.ib;
    // What differs from the previous states is not worked out; everything is marked, and each
    // program receives its uniforms again.
    keyDirty = glStateDirty = layoutDirty = fbDirty = texDirty = true;
    for (uint32_t& v : ver) ++v;
}

// Stores the call with the states as they are at this moment. The references taken by Hold last
// until DrawKept or the device's destructor gives them back.
void GfxDeviceImpl::Keep(GfxKeptDraw&& k) {
    k.states = CaptureStates();
    k.states->Hold();
    kept.push_back(std::move(k));
}

// Asked before r is written to: true means that a kept draw still needs its present contents.
bool GfxDeviceImpl::KeptRead(const GfxResource* r) const {
    for (const GfxKeptDraw& k : kept)
        if (k.states->Reads(r)) return true;
    return false;
}

// Called before a draw or clear that goes to GL at once. The kept draws go first if the order
// could be seen: when they read a target that this one writes, or when this one samples the
// texture they have yet to draw into. Otherwise they go on waiting.
void GfxDeviceImpl::DrawKeptUnder() {
    // Replayed calls pass through here as well; the flag makes them go straight on to GL.
    if (kept.empty() || replaying) return;
    // A target is written through its surface and read through the texture
    // under it: a shadow map's depth texture is drawn into as the depth
    // surface of the map's pass and sampled by the draws that it shadows.
    auto keptRead = [this](const GfxSurface* s) {
        return s && (KeptRead(s) || (s->texture_ && KeptRead(s->texture_)));
    };
    bool clash = keptRead(rt) || keptRead(ds);
    GfxTexture* target = deferTarget ? deferTarget->texture_ : nullptr;
    for (const GfxTexture* t : tex) clash = clash || (t && t == target);
    if (clash) DrawKept();
}

// Replays the kept calls in order through the public methods, each with its own states, and then
// puts the current states back. Those are held meanwhile, because RestoreStates releases the
// targets that are bound now.
void GfxDeviceImpl::DrawKept() {
    if (kept.empty() || replaying) return;
    std::vector<GfxKeptDraw> draws;
    // The list is emptied before the replay, so the calls made below find no kept draws to start
    // on.
    draws.swap(kept);
    const std::unique_ptr<GfxDrawStates> now = CaptureStates();
    now->Hold();
    // Each draw was counted when it was made.
    const uint32_t calls = stats.drawCalls;
    replaying = true;
    for (const GfxKeptDraw& k : draws) {
        RestoreStates(*k.states);
        switch (k.kind) {
        case GfxKeptDraw::Clear: self->Clear(k.type, k.start, k.z, k.count); break;
        case GfxKeptDraw::Draw: self->DrawPrimitive(k.type, k.start, k.count); break;
        case GfxKeptDraw::DrawIndexed:
            self->DrawIndexedPrimitive(k.type, k.base, k.minIndex, k.vertices, k.start, k.count);
            break;
        case GfxKeptDraw::DrawUser: self->DrawPrimitiveUP(k.type, k.count, k.data.data(), k.stride); break;
        case GfxKeptDraw::DrawIndexedUser:
            self->DrawIndexedPrimitiveUP(k.type, k.minIndex, k.vertices, k.count, k.indices.data(), k.data.data(),
                                         k.stride);
            break;
        }
    }
    replaying = false;
    stats.drawCalls = calls;
    RestoreStates(*now);
    now->LetGo();
    // Comes last, as a release may destroy an object, and its destructor then clears it from the
    // bindings that were just restored.
    for (const GfxKeptDraw& k : draws) k.states->LetGo();
}

// Changing the target first draws what was kept for the old one; naming the same target again does
// nothing. The surface is stored without a reference, and ForgetSurface clears it when it is
// destroyed.
void GfxDevice::DeferDrawsInto(GfxSurface* target) {
    GfxDeviceImpl& d = *impl_;
    if (target == d.deferTarget) return;
    d.DrawKept();
    d.deferTarget = target;
}

// Draws what has been kept so far and leaves the target set, so later draws can be kept again.
void GfxDevice::DrawDeferred() { impl_->DrawKept(); }
