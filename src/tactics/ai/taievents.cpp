// The unit AI's condition events: rising edges, delivery and the EVENTS
// block.
#include "tactics/ai/taievents.h"

#include <cstring>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/vars.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tscene.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"

// Stores each counter low byte first by shifting, so the saved form doesn't depend on the host's
// byte order. The output needs 4 * n bytes; a counter of -2 becomes FE FF FF FF.
void AICountersToBytes(const int32_t* counters, int n, uint8_t* out) {
    for (int i = 0; i < n; ++i) {
        const uint32_t v = static_cast<uint32_t>(counters[i]);
        for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
    }
}

// Inverse of AICountersToBytes. Bytes are widened to unsigned before the shift, so a high byte of
// 0x80 or more never shifts into a sign bit.
void AIBytesToCounters(const uint8_t* bytes, int n, int32_t* out) {
    for (int i = 0; i < n; ++i) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
        out[i] = static_cast<int32_t>(v);
    }
}

// ---------------------------------------------------------------- event

TAIEvent::TAIEvent(const char* name, bool firstCycle, bool everyRace)
    : Name(name), FirstCycle(firstCycle), EveryRace(everyRace), Args(new VarTree) {}

// The event owns its argument tree, which lives as long as the event and is refilled between
// raises.
TAIEvent::~TAIEvent() { delete Args; }

bool TAIEvent::Trigger(int32_t) { return false; }
void TAIEvent::Read(CVReader*) {}
void TAIEvent::Write(CVFile*, const std::string&) const {}

TShip* TAIEvent::EventShip() const { return Unit ? Unit->Ship : nullptr; }

// Returns true only when the event was handed on. The order of the two tests matters: Trigger
// records the counter even in cycle 0, so a condition that already holds at the start is swallowed
// there and, while it keeps holding, stays silent in cycle 1 too.
bool TAIEvent::Raise() {
    // An event outside a set counts as being in cycle 0, so it can only be raised if FirstCycle is
    // set.
    const int32_t counter = Set ? Set->COCounter : 0;
    if (!Trigger(counter)) return false;
    if (counter == 0 && !FirstCycle) return false;
    TShip* ship = EventShip();
    TScene* scene = Unit ? Unit->Scene : nullptr;
    if (scene)
        scene->RaiseRaceEvent(ship, Args, Name, EventRace());
    else
        FireRaceEvent(ship, Args, Name, EventRace());
    return true;
}

// ---------------------------------------------------------------- simple kinds

bool TAIEvent_Simple::Trigger(int32_t counter) {
    // Fires only if the condition was not reported in the previous or the same cycle. With 5
    // stored, counter 6 gives 5 < 5 and stays quiet, while counter 7 gives 5 < 6 and fires. The
    // counter is stored either way, so a lasting condition fires once.
    const int32_t previous = LastTrue;
    LastTrue = counter;
    return previous < counter - 1;
}

void TAIEvent_Simple::Read(CVReader* reader) { LastTrue = reader->ReadInteger(); }

void TAIEvent_Simple::Write(CVFile* file, const std::string& indent) const {
    file->WriteFormatted("%s%s %d\n", indent.c_str(), Name, LastTrue);
}

// ---------------------------------------------------------------- device kinds

TAIEvent_DeviceDisabled::TAIEvent_DeviceDisabled(const char* name) : TAIEvent(name, false, true) {
    // With -2 even counter 0 tests as an edge (-2 < -1); -1 would not.
    for (int32_t& c : DeviceLastTrue) c = -2;
}

bool TAIEvent_DeviceDisabled::Trigger(int32_t counter) {
    // A device without a place of its own has no edge to test.
    if (DevicePlace < 0 || DevicePlace >= kPlaces) return false;
    // Each device place keeps its own edge, so one disabled device doesn't mute another.
    // BindDevice must have chosen the place first.
    int32_t& stored = DeviceLastTrue[DevicePlace];
    const int32_t previous = stored;
    stored = counter;
    return previous < counter - 1;
}

// The place is the device's position in its ship's list, so a stored counter belongs to the
// position, not to the device object. A null device or one not in the list gets -1, which Trigger
// rejects.
void TAIEvent_DeviceDisabled::BindDevice(TDevice* device) {
    DevicePlace = -1;
    float type = 0;
    if (device) {
        int place = 0;
        for (TDevice* d = device->Ship ? device->Ship->FirstDevice() : nullptr; d; d = d->Next, ++place)
            if (d == device) {
                DevicePlace = place;
                break;
            }
        device->GetVar("devtype", type);
    }
    Args->SetVar("device", Vars::IdOrZero(device));
    Args->SetVar("devtype", type);
}

void TAIEvent_DeviceDisabled::Read(CVReader* reader) {
    uint8_t bytes[kPlaces * 4] = {};
    reader->ReadHexBytes(bytes, sizeof bytes);
    AIBytesToCounters(bytes, kPlaces, DeviceLastTrue);
}

void TAIEvent_DeviceDisabled::Write(CVFile* file, const std::string& indent) const {
    uint8_t bytes[kPlaces * 4];
    AICountersToBytes(DeviceLastTrue, kPlaces, bytes);
    file->WriteFormatted("%s%s", indent.c_str(), Name);
    file->WriteHexBytes(bytes, sizeof bytes);
    file->WriteFormatted("\n");
}

// ---------------------------------------------------------------- set

TAIEventSet::TAIEventSet() {
    // Raise reads COCounter through this back pointer.
    for (TAIEvent* e : All) e->Set = this;
}

void TAIEventSet::Bind(int race, TAIUnit* unit) {
    for (TAIEvent* e : All) {
        e->Race = race;
        e->Unit = unit;
        e->Args->SetVar("race", static_cast<float>(race));
    }
}

// The argument is set before Raise because delivery passes on this same tree.
bool TAIEventSet::RaiseShipInRange(TShip* ship) {
    ShipInRange.Args->SetVar("shipinrange", Vars::IdOrZero(ship));
    return ShipInRange.Raise();
}

bool TAIEventSet::RaiseDeviceDisabled(TDevice* device) {
    DeviceDisabled.BindDevice(device);
    return DeviceDisabled.Raise();
}

bool TAIEventSet::RaiseDeviceDestroyed(TDevice* device) {
    DeviceDestroyed.BindDevice(device);
    return DeviceDestroyed.Raise();
}

// The kind is an index into All. Kinds other than the two device events return false without being
// raised.
bool TAIEventSet::RaiseDevice(int kind, TDevice* device) {
    if (kind >= 0 && kind < kEvents && All[kind] == &DeviceDisabled) return RaiseDeviceDisabled(device);
    if (kind >= 0 && kind < kEvents && All[kind] == &DeviceDestroyed) return RaiseDeviceDestroyed(device);
    return false;
}

TAIEvent* TAIEventSet::Find(const char* name) {
    for (TAIEvent* e : All)
        if (ScriptStricmp(e->Name, name) == 0) return e;
    return nullptr;
}

void TAIEventSet::Write(CVFile* file, const std::string& indent) const {
    const std::string inner = indent + "\t";
    file->WriteFormatted("\n%sEVENTS\n", indent.c_str());
    file->WriteFormatted("%sCOCounter %d\n", inner.c_str(), COCounter);
    for (const TAIEvent* e : All) e->Write(file, inner);
    file->WriteFormatted("%sEND\n", indent.c_str());
}

// Expects the EVENTS keyword to be consumed already, since it would be looked up as an event name
// here. Entries may come in any order, and events not listed keep their current counters.
void TAIEventSet::Read(CVReader* reader) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = reader->NextToken(tok);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) reader->InputError("Not an identifier");
        if (ScriptStricmp(tok, "END") == 0) break;
        if (ScriptStricmp(tok, "COCounter") == 0) {
            COCounter = reader->ReadInteger();
            continue;
        }
        TAIEvent* e = Find(tok);
        if (!e) reader->InputError("Invalid keyword");
        // The event must consume exactly its own data, as the next token is taken as a keyword.
        e->Read(reader);
    }
}
