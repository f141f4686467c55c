// The demo game's window of text components loads from the built game
// folder with its texts: every kind is there and shows its text, not its id.
#include <gtest/gtest.h>

#include <cstring>

#include "basic/files/vdisk.h"
#include "gui/guiworld.h"
#include "gui/text/guieditbox.h"
#include "gui/text/guilistbox.h"
#include "gui/text/guitextbox.h"
#include "script/texts.h"

namespace {

TEST(TextDemo, TheDemoWindowShowsItsTexts) {
    quarn::test::GuiWorld w;
    ASSERT_TRUE(w.Start(false));
    CVDisk demo;
    ASSERT_TRUE(demo.Init());
    demo.SetFolder(QUARN_GAME_DIR);
    VDisk = &demo;
    gTexts.Clear();
    LoadTextFolders(demo, 0);
    std::snprintf(w.gui.Space().TexturePath, sizeof w.gui.Space().TexturePath, "textures\\");
    {
        GUISpace space(&w.gui.Space(), nullptr);
        space.Load();
        std::unique_ptr<GUIWindow> win(LoadGUIWindow(&space, "gui\\textdemo", nullptr, "gui\\textdemo"));
        ASSERT_NE(win, nullptr);
        auto* title = dynamic_cast<GUIEditBox*>(win->FindComponent("title"));
        auto* name = dynamic_cast<GUIEditBox*>(win->FindComponent("name"));
        auto* ships = dynamic_cast<GUIListBox*>(win->FindComponent("ships"));
        auto* briefing = dynamic_cast<GUITextBox*>(win->FindComponent("briefing"));
        auto* notes = dynamic_cast<GUITextBox*>(win->FindComponent("notes"));
        ASSERT_TRUE(title && name && ships && briefing && notes);
        EXPECT_STREQ(title->text, "Fleet orders");
        EXPECT_FALSE(name->es.ReadOnly);
        EXPECT_EQ(ships->ColumnCount(), 2);
        EXPECT_EQ(ships->RowCount(), 4);
        // The briefing: "<PlayerName>" is not set here and inserts nothing;
        // the forced break ends the first line.
        auto* first = dynamic_cast<GUIEditBox*>(briefing->GetCell(0, 0));
        auto* second = dynamic_cast<GUIEditBox*>(briefing->GetCell(0, 1));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(std::strncmp(first->text, "Captain , the relief fleet", 26), 0) << first->text;
        EXPECT_NE(std::string(second->text).find("Scanners"), std::string::npos) << second->text;
        auto* nested = dynamic_cast<GUITextBox*>(notes->GetCell(0, 0));
        ASSERT_TRUE(nested);
        EXPECT_GT(notes->SetCellText(0, 0, GetText("gui_text_notes")), 1);
    }
    gTexts.Clear();
    VDisk = &w.disk;
}

}  // namespace
