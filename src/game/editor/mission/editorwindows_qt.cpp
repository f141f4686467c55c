// The mission editor's Qt windows (dialogs 193, 194, 195).
#include "game/editor/mission/editorwindows.h"
#include "game/editor/mission/movieflavour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "basic/app/dapplication.h"
#include "game/editor/mission/addobjects.h"
#include "game/editor/mission/gimissioneditor.h"
#include "game/ginterface.h"
#include "game/worldview/gvspace.h"
#include "platform/box.h"
#include "script/console/qtwidgets.h"
#include "universe/umission.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

// Last: Qt defines words ("slots") that the game's headers use as names.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// A three-state box whose state only the editor changes (a click asks the
// editor, which inverts it: 1 becomes 0, anything else 1).
class EditorCheck : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // QCheckBox calls this on a click to advance its state. Doing nothing keeps the box as it was,
    // yet clicked is still emitted, so the handler connected in BuildEditor runs and the state
    // changes through SetCheckState.
    void nextCheckState() override {}
};

QString Crlf(const std::string& s) {
    QString t = QString::fromStdString(s);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

// The parent window owns the button and deletes it with itself. The id becomes the object name,
// and the caller connects the click or hides the button.
QPushButton* Button(QWidget* parent, QLayout* layout, const char* text, int id) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::number(id));
    layout->addWidget(b);
    return b;
}

// Left of the game window, inside the desktop's work area.
void PlaceBeside(QWidget* w) {
    // The size is read on the next line, and a window that has not been shown yet has no size from
    // its layout until this call.
    w->adjustSize();
    GRect dialog{0, 0, w->width(), w->height()};
    const GRect game = GameWindowRect();
    GRect work{0, 0, 1920, 1080};
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // QRect's right() and bottom() name the last pixel inside, GRect's edges the first one
        // outside: a 1920 pixel wide area starting at 0 has right() 1919 and needs 1920 here.
        work = GRect{a.left(), a.top(), a.right() + 1, a.bottom() + 1};
    }
    const GRect r = PlaceBesideGame(dialog, game, work);
    w->move(r.left, r.top);
}

// Clicks and entries in these windows become calls on the editor, and the editor pushes its state
// back through Update, SetSaveEnabled and SetCheckState. Row i of the object list stands for
// editor_->objects[i], so the two must keep the same order. Writing to a widget makes Qt emit the
// same signals as a user's action; filling_ (object list) and coupling_ (ship, class and race
// boxes) are set during such writes so that the handlers ignore them.
class QtEditorWindows : public MissionEditorWindows {
public:
    // The order matters: BuildAdd places its window at the right edge of the editor window, which
    // BuildEditor has put in its place by then. The running window is made later, on the first
    // OpenRunning.
    explicit QtEditorWindows(GIMissionEditor* editor) : editor_(editor) {
        BuildEditor();
        BuildAdd();
    }
    // The dialogs have no Qt parent, so nothing else deletes them; their child widgets go with
    // them. running_ may still be null, which delete accepts.
    ~QtEditorWindows() override {
        delete running_;
        delete add_;
        delete editorWindow_;
    }

    void Update(int flags) override {
        // Clearing the list and setting marks emit itemSelectionChanged. Without this guard the
        // handler would send a half-filled set of marks to SyncSelectionFromList and so change the
        // selection being shown.
        filling_ = true;
        if (flags & 1) {
            list_->clear();
            for (GMEObject* o : editor_->objects) list_->addItem(QString::fromStdString(o->GetListName()));
        }
        // Refilling the list loses its marks, so flag 1 sets them again just as flag 2 does. Both
        // bounds are tested because flag 2 alone may come while the list and the objects differ in
        // length.
        if (flags & 3)
            for (int i = 0; i < list_->count() && i < int(editor_->objects.size()); ++i)
                list_->item(i)->setSelected(editor_->objects[size_t(i)]->selected);
        if (flags & 4) properties_->setPlainText(Crlf(PropertiesText()));
        if (flags & 8) UpdateChecks();
        filling_ = false;
    }
    void SetSaveEnabled(bool on) override {
        save_->setEnabled(on);
        movieButtons_[0]->setEnabled(on);  // "Save Movie"
    }
    int CheckState(int id) const override {
        QCheckBox* c = Check(id);
        // An id that is not among the seven boxes reads as indeterminate, and SetCheckState
        // ignores it.
        if (!c) return 2;
        return c->checkState() == Qt::Checked ? 1 : c->checkState() == Qt::Unchecked ? 0 : 2;
    }
    void SetCheckState(int id, int state) override {
        if (QCheckBox* c = Check(id))
            c->setCheckState(state == 1 ? Qt::Checked : state == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
    }
    // The flavour is asked again on each call, since it may have changed after the buttons were
    // made. The running window is left as it is.
    void Show(bool on) override {
        // The movie buttons belong to the movie flavour.
        for (QPushButton* b : movieButtons_) b->setVisible(MovieFlavour::Active());
        editorWindow_->setVisible(on);
        add_->setVisible(on);
    }
    void CloseRunning() override {
        if (running_) running_->hide();
    }
    bool RunningOpen() const override { return running_ && running_->isVisible(); }
    void ShowAddObjects() override {
        // Counters and fleet entries may have changed while the window was hidden, so the offered
        // name is worked out again first.
        RefreshName();
        add_->show();
    }
    void OpenRunning() override {
        // A window closed before opens again as a new one would: its labels
        // empty, beside the game window where that stands now.
        if (running_) {
            if (!running_->isVisible()) {
                for (const char* id : {"1123", "1124"})
                    if (auto* label = running_->findChild<QLabel*>(QString::fromLatin1(id))) label->clear();
                PlaceBeside(running_);
            }
            running_->show();
            running_->raise();
            return;
        }
        running_ = new QDialog;
        running_->setObjectName(QStringLiteral("195"));
        running_->setWindowTitle(QStringLiteral("Running Mission"));
        auto* l = new QVBoxLayout(running_);
        // Two empty labels, the first in the editor's big font; the movie
        // recording buttons are kept hidden.
        auto* label = new QLabel(running_);
        label->setObjectName(QStringLiteral("1123"));
        QFont big(QStringLiteral("Arial"));
        big.setPixelSize(43);
        big.setWeight(QFont::Bold);
        label->setFont(big);
        l->addWidget(label);
        auto* second = new QLabel(running_);
        second->setObjectName(QStringLiteral("1124"));
        l->addWidget(second);
        Button(running_, l, "Start Movie Recording...", 1119)->hide();
        Button(running_, l, "Edit Movie...", 1120)->hide();
        QObject::connect(Button(running_, l, "Edit Mission", 1121), &QPushButton::clicked, [this] {
            GVSpace* v = WorldView();
            // Without a world view or an active mission the editor is not opened, but the window
            // is hidden all the same.
            if (v && ActMission) v->OpenMissionEditor(ActMission->ID, 0, nullptr);
            CloseRunning();
        });
        QObject::connect(Button(running_, l, "Reload Mission", 1129), &QPushButton::clicked,
                         [this] { editor_->ReloadMission(false, false); });
        QObject::connect(Button(running_, l, "Quit", 1165), &QPushButton::clicked, [this] {
            if (editor_->Ask("Quit Mission Editor?", false) == GIMissionEditor::Answer::Yes && Game) Game->Close();
        });
        PlaceBeside(running_);
        running_->show();
    }
    int ListedCount() const override { return list_->count(); }
    void* EditorWindow() const override { return editorWindow_; }
    void* AddWindow() const override { return add_; }

private:
    // checks_ is filled in the order of kEditorCheckIds, so the index found for the id also picks
    // the box.
    QCheckBox* Check(int id) const {
        for (int i = 0; i < 7; ++i)
            if (kEditorCheckIds[i] == id) return checks_[i];
        return nullptr;
    }

    // With nothing hovered, or the first selected object itself hovered, the text is that object's
    // own properties. Otherwise it names the selected and the hovered object and, given a
    // selection, adds the distance and direction between them. Further selected objects play no
    // part.
    std::string PropertiesText() const {
        GMEObject* first = editor_->selection.empty() ? nullptr : editor_->selection.front();
        GMEObject* hover = editor_->hover;
        if (!hover || hover == first) return first ? first->GetProperties() : std::string();
        std::string t = (first ? first->GetListName() : std::string()) + "\r\n--> " + hover->GetListName() + "\r\n";
        if (first) {
            const Vector3 a = first->GetPosition(), b = hover->GetPosition();
            const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            char buf[64];
            // The squares are formed and summed in double, which keeps digits that float would
            // drop for large offsets. An offset of (3, 4, 0) prints "distance / 5".
            const double d = std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz);
            std::snprintf(buf, sizeof buf, "\r\ndistance / %.0f\r\n", d);
            t += buf;
            // Two objects at the same place have no direction, and the division below would be by
            // zero.
            if (d > 0) {
                // The direction to the hover object in the first object's
                // own frame (its world matrix's axes are rows).
                const Matrix4 m = first->GetTransform();
                const float w[3] = {dx / float(d), dy / float(d), dz / float(d)};
                float local[3];
                // Each component is the dot product of the unit direction with one row of the
                // matrix, that is, how far the hovered object lies along that axis of the first
                // object.
                for (int i = 0; i < 3; ++i) local[i] = w[0] * m.m[i][0] + w[1] * m.m[i][1] + w[2] * m.m[i][2];
                // Yaw is 0 straight along the local z axis. The minus sign makes the local +x side
                // negative: a local direction of (1, 0, 0) gives yaw -90 and pitch 0.
                const double yaw = -std::atan2(local[0], local[2]) * 57.29577951308232;
                // Rounding can leave the component slightly beyond 1, for which asin returns NaN;
                // the clamp prevents that. A direction along the local y axis gives pitch 90.
                const double pitch = std::asin(std::clamp(local[1], -1.0f, 1.0f)) * 57.29577951308232;
                std::snprintf(buf, sizeof buf, "angle / %.0f %.0f\r\n", yaw, pitch);
                t += buf;
            }
        }
        return t;
    }

    void UpdateChecks() {
        const auto& sel = editor_->selection;
        // "Dynamic" can be used only when something is selected and all of it is ships or
        // asteroids. One object of another kind disables the box and shows it as indeterminate.
        bool dynOk = !sel.empty();
        int dynAll = -1;
        for (GMEObject* o : sel) {
            if (o->kind != kMEShip && o->kind != kMEAsteroid) dynOk = false;
            const int d = o->IsDynamic() ? 1 : 0;
            // dynAll is -1 before the first object, then 0 or 1 while all agree, and 2 once they
            // differ. It stays 2, since d is never 2: values 1, 0, 1 run through 1, 2, 2.
            dynAll = dynAll == -1 ? d : dynAll == d ? d : 2;
        }
        checks_[0]->setEnabled(dynOk);
        SetCheckState(1113, dynOk ? dynAll : 2);
        // The display bits follow the order of the boxes after "Dynamic", hence the bit + 1 below.
        // A mask of 5 has bits 0 and 2 set and turns on "object" and "bounds".
        for (int bit = 0; bit < 6; ++bit) {
            int state = -1;
            for (GMEObject* o : sel) {
                const int b = (o->displayMask >> bit) & 1;
                state = state == -1 ? b : state == b ? b : 2;
            }
            checks_[bit + 1]->setEnabled(!sel.empty());
            // With no selection the state is still -1, which is shown as indeterminate in a
            // disabled box.
            SetCheckState(kDisplayCheckIds[bit], state < 0 ? 2 : state);
        }
    }

    void BuildEditor() {
        editorWindow_ = new QDialog;
        editorWindow_->setObjectName(QStringLiteral("193"));
        editorWindow_->setWindowTitle(QStringLiteral("Mission Editor"));
        auto* l = new QVBoxLayout(editorWindow_);
        l->addWidget(new QLabel(QStringLiteral("Objects"), editorWindow_));
        list_ = new QListWidget(editorWindow_);
        list_->setObjectName(QStringLiteral("1096"));
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->addWidget(list_);
        QObject::connect(list_, &QListWidget::itemSelectionChanged, [this] {
            if (filling_) return;
            // The marks hold one entry per row in list order, so the editor can match them to its
            // objects by index.
            std::vector<bool> marks;
            for (int i = 0; i < list_->count(); ++i) marks.push_back(list_->item(i)->isSelected());
            editor_->SyncSelectionFromList(marks);
        });
        QObject::connect(list_, &QListWidget::itemDoubleClicked, [this](QListWidgetItem*) {
            // The row handed to the handler is not used: the first selected row gets the focus, so
            // with rows 2 and 5 selected it is row 2.
            for (int i = 0; i < list_->count() && i < int(editor_->objects.size()); ++i)
                if (list_->item(i)->isSelected()) {
                    editor_->FocusObject(editor_->objects[size_t(i)]);
                    break;
                }
        });
        l->addWidget(new QLabel(QStringLiteral("Object Properties"), editorWindow_));
        properties_ = new QPlainTextEdit(editorWindow_);
        properties_->setObjectName(QStringLiteral("1099"));
        properties_->setReadOnly(true);
        l->addWidget(properties_);
        auto* checks = new QGridLayout;
        static const char* const kCheckNames[7] = {"Dynamic", "object", "axises", "bounds",
                                                   "combat",  "artillery", "bomber"};
        for (int i = 0; i < 7; ++i) {
            auto* c = new EditorCheck(QString::fromUtf8(kCheckNames[i]), editorWindow_);
            c->setTristate(true);
            c->setObjectName(QString::number(kEditorCheckIds[i]));
            // The handlers run long after the loop has ended, so each captures its own copy of the
            // id by value.
            const int id = kEditorCheckIds[i];
            QObject::connect(c, &QCheckBox::clicked, [this, id] { editor_->EditorCommand(id); });
            checks_[i] = c;
            // Four boxes to a row: index 5, "artillery", lands in row 1, column 1.
            checks->addWidget(c, i / 4, i % 4);
        }
        l->addLayout(checks);
        auto* buttons = new QGridLayout;
        struct B {
            const char* text;
            int id;
        };
        static const B kButtons[] = {{"Select All", 1111},    {"Delete", 1110},
                                     {"Add Objects", 1112},   {"Save Mission", 1098},
                                     {"Save && Start Mission", 1101}, {"Reload Mission", 1102},
                                     {"Main Menu", 1165}};
        // Counts on through both button loops so that they share one grid of two columns. The
        // seven buttons here end in row 3, column 0, and the first movie button follows in row 3,
        // column 1.
        int n = 0;
        for (const B& b : kButtons) {
            auto* w = new QPushButton(QString::fromUtf8(b.text).replace(QStringLiteral("&&"), QStringLiteral("&&")),
                                      editorWindow_);
            w->setObjectName(QString::number(b.id));
            const int id = b.id;
            QObject::connect(w, &QPushButton::clicked, [this, id] { editor_->EditorCommand(id); });
            buttons->addWidget(w, n / 2, n % 2);
            // Kept so that SetSaveEnabled can reach the "Save Mission" button.
            if (id == 1098) save_ = w;
            // ActMission is looked at once, while the window is built; a mission that becomes
            // active later does not change this button here.
            if (id == 1101 && ActMission && ActMission->Multiplayer) w->setEnabled(false);
            ++n;
        }
        // The movie flavour's buttons (shown only while a movie is edited).
        static const B kMovieButtons[3] = {{"Save Movie", 1126}, {"Edit Mission", 1128}, {"Edit Movie...", 1100}};
        for (int i = 0; i < 3; ++i) {
            auto* w = new QPushButton(QString::fromUtf8(kMovieButtons[i].text), editorWindow_);
            w->setObjectName(QString::number(kMovieButtons[i].id));
            const int id = kMovieButtons[i].id;
            QObject::connect(w, &QPushButton::clicked, [this, id] { editor_->EditorCommand(id); });
            // The constructor shows the window without going through Show, so the flavour has to
            // be applied here too.
            w->setVisible(MovieFlavour::Active());
            buttons->addWidget(w, n / 2, n % 2);
            movieButtons_[i] = w;
            ++n;
        }
        l->addLayout(buttons);
        PlaceBeside(editorWindow_);
        editorWindow_->show();
    }

    void BuildAdd() {
        add_ = new QDialog;
        add_->setObjectName(QStringLiteral("194"));
        add_->setWindowTitle(QStringLiteral("Add Objects"));
        auto* l = new QVBoxLayout(add_);
        type_ = new QComboBox(add_);
        type_->setObjectName(QStringLiteral("1105"));
        for (const char* t : kAddTypeNames) type_->addItem(QString::fromUtf8(t));
        l->addWidget(type_);
        auto combo = [this, l](int id) {
            auto* c = new QComboBox(add_);
            c->setObjectName(QString::number(id));
            l->addWidget(c);
            return c;
        };
        // Builds a box line such as "7 - Name", taking the internal name when there is no display
        // name.
        auto entry = [](int id, const std::string& name, const std::string& display) {
            return QStringLiteral("%1 - %2").arg(id).arg(QString::fromStdString(display.empty() ? name : display));
        };
        shipType_ = combo(1104);
        class_ = combo(1106);
        race_ = combo(1112);
        // The number behind each entry is stored as item data, because unnamed types, classes and
        // races are left out and a row's position then differs from its id. The data 0 and -1 are
        // the "---" values of AddShipChoice.
        shipType_->addItem(QStringLiteral("---"), 0);
        race_->addItem(QStringLiteral("---"), -1);
        if (Universe) {
            for (int id = 1; id < kShipTypeCount; ++id) {
                const UShipType& t = Universe->ShipTypes[id];
                if (!t.Name.empty()) shipType_->addItem(entry(id, t.Name, t.DisplayName), id);
            }
            for (int id = 1; id < kShipClassCount; ++id) {
                const UShipClass& c = Universe->ShipClasses[id];
                // The class box has no "---" entry, so its first row is already a real class.
                if (!c.Name.empty()) class_->addItem(entry(id, c.Name, c.DisplayName), id);
            }
            for (int id = 0; id < 50 && id < kRaceCount; ++id) {
                const URace& r = Universe->Races[id];
                // Race 0 is listed even when it has no name; other races need one.
                if (id == 0 || !r.Name.empty()) race_->addItem(entry(id, r.Name, r.DisplayName), id);
            }
        }
        // Starts on the first race after "---" when the universe supplied any, otherwise on "---"
        // itself.
        race_->setCurrentIndex(race_->count() > 1 ? 1 : 0);
        name_ = new QLineEdit(add_);
        name_->setObjectName(QStringLiteral("1101"));
        name_->setMaxLength(49);
        l->addWidget(name_);
        addButton_ = Button(add_, l, "Add", 1102);
        // Connected only now because adding the first entry moves the index from -1 to 0.
        // RefreshName would then run while name_, addButton_ and the ship boxes were still null.
        QObject::connect(type_, &QComboBox::currentIndexChanged, [this](int) { RefreshName(); });
        // The ship type, class and race boxes follow one another.
        QObject::connect(shipType_, &QComboBox::currentIndexChanged, [this](int at) {
            // Position 0 is "---", and choosing it leaves class and race as they are. coupling_
            // keeps the changes ShowShipChoice makes from being taken for a new choice.
            if (!coupling_ && at > 0) ShowShipChoice(ChooseShipType(ShipChoice(), shipType_->currentData().toInt()));
        });
        QObject::connect(class_, &QComboBox::currentIndexChanged, [this](int at) {
            // Every row here is a real class, so row 0 counts as well. ChooseClass returns ship
            // type 0, which sets that box back to "---".
            if (!coupling_ && at >= 0) ShowShipChoice(ChooseClass(ShipChoice(), class_->currentData().toInt()));
        });
        QObject::connect(addButton_, &QPushButton::clicked, [this] {
            add_->hide();
            editor_->AddFromWindow(type_->currentIndex(), name_->text().toStdString(),
                                   shipType_->currentData().toInt(), class_->currentData().toInt(),
                                   race_->currentData().toInt());
            // Comes after the add, so that a counter or fleet entry it has used up is reflected in
            // the next offer.
            RefreshName();
        });
        // The asteroid group.
        auto* group = new QGridLayout;
        // Makes one labelled line of the group: the label in column 0, the edit field with its
        // default value in column 1.
        auto field = [this, group](const char* label, int row, const QString& name, const QString& value) {
            group->addWidget(new QLabel(QString::fromUtf8(label), add_), row, 0);
            auto* e = new QLineEdit(value, add_);
            e->setObjectName(name);
            group->addWidget(e, row, 1);
            return e;
        };
        prefix_ = field("Name Prefix", 0, QStringLiteral("prefix"), QString());
        prefix_->setMaxLength(39);
        radii_[0] = field("X", 1, QStringLiteral("1114"), QStringLiteral("10000"));
        radii_[1] = field("Y", 2, QStringLiteral("1115"), QStringLiteral("10000"));
        radii_[2] = field("Z", 3, QStringLiteral("1116"), QStringLiteral("10000"));
        power_ = field("ClassPow", 4, QStringLiteral("1117"), QStringLiteral("1.0"));
        power_->setMaxLength(9);
        count_ = field("MaxCount", 5, QStringLiteral("1118"), QStringLiteral("30"));
        for (int i = 0; i < 2; ++i) {
            interval_[i] = new QComboBox(add_);
            interval_[i]->setObjectName(QString::number(1107 + i));
            group->addWidget(interval_[i], 6, i);
        }
        if (Universe)
            for (int id = 1; id < kShipClassCount; ++id) {
                UShipClass& c = Universe->ShipClasses[id];
                // Both boxes get the same entries: the named classes whose Behaviour is 4, each
                // with its class id as data.
                if (c.Name.empty() || c.Behaviour != 4) continue;
                const QString text = QStringLiteral("%1 - %2").arg(id).arg(
                    QString::fromStdString(c.DisplayName.empty() ? c.Name : c.DisplayName));
                for (QComboBox* b : interval_) b->addItem(text, id);
            }
        for (int i = 0; i < 2; ++i) {
            // Preselects class 105 in the first box and 130 in the second. A class that is not
            // listed gives -1, and the box stays on its first entry.
            const int at = interval_[i]->findData(i == 0 ? 105 : 130);
            if (at >= 0) interval_[i]->setCurrentIndex(at);
        }
        l->addLayout(group);
        QObject::connect(Button(add_, l, "Generate", 1103), &QPushButton::clicked, [this] {
            add_->hide();
            // Qt's conversions give 0 for text that is not a number of the wanted type, so "abc"
            // or "10.5" becomes radius 0, and a negative count such as "-5" becomes 0 too. The
            // values go to the editor without a check here.
            const Vector3 radii{float(radii_[0]->text().toInt()), float(radii_[1]->text().toInt()),
                                float(radii_[2]->text().toInt())};
            editor_->GenerateAsteroids(int(count_->text().toUInt()), radii, interval_[0]->currentData().toInt(),
                                       interval_[1]->currentData().toInt(), power_->text().toFloat(),
                                       prefix_->text().toStdString());
            // Replaces whatever prefix was typed with the editor's next suggestion, ready for
            // another group.
            prefix_->setText(QString::fromStdString(editor_->AsteroidPrefix()));
        });
        prefix_->setText(QString::fromStdString(editor_->AsteroidPrefix()));
        RefreshName();
        // frameGeometry includes the title bar and borders, so the window starts one pixel beyond
        // the editor window's outer edge, level with its top.
        if (editorWindow_) add_->move(editorWindow_->frameGeometry().right() + 1, editorWindow_->y());
        add_->show();
    }

    void RefreshName() {
        const int position = type_->currentIndex();
        // Editor kinds start at 1, so position 0 reads kindCounters[1]. With nothing selected the
        // position is -1, and OfferName answers with an empty name and Add disabled.
        const int kind = position + 1;
        const AddNameOffer offer =
            OfferName(position, editor_->mission, kind >= 0 && kind < kMEKindCount ? editor_->kindCounters[kind] : 0);
        name_->setText(QString::fromStdString(offer.name));
        name_->setEnabled(offer.nameEditable);
        addButton_->setEnabled(offer.addEnabled);
        const bool ship = position == 0, asteroid = position == kAddTypeAsteroid;
        // Asteroids have no ship type or race, so both go to "---" and the class to 100. This
        // happens on every refresh, also after an add, so a class picked by hand holds only until
        // the next one.
        if (asteroid) ShowShipChoice(AddShipChoice{0, 100, -1});
        shipType_->setEnabled(ship);
        race_->setEnabled(ship);
        // Asteroids share the class box with ships; the other types use none of the three boxes.
        class_->setEnabled(ship || asteroid);
    }

    AddShipChoice ShipChoice() const {
        // A box without entries has no current data, which reads as 0. That is the class id when
        // there was no universe to fill the box from.
        return {shipType_->currentData().toInt(), class_->currentData().toInt(), race_->currentData().toInt()};
    }
    // Selects the entries of a choice without the boxes answering back.
    void ShowShipChoice(const AddShipChoice& c) {
        coupling_ = true;
        const std::pair<QComboBox*, int> boxes[3] = {{shipType_, c.shipType}, {class_, c.classId}, {race_, c.race}};
        for (const auto& [box, data] : boxes) {
            const int at = box->findData(data);
            // A value with no entry leaves its box unchanged, for example a class that was skipped
            // because it has no name.
            if (at >= 0) box->setCurrentIndex(at);
        }
        coupling_ = false;
    }

    // Not owned. The button handlers call it directly, so it must outlive the windows.
    GIMissionEditor* editor_;
    bool coupling_ = false;
    QDialog* editorWindow_ = nullptr;
    QDialog* add_ = nullptr;
    QDialog* running_ = nullptr;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* properties_ = nullptr;
    // Indexed like kEditorCheckIds: "Dynamic" first, then the six display bits.
    QCheckBox* checks_[7] = {};
    QPushButton* save_ = nullptr;
    QPushButton* movieButtons_[3] = {};  // 1126, 1128, 1100
    QComboBox* type_ = nullptr;
    QComboBox* shipType_ = nullptr;
    QComboBox* class_ = nullptr;
    QComboBox* race_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QLineEdit* prefix_ = nullptr;
    QLineEdit* radii_[3] = {};
    QLineEdit* power_ = nullptr;
    QLineEdit* count_ = nullptr;
    QComboBox* interval_[2] = {};
    bool filling_ = false;
};

}  // namespace

std::unique_ptr<MissionEditorWindows> MissionEditorWindows::Create(GIMissionEditor* editor) {
    // Must come first, since Qt widgets cannot be made before the application object exists.
    // Callers have to cope with the null result.
    if (!EnsureQtWidgets()) return nullptr;
    return std::make_unique<QtEditorWindows>(editor);
}

int MissionEditorWindows::AskYesNoCancel(const char* title, const char* question) {
    if (IsHeadless() || !EnsureQtWidgets()) {
        const BoxAnswer a = ShowBox(title, question, BoxButtons::YesNo, BoxIcon::Question);
        // This box has no Cancel, so the answer here is never 2; anything but Yes counts as No.
        return a == BoxAnswer::Yes ? 0 : 1;
    }
    const auto a = QMessageBox::question(nullptr, QString::fromUtf8(title), QString::fromUtf8(question),
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Closing the box with Escape counts as its Cancel button and gives 2.
    return a == QMessageBox::Yes ? 0 : a == QMessageBox::No ? 1 : 2;
}
