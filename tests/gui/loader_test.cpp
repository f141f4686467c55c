// Reading the colour file, window files and container templates, and what
// bad input gives: the input-error box with file, line and description.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gui/guicursors.h"
#include "gui/guishapes.h"
#include "gui/guislider.h"
#include "gui/guistatus.h"
#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "guiworld.h"

using quarn::test::GuiWorld;

namespace {

void LoadColoursFrom(const std::string& text) {
    GuiWorld w;
    if (!w.Start(false)) std::_Exit(0);
    w.dir.Write("gui/defcolors.ini", text);
    w.space->LoadColors();
    std::_Exit(0);
}

void LoadWindowFrom(const std::string& text, const std::string& templ = "") {
    GuiWorld w;
    if (!templ.empty()) w.dir.Write("gui/containers/box.cont", templ);
    if (!w.Start(false)) std::_Exit(0);
    delete w.Window(text);
    std::_Exit(0);
}

// A window file (or a template, with a template's header) of `depth`
// containers one inside the other, each on a line of its own after the
// header ("c1" the outermost).
std::string NestedContainers(int depth) {
    std::string text = "0 0 100 100\n";
    for (int i = 1; i <= depth; ++i) text += "CONTAINER \"c" + std::to_string(i) + "\" 0 0 10 10\n";
    for (int i = 0; i < depth; ++i) text += "END\n";
    return text;
}

// A window file of `depth` containers one inside the other, the innermost
// a copy of the template "box" (its "PreDefined" on line depth + 2).
std::string PreDefinedAt(int depth) {
    std::string text = "0 0 100 100\n";
    for (int i = 1; i <= depth; ++i) text += "CONTAINER \"c" + std::to_string(i) + "\" 0 0 10 10\n";
    text += " PreDefined \"box\"\n";
    for (int i = 1; i < depth; ++i) text += "END\n";
    return text;
}

struct InputErrorThrown {
    std::string text;
};
void ThrowInputError(const char*, const char* text) { throw InputErrorThrown{text}; }

}  // namespace

TEST(GuiColours, FileEntriesFillTheTableAndBlackAndWhiteStayFixed) {
    GuiWorld w;
    ASSERT_TRUE(w.Start(false));
    w.dir.Write("gui/defcolors.ini", "// comment\n12 0.2 0.6 1.0 0.8\n99\t1 0 0 1\n");
    ASSERT_TRUE(w.space->LoadColors());
    float(*c)[4] = GUIColors();
    EXPECT_FLOAT_EQ(c[12][0], 0.2f);
    EXPECT_FLOAT_EQ(c[12][3], 0.8f);
    EXPECT_FLOAT_EQ(c[99][0], 1.0f);
    EXPECT_EQ(c[0][3], 1.0f);
    EXPECT_EQ(c[1][0], 1.0f);
    // A block colour "#12" reads the entry.
    std::unique_ptr<GUIWindow> win(w.Window("0 0 100 100\nSTATUS \"s\" 0 0 10 10\n BarColor #12\nEND\n"));
    auto* st = static_cast<GUIStatus*>(win->FindComponent("S"));
    ASSERT_NE(st, nullptr);
    EXPECT_FLOAT_EQ(st->st.BarColors[0].g, 0.6f);
    EXPECT_EQ(st->st.BarColors[1], (Colour{0, 0, 0, 1}));
    w.dir.Write("gui/defcolors.ini", "");
    std::filesystem::remove(w.dir.File("gui/defcolors.ini"));
    EXPECT_FALSE(w.space->LoadColors());
}

TEST(GuiColoursDeathTest, BadEntriesAreInputErrors) {
    struct Case {
        const char* text;
        const char* pattern;
    } cases[] = {
        {"0 1 1 1 1\n", "Line: 1.*Invalid color index"},
        {"2 1 1 1 1\n1 1 1 1 1\n", "Line: 2.*Invalid color index"},
        {"100 1 1 1 1\n", "Invalid color index"},
        {"5 1 1 1 1\n6 0.5 0.5\n", "gui/defcolors.ini.*Unexpected end of file"},
        {"red 1 1 1 1\n", "Not an integer"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(LoadColoursFrom(c.text), ::testing::ExitedWithCode(3), c.pattern) << c.text;
}

TEST(GuiWindowFile, HeaderOnlyAndComponentsInFileOrder) {
    GuiWorld w;
    ASSERT_TRUE(w.Start(false));
    w.space->windowOffsetX = 7;
    std::unique_ptr<GUIWindow> empty(w.Window("10 20.5 300 200\n"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->x, 17.0f);
    EXPECT_EQ(empty->y, 20.5f);
    EXPECT_EQ(empty->count, 0);
    empty->Open();
    w.Frame(0.1f);
    EXPECT_EQ(w.space->usedVertices, 0);

    std::unique_ptr<GUIWindow> win(w.Window(
        "0 0 200 200\n"
        "RECT \"Frame\" 1 2 30 40\n Style 0\n Z 1\nEND\n"
        "grid \"g\" 0 0 100 50\n Dimensions 4 2\nEND\n"
        "CONTAINER \"box\" 0 0 50 50\n RECT \"inner\" 1 1 5 5\n END\nEND\n"));
    ASSERT_EQ(win->count, 3);
    EXPECT_EQ(win->FindComponent("FRAME"), win->first);
    EXPECT_EQ(win->FindComponent("inner"), nullptr);
    ASSERT_NE(win->FindComponentDeep("INNER"), nullptr);
    EXPECT_EQ(win->FindComponentDeep("inner")->parent, win->FindComponent("box"));
    EXPECT_EQ(win->first->s.x, 1.0f);
    EXPECT_EQ(win->first->s.height, 40);
    EXPECT_EQ(win->first->s.right, 30.0f);
}

TEST(GuiWindowFile, MissingFileGivesNoWindowAndTheDemoWindowLoads) {
    GuiWorld w;
    ASSERT_TRUE(w.Start(false));
    EXPECT_EQ(LoadGUIWindow(w.space.get(), "gui\\nothing", nullptr, "gui\\nothing"), nullptr);
    // The demo game's window and templates, as the build lays them out.
    CVDisk demo;
    ASSERT_TRUE(demo.Init());
    demo.SetFolder(QUARN_GAME_DIR);
    VDisk = &demo;
    DSpace& ds = w.gui.Space();
    std::snprintf(ds.TexturePath, sizeof ds.TexturePath, "textures\\");
    GUISpace space(&ds, nullptr);
    // The demo folder has the fonts and the glow texture the root needs,
    // the three cursor textures and the slider knob.
    EXPECT_TRUE(space.Load());
    EXPECT_NE(space.glowTexture, nullptr);
    std::unique_ptr<GUICursors> cursors(GUICursors::Load(&ds));
    for (int i = 0; i < 3; ++i) EXPECT_NE(cursors->textures[i], nullptr) << GUICursors::Names[i];
    cursors.reset();
    ASSERT_NE(space.FindContainer("panels\\info"), nullptr);
    std::unique_ptr<GUIWindow> win(LoadGUIWindow(&space, "gui\\demo", nullptr, "gui\\demo"));
    ASSERT_NE(win, nullptr);
    EXPECT_STREQ(win->name, "gui\\demo");
    for (const char* n : {"frame", "grid", "rect", "line", "route", "slider", "status", "list", "info"})
        EXPECT_NE(win->FindComponentDeep(n), nullptr) << n;
    auto* slider = static_cast<GUISlider*>(win->FindComponent("slider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_NE(slider->knob, nullptr);
    VDisk = &w.disk;
}

TEST(GuiWindowFile, AMissingTextureIsLoggedByNameAndTheWindowStillOpens) {
    GuiWorld w;
    // Components look their textures up on a device that draws.
    if (!w.Start(true)) GTEST_SKIP() << "no GL context";
    std::snprintf(w.gui.Space().TexturePath, sizeof w.gui.Space().TexturePath, "textures\\");
    const std::string log = (w.dir.Path() / "log.txt").string();
    const bool logging = LogEnabled();
    LogSetPath(log.c_str());
    LogEnable(true);
    std::unique_ptr<GUIWindow> win(w.Window("0 0 100 100\nSTATUS \"s\" 0 0 10 10\n Texture \"gui\\nothere\"\nEND\n"));
    LogEnable(logging);
    LogSetPath(nullptr);
    ASSERT_NE(win, nullptr);
    ASSERT_NE(win->FindComponent("s"), nullptr);
    EXPECT_EQ(static_cast<GUIStatus*>(win->FindComponent("s"))->texture, nullptr);
    win->Open();
    w.Frame(0.1f);
    // The disk's line names the file the texture was looked for in.
    const std::string text = quarn::test::TempDir::Read(log);
    const size_t at = text.find("gui\\nothere.tex\"");
    ASSERT_NE(at, std::string::npos) << text;
    const size_t newline = text.rfind('\n', at);
    const size_t from = newline == std::string::npos ? 0 : newline;
    EXPECT_NE(text.substr(from, at - from).find("***** file not found: \""), std::string::npos) << text;
}

TEST(GuiTemplates, NamesComeFromThePathBelowTheTemplatesFolder) {
    GuiWorld w;
    w.dir.Write("gui/containers/a.b.cont", "0 0 10 10\n");
    w.dir.Write("gui/containers/UPPER.CONT", "0 0 10 10\n");
    w.dir.Write("gui/containers/panels/info.cont", "0 0 300 300\nRECT \"r\" 0 600 10 100\nEND\n");
    w.dir.Write("gui/containers/notes.txt", "not a template");
    ASSERT_TRUE(w.Start(false));
    EXPECT_NE(w.space->FindContainer("a"), nullptr);
    EXPECT_EQ(w.space->FindContainer("a.b"), nullptr);
    EXPECT_NE(w.space->FindContainer("upper"), nullptr);
    GUIContainer* info = w.space->FindContainer("Panels\\Info");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(w.space->containers.size(), 3u);
    // PreDefined keeps the position given before it and the template's size;
    // what follows the template name is the enclosing file's next block.
    std::unique_ptr<GUIWindow> win(w.Window("0 0 500 500\nCONTAINER \"copy\" 40 50 1 1\n PreDefined \"panels\\info\"\n"
                                            "RECT \"after\" 0 0 5 5\nEND\n"));
    ASSERT_EQ(win->count, 2);
    auto* copy = static_cast<GUIContainer*>(win->FindComponent("copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->s.x, 40.0f);
    EXPECT_EQ(copy->s.y, 50.0f);
    EXPECT_EQ(copy->s.width, 300);
    ASSERT_EQ(copy->children.size(), 1u);
    EXPECT_NE(copy->children[0], info->children[0]);
    EXPECT_NE(win->FindComponent("after"), nullptr);
}

TEST(GuiWindowFileDeathTest, BadBlocksAreInputErrorsWithFileAndLine) {
    struct Case {
        const char* text;
        const char* pattern;
    } cases[] = {
        {"0 0 100", "test.gui.*Unexpected end of file"},
        {"0 0 100 1.5\n", "Not an integer"},
        {"0 0 10 10\nWIDGET \"w\" 0 0 1 1\nEND\n", "Line: 2.*Invalid keyword"},
        {"0 0 10 10\nBUTTON \"b\" 0 0 1 1\n State 2 #1 \"x\"\nEND\n", "Line: 3.*Invalid BUTTON state"},
        {"0 0 10 10\nRECT \"r\" 0 0 1 1\n Colour #3\nEND\n", "Line: 3.*Invalid RECT keyword"},
        {"0 0 10 10\nRECT 5 0 0 1 1\nEND\n", "Not a string"},
        {"0 0 10 10\nRECT \"r\" 0 0 1 1\n Color #100\nEND\n", "Invalid color index"},
        {"0 0 10 10\nCONTAINER \"c\" 0 0 1 1\n PreDefined \"nowhere\"\n", "Line: 3.*Unknown container template"},
        {"0 0 10 10\nCONTAINER \"c\" 0 0 1 1\n GADGET \"x\" 0 0 1 1\nEND\nEND\n", "Line: 3.*Invalid keyword"},
        {"0 0 10 10\nSTATUS \"s\" 0 0 1 1\n Texture \"..\\..\\etc\\passwd\"\nEND\n", "Invalid texture name"},
        {"0 0 10 10\nLINE \"l\" 0 0 1 1\n Texture \"/etc/passwd\"\nEND\n", "Invalid texture name"},
        {"0 0 10 10\nSTATUS \"s\" 0 0 1 1\n Texture \"C:\\windows\\x\"\nEND\n", "Invalid texture name"},
        {"0 0 10 10\nSTATUS \"s\" 0 0 1 1\n Texture \"fx\\..\"\nEND\n", "Invalid texture name"},
        {"0 0 10 10\nSLIDER \"s\" 0 0 1 1\n Resolution 1\nEND\n", "Invalid slider resolution"},
        {"0 0 10 10\nRECT \"r\" 0 0 1 1\n KeyFrame 0 Scale 1 1 Wobble 3 END\nEND\n", "Invalid keyword"},
        {"0 0 10 10\nRECT \"r\" 0 0 1 1\n"
         " KeyFrame 0 END KeyFrame 1 END KeyFrame 2 END KeyFrame 3 END\n"
         " KeyFrame 4 END KeyFrame 5 END KeyFrame 6 END KeyFrame 7 END\n"
         " KeyFrame 8 END\nEND\n",
         "Line: 5.*Not an identifier"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(LoadWindowFrom(c.text), ::testing::ExitedWithCode(3), c.pattern) << c.text;
}

// A window file or template nested far deeper than the interface's files
// (damaged, or made to crash the game) is refused with the input-error box
// at the first component too many instead of being read until the stack
// runs out.
TEST(GuiWindowFileDeathTest, ComponentsNestedTooDeeplyAreRefused) {
    // The header takes the first line, so the component on the line after
    // kMaxComponentNesting more is the first one too many.
    const std::string where = "Line: " + std::to_string(kMaxComponentNesting + 2) + "\n";
    const std::string deep = NestedContainers(20000);
    EXPECT_EXIT(LoadWindowFrom(deep), ::testing::ExitedWithCode(3),
                "test.gui\n" + where + ".*Description: Components nested too deeply");
    EXPECT_EXIT(LoadWindowFrom("0 0 10 10\n", deep), ::testing::ExitedWithCode(3),
                "box.cont\n" + where + ".*Description: Components nested too deeply");
    // A template's copy brings its levels along: a template of 201 levels
    // (its own and 200 containers) placed 100 deep makes 300.
    EXPECT_EXIT(LoadWindowFrom(PreDefinedAt(100), NestedContainers(200)), ::testing::ExitedWithCode(3),
                "test.gui\nLine: 102\n\n PreDefined >>>\"box\"<<<.*Description: Components nested too deeply");
}

// A nesting up to the limit is read whole, also right after a refused one
// whose error left by throwing (the fuzz targets' way).
TEST(GuiWindowFile, ANestingUpToTheLimitIsRead) {
    GuiWorld w;
    ASSERT_TRUE(w.Start(false));
    SetInputErrorHook(ThrowInputError);
    EXPECT_THROW(delete w.Window(NestedContainers(20000)), InputErrorThrown);
    SetInputErrorHook(nullptr);
    for (int depth : {50, kMaxComponentNesting}) {
        std::unique_ptr<GUIWindow> win(w.Window(NestedContainers(depth)));
        ASSERT_NE(win, nullptr);
        ASSERT_EQ(win->count, 1);
        GUIComponent* inner = win->FindComponentDeep(("c" + std::to_string(depth)).c_str());
        ASSERT_NE(inner, nullptr) << depth;
        int levels = 1;
        for (GUIComponent* c = inner; c->parent; c = c->parent) ++levels;
        EXPECT_EQ(levels, depth);
    }
}

// A template's copy whose levels reach the limit and no further is placed.
TEST(GuiTemplates, ACopyUpToTheNestingLimitIsPlaced) {
    GuiWorld w;
    w.dir.Write("gui/containers/box.cont", NestedContainers(200));
    ASSERT_TRUE(w.Start(false));
    const int depth = kMaxComponentNesting - 200;  // its own level and 200 more reach the limit
    std::unique_ptr<GUIWindow> win(w.Window(PreDefinedAt(depth)));
    ASSERT_NE(win, nullptr);
    GUIComponent* inner = win->FindComponentDeep("c200");
    ASSERT_NE(inner, nullptr);
    int levels = 1;
    for (GUIComponent* c = inner; c->parent; c = c->parent) ++levels;
    EXPECT_EQ(levels, kMaxComponentNesting);
}
