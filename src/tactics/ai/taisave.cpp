// The AI's blocks of a saved battle: TAIRACE with its variables, tactics
// state and TAIUNIT blocks; TAIUNIT with EVENTS and the decision maker's
// DECMAKER, TERRITORY, COMMAND and FORMATION blocks; the ship and unit
// reference readers. Errors are input errors naming the file and line.
#include <cstring>
#include <string>
#include <utility>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/ruleset.h"
#include "script/scriptfiles.h"
#include "script/scriptio.h"
#include "script/vars.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/taievents.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/trefs.h"
#include "tactics/ship/tship.h"

namespace {

std::string F(double v) { return SaveFloatText(v); }
// A null object is saved as id 0.
uint32_t Id(const Vars* v) { return v ? v->GetID() : 0u; }

// The next keyword of a block; false at "END" or the end of the data.
bool NextKeyword(CVReader* r, char* tok) {
    // Leaves the keyword in tok for the caller. A nested block's reader consumes its own "END", so
    // the outer loop goes on with the next keyword of the outer block.
    const TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) return false;
    if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
    return ScriptStricmp(tok, "END") != 0;
}

bool Is(const char* tok, const char* keyword) { return ScriptStricmp(tok, keyword) == 0; }

int32_t ReadBand(CVReader* r) {
    const int32_t band = r->ReadInteger();
    // The readers here rely on InputError not returning: a value that fails a check would
    // otherwise be used by the lines that follow.
    if (band < 1 || band > 5) r->InputError("Invalid range");
    return band;
}

// A request mode followed, in newer saves, by its range band (0 goes with
// no request). Lines written without the band read as band 5 (any known
// distance).
void ReadRangeRequest(CVReader* r, int32_t* mode, int32_t* band) {
    *mode = r->ReadInteger();
    char tok[TOKEN_BUFFER_SIZE];
    const TokenKind k = r->NextToken(tok);
    // The token was read just to see its kind, so it goes back for ReadInteger or for NextKeyword.
    // At the end of the data there is nothing to put back.
    if (k != TOKEN_END) r->UnreadToken();
    // In a line without the band the next token is already the following keyword: mode 2 followed
    // by "NoShipsInRangeEventRequest" gives mode 2 and band 5.
    if (k != TOKEN_INTEGER) {
        *band = 5;
        return;
    }
    *band = r->ReadInteger();
    // The lower limit depends on the mode: mode 0 with band 0 passes, mode 1 with band 0 is an
    // error, and band 6 is an error for either.
    if (*band < (*mode ? 1 : 0) || *band > 5) r->InputError("Invalid range");
}

// ---------------------------------------------------------------- territory

void WriteTerritory(const TAITerritory& t, CVFile* f, const std::string& indent) {
    // As in the other block writers, the head and "END" stand at the given indent and the fields
    // one tab deeper. The reader goes by keywords, so the indentation is for people.
    const char* i = indent.c_str();
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sTERRITORY\n", i);
    f->WriteFormatted("%sCenter 0x%08X\n", n, Id(t.Center));
    f->WriteFormatted("%sMinRadius %s\n", n, F(t.MinRadius).c_str());
    f->WriteFormatted("%sMaxRadius %s\n", n, F(t.MaxRadius).c_str());
    f->WriteFormatted("%sDecayRadius %s\n", n, F(t.DecayRadius).c_str());
    f->WriteFormatted("%sIntensity %s\n", n, F(t.Intensity).c_str());
    f->WriteFormatted("%sCommand %u\n", n, unsigned(t.Command));
    f->WriteFormatted("%sTargetValid %u\n", n, unsigned(t.TargetValid));
    f->WriteFormatted("%sTargetTime %s\n", n, F(t.TargetTime).c_str());
    f->WriteFormatted("%sTarget %s %s %s\n", n, F(t.Target.x).c_str(), F(t.Target.y).c_str(), F(t.Target.z).c_str());
    f->WriteFormatted("%sEND\n", i);
}

// The fields may come in any order, and one without a line keeps the value it had before the
// block.
void ReadTerritory(TAITerritory& t, CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (Is(tok, "Center")) {
            // An id that names no object leaves the territory without centre.
            const uint32_t id = static_cast<uint32_t>(r->ReadInteger());
            // Numbers below the id base, such as the 0 written for a null centre, are not looked
            // up at all. Unlike a ship reference, a missing centre is no input error.
            t.Center = id >= kVarsIdBase ? Vars::FromBits(id) : nullptr;
        } else if (Is(tok, "MinRadius")) {
            t.MinRadius = r->ReadSingle();
        } else if (Is(tok, "MaxRadius")) {
            t.MaxRadius = r->ReadSingle();
        } else if (Is(tok, "DecayRadius")) {
            t.DecayRadius = r->ReadSingle();
        } else if (Is(tok, "Intensity")) {
            t.Intensity = r->ReadSingle();
        } else if (Is(tok, "Command")) {
            t.Command = r->ReadInteger();
        } else if (Is(tok, "TargetValid")) {
            t.TargetValid = r->ReadInteger() != 0;
        } else if (Is(tok, "TargetTime")) {
            t.TargetTime = r->ReadSingle();
        } else if (Is(tok, "Target")) {
            // The target is written as three bare numbers, without the brackets and commas of
            // MoveToPosition. The two false arguments go with that form, so writer and reader have
            // to change together.
            r->ReadVector(&t.Target, false, false);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

// ---------------------------------------------------------------- command

void WriteCommand(const TAICommand& c, CVFile* f, const std::string& indent) {
    const char* i = indent.c_str();
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sCOMMAND\n", i);
    // No line at all is written when no move is ordered; the reader takes the presence of a move
    // line as the order itself.
    if (c.MoveTo) {
        if (c.MoveToShip)
            f->WriteFormatted("%sMoveToShip 0x%08X %u", n, Id(c.MoveToShip), unsigned(c.MoveToBand));
        else
            f->WriteFormatted("%sMoveToPosition <%s, %s, %s>", n, F(c.MoveToPosition.x).c_str(),
                              F(c.MoveToPosition.y).c_str(), F(c.MoveToPosition.z).c_str());
        // Completes the line that either branch above left open. A move to a ship thus reads id,
        // band, detour, intensity, approaching, reached; a move to a position has the vector in
        // place of id and band.
        f->WriteFormatted(" %u %s %u %u\n", unsigned(c.Detour), F(c.MoveToIntensity).c_str(), unsigned(c.Approaching),
                          unsigned(c.Reached));
    }
    // Empty slots are skipped, so the saved entries close up: slots 0 and 2 in use come back as
    // slots 0 and 1.
    for (const TAIAwayFrom& a : c.AwayFrom)
        if (a.Ship) f->WriteFormatted("%sAwayFrom 0x%08X %u\n", n, Id(a.Ship), unsigned(a.Band));
    f->WriteFormatted("%sAwayFromIntensity %s\n", n, F(c.AwayFromIntensity).c_str());
    // Active has no field of its own; for FireTo and Guard the line stands for it.
    if (c.FireTo.Active) f->WriteFormatted("%sFireTo 0x%08X %u\n", n, Id(c.FireTo.Ship), unsigned(c.FireTo.Purpose));
    if (c.Guard.Active)
        f->WriteFormatted("%sGuard 0x%08X %s %s\n", n, Id(c.Guard.Ship), F(c.Guard.Radius).c_str(),
                          F(c.Guard.Intensity).c_str());
    f->WriteFormatted("%sEngineMode %u\n", n, unsigned(c.EngineMode));
    f->WriteFormatted("%sEND\n", i);
}

// Reads the part shared by both move lines, in the order WriteCommand appends it, and marks the
// move as ordered. The caller has already read the destination.
void ReadMoveTail(TAICommand& c, CVReader* r) {
    c.MoveTo = true;
    c.Detour = r->ReadInteger() != 0;
    c.MoveToIntensity = r->ReadSingle();
    c.Approaching = r->ReadInteger() != 0;
    c.Reached = r->ReadInteger() != 0;
}

void ReadCommand(TAICommand& c, CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    // Next free AwayFrom slot; the lines fill the slots from 0 in file order.
    int away = 0;
    while (NextKeyword(r, tok)) {
        if (Is(tok, "MoveToShip")) {
            c.MoveToShip = ReadShipRef(r, false);
            c.MoveToBand = ReadBand(r);
            ReadMoveTail(c, r);
        } else if (Is(tok, "MoveToPosition")) {
            // WriteCommand and this reader tell the two kinds of move apart by MoveToShip, so a
            // position move has to clear it.
            c.MoveToShip = nullptr;
            r->ReadVector(&c.MoveToPosition);
            ReadMoveTail(c, r);
        } else if (Is(tok, "AwayFrom")) {
            // Checked before the slot is written, since away would index past the array with one
            // line too many.
            if (away >= kAIAwaySlots) r->InputError("Too many awayfroms");
            TShip* ship = ReadShipRef(r, false);
            c.AwayFrom[away].Ship = ship;
            c.AwayFrom[away].Band = ReadBand(r);
            ++away;
        } else if (Is(tok, "AwayFromIntensity")) {
            c.AwayFromIntensity = r->ReadSingle();
        } else if (Is(tok, "FireTo")) {
            c.FireTo.Ship = ReadShipRef(r, false);
            const int32_t purpose = r->ReadInteger();
            // Purposes run from 1 to 6, the same range that TAIUnit::WriteState walks in
            // ForbidFirePurp.
            if (purpose < 1 || purpose > 6) r->InputError("Invalid purpose");
            c.FireTo.Purpose = purpose;
            c.FireTo.Active = true;
        } else if (Is(tok, "Guard")) {
            c.Guard.Ship = ReadShipRef(r, false);
            c.Guard.Radius = r->ReadSingle();
            c.Guard.Intensity = r->ReadSingle();
            c.Guard.Active = true;
        } else if (Is(tok, "EngineMode")) {
            c.EngineMode = r->ReadInteger();
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

// ---------------------------------------------------------------- formation

void WriteFormation(const TAIFormation& m, CVFile* f, const std::string& indent) {
    const char* i = indent.c_str();
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sFORMATION\n", i);
    // The block takes one of three forms: a leader with its followers, a follower with its leader
    // and place, or, for a unit in no formation, just the head and "END".
    if (m.IsLeader) {
        f->WriteFormatted("%sFormationID %u\n", n, unsigned(m.FormationID));
        f->WriteFormatted("%sType %u\n", n, unsigned(m.Type));
        for (int k = 0; k < m.FollowerCount && k < kAIMaxFollowers; ++k)
            f->WriteFormatted("%sFollower 0x%08X\n", n, Id(m.Follower[k] ? m.Follower[k]->Ship : nullptr));
    } else if (m.LeaderUnit) {
        // Units are saved through the id of their ship; ReadUnitRef turns that id back into the
        // unit of the race being read.
        f->WriteFormatted("%sLeaderUnit 0x%08X\n", n, Id(m.LeaderUnit->Ship));
        f->WriteFormatted("%sIndex %u\n", n, unsigned(m.Index));
        f->WriteFormatted("%sDecayRadius %s\n", n, F(m.DecayRadius).c_str());
        f->WriteFormatted("%sIntensity %s\n", n, F(m.Intensity).c_str());
        f->WriteFormatted("%sForceRot %u\n", n, unsigned(m.ForceRot));
        f->WriteFormatted("%sPositionDistance %s\n", n, F(m.PositionDistance).c_str());
        f->WriteFormatted("%sPreviousDistance %s\n", n, F(m.PreviousDistance).c_str());
        f->WriteFormatted("%sPreviousPosition %s %s %s\n", n, F(m.PreviousPosition.x).c_str(),
                          F(m.PreviousPosition.y).c_str(), F(m.PreviousPosition.z).c_str());
    }
    f->WriteFormatted("%sEND\n", i);
}

// The first line decides which keywords are valid. "FormationID" makes the unit a leader and opens
// "Type" and "Follower"; "LeaderUnit" opens the follower's fields. A field that comes before its
// opening line is an "Invalid keyword", so the writer's order matters here.
void ReadFormation(TAIFormation& m, CVReader* r, int race) {
    char tok[TOKEN_BUFFER_SIZE];
    // Follower lines append, so the count starts at 0 even when the formation already had
    // followers.
    m.FollowerCount = 0;
    while (NextKeyword(r, tok)) {
        if (Is(tok, "FormationID")) {
            m.IsLeader = true;
            m.LeaderUnit = nullptr;
            m.FormationID = r->ReadInteger();
        } else if (m.IsLeader && Is(tok, "Type")) {
            m.Type = r->ReadInteger();
        } else if (m.IsLeader && Is(tok, "Follower")) {
            TAIUnit* u = ReadUnitRef(r, race, false);
            // The limit is tested before the append; with the list full, one more line stops the
            // load instead of writing past the array.
            if (m.FollowerCount >= kAIMaxFollowers) r->InputError("Too many followers");
            m.Follower[m.FollowerCount++] = u;
        } else if (!m.IsLeader && Is(tok, "LeaderUnit")) {
            // A reference of 0 is accepted and gives no leader, after which the follower fields
            // are refused.
            m.LeaderUnit = ReadUnitRef(r, race, true);
        } else if (!m.IsLeader && m.LeaderUnit && Is(tok, "Index")) {
            m.Index = r->ReadInteger();
        } else if (!m.IsLeader && m.LeaderUnit && Is(tok, "DecayRadius")) {
            m.DecayRadius = r->ReadSingle();
        } else if (!m.IsLeader && m.LeaderUnit && Is(tok, "Intensity")) {
            m.Intensity = r->ReadSingle();
        } else if (!m.IsLeader && m.LeaderUnit && Is(tok, "ForceRot")) {
            m.ForceRot = r->ReadInteger() != 0;
        } else if (!m.IsLeader && m.LeaderUnit && Is(tok, "PositionDistance")) {
            m.PositionDistance = r->ReadSingle();
        } else if (!m.IsLeader && m.LeaderUnit && Is(tok, "PreviousDistance")) {
            m.PreviousDistance = r->ReadSingle();
        } else if (!m.IsLeader && m.LeaderUnit && Is(tok, "PreviousPosition")) {
            r->ReadVector(&m.PreviousPosition, false, false);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

// ---------------------------------------------------------------- decision maker

void WriteDecMaker(const TAIDecMaker& d, CVFile* f, const std::string& indent) {
    // Enabled, Forbid and the shield and engine fields are plain lines around three nested blocks.
    // ReadDecMaker accepts them in any order, but a new field needs its keyword there and, because
    // of the discarded case, a member in DecMakerFields too.
    const char* i = indent.c_str();
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sDECMAKER\n", i);
    f->WriteFormatted("%sEnabled %u\n", n, unsigned(d.Enabled));
    f->WriteFormatted("%sForbid %u\n", n, unsigned(d.Forbid));
    WriteTerritory(d.Territory, f, inner);
    WriteCommand(d.Command, f, inner);
    WriteFormation(d.Formation, f, inner);
    f->WriteFormatted("%sShieldOnTime %s\n", n, F(d.ShieldOnTime).c_str());
    f->WriteFormatted("%sEngineChangeTo %u\n", n, unsigned(d.EngineChangeTo));
    f->WriteFormatted("%sEngineChangeTime %s\n", n, F(d.EngineChangeTime).c_str());
    f->WriteFormatted("%sEND\n", i);
}

// The decision maker's saved fields; read into a live one or, for a unit
// that has none, into one that is thrown away.
struct DecMakerFields {
    // The member names must match those of TAIDecMaker, because ReadDecMaker reaches both types by
    // name.
    bool Enabled = true;
    uint32_t Forbid = 0;
    TAITerritory Territory;
    TAICommand Command;
    TAIFormation Formation;
    double ShieldOnTime = 0;
    bool EngineChangeTo = false;
    double EngineChangeTime = 0;
};

// A template so that one parser serves the live decision maker and the throwaway fields. Both have
// to be parsed in full, or the caller would meet the rest of the block as unknown keywords.
template <class D>
void ReadDecMaker(D& d, CVReader* r, int race) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (Is(tok, "Enabled"))
            d.Enabled = r->ReadInteger() != 0;
        else if (Is(tok, "Forbid"))
            d.Forbid = static_cast<uint32_t>(r->ReadInteger());
        else if (Is(tok, "TERRITORY"))
            ReadTerritory(d.Territory, r);
        else if (Is(tok, "COMMAND"))
            ReadCommand(d.Command, r);
        else if (Is(tok, "FORMATION"))
            ReadFormation(d.Formation, r, race);
        else if (Is(tok, "ShieldOnTime"))
            d.ShieldOnTime = r->ReadFloat();
        else if (Is(tok, "EngineChangeTo"))
            d.EngineChangeTo = r->ReadInteger() != 0;
        else if (Is(tok, "EngineChangeTime"))
            d.EngineChangeTime = r->ReadFloat();
        else
            r->InputError("Invalid keyword");
    }
}

}  // namespace

// ---------------------------------------------------------------- references

TShip* ReadShipRef(CVReader* reader, bool allowNone) {
    // ReadObjectRef deals with ids that are 0 or name nothing, so a null here means "none" was
    // allowed. An object of another kind is still an error.
    Vars* object = ReadObjectRef(reader, allowNone);
    if (!object) return nullptr;
    TShip* ship = object->AsTShip();
    if (!ship) reader->InputError("Not a ship");
    return ship;
}

namespace {

// The race's unit for a ship read from a save ("Not an AI unit" when the
// ship has none).
TAIUnit* UnitOfShip(CVReader* reader, TShip* ship, int race) {
    // The slot is checked before it is used as an index. A ship whose battle is no TScene, or a
    // race without an AI, ends in the same error below.
    if (ship->UnitSlot <= 0 || ship->UnitSlot >= TAIRace::kUnits) reader->InputError("Not an AI unit");
    TScene* scene = dynamic_cast<TScene*>(ship->Battle);
    TAIRace* ai = scene && race >= 0 && race < TAIRace::kRaces ? scene->AIRaces[race] : nullptr;
    TAIUnit* unit = ai ? ai->Units[ship->UnitSlot] : nullptr;
    if (!unit) reader->InputError("Not an AI unit");
    return unit;
}

// Gives the unit's ship the unit id it had in the saved battle. A battle
// started afresh and loaded hands out ids in the order its ships come, not
// in the saved one; the tables kept by unit id (the saved distances, which
// are read after the race AIs, the ships' shot-by-unit times, the order of
// the units) only fit when every ship has its saved id again. The ship
// that holds the id now takes this ship's id in exchange, in the scene's
// table and in every race AI.
void TakeSavedUnitId(CVReader* reader, TAIUnit* unit, int32_t id) {
    // The range is checked even when nothing has to move, so a bad id in the file does not pass
    // unnoticed.
    if (id < 1 || id >= TAIRace::kUnits) reader->InputError("Id out of range");
    TShip* ship = unit->Ship;
    TScene* scene = unit->Scene;
    if (!ship || !scene || ship->UnitSlot == id) return;
    const int was = ship->UnitSlot;
    // Exchanges only when the scene's table agrees that the ship holds its present slot; otherwise
    // the swap would displace some other ship.
    if (was <= 0 || was >= TAIRace::kUnits || scene->UnitSlots[was] != ship) return;
    // Example: ship A holds 5 and its saved id is 2, held by B. Slot 2 becomes A and slot 5
    // becomes B. B gets its own saved id when its block is read; as saved ids differ, that does
    // not move A again. If 2 was free, other is null and 5 becomes free.
    TShip* other = scene->UnitSlots[id];
    scene->UnitSlots[id] = ship;
    scene->UnitSlots[was] = other;
    ship->UnitSlot = id;
    if (other) other->UnitSlot = was;
    // The AIs of all races index their units by the scene's slots, so each table has to follow.
    // When the next race's block names the same ship, the slot already equals the id and the
    // function returns early.
    for (TAIRace* ai : scene->AIRaces) {
        if (!ai) continue;
        // The pointers change places while the unit objects stay where they are, so formation
        // links read earlier still point to the right units. The loss flags move along, as they
        // are kept by id.
        std::swap(ai->Units[id], ai->Units[was]);
        std::swap(ai->LostReported[id], ai->LostReported[was]);
        // Both units carry a copy of their id, and so do their decision makers; either place may
        // be empty.
        for (const int slot : {id, was}) {
            TAIUnit* u = ai->Units[slot];
            if (!u) continue;
            u->UnitID = slot;
            if (u->DecMaker) u->DecMaker->UnitID = slot;
        }
    }
}

}  // namespace

// Returns null only for a reference of 0 that allowNone permits; a ship without a unit in this
// race's AI is an input error.
TAIUnit* ReadUnitRef(CVReader* reader, int race, bool allowNone) {
    TShip* ship = ReadShipRef(reader, allowNone);
    if (!ship) return nullptr;
    return UnitOfShip(reader, ship, race);
}

// ---------------------------------------------------------------- unit

void TAIUnit::WriteState(CVFile* f, const std::string& indent) const {
    const char* i = indent.c_str();
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    // The ship id in the head is read by TAIRace::ReadState, which needs it to find the unit;
    // TAIUnit::ReadState starts after it.
    f->WriteFormatted("\n%sTAIUNIT 0x%08X\n", i, Id(Ship));
    f->WriteFormatted("%sUnitID %u\n", n, unsigned(UnitID));
    f->WriteFormatted("%sForbidFirePurp ", n);
    // Lists the numbers of the forbidden purposes and closes with a semicolon: with 2 and 5 set
    // the line is "ForbidFirePurp 2 5 ;", with none it is "ForbidFirePurp ;".
    for (int p = 1; p <= 6; ++p)
        if (ForbidFirePurp[p]) f->WriteFormatted("%u ", unsigned(p));
    f->WriteFormatted(";\n");
    f->WriteFormatted("%sCriticalDamageEventRequest %s\n", n, F(CriticalDamageEventRequest).c_str());
    if (Events) Events->Write(f, inner);
    // The detection, overforce and range requests are saved only together with a decision maker; a
    // unit without one leaves these lines out.
    if (DecMaker) {
        f->WriteFormatted("%sDetectionEventRequest %u\n", n, unsigned(DetectionEventRequest));
        f->WriteFormatted("%sOverforceEventRequest %s\n", n, F(OverforceEventRequest).c_str());
        // The band follows the mode, so that a pending request still has
        // its distance after loading.
        f->WriteFormatted("%sShipInRangeEventRequest %u %u\n", n, unsigned(ShipInRangeEventRequest),
                          unsigned(ShipInRangeBand));
        f->WriteFormatted("%sNoShipsInRangeEventRequest %u %u\n", n, unsigned(NoShipsInRangeEventRequest),
                          unsigned(NoShipsInRangeBand));
        WriteDecMaker(*DecMaker, f, inner);
    }
    f->WriteFormatted("%sEND\n", i);
}

void TAIUnit::ReadState(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (Is(tok, "UnitID")) {
            // Saves written before the id was kept lack the line: their
            // units keep the ids the loading battle gave them.
            TakeSavedUnitId(r, this, r->ReadInteger());
        } else if (Is(tok, "ForbidFirePurp")) {
            uint8_t flags[7] = {};
            r->ReadIdSet(flags, 1, 7);
            // Copies the whole set, so purposes missing from the line are cleared rather than
            // kept.
            for (int p = 0; p < 7; ++p) ForbidFirePurp[p] = flags[p] != 0;
        } else if (Is(tok, "CriticalDamageEventRequest")) {
            CriticalDamageEventRequest = r->ReadSingle();
        } else if (Is(tok, "EVENTS")) {
            // The counters need an event set to go into; a unit without one treats the block as an
            // unknown keyword.
            if (!Events) r->InputError("Invalid keyword");
            Events->Read(r);
        } else if (Is(tok, "DetectionEventRequest")) {
            DetectionEventRequest = r->ReadInteger() != 0;
        } else if (Is(tok, "OverforceEventRequest")) {
            OverforceEventRequest = r->ReadSingle();
        } else if (Is(tok, "ShipInRangeEventRequest")) {
            ReadRangeRequest(r, &ShipInRangeEventRequest, &ShipInRangeBand);
        } else if (Is(tok, "NoShipsInRangeEventRequest")) {
            ReadRangeRequest(r, &NoShipsInRangeEventRequest, &NoShipsInRangeBand);
        } else if (Is(tok, "DECMAKER")) {
            if (DecMaker) {
                ReadDecMaker(*DecMaker, r, RaceIndex);
            } else {
                // The block is parsed to get past it and the result is dropped. Its references are
                // still resolved, so a bad ship or unit id stops the load here too.
                DecMakerFields discarded;
                ReadDecMaker(discarded, r, RaceIndex);
            }
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

// ---------------------------------------------------------------- race

void TAIRace::WriteState(CVFile* f, const std::string& indent) const {
    const char* i = indent.c_str();
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sTAIRACE %u\n", i, unsigned(RaceIndex));
    f->WriteFormatted("%sFirstTPTurn %u\n", n, unsigned(FirstTPTurn));
    f->WriteFormatted("%sTPCounter %u\n", n, unsigned(TPCounter));
    f->WriteFormatted("%sCOCounter %u\n", n, unsigned(COCounter));
    // Four bytes for each of the 65 relations, 260 in all. ReadState expects the same number, so a
    // change of kRaces changes the save format.
    uint8_t bytes[kRaces * 4];
    AICountersToBytes(Relations, kRaces, bytes);
    f->WriteFormatted("%sRelations", n);
    f->WriteHexBytes(bytes, sizeof bytes);
    f->WriteFormatted("\n");
    f->WriteFormatted("%sAutoEnemy %u\n", n, unsigned(AutoEnemy));
    CVFileScriptWriter w(*f);
    if (VARS) VARS->SaveBlock(w, inner, "VARS");
    if (Tactics) {
        // The name has to precede the state block: on loading it creates the rule set that
        // "TACTICS_RULES" then fills.
        f->WriteFormatted("%sTactics \"%s\"\n", n, Tactics->name.c_str());
        Tactics->SaveState(w, inner, "TACTICS_RULES");
    }
    for (int u = 1; u < kUnits; ++u)
        if (Units[u]) Units[u]->WriteState(f, inner);
    f->WriteFormatted("%sEND\n", i);
}

// Called after the block's head has been read, on a race AI that Init has already given its pool
// and units; the saved values replace those of the fresh battle.
void TAIRace::ReadState(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (Is(tok, "FirstTPTurn")) {
            FirstTPTurn = r->ReadInteger() != 0;
        } else if (Is(tok, "AutoEnemy")) {
            AutoEnemy = r->ReadInteger() != 0;
        } else if (Is(tok, "TPCounter")) {
            TPCounter = r->ReadInteger();
        } else if (Is(tok, "COCounter")) {
            COCounter = r->ReadInteger();
        } else if (Is(tok, "Relations")) {
            uint8_t bytes[kRaces * 4] = {};
            r->ReadHexBytes(bytes, sizeof bytes);
            // Written straight into the table rather than through SetRelation, so loading raises
            // no "RelationChanged".
            AIBytesToCounters(bytes, kRaces, Relations);
        } else if (Is(tok, "VARS")) {
            CVReaderScript sr(r, false);
            VARS->Load(sr);
        } else if (Is(tok, "Tactics")) {
            char name[TOKEN_BUFFER_SIZE];
            r->ReadString(name);
            // The null arguments keep "TacticInit" from being raised; the rule set's progress
            // comes from the state block instead.
            SetTactics(name, nullptr);
        } else if (Is(tok, "TACTICS_RULES")) {
            // Also reached when the saved name matched no template, since SetTactics then leaves
            // Tactics null.
            if (!Tactics) r->InputError("No tactics");
            CVReaderScript sr(r, false);
            Tactics->LoadState(sr);
        } else if (Is(tok, "TAIUNIT")) {
            TShip* ship = ReadShipRef(r, false);
            if (ship->IsAICapable()) {
                // The unit is looked up by the ship's present slot, so the blocks may come in any
                // order even while TakeSavedUnitId exchanges ids between them.
                UnitOfShip(r, ship, RaceIndex)->ReadState(r);
            } else {
                // Saves of battles in which asteroids and navigation points
                // still had units: their blocks are read and dropped.
                TAIUnit dropped;
                // ReadState hands the race index on when it resolves formation references, even
                // for a decision maker block that is discarded.
                dropped.RaceIndex = RaceIndex;
                // Without an event set ReadState would refuse the block's EVENTS part.
                dropped.Events = new TAIEventSet;
                dropped.Events->Bind(RaceIndex, &dropped);
                dropped.ReadState(r);
            }
        } else {
            r->InputError("Invalid keyword");
        }
    }
    // Formation links to units that lost their decision maker are dropped.
    for (int u = 1; u < kUnits; ++u) {
        // Done after the last TAIUNIT block, because a leader's list and its followers' own blocks
        // are read separately and both have to be there to be matched.
        TAIDecMaker* d = Units[u] ? Units[u]->DecMaker : nullptr;
        if (!d) continue;
        TAIFormation& f = d->Formation;
        if (f.IsLeader) {
            int kept = 0;
            for (int k = 0; k < f.FollowerCount && k < kAIMaxFollowers; ++k) {
                TAIUnit* follower = f.Follower[k];
                if (!follower || !follower->DecMaker) continue;
                // The follower's place is set from the leader's list and overrides the Index of
                // its own block. With followers A, B and C, and B without a decision maker, A
                // keeps 0, C gets 1 and the count becomes 2.
                follower->DecMaker->Formation.Index = kept;
                f.Follower[kept++] = follower;
            }
            // Empties the places behind the kept followers, so no pointer to a dropped or shifted
            // one remains in the list.
            for (int k = kept; k < kAIMaxFollowers; ++k) f.Follower[k] = nullptr;
            f.FollowerCount = kept;
        } else if (f.LeaderUnit && !f.LeaderUnit->DecMaker) {
            // A follower whose leader can no longer lead goes on without a formation.
            f.LeaderUnit = nullptr;
        }
    }
}
