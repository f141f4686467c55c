/*
 * Maps screen ids to the functions that make or show them, and keeps track of the screens'
 * lifetimes. Screen classes enter themselves in a fixed table, and SwitchToScreen picks the action
 * for an id from it. Persistent screens, the tactical one among them, live in an array until
 * ShutdownScreens deletes them; others can be put aside by DeleteScreenLater and are deleted when
 * DeleteDeferredScreens runs. Cursor, font and tooltip texts for the GUI are set up here too. The
 * table must be filled before screens are created or switched to.
 */
#include "game/screenfactory.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/gview.h"
#include "game/neighbours.h"
#include "newgui/guicontrol.h"
#include "newgui/guifont.h"
#include "newgui/lists/guilist.h"
#include "newgui/guiscreen.h"
#include "script/texts.h"

// A second pointer to a screen that the persistent array deletes; ShutdownScreens clears it
// afterwards.
guiScreen* TacticalScreen = nullptr;
// Index into MouseDefs, -1 until LoadGuiCursorAndFonts has run.
int MainCursor = -1;

namespace {

// At most one of the two functions is used for a switch: show takes over the whole job, while make
// returns a screen that SwitchToScreen then shows.
struct ScreenKind {
    const char* className;
    ScreenConstructor make = nullptr;
    ScreenShowOperation show = nullptr;
};

// Ids 0 to 22; a null class name is an id the factory does not make.
ScreenKind gKinds[23] = {
    {nullptr},          {"GSGalaxy"},    {"GSStarMap"},  {"GSTactical"},         {"GSDebriefing"},
    {"GSMainOptions"},  {nullptr},       {"GSMP_Menu"},  {nullptr},              {nullptr},
    {"GSMP_StartServer"}, {"GSMP_Games"}, {"GSMP_ServerBrowser"}, {"GSMP_Lobby"}, {"GSMP_ShipConfig"},
    {nullptr},          {nullptr},       {nullptr},      {nullptr},              {nullptr},
    {"GSFleet"},        {"GSLoadSave"},  {"GSLoadSave"},
};

bool InTable(int id) { return id >= 0 && id <= 22 && gKinds[id].className; }

BareScreenMaker gBareScreenMaker = nullptr;

}  // namespace

// Registering an id again replaces both functions; an argument left null takes away the earlier
// one.
void RegisterScreen(int id, ScreenConstructor make, ScreenShowOperation show) {
    if (!InTable(id)) ReportAssertion("false", __FILE__, __LINE__);
    gKinds[id].make = make;
    gKinds[id].show = show;
}

// Only the functions are dropped. The class names stay, so the same ids can be registered again.
void ClearScreenRegistry() {
    for (ScreenKind& k : gKinds) k.make = nullptr, k.show = nullptr;
}

void SetBareScreenMaker(BareScreenMaker make) { gBareScreenMaker = make; }

const char* ScreenClassName(int id) { return id >= 0 && id <= 22 ? gKinds[id].className : nullptr; }

// The order of the cases matters: id 3 always uses the one existing screen, then a show operation
// wins over a constructor, and the bare maker is asked only when neither is registered.
void SwitchToScreen(int id) {
    if (!InTable(id)) ReportAssertion("false", __FILE__, __LINE__);
    const ScreenKind& kind = gKinds[id];
    if (id == 3) {
        // The one tactical screen, made at start-up, is shown again
        // (without it only in the shell tests: zerith registers
        // RegisterTacticalScreen through RegisterScreens).
        if (TacticalScreen)
            TacticalScreen->Show(false);
        else
            LogNotBuiltYet(kind.className);
    } else if (kind.show) {
        kind.show();
    } else if (kind.make) {
        // A maker may return null, in which case nothing is shown and the switch ends quietly.
        if (guiScreen* s = kind.make(ScreenMessageSource()))
            s->Show(false);
    } else if (gBareScreenMaker) {
        // An id without its screen (none in zerith, whose RegisterScreens
        // registers every screen class): the maker logs that the screen is
        // not built yet.
        if (guiScreen* s = gBareScreenMaker(kind.className)) s->Show(false);
    } else {
        LogNotBuiltYet(kind.className);
    }
    if (Game) Game->RestartTiming = true;
}

// ---- persistent screens ----

PersistentScreenArray::PersistentScreenArray() : data_(new guiScreen*[kGrowStep]()) {}

// Frees the slots but not the screens in them; those are deleted by ShutdownScreens.
PersistentScreenArray::~PersistentScreenArray() { delete[] data_; }

// When the array is full it grows by a fixed step and the pointers are copied over. References
// obtained from At point into the old block and must not be used after an Add.
void PersistentScreenArray::Add(guiScreen* screen) {
    if (count_ == capacity_) {
        auto* grown = new guiScreen*[size_t(capacity_ + kGrowStep)]();
        std::memcpy(grown, data_, sizeof(guiScreen*) * size_t(count_));
        delete[] data_;
        data_ = grown;
        capacity_ += kGrowStep;
    }
    data_[count_++] = screen;
}

// Returns the slot itself and not a copy, which lets ShutdownScreens set it to null after the
// delete.
guiScreen*& PersistentScreenArray::At(int32_t index) {
    if (index < 0 || index >= count_) ReportAssertion("pIdx>=0 && pIdx<mCount", __FILE__, __LINE__);
    return data_[index];
}

PersistentScreenArray& PersistentScreens() {
    // Built at the first call, so it is ready whichever part of the program adds a screen first.
    static PersistentScreenArray screens;
    return screens;
}

void AddPersistentScreen(guiScreen* screen) { PersistentScreens().Add(screen); }

guiScreen* PersistentScreenAt(int32_t index) { return PersistentScreens().At(index); }

void CreateTacticalScreen(guiMessageSource* source) {
    // Fallback of the shell tests; zerith registers RegisterTacticalScreen
    // through RegisterScreens.
    if (!gKinds[3].make) {
        LogNotBuiltYet(gKinds[3].className);
        return;
    }
    // The screen is made once and entered in the persistent array, which decides when it is
    // deleted; SwitchToScreen only shows it.
    TacticalScreen = gKinds[3].make(source);
    if (TacticalScreen) AddPersistentScreen(TacticalScreen);
}

// ---- cursors and fonts ----

void LoadGuiCursorAndFonts() {
    if (!Game || Game->HiddenWindow || !Game->DS) return;
    DSpace* ds = Game->DS;
    // Adds two mouse definitions that differ only in the hot spot's height. The index of the
    // first, with 2.0, becomes MainCursor.
    for (float hotY : {2.0f, 3.0f}) {
        DTexture* cursor = ds->GetTexture("Gui\\cursor_main");
        if (!cursor) ReportAssertion("txcur = Game->DS->GetTexture(\"Gui\\\\cursor_main\")", __FILE__, __LINE__);
        MouseDef d;
        d.Texture = cursor;
        d.Width = float(cursor->Width);
        d.Height = float(cursor->Height);
        d.HotX = 3;
        d.HotY = hotY;
        d.Color = 0xFFFFFFFFu;
        const int index = MouseDefs.Add(d);
        if (hotY == 2.0f) MainCursor = index;
    }
    char name[64];
    // The font follows the text code page: 1252 asks for "fonts\arial__1252".
    std::snprintf(name, sizeof name, "fonts\\arial__%u", GetCodePage());
    DTexture* first = ds->GetTexture(name);
    if (!first) ReportAssertion("txaero1 = Game->DS->GetTexture(s)", __FILE__, __LINE__);
    DTexture* font = ds->GetTexture(name);
    if (!font) ReportAssertion("txfnt = Game->DS->GetTexture(s)", __FILE__, __LINE__);
    SetGameFonts(font);
    // Fallback of the shell tests; zerith registers RegisterTacticalScreen
    // and RegisterTacticalCountdown through RegisterScreens.
    if (auto create = ShellNeighbours().CreateCountdownBox)
        create();
    else
        LogNotBuiltYet("tactical countdown box");
}

namespace {
// Screens waiting for deletion; the list is created on first use.
std::vector<guiScreen*>& DeferredScreens() {
    static std::vector<guiScreen*> screens;
    return screens;
}
}  // namespace

// Meant for a screen whose own code may still be running: it is hidden at once but stays allocated
// until DeleteDeferredScreens. A null pointer is ignored.
void DeleteScreenLater(guiScreen* screen) {
    if (!screen) return;
    // Cleared before Hide, so the screen is no longer the active one while it is being hidden.
    if (guiScreen::ActiveScreen == screen) guiScreen::ActiveScreen = nullptr;
    screen->Hide(false);
    DeferredScreens().push_back(screen);
}

void DeleteDeferredScreens() {
    // A deleted screen's destructor may put further screens aside.
    while (!DeferredScreens().empty()) {
        guiScreen* s = DeferredScreens().back();
        // Taken off the list before the delete, because the destructor may add to the list, and
        // the entry would otherwise no longer be the last.
        DeferredScreens().pop_back();
        if (guiScreen::ActiveScreen == s) guiScreen::ActiveScreen = nullptr;
        delete s;
    }
}

// Takes the screens down in order: the open world view screen, the persistent screens, those put
// aside, and last the countdown box.
void ShutdownScreens() {
    if (Game) Game->RenderSuspended = false;
    if (Game && !Game->HiddenWindow && gvSpace && gvSpace->ScreenState() != 0) {
        gvSpace->CloseScreen();
        Game->RestartTiming = true;
    }
    PersistentScreenArray& screens = PersistentScreens();
    for (int32_t i = 0; i < screens.Count(); ++i) {
        guiScreen*& s = screens.At(i);
        if (!s) continue;
        // The active pointer must not outlive its screen, so it is cleared before the delete.
        if (s == guiScreen::ActiveScreen) guiScreen::ActiveScreen = nullptr;
        delete s;
        s = nullptr;
    }
    screens.SetCount(0);
    // Runs after the persistent screens are gone, so that screens their destructors put aside are
    // deleted as well.
    DeleteDeferredScreens();
    TacticalScreen = nullptr;
    if (auto free = ShellNeighbours().FreeCountdownBox) free();
}

// ---- texts ----

const char* TextOrKey(const char* key) {
    // An optional text: its absence is no missing text, so the table is
    // asked directly (no miss is logged).
    const std::string* text = key && *key ? gTexts.Find(key) : nullptr;
    // An entry that merely repeats its key counts as no text, so the caller gets an empty string
    // and never the raw key. A null or empty key ends here too, as text is then null and strcmp
    // isn't reached.
    return text && std::strcmp(text->c_str(), key) != 0 ? text->c_str() : "";
}

namespace {
// The tooltip text of a key and the description text of "-" + key.
void TooltipTexts(const char* key, my_string& tooltip, my_string& description) {
    // For the key "ok" the tooltip is the text of "ok" and the description that of "-ok". The
    // tooltip goes through GetText, while a missing description just stays empty.
    tooltip = GetText(key);
    char dashed[256];
    // The buffer holds 255 characters with the dash; a longer key is cut and looked up in its
    // short form.
    std::snprintf(dashed, sizeof dashed, "-%s", key);
    description = TextOrKey(dashed);
}
}  // namespace

// Stores both texts in the control, so a key set again replaces them together and no old
// description stays behind.
void SetTooltipKeys(guiControl* control, const char* key) {
    TooltipTexts(key, control->mTooltip, control->mDescription);
}

void SetItemTooltipKeys(guiListItem* item, const char* key) { TooltipTexts(key, item->mTooltip, item->mDescription); }
