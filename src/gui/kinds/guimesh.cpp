/*
 * Shows a 3D model inside a component rectangle by driving a preview object that the component
 * owns. Creation sets up the preview, ShowMesh puts a model in, Tick hands over the current
 * rectangle and Render draws. Tick, Render and ShowMesh use the preview without a null test, so
 * InitMesh must have succeeded first; Create returns null otherwise.
 */
#include "gui/kinds/guimesh.h"

#include <cstdio>
#include <memory>

#include "basic/core/error.h"

#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "gui/guispace.h"
#include "platform/clock.h"

GUIMesh::~GUIMesh() = default;

GUIComponent* GUIMesh::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;
    GUISettings layout;
    GUIComponent::InitAnimBlock(layout);
    // Only the rectangle: no keywords and no closing "END".
    ReadRect(layout, reader);
    GUIMesh* c = Create(sp, nm, layout, GUIMeshSettings());
    LogLoadTime("GUIMesh::Load", lap, &now, true);
    return c;
}

GUIMesh* GUIMesh::Create(GUISpace* sp, const char* nm, const GUISettings& layout, const GUIMeshSettings& st) {
    std::unique_ptr<GUIMesh> c(new GUIMesh(sp));
    c->s = layout;
    if (!c->InitMesh(nm, st)) return nullptr;
    return c.release();
}

bool GUIMesh::InitMesh(const char* nm, const GUIMeshSettings& st) {
    if (!Init(nm)) return false;
    preview = std::make_unique<MeshPreview>();
    if (!preview->Init(device)) return false;
    // Set after the preview's own Init, so that Init cannot overwrite them.
    preview->spinRate = st.spinRate;
    preview->cameraDir = st.cameraDir;
    preview->cameraDistance = st.cameraDistance;
    preview->distanceInRadii = st.distanceInRadii;
    ms = st;
    return true;
}

// The name is recorded only once the preview has accepted the mesh. After a failure the earlier
// name stays.
bool GUIMesh::ShowMesh(const char* meshName) {
    DMesh* mesh = device && meshName && meshName[0] ? device->GetMesh(meshName) : nullptr;
    if (!mesh || !preview->SetMesh(mesh)) return false;
    std::snprintf(ms.meshName, sizeof ms.meshName, "%s", meshName);
    return true;
}

bool GUIMesh::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    // Handed over on each Tick, so the model follows a component that moves or is resized.
    preview->x = s.x + ox;
    preview->y = s.y + oy;
    preview->width = float(s.width);
    preview->height = float(s.height);
    preview->Update(dt, clip);
    return true;
}

bool GUIMesh::Render(const GfxViewport* clip) {
    if (!GUIComponent::Render(clip)) return false;
    preview->Render(clip);
    // The preview draws with its own render states; the reset restores what the rest of the GUI
    // expects.
    if (space) space->ResetRenderStates();
    return true;
}

// The recorded name tells whether there is something to release. Clearing it makes a second call
// do nothing.
void GUIMesh::ReleaseResources() {
    if (!ms.meshName[0]) return;
    preview->DeleteEntity();
    ms.meshName[0] = 0;
}

// The copy gets its own preview and fetches the mesh again by name. If that fails, the copy is
// still returned.
GUIComponent* GUIMesh::Clone() {
    GUIMesh* c = Create(space, name, s, GUIMeshSettings(ms));
    if (c && ms.meshName[0]) c->ShowMesh(ms.meshName);
    return c;
}
