#pragma once
// Message boxes drawn with Qt: RegisterQtBoxPresenter hands ShowBox a
// presenter that shows a QMessageBox (creating the QApplication on first
// use when the program has none). ShowBox still writes to stderr and the
// log instead when headless or without a display.
//
// Main thread only.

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
