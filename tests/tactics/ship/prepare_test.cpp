// Ship preparation: radius and device extent, hull breach guides, the
// effects devices call for (shield, swarm emitter), the conforming shield's
// tinted colours, and the hull's damage-decal levels kept in the campaign
// ship between battles.
#include <cmath>

#include "basic/mesh/dmesh.h"
#include "engine/crafts/sufo.h"
#include "engine/scene/smesh.h"
#include "engine/shields/sshield.h"
#include "shipfixture.h"

using namespace shiptest;

namespace {

// Demo device types: 1 PulseLaser, 3 DeflectorScreen, 4 IonDrive,
// 5 RepairBay. Class 2 is the frigate, 3 the hauler.
class Prepare : public ShipFixture {};

TEST_F(Prepare, MeasuresTheShipAndAddsBreachGuides) {
    TShip* s = ShipWith(2, 1, {1, 3, 4});
    const int guides = s->NumGuides;
    ASSERT_TRUE(s->PrepareTree());
    EXPECT_GT(s->Radius, 0);
    EXPECT_GT(s->DeviceExtent, 0);
    // The device extent is 1.2 x the measured one; a small ship's second
    // extent is the same.
    EXPECT_FLOAT_EQ(s->SecondExtent, s->LargeShip ? s->DeviceExtent / 1.2f : s->DeviceExtent);
    ASSERT_EQ(s->NumGuides, guides + 10);
    for (int i = guides; i < s->NumGuides; ++i) {
        const ShipGuide& g = s->Guides[i];
        EXPECT_EQ(g.Type, 2u);
        // Each runs outwards from the hull box by half the radius.
        EXPECT_NEAR(VectorLength(VectorSub(g.Outer, g.Inner)), 0.5f * s->Radius, 1e-2f * s->Radius) << i;
    }
    EXPECT_NE(s->Shield, nullptr);
}

// The six conforming-shield colours move from their bases towards the tint
// by the tint weight: colour = base + (tint x L - base) x w.
TEST_F(Prepare, ConformingShieldColoursFollowTheTint) {
    TShip* s = ShipWith(2, 1, {3});
    float c[6][4];
    s->ConformingShieldColours(c);
    EXPECT_FLOAT_EQ(c[0][0], 0);
    EXPECT_FLOAT_EQ(c[0][1], 0.7f);
    EXPECT_FLOAT_EQ(c[5][0], 0.7f);
    EXPECT_FLOAT_EQ(c[5][2], 0.2f);
    EXPECT_FLOAT_EQ(c[3][3], 1);
    s->uShip->HasColor = true;
    const float tint[4] = {1, 0, 0, 0.5f};
    std::copy(tint, tint + 4, s->uShip->Color);
    s->ConformingShieldColours(c);
    const float L = 0.7154f * 0.7f + 0.0721f;  // of the base (0, 0.7, 1)
    EXPECT_FLOAT_EQ(c[0][0], L * 0.5f);
    EXPECT_FLOAT_EQ(c[0][1], 0.35f);
    EXPECT_FLOAT_EQ(c[0][2], 0.5f);
    EXPECT_FLOAT_EQ(c[0][3], 1);

    // A shield type without bubble gets them on its layers; one with a
    // bubble radius gets the bubble instead. Two shields make one effect.
    universe_->DeviceTypes[3].v.shield.Fort[0] = 0;
    ASSERT_TRUE(s->CreateDeviceEffects(false));
    ASSERT_NE(s->Shield, nullptr);
    EXPECT_EQ(s->Shield->Bubble, nullptr);
    EXPECT_FLOAT_EQ(s->Shield->Layers[0].ColorA[0], c[0][0]);
    EXPECT_FLOAT_EQ(s->Shield->Layers[2].ColorB[2], c[5][2]);
    SShield* first = s->Shield;
    ASSERT_TRUE(s->CreateDeviceEffects(true));
    EXPECT_EQ(s->Shield, first);

    universe_->DeviceTypes[3].v.shield.Fort[0] = 400;
    TShip* b = ShipWith(2, 1, {3, 3});
    ASSERT_TRUE(b->CreateDeviceEffects(false));
    ASSERT_NE(b->Shield, nullptr);
    EXPECT_NE(b->Shield->Bubble, nullptr);
    EXPECT_FLOAT_EQ(b->Shield->Radius, 400);
    int shields = 0;
    for (SEntity* e = b->Children.First; e; e = e->NextSibling) shields += e->Type == ENT_SHIELD;
    EXPECT_EQ(shields, 1);
}

// Removing the last shield device lets the shield effect go: the ship
// forgets it at once, the shield goes down and deletes itself once it has
// faded out.
TEST_F(Prepare, ReleasingEffectsFollowsTheDevicesLeft) {
    TShip* s = ShipWith(2, 1, {1, 3});
    ASSERT_TRUE(s->CreateDeviceEffects(false));
    ASSERT_NE(s->Shield, nullptr);
    SShield* shield = s->Shield;
    shield->Shown = 1;
    shield->Fade = 0;
    auto shields = [&] {
        int n = 0;
        for (SEntity* e = s->Children.First; e; e = e->NextSibling) n += e->Type == ENT_SHIELD;
        return n;
    };
    s->Visible = 1;
    s->ShieldDevice->Remove();
    EXPECT_EQ(s->ShieldDevice, nullptr);
    EXPECT_EQ(s->Shield, nullptr);
    ASSERT_EQ(shields(), 1) << "still fading";
    EXPECT_EQ(shield->Shown, 0);
    EXPECT_EQ(shield->DeleteWhenFaded, 1);
    shield->Update(0.25f);
    ASSERT_EQ(shields(), 1);
    EXPECT_NEAR(shield->Fade, 0.5f, 1e-5f);
    shield->Update(0.25f);
    EXPECT_EQ(shields(), 0) << "gone once faded";
}

// A swarm emitter sits at its slot's first place; a slot without places is
// a broken invariant.
TEST_F(Prepare, SwarmEmitterNeedsAMountPlace) {
    universe_->DeviceTypes[5].Sets[38] = 1;
    TShip* s = ShipWith(2, 1, {5});
    TDevice* bay = DeviceOfCategory(s, 4);
    ASSERT_NE(bay->MountSlot, nullptr);
    ASSERT_GT(bay->MountSlot->NumPlaces, 0);
    ASSERT_TRUE(s->CreateDeviceEffects(false));
    ASSERT_NE(s->MechaEmitter, nullptr);
    EXPECT_FLOAT_EQ(s->MechaEmitter->Local.m[3][0], bay->MountSlot->Places[0].m[3][0]);
    EXPECT_FLOAT_EQ(s->MechaEmitter->Local.m[3][2], bay->MountSlot->Places[0].m[3][2]);

    TShip* t = ShipWith(2, 1, {5});
    DeviceOfCategory(t, 4)->MountSlot->NumPlaces = 0;
    EXPECT_EXIT(t->CreateDeviceEffects(false), ::testing::ExitedWithCode(3), "D->Slot && D->Slot->NumPlaces");
}

// The decal levels go into the campaign ship and come back in the same
// order; elements at 0.3 or more come back lit.
TEST_F(Prepare, DecalLevelsRoundTripThroughTheCampaignShip) {
    TShip* s = ShipWith(2, 1, {1});
    s->SetBehaviour(0);
    ASSERT_NE(s->FirstItem, nullptr);
    std::vector<SDecalElement*> elements;
    for (SMeshItem* i = s->FirstItem; i; i = i->NextItem)
        for (SDamageDecal* d = i->FirstDecal; d; d = d->Next)
            for (int k = 0; k < d->Level->OverlayVertexCount; ++k) elements.push_back(&d->Elements[k]);
    ASSERT_FALSE(elements.empty()) << "the demo hull carries decals";
    for (size_t k = 0; k < elements.size(); ++k) elements[k]->Intensity = float(k % 7) * 0.1f;
    s->SaveDecalLevels();
    ASSERT_EQ(s->uShip->HullDamLevels.size(), elements.size());
    for (SDecalElement* e : elements) {
        e->Intensity = 0;
        e->Lit = 0;
    }
    s->RestoreDecalLevels();
    for (size_t k = 0; k < elements.size(); ++k) {
        EXPECT_FLOAT_EQ(elements[k]->Intensity, float(k % 7) * 0.1f) << k;
        EXPECT_EQ(elements[k]->Lit, float(k % 7) * 0.1f >= 0.3f ? 1 : 0) << k;
    }
    // Fewer stored levels than elements: the rest stay as they are.
    s->uShip->HullDamLevels.resize(1);
    elements.back()->Intensity = 0.77f;
    s->RestoreDecalLevels();
    EXPECT_FLOAT_EQ(elements.back()->Intensity, 0.77f);
}

}  // namespace
