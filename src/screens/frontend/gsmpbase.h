#pragma once
// frontend/: the front-end (menu-look) screens' template and its parts.
// GSMPBase is the base of every menu screen (load/save, options, the
// multiplayer screens): a textured frame around the whole window, a title
// bar, an animated logo, a background line grid with a sweeping highlight,
// up to four main buttons set into the bottom edge (two left, two right), a
// menu panel in the middle of the bottom edge with up to five menu items,
// and a free content rectangle for the derived screen's own controls.
// A derived screen fills the template (title, captions, tooltip keys,
// counts) in its constructor and then calls BuildFrame, Rebuild and
// BuildControls; clicks come back through OnMainButton / OnMenuItem with
// the item's index. The room also holds the title bar, main buttons, menu
// items and logo (gmpcontrols.h), the titled box header (gboxtitle.h), the
// multiplayer server-state panel (gmpserverinfo.h), the popup frame with
// its OK/Cancel pair (gmppopup.h) and the client options popup
// (gmpclientoptions.h).
// Main thread only, like the whole GUI.

#include <cstdint>

#include "basic/core/mystring.h"
#include "newgui/drawing/guiframes.h"
#include "screens/frame/gsbase.h"

class DTexture;
class GMP_Logo;
class GMP_MainButton;
class GMP_MenuItem;
class GMP_Title;
class VertexBufferList;
class guiVertexBuffer;

// The client-options popup of the front-end screens (gmpclientoptions.h
// registers these at start-up, RegisterClientOptions through
// RegisterScreens; while the entries are empty, as in the front-end
// tests, OpenClientOptions logs "not built yet").
struct GMPClientOptionsHooks {
    // Creates the popup (a control in the screen's top-level list).
    guiControl* (*Create)(class GSMPBase* owner) = nullptr;
    // Fills its controls from the Multiplayer options.
    void (*LoadFromOptions)(guiControl* popup) = nullptr;
};
GMPClientOptionsHooks& ClientOptionsHooks();

class GSMPBase : public GSBase {
public:
    QUARN_TYPE_TAG(GSBase)
    // Layout constants (pixels).
    static constexpr float kFrameInset = 16;
    static constexpr float kTopMiddle = 660;
    static constexpr float kMenuWidth = 380;
    static constexpr float kMenuHeight = 210;
    static constexpr int kMaxMainButtons = 4;
    static constexpr int kMaxMenuItems = 5;
    static constexpr int kFrameQuads = 27;

    // The message source is the game object unless one is given (tests).
    explicit GSMPBase(const char* name, guiMessageSource* source = nullptr);
    ~GSMPBase() override;

    // guiScreen / GSBase
    void Show(bool animate) override;
    void Hide(bool animate) override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    // What derived screens override.
    virtual void OnMainButton(int /*index*/) {}
    virtual void OnMenuItem(int /*index*/) {}
    virtual void OnChatHistoryChanged() {}
    // Creates the buffers and loads the 25 frame textures (a missing one
    // ends the program through the assertion naming its field).
    virtual void BuildFrame();
    // Creates title, logo, main buttons and menu items from the template.
    virtual void BuildControls();

    // Creates the client-options popup on first use, shows it and loads its
    // values (the "mpoptions" console command and derived screens).
    void OpenClientOptions();
    void EnableMainButtons(bool enable);
    void EnableMenuItems(bool enable);
    // Frees every line of ChatHistory and empties it.
    static void ClearChatHistory();

    // The front-end screen shown last; null when none.
    static GSMPBase* CurrentFrontEndScreen;

    // Read access for owners, tests and the benchmark.
    GMP_Title* Title() const { return mTitle; }
    GMP_Logo* Logo() const { return mLogo; }
    GMP_MainButton* MainButton(int i) const { return i >= 0 && i < kMaxMainButtons ? mMainButtons[i] : nullptr; }
    GMP_MenuItem* MenuItem(int i) const { return i >= 0 && i < kMaxMenuItems ? mMenuItems[i] : nullptr; }
    guiControl* ClientOptions() const { return mClientOptions; }
    const GRect4& MainButtonRect(int i) const { return mMainButtonRects[i]; }
    const GRect4& MenuRect() const { return mMenuRect; }
    const GRect4& MenuItemsRect() const { return mMenuItemsRect; }
    const GRect4& ContentRect() const { return mContentRect; }
    VertexBufferList* Frame() const { return mFrame; }
    guiVertexBuffer* Background() const { return mBackground; }
    guiVertexBuffer* MenuShade() const { return mMenuShade; }
    guiSweepGrid* Grid() const { return mGrid; }
    guiShadePanel* ContentPanel() const { return mContentPanel; }
    guiShadePanel* MenuPanel() const { return mMenuPanel; }
    // Frame quads written by the last Rebuild (27 with no skipped section).
    int FrameQuadsUsed() const { return mFrameQuadsUsed; }

protected:
    // The template a derived screen fills before BuildFrame.
    my_string mMenuCaptions[kMaxMenuItems];
    my_string mMenuTooltips[kMaxMenuItems];
    int mMenuCount = 0;
    my_string mTitleText;
    my_string mLeftCaptions[2];
    my_string mLeftTooltips[2];
    int mLeftCount = 0;
    my_string mRightCaptions[2];
    my_string mRightTooltips[2];
    int mRightCount = 0;

    GMP_Title* mTitle = nullptr;
    GMP_Logo* mLogo = nullptr;
    GMP_MainButton* mMainButtons[kMaxMainButtons] = {};
    GMP_MenuItem* mMenuItems[kMaxMenuItems] = {};
    guiControl* mClientOptions = nullptr;

    GRect4 mMainButtonRects[kMaxMainButtons];
    GRect4 mMenuRect;
    GRect4 mMenuItemsRect;
    GRect4 mContentRect;

    // Frame pieces: top edge, left and right edges, bottom corners and strip.
    DTexture *mTexTL = nullptr, *mTexT = nullptr, *mTexTIL = nullptr, *mTexTIM = nullptr, *mTexTIR = nullptr,
             *mTexTR = nullptr, *mTexL1 = nullptr, *mTexLM = nullptr, *mTexL2 = nullptr, *mTexBL = nullptr,
             *mTexR1 = nullptr, *mTexRM = nullptr, *mTexR2 = nullptr, *mTexBR = nullptr, *mTexB = nullptr;
    // Menu panel pieces.
    DTexture *mTexMenuBL = nullptr, *mTexMenuB = nullptr, *mTexMenuBR = nullptr, *mTexMenuTL = nullptr,
             *mTexMenuT = nullptr, *mTexMenuTR = nullptr, *mTexMenuL = nullptr, *mTexMenuR = nullptr;
    // Sizes of a single main button and of a button of a pair.
    DTexture *mTexBigBtn = nullptr, *mTexSmallBtn = nullptr;

    guiShadePanel* mContentPanel = nullptr;
    guiShadePanel* mMenuPanel = nullptr;
    guiSweepGrid* mGrid = nullptr;
    VertexBufferList* mFrame = nullptr;
    guiVertexBuffer* mMenuShade = nullptr;
    guiVertexBuffer* mBackground = nullptr;
    int mFrameQuadsUsed = 0;
};

// The chat lines the multiplayer screens show (at most ten; the oldest goes
// when an eleventh arrives). Created empty at program start.
struct GChatLine {
    uint32_t Value = 0;          // the sender's player id (0 when none)
    char* Sender = nullptr;      // owned; empty or null: a line without sender
    char* Message = nullptr;     // owned
};
struct GChatHistory {
    static constexpr int kLines = 10;
    static GChatHistory* Instance;
    GChatHistory();
    ~GChatHistory();
    GChatHistory(const GChatHistory&) = delete;
    GChatHistory& operator=(const GChatHistory&) = delete;
    // Appends a line (copies of both texts); when ten are held the oldest
    // is dropped first. Tells CurrentFrontEndScreen (OnChatHistoryChanged).
    void Append(uint32_t value, const char* sender, const char* message);
    void Clear();

    int Count = 0;
    GChatLine Lines[kLines];
    // Lines appended since the program started (the battle screen takes
    // the new ones from it).
    uint32_t Appended = 0;
};
// The program's one chat history.
GChatHistory& ChatHistory();
