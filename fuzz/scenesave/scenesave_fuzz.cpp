// The battle scene's block of a saved game from outside (save files): the
// bytes are the block's body after "TSCENE". The scene is built without a
// universe, ships or effects, so every reference names nothing or an
// object of another kind. Input errors leave through the hook instead of
// ending the run; anything else (a crash, a sanitizer report, a hang) is a
// fault. Blocks whose making needs the universe (race AIs, shots, swarms)
// end in fatal assertions by design when it is missing, and variable
// blocks that bind an id may clash with a live object (fatal by design):
// those inputs are left to the owners' own targets.
#include <cstdint>
#include <string_view>

#include "basic/files/vreader.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/ttraffic.h"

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
    static TScene* scene = [] {
        SetInputErrorHook(Throw);
        return new TScene();
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view word : {"varsid", "tairace", "tshot", "mechalegion"})
        if (Mentions(text, word)) return 0;
    CVReader r;
    if (!r.OpenMemory("scene.sav", data, size)) return 0;
    try {
        scene->ReadState(&r);
    } catch (const InputErrorSeen&) {
    }
    DeleteSceneGroups(scene);
    while (!scene->Traffic.empty()) delete scene->Traffic.back();
    while (!scene->LRFleets.empty()) delete scene->LRFleets.back();
    return 0;
}
