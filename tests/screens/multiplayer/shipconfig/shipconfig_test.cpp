// The multiplayer ship configuration screen: its unit cards follow the
// configured player's battle ships, its preview mirrors every device
// change of the shown ship and nothing else, its keys, its spots and
// tooltip, and the panel's requests to the host.
#include "shipconfigfixture.h"

#include <algorithm>
#include <cmath>

#include "newgui/bars/guiprogressbar.h"
#include "engine/scene/sframe.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "screens/fleet/config/mpshipconfig.h"
#include "screens/fleet/config/refitlists.h"
#include "screens/fleet/config/refitsquads.h"
#include "tactics/scene/tscene.h"

namespace mpsctest {
namespace {

using Bytes = std::vector<uint8_t>;

int Lines(const std::string& log, const std::string& needle) {
    int n = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
    return n;
}

class ShipConfigScreen : public ShipConfigTest {
protected:
    void SetUp() override {
        ShipConfigTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        alpha_ = ShipOf(0, "Alpha");
        beta_ = ShipOf(0, "Beta");
        other_ = ShipOf(1, "Other");
        ASSERT_TRUE(alpha_ && beta_ && other_);
    }
    // Installs a device of type 1 in the ship's mounted slot.
    static TDevice* Fit(TShip* s) {
        TDevice* d = s->InstallDevice(1, SlotOf(s->uShip));
        EXPECT_NE(d, nullptr) << s->uShip->GetName();
        return d;
    }
    TShip *alpha_ = nullptr, *beta_ = nullptr, *other_ = nullptr;
};

TEST_F(ShipConfigScreen, CardsShowTheConfiguredPlayersShipsInBattleOrder) {
    GSMP_ShipConfig& s = Open();
    ASSERT_EQ(s.Ships()->ItemCount(), 2);
    EXPECT_EQ(s.Ships()->Card(0)->Ship(), alpha_);
    EXPECT_EQ(s.Ships()->Card(1)->Ship(), beta_);
    EXPECT_EQ(s.Ships()->Card(0)->PlayerName(), "Ada");
    EXPECT_EQ(s.ConfiguredShip(), alpha_) << "the first card's ship";
    EXPECT_EQ(GSMP_ShipConfig::Instance, &s);
    EXPECT_NE(s.Display()->NameLine().find("ALPHA"), std::string::npos);
}

TEST_F(ShipConfigScreen, ThePreviewMirrorsDeviceChangesOfTheShownShipOnly) {
    GSMP_ShipConfig& s = Open();
    Frames(1);
    for (TShip* shown : {alpha_, beta_}) {
        s.SelectShip(shown);
        TShip* preview = s.Display()->PreviewShip();
        ASSERT_NE(preview, nullptr);
        ASSERT_EQ(preview->uShip, shown->uShip);
        const int base = DeviceCount(preview);
        TShip* const others[] = {shown == alpha_ ? beta_ : alpha_, other_};
        // Other ships, of the same player or not, leave the preview alone.
        for (TShip* o : others) {
            TDevice* d = Fit(o);
            EXPECT_EQ(DeviceCount(preview), base) << o->uShip->GetName();
            d->Remove();
            EXPECT_EQ(DeviceCount(preview), base) << o->uShip->GetName();
        }
        TDevice* d = Fit(shown);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(DeviceCount(preview), base + 1) << "installed: at once in the preview";
        EXPECT_NE(preview->FindDevice(d->UDev), nullptr);
        d->Remove();
        EXPECT_EQ(DeviceCount(preview), base) << "removed: gone from the preview";
        Frames(2);
    }
}

TEST_F(ShipConfigScreen, WithoutTheScreenDeviceChangesTouchNoPreview) {
    // Never opened, then opened and closed: the callbacks find no screen.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            Open();
            Frames(1);
            screen_.reset();
            guiScreen::ActiveScreen = nullptr;
        }
        EXPECT_EQ(GSMP_ShipConfig::Instance, nullptr);
        const int before = DeviceCount(alpha_);
        TDevice* d = Fit(alpha_);
        EXPECT_EQ(DeviceCount(alpha_), before + 1);
        d->Remove();
        EXPECT_EQ(DeviceCount(alpha_), before);
    }
}

TEST_F(ShipConfigScreen, OnlyBackspaceWithoutShiftOrCtrlGoesBack) {
    GSMP_ShipConfig& s = Open();
    const struct {
        uint8_t key;
        int32_t mods;
        bool back;
    } cases[] = {{8, 4, false}, {8, 8, false}, {8, 12, false}, {67, 0, false}, {27 + 0, 4, false}, {8, 0, true}};
    for (const auto& c : cases) {
        const int before = sBacks;
        EXPECT_EQ(s.OnButtonDown({0, 0}, c.key, c.mods), c.back) << int(c.key) << " " << c.mods;
        EXPECT_EQ(sBacks - before, c.back ? 1 : 0) << int(c.key) << " " << c.mods;
    }
    s.BackButton()->OnClick();
    EXPECT_EQ(sBacks, 2) << "the Back button goes back too";
}

TEST_F(ShipConfigScreen, TheCardShowsTheHullLeftCutToWholePercent) {
    GSMP_ShipConfig& s = Open();
    const float H = alpha_->HPmax();
    ASSERT_GT(H, 0);
    const struct {
        float damage;  // of the class hull
        const char* text;
        float bar;
    } cases[] = {{0, "100%", 1}, {0.5f, "50%", 0.5f}, {0.755f, "24%", 0.245f}, {1.5f, "0%", 0}};
    for (const auto& c : cases) {
        alpha_->SetHullPoints(H * c.damage);
        Frames(1);
        GMPSC_ShipCard* card = s.Ships()->Card(0);
        EXPECT_EQ(card->HealthText(), c.text) << c.damage;
        EXPECT_NEAR(card->HealthBar()->mValue, c.bar, 1e-4) << c.damage;
    }
}

TEST_F(ShipConfigScreen, PressingTheSelectedCardChangesNothingAnotherSelectsItsShip) {
    GSMP_ShipConfig& s = Open();
    Frames(1);
    const int refreshes = s.Config()->Refreshes();
    const std::string name = s.Display()->NameLine();
    for (uint8_t button : {1, 2}) s.Ships()->Card(0)->OnButtonDown(button, 0);
    EXPECT_EQ(s.ConfiguredShip(), alpha_);
    EXPECT_EQ(s.Config()->Refreshes(), refreshes) << "no reload of the panel";
    EXPECT_EQ(s.Display()->NameLine(), name);
    s.Ships()->Card(1)->OnButtonDown(3, 0);
    EXPECT_EQ(s.ConfiguredShip(), alpha_) << "the middle button selects nothing";
    s.Ships()->Card(1)->OnButtonDown(2, 0);
    EXPECT_EQ(s.ConfiguredShip(), beta_);
    EXPECT_EQ(s.Config()->Refreshes(), refreshes + 1);
    EXPECT_EQ(s.Config()->BattleShip(), beta_);
    EXPECT_NE(s.Display()->NameLine().find("BETA"), std::string::npos);
}

TEST_F(ShipConfigScreen, SpotsPulseBetweenAFifthAndFullAlpha) {
    GSMP_ShipConfig& s = Open();
    s.Display()->Viewer()->SelectSlot(SlotOf(alpha_->uShip));
    // A quarter of π per frame: the pulse passes its lowest point and its
    // peak.
    const float dt = 3.14159265f / 16;
    uint32_t lo = 255, hi = 0;
    int spotted = 0;
    for (int i = 0; i < 24; ++i) {
        Frames(1, dt);
        const uint32_t a = s.Display()->SpotColour() >> 24;
        lo = std::min(lo, a), hi = std::max(hi, a);
        EXPECT_GE(a, 51u) << "frame " << i;
        if (s.Display()->SpotCount() > 0) {
            ++spotted;
            EXPECT_EQ(s.Display()->Spot(0)->Vertices[0].color >> 24, a) << "frame " << i;
        }
    }
    EXPECT_EQ(hi, 255u);
    EXPECT_LE(lo, 52u);
    EXPECT_GT(spotted, 0) << "the slot's mount points were marked";
}

TEST_F(ShipConfigScreen, TheShip3DTooltipIsGivenOnlyOverThe3DArea) {
    GSMP_ShipConfig& s = Open();
    Frames(1);
    GMPSC_ShipDisplay* d = s.Display();
    const guiRect& a = d->AbsRect();
    const guiRect& p = d->PreviewArea();
    const struct {
        float x, y;
        bool tip;
    } cases[] = {
        {p.x1 + 5, p.y1 + 5, true},   {p.x2 - 1, p.y2 - 1, true},    {p.x1 + 5, a.y1 + 10, false},  // the top margin
        {p.x2 + 20, p.y1 + 5, false},  // the information pages
        {p.x1 - 3, p.y1 + 5, false},
    };
    for (const auto& c : cases) {
        my_string tip;
        d->GetTooltip({c.x - a.x1, c.y - a.y1}, tip);
        EXPECT_STREQ(tip.c_str(), c.tip ? GetText("fltt_Ship3D") : "") << c.x << "," << c.y;
    }
}

TEST_F(ShipConfigScreen, MoreMountPointsThanSpotsMarkTheFirstTwentyAndLogOnce) {
    GSMP_ShipConfig& s = Open();
    TShip* preview = s.Display()->PreviewShip();
    ASSERT_NE(preview, nullptr);
    const int slot = SlotOf(alpha_->uShip);
    TDeviceSlot& mounts = preview->DeviceSlots[alpha_->uShip->Class->PhysSlots[slot]];
    ASSERT_GT(mounts.NumAngles, 0);
    // The mesh says 25 points; the slot record keeps 20.
    for (int i = mounts.NumAngles; i < 20; ++i) {
        mounts.Angles[i] = mounts.Angles[0];
        mounts.Angles[i].Position.x += 0.1f * float(i);
    }
    mounts.NumAngles = 25;
    s.Display()->Viewer()->SelectSlot(slot);
    Frames(30, 0.05f);
    EXPECT_EQ(s.Display()->SpotCount(), GSFL_ShipDisplayBase::kMaxSpots);
    EXPECT_EQ(Lines(Log(), "spots on the first 20"), 1) << Log();
}

TEST_F(ShipConfigScreen, APlayerWithoutShipsGetsNoCardAndAnEmptyDisplay) {
    for (int round = 0; round < 2; ++round) {
        // Round 0: Bo's record has no ships; round 1: no record at all.
        GSMP_ShipConfig::ConfiguredPlayer = round == 0 ? &game_->Block.Players[1] : nullptr;
        other_->PlayerIndex = -1;
        GSMP_ShipConfig& s = Open();
        Frames(3);
        EXPECT_EQ(s.Ships()->ItemCount(), 0);
        EXPECT_EQ(s.ConfiguredShip(), nullptr);
        EXPECT_EQ(s.Display()->PreviewShip(), nullptr);
        EXPECT_EQ(s.Display()->NameLine(), "");
        EXPECT_EQ(s.Display()->SpotCount(), 0);
        // Devices of other ships change nothing here.
        Fit(alpha_)->Remove();
        s.Config()->InstallDevice(1, 1);
        screen_.reset();
    }
    EXPECT_EQ(Lines(Log(), "the player has no ships in the battle"), 2);
}

TEST_F(ShipConfigScreen, AGameThatEndsUnderTheScreenTakesItsCardsAlong) {
    GSMP_ShipConfig& s = Open();
    Frames(1);
    ASSERT_EQ(s.Ships()->ItemCount(), 2);
    gMulti = nullptr;  // the records went with the game
    Frames(2);
    EXPECT_EQ(s.Ships()->ItemCount(), 0);
    EXPECT_EQ(s.ConfiguredShip(), nullptr);
    EXPECT_EQ(s.Display()->PreviewShip(), nullptr);
    s.Config()->RemoveSlotDevice(1);
    EXPECT_TRUE(game_->Sent.empty()) << "no game, nothing sent";
}

TEST_F(ShipConfigScreen, CardsFollowShipsLeavingAndJoiningTheBattle) {
    GSMP_ShipConfig& s = Open();
    Frames(1);
    delete alpha_;  // the shown ship leaves the battle
    alpha_ = nullptr;
    Frames(1);
    ASSERT_EQ(s.Ships()->ItemCount(), 1);
    EXPECT_EQ(s.Ships()->Card(0)->Ship(), beta_);
    EXPECT_EQ(s.ConfiguredShip(), beta_) << "the remaining card's ship is shown";
    ASSERT_NE(s.Display()->PreviewShip(), nullptr);
    EXPECT_EQ(s.Display()->PreviewShip()->uShip, beta_->uShip);
    other_->PlayerIndex = 0;  // handed to Ada
    Frames(1);
    EXPECT_EQ(s.Ships()->ItemCount(), 2);
    EXPECT_EQ(s.ConfiguredShip(), beta_) << "a new card changes no selection";
}

// The ships a player configures are those waiting to jump in (the host
// refuses changes to ships in the battle): they get cards, first, and the
// first of them is shown; a waiting ship that jumps in keeps its card.
TEST_F(ShipConfigScreen, WaitingShipsGetCardsFirstAndTheFirstIsShown) {
    TShip* waiting = ShipOf(0, "Waiting");
    ASSERT_NE(waiting, nullptr);
    battle_->UnlinkShip(waiting);
    battle_->LinkShip(waiting, true);  // among the removed and waiting ships
    waiting->Preloaded = 1;
    GSMP_ShipConfig& s = Open();
    ASSERT_EQ(s.Ships()->ItemCount(), 3);
    EXPECT_EQ(s.Ships()->Card(0)->Ship(), waiting);
    EXPECT_EQ(s.Ships()->Card(1)->Ship(), alpha_);
    EXPECT_EQ(s.Ships()->Card(2)->Ship(), beta_);
    EXPECT_EQ(s.ConfiguredShip(), waiting);
    Frames(1);
    // It jumps in: its card follows it behind the ships already there.
    battle_->UnlinkShip(waiting);
    battle_->LinkShip(waiting, false);
    waiting->Preloaded = 0;
    Frames(1);
    ASSERT_EQ(s.Ships()->ItemCount(), 3);
    EXPECT_EQ(s.Ships()->Card(2)->Ship(), waiting);
    EXPECT_EQ(s.ConfiguredShip(), waiting) << "the shown ship stays shown";
}

// While the screen is shown the battle scene renders its camera's view
// into its 279 x 150 picture, which the screen draws at its natural size in
// the lower left; leaving the screen gives the battle the screen back.
TEST_F(ShipConfigScreen, TheBattlesLivePictureIsDrawnInTheLowerLeftWhileTheScreenIsShown) {
    TScene scene;
    scene.DS = &gui_.Space();
    static TScene* sScene;
    sScene = &scene;
    GSMP_ShipConfig::BattleScene = [] { return static_cast<TBattle*>(sScene); };
    GSMP_ShipConfig& s = Open();
    Frames(1);
    EXPECT_TRUE(scene.RenderToFrame);
    EXPECT_EQ(scene.RenderFrameWidth, 279);
    EXPECT_EQ(scene.RenderFrameHeight, 150);
    const float H = float(s.Height());
    // Nothing rendered yet: the empty box.
    EXPECT_EQ(s.Picture()->mTexture, nullptr);
    // The world view's render makes the frame as the scene asks for it.
    scene.RenderFrame = new SFrame();
    ASSERT_TRUE(scene.RenderFrame->Init(scene.DS, scene.RenderFrameWidth, scene.RenderFrameHeight, 99, true));
    Frames(1);
    ASSERT_NE(scene.RenderFrame->Texture, nullptr);
    EXPECT_EQ(s.Picture()->mTexture, scene.RenderFrame->Texture);
    const guiVertexBuffer* pic = s.Picture();
    ASSERT_EQ(pic->mVtxCnt, 4);
    guiRect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (int i = 0; i < pic->mVtxCnt; ++i) {
        r.x1 = std::min(r.x1, pic->Vertices[i].x), r.y1 = std::min(r.y1, pic->Vertices[i].y);
        r.x2 = std::max(r.x2, pic->Vertices[i].x), r.y2 = std::max(r.y2, pic->Vertices[i].y);
    }
    EXPECT_FLOAT_EQ(r.x1, 21);
    EXPECT_FLOAT_EQ(r.y1, H - 190);
    EXPECT_FLOAT_EQ(r.x2, 21 + 279);
    EXPECT_FLOAT_EQ(r.y2, H - 190 + 150);
    screen_.reset();
    EXPECT_FALSE(scene.RenderToFrame) << "the battle draws on the screen again";
    GSMP_ShipConfig::BattleScene = [] { return sBattle; };
}

TEST_F(ShipConfigScreen, ThePanelSendsRequestsByteForByteAndChangesNothing) {
    GSMP_ShipConfig& s = Open();
    Frames(1);
    TDevice* fitted = Fit(alpha_);
    ASSERT_NE(fitted, nullptr);
    const int slot = SlotOf(alpha_->uShip);
    const int devices = DeviceCount(alpha_), previewDevices = DeviceCount(s.Display()->PreviewShip());
    const uint16_t ship = UnitNumber(alpha_), device = UnitNumber(fitted);
    GMPSC_ShipConfig* panel = s.Config();
    panel->InstallDevice(0x0105, 2);
    panel->AddSquadron(7);
    panel->RemoveSlotDevice(slot);
    panel->RemoveSlotDevice(slot == 1 ? 2 : 1);  // an empty slot: device 0
    ASSERT_EQ(game_->Sent.size(), 4u);
    const uint8_t s0 = ship & 0xFF, s1 = ship >> 8;
    EXPECT_EQ(game_->Sent[0], (Bytes{0xDF, 0x07, s0, s1, 0x05, 0x01, 2, 11, 0, 0, 0}));
    EXPECT_EQ(game_->Sent[1], (Bytes{0xDF, 0x07, s0, s1, 7, 0, 0, 11, 0, 0, 0})) << "a boat: slot 0";
    EXPECT_EQ(game_->Sent[2], (Bytes{0xE0, 0x07, uint8_t(device & 0xFF), uint8_t(device >> 8), 11, 0, 0, 0}));
    EXPECT_EQ(game_->Sent[3], (Bytes{0xE0, 0x07, 0, 0, 11, 0, 0, 0}));
    EXPECT_EQ(DeviceCount(alpha_), devices) << "the host changes the ship, not the panel";
    EXPECT_EQ(DeviceCount(s.Display()->PreviewShip()), previewDevices);
    // Bo's ships carry Bo's id.
    GSMP_ShipConfig::ConfiguredPlayer = &game_->Block.Players[1];
    panel->AddSquadron(7);
    ASSERT_EQ(game_->Sent.size(), 5u);
    EXPECT_EQ(game_->Sent[4][7], 22);
}

// The screen's parts at the smallest window and at the size it was drawn
// for: every part inside the window, no two overlapping (the stock list
// used to lie under the slot cards at 640 x 480, a strip of it showing),
// and the large layout as before.
TEST_F(ShipConfigScreen, ThePartsStandApartInsideSmallAndLargeWindows) {
    struct Part {
        const char* name;
        guiRect rect;
    };
    auto overlap = [](const guiRect& a, const guiRect& b) {
        return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
    };
    auto text = [](const guiRect& r) {
        char b[96];
        std::snprintf(b, sizeof b, "{%g, %g, %g, %g}", double(r.x1), double(r.y1), double(r.x2), double(r.y2));
        return std::string(b);
    };
    for (const auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        gui_.Space().Width = w, gui_.Space().Height = h;
        GSMP_ShipConfig& s = Open();
        Frames(1);
        GMPSC_ShipConfig* c = s.Config();
        // Parts shown together: the screen's columns, then the panel's
        // lists and tabs in either mode.
        const std::vector<std::vector<Part>> groups = {
            {{"cards", s.Ships()->AbsRect()}, {"display", s.Display()->AbsRect()}, {"panel", c->AbsRect()},
             {"back", s.BackButton()->AbsRect()}},
            {{"stock", c->DeviceList()->AbsRect()}, {"slots", c->SlotList()->AbsRect()},
             {"slot bar", c->SlotBar()->AbsRect()}, {"tab 0", c->TabButton(0)->AbsRect()},
             {"tab 1", c->TabButton(1)->AbsRect()}},
            {{"squadron stock", c->SquadStock()->AbsRect()}, {"squadrons", c->SquadList()->AbsRect()},
             {"squadron bar", c->SquadBar()->AbsRect()}, {"tab 0", c->TabButton(0)->AbsRect()},
             {"tab 1", c->TabButton(1)->AbsRect()}},
        };
        for (const auto& group : groups)
            for (size_t i = 0; i < group.size(); ++i) {
                const guiRect& r = group[i].rect;
                EXPECT_TRUE(r.x1 >= 0 && r.y1 >= 0 && r.x2 <= w && r.y2 <= h && r.x1 < r.x2 && r.y1 < r.y2)
                    << group[i].name << " " << text(r);
                for (size_t j = i + 1; j < group.size(); ++j)
                    EXPECT_FALSE(overlap(r, group[j].rect))
                        << group[i].name << " " << text(r) << " and " << group[j].name << " " << text(group[j].rect);
            }
        // The stock stays wide enough for its rows' names.
        EXPECT_GE(c->DeviceList()->AbsRect().x2 - c->DeviceList()->AbsRect().x1, 120) << "stock";
        if (w == 1024) {
            EXPECT_FALSE(c->Narrow());
            EXPECT_EQ(text(c->DeviceList()->AbsRect()), "{329, 358, 732, 740}");
            EXPECT_EQ(text(c->SquadStock()->AbsRect()), "{329, 358, 732, 740}");
            EXPECT_EQ(text(c->SlotList()->AbsRect()), "{740, 340, 980, 734}");
            EXPECT_EQ(text(c->SquadList()->AbsRect()), "{740, 376, 980, 734}");
            EXPECT_EQ(text(c->SlotBar()->AbsRect()), "{982, 340, 998, 734}");
            EXPECT_EQ(text(c->SquadBar()->AbsRect()), "{982, 376, 998, 734}");
            EXPECT_EQ(c->TabButton(0)->AbsRect().x1, 784);
            EXPECT_EQ(c->TabButton(1)->AbsRect().x1, 879);
            EXPECT_EQ(c->TabButton(1)->AbsRect().y1, 315);
            EXPECT_EQ(c->StockRight(), 441);
        } else {
            EXPECT_TRUE(c->Narrow());
        }
        screen_.reset();
    }
}

}  // namespace
}  // namespace mpsctest
