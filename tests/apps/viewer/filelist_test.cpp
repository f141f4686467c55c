// The browser's file list: which files are listed, in which order, where
// the current entry is and what a full folder does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "filelist.h"
#include "support/tempdir.h"
#include "viewerlog.h"

namespace {

using quarn::test::TempDir;

// Fills temporary folders, scans them with BrowserFileList and checks the names, the current index
// and the dropped count; the last test prints into a ViewerLog and checks its stored lines. Scan
// sets the index anew, so one list can serve several folders in turn. TheViewerLog() outlives a
// single test, so it is cleared before its lines are counted.
TEST(ViewerFileList, ListsViewableFilesByNameWithoutCompanions) {
    TempDir dir;
    for (const char* f : {"a.msh", "B.lwo", "c.tex", "a__bump.tga", "planet.tga", "planet__night.tga",
                          "hull__lum.tga", "hull__spec.tga", "notes.txt", "scene.LWS"})
        dir.Write(f, "x");
    std::filesystem::create_directories(dir.Path() / "folder.msh");
    BrowserFileList list;
    list.Scan(dir.Path().string() + "/", "PLANET.TGA");
    // Sorting ignores case: B.lwo stands between a.msh and c.tex, where byte order would put it
    // first. The folder named folder.msh is left out despite its ending.
    const std::vector<std::string> expected{"a.msh", "B.lwo", "c.tex", "planet.tga", "scene.LWS"};
    EXPECT_EQ(list.Names(), expected);
    EXPECT_EQ(list.index, 3);  // the current name matches without regard to case
    // A name that is not in the folder falls back to entry 0; this call also leaves out the
    // trailing slash.
    list.Scan(dir.Path().string(), "gone.msh");
    EXPECT_EQ(list.index, 0);
}

TEST(ViewerFileList, EmptyOrMissingFolderSelectsNothing) {
    TempDir dir;
    dir.Write("readme.txt", "x");
    BrowserFileList list;
    for (const std::string& folder : {dir.Path().string(), dir.Path().string() + "/missing"}) {
        list.Scan(folder, "");
        EXPECT_EQ(list.Count(), 0) << folder;
        EXPECT_EQ(list.index, -1) << folder;
    }
}

TEST(ViewerFileList, AFullFolderListsTheFirstFilesAndSaysSo) {
    TempDir dir;
    for (size_t i = 0; i < kBrowserMaxFiles + 3; ++i) {
        char name[32];
        // Zero padding makes name order equal number order, so with 5003 files the cut falls after
        // m04999 and drops m05000 to m05002.
        std::snprintf(name, sizeof name, "m%05zu.msh", i);
        std::ofstream(dir.Path() / name) << "x";
    }
    TheViewerLog().Clear();
    BrowserFileList list;
    list.Scan(dir.Path().string(), "m05002.msh");
    ASSERT_EQ(size_t(list.Count()), kBrowserMaxFiles);
    EXPECT_EQ(list.Names().back(), "m04999.msh");
    EXPECT_EQ(list.dropped, 3u);
    EXPECT_EQ(list.index, 0);  // the current file is not in the list
    ASSERT_EQ(TheViewerLog().Lines().size(), 1u);
    EXPECT_NE(TheViewerLog().Lines()[0].text.find("3 more viewable files"), std::string::npos);
}

TEST(ViewerLog, LinesAreIndentedExpandedCappedAndBlankLinesPend) {
    ViewerLog log;
    log.SetPendingBlank();
    log.SetPendingBlank();
    log.PrintText(kLogPlain, 1, "a\tb");
    // A negative indent counts as none.
    log.PrintText(kLogError, -3, "***** x");
    ASSERT_EQ(log.Lines().size(), 3u);  // one blank line however often it was asked for
    EXPECT_EQ(log.Lines()[0].text, "");
    EXPECT_EQ(log.Lines()[1].text, std::string(8, ' ') + "a" + std::string(8, ' ') + "b");
    EXPECT_EQ(log.Lines()[2].text, "***** x");
    EXPECT_FALSE(log.Lines()[2].bold);
    log.PrintText(kLogHeader, 0, ">>>>> f");
    EXPECT_TRUE(log.Lines().back().bold);
    log.PrintText(kLogPlain, 0, std::string(20000, 'x'));
    EXPECT_EQ(log.Lines().back().text.size(), kLogMaxLineText);
    for (int i = 0; i < kLogMaxLines + 5; ++i) log.PrintText(kLogPlain, 0, std::to_string(i));
    ASSERT_EQ(log.Lines().size(), size_t(kLogMaxLines));
    EXPECT_EQ(log.Lines().front().text, "5");  // the oldest lines went first
}

}  // namespace
