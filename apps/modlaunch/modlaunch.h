#pragma once
// The mod tools launcher `modlaunch`: the dialog "Quarn Modding Tools" in
// which a modder picks the modification to work on (or the main campaign)
// and the game's window size, and starts the tools. Both choices are saved
// at once to the option files the game and the tools share, and the options
// are read again whenever the program becomes active.
//
// The program lives in the game folder's "modlaunch" folder: the mods, the
// game and the localizer are reached through "..", the editors, the viewer
// and the converter lie beside it (the viewer is also looked for in the game
// folder, where the build puts it). Tools start from argument vectors with
// modlaunch's folder as their working folder; modlaunch never waits for
// them. The editors and the converter are not part of this system: starting
// them gives the "Failed to start" box unless a program of that name is
// there. Main thread only.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

// The game folder: the parent of modlaunch's folder (absolute, trailing '/').
std::string GameFolderOf(const std::string& programFolder);

struct WindowSizeRow {
    uint32_t width, height, aspectX, aspectY;
};
extern const WindowSizeRow kWindowSizeTable[12];
// "%u:%u - %u x %u": "4:3 - 1024 x 768".
std::string WindowSizeText(const WindowSizeRow& row);
// The last row whose size equals (width, height); 0 when none does.
int WindowSizeRowOf(uint32_t width, uint32_t height);

// One tool button: its caption, the program (relative to modlaunch's
// folder) and its fixed arguments.
struct ModTool {
    const char* objectName;
    const char* caption;
    const char* program;
    std::vector<std::string> arguments;
    const char* icon;  // picture under "icons/" beside the program
};

class ModLaunchDialog : public QDialog {
public:
    // programFolder: modlaunch's own folder (absolute, trailing '/').
    explicit ModLaunchDialog(const std::string& programFolder);

    void FillLists();
    void SelectMod(bool save);
    void SelectWindowSize();
    // Starts a program; false (and the "Failed to start" box) when it cannot.
    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);
    const std::string& SelectedRoot() const { return selectedRoot_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void RunTool(size_t index);

    std::string programFolder_, gameFolder_;
    std::string selectedRoot_;
    QComboBox* mods_ = nullptr;
    QComboBox* sizes_ = nullptr;
    std::vector<QPushButton*> buttons_;  // in the order of the tool table
    std::vector<QLabel*> icons_;
};
