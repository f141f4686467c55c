/*
 * Swaps the process-wide state that a star map reads (VDisk, the three GUI fonts, the system view,
 * the marker reader, the camera) for objects a test controls, and puts disk and fonts back
 * afterwards. A test calls Place to say where a marker projects, then Open to build the screen,
 * then Frames to let time pass, and reads the result with At or from the camera's call list. The
 * positions travel through one static map, which ReadFake looks up on behalf of the screen.
 * Because this state is global, two such tests must not run at once in one process.
 */
#pragma once
// Fixture of the star-map tests: a headless GL device of 1024 x 768 over the
// demo game folder (its fonts, star-map textures and texts), a universe with
// four races (0 the player's; relations 1 allied, 2 hostile, 3 neutral), a
// system view whose marker projection the test sets per location, a camera
// that records what the input asked of it, and the screen made active.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/starmap/gsstarmap.h"
#include "script/texts.h"
#include "universe/ulocation.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace smtest {

constexpr int kW = 1024, kH = 768;

// Orbit fills a, b and c with pitch, yaw and zoom; Roll fills a with its delta. The focus calls
// leave all three at 0.
struct CameraCall {
    std::string what;
    float a = 0, b = 0, c = 0;
};

// The location given to FocusLocation is dropped, so a test can tell that a focus was asked for
// but not on what.
class RecordingCamera : public GSSMCamera {
public:
    void Orbit(float, float pitch, float yaw, float zoom) override { calls.push_back({"orbit", pitch, yaw, zoom}); }
    void Roll(float, float delta) override { calls.push_back({"roll", delta}); }
    void FocusCentre(float) override { calls.push_back({"centre"}); }
    void FocusLocation(ULocation*, float) override { calls.push_back({"focus"}); }
    std::vector<CameraCall> calls;
};

// Where each location's marker projects (a location missing here has no
// marker projection: off screen).
inline std::map<const ULocation*, GSSMMarker>& Projections() {
    // The map outlives each test and is keyed by raw pointers, so SetUp empties it: a new location
    // could get the address of a deleted one and inherit its marker.
    static std::map<const ULocation*, GSSMMarker> p;
    return p;
}
inline GSSMMarker ReadFake(ULocation* l) {
    auto it = Projections().find(l);
    if (it != Projections().end()) return it->second;
    GSSMMarker m;
    m.Exists = true;
    return m;
}

class StarMapTest : public ::testing::Test {
protected:
    // GoogleTest runs TearDown even after a skip or a failed ASSERT here, so TearDown has to cope
    // with a half-finished set-up. A derived SetUp goes on after a skip unless it checks
    // IsSkipped.
    void SetUp() override {
        ASSERT_TRUE(disk_.Init());
        disk_.SetFolder(QUARN_GAME_DIR);
        savedDisk_ = VDisk;
        VDisk = &disk_;
        if (!gui_.Start(true, kW, kH)) GTEST_SKIP() << gui_.Error();
        std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "textures\\");
        fontTex_ = DTexture::GetTexture(&gui_.Space(), "fonts\\arial__1252");
        ASSERT_NE(fontTex_, nullptr);
        saved_[0] = GuiFontSmall, saved_[1] = GuiFontMedium, saved_[2] = GuiFontLarge;
        GuiFontSmall = CreateGuiFontFromTexture(fontTex_, 0.3928571f);
        GuiFontMedium = CreateGuiFontFromTexture(fontTex_, 0.5f);
        GuiFontLarge = CreateGuiFontFromTexture(fontTex_, 0.75f);
        LoadTextFolders(disk_, 0);
        universe_ = std::make_unique<UUniverse>();
        universe_->PlayersRace = 0;
        for (int r = 0; r < 4; ++r) universe_->Races[r].ID = r;
        universe_->Relations[0][1] = universe_->Relations[1][0] = 1;
        universe_->Relations[0][2] = universe_->Relations[2][0] = 2;
        system_ = Add<USystem>(universe_.get(), "Testsys");
        sun_ = Add<UCelestial>(system_, "Star");
        sun_->Type = kSun;
        SetSystemView(&view_);
        Projections().clear();
        GSStarMap::ReadMarker = ReadFake;
        GSStarMap::CameraOverride = &camera_;
        MouseDefs.Clear();
        MouseDef cursor;
        cursor.Texture = fontTex_;
        cursor.Width = 16, cursor.Height = 16;
        cursor.Color = 0;  // invisible: pictures are read under it
        MouseDefs.Add(cursor);
    }
    // The screen goes first, while the view, the universe and the device it was built on still
    // exist. The font texture is released before the device stops, and the disk is put back last.
    void TearDown() override {
        screen_.reset();
        guiScreen::ActiveScreen = nullptr;
        GSStarMap::CameraOverride = nullptr;
        SetSystemView(nullptr);
        universe_.reset();
        Story().ActEpisode = Story().ActMission = 0;
        Story().State = 0;
        // Null means SetUp ended before the fonts were replaced, so nothing was saved that could
        // be restored.
        if (fontTex_) {
            GuiFontSmall = saved_[0], GuiFontMedium = saved_[1], GuiFontLarge = saved_[2];
            fontTex_->Release();
        }
        MouseDefs.Clear();
        gui_.Stop();
        VDisk = savedDisk_;
    }

    template <class T>
    T* Add(UEntity* parent, const char* name) {
        T* e = new T;
        e->Init();
        e->Name = name;
        e->SetParent(parent, 0);
        return e;
    }
    ULocation* Station(UEntity* parent, const char* name, int race) {
        auto* s = Add<UStation>(parent, name);
        s->SetRace(race);
        s->SetDetectionLevel(4);
        return s;
    }
    // The box is square, and a second call for the same location replaces its marker.
    void Place(ULocation* l, float x, float y, bool onScreen = true, float box = 0) {
        GSSMMarker m;
        m.Exists = true, m.OnScreen = onScreen, m.X = x, m.Y = y, m.BoxW = box, m.BoxH = box;
        Projections()[l] = m;
    }
    // Markers for every location of the test system, then the screen.
    GSStarMap& Open() {
        view_.Show(system_);
        screen_ = std::make_unique<GSStarMap>(&gui_.Source());
        screen_->Show(false);
        screen_->SetCursor(0);
        return *screen_;
    }
    // Advances n * dt seconds in n steps: Frames(3, 0.1f) passes 0.3 s.
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) gui_.Frame(dt);
    }
    // The mask drops the top byte, so 0xff4285b1 compares as 0x4285b1.
    uint32_t At(int x, int y) { return gui_.Pixel(x, y) & 0xFFFFFFu; }

    CVDisk disk_;
    CVDisk* savedDisk_ = nullptr;
    quarn::test::GuiHarness gui_;
    DTexture* fontTex_ = nullptr;
    guiFont* saved_[3] = {};
    std::unique_ptr<UUniverse> universe_;
    USystemView view_;
    USystem* system_ = nullptr;
    UCelestial* sun_ = nullptr;
    RecordingCamera camera_;
    std::unique_ptr<GSStarMap> screen_;
};

}  // namespace smtest
