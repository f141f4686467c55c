// The Qt input-script player driving real widgets offscreen, and the other
// shared pieces of the Qt programs.
#include "platform/qt/qtscript.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/qt/qtfiledialog.h"
#include "platform/qt/qtprocess.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Plays input scripts against real Qt widgets and checks what reaches them: signals, mouse events,
// dialog answers and the exit code of the event loop. A script is loaded, then started, and its
// lines are played while QApplication::exec runs, until its quit line ends the loop with the
// number it names. The tests with widgets share one application object, made on first use and
// never deleted, because Qt allows one at a time; it keeps referring to argc and argv, so these
// are static. The last tests cover the single-instance lock and the starting of other programs.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_platform_qt";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TEST(QtInputScript, BadLinesAreRefusedWithTheirLine) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"wait x", "input script line 1: wait needs a turn count"},
        {"# note\n\nclick middle 1 2", "input script line 3: click button is left or right"},
        {"key ctrl+zz", "input script line 1: unknown key \"zz\""},
        {"down ctrl+a", "input script line 1: down takes one key"},
        {"press left 4", "input script line 1: press needs a button, x and y"},
        {"choose list", "input script line 1: choose needs an item text"},
        {"push", "input script line 1: push needs a name, text or path"},
        {"wait 1\nawait  ", "input script line 2: await needs a name, text or path"},
        {"text a-b", "input script line 1: text takes letters, digits and blanks"},
        {"wait 1\nbogus 3", "input script line 2: unknown command \"bogus\""},
    };
    for (const auto& c : cases) {
        QtInputScript s;
        std::string error;
        EXPECT_FALSE(s.Load(c.script, &error)) << c.script;
        EXPECT_EQ(error, c.error);
    }
    QtInputScript s;
    std::string error;
    // This script is loaded but not started, so its paths need not exist. Its first line ends in
    // \r\n and the others in \n; both must be accepted.
    EXPECT_TRUE(s.Load("# all kinds\r\nwait 2\nkey ctrl+shift+f1\ntext ab 12\nmove 1 2\nclick right 3 4 double\n"
                       "press left 1 1\nrelease left 2 2\npush OK\nchoose list one two\ntype edit\nmenu Open\n"
                       "menu-none\nfile /a b\nfile-cancel\ngrab /tmp/x.png\ndump /tmp/x.txt\nawait /tmp/x.txt\n"
                       "close\nquit 3\n",
                       &error))
        << error;
}

// A widget that writes down the mouse events it gets.
class MouseLog : public QWidget {
public:
    std::string log;

protected:
    void mousePressEvent(QMouseEvent* e) override { Add("press", e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Add("release", e); }
    void mouseMoveEvent(QMouseEvent* e) override { Add("move", e); }

private:
    void Add(const char* what, QMouseEvent* e) {
        // Positions are relative to the widget. A move event carries no button of its own, so the
        // suffix can appear on presses and releases alone.
        log += std::string(what) + " " + std::to_string(e->position().toPoint().x()) + "," +
               std::to_string(e->position().toPoint().y()) + (e->button() == Qt::RightButton ? " right" : "") + ";";
    }
};

TEST(QtInputScript, LinesReachTheWidgetsAsAUserWouldDoIt) {
    App();
    MouseLog window;
    // Without tracking, Qt reports moves to a widget just while a button is held.
    window.setMouseTracking(true);
    window.resize(200, 150);
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    combo->setObjectName("pick");
    combo->addItems({"a", "b c", "d"});
    auto* edit = new QLineEdit;
    edit->setObjectName("name");
    // The ampersand marks the shortcut letter; the script finds this button as plain "Go".
    auto* go = new QPushButton("&Go");
    auto* off = new QPushButton("Off");
    off->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(combo), static_cast<QWidget*>(edit), static_cast<QWidget*>(go),
                       static_cast<QWidget*>(off)})
        layout->addWidget(w);
    // The stretch takes the spare height below the widgets, leaving bare window where the mouse
    // lines of the script land.
    layout->addStretch();
    // Starts at -1 because 0 is a valid index and would hide a missing signal.
    int activated = -1, goes = 0, offs = 0;
    QObject::connect(combo, &QComboBox::activated, [&](int i) { activated = i; });
    QObject::connect(go, &QPushButton::clicked, [&] { ++goes; });
    QObject::connect(off, &QPushButton::clicked, [&] { ++offs; });
    window.show();
    QtInputScript s;
    std::string error;
    // The release names the right button although the left was pressed; the log must show the
    // button of the line itself.
    ASSERT_TRUE(s.Load("wait 2\nchoose pick b c\npush Go\npush Off\ntype name hello there\n"
                       "press left 190 140\nmove 195 145\nrelease right 190 141\nwait 3\nquit 7\n",
                       &error))
        << error;
    s.Start(5);
    EXPECT_EQ(QApplication::exec(), 7);
    EXPECT_TRUE(s.Finished());
    // The item text runs to the end of the line, so "b c" with its blank is found at index 1.
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(combo->currentText(), "b c");
    EXPECT_EQ(goes, 1);
    EXPECT_EQ(offs, 0);  // a disabled button is not pushed
    EXPECT_EQ(edit->text(), "hello there");
    EXPECT_EQ(window.log, "press 190,140;move 195,145;release 190,141 right;");
}

// "await" holds the script until another program (here a timer) made the
// file: the line after it is played only then.
TEST(QtInputScript, AwaitHoldsTheScriptUntilTheFileExists) {
    App();
    quarn::test::TempDir tmp;
    const fs::path ready = fs::path(tmp.Path()) / "ready";
    QWidget window;
    window.show();
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // True on one tick alone, the twentieth, so the file is written once while the ticker
        // keeps running.
        if (++turns == 20) std::ofstream(ready) << "go";
    });
    ticker.start(2);
    QtInputScript s;
    std::string error;
    ASSERT_TRUE(s.Load("await " + ready.string() + "\nquit 4\n", &error)) << error;
    s.Start(1);
    EXPECT_EQ(QApplication::exec(), 4);
    // The loop ended before the ticker wrote the file when quit came early.
    EXPECT_TRUE(fs::exists(ready)) << "quit played before the file was there";
    EXPECT_GE(turns, 20);
    EXPECT_TRUE(s.Finished());
}

TEST(QtInputScript, MenusAndFileDialogsAreAnsweredInsideTheirModalLoops) {
    App();
    QWidget window;
    window.resize(120, 80);
    auto* layout = new QVBoxLayout(&window);
    auto* open = new QPushButton("open");
    auto* ask = new QPushButton("ask");
    layout->addWidget(open);
    layout->addWidget(ask);
    std::vector<std::string> results;
    QObject::connect(open, &QPushButton::clicked, [&] {
        // Running the menu blocks this handler in an event loop of its own, so the script must go
        // on playing inside that loop to answer it.
        QMenu menu;
        menu.addAction("One");
        menu.addAction("&Two");
        QAction* a = menu.exec(window.mapToGlobal(QPoint(10, 10)));
        // A menu closed without a choice returns null. The chosen text keeps its ampersand, though
        // the script names the entry without it.
        results.push_back(a ? a->text().toStdString() : "none");
    });
    QObject::connect(ask, &QPushButton::clicked, [&] {
        // One click opens two dialogs in a row, and each takes one stored answer.
        results.push_back("file:" + QtOpenFileName(&window, "Open", "/", ""));
        results.push_back("file:" + QtOpenFileName(&window, "Open", "/", ""));
    });
    window.show();
    QtInputScript s;
    std::string error;
    // The file lines stand before "push ask" because their answers are stored and handed out in
    // order: the path to the first dialog, the cancel to the second, which then returns an empty
    // path.
    ASSERT_TRUE(s.Load("wait 2\npush open\nwait 2\nmenu Two\nwait 2\npush open\nwait 2\nmenu-none\nwait 2\n"
                       "file /data/a b.msh\nfile-cancel\npush ask\nwait 2\nquit 0\n",
                       &error))
        << error;
    s.Start(5);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(results, (std::vector<std::string>{"&Two", "none", "file:/data/a b.msh", "file:"}));
    std::string left;
    EXPECT_FALSE(s.TakeFileAnswer(&left));  // both answers were used up
}

TEST(QtPrograms, OneInstanceHoldsTheLock) {
    quarn::test::TempDir dir;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may make the pointer from getenv invalid. After that the pointer
    // serves just to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    EXPECT_EQ(UserRuntimeFolder(), dir.Path().string() + "/");
    EXPECT_TRUE(TakeSingleInstanceLock("one.lock"));
    // The lock holds against a second request from the same process too, while another name can
    // still be taken.
    EXPECT_FALSE(TakeSingleInstanceLock("one.lock"));
    EXPECT_TRUE(TakeSingleInstanceLock("other.lock"));
    if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

TEST(QtPrograms, ProgramsStartFromArgumentVectorsInTheirWorkFolder) {
    App();
    quarn::test::TempDir dir;
    const fs::path record = dir.Path() / "record.txt";
    // The program writes under a different name and renames the file when done, so the record
    // never appears half written. Each argument stands in brackets on its own line, which shows
    // where it begins and ends.
    dir.Write("tools/rec", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" + record.string() +
                               ".part\"\nmv \"" + record.string() + ".part\" \"" + record.string() + "\"\n");
    dir.Write("tools/plain", "not a program");
    // The file "plain" gets no such permission and must fail to start.
    chmod((dir.Path() / "tools" / "rec").c_str(), 0755);
    const std::string work = (dir.Path() / "tools").string();
    EXPECT_FALSE(StartDetachedProgram("missing", {}, work));
    EXPECT_FALSE(StartDetachedProgram("plain", {}, work));
    EXPECT_FALSE(StartDetachedProgram("tools", {}, dir.Path().string()));  // a folder
    // A shell would split, unquote or expand these arguments, or run the last one; they must
    // arrive unchanged.
    ASSERT_TRUE(StartDetachedProgram("rec", {"a b", "\"q\"", "$HOME", ";ls"}, work));
    // The program is detached, so its file is the sign that it ran. The wait ends after 3000
    // rounds of 20 ms, about a minute.
    for (int i = 0; i < 3000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(quarn::test::TempDir::Read(record), work + "\n[a b]\n[\"q\"]\n[$HOME]\n[;ls]\n");
}

}  // namespace
