// The world view's block of a saved game (GVSPACE) from outside (saves are
// files a player can swap or damage): the block reader over the input, on
// a world view whose scenes draw nothing and a small universe tree of a
// system (object id 0xF0000001), a location in it (0xF0000002) and a plain
// entity (0xF0000003), with a mission active. Input errors leave through
// the hook instead of ending the run; anything else (a crash, a sanitizer
// report, an assertion, a hang) is a fault.
#include <cstdint>

#include "basic/files/vreader.h"
#include "game/worldview/gvspace.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/usystem.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

template <class T>
T* Make(UEntity* parent, const char* name, uint32_t id) {
    auto* e = new T;
    e->Init();
    e->SetName(name);
    if (parent) e->SetParent(parent, 0);
    e->SetID(id);
    return e;
}

GVSpace* World() {
    static GVSpace* view = [] {
        SetInputErrorHook(Throw);
        // The galaxy and the system are the stand-ins; the battle is quiet.
        SceneMakers().Battle = [](const GVBattleSetup&) { return static_cast<GVBattleScene*>(new GVQuietBattle); };
        // Kept for the life of the run.
        static UEntity* system = Make<USystem>(nullptr, "Sys", 1);
        static UEntity* location = Make<ULocation>(system, "Loc", 2);
        static UEntity* plain = Make<UEntity>(nullptr, "Plain", 3);
        (void)location, (void)plain;
        ActMission = new UMission(1);
        auto* v = new GVSpace;
        v->Init();
        return v;
    }();
    return view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GVSpace* view = World();
    CVReader r;
    if (!r.OpenMemory("save.sav", data, size)) return 0;
    view->PrepareLoad();
    try {
        view->LoadSection(&r);
    } catch (const InputErrorSeen&) {
    }
    return 0;
}
