// The demo's briefing boxes where a player sees them: each box of each
// briefing file of the demo game folder, laid out as the device maps the
// 1024 x 768 reference frame onto the screen (with the field of view that
// rendering.ini gives the display's aspect), at every display size the
// options screen offers. Every box lies on the screen, and a box with a
// title starts below the star map's date and system header, which is drawn
// in screen pixels over the top-left corner while the briefing plays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "basic/render/dspace.h"
#include "engine/effects/defxbase.h"
#include "screens/options/optionsmodel.h"
#include "support/texreader.h"

namespace {

namespace fs = std::filesystem;

struct DemoBox {
    std::string file;
    float pos[2] = {}, to[2] = {};
    bool titled = false;
};

std::vector<DemoBox> DemoBoxes() {
    std::vector<DemoBox> boxes;
    for (const auto& e : fs::directory_iterator(fs::path(QUARN_GAME_DIR) / "universe" / "story" / "briefings")) {
        if (e.path().extension() != ".brief") continue;
        std::ifstream in(e.path());
        std::string line;
        bool inBox = false;
        DemoBox box;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string word;
            if (!(words >> word)) continue;
            if (word == "BOX") {
                inBox = true;
                box = DemoBox{e.path().filename().string()};
            } else if (inBox && word == "END") {
                boxes.push_back(box);
                inBox = false;
            } else if (inBox && word == "Pos") {
                words >> box.pos[0] >> box.pos[1];
            } else if (inBox && word == "To") {
                words >> box.to[0] >> box.to[1];
            } else if (inBox && word == "Title") {
                box.titled = true;
            }
        }
    }
    return boxes;
}

// The five field-of-view angles (degrees) of rendering.ini's "FOV" line.
std::vector<float> DemoFovs() {
    std::ifstream in(fs::path(QUARN_GAME_DIR) / "universe" / "engine" / "rendering.ini");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "FOV") continue;
        std::vector<float> v(kFovClasses);
        for (float& f : v) words >> f;
        return v;
    }
    return {};
}

TEST(DemoBriefingBoxes, LieOnTheScreenAndClearTheStarMapHeaderAtEveryDisplaySize) {
    const std::vector<DemoBox> boxes = DemoBoxes();
    ASSERT_GE(boxes.size(), 8u);
    const std::vector<float> fovs = DemoFovs();
    ASSERT_EQ(fovs.size(), size_t(kFovClasses));
    TexInfo header;
    std::string why;
    std::ifstream tex(fs::path(QUARN_GAME_DIR) / "textures" / "Gui" / "StarMap" / "TopLeft.tex", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(tex)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(ReadTex(bytes, header, why)) << why;
    // The header stands at the top of the screen, as tall as its picture.
    const float headerBottom = float(header.height);
    ASSERT_GT(headerBottom, 16);
    for (int row = 1; row < DisplaySizeCount(); ++row) {
        const DisplaySizeRow& size = DisplaySizeTable[row];
        DSpace ds;
        ds.Width = int(size.Width);
        ds.Height = int(size.Height);
        ds.Aspect = float(size.Width) / float(size.Height);
        ds.Fov = fovs[size_t(FovClassForAspect(ds.Aspect))] * 3.14159265f / 180.0f;
        ds.UpdateScreenScale();
        for (const DemoBox& b : boxes) {
            const float x1 = b.pos[0] * ds.ScaleX + ds.OffsetX, y1 = b.pos[1] * ds.ScaleY + ds.OffsetY;
            const float x2 = b.to[0] * ds.ScaleX + ds.OffsetX, y2 = b.to[1] * ds.ScaleY + ds.OffsetY;
            const std::string where = b.file + " box at " + std::to_string(int(b.pos[0])) + " " +
                                      std::to_string(int(b.pos[1])) + " on " + std::to_string(ds.Width) + " x " +
                                      std::to_string(ds.Height) + ": " + std::to_string(int(x1)) + " " +
                                      std::to_string(int(y1)) + " .. " + std::to_string(int(x2)) + " " +
                                      std::to_string(int(y2));
            EXPECT_GE(x1, 0) << where;
            EXPECT_LE(x2, float(ds.Width)) << where;
            EXPECT_GE(y1, 0) << where;
            EXPECT_LE(y2, float(ds.Height)) << where;
            if (b.titled) EXPECT_GE(y1, headerBottom) << where << " (the header ends at " << headerBottom << ")";
        }
    }
}

}  // namespace
