// The editor's overlay over the rendered scene: the origin cross, then
// every object's guides (additive lines, depth-tested without depth writes)
// and its screen markers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "basic/render/dspace.h"
#include "game/editor/mission/gimissioneditor.h"
#include "game/editor/mission/movieflavour.h"
#include "game/editor/movie/movieeditor.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/tscene.h"
#include "universe/umapobjects.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"
#include "tactics/ship/tmarkers.h"
#include "tactics/ship/tship.h"

namespace {

Vector3 Along(const Vector3& p, const Vector3& d, float k) { return {p.x + d.x * k, p.y + d.y * k, p.z + d.z * k}; }

bool CameraViewOn() {
    const movieed::GMovieEditor* e = MovieFlavour::Editor();
    return e && e->CameraViewOn;
}

// The row is picked by kind, so the table must stay in enum order; a kind added without a row
// would be zero-filled to black and vanish under additive drawing. A pipe exit or looked-at point
// gets half its parent's brightness: the exit is (0.5, 0.35, 0.2) against (1, 0.7, 0.4).
void MarkerColour(const GMEObject& o, float c[4]) {
    static const float kKinds[kMEKindCount][3] = {
        {0, 1, 1},     {1, 1, 1},       {1, 0.7f, 0.4f}, {1, 1, 0}, {1, 0.3f, 0},   {0, 0, 1},   {0.4f, 0.2f, 0},
        {1, 0, 1},     {1, 1, 1},       {1, 1, 1},       {0.5f, 0.5f, 0}, {1, 0.1f, 1}, {1, 1, 0.5f},
    };
    const float* k = kKinds[o.kind];
    const float half = (o.parent && (o.kind == kMEPipe || o.kind == kMECamera)) ? 0.5f : 1.0f;
    c[0] = k[0] * half;
    c[1] = k[1] * half;
    c[2] = k[2] * half;
    c[3] = 1;
}

}  // namespace

// Works in two stages: guide lines and spheres in world space under additive blending, then
// markers, ticks and brackets under blend mode 0. Colours carry brightness, since added light has
// no use for alpha, and dimmer guides simply use smaller factors.
void GMEObject::Draw() {
    DSpace* ds = editor ? editor->Device : nullptr;
    if (!ds || !ds->Device) return;
    const bool dragSprites = editor->dragging && !CameraViewOn();
    if (kind == kMEBgImage) {
        // Only a marker on the camera sphere while it is dragged.
        if (dragSprites && selected && editor->scene) {
            const float magenta[4] = {1, 0.1f, 1, 1};
            editor->scene->DrawMarker(GetPosition(), true, magenta);
        }
        return;
    }
    std::vector<MovieFlavour::OverlayLine> cameraLines;
    // CameraOverlay both fills the lines and decides whether this camera is drawn at all. On false
    // nothing below runs, including the visibility update.
    if (kind == kMECamera && !MovieFlavour::CameraOverlay(*this, &cameraLines)) return;
    // The mask bit is passed to the target on each draw, so toggling it takes effect with the next
    // frame.
    SetVisible((displayMask & kMEShowObject) != 0);
    float c[4];
    MarkerColour(*this, c);
    const float r = GetRadius(false);
    const Vector3 p = GetPosition();
    ds->SetBlendMode(3);  // one, one
    // A camera's path and view pyramid stand for its axes.
    for (const MovieFlavour::OverlayLine& l : cameraLines) DrawLine3D(ds, &l.From, &l.To, l.Colour);
    const Matrix4 frame = GetTransform();
    // Rows of the frame are the object's axes in world space: row 0 is its side, row 2 its facing.
    // An unturned object therefore faces (0, 0, 1).
    const Vector3 ahead{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
    if ((displayMask & kMEShowAxises) && kind != kMECamera) {
        DrawCrossMarker(ds, &p, 1.2f * r);
        if (kind == kMEPlace) {
            // A line of 2r along the facing direction.
            const Vector3 tip = Along(p, ahead, 2 * r);
            DrawLine3D(ds, &p, &tip, c);
        } else if (kind == kMEPipe && parent) {
            const Vector3 entry = parent->GetPosition();
            const float dim[4] = {c[0] * 0.6f, c[1] * 0.6f, c[2] * 0.6f, 1};
            DrawLine3D(ds, &p, &entry, dim);
        } else if (kind == kMEFleetEntry) {
            // The arrow from the gate exit to the arrive point, 2000 long and
            // 200 wide at its head.
            const Vector3 side{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
            const Vector3 tip = Along(p, ahead, 2000);
            // The wings start 300 behind the tip. With p at the origin, facing +z and side +x, the
            // tip is (0, 0, 2000) and the wings end at (100, 0, 1700) and (-100, 0, 1700).
            const Vector3 back = Along(tip, ahead, -300);
            const Vector3 wings[2] = {Along(back, side, 100), Along(back, side, -100)};
            const float shaft[4] = {c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f, 1};
            const float head[4] = {c[0] * 0.2f, c[1] * 0.2f, c[2] * 0.2f, 1};
            DrawLine3D(ds, &p, &tip, shaft);
            for (const Vector3& w : wings) DrawLine3D(ds, &tip, &w, head);
        }
    }
    // Scaling comes before translation; the other way round the centre would be multiplied by the
    // radius as well. The factor k dims the colour, not the size.
    auto sphere = [ds, &p](float radius, float k, const float colour[3]) {
        const Matrix4 m = MultiplyMatrix(ScalingMatrix(radius, radius, radius), TranslationMatrix(p.x, p.y, p.z));
        DrawWireSphere(ds, m, colour[0] * k, colour[1] * k, colour[2] * k, 1);
    };
    if ((displayMask & kMEShowBounds) && kind != kMEFleetEntry) {
        sphere(r, 0.1f, c);
        // A second sphere, at half the strength of the inner one, marks the decay radius, but only
        // for decay type 1.
        if (effect && effect->DecayType == 1) sphere(effect->DecayRad, 0.05f, c);
        if (kind == kMEPipe && parent) sphere(GetRadius(true), 0.1f, c);
    }
    // The universe's combat, artillery and bomber ranges around the object.
    static const float kRangeColours[3][3] = {{0.2f, 0, 0}, {0.15f, 0.05f, 0}, {0.1f, 0.1f, 0}};
    // Shifting kMEShowCombat by 0, 1 and 2 gives 8, 16 and 32, so the three range bits must stay
    // adjacent and in EditorRange's order. A range of 0 draws nothing.
    for (int i = 0; i < 3; ++i)
        if ((displayMask & (kMEShowCombat << i)) && EditorRange(i) > 0) sphere(EditorRange(i), 1, kRangeColours[i]);
    // Blending is restored ahead of the off-screen return below, so no path leaves the additive
    // mode set for whatever is drawn next.
    ds->SetBlendMode(0);
    if (dragSprites && editor->scene && DrawsDragSprite()) {
        editor->scene->DrawMarker(p, !selected, c);
        if (kind == kMEFleetEntry) {
            const float half[4] = {c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f, 1};
            editor->scene->DrawMarker(Along(p, ahead, 2000), !selected, half);
        }
    }
    // An off-screen box ends only the flat marks; the world-space guides are already drawn, since
    // a long line or large sphere can be in view while its object is not.
    const MEScreenBox b = GetScreenBox();
    if (!b.onScreen) return;
    // Brackets and corner mark keep a fixed size apart from the vertical screen scale (6 and 10 at
    // scale 1), while ticks grow with the box: 30 for a box 100 wide.
    const float h = 20.0f * ds->ScaleY;
    if (DrawsScreenTicks()) DrawScreenTicks(ds, c, b.left, b.top, b.right, b.bottom, 0.3f * (b.right - b.left));
    if (editor->hover == this) DrawScreenBrackets(ds, c, b.left, b.top, b.right, b.bottom, 0.3f * h);
    if (selected) DrawScreenCornerMark(ds, c, b.right, b.bottom, 0.5f * h);
}

bool GMEObject::DrawsScreenTicks() const {
    if (!ship) return true;
    if (kind == kMEAsteroid || !ship->Active) return false;
    const UShip* s = ship->uShip;
    // A ship without a universe record or class passes here too; these null tests must stay ahead
    // of the read of ID.
    return !s || !s->Class || s->Class->ID == 0 || ship->GUIPanelMode == 3;
}

bool GMEObject::DrawsDragSprite() const {
    // Asteroids and ships out of the battle crowd the view: only those near
    // the drag depth show.
    if (!ship || (kind != kMEAsteroid && ship->Active) || !editor || !editor->scene) return true;
    const Vector3 eye = CameraPosition();
    const auto distance = [&eye](const Vector3& q) {
        const Vector3 d{q.x - eye.x, q.y - eye.y, q.z - eye.z};
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    // Compares distances from the eye, not the gap between the two points. With the anchor 10000
    // away, an asteroid at 9000 shows wherever it lies around the camera, and one at 8000 does
    // not, as the limit is strict.
    return std::fabs(distance(GetPosition()) - distance(editor->dragAnchor)) < 2000.0f;
}

// The field of view and roll are in radians. On false the outputs are left untouched, so the
// caller must not use them.
bool ViewPyramid(const Vector3& eye, const Vector3& looked, float roll, float fov, float aspect, Vector3* apex,
                 Vector3 corners[4]) {
    const Vector3 d{looked.x - eye.x, looked.y - eye.y, looked.z - eye.z};
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (distance <= 0 || fov <= 0) return false;
    const Vector3 f{d.x / distance, d.y / distance, d.z / distance};
    // Right and up of a camera looking along f with the world's y up, then
    // turned by the roll about f.
    Vector3 right{f.z, 0, -f.x};
    float lr = std::sqrt(right.x * right.x + right.z * right.z);
    // Looking straight up or down leaves right with no length, and dividing by it would spoil all
    // four corners; world x stands in.
    if (lr <= 1e-6f) right = {1, 0, 0}, lr = 1;
    right = {right.x / lr, 0, right.z / lr};
    // f and right are perpendicular unit vectors, so their cross product needs no normalising.
    const Vector3 up0{f.y * right.z - f.z * right.y, f.z * right.x - f.x * right.z, f.x * right.y - f.y * right.x};
    const float cr = std::cos(roll), sr = std::sin(roll);
    const Vector3 rx{right.x * cr + up0.x * sr, right.y * cr + up0.y * sr, right.z * cr + up0.z * sr};
    const Vector3 uy{up0.x * cr - right.x * sr, up0.y * cr - right.y * sr, up0.z * cr - right.z * sr};
    // At distance 100 with a field of view of 90 degrees and aspect 1.5, the half height is 100
    // and the half width 150. An aspect of zero or less gives a square.
    const float halfHeight = distance * std::tan(fov / 2), halfWidth = halfHeight * (aspect > 0 ? aspect : 1);
    // Corners run around the rectangle (top left, top right, bottom right, bottom left), so
    // joining neighbours outlines it without crossing.
    static const float kSigns[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i)
        corners[i] = Along(Along(looked, rx, kSigns[i][0] * halfWidth), uy, kSigns[i][1] * halfHeight);
    *apex = eye;
    return true;
}

float EditorRange(int which) {
    // Combat: the short band; artillery: the long band; bomber: the
    // extreme band (the range bands' upper limits).
    static const int kBands[3] = {2, 4, 5};
    if (!Universe || which < 0 || which > 2) return 0;
    return Universe->RangeBands[kBands[which]].limit;
}

void GIMissionEditor::Render() {
    if (!activeEditor || !Device || !Device->Device) return;
    if (!MovieFlavour::Active()) {
        const Vector3 origin{0, 0, 0};
        Device->SetBlendMode(3);
        DrawCrossMarker(Device, &origin, 10000);
        Device->SetBlendMode(0);
    }
    // A movie render draws the movie alone, without the editor's marks.
    if (!MovieFlavour::HidesOverlays())
        for (GMEObject* o : objects) o->Draw();
    // Runs even when the object overlays are hidden, and after them. While they are hidden, Draw's
    // visibility update is skipped too.
    MovieFlavour::RenderOverlay();
}
