// Engine files from outside (rendering.ini, sound.ini, mod_ani.ini,
// efx.ini): the top-level reader with every block kind. Input errors leave
// through the hook instead of ending the run; anything else (a crash, a
// sanitizer report, a hang) is a fault.
#include <cstdint>

#include "basic/files/vreader.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DEfxBase* db = [] {
        SetInputErrorHook(Throw);
        cParticleSystem::CreateEmpty();
        return new DEfxBase();
    }();
    db->ApplyEffectDefaults();
    ResetAniTextures();
    CVReader r;
    if (!r.OpenMemory("efx.ini", data, size)) return 0;
    try {
        db->ReadBlocks(&r);
    } catch (const InputErrorSeen&) {
    }
    return 0;
}
