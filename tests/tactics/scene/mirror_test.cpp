// A client's battle follows the host's: the records of a host battle (ships
// that enter, move, fire, take damage and die), replayed into a client's
// scene, give the host's end state; bad records are dropped, one log line
// per record id.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "basic/core/error.h"
#include "scenefixture.h"
#include "tactics/scene/tmirror.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"

namespace scenetest {
namespace {

// What a client must see of a ship.
struct ShipView {
    int cls = 0, owner = -1;
    float hull = 0;
    Vector3 position;
    bool exploding = false;
    // Per device unit: type, enabled, active, damage points.
    std::map<uint16_t, std::tuple<int, int, bool, float>> devices;
};

std::map<uint16_t, ShipView> ViewOf(TScene* s) {
    std::map<uint16_t, ShipView> out;
    for (TShip* t = s->Ships.First; t; t = t->Next) {
        ShipView v;
        v.cls = t->uShip && t->uShip->Class ? t->uShip->Class->ID : 0;
        v.owner = t->PlayerIndex;
        v.hull = t->HPmax() > 0 ? t->HullPoints() / t->HPmax() : 0;
        v.position = t->uShip ? t->uShip->Position : Vector3{};
        v.exploding = t->DestructionState > 0;
        for (TDevice* d = t->FirstDevice(); d; d = d->Next)
            v.devices[UnitNumber(d)] = {d->DevType() ? d->DevType()->ID : 0, d->Enabled, d->IsActive(),
                                        d->UDev ? d->UDev->HPrecent : 0};
        out[UnitNumber(t)] = v;
    }
    return out;
}

float Dist(const Vector3& a, const Vector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class Mirror : public SceneFixture {
protected:
    static constexpr int kOwn = 1, kEnemy = 2;
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        universe_->Relations[kOwn][kEnemy] = universe_->Relations[kEnemy][kOwn] = 2;
        // The demo pulse laser (device type 1) as a plain projectile weapon
        // that hits: no turret mesh, fired from the ship, 100 units a second.
        UDeviceType& t = universe_->DeviceTypes[1];
        t.Mesh[0] = 0;
        t.EnergyIn = 10;
        t.Crisis = 0;
        auto& w = t.v.weapon;
        w.Charge = 1, w.GroupFire = 1, w.CountDec = 1, w.MaxCount = 0, w.HitChanceCat = 1;
        w.DeviceHitChance = 0, w.ShipMaxFireAng = 0, w.DamageSetId = 0, w.Blinder = 0;
        w.Start[0] = {0, 0}, w.Start[1] = {0, 0};
        w.Travel[0] = {TRAVEL_PROJECTILE, 100}, w.Travel[1] = {0, 0};
        w.End[0] = {END_HIT, 0}, w.End[1] = {0, 0};
        for (int band = 1; band <= 5; ++band) universe_->BaseHitChance[1][1][band] = 1.0f;
    }
    void TearDown() override {
        SetTNetLink(nullptr);
        SceneFixture::TearDown();
    }
    TShip* Enter(int cls, int race, const char* name, const Vector3& p, int owner) {
        TShip* s = scene_->Ship_Create(cls, 0, race, name, 0);
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        s->DelUShip = 1;  // the campaign ship goes with the battle
        EXPECT_NE(s->InstallDevice(1, 0), nullptr);
        s->PutAt(p, {0, 0, 0});
        s->PlayerIndex = owner;
        s->SendCreate();
        return s;
    }
    static TWeapon* WeaponOf(TShip* s) {
        for (TDevice* d = s->FirstDevice(); d; d = d->Next)
            if (TWeapon* w = d->AsTWeapon()) return w;
        return nullptr;
    }
    // The host's battle: three ships enter, one fires at another, one is
    // damaged and one destroyed; the records and the end state are kept.
    void RecordHostBattle() {
        host_.host = true;
        SetTNetLink(&host_);
        TScene* s = Build();
        TShip* a = Enter(1, kOwn, "Alpha", Vector3(0, 0, 0), 0);
        TShip* b = Enter(1, kEnemy, "Bravo", Vector3(400, 0, 0), 3);
        TShip* c = Enter(1, kEnemy, "Charlie", Vector3(0, 0, 600), -1);
        ASSERT_TRUE(a && b && c);
        b->Detected[kOwn] = 1;
        TWeapon* w = WeaponOf(a);
        ASSERT_NE(w, nullptr);
        w->SetActive(true, false);
        w->SetTarget(b, false);
        w->EnergyStored = w->DevType()->EnergyIn;
        // Alpha heads off; Bravo is hurt, Charlie destroyed.
        a->AttPos.Position = Vector3(300, 100, -200);
        a->MvPos.MoveTo(2.0f, a->AttPos.Position, {});
        auto step = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                frames_.push_back(host_.appended.size());
                s->Process(0.1f);
            }
        };
        w->Fire();
        step(30);
        b->SetHullDamage(b->HPmax() * 0.5f);
        c->Explode(0.5f);
        step(40);
        frames_.push_back(host_.appended.size());
        hostView_ = ViewOf(s);
        SetTNetLink(nullptr);
        scene_.reset();
        Vars::ClearMPIDs();
    }
    // A client's scene that steps as the host's did, the records of each
    // host frame applied before the client's frame.
    TMirror* Replay(const std::vector<std::vector<uint8_t>>& records) {
        client_.host = false;
        client_.client = true;
        SetTNetLink(&client_);
        // The client's own location: nothing of the host's battle is in it.
        auto* field = new ULocation;
        field->Init();
        field->SetName("Clientfield");
        field->SetParent(universe_.get(), 0);
        TScene* s = Build({field});
        mirror_ = std::make_unique<TMirror>(s);
        size_t next = 0;
        for (size_t f = 0; f < frames_.size(); ++f) {
            for (; next < frames_[f]; ++next) mirror_->Apply(records[next].data(), records[next].size());
            if (f + 1 < frames_.size()) s->Process(0.1f);
        }
        return mirror_.get();
    }

    shiptest::RecordingNet host_, client_;
    std::map<uint16_t, ShipView> hostView_;
    std::vector<size_t> frames_;  // records written before each host frame, and in all
    std::unique_ptr<TMirror> mirror_;
};

TEST_F(Mirror, TheClientsBattleEndsAsTheHostsAndEveryRecordIdIsApplied) {
    RecordHostBattle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(hostView_.size(), 2u) << "Charlie was destroyed on the host";
    TMirror* m = Replay(host_.appended);

    const std::map<uint16_t, ShipView> got = ViewOf(scene_.get());
    ASSERT_EQ(got.size(), hostView_.size());
    for (const auto& [unit, want] : hostView_) {
        SCOPED_TRACE(unit);
        ASSERT_TRUE(got.count(unit)) << "unit " << unit << " missing on the client";
        const ShipView& v = got.at(unit);
        EXPECT_EQ(v.cls, want.cls);
        EXPECT_EQ(v.owner, want.owner);
        EXPECT_NEAR(v.hull, want.hull, 1e-6f);
        EXPECT_EQ(v.devices, want.devices);
        EXPECT_LT(Dist(v.position, want.position), 50.0f);
        ASSERT_NE(m->Ship(unit), nullptr);
        EXPECT_EQ(UnitNumber(m->Ship(unit)), unit);
    }
    // Alpha moved on the host, so its position says something.
    EXPECT_GT(Dist(hostView_.begin()->second.position, Vector3(0, 0, 0)), 100.0f);
    // The owners as the host set them (Charlie had none).
    std::set<int> owners;
    for (const auto& [unit, v] : got) owners.insert(v.owner);
    EXPECT_EQ(owners, (std::set<int>{0, 3}));

    // A ship's records written while it was made, before the record that
    // announces it, name a unit the client does not know yet: those are
    // dropped (its full state follows). Every other record is applied.
    std::set<int> written, announced;
    std::map<int, int> early;
    for (const auto& r : host_.appended) {
        const int id = r[0] | (r[1] << 8), unit = r[2] | (r[3] << 8);
        written.insert(id);
        if (id == 1061 || id == 3002) announced.insert(unit);
        const bool namesDevice = (id >= 1170 && id <= 1174) || id == 1260 || id == 1265 || id == 1270 ||
                                 (id >= 3055 && id <= 3100 && id != 3070);
        if (!namesDevice && !announced.count(unit) && id != 1064) ++early[id];
    }
    for (int id : {1061, 1064, 1100, 1160, 1190, 1211, 1230, 1270, 3002})
        EXPECT_TRUE(written.count(id)) << "the host battle wrote no " << id;
    for (int id : written)
        if (early[id] < int(std::count_if(
                            host_.appended.begin(), host_.appended.end(),
                            [id](const std::vector<uint8_t>& r) { return (r[0] | (r[1] << 8)) == id; })))
            EXPECT_GT(m->AppliedCounts().count(id), 0u) << "record " << id << " not applied";
    for (const auto& [id, n] : m->DroppedCounts()) EXPECT_EQ(n, early[id]) << "record " << id;
    EXPECT_TRUE(m->NotBuiltCounts().empty());
    // The client sent nothing back while following.
    EXPECT_TRUE(client_.sent.empty());
}

// The client enters the host's location, whose mission holds ships: its
// battle starts without them and holds the host's ships alone, once each,
// after the host announced those of its battle.
TEST_F(Mirror, AClientsBattleInTheHostsLocationHoldsOnlyTheHostsShips) {
    ShipAt(1, kOwn, "Delta", Vector3(0, 0, 0));
    ShipAt(1, kEnemy, "Echo", Vector3(500, 0, 0));
    host_.host = true;
    SetTNetLink(&host_);
    TScene* h = Build();
    ASSERT_EQ(h->Ships.Count, 2);
    // What the host wrote while building its battle went out before the
    // game ran, when the client took no records.
    const size_t announcedFrom = host_.appended.size();
    for (TShip* s = h->Ships.First; s; s = s->Next) s->SendCreate();
    const std::map<uint16_t, ShipView> hostView = ViewOf(h);
    SetTNetLink(nullptr);
    scene_.reset();
    Vars::ClearMPIDs();

    client_.client = true;
    client_.host = false;
    SetTNetLink(&client_);
    TScene* c = Build();
    EXPECT_EQ(c->Ships.Count, 0) << "the mission's own ships are not the client's";
    EXPECT_EQ(c->RemovedShips.Count, 0);
    TMirror m(c);
    for (size_t i = announcedFrom; i < host_.appended.size(); ++i)
        m.Apply(host_.appended[i].data(), host_.appended[i].size());
    const std::map<uint16_t, ShipView> got = ViewOf(c);
    ASSERT_EQ(got.size(), hostView.size());
    for (const auto& [unit, want] : hostView) {
        SCOPED_TRACE(unit);
        ASSERT_TRUE(got.count(unit));
        EXPECT_EQ(got.at(unit).cls, want.cls);
        EXPECT_LT(Dist(got.at(unit).position, want.position), 1.0f);
    }
    for (const auto& [id, n] : m.DroppedCounts()) ADD_FAILURE() << "record " << id << " dropped " << n << " times";
}

// A script takes a ship out of the host's battle and brings it back: the
// client's ship leaves its battle, keeps its unit and returns.
TEST_F(Mirror, AShipTakenOutByAScriptLeavesAndComesBack) {
    client_.client = true;
    client_.host = false;
    SetTNetLink(&client_);
    TMirror m(Build());
    std::vector<uint8_t> ship(65, 0);
    const uint8_t head[] = {0x25, 0x04, 9, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 'S', 0};
    std::copy(std::begin(head), std::end(head), ship.begin());
    ASSERT_EQ(m.Apply(ship.data(), ship.size()), TMirror::Result::Applied);
    const std::vector<uint8_t> out = {0x37, 0x04, 9, 0}, back = {0x36, 0x04, 9, 0, 4};
    EXPECT_EQ(m.Apply(out.data(), out.size()), TMirror::Result::Applied);
    EXPECT_EQ(scene_->Ships.Count, 0);
    EXPECT_EQ(scene_->RemovedShips.Count, 1);
    ASSERT_NE(m.Ship(9), nullptr);
    EXPECT_EQ(m.Apply(back.data(), back.size()), TMirror::Result::Applied);
    EXPECT_EQ(scene_->Ships.Count, 1);
    EXPECT_FALSE(m.Ship(9)->Preloaded);
    EXPECT_EQ(m.Ship(9)->Index, 4);
}

// Bad records: each is dropped with one log line for its id, and the
// client's battle is unchanged.
TEST_F(Mirror, BadRecordsAreDroppedWithOneLogLinePerId) {
    client_.client = true;
    client_.host = false;
    SetTNetLink(&client_);
    TMirror m(Build());
    auto rec = [](std::initializer_list<uint8_t> head, size_t size) {
        std::vector<uint8_t> r(head);
        r.resize(size, 0);
        return r;
    };
    auto withName = [](std::vector<uint8_t> r, size_t at, size_t room) {
        std::memset(r.data() + at, 'x', room);
        return r;
    };
    // A valid ship first, unit 7: class 1, race 1, no owner.
    std::vector<uint8_t> ship = rec({0x25, 0x04, 7, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 'S', 0}, 65);
    ASSERT_EQ(m.Apply(ship.data(), ship.size()), TMirror::Result::Applied);
    ASSERT_NE(m.Ship(7), nullptr);
    const int before = scene_->Ships.Count;

    struct Case {
        const char* name;
        std::vector<uint8_t> record;
    };
    const Case cases[] = {
        {"unknown ship unit (1160)", rec({0x88, 0x04, 9, 0}, 8)},
        {"unknown device unit (1170)", rec({0x92, 0x04, 99, 0}, 8)},
        {"wrong size (1130)", rec({0x6A, 0x04, 7, 0}, 9)},
        {"class outside the table (1061)",
         rec({0x25, 0x04, 8, 0, 0, 0, 0, 0, 1, 0xF4, 0x01, 0, 0, 'S', 0}, 65)},
        {"ship type outside the table (1061)",
         rec({0x25, 0x04, 8, 0, 0, 0, 0, 0, 1, 1, 0, 0x90, 0x01, 'S', 0}, 65)},
        {"slot outside the class's slots (1088)", rec({0x40, 0x04, 7, 0, 200, 1, 0, 12, 0}, 9)},
        {"device type outside the table (1088)", rec({0x40, 0x04, 7, 0, 0, 0xF4, 0x01, 12, 0}, 9)},
        {"name without its zero (1076)", withName(rec({0x34, 0x04, 7, 0}, 55), 4, 51)},
        {"order name without its zero (3110)", withName(rec({0x26, 0x0C, 7, 0, 0, 0}, 39), 6, 31)},
        {"navigation point name without its zero (3002)", withName(rec({0xBA, 0x0B, 30, 0}, 86), 4, 51)},
        {"race outside the races (1230)", rec({0xCE, 0x04, 7, 0, 200, 1, 0}, 7)},
        {"behaviour outside the table (1110)", rec({0x56, 0x04, 7, 0, 99}, 5)},
        {"range class outside the table (1123)", rec({0x63, 0x04, 7, 0, 0, 2, 0, 0, 0, 0, 0, 0, 9}, 13)},
        {"energy category outside 1..4 (3010)", rec({0xC2, 0x0B, 7, 0, 9, 1}, 6)},
        {"the unit exists already (1061)", ship},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t id = uint16_t(c.record[0] | (c.record[1] << 8));
        EXPECT_EQ(m.Apply(c.record.data(), c.record.size()), TMirror::Result::Dropped);
        // The same bad record again: dropped, no second line for the id.
        EXPECT_EQ(m.Apply(c.record.data(), c.record.size()), TMirror::Result::Dropped);
        EXPECT_GE(m.DroppedCounts().at(id), 2);
    }
    // One line per id, however many records of it were dropped.
    const std::string log = Log();
    for (const Case& c : cases) {
        const uint16_t id = uint16_t(c.record[0] | (c.record[1] << 8));
        const std::string line = "battle record " + std::to_string(id) + " from the host dropped";
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        EXPECT_EQ(n, 1u) << line;
    }
    EXPECT_EQ(scene_->Ships.Count, before);
    EXPECT_FLOAT_EQ(m.Ship(7)->HullPoints(), 0.0f);
    char name[8] = {};
    std::snprintf(name, sizeof name, "%s", m.Ship(7)->GetName());
    EXPECT_STREQ(name, "S");
}

}  // namespace
}  // namespace scenetest
