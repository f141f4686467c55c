/*
 * Copies the multiplayer settings between plain structs and a flat byte image, field by field at
 * named offsets, so the image depends neither on struct padding nor on the size of a bool. The
 * public Pack and Unpack members at the end forward to file-local functions, and the pair for the
 * whole block runs the team pair and the player pair once per record at computed offsets. Both
 * directions of a record have to agree on field, offset and width, because neither checks the
 * other. No length is passed, so the caller's buffer must hold the full record size.
 */
#include "net/mpsettings.h"

#include <cstring>

#include "net/wire.h"

using namespace wire;

namespace {

// Takes twelve bytes, x first. The offset asserts rely on that size: SpawnPosition at 2128 plus 12
// gives SpawnValue4 at 2140.
void PutVector(uint8_t* p, size_t at, const Vector3& v) {
    PutF32(p, at, v.x);
    PutF32(p, at + 4, v.y);
    PutF32(p, at + 8, v.z);
}
Vector3 GetVector(const uint8_t* p, size_t at) { return {GetF32(p, at), GetF32(p, at + 4), GetF32(p, at + 8)}; }

void PackMPPlayerSlot(const MPPlayerSlot& s, uint8_t* o) {
    using namespace mpslot;
    // Gives the bytes no field covers a fixed value: 61 to 63 between the end of Mute (49 + 12)
    // and Team, and 81 to 83 after ConsoleSubscriber. Without it the buffer's old content would
    // stay in the image, and two equal records could differ byte for byte.
    std::memset(o, 0, kMPPlayerSlotSize);
    Put32(o, PlayerId, s.PlayerId);
    PutText(o, Name, NameRoom, s.Name);
    PutI32(o, Face, s.Face);
    PutI32(o, Language, s.Language);
    PutI32(o, VoiceState, s.VoiceState);
    Put8(o, Talking, s.Talking);
    // Entries are single bytes, so byte order does not matter and a raw copy does. Their exact
    // values survive the round trip, unlike the flags, which come back as plain true or false.
    std::memcpy(o + Mute, s.Mute, kMPPlayers);
    PutI32(o, Team, s.Team);
    PutI32(o, RaceId, s.RaceId);
    PutI32(o, State, s.State);
    PutI32(o, Ping, s.Ping);
    Put8(o, ConsoleSubscriber, s.ConsoleSubscriber);
    PutI32(o, Budget, s.Budget);
    PutF32(o, Gain, s.Gain);
    PutI32(o, Kills, s.Kills);
}

void UnpackMPPlayerSlot(MPPlayerSlot& s, const uint8_t* in) {
    using namespace mpslot;
    s.PlayerId = Get32(in, PlayerId);
    GetText(in, Name, NameRoom, s.Name);
    s.Face = GetI32(in, Face);
    s.Language = GetI32(in, Language);
    s.VoiceState = GetI32(in, VoiceState);
    // Any non-zero byte counts as true, so the bool holds a proper value whatever the image
    // contains.
    s.Talking = Get8(in, Talking) != 0;
    std::memcpy(s.Mute, in + Mute, kMPPlayers);
    s.Team = GetI32(in, Team);
    s.RaceId = GetI32(in, RaceId);
    s.State = GetI32(in, State);
    s.Ping = GetI32(in, Ping);
    s.ConsoleSubscriber = Get8(in, ConsoleSubscriber) != 0;
    s.Budget = GetI32(in, Budget);
    s.Gain = GetF32(in, Gain);
    s.Kills = GetI32(in, Kills);
}

void PackMPTeamSettings(const MPTeamSettings& s, uint8_t* o) {
    using namespace mpteam;
    // Covers the three bytes after Individual (53 to 55) and the reserved byte at 80, which no
    // line below writes.
    std::memset(o, 0, kMPTeamSettingsSize);
    PutI32(o, TeamId, s.TeamId);
    PutI32(o, RaceId, s.RaceId);
    PutText(o, Name, NameRoom, s.Name);
    PutI32(o, Civilization, s.Civilization);
    PutF32(o, TeamChangeEnabled, s.TeamChangeEnabled);
    PutI32(o, MaxPlayers, s.MaxPlayers);
    Put8(o, Individual, s.Individual);
    PutI32(o, MaxShips, s.MaxShips);
    PutI32(o, MaxShipsPerPlayer, s.MaxShipsPerPlayer);
    PutI32(o, AvailShipValue, s.AvailShipValue);
    PutI32(o, MinShipValue, s.MinShipValue);
    PutF32(o, DestroyedShipValueRet, s.DestroyedShipValueRet);
    PutF32(o, JumpedShipValueRet, s.JumpedShipValueRet);
    Put8(o, JumpOutEnabled, s.JumpOutEnabled);
    Put8(o, CommandPanel, s.CommandPanel);
    Put8(o, SimulatorPanel, s.SimulatorPanel);
    PutI32(o, ShipTypeCount, s.ShipTypeCount);
    // Every slot is written whatever ShipTypeCount says, which keeps the record size fixed. The
    // last slot lands at 88 + 4 * 9 = 124, right before DevTypeStock at 128.
    for (int i = 0; i < kMPShipTypes; ++i) PutI32(o, ShipTypes + 4 * i, s.ShipTypes[i]);
    for (int i = 0; i < kMPDeviceTypes; ++i) PutI32(o, DevTypeStock + 4 * i, s.DevTypeStock[i]);
    PutVector(o, SpawnPosition, s.SpawnPosition);
    PutF32(o, SpawnValue4, s.SpawnValue4);
    PutF32(o, SpawnValue5, s.SpawnValue5);
    PutVector(o, SpawnVector, s.SpawnVector);
    PutF32(o, Gain, s.Gain);
    PutI32(o, Kills, s.Kills);
}

void UnpackMPTeamSettings(MPTeamSettings& s, const uint8_t* in) {
    using namespace mpteam;
    s.TeamId = GetI32(in, TeamId);
    s.RaceId = GetI32(in, RaceId);
    GetText(in, Name, NameRoom, s.Name);
    s.Civilization = GetI32(in, Civilization);
    s.TeamChangeEnabled = GetF32(in, TeamChangeEnabled);
    s.MaxPlayers = GetI32(in, MaxPlayers);
    s.Individual = Get8(in, Individual) != 0;
    s.MaxShips = GetI32(in, MaxShips);
    s.MaxShipsPerPlayer = GetI32(in, MaxShipsPerPlayer);
    s.AvailShipValue = GetI32(in, AvailShipValue);
    s.MinShipValue = GetI32(in, MinShipValue);
    s.DestroyedShipValueRet = GetF32(in, DestroyedShipValueRet);
    s.JumpedShipValueRet = GetF32(in, JumpedShipValueRet);
    // The reserved byte at 80 is not read, so unpacking a record and packing it again writes zero
    // there whatever had arrived.
    s.JumpOutEnabled = Get8(in, JumpOutEnabled) != 0;
    s.CommandPanel = Get8(in, CommandPanel) != 0;
    s.SimulatorPanel = Get8(in, SimulatorPanel) != 0;
    s.ShipTypeCount = GetI32(in, ShipTypeCount);
    // Both loops run over the array sizes, not over the count just read, so a count out of range
    // in the image cannot move these copies past the arrays.
    for (int i = 0; i < kMPShipTypes; ++i) s.ShipTypes[i] = GetI32(in, ShipTypes + 4 * i);
    for (int i = 0; i < kMPDeviceTypes; ++i) s.DevTypeStock[i] = GetI32(in, DevTypeStock + 4 * i);
    s.SpawnPosition = GetVector(in, SpawnPosition);
    s.SpawnValue4 = GetF32(in, SpawnValue4);
    s.SpawnValue5 = GetF32(in, SpawnValue5);
    s.SpawnVector = GetVector(in, SpawnVector);
    s.Gain = GetF32(in, Gain);
    s.Kills = GetI32(in, Kills);
}

void PackMPGameSettings(const MPGameSettings& s, uint8_t* o) {
    using namespace mpgame;
    // Clears only the 780 bytes ahead of the team records, including Padding at 599 and Reserved
    // at 756. The team and player functions called below clear their own records, and these follow
    // each other without gaps up to the end of the block.
    std::memset(o, 0, Teams);
    PutI32(o, GameState, s.GameState);
    PutI32(o, WinnerTeam, s.WinnerTeam);
    PutI32(o, WinnerPlayer, s.WinnerPlayer);
    Put32(o, EditableMask, s.EditableMask);
    PutText(o, GameType, GameTypeRoom, s.GameType);
    PutText(o, GameName, GameNameRoom, s.GameName);
    PutText(o, GameDescr, GameDescrRoom, s.GameDescr);
    PutText(o, LocationParentName, LocationParentNameRoom, s.LocationParentName);
    for (int i = 0; i < 3; ++i) PutI32(o, LocationValues + 4 * i, s.LocationValues[i]);
    PutText(o, LocationText, LocationTextRoom, s.LocationText);
    PutI32(o, ViewValue, s.ViewValue);
    std::memcpy(o + ViewData, s.ViewData, ViewDataSize);
    PutF32(o, SceneRadius, s.SceneRadius);
    PutF32(o, PrepareTime, s.PrepareTime);
    PutF32(o, Duration, s.Duration);
    PutF32(o, JumpInTime, s.JumpInTime);
    PutI32(o, WinningCondition, s.WinningCondition);
    PutI32(o, WinningConditionParam, s.WinningConditionParam);
    PutI32(o, Music, s.Music);
    // Record 0 is packed as well, so a team's id is also its index: team 3 starts at 780 + 2168 *
    // 3 = 7284 and ends at 9452, where the players begin.
    for (int t = 0; t < kMPTeamRecords; ++t) PackMPTeamSettings(s.Teams[t], o + TeamOffset(t));
    // The last player, index 11, starts at 9452 + 96 * 11 = 10508 and ends at 10604, the size of
    // the block.
    for (int i = 0; i < kMPPlayers; ++i) PackMPPlayerSlot(s.Players[i], o + PlayerOffset(i));
}

// Overwrites every field of the target, teams and players included, so nothing of its earlier
// content remains. All kMPGameSettingsSize bytes must be readable.
void UnpackMPGameSettings(MPGameSettings& s, const uint8_t* in) {
    using namespace mpgame;
    s.GameState = GetI32(in, GameState);
    s.WinnerTeam = GetI32(in, WinnerTeam);
    s.WinnerPlayer = GetI32(in, WinnerPlayer);
    s.EditableMask = Get32(in, EditableMask);
    GetText(in, GameType, GameTypeRoom, s.GameType);
    GetText(in, GameName, GameNameRoom, s.GameName);
    GetText(in, GameDescr, GameDescrRoom, s.GameDescr);
    GetText(in, LocationParentName, LocationParentNameRoom, s.LocationParentName);
    for (int i = 0; i < 3; ++i) s.LocationValues[i] = GetI32(in, LocationValues + 4 * i);
    GetText(in, LocationText, LocationTextRoom, s.LocationText);
    s.ViewValue = GetI32(in, ViewValue);
    std::memcpy(s.ViewData, in + ViewData, ViewDataSize);
    s.SceneRadius = GetF32(in, SceneRadius);
    s.PrepareTime = GetF32(in, PrepareTime);
    s.Duration = GetF32(in, Duration);
    s.JumpInTime = GetF32(in, JumpInTime);
    s.WinningCondition = GetI32(in, WinningCondition);
    s.WinningConditionParam = GetI32(in, WinningConditionParam);
    s.Music = GetI32(in, Music);
    for (int t = 0; t < kMPTeamRecords; ++t) UnpackMPTeamSettings(s.Teams[t], in + TeamOffset(t));
    for (int i = 0; i < kMPPlayers; ++i) UnpackMPPlayerSlot(s.Players[i], in + PlayerOffset(i));
}

}  // namespace

void MPPlayerSlot::Pack(uint8_t* out) const { PackMPPlayerSlot(*this, out); }
void MPPlayerSlot::Unpack(const uint8_t* in) { UnpackMPPlayerSlot(*this, in); }
void MPTeamSettings::Pack(uint8_t* out) const { PackMPTeamSettings(*this, out); }
void MPTeamSettings::Unpack(const uint8_t* in) { UnpackMPTeamSettings(*this, in); }
void MPGameSettings::Pack(uint8_t* out) const { PackMPGameSettings(*this, out); }
void MPGameSettings::Unpack(const uint8_t* in) { UnpackMPGameSettings(*this, in); }
