#pragma once
// guiButton: the clickable control. It keeps a visual state (0 disabled,
// 1 normal, 2 checked, 3 hover, 4 hover and checked) for derived classes to
// draw, may toggle a checked flag, carries at most one keyboard accelerator
// and reports clicks (on press, not on release) and right clicks to its
// listener (ButtonClicked, ButtonRightClicked) and its own hooks. It draws
// nothing itself. Main thread only.

#include "newgui/guicontrol.h"

class guiButton : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    guiButton(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener);

    virtual void OnClick() {}
    virtual void OnRightClick() {}
    virtual void OnVisualStateChanged(int32_t /*oldState*/, int32_t /*newState*/) {}
    virtual bool IsChecked() { return mChecked; }

    void AddHotkey(uint8_t key, int32_t modifiers) override;
    void RemoveHotkeys() override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnDoubleClick(const guiPoint& p, uint8_t button, int32_t mods) override;
    void OnUpdate(float dt, bool before) override;
    void OnStateChanged(uint32_t what) override;

    int32_t ComputeState();
    bool IsHot() {
        const int32_t s = ComputeState();
        return s == 3 || s == 4;
    }
    void Click();
    void RightClick();

    void SetToggleMode(int32_t mode) { mToggleMode = mode; }
    void SetChecked(bool on) { mChecked = on; }
    int32_t VisualState() const { return mVisualState; }
    bool Hover() const { return mHover; }
    uint8_t AccelKey() const { return mAccelKey; }

protected:
    void StoreState();

    int32_t mToggleMode = 0;
    bool mChecked = false;
    bool mHover = false;
    int32_t mVisualState = 1;
    uint8_t mAccelKey = 0;
    int32_t mAccelMods = 0;
};
