// The game's two text overlays at start-up: with the demo fonts the game
// makes them and runs; without "fonts\ocr" start-up ends as a broken
// installation (the assertion box, exit code 3).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithOverlays, AMissingOverlayFontEndsStartUp) {
    struct Case {
        bool removeFont;
        int exitCode;
        const char* logLine;
    } cases[] = {
        {false, 0, "text overlays: 1 font(s) each"},
        {true, 3, "Screen->AddFont(\"fonts\\\\ocr\")"},
    };
    for (const Case& c : cases) {
        quarn::test::TempDir tmp;
        const fs::path root = fs::path(tmp.Path()) / "game";
        MakeGameCopy(root);
        if (c.removeFont)
            for (const auto& e : fs::directory_iterator(root / "textures" / "fonts"))
                if (e.path().filename().string().rfind("ocr", 0) == 0) fs::remove(e.path());
        const int code = RunZerith(root, "wait 1\nkey ctrl+q\n");
        const std::string log = Slurp(root / "log" / "zerith.log");
        EXPECT_EQ(code, c.exitCode) << Slurp(root.parent_path() / "scene_stderr.txt");
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    }
}

}  // namespace
