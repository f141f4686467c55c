#pragma once
// Fixture of the battle screen tests: the orders tests' battle (three ships
// of the player's race 1, three of the hostile race 2, the demo game's order
// registry), a headless GUI device of 1024 x 768 with the demo game's HUD
// textures, and the battle screen shown as the active screen. Each ship
// stands on the screen in a rectangle of its own (Rect), so the pointer
// picks it there. Window messages go through the GUI harness with the live
// button and key state it holds.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "../../tactics/orders/ordersfixture.h"
#include "gui/guiharness.h"
#include "screens/tactical/gstaccmdbar.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "tactics/scene/tscene.h"
#include "tactics/warnings/twarnings.h"

namespace tactest {

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr uint32_t kShift = 1, kCtrl = 2;  // Keys() bits

class TacticalFixture : public orderstest::OrdersFixture {
protected:
    void SetUp() override {
        OrdersFixture::SetUp();
        if (HasFatalFailure()) return;
        BuildBattle();
        DetectAll();
        ASSERT_TRUE(gui_.Start(false, kScreenW, kScreenH)) << gui_.Error();
        std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "textures\\");
        savedScene_ = tScene;
        tScene = scene_.get();
        GSTactical::ReturnMode = 0;
        screen_ = std::make_unique<GSTactical>(&gui_.Source());
        scene_->DeselectAll();
        screen_->Show(false);
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 3; ++i) Place(ships_[side][i], Rect(side, i));
    }
    void TearDown() override {
        quarn::test::GuiHarness::ReleaseAll();
        screen_.reset();
        guiScreen::ActiveScreen = nullptr;
        TacState.Selection.Forget();
        for (GSTacSelection& g : TacState.Groups) g.Forget();
        GSTactical::SyncScene();
        tScene = savedScene_;
        GSTactical::SyncScene();
        gui_.Stop();
        OrdersFixture::TearDown();
    }
    // Where a ship of the fixture stands on the screen: own ships on the
    // left, enemies on the right, 60 x 40 pixels each.
    static std::array<float, 4> Rect(int side, int i) {
        const float x = side ? 700.0f : 100.0f, y = 100.0f + 120.0f * float(i);
        return {x, y, x + 60, y + 40};
    }
    static void Place(TShip* s, const std::array<float, 4>& r) {
        s->OnScreen = s->OnScreenView[0] = true;
        s->ScreenRect[0][0] = Vector3{r[0], r[1], 2000};
        s->ScreenRect[0][1] = Vector3{r[2], r[3], 2000};
    }
    static guiPoint Centre(TShip* s) {
        return {(s->ScreenRect[0][0].x + s->ScreenRect[0][1].x) / 2, (s->ScreenRect[0][0].y + s->ScreenRect[0][1].y) / 2};
    }
    // Live modifier keys and buttons for the next messages.
    static void Keys(uint32_t keys, bool left = false, bool right = false) {
        quarn::test::GuiHarness::Hold(keys & kShift, keys & kCtrl, false, left, right);
    }
    void Move(const guiPoint& p) {
        at_ = p;
        gui_.Move(int(p.x), int(p.y));
    }
    // A button message at the pointer.
    void Button(uint32_t message) { gui_.Send(message, 0, MakeMouseLParam(int(at_.x), int(at_.y))); }
    void Key(uint32_t vk, uint32_t keys = 0) {
        Keys(keys);
        gui_.KeyDown(vk);
        gui_.KeyUp(vk);
        Keys(0);
    }
    // A left click at a point.
    void Click(const guiPoint& p, uint32_t keys = 0) {
        Keys(keys);
        Move(p);
        Button(WM_LBUTTONDOWN);
        Button(WM_LBUTTONUP);
        Keys(0);
    }
    // A drag with the left or right button from a point by (dx, dy).
    void Drag(bool left, const guiPoint& from, float dx, float dy) {
        Keys(0);
        Move(from);
        Keys(0, left, !left);
        Button(left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN);
        Move({from.x + dx, from.y + dy});
        Keys(0);
        Button(left ? WM_LBUTTONUP : WM_RBUTTONUP);
    }
    void RightClick(const guiPoint& p) { Drag(false, p, 0, 0); }
    std::vector<TShip*> Selected() const {
        std::vector<TShip*> out;
        for (int32_t i = 0; i < TacState.Selection.Count(); ++i) out.push_back(TacState.Selection.GetSelectedShip(i));
        return out;
    }
    static std::string Order(TShip* s) { return s->PlayerCommand ? s->PlayerCommand->Name() : ""; }

    quarn::test::GuiHarness gui_;
    std::unique_ptr<GSTactical> screen_;
    TScene* savedScene_ = nullptr;
    guiPoint at_;
};

}  // namespace tactest
