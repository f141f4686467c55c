// The traffic and long-range fleet blocks of a saved battle from outside
// (save files): the bytes are "TTRAFFIC" or "TLRFLEET" and the block's
// body. The objects are made in a battle scene without ships or effects,
// so every ship reference names nothing or something that is not a ship.
// Input errors leave through the hook instead of ending the run; anything
// else (a crash, a sanitizer report, a hang) is a fault. Variable blocks
// that bind an id are left to the pools' own target: a chosen id may clash
// with a live object, which is a fatal error by design.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "basic/files/vreader.h"
#include "script/scriptio.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/ttraffic.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TScene* scene = [] {
        SetInputErrorHook(Throw);
        return new TScene();
    }();
    std::string lower(reinterpret_cast<const char*>(data), size);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("varsid") != std::string::npos) return 0;
    CVReader r;
    if (!r.OpenMemory("traffic.sav", data, size)) return 0;
    try {
        char kw[TOKEN_BUFFER_SIZE];
        if (r.NextToken(kw) == TOKEN_IDENTIFIER) {
            if (ScriptStricmp(kw, "TTRAFFIC") == 0) ReadTrafficBlock(scene, &r);
            else if (ScriptStricmp(kw, "TLRFLEET") == 0) ReadLRFleetBlock(scene, &r);
        }
    } catch (const InputErrorSeen&) {
    }
    while (!scene->Traffic.empty()) delete scene->Traffic.back();
    while (!scene->LRFleets.empty()) delete scene->LRFleets.back();
    return 0;
}
