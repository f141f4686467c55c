// Jump gates: users open and close a gate (only the last user arms the
// close), arrival rifts open and vanish at exactly 0, a hub gate's portal
// follows its lock (entry collapse over 5 s, portal fade over 2 s, effects
// only on a change), hub children repeat a short hub's gates, pipes pull
// ships in range (all once a second, or one per charge time) and tell
// clients in record 1222, open wormholes tint the scene's lights for the
// frame, the script variables, and the TGATE block in both forms with its
// errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../scene/scenefixture.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "engine/holes/sslit.h"
#include "script/catalogue.h"
#include "support/tempdir.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tformation.h"
#include "support/savetext.h"
#include "universe/umapobjects.h"

namespace {

using scenetest::SceneFixture;

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

class Gates : public SceneFixture {
protected:
    void TearDown() override {
        SetInputErrorHook(nullptr);
        SceneFixture::TearDown();
    }
    // The battle on the test location with the hub gate.
    TGate* HubGateBattle(int hubGates) {
        UQuarnGate* sol = Hub(hubGates)[0];
        TScene* s = Build({location_, sol});
        s->SScene::TimeFactor = 1;
        EXPECT_EQ(s->GateList.size(), 1u);
        return s->GateList.empty() ? nullptr : s->GateList.front();
    }
    // A temporary gate of a kind, ready, in a battle without gates.
    TGate* Temporary(int kind) {
        if (!scene_) Build()->SScene::TimeFactor = 1;
        auto* g = new TGate();
        EXPECT_TRUE(g->Init(scene_.get(), kind));
        EXPECT_TRUE(g->MakeReady());
        g->OneShot = 1;
        return g;
    }
    int EntitiesOfType(int type) const {
        int n = 0;
        for (SEntity* e = scene_->SScene::Entities.First; e; e = e->NextInScene) n += e->Type == type;
        return n;
    }
    // Steps the whole scene graph (gates, rifts and their entries).
    void Run(float seconds, float step = 0.05f) {
        for (float t = 0; t < seconds - 1e-4f; t += step) scene_->SScene::Update(step);
    }
    std::string Hex(uint32_t id) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%08X", id);
        return b;
    }
    std::string WriteWith(void (*write)(TGate*, CVFile*)) {
        const std::string path = (dir_.Path() / "gate.txt").string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        write(gate_, &f);
        f.Close();
        return quarn::test::TempDir::Read(path);
    }
    // Reads a whole TGATE block (head and body); the gate it names.
    TGate* Read(const std::string& text) {
        CVReader r;
        EXPECT_TRUE(r.OpenMemory("gate.sav", text.data(), text.size()));
        char tok[TOKEN_BUFFER_SIZE];
        EXPECT_EQ(r.NextToken(tok), TOKEN_IDENTIFIER);
        EXPECT_EQ(std::string(tok), "TGATE");
        int32_t id = 0;
        r.NextToken(tok);
        EXPECT_TRUE(IntegerTokenValue(tok, &id));
        return ReadGateBlock(scene_.get(), &r, uint32_t(id));
    }
    std::string ErrorOf(const std::string& text) {
        SetInputErrorHook(ThrowInputError);
        try {
            Read(text);
        } catch (const InputErrorSeen& e) {
            SetInputErrorHook(nullptr);
            // The description after the file, line and marked text.
            const size_t at = e.text.rfind("Description: ");
            return at == std::string::npos ? e.text : e.text.substr(at + 13);
        }
        SetInputErrorHook(nullptr);
        return "";
    }

    TGate* gate_ = nullptr;
    quarn::test::TempDir dir_;
};

TEST_F(Gates, OnlyTheLastUserArmsTheCloseAndAGateWithoutUsersIgnoresClosing) {
    TGate* g = Temporary(gkArrivalSlit);
    g->OneShot = 0;
    // Without users closing changes nothing.
    g->CloseAfter(3);
    EXPECT_EQ(g->UseCount, 0);
    EXPECT_EQ(g->CloseArmed, 0);
    EXPECT_FLOAT_EQ(g->CloseCountdown, 0);

    g->Open();
    g->Open();
    EXPECT_EQ(g->UseCount, 2);
    EXPECT_FLOAT_EQ(g->TargetOpenness, 1);
    // The opening and the held active effect play once, for the first user.
    EXPECT_EQ(g->PlayedEffects, (std::vector<int32_t>{kGateEfxOpening, kGateEfxActive}));
    g->CloseAfter(3);
    EXPECT_EQ(g->UseCount, 1);
    EXPECT_EQ(g->CloseArmed, 0);
    Run(4);
    EXPECT_FLOAT_EQ(g->TargetOpenness, 1);  // still open
    g->CloseAfter(3);
    EXPECT_EQ(g->CloseArmed, 1);
    EXPECT_FLOAT_EQ(g->CloseCountdown, 3);
    Run(2.9f);
    EXPECT_FLOAT_EQ(g->TargetOpenness, 1);
    Run(0.2f);
    EXPECT_EQ(g->CloseArmed, 0);
    EXPECT_FLOAT_EQ(g->TargetOpenness, 0.1f);  // a lasting gate idles
    EXPECT_EQ(g->PlayedEffects.back(), kGateEfxClosing);
}

TEST_F(Gates, AnArrivalRiftOpensAtHalfASecondAndVanishesAtExactlyZero) {
    TGate* g = Temporary(gkArrivalSlit);
    EXPECT_FLOAT_EQ(g->Openness, 0.0001f);
    g->Open();
    Run(1.0f);
    EXPECT_NEAR(g->Openness, 0.5001f, 1e-3f);
    Run(1.0f);
    EXPECT_FLOAT_EQ(g->Openness, 1.0f);  // never past the target
    ASSERT_NE(g->Slit, nullptr);
    EXPECT_FLOAT_EQ(g->Slit->Width, 1.0f);
    g->CloseAfter(0);
    // Closing runs at 0.1 per second: ten seconds to 0.
    Run(9.5f);
    ASSERT_EQ(EntitiesOfType(TGate::kEntityType), 1);
    EXPECT_NEAR(g->Openness, 0.05f, 0.01f);
    EXPECT_NEAR(g->Slit->Width, g->Openness, 1e-6f);
    Run(1.0f);
    EXPECT_EQ(EntitiesOfType(TGate::kEntityType), 0);
    EXPECT_EQ(EntitiesOfType(ENT_SLIT), 0);  // its rift went with it
}

TEST_F(Gates, WormholeGatesOpenFastAndTheirSizeFollowsOpennessAndFlash) {
    struct Case {
        int kind;
        float radius;
    } cases[] = {{gkFormationJump, 6000}, {gkShipJump, 4000}, {gkArrivalWormhole, 3000}};
    for (const Case& c : cases) {
        TGate* g = Temporary(c.kind);
        ASSERT_NE(g->Wormhole, nullptr) << c.kind;
        EXPECT_EQ(g->Slit, nullptr);
        ASSERT_NE(g->Flare, nullptr);
        g->Open();
        Run(0.25f);
        EXPECT_NEAR(g->Openness, 0.5001f, 1e-3f) << c.kind;  // 2 per second
        const float f = g->Flash();
        EXPECT_GT(f, 0);
        EXPECT_NEAR(g->Wormhole->Radius, (2 * f + 1) * g->Openness * c.radius, 1e-2f) << c.kind;
        EXPECT_EQ(g->Flare->Visible, 1);
        Run(1.5f);  // the flash is over after about 1.4 s
        EXPECT_FLOAT_EQ(g->Flash(), 0);
        EXPECT_EQ(g->Flare->Visible, 0);
        g->CloseAfter(0);
        Run(1.0f);
    }
    EXPECT_EQ(EntitiesOfType(TGate::kEntityType), 0);
}

// An open wormhole tints the scene's lights by the first wormhole colour
// times k^2, k = the flash, divided by (distance / 10 km)^2 beyond 10 km;
// the device's light mode picks the lights: below 2 the first alone, 2 all
// but the first. A ship-jump gate (kind 3) tints nothing.
TEST_F(Gates, AnOpenWormholeTintsTheScenesLightsByItsFlashAndDistance) {
    const float start[4] = {0.25f, 0.5f, 0.75f, 1};
    struct Light {
        float distance, divisor;  // divisor 0: the light is not tinted
    };
    struct Case {
        int kind;
        uint8_t mode;
        Light lights[4];
    } cases[] = {
        {gkFormationJump, 0, {{0, 1}, {0, 0}, {0, 0}, {0, 0}}},
        {gkFormationJump, 1, {{20000, 4}, {0, 0}, {0, 0}, {0, 0}}},
        {gkArrivalWormhole, 0, {{5000, 1}, {0, 0}, {0, 0}, {0, 0}}},
        {gkArrivalWormhole, 2, {{0, 0}, {10000, 1}, {30000, 9}, {20000, 4}}},
        {gkFormationJump, 2, {{0, 0}, {0, 1}, {100000, 100}, {0, 1}}},
        {gkShipJump, 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {gkShipJump, 2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        TGate* g = Temporary(c.kind);
        g->Position = MakeVector(1000, -2000, 3000);
        scene_->DS->LightMode = c.mode;
        for (int i = 0; i < 4; ++i)
            scene_->SetLight(i, VectorAdd(g->Position, MakeVector(0, c.lights[i].distance, 0)), start);
        g->Open();
        Run(0.05f);
        const float f = g->Flash();
        ASSERT_GT(f, 0) << c.kind;
        const float* worm = g->Wormhole->WormColour;
        bool tinted = false;
        for (int i = 0; i < 4; ++i) {
            const float k = c.lights[i].divisor > 0 ? f / c.lights[i].divisor : 0;
            tinted |= k > 0;
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(scene_->LightColour[i][j], start[j] + k * k * worm[j], 1e-5f)
                    << "kind " << c.kind << " mode " << int(c.mode) << " light " << i << " component " << j;
            EXPECT_NEAR(scene_->LightColour[i][3], 1 + k * k, 1e-5f) << "kind " << c.kind << " light " << i;
        }
        EXPECT_EQ(scene_->LightsChanged, tinted ? 1 : 0) << "kind " << c.kind << " mode " << int(c.mode);
        g->CloseAfter(0);
        Run(1.0f);
    }
    EXPECT_EQ(EntitiesOfType(TGate::kEntityType), 0);
}

// The tint lasts one frame: every update starts the lights afresh, so a
// steadily open wormhole gives the same colour after ten frames as after
// one, and none once its flash is over.
TEST_F(Gates, AWormholesTintDoesNotPileUpOverFrames) {
    const float start[4] = {0.2f, 0.2f, 0.2f, 1};
    TGate* g = Temporary(gkFormationJump);
    scene_->SetLight(0, g->Position, start);
    g->Open();
    Run(0.05f);
    scene_->SScene::TimeFactor = 0;  // the gate holds its flash
    Run(0.05f);
    float once[4];
    std::copy(scene_->LightColour[0], scene_->LightColour[0] + 4, once);
    ASSERT_GT(once[2], start[2] + 0.01f) << "the gate tints the light";
    Run(0.5f);  // ten frames
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(scene_->LightColour[0][j], once[j]) << j;
    scene_->SScene::TimeFactor = 1;
    Run(1.5f);  // the flash is over
    EXPECT_FLOAT_EQ(g->Flash(), 0);
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(scene_->LightColour[0][j], start[j]) << j;
    EXPECT_EQ(scene_->LightsChanged, 0);
    g->CloseAfter(0);
    Run(1.0f);
}

TEST_F(Gates, LockingAHubGateCollapsesItsEntryAndFadesItsPortalOnlyOnAChange) {
    TGate* g = HubGateBattle(3);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->PortalFactor, 1);
    Run(0.1f);
    ASSERT_NE(g->HubEntry, nullptr);
    EXPECT_EQ(EntitiesOfType(ENT_SLITENTRY), 1);
    EXPECT_FLOAT_EQ(g->Slit->Width, 1.0f);

    g->SetVar("locked", 1);
    EXPECT_TRUE(g->QuarnGate->Locked);
    EXPECT_EQ(g->PlayedEffects, (std::vector<int32_t>{kGateEfxClosing}));
    Run(1.0f);
    EXPECT_EQ(g->HubEntry, nullptr);
    EXPECT_NEAR(g->PortalFactor, 0.5f, 0.03f);
    Run(1.1f);
    EXPECT_FLOAT_EQ(g->PortalFactor, 0);
    EXPECT_FLOAT_EQ(g->Slit->Width, 0.2f);
    EXPECT_EQ(EntitiesOfType(ENT_SLITENTRY), 1);  // still collapsing
    Run(3.2f);
    EXPECT_EQ(EntitiesOfType(ENT_SLITENTRY), 0);  // gone after 5 s
    float locked = -1;
    EXPECT_TRUE(g->GetVar("locked", locked));
    EXPECT_FLOAT_EQ(locked, 1);

    // Locking again plays nothing; unlocking brings entry and portal back.
    g->SetLocked(true);
    EXPECT_EQ(g->PlayedEffects.size(), 1u);
    g->QuarnGate->LockTick = 7;
    g->SetVar("locked", 0);
    EXPECT_EQ(g->QuarnGate->LockTick, 0);
    EXPECT_EQ(g->PlayedEffects.back(), kGateEfxOpening);
    Run(2.1f);
    EXPECT_NE(g->HubEntry, nullptr);
    EXPECT_FLOAT_EQ(g->PortalFactor, 1);
    EXPECT_FLOAT_EQ(g->Slit->Width, 1.0f);
}

TEST_F(Gates, AHubOfThreeGatesGivesFiveChildrenRepeatingTheFirstTwo) {
    TGate* g = HubGateBattle(3);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(scene_->FirstHubGate(), static_cast<void*>(g));
    scene_->CreateQuarnChain(g);
    scene_->CreateQuarnChain(g);  // a second carrier makes no more
    ASSERT_EQ(g->Children.Count, 5);
    const std::vector<UQuarnGate*>& hub = hub_->Gates;
    const UQuarnGate* expected[5] = {hub[0], hub[1], hub[2], hub[0], hub[1]};
    int i = 0;
    for (TGate* child : g->Children) {
        EXPECT_EQ(child->QuarnGate, expected[i]) << i;
        EXPECT_EQ(child->ParentGate, g);
        // Odd counts mirror the child to the other side of the rift.
        EXPECT_FLOAT_EQ(child->ChildOffset.x, i % 2 == 0 ? -0.5f : 0.5f) << i;
        EXPECT_GE(child->ChildOffset.z, -0.8f);
        EXPECT_LT(child->ChildOffset.z, 0.8f);
        ++i;
    }
    // Only the carrying gate is listed; the children sit on its rift.
    EXPECT_EQ(scene_->GateList.size(), 1u);
    Run(0.1f);
    for (TGate* child : g->Children) {
        const Vector3 expectedPos = TransformCoord(child->ChildOffset, g->Slit->World);
        EXPECT_NEAR(child->Position.x, expectedPos.x, 1e-2f);
        EXPECT_NEAR(child->Position.z, expectedPos.z, 1e-2f);
        EXPECT_NE(child->HubEntry, nullptr);  // the parent's rift has its entry
    }
    // Deleting the carrier deletes its children.
    delete g;
    EXPECT_EQ(EntitiesOfType(TGate::kEntityType), 0);
    EXPECT_TRUE(scene_->GateList.empty());
}

TEST_F(Gates, APipePullsShipsInRangeOnceASecondOrOnePerChargeTime) {
    // The countdown starts run out: the battle's first step pulls.
    struct Case {
        float charge;
        float period;  // seconds between pulls
        int perPull;   // ships pulled each time
    } cases[] = {{0, 1.0f, 3}, {10, 10.0f, 1}};
    for (const Case& c : cases) {
        scene_.reset();
        location_ = new ULocation;  // a fresh place for each case
        location_->Init();
        location_->SetParent(universe_.get(), 0);
        auto* pipe = new UPipe;
        pipe->Init();
        pipe->SetParent(location_, 0);
        pipe->EntryValue = 1000;
        pipe->ChargeTime = c.charge;
        for (int i = 0; i < 3; ++i) ShipAt(1, 1, "Near", Vector3(float(100 * i), 300, 0));
        ShipAt(1, 1, "Far", Vector3(5000, 0, 0));
        TScene* s = Build();
        // The ships' world positions (the battle's step computes them).
        for (TShip* ship = s->Ships.First; ship; ship = ship->Next) ship->SEntity::Update(0);
        ASSERT_EQ(s->GateList.size(), 1u);
        TGate* g = s->GateList.front();
        EXPECT_EQ(g->Kind, gkPipeEntry);
        EXPECT_FLOAT_EQ(g->WormRadius, 30000);
        shiptest::RecordingNet net;
        SetTNetLink(&net);
        auto leaving = [&] {
            int n = 0;
            for (TShip* ship = s->Ships.First; ship; ship = ship->Next) {
                TFormation* f = FormationOf(s, ship);
                n += f && f->Leaving && f->Gate == g;
            }
            return n;
        };
        EXPECT_EQ(leaving(), 0) << c.charge;  // nothing before the first step
        float t = 0;
        auto runTo = [&](float end) {
            while (t < end - 1e-3f) g->Update(0.1f), t += 0.1f;
        };
        runTo(0.1f);
        EXPECT_EQ(leaving(), c.perPull) << c.charge;
        runTo(c.period);
        EXPECT_EQ(leaving(), c.perPull) << c.charge;
        runTo(c.period + 0.15f);
        EXPECT_EQ(leaving(), std::min(3, 2 * c.perPull)) << c.charge;
        runTo(3 * c.period + 0.15f);
        EXPECT_EQ(leaving(), 3) << c.charge;  // the far ship never goes
        // Every pulled ship went to the clients as one 30-byte record.
        int records = 0;
        for (const auto& r : net.appended) {
            if (r.size() < 2 || (r[0] | (r[1] << 8)) != kPipeShipMessageId) continue;
            ++records;
            PipeShipMessage m;
            ASSERT_TRUE(ParsePipeShipMessage(r.data(), r.size(), &m));
            EXPECT_EQ(m.GateId, UnitNumber(g));
            EXPECT_EQ(m.JumpState[20], 1);  // the formation leaves
        }
        EXPECT_EQ(records, 3);
        SetTNetLink(nullptr);
    }
}

TEST_F(Gates, PipesDoNotPullOnClientsOrWhileTheEditorIsOpen) {
    auto* pipe = new UPipe;
    pipe->Init();
    pipe->SetParent(location_, 0);
    ShipAt(1, 1, "Near", Vector3(0, 100, 0));
    TScene* s = Build();
    TGate* g = s->GateList.front();
    shiptest::RecordingNet net;
    net.host = false, net.client = true;
    SetTNetLink(&net);
    for (int i = 0; i < 30; ++i) g->Update(0.1f);
    EXPECT_EQ(FormationOf(s, s->Ships.First), nullptr);
    SetTNetLink(nullptr);
    TGate::MissionEditorOpen = [] { return true; };
    for (int i = 0; i < 30; ++i) g->Update(0.1f);
    TGate::MissionEditorOpen = nullptr;
    EXPECT_EQ(FormationOf(s, s->Ships.First), nullptr);
    for (int i = 0; i < 11; ++i) g->Update(0.1f);
    EXPECT_NE(FormationOf(s, s->Ships.First), nullptr);
}

TEST_F(Gates, ScriptVariablesOfAGate) {
    TGate* hubGate = HubGateBattle(2);
    ASSERT_NE(hubGate, nullptr);
    TGate* slit = Temporary(gkArrivalSlit);
    struct Case {
        TGate* gate;
        float uobject;
    } cases[] = {{hubGate, Vars::IdOrZero(hubGate->QuarnGate)}, {slit, 0}};
    for (const Case& c : cases) {
        float v = -1;
        EXPECT_TRUE(c.gate->GetVar("gate", v));
        EXPECT_FLOAT_EQ(v, 1);
        EXPECT_TRUE(c.gate->GetVar("uobject", v));
        EXPECT_EQ(FloatToBits(v), FloatToBits(c.uobject));
        EXPECT_TRUE(c.gate->GetVar("position", v));
        Vars* p = Vars::FromID(v);
        ASSERT_NE(p, nullptr);
        float x = 0, z = 0;
        p->GetVar("x", x);
        p->GetVar("z", z);
        EXPECT_FLOAT_EQ(x, c.gate->Position.x);
        EXPECT_FLOAT_EQ(z, c.gate->Position.z);
    }
    // A rift without universe gate: writing "locked" does nothing, it reads 0.
    slit->SetVar("locked", 1);
    float locked = -1;
    EXPECT_TRUE(slit->GetVar("locked", locked));
    EXPECT_FLOAT_EQ(locked, 0);
    EXPECT_TRUE(slit->PlayedEffects.empty());
}

// A gate is named after its hub gate, else after its pipe; a gate of
// neither (an arrival rift) has an empty name and no universe object.
TEST_F(Gates, AGateIsNamedByItsPipeOrNotAtAll) {
    auto* pipe = new UPipe;
    pipe->Init();
    pipe->SetName("Tunnel");
    pipe->SetParent(location_, 0);
    TScene* s = Build();
    s->SScene::TimeFactor = 1;
    ASSERT_EQ(s->GateList.size(), 1u);
    TGate* entry = s->GateList.front();
    EXPECT_STREQ(entry->GetName(), "Tunnel");
    EXPECT_EQ(entry->GetUniverseObject(), pipe);
    TGate* slit = Temporary(gkArrivalSlit);
    EXPECT_STREQ(slit->GetName(), "");
    EXPECT_EQ(slit->GetUniverseObject(), nullptr);
}

TEST_F(Gates, TheScreenBoxIsAtLeastFortyScaledPixelsWideAndOnlyInFront) {
    TGate* hole = Temporary(gkShipJump);
    TGate* rift = Temporary(gkArrivalSlit);
    DSpace* ds = scene_->DS;
    ASSERT_NE(ds, nullptr);
    ds->SetViewport(GfxViewport{0, 0, 640, 480, 0, 1});
    ds->ScaleX = 1.5f;
    ds->SetViewTransform(LookAtMatrix(Vector3(0, 0, -1000), Vector3(0, 0, 0), Vector3(0, 1, 0), 0));
    ds->SetProjectionTransform(PerspectiveLH(1.0f, 640.0f / 480.0f, 1, 100000));
    hole->Position = rift->Position = Vector3(0, 0, 0);
    // Without a rift: the square of 20 scaled pixels around the point.
    hole->UpdateScreenBox(2);
    ASSERT_EQ(hole->ScreenVisible[2], 1);
    EXPECT_NEAR(hole->ScreenBoxMin[2].x, 320 - 30, 0.01f);
    EXPECT_NEAR(hole->ScreenBoxMax[2].y, 240 + 30, 0.01f);
    EXPECT_EQ(hole->ScreenVisible[0], 0);  // kept per view
    // A rift's box is widened around its centre only where it is narrower.
    rift->Slit->ScreenMin = Vector3(100, 200, 0.5f);
    rift->Slit->ScreenMax = Vector3(300, 210, 0.5f);
    rift->UpdateScreenBox(1);
    ASSERT_EQ(rift->ScreenVisible[1], 1);
    EXPECT_FLOAT_EQ(rift->ScreenBoxMin[1].x, 100);
    EXPECT_FLOAT_EQ(rift->ScreenBoxMax[1].x, 300);
    EXPECT_FLOAT_EQ(rift->ScreenBoxMin[1].y, 205 - 30);
    EXPECT_FLOAT_EQ(rift->ScreenBoxMax[1].y, 205 + 30);
    // Behind the camera nothing is visible.
    hole->Position = Vector3(0, 0, -5000);
    hole->UpdateScreenBox(2);
    EXPECT_EQ(hole->ScreenVisible[2], 0);
}

TEST_F(Gates, TheGateBlockReadsBackInBothForms) {
    gate_ = HubGateBattle(3);
    ASSERT_NE(gate_, nullptr);
    Selection& sel = gate_->GetSelection(4);
    sel.entries[0] = {IdToFloat(gate_->GetID()), 2.5f};
    sel.count = 1;
    const auto full = [](TGate* g, CVFile* f) { WriteGateBlockFull(g, f, "\t"); };
    const std::string text = WriteWith(full);
    // The full form names the universe gate and holds the gate's variables.
    EXPECT_NE(text.find("\tTGATE " + Hex(gate_->QuarnGate->GetID()) + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\tVARS\r\n"), std::string::npos) << text;
    gate_->DeleteSelection(4);
    EXPECT_EQ(Read(text), gate_);
    ASSERT_EQ(gate_->Selections().size(), 1u);
    EXPECT_EQ(gate_->Selections()[0]->count, 1);
    EXPECT_FLOAT_EQ(gate_->Selections()[0]->entries[0].weight, 2.5f);
    EXPECT_EQ(WriteWith(full), text);

    // The short form: the gate's own id and an empty body.
    const std::string shortForm = WriteWith([](TGate* g, CVFile* f) { g->WriteBlock(f, "\t"); });
    EXPECT_EQ(shortForm, "\r\n\tTGATE " + Hex(gate_->GetID()) + "\r\n\tEND\r\n");
    EXPECT_EQ(Read(shortForm), gate_);

    // A universe gate the battle has no gate for gets a new one.
    UQuarnGate* other = hub_->Gates[2];
    TGate* made = Read("TGATE " + Hex(other->GetID()) + "\r\nEND\r\n");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->QuarnGate, other);
    EXPECT_EQ(scene_->GateList.size(), 2u);
    EXPECT_EQ(FindGateOf(scene_.get(), other), made);
}

TEST_F(Gates, ABadGateBlockIsAnInputError) {
    gate_ = HubGateBattle(2);
    ASSERT_NE(gate_, nullptr);
    UShip* ship = ShipAt(1, 1, "NotAGate");
    const std::string self = "TGATE " + Hex(gate_->GetID()) + "\r\n";
    struct Case {
        std::string text, error;
    } cases[] = {
        {"TGATE " + Hex(ship->GetID()) + "\r\nEND\r\n", "Gate not found"},
        {"TGATE 0x00000000\r\nEND\r\n", "Gate not found"},
        {"TGATE 0xF0FFFFF0\r\nEND\r\n", "Gate not found"},
        {self + "Locked 1\r\nEND\r\n", "Invalid keyword"},
        {self + "12\r\nEND\r\n", "Not an identifier"},
        {self + "VARS\r\nSELECTION 1\r\nx\r\nEND\r\nEND\r\n", "Not an integer"},
        {self + "VARS\r\nEND\r\n", ""},
        {self, ""},  // the end of the data ends the block
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
}

TEST_F(Gates, ThePipeShipRecordIsThirtyBytesLittleEndian) {
    PipeShipMessage m;
    m.ShipId = 0x1234;
    m.GateId = 0xBEEF;
    for (size_t i = 0; i < kFormationJumpStateSize; ++i) m.JumpState[i] = uint8_t(i + 1);
    const auto bytes = BuildPipeShipMessage(m);
    ASSERT_EQ(bytes.size(), 30u);
    EXPECT_EQ(bytes[0], 0xC6);  // 1222
    EXPECT_EQ(bytes[1], 0x04);
    EXPECT_EQ(bytes[2], 0x34);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(bytes[4], 0xEF);
    EXPECT_EQ(bytes[5], 0xBE);
    EXPECT_EQ(bytes[6], 1);
    EXPECT_EQ(bytes[29], 24);
    PipeShipMessage back;
    ASSERT_TRUE(ParsePipeShipMessage(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.ShipId, m.ShipId);
    EXPECT_EQ(back.GateId, m.GateId);
    EXPECT_EQ(std::vector<uint8_t>(back.JumpState, back.JumpState + 24),
              std::vector<uint8_t>(m.JumpState, m.JumpState + 24));
    // Short, long or other records are refused.
    EXPECT_FALSE(ParsePipeShipMessage(bytes.data(), 29, &back));
    auto other = bytes;
    other[0] = 0xC7;
    EXPECT_FALSE(ParsePipeShipMessage(other.data(), other.size(), &back));
    std::vector<uint8_t> longer(bytes.begin(), bytes.end());
    longer.push_back(0);
    EXPECT_FALSE(ParsePipeShipMessage(longer.data(), longer.size(), &back));
}

TEST_F(Gates, ArrivalsComeThroughANamedGateOrANewTemporaryOne) {
    TGate* hubGate = HubGateBattle(2);
    ASSERT_NE(hubGate, nullptr);
    UShip* u = ShipAt(1, 1, "Arriving");
    TShip* ship = scene_->Ship_Preload(u);
    ASSERT_NE(ship, nullptr);
    TArrival named;
    named.GateName = "Gate0";
    EXPECT_EQ(scene_->JumpInShips({ship}, &named, false, 100), hubGate);
    TFormation* f = FormationOf(scene_.get(), ship);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->OutGate, hubGate);  // the ships come out of it
    EXPECT_FLOAT_EQ(f->Speed, 100);
    EXPECT_EQ(scene_->RemovedShips.First, nullptr);  // brought in

    named.GateName = "Nowhere";
    EXPECT_EQ(scene_->JumpInShips({ship}, &named, false, 100), nullptr);
    EXPECT_EQ(scene_->JumpInShips({}, nullptr, false, 100), nullptr);

    struct Case {
        bool wormhole;
        int kind;
    } cases[] = {{false, gkArrivalSlit}, {true, gkArrivalWormhole}};
    for (const Case& c : cases) {
        TArrival placed;
        placed.HasPlace = true;
        placed.Position = Vector3(1000, 2000, 3000);
        placed.Direction = Vector3(0, 0, 2);
        TGate* g = scene_->JumpInShips({ship}, &placed, c.wormhole, 50);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Kind, c.kind);
        EXPECT_EQ(g->OneShot, 1);
        EXPECT_FLOAT_EQ(g->Position.y, 2000);
        EXPECT_FLOAT_EQ(g->Direction.z, 1);
        EXPECT_EQ(scene_->GateList.size(), 1u);  // temporary gates are not listed
    }
    // Without a place the new gate stands 80000 out.
    TGate* far = scene_->JumpInShips({ship}, nullptr, false, 50);
    ASSERT_NE(far, nullptr);
    EXPECT_NEAR(VectorLength(far->Position), 80000, 1);
}

}  // namespace
