// The editor's overlay over the rendered scene: the origin cross, then
// every object's guides (additive lines, depth-tested without depth writes)
// and its screen markers.
#include <algorithm>
#include <vector>

#include "basic/render/dspace.h"
#include "game/editor/mission/gimissioneditor.h"
#include "game/editor/mission/movieflavour.h"
#include "tactics/ship/tmarkers.h"
#include "tactics/ship/tship.h"

namespace {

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

void GMEObject::Draw() {
    DSpace* ds = editor ? editor->Device : nullptr;
    if (!ds || !ds->Device) return;
    if (kind == kMEBgImage) return;  // only a marker while it is dragged
    std::vector<MovieFlavour::OverlayLine> cameraLines;
    if (kind == kMECamera && !MovieFlavour::CameraOverlay(*this, &cameraLines)) return;
    SetVisible((displayMask & kMEShowObject) != 0);
    float c[4];
    MarkerColour(*this, c);
    const float r = GetRadius(false);
    const Vector3 p = GetPosition();
    ds->SetBlendMode(3);  // one, one
    // A camera's path and view pyramid stand for its axes.
    for (const MovieFlavour::OverlayLine& l : cameraLines) DrawLine3D(ds, &l.From, &l.To, l.Colour);
    if ((displayMask & kMEShowAxises) && kind != kMECamera) {
        DrawCrossMarker(ds, &p, 1.2f * r);
        const Matrix4 frame = GetTransform();
        const Vector3 ahead{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
        if (kind == kMEPlace) {
            // A line of 2r along the facing direction.
            const Vector3 tip{p.x + ahead.x * 2 * r, p.y + ahead.y * 2 * r, p.z + ahead.z * 2 * r};
            DrawLine3D(ds, &p, &tip, c);
        } else if (kind == kMEPipe && parent) {
            const Vector3 entry = parent->GetPosition();
            const float dim[4] = {c[0] * 0.6f, c[1] * 0.6f, c[2] * 0.6f, 1};
            DrawLine3D(ds, &p, &entry, dim);
        } else if (kind == kMEFleetEntry) {
            // The arrow from the gate exit to the arrive point, 2000 long and
            // 200 wide at its head.
            const Vector3 side{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
            const Vector3 tip{p.x + ahead.x * 2000, p.y + ahead.y * 2000, p.z + ahead.z * 2000};
            const Vector3 back{tip.x - ahead.x * 300, tip.y - ahead.y * 300, tip.z - ahead.z * 300};
            const Vector3 wings[2] = {{back.x + side.x * 100, back.y + side.y * 100, back.z + side.z * 100},
                                      {back.x - side.x * 100, back.y - side.y * 100, back.z - side.z * 100}};
            const float shaft[4] = {c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f, 1};
            const float head[4] = {c[0] * 0.2f, c[1] * 0.2f, c[2] * 0.2f, 1};
            DrawLine3D(ds, &p, &tip, shaft);
            for (const Vector3& w : wings) DrawLine3D(ds, &tip, &w, head);
        }
    }
    if ((displayMask & kMEShowBounds) && kind != kMEFleetEntry) {
        Matrix4 m = MultiplyMatrix(ScalingMatrix(r, r, r), TranslationMatrix(p.x, p.y, p.z));
        DrawWireSphere(ds, m, c[0] * 0.1f, c[1] * 0.1f, c[2] * 0.1f, 1);
    }
    ds->SetBlendMode(0);
    const MEScreenBox b = GetScreenBox();
    if (!b.onScreen) return;
    const float h = 20.0f * ds->ScaleY;
    if (!ship) DrawScreenTicks(ds, c, b.left, b.top, b.right, b.bottom, 0.3f * (b.right - b.left));
    if (editor->hover == this) DrawScreenBrackets(ds, c, b.left, b.top, b.right, b.bottom, 0.3f * h);
    if (selected) DrawScreenCornerMark(ds, c, b.right, b.bottom, 0.5f * h);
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
    MovieFlavour::RenderOverlay();
}
