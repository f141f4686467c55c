#pragma once
// GUIWindow: one window of the legacy GUI, read from a ".gui" file: a
// header (x y width height) then component blocks up to the end of the
// file. While open it sits in the GUI root's list; it ticks, draws and
// offers messages to its components (highest Z first) with its origin and
// colours, and tells them when the mouse enters and leaves them.

#include "gui/guicomponent.h"

class GUIOwner;

class GUIWindow {
public:
    explicit GUIWindow(GUISpace* space);
    virtual ~GUIWindow();
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    bool Init(const char* name, float x, float y, int width, int height, GUIOwner* owner);
    bool LoadComponents(CVReader& reader);
    void AddComponent(GUIComponent* c);
    GUIComponent* FindComponent(const char* name) const;
    GUIComponent* FindComponentDeep(const char* name) const;
    void SortByZ();

    virtual bool Tick(float dt);
    virtual bool Render();
    virtual bool HandleMessage(int x, int y, int code, int param);
    virtual void Open();
    virtual void Close();
    virtual void Enable();
    virtual void Disable();
    virtual void SetMulColor(const Colour& c);
    virtual void SetAddColor(const Colour& c);
    virtual void MoveBy(float dx, float dy);
    virtual void Invalidate();
    virtual bool OnEvent(int code, const char* name, int param);

    // Z of the window in the root's list (the highest is drawn on top).
    float Z = 0;
    GUIWindow* prev = nullptr;
    GUIWindow* next = nullptr;
    GUISpace* space = nullptr;
    float x = 0, y = 0;
    int width = 0, height = 0;
    char name[128] = {};
    GUIOwner* owner = nullptr;
    uint8_t isOpen = 0, isEnabled = 0, mouseInside = 0;
    Colour mulColor{1, 1, 1, 1};
    Colour addColor{0, 0, 0, 0};
    GUIComponent* first = nullptr;
    GUIComponent* last = nullptr;
    int count = 0;

private:
    void Unlink(GUIComponent* c);
};

// Reads fileName + ".gui" through the virtual disk; null when it cannot be
// opened. Bad content ends the program through the input-error box.
GUIWindow* LoadGUIWindow(GUISpace* space, const char* windowName, GUIOwner* owner, const char* fileName);
// The same from a reader already opened.
GUIWindow* LoadGUIWindowFrom(GUISpace* space, const char* windowName, GUIOwner* owner, CVReader& reader);
