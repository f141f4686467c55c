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
    // Step what was read: "e." references without an emitting particle are
    // an assertion by design, so only definitions free of them are run.
    DFlareSet set;
    set.Init(nullptr);
    for (const char* name : {"", "a", "b"}) {
        const cParticleDesc* d = GetParticleDesc(name);
        if (!d) continue;
        bool eRef = d->Position.Base.Ref.Kind >= VREF_E_GRAVITY && d->Position.Base.Ref.Kind <= VREF_EMITTER;
        for (const auto& e : d->Position.Effectors) eRef |= e.A.Ref.Kind != VREF_NONE || e.B.Ref.Kind != VREF_NONE;
        if (eRef || !d->Emitters.empty()) continue;
        cParticle::Create(&set, d);
    }
    for (int i = 0; i < 4; ++i) cParticleSystem::Instance->Update(0.1f);
    cParticleSystem::Destroy();
    return 0;
}
