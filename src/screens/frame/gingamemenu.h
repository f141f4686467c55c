#pragma once
// GIngameMenu: every game screen's pause menu, opened by Esc. It darkens the
// screen and shows a framed, centred column of command buttons; a click hands
// the button's command to the screen's CIngameMenuHandler, which is asked
// for each command whether it is available when the menu opens. Esc inside
// the open menu closes it like "resume".

#include <cstdint>
#include <string>
#include <vector>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guivtxbuff.h"

class CIngameMenuHandler;
class DTexture;
class GIngameMenu;
class GSBase;

// One command of a menu table: label text id, command text. A table ends
// with an entry whose label is null.
struct GIngameMenuEntry {
    const char* Label;
    const char* Command;
};

class GIngameMenuCmd : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GIngameMenuCmd(GIngameMenu* menu, const guiRect& rect, int32_t index, const char* labelId);
    void OnClick() override;
    void SetupStates() override;
    int32_t Index() const { return mIndex; }

private:
    GIngameMenu* mMenu;
    int32_t mIndex;
    my_string mLabel;
};

class GIngameMenu : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    GIngameMenu(GSBase* screen, const GIngameMenuEntry* table, CIngameMenuHandler* handler);
    ~GIngameMenu() override;

    void Open();

    void OnDraw(int phase) override;
    void Rebuild() override { mDirty = false; }
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;

    int32_t Count() const { return int32_t(mCommands.size()); }
    const char* Command(int32_t i) const { return mCommands[size_t(i)].c_str(); }
    GIngameMenuCmd* Button(int32_t i) const { return mButtons[size_t(i)]; }
    CIngameMenuHandler* Handler() const { return mHandler; }
    DTexture* ItemTexture() const { return mItemTex; }
    DTexture* ItemHoverTexture() const { return mItemHoverTex; }
    // The frame's outer rectangle.
    const guiRect& FrameRect() const { return mFrameRect; }

private:
    GSBase* mOwner;
    CIngameMenuHandler* mHandler;
    std::vector<std::string> mCommands;
    std::vector<GIngameMenuCmd*> mButtons;
    GuiNineSlice mFrameTex;
    DTexture* mItemTex = nullptr;
    DTexture* mItemHoverTex = nullptr;
    guiVertexBuffer* mShade;
    VertexBufferList mFrame{false};
    guiRect mFrameRect;
};
