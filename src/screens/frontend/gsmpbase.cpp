/*
 * Gives the multiplayer front-end screens their common frame, main buttons, menu, logo and
 * client-options popup, and keeps the program's chat history. BuildFrame allocates the buffers and
 * loads the textures, Rebuild computes the layout from the window and picture sizes, and
 * BuildControls then places the buttons and menu items in the rectangles Rebuild left in
 * mMainButtonRects and mMenuRect, so the three have to run in that order. CurrentFrontEndScreen
 * names the screen on show, which the chat history notifies of new lines. Two static initialisers
 * at the end connect the session's chat and state to the history and the server-state panel.
 */
#include "screens/frontend/gsmpbase.h"

#include <cstring>

#include "basic/core/error.h"
#include "basic/render/dtexture.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "net/masterclient.h"
#include "net/session/gclient.h"
#include "net/session/sessionworld.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guiassert.h"
#include "newgui/guivtxbuff.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gmpserverinfo.h"

QUARN_DEFINE_TYPE_TAG(GSMPBase)

GSMPBase* GSMPBase::CurrentFrontEndScreen = nullptr;

// One table for the whole program, built at first use. Until both Create and LoadFromOptions are
// set, OpenClientOptions only logs.
GMPClientOptionsHooks& ClientOptionsHooks() {
    static GMPClientOptionsHooks hooks;
    return hooks;
}

namespace {

guiRect ToGui(const GRect4& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// A texture repeated along a horizontal edge: `length` wide from (x, y), as
// high as its picture.
void StretchX(guiVertexBuffer* b, DTexture* t, float x, float y, float length) {
    const float w = TexImageWidth(t), h = TexImageHeight(t);
    // Across, the coordinate runs to length / w: 300 pixels of a picture 64 wide repeat it 4.6875
    // times. Down, it stops at picture height over surface height, since the surface may be taller
    // than the picture. A zero width gives 0 instead of a division by zero.
    b->SetTexturedRect({x, y, x + length, y + h}, 0xFFFFFFFFu, t,
                       {0, 0, w > 0 ? length / w : 0, h / TexSurfaceHeight(t)});
    b->mBlend = 65;
}

// The same down a vertical edge: `length` high from (x, y).
void StretchY(guiVertexBuffer* b, DTexture* t, float x, float y, float length) {
    const float w = TexImageWidth(t), h = TexImageHeight(t);
    // Here the repeat runs down and the width is limited to the picture's share of the surface,
    // the mirror of StretchX.
    b->SetTexturedRect({x, y, x + w, y + length}, 0xFFFFFFFFu, t,
                       {0, 0, w / TexSurfaceWidth(t), h > 0 ? length / h : 0});
    b->mBlend = 65;
}

void Natural(guiVertexBuffer* b, DTexture* t, float x, float y) {
    AddTexturedRect(b, {x, y}, t, 0xFFFFFFFFu, 65);
}

}  // namespace

GSMPBase::GSMPBase(const char* name, guiMessageSource* source) : GSBase(name, source) {
    SetCursor(0);
}

GSMPBase::~GSMPBase() {
    if (mLogo) {
        mLogo->FreeBuffers();
        delete mLogo;
        mLogo = nullptr;
    }
    delete mContentPanel;
    delete mMenuPanel;
    delete mGrid;
    delete mFrame;
    delete mMenuShade;
    delete mBackground;
    // The same 25 fields that BuildFrame fills; a texture added to its table needs an entry here
    // too, or it is not released with the screen. The buffers that were given these textures are
    // deleted before this point.
    for (DTexture** t : {&mTexTL, &mTexT, &mTexTIL, &mTexTIM, &mTexTIR, &mTexTR, &mTexL1, &mTexLM, &mTexL2,
                         &mTexBL, &mTexR1, &mTexRM, &mTexR2, &mTexBR, &mTexB, &mTexMenuBL, &mTexMenuB,
                         &mTexMenuBR, &mTexMenuTL, &mTexMenuT, &mTexMenuTR, &mTexMenuL, &mTexMenuR, &mTexBigBtn,
                         &mTexSmallBtn})
        GuiReleaseTexture(*t);
    // Whichever front-end screen was current: the console's "mpoptions"
    // then waits for the next one to be shown.
    CurrentFrontEndScreen = nullptr;
}

void GSMPBase::Show(bool animate) {
    GSBase::Show(animate);
    CurrentFrontEndScreen = this;
}

void GSMPBase::Hide(bool animate) {
    GSBase::Hide(animate);
    // If the next screen was shown before this one is hidden, the pointer already names that
    // screen and must stay.
    if (CurrentFrontEndScreen == this) CurrentFrontEndScreen = nullptr;
}

bool GSMPBase::OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) {
    // Enter and Esc belong to the client options while they are shown.
    if ((code == 13 || code == 27) && mClientOptions && mClientOptions->Visibility() == GuiShown)
        return mClientOptions->OnButtonDown(p, code, mods);
    return false;
}

bool GSMPBase::OnNotify(guiControl* sender, int32_t, intptr_t) {
    // mClientOptions is null until the popup is first opened, so without the null test a message
    // with no sender would count as coming from it.
    return sender != nullptr && sender == mClientOptions;
}

// Meant to run once per screen: the panels, grid and buffers are allocated without deleting
// earlier ones. It only creates things; positions are set by Rebuild.
void GSMPBase::BuildFrame() {
    mContentPanel = new guiShadePanel;
    mMenuPanel = new guiShadePanel;

    const float W = float(Width()), H = float(Height());
    const guiSweepGridDesc d = ScreenSweepGrid({45, 22, W - 45, H - 48});
    mGrid = new guiSweepGrid;
    mGrid->Setup(d);

    mBackground = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mFrame = new VertexBufferList(true);
    // Rebuild takes at most 27 quads: 7 along the top, 8 down the two sides, 4 in the bottom
    // sections and 8 around the menu. kFrameQuads must not be smaller than that.
    for (int i = 0; i < kFrameQuads; ++i) mFrame->Append(new guiVertexBuffer(true, 4, GuiTriangleFan));
    mMenuShade = new guiVertexBuffer(true, 4, GuiTriangleFan);

    // The field's address lets one loop load every texture; fieldName is what the assertion
    // reports when a lookup fails.
    struct Piece {
        DTexture** field;
        const char* name;
        const char* fieldName;
    };
    const Piece pieces[] = {
        {&mTexTL, "GUI\\MP\\FrameTL", "mTexTL"},       {&mTexT, "GUI\\MP\\FrameT", "mTexT"},
        {&mTexTIL, "GUI\\MP\\FrameTIL", "mTexTIL"},    {&mTexTIM, "GUI\\MP\\FrameTIM", "mTexTIM"},
        {&mTexTIR, "GUI\\MP\\FrameTIR", "mTexTIR"},    {&mTexTR, "GUI\\MP\\FrameTR", "mTexTR"},
        {&mTexL1, "GUI\\MP\\FrameL1", "mTexL1"},       {&mTexLM, "GUI\\MP\\FrameLM", "mTexLM"},
        {&mTexL2, "GUI\\MP\\FrameL2", "mTexL2"},       {&mTexR1, "GUI\\MP\\FrameR1", "mTexR1"},
        {&mTexRM, "GUI\\MP\\FrameRM", "mTexRM"},       {&mTexR2, "GUI\\MP\\FrameR2", "mTexR2"},
        {&mTexBL, "GUI\\MP\\FrameBL", "mTexBL"},       {&mTexBR, "GUI\\MP\\FrameBR", "mTexBR"},
        {&mTexB, "GUI\\MP\\FrameB", "mTexB"},          {&mTexMenuTL, "GUI\\MP\\MenuTL", "mTexMenuTL"},
        {&mTexMenuT, "GUI\\MP\\MenuT", "mTexMenuT"},   {&mTexMenuTR, "GUI\\MP\\MenuTR", "mTexMenuTR"},
        {&mTexMenuL, "GUI\\MP\\MenuL", "mTexMenuL"},   {&mTexMenuR, "GUI\\MP\\MenuR", "mTexMenuR"},
        {&mTexMenuBL, "GUI\\MP\\MenuBL", "mTexMenuBL"}, {&mTexMenuB, "GUI\\MP\\MenuB", "mTexMenuB"},
        {&mTexMenuBR, "GUI\\MP\\MenuBR", "mTexMenuBR"}, {&mTexBigBtn, "GUI\\MP\\MainBtnLeft", "mTexBigBtn"},
        {&mTexSmallBtn, "GUI\\MP\\MainBtnLeftSm", "mTexSmallBtn"},
    };
    for (const Piece& p : pieces) {
        GuiReleaseTexture(*p.field);
        *p.field = GuiTextureOrAssert(p.name, p.fieldName);
    }
}

void GSMPBase::Rebuild() {
    if (!mFrame) {  // BuildFrame not run yet: nothing to lay out
        GSBase::Rebuild();
        return;
    }
    const float W = float(Width()), H = float(Height());
    const float in = kFrameInset;
    // A quad that this pass does not take must not go on showing its place from an earlier layout.
    for (int i = 0; i < mFrame->Count(); ++i) mFrame->At(i)->mVisible = false;
    int q = 0;
    // Hands out the frame quads one after the other without a bounds check, so each added piece
    // counts against kFrameQuads.
    auto next = [&]() { return mFrame->At(q++); };

    // 1-3: background, content panel, content rectangle (bottom below).
    mBackground->SetRect({0, 0, W, H}, 0xFF000000u, nullptr);
    mBackground->mBlend = 66;
    const guiRect content{44.5f, 21.5f, W - 44.5f, H - 47.5f};
    mContentPanel->SetBand(content, 0.2f * (content.x2 - content.x1));
    mContentRect.Left = TexImageWidth(mTexTL) + 18;
    mContentRect.Top = TexImageHeight(mTexTIL) + 18;
    mContentRect.Right = W - in - TexImageWidth(mTexTR) - 2;

    // 4: top edge, left to right.
    const float s = (W - 2 * in - kTopMiddle - 2 * (TexImageWidth(mTexTL) + TexImageWidth(mTexTIL))) / 2;
    // s is half of what the fixed pieces leave free on the top edge. It counts the widths of
    // mTexTL and mTexTIL twice, so mTexTR and mTexTIR need the same widths for the last corner to
    // end at W - in.
    float x = in;
    // Each statement places a piece and then moves x past it, so the order of these lines is the
    // order on screen.
    Natural(next(), mTexTL, x, in), x += TexImageWidth(mTexTL);
    StretchX(next(), mTexT, x, in, s), x += s;
    Natural(next(), mTexTIL, x, in), x += TexImageWidth(mTexTIL);
    StretchX(next(), mTexTIM, x, in, kTopMiddle), x += kTopMiddle;
    Natural(next(), mTexTIR, x, in), x += TexImageWidth(mTexTIR);
    StretchX(next(), mTexT, x, in, s), x += s;
    Natural(next(), mTexTR, x, in);

    // 5-6: left and right edges, top to bottom.
    const float half = (H - 2 * in) / 2;
    // a fills the upper half below the corner, so the middle piece starts at exactly H / 2: at 384
    // for a height of 768. b fills the lower half between that piece and the bottom corner, which
    // then ends at H - in.
    const float a = half - TexImageHeight(mTexTL);
    const float b = half - (TexImageHeight(mTexBL) + TexImageHeight(mTexLM));
    float y = in + TexImageHeight(mTexTL);
    StretchY(next(), mTexL1, in, y, a), y += a;
    Natural(next(), mTexLM, in, y), y += TexImageHeight(mTexLM);
    StretchY(next(), mTexL2, in, y, b), y += b;
    Natural(next(), mTexBL, in, y);
    const float rx = W - in - TexImageWidth(mTexR1);
    // The right side reuses a and b, which come from the left pictures; both sides end level only
    // if the right corner and middle pictures have the same heights as the left ones.
    y = in + TexImageHeight(mTexTR);
    StretchY(next(), mTexR1, rx, y, a), y += a;
    Natural(next(), mTexRM, rx, y), y += TexImageHeight(mTexRM);
    StretchY(next(), mTexR2, rx, y, b), y += b;
    // The bottom edge pieces and the main buttons of both sections all take their top from this
    // line.
    const float bottomY = y;
    Natural(next(), mTexBR, rx, bottomY);

    // 7: the two bottom sections with their main buttons.
    const float n = (W - 2 * in - kMenuWidth - 2 * TexImageWidth(mTexBL)) / 2;
    // n is the width of one bottom section: the frame's inner width less the menu panel and two
    // corners, halved. The left section starts after its corner and the right one ends at its own,
    // which leaves the middle to the menu panel.
    const float starts[2] = {in + TexImageWidth(mTexBL), W - in - TexImageWidth(mTexBR) - n};
    const int counts[2] = {mLeftCount, mRightCount};
    for (int side = 0; side < 2; ++side) {
        const float start = starts[side];
        // The left section owns slots 0 and 1, the right one 2 and 3; BuildControls finds them
        // again as side * 2 + k.
        GRect4* rects = &mMainButtonRects[side * 2];
        // Without buttons the edge still goes in as two pieces, so a section takes two quads for
        // each count from 0 to 2.
        if (counts[side] == 0) {
            StretchX(next(), mTexB, start, bottomY, 10);
            StretchX(next(), mTexB, start + 10, bottomY, n - 10);
        } else if (counts[side] == 1 || counts[side] == 2) {
            DTexture* btn = counts[side] == 1 ? mTexBigBtn : mTexSmallBtn;
            const float bw = TexImageWidth(btn), bh = TexImageHeight(btn);
            // The padding is the same on both sides of the buttons. With n 300 and two buttons 100
            // wide, p is 50: the buttons start at start + 50 and start + 150, and the closing edge
            // piece at start + 250.
            const float p = (n - counts[side] * bw) / 2;
            StretchX(next(), mTexB, start, bottomY, p);
            float bx = start + p;
            for (int k = 0; k < counts[side]; ++k, bx += bw) rects[k] = GRect4{bx, bottomY, bx + bw, bottomY + bh};
            StretchX(next(), mTexB, bx, bottomY, p);
        }
    }

    // 8: the menu panel, 380 x 210, centred on the frame's bottom line.
    const float side = (W - 2 * in - kMenuWidth) / 2;
    // The inset cancels out across, so a panel 380 wide in a window of 1024 runs from 322 to 702.
    mMenuRect = GRect4{in + side, H - in - kMenuHeight, W - in - side, H - in};
    const GRect4& m = mMenuRect;
    const float tlw = TexImageWidth(mTexMenuTL), trw = TexImageWidth(mTexMenuTR);
    const float blh = TexImageHeight(mTexMenuBL), brh = TexImageHeight(mTexMenuBR);
    // The whole bottom row is placed by the height of mTexMenuBL, so mTexMenuB and mTexMenuBR are
    // expected to be as high.
    const float bottom = m.Bottom - blh;
    Natural(next(), mTexMenuTL, m.Left, m.Top);
    StretchX(next(), mTexMenuT, m.Left + tlw, m.Top, (m.Right - trw) - (m.Left + tlw));
    Natural(next(), mTexMenuTR, m.Right - trw, m.Top);
    // Each side piece begins below its own top corner and ends above its own bottom corner, so
    // here the left and right heights are worked out separately.
    const float ly = m.Top + TexImageHeight(mTexMenuTL), ry = m.Top + TexImageHeight(mTexMenuTR);
    StretchY(next(), mTexMenuL, m.Left, ly, (m.Bottom - blh) - ly);
    StretchY(next(), mTexMenuR, m.Right - TexImageWidth(mTexMenuR), ry, (m.Bottom - brh) - ry);
    Natural(next(), mTexMenuBL, m.Left, bottom);
    StretchX(next(), mTexMenuB, m.Left + TexImageWidth(mTexMenuBL), bottom,
             (m.Right - TexImageWidth(mTexMenuBR)) - (m.Left + TexImageWidth(mTexMenuBL)));
    Natural(next(), mTexMenuBR, m.Right - TexImageWidth(mTexMenuBR), bottom);
    mFrameQuadsUsed = q;

    // 9-10: content bottom, menu panel shading.
    mContentRect.Bottom = m.Top - 2;
    // The area inside the menu frame: a panel of 380 x 210 leaves 312 x 185.
    const guiRect inner{m.Left + 34, m.Top + 13, m.Right - 34, m.Bottom - 12};
    mMenuPanel->SetBand(inner, 0.2f * (inner.x2 - inner.x1));
    // The top 46 pixels stay free of this shade because the first menu item sits there. The shaded
    // part is the same rectangle as mMenuItemsRect in BuildControls, so change the two together.
    mMenuShade->SetRect({inner.x1, inner.y1 + 46, inner.x2, inner.y2}, 0x80000000u, nullptr);

    // 11: the flash-message box.
    GSBase::Rebuild();
}

// Reads rectangles that Rebuild computed, so it needs a finished layout.
void GSMPBase::BuildControls() {
    mTitle = new GMP_Title(this, mTitleText.c_str());
    mLogo = new GMP_Logo(this);
    mLogo->Init();

    // Left section: indices 0 (1); right section: 2 (3). A single button
    // has its own kind (0 left, 1 right); a pair uses kinds 2 and 3.
    const int counts[2] = {mLeftCount, mRightCount};
    const my_string* captions[2] = {mLeftCaptions, mRightCaptions};
    const my_string* tooltips[2] = {mLeftTooltips, mRightTooltips};
    for (int side = 0; side < 2; ++side) {
        // Rebuild makes button rectangles for just these counts; with any other count there is
        // nothing to place a button on.
        if (counts[side] != 1 && counts[side] != 2) continue;
        for (int k = 0; k < counts[side]; ++k) {
            const int index = side * 2 + k;
            // A single right button gets index 2 and kind 1, while a right pair gets indices 2 and
            // 3 with kinds 2 and 3.
            const int kind = counts[side] == 1 ? side : 2 + k;
            auto* b = new GMP_MainButton(this, index, kind, ToGui(mMainButtonRects[index]), captions[side][k].c_str());
            b->CreateBuffers();
            SetTooltipKeys(b, tooltips[side][k].c_str());
            mMainButtons[index] = b;
        }
    }

    if (mMenuCount > 0) {
        const GRect4& m = mMenuRect;
        mMenuItemsRect = GRect4{m.Left + 34, m.Top + 13 + 46, m.Right - 34, m.Bottom - 12};
        const float y0 = m.Top + 13, x = (m.Left + m.Right) / 2;
        // Entries beyond kMaxMenuItems are dropped.
        const int count = mMenuCount < kMaxMenuItems ? mMenuCount : kMaxMenuItems;
        for (int i = 0; i < count; ++i) {
            // The first item lies halfway down the 46-pixel strip, the others 40 apart in the
            // shaded part. With m.Top at 500, y0 is 513 and the items come at 536, 587, 627 and
            // 667.
            const float y = i == 0 ? y0 + 23 : y0 + 74 + 40 * float(i - 1);
            auto* item = new GMP_MenuItem(this, i, guiPoint{x, y}, mMenuCaptions[i].c_str());
            item->CreateBuffers();
            SetTooltipKeys(item, mMenuTooltips[i].c_str());
            mMenuItems[i] = item;
        }
    }
}

void GSMPBase::OnUpdate(float dt, bool before) {
    // OnUpdate is told whether it is the pass before or after; acting on one of them keeps the
    // logo and the grid from advancing twice.
    if (!before) return;
    if (mLogo) {
        mLogo->mTime += dt;
        mLogo->Update();
    }
    if (mGrid) mGrid->Tick(dt);
    // The flash message ages as on every game screen.
    GSBase::OnUpdate(dt, before);
}

void GSMPBase::OnDraw(int phase) {
    // BuildFrame allocates the background and panels along with mFrame, so this one test covers
    // them. The order of the calls is back to front.
    if (phase == 0 && mFrame) {
        mBackground->Draw();
        if (mGrid->Buffer()) mGrid->Buffer()->Draw();
        mContentPanel->Draw();
        // The logo lies in the window's middle, under the menu panel and
        // the frame: in a small window it reaches them, and it is not
        // drawn over what they hold.
        if (mLogo) mLogo->Render();
        mMenuShade->Draw();
        mMenuPanel->Draw();
        mFrame->Draw();
    }
    // The base class draws in phase 1 alone, after everything above.
    if (phase == 1) GSBase::OnDraw(phase);
}

void GSMPBase::OpenClientOptions() {
    GMPClientOptionsHooks& h = ClientOptionsHooks();
    // Fallback of the front-end tests; zerith registers RegisterClientOptions
    // (screens/frontend/gmpclientoptions.cpp) through RegisterScreens.
    if (!h.Create || !h.LoadFromOptions) {
        LogNotBuiltYet("GMPClientOptions (the client-options popup)");
        return;
    }
    // The popup is created at the first opening and kept; if Create returns null, the next call
    // tries again.
    if (!mClientOptions) mClientOptions = h.Create(this);
    if (!mClientOptions) return;
    mClientOptions->Show(false);
    // Loaded at every opening, since a kept popup would otherwise still hold the values of its
    // last use.
    h.LoadFromOptions(mClientOptions);
}

void GSMPBase::EnableMainButtons(bool enable) {
    for (GMP_MainButton* b : mMainButtons)
        if (b && b->Enabled() != enable) b->SetEnabled(enable);
}

void GSMPBase::EnableMenuItems(bool enable) {
    for (GMP_MenuItem* m : mMenuItems)
        if (m && m->Enabled() != enable) m->SetEnabled(enable);
}

// The history belongs to the program and not to a screen, so this empties it for all of them.
void GSMPBase::ClearChatHistory() { ChatHistory().Clear(); }

// ---- chat history ----

GChatHistory* GChatHistory::Instance = nullptr;

GChatHistory::GChatHistory() {
    // Only one history may exist at a time, because Instance can name just one.
    GUI_ASSERT(!Instance, "!Instance");
    Instance = this;
}

GChatHistory::~GChatHistory() {
    Clear();
    if (Instance == this) Instance = nullptr;
}

namespace {
// Gives the caller a new[] copy to free with delete[]; null stays null, so a line without a sender
// keeps none.
char* Duplicate(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}
}  // namespace

// Copies both texts, so the caller keeps its own. A null message is stored as an empty string, a
// null sender as null.
void GChatHistory::Append(uint32_t value, const char* sender, const char* message) {
    if (Count == kLines) {
        delete[] Lines[0].Sender;
        delete[] Lines[0].Message;
        // The lines move by plain copy, so afterwards the last two slots hold the same pointers.
        // Clearing the last slot leaves one owner for each text: A B C becomes B C C, then B C and
        // an empty slot for the new line.
        for (int i = 1; i < kLines; ++i) Lines[i - 1] = Lines[i];
        Lines[kLines - 1] = GChatLine{};
        --Count;
    }
    Lines[Count++] = GChatLine{value, Duplicate(sender), Duplicate(message ? message : "")};
    // Goes on counting when old lines drop out, so it shows a new line even while Count stays at
    // kLines.
    ++Appended;
    if (GSMPBase::CurrentFrontEndScreen) GSMPBase::CurrentFrontEndScreen->OnChatHistoryChanged();
}

void GChatHistory::Clear() {
    if (Count > 0) LogPrint("chat history: %d line(s) cleared", Count);
    for (int i = 0; i < Count; ++i) {
        delete[] Lines[i].Sender;
        delete[] Lines[i].Message;
        Lines[i] = GChatLine{};
    }
    Count = 0;
}

GChatHistory& ChatHistory() {
    static GChatHistory history;
    return history;
}

namespace {
// Chat lines a multiplayer session receives go into the chat history.
[[maybe_unused]] const bool kSessionChatInstalled = [] {
    // Runs once during static initialisation; the bool exists only to make that happen.
    SessionChatSink() = [](uint32_t playerId, const char* sender, const char* text) {
        ChatHistory().Append(playerId, sender, text);
    };
    return true;
}();

// The server-state panel reads the program's session.
[[maybe_unused]] const bool kSessionReaderInstalled = [] {
    // The lambda captures nothing, so it converts to the plain function pointer the panel stores.
    MultiplayerSessionReader() = [](GMPSessionView& out) {
        // Without a session the answer is false, and the panel passes a null view to
        // BuildStateText.
        if (!gMulti) return false;
        out.HasMasterLink = gMulti->MasterClient != nullptr;
        // Of the panel's four link states this reader sets only connected (3) and waiting (1).
        if (gMulti->MasterClient) out.MasterState = gMulti->MasterClient->IsConnected() ? 3 : 1;
        out.Hosting = gServer != nullptr;
        if (gClient) {
            const uint32_t state = gClient->ConnState;
            out.Replaying = gClient->Log.Mode == kLogReplaying;
            // A replay counts as joined even when the connection is idle, so the panel shows its
            // server line.
            out.Joined = state != GClient::StateIdle || out.Replaying;
            // The panel's states: 2 connecting, 3 connected (a failed join
            // shows no connection line).
            out.ConnState = state == GClient::StateConnecting ? 2 : state == GClient::StateComplete ? 3 : 0;
            out.HostName = gClient->ServerName;
            out.ServerAddress = gClient->ServerAddress;
            // When the client has no player record of its own yet, Ping keeps its default of 0.
            if (const MPPlayerSlot* own = gClient->FindPlayer(gClient->Local.PlayerId))
                out.Ping = static_cast<uint32_t>(own->Ping);
        }
        out.GameState = gMulti->Block.GameState;
        out.GameName = gMulti->Block.GameName;
        out.GameType = gMulti->Block.GameType;
        return true;
    };
    return true;
}();
}  // namespace
