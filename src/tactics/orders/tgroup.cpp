// Ship groups: the scene's table of 65 x 4 groups, leader election, the
// members' leaving, and the TGROUP block of a saved battle.

#include "tactics/orders/tgroup.h"

#include <cstdio>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/scriptfiles.h"
#include "script/scriptio.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"

namespace {

uint32_t IdOf(const Vars* v) { return v ? v->GetID() : 0u; }

}  // namespace

TGroup* TGroup::Create(TScene* scene, int race, int Idx) {
    QASSERT_AT(0 <= race && race < kRaces, "0 <= race && race < 65", __FILE__, __LINE__);
    QASSERT_AT(0 <= Idx && Idx < kPlaces, "0 <= Idx && Idx < 4", __FILE__, __LINE__);
    QASSERT(scene);
    // The old group goes before the new one is stored, so its destructor still finds itself in the
    // table and clears the entry. Its members lose their link there.
    delete scene->Groups[race][Idx];
    auto* g = new TGroup();
    g->Scene = scene;
    g->Race = race;
    g->Index = Idx;
    std::snprintf(g->Name, sizeof g->Name, "%u", unsigned(Idx));
    scene->Groups[race][Idx] = g;
    return g;
}

TGroup::~TGroup() {
    // A client learns of its ships' orders from the host.
    const bool client = NetIsClient();
    // The link is cleared before the Idle order is given, so that dropping the old order does not
    // call back into UpdateLeader of the group being destroyed. Members that follow another group
    // keep their orders.
    for (TShip* s : Ships)
        if (s->PlayerCommandGroup == this) {
            s->PlayerCommandGroup = nullptr;
            if (!client) s->SetIdleCommand();
        }
    while (TShip* s = Ships.First()) RemoveShip(s);
    // The entry is cleared only while it still points at this group, so another group in that
    // place is left alone.
    if (Scene && Scene->Groups[Race][Index] == this) Scene->Groups[Race][Index] = nullptr;
}

void TGroup::AddShip(TShip* ship) {
    if (ship && !Ships.Contains(ship)) Ships.Append(ship);
}

void TGroup::RemoveShip(TShip* ship) {
    // A ship that is not a member changes nothing, not even the leader.
    if (!Ships.Remove(ship)) return;
    if (Leader == ship) Leader = nullptr;
    UpdateLeader();
}

void TGroup::UpdateLeader() {
    Leader = nullptr;
    // The strict comparison keeps the earlier ship on a tie: with radii 40, 60 and 60 in list
    // order, the second leads. Members following another group or none are passed over, so a group
    // with ships can have no leader.
    for (TShip* s : Ships)
        if (s->PlayerCommandGroup == this && (!Leader || s->Radius > Leader->Radius)) Leader = s;
}

ScriptVector TGroup::GetPosition() { return Leader ? Leader->GetPosition() : ScriptVector{}; }

bool TGroup::GetVar(const char* name, float& value) {
    if (ScriptStricmp(name, "group") == 0) {
        value = 1;
        return true;
    }
    if (ScriptStricmp(name, "leader") == 0) {
        value = Leader ? IdToFloat(Leader->GetID()) : 0.0f;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- TGROUP

void TGroup::WriteState(CVFile* f, const std::string& indent) {
    const std::string inner = indent + "\t";
    const char* n = inner.c_str();
    f->WriteFormatted("\n%sTGROUP %u %u\n", indent.c_str(), unsigned(Race), unsigned(Index));
    CVFileScriptWriter w(*f);
    SaveBlock(w, inner, "VARS");
    // List order is kept in the save because it decides ties in UpdateLeader after loading.
    for (TShip* s : Ships) f->WriteFormatted("%sShip 0x%08X\n", n, IdOf(s));
    f->WriteFormatted("%sLeader 0x%08X\n", n, IdOf(Leader));
    f->WriteFormatted("%sEND\n", indent.c_str());
}

// No election is held here: the leader is taken as saved. A ship's PlayerCommandGroup line, read
// by ReadOrderKeyword, needs the group already in the table and elects again.
void TGroup::LoadState(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (ScriptStricmp(tok, "END") == 0) break;
        if (ScriptStricmp(tok, "VARS") == 0) {
            CVReaderScript sr(r, false);
            Load(sr);
        } else if (ScriptStricmp(tok, "Ship") == 0) {
            AddShip(ReadShipRef(r, false));
        } else if (ScriptStricmp(tok, "Leader") == 0) {
            Leader = ReadShipRef(r, true);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

TGroup* ReadGroupBlock(TScene* scene, CVReader* r) {
    const int32_t race = r->ReadInteger();
    const int32_t index = r->ReadInteger();
    // Checked before Create, so a bad number in the data, such as race 65, is reported as an input
    // error and not by Create's assertion.
    if (race < 0 || race >= TGroup::kRaces) r->InputError("Invalid race");
    if (index < 0 || index >= TGroup::kPlaces) r->InputError("Invalid group index");
    TGroup* g = TGroup::Create(scene, race, index);
    g->LoadState(r);
    return g;
}

void WriteSceneGroups(TScene* scene, CVFile* f, const std::string& indent) {
    for (auto& row : scene->Groups)
        for (TGroup* g : row)
            if (g) g->WriteState(f, indent);
}

void DeleteSceneGroups(TScene* scene) {
    for (auto& row : scene->Groups)
        for (TGroup*& g : row) delete g;  // each clears its own entry
}

// The groups' destructors reach into the member ships and the scene's table, so both must still
// exist at this point.
TScene::GroupsOwner::~GroupsOwner() { DeleteSceneGroups(Scene); }

// ---------------------------------------------------------------- leaving

void TShip::LeaveGroups() {
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (!scene) return;
    // The whole table is searched, since a ship can be listed in a group whose orders it no longer
    // follows; PlayerCommandGroup alone would miss that one.
    for (auto& row : scene->Groups)
        for (TGroup* g : row) {
            if (!g || !g->Contains(this)) continue;
            if (PlayerCommandGroup == g) {
                // Cleared ahead of the Idle order, so DropCommand finds no group to update;
                // RemoveShip below holds the election once the ship is off the list.
                PlayerCommandGroup = nullptr;
                if (!NetIsClient()) SetIdleCommand();
            }
            g->RemoveShip(this);
        }
}
