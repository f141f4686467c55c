#pragma once
// The mission editor's windows as Qt widgets on the game thread, pumped
// with the game's frame (the shell's dialog pump): "Mission Editor" (dialog 193), "Add Objects" (194)
// and "Running Mission" (195). Controls carry their dialog ids as object
// names ("1096" the object list, "1099" the properties, ...). Kept free of
// Qt's headers so that the game's headers and Qt's never meet in one file.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

class GIMissionEditor;

// The seven three-state check boxes of the editor window: "Dynamic", then
// the display bits object, axises, bounds, combat, artillery, bomber.
constexpr int kEditorCheckIds[7] = {1113, 1107, 1017, 1108, 1109, 1015, 1016};
constexpr const int* kDisplayCheckIds = kEditorCheckIds + 1;

class MissionEditorWindows {
public:
    // The windows beside the game window; null where Qt cannot run.
    static std::unique_ptr<MissionEditorWindows> Create(GIMissionEditor* editor);
    // "Save changes?" style question: 0 Yes, 1 No, 2 Cancel. Without Qt the
    // platform's box answers (headless: Yes).
    static int AskYesNoCancel(const char* title, const char* question);

    virtual ~MissionEditorWindows() = default;
    // Update flags of the editor (1 list, 2 marks, 4 properties, 8 checks).
    virtual void Update(int flags) = 0;
    virtual void SetSaveEnabled(bool on) = 0;
    // 0 off, 1 on, 2 indeterminate.
    virtual int CheckState(int id) const = 0;
    virtual void SetCheckState(int id, int state) = 0;
    // Shows or hides the editor and Add Objects windows. The windows live as
    // long as the editor: they are hidden, never deleted, when the mode
    // ends, since that may happen inside one of their own button handlers.
    virtual void Show(bool on) = 0;
    virtual void ShowAddObjects() = 0;
    virtual void OpenRunning() = 0;
    virtual void CloseRunning() = 0;
    virtual bool RunningOpen() const = 0;
    // Rows of the "Objects" list (1096).
    virtual int ListedCount() const = 0;
    // The editor window (a QWidget) for tests.
    virtual void* EditorWindow() const = 0;
    virtual void* AddWindow() const = 0;
};
