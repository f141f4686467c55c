#pragma once
// Fixture of the conversation and tutorial window tests: the game-screen
// fixture with the windows' textures made in the texture cache (dialog
// tiles 16 x 16, friendly and enemy sets in two colours, tutorial frame pieces 32 x 32, a buttons strip 200 x 20,
// buttons 40 x 16) and this room's windows registered with the screen base.
// TutorialScreen accepts tutorial hints like the tactical screen.
#include <string>

#include "framefixture.h"
#include "screens/frame/gdialogwnd.h"
#include "screens/frame/gtutorialwnd.h"
#include "script/dialogs/cdialogs.h"

namespace frametest {

constexpr int kStripW = 200, kStripH = 20, kBtnW = 40, kBtnH = 16;
constexpr uint32_t kFriendlyTile = 0xFF203040u, kEnemyTile = 0xFF403020u;

class TutorialScreen : public GSBase {
public:
    using GSBase::GSBase;
    bool AcceptsTutorials() override { return true; }
};

class ConverseTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* p :
             {"uzenetpanel_felso_bal_tile", "uzenetpanel_felso_kozep_tile", "uzenetpanel_felso_jobb_tile",
              "uzenetpanel_kozepso_bal_tile", "uzenetpanel_kozepso_kozep_tile", "uzenetpanel_kozepso_jobb_tile",
              "uzenetpanel_also_bal_tile", "uzenetpanel_also_kozep_tile", "uzenetpanel_also_jobb_tile",
              "panel_felso_bal_tile", "panel_felso_kozep_tile", "panel_felso_jobb_tile", "panel_kozep_bal_tile",
              "panel_kozep_kozep_tile", "panel_kozep_jobb_tile", "panel_also_bal_tile", "panel_also_kozep_tile",
              "panel_also_jobb_tile"})
            Paint(tex_->Add((std::string("Gui\\Dialog\\") + p).c_str(), 16, 16),
                  p[0] == 'u' ? kFriendlyTile : kEnemyTile);
        for (const char* p : {"BkgC", "BkgH", "BkgV", "BkgI"})
            Paint(tex_->Add((std::string("Gui\\Tutorial\\") + p).c_str(), 32, 32), 0xFF302010u);
        Paint(tex_->Add("Gui\\Tutorial\\BtnsBkg", kStripW, kStripH), 0xFF101010u);
        for (const char* p : {"btnnext", "btnnexthov", "btnclose", "btnclosehov"})
            Paint(tex_->Add((std::string("Gui\\Tutorial\\") + p).c_str(), kBtnW, kBtnH), 0xFF606060u);
        for (const char* p : {"arrowsright", "X"})
            Paint(tex_->Add((std::string("Gui\\Tutorial\\") + p).c_str(), 8, 8), 0xFFFFFFFFu);
        savedWindows_ = ScreenWindows();
        savedDialogScreen_ = GameDialogScreen;
        RegisterConverseWindows();
        ClearCurrentTutorial();
        TutorialHistory().clear();
    }
    void TearDown() override {
        screen_.reset();
        ScreenWindows() = savedWindows_;
        GameDialogScreen = savedDialogScreen_;
        GSBase::SavedTutorialWnd = nullptr;
        GSBase::CurrentDialogEntry = nullptr;
        ClearCurrentTutorial();
        TutorialHistory().clear();
        FrameTest::TearDown();
    }
    // A shown screen that accepts tutorial hints.
    GSBase& HintScreen() {
        screen_ = std::make_unique<TutorialScreen>("Tactical", &gui_.Source());
        screen_->Show(false);
        screen_->SetCursor(0);
        return *screen_;
    }

    GScreenWindows savedWindows_;
    cDialogScreen* savedDialogScreen_ = nullptr;
};

}  // namespace frametest
