// The editor's overlay over the rendered scene: the origin cross, then
// every object's guides (additive lines, depth-tested without depth writes)
// and its screen markers.
#include <algorithm>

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
    SetVisible((displayMask & kMEShowObject) != 0);
    float c[4];
    MarkerColour(*this, c);
    const float r = GetRadius(false);
    const Vector3 p = GetPosition();
    ds->SetBlendMode(3);  // one, one
    if (displayMask & kMEShowAxises) DrawCrossMarker(ds, &p, 1.2f * r);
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
    for (GMEObject* o : objects) o->Draw();
}
