#pragma once
// Named captains of the campaign. A UNPC usually sits under a ship and
// commands it; its captain id (0..199) links it to the face records of the
// NPC manager and is unique among all captains (CaptainTable). Main thread
// only.

#include <cstdint>
#include <string>

#include "universe/uentity.h"

constexpr int kCaptainCount = 200;

class UNPC : public URaceEntity {
public:
    ~UNPC() override;
    bool IsKindOf(int kind) override { return kind == kUNPC || URaceEntity::IsKindOf(kind); }
    bool Init() override;
    bool SetParent(UEntity* parent, int index) override;
    const char* TypeName() override { return "npc"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    // Registers the captain under the id; a used id is the fatal error
    // "NPC ID already used".
    bool SetCaptainID(int id);
    void Promote();
    void RaiseSkills();
    void CheckPromotion();
    // Medal 1..20 (else a fatal assertion); a medal held already changes
    // nothing.
    void AwardMedal(int medal);

    int32_t ID = -1;
    int32_t Face = -1;
    int32_t Rank = 0;
    uint8_t Medals[21] = {};
    int32_t CrewLevel = 1;
    int32_t Skill[3] = {1, 1, 1};
    int32_t XP = 0;
    bool CrewLevelChanged = false;
};

extern UNPC* CaptainTable[kCaptainCount];
