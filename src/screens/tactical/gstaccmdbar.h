#pragma once
// The command bar: the row of order buttons at the lower right of the
// battle screen, one button for each order of the selection's kind (ships,
// squadrons or a stored group) with the order's icon and function key. A
// button shows whether the selection can take its order (disabled when no
// item can) and checks when every item already has it; a click (or its
// function key) makes an order that needs a target the pending order for
// the next right click, and gives one without a target at once. Clicking
// the pending order's button again cancels it. The battle screen fills the
// bar when the selection's kind changes and shows it while something is
// selected. Main thread only.

#include <cstdint>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"

class DTexture;
class GSTactical;
class GSTacCmdBar;
class TCommand;
struct CommandKeyRow;

class GSTacCmdButton : public guiStateButton {
public:
    GSTacCmdButton(GSTacCmdBar* bar, int32_t index, const guiRect& rect);

    // Shows the row's order (null: an empty, disabled button).
    void SetEntry(const CommandKeyRow* entry);
    void SetupStates() override;
    void GetCaptionPos(const GuiButtonLook& look, guiPoint* out) override;
    void GetIconPos(DTexture* icon, guiPoint* out) override;
    void OnUpdate(float dt, bool before) override;
    bool IsChecked() override { return mOrderState == 2; }
    void OnClick() override;

    TCommand* Command() const { return mCommand; }
    const CommandKeyRow* Entry() const { return mEntry; }
    int OrderState() const { return mOrderState; }
    // The pending order's button blinks; its icon colour follows.
    bool Blinking() const { return mBlinking; }
    uint32_t IconColour() const { return mColour; }

private:
    GSTacCmdBar* mBar;
    int32_t mIndex;
    const CommandKeyRow* mEntry = nullptr;
    TCommand* mCommand = nullptr;
    int mOrderState = 0;
    bool mBlinking = false;
    float mBlinkTime = 0;
    uint32_t mColour = 0xFFFFFFFFu;
};

class GSTacCmdBar : public guiControl {
public:
    static constexpr int kButtons = 15;
    explicit GSTacCmdBar(GSTactical* owner);
    ~GSTacCmdBar() override;

    // Mode 1 ships, 2 squadrons, 3 group, with that order table.
    void Fill(int mode, const CommandKeyRow* table);
    // Where a tutorial arrow points: the middle of the bar's top edge.
    bool GetPoint(const char* subname, guiPoint* out) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    GSTactical* Owner() const { return mOwner; }
    int Mode() const { return mMode; }
    int UsedButtons() const { return mUsed; }
    GSTacCmdButton* Button(int i) const { return mButtons[i]; }
    float ButtonWidth() const;
    // The background of a button look (0 disabled, 1 normal, 2 checked,
    // 3 hover, 4 hover and checked).
    DTexture* LookTexture(int look) const;
    // The bar's pieces: 0 left cap, 1 tile strip, 2 right cap, 3 pipe.
    const guiVertexBuffer* Piece(int i) const { return mBuffers.At(i); }

private:
    GSTactical* mOwner;
    DTexture* mTexLeft = nullptr;
    DTexture* mTexTile = nullptr;
    DTexture* mTexRight = nullptr;
    DTexture* mTexPipe = nullptr;
    DTexture* mTexLeftCorner = nullptr;
    DTexture* mTexButton[4] = {};  // disabled, normal, checked, hover
    GSTacCmdButton* mButtons[kButtons] = {};
    int mUsed = 0;
    int mMode = 0;
    VertexBufferList mBuffers{true};
};
