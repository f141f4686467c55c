// Trails of the flare set: strips between two points and snakes through a
// ring of aging nodes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "basic/maths/intrange.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "engine/effects/dflares.h"
#include "platform/random.h"

namespace {

// Turns trails into textured quads that face the eye, sorted into one batch row per texture and
// blend pair. BuildTrails clears the rows and walks the live trails: BuildStrip makes quads
// between two points, while StepSnake emits, ages and drops the nodes of a ring and then joins
// neighbouring nodes with quads. DrawTrails afterwards submits the filled rows, so it has to
// follow BuildTrails. Both kinds of trail draw a wide band in ColorB and a narrower core in
// ColorA. A trail's Texture and Blend must match a table entry, or it gets no row.
struct TrailRowDef {
    int Texture, Blend;
    bool Wrap;
};
const TrailRowDef kTrailRowDefs[kTrailRows] = {
    {11, 2, false}, {11, 3, false}, {12, 2, false}, {12, 3, false}, {13, 2, true}, {13, 3, true}, {11, 6, true},
};

// Tests red, green and blue but not alpha, which callers leave unscaled when they fade a colour.
bool NotBlack(const float c[4]) { return c[0] > 0 || c[1] > 0 || c[2] > 0; }

void Colours(const DFlareSet* set, const float a[4], const float b[4], float oa[4], float ob[4]) {
    std::memcpy(oa, a, 4 * sizeof(float));
    std::memcpy(ob, b, 4 * sizeof(float));
    if (set->WhiteMode) WhitenColour(a, oa), WhitenColour(b, ob);
}

// Two triangles over four corners: positive side p0 (start) p1 (end),
// negative side n0 n1.
void Quad(BatchRow& row, const Vector3& p0, const Vector3& n0, const Vector3& p1, const Vector3& n1, uint32_t c0,
          uint32_t c1, float uPos, float uNeg, float v0, float v1) {
    // The two triangles share the edge n0 to p1. Their winding does not matter because DrawTrails
    // turns culling off.
    auto* v = static_cast<TrailVertex*>(row.Add(6));
    const TrailVertex a{p0.x, p0.y, p0.z, c0, 0, uPos, v0}, b{n0.x, n0.y, n0.z, c0, 0, uNeg, v0},
        c{p1.x, p1.y, p1.z, c1, 0, uPos, v1}, d{n1.x, n1.y, n1.z, c1, 0, uNeg, v1};
    v[0] = a, v[1] = b, v[2] = c, v[3] = b, v[4] = d, v[5] = c;
}

}  // namespace

// Moves a record from the set's free list to its live list and returns null without a set or a
// record. The default Texture 11 and Blend 2 match row 0, so a new trail already has a row.
DTrail* DTrail::Create(DFlareSet* set) {
    if (!set) return nullptr;
    DTrail* t = TakeEfxRecord(set->FreeTrails, set->Trails);
    if (!t) return nullptr;
    t->DS = set->DS;
    t->Set = set;
    t->Visible = 1;
    t->Texture = 11;
    t->AniRate = 25.0f;
    t->TimeFactor = 1.0f;
    t->Blend = 2;
    t->ColorA[0] = t->ColorA[1] = t->ColorA[2] = t->ColorA[3] = 1.0f;
    t->TexCoords[2] = t->TexCoords[3] = 1.0f;
    return t;
}

void DTrail::FreeNodes() {
    std::free(Nodes);
    Nodes = nullptr;
    Capacity = Head = Count = 0;
}

// The record goes back to the free list here, so a caller must not go on using the trail.
void DTrail::Release() {
    FreeNodes();
    PoolEfxRecord(this, Set->FreeTrails, Set->Trails);
}

// Sizes the ring for nodes emitted every period seconds. Rejected timings return before FreeNodes
// and leave the old ring in place; a failed allocation leaves the trail without nodes.
bool DTrail::SetNodeTiming(float period, float attack, float sustain, float decay) {
    // Written as a negated comparison so that a NaN period is rejected too.
    if (!(period >= 0.01f)) return false;
    const float life = attack + sustain + decay;
    // Room for the nodes alive at once plus four spare: a life of 2 with a period of 0.25 gives 8
    // + 4 = 12. The sum is done in double so the range test comes before any conversion to an
    // integer.
    const double n = std::trunc(double(life) / double(period)) + 4;
    if (!(n >= 1 && n <= 100000)) return false;  // no ring for absurd timings
    FreeNodes();
    Nodes = static_cast<TrailNode*>(std::malloc(sizeof(TrailNode) * size_t(n)));
    if (!Nodes) return false;
    Capacity = int32_t(n);
    Period = period;
    Timer = 0;
    NodeAttack = attack, NodeSustain = sustain, NodeDecay = decay, NodeLife = life;
    TexCoords[0] = 0, TexCoords[1] = 0.5f, TexCoords[2] = 1.0f, TexCoords[3] = 0.5f;
    return true;
}

// Sets up a ring whose nodes do not expire. The infinite sustain also switches off the emission in
// StepSnake, which needs a finite one.
bool DTrail::SetCapacity(int n) {
    if (n < 1) return false;
    FreeNodes();
    Nodes = static_cast<TrailNode*>(std::malloc(sizeof(TrailNode) * size_t(n)));
    if (!Nodes) return false;
    Capacity = n;
    NodeAttack = 0;
    NodeSustain = HUGE_VALF;
    NodeDecay = 0;
    NodeLife = HUGE_VALF;
    TexCoords[0] = 0, TexCoords[1] = 0.5f, TexCoords[2] = 1.0f, TexCoords[3] = 0.5f;
    return true;
}

// Texture 11 with blend 6 gives row 6, while texture 12 with blend 6 has no entry and gives -1.
int DTrail::Row() const {
    for (int i = 0; i < kTrailRows; ++i)
        if (kTrailRowDefs[i].Texture == Texture && kTrailRowDefs[i].Blend == Blend) return i;
    return -1;
}

// Index 0 is the newest node and i + 1 the next older one. The coordinate continues from that
// older node, so the texture runs on without a seam; the oldest node starts at a random offset.
void DTrail::UpdateNodeTexCoord(int i) {
    if (!Nodes || i < 0 || i >= Count) return;
    TrailNode& n = NodeAt(i);
    // The distance to the next older node fades the band between the two
    // (every texture scale keeps it; a node without one has none).
    n.Distance = i + 1 < Count ? VectorLength(VectorSub(n.Position, NodeAt(i + 1).Position)) : 0.0f;
    if (TexScale == 0) {
        n.TexCoord = 0.5f;
        return;
    }
    if (Count < 2 || i + 1 >= Count) {
        n.TexCoord = float(VisualRand15()) / 32768.0f;
        return;
    }
    TrailNode& q = NodeAt(i + 1);
    // With Radius 2, TexScale 20, WidthFactor 1 and a distance of 10, the coordinate grows by 10 /
    // 40 = 0.25.
    n.TexCoord = Radius > 0 ? q.TexCoord + q.WidthFactor * n.Distance / (Radius * TexScale) : q.TexCoord;
    // Keeps coordinates from growing without limit: 128.25 becomes 0.25. The jump would squeeze
    // the whole texture run into one pair, so the pair is pulled almost together and blackened,
    // and NotBlack then skips its quads.
    if (n.TexCoord >= 128.0f) {
        n.Position = VectorAdd(n.Position, VectorScale(VectorSub(q.Position, n.Position), 0.99f));
        for (float* c : {n.ColorA, n.ColorB, q.ColorA, q.ColorB}) c[0] = c[1] = c[2] = 0, c[3] = 1;
        n.TexCoord -= std::floor(n.TexCoord);
    }
}

// Ties the newest node to the trail's current start, radii and colours. Nodes further back keep
// the values they had when they stopped being the head.
void DTrail::UpdateHeadNode() {
    if (!Nodes || !Count) return;
    TrailNode& n = NodeAt(0);
    n.Position = Start;
    n.StartRadius = Radius;
    n.EndRadius = EndRadius;
    Colours(Set, ColorA, ColorB, n.ColorA, n.ColorB);
    UpdateNodeTexCoord(0);
}

// Advances the snake by dt scaled with TimeFactor. Returns false once the trail has released
// itself, after which the caller must not touch it.
bool DTrail::StepSnake(float dt, bool build, bool allowRelease) {
    const float t = dt * TimeFactor;
    // Emission.
    if (!Ending && std::isfinite(NodeSustain)) {
        Timer -= t;
        if (Timer <= 0) {
            // A resting snake whose nodes have no velocity would stack nodes on one spot, so it
            // emits nothing. Timer then stays at or below zero, and the first movement emits at
            // once.
            bool emit = Count == 0 || !IsNearZeroVector(NodeVelocity);
            if (!emit) {
                const TrailNode& n = NodeAt(0);
                emit = std::fabs(Start.x - n.Position.x) >= 0.0001f || std::fabs(Start.y - n.Position.y) >= 0.0001f ||
                       std::fabs(Start.z - n.Position.z) >= 0.0001f;
            }
            if (emit) {
                if (Count > 0) {
                    TrailNode& old = NodeAt(0);
                    // Velocity and WidthFactor are filled in only as the node leaves the head
                    // place. Nothing reads them before that, since the head is not moved by
                    // velocity.
                    old.Velocity = NodeVelocity;
                    old.WidthFactor = 0.7f + 0.6f * float(VisualRand15()) / 32768.0f;
                }
                // Stepping Head backwards makes every older node one index higher without copying.
                // From Head 0 in a ring of 12 it goes to 11; in a full ring the new node takes the
                // place of the oldest.
                Head = Head == 0 ? Capacity - 1 : Head - 1;
                if (Count < Capacity) ++Count;
                Timer = Period;
            }
        }
        if (Count > 0) {
            UpdateHeadNode();
            // The loop below adds t again, so the head stays at age 0 until a newer node replaces
            // it.
            NodeAt(0).Age = -t;
        }
    }
    // Aging.
    int dead = 0;
    for (int i = 0; i < Count; ++i) {
        TrailNode& n = NodeAt(i);
        if (i > 0) n.Position = VectorAdd(n.Position, VectorScale(n.Velocity, t));
        n.Radius = n.StartRadius;
        n.Age += t;
        const float a = n.Age;
        if (a < 0) {
            n.Weight = 0;
        } else if (a < NodeAttack) {
            n.Weight = a / NodeAttack;
        } else if (a < NodeAttack + NodeSustain) {
            n.Weight = 1;
        } else if (a < NodeLife) {
            // Fades by the square and widens by the cube: with attack 1, sustain 2 and decay 2,
            // age 4 gives v = 0.5, weight 0.25 and an eighth of the way from StartRadius to
            // EndRadius.
            const float v = NodeDecay > 0 ? (a - NodeAttack - NodeSustain) / NodeDecay : 0;
            n.Weight = (1 - v) * (1 - v);
            if (i > 0) n.Radius = n.StartRadius + v * v * v * (n.EndRadius - n.StartRadius);
        } else {
            n.Weight = 0;
            ++dead;
        }
        // The oldest node is always invisible, so the tail runs out softly. An ending snake gets
        // the same at its head.
        if (i == Count - 1 || (i == 0 && Ending)) n.Weight = 0;
    }
    // Geometry.
    const int row = Row();
    if (build && row >= 0 && Count > 1) {
        BatchRow& out = Set->TrailRows[row];
        const Vector3 eye = Set->EyePos;
        // Per-node scratch of the set, reused by every snake.
        DFlareSet::SnakeScratch& sc = Set->Scratch;
        const size_t nodes = static_cast<size_t>(Count);
        // Resizing does not clear old values, so each entry has to be written before it is read.
        // Pair values fill 0 to Count - 2 only.
        for (auto* v : {&sc.Side, &sc.Offset}) v->resize(nodes);
        for (auto* v : {&sc.Fade, &sc.Facing, &sc.Strength, &sc.MinFacing}) v->resize(nodes);
        std::vector<Vector3>& side = sc.Side;
        std::vector<float>& fade = sc.Fade;
        std::vector<float>& facing = sc.Facing;
        // Pair values (pair i joins node i and i + 1).
        for (int i = 0; i + 1 < Count; ++i) {
            const TrailNode& N = NodeAt(i);
            const TrailNode& M = NodeAt(i + 1);
            const Vector3 dm = VectorSub(M.Position, N.Position);
            const float w = VectorLength(dm);
            const Vector3 d = w > 0 ? VectorScale(dm, 1.0f / w) : Vector3{};
            const Vector3 e = NormalizedVector(VectorSub(eye, N.Position));
            // Both inputs have unit length, so cl is the sine of the angle between the segment and
            // the line to the eye.
            const Vector3 c = VectorCross(d, e);
            const float cl = VectorLength(c);
            side[size_t(i)] = cl > 0 ? VectorScale(c, 1.0f / cl) : Vector3{};
            // A pair that has drifted apart beyond its recorded Distance grows dimmer: twice the
            // distance gives f = 0.5 and a fade of 0.25.
            const float f = w > 0 ? std::min(N.Distance / w, 1.0f) : 1.0f;
            fade[size_t(i)] = f * f;
            // With CrossSection the band vanishes at a sine of 0.1 or less and is full from 0.3;
            // 0.2 gives 0.5.
            facing[size_t(i)] = CrossSection ? std::clamp((cl - 0.1f) / 0.2f, 0.0f, 1.0f) : 1.0f;
        }
        std::vector<Vector3>& off = sc.Offset;
        std::vector<float>& strength = sc.Strength;
        std::vector<float>& minFacing = sc.MinFacing;
        for (int i = 0; i < Count; ++i) {
            const TrailNode& n = NodeAt(i);
            // The pairs before and after node i, clamped because the end nodes have just one.
            // Count > 1 keeps both indices valid.
            const size_t a = size_t(std::max(i - 1, 0)), b = size_t(std::min(i, Count - 2));
            const Vector3 s = i == 0 ? side[0] : (i == Count - 1 ? side[b] : VectorScale(VectorAdd(side[a], side[b]), 0.5f));
            off[size_t(i)] = VectorScale(s, n.Radius);
            minFacing[size_t(i)] = i == 0 ? facing[0] : std::min(facing[a], facing[b]);
            const float h = (i == 0 ? fade[0] : (fade[a] + fade[b]) / 2) * n.Weight;
            strength[size_t(i)] = minFacing[size_t(i)] > 0 ? h * minFacing[size_t(i)] : 0;
            // Cross-section discs where the snake is seen along its length.
            if (i > 0 && minFacing[size_t(i)] < 1 && Set->DS) {
                Vector3 sp;
                float rhw = 0;
                if (Set->DS->ProjectPoint(n.Position, &sp, nullptr, &rhw) & 4) {
                    const float size = Set->SpriteUnit * Set->ScreenFactor() * 600 * rhw * n.Radius;
                    if (size >= 0.003f) {
                        // The disc takes the share of brightness that the band loses: with h 0.8
                        // and facing 0.25 the band gets 0.2 and the disc 0.6.
                        const float kk = (1 - minFacing[size_t(i)]) * h;
                        float cb[4] = {n.ColorB[0] * kk, n.ColorB[1] * kk, n.ColorB[2] * kk, n.ColorB[3]};
                        float ca[4] = {n.ColorA[0] * kk, n.ColorA[1] * kk, n.ColorA[2] * kk, n.ColorA[3]};
                        if (NotBlack(cb)) Set->AddSquare(19, sp.x, sp.y, sp.z, rhw, size, PackColour(cb));
                        if (NotBlack(ca)) Set->AddSquare(19, sp.x, sp.y, sp.z, rhw, size / 2, PackColour(ca));
                    }
                }
            }
        }
        for (int i = 1; i < Count; ++i) {
            const TrailNode& N = NodeAt(i - 1);
            const TrailNode& M = NodeAt(i);
            const float sN = strength[size_t(i - 1)], sM = strength[size_t(i)];
            float aN[4], aM[4], bN[4], bM[4];
            for (int k = 0; k < 4; ++k) {
                aN[k] = k < 3 ? N.ColorA[k] * sN : N.ColorA[k];
                aM[k] = k < 3 ? M.ColorA[k] * sM : M.ColorA[k];
                bN[k] = k < 3 ? N.ColorB[k] * sN : N.ColorB[k];
                bM[k] = k < 3 ? M.ColorB[k] * sM : M.ColorB[k];
            }
            const Vector3 oN = off[size_t(i - 1)], oM = off[size_t(i)];
            if (NotBlack(bN) || NotBlack(bM))
                Quad(out, VectorAdd(N.Position, oN), VectorSub(N.Position, oN), VectorAdd(M.Position, oM),
                     VectorSub(M.Position, oM), PackColour(bN), PackColour(bM), TexCoords[0], TexCoords[2],
                     N.TexCoord, M.TexCoord);
            if (NotBlack(aN) || NotBlack(aM)) {
                const Vector3 hN = VectorScale(oN, 0.5f), hM = VectorScale(oM, 0.5f);
                Quad(out, VectorAdd(N.Position, hN), VectorSub(N.Position, hN), VectorAdd(M.Position, hM),
                     VectorSub(M.Position, hM), PackColour(aN), PackColour(aM), TexCoords[0], TexCoords[2],
                     N.TexCoord, M.TexCoord);
            }
        }
    }
    // Self-release and dropping of dead nodes.
    if (allowRelease && Ending && Count == 0 && t > 0) {
        // Count is tested before the drop below, so the release comes on a step after the one that
        // removed the last node.
        Release();
        return false;
    }
    // Removes at most one node from the old end per step. One dead node is kept as the end point
    // of the last living pair, until all nodes are dead.
    if (dead > 1 || (Count > 0 && dead == Count)) --Count;
    return true;
}

// Both ends share one sideways direction, taken from the eye's view of Start. Points closer than
// 0.0001 on every axis give no direction and draw nothing.
void DTrail::BuildStrip() {
    if (!EfxScreen.Allows(0x02 | 0x80)) return;
    const Vector3 d = VectorSub(End, Start);
    if (std::fabs(d.x) < 0.0001f && std::fabs(d.y) < 0.0001f && std::fabs(d.z) < 0.0001f) return;
    const int row = Row();
    if (row < 0) return;
    const Vector3 side = NormalizedVector(VectorCross(VectorSub(Set->EyePos, Start), d));
    const Vector3 off = VectorScale(side, Radius);
    float a[4], b[4];
    Colours(Set, ColorA, ColorB, a, b);
    BatchRow& out = Set->TrailRows[row];
    if (NotBlack(b)) {
        const uint32_t c = PackColour(b);
        Quad(out, VectorAdd(Start, off), VectorSub(Start, off), VectorAdd(End, off), VectorSub(End, off), c, c,
             TexCoords[0], TexCoords[2], TexCoords[3], TexCoords[1]);
    }
    if (NotBlack(a)) {
        const uint32_t c = PackColour(a);
        // The core is a fifth of the band's width here, where snakes use half.
        const Vector3 o = VectorScale(off, 0.2f);
        Quad(out, VectorAdd(Start, o), VectorSub(Start, o), VectorAdd(End, o), VectorSub(End, o), c, c,
             TexCoords[0], TexCoords[2], TexCoords[3], TexCoords[1]);
    }
}

// Runs the snake ahead without geometry so that it appears fully grown. A snake whose oldest node
// is within one Period of its end of life is left as it is.
void DTrail::WarmUp() {
    if (!Nodes) return;
    if (Count > 0 && NodeAt(Count - 1).Age + Period > NodeLife) return;
    Count = 0;
    Timer = 0;
    const float keep = TimeFactor;
    // A TimeFactor of zero would let no time pass, so the run uses 1 and puts the old value back
    // afterwards.
    const float s = TimeFactor > 0 ? TimeFactor : 1.0f;
    TimeFactor = s;
    // Covers two node lives: a life of 5 at factor 0.5 needs 20 steps of 0.5 each.
    const int steps = TruncToRange(std::ceil(2.0 * NodeLife / s), 0, 100000);
    for (int i = 0; i < steps; ++i) StepSnake(1.0f, false, false);
    TimeFactor = keep;
}

void DFlareSet::BuildTrails() {
    for (auto& r : TrailRows) r.Clear();
    for (DTrail* t = Trails.Head; t;) {
        // Read before the step, because StepSnake may release t and relink its record.
        DTrail* next = t->Next;
        // A skipped trail is not stepped either, so its nodes keep their age.
        if (t->Visible && t->Row() >= 0) {
            if (t->IsSnake()) {
                if (EfxScreen.Allows(0x02 | 0x100)) t->StepSnake(FrameTime, true, true);
            } else {
                t->BuildStrip();
            }
        }
        t = next;
    }
}

void DFlareSet::DrawTrails() {
    GfxDevice* d = DS->Device;
    // The vertices are already in world space.
    DS->SetWorldTransform(IdentityMatrix());
    DS->SetDepthMode(true, false);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    for (int i = 0; i < kTrailRows; ++i) {
        BatchRow& r = TrailRows[i];
        if (!r.Count) continue;
        // WhiteMode overrides the blend only at drawing; rows are still chosen by the trail's own
        // Blend.
        const int blend = WhiteMode ? 6 : kTrailRowDefs[i].Blend;
        SetEffectStages(DS, FlareTexture(kTrailRowDefs[i].Texture), blend, GFXTA_DIFFUSE, false);
        DS->SetStageAddress(0, kTrailRowDefs[i].Wrap ? GFXTADDRESS_WRAP : GFXTADDRESS_CLAMP);
        DS->SetBlendMode(blend);
        // The format has to match the layout of TrailVertex as Quad fills it: position, diffuse,
        // specular, one texture coordinate pair.
        DrawBatch(r, GFXFVF_XYZ | GFXFVF_DIFFUSE | GFXFVF_SPECULAR | (1u << GFXFVF_TEXCOUNT_SHIFT), GFXPT_TRIANGLELIST, 3);
    }
    // Puts back the addressing, blend and depth modes changed above; the cull mode and world
    // transform stay as set.
    DS->SetStageAddress(0, GFXTADDRESS_CLAMP);
    DS->DisableTextureStage(1);
    DS->SetBlendMode(0);
    DS->SetDepthMode(true, true);
}
