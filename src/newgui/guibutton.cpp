/*
 * Turns presses, hover and enable changes into a visual state number and click reports.
 * ComputeState derives the number afresh from the enabled flag, IsChecked() and mHover; StoreState
 * keeps it in mVisualState and calls the hook only on a difference. OnUpdate refreshes it in the
 * pass before the children update.
 */
#include "newgui/guibutton.h"

#include "newgui/guiassert.h"

QUARN_DEFINE_TYPE_TAG(guiButton)

guiButton::guiButton(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener)
    : guiControl(name, parent, rect, listener) {}

int32_t guiButton::ComputeState() {
    if (!Enabled()) return 0;
    // Asked through the virtual, so a derived class can supply its own checked state.
    const bool checked = IsChecked();
    if (checked && mHover) return 4;
    if (checked) return 2;
    if (mHover) return 3;
    return 1;
}

// Recomputes and stores the visual state, telling the change.
void guiButton::StoreState() {
    const int32_t old = mVisualState, now = ComputeState();
    mVisualState = now;
    if (now != old) OnVisualStateChanged(old, now);
}

void guiButton::Click() {
    if (mToggleMode == 1) {
        mChecked = !mChecked;
        const int32_t old = mVisualState;
        mVisualState = ComputeState();
        // Runs on every toggle, even when the number stays the same, as it does at 0 for a
        // disabled button.
        OnVisualStateChanged(old, mVisualState);
    }
    if (mListener) mListener->HandleMessage(GuiMsgMakeNotify(this, ButtonClicked, reinterpret_cast<intptr_t>(this)));
    OnClick();
}

void guiButton::RightClick() {
    if (mListener)
        mListener->HandleMessage(GuiMsgMakeNotify(this, ButtonRightClicked, reinterpret_cast<intptr_t>(this)));
    OnRightClick();
}

void guiButton::AddHotkey(uint8_t key, int32_t modifiers) {
    // Key 0 stands for no accelerator, and a second key needs RemoveHotkeys first.
    GUI_ASSERT(!mAccelKey && key, "!mAccelKey && pKey");
    guiControl::AddHotkey(key, modifiers);
    mAccelKey = key;
    mAccelMods = modifiers;
}

void guiButton::RemoveHotkeys() {
    guiControl::RemoveHotkeys();
    mAccelKey = 0;
    mAccelMods = 0;
}

bool guiButton::OnMouseEnter() {
    mHover = true;
    const int32_t now = ComputeState();
    // mVisualState is not written here; StoreState does that at the next update and calls the hook
    // again if the state still differs.
    if (now != mVisualState) OnVisualStateChanged(mVisualState, now);
    return true;
}

bool guiButton::OnMouseLeave() {
    mHover = false;
    const int32_t now = ComputeState();
    if (now != mVisualState) OnVisualStateChanged(mVisualState, now);
    return true;
}

bool guiButton::OnButtonDown(const guiPoint&, uint8_t code, int32_t mods) {
    // Extra modifiers do not matter: with mAccelMods 1, mods 3 matches and mods 2 does not.
    if (code == 1 || (mAccelKey && code == mAccelKey && (mods & mAccelMods) == mAccelMods)) {
        Click();
        return true;
    }
    if (code == 2) {
        RightClick();
        return true;
    }
    return false;
}

bool guiButton::OnDoubleClick(const guiPoint&, uint8_t button, int32_t) {
    if (button == 1) {
        Click();
        return true;
    }
    if (button == 2) {
        RightClick();
        return true;
    }
    return false;
}

void guiButton::OnUpdate(float, bool before) {
    if (before) StoreState();
}

void guiButton::OnStateChanged(uint32_t what) {
    if (what == GuiFlagEnabled) StoreState();
}
