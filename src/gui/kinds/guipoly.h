#pragma once
// GUIPoly: a filled, outlined polygon component (POLY blocks): a list of up
// to 32 corners or a regular polygon, drawn through its own DPolygon and
// animated by the key frames of the component base. Its position is the
// polygon's origin; it hit-tests the rectangle centred there and never
// consumes a message.

#include <memory>

#include "gui/kinds/dpolygon.h"

struct GUIPolySettings {
    static constexpr int kMaxPoints = 32;
    uint8_t edge = 1;
    uint8_t fill = 1;
    Colour edgeColor{1, 1, 1, 1};
    Colour fillColor{0, 0, 1, 1};
    // Gradient ends when a block gives a gradient style without them.
    Colour gradColor1{0.25f, 0.25f, 0.25f, 1};
    Colour gradColor2{0.75f, 0.75f, 0.75f, 1};
    float edgeWidth = 1;
    float radius = 0;
    int cornerCount = 0;
    int pointCount = 0;
    int fillStyle = 0;
    int forceBlend = 0;
    float points[kMaxPoints][2] = {};
};

class GUIPoly : public GUIComponent {
public:
    explicit GUIPoly(GUISpace* space) : GUIComponent(space) {}
    ~GUIPoly() override;

    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    static GUIPoly* Create(GUISpace* space, const char* name, const GUISettings& layout,
                           const GUIPolySettings& settings);
    bool InitPoly(const char* name, const GUIPolySettings& settings);

    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HitTestAt(float originX, float originY, int px, int py) const override;
    bool HitTest(int px, int py) const override;
    bool HandleMessage(int x, int y, int code, int flag) override;
    void ReleaseResources() override;
    GUIComponent* Clone() override;
    void Invalidate() override;

    GUIPolySettings ps;
    uint8_t rebuild = 1;
    std::unique_ptr<DPolygon> polygon;
};
