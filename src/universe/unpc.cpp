// Captains: the captain table, keywords, promotion, medals, the rank and
// crew-level names, the story log records and the script properties.
#include "universe/unpc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

UNPC* CaptainTable[kCaptainCount] = {};

std::string RankNames[kRankCount + 1];
std::string RankShortNames[kRankCount + 1];
std::string CrewLevelNames[kCrewLevelCount + 1];

namespace {

CaptainLogAppender g_logAppender = nullptr;
CaptainBattleHooks g_battleHooks;

bool InTable(int id) { return id >= 0 && id < kCaptainCount; }

void PutI32(uint8_t* at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The display name cut to leave room for the terminating zero.
void PutName(uint8_t* at, const char* name) {
    std::memset(at, 0, kLogNameSize);
    if (name) std::memcpy(at, name, std::min(std::strlen(name), kLogNameSize - 1));
}

void PutCaptainSummary(uint8_t* at, UNPC* c) {
    std::memset(at, 0, kCaptainSummarySize);
    if (!c) return;
    PutName(at, c->GetName());
    PutI32(at + kLogNameSize, c->Face);
    PutI32(at + kLogNameSize + 4, c->Rank);
}

void PutShipSummary(uint8_t* at, UShip* s) {
    std::memset(at, 0, kShipSummarySize);
    if (!s) return;
    PutName(at, s->GetName());
    PutI32(at + kLogNameSize, s->Class ? s->Class->ID : 0);
    PutCaptainSummary(at + kLogNameSize + 4, s->Captain);
}

// Without a story there is no log entry to take the record: it is dropped,
// as when the story has no entry yet. A loaded universe always has its
// story's log (UUniverse::InitStory registers it through InitStoryProgress).
void AppendToLog(CaptainLogList list, const uint8_t* bytes, size_t size) {
    if (g_logAppender) g_logAppender(list, bytes, size);
}

}  // namespace

// ---------------------------------------------------------------- hooks and records

void SetCaptainLogAppender(CaptainLogAppender appender) { g_logAppender = appender; }
void SetCaptainBattleHooks(const CaptainBattleHooks& hooks) { g_battleHooks = hooks; }

std::array<uint8_t, kCrewLevelStepSize> MakeCrewLevelStepRecord(UShip* ship, int crewLevel) {
    std::array<uint8_t, kCrewLevelStepSize> r{};
    PutShipSummary(r.data(), ship);
    PutI32(r.data() + kShipSummarySize, crewLevel);
    return r;
}

std::array<uint8_t, kMedalRecordSize> MakeMedalRecord(UNPC* captain, int medal) {
    std::array<uint8_t, kMedalRecordSize> r{};
    PutCaptainSummary(r.data(), captain);
    PutI32(r.data() + kCaptainSummarySize, medal);
    return r;
}

void LoadCaptainNames() {
    char key[32];
    for (int i = 1; i <= kRankCount; ++i) {
        std::snprintf(key, sizeof key, "rank_%d", i);
        RankNames[i] = UniverseText(key);
        std::snprintf(key, sizeof key, "-rank_%d", i);
        RankShortNames[i] = UniverseText(key);
    }
    for (int i = 1; i <= kCrewLevelCount; ++i) {
        std::snprintf(key, sizeof key, "crewlevel_%d", i);
        CrewLevelNames[i] = UniverseText(key);
    }
}

// ---------------------------------------------------------------- captain

UNPC::~UNPC() {
    UShip* ship = Ship();
    // The entity's own unlinking runs after this class is gone and would
    // leave the ship pointing at a deleted captain.
    if (ship && ship->Captain == this) ship->Captain = nullptr;
    if (InTable(ID) && CaptainTable[ID] == this) CaptainTable[ID] = nullptr;
    ID = -1;
    if (g_battleHooks.CaptainGone) g_battleHooks.CaptainGone(this, ship);
}

bool UNPC::Init() {
    UEntity::Init();
    typeId = kUNPC;
    Face = -1;
    ID = -1;
    // A new captain starts green: the lowest crew level, no experience.
    CrewLevel = 1;
    XP = 0;
    return true;
}

UShip* UNPC::Ship() const {
    return parent && parent->typeId == kUShip ? static_cast<UShip*>(parent) : nullptr;
}

bool UNPC::SetCaptainID(int id) {
    if (id < -1 || id >= kCaptainCount) {
        LogPrint("captain \"%s\": NPC ID %d is outside -1..%d", Name.c_str(), id, kCaptainCount - 1);
        return false;
    }
    if (id >= 0 && CaptainTable[id] && CaptainTable[id] != this) FatalErrorF("NPC ID already used");
    if (InTable(ID) && CaptainTable[ID] == this) CaptainTable[ID] = nullptr;
    ID = id;
    if (id >= 0) CaptainTable[id] = this;
    // A captain without a face of its own shows its id's, as one read with
    // "ID" does; a face of -1 beside an id would be written as a face
    // number no reader accepts.
    if (id >= 0 && Face < 0) Face = id;
    return true;
}

bool UNPC::SetParent(UEntity* p, int idx) {
    if (UShip* old = Ship(); old && old->Captain == this) old->Captain = nullptr;
    if (!URaceEntity::SetParent(p, idx)) return false;
    if (p && p->typeId == kUShip && !static_cast<UShip*>(p)->Captain) static_cast<UShip*>(p)->Captain = this;
    return true;
}

void UNPC::RaiseSkills() {
    for (int32_t& s : Skill)
        if (s < kSkillMax) ++s;
}

void UNPC::Promote() {
    // Hidden developer commands promote at any level; the level stays in
    // 1..4 so the name tables and the crew table always have an entry.
    const bool step = CrewLevel < kCrewLevelCount;
    if (step) ++CrewLevel;
    RaiseSkills();
    XP = 0;
    CrewLevelChanged = true;
    if (step && Ship()) {
        auto record = MakeCrewLevelStepRecord(Ship(), CrewLevel);
        AppendToLog(CaptainLogList::CrewLevelSteps, record.data(), record.size());
    }
}

void UNPC::AwardMedal(int medal) {
    QASSERT_AT(1 <= medal && medal < 21, "1 <= med && med < 21", "unpc.cpp", 0);
    if (Medals[medal]) return;
    Medals[medal] = 1;
    auto record = MakeMedalRecord(this, medal);
    AppendToLog(CaptainLogList::Medals, record.data(), record.size());
}

void UNPC::CheckPromotion() {
    if (CrewLevel >= 1 && CrewLevel < kCrewLevelCount && Universe &&
        XP >= Universe->Crew.CrewLevelXPReq[CrewLevel])
        Promote();
}

void UNPC::RefreshBattleCaptain() {
    if (UShip* ship = Ship(); ship && g_battleHooks.RefreshCrew) g_battleHooks.RefreshCrew(ship);
}

bool UNPC::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw) || ReadRaceKeyword(this, r, kw)) return true;
    static constexpr KeywordTable kWords({"ID", "Face", "Rank", "Medals", "CrewLevel", "Skill", "XP",
                                          "CrewLevelChanged", "SkillPoint"});
    switch (kWords.Find(kw)) {
    case kWords["ID"]: {
        // The table has 200 entries: other ids are refused, not stored.
        int id = ReadIntIn(r, -1, kCaptainCount - 1, "Invalid NPC ID");
        // In data the duplicate is named with its file and line.
        if (id >= 0 && CaptainTable[id] && CaptainTable[id] != this) r->InputError("NPC ID already used");
        SetCaptainID(id);
        Face = ID;
        return true;
    }
    case kWords["Face"]: {
        // Faces index the NPC manager's 200 images; a face outside them
        // would only fail later, on screen, without naming the file.
        Face = ReadIntIn(r, 0, kCaptainCount - 1, "Invalid face");
        return true;
    }
    case kWords["Rank"]: {
        Rank = ReadIntIn(r, 0, kRankCount, "Invalid rank");
        return true;
    }
    case kWords["Medals"]: {
        r->ReadIdSet(Medals, 1, kMedalCount + 1);  // the upper end is exclusive
        return true;
    }
    case kWords["CrewLevel"]: {
        CrewLevel = ReadIntIn(r, 1, kCrewLevelCount, "Invalid crew level");
        return true;
    }
    case kWords["Skill"]: {
        int k = ReadIntIn(r, 1, 3, "Invalid skill");
        Skill[k - 1] = r->ReadInteger();
        return true;
    }
    case kWords["XP"]: {
        XP = r->ReadInteger();
        return true;
    }
    case kWords["CrewLevelChanged"]: {
        CrewLevelChanged = true;
        return true;
    }
    case kWords["SkillPoint"]: {
        SkillPoint = 1;
        return true;
    }
    }
    return false;
}

bool UNPC::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = UEntity::Write(f, in) && WriteRaceLine(this, f, in);
    ok &= WriteUniverseText(f, "\n");
    if (ID >= 0) ok &= WriteUniverseText(f, "%sID %u\n", s, static_cast<unsigned>(ID));
    if (Face != ID) ok &= WriteUniverseText(f, "%sFace %u\n", s, static_cast<unsigned>(Face));
    if (Rank) ok &= WriteUniverseText(f, "%sRank %u\n", s, static_cast<unsigned>(Rank));
    ok &= WriteUniverseText(f, "%sMedals ", s) && f->WriteFlagIndices(1, kMedalCount + 1, Medals);
    ok &= WriteUniverseText(f, "%sCrewLevel %u\n", s, static_cast<unsigned>(CrewLevel));
    for (int k = 0; k < 3; ++k)
        ok &= WriteUniverseText(f, "%sSkill %u %u\n", s, k + 1u, static_cast<unsigned>(Skill[k]));
    ok &= WriteUniverseText(f, "%sXP %u\n", s, static_cast<unsigned>(XP));
    if (CrewLevelChanged) ok &= WriteUniverseText(f, "%sCrewLevelChanged\n", s);
    if (SkillPoint) ok &= WriteUniverseText(f, "%sSkillPoint\n", s);
    return ok && !f->Failed();
}

void UNPC::SetVar(const char* name, float v) {
    if (KeyIs(name, "rank")) {
        // Written so that a NaN takes the low end too.
        Rank = !(v >= 1) ? 0 : v > kRankCount ? kRankCount : static_cast<int>(v);
    } else if (KeyIs(name, "crewlevel")) {
        CrewLevel = !(v >= 1) ? 1 : v > kCrewLevelCount ? kCrewLevelCount : static_cast<int>(v);
        RefreshBattleCaptain();
    } else if (KeyIs(name, "xp")) {
        XP = !(v >= 0) ? 0 : v >= 2147483520.0f ? INT_MAX : static_cast<int>(v);
    } else {
        URaceEntity::SetVar(name, v);
    }
}

bool UNPC::GetVar(const char* name, float& v) {
    if (KeyIs(name, "npc") || KeyIs(name, "unpc"))
        v = 1;
    else if (KeyIs(name, "NPCID"))
        v = static_cast<float>(ID);
    else if (KeyIs(name, "rank"))
        v = static_cast<float>(Rank);
    else if (KeyIs(name, "crewlevel"))
        v = static_cast<float>(CrewLevel);
    else if (KeyIs(name, "xp"))
        v = static_cast<float>(XP);
    else
        return URaceEntity::GetVar(name, v);
    return true;
}
