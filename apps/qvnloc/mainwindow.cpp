// The main window of QvnLoc (see mainwindow.h).
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "codepage.h"
#include "platform/paths.h"
#include "qtext.h"
#include "sheet.h"
#include "windows.h"

namespace {

// Stored under kTypeRole in each tree node. It tells which class the address under kObjectRole
// points to, so it must be checked before Object<T> is used.
enum NodeType { kNodeFolder = 0, kNodeFile = 1, kNodeItem = 2 };
constexpr int kObjectRole = Qt::UserRole;
constexpr int kTypeRole = Qt::UserRole + 1;

// Tab caption and object name of each view. The index is the page number that also selects trees_
// and filters_ and is compared with literals such as 3 and 4, so the order must not change.
const char* const kPages[5][2] = {{"All", "tvFiles"},
                                  {"Unfilled", "tvUnfilled"},
                                  {"Unfinalized", "tvUnfinalized"},
                                  {"Undubbed", "tvUndubbed"},
                                  {"Search results", "tvSearch"}};

// The numbers are those of TranslationState, from 0 for an empty or unfinished source to 4 for all
// final. Case 4 falls under the default.
QColor StateColor(int state) {
    switch (state) {
        case 0: return QColor(255, 128, 0);
        case 1: return QColor(255, 0, 0);
        case 2: return QColor(128, 0, 128);
        case 3: return QColor(0, 0, 0);
        default: return QColor(0, 128, 0);
    }
}

// The node-type and state marks shown before a node's text (the pictures
// of the node types and states are ours to choose).
const char* const kTypeMarks[] = {"T", "D", "S", "F", "+", "C"};
// Indexed by the icon number that RefreshStateIcons stores: 0 plain, 1 changed, 2 read-only.
const char* const kStateMarks[] = {"", "*", "RO"};

template <class T>
T* Object(QTreeWidgetItem* n) {
    // The node holds a bare address and owns nothing. The cast is unchecked: T must fit the node's
    // type role, and the node must be gone or unused once its object is destroyed.
    return reinterpret_cast<T*>(n->data(0, kObjectRole).value<quintptr>());
}

void SetObject(QTreeWidgetItem* n, NodeType type, const void* object) {
    n->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    n->setData(0, kTypeRole, static_cast<int>(type));
}

// False for a subtitle's "clear" line, which has a type but no object. Walks over the trees test
// this before they call Object<T>.
bool HasObject(QTreeWidgetItem* n) { return n->data(0, kObjectRole).value<quintptr>() != 0; }

// Text from an edit control into the language's code page: paragraph
// breaks become single carriage returns, blanks and control characters at
// both ends go.
std::string FromEditor(const QPlainTextEdit* e, int language, bool* lossless) {
    std::string bytes;
    *lossless = Utf8ToCodePage(S(e->toPlainText().replace('\n', '\r')), LanguageCodePage(language), &bytes);
    // The unsigned cast keeps bytes from 0x80 up, accented letters for example, from comparing as
    // negative and being trimmed. Double-byte characters are not cut either, as their second byte
    // is 0x40 or higher. Thus " Hi\r" becomes "Hi".
    size_t a = 0, b = bytes.size();
    while (a < b && static_cast<unsigned char>(bytes[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(bytes[b - 1]) <= ' ') --b;
    return bytes.substr(a, b - a);
}

void ToEditor(QPlainTextEdit* e, const std::string& bytes, int language) {
    QString text = Q(CodePageToUtf8(bytes, LanguageCodePage(language)));
    // The pair must be replaced first: with the single '\r' handled before it, "a\r\nb" would show
    // an empty line between a and b.
    text.replace("\r\n", "\n").replace('\r', '\n');
    e->setPlainText(text);
}
}  // namespace

MainWindow::MainWindow(std::string gameFolder) : gameFolder_(std::move(gameFolder)) {
    setObjectName("frmMain");
    setWindowTitle("Quarn Localizer");
    resize(974, 751);
    setMinimumSize(900, 400);

    // Actions, in toolbar order.
    auto action = [this](const char* name, const char* text, const char* hint, QKeySequence key, bool enabled) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (!key.isEmpty()) a->setShortcut(key);
        a->setEnabled(enabled);
        // Registers the action with the window itself. The event filter looks through actions(),
        // and Word count, which is not on the toolbar, gets its shortcut only through this.
        addAction(a);
        return a;
    };
    actOpen_ = action("actOpen", "&Open", "Open a database", QKeySequence("Ctrl+O"), true);
    actMerge_ = action("actMerge", "&Import", "Merge another database into the current one", QKeySequence("Ctrl+M"), false);
    actSave_ = action("actSave", "&Save", "Save changed items of the database", QKeySequence("Ctrl+S"), false);
    actDelete_ = action("actDelete", "Delete", "Delete an item", QKeySequence("Shift+Del"), false);
    actSelLang_ = action("actSelLang", "&Languages", "Select source and target languages", QKeySequence("Ctrl+L"), true);
    actSearch_ = action("actSearch", "Sea&rch", "Search for specific items", QKeySequence("Ctrl+R"), false);
    // Ctrl+S belongs to Save.
    actSheet_ = action("actSheet", "Sh&eet", "Make a spreadsheet for dubbing", QKeySequence(), false);
    actAllToExcel_ = action("actAllToExcel", "View->Sheet", "", QKeySequence(), true);
    actWordCount_ = action("actWordCount", "Word count", "", QKeySequence("Ctrl+W"), true);
    connect(actOpen_, &QAction::triggered, this, [this] { ActOpen(); });
    connect(actMerge_, &QAction::triggered, this, [this] { ActMerge(); });
    connect(actSave_, &QAction::triggered, this, [this] { ActSave(); });
    connect(actDelete_, &QAction::triggered, this, [this] { ActDelete(); });
    connect(actSelLang_, &QAction::triggered, this, [this] { ActSelectLanguages(); });
    connect(actSearch_, &QAction::triggered, this, [this] { ActSearch(); });
    connect(actSheet_, &QAction::triggered, this, [this] { ActSheet(true); });
    connect(actAllToExcel_, &QAction::triggered, this, [this] { ActSheet(false); });
    connect(actWordCount_, &QAction::triggered, this, [this] { ActWordCount(); });

    QToolBar* bar = addToolBar("Commands");
    bar->setObjectName("ToolBar1");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(actOpen_);
    bar->addAction(actMerge_);
    bar->addAction(actSave_);
    bar->addSeparator();
    bar->addAction(actDelete_);
    bar->addSeparator();
    bar->addAction(actSelLang_);
    bar->addSeparator();
    bar->addAction(actSearch_);
    bar->addAction(actSheet_);
    bar->addAction(actAllToExcel_);
    bar->addSeparator();
    bar->addWidget(new QLabel(" Go to: ", bar));
    goTo_ = new QLineEdit(bar);
    goTo_->setObjectName("edGoTo");
    goTo_->setToolTip("Type an item's key (\"txt$id\", \"dlg$name\" ...) to select it");
    goTo_->setMaximumWidth(220);
    bar->addWidget(goTo_);
    // textEdited fires on the user's typing only. GoTo runs at every keystroke and does nothing
    // until the key is complete.
    connect(goTo_, &QLineEdit::textEdited, this, [this](const QString& t) { GoTo(t); });

    // Left: the five views and the language overview.
    auto* left = new QWidget(this);
    left->setMinimumWidth(300);
    pcViews_ = new QTabWidget(left);
    pcViews_->setObjectName("pcViews");
    for (int p = 0; p < 5; ++p) {
        auto* page = new QWidget(pcViews_);
        auto* tools = new QToolBar(page);
        // A copy for the lambda: the loop variable is gone by the time the button is pressed.
        const int pageIndex = p;
        tools->addAction("Folders", this, [this] { ExpandView(0); })->setToolTip("Folders");
        tools->addAction("Files", this, [this] { ExpandView(1); })->setToolTip("Files");
        tools->addAction("Items", this, [this] { ExpandView(2); })->setToolTip("Items");
        if (p > 0) {
            tools->addSeparator();
            auto* update = tools->addAction("Update", this, [this, pageIndex] {
                // BuildView blocks the tree's signals, so nobody would hear that the current node
                // has vanished. Clearing first keeps the editors from showing an item that the
                // rebuilt view may no longer contain.
                ClearSelection();
                BuildView(pageIndex);
                if (pageIndex == 4) trees_[4]->expandAll();
            });
            update->setObjectName(QString("btnUpdate%1").arg(p));
        }
        trees_[p] = new QTreeWidget(page);
        trees_[p]->setObjectName(kPages[p][1]);
        trees_[p]->setHeaderHidden(true);
        trees_[p]->setIndentation(19);
        trees_[p]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto* v = new QVBoxLayout(page);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(tools);
        v->addWidget(trees_[p]);
        pcViews_->addTab(page, kPages[p][0]);
        // Only nodes with an item behind them reach the editors; folders, files and "clear" lines
        // show "Nothing selected".
        connect(trees_[p], &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n) {
            ShowItem(n && HasObject(n) && n->data(0, kTypeRole).toInt() == kNodeItem ? Object<CLocText>(n) : nullptr);
        });
    }
    // Connected only after all pages have been added, because adding the first tab already changes
    // the current index. The handler runs ClearSelection and thus ShowItem, which needs the
    // editors and lvInfo_ that are built further down.
    connect(pcViews_, &QTabWidget::currentChanged, this, [this](int page) {
        ClearSelection();
        actSheet_->setEnabled(page == 3 || page == 4);
        actAllToExcel_->setEnabled(true);
    });
    auto* info = new QLabel("INFO", left);
    info->setStyleSheet("background: navy; color: white; font-weight: bold");
    lvInfo_ = new QTreeWidget(left);
    lvInfo_->setObjectName("lvInfo");
    lvInfo_->setRootIsDecorated(false);
    lvInfo_->setHeaderLabels({"Language", "Filled", "Final", "Dubbed"});
    lvInfo_->setColumnWidth(0, 120);
    auto* lv = new QVBoxLayout(left);
    lv->addWidget(pcViews_, 1);
    lv->addWidget(info);
    lv->addWidget(lvInfo_);

    // Right: the item header and the two editing sides.
    auto* work = new QWidget(this);
    pnlItemID_ = new QLabel("Selected items Identifier", work);
    pnlItemID_->setObjectName("pnlItemID");
    pnlItemID_->setStyleSheet("background: rgb(249, 221, 164); padding: 4px");
    auto* sides = new QHBoxLayout;
    sides->addWidget(BuildSide(src_, "Src", "SOURCE"), 1);
    sides->addWidget(BuildSide(trg_, "Trg", "TARGET"), 1);
    auto* wv = new QVBoxLayout(work);
    wv->addWidget(pnlItemID_);
    wv->addLayout(sides, 1);

    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(work);
    split->setStretchFactor(1, 1);
    setCentralWidget(split);

    for (int i = 0; i < 3; ++i) {
        status_[i] = new QLabel(this);
        status_[i]->setObjectName(QString("SB%1").arg(i));
        status_[i]->setMinimumWidth(i < 2 ? 150 : 50);
        statusBar()->addWidget(status_[i]);
    }

    load_ = new LoadDialog(this, gameFolder_);
    // The trees hold plain addresses of the database's objects, so the load dialog is given a way
    // to empty them.
    load_->clearViews = [this] { ClearViews(); };
    save_ = new SaveDialog(this);
    lang_ = new LangDialog(this);
    search_ = new SearchDialog(this);

    filters_[1].states = 3;
    filters_[2].states = 15;
    filters_[3].undubbed = true;
    // A placeholder until the first search. ActSearch compares with the same literal and empties
    // it before the dialog opens, so both places must change together.
    filters_[4].file = "$$$$$";
    // Fires the currentChanged handler, so all trees, both editing sides and the actions must
    // exist by now.
    pcViews_->setCurrentIndex(1);
    qApp->installEventFilter(this);
    // Calls SetLanguages, which writes to the titles and status labels and rebuilds the views.
    // With no database loaded yet the trees simply stay empty.
    LoadSettings();
    ShowItem(nullptr);
    // The open dialog must wait until main has shown the window and started the event loop; called
    // directly, it would come up inside the constructor.
    QTimer::singleShot(100, this, [this] { ActOpen(); });
}

// Stops the application's events from reaching this object while its members and child widgets are
// being torn down.
MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

// Builds one editing side; it is called once for src_ and once for trg_. The Side struct must
// outlive the widgets' connections, which hold a pointer to it.
QWidget* MainWindow::BuildSide(Side& side, const char* prefix, const char* title) {
    // Puts the prefix in the middle: "re", "Src" and "Com" give "reSrcCom", while "cb", "Trg" and
    // "Fin" give "cbTrgFin".
    auto name = [prefix](const char* a, const char* b = "") { return QString("%1%2%3").arg(a, prefix, b); };
    side.panel = new QWidget(this);
    side.panel->setObjectName(name("pnl"));
    side.title = new QLabel(title, side.panel);
    side.title->setObjectName(name("lbl"));
    side.title->setStyleSheet("background: navy; color: white; font-weight: bold; padding: 2px");
    side.text = new QPlainTextEdit(side.panel);
    side.text->setObjectName(name("re"));
    side.comment = new QPlainTextEdit(side.panel);
    side.comment->setObjectName(name("re", "Com"));
    side.comment->setFixedHeight(133);
    side.final = new QCheckBox("Lectured", side.panel);
    side.final->setObjectName(name("cb", "Fin"));
    side.ok = new QPushButton("OK", side.panel);
    side.ok->setObjectName(name("btn", "OK"));
    side.cancel = new QPushButton("Cancel", side.panel);
    side.cancel->setObjectName(name("btn", "Cancel"));
    auto* comments = new QLabel("comments", side.panel);
    comments->setStyleSheet("background: navy; color: white; font-weight: bold; padding: 2px");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(side.final);
    bottom->addStretch();
    bottom->addWidget(side.ok);
    bottom->addWidget(side.cancel);
    auto* v = new QVBoxLayout(side.panel);
    v->addWidget(side.title);
    v->addWidget(side.text, 1);
    v->addWidget(comments);
    v->addWidget(side.comment);
    v->addLayout(bottom);
    Side* s = &side;
    // textChanged also fires when the program fills the editors, which is why SideEdited checks
    // showing_. The box uses clicked, which setChecked does not emit.
    connect(side.text, &QPlainTextEdit::textChanged, this, [this, s] { SideEdited(*s); });
    connect(side.comment, &QPlainTextEdit::textChanged, this, [this, s] { SideEdited(*s); });
    connect(side.final, &QCheckBox::clicked, this, [this, s] { SideEdited(*s); });
    connect(side.ok, &QPushButton::clicked, this, [this, s] { Store(*s); });
    connect(side.cancel, &QPushButton::clicked, this, [this, s] { Revert(*s); });
    return side.panel;
}

// ------------------------------------------------------------------ settings, languages

void MainWindow::LoadSettings() {
    int s = 0, t = 1;
    std::string bytes;
    // A missing file is the normal first start and goes without a message; only a file that exists
    // but cannot be decoded is reported.
    if (ReadWholeFile(QvnLocUserFolder() + "qvnloc.cfg", &bytes) && !DecodeLanguages(bytes, &s, &t))
        std::fprintf(stderr, "QvnLoc: qvnloc.cfg is damaged; English and German are taken\n");
    SetLanguages(s, t);
}

void MainWindow::SaveSettings() {
    const std::string folder = QvnLocUserFolder();
    MakeFolders(folder.c_str());
    // A failure is only reported on stderr: the chosen languages still hold for this session.
    if (!WriteFileReplacing(folder + "qvnloc.cfg", EncodeLanguages(src_.language, trg_.language)))
        std::fprintf(stderr, "QvnLoc: cannot write %sqvnloc.cfg\n", folder.c_str());
}

// States and filters depend on the language pair, so every view is built anew. That also clears
// the selection, and the editors go back to empty.
void MainWindow::SetLanguages(int source, int target) {
    src_.language = source;
    trg_.language = target;
    src_.title->setText(QString("SOURCE: %1").arg(LanguageName(source)));
    trg_.title->setText(QString("TARGET: %1").arg(LanguageName(target)));
    status_[0]->setText(QString("Source: %1").arg(LanguageName(source)));
    status_[1]->setText(QString("Target: %1").arg(LanguageName(target)));
    RebuildViews();
}

// ------------------------------------------------------------------ views

void MainWindow::ClearSelection() {
    for (QTreeWidget* t : trees_) {
        // Without the blocker each tree's currentItemChanged would call ShowItem; it is called
        // once at the end instead.
        const QSignalBlocker block(t);
        t->setCurrentItem(nullptr);
        t->clearSelection();
    }
    ShowItem(nullptr);
}

// Empties the trees without touching the database. The selection goes first, so selected_ does not
// keep pointing to an item that may be about to disappear.
void MainWindow::ClearViews() {
    ClearSelection();
    for (int p = 0; p < 5; ++p) {
        trees_[p]->clear();
        Publish(p);
    }
}

void MainWindow::UpdateSave() { actSave_->setEnabled(db_.root && db_.root->IsChanged()); }

void MainWindow::RebuildViews() {
    ClearSelection();
    for (int p = 0; p < 5; ++p) BuildView(p);
    trees_[4]->expandAll();
    UpdateSave();
}

// Adds the nodes first and prunes on the way back: a file node without a matching item is deleted,
// then a folder node left without children. A folder with one match three levels down therefore
// keeps its whole chain of parents. A null parent makes the folder a top-level node.
void MainWindow::AddFolder(QTreeWidgetItem* parent, QTreeWidget* tree, const CLocDir& dir, const CSearchOptions& f) {
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    node->setText(0, Q(dir.Name()));
    SetObject(node, kNodeFolder, &dir);
    for (const auto& d : dir.dirs) AddFolder(node, tree, *d, f);
    const int s = src_.language, t = trg_.language;
    for (const auto& file : dir.files) {
        auto* fn = new QTreeWidgetItem(node);
        fn->setText(0, Q(file->Name()));
        SetObject(fn, kNodeFile, file.get());
        for (const auto& x : file->texts) {
            if (!x->Matches(f, s, t)) continue;
            auto* n = new QTreeWidgetItem(fn);
            if (x->Kind() == ItemKind::Subtitle) {
                n->setText(0, Q(x->subtitleTime + (x->clear ? " - clear" : "")));
                // A clear line has nothing to edit.
                if (!x->clear) SetObject(n, kNodeItem, x.get());
                // Set for "clear" lines too. With a type but no object they appear in the tree,
                // yet cannot be edited, counted or exported.
                n->setData(0, kTypeRole, static_cast<int>(kNodeItem));
            } else {
                n->setText(0, Q(x->id));
                SetObject(n, kNodeItem, x.get());
            }
        }
        for (const auto& d : file->dialogs) {
            if (!d->Matches(f, s, t)) continue;
            std::string label = d->id;
            if (!d->npc.empty()) label += " / " + d->npc;
            if (!d->expireEvent.empty()) label += " / " + d->expireEvent;
            auto* n = new QTreeWidgetItem(fn);
            n->setText(0, Q(label));
            SetObject(n, kNodeItem, d.get());
            // Choices are listed without a test of their own whenever their dialog matches. The
            // undubbed view leaves them out and shows the dialog line alone.
            if (!f.undubbed) {
                for (const auto& c : d->choices) {
                    auto* cn = new QTreeWidgetItem(n);
                    cn->setText(0, Q(c->id));
                    SetObject(cn, kNodeItem, c.get());
                }
                n->setExpanded(true);
            }
        }
        if (fn->childCount() == 0) delete fn;
    }
    // Deleting a QTreeWidgetItem also takes it out of its parent or tree, so the caller sees the
    // smaller child count in its own check.
    if (node->childCount() == 0) delete node;
}

void MainWindow::BuildView(int page) {
    QTreeWidget* tree = trees_[page];
    // Holds back repainting while possibly thousands of nodes are made; it must be switched on
    // again below. The signal blocker ends with the inner block, before the icons are set.
    tree->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(tree);
        tree->clear();
        // Files lying directly in the root are not shown.
        if (db_.root)
            for (const auto& d : db_.root->dirs) AddFolder(nullptr, tree, *d, filters_[page]);
    }
    tree->setUpdatesEnabled(true);
    RefreshStateIcons(page);
}

// Works out state, mark and colour of every node from the model and leaves the tree's structure
// alone. State and icon are stored under UserRole + 2 and + 3, where Publish at the end reads
// them.
void MainWindow::RefreshStateIcons(int page) {
    const int s = src_.language, t = trg_.language;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        // Type is an index into kTypeMarks: 0 to 2 for text, dialog and subtitle, 3 for a file, 4
        // for a folder and 5 for a choice. State stays -1 for a node without an object.
        int state = -1, icon = 0, type = 0;
        if (HasObject(n)) {
            switch (n->data(0, kTypeRole).toInt()) {
                case kNodeFolder: {
                    const auto* d = Object<CLocDir>(n);
                    state = d->State(s, t);
                    icon = d->IsChanged() ? 1 : 0;
                    type = 4;
                    break;
                }
                case kNodeFile: {
                    const auto* f = Object<CLocFile>(n);
                    state = f->State(s, t);
                    // Read-only wins over changed, so a changed item in a read-only file shows
                    // "RO" and not "*".
                    icon = f->readOnly ? 2 : f->IsChanged() ? 1 : 0;
                    type = 3;
                    break;
                }
                default: {
                    const auto* x = Object<CLocText>(n);
                    state = x->State(s, t);
                    icon = x->file->readOnly ? 2 : x->IsChanged() ? 1 : 0;
                    const ItemKind k = x->Kind();
                    type = k == ItemKind::Text ? 0 : k == ItemKind::Dialog ? 1 : k == ItemKind::Subtitle ? 2 : 5;
                }
            }
            // The search results keep the default text colour; the other views colour each node by
            // its state.
            n->setForeground(0, page == 4 ? QBrush() : QBrush(StateColor(state)));
        } else {
            type = 2;
        }
        n->setToolTip(0, QString("[%1] %2").arg(kTypeMarks[type], kStateMarks[icon]));
        n->setData(0, Qt::UserRole + 2, state);
        n->setData(0, Qt::UserRole + 3, icon);
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i));
    };
    for (int i = 0; i < trees_[page]->topLevelItemCount(); ++i) walk(trees_[page]->topLevelItem(i));
    Publish(page);
}

// Each tree publishes its nodes as its "state" ('>' per level, the state
// number and a '*' for changed or "RO" for read-only after '#'), for the
// input-script dump of the whole-program tests.
void MainWindow::Publish(int page) {
    QStringList nodes;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
        QString line = QString(depth, '>') + n->text(0);
        const int state = n->data(0, Qt::UserRole + 2).toInt();
        // A changed folder "ui" in state 3 with an unchanged file "a.ini" gives "ui#3*|>a.ini#3".
        // Nodes without an object get no '#' part.
        if (HasObject(n)) line += QString("#%1%2").arg(state).arg(kStateMarks[n->data(0, Qt::UserRole + 3).toInt()]);
        nodes << line;
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < trees_[page]->topLevelItemCount(); ++i) walk(trees_[page]->topLevelItem(i), 0);
    trees_[page]->setProperty("state", nodes.join('|'));
}

// Renews marks and colours in place, so selection and expansion stay. An item that no longer fits
// a view's filter remains listed there until that view is rebuilt.
void MainWindow::RefreshStates() {
    for (int p = 0; p < 5; ++p) RefreshStateIcons(p);
    UpdateSave();
}

QTreeWidget* MainWindow::ActiveTree() const { return trees_[pcViews_->currentIndex()]; }

// 0 closes down to the top folders, 1 opens the folders so that the files are seen, 2 opens
// everything. Dialogs are marked open in each case, so their choices show as soon as the file is
// opened.
void MainWindow::ExpandView(int how) {
    QTreeWidget* tree = ActiveTree();
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        const int type = n->data(0, kTypeRole).toInt();
        const bool dialog = type == kNodeItem && HasObject(n) && Object<CLocText>(n)->Kind() == ItemKind::Dialog;
        if (how == 0) n->setExpanded(dialog);
        else if (how == 1) n->setExpanded(type == kNodeFolder || dialog);
        else n->setExpanded(true);
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i));
}

void MainWindow::GoTo(const QString& key) {
    // The index ignores A-Z case. It covers the whole database, while the loop below searches only
    // the active view: an item filtered out there is found but not selected.
    auto* item = static_cast<CLocText*>(db_.items.Find(S(key.trimmed())));
    if (!item) return;
    QTreeWidget* tree = ActiveTree();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (HasObject(*it) && (*it)->data(0, kTypeRole).toInt() == kNodeItem && Object<CLocText>(*it) == item) {
            // Fires currentItemChanged and so ShowItem, which fills the editors; the focus and
            // selectAll below rely on the text being there already.
            tree->setCurrentItem(*it);
            tree->scrollToItem(*it);
            // Ready to type the translation.
            activateWindow();
            trg_.text->setFocus();
            trg_.text->selectAll();
            return;
        }
    }
}

// ------------------------------------------------------------------ editing

void MainWindow::ShowItem(CLocText* item) {
    selected_ = item;
    // Filling the editors emits textChanged. While this is set SideEdited ignores it; otherwise OK
    // and Cancel would light up for every item shown. Both ways out of the method must reset it.
    showing_ = true;
    lvInfo_->clear();
    if (!item) {
        actDelete_->setEnabled(false);
        for (Side* s : {&src_, &trg_}) {
            s->panel->setEnabled(false);
            s->text->clear();
            s->comment->clear();
            s->text->setReadOnly(true);
            s->comment->setReadOnly(true);
            s->final->setChecked(false);
            s->final->setEnabled(false);
            s->ok->setEnabled(false);
            s->cancel->setEnabled(false);
        }
        pnlItemID_->setText("Nothing selected");
        showing_ = false;
        return;
    }
    const bool ro = item->file->readOnly;
    actDelete_->setEnabled(!ro);
    for (Side* s : {&src_, &trg_}) {
        const LanguageEntry& e = item->lang[s->language];
        s->panel->setEnabled(true);
        ToEditor(s->text, e.text, s->language);
        ToEditor(s->comment, e.comment, s->language);
        s->text->setReadOnly(ro);
        s->comment->setReadOnly(ro);
        s->final->setChecked(e.flags & 1);
        s->final->setEnabled(!ro);
        s->ok->setEnabled(false);
        s->cancel->setEnabled(false);
    }
    const std::string state = StateText(item->State(src_.language, trg_.language));
    std::string header;
    if (item->Kind() == ItemKind::Subtitle) header = item->subtitleTime + " - " + state + " [in " + item->file->path + "]";
    else if (item->Kind() == ItemKind::Choice)
        header = "choice " + item->id + " of " + item->dialog->id + " - " + state + " [in " + item->file->path + "]";
    else header = item->id + " - " + state + " [in " + item->file->path + "]";
    pnlItemID_->setText(Q(header));
    // The editors publish what they show for the input-script dump.
    for (Side* s : {&src_, &trg_}) s->text->setProperty("state", s->text->toPlainText());
    for (int l = 0; l < kLanguageCount; ++l) {
        auto* row = new QTreeWidgetItem(lvInfo_);
        row->setText(0, LanguageName(l));
        row->setText(1, item->lang[l].text.empty() ? "No" : "Yes");
        row->setText(2, (item->lang[l].flags & 1) ? "Yes" : "No");
        // The column stays blank for items without an NPC, since there is no speech to look for;
        // "No" means that the file for that language was not found.
        if (item->HasNpc()) row->setText(3, item->IsDubbed(l) ? "Yes" : "No");
    }
    showing_ = false;
}

// An edit lives only in the controls until OK is pressed; the item is not touched here.
void MainWindow::SideEdited(Side& side) {
    if (showing_ || !selected_) return;
    side.ok->setEnabled(true);
    side.cancel->setEnabled(true);
}

// Converts and checks everything before the item is touched, so a refusal or a Cancel leaves both
// the old entry and the typed text as they were. Only the side whose OK was pressed is written to
// the item.
void MainWindow::Store(Side& side) {
    if (!selected_) return;
    bool textOk = true, commentOk = true;
    const std::string text = FromEditor(side.text, side.language, &textOk);
    const std::string comment = FromEditor(side.comment, side.language, &commentOk);
    // The file format has no escape for a double quote: such an edit cannot
    // be stored and stays pending.
    if (text.find('"') != std::string::npos || comment.find('"') != std::string::npos) {
        QvnLocBox(this, "QvnLoc",
                  "The text files cannot hold a double quote (\"). Replace it (for instance with '' or a typographic "
                  "quote) and press OK again.",
                  QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    if (!textOk || !commentOk) {
        if (QvnLocBox(this, "QvnLoc",
                      QString("Some characters have no form in the code page of %1 and are stored as '?'. Store "
                              "anyway?")
                          .arg(LanguageName(side.language)),
                      QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
    }
    // A language without text is not written at all, so its comment and
    // mark would be lost at the next save.
    if (text.empty() && (!comment.empty() || side.final->isChecked()))
        QvnLocBox(this, "QvnLoc",
                  "The text is empty: its comment and its \"Lectured\" mark are not saved to the file.",
                  QMessageBox::Warning, QMessageBox::Ok);
    LanguageEntry& e = selected_->lang[side.language];
    // The item's own mark; through it the file and its folders count as changed and Save becomes
    // available.
    selected_->changed = true;
    e.text = text;
    e.comment = comment;
    // Only bit 0, the "Lectured" mark, is replaced. The other bits come from the file and must
    // survive: 0x80000000 with the box ticked becomes 0x80000001.
    e.flags = (e.flags & ~1u) | (side.final->isChecked() ? 1u : 0u);
    e.stamp = StampNow();
    RefreshStates();
    side.ok->setEnabled(false);
    side.cancel->setEnabled(false);
    // Loads the stored bytes back into the editors, so trimmed blanks and characters replaced by
    // '?' become visible at once, and the header shows the new state.
    ShowItem(selected_);
}

// Puts back the stored values of this side only. showing_ is set for the time of the refill, so
// the buttons are not switched on by it.
void MainWindow::Revert(Side& side) {
    if (!selected_) return;
    showing_ = true;
    const LanguageEntry& e = selected_->lang[side.language];
    ToEditor(side.text, e.text, side.language);
    ToEditor(side.comment, e.comment, side.language);
    side.final->setChecked(e.flags & 1);
    showing_ = false;
    side.ok->setEnabled(false);
    side.cancel->setEnabled(false);
}

// ------------------------------------------------------------------ commands

bool MainWindow::AskSave(const char* caption, const char* question) {
    // True means that the caller may go on. With no database or no changes nobody is asked;
    // otherwise only Cancel stops the caller, while No goes on without saving.
    if (!db_.root || !db_.root->IsChanged()) return true;
    const int answer = QvnLocBox(this, caption, question, QMessageBox::Question,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) ActSave();
    return true;
}

void MainWindow::ActOpen() {
    if (!AskSave("Open", "Save changed items?")) return;
    if (load_->OpenDatabase(&db_) == QDialog::Accepted && db_.root) {
        dbName_ = load_->DatabaseName();
        setWindowTitle(Q("Quarn Localizer - " + dbName_));
        status_[2]->setText(Q("Database: " + dbName_));
        RebuildViews();
        actMerge_->setEnabled(true);
        actSearch_->setEnabled(true);
    } else {
        // The dialog may have emptied the trees or the database by now, so they are built again
        // from whatever db_ holds, which may be nothing. Title and status keep the last name.
        RebuildViews();
    }
}

void MainWindow::ActMerge() {
    if (!db_.root || !AskSave("Merge", "Save changed items before merging?")) return;
    // The views point into the database the merge changes.
    ClearSelection();
    if (load_->MergeDatabase(&db_) == QDialog::Accepted) RebuildViews();
}

void MainWindow::ActSave() {
    save_->SaveDatabase(&db_);
    // Takes the '*' off whatever was written. Save stays enabled if a file failed, as its items
    // are still marked as changed.
    RefreshStates();
}

void MainWindow::ActDelete() {
    // A copy is needed because ClearSelection below sets selected_ to null.
    CLocText* item = selected_;
    if (!item || item->file->readOnly) return;
    if (QvnLocBox(this, "Delete", Q("Delete " + item->Label() + "?"), QMessageBox::Question,
                  QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    ClearSelection();
    for (QTreeWidget* tree : trees_)
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (HasObject(*it) && (*it)->data(0, kTypeRole).toInt() == kNodeItem && Object<CLocText>(*it) == item) {
                const QSignalBlocker block(tree);
                // Removes the node from every view before the database lets go of the item.
                // Deleting a dialog's node takes its choices' nodes along. An item occurs at most
                // once in a tree, so the walk ends here, and the iterator is not used after its
                // node is gone.
                delete *it;
                break;
            }
    db_.DeleteItem(item);
    RefreshStates();
}

void MainWindow::ActSelectLanguages() {
    int s = src_.language, t = trg_.language;
    // The dialog works on copies, so a cancelled choice changes neither the views nor the settings
    // file.
    if (!lang_->SelectLanguages(&s, &t)) return;
    SetLanguages(s, t);
    SaveSettings();
}

void MainWindow::ActSearch() {
    if (filters_[4].file == "$$$$$") filters_[4].file.clear();
    if (!search_->Execute(&db_, &filters_[4])) return;
    // Needed when the search page is already in front: setCurrentIndex then emits nothing, and its
    // handler would not clear the selection.
    ClearSelection();
    pcViews_->setCurrentIndex(4);
    BuildView(4);
    trees_[4]->expandAll();
    actSheet_->setEnabled(true);
    actAllToExcel_->setEnabled(true);
}

// True writes the dubbing sheet of dialogs for the target language, false all texts with source
// and target. Both take what the active tree contains, so the view's filter decides what is
// exported.
void MainWindow::ActSheet(bool dialogs) {
    const QString question = dialogs ? "This will create a spreadsheet containing all the dialogs of the current "
                                       "view. Continue?"
                                     : "This will create a spreadsheet containing all the texts of the current view. "
                                       "Continue?";
    if (QvnLocBox(this, dialogs ? "Sheet" : "View->Sheet", question, QMessageBox::Question,
                  QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    std::vector<SheetNode> nodes;
    // The list follows the tree's order: a file entry with a null item, then the items of that
    // file. Folders and "clear" lines are left out.
    for (QTreeWidgetItemIterator it(ActiveTree()); *it; ++it) {
        if (!HasObject(*it)) continue;
        const int type = (*it)->data(0, kTypeRole).toInt();
        if (type == kNodeFile) nodes.push_back({Object<CLocFile>(*it), nullptr});
        else if (type == kNodeItem) nodes.push_back({Object<CLocText>(*it)->file, Object<CLocText>(*it)});
    }
    const std::string folder = QvnLocUserFolder();
    MakeFolders(folder.c_str());
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Local time to the second in the name keeps successive exports from replacing one another and
    // makes the names sort by age.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string path = folder + (dialogs ? "dubbing-" : "texts-") + stamp + ".xlsx";
    std::string error;
    const bool ok = dialogs ? ExportDialogSheet(nodes, trg_.language, path, &error)
                            : ExportTextSheet(nodes, src_.language, trg_.language, path, &error);
    if (!ok) {
        QvnLocBox(this, "QvnLoc", Q(error), QMessageBox::Critical, QMessageBox::Ok);
        return;
    }
    std::fprintf(stderr, "QvnLoc: wrote %s\n", path.c_str());
    statusBar()->showMessage(Q("Wrote " + path), 10000);
    // The finished sheet is opened unless the variable is set to something that does not begin
    // with '0'. Unset, empty and "0" all open it.
    const char* headless = std::getenv("QUARN_HEADLESS");
    if (!(headless && *headless && *headless != '0')) QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}

// Counts over the active view only, so the filter applies. Choices are nodes of their own and are
// counted once each, not again with their dialog.
void MainWindow::ActWordCount() {
    long words = 0;
    for (QTreeWidgetItemIterator it(ActiveTree()); *it; ++it) {
        if (!HasObject(*it) || (*it)->data(0, kTypeRole).toInt() != kNodeItem) continue;
        const CLocText* x = Object<CLocText>(*it);
        // Language 0 is counted; where it is empty, language 2 stands in, so the item is not lost
        // from the total.
        words += CountWords(x->lang[0].text.empty() ? x->lang[2].text : x->lang[0].text);
    }
    QvnLocBox(this, "QvnLoc", QString("Word Count: %1").arg(words), QMessageBox::Information, QMessageBox::Ok);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (!AskSave("Quit", "Save changed items?")) e->ignore();
    else e->accept();
}

// Shortcuts typed while the main window is the active one also reach the
// actions when the key arrives as a plain key event (as the input script
// sends them).
bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    // The filter sits on the application and sees the events of every object. Keys are left alone
    // while a modal dialog is open, or if they go to a widget of another window.
    if (e->type() == QEvent::KeyPress && !QApplication::activeModalWidget()) {
        auto* k = static_cast<QKeyEvent*>(e);
        auto* w = qobject_cast<QWidget*>(watched);
        if (k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier) && w && w->window() == this) {
            // Key and modifiers together, to compare with "Ctrl+S" or "Shift+Del". A capital
            // letter also comes with Shift, but it matches no action and goes on to the editor.
            const QKeySequence typed(k->keyCombination());
            for (QAction* a : actions())
                if (!a->shortcut().isEmpty() && a->shortcut() == typed) {
                    // The key is consumed even when the action is disabled. Otherwise Shift+Del
                    // with Delete switched off would reach the focused editor and cut text there.
                    if (a->isEnabled()) a->trigger();
                    return true;
                }
        }
    }
    return QMainWindow::eventFilter(watched, e);
}
