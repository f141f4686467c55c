#pragma once
// starmap/editor/: the star-system editor shared by the star map (GSStarMap)
// and the legacy system mode. While the world view's editor flag is set,
// its key table edits the selected object's orbit, the edited body's
// physical and visual values and ring, creates objects (gates, asteroid
// fields, navigation points, stations, generated bodies and suns), moves
// stations, fields and gates to a new parent, deletes objects, edits the
// sky's picture items and its star field, stores the ideal camera and saves
// the system file with its ".bg" sky file. The screen that owns an editor
// is its SystemEditorHost: it says what is selected, shows what the editor
// creates and answers the reload question. Main thread only.

#include <cstdint>
#include <string>

class ASystem;
class CCosmic;
class CCosmicItem;
class DScreen;
class DSpace;
class UCelestial;
class UEntity;
class ULocation;
class USystem;

// What the editor asks of the screen it serves.
class SystemEditorHost {
public:
    virtual ~SystemEditorHost() = default;
    // The selected object (any location) or null.
    virtual ULocation* EditorSelection() = 0;
    // The edited body: the selected location when it is a celestial body.
    virtual UCelestial* EditorBody();
    // Selects a location (null clears), moving the camera to it on request.
    virtual void EditorSelect(ULocation* location, bool focus) = 0;
    // The objects of the system changed (created, deleted, moved): icons
    // and lists are brought up to date.
    virtual void EditorObjectsChanged() {}
    // An object is about to be deleted: whatever holds locations (icons,
    // lists) lets go of them.
    virtual void EditorDropping() {}
    // The system that is edited and its 3D view (null in tests).
    virtual USystem* EditorSystem();
    virtual ASystem* EditorView();
    // The sky whose picture items the background mode edits (null: none).
    virtual CCosmic* EditorSky();
    // A short message on the screen (and the log).
    virtual void EditorFlash(const char* text);
    // "Discard all changes and reload solar system?": true for OK.
    virtual bool EditorConfirmReload();
    // The game's loading screen, shown before the system is read again.
    virtual void EditorShowLoading();
    // Reload: the 3D view of the old system goes before it is deleted; the
    // reloaded system is shown and becomes the current one.
    virtual void EditorDropView();
    virtual void EditorShowSystem(USystem* system);
};

class SystemEditor {
public:
    explicit SystemEditor(SystemEditorHost* host) : host_(host) {}

    // A key code of the program's key translation (Shift 0x10000, Ctrl
    // 0x20000); `editor` tells whether the editor flag is set. True when
    // the key is taken.
    bool OnKey(int32_t code, bool editor);
    // Completes a pending move (Ctrl+P) with the newly selected location;
    // true when it did (the selection then stays as it was asked).
    bool CompleteMove(ULocation* location);
    // Counts the star-field rebuild down (editor mode).
    void Tick(float dt);
    // The three read-out lines (background colours, levels, stars).
    void StatusLines(std::string out[3]) const;
    // Prints them at (x, y) from the display's origin (the top-left of its
    // drawing area; none without a display), 16 units apart, with id 1042
    // (erased first).
    void PrintStatus(DScreen* screen, const DSpace* display, float x, float y, float lineHeight) const;
    // Ctrl+L: the question, then the loading screen and the reload.
    void Reload();
    // The object is going away: a held object or picture item is dropped.
    void Forget(UEntity* entity);

    // ---- state (the screens' editor fields) ----
    bool BgMode = false;
    char GenDigits[3] = {};
    bool EditSpecular = false;
    bool EditRingColor = false;
    ULocation* Moving = nullptr;
    float BgRebuildDelay = 0;
    CCosmicItem* BgItem = nullptr;
    // Star-field rebuilds done (statistics and tests).
    int32_t StarRebuilds = 0;
    // Generator entries run by Ctrl+Shift+digits (the last one, -1 none).
    int32_t LastGeneratorEntry = -1;

    // The path a data file of the game is written to: joined to the active
    // mod's folder, else to the game folder; an absolute name stays.
    static std::string WritePath(const char* name);
    // Ctrl+S: the system file, its hubs and the ".bg" sky file. False when
    // anything could not be written (flash message and log line).
    bool Save();
    // Ctrl+L after the question: the system is read again from its file;
    // its gates (and what the file does not hold) stay, re-attached to the
    // parent of the same name, and a gate whose parent is gone is deleted.
    // False when the file cannot be read (nothing changed then).
    bool ReloadSystem();

private:
    bool ObjectKey(int32_t code);
    bool BackgroundKey(int32_t code);
    bool CommonKey(int32_t code, bool* handled);
    bool BodyKey(int32_t code, bool* handled);
    void OrbitChanged(ULocation* l);
    void BodyChanged(UCelestial* body, bool scales);
    void ToggleEditor();
    void StoreCamera();
    bool NewObject(char kind);
    bool NewBody(char letter, bool around);
    void GeneratorDigit(int digit);
    void DeleteSelected();
    bool PickUp();
    void GateNextHub(ULocation* gate);
    void SelectItem(int digit);
    bool ChangeItem(float dyaw, float dpitch, float droll, float dw, float dh, int textureStep);
    void NewItem();
    void ItemColor(int channel, float delta);
    void BgValue(int index, float delta, float lo, float hi);

    SystemEditorHost* host_;
};

// The name "<base>" or, when a child of the parent already carries it,
// "<base>_2", "<base>_3" ... (the first free one).
std::string UniqueChildName(UEntity* parent, const std::string& base);
