#pragma once
// The host of a multiplayer session: hosting over the session transport,
// the multiplayer games and the ban list, admitting players (connect
// record, ban list, connect slots), the bundles every broadcast travels
// in, the state deltas that mirror the block, the game's lifecycle and
// clock, teams, race names and ship value (gserverteams.cpp), the
// handling of what the players send, and their battle requests (fleets,
// devices, jumping in, groups, orders: gserverrequests.cpp).
//
// What the host trusts: the sender the transport names for each message.
// A request that names another player, a host-only message from a client,
// a message of the wrong length, with an unended text or one longer than
// its room, a value outside its range, an unknown player or team is
// refused, each with a line in the log (a few a second per player, the
// rest summed up: HostGuard). Each player's records and bytes a second are
// held to the host's limits. Kicked and banned players are disconnected
// after their 1006; the ships a leaving player leaves behind belong to
// nobody. A client whose messages would pass the queue's bound is
// disconnected.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/bundle.h"
#include "net/hostinfo.h"
#include "net/session/gmulti.h"
#include "net/session/hostguard.h"

class MPGameEntry;
class NetServer;
class CVReader;

// The host's answers to a player's requests (message 1030): 0 done; the
// team codes of AssignToFirstTeam (1, 2, 11, 99); the refusals of the
// fleet, configuration, jump-in and battle requests. The lobby shows
// "mps_reply_%02u" of the code.
namespace mpreply {
constexpr uint8_t Done = 0, TeamFull = 1, NoTeamChange = 2, Dead = 11, NoShipType = 20, NoValue = 21,
                  TeamShipsFull = 22, PlayerShipsFull = 23, BattleShipsFull = 24, NotYourUnit = 25,
                  ShipEntered = 26, NoStock = 27, NoSlot = 28, NoJumpInNow = 29, JumpInOver = 30,
                  NoWaitingShips = 31, NoBattle = 32, NotCarriedOut = 33, Unknown = 99;
}  // namespace mpreply

class GServer : public GMulti {
public:
    static constexpr int kFirstRace = 50;
    static constexpr size_t kBanNameRoom = 31, kBanCodeRoom = 33;
    static constexpr const char* kBanListFile = "__bannedplayers__.dat";

    struct ConnectSlot {
        bool InUse = false;
        char IdentityCode[31] = {};
        uint32_t AddressKind = 0;  // 2 with a relay component, else 1
        char Address[21] = {};
        char Relay[21] = {};
        uint16_t Port = 0, Port2 = 0;
    };
    struct BannedPlayer {
        char Name[kBanNameRoom] = {};
        char IdentityCode[kBanCodeRoom] = {};
    };

    explicit GServer(GSessionWorld* world = nullptr);
    ~GServer() override;

    // Hosting: the game lists, the ban list, the transport's session on the
    // "Port" option (0: its own choice), the host record, the local player
    // record. False when the transport cannot host.
    bool Init();
    // The session without a transport (tests, and the first steps of Init):
    // makes this the current session and the server.
    void InitWithoutTransport();

    // ---- Games -----------------------------------------------------------------
    bool LoadGameList(const char* folder, const char* extension);
    void ClearGameList();
    std::vector<std::unique_ptr<MPGameEntry>> GameList;

    // ---- Ban list --------------------------------------------------------------
    // Reads the ban list through the virtual disk when present; bad data is
    // an input error ("Unexpected end of file", "Not a string", an entry
    // longer than its room).
    void LoadBanList();
    void ReadBanList(CVReader* reader);
    // Writes the whole list into the disk's loose folder (BanListFolder
    // when set). False, with a log line, when it cannot be written: the
    // bans still hold for this session.
    bool SaveBanList();
    // The list as written, one `code "name"` line per player.
    std::string BanListText() const;
    bool IsBanned(const char* identityCode);
    std::vector<BannedPlayer> BanList;
    std::string BanListFolder;

    // ---- Admission (the transport's handler) -----------------------------------
    static NetResult ServerMsgHandler(void* session, NetMsg id, void* message);
    // The checks of a connecting player: connect record of 84 bytes with
    // the protocol version and this host's mod name, not banned, a free
    // connect slot (taken here, its index into *slot). Ok or a refusal.
    NetResult AdmitPlayer(const uint8_t* data, size_t size, const NetAddress* address, uintptr_t* slot);
    int FindFreeConnectSlot();
    void FreeConnectSlot(int index);
    ConnectSlot ConnectSlots[kMPPlayers];

    // ---- Sending ---------------------------------------------------------------
    // Player id 0: everybody (shorter than 256 bytes: the reliable bundle);
    // the own id: the own queue.
    void SendTo(uint32_t playerId, const uint8_t* message, size_t length);
    void Send(const uint8_t* message, size_t length) override { LoopBack(message, length); }
    void LoopBack(const uint8_t* message, size_t length);
    void FlushBundles();
    // 1010 to every present console subscriber and to `playerId`.
    void SendChat(const char* text, uint32_t playerId);
    void SendStateDelta();
    void UpdateApplicationDesc();
    // The host's local addresses "a.b.c.d:port, ...".
    std::string GetLocalAddressText();
    MsgBundle ReliableBundle, UnreliableBundle, PlayerBundle;
    // Set while the battle's records go to one player only (PlayerBundle).
    uint32_t PlayerBundleTarget = 0;
    // A record of the battle: into the one player's bundle while a target
    // is set, else into the bundle the message table gives its id (the
    // unreliable one for the state a later record replaces anyway), else
    // into everybody's reliable bundle.
    void AppendRecord(const uint8_t* record, size_t size);
    // The ships of the running battle announced to one player (a player
    // that joined the running game), in one bundle of its own.
    void AnnounceShipsTo(uint32_t playerId);
    uint8_t Shadow[kMPGameSettingsSize] = {};
    HostInfo HostRecord;
    bool Published = false;

    // ---- Game lifecycle --------------------------------------------------------
    bool StartGame(const MPGameEntry& entry);
    void EndGame();
    void AbortGame();
    // The game clock: while a game runs, PrepareTime counts down to 0 (not
    // while HoldPreparation is set), then Duration; Duration reaching 0
    // ends the game. JumpInTime counts down from the game's start (standing
    // with a held preparation) to 0, after which players whose ships still
    // wait outside stay out; the unlimited value stays. Deltas go out when
    // a whole second of either passes.
    void RunGameClock(float seconds);
    bool HoldPreparation = false;
    // Teams (1..3) whose ships may not jump in, set by the game's rules;
    // kept by the session, not sent in the block. Cleared when a game starts.
    bool JumpInRefused[kMPTeamRecords] = {};
    bool TeamMayJumpIn(int team) const { return team < 0 || team >= kMPTeamRecords || !JumpInRefused[team]; }

    // ---- Teams and players (gserverteams.cpp) -----------------------------------
    int AddRosterName(const char* name);
    // 99 no record, 11 dead, 0 done or already in team 1, 2 team change
    // not allowed, 1 team 1 full.
    int AssignToFirstTeam(uint32_t playerId);
    // The same rules for team 1, 2 or 3 (message 2010).
    int AssignToTeam(uint32_t playerId, int team);
    bool LeaveTeam(uint32_t playerId);
    bool SetPlayerDead(uint32_t playerId);
    // 1006 {11}, the ban list entry, then the connection is dropped.
    bool BanPlayer(uint32_t playerId);
    // 1006 {10}, then the connection is dropped.
    bool KickPlayer(uint32_t playerId);
    void ShipRemoved(MPShip& ship, bool full);
    bool RemovePlayerShips(uint32_t playerId, bool full);
    // Every ship still owned by player record `slot` (one of either list)
    // belongs to no player record from now on.
    void ReleasePlayerShips(int slot);
    void ReturnShipValue(MPShip& ship, bool jumped, bool full);
    void UpdateTransmitTargets();
    // Seconds each player record still waits after leaving a team before
    // its ships may jump in (the left team's TeamChangeEnabled).
    float ChangeWait[kMPPlayers] = {};
    uint8_t RaceUsed[kMPPlayers] = {};
    std::string RaceNames[kMPPlayers];  // sent to each joining player

    // ---- Received messages -----------------------------------------------------
    bool IsActive() const override { return Block.GameState != 0; }
    NetEndpoint* GetDirectPlay() override;
    void Tick(float seconds) override;
    void HandleMessage(const uint8_t* message, size_t length, uint32_t sender) override;
    // A bundle from a player is refused whole (with its trace).
    bool AcceptsBundleFrom(uint32_t sender, size_t length) override;
    // What each player may make the host do, and the trace of what the
    // host refused (limits from the options "HostMaxRecordsPerSecond" and
    // "HostMaxBytesPerSecond", taken when the session starts).
    HostGuard Guard;
    // 2020 and 2030 are acted on only while this is set: the option
    // "HostConsoleSharing" when the session starts (off by default).
    bool ConsoleSharing = false;

protected:
    // Hands bytes to the transport: one player or everybody (0), reliable
    // and in order or not. Nothing without a transport. Tests look here.
    virtual void Transmit(uint32_t playerId, const uint8_t* data, size_t length, bool reliable);
    // Drops a player's connection (after its last message went out).
    virtual void Disconnect(uint32_t playerId);
    void OnPlayerCreated(uint32_t slotIndex, uint32_t playerId);
    void OnPlayerDestroyed(uint32_t playerId);
    // The record (other than `except`) of a present player of that name,
    // compared as the lobby shows names (upper-cased); -1 for none or an
    // empty name.
    int FindPlayerNamed(const char* name, int except) const;
    void OnChatLine(const uint8_t* message, size_t length, uint32_t sender);
    // The battle requests (gserverrequests.cpp): each returns the reply
    // code; `p` is the sender's record. Reply sends the code and logs the
    // request being answered with the player's value left, so that an
    // operator sees what players bought and why a request was refused.
    void Reply(const MPPlayerSlot& p, int code);
    // A refused request: the one line "record <id> of player <id>
    // refused: <why>" and the reply code, sent without a line of its own.
    void Refuse(const MPPlayerSlot& p, int code, const char* why);
    void SendReplyCode(const MPPlayerSlot& p, int code);
    // Returns the reply code, or kAnswered when it refused the request
    // (Refuse) itself.
    static constexpr int kAnswered = -1;
    int OnAddShip(MPPlayerSlot& p, uint32_t fleetPlayer, int row);
    int OnRemoveShip(MPPlayerSlot& p, uint32_t fleetPlayer, uint16_t unit);
    int OnFitDevice(MPPlayerSlot& p, uint32_t fleetPlayer, uint16_t unit, int type, int slot);
    int OnRemoveDevice(MPPlayerSlot& p, uint32_t fleetPlayer, uint16_t deviceUnit);
    int OnJumpIn(MPPlayerSlot& p);
    int OnDeleteNavPoint(MPPlayerSlot& p, uint16_t unit);
    int OnGroup(MPPlayerSlot& p, const uint8_t* message);
    void OnUnitRequest(MPPlayerSlot& p, const uint8_t* message, size_t length);
    // The sender's record for the messages that do not carry its id.
    MPPlayerSlot* TransportSender(uint32_t sender);
    // The sender's own ship of that unit, of either list, or null.
    MPShip* OwnShip(const MPPlayerSlot& p, uint16_t unit);
    // The sender's record when the payload's own id at `at` names the
    // sender; else null (the message is dropped).
    MPPlayerSlot* SenderRecord(const uint8_t* message, size_t at, uint32_t sender);
    void RaiseGameStateChanged();
    // The team steps on a record the caller already holds (the sender's),
    // without looking the player up again.
    int AssignToTeam(MPPlayerSlot& p, int team);
    void LeaveTeam(MPPlayerSlot& p);
    // The ships of player record `owner` leave the battle (RemovePlayerShips).
    void RemoveShipsOf(int owner, bool full);

    std::unique_ptr<NetServer> server_;
    std::vector<uint32_t> dropQueue_;  // players to disconnect (queue bound), under QueueLock
    int lastClockSecond_ = -1, lastJumpSecond_ = -1;
    // Devices (by unit) that bought ships came with but their team's stock
    // could not give: they never go into the stock. Cleared with each game.
    std::set<uint16_t> unstockedDevices_;
    // A received message changed the block: the frame sends one delta.
    bool deltaPending_ = false;
    // The id of the request being handled (for Reply's log line).
    uint16_t request_ = 0;
};
