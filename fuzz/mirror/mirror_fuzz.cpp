// What a multiplayer client's battle reads of the host's: the host's battle
// records, each checked by TMirror::Parse and applied by TMirror::Apply to
// a client's battle of the demo game (the location of
// fuzzsupport::PlayerBattle, empty until records make ships in it; built
// anew for each input, as a game's battle starts with a new mirror). The
// first byte gives how many steps of 1/20 s the client's battle plays
// after the records (bits 0..2), so that what they set in motion runs; the
// rest is the records as the host's bundles carry them, each
// [length u8][record, its id first]. A record is applied or dropped with a
// log line; anything else (a crash, a sanitizer report, a fatal error, a
// hang) is a fault.
#include <cstdint>
#include <cstdlib>

#include "basic/core/error.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "playerbattle.h"
#include "tactics/orders/tcommand.h"
#include "tactics/scene/tmirror.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }
// The host's records never end a client's program.
void Fatal(const char*) { std::abort(); }

fuzzsupport::PlayerBattle* Start() {
    LogEnable(false);
    SetInputErrorHook(Throw);
    SetFatalErrorHook(Fatal);
    auto* w = new fuzzsupport::PlayerBattle;
    if (!w->StartWithOrders(QUARN_GAME_DIR)) return nullptr;
    std::atexit(ReleaseCommands);  // as the game releases its orders at its end
    w->link.host = false;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::PlayerBattle* world = Start();
    if (!world) __builtin_trap();
    if (size < 1) return 0;
    const int steps = data[0] & 7;
    Rand15Seed(2029);
    auto scene = world->NewScene();
    if (!scene) __builtin_trap();
    try {
        TMirror mirror(scene.get());
        for (size_t at = 1; at < size;) {
            const size_t length = data[at++];
            if (length > size - at) break;
            // A record the client's check lets through is one the mirror
            // has a handler for.
            const bool parsed = TMirror::Parse(data + at, length);
            const TMirror::Result r = mirror.Apply(data + at, length);
            if (parsed && r == TMirror::Result::NotBuilt) __builtin_trap();
            at += length;
        }
        for (int i = 0; i < steps; ++i) scene->Process(0.05f);
    } catch (const InputErrorSeen&) {
    }
    world->link.sent.clear();
    world->End(scene);
    return 0;
}
