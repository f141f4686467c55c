// The console's Qt window.
#include "script/console/consoledialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>
#include <deque>

#include "script/console/console.h"

namespace {

// Shows the console as a Qt window, with a read-only output above a one-line input whose special
// keys call back into cConsoleWindow. AppendLine only queues a line; Flush writes the queue into
// the document, either from a zero timer once the event loop runs or at once when a method reads
// the output. Colours come in and go out as 0x00BBGGRR values, so 0x800000 becomes red 0, green 0,
// blue 128.
QColor FromColourRef(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Each part is widened before its shift, and alpha is dropped, so the top byte stays 0: blue 128
// gives 0x800000 again.
uint32_t ToColourRef(const QColor& c) {
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

// The input box: Enter runs the line, F1..F8 recall and store command files,
// Ctrl+Up and Ctrl+Down browse the history; other keys edit as usual.
class ConsoleInput : public QLineEdit {
public:
    explicit ConsoleInput(cConsoleWindow* console, QWidget* parent) : QLineEdit(parent), console_(console) {
        // Qt counts characters here, while the console's own limit counts bytes. Text with
        // multi-byte characters can pass this one and is cut again in EnterInput.
        setMaxLength(int(kConsoleMaxInput));
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int key = e->key();
        const auto mods = e->modifiers();
        // Return is the main key, Enter the one on the number pad. The keys handled here return
        // before the base class, so they do not edit the text as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            console_->EnterInput();
            return;
        }
        if (key >= Qt::Key_F1 && key <= Qt::Key_F8) {
            // Qt numbers the function keys in sequence, so F3 gives 2 + 1 = 3.
            console_->FunctionKey(key - Qt::Key_F1 + 1, (mods & Qt::ShiftModifier) != 0);
            return;
        }
        if ((mods & Qt::ControlModifier) && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            console_->BrowseHistory(key == Qt::Key_Up);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    // Not owned. The console deletes the dialog in its destructor, so it outlives this box.
    cConsoleWindow* console_;
};

// The window: the output and the input fill it; it cannot be closed.
class ConsoleWindowWidget : public QWidget {
public:
    ConsoleWindowWidget() : QWidget(nullptr, Qt::Window) {}
    QPlainTextEdit* output = nullptr;
    QLineEdit* input = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
    void enterEvent(QEnterEvent*) override { ConsolePointerOverWindow(true); }
    void leaveEvent(QEvent*) override { ConsolePointerOverWindow(false); }
    // Hiding counts as leaving, so the game's cursor does not stay hidden along with the window.
    void hideEvent(QHideEvent*) override { ConsolePointerOverWindow(false); }
    void resizeEvent(QResizeEvent*) override {
        // A resize can arrive before the constructor has made both children.
        if (!output || !input) return;
        const int w = width(), h = height();
        const int e = input->sizeHint().height();
        // Leaves 4 pixels at the edges and between the two: at 500 x 300 with an input 20 high,
        // the output covers rows 4 to 271 and the input rows 276 to 295.
        output->setGeometry(4, 4, w - 8, h - e - 12);
        input->setGeometry(4, h - e - 4, w - 8, e);
    }
};

}  // namespace

struct ConsoleDialog::Widgets {
    ConsoleWindowWidget window;
    struct Pending {
        std::string text;
        uint32_t colour;
        bool bold;
    };
    std::deque<Pending> pending;
    // True while a timer is queued, so a burst of lines asks for one flush, not one per line.
    bool flushPending = false;
};

ConsoleDialog::ConsoleDialog(cConsoleWindow* console) : w_(std::make_unique<Widgets>()) {
    ConsoleWindowWidget& win = w_->window;
    win.setWindowTitle("Quarn Console");
    win.output = new QPlainTextEdit(&win);
    win.output->setReadOnly(true);
    win.output->setLineWrapMode(QPlainTextEdit::NoWrap);
    win.output->setUndoRedoEnabled(false);
    // Counts lines of text, not messages: a message with two line breaks uses up three.
    win.output->document()->setMaximumBlockCount(kConsoleMaxLines);
    win.input = new ConsoleInput(console, &win);
    // Beside the game: at the left edge, above the bottom of the desktop,
    // without taking the focus from the game window.
    win.setAttribute(Qt::WA_ShowWithoutActivating);
    QRect area(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
    // bottom() is the last row inside the area, hence the + 1: for rows 0 to 767 the window starts
    // at 468 and ends at 767.
    win.setGeometry(area.left(), area.bottom() + 1 - 300, 500, 300);
    win.show();
    win.input->setFocus();
}

// Defaulted here, where Widgets is a complete type, as the unique_ptr needs that to delete it.
ConsoleDialog::~ConsoleDialog() = default;

// Lines wait for the event loop (or the next read of the output) and go in
// as one edit: a burst of lines is laid out once, and lines that the cap
// would drop at once are never laid out at all.
void ConsoleDialog::AppendLine(const std::string& text, uint32_t colour, bool bold) {
    Widgets& w = *w_;
    w.pending.push_back({text, colour, bold});
    if (w.pending.size() > size_t(kConsoleMaxLines)) w.pending.pop_front();
    if (!w.flushPending) {
        w.flushPending = true;
        // The window is the timer's context: once it is destroyed the call is dropped, so the
        // lambda cannot run on a deleted dialog.
        QTimer::singleShot(0, &w.window, [this] { Flush(); });
    }
}

// Const so that the reading methods can call it; it changes only what w_ points to. If a read
// empties the queue before the timer fires, the timer finds nothing to do.
void ConsoleDialog::Flush() const {
    Widgets& w = *w_;
    w.flushPending = false;
    if (w.pending.empty()) return;
    ConsoleWindowWidget& win = w.window;
    QTextCursor c(win.output->document());
    c.beginEditBlock();
    c.movePosition(QTextCursor::End);
    for (const Widgets::Pending& p : w.pending) {
        QTextCharFormat f;
        f.setForeground(FromColourRef(p.colour));
        f.setFontWeight(p.bold ? QFont::Bold : QFont::Normal);
        // Each message starts a line of its own; line breaks inside it start more.
        c.insertBlock(QTextBlockFormat(), f);
        const QString all = QString::fromLocal8Bit(p.text.data(), qsizetype(p.text.size()));
        const QStringList pieces = all.split('\n');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) c.insertBlock(QTextBlockFormat(), f);
            QString piece = pieces[i];
            // Text with "\r\n" breaks is split at the '\n', which leaves a '\r' at the end of the
            // piece.
            if (piece.endsWith('\r')) piece.chop(1);
            c.insertText(piece, f);
        }
    }
    c.endEditBlock();
    w.pending.clear();
    // Goes back to the left edge and the newest line after every flush that wrote something, even
    // if the user had scrolled up.
    win.output->horizontalScrollBar()->setValue(win.output->horizontalScrollBar()->minimum());
    win.output->verticalScrollBar()->setValue(win.output->verticalScrollBar()->maximum());
}

int ConsoleDialog::LineCount() const {
    Flush();
    return w_->window.output->document()->blockCount();
}

std::string ConsoleDialog::Line(int i) const {
    Flush();
    const QTextBlock b = w_->window.output->document()->findBlockByNumber(i);
    return b.isValid() ? b.text().toLocal8Bit().toStdString() : std::string();
}

uint32_t ConsoleDialog::LineColour(int i) const {
    Flush();
    const QTextBlock b = w_->window.output->document()->findBlockByNumber(i);
    if (!b.isValid()) return 0;
    QTextCursor c(b);
    // A cursor reports the format of the character before it, so it must step past the first
    // character to read that one's colour.
    c.movePosition(QTextCursor::NextCharacter);
    return ToColourRef(c.charFormat().foreground().color());
}

bool ConsoleDialog::LineBold(int i) const {
    Flush();
    const QTextBlock b = w_->window.output->document()->findBlockByNumber(i);
    if (!b.isValid()) return false;
    QTextCursor c(b);
    c.movePosition(QTextCursor::NextCharacter);
    return c.charFormat().fontWeight() >= QFont::Bold;
}

std::string ConsoleDialog::Input() const { return w_->window.input->text().toLocal8Bit().toStdString(); }

void ConsoleDialog::SetInput(const std::string& text) {
    w_->window.input->setText(QString::fromLocal8Bit(text.data(), qsizetype(text.size())));
}

void ConsoleDialog::Focus() {
    // Shown first, as raising and activating have no use on a hidden window. Unlike the
    // constructor, this takes the focus from the game.
    w_->window.show();
    w_->window.raise();
    w_->window.activateWindow();
    w_->window.input->setFocus();
}

// Both pointers stay owned by the dialog and are valid only as long as it lives.
void* ConsoleDialog::InputWidget() const { return w_->window.input; }
void* ConsoleDialog::Window() const { return &w_->window; }
