// The watch window's Qt dialog.
#include "script/console/watchdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QHideEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "script/console/console.h"
#include "script/console/watch.h"

namespace {

// Builds a watch window from Qt widgets and carries actions both ways between it and its cWatch.
// Keys, buttons and label edits call the watch, which changes its entries and then calls the
// dialog back to write the rows. Those writes set `updating`, so that the signals they raise are
// not taken for the user's edits. Texts cross between std::string and QString in the local 8-bit
// encoding. Closing the window deletes the watch, which deletes the dialog, so the widgets must
// outlive their own close event.
QString FromText(const std::string& s) { return QString::fromLocal8Bit(s.data(), qsizetype(s.size())); }

// The list: Enter edits the selected row's text, Insert adds a row and
// edits it, Delete removes the selected row.
class WatchList : public QTreeWidget {
public:
    WatchList(cWatch* watch, QWidget* parent) : QTreeWidget(parent), watch_(watch) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (watch_->SelectedRow() >= 0) watch_->EditRow(watch_->SelectedRow());
                return;
            case Qt::Key_Insert:
                // AddEntry returns the new last row, which opens for editing at once; it holds "0"
                // until the edit ends.
                watch_->EditRow(watch_->AddEntry());
                return;
            case Qt::Key_Delete:
                if (watch_->SelectedRow() >= 0) watch_->DeleteEntry(watch_->SelectedRow());
                return;
            default:
                QTreeWidget::keyPressEvent(e);
        }
    }

private:
    cWatch* watch_;
};

// The top-level window. A non-null watch_ means that closing the window still has a watch to
// delete.
class WatchWindowWidget : public QWidget {
public:
    explicit WatchWindowWidget(cWatch* watch) : QWidget(nullptr, Qt::Window), watch_(watch) {}
    // Called when the watch is being deleted from elsewhere, so that a close event can't delete it
    // a second time.
    void Forget() { watch_ = nullptr; }

protected:
    // The game's own cursor is not drawn while the pointer is over the
    // window (console.h).
    void enterEvent(QEnterEvent*) override { ConsolePointerOverWindow(true); }
    void leaveEvent(QEvent*) override { ConsolePointerOverWindow(false); }
    // Hiding counts as leaving, so the pointer state does not stay set when the window vanishes
    // under the pointer.
    void hideEvent(QHideEvent*) override { ConsolePointerOverWindow(false); }
    // Both members are set before the delete, because ~cWatch runs ~WatchDialog inside this call
    // and that reads closing_ to keep this widget alive until the event is over.
    void closeEvent(QCloseEvent* e) override {
        e->accept();
        if (cWatch* w = watch_) {
            watch_ = nullptr;
            closing_ = true;
            delete w;
        }
    }

public:
    bool closing_ = false;

private:
    cWatch* watch_;
};

}  // namespace

// The window is the Qt parent of the other widgets, so deleting it frees them as well.
struct WatchDialog::Widgets {
    WatchWindowWidget* window = nullptr;
    QComboBox* pools = nullptr;
    WatchList* list = nullptr;
    bool updating = false;  // the dialog itself is writing texts
};

WatchDialog::WatchDialog(cWatch* watch) : w_(new Widgets) {
    Widgets& w = *w_;
    w.window = new WatchWindowWidget(watch);
    w.window->setWindowTitle("Watch");
    auto* load = new QPushButton("Load...", w.window);
    auto* save = new QPushButton("Save...", w.window);
    w.pools = new QComboBox(w.window);
    w.pools->setEditable(false);
    w.list = new WatchList(watch, w.window);
    w.list->setColumnCount(2);
    w.list->setHeaderLabels({"Expression / State", "Value"});
    w.list->setColumnWidth(0, 150);
    w.list->header()->setStretchLastSection(true);
    w.list->setRootIsDecorated(false);
    w.list->setSelectionMode(QAbstractItemView::SingleSelection);
    w.list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own edit triggers are off; editing starts only through editItem, from EditRow or the
    // double-click handler below.
    w.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w.list->setAllColumnsShowFocus(true);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(load);
    top->addWidget(save);
    top->addWidget(w.pools, 1);
    auto* all = new QVBoxLayout(w.window);
    all->setContentsMargins(3, 3, 3, 3);
    all->addLayout(top);
    all->addWidget(w.list, 1);

    QObject::connect(load, &QPushButton::clicked, w.window, [watch] { watch->Load(); });
    QObject::connect(save, &QPushButton::clicked, w.window, [watch] { watch->Save(); });
    // Qt sends `activated` for a choice by the user, not for setCurrentIndex. The item's data
    // carries the pool id that SetPool expects.
    QObject::connect(w.pools, qOverload<int>(&QComboBox::activated), w.window, [this, watch](int index) {
        if (w_->updating || index < 0) return;
        watch->SetPool(w_->pools->itemData(index).toUInt());
    });
    // Column 0 is opened even when the double click fell on the value, which is not for editing.
    QObject::connect(w.list, &QTreeWidget::itemDoubleClicked, w.window,
                     [this](QTreeWidgetItem* item, int) { w_->list->editItem(item, 0); });
    // The end of a label edit gives the row its new text.
    QObject::connect(w.list, &QTreeWidget::itemChanged, w.window,
                     [this, watch](QTreeWidgetItem* item, int column) {
                         // SetEntryText writes the label back through SetRowLabel, which raises
                         // itemChanged again; without the flag the two would call each other
                         // without end. Changes to the value column are ignored.
                         if (w_->updating || column != 0) return;
                         const int row = w_->list->indexOfTopLevelItem(item);
                         watch->SetEntryText(row, item->text(0).toLocal8Bit().toStdString());
                     });

    QRect area(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
    w.window->setAttribute(Qt::WA_ShowWithoutActivating);
    // Places the window against the right edge: QRect::right() is the last column inside, so a
    // 1024-wide area at 0 gives 1023 + 1 - 400 = 624.
    w.window->setGeometry(area.right() + 1 - 400, area.top(), 400, 300);
    w.window->show();
    w.window->raise();
}

WatchDialog::~WatchDialog() {
    if (w_->window->closing_) {
        // Inside the window's own close event: the widgets go afterwards,
        // and nothing of them reaches the watch in between.
        for (QWidget* child : w_->window->findChildren<QWidget*>()) child->disconnect(w_->window);
        w_->window->hide();
        // The deletion waits until control is back in the event loop, after closeEvent has
        // returned.
        w_->window->deleteLater();
    } else {
        w_->window->Forget();
        delete w_->window;
    }
    // This goes at once, even while the window still waits for its deletion. The button, chooser
    // and list handlers use the dialog or the watch, which is why they were disconnected above.
    delete w_;
}

void WatchDialog::SetTitle(const std::string& title) { w_->window->setWindowTitle(FromText(title)); }

std::string WatchDialog::Title() const { return w_->window->windowTitle().toLocal8Bit().toStdString(); }

void WatchDialog::AddPoolItem(const std::string& text, uint32_t id) {
    w_->updating = true;
    // The id is stored as an unsigned int, matching the toUInt that reads it back; live ids have
    // the top bit set.
    w_->pools->addItem(FromText(text), QVariant(uint(id)));
    w_->updating = false;
}

void WatchDialog::ChoosePoolItem(int index) {
    w_->updating = true;
    w_->pools->setCurrentIndex(index);
    w_->updating = false;
}

int WatchDialog::ChosenPoolItem() const { return w_->pools->currentIndex(); }

void WatchDialog::AppendRow(const std::string& label) {
    w_->updating = true;
    auto* item = new QTreeWidgetItem(w_->list);
    item->setText(0, FromText(label));
    // Without this flag editItem would not open an editor on the row.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    w_->updating = false;
}

void WatchDialog::DeleteRow(int row) {
    w_->updating = true;
    // Taking the item out of the list passes its ownership to the caller, so it is deleted here.
    // For a row out of range Qt returns null and the delete does nothing.
    delete w_->list->takeTopLevelItem(row);
    w_->updating = false;
}

void WatchDialog::SetRowLabel(int row, const std::string& label) {
    if (QTreeWidgetItem* item = w_->list->topLevelItem(row)) {
        w_->updating = true;
        item->setText(0, FromText(label));
        w_->updating = false;
    }
}

void WatchDialog::SetRowValue(int row, const std::string& value) {
    if (QTreeWidgetItem* item = w_->list->topLevelItem(row)) {
        w_->updating = true;
        item->setText(1, FromText(value));
        w_->updating = false;
    }
}

std::string WatchDialog::RowValue(int row) const {
    QTreeWidgetItem* item = w_->list->topLevelItem(row);
    return item ? item->text(1).toLocal8Bit().toStdString() : std::string();
}

// The list allows a single selected row, so the first item is the only one.
int WatchDialog::SelectedRow() const {
    const QList<QTreeWidgetItem*> items = w_->list->selectedItems();
    return items.isEmpty() ? -1 : w_->list->indexOfTopLevelItem(items.first());
}

void WatchDialog::SelectRow(int row) {
    if (QTreeWidgetItem* item = w_->list->topLevelItem(row)) w_->list->setCurrentItem(item);
}

// The row becomes current first, so that SelectedRow names the row being edited. A row that does
// not exist is ignored.
void WatchDialog::EditRow(int row) {
    if (QTreeWidgetItem* item = w_->list->topLevelItem(row)) {
        w_->list->setCurrentItem(item);
        w_->list->editItem(item, 0);
    }
}

void* WatchDialog::Window() const { return w_->window; }
void* WatchDialog::List() const { return w_->list; }

std::string WatchQtFileChooser(cWatch* window, bool save, const std::string& suggested) {
    QWidget* owner = window && window->dialog ? static_cast<QWidget*>(window->dialog->Window()) : nullptr;
    QFileDialog d(owner, QString(), FromText(suggested), "Watch Files (*.wch)");
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Added when the name typed has no suffix, so the suggested "0307_140509" is saved as
    // "0307_140509.wch".
    d.setDefaultSuffix("wch");
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::string();
    return d.selectedFiles().first().toLocal8Bit().toStdString();
}
