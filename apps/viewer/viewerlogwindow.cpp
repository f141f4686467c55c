// The log window drawn with Qt Widgets.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdlib>

#include "viewerlog.h"

namespace {

class LogDialog : public QDialog {
public:
    LogDialog() {
        setWindowTitle("Quarn Viewer Log");
        setObjectName("viewerlog");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        edit = new QTextEdit(this);
        edit->setObjectName("log");
        edit->setReadOnly(true);
        edit->setLineWrapMode(QTextEdit::NoWrap);
        edit->document()->setMaximumBlockCount(kLogMaxLines);
        layout->addWidget(edit);
        resize(500, 300);
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect work = s->availableGeometry();
            move(work.left(), work.bottom() - 300);
        }
    }
    void closeEvent(QCloseEvent* e) override { e->ignore(); }  // the log stays while the viewer runs
    QTextEdit* edit = nullptr;
};

LogDialog* window = nullptr;

void AppendToWindow(const ViewerLogLine& line) {
    if (!window) return;
    // Padded to six digits, so 0x000001 becomes #000001 where the bare number would give #1.
    const QString colour = QString("#%1").arg(line.colour, 6, 16, QChar('0'));
    QString html = QString::fromStdString(line.text).toHtmlEscaped();
    // Rich text collapses runs of blanks, which would lose the expanded tabs. The replacement
    // follows the escaping, or the ampersand of each entity would itself be escaped.
    html.replace(" ", "&nbsp;");
    if (line.bold) html = "<b>" + html + "</b>";
    window->edit->append(QString("<span style=\"color:%1\">%2</span>").arg(colour, html));
}

}  // namespace

void CreateViewerLogWindow() {
    if (window || !QApplication::instance()) return;
    const char* headless = std::getenv("QUARN_HEADLESS");
    // Unset, empty or starting with '0' counts as not headless, so a value of 0 still opens the
    // window.
    if (headless && *headless && *headless != '0') return;
    window = new LogDialog();
    // Lines printed before the window existed are replayed first and the hook is set afterwards,
    // so each shows once and in order.
    for (const ViewerLogLine& l : TheViewerLog().Lines()) AppendToWindow(l);
    TheViewerLog().onAppend = AppendToWindow;
    window->show();
}

void DestroyViewerLogWindow() {
    // The hook goes before the window it draws into; the null pointer then lets
    // CreateViewerLogWindow build a new one.
    TheViewerLog().onAppend = nullptr;
    delete window;
    window = nullptr;
}
