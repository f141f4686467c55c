#pragma once
// The plain drawing components: GUILine (a polyline, a stroked shape,
// textured bands or a triple segment through its points), GUIGrid (columns and rows with a
// highlight sweeping across every few seconds) and GUIRect (a frame in one
// of several styles over an optional background; never takes messages).

#include <memory>
#include <utility>
#include <vector>

#include "basic/render/dshape.h"
#include "gui/guicomponent.h"

struct GUILineSettings {
    uint8_t useViewport = 0;
    Colour color{1, 1, 1, 1};
    int efx = 0;
    int style = 0;
    char texture[128] = {};
};

class GUILine : public GUIComponent {
public:
    explicit GUILine(GUISpace* space) : GUIComponent(space) {}
    ~GUILine() override;
    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    bool InitLine(const char* name, const GUILineSettings& settings);
    void SetPoint(int index, float x, float y);
    void AddPoint(float x, float y);

    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HandleMessage(int, int, int, int) override { return false; }
    bool Open() override;
    GUIComponent* Clone() override;
    // Also marks the stroked shape for a rebuild at the next tick.
    void Invalidate() override;

    GUILineSettings ls;
    std::vector<std::pair<float, float>> points;
    DTexture* texture = nullptr;
    // Style 1: the stroke through the points, built when the line changed
    // and kept between rebuilds.
    std::unique_ptr<DShape> shape;
    uint8_t shapeDirty = 1;
};

class GUIGrid : public GUIComponent {
public:
    explicit GUIGrid(GUISpace* space) : GUIComponent(space) {}
    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HandleMessage(int, int, int, int) override { return false; }

    int columns = 10, rows = 10;
    Colour color{1, 1, 1, 1};
    int scrollX = 0, scrollY = 0;
    float sweepTimer = 0;
    int sweepState = 0;
    uint8_t sweepAcross = 0;
};

struct GUIRectSettings {
    int style = 0;
    int bgrStyle = 0;
    Colour color{1, 1, 1, 1};
    Colour bgrColor{0, 0, 0, 0};
    int cutPos = 0;
    float cutSize = 4;
    int blend = 1;
};

class GUIRect : public GUIComponent {
public:
    explicit GUIRect(GUISpace* space) : GUIComponent(space) {}
    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    bool InitRect(const char* name, const GUIRectSettings& settings);
    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    GUIComponent* Clone() override;

    GUIRectSettings rs;
};
