// Mission state: objectives, references, the hidden root and variables.
#include "universe/umission.h"

#include "basic/error.h"
#include "basic/vfile.h"
#include "basic/vdisk.h"
#include "basic/vreader.h"
#include <cstdlib>
#include "script/scriptfiles.h"
#include "script/vars.h"
#include "universe/uuniverse.h"

UMission* Missions[kMissionCount] = {};
UMission* ActMission = nullptr;

void ClearMissions() {
    for (UMission*& m : Missions) {
        delete m;
        m = nullptr;
    }
    ActMission = nullptr;
}

UEntity* EntityFromId(uint32_t id) {
    if (!id) return nullptr;
    Vars* v = Vars::FromID(IdToFloat(id));
    return v ? v->GetUniverseObject() : nullptr;
}

UMission::UMission(int id) : ID(id) { Vars = new VarTree; }

UMission::~UMission() {
    if (ActMission == this) ActMission = nullptr;
    delete HiddenRoot;
    if (CreatedLocation) delete DefLocation;
    delete Vars;
}

bool UMission::Activate(UEntity* location) {
    if (ActMission && ActMission != this) {
        LogPrint("Mission %d is active", ActMission->ID);
        return false;
    }
    Location = location;
    ActMission = this;
    return true;
}

void UMission::Deactivate() {
    if (ActMission != this) {
        LogPrint("Mission %d is inactive", ID);
        return;
    }
    if (Location)
        while (UEntity* e = Location->FindFirst([](UEntity* x) { return x->fromMission; }, false)) delete e;
    Location = nullptr;
    ActMission = nullptr;
}

bool UMission::SetObjectiveState(uint32_t id, int state) {
    if (state < -1 || state > 2) return false;
    for (MissionObjective& o : Objectives)
        if (o.ID == id) {
            o.State = state;
            return true;
        }
    return false;
}

static uint32_t IdOf(UEntity* e) { return e ? e->GetID() : 0; }

bool UMission::Save(CVFile* f, const std::string& indent) {
    bool ok = f->WriteFormatted("\n%sMISSION %u\n", indent.c_str(), static_cast<unsigned>(ID));
    std::string in = indent + '\t';
    const char* s = in.c_str();
    if (ActMission == this) ok &= f->WriteFormatted("%sActMission\n", s);
    for (const MissionObjective& o : Objectives)
        ok &= f->WriteFormatted("%sObjective %u %u %d\n", s, o.ID, o.Primary ? 1u : 0u, o.State);
    ok &= f->WriteFormatted("%sDefLocation 0x%08X\n%sCreatedLocation %u\n", s, IdOf(DefLocation), s,
                            CreatedLocation ? 1u : 0u);
    for (UEntity* e : AddLocations) ok &= f->WriteFormatted("%sAddLocation 0x%08X\n", s, IdOf(e));
    for (UEntity* e : HideLocations) ok &= f->WriteFormatted("%sHideLocation 0x%08X\n", s, IdOf(e));
    if (Location) ok &= f->WriteFormatted("%sLocation 0x%08X\n", s, IdOf(Location));
    if (HiddenRoot) ok &= HiddenRoot->WriteTree(f, in, true, false);
    CVFileScriptWriter w(*f);
    Vars->SaveBlock(w, in, "VARS");
    ok &= w.Ok();
    ok &= f->WriteFormatted("%sEND\n", indent.c_str());
    return ok && !f->Failed();
}

void UMission::LoadState(CVReader* r) {
    delete HiddenRoot;
    HiddenRoot = nullptr;
    Objectives.clear();
    AddLocations.clear();
    HideLocations.clear();
    addIds_.clear();
    hideIds_.clear();
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (KeyIs(tok, "END")) break;
        if (KeyIs(tok, "ActMission")) {
            Objectives.clear();
            ActMission = this;
        } else if (KeyIs(tok, "Objective")) {
            MissionObjective o;
            o.ID = static_cast<uint32_t>(r->ReadInteger());
            o.Primary = r->ReadInteger() != 0;
            o.State = ReadIntIn(r, -1, 2, "Invalid objective state");
            Objectives.push_back(o);
        } else if (KeyIs(tok, "DefLocation")) {
            defLocationId_ = static_cast<uint32_t>(r->ReadInteger());
        } else if (KeyIs(tok, "CreatedLocation")) {
            CreatedLocation = r->ReadInteger() != 0;
        } else if (KeyIs(tok, "AddLocation")) {
            addIds_.push_back(static_cast<uint32_t>(r->ReadInteger()));
        } else if (KeyIs(tok, "HideLocation")) {
            hideIds_.push_back(static_cast<uint32_t>(r->ReadInteger()));
        } else if (KeyIs(tok, "Location")) {
            locationId_ = static_cast<uint32_t>(r->ReadInteger());
        } else if (KeyIs(tok, "ENTITY")) {
            UEntity* e = new UEntity;
            HiddenRoot = ReadEntityBody(e, r);
        } else if (KeyIs(tok, "VARS")) {
            CVReaderScript rs(r, false);
            Vars->Load(rs);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

void UMission::ResolveReferences() {
    DefLocation = EntityFromId(defLocationId_);
    Location = EntityFromId(locationId_);
    for (uint32_t id : addIds_)
        if (UEntity* e = EntityFromId(id)) AddLocations.push_back(e);
    for (uint32_t id : hideIds_)
        if (UEntity* e = EntityFromId(id)) HideLocations.push_back(e);
}

namespace {

// Steps over a block up to the closing word (any case).
void SkipTo(CVReader* r, const char* word) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k == TOKEN_STRING) continue;
        if (KeyIs(tok, word)) return;
    }
}

}  // namespace

bool LoadMissionFile(const char* path) {
    CVReader* r = VDisk ? VDisk->Open(path) : nullptr;
    if (!r) return false;
    LogPrint("reading \"%s\"", path);
    char tok[TOKEN_BUFFER_SIZE];
    r->ReadIdentifier(tok, "MISSION");
    int id = ReadIntIn(r, 1, kMissionCount - 1, "Invalid mission ID");
    if (Missions[id]) r->InputError("Mission already defined");
    UMission* m = Missions[id] = new UMission(id);
    m->FileName = path;
    // Header mode: the universe load stops as soon as the default location
    // is known; objectives after it come with the activation.
    while (!m->DefLocation) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (KeyIs(tok, "end") || KeyIs(tok, "entities") || KeyIs(tok, "dynamic")) break;
        if (KeyIs(tok, "Name")) {
            char text[TOKEN_BUFFER_SIZE];
            r->ReadString(text);
            m->NameKey = text;
            m->Title = UniverseText(text);
        } else if (KeyIs(tok, "description")) {
            m->Description = r->ReadInteger();
        } else if (KeyIs(tok, "MISSION")) {
            r->ReadInteger();
        } else if (KeyIs(tok, "storymission")) {
            m->StoryEpisode = r->ReadInteger();
            m->StoryMission = r->ReadInteger();
        } else if (KeyIs(tok, "deflocation")) {
            char name[TOKEN_BUFFER_SIZE];
            r->ReadString(name);
            m->DefLocation = Universe ? Universe->FindByName(name) : nullptr;
            if (!m->DefLocation) r->InputError("Object not found");
        } else if (KeyIs(tok, "OBJECTIVES")) {
            for (;;) {
                k = r->NextToken(tok);
                if (k == TOKEN_INTEGER) {
                    MissionObjective o;
                    o.ID = static_cast<uint32_t>(std::strtoul(tok, nullptr, 10));
                    o.Primary = m->Objectives.empty();
                    m->Objectives.push_back(o);
                } else if (k == TOKEN_STRING) {
                    continue;
                } else if (k == TOKEN_IDENTIFIER && KeyIs(tok, "END")) {
                    break;
                } else {
                    r->InputError("Not an integer");
                }
            }
        } else if (KeyIs(tok, "fleetentry") || KeyIs(tok, "Brief")) {
            SkipTo(r, "end");
        } else if (KeyIs(tok, "POSITIONS")) {
            SkipTo(r, "END");
        } else {
            // Rule and variable blocks belong to the full definition.
            LogPrint("mission header keyword \"%s\": not built yet", tok);
            break;
        }
    }
    delete r;
    return true;
}
