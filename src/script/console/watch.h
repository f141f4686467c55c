#pragma once
// Watch windows: developer dialogs that show, in a two-column list, the
// values of script expressions evaluated in one chosen pool and the states
// of that pool's state machines ("$<index>"). Ctrl+W opens one more
// window; every open window refreshes twice a second and after each console
// line, and closes itself once its pool is gone. The list can be saved to
// and loaded from watch files (".wch", one entry text a line).
// Drawn with Qt Widgets; main thread only.

#include <cstdint>
#include <string>
#include <vector>

class ExpElement;
class Vars;
class WatchDialog;

struct WatchEntry {
    int32_t kind = 0;            // 0 expression, 1 machine
    ExpElement* tree = nullptr;  // kind 0: owned parsed text, or null
    int32_t machine = 0;         // kind 1: machine index
    std::string shown;           // the value last written (at most 103 characters)
    std::string label;           // the text as typed (the row's label)

    // Computes the value text in the pool (null: none); true when it
    // differs from `shown`, which it then replaces.
    bool Evaluate(Vars* pool);
    void FreeTree();
};
constexpr size_t kWatchMaxShown = 103;
// Pieces a watch file's line is read in (longer lines give several rows).
constexpr size_t kWatchLineBuffer = 200;

class cWatch {
public:
    cWatch();
    ~cWatch();
    cWatch(const cWatch&) = delete;
    cWatch& operator=(const cWatch&) = delete;

    void AddPool(Vars* pool, bool choose);
    void SetPool(uint32_t id);
    int32_t AddEntry();
    void DeleteEntry(int32_t row);
    void SetEntryText(int32_t row, const std::string& text);
    void Refresh();
    // Reads or writes a watch file through the file chooser; false when
    // nothing was chosen or the file cannot be opened or created.
    bool Load();
    bool Save();
    bool LoadFile(const std::string& path);
    bool SaveFile(const std::string& path);

    static void RefreshAll();

    // ---- what the list shows ----
    std::string Title() const;
    int RowCount() const;
    std::string RowLabel(int row) const;
    std::string RowValue(int row) const;
    // The pool chooser's items: their texts and object ids, and the chosen one.
    std::vector<std::string> PoolTexts() const;
    std::vector<uint32_t> PoolIds() const;
    int ChosenPool() const;
    // The selected row (-1: none), and selecting one.
    int SelectedRow() const;
    void SelectRow(int row);
    // Opens the row's label for editing.
    void EditRow(int row);

    uint32_t watchedPool = 0;
    std::vector<WatchEntry*> entries;
    WatchEntry spare;
    WatchDialog* dialog = nullptr;  // null where no window can be shown

private:
    std::vector<std::string> poolTexts_;
    std::vector<uint32_t> poolIds_;
    int chosen_ = -1;
};

// Open windows in the order they were opened.
extern std::vector<cWatch*> WatchWindows;
// Closes every window (program exit, tests).
void CloseAllWatchWindows();

// The file chooser of Load and Save: the path chosen, or empty when the
// dialog was cancelled. `suggested` is the folder (load) or the suggested
// file name (save). The default shows Qt's file dialogs; tests replace it.
using WatchFileChooser = std::string (*)(cWatch* window, bool save, const std::string& suggested);
void SetWatchFileChooser(WatchFileChooser chooser);
