// The weapons' blocks of a saved battle from outside (save files): the
// first byte chooses the reader ('W': a weapon's TWEAPON keywords inside
// its TDEVICE block, anything else: a TSHOT block), the rest is the block.
// A weapon and a shot stand alone (no ship, no battle); references may
// name the weapon itself. Input errors leave through the hook instead of
// ending the run; anything else (a crash, a sanitizer report, a hang) is a
// fault.
#include <cstdint>

#include "basic/files/vreader.h"
#include "tactics/weapons/tweapon.h"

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
    const bool weaponBlock = data[0] == 'W';
    CVReader r;
    if (!r.OpenMemory(weaponBlock ? "tweapon.sav" : "tshot.sav", data + 1, size - 1)) return 0;
    auto* weapon = new TWeapon();
    auto* shot = new TShot();
    try {
        if (weaponBlock) weapon->LoadState(&r);
        else shot->ReadState(&r);
    } catch (const InputErrorSeen&) {
    }
    delete shot;
    delete weapon;
    return 0;
}
