// A ship's destruction: what exploding starts (events, the phase's length,
// station blocks going along, the blast at the start of a collapse), how
// the phase ends (a wreck of the collapse class, or the blast), burn trails
// that fade, and the alarm of a damaged ship.
#include <cmath>

#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "shipfixture.h"
#include "tactics/scene/tscene.h"
#include "tactics/weapons/tshot.h"

using namespace shiptest;

namespace {

class Destruction : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        efx_ = std::make_unique<DEfxBase>();
        ASSERT_TRUE(efx_->Init(ds_.get(), nullptr));
        battle_->EfxBase = efx_.get();
    }
    void TearDown() override {
        TScene::BattleScreenShown = nullptr;
        battle_->Clear();
        battle_->EfxBase = nullptr;
        efx_.reset();  // before the device goes
        ShipFixture::TearDown();
    }
    TShip* Present(int cls, const char* name = "Test") {
        TShip* s = ShipWith(cls, universe_->PlayersRace, {}, name);
        s->SetBehaviour(0);
        return s;
    }
    int Count(int type) const {
        int n = 0;
        for (SEntity* e = battle_->Entities.First; e; e = e->NextInScene) n += e->Type == type;
        return n;
    }
    bool InBattle(const TShip* s) const {
        for (TShip* t = battle_->Ships.First; t; t = t->Next)
            if (t == s) return true;
        return false;
    }
    std::unique_ptr<DEfxBase> efx_;
};

TEST_F(Destruction, AStationsMainShipTakesItsBlocksAlongEachWithItsOwnDuration) {
    TShip* main = Present(4, "Main");
    main->uShip->StationMain = true;
    std::vector<TShip*> blocks;
    for (int i = 0; i < 3; ++i) {
        TShip* b = Present(5, "Block");
        b->OwnerStation = main;
        blocks.push_back(b);
    }
    TShip* bystander = Present(5, "Other");
    battle_->events.clear();

    main->Explode(-1);
    const float base = main->uShip->Class->FinalTime;
    EXPECT_EQ(main->State.Condition, 2);
    EXPECT_TRUE(main->uShip->Destroyed);
    EXPECT_EQ(main->DelUShip, 1);
    EXPECT_GE(main->FinalDur, 0.7f * base);
    EXPECT_LT(main->FinalDur, 1.3f * base);
    std::vector<float> durations;
    for (TShip* b : blocks) {
        EXPECT_EQ(b->State.Condition, 2);
        const float blockBase = b->uShip->Class->FinalTime;
        EXPECT_GE(b->FinalDur, 0.7f * blockBase);
        EXPECT_LT(b->FinalDur, 1.3f * blockBase);
        durations.push_back(b->FinalDur);
    }
    EXPECT_FALSE(durations[0] == durations[1] && durations[1] == durations[2]);
    EXPECT_EQ(bystander->State.Condition, 0);
    // One "Exploding" per ship, to all races; the exploding ship drifts and
    // has lost its flags F0..F2.
    EXPECT_EQ(battle_->EventNames(), std::vector<std::string>(4, "Exploding"));
    EXPECT_EQ(battle_->events[0].race, -1);
    EXPECT_TRUE(main->State.Drifting);
    EXPECT_EQ(main->BehaviourFlags[0] + main->BehaviourFlags[1] + main->BehaviourFlags[2], 0);
}

TEST_F(Destruction, ACollapseFiresItsBlastAtTheStartAndLeavesAWreckWithoutItAtTheEnd) {
    const struct {
        const char* name;
        int collapseTo;
        int shotsAtStart, shotsAtEnd;
    } cases[] = {{"collapses", 5, 1, 1}, {"bursts", 0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShip* s = Present(3);
        UShipClass* cls = s->uShip->Class;
        const int keep = cls->CollapseTo;
        cls->CollapseTo = c.collapseTo;
        const int before = Count(kShotEntityType);
        s->Explode(2.0f);
        EXPECT_EQ(Count(kShotEntityType) - before, c.shotsAtStart);
        // The phase runs to its length; then the ship is gone.
        EXPECT_FALSE(s->UpdateFinal(1.0f));
        battle_->events.clear();
        EXPECT_TRUE(s->UpdateFinal(1.0f));
        EXPECT_FALSE(InBattle(s));
        EXPECT_EQ(Count(kShotEntityType) - before, c.shotsAtEnd);
        TShip* wreck = nullptr;
        for (TShip* t = battle_->Ships.First; t; t = t->Next)
            if (t->uShip && t->uShip->Class && t->uShip->Class->ID == 5 && t->Behaviour() == 2) wreck = t;
        if (c.collapseTo) {
            ASSERT_NE(wreck, nullptr);
            EXPECT_EQ(battle_->EventNames(), std::vector<std::string>{"Collapsed"});
            EXPECT_EQ(wreck->uShip->ConstRot.x + wreck->uShip->ConstRot.y + wreck->uShip->ConstRot.z, 0);
            delete wreck;
        } else {
            EXPECT_EQ(wreck, nullptr);
            EXPECT_EQ(battle_->EventNames(), std::vector<std::string>{"Exploded"});
        }
        cls->CollapseTo = keep;
    }
}

TEST_F(Destruction, AShipThatIsNotPresentExplodesAtOnceAndEndsInItsNextTick) {
    TShip* s = ShipWith(3, universe_->PlayersRace, {});
    s->SetBehaviour(3);  // flag F4 off
    ASSERT_EQ(s->BehaviourFlags[4], 0);
    s->Explode(-1);
    EXPECT_EQ(s->FinalDur, 0);
    EXPECT_TRUE(s->UpdateFinal(0.02f));
    EXPECT_FALSE(InBattle(s));
}

TEST_F(Destruction, ASecondAlarmOnlySetsTheTimeAndTheAlarmEndsWithTheExplosion) {
    TShip* s = Present(2);
    // Outside the battle view no alarm starts.
    TScene::BattleScreenShown = [] { return false; };
    s->SetAlarm(10);
    EXPECT_EQ(s->AlarmEfx, nullptr);
    EXPECT_EQ(s->AlarmTime, 0);

    TScene::BattleScreenShown = [] { return true; };
    s->SetAlarm(10);
    SEfx* alarm = s->AlarmEfx;
    ASSERT_NE(alarm, nullptr);
    const int effects = Count(ENT_EFX);
    s->SetAlarm(3);
    EXPECT_EQ(s->AlarmEfx, alarm);
    EXPECT_EQ(Count(ENT_EFX), effects);
    EXPECT_FLOAT_EQ(s->AlarmTime, 3);
    // The countdown ends it.
    s->UpdateAlarm(2.0f);
    EXPECT_EQ(s->AlarmEfx, alarm);
    s->UpdateAlarm(1.5f);
    EXPECT_EQ(s->AlarmEfx, nullptr);

    // An explosion stops a running alarm.
    s->SetAlarm(10);
    ASSERT_NE(s->AlarmEfx, nullptr);
    s->Explode(-1);
    EXPECT_EQ(s->AlarmEfx, nullptr);
}

TEST_F(Destruction, WithoutTheAlarmEffectTheBattleGoesOnSilent) {
    TScene::BattleScreenShown = [] { return true; };
    efx_->Effects[8].Id = 0;  // no such effect (or no sound device)
    TShip* s = Present(2);
    s->SetAlarm(10);
    EXPECT_EQ(s->AlarmEfx, nullptr);
    s->UpdateAlarm(20);
    EXPECT_EQ(s->AlarmEfx, nullptr);
}

TEST_F(Destruction, ABurnTrailOfSize1100FadesAfter473FramesAt60PerSecond) {
    ds_->Settings.Flags |= 0x400;
    TShip* s = Present(2);
    s->Radius = 400;  // radius 350 or more: full size
    s->UpdateTree(0);
    s->StartCombustion(1.0f, Vector3(s->World.m[3][0] + 50, s->World.m[3][1], s->World.m[3][2]));
    ASSERT_EQ(s->Combustions.size(), 1u);
    // StartCombustion already placed it once (with 0.001 s).
    const float e0 = 1.0f + 0.005f * std::exp(0.001f);
    EXPECT_NEAR(s->Combustions[0].Trail->Size, 1100.0f / e0, 1e-2f);
    s->Combustions[0].Trail->Size = 1100;  // the initial size
    int frames = 0;
    while (!s->Combustions.empty() && frames < 1000) {
        s->UpdateCombustion(1.0f / 60);
        ++frames;
    }
    EXPECT_EQ(frames, 473);

    // Organic hulls and the rendering switch off get a decal, no trail.
    ds_->Settings.Flags &= ~0x400u;
    s->StartCombustion(1.0f, Vector3(0, 0, 0));
    EXPECT_TRUE(s->Combustions.empty());
}

}  // namespace
