/*
 * Asks the running input script for a file name first and opens Qt's dialog only when the script
 * has no answer waiting.
 */
#include "platform/qt/qtfiledialog.h"

#include <QFileDialog>
#include <QString>

#include "platform/qt/qtscript.h"

std::string QtOpenFileName(QWidget* parent, const std::string& caption, const std::string& folder,
                           const std::string& filter) {
    std::string answer;
    // An empty answer from the script counts as a cancelled dialog.
    if (QtInputScript* script = QtInputScript::Current(); script && script->TakeFileAnswer(&answer)) return answer;
    const QString path = QFileDialog::getOpenFileName(parent, QString::fromStdString(caption),
                                                      QString::fromStdString(folder), QString::fromStdString(filter));
    return path.toStdString();
}
