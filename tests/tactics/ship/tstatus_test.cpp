// What a ship tells its player: warnings when devices stop working or the
// hull gets low, the fading of cloaked ships, and the records of renaming.
#include <algorithm>
#include "shipfixture.h"
#include "tactics/warnings/twarnings.h"

using namespace shiptest;

namespace {

class Status : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        player = universe_->PlayersRace;
        universe_->EnergySystem.DevDisableLimit = 0.6f;
        universe_->EnergySystem.DevReactivateLimit = 0.3f;
    }
    // A present player ship (warnings queue made by its behaviour).
    TShip* PlayerShip(std::initializer_list<int> devices, int race = -2) {
        TShip* s = ShipWith(2, race == -2 ? player : race, devices);
        s->SetBehaviour(0);
        EXPECT_NE(s->Warnings, nullptr);
        return s;
    }
    static std::vector<int> Raised(TShip* s) {
        std::vector<int> ids;
        for (int id = 1; id < 200; ++id)
            if (s->Warnings->Find(id)) ids.push_back(id);
        return ids;
    }
    // One period step with the device's hit points lost (100 destroys it).
    void Break(TDevice* d, float hp = 100) {
        d->DevType()->HPmax = 100;
        d->UDev->HPrecent = hp;
        battle_->InPeriodStep = true;
        d->Tick(0.1f);
        battle_->InPeriodStep = false;
    }
    int player = 0;
};

TEST_F(Status, DevicesThatStopWorkingRaiseTheirWarnings) {
    // The last engine of a player ship: 21; a second engine working: none
    // unless the broken one was on (20).
    TShip* s = PlayerShip({4});
    Break(DeviceOfCategory(s, 3));
    EXPECT_EQ(Raised(s), std::vector<int>{21});

    // A shield that was on: 19.
    s = PlayerShip({3});
    TDevice* shield = DeviceOfCategory(s, 2);
    ASSERT_TRUE(shield->SetActive(true, false));
    Break(shield);
    EXPECT_EQ(Raised(s), std::vector<int>{19});

    // The only weapon: 17; the one that was on also 16.
    s = PlayerShip({1});
    TDevice* gun = DeviceOfCategory(s, 1);
    gun->SetActive(true, false);
    Break(gun);
    EXPECT_EQ(Raised(s), (std::vector<int>{16, 17}));

    // Two weapons of one type: the other covers every purpose, nothing but 16.
    s = PlayerShip({1, 1});
    gun = DeviceOfCategory(s, 1);
    gun->SetActive(true, false);
    Break(gun);
    EXPECT_EQ(Raised(s), std::vector<int>{16});

    // A disabled device the player's side targets: 56 as well; a destroyed
    // one has lost its targeting marks before the warnings.
    s = PlayerShip({5});
    TDevice* bay = DeviceOfCategory(s, 4);
    bay->Targeted[player] = 1;
    Break(bay, 70);
    EXPECT_EQ(Raised(s), std::vector<int>{56});
    s = PlayerShip({5});
    bay = DeviceOfCategory(s, 4);
    bay->Targeted[player] = 1;
    Break(bay);
    EXPECT_TRUE(Raised(s).empty());

    // Another race's ship raises none for the player.
    const int other = player == 1 ? 2 : 1;
    s = PlayerShip({3}, other);
    shield = DeviceOfCategory(s, 2);
    shield->SetActive(true, false);
    Break(shield);
    EXPECT_TRUE(Raised(s).empty());
}

TEST_F(Status, HullWarningsFollowTheEvacuationLimitAndTheAlarmSoundsOnCrossing) {
    TShip* s = PlayerShip({});
    const float limit = universe_->Crew.EvacDamageLimit[s->CrewLevel];
    ASSERT_GT(limit, 0.0f);
    const float hp = s->HPmax();
    const struct {
        float damage;
        std::vector<int> raised;
        bool alarm;
    } steps[] = {
        {0.4f * limit, {}, false},
        {0.5f * limit, {13}, true},     // crossing the 50 % threshold
        {0.6f * limit, {13}, false},    // still above it: raised again, no alarm
        {0.85f * limit, {13, 14}, true},
    };
    for (const auto& st : steps) {
        s->AlarmTime = 0;
        s->uShip->HPrecent = st.damage * hp;
        s->UpdateHull();
        EXPECT_EQ(Raised(s), st.raised) << st.damage;
        EXPECT_EQ(s->AlarmTime > 0, st.alarm) << st.damage;
    }
}

TEST_F(Status, CloakedShipsFadeToPointFiftyFiveAndBack) {
    TShip* s = PlayerShip({5});
    TDevice* cloak = DeviceOfCategory(s, 4);
    cloak->DevType()->Detected = 2;  // a device that doubles how hard the ship is to see
    s->HasCloak = true;
    cloak->SetActive(true, false);
    s->UpdateVisibility(1.0f);
    EXPECT_FLOAT_EQ(s->Cloaking, 1.0f);
    EXPECT_NEAR(s->CloakOpac, 0.72f, 1e-5);
    EXPECT_LE(s->FullOpac, 0.999f);
    s->UpdateVisibility(1.0f);
    EXPECT_NEAR(s->CloakOpac, 0.55f, 1e-5);  // stops at the target
    EXPECT_NEAR(s->Opacity, s->FullOpac * 0.55f, 1e-5);
    cloak->SetActive(false, false);
    s->UpdateVisibility(1.0f);
    EXPECT_NEAR(s->CloakOpac, 0.83f, 1e-5);
    s->UpdateVisibility(1.0f);
    EXPECT_FLOAT_EQ(s->CloakOpac, 1.0f);
    EXPECT_FLOAT_EQ(s->FullOpac, 1.0f);
    // A ship the player's race does not detect fades out at 0.3 per second.
    TShip* stranger = PlayerShip({}, player == 1 ? 2 : 1);
    stranger->Detected[player] = 0;
    stranger->UpdateVisibility(2.0f);
    EXPECT_NEAR(stranger->FullOpac, 0.4f, 1e-5);
}

TEST_F(Status, RenamingRecordsTheNameCutToFiftyCharacters) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* s = ShipWith(2, player, {});
    net.appended.clear();
    const std::string longName(60, 'x');
    s->SetName(longName.c_str());
    EXPECT_EQ(s->uShip->Name.substr(0, 10), "xxxxxxxxxx");
    ASSERT_EQ(RecordingNet::Ids(net.appended), std::vector<int>{1076});
    const std::vector<uint8_t>& r = net.appended[0];
    ASSERT_EQ(r.size(), 55u);
    EXPECT_EQ(std::string(r.begin() + 4, r.begin() + 54), std::string(50, 'x'));
    EXPECT_EQ(r[54], 0);
    // Behaviour changes are recorded with the behaviour.
    net.appended.clear();
    // Behaviour 4 also sets the ship drifting, which has its own record.
    s->SetBehaviour(4);
    std::vector<int> ids = RecordingNet::Ids(net.appended);
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids, (std::vector<int>{1110, 1120}));
    for (const std::vector<uint8_t>& r : net.appended) {
        if (r[0] + 256 * r[1] != 1110) continue;
        EXPECT_EQ(r.size(), 5u);
        EXPECT_EQ(r[4], 4);
    }
}

}  // namespace
