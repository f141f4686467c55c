// Videos, briefings and movies in place of the world: the file names of a
// video with their fallbacks, names from scripts that cannot be files, the
// screen history around a video, the end events, and the console's word
// that opens the briefing editor on the main menu's mod mission; the fade
// that covers the cuts to and from a video or movie.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "basic/files/vdisk.h"
#include "game/worldview/dfadeoverlay.h"
#include "gl/readback.h"
#include "gl/spacehost.h"
#include "game/ginterface.h"
#include "game/neighbours.h"
#include "script/console/console.h"
#include "script/ruleset.h"
#include "universe/ustory.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

std::set<std::string>& Existing() {
    static std::set<std::string> files;
    return files;
}
bool Exists(const char* path) { return Existing().count(path) > 0; }

// The world view's fade (white, blend mode 6) takes the picture's light
// away: a cut at full intensity is a black frame, halfway keeps half, and no
// intensity brightens a pixel.
TEST(FadeOverlay, TheWorldViewsFadeDarkensThePictureToBlack) {
    constexpr int kW = 16, kH = 16;
    std::unique_ptr<quarn::test::GlContext> ctx;
    DSpaceHost host;
    if (!quarn::test::MakeSpaceHost(true, kW, kH, ctx, host)) GTEST_SKIP() << "no GL context";
    DSpace ds;
    ASSERT_TRUE(ds.Init(host, 0, kW, kH, DM_WINDOW, false));
    std::unique_ptr<DFadeOverlay> fade(DFadeOverlay::Create(&ds));
    fade->BlendMode = 6;
    GfxSurface* rb = nullptr;
    ASSERT_GE(ds.Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &rb), 0);
    const struct {
        float intensity;
        int grey;
    } cases[] = {{0, 0x80}, {0.5f, 0x40}, {1, 0}};
    for (const auto& c : cases) {
        ds.Device->Clear(GFXCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
        fade->Intensity = c.intensity;
        fade->Render();
        const std::vector<uint32_t> px = quarn::test::ReadBackBuffer(ds, rb, kW, kH);
        for (const uint32_t p : {px[0], px[size_t(kH / 2 * kW + kW / 2)], px.back()})
            for (int shift : {0, 8, 16}) EXPECT_NEAR(int(p >> shift & 255), c.grey, 2) << c.intensity;
    }
    rb->Release();
}

TEST(VideoFiles, FirstChoiceByLanguageElseTheFallback) {
    struct Case {
        const char* name;
        unsigned speech, text;
        bool subtitles;
        std::set<std::string> existing;
        const char* video;
        const char* subs;
    } cases[] = {
        {"08", 2, 0, false, {"quarn_02_08.dat"}, "quarn_02_08.dat", ""},
        {"08", 2, 0, false, {}, "quarn_08.dat", ""},
        {"08", 0, 0, false, {"quarn_02_08.dat"}, "quarn_08.dat", ""},
        {"08", 0, 3, true, {"universe\\texts\\movies\\03\\08.ini"}, "quarn_08.dat",
         "universe\\texts\\movies\\03\\08.ini"},
        // The fallback subtitle name is passed even when it is missing too.
        {"08", 0, 3, true, {}, "quarn_08.dat", "universe\\texts\\movies\\08.ini"},
        {"09", 1, 0, false, {"universe\\texts\\movies\\09.ini"}, "quarn_09.dat", ""},
    };
    for (const Case& c : cases) {
        Existing() = c.existing;
        VideoFiles f;
        ASSERT_TRUE(BuildVideoFiles(c.name, c.speech, c.text, c.subtitles, Exists, &f)) << c.name;
        EXPECT_EQ(f.Video, c.video) << c.name << " speech " << c.speech;
        EXPECT_EQ(f.Subtitles, c.subs) << c.name << " subtitles " << c.subtitles;
    }
}

TEST(VideoFiles, NamesThatCannotBeFilesAreRefused) {
    for (const char* bad : {"", "a/b", "a\\b", "..", "x..y", "/etc/passwd", "c:movie"}) {
        VideoFiles f;
        EXPECT_FALSE(BuildVideoFiles(bad, 0, 0, true, Exists, &f)) << bad;
        EXPECT_FALSE(IsSafeDataName(bad, kVideoNameBuffer)) << bad;
    }
    // A name that fits alone but not in the built file names (255 characters
    // at most).
    const std::string longName(246, 'v');
    VideoFiles f;
    EXPECT_TRUE(BuildVideoFiles(std::string(245 - 10, 'v').c_str(), 0, 0, false, Exists, &f));
    EXPECT_FALSE(BuildVideoFiles(longName.c_str(), 0, 0, false, Exists, &f));
    EXPECT_TRUE(IsSafeDataName("08", kVideoNameBuffer));
}

using Presentations = WorldViewTest;

TEST_F(Presentations, AMissingVideoFiresTheEndEventAndPlaysNothing) {
    for (const char* name : {"nosuchvideo", "../08", "/abs"}) {
        view->SetScreen(2, false);
        view->worldState = 9;
        view->PlayBink(name, nullptr, nullptr);
        EXPECT_EQ(view->bink, nullptr) << name;
        EXPECT_EQ(view->screenState, 2) << name;
        EXPECT_EQ(view->pendingWorldState, 0) << name;
        EXPECT_NE(LogText().find(std::string("video \"") + name + "\""), std::string::npos) << name;
    }
}
// The console's "startmodmission" opens the briefing editor on the name of
// the main menu's current mod mission: none without a list, a name that
// is no briefing opens nothing, the demo's "m001" opens the editor on a
// stopped briefing. The line goes on in every case.
TEST_F(Presentations, TheConsolesStartModMissionOpensTheBriefingEditorOnTheMenusEntry) {
    static const char* entry = nullptr;
    GShellNeighbours& n = ShellNeighbours();
    const GShellNeighbours saved = n;
    n.CurrentModMission = [] { return entry; };
    const struct {
        const char* entry;
        bool opens;
    } cases[] = {{nullptr, false}, {"", false}, {"nosuch", false}, {"m001", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry ? c.entry : "no list");
        entry = c.entry;
        Story().DifficultyLevel = 1;
        EXPECT_TRUE(ConsoleExecute("startmodmission difflevel 2"));
        EXPECT_EQ(Story().DifficultyLevel, 2) << "the line went on";
        EXPECT_EQ(view->briefingEditorOn, c.opens);
        GInterface* editor = GInterface::FindByName("BriefEditor");
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->Active, c.opens);
    }
    // The briefing of the entry is shown on the star map, stopped, without
    // its player's own mode.
    EXPECT_EQ(view->ScreenState(), 2);
    EXPECT_EQ(view->worldState, 40);
    EXPECT_FALSE(GInterface::FindByName("Brief")->Active);
    EXPECT_NE(LogText().find("briefing \"nosuch\" cannot be played"), std::string::npos);
    Story().DifficultyLevel = 1;
    n = saved;
}

// The demo's video 08 (made by the videogen tool into the game folder) on
// a disk of its own.
class Videos : public WorldViewTest {
protected:
    void SetUp() override {
        WorldViewTest::SetUp();
        const std::filesystem::path movie = std::filesystem::path(QUARN_GAME_DIR) / "quarn_08.dat";
        if (!std::filesystem::exists(movie)) GTEST_SKIP() << "no quarn_08.dat in the game folder";
        folder = tmp.Path() / "movies";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(movie, folder / "quarn_08.dat");
        movies.Init();
        movies.SetFolder(folder.string().c_str());
        savedDisk = VDisk;
        savedFolder = CVDisk::GetCurrentFolder();
        VDisk = &movies;
        CVDisk::SetCurrentFolder(folder.string().c_str());
        CVDisk::ForgetListings();
    }
    void TearDown() override {
        if (savedDisk) {
            VDisk = savedDisk;
            CVDisk::SetCurrentFolder(savedFolder.c_str());
        }
        WorldViewTest::TearDown();
    }
    std::filesystem::path folder;
    CVDisk movies;
    CVDisk* savedDisk = nullptr;
    std::string savedFolder;
};

TEST_F(Videos, AVideoFadesOutTheWorldAndGoesBackToTheScreenBeforeIt) {
    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    ASSERT_EQ(view->screenState, 2);
    const size_t history = view->history.size();
    view->PlayBink("08", nullptr, nullptr);
    ASSERT_NE(view->bink, nullptr) << LogText();
    EXPECT_EQ(view->screenState, 19);
    EXPECT_EQ(view->history.size(), history + 1);
    EXPECT_EQ(view->pendingWorldState, 51) << "the video starts when the world has faded out";
    EXPECT_EQ(view->worldState, 9);
    ASSERT_TRUE(RunUntil(51, 0.25f, 20));
    // Another video over the video screen pushes no second entry.
    view->PlayBink("08", nullptr, nullptr);
    EXPECT_EQ(view->history.size(), history + 1);
    view->StopBink(true);
    EXPECT_EQ(view->bink, nullptr);
    EXPECT_EQ(view->screenState, 2) << "one entry back";
    // The second video saved the video state itself: the world is left
    // empty rather than in the video state.
    EXPECT_EQ(view->worldState, 0);
    EXPECT_EQ(view->history.size(), history);
    // With nothing playing or pending, stopping does nothing.
    view->StopBink(true);
    EXPECT_EQ(view->screenState, 2);
    EXPECT_EQ(view->history.size(), history);
}

}  // namespace
}  // namespace wvtest
