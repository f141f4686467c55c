/*
 * Builds and decodes battle records and decides whether a client's request may be carried out. The
 * builders for navigation points and cleared targets return the record to their caller, while
 * those for placements and jump-ins record it themselves and do nothing off a host. On the
 * receiving side the bytes are decoded and the sender's race checked before the scene is touched.
 * The host's settings pointer is the one piece of state kept here.
 */
#include "tactics/scene/tnetscene.h"

#include <algorithm>
#include <cstring>

#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"

namespace {
// Only the pointer is kept, so the settings object must stay alive until another pointer or null
// replaces it.
const THostBattleSettings* g_hostSettings = nullptr;

uint16_t SceneU16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Assembles the bits low byte first, so the data needs no alignment.
float F32At(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
}  // namespace

void SetHostBattleSettings(const THostBattleSettings* settings) { g_hostSettings = settings; }
const THostBattleSettings* HostBattleSettings() { return g_hostSettings; }

TRecord NavPointRecord(uint16_t unit, const char* name, const Vector3& position, const float colour[4], int race,
                       int tag, bool placedByPlayer) {
    TRecord r(kMsgNavPoint);
    r.U16(unit).Text(name ? name : "", kNavPointNameField);
    r.F32(position.x).F32(position.y).F32(position.z);
    for (int i = 0; i < 4; ++i) r.F32(colour[i]);
    // One byte each: race -1 goes out as 255, and a tag of 300 would arrive as 44.
    r.U8(static_cast<uint8_t>(race)).U8(static_cast<uint8_t>(tag)).U8(placedByPlayer ? 1 : 0);
    return r;
}

bool ReadNavPointRecord(const uint8_t* data, size_t size, TNavPointRequest* out) {
    // The size is tested before the id is read; on failure the output stays untouched.
    if (!data || size != kNavPointRecordSize || SceneU16At(data) != kMsgNavPoint) return false;
    out->Unit = SceneU16At(data + 2);
    std::memcpy(out->Name, data + 4, kNavPointNameField);
    // The sender may have filled the whole field, so the terminator is forced.
    out->Name[kNavPointNameField - 1] = 0;
    // The name ends at 4 + 51 = 55; three floats then lead to the colour at 67.
    out->Position = {F32At(data + 55), F32At(data + 59), F32At(data + 63)};
    for (int i = 0; i < 4; ++i) out->Colour[i] = F32At(data + 67 + 4 * i);
    // The race travels as one byte: 255 is the "every race" -1.
    out->Race = data[83] == 255 ? -1 : data[83];
    out->Tag = data[84];
    out->PlacedByPlayer = data[85] != 0;
    return true;
}

TRecord WeaponTargetClearedRecord(uint16_t weaponUnit) {
    TRecord r(kMsgWeaponTarget);
    r.U16(weaponUnit).U16(0);
    return r;
}

void RecordPlacement(TShip* ship, const Vector3& position, const Vector3& angles) {
    if (!NetHostSession()) return;
    TRecord r(kPlacementRecord);
    r.U16(UnitNumber(ship)).F32(position.x).F32(position.y).F32(position.z);
    r.F32(angles.x).F32(angles.y).F32(angles.z).Record();
}

void RecordJumpIn(const Vector3& gatePosition, const Vector3& gateDirection, const std::vector<TShip*>& ships) {
    if (!NetHostSession()) return;
    // Twenty ships give two records, of 16 and 4; an empty list gives none.
    for (size_t first = 0; first < ships.size(); first += kJumpInShips) {
        const size_t n = std::min(kJumpInShips, ships.size() - first);
        TRecord r(kJumpInRecord);
        r.F32(gatePosition.x).F32(gatePosition.y).F32(gatePosition.z);
        r.F32(gateDirection.x).F32(gateDirection.y).F32(gateDirection.z);
        r.U8(uint32_t(n));
        // Unused slots are written as zero to keep the record's size fixed.
        for (size_t i = 0; i < kJumpInShips; ++i) r.U16(i < n ? UnitNumber(ships[first + i]) : 0);
        for (size_t i = 0; i < kJumpInShips; ++i) r.U8(i < n ? uint32_t(ships[first + i]->Index) & 0xFF : 0);
        r.Record();
    }
}

TShip* RequestUnitOfSender(TBattle* battle, uint16_t unit, int senderSlot) {
    if (!battle || senderSlot < 0) return nullptr;
    for (TShip* s = battle->Ships.First; s; s = s->Next)
        if (UnitNumber(s) == unit) return s->AnswersToPlayer(senderSlot) ? s : nullptr;
    return nullptr;
}

TShip* ApplyNavPointRequest(TScene* scene, const uint8_t* data, size_t size, int senderRace) {
    TNavPointRequest r;
    if (!scene || !ReadNavPointRecord(data, size, &r)) return nullptr;
    // Without the negative test, a sender of race -1 would match an "every race" request.
    if (senderRace < 0 || r.Race != senderRace) return nullptr;
    return scene->Ship_AddNavigPoint(r.Name, r.Position, r.Colour, r.Race, r.Tag, r.PlacedByPlayer, false);
}
