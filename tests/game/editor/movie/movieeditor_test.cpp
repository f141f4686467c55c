// The movie editor over a movie recorded from a demo battle: the transport
// clamps and plays, camera keys and paths, the field of view and links,
// saving the tracks, and a batch run that renders numbered frames under its
// entry's folder and records a 44100 Hz stereo WAVE.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/files/vdisk.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "engine/effects/defxbase.h"
#include "game/editor/movie/movieeditor.h"
#include "game/editor/movie/moviewindows.h"
#include "support/gl/fillrect.h"
#include "support/gl/glcontext.h"
#include "support/gl/testapp.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/scenefixture.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace {

using namespace movieed;

// The editor mode as the movie editor sees it: a selection of camera ends
// and a second object, and what the editor asked of it.
struct Host : GMovieEditorHost {
    std::vector<SelectedEnd> ends;
    bool hasSecond = false;
    Vector3 second{0, 0, 0};
    uint32_t secondShip = 0;
    Vector3 eye{0, 0, 0}, centre{0, 0, 0};
    float roll = 0;
    bool cameraView = false;
    int modified = 0, resyncs = 0, gestureEnds = 0;
    std::vector<uint32_t> updates;
    std::vector<SelectedEnd> SelectedCameraEnds() const override { return ends; }
    bool SecondSelected(Vector3* p, uint32_t* ship) const override {
        if (!hasSecond) return false;
        *p = second;
        *ship = secondShip;
        return true;
    }
    void SelectOnlyCamera(int track) override { ends = {{track, CameraEnd::Eye}}; }
    void SetCameraView(bool on) override { cameraView = on; }
    void ResyncObjects() override { ++resyncs; }
    void SetModified() override { ++modified; }
    void UpdateDialogs(uint32_t bits) override { updates.push_back(bits); }
    void EndGestures() override { ++gestureEnds; }
    bool BattleCamera(Vector3* e, Vector3* c, float* r) const override {
        *e = eye;
        *c = centre;
        *r = roll;
        return true;
    }
};

bool Near(const Vector3& a, const Vector3& b, float tolerance = 0.01f) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
uint32_t Get32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class MovieEditorTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        MissionWithAsteroids(false);
        stage_ = new ULocation;
        stage_->Init();
        stage_->SetName("Stage");
        stage_->SetParent(universe_.get(), 0);
        path_ = (dir_.Path() / "battle.emv").string();
        Record(kFrames);
        editor_.OutputRoot = (dir_.Path() / "movies").string();
    }
    void TearDown() override {
        editor_.Deactivate();
        movie_.reset();
        SceneFixture::TearDown();
    }

    static constexpr int kFrames = 40;

    // Records frames of two ships; "Mover" flies along +x 10 units a frame.
    void Record(int frames) {
        ShipAt(1, 1, "Mover", Vector3(0, 0, 0));
        ShipAt(2, 2, "Other", Vector3(500, 0, 0));
        Build();
        TMovie rec;
        ASSERT_TRUE(rec.StartRecording(path_.c_str(), scene_.get()));
        for (int f = 0; f < frames; ++f) {
            rec.NextFrame();
            for (TShip* s = scene_->Ships.First; s; s = s->Next)
                if (s->uShip->Name == "Mover") s->SetTransform(Vector3(10.0f * f, 0, 0), Vector3(0, 0.05f * f, 0));
            scene_->Process(1.0f / 30.0f);
            rec.RecordFrame();
        }
        rec.Stop();
        scene_.reset();
    }
    // Opens the movie on an empty stage and activates the editor on it.
    void Open() {
        Build({stage_});
        movie_ = std::make_unique<TMovie>();
        ASSERT_TRUE(movie_->OpenForPlayback(path_.c_str()));
        movie_->SetScene(scene_.get());
        ASSERT_TRUE(editor_.Activate(movie_.get()));
    }
    TMovObj* Played(const char* name) {
        for (TMovObj* o : movie_->Objects)
            if (o->Ship && o->Ship->uShip->Name == name) return o;
        return nullptr;
    }
    // A camera with a key at the current frame; selected by its eye.
    int KeyedCamera(const Vector3& eye, const Vector3& target) {
        EXPECT_TRUE(editor_.AddCamera());
        const int t = int(movie_->Tracks.size()) - 1;
        host_.ends = {{t, CameraEnd::Eye}};
        editor_.MoveCameraEnd({t, CameraEnd::Eye}, eye);
        editor_.MoveCameraEnd({t, CameraEnd::Target}, target);
        return t;
    }

    ULocation* stage_ = nullptr;
    std::string path_;
    std::unique_ptr<TMovie> movie_;
    Host host_;
    GMovieEditor editor_{&host_};
};

TEST_F(MovieEditorTest, TransportButtonsClampToTheMovieAndPlaySpeedsAdvance) {
    Open();
    const int last = kFrames - 1;
    struct Step {
        int id;
        int value;
        float frame;  // the current frame after it
    };
    const std::vector<Step> steps = {
        {1133, 0, 0}, {1139, 0, 0},            // "|<<" then "<-" stays at 0
        {1140, 0, 1}, {1142, 0, 31},           // "->", "->>"
        {1142, 0, float(last)},                // clamped at the end
        {1138, 0, float(last)}, {1140, 0, float(last)},  // ">>|" then "->"
        {1141, 0, float(last - 30)}, {1141, 0, 0},       // "<<-" twice
        {1130, 17, 17},                        // the trackbar dragged
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(editor_.Command(kTransportDialog, s.id, s.value)) << s.id;
        EXPECT_EQ(editor_.CurrentFrame, s.frame) << s.id;
        EXPECT_EQ(movie_->CurrentFrame, int32_t(s.frame)) << s.id;
    }
    // A dragged trackbar is not moved by the frame it shows; buttons move it.
    EXPECT_EQ(editor_.TrackbarFrame, 0);
    EXPECT_EQ(editor_.TimeLabel, "00:00:00:17");
    editor_.Command(kTransportDialog, 1140);
    EXPECT_EQ(editor_.TrackbarFrame, 18);

    // ">" plays 30 frames a second, ">>" ten times that, "<" backwards; a
    // running speed reaching the end pauses.
    struct Play {
        int id;
        float dt;
        float frame;
        int speedAfter;
    } plays[] = {
        {1134, 0.1f, 21, 1}, {1132, 0.01f, 24, 2}, {1136, 0.2f, 18, -1},
        {1135, 1.0f, 0, 0},  {1134, 5.0f, float(last), 0},
    };
    for (const Play& p : plays) {
        editor_.Command(kTransportDialog, p.id);
        editor_.Frame(p.dt);
        EXPECT_NEAR(editor_.CurrentFrame, p.frame, 1e-3f) << p.id;
        EXPECT_EQ(editor_.PlaySpeed, p.speedAfter) << p.id;
    }
    // Pausing on a fraction shows the whole frame.
    editor_.SetFrame(10, true);
    editor_.Command(kTransportDialog, 1134);
    editor_.Frame(0.05f);
    editor_.Command(kTransportDialog, 1137);
    editor_.Frame(0.05f);
    EXPECT_EQ(editor_.CurrentFrame, 11.0f);
    EXPECT_GT(host_.gestureEnds, 0);
    // Without a movie the windows do nothing.
    editor_.Deactivate();
    EXPECT_FALSE(editor_.Command(kTransportDialog, 1140));
}

TEST_F(MovieEditorTest, CameraKeysPathsAndKeyList) {
    Open();
    editor_.SetFrame(5, true);
    EXPECT_TRUE(editor_.AddCamera());
    EXPECT_TRUE(editor_.AddCamera());
    ASSERT_EQ(movie_->Tracks.size(), 2u);
    EXPECT_EQ(movie_->Tracks[0]->Value, 1);
    EXPECT_EQ(movie_->Tracks[1]->Value, 2);
    EXPECT_EQ(movie_->Tracks[1]->FirstKeyTime, -1);
    EXPECT_EQ(host_.updates.back(), kUpdateAll);
    // The new camera is selected alone; it has no path.
    ASSERT_EQ(host_.ends.size(), 1u);
    EXPECT_EQ(host_.ends[0].Track, 1);
    EXPECT_TRUE(editor_.PathLines(1, CameraEnd::Eye).empty());

    // One key: a cross of half-size 30 about the eye.
    const Vector3 eye{100, 200, 300};
    editor_.MoveCameraEnd({1, CameraEnd::Eye}, eye);
    EXPECT_EQ(movie_->Tracks[1]->FirstKeyTime, 5);
    EXPECT_EQ(movie_->Tracks[1]->LastKeyTime, 5);
    const std::vector<PathLine> cross = editor_.PathLines(1, CameraEnd::Eye);
    ASSERT_EQ(cross.size(), 3u);
    for (int axis = 0; axis < 3; ++axis) {
        const PathLine& l = cross[size_t(axis)];
        EXPECT_TRUE(Near(VectorScale(VectorAdd(l.From, l.To), 0.5f), eye));
        EXPECT_NEAR(VectorLength(VectorSub(l.To, l.From)), 2 * kCrossHalfSize, 1e-3f);
        const float along[3] = {l.To.x - l.From.x, l.To.y - l.From.y, l.To.z - l.From.z};
        EXPECT_NEAR(along[axis], 2 * kCrossHalfSize, 1e-3f);
    }

    // A second key: a cross on each key frame, the path between them
    // sampled at frame 15 (the last).
    editor_.SetFrame(15, true);
    const Vector3 end{1100, 200, 300};
    editor_.MoveCameraEnd({1, CameraEnd::Eye}, end);
    const std::vector<PathLine> path = editor_.PathLines(1, CameraEnd::Eye);
    ASSERT_EQ(path.size(), 7u);
    auto isCross = [](const PathLine& l, const Vector3& at, float half) {
        return Near(VectorScale(VectorAdd(l.From, l.To), 0.5f), at) &&
               std::fabs(VectorLength(VectorSub(l.To, l.From)) - 2 * half) < 1e-3f;
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(isCross(path[size_t(i)], eye, kCrossHalfSize)) << i;
        EXPECT_TRUE(isCross(path[size_t(4 + i)], end, kCrossHalfSize)) << i;
    }
    EXPECT_TRUE(Near(path[3].From, eye));
    EXPECT_TRUE(Near(path[3].To, end));
    EXPECT_EQ(editor_.KeyLines(1), (std::vector<std::string>{"#00 / 00:00:00:05", "#01 / 00:00:00:15"}));
    EXPECT_EQ(host_.updates.back(), kUpdateCamera);

    // Shape parameters: a selected key shows and takes them (x 100).
    editor_.Command(kCameraPathDialog, 1134, 1);
    EXPECT_TRUE(editor_.KeyTrackbarsEnabled);
    const int modifiedBefore = host_.modified;
    editor_.Command(kCameraPathDialog, 1131, 50);
    editor_.Command(kCameraPathDialog, 1132, -250);
    EXPECT_EQ(editor_.KeyTrackbars[1], 50);
    EXPECT_EQ(editor_.KeyTrackbars[2], -100);
    const movie::TrackRecord rec = movie_->Tracks[1]->ToRecord();
    EXPECT_FLOAT_EQ(rec.Keys[1].Continuity, 0.5f);
    EXPECT_FLOAT_EQ(rec.Keys[1].Bias, -1.0f);
    EXPECT_FLOAT_EQ(rec.Keys[0].Continuity, 0.0f);
    EXPECT_EQ(host_.modified, modifiedBefore);
    // An existing key keeps its shape when its values change.
    editor_.MoveCameraEnd({1, CameraEnd::Eye}, Vector3{1200, 200, 300});
    EXPECT_FLOAT_EQ(movie_->Tracks[1]->ToRecord().Keys[1].Continuity, 0.5f);
    // "Go To" shows the key's frame.
    editor_.SetFrame(0, true);
    editor_.Command(kCameraPathDialog, 1135);
    EXPECT_EQ(editor_.CurrentFrame, 15);

    // Deleting both keys leaves the camera without keys or path.
    editor_.Command(kCameraPathDialog, 1136);
    EXPECT_FALSE(editor_.KeyTrackbarsEnabled);
    EXPECT_EQ(host_.updates.back(), kUpdateKeys);
    editor_.Command(kCameraPathDialog, 1134, 0);
    editor_.Command(kCameraPathDialog, 1136);
    EXPECT_EQ(movie_->Tracks[1]->KeyCount(), 0);
    EXPECT_EQ(movie_->Tracks[1]->FirstKeyTime, -1);
    EXPECT_TRUE(editor_.PathLines(1, CameraEnd::Eye).empty());
    EXPECT_TRUE(editor_.KeyLines(1).empty());
}


TEST_F(MovieEditorTest, ALongPathIsSampledEvery15FramesWithSmallCrossesEvery30) {
    Open();
    ASSERT_TRUE(editor_.AddCamera());
    const int track = int(movie_->Tracks.size()) - 1;
    const Vector3 from{0, 0, 0}, to{3900, 0, 0};
    editor_.SetFrame(0, true);
    editor_.MoveCameraEnd({track, CameraEnd::Eye}, from);
    editor_.SetFrame(39, true);
    editor_.MoveCameraEnd({track, CameraEnd::Eye}, to);
    const std::vector<PathLine> path = editor_.PathLines(track, CameraEnd::Eye);
    // Frame 0: key cross; 15: segment; 30: segment and small cross; 39 (the
    // last key): segment and key cross.
    ASSERT_EQ(path.size(), 12u);
    auto length = [](const PathLine& l) { return VectorLength(VectorSub(l.To, l.From)); };
    auto mid = [](const PathLine& l) { return VectorScale(VectorAdd(l.From, l.To), 0.5f); };
    for (int k : {0, 9}) EXPECT_NEAR(length(path[size_t(k)]), 2 * kCrossHalfSize, 1e-3f) << k;
    for (int k : {5, 6, 7}) EXPECT_NEAR(length(path[size_t(k)]), 2 * kSmallCrossHalfSize, 1e-3f) << k;
    // The segments (3, 4, 8) join: each starts where the one before ended.
    EXPECT_TRUE(Near(path[3].From, from));
    EXPECT_TRUE(Near(path[4].From, path[3].To));
    EXPECT_TRUE(Near(mid(path[5]), path[4].To));
    EXPECT_TRUE(Near(path[8].From, path[4].To));
    EXPECT_TRUE(Near(path[8].To, to));
    EXPECT_TRUE(Near(mid(path[9]), to));
}

TEST_F(MovieEditorTest, GesturesChangeOneQuantityWithinItsLimits) {
    Open();
    const int t = KeyedCamera(Vector3{0, 0, -1000}, Vector3{0, 0, 0});
    TMovieTrack* track = movie_->Tracks[size_t(t)].get();
    auto now = [&] {
        track->SetTime(editor_.CurrentFrame);
        return track;
    };
    // Field of view: scaled by exp(dx / 300), never past its limits.
    struct Fov {
        float dx;
        float want;
    } fovs[] = {
        {150, kViewFov * std::exp(0.5f)},
        {3000, kMaxFov},
        {-30000, kMinFov},
        {-3000, kMinFov},
        {3000, kMinFov * std::exp(10.0f)},
        {100000, kMaxFov},
    };
    // Start from the default field of view of an evaluated key.
    EXPECT_FLOAT_EQ(now()->Fov, 1.2217305f);
    for (const Fov& f : fovs) {
        editor_.ScaleFov(f.dx);
        EXPECT_NEAR(now()->Fov, f.want, f.want * 1e-4f) << f.dx;
        EXPECT_GE(now()->Fov, kMinFov);
        EXPECT_LE(now()->Fov, kMaxFov);
    }
    // Roll wraps into -pi .. pi; shake never goes below 0.
    const float pi = 3.14159265f;
    editor_.RollCameras(600, 1);  // 1.2 pi wraps to -0.8 pi
    EXPECT_NEAR(now()->Roll, -0.8f * pi, 1e-3f);
    editor_.RollCameras(-700, 1);  // -2.2 pi wraps to -0.2 pi
    EXPECT_NEAR(now()->Roll, -0.2f * pi, 1e-3f);
    editor_.RollCameras(600, 1);  // pi itself wraps to -pi
    EXPECT_NEAR(now()->Roll, -pi, 1e-3f);
    editor_.ChangeShake(1000);
    EXPECT_FLOAT_EQ(now()->Extra, 0.5f);
    editor_.ChangeShake(-5000);
    EXPECT_FLOAT_EQ(now()->Extra, 0.0f);
    // Orbit keeps the distance to the looked-at point; dolly moves along it.
    editor_.ScaleFov(-300000);
    editor_.ScaleFov(std::log(kViewFov / kMinFov) * 300);
    editor_.OrbitCamera(800, -400, 1, 1);
    EXPECT_NEAR(VectorLength(VectorSub(now()->WorldPosition, now()->WorldTarget)), 1000, 0.5f);
    EXPECT_FALSE(Near(now()->WorldPosition, Vector3{0, 0, -1000}, 1));
    editor_.DollyCamera(-250, 1);  // 250 units towards the looked-at point
    EXPECT_NEAR(VectorLength(VectorSub(now()->WorldPosition, now()->WorldTarget)), 750, 0.5f);
    // Turning keeps the eye.
    const Vector3 eyeBefore = now()->WorldPosition;
    editor_.TurnCamera(500, 0, 1, 1);
    EXPECT_TRUE(Near(now()->WorldPosition, eyeBefore));
    EXPECT_NEAR(VectorLength(VectorSub(now()->WorldPosition, now()->WorldTarget)), 750, 0.5f);
    // "Curr": the key takes the battle camera, the roll negated, 70 degrees,
    // no shake; the camera view goes on.
    host_.eye = {1, 2, 3};
    host_.centre = {4, 5, 600};
    host_.roll = 0.25f;
    editor_.Command(kCameraPathDialog, 1138);
    EXPECT_TRUE(Near(now()->WorldPosition, host_.eye));
    EXPECT_TRUE(Near(now()->WorldTarget, host_.centre));
    EXPECT_FLOAT_EQ(now()->Roll, -0.25f);
    EXPECT_FLOAT_EQ(now()->Fov, kViewFov);
    EXPECT_TRUE(host_.cameraView);
    // "Put To" moves the selected end to the second object.
    host_.hasSecond = true;
    host_.second = {-50, 60, 70};
    editor_.Command(kCameraPathDialog, 1141);
    EXPECT_TRUE(Near(now()->WorldPosition, host_.second));
    EXPECT_EQ(track->KeyCount(), 1);
}

TEST_F(MovieEditorTest, LinkedEyeFollowsTheShipByOffsetOrInItsFrame) {
    Open();
    editor_.SetFrame(10, true);
    TMovObj* mover = Played("Mover");
    ASSERT_NE(mover, nullptr);
    struct Case {
        int command;
        bool local;
    } cases[] = {{1139, false}, {1140, true}};
    for (const Case& c : cases) {
        editor_.SetFrame(10, true);
        const Matrix4 shipThen = mover->Ship->World;
        const Vector3 posThen = mover->Ship->WorldPos;
        const Vector3 eye{50, 20, -300};
        const int t = KeyedCamera(eye, Vector3{0, 0, 0});
        host_.hasSecond = true;
        host_.secondShip = mover->Id;
        editor_.Command(kCameraPathDialog, c.command);
        TMovieTrack* track = movie_->Tracks[size_t(t)].get();
        EXPECT_EQ(track->PositionAnchor, mover->Id);
        EXPECT_EQ(track->PositionLocal, c.local);
        // Linking keeps the path where it was.
        track->UpdateRange();
        EXPECT_TRUE(Near(track->WorldPosition, eye)) << c.command;
        // Later the ship has moved (and turned): the eye went with it.
        editor_.SetFrame(30, true);
        track->SetTime(30);
        const Matrix4 shipNow = mover->Ship->World;
        const Vector3 want = c.local ? TransformCoord(TransformCoord(eye, InverseMatrix(shipThen)), shipNow)
                                     : VectorAdd(eye, VectorSub(mover->Ship->WorldPos, posThen));
        EXPECT_TRUE(Near(track->WorldPosition, want, 0.1f)) << c.command;
    }
}

TEST_F(MovieEditorTest, SavedTracksReadBackAndSaveAsKeepsTheOriginal) {
    Open();
    KeyedCamera(Vector3{1, 2, 3}, Vector3{4, 5, 6});
    ASSERT_TRUE(editor_.Save());
    const std::string other = (dir_.Path() / "copy.emv").string();
    editor_.SetFrame(7, true);
    editor_.MoveCameraEnd({0, CameraEnd::Eye}, Vector3{9, 9, 9});
    ASSERT_TRUE(editor_.SaveAs(other.c_str()));
    struct Case {
        std::string file;
        size_t keys;
    } cases[] = {{path_, 1}, {other, 2}};
    for (const Case& c : cases) {
        TMovie back;
        ASSERT_TRUE(back.OpenForPlayback(c.file.c_str())) << c.file;
        ASSERT_EQ(back.Tracks.size(), 1u) << c.file;
        EXPECT_EQ(back.Tracks[0]->ToRecord().Keys.size(), c.keys) << c.file;
        EXPECT_EQ(back.FrameCount, kFrames);
    }
}

TEST_F(MovieEditorTest, BatchFilesThatCannotRunLeaveTheListOrSkipTheJob) {
    Open();
    KeyedCamera(Vector3{0, 0, -800}, Vector3{0, 0, 0});
    // A missing file: false, and the pending list stays as it was.
    editor_.Jobs.push_back(BatchJob{});
    EXPECT_FALSE(editor_.RunBatchFile((dir_.Path() / "missing.emb").string().c_str()));
    EXPECT_EQ(editor_.Jobs.size(), 1u);
    EXPECT_FALSE(editor_.Rendering);
    // No sound device to record from: the sound job is dropped and the
    // render job after it starts.
    CWaveIO* savedWave = ::WaveIO;
    ::WaveIO = nullptr;
    const std::string batch = dir_.Write("two.emb", "\"t\" 1 00:00:00:00 00:00:00:03 [ 2 ] { efxfl }").string();
    EXPECT_TRUE(editor_.RunBatchFile(batch.c_str()));
    ::WaveIO = savedWave;
    EXPECT_FALSE(editor_.RecordingSound);
    EXPECT_TRUE(editor_.Rendering);
    EXPECT_EQ(editor_.LayerMask, 0x20u);
    EXPECT_EQ(movie_->LayerMask, 0x20u);
    ASSERT_EQ(editor_.Jobs.size(), 1u);
    EXPECT_EQ(editor_.Jobs.front().Output, "t\\efxfl");
    EXPECT_NE(Log().find("t/2.wav"), std::string::npos) << Log();
    // "Render" pressed during the job stops it and drops the list.
    editor_.Command(kTransportDialog, 1143);
    EXPECT_FALSE(editor_.Rendering);
    EXPECT_TRUE(editor_.Jobs.empty());
    EXPECT_EQ(editor_.LayerMask, kAllLayers);
    EXPECT_EQ(movie_->LayerMask, kAllLayers);
}

// An application on a headless GL context whose frames step the editor.
class EditorApp : public DApplication {
public:
    GMovieEditor* editor = nullptr;
    std::vector<std::pair<std::string, Matrix4>> shakes;  // render folder, shake
    void Tick(float dt) override {
        editor->Frame(dt);
        if (editor->Rendering) shakes.push_back({editor->RenderFolder, editor->Shake});
    }
    void Render() override { quarn::test::FillRect(DS, 0, 0, float(DS->Width), float(DS->Height), 0xFF336699u); }
};

TEST_F(MovieEditorTest, BatchRunRendersFramesUnderTheEntryFolderAndRecordsAStereoWave) {
    quarn::test::GlContext ctx(64, 48);
    if (!ctx.Ok()) GTEST_SKIP() << ctx.Error();
    Open();
    const int cam = KeyedCamera(Vector3{0, 0, -800}, Vector3{0, 0, 0});
    editor_.ChangeShake(2000);  // shake 1 for the "*" factor to scale
    ASSERT_EQ(movie_->Tracks[size_t(cam)]->Value, 1);
    const std::string batch = dir_.Write("render.emb",
                                         "\"take\" 1 00:00:00:02 00:00:00:08 * 3 { bg obj } { objglow }\n"
                                         "\"take\\snd\" 1 00:00:00:00 00:00:00:20 [ 1 3 ]\n"
                                         "\"..\\escape\" 1 00:00:00:00 00:00:00:03 { bg }\n")
                                  .string();
    CWaveIO loop;
    ASSERT_TRUE(loop.InitLoopback(44100));
    CWaveIO* savedWave = ::WaveIO;
    ::WaveIO = &loop;
    // The sound manager: the job plays only its groups and hears from the
    // job's camera.
    auto efx = std::make_unique<DEfxBase>();
    efx->SoundSet = new DSoundSet();
    ASSERT_TRUE(efx->SoundSet->Init(nullptr));
    DEfxBase* savedEfx = ::EfxBase;
    ::EfxBase = efx.get();
    std::vector<uint32_t> soundMasks;
    Vector3 heardFrom{0, 0, 0};
    auto* app = new EditorApp;
    app->editor = &editor_;
    DApplication* dapp = app;
    ASSERT_TRUE(quarn::test::StartTestApp(app, ctx, 64, 48));
    app->FixedStepRate = 30;

    ASSERT_TRUE(editor_.RunBatchFile(batch.c_str()));
    EXPECT_EQ(editor_.Jobs.size(), 3u);
    EXPECT_TRUE(editor_.Rendering);
    EXPECT_EQ(editor_.LayerMask, 0x5u);
    EXPECT_TRUE(host_.cameraView);
    int frames = 0;
    while ((editor_.Rendering || editor_.RecordingSound) && frames < 200) {
        app->RunFrame();
        ++frames;
        if (editor_.RecordingSound) {
            soundMasks.push_back(efx->SoundSet->GroupMask);
            const float* p = efx->SoundSet->ListenerPos;
            heardFrom = {p[0], p[1], p[2]};
        }
    }
    EXPECT_FALSE(soundMasks.empty());
    for (uint32_t m : soundMasks) EXPECT_EQ(m, 0xAu);
    EXPECT_EQ(efx->SoundSet->GroupMask, 0xFFFFFFFFu);
    EXPECT_TRUE(Near(heardFrom, Vector3{0, 0, -800}));
    EXPECT_LT(frames, 200);
    EXPECT_TRUE(editor_.Jobs.empty());
    EXPECT_FALSE(app->CaptureSequence);
    EXPECT_EQ(app->MotionBlurFrames, 0);
    EXPECT_EQ(editor_.LayerMask, kAllLayers);
    const auto shakes = app->shakes;
    // The application's shutdown deletes the game's disk: the fixture's
    // stays.
    CVDisk* disk = VDisk;
    VDisk = nullptr;
    quarn::test::StopTestApp(dapp);
    VDisk = disk;
    ::EfxBase = savedEfx;
    efx.reset();
    ::WaveIO = savedWave;

    // Frames of both render jobs under the entry folder; the refused entry
    // wrote nothing.
    const std::filesystem::path root = editor_.OutputRoot;
    for (const char* job : {"take/bgobj", "take/objglow"}) {
        EXPECT_TRUE(std::filesystem::exists(root / job / "seq00001.jpg")) << job;
        EXPECT_TRUE(std::filesystem::exists(root / job / "seq00005.jpg")) << job;
    }
    EXPECT_FALSE(std::filesystem::exists(root.parent_path() / "escape"));
    EXPECT_NE(Log().find("..\\escape"), std::string::npos);
    // The first render job wrote the shake, the second played it back: the
    // shakes of their frames (one each, held over the sub-frames) match.
    std::vector<Matrix4> first, second;
    for (const auto& [folder, m] : shakes) {
        std::vector<Matrix4>& list = folder.find("bgobj") != std::string::npos ? first : second;
        if (!IsIdentityMatrix(m) && (list.empty() || std::memcmp(&list.back(), &m, sizeof m) != 0)) list.push_back(m);
    }
    ASSERT_GE(first.size(), 6u);
    // The file holds them in order (and the shake of the frame that ended
    // the job).
    const std::string dat = ReadBytes(root / "take" / "shake.dat");
    ASSERT_GE(dat.size(), first.size() * 64);
    EXPECT_EQ(std::memcmp(dat.data(), first.data(), first.size() * 64), 0);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(std::memcmp(&first[i], &second[i], sizeof(Matrix4)), 0) << i;
    // The sound job: PCM, 2 channels, 44100 Hz, 16 bits, whole frames of
    // the movie (1470 samples each).
    const std::string wav = ReadBytes(root / "take" / "snd" / "13.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(uint8_t(wav[20]), 1);
    EXPECT_EQ(uint8_t(wav[22]), 2);
    EXPECT_EQ(Get32(wav, 24), 44100u);
    EXPECT_EQ(Get32(wav, 28), 176400u);
    EXPECT_EQ(uint8_t(wav[32]), 4);
    EXPECT_EQ(uint8_t(wav[34]), 16);
    const size_t data = 20 + Get32(wav, 16);
    ASSERT_EQ(wav.compare(data, 4, "data"), 0);
    // Frames 0 to 20 played: 21 frames of samples (20 when the last step
    // fell a hair short of its frame).
    const uint32_t bytes = Get32(wav, data + 4);
    EXPECT_EQ(bytes % (1470u * 4u), 0u);
    EXPECT_GE(bytes, 20u * 1470u * 4u);
    EXPECT_LE(bytes, 21u * 1470u * 4u);
}

// The windows: controls named by their ids drive the editor, and Refresh
// shows its state.
TEST_F(MovieEditorTest, WindowControlsByIdDriveTheEditorAndShowItsState) {
    Open();
    GMovieEditorWindows windows(&editor_);
    if (!windows.Open()) GTEST_SKIP() << "no Qt platform";
    auto control = [&](int dialog, int id) {
        QWidget* c = windows.Window(dialog)->findChild<QWidget*>(QString::number(id));
        EXPECT_NE(c, nullptr) << dialog << "/" << id;
        return c;
    };
    auto click = [&](int dialog, int id) { static_cast<QAbstractButton*>(control(dialog, id))->click(); };
    click(kTransportDialog, 1140);
    click(kTransportDialog, 1140);
    EXPECT_EQ(editor_.CurrentFrame, 2);
    EXPECT_EQ(static_cast<QLabel*>(control(kTransportDialog, 1123))->text(), "00:00:00:02");
    EXPECT_EQ(static_cast<QAbstractSlider*>(control(kTransportDialog, 1130))->value(), 2);
    EXPECT_EQ(static_cast<QAbstractSlider*>(control(kTransportDialog, 1130))->maximum(), kFrames - 1);
    static_cast<QAbstractSlider*>(control(kTransportDialog, 1130))->setValue(12);
    EXPECT_EQ(editor_.CurrentFrame, 12);

    // "Add Camera", two keys: the key list shows them; a selected line
    // enables the shape trackbars, which key the shape.
    click(kMovieEditorDialog, 1143);
    ASSERT_EQ(movie_->Tracks.size(), 1u);
    editor_.MoveCameraEnd({0, CameraEnd::Eye}, Vector3{1, 2, 3});
    editor_.SetFrame(20, true);
    editor_.MoveCameraEnd({0, CameraEnd::Eye}, Vector3{4, 5, 6});
    windows.Refresh();
    auto* keys = static_cast<QListWidget*>(control(kCameraPathDialog, 1134));
    ASSERT_EQ(keys->count(), 2);
    EXPECT_EQ(keys->item(1)->text(), "#01 / 00:00:00:20");
    auto* continuity = static_cast<QAbstractSlider*>(control(kCameraPathDialog, 1131));
    EXPECT_FALSE(continuity->isEnabled());
    keys->setCurrentRow(0);
    EXPECT_TRUE(continuity->isEnabled());
    continuity->setValue(40);
    EXPECT_FLOAT_EQ(movie_->Tracks[0]->ToRecord().Keys[0].Continuity, 0.4f);
    click(kCameraPathDialog, 1135);  // "Go To"
    EXPECT_EQ(editor_.CurrentFrame, 12);

    // The speed radios and "Render": pressed while rendering, it stops and
    // pauses.
    click(kTransportDialog, 1134);
    EXPECT_EQ(editor_.PlaySpeed, 1);
    click(kTransportDialog, 1143);
    EXPECT_TRUE(editor_.Rendering);
    EXPECT_TRUE(static_cast<QAbstractButton*>(control(kTransportDialog, 1143))->isChecked());
    click(kTransportDialog, 1143);
    EXPECT_FALSE(editor_.Rendering);
    EXPECT_EQ(editor_.PlaySpeed, 0);
    EXPECT_TRUE(static_cast<QRadioButton*>(control(kTransportDialog, 1137))->isChecked());

    // "Batch Rendering..." asks for a batch file and runs it.
    const std::string batch = dir_.Write("one.emb", "\"t\" 1 00:00:00:00 00:00:00:03 { bg }").string();
    std::string filter;
    windows.Choose = [&](const char*, const char* f, const std::string&, bool save) {
        filter = f;
        EXPECT_FALSE(save);
        return batch;
    };
    click(kMovieEditorDialog, 1127);
    EXPECT_EQ(filter, "Movie Batch Files (*.emb)");
    EXPECT_TRUE(editor_.Rendering);
    EXPECT_EQ(editor_.LayerMask, 0x1u);
    EXPECT_EQ(editor_.Jobs.size(), 1u);
    // Cancelled: nothing runs.
    windows.Choose = [](const char*, const char*, const std::string&, bool) { return std::string(); };
    click(kTransportDialog, 1143);
    EXPECT_FALSE(windows.ChooseBatchFile());
    EXPECT_FALSE(editor_.Rendering);
}

}  // namespace
