// The ship groups' block of a saved battle from outside (save files): the
// bytes are a TGROUP block after its keyword (race, index, then the body).
// The group is made in a battle scene without ships, so every member
// reference names nothing or something that is not a ship. Input errors
// leave through the hook instead of ending the run; anything else (a
// crash, a sanitizer report, a hang) is a fault. Variable blocks that bind
// an id are left to the pools' own target: a chosen id may clash with a
// live object, which is a fatal error by design.
#include <cstdint>
#include <string_view>

#include "basic/files/vreader.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tscene.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TScene* scene = [] {
        SetInputErrorHook(Throw);
        return new TScene();
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find("VarsID") != std::string_view::npos || text.find("varsid") != std::string_view::npos) return 0;
    CVReader r;
    if (!r.OpenMemory("tgroup.sav", data, size)) return 0;
    try {
        ReadGroupBlock(scene, &r);
    } catch (const InputErrorSeen&) {
    }
    DeleteSceneGroups(scene);
    return 0;
}
