#pragma once
// The mission editor's movie flavour: every place where the editor acts on
// an edited engine movie (the world view's edited movie, the movie buttons
// 1143, 1128, 1100, 1127 and 1126/1125, the per-frame movie step, the
// camera objects, saving the movie) goes through these functions. They
// drive the one movie editor (game/editor/movie) of the mission editor
// side, lending it the mission editor mode as its host: the selection, the
// camera objects, the dialogs and the battle camera.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/maths/commonmath.h"

class GIMissionEditor;
class GMEObject;
class TMovie;
class TScene;
class TMovieTrack;
namespace movieed {
class GMovieEditor;
}

namespace MovieFlavour {
// True while the world view has an edited movie.
bool Active();
// "editmovie": loads the movie file (a game path) to edit; false when it
// cannot be read. The mission the movie was recorded in goes to *mission.
bool Load(const char* file, int* mission);
// Takes an opened movie as the edited one (Load's last step).
void Adopt(std::unique_ptr<TMovie> movie);
// The battle of the movie's mission is built: the movie plays its frame 0
// in it (its ships are there before the editor lists the location's ships).
void Seat(TScene* scene);
// The world view leaves the editor's battle: the edited movie goes.
void Drop();
// The camera objects of the movie's camera tracks.
void AddCameraObjects(GIMissionEditor* editor);
// A deleted camera's track leaves the movie with its keys; the camera
// objects of the tracks after it follow their tracks' new places.
void DeleteCameraTrack(GIMissionEditor* editor, int track);
// A movie control of the editor window (or Space / Ctrl+C).
void Command(GIMissionEditor* editor, uint32_t id);
// The movie's transport and camera view per frame.
void Step(GIMissionEditor* editor, float dt);
// After a seek: the editor objects follow the ships the movie now plays
// (objects of ships it released go, its new ships get one); cameras stay.
void ResyncObjects(GIMissionEditor* editor);
// A line of the editor's overlay in its colour.
struct OverlayLine {
    Vector3 From, To;
    float Colour[4];
};
// What a camera end draws over the scene: false when it is not drawn at all
// (the scene is seen through the camera, or the camera is not selected and
// the current frame lies outside its keys). Else *lines gets the end's path
// while the camera (either end) is selected, and for the looked point the
// view pyramid from the eye.
bool CameraOverlay(const GMEObject& end, std::vector<OverlayLine>* lines);
// Saves the edited movie; false when it was not saved.
bool Save(GIMissionEditor* editor);
// "moviebatch": runs the batch file (a game path) on the edited movie, at
// once when the editor is open, else as soon as it opens. False without an
// edited movie or when the editor cannot open the file.
bool RunBatch(const char* file);
// True while a movie render runs (the editor's marks are not drawn).
bool HidesOverlays();
// Draws the edited movie's text overlay over the scene.
void RenderOverlay();
// Shuts the movie editor's windows and jobs when the mode ends.
void Deactivate(GIMissionEditor* editor);

// What the camera editor objects read and change (track by index).
int CameraCount();
int32_t CameraNumber(int track);
Vector3 CameraEndPosition(int track, bool lookedPoint);
void MoveCameraEnd(int track, bool lookedPoint, const Vector3& position);
// The track by index (null when there is none) and the frame shown.
TMovieTrack* CameraTrack(int track);
float CurrentFrame();

// What the editor's input asks and does in the movie (nothing without
// one): the camera view is on; the transport plays (any speed but paused).
bool CameraViewOn();
bool TransportPlays();
// A drag step with the camera view on steers the first selected camera
// (variant 0 no button: it orbits its looked-at point; 1 the left button:
// it moves along its view; 2 the right: it turns about its eye). False when
// the first selected object is no camera.
bool CameraDragStep(int variant, float dx, float dy, float sx, float sy);
// R, S and I on the selected cameras: roll by dy, field of view by dx,
// shake by dx (movieeditor.h).
void RollCameras(float dy, float sy);
void ScaleCameraFov(float dx);
void ChangeCameraShake(float dx);
// Ctrl+arrows: the first selected camera's background offset moves in
// camera space (dx sideways, dz along the view).
void ShiftBackgroundOffset(float dx, float dz);

// The movie and its editor while one is edited (null otherwise).
TMovie* EditedMovie();
movieed::GMovieEditor* Editor();
}  // namespace MovieFlavour
