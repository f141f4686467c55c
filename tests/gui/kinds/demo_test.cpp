// The demo game's second legacy GUI window: every kind of this room, read
// from the built game folder, with its pictures, linked radio pair, a
// captain in the portrait and a ship in the mesh view, drawn.

#include <gtest/gtest.h>

#include <memory>

#include "basic/render/ddynsphere.h"
#include "gui/kinds/guibounder.h"
#include "gui/kinds/guibutton.h"
#include "gui/kinds/guiicon.h"
#include "gui/kinds/guimesh.h"
#include "gui/kinds/guinpc.h"
#include "gui/kinds/guipoly.h"
#include "kindsworld.h"
#include "universe/unpcmanager.h"

using quarn::test::GuiWorld;

// Loads one window from the game folder and follows it from parsing to pixels. Lookups and field
// checks come first, while nothing is open yet. Then the components and the window are opened,
// twelve frames are ticked and rendered, and the framebuffer is sampled. The disk and the
// character manager are reached through globals, which the test points at its own locals and
// resets at the end, after the window is gone.
TEST(KindsDemo, TheWindowLoadsEveryKindAndDraws) {
    GuiWorld w;
    if (!w.Start(true, 1024, 768)) GTEST_SKIP() << w.gui.Error();
    CVDisk demo;
    ASSERT_TRUE(demo.Init());
    demo.SetFolder(QUARN_GAME_DIR);
    VDisk = &demo;
    DSpace& ds = w.gui.Space();
    std::snprintf(ds.TexturePath, sizeof ds.TexturePath, "textures\\;textures\\meshes\\");
    std::snprintf(ds.MeshPath, sizeof ds.MeshPath, "meshes\\");
    {
        GUISpace space(&ds, nullptr);
        EXPECT_TRUE(space.Load());
        cNpcManager npcs(&ds);
        GUINpc::Npcs = &npcs;
        std::unique_ptr<GUIWindow> win(LoadGUIWindow(&space, "gui\\kindsdemo", nullptr, "gui\\kindsdemo"));
        ASSERT_NE(win, nullptr);
        struct Want {
            const char* name;
            // A kind of 0 asks only that the component exists; its KindId is then not compared.
            int kind;
        } wants[] = {{"radio_a", KIND_BUTTON}, {"radio_b", KIND_BUTTON}, {"orders", KIND_BUTTON},
                     {"badge", KIND_ICON},     {"log", KIND_BOUNDER},    {"entry5", 0},
                     {"hex", KIND_POLY},       {"chevron", KIND_POLY},   {"captain", KIND_NPC}};
        for (const Want& k : wants) {
            GUIComponent* c = win->FindComponentDeep(k.name);
            ASSERT_NE(c, nullptr) << k.name;
            if (k.kind) EXPECT_EQ(c->KindId, k.kind) << k.name;
        }
        auto* a = static_cast<GUIButton*>(win->FindComponent("radio_a"));
        auto* orders = static_cast<GUIButton*>(win->FindComponent("orders"));
        ASSERT_EQ(a->radioGroup.size(), 1u);
        ASSERT_NE(a->stateIcon, nullptr);
        EXPECT_NE(a->stateIcon->textures[0], nullptr);
        EXPECT_NE(a->stateIcon->textures[1], nullptr);
        EXPECT_NE(orders->downArrow, nullptr);
        EXPECT_NE(static_cast<GUIIcon*>(win->FindComponent("badge"))->textures[0], nullptr);
        EXPECT_EQ(a->bs.clickSound, 53);
        EXPECT_TRUE(static_cast<GUIBounder*>(win->FindComponent("log"))->scrollShown);
        auto* ship = static_cast<GUIMesh*>(win->FindComponent("ship"));
        ASSERT_NE(ship, nullptr);
        EXPECT_TRUE(ship->ShowMesh("ships\\hauler"));
        auto* captain = static_cast<GUINpc*>(win->FindComponent("captain"));
        captain->SetAnimation(1, 0, 3, 0.3f);
        ASSERT_NE(captain->npc, nullptr);
        EXPECT_NE(captain->npc->Frame(0), nullptr);

        for (GUIComponent* c = win->first; c; c = c->nextInWindow) c->Open();
        win->Open();
        for (int i = 0; i < 12; ++i) {
            space.Tick(0.1f);
            // Clearing to black makes any non-zero red, green or blue value in the last frame
            // something that was drawn.
            ds.Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
            space.Render();
        }
        // currentFrame is fractional, so it is truncated to get the index of the picture that must
        // be showing.
        EXPECT_EQ(captain->sphere->Picture, captain->npc->Frame(int(captain->currentFrame)));
        // The mesh view's rectangle (window at 470, 30) shows the ship.
        int lit = 0;
        // Relative to the window the sampled area starts at (740 - 470, 250 - 30) = (270, 220).
        // The mask drops the alpha byte, which the clear sets to 255 and which would make every
        // pixel count as lit.
        auto px = w.gui.Pixels();
        for (int y = 250; y < 378; ++y)
            for (int x = 740; x < 980; ++x) lit += (px[size_t(y * 1024 + x)] & 0xFFFFFF) != 0;
        EXPECT_GT(lit, 100);
        // The window goes first, while the manager its captain was given is still alive and still
        // reachable through Npcs.
        win.reset();
        GUINpc::Npcs = nullptr;
    }
    // demo is destroyed before w, so the global must stop pointing at it before w is torn down.
    VDisk = &w.disk;
}
