#include "script/console/qtwidgets.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>

namespace {
// Qt wants argc and argv to outlive the application object.
int qtArgc = 1;
char qtArg0[] = "zerith";
char* qtArgv[] = {qtArg0, nullptr};

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
}  // namespace

bool EnsureQtWidgets() {
    if (QCoreApplication* app = QCoreApplication::instance())
        return qobject_cast<QApplication*>(app) != nullptr;
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return false;
    new QApplication(qtArgc, qtArgv);
    // Qt adopts the user's locale; numbers in data files and saved games are
    // always written and read with a '.' point.
    std::setlocale(LC_NUMERIC, "C");
    return true;
}

void PumpQtWidgets() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QCoreApplication::processEvents();
}
