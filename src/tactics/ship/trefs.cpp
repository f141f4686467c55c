// Readers of saved object references and the TIMER block.
#include "tactics/ship/trefs.h"

#include "basic/files/vreader.h"
#include "script/scriptfiles.h"
#include "script/vars.h"
#include "tactics/devices/tdevice.h"
#include "tactics/shipmotion/tengine.h"

namespace {

// The object the next id names; null for 0 (the caller decides whether
// that is allowed).
Vars* ReadRef(CVReader* r) {
    const uint32_t id = ReadObjectId(r);
    if (id == 0) return nullptr;
    Vars* object = id >= kVarsIdBase ? Vars::FromBits(id) : nullptr;
    if (!object) r->InputError("Object not found");
    return object;
}

template <class T>
T* ReadKind(CVReader* r, T* (Vars::*as)(), const char* notKind) {
    Vars* object = ReadRef(r);
    if (!object) return nullptr;
    T* t = (object->*as)();
    if (!t) r->InputError("%s", notKind);
    return t;
}

}  // namespace

uint32_t ReadObjectId(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (k != TOKEN_INTEGER) r->InputError("Not an integer");
    int32_t value = 0;
    if (!IntegerTokenValue(tok, &value)) r->InputError("Value out of range");
    return static_cast<uint32_t>(value);  // hexadecimal ids read as negative numbers
}

Vars* ReadObjectRef(CVReader* reader, bool allowNone) {
    Vars* object = ReadRef(reader);
    if (!object && !allowNone) reader->InputError("No object");
    return object;
}

TWeapon* ReadWeaponRef(CVReader* reader) { return ReadKind(reader, &Vars::AsTWeapon, "Not a weapon"); }
TGate* ReadGateRef(CVReader* reader) { return ReadKind(reader, &Vars::AsTGate, "Not a gate"); }
TEngine* ReadEngineRef(CVReader* reader) { return ReadKind(reader, &Vars::AsTEngine, "Not an engine"); }
TDevice* ReadDeviceRef(CVReader* reader) { return ReadKind(reader, &Vars::AsTDevice, "Not a device"); }

// The block is the script engine's own saved timer text, written and read
// through the file layer.
void WriteTimer(const ScriptTimer& timer, CVFile* file, const std::string& indent) {
    CVFileScriptWriter w(*file);
    timer.Save(w, indent);
}

bool ReadTimer(ScriptTimer* timer, CVReader* reader) {
    CVReaderScript r(reader, false);
    return timer->Load(r);
}
