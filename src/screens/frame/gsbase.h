#pragma once
// frame/: what every game screen has. GSBase is the base of every full game
// screen: a fading flash message, a framed tooltip next to the cursor, four
// owned windows (tutorial hint, conversation, message box, in-game menu),
// the in-game menu's command handler and the static services that act on
// the active screen. The room also holds the message box (GMessageBox), the
// in-game (Esc) menu (GIngameMenu), the conversation window (GDialogWnd)
// and the tutorial hint window (GTutorialWnd).
// Main thread only, like the whole GUI.

#include <cstdint>

#include "basic/core/mystring.h"
#include "newgui/guiscreen.h"
#include "newgui/editor/guieditor.h"
#include "newgui/values/gvalues.h"

class DTexture;
class GDialogWnd;
class GIngameMenu;
class GMessageBox;
class GTutorialWnd;
class VertexBufferList;
class guiVertexBuffer;
struct cDialogEntry;

// Receives the in-game menu's commands ("resume", "savegame", ...).
class CIngameMenuHandler {
public:
    virtual ~CIngameMenuHandler() = default;
    // Asked for each command when the menu opens; false greys it out.
    virtual bool IsCommandEnabled(const char* /*command*/) { return true; }
    virtual void OnCommand(const char* /*command*/) {}
};

// A four-float rectangle: left, top, right, bottom (margins or an area).
struct GRect4 {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};
void ZeroRect4(GRect4& r);

class GSBase : public guiScreen, public CIngameMenuHandler, public GValueOwner {
public:
    QUARN_TYPE_TAG(guiScreen)
    // The message source is the game object unless one is given (tests).
    explicit GSBase(const char* name, guiMessageSource* source = nullptr);
    ~GSBase() override;

    // The game screen shown last; cleared when it is destroyed.
    static GSBase* Instance;

    // guiScreen
    void Show(bool animate) override;
    // A screen that goes while its message box waits answers the box as
    // Esc would, so the waiting loop ends.
    void Hide(bool animate) override;
    void RenderTooltip() override;
    void BuildTooltip(guiControl* c, const my_string& text, const guiPoint& mouse) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    bool DispatchButtonDown() override;

    // CIngameMenuHandler
    void OnCommand(const char* command) override;

    // What derived screens override.
    virtual void ShowAgain() { Show(false); }
    virtual void HideAgain() { Hide(false); }
    virtual void OnShipRemoved(void* /*ship*/) {}
    virtual void OnCraftRemoved(void* /*craft*/) {}
    virtual void GetTutorialMargins(GRect4& out);
    virtual void GetDialogMargins(GRect4& out);
    // GValueOwner: the option rows of this screen report here.
    guiScreen* ValueScreen() override { return this; }
    const GuiStyleDesc& ValueStyle() override;  // ValueEditorStyle
    void OnComboChanged(guiControl* /*combo*/) override {}
    void OnValueEditorChanged(guiControl* /*editor*/) override {}
    // The Esc action: opens the in-game menu.
    virtual void OpenIngameMenu();
    // Shows the current conversation entry again in this screen's window.
    virtual void RefreshDialog();
    virtual bool AcceptsTutorials() { return false; }
    virtual bool AcceptsDialogs() { return true; }

    // Static services (they act on guiScreen::ActiveScreen).
    static void ShowFlashMessage(const char* text);
    static void ShowDialog(cDialogEntry* entry);
    static void ReshowCurrentDialog();
    static void ShowTutorialHint(const char* event0, const char* event1, const char* titleId, const char* textId,
                                 int32_t position, const char* pointTo);
    static void ReshowCurrentTutorial();
    static void ResetInGameScreenState();
    // The shortcut code: key, + 0x10000 with Shift, + 0x20000 with Ctrl.
    static int32_t ComposeKeyCode(int32_t key, int32_t modifiers);

    // The entry ShowDialog showed last (null when none).
    static cDialogEntry* CurrentDialogEntry;
    // The tutorial window that was visible when the in-game menu opened.
    static GTutorialWnd* SavedTutorialWnd;

    GTutorialWnd* TutorialWnd() const { return mTutorialWnd; }
    GDialogWnd* DialogWnd() const { return mDialogWnd; }
    GIngameMenu* IngameMenu() const { return mIngameMenu; }
    GMessageBox* MessageBox() const { return mMessageBox; }
    bool NoTutorialHistory() const { return mNoTutorialHistory; }
    void SetNoTutorialHistory(bool on) { mNoTutorialHistory = on; }

    // Flash message state (tests and the benchmark read it).
    const my_string& FlashText() const { return mFlashText; }
    float FlashAlpha() const { return mFlashAlpha; }
    float FlashTime() const { return mFlashTime; }
    // The flash box and the tooltip box last laid out (left, top, right,
    // bottom in screen pixels).
    const GRect4& FlashBox() const { return mFlashBox; }
    const GRect4& TooltipBox() const { return mTooltipBox; }
    bool TooltipWrapped() const { return mTooltipWrapped; }

protected:
    void BuildFlash();

    GTutorialWnd* mTutorialWnd = nullptr;
    GDialogWnd* mDialogWnd = nullptr;
    GIngameMenu* mIngameMenu = nullptr;
    GMessageBox* mMessageBox = nullptr;
    bool mNoTutorialHistory = false;
    float mFlashAlpha = 0;
    float mFlashTime = 0;
    my_string mFlashText;
    VertexBufferList* mTooltipFrame = nullptr;
    guiVertexBuffer* mTooltipTextVb = nullptr;
    VertexBufferList* mFlashGeometry = nullptr;
    DTexture* mTexTT[9] = {};
    GRect4 mFlashBox;
    GRect4 mTooltipBox;
    bool mTooltipWrapped = false;
};

// What the screen base needs of the conversation and tutorial windows. Their
// room fills these at start-up; an empty entry means the window is not built
// yet (a screen then has no such window and the service logs so once).
struct GScreenWindows {
    GTutorialWnd* (*NewTutorialWnd)(GSBase* owner, float width, float minHeight) = nullptr;
    GDialogWnd* (*NewDialogWnd)(GSBase* owner) = nullptr;
    bool (*TutorialVisible)(GTutorialWnd* w) = nullptr;
    void (*ShowTutorial)(GTutorialWnd* w, const char* event0, const char* event1, const char* titleId,
                         const char* textId, int32_t position, const char* pointTo) = nullptr;
    void (*HideTutorial)(GTutorialWnd* w) = nullptr;
    // The current tutorial record: whether it has a text id, then its six
    // values (valid until the record is cleared), and its clearing.
    bool (*CurrentTutorial)(const char** event0, const char** event1, const char** titleId, const char** textId,
                            int32_t* position, const char** pointTo) = nullptr;
    void (*ClearCurrentTutorial)() = nullptr;
    void (*OpenDialog)(GDialogWnd* w, cDialogEntry* entry) = nullptr;
    void (*HideDialog)(GDialogWnd* w) = nullptr;
    // Sets the portrait up from the entry, speaking or silent.
    void (*SetupPortrait)(GDialogWnd* w, cDialogEntry* entry) = nullptr;
};
GScreenWindows& ScreenWindows();

// The style every new value editor gets; reset by every GSBase construction.
extern GuiStyleDesc ValueEditorStyle;

// Registers the game screens' services with the shell (Esc action, flash
// message, message box) and the factory's bare screen for ids whose screen
// is not built. Called once at start-up by RegisterScreens.
void RegisterGameScreenBase();
