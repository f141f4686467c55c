/*
 * Plays a text script against a running Qt program, as a user would work it. Load turns the lines
 * into commands, Start runs a timer, and each tick calls Turn, which takes at most one command and
 * queues it for Play. Play sends key and mouse events or works on widgets found by name or
 * caption. The file lines fill a queue that TakeFileAnswer empties, so they must be played before
 * the program asks for a file.
 */
#include "platform/qt/qtscript.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/hooks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace {

// The player started last, or null before the first Start and after that player is destroyed.
QtInputScript* current = nullptr;

// Key names of the SDL scripts, as Qt keys.
int ScriptKey(std::string name) {
    // Lower case first, so that "Ctrl" and "ctrl" name the same key and the letter sum below
    // starts from 'a'.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return std::isdigit(static_cast<unsigned char>(name[0])) ? Qt::Key_0 + (name[0] - '0')
                                                                 : Qt::Key_A + (name[0] - 'a');
    static const struct {
        const char* name;
        int key;
    } names[] = {
        {"shift", Qt::Key_Shift},      {"ctrl", Qt::Key_Control}, {"alt", Qt::Key_Alt},
        {"tab", Qt::Key_Tab},          {"enter", Qt::Key_Return}, {"esc", Qt::Key_Escape},
        {"space", Qt::Key_Space},      {"backspace", Qt::Key_Backspace}, {"delete", Qt::Key_Delete},
        {"insert", Qt::Key_Insert},    {"home", Qt::Key_Home},    {"end", Qt::Key_End},
        {"pgup", Qt::Key_PageUp},      {"pgdn", Qt::Key_PageDown}, {"left", Qt::Key_Left},
        {"right", Qt::Key_Right},      {"up", Qt::Key_Up},        {"down", Qt::Key_Down},
    };
    for (const auto& n : names)
        if (name == n.name) return n.key;
    // "f5" gives Key_F1 + 4, which is Key_F5. A lone "f" was already taken as a letter, and "f0"
    // or "f13" falls through to 0.
    if (name.size() >= 2 && name[0] == 'f' && name.find_first_not_of("0123456789", 1) == std::string::npos) {
        int f = std::atoi(name.c_str() + 1);
        if (f >= 1 && f <= 12) return Qt::Key_F1 + f - 1;
    }
    // 0 stands for an unknown name; SplitKeys turns it into an error.
    return 0;
}

Qt::KeyboardModifier ModOf(int key) {
    switch (key) {
        case Qt::Key_Shift:
            return Qt::ShiftModifier;
        case Qt::Key_Control:
            return Qt::ControlModifier;
        case Qt::Key_Alt:
            return Qt::AltModifier;
        default:
            return Qt::NoModifier;
    }
}

// The caption of a button or menu entry without its '&' markers.
QString Plain(QString text) { return text.remove('&'); }

// Splits "ctrl+shift+s" into three keys in the order written. An unknown or empty part, as in
// "ctrl+", puts that part into *bad and gives an empty list. Success yields at least one key, so
// an empty list is a sure sign of failure.
std::vector<int> SplitKeys(const std::string& keys, std::string* bad) {
    std::vector<int> list;
    size_t start = 0;
    for (;;) {
        size_t plus = keys.find('+', start);
        std::string name = keys.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        int k = ScriptKey(name);
        if (!k) {
            *bad = name;
            return {};
        }
        list.push_back(k);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return list;
}

// The modifiers the script holds down. They last from one command to the next, so a click played
// after "down shift" carries Shift.
Qt::KeyboardModifiers scriptMods = Qt::NoModifier;

// A modifier joins the state before its own press is sent and leaves it after its own release is
// sent, so both events carry it. An open popup gets the key ahead of the focus widget, as Qt does
// with real keys.
void SendKey(int key, bool down, const QString& text = QString()) {
    if (down) scriptMods |= ModOf(key);
    QWidget* to = QApplication::activePopupWidget();
    if (!to) to = QApplication::focusWidget();
    if (!to) to = ScriptTargetWindow();
    if (!to) return;
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, key, scriptMods, text);
    QApplication::sendEvent(to, &e);
    if (!down) scriptMods &= ~ModOf(key);
}

// x and y count from the corner of the target window. The event goes to the child under that
// point, or to the window itself when there is none, with the position converted for the receiver.
void SendMouse(QEvent::Type type, Qt::MouseButton button, int x, int y) {
    QWidget* window = ScriptTargetWindow();
    if (!window) return;
    const QPoint at(x, y);
    QWidget* to = window->childAt(at);
    if (!to) to = window;
    const QPointF local = to->mapFrom(window, QPointF(at));
    const QPointF global = window->mapToGlobal(QPointF(at));
    // Qt reports the buttons still down after the event, so a press includes its own button and a
    // release does not.
    Qt::MouseButtons held = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                                ? Qt::MouseButtons(button)
                                : Qt::MouseButtons(Qt::NoButton);
    if (type == QEvent::MouseMove) button = Qt::NoButton;
    QMouseEvent e(type, local, local, global, button, held, scriptMods);
    QApplication::sendEvent(to, &e);
}

// Widgets of the open windows, modal boxes first.
QList<QWidget*> Candidates() {
    QList<QWidget*> all;
    // The widgets of a modal box come up again in the loop below. That does no harm, because the
    // callers stop at the first match, which is also why the modal box must come first.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        all.append(modal);
        all.append(modal->findChildren<QWidget*>());
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        all.append(top);
        all.append(top->findChildren<QWidget*>());
    }
    return all;
}

// Returns the first match, visible or not, or null. Callers pass the result to qobject_cast, which
// takes null.
QWidget* FindNamed(const std::string& name) {
    const QString n = QString::fromStdString(name);
    for (QWidget* w : Candidates())
        if (w->objectName() == n) return w;
    return nullptr;
}

// Builds one line of a dump. The text depends on the kind of widget: a combo box with items A and
// B and B chosen gives [A|B] current 1 "B", and a checked menu entry gets a '*' in front. Other
// kinds show their window title.
QString StateOf(QWidget* w) {
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = Plain(b->text());
    else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
        text = QString("[%1] current %2 \"%3\"").arg(items.join('|')).arg(c->currentIndex()).arg(c->currentText());
    } else if (auto* m = qobject_cast<QMenu*>(w)) {
        QStringList items;
        for (QAction* a : m->actions()) items << (a->isChecked() ? "*" : "") + Plain(a->text());
        text = QString("[%1]").arg(items.join('|'));
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        QStringList items;
        for (int i = 0; i < l->count(); ++i) items << l->item(i)->text();
        text = QString("[%1] current %2").arg(items.join('|')).arg(l->currentRow());
    } else {
        text = w->windowTitle();
    }
    QString line = QString("%1 \"%2\" enabled=%3 visible=%4 text=\"%5\"")
                       .arg(w->metaObject()->className(), w->objectName())
                       .arg(w->isEnabled() ? 1 : 0)
                       .arg(w->isVisible() ? 1 : 0)
                       .arg(text);
    // Only for windows, whose position is on the screen; a child's x and y count from its parent.
    if (w->isWindow()) line += QString(" at=%1,%2").arg(w->x()).arg(w->y());
    // A widget can set the dynamic property "state" to put more into the dump than its text shows.
    const QVariant state = w->property("state");
    if (state.isValid()) line += QString(" state=\"%1\"").arg(state.toString());
    return line;
}

}  // namespace

// Goes from the innermost window outwards: a popup can be open above a modal box, and a modal box
// blocks the windows behind it. The loop serves when no window is active and passes over menus.
// Null when nothing is visible.
QWidget* ScriptTargetWindow() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !qobject_cast<QMenu*>(top)) return top;
    return nullptr;
}

QtInputScript::QtInputScript() = default;

QtInputScript::~QtInputScript() {
    // Only the registered player clears the pointer, so destroying an older one leaves the newer
    // one in place.
    if (current == this) current = nullptr;
}

QtInputScript* QtInputScript::Current() { return current; }

// A null path is treated as an empty one, which cannot be opened and so ends in the error message.
bool QtInputScript::LoadFile(const char* path, std::string* error) {
    QFile in(QString::fromLocal8Bit(path ? path : ""));
    if (in.open(QIODevice::ReadOnly)) return Load(in.readAll().toStdString(), error);
    if (error) *error = std::string("cannot read the input script ") + (path ? path : "");
    return false;
}

// Checks the whole script before anything is played. Commands collect in a local list and replace
// the old ones only after the last line, so a failed load leaves the earlier script and its
// position untouched.
bool QtInputScript::Load(const std::string& text, std::string* error) {
    std::vector<Command> list;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // Returns false so that a branch can report and leave in one statement; error may be null.
    auto fail = [&](const std::string& why) {
        if (error) *error = "input script line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    // The codes 1 and 2 go into Command::c, where Play reads 2 as the right button; 0 means an
    // unknown name.
    auto button = [](const std::string& b) { return b == "left" ? 1 : b == "right" ? 2 : 0; };
    while (std::getline(lines, line)) {
        ++lineNo;
        // Drops the '\r' of a Windows line end, which would otherwise stay at the end of a text or
        // path.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        Command c;
        // Blank lines and '#' lines are skipped but already counted, so the numbers in error
        // messages match the file.
        if (!(words >> c.kind) || c.kind[0] == '#') continue;
        std::string rest;
        const std::string& k = c.kind;
        if (k == "wait") {
            if (!(words >> c.a) || c.a < 0 || c.a > 1000000) return fail("wait needs a turn count");
        } else if (k == "key" || k == "down" || k == "up") {
            if (!(words >> c.name)) return fail(k + " needs a key");
            std::string bad;
            std::vector<int> keys = SplitKeys(c.name, &bad);
            // The keys are split here only to check them; Play splits the name again.
            if (keys.empty()) return fail("unknown key \"" + bad + "\"");
            if (k != "key" && keys.size() != 1) return fail(k + " takes one key");
        } else if (k == "text") {
            // Blanks before the text are dropped, those inside and after it stay. Without any text
            // the command is valid and types nothing.
            std::getline(words >> std::ws, c.text);
            // Play needs a key for each character, and ScriptKey knows single characters only as
            // letters and digits; the blank is handled apart.
            for (char ch : c.text)
                if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != ' ')
                    return fail("text takes letters, digits and blanks");
        } else if (k == "move") {
            if (!(words >> c.a >> c.b)) return fail("move needs x and y");
        } else if (k == "click" || k == "press" || k == "release") {
            std::string b, dbl;
            if (!(words >> b >> c.a >> c.b)) return fail(k + " needs a button, x and y");
            c.c = button(b);
            if (!c.c) return fail(k + " button is left or right");
            // "click left 10 20 double" is stored as its own kind, "double". Another word in that
            // place is ignored.
            if (k == "click" && words >> dbl && dbl == "double") c.kind = "double";
        } else if (k == "push" || k == "menu" || k == "file" || k == "grab" || k == "dump" || k == "await" ||
                   k == "hooks") {
            // The rest of the line is one argument, so captions and paths may contain blanks.
            std::getline(words >> std::ws, c.text);
            if (c.text.empty()) return fail(k + " needs a name, text or path");
        } else if (k == "choose" || k == "type") {
            if (!(words >> c.name)) return fail(k + " needs an object name");
            // The object name is a single word and the rest is the text. An empty text is allowed
            // for "type", which then clears the field.
            std::getline(words >> std::ws, c.text);
            if (k == "choose" && c.text.empty()) return fail("choose needs an item text");
        } else if (k == "quit") {
            if (!(words >> c.a)) c.a = 0;
        } else if (k != "close" && k != "menu-none" && k != "file-cancel") {
            return fail("unknown command \"" + k + "\"");
        }
        list.push_back(std::move(c));
    }
    commands_ = std::move(list);
    pos_ = 0;
    waiting_ = 0;
    return true;
}

// May be called again: the timer is made once and then restarted with the new interval. Its
// handler holds this object's address, so the player must stay where it is while the timer exists.
void QtInputScript::Start(int intervalMs) {
    current = this;
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { Turn(); });
    }
    timer_->start(intervalMs);
}

QtInputScript* QtInputScript::StartFromEnvironment() {
    const char* path = std::getenv("QUARN_INPUT_SCRIPT");
    if (!path || !*path) return nullptr;
    // Copied because changing the environment below may invalidate the pointer from getenv.
    const std::string own = path;
    // The programs this one starts get the script meant for them (none by
    // default), never this one's.
    if (const char* child = std::getenv("QUARN_CHILD_INPUT_SCRIPT"); child && *child) {
        setenv("QUARN_INPUT_SCRIPT", child, 1);
        unsetenv("QUARN_CHILD_INPUT_SCRIPT");
    } else {
        unsetenv("QUARN_INPUT_SCRIPT");
    }
    // Static, so that the player and its timer outlive this call.
    static QtInputScript player;
    std::string error;
    // A script that cannot be loaded ends the program with code 2 instead of letting it run on
    // without input.
    if (!player.LoadFile(own.c_str(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    player.Start();
    return &player;
}

// Hands out the answers in the order they were played. The return value tells "no answer" apart
// from an empty path, which means cancel.
bool QtInputScript::TakeFileAnswer(std::string* path) {
    if (fileAnswers_.empty()) return false;
    *path = fileAnswers_.front();
    fileAnswers_.pop_front();
    return true;
}

// One tick of the timer. Each path through the loop returns after one command, so the end is
// reached only when the script has run out.
void QtInputScript::Turn() {
    if (waiting_ > 0) {
        --waiting_;
        return;
    }
    while (pos_ < commands_.size()) {
        const Command c = commands_[pos_++];
        if (c.kind == "wait") {
            // This tick counts as the first: "wait 3" stores 2, two more ticks use that up, and
            // the next command is taken on the fourth. "wait 0" and "wait 1" both cost one tick.
            waiting_ = c.a > 0 ? c.a - 1 : 0;
            return;
        }
        if (c.kind == "await") {
            std::error_code ec;
            // There is no time limit: the script stays on this line until the path exists. With
            // the error code an unreadable path counts as missing and throws nothing.
            if (!std::filesystem::exists(c.text, ec)) --pos_;  // asked again next turn
            return;
        }
        // Played from the event queue, not inside the timer's own call: a
        // line that opens a modal loop (a menu, a box) keeps this timer free
        // to play the lines that answer it. One line per turn, so that the
        // program reacts in between.
        QMetaObject::invokeMethod(
            timer_.get(), [this, c] { Play(c); }, Qt::QueuedConnection);
        return;
    }
    // The player stays registered, so file answers still in the queue can be taken after the last
    // line.
    if (timer_) timer_->stop();
}

// Carries out one command. Widgets are looked up at this moment, not at load time, so a line can
// address a window that an earlier line opened. A command that fails does not stop the script.
void QtInputScript::Play(const Command& c) {
    const std::string& k = c.kind;
    const Qt::MouseButton mb = c.c == 2 ? Qt::RightButton : Qt::LeftButton;
    if (k == "key" || k == "down" || k == "up") {
        std::string bad;
        std::vector<int> keys = SplitKeys(c.name, &bad);
        // "key ctrl+s" presses Ctrl, then S, and releases S before Ctrl, so that the modifier is
        // held for the whole of the other key. "down" does only the first half and "up" only the
        // second.
        if (k != "up")
            for (int key : keys) SendKey(key, true);
        if (k != "down")
            for (size_t i = keys.size(); i-- > 0;) SendKey(keys[i], false);
    } else if (k == "text") {
        // The events carry the character as text, which is what edit fields insert. The "key"
        // command sends no text and so acts as a shortcut or control key only.
        for (char ch : c.text) {
            const int key = ch == ' ' ? Qt::Key_Space : ScriptKey(std::string(1, ch));
            SendKey(key, true, QString(QChar(ch)));
            SendKey(key, false, QString(QChar(ch)));
        }
    } else if (k == "move") {
        SendMouse(QEvent::MouseMove, Qt::NoButton, c.a, c.b);
    } else if (k == "press") {
        SendMouse(QEvent::MouseButtonPress, mb, c.a, c.b);
    } else if (k == "release") {
        SendMouse(QEvent::MouseButtonRelease, mb, c.a, c.b);
    } else if (k == "click" || k == "double") {
        // The move comes first so that the widget sees the pointer arrive before the press, as
        // with a real mouse.
        SendMouse(QEvent::MouseMove, Qt::NoButton, c.a, c.b);
        SendMouse(QEvent::MouseButtonPress, mb, c.a, c.b);
        SendMouse(QEvent::MouseButtonRelease, mb, c.a, c.b);
        // Qt reports a real double click as press, release, double click, release; the first two
        // are already sent.
        if (k == "double") {
            SendMouse(QEvent::MouseButtonDblClick, mb, c.a, c.b);
            SendMouse(QEvent::MouseButtonRelease, mb, c.a, c.b);
        }
    } else if (k == "close") {
        if (QWidget* w = ScriptTargetWindow()) w->close();
    } else if (k == "push") {
        const QString want = QString::fromStdString(c.text);
        // Matches the object name or the caption without '&'. The first visible match ends the
        // search even when it is disabled, and returning right after the click matters because the
        // click may destroy widgets in the list.
        for (QWidget* w : Candidates()) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            if (b && b->isVisible() && (b->objectName() == want || Plain(b->text()) == want)) {
                if (b->isEnabled()) b->click();
                else std::fprintf(stderr, "input script: \"%s\" is disabled\n", c.text.c_str());
                return;
            }
        }
        std::fprintf(stderr, "input script: no button \"%s\"\n", c.text.c_str());
    } else if (k == "choose") {
        QWidget* w = FindNamed(c.name);
        const QString item = QString::fromStdString(c.text);
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const int i = combo->findText(item);
            if (i < 0) {
                std::fprintf(stderr, "input script: \"%s\" has no item \"%s\"\n", c.name.c_str(), c.text.c_str());
                return;
            }
            combo->setCurrentIndex(i);
            // setCurrentIndex does not emit activated, which Qt keeps for choices by the user, so
            // it is sent by hand for slots that wait for it.
            Q_EMIT combo->activated(i);
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            const auto found = list->findItems(item, Qt::MatchExactly);
            if (found.isEmpty()) return;
            list->setCurrentItem(found.front());
            // Selecting the item does not activate it, so the signal is emitted here as well.
            Q_EMIT list->itemActivated(found.front());
        } else {
            std::fprintf(stderr, "input script: no list \"%s\"\n", c.name.c_str());
        }
    } else if (k == "type") {
        if (auto* edit = qobject_cast<QLineEdit*>(FindNamed(c.name))) {
            edit->setText(QString::fromStdString(c.text));
            // setText emits only textChanged; textEdited stands for typing by the user and has to
            // be added.
            Q_EMIT edit->textEdited(edit->text());
        } else {
            std::fprintf(stderr, "input script: no line edit \"%s\"\n", c.name.c_str());
        }
    } else if (k == "menu" || k == "menu-none") {
        // The menu must already be open, so this line has to follow the one that opens it.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            std::fprintf(stderr, "input script: no menu is open\n");
            return;
        }
        if (k == "menu-none") {
            menu->close();
            return;
        }
        const QString want = QString::fromStdString(c.text);
        for (QAction* a : menu->actions()) {
            if (Plain(a->text()) != want) continue;
            // As the user does it: the entry becomes active and Enter picks
            // it, so that the menu's modal loop returns it.
            menu->setActiveAction(a);
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &down);
            return;
        }
        std::fprintf(stderr, "input script: the menu has no entry \"%s\"\n", c.text.c_str());
        // Closes the menu so that its modal loop ends and the program can go on.
        menu->close();
    } else if (k == "file") {
        fileAnswers_.push_back(c.text);
    } else if (k == "file-cancel") {
        // The empty string is what QtOpenFileName returns for a cancelled dialog.
        fileAnswers_.push_back(std::string());
    } else if (k == "grab") {
        if (QWidget* w = ScriptTargetWindow()) w->grab().save(QString::fromStdString(c.text), "PNG");
    } else if (k == "dump") {
        QWidget* w = ScriptTargetWindow();
        QFile out(QString::fromStdString(c.text));
        // Appends, so several dumps can share one file, with a "--" line closing each. The window
        // comes first, then its children at any depth that have an object name.
        if (!w || !out.open(QIODevice::Append | QIODevice::Text)) return;
        QString lines;
        lines += StateOf(w) + '\n';
        for (QWidget* child : w->findChildren<QWidget*>())
            if (!child->objectName().isEmpty()) lines += StateOf(child) + '\n';
        lines += "--\n";
        out.write(lines.toUtf8());
    } else if (k == "hooks") {
        // Appends the lines of the hook report for the current program, without a closing mark.
        QFile out(QString::fromStdString(c.text));
        if (!out.open(QIODevice::Append | QIODevice::Text)) return;
        QString lines;
        for (const std::string& l : HookReport(CurrentHookProgram())) lines += QString::fromStdString(l) + '\n';
        out.write(lines.toUtf8());
    } else if (k == "quit") {
        // Asks the event loop to end with this code; the call itself returns.
        QCoreApplication::exit(c.a);
    }
}
