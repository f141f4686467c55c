#pragma once
// Room editor/movie: the movie flavour of the in-game editor. GMovieEditor
// holds what the editor does with an engine movie: the camera tracks (keys,
// links, paths), the transport (frame, play speeds), rendering the movie to
// numbered images through the application's sequence capture, recording its
// sound track into a WAVE file, and running batch files of such jobs. The
// editor mode reaches it through activation, the per-frame step, the
// dialogs' commands by control id and deactivation; what it needs of the
// mode (the selection, the editor objects, the camera view) is the small
// interface GMovieEditorHost. Main thread only; the sound capture writes
// from its own thread (moviesound.h).

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "basic/maths/commonmath.h"
#include "game/editor/movie/moviebatch.h"

class TMovie;
class TMovieTrack;

namespace movieed {

// The windows of the movie editor (their control ids are the object names
// of the widgets).
constexpr int kMovieEditorDialog = 196;
constexpr int kTransportDialog = 197;
constexpr int kCameraPathDialog = 12002;

// Dialog update bits.
constexpr uint32_t kUpdateKeys = 16;
constexpr uint32_t kUpdateCamera = 20;
constexpr uint32_t kUpdateAll = 255;

// Field of view limits (radians) and the default of a key from the view.
constexpr float kMinFov = 0.0000017453292f;
constexpr float kMaxFov = 3.1241393f;
constexpr float kViewFov = 1.2217306f;
// Half-size of the cross on each key frame of a camera path.
constexpr float kCrossHalfSize = 30.0f;
// The cross on every 30th frame of a path between key frames.
constexpr float kSmallCrossHalfSize = 10.0f;
// Motion-blur sub-frames per rendered frame.
constexpr int kBlurSubFrames = 10;

// Which end of a camera the editor object stands for.
enum class CameraEnd : int { Eye = 0, Target = 1 };

struct SelectedEnd {
    int Track = -1;  // index in the movie's track list
    CameraEnd End = CameraEnd::Eye;
};

struct PathLine {
    Vector3 From, To;
};

// What the editor mode lends the movie editor. Defaults do nothing, so a
// test host overrides only what it watches.
class GMovieEditorHost {
public:
    virtual ~GMovieEditorHost() = default;
    // The selected camera ends in selection order, and whether the first
    // selected object is one (other objects stop the list there).
    virtual std::vector<SelectedEnd> SelectedCameraEnds() const { return {}; }
    // The second selected object: its position and the movie object id of
    // its battle ship (0 when it is not a ship); false when there is none.
    virtual bool SecondSelected(Vector3* /*position*/, uint32_t* /*shipId*/) const { return false; }
    virtual void SelectOnlyCamera(int /*track*/) {}
    // Binds an editor object to a new camera; false when that fails.
    virtual bool BindCamera(int /*track*/) { return true; }
    virtual void SetCameraView(bool /*on*/) {}
    virtual void ResyncObjects() {}
    virtual void PathChanged(int /*track*/) {}
    virtual void SetModified() {}
    virtual void UpdateDialogs(uint32_t /*bits*/) {}
    // Ends a drag and the rotation, scale and intensity modes.
    virtual void EndGestures() {}
    // The battle camera: the eye, the rig's centre and its roll.
    virtual bool BattleCamera(Vector3* /*eye*/, Vector3* /*centre*/, float* /*roll*/) const { return false; }
    virtual void SetShakeFactor(float /*factor*/) {}
    // The shake mode of the scene while a render keeps a shake file: 1 it
    // writes the file, -1 it plays it back, 0 none.
    virtual void SetShakeMode(int /*mode*/) {}
    // The device's frame clock starts again (after a file dialog or when a
    // recording starts).
    virtual void RestartClock() {}
};

class GMovieSoundRecorder;

class GMovieEditor {
public:
    explicit GMovieEditor(GMovieEditorHost* host);
    ~GMovieEditor();
    GMovieEditor(const GMovieEditor&) = delete;
    GMovieEditor& operator=(const GMovieEditor&) = delete;

    // ---- lifecycle
    // Takes the movie being edited (owned by the caller): the transport
    // pauses at frame 0. False without a movie or with an empty one.
    bool Activate(TMovie* movie);
    // Stops rendering and recording and drops the batch list.
    void Deactivate();
    // The per-frame step: advances the transport, records the sound track
    // while recording, and chains batch jobs.
    void Frame(float dt);
    // A control of a window was used: the dialog (196, 197, 12002), the
    // control id and its value (trackbar position, list line, check state).
    // False when the control is not one of the window's.
    bool Command(int dialog, int id, int value = 0);

    // ---- transport
    void SetFrame(float frame, bool moveTrackbar);
    void SetPlaySpeed(int speed);
    int32_t LastFrame() const;

    // ---- cameras
    bool AddCamera();
    // A camera end's editor object was moved (dragged) to a world point.
    void MoveCameraEnd(const SelectedEnd& end, const Vector3& position);
    void PutCameraTo();
    void LinkCamera(int mode);
    void KeyFromView();
    void GoToKey();
    void DeleteKey();
    // Trackbar 0, 1, 2 (tension, continuity, bias) at a position -100..100.
    void SetKeyTCB(int which, int position);
    void SelectKey(int line);
    // Mouse gestures with the camera view on, in pixels of a screen sx x sy.
    void OrbitCamera(float dx, float dy, float sx, float sy);
    void DollyCamera(float dy, float sy);
    void TurnCamera(float dx, float dy, float sx, float sy);
    void RollCameras(float dy, float sy);
    void ScaleFov(float dx);
    void ChangeShake(float dx);
    void ShiftBackgroundOffset(float dx, float dz);
    // The lines of a camera's eye or looked-at path: nothing without keys;
    // a cross of half-size 30 on each key frame, one of 10 on every 30th
    // frame between them, and the path sampled every 15 frames.
    std::vector<PathLine> PathLines(int track, CameraEnd end) const;
    // The "Key Frames" lines of the track: "#nn / hh:mm:ss:ff".
    std::vector<std::string> KeyLines(int track) const;
    // The track of the first selected camera end, or -1.
    int SelectedTrack() const;
    // The camera view (the scene seen through the selected camera).
    void SetCameraView(bool on);
    // The number a new camera gets, and a track by camera number (-1 none).
    int32_t NextCameraNumber() const;
    int TrackOfCamera(int32_t number) const;

    // ---- saving
    bool Save();
    bool SaveAs(const char* path);
    // Plays effect records with the objects (or only the objects).
    void SetEffects(bool on);

    // ---- rendering, sound recording, batches
    bool StartRender(const char* folder, const char* shakeFile);
    void StopRender();
    bool StartSoundRecording(const char* file);
    void StopSoundRecording();
    bool RunBatchFile(const char* path);
    void StartNextBatchJob();
    // The view and field of view of a camera at the current frame, with the
    // camera shake of the frame being rendered.
    bool CameraView(int track, Matrix4* view, float* fov) const;

    // ---- state
    TMovie* Movie = nullptr;
    float CurrentFrame = 0;
    int PlaySpeed = 0;
    bool Rendering = false;
    bool RecordingSound = false;
    bool EffectsOn = true;
    bool CameraViewOn = false;
    // The interface overlays are hidden while rendering.
    bool HideOverlays = false;
    // The layer mask of the render running (the movie's own mirrors it).
    uint32_t LayerMask = kAllLayers;
    float ShakeFactor = 0;
    std::deque<BatchJob> Jobs;
    // The engine-movie folder on this system that batch output goes under
    // (by default the game folder's "EmvPath").
    std::string OutputRoot;
    // The controls the windows show.
    int TrackbarFrame = 0;
    std::string TimeLabel = "00:00:00:00";
    bool RenderChecked = false;
    int SelectedKeyLine = -1;
    int KeyTrackbars[3] = {0, 0, 0};
    bool KeyTrackbarsEnabled = false;
    // The camera shake of the frame shown (its 64-byte state).
    Matrix4 Shake;
    // The folder and file of the last render and recording (system paths).
    std::string RenderFolder, SoundFile;

private:
    TMovieTrack* Track(int index) const;
    // The first selected object as a camera end, or false.
    bool FirstEnd(SelectedEnd* end) const;
    // Evaluates the track at the current frame, lets `change` alter one
    // quantity, and keys every channel at the current frame.
    template <class F>
    void ChangeKey(int track, F change);
    void KeyChanged(int track, uint32_t update);
    void NextShake();
    // While recording: the sound set hears from the selected camera.
    void ListenAtSelectedCamera();
    void CloseShake();
    std::string SystemPath(const std::string& gamePath) const;

    GMovieEditorHost* host_;
    GMovieEditorHost nullHost_;
    std::unique_ptr<GMovieSoundRecorder> recorder_;
    int32_t recordStart_ = 0;
    bool batchRunning_ = false;
    std::FILE* shakeFile_ = nullptr;
    bool shakePlayback_ = false;
    std::mt19937 shakeRandom_;
    // What capture mode changed on the application, given back at the end.
    bool savedNoGlow_ = false, savedGlowNoBlend_ = false;
    int32_t savedBlur_ = 0;
};

}  // namespace movieed
