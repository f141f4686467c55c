#pragma once
// TShipViewer: the ship preview of the fleet and ship configuration screens.
// A battle scene of its own holding one battle ship, seen from a fixed
// three-quarter view; picking a device slot turns the ship so that the
// slot's mounting points face the viewer, then frames them, and gives the
// screen positions of the points for slot markers once nothing moves. The
// ship is drawn into an off-screen frame (with a soft glow where shaders
// allow) that a quad with a fading border shows in the rectangle.
//
// The two off-screen frames are shared by every viewer of the same size.
// Main thread only.

#include <cstdint>

#include "basic/render/dtexture.h"
#include "engine/camera/camerarig.h"
#include "tactics/scene/tscene.h"

class DDynIndexBuffer;
class DDynVertexBuffer;
class SFrame;
class UShip;
struct TDeviceSlot;

struct TSlotMarker {
    float x = 0, y = 0, z = 0;
};

class TShipViewer : public TScene {
public:
    static constexpr int kMaxMarkers = 20;
    static constexpr int kQuadVertices = 16;
    static constexpr int kQuadIndices = 54;
    // The default view: pitch -20, yaw 130, roll 30 degrees.
    static const Vector3 kDefaultAngles;
    static constexpr float kMoveSeconds = 0.2f;

    TShipViewer() = default;
    ~TShipViewer() override;

    bool Init(float x, float y, float w, float h);
    void SetShip(UShip* ship);
    void SelectSlot(int slot);
    void Update(float dt) override;
    void Render() override;

    // Whether the glow pass runs (shaders 1.1 and the glow option).
    bool UsesGlow() const;
    // The frames every viewer shares (null before the first Init).
    static SFrame* SharedFrame();
    static SFrame* SharedFrameB();
    // Drops both shared frames (at shutdown, while the device exists).
    static void FreeSharedFrames();

    float ViewRect[4] = {};
    TShip* ShowShip = nullptr;
    const TDeviceSlot* SelectedSlotInfo = nullptr;
    int MarkerCount = 0;
    TSlotMarker SlotMarkers[kMaxMarkers];
    Vector3 ShipOffset{0, 0, 0};
    Vector3 DefaultLow{0, 0, 0}, DefaultHigh{0, 0, 0};
    CamMotion Rotation, LowCorner, HighCorner;
    Matrix4 DepthFix = IdentityMatrix();
    bool Refresh = false;
    // The quad's vertices and indices as written to its buffers.
    DScreenVertex QuadVertices[kQuadVertices] = {};
    uint16_t QuadIndices[kQuadIndices] = {};
    DDynVertexBuffer* QuadVB = nullptr;
    DDynIndexBuffer* QuadIB = nullptr;
    // The frame the last Render showed.
    SFrame* ShownFrame = nullptr;

private:
    void BuildQuad(float x, float y, float w, float h);
    void RemoveShownShip();
};

// Maps the box [low, high] onto [-1, 1] in all three axes.
Matrix4 BoxToClipMatrix(const Vector3& low, const Vector3& high);
