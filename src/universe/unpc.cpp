// Captains: the captain table, keywords, promotion and script properties.
#include "universe/unpc.h"

#include <cmath>

#include "basic/error.h"
#include "basic/vfile.h"
#include "basic/vreader.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

UNPC* CaptainTable[kCaptainCount] = {};

UNPC::~UNPC() {
    if (ID >= 0 && ID < kCaptainCount && CaptainTable[ID] == this) CaptainTable[ID] = nullptr;
    ID = -1;
}

bool UNPC::Init() {
    UEntity::Init();
    typeId = kUNPC;
    Face = -1;
    ID = -1;
    CrewLevel = 1;
    XP = 0;
    return true;
}

bool UNPC::SetCaptainID(int id) {
    if (id >= 0 && id < kCaptainCount && CaptainTable[id] && CaptainTable[id] != this)
        FatalErrorF("NPC ID already used");
    if (ID >= 0 && ID < kCaptainCount && CaptainTable[ID] == this) CaptainTable[ID] = nullptr;
    ID = id;
    if (id >= 0 && id < kCaptainCount) CaptainTable[id] = this;
    return true;
}

bool UNPC::SetParent(UEntity* p, int idx) {
    if (parent && parent->typeId == kUShip && static_cast<UShip*>(parent)->Captain == this)
        static_cast<UShip*>(parent)->Captain = nullptr;
    if (!URaceEntity::SetParent(p, idx)) return false;
    if (p && p->typeId == kUShip && !static_cast<UShip*>(p)->Captain) static_cast<UShip*>(p)->Captain = this;
    return true;
}

void UNPC::RaiseSkills() {
    for (int32_t& s : Skill)
        if (s < 10) ++s;
}

void UNPC::Promote() {
    ++CrewLevel;
    RaiseSkills();
    XP = 0;
    CrewLevelChanged = true;
}

void UNPC::AwardMedal(int medal) {
    QASSERT_AT(1 <= medal && medal < 21, "1 <= med && med < 21", "unpc.cpp", 0);
    if (Medals[medal]) return;
    Medals[medal] = 1;
}

void UNPC::CheckPromotion() {
    if (CrewLevel < 4 && Universe && XP >= Universe->Crew.CrewLevelXPReq[CrewLevel]) Promote();
}

bool UNPC::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw) || ReadRaceKeyword(this, r, kw)) return true;
    if (KeyIs(kw, "ID")) {
        // The table has 200 entries: other ids are refused, not stored.
        int id = ReadIntIn(r, -1, kCaptainCount - 1, "Invalid NPC ID");
        // In data the duplicate is named with its file and line.
        if (id >= 0 && CaptainTable[id] && CaptainTable[id] != this) r->InputError("NPC ID already used");
        SetCaptainID(id);
        Face = ID;
    } else if (KeyIs(kw, "Face")) {
        Face = r->ReadInteger();
    } else if (KeyIs(kw, "Rank")) {
        Rank = ReadIntIn(r, 0, 10, "Invalid rank");
    } else if (KeyIs(kw, "Medals")) {
        r->ReadIdSet(Medals, 1, 20);
    } else if (KeyIs(kw, "CrewLevel")) {
        CrewLevel = ReadIntIn(r, 1, 4, "Invalid crew level");
    } else if (KeyIs(kw, "Skill")) {
        int k = ReadIntIn(r, 1, 3, "Invalid skill");
        Skill[k - 1] = r->ReadInteger();
    } else if (KeyIs(kw, "XP")) {
        XP = r->ReadInteger();
    } else if (KeyIs(kw, "CrewLevelChanged")) {
        CrewLevelChanged = true;
    } else {
        return false;
    }
    return true;
}

bool UNPC::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = UEntity::Write(f, in) && WriteRaceLine(this, f, in);
    ok &= f->WriteFormatted("\n");
    if (ID >= 0) ok &= f->WriteFormatted("%sID %u\n", s, static_cast<unsigned>(ID));
    if (Face != ID) ok &= f->WriteFormatted("%sFace %u\n", s, static_cast<unsigned>(Face));
    if (Rank) ok &= f->WriteFormatted("%sRank %u\n", s, static_cast<unsigned>(Rank));
    ok &= f->WriteFormatted("%sMedals ", s) && f->WriteFlagIndices(1, 21, Medals);
    ok &= f->WriteFormatted("%sCrewLevel %u\n", s, static_cast<unsigned>(CrewLevel));
    for (int k = 0; k < 3; ++k) ok &= f->WriteFormatted("%sSkill %u %u\n", s, k + 1u, static_cast<unsigned>(Skill[k]));
    ok &= f->WriteFormatted("%sXP %u\n", s, static_cast<unsigned>(XP));
    if (CrewLevelChanged) ok &= f->WriteFormatted("%sCrewLevelChanged\n", s);
    return ok && !f->Failed();
}

void UNPC::SetVar(const char* name, float v) {
    if (KeyIs(name, "rank")) {
        Rank = v < 1 ? 0 : v > 10 ? 10 : static_cast<int>(v);
    } else if (KeyIs(name, "crewlevel")) {
        CrewLevel = v < 1 ? 1 : v > 4 ? 4 : static_cast<int>(v);
    } else if (KeyIs(name, "xp")) {
        XP = v < 0 ? 0 : static_cast<int>(v);
    } else {
        URaceEntity::SetVar(name, v);
    }
}

bool UNPC::GetVar(const char* name, float& v) {
    if (KeyIs(name, "npc") || KeyIs(name, "unpc")) v = 1;
    else if (KeyIs(name, "NPCID")) v = static_cast<float>(ID);
    else if (KeyIs(name, "rank")) v = static_cast<float>(Rank);
    else if (KeyIs(name, "crewlevel")) v = static_cast<float>(CrewLevel);
    else if (KeyIs(name, "xp")) v = static_cast<float>(XP);
    else return URaceEntity::GetVar(name, v);
    return true;
}
