#pragma once
// GUIBounder: the framed panel (BOUNDER blocks). It owns a content
// container with the components of its Contains block, an optional title,
// a background in one of several gradients, a border in one of three
// styles (0: frame with corner glow, 1: cut panel, 2: group frame broken by
// the title), an optional vertical scroll bar for content taller than the
// panel (wheel, and a drag that holds the GUI root's mouse capture) and an
// optional opening animation (style 0, Efx 1: a growing white rectangle,
// then a flash).

#include <memory>
#include <vector>

#include "gui/guicomponent.h"

class GUIContainer;
class GUIEditBox;
struct NoiseTexture;

struct GUIBounderSettings {
    uint8_t hasTitle = 0;
    uint8_t sizeFit = 0;
    uint8_t borderGlow = 1;
    int cutPos = 0;
    float cutSize = 6;
    int titleFont = 1;
    int headHeight = 16;
    int scrollStyle = 0;
    char titleText[128] = {};
    int style = 0;
    int efx = 0;
    Colour bgrColor1{0, 0, 0, 0};
    Colour bgrColor2{0, 0, 0, 0};
    Colour borderColor;
    Colour titleColor;
    Colour scrollColor{0, 0, 0, 0};
    int bgrStyle = 0;
};

class GUIBounder : public GUIComponent {
public:
    // How long an opening lasts (the flash of style 0 ends then too).
    static constexpr float kOpeningSeconds = 0.5f;

    explicit GUIBounder(GUISpace* space) : GUIComponent(space) {}
    ~GUIBounder() override;

    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    static GUIBounder* Create(GUISpace* space, const char* name, const GUISettings& layout,
                              const GUIBounderSettings& settings);
    bool InitBounder(const char* name, const GUIBounderSettings& settings);

    GUIComponent* FindComponent(const char* name) const;
    void SetTitle(const char* text);
    void LayoutContent(bool visibleOnly);
    void FitToContent();
    void BuildBackground(float left, float top, float right, float bottom);
    void DragScroll(int mouseX, int mouseY);
    // The opening animation's sizes at a time since it started.
    static float AnimWidth(float t, float w);
    static float AnimHeight(float t, float h);
    static float AnimFlash(float t);

    void OnOpen() override;
    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HandleMessage(int x, int y, int code, int flag) override;
    bool Open() override;
    bool Close() override;
    void Enable() override;
    void Disable() override;
    bool MoveBy(float dx, float dy) override;
    bool SetSize(int width, int height) override;
    GUIComponent* Clone() override;
    void SetWindow(GUIWindow* w) override;
    void ClearWindow() override;
    void AddChild(GUIComponent* c) override;
    void RemoveChild(GUIComponent* c) override;
    // Itself, then the components of the content (not the content itself).
    void CollectInto(std::vector<GUIComponent*>& list) override;
    void PostInit() override;
    void Invalidate() override;
    void CaptureDrag(int x, int y) override { DragScroll(x, y); }

    GUIBounderSettings bs;
    uint8_t opening = 0;
    float openTime = 0;
    DTexture* background = nullptr;
    std::unique_ptr<NoiseTexture> noise;
    uint8_t scrollShown = 0;
    float thumb[4] = {}, thumbLength = 0;
    float scrollBar[4] = {};  // left, top, right, bottom (local units)
    GUIEditBox* titleBox = nullptr;
    GUIContainer* content = nullptr;
    // Components of the Contains block until Init has made the content.
    std::vector<GUIComponent*> pending;

private:
    void TickStyle0(float ox, float oy, float dt, const GfxViewport* clip, float l, float t, float r, float b);
    void TickStyle1(float ox, float oy, float dt, const GfxViewport* clip, float l, float t, float r, float b);
    void TickStyle2(float ox, float oy, float dt, const GfxViewport* clip);
    void AddGlow(float l, float t, float r, float b);
    const GfxViewport* ContentClip(const GfxViewport* clip) const { return s.OwnViewPort ? &s.viewport : clip; }
};
