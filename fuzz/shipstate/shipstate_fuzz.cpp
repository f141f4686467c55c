// The battle ship's blocks of a saved battle from outside (save files): the
// bytes are the body of a TSHIP block (after "TSHIP" and the id), read into
// a ship standing alone (no battle, no devices), so references name the
// ship itself or nothing. Input errors leave through the hook instead of
// ending the run; anything else (a crash, a sanitizer report, a hang) is a
// fault. Left out: variable blocks that bind an id (a chosen id may clash
// with a live object, a fatal error by design), the order lines (the
// orders' own target covers them; an order needs a battle).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "basic/files/vreader.h"
#include "tactics/ship/tship.h"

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
    std::string lower(reinterpret_cast<const char*>(data), size);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* skipped : {"varsid", "order", "playercommand"})
        if (lower.find(skipped) != std::string::npos) return 0;
    CVReader r;
    if (!r.OpenMemory("tship.sav", data, size)) return 0;
    auto* ship = new TShip();
    try {
        ship->ReadState(&r);
    } catch (const InputErrorSeen&) {
    }
    delete ship;
    return 0;
}
