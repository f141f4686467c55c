#pragma once
// Named captains of the campaign. A UNPC usually sits under a ship and
// commands it; its captain id (0..199) links it to the face records of the
// NPC manager and is unique among all captains (CaptainTable). Captains gain
// crew levels by experience (CheckPromotion, Promote), and scripts award
// them medals and set their rank and crew level. Promotions and medals are
// noted in the story's log as fixed-size byte records; the story registers
// where they go (SetCaptainLogAppender). While a battle runs, the battle
// scene registers how a captain's ship recomputes its crew factors
// (SetCaptainBattleHooks). Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "universe/uentity.h"

constexpr int kCaptainCount = 200;
constexpr int kRankCount = 10;      // ranks 1..10 (0: none)
constexpr int kCrewLevelCount = 4;  // crew levels 1..4
constexpr int kMedalCount = 20;     // medals 1..20
constexpr int kSkillMax = 10;

class UShip;

class UNPC : public URaceEntity {
public:
    // Leaves the captain table and the ship it commands; while a battle runs
    // the battle forgets the captain (CaptainBattleHooks::CaptainGone).
    ~UNPC() override;
    bool IsKindOf(int kind) override { return kind == kUNPC || URaceEntity::IsKindOf(kind); }
    bool Init() override;
    bool SetParent(UEntity* parent, int index) override;
    const char* TypeName() override { return "npc"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    // Registers the captain under the id (-1: none); a used id is the fatal
    // error "NPC ID already used". An id outside -1..199 has no table entry:
    // it is refused (false, log line) and nothing changes. A captain without
    // a face (-1) takes the id's.
    bool SetCaptainID(int id);
    // Crew level + 1 (never above 4), skills raised, XP back to 0, the
    // changed flag set; a real step is noted in the story's log with the
    // captain's ship.
    void Promote();
    void RaiseSkills();
    // Promotes when the crew level is below 4 and XP has reached the crew
    // table's requirement for the current level.
    void CheckPromotion();
    // Medal 1..20 (else a fatal assertion); a medal held already changes
    // nothing, a new one is noted in the story's log.
    void AwardMedal(int medal);
    // While a battle runs: the battle ship of the captain's ship recomputes
    // its crew factors. Without a battle there is nothing to do.
    void RefreshBattleCaptain();
    // The ship this captain sits under, or null.
    UShip* Ship() const;

    int32_t ID = -1;
    int32_t Face = -1;
    int32_t Rank = 0;
    uint8_t Medals[kMedalCount + 1] = {};
    int32_t CrewLevel = 1;
    int32_t Skill[3] = {1, 1, 1};
    int32_t XP = 0;
    bool CrewLevelChanged = false;
    // Non-zero while the captain may raise one skill by one (the fleet
    // screen's captain page spends it).
    uint8_t SkillPoint = 0;
};

extern UNPC* CaptainTable[kCaptainCount];

// ---------------------------------------------------------------- names
// Localised names: ranks 1..10 (texts "rank_%u"), their short forms
// ("-rank_%u") and crew levels 1..4 ("crewlevel_%u"); each is the key itself
// when the text table has no text for it. Index 0 stays empty. Filled by
// LoadCaptainNames when the universe loads; read by the captain pages.
extern std::string RankNames[kRankCount + 1];
extern std::string RankShortNames[kRankCount + 1];
extern std::string CrewLevelNames[kCrewLevelCount + 1];
void LoadCaptainNames();

// ---------------------------------------------------------------- story log records
// Byte images that the story's log keeps per record (saved as bytes), all
// numbers 32-bit little-endian, names zero-padded with at least one zero:
//   captain part (60): display name (52), face, rank; all zero without captain
//   ship part (116): display name (52), class id, the captain part of its
//                    captain; all zero without ship
//   crew level step (120): ship part, the new crew level
//   medal (64): captain part, the medal number
constexpr size_t kCaptainSummarySize = 60;
constexpr size_t kShipSummarySize = 116;
constexpr size_t kCrewLevelStepSize = 120;
constexpr size_t kMedalRecordSize = 64;
constexpr size_t kLogNameSize = 52;
static_assert(kCaptainSummarySize == kLogNameSize + 2 * 4);
static_assert(kShipSummarySize == kLogNameSize + 4 + kCaptainSummarySize);
static_assert(kCrewLevelStepSize == kShipSummarySize + 4);
static_assert(kMedalRecordSize == kCaptainSummarySize + 4);

std::array<uint8_t, kCrewLevelStepSize> MakeCrewLevelStepRecord(UShip* ship, int crewLevel);
std::array<uint8_t, kMedalRecordSize> MakeMedalRecord(UNPC* captain, int medal);

enum class CaptainLogList { CrewLevelSteps, Medals };
// Appends a record to the list of the story's last log entry; false when
// the story has no log entry (the record is dropped).
using CaptainLogAppender = bool (*)(CaptainLogList list, const uint8_t* bytes, size_t size);
// The story registers its log here (null: none) when the universe loads
// (InitStoryProgress). Without one there is no log entry and the records
// are dropped.
void SetCaptainLogAppender(CaptainLogAppender appender);

// ---------------------------------------------------------------- battle
// What the battle scene does for captains while a battle runs; it installs
// these when a battle starts and clears them (null) when it ends, so a null
// hook means no battle is running.
struct CaptainBattleHooks {
    // The ship's battle ship recomputes its crew factors.
    void (*RefreshCrew)(UShip* ship) = nullptr;
    // A captain goes away: detach it from the battle ship of its former ship
    // (null when it had none), recompute that ship's crew factors and forget
    // every reference the battle scene holds to it.
    void (*CaptainGone)(UNPC* captain, UShip* formerShip) = nullptr;
};
void SetCaptainBattleHooks(const CaptainBattleHooks& hooks);
