// The movie editor's Qt windows: transport, camera path and movie controls.
#include "game/editor/movie/moviewindows.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include "basic/app/dapplication.h"
#include "game/editor/movie/movieeditor.h"
#include "game/ginterface.h"
#include "game/neighbours.h"
#include "platform/window/window.h"
#include "script/console/qtwidgets.h"
#include "tactics/movie/tmovie.h"

namespace movieed {

// Exists only while the windows are open, so a null w_ means closed. The three windows have no Qt
// parent and are deleted by Close; the other widgets belong to one of them and go with it.
struct GMovieEditorWindows::Widgets {
    QWidget* transport = nullptr;
    QWidget* cameraPath = nullptr;
    QWidget* movie = nullptr;
    QSlider* frame = nullptr;
    QLabel* time = nullptr;
    QButtonGroup* speeds = nullptr;
    QPushButton* render = nullptr;
    QListWidget* keys = nullptr;
    QSlider* tcb[3] = {};
    QCheckBox* cameraView = nullptr;
    QCheckBox* effects = nullptr;
    bool updating = false;  // Refresh is writing the controls
    // What the last Refresh put in the key list. A key count can't be -1, so the first Refresh
    // after Open fills the list whatever track is selected.
    int shownTrack = -2, shownKeys = -1;
};

namespace {

QString Id(int id) { return QString::number(id); }

// Blocks until the dialog is answered. A cancelled dialog gives a null QString, which becomes the
// empty string that ChooseBatchFile and SaveMovieAs take as a refusal.
std::string DefaultChooser(const char* caption, const char* filter, const std::string& start, bool save) {
    const QString s = QString::fromLocal8Bit(start.c_str());
    // A file dialog of the game: the developer windows leave the game's
    // cursor alone meanwhile.
    const bool was = SystemDialogActive;
    SystemDialogActive = true;
    const QString path = save ? QFileDialog::getSaveFileName(nullptr, caption, s, filter)
                              : QFileDialog::getOpenFileName(nullptr, caption, s, filter);
    // Put back to its earlier value instead of false, so a dialog opened while another one is up
    // doesn't clear the flag for the outer one.
    SystemDialogActive = was;
    // The device's frame clock starts again after the dialog's wait.
    if (::Game) ::Game->RestartTiming = true;
    return path.toLocal8Bit().toStdString();
}

}  // namespace

GMovieEditorWindows::GMovieEditorWindows(GMovieEditor* editor) : Choose(DefaultChooser), editor_(editor) {}

GMovieEditorWindows::~GMovieEditorWindows() { Close(); }

bool GMovieEditorWindows::IsOpen() const { return w_ != nullptr; }

QWidget* GMovieEditorWindows::Window(int dialog) const {
    if (!w_) return nullptr;
    if (dialog == kTransportDialog) return w_->transport;
    if (dialog == kCameraPathDialog) return w_->cameraPath;
    if (dialog == kMovieEditorDialog) return w_->movie;
    return nullptr;
}

// A second call while the windows are open changes nothing. Build must come before Refresh, which
// writes to the controls without testing them for null.
bool GMovieEditorWindows::Open() {
    if (w_) return true;
    if (!EnsureQtWidgets()) return false;
    // A pump that is already installed is left in place.
    if (!DialogPump().Pump) DialogPump().Pump = PumpQtWidgets;
    w_ = std::make_unique<Widgets>();
    Build();
    Refresh();
    // Stacked beside the game window, from its top down.
    const QRect work = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                         : QRect(0, 0, 1920, 1080);
    // QRect::right() and bottom() name the last pixel inside, while a GRect ends one past it: a
    // work area 1920 wide at 0 has right() 1919 and becomes 1920 here.
    const GRect workArea{work.left(), work.top(), work.right() + 1, work.bottom() + 1};
    GRect game = GameWindowRect();
    for (QWidget* window : {w_->transport, w_->cameraPath, w_->movie}) {
        window->adjustSize();
        const QSize size = window->sizeHint();
        const GRect at = PlaceBesideGame({0, 0, size.width(), size.height()}, game, workArea);
        window->move(at.left, at.top);
        window->show();
        // Only the local copy of the game rectangle shrinks. Its top moves to the bottom of the
        // window just placed, so the next one is put below it.
        game.top = at.bottom;
    }
    return true;
}

// Also run by the destructor, and harmless when nothing is open. The record of the shown keys goes
// with w_, so a later Open fills a fresh list.
void GMovieEditorWindows::Close() {
    if (!w_) return;
    delete w_->transport;
    delete w_->cameraPath;
    delete w_->movie;
    w_.reset();
}

// The controls' signals end here. Calls made while Refresh writes the controls are dropped;
// otherwise each setValue would send a command, and that command would start another Refresh. The
// Refresh at the end puts a control back when the editor did not take the new value.
void GMovieEditorWindows::Use(int dialog, int id, int value) {
    if (!w_ || w_->updating) return;
    // The batch button needs a file name first, so it goes through the chooser and not straight to
    // Command. The dialog is tested too because ids are unique only within one dialog.
    if (dialog == kMovieEditorDialog && id == 1127)
        ChooseBatchFile();
    else
        editor_->Command(dialog, id, value);
    Refresh();
}

// Ids repeat between the windows: 1135 is "<<" in Transport and "Go To" in Camera Path. Each
// connection therefore passes its dialog along with the id.
void GMovieEditorWindows::Build() {
    Widgets& w = *w_;
    auto button = [&](QWidget* parent, int dialog, int id, const char* text) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(Id(id));
        // The dialog and id are captured by value because the connection outlives this call of
        // Build.
        QObject::connect(b, &QPushButton::clicked, [this, dialog, id] { Use(dialog, id, 0); });
        return b;
    };

    // ---- Transport (197)
    w.transport = new QWidget(nullptr, Qt::Tool);
    w.transport->setObjectName(Id(kTransportDialog));
    w.transport->setWindowTitle("Transport");
    auto* tl = new QVBoxLayout(w.transport);
    w.time = new QLabel(w.transport);
    w.time->setObjectName(Id(1123));
    QFont big = w.time->font();
    big.setPointSize(big.pointSize() * 2);
    w.time->setFont(big);
    tl->addWidget(w.time);
    w.frame = new QSlider(Qt::Horizontal, w.transport);
    w.frame->setObjectName(Id(1130));
    // One tick for each second of the movie at 30 frames a second.
    w.frame->setTickInterval(30);
    w.frame->setTickPosition(QSlider::TicksBelow);
    QObject::connect(w.frame, &QSlider::valueChanged, [this](int v) { Use(kTransportDialog, 1130, v); });
    tl->addWidget(w.frame);
    auto* row = new QHBoxLayout;
    for (auto [id, text] : {std::pair{1133, "|<<"}, {1141, "<<-"}, {1139, "<-"}, {1140, "->"}, {1142, "->>"},
                            {1138, ">>|"}})
        row->addWidget(button(w.transport, kTransportDialog, id, text));
    tl->addLayout(row);
    row = new QHBoxLayout;
    w.speeds = new QButtonGroup(w.transport);
    for (auto [id, text] : {std::pair{1135, "<<"}, {1136, "<"}, {1137, "O"}, {1134, ">"}, {1132, ">>"}}) {
        auto* r = new QRadioButton(text, w.transport);
        r->setObjectName(Id(id));
        w.speeds->addButton(r, id);
        row->addWidget(r);
    }
    // idClicked comes from a user's click and not from setChecked, so showing the current speed in
    // Refresh sends no command.
    QObject::connect(w.speeds, &QButtonGroup::idClicked, [this](int id) { Use(kTransportDialog, id, 0); });
    w.render = button(w.transport, kTransportDialog, 1143, "Render");
    // A click flips the button by itself; the Refresh that follows the command then sets it to the
    // editor's RenderChecked, which has the last word.
    w.render->setCheckable(true);
    row->addWidget(w.render);
    tl->addLayout(row);

    // ---- Camera Path (12002)
    w.cameraPath = new QWidget(nullptr, Qt::Tool);
    w.cameraPath->setObjectName(Id(kCameraPathDialog));
    w.cameraPath->setWindowTitle("Camera Path");
    auto* cl = new QGridLayout(w.cameraPath);
    cl->addWidget(new QLabel("Key Frames", w.cameraPath), 0, 0);
    w.keys = new QListWidget(w.cameraPath);
    w.keys->setObjectName(Id(1134));
    // Also fires with row -1 when the list is cleared; during a Refresh the updating flag swallows
    // that.
    QObject::connect(w.keys, &QListWidget::currentRowChanged, [this](int r) { Use(kCameraPathDialog, 1134, r); });
    QObject::connect(w.keys, &QListWidget::itemDoubleClicked, [this] { Use(kCameraPathDialog, 1135, 0); });
    // Spans grid rows 1 to 6, the height of the three label and slider pairs beside it: the last
    // pair, i = 2, takes rows 5 and 6.
    cl->addWidget(w.keys, 1, 0, 6, 1);
    const char* tcbNames[3] = {"Tension", "Continuity", "Bias"};
    for (int i = 0; i < 3; ++i) {
        cl->addWidget(new QLabel(tcbNames[i], w.cameraPath), 1 + 2 * i, 1);
        w.tcb[i] = new QSlider(Qt::Horizontal, w.cameraPath);
        w.tcb[i]->setObjectName(Id(1130 + i));
        w.tcb[i]->setRange(-100, 100);
        const int id = 1130 + i;
        QObject::connect(w.tcb[i], &QSlider::valueChanged, [this, id](int v) { Use(kCameraPathDialog, id, v); });
        cl->addWidget(w.tcb[i], 2 + 2 * i, 1);
    }
    auto* buttons = new QHBoxLayout;
    for (auto [id, text] : {std::pair{1135, "Go To"}, {1136, "Delete"}, {1138, "Curr"}, {1139, "Link 1"},
                            {1140, "Link 2"}, {1141, "Put To"}})
        buttons->addWidget(button(w.cameraPath, kCameraPathDialog, id, text));
    cl->addLayout(buttons, 7, 0, 1, 2);
    w.cameraView = new QCheckBox("Camera View", w.cameraPath);
    w.cameraView->setObjectName(Id(1137));
    QObject::connect(w.cameraView, &QCheckBox::toggled, [this](bool on) { Use(kCameraPathDialog, 1137, on); });
    cl->addWidget(w.cameraView, 8, 0);

    // ---- the movie controls of Movie Editor (196)
    w.movie = new QWidget(nullptr, Qt::Tool);
    w.movie->setObjectName(Id(kMovieEditorDialog));
    w.movie->setWindowTitle("Movie Editor");
    auto* ml = new QHBoxLayout(w.movie);
    ml->addWidget(button(w.movie, kMovieEditorDialog, 1143, "Add Camera"));
    w.effects = new QCheckBox("effects", w.movie);
    w.effects->setObjectName(Id(1125));
    QObject::connect(w.effects, &QCheckBox::toggled, [this](bool on) { Use(kMovieEditorDialog, 1125, on); });
    ml->addWidget(w.effects);
    ml->addWidget(button(w.movie, kMovieEditorDialog, 1127, "Batch Rendering..."));
}

void GMovieEditorWindows::Refresh() {
    if (!w_) return;
    Widgets& w = *w_;
    w.updating = true;
    // The range has to be set before the value, since a slider clamps to its current range: with
    // the default 0 to 99, frame 300 would end up as 99.
    w.frame->setRange(0, editor_->LastFrame());
    w.frame->setValue(editor_->TrackbarFrame);
    w.time->setText(QString::fromLatin1(editor_->TimeLabel.c_str()));
    // Indexed by PlaySpeed + 2, so the speed must lie between -2 and 2: -2 picks 1135 "<<", 0
    // picks 1137 "O" and 2 picks 1132 ">>".
    static constexpr int kSpeedIds[5] = {1135, 1136, 1137, 1134, 1132};
    if (QAbstractButton* b = w.speeds->button(kSpeedIds[editor_->PlaySpeed + 2])) b->setChecked(true);
    w.render->setChecked(editor_->RenderChecked);
    w.effects->setChecked(editor_->EffectsOn);
    w.cameraView->setChecked(editor_->CameraViewOn);
    // The key list is refilled when the selected camera or its key count
    // changed.
    const int track = editor_->SelectedTrack();
    const std::vector<std::string> lines = editor_->KeyLines(track);
    if (track != w.shownTrack || int(lines.size()) != w.shownKeys) {
        w.keys->clear();
        for (const std::string& l : lines) w.keys->addItem(QString::fromLatin1(l.c_str()));
        w.shownTrack = track;
        w.shownKeys = int(lines.size());
        // The old selection was a line of the list just replaced. It is reset before
        // SelectedKeyLine is read below.
        editor_->SelectKey(-1);
    }
    w.keys->setCurrentRow(editor_->SelectedKeyLine);
    for (int i = 0; i < 3; ++i) {
        w.tcb[i]->setEnabled(editor_->KeyTrackbarsEnabled);
        w.tcb[i]->setValue(editor_->KeyTrackbars[i]);
    }
    // Cleared only after the last control is written, because the slider and list writes above
    // raise signals that lead to Use.
    w.updating = false;
}

// False without a movie or on a cancelled dialog, otherwise the result of the batch run. Nothing
// is run in the first two cases.
bool GMovieEditorWindows::ChooseBatchFile() {
    if (!editor_->Movie) return false;
    const std::string path = Choose("Batch Rendering", "Movie Batch Files (*.emb)", editor_->OutputRoot, false);
    if (path.empty()) return false;
    return editor_->RunBatchFile(path.c_str());
}

bool GMovieEditorWindows::SaveMovieAs() {
    if (!editor_->Movie) return false;
    std::string path = Choose("Save Movie As", "Quarn Engine Movies (*.emv)", editor_->Movie->FileName, true);
    if (path.empty()) return false;
    const size_t slash = path.find_last_of('/');
    // The search for a dot starts at the last slash, so a dot in a folder name doesn't count as an
    // extension: "/a.b/take" becomes "/a.b/take.emv", while "/a.b/take.1" stays as it is.
    if (path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) path += ".emv";
    return editor_->SaveAs(path.c_str());
}

}  // namespace movieed
