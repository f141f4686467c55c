// The gate block of a saved battle from outside (save files): a whole
// TGATE block, head and body. The first byte chooses what the head's id
// names: 'G' the one gate that exists (a gate standing alone, without a
// scene), anything else the id as written (which names nothing here, so
// the block must end in "Gate not found"). Input errors leave through the
// hook instead of ending the run; anything else (a crash, a sanitizer
// report, a hang) is a fault. Variable blocks that bind an id are left to
// the pools' own target: a chosen id may clash with a live object, which
// is a fatal error by design.
#include <cstdint>
#include <string_view>

#include "basic/files/vreader.h"
#include "tactics/gates/tgate.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

bool Mentions(std::string_view text, std::string_view word) {
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && (text[i + k] | 0x20) == (word[k] | 0x20)) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool hooked = [] {
        SetInputErrorHook(Throw);
        return true;
    }();
    (void)hooked;
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (Mentions(text, "varsid")) return 0;
    CVReader r;
    if (!r.OpenMemory("gate.sav", data + 1, size - 1)) return 0;
    auto* gate = new TGate();
    try {
        char tok[TOKEN_BUFFER_SIZE];
        if (r.NextToken(tok) == TOKEN_IDENTIFIER && std::string_view(tok) == "TGATE" &&
            r.NextToken(tok) == TOKEN_INTEGER) {
            int32_t id = 0;
            if (IntegerTokenValue(tok, &id))
                ReadGateBlock(nullptr, &r, data[0] == 'G' ? gate->GetID() : uint32_t(id));
        }
    } catch (const InputErrorSeen&) {
    }
    delete gate;
    return 0;
}
