// The TUTORIAL block of a saved game (shareable) from outside: the input is
// read as the block after its keyword, with no game screen (an ACTUAL hint
// becomes the current hint), then the history is written again. Input
// errors leave through the hook instead of ending the run; anything else (a
// crash, a sanitizer report, a hang) is a fault.
#include <cstdint>
#include <string>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "screens/frame/gtutorialwnd.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooked = [] {
        SetInputErrorHook(Throw);
        return true;
    }();
    (void)hooked;
    ClearCurrentTutorial();
    CVReader r;
    if (!r.OpenMemory("game.sav", data, size)) return 0;
    try {
        LoadTutorialBlock(&r);
    } catch (const InputErrorSeen&) {
    }
    CVFile out;
    if (out.OpenOut("/dev/null", nullptr, false, false)) SaveTutorialBlock(&out, "\t");
    return 0;
}
