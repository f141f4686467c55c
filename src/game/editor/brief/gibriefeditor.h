#pragma once
// Room game/editor/brief: the briefing editor. A designer steps through a
// timeline briefing shown over the star-system view, selects its items,
// drags graphs and boxes with the mouse (a held letter says what the drag
// changes), records camera moves from the current view and saves the
// ".brief" file. GIBriefEditor is the interface mode "BriefEditor"; its
// controls live in the dialog "Briefing Editor" (briefeditordialog.*, Qt
// widgets named by their control ids), reached through BriefEditorDialog
// so that tests can stand in for it.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "game/ginterface.h"

class ABriefing;
class ABriefingItem;
class ASystem;

// What the mode asks of its dialog.
class BriefEditorDialog {
public:
    virtual ~BriefEditorDialog() = default;
    virtual void SetItems(const std::vector<std::string>& lines) = 0;
    virtual void SetProperties(const std::string& text) = 0;
    virtual void EnableSave(bool on) = 0;
    virtual void SetTimeText(const std::string& text) = 0;
    virtual void SetDateText(const std::string& text) = 0;
    // Yes 1, No 0, Cancel -1 for "Save changes?"; OK true for the reload.
    virtual int AskSaveChanges() = 0;
    virtual bool AskDiscardAndReload() = 0;
};
// Makes the dialog for the mode (null: none can be shown, e.g. headless).
using BriefEditorDialogMaker = BriefEditorDialog* (*)(class GIBriefEditor* editor);

// Drag modes: what a mouse drag changes.
enum BriefDragMode : int32_t {
    kDragNone = 0, kDragFrom = 1, kDragPos = 2, kDragTo = 3, kDragSize = 4, kDragArcPoint = 5, kDragDur = 6
};

// The briefing clock as the time label shows it: whole minutes and the
// seconds with two decimals ("02:05.50" for 125.5 s).
std::string FormatBriefingClock(float seconds);
// The item list's line for an item.
std::string BriefItemLine(const ABriefingItem* item);
// The properties box's text for an item ("" for none); lines end in CR LF.
std::string BriefItemProperties(const ABriefingItem* item);
// The drag mode a held key selects (A, D, F, R, S, T), or -1.
int BriefDragModeForKey(uint32_t key);

class GIBriefEditor : public GInterface {
public:
    // A mode deleted while active takes its dialog along.
    ~GIBriefEditor() override { delete dialog; }
    const char* GetName() const override { return "BriefEditor"; }
    bool QueryClose() override;
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnKey(uint32_t message, uint64_t wParam, int64_t lParam) override { return OnInput(message, wParam, lParam); }
    void OnActivated() override;
    void OnDeactivated() override;
    void Tick(float dt) override;

    void SetModified(bool on);
    void SelectItem(ABriefingItem* item);
    void FillItemList();
    void ShowProperties();
    void DragItem(int dx, int dy);

    // The dialog's commands.
    void OnListSelection(int row);
    void OnSave();
    void OnReload();
    void OnStop();
    void OnPlay();
    void OnToStart();
    void OnToEnd();
    void OnMainMenu();

    // Where the briefing comes from: the world view's by default; tests
    // give one of their own.
    static void SetDialogMaker(BriefEditorDialogMaker maker);
    ABriefing* (*BriefingSource)() = nullptr;

    ASystem* systemView = nullptr;
    ABriefing* briefing = nullptr;
    BriefEditorDialog* dialog = nullptr;
    ABriefingItem* selectedItem = nullptr;
    int32_t dragMode = kDragNone;
    bool cameraEdit = false;
    float shownTime = 0;
    double shownDate = 0;
    bool modified = false;
    // The last mouse position seen (GUI pixels) and the device's GUI scale.
    int mouseX = 0, mouseY = 0;
    float scaleX = 1, scaleY = 1;
    // The save's reason when it failed (the log has it too).
    std::string lastSaveError;
};

// Makes GIBriefEditor the world view's "BriefEditor" mode and its Qt
// dialog the editor's dialog.
void RegisterBriefingEditor();
