// The movie objects other than ships: device and free meshes, effects,
// flares, animated effects, trails, shields and distortions, written from
// the scene things while recording and made and moved while playing.
// Values named blended in the record follow the movie's blend factor; the
// other settings are copied between the scene thing and the file as they
// stand.
#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/holes/sdistortion.h"
#include "engine/scene/smesh.h"
#include "engine/shields/sshield.h"
#include "tactics/devices/tdevice.h"
#include "tactics/movie/tmovie.h"
#include "tactics/movie/tmovieblend.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tcannon.h"

using movie::Blend;
using movie::BlendColour;
using movie::BlendFlag;
using movie::BlendMatrix;
using movie::BlendVector;

namespace {

// Takes the four components from the reader whatever the blend factor is, so the fields after the
// colour are still read from their right place.
void BlendColourFrom(movie::ByteReader& r, float current[4], float f) {
    float c[4];
    r.Colour(c);
    BlendColour(current, c, f);
}
// The translation sits in the fourth row of the matrix.
Vector3 Translation(const Matrix4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// The effect parts an effect entity draws itself (the flare-set parts are
// recorded as flares, animated effects and trails of their own).
bool HasSparks(const EffectDef& d) { return d.Spark.Count != 0; }
// A ring counts as present when one of its settings is not zero, so a colour alone is enough to
// have it recorded.
bool HasRing(const EffectDef& d) {
    const EfxRingPart& r = d.Ring;
    return r.Speed != 0 || r.Delay != 0 || r.Reverse != 0 || r.Color[0] != 0 || r.Color[1] != 0 || r.Color[2] != 0 ||
           r.Color[3] != 0;
}
bool HasFlash(const EffectDef& d) { return d.Flash.Type != 0; }

}  // namespace

namespace movie {

// Moves an entity toward a recorded state by the factor f. ReadMesh calls it after it has settled
// the parent, because the local matrix is worked out from the parent.
void ApplyMeshState(SEntity* e, const MeshState& state, float f) {
    e->Visible = BlendFlag(e->Visible, state.Visible, f);
    e->World = BlendMatrix(e->World, state.World, f);
    // The record holds world matrices only, so the local one is derived from the blended world
    // matrix and the parent's world matrix as it stands at this moment. An entity without a parent
    // has the same matrix for both.
    e->Local = e->Parent ? MultiplyMatrix(e->World, InverseMatrix(e->Parent->World)) : e->World;
    e->WorldPos = Translation(e->World);
    e->CastsShadowVolume = state.Flag;
    size_t i = 0;
    // Sub-states have no names: they are matched to the children by place in the sibling list, the
    // order in which WriteMeshBlock writes them. The loop ends with the shorter of the two, so
    // surplus children keep their placement and surplus states are ignored.
    for (SEntity* c = e->Children.First; c && i < state.Subs.size(); c = c->NextSibling, ++i) {
        c->World = BlendMatrix(c->World, state.Subs[i].World, f);
        c->Visible = state.Subs[i].Flag;
    }
}

}  // namespace movie

// ------------------------------------------------------------------ recording

int32_t TMovie::KindOfEntity(const SEntity* e) {
    // Gives the record kind for a scene entity, with 0 for one that this function does not pick
    // for recording.
    switch (e->Type) {
        case ENT_EFX: {
            // An effect with no part of its own and no brightness shows
            // nothing worth recording.
            const auto* x = static_cast<const SEfx*>(e);
            if (!HasSparks(x->Desc) && !HasRing(x->Desc) && !HasFlash(x->Desc) && x->Brightness == 0) return 0;
            return mokEffect;
        }
        case ENT_PLANARDIST:
        case ENT_SPHEREDIST: return mokDistortion;
        case ENT_SHIELD: return mokShield;
        case ENT_DEVICEBODY: return mokDeviceMesh;
        case kCannonEntityType:
            // A weapon without a mesh of its own is not drawn.
            return static_cast<const TCannon*>(e)->Hidden ? 0 : mokDeviceMesh;
        default: return 0;
    }
}

// Finds the movie object of a ship that is being recorded. A null entity, one not yet recorded,
// one of another kind and one no longer alive all give null, so WriteShield never names a ship
// that is not alive in the movie.
const TMovObj* TMovie::RecordedShip(const SEntity* e) const {
    const auto it = e ? things_.find(EntityKey(e)) : things_.end();
    return it != things_.end() && it->second->Kind == mokShip && it->second->Alive ? it->second : nullptr;
}

// Index 0 is the scene's own flare set, and every other index the background one. The result is
// null without a scene.
DFlareSet* TMovie::FlareSetOf(int index) const {
    if (!Scene) return nullptr;
    return index == 0 ? Scene->SScene::FlareSet : Scene->BackgroundFlareSet;
}

// An entity's id names it in its scene: SEntity::Init numbers the entities
// as they are made (a recycled effect anew; 2^28 of them before the count
// comes round), and the recorder records one scene. The ids are 0xF0000000
// or above, below every key of the flare sets' things.
uint64_t TMovie::EntityKey(const SEntity* e) { return e->ID; }

// Builds a key with the set and kind in the top byte and the serial in the lower 56 bits. Flare 5
// of set 1 gets space 1 + 3 + 0 = 4, so its key is 0x0400000000000005. Set 0 uses spaces 1 to 3
// and set 1 uses 4 to 6, which needs the three flare-set kinds to be numbered in a row from
// mokFlare. The smallest space is 1, so no key falls among the 32-bit entity ids.
uint64_t TMovie::FlareSetKey(uint8_t setIndex, int32_t kind, uint64_t serial) {
    const uint64_t space = 1 + uint64_t(setIndex) * 3 + uint64_t(kind - mokFlare);
    return space << 56 | (serial & ((uint64_t(1) << 56) - 1));
}

TMovObj* TMovie::RecordedObject(uint64_t thing, int32_t kind) {
    const auto it = things_.find(thing);
    // A thing's kind stays what it was (a kind is given by the entity type
    // or the flare-set list the name comes from).
    if (it != things_.end()) return it->second;
    // The movie id is the base with a running number in its low bits: when NextId was 4, the
    // object gets 0xF8000005. The map entry made below lets later lookups of the same thing find
    // this object, so its id stays the same from frame to frame.
    TMovObj* o = NewObject(movie::kIdBase | ++NextId, kind);
    o->Thing = thing;
    things_[thing] = o;
    return o;
}

// Finds or makes an object for everything in the set's three lists, points it at the thing and
// marks it alive. The pointer is set anew on each pass because the object is found by serial
// number, not by address. A null set, as FlareSetOf gives without a scene, adds nothing.
void TMovie::CollectFlareSet(DFlareSet* set, uint8_t index) {
    if (!set) return;
    for (DFlare* f = set->Flares.Head; f; f = f->Next) {
        TMovObj* o = RecordedObject(FlareSetKey(index, mokFlare, f->Serial), mokFlare);
        o->Flare = f;
        o->FlareSetIndex = index;
        o->Alive = true;
    }
    for (DAniEfx* a = set->Anis.Head; a; a = a->Next) {
        TMovObj* o = RecordedObject(FlareSetKey(index, mokAniEfx, a->Serial), mokAniEfx);
        o->Ani = a;
        o->FlareSetIndex = index;
        o->Alive = true;
    }
    for (DTrail* t = set->Trails.Head; t; t = t->Next) {
        TMovObj* o = RecordedObject(FlareSetKey(index, mokTrail, t->Serial), mokTrail);
        o->Trail = t;
        o->FlareSetIndex = index;
        o->Alive = true;
    }
}

// Writes an entity's mesh state with world matrices throughout, so the block does not depend on
// the parent's placement. Only direct children are written, and their number is not stored in the
// block.
void TMovObj::WriteMeshBlock(movie::ByteWriter& w, SEntity* e, const char* model, uint32_t parentId) {
    w.U32(Movie->InternName(model));
    w.U32(parentId);
    w.U8(e->Visible);
    w.Matrix(e->World);
    w.U8(e->CastsShadowVolume);
    for (SEntity* c = e->Children.First; c; c = c->NextSibling) {
        w.Matrix(c->World);
        w.U8(c->Visible);
    }
}

// The fields must keep the order in which ReadEffect takes them, since nothing in the payload
// labels them. The null test comes before the header, so an object without an entity leaves no
// half-written record.
void TMovObj::WriteEffect(movie::ByteWriter& w) {
    const auto* x = static_cast<const SEfx*>(Entity);
    if (!x) return;
    const EffectDef& d = x->Desc;
    WriteHeader(w);
    const bool sparks = HasSparks(d), ring = HasRing(d), flash = HasFlash(d);
    w.U8(sparks);
    if (sparks) {
        w.U32(uint32_t(d.Spark.Count));
        w.F32(d.Spark.Heat);
        w.F32(d.Spark.HeatDecay);
        w.F32(d.Spark.MinSpeed);
        w.F32(d.Spark.MaxSpeed);
    }
    // Bit 0 announces a ring and bit 1 a flash, so an effect with both writes 3. The blocks follow
    // in that order, and an absent one takes no bytes.
    w.U8(uint8_t((ring ? 1 : 0) | (flash ? 2 : 0)));
    if (ring) {
        w.Colour(d.Ring.Color);
        w.F32(d.Ring.Delay);
        w.F32(d.Ring.Speed);
        // Takes four bytes in the file though the setting is a small flag; ReadEffect takes four
        // bytes and folds them back to 0 or 1.
        w.U32(d.Ring.Reverse);
    }
    if (flash) {
        w.U32(uint32_t(d.Flash.Type));
        w.F32(d.Flash.Radius);
        w.Colour(d.Flash.Color);
        for (float v : {d.Flash.Heat, d.Flash.Delay, d.Flash.Attack, d.Flash.Sustain, d.Flash.Decay,
                        d.Flash.PulseFactor})
            w.F32(v);
    }
    w.Vector(x->Position());
    w.F32(x->Magnitude);
    w.F32(x->Strength);
    w.F32(x->Brightness);
}

// Writes the set index first because ReadFlare must know the set before it can create the flare.
// The order of the five masks must match there too.
void TMovObj::WriteFlare(movie::ByteWriter& w) {
    const DFlare* x = Flare;
    WriteHeader(w);
    w.U8(FlareSetIndex);
    for (uint32_t v : {x->Flags, x->Elements, x->ElementsB, x->HiddenElements, x->HiddenElementsB}) w.U32(v);
    w.F32(x->Flash);
    w.U8(x->Visible);
    w.Vector(x->Position);
    w.F32(x->Size);
    w.Colour(x->ColorA);
    w.Colour(x->ColorB);
    w.F32(x->Reflection);
}

// The set, the visibility and the kind come first: ReadAni needs the set and the kind to create
// the effect before it reads the rest.
void TMovObj::WriteAni(movie::ByteWriter& w) {
    const DAniEfx* x = Ani;
    WriteHeader(w);
    w.U8(FlareSetIndex);
    w.U8(x->Visible);
    w.U32(uint32_t(x->Kind));
    w.Vector(x->Position);
    w.F32(x->Size);
    w.F32(x->Aspect);
    w.F32(x->Rotation);
    w.Colour(x->Color);
    w.F32(x->FrameRate);
    w.F32(x->Duration);
    w.F32(x->Time);
}

void TMovObj::WriteTrail(movie::ByteWriter& w) {
    DTrail* x = Trail;
    // A trail with nodes records its capacity, any other trail 0. The number tells the reader both
    // whether the node part follows and how long it is.
    const int32_t k = x->IsSnake() ? x->Capacity : 0;
    WriteHeader(w);
    w.U8(FlareSetIndex);
    w.U32(uint32_t(k));
    w.U8(x->Visible);
    w.U32(uint32_t(x->Texture));
    w.U32(uint32_t(x->AniKind));
    w.U32(uint32_t(x->Blend));
    w.F32(x->Radius);
    w.Vector(x->Start);
    w.Vector(x->End);
    w.F32(x->AniRate);
    w.Colour(x->ColorA);
    w.Colour(x->ColorB);
    w.F32(x->EndRadius);
    for (float t : x->TexCoords) w.F32(t);
    // A trail without nodes ends here, and ReadTrail stops at the same place.
    if (k == 0) return;
    w.Vector(x->NodeVelocity);
    w.F32(x->Period);
    w.F32(x->Timer);
    w.U8(x->CrossSection);
    w.U8(x->Ending);
    w.U32(uint32_t(x->Head));
    w.U32(uint32_t(x->Count));
    for (float v : {x->NodeAttack, x->NodeSustain, x->NodeDecay, x->NodeLife, x->TexScale, x->AniTime}) w.F32(v);
    // All slots of the ring are written in storage order, not just the filled ones, so the
    // recorded head still points at the right slot. A node takes 12 + 12 bytes for its vectors, 12
    // for three floats, 32 for two colours and 20 for five floats: 88, the value of
    // kTrailNodeBytes.
    for (int i = 0; i < k; ++i) {
        const TrailNode& n = x->Nodes[i];
        w.Vector(n.Position);
        w.Vector(n.Velocity);
        w.F32(n.Distance);
        w.F32(n.StartRadius);
        w.F32(n.EndRadius);
        w.Colour(n.ColorA);
        w.Colour(n.ColorB);
        for (float v : {n.WidthFactor, n.TexCoord, n.Age, n.Weight, n.Radius}) w.F32(v);
    }
}

void TMovObj::WriteShield(movie::ByteWriter& w) {
    const auto* x = static_cast<const SShield*>(Entity);
    // A shield is recorded with the ship it hangs on.
    const TMovObj* ship = Movie->RecordedShip(x->Ship);
    // Leaving before the header keeps the frame whole: a shield whose ship is not recorded adds no
    // bytes, where ReadShield would refuse one that names no ship.
    if (!ship) return;
    WriteHeader(w);
    w.U32(ship->Id);
    w.Matrix(x->World);
    w.F32(x->Fade);
    w.U8(x->Shown);
    w.F32(x->Flash);
    w.U32(uint32_t(x->UsedHits));
    w.U32(uint32_t(x->StrongHits));
    // Every slot gets a used byte, even an empty one, so a hit comes back in the slot it had.
    // ReadShield depends on that when it blends a hit with the slot's earlier content.
    for (const ShieldHit& h : x->Hits) {
        w.U8(h.Used ? 1 : 0);
        if (!h.Used) continue;
        w.U32(uint32_t(h.Layer));
        w.U32(uint32_t(h.StartFrame));
        w.Matrix(h.Orientation);
        w.Colour(h.Colour);
        w.F32(h.Strength);
        w.F32(h.Duration);
        w.F32(h.Age);
        w.F32(h.AnimTime);
    }
}

// Only the position is kept from the world matrix; ReadDistortion rebuilds the matrix from it as a
// plain translation.
void TMovObj::WriteDistortion(movie::ByteWriter& w) {
    const auto* x = static_cast<const SDistortion*>(Entity);
    WriteHeader(w);
    w.U32(uint32_t(x->Type));
    w.Vector(Translation(x->World));
    w.F32(x->Size);
    w.F32(x->Strength);
}

// ------------------------------------------------------------------- playback

bool TMovObj::LinkParent(uint32_t id) {
    // An unchanged link needs no work, but only if it was resolved: a nonzero id with no Parent is
    // looked up again.
    if (id == ParentId && (id == 0 || Parent)) return true;
    TMovObj* p = id ? Movie->FindObject(id) : nullptr;
    // The lookup comes before any change, so an id that is not found leaves the old link and the
    // old parent's list as they were.
    if (id && !p) return false;
    // The object leaves its old parent's list before it joins the new one; otherwise two parents
    // would list the same child.
    if (Parent) {
        auto& c = Parent->Children;
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i] == this) {
                c.erase(c.begin() + long(i));
                break;
            }
    }
    Parent = p;
    ParentId = id;
    if (p) p->Children.push_back(this);
    return true;
}

// Makes or moves the mesh of a device or free mesh record. The parent is checked and linked first,
// since the entity is created under it and its local matrix depends on it. A free mesh may have
// parent 0, but a device mesh may not.
bool TMovObj::ReadMesh(const movie::ObjectRecord& rec) {
    TMovie* m = Movie;
    const uint32_t parentId = rec.Mesh.ParentId;
    if (parentId) {
        // A mesh hangs on a movie object that holds a mesh (a ship's).
        TMovObj* p = m->FindObject(parentId);
        // The parent must be able to supply an entity: either a ship, or a mesh object whose
        // entity already exists. A parent that comes later in the same frame and has no mesh yet
        // is therefore refused.
        if (!p || !(p->Ship || (p->Entity && (p->Kind == mokDeviceMesh || p->Kind == mokMesh)))) {
            LogPrint("Engine movie %s: mesh object %08x names no mesh as its parent %08x", m->FileName.c_str(), Id,
                     parentId);
            return false;
        }
    } else if (rec.Kind == mokDeviceMesh) {
        LogPrint("Engine movie %s: device mesh %08x hangs on no ship", m->FileName.c_str(), Id);
        return false;
    }
    if (!LinkParent(parentId)) return false;
    SEntity* parentEntity = Parent ? (Parent->Ship ? static_cast<SEntity*>(Parent->Ship) : Parent->Entity) : nullptr;
    // The index must lie within the name table, whose index operator does no check of its own.
    const char* model = m->Names[rec.Mesh.NameIndex];
    // The model name counts only when the mesh is made; later records of the same object move the
    // existing mesh.
    if (!Entity) {
        if (!m->Scene) return false;
        auto* mesh = new SMesh();
        if (!mesh->InitByName(m->Scene, model, parentEntity) || !mesh->PrepareTree()) {
            // Entity is still null here, so ReleaseThing would not find the failed mesh and it has
            // to be deleted on the spot.
            delete mesh;
            return false;
        }
        Entity = mesh;
        Owned = true;
    } else if (Entity->Parent != parentEntity) {
        Entity->SetParent(parentEntity);
    }
    // Comes after the parent is set on both paths, because the local matrix is computed against
    // it.
    movie::ApplyMeshState(Entity, rec.Mesh, m->BlendFactor);
    return true;
}

bool TMovObj::ReadEffect(const movie::ObjectRecord& rec) {
    TMovie* m = Movie;
    const float f = m->BlendFactor;
    // The payload starts 8 bytes into the record, after the 32-bit id and kind; adding them makes
    // a fault's offset a true file offset.
    movie::ByteReader r(rec.Payload.data(), rec.Payload.size(), rec.Offset + 8);
    // A descriptor with nothing but the recorded parts.
    EffectDef d;
    // The parts the record leaves out stay zero, which HasSparks, HasRing and HasFlash take as
    // absent.
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    if (r.U8()) {
        d.Spark.Count = int32_t(r.U32());
        d.Spark.Heat = r.F32();
        d.Spark.HeatDecay = r.F32();
        d.Spark.MinSpeed = r.F32();
        d.Spark.MaxSpeed = r.F32();
    }
    const uint8_t parts = r.U8();
    if (parts & 1) {
        r.Colour(d.Ring.Color);
        d.Ring.Delay = r.F32();
        d.Ring.Speed = r.F32();
        d.Ring.Reverse = uint8_t(r.U32() != 0);
    }
    if (parts & 2) {
        d.Flash.Type = int32_t(r.U32());
        d.Flash.Radius = r.F32();
        r.Colour(d.Flash.Color);
        for (float* v : {&d.Flash.Heat, &d.Flash.Delay, &d.Flash.Attack, &d.Flash.Sustain, &d.Flash.Decay,
                         &d.Flash.PulseFactor})
            *v = r.F32();
    }
    const Vector3 position = r.Vector();
    const float magnitude = r.F32(), strength = r.F32(), brightness = r.F32();
    // Everything is read before the scene is touched, so a payload that is too short neither
    // creates an effect nor changes an existing one.
    if (!r.Ok()) return false;
    // The descriptor is used only to create the effect. For an effect that exists, the parts are
    // still read to reach the fields behind them, but just the position and the three levels are
    // applied.
    if (!Entity) {
        if (!m->Scene) return false;
        SEfx* e = SEfx::CreateFromDesc(m->Scene, d, 1.0f, &position, m->FlareSetOf(0));
        if (!e) return false;
        // The movie holds the effect until the frames drop it.
        e->AddRef();
        Entity = e;
        Owned = true;
    }
    auto* e = static_cast<SEfx*>(Entity);
    e->SetPosition(BlendVector(e->Position(), position, f));
    e->Magnitude = Blend(e->Magnitude, magnitude, f);
    e->Strength = Blend(e->Strength, strength, f);
    e->Brightness = Blend(e->Brightness, brightness, f);
    return true;
}

// Creates the flare at its first record, then updates it at each further one. The masks, flash,
// size and reflection are copied, while visibility, position and both colours are blended.
bool TMovObj::ReadFlare(const movie::ObjectRecord& rec) {
    TMovie* m = Movie;
    const float f = m->BlendFactor;
    movie::ByteReader r(rec.Payload.data(), rec.Payload.size(), rec.Offset + 8);
    const uint8_t set = r.U8();
    if (!Flare) {
        Flare = DFlare::Create(m->FlareSetOf(set ? 1 : 0));
        if (!Flare) return false;
        FlareSetIndex = set ? 1 : 0;
        Owned = true;
    }
    DFlare* x = Flare;
    // The braced list is walked from left to right, so the masks are read in the order WriteFlare
    // wrote them.
    for (uint32_t* v : {&x->Flags, &x->Elements, &x->ElementsB, &x->HiddenElements, &x->HiddenElementsB}) *v = r.U32();
    x->Flash = r.F32();
    x->Visible = BlendFlag(x->Visible, r.U8(), f);
    x->Position = BlendVector(x->Position, r.Vector(), f);
    x->Size = r.F32();
    BlendColourFrom(r, x->ColorA, f);
    BlendColourFrom(r, x->ColorB, f);
    x->Reflection = r.F32();
    // The values go into the flare as they are read, so a false result can leave it partly
    // updated. It stays owned by the object and is let go through ReleaseThing.
    return r.Ok();
}

bool TMovObj::ReadAni(const movie::ObjectRecord& rec) {
    TMovie* m = Movie;
    const float f = m->BlendFactor;
    movie::ByteReader r(rec.Payload.data(), rec.Payload.size(), rec.Offset + 8);
    const uint8_t set = r.U8();
    const uint8_t visible = r.U8();
    const int32_t type = int32_t(r.U32());
    if (!Ani) {
        // The type is applied only at creation; a later record with another type does not change
        // the existing effect.
        Ani = DAniEfx::Create(m->FlareSetOf(set ? 1 : 0), type);
        if (!Ani) return false;
        FlareSetIndex = set ? 1 : 0;
        Owned = true;
    }
    DAniEfx* x = Ani;
    x->Visible = BlendFlag(x->Visible, visible, f);
    x->Position = BlendVector(x->Position, r.Vector(), f);
    x->Size = Blend(x->Size, r.F32(), f);
    x->Aspect = Blend(x->Aspect, r.F32(), f);
    x->Rotation = Blend(x->Rotation, r.F32(), f);
    BlendColourFrom(r, x->Color, f);
    x->FrameRate = r.F32();
    x->Duration = r.F32();
    x->Time = Blend(x->Time, r.F32(), f);
    return r.Ok();
}

// Plays a trail in the layout of WriteTrail. The node array is brought to the recorded size before
// the node values are read, because they go straight into its slots.
bool TMovObj::ReadTrail(const movie::ObjectRecord& rec) {
    TMovie* m = Movie;
    const float f = m->BlendFactor;
    movie::ByteReader r(rec.Payload.data(), rec.Payload.size(), rec.Offset + 8);
    const uint8_t set = r.U8();
    const int32_t k = int32_t(r.U32());
    if (!Trail) {
        Trail = DTrail::Create(m->FlareSetOf(set ? 1 : 0));
        if (!Trail) return false;
        // The frames move the trail's nodes: its own clock stands still, so
        // it neither ages its nodes nor releases itself under the movie.
        Trail->TimeFactor = 0;
        FlareSetIndex = set ? 1 : 0;
        Owned = true;
    }
    DTrail* x = Trail;
    // The node array follows the recorded node count.
    if (k != (x->IsSnake() ? x->Capacity : 0)) {
        if (k > 0) {
            if (!x->SetCapacity(k)) return false;
        } else {
            // Going back to a plain trail frees the array and clears its pointer, capacity, head
            // and count together, so nothing still refers to the freed nodes.
            std::free(x->Nodes);
            x->Nodes = nullptr;
            x->Capacity = x->Head = x->Count = 0;
        }
    }
    x->Visible = BlendFlag(x->Visible, r.U8(), f);
    x->Texture = int32_t(r.U32());
    x->AniKind = int32_t(r.U32());
    x->Blend = int32_t(r.U32());
    x->Radius = Blend(x->Radius, r.F32(), f);
    x->Start = BlendVector(x->Start, r.Vector(), f);
    x->End = BlendVector(x->End, r.Vector(), f);
    x->AniRate = r.F32();
    BlendColourFrom(r, x->ColorA, f);
    BlendColourFrom(r, x->ColorB, f);
    x->EndRadius = r.F32();
    for (float& t : x->TexCoords) t = Blend(t, r.F32(), f);
    // With k at 0 the record has no node part, and reading on would run past the payload.
    if (k == 0) return r.Ok();
    x->NodeVelocity = BlendVector(x->NodeVelocity, r.Vector(), f);
    x->Period = Blend(x->Period, r.F32(), f);
    x->Timer = Blend(x->Timer, r.F32(), f);
    x->CrossSection = r.U8();
    x->Ending = r.U8();
    const int32_t head = int32_t(r.U32()), count = int32_t(r.U32());
    // The ring's head and fill must lie inside it.
    x->Head = head >= 0 && head < k ? head : 0;
    // The count may equal k, a full ring, while the head must stay below it. With k = 8, a head of
    // 8 becomes 0, a count of 8 stays and a count of 9 becomes 0.
    x->Count = count >= 0 && count <= k ? count : 0;
    for (float* v : {&x->NodeAttack, &x->NodeSustain, &x->NodeDecay, &x->NodeLife, &x->TexScale, &x->AniTime}) *v = r.F32();
    for (int i = 0; i < k; ++i) {
        TrailNode& n = x->Nodes[i];
        // Each node blends with what the same slot held before, so the result depends on the
        // recorder and the player using the same slot order.
        n.Position = BlendVector(n.Position, r.Vector(), f);
        n.Velocity = BlendVector(n.Velocity, r.Vector(), f);
        for (float* v : {&n.Distance, &n.StartRadius, &n.EndRadius}) *v = Blend(*v, r.F32(), f);
        BlendColourFrom(r, n.ColorA, f);
        BlendColourFrom(r, n.ColorB, f);
        for (float* v : {&n.WidthFactor, &n.TexCoord, &n.Age, &n.Weight, &n.Radius}) *v = Blend(*v, r.F32(), f);
    }
    return r.Ok();
}

// Plays a shield through the one its ship carries, not a separate entity. The ship must already be
// known to the movie, and the object becomes its child through LinkParent.
bool TMovObj::ReadShield(const movie::ObjectRecord& rec) {
    TMovie* m = Movie;
    const float f = m->BlendFactor;
    TMovObj* p = m->FindObject(rec.ShieldShipId);
    if (!p || !p->Ship) {
        LogPrint("Engine movie %s: shield %08x names no ship %08x", m->FileName.c_str(), Id, rec.ShieldShipId);
        return false;
    }
    if (!LinkParent(rec.ShieldShipId)) return false;
    TShip* ship = p->Ship;
    // The object plays the shield of the ship its record names: one that
    // moved to another ship lets the old one go.
    if (Entity && Entity != ship->Shield) ReleaseThing();
    if (!Entity) {
        // A shield the ship already has is taken over; only a ship without one gets a new one.
        if (!ship->Shield && !ship->CreateShieldBubble(0)) return false;
        Entity = ship->Shield;
        if (!Entity) return false;
        // A ship has one shield. A shield made anew while recording comes
        // under a new id while the old id still holds it (the old object
        // goes at the end of the frame): the new object takes it over.
        for (TMovObj* o : m->Objects)
            if (o != this && o->Kind == mokShield && o->Entity == Entity) o->Entity = nullptr;
        // From here on ReleaseThing deletes the shield, which is why no other shield object may
        // still point at it.
        Owned = true;
    }
    auto* x = static_cast<SShield*>(Entity);
    // The offset is 12 here, not 8: after the id and kind, the record has the 32-bit ship id,
    // which is already decoded into ShieldShipId.
    movie::ByteReader r(rec.Payload.data(), rec.Payload.size(), rec.Offset + 12);
    x->World = BlendMatrix(x->World, r.Matrix(), f);
    x->WorldPos = Translation(x->World);
    // The inverse must be worked out again after each blend, or it would belong to the shield's
    // former placement.
    x->WorldToShield = InverseMatrix(x->World);
    x->Fade = Blend(x->Fade, r.F32(), f);
    x->Shown = r.U8();
    x->Flash = Blend(x->Flash, r.F32(), f);
    // The hit counts as recorded; the slots read below give them again.
    (void)r.U32();
    (void)r.U32();
    // The hit slots are cleared, then read.
    ShieldHit before[kShieldHits];
    // The old slots are saved before they are cleared, since the ages below blend from them.
    // Clearing them all also means that slots not reached after a fault are left empty rather than
    // stale.
    for (int i = 0; i < kShieldHits; ++i) {
        before[i] = x->Hits[i];
        x->Hits[i] = ShieldHit{};
    }
    for (int i = 0; i < kShieldHits && r.Ok(); ++i) {
        ShieldHit& h = x->Hits[i];
        // An empty slot has just this one byte in the file, so nothing more may be read for it.
        if (!r.U8()) continue;
        h.Used = 1;
        h.Layer = int32_t(r.U32());
        h.StartFrame = int32_t(r.U32());
        h.Orientation = r.Matrix();
        r.Colour(h.Colour);
        h.Strength = r.F32();
        h.Duration = r.F32();
        // A hit new to its slot blends from zero, not from what an earlier, finished hit left
        // behind. The animation time follows the same rule.
        h.Age = Blend(before[i].Used ? before[i].Age : 0.0f, r.F32(), f);
        h.AnimTime = Blend(before[i].Used ? before[i].AnimTime : 0.0f, r.F32(), f);
    }
    // The shield counts its hits as it adds and clears them: the counts
    // follow the slots, whatever the file says.
    x->UsedHits = x->StrongHits = 0;
    // With three used slots, one of them at strength 0, UsedHits becomes 3 and StrongHits 2.
    for (const ShieldHit& h : x->Hits) {
        x->UsedHits += h.Used ? 1 : 0;
        x->StrongHits += h.Used && h.Strength > 0 ? 1 : 0;
    }
    return r.Ok();
}

bool TMovObj::ReadDistortion(const movie::ObjectRecord& rec) {
    TMovie* m = Movie;
    const float f = m->BlendFactor;
    movie::ByteReader r(rec.Payload.data(), rec.Payload.size(), rec.Offset + 8);
    // The type picks the class at creation and is not looked at again for an existing distortion.
    // A value other than the two known types creates nothing, and the record fails.
    const uint32_t type = r.U32();
    if (!Entity) {
        if (!m->Scene) return false;
        SDistortion* d = nullptr;
        if (type == uint32_t(ENT_PLANARDIST)) {
            auto* p = new SPlanarDist();
            // A distortion whose Init fails is deleted here, because nothing else refers to it
            // yet.
            if (p->Init(m->Scene)) d = p; else delete p;
        } else if (type == uint32_t(ENT_SPHEREDIST)) {
            auto* s = new SSphereDist();
            if (s->Init(m->Scene)) d = s; else delete s;
        }
        if (!d) return false;
        Entity = d;
        Owned = true;
    }
    auto* x = static_cast<SDistortion*>(Entity);
    const Vector3 p = BlendVector(x->WorldPos, r.Vector(), f);
    // The matrix is a pure translation, and the local one equals the world one because the
    // distortion is created without a parent.
    x->Local = x->World = TranslationMatrixFromVector(p);
    x->WorldPos = p;
    x->Size = Blend(x->Size, r.F32(), f);
    x->Strength = Blend(x->Strength, r.F32(), f);
    return r.Ok();
}

// Lets go of whatever scene thing the object stands for. While recording, the object only points
// at things that belong to the scene, as CollectFlareSet sets them without Owned, so they are
// forgotten but not destroyed.
void TMovObj::ReleaseThing() {
    if (Owned) {
        if (Entity) {
            // An effect is counted by reference: it is stopped and the reference ReadEffect added
            // is given back. Other owned entities are deleted outright.
            if (Kind == mokEffect) {
                auto* e = static_cast<SEfx*>(Entity);
                e->Stop();
                e->Release();
            } else {
                delete Entity;
            }
        }
        // These three belong to a flare set's lists and are let go through their own Release, not
        // deleted here.
        if (Flare) Flare->Release();
        if (Ani) Ani->Release();
        if (Trail) Trail->Release();
    }
    // The pointers are cleared whether or not the things were owned, so a second call releases
    // nothing twice and the Read methods see that they must make the thing anew.
    Entity = nullptr;
    Flare = nullptr;
    Ani = nullptr;
    Trail = nullptr;
}
