// The load, save, language and search windows of QvnLoc (see windows.h).
#include "windows.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "platform/paths.h"
#include "platform/qt/qtscript.h"
#include "qtext.h"

// The dialogs here are built whole in their constructors and then run by one method each, which
// sets the controls, calls exec() and turns the outcome into a return value. LoadDialog is a small
// state machine on step_: 0 choosing, 1 working, 2 finished and waiting for OK, 3 confirmed; Start
// resets it and OkClicked moves it on. The load and save windows lend the database a progress
// callback that writes into their memo. SearchDialog copies a CSearchOptions to and from its
// controls and keeps the named ones in a file in the user's folder. Messages go through one box
// helper that also logs them.
int QvnLocBox(QWidget* parent, const QString& caption, const QString& text, int icon, int buttons,
              int defaultButton) {
    // Logged before the box opens, because exec() blocks until somebody answers. The replacement
    // works on a copy of the text and folds its line breaks, so they do not split the log entry.
    std::fprintf(stderr, "QvnLoc box \"%s\": %s\n", caption.toUtf8().constData(),
                 QString(text).replace('\n', ' ').toUtf8().constData());
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), caption, text,
                    static_cast<QMessageBox::StandardButtons>(buttons), parent);
    // 0 leaves the choice of the default button to Qt.
    if (defaultButton) box.setDefaultButton(static_cast<QMessageBox::StandardButton>(defaultButton));
    return box.exec();
}

namespace {

// stat() follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// read gives false.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Shared by the load and the save window, so the memo has the same object name in both. Long lines
// scroll sideways instead of wrapping.
QPlainTextEdit* LogMemo(QWidget* parent) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName("memProgress");
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

// The memo's text is published as its "state" for the input-script dump.
void AppendLine(QPlainTextEdit* memo, const std::string& line) {
    memo->appendPlainText(Q(line));
    // The whole log is published again after each line, not just the new part: lines "a" and "b"
    // give "a | b".
    memo->setProperty("state", memo->toPlainText().replace('\n', " | "));
}
}  // namespace

// ------------------------------------------------------------------ load

LoadDialog::LoadDialog(QWidget* parent, std::string gameFolder) : QDialog(parent), gameFolder_(std::move(gameFolder)) {
    while (gameFolder_.size() > 1 && gameFolder_.back() == '/') gameFolder_.pop_back();
    setObjectName("frmLoad");
    setWindowTitle("Load/Import");
    resize(642, 453);
    auto* form = new QFormLayout;
    labRoot_ = new QLabel(this);
    labRoot_->setObjectName("labRoot");
    cmbDatabase_ = new QComboBox(this);
    cmbDatabase_->setObjectName("cmbDatabase");
    form->addRow("Root Folder", labRoot_);
    form->addRow("Database", cmbDatabase_);
    memProgress_ = LogMemo(this);
    btnOK_ = new QPushButton("OK", this);
    btnOK_->setObjectName("btnOK");
    btnOK_->setDefault(true);
    btnCancel_ = new QPushButton("Cancel", this);
    btnCancel_->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(memProgress_);
    v->addLayout(buttons);
    connect(btnOK_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { reject(); });

    // "QUARN MAIN", then every folder of the game's "mods" folder.
    cmbDatabase_->addItem("QUARN MAIN");
    std::vector<std::string> mods;
    // Without a "mods" folder opendir() returns null and the list holds the main entry alone.
    if (DIR* d = ::opendir((gameFolder_ + "/mods").c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && IsFolder(gameFolder_ + "/mods/" + name)) mods.push_back(name);
        }
        ::closedir(d);
    }
    // readdir() gives no useful order. Only the mods are sorted, so the main entry keeps index 0,
    // which DatabasePath relies on.
    std::sort(mods.begin(), mods.end());
    for (const std::string& m : mods) cmbDatabase_->addItem(Q(m));
    cmbDatabase_->setCurrentIndex(0);
}

std::string LoadDialog::DatabaseName() const { return cmbDatabase_->currentIndex() < 0 ? "" : S(cmbDatabase_->currentText()); }

// Index 0 stands for the root itself, and a higher index adds the mod's folder. With root
// "/games/q/" the main entry gives "/games/q/universe/texts" and a mod "foo" gives
// "/games/q/mods/foo/universe/texts". The root is read from the label, so the label must be set
// before this is called.
std::string LoadDialog::DatabasePath() const {
    std::string path = S(labRoot_->text());
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (cmbDatabase_->currentIndex() > 0) path += "/mods/" + S(cmbDatabase_->currentText());
    return path + "/universe/texts";
}

void LoadDialog::AddProgressLine(const std::string& line) { AppendLine(memProgress_, line); }

// Mirrors step_ in a dynamic property that can be read from outside the class. Call it after every
// change of step_, or the two drift apart.
void LoadDialog::Publish() { setProperty("step", step_); }

// A null `main` means a plain load into `fill`; otherwise `fill` is loaded first and then merged
// into `main`. The window is reused, so this must undo what the last run left behind: step_ at 3,
// a full log and disabled controls.
void LoadDialog::Start(CLocDB* fill, CLocDB* main, const char* title) {
    fill_ = fill;
    main_ = main;
    merging_ = main != nullptr;
    setWindowTitle(title);
    // A merge takes the database chosen at the last open from the other root.
    cmbDatabase_->setEnabled(!merging_);
    step_ = 0;
    memProgress_->clear();
    memProgress_->setProperty("state", "");
    btnOK_->setEnabled(true);
    btnCancel_->setEnabled(true);
    Publish();
}

// The load runs inside exec(), when OK is pressed. Accepted therefore means that a load was run
// and confirmed, not that it succeeded: after a failure the log shows the reason and the database
// is left cleared.
int LoadDialog::OpenDatabase(CLocDB* db) {
    labRoot_->setText(Q(gameFolder_));
    Start(db, nullptr, "Load Database");
    return exec();
}

// Unlike OpenDatabase this asks for the root first and then starts the work itself, without
// waiting for OK. A cancelled choice or an unusable folder returns Rejected before anything is
// loaded.
int LoadDialog::MergeDatabase(CLocDB* main) {
    std::string root;
    QtInputScript* script = QtInputScript::Current();
    // A running input script may supply the folder in place of the file dialog.
    if (!(script && script->TakeFileAnswer(&root)))
        root = S(QFileDialog::getExistingDirectory(parentWidget(), "Merge Root", QString(), QFileDialog::ShowDirsOnly));
    // Cancelling the folder dialog gives an empty string.
    if (root.empty()) return QDialog::Rejected;
    if (!IsFolder(root)) {
        QvnLocBox(parentWidget(), "Merge", "The selected path is not allowed", QMessageBox::Critical, QMessageBox::Ok);
        return QDialog::Rejected;
    }
    // The label has to be set before the check below, since DatabasePath builds its path from it.
    labRoot_->setText(Q(root));
    if (!IsFolder(DatabasePath())) {
        QvnLocBox(parentWidget(), "Merge",
                  Q("The selected folder does not contain a database\n\n\"" + DatabaseName() + "\""),
                  QMessageBox::Critical, QMessageBox::Ok);
        return QDialog::Rejected;
    }
    // imported_ owns the other copy while fill_ only points at it, so it has to live until the
    // load and the merge are over.
    imported_ = std::make_unique<CLocDB>();
    Start(imported_.get(), main, "Merge Database");
    // Shown first so that processEvents() in OkClicked has a visible window to draw. OkClicked
    // then loads and merges before it returns, leaving step_ at 2.
    show();
    OkClicked();
    // exec() makes the window modal, and Qt applies a change of modality only to a hidden window.
    // This exec() just keeps the finished log up until OK is pressed.
    hide();
    const int result = exec();
    imported_.reset();
    // fill_ pointed into the copy that has just been freed.
    fill_ = nullptr;
    return result;
}

// One button with two jobs: at step 0 it runs the load or merge to its end, at step 2 it closes
// the window. At steps 1 and 3 a call does nothing, so the work cannot be started twice.
void LoadDialog::OkClicked() {
    if (step_ == 0 && cmbDatabase_->currentIndex() >= 0) {
        cmbDatabase_->setEnabled(false);
        btnOK_->setEnabled(false);
        btnCancel_->setEnabled(false);
        step_ = 1;
        Publish();
        // Lets the disabled buttons be drawn before the load blocks the thread. step_ is already 1
        // here, so a close or Escape handled by this call is refused.
        QApplication::processEvents();
        // Must come before Clear(), while the objects the views point to still exist. A merge
        // skips it because the open database is not emptied.
        if (!merging_ && clearViews) clearViews();
        fill_->Clear();
        fill_->progress = [this](const std::string& l) { AddProgressLine(l); };
        try {
            fill_->Load(DatabasePath());
            if (merging_) {
                main_->progress = fill_->progress;
                main_->Merge(*fill_);
                main_->progress = nullptr;
            }
        } catch (const std::exception& e) {
            // A failure is reported in the log instead of a box, and whatever was read so far is
            // thrown away. Control then goes on to step 2 as after a success, so the user can read
            // the reason and confirm it.
            AddProgressLine("***** LOAD FAILED");
            AddProgressLine(std::string("***** ") + e.what());
            fill_->Clear();
        }
        fill_->progress = nullptr;
        step_ = 2;
        Publish();
        btnOK_->setEnabled(true);
        // With the focus here the keyboard can confirm the finished log at once.
        btnOK_->setFocus();
    } else if (step_ == 2) {
        // step_ leaves 2 before accept(), because closeEvent refuses to close at steps 1 and 2.
        step_ = 3;
        Publish();
        accept();
    }
}

// Closing is refused while the work runs and while its log waits to be confirmed; at the other
// steps Qt's own handling applies.
void LoadDialog::closeEvent(QCloseEvent* e) {
    if (step_ == 1 || step_ == 2) e->ignore();
    else QDialog::closeEvent(e);
}

// Both Escape and the Cancel button arrive here. During the load (step 1) neither branch applies,
// so the request is dropped.
void LoadDialog::reject() {
    // After a load, Escape presses OK (the only way out then).
    if (step_ == 2) OkClicked();
    else if (step_ == 0) QDialog::reject();
}

// ------------------------------------------------------------------ save

SaveDialog::SaveDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSave");
    setWindowTitle("Saving");
    // Asking for a title bar alone leaves out the close button of the window frame.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(642, 344);
    memProgress_ = LogMemo(this);
    btnOK_ = new QPushButton("OK", this);
    btnOK_->setObjectName("btnOK");
    btnOK_->setDefault(true);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel("Saving database...", this));
    v->addWidget(memProgress_);
    v->addWidget(btnOK_, 0, Qt::AlignRight);
    connect(btnOK_, &QPushButton::clicked, this, [this] { accept(); });
}

// The save runs between show() and exec(), and exec() then holds the finished log until OK. The
// result is the count from Save(); what exec() returns is not used.
int SaveDialog::SaveDatabase(CLocDB* db) {
    memProgress_->clear();
    memProgress_->setProperty("state", "");
    // OK stays disabled until the save is over, so the window cannot be confirmed early.
    btnOK_->setEnabled(false);
    show();
    db->progress = [this](const std::string& l) { AppendLine(memProgress_, l); };
    const int errors = db->Save();
    // The callback captures this window, so the database must not keep it after the save.
    db->progress = nullptr;
    btnOK_->setEnabled(true);
    btnOK_->setFocus();
    hide();
    exec();
    return errors;
}

// ------------------------------------------------------------------ languages

LangDialog::LangDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmLang");
    setWindowTitle("Select languages");
    resize(246, 134);
    cmbSrc_ = new QComboBox(this);
    cmbSrc_->setObjectName("cmbSrc");
    cmbTrg_ = new QComboBox(this);
    cmbTrg_->setObjectName("cmbTrg");
    // The combo index is the language number itself, and SelectLanguages passes it on unchanged.
    // The entries must stay in this order, unsorted.
    for (int i = 0; i < kLanguageCount; ++i) {
        cmbSrc_->addItem(LanguageName(i));
        cmbTrg_->addItem(LanguageName(i));
    }
    btnOK_ = new QPushButton("OK", this);
    btnOK_->setObjectName("btnOK");
    btnOK_->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    auto* form = new QFormLayout(this);
    form->addRow("Source", cmbSrc_);
    form->addRow("Target", cmbTrg_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK_);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    // Source and target must differ, so OK is switched off while both combos show the same
    // language.
    auto same = [this] { btnOK_->setEnabled(cmbSrc_->currentIndex() != cmbTrg_->currentIndex()); };
    connect(cmbSrc_, &QComboBox::currentIndexChanged, this, same);
    connect(cmbTrg_, &QComboBox::currentIndexChanged, this, same);
    connect(btnOK_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// *source and *target are written only when the result is true. Cancelling or confirming the pair
// unchanged gives false: from (1, 2), confirming (1, 2) returns false, while (1, 3) returns true
// and sets *target to 3.
bool LangDialog::SelectLanguages(int* source, int* target) {
    cmbSrc_->setCurrentIndex(*source);
    cmbTrg_->setCurrentIndex(*target);
    // Set by hand because the combos signal only a change of index. On the first opening both
    // stand at 0, so a given pair (0, 0) would send no signal and leave OK enabled.
    btnOK_->setEnabled(*source != *target);
    if (exec() != QDialog::Accepted) return false;
    const int s = cmbSrc_->currentIndex(), t = cmbTrg_->currentIndex();
    if (s == t || (s == *source && t == *target)) return false;
    *source = s;
    *target = t;
    return true;
}

// ------------------------------------------------------------------ search

namespace {
// Each row holds an object name, a label and a text colour. The row number is also the index in
// cbState_ and the bit in CSearchOptions::states, so moving a row changes the meaning of existing
// masks.
const char* const kStateBoxes[5][3] = {
    {"cbNoSrc", "Source is empty/unlectured", "#ff8000"}, {"cbNoTrg", "Target is empty", "#ff0000"},
    {"cbTrgOD", "Target is outdated", "#800080"},         {"cbNormal", "Up to date", "#000000"},
    {"cbFinal", "All Final", "#008000"}};

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}
// Boxes start ticked; a caller that wants one clear must untick it, as is done for cbUndubbed.
QCheckBox* Check(QWidget* parent, const char* name, const char* text) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setChecked(true);
    return c;
}
std::string Trimmed(const QLineEdit* e) { return S(e->text().trimmed()); }
}  // namespace

SearchDialog::SearchDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSearch");
    setWindowTitle("Search");
    setWindowFlags(Qt::Tool);
    resize(533, 405);
    edFile_ = Edit(this, "edFile");
    edFile_->setToolTip("Leave empty to select all the files");
    edID_ = Edit(this, "edID");
    edSrcText_ = Edit(this, "edSrcText");
    edTrgText_ = Edit(this, "edTrgText");
    auto* form = new QFormLayout;
    form->addRow("In Filename", edFile_);
    form->addRow("In Identifier", edID_);
    form->addRow("In Source Text", edSrcText_);
    form->addRow("In Target Text", edTrgText_);

    auto* what = new QGroupBox("Find what", this);
    cbText_ = Check(what, "cbText", "texts/captions");
    cbDlg_ = Check(what, "cbDlg", "dialogs");
    cbSubt_ = Check(what, "cbSubt", "movie subtitles");
    auto* wl = new QVBoxLayout(what);
    for (QCheckBox* c : {cbText_, cbDlg_, cbSubt_}) wl->addWidget(c);

    auto* dlg = new QGroupBox("Dialog Filters", this);
    cmbNPC_ = new QComboBox(dlg);
    cmbNPC_->setObjectName("cmbNPC");
    cmbNPC_->setEditable(true);
    // Any text can be typed, such as part of an id, without being added to the list.
    cmbNPC_->setInsertPolicy(QComboBox::NoInsert);
    edEvent_ = Edit(dlg, "edEvent");
    cbUndubbed_ = Check(dlg, "cbUndubbed", "Undubbed");
    cbUndubbed_->setChecked(false);
    auto* dl = new QFormLayout(dlg);
    dl->addRow("In NPC Id", cmbNPC_);
    dl->addRow("In Event Id", edEvent_);
    dl->addRow(cbUndubbed_);

    auto* state = new QGroupBox("State", this);
    auto* sl = new QVBoxLayout(state);
    for (int i = 0; i < 5; ++i) {
        cbState_[i] = Check(state, kStateBoxes[i][0], kStateBoxes[i][1]);
        cbState_[i]->setStyleSheet(QString("color: %1").arg(kStateBoxes[i][2]));
        sl->addWidget(cbState_[i]);
    }

    cmbSearch_ = new QComboBox(this);
    cmbSearch_->setObjectName("cmbSearch");
    auto* saveAs = new QPushButton("Save As...", this);
    saveAs->setObjectName("btnSaveSearch");
    auto* ok = new QPushButton("Search", this);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("btnClose");

    auto* groups = new QHBoxLayout;
    groups->addWidget(what);
    groups->addWidget(dlg);
    groups->addWidget(state);
    auto* saved = new QHBoxLayout;
    saved->addWidget(new QLabel("Search name", this));
    saved->addWidget(cmbSearch_, 1);
    saved->addWidget(saveAs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(groups);
    v->addLayout(saved);
    v->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    connect(saveAs, &QPushButton::clicked, this, [this] { SaveSearchClicked(); });
    // activated() fires only when the user picks an entry. Refilling or sorting the list from code
    // therefore does not overwrite the controls.
    connect(cmbSearch_, &QComboBox::activated, this, [this](int) { SearchChosen(); });
    LoadSavedSearches();
}

// Fills every criterion but leaves f->name alone, which SaveSearch depends on. Text fields lose
// blanks at both ends, so a field of blanks counts as empty.
void SearchDialog::ReadControls(CSearchOptions* f) const {
    f->file = Trimmed(edFile_);
    f->id = Trimmed(edID_);
    f->sourceText = Trimmed(edSrcText_);
    f->targetText = Trimmed(edTrgText_);
    f->npc = S(cmbNPC_->currentText().trimmed());
    f->event = Trimmed(edEvent_);
    // One bit per kind: texts and subtitles ticked without dialogs give 1 | 4 = 5.
    f->kinds = (cbText_->isChecked() ? 1u : 0u) | (cbDlg_->isChecked() ? 2u : 0u) | (cbSubt_->isChecked() ? 4u : 0u);
    f->undubbed = cbUndubbed_->isChecked();
    // Cleared first because the loop only adds bits: boxes 0 and 3 give 1 | 8 = 9.
    f->states = 0;
    for (int i = 0; i < 5; ++i)
        if (cbState_[i]->isChecked()) f->states |= 1u << i;
}

// The reverse of ReadControls, with the same bits: states 9 ticks boxes 0 and 3 and clears the
// rest. Each control is set, so nothing of the previous search remains.
void SearchDialog::WriteControls(const CSearchOptions& f) {
    edFile_->setText(Q(f.file));
    edID_->setText(Q(f.id));
    edSrcText_->setText(Q(f.sourceText));
    edTrgText_->setText(Q(f.targetText));
    cmbNPC_->setEditText(Q(f.npc));
    edEvent_->setText(Q(f.event));
    cbText_->setChecked(f.kinds & 1);
    cbDlg_->setChecked(f.kinds & 2);
    cbSubt_->setChecked(f.kinds & 4);
    cbUndubbed_->setChecked(f.undubbed);
    for (int i = 0; i < 5; ++i) cbState_[i]->setChecked((f.states >> i) & 1);
}

void SearchDialog::LoadSavedSearches() {
    saved_.clear();
    std::string bytes;
    // A file that cannot be read, as before the first save, is no error and leaves the list empty.
    // Only a file that was read but fails to decode is reported.
    if (ReadWholeFile(QvnLocUserFolder() + "qvnloc_search.dat", &bytes) && !DecodeSearches(bytes, &saved_))
        std::fprintf(stderr, "QvnLoc: qvnloc_search.dat is damaged; the searches after the fault are lost\n");
    cmbSearch_->clear();
    // Only the shown names are sorted; saved_ keeps the file's order. A combo index is therefore
    // no index into saved_, and searches are looked up by name.
    QStringList names;
    for (const CSearchOptions& s : saved_) names << Q(s.name);
    names.sort();
    cmbSearch_->addItems(names);
}

// The NPC list is built anew at each opening, since the database may have changed. On cancel
// *filter stays as it was.
bool SearchDialog::Execute(CLocDB* db, CSearchOptions* filter) {
    QStringList npcs;
    for (size_t i = 0; i < db->npcs.Count(); ++i) npcs << Q(db->npcs.KeyAt(i));
    npcs.sort();
    cmbNPC_->clear();
    cmbNPC_->addItems(npcs);
    // Has to follow the refill of the NPC list, because clearing and filling an editable combo
    // changes its edit text.
    WriteControls(*filter);
    if (exec() != QDialog::Accepted) return false;
    ReadControls(filter);
    return true;
}

void SearchDialog::SearchChosen() {
    const std::string name = S(cmbSearch_->currentText());
    for (const CSearchOptions& s : saved_)
        if (s.name == name) WriteControls(s);
}

// Stores the current controls under `name`, replacing a search of that name without asking; the
// question is up to SaveSearchClicked.
void SearchDialog::SaveSearch(const std::string& name) {
    auto it = std::find_if(saved_.begin(), saved_.end(), [&](const CSearchOptions& s) { return s.name == name; });
    if (it == saved_.end()) {
        saved_.emplace_back();
        saved_.back().name = name;
        // emplace_back() may move the vector's storage, so the iterator is taken again.
        it = saved_.end() - 1;
        cmbSearch_->addItem(Q(name));
        cmbSearch_->model()->sort(0);
    }
    ReadControls(&*it);
    const std::string folder = QvnLocUserFolder();
    MakeFolders(folder.c_str());
    // The whole list is written each time. If that fails, the search still stays in saved_ and can
    // be used as long as this window exists.
    if (!WriteFileReplacing(folder + "qvnloc_search.dat", EncodeSearches(saved_)))
        QvnLocBox(this, "Save Search", Q("Cannot write " + folder + "qvnloc_search.dat"), QMessageBox::Critical,
                  QMessageBox::Ok);
}

void SearchDialog::SaveSearchClicked() {
    // Declining to overwrite asks for a name again, with a new empty prompt; only cancelling the
    // prompt or saving ends the loop.
    for (;;) {
        QDialog ask(this);
        ask.setWindowTitle("Save Search");
        auto* edit = Edit(&ask, "searchName");
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
        auto* v = new QVBoxLayout(&ask);
        v->addWidget(new QLabel("Enter Name", &ask));
        v->addWidget(edit);
        v->addWidget(box);
        connect(box, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
        connect(box, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
        if (ask.exec() != QDialog::Accepted) return;
        const std::string name = S(edit->text());
        const bool exists =
            std::any_of(saved_.begin(), saved_.end(), [&](const CSearchOptions& s) { return s.name == name; });
        if (exists && QvnLocBox(this, "Save Search", Q("Overwrite existing search\n\n\"" + name + "\"?"),
                                QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            continue;
        SaveSearch(name);
        return;
    }
}
