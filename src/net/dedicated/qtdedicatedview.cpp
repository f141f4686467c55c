/*
 * Builds the operator's window from Qt widgets and ties the dialog's lifetime to the game shell.
 * Widget signals go to DedicatedServerDialog, which answers by calling the view's setters.
 * OpenDedicatedServerDialog creates the view, then the dialog that owns it, then hands the shell
 * its callbacks; CloseDedicatedServerDialog takes the refresh, launch and countdown entries back
 * before it destroys the dialog. Both sides reach the dialog through gDialogPointer, which is null
 * while there is none.
 */
#include "net/dedicated/qtdedicatedview.h"

#include <algorithm>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "net/dedicated/dedicateddialog.h"
#include "platform/qt/qtscript.h"
#include "script/console/qtwidgets.h"

// Last: Qt defines words the game's headers use as names.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Dialog units of the 8-point dialog font, in pixels.
constexpr double kUnitX = 1.5, kUnitY = 1.625;

// Scales dialog units to pixels and drops the fraction of each value on its own: (6, 6, 258, 186)
// gives x 9, y 9 (from 9.75), width 387 and height 302 (from 302.25).
QRect Units(int x, int y, int w, int h) {
    return QRect(int(x * kUnitX), int(y * kUnitY), int(w * kUnitX), int(h * kUnitY));
}

// Takes the address of a dialog pointer, not the dialog, because the view has to exist before the
// dialog that is constructed with it. The callbacks look the pointer up at each signal and do
// nothing while it is null.
class QtDedicatedView : public DedicatedView {
public:
    explicit QtDedicatedView(DedicatedServerDialog** dialog) : dialog_(dialog) {
        window_ = new QDialog(nullptr);
        window_->setObjectName("12001");
        window_->setWindowTitle(DedicatedServerDialog::kCaption);
        window_->setModal(false);
        window_->setFixedSize(int(406 * kUnitX), int(222 * kUnitY));
        // The group boxes are siblings of the controls they frame, not their parents, so all
        // positions are relative to the window. They are created ahead of those controls because
        // Qt stacks later siblings on top.
        auto* games = new QGroupBox(" Games ", window_);
        games->setObjectName("Games");
        games->setGeometry(Units(6, 6, 258, 186));
        gameList_ = new QListWidget(window_);
        gameList_->setObjectName("12101");
        gameList_->setGeometry(Units(12, 18, 246, 144));
        relaunch_ = new QCheckBox("Relaunch Automatically", window_);
        relaunch_->setObjectName("1090");
        relaunch_->setGeometry(Units(12, 168, 90, 10));
        period_ = new QLineEdit(window_);
        period_->setObjectName("1163");
        period_->setGeometry(Units(102, 168, 24, 12));
        launch_ = Button("Launch", "1088", Units(156, 168, 48, 18));
        // Needs the check box, the period field and the Launch button already placed, since it
        // reads the geometry of all three.
        FitCheckBox();
        abort_ = Button("Abort", "1089", Units(210, 168, 48, 18));
        auto* players = new QGroupBox(" Entered Players ", window_);
        players->setObjectName("Players");
        players->setGeometry(Units(270, 6, 126, 186));
        playerList_ = new QListWidget(window_);
        playerList_->setObjectName("1092");
        playerList_->setGeometry(Units(276, 18, 114, 144));
        kick_ = Button("Kick", "1091", Units(276, 168, 48, 18));
        ban_ = Button("Ban", "1095", Units(342, 168, 48, 18));
        shutdown_ = Button("Shutdown", "1093", Units(342, 198, 54, 18));
        state_ = new QLabel("State:", window_);
        state_->setObjectName("1094");
        state_->setGeometry(Units(6, 204, 324, 8));

        // Fill blocks the list's signals, so a refresh does not arrive here and only a change
        // outside it stops the countdown.
        QObject::connect(gameList_, &QListWidget::currentRowChanged, [this](int) {
            if (*dialog_) (*dialog_)->GameSelectionChanged();
        });
        QObject::connect(gameList_, &QListWidget::itemDoubleClicked, [this](QListWidgetItem*) {
            if (*dialog_) (*dialog_)->LaunchGame();
        });
        QObject::connect(launch_, &QPushButton::clicked, [this] {
            if (*dialog_) (*dialog_)->LaunchGame();
        });
        QObject::connect(abort_, &QPushButton::clicked, [this] {
            if (*dialog_) (*dialog_)->AbortGame();
        });
        QObject::connect(kick_, &QPushButton::clicked, [this] {
            if (*dialog_) (*dialog_)->Kick();
        });
        QObject::connect(ban_, &QPushButton::clicked, [this] {
            if (*dialog_) (*dialog_)->Ban();
        });
        // The result can be ignored here: a button click does not hide the window, so it is still
        // there when the operator refuses.
        QObject::connect(shutdown_, &QPushButton::clicked, [this] {
            if (*dialog_) (*dialog_)->Shutdown();
        });
        // Closing the window is Shutdown.
        QObject::connect(window_, &QDialog::rejected, [this] {
            // QDialog has already hidden itself when it emits rejected, which Escape causes too,
            // so a refused shutdown has to show the window again.
            if (*dialog_ && !(*dialog_)->Shutdown()) window_->show();
        });
        window_->show();
    }
    // The other widgets are children of window_ and are deleted with it, which also ends the
    // connections that captured this.
    ~QtDedicatedView() override { delete window_; }

    void SetGameLines(const std::vector<std::string>& lines) override { Fill(gameList_, lines); }
    void SetPlayerLines(const std::vector<std::string>& lines) override { Fill(playerList_, lines); }
    int SelectedGame() const override { return Selected(gameList_); }
    int SelectedPlayer() const override { return Selected(playerList_); }
    void SetStateText(const std::string& text) override {
        state_->setText(QString::fromStdString(text));
        // Also kept as a property of the window, where it can be read without finding the label.
        window_->setProperty("state", QString::fromStdString(text));
        LogPrint("dedicated server: %s", text.c_str());
    }
    void EnableGames(bool on) override {
        gameList_->setEnabled(on);
        launch_->setEnabled(on);
    }
    void EnableAbort(bool on) override { abort_->setEnabled(on); }
    void EnablePlayerButtons(bool on) override {
        kick_->setEnabled(on);
        ban_->setEnabled(on);
    }
    bool RelaunchChecked() const override { return relaunch_->isChecked(); }
    void SetRelaunchChecked(bool on) override { relaunch_->setChecked(on); }
    std::string PeriodText() const override { return period_->text().toStdString(); }
    void SetPeriodText(const std::string& text) override { period_->setText(QString::fromStdString(text)); }
    void Repaint() override { window_->repaint(); }
    // Qt keeps override cursors on a stack, so each call with true needs one with false after it,
    // on failure paths too.
    void SetWaitCursor(bool on) override {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

private:
    // The dialog units are those of the dialog's own font; the font Qt
    // draws with may set the check box's text wider or taller than the
    // box they give it. The box then takes what its text needs, vertically
    // centred on its row, and the period field follows it, as far as the
    // Launch button leaves room.
    void FitCheckBox() {
        const QSize need = relaunch_->sizeHint();
        const QRect box = relaunch_->geometry();
        // Worked through: the box starts at x 18, 135 wide, the 36 wide field at 153 and Launch at
        // 234. Text needing 150 pixels moves the field to 18 + 150 + 2 = 170; text needing 200
        // would ask for 220, but the field stops at 234 - 36 - 2 = 196.
        const int w = std::max(box.width(), need.width()), h = std::max(box.height(), need.height());
        relaunch_->setGeometry(box.x(), box.center().y() - h / 2, w, h);
        const QRect field = period_->geometry();
        const int x = std::min(std::max(field.x(), box.x() + w + 2), launch_->x() - field.width() - 2);
        period_->move(x, field.y());
    }
    QPushButton* Button(const char* text, const char* id, const QRect& r) {
        auto* b = new QPushButton(text, window_);
        b->setObjectName(id);
        b->setGeometry(r);
        return b;
    }
    // A list's lines; the selection is kept while the lines stay the same
    // (a refresh is not the operator's choice).
    static void Fill(QListWidget* list, const std::vector<std::string>& lines) {
        // Read before clear(), which loses the current row.
        const int row = list->currentRow();
        const QSignalBlocker quiet(list);
        list->clear();
        for (const std::string& l : lines) list->addItem(QString::fromStdString(l));
        // The row number is restored, not the text: row 3 of five lines is given up when only
        // three come back.
        if (row >= 0 && row < list->count()) list->setCurrentRow(row);
    }
    static int Selected(const QListWidget* list) {
        const QListWidgetItem* item = list->currentItem();
        // Qt can have a current item that is not selected, for example after the list takes the
        // focus; that counts as no choice.
        return item && item->isSelected() ? list->row(item) : -1;
    }

    DedicatedServerDialog** dialog_;
    QDialog* window_;
    QListWidget *gameList_, *playerList_;
    QCheckBox* relaunch_;
    QLineEdit* period_;
    QPushButton *launch_, *abort_, *kick_, *ban_, *shutdown_;
    QLabel* state_;
};

// Owns the dialog, and through it the view. gDialogPointer is the separate plain pointer whose
// address the view holds.
std::unique_ptr<DedicatedServerDialog> gDialog;
DedicatedServerDialog* gDialogPointer = nullptr;

}  // namespace

std::unique_ptr<DedicatedView> MakeQtDedicatedView(DedicatedServerDialog** dialog) {
    if (!EnsureQtWidgets()) return nullptr;
    return std::make_unique<QtDedicatedView>(dialog);
}

bool OpenDedicatedServerDialog() {
    std::unique_ptr<DedicatedView> view = MakeQtDedicatedView(&gDialogPointer);
    // Noted before the fallback fills view, as afterwards both cases look alike.
    const bool qt = view != nullptr;
    if (!view) {
        LogPrint("dedicated server: no display for the dialog; the server runs without it");
        view = std::make_unique<LogDedicatedView>();
    }
    gDialog = std::make_unique<DedicatedServerDialog>(std::move(view));
    // Set only once the dialog is complete, so on a first opening a signal raised during
    // construction finds null and is dropped.
    gDialogPointer = gDialog.get();
    gDialog->CloseGame = [] {
        if (TheGame) TheGame->Close();
    };
    if (qt) QtInputScript::StartFromEnvironment();
    GShellNeighbours& n = ShellNeighbours();
    n.RefreshDedicatedGames = [] {
        if (gDialogPointer) gDialogPointer->RefreshGameList();
    };
    // Points into the dialog object, so it has to be cleared before gDialog is reset.
    n.DedicatedRelaunchCountdown = &gDialog->Countdown;
    n.LaunchDedicatedGame = [] {
        if (gDialogPointer) gDialogPointer->LaunchGame();
    };
    n.CloseDedicatedDialog = CloseDedicatedServerDialog;
    // The game's frame pumps the window.
    if (qt && !DialogPump().Pump) DialogPump().Pump = PumpQtWidgets;
    return true;
}

// The order matters: the shell's entries and gDialogPointer go first, so nothing can reach the
// dialog while it and its window are being destroyed. A second call finds gDialog empty and
// changes nothing.
void CloseDedicatedServerDialog() {
    GShellNeighbours& n = ShellNeighbours();
    n.DedicatedRelaunchCountdown = nullptr;
    n.RefreshDedicatedGames = nullptr;
    n.LaunchDedicatedGame = nullptr;
    gDialogPointer = nullptr;
    gDialog.reset();
}

void RegisterDedicatedServerDialog() { ShellNeighbours().OpenDedicatedDialog = OpenDedicatedServerDialog; }
