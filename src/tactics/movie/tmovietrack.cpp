// Camera tracks of engine movies: twelve key-frame envelopes per track with
// the position and the target anchored on movie ships.
#include <cmath>

#include "tactics/movie/tmovie.h"
#include "tactics/ship/tship.h"

namespace {

constexpr float kDefaultFov = 1.2217305f;  // 70 degrees

// Walks the list from its head and returns null when it holds n keys or fewer. A negative n runs
// no step and yields the first key, so callers test for n below zero themselves.
EnvelopeKey* KeyAt(const Envelope& e, int n) {
    EnvelopeKey* k = e.First;
    for (int i = 0; k && i < n; ++i) k = k->Next;
    return k;
}

}  // namespace

TMovieTrack::TMovieTrack(TMovie* movie) : Movie(movie) {
    for (Envelope& e : Channels) e.Pre = e.Post = ebConstant;
    View = IdentityMatrix();
    Projection = IdentityMatrix();
}

// Turns a world point into the anchor's frame. Local undoes the ship's whole matrix, so the point
// turns with the ship; otherwise only the ship's position is taken off: with a ship at (100, 0,
// 0), the point (130, 0, 0) becomes (30, 0, 0). An anchor that names no object with a ship leaves
// the point as it is, and AnchorToWorld does the same, so the pair still agrees.
Vector3 TMovieTrack::WorldToAnchor(const Vector3& p, uint32_t anchor, bool local) const {
    TMovObj* o = Movie ? Movie->FindObject(anchor) : nullptr;
    if (!o || !o->Ship) return p;
    if (local) return TransformCoord(p, InverseMatrix(o->Ship->World));
    return VectorSub(p, o->Ship->WorldPos);
}

Vector3 TMovieTrack::AnchorToWorld(const Vector3& p, uint32_t anchor, bool local) const {
    TMovObj* o = Movie ? Movie->FindObject(anchor) : nullptr;
    if (!o || !o->Ship) return p;
    if (local) return TransformCoord(p, o->Ship->World);
    return VectorAdd(p, o->Ship->WorldPos);
}

// Puts a key into all twelve channels at the same time, which keeps key n of one channel in step
// with key n of the others; DeleteKey, SetKeyParams and ToRecord rely on that. With anchored set,
// the points are world points to be converted; without it they are stored as given.
void TMovieTrack::SetKey(float time, const Vector3& position, const Vector3& target, float roll, float fov,
                         float extra, const Vector3& extraVector, bool anchored) {
    Vector3 p = position, t = target;
    if (anchored) {
        p = WorldToAnchor(p, PositionAnchor, PositionLocal);
        t = WorldToAnchor(t, TargetAnchor, TargetLocal);
    }
    const float v[12] = {p.x, p.y, p.z, t.x, t.y, t.z, roll, fov, extra, extraVector.x, extraVector.y, extraVector.z};
    for (int i = 0; i < 12; ++i) Channels[i].SetKey(time, v[i]);
    UpdateRange();
}

void TMovieTrack::DeleteKey(int n) {
    for (Envelope& e : Channels) {
        EnvelopeKey* k = KeyAt(e, n);
        // KeyAt gives the first key for a negative n, so without the second test a call with -1
        // would delete that key.
        if (!k || n < 0) continue;
        (k->Prev ? k->Prev->Next : e.First) = k->Next;
        if (k->Next) k->Next->Prev = k->Prev;
        delete k;
        --e.KeyCount;
    }
    UpdateRange();
}

void TMovieTrack::SetKeyParams(int n, float tension, float continuity, float bias) {
    for (Envelope& e : Channels)
        if (EnvelopeKey* k = n >= 0 ? KeyAt(e, n) : nullptr) {
            k->Tension = tension;
            k->Continuity = continuity;
            k->Bias = bias;
        }
    UpdateRange();
}

// Re-expresses the keys of three channels under a new anchor.
static void Reanchor(TMovieTrack* t, int first, uint32_t oldId, bool oldLocal, uint32_t newId, bool newLocal) {
    // Each point goes from the old anchor to the world and on to the new anchor, then back into
    // the three channels at the key's own time. The ships are taken where they stand now, for
    // every key, not where they were at the key's time.
    for (EnvelopeKey* k = t->Channels[first].First; k; k = k->Next) {
        const float time = k->Time;
        Vector3 p{EvalEnvelope(&t->Channels[first], time), EvalEnvelope(&t->Channels[first + 1], time),
                  EvalEnvelope(&t->Channels[first + 2], time)};
        p = t->WorldToAnchor(t->AnchorToWorld(p, oldId, oldLocal), newId, newLocal);
        t->Channels[first].SetKey(time, p.x);
        t->Channels[first + 1].SetKey(time, p.y);
        t->Channels[first + 2].SetKey(time, p.z);
    }
}

void TMovieTrack::SetPositionAnchor(uint32_t id, bool local) {
    // The keys are converted while the old anchor is still in the fields; storing the new one
    // first would lose the frame they are expressed in.
    Reanchor(this, 0, PositionAnchor, PositionLocal, id, local);
    PositionAnchor = id;
    PositionLocal = local;
    UpdateRange();
}

void TMovieTrack::SetTargetAnchor(uint32_t id, bool local) {
    Reanchor(this, 3, TargetAnchor, TargetLocal, id, local);
    TargetAnchor = id;
    TargetLocal = local;
    UpdateRange();
}

void TMovieTrack::UpdateRange() {
    const Envelope& e = Channels[0];
    if (!e.First) {
        // With no keys both ends of the range are -1.
        FirstKeyTime = LastKeyTime = -1;
    } else {
        FirstKeyTime = e.First->Time;
        EnvelopeKey* k = e.First;
        while (k->Next) k = k->Next;
        LastKeyTime = k->Time;
    }
    const float t = CurrentTime;
    // SetTime returns at once when the time is unchanged, so the stored time is replaced first;
    // otherwise edited keys or a new anchor would not reach the camera.
    CurrentTime = -100;
    SetTime(t);
}

void TMovieTrack::SetTime(float t) {
    if (t == CurrentTime) return;
    CurrentTime = t;
    // The first channel stands for all twelve, since SetKey fills them together.
    if (!Channels[0].First) {
        Position = {0, 0, 0};
        Target = {0, 0, 1000};
        Roll = 0;
        Fov = kDefaultFov;
        Extra = 0;
        ExtraVector = {0, 0, 0};
    } else {
        float v[12];
        for (int i = 0; i < 12; ++i) v[i] = EvalEnvelope(&Channels[i], t);
        Position = {v[0], v[1], v[2]};
        Target = {v[3], v[4], v[5]};
        Roll = v[6];
        Fov = v[7];
        Extra = v[8];
        ExtraVector = {v[9], v[10], v[11]};
    }
    // The channels hold anchor-relative points, so the ships' present placement is added here,
    // before the view matrix is built from the results.
    WorldPosition = AnchorToWorld(Position, PositionAnchor, PositionLocal);
    WorldTarget = AnchorToWorld(Target, TargetAnchor, TargetLocal);
    View = LookAtMatrix(WorldPosition, WorldTarget, Vector3{0, 1, 0}, Roll);
    Projection = PerspectiveLH(Fov, Aspect, 1.0f, 500000.0f);
}

movie::TrackRecord TMovieTrack::ToRecord() const {
    movie::TrackRecord r;
    r.Value = Value;
    r.PositionAnchor = PositionAnchor;
    r.TargetAnchor = TargetAnchor;
    r.PositionLocal = PositionLocal;
    r.TargetLocal = TargetLocal;
    const EnvelopeKey* k[12];
    for (int i = 0; i < 12; ++i) k[i] = Channels[i].First;
    // The first channel sets the number of keys, and a channel that runs out early supplies zeros.
    // The points are written relative to their anchors, just as they are stored.
    while (k[0]) {
        movie::KeyRecord key;
        key.Time = k[0]->Time;
        float v[12];
        for (int i = 0; i < 12; ++i) v[i] = k[i] ? k[i]->Value : 0;
        key.Position = {v[0], v[1], v[2]};
        key.Target = {v[3], v[4], v[5]};
        key.Roll = v[6];
        key.Fov = v[7];
        key.Extra = v[8];
        key.ExtraVector = {v[9], v[10], v[11]};
        // SetKeyParams gives all twelve channels the same shape values, so those of the first
        // channel speak for the whole key.
        key.Tension = k[0]->Tension;
        key.Continuity = k[0]->Continuity;
        key.Bias = k[0]->Bias;
        r.Keys.push_back(key);
        for (auto& p : k) p = p ? p->Next : nullptr;
    }
    return r;
}

// Passes false for anchored because the record's points are already relative to the anchors;
// converting them again would shift them.
void TMovieTrack::FromRecord(const movie::TrackRecord& r) {
    Value = r.Value;
    PositionAnchor = r.PositionAnchor;
    TargetAnchor = r.TargetAnchor;
    PositionLocal = r.PositionLocal;
    TargetLocal = r.TargetLocal;
    for (const movie::KeyRecord& k : r.Keys)
        SetKey(k.Time, k.Position, k.Target, k.Roll, k.Fov, k.Extra, k.ExtraVector, false);
    // A file's keys at equal times merge into one; the shape parameters go
    // to the key of the same index when it exists.
    for (size_t n = 0; n < r.Keys.size(); ++n)
        SetKeyParams(int(n), r.Keys[n].Tension, r.Keys[n].Continuity, r.Keys[n].Bias);
}
