#pragma once
// GUIButton: the push, toggle and radio button (BUTTON blocks). A press
// toggles its state 0/1 (a radio button stays on when pressed again and
// switches the other members of its group off), plays its click sound and
// reports the press to the window (1000 left, 1002 right, the new state in
// the high 16 bits) and to the owner's callbacks; double clicks report 1001
// and 1003, releases 1006 and 1007. Style 0 shows an optional caption and a
// picture per state; style 1 is a cut panel with the caption across it and
// a down-arrow beside it. Radio partners are named in the block and found
// in the window once all components exist.

#include <string>
#include <vector>

#include "gui/guicomponent.h"

class GUIEditBox;
class GUIIcon;

struct GUIButtonState {
    Colour color;       // read, not used
    char picture[128] = {};
};

struct GUIButtonSettings {
    uint8_t radialHit = 0;
    uint8_t border = 0;
    uint8_t background = 0;
    Colour borderColor{0, 0, 0, 0};
    Colour backgroundColor{0, 0, 0, 0};
    Colour textColor{0, 0, 0, 1};
    int captionFont = 1;
    int clickSound = 0;
    int hoverSound = 0;
    GUIButtonState states[2];
    char caption[128] = {};
    int style = 0;
    uint8_t iconStretch = 0;
};

class GUIButton : public GUIComponent {
public:
    using Callback = void (*)(GUIButton*);
    // Plays a sound of the sound table at the origin (0 is silent). Goes to
    // the effects database's sound set; tests put their own player in.
    static void (*PlaySound)(int id);

    explicit GUIButton(GUISpace* space) : GUIComponent(space) {}
    ~GUIButton() override;

    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    bool InitButton(const char* name, const GUIButtonSettings& settings);
    void SetState(int state);

    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HitTest(int px, int py) const override;
    bool HandleMessage(int x, int y, int code, int flag) override;
    bool Open() override;
    bool Close() override;
    void Enable() override;
    void Disable() override;
    bool MoveBy(float dx, float dy) override;
    GUIComponent* Clone() override;
    void SetWindow(GUIWindow* w) override;
    void ClearWindow() override;
    void PostInit() override;
    void Invalidate() override;
    virtual void SetAddColor(const Colour& c);

    GUIButtonSettings bs;
    GUIEditBox* captionBox = nullptr;
    GUIIcon* stateIcon = nullptr;
    std::vector<GUIButton*> radioGroup;
    std::vector<std::string> radioNames;
    std::string tooltip, tooltipAlt;
    int state = 0;
    Callback OnLeftPress = nullptr, OnRightPress = nullptr, OnLeftDoubleClick = nullptr, OnLeftRelease = nullptr,
             OnRightRelease = nullptr;
    // "icons\downarrow": every button holds a reference of its own, so the
    // first one destroyed does not take it from the others.
    DTexture* downArrow = nullptr;
};
