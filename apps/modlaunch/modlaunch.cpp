/*
 * Lets a modder choose a modification root and a window size, and starts the tools for them. The
 * constructor creates the widgets first and then fills them from Options::Block and the mods
 * folder; the first selection made there is applied without saving. Later choices go through
 * SelectMod and SelectWindowSize, which change the shared option block and save the part they
 * changed. SelectMod also leaves the chosen folder in selectedRoot_, which the converter receives
 * as its argument. Buttons, icons and the tool table share one index.
 */
#include "modlaunch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "launcher.h"
#include "platform/box.h"
#include "platform/paths.h"
#include "platform/qt/qtprocess.h"
#include "script/scriptio.h"

// The row number is also the item number in the window size list, so the order here is the order
// shown. WindowSizeRowOf and SelectWindowSize repeat the length 12 as a literal and must change
// with it.
const WindowSizeRow kWindowSizeTable[12] = {
    {1024, 768, 4, 3},   {1280, 960, 4, 3},   {1280, 1024, 5, 4},  {1280, 720, 16, 9},
    {1366, 768, 16, 9},  {1920, 1080, 16, 9}, {3840, 2160, 16, 9}, {1280, 800, 16, 10},
    {1680, 1050, 16, 10}, {1920, 1200, 16, 10}, {2560, 1080, 21, 9}, {3440, 1440, 21, 9},
};

namespace {

// Always item 0 of the list; SelectMod recognises it by that position and not by this text.
const char* const kMainCampaign = "<none> (Main Campaign)";

// The tools in the order of their buttons. The converter's argument (the
// chosen root) is added when it starts.
const ModTool kTools[] = {
    {"solarsystem", "SOLAR SYSTEM editor", "mission_editor", {"starmapedit"}, "solarsystem.png"},
    {"mission", "MISSION editor", "mission_editor", {}, "mission.png"},
    {"briefing", "BRIEFING editor", "briefing_editor", {}, "briefing.png"},
    {"viewer", "model / texture VIEWER", "viewer", {}, "viewer.png"},
    {"converter", "model / texture CONVERTER", "converter", {}, "converter.png"},
    {"localizer", "text LOCALIZER", "../QvnLoc", {}, "briefing.png"},
    {"windowed", "QUARN windowed", "../zerith", {"/win", "/nolau"}, "game.png"},
};
// Positions in kTools, used by SelectMod and RunTool to reach particular buttons; reordering the
// table means changing these too.
constexpr size_t kSolar = 0, kMission = 1, kBriefing = 2, kViewer = 3, kConverter = 4;
constexpr size_t kToolCount = sizeof kTools / sizeof kTools[0];

}  // namespace

// Resolves ".." and symbolic links through realpath: "/g/modlaunch/" becomes "/g/". If the path
// cannot be resolved, the joined form with ".." in it is returned.
std::string GameFolderOf(const std::string& programFolder) {
    const std::string parent = JoinPath(programFolder, "../");
    char full[4096];
    if (!realpath(parent.c_str(), full)) return parent;
    std::string f = full;
    // realpath gives no trailing slash except for the root folder "/", which must not get a second
    // one.
    if (f.back() != '/') f += '/';
    return f;
}

// Four 32-bit numbers of at most 10 digits and 7 separator characters make 47, so 64 bytes never
// cut the text.
std::string WindowSizeText(const WindowSizeRow& row) {
    char text[64];
    std::snprintf(text, sizeof text, "%u:%u - %u x %u", row.aspectX, row.aspectY, row.width, row.height);
    return text;
}

// 1280 x 720 gives row 3. An unlisted size such as 1600 x 900 is shown as row 0, while the option
// itself keeps its value until the user picks a row.
int WindowSizeRowOf(uint32_t width, uint32_t height) {
    int found = 0;
    for (int i = 0; i < 12; ++i)
        if (kWindowSizeTable[i].width == width && kWindowSizeTable[i].height == height) found = i;
    return found;
}

// The widgets are created without a parent, but adding them to the layouts hands them to the
// dialog, which deletes them. The raw pointers kept in the members are therefore not owned here.
ModLaunchDialog::ModLaunchDialog(const std::string& programFolder)
    : programFolder_(programFolder), gameFolder_(GameFolderOf(programFolder)) {
    setObjectName("modlaunch");
    setWindowTitle("Quarn Modding Tools");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select modification"));
    mods_ = new QComboBox;
    mods_->setObjectName("mods");
    layout->addWidget(mods_);
    auto* sizeRow = new QGridLayout;
    sizeRow->addWidget(new QLabel("Window size"), 0, 0);
    sizes_ = new QComboBox;
    sizes_->setObjectName("windowsize");
    sizeRow->addWidget(sizes_, 0, 1);
    layout->addLayout(sizeRow);
    auto* tools = new QGridLayout;
    for (size_t i = 0; i < kToolCount; ++i) {
        auto* icon = new QLabel;
        icon->setObjectName(QString(kTools[i].objectName) + "_icon");
        icon->setFixedSize(32, 32);
        auto* button = new QPushButton(kTools[i].caption);
        button->setObjectName(kTools[i].objectName);
        tools->addWidget(icon, static_cast<int>(i), 0);
        tools->addWidget(button, static_cast<int>(i), 1);
        // The index is captured by value, so each button keeps its own row of kTools after the
        // loop has ended.
        connect(button, &QPushButton::clicked, this, [this, i] { RunTool(i); });
        buttons_.push_back(button);
        icons_.push_back(icon);
    }
    layout->addLayout(tools);
    auto* quit = new QPushButton("Quit");
    quit->setObjectName("quit");
    connect(quit, &QPushButton::clicked, this, [] { QCoreApplication::exit(0); });
    layout->addWidget(quit);
    // A user's choice (not the filling of the lists) saves at once.
    connect(mods_, &QComboBox::activated, this, [this](int) { SelectMod(true); });
    connect(sizes_, &QComboBox::activated, this, [this](int) { SelectWindowSize(); });
    // Has to come last, because it works on both lists and indexes buttons_ and icons_.
    FillLists();
}

void ModLaunchDialog::FillLists() {
    MiscOptions& misc = Options::Block.Misc;
    mods_->clear();
    mods_->addItem(kMainCampaign);
    // An empty GameName means the main campaign, item 0; otherwise nothing is selected until a
    // folder matches.
    int selected = misc.GameName[0] ? -1 : 0;
    const std::vector<std::string> names = ListModFolders(JoinPath(gameFolder_, "mods"), kLauncherModLimit, true);
    for (const std::string& n : names) {
        // count() before the item is added is the position it will get, so the first modification
        // is item 1.
        if (ScriptCompareNoCase(n, misc.GameName) == 0) selected = mods_->count();
        mods_->addItem(QString::fromStdString(n));
    }
    // A GameName naming no folder leaves the list without a selection.
    mods_->setCurrentIndex(selected);
    SelectMod(false);

    sizes_->clear();
    for (const WindowSizeRow& row : kWindowSizeTable) sizes_->addItem(QString::fromStdString(WindowSizeText(row)));
    sizes_->setCurrentIndex(
        WindowSizeRowOf(Options::Block.Display.WindowedSize[0], Options::Block.Display.WindowedSize[1]));

    // Pictures are scaled to fit 32 x 32 with their proportions kept: 64 x 32 becomes 32 x 16.
    for (size_t i = 0; i < kToolCount; ++i) {
        QPixmap icon(QString::fromStdString(JoinPath(programFolder_, std::string("icons/") + kTools[i].icon)));
        if (icon.isNull()) icons_[i]->setText(kTools[i].icon);  // a missing picture shows its name
        else icons_[i]->setPixmap(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

// Applies the current list item to the option block, the buttons and selectedRoot_. Item 0 and an
// empty selection (-1) both count as the main campaign.
void ModLaunchDialog::SelectMod(bool save) {
    MiscOptions& misc = Options::Block.Misc;
    const int at = mods_->currentIndex();
    std::string root;
    if (at > 0) {
        const std::string name = mods_->currentText().toStdString();
        // ListModFolders has already dropped names too long for this field, so the name is stored
        // whole.
        std::snprintf(misc.GameName, sizeof misc.GameName, "%s", name.c_str());
        root = JoinPath(JoinPath(gameFolder_, "mods"), name);
        const bool battles = ScriptCompareNoCase(name, kMultiplayerModName) == 0;
        // The multiplayer battles folder leaves only the mission editor, the localizer and the
        // windowed game available; the briefing button is disabled for every modification.
        for (size_t t : {kSolar, kViewer, kConverter}) buttons_[t]->setEnabled(!battles);
        buttons_[kBriefing]->setEnabled(false);
    } else {
        misc.GameName[0] = 0;
        root = gameFolder_;
        for (size_t t : {kSolar, kViewer, kConverter, kBriefing}) buttons_[t]->setEnabled(true);
    }
    if (save) Options::Save(false, false, true, false);
    char full[4096];
    // With the game in "/g/", the main campaign gives "/g" and a modification "/g/mods/<name>". A
    // path that cannot be resolved is kept as joined.
    selectedRoot_ = realpath(root.c_str(), full) ? full : root;
    buttons_[kMission]->setEnabled(true);
    setProperty("state", QString::fromStdString("root " + selectedRoot_));
}

void ModLaunchDialog::SelectWindowSize() {
    const int row = sizes_->currentIndex();
    // An empty selection reports -1, which must not index the table.
    if (row < 0 || row >= 12) return;
    Options::Block.Display.WindowedSize[0] = kWindowSizeTable[row].width;
    Options::Block.Display.WindowedSize[1] = kWindowSizeTable[row].height;
    Options::Save(true, false, false, false);
}

// A bare name such as "viewer" gets a second try in the game folder. A name with a slash, such as
// "../zerith", already states its place and is tried once. The working folder is modlaunch's own
// in both cases.
bool ModLaunchDialog::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    bool started = StartDetachedProgram(program, arguments, programFolder_);
    // The build puts the viewer into the game folder.
    if (!started && program.find('/') == std::string::npos)
        started = StartDetachedProgram(JoinPath(gameFolder_, program), arguments, programFolder_);
    if (started) {
        LogPrint("modlaunch: \"%s\" started", program.c_str());
        return true;
    }
    const std::string text = "Failed to start " + program;
    LogPrint("modlaunch: %s", text.c_str());
    ShowBox("Quarn", text.c_str(), BoxButtons::Ok, BoxIcon::Stop);
    return false;
}

// Works on a copy of the table's arguments, so the chosen root is not carried over to the next
// start. The result can be ignored because StartProgram has already shown the box.
void ModLaunchDialog::RunTool(size_t index) {
    std::vector<std::string> arguments = kTools[index].arguments;
    if (index == kConverter) arguments.push_back(selectedRoot_);
    StartProgram(kTools[index].program, arguments);
}

void ModLaunchDialog::closeEvent(QCloseEvent* e) {
    // Closing by the caption bar is the Quit button.
    e->accept();
    QCoreApplication::exit(0);
}
