#pragma once
// The joining end of a multiplayer session: lists the hosts it can find
// (probes on the local network, the master server's listing, the player's
// favourites), keeps the favourites, joins a listed host or a typed
// address, sends requests to the host, acts on the host's messages and
// leaves.
//
// Only the host is listened to: every message the client acts on came from
// the transport's host player (or from a replayed log) and passed
// CheckMessage as the host's. What a client does with each:
//   1021 applies the run to its block (a run outside the block is
//        dropped); the game state turning 1 enters the battle of the
//        host's game (found by GameType and GameName among the client's
//        own games: none or two of that name leave the session, the player
//        told "mps_nogame"); turning 2 closes the battle view;
//   1025 names race 50..61;  1006 leaves the session and says why;
//   1008 back to the lobby;  1010 a line of the host's console;
//   1030 the host's reply code to the last request;
//   3000 a chat line for the chat history (rich-text escapes removed);
//   battle-state messages go to the client's battle (SessionClientBattle)
//        while it runs; one from another player than the host, a
//        malformed one or one arriving outside a battle is dropped with
//        one log line per id.
//
// Threads: ClientMsgHandler runs on the transport's network thread; it
// touches the server list (under ClientLock), the receive queue (under
// QueueLock) and single words (connection state, connect result, own id).
// Everything else is the main thread's.

#include <atomic>
#include <bitset>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/hostinfo.h"
#include "net/mpgame.h"
#include "net/session/favourites.h"
#include "net/session/gmulti.h"
#include "platform/net/client.h"

// One host found by a probe, the master server or the favourites.
struct ServerListEntry {
    HostInfo Host;
    char AddressText[21] = {};  // the answering machine's "hostname"
    uint32_t Port = 0;
    char RelayText[21] = {};
    uint32_t RelayPort = 0;
    bool Proxied = false, ThroughFacilitator = false, Invited = false;
    char InvitePassword[51] = {};  // not empty: replaces the typed password
    bool HasInfo = false;          // a host record was received
    bool Responded = false;
    uint32_t Latency = 0;                   // milliseconds
    float Lifetime = 1.5f;                  // seconds; kForever for favourites
    float Age = 0;                          // seconds since the last answer
    static constexpr float kForever = 3.4028235e38f;
};

// Source bits of a listing.
namespace listsrc {
constexpr uint32_t Lan = 1, Internet = 2, Favourites = 4;
}

// Connect results (what the transport said of a join).
namespace connres {
constexpr uint32_t None = 0, SessionFull = 1, InvalidPassword = 2, OtherFailure = 3, SessionTerminated = 100;
}

class GClient : public GMulti {
public:
    enum : uint32_t { StateIdle = 0, StateConnecting = 1, StateFailed = 2, StateComplete = 3 };

    explicit GClient(GSessionWorld* world = nullptr);
    ~GClient() override;

    // GMulti::Init; becomes the program's client; the transport client;
    // the favourites (from FavouritesFile).
    bool Init();
    // A fresh transport client (the old one, and with it a connection,
    // ends). False when it cannot be made.
    bool CreateDirectPlay();

    // ---- Listing ---------------------------------------------------------------------
    bool RefreshServerList(uint32_t mask, bool restart);
    void EnumHosts();
    void StopMasterQuery();
    // Copies the list under ClientLock (what the browser shows).
    std::vector<ServerListEntry> CopyServerList();
    size_t ServerCount();
    // Set whenever the list changes; the browser clears it.
    std::atomic<bool> ListChanged{false};
    uint32_t SourceMask = 0;

    // ---- Favourites ------------------------------------------------------------------
    void AddFavourite(const ServerListEntry& entry);
    void RemoveFavourite(const ServerListEntry& entry);
    bool IsFavourite(const ServerListEntry& entry) const;
    void LoadFavourites();
    void SaveFavourites();
    FavouriteList Favourites;
    std::string FavouritesFile;  // empty: FavouritesPath()

    // ---- Connection ------------------------------------------------------------------
    // Joins the listed host at `position` (the last one past the end; an
    // empty entry on an empty list) or, with a direct address text, that
    // address and port: leaves first, names the local player from the
    // options, opens a new message log and starts the join (state 1). The
    // transport's verdict gives state 3, or state 2 with FailureCode and
    // ConnectResult (also when the join cannot start). False only when the
    // direct address cannot be made.
    bool Connect(int position, const char* password, const char* directAddress, uint32_t directPort);
    void Leave();
    // The battle view closes (the world view's lobby takes over).
    void EndBattleView();
    bool IsConnected() const { return ConnState == StateComplete; }
    // "address:port" of an entry ("proxy relay:port" or the NAT peer id
    // for entries found through the facilitator), empty when unknown.
    std::string GetServerAddressText(const ServerListEntry& entry) const;

    // ---- Sending ---------------------------------------------------------------------
    void Send(const uint8_t* message, size_t length) override;
    // 2020: a line for the host's console (cut to 100 characters).
    void SendChat(const char* text);
    // 2030: subscribe to the host's console output.
    void SendConsoleRequest(bool on);

    // ---- Replay ----------------------------------------------------------------------
    // A log that is cut short, damaged or not a message log is refused
    // whole (false, the reason in *why, nothing replayed and the client as
    // it was); an empty log replays nothing and completes the connection.
    bool OpenLogForReplay(const char* path) override { return ReplayLog(path); }
    bool ReplayLog(const char* path, std::string* why = nullptr);

    // ---- GMulti ----------------------------------------------------------------------
    bool IsActive() const override { return IsConnected(); }
    NetEndpoint* GetDirectPlay() override { return client_.get(); }
    // Drains the queue, acts on a kick or the session's end, and drops
    // listed hosts that stopped answering: an entry goes when no answer
    // came for its lifetime past the next probe (kProbeInterval).
    void Tick(float seconds) override;
    static constexpr float kProbeInterval = 1.0f;
    void HandleMessage(const uint8_t* message, size_t length, uint32_t sender) override;

    static NetResult ClientMsgHandler(void* client, NetMsg id, void* message);

    // ---- State -----------------------------------------------------------------------
    std::atomic<uint32_t> ConnState{StateIdle};
    std::atomic<uint32_t> ConnectResult{connres::None};
    std::atomic<int32_t> FailureCode{0};  // the transport's refusal (NetResult), 0 none
    std::string ServerName;               // the joined host's name
    std::string ServerAddress;            // "address:port" of the joined host
    std::mutex ClientLock;
    // The host's player id: battle records come from it (or from a
    // replayed log, sender 0) and from nobody else. Taken from the
    // transport each frame while connected.
    uint32_t HostPlayerId = 0;
    // The client's own games (its ".mpgame" files of the game folders);
    // empty: read from the virtual disk.
    std::function<std::vector<std::unique_ptr<MPGameEntry>>()> ListGames;
    // The reason SessionLeft gets when the host's game is not the client's.
    static constexpr int kLeftNoGame = 12;
    // The battle of the running game was entered.
    bool InBattle() const { return inBattle_; }

private:
    void ApplyStateRun(const uint8_t* message, size_t length);
    void StartBattle();
    // In the battle: the own record's race becomes the battle's players'
    // race whenever it changes.
    void FollowOwnRace();
    void BattleRecord(const uint8_t* message, size_t length, uint32_t sender);
    void DropRecord(uint16_t id, const char* why);
    void AddChatLine(const uint8_t* message, size_t length);
    void OnEnumResponse(const NetMsgEnumHostsResponse& r);
    void OnConnectComplete(const NetMsgConnectComplete& r);

    std::unique_ptr<NetClient> client_;
    std::list<ServerListEntry> serverList_;
    ServerListEntry spare_;
    ServerListEntry selected_;  // the entry of the prepared connection
    bool hasSelected_ = false;
    NetAddress direct_;
    bool hasDirect_ = false;
    NetAddress device_;  // own device address ("Port" option)
    uint32_t lastMask_ = 0;
    bool masterQueryRequested_ = false;
    std::string password_;
    uint32_t enumHandle_ = 0;
    std::bitset<4096> notBuiltLogged_;  // battle-state ids already logged
    std::bitset<4096> droppedLogged_;   // dropped battle-state ids already logged
    bool inBattle_ = false;
    // The race last given to the battle as the players' race (-1: none yet).
    int playersRace_ = -1;
    bool startPending_ = false;  // the game started: enter once the block is in
    bool wholeBlock_ = false;    // the host's whole block has come in since the join
    uint8_t blockBytes_[kMPGameSettingsSize] = {};  // the block as the host sent it
    std::atomic<uint32_t> joinedId_{0};  // own player id from the transport
    int32_t pendingLeave_ = -1;         // a reason to leave after this drain
};
