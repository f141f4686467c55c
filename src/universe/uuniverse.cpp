// The universe root: the fixed load order, the section dispatcher, the
// presentation tables, relations, the story's load part and the calendar.
#include "universe/uuniverse.h"

#include "universe/unpc.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "platform/clock.h"
#include "script/dialogs/cdialogs.h"
#include "script/ruleset.h"
#include "script/scriptfiles.h"
#include "script/values.h"
#include "script/texts.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/usave.h"
#include "universe/uselection.h"
#include "universe/ustory.h"
#include "universe/usystem.h"

UUniverse* Universe = nullptr;

namespace {

USectionReader g_dialogReader = ReadDialogBlock;
// Stays null until SetSystemWriter is called. SaveModifiedSystems looks at it only when there is a
// modified system to write.
USystemWriter g_systemWriter = nullptr;

// February has 28 days in this calendar whatever the year, so a year is 365 days long. DateToDays
// and DaysToDate both depend on this to undo one another.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Calendar days per unit of dt, indexed by speed mode. Mode 0 stops the date; with dt = 48, mode 1
// moves it by 1 day, mode 2 by 5 and mode 3 by 10.
constexpr float kSpeedTable[4] = {0.0f, 1.0f / 48.0f, 5.0f / 48.0f, 10.0f / 48.0f};

// Steps over a block whose reader is not built: tokens up to "END".
void SkipBlock(CVReader* r) {
    // The first identifier END stops the skip, with no count of nesting, while a quoted "END" is
    // passed over because the token kind is tested too. At the end of the data the loop relies on
    // InputError not returning.
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k == TOKEN_IDENTIFIER && KeyIs(tok, "END")) return;
    }
}

// Every file of a folder with the extension, in the disk's order.
std::vector<std::string> FilesOf(const char* folder, const char* extension) {
    // The paths are copied out and the search closed before a caller opens a file. A missing disk,
    // or a folder without a match, gives an empty list, which callers take as nothing to load and
    // not as a failure.
    std::vector<std::string> out;
    if (!VDisk) return out;
    CVFindData* f = VDisk->FindFirst(folder, extension);
    if (!f) return out;
    do {
        if (!f->Folder) out.emplace_back(f->Path);
    } while (VDisk->FindNext(f));
    VDisk->FindClose(f);
    return out;
}

// Does nothing when pool U does not exist, so callers need no check of their own.
void SetGlobalVar(const char* name, float value) {
    if (Vars* u = PoolFromSlot(kPoolSlotU)) u->SetVar(name, value);
}

void NotBuiltYet(const char* step) { LogPrint("%s: not built yet", step); }

}  // namespace

void SetDialogReader(USectionReader reader) { g_dialogReader = reader; }

void UUniverse::EntityRemoved(UEntity* removed) { UMovable::EndJourneysAt(removed); }
void SetSystemWriter(USystemWriter writer) { g_systemWriter = writer; }

bool UUniverse::SaveModifiedSystems() {
    // The systems are gathered first and written afterwards, so the writer never runs in the
    // middle of the tree walk. With nothing modified the result is true even if no writer is
    // registered. The `modified` flags are not cleared here.
    std::vector<UEntity*> systems;
    CollectIf([](UEntity* e) { return e->typeId == kUSystem && e->modified; }, systems, false);
    for (UEntity* s : systems) {
        // The star systems register the writer with the entity classes
        // (RegisterCampaignEntityClasses, universe/ulocation.cpp, at
        // static initialisation); this is the fallback of a program that
        // links no star systems.
        if (!g_systemWriter) {
            NotBuiltYet("star system writer");
            return false;
        }
        if (!g_systemWriter(s)) return false;
    }
    return true;
}

void UUniverse::ReloadSystemTexts() {
    if (VDisk) ReloadScreenTexts(*VDisk, static_cast<uint32_t>(Language));
}

// ---------------------------------------------------------------- lifetime

UUniverse::UUniverse() {
    Universe = this;
    ResetRelations();
    // The selecting built-ins reach the universe's entities outside battles.
    InstallUniverseSelectionWorld();
}

UUniverse::~UUniverse() {
    // Children first: their destructors may still look at the tables.
    DeleteChildren();
    // Story.Depot needs no delete of its own: it is a child of the universe and went with
    // DeleteChildren.
    ClearMissions();
    if (Story.Rules) {
        // InitStory attaches the rules to pool U, so they are detached before the object goes
        // away.
        Story.Rules->Detach();
        delete Story.Rules;
        Story.Rules = nullptr;
    }
    // The constructor overwrites the global without asking, so a newer instance may already be
    // registered; its pointer must survive the end of this one.
    if (Universe == this) Universe = nullptr;
}

bool UUniverse::Init() {
    UEntity::Init();
    typeId = kUUniverse;
    return true;
}

// ---------------------------------------------------------------- save-game blocks

bool UUniverse::ReadKeyword(CVReader* r, const char* kw) {
    // A true result means that the keyword and its data were consumed. A word with no case here
    // falls out of the switch to UEntity::ReadKeyword. The records were filled from the data files
    // beforehand, and the save's blocks are read over them.
    char tok[TOKEN_BUFFER_SIZE];
    static constexpr KeywordTable kWords({"Header", "StoryDate", "MiniShot", "RACE", "SHIPCLASS",
                                          "DEVICETYPE", "Theory", "RELATIONS", "VOBJECTS",
                                          "USUBROUTINES_VARS", "SUBROUTINES_VARS", "USUBROUTINES_RULES",
                                          "SUBROUTINES_RULES", "MISSION", "STORY", "GVSPACE"});
    switch (kWords.Find(kw)) {
    case kWords["Header"]: {
        // The shell reads the header itself.
        r->ReadInteger();
        r->ReadString(tok);
        r->ReadString(tok);
        return true;
    }
    case kWords["StoryDate"]: {
        // Older saves carry it; the story block brings the date.
        r->ReadString(tok);
        r->ReadString(tok);
        return true;
    }
    case kWords["MiniShot"]: {
        r->ReadHexBytes(nullptr, kMiniShotBytes);
        return true;
    }
    case kWords["RACE"]: {
        int id = ReadIntIn(r, 0, kRaceCount - 1, "Invalid race ID");
        ReadRace(&Races[id], r, this);
        return true;
    }
    case kWords["SHIPCLASS"]: {
        int id = ReadIntIn(r, 0, kShipClassCount - 1, "Invalid ship class");
        // A nonzero ID marks a class that the data files defined. Class 0 has ID 0 even when
        // defined, so it is exempt from the test.
        if (id && !ShipClasses[id].ID) r->InputError("Invalid ship class");
        ReadShipClassBlock(&ShipClasses[id], r);
        return true;
    }
    case kWords["DEVICETYPE"]: {
        int id = ReadIntIn(r, 1, kDeviceTypeCount - 1, "Invalid device type");
        // A save can change a device type but not introduce one: the data files must have set its
        // ID.
        if (!DeviceTypes[id].ID) r->InputError("Invalid device type");
        ReadDeviceTypeBlock(&DeviceTypes[id], r);
        return true;
    }
    case kWords["Theory"]: {
        int id = ReadIntIn(r, 1, kTheoryCount - 1, "Invalid theory ID");
        if (!Theories[id].Point) r->InputError("Invalid theory ID");
        // Only the progress comes from the save; the rest of the theory stays as the data files
        // gave it.
        Theories[id].ScannedPoints = r->ReadInteger();
        return true;
    }
    case kWords["RELATIONS"]: {
        ReadRelations(r);
        return true;
    }
    case kWords["VOBJECTS"]: {
        CVReaderScript rs(r, false);
        VObjects::Load(rs);
        return true;
    }
    case kWords["USUBROUTINES_VARS"]:
    case kWords["SUBROUTINES_VARS"]: {
        // Both keywords share this case, so the word itself is compared again to choose the pool.
        // A missing pool is an input error, because the block could not be stored.
        Vars* pool = PoolFromSlot(KeyIs(kw, "SUBROUTINES_VARS") ? kPoolSlotSubs : kPoolSlotUserSubs);
        if (!pool) r->InputError("Invalid keyword");
        CVReaderScript rs(r, false);
        pool->Load(rs);
        return true;
    }
    case kWords["USUBROUTINES_RULES"]:
    case kWords["SUBROUTINES_RULES"]: {
        cRuleSet* set = KeyIs(kw, "SUBROUTINES_RULES") ? Subroutines : UserSubroutines;
        if (!set) r->InputError("Invalid keyword");
        CVReaderScript rs(r, false);
        set->LoadState(rs);
        return true;
    }
    case kWords["MISSION"]: {
        int id = ReadIntIn(r, 1, kMissionCount - 1, "Invalid mission ID");
        // A mission that no mission file supplied is created here, so its saved state still has a
        // place to go. One that exists keeps its object, and the state is loaded into it.
        if (!Missions[id]) Missions[id] = new UMission(id);
        Missions[id]->LoadState(r);
        return true;
    }
    // Inside this class plain `Story` is the UStoryCore member; the leading `::` reaches the
    // global function of that name, which gives the story state.
    case kWords["STORY"]: {
        ::Story().Load(r);
        return true;
    }
    case kWords["GVSPACE"]: {
        ReadWorldViewBlock(r);
        return true;
    }
    }
    return UEntity::ReadKeyword(r, kw);
}

void UUniverse::RememberDataAvailability() {
    for (int i = 0; i < kRaceCount; ++i) dataRaceAvailable_[i] = Races[i].Available;
    for (int i = 0; i < kShipClassCount; ++i) dataShipClassAvailable_[i] = ShipClasses[i].Available;
    for (int i = 0; i < kDeviceTypeCount; ++i) dataDeviceTypeAvailable_[i] = DeviceTypes[i].Available;
}

void UUniverse::RestoreDataAvailability() {
    for (int i = 0; i < kRaceCount; ++i) Races[i].Available = dataRaceAvailable_[i];
    for (int i = 0; i < kShipClassCount; ++i) ShipClasses[i].Available = dataShipClassAvailable_[i];
    for (int i = 0; i < kDeviceTypeCount; ++i) DeviceTypes[i].Available = dataDeviceTypeAvailable_[i];
}

// ---------------------------------------------------------------- load

bool UUniverse::Load() {
    uint32_t start = ClockMilliseconds();
    typeId = kUUniverse;
    SetName("Universe");
    LogPrint("initializing UUniverse");
    LogIndent();
    // The failure exits below are written `return LoadingData = false`, which clears this flag and
    // gives the result in one step. A new exit must do the same, or type records read later would
    // still be treated as start-up data.
    LoadingData = true;
    // Dialog definitions are read again with the data (a reload in one run).
    ClearDialogDefinitions();

    if (VDisk) LoadTextFolders(*VDisk, static_cast<uint32_t>(Language));
    LoadLocationKindLabels();
    // Mods have no captains of their own, but their screens show ranks.
    LoadCaptainNames();

    // The order matters, since sections build on earlier ones: RACETACTICS and RACEAI, for
    // instance, are refused for a race that is not yet defined.
    for (const char* file : {"universe\\tactics\\races.ini", "universe\\tactics\\tacticsbase.ini",
                             "universe\\tactics\\tacticsai.ini", "universe\\tactics\\tacticstypes.ini",
                             "universe\\tactics\\warnings.ini", "universe\\strategy\\strategytypes.ini"})
        if (!ReadDataFile(file)) return LoadingData = false;
    for (const std::string& file : FilesOf("universe\\texts\\dialogs\\", ".ini"))
        if (!ReadDataFile(file.c_str())) return LoadingData = false;

    // With a mod active the captains are left out, and so are the hub files below; system files
    // are read in both cases.
    if (ModName.empty() && !LoadCaptains()) return LoadingData = false;
    ReadingSystemFiles = true;
    bool systems = LoadSystemFiles() && (!ModName.empty() || LoadHubFiles());
    // Cleared before the result is tested, so that a failed load does not leave the flag set.
    ReadingSystemFiles = false;
    if (!systems) return LoadingData = false;
    if (!InitStory()) return LoadingData = false;
    // This step and the next return true in every case, so their results are not tested.
    LoadMissionFolders();
    LoadMultiplayerGames();
    if (!PostLoad()) return LoadingData = false;
    // Read after PostLoad, so a theory or ship class defined in this file would not get the
    // Prepare call made there.
    if (!ReadDataFile("universe\\main.ini")) return LoadingData = false;
    LoadingData = false;
    // Taken once the last data file is in and before "GameStart" fires, so the snapshot holds what
    // the files said and nothing that the story's rules change.
    RememberDataAvailability();

    LogUnindent();
    LogPrint("Loadtime %s:%.2f sec", "Loadtime: UNIVERSE", (ClockMilliseconds() - start) / 1000.0);
    VarTree args;
    // Raised last, when the tree is prepared, the calendar stands at its first day and LoadingData
    // is off, so the rules meet a finished universe.
    cRuleSet::FireEvent(Story.Rules, &args, "GameStart");
    return true;
}

bool UUniverse::ReadDataFile(const char* path) {
    LogPrint("reading \"%s\"", path);
    // A missing disk is handled like a missing file: both end in the assertion below. The opened
    // reader belongs to this method, which deletes it after the sections are read.
    CVReader* f = VDisk ? VDisk->Open(path) : nullptr;
    QASSERT_AT(f, "F = VDisk->Open(fn, 0, true, realm)", "uuniverse.cpp", 0);
    ReadSections(f);
    delete f;
    return true;
}

void UUniverse::ReadSections(CVReader* r) {
    // Running out of tokens between two sections is the normal end. A handled section leaves the
    // switch with `continue` or `return`, so reaching the InputError under the switch means that
    // the keyword is unknown. A new case must therefore not end in `break`.
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        // The file's very last word is dropped, unread (see ReadEntityBody).
        if (r->OnlyBlanksFollow()) return;
        static constexpr KeywordTable kWords({"DIALOG", "CIVILIZATION", "RACE", "RACETACTICS", "RACEAI",
                                              "CATEGORIES", "ENERGYSYSTEM", "DEVICESLOTS", "SCANNING", "CREW",
                                              "SHIPCLASS", "DEVICETYPE", "SHIPTYPE", "BASEHITCHANCE",
                                              "MANEUVER", "AISYSTEM", "FORMATION", "WARNING", "THEORY",
                                              "TECHCAT", "MISSION", "MULTIPLAYER", "RELATIONS", "Title",
                                              "MAINMENU"});
        switch (kWords.Find(tok)) {
        case kWords["DIALOG"]: {
            // The reader is ReadDialogBlock unless a test clears it.
            if (g_dialogReader) g_dialogReader(r, 0);
            else {
                NotBuiltYet("DIALOG reader");
                SkipBlock(r);
            }
            continue;
        }
        case kWords["CIVILIZATION"]: {
            int id = ReadIntIn(r, 0, kCivilizationCount - 1, "Invalid civilization ID");
            // There is no duplicate test here or for RACE: a second block with the same number is
            // read over the first.
            Civilizations[id].ID = id;
            ReadCivilization(&Civilizations[id], r);
            continue;
        }
        case kWords["RACE"]: {
            int id = ReadIntIn(r, 0, kRaceCount - 1, "Invalid race ID");
            Races[id].ID = id;
            ReadRace(&Races[id], r, this);
            continue;
        }
        case kWords["RACETACTICS"]: {
            int id = ReadIntIn(r, 0, kRaceCount - 1, "Invalid race ID");
            if (!Races[id].Defined) r->InputError("Invalid race ID");
            ReadRaceTactics(&Races[id].Tactics, r);
            continue;
        }
        case kWords["RACEAI"]: {
            int id = ReadIntIn(r, 0, kRaceCount - 1, "Invalid race ID");
            if (!Races[id].Defined) r->InputError("Invalid race ID");
            // The pointer doubles as the mark that the block was seen, so a race gets its AI
            // record once.
            if (Races[id].AI) r->InputError("Race AI already defined");
            Races[id].AI = new RaceAIRecord{&Races[id]};
            ReadRaceAI(r);
            continue;
        }
        case kWords["CATEGORIES"]: {
            ReadCategories(r);
            continue;
        }
        case kWords["ENERGYSYSTEM"]: {
            ReadEnergySystem(&EnergySystem, r);
            continue;
        }
        case kWords["DEVICESLOTS"]: {
            ReadDeviceSlots(&Slots, r);
            continue;
        }
        case kWords["SCANNING"]: {
            ReadScanning(&Scanning, r);
            continue;
        }
        case kWords["CREW"]: {
            ReadCrew(&Crew, r);
            continue;
        }
        case kWords["SHIPCLASS"]: {
            int id = ReadIntIn(r, 0, kShipClassCount - 1, "Invalid ship class");
            if (ShipClasses[id].ID) r->InputError("Ship class already defined");
            ShipClasses[id].ID = id;
            ReadShipClassBlock(&ShipClasses[id], r);
            continue;
        }
        case kWords["DEVICETYPE"]: {
            int id = ReadIntIn(r, 1, kDeviceTypeCount - 1, "Invalid device type");
            // The ID is zero until the block is met, so a nonzero value reveals a second
            // definition. It is set before the body is read, and ReadKeyword later uses it to
            // recognise defined types.
            if (DeviceTypes[id].ID) r->InputError("Device type already defined");
            DeviceTypes[id].ID = id;
            ReadDeviceTypeBlock(&DeviceTypes[id], r);
            continue;
        }
        case kWords["SHIPTYPE"]: {
            int id = ReadIntIn(r, 1, kShipTypeCount - 1, "Invalid ship type");
            if (ShipTypes[id].ID) r->InputError("Ship type already defined");
            ShipTypes[id].ID = id;
            ReadShipTypeBlock(&ShipTypes[id], r);
            continue;
        }
        case kWords["BASEHITCHANCE"]: {
            ReadBaseHitChance(ReadIntIn(r, 1, kHitChanceCategories - 1, "Invalid device set"), r);
            continue;
        }
        case kWords["MANEUVER"]: {
            int id = ReadIntIn(r, 1, kManeuverCount - 1, "Invalid maneuver ID");
            Maneuvers[id].ID = id;
            ReadManeuverBlock(&Maneuvers[id], r);
            continue;
        }
        case kWords["AISYSTEM"]: {
            ReadAISystem(&AISystem, r);
            continue;
        }
        case kWords["FORMATION"]: {
            // The number is consumed while the arguments are evaluated, so the reader already
            // stands at the body when ReadFormation starts.
            ReadFormation(&Formations[ReadIntIn(r, 1, kFormationCount - 1, "Invalid formation ID")], r);
            continue;
        }
        case kWords["WARNING"]: {
            int id = ReadIntIn(r, 0, kWarningCount - 1, "Invalid warning ID");
            if (Warnings[id].ID) r->InputError("Duplicate warning ID");
            Warnings[id].ID = id;
            ReadWarning(&Warnings[id], r);
            continue;
        }
        case kWords["THEORY"]: {
            int id = ReadIntIn(r, 1, kTheoryCount - 1, "Invalid theory ID");
            if (Theories[id].ID) r->InputError("Theory already defined");
            Theories[id].ID = id;
            ReadTheoryBlock(&Theories[id], r);
            continue;
        }
        case kWords["TECHCAT"]: {
            int id = ReadIntIn(r, 1, kTechCatCount - 1, "Invalid tech category");
            TechCategories[id].ID = id;
            ReadTechCatBlock(&TechCategories[id], r);
            continue;
        }
        case kWords["MISSION"]:
        case kWords["MULTIPLAYER"]: {
            // The mission reader takes the rest of the file.
            ReadMissionSection(r, tok);
            return;
        }
        case kWords["RELATIONS"]: {
            ReadRelations(r);
            continue;
        }
        case kWords["Title"]: {
            char text[TOKEN_BUFFER_SIZE];
            if (r->NextToken(text) != TOKEN_STRING) r->InputError("Not a string");
            Title = UniverseText(text);
            continue;
        }
        case kWords["MAINMENU"]: {
            ReadMainMenu(r);
            continue;
        }
        }
        r->InputError("Invalid keyword");
    }
}

void UUniverse::ReadCategories(CVReader* r) {
    // Slot 0 of the three category tables stays unused: numbering starts at 1, which is why the
    // arrays hold one element more than the highest number accepted here.
    char tok[TOKEN_BUFFER_SIZE];
    while (NextBlockKeyword(r, tok, "CATEGORIES")) {
        static constexpr KeywordTable kWords({"Range", "Device", "Effect"});
        switch (kWords.Find(tok)) {
        case kWords["Range"]: {
            RangeBand& b = RangeBands[ReadIntIn(r, 1, 5, "Invalid range")];
            b.limit = r->ReadSingle();
            r->NextToken(tok, true);
            // The token is consumed whatever it is; only an exact capital F sets the flag.
            b.flagF = std::strcmp(tok, "F") == 0;
            r->ReadIdentifier(tok);
            b.hotKey = ParseKeyName(tok);
            // One byte is held back for the terminating zero, so a text[52] field takes at most 51
            // characters.
            ReadCategoryText(r, b.text, sizeof b.text - 1);
            continue;
        }
        case kWords["Device"]: {
            DeviceCategory& d = DeviceCategories[ReadIntIn(r, 1, 4, "Invalid device category")];
            r->ReadIdentifier(tok);
            d.hotKey = ParseKeyName(tok);
            ReadCategoryText(r, d.text, sizeof d.text - 1);
            continue;
        }
        case kWords["Effect"]: {
            int id = ReadIntIn(r, 1, 3, "Invalid effect category");
            EffectCategories[id].id = id;
            ReadCategoryText(r, EffectCategories[id].text, sizeof EffectCategories[id].text - 1);
            continue;
        }
        }
        r->InputError("Invalid keyword");
    }
    // The bounds are derived after the whole block, so the Range lines may come in any order. A
    // band starts where the one before it ends: with limits 10 and 30, band 1 runs from 0 with
    // middle 5, and band 2 from 10 with middle 20.
    RangeBands[1].lowerBound = 0;
    for (int n = 2; n <= 5; ++n) RangeBands[n].lowerBound = RangeBands[n - 1].limit;
    for (int n = 1; n <= 5; ++n) RangeBands[n].middle = (RangeBands[n].lowerBound + RangeBands[n].limit) * 0.5f;
}

void UUniverse::ReadCategoryText(CVReader* r, char* out, size_t capacity) {
    char tok[TOKEN_BUFFER_SIZE];
    if (r->NextToken(tok) != TOKEN_STRING) r->InputError("Not a string");
    // Checked before the copy, because `out` is a fixed array. `capacity` leaves out the
    // terminating zero, which the memcpy adds through its + 1.
    if (std::strlen(tok) > capacity) r->InputError("Text too long (at most %zu characters)", capacity);
    std::memcpy(out, tok, std::strlen(tok) + 1);
}

void UUniverse::ReadMainMenu(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_STRING) {
            MainMenuEntry e;
            e.text = UniverseText(tok);
            char line[TOKEN_BUFFER_SIZE];
            // The rest of the line is taken raw, not token by token, so a command keeps its own
            // spaces and punctuation. Only blanks in front of it are removed afterwards.
            r->ReadLine(line, sizeof line);
            e.command = line;
            while (!e.command.empty() && (e.command[0] == ' ' || e.command[0] == '\t')) e.command.erase(0, 1);
            // Entries are appended, so a second MAINMENU block extends the menu and does not
            // replace it.
            MainMenu.push_back(std::move(e));
            continue;
        }
        if (k == TOKEN_IDENTIFIER && KeyIs(tok, "END")) return;
        r->InputError("Invalid token");
    }
}

// ---------------------------------------------------------------- relations

void UUniverse::ResetRelations() {
    // These are the defaults for pairs that a RELATIONS block does not mention: 0 for a race with
    // itself, 3 for two different races.
    for (int a = 0; a < kRaceCount; ++a)
        for (int b = 0; b < kRaceCount; ++b) Relations[a][b] = a == b ? 0 : 3;
}

void UUniverse::ReadRelations(CVReader* r) {
    // Starting from the defaults makes the block a full replacement: a pair missing from it
    // returns to 3 and does not keep its earlier value.
    ResetRelations();
    char tok[TOKEN_BUFFER_SIZE];
    while (NextBlockKeyword(r, tok, "END")) {
        if (!KeyIs(tok, "Rel")) r->InputError("Invalid keyword");
        // Race ids are checked: the table has 65 rows and columns.
        int a = ReadIntIn(r, 0, kRaceCount - 1, "Invalid race ID");
        int b = ReadIntIn(r, 0, kRaceCount - 1, "Invalid race ID");
        int v = r->ReadInteger();
        // Both halves of the table are written, which keeps it symmetric: "Rel 2 5 1" sets [2][5]
        // and [5][2] to 1. A line naming the same race twice is read but ignored, so the diagonal
        // stays 0.
        if (a != b) Relations[a][b] = Relations[b][a] = v;
    }
}

bool UUniverse::WriteRelations(CVFile* f) {
    // The table is symmetric, so starting b at a + 1 writes a pair once: three defined races give
    // three lines. Pairs with an undefined race are left out. A failed write does not stop the
    // loop; `ok` carries the failure to the end.
    bool ok = WriteUniverseText(f, "\nRELATIONS\n");
    for (int a = 0; a < kRaceCount; ++a)
        for (int b = a + 1; b < kRaceCount; ++b)
            if (Races[a].Defined && Races[b].Defined) ok &= WriteUniverseText(f, "\tRel %d %d %d\n", a, b,
                                                                              Relations[a][b]);
    ok &= WriteUniverseText(f, "END\n");
    return ok;
}

// ---------------------------------------------------------------- entity lists

void UUniverse::ReadEntityListFile(CVReader* r, UEntity* target) {
    LogPrint("reading \"%s\"", r->Name());
    LogIndent();
    // Entities are hung under `target` until a LoadInto line names another parent, which then
    // holds for the entities after it until the next such line. The list ends at the word "end" or
    // at the end of the file.
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok, true);
        if (k == TOKEN_END || KeyIs(tok, "end")) break;
        if (KeyIs(tok, "LoadInto")) {
            char name[TOKEN_BUFFER_SIZE];
            r->ReadString(name);
            // The search begins at the universe's children, not at `target`, and takes the first
            // name that matches without regard to case. An empty name finds nothing and so is an
            // input error.
            UEntity* found = nullptr;
            if (name[0])
                for (UEntity* c = children->first; c && !found; c = c->next)
                    found = c->FindFirst([&](UEntity* e) { return strcasecmp(e->Name.c_str(), name) == 0; }, true);
            if (!found) r->InputError("Object not found");
            target = found;
            continue;
        }
        UEntity* e = Entity_Load(r, tok);
        QASSERT_AT(e, "E = Entity_Load(F, s)", "uuniverse.cpp", 0);
        // From here on the tree holds the entity, and the reader keeps no pointer to it.
        e->SetParent(target, 0);
    }
    LogUnindent();
}

// ---------------------------------------------------------------- load steps of systems, captains, story, missions

bool UUniverse::LoadCaptains() {
    CVReader* f = VDisk ? VDisk->Open("universe\\strategy\\npcs.ini") : nullptr;
    if (!f) {
        // Unlike ReadDataFile, a missing file here is logged and reported as false, and Load
        // passes that failure on to its caller.
        LogPrint("cannot open \"universe\\strategy\\npcs.ini\"");
        return false;
    }
    // Captains are NPC entities; their class registers "NPC" when built.
    ReadEntityListFile(f, this);
    delete f;
    return true;
}

bool UUniverse::LoadSystemFiles() {
    // An empty folder counts as success; the first file that fails ends the step.
    std::vector<std::string> files = FilesOf("universe\\systems\\", ".system");
    for (const std::string& file : files)
        if (!LoadSystemFile(file.c_str())) return false;
    return true;
}

bool UUniverse::LoadHubFiles() {
    std::vector<std::string> files = FilesOf("universe\\quarnii\\", ".quarn");
    for (const std::string& file : files)
        if (!LoadHubFile(file.c_str())) return false;
    return true;
}

bool UUniverse::InitStory() {
    UEntity* depot = new UEntity;
    // The call is made inside the assertion, here and for the rule files below, so QASSERT_AT must
    // evaluate its condition in every build.
    QASSERT_AT(depot->Init(), "Depot->Init()", "uuniverse.cpp", 0);
    depot->SetName("StoryDepot");
    depot->SetParent(this, 0);
    Story.Depot = depot;
    // A mod still gets the depot, the rule set and the story progress; only the campaign's own
    // objects, rules and diary are skipped.
    const bool mod = !ModName.empty();
    if (!mod) {
        for (const std::string& file : FilesOf("universe\\story\\objects\\", ".sobj")) {
            CVReader* f = VDisk->Open(file.c_str());
            QASSERT_AT(f, "F = VDisk->Open(D->FullName, 0, true)", "uuniverse.cpp", 0);
            ReadEntityListFile(f, depot);
            delete f;
        }
        // Marks the objects directly under the depot. One that a LoadInto line placed deeper or
        // elsewhere is not reached by this loop.
        for (UEntity* c = depot->children->first; c; c = c->next) c->fromStory = true;
    }
    // A rule set that already exists is used again, since the destructor deletes just the one that
    // Story.Rules points to.
    if (!Story.Rules) Story.Rules = new cRuleSet;
    Story.Rules->name = "story";
    Story.Rules->hasName = true;
    if (Vars* u = PoolFromSlot(kPoolSlotU)) Story.Rules->Attach(u);
    if (!mod) {
        for (const std::string& file : FilesOf("universe\\story\\rules\\", ".rules"))
            QASSERT_AT(LoadRuleSetFile(Story.Rules, file.c_str()), "Rules.LoadFile(D->FullName)", "uuniverse.cpp", 0);
        ReadDiary();
    }
    InitStoryProgress();
    return true;
}

void UUniverse::ReadDiary() {
    CVReader* f = VDisk ? VDisk->Open("universe\\story\\diary.ini") : nullptr;
    QASSERT_AT(f, "F = VDisk->Open(\"universe\\\\story\\\\diary.ini\", 0, true)", "uuniverse.cpp", 0);
    ReadDiary(f);
    delete f;
}

void UUniverse::ReadDiary(CVReader* f) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        // An entry is four tokens: start, end, location and name. The data may end only here,
        // between entries.
        if (f->NextToken(tok, true) == TOKEN_END) break;
        DiaryEntry e;
        // A start word beginning with "-" marks an entry without a date.
        e.From = tok[0] == '-' ? std::numeric_limits<float>::max() : ParseSaveDate(tok);
        f->NextToken(tok, true);
        // The largest float lies far beyond any date of the calendar, so such an entry has no end
        // within the game. A written date becomes a day count: "2112.02.01." gives 31.
        e.Until = tok[0] == '-' ? std::numeric_limits<float>::max() : ParseSaveDate(tok);
        f->NextToken(tok, true);
        e.Location = tok;
        // Testing the last of the four tokens is enough, because data that ran out at an earlier
        // one is still at its end here.
        if (f->NextToken(tok, true) == TOKEN_END) f->InputError("Unexpected end of file");
        e.Name = tok;
        Story.Diary.push_back(std::move(e));
    }
}

// The starting folder has depth 0, so nine levels are read, 0 to 8.
constexpr int kMaxMissionFolderDepth = 8;

bool UUniverse::LoadMissionFolders() {
    std::vector<std::string> folders;
    // An active mod replaces the campaign's missions, while the folder of mod missions is read
    // with or without one.
    if (ModName.empty()) folders.push_back("universe\\missions\\");
    folders.push_back("universe\\mod_missions\\");
    // A folder's ".mission" files first, then each of its sub-folders the
    // same way, to a depth that no real folder tree reaches (a link back to
    // a folder above would otherwise be followed round for ever).
    struct Folder {
        static void Read(const std::string& folder, int depth = 0) {
            if (depth > kMaxMissionFolderDepth) {
                LogPrint("mission folder \"%s\" is nested too deeply; not read", folder.c_str());
                return;
            }
            for (const std::string& file : FilesOf(folder.c_str(), ".mission")) LoadMissionFile(file.c_str());
            // Sub-folders are collected first and entered after FindClose, so no search stays open
            // while the recursion goes down.
            std::vector<std::string> subs;
            CVFindData* f = VDisk ? VDisk->FindFirst(folder.c_str(), nullptr) : nullptr;
            if (!f) return;
            do {
                // The entries "." and ".." lead back to this folder and its parent and would have
                // their missions read again.
                if (f->Folder && std::strcmp(f->Name, ".") != 0 && std::strcmp(f->Name, "..") != 0)
                    subs.emplace_back(f->Path);
            } while (VDisk->FindNext(f));
            VDisk->FindClose(f);
            for (const std::string& sub : subs) Read(sub, depth + 1);
        }
    };
    for (const std::string& folder : folders) Folder::Read(folder);
    return true;
}

// A mod's multiplayer games become missions of the universe: each file's
// MULTIPLAYER section goes to the multiplayer block reader, and what
// follows it is read as any data file's sections.
bool UUniverse::LoadMultiplayerGames() {
    for (const std::string& file : FilesOf("universe\\mod_multiplayer\\", ".mpgame")) ReadDataFile(file.c_str());
    return true;
}

bool UUniverse::PostLoad() {
    // The race is held twice, in pool U for the scripts and in the member for the code, so both
    // are set together.
    SetGlobalVar("PlayersRace", 0);
    PlayersRace = 0;
    // The universe prepares itself before its children, and the first failure ends the load.
    if (!Prepare()) return false;
    for (UEntity* c = children->first; c; c = c->next)
        if (!c->PrepareTree()) return false;
    // A zero ID is an unused slot. In the ship class loop below, entry 0 is picked by its address,
    // since its ID is 0 even when it is in use.
    for (UTheory& t : Theories)
        if (t.ID) t.Prepare();
    for (UShipClass& c : ShipClasses)
        if (&c == &ShipClasses[0] || c.ID) c.Prepare();
    // Day count 0 is 2112.01.01, so these values agree with what SetDate(0) would store. The
    // copies in pool U must match the members.
    Cal.globalTime = Cal.positionTime = 0;
    Cal.year = 2112;
    Cal.month = 1;
    Cal.day = 1;
    SetGlobalVar("Year", 2112);
    SetGlobalVar("Month", 1);
    SetGlobalVar("Day", 1);
    SetGlobalVar("GlobalTime", 0);
    // Comes after the clock is set, so that the entities are updated for time 0.
    UpdateTree();
    return true;
}

// ---------------------------------------------------------------- calendar

double UUniverse::DateToDays(int y, int m, int d) {
    // Day 0 is 2112.01.01, and 2113.03.01 gives 365 + 31 + 28 + 1 - 1 = 424. The day is not
    // checked against the month: January 32 simply counts on to 31, which is February 1. The `i <=
    // 12` test keeps a month above 13 from reading past the table.
    double days = (y - 2112) * 365.0;
    for (int i = 1; i < m && i <= 12; ++i) days += kMonthDays[i - 1];
    return days + d - 1;
}

void UUniverse::DaysToDate(double t, int* year, int* month, int* day) {
    // Rounding down, not toward zero, makes days before 2112 work: -1 gives q = -1, so the year is
    // 2111 and 364 days remain, which is December 31.
    float q = std::floor(static_cast<float>(t) / 365.0f);
    *year = 2112 + static_cast<int>(q);
    double rest = t - static_cast<double>(q) * 365.0;
    // Whole months are taken off while they fit. For 424 days, q is 1 and 59 remain; minus 31 and
    // 28 that leaves 0, so the result is March 1, 2113. Stopping at 12 keeps the index inside the
    // table.
    int m = 1;
    while (m < 12 && rest >= kMonthDays[m - 1]) rest -= kMonthDays[m++ - 1];
    *month = m;
    *day = static_cast<int>(rest) + 1;
}

void UUniverse::SetDate(double t) {
    // Both clocks are set, which ends any lead that positionTime gained while the date stood
    // still. The fraction of a day stays in globalTime, while the calendar fields take only whole
    // days.
    Cal.globalTime = Cal.positionTime = t;
    DaysToDate(t, &Cal.year, &Cal.month, &Cal.day);
    SetGlobalVar("Year", static_cast<float>(Cal.year));
    SetGlobalVar("Month", static_cast<float>(Cal.month));
    SetGlobalVar("Day", static_cast<float>(Cal.day));
    SetGlobalVar("GlobalTime", static_cast<float>(t));
}

double UUniverse::ParseSaveDate(const char* text) {
    unsigned y = 0, m = 0, d = 0;
    // Text that does not give three numbers yields 0, the same value as 2112.01.01. The closing
    // dot is not required, because sscanf counts only the numbers it converts.
    if (std::sscanf(text, "%04u.%2u.%2u.", &y, &m, &d) != 3) return 0;
    return DateToDays(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

std::string UUniverse::FormatSaveDate(double days) {
    int y, m, d;
    // Only the whole day is written: 31.5 becomes "2112.02.01.", which ParseSaveDate turns back
    // into 31.
    DaysToDate(days, &y, &m, &d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04u.%02u.%02u.", static_cast<unsigned>(y), static_cast<unsigned>(m),
                  static_cast<unsigned>(d));
    return buf;
}

std::string UUniverse::FormatGameDate(double days, int language) {
    int y, m, d;
    DaysToDate(days, &y, &m, &d);
    char buf[48];
    // Day 31 reads "2112.02.01." for language index 2 and "01/02/2112", day first, for the others.
    if (language == 2)
        std::snprintf(buf, sizeof buf, "%d.%02u.%02u.", y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    else
        std::snprintf(buf, sizeof buf, "%02u/%02u/%d", static_cast<unsigned>(d), static_cast<unsigned>(m), y);
    return buf;
}

float UUniverse::SetTimeSpeed(int m) {
    QASSERT_AT(0 <= m && m < 4, "0 <= m && m < 4", "uuniverse.cpp", 0);
    // The mode and its factor are set together and must stay in step, because AdvanceTime looks
    // only at the factor. The assertion keeps the mode inside the four entries of kSpeedTable.
    Cal.speedMode = m;
    return Cal.speedFactor = kSpeedTable[m];
}

float UUniverse::SetSavedTimeSpeed(int m) {
    QASSERT_AT(0 <= m && m < 4, "0 <= m && m < 4", "uuniverse.cpp", 0);
    // The saved speed leaves the date alone; AdvanceTime uses it just while the main factor is 0.
    Cal.savedSpeedMode = m;
    return Cal.savedSpeedFactor = kSpeedTable[m];
}

void UUniverse::AdvanceTime(float dt) {
    // With the date stopped, positionTime alone runs on at the saved speed. Once the date runs
    // again, SetDate pulls positionTime back to globalTime. In mode 2, a dt of 4.8 moves day 10 to
    // 10.5, as 5/48 * 4.8 is 0.5.
    if (Cal.speedFactor == 0.0f) Cal.positionTime += Cal.savedSpeedFactor * dt;
    else SetDate(Cal.globalTime + static_cast<double>(Cal.speedFactor * dt));
    UpdateTree();
}

void UUniverse::SetPositionTime(double t) {
    // The largest float is a signal, not a time: it returns positionTime to the current date. The
    // comparison can be exact because a float converts to double without loss. The date itself
    // does not change.
    Cal.positionTime = t == static_cast<double>(std::numeric_limits<float>::max()) ? Cal.globalTime : t;
    UpdateTree();
}

int UUniverse::DistanceBand(float distance) const {
    // Takes the first band whose limit is not below the distance, so a limit belongs to its own
    // band and the limits must rise with the number. With limits 10 and 30, distance 10 is in band
    // 1 and 10.5 in band 2. Anything beyond the last limit counts as band 5.
    for (int n = 1; n <= 5; ++n)
        if (RangeBands[n].limit >= distance) return n;
    return 5;
}
