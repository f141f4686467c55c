// The save-game body: block order, the universe's own blocks and reading.
#include "universe/usave.h"

#include <string>

#include "basic/error.h"
#include "basic/vfile.h"
#include "basic/vreader.h"
#include "script/scriptfiles.h"
#include "script/values.h"
#include "script/vars.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/umission.h"
#include "universe/uuniverse.h"

namespace {

void NotBuiltYet(const char* what) { LogPrint("%s: not built yet", what); }

bool WritePoolBlock(CVFile* f, int slot, const char* tag) {
    Vars* pool = PoolFromSlot(slot);
    if (!pool) return true;
    CVFileScriptWriter w(*f);
    pool->SaveBlock(w, "", tag);
    return w.Ok();
}

}  // namespace

bool WriteSaveBody(CVFile* f, const uint8_t* shot) {
    UUniverse* u = Universe;
    if (!u) return false;
    const std::string title = ActMission ? ActMission->Title : std::string();
    bool ok = f->WriteFormatted("Header %u \"%s\" \"%s\"\n", 1u, UUniverse::FormatSaveDate(u->Cal.globalTime).c_str(),
                                title.c_str());
    if (shot) {
        ok &= f->WriteFormatted("MiniShot ") && f->WriteHexBytes(shot, kMiniShotBytes) && f->WriteFormatted("\r\n");
    }
    for (int id = 0; id < kRaceCount; ++id) {
        if (!u->Races[id].Defined) continue;
        ok &= f->WriteFormatted("\n%s %u\n", "RACE", static_cast<unsigned>(id));
        if (u->Races[id].Available) ok &= f->WriteFormatted("\tAvailable\n");
        ok &= f->WriteFormatted("%s\n", "RACE");
    }
    ok &= u->WriteRelations(f);
    {
        CVFileScriptWriter w(*f);
        VObjects::Save(w, "");
        ok &= w.Ok();
    }
    ok &= WritePoolBlock(f, kPoolSlotUserSubs, "USUBROUTINES_VARS");
    ok &= WritePoolBlock(f, kPoolSlotSubs, "SUBROUTINES_VARS");
    const int oldMode = EntitySaveMode;
    EntitySaveMode = 0;
    ok &= u->WriteTree(f, "", false, false);
    EntitySaveMode = oldMode;
    for (int id = 1; id < kMissionCount; ++id)
        if (Missions[id]) ok &= Missions[id]->Save(f, "");
    return ok && !f->Failed();
}

bool LoadSaveBody(CVReader* r) {
    UUniverse* u = Universe;
    if (!u) return false;
    RegisterCampaignEntityClasses();
    u->LoadingSave = true;
    u->ResumeAfterLoad = false;
    while (u->children->first) delete u->children->first;
    // Missions keep their headers from the data files; the save brings
    // their state.
    ActMission = nullptr;
    LoadingSaveGame = true;
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (KeyIs(tok, "Header")) {
            r->ReadInteger();
            r->ReadString(tok);
            r->ReadString(tok);
        } else if (KeyIs(tok, "MiniShot")) {
            static uint8_t skip[kMiniShotBytes];
            r->ReadHexBytes(skip, kMiniShotBytes);
        } else if (KeyIs(tok, "RACE")) {
            int id = ReadIntIn(r, 0, kRaceCount - 1, "Invalid race ID");
            ReadRace(&u->Races[id], r, u);
        } else if (KeyIs(tok, "RELATIONS")) {
            u->ReadRelations(r);
        } else if (KeyIs(tok, "VOBJECTS")) {
            CVReaderScript rs(r, false);
            VObjects::Load(rs);
            LoadingSaveGame = true;
        } else if (KeyIs(tok, "USUBROUTINES_VARS") || KeyIs(tok, "SUBROUTINES_VARS")) {
            Vars* pool = PoolFromSlot(KeyIs(tok, "SUBROUTINES_VARS") ? kPoolSlotSubs : kPoolSlotUserSubs);
            if (!pool) r->InputError("Invalid keyword");
            CVReaderScript rs(r, false);
            pool->Load(rs);
        } else if (KeyIs(tok, "MISSION")) {
            int id = ReadIntIn(r, 1, kMissionCount - 1, "Invalid mission ID");
            if (!Missions[id]) Missions[id] = new UMission(id);
            Missions[id]->LoadState(r);
        } else if (KeyIs(tok, "STORY") || KeyIs(tok, "GVSPACE")) {
            NotBuiltYet(tok);
            r->InputError("Invalid keyword");
        } else if (!u->ReadKeyword(r, tok)) {
            UEntity* e = Entity_Load(r, tok);
            if (!e) r->InputError("Invalid keyword");
            if (!e->parent) e->SetParent(u, e->index);
        }
    }
    LoadingSaveGame = false;
    u->LoadingSave = false;
    for (UMission* m : Missions)
        if (m) m->ResolveReferences();
    return true;
}
