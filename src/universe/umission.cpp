// Missions: reading the ".mission" definition (header and full), the
// entities it brings, activation and deactivation, the mission editor's
// text and the "MISSION" save block.
#include "universe/umission.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/ruleset.h"
#include "script/scriptfiles.h"
#include "script/vars.h"
#include "universe/ugenerator.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

// Indexed by mission ID. The code below hands out slots from 1 to kMissionCount - 1, so 0 can mean
// "no free slot". A slot owns its mission, and ClearMissions deletes it.
UMission* Missions[kMissionCount] = {};
// At most one mission is active. Activate sets this as its last step before the markers are
// hidden, and LoadState sets it when the save block says so.
UMission* ActMission = nullptr;

namespace {

MissionWorldView* g_worldView = nullptr;
MissionShipPlacer g_shipPlacer = nullptr;

// Gives 0 for no object, which is also what a save block writes for a missing reference.
uint32_t IdOf(UEntity* e) { return e ? e->GetID() : 0; }

// True while the entity is still the object registered under its id (an
// entity deleted with the universe tree is gone from the id map).
bool StillAlive(UEntity* e, uint32_t id) { return e && id && EntityFromId(id) == e; }

// Opens a definition file at a position with the line counter where it
// belongs there, so that errors after the jump name the right line.
CVReader* OpenAt(const std::string& file, uint32_t position) {
    // The reader belongs to the caller, which deletes it. Null means that there is no virtual disk
    // or that the file could not be opened.
    CVReader* r = VDisk ? VDisk->Open(file.c_str()) : nullptr;
    if (!r) return nullptr;
    const uint8_t* d = r->Data();
    const uint32_t n = r->Size();
    if (position > n) position = n;
    if (d) {
        // Skips whole lines while the current one ends before the target. With line ends at 9, 19
        // and 29 and a target of 25, two lines are skipped and the loop stops in the third, which
        // contains 25. The final Seek then moves within that line.
        for (;;) {
            uint32_t end = r->Tell();
            while (end < n && d[end] != '\n' && d[end] != '\r') ++end;
            if (end >= position || end >= n) break;
            r->SkipLine();
        }
    }
    r->Seek(position);
    return r;
}

// Mission scripts call the game's built-ins (objectives, story, battle);
// their descriptors must stand in the registry before a mission text is
// parsed. The program registers them at start-up; this keeps a mission
// readable on its own (tools, tests). Idempotent.
void EnsureGameBuiltins() { RegisterCatalogue(); }

// An object reference of a save block: "0x%08X" of a universe object.
UEntity* ReadEntityRef(CVReader* r, bool allowZero, uint32_t* idOut) {
    uint32_t id = static_cast<uint32_t>(r->ReadInteger());
    // Stored before any check, so the caller gets the id even when it is 0 and no object is
    // returned.
    if (idOut) *idOut = id;
    if (!id) {
        if (!allowZero) r->InputError("No object");
        return nullptr;
    }
    Vars* v = Vars::FromID(IdToFloat(id));
    // The next line uses v without another test, so these checks count on InputError not
    // returning.
    if (!v) r->InputError("Object not found");
    UEntity* e = v->GetUniverseObject();
    if (!e) r->InputError("Not a universe object");
    return e;
}

// Keeps the order of first appearance and compares by pointer, not by name.
void AppendOnce(std::vector<UEntity*>& list, UEntity* e) {
    for (UEntity* x : list)
        if (x == e) return;
    list.push_back(e);
}

// Leaves the token's text in tok, which must hold TOKEN_BUFFER_SIZE characters.
void RequireString(CVReader* r, char* tok) {
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (k != TOKEN_STRING) r->InputError("Not a string");
}

}  // namespace

void SetMissionWorldView(MissionWorldView* view) { g_worldView = view; }
void SetMissionShipPlacer(MissionShipPlacer placer) { g_shipPlacer = placer; }

void ClearMissions() {
    // Each slot is emptied right after its mission is deleted, so no slot keeps a pointer to a
    // deleted mission.
    for (UMission*& m : Missions) {
        delete m;
        m = nullptr;
    }
    ActMission = nullptr;
}

// Returns null for id 0, for an id that is not registered and for a script object that is not a
// universe object, so callers need only one test.
UEntity* EntityFromId(uint32_t id) {
    if (!id) return nullptr;
    Vars* v = Vars::FromID(IdToFloat(id));
    return v ? v->GetUniverseObject() : nullptr;
}

// ---------------------------------------------------------------- lifetime

UMission::UMission(int id) : ID(id) {
    // The rule set is attached to this variable tree, so the tree has to exist first and, in the
    // destructor, goes last.
    Vars = new VarTree;
    Vars->SetPoolLetter('M');
    Rules = new cRuleSet;
    char name[16];
    // Pads the number to three digits: mission 7 gets the rule set name "mission007". ReadHeader
    // builds the same name again.
    std::snprintf(name, sizeof name, "mission%03u", static_cast<unsigned>(id));
    Rules->name = name;
    Rules->hasName = true;
    Rules->Attach(Vars);
}

UMission::~UMission() {
    // Must come first: it takes the variables off the pool and the rules out of ActiveMissionRules
    // while both objects still exist.
    DropCurrent();
    if (ActMission == this) ActMission = nullptr;
    // The location's entities may be gone with the universe; only the
    // mission's own objects are touched here.
    Location = nullptr;
    Clear();
    // A created location hangs in the universe tree and may have been deleted with it. StillAlive
    // only compares the pointer with the id map and does not follow it, so a stale pointer does no
    // harm here.
    if (CreatedLocation && StillAlive(DefLocation, defLocationId_)) delete DefLocation;
    DefLocation = nullptr;
    delete Rules;
    Rules = nullptr;
    delete Vars;
    Vars = nullptr;
}

// Drops what a full reading and an activation brought in, and leaves the header data: title,
// default location, CreatedLocation and objectives stay. Objectives therefore keep their state
// when the mission is activated again.
void UMission::Clear() {
    Location = nullptr;
    locationId_ = 0;
    for (MissionBriefing& b : Briefings) {
        // The parsed condition has to be destroyed before the entry is overwritten, since the
        // assignment would lose the only pointer to it here.
        if (b.Condition) b.Condition->Destroy();
        b = MissionBriefing{};
    }
    for (FleetEntry& f : FleetEntries) f = FleetEntry{};
    Positions.clear();
    Vars->ClearVars();
    Vars->ClearTimers();
    // The rule set keeps its name and owner; rules and machines go.
    std::string name = Rules->name;
    // Clearing takes the name and the link to the variables with it, so both are put back straight
    // after.
    Rules->Clear();
    Rules->name = name;
    Rules->hasName = true;
    Rules->Attach(Vars);
    // Entities that Activate moved to the location are no longer below this root and survive; what
    // was left under it goes.
    delete Root;
    Root = nullptr;
    delete HiddenRoot;
    HiddenRoot = nullptr;
    AddLocations.clear();
    HideLocations.clear();
    addIds_.clear();
    hideIds_.clear();
    definitionRead_ = false;
}

// The id is kept beside the pointer so that the destructor and ResolveReferences can check or look
// up the object without following the pointer.
void UMission::SetDefLocation(UEntity* e) {
    DefLocation = e;
    defLocationId_ = IdOf(e);
}

// ---------------------------------------------------------------- definition

bool UMission::ReadHeader(CVReader* r) {
    char name[16];
    std::snprintf(name, sizeof name, "mission%03u", static_cast<unsigned>(ID));
    Rules->name = name;
    Rules->hasName = true;
    FileName = r->Name();
    // Remembers where the definition starts so that it can be read again from there on activation.
    // The reading below opens its own reader, so r stays at this position.
    HeaderPos = r->Tell();
    bool ok = ReadMissionDefinition(false);
    // The header pass may already have loaded rules, variables or briefings. They are dropped
    // here, because activation reads the same text again and would otherwise load them twice.
    Clear();
    return ok;
}

// Runs in two modes. The header pass stops once a default location is known; the full pass goes on
// to the entity parts. Only after a full pass does BodyPos reliably point at the entities, which
// is why Activate calls LoadEntities after it.
bool UMission::ReadMissionDefinition(bool fullMode) {
    CVReader* r = OpenAt(FileName, HeaderPos);
    if (!r) {
        LogPrint("cannot open mission file \"%s\"", FileName.c_str());
        return false;
    }
    EntryPos = 0;
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        // Taken before the token is read, so a later reading that starts here sees the keyword
        // again.
        BodyPos = r->Tell();
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        // The entity parts stay unread for LoadEntities.
        if (KeyIs(tok, "end") || KeyIs(tok, "entities") || KeyIs(tok, "dynamic")) break;
        // Keeps the position of the first fleet entry or POSITIONS block only; 0 stands for "none
        // yet". If none turns up, EntryPos falls back to BodyPos below.
        if (!EntryPos && (KeyIs(tok, "fleetentry") || KeyIs(tok, "POSITIONS"))) EntryPos = BodyPos;
        ReadKeyword(r, tok, fullMode);
        // The universe load reads each definition only up to its default
        // location.
        if (!fullMode && DefLocation) break;
    }
    if (!EntryPos) EntryPos = BodyPos;
    delete r;
    if (fullMode) definitionRead_ = true;
    return true;
}

void UMission::ReadKeyword(CVReader* r, const char* kw, bool fullMode) {
    (void)fullMode;
    char text[TOKEN_BUFFER_SIZE];
    static constexpr KeywordTable kWords({"Name", "description", "MISSION", "storymission", "deflocation",
                                          "addlocation", "hidelocation", "createlocation",
                                          "createasteroidfield", "createstation", "rules", "vars", "Brief",
                                          "OBJECTIVES", "fleetentry", "POSITIONS"});
    switch (kWords.Find(kw)) {
    case kWords["Name"]: {
        r->ReadString(text);
        NameKey = text;
        // The key is kept next to the looked-up text, so the title can be traced back to what the
        // file says.
        Title = UniverseText(text);
        return;
    }
    case kWords["description"]: {
        Description = r->ReadInteger();
        return;
    }
    case kWords["MISSION"]: {
        // The number is read only to move past it; the ID was settled when the mission was
        // constructed.
        r->ReadInteger();
        return;
    }
    case kWords["storymission"]: {
        // A nonzero episode marks the mission as part of the story, and Activate then starts it
        // there.
        StoryEpisode = r->ReadInteger();
        StoryMission = r->ReadInteger();
        return;
    }
    case kWords["deflocation"]: {
        r->ReadString(text);
        // Names are looked up in the universe as it is now, so the objects a mission names must be
        // loaded before its definition.
        UEntity* e = Universe ? Universe->FindByName(text) : nullptr;
        if (!e) r->InputError("Object not found");
        SetDefLocation(e);
        return;
    }
    case kWords["addlocation"]: {
        r->ReadString(text);
        UEntity* e = Universe ? Universe->FindByName(text) : nullptr;
        if (!e) r->InputError("Object not found");
        // The activation reads the definition again: an entry is kept once.
        AppendOnce(AddLocations, e);
        return;
    }
    case kWords["hidelocation"]: {
        r->ReadString(text);
        UEntity* e = Universe ? Universe->FindByName(text) : nullptr;
        // Stricter than addlocation, which takes any entity: the marker list holds locations only,
        // and LoadState makes the same check.
        if (!e || !e->IsKindOf(kULocation)) r->InputError("Location not found");
        AppendOnce(HideLocations, e);
        return;
    }
    case kWords["createlocation"]:
    case kWords["createasteroidfield"]:
    case kWords["createstation"]: {
        ReadCreatedLocation(r, kw);
        return;
    }
    case kWords["rules"]: {
        EnsureGameBuiltins();
        // The script reader works on the same file reader, so after the block the keyword loop
        // goes on right behind it.
        CVReaderScript rs(r, false);
        Rules->Load(rs);
        return;
    }
    case kWords["vars"]: {
        CVReaderScript rs(r, false);
        Vars->Load(rs);
        return;
    }
    case kWords["Brief"]: {
        ReadBriefing(r);
        return;
    }
    case kWords["OBJECTIVES"]: {
        ReadObjectives(r);
        return;
    }
    case kWords["fleetentry"]: {
        ReadFleetEntry(r);
        return;
    }
    case kWords["POSITIONS"]: {
        ReadPositions(r);
        return;
    }
    }
    r->InputError("Invalid keyword");
}

// Builds the location that the mission itself brings, makes it the default location and records in
// CreatedLocation that the destructor may have to delete it.
void UMission::ReadCreatedLocation(CVReader* r, const char* kw) {
    char name[TOKEN_BUFFER_SIZE];
    r->ReadString(name);
    UEntity* parent = Universe ? Universe->FindByName(name) : nullptr;
    if (!parent || !parent->IsKindOf(kULocation)) r->InputError("Location not found");
    ULocation* loc = KeyIs(kw, "createasteroidfield") ? new UAsteroidField
                     : KeyIs(kw, "createstation")     ? static_cast<ULocation*>(new UStation)
                                                      : new ULocation;
    // Holds the new location while its body is read, so that an input error in the body does not
    // leave it without an owner. The body is read even if the result is discarded, because the
    // reader has to get past the block.
    UnownedEntity held(loc);
    ReadEntityBody(loc, r);
    held.Release();
    if (DefLocation || readingSaveState_) {
        // Only the first definition of the default location counts; the
        // activation's second reading ends here too, and so does a reading
        // for a save block (the saved tree holds the created location).
        delete loc;
        return;
    }
    loc->SetParent(parent, loc->index);
    // Flagged before the location is recorded as the default one, so a freshly created location
    // starts out hidden.
    loc->MissionHidden = true;
    SetDefLocation(loc);
    CreatedLocation = true;
}

// Collects one briefing from string tokens, its closing "end" included. Kind becomes 1 for a
// default NPC alone, 2 for selectmax and 3 for ifexists. The condition is parsed only after the
// block has ended.
void UMission::ReadBriefing(CVReader* r) {
    MissionBriefing* b = nullptr;
    for (MissionBriefing& x : Briefings)
        if (x.Kind == 0 && !x.Name[0]) {
            b = &x;
            break;
        }
    if (!b) r->InputError("Too many briefings");
    ReadBoundedString(r, b->Name, MissionBriefing::kNameMax);
    // The line is noted at the name, so errors in the condition are reported at the start of the
    // briefing.
    const unsigned line = r->Line();
    std::string condition;
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        RequireString(r, tok);
        if (KeyIs(tok, "end")) break;
        if (KeyIs(tok, "selectmax") || KeyIs(tok, "ifexists")) {
            const int kind = KeyIs(tok, "selectmax") ? 2 : 3;
            // 5 - kind is the other condition type: 3 when this is 2, and 2 when this is 3. Kind 1
            // passes, so a default NPC may come before a condition, while the two condition types
            // cannot be combined.
            if (b->Kind == 5 - kind) r->InputError("Mixed briefing types!");
            b->Kind = kind;
            RequireString(r, tok);
            // Repeated keywords of the same type extend one expression. The pieces are joined
            // without a separator, so the text itself must supply the operator or space between
            // them.
            condition += tok;
        } else if (KeyIs(tok, "defaultnpc")) {
            b->DefaultNPC = r->ReadInteger();
            // A kind already set by a condition stays; the NPC is then an addition to it.
            if (b->Kind == 0) b->Kind = 1;
        } else {
            r->InputError("Invalid keyword");
        }
    }
    if (!condition.empty()) {
        EnsureGameBuiltins();
        ExprParse(condition.c_str(), b->Condition, Rules, r->Name(), line);
    }
    // A briefing with neither condition nor default NPC still takes its
    // entry: the name marks it as used.
}

// Reads ids, each of which may be followed by description strings, up to END. A string before the
// first id is an error, which is what the flag any decides.
void UMission::ReadObjectives(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    bool any = false;
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k == TOKEN_INTEGER) {
            char* end = nullptr;
            unsigned long id = std::strtoul(tok, &end, 10);
            // The minus sign is tested on the text because strtoul accepts it and wraps the value:
            // "-1" would otherwise come out as a large positive number.
            if (tok[0] == '-' || id > 0xFFFFFFFFul) r->InputError("Invalid objective ID");
            any = true;
            // A definition is read again on activation; an objective that
            // exists keeps its state instead of coming twice.
            if (FindObjective(static_cast<uint32_t>(id))) continue;
            MissionObjective o;
            o.ID = static_cast<uint32_t>(id);
            // The first objective added to an empty list is the primary one. For the ids 10, 20
            // and 30 that is 10, and the order in the text therefore matters.
            o.Primary = Objectives.empty();
            Objectives.push_back(o);
        } else if (k == TOKEN_STRING && any) {
            continue;  // the objective's description for the editor
        } else if (k == TOKEN_IDENTIFIER && KeyIs(tok, "END")) {
            return;
        } else {
            r->InputError("Not an integer");
        }
    }
}

void UMission::ReadFleetEntry(CVReader* r) {
    int id = ReadIntIn(r, 1, kMissionFleetEntries, "Invalid fleet entry ID");
    // Entry ids start at 1 in the text and at 0 in the array. The entry is not reset here, so a
    // second block with the same id adds to the first.
    FleetEntry& f = FleetEntries[id - 1];
    f.Defined = true;
    char tok[TOKEN_BUFFER_SIZE];
    while (NextBlockKeyword(r, tok, "end", true)) {
        if (KeyIs(tok, "Direction")) {
            f.Direction = r->ReadInteger();
        } else if (KeyIs(tok, "Gate")) {
            r->ReadVector(&f.GatePos, false, false);
            r->ReadVector(&f.GateDir, false, false);
            f.HasGate = true;
        } else if (KeyIs(tok, "NamedGate")) {
            ReadBoundedString(r, f.GateName, FleetEntry::kGateNameMax);
            f.HasGate = true;
        } else if (KeyIs(tok, "ShipName") || KeyIs(tok, "Leader") || KeyIs(tok, "ShipType") ||
                   KeyIs(tok, "ShipClass")) {
            FleetEntryShip* s = nullptr;
            for (FleetEntryShip& x : f.Ships)
                if (!x.Used) {
                    s = &x;
                    break;
                }
            if (!s) r->InputError("Too many ship entries");
            *s = FleetEntryShip{};
            // The keyword decides which field identifies the ship; position and angles follow in
            // the same form for all four keywords.
            if (KeyIs(tok, "ShipName")) ReadBoundedString(r, s->ShipName, FleetEntryShip::kNameMax);
            else if (KeyIs(tok, "Leader")) s->Leader = true;
            else if (KeyIs(tok, "ShipType")) s->ShipType = ReadIntIn(r, 1, kShipTypeCount - 1, "Invalid ship type");
            else s->ShipClass = ReadIntIn(r, 1, kShipClassCount - 1, "Invalid ship class");
            r->ReadVector(&s->Pos, false, false);
            r->ReadAngles(&s->Orient, false);
            // Set last, after the whole line has been read, so a slot counts as taken only once it
            // is complete.
            s->Used = true;
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

void UMission::ReadPositions(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    while (NextBlockKeyword(r, tok, "END", true)) {
        MissionPosition p;
        if (KeyIs(tok, "Ship")) {
            // The kind is kept with the name, because Activate uses it to check the object it
            // finds before casting it.
            p.Kind = kUShip;
            ReadBoundedString(r, p.Name, MissionPosition::kNameMax);
            r->ReadVector(&p.Pos, false, false);
            r->ReadAngles(&p.Orient, false);
        } else if (KeyIs(tok, "QuarnGate")) {
            p.Kind = kUQuarnGate;
            ReadBoundedString(r, p.Name, MissionPosition::kNameMax);
            r->ReadVector(&p.Pos, false, false);
        } else {
            r->InputError("Invalid keyword");
        }
        Positions.push_back(p);
    }
}

// ---------------------------------------------------------------- entities

void UMission::ReadRoot(CVReader* r, UEntity*& root, const char* displayFormat) {
    // A further "entities" block finds the root in place and adds to it; the format string is used
    // only when the root is made. Universe must not be null, which LoadEntities checks first.
    if (!root) {
        root = new UEntity;
        root->Init();
        char name[32];
        std::snprintf(name, sizeof name, displayFormat, ID);
        root->DisplayName = name;
    }
    Universe->ReadEntityListFile(r, root);
    for (UEntity* c = root->children->first; c; c = c->next) {
        // Deactivate finds the mission's entities in the location by this mark. Only direct
        // children get it here; whatever hangs below them goes when they are deleted.
        c->fromMission = true;
        if (c->IsKindOf(kUShip) && static_cast<UShip*>(c)->Behaviour == 4) HasAsteroids = true;
    }
}

// Reads the parts at which ReadMissionDefinition stopped, starting from its BodyPos. "entities"
// may occur several times and fills Root, while "dynamic" expects HiddenRoot to be empty and so
// may occur once per activation.
bool UMission::LoadEntities() {
    if (!Universe) return false;
    CVReader* r = OpenAt(FileName, BodyPos);
    if (!r) {
        LogPrint("cannot open mission file \"%s\"", FileName.c_str());
        return false;
    }
    // Reset before reading, since ReadRoot only ever sets it.
    HasAsteroids = false;
    char tok[TOKEN_BUFFER_SIZE];
    while (NextBlockKeyword(r, tok, "end")) {
        if (KeyIs(tok, "entities")) {
            ReadRoot(r, Root, "Root %d");
            QASSERT_AT(Root->PrepareTree(), "Root->PrepareTree()", "umission.cpp", 0);
        } else if (KeyIs(tok, "dynamic")) {
            QASSERT_AT(HiddenRoot == nullptr, "HiddenRoot==0", "umission.cpp", 0);
            ReadRoot(r, HiddenRoot, "HRoot %d");
            QASSERT_AT(HiddenRoot->PrepareTree(), "HiddenRoot->PrepareTree()", "umission.cpp", 0);
        } else {
            r->InputError("Invalid keyword");
        }
    }
    delete r;
    return true;
}

// True means that nothing is left to place: no hidden root, no ships in it, or each ship accepted
// by the placer. The first refusal ends the loop, so the ships after it are not offered in that
// call.
bool UMission::CheckDynamicShips() {
    if (!HiddenRoot) return true;
    std::vector<UEntity*> ships;
    HiddenRoot->CollectByKind(kUShip, ships);
    if (ships.empty()) return true;
    // The placer is the running battle's (InstallBattleHooks,
    // tactics/scene/tscenehooks.cpp, while a TScene lives); without a
    // battle, as in the universe tests, the ships wait.
    if (!g_shipPlacer) {
        LogPrint("placing mission ships into a battle: not built yet");
        return false;
    }
    for (UEntity* s : ships)
        if (!g_shipPlacer(s)) return false;
    return true;
}

// ---------------------------------------------------------------- activation

void UMission::MakeCurrent() {
    // The flag pairs each PushPool with one PopPool: making a current mission current again pushes
    // nothing, and DropCurrent on a mission that was not current pops nothing.
    if (!varsPushed_) {
        Vars->PushPool('M');
        varsPushed_ = true;
    }
    ActiveMissionRules = Rules;
}

void UMission::DropCurrent() {
    if (varsPushed_) {
        Vars->PopPool('M');
        varsPushed_ = false;
    }
    // Cleared only if it still points at this mission's rules, so dropping one mission does not
    // take away another's.
    if (ActiveMissionRules == Rules) ActiveMissionRules = nullptr;
}

// Brings the mission into the given location: definition, then entities, then their move into the
// tree, then locations and positions. While a save is being loaded all of this is skipped, because
// the save holds the result; only the markers and the current rules are set up. Without a location
// the entities stay below their own roots.
bool UMission::Activate(UEntity* location, bool withDynamic) {
    const bool loadingSave = Universe && Universe->LoadingSave;
    if (!loadingSave) {
        if (ActMission && ActMission != this) {
            ScriptPrint("Mission %d is active", ActMission->ID);
            return false;
        }
        // Entering the active mission again would read its rules and
        // entities twice.
        if (ActMission == this) return true;
        // The story is told before the definition is read.
        if (StoryEpisode) {
            Story().StartMission(StoryEpisode, StoryMission, false, false);
            Story().State = 5;
        }
        Location = location;
        locationId_ = IdOf(location);
        // The order matters: the full reading sets the BodyPos from which LoadEntities starts.
        if (!ReadMissionDefinition(true) || !LoadEntities()) {
            Location = nullptr;
            locationId_ = 0;
            return false;
        }
        if (Location) {
            std::vector<UEntity*> list;
            if (Root)
                Root->CollectChildrenIf([withDynamic](UEntity* e) { return withDynamic || e->typeId == kUBgImage; },
                                        list);
            // The entities are gathered in a list first because SetParent changes the child lists
            // that a direct walk would be following.
            for (UEntity* e : list) e->SetParent(Location, e->index);
            list.clear();
            // Hidden entities join the location only if a world view is installed and wants them.
            // Otherwise they stay in HiddenRoot, where CheckDynamicShips later looks for ships.
            if (withDynamic && HiddenRoot && g_worldView && g_worldView->WantsDynamicEntities())
                HiddenRoot->CollectChildrenIf([](UEntity*) { return true; }, list);
            for (UEntity* e : list) {
                e->SetParent(Location, e->index);
                e->fromDynamic = true;
            }
        }
        // Fallback of the universe tests; zerith's world view registers it
        // (InstallWorldViewHooks, game/worldview/gvhooks.cpp).
        for (UEntity* e : AddLocations) {
            if (g_worldView) g_worldView->AnnounceLocation(e);
            else LogPrint("announcing location \"%s\" to the world view: not built yet", e->Name.c_str());
        }
        // Comes after the move into the location, so the positions are the last word on where a
        // ship or gate stands. A name that is missing or belongs to another kind of object is
        // skipped without an error.
        for (const MissionPosition& p : Positions) {
            UEntity* e = Universe ? Universe->FindByName(p.Name) : nullptr;
            if (!e || !e->IsKindOf(p.Kind)) continue;
            if (p.Kind == kUShip) {
                auto* s = static_cast<UShip*>(e);
                s->Position = p.Pos;
                s->Orientation = p.Orient;
            } else {
                auto* g = static_cast<UQuarnGate*>(e);
                // A gate gets the same coordinates for both of its positions, as the definition
                // gives only one.
                g->PosInScene = p.Pos;
                g->PosInQuarn = p.Pos;
            }
        }
        // Set only now, so an activation that failed above does not count as active.
        ActMission = this;
    }
    // Fallback of the universe tests, as above.
    for (UEntity* e : HideLocations) {
        if (g_worldView) g_worldView->HideLocationMarker(e);
        else LogPrint("hiding the map marker of \"%s\": not built yet", e->Name.c_str());
    }
    MakeCurrent();
    return true;
}

// The entities in the location are deleted before Clear, which resets Location. Header data and
// objective states outlast this, so the mission can be activated again.
void UMission::Deactivate() {
    if (ActMission != this) {
        ScriptPrint("Mission %d is inactive", ID);
        return;
    }
    // Search from the top after each deletion: a deleted entity may take
    // others with it.
    if (Location)
        while (UEntity* e = Location->FindFirst([](UEntity* x) { return x->fromMission; }, false)) delete e;
    DropCurrent();
    Clear();
    ActiveMissionRules = nullptr;
    ActMission = nullptr;
}

bool UMission::SetObjectiveState(uint32_t id, int state) {
    // The same range from -1 to 2 that LoadState accepts, so a state set here can be saved and
    // read back. An unknown id also gives false.
    if (state < -1 || state > 2) return false;
    MissionObjective* o = FindObjective(id);
    if (!o) return false;
    o->State = state;
    return true;
}

// The pointer leads into Objectives itself, so it must not be kept across anything that clears or
// extends the list.
MissionObjective* UMission::FindObjective(uint32_t id) {
    for (MissionObjective& o : Objectives)
        if (o.ID == id) return &o;
    return nullptr;
}

// Takes the id as written in the text, from 1 up, and returns null outside the range. An entry
// within the range is returned even if it was never defined; Defined tells the difference.
FleetEntry* UMission::GetFleetEntry(int entryId) {
    if (entryId < 1 || entryId > kMissionFleetEntries) return nullptr;
    return &FleetEntries[entryId - 1];
}

// ---------------------------------------------------------------- editor text

bool UMission::WriteFleetEntry(CVFile* f, int entryId) {
    FleetEntry* e = GetFleetEntry(entryId);
    if (!e) return false;
    bool ok = WriteUniverseText(f, "\nFLEETENTRY %u\n", static_cast<unsigned>(entryId));
    if (e->Direction) ok &= WriteUniverseText(f, "\tDirection %d\n", e->Direction);
    if (e->HasGate) {
        // A named gate takes precedence, so coordinates held beside a name are not written.
        if (e->GateName[0]) ok &= WriteUniverseText(f, "\tNamedGate \"%s\"\n", e->GateName);
        else
            ok &= WriteUniverseText(f, "\tGate %.0f %.0f %.0f  %.3f %.3f %.3f\n", e->GatePos.x, e->GatePos.y,
                                    e->GatePos.z, e->GateDir.x, e->GateDir.y, e->GateDir.z);
    }
    for (const FleetEntryShip& s : e->Ships) {
        if (!s.Used) continue;
        // One keyword per ship, tested in the order name, leader, type, class; the class is what
        // remains when the other three are unset.
        if (s.ShipName[0]) ok &= WriteUniverseText(f, "\tShipName \"%s\"", s.ShipName);
        else if (s.Leader) ok &= WriteUniverseText(f, "\tLeader");
        else if (s.ShipType) ok &= WriteUniverseText(f, "\tShipType %u", static_cast<unsigned>(s.ShipType));
        else ok &= WriteUniverseText(f, "\tShipClass %u", static_cast<unsigned>(s.ShipClass));
        float stored[3] = {s.Orient.x, s.Orient.y, s.Orient.z}, deg[3];
        // Orientation is kept in the stored form, radians with swapped axes, and the text wants
        // the angles as written.
        StoredToAngles(stored, deg);
        ok &= WriteUniverseText(f, "  %.0f %.0f %.0f", s.Pos.x, s.Pos.y, s.Pos.z);
        ok &= WriteUniverseText(f, "  %.0f %.0f %.0f\n", deg[0], deg[1], deg[2]);
    }
    ok &= WriteUniverseText(f, "END\n");
    return ok && !f->Failed();
}

// Each line starts with its line break instead of ending with one, so the caller has to finish the
// last line. Null and objects of other kinds write nothing and count as success.
bool UMission::WritePositionLine(CVFile* f, UEntity* e) {
    if (!e) return true;
    bool ok = true;
    if (e->IsKindOf(kUShip)) {
        auto* s = static_cast<UShip*>(e);
        float stored[3] = {s->Orientation.x, s->Orientation.y, s->Orientation.z}, deg[3];
        StoredToAngles(stored, deg);
        ok = WriteUniverseText(f, "\n\tShip \"%s\"  %.0f %.0f %.0f  %.0f %.0f %.0f", s->Name.c_str(),
                               s->Position.x,
                               s->Position.y, s->Position.z, deg[0], deg[1], deg[2]);
    } else if (e->IsKindOf(kUQuarnGate)) {
        auto* g = static_cast<UQuarnGate*>(e);
        ok = WriteUniverseText(f, "\n\tQuarnGate \"%s\"  %.0f %.0f %.0f", g->Name.c_str(), g->PosInScene.x,
                               g->PosInScene.y, g->PosInScene.z);
    }
    return ok && !f->Failed();
}

// ---------------------------------------------------------------- save block

bool UMission::Save(CVFile* f, const std::string& indent) {
    bool ok = WriteUniverseText(f, "\n%sMISSION %u\n", indent.c_str(), static_cast<unsigned>(ID));
    std::string in = indent + '\t';
    const char* s = in.c_str();
    // Has to precede the objectives and location lists: on loading, this line reads the definition
    // again and then empties those lists, which would discard lines that came earlier.
    if (ActMission == this) ok &= WriteUniverseText(f, "%sActMission\n", s);
    for (const MissionObjective& o : Objectives)
        ok &= WriteUniverseText(f, "%sObjective %u %u %d\n", s, o.ID, o.Primary ? 1u : 0u, o.State);
    // The default location is written even when it is missing, as 0x00000000, and LoadState
    // accepts zero for it.
    ok &= WriteUniverseText(f, "%sDefLocation 0x%08X\n%sCreatedLocation %u\n", s, IdOf(DefLocation), s,
                            CreatedLocation ? 1u : 0u);
    for (UEntity* e : AddLocations) ok &= WriteUniverseText(f, "%sAddLocation 0x%08X\n", s, IdOf(e));
    for (UEntity* e : HideLocations) ok &= WriteUniverseText(f, "%sHideLocation 0x%08X\n", s, IdOf(e));
    if (Location) ok &= WriteUniverseText(f, "%sLocation 0x%08X\n", s, IdOf(Location));
    if (HiddenRoot) ok &= HiddenRoot->WriteTree(f, in, true, false);
    CVFileScriptWriter w(*f);
    Vars->SaveBlock(w, in, "VARS");
    Rules->SaveState(w, in, "RULESET");
    ok &= w.Ok();
    ok &= WriteUniverseText(f, "%sEND\n", indent.c_str());
    return ok && !f->Failed();
}

void UMission::LoadState(CVReader* r) {
    // A definition read for an earlier activation goes first: its entities
    // went with the universe tree the save replaces, and the save brings
    // the rules' and variables' state.
    ForgetActivation();
    // ForgetActivation does nothing for a mission that was never activated, so the state that the
    // block replaces is cleared here in any case.
    delete HiddenRoot;
    HiddenRoot = nullptr;
    Objectives.clear();
    AddLocations.clear();
    HideLocations.clear();
    addIds_.clear();
    hideIds_.clear();
    Vars->ClearVars();
    Location = nullptr;
    locationId_ = 0;
    // Lets ResolveReferences run once after this load.
    refsFromSave_ = true;
    char tok[TOKEN_BUFFER_SIZE];
    while (NextBlockKeyword(r, tok, "END", true)) {
        if (KeyIs(tok, "ActMission")) {
            if (ActMission && ActMission != this) {
                // Another mission that is still active gives up its pool and rules first, so that
                // two are never current together.
                ActMission->DropCurrent();
                ActMission = nullptr;
            }
            // While this is set, ReadCreatedLocation reads its block but throws the location away,
            // because the saved tree already holds it.
            readingSaveState_ = true;
            const bool read = ReadMissionDefinition(true);
            readingSaveState_ = false;
            if (!read)
                LogPrint("mission %d: its definition \"%s\" cannot be read", ID, FileName.c_str());
            // The definition has just filled these lists with its own entries. The lines that
            // follow in the block hold the saved ones, which would otherwise be added on top.
            Objectives.clear();
            AddLocations.clear();
            HideLocations.clear();
            ActMission = this;
            MakeCurrent();
        } else if (KeyIs(tok, "Objective")) {
            MissionObjective o;
            o.ID = static_cast<uint32_t>(r->ReadInteger());
            o.Primary = r->ReadInteger() != 0;
            o.State = ReadIntIn(r, -1, 2, "Invalid objective state");
            Objectives.push_back(o);
        } else if (KeyIs(tok, "DefLocation")) {
            DefLocation = ReadEntityRef(r, true, &defLocationId_);
        } else if (KeyIs(tok, "CreatedLocation")) {
            CreatedLocation = r->ReadInteger() != 0;
        } else if (KeyIs(tok, "AddLocation") || KeyIs(tok, "HideLocation")) {
            const bool hide = KeyIs(tok, "HideLocation");
            uint32_t id = 0;
            UEntity* e = ReadEntityRef(r, false, &id);
            if (hide && !e->IsKindOf(kULocation)) r->InputError("Not the expected object type");
            (hide ? HideLocations : AddLocations).push_back(e);
            (hide ? hideIds_ : addIds_).push_back(id);
        } else if (KeyIs(tok, "Location")) {
            Location = ReadEntityRef(r, true, &locationId_);
        } else if (KeyIs(tok, "ENTITY")) {
            // The block read replaces the one before once it is whole.
            auto* root = new UEntity;
            // Owns the new root until its body has been read; an input error in between leaves the
            // previous HiddenRoot in place.
            UnownedEntity held(root);
            ReadEntityBody(root, r);
            delete HiddenRoot;
            HiddenRoot = held.Release();
            char name[32];
            std::snprintf(name, sizeof name, "HRoot %d", ID);
            // The same name that ReadRoot gives the hidden root when it comes from a definition.
            HiddenRoot->DisplayName = name;
        } else if (KeyIs(tok, "VARS")) {
            CVReaderScript rs(r, false);
            Vars->Load(rs);
        } else if (KeyIs(tok, "RULESET")) {
            CVReaderScript rs(r, false);
            Rules->LoadState(rs);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

// Undoes an activation without deleting entities from the location, unlike Deactivate. A mission
// of which only the header was read is left alone.
void UMission::ForgetActivation() {
    if (definitionRead_ || varsPushed_ || ActMission == this) {
        DropCurrent();
        if (ActMission == this) ActMission = nullptr;
        Clear();
    }
}

void UMission::ResolveReferences() {
    // Only references that came from a save block: ids of a header read
    // belong to objects of before the load.
    if (!refsFromSave_) return;
    refsFromSave_ = false;
    // The pointers are fetched anew from the saved ids. An id that no longer leads to an object
    // gives null here, and in the two lists below it is dropped.
    DefLocation = EntityFromId(defLocationId_);
    Location = EntityFromId(locationId_);
    AddLocations.clear();
    HideLocations.clear();
    for (uint32_t id : addIds_)
        if (UEntity* e = EntityFromId(id)) AddLocations.push_back(e);
    for (uint32_t id : hideIds_)
        if (UEntity* e = EntityFromId(id)) HideLocations.push_back(e);
}

// ---------------------------------------------------------------- sections

namespace {
MultiplayerBlockReader multiplayerBlockReader = nullptr;

// Returns the lowest free slot from 1 up, or 0 when all are taken, which both callers turn into an
// input error.
int FirstFreeMissionSlot() {
    for (int i = 1; i < kMissionCount; ++i)
        if (!Missions[i]) return i;
    return 0;
}
}  // namespace

void SetMultiplayerBlockReader(MultiplayerBlockReader reader) { multiplayerBlockReader = reader; }

UMission* ReadMissionSection(CVReader* r, const char* keyword) {
    if (KeyIs(keyword, "MULTIPLAYER")) {
        // Fallback of the universe tests; zerith's main registers
        // RegisterMultiplayerSectionReader (net/mpgame.cpp).
        if (!multiplayerBlockReader) {
            LogPrint("MULTIPLAYER mission (multiplayer game settings): not built yet");
            return nullptr;
        }
        // The settings block is consumed first, so the header position that ReadHeader records
        // lies behind it.
        std::string gameName = multiplayerBlockReader(r);
        int id = FirstFreeMissionSlot();
        if (!id) r->InputError("No more mission slots");
        UMission* m = Missions[id] = new UMission(id);
        m->Multiplayer = true;
        m->Identifier = "[MULTIPLAYER] " + gameName;
        m->Title = m->Identifier;
        LogPrint("mission %d: \"%s\"", id, m->Identifier.c_str());
        m->ReadHeader(r);
        return m;
    }
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    int id = 0;
    std::string identifier;
    if (k == TOKEN_INTEGER) {
        long v = std::strtol(tok, nullptr, 10);
        // The upper limit is the last index of Missions. A number in the file is binding, so an
        // occupied slot is an error, while a mission named by an identifier takes the first free
        // slot.
        if (v < 1 || v > kMissionCount - 1) r->InputError("Invalid mission ID");
        id = static_cast<int>(v);
        if (Missions[id]) r->InputError("Mission already defined");
    } else if (k == TOKEN_IDENTIFIER) {
        id = FirstFreeMissionSlot();
        if (!id) r->InputError("No more mission slots");
        identifier = tok;
    } else {
        r->InputError("Index or identifier expected");
    }
    // The mission is in its slot before the header is read, so ClearMissions finds it even if the
    // reading breaks off.
    UMission* m = Missions[id] = new UMission(id);
    m->Identifier = identifier;
    m->ReadHeader(r);
    return m;
}

bool UMission::PrepareCreatedLocation() {
    // Nothing to prepare counts as success. Only a location that the mission created is handled
    // here.
    if (!CreatedLocation || !DefLocation) return true;
    // The location is updated only after its whole tree has been prepared; if that fails, the
    // update is left out.
    if (!DefLocation->PrepareTree()) return false;
    DefLocation->Update();
    return true;
}

// False means only that the file could not be opened; an empty file gives true.
bool LoadMissionFile(const char* path) {
    CVReader* r = VDisk ? VDisk->Open(path) : nullptr;
    if (!r) return false;
    LogPrint("reading \"%s\"", path);
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_IDENTIFIER && (KeyIs(tok, "MISSION") || KeyIs(tok, "MULTIPLAYER"))) {
        ReadMissionSection(r, tok);
    } else if (k != TOKEN_END && Universe) {
        // Sections before the mission (dialogs, ...) are the dispatcher's.
        r->UnreadToken();
        Universe->ReadSections(r);
    }
    delete r;
    return true;
}
