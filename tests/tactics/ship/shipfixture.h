#pragma once
// Fixture of the battle ship tests: the demo game folder (universe data and
// the generated meshes) on a null device, the demo universe loaded, and a
// battle (TBattle) to build ships in. RecordingNet stands in for a
// multiplayer session and keeps what ships and devices append and send.

#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "basic/files/consts.h"
#include "basic/mesh/dmesh.h"
#include "basic/mesh/meshfixture.h"
#include "script/catalogue.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "tactics/ship/tship.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace shiptest {

// A multiplayer session that records instead of sending.
class RecordingNet : public TNetLink {
public:
    bool host = true, client = false;
    int localSlot = -1;
    std::vector<std::vector<uint8_t>> appended, sent;

    bool HostSession() const override { return host; }
    bool InSession() const override { return true; }
    bool IsClient() const override { return client; }
    void Append(const uint8_t* d, size_t n) override { appended.emplace_back(d, d + n); }
    void Send(const uint8_t* d, size_t n) override { sent.emplace_back(d, d + n); }
    int LocalPlayerSlot() const override { return localSlot; }
    // The session's player records by index: id (0 free), race (-1 for a
    // player without team), team, whether the player is present.
    struct Player {
        uint32_t id;
        int race, team;
        bool present = false;
    };
    std::vector<Player> players;
    int PlayerSlotOfId(uint32_t id) const override {
        for (size_t i = 0; i < players.size(); ++i)
            if (id && players[i].id == id) return int(i);
        return -1;
    }
    uint32_t PlayerIdOfSlot(int slot) const override { return Player_(slot) ? Player_(slot)->id : 0; }
    int PlayerRaceOfSlot(int slot) const override { return Player_(slot) ? Player_(slot)->race : -1; }
    int PlayerTeamOfSlot(int slot) const override { return Player_(slot) ? Player_(slot)->team : 0; }
    bool PlayerPresentOfSlot(int slot) const override { return Player_(slot) && Player_(slot)->present; }
    const Player* Player_(int slot) const {
        return slot >= 0 && size_t(slot) < players.size() && players[size_t(slot)].id ? &players[size_t(slot)] : nullptr;
    }
    // Ids of the records appended / sent, in order.
    static std::vector<int> Ids(const std::vector<std::vector<uint8_t>>& list) {
        std::vector<int> ids;
        for (const auto& r : list) ids.push_back(r.size() >= 2 ? r[0] | (r[1] << 8) : -1);
        return ids;
    }
};

// The race AIs, events and relations a test battle reports.
class TestBattle : public TBattle {
public:
    struct Event {
        std::string name;
        int race;
        float device;  // the "device" argument, 0 without
    };
    std::vector<Event> events;
    void RaiseRaceEvent(Vars*, VarTree* args, const char* name, int race) override {
        float device = 0;
        if (args) args->GetVar("device", device);
        events.push_back({name, race, device});
    }
    std::vector<std::string> EventNames() const {
        std::vector<std::string> out;
        for (const Event& e : events) out.push_back(e.name);
        return out;
    }
};

class ShipFixture : public meshtest::MeshFixture {
protected:
    void SetUp() override {
        // The whole catalogue, as the game has it: the demo's story rules
        // call the game's built-ins.
        RegisterCatalogue();
        ClearConstants();
        global_ = new VarTree(Vars::GlobalPoolTag{});
        PoolTable.slots[kPoolSlotU] = nullptr;
        global_->PushPool('U');
        ASSERT_TRUE(MakeSpace(false));
        disk_->SetFolder(QUARN_GAME_DIR);
        CVDisk::ForgetListings();
        std::snprintf(ds_->TexturePath, sizeof ds_->TexturePath, "textures\\;textures\\meshes\\");
        universe_ = std::make_unique<UUniverse>();
        ASSERT_TRUE(universe_->Load()) << Log();
        battle_ = std::make_unique<TestBattle>();
        battle_->Init(nullptr, ds_.get(), true);
    }
    void TearDown() override {
        SetTNetLink(nullptr);
        battle_.reset();
        universe_.reset();
        DeleteRetiredRuleSets();
        delete global_;
        global_ = nullptr;
        ClearPoolStacks();
        ClearConstants();
        MeshFixture::TearDown();
    }
    // A campaign ship of the class and race under the universe (or the
    // parent), without devices.
    UShip* NewUShip(int cls, int race, const char* name = "Test", UEntity* parent = nullptr) {
        auto* s = new UShip;
        EXPECT_TRUE(s->Init());
        EXPECT_TRUE(s->SetClass(cls));
        s->SetName(name);
        s->SetParent(parent ? parent : universe_.get(), 0);
        s->SetRace(race);
        return s;
    }
    TShip* Build(UShip* u, bool delUShip = false) {
        auto* t = new TShip();
        EXPECT_TRUE(t->Init(battle_.get(), u, delUShip));
        return t;
    }
    // A battle ship of the class with the devices (type numbers) installed
    // before it is built.
    TShip* ShipWith(int cls, int race, std::initializer_list<int> devices, const char* name = "Test") {
        UShip* u = NewUShip(cls, race, name);
        for (int d : devices) EXPECT_NE(u->InstallDevice(d, 0), nullptr) << "device type " << d;
        return Build(u, true);
    }
    static TDevice* DeviceOfCategory(TShip* s, uint32_t category, int nth = 0) {
        for (TDevice* d = s->FirstDevice(); d; d = d->Next)
            if (d->Category == category && nth-- == 0) return d;
        return nullptr;
    }
    // The mesh of the name, with a point group appended to its first part.
    DMesh* AddGroup(const char* mesh, const char* kind, const char* suffix, const std::vector<Vector3>& points,
                    int value1 = 0) {
        DMesh* m = GetMesh(ds_.get(), mesh);
        EXPECT_NE(m, nullptr) << mesh;
        if (!m) return nullptr;
        auto* g = new DMeshMarker;
        std::snprintf(g->Kind, sizeof g->Kind, "%s", kind);
        std::snprintf(g->Suffix, sizeof g->Suffix, "%s", suffix);
        g->Value1 = value1;
        g->PointCount = int32_t(points.size());
        g->Points = new Vector3[points.size() + 1];
        std::copy(points.begin(), points.end(), g->Points);
        DMeshMarker** tail = &m->Parts->Markers;
        while (*tail) tail = &(*tail)->Next;
        *tail = g;
        return m;
    }
    // Deletes every point group of the kind from the mesh's parts.
    void RemoveGroups(const char* mesh, const char* kind) {
        DMesh* m = GetMesh(ds_.get(), mesh);
        ASSERT_NE(m, nullptr);
        for (DMeshPart* p = m->Parts; p; p = p->Next) {
            DMeshMarker** link = &p->Markers;
            while (*link) {
                DMeshMarker* g = *link;
                if (strcasecmp(g->Kind, kind) == 0) {
                    *link = g->Next;
                    delete[] g->Points;
                    delete g;
                } else {
                    link = &g->Next;
                }
            }
        }
    }

    VarTree* global_ = nullptr;
    std::unique_ptr<UUniverse> universe_;
    std::unique_ptr<TestBattle> battle_;
};

}  // namespace shiptest
