#pragma once
// GUIIcon: one of up to four pictures centred on the component position,
// drawn at the texture's own size, stretched over the animated rectangle or
// cut as a hexagon, with an optional highlight pass. Made by ICON blocks,
// by buttons for their state pictures, and by code that puts its own
// textures in (SetPicture). An icon never consumes a message; its centred
// hit test and message handling also serve polygons and portraits.

#include "gui/guicomponent.h"

struct GUIIconPicture {
    char name[128] = {};  // empty: no picture, or one put in by SetPicture
};

struct GUIIconSettings {
    uint8_t keepSize = 0;
    uint8_t forceFilter = 0;
    int blend = 1;
    int mirror = 0;
    int pictureCount = 0;
    GUIIconPicture pictures[4];
    int shapeType = 0;
};

class GUIIcon : public GUIComponent {
public:
    static constexpr int kMaxPictures = 4;

    explicit GUIIcon(GUISpace* space) : GUIComponent(space) {}
    ~GUIIcon() override;

    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    // A new icon with a copy of the layout and settings; null when Init fails.
    static GUIIcon* Create(GUISpace* space, const char* name, const GUISettings& layout,
                           const GUIIconSettings& settings);
    bool InitIcon(const char* name, const GUIIconSettings& settings);
    // Puts a texture the caller keeps into slot `index`; returns
    // pictureCount - 1 when nothing changes (index past the last picture or
    // the same texture), else 1.
    int SetPicture(int index, DTexture* texture);

    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HitTestAt(float originX, float originY, int px, int py) const override;
    bool HitTest(int px, int py) const override;
    bool HandleMessage(int x, int y, int code, int flag) override;
    void TransformCorners(float originX, float originY, const KeyFrame* key) override;
    void ReleaseResources() override;
    GUIComponent* Clone() override;
    void GetScreenPos(float* x, float* y) const override;

    // Shared by the kinds whose position is their centre (icons, polygons,
    // portraits): the w x h rectangle centred on the position moved by the
    // origin contains the point strictly.
    static bool CentredHit(const GUIComponent& c, float originX, float originY, int px, int py);
    // The base handling (picks and their animations), then not consumed.
    static bool PassMessage(GUIComponent& c, int x, int y, int code, int flag);

    GUIIconSettings is;
    DTexture* textures[kMaxPictures] = {};
    int currentPicture = 0;
    Colour HighlightColor{1, 1, 1, 1};
    uint8_t Highlight = 0;
};

// A component's own batches drawn when open and ticked and not clipped out,
// then the GUI render states reset; false when nothing was drawn.
bool RenderOwnBatches(GUIComponent& c, const GfxViewport* clip);

// A fresh layout at (x, y) of width x height, for the parts a kind makes
// itself (caption and title boxes, state icons, content).
GUISettings GUILayoutAt(float x, float y, int width, int height);
// Entry n (0..99) of the GUI colour table.
Colour GUIColourAt(int n);
