// The movie flavour: the one movie editor of the mission editor side, its
// windows and the host it is lent (the mission editor mode).
#include "game/editor/mission/movieflavour.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "basic/core/error.h"
#include "game/editor/mission/gimissioneditor.h"
#include "game/editor/movie/movieeditor.h"
#include "game/editor/movie/moviewindows.h"
#include "game/neighbours.h"
#include "game/worldview/gvspace.h"
#include "platform/window/messages.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace {

// The mission editor mode as the movie editor's host.
class MissionEditorHost : public movieed::GMovieEditorHost {
public:
    // The mode is looked up on every call and not kept here, so each override below tests it for
    // null and then does nothing or reports failure.
    GIMissionEditor* Mode() const { return MissionEditor(); }

    // Stops at the first selected object that is not a camera, so cameras selected after a ship
    // are not reported, and a selection that begins with a ship gives an empty list. The order of
    // the selection is kept. A camera object with a parent is the looked-at end, one without is
    // the eye.
    std::vector<movieed::SelectedEnd> SelectedCameraEnds() const override {
        std::vector<movieed::SelectedEnd> ends;
        if (GIMissionEditor* m = Mode())
            for (GMEObject* o : m->selection) {
                if (o->kind != kMECamera) break;
                ends.push_back({o->cameraTrack, o->parent ? movieed::CameraEnd::Target : movieed::CameraEnd::Eye});
            }
        return ends;
    }

    // The id is the one the movie gives the object's ship. It stays 0 when the object has no ship
    // or the movie has no entry for it, and the result is still true. Both outputs are left
    // unwritten when false is returned.
    bool SecondSelected(Vector3* position, uint32_t* shipId) const override {
        GIMissionEditor* m = Mode();
        if (!m || m->selection.size() < 2) return false;
        GMEObject* o = m->selection[1];
        *position = o->GetPosition();
        *shipId = 0;
        if (TMovie* movie = MovieFlavour::EditedMovie())
            if (o->ship)
                for (TMovObj* mo : movie->Objects)
                    if (mo && mo->Ship == o->ship) *shipId = mo->Id;
        return true;
    }

    // Matches the eye object alone, because the looked-at end carries the same track index but has
    // a parent. When no eye belongs to the track, the old selection is cleared all the same.
    void SelectOnlyCamera(int track) override {
        GIMissionEditor* m = Mode();
        if (!m) return;
        m->ClearSelection();
        for (GMEObject* o : m->objects)
            if (o->kind == kMECamera && !o->parent && o->cameraTrack == track) o->SetSelected(true);
    }

    // On success the object is not freed and no pointer to it is kept here. On failure it still
    // belongs to this function, which has to run Destroy before the delete.
    bool BindCamera(int track) override {
        GIMissionEditor* m = Mode();
        if (!m) return false;
        auto* o = new GMEObject;
        if (!o->InitCamera(m, track, nullptr)) {
            o->Destroy();
            delete o;
            return false;
        }
        return true;
    }

    void SetModified() override {
        if (GIMissionEditor* m = Mode()) m->SetModified(true);
    }
    void UpdateDialogs(uint32_t bits) override {
        if (GIMissionEditor* m = Mode()) m->UpdateDialogs(int(bits));
    }
    void ResyncObjects() override {
        GIMissionEditor* m = Mode();
        if (!m) return;
        MovieFlavour::ResyncObjects(m);
        // The camera's centre follows the object it was aimed at.
        if (m->focus && m->scene) m->scene->Camera.TargetMotion.MoveTo(0.5f, m->focus->GetPosition(), Vector3{0, 0, 0});
    }
    // The four flags belong to the mode's mouse and key gestures; clearing them together keeps a
    // gesture begun before the call from going on afterwards.
    void EndGestures() override {
        if (GIMissionEditor* m = Mode()) {
            m->dragging = m->rotating = m->scaling = m->intensity = false;
        }
    }
    // The outputs are written only when true is returned, so a caller must not read them without a
    // scene. The roll is the z part of the rig's orientation.
    bool BattleCamera(Vector3* eye, Vector3* centre, float* roll) const override {
        GIMissionEditor* m = Mode();
        if (!m || !m->scene) return false;
        const CameraRig& rig = m->scene->Camera;
        *eye = rig.Eye;
        *centre = rig.TargetMotion.Position;
        *roll = rig.GetOrientation().z;
        return true;
    }
    void SetShakeFactor(float factor) override {
        if (GIMissionEditor* m = Mode())
            if (m->scene) m->scene->ReplayShakeScale = factor;
    }
    void SetShakeMode(int mode) override {
        if (GIMissionEditor* m = Mode())
            if (m->scene) m->scene->ShakeMode = mode;
    }
};

// The order of the members matters: they are destroyed from last to first, so the windows go
// before the editor they point to, and the editor before the host and the movie it was given.
struct Flavour {
    std::unique_ptr<TMovie> movie;
    MissionEditorHost host;
    std::unique_ptr<movieed::GMovieEditor> editor;
    std::unique_ptr<movieed::GMovieEditorWindows> windows;
    bool active = false;  // the editor took the movie (the mode is on)
    std::string pendingBatch;  // runs as soon as the editor opens
};

// Every layer of the scene (no render job chose a set).
constexpr uint32_t kAllSceneLayers = 0xFFFFFFFFu;
// Below this vertical field of view (50 degrees) small objects are not culled.
constexpr float kNarrowViewFov = 0.87266463f;

// Built on first use and shared by all the functions here, so there is one edited movie at a time.
Flavour& State() {
    static Flavour f;
    return f;
}

// The loose file of a game path ("movies\demo.emv") on this system.
std::string LoosePath(const char* file) {
    // Without a virtual disk the path is empty, which Load treats like a missing file.
    if (!VDisk) return {};
    const std::string& folder = VDisk->GetFolder();
    return CVDisk::ResolveLoosePath(folder.empty() ? CVDisk::GetCurrentFolder() : folder, file);
}

// Opens the editor on the adopted movie and does nothing when it is already open or there is no
// movie. The editor object is made once and reused for later movies, while the windows are made
// anew for each session. If Activate fails, active stays false, so Editor() keeps returning null
// and the movie functions that go through it stay idle.
void StartEditing(GIMissionEditor* mode) {
    Flavour& f = State();
    if (f.active || !f.movie) return;
    f.movie->SetScene(mode->scene);
    if (!f.editor) f.editor = std::make_unique<movieed::GMovieEditor>(&f.host);
    if (!f.editor->Activate(f.movie.get())) {
        LogPrint("movie editor: the movie \"%s\" has no frames", f.movie->FileName.c_str());
        return;
    }
    f.active = true;
    // The movie places every ship: the mission's rules and the race AI
    // stay still while it is edited.
    if (mode->scene) mode->scene->MovieReplay = true;
    if (!f.windows) {
        f.windows = std::make_unique<movieed::GMovieEditorWindows>(f.editor.get());
        // Windows that fail to open are dropped and editing goes on without them, which is why
        // every use of f.windows tests the pointer first.
        if (!f.windows->Open()) f.windows.reset();
    }
    LogPrint("movie editor: \"%s\", %d frames, %zu cameras%s", f.movie->FileName.c_str(), int(f.movie->FrameCount),
             f.movie->Tracks.size(), f.windows ? "" : " (no windows)");
    if (!f.pendingBatch.empty()) {
        // The name is taken out and the field cleared before the run. Since active is already true
        // here, RunBatch starts the file at once and does not queue it again.
        const std::string batch = std::move(f.pendingBatch);
        f.pendingBatch.clear();
        MovieFlavour::RunBatch(batch.c_str());
    }
}

}  // namespace

namespace MovieFlavour {

// Works in passes: mark the objects to keep, collect the ships that have none, free the unmarked
// objects, then add the missing ones. Needs a scene; without one nothing is changed.
void ResyncObjects(GIMissionEditor* mode) {
    TScene* scene = mode ? mode->scene : nullptr;
    if (!scene) return;
    // Cameras stay; a ship's object stays while its entity is still a ship
    // of the location with the same battle ship (the seek may have released
    // the movie's ship and made another).
    for (GMEObject* o : mode->objects) o->keep = o->kind == kMECamera;
    // The scene's first entity is taken as the location, and its children are walked as a linked
    // list. With no entities the loop does not run, and every object that is neither a camera nor
    // a child is dropped.
    UEntity* location = scene->Entities.empty() ? nullptr : scene->Entities.front();
    std::vector<UEntity*> unbound;
    for (UEntity* e = location && location->children ? location->children->first : nullptr; e; e = e->next) {
        if (e->typeId != kUShip) continue;
        TShip* ship = scene->Ship_Find(static_cast<UShip*>(e), true);
        bool bound = false;
        // The entity and its battle ship must both match. When the movie has put a new battle ship
        // behind the same entity, the old object is dropped and the entity gets a fresh one. An
        // entity without a battle ship never counts as bound.
        for (GMEObject* o : mode->objects)
            if (!o->parent && o->entity == e && o->ship == ship && ship) o->keep = bound = true;
        if (!bound) unbound.push_back(e);
    }
    // The objects to free are gathered first, so that FreeObject does not run while mode->objects
    // is being walked. Only objects without a parent are passed to it.
    std::vector<GMEObject*> dropped;
    for (GMEObject* o : mode->objects)
        if (!o->parent && !o->keep) dropped.push_back(o);
    for (GMEObject* o : dropped) mode->FreeObject(o);
    size_t added = 0;
    for (UEntity* e : unbound)
        if (mode->AddObject(e, 0)) ++added;
    // With nothing dropped or added a narrow update is enough; any change to the object list asks
    // for the wide mask.
    mode->UpdateDialogs(dropped.empty() && added == 0 ? 4 : 255);
}

// Selection is judged for the whole camera: starting from either end, the root and its children
// are checked, so selecting one end shows the paths of both. The list is emptied first, so a false
// result leaves no old lines in it.
bool CameraOverlay(const GMEObject& end, std::vector<OverlayLine>* lines) {
    lines->clear();
    movieed::GMovieEditor* e = Editor();
    TMovieTrack* t = CameraTrack(end.cameraTrack);
    if (!e || !t || end.kind != kMECamera) return false;
    if (e->CameraViewOn) return false;
    const GMEObject* root = end.parent ? end.parent : &end;
    bool selected = root->selected;
    for (const GMEObject* c : root->children) selected = selected || c->selected;
    // The key range includes both ends: with keys from 30 to 90, an unselected camera is drawn at
    // frame 90 but not at 91. An unselected camera without keys is never drawn.
    if (!selected && (t->KeyCount() == 0 || e->CurrentFrame < t->FirstKeyTime || e->CurrentFrame > t->LastKeyTime))
        return false;
    const bool looked = end.parent != nullptr;
    // Teal for the eye's path, half of it for the looked point's.
    const float shade = looked ? 64.0f / 255.0f : 128.0f / 255.0f;
    if (selected)
        for (const movieed::PathLine& l : e->PathLines(end.cameraTrack, looked ? movieed::CameraEnd::Target
                                                                               : movieed::CameraEnd::Eye))
            lines->push_back({l.From, l.To, {0, shade, shade, 1}});
    // Only the looked-at end adds the pyramid, so it appears once per camera. SetTime has to run
    // before the track's position, target, roll and field of view are read, as they hold the
    // values of the time last set.
    if (looked && t->KeyCount() > 0) {
        // The view pyramid: four edges from the eye to the corners of the
        // picture's rectangle around the looked-at point.
        t->SetTime(e->CurrentFrame);
        Vector3 eye, c[4];
        if (ViewPyramid(t->WorldPosition, t->WorldTarget, t->Roll, t->Fov, t->Aspect, &eye, c))
            for (int i = 0; i < 4; ++i) {
                lines->push_back({eye, c[i], {0, 0.5f, 0.5f, 1}});
                // The modulo closes the rectangle: at i = 3 the side runs from corner 3 back to
                // corner 0. The four passes give eight lines in all.
                lines->push_back({c[i], c[(i + 1) % 4], {0, 0.5f, 0.5f, 1}});
            }
    }
    return true;
}

bool CameraViewOn() {
    movieed::GMovieEditor* e = Editor();
    return e && e->CameraViewOn;
}

bool TransportPlays() {
    movieed::GMovieEditor* e = Editor();
    return e && e->PlaySpeed != 0;
}

// Any variant other than 0 and 1 turns the camera, and the dolly uses the vertical movement alone.
bool CameraDragStep(int variant, float dx, float dy, float sx, float sy) {
    movieed::GMovieEditor* e = Editor();
    if (!e || e->SelectedTrack() < 0) return false;
    if (variant == 0) e->OrbitCamera(dx, dy, sx, sy);
    else if (variant == 1) e->DollyCamera(dy, sy);
    else e->TurnCamera(dx, dy, sx, sy);
    return true;
}

void RollCameras(float dy, float sy) {
    if (movieed::GMovieEditor* e = Editor()) e->RollCameras(dy, sy);
}

void ScaleCameraFov(float dx) {
    if (movieed::GMovieEditor* e = Editor()) e->ScaleFov(dx);
}

void ChangeCameraShake(float dx) {
    if (movieed::GMovieEditor* e = Editor()) e->ChangeShake(dx);
}

void ShiftBackgroundOffset(float dx, float dz) {
    if (movieed::GMovieEditor* e = Editor()) e->ShiftBackgroundOffset(dx, dz);
}

TMovie* EditedMovie() { return State().movie.get(); }
// The editor object outlives a session, so active decides whether it may be used. Between Adopt
// and StartEditing, and again after Deactivate, EditedMovie() has a movie while this returns null.
movieed::GMovieEditor* Editor() { return State().active ? State().editor.get() : nullptr; }

bool Active() { return State().movie != nullptr; }

// The old movie is dropped before the new file is checked, so a failed load leaves no movie being
// edited. In that case *mission is not written.
bool Load(const char* file, int* mission) {
    Drop();
    const std::string path = file ? LoosePath(file) : std::string();
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        LogPrint("movie editor: the engine movie \"%s\" is not there", file ? file : "");
        return false;
    }
    auto movie = std::make_unique<TMovie>();
    if (!movie->OpenForPlayback(path.c_str()) || movie->FrameCount <= 0) {
        LogPrint("movie editor: the engine movie \"%s\" cannot be read", path.c_str());
        return false;
    }
    // The number has to be read before the move, which leaves the local pointer empty.
    if (mission) *mission = movie->MissionNumber;
    Adopt(std::move(movie));
    return true;
}

// Works on the movie itself, since the editor need not be open yet. The scene is set before the
// seek, so that the seek has a battle to act on.
void Seat(TScene* scene) {
    Flavour& f = State();
    if (!f.movie || !scene) return;
    f.movie->SetScene(scene);
    f.movie->SeekFrame(1, 0);
}

void Adopt(std::unique_ptr<TMovie> movie) {
    Drop();
    State().movie = std::move(movie);
}

bool HidesOverlays() {
    movieed::GMovieEditor* e = Editor();
    return e && e->HideOverlays;
}

void RenderOverlay() {
    if (Editor() && State().movie) State().movie->RenderOverlay();
}

bool RunBatch(const char* file) {
    Flavour& f = State();
    if (!f.movie || !file || !*file) {
        LogPrint("movie editor: no movie is edited for the batch \"%s\"", file ? file : "");
        return false;
    }
    if (!f.active) {
        // True here means queued, not read. A second request before the editor opens replaces the
        // first.
        f.pendingBatch = file;
        return true;
    }
    if (!f.editor->RunBatchFile(file)) return false;
    LogPrint("movie editor: batch \"%s\", %zu jobs", file, f.editor->Jobs.size());
    return true;
}

// Order matters: the windows point to the editor and the editor was given the movie, so they are
// shut in that order and the movie is freed last. The scene is reached through the movie and must
// get its flags back before the reset. A waiting batch is forgotten, so that it cannot run on the
// next movie.
void Drop() {
    Flavour& f = State();
    f.pendingBatch.clear();
    if (f.windows) f.windows->Close();
    f.windows.reset();
    if (f.editor) f.editor->Deactivate();
    f.active = false;
    if (f.movie && f.movie->Scene) {
        f.movie->Scene->MovieReplay = false;
        f.movie->Scene->RenderLayers = kAllSceneLayers;
    }
    f.movie.reset();
}

// Unlike Drop this keeps the movie and any waiting batch, so AddCameraObjects can open the editor
// on the same movie again.
void Deactivate(GIMissionEditor* mode) {
    Flavour& f = State();
    if (mode && mode->scene) {
        mode->scene->CustomView = false;
        mode->scene->MovieReplay = false;
        mode->scene->RenderLayers = kAllSceneLayers;
        if (mode->scene->DS) mode->scene->DS->FullDetail = 0;
    }
    if (f.windows) f.windows->Close();
    f.windows.reset();
    if (f.editor) f.editor->Deactivate();
    f.active = false;
}

// StartEditing comes first, which may also start a waiting batch. Each track index then gets its
// own object; one that fails to initialise is freed and the loop goes on with the next.
void AddCameraObjects(GIMissionEditor* mode) {
    StartEditing(mode);
    for (int i = 0; i < CameraCount(); ++i) {
        auto* o = new GMEObject;
        if (!o->InitCamera(mode, i, nullptr)) {
            o->Destroy();
            delete o;
        }
    }
    // The list follows the ships of the frame the movie was moved to.
    if (Editor()) ResyncObjects(mode);
}

void Command(GIMissionEditor*, uint32_t id) {
    Flavour& f = State();
    movieed::GMovieEditor* e = Editor();
    if (!e) return;
    switch (id) {
        // Any running speed goes to 0 and the next press gives 1, so a speed of 4 is not restored
        // after a pause.
        case VK_SPACE: e->SetPlaySpeed(e->PlaySpeed == 0 ? 1 : 0); break;
        case KEYMOD_CTRL | 'C':
            if (f.windows) f.windows->SaveMovieAs();
            break;
        case 1143: e->Command(movieed::kMovieEditorDialog, 1143); break;
        // Sends the wanted state and not a toggle, hence the inverse of the current one.
        case 1125: e->Command(movieed::kMovieEditorDialog, 1125, e->EffectsOn ? 0 : 1); break;
        case 1127:
            if (f.windows) f.windows->ChooseBatchFile();
            break;
        case 1126:
            // The modified mark is cleared only after a successful save, so a failed one leaves
            // the mission marked as changed.
            if (MissionEditor() && MissionEditor()->Save()) MissionEditor()->SetModified(false);
            break;
        case 1128: {
            // "Edit Mission": the movie's mission in the mission editor.
            const int mission = f.movie ? f.movie->MissionNumber : 0;
            if (GVSpace* v = WorldView()) v->OpenMissionEditor(mission, 0, nullptr);
            break;
        }
        default: break;  // 1100 "Edit Movie..." has no action of its own
    }
}

void Step(GIMissionEditor* mode, float dt) {
    Flavour& f = State();
    movieed::GMovieEditor* e = Editor();
    if (!e) return;
    // A render captures a frame every 1/30 s of movie time made of its
    // motion-blur sub-frames, whatever the wall clock says.
    if (e->Rendering) dt = 1.0f / (30.0f * float(movieed::kBlurSubFrames));
    e->Frame(dt);
    const int track = e->SelectedTrack();
    TScene* scene = mode ? mode->scene : nullptr;
    // A render draws the job's layers, and small far objects are not
    // dropped from its frames.
    if (scene) {
        scene->RenderLayers = e->Rendering ? e->LayerMask : kAllSceneLayers;
        // Set afresh on every step, so the full detail that the narrow view below may switch on
        // ends by itself once that view is left.
        if (scene->DS) scene->DS->FullDetail = e->Rendering ? 1 : 0;
    }
    Matrix4 view;
    float fov = 0;
    if (e->CameraViewOn && track >= 0 && e->CameraView(track, &view, &fov)) {
        // The scene is seen through the selected camera (the sound
        // recording hears from it instead).
        if (scene && !e->RecordingSound) {
            // The index is valid here because track is not negative and CameraView succeeded for
            // it, which also filled view and fov.
            const TMovieTrack* t = f.movie->Tracks[size_t(track)].get();
            scene->CustomView = true;
            scene->CustomCamPos = t->WorldPosition;
            scene->CustomCamMatrix = view;
            scene->CustomFov = fov;
            scene->CustomShake = t->Extra;
            scene->CustomBackgroundOffset = t->ExtraVector;
            // A narrow view sees small far objects large.
            if (fov < kNarrowViewFov && scene->DS) scene->DS->FullDetail = 1;
        }
    } else {
        if (scene) scene->CustomView = false;
        // The camera view was wanted but no camera could supply it, for instance because none is
        // selected any more, so the mode is switched off in the editor as well.
        if (e->CameraViewOn) e->SetCameraView(false);
    }
    if (f.windows) f.windows->Refresh();
    f.movie->TickPlayback(dt);
}

bool Save(GIMissionEditor*) {
    movieed::GMovieEditor* e = Editor();
    if (!e || !e->Save()) {
        LogPrint("movie editor: the movie was not saved");
        return false;
    }
    LogPrint("movie editor: movie saved to \"%s\"", e->Movie->FileName.c_str());
    return true;
}

// Camera objects refer to tracks by index, so the indices after the erased one must move down:
// deleting track 1 of 4 turns 2 and 3 into 1 and 2. Objects of the deleted track itself are not
// touched. The erase frees the track, so pointers from CameraTrack to it must not be used
// afterwards.
void DeleteCameraTrack(GIMissionEditor* editor, int track) {
    TMovie* m = EditedMovie();
    if (!m || track < 0 || track >= int(m->Tracks.size())) return;
    LogPrint("movie editor: camera %02d deleted", int(m->Tracks[size_t(track)]->Value));
    m->Tracks.erase(m->Tracks.begin() + track);
    if (editor)
        for (GMEObject* o : editor->objects)
            if (o->kind == kMECamera && o->cameraTrack > track) --o->cameraTrack;
}

int CameraCount() {
    TMovie* m = EditedMovie();
    return m ? int(m->Tracks.size()) : 0;
}

// This is the number stored in the track, which batch entries use too, not its index in the list.
// A missing track gives 0.
int32_t CameraNumber(int track) {
    TMovie* m = EditedMovie();
    return m && track >= 0 && track < int(m->Tracks.size()) ? m->Tracks[size_t(track)]->Value : 0;
}

// The movie keeps ownership; the pointer ends with the track's deletion or with Drop.
TMovieTrack* CameraTrack(int track) {
    TMovie* m = EditedMovie();
    return m && track >= 0 && track < int(m->Tracks.size()) ? m->Tracks[size_t(track)].get() : nullptr;
}

float CurrentFrame() {
    movieed::GMovieEditor* e = Editor();
    return e ? e->CurrentFrame : 0.0f;
}

// With the editor open, the track is first moved to the shown frame, so the call changes the
// track's current values. Without it, the values of the time last set are returned.
Vector3 CameraEndPosition(int track, bool lookedPoint) {
    TMovie* m = EditedMovie();
    if (!m || track < 0 || track >= int(m->Tracks.size())) return {};
    TMovieTrack* t = m->Tracks[size_t(track)].get();
    if (movieed::GMovieEditor* e = Editor()) t->SetTime(e->CurrentFrame);
    return lookedPoint ? t->WorldTarget : t->WorldPosition;
}

void MoveCameraEnd(int track, bool lookedPoint, const Vector3& position) {
    if (movieed::GMovieEditor* e = Editor())
        e->MoveCameraEnd({track, lookedPoint ? movieed::CameraEnd::Target : movieed::CameraEnd::Eye}, position);
}

}  // namespace MovieFlavour
