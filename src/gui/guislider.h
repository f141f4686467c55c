#pragma once
// GUISlider: a value on a horizontal track with a knob, dragged with the
// left button; continuous (0..1) or stepped ("Resolution" n: 0..n-1, with
// scale marks). Every user change goes to the window's owner as the event
// 4000 + v * 65536.

#include "gui/guicomponent.h"

struct GUISliderSettings {
    int vertical = 0;
    int continuous = 1;
    int resolution = 0;
    int style = 0;
    Colour LineColor, SliderColor, ScaleColor;
};

class GUISlider : public GUIComponent {
public:
    explicit GUISlider(GUISpace* space) : GUIComponent(space) {}
    ~GUISlider() override;
    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    bool InitSlider(const char* name, const GUISliderSettings& settings);
    void SetValue(float v);
    // The event code of the current value (unsigned: v * 65536 can pass
    // the signed range).
    uint32_t EventCode() const;

    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HandleMessage(int x, int y, int code, int flag) override;
    GUIComponent* Clone() override;

    GUISliderSettings ss;
    float value = 0;
    DTexture* knob = nullptr;
};
