// The mission editor's movie flavour over a movie recorded from a small
// battle: camera editor objects for the movie's cameras (eye and looked
// point), the selection handed to the movie editor as camera ends, "Add
// Camera" binding and selecting the new camera, dragging a camera end
// keying it, and an edited movie that goes while its objects remain.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/editor/mission/gimissioneditor.h"
#include "game/editor/mission/movieflavour.h"
#include "game/editor/movie/movieeditor.h"
#include "support/tempdir.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/scenefixture.h"
#include "tactics/ship/tship.h"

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
                rec.NextFrame();
                scene_->Process(1.0f / 30.0f);
                rec.RecordFrame();
            }
            rec.Stop();
        }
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
        ASSERT_NE(scene_->Ships.First, nullptr);
        ship_ = editor_.AddObject(scene_->Ships.First->uShip, 0);
        ASSERT_NE(ship_, nullptr);
        MovieFlavour::AddCameraObjects(&editor_);
        ASSERT_NE(MovieFlavour::Editor(), nullptr);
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

TEST_F(MovieFlavourTest, ObjectsOfADroppedMovieReadNothing) {
    GMEObject* eye = Camera(3, false);
    MovieFlavour::Drop();
    EXPECT_FALSE(MovieFlavour::Active());
    EXPECT_EQ(MovieFlavour::Editor(), nullptr);
    EXPECT_TRUE(Near(eye->GetPosition(), Vector3(0, 0, 0)));
    eye->SetPosition(Vector3(1, 2, 3));  // no movie: nothing is keyed, nothing breaks
    EXPECT_EQ(eye->GetListName(), "camera / 00");
}

}  // namespace
