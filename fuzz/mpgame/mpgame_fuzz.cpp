// Multiplayer game files from outside: the "MULTIPLAYER" block with its
// teams and lists, read against a small universe of ship and device types,
// then packed as the settings block. Input errors leave through the hook
// instead of ending the run; anything else (a crash, a sanitizer report, a
// hang) is a fault.
#include <cstdint>
#include <memory>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "net/mpgame.h"
#include "universe/uuniverse.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

void Setup() {
    static bool done = [] {
        LogEnable(false);
        SetInputErrorHook(Throw);
        auto* u = new UUniverse;  // kept for the run
        for (int i = 1; i <= 3; ++i) {
            u->ShipClasses[i].ID = i;
            u->ShipClasses[i].Civilization = i - 2;
            u->ShipTypes[i].ID = i;
            u->ShipTypes[i].Class = &u->ShipClasses[i];
        }
        for (int i = 1; i <= 9; ++i) {
            u->DeviceTypes[i].ID = i;
            u->DeviceTypes[i].Civilization = i % 3 - 1;
        }
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    CVReader r;
    r.OpenMemory("fuzz.mpgame", data, size);
    auto entry = std::make_unique<MPGameEntry>();
    try {
        entry->Read(&r);
    } catch (const InputErrorSeen&) {
        return 0;
    }
    std::vector<uint8_t> block(kMPGameSettingsSize);
    entry->Settings.Pack(block.data());
    MPGameSettings back;
    back.Unpack(block.data());
    return 0;
}
