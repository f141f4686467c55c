/*
 * Builds a complete game environment around one screen and takes it down again, so a test can work
 * on real ships, a real panel and a real preview. SetUp lays the layers in order of need: script
 * globals, disk and log, graphics device and fonts, texts and universe, battle, game, and last the
 * screen's static hooks. A test then makes ships with ShipOf, opens the screen with Open, advances
 * it with Frames, and reads the outcome from the device lists, the log or the recorded messages.
 * Ships should exist before Open if the first cards are to show them. TearDown releases the layers
 * from the screen downwards.
 */
#pragma once
// Fixture of the multiplayer ship configuration tests: a headless GL
// device of 1024 x 768 over the demo game folder (fonts, fleet textures,
// texts, meshes), the demo universe, a battle to build the players' ships
// in, a multiplayer game that records what it sends with two player
// records (Ada, Bo), and the screen's battle and way back replaced by the
// fixture's. The ship preview is a real one, so that device changes can
// be seen in it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "net/session/gmulti.h"
#include "net/session/sessionfixture.h"
#include "newgui/guifont.h"
#include "screens/multiplayer/shipconfig/gsmpshipconfig.h"
#include "script/catalogue.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/texts.h"
#include "script/vars.h"
#include "support/tempdir.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "tactics/viewer/tshipviewer.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace mpsctest {

constexpr int kW = 1024, kH = 768;

// A session end that records what it sends.
class RecordingMulti : public GMulti {
public:
    using GMulti::GMulti;
    bool IsActive() const override { return true; }
    // Copies the bytes, so a test can compare them after the sender's buffer is gone; the entries
    // stand in the order of sending.
    void Send(const uint8_t* m, size_t n) override { Sent.emplace_back(m, m + n); }
    NetEndpoint* GetDirectPlay() override { return nullptr; }
    std::vector<std::vector<uint8_t>> Sent;
};

class ShipConfigTest : public ::testing::Test {
protected:
    // Static because the hooks installed in SetUp are lambdas without captures: they have no
    // fixture pointer and reach the battle and the counter only this way.
    static inline TBattle* sBattle = nullptr;
    static inline int sBacks = 0;

    // A failed ASSERT or the skip leaves this function halfway, and TearDown still runs, so the
    // members it tests must stay null or false until their step is done. A derived SetUp has to
    // check IsSkipped and HasFatalFailure before it builds ships.
    void SetUp() override {
        RegisterCatalogue();
        ClearConstants();
        global_ = new VarTree(Vars::GlobalPoolTag{});
        PoolTable.slots[kPoolSlotU] = nullptr;
        global_->PushPool('U');
        ASSERT_TRUE(disk_.Init());
        disk_.SetFolder(QUARN_GAME_DIR);
        CVDisk::ForgetListings();
        savedDisk_ = VDisk;
        VDisk = &disk_;
        logPath_ = (logDir_.Path() / "test.log").string();
        LogSetPath(logPath_.c_str());
        LogEnable(true);
        // The skip returns from SetUp at once, with started_ still false and no universe, battle
        // or game made.
        if (!gui_.Start(true, kW, kH)) GTEST_SKIP() << gui_.Error();
        started_ = true;
        std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "textures\\;textures\\meshes\\");
        std::snprintf(gui_.Space().MeshPath, sizeof gui_.Space().MeshPath, "meshes\\");
        fontTex_ = DTexture::GetTexture(&gui_.Space(), "fonts\\arial__1252");
        ASSERT_NE(fontTex_, nullptr);
        saved_[0] = GuiFontSmall, saved_[1] = GuiFontMedium, saved_[2] = GuiFontLarge;
        GuiFontSmall = CreateGuiFontFromTexture(fontTex_, 0.3928571f);
        GuiFontMedium = CreateGuiFontFromTexture(fontTex_, 0.5f);
        GuiFontLarge = CreateGuiFontFromTexture(fontTex_, 0.75f);
        LoadTextFolders(disk_, 0);
        universe_ = std::make_unique<UUniverse>();
        ASSERT_TRUE(universe_->Load());
        Universe = universe_.get();
        battle_ = std::make_unique<TBattle>();
        battle_->Init(nullptr, &gui_.Space(), true);
        sBattle = battle_.get();
        sBacks = 0;
        // Saved right before game_ is made, so a non-null game_ tells TearDown that this value is
        // valid.
        savedMulti_ = gMulti;
        game_ = std::make_unique<RecordingMulti>(&world_);
        gMulti = game_.get();
        Player(0, 11, "Ada");
        Player(1, 22, "Bo");
        // Points into game_'s own player block, so it must be cleared before game_ is destroyed.
        GSMP_ShipConfig::ConfiguredPlayer = &game_->Block.Players[0];
        GSMP_ShipConfig::BattleScene = [] { return sBattle; };
        GSMP_ShipConfig::GoBack = [] { ++sBacks; };
        GSFL_ShipDisplayBase::MakeViewer = [](float x, float y, float w, float h) -> TShipViewer* {
            auto* v = new TShipViewer;
            v->Init(x, y, w, h);
            return v;
        };
        RegisterMPShipConfigScreen();
    }
    // The screen goes first, while the battle, game and device it was opened on still exist; the
    // battle goes before the universe that holds its ships' UShip objects.
    void TearDown() override {
        screen_.reset();
        guiScreen::ActiveScreen = nullptr;
        GSMP_ShipConfig::ConfiguredPlayer = nullptr;
        battle_.reset();
        sBattle = nullptr;
        // Without a game_, SetUp never reached the save and savedMulti_ is only its initial null,
        // which must not overwrite gMulti.
        if (game_) gMulti = savedMulti_;
        game_.reset();
        TShipViewer::FreeSharedFrames();
        Universe = nullptr;
        universe_.reset();
        // Meshes, fonts and textures belong to the device, so they are released before Stop and
        // only if Start succeeded.
        if (started_) {
            ReleaseShadowBuffers();
            while (gui_.Space().Meshes.First) gui_.Space().Meshes.First->CacheDestroy();
            if (fontTex_) {
                GuiFontSmall = saved_[0], GuiFontMedium = saved_[1], GuiFontLarge = saved_[2];
                fontTex_->Release();
            }
            ForgetTextureNameMap(&gui_.Space());
            gui_.Stop();
        }
        VDisk = savedDisk_;
        DeleteRetiredRuleSets();
        delete global_;
        global_ = nullptr;
        ClearPoolStacks();
        ClearConstants();
        LogSetPath("");
        CVDisk::ForgetListings();
    }

    void Player(int index, uint32_t id, const char* name) {
        MPPlayerSlot& p = game_->Block.Players[index];
        p.PlayerId = id;
        std::snprintf(p.Name, sizeof p.Name, "%s", name);
    }
    // A battle ship of a demo class that has a slot with mount points,
    // owned by the player record (-1: nobody).
    TShip* ShipOf(int owner, const char* name) {
        // The search starts at class 1 on each call and takes the first class that loads and has a
        // mounted slot. The Class test must stand before SlotOf, which dereferences it; a rejected
        // UShip is deleted before the next try.
        for (int cls = 1; cls < 64; ++cls) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(cls) || !u->Class || SlotOf(u) == 0) {
                delete u;
                continue;
            }
            u->SetName(name);
            u->SetParent(universe_.get(), 0);
            auto* t = new TShip();
            EXPECT_TRUE(t->Init(battle_.get(), u, true));
            t->PlayerIndex = owner;
            return t;
        }
        // Records a failure without leaving the function, since the fatal macros need a void
        // return type; callers must check for null.
        ADD_FAILURE() << "no demo class with a mounted slot";
        return nullptr;
    }
    // The ship's first logical slot with mount points (0: none).
    static int SlotOf(const UShip* u) {
        // Slots count from 1, which frees 0 to mean none; the second bound keeps the index within
        // kMaxLogSlots whatever the class claims.
        for (int s = 1; s <= u->Class->NumLogSlots && s <= kMaxLogSlots; ++s)
            if (u->Class->PhysSlots[s] > 0) return s;
        return 0;
    }
    GSMP_ShipConfig& Open() {
        // The new screen is constructed before the assignment destroys an earlier one, so a test
        // that opens twice resets screen_ first. The returned reference dies with screen_.
        screen_ = std::make_unique<GSMP_ShipConfig>(&gui_.Source());
        screen_->Show(false);
        return *screen_;
    }
    // The time that passes is n times dt: Frames(30, 0.05f) runs 1.5 seconds.
    void Frames(int n, float dt = 1.0f / 30) {
        for (int i = 0; i < n; ++i) gui_.Frame(dt);
    }
    // A null ship counts as 0 devices, so a missing preview gives a number and not a crash.
    static int DeviceCount(const TShip* s) {
        int n = 0;
        for (TDevice* d = s ? s->FirstDevice() : nullptr; d; d = d->Next) ++n;
        return n;
    }
    std::string Log() const { return quarn::test::TempDir::Read(logPath_); }

    VarTree* global_ = nullptr;
    CVDisk disk_;
    CVDisk* savedDisk_ = nullptr;
    quarn::test::TempDir logDir_;
    std::string logPath_;
    quarn::test::GuiHarness gui_;
    bool started_ = false;
    DTexture* fontTex_ = nullptr;
    guiFont* saved_[3] = {};
    std::unique_ptr<UUniverse> universe_;
    std::unique_ptr<TBattle> battle_;
    sessiontest::FakeWorld world_;
    GMulti* savedMulti_ = nullptr;
    std::unique_ptr<RecordingMulti> game_;
    std::unique_ptr<GSMP_ShipConfig> screen_;
};

}  // namespace mpsctest
