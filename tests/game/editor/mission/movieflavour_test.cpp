// The mission editor's movie flavour over a movie recorded from a small
// battle: camera editor objects for the movie's cameras (eye and looked
// point), the selection handed to the movie editor as camera ends, "Add
// Camera" binding and selecting the new camera, dragging a camera end
// keying it, and an edited movie that goes while its objects remain.
#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/render/dspace.h"
#include "game/editor/mission/editorwindows.h"
#include "game/editor/mission/gimissioneditor.h"
#include "game/editor/mission/movieflavour.h"
#include "game/editor/movie/movieeditor.h"
#include "support/tempdir.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/scenefixture.h"
#include "platform/window/messages.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace {

bool Near(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) < 0.01f && std::fabs(a.y - b.y) < 0.01f && std::fabs(a.z - b.z) < 0.01f;
}

class MovieFlavourTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        MissionWithAsteroids(false);
        const std::string path = (tmp_.Path() / "battle.emv").string();
        ShipAt(1, 1, "Mover", Vector3(0, 0, 0));
        Build();
        {
            TMovie rec;
            ASSERT_TRUE(rec.StartRecording(path.c_str(), scene_.get()));
            for (int f = 0; f < 10; ++f) {
                // A second ship comes at frame 5 and goes after frame 7.
                if (f == 5) ASSERT_NE(scene_->Ship_Create(1, 0, 1, "Late", 0), nullptr);
                if (f == 8) scene_->DeleteShip(scene_->Ship_Find(static_cast<UShip*>(FindChild("Late")), true));
                rec.NextFrame();
                scene_->Process(1.0f / 30.0f);
                rec.RecordFrame();
            }
            rec.Stop();
        }
        // The battle of an edited movie has none of the location's own
        // ships: the movie brings them.
        while (scene_->Ships.First) scene_->DeleteShip(scene_->Ships.First);
        location_->DeleteChildren();
        auto movie = std::make_unique<TMovie>();
        ASSERT_TRUE(movie->OpenForPlayback(path.c_str()));
        // Cameras 1 and 3 (a gap the numbering keeps).
        for (int number : {3, 1}) {
            auto t = std::make_unique<TMovieTrack>(movie.get());
            t->Value = number;
            t->SetKey(0, Vector3(float(number) * 100, 0, -500), Vector3(0, 0, float(number)), 0, 1.2f, 0,
                      Vector3(0, 0, 0), true);
            movie->Tracks.push_back(std::move(t));
        }
        MovieFlavour::Adopt(std::move(movie));
        editor_.scene = scene_.get();
        MovieFlavour::AddCameraObjects(&editor_);
        ASSERT_NE(MovieFlavour::Editor(), nullptr);
        // Frame 0 plays the movie's "Mover", listed after the cameras.
        ASSERT_NE(scene_->Ships.First, nullptr);
        ship_ = ShipObject("Mover");
        ASSERT_NE(ship_, nullptr);
    }
    void TearDown() override {
        MovieFlavour::Deactivate(&editor_);
        MovieFlavour::Drop();
        editor_.ClearSelection();
        while (!editor_.objects.empty()) editor_.FreeObject(editor_.objects.back());
        SceneFixture::TearDown();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (GMEObject* o : editor_.objects) names.push_back(o->GetListName());
        return names;
    }
    UEntity* FindChild(const char* name) const {
        for (UEntity* e = location_->children ? location_->children->first : nullptr; e; e = e->next)
            if (e->Name == name) return e;
        return nullptr;
    }
    GMEObject* ShipObject(const char* name) const {
        for (GMEObject* o : editor_.objects)
            if (o->kind == kMEShip && o->entity && o->entity->Name == name) return o;
        return nullptr;
    }
    GMEObject* Camera(int32_t number, bool looked) {
        for (GMEObject* o : editor_.objects)
            if (o->kind == kMECamera && MovieFlavour::CameraNumber(o->cameraTrack) == number &&
                (o->parent != nullptr) == looked)
                return o;
        return nullptr;
    }

    quarn::test::TempDir tmp_;
    GIMissionEditor editor_;
    GMEObject* ship_ = nullptr;
};

TEST_F(MovieFlavourTest, EveryCameraIsListedByNumberWithItsLookedPointBeforeTheShips) {
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "camera / 01");
    EXPECT_EQ(names[1], "  looked point");
    EXPECT_EQ(names[2], "camera / 03");
    EXPECT_EQ(names[3], "  looked point");
    // The ends stand where the camera's key puts them.
    EXPECT_TRUE(Near(Camera(3, false)->GetPosition(), Vector3(300, 0, -500)));
    EXPECT_TRUE(Near(Camera(3, true)->GetPosition(), Vector3(0, 0, 3)));
    // Either end shows the camera's interval and its evaluation.
    for (bool looked : {false, true}) {
        const std::string p = Camera(3, looked)->GetProperties();
        for (const char* text : {"interval / 00:00:00:00 - 00:00:00:00", "position / 300, 0, -500",
                                 "looking at / 0, 0, 3", "roll / 0", "vertical fov / 68.755"})
            EXPECT_NE(p.find(text), std::string::npos) << text << "\n" << p;
    }
    // Only looked points show their axes in the movie flavour.
    EXPECT_EQ(ship_->displayMask, kMEShowObject);
    EXPECT_EQ(Camera(3, false)->displayMask, kMEShowObject);
    EXPECT_EQ(Camera(3, true)->displayMask, kMEShowObject | kMEShowAxises);
}

TEST_F(MovieFlavourTest, ADeletedCameraTakesItsTrackOutOfTheMovie) {
    TMovie* movie = MovieFlavour::EditedMovie();
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->Tracks.size(), 2u);
    editor_.ClearSelection();
    Camera(1, true)->SetSelected(true);  // the looked point stands for its camera
    editor_.DeleteSelection();
    ASSERT_EQ(movie->Tracks.size(), 1u);
    EXPECT_EQ(movie->Tracks[0]->Value, 3);
    EXPECT_EQ(Camera(1, false), nullptr);
    // The other camera's objects still show their own track.
    ASSERT_NE(Camera(3, false), nullptr);
    ASSERT_NE(Camera(3, true), nullptr);
    EXPECT_TRUE(Near(Camera(3, false)->GetPosition(), Vector3(300, 0, -500)));
    EXPECT_EQ(Names()[0], "camera / 03");
}

TEST_F(MovieFlavourTest, TheSelectionReachesTheMovieEditorAsCameraEndsUpToTheFirstOtherObject) {
    movieed::GMovieEditor* e = MovieFlavour::Editor();
    struct Case {
        std::vector<std::pair<int, int>> picks;  // camera number (0: the ship), looked point
        int track;                               // the movie editor's selected track
    };
    const int track1 = Camera(1, false)->cameraTrack, track3 = Camera(3, false)->cameraTrack;
    const Case cases[] = {
        {{{3, 1}, {1, 0}}, track3},  // the first pick decides
        {{{1, 0}, {0, 0}, {3, 0}}, track1},
        {{{0, 0}, {3, 0}}, -1},  // a ship first: no camera
        {{}, -1},
    };
    for (const Case& c : cases) {
        editor_.ClearSelection();
        for (auto [number, looked] : c.picks) (number ? Camera(number, looked != 0) : ship_)->SetSelected(true);
        EXPECT_EQ(e->SelectedTrack(), c.track) << c.picks.size();
    }
}

TEST_F(MovieFlavourTest, AddCameraBindsANewCameraAndSelectsOnlyIt) {
    ship_->SetSelected(true);
    MovieFlavour::Command(&editor_, 1143);
    GMEObject* added = Camera(4, false);
    ASSERT_NE(added, nullptr);
    ASSERT_NE(Camera(4, true), nullptr);
    ASSERT_EQ(editor_.selection.size(), 1u);
    EXPECT_EQ(editor_.selection[0], added);
    EXPECT_TRUE(editor_.modified);
    EXPECT_EQ(Names().size(), 7u);
    // A camera without keys has nothing to show.
    EXPECT_NE(added->GetProperties().find("undefined"), std::string::npos);
}

TEST_F(MovieFlavourTest, DraggingALookedPointKeysOnlyThatEnd) {
    GMEObject* looked = Camera(1, true);
    looked->SetPosition(Vector3(50, 60, 70));
    EXPECT_TRUE(Near(looked->GetPosition(), Vector3(50, 60, 70)));
    EXPECT_TRUE(Near(Camera(1, false)->GetPosition(), Vector3(100, 0, -500)));
    EXPECT_TRUE(editor_.modified);
}

TEST_F(MovieFlavourTest, ASeekListsTheShipsTheMoviePlaysAtThatFrame) {
    movieed::GMovieEditor* e = MovieFlavour::Editor();
    EXPECT_TRUE(scene_->MovieReplay);  // no rules nor race AI while the movie is edited
    Camera(1, false)->SetSelected(true);
    struct Case {
        float frame;
        std::vector<std::string> ships;  // the ship objects listed after the cameras
    };
    const Case cases[] = {
        {6, {"Late", "Mover"}},
        {9, {"Mover"}},  // "Late" left the movie
        {5, {"Late", "Mover"}},
        {0, {"Mover"}},
    };
    for (const Case& c : cases) {
        e->SetFrame(c.frame, true);
        std::vector<std::string> ships;
        for (GMEObject* o : editor_.objects) {
            if (o->kind == kMECamera) continue;
            ASSERT_NE(o->ship, nullptr);
            // Every listed ship is one the movie plays now.
            EXPECT_EQ(scene_->Ship_Find(static_cast<UShip*>(o->entity), true), o->ship) << c.frame;
            ships.push_back(o->entity->Name);
        }
        std::sort(ships.begin(), ships.end());
        EXPECT_EQ(ships, c.ships) << "frame " << c.frame;
        EXPECT_EQ(Names().size(), 4 + c.ships.size());
        // The selected camera stays selected through every seek.
        ASSERT_FALSE(editor_.selection.empty());
        EXPECT_EQ(editor_.selection[0], Camera(1, false));
    }
    // A selected ship that leaves the movie leaves the selection with it.
    e->SetFrame(6, true);
    ShipObject("Late")->SetSelected(true);
    e->SetFrame(9, true);
    ASSERT_EQ(editor_.selection.size(), 1u);
    EXPECT_EQ(ShipObject("Late"), nullptr);
    MovieFlavour::Deactivate(&editor_);
    EXPECT_FALSE(scene_->MovieReplay);
}

TEST_F(MovieFlavourTest, ACameraDrawsItsPathWhenSelectedAndItsLookedPointAViewPyramid) {
    movieed::GMovieEditor* e = MovieFlavour::Editor();
    editor_.ClearSelection();
    std::vector<MovieFlavour::OverlayLine> lines;
    struct Case {
        int selectedCamera;  // 0: none
        bool looked;         // the end drawn
        float frame;
        bool drawn;
        size_t lines;  // one key: its path is a cross of 3 lines; the pyramid 8
    };
    const Case cases[] = {
        {0, false, 0, true, 0}, {0, true, 0, true, 8},     // within the keys: drawn without the path
        {3, false, 0, true, 3}, {3, true, 0, true, 3 + 8},  // either end selected: both draw their paths
        {1, true, 0, true, 8},                              // another camera's selection
        {0, false, 5, false, 0}, {0, true, 5, false, 0},   // outside the keys and unselected: not drawn
        {3, false, 5, true, 3},
    };
    for (const Case& c : cases) {
        editor_.ClearSelection();
        if (c.selectedCamera) Camera(c.selectedCamera, c.looked && c.selectedCamera == 3)->SetSelected(true);
        e->SetFrame(c.frame, true);
        EXPECT_EQ(MovieFlavour::CameraOverlay(*Camera(3, c.looked), &lines), c.drawn)
            << c.selectedCamera << c.looked << c.frame;
        EXPECT_EQ(lines.size(), c.lines) << c.selectedCamera << c.looked << c.frame;
    }
    // The pyramid: four edges from the eye, and a rectangle centred on the
    // looked-at point whose height the field of view gives.
    e->SetFrame(0, true);
    editor_.ClearSelection();
    ASSERT_TRUE(MovieFlavour::CameraOverlay(*Camera(3, true), &lines));
    ASSERT_EQ(lines.size(), 8u);
    Vector3 centre(0, 0, 0);
    float top = -1e9f, bottom = 1e9f;
    for (size_t i = 0; i < 8; i += 2) {
        EXPECT_TRUE(Near(lines[i].From, Vector3(300, 0, -500)));
        centre = Vector3(centre.x + lines[i].To.x / 4, centre.y + lines[i].To.y / 4, centre.z + lines[i].To.z / 4);
        top = std::max(top, lines[i].To.y);
        bottom = std::min(bottom, lines[i].To.y);
        EXPECT_TRUE(Near(lines[i + 1].From, lines[i].To));  // the rectangle runs corner to corner
    }
    EXPECT_TRUE(Near(centre, Vector3(0, 0, 3)));
    const float distance = std::sqrt(300.0f * 300.0f + 503.0f * 503.0f);
    EXPECT_NEAR(top - bottom, 2 * distance * std::tan(0.6f), 0.5f);
    // Seen through the camera, no end is drawn.
    Camera(3, false)->SetSelected(true);
    e->SetCameraView(true);
    EXPECT_FALSE(MovieFlavour::CameraOverlay(*Camera(3, false), &lines));
    EXPECT_FALSE(MovieFlavour::CameraOverlay(*Camera(3, true), &lines));
}

// The "Mission Editor" window of the movie flavour carries the movie's
// buttons by their ids: "Save Movie" follows the modified flag and saves.
TEST_F(MovieFlavourTest, TheEditorWindowShowsTheMovieButtons) {
    editor_.windows = MissionEditorWindows::Create(&editor_);
    if (!editor_.windows) GTEST_SKIP() << "no Qt platform";
    editor_.windows->Show(true);
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "193") window = w;
    ASSERT_NE(window, nullptr);
    auto button = [&](int id) { return window->findChild<QPushButton*>(QString::number(id)); };
    for (int id : {1126, 1128, 1100}) {
        ASSERT_NE(button(id), nullptr) << id;
        EXPECT_TRUE(button(id)->isVisibleTo(window)) << id;
    }
    EXPECT_EQ(button(1126)->text(), "Save Movie");
    EXPECT_EQ(button(1128)->text(), "Edit Mission");
    Camera(1, true)->SetPosition(Vector3(5, 6, 7));  // keys the camera: modified
    ASSERT_TRUE(editor_.modified);
    EXPECT_TRUE(button(1126)->isEnabled());
    button(1126)->click();
    EXPECT_FALSE(editor_.modified);
    EXPECT_FALSE(button(1126)->isEnabled());
    // The saved camera reads back from the movie file.
    TMovie back;
    ASSERT_TRUE(back.OpenForPlayback(MovieFlavour::EditedMovie()->FileName.c_str()));
    ASSERT_EQ(back.Tracks.size(), 2u);
    // Without a movie the buttons are not shown.
    MovieFlavour::Deactivate(&editor_);
    MovieFlavour::Drop();
    editor_.windows->Show(true);
    for (int id : {1126, 1128, 1100}) EXPECT_FALSE(button(id)->isVisibleTo(window)) << id;
    editor_.windows.reset();
}

TEST_F(MovieFlavourTest, ObjectsOfADroppedMovieReadNothing) {
    GMEObject* eye = Camera(3, false);
    MovieFlavour::Drop();
    EXPECT_FALSE(MovieFlavour::Active());
    EXPECT_EQ(MovieFlavour::Editor(), nullptr);
    EXPECT_TRUE(Near(eye->GetPosition(), Vector3(0, 0, 0)));
    eye->SetPosition(Vector3(1, 2, 3));  // no movie: nothing is keyed, nothing breaks
    EXPECT_EQ(eye->GetListName(), "camera / 00");
}

// The editor's input on the movie's cameras. While the transport plays,
// Shift, I, S and R start nothing. Paused, R rolls the selected camera, S
// widens its view and I shakes it, and nothing of the camera moves as the
// mission editor's turn or radius would move it. With the camera view on,
// a drag steers the first selected camera: without a button it orbits its
// looked-at point, with the left it moves along its view, with the right
// it turns about its eye; Ctrl+arrows shift its background offset by a
// tenth in camera space.
TEST_F(MovieFlavourTest, TheEditorsInputSteersTheSelectedCamera) {
    DApplication app;
    DApplication* const saved = Game;
    Game = &app;
    editor_.activeEditor = true;
    GMEObject* eye = Camera(1, false);
    ASSERT_NE(eye, nullptr);
    editor_.ClearSelection();
    eye->SetSelected(true);
    movieed::GMovieEditor* e = MovieFlavour::Editor();
    TMovieTrack* t = MovieFlavour::CameraTrack(eye->cameraTrack);
    ASSERT_NE(t, nullptr);
    const float sx = editor_.Device && editor_.Device->ScaleX > 0 ? editor_.Device->ScaleX : 1;
    const float sy = editor_.Device && editor_.Device->ScaleY > 0 ? editor_.Device->ScaleY : 1;
    auto now = [&] {
        t->SetTime(e->CurrentFrame);
        return t;
    };
    auto key = [&](uint32_t message, uint32_t code) { return editor_.OnKey(message, code, 0); };
    auto move = [&](int buttons, float dx, float dy) {
        app.MouseButtons = buttons;
        app.PrevMouseX = 300, app.PrevMouseY = 200;
        app.MouseX = 300 + int(dx), app.MouseY = 200 + int(dy);
        EXPECT_TRUE(editor_.OnInput(WM_MOUSEMOVE, 0, 0));
    };
    auto distance = [&] { return VectorLength(VectorSub(now()->WorldPosition, now()->WorldTarget)); };

    e->SetPlaySpeed(1);
    for (uint32_t code : {KEYMOD_SHIFT | VK_SHIFT, uint32_t('I'), uint32_t('S'), uint32_t('R')})
        EXPECT_TRUE(key(WM_KEYDOWN, code));
    EXPECT_FALSE(editor_.dragging || editor_.rotating || editor_.scaling || editor_.intensity)
        << "a gesture started while the movie plays";
    for (uint32_t code : {uint32_t(VK_SHIFT), uint32_t('I'), uint32_t('S'), uint32_t('R')}) key(WM_KEYUP, code);
    e->SetPlaySpeed(0);

    const float pi = 3.14159265f;
    const Vector3 eye0 = now()->WorldPosition, target0 = now()->WorldTarget;
    const float roll0 = now()->Roll, fov0 = now()->Fov, shake0 = now()->Extra;
    key(WM_KEYDOWN, 'R');
    move(0, 0, 100);
    key(WM_KEYUP, 'R');
    EXPECT_NEAR(now()->Roll, roll0 + 2 * pi / 1000 * 100 / sy, 1e-4f);
    key(WM_KEYDOWN, 'S');
    move(0, 60, 0);
    key(WM_KEYUP, 'S');
    EXPECT_NEAR(now()->Fov, fov0 * std::exp(60.0f / 300), 1e-4f);
    key(WM_KEYDOWN, 'I');
    move(0, 400, 0);
    key(WM_KEYUP, 'I');
    EXPECT_NEAR(now()->Extra, shake0 + 400.0f / 2000, 1e-4f);
    EXPECT_TRUE(Near(now()->WorldPosition, eye0)) << "the eye moved";
    EXPECT_TRUE(Near(now()->WorldTarget, target0)) << "the looked-at point moved";

    e->SetCameraView(true);
    key(WM_KEYDOWN, KEYMOD_SHIFT | VK_SHIFT);
    ASSERT_TRUE(editor_.dragging);
    const float d0 = distance();
    move(0, 50, 0);  // orbit: the eye goes round at the same distance
    EXPECT_NEAR(distance(), d0, 0.05f);
    EXPECT_FALSE(Near(now()->WorldPosition, eye0));
    EXPECT_TRUE(Near(now()->WorldTarget, target0));
    const Vector3 eye1 = now()->WorldPosition;
    move(1, 0, -100);  // the left button: 100 reference pixels towards the looked-at point
    EXPECT_NEAR(distance(), d0 - 100 / sy, 0.05f);
    const Vector3 eye2 = now()->WorldPosition;
    EXPECT_FALSE(Near(eye2, eye1));
    move(2, 50 * sx, 0);  // the right button: the view turns about the eye
    EXPECT_TRUE(Near(now()->WorldPosition, eye2));
    EXPECT_FALSE(Near(now()->WorldTarget, target0));
    EXPECT_NEAR(distance(), d0 - 100 / sy, 0.05f);
    key(WM_KEYUP, VK_SHIFT);
    EXPECT_FALSE(editor_.dragging);

    struct Arrow {
        uint32_t vk;
        Vector3 camera;  // the step in camera space
    } arrows[] = {{VK_LEFT, {-0.1f, 0, 0}}, {VK_UP, {0, 0, 0.1f}}, {VK_RIGHT, {0.1f, 0, 0}}, {VK_DOWN, {0, 0, -0.1f}}};
    for (const Arrow& a : arrows) {
        const Vector3 before = now()->ExtraVector;
        const Vector3 want = TransformNormal(a.camera, InverseMatrix(now()->View));
        key(WM_KEYDOWN, KEYMOD_CTRL | a.vk);
        EXPECT_TRUE(Near(VectorSub(now()->ExtraVector, before), want)) << a.vk;
        EXPECT_NEAR(VectorLength(VectorSub(now()->ExtraVector, before)), 0.1f, 1e-4f) << a.vk;
    }
    // The camera view off: the arrows leave the camera alone.
    e->SetCameraView(false);
    const Vector3 before = now()->ExtraVector;
    key(WM_KEYDOWN, KEYMOD_CTRL | VK_LEFT);
    EXPECT_TRUE(Near(now()->ExtraVector, before));
    Game = saved;
}

}  // namespace
