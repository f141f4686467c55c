// Dialog definitions (universe data files and mods) and the DIALOGS block
// of a save game (shareable) from outside: the input is read as a data file
// whose DIALOG blocks define dialogs and whose DIALOGS blocks load the
// queue, with the definitions emptied before each run. The loaded queue is
// then run for a while, answered and written. Input errors leave through
// the hook instead of ending the run; anything else (a crash, a sanitizer
// report, a hang) is a fault.
#include <cstdint>
#include <string>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/dialogs/cdialogs.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cDialogManager* manager = [] {
        SetInputErrorHook(Throw);
        return new cDialogManager();
    }();
    manager->Reset();
    ClearDialogDefinitions();
    CVReader r;
    if (!r.OpenMemory("dialogs.ini", data, size)) return 0;
    try {
        char tok[TOKEN_BUFFER_SIZE];
        for (;;) {
            const TokenKind k = r.NextToken(tok);
            if (k == TOKEN_END) break;
            if (k != TOKEN_IDENTIFIER) continue;
            if (std::string(tok) == "DIALOG")
                cDialogManager::LoadDefinitions(&r);
            else if (std::string(tok) == "DIALOGS")
                manager->LoadState(&r);
        }
    } catch (const InputErrorSeen&) {
    }
    for (int i = 0; i < 8; ++i) {
        manager->Tick(0.75f);
        if (i == 3) manager->ChooseOption(i);
    }
    CVFile out;
    if (out.OpenOut("/dev/null", nullptr, false, false)) manager->SaveState(&out, "\t");
    return 0;
}
