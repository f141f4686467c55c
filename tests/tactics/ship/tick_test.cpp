// One tick of a battle ship: the cases where its fixed order decides the
// result (a finished explosion ends the tick, drifting ignores the motions,
// probes keep their boosters, the targeting memory, the swarm's glow) and
// the marker rectangle of an object without class.
#include <functional>

#include "engine/crafts/sufo.h"
#include "engine/effects/effectdef.h"
#include "shipfixture.h"
#include "tactics/weapons/tshot.h"

using namespace shiptest;

namespace {

class Tick : public ShipFixture {
protected:
    TShip* Present(int cls = 2) {
        TShip* s = ShipWith(cls, universe_->PlayersRace, {});
        s->SetBehaviour(0);
        return s;
    }
    bool InBattle(const TShip* s) const {
        for (TShip* t = battle_->Ships.First; t; t = t->Next)
            if (t == s) return true;
        return false;
    }
};

TEST_F(Tick, EdgeCasesOfTheOrder) {
    static const EffectDef kFlame{};
    struct Case {
        const char* name;
        std::function<void(TShip*)> setup;
        std::vector<float> steps;
        std::function<void(TShip*)> check;  // null: the ship must be gone
    };
    RecordingNet net;
    const std::vector<Case> cases = {
        {"a finished explosion ends the tick and the ship",
         [&](TShip* s) {
             SetTNetLink(&net);
             s->Explode(0);
             net.appended.clear();
         },
         {0.1f},
         nullptr},
        {"a drifting ship moves by its constant velocity, its position motion reset",
         [](TShip* s) {
             s->State.Drifting = true;
             s->uShip->Position = Vector3(100, 0, 0);
             s->uShip->ConstVel = Vector3(10, 0, -4);
             s->uShip->ConstRot = Vector3(0, 0.5f, 0);
             s->MvPos.Set(Vector3(0, 0, 0), Vector3(50, 0, 0), Vector3(0, 0, 0));
             s->MvPos.MoveTo(5, Vector3(1000, 0, 0), Vector3(0, 0, 0));
         },
         {0.5f, 0.5f},
         [](TShip* s) {
             EXPECT_NEAR(s->uShip->Position.x, 110, 1e-3f);
             EXPECT_NEAR(s->uShip->Position.z, -4, 1e-3f);
             EXPECT_NEAR(s->uShip->Orientation.y, 0.5f, 1e-5f);
             EXPECT_NEAR(s->MvPos.Position.x, 110, 1e-3f);
             EXPECT_FALSE(s->MvPos.Moving);
             EXPECT_NEAR(s->Local.m[3][0], 110, 1e-3f);
             EXPECT_NEAR(s->Velocity.x, 10, 1e-5f);
         }},
        {"a probe keeps its booster settings",
         [](TShip* s) {
             s->CraftKind = 11;
             s->State.Docking = 4;
             s->FlameDef = &kFlame;
         },
         {0.1f},
         [](TShip* s) { EXPECT_EQ(s->FlameDef, &kFlame); }},
        {"a docked ship burns no boosters",
         [](TShip* s) {
             s->State.Docking = 4;
             s->FlameDef = &kFlame;
         },
         {0.1f},
         [](TShip* s) { EXPECT_EQ(s->FlameDef, nullptr); }},
        {"the attacker is remembered for 15 seconds after targeting ends",
         [](TShip* s) {
             s->TargetedBy = s;
             s->Targeted = true;
         },
         {0.1f},
         [](TShip* s) {
             EXPECT_EQ(s->TargetedTime, 15);
             s->Targeted = false;
             for (int i = 0; i < 149; ++i) s->Tick(0.1f);
             EXPECT_EQ(s->TargetedBy, s) << s->TargetedTime;
             s->Tick(0.2f);
             EXPECT_EQ(s->TargetedBy, nullptr);
         }},
        {"a swarm with 100 of reserve glows at half activity",
         [](TShip* s) {
             s->Ufo = new SUfo();
             ASSERT_TRUE(s->Ufo->Init(s->Battle, 100, 100, 0, 0, false, s));
             s->TotalReserve = 100;
         },
         {0.1f},
         [](TShip* s) {
             EXPECT_FLOAT_EQ(s->Ufo->Level, 0.5f);
             EXPECT_FLOAT_EQ(s->Ufo->Brightness, s->Opacity * 0.4f);
             s->TotalReserve = 300;
             s->Tick(0.1f);
             EXPECT_FLOAT_EQ(s->Ufo->Level, 1.0f);
             EXPECT_FLOAT_EQ(s->Ufo->Brightness, s->Opacity);
         }},
        {"ionisation is gathered anew every step",
         [](TShip* s) { s->IonizationLevel = 3; },
         {0.1f},
         [](TShip* s) { EXPECT_EQ(s->IonizationLevel, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShip* s = Present();
        c.setup(s);
        for (float dt : c.steps) s->Tick(dt);
        if (c.check) {
            c.check(s);
            delete s;
        } else {
            EXPECT_FALSE(InBattle(s));
            for (int id : RecordingNet::Ids(net.appended))
                EXPECT_TRUE(id == kFireRecord || id == kDetonateRecord) << id;
        }
        SetTNetLink(nullptr);
    }
}

TEST_F(Tick, AnObjectWithoutClassGetsAMarkerOfFortyThousandOverDepth) {
    TShip* s = Present();
    UShipClass* cls = s->uShip->Class;
    ds_->ScaleX = 1;
    const struct {
        float depth;
        float side;  // the rectangle's width and height
        uint8_t flags;
    } cases[] = {{1000, 80, 0}, {4000, 20, 0}, {8000, 20, 3}, {40000, 20, 3}};
    for (const auto& c : cases) {
        s->uShip->Class = nullptr;
        battle_->CamPos = Vector3(0, 0, 0);
        s->Local = TranslationMatrix(0, 0, c.depth);
        s->Dirty = 1;
        s->UpdateTree(0);
        s->PreRender();
        const Vector3 lo = s->ScreenRect[0][0], hi = s->ScreenRect[0][1];
        EXPECT_NEAR(hi.x - lo.x, c.side, 1e-2f) << c.depth;
        EXPECT_NEAR(hi.y - lo.y, c.side, 1e-2f) << c.depth;
        EXPECT_EQ(s->MarkerSizeFlags, c.flags) << c.depth;
    }
    s->uShip->Class = cls;
}

}  // namespace
