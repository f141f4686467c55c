#pragma once
// The battle screen's selection record: what the player has selected (ships
// or fighter squadrons), the four number groups, the order waiting for a
// target, what lies under the pointer, which HUD panels are open and how
// the ship lists sort. One global record for the whole run
// (TacState); the battle screen writes it, the HUD panels read it, and the
// battle scene saves it inside its own block as the GSTACTICAL section.
// The lists hold raw pointers into the battle scene: the scene tells the
// screen before a ship or squadron goes, and the screen drops it here.
// Main thread only.

#include <cstdint>
#include <string>

class CVFile;
class CVReader;
class TCommand;
class TGroup;
class TShip;
class TWeapon;
class Vars;

// A selection (also each stored group): ships or squadrons, never both.
class GSTacSelection {
public:
    static constexpr int32_t kGrowStep = 64;
    GSTacSelection();
    ~GSTacSelection();
    GSTacSelection(const GSTacSelection&) = delete;
    GSTacSelection& operator=(const GSTacSelection&) = delete;

    // Deselects the ships of a ship list, then empties it.
    void Clear();
    // Empties the list without touching the ships' selected marks.
    void Forget() { mCount = 0; }
    // Appends a ship and marks it selected (the list must hold ships).
    void AddShip(TShip* ship);
    // Appends a squadron (the list must hold squadrons).
    void AddSquadron(TWeapon* squadron);
    // Appends as stored, without selecting (the saved-game reader).
    void Append(Vars* item);
    // Takes the first equal item out (deselecting a ship); order kept.
    void Remove(Vars* item);
    bool Contains(const Vars* item) const;
    // Clear, then every item of the other list in order.
    void CopyFrom(const GSTacSelection& other);
    TShip* GetSelectedShip(int32_t n) const;
    TWeapon* GetSelectedSquadron(int32_t n) const;
    // 0 the order is excluded, the list empty or no item can take it;
    // 2 every item already has it; 1 otherwise.
    int CommandState(TCommand* command) const;
    // Some item may take the order against the target.
    bool CanAnyExecute(TCommand* command, Vars* target) const;

    int32_t Count() const { return mCount; }
    int32_t Capacity() const { return mCapacity; }
    bool Empty() const { return mCount == 0; }
    Vars* At(int32_t n) const;
    bool ContainsShips = true;

private:
    void Push(Vars* item);
    Vars** mItems;
    int32_t mCount = 0;
    int32_t mCapacity = kGrowStep;
};

struct GSTacticalState {
    int32_t SelMode = 0;  // 0 nothing, 1 ships, 2 squadrons, 3 a stored group
    TShip* CurrentShip = nullptr;
    TWeapon* CurrentSquadron = nullptr;
    int32_t SelGroup = -1;
    bool NoCameraTurn = false;
    TShip* HoverInfoShip = nullptr;
    bool HoverInfoWanted = false;
    Vars* FocusedEnemy = nullptr;
    TCommand* HoverCommand = nullptr;
    TCommand* PendingCommand = nullptr;
    bool ManualTargetMode = false;
    int32_t ManualMoveMode = 0;
    Vars* HoverObject = nullptr;
    bool HoverLocked = false;
    GSTacSelection Selection;
    GSTacSelection Groups[4];
    TGroup* GroupObjects[4] = {};
    bool ShowOwnShipPanel = false, ShowEnemyShipPanel = true, ShowEnemyDevicePanel = true;
    int32_t PanelMode = 0;
    int32_t EnemyDevSelTab = 0;
    int32_t OSLSort = 2;
    bool OSLSOrtAsc = true;
    int32_t ESLSort = 3;
    bool ESLSOrtAsc = false;

    // The defaults of a fresh battle (the selection emptied, deselecting).
    void SetDefaults();
    // The GSTACTICAL section at the indent (TAB characters); false when a
    // write failed.
    bool Save(CVFile* file, const std::string& indent) const;
    // The section's body after its heading, up to "END" or the end of the
    // data. Bad data is an input error naming the file and line.
    void Load(CVReader* reader);
};

extern GSTacticalState TacState;

// The sort captions of the ship lists ("taccap_Sort_*"), read on first use;
// index 0 size, 1 range, 2 damage, 3 priority (others give "").
void LoadSortCaptions();
const char* SortCaption(int32_t sort);

// What the player reads for a battle ship: its universe ship's localised
// name, or the name key when the text tables have none (the key itself is
// for scripts and control paths).
const char* ShipShownName(TShip* ship);

// A squadron: a launcher weapon of kind 4, 5, 8 or 11.
bool IsSquadronWeapon(const Vars* object);

class DTexture;
class guiVertexBuffer;
struct guiRect;
// Empties a HUD buffer: nothing of it is drawn until it is filled again.
void EmptyBuffer(guiVertexBuffer* buffer);
// The highlight of a selected list row: the texture tiled at its own size
// over the rectangle (less its bottom 2 pixels), opaque in the middle and
// fading to nothing at the left and right edges. Six vertices and twelve
// indices; the buffer must have room for them.
void BuildHighlightStrip(guiVertexBuffer* buffer, const guiRect& rect, DTexture* texture);
