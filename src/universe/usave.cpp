// The save-game body: block order, the reset before reading, the world
// view's block and the resume step after a body was read.
#include "universe/usave.h"

#include <cstdint>
#include <string>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/ruleset.h"
#include "script/scriptfiles.h"
#include "script/values.h"
#include "script/vars.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/umission.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

USaveWorldView g_saveWorldView;
// Set by the world view block while a body is read: the tree is prepared and
// the mission references are resolved.
bool g_worldBlockRead = false;

bool WritePoolBlock(CVFile* f, int slot, const char* tag) {
    Vars* pool = PoolFromSlot(slot);
    if (!pool) return true;
    CVFileScriptWriter w(*f);
    pool->SaveBlock(w, "", tag);
    return w.Ok();
}

bool WriteRuleState(CVFile* f, cRuleSet* set, const char* tag) {
    if (!set) return true;
    CVFileScriptWriter w(*f);
    set->SaveState(w, "", tag);
    return w.Ok();
}

// The header must stay one line of three tokens whatever the title holds.
std::string HeaderText(std::string text) {
    for (char& c : text) {
        if (c == '"') c = '\'';
        else if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// The header alone in the first compressed block lets the load list read it
// without decompressing the whole save.
bool EndFirstCompressedBlock(CVFile* f) { return !f->IsCompressed() || f->EndCompressedBlock(); }

// The story's numbers come from a save as any 32-bit value: the slot is
// worked out wide enough not to overflow.
UMission* MissionInSlot(int32_t episode, int32_t mission) {
    const int64_t slot = int64_t{episode} * 10 + mission;
    return slot > 0 && slot < kMissionCount ? Missions[slot] : nullptr;
}

void ResolveMissionReferences() {
    for (UMission* m : Missions)
        if (m) m->ResolveReferences();
}

// Pointers into the tree that is about to be deleted.
void ForgetTreeReferences(UUniverse* u) {
    for (UMission* m : Missions) {
        if (!m) continue;
        // Its rules and variables must not stay current when the save has
        // no block for it.
        m->ForgetActivation();
        m->DefLocation = nullptr;
        m->Location = nullptr;
        m->CreatedLocation = false;  // the created location went with the tree
        m->AddLocations.clear();
        m->HideLocations.clear();
    }
    ActMission = nullptr;
    u->Story.Depot = nullptr;
}

// The world view's block is the last of a body: without its reader every
// token up to the body's last "END" is stepped over, so that the nested
// blocks inside it cannot end it early. Fallback of the universe tests;
// zerith's world view registers its reader and writer
// (InstallWorldViewHooks, game/worldview/gvhooks.cpp, in GVSpace::Init).
void StepOverWorldViewBlock(CVReader* r) {
    LogPrint("GVSPACE: world view section reader not built yet (block stepped over)");
    char tok[TOKEN_BUFFER_SIZE];
    bool sawEnd = false;
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) break;
        sawEnd = k == TOKEN_IDENTIFIER && KeyIs(tok, "END");
    }
    if (!sawEnd) r->InputError("Unexpected end of file");
}

// Steps 1-4 of the world view block: the tree and calendar after reading.
void PrepareLoadedWorld(UUniverse* u, CVReader* r) {
    g_worldBlockRead = true;
    const double saved = u->Cal.globalTime;
    ResolveMissionReferences();
    QASSERT_AT(u->ValidateTree(), "Universe->ValidateTree()", "usave.cpp", 0);
    if (!u->PostLoad()) r->InputError("Universe->PostLoad() failed");
    u->SetDate(saved);
    u->UpdateTree();
}

// Two objects must never share an id once a body is read.
void CheckObjectIds() {
    for (Vars* v : VarsRegistry()) {
        if (!v->GetID()) continue;
        Vars* owner = Vars::FromBits(v->GetID());
        if (owner == v) continue;
        std::string a = v->Describe(), b = owner ? owner->Describe() : std::string("(none)");
        FatalErrorF("Duplicate vars ID %u: %s and %s", v->GetID(), a.c_str(), b.c_str());
    }
}

void ResumeAfterLoadStep(UUniverse* u) {
    UStory& s = Story();
    if (s.DiaryViewed) {
        s.DiaryViewed = false;
        s.DiaryNewAfter = u->Cal.globalTime;
    }
    if (s.StartNextIfWon()) return;
    // Fallback of the universe tests; zerith's world view registers it
    // (InstallWorldViewHooks, game/worldview/gvhooks.cpp).
    if (g_saveWorldView.ContinueBetweenMissions) g_saveWorldView.ContinueBetweenMissions();
    else LogPrint("continue between missions after loading: not built yet");
}

}  // namespace

void SetSaveWorldView(const USaveWorldView& hooks) { g_saveWorldView = hooks; }
const USaveWorldView& SaveWorldView() { return g_saveWorldView; }

std::string SaveHeaderTitle() {
    const UStory& s = Story();
    UMission* m = nullptr;
    if (g_saveWorldView.BetweenMissions && g_saveWorldView.BetweenMissions())
        m = MissionInSlot(s.NextEpisode, s.NextMission);
    else if (ActMission)
        m = ActMission;
    else
        m = MissionInSlot(s.ActEpisode, s.ActMission);
    return m ? m->Title : std::string();
}

bool WriteSaveBody(CVFile* f, const uint8_t* shot) {
    UUniverse* u = Universe;
    if (!u || !f) return false;
    bool ok = WriteUniverseText(f, "Header %u \"%s\" \"%s\"\n",
                                static_cast<unsigned>(Story().DifficultyLevel),
                                UUniverse::FormatSaveDate(u->Cal.globalTime).c_str(),
                                HeaderText(SaveHeaderTitle()).c_str());
    if (shot)
        ok &= WriteUniverseText(f, "MiniShot ") && f->WriteHexBytes(shot,
                                kMiniShotBytes) && f->Write("\r\n", 2);
    ok &= EndFirstCompressedBlock(f);

    for (int id = 0; id < kRaceCount; ++id)
        if (u->Races[id].Defined) ok &= u->Races[id].WriteTypeBlock(f);
    // Ship class 0 (navigation points) is written even when the data leave
    // it undefined.
    for (int id = 0; id < kShipClassCount; ++id)
        if (id == 0 || u->ShipClasses[id].ID) ok &= u->ShipClasses[id].WriteTypeBlock(f);
    for (int id = 1; id < kDeviceTypeCount; ++id)
        if (u->DeviceTypes[id].ID) ok &= u->DeviceTypes[id].WriteTypeBlock(f);
    for (int id = 1; id < kTheoryCount; ++id)
        if (u->Theories[id].Point)
            ok &= WriteUniverseText(f, "Theory %u %u\n", static_cast<unsigned>(id),
                                    static_cast<unsigned>(u->Theories[id].ScannedPoints));
    ok &= u->WriteRelations(f);
    {
        CVFileScriptWriter w(*f);
        VObjects::Save(w, "");
        ok &= w.Ok();
    }
    ok &= WritePoolBlock(f, kPoolSlotUserSubs, "USUBROUTINES_VARS");
    ok &= WriteRuleState(f, UserSubroutines, "USUBROUTINES_RULES");
    ok &= WritePoolBlock(f, kPoolSlotSubs, "SUBROUTINES_VARS");
    ok &= WriteRuleState(f, Subroutines, "SUBROUTINES_RULES");

    const int oldMode = EntitySaveMode;
    EntitySaveMode = u->SaveMode = 0;
    ok &= u->WriteTree(f, "", false, false);
    EntitySaveMode = oldMode;

    for (int id = 1; id < kMissionCount; ++id)
        if (Missions[id]) ok &= Missions[id]->Save(f, "");
    ok &= Story().Save(f);
    // Fallback of the universe tests; zerith's world view registers the
    // writer (InstallWorldViewHooks, game/worldview/gvhooks.cpp).
    if (g_saveWorldView.SaveSection) {
        ok &= g_saveWorldView.SaveSection(f, "");
    } else {
        LogPrint("GVSPACE: world view section writer not built yet (empty block written)");
        ok &= WriteUniverseText(f, "\nGVSPACE\nEND\n");
    }
    return ok && !f->Failed();
}

void ReadWorldViewBlock(CVReader* r) {
    UUniverse* u = Universe;
    PrepareLoadedWorld(u, r);
    if (g_saveWorldView.LoadSection) g_saveWorldView.LoadSection(r);
    else StepOverWorldViewBlock(r);
}

bool LoadSaveBody(CVReader* r) {
    UUniverse* u = Universe;
    if (!u || !r) return false;
    RegisterCampaignEntityClasses();
    u->LoadingSave = true;
    u->ResumeAfterLoad = false;

    // The world as it was goes: views, story state, entities, retired rule
    // sets and every object id (objects that stay get fresh ids at the end);
    // availability returns to the data files' before the save sets its own.
    if (g_saveWorldView.PrepareLoad) g_saveWorldView.PrepareLoad();
    Story().State = 0;
    ForgetTreeReferences(u);
    u->DeleteChildren();
    DeleteRetiredRuleSets();
    Vars::ResetAllIDs();
    u->RestoreDataAvailability();

    g_worldBlockRead = false;
    LoadingSaveGame = true;
    ReadEntityBody(u, r);
    LoadingSaveGame = false;
    Vars::AssignMissingIDs();
    u->LoadingSave = false;
    // A body cut before its world view block still leaves a prepared tree
    // and the saved date.
    if (!g_worldBlockRead) {
        LogPrint("save body without GVSPACE block");
        PrepareLoadedWorld(u, r);
    }
    if (!u->Story.Depot) u->Story.Depot = u->FindByName("StoryDepot");

    CheckObjectIds();
    if (u->ResumeAfterLoad) ResumeAfterLoadStep(u);
    return true;
}
