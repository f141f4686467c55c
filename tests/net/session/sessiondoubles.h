#pragma once
// Test doubles of the world view and the battle for the session tests and
// the host's fuzz target, and a host that records what it hands the
// transport instead of sending it (no test framework needed).
//   FakeShip / FakeBattle: ships with an owner record, team, type, class
//     price and hit points and devices, in the active list or the list of
//     removed and waiting ships; they record events, removals and jumps.
//   FakeWorld: counts the world view's steps (entering and leaving the
//     battle, "MPGameOver"), fills the location fields when a battle is
//     entered, keeps race names, chat lines and console commands.
//   RecordingServer: a GServer whose transport is a list of sends.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/bundle.h"
#include "net/messages.h"
#include "net/mpgame.h"
#include "net/session/gserver.h"
#include "net/wire.h"

namespace sessiontest {
class FakeShip : public MPShip {
public:
    int Owner = -1, Team = 0, Type = 0;
    bool IsPresent = true, HasEntered = true, Returned = false;
    int Price = 0;
    float HitPoints = 0;
    std::vector<Device> Fitted;
    // What the session did to the ship.
    std::vector<std::string> Events;  // "<name> team <n>"
    bool Removed = false, JumpingOut = false;
    int OwnerChanges = 0;

    int OwnerSlot() const override { return Owner; }
    int TeamId() const override { return Team; }
    int ShipTypeId() const override { return Type; }
    bool Present() const override { return IsPresent; }
    bool Entered() const override { return HasEntered; }
    bool ValueReturned() const override { return Returned; }
    void SetValueReturned() override { Returned = true; }
    int ClassPrice() const override { return Price; }
    float ClassHitPoints() const override { return HitPoints; }
    // The fitted devices, each with its unit when it has one.
    std::vector<Device> Devices() const override {
        std::vector<Device> out = Fitted;
        for (size_t i = 0; i < out.size() && i < DeviceUnits.size(); ++i) out[i].Unit = DeviceUnits[i].Unit;
        return out;
    }
    void RaiseEvent(const char* name, int team) override {
        Events.push_back(std::string(name) + " team " + std::to_string(team));
    }
    void MarkRemoved() override { Removed = true; }
    bool StartJumpOut() override { return JumpingOut = true; }
    void OwnerLinkChanged() override { ++OwnerChanges; }
    void ClearOwner() override { Owner = -1; }
    uint16_t UnitId = 0;
    std::vector<int> Slots{0};  // slots that take any device (0: a boat)
    struct FittedUnit {
        uint16_t Unit;
        int Slot;
    };
    std::vector<FittedUnit> DeviceUnits;  // unit and slot of each entry of Fitted
    uint16_t Unit() const override { return UnitId; }
    std::string ShipName;
    std::string Name() const override { return ShipName; }
    bool FitsSlot(int, int slot) const override { return std::find(Slots.begin(), Slots.end(), slot) != Slots.end(); }
};

class FakeBattle : public MPBattle {
public:
    std::vector<std::unique_ptr<FakeShip>> Active, Waiting;
    int LocalIndex = -2, Race = 0;

    FakeShip& Add(bool active) {
        auto& list = active ? Active : Waiting;
        list.push_back(std::make_unique<FakeShip>());
        return *list.back();
    }
    std::vector<MPShip*> Ships(bool active) override {
        std::vector<MPShip*> out;
        for (auto& s : active ? Active : Waiting) out.push_back(s.get());
        return out;
    }
    void SetLocalPlayerIndex(int index) override { LocalIndex = index; }
    void SetPlayersRace(int raceId) override { Race = raceId; }
    // Called when the host announces its ships to the clients.
    std::function<void()> OnAnnounce;
    void AnnounceShips() override {
        Calls.push_back("announce");
        if (OnAnnounce) OnAnnounce();
    }

    // The requests' side: ship types with a value and a class price, ships
    // made with ascending unit ids, what was asked of the battle.
    std::map<int, int> TypeValues;  // ship type -> value of a new ship
    std::map<int, int> DevicePrices;
    std::map<int, std::vector<int>> TypeDevices;  // ship type -> the devices a new ship comes with
    uint16_t NextUnit = 100;
    bool Fails = false;  // every battle operation fails
    std::vector<std::string> Calls;
    std::map<uint16_t, int> NavPointOwner;  // deletable points: unit -> the slot that placed it
    std::vector<uint8_t> LastUnitRequest;

    FakeShip& AddOwned(bool active, int owner, int team, uint16_t unit) {
        FakeShip& s = Add(active);
        s.Owner = owner;
        s.Team = team;
        s.Type = 1;
        s.UnitId = unit;
        s.HasEntered = active;
        return s;
    }
    int ShipTypeValue(int type) override {
        auto it = TypeValues.find(type);
        return it == TypeValues.end() ? -1 : it->second;
    }
    MPShip* AddWaitingShip(int ownerSlot, int type) override {
        Calls.push_back("add " + std::to_string(ownerSlot) + " " + std::to_string(type));
        if (Fails) return nullptr;
        FakeShip& s = Add(false);
        s.Owner = ownerSlot;
        s.Type = type;
        s.UnitId = NextUnit++;
        s.HasEntered = false;
        // The type's value is its class's price and its devices'.
        s.Price = TypeValues[type];
        for (int device : TypeDevices[type]) {
            s.Fitted.push_back({device, DevicePrices[device], true});
            s.DeviceUnits.push_back({NextUnit++, 0});
            s.Price -= DevicePrices[device];
        }
        return &s;
    }
    bool DiscardWaitingShip(MPShip& ship) override {
        Calls.push_back("discard " + std::to_string(ship.Unit()));
        for (auto it = Waiting.begin(); it != Waiting.end(); ++it)
            if (it->get() == &ship) {
                Waiting.erase(it);
                return true;
            }
        return false;
    }
    MPShip* FindShip(uint16_t unit) override {
        for (auto* list : {&Active, &Waiting})
            for (auto& s : *list)
                if (s->UnitId == unit) return s.get();
        return nullptr;
    }
    MPShip* DeviceShip(uint16_t deviceUnit, int* typeId) override {
        for (auto* list : {&Active, &Waiting})
            for (auto& s : *list)
                for (size_t i = 0; i < s->DeviceUnits.size(); ++i)
                    if (s->DeviceUnits[i].Unit == deviceUnit) {
                        *typeId = s->Fitted[i].TypeId;
                        return s.get();
                    }
        return nullptr;
    }
    bool FitDevice(MPShip& ship, int type, int slot) override {
        Calls.push_back("fit " + std::to_string(ship.Unit()) + " " + std::to_string(type) + " " + std::to_string(slot));
        if (Fails) return false;
        auto& s = static_cast<FakeShip&>(ship);
        s.Fitted.push_back({type, DevicePrices[type], true});
        s.DeviceUnits.push_back({NextUnit++, slot});
        return true;
    }
    bool RemoveDevice(MPShip& ship, uint16_t deviceUnit) override {
        Calls.push_back("remove device " + std::to_string(deviceUnit));
        if (Fails) return false;
        auto& s = static_cast<FakeShip&>(ship);
        for (size_t i = 0; i < s.DeviceUnits.size(); ++i)
            if (s.DeviceUnits[i].Unit == deviceUnit) {
                s.DeviceUnits.erase(s.DeviceUnits.begin() + static_cast<long>(i));
                s.Fitted.erase(s.Fitted.begin() + static_cast<long>(i));
                return true;
            }
        return false;
    }
    bool JumpIn(MPShip& ship, const MPTeamSettings& team) override {
        Calls.push_back("jump " + std::to_string(ship.Unit()) + " team " + std::to_string(team.TeamId));
        if (Fails) return false;
        static_cast<FakeShip&>(ship).HasEntered = true;
        return true;
    }
    bool DeleteNavPoint(uint16_t unit, int senderSlot) override {
        auto it = NavPointOwner.find(unit);
        if (Fails || it == NavPointOwner.end() || it->second != senderSlot) return false;
        Calls.push_back("delete " + std::to_string(unit));
        NavPointOwner.erase(it);
        return true;
    }
    bool StoreGroup(int senderSlot, int group, const std::vector<MPShip*>& ships) override {
        std::string call = "group " + std::to_string(senderSlot) + " " + std::to_string(group) + ":";
        for (MPShip* s : ships) call += " " + std::to_string(s->Unit());
        Calls.push_back(call);
        return !Fails;
    }
    // Like the battle, a ship or device acts only for its owner.
    bool ApplyUnitRequest(const uint8_t* m, size_t n, int senderSlot) override {
        LastUnitRequest.assign(m, m + n);
        Calls.push_back("unit request " + std::to_string(wire::Get16(m, 0)) + " slot " + std::to_string(senderSlot));
        int type = 0;
        const uint16_t unit = n >= 4 ? wire::Get16(m, 2) : 0;
        MPShip* named = FindShip(unit);
        if (!named) named = DeviceShip(unit, &type);
        // A unit the battle does not hold is nobody's, so not the sender's.
        const bool foreign = !named || named->OwnerSlot() != senderSlot;
        Refusal = foreign ? "not the sender's unit" : "the battle failed";
        if (Fails || foreign) return false;
        ++Applied;
        return true;
    }
    const char* LastRefusal() const override { return Refusal; }
    const char* Refusal = "";
    int Applied = 0;  // unit requests carried out
};

class FakeWorld : public GSessionWorld {
public:
    bool IsDedicated = false;
    bool HasBattle = true;
    bool EnterSucceeds = true;
    FakeBattle Scene;
    int Entered = 0, GameOvers = 0, Left = 0, Refreshes = 0;
    std::map<int, std::string> RaceNames;
    struct Chat {
        uint32_t Player;
        std::string Sender, Text;
    };
    std::vector<Chat> ChatLines;
    std::vector<std::string> Commands;
    std::map<int, int> Prices;
    std::vector<int> LeftReasons;
    int Aborts = 0, BattleViewsEnded = 0;
    std::vector<std::string> ConsoleLines;

    bool Dedicated() const override { return IsDedicated; }
    MPBattle* Battle() override { return HasBattle ? &Scene : nullptr; }
    // Fills the location fields as the world view does from the mission.
    bool EnterBattle(const MPGameEntry&, MPGameSettings& block) override {
        ++Entered;
        if (!EnterSucceeds) return false;
        wire::CopyText(block.LocationParentName, sizeof block.LocationParentName, "Fake System");
        block.LocationValues[0] = 7;
        wire::CopyText(block.LocationText, sizeof block.LocationText, "Fake Field");
        block.ViewValue = 3;
        return true;
    }
    void GameOver() override { ++GameOvers; }
    void LeaveBattle() override { ++Left; }
    void NameRace(int raceId, const char* name) override { RaceNames[raceId] = name; }
    void ChatLineAdded(uint32_t playerId, const char* sender, const char* text) override {
        ChatLines.push_back({playerId, sender, text});
    }
    void RefreshDialog() override { ++Refreshes; }
    void ConsoleCommand(uint32_t playerId, const char* text) override {
        Commands.push_back(std::to_string(playerId) + ":" + text);
    }
    int DevicePrice(int deviceTypeId) override {
        auto it = Prices.find(deviceTypeId);
        return it == Prices.end() ? 0 : it->second;
    }
    void SessionLeft(int reason) override { LeftReasons.push_back(reason); }
    void GameAborted() override { ++Aborts; }
    void ConsoleLine(const char* text) override { ConsoleLines.push_back(text); }
    void EndBattleView() override { ++BattleViewsEnded; }
};

// A host whose transport is a list: every send it would make.
class RecordingServer : public GServer {
public:
    using GServer::GServer;
    struct Sent {
        uint32_t Player;  // 0: everybody
        std::vector<uint8_t> Bytes;
        bool Reliable;
        uint16_t Id() const { return wire::Get16(Bytes.data(), 0); }
    };
    std::vector<Sent> Sends;
    std::vector<uint32_t> Dropped;

    // The messages that reached `player` (0: the broadcasts), bundles opened.
    std::vector<GameMessage> MessagesTo(uint32_t player) const {
        std::vector<GameMessage> out;
        for (const Sent& s : Sends) {
            if (s.Player != player) continue;
            std::vector<uint8_t> copy = s.Bytes;
            if (s.Id() == msgid::Bundle)
                OpenBundle(copy.data(), copy.size(),
                           [&](const uint8_t* m, size_t n) { out.emplace_back(m, m + n); });
            else
                out.push_back(copy);
        }
        return out;
    }
    using GServer::OnPlayerCreated;

protected:
    void Transmit(uint32_t playerId, const uint8_t* data, size_t length, bool reliable) override {
        Sends.push_back({playerId, std::vector<uint8_t>(data, data + length), reliable});
    }
    void Disconnect(uint32_t playerId) override { Dropped.push_back(playerId); }
};

}  // namespace sessiontest
