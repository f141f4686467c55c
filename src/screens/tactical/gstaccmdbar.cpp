/*
 * Binds a table of orders to a fixed row of buttons and draws the strip behind them. Fill gives
 * each used button a row through SetEntry, which looks up the command; from then on OnUpdate asks
 * TacState.Selection for that command's state, and the enabled, checked and blinking looks follow
 * from the answer. A click writes TacState.PendingCommand, the same field the battle screen's
 * input code reads and clears, so a button notices on its next update that its order was used or
 * replaced. Rebuild lays out the four background pieces from the rectangle and button count that
 * Fill left behind.
 */
#include "screens/tactical/gstaccmdbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "newgui/drawing/guidraw.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "script/texts.h"
#include "tactics/orders/tcommand.h"

namespace {

// A HUD texture; a missing one is the assertion box naming the lookup.
DTexture* BarTexture(const char* name, const char* field, unsigned line) {
    // Without a render device this returns null and reports nothing, so the bar can be built in a
    // program that does not draw. With a device, a missing texture is reported and null is still
    // returned, which is why later code tests the pointers.
    DTexture* t = DS ? DTexture::GetTexture(DS, name) : nullptr;
    if (!t && DS) {
        std::string expr = std::string(field) + " = Game->DS->GetTexture(\"";
        // Doubles the backslashes so the message shows the name as a source literal: Gui\StarMap
        // is printed as Gui\\StarMap.
        for (const char* c = name; *c; ++c) expr += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
        expr += "\")";
        ReportAssertion(expr.c_str(), "GSTacCmdBar", line);
    }
    return t;
}

// A null texture measures 0, so the layout arithmetic still works without textures; the buttons
// then have no width.
float TexW(const DTexture* t) { return t ? float(t->Width) : 0.0f; }
float TexH(const DTexture* t) { return t ? float(t->Height) : 0.0f; }

std::string ButtonName(int32_t index) {
    char name[16];
    std::snprintf(name, sizeof name, "Btn%i", int(index));
    return name;
}

}  // namespace

// ---------------------------------------------------------------- buttons

GSTacCmdButton::GSTacCmdButton(GSTacCmdBar* bar, int32_t index, const guiRect& rect)
    : guiStateButton(ButtonName(index).c_str(), bar, rect, bar->Owner()), mBar(bar), mIndex(index) {}

// Look 0 (disabled) has a fixed half-transparent icon colour, while the others start from mColour.
// OnUpdate relies on this split when it recolours looks from 1 upwards.
void GSTacCmdButton::SetupStates() {
    guiStateButton::SetupStates();
    for (int look = 0; look < kStates; ++look) {
        GuiButtonLook& l = mLooks[look];
        l.Background = mBar->LookTexture(look);
        l.Icon = mCommand ? mCommand->IconOff : nullptr;
        l.IconColor = look == 0 ? 0x80FFFFFFu : mColour;
        l.Caption = mEntry && mEntry->Label ? mEntry->Label : "";
        l.CaptionColor = look == 1 || look == 3 ? 0xCCFFFFFFu : 0xFFFFFFFFu;
    }
}

// Buttons are reused when the bar is filled again, so the old hotkey is removed before the new row
// is read; otherwise the former key would still trigger this button. The order state restarts at 0
// and is asked for anew in OnUpdate. An empty row is shown here too, and Fill hides it afterwards.
void GSTacCmdButton::SetEntry(const CommandKeyRow* entry) {
    RemoveHotkeys();
    mEntry = entry;
    mCommand = entry && entry->Name ? FindCommand(entry->Name) : nullptr;
    mOrderState = 0;
    mBlinking = false;
    mColour = 0xFFFFFFFFu;
    if (entry && entry->Name) {
        const std::string key = std::string("tactt_comm_") + entry->Name;
        SetTooltipKeys(this, key.c_str());
        SetEnabled(true);
        if (entry->Key) AddHotkey(uint8_t(entry->Key), 0);
    } else {
        mTooltip = "";
        mDescription = "";
        SetEnabled(false);
    }
    CreateBuffers();
    Show(false);
}

void GSTacCmdButton::GetCaptionPos(const GuiButtonLook&, guiPoint* out) {
    *out = guiPoint{mAbsRect.x1 + 5, mAbsRect.y1 + 4};
}

void GSTacCmdButton::GetIconPos(DTexture* icon, guiPoint* out) {
    // Centres the icon on whole pixels and then lifts it by one. A 25 pixel icon on a 40 pixel
    // button at x 100 gets 100 + 7.5, rounded to 108.
    const float w = mAbsRect.x2 - mAbsRect.x1, h = mAbsRect.y2 - mAbsRect.y1;
    *out = guiPoint{std::round(mAbsRect.x1 + (w - TexW(icon)) / 2), std::round(mAbsRect.y1 + (h - TexH(icon)) / 2) - 1};
}

void GSTacCmdButton::OnUpdate(float dt, bool before) {
    if (before) {
        mOrderState = mCommand ? TacState.Selection.CommandState(mCommand) : 0;
        if (mOrderState == 0) {
            SetEnabled(false);
            mBlinking = false;
            mColour = 0xFFFFFFFFu;
        } else {
            SetEnabled(true);
            if (mCommand == TacState.PendingCommand) {
                // The blink clock restarts only when blinking begins, so a newly pending order
                // starts near full white.
                if (!mBlinking) mBlinkTime = 0;
                mBlinking = true;
                // White, fading to transparent over 0.2 s and back.
                mBlinkTime = std::fmod(mBlinkTime + dt, 0.4f);
                // A triangle wave: t climbs to 0.2 and falls back. At 0.1 s the alpha is 255 *
                // 0.5, rounded to 128; at 0.2 s it is 0; at 0.3 s it is about half again.
                const float t = mBlinkTime <= 0.2f ? mBlinkTime : 0.4f - mBlinkTime;
                mColour = (uint32_t(std::lround(255 * (1 - t / 0.2f))) << 24) | 0xFFFFFFu;
            } else {
                mBlinking = false;
                mColour = 0xFFFFFFFFu;
            }
        }
        // Marks the button dirty only on a real colour change, so a button that does not blink is
        // not rebuilt for its colour each frame.
        for (int look = 1; look < kStates; ++look)
            if (mLooks[look].IconColor != mColour) mLooks[look].IconColor = mColour, mDirty = true;
    }
    guiStateButton::OnUpdate(dt, before);
}

void GSTacCmdButton::OnClick() {
    if (mOrderState == 0 || !mCommand) return;
    GSTacticalState& s = TacState;
    s.ManualTargetMode = false;
    s.ManualMoveMode = 0;
    if (s.PendingCommand == mCommand) {
        s.PendingCommand = nullptr;
        mBlinking = false;
        mColour = 0xFFFFFFFFu;
        return;
    }
    s.PendingCommand = mCommand;
    if (mCommand->NeedsTarget()) return;
    // IssueCommand prefers HoverCommand to PendingCommand, so the hovered order is set aside for
    // the call; otherwise the click could give that order instead of this button's. PendingCommand
    // is cleared afterwards as well, because IssueCommand can return early and leave it set.
    TCommand* hover = s.HoverCommand;
    s.HoverCommand = nullptr;
    if (GSTactical* screen = mBar->Owner()) screen->IssueCommand(nullptr);
    s.HoverCommand = hover;
    s.PendingCommand = nullptr;
}

// ---------------------------------------------------------------- the bar

GSTacCmdBar::GSTacCmdBar(GSTactical* owner)
    : guiControl("CmdBar", nullptr, guiRect{0, 0, 10, 10}, owner), mOwner(owner) {
    owner->Controls().Add(this);
    mTexLeft = BarTexture("Gui\\Tactics\\CmdBar\\cmdbarleft", "mTexLeft", __LINE__);
    mTexTile = BarTexture("Gui\\Tactics\\CmdBar\\cmdbartile", "mTexTile", __LINE__);
    mTexRight = BarTexture("Gui\\Tactics\\CmdBar\\cmdbarright", "mTexRight", __LINE__);
    mTexPipe = BarTexture("Gui\\Tactics\\CmdBar\\cmdbarpipe", "mTexPipe", __LINE__);
    mTexLeftCorner = BarTexture("Gui\\StarMap\\PipeTL", "mTexLeftCorner", __LINE__);
    mTexButton[0] = BarTexture("Gui\\Tactics\\CmdBar\\cmdbtndis", "mTexBtnDis", __LINE__);
    mTexButton[1] = BarTexture("Gui\\Tactics\\CmdBar\\cmdbtn", "mTexBtn", __LINE__);
    mTexButton[2] = BarTexture("Gui\\Tactics\\CmdBar\\cmdbtnsel", "mTexBtnSel", __LINE__);
    mTexButton[3] = BarTexture("Gui\\Tactics\\CmdBar\\cmdbtnhover", "mTexBtnHover", __LINE__);
    for (int i = 0; i < 4; ++i) mBuffers.Append(new guiVertexBuffer(true, 4, GuiTriangleFan));
    mRect = guiRect{0, 0, 100, TexH(mTexTile)};
    const float bw = ButtonWidth(), bh = TexH(mTexButton[1]);
    for (int i = 0; i < kButtons; ++i) {
        mButtons[i] = new GSTacCmdButton(this, i, guiRect{float(i) * bw, 0, float(i + 1) * bw, bh});
        mButtons[i]->CreateBuffers();
        mButtons[i]->Hide(false);
    }
}

GSTacCmdBar::~GSTacCmdBar() {
    GuiReleaseTexture(mTexLeft);
    GuiReleaseTexture(mTexTile);
    GuiReleaseTexture(mTexRight);
    GuiReleaseTexture(mTexPipe);
    GuiReleaseTexture(mTexLeftCorner);
    for (DTexture*& t : mTexButton) GuiReleaseTexture(t);
}

float GSTacCmdBar::ButtonWidth() const { return TexW(mTexButton[1]); }

DTexture* GSTacCmdBar::LookTexture(int look) const {
    // Looks 0 to 3 have a texture each; look 4, hover on a checked button, shares the checked
    // texture.
    static const int kTexOfLook[5] = {0, 1, 2, 3, 2};
    return look >= 0 && look < 5 ? mTexButton[kTexOfLook[look]] : nullptr;
}

// The table ends at a row without a name, and rows beyond the fifteenth are dropped. A null table
// leaves every button empty and hidden.
void GSTacCmdBar::Fill(int mode, const CommandKeyRow* table) {
    mMode = mode;
    mUsed = 0;
    for (const CommandKeyRow* row = table; row && row->Name && mUsed < kButtons; ++row)
        mButtons[mUsed++]->SetEntry(row);
    for (int i = mUsed; i < kButtons; ++i) {
        mButtons[i]->SetEntry(nullptr);
        mButtons[i]->SetEnabled(false);
        mButtons[i]->Hide(false);
    }
    float w = ButtonWidth() * float(mUsed) + TexW(mTexRight);
    // The minimum width keeps a short table from shrinking the bar. Twelve 50 pixel buttons and a
    // 30 pixel cap need 630, so mode 1 takes 757 and on a 1024 pixel screen the bar starts at x
    // 267.
    w = std::max(w, mode == 1 ? 757.0f : 200.0f);
    const float W = float(mOwner->Width()), H = float(mOwner->Height()), h = TexH(mTexTile);
    mRect = guiRect{W - w, H - h, W, H};
    UpdateAbsoluteRect();
    for (int i = 0; i < kButtons; ++i) mButtons[i]->UpdateAbsoluteRect();
    mDirty = true;
}

bool GSTacCmdBar::GetPoint(const char* subname, guiPoint* out) {
    if (subname && *subname) return guiControl::GetPoint(subname, out);
    *out = guiPoint{(mAbsRect.x1 + mAbsRect.x2) / 2, mAbsRect.y1};
    return true;
}

void GSTacCmdBar::Rebuild() {
    const float W = float(mOwner->Width());
    const float top = mAbsRect.y1, bottom = mAbsRect.y2;
    if (mTexLeft)
        mBuffers.At(0)->SetRect(guiRect{mAbsRect.x1 - TexW(mTexLeft), top, mAbsRect.x1, top + TexH(mTexLeft)},
                                0xFFFFFFFFu, mTexLeft);
    // The tile strip fills the gap between the last used button and the right cap, repeating the
    // texture by width. With the numbers in Fill it runs from 867 to 994, so a 10 pixel tile
    // repeats 12.7 times. No gap means an empty buffer, so an earlier strip does not linger.
    const float tileFrom = mAbsRect.x1 + ButtonWidth() * float(mUsed), tileTo = W - TexW(mTexRight);
    if (mTexTile && tileTo > tileFrom)
        mBuffers.At(1)->SetTexturedRect(guiRect{tileFrom, top, tileTo, top + TexH(mTexTile)}, 0xFFFFFFFFu, mTexTile,
                                        guiRect{0, 0, (tileTo - tileFrom) / TexW(mTexTile), 1});
    else
        EmptyBuffer(mBuffers.At(1));
    if (mTexRight)
        mBuffers.At(2)->SetRect(guiRect{tileTo, top, W, top + TexH(mTexRight)}, 0xFFFFFFFFu, mTexRight);
    // The pipe joins the left cap to x 186 and is drawn only while something is selected and the
    // bar leaves room for it.
    const float pipeTo = mAbsRect.x1 - TexW(mTexLeft);
    if (mTexPipe && !TacState.Selection.Empty() && pipeTo > 186)
        mBuffers.At(3)->SetTexturedRect(
            guiRect{186, bottom - 3 - TexH(mTexPipe), pipeTo, bottom - 3}, 0xFFFFFFFFu, mTexPipe,
            guiRect{0, 0, (pipeTo - 186) / TexW(mTexPipe), 1});
    else
        EmptyBuffer(mBuffers.At(3));
    // The pieces are the textures alpha-blended over the battle: the
    // buffers' own start-up mode fills with the buffer colour, white.
    for (int i = 0; i < 4; ++i)
        if (mBuffers.At(i)->mTexture) mBuffers.At(i)->mBlend = 69;
    mDirty = false;
}

void GSTacCmdBar::OnDraw(int phase) {
    if (phase == 0) mBuffers.Draw();
}
