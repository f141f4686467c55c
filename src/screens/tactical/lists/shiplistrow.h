#pragma once
// What a row of the own and the enemy ship list share: the object it shows
// (a ship, a squadron's launcher with its carrier, or a jump gate), its
// place in the tree (the row it hangs under, the counts of rows under it),
// the collapse state and its quarter-second animation, the values a row
// shows (name, mark, target text, colour, icon, hull and shield fractions,
// wing values, warnings), its bars and vertex buffers (made once, reused
// every frame) and the drawing of them. Each list lays its rows out in its
// own way (the own list left-aligned, the enemy list right-aligned).
// Rows are pooled: a row keeps its kind for life and is bound to another
// object of that kind when its own goes. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "newgui/lists/guilist.h"
#include "screens/tactical/lists/shiplistrules.h"

class DTexture;
class GSTactical;
class TGate;
class TShip;
class TWeapon;
class UShipClass;
class guiQuarnProgressBar;
class guiVertexBuffer;
struct WarningEntry;

class GSTacShipRow : public guiListItem {
public:
    static const TypeTag Class;
    enum : int { kShip = 0, kSquadron = 1, kGate = 2 };
    static constexpr int kWarnings = 4;

    explicit GSTacShipRow(int kind);
    ~GSTacShipRow() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }

    // The row's full height (without the collapse of a child row).
    virtual int FullHeight() = 0;
    float GetHeight() override;
    void Draw() override;

    // The object goes: pointers cleared, the row hidden and deselected.
    void Unbind();
    bool Bound() const { return Ship != nullptr || Gate != nullptr; }
    bool Animating() const { return Parent != nullptr && AnimDir != 0; }
    // A ship row closes (or opens) the rows under it; the ship keeps the
    // state in its GUIPanelMode.
    void Collapse();
    void Expand();
    // One step of a child row's animation; true while it moves.
    bool Animate(float dt);
    // The class icon of the ship's class (its GUIIcon, or the default class
    // icon); null when it does not load. Looked up once per class.
    DTexture* ClassIcon(const UShipClass* cls);

    // Bars take their fill from the fraction (of their maximum of 1).
    static void SetBar(guiQuarnProgressBar* bar, float fraction, bool tinted);
    guiQuarnProgressBar* HullBar() const { return mHullBar; }
    guiQuarnProgressBar* ShieldBar() const { return mShieldBar; }
    guiQuarnProgressBar* WingBar(int i) const { return i >= 0 && i < shiplists::kMaxWings ? mWingBars[i] : nullptr; }
    // The selected row's highlight strip (empty while not selected).
    guiVertexBuffer* Highlight() const { return mHighlight; }
    // The colour warning i is drawn in (its alpha follows the blink).
    uint32_t WarningColour(int i, float blinkLevel) const;
    // The warning icon under an absolute point (the last one wins), -1.
    int WarningAt(const guiPoint& abs) const;
    // A tree root's toggle follows the pointer (a point in row coordinates).
    void OnMouseMove(const guiPoint& rowPoint, int32_t mods) override;

    const int Kind;
    TShip* Ship = nullptr;        // the ship, or the squadron's carrier
    TWeapon* Squadron = nullptr;  // squadron rows
    TGate* Gate = nullptr;        // gate rows
    GSTacShipRow* Parent = nullptr;
    int SquadronCount = 0;  // ship rows: squadron rows under it; squadron rows: wings
    int ChildCount = 0;     // ship rows hanging under this one
    int Number = 0;         // a squadron's place under its carrier (1, 2 ...)
    bool Collapsed = false;
    int AnimDir = 0;
    float OpenFraction = 1;
    bool ToggleHover = false;
    guiRect ToggleRect;
    guiRect IconArea;  // the name area of the own list, the icon area of the enemy list
    float HotLeft = 0, HotRight = 0;

    std::string Name, Mark, Target, Total;
    uint32_t NameColour = 0xFFFFFFFFu;
    DTexture* Icon = nullptr;
    bool ShowTotal = false, CannotLaunch = false, Known = true, Wreck = false, ClassNonZero = true;
    float Hull = 1, Shield = -1;
    float Wings[shiplists::kMaxWings] = {1, 1, 1, 1, 1};
    const WarningEntry* Warnings[kWarnings] = {};
    int WarningCount = 0;
    guiRect WarningRects[kWarnings];

protected:
    // Draw pieces: highlight, icons (five for squadron rows), texts, lines,
    // the tree button and the warnings.
    guiVertexBuffer* mHighlight = nullptr;
    guiVertexBuffer* mIcons[shiplists::kMaxWings] = {};
    guiVertexBuffer* mNameVb = nullptr;
    guiVertexBuffer* mMarkVb = nullptr;
    guiVertexBuffer* mTargetVb = nullptr;
    guiVertexBuffer* mTotalVb = nullptr;
    guiVertexBuffer* mLines = nullptr;
    guiVertexBuffer* mSeparator = nullptr;
    guiVertexBuffer* mToggle = nullptr;
    guiVertexBuffer* mWarningVb[kWarnings] = {};
    guiQuarnProgressBar* mHullBar = nullptr;
    guiQuarnProgressBar* mShieldBar = nullptr;
    guiQuarnProgressBar* mWingBars[shiplists::kMaxWings] = {};
    bool mDrawBars = true, mDrawTree = true, mDrawWarnings = true;
    int mIconsShown = 0, mBarsShown = 0;

private:
    const UShipClass* mIconClass = nullptr;
    DTexture* mClassIcon = nullptr;
};

// The row list both lists build on: finding a row by its object, the
// first free row of a kind, collapsing and expanding every tree root, and
// putting the rows into a computed order (no allocation once the scratch
// tables have grown).
class GSTacShipRowList : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSTacShipRowList(guiControl* panel, const guiRect& rect);

    // The bound row of the kind showing the object (a ship for ship rows,
    // a launcher for squadron rows, a gate for gate rows), or null.
    GSTacShipRow* FindRow(int kind, const void* object) const;
    // The first free row of the kind, or null.
    GSTacShipRow* FreeRow(int kind) const;
    void CollapseAll();
    void ExpandAll();
    // Every row of the ship is freed; rows under them lose their parent.
    void UnbindShip(TShip* ship);
    // Every row is freed and hidden (the panels' reset empties the list; the
    // next refresh fills it from the scene again).
    void UnbindAll();
    // Ship rows hang under the row of their owner station.
    void BuildStationTree();
    GSTacShipRow* RowAt(int32_t i) const { return static_cast<GSTacShipRow*>(Item(i)); }
    // Sizes the panel around the list to its rows: at least 100 pixels,
    // growing to 300 pixels above the screen's bottom, then the list
    // scrolls. `chrome` is the panel's height beside the list; the scroll
    // bar follows the list.
    void FitPanel(guiControl* panel, guiControl* scrollBar, float chrome, float screenHeight);

protected:
    // Orders the rows by the filled table (one entry per row).
    void ApplyOrder(bool useValue, bool ascending);
    std::vector<shiplists::RowOrderInfo> mInfos;

private:
    std::vector<int> mOrder;
    std::vector<guiListItem*> mScratch;
    shiplists::RowOrder mSorter;
};

// What both lists ask of the battle: the player's race, whether a ship is
// a launched craft, its hull fraction, its shield fraction (-1 without a
// shield device), its first four shown warnings, the designation of what a
// squadron's order aims at.
namespace shiplists {
int PlayerRace();
bool IsLaunchedCraft(const TShip* ship);
// An asteroid (its campaign ship's behaviour 4): rocks of the scenery,
// which neither list shows.
bool IsAsteroid(const TShip* ship);
bool ClassNonZero(const TShip* ship);
float HullFraction(const TShip* ship);
float ShieldFraction(const TShip* ship);
int ShownWarnings(const TShip* ship, const WarningEntry* out[4]);
std::string SquadronTargetLabel(TWeapon* squadron);
// Craft of a launcher: in its hangar plus those of its launched groups.
int CraftCount(const TWeapon* squadron);
int CountDec(const TWeapon* squadron);
// The ship of the launcher's i-th launched group, or null.
TShip* GroupShip(const TWeapon* squadron, int i);
// The class a launcher launches (from its Travel phase), or null.
const UShipClass* CraftClass(const TWeapon* squadron);
// The ship distances are measured from: the first selected ship (the
// leader of a selected group), or the carrier of the first selected
// squadron; null without a selection.
TShip* DistanceReference();
// The small GUI font's height (line height), 7 without a font.
int SmallFontHeight();
float TextWidth(const std::string& text, size_t chars);
}  // namespace shiplists
