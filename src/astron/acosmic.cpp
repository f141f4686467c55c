// Background entities: galaxy, mist, star cloud, system sky and fog.
#include "astron/acosmic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/maths/angles.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "engine/effects/dflares.h"
#include "platform/random.h"

namespace {

// Must agree with how MakePoints fills SPointVertex (three position floats, then a packed colour)
// and with the 16-byte stride used when the buffer is made and drawn.
constexpr uint32_t kPointFvf = 0x42;
float Deg(float d) { return d * kPi / 180.0f; }

// The random points and offsets below are drawn one value at a time, z first
// (the order the recorded results were made with): the order of a call's
// arguments is the compiler's.
Vector3 RandomBoxPoint() {
    const float z = 200000 * CosmicRandom(), y = -80000 + 160000 * CosmicRandom(), x = -80000 + 160000 * CosmicRandom();
    return MakeVector(x, y, z);
}

// Gives a unit vector whose latitude is crowded towards the y = 0 plane: the power of 1.5 turns a
// draw of 0.25 into 0.125, or about 0.21 radians, before a second draw picks the side. The
// longitude is drawn last and is uniform.
Vector3 RandomBandPoint() {
    float lat = std::pow(CosmicRandom(), 1.5f) * 1.6580629f;
    if (CosmicRandom() < 0.5f) lat = -lat;
    const float lon = 2 * kPi * CosmicRandom();
    return MakeVector(std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat));
}

const float kMistMix[4] = {0.8f, 0.8f, 1.0f, 1.0f};

}  // namespace

// The seventh power keeps the heat value close to 900 for most draws: a draw of 0.5 gives about
// 896, and only draws near 1 fall towards 422. A second draw sets the brightness, squared so that
// dim stars outnumber bright ones, from 0.16 up to 1.
uint32_t PointStarColor() {
    float c[4];
    HeatRampColor((0.9f - std::pow(0.9f * CosmicRandom(), 7.0f)) * 1000.0f, c);
    const float k = std::pow(0.4f + 0.6f * CosmicRandom(), 2.0f);
    c[0] *= k, c[1] *= k, c[2] *= k, c[3] = 1;
    return PackColor(c);
}

// ---------------------------------------------------------------- ACosmic

ACosmic::~ACosmic() {
    delete Cosmic;
    Cosmic = nullptr;
    ReleasePoints();
    // FlareCount holds only the flares that were really made, so this also cleans up after an Init
    // that stopped halfway.
    for (int i = 0; i < FlareCount; ++i)
        if (Flares[i]) Flares[i]->Release();
    delete[] Flares;
    Flares = nullptr;
}

// A false return leaves the parts already made in place for the destructor. The view needs a flare
// set only when flares are asked for, so ABackground, which passes 0, works without one.
bool ACosmic::Init(SScene* view, int flareCount, int32_t type) {
    if (!SEntity::Init(view, nullptr, type)) return false;
    Cosmic = new CCosmic();
    if (!Cosmic->Init(view->DS)) return false;
    if (flareCount > 0) {
        if (!view->FlareSet) return false;
        Flares = new DFlare*[flareCount]();
        for (int i = 0; i < flareCount; ++i) {
            Flares[i] = DFlare::Create(view->FlareSet);
            if (!Flares[i]) return false;
            ++FlareCount;
            Flares[i]->Visible = 1;
        }
    }
    return true;
}

// Scatters the flares through a box in front of the origin: a zRange of 79000 gives z from 1000 to
// 80000. Sizes run from s0 to s0 + s1.
void ACosmic::PlaceFlares(float zRange, float s0, float s1) {
    for (int i = 0; i < FlareCount; ++i) {
        DFlare* f = Flares[i];
        f->SetType(false, 1);
        // Declarators in one declaration are evaluated left to right, which fixes the z, y, x
        // order of the draws. Moving them into the MakeVector call would lose it.
        const float z = 1000 + zRange * CosmicRandom(), y = -80000 + 160000 * CosmicRandom(),
                    x = -80000 + 160000 * CosmicRandom();
        f->Position = MakeVector(x, y, z);
        float col[4];
        // The fourth power spreads the heat wider than PointStarColor does, down to about 244 for
        // a draw of 1. The colour then moves 30% of the way to kMistMix.
        HeatRampColor((0.9f - std::pow(0.9f * CosmicRandom(), 4.0f)) * 1000.0f, col);
        for (int k = 0; k < 4; ++k) col[k] += (kMistMix[k] - col[k]) * 0.3f;
        const float b = std::sqrt(0.4f + 0.6f * CosmicRandom());
        f->ColorA[0] = col[0] * b, f->ColorA[1] = col[1] * b, f->ColorA[2] = col[2] * b, f->ColorA[3] = col[3];
        f->Size = s0 + s1 * CosmicRandom();
    }
}

void ACosmic::ReleasePoints() {
    if (Stars) Stars->Release();
    Stars = nullptr;
    PointCount = 0;
}

// Replaces the old points. A count of zero or less succeeds and leaves none.
bool ACosmic::MakePoints(int n, Vector3 (*place)()) {
    ReleasePoints();
    if (n <= 0) return true;
    Stars = DS->CreateVertexBuffer(kPointFvf, 16, uint32_t(n), 0, 0);
    if (!Stars) return false;
    void* p = nullptr;
    if (DS->LockVertexBuffer(Stars, 0, 0, &p, 0, "DS->LockVertexBuffer(Stars, 0, 0, (void**)&V, 0)") < 0) return false;
    auto* v = static_cast<SPointVertex*>(p);
    for (int i = 0; i < n; ++i) {
        const Vector3 q = place();
        v[i] = {q.x, q.y, q.z, PointStarColor()};
    }
    Stars->Buffer->Unlock();
    // Set only once the buffer is filled, so after a failed lock RenderPoints still sees zero
    // points and draws nothing.
    PointCount = n;
    return true;
}

void ACosmic::RenderPoints() {
    PointsDrawn = 0;
    if (!(DS->Settings.Flags & 0x20u) || !Stars || PointCount <= 0 || Scene->EnvPass) return;
    GfxDevice* d = DS->Device;
    if (!d) return;
    // With stage 0 off, each point shows its plain vertex colour.
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    // One plus one adds the star to what is already drawn, so a dim star brightens the sky
    // slightly and never darkens it.
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
    DS->SetFVF(kPointFvf);
    DS->SetStreamSource(Stars, 16);
    DS->Stats.Counters[DSTAT_POINTS] += uint32_t(PointCount);
    DS->DrawPrimitive(GFXPT_POINTLIST, 0, uint32_t(PointCount));
    PointsDrawn = PointCount;
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
}

// ---------------------------------------------------------------- galaxy, mist, stars

bool AGalactic::Init(SScene* view) {
    if (!ACosmic::Init(view, 200, ENT_GALACTIC)) return false;
    CVFile f;
    bool ok = f.OpenIn("meshes\\cosmic\\galaxy.cos", "GALAXY", true, true, false);
    ok = ok && Cosmic->Read(&f);
    // Reached after a failed open or read too, because the steps above are chained through ok.
    f.Close();
    if (!ok) return false;
    Cosmic->SetColorMix(0.3f, kMistMix);
    Cosmic->BakeColors();
    PlaceFlares(79000, 10000, 5000);
    return true;
}

void AGalactic::Render() {
    DS->SetWorldTransform(IdentityMatrix());
    Cosmic->Render(MakeVector(0, 0, 0));
}

bool AMistic::Init(SScene* view, const float palette[8]) {
    if (!ACosmic::Init(view, 70, ENT_MISTIC)) return false;
    Cosmic->BuildMist(palette);
    Cosmic->SetColorMix(0.25f, kMistMix);
    Cosmic->BakeColors();
    PlaceFlares(99000, 15000, 10000);
    return true;
}

void AMistic::Render() {
    DS->SetWorldTransform(IdentityMatrix());
    Cosmic->Render(Scene->CamPos);
}

bool AStars::Init(SScene* view, const float palette[8], int starCount) {
    // One flare for every 300 stars, so 900 stars get 3; a negative count gets none.
    if (!ACosmic::Init(view, std::max(0, starCount / 300), ENT_STARS)) return false;
    Cosmic->BuildSky(1.5f, palette, 0);
    PlaceFlares(279000, 15000, 10000);
    return MakePoints(starCount, RandomBoxPoint);
}

// The sky is moved with the camera, so it never comes nearer. The points are drawn under the
// identity matrix instead, at fixed world positions, so they shift as the camera travels.
void AStars::Render() {
    Matrix4 w = UniformScalingMatrix(1000);
    w.m[3][0] = Scene->CamPos.x, w.m[3][1] = Scene->CamPos.y, w.m[3][2] = Scene->CamPos.z;
    DS->SetWorldTransform(w);
    Cosmic->Render(MakeVector(0, 0, 0));
    DS->SetWorldTransform(IdentityMatrix());
    RenderPoints();
}

// ---------------------------------------------------------------- system sky

bool ABackground::Init(SScene* view, const float palette[8], int starCount) {
    if (!ACosmic::Init(view, 0, ENT_BACKGROUND)) return false;
    InEnvMap = 1;
    if (!Build(palette, starCount)) return false;
    WarpAxis = MakeVector(0, 0, 1);
    ItemRotation = IdentityMatrix();
    PointRotation = IdentityMatrix();
    return true;
}

// The sign of n picks the kind of stars. A positive n goes to BuildSky as its count; with -2000,
// BuildSky gets 0 and 2000 separate points are placed in the band.
bool ABackground::Build(const float palette[8], int n) {
    ReleasePoints();
    std::memcpy(Palette, palette, sizeof Palette);
    std::vector<CCosmicItem*> kept;
    for (CCosmicItem* it = Cosmic->First; it;) {
        // Read before Detach, which takes the item out of the list being walked.
        CCosmicItem* next = it->Next;
        if (it->Texture && std::strstr(it->Texture->Name, "starsbg") == nullptr) {
            Cosmic->Detach(it);
            kept.push_back(it);
        }
        it = next;
    }
    Cosmic->BuildSky(1.0f, palette, std::max(n, 0));
    // The items set aside go back in their old order, behind the newly built sky.
    for (CCosmicItem* it : kept) Cosmic->Append(it);
    Cosmic->ReleaseBuffers();
    if (n < 0) return MakePoints(-n, RandomBandPoint);
    return true;
}

void ABackground::Update(float dt) {
    if (SpinSpeed <= 0) return;
    const float s = SpinSpeed;
    // Turns build up frame by frame. At SpinSpeed 10 and dt 0.1 the items turn 2 degrees about x
    // and 1 about y, while the points turn only 0.3 about z, so the two layers drift apart.
    ItemRotation = MultiplyMatrix(ItemRotation, MultiplyMatrix(RotationXMatrix(Deg(-2 * s * dt)), RotationYMatrix(Deg(-s * dt))));
    PointRotation = MultiplyMatrix(PointRotation, RotationZMatrix(Deg(-0.3f * s * dt)));
}

void ABackground::Render() {
    Matrix4 W = UniformScalingMatrix(1000);
    if (Warp > 0) {
        const Matrix4 L = LookAlongMatrix(WarpAxis);
        // Between L and its inverse, z runs along WarpAxis, so only that direction is stretched:
        // Warp 0.5 scales it by 20500 and leaves the other two at 1000.
        Matrix4 S = ScalingMatrix(1000, 1000, 39000 * Warp + 1000);
        S.m[3][2] = 30000 * Warp;
        W = MultiplyMatrix(MultiplyMatrix(L, S), InverseMatrix(L));
    }
    W.m[3][0] = Scene->CamPos.x, W.m[3][1] = Scene->CamPos.y, W.m[3][2] = Scene->CamPos.z;
    DS->SetWorldTransform(MultiplyMatrix(ItemRotation, W));
    Cosmic->Render(MakeVector(0, 0, 0));
    DS->SetWorldTransform(MultiplyMatrix(PointRotation, W));
    RenderPoints();
}

// ---------------------------------------------------------------- fog

AFog::~AFog() {
    for (int i = 0; i < PuffCount; ++i)
        if (Puffs[i]) Puffs[i]->Release();
    PuffCount = 0;
}

bool AFog::Init(SScene* view) { return SEntity::Init(view, nullptr, ENT_FOG); }

void AFog::Update(float dt) {
    if (!(DS->Settings.Flags & 0x80u)) return;
    const Vector3 cam = Scene->CamPos;
    // Reaches 1 at 10000 units a second: 50 units in 0.01 s gives 0.5. The cap absorbs camera
    // jumps, and a zero dt gives 0 instead of a division by zero.
    SpeedFactor = dt > 0 ? std::min(1.0f, VectorLength(VectorSub(cam, LastCamera)) * 0.0001f / dt) : 0.0f;
    LastCamera = cam;
    for (int i = 0; i < PuffCount; ++i) {
        // Time and Age advance at the same rate, so Lifetime can be worked out from the
        // animation's Duration.
        Puffs[i]->Time += 0.4f * dt;
        Age[i] += 0.4f * dt;
    }
}

void AFog::Render() {
    if (!(DS->Settings.Flags & 0x80u) || !Scene->FlareSet) return;
    // From 50 puffs at rest to 100 at full speed, within the size of the arrays.
    const int n = std::min(kFogMaxPuffs, int(50 * SpeedFactor + 50));
    const Vector3 cam = Scene->CamPos;
    int c = 0;
    for (; c < n; ++c) {
        if (c == PuffCount) {
            DAniEfx* a = DAniEfx::Create(Scene->FlareSet, 13);
            if (!a) break;
            Puffs[c] = a;
            // Equal zeros make the test below true at once, so a new puff is placed and timed by
            // the same branch as an expired one.
            Lifetime[c] = Age[c] = 0;
            ++PuffCount;
        }
        DAniEfx* a = Puffs[c];
        Vector3 off;
        if (Age[c] >= Lifetime[c]) {
            const float distance = 600 + 1400 * CosmicRandom();
            off = VectorScale(RandomUnitVector(), distance);
            a->Size = 8000 + 4000 * CosmicRandom();
            a->Time = (0.1f + 0.2f * CosmicRandom()) * a->Duration;
            Age[c] = 0;
            // Ends the puff by 90% of its animation: with a Duration of 10 and a start Time of 2,
            // it lasts 5.6 to 7.
            Lifetime[c] = (0.8f + 0.2f * CosmicRandom()) * (0.9f * a->Duration - a->Time);
        } else {
            off = VectorSub(a->Position, cam);
            // Wraps each axis into -2000 to 2000 around the camera, so a puff left behind returns
            // on the far side: 2500 becomes -1500.
            auto wrap = [](float v) { return v - 4000.0f * std::floor((v + 2000.0f) / 4000.0f); };
            off = MakeVector(wrap(off.x), wrap(off.y), wrap(off.z));
        }
        a->Position = VectorAdd(cam, off);
        const float dist = VectorLength(off);
        // Rises from 0 at the camera to 1 at 800 units, then falls to 0 at 2000.
        const float av = dist <= 800 ? dist / 800 : 1 - (dist - 800) / 1200;
        const float f = Lifetime[c] > 0 ? Age[c] / Lifetime[c] : 0.0f;
        // Fades in over the first fifth of the life and out over the last, so f = 0.1 gives 0.5. A
        // puff is therefore dark when it is moved to a new place.
        const float ft = f < 0.2f ? f / 0.2f : f > 0.8f ? 1 - (f - 0.8f) / 0.2f : 1.0f;
        const float w = ft * av * 2 * Density;
        a->Color[0] = Color[0] * w, a->Color[1] = Color[1] * w, a->Color[2] = Color[2] * w, a->Color[3] = Color[3];
    }
    // Drops the surplus from the end when the camera slows, keeping the live puffs in one unbroken
    // run from 0, which the creation test above relies on.
    for (int i = n; i < PuffCount; ++i) {
        Puffs[i]->Release();
        Puffs[i] = nullptr;
    }
    if (PuffCount > n) PuffCount = n;
}
