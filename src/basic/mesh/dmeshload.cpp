// Mesh objects: the device's mesh cache, loading from ".msh" files, buffers,
// textures and vertex access.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/core/error.h"
#include "basic/core/namemap.h"
#include "basic/render/texformats.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"

// Creates, loads, edits and frees meshes, which are shared by name through one map for each
// device. GetMesh returns the cached mesh or makes one: Create links it to the device and reads
// the file, MshParse turns the bytes into plain records, and Build converts these into linked
// lists of parts, levels, batches, markers and nodes before Upload copies the arrays to the device
// buffers. The system-memory arrays remain the master copy, so code that edits vertices afterwards
// has to call Upload to make the change visible. When a step fails it returns false and leaves a
// half-built mesh, which the caller passes to Destroy.
int32_t MeshVertexSize(uint32_t fvf) {
    switch (fvf) {
    case MESHFVF_XYZ: return 12;
    case MESHFVF_XYZ_DIFFUSE: return 16;
    case MESHFVF_NORMAL_TEX: return 32;
    case MESHFVF_SCREEN: return 28;
    case MESHFVF_LVERTEX: return 28;
    case MESHFVF_TEX3: return 28;
    case MESHFVF_BUMP: return 56;
    default: return 0;
    }
}

int DMeshLevel::BatchCount() const {
    int n = 0;
    for (const DMeshBatch* b = First; b; b = b->Next) ++n;
    return n;
}
int DMeshPart::LevelCount() const {
    int n = 0;
    for (const DMeshLevel* l = Coarsest; l; l = l->Next) ++n;
    return n;
}
int DMeshPart::MarkerCount() const {
    int n = 0;
    for (const DMeshMarker* m = Markers; m; m = m->Next) ++n;
    return n;
}
// A node owns its channels but not Parent, Part or Mesh, so FreeContents can delete nodes in list
// order without regard to the hierarchy.
DMeshNode::~DMeshNode() {
    for (DMeshChannel*& c : Channels) delete c, c = nullptr;
}

// ---- the cache kept beside the device ----------------------------------------------

namespace {
// The map is a function static, so it is built on first use. It stores plain pointers and holds no
// reference of its own; Destroy takes an entry out when its mesh goes.
std::map<const DSpace*, NameMapOf<DMesh*>>& MeshMaps() {
    static std::map<const DSpace*, NameMapOf<DMesh*>> maps;
    return maps;
}
}  // namespace

DMesh* GetMesh(DSpace* device, const char* name, const Matrix4* transform) {
    if (!device || !name || !name[0]) return nullptr;
    // Name holds 259 characters and a terminator. Without this test Create would cut a longer
    // name, and the mesh would be cached under the shortened form, where two long names with the
    // same beginning would collide.
    if (std::strlen(name) >= sizeof(DMesh::Name)) {
        LogPrint("mesh name \"%.80s...\" is too long", name);
        return nullptr;
    }
    NameMapOf<DMesh*>& names = MeshMaps()[device];
    auto it = names.Find(name);
    // On a hit the transform argument is ignored: the caller gets the vertices as the first load
    // placed them. The caller owns the added reference and gives it back with Release.
    if (it != names.end()) {
        DMesh* m = it->second;
        m->AddRef();
        m->MakeResident();
        return m;
    }
    auto* m = new DMesh();
    // Destroy also copes with a mesh that was only partly built. As the mesh is not in the name
    // map yet, a failed load leaves no entry, and the next request tries the file again.
    if (!m->Create(device, name, transform)) {
        m->Destroy();
        return nullptr;
    }
    // The key is the mesh's own Name, the same string Destroy later uses to find the entry.
    MeshMaps()[device].Insert(m->Name, m);
    return m;
}

// ---- life cycle ------------------------------------------------------------------------

DMesh::~DMesh() { FreeContents(); }

// Taking a reference also moves the mesh to the end of its owner's list, so the list runs from the
// longest unreferenced request to the latest one.
int DMesh::AddRef() {
    if (CacheOwner) CacheOwner->MoveToEnd(this);
    return ++References;
}

// A mesh whose count reaches zero stays cached unless FreeAtZero is set. The count is copied first
// because Destroy deletes this object, after which no field may be read; the caller must drop its
// pointer when 0 comes back.
int DMesh::Release() {
    if (References > 0) --References;
    const int left = References;
    if (left == 0 && FreeAtZero) Destroy();
    return left;
}

// Takes the pointer by reference and clears it, so a null or an already released texture is simply
// passed over.
static void ReleaseTexture(DTexture*& t) {
    if (t) t->Release();
    t = nullptr;
}

static void FreeLevel(DMeshLevel* l) {
    // The link to the next batch is read before the batch is deleted; the other list walks that
    // free or remove entries do the same.
    for (DMeshBatch* b = l->First; b;) {
        DMeshBatch* n = b->Next;
        ReleaseTexture(b->Texture);
        ReleaseTexture(b->BumpMap);
        delete b;
        b = n;
    }
    delete[] l->OverlayVertices;
    delete[] l->OverlayIndices;
    delete l;
}

// Runs twice when a mesh is destroyed, once from Destroy and once from the destructor. Each
// pointer freed here is therefore cleared, and the second pass finds nothing to do.
void DMesh::FreeContents() {
    for (DMeshSampleBin& s : Samples) {
        delete[] s.Vertices;
        // Nodes is an array of pointers into the mesh's node list. This frees the array; the nodes
        // themselves are deleted below.
        delete[] s.Nodes;
        s = DMeshSampleBin();
    }
    SamplesBuilt = false;
    for (DMeshNode* n = Nodes; n;) {
        DMeshNode* next = n->Next;
        delete n;
        n = next;
    }
    Nodes = nullptr;
    for (DMeshPart* p = Parts; p;) {
        DMeshPart* next = p->Next;
        for (DMeshLevel* l = p->Coarsest; l;) {
            DMeshLevel* nl = l->Next;
            FreeLevel(l);
            l = nl;
        }
        delete[] p->ShadowVertices;
        delete[] p->ShadowEdges;
        delete[] p->ShadowTriangles;
        for (DMeshMarker* m = p->Markers; m;) {
            DMeshMarker* nm = m->Next;
            delete[] m->Points;
            delete m;
            m = nm;
        }
        delete p;
        p = next;
    }
    Parts = nullptr;
    ReleaseTexture(IllumMap);
    if (VertexBuffer) VertexBuffer->Release();
    if (IndexBuffer) IndexBuffer->Release();
    VertexBuffer = nullptr;
    IndexBuffer = nullptr;
    delete[] Vertices;
    delete[] Indices;
    Vertices = nullptr;
    Indices = nullptr;
}

void DMesh::Destroy() {
    FreeContents();
    if (Device && Name[0]) {
        auto& maps = MeshMaps();
        auto side = maps.find(Device);
        if (side != maps.end()) {
            auto it = side->second.Find(Name);
            // The entry is erased only when it points to this mesh. A mesh that failed to load, or
            // was made without GetMesh, may carry a name under which another mesh is cached, and
            // that entry has to stay.
            if (it != side->second.end() && it->second == this) side->second.Erase(it);
        }
    }
    delete this;  // leaves the device's list
}

// Allocates the zero-filled system arrays and, when there is a graphics device, the matching
// device buffers. An unknown format code or a negative count fails before anything is allocated;
// after a later failure the pieces already made stay in the fields for FreeContents.
bool DMesh::InitBuffers(DSpace* device, int32_t vertexCount, int32_t indexCount, uint32_t fvf) {
    Device = device;
    Parts = nullptr;
    Nodes = nullptr;
    VertexFormat = fvf;
    VertexSize = MeshVertexSize(fvf);
    if (VertexSize == 0 || vertexCount < 0 || indexCount < 0) return false;
    VertexCount = vertexCount;
    IndexCount = indexCount;
    Vertices = new uint8_t[size_t(vertexCount) * size_t(VertexSize) + 1]();
    // Without a graphics device the mesh lives in system memory alone, and that counts as success.
    if (vertexCount > 0 && device && device->Device) {
        VertexBuffer = device->CreateVertexBuffer(fvf, uint32_t(VertexSize), uint32_t(vertexCount), 0, 0);
        if (!VertexBuffer) return false;
    }
    if (fvf == MESHFVF_BUMP && device && device->BumpMaps) {
        // IllumMap doubles as the mark of a bump-mapped mesh: Build looks for bump maps and Upload
        // computes tangents only while it is set.
        IllumMap = DTexture::GetTexture(device, "fx\\illum_map");
        if (!IllumMap) {
            LogPrint("mesh \"%s\": \"fx\\illum_map\" is missing", Name);
            return false;
        }
    }
    // With no indices the array stays null, which ComputeTangents tests for.
    if (indexCount > 0) {
        Indices = new uint16_t[size_t(indexCount)]();
        if (device && device->Device) {
            IndexBuffer = device->CreateIndexBuffer(uint32_t(indexCount), 0, 0);
            if (!IndexBuffer) return false;
        }
    }
    // Adds the size of the system arrays. For example, 1000 vertices of 56 bytes and 3000 indices
    // add 56000 + 6000 = 62000.
    Memory += vertexCount * VertexSize + indexCount * 2;
    GlowScale = Opacity = ShadowWeight = SpecularScale = 1.0f;
    BumpEnable = true;
    return true;
}

// Tangent and binormal of every vertex of the triangle-list batches, from
// the positions and texture coordinates (bump-map format only).
static void ComputeTangents(DMesh* m) {
    if (m->VertexFormat != MESHFVF_BUMP || !m->Indices) return;
    // Byte offsets in the 56-byte vertex: position 0, normal 12, texture coordinate 24, tangent
    // 32, binormal 44.
    auto at = [m](int32_t i, int off) { return reinterpret_cast<float*>(m->Vertices + size_t(i) * 56 + size_t(off)); };
    for (DMeshPart* p = m->Parts; p; p = p->Next)
        for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
            for (DMeshBatch* b = l->First; b; b = b->Next) {
                if (b->PrimitiveType != GFXPT_TRIANGLELIST) continue;
                // Tangent and binormal, 24 bytes together, start from zero because the triangle
                // loop below adds to them.
                for (int32_t v = b->FirstVertex; v < b->FirstVertex + b->VertexCount; ++v)
                    std::memset(at(v, 32), 0, 24);
                for (int32_t t = 0; t < b->PrimitiveCount; ++t) {
                    // The indices count from the start of the mesh's vertex array, not from the
                    // batch's FirstVertex, so they are used without an offset.
                    const uint16_t* ix = m->Indices + b->StartIndex + 3 * t;
                    const float* pa = at(ix[0], 0);
                    const float* pb = at(ix[1], 0);
                    const float* pc = at(ix[2], 0);
                    const float* ta = at(ix[0], 24);
                    const float* tb = at(ix[1], 24);
                    const float* tc = at(ix[2], 24);
                    const float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
                    const float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
                    const float ds1 = tb[0] - ta[0], dt1 = tb[1] - ta[1], ds2 = tc[0] - ta[0], dt2 = tc[1] - ta[1];
                    // The determinant is twice the signed area of the triangle in texture space.
                    // With texture corners (0,0), (1,0) and (0,1), ds1 = 1, dt1 = 0, ds2 = 0 and
                    // dt2 = 1, so d = 1, the tangent is the edge e1 and the binormal the edge e2.
                    const float d = ds1 * dt2 - ds2 * dt1;
                    // A triangle whose texture corners lie on one line has no tangent direction
                    // and would divide by zero; it adds nothing to its vertices.
                    if (d == 0.0f) continue;
                    for (int k = 0; k < 3; ++k) {
                        float* tan = at(ix[k], 32);
                        float* bin = at(ix[k], 44);
                        for (int j = 0; j < 3; ++j) {
                            // Corners shared by several triangles collect the sum of their
                            // directions; the loop after the triangles scales each sum to unit
                            // length, which gives a smoothed direction.
                            tan[j] += (dt2 * e1[j] - dt1 * e2[j]) / d;
                            bin[j] += (ds1 * e2[j] - ds2 * e1[j]) / d;
                        }
                    }
                }
                for (int32_t v = b->FirstVertex; v < b->FirstVertex + b->VertexCount; ++v)
                    for (int off : {32, 44}) {
                        float* x = at(v, off);
                        Vector3 n = NormalizedVector(MakeVector(x[0], x[1], x[2]));
                        x[0] = n.x, x[1] = n.y, x[2] = n.z;
                    }
            }
}

bool DMesh::Upload(bool computeTangents) {
    // With no device there is nothing to copy, and with a lost device the copy is skipped. Both
    // count as success, so a load does not fail for it, and both return before tangents are
    // computed.
    if (!Device || !Device->Device) return true;
    if (Device->DeviceLost) return true;
    // Tangents have to be written into the system array before it is copied to the vertex buffer
    // below.
    if (IllumMap && computeTangents) ComputeTangents(this);
    if (VertexBuffer && VertexCount > 0) {
        void* buf = nullptr;
        if (Device->LockVertexBuffer(VertexBuffer, 0, 0, &buf, 0) < 0 || !buf) return false;
        std::memcpy(buf, Vertices, size_t(VertexCount) * size_t(VertexSize));
        VertexBuffer->Buffer->Unlock();
    }
    if (IndexBuffer && IndexCount > 0) {
        void* buf = nullptr;
        if (Device->LockIndexBuffer(IndexBuffer, 0, 0, &buf, 0) < 0 || !buf) return false;
        std::memcpy(buf, Indices, size_t(IndexCount) * 2);
        IndexBuffer->Buffer->Unlock();
    }
    MakeResident();
    return true;
}

// Asks the device to preload the buffers and the batch textures ahead of drawing. GetMesh repeats
// this on a cache hit, since managed resources may have been evicted from video memory in the
// meantime.
void DMesh::MakeResident() {
    if (!Device || !Device->Device) return;
    GfxDevice* d = Device->Device;
    if (VertexBuffer && VertexBuffer->Buffer) d->PreLoad(VertexBuffer->Buffer);
    if (IndexBuffer && IndexBuffer->Buffer) d->PreLoad(IndexBuffer->Buffer);
    for (DMeshPart* p = Parts; p; p = p->Next)
        for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
            for (DMeshBatch* b = l->First; b; b = b->Next) {
                if (b->Texture && b->Texture->Texture) d->PreLoad(b->Texture->Texture);
                if (b->BumpMap && b->BumpMap->Texture) d->PreLoad(b->BumpMap->Texture);
            }
}

// ---- loading ------------------------------------------------------------------------------

// Restores the device's texture search path when it goes out of scope.
namespace {
struct SearchPathGuard {
    DSpace* device;
    char saved[sizeof(DSpace::TexturePath)];
    // Copies the whole fixed-size array, so the destructor can put the path back however the block
    // is left.
    explicit SearchPathGuard(DSpace* d) : device(d) { std::memcpy(saved, d->TexturePath, sizeof saved); }
    ~SearchPathGuard() { std::memcpy(device->TexturePath, saved, sizeof saved); }
};

// Appends up to three strings at the end of the path. The text is cut when the array is full and
// stays terminated; the path must already be terminated and shorter than size.
void AppendPath(char* path, size_t size, const char* a, const char* b = "", const char* c = "") {
    size_t n = std::strlen(path);
    std::snprintf(path + n, size - n, "%s%s%s", a, b, c);
}
}  // namespace

// The device must not be null. The mesh is linked and given its first reference before anything
// can fail, so a caller handles every false result in the same way, with Destroy.
bool DMesh::Create(DSpace* device, const char* name, const Matrix4* transform) {
    Device = device;
    device->Meshes.Append(this);
    AddRef();
    std::snprintf(Name, sizeof Name, "%s", name);
    // A procedural mesh leaves here with no buffers and no parts, and the transform is not
    // applied; its builder calls InitBuffers itself.
    if (name[0] == '@') return true;

    LogPrint("loading mesh \"%s\"", Name);
    // Each return below has to undo this indent, or later log lines would stay shifted.
    LogIndent();
    if (!VDisk) {
        LogPrint("mesh \"%s\": no virtual disk", Name);
        LogUnindent();
        return false;
    }
    char file[280];
    std::snprintf(file, sizeof file, "%s.msh", Name);
    std::unique_ptr<CVReader> r(VDisk->Open(file, device->MeshPath, true));
    // A file that cannot be opened was not read: the loading animation
    // steps only for a file the mesh was read from, good or bad.
    if (!r) {
        LogUnindent();
        return false;
    }
    // CacheLoading reports this flag, so the mesh shows as loading while Build fetches textures
    // and trims the caches.
    Loading = true;
    bool ok = false;
    {
        // Build looks up textures by the extended path, so the guard has to outlive that call; the
        // path is restored at the end of this block on success and on failure.
        SearchPathGuard guard(device);
        // The mesh file's own folder (and its sub-folders of the texture
        // sub-folder list) come after the device's texture path.
        char folder[280] = ".\\";
        // Finds the last separator in the name. For ships\fighter it is at index 5, so the first 6
        // characters, ships\, become the folder. A name without a separator keeps the current
        // folder set above.
        const char* cut = nullptr;
        for (const char* p = Name; *p; ++p)
            if (*p == '\\' || *p == ':' || *p == '/') cut = p;
        if (cut) std::snprintf(folder, sizeof folder, "%.*s", int(cut - Name + 1), Name);
        AppendPath(device->TexturePath, sizeof device->TexturePath, ";", folder);
        char subs[sizeof(DSpace::TextureSubFolders)];
        std::memcpy(subs, device->TextureSubFolders, sizeof subs);
        subs[sizeof subs - 1] = 0;
        for (char* tok = std::strtok(subs, ";,"); tok; tok = std::strtok(nullptr, ";,"))
            if (*tok) AppendPath(device->TexturePath, sizeof device->TexturePath, ";", folder, tok);

        MshFileData data;
        std::string why;
        // The reason stays empty when the reader has no data and MshParse was not run; the log
        // line then falls back to a general text.
        if (!r->IsLoaded() || !MshParse(r->Data(), r->Size(), &data, &why)) {
            LogPrint("mesh \"%s\": %s", Name, why.empty() ? "cannot be read" : why.c_str());
        } else {
            ok = Build(data, transform);
        }
    }
    Loading = false;
    r.reset();
    LogUnindent();
    CallWaitScreen();
    return ok;
}

// Codes other than 1, 2 and 3, with 0 among them, select border addressing.
static uint32_t FileAddress(uint8_t code) {
    switch (code) {
    case 1: return GFXTADDRESS_CLAMP;
    case 2: return GFXTADDRESS_WRAP;
    case 3: return GFXTADDRESS_MIRROR;
    default: return GFXTADDRESS_BORDER;
    }
}

// New parts, levels, batches, markers and nodes are linked into the mesh as soon as they are made,
// so an early return leaves nothing that FreeContents cannot reach.
bool DMesh::Build(MshFileData& f, const Matrix4* transform) {
    if (!InitBuffers(Device, f.VertexCount, int32_t(f.Indices.size()), MESHFVF_BUMP)) return false;
    // The byte count comes from the parsed record and must equal VertexCount times 56, the size
    // InitBuffers allocated.
    if (!f.Vertices.empty()) std::memcpy(Vertices, f.Vertices.data(), f.Vertices.size());
    if (IndexCount) std::memcpy(Indices, f.Indices.data(), f.Indices.size() * 2);
    if (transform)
        for (int32_t i = 0; i < VertexCount; ++i) {
            float* p = reinterpret_cast<float*>(Vertices + size_t(i) * 56);
            // The position is a row vector with w = 1, so row 3 of the matrix is the translation.
            // The result is divided by its w; a w of zero puts the vertex at the origin instead of
            // dividing.
            const float in[4] = {p[0], p[1], p[2], 1.0f};
            float o[4];
            for (int j = 0; j < 4; ++j)
                o[j] = in[0] * transform->m[0][j] + in[1] * transform->m[1][j] + in[2] * transform->m[2][j] +
                       in[3] * transform->m[3][j];
            if (o[3] == 0.0f) p[0] = p[1] = p[2] = 0.0f;
            else p[0] = o[0] / o[3], p[1] = o[1] / o[3], p[2] = o[2] / o[3];
        }

    const int bias = Device ? Device->MeshLodBias : 0;
    // tail holds the address of the link to fill next, which keeps the parts in file order without
    // a special case for the first. Markers and nodes are appended the same way.
    DMeshPart** tail = &Parts;
    for (MshPart& fp : f.Parts) {
        auto* p = new DMeshPart;
        p->Device = Device;
        p->Mesh = this;
        p->Id = fp.Id;
        *tail = p;
        tail = &p->Next;
        const int levels = int(fp.Levels.size());
        for (int i = 0; i < levels; ++i) {
            MshLevel& fl = fp.Levels[size_t(i)];
            // This is noted before the bias test, so a level that is then dropped still sets the
            // flag.
            if (fl.Distance < 0) p->HasNegativeLevel = true;
            // A bias of r drops the r finest levels, never the first.
            if (i > 0 && i + bias >= levels) continue;
            // With 4 levels and a bias of 1, level 3 is dropped and levels 0 to 2 are built; a
            // bias of 9 leaves level 0 alone. Zero or a negative bias keeps them all.
            auto* l = new DMeshLevel;
            l->Device = Device;
            l->Mesh = this;
            l->Part = p;
            l->Distance = fl.Distance;
            // Levels arrive coarsest first, so appending makes Prev the coarser neighbour and Next
            // the finer one, and Finest ends as the last level kept.
            l->Prev = p->Finest;
            if (p->Finest) p->Finest->Next = l;
            else p->Coarsest = l;
            p->Finest = l;
            for (const MshBatch& fb : fl.Batches) {
                auto* b = new DMeshBatch;
                b->Device = Device;
                b->Mesh = this;
                b->Level = l;
                std::memcpy(&b->Material.Diffuse, fb.Diffuse, 16);
                std::memcpy(&b->Material.Ambient, fb.Ambient, 16);
                std::memcpy(&b->Material.Specular, fb.Specular, 16);
                std::memcpy(&b->Material.Emissive, fb.Emissive, 16);
                b->Material.Power = 20.0f;
                b->Engine = fb.Engine != 0;
                b->Reflectivity = fb.Reflectivity;
                // One batch with a reflectivity of 0.05 or more marks its whole level as
                // reflective.
                if (fb.Reflectivity >= 0.05f) b->Reflective = l->HasReflective = true;
                // Opaque batches always precede translucent ones.
                if (fb.Diffuse[3] < 1.0f || !l->FirstTranslucent) {
                    b->Prev = l->Last;
                    if (l->Last) l->Last->Next = b;
                    else l->First = b;
                    l->Last = b;
                    if (fb.Diffuse[3] < 1.0f && !l->FirstTranslucent) l->FirstTranslucent = b;
                } else {
                    // An opaque batch that comes after a translucent one is inserted just before
                    // the first translucent batch. File order O1, T1, O2, T2 becomes O1, O2, T1,
                    // T2: both groups keep their own order, and FirstTranslucent still points to
                    // T1. Translucent here means a diffuse alpha below 1, whatever the blend mode.
                    DMeshBatch* t = l->FirstTranslucent;
                    b->Next = t;
                    b->Prev = t->Prev;
                    if (t->Prev) t->Prev->Next = b;
                    else l->First = b;
                    t->Prev = b;
                }
                // Address and blend modes are taken from the file only along with a texture; an
                // untextured batch keeps wrap addressing and blend mode 0.
                if (fb.Texture[0]) {
                    b->Texture = DTexture::GetTexture(Device, fb.Texture);
                    if (!b->Texture) FatalErrorF("Missing texture '%s'", fb.Texture);
                    // Counts a texture once for each batch that uses it, so the sum can exceed the
                    // memory of the distinct textures.
                    TextureMemory += int32_t(b->Texture->LoadedBytes);
                    b->AddressU = FileAddress(fb.AddressU);
                    b->AddressV = FileAddress(fb.AddressV);
                    b->BlendMode = fb.BlendMode;
                    if (IllumMap) {
                        char bump[280];
                        std::snprintf(bump, sizeof bump, "%s__bump", fb.Texture);
                        b->BumpMap = DTexture::GetTexture(Device, bump);
                        // A bump map is optional: without one BumpMap stays null and the load goes
                        // on.
                        if (b->BumpMap) BumpMapMemory += int32_t(b->BumpMap->LoadedBytes);
                    }
                }
                // Kinds 0, 1 and 2 mean points, lines and triangles. The value indexes the table
                // directly, so it must be in that range before Build is called.
                static const uint32_t kinds[3] = {GFXPT_POINTLIST, GFXPT_LINELIST, GFXPT_TRIANGLELIST};
                b->PrimitiveType = kinds[fb.PrimitiveKind];
                b->FirstVertex = fb.FirstVertex;
                b->VertexCount = fb.VertexCount;
                b->StartIndex = fb.StartIndex;
                b->PrimitiveCount = fb.PrimitiveCount;
            }
            if (!fl.OverlayVertices.empty()) {
                l->OverlayVertexCount = int32_t(fl.OverlayVertices.size());
                l->OverlayVertices = new DMeshOverlayVertex[fl.OverlayVertices.size()];
                std::copy(fl.OverlayVertices.begin(), fl.OverlayVertices.end(), l->OverlayVertices);
                l->OverlayIndexCount = int32_t(fl.OverlayIndices.size());
                l->OverlayIndices = new uint16_t[fl.OverlayIndices.size() + 1];
                std::copy(fl.OverlayIndices.begin(), fl.OverlayIndices.end(), l->OverlayIndices);
                // An overlay vertex takes 28 bytes and an index 2.
                Memory += l->OverlayVertexCount * 28 + l->OverlayIndexCount * 2;
            }
        }
        // Shadow data is copied only when the device uses stencil shadows; otherwise the part's
        // shadow counts stay zero and its arrays null.
        if (fp.ShadowTriangleCount && Device && Device->StencilShadows) {
            p->ShadowVertexCount = fp.ShadowVertexCount;
            p->ShadowEdgeCount = fp.ShadowEdgeCount;
            p->ShadowTriangleCount = fp.ShadowTriangleCount;
            p->ShadowVertices = new Vector3[fp.ShadowVertices.size() + 1];
            std::copy(fp.ShadowVertices.begin(), fp.ShadowVertices.end(), p->ShadowVertices);
            p->ShadowEdges = new uint16_t[fp.ShadowEdgeCount + 1][2];
            for (size_t e = 0; e < fp.ShadowEdgeCount; ++e) {
                // The file record stores the edges as one flat list, two entries an edge: edge 3
                // is at entries 6 and 7.
                p->ShadowEdges[e][0] = fp.ShadowEdges[2 * e];
                p->ShadowEdges[e][1] = fp.ShadowEdges[2 * e + 1];
            }
            p->ShadowTriangles = new DMeshShadowTriangle[fp.ShadowTriangles.size()];
            std::copy(fp.ShadowTriangles.begin(), fp.ShadowTriangles.end(), p->ShadowTriangles);
        }
        DMeshMarker** mt = &p->Markers;
        for (const MshMarker& fm : fp.Markers) {
            auto* m = new DMeshMarker;
            // Splits the name after its leading letters: gun12b gives Kind gun and Suffix 12b, and
            // a name that starts with a digit gives an empty Kind. The cast is needed because
            // isalpha must not be given a negative value.
            size_t k = 0;
            while (fm.Name[k] && std::isalpha(static_cast<unsigned char>(fm.Name[k]))) ++k;
            std::memcpy(m->Kind, fm.Name, k);
            m->Kind[k] = 0;
            std::snprintf(m->Suffix, sizeof m->Suffix, "%s", fm.Name + k);
            std::memcpy(m->Params, fm.Params, sizeof m->Params);
            m->Value1 = fm.Value1;
            m->Value2 = fm.Value2;
            m->PointCount = int32_t(fm.Points.size());
            m->Points = new Vector3[fm.Points.size() + 1];
            std::copy(fm.Points.begin(), fm.Points.end(), m->Points);
            *mt = m;
            mt = &m->Next;
        }
    }

    DMeshNode** nt = &Nodes;
    for (const MshNode& fn : f.Nodes) {
        auto* n = new DMeshNode;
        n->Mesh = this;
        *nt = n;
        nt = &n->Next;
        n->Id = fn.Id;
        // Id 0 means no parent. The search stops at the node itself, so a parent has to stand
        // earlier in the file and a node cannot be its own parent. The order matters because the
        // World matrix below is built from the parent's finished one. Where ids repeat, the first
        // node with the id is taken.
        if (fn.ParentId) {
            for (DMeshNode* q = Nodes; q != n && !n->Parent; q = q->Next)
                if (q->Id == fn.ParentId) n->Parent = q;
            if (!n->Parent) {
                LogPrint("mesh \"%s\": node \"%s\" has no parent %u", Name, fn.Name, fn.ParentId);
                return false;
            }
        }
        // Here 0 means that the node places no part.
        if (fn.PartId) {
            n->Part = FindPart(fn.PartId);
            if (!n->Part) {
                LogPrint("mesh \"%s\": node \"%s\" names no part %u", Name, fn.Name, fn.PartId);
                return false;
            }
        }
        std::memcpy(n->Name, fn.Name, sizeof n->Name);
        std::memcpy(n->FileData, fn.FileData, sizeof n->FileData);
        // The negated translation moves the pivot point to the origin: a pivot of (2, 0, 0) shifts
        // x by -2.
        n->Pivot = TranslationMatrix(-fn.Pivot[0], -fn.Pivot[1], -fn.Pivot[2]);
        // The record holds heading, pitch and bank, while the function takes pitch, yaw and roll
        // with pitch and bank reversed in sign. Heading 0.1, pitch 0.2 and bank 0.3 become the
        // arguments -0.2, 0.1, -0.3.
        n->RestRotation = MeshEulerRotation(-fn.Rest[1], fn.Rest[0], -fn.Rest[2]);
        for (const MshChannel& fc : fn.Channels) {
            auto* ch = new DMeshChannel;
            ch->Constant = fc.Constant;
            ch->Env.Pre = fc.Pre;
            ch->Env.Post = fc.Post;
            for (const MshKey& fk : fc.Keys) {
                auto* k = new EnvelopeKey;
                k->Value = fk.Value;
                k->Time = fk.Time;
                k->Shape = fk.Shape;
                k->Tension = fk.Tension;
                k->Continuity = fk.Continuity;
                k->Bias = fk.Bias;
                std::memcpy(k->P, fk.P, sizeof k->P);
                // The envelope keeps the key when AppendKey succeeds; a refused key still belongs
                // to this loop and is deleted.
                if (!ch->Env.AppendKey(k)) delete k;
            }
            // A later channel for the same slot replaces the earlier one, which is freed here. The
            // slot must be below MESH_CHANNEL_SLOTS.
            delete n->Channels[fc.Slot];
            n->Channels[fc.Slot] = ch;
        }
        // The rest pose is the node's matrix at time 0. It is computed last, once the pivot, rest
        // rotation and channels are in place.
        n->RestLocal = NodeMatrixAtTime(n, 0.0f, &n->Scaled);
        // Vectors are rows, so the node's own matrix stands on the left and applies first,
        // followed by the parent's.
        n->World = n->Parent ? MultiplyMatrix(n->RestLocal, n->Parent->World) : n->RestLocal;
    }

    ComputeBounds();
    // No tangents are computed, since the file's 56-byte vertices were copied whole and bring
    // their own.
    if (!Upload(false)) return false;
    FileFlags = f.FileFlags;
    AnimationCount = int32_t(f.Animations.size());
    // The array has MESH_MAX_ANIMATIONS entries, and the parsed list must not be longer.
    for (int32_t i = 0; i < AnimationCount; ++i) Animations[i] = f.Animations[size_t(i)];
    MarkAnimations();
    if (Device) {
        // The caches are trimmed once the mesh's memory sums are complete. During a load from
        // Create the mesh still holds its first reference and reports itself as loading.
        Device->TrimCaches();
        Device->ResourcesLoaded = 1;
    }
    return true;
}

// ---- textures and materials -------------------------------------------------------------

void DMesh::SetTextures(DTexture* const* textures, uint32_t address) {
    // The array needs one entry for each batch of the finest levels, counted on through the parts
    // in list order; coarser levels are not touched. A null array strips the textures, and a null
    // entry leaves its batch untextured. Each texture set gains a reference, so the caller keeps
    // its own.
    size_t next = 0;
    for (DMeshPart* p = Parts; p; p = p->Next) {
        if (!p->Finest) continue;
        for (DMeshBatch* b = p->Finest->First; b; b = b->Next) {
            ReleaseTexture(b->Texture);
            if (textures) {
                b->Texture = textures[next++];
                if (b->Texture) {
                    b->Texture->AddRef();
                    b->AddressU = b->AddressV = address;
                }
            }
            // The bump map was made for the texture just replaced, so it goes too.
            ReleaseTexture(b->BumpMap);
        }
    }
}

// Changes the finest level of each part; coarser levels keep their materials.
void DMesh::SetMaterials(const GfxMaterial& material) {
    for (DMeshPart* p = Parts; p; p = p->Next)
        if (p->Finest)
            for (DMeshBatch* b = p->Finest->First; b; b = b->Next) b->Material = material;
}

void DMesh::SubstituteTexture(const char* textureName) {
    if (!Device || !textureName) return;
    // This call's own reference keeps the replacement alive through the loop and is dropped at the
    // end. Each changed batch adds its own, and when the texture cannot be had the mesh stays as
    // it is.
    DTexture* lavako = DTexture::GetTexture(Device, "lavako");
    if (!lavako) return;
    for (DMeshPart* p = Parts; p; p = p->Next)
        for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
            for (DMeshBatch* b = l->First; b; b = b->Next) {
                if (!b->Texture || CompareNoCase(b->Texture->Name, textureName) != 0) continue;
                ReleaseTexture(b->Texture);
                b->Texture = lavako;
                lavako->AddRef();
                // A batch without a bump map does not gain one from the substitution.
                if (b->BumpMap) {
                    ReleaseTexture(b->BumpMap);
                    b->BumpMap = DTexture::GetTexture(Device, "lavako__bump");
                }
            }
    lavako->Release();
}

void DMesh::ReleaseBumpMaps() {
    for (DMeshPart* p = Parts; p; p = p->Next)
        for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
            for (DMeshBatch* b = l->First; b; b = b->Next) ReleaseTexture(b->BumpMap);
    // BumpMapBytes reports this value, so it has to drop to zero together with the maps.
    BumpMapMemory = 0;
}

static bool IsInscription(const DMeshBatch* b) {
    return b->Texture && CompareNoCase(b->Texture->Name, "__inscription__") == 0;
}

static void RemoveBatch(DMeshBatch* b) {
    DMeshLevel* l = b->Level;
    // Translucent batches form the tail of the list, so the next batch is either translucent or
    // null, and both are right here: removing T1 from O1, T1, T2 makes T2 the first, and removing
    // a sole T1 leaves none.
    if (l->FirstTranslucent == b) l->FirstTranslucent = b->Next;
    if (b->Prev) b->Prev->Next = b->Next;
    else l->First = b->Next;
    if (b->Next) b->Next->Prev = b->Prev;
    else l->Last = b->Prev;
    ReleaseTexture(b->Texture);
    ReleaseTexture(b->BumpMap);
    // The vertices and indices the batch drew stay in the shared arrays, so the ranges of the
    // other batches remain valid.
    delete b;
}

// With a slot of 0 or more, inscription batches in all levels are bound to it; with a negative
// slot they are removed. True means that a batch was given the slot, so a removal returns false.
bool DMesh::SetInscription(float colourScale, int slot) {
    bool given = false;
    for (DMeshPart* p = Parts; p; p = p->Next)
        for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
            for (DMeshBatch* b = l->First; b;) {
                DMeshBatch* next = b->Next;
                if (IsInscription(b)) {
                    if (slot >= 0) {
                        b->InscriptionSlot = slot;
                        b->AddressU = b->AddressV = GFXTADDRESS_BORDER;
                        // The scale multiplies the stored colour, so repeated calls add up: 0.5
                        // applied twice leaves a quarter.
                        b->Material.Specular.r *= colourScale;
                        b->Material.Specular.g *= colourScale;
                        b->Material.Specular.b *= colourScale;
                        given = true;
                    } else {
                        RemoveBatch(b);
                    }
                }
                b = next;
            }
    return given;
}

// Unlike SetInscription with a negative slot, this tells the caller whether something was removed.
bool DMesh::RemoveInscriptions() {
    bool any = false;
    for (DMeshPart* p = Parts; p; p = p->Next)
        for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
            for (DMeshBatch* b = l->First; b;) {
                DMeshBatch* next = b->Next;
                if (IsInscription(b)) RemoveBatch(b), any = true;
                b = next;
            }
    return any;
}

// ---- vertex access -----------------------------------------------------------------------

Vector3 DMesh::VertexPosition(int32_t i) const {
    if (i < 0 || i >= VertexCount || !Vertices) return Vector3();
    // The position comes first in each format a mesh takes, so only the stride differs.
    const float* p = reinterpret_cast<const float*>(Vertices + size_t(i) * size_t(VertexSize));
    return MakeVector(p[0], p[1], p[2]);
}

Vector3 DMesh::VertexNormal(int32_t i) const {
    if (i < 0 || i >= VertexCount || !Vertices) return Vector3();
    // These two formats hold a normal at floats 3 to 5; in the others the same bytes hold other
    // data, so the result is a zero vector.
    if (VertexFormat != MESHFVF_NORMAL_TEX && VertexFormat != MESHFVF_BUMP) return Vector3();
    const float* p = reinterpret_cast<const float*>(Vertices + size_t(i) * size_t(VertexSize));
    return MakeVector(p[3], p[4], p[5]);
}

void DMesh::SetVertexTexCoord(int32_t i, float u, float v, float w) {
    if (i < 0 || i >= VertexCount || !Vertices) return;
    float* p = reinterpret_cast<float*>(Vertices + size_t(i) * size_t(VertexSize));
    // The cases are float indexes and follow the layouts: 6 is byte 24, after position and normal;
    // 5 is byte 20, after 20 bytes of position and colour data; 4 is byte 16, after position and
    // one colour. Only MESHFVF_TEX3 stores w, and formats without texture coordinates ignore the
    // call.
    switch (VertexFormat) {
    case MESHFVF_NORMAL_TEX:
    case MESHFVF_BUMP: p[6] = u, p[7] = v; break;
    case MESHFVF_SCREEN:
    case MESHFVF_LVERTEX: p[5] = u, p[6] = v; break;
    case MESHFVF_TEX3: p[4] = u, p[5] = v, p[6] = w; break;
    default: break;
    }
}

void DMesh::SetVertexColours(int32_t i, uint32_t diffuse, uint32_t specular) {
    if (i < 0 || i >= VertexCount || !Vertices) return;
    uint8_t* v = Vertices + size_t(i) * size_t(VertexSize);
    // The specular colour is stored only for MESHFVF_LVERTEX. Formats without vertex colours are
    // left unchanged.
    switch (VertexFormat) {
    case MESHFVF_XYZ_DIFFUSE:
    case MESHFVF_TEX3: std::memcpy(v + 12, &diffuse, 4); break;
    case MESHFVF_SCREEN: std::memcpy(v + 16, &diffuse, 4); break;
    case MESHFVF_LVERTEX:
        std::memcpy(v + 12, &diffuse, 4);
        std::memcpy(v + 16, &specular, 4);
        break;
    default: break;
    }
}

void DMesh::SetAllVerticesBlack() {
    // The top byte is alpha, so the vertices turn opaque black rather than transparent.
    for (int32_t i = 0; i < VertexCount; ++i) SetVertexColours(i, 0xFF000000u, 0xFF000000u);
}

int DMesh::PartCount() const {
    int n = 0;
    for (const DMeshPart* p = Parts; p; p = p->Next) ++n;
    return n;
}
int DMesh::NodeCount() const {
    int n = 0;
    for (const DMeshNode* p = Nodes; p; p = p->Next) ++n;
    return n;
}
DMeshPart* DMesh::FindPart(uint16_t id) const {
    // The first part with the id is returned, so a later part with the same id cannot be reached
    // this way.
    for (DMeshPart* p = Parts; p; p = p->Next)
        if (p->Id == id) return p;
    return nullptr;
}
DMeshNode* DMesh::FindNode(const char* name) const {
    // Names compare without regard to case, and of several equal names the earliest node in file
    // order is found.
    for (DMeshNode* n = Nodes; n; n = n->Next)
        if (CompareNoCase(n->Name, name) == 0) return n;
    return nullptr;
}
