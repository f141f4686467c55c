#pragma once
// What a multiplayer session needs of the program around it: the world
// view (entering and leaving the multiplayer battle, the lobby, the
// dedicated-server dialog, the chat history, the console, race names) and
// the battle (its two ship lists and the ships' value bookkeeping). The
// session reaches both only through these interfaces, so that tests put
// doubles in and the session code does not depend on the world view or the
// battle simulation. The world view registers the real ones
// (SetSessionWorld) before it creates a session.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MPGameSettings;
struct MPTeamSettings;
class MPGameEntry;

// One battle ship as the session's ship-value bookkeeping sees it.
class MPShip {
public:
    virtual ~MPShip() = default;
    // The player record index (0..11) of the owning player, -1 for none.
    virtual int OwnerSlot() const = 0;
    // The id (1..3) of the ship's team record, 0 for none.
    virtual int TeamId() const = 0;
    // The multiplayer ship type id, 0 for none.
    virtual int ShipTypeId() const = 0;
    // Active list: the ship is present in the battle.
    virtual bool Present() const = 0;
    // The ship has entered the battle (not still waiting to jump in).
    virtual bool Entered() const = 0;
    // Its value went back to its owner already.
    virtual bool ValueReturned() const = 0;
    virtual void SetValueReturned() = 0;
    // The ship class's price and maximum hit points.
    virtual int ClassPrice() const = 0;
    virtual float ClassHitPoints() const = 0;
    struct Device {
        int TypeId = 0;
        int Price = 0;
        bool Intact = true;  // neither destroyed nor damaged
        uint16_t Unit = 0;   // the device's network unit id
    };
    virtual std::vector<Device> Devices() const = 0;
    // Raises a script event on the ship's race and units with the event
    // argument "team".
    virtual void RaiseEvent(const char* name, int team) = 0;
    // A ship that never entered: marked removed.
    virtual void MarkRemoved() = 0;
    // Any other ship starts jumping out (true); one that cannot (it cannot
    // move, or has no way out) leaves the battle at once (false): a ship
    // whose value went back does not stay.
    virtual bool StartJumpOut() = 0;
    // The ship's owner link changed (its value went back): the battle
    // announces it.
    virtual void OwnerLinkChanged() = 0;
    // The ship's player left: it belongs to no player record any more (the
    // battle announces it), so that whoever takes the record next has no
    // say over it, and it fights for nobody (it holds its fire while it
    // leaves).
    virtual void ClearOwner() = 0;
    // The ship's network unit id (the low 16 bits of its object id).
    virtual uint16_t Unit() const { return 0; }
    // The ship's own name (its campaign ship's), empty when it has none.
    virtual std::string Name() const { return {}; }
    // The ship can take a device of the type in that slot: 0 a boat (a
    // device that needs no slot of its own), else a free slot of its class
    // that fits the type.
    virtual bool FitsSlot(int /*deviceTypeId*/, int /*slot*/) const { return false; }
};

// The battle scene of a multiplayer game.
class MPBattle {
public:
    virtual ~MPBattle() = default;
    // The active list (active = true) or the list of removed and waiting
    // ships.
    virtual std::vector<MPShip*> Ships(bool active) = 0;
    // This machine's player record index (0..11, -1 none).
    virtual void SetLocalPlayerIndex(int index) = 0;
    // The race of this machine's player.
    virtual void SetPlayersRace(int raceId) = 0;
    // The host announces every ship of the battle it entered to the clients
    // (their battles start without ships); called once the game state 1 is
    // on its way, so that the clients take the records.
    virtual void AnnounceShips();

    // ---- What the host's request handling asks of the battle -------------------
    // The session has checked the sender, its team, the budget and the
    // limits before it calls these; the battle checks what only it knows
    // (the units themselves). The defaults log "not built yet" once and
    // fail: fallbacks of the network tests' battles; zerith's battle
    // (GVBattle of RegisterSessionWorld, game/worldview/gvsession.cpp)
    // overrides every one.
    // The value a new ship of the ship type would have (its class's price
    // and that of its devices); -1 for a type the battle cannot make.
    virtual int ShipTypeValue(int shipTypeId);
    // A new waiting ship (in the list of removed and waiting ships) of the
    // ship type, owned by player record `ownerSlot`; null when it cannot
    // be made.
    virtual MPShip* AddWaitingShip(int ownerSlot, int shipTypeId);
    // Takes a waiting ship out of the battle for good (its value went back).
    virtual bool DiscardWaitingShip(MPShip& ship);
    // The ship of either list with that unit id, or null.
    virtual MPShip* FindShip(uint16_t unit);
    // The ship carrying the device with that unit id (its type into
    // *typeId), or null.
    virtual MPShip* DeviceShip(uint16_t deviceUnit, int* typeId);
    // Fits a device of the type in the slot (0 a boat) of a waiting ship.
    virtual bool FitDevice(MPShip& ship, int deviceTypeId, int slot);
    // Takes the device with that unit id off a waiting ship.
    virtual bool RemoveDevice(MPShip& ship, uint16_t deviceUnit);
    // A waiting ship enters the battle at the spawn point.
    virtual bool JumpIn(MPShip& ship, const MPTeamSettings& team);
    // Deletes the navigation point with that unit id when player record
    // `senderSlot` placed it (its PlayerDeletable flag set).
    virtual bool DeleteNavPoint(uint16_t unit, int senderSlot);
    // Group `group` (0..3) of player record `senderSlot` becomes the named
    // ships, each already checked to be the sender's.
    virtual bool StoreGroup(int senderSlot, int group, const std::vector<MPShip*>& ships);
    // One of the 3000-range requests (3002..3120), acted on only for the
    // sender's units (values clamped); false when dropped.
    virtual bool ApplyUnitRequest(const uint8_t* message, size_t length, int senderSlot);
    // Why the last unit request was dropped (never null).
    virtual const char* LastRefusal() const { return "not carried out"; }
};

class GSessionWorld {
public:
    virtual ~GSessionWorld() = default;
    // The program runs as a dedicated server (no screens, no own player).
    virtual bool Dedicated() const = 0;
    // The battle scene, or null.
    virtual MPBattle* Battle() = 0;
    // Enters the multiplayer battle of a game: reads the mission that
    // follows the entry's "MULTIPLAYER" block, fills the block's location
    // fields (offsets 600..679 and 728..747), enters the battle, loads the
    // teams' resources, sets the scene radius and starts the music. False
    // when any step fails.
    virtual bool EnterBattle(const MPGameEntry& entry, MPGameSettings& block) = 0;
    // The script event "MPGameOver" on the global rules.
    virtual void GameOver() = 0;
    // After a game ended: the lobby replaces the battle screen (told the
    // game finished), the mission is deleted, unreferenced script values
    // are collected and the menu music plays.
    virtual void LeaveBattle() = 0;
    // The name given to race 50..61 of the universe.
    virtual void NameRace(int raceId, const char* name) = 0;
    // A chat line for the chat history (the active screen is told).
    virtual void ChatLineAdded(uint32_t playerId, const char* sender, const char* text) = 0;
    // The dedicated-server dialog shows the session's state again.
    virtual void RefreshDialog() = 0;
    // Runs a console line for a player (its output goes back as 1010).
    virtual void ConsoleCommand(uint32_t playerId, const char* text) = 0;
    // The price of a device type of the universe, 0 when unknown.
    virtual int DevicePrice(int deviceTypeId) = 0;
    // Client side: the host dropped this player (reason 10 kicked, 11
    // banned), the running game was aborted (back to the lobby), a line of
    // the host's console arrived, the game ended (the battle view closes).
    virtual void SessionLeft(int reason) = 0;
    virtual void GameAborted() = 0;
    virtual void ConsoleLine(const char* text) = 0;
    virtual void EndBattleView() = 0;
};

// A world that has nothing: no battle, every step logging "not built yet"
// once and failing. Sessions use it while no world is registered: the
// fallback of the network tests. zerith's world view registers its world
// (RegisterSessionWorld, game/worldview/gvsession.cpp) in
// GVSpace::StartServer and GVSpace::StartClient before it creates a
// host or a client, the dedicated host included.
class GNoSessionWorld : public GSessionWorld {
public:
    bool Dedicated() const override { return false; }
    MPBattle* Battle() override { return nullptr; }
    bool EnterBattle(const MPGameEntry&, MPGameSettings&) override;
    void GameOver() override;
    void LeaveBattle() override;
    void NameRace(int, const char*) override;
    void ChatLineAdded(uint32_t, const char*, const char*) override;
    void RefreshDialog() override {}
    void ConsoleCommand(uint32_t, const char*) override;
    int DevicePrice(int) override { return 0; }
    void SessionLeft(int) override;
    void GameAborted() override;
    void ConsoleLine(const char*) override;
    void EndBattleView() override;
};

// Where chat lines go for the chat history the multiplayer screens show:
// set by the screens at start-up (null: none).
using ChatSink = void (*)(uint32_t playerId, const char* sender, const char* text);
ChatSink& SessionChatSink();

// A client's battle as the session drives it: entering the battle of the
// host's game (the client's own game of that type and name, mission 300
// without ships or scripts), applying each battle record of the host to it,
// and telling the player that the host's game is not among the client's.
// Set by the world view (RegisterClientBattle, game/worldview/gvmirror.cpp,
// which GVSpace::StartClient calls before it creates the client);
// while Enter or Record is null, as in the network tests, the client logs
// "not built yet" once and stays in the lobby.
struct ClientBattleHooks {
    bool (*Enter)(const MPGameEntry& game) = nullptr;
    void (*Record)(const uint8_t* data, size_t size) = nullptr;
    void (*NoGame)() = nullptr;
};
ClientBattleHooks& SessionClientBattle();

// Draws one frame of the wait screen while hosting blocks (NAT traversal
// start-up): set by the game at start-up (null: none).
using WaitFrameHook = void (*)();
WaitFrameHook& SessionWaitFrame();

// The registered world (never null: a GNoSessionWorld when none is).
GSessionWorld& SessionWorld();
void SetSessionWorld(GSessionWorld* world);
