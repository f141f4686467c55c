// Particle definition files from outside: the reader, then a few steps of
// the particle system over every definition that was read. Input errors
// leave through the hook instead of ending the run; a duplicate name is
// refused by the registry; anything else (a crash, a sanitizer report, a
// hang) is a fault.
#include <cstdint>
#include <string>

#include "basic/files/vreader.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

// "e." references of a root particle (one without an emitting particle)
// are an assertion by design; such definitions are not run.
template <class Base>
bool Refers(const Base& b) {
    return b.Ref.Kind != VREF_NONE && b.Ref.Kind != VREF_SELF;
}
template <class Expr>
bool Refers(const Expr& x, int) {
    bool r = Refers(x.Base);
    for (const auto& e : x.Effectors) r |= Refers(e.A) || Refers(e.B);
    return r;
}
bool RefersToEmitter(const cParticleDesc& d) {
    bool r = Refers(d.Position, 0) || Refers(d.Velocity, 0);
    for (const cPartColors* c : {&d.Flare.Colors, &d.Strip.Colors, &d.Snake.Colors})
        r |= Refers(c->Color, 0) || Refers(c->ColorB, 0);
    for (const cParticleExpr* x :
         {&d.Flare.Size, &d.Flare.Pulse, &d.Sequence.Size, &d.Sequence.Rotation, &d.Sequence.HeightF,
          &d.Sequence.Alpha, &d.Strip.Radius, &d.Strip.Pulse, &d.Snake.StartRadius, &d.Snake.EndRadius})
        r |= Refers(*x, 0);
    for (const cParticleVectorExpr* x :
         {&d.Sequence.Color, &d.Strip.EndPosition, &d.Strip.EndVelocity, &d.Snake.NodeVelocity})
        r |= Refers(*x, 0);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        SetInputErrorHook(Throw);
        return true;
    }();
    (void)ready;
    cParticleSystem::CreateEmpty();
    CVReader r;
    if (r.OpenMemory("fuzz.prt", data, size)) {
        try {
            ReadParticleFile(&r, *cParticleSystem::Instance);
        } catch (const InputErrorSeen&) {
        }
    }
    // Step what was read, emitters and their children included.
    DFlareSet set;
    set.Init(nullptr);
    for (const char* name : {"", "a", "b"}) {
        const cParticleDesc* d = GetParticleDesc(name);
        if (d && !RefersToEmitter(*d)) cParticle::Create(&set, d);
    }
    for (int i = 0; i < 4; ++i) cParticleSystem::Instance->Update(0.1f);
    cParticleSystem::Destroy();
    return 0;
}
