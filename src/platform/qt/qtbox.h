#pragma once
// Message boxes drawn with Qt, and the push of a tool window's button.
// RegisterQtBoxPresenter hands ShowBox a presenter that shows a QMessageBox
// (creating the QApplication on first use when the program has none). ShowBox still writes to stderr and the
// log instead when headless or without a display.
//
// Main thread only.

#include <string>

#include "platform/box.h"

// Registers the Qt presenter with ShowBox. Returns false (and registers
// nothing) when headless: then a Qt application could not be created.
bool RegisterQtBoxPresenter();

// The presenter itself (tests call it directly).
BoxAnswer QtPresentBox(const BoxRequest& request);

// Test hook: called with the box right before it runs modally, so a test
// can press a button from a timer. Null for none.
class QMessageBox;
using QtBoxShownHook = void (*)(QMessageBox* box);
void SetQtBoxShownHook(QtBoxShownHook hook);

// Clicks the visible, enabled button whose object name is `name` in the
// visible top-level Qt window whose object name is `window` (a tool window
// beside the game window; their controls' names repeat from one window to
// the next); false when there is none or no Qt application runs.
bool QtPushToolButton(const std::string& window, const std::string& name);
