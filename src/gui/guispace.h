#pragma once
// GUISpace: the root of the legacy GUI. It owns the colour table, the
// container templates, the one shared vertex buffer every component carves
// its draw batches from each frame (16000 vertices), the open windows in
// ascending Z, the font textures and the glow texture; it ticks and renders
// the open windows and routes every window message to them first.
// The game object creates one, calls LoadColors early, Load after the
// universe, Tick and Render every frame and HandleMessage for every message.
// Main thread only.

#include <cstdint>
#include <vector>

#include "gui/guicomponent.h"

class CWaveIO;
class DDynVertexBuffer;
class GUIContainer;

// What the GUI root and windows use of the interface mode that owns a
// window (the game shell's modes implement it).
class GUIOwner {
public:
    virtual ~GUIOwner() = default;
    virtual bool IsActive() const = 0;
    virtual bool IsFadingOut() const { return false; }
    virtual bool OnWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
    virtual bool OnGUIEvent(int code, const char* name, int param) = 0;
};

// The colour table: 100 entries of red, green, blue, alpha; 0 black and 1
// white are fixed. It is the tokenizer's palette, so "#n" in any file reads it.
float (*GUIColors())[4];
void ResetGUIColors();

// The GUI font table: file names of the fonts the text components use.
struct GUIFontDef {
    const char* name;
    float crop[4];
};
extern const GUIFontDef GUIFontDefs[10];

class GUISpace {
public:
    GUISpace(DSpace* device, CWaveIO* sound);
    ~GUISpace();
    GUISpace(const GUISpace&) = delete;
    GUISpace& operator=(const GUISpace&) = delete;

    bool LoadColors();
    bool Load();
    void LoadContainerDir(const char* root, const char* sub);
    GUIContainer* FindContainer(const char* name) const;
    void AddWindow(GUIWindow* w);
    void RemoveWindow(GUIWindow* w);
    void Tick(float dt);
    void Render();
    bool HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    void NotifyPressOutside(int button);
    void SortWindows();
    void ResetRenderStates();

    DScreenVertex* VertexAt(int first) { return lockedVertices ? lockedVertices + first : nullptr; }
    bool LeftButtonHeld() const { return leftHeld; }

    DSpace* device = nullptr;
    CWaveIO* sound = nullptr;
    int referenceWidth = 1024, referenceHeight = 768;
    int windowOffsetX = 0, windowOffsetY = 0;
    uint16_t usedVertices = 0;
    DDynVertexBuffer* vertices = nullptr;
    DScreenVertex* lockedVertices = nullptr;
    GUIWindow* head = nullptr;
    GUIWindow* tail = nullptr;
    int windowCount = 0;
    std::vector<GUIContainer*> containers;
    int mouseX = 0, mouseY = 0;
    GUIComponent* capturedBounder = nullptr;
    // Whether the left button is held, as the game reports it; kept from
    // the button messages routed here.
    bool leftHeld = false;
    DTexture* fontTextures[10] = {};
    DTexture* glowTexture = nullptr;
    // Frame statistics in 0.1 ms.
    float tickTime = 0, renderTime = 0;
    // Draw calls of the last Render.
    int drawCalls = 0;
};
