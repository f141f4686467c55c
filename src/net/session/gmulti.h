#pragma once
// Room session: the two ends of a multiplayer session. gmulti.h holds the
// session base GMulti (the shared settings block with the player records,
// the local player record, the receive queue, the message log, the ship
// value budgets and the chat line); gserver.h the host, gclient.h the
// client, favourites.h the client's favourite hosts, sessionworld.h what a
// session needs of the world view and the battle.
//
// Nothing received is trusted: every queued message keeps the sender the
// transport names, and the ends check each message (CheckMessage) and its
// sender before acting on it.
//
// Threads: the transport's network thread pushes into the receive queue
// (under QueueLock, which also guards the host's connect slots and ban
// list); everything else belongs to the main thread.

#include <cstddef>
#include <cstdint>
#include <vector>
#include <mutex>
#include <string>

#include "net/logs/messagelog.h"
#include "net/mpsettings.h"
#include "net/session/sessionworld.h"
#include "platform/net/session.h"

class GMasterClient;
class NetEndpoint;

// The receive queue: messages in arrival order, each a kept transport
// buffer (handle not 0) or a copy in the queue's byte store (handle 0, no
// data pointer: its place in the store), so that queueing a copy allocates
// nothing once the store has grown to a frame's messages. At most
// kMaxBytes are held: a push past it is refused.
class MsgQueue {
public:
    static constexpr size_t kMaxBytes = size_t{16} << 20;
    struct Node {
        uint32_t Sender = 0;  // the transport's sending player (0: the own end)
        uint8_t* Data = nullptr;  // a transport buffer's bytes (or a copy handed out by Pop)
        NetBufferHandle Handle = 0;
        size_t Length = 0;
        size_t Offset = 0;  // a copy's place in the byte store
    };
    // False (nothing queued) when the queue would pass kMaxBytes; the
    // caller keeps the data then.
    bool Push(const Node& node);
    // Copies the bytes into the store.
    bool PushCopy(uint32_t sender, const uint8_t* data, size_t length);
    // The oldest node, owned by the caller from then on: a transport
    // buffer, or a copy's bytes in a new[] block of its own.
    bool Pop(Node& out);
    // Moves every queued node, in order, into `out` and the store into
    // `store` (both emptied first, their storage kept): the drain takes the
    // lock once per batch, not once per message. A copy's bytes are at
    // store.data() + Offset.
    void TakeAll(std::vector<Node>& out, std::vector<uint8_t>& store);
    size_t Count() const { return nodes_.size() - head_; }
    size_t Bytes() const { return bytes_; }

private:
    // Nodes before head_ were popped; the storage is kept between batches.
    std::vector<Node> nodes_;
    std::vector<uint8_t> store_;
    size_t head_ = 0;
    size_t bytes_ = 0;
};

class GMulti {
public:
    explicit GMulti(GSessionWorld* world = nullptr);  // null: the registered world
    virtual ~GMulti();
    GMulti(const GMulti&) = delete;
    GMulti& operator=(const GMulti&) = delete;

    // Makes this the current session, stores the current text language in
    // the local record.
    bool Init();

    // ---- Operations of the two ends ----------------------------------------------
    virtual bool OpenLogForReplay(const char* path);
    virtual bool IsActive() const = 0;
    // The host: into its own queue; a client: to the host.
    virtual void Send(const uint8_t* message, size_t length) = 0;
    // Every frame (the world view): drains the queue and runs the clocks.
    virtual void Tick(float seconds);
    virtual NetEndpoint* GetDirectPlay() = 0;
    // One received message (a bundle's sub-messages one by one) with the
    // transport's sender (0: the own end's loop-back or a replay).
    virtual void HandleMessage(const uint8_t* message, size_t length, uint32_t sender);
    virtual void ReturnBuffer(NetBufferHandle handle);
    // Only the host sends bundles: a client takes them from its host (every
    // sender), the host from nobody but its own queue (sender 0). An end
    // that refuses one may say so here.
    virtual bool AcceptsBundleFrom(uint32_t /*sender*/, size_t /*length*/) { return true; }

    // ---- Queue ---------------------------------------------------------------------
    // Drains the receive queue: logs each message as received, opens
    // bundles (their sub-messages checked as the host's), hands each on and
    // returns or frees its buffer. A bundle from anyone but the host is
    // dropped whole.
    void PumpMessages();
    // Queues a copy of the bytes (loop-back, replay); false past the bound.
    bool PushCopy(const uint8_t* data, size_t length, uint32_t sender = 0);
    // Queues a kept transport buffer (the network thread); false past the
    // bound (the caller returns the buffer).
    bool PushBuffer(uint8_t* data, size_t length, NetBufferHandle handle, uint32_t sender);
    size_t QueueCount();

    // ---- Log ---------------------------------------------------------------------
    // A new log for recording in LogFolder (empty: the current folder); no
    // recording when it cannot be created.
    bool OpenLogForWrite();
    std::string LogFolder;

    // ---- Players and budgets ------------------------------------------------------
    // The record with that id among the twelve; null for id 0 or none.
    // (Inline: the host asks for the sender's record with every record.)
    MPPlayerSlot* FindPlayer(uint32_t playerId) {
        const int i = FindPlayerIndex(playerId);
        return i < 0 ? nullptr : &Block.Players[i];
    }
    int FindPlayerIndex(uint32_t playerId) const {  // -1 when none
        if (playerId == 0) return -1;
        for (int i = 0; i < kMPPlayers; ++i)
            if (Block.Players[i].PlayerId == playerId) return i;
        return -1;
    }
    int CountFirstTeamPlayers() const;
    int GetShipValueBudget(uint32_t playerId);
    // Adds to the budget, never below the team's MinShipValue; returns the
    // stored value, 0 when nothing was changed.
    int AddShipValue(uint32_t playerId, int delta);
    bool CanAffordDevice(const MPShip& ship, int deviceTypeId);
    // Ships of the battle with an owner matching every non-zero filter:
    // the active list (present ships, unless skipActive) and the list of
    // removed and waiting ships. 0 without a battle.
    int CountShips(int teamId, uint32_t playerId, int shipTypeId, bool skipActive);
    bool GetPeerFlag(uint32_t playerId);
    // Chat message 3000 through Send; team 0 is the own team (nothing sent
    // without an own record), others are cut to a byte (0xFF everybody).
    void SendChatLine(int team, const char* text);

    // The team record of a player record (null without team).
    MPTeamSettings* TeamOf(const MPPlayerSlot& slot);

    GSessionWorld& World() { return *world_; }

    // The session carries no voice transport (nothing creates a voice
    // object), so releasing its voice connection drops the request for one.
    void ReleaseVoice() { VoiceRequested = false; }

    // ---- Fields --------------------------------------------------------------------
    GMasterClient* MasterClient = nullptr;
    MPGameSettings Block;
    MPPlayerSlot Local;          // own player id, name, face, language
    float TeamChangeWait = 0;    // TeamChangeEnabled of the team last left
    uint32_t LastReplyCode = 0;  // the host's last answer to a request
    MsgQueue Queue;
    std::mutex QueueLock;
    MessageLog Log;              // LogMode = Log.Mode, LogClock = Log.Clock
    bool VoiceRequested = false;
    bool NatActive = false;
    // Set when the running game ended (the host's end of the game, a
    // client's copy of the block turning to game over); the lobby shown
    // after the battle takes it and opens the game's results.
    bool GameFinishedNotice = false;

protected:
    GSessionWorld* world_;
    // The batch PumpMessages is handing on, and the index of the message in
    // hand; FreeQueue frees what comes after it.
    std::vector<MsgQueue::Node> pumping_;
    std::vector<uint8_t> pumpStore_;
    size_t pumpAt_ = 0;
    bool inPump_ = false;
    // Frees every queued node.
    void FreeQueue();
};

// The application GUID every session description carries.
const NetGuid& SessionApplicationGuid();

// Takes the rich-text escapes out of a received text in place (each
// backslash with the character after it), so that screens lay chat lines
// and player names out as plain text.
void StripRichTextEscapes(char* text);

// The current session, or null; the host and the client pointers.
extern GMulti* gMulti;
class GServer;
class GClient;
extern GServer* gServer;
extern GClient* gClient;
