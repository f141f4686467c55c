#pragma once
// GUIContainer: a component holding child components, placed relative to
// its corner, scrolled, clipped to its rectangle, ordered by ascending Z,
// offered messages from the highest Z down, and able to reveal itself with
// a wipe when it opens. Built from "CONTAINER" blocks, from ".cont"
// templates below "gui\containers\" (cloned by name) and by code.

#include <memory>
#include <vector>

#include "gui/guicomponent.h"

struct GUIContainerSettings {
    uint8_t clipper = 0;
    uint8_t smoothScroll = 0;
    float smoothSpeed = 0;
    int efx = 0;
    Colour efxColour;
};

class GUIContainer : public GUIComponent {
public:
    explicit GUIContainer(GUISpace* space);
    ~GUIContainer() override;

    // A "CONTAINER" block after its name.
    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    // A template file: the block's content without keyword and name.
    static GUIContainer* LoadTemplate(GUISpace* space, const char* name, CVReader& reader);
    bool InitContainer(const char* name, const GUIContainerSettings& cs);

    GUIComponent* FindComponent(const char* name) const;
    void ScrollTo(float x, float y);
    void UpdateContentSize(bool openOnly);
    void SetEfx(int n);

    void OnOpen() override;
    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HandleMessage(int x, int y, int code, int flag) override;
    void Enable() override;
    void Disable() override;
    bool SetSize(int width, int height) override;
    GUIComponent* Clone() override;
    void SetWindow(GUIWindow* w) override;
    void ClearWindow() override;
    void AddChild(GUIComponent* c) override;
    void RemoveChild(GUIComponent* c) override;
    void CollectInto(std::vector<GUIComponent*>& list) override;
    void PostInit() override;
    void Invalidate() override;
    void ToContentCoords(int* x, int* y) const;

    uint8_t efxRunning = 0;
    GUIContainerSettings cs;
    std::vector<GUIComponent*> children;  // ascending Z, owned
    int contentWidth = 1, contentHeight = 1;
    GfxViewport ownRect{}, clip{};
    float scrollX = 0, scrollY = 0;
    uint8_t hasClip = 0;
    float efxValue = 0;
    std::unique_ptr<ValueRamp> efxRamp;
    // Smooth scrolling: progress 0..1 from (fromX, fromY) to the scroll.
    float fromX = 0, fromY = 0, toX = 0, toY = 0, progress = 1;
    float shownX = 0, shownY = 0;

private:
    // Reads keywords up to "END"; a "PreDefined" copy when the block names one.
    GUIComponent* ReadBody(CVReader& reader, GUIContainerSettings& settings, const char* blockName);
    static GUIComponent* ReadPreDefined(GUISpace* space, const char* name, const GUISettings& kept, CVReader& reader);
};

// A nameless container of that rectangle with default settings.
GUIContainer* CreateGUIContainerAt(GUISpace* space, float x, float y, int width, int height);
