#pragma once
// A watch window's Qt dialog: the "Load..." and "Save..." buttons, the pool
// chooser and the two-column list. The watch (watch.h) owns the entries and
// decides; this class draws and forwards the user's actions to it. Kept
// free of Qt's headers so that the game's headers and Qt's never meet.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

class cWatch;

class WatchDialog {
public:
    explicit WatchDialog(cWatch* watch);
    ~WatchDialog();
    WatchDialog(const WatchDialog&) = delete;
    WatchDialog& operator=(const WatchDialog&) = delete;

    void SetTitle(const std::string& title);
    std::string Title() const;
    void AddPoolItem(const std::string& text, uint32_t id);
    void ChoosePoolItem(int index);
    int ChosenPoolItem() const;

    void AppendRow(const std::string& label);
    void DeleteRow(int row);
    void SetRowLabel(int row, const std::string& label);
    void SetRowValue(int row, const std::string& value);
    std::string RowValue(int row) const;
    int SelectedRow() const;
    void SelectRow(int row);
    void EditRow(int row);

    // The window (a QWidget), for tests that send it keys and clicks.
    void* Window() const;
    void* List() const;

private:
    struct Widgets;
    Widgets* w_;
};

// The Qt file dialogs of Load and Save ("Watch Files", "*.wch"): the path
// chosen, or empty when cancelled.
std::string WatchQtFileChooser(cWatch* window, bool save, const std::string& suggested);
