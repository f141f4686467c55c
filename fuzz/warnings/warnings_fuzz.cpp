// WARNING records from outside (universe data files and mods): the
// universe's section reader over the input, with the warning table and the
// named constants emptied before each run, while the universe loads (so
// that names become constants). Input errors leave through the hook
// instead of ending the run; anything else (a crash, a sanitizer report, a
// hang) is a fault.
#include <cstdint>

#include "basic/files/consts.h"
#include "basic/files/vreader.h"
#include "universe/uuniverse.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UUniverse* universe = [] {
        SetInputErrorHook(Throw);
        return new UUniverse();
    }();
    for (WarningRecord& w : universe->Warnings) w.Reset();
    ClearConstants();
    CVReader r;
    if (!r.OpenMemory("warnings.ini", data, size)) return 0;
    universe->LoadingData = true;
    try {
        // Only WARNING blocks: other sections belong to other targets.
        char tok[TOKEN_BUFFER_SIZE];
        for (;;) {
            TokenKind k = r.NextToken(tok);
            if (k == TOKEN_END) break;
            if (k != TOKEN_IDENTIFIER) continue;
            int64_t id = 0;
            if (!r.ReadIntegerIn(0, kWarningCount - 1, &id)) continue;
            WarningRecord& w = universe->Warnings[id];
            w.Reset();
            w.ID = static_cast<int32_t>(id);
            ReadWarning(&w, &r);
        }
    } catch (const InputErrorSeen&) {
    }
    universe->LoadingData = false;
    return 0;
}
