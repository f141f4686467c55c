// Videos, briefings and movies in place of the world: the file names of a
// video with their fallbacks, names from scripts that cannot be files, the
// screen history around a video, and the end events.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/ruleset.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

std::set<std::string>& Existing() {
    static std::set<std::string> files;
    return files;
}
bool Exists(const char* path) { return Existing().count(path) > 0; }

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
}  // namespace
}  // namespace wvtest
