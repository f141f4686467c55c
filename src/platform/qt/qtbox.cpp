/*
 * Shows a BoxRequest as a modal QMessageBox and turns the pressed button back into a BoxAnswer.
 * RegisterQtBoxPresenter only installs QtPresentBox; the QApplication is created when the first
 * box needs it. When no box can be shown, or no known button was pressed, BoxDefaultAnswer
 * supplies the answer. QtPushToolButton stands apart and presses a button in a window that is
 * already open.
 */
#include "platform/qt/qtbox.h"

#include <clocale>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace {

QtBoxShownHook shownHook = nullptr;

// Qt wants argc and argv to outlive the application object.
int qtArgc = 1;
char qtArg0[] = "quarn";
char* qtArgv[] = {qtArg0, nullptr};

// Only one application object may exist, so a running one that is not a QApplication cannot be
// replaced; the result is then false, since widgets need a QApplication.
bool EnsureApplication() {
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    // Lives until the process ends: boxes may come up at any time, even
    // during a fatal error.
    new QApplication(qtArgc, qtArgv);
    // Qt adopts the user's locale; numbers in data files and saved games
    // are always written and read with a '.' point.
    std::setlocale(LC_NUMERIC, "C");
    return true;
}

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Info:
            return QMessageBox::Information;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Stop:
            return QMessageBox::Critical;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::None:
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

void SetQtBoxShownHook(QtBoxShownHook hook) { shownHook = hook; }

BoxAnswer QtPresentBox(const BoxRequest& r) {
    if (!EnsureApplication()) return BoxDefaultAnswer(r.buttons, r.defaultButton);
    QMessageBox box;
    box.setWindowTitle(QString::fromLocal8Bit(r.caption ? r.caption : ""));
    box.setText(QString::fromLocal8Bit(r.text ? r.text : ""));
    box.setIcon(ToQtIcon(r.icon));
    // second stays NoButton for a box with one button, and the tests below rely on that to ignore
    // a defaultButton of 1 there.
    QMessageBox::StandardButton first, second = QMessageBox::NoButton;
    switch (r.buttons) {
        case BoxButtons::OkCancel:
            first = QMessageBox::Ok, second = QMessageBox::Cancel;
            break;
        case BoxButtons::YesNo:
            first = QMessageBox::Yes, second = QMessageBox::No;
            break;
        case BoxButtons::Ok:
        default:
            first = QMessageBox::Ok;
            break;
    }
    box.setStandardButtons(second == QMessageBox::NoButton ? QMessageBox::StandardButtons(first)
                                                           : QMessageBox::StandardButtons(first | second));
    // With YesNo, a defaultButton of 1 makes No the default and any other value makes it Yes.
    box.setDefaultButton(r.defaultButton == 1 && second != QMessageBox::NoButton ? second : first);
    // Closing the box without a button takes the default answer.
    box.setEscapeButton(r.defaultButton == 1 && second != QMessageBox::NoButton ? second : first);
    // Changing the window flags hides a widget that is already shown, so this comes before exec.
    if (r.flags & kBoxSystemModal) box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    // exec blocks until the box is closed, so the hook must run first to be able to set up a
    // timer.
    if (shownHook) shownHook(&box);
    box.exec();
    QAbstractButton* pressed = box.clickedButton();
    const QMessageBox::StandardButton b = pressed ? box.standardButton(pressed) : QMessageBox::NoButton;
    switch (b) {
        case QMessageBox::Ok:
            return BoxAnswer::Ok;
        case QMessageBox::Cancel:
            return BoxAnswer::Cancel;
        case QMessageBox::Yes:
            return BoxAnswer::Yes;
        case QMessageBox::No:
            return BoxAnswer::No;
        default:
            return BoxDefaultAnswer(r.buttons, r.defaultButton);
    }
}

bool RegisterQtBoxPresenter() {
    // Leaves the presenter as it was when headless, and creates no application in either case.
    if (IsHeadless()) return false;
    SetBoxPresenter(&QtPresentBox);
    return true;
}

// Windows that share the name are tried in turn until one has a matching button that is visible
// and enabled.
bool QtPushToolButton(const std::string& window, const std::string& name) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString want = QString::fromStdString(name), in = QString::fromStdString(window);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top->objectName() != in) continue;
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>(want)) {
            if (!b->isVisible() || !b->isEnabled()) continue;
            // The click runs its slots before it returns and may destroy widgets in these lists,
            // so the search ends here.
            b->click();
            return true;
        }
    }
    return false;
}
