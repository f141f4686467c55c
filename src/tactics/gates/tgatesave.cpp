// The gates' saved form and network record: the TGATE block in its full
// form (the universe object's id and the gate's variables) and its short
// form (the gate's own id, empty body), its reader, and record 1222 that
// tells clients a pipe pulled a ship.
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/scriptfiles.h"
#include "script/scriptio.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "universe/uentity.h"
#include "universe/ukeywords.h"
#include "universe/ulocation.h"

// ---------------------------------------------------------------- TGATE

void TGate::Load(CVReader* reader) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = reader->NextToken(tok);
        // Running out of input ends the body just as END does, so the caller gets control back
        // either way.
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) reader->InputError("Not an identifier");
        if (KeyIs(tok, "END")) return;
        // VARS is the one sub-block allowed; the loop accepts several in a row, all read into the
        // same variable pool.
        if (!KeyIs(tok, "VARS")) reader->InputError("Invalid keyword");
        CVReaderScript sr(reader, false);
        Vars::Load(sr);
    }
}

// With nothing between the head and END, Load returns at its first token and leaves the gate's
// variables as they were.
void TGate::WriteBlock(CVFile* file, const std::string& indent) {
    file->WriteFormatted("\n%sTGATE 0x%08X\n", indent.c_str(), unsigned(GetID()));
    file->WriteFormatted("%sEND\n", indent.c_str());
}

// Writing the universe object's id lets ReadGateBlock find the gate, or build it when the scene
// lists none for that object yet.
void WriteGateBlockFull(TGate* gate, CVFile* file, const std::string& indent) {
    UEntity* object = gate->GetUniverseObject();
    file->WriteFormatted("\n%sTGATE 0x%08X\n", indent.c_str(),
                         unsigned(object ? object->GetID() : gate->GetID()));
    CVFileScriptWriter w(*file);
    // The block name has to match the keyword TGate::Load accepts.
    gate->SaveBlock(w, indent + "\t", "VARS");
    file->WriteFormatted("%sEND\n", indent.c_str());
}

TGate* ReadGateBlock(TScene* scene, CVReader* reader, uint32_t id) {
    // Ids below kVarsIdBase are not looked up and end in the "Gate not found" error.
    Vars* named = id >= kVarsIdBase ? Vars::FromBits(id) : nullptr;
    TGate* gate = named ? named->AsTGate() : nullptr;
    if (!gate && named) {
        UEntity* object = named->GetUniverseObject();
        // Searching the listed gates first keeps a universe gate from getting a second TGate.
        gate = FindGateOf(scene, object);
        // The kind test is what makes the static_cast below valid.
        if (!gate && object && object->IsKindOf(kUQuarnGate)) {
            gate = new TGate();
            const bool made = gate->Init(scene, gkUniverseGate, static_cast<UQuarnGate*>(object));
            QASSERT_AT(made, "(G = new TGate)->Init(this, 0, (UQuarnGate*)V->GetEntity())", __FILE__,
                       __LINE__);
            const bool ready = gate->MakeReady();
            QASSERT_AT(ready, "G->MakeReady()", __FILE__, __LINE__);
        }
    }
    if (!gate) reader->InputError("Gate not found");
    gate->Load(reader);
    return gate;
}

// ---------------------------------------------------------------- record 1222

namespace {

// Stores the low byte first whatever the machine's own order: 0x11223344 becomes 44 33 22 11.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutF(uint8_t* p, float f) {
    uint32_t v;
    // The float travels bit for bit; memcpy reads its bits without breaking the aliasing rules.
    std::memcpy(&v, &f, 4);
    Put32(p, v);
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

void FormationJumpState(const TFormation* f, uint8_t out[kFormationJumpStateSize]) {
    // Clearing comes before the null test, so a missing formation still yields 24 defined bytes,
    // all zero.
    std::memset(out, 0, kFormationJumpStateSize);
    if (!f) return;
    Put32(out, uint32_t(f->Kind));
    PutF(out + 4, f->Speed);
    PutF(out + 8, f->Destination.x);
    PutF(out + 12, f->Destination.y);
    PutF(out + 16, f->Destination.z);
    out[20] = f->Leaving, out[21] = f->HasDestination, out[22] = f->Started, out[23] = f->Temporary;
}

std::array<uint8_t, kPipeShipMessageSize> BuildPipeShipMessage(const PipeShipMessage& m) {
    // The record is 2 + 2 + 2 + 24 = 30 bytes. 1222 is 0x04C6, so it starts with C6 04.
    std::array<uint8_t, kPipeShipMessageSize> b{};
    Put16(b.data(), kPipeShipMessageId);
    Put16(b.data() + 2, m.ShipId);
    Put16(b.data() + 4, m.GateId);
    std::memcpy(b.data() + 6, m.JumpState, kFormationJumpStateSize);
    return b;
}

bool ParsePipeShipMessage(const uint8_t* data, size_t size, PipeShipMessage* m) {
    // The size is tested before Get16 touches the data, so a short buffer is not read past its
    // end. On refusal the message stays unchanged.
    if (!data || size != kPipeShipMessageSize || Get16(data) != kPipeShipMessageId) return false;
    m->ShipId = Get16(data + 2);
    m->GateId = Get16(data + 4);
    std::memcpy(m->JumpState, data + 6, kFormationJumpStateSize);
    return true;
}
