// The device buttons (looks, split image, caption cut, bar, tooltips and
// availability), the manual panel (filling, shield rows, selection and
// manual fire through the battle screen) and its move block (slider,
// distance icon, speed bars, range buttons, degenerate universes).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "net/mpsettings.h"
#include "net/session/gmulti.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/uniformfont.h"
#include "panelfixture.h"
#include "screens/tactical/lists/gstacenemydevices.h"
#include "screens/tactical/lists/gstacenemyshippanel.h"
#include "screens/tactical/panels/devicebutton.h"
#include "screens/tactical/panels/manualpanel.h"
#include "screens/tactical/panels/movepanel.h"
#include "screens/tactical/panels/panelsupport.h"
#include "screens/tactical/panels/repairpanel.h"
#include "tactics/scene/tscene.h"

namespace {

using paneltest::PanelFixture;

using DeviceButton = PanelFixture;
using ManualPanel = PanelFixture;
using MovePanel = PanelFixture;

// A bare button over two solid looks: hover (blue) and loaded (green).
struct TestButton : GSTacDeviceButton {
    explicit TestButton(int side, bool bar = false) : GSTacDeviceButton("T", nullptr, {100, 100, 110, 110}, nullptr) {
        auto tex = [](const char* n) { return PanelTexture(n, "t", "test", 0); };
        mTexBkg = tex("Gui\\Tactics\\ManualPanel\\WeapBtnLeft");
        mTexBkgDis = tex("Gui\\Tactics\\ManualPanel\\WeapBtnLeftDis");
        mTexBkgHover = tex("Gui\\Tactics\\ManualPanel\\WeapBtnLeftHov");
        mTexBkgLoad = tex("Gui\\Tactics\\ManualPanel\\WeapBtnLeftLoad");
        mTexBox = tex("Gui\\Tactics\\ManualPanel\\BoxLeft");
        mTexBoxDis = tex("Gui\\Tactics\\ManualPanel\\BoxLeftDis");
        mTexBoxHover = tex("Gui\\Tactics\\ManualPanel\\BoxLeftHov");
        mBoxSide = side;
        mShowBar = bar;
        BuildLayout();
    }
};

// Extent of a buffer's quad along x, and whether it is shown.
struct Span {
    bool shown;
    float x1, x2;
    DTexture* tex;
};
Span SpanOf(guiVertexBuffer* b) {
    if (!b->mVisible || b->mVtxCnt < 4) return {false, 0, 0, nullptr};
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < b->mVtxCnt; ++i) lo = std::min(lo, b->Vertices[i].x), hi = std::max(hi, b->Vertices[i].x);
    return {true, lo, hi, b->mTexture};
}

TEST_F(DeviceButton, SplitLookGrowsFromTheBoxSide) {
    struct Case {
        int side;
        float fraction;
        // Expected: the loaded part's share of the image (from its side),
        // -1 all hover, 2 all loaded.
        float loaded;
    };
    const Case cases[] = {{1, 0.25f, 0.25f}, {2, 0.25f, 0.25f}, {0, 0.5f, 0.5f}, {0, 0.0f, -1},
                          {1, 0.0f, -1},     {2, 0.0f, -1},     {1, 1.0f, 2},     {2, 1.5f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("side " + std::to_string(c.side) + " fraction " + std::to_string(c.fraction));
        TestButton b(c.side);
        b.mLook = 3;
        b.mLoadFraction = c.fraction;
        b.Rebuild();
        const float bw = c.side ? PanelTexW(b.mTexBox) : 0.0f;
        const float mx1 = b.AbsRect().x1 + (c.side == 2 ? bw : 0.0f), mx2 = b.AbsRect().x2 - (c.side == 1 ? bw : 0.0f);
        const Span first = SpanOf(b.BackgroundBuffer(0)), second = SpanOf(b.BackgroundBuffer(1));
        ASSERT_TRUE(first.shown);
        if (c.loaded < 0 || c.loaded > 1) {
            EXPECT_FALSE(second.shown);
            EXPECT_EQ(first.tex, c.loaded < 0 ? b.mTexBkgHover : b.mTexBkgLoad);
            EXPECT_FLOAT_EQ(first.x1, mx1);
            EXPECT_FLOAT_EQ(first.x2, mx2);
            continue;
        }
        ASSERT_TRUE(second.shown);
        const float split = std::floor((c.side == 1 ? mx2 - (mx2 - mx1) * c.loaded : mx1 + (mx2 - mx1) * c.loaded) + 0.5f);
        EXPECT_FLOAT_EQ(first.x2, split);
        EXPECT_FLOAT_EQ(second.x1, split);
        // Box on the right: the loaded part is the right one; else the left.
        EXPECT_EQ(first.tex, c.side == 1 ? b.mTexBkgHover : b.mTexBkgLoad);
        EXPECT_EQ(second.tex, c.side == 1 ? b.mTexBkgLoad : b.mTexBkgHover);
        EXPECT_FALSE(b.BackgroundBuffer(2)->mVisible);
    }
}

TEST_F(DeviceButton, CaptionsAreCutBarsClampedAndTooltipsNeedAnEnabledDevice) {
    rowfix::UniformFont font;
    guiFont* const savedSmall = GuiFontSmall;
    GuiFontSmall = font.Get();
    TestButton b(1, true);
    ASSERT_EQ(b.mFont, font.Get());
    b.mCaption = "ABCDEFGHIJKLMNOPQRSTUVWX";  // 24 letters
    b.mBarValue = 2.5f;
    b.Rebuild();
    EXPECT_EQ(b.CaptionBuffer()->mVtxCnt, 16 * 4);
    ASSERT_NE(b.Bar(), nullptr);
    EXPECT_FLOAT_EQ(b.Bar()->mValue, 1.0f);
    EXPECT_FLOAT_EQ(b.Bar()->FillWidth(), b.Bar()->mRect.x2 - b.Bar()->mRect.x1 - b.Bar()->mInsets.x1 - b.Bar()->mInsets.x2);
    // The bar sits under the image and widens the button's height.
    EXPECT_FLOAT_EQ(b.Bar()->mRect.y1, b.AbsRect().y1 + PanelTexH(b.mTexBkg));

    GSTacOwnDevicePanel panel(120, "P", nullptr, nullptr);
    panel.mCaption = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD";  // 30 letters
    panel.Rebuild();
    GuiFontSmall = savedSmall;
    EXPECT_EQ(panel.CaptionBuffer()->mVtxCnt, 24 * 4);
    guiPoint at;
    ASSERT_TRUE(panel.GetPoint("", &at));
    EXPECT_FLOAT_EQ(at.x, 60);

    // Tooltips: a device and an enabled button.
    b.mDevice = Own(0)->FirstDevice();
    my_string tip;
    b.GetTooltip({1, 1}, tip);
    EXPECT_FALSE(std::string(tip.c_str()).empty());
    b.SetEnabled(false);
    b.GetTooltip({1, 1}, tip);
    EXPECT_TRUE(std::string(tip.c_str()).empty());
    b.GetDescription({1, 1}, tip);
    EXPECT_TRUE(std::string(tip.c_str()).empty());
}

TEST_F(DeviceButton, AnEmptyCountedWeaponIsUnavailableRedAndDoesNotToggle) {
    TWeapon* laser = WeaponOf(Own(0), 1);  // kind 1, CountDec 1
    ASSERT_NE(laser, nullptr);
    ASSERT_EQ(DeviceWeaponKind(laser), 1);
    EXPECT_EQ(DeviceAvailability(laser), 1);
    laser->UDev->Count = 0;
    EXPECT_FALSE(DeviceHasSupply(laser));
    EXPECT_EQ(DeviceAvailability(laser), 2);
    const bool was = laser->IsActive();
    ToggleDevice(laser);
    EXPECT_EQ(laser->IsActive(), was);
    TestButton b(1, true);
    b.mDevice = laser;
    b.Rebuild();
    EXPECT_EQ(b.Bar()->mState, GuiGaugeCritical);
    // A lost device: nothing toggles and the ship keeps its order.
    laser->UDev->Count = 5;
    laser->Condition = 2;
    EXPECT_EQ(DeviceAvailability(laser), 0);
    SwitchDeviceOn(laser);
    SwitchDeviceOff(laser);
    EXPECT_EQ(laser->IsActive(), was);
    EXPECT_EQ(DeviceAvailability(nullptr), 0);
    EXPECT_TRUE(DeviceHasSupply(nullptr));
}

// ---------------------------------------------------------------- manual panel

class ManualFill : public PanelFixture {
protected:
    GSTacManualPanel* mp() const { return screen_->ManualPanel(); }
    // Opens the manual panel for the ship through a click and M.
    void Open(TShip* ship) {
        Click(Centre(ship));
        gui_.Frame(0.02f);
        Key('M');
        gui_.Frame(0.02f);
    }
    // The relation both ways between the two races (1 allied, 2 hostile).
    void SetRelation(int r) {
        scene_->AIRaces[kOwn]->Relations[kEnemy] = scene_->AIRaces[kEnemy]->Relations[kOwn] = r;
    }
    GSTacMP_WeaponBtn* Weapon(int i) const { return static_cast<GSTacMP_WeaponBtn*>(mp()->mWeapons->Button(i)); }
};

TEST_F(ManualFill, WeaponsFillTwoColumnsSkippingLaunchersAndAutomatics) {
    struct Case {
        std::vector<int> devices;
        int shown;
    };
    const Case cases[] = {{{1, 1, 1, 2, 1, 1, 10, 1, 1, 6, 1, 1}, 9}, {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 10}};
    // Carried weapons need no slot: the hull takes them all.
    for (int t : {1, 2, 6, 10}) Type(t).v.weapon.Carried = 1;
    for (const Case& c : cases) {
        UShip* u = NewUShip(1, kOwn, "Many");
        for (int d : c.devices) u->InstallDevice(d, 0);
        std::unique_ptr<TShip> ship(shiptest::ShipFixture::Build(u, true));
        int weapons = 0;
        for (TDevice* d = ship->FirstDevice(); d; d = d->Next) weapons += d->Category == 1;
        ASSERT_EQ(weapons, int(c.devices.size())) << "the hull takes every weapon";
        // Two squadron launchers (kinds 4 and 8) and an automatic weapon,
        // made so after the ship is built (launchers would want craft).
        const int end2 = Type(2).v.weapon.End[0].effect, end6 = Type(6).v.weapon.End[0].effect;
        Type(2).v.weapon.End[0].effect = 4;
        Type(6).v.weapon.End[0].effect = 8;
        Type(10).Automatic = true;
        mp()->SetShip(ship.get());
        EXPECT_EQ(mp()->mWeapons->Shown(), c.shown);
        std::vector<TDevice*> expected;
        for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
            if (d->Category == 1 && DeviceWeaponKind(d) != 4 && DeviceWeaponKind(d) != 8 && !d->DevType()->Automatic)
                expected.push_back(d);
        for (int i = 0; i < 10; ++i) {
            GSTacMP_WeaponBtn* b = Weapon(i);
            if (i >= c.shown) {
                EXPECT_EQ(b->Visibility(), GuiHidden) << i;
                EXPECT_EQ(b->mDevice, nullptr);
                continue;
            }
            EXPECT_EQ(b->mDevice, expected[size_t(i)]) << i;
            EXPECT_EQ(b->Rect().x1, i % 2 ? 114 : 5) << i;
            EXPECT_EQ(b->mBoxSide, i % 2 ? 2 : 1);
            EXPECT_EQ(b->Rect().y1, float(i / 2) * 14 + 16);
        }
        mp()->SetShip(nullptr);
        Type(2).v.weapon.End[0].effect = end2;
        Type(6).v.weapon.End[0].effect = end6;
        Type(10).Automatic = false;
    }
}

TEST_F(ManualFill, ShieldRowsFollowTheComponentTableAndNoShieldHidesTheBlock) {
    Open(Own(1));
    ASSERT_EQ(mp()->mShip, Own(1));
    EXPECT_EQ(mp()->Visibility(), GuiShown);
    TDevice* shield = Own(1)->ShieldDevice;
    ASSERT_NE(shield, nullptr);
    for (int k = 1; k <= 5; ++k) shield->UDev->ActShieldComps[k] = k != 3;
    gui_.Frame(0.02f);
    ASSERT_EQ(mp()->mShield->RowCount(), 3);
    EXPECT_EQ(mp()->mShield->RowComponent(0), 5);
    EXPECT_EQ(mp()->mShield->RowComponent(1), 1);
    EXPECT_EQ(mp()->mShield->RowComponent(2), 4);

    // A ship without a shield: the block hides, the others stay put.
    const guiRect weapons = mp()->mWeapons->Rect(), move = mp()->mMove->Rect();
    UShip* u = NewUShip(1, kOwn, "Bare");
    u->InstallDevice(1, 0);
    u->InstallDevice(4, 0);
    std::unique_ptr<TShip> bare(shiptest::ShipFixture::Build(u, true));
    ASSERT_EQ(bare->ShieldDevice, nullptr);
    mp()->SetShip(bare.get());
    EXPECT_EQ(mp()->mShield->Visibility(), GuiHidden);
    EXPECT_EQ(mp()->mWeapons->Rect().x1, weapons.x1);
    EXPECT_EQ(mp()->mMove->Rect().x1, move.x1);
    EXPECT_EQ(mp()->mWeapons->Rect().x1, 130);
    EXPECT_EQ(move.x1, 598);
    mp()->SetShip(nullptr);
}

TEST_F(ManualFill, AWeaponClickSelectsAndTheNextTargetClickFires) {
    Open(Own(0));
    ASSERT_EQ(TacState.PanelMode, 1);
    GSTacMP_WeaponBtn* b = Weapon(0);
    ASSERT_NE(b->mDevice, nullptr);
    TWeapon* w = b->mDevice->AsTWeapon();
    ASSERT_NE(w, nullptr);
    w->SetActive(false, false);
    ASSERT_FALSE(w->IsActive());
    b->Click();
    EXPECT_TRUE(w->IsActive());
    EXPECT_TRUE(b->mSelected);
    EXPECT_TRUE(TacState.ManualTargetMode);
    gui_.Frame(0.02f);
    EXPECT_TRUE(b->mBlink);

    // Own and allied ships are refused before any weapon gets them.
    screen_->IssueCommand(Own(1));
    EXPECT_EQ(w->TargetObj, nullptr);
    EXPECT_TRUE(b->mSelected);
    SetRelation(1);
    b->Click(), b->Click();  // deselect, select again: the mode is back
    gui_.Frame(0.02f);
    ASSERT_TRUE(TacState.ManualTargetMode);
    screen_->IssueCommand(Enemy(0));
    EXPECT_EQ(w->TargetObj, nullptr);
    SetRelation(2);

    // A hostile ship: the waiting weapon takes it and is deselected.
    b->Click(), b->Click();
    gui_.Frame(0.02f);
    ASSERT_TRUE(b->mSelected);
    ASSERT_TRUE(TacState.ManualTargetMode);
    screen_->IssueCommand(Enemy(0));
    EXPECT_EQ(w->TargetObj, static_cast<Vars*>(Enemy(0)));
    EXPECT_FALSE(b->mSelected);
    EXPECT_FALSE(TacState.ManualTargetMode);
    gui_.Frame(0.02f);
    EXPECT_EQ(b->mBoxChar, ShipMarkLabel(Enemy(0))[0]);

    // An unavailable weapon stays selected and gets no target.
    b->RightClick();  // clears the target
    EXPECT_EQ(w->TargetObj, nullptr);
    b->Click();
    ASSERT_TRUE(b->mSelected);
    w->Condition = 1;
    gui_.Frame(0.02f);
    EXPECT_FALSE(b->mBlink);
    mp()->FireManualWeapons(Enemy(1));
    EXPECT_TRUE(b->mSelected);
    EXPECT_EQ(w->TargetObj, nullptr);
    w->Condition = 0;

    // M again closes the panel.
    Key('M');
    gui_.Frame(0.02f);
    EXPECT_EQ(TacState.PanelMode, 0);
    EXPECT_EQ(mp()->Visibility(), GuiHidden);
}

TEST_F(ManualFill, TheDemoFlagshipFillsEveryBlock) {
    // The demo's flagship design: a two-component screen, a gun, a blast
    // launcher, an automatic turret, a fighter bay, a repair bay, reactors
    // and two drives.
    UShip* u = NewUShip(7, kOwn, "Flagship");
    ASSERT_TRUE(u->SetShipType(4));
    std::unique_ptr<TShip> ship(shiptest::ShipFixture::Build(u, true));
    int engines = 0, squadrons = 0, automatic = 0;
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next) {
        engines += d->Category == 3;
        const int kind = d->Category == 1 ? DeviceWeaponKind(d) : 0;
        squadrons += kind == 4 || kind == 5 || kind == 8 || kind == 11;
        automatic += d->Category == 1 && d->DevType()->Automatic;
    }
    EXPECT_EQ(engines, 2);
    EXPECT_EQ(squadrons, 1);
    EXPECT_EQ(automatic, 1);
    ASSERT_NE(ship->ShieldDevice, nullptr);
    mp()->SetShip(ship.get());
    TacState.PanelMode = 1;  // the screen shows the panel with its ship
    gui_.Frame(0.02f);
    ASSERT_EQ(mp()->Visibility(), GuiShown);
    // The gun and the blast launcher; the turret and the bay stay out.
    EXPECT_EQ(mp()->mWeapons->Shown(), 2);
    EXPECT_EQ(mp()->mEngines->Shown(), 2);
    EXPECT_EQ(mp()->mSupports->Shown(), 1);  // the reactors are automatic
    // Both components of the screen, once switched on, give a row each.
    for (int k = 1; k <= 5; ++k)
        ship->ShieldDevice->UDev->ActShieldComps[k] = ship->ShieldDevice->DevType()->v.shield.Components[k];
    gui_.Frame(0.02f);
    EXPECT_EQ(mp()->mShield->Visibility(), GuiShown);
    EXPECT_EQ(mp()->mShield->RowCount(), 2);
    mp()->SetShip(nullptr);
}

TEST_F(ManualFill, AGateTargetShowsAStarAndKeepsBlinking) {
    TGate* gate = AddGate("Northgate");
    Open(Own(0));
    GSTacMP_WeaponBtn* b = Weapon(0);
    ASSERT_NE(b->mDevice, nullptr);
    TWeapon* w = b->mDevice->AsTWeapon();
    b->Click();
    if (!b->mSelected) b->Click();
    ASSERT_TRUE(b->mSelected);
    gui_.Frame(0.02f);
    ASSERT_TRUE(TacState.ManualTargetMode);
    screen_->IssueCommand(gate);
    EXPECT_EQ(w->TargetObj, static_cast<Vars*>(gate));
    EXPECT_FALSE(b->mSelected);
    EXPECT_FALSE(TacState.ManualTargetMode);
    EXPECT_EQ(TacState.FocusedEnemy, static_cast<Vars*>(gate));
    EXPECT_EQ(screen_->EnemyShipPanel()->ShownGate(), gate);
    gui_.Frame(0.02f);
    EXPECT_EQ(b->mBoxChar, '*');
    EXPECT_FALSE(b->mBlink);

    // Selected again while an order waits: it keeps blinking and the
    // target mode stays on.
    b->Click();
    ASSERT_TRUE(b->mSelected);
    TacState.PendingCommand = FindCommand("Close");
    ASSERT_NE(TacState.PendingCommand, nullptr);
    gui_.Frame(0.02f);
    EXPECT_EQ(b->mBoxChar, '*');
    EXPECT_TRUE(b->mBlink);
    EXPECT_TRUE(TacState.ManualTargetMode);
    // Without the gate (a right click drops target and selection) a
    // weapon selected under the waiting order stops blinking, and the mode
    // ends with it.
    b->RightClick();
    EXPECT_EQ(w->TargetObj, nullptr);
    b->Click();
    ASSERT_TRUE(b->mSelected);
    TacState.PendingCommand = FindCommand("Close");
    gui_.Frame(0.02f);
    EXPECT_FALSE(b->mBlink);
    EXPECT_EQ(b->mBoxChar, 0);
    EXPECT_FALSE(TacState.ManualTargetMode);
    TacState.PendingCommand = nullptr;
}

// A session end that sends nothing: its game settings hold the players and
// teams.
struct QuietMulti : GMulti {
    bool IsActive() const override { return true; }
    void Send(const uint8_t*, size_t) override {}
    NetEndpoint* GetDirectPlay() override { return nullptr; }
};

TEST_F(ManualFill, InMultiplayerTheControllingPlayersTeamMustAllowManualControl) {
    QuietMulti multi;
    GMulti* const savedMulti = gMulti;
    gMulti = &multi;
    MPGameSettings& b = multi.Block;
    b.Teams[1].TeamId = 1;
    b.Teams[2].TeamId = 2;
    b.Players[3].PlayerId = 7;
    b.Players[4].PlayerId = 8;
    b.Players[4].Team = 2;
    Own(0)->PlayerIndex = 3;
    Own(1)->PlayerIndex = 4;
    struct Case {
        bool multiplayer;
        int team;        // the controlling player's team (0 none)
        bool simulator;  // the team allows manual control
        bool opens;
    };
    const Case cases[] = {{true, 1, false, false}, {true, 1, true, true}, {true, 0, false, true},
                          {false, 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("multiplayer " + std::to_string(c.multiplayer) + " team " + std::to_string(c.team) +
                     " simulator " + std::to_string(c.simulator));
        scene_->Multiplayer = c.multiplayer;
        b.Players[3].Team = c.team;
        b.Teams[1].SimulatorPanel = c.simulator;
        EXPECT_EQ(ManualControlAllowed(Own(0)), c.opens);
        Open(Own(0));
        EXPECT_EQ(TacState.PanelMode, c.opens ? 1 : 0);
        EXPECT_EQ(mp()->Visibility() == GuiShown, c.opens);
        if (c.opens) Key('M');
        gui_.Frame(0.02f);
        EXPECT_NE(mp()->Visibility(), GuiShown);
    }

    // A panel left open does not carry over to a ship of a team without
    // manual control.
    scene_->Multiplayer = true;
    b.Players[3].Team = 1;
    b.Teams[1].SimulatorPanel = true;
    Open(Own(0));
    ASSERT_EQ(mp()->Visibility(), GuiShown);
    Click(Centre(Own(1)));
    gui_.Frame(0.02f);
    EXPECT_EQ(mp()->mShip, Own(1));
    EXPECT_NE(mp()->Visibility(), GuiShown);

    scene_->Multiplayer = false;
    Own(0)->PlayerIndex = Own(1)->PlayerIndex = -1;
    gMulti = savedMulti;
}

TEST_F(ManualFill, TheSceneSwitchKeepsThePanelShut) {
    tScene->GUIEnable[4] = 0;  // element 10
    Open(Own(0));
    EXPECT_EQ(TacState.PanelMode, 0);
    EXPECT_NE(mp()->Visibility(), GuiShown);
    tScene->GUIEnable[4] = 1;
    Key('M');
    gui_.Frame(0.02f);
    EXPECT_EQ(mp()->Visibility(), GuiShown);
    tScene->GUIEnable[4] = 0;
    gui_.Frame(0.02f);
    EXPECT_NE(mp()->Visibility(), GuiShown);
    tScene->GUIEnable[4] = 1;
}

// ---------------------------------------------------------------- move block

TEST(MoveFigures, SliderStopsIconAndBarsStayInRange) {
    // Slider positions before snapping, with M = 2.
    EXPECT_FLOAT_EQ(MoveSliderPosition(1, 2), 55);
    EXPECT_FLOAT_EQ(MoveSliderPosition(2, 2), 90);
    EXPECT_FLOAT_EQ(MoveSliderPosition(0.1f, 2), 5.5f);
    EXPECT_FLOAT_EQ(MoveStopFactor(0, 2), 0);
    EXPECT_FLOAT_EQ(MoveStopFactor(5, 2), 1);
    EXPECT_FLOAT_EQ(MoveStopFactor(8, 2), 2);
    EXPECT_NEAR(MoveStopFactor(6, 1.3f), 1.1f, 1e-5f);
    // M = 100 %: no division, the slider rests at its end.
    EXPECT_FLOAT_EQ(MoveSliderPosition(1.5f, 1), 90);
    EXPECT_FLOAT_EQ(MoveStopFactor(8, 1), 1);
    // Distance icon: bands 3 = 100..200, 4 = 200..400.
    struct Icon {
        float d, l3, u3, l4, u4, x;
    };
    const Icon icons[] = {{400, 100, 200, 200, 400, 126}, {401, 100, 200, 200, 400, 126},
                          {100, 100, 200, 200, 400, 34},  {150, 100, 200, 200, 400, 57},
                          {50, 100, 200, 200, 400, 34},   {300, 100, 200, 200, 400, 103},
                          {200, 200, 200, 200, 200, 126}, {150, 150, 150, 300, 300, 80}};
    for (const Icon& c : icons) EXPECT_FLOAT_EQ(MoveIconX(c.d, c.l3, c.u3, c.l4, c.u4), c.x) << c.d;
    // Speed bars: 1.5 times nominal with M = 2; a nominal speed of 0.
    float power = -1, over = -1;
    MoveSpeedBars(150, 100, 2, &power, &over);
    EXPECT_FLOAT_EQ(power, 1);
    EXPECT_FLOAT_EQ(over, 0.5f);
    MoveSpeedBars(50, 100, 2, &power, &over);
    EXPECT_FLOAT_EQ(power, 0.5f);
    EXPECT_FLOAT_EQ(over, 0);
    MoveSpeedBars(30, 0, 1, &power, &over);
    EXPECT_TRUE(std::isfinite(power) && std::isfinite(over));
    EXPECT_FLOAT_EQ(power, 1);
    EXPECT_FLOAT_EQ(over, 0);
    MoveSpeedBars(0, 0, 2, &power, &over);
    EXPECT_FLOAT_EQ(power, 0);
}

TEST_F(ManualFill, TheSliderFollowsTheSpeedFactorAndSetsIt) {
    Open(Own(0));
    GSTacMP_MovePanel* move = mp()->mMove;
    const float m = std::max(0.1f, Universe->EnergySystem.MaxSpeedFactor);
    ASSERT_GT(m, 1.0f);
    struct Case {
        float factor, stop;
    };
    for (const Case& c : {Case{1, 55}, Case{m, 90}, Case{0.1f, 0}}) {
        Own(0)->SpeedFactor = c.factor;
        gui_.Frame(0.02f);
        EXPECT_FLOAT_EQ(move->mSlider->Position(), c.stop) << c.factor;
    }
    // The player moves the thumb: the last stop sets M, the first 0 (the
    // simulation raises it to 0.1).
    move->mSlider->SetPosition(90, true);
    EXPECT_NEAR(Own(0)->SpeedFactor, m, 1e-5f);
    move->mSlider->SetPosition(0, true);
    EXPECT_NEAR(Own(0)->SpeedFactor, 0.1f, 1e-5f);
}

TEST_F(ManualFill, RangeButtonsArmReleaseAndCancel) {
    Open(Own(0));
    GSTacMP_MovePanel* move = mp()->mMove;
    GSTacMP_WeaponBtn* w = Weapon(0);
    w->Click();
    if (!w->mSelected) w->Click();
    ASSERT_TRUE(w->mSelected);
    move->mButtons[0]->Click();
    EXPECT_EQ(TacState.ManualMoveMode, 1);
    EXPECT_FALSE(TacState.ManualTargetMode);
    EXPECT_FALSE(w->mSelected);
    gui_.Frame(0.02f);
    EXPECT_NE(move->mButtons[0]->Look(1).IconColor, 0xFFFFFFFFu);  // the pulse colour
    move->mButtons[0]->Click();
    EXPECT_EQ(TacState.ManualMoveMode, 0);
    gui_.Frame(0.02f);
    EXPECT_EQ(move->mButtons[0]->Look(1).IconColor, 0xFFFFFFFFu);

    // Armed, then a ship click closes on it at the button's class.
    move->mButtons[2]->Click();
    ASSERT_EQ(TacState.ManualMoveMode, 3);
    screen_->IssueCommand(Enemy(0));
    EXPECT_EQ(TacState.ManualMoveMode, 0);
    gui_.Frame(0.02f);
    EXPECT_EQ(move->mActiveIndex, 2);
    EXPECT_EQ(move->mTargetLabel, ShipMarkLabel(Enemy(0)));
    EXPECT_GE(move->mShipIconX, 34);
    EXPECT_LE(move->mShipIconX, 126);
    // The bomber button again cancels the closing order.
    move->mButtons[2]->Click();
    EXPECT_EQ(TacState.ManualMoveMode, 0);
    gui_.Frame(0.02f);
    EXPECT_EQ(move->mActiveIndex, -1);
    EXPECT_FLOAT_EQ(move->mShipIconX, -1);
}

}  // namespace

// ---------------------------------------------------------------- repair panel

namespace {

class Repair : public PanelFixture {
protected:
    GSTacRepairPanel* rp() const { return screen_->RepairPanel(); }
    void Open(TShip* ship) {
        Click(Centre(ship));
        gui_.Frame(0.02f);
        Key('R');
        gui_.Frame(0.02f);
    }
};

TEST_F(Repair, SupportsSkipAutomaticsAndStopAtTen) {
    // The hull has slots for few supports: they are attached as carried
    // weapons (which need no slot), then made supports again.
    const UDeviceType saved5 = Type(5), saved7 = Type(7);
    for (int t : {5, 7}) Type(t).Category = 1, Type(t).v = {}, Type(t).v.weapon.Carried = 1;
    UShip* u = NewUShip(1, kOwn, "Supports");
    const std::vector<int> devices = {5, 5, 5, 7, 5, 5, 5, 5, 5, 5, 5, 5};  // one automatic (7)
    for (int d : devices) ASSERT_NE(u->InstallDevice(d, 0), nullptr);
    Type(5) = saved5, Type(7) = saved7;
    ASSERT_TRUE(Type(7).Automatic);
    std::unique_ptr<TShip> ship(shiptest::ShipFixture::Build(u, true));
    rp()->SetShip(ship.get());
    EXPECT_EQ(rp()->mSupports->Shown(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(rp()->mSupports->Button(i)->mDevice->DevType()->Automatic) << i;
    rp()->SetShip(nullptr);
}

TEST_F(Repair, PriorityStepsDamageShowsAndLostDevicesIgnoreClicks) {
    Open(Own(0));
    ASSERT_EQ(TacState.PanelMode, 2);
    EXPECT_EQ(rp()->Visibility(), GuiShown);
    EXPECT_EQ(rp()->mShip, Own(0));
    GSTacRP_Button* b = rp()->mWeapons->Button(0);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->mDevice, nullptr);
    TDevice* d = b->mDevice;
    d->UDev->RepairPriority = 3;
    b->Click();
    EXPECT_EQ(d->UDev->RepairPriority, 1);
    gui_.Frame(0.02f);
    EXPECT_EQ(b->mBoxChar, '1');
    b->Click();
    EXPECT_EQ(d->UDev->RepairPriority, 2);

    d->Damage = 0.25f;
    d->Repairing = 1;
    gui_.Frame(0.02f);
    EXPECT_FLOAT_EQ(b->mBarValue, 0.75f);
    EXPECT_TRUE(b->mBlink);
    d->Repairing = 0;

    d->Condition = 2;
    gui_.Frame(0.02f);
    EXPECT_EQ(b->mLook, 0);
    EXPECT_EQ(b->mBoxChar, 0);
    EXPECT_FLOAT_EQ(b->mBarValue, 0);
    b->Click();
    EXPECT_EQ(d->UDev->RepairPriority, 2);
    d->Condition = 0;
    d->Damage = 0;

    // On a client the click is a request: record 3080 of five bytes, and
    // the priority waits for the host.
    net_.host = false, net_.client = true;
    SetTNetLink(&net_);
    b->Click();
    SetTNetLink(nullptr);
    EXPECT_EQ(d->UDev->RepairPriority, 2);
    ASSERT_EQ(net_.sent.size(), 1u);
    EXPECT_EQ(shiptest::RecordingNet::Ids(net_.sent)[0], 3080);
    EXPECT_EQ(net_.sent[0].size(), 5u);
    EXPECT_EQ(net_.sent[0][4], 3);

    // R closes it; M switches over to the manual panel.
    Key('M');
    gui_.Frame(0.02f);
    EXPECT_EQ(TacState.PanelMode, 1);
    EXPECT_NE(rp()->Visibility(), GuiShown);
}

}  // namespace

// ---------------------------------------------------------------- enemy devices

namespace {

class EnemyDevices : public PanelFixture {
protected:
    GSTacEnemyDevices* ed() const { return screen_->EnemyDevices(); }
    static void ScanAll(TShip* ship, bool on) {
        for (TDevice* d = ship->FirstDevice(); d; d = d->Next) d->Scanned[kOwn] = on;
    }
    // A foreign ship carrying the weapons (carried: no slots needed).
    std::unique_ptr<TShip> Carrying(std::initializer_list<int> weapons) {
        for (int t : weapons) Type(t).v.weapon.Carried = 1;
        UShip* u = NewUShip(1, kEnemy, "Carrier");
        for (int t : weapons) EXPECT_NE(u->InstallDevice(t, 0), nullptr);
        return std::unique_ptr<TShip>(shiptest::ShipFixture::Build(u, true));
    }
};

TEST_F(EnemyDevices, ColumnsFollowTheShieldAndTheHeightTheRows) {
    // No shield: three columns, and a stored shield tab falls back.
    std::unique_ptr<TShip> bare = Carrying({1, 1, 1, 1, 1, 1, 1});
    ASSERT_EQ(bare->ShieldDevice, nullptr);
    TacState.EnemyDevSelTab = 3;
    GSTactical::ReturnMode = 1;
    ed()->SetShip(bare.get());
    GSTactical::ReturnMode = 0;
    EXPECT_EQ(ed()->Columns(), 3);
    EXPECT_EQ(ed()->Rect().x2 - ed()->Rect().x1, 306);
    EXPECT_EQ(ed()->SelectedTab(), 0);
    EXPECT_EQ(ed()->Tab(3)->Visibility(), GuiHidden);
    EXPECT_EQ(ed()->Rect().x2, float(tactest::kScreenW) - 353);

    // Nothing scanned: out of sight; scanned weapons come back in rows.
    ScanAll(bare.get(), false);
    ed()->SelectTab(2);
    gui_.Frame(0.02f);
    EXPECT_EQ(ed()->Rect().y1, -200);
    EXPECT_EQ(ed()->Count(), 0);
    ScanAll(bare.get(), true);
    gui_.Frame(0.02f);
    EXPECT_EQ(ed()->Rect().y1, 0);
    EXPECT_EQ(ed()->Count(), 7);
    EXPECT_EQ(ed()->Rect().y2 - ed()->Rect().y1, 3 * 17 + 32);  // 3 columns: 3 rows

    // A ship with a shield: four columns, seven devices in two rows.
    ed()->SetShip(nullptr);
    std::unique_ptr<TShip> shielded;
    {
        const UDeviceType shield = Type(3);
        Type(3).Category = 1, Type(3).v = {}, Type(3).v.weapon.Carried = 1;  // attached slot-free
        UShip* u = NewUShip(1, kEnemy, "Shielded");
        for (int i = 0; i < 7; ++i) ASSERT_NE(u->InstallDevice(1, 0), nullptr);
        ASSERT_NE(u->InstallDevice(3, 0), nullptr);
        Type(3) = shield;
        shielded.reset(shiptest::ShipFixture::Build(u, true));
    }
    ASSERT_NE(shielded->ShieldDevice, nullptr);
    ScanAll(shielded.get(), true);
    ed()->SetShip(shielded.get());
    EXPECT_EQ(ed()->Columns(), 4);
    ed()->SelectTab(2);
    gui_.Frame(0.02f);
    EXPECT_EQ(ed()->Count(), 7);
    EXPECT_EQ(ed()->Rect().y2 - ed()->Rect().y1, 66);
    EXPECT_EQ(ed()->Button(5)->Rect().x1, 102);
    EXPECT_EQ(ed()->Button(5)->Rect().y1, 17 + 28);

    // An unscanned device leaves its place; the later ones move back.
    TDevice* third = ed()->Button(2)->mDevice;
    TDevice* fourth = ed()->Button(3)->mDevice;
    third->Scanned[kOwn] = 0;
    gui_.Frame(0.02f);
    EXPECT_EQ(ed()->Count(), 6);
    EXPECT_EQ(ed()->Button(2)->mDevice, fourth);
    EXPECT_EQ(ed()->Button(6)->mDevice, nullptr);
    EXPECT_EQ(ed()->Rect().y2 - ed()->Rect().y1, 66);
    ed()->SetShip(nullptr);
}

TEST_F(EnemyDevices, AFocusedEnemyIsShownAgainWhenTheScreenComesBack) {
    TShip* enemy = Enemy(0);
    ScanAll(enemy, true);
    GSTacEnemyShipPanel* card = screen_->EnemyShipPanel();
    // A fresh battle (0) and a return from another screen (2) empty the
    // panels and show the focused ship again.
    for (int mode : {0, 2}) {
        SCOPED_TRACE("return mode " + std::to_string(mode));
        screen_->SelectShip(enemy, false);
        ASSERT_EQ(ed()->Ship(), enemy);
        screen_->Hide(false);  // another screen takes over
        GSTactical::ReturnMode = mode;
        screen_->Show(false);
        EXPECT_EQ(TacState.FocusedEnemy, static_cast<Vars*>(enemy));
        EXPECT_EQ(card->ShownShip(), enemy);
        EXPECT_EQ(ed()->Ship(), enemy);
        gui_.Frame(0.02f);
        EXPECT_EQ(GSTactical::ReturnMode, 0);
        EXPECT_EQ(card->Visibility(), GuiShown);
        EXPECT_EQ(ed()->Visibility(), GuiShown);
        EXPECT_TRUE(TacState.ShowEnemyDevicePanel);
    }
    // Without a focus both stay empty.
    screen_->ClearFocus();
    screen_->Hide(false);
    GSTactical::ReturnMode = 2;
    screen_->Show(false);
    gui_.Frame(0.02f);
    EXPECT_EQ(card->ShownShip(), nullptr);
    EXPECT_EQ(ed()->Ship(), nullptr);
    EXPECT_NE(ed()->Visibility(), GuiShown);

    // Back from the in-game menu a focused gate is focused again (here the
    // card was emptied meanwhile).
    TGate* gate = AddGate("Northgate");
    screen_->FocusGate(gate);
    screen_->OpenIngameMenu();
    ASSERT_EQ(GSTactical::ReturnMode, 1);
    card->Clear();
    screen_->Hide(false);
    screen_->Show(false);
    gui_.Frame(0.02f);
    EXPECT_EQ(GSTactical::ReturnMode, 0);
    EXPECT_EQ(TacState.FocusedEnemy, static_cast<Vars*>(gate));
    EXPECT_EQ(card->ShownGate(), gate);
    EXPECT_EQ(ed()->Ship(), nullptr);
}

TEST_F(EnemyDevices, CaptionsMarksAndTheMarkingSide) {
    TShip* enemy = Enemy(0);  // weapons 1, shield 3, engine 4, supports 7 8 9
    ScanAll(enemy, true);
    Click(Centre(Own(0)));
    gui_.Frame(0.02f);
    screen_->SelectShip(enemy, false);
    ASSERT_EQ(ed()->Ship(), enemy);
    ed()->SelectTab(2);
    gui_.Frame(0.02f);
    ASSERT_GE(ed()->Count(), 1);
    GSTacED_Button* b = ed()->Button(0);
    TDevice* laser = b->mDevice;
    // Scan level 0: the level-0 scan name, upper-cased.
    Type(1).ScanLevel = 0;
    EXPECT_EQ(GSTacEnemyDevices::ScanCaption(laser), "LASER");
    Type(1).ScanLevel = 2;
    EXPECT_EQ(GSTacEnemyDevices::ScanCaption(laser), DeviceCaption(laser));

    // A click marks it for the selected ship's side; it throbs; a click
    // again removes the mark; a right click on an unmarked one does nothing.
    ASSERT_EQ(GSTacEnemyDevices::MarkingShip(), Own(0));
    b->Click();
    EXPECT_TRUE(laser->IsTargetedBy(Own(0)));
    gui_.Frame(0.02f);
    EXPECT_TRUE(b->mBlink);
    b->Click();
    EXPECT_FALSE(laser->IsTargetedBy(Own(0)));
    b->RightClick();
    EXPECT_FALSE(laser->IsTargetedBy(Own(0)));
    // NoTarget devices and lost ones ignore clicks.
    Type(1).NoTarget = true;
    b->Click();
    EXPECT_FALSE(laser->IsTargetedBy(Own(0)));
    Type(1).NoTarget = false;
    laser->Condition = 2;
    gui_.Frame(0.02f);
    b->Click();
    EXPECT_FALSE(laser->IsTargetedBy(Own(0)));
    laser->Condition = 0;

    // A squadron selection marks for its carrier's side.
    TWeapon* squadron = WeaponOf(Own(1), 2);
    ASSERT_NE(squadron, nullptr);
    TacState.Selection.Clear();
    TacState.Selection.ContainsShips = false;
    TacState.Selection.AddSquadron(squadron);
    EXPECT_EQ(GSTacEnemyDevices::MarkingShip(), Own(1));
    TacState.Selection.Forget();
    TacState.Selection.ContainsShips = true;
    EXPECT_EQ(GSTacEnemyDevices::MarkingShip(), nullptr);
    gui_.Frame(0.02f);
    b->Click();
    EXPECT_FALSE(laser->IsTargetedBy(Own(0)));
}

}  // namespace

namespace {

TEST_F(DeviceButton, AMissingHeaderTextureEndsWithTheAssertion) {
    // The child runs this test alone in a fresh process (the GL device has
    // threads).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TextureNameMap(DS).Erase("Gui\\Tactics\\ManualPanel\\BlockHeadLeft");
            std::snprintf(DS->TexturePath, sizeof DS->TexturePath, "no_such_folder\\");
            GSTacOwnDevicePanel panel(100, "P", nullptr, nullptr);
        },
        testing::ExitedWithCode(3), "mTexHeadLeft = Game->DS->GetTexture");
}

}  // namespace
