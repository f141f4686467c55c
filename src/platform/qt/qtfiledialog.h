#pragma once
// The one open-file dialog of the Qt programs. A running input script
// (qtscript.h) answers it with its "file" and "file-cancel" lines instead of
// showing the dialog, so that whole-program tests can open files.
// Main thread only; needs a QApplication.

#include <string>

class QWidget;

// Asks for an existing file: its path, or "" when the user cancelled.
// `filter` is a Qt name filter ("Meshes (*.msh);;All files (*)"), may be "".
std::string QtOpenFileName(QWidget* parent, const std::string& caption, const std::string& folder,
                           const std::string& filter);
