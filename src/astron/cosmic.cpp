// Cosmic item sets: shaping, colours, builders, the shared buffers, the
// file format and drawing.
#include "astron/cosmic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/maths/angles.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "platform/random.h"

namespace {

constexpr float kPatchAngle = 1.9634955f;  // 112.5 degrees
// Cotangent of 35 degrees: the projection scale of a 70-degree view at 4:3.
constexpr float kRefProjScale = 1.428148f;
// Walks of the item list stop here, whatever the list holds.
constexpr int kMaxWalk = 1000001;

// Alpha stays at 1, so a fade passed through this dims the colour channels and leaves the alpha of
// the vertices and texture as it is.
uint32_t Grey(float f) {
    const float g[4] = {f, f, f, 1};
    return PackColor(g);
}

}  // namespace

// All the random shapes, heats and texture offsets in these builders draw from this one sequence,
// so adding, dropping or reordering a call changes whatever is built after it.
float CosmicRandom() { return static_cast<float>(Rand15()) / 32768.0f; }

// The index counts thousandths of heat and is cut to a whole step: 750.6 looks up 0.75. Anything
// outside 0 to 1500, the upper end excluded, gives opaque black.
void HeatRampColor(float index, float out[4]) {
    DColor c{0, 0, 0, 1};
    if (index >= 0.0f && index < 1500.0f) c = HeatToColor(float(int(index)) / 1000.0f);
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

// Takes red, green, blue, alpha floats and packs them with alpha in the top byte, then red, green,
// blue. Channels are clamped first, so callers may pass sums above 1; the added half rounds, so
// 0.5 becomes 128.
uint32_t PackColor(const float c[4]) {
    auto ch = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (ch(c[3]) << 24) | (ch(c[0]) << 16) | (ch(c[1]) << 8) | ch(c[2]);
}

// Takes the pointer by reference and clears it, so a second call on the same pointer does nothing.
void ReleaseTexture(DTexture*& t) {
    if (t) t->Release();
    t = nullptr;
}

// 999 stars pick the low texture, 1000 to 9999 the middle one, 10000 and more the dense one. Each
// name contains "starsbg", the text Init and Read look for to recognise a star texture, so a new
// name must keep it.
const char* StarTextureFor(int starCount) {
    return starCount < 1000    ? "starfields\\starsbg_low"
           : starCount < 10000 ? "starfields\\starsbg"
                               : "starfields\\starsbg_dense";
}

// ---------------------------------------------------------------- items

CCosmicItem::~CCosmicItem() {
    delete[] Vertices;
    delete[] Heat;
    delete[] Bright;
    delete[] Colors;
    ReleaseTexture(Texture);
    // An owned item takes itself out of the set's list, which is what lets DeleteItems loop on the
    // head, and marks the shared buffers for rebuilding.
    if (Owner) {
        Owner->Unlink(this);
        Owner->Stale = 1;
    }
}

// Lays a grid of columns by rows vertices around the centre, turned to face along the line from
// the origin. Width and height are angles in radians for a curved patch and plain lengths for a
// flat one. The item joins the end of the owner's list; heat, brightness and colours are left for
// the caller to fill before BuildVertices.
bool CCosmicItem::InitShape(CCosmic* owner, const Vector3& centre, float roll, float width, float height,
                            int columns, int rows, float uStart, float vStart, float du, float dv, bool curved) {
    // The limit is tested by division, so a huge grid cannot overflow the product. Refusing before
    // Owner is set means a rejected item never enters the list.
    if (columns < 2 || rows < 2 || columns > kCosmicMaxVertices / rows) return false;
    Owner = owner;
    DS = owner->DS;
    owner->Append(this);
    Centre = centre;
    Distance = VectorLength(centre);
    Width = width, Height = height, Columns = columns, Rows = rows;
    VertexCount = columns * rows;
    // Two triangles for each grid cell: 20 by 10 vertices give 38 * 9 = 342. Read tests the same
    // formula.
    TriangleCount = (2 * columns - 2) * (rows - 1);
    Vertices = new CosmicVertex[VertexCount]();
    Heat = new float[VertexCount]();
    Bright = new float[VertexCount]();

    // A centre at the origin has no direction, so +z stands in and the division by zero is
    // avoided.
    const Vector3 d = Distance > 0 ? VectorScale(centre, 1.0f / Distance) : MakeVector(0, 0, 1);
    const float pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    const float yaw = std::atan2(d.x, d.z);
    Matrix4 placement;
    EulerToMatrix(&placement, centre, MakeVector(pitch, yaw, roll));
    // Kept so that ComputeFade can bring the camera into the item's own frame, where depth is
    // simply the z coordinate.
    PlacementInverse = InverseMatrix(placement);

    const float R = Distance;
    for (int i = 0; i < rows; ++i) {
        const float h = height / 2 - i * (height / float(rows - 1));
        for (int j = 0; j < columns; ++j) {
            const float w = -width / 2 + j * (width / float(columns - 1));
            // The curved form takes w and h as angles on a sphere of radius R. Subtracting R puts
            // the middle of the patch, w = h = 0, at the local origin, so the placement moves it
            // exactly onto the centre.
            Vector3 p = curved ? MakeVector(R * std::sin(w) * std::cos(h), R * std::sin(h),
                                            R * std::cos(w) * std::cos(h) - R)
                               : MakeVector(w, h, 0);
            p = TransformCoord(p, placement);
            CosmicVertex& v = Vertices[i * columns + j];
            v.x = p.x, v.y = p.y, v.z = p.z;
            v.u = uStart + j * du;
            v.v = vStart + i * dv;
        }
    }
    // Defaults only: builders that want another blend mode or fade range must set it after this
    // call, or it is overwritten here.
    Blend = 2;
    FadeCentre = 10000, FadeBefore = 9000, FadeAfter = 30000;
    Visible = 1, Fade = 1;
    owner->Stale = 1;
    return true;
}

// Picks random texture steps and offsets, then sorts the item into the list by distance. For a
// width of 3000, 4 columns and a texture scale of 30000, one column spans 1000 and du falls
// between 0.1 and about 0.167. dv follows the cell's proportions, varied by up to a fifth, so the
// texture is not badly stretched.
bool CCosmicItem::InitRandomShape(CCosmic* owner, const Vector3& centre, float roll, float width, float height,
                                  int columns, int rows, float textureScale, bool curved) {
    // Tested here as well as in InitShape because the steps below divide by columns - 1 and rows -
    // 1.
    if (columns < 2 || rows < 2) return false;
    const float m = width / float(columns - 1);
    const float du = (3 + 2 * CosmicRandom()) * m / textureScale;
    const float dv = (0.8f + 0.4f * CosmicRandom()) * (height / float(rows - 1)) / m * du;
    const float u0 = CosmicRandom(), v0 = CosmicRandom();
    if (!InitShape(owner, centre, roll, width, height, columns, rows, u0, v0, du, dv, curved)) return false;
    // InitShape has put the item at the end; it is taken out and put back in its place by
    // distance, which also leaves the count right.
    owner->Unlink(this);
    owner->InsertByDistance(this);
    return true;
}

// Builds a textured patch whose size follows the texture's pixels and whose colours come from one
// or two directional tints. Rotation gives pitch, yaw and roll; scale is the distance from the
// origin.
bool CCosmicItem::Init(CCosmic* owner, const Vector3& rotation, float scale, float wScale, float hScale,
                       const char* texture, int blend, const float color[4], const Vector3* lightDir,
                       const float* secondColor, const Vector3* secondDir, float detail, bool curved) {
    DTexture* t = DTexture::GetTexture(owner->DS, texture);
    if (!t) return false;
    // With wScale 1, a texture 1024 pixels wide gives 1.5708, or 90 degrees when curved. At detail
    // 10 that makes 1.5708 / 1.9635 * 10 = 8 columns.
    const float aw = float(t->Width) * wScale * 0.0015339808f;
    const float ah = float(t->Height) * hScale * 0.0015339808f;
    const float pitch = rotation.x, yaw = rotation.y;
    const Vector3 c = VectorScale(
        MakeVector(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)), scale);
    const int cols = std::max(2, int(aw / kPatchAngle * detail + 0.5f));
    const int rows = std::max(2, int(ah / kPatchAngle * detail + 0.5f));
    if (!InitShape(owner, c, rotation.z, aw, ah, cols, rows, 0, 0, 1.0f / float(cols - 1), 1.0f / float(rows - 1),
                   curved)) {
        // The item does not hold the texture yet, so its destructor would not release this
        // reference.
        t->Release();
        return false;
    }
    Texture = t;
    TextureName = texture;
    StarTexture = std::strstr(t->Name, "starsbg") != nullptr;
    AllocColors(false);
    for (int i = 0; i < VertexCount; ++i) {
        const Vector3 p = NormalizedVector(MakeVector(Vertices[i].x, Vertices[i].y, Vertices[i].z));
        // Vertices on the half towards the light keep the full colour; beyond it the factor falls
        // to 0 on the opposite side. A dot product of -0.5 gives 0.5.
        const float e = lightDir ? std::min(1.0f, 1 + VectorDot(p, *lightDir)) : 1.0f;
        float* c4 = Colors + 4 * i;
        c4[0] = color[0] * e, c4[1] = color[1] * e, c4[2] = color[2] * e, c4[3] = color[3];
        if (secondColor) {
            const float e2 = secondDir ? std::min(1.0f, 1 + VectorDot(p, *secondDir)) : 1.0f;
            // The sum may pass 1 here; PackColor clamps it when the vertices are built.
            c4[0] += secondColor[0] * e2, c4[1] += secondColor[1] * e2, c4[2] += secondColor[2] * e2;
            c4[3] = 1;
        }
    }
    BuildVertices(1.0f);
    Blend = blend;
    // A negative fade centre makes ComputeFade leave the item alone, so it keeps full strength at
    // any distance.
    FadeCentre = -1;
    return true;
}

// Vertices are stored row by row: with 4 columns, index 7 is row 1, column 3, the right edge.
bool CCosmicItem::OnEdge(int i) const {
    const int r = i / Columns, c = i % Columns;
    return r == 0 || c == 0 || r == Rows - 1 || c == Columns - 1;
}

// The mix is applied before the brightness, so a dark vertex stays dark whatever the mix colour.
// Brightness leaves alpha alone. Without heat the ramp is read at 0, and without brightness the
// factor is 1.
void CCosmicItem::HeatColor(int i, float out[4]) const {
    HeatRampColor((Heat ? Heat[i] : 0.0f) * 1000.0f, out);
    if (ColorMix > 0)
        for (int k = 0; k < 4; ++k) out[k] += (MixColor[k] - out[k]) * ColorMix;
    const float b = Bright ? Bright[i] : 1.0f;
    out[0] *= b, out[1] *= b, out[2] *= b;
}

// Moves the item from heat to explicit colours. With compute the colours are taken from the heat
// first; otherwise new ones start white and existing ones are kept. Heat and Bright are then gone,
// so HeatBand and PaletteHeat, which write to them directly, must not run afterwards.
void CCosmicItem::AllocColors(bool compute) {
    if (!Colors) {
        Colors = new float[size_t(VertexCount) * 4];
        for (int i = 0; i < VertexCount * 4; ++i) Colors[i] = 1.0f;
    }
    if (compute && Heat)
        for (int i = 0; i < VertexCount; ++i) HeatColor(i, Colors + 4 * i);
    delete[] Heat;
    delete[] Bright;
    Heat = Bright = nullptr;
}

// Changes only the stored colours; BuildVertices must follow before the new colour reaches the
// drawn vertices.
void CCosmicItem::SetColor(const float rgba[4]) {
    AllocColors(false);
    for (int i = 0; i < VertexCount; ++i) std::memcpy(Colors + 4 * i, rgba, sizeof(float) * 4);
}

// Packs the colours into the item's own vertices, from Colors when present and otherwise from
// heat. The factor dims red, green and blue but not alpha.
void CCosmicItem::BuildVertices(float factor) {
    CosmicVertex* shared = nullptr;
    // While the set is stale, FirstVertex may no longer fit the shared buffer, so only the item's
    // copy is written and ReleaseBuffers copies it over later. Otherwise both are updated; Render
    // does the unlocking.
    if (Owner && !Owner->Stale && Owner->VB && Owner->VB->Lock())
        shared = static_cast<CosmicVertex*>(Owner->VB->Locked) + FirstVertex;
    for (int i = 0; i < VertexCount; ++i) {
        float c[4];
        if (Colors) {
            std::memcpy(c, Colors + 4 * i, sizeof c);
        } else {
            HeatColor(i, c);  // brightness already applied
        }
        c[0] *= factor, c[1] *= factor, c[2] *= factor;
        Vertices[i].Diffuse = PackColor(c);
        if (shared) shared[i].Diffuse = Vertices[i].Diffuse;
    }
}

// Replaces all colours: the outermost ring of vertices is black, the next about 78 percent grey
// and the rest white, so a patch has no hard border.
void CCosmicItem::EdgeFade() {
    AllocColors(false);
    for (int i = 0; i < VertexCount; ++i) {
        const int r = i / Columns, c = i % Columns;
        const int ring = std::min(std::min(r, Rows - 1 - r), std::min(c, Columns - 1 - c));
        float* o = Colors + 4 * i;
        const float v = ring == 0 ? 0.0f : ring == 1 ? 0.78431374f : 1.0f;
        o[0] = o[1] = o[2] = v;
        o[3] = 1;
    }
}

// Heat runs from a to b and brightness from c to d, each with an exponent that pulls the values to
// the first end. With a = 1, b = 0.75 and x = 10, a draw of 0.5 gives about 0.9998. Edge vertices
// get brightness 0, but their number is drawn all the same.
void CCosmicItem::HeatBand(float a, float b, float x, float c, float d, float y) {
    for (int i = 0; i < VertexCount; ++i) {
        Heat[i] = a + (b - a) * std::pow(CosmicRandom(), x);
        const float br = c + (d - c) * std::pow(CosmicRandom(), y);
        Bright[i] = OnEdge(i) ? 0.0f : br;
    }
}

// The palette holds four heats followed by their four brightness values, and each vertex picks one
// pair. With a brightness of 1 and a draw of 0.5, the soft form gives about 0.93, while the sharp
// form gives 0.33 at s = 1 and 0.57 at s = 2.
void CCosmicItem::PaletteHeat(float s, const float palette[8], bool sharp) {
    for (int i = 0; i < VertexCount; ++i) {
        const int k = std::min(3, int(CosmicRandom() * 4));
        Heat[i] = palette[k];
        const float r = CosmicRandom();
        const float b = sharp ? std::pow(std::pow(0.5f * r, 0.8f) * palette[4 + k], 1.0f / s)
                              : std::pow(r * palette[4 + k], 0.1f);
        Bright[i] = OnEdge(i) ? 0.0f : b;
    }
}

// Strength is 1 at depth FadeCentre and falls in a straight line to both sides. With the InitShape
// defaults, depth 5500 and depth 25000 both give 0.5. Below 0.05, which includes negative results,
// the item is hidden.
void CCosmicItem::ComputeFade(const Vector3& centre) {
    if (FadeCentre < 0 || Sky) return;
    const Vector3 p = TransformCoord(centre, PlacementInverse);
    const float depth = -p.z;
    const float c = depth < FadeCentre ? (FadeCentre - depth) / FadeBefore : (depth - FadeCentre) / FadeAfter;
    Fade = 1 - c;
    Visible = Fade >= 0.05f;
}

// ---------------------------------------------------------------- sets

CCosmic::~CCosmic() {
    // Items go first, because their destructors still call back into this set's list.
    DeleteItems();
    if (VB) VB->Release();
    if (IB) IB->Release();
    VB = nullptr, IB = nullptr;
    ReleaseTexture(MistTexture);
}

// Clears the list heads without deleting anything, so it is meant for a set that holds no items
// yet.
bool CCosmic::Init(DSpace* device) {
    DS = device;
    MistTexture = DTexture::GetTexture(device, "starfields\\mist");
    if (!MistTexture) return false;
    First = Last = nullptr;
    Count = 0;
    Dynamic = 1;
    Stale = 1;
    return true;
}

void CCosmic::Append(CCosmicItem* item) {
    item->Next = nullptr;
    if (Last) Last->Next = item;
    else First = item;
    Last = item;
    ++Count;
    Stale = 1;
}

// Keeps the list running from far to near, the order in which Render draws. An item equal in
// distance to an existing one goes in front of it. The place is right only if the items already
// there are sorted.
void CCosmic::InsertByDistance(CCosmicItem* item) {
    CCosmicItem* prev = nullptr;
    CCosmicItem* at = First;
    while (at && at->Distance > item->Distance) prev = at, at = at->Next;
    item->Next = at;
    if (prev) prev->Next = item;
    else First = item;
    if (!at) Last = item;
    ++Count;
    Stale = 1;
}

// Searches from the head; an item that is not in the list changes nothing, not even Stale.
void CCosmic::Unlink(CCosmicItem* item) {
    CCosmicItem* prev = nullptr;
    for (CCosmicItem* it = First; it; prev = it, it = it->Next) {
        if (it != item) continue;
        if (prev) prev->Next = it->Next;
        else First = it->Next;
        if (Last == it) Last = prev;
        it->Next = nullptr;
        --Count;
        Stale = 1;
        return;
    }
}

void CCosmic::DeleteItems() {
    while (First) delete First;  // each item unlinks itself
    Stale = 1;
}

int CCosmic::VertexTotal() const {
    int n = 0;
    for (const CCosmicItem* it = First; it; it = it->Next) n += it->VertexCount;
    return n;
}

// Releases the shared buffers and builds them again from all items. Returns false for a set
// without vertices or device, or when space cannot be reserved. Stale is cleared only at the very
// end, so a failed rebuild from Render is tried again at the next one.
bool CCosmic::ReleaseBuffers() {
    if (VB) VB->Release();
    if (IB) IB->Release();
    VB = nullptr, IB = nullptr;
    int vertices = 0, triangles = 0;
    for (const CCosmicItem* it = First; it; it = it->Next) vertices += it->VertexCount, triangles += it->TriangleCount;
    if (vertices == 0 || !DS) return false;
    VB = DDynVertexBuffer::Create(DS, vertices, FVF_COSMIC, sizeof(CosmicVertex), !Dynamic, Dynamic != 0, false);
    IB = new DDynIndexBuffer();
    IB->Device = DS;
    IB->GrowStep = triangles * 3;
    IB->Managed = true;
    for (CCosmicItem* it = First; it; it = it->Next) {
        // Each item remembers where its part begins; BuildVertices and the draw calls depend on
        // these offsets.
        it->FirstVertex = VB->Used;
        it->FirstIndex = IB->Used;
        if (it->VertexCount == 0) continue;
        auto* v = static_cast<CosmicVertex*>(VB->Reserve(it->FirstVertex, it->VertexCount));
        auto* ix = static_cast<uint16_t*>(IB->Reserve(it->FirstIndex, it->TriangleCount * 3));
        if (!v || !ix) return false;
        std::memcpy(v, it->Vertices, sizeof(CosmicVertex) * size_t(it->VertexCount));
        const int cols = it->Columns;
        int k = 0;
        for (int i = 0; i < it->Rows - 1; ++i)
            for (int j = 0; j < cols - 1; ++j) {
                // Indices count from the start of the shared buffer and are 16 bits wide, so the
                // whole set, not just one item, must stay within 65536 vertices. With 4 columns
                // and FirstVertex 0, the first cell gives triangles 4, 0, 5 and 5, 0, 1.
                const int e = it->FirstVertex + i * cols + j;
                const uint16_t t[6] = {uint16_t(e + cols), uint16_t(e), uint16_t(e + cols + 1),
                                       uint16_t(e + cols + 1), uint16_t(e), uint16_t(e + 1)};
                std::memcpy(ix + k, t, sizeof t);
                k += 6;
            }
    }
    Stale = 0;
    return true;
}

// Only stores the mix. It shows after the next BuildVertices, and only on items still coloured by
// heat; those with explicit colours ignore it.
void CCosmic::SetColorMix(float mix, const float color[4]) {
    for (CCosmicItem* it = First; it; it = it->Next) {
        it->ColorMix = mix;
        std::memcpy(it->MixColor, color, sizeof it->MixColor);
    }
}

// Fixes the present heat, mix and brightness as explicit colours, after which SetColorMix no
// longer affects these items. The packed vertex colours are not touched.
void CCosmic::BakeColors() {
    for (CCosmicItem* it = First; it; it = it->Next)
        if (!it->Colors) it->AllocColors(true);
}

// Adds one flat puff 2500 to 5000 wide, with 3 to 5 vertices each way and a random roll.
void CCosmic::AddMistPuff(const Vector3& centre, const float palette[8]) {
    auto* it = new CCosmicItem();
    const float x = 2500 + 2500 * CosmicRandom();
    const float h = (0.8f + 0.4f * CosmicRandom()) * x;
    const float roll = -kPi + 2 * kPi * CosmicRandom();
    const int cols = 3 + std::min(2, int(CosmicRandom() * 3)), rows = 3 + std::min(2, int(CosmicRandom() * 3));
    if (!it->InitRandomShape(this, centre, roll, x, h, cols, rows, 30000, false)) {
        delete it;
        return;
    }
    // At depth 0 the puff has faded out, at 5000 it is at full strength and at 12000 it is gone
    // again, so the camera can pass through without a sudden jump.
    it->FadeCentre = 5000, it->FadeBefore = 5000, it->FadeAfter = 7000;
    it->PaletteHeat(1, palette, false);
    it->BuildVertices(1);
}

// Replaces the set with a curved backdrop and 300 puffs spread over a corridor 10000 wide and high
// that runs 60000 along +z.
void CCosmic::BuildMist(const float palette[8]) {
    DeleteItems();
    Dynamic = 0;
    SkyItems = 1;
    auto* sky = new CCosmicItem();
    // The backdrop spans 300 by 150 degrees. As the texture scale equals the width, the mist
    // texture repeats 3 to 5 times across it.
    if (sky->InitRandomShape(this, MakeVector(0, 0, 1000), 0, 5.235988f, 2.617994f, 20, 10, 5.235988f, true)) {
        // Marks the item to be drawn around the camera and ahead of the puffs, and exempts it from
        // depth fading.
        sky->Sky = 1;
        sky->Blend = 0;
        sky->HeatBand(1.0f, 0.75f, 10, 0.2f, 0.5f, 1);
        sky->BuildVertices(0.75f);
    } else {
        delete sky;
    }
    for (int i = 0; i < 300; ++i) {
        // One draw at a time, z first (the order the recorded results were
        // made with): the order of a call's arguments is the compiler's.
        const float z = 60000 * CosmicRandom(), y = -5000 + 10000 * CosmicRandom(), x = -5000 + 10000 * CosmicRandom();
        const Vector3 c = MakeVector(x, y, z);
        AddMistPuff(c, palette);
    }
    ReleaseBuffers();
}

// At s = 1 this is a 10 by 10 grid on which the texture repeats about 1.25 to 2.1 times. Below s =
// 0.2 the grid has fewer than two columns and no patch is added.
void CCosmic::AddSkyPatch(float s, const Vector3& direction, const float palette[8]) {
    auto* it = new CCosmicItem();
    const int n = int(10 * s);
    if (!it->InitRandomShape(this, direction, -kPi + 2 * kPi * CosmicRandom(), kPatchAngle, kPatchAngle, n, n,
                             4.712389f / s, true)) {
        delete it;
        return;
    }
    it->PaletteHeat(s, palette, true);
    it->BuildVertices(1);
    // Needed because the patch is only one unit away when BuildSky passes its directions: the
    // default range would give a fade below zero and hide it.
    it->FadeCentre = -1;
}

// Like AddSkyPatch, but with a star texture, a roll of at most 30 degrees either way, and its
// place at the end of the list.
void CCosmic::AddStarPatch(float s, const Vector3& direction, int starCount) {
    auto* it = new CCosmicItem();
    const int n = int(10 * s);
    const float roll = (-30 + 60 * CosmicRandom()) * kPi / 180;
    const float u0 = CosmicRandom(), v0 = CosmicRandom();
    if (!it->InitShape(this, direction, roll, kPatchAngle, kPatchAngle, n, n, u0, v0, 0.45f * s, 0.45f * s, true)) {
        delete it;
        return;
    }
    const char* name = StarTextureFor(starCount);
    it->Texture = DTexture::GetTexture(DS, name);
    QASSERT_AT(it->Texture,
               "CI->Texture = DS->GetTexture(nstars < 1000 ? \"starfields\\\\starsbg_low\" : nstars < 10000 ? "
               "\"starfields\\\\starsbg\" : \"starfields\\\\starsbg_dense\")",
               "_astron/cosmic", 0);
    it->TextureName = name;
    // Must come before BuildVertices, which packs the colours set here.
    it->EdgeFade();
    it->BuildVertices(1);
    it->FadeCentre = -1;
    it->StarTexture = 1;
}

// Covers the six axis directions with patches 112.5 degrees wide; neighbours are 90 degrees apart,
// so they overlap and their dark edges are covered. A star count of 0 leaves out the star patches.
void CCosmic::BuildSky(float scale, const float palette[8], int starCount) {
    static const Vector3 kDirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    DeleteItems();
    Dynamic = 0;
    SkyItems = 0;
    if (starCount != 0)
        for (const Vector3& d : kDirs) AddStarPatch(scale, d, starCount);
    // The directions all have length 1, so InsertByDistance puts each of these patches at the head
    // of the list, and they are drawn before the star patches added above.
    for (const Vector3& d : kDirs) AddSkyPatch(scale, d, palette);
    ReleaseBuffers();
}

// ---------------------------------------------------------------- file format

namespace {

// The first short read clears ok, and later reads then do nothing and return zeros. Callers can
// read several fields in a row and test ok once, but must do so before using the values.
struct ByteReader {
    CVFile* f;
    bool ok = true;
    template <class T>
    T Get() {
        T v{};
        if (ok && f->Read(&v, sizeof v) != sizeof v) ok = false;
        return v;
    }
    void Bytes(void* p, uint32_t n) {
        if (ok && n && f->Read(p, n) != n) ok = false;
    }
};

// After the first failed write nothing more is written. An empty block counts as success.
struct ByteWriter {
    CVFile* f;
    bool ok = true;
    template <class T>
    void Put(const T& v) {
        ok = ok && f->Write(&v, sizeof v);
    }
    void Bytes(const void* p, uint32_t n) { ok = ok && (n == 0 || f->Write(p, n)); }
};

}  // namespace

// Reads into a separate list and replaces the present items only when the whole file has passed,
// so a damaged file leaves the set as it was. Packed vertex colours come from the file, so
// BuildVertices is not called.
bool CCosmic::Read(CVFile* file) {
    LastReadError = CosmicReadError::None;
    ByteReader r{file};
    const uint8_t dynamic = r.Get<uint8_t>();
    const uint8_t skyItems = r.Get<uint8_t>();
    const uint32_t count = r.Get<uint32_t>();
    const char* fileName = file->Name();
    auto refuse = [&](const char* why) {
        LogPrint("cosmic set \"%s\" refused: %s", fileName, why);
        LastReadError = CosmicReadError::Damaged;
        return false;
    };
    if (!r.ok) return refuse("file too short");

    std::vector<std::unique_ptr<CCosmicItem>> items;
    long total = 0;
    for (uint32_t n = 0; n < count; ++n) {
        auto it = std::make_unique<CCosmicItem>();
        const uint32_t vc = r.Get<uint32_t>(), tc = r.Get<uint32_t>();
        if (!r.ok) return refuse("file too short");
        // The single count is tested before the sum and before memory is allocated. A set with
        // 60000 vertices so far refuses an item of 6000.
        if (vc > uint32_t(kCosmicMaxVertices) || total + long(vc) > kCosmicMaxVertices)
            return refuse("more than 65536 vertices");
        total += vc;
        it->VertexCount = int32_t(vc);
        it->TriangleCount = int32_t(tc);
        it->Vertices = new CosmicVertex[vc]();
        r.Bytes(it->Vertices, vc * sizeof(CosmicVertex));
        it->Sky = r.Get<uint8_t>();
        it->Centre.x = r.Get<float>(), it->Centre.y = r.Get<float>(), it->Centre.z = r.Get<float>();
        it->Distance = r.Get<float>();
        r.Bytes(&it->PlacementInverse, 64);
        it->Width = r.Get<float>(), it->Height = r.Get<float>();
        it->Columns = r.Get<int32_t>(), it->Rows = r.Get<int32_t>();
        it->Blend = r.Get<int32_t>();
        it->ColorMix = r.Get<float>();
        r.Bytes(it->MixColor, 16);
        it->FadeCentre = r.Get<float>(), it->FadeBefore = r.Get<float>(), it->FadeAfter = r.Get<float>();
        const uint16_t len = r.Get<uint16_t>();
        if (!r.ok) return refuse("file too short");
        const long cols = it->Columns, rows = it->Rows;
        // ReleaseBuffers writes indices by columns and rows into space reserved by triangle count,
        // so the two must agree. A 4 by 3 grid needs 12 vertices and 6 * 2 = 12 triangles.
        const bool gridOk = vc == 0 ? (tc == 0) :
                            (cols >= 2 && rows >= 2 && cols * rows == long(vc) &&
                             long(tc) == (2 * cols - 2) * (rows - 1));
        if (!gridOk) return refuse("vertex or triangle count does not match the grid");
        if (len > kCosmicMaxTextureName) return refuse("texture name too long");
        std::string name(len, '\0');
        r.Bytes(name.data(), len);
        const uint8_t heatFlag = r.Get<uint8_t>();
        if (!r.ok) return refuse("file too short");
        if (heatFlag > 1) return refuse("bad heat flag");
        if (heatFlag) {
            it->Heat = new float[vc]();
            it->Bright = new float[vc]();
            r.Bytes(it->Heat, vc * 4);
            r.Bytes(it->Bright, vc * 4);
        } else {
            it->Colors = new float[size_t(vc) * 4]();
            r.Bytes(it->Colors, vc * 16);
        }
        if (!r.ok) return refuse("file too short");
        it->TextureName = name;
        items.push_back(std::move(it));
    }

    // The whole file is sound: it replaces the items.
    DeleteItems();
    Dynamic = dynamic;
    SkyItems = skyItems;
    for (auto& up : items) {
        CCosmicItem* it = up.release();
        // Ownership is set only now, so items dropped during a refusal never touch this set's
        // list.
        it->DS = DS;
        it->Owner = this;
        it->Visible = 1;
        it->Fade = 1;
        if (!it->TextureName.empty()) {
            // If the texture cannot be found, the item stays and is drawn with the mist texture.
            it->Texture = DTexture::GetTexture(DS, it->TextureName.c_str());
            it->StarTexture = it->Texture && std::strstr(it->Texture->Name, "starsbg") != nullptr;
        }
        Append(it);
    }
    // By now the old items are gone, so a file without vertices returns false and leaves the set
    // with nothing to draw.
    if (!ReleaseBuffers()) {
        LastReadError = CosmicReadError::Empty;
        return false;
    }
    return true;
}

// Writes the fields in exactly the order Read expects, so the two must be changed together.
bool CCosmic::Write(CVFile* file) const {
    ByteWriter w{file};
    w.Put(Dynamic);
    w.Put(SkyItems);
    w.Put(uint32_t(Count));
    for (const CCosmicItem* it = First; it && w.ok; it = it->Next) {
        const uint32_t vc = uint32_t(it->VertexCount);
        w.Put(vc);
        w.Put(uint32_t(it->TriangleCount));
        w.Bytes(it->Vertices, vc * sizeof(CosmicVertex));
        w.Put(it->Sky);
        w.Put(it->Centre.x), w.Put(it->Centre.y), w.Put(it->Centre.z);
        w.Put(it->Distance);
        w.Bytes(&it->PlacementInverse, 64);
        w.Put(it->Width), w.Put(it->Height);
        w.Put(it->Columns), w.Put(it->Rows), w.Put(it->Blend);
        w.Put(it->ColorMix);
        w.Bytes(it->MixColor, 16);
        w.Put(it->FadeCentre), w.Put(it->FadeBefore), w.Put(it->FadeAfter);
        // The name is cut to the longest length Read accepts.
        const uint16_t len = uint16_t(std::min<size_t>(it->TextureName.size(), kCosmicMaxTextureName));
        w.Put(len);
        w.Bytes(it->TextureName.data(), len);
        const uint8_t heatFlag = it->Heat && it->Bright ? 1 : 0;
        w.Put(heatFlag);
        if (heatFlag) {
            w.Bytes(it->Heat, vc * 4);
            w.Bytes(it->Bright, vc * 4);
        } else if (it->Colors) {
            w.Bytes(it->Colors, vc * 16);
        } else {
            // An item with neither heat nor colours is stored as white, since Read expects colours
            // whenever the heat flag is 0.
            const float white[4] = {1, 1, 1, 1};
            for (uint32_t i = 0; i < vc; ++i) w.Bytes(white, 16);
        }
    }
    return w.ok;
}

// ---------------------------------------------------------------- drawing

void CCosmic::StarLayers(float projScale, float aspect, float* k, float* w1, float* w2) {
    // Zoom beyond a 70-degree view, corrected for aspect: 0 at that view and 1 when the projection
    // scale doubles.
    const float z = (projScale * (4.0f / 3.0f) / aspect) / kRefProjScale - 1;
    const float zm = std::fmod(z, 2.0f);
    *k = z - zm;
    // Position within the present step of 2. For z = 3, k is 2 and f is 0.5, giving weights 0.83
    // and 0.5. For a wider view z is negative, leaving the first layer at full weight and the
    // second at 0.
    const float f = zm / 2;
    *w1 = std::clamp(1 - (f - 0.4f) / 0.6f, 0.0f, 1.0f);
    *w2 = std::clamp((f - 0.2f) / 0.6f, 0.0f, 1.0f);
}

// Rebuilds stale buffers, fades each item for the camera position, then draws in list order.
// Blending, stage 1 and texture addressing are reset at the end, so later drawing does not inherit
// them.
void CCosmic::Render(const Vector3& centre) {
    DrawsLastRender = 0;
    if (Stale && !ReleaseBuffers()) return;
    if (!VB || !IB) return;
    int walked = 0;
    for (CCosmicItem* it = First; it && walked < kMaxWalk; it = it->Next, ++walked) it->ComputeFade(centre);
    GfxDevice* d = DS->Device;
    if (!d) return;

    d->SetTexture(0, MistTexture ? MistTexture->Texture : nullptr);
    ModulateTextureStage(DS);
    // Stage 1 multiplies the textured result by the texture factor, through which each item's fade
    // is applied without touching its vertices.
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_MODULATE);
    d->SetTextureStageState(1, GFXTSS_COLORARG1, GFXTA_CURRENT);
    d->SetTextureStageState(1, GFXTSS_COLORARG2, GFXTA_TFACTOR);
    d->SetTextureStageState(1, GFXTSS_ALPHAOP, GFXTOP_MODULATE);
    d->SetTextureStageState(1, GFXTSS_ALPHAARG1, GFXTA_CURRENT);
    d->SetTextureStageState(1, GFXTSS_ALPHAARG2, GFXTA_TFACTOR);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    DS->SetFVF(FVF_COSMIC);
    // ReleaseBuffers and BuildVertices may leave the buffers locked after writing, so they are
    // unlocked before drawing.
    VB->Unlock();
    IB->Unlock();
    DS->SetStreamSource(VB->Buffer, sizeof(CosmicVertex));
    DS->SetIndices(IB->Buffer);

    auto draw = [&](CCosmicItem* it) {
        if (it->VertexCount == 0 || !it->Visible) return;
        const uint32_t flags = DS->Settings.Flags;
        if (it->Texture) {
            if (HideTextured) return;
            // Star textures and other textures are switched by separate settings bits; items using
            // only the mist texture ignore both.
            if (!(flags & (it->StarTexture ? 0x20u : 0x40u))) return;
            d->SetTexture(0, it->Texture->Texture);
        }
        DS->SetBlendMode(it->Blend);
        auto once = [&]() {
            DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, uint32_t(it->FirstVertex), uint32_t(it->VertexCount),
                                     uint32_t(it->FirstIndex), uint32_t(it->TriangleCount));
            ++DrawsLastRender;
        };
        if (!it->StarTexture) {
            DS->SetTextureFactor(Grey(it->Fade));
            once();
        } else {
            float k, w1, w2;
            // Zooming in cross-fades two copies of the star field with different texture scales,
            // so the stars do not simply grow with the view.
            StarLayers(DS->GetProjection().m[1][1], DS->Aspect, &k, &w1, &w2);
            w1 *= it->Fade, w2 *= it->Fade;
            auto scaled = [&](float s) {
                Matrix4 m = ScalingMatrix(s, s, 1);
                d->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_COUNT2);
                d->SetTransform(GfxTransformState(GFXTS_TEXTURE0), *reinterpret_cast<const GfxMatrix*>(&m));
            };
            if (w1 > 0.05f) {
                // Adding 1 makes a tiny rounding remainder in k count as zero, so the texture
                // transform stays off at the base scale.
                if (k + 1 == 1) d->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_DISABLE);
                else scaled(k / 2 + 1);
                DS->SetTextureFactor(Grey(w1));
                once();
            }
            if (w2 > 0.05f) {
                // This is the scale the first layer takes in the next zoom step, so the change of
                // step does not show. For k = 2 the layers use 2 and 3.
                scaled((k + 2) / 2 + 1);
                DS->SetTextureFactor(Grey(w2));
                once();
            }
            d->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_DISABLE);
        }
        // Puts the mist texture back for following items that have none of their own.
        if (it->Texture) d->SetTexture(0, MistTexture ? MistTexture->Texture : nullptr);
    };

    walked = 0;
    if (SkyItems) {
        const Matrix4 W = DS->GetWorld();
        Matrix4 S = W;
        // Replaces only the translation with the camera position, so sky items never come nearer;
        // the caller's world matrix is restored before the other items are drawn.
        S.m[3][0] = centre.x, S.m[3][1] = centre.y, S.m[3][2] = centre.z;
        DS->SetWorldTransform(S);
        for (CCosmicItem* it = First; it && walked < kMaxWalk; it = it->Next, ++walked)
            if (it->Sky) draw(it);
        DS->SetWorldTransform(W);
    }
    walked = 0;
    for (CCosmicItem* it = First; it && walked < kMaxWalk; it = it->Next, ++walked)
        if (!it->Sky || !SkyItems) draw(it);

    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetTexture(0, nullptr);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetTextureStageState(1, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
}
