// The ship's TSHIP blocks of a saved battle: the variables block, the state
// block with its GUIDE, CLOSING, STATE and ERGSYS sub-blocks, the reader of
// either block, and the byte images of the steering field and the motion
// channels. Every read error is an input error naming the file and line.
#include "tactics/shipstate/tshipsave.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "engine/camera/camerarig.h"
#include "engine/camera/driftfield.h"
#include "engine/shields/sshield.h"
#include "script/scriptfiles.h"
#include "script/scriptio.h"
#include "script/vars.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tscene.h"
#include "tactics/shipmotion/tengine.h"
#include "tactics/ship/tlists.h"
#include "tactics/ship/trefs.h"
#include "tactics/ship/tship.h"
#include "universe/unpc.h"
#include "universe/uship.h"

namespace {

// Returns a temporary string. Its c_str() lasts to the end of the full expression, which is long
// enough for one WriteFormatted call but not for keeping the pointer.
std::string F(double v) { return SaveFloatText(v); }
// A null pointer becomes id 0, which a block can carry to say that there is no object.
uint32_t Id(const Vars* v) { return v ? v->GetID() : 0u; }
// Case doesn't matter, so two keywords of one block must not differ in case alone.
bool IsKeyword(const char* tok, const char* keyword) { return ScriptStricmp(tok, keyword) == 0; }

// The next keyword of a block; false at "END" or the end of the data.
bool NextKeyword(CVReader* r, char* tok) {
    // The END word is consumed here. When the reader of a nested block returns, the outer loop
    // therefore goes on with the keyword behind that block. After a true return, tok holds the
    // keyword.
    const TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) return false;
    if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
    return ScriptStricmp(tok, "END") != 0;
}

// ---------------------------------------------------------------- byte images

// Little-endian writer and reader of plain fields over a fixed buffer.
struct ByteOut {
    // The next byte to write. Nothing checks the end of the buffer, so the caller's array must be
    // at least as large as the sum of the fields put into it.
    uint8_t* p;
    void U32(uint32_t v) {
        // Shifting instead of copying memory gives the same byte order on any machine: 0x01020304
        // is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void Flt(float v) {
        uint32_t bits;
        // Copies the bit pattern, so negative zero and NaN values come back exactly as they were,
        // which a decimal text might not manage.
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Dbl(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        // The low half goes first, which keeps the eight bytes little-endian as a whole.
        U32(uint32_t(bits));
        U32(uint32_t(bits >> 32));
    }
    void Vec(const Vector3& v) { Flt(v.x), Flt(v.y), Flt(v.z); }
    // A flag takes four bytes in an image, not one; the size constants count on that.
    void Flag(bool b) { U32(b ? 1u : 0u); }
};

struct ByteIn {
    // The next byte to read. Reads must follow the order and width of the matching ByteOut calls,
    // because the image carries no names or lengths.
    const uint8_t* p;
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(*p++) << (8 * i);
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float Flt() {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double Dbl() {
        // The low half needs a statement of its own: the operands of | have no fixed order of
        // evaluation, so two U32() calls in one expression could swap the halves.
        const uint64_t lo = U32();
        const uint64_t bits = lo | uint64_t(U32()) << 32;
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    Vector3 Vec() {
        Vector3 v;
        // The comma operator runs from left to right, so the components are read in the order Vec
        // wrote them.
        v.x = Flt(), v.y = Flt(), v.z = Flt();
        return v;
    }
    // Any value but 0 is true, so a stored 2 reads as true and is written back as 1.
    bool Flag() { return U32() != 0; }
};

// Writes a byte image as " { .. }" and a line break.
void WriteBytes(CVFile* f, const char* indent, const char* keyword, const uint8_t* bytes, uint32_t count) {
    f->WriteFormatted("%s%s", indent, keyword);
    f->WriteHexBytes(bytes, count);
    f->WriteFormatted("\n");
}

// Byte images of plain float or double arrays (little-endian per element).
void Put(ByteOut& o, float v) { o.Flt(v); }
// The overloads let the array templates pick four or eight bytes by element type. An element type
// needs both a Put and a Get, or its arrays won't come back.
void Put(ByteOut& o, double v) { o.Dbl(v); }
void Get(ByteIn& i, float& v) { v = i.Flt(); }
void Get(ByteIn& i, double& v) { v = i.Dbl(); }

// The buffer is sized from the element type and count, so changing an array's length or type also
// changes the saved image. Eight floats, for example, take 32 bytes.
template <class T, size_t N>
void WriteArray(CVFile* f, const char* indent, const char* keyword, const T (&values)[N]) {
    uint8_t bytes[N * sizeof(T)];
    ByteOut o{bytes};
    for (T v : values) Put(o, v);
    WriteBytes(f, indent, keyword, bytes, sizeof bytes);
}
template <class T, size_t N>
void ReadArray(CVReader* r, T (&values)[N]) {
    uint8_t bytes[N * sizeof(T)];
    ByteOut o{bytes};
    // The buffer is filled with the present values before the read. If a float array of four gets
    // only 8 bytes, the first two elements change and the other two decode to what they were.
    for (T v : values) Put(o, v);  // short data keeps the rest
    r->ReadHexBytes(bytes, sizeof bytes);
    ByteIn in{bytes};
    for (T& v : values) Get(in, v);
}

// ---------------------------------------------------------------- values

// Angles as saved: heading (minus the yaw), pitch, bank (minus the roll) in
// degrees. Each degree value is the float nearest the exact one whose
// reading gives back the same radians, so a read save writes alike.
float DegreesFor(float radians, float sign) {
    // The test must use the same single-precision factor as the reading. A yaw of float pi/2 with
    // sign -1 gives exactly -90, and -1 * -90 * k rounds back to the same float, so the first try
    // already returns.
    const float k = static_cast<float>(std::numbers::pi / 180.0);
    const float exact = static_cast<float>(sign * double(radians) * 180.0 / std::numbers::pi);
    float up = exact, down = exact;
    // Tries the exact value and then up to seven neighbouring floats on either side, nearest
    // first. If none of them reads back to the same radians, the plain conversion is used.
    for (int i = 0; i < 8; ++i) {
        if (sign * up * k == radians) return up;
        if (sign * down * k == radians) return down;
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
    }
    return exact;
}

void WriteAngles(CVFile* f, const char* indent, const char* keyword, const float angles[3]) {
    // The array holds pitch, yaw and roll, but the line gives heading, pitch and bank, hence the
    // index order 1, 0, 2. A yaw of pi/2 is therefore saved as a first number of -90.
    f->WriteFormatted("%s%s %s %s %s\n", indent, keyword, F(DegreesFor(angles[1], -1)).c_str(),
                      F(DegreesFor(angles[0], 1)).c_str(), F(DegreesFor(angles[2], -1)).c_str());
}

void ReadAnglesInto(CVReader* r, float angles[3]) {
    Vector3 v;
    r->ReadAngles(&v, false);
    // ReadAngles hands back the angles in the array's order, x for index 0 and so on, so the swap
    // made by WriteAngles isn't repeated here.
    angles[0] = v.x, angles[1] = v.y, angles[2] = v.z;
}

void WriteVector(CVFile* f, const char* indent, const char* keyword, const Vector3& v) {
    f->WriteFormatted("%s%s %s %s %s\n", indent, keyword, F(v.x).c_str(), F(v.y).c_str(), F(v.z).c_str());
}

Vector3 ReadPlainVector(CVReader* r) {
    Vector3 v;
    // For vectors written as three bare numbers, as WriteVector does. MicroJumpArea has another
    // notation and needs its own call.
    r->ReadVector(&v, false, false);
    return v;
}

void WriteIntList(CVFile* f, const char* indent, const char* keyword, const int32_t* values, int count) {
    f->WriteFormatted("%s%s", indent, keyword);
    for (int i = 0; i < count; ++i) f->WriteFormatted(" %d", int(values[i]));
    // The number of values isn't written; the semicolon is what ends the list.
    f->WriteFormatted(";\n");
}

// An int list into a fixed array: values not given stay as they were.
void ReadIntListInto(CVReader* r, int32_t* values, int maximum, int32_t low, int32_t high) {
    // The count of values read is dropped, because a short list is allowed. The bounds low and
    // high are handed to the reader together with the largest number of values.
    int32_t count = 0;
    r->ReadIntList(values, &count, maximum, low, high);
}

// The range is half open: first is included, end is not. For AutoConsType, 1 and 5 cover the
// entries 1 to 4, and with 1 and 3 set the line lists just those two.
void WriteIdSet(CVFile* f, const char* indent, const char* keyword, const uint8_t* flags, uint32_t first,
                uint32_t end) {
    f->WriteFormatted("%s%s ", indent, keyword);
    f->WriteFlagIndices(first, end, flags);
}

// An id set replaces the flags: the indices not listed are cleared.
void ReadIdSetInto(CVReader* r, uint8_t* flags, int32_t low, int32_t end) {
    // The clearing happens only when the keyword is present. An empty set in the save switches the
    // whole range off, while a save without the line leaves the flags alone.
    for (int32_t i = low; i < end; ++i) flags[i] = 0;
    r->ReadIdSet(flags, low, end);
}

bool ReadFlag(CVReader* r) { return r->ReadInteger() != 0; }

// Accepts a reference to no ship, which the writer produces as id 0 for a null pointer.
TShip* ReadShipOrNone(CVReader* r) { return ReadShipRef(r, true); }

// Position of an entry in the battle's lost-ships list; -1 when absent.
int LostShipPosition(const TBattle* battle, const TLostShip* entry) {
    // The blocks name a lost-ship entry by its place in the list, counted from 0. The list must
    // therefore be back in its saved order before ReadState runs, or the place leads to another
    // entry.
    int n = 0;
    for (const TLostShip* l = battle ? battle->LostShips.First : nullptr; l; l = l->Next, ++n)
        if (l == entry) return n;
    return -1;
}

TLostShip* LostShipAt(const TBattle* battle, uint32_t position) {
    // Steps on once per count: position 2 goes from the first entry to the second, then to the
    // third, and stops there. A position past the end, or a missing battle, gives null.
    TLostShip* l = battle ? battle->LostShips.First : nullptr;
    for (; l && position; l = l->Next) --position;
    return l;
}

}  // namespace

// ---------------------------------------------------------------- byte images

void EncodeSteering(const DriftField& field, uint8_t out[kSteeringImageSize]) {
    // Every slot of the table is written, used or not, so the size is fixed: 4 bytes for the
    // count, 36 for each entry and 40 for the fields behind the table. Two zero bytes after the
    // flags round each entry's head up to four. A new field must be added here, in DecodeSteering
    // and in kSteeringImageSize together.
    ByteOut o{out};
    o.I32(field.Count);
    for (const DriftEntry& e : field.Entries) {
        *o.p++ = e.Active ? 1 : 0;
        *o.p++ = e.Repels ? 1 : 0;
        *o.p++ = 0;
        *o.p++ = 0;
        o.Vec(e.Centre);
        o.Flt(e.RadiusA), o.Flt(e.RadiusB), o.Flt(e.RadiusC), o.Flt(e.Strength), o.Flt(e.Swirl);
    }
    o.Vec(field.BaseDrift);
    o.Flt(field.Speed);
    o.Vec(field.Position);
    o.Vec(field.Velocity);
}

void DecodeSteering(const uint8_t in[kSteeringImageSize], DriftField* field) {
    ByteIn i{in};
    const int32_t count = i.I32();
    // A count beyond the table would let the field step over its end.
    field->Count = count < 0 ? 0 : count > DriftField::kMaxEntries ? DriftField::kMaxEntries : count;
    // Reads all slots whatever the count says, because the fields behind the table start at a
    // fixed offset.
    for (DriftEntry& e : field->Entries) {
        e.Active = i.p[0] != 0;
        e.Repels = i.p[1] != 0;
        // Steps over the two flag bytes just looked at and the two filler bytes.
        i.p += 4;
        e.Centre = i.Vec();
        e.RadiusA = i.Flt(), e.RadiusB = i.Flt(), e.RadiusC = i.Flt(), e.Strength = i.Flt(), e.Swirl = i.Flt();
    }
    field->BaseDrift = i.Vec();
    field->Speed = i.Flt();
    field->Position = i.Vec();
    field->Velocity = i.Vec();
}

void EncodeMotion(const CamMotion& m, uint8_t out[kMotionImageSize]) {
    // The fields up to Accel take 136 bytes, and each element of C, CV and CA adds 12. The image
    // holds the whole channel with its tables, unlike the network snapshot of 57 bytes, so that a
    // loaded motion goes on without being planned again.
    ByteOut o{out};
    o.Flag(m.Linear);
    o.Flt(m.Acceleration), o.Flt(m.Ease);
    o.Flag(m.Moving);
    o.Vec(m.StartPos), o.Vec(m.StartVel), o.Vec(m.StartAcc);
    o.Vec(m.TargetPos), o.Vec(m.TargetVel), o.Vec(m.TargetAcc);
    o.Flt(m.Duration);
    o.Vec(m.Position);
    o.Flt(m.Elapsed);
    o.Flag(m.WrapAngles);
    o.Vec(m.Velocity), o.Vec(m.Accel);
    for (const Vector3& c : m.C) o.Vec(c);
    for (const Vector3& c : m.CV) o.Vec(c);
    for (const Vector3& c : m.CA) o.Vec(c);
}

void DecodeMotion(const uint8_t in[kMotionImageSize], CamMotion* m) {
    // Only the order of the calls ties this to EncodeMotion. Swapping two fields of the same width
    // on one side would still read without an error, but put the values into the wrong members.
    ByteIn i{in};
    m->Linear = i.Flag();
    m->Acceleration = i.Flt(), m->Ease = i.Flt();
    m->Moving = i.Flag();
    m->StartPos = i.Vec(), m->StartVel = i.Vec(), m->StartAcc = i.Vec();
    m->TargetPos = i.Vec(), m->TargetVel = i.Vec(), m->TargetAcc = i.Vec();
    m->Duration = i.Flt();
    m->Position = i.Vec();
    m->Elapsed = i.Flt();
    m->WrapAngles = i.Flag();
    m->Velocity = i.Vec(), m->Accel = i.Vec();
    for (Vector3& c : m->C) c = i.Vec();
    for (Vector3& c : m->CV) c = i.Vec();
    for (Vector3& c : m->CA) c = i.Vec();
}

// ---------------------------------------------------------------- GUIDE

void WriteGuideBlock(const ShipGuide& g, CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    // All seven values are written for each guide, whatever its type, so that reading a block
    // replaces the full entry.
    f->WriteFormatted("\n%sGUIDE\n", indent.c_str());
    f->WriteFormatted("%sType %u\n", n, unsigned(g.Type));
    WriteVector(f, n, "Inner", g.Inner);
    WriteVector(f, n, "Outer", g.Outer);
    WriteAngles(f, n, "OutRot0", g.OutRot0);
    f->WriteFormatted("%sOpen %u\n", n, unsigned(g.Open));
    f->WriteFormatted("%sShip 0x%08X\n", n, Id(g.Ship));
    f->WriteFormatted("%sBreached %u\n", n, unsigned(g.Breached));
    f->WriteFormatted("%sEND\n", indent.c_str());
}

// Keywords may come in any order. One that is left out keeps the value the entry had, since
// neither this function nor ReadState clears it first.
void ReadGuideBlock(ShipGuide* g, CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (IsKeyword(tok, "Type")) g->Type = uint32_t(r->ReadInteger());
        else if (IsKeyword(tok, "Inner")) g->Inner = ReadPlainVector(r);
        else if (IsKeyword(tok, "Outer")) g->Outer = ReadPlainVector(r);
        else if (IsKeyword(tok, "OutRot0")) ReadAnglesInto(r, g->OutRot0);
        else if (IsKeyword(tok, "Open")) g->Open = ReadFlag(r);
        else if (IsKeyword(tok, "Ship")) g->Ship = ReadShipOrNone(r);
        else if (IsKeyword(tok, "Breached")) g->Breached = ReadFlag(r);
        else r->InputError("Invalid keyword");
    }
}

// ---------------------------------------------------------------- CLOSING

namespace {
// Writer and reader share this test, so that both take the same branch for a mode. ClosingRecord
// in the network code separates the same two modes.
bool IsTerritoryMode(uint32_t mode) { return mode == 1 || mode == 6; }
}  // namespace

void WriteClosingBlock(const ClosingOrder& c, CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sCLOSING\n", indent.c_str());
    // Mode has to come first, since the reader uses it to decide which of the following keywords
    // it accepts. Only the fields of that mode's group are saved.
    f->WriteFormatted("%sMode %u\n", n, unsigned(c.Mode));
    f->WriteFormatted("%sStrength %s\n", n, F(c.Strength).c_str());
    if (IsTerritoryMode(c.Mode)) {
        f->WriteFormatted("%sTerrCenter 0x%08X\n", n, Id(c.TerrCenter));
        f->WriteFormatted("%sTerrMinRad %s\n", n, F(c.TerrMinRad).c_str());
        f->WriteFormatted("%sTerrMaxRad %s\n", n, F(c.TerrMaxRad).c_str());
    } else if (c.Mode == 5) {
        WriteVector(f, n, "AbsPos", c.AbsPos);
    } else {
        f->WriteFormatted("%sShip 0x%08X\n", n, Id(c.Ship));
        f->WriteFormatted("%sRange %u\n", n, unsigned(c.Range));
    }
    f->WriteFormatted("%sEND\n", indent.c_str());
}

void ReadClosingBlock(ClosingOrder* c, CVReader* r, std::vector<std::pair<ClosingOrder*, uint32_t>>* unresolved) {
    char tok[TOKEN_BUFFER_SIZE];
    // Remembers across the keywords that the centre is still to be found. Without it, the radius
    // lines that follow would see a null centre and turn a valid order into mode 0.
    bool pending = false;
    while (NextKeyword(r, tok)) {
        if (IsKeyword(tok, "Mode")) {
            c->Mode = uint32_t(r->ReadInteger());
            continue;
        }
        if (IsKeyword(tok, "Strength")) {
            // Strength belongs to every mode, so it is handled ahead of the mode branches and may
            // stand anywhere in the block.
            c->Strength = r->ReadSingle();
            continue;
        }
        // Every other keyword belongs to the mode read so far; an order
        // whose object is gone becomes no order (mode 0).
        if (IsTerritoryMode(c->Mode)) {
            if (IsKeyword(tok, "TerrCenter")) {
                // A centre the block names further on is looked up at its end.
                const uint32_t id = ReadObjectId(r);
                c->TerrCenter = id ? Vars::FromBits(id) : nullptr;
                pending = id && !c->TerrCenter;
                // Without a list to put the open reference on, an unknown id can't be settled
                // later and counts as bad data. The next line relies on InputError not returning,
                // as it would use the null list.
                if (pending && !unresolved) r->InputError("Object not found");
                // The list keeps the address of the order, so the order must stay where it is
                // until the list is worked off. ReadShipStateBlock passes an element of the ship's
                // own array, which doesn't move.
                if (pending) unresolved->push_back({c, id});
            } else if (IsKeyword(tok, "TerrMinRad")) {
                c->TerrMinRad = r->ReadSingle();
            } else if (IsKeyword(tok, "TerrMaxRad")) {
                c->TerrMaxRad = r->ReadSingle();
            } else {
                r->InputError("Invalid keyword");
            }
            if (!c->TerrCenter && !pending) c->Mode = 0;
        } else if (c->Mode == 5) {
            if (IsKeyword(tok, "AbsPos")) c->AbsPos = ReadPlainVector(r);
            else r->InputError("Invalid keyword");
        } else {
            if (IsKeyword(tok, "Ship")) c->Ship = ReadShipOrNone(r);
            else if (IsKeyword(tok, "Range")) c->Range = uint32_t(r->ReadInteger());
            else r->InputError("Invalid keyword");
            // Checked after each keyword, so Ship has to stand before Range: a Range read first
            // would find no ship and clear the mode. Mode 0 still leads into this branch, so the
            // Range line behind a missing ship is accepted.
            if (!c->Ship) c->Mode = 0;
        }
    }
}

// ---------------------------------------------------------------- STATE

void WriteShipStateBlock(const TShip& s, CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    const TShipState& st = s.State;
    f->WriteFormatted("\n%sSTATE\n", indent.c_str());
    f->WriteFormatted("%sDamage %s\n", n, F(st.Damage).c_str());
    f->WriteFormatted("%sCondition %u\n", n, unsigned(st.Condition));
    f->WriteFormatted("%sDocking %u\n", n, unsigned(st.Docking));
    // The dock fields mean something only while docking is under way. DockTarget goes ahead of
    // DockGuide because the reader checks the guide index against the target.
    if (st.Docking) {
        f->WriteFormatted("%sDockTarget 0x%08X\n", n, Id(st.DockTarget));
        f->WriteFormatted("%sDockGuide %u\n", n, unsigned(st.DockGuide));
        f->WriteFormatted("%sDockOpen %u\n", n, unsigned(st.DockOpen));
    }
    f->WriteFormatted("%sLaunching %u\n", n, unsigned(st.Launching));
    f->WriteFormatted("%sDrifting %u\n", n, unsigned(st.Drifting));
    f->WriteFormatted("%sFormed %u\n", n, unsigned(st.Formed));
    // The closing orders are members of the ship, not of its State, but they are saved inside this
    // block and read back by ReadShipStateBlock.
    for (int i = 0; i < s.NumClosing; ++i) WriteClosingBlock(s.Closing[i], f, inner);
    f->WriteFormatted("%sRBehavCount %u\n", n, unsigned(s.RBehavCount));
    // Zero means no maneuver and is left out, as the reader accepts only 1 to 9.
    if (s.CurrentManeuver) f->WriteFormatted("%sManeuver %u\n", n, unsigned(s.CurrentManeuver));
    f->WriteFormatted("%sEND\n", indent.c_str());
}

void ReadShipStateBlock(TShip* s, CVReader* r) {
    TShipState& st = s->State;
    // The orders are rebuilt from the block, so a block without any CLOSING leaves the ship with
    // none.
    s->NumClosing = 0;
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (IsKeyword(tok, "Damage")) st.Damage = r->ReadSingle();
        else if (IsKeyword(tok, "Condition")) st.Condition = r->ReadInteger();
        else if (IsKeyword(tok, "Docking")) st.Docking = r->ReadInteger();
        else if (IsKeyword(tok, "DockTarget")) {
            st.DockTarget = ReadShipOrNone(r);
            // A ship docked in itself would become its own entity parent.
            if (st.DockTarget == s) r->InputError("Invalid dock target");
        }
        else if (IsKeyword(tok, "DockGuide")) {
            if (!st.DockTarget) r->InputError("No dock target");
            const int32_t g = r->ReadInteger();
            // The index must fit both the fixed table and the number of guides the target has now.
            // The target's guides therefore have to be in place when this ship's STATE is read.
            if (g < 0 || g >= kMaxGuides || g >= st.DockTarget->NumGuides) r->InputError("Invalid guide index");
            st.DockGuide = g;
        } else if (IsKeyword(tok, "DockOpen")) st.DockOpen = ReadFlag(r);
        else if (IsKeyword(tok, "Launching")) st.Launching = ReadFlag(r);
        else if (IsKeyword(tok, "Drifting")) st.Drifting = ReadFlag(r);
        else if (IsKeyword(tok, "Formed")) st.Formed = ReadFlag(r);
        else if (IsKeyword(tok, "CLOSING")) {
            // Tested before the slot is taken: with kMaxClosing orders already read, the next one
            // would lie behind the array.
            if (s->NumClosing >= kMaxClosing) r->InputError("Too many closings");
            ClosingOrder& c = s->Closing[s->NumClosing++];
            // The slot may still hold an order from before. Starting from a fresh one gives
            // keywords missing from the block their default values, and makes the ship and centre
            // tests start from null.
            c = ClosingOrder{};
            // A ship outside a battle passes no list, so a territory centre that can't be found at
            // once is then an input error.
            ReadClosingBlock(&c, r, s->Battle ? s->Battle->UnresolvedTerritories : nullptr);
        } else if (IsKeyword(tok, "RBehavCount")) s->RBehavCount = r->ReadInteger();
        else if (IsKeyword(tok, "Maneuver")) {
            const int32_t m = r->ReadInteger();
            if (m < 1 || m > 9) r->InputError("Invalid maneuver ID");
            s->CurrentManeuver = m;
        } else r->InputError("Invalid keyword");
    }
}

// ---------------------------------------------------------------- ERGSYS

void WriteErgSysBlock(const TShip& s, CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sERGSYS\n", indent.c_str());
    f->WriteFormatted("%sFullCap %s\n", n, F(s.FullCap).c_str());
    // Entries 1 to 4 only; entry 0 isn't part of the set. ConsumptionType below does save all five
    // of its entries, and its values are read with the bounds 0 and 3.
    WriteIdSet(f, n, "AutoConsType", s.AutoConsType, 1, 5);
    WriteIntList(f, n, "ConsumptionType", s.ConsumptionType, 5);
    f->WriteFormatted("%sEND\n", indent.c_str());
}

void ReadErgSysBlock(TShip* s, CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (IsKeyword(tok, "FullCap")) s->FullCap = r->ReadSingle();
        else if (IsKeyword(tok, "AutoConsType")) ReadIdSetInto(r, s->AutoConsType, 1, 5);
        else if (IsKeyword(tok, "ConsumptionType")) ReadIntListInto(r, s->ConsumptionType, 5, 0, 3);
        else r->InputError("Invalid keyword");
    }
}

// ---------------------------------------------------------------- step state

namespace {

// The floats of the ship's step state that no other line carries: the
// local matrix (the motions' result with the sway, or a drifting or docked
// placement, which the next step's alignment reads before it is made
// again), the velocity and acceleration the last step gave the entity
// (what aims at the ship reads them before its own step), and the values of the last period step that the steps between
// two period steps use: energy outputs and reserves, the shield's factor
// and defences, the repair tallies, the damage the alarm compares with,
// and the hold around a gate jump.
template <class Ship, class F>
void ForStepFloats(Ship& s, F&& f) {
    // Writer and reader both run through this one list, so it fixes the order of the numbers on
    // each line. Calls with the same keyword must stay next to each other: apart, the writer would
    // open two lines while the reader takes the numbers of both at the first. A new value belongs
    // at the end of its keyword's group or under a keyword of its own.
    for (auto& row : s.Local.m) f("LocalMatrix", row, 4);
    // Passing the address of x with a count of 3 relies on x, y and z lying side by side as
    // floats. This line and the next share one keyword, six numbers in all: velocity, then
    // acceleration.
    f("EntityVelocity", &s.Velocity.x, 3);
    f("EntityVelocity", &s.Acceleration.x, 3);
    f("EnergyState", &s.TotalReserve, 1);
    f("EnergyState", s.CategoryOutput, 5);
    f("EnergyState", s.Consumption, 5);
    f("ShieldFactors", &s.ActiveShieldFactor, 1);
    f("ShieldFactors", s.ShieldDefense, 4);
    f("RepairState", &s.RepairDamageSum, 1);
    f("RepairState", &s.RepairDisabClock, 1);
    f("RepairState", &s.RepairCapacity, 1);
    f("RepairState", &s.PrevDamage, 1);
    f("HoldState", &s.HoldTime, 1);
    f("HoldState", &s.HoldPoint.x, 3);
}

void WriteStepState(const TShip& ship, CVFile* file, const char* indent) {
    const char* open = nullptr;
    ForStepFloats(ship, [&](const char* keyword, const float* values, int count) {
        // A new line starts only when the keyword changes. The three EnergyState calls with 1, 5
        // and 5 values thus become one line of eleven numbers.
        if (!open || std::strcmp(open, keyword) != 0) {
            if (open) file->WriteFormatted("\n");
            file->WriteFormatted("%s%s", indent, keyword);
            open = keyword;
        }
        for (int i = 0; i < count; ++i) file->WriteFormatted(" %s", F(values[i]).c_str());
    });
    // Ends the last line, which no change of keyword closes.
    file->WriteFormatted("\n");
}

// True when the keyword is one of the step state lines (then read).
bool ReadStepState(TShip* ship, CVReader* r, const char* tok) {
    // The walk doesn't stop at the first match, because a keyword can own several groups. For
    // EntityVelocity the first match reads three numbers and the second the next three.
    bool known = false;
    ForStepFloats(*ship, [&](const char* keyword, float* values, int count) {
        if (!IsKeyword(tok, keyword)) return;
        known = true;
        for (int i = 0; i < count; ++i) values[i] = r->ReadSingle();
    });
    // The local matrix was overwritten directly, so the entity is marked as changed.
    if (known && IsKeyword(tok, "LocalMatrix")) ship->Dirty = 1;
    return known;
}

}  // namespace

// ---------------------------------------------------------------- TSHIP

// The block names the campaign ship and each device's campaign device where
// there is one: a loaded battle, whose ships TScene::Init made anew under
// new ids, finds them by those, and their VARS blocks give them their saved
// ids back. A craft without a campaign ship is named by its own id.
void TShip::WriteVarsBlock(CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    f->WriteFormatted("\n%sTSHIP 0x%08X\n", indent.c_str(), uShip ? Id(uShip) : Id(this));
    CVFileScriptWriter w(*f);
    // The script writer works on the same file, so its blocks land between the lines written
    // directly and the order of the calls is the order in the save.
    SaveBlock(w, inner, "VARS");
    // Without own variables the block stays empty: a stand-in tree would
    // take a new object id at every save, so saving would change the game.
    if (OwnVars) OwnVars->SaveBlock(w, inner, "OWNVARS");
    else f->WriteFormatted("\n%sOWNVARS\n%sEND\n", inner.c_str(), inner.c_str());
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        // A device without a campaign device is named by its own id. The TDEVICE branch of
        // ReadState copes with both kinds of id.
        const Vars* named = d->UDev ? static_cast<const Vars*>(d->UDev) : d;
        f->WriteFormatted("\n%sTDEVICE 0x%08X\n", inner.c_str(), Id(named));
        d->SaveBlock(w, inner + "\t", "VARS");
        f->WriteFormatted("%sEND\n", inner.c_str());
    }
    f->WriteFormatted("%sEND\n", indent.c_str());
}

void TShip::WriteState(CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    // Unlike the variables block, this one names ship and devices by their own ids. For a battle
    // whose ships were made anew those ids are valid only once the variables blocks have been
    // loaded, so those come first.
    f->WriteFormatted("\n%sTSHIP 0x%08X\n", indent.c_str(), Id(this));
    // Switches such as this one, PlayerDeletable or Misidentify are written as a bare keyword when
    // set. The reader can only turn them on; a missing keyword leaves the ship's value as it is.
    if (Preloaded) f->WriteFormatted("%sPreloaded\n", n);
    f->WriteFormatted("%sActive %u\n", n, unsigned(Active != 0));
    // A craft with a launch record saves the few values of its transport and skips guides,
    // detection, orders and fire switches. The lines after this branch are common to both kinds.
    if (LaunchRecord) {
        f->WriteFormatted("%sTransportedCaptain 0x%08X\n", n, Id(TransportedCaptain));
        f->WriteFormatted("%sTransportedXP %u\n", n, unsigned(TransportedXP));
        const int lost = LostShipPosition(Battle, TransportedLostShip);
        // An entry that isn't in the list gives -1 and no line, so the position written is never
        // negative.
        if (lost >= 0) f->WriteFormatted("%sTransportedLostShip %u\n", n, unsigned(lost));
        f->WriteFormatted("%sTransportRace %d\n", n, int(TransportRace));
        f->WriteFormatted("%sCmdAttackedDev 0x%08X\n", n, Id(CmdAttackedDev));
        f->WriteFormatted("%sCmdFracDeath %s\n", n, F(CmdFracDeath).c_str());
    } else {
        for (int i = 0; i < NumGuides; ++i) WriteGuideBlock(Guides[i], f, inner);
        if (PlayerDeletable) f->WriteFormatted("%sPlayerDeletable\n", n);
        f->WriteFormatted("%sAnimating %u\n", n, unsigned(Animating != 0));
        f->WriteFormatted("%sUndamageable %u\n", n, unsigned(Undamageable != 0));
        f->WriteFormatted("%sEvacBoatsDisabled %u\n", n, unsigned(EvacBoatsDisabled != 0));
        f->WriteFormatted("%sFortPassDisabled %u\n", n, unsigned(FortPassDisabled != 0));
        f->WriteFormatted("%sDelEvent %d\n", n, int(DelEvent));
        f->WriteFormatted("%sIndex %u\n", n, unsigned(Index));
        WriteIntList(f, n, "Letters", Letters, kShipRaces);
        f->WriteFormatted("%sPriority %u\n", n, unsigned(Priority));
        if (MechaEmitDisabled) f->WriteFormatted("%sMechaEmitDisabled\n", n);
        f->WriteFormatted("%sFlakTargets %u\n", n, unsigned(FlakTargets));
        // Written only with a bubble present, because the reader refuses the line for a ship that
        // has none.
        if (Shield) f->WriteFormatted("%sShieldState %u %s\n", n, unsigned(Shield->Shown != 0), F(Shield->Fade).c_str());
        f->WriteFormatted("%sShieldCollapsed %u\n", n, unsigned(ShieldCollapsed != 0));
        f->WriteFormatted("%sLatestEngine 0x%08X\n", n, Id(LatestEngine));
        f->WriteFormatted("%sSpeedFactor %s\n", n, F(SpeedFactor).c_str());
        // One flag covers both directions. On reading, the LongRangeDir line alone sets it again,
        // so that line must not be dropped while LongRangeDir1 is kept.
        if (LongRangeDirSet) {
            WriteVector(f, n, "LongRangeDir", LongRangeDir);
            WriteVector(f, n, "LongRangeDir1", LongRangeDir1);
        }
        // A long-range jump under way goes on where it was.
        if (LongRangeProgress != 0) f->WriteFormatted("%sLongRangeProgress %s\n", n, F(LongRangeProgress).c_str());
        if (MicroJumpRadius[1] > 0)
            f->WriteFormatted("%sMicroJumpArea <%s, %s, %s> %s %s\n", n, F(MicroJumpCentre.x).c_str(),
                              F(MicroJumpCentre.y).c_str(), F(MicroJumpCentre.z).c_str(),
                              F(MicroJumpRadius[0]).c_str(), F(MicroJumpRadius[1]).c_str());
        f->WriteFormatted("%sGoRound %u\n", n, unsigned(GoRound != 0));
        f->WriteFormatted("%sDodgeEnabled %u\n", n, unsigned(DodgeEnabled != 0));
        // The flag has no line of its own: the presence of the angles stands for it, here and for
        // ForcedRot.
        if (HForcedRot) WriteAngles(f, n, "HForcedRot", HForcedAngles);
        if (ForcedRotSet) WriteAngles(f, n, "ForcedRot", ForcedRot);
        f->WriteFormatted("%sSecurity %s\n", n, F(Security).c_str());
        // Four bytes of count leave 12 for the tallies, which is room for three floats. A longer
        // Tally would run over this buffer and the one in ReadState.
        uint8_t crew[16];
        ByteOut o{crew};
        o.I32(CrewPoints.Count);
        for (float t : CrewPoints.Tally) o.Flt(t);
        WriteBytes(f, n, "CrewPoints", crew, sizeof crew);
        f->WriteFormatted("%sShieldPointsRemain %s\n", n, F(ShieldPointsRemain).c_str());
        f->WriteFormatted("%sDevPointsRemain %s\n", n, F(DevPointsRemain).c_str());
        if (StatisticsProcessed) f->WriteFormatted("%sStatisticsProcessed\n", n);
        const int lost = LostShipPosition(Battle, LostShip);
        if (lost >= 0) f->WriteFormatted("%sLostShip %u\n", n, unsigned(lost));
        f->WriteFormatted("%sLastShot %s\n", n, F(LastShot).c_str());
        f->WriteFormatted("%sTargeted %u\n", n, unsigned(Targeted));
        f->WriteFormatted("%sTargetedBy 0x%08X\n", n, Id(TargetedBy));
        // Saved as raw bytes instead of decimal numbers, so the values come back bit for bit.
        WriteArray(f, n, "ShotByRaces", ShotByRaces);
        WriteArray(f, n, "ShotByUnits", ShotByUnits);
        if (FirstHitEventRequest) f->WriteFormatted("%sFirstHitEventRequest\n", n);
        WriteIdSet(f, n, "Areas", Areas, 0, 20);
        WriteIdSet(f, n, "ScanFrozen", ScanFrozen, 0, kShipRaces);
        WriteIdSet(f, n, "DetectDisabled", DetectDisabled, 0, kShipRaces);
        WriteIdSet(f, n, "IdentDisabled", IdentDisabled, 0, kShipRaces);
        WriteIdSet(f, n, "ScanDisabled", ScanDisabled, 0, kShipRaces);
        if (Misidentify) f->WriteFormatted("%sMisidentify\n", n);
        f->WriteFormatted("%sDetectBlindTime %s\n", n, F(DetectBlindTime).c_str());
        f->WriteFormatted("%sIdentBlindTime %s\n", n, F(IdentBlindTime).c_str());
        f->WriteFormatted("%sScanBlindTime %s\n", n, F(ScanBlindTime).c_str());
        f->WriteFormatted("%sCloaking %s\n", n, F(Cloaking).c_str());
        f->WriteFormatted("%sCloakOpac %s\n", n, F(CloakOpac).c_str());
        f->WriteFormatted("%sFullOpac %s\n", n, F(FullOpac).c_str());
        WriteIdSet(f, n, "Detected", Detected, 0, kShipRaces);
        WriteIdSet(f, n, "LastDetected", LastDetected, 0, kShipRaces);
        WriteIntList(f, n, "DetectedTime", DetectedTime, kShipRaces);
        f->WriteFormatted("%sDetectedFade %s\n", n, F(DetectedFade).c_str());
        WriteArray(f, n, "SurpriseTime", SurpriseTime);
        // Saved byte by byte because the value itself is kept, not just whether it is set as in
        // the id sets around it. The cast and the count of kShipRaces require elements of one
        // byte.
        WriteBytes(f, n, "Identified", reinterpret_cast<const uint8_t*>(Identified), kShipRaces);
        WriteBytes(f, n, "LastIdentified", reinterpret_cast<const uint8_t*>(LastIdentified), kShipRaces);
        WriteIdSet(f, n, "Scanned", Scanned, 0, kShipRaces);
        WriteIdSet(f, n, "LastScanned", LastScanned, 0, kShipRaces);
        for (int race = 0; race < kShipRaces; ++race)
            if (NavigPoint[race]) f->WriteFormatted("%sNavigPoint %u 0x%08X\n", n, unsigned(race), Id(NavigPoint[race]));
        // These values matter only in a formation and are left out otherwise. State.Formed itself
        // follows later, in the STATE block.
        if (State.Formed) {
            f->WriteFormatted("%sFormStartIndex %u\n", n, unsigned(FormStartIndex));
            f->WriteFormatted("%sFormTime %s\n", n, F(FormTime).c_str());
            f->WriteFormatted("%sLeaderSpeed %u\n", n, unsigned(LeaderSpeed));
        }
        // So does the passage through a formation's gate.
        if (JumpProgress != 0) f->WriteFormatted("%sJumpProgress %s\n", n, F(JumpProgress).c_str());
        f->WriteFormatted("%sRepairDisabTime %s\n", n, F(RepairDisabTime).c_str());
        if (Selected) f->WriteFormatted("%sSelected\n", n);
        f->WriteFormatted("%sGUIPanelMode %u\n", n, unsigned(GUIPanelMode));
        f->WriteFormatted("%sTargetedTime %s\n", n, F(TargetedTime).c_str());
        f->WriteFormatted("%sCommandoBattleTime %s\n", n, F(CommandoBattleTime).c_str());
        f->WriteFormatted("%sCommandoScanTime %s\n", n, F(CommandoScanTime).c_str());
        WriteOrderState(f, inner);
        // The player's release switches (torpedoes, missiles): each order
        // the ship takes sets its unit AI's fire bits from them again.
        f->WriteFormatted("%sFireFlags %u %u\n", n, unsigned(FireFlags[0] != 0), unsigned(FireFlags[1] != 0));
    }
    f->WriteFormatted("%sDelUShip %u\n", n, unsigned(DelUShip != 0));
    f->WriteFormatted("%sSquadronIndex %u\n", n, unsigned(SquadronIndex));
    // STATE comes before the step state below, so on loading a docked ship gets its parent first
    // and its saved local matrix afterwards.
    WriteShipStateBlock(*this, f, inner);
    WriteErgSysBlock(*this, f, inner);
    uint8_t steering[kSteeringImageSize];
    EncodeSteering(AttPos, steering);
    WriteBytes(f, n, "AttPos", steering, kSteeringImageSize);
    const struct {
        const char* keyword;
        const CamMotion* motion;
    } motions[] = {{"MvPos", &MvPos}, {"MvRotOrg", &MvRotOrg}, {"MvRotDev", &MvRotDev}};
    // The keywords of this table are the ones ReadState maps back to the same three channels; a
    // renamed one has to change in both places.
    for (const auto& m : motions) {
        uint8_t image[kMotionImageSize];
        EncodeMotion(*m.motion, image);
        WriteBytes(f, n, m.keyword, image, kMotionImageSize);
    }
    f->WriteFormatted("%sRotOrgZ %s\n", n, F(RotOrgZ).c_str());
    WriteStepState(*this, f, n);
    f->WriteFormatted("%sRBehav %u\n", n, unsigned(RBehav));
    f->WriteFormatted("%sRBehShip 0x%08X\n", n, Id(RBehShip));
    f->WriteFormatted("%sRBehRange %u\n", n, unsigned(RBehRange));
    WriteVector(f, n, "RBehCenter", RBehCenter);
    f->WriteFormatted("%sRBehTime %s\n", n, F(RBehTime).c_str());
    f->WriteFormatted("%sFinalDur %s\n", n, F(FinalDur).c_str());
    f->WriteFormatted("%sFinalTime %s\n", n, F(FinalTime).c_str());
    f->WriteFormatted("%sExplTime %s\n", n, F(ExplTime).c_str());
    f->WriteFormatted("%sBoosterSoundLevel %s\n", n, F(BoosterSoundLevel).c_str());
    f->WriteFormatted("%sCurBoosterSoundLevel %s\n", n, F(CurBoosterSoundLevel).c_str());
    if (KillCounted) f->WriteFormatted("%sKillCounted\n", n);
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        // The device closes its own block through the END written below; WriteState of the device
        // supplies only the content.
        f->WriteFormatted("\n%sTDEVICE 0x%08X\n", n, Id(d));
        d->WriteState(f, inner + "\t");
        f->WriteFormatted("%sEND\n", n);
    }
    f->WriteFormatted("%sEND\n", indent.c_str());
}

// Starts behind the word TSHIP and its id and runs to the block's END. Both kinds of block go
// through this one chain of keywords, and each value found is set at once, so a keyword that is
// missing changes nothing. Some lines lean on others before them, such as DockGuide on DockTarget
// inside STATE; the writer's order satisfies this.
void TShip::ReadState(CVReader* r) {
    // The guides are replaced by those of the block that carries them: a
    // variables block read after the state block keeps them.
    bool guidesRead = false;
    // Null when there is no battle or when it isn't a TScene; the Preloaded branch then only sets
    // the flag.
    auto* scene = dynamic_cast<TScene*>(Battle);
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (IsKeyword(tok, "VARS")) {
            // The script reader draws from the same token stream, so after Load the loop goes on
            // right behind the VARS block.
            CVReaderScript sr(r, false);
            Load(sr);
        } else if (IsKeyword(tok, "OWNVARS")) {
            // An empty block is a ship without own variables: no tree is
            // made for it (a new one would take an object id).
            char next[TOKEN_BUFFER_SIZE];
            // Looks one token ahead to tell an empty block from a filled one, then puts the token
            // back so that Load finds the block from its start.
            const TokenKind k = r->NextToken(next);
            if (k != TOKEN_END) r->UnreadToken();
            // A ship that already has variables loads even an empty block, and a filled block
            // makes the tree first. Only an empty block on a ship without variables skips both.
            if (OwnVars || k != TOKEN_IDENTIFIER || !IsKeyword(next, "END")) {
                if (!OwnVars) OwnVars = new VarTree();
                CVReaderScript sr(r, false);
                OwnVars->Load(sr);
            } else {
                // Takes the END that was put back. Left in the stream, it would end the TSHIP
                // block itself and the rest of the ship would go unread.
                r->NextToken(next);
            }
        } else if (IsKeyword(tok, "Preloaded")) {
            if (scene) scene->RemoveShip(this);
            Preloaded = 1;
        } else if (IsKeyword(tok, "Active")) {
            Active = 0;
            Active = ReadFlag(r);
        } else if (IsKeyword(tok, "GUIDE")) {
            // Only the first GUIDE of a block resets the count; the following ones add to it.
            // Three GUIDE blocks thus give three guides, however many the ship had before.
            if (!guidesRead) NumGuides = 0;
            guidesRead = true;
            if (NumGuides >= kMaxGuides) r->InputError("Too many guides");
            ShipGuide& g = Guides[NumGuides++];
            ReadGuideBlock(&g, r);
        } else if (IsKeyword(tok, "TransportedCaptain")) {
            Vars* v = ReadObjectRef(r, true);
            // A reference to no object is allowed and clears the captain, but an object of another
            // type is bad data.
            UNPC* npc = v ? dynamic_cast<UNPC*>(v) : nullptr;
            if (v && !npc) r->InputError("Not the expected object type");
            TransportedCaptain = npc;
        } else if (IsKeyword(tok, "TransportedXP")) TransportedXP = r->ReadInteger();
        else if (IsKeyword(tok, "TransportedLostShip")) TransportedLostShip = LostShipAt(Battle, r->ReadUnsigned());
        else if (IsKeyword(tok, "TransportRace")) TransportRace = r->ReadInteger();
        else if (IsKeyword(tok, "CmdAttackedDev")) CmdAttackedDev = ReadDeviceRef(r);
        else if (IsKeyword(tok, "CmdFracDeath")) CmdFracDeath = r->ReadSingle();
        else if (IsKeyword(tok, "PlayerDeletable")) PlayerDeletable = 1;
        else if (IsKeyword(tok, "Animating")) Animating = ReadFlag(r);
        else if (IsKeyword(tok, "Undamageable")) Undamageable = ReadFlag(r);
        else if (IsKeyword(tok, "EvacBoatsDisabled")) EvacBoatsDisabled = ReadFlag(r);
        else if (IsKeyword(tok, "FortPassDisabled")) FortPassDisabled = ReadFlag(r);
        else if (IsKeyword(tok, "DelEvent")) DelEvent = r->ReadInteger();
        else if (IsKeyword(tok, "Index")) Index = r->ReadInteger();
        else if (IsKeyword(tok, "Letters")) ReadIntListInto(r, Letters, kShipRaces, 0, 53);
        else if (IsKeyword(tok, "Priority")) Priority = r->ReadInteger();
        else if (IsKeyword(tok, "MechaEmitDisabled")) MechaEmitDisabled = 1;
        else if (IsKeyword(tok, "FlakTargets")) FlakTargets = r->ReadInteger();
        else if (IsKeyword(tok, "ShieldState")) {
            // The shield state belongs to a bubble: a save that gives one to
            // a ship without is bad data.
            if (!Shield) r->InputError("No shield bubble");
            Shield->Shown = ReadFlag(r);
            Shield->Fade = r->ReadSingle();
        } else if (IsKeyword(tok, "ShieldCollapsed")) ShieldCollapsed = ReadFlag(r);
        else if (IsKeyword(tok, "LatestEngine")) LatestEngine = ReadEngineRef(r);
        else if (IsKeyword(tok, "SpeedFactor")) SpeedFactor = r->ReadSingle();
        else if (IsKeyword(tok, "MicroJumpArea")) {
            // This vector is written as <x, y, z> with brackets and commas, hence the different
            // last argument from ReadPlainVector.
            r->ReadVector(&MicroJumpCentre, false, true);
            MicroJumpRadius[0] = r->ReadSingle();
            MicroJumpRadius[1] = r->ReadSingle();
        } else if (IsKeyword(tok, "LongRangeDir")) {
            LongRangeDir = ReadPlainVector(r);
            // The LongRangeDirSet flag isn't saved itself and is restored from the presence of
            // this line.
            LongRangeDirSet = true;
        } else if (IsKeyword(tok, "LongRangeDir1")) LongRangeDir1 = ReadPlainVector(r);
        else if (IsKeyword(tok, "LongRangeProgress")) LongRangeProgress = r->ReadSingle();
        else if (IsKeyword(tok, "JumpProgress")) JumpProgress = r->ReadSingle();
        else if (IsKeyword(tok, "FormStartIndex")) FormStartIndex = r->ReadInteger();
        else if (IsKeyword(tok, "FormTime")) FormTime = r->ReadSingle();
        else if (IsKeyword(tok, "LeaderSpeed")) LeaderSpeed = ReadFlag(r);
        else if (IsKeyword(tok, "GoRound")) GoRound = ReadFlag(r);
        else if (IsKeyword(tok, "DodgeEnabled")) DodgeEnabled = ReadFlag(r);
        else if (IsKeyword(tok, "HForcedRot")) {
            ReadAnglesInto(r, HForcedAngles);
            HForcedRot = true;
        } else if (IsKeyword(tok, "ForcedRot")) {
            ReadAnglesInto(r, ForcedRot);
            ForcedRotSet = true;
        } else if (IsKeyword(tok, "Security")) Security = r->ReadSingle();
        else if (IsKeyword(tok, "CrewPoints")) {
            uint8_t crew[16];
            ByteOut o{crew};
            // The present values go into the buffer first, so that data shorter than 16 bytes
            // leaves the remaining tallies unchanged.
            o.I32(CrewPoints.Count);
            for (float t : CrewPoints.Tally) o.Flt(t);
            r->ReadHexBytes(crew, sizeof crew);
            ByteIn in{crew};
            CrewPoints.Count = in.I32();
            for (float& t : CrewPoints.Tally) t = in.Flt();
        } else if (IsKeyword(tok, "ShieldPointsRemain")) ShieldPointsRemain = r->ReadSingle();
        else if (IsKeyword(tok, "DevPointsRemain")) DevPointsRemain = r->ReadSingle();
        else if (IsKeyword(tok, "StatisticsProcessed")) StatisticsProcessed = 1;
        else if (IsKeyword(tok, "LostShip")) LostShip = LostShipAt(Battle, r->ReadUnsigned());
        else if (IsKeyword(tok, "LastShot")) LastShot = r->ReadFloat();
        else if (IsKeyword(tok, "Targeted")) Targeted = r->ReadInteger() != 0;
        else if (IsKeyword(tok, "TargetedBy")) TargetedBy = ReadShipOrNone(r);
        else if (IsKeyword(tok, "ShotByRaces")) ReadArray(r, ShotByRaces);
        else if (IsKeyword(tok, "ShotByUnits")) ReadArray(r, ShotByUnits);
        else if (IsKeyword(tok, "FirstHitEventRequest")) FirstHitEventRequest = 1;
        else if (IsKeyword(tok, "Areas")) ReadIdSetInto(r, Areas, 0, 20);
        else if (IsKeyword(tok, "ScanFrozen")) ReadIdSetInto(r, ScanFrozen, 0, kShipRaces);
        else if (IsKeyword(tok, "DetectDisabled")) ReadIdSetInto(r, DetectDisabled, 0, kShipRaces);
        else if (IsKeyword(tok, "IdentDisabled")) ReadIdSetInto(r, IdentDisabled, 0, kShipRaces);
        else if (IsKeyword(tok, "ScanDisabled")) ReadIdSetInto(r, ScanDisabled, 0, kShipRaces);
        else if (IsKeyword(tok, "Misidentify")) Misidentify = 1;
        else if (IsKeyword(tok, "DetectBlindTime")) DetectBlindTime = r->ReadSingle();
        else if (IsKeyword(tok, "IdentBlindTime")) IdentBlindTime = r->ReadSingle();
        else if (IsKeyword(tok, "ScanBlindTime")) ScanBlindTime = r->ReadSingle();
        else if (IsKeyword(tok, "Cloaking")) Cloaking = r->ReadSingle();
        else if (IsKeyword(tok, "CloakOpac")) CloakOpac = r->ReadSingle();
        else if (IsKeyword(tok, "FullOpac")) FullOpac = r->ReadSingle();
        else if (IsKeyword(tok, "Detected")) ReadIdSetInto(r, Detected, 0, kShipRaces);
        else if (IsKeyword(tok, "LastDetected")) ReadIdSetInto(r, LastDetected, 0, kShipRaces);
        else if (IsKeyword(tok, "DetectedTime")) ReadIntListInto(r, DetectedTime, kShipRaces, 0, 2147483647);
        else if (IsKeyword(tok, "DetectedFade")) DetectedFade = r->ReadSingle();
        else if (IsKeyword(tok, "SurpriseTime")) ReadArray(r, SurpriseTime);
        else if (IsKeyword(tok, "Identified")) r->ReadHexBytes(reinterpret_cast<uint8_t*>(Identified), kShipRaces);
        else if (IsKeyword(tok, "LastIdentified")) r->ReadHexBytes(reinterpret_cast<uint8_t*>(LastIdentified), kShipRaces);
        else if (IsKeyword(tok, "Scanned")) ReadIdSetInto(r, Scanned, 0, kShipRaces);
        else if (IsKeyword(tok, "LastScanned")) ReadIdSetInto(r, LastScanned, 0, kShipRaces);
        else if (IsKeyword(tok, "NavigPoint")) {
            const int32_t race = r->ReadInteger();
            // The number is used as an array index in the next line, so it is checked first. The
            // reference there must name a ship, since the writer leaves out races without a point.
            if (race < 0 || race >= kShipRaces) r->InputError("Invalid race ID");
            NavigPoint[race] = ReadShipRef(r, false);
        } else if (IsKeyword(tok, "RepairDisabTime")) RepairDisabTime = r->ReadSingle();
        else if (IsKeyword(tok, "Selected")) {
            // The list runs through the ship's own SelPrev and SelNext links, so a ship may be in
            // it only once; the test of Selected prevents a second append. Selection order after
            // loading is the order in which the ships are read.
            if (!Selected && Battle) ListAppend(Battle->Selection, this, &TShip::SelPrev, &TShip::SelNext);
            Selected = 1;
        } else if (IsKeyword(tok, "GUIPanelMode")) GUIPanelMode = r->ReadInteger();
        else if (IsKeyword(tok, "TargetedTime")) TargetedTime = r->ReadSingle();
        else if (IsKeyword(tok, "CommandoBattleTime")) CommandoBattleTime = r->ReadSingle();
        else if (IsKeyword(tok, "CommandoScanTime")) CommandoScanTime = r->ReadSingle();
        else if (IsKeyword(tok, "FireFlags")) {
            // Set as saved; the unit AI's fire bits come with its own block.
            for (uint8_t& flag : FireFlags) flag = ReadFlag(r) ? 1 : 0;
        }
        else if (ReadOrderKeyword(r, tok)) {
        } else if (IsKeyword(tok, "DelUShip")) DelUShip = ReadFlag(r);
        else if (IsKeyword(tok, "SquadronIndex")) SquadronIndex = r->ReadInteger();
        else if (IsKeyword(tok, "STATE")) {
            ReadShipStateBlock(this, r);
            // Done after the whole STATE block, when both Docking and DockTarget have been read.
            // From docking state 2 on the ship is attached to its target as a child entity, and
            // its placement has to be worked out anew.
            if (State.Docking >= 2 && Battle) {
                SetParent(State.DockTarget);
                Dirty = 1;
            }
        } else if (IsKeyword(tok, "ERGSYS")) ReadErgSysBlock(this, r);
        else if (IsKeyword(tok, "AttPos")) {
            uint8_t image[kSteeringImageSize];
            // Encoding the present field before the read makes short data harmless to the rest:
            // bytes not given decode to the values already there. The motion channels below do the
            // same.
            EncodeSteering(AttPos, image);
            r->ReadHexBytes(image, kSteeringImageSize);
            DecodeSteering(image, &AttPos);
        } else if (IsKeyword(tok, "MvPos") || IsKeyword(tok, "MvRotOrg") || IsKeyword(tok, "MvRotDev")) {
            CamMotion* m = IsKeyword(tok, "MvPos") ? &MvPos : IsKeyword(tok, "MvRotOrg") ? &MvRotOrg : &MvRotDev;
            uint8_t image[kMotionImageSize];
            EncodeMotion(*m, image);
            r->ReadHexBytes(image, kMotionImageSize);
            DecodeMotion(image, m);
        } else if (IsKeyword(tok, "RotOrgZ")) RotOrgZ = r->ReadSingle();
        else if (ReadStepState(this, r, tok)) {
        }
        else if (IsKeyword(tok, "RBehav")) RBehav = r->ReadInteger();
        else if (IsKeyword(tok, "RBehShip")) RBehShip = ReadShipOrNone(r);
        else if (IsKeyword(tok, "RBehRange")) RBehRange = r->ReadInteger();
        else if (IsKeyword(tok, "RBehCenter")) RBehCenter = ReadPlainVector(r);
        else if (IsKeyword(tok, "RBehTime")) RBehTime = r->ReadSingle();
        else if (IsKeyword(tok, "FinalDur")) FinalDur = r->ReadSingle();
        else if (IsKeyword(tok, "FinalTime")) FinalTime = r->ReadSingle();
        else if (IsKeyword(tok, "ExplTime")) ExplTime = r->ReadSingle();
        else if (IsKeyword(tok, "BoosterSoundLevel")) BoosterSoundLevel = r->ReadSingle();
        else if (IsKeyword(tok, "CurBoosterSoundLevel")) CurBoosterSoundLevel = r->ReadSingle();
        else if (IsKeyword(tok, "KillCounted")) KillCounted = 1;
        else if (IsKeyword(tok, "TDEVICE")) {
            Vars* o = ReadObjectRef(r, false);
            TDevice* d = o->AsTDevice();
            // The id may name the battle's device or its campaign device. In the second case
            // AsTDevice gives nothing, and the ship's own list is searched for the device that
            // belongs to it.
            for (TDevice* x = FirstDevice(); !d && x; x = x->Next)
                if (x->UDev && static_cast<Vars*>(x->UDev) == o) d = x;
            if (!d) r->InputError("Device not found");
            // The variables block carries VARS; the state block the state.
            char next[TOKEN_BUFFER_SIZE];
            // The first word inside decides which kind of block this is. It is put back so that
            // LoadState sees the block from its start; at the end of the data there is nothing to
            // put back.
            const TokenKind k = r->NextToken(next);
            if (k != TOKEN_END) r->UnreadToken();
            if (k == TOKEN_IDENTIFIER && IsKeyword(next, "VARS")) {
                // Consumes the VARS word that was put back, since Load expects to start behind it,
                // as in the ship's own VARS branch.
                r->NextToken(next);
                CVReaderScript sr(r, false);
                d->Load(sr);
                // A device in the variables block holds nothing but VARS, so the next word has to
                // be its END; this call also consumes it.
                if (NextKeyword(r, next)) r->InputError("Invalid keyword");
            } else {
                d->LoadState(r);
            }
        } else r->InputError("Invalid keyword");
    }
}
