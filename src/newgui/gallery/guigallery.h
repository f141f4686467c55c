#pragma once
// The widget gallery: one screen that shows the shared widgets together as
// a player would meet them. A 200-row list with the themed scroll bar of
// style 2 (rows highlight under the mouse and select on a click), a password
// and a numeric editor, two state buttons with icons, gauges at empty, half
// and full, a nine-slice frame holding a sweep grid, and rich text with a
// heading, colours and a paragraph picture. The widgets draw with the GUI
// fonts (GuiFontSmall must be set) and the demo folder's textures: the
// themed bar of style 2 ("Gui\SBRB..."), the gauges ("Gui\hp..."), the
// buttons' icon ("Gui\slider"), the picture folder "Gui\Pictures" and the
// frame pieces of a folder ("Gui\IngameMenu" unless another is given). A
// missing texture ends the program through the assertion naming it.

#include <cstdint>

#include "newgui/bars/guiprogressbar.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/editor/guieditor.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"

// A row: its caption (upper-cased for display) and a highlight when
// hovered or selected. A click selects it alone.
class GalleryRow : public guiListItem {
public:
    static constexpr float kHeight = 22;
    static constexpr uint32_t kHoverColor = 0x40FFFFFFu;
    static constexpr uint32_t kSelectedColor = 0xFF0086B4u;
    explicit GalleryRow(int index);
    ~GalleryRow() override;
    const char* GetName() const override { return mName.c_str(); }
    float GetHeight() override { return kHeight; }
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void Rebuild() override;
    void Draw() override;
    const char* Caption() const { return mCaption.c_str(); }

private:
    void Changed();
    my_string mName;
    my_string mCaption;
    bool mHover = false;
    guiVertexBuffer* mBack;
    guiVertexBuffer* mText;
};

// A toggle with a caption and an icon that shows brighter when checked.
class GalleryButton : public guiStateButton {
public:
    GalleryButton(const char* name, const guiRect& r, const char* caption, DTexture* icon);
    void SetupStates() override;
    bool IsChecked() override { return mChecked; }
    void GetIconPos(DTexture* icon, guiPoint* out) override;

private:
    my_string mText;
    DTexture* mIcon;
};

// The drawn part: gauges, the framed sweep grid and the rich text.
class GalleryPanel : public guiControl {
public:
    // The panel keeps the frame's textures and gives them back.
    GalleryPanel(const guiRect& r, const GuiNineSlice& frame, const char* richText);
    ~GalleryPanel() override;
    void OnUpdate(float dt, bool before) override;
    void Rebuild() override;
    void OnDraw(int phase) override;

    static constexpr guiRect kFrameRect{540, 130, 780, 330};
    static constexpr guiRect kGridRect{556, 146, 764, 314};
    static constexpr guiPoint kTextPos{310, 350};
    static constexpr float kTextWidth = 470;
    static constexpr uint32_t kGridBase = 0xFF3060A0u;
    static constexpr uint32_t kGridHighlight = 0xFFFFFFFFu;
    // The text shown when the caller gives none.
    static const char* const kRichText;

    guiQuarnProgressBar* Gauges[3];
    guiSweepGrid Grid;
    float TextHeight = 0;

private:
    GuiNineSlice mSlice;
    my_string mRichText;
    VertexBufferList mFrame{false};
    VertexBufferList mText{false};
};

class WidgetGallery : public guiScreen {
public:
    static constexpr int kRows = 200;
    // richText: the text of the rich-text panel (null: a built-in one).
    WidgetGallery(guiMessageSource* source, const char* richText = nullptr,
                  const char* frameFolder = "Gui\\IngameMenu");
    ~WidgetGallery() override;

    guiList* List;
    guiQuarnScrollBar* Bar;
    guiEditor* Password;
    guiEditor* Number;
    GalleryButton* Buttons[2];
    GalleryPanel* Panel;

private:
    DTexture* mIcon;
};

// The gallery as the game shows it: built, shown and made the active
// screen. The caller owns it.
guiScreen* MakeWidgetGallery(guiMessageSource* source, const char* richText);
