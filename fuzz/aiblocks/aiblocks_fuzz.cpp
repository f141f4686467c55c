// The battle AI's blocks of a saved battle from outside (save files): the
// first byte chooses the reader ('R': a TAIRACE body, 'U': a TAIUNIT body
// of a unit with a decision maker, anything else: an EVENTS body), the rest
// is the block. The race AI, unit and decision maker stand alone (no
// scene), so every object reference names nothing. Input errors leave
// through the hook instead of ending the run; anything else (a crash, a
// sanitizer report, a hang) is a fault. Variable blocks that bind an id
// are left to the pools' own target: a chosen id may clash with a live
// object, which is a fatal error by design.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "basic/files/vreader.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/taievents.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool hooked = [] {
        SetInputErrorHook(Throw);
        return true;
    }();
    (void)hooked;
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (text.find("VarsID") != std::string_view::npos || text.find("varsid") != std::string_view::npos) return 0;
    CVReader r;
    if (!r.OpenMemory("ai.sav", data + 1, size - 1)) return 0;
    auto* race = new TAIRace();
    race->Init(nullptr, 1, nullptr);
    auto* unit = new TAIUnit();
    unit->Events = new TAIEventSet();
    unit->DecMaker = new TAIDecMaker();
    unit->DecMaker->Unit = unit;
    try {
        if (data[0] == 'R')
            race->ReadState(&r);
        else if (data[0] == 'U')
            unit->ReadState(&r);
        else
            unit->Events->Read(&r);
    } catch (const InputErrorSeen&) {
    }
    delete unit;
    delete race;
    return 0;
}
