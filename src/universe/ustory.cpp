// Story progress: episodes, missions and the events they raise, the story
// state machine, the mission log with its statistics, the diary's read/new
// state and the "STORY" block of the save game.
#include "universe/ustory.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "platform/hooks.h"
#include "script/ruleset.h"
#include "script/scriptfiles.h"
#include "script/vars.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// Holds a copy of the registered hooks. Any hook can be null, so the story tests each one before
// calling it, and sends the yes/no queries through Ask.
UStoryShell g_shell;
// Not owned: the fleet belongs to the universe tree and can be deleted with it, leaving this
// pointer stale. Read it through PlayersFleet(), which first checks that the fleet is still in the
// tree.
UFleet* g_playersFleet = nullptr;

HOOK_PROBE("UStoryShell.WaitFrame", g_shell.WaitFrame);

// A shell hook nobody registered: the universe tests' fallback. In zerith
// InstallWorldViewHooks (world view), InstallSaveHooks (game object) and
// InstallOrderRegistry (orders) register every hook the story calls.
void NotBuilt(const char* what) { LogPrint("%s: not built yet", what); }

// A query without a hook counts as "no". With no hooks registered a movie is over at once and no
// briefing is ever active, so Tick goes from state 2 straight into the mission.
bool Ask(bool (*query)()) { return query && query(); }

// Fires an event at the story rules with at most one named argument and returns the rules' answer.
// Without a universe or rules the answer is 0, which the two ship configuration checks pass on as
// their result.
float Raise(const char* name, const char* arg = nullptr, float value = 0) {
    if (!Universe || !Universe->Story.Rules) return 0;
    VarTree args;
    if (arg) args.SetVar(arg, value);
    return cRuleSet::FireEvent(Universe->Story.Rules, &args, name);
}

// Mirrors a story number into the script pool U, where rules can read it. Code that changes
// ActEpisode or ActMission during play has to call this too, or scripts keep seeing the old
// number.
void SetU(const char* name, float v) {
    if (Vars* u = PoolFromSlot(kPoolSlotU)) u->SetVar(name, v);
}

double GameTime() { return Universe ? Universe->Cal.globalTime : 0; }

// Null becomes id 0, which ReadObjectRef turns back into null on loading.
uint32_t StoryIdOf(UEntity* e) { return e ? e->GetID() : 0; }

// ---- byte images

void PutStoryI32(uint8_t* b, int32_t v) {
    // Shifting an unsigned copy gives the same low-byte-first order on every platform and keeps
    // the bit pattern of negative values: -2 is stored as FE FF FF FF.
    const uint32_t u = static_cast<uint32_t>(v);
    b[0] = static_cast<uint8_t>(u);
    b[1] = static_cast<uint8_t>(u >> 8);
    b[2] = static_cast<uint8_t>(u >> 16);
    b[3] = static_cast<uint8_t>(u >> 24);
}

// Reverses PutStoryI32. Each byte is widened to unsigned before the shift, because a byte of 0x80
// or more shifted by 24 as a signed int would run into the sign bit.
int32_t GetI32(const uint8_t* b) {
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// Text fields: up to 51 characters and a zero; the rest of the field zero.
void PutText(uint8_t* b, const char* text) {
    // The length stops one short of the field, so the last byte stays zero even for a name that is
    // too long. The clearing before the copy keeps leftover buffer contents out of the save.
    size_t n = strnlen(text, kSummaryNameBytes - 1);
    std::memset(b, 0, kSummaryNameBytes);
    std::memcpy(b, text, n);
}

// The bytes may come from a save and need not contain a zero, so the search for the end is
// bounded. A field filled to the last byte loses that byte and still gives a terminated string.
void GetStoryText(const uint8_t* b, char* out) {
    std::memset(out, 0, kSummaryNameBytes);
    size_t n = strnlen(reinterpret_cast<const char*>(b), kSummaryNameBytes - 1);
    std::memcpy(out, b, n);
}

// A captain takes 60 bytes: the name at 0, the face at 52 and the rank at 56. Records that place a
// value behind a captain rely on this size.
void PutCaptain(uint8_t* b, const CaptainSummary& c) {
    PutText(b, c.Name);
    PutStoryI32(b + 52, c.Face);
    PutStoryI32(b + 56, c.Rank);
}

void GetCaptain(const uint8_t* b, CaptainSummary* c) {
    GetStoryText(b, c->Name);
    c->Face = GetI32(b + 52);
    c->Rank = GetI32(b + 56);
}

// A ship takes 116 bytes: the name at 0, the class at 52 and the 60-byte captain at 56. The
// offsets after a ship in the record encoders follow from this, for example 4 + 116 = 120 for the
// crew of a lost ship.
void PutShip(uint8_t* b, const ShipSummary& s) {
    PutText(b, s.Name);
    PutStoryI32(b + 52, s.ClassID);
    PutCaptain(b + 56, s.Captain);
}

void GetShip(const uint8_t* b, ShipSummary* s) {
    GetStoryText(b, s->Name);
    s->ClassID = GetI32(b + 52);
    GetCaptain(b + 56, &s->Captain);
}

// Cuts the name to fit the field; the clearing supplies the terminating zero. The target must be a
// full kSummaryNameBytes long.
void CopyName(char* out, const std::string& name) {
    std::memset(out, 0, kSummaryNameBytes);
    std::memcpy(out, name.data(), std::min(name.size(), static_cast<size_t>(kSummaryNameBytes - 1)));
}

// ---- save block helpers

// An object id of the save ("0x%08X"); 0 gives none.
UEntity* ReadObjectRef(CVReader* r) {
    // The id is looked up among the objects that exist now, so the universe's objects must be
    // loaded before the story block that refers to them. The lines after each InputError rely on
    // that call not returning, since they use the pointer just tested.
    const uint32_t id = static_cast<uint32_t>(r->ReadInteger());
    if (!id) return nullptr;
    Vars* v = Vars::FromID(IdToFloat(id));
    if (!v) r->InputError("Object not found");
    UEntity* e = v->GetUniverseObject();
    if (!e) r->InputError("Not a universe object");
    return e;
}

double ReadDate(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    r->ReadString(tok);
    unsigned y = 0, m = 0, d = 0;
    // sscanf returns the number of fields it converted, so a text with fewer than three numbers is
    // refused. Month and day are checked before DateToDays sees them.
    if (std::sscanf(tok, "%04u.%2u.%2u.", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31 || y > 99999)
        r->InputError("Invalid date");
    return UUniverse::DateToDays(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

// "{", hexadecimal bytes, "}": the first `size` bytes go to `out` (the rest
// stays zero), bytes past it are read and dropped.
void ReadImage(CVReader* r, uint8_t* out, uint32_t size) {
    // Clearing first means an image shorter than the record decodes with zeros in its missing
    // fields instead of whatever the buffer held before.
    std::memset(out, 0, size);
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (k != TOKEN_SYMBOL || tok[0] != '{') r->InputError("Not the expected symbol");
    // Only the closing brace ends the loop, not the size, so the reader stands behind the whole
    // block even when the image is longer than expected.
    for (uint32_t i = 0;; ++i) {
        k = r->NextToken(tok, true);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (std::strcmp(tok, "}") == 0) return;
        size_t n = std::strlen(tok);
        // One or two hex digits always fit a byte: "A7" gives 167, while "1A7" is refused. The
        // brace has to be tested before this, as it would fail here.
        if (n < 1 || n > 2 || std::strspn(tok, "0123456789abcdefABCDEF") != n) r->InputError("Invalid hex byte");
        if (i < size) out[i] = static_cast<uint8_t>(std::strtoul(tok, nullptr, 16));
    }
}

// Writes the name, the count and one line of hex per record; an empty list writes nothing and
// loads as empty. The EncodeRecord overload for the record type fills the image. One buffer of
// kLostShipBytes serves all record types, so a new record type must not need more than that.
template <typename Record>
bool WriteList(CVFile* f, const char* indent, const char* name, const std::vector<Record>& list, uint32_t size) {
    if (list.empty()) return true;
    bool ok = WriteUniverseText(f, "%s%s %u\n", indent, name, static_cast<unsigned>(list.size()));
    uint8_t image[kLostShipBytes];
    for (const Record& rec : list) {
        EncodeRecord(rec, image);
        // The &= does not short-circuit, so later records are still written after a failure and
        // the error is only carried along in the result.
        ok &= f->WriteHexBytes(image, size) && WriteUniverseText(f, "\n");
    }
    return ok;
}

// A count, then that many images; refused before any is read when the
// count is out of range (see kMaxStatisticsListRecords) or more than the
// log may still take.
template <typename Record>
void ReadList(CVReader* r, std::vector<Record>& list, uint32_t size, int32_t* recordsLeft) {
    // The budget is shared by the lists of all log entries in one story block. With 10 records
    // left, a list of 4 leaves 6, and a following list of 7 is refused. The count is read as
    // signed so that a negative one is caught too.
    const int32_t count = r->ReadInteger();
    if (count < 0 || count > kMaxStatisticsListRecords || count > *recordsLeft) r->InputError("Value out of range");
    *recordsLeft -= count;
    uint8_t image[kLostShipBytes];
    for (int32_t i = 0; i < count; ++i) {
        ReadImage(r, image, size);
        Record rec;
        DecodeRecord(image, &rec);
        // Records are appended, so a list keyword that appears twice extends the list instead of
        // replacing it.
        list.push_back(rec);
    }
}

// The two counters are written even when zero, the lists only when they hold something. Each
// keyword here must have its counterpart in ReadStatistics, which refuses words it does not know.
bool WriteStatistics(CVFile* f, const std::string& indent, const MissionStatistics& st) {
    const std::string in = indent + '\t';
    const char* s = in.c_str();
    bool ok = WriteUniverseText(f, "\n%s%s\n", indent.c_str(), "STATISTICS");
    ok &= WriteList(f, s, "LostShips", st.LostShips, kLostShipBytes);
    ok &= WriteList(f, s, "LostBoats", st.LostBoats, kLostBoatBytes);
    ok &= WriteList(f, s, "CrewLevelSteps", st.CrewLevelSteps, kCrewLevelStepBytes);
    ok &= WriteList(f, s, "RankSteps", st.RankSteps, kRankStepBytes);
    ok &= WriteList(f, s, "Medals", st.Medals, kMedalBytes);
    ok &= WriteUniverseText(f, "%sFiredTorpedoes %u\n", s, st.FiredTorpedoes);
    ok &= WriteUniverseText(f, "%sFiredMissiles %u\n", s, st.FiredMissiles);
    ok &= WriteUniverseText(f, "%sEND\n", indent.c_str());
    return ok;
}

// Called once the STATISTICS keyword has been read, and reads up to the matching END. Keywords may
// come in any order, and one that is absent leaves its value as it was.
void ReadStatistics(CVReader* r, MissionStatistics* st, int32_t* recordsLeft) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_IDENTIFIER) r->InputError("Invalid keyword");
        if (KeyIs(tok, "END")) return;
        if (KeyIs(tok, "LostShips")) ReadList(r, st->LostShips, kLostShipBytes, recordsLeft);
        else if (KeyIs(tok, "LostBoats")) ReadList(r, st->LostBoats, kLostBoatBytes, recordsLeft);
        else if (KeyIs(tok, "CrewLevelSteps")) ReadList(r, st->CrewLevelSteps, kCrewLevelStepBytes, recordsLeft);
        else if (KeyIs(tok, "RankSteps")) ReadList(r, st->RankSteps, kRankStepBytes, recordsLeft);
        else if (KeyIs(tok, "Medals")) ReadList(r, st->Medals, kMedalBytes, recordsLeft);
        else if (KeyIs(tok, "FiredTorpedoes")) st->FiredTorpedoes = static_cast<uint32_t>(r->ReadInteger());
        else if (KeyIs(tok, "FiredMissiles")) st->FiredMissiles = static_cast<uint32_t>(r->ReadInteger());
        else r->InputError("Invalid keyword");
    }
}

}  // namespace

// ---------------------------------------------------------------- records

void EncodeRecord(const LostShipRecord& r, uint8_t* b) {
    // The bytes no field covers, 2 and 3, stay zero from this clearing. The fields reach up to
    // byte 127, so the target needs kLostShipBytes of room.
    std::memset(b, 0, kLostShipBytes);
    b[0] = r.Side;
    b[1] = r.Destroyed;
    PutShip(b + 4, r.Ship);
    PutStoryI32(b + 120, r.Crew);
    PutStoryI32(b + 124, r.EvacuatedCrew);
}

void DecodeRecord(const uint8_t* b, LostShipRecord* r) {
    r->Side = b[0];
    r->Destroyed = b[1];
    GetShip(b + 4, &r->Ship);
    r->Crew = GetI32(b + 120);
    r->EvacuatedCrew = GetI32(b + 124);
}

// Bytes 1 to 3 stay zero. The count goes through a signed cast that keeps its bits, and
// DecodeRecord casts it back, so large counts survive the round trip.
void EncodeRecord(const LostBoatRecord& r, uint8_t* b) {
    std::memset(b, 0, kLostBoatBytes);
    b[0] = r.Side;
    PutStoryI32(b + 4, r.ClassID);
    PutStoryI32(b + 8, static_cast<int32_t>(r.Count));
}

void DecodeRecord(const uint8_t* b, LostBoatRecord* r) {
    r->Side = b[0];
    r->ClassID = GetI32(b + 4);
    r->Count = static_cast<uint32_t>(GetI32(b + 8));
}

// The ship comes first and takes 116 bytes, which puts the new level at 116.
void EncodeRecord(const CrewLevelStep& r, uint8_t* b) {
    std::memset(b, 0, kCrewLevelStepBytes);
    PutShip(b, r.Ship);
    PutStoryI32(b + 116, r.NewCrewLevel);
}

void DecodeRecord(const uint8_t* b, CrewLevelStep* r) {
    GetShip(b, &r->Ship);
    r->NewCrewLevel = GetI32(b + 116);
}

// Has the same layout as a medal record, a captain and then one number at 60. The bytes do not
// tell the two apart; only the list they are stored under does.
void EncodeRecord(const RankStep& r, uint8_t* b) {
    std::memset(b, 0, kRankStepBytes);
    PutCaptain(b, r.Captain);
    PutStoryI32(b + 60, r.NewRank);
}

void DecodeRecord(const uint8_t* b, RankStep* r) {
    GetCaptain(b, &r->Captain);
    r->NewRank = GetI32(b + 60);
}

void EncodeRecord(const MedalRecord& r, uint8_t* b) {
    std::memset(b, 0, kMedalBytes);
    PutCaptain(b, r.Captain);
    PutStoryI32(b + 60, static_cast<int32_t>(r.Medal));
}

void DecodeRecord(const uint8_t* b, MedalRecord* r) {
    GetCaptain(b, &r->Captain);
    r->Medal = static_cast<uint32_t>(GetI32(b + 60));
}

// Copies the captain's data instead of pointing to him, so the log stays valid after the captain
// is gone. The summary is reset first, so a null captain leaves the defaults and nothing from an
// earlier use.
void FillCaptainSummary(CaptainSummary* summary, UNPC* captain) {
    *summary = CaptainSummary{};
    if (!captain) return;
    CopyName(summary->Name, captain->GetName());
    summary->Face = captain->Face;
    summary->Rank = captain->Rank;
}

// Like the captain's summary this is a snapshot. A null ship leaves the defaults, a ship without a
// class gets class 0, and a ship without a captain gets an empty captain summary.
void FillShipSummary(ShipSummary* summary, UShip* ship) {
    *summary = ShipSummary{};
    if (!ship) return;
    CopyName(summary->Name, ship->GetName());
    summary->ClassID = ship->Class ? ship->Class->ID : 0;
    FillCaptainSummary(&summary->Captain, ship->Captain);
}

// ---------------------------------------------------------------- shell

void SetStoryShell(const UStoryShell& shell) { g_shell = shell; }
const UStoryShell& StoryShell() { return g_shell; }

// Created on first use and kept until the program ends. InitStoryProgress assigns a fresh story
// into this same object, so a reference to it stays usable across loads while its contents are
// replaced.
UStory& Story() {
    static UStory story;
    return story;
}

// ---------------------------------------------------------------- episodes and missions

void UStory::StartEpisode(int episode) {
    // The old episode ends first, so its EpisodeEnd event runs while ActEpisode still has the old
    // number.
    EndEpisode();
    LogPrint("########## starting episode %u", static_cast<unsigned>(episode));
    // The member and its script copy are set before EpisodeStart is raised, so that rules handling
    // the event see the new episode.
    ActEpisode = episode;
    SetU("ActEpisode", static_cast<float>(episode));
    Raise("EpisodeStart");
}

void UStory::EndEpisode() {
    // Episode 0 means none is running, so a second call raises no second EpisodeEnd.
    if (!ActEpisode) return;
    LogPrint("########## ending episode %u", static_cast<unsigned>(ActEpisode));
    // Raised before the number is cleared, so rules can still read which episode is ending.
    Raise("EpisodeEnd");
    ActEpisode = 0;
    SetU("ActEpisode", 0);
}

void UStory::StartMission(int episode, int mission, bool force, bool playMovie) {
    if (g_shell.WaitFrame) g_shell.WaitFrame();
    QASSERT_AT(!Ask(g_shell.BattleRunning), "!gvSpace->tScene", "ustory.cpp", 0);
    // Without force, asking for the mission that already runs does nothing. A restart therefore
    // has to pass force.
    if (!force && episode == ActEpisode && mission == ActMission) return;
    // The mission ends before its episode. Going from 1/3 to 2/1 raises MissionEnd, EpisodeEnd,
    // EpisodeStart and MissionStart in that order; going from 1/3 to 1/4 raises only the two
    // mission events.
    EndMission();
    if (episode != ActEpisode) StartEpisode(episode);
    LogPrint("########## starting mission %u/%u", static_cast<unsigned>(episode), static_cast<unsigned>(mission));
    ActMission = mission;
    // Cleared before MissionStart is raised, so a successor that the rules choose in that event is
    // kept.
    NextEpisode = NextMission = 0;
    InteractiveBriefingDone = false;
    // The entry must exist before the events run, because AppendRecordImage adds to the last one.
    // Its Mission stays null until RecordMission fills it in.
    LogEntries.emplace_back();
    SetU("ActMission", static_cast<float>(mission));
    Raise("MissionStart");
    // The movie call sets the story state to 2, from which Tick goes on to the briefings. Without
    // the movie the state is left as it was.
    if (playMovie) PlayMissionMovie(true);
}

void UStory::EndMission() {
    // Mission 0 means none is running, so repeated calls raise MissionEnd once. As with episodes,
    // the event comes before the number is cleared.
    if (!ActMission) return;
    LogPrint("########## ending mission %u/%u", static_cast<unsigned>(ActEpisode), static_cast<unsigned>(ActMission));
    Raise("MissionEnd");
    ActMission = 0;
    SetU("ActMission", 0);
}

void UStory::PlayMissionMovie(bool firstTime) {
    // The event gives the rules the chance to start a movie; Tick then waits for it to finish.
    // State 2 goes on to the briefings, while state 1, a replay, returns to idle. If no movie
    // starts, the next Tick moves on at once.
    Raise(firstTime ? "MissionPlayMovie" : "MissionReplayMovie");
    State = firstTime ? 2 : 1;
}

void UStory::EnterMission() {
    // Set before the event, so the rules already find the story in the mission state.
    State = 5;
    Raise("MissionEnter");
}

// Enters a mission by index through the shell hook, without raising MissionStart or MissionEnter.
// It still adds a log entry, so that records made during the mission do not land in the previous
// one's.
void UStory::EnterMissionDirect(int index) {
    EndEpisode();
    LogEntries.emplace_back();
    State = 5;
    if (g_shell.EnterUniverseMission) g_shell.EnterUniverseMission(index);
    else NotBuilt("world view: entering a universe mission");
}

void UStory::QuitMission() {
    // A mission that was not won returns to idle with no automatic save and no MissionQuit event.
    if (!MissionSucceeded) {
        State = 0;
        return;
    }
    // The save is named after the mission to come: with 1/4 next it is "__auto_14". RestartMission
    // builds the same name from the current mission, so the two formats must stay equal. It is
    // written while MissionSucceeded and the next mission are still set, which lets StartNextIfWon
    // start that mission once the save is loaded.
    if (NextMission) {
        char name[64];
        std::snprintf(name, sizeof name, "__auto_%u%u", static_cast<unsigned>(NextEpisode),
                      static_cast<unsigned>(NextMission));
        // The save is titled with the next mission's title.
        std::string title;
        for (UMission* m : Missions)
            if (m && m->StoryEpisode == NextEpisode && m->StoryMission == NextMission) {
                title = m->Title;
                break;
            }
        if (!g_shell.AutoSave) NotBuilt("game shell: automatic save");
        else if (!g_shell.AutoSave(name, title.c_str())) LogPrint("automatic save \"%s\" failed", name);
    }
    Raise("MissionQuit", "success", 1);
    // State 6 lets a closing movie finish before Tick calls Continue; without a movie the story is
    // idle at once.
    State = Ask(g_shell.MoviePlaying) ? 6 : 0;
}

void UStory::Continue() {
    // Looking at the diary moves the "new" limit to the present, so only entries dated later are
    // marked new from here on.
    if (DiaryViewed) {
        DiaryViewed = false;
        DiaryNewAfter = GameTime();
    }
    ResumeAfterLoad();
}

bool UStory::StartNextIfWon() {
    // A next mission of 0 means the rules named none. The start below is forced, so a successor
    // equal to the running mission starts over instead of being ignored.
    if (!MissionSucceeded || !NextMission) return false;
    const int episode = NextEpisode, mission = NextMission;
    StartMission(episode, mission, true, true);
    return true;
}

void UStory::ResumeAfterLoad() {
    // Also the normal way on after a mission, through Continue. The shell is told that there is no
    // next mission only if none was started here.
    if (StartNextIfWon()) return;
    if (g_shell.NoNextMission) g_shell.NoNextMission();
    else NotBuilt("world view: no next mission");
}

void UStory::RestartMission() {
    // Automatic saves are made when the mission before is won, so the first mission has none and
    // is rebuilt from the initial state instead. For every other mission, loading the save is all
    // that happens here.
    if (!(ActEpisode == 1 && ActMission == 1)) {
        char name[64];
        std::snprintf(name, sizeof name, "__auto_%u%u", static_cast<unsigned>(ActEpisode),
                      static_cast<unsigned>(ActMission));
        if (!g_shell.LoadGame) NotBuilt("game shell: loading a save");
        else if (!g_shell.LoadGame(name)) LogPrint("cannot load the save \"%s\"", name);
        return;
    }
    // The initial state must be back before the mission starts, or its start events would work on
    // the old one. The start is forced because 1/1 can still count as the running mission.
    if (g_shell.RestartFromInitial) g_shell.RestartFromInitial();
    else NotBuilt("game shell: start-of-game state");
    StartMission(1, 1, true, true);
}

// ---------------------------------------------------------------- briefings and tick

void UStory::PlayBriefing(int index) { Raise("MissionPlayBriefing", "index", static_cast<float>(index)); }

void UStory::PlayBriefings(int firstIndex) {
    // State 4 is entered only if the rules really started a briefing. Otherwise the state stays as
    // it is and the caller decides what follows; Tick then enters the mission.
    ActBriefing = firstIndex;
    PlayBriefing(firstIndex);
    if (Ask(g_shell.BriefingActive)) State = 4;
}

void UStory::Tick() {
    // Takes one step per call. A first showing runs 2 (movie), 4 (briefing playing), then 3
    // (waiting for the display) and back to 4 for each further index, and ends in 0 when an index
    // starts no briefing. With no briefing at all it goes from 2 to 5.
    switch (State) {
    case 1:
        if (!Ask(g_shell.MoviePlaying)) State = 0;
        break;
    case 2:
        if (Ask(g_shell.MoviePlaying)) break;
        PlayBriefings(0);
        // No briefing started for index 0, so there is nothing to wait for and the mission is
        // entered directly.
        if (!Ask(g_shell.BriefingActive)) EnterMission();
        break;
    case 3:
        if (Ask(g_shell.BriefingDisplayBusy)) break;
        // Moves to the next index and asks the rules for it. An index that starts no briefing
        // marks the end of the series, so briefings have to be numbered from 0 without gaps.
        State = 4;
        ++ActBriefing;
        PlayBriefing(ActBriefing);
        if (!Ask(g_shell.BriefingActive)) {
            State = 0;
            ActBriefing = 0;
            // Raised once per mission: StartMission clears the flag, and replaying the briefings
            // later does not raise the event again. The flag is set before the event, so a handler
            // that leads back here cannot repeat it.
            if (!InteractiveBriefingDone) {
                InteractiveBriefingDone = true;
                Raise("MissionInteractiveBriefing", "index", 1);
            }
        } else if (Ask(g_shell.SkipRequested)) {
            // While a skip is requested, each following briefing is still started and then ended
            // at once. Its event therefore runs, and the index still reaches the end of the
            // series.
            if (g_shell.EndBriefing) g_shell.EndBriefing(true);
            else NotBuilt("world view: ending a briefing");
        }
        break;
    case 4:
        if (Ask(g_shell.BriefingActive)) break;
        // The index is that of the coming briefing, since ActBriefing is stepped only in state 3:
        // after briefing 0 the event carries 1. It is left out while the player skips.
        if (!Ask(g_shell.SkipRequested)) Raise("MissionBeforeBriefing", "index", static_cast<float>(ActBriefing + 1));
        State = 3;
        break;
    case 6:
        if (!Ask(g_shell.MoviePlaying)) Continue();
        break;
    default:  // 0 idle, 5 in the mission
        break;
    }
}

int UStory::ConfirmShipConfig(UShip* ship) {
    // The rules' number is cut to an integer. ShipConfigWarning turns such a result into a
    // message.
    return static_cast<int>(Raise("ConfirmShipConfig", "ship", Vars::IdOrZero(ship)));
}

int UStory::AfterConfirmShipConfig(UShip* ship) {
    return static_cast<int>(Raise("AfterConfirmShipConfig", "ship", Vars::IdOrZero(ship)));
}

std::string UStory::ShipConfigWarning(int result) {
    char key[48];
    // The number is padded to three digits to match the text keys: result 7 looks up
    // "fltcap_warn_custom_007".
    std::snprintf(key, sizeof key, "fltcap_warn_custom_%03u", static_cast<unsigned>(result));
    return UniverseText(key);
}

// ---------------------------------------------------------------- log

void UStory::RecordMission(StoryLogEntry* entry) {
    // The leading :: selects the global mission object; without it the name would mean this
    // class's mission number. Call this while the battle still runs, as the second check demands.
    QASSERT_AT(::ActMission, "Universe->ActMission", "ustory.cpp", 0);
    QASSERT_AT(Ask(g_shell.BattleRunning), "gvSpace->tScene", "ustory.cpp", 0);
    entry->Mission = ::ActMission;
    entry->GameTime = GameTime();
    entry->MissionSucceeded = MissionSucceeded;
}

// Use the pointer at once: adding or dropping log entries can invalidate it.
StoryLogEntry* UStory::LastLogEntry() { return LogEntries.empty() ? nullptr : &LogEntries.back(); }

namespace {

template <typename Record>
void AppendImage(std::vector<Record>& list, uint32_t recordSize, const uint8_t* bytes, size_t size) {
    // A buffer shorter than the record is filled up with zeros and a longer one is cut, so
    // DecodeRecord always reads a complete image.
    uint8_t image[kLostShipBytes] = {};
    std::memcpy(image, bytes, std::min(size, static_cast<size_t>(recordSize)));
    Record r;
    DecodeRecord(image, &r);
    list.push_back(r);
}

}  // namespace

bool UStory::AppendRecordImage(StoryRecordList list, const uint8_t* bytes, size_t size) {
    // Records go to the newest log entry. Without one, or without bytes, nothing is stored and the
    // caller gets false.
    StoryLogEntry* e = LastLogEntry();
    if (!e || !bytes) return false;
    MissionStatistics& st = e->Statistics;
    switch (list) {
    case StoryRecordList::LostShips: AppendImage(st.LostShips, kLostShipBytes, bytes, size); break;
    case StoryRecordList::LostBoats: AppendImage(st.LostBoats, kLostBoatBytes, bytes, size); break;
    case StoryRecordList::CrewLevelSteps: AppendImage(st.CrewLevelSteps, kCrewLevelStepBytes, bytes, size); break;
    case StoryRecordList::RankSteps: AppendImage(st.RankSteps, kRankStepBytes, bytes, size); break;
    case StoryRecordList::Medals: AppendImage(st.Medals, kMedalBytes, bytes, size); break;
    }
    return true;
}

void UStory::DropEmptyLogEntries() {
    // An entry without a mission was opened by StartMission or EnterMissionDirect but never filled
    // in by RecordMission, or was loaded without a Mission line.
    std::erase_if(LogEntries, [](const StoryLogEntry& e) { return e.Mission == nullptr; });
}

// ---------------------------------------------------------------- diary

DiaryEntry* UStory::FindDiaryEntry(const char* name) {
    // Names match without regard to case. The result points into the universe's diary, so it can
    // be passed on to TextsOf.
    if (!Universe) return nullptr;
    for (DiaryEntry& e : Universe->Story.Diary)
        if (strcasecmp(e.Name.c_str(), name) == 0) return &e;
    return nullptr;
}

// The comparison is strict: with a limit of 100.5 an entry dated 100.5 is old and one dated 101 is
// new.
bool UStory::IsDiaryEntryNew(const DiaryEntry& entry) const { return entry.From > DiaryNewAfter; }

const DiaryTexts* UStory::TextsOf(const DiaryEntry& entry) const {
    if (!Universe) return nullptr;
    const std::vector<DiaryEntry>& diary = Universe->Story.Diary;
    // The texts are found by position, so the entry must be the element in the universe's diary
    // itself; a copy lies outside the array and gives null. The text table has to be rebuilt
    // whenever the diary's order or size changes.
    if (diary.empty() || &entry < diary.data() || &entry >= diary.data() + diary.size()) return nullptr;
    const size_t i = static_cast<size_t>(&entry - diary.data());
    return i < DiaryTextTable.size() ? &DiaryTextTable[i] : nullptr;
}

void UStory::LookUpDiaryTexts() {
    // Adds exactly one element per diary entry, even when no text is found, because TextsOf uses
    // the same index for both lists. For an entry "abc" the keys are "t-abc", "-abc" and "abc". A
    // missing title is marked by HasTitle; the other two fall back to the entry's name.
    DiaryTextTable.clear();
    if (!Universe) return;
    for (const DiaryEntry& e : Universe->Story.Diary) {
        DiaryTexts t;
        const std::string title = "t-" + e.Name;
        if (const char* text = UniverseFindText(title.c_str())) {
            t.HasTitle = true;
            t.Title = text;
        }
        const char* dash = UniverseFindText(("-" + e.Name).c_str());
        const char* name = UniverseFindText(e.Name.c_str());
        t.Dash = dash ? dash : e.Name;
        t.Name = name ? name : e.Name;
        DiaryTextTable.push_back(std::move(t));
    }
}

// ---------------------------------------------------------------- save block

bool UStory::Save(CVFile* f, const std::string& indent) {
    if (!Universe) return false;
    const std::string in = indent + '\t';
    const char* s = in.c_str();
    bool ok = WriteUniverseText(f, "\n%s%s\n", indent.c_str(), "STORY");
    ok &= WriteUniverseText(f, "%sDepot 0x%08X\n", s, StoryIdOf(Universe->Story.Depot));
    ok &= WriteUniverseText(f, "%sPlayersFleet 0x%08X\n", s, StoryIdOf(PlayersFleet()));
    ok &= WriteUniverseText(f, "%sDifficultyLevel %u\n", s, static_cast<unsigned>(DifficultyLevel));
    ok &= WriteUniverseText(f, "%sDate \"%s\"\n", s, UUniverse::FormatSaveDate(GameTime()).c_str());
    ok &= WriteUniverseText(f, "%sState %u\n", s, static_cast<unsigned>(State));
    ok &= WriteUniverseText(f, "%sActMission %u %u\n", s, static_cast<unsigned>(ActEpisode),
                            static_cast<unsigned>(ActMission));
    ok &= WriteUniverseText(f, "%sActBriefing %u\n", s, static_cast<unsigned>(ActBriefing));
    ok &= WriteUniverseText(f, "%sMissionSucceeded %u\n", s, MissionSucceeded ? 1u : 0u);
    ok &= WriteUniverseText(f, "%sNextMission %u %u\n", s, static_cast<unsigned>(NextEpisode),
                            static_cast<unsigned>(NextMission));
    // The stock is an open list of numbers closed by a semicolon.
    ok &= WriteUniverseText(f, "%sDevTypeStock ", s);
    for (int32_t n : DevTypeStock) ok &= WriteUniverseText(f, "%d ", n);
    ok &= WriteUniverseText(f, ";\n");
    ok &= WriteUniverseText(f, "%sDiaryViewed %u\n", s, DiaryViewed ? 1u : 0u);
    ok &= WriteUniverseText(f, "%sDiaryNewAfter \"%s\"\n", s,
                            UUniverse::FormatSaveDate(DiaryNewAfter).c_str());
    // Only entries that are disabled or read get a line. Load enables the whole diary before it
    // reads, so an entry without a DiaryDisabled line comes back enabled.
    for (const DiaryEntry& e : Universe->Story.Diary) {
        if (!e.Enabled) ok &= WriteUniverseText(f, "%sDiaryDisabled \"%s\"\n", s, e.Name.c_str());
        if (e.Read) ok &= WriteUniverseText(f, "%sDiaryRead \"%s\"\n", s, e.Name.c_str());
    }
    if (g_shell.HiddenOrders)
        for (const std::string& order : g_shell.HiddenOrders())
            ok &= WriteUniverseText(f, "%sHideCommand \"%s\"\n", s, order.c_str());
    {
        // The script pool and the rule set write their own blocks through this adapter onto the
        // same file; its failures join the result through Ok.
        CVFileScriptWriter w(*f);
        if (Vars* u = PoolFromSlot(kPoolSlotU)) u->SaveBlock(w, in, "VARS");
        if (Universe->Story.Rules) Universe->Story.Rules->SaveState(w, in, "RULESET");
        ok &= w.Ok();
    }
    const std::string in2 = in + '\t';
    for (const StoryLogEntry& e : LogEntries) {
        ok &= WriteUniverseText(f, "\n%s%s\n", s, "LOGENTRY");
        // Left out for an entry that has no mission yet; the reader then leaves the mission null.
        if (e.Mission) ok &= WriteUniverseText(f, "%sMission %u\n", in2.c_str(),
                                               static_cast<unsigned>(e.Mission->ID));
        ok &= WriteUniverseText(f, "%sGameTime %lG\n", in2.c_str(), e.GameTime);
        ok &= WriteUniverseText(f, "%sMissionSucceeded %u\n", in2.c_str(), e.MissionSucceeded ? 1u : 0u);
        ok &= WriteStatistics(f, in2, e.Statistics);
        ok &= WriteUniverseText(f, "%sEND\n", s);
    }
    ok &= WriteUniverseText(f, "%sEND\n", indent.c_str());
    return ok && !f->Failed();
}

void UStory::ReadLogEntry(CVReader* r, int32_t* recordsLeft) {
    // The entry is built here and added to the log only after its END, so the log never holds a
    // half-read one.
    StoryLogEntry entry;
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_IDENTIFIER) r->InputError("Invalid keyword");
        if (KeyIs(tok, "END")) break;
        if (KeyIs(tok, "Mission")) {
            const int32_t id = r->ReadInteger();
            // The range is tested before the table is indexed, and an empty slot is refused as
            // well. The missions must therefore be loaded before the story block.
            if (id < 1 || id >= kMissionCount || !Missions[id]) r->InputError("Invalid mission ID");
            entry.Mission = Missions[id];
        } else if (KeyIs(tok, "GameTime")) {
            entry.GameTime = r->ReadFloat();
        } else if (KeyIs(tok, "MissionSucceeded")) {
            entry.MissionSucceeded = r->ReadInteger() != 0;
        } else if (KeyIs(tok, "STATISTICS")) {
            ReadStatistics(r, &entry.Statistics, recordsLeft);
        } else {
            r->InputError("Invalid keyword");
        }
    }
    LogEntries.push_back(std::move(entry));
}

void UStory::Load(CVReader* r) {
    // Called after the STORY keyword and reads up to the matching END. The log is rebuilt from the
    // block. Keywords may come in any order, and most values without a line keep what they had.
    LogEntries.clear();
    int32_t recordsLeft = kMaxStatisticsRecords;
    if (Universe)
        for (DiaryEntry& e : Universe->Story.Diary) e.Enabled = true;
    // Hidden orders are saved as exceptions, so all must be visible before the HideCommand lines
    // are applied; otherwise orders hidden in the previous game would stay hidden.
    if (g_shell.ShowAllOrders) g_shell.ShowAllOrders();
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_IDENTIFIER) r->InputError("Invalid keyword");
        if (KeyIs(tok, "END")) return;
        if (KeyIs(tok, "Depot")) {
            UEntity* depot = ReadObjectRef(r);
            if (Universe) Universe->Story.Depot = depot;
        } else if (KeyIs(tok, "PlayersFleet")) {
            UEntity* e = ReadObjectRef(r);
            // The kind is checked because the cast below does not check anything itself. Id 0
            // passes and leaves the player without a fleet.
            if (e && !e->IsKindOf(kUFleet)) r->InputError("Not the expected object type");
            g_playersFleet = static_cast<UFleet*>(e);
        } else if (KeyIs(tok, "DifficultyLevel")) {
            // The level indexes per-level tables: only 1..3 are taken.
            DifficultyLevel = ReadIntIn(r, 1, 3, "Invalid difficulty level");
            // The option file is written when the level changes the option:
            // loading a save at the level already chosen leaves it as it is
            // (and spares every load a synchronised file write).
            if (Options::Block.Misc.DifficultyLevel != static_cast<uint32_t>(DifficultyLevel)) {
                Options::Block.Misc.DifficultyLevel = static_cast<uint32_t>(DifficultyLevel);
                if (!Options::Save(false, false, true, false))
                    LogPrint("cannot write the \"Misc\" option file");
            }
        } else if (KeyIs(tok, "Date")) {
            const double days = ReadDate(r);
            if (Universe) Universe->SetDate(days);
        } else if (KeyIs(tok, "State")) {
            // The values 0 to 6 are the states Tick knows; any other would leave the story stuck
            // in its default case.
            State = ReadIntIn(r, 0, 6, "Invalid story state");
        } else if (KeyIs(tok, "ActMission")) {
            ActEpisode = r->ReadInteger();
            ActMission = r->ReadInteger();
        } else if (KeyIs(tok, "ActBriefing")) {
            // A briefing index; the tick steps it on by one.
            ActBriefing = ReadIntIn(r, 0, INT32_MAX - 1, "Value out of range");
        } else if (KeyIs(tok, "MissionSucceeded")) {
            MissionSucceeded = r->ReadInteger() != 0;
        } else if (KeyIs(tok, "NextMission")) {
            NextEpisode = r->ReadInteger();
            NextMission = r->ReadInteger();
        } else if (KeyIs(tok, "DevTypeStock")) {
            int32_t values[kDevTypeStockSize] = {};
            int32_t count = 0;
            // Read into a zeroed local array first, so a list shorter than the stock leaves the
            // remaining types at 0 instead of at their old counts.
            r->ReadIntList(values, &count, kDevTypeStockSize, 0, INT32_MAX);
            std::memcpy(DevTypeStock, values, sizeof DevTypeStock);
        } else if (KeyIs(tok, "DiaryViewed")) {
            DiaryViewed = r->ReadInteger() != 0;
        } else if (KeyIs(tok, "DiaryNewAfter")) {
            DiaryNewAfter = ReadDate(r);
        } else if (KeyIs(tok, "DiaryDisabled") || KeyIs(tok, "DiaryRead")) {
            const bool disable = KeyIs(tok, "DiaryDisabled");
            char name[TOKEN_BUFFER_SIZE];
            r->ReadString(name);
            DiaryEntry* e = FindDiaryEntry(name);
            // The diary must already be defined when the block is read, as entries are only marked
            // here, not created.
            if (!e) r->InputError("Diary entry not found");
            if (disable) e->Enabled = false;
            else e->Read = true;
        } else if (KeyIs(tok, "HideCommand")) {
            char name[TOKEN_BUFFER_SIZE];
            r->ReadString(name);
            if (!g_shell.HideOrder) NotBuilt("orders: hiding an order");
            // Without the hook the line cannot be applied, so loading is refused just as for an
            // unknown order.
            if (!g_shell.HideOrder || !g_shell.HideOrder(name)) r->InputError("Command not found");
        } else if (KeyIs(tok, "VARS")) {
            Vars* u = PoolFromSlot(kPoolSlotU);
            if (!u) r->InputError("Invalid keyword");
            CVReaderScript rs(r, false);
            u->Load(rs);
        } else if (KeyIs(tok, "RULESET")) {
            if (!Universe || !Universe->Story.Rules) r->InputError("Invalid keyword");
            CVReaderScript rs(r, false);
            Universe->Story.Rules->LoadState(rs);
        } else if (KeyIs(tok, "LOGENTRY")) {
            ReadLogEntry(r, &recordsLeft);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

// ---------------------------------------------------------------- load step

UFleet* PlayersFleet() {
    // The fleet belongs to the tree; a universe that was deleted took it.
    if (!Universe || !g_playersFleet) return nullptr;
    UFleet* f = g_playersFleet;
    // Searches the tree by address only. The stored pointer is never followed before it is found,
    // because it may belong to a fleet already deleted. Each call can walk the whole tree, so keep
    // the result when it is needed repeatedly.
    return Universe->FindFirst([f](UEntity* e) { return e == f; }, false) ? f : nullptr;
}

namespace {

// Promotions and medals of captains go to the running mission's log entry.
bool AppendCaptainRecord(CaptainLogList list, const uint8_t* bytes, size_t size) {
    const StoryRecordList to = list == CaptainLogList::Medals ? StoryRecordList::Medals : StoryRecordList::CrewLevelSteps;
    return Story().AppendRecordImage(to, bytes, size);
}

}  // namespace

UFleet* InitStoryProgress() {
    // Missions of an earlier universe go; this load reads its own.
    ClearMissions();
    UFleet* fleet = new UFleet;
    QASSERT_AT(fleet->Init(), "(PlayersFleet = new UFleet)->Init()", "ustory.cpp", 0);
    fleet->SetName("fleet_Player");
    // Earth is looked for only when no mod is active. With a mod, or when there is no Earth, the
    // fleet hangs directly under the universe and gets no orbit. Without a universe it has no
    // parent, and PlayersFleet() returns null.
    UEntity* earth = (Universe && Universe->ModName.empty()) ? Universe->FindByName("Earth") : nullptr;
    if (earth) {
        fleet->SetParent(earth, 0);
        fleet->PlaceOnDefaultOrbit();
    } else if (Universe) {
        fleet->SetParent(Universe, 0);
    }
    g_playersFleet = fleet;
    UStory& s = Story();
    // Resets the progress, the log and the diary texts in one go. The difficulty and the diary
    // texts must be set after this line, or it would wipe them.
    s = UStory{};
    // The option file is the user's: the story keeps one of the levels
    // 1..3, the only ones its save block reads back.
    const uint32_t level = Options::Block.Misc.DifficultyLevel;
    // Values outside the range go to the nearest level: 0 becomes 1 and 7 becomes 3.
    s.DifficultyLevel = level < 1 ? 1 : level > 3 ? 3 : static_cast<int32_t>(level);
    s.State = 0;
    s.LookUpDiaryTexts();
    // From here on, records that captains report reach the story's newest log entry.
    SetCaptainLogAppender(AppendCaptainRecord);
    return fleet;
}
