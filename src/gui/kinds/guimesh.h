#pragma once
// GUIMesh: a mesh view (MESH blocks): a slowly spinning 3D model in the
// component rectangle, drawn by a MeshPreview. A MESH block gives only the
// rectangle; the owning screen puts a mesh in with ShowMesh (by name) or
// through the preview's SetMesh.

#include <memory>

#include "gui/guicomponent.h"
#include "gui/kinds/meshpreview.h"

struct GUIMeshSettings {
    char meshName[128] = {};
    float spinRate = 30.0f;
    Vector3 cameraDir{0, 0.5f, -1.0f};
    float cameraDistance = 4.0f;
    uint8_t distanceInRadii = 1;
};

class GUIMesh : public GUIComponent {
public:
    explicit GUIMesh(GUISpace* space) : GUIComponent(space) {}
    ~GUIMesh() override;

    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    static GUIMesh* Create(GUISpace* space, const char* name, const GUISettings& layout,
                           const GUIMeshSettings& settings);
    bool InitMesh(const char* name, const GUIMeshSettings& settings);
    // Shows the mesh of that name from the device's mesh cache; false when
    // it cannot be loaded (the view stays empty).
    bool ShowMesh(const char* meshName);

    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HandleMessage(int, int, int, int) override { return false; }
    void ReleaseResources() override;
    GUIComponent* Clone() override;

    GUIMeshSettings ms;
    std::unique_ptr<MeshPreview> preview;
};
