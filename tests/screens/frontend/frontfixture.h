#pragma once
// Fixture of the front-end screen tests: the game-screen fixture on a
// 1024 x 768 device, plus every texture the template, its controls and the
// titled box load, made in the texture cache with chosen sizes (some on
// larger surfaces), and a small front-end screen that fills the template
// from a description and records the clicks that come back to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basic/render/dtexture.h"
#include "screens/frame/framefixture.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gsmpbase.h"

namespace fronttest {

constexpr int kW = 1024, kH = 768;

struct TexSize {
    const char* name;
    int w, h, sw, sh;  // picture, surface (0: the picture's)
    uint32_t colour;
};

// The sizes the layout tests reckon with.
inline const std::vector<TexSize>& Sizes() {
    static const std::vector<TexSize> s = {
        {"GUI\\MP\\FrameTL", 40, 32, 64, 32, 0xFFC00000u},   {"GUI\\MP\\FrameT", 16, 24, 16, 32, 0xFFC00000u},
        {"GUI\\MP\\FrameTIL", 24, 32, 0, 0, 0xFFC00000u},    {"GUI\\MP\\FrameTIM", 16, 32, 0, 0, 0xFFC00000u},
        {"GUI\\MP\\FrameTIR", 24, 32, 0, 0, 0xFFC00000u},    {"GUI\\MP\\FrameTR", 40, 32, 0, 0, 0xFFC00000u},
        {"GUI\\MP\\FrameL1", 28, 16, 32, 16, 0xFFC00000u},   {"GUI\\MP\\FrameLM", 28, 64, 0, 0, 0xFFC00000u},
        {"GUI\\MP\\FrameL2", 28, 16, 0, 0, 0xFFC00000u},     {"GUI\\MP\\FrameBL", 28, 48, 0, 0, 0xFFC00000u},
        {"GUI\\MP\\FrameR1", 28, 16, 0, 0, 0xFFC00000u},     {"GUI\\MP\\FrameRM", 28, 64, 0, 0, 0xFFC00000u},
        {"GUI\\MP\\FrameR2", 28, 16, 0, 0, 0xFFC00000u},     {"GUI\\MP\\FrameBR", 28, 48, 0, 0, 0xFFC00000u},
        {"GUI\\MP\\FrameB", 16, 48, 0, 0, 0xFFC00000u},      {"GUI\\MP\\MenuTL", 32, 32, 0, 0, 0xFF00C000u},
        {"GUI\\MP\\MenuT", 16, 32, 0, 0, 0xFF00C000u},       {"GUI\\MP\\MenuTR", 32, 32, 0, 0, 0xFF00C000u},
        {"GUI\\MP\\MenuL", 16, 16, 0, 0, 0xFF00C000u},       {"GUI\\MP\\MenuR", 16, 16, 0, 0, 0xFF00C000u},
        {"GUI\\MP\\MenuBL", 32, 16, 0, 0, 0xFF00C000u},      {"GUI\\MP\\MenuB", 16, 16, 0, 0, 0xFF00C000u},
        {"GUI\\MP\\MenuBR", 32, 16, 0, 0, 0xFF00C000u},      {"GUI\\MP\\MainBtnLeft", 200, 48, 0, 0, 0xFF0000C0u},
        {"GUI\\MP\\MainBtnLeftHov", 200, 48, 0, 0, 0xFF0000C0u},
        {"GUI\\MP\\MainBtnRight", 200, 48, 0, 0, 0xFF0000C0u},
        {"GUI\\MP\\MainBtnRightHov", 200, 48, 0, 0, 0xFF0000C0u},
        {"GUI\\MP\\MainBtnLeftSm", 100, 48, 0, 0, 0xFF0000C0u},
        {"GUI\\MP\\MainBtnLeftSmHov", 100, 48, 0, 0, 0xFF0000C0u},
        {"GUI\\MP\\MainBtnRightSm", 100, 48, 0, 0, 0xFF0000C0u},
        {"GUI\\MP\\MainBtnRightSmHov", 100, 48, 0, 0, 0xFF0000C0u},
        {"GUI\\MP\\MMI", 300, 40, 0, 0, 0xFF0000C0u},        {"GUI\\MP\\MMIHov", 300, 40, 0, 0, 0xFF0000C0u},
        {"GUI\\MP\\MenuItem", 200, 30, 0, 0, 0xFF0000C0u},   {"GUI\\MP\\MenuItemHov", 200, 30, 0, 0, 0xFF0000C0u},
        {"GUI\\MP\\TitleL", 40, 48, 0, 0, 0xFF404040u},      {"GUI\\MP\\TitleM", 16, 48, 0, 0, 0xFF404040u},
        {"GUI\\MP\\TitleR", 40, 48, 0, 0, 0xFF404040u},      {"GUI\\MP\\Logo\\LogoText", 256, 64, 0, 0, 0xFF808080u},
        {"GUI\\MP\\Logo\\GlowL", 64, 72, 0, 0, 0xFF808080u}, {"GUI\\MP\\Logo\\GlowR", 64, 72, 0, 0, 0xFF808080u},
        {"GUI\\MP\\Logo\\GlowC", 128, 64, 0, 0, 0xFF808080u},
        {"GUI\\MP\\Logo\\Bolts1", 256, 128, 0, 0, 0xFF808080u},
        {"GUI\\MP\\GameOptions\\BoxTitle", 120, 24, 128, 32, 0xFF808080u},
    };
    return s;
}

// What a derived screen puts into the template.
struct Template {
    const char* title = "Test title";
    int menuCount = 3;
    int leftCount = 0;
    int rightCount = 0;
};

class TestFrontScreen : public GSMPBase {
public:
    TestFrontScreen(guiMessageSource* source, const Template& t) : GSMPBase("TestFront", source) {
        mTitleText = t.title;
        mMenuCount = t.menuCount;
        for (int i = 0; i < kMaxMenuItems; ++i) {
            mMenuCaptions[i] = ("Item " + std::to_string(i)).c_str();
            mMenuTooltips[i] = "tip_item";
        }
        mLeftCount = t.leftCount;
        mRightCount = t.rightCount;
        for (int i = 0; i < 2; ++i) {
            mLeftCaptions[i] = ("Left " + std::to_string(i)).c_str();
            mRightCaptions[i] = ("Right " + std::to_string(i)).c_str();
            mLeftTooltips[i] = mRightTooltips[i] = "tip_btn";
        }
        BuildFrame();
        Rebuild();
        BuildControls();
    }
    void OnMainButton(int index) override { mainClicks.push_back(index); }
    void OnMenuItem(int index) override { menuClicks.push_back(index); }
    void OnChatHistoryChanged() override { ++chatChanges; }
    std::vector<int> mainClicks, menuClicks;
    int chatChanges = 0;
};

class FrontTest : public frametest::FrameTest {
protected:
    FrontTest() { width_ = kW, height_ = kH; }
    void SetUp() override {
        FrameTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The front end's menu items replace the in-game menu's pictures
        // of the same name with the sizes the tests reckon with.
        for (const char* name : {"GUI\\MP\\MenuItem", "GUI\\MP\\MenuItemHov"})
            TextureNameMap(&gui_.Space()).Erase(name);
        // The device gives power-of-two surfaces: the pictures sit in their
        // top-left corners, as in the game's files.
        auto pow2 = [](int v) {
            int p = 1;
            while (p < v) p *= 2;
            return p;
        };
        for (const TexSize& t : Sizes())
            frametest::Paint(tex_->Add(t.name, t.w, t.h, t.sw ? t.sw : pow2(t.w), t.sh ? t.sh : pow2(t.h)),
                             t.colour);
    }
    void TearDown() override {
        front_.reset();
        FrameTest::TearDown();
    }
    // A front-end screen made the active one.
    TestFrontScreen& Screen(const Template& t = Template{}) {
        front_.reset();
        front_ = std::make_unique<TestFrontScreen>(&gui_.Source(), t);
        front_->Show(false);
        return *front_;
    }
    void Click(float x, float y) {
        gui_.Move(int(x), int(y));
        gui_.LeftDown();
        gui_.LeftUp();
    }

    std::unique_ptr<TestFrontScreen> front_;
};

}  // namespace fronttest
