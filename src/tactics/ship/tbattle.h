#pragma once
// Room ship: the battle ship (TShip) made from a campaign ship, its battle
// devices (TDevice, TShield; the engine device lives in tengine.h), the
// behaviour, side and relations of ships, and the battle's small lists.
//
// tbattle.h: what ships and devices need of the battle around them.
// TBattle is the part of the battle scene that ships and devices read and
// write: its ship, removed-ship, device and selection lists, unit slots,
// switches, tables and the operations the scene carries out for them (race
// AI, reference clearing, deferred deletion). The battle scene derives from
// it. TNetLink is the multiplayer send interface (host bundle and client
// requests), TScreenHooks what the battle screen, the multiplayer screens
// and the world view do for ships; both do nothing until registered.
// TRecord builds little-endian network records. Main thread only.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "basic/core/pooledlist.h"
#include "engine/scene/scene.h"
#include "tactics/scene/tstar.h"
#include "tactics/warnings/twarnings.h"

class TShip;
class TDevice;
class TCannon;
class UShip;
class UDevice;
class Vars;
class VarTree;

// Logs "<what>: not built yet" the first time each name is called.
void NotBuiltYet(const char* what);

// ---------------------------------------------------------------- network

// The multiplayer session as ships and devices see it. Null (the default)
// is a single-player battle: nothing is sent.
class TNetLink {
public:
    virtual ~TNetLink() = default;
    // The host's session object exists (records may be appended).
    virtual bool HostSession() const = 0;
    // A multiplayer session is current (host or client).
    virtual bool InSession() const = 0;
    // This machine is a client of a multiplayer battle.
    virtual bool IsClient() const = 0;
    // Appends a record to the host's bundles: the reliable one, or the
    // unreliable one for the records the message table puts there (a length
    // byte is added by the bundle).
    virtual void Append(const uint8_t* data, size_t size) = 0;
    // Sends a request record to the host (client).
    virtual void Send(const uint8_t* data, size_t size) = 0;
    // Player slot of this machine's player, -1 for none.
    virtual int LocalPlayerSlot() const { return -1; }
    // The host gives a leaving ship's value back to its owner.
    virtual void ReturnShipValue(TShip*, bool /*jumpedOut*/) {}
    // The session's player records: the record index of a player id (-1
    // for none), and of a record its player id (0 for a free record) and
    // the race its ships fight under (-1 for a player without team) and
    // its team (0 none).
    virtual int PlayerSlotOfId(uint32_t /*playerId*/) const { return -1; }
    virtual uint32_t PlayerIdOfSlot(int /*slot*/) const { return 0; }
    virtual int PlayerRaceOfSlot(int /*slot*/) const { return -1; }
    virtual int PlayerTeamOfSlot(int /*slot*/) const { return 0; }
    // Whether the player of a record is present in the game (in the
    // running game or in the battle).
    virtual bool PlayerPresentOfSlot(int /*slot*/) const { return false; }
    // The host adds to the damage-dealt tally (`Gain`, negative takes away)
    // and the kill counter of a player record and of that player's team
    // record; nothing for a free record or one outside the records.
    virtual void CreditPlayer(int /*slot*/, float /*gain*/, int /*kills*/) {}
};
void SetTNetLink(TNetLink* link);
TNetLink* GetTNetLink();
bool NetHostSession();
bool NetInSession();
bool NetIsClient();
// Host: appends the record while the host's session object exists.
void NetRecord(const uint8_t* data, size_t size);
// While one lives the host sends no records: a ship being made writes
// records of its state before the clients know its unit, and its
// announcement (TShip::SendCreate) carries that state anyway.
class NetRecordsHeld {
public:
    NetRecordsHeld();
    ~NetRecordsHeld();
    NetRecordsHeld(const NetRecordsHeld&) = delete;
    NetRecordsHeld& operator=(const NetRecordsHeld&) = delete;
};
// A client's request to the host.
void NetRequest(const uint8_t* data, size_t size);

// A record under construction: little-endian numbers, 32-bit floats, texts
// in fixed zero-terminated fields.
class TRecord {
public:
    explicit TRecord(uint16_t id) { U16(id); }
    TRecord& U8(uint32_t v);
    TRecord& U16(uint32_t v);
    TRecord& U32(uint32_t v);
    TRecord& F32(float v);
    // `field` bytes: the text cut to field - 1 characters and zero-filled.
    TRecord& Text(const char* text, size_t field);
    const uint8_t* Data() const { return bytes_.data(); }
    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    void Record() const { NetRecord(Data(), Size()); }
    void Request() const { NetRequest(Data(), Size()); }
    // Outside a session nothing; a client sends it as a request when asked,
    // the host records it.
    void RecordOrRequest(bool request) const;

private:
    std::vector<uint8_t> bytes_;
};

// The unit number of a script object: the low 16 bits of its object id.
uint16_t UnitNumber(Vars* object);
// The owning player of a ship as records carry it: its player record index
// plus one, 0 for none (a ship of nobody and the first player's differ).
uint32_t OwnerNumber(int playerSlot);
// The player record index of such a number, -1 for none or one outside the
// twelve records.
int PlayerSlotOfOwner(uint32_t owner);

// ---------------------------------------------------------------- screens

// What the battle screen, the multiplayer screens, the world view and the
// camera do for ships; each hook does nothing while null.
struct TScreenHooks {
    // The battle screen forgets a ship that leaves (screen operation 36).
    void (*ForgetShip)(TShip* ship) = nullptr;
    // The battle screen has exactly this ship selected: select it again so
    // that its panels show new values.
    void (*RefreshSelection)(TShip* ship) = nullptr;
    // Multiplayer ship configuration: a device was removed / installed on
    // a campaign ship it may show.
    void (*DeviceRemoved)(TDevice* device) = nullptr;
    void (*DeviceInstalled)(TShip* ship, UDevice* device) = nullptr;
    // The world view drops the queued dialogs spoken by the ship.
    void (*ForgetShipDialogs)(UShip* ship) = nullptr;
    // One frame of the loading screen.
    void (*WaitFrame)() = nullptr;
};
void SetTScreenHooks(const TScreenHooks& hooks);
const TScreenHooks& GetTScreenHooks();

// ---------------------------------------------------------------- the battle

// A list of item pointers in the order they came that finds an item's node
// by a look-up instead of a walk: the battle's devices and network objects
// come and go by the hundred in a large battle. An item may be listed more
// than once; removing takes its first node, as a plain list does.
template <class T>
class TIndexedList {
public:
    TIndexedList() = default;
    TIndexedList(const TIndexedList&) = delete;
    TIndexedList& operator=(const TIndexedList&) = delete;

    void Append(T* item) {
        if (!list_.Append(item)) return;
        Entry& e = index_[item];
        if (e.count++ == 0) e.first = list_.Tail;
    }
    // Unlinks the item's first node; null (nothing changes) when not listed.
    T* Remove(T* item) {
        auto it = index_.find(item);
        if (it == index_.end()) return nullptr;
        list_.RemoveNode(it->second.first);
        if (--it->second.count == 0) index_.erase(it);
        else it->second.first = list_.Find(item);
        return item;
    }
    PooledListNode* Find(const void* item) const {
        auto it = index_.find(item);
        return it == index_.end() ? nullptr : it->second.first;
    }
    bool Contains(const void* item) const { return Find(item) != nullptr; }
    void Clear() {
        list_.Clear();
        index_.clear();
    }
    int32_t Count() const { return list_.Count; }
    PooledListNode* First() const { return list_.Head; }
    typename PooledListOf<T>::Iterator begin() const { return list_.begin(); }
    typename PooledListOf<T>::Iterator end() const { return list_.end(); }

private:
    struct Entry {
        PooledListNode* first = nullptr;
        int32_t count = 0;
    };
    PooledListOf<T> list_;
    std::unordered_map<const void*, Entry> index_;
};

// Intrusive list header {first, last, count}; the links live in the items.
template <class T>
struct TListHeader {
    T* First = nullptr;
    T* Last = nullptr;
    int32_t Count = 0;
};

// One entry of the battle statistics' lost-ships list.
struct TLostShip {
    TLostShip* Prev = nullptr;
    TLostShip* Next = nullptr;
    bool PlayerSide = false;
    char Name[52] = {};
    int32_t ClassId = 0;
    int32_t CaptainId = -1, CaptainFace = -1, CaptainRank = 0;
    bool Deleted = false;
    int32_t BoatsLaunched = 0, BoatsArrived = 0;  // evacuation boats of the lost ship
};
// One entry of the kill list: per side and ship class the count.
struct TKillCount {
    TKillCount* Prev = nullptr;
    TKillCount* Next = nullptr;
    bool PlayerSide = false;
    int32_t ClassId = 0;
    int32_t Count = 0;
};

constexpr int kUnitSlots = 30;  // slot 0 unused; 1..29 given out

class TBattle : public SScene {
public:
    TBattle();
    ~TBattle() override;

    // ---- lists ----
    TListHeader<TShip> Ships;         // through TShip::Prev / Next
    TListHeader<TShip> RemovedShips;  // the same links, Preloaded ships
    TListHeader<TShip> Selection;     // through TShip::SelPrev / SelNext
    TIndexedList<TDevice> Devices;    // every battle device
    TShip* UnitSlots[kUnitSlots] = {};
    // The voice queue of the ships' warnings.
    VoiceQueue WarningVoices;

    // ---- switches ----
    bool RaisesEvents = true;       // script events are raised
    bool SelectionEvents = false;   // "Selected"/"Deselected" are raised
    bool Running = true;            // the battle runs (leaving events)
    bool KeepsStatistics = true;    // battle statistics are kept
    bool KeepsSquadrons = true;     // craft squadrons persist after battle
    bool ProtectsPlayerSide = false;
    bool UnlimitedAmmo = false;     // weapons are refilled after each shot (a cheat)
    bool InPeriodStep = false;      // this step ends an energy-system Period
    bool InNetSyncStep = false;     // the host's once-a-second network step
    bool LoadingSave = false;       // a saved battle is being read
    // While a saved battle is read: the ships' territory orders whose centre
    // is an object the block names only further on (an area, whose line
    // follows the ships), with its saved id; the scene resolves them at the
    // end of its block.
    std::vector<std::pair<struct ClosingOrder*, uint32_t>>* UnresolvedTerritories = nullptr;
    bool BoundToLocation = true;    // the scene is bound to a battle location
    bool Multiplayer = false;       // a multiplayer battle

    // ---- the location ----
    // The location's star (absent: intensity 0; the scene fills it when it
    // is built) and its heat value and gravity pull at a point.
    TLocationStar Star;
    float GetStarInfluence(const Vector3& point, Vector3* pull) const { return StarInfluenceAt(Star, point, pull); }
    // The radius of the battle area (the playing field): present ships
    // beyond it are drawn back towards the origin; 0 for none. The scene
    // sets it (70000, 30000 with a procedural background, and scripts).
    float SceneRadius = 0;
    // The world view halts ship motion, radiation and repair (null: never).
    static bool (*WorldViewMotionHalt)();
    static bool MotionHalted() { return WorldViewMotionHalt && WorldViewMotionHalt(); }

    // ---- tables ----
    int32_t ExperienceTable[3][6] = {};
    float RepairFactor[65];
    int32_t RangeClass[kUnitSlots][kUnitSlots] = {};

    // ---- ships the scene points at ----
    TShip* TargetShip = nullptr;
    TShip* OrderSlot = nullptr;
    TShip* LookedAt = nullptr;
    TShip* PrevLookedAt = nullptr;
    TShip* Followed = nullptr;
    TShip* Focused = nullptr;
    TShip* PlayerFocus = nullptr;
    TShip* SyncShip = nullptr;
    // A turret drawn whatever its own pre-render would decide (the turret
    // forgets itself here when it goes).
    TCannon* HighlightedTurret = nullptr;

    // ---- statistics ----
    TListHeader<TLostShip> LostShips;
    TListHeader<TKillCount> Kills;
    // What the player's race fired: projectiles (the debriefing's launched
    // torpedoes) and craft that end in a blast (its launched missiles).
    int32_t FiredProjectiles = 0;
    int32_t FiredCraftBlasts = 0;
    TLostShip* AppendLostShip();
    TKillCount* AppendKill();

    // ---- operations the scene carries out ----
    // The first ship (of the ships list) standing for the campaign ship.
    TShip* Ship_Find(UShip* ship) const;
    // The relation value of race a towards race b (1 allied, 2 hostile).
    virtual int Relation(int a, int b) const;
    bool AreAllied(int a, int b) const { return Relation(a, b) == 1 && Relation(b, a) == 1; }
    // Clears the battle's references to a ship or device that goes: the
    // pointers above and the warnings about it (overrides call this).
    virtual void ClearShipReferences(Vars* object);
    // Raises a script event on a race, its rules and its units (the race
    // path of the script engine).
    virtual void RaiseRaceEvent(Vars* ship, VarTree* args, const char* name, int race);
    virtual void RecountShips() {}
    virtual void ShipsChanged() {}
    virtual bool PreloadEffectSet(int /*entry*/) { return true; }
    // The environment and shadow maps ships and device bodies take (null
    // when switched off).
    virtual class SEnvMap* ShipEnvMap() const { return nullptr; }
    virtual class SShadowMap* ShipShadowMap() const { return nullptr; }
    // The scene's first gate when it leads to a hub (null otherwise), and
    // the chain of five further gates such a gate makes.
    virtual void* FirstHubGate() const { return nullptr; }
    virtual void CreateQuarnChain(void* /*gate*/) {}
    // The world view is in its reduced-detail mode (no ship shadows).
    virtual bool ReducedDetail() const { return false; }
    // Race AI: creating one for a race, adding and dropping units.
    virtual bool HasAIRace(int /*race*/) const { return false; }
    virtual bool AddAIRace(int /*race*/) { return true; }
    virtual bool AIAddUnit(int /*aiRace*/, TShip* /*ship*/) { return true; }
    virtual void AIRemoveUnit(int /*aiRace*/, TShip* /*ship*/, bool /*deleteRecord*/) {}
    // A ship to delete once the current step ends (a ship reached while
    // another one is being deleted); RunDeferredDeletes deletes them.
    void DeferDelete(TShip* ship);
    void RunDeferredDeletes();
    bool IsDeferred(const TShip* ship) const;
    // A deferred ship deleted before the end of the step leaves the list.
    void CancelDeferred(TShip* ship);

    // Appends / removes in the ships list (or the removed list).
    void LinkShip(TShip* ship, bool removed);
    void UnlinkShip(TShip* ship);

    // ---- sensors ----
    // The ships that can hide others from sight: those of the ships list
    // that carry scene objects (TShip::NumShadowEffects() above 0), in no
    // particular order. Kept by LinkShip, UnlinkShip and
    // CarriedObjectsChanged, so the scan pass tests only these for line of
    // sight instead of every ship for every observer and target.
    const std::vector<TShip*>& SightBlockers() const { return sightBlockers_; }
    // The ship gained or dropped the scene objects it carries.
    void CarriedObjectsChanged(TShip* ship);
    // Storage the scan pass keeps from pass to pass: once it has room for
    // the battle's ships a pass allocates nothing.
    struct ScanStorage {
        // What every observer reads of a target, gathered once a pass in
        // one place (a battle ship is some 40 KB, and its values lie pages
        // apart): none of it changes while the observers take their turns.
        struct Target {
            TShip* ship = nullptr;
            int race = -1;
            Vector3 at{0, 0, 0};
            float stealth = 0, scanMask = 1;
            bool scannable = false;  // its devices can be scanned
        };
        std::vector<TShip*> observers, targets, spare;
        std::vector<Target> facts;
        // Per target and race (kShipRaces a target) the pass's flags of
        // the race's knowledge of the target (tdetection.cpp).
        std::vector<uint8_t> raceFlags;
    };
    ScanStorage ScanRoom;

private:
    // The ship is linked in the ships list (not the removed list).
    bool InShipsList(const TShip* ship) const;

    std::vector<TShip*> deferred_;
    std::vector<TShip*> sightBlockers_;
};
