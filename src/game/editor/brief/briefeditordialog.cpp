// The "Briefing Editor" dialog: Qt widgets on the game thread, pumped with
// the game's frame; every control keeps its control id as object name.
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QWidget>

#include "basic/core/error.h"
#include "game/editor/brief/gibriefeditor.h"
#include "game/game.h"
#include "game/worldview/gvspace.h"
#include "script/console/qtwidgets.h"

namespace {

// The window cannot be closed by its frame: "Main Menu" leaves the editor.
class BriefEditorWidget : public QWidget {
public:
    BriefEditorWidget() : QWidget(nullptr, Qt::Window) {}

protected:
    // Ignoring the event makes Qt keep the window open, also when close() is called from code.
    // Deleting the widget is what removes it.
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// Passes the editor's texts to the widgets and the widgets' signals back to the editor. It does
// not own the editor, which must outlive it; GIBriefEditor::OnDeactivated deletes the dialog.
class QtBriefEditorDialog : public BriefEditorDialog {
public:
    explicit QtBriefEditorDialog(GIBriefEditor* editor) : editor_(editor) {
        window_ = new BriefEditorWidget;
        window_->setObjectName("12003");
        window_->setWindowTitle("Briefing Editor");
        // The layout belongs to the window and hands it the widgets added below, so deleting the
        // window frees them too.
        auto* layout = new QVBoxLayout(window_);
        layout->addWidget(new QLabel("Items"));
        list_ = new QListWidget;
        list_->setObjectName("1144");
        // The stretch factors 3 and 1 share spare height between the list and the properties.
        layout->addWidget(list_, 3);
        layout->addWidget(new QLabel("Item Properties"));
        properties_ = new QPlainTextEdit;
        properties_->setObjectName("1145");
        layout->addWidget(properties_, 1);
        // This button is kept because EnableSave switches it on and off later.
        save_ = Button(layout, "1146", "Save Briefing", [this] { editor_->OnSave(); });
        Button(layout, "1147", "Reload Briefing", [this] { editor_->OnReload(); });
        auto* transport = new QHBoxLayout;
        layout->addLayout(transport);
        Button(transport, "1150", "|<<", [this] { editor_->OnToStart(); });
        Button(transport, "1148", "O", [this] { editor_->OnStop(); });
        Button(transport, "1149", ">", [this] { editor_->OnPlay(); });
        Button(transport, "1151", ">>|", [this] { editor_->OnToEnd(); });
        time_ = new QLabel;
        time_->setObjectName("1153");
        QFont timeFont;
        timeFont.setPixelSize(43);
        timeFont.setBold(true);
        time_->setFont(timeFont);
        layout->addWidget(time_);
        date_ = new QLabel;
        date_->setObjectName("1154");
        QFont dateFont;
        dateFont.setPixelSize(20);
        dateFont.setBold(true);
        date_->setFont(dateFont);
        layout->addWidget(date_);
        // Leaving deletes this dialog: it happens at the start of the next
        // frame, outside the button's own signal.
        Button(layout, "1165", "Main Menu", [this] {
            // The queued call captures the editor and not this dialog, so it does not depend on
            // the dialog or its button. Without a world view the click does nothing.
            GIBriefEditor* editor = editor_;
            if (GVSpace* gv = WorldView()) gv->RunNextFrame([editor] { editor->OnMainMenu(); });
        });
        QObject::connect(list_, &QListWidget::currentRowChanged, [this](int row) {
            if (!filling_) editor_->OnListSelection(row);
        });
        window_->resize(215, 655);
        // Place reads the window's width and height, so it has to follow the resize; moving before
        // show avoids a visible jump.
        Place();
        window_->show();
        LogPrint("briefing editor: dialog \"Briefing Editor\" shown");
    }
    // The window has no parent, so Qt would not delete it by itself.
    ~QtBriefEditorDialog() override { delete window_; }

    // Clearing and filling the list can emit currentRowChanged, and filling_ keeps those signals
    // from the editor, which would otherwise change its selection halfway through. Ending with no
    // current row makes a click on the first row a change as well. Rows keep the order of the
    // lines, as the editor uses the row number as item index.
    void SetItems(const std::vector<std::string>& lines) override {
        filling_ = true;
        list_->clear();
        for (const std::string& l : lines) list_->addItem(QString::fromLatin1(l.c_str()));
        list_->setCurrentRow(-1);
        filling_ = false;
    }
    void SetProperties(const std::string& text) override {
        // The editor's lines end in "\r\n"; the text widget wants "\n" alone.
        properties_->setPlainText(QString::fromLatin1(text.c_str()).replace("\r\n", "\n"));
    }
    void EnableSave(bool on) override { save_->setEnabled(on); }
    void SetTimeText(const std::string& text) override { time_->setText(QString::fromLatin1(text.c_str())); }
    void SetDateText(const std::string& text) override { date_->setText(QString::fromLatin1(text.c_str())); }
    int AskSaveChanges() override {
        const auto answer = QMessageBox::question(window_, Title(), "Save changes?",
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // QueryClose relies on these values: 1 saves, 0 leaves without saving, -1 stays. Escape
        // counts as Cancel and gives -1.
        return answer == QMessageBox::Yes ? 1 : answer == QMessageBox::No ? 0 : -1;
    }
    bool AskDiscardAndReload() override {
        return QMessageBox::question(window_, Title(), "Discard all changes and reload briefing?",
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }

private:
    // A template so that the vertical and the horizontal layout, and lambdas of different types,
    // go through one function. The connection ends when the button is deleted.
    template <class Layout, class F>
    QPushButton* Button(Layout* layout, const char* id, const char* text, F action) {
        auto* b = new QPushButton(text);
        b->setObjectName(id);
        layout->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, action);
        return b;
    }
    // The fallback serves a dialog shown without a game object.
    static QString Title() { return QString::fromLatin1(TheGame ? TheGame->Title : "zerith"); }
    // Beside the game window, inside the desktop's work area.
    void Place() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect work = screen->availableGeometry();
        // QRect's right and bottom name the last pixel inside, hence the 1: an area 1920 wide from
        // 0 has right() 1919 and becomes 0 to 1920.
        const GRect area{work.left(), work.top(), work.right() + 1, work.bottom() + 1};
        const int w = window_->width(), h = window_->height();
        const GRect game = GameWindowRect();
        // The size goes in as a rectangle at the origin; of the result just the corner is used, so
        // the window keeps its size.
        const GRect placed = PlaceBesideGame({0, 0, w, h}, game, area);
        window_->move(placed.left, placed.top);
    }

    GIBriefEditor* editor_;
    BriefEditorWidget* window_ = nullptr;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* properties_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* date_ = nullptr;
    // True while SetItems rebuilds the list.
    bool filling_ = false;
};

BriefEditorDialog* MakeQtDialog(GIBriefEditor* editor) {
    // On null, OnActivated logs it and the editor runs without a dialog.
    if (!EnsureQtWidgets()) return nullptr;
    return new QtBriefEditorDialog(editor);
}

GInterface* MakeBriefEditorMode() { return new GIBriefEditor; }

}  // namespace

// Has to run before the editor mode is activated, since OnActivated reads the dialog maker at that
// moment.
void RegisterBriefingEditor() {
    GIBriefEditor::SetDialogMaker(MakeQtDialog);
    SetBriefEditorModeMaker(MakeBriefEditorMode);
}
