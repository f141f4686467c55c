#pragma once
// GUIStatus: a fill level 0..1 drawn as a bar, a row or column of texture
// tiles, a textured band or a framed strip (styles 0..7). Its owner sets
// the value.

#include "gui/guicomponent.h"

struct GUIStatusSettings {
    int style = 0;
    Colour BarColors[3] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    float TileWidth = 0, TileHeight = 0;
    int Align = 0;
    char Texture[128] = {};
};

class GUIStatus : public GUIComponent {
public:
    explicit GUIStatus(GUISpace* space) : GUIComponent(space) {}
    ~GUIStatus() override;
    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    bool InitStatus(const char* name, const GUIStatusSettings& settings);

    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    GUIComponent* Clone() override;

    GUIStatusSettings st;
    float value = 0;
    DTexture* texture = nullptr;
};
