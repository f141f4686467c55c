#pragma once
// The movie editor's windows as Qt widgets on the game thread: "Transport"
// (197), "Camera Path" (12002) and the movie controls of "Movie Editor"
// (196). Every control carries its control id as its object name ("1130",
// ...) and sends its use to GMovieEditor::Command; Refresh shows the
// editor's state again (the mode calls it once a frame). The windows are
// placed beside the game window and pumped by the game's frame through the
// dialog pump. The file dialogs ("Batch Rendering...", Save As) go through
// replaceable choosers, so that tests answer them.

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace movieed {

class GMovieEditor;

class GMovieEditorWindows {
public:
    // A file chooser: the caption, the filter ("Movie Batch Files (*.emb)"),
    // the default (folder or file) and whether it saves; the chosen path or
    // "" when cancelled.
    using Chooser = std::function<std::string(const char* caption, const char* filter, const std::string& start,
                                              bool save)>;

    explicit GMovieEditorWindows(GMovieEditor* editor);
    ~GMovieEditorWindows();
    GMovieEditorWindows(const GMovieEditorWindows&) = delete;
    GMovieEditorWindows& operator=(const GMovieEditorWindows&) = delete;

    // Makes and shows the three windows; false where Qt cannot run.
    bool Open();
    void Close();
    bool IsOpen() const;
    // Shows the editor's state in the controls (without sending commands).
    void Refresh();
    // The window of a dialog id (196, 197, 12002), or null.
    QWidget* Window(int dialog) const;

    // "Batch Rendering...": chooses a batch file and runs it.
    bool ChooseBatchFile();
    // Ctrl+C: saves the movie under a chosen name.
    bool SaveMovieAs();
    Chooser Choose;

private:
    struct Widgets;
    void Build();
    void Use(int dialog, int id, int value);
    GMovieEditor* editor_;
    std::unique_ptr<Widgets> w_;
};

}  // namespace movieed
