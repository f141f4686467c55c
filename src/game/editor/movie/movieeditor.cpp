// The movie editor: transport, camera keys and paths, saving, rendering,
// sound recording and batch runs over an engine movie.
#include "game/editor/movie/movieeditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/maths/angles.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "engine/effects/defxbase.h"
#include "game/editor/movie/moviesound.h"
#include "platform/paths.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/tscene.h"

namespace movieed {

namespace {

// Orbit and turn angles per screen fraction at the default field of view.
constexpr float kAngleUnit = 0.001256637f;

// The editable quantities of a camera at one frame (world points).
struct CameraState {
    // ChangeKey fills this struct by position, so the order of the fields matters: Shake comes
    // from the track's Extra and Background from its ExtraVector.
    Vector3 Eye, Target;
    float Roll, Fov, Shake;
    Vector3 Background;
};

// v turned about the unit axis by the angle (right-handed).
Vector3 Rotate(const Vector3& v, const Vector3& axis, float angle) {
    // This is Rodrigues' formula: the part of v across the axis is turned by cosine and sine, and
    // the part along the axis is kept. The axis must have unit length, as nothing normalizes it
    // here. Example: (1, 0, 0) about (0, 1, 0) by a quarter turn gives (0, 0, -1).
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector3 cross = VectorCross(axis, v);
    const float dot = VectorDot(axis, v);
    return VectorAdd(VectorAdd(VectorScale(v, c), VectorScale(cross, s)), VectorScale(axis, dot * (1 - c)));
}

// An offset turned by yaw about the world's up axis and by pitch about the
// horizontal axis across it.
Vector3 YawPitch(const Vector3& offset, float yaw, float pitch) {
    Vector3 o = Rotate(offset, Vector3{0, 1, 0}, yaw);
    // The side axis is taken from the offset after the yaw, so the pitch follows the new heading.
    // An offset pointing straight up or down has no horizontal axis across it, and when side is
    // near zero the pitch is left out.
    const Vector3 side = NormalizedVector(VectorCross(Vector3{0, 1, 0}, o));
    if (!IsNearZeroVector(side)) o = Rotate(o, side, pitch);
    return o;
}

// A dot counts only after the last slash of either kind: "dir/clip.x" gives "dir/clip", while
// "dir.x/clip" comes back whole because its dot belongs to the folder.
std::string WithoutExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// Only '/' is looked for, so backslashes have to be converted beforehand, as SystemPath does. A
// bare file name, or a file directly under "/", makes no folder.
void MakeParentFolders(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakeFolders(file.substr(0, slash).c_str());
}

DSoundSet* Sounds() { return ::EfxBase ? ::EfxBase->SoundSet : nullptr; }

}  // namespace

// A null host is replaced by the member whose methods do nothing, so host_ is never null and is
// called unchecked everywhere. nullHost_ is declared after host_ and is not constructed yet at
// this point; only its address is taken.
GMovieEditor::GMovieEditor(GMovieEditorHost* host)
    : Shake(IdentityMatrix()), host_(host ? host : &nullHost_), shakeRandom_(std::random_device{}()) {}

// Deactivate still writes to the movie and calls the host when a render or recording is running,
// so both must outlive the editor, or Deactivate must be called before they go.
GMovieEditor::~GMovieEditor() { Deactivate(); }

// ------------------------------------------------------------ lifecycle

bool GMovieEditor::Activate(TMovie* movie) {
    // The old movie is let go before the new one is checked, so a refused movie leaves the editor
    // with none.
    Deactivate();
    if (!movie || movie->FrameCount <= 0) return false;
    Movie = movie;
    // A root set by the caller beforehand is kept. Otherwise it is the game folder, a slash and
    // the movie folder with forward slashes: "/games/x" and "Data\Emv" become "/games/x/Data/Emv".
    if (OutputRoot.empty()) {
        std::string root = ::Game && ::Game->RootFolder[0] ? ::Game->RootFolder : "";
        if (!root.empty() && root.back() != '/') root += '/';
        std::string emv = ::EfxBase ? ::EfxBase->EmvPath : "";
        std::replace(emv.begin(), emv.end(), '\\', '/');
        OutputRoot = root + emv;
    }
    PlaySpeed = 0;
    CurrentFrame = 0;
    // The seek, trackbar and label are set directly because SetFrame returns early when the movie
    // already stands on the wanted frame, which would leave the old label and trackbar position.
    Movie->SeekFrame(1, 0);
    TrackbarFrame = 0;
    TimeLabel = FrameTimecode(0);
    SelectedKeyLine = -1;
    return true;
}

void GMovieEditor::Deactivate() {
    if (!Movie) return;
    Jobs.clear();
    batchRunning_ = false;
    StopRender();
    StopSoundRecording();
    PlaySpeed = 0;
    // The pointer is cleared last, since StopRender and StopSoundRecording both use Movie without
    // checking it.
    Movie = nullptr;
}

void GMovieEditor::Frame(float dt) {
    if (!Movie) return;
    if (PlaySpeed != 0) {
        // Speeds 1 and -1 run at the movie's own rate and 2 and -2 ten times as fast; the sign
        // only picks the direction. dt is in seconds.
        const float step = dt * kFramesPerSecond * (std::abs(PlaySpeed) == 2 ? 10.0f : 1.0f);
        const float next = PlaySpeed > 0 ? CurrentFrame + step : CurrentFrame - step;
        // The end is judged from the unclamped value. Forward play ends at the last frame,
        // backward play at 0.
        const bool atEnd = PlaySpeed > 0 ? next >= float(LastFrame()) : next <= 0;
        SetFrame(next, true);
        if (atEnd) {
            // A batch job cut short by the movie's end is done: the next one
            // starts instead of the list stalling.
            const bool jobDone = batchRunning_ && (Rendering || RecordingSound) && !Jobs.empty();
            // Both stops clear the Rendering and RecordingSound flags, so jobDone has to be worked
            // out before them.
            StopRender();
            StopSoundRecording();
            SetPlaySpeed(0);
            if (jobDone) {
                Jobs.pop_front();
                StartNextBatchJob();
                // The new job waits for the next call: the recording step and the end-frame test
                // below must not act on it within the step that ended the previous one.
                return;
            }
        }
    } else if (CurrentFrame != std::floor(CurrentFrame)) {
        // Once paused, the transport drops its fraction and stands on a whole frame: 12.7 becomes
        // 12.
        CurrentFrame = std::floor(CurrentFrame);
    }
    if (RecordingSound) {
        Movie->PlaySoundTrackTo(int32_t(CurrentFrame));
        ListenAtSelectedCamera();
        // The recorder counts from the start of the recording, not of the movie: begun at frame
        // 100 and now at 130, it is told 30.
        if (recorder_) recorder_->PlayedFrames(int32_t(CurrentFrame) - recordStart_);
    }
    // The comparison is strict, so the job's end frame still belongs to it: with EndFrame 200 the
    // job goes on at 200.0 and ends at 200.5. A job ending on the movie's last frame never gets
    // past it, because SetFrame clamps; the atEnd branch above finishes that one.
    if ((Rendering || RecordingSound) && !Jobs.empty() && CurrentFrame > float(Jobs.front().EndFrame)) {
        Jobs.pop_front();
        StartNextBatchJob();
    }
}

// Control ids repeat between the windows, so the dialog has to be told apart first: 1130 is the
// frame trackbar in one and the tension trackbar in another.
bool GMovieEditor::Command(int dialog, int id, int value) {
    if (!Movie) return false;
    if (dialog == kTransportDialog) {
        switch (id) {
            case 1130: SetFrame(float(value), false); return true;
            case 1133: SetFrame(0, true); return true;
            case 1138: SetFrame(float(LastFrame()), true); return true;
            // Single steps start from the whole frame, so from 12.7 this goes to 11 and the next
            // case to 13. SetFrame clamps steps that pass either end.
            case 1139: SetFrame(std::floor(CurrentFrame) - 1, true); return true;
            case 1140: SetFrame(std::floor(CurrentFrame) + 1, true); return true;
            case 1141: SetFrame(std::floor(CurrentFrame) - 30, true); return true;
            case 1142: SetFrame(std::floor(CurrentFrame) + 30, true); return true;
            case 1134: SetPlaySpeed(1); return true;
            case 1132: SetPlaySpeed(2); return true;
            case 1136: SetPlaySpeed(-1); return true;
            case 1135: SetPlaySpeed(-2); return true;
            case 1137: SetPlaySpeed(0); return true;
            case 1143:
                // The same control starts and stops. Stopping also empties the job list, or a
                // batch would have jobs left to carry on with; starting uses the default folder
                // and no shake file.
                if (Rendering || RecordingSound) {
                    Jobs.clear();
                    batchRunning_ = false;
                    StopRender();
                    StopSoundRecording();
                    SetPlaySpeed(0);
                } else {
                    StartRender(nullptr, nullptr);
                }
                return true;
            default: return false;
        }
    }
    if (dialog == kCameraPathDialog) {
        switch (id) {
            case 1130:
            case 1131:
            case 1132: SetKeyTCB(id - 1130, value); return true;
            case 1134: SelectKey(value); return true;
            case 1135: GoToKey(); return true;
            case 1136: DeleteKey(); return true;
            case 1137: SetCameraView(value != 0); return true;
            case 1138: KeyFromView(); return true;
            case 1139: LinkCamera(0); return true;
            case 1140: LinkCamera(1); return true;
            case 1141: PutCameraTo(); return true;
            default: return false;
        }
    }
    if (dialog == kMovieEditorDialog) {
        switch (id) {
            case 1143: AddCamera(); return true;
            case 1125: SetEffects(value != 0); return true;
            default: return false;
        }
    }
    return false;
}

// ------------------------------------------------------------ transport

int32_t GMovieEditor::LastFrame() const { return Movie ? std::max(Movie->FrameCount - 1, 0) : 0; }

void GMovieEditor::SetFrame(float frame, bool moveTrackbar) {
    if (!Movie) return;
    frame = std::clamp(frame, 0.0f, float(LastFrame()));
    CurrentFrame = frame;
    const auto whole = int32_t(std::floor(frame));
    // A render shows positions between frames: for 12.25 the movie is put fully on 12 and then a
    // quarter of the way to 13. The clamp above leaves no fraction on the last frame, so whole + 1
    // never passes it. If the movie's frame number ends up as it was, the shake stays too, so blur
    // sub-steps within one frame share a shake.
    if (Rendering) {
        const int32_t shown = Movie->CurrentFrame;
        Movie->SeekFrame(1, whole);
        const float part = frame - float(whole);
        if (part > 0) Movie->SeekFrame(part, whole + 1);
        if (Movie->CurrentFrame == shown) return;
        NextShake();
    } else {
        if (whole == Movie->CurrentFrame) return;
        // While recording, the movie is not sought here; Frame advances it through
        // PlaySoundTrackTo. The trackbar and label still follow, but the objects are not
        // synchronized.
        if (!RecordingSound) Movie->SeekFrame(1, whole);
    }
    if (moveTrackbar) TrackbarFrame = whole;
    TimeLabel = FrameTimecode(whole);
    if (RecordingSound) return;
    host_->ResyncObjects();
}

void GMovieEditor::SetPlaySpeed(int speed) {
    // Every speed change ends a running render or recording. StartRender and StartSoundRecording
    // therefore call SetPlaySpeed before they set their own flag; the other way round they would
    // stop themselves at once.
    StopRender();
    StopSoundRecording();
    PlaySpeed = std::clamp(speed, -2, 2);
    if (PlaySpeed != 0) host_->EndGestures();
}

// ------------------------------------------------------------ cameras

TMovieTrack* GMovieEditor::Track(int index) const {
    if (!Movie || index < 0 || size_t(index) >= Movie->Tracks.size()) return nullptr;
    return Movie->Tracks[size_t(index)].get();
}

void GMovieEditor::SetCameraView(bool on) {
    CameraViewOn = on;
    host_->SetCameraView(on);
}

int GMovieEditor::SelectedTrack() const {
    SelectedEnd end;
    return FirstEnd(&end) ? end.Track : -1;
}

// Only the first selected end is considered. True guarantees that its track exists, which is why
// callers use Track(end->Track) without a null check; on false *end is untouched.
bool GMovieEditor::FirstEnd(SelectedEnd* end) const {
    const std::vector<SelectedEnd> ends = host_->SelectedCameraEnds();
    if (ends.empty() || !Track(ends[0].Track)) return false;
    *end = ends[0];
    return true;
}

// One above the highest number in use, so gaps are not filled: cameras 1, 2 and 5 give 6, and an
// empty list gives 1. Batch jobs name cameras by this number, so it should stay unique.
int32_t GMovieEditor::NextCameraNumber() const {
    int32_t n = 0;
    if (Movie)
        for (const auto& t : Movie->Tracks) n = std::max(n, t->Value);
    return n + 1;
}

int GMovieEditor::TrackOfCamera(int32_t number) const {
    if (!Movie) return -1;
    for (size_t i = 0; i < Movie->Tracks.size(); ++i)
        if (Movie->Tracks[i]->Value == number) return int(i);
    return -1;
}

bool GMovieEditor::AddCamera() {
    if (!Movie) return false;
    auto track = std::make_unique<TMovieTrack>(Movie);
    track->Value = NextCameraNumber();
    track->SetTime(-1);
    // The track must be in the list before binding, because the host is handed its index. If
    // binding fails, the track is taken out again and the movie is as before.
    Movie->Tracks.push_back(std::move(track));
    const int index = int(Movie->Tracks.size()) - 1;
    if (!host_->BindCamera(index)) {
        Movie->Tracks.pop_back();
        LogPrint("movie editor: the new camera could not be bound to an editor object");
        return false;
    }
    host_->SelectOnlyCamera(index);
    host_->SetModified();
    host_->UpdateDialogs(kUpdateAll);
    return true;
}

template <class F>
void GMovieEditor::ChangeKey(int track, F change) {
    TMovieTrack* t = Track(track);
    if (!t) return;
    // Keys are placed on whole frames, so at 12.7 the key goes to 12. The track is evaluated there
    // first, so the quantities that `change` leaves alone are keyed with the values the path
    // already had at that frame.
    const float frame = std::floor(CurrentFrame);
    t->SetTime(frame);
    CameraState s{t->WorldPosition, t->WorldTarget, t->Roll, t->Fov, t->Extra, t->ExtraVector};
    change(s, *t);
    t->SetKey(frame, s.Eye, s.Target, s.Roll, s.Fov, s.Shake, s.Background, true);
    KeyChanged(track, kUpdateCamera);
}

void GMovieEditor::KeyChanged(int track, uint32_t update) {
    host_->PathChanged(track);
    host_->SetModified();
    host_->UpdateDialogs(update);
}

void GMovieEditor::MoveCameraEnd(const SelectedEnd& end, const Vector3& position) {
    ChangeKey(end.Track, [&](CameraState& s, TMovieTrack&) {
        (end.End == CameraEnd::Eye ? s.Eye : s.Target) = position;
    });
}

void GMovieEditor::PutCameraTo() {
    SelectedEnd end;
    Vector3 position;
    uint32_t ship = 0;
    if (!FirstEnd(&end) || !host_->SecondSelected(&position, &ship)) return;
    MoveCameraEnd(end, position);
}

void GMovieEditor::LinkCamera(int mode) {
    SelectedEnd end;
    if (!FirstEnd(&end)) return;
    Vector3 position;
    uint32_t ship = 0;
    // No second object and one that is not a ship both give id 0, and the anchor is set with it
    // all the same. The anchor is set on the track itself, so no key is written.
    if (!host_->SecondSelected(&position, &ship)) ship = 0;
    TMovieTrack* t = Track(end.Track);
    if (end.End == CameraEnd::Eye)
        t->SetPositionAnchor(ship, mode == 1);
    else
        t->SetTargetAnchor(ship, mode == 1);
    host_->PathChanged(end.Track);
    host_->SetModified();
}

void GMovieEditor::KeyFromView() {
    SelectedEnd end;
    Vector3 eye, centre;
    float roll = 0;
    if (!FirstEnd(&end) || !host_->BattleCamera(&eye, &centre, &roll)) return;
    // The background offset is the one quantity kept from the track. The battle camera's roll has
    // the opposite sign to the track's, hence the negation.
    ChangeKey(end.Track, [&](CameraState& s, TMovieTrack&) {
        s.Eye = eye;
        s.Target = centre;
        s.Roll = -roll;
        s.Fov = kViewFov;
        s.Shake = 0;
    });
    SetCameraView(true);
}

void GMovieEditor::OrbitCamera(float dx, float dy, float sx, float sy) {
    SelectedEnd end;
    if (!FirstEnd(&end) || sx <= 0 || sy <= 0) return;
    ChangeKey(end.Track, [&](CameraState& s, TMovieTrack&) {
        // The angle shrinks with the field of view, so a zoomed-in camera turns more slowly: at
        // half of kViewFov the same drag turns it half as far. The rotation keeps the distance
        // between eye and target.
        const float u = s.Fov * kAngleUnit / kViewFov;
        s.Eye = VectorAdd(s.Target, YawPitch(VectorSub(s.Eye, s.Target), dx / sx * u, -dy / sy * u));
    });
}

void GMovieEditor::DollyCamera(float dy, float sy) {
    SelectedEnd end;
    if (!FirstEnd(&end) || sy <= 0) return;
    ChangeKey(end.Track, [&](CameraState& s, TMovieTrack&) {
        // Along the unit view axis, a unit per reference pixel.
        const Vector3 axis = VectorSub(s.Target, s.Eye);
        // Dividing by the length makes the step independent of how far the target is, so the eye
        // can move up to the target and past it. With eye and target in one place there is no
        // direction, and the eye stays. A positive dy moves it away.
        const float length = VectorLength(axis);
        if (length > 0) s.Eye = VectorAdd(s.Eye, VectorScale(axis, -dy / sy / length));
    });
}

void GMovieEditor::TurnCamera(float dx, float dy, float sx, float sy) {
    SelectedEnd end;
    if (!FirstEnd(&end) || sx <= 0 || sy <= 0) return;
    ChangeKey(end.Track, [&](CameraState& s, TMovieTrack&) {
        const float u = s.Fov * kAngleUnit / kViewFov;
        // The counterpart of OrbitCamera: the eye stays and the target swings round it, with both
        // signs reversed.
        s.Target = VectorAdd(s.Eye, YawPitch(VectorSub(s.Target, s.Eye), -dx / sx * u, dy / sy * u));
    });
}

void GMovieEditor::RollCameras(float dy, float sy) {
    if (sy <= 0) return;
    for (const SelectedEnd& e : host_->SelectedCameraEnds())
        ChangeKey(e.Track, [&](CameraState& s, TMovieTrack&) {
            float r = s.Roll + 2 * kPi / 1000 * dy / sy;
            // Wraps the roll into -pi up to but not including pi. fmod keeps the sign of its
            // operand, so a negative rest is lifted by a full turn. Example: 3.2 becomes 6.3416,
            // the rest is 0.0584, and the roll ends at about -3.083.
            r = std::fmod(r + kPi, 2 * kPi);
            if (r < 0) r += 2 * kPi;
            s.Roll = r - kPi;
        });
}

void GMovieEditor::ScaleFov(float dx) {
    for (const SelectedEnd& e : host_->SelectedCameraEnds())
        ChangeKey(e.Track, [&](CameraState& s, TMovieTrack&) {
            // The exponential makes equal drags scale by equal ratios: 300 multiplies the field of
            // view by about 2.718, and -300 takes it back unless a limit was hit. The result can't
            // turn negative.
            s.Fov = std::clamp(s.Fov * std::exp(dx / 300.0f), kMinFov, kMaxFov);
        });
}

void GMovieEditor::ChangeShake(float dx) {
    for (const SelectedEnd& e : host_->SelectedCameraEnds())
        ChangeKey(e.Track, [&](CameraState& s, TMovieTrack&) { s.Shake = std::max(0.0f, s.Shake + dx / 2000.0f); });
}

void GMovieEditor::ShiftBackgroundOffset(float dx, float dz) {
    SelectedEnd end;
    if (!FirstEnd(&end)) return;
    // ChangeKey has just evaluated the track at the keyed frame, so t.View is the orientation of
    // that frame.
    ChangeKey(end.Track, [&](CameraState& s, TMovieTrack& t) {
        // The camera's orientation turns camera space into world space.
        const Vector3 world = TransformNormal(Vector3{dx, 0, dz}, InverseMatrix(t.View));
        s.Background = VectorAdd(s.Background, world);
    });
}

std::vector<PathLine> GMovieEditor::PathLines(int track, CameraEnd end) const {
    std::vector<PathLine> lines;
    TMovieTrack* t = Track(track);
    if (!t || t->KeyCount() == 0) return lines;
    // Sampling moves the track's current time even though this method is const, so the time is
    // saved here and put back at the end.
    const float saved = t->CurrentTime;
    auto point = [&](float time) {
        t->SetTime(time);
        return end == CameraEnd::Eye ? t->WorldPosition : t->WorldTarget;
    };
    // Whether a key of the track sits on the frame.
    auto keyAt = [t](int frame) {
        // The first channel stands for the whole track, since ChangeKey keys all channels
        // together.
        for (const EnvelopeKey* k = t->Channels[0].First; k; k = k->Next)
            if (int(std::lround(k->Time)) == frame) return true;
        return false;
    };
    auto cross = [&lines](const Vector3& c, float half) {
        const Vector3 axes[3] = {{half, 0, 0}, {0, half, 0}, {0, 0, half}};
        for (const Vector3& a : axes) lines.push_back({VectorSub(c, a), VectorAdd(c, a)});
    };
    // The path is sampled every 15 frames and at its end; key frames wear
    // a large cross, every 30th frame between them a small one.
    const int first = int(std::lround(t->FirstKeyTime)), last = int(std::lround(t->LastKeyTime));
    Vector3 previous{};
    for (int i = first; i <= last; ++i) {
        // Example with keys at 10 and 50: frame 10 gets a large cross, lines run 10-15, 15-30,
        // 30-45 and 45-50, frame 30 gets a small cross and frame 50 a large one. The first frame
        // has no line because there is no previous point yet.
        const bool segment = i > first && (i == last || i % 15 == 0);
        const bool key = keyAt(i);
        if (!segment && !key && i % 30 != 0) continue;
        const Vector3 p = point(float(i));
        if (segment) lines.push_back({previous, p});
        if (key || i % 30 == 0) cross(p, key ? kCrossHalfSize : kSmallCrossHalfSize);
        previous = p;
    }
    t->SetTime(saved);
    return lines;
}

std::vector<std::string> GMovieEditor::KeyLines(int track) const {
    std::vector<std::string> lines;
    TMovieTrack* t = Track(track);
    if (!t) return lines;
    unsigned n = 0;
    // Lines are numbered from 0 in the order KeyOf walks the keys, so a list line can go straight
    // to SelectKey.
    for (const EnvelopeKey* k = t->Channels[0].First; k; k = k->Next, ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "#%02u / %s", n, FrameTimecode(int32_t(k->Time)).c_str());
        lines.push_back(line);
    }
    return lines;
}

namespace {
// Null for a negative number and for one past the last key. The track itself must not be null;
// callers get it through FirstEnd.
const EnvelopeKey* KeyOf(const TMovieTrack* t, int n) {
    const EnvelopeKey* k = t->Channels[0].First;
    for (int i = 0; k && i < n; ++i) k = k->Next;
    return n >= 0 ? k : nullptr;
}
}  // namespace

void GMovieEditor::SelectKey(int line) {
    SelectedEnd end;
    // A line without a key, -1 included, clears the selection, and the trackbars go to 0 and are
    // disabled. Otherwise they show the parameters in hundredths, so a tension of 0.25 stands at
    // 25.
    const EnvelopeKey* k = FirstEnd(&end) ? KeyOf(Track(end.Track), line) : nullptr;
    SelectedKeyLine = k ? line : -1;
    KeyTrackbarsEnabled = k != nullptr;
    KeyTrackbars[0] = k ? int(std::lround(k->Tension * 100)) : 0;
    KeyTrackbars[1] = k ? int(std::lround(k->Continuity * 100)) : 0;
    KeyTrackbars[2] = k ? int(std::lround(k->Bias * 100)) : 0;
}

void GMovieEditor::SetKeyTCB(int which, int position) {
    SelectedEnd end;
    if (which < 0 || which > 2 || !FirstEnd(&end)) return;
    TMovieTrack* t = Track(end.Track);
    const EnvelopeKey* k = KeyOf(t, SelectedKeyLine);
    if (!k) return;
    // SetKeyParams takes all three values, so the two that were not moved are passed on from the
    // key. A position of 150 is held at 100 and stored as 1.0.
    float tcb[3] = {k->Tension, k->Continuity, k->Bias};
    KeyTrackbars[which] = std::clamp(position, -100, 100);
    tcb[which] = float(KeyTrackbars[which]) / 100.0f;
    t->SetKeyParams(SelectedKeyLine, tcb[0], tcb[1], tcb[2]);
    host_->PathChanged(end.Track);
}

void GMovieEditor::GoToKey() {
    SelectedEnd end;
    if (!FirstEnd(&end)) return;
    if (const EnvelopeKey* k = KeyOf(Track(end.Track), SelectedKeyLine)) SetFrame(k->Time, true);
}

void GMovieEditor::DeleteKey() {
    SelectedEnd end;
    if (!FirstEnd(&end) || !KeyOf(Track(end.Track), SelectedKeyLine)) return;
    Track(end.Track)->DeleteKey(SelectedKeyLine);
    // Later keys move up a line once one is gone, so the old line number would point at a
    // different key; the selection is cleared instead.
    SelectKey(-1);
    KeyChanged(end.Track, kUpdateKeys);
}

// ------------------------------------------------------------ saving

bool GMovieEditor::Save() { return Movie && Movie->SaveTracks(); }

bool GMovieEditor::SaveAs(const char* path) {
    if (!Movie || !path || !path[0]) return false;
    std::error_code ec;
    // Resolved paths are compared so that saving onto the movie's own file, however it is spelled,
    // skips the copy. For another path the whole movie is copied first, and the tracks are then
    // exported into that copy. A sound track that fails to copy does not fail the save.
    if (std::filesystem::weakly_canonical(path, ec) != std::filesystem::weakly_canonical(Movie->FileName, ec)) {
        std::filesystem::copy_file(Movie->FileName, path, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            LogPrint("movie editor: %s cannot be written (%s)", path, ec.message().c_str());
            return false;
        }
        // The sound track goes with the movie.
        std::error_code ignored;
        if (std::filesystem::exists(Movie->FileName + "s", ignored))
            std::filesystem::copy_file(Movie->FileName + "s", std::string(path) + "s",
                                       std::filesystem::copy_options::overwrite_existing, ignored);
    }
    return Movie->ExportTracks(path);
}

void GMovieEditor::SetEffects(bool on) {
    if (!Movie) return;
    EffectsOn = on;
    Movie->ShipsOnly = !on;
    // ShipsOnly takes effect on a seek, so the current frame is sought again; SetFrame would
    // return early here, as the frame has not changed.
    Movie->SeekFrame(1, Movie->CurrentFrame);
    host_->ResyncObjects();
}

// ------------------------------------------------------------ rendering

std::string GMovieEditor::SystemPath(const std::string& gamePath) const {
    // With the root "/g/emv", the batch path "shots\one" becomes "/g/emv/shots/one".
    std::string p = gamePath;
    std::replace(p.begin(), p.end(), '\\', '/');
    std::string root = OutputRoot;
    if (!root.empty() && root.back() != '/') root += '/';
    return root + p;
}

bool GMovieEditor::StartRender(const char* folder, const char* shakeFile) {
    if (!Movie || Rendering) return false;
    if (shakeFile && shakeFile[0]) {
        MakeParentFolders(shakeFile);
        std::error_code ec;
        // A shake file that already exists is played back and a new one is written, so a second
        // render with the same file repeats the shake of the first.
        shakePlayback_ = std::filesystem::exists(shakeFile, ec);
        shakeFile_ = std::fopen(shakeFile, shakePlayback_ ? "rb" : "wb");
        if (!shakeFile_) LogPrint("movie render: shake file %s cannot be opened", shakeFile);
        host_->SetShakeMode(!shakeFile_ ? 0 : shakePlayback_ ? -1 : 1);
    }
    const std::string out = folder && folder[0] ? std::string(folder) : WithoutExtension(Movie->FileName);
    // The movie is put one frame back, though not below 0, so that arriving at the start frame
    // counts as a change in SetFrame and gets its own shake. Rendering is still false here, so the
    // StopRender inside SetPlaySpeed does nothing and leaves the shake file open.
    SetFrame(CurrentFrame - 1, false);
    SetPlaySpeed(1);
    if (DApplication* app = ::Game) {
        savedNoGlow_ = app->NoGlow;
        savedGlowNoBlend_ = app->GlowNoBlend;
        savedBlur_ = app->MotionBlurFrames;
        // Glow follows the layer mask, so LayerMask has to be set before StartRender is called.
        const bool glow = (LayerMask & kGlowLayer) != 0;
        app->GlowNoBlend = glow;
        app->NoGlow = !glow;
        app->MotionBlurFrames = kBlurSubFrames;
        app->StartSequenceCapture(out.c_str());
    } else {
        MakeFolders(out.c_str());
    }
    HideOverlays = true;
    RenderFolder = out;
    if (Movie->Scene) Movie->Scene->Time = 0;
    Rendering = true;
    RenderChecked = true;
    return true;
}

void GMovieEditor::StopRender() {
    // Without a running render nothing is touched; otherwise the saved application settings would
    // be written back without having been saved. The layer masks and the shake factor are reset
    // below, so each batch job has to set its own again.
    if (!Rendering) return;
    if (DApplication* app = ::Game) {
        app->CaptureSequence = false;
        app->NoGlow = savedNoGlow_;
        app->GlowNoBlend = savedGlowNoBlend_;
        app->MotionBlurFrames = savedBlur_;
    }
    HideOverlays = false;
    CloseShake();
    LayerMask = kAllLayers;
    Movie->LayerMask = kAllLayers;
    ShakeFactor = 0;
    host_->SetShakeFactor(0);
    Rendering = false;
    RenderChecked = false;
}

void GMovieEditor::NextShake() {
    // Shaking of the selected camera: its shake channel times the factor,
    // as small random turns about the camera's x and y axes.
    SelectedEnd end;
    float amount = 0;
    if (FirstEnd(&end)) {
        TMovieTrack* t = Track(end.Track);
        t->SetTime(std::floor(CurrentFrame));
        // The factor works as a percentage: a shake channel of 0.02 and a factor of 50 give 0.01,
        // the largest turn either way about each axis.
        amount = t->Extra * ShakeFactor * 0.01f;
    }
    std::uniform_real_distribution<float> turn(-1, 1);
    Matrix4 m = IdentityMatrix();
    if (amount > 0) m = MultiplyMatrix(RotationXMatrix(turn(shakeRandom_) * amount), RotationYMatrix(turn(shakeRandom_) * amount));
    // The file holds one raw matrix per frame shown, with no frame numbers, so playback matches
    // only if it starts at the same frame as the recording. When the file runs out, the random
    // shake just worked out is used.
    if (shakeFile_ && shakePlayback_) {
        Matrix4 recorded;
        if (std::fread(&recorded, 1, sizeof recorded, shakeFile_) == sizeof recorded) m = recorded;
    } else if (shakeFile_) {
        static_assert(sizeof(Matrix4) == 64, "the shake state is 64 bytes");
        if (std::fwrite(&m, 1, sizeof m, shakeFile_) != sizeof m) LogPrint("movie render: shake file write failed");
    }
    Shake = m;
}

void GMovieEditor::CloseShake() {
    if (shakeFile_) std::fclose(shakeFile_);
    if (shakeFile_) host_->SetShakeMode(0);
    shakeFile_ = nullptr;
    shakePlayback_ = false;
    // Shake goes back to the identity so that CameraView gives the plain camera again after a
    // render.
    Shake = IdentityMatrix();
}

bool GMovieEditor::CameraView(int track, Matrix4* view, float* fov) const {
    TMovieTrack* t = Track(track);
    if (!t) return false;
    // The fractional frame is used, unlike for keys, so the camera also moves between whole frames
    // during a render.
    t->SetTime(CurrentFrame);
    *view = MultiplyMatrix(t->View, Shake);
    *fov = t->Fov;
    return true;
}

// ------------------------------------------------------------ sound

bool GMovieEditor::StartSoundRecording(const char* file) {
    if (!Movie || RecordingSound) return false;
    std::string path;
    if (file && file[0]) {
        path = file;
        MakeParentFolders(path);
    } else {
        const std::string folder = WithoutExtension(Movie->FileName);
        MakeFolders(folder.c_str());
        char name[32];
        // The default name is the local month, day and time: 5 March at 14:07:09 gives
        // "0305_140709.wav", in a folder named after the movie.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(name, sizeof name, "%m%d_%H%M%S.wav", &local);
        path = folder + "/" + name;
    }
    Movie->RewindSoundTrack(int32_t(CurrentFrame));
    SetPlaySpeed(1);
    if (!recorder_) recorder_ = std::make_unique<GMovieSoundRecorder>();
    // A device without capture records nothing; the program goes on.
    if (!recorder_->Start(::WaveIO, path.c_str())) {
        SetPlaySpeed(0);
        return false;
    }
    recordStart_ = int32_t(CurrentFrame);
    SoundFile = path;
    RecordingSound = true;
    RenderChecked = true;
    // Restarting the clock keeps the time spent opening the recording out of the next dt, which
    // would otherwise push the movie ahead.
    host_->RestartClock();
    return true;
}

void GMovieEditor::ListenAtSelectedCamera() {
    DSoundSet* set = Sounds();
    TMovieTrack* t = Track(SelectedTrack());
    // Without a sound set or a selected camera the listener stays where it was.
    if (!set || !t) return;
    t->SetTime(CurrentFrame);
    set->ListenerPos[0] = t->WorldPosition.x;
    set->ListenerPos[1] = t->WorldPosition.y;
    set->ListenerPos[2] = t->WorldPosition.z;
    static_assert(sizeof set->View == sizeof t->View, "the listener's view is a 4 x 4 matrix");
    std::memcpy(set->View, &t->View, sizeof set->View);
}

void GMovieEditor::StopSoundRecording() {
    if (!RecordingSound) return;
    if (recorder_) recorder_->Stop();
    Movie->RewindSoundTrack(0);
    // A batch job may have narrowed the sound groups, so all of them are let through again.
    if (DSoundSet* set = Sounds()) set->GroupMask = 0xFFFFFFFFu;
    RecordingSound = false;
    RenderChecked = false;
}

// ------------------------------------------------------------ batches

bool GMovieEditor::RunBatchFile(const char* path) {
    if (!Movie || !path) return false;
    StopRender();
    StopSoundRecording();
    SetPlaySpeed(0);
    std::unique_ptr<CVReader> reader;
    // The virtual disk is tried first and a loose file second. A batch that opens but yields no
    // jobs still returns true; nothing is then started.
    if (::VDisk) reader.reset(::VDisk->Open(path, nullptr, true));
    if (!reader) {
        reader = std::make_unique<CVReader>();
        if (!reader->OpenLoose(path, path, true, 0, nullptr)) reader.reset();
    }
    if (!reader) {
        LogPrint("movie batch %s cannot be opened", path);
        return false;
    }
    Jobs.clear();
    for (BatchJob& j : ParseBatch(*reader, [this](int32_t n) { return TrackOfCamera(n) >= 0; }))
        Jobs.push_back(std::move(j));
    reader.reset();
    StartNextBatchJob();
    return true;
}

void GMovieEditor::StartNextBatchJob() {
    StopRender();
    StopSoundRecording();
    SetPlaySpeed(0);
    batchRunning_ = !Jobs.empty();
    if (Jobs.empty()) return;
    // The job at the front is the one being started, so callers remove the finished one first. Its
    // camera is selected before anything else because the shake and the listener both follow the
    // first selected end.
    const BatchJob job = Jobs.front();
    const int track = TrackOfCamera(job.Camera);
    host_->SelectOnlyCamera(track);
    SetCameraView(true);
    SetFrame(float(job.StartFrame), true);
    // Set after the stops above, since StopRender clears the shake factor.
    ShakeFactor = job.ShakeFactor;
    host_->SetShakeFactor(job.ShakeFactor);
    if (job.Kind == JobKind::Sound) {
        if (!StartSoundRecording(SystemPath(job.Output).c_str())) {
            // Nothing can be recorded: the job is dropped, the list goes on.
            Jobs.pop_front();
            // The recursion ends because each call has one job fewer, and an empty list returns
            // early.
            StartNextBatchJob();
            return;
        }
        if (DSoundSet* set = Sounds()) set->GroupMask = job.Mask;
    } else {
        // For a render the mask means layers, for a sound job sound groups. It is set before
        // StartRender, which reads the glow choice from it.
        LayerMask = job.Mask;
        Movie->LayerMask = job.Mask;
        StartRender(SystemPath(job.Output).c_str(), SystemPath(job.ShakePath).c_str());
    }
}

}  // namespace movieed
