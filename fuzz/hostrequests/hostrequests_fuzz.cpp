// What a multiplayer host's players ask of its battle: the host's handling
// of the requests of the 3000 range (ApplyPlayerUnitRequest and all it
// hands on: navigation points, energy, motion, weapons, orders, devices)
// on the players' battle of the demo game (fuzzsupport::PlayerBattle,
// built anew for each input, the host's session end recording what the
// battle tells its clients). The first byte picks the sender (bit 0: Ann,
// record 0 of race 2, or Bob, record 1 of race 3) and how many steps of
// 1/20 s the battle plays after the requests (bits 1..3), so that what a
// request set in motion runs; the rest is the requests as a client's
// bundle carries them, each [length u8][record, its id first]. A request
// is refused with a log line or carried out; anything else (a crash, a
// sanitizer report, a fatal error, a hang) is a fault.
#include <cstdint>
#include <cstdlib>

#include "basic/core/error.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "playerbattle.h"
#include "tactics/orders/tcommand.h"
#include "tactics/ship/trequestdrop.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }
// A player's request never ends the host's program.
void Fatal(const char*) { std::abort(); }

fuzzsupport::PlayerBattle* Start() {
    LogEnable(false);
    SetInputErrorHook(Throw);
    SetFatalErrorHook(Fatal);
    auto* w = new fuzzsupport::PlayerBattle;
    if (!w->StartWithOrders(QUARN_GAME_DIR)) return nullptr;
    std::atexit(ReleaseCommands);  // as the game releases its orders at its end
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::PlayerBattle* world = Start();
    if (!world) __builtin_trap();
    if (size < 1) return 0;
    const int slot = data[0] & 1;
    const int race = world->link.PlayerRaceOfSlot(slot);
    const int steps = (data[0] >> 1) & 7;
    Rand15Seed(2029);
    world->link.host = true;
    auto scene = world->NewScene();
    if (!scene || !world->Populate(scene.get())) __builtin_trap();
    try {
        for (size_t at = 1; at < size;) {
            const size_t length = data[at++];
            if (length > size - at) break;
            RequestRefusalScope scope;
            ApplyPlayerUnitRequest(scene.get(), data + at, length, slot, race);
            at += length;
        }
        for (int i = 0; i < steps; ++i) scene->Process(0.05f);
    } catch (const InputErrorSeen&) {
    }
    world->link.appended.clear();
    world->End(scene);
    return 0;
}
