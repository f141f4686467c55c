#pragma once
// The shared settings block of a multiplayer game and its records: the
// game's settings, three team records and the twelve player records. The
// host owns the block and mirrors it byte by byte to the clients (message
// 1021 carries offsets into it), so its byte layout is a wire format: every
// field has a named offset below, the offsets are checked at compile time,
// and the block is packed and unpacked field by field, little-endian.
// Reserved and padding bytes are written as zero. Texts stand
// NUL-terminated in their rooms; unpacking cuts a room that holds no zero.
// Main thread (the structs are plain values).

#include <cstddef>
#include <cstdint>

#include "basic/maths/commonmath.h"

class CVReader;

constexpr size_t kMPPlayerSlotSize = 96;
constexpr size_t kMPTeamSettingsSize = 2168;
constexpr size_t kMPGameSettingsSize = 10604;
constexpr int kMPTeamRecords = 4;  // record 0 is never defined
constexpr int kMPPlayers = 12;
constexpr int kMPShipTypes = 10;
constexpr int kMPDeviceTypes = 500;  // DevTypeStock entries (index 0 unused)

// Offsets of a player record.
namespace mpslot {
constexpr size_t PlayerId = 0, Name = 4, NameRoom = 32, Face = 36, Language = 40, VoiceState = 44, Talking = 48,
                 Mute = 49, Team = 64, RaceId = 68, State = 72, Ping = 76, ConsoleSubscriber = 80, Budget = 84,
                 Gain = 88, Kills = 92;
static_assert(Name + NameRoom == Face && Mute + kMPPlayers + 3 == Team && ConsoleSubscriber + 4 == Budget);
static_assert(Kills + 4 == kMPPlayerSlotSize);
}  // namespace mpslot

// Offsets of a team record.
namespace mpteam {
constexpr size_t TeamId = 0, RaceId = 4, Name = 8, NameRoom = 32, Civilization = 40, TeamChangeEnabled = 44,
                 MaxPlayers = 48, Individual = 52, MaxShips = 56, MaxShipsPerPlayer = 60, AvailShipValue = 64,
                 MinShipValue = 68, DestroyedShipValueRet = 72, JumpedShipValueRet = 76, Reserved = 80,
                 JumpOutEnabled = 81, CommandPanel = 82, SimulatorPanel = 83, ShipTypeCount = 84, ShipTypes = 88,
                 DevTypeStock = 128, SpawnPosition = 2128, SpawnValue4 = 2140, SpawnValue5 = 2144,
                 SpawnVector = 2148, Gain = 2160, Kills = 2164;
static_assert(Name + NameRoom == Civilization && Individual + 4 == MaxShips);
static_assert(ShipTypes + 4 * kMPShipTypes == DevTypeStock && DevTypeStock + 4 * kMPDeviceTypes == SpawnPosition);
static_assert(SpawnPosition + 12 == SpawnValue4 && SpawnVector + 12 == Gain && Kills + 4 == kMPTeamSettingsSize);
// The part of a team record a user configuration keeps: Civilization up to
// the end of DevTypeStock.
constexpr size_t UserConfigFirst = Civilization, UserConfigEnd = SpawnPosition;
static_assert(UserConfigEnd - UserConfigFirst == 2088);
}  // namespace mpteam

// Offsets of the settings block.
namespace mpgame {
constexpr size_t GameState = 0, WinnerTeam = 4, WinnerPlayer = 8, EditableMask = 12, GameType = 16,
                 GameTypeRoom = 31, GameName = 47, GameNameRoom = 51, GameDescr = 98, GameDescrRoom = 501,
                 Padding = 599, LocationParentName = 600, LocationParentNameRoom = 64, LocationValues = 664,
                 LocationText = 676, LocationTextRoom = 52, ViewValue = 728, ViewData = 732, ViewDataSize = 16,
                 SceneRadius = 748, PrepareTime = 752, Reserved = 756, Duration = 760, JumpInTime = 764,
                 WinningCondition = 768, WinningConditionParam = 772, Music = 776, Teams = 780, Players = 9452;
static_assert(GameType + GameTypeRoom == GameName && GameName + GameNameRoom == GameDescr);
static_assert(GameDescr + GameDescrRoom == Padding && LocationParentName + LocationParentNameRoom == LocationValues);
static_assert(LocationValues + 12 == LocationText && LocationText + LocationTextRoom == ViewValue);
static_assert(ViewData + ViewDataSize == SceneRadius && Music + 4 == Teams);
static_assert(Teams + kMPTeamRecords * kMPTeamSettingsSize == Players);
static_assert(Players + kMPPlayers * kMPPlayerSlotSize == kMPGameSettingsSize);
// The settings a user configuration keeps: SceneRadius up to Music.
constexpr size_t UserConfigFirst = SceneRadius, UserConfigEnd = Teams;
static_assert(UserConfigEnd - UserConfigFirst == 32);
constexpr size_t TeamOffset(int t) { return Teams + kMPTeamSettingsSize * static_cast<size_t>(t); }
constexpr size_t PlayerOffset(int i) { return Players + kMPPlayerSlotSize * static_cast<size_t>(i); }
}  // namespace mpgame

// Bits of the editable mask: set for a keyword whose line starts with "*".
namespace mpedit {
constexpr uint32_t GameType = 0x1, GameName = 0x2, GameDescr = 0x4, SceneRadius = 0x8, PrepareTime = 0x10,
                   Duration = 0x20, JumpInTime = 0x40, WinningCondition = 0x80, WinningConditionParam = 0x100,
                   Music = 0x200, Name = 0x400, Civilization = 0x800, TeamChangeEnabled = 0x1000,
                   MaxPlayers = 0x2000, Teamed = 0x4000, MaxShips = 0x8000, MaxShipsPerPlayer = 0x10000,
                   AvailShipValue = 0x20000, MinShipValue = 0x40000, DestroyedShipValueRet = 0x80000,
                   JumpedShipValueRet = 0x100000, JumpOutEnabled = 0x400000, CommandPanel = 0x800000,
                   SimulatorPanel = 0x1000000, ShipTypes = 0x4000000, DevTypeStock = 0x8000000;
}  // namespace mpedit

struct MPPlayerSlot {
    uint32_t PlayerId = 0;  // 0 = free
    char Name[mpslot::NameRoom] = {};
    int32_t Face = 0, Language = 0;
    int32_t VoiceState = 0;  // 0 none, 1 voice, 2 voice with transmission
    bool Talking = false;
    uint8_t Mute[kMPPlayers] = {};  // non-zero: this player does not hear that record's player
    int32_t Team = 0;               // 0 none, 1..3
    int32_t RaceId = 0;
    int32_t State = 0;  // 0 not in a game, 1 in the running game, 2 in the battle, 3 dead
    int32_t Ping = 0;
    bool ConsoleSubscriber = false;
    int32_t Budget = 0;
    float Gain = 0;
    int32_t Kills = 0;

    void Pack(uint8_t* out) const;       // kMPPlayerSlotSize bytes
    void Unpack(const uint8_t* in);
};

struct MPTeamSettings {
    int32_t TeamId = 0;  // 1..3, 0 = not defined
    int32_t RaceId = 0;
    char Name[mpteam::NameRoom] = {};
    int32_t Civilization = 0;  // -1..9, -1 = any
    float TeamChangeEnabled = 0;
    int32_t MaxPlayers = 0;
    bool Individual = false;
    int32_t MaxShips = 0, MaxShipsPerPlayer = 0, AvailShipValue = 0, MinShipValue = 0;
    float DestroyedShipValueRet = 0, JumpedShipValueRet = 0;
    bool JumpOutEnabled = false, CommandPanel = false, SimulatorPanel = false;
    int32_t ShipTypeCount = 0;
    int32_t ShipTypes[kMPShipTypes] = {};
    int32_t DevTypeStock[kMPDeviceTypes] = {};
    Vector3 SpawnPosition;
    float SpawnValue4 = 0, SpawnValue5 = 0;
    Vector3 SpawnVector;
    float Gain = 0;
    int32_t Kills = 0;

    void Pack(uint8_t* out) const;  // kMPTeamSettingsSize bytes
    void Unpack(const uint8_t* in);
};

struct MPGameSettings {
    int32_t GameState = 0;  // 0 idle, 1 running, 2 finished
    int32_t WinnerTeam = 0;
    int32_t WinnerPlayer = 0;
    uint32_t EditableMask = 0;
    char GameType[mpgame::GameTypeRoom] = {};
    char GameName[mpgame::GameNameRoom] = {};
    char GameDescr[mpgame::GameDescrRoom] = {};
    // Filled from the battle location when the game starts.
    char LocationParentName[mpgame::LocationParentNameRoom] = {};
    int32_t LocationValues[3] = {};
    char LocationText[mpgame::LocationTextRoom] = {};
    int32_t ViewValue = 0;
    uint8_t ViewData[mpgame::ViewDataSize] = {};
    float SceneRadius = 0, PrepareTime = 0, Duration = 0;
    float JumpInTime = 0;  // kNoJumpInTime when the file gives none
    int32_t WinningCondition = 0, WinningConditionParam = 0, Music = 0;
    MPTeamSettings Teams[kMPTeamRecords];
    MPPlayerSlot Players[kMPPlayers];

    static constexpr float kNoJumpInTime = 3.4028235e38f;

    void Pack(uint8_t* out) const;  // kMPGameSettingsSize bytes
    void Unpack(const uint8_t* in);

    // The game-file reader (net/mpgame.cpp): the keywords of a "MULTIPLAYER"
    // block (its head word already read) up to its "END" or the end of the
    // data; JumpInTime starts as "not given". Bad data is an input error.
    void Read(CVReader* reader);
    // One "TEAM" block (after its id) into team record t (1..3), up to its
    // "END"; a "Copy" takes another record of this block.
    void ReadTeam(CVReader* reader, int t);
};
