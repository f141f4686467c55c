#pragma once
// The screen factory and what ties the game shell to the new GUI: screens
// created by their screen id (0 to 22, the ids the world view uses), the
// array of persistent screens (created once, hidden and shown again, freed
// only at shutdown), the tactical battle screen made at start-up, the GUI
// cursors and fonts, and the texts and tooltips filled from text keys.
//
// The screens themselves live in modules above this one: each registers its
// constructor (or, for the screens that keep one object, its show
// operation) for its id at start-up with RegisterScreen. A switch to an id
// nothing registered logs "<screen class>: not built yet" and shows the
// bare screen of SetBareScreenMaker (nothing without one): fallbacks of the
// shell tests, as zerith's RegisterScreens registers every id that has a
// screen class. An id outside the table is the assertion box.
// Main thread only; a dedicated server shows no screens.

#include <cstdint>

#include "basic/core/mystring.h"

class guiControl;
class guiListItem;
class guiMessageSource;
class guiScreen;

// Creates a new screen of its kind for the message source (the game
// object); the factory then shows it with Show(false).
using ScreenConstructor = guiScreen* (*)(guiMessageSource* source);
// Shows the screen of a kind that keeps one object (created on first use).
using ScreenShowOperation = void (*)();

// The message source every screen is built with: the game object.
guiMessageSource* ScreenMessageSource();

// Registers what makes the screen of `id`. One of the two may be null.
void RegisterScreen(int id, ScreenConstructor make, ScreenShowOperation show = nullptr);
void ClearScreenRegistry();
// What a switch to an id whose screen is not built shows: a bare game
// screen named after the screen's class (made by the screens module, which
// lives above this one). Without a maker nothing is shown.
using BareScreenMaker = guiScreen* (*)(const char* className);
void SetBareScreenMaker(BareScreenMaker make);
// The class name of the screen of an id ("GSGalaxy", ...); null for an id
// outside the table.
const char* ScreenClassName(int id);

// Creates or shows the screen of `id`, then asks for a frame-clock restart.
void SwitchToScreen(int id);

// The persistent screens: capacity 64 at first, grown by 64 when full.
class PersistentScreenArray {
public:
    static constexpr int32_t kGrowStep = 64;
    PersistentScreenArray();
    ~PersistentScreenArray();
    PersistentScreenArray(const PersistentScreenArray&) = delete;
    PersistentScreenArray& operator=(const PersistentScreenArray&) = delete;
    void Add(guiScreen* screen);
    // 0 <= index < Count(), else the assertion "pIdx>=0 && pIdx<mCount".
    guiScreen*& At(int32_t index);
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    void SetCount(int32_t n) { count_ = n; }

private:
    guiScreen** data_;
    int32_t count_ = 0;
    int32_t capacity_ = kGrowStep;
};
PersistentScreenArray& PersistentScreens();
void AddPersistentScreen(guiScreen* screen);
guiScreen* PersistentScreenAt(int32_t index);

// The tactical battle screen (the persistent object shown for id 3); null
// until CreateTacticalScreen made it or when nothing registered id 3.
extern guiScreen* TacticalScreen;
// Creates the tactical screen with the constructor registered for id 3 and
// keeps it among the persistent screens.
void CreateTacticalScreen(guiMessageSource* source);

// The cursor index the game screens use.
extern int MainCursor;
// Cursor definitions, the four GUI fonts and the countdown box. A missing
// cursor or font texture is the assertion box.
void LoadGuiCursorAndFonts();

// A screen closed while a modal loop runs (a message box waits in a handler
// of that screen) is hidden now and deleted when no modal loop runs any
// more, at the end of a frame: the waiting handler never runs on a freed
// screen.
void DeleteScreenLater(guiScreen* screen);
// Deletes the screens put aside by DeleteScreenLater (outside modal loops).
void DeleteDeferredScreens();

// Closes the current screen through the world view and deletes every
// persistent screen and the countdown box.
void ShutdownScreens();

// The localised text of a key, or "" when the key has no text (the text
// table answers such a key with the key itself).
const char* TextOrKey(const char* key);
// The control's tooltip: the text of `key`; its description: TextOrKey of
// "-" + key.
void SetTooltipKeys(guiControl* control, const char* key);
// The same for a list row's tooltip and description.
void SetItemTooltipKeys(guiListItem* item, const char* key);
