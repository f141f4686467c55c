/*
 * Shows a frameless skinned menu and turns clicks on its entries into saved options and a started
 * game. Init opens the virtual disk, builds the three menus, loads pictures and captions and then
 * shows the window. Mouse handlers store the cursor in last_, HitTest turns it into hovered_, and
 * a release on the entry that was pressed runs Activate. The text table gTexts and the current
 * code page are shared state: ProbeLanguages overwrites both, so LoadTexts has to run after it.
 */
#include "launcher.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "platform/box.h"
#include "platform/paths.h"
#include "platform/qt/qtprocess.h"
#include "script/scriptfiles.h"
#include "script/texts.h"

// Used both as a folder name to leave out of the modifications menu and as the GameName value
// written by the multiplayer entry.
const char* const kMultiplayerModName = "QUARN Standard Multiplayer Battles";
const char* const kLauncherTitle = "Quarn Menu";
// The position here is the entry index used for the rectangles, the captions and the cases in
// Activate; paintEvent also relies on the speech language being entry 4.
const char* const kLauncherEntryIds[kLauncherEntries] = {"lau_Singleplayer", "lau_Multiplayer", "lau_Modifications",
                                                         "lau_Language",     "lau_SpeechLanguage", "lau_Exit"};

namespace {

const char* const kLanguagesFile = "universe\\texts\\systexts\\languages.ini";
const char* const kCaptionsFile = "universe\\texts\\systexts\\gui_launcher.ini";

// A text of the table in the current language's code page as Qt text.
QString FromCodePage(const std::string& text, uint32_t codePage) {
    return QString::fromStdString(CodePageToUtf8(text, codePage));
}

// Reads one text file through the disk into the table; a file that cannot
// be opened is skipped.
void ReadTextFile(CVDisk& disk, const char* name, uint32_t language, bool exactLanguage) {
    // A missing file is only logged. During the language probe the table has just been cleared, so
    // the language then has no name and stays unlisted.
    CVReader* f = disk.Open(name);
    if (!f) {
        LogPrint("launcher: \"%s\" not found", name);
        return;
    }
    CVReaderScript r(f, true);
    gTexts.Read(r, language, false, exactLanguage);
}

bool SameNoCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && ScriptCompareNoCase(a, b) == 0;
}

}  // namespace

// QRect built from two points includes both corners. Entry 0 covers y 166 to 186 and entry 1
// starts at 192, so the five pixel rows between them belong to no entry. The close box is 24 x 24
// pixels.
QRect LauncherEntryRect(int index) {
    if (index == kLauncherEntries) return QRect(QPoint(411, 6), QPoint(434, 29));
    return QRect(QPoint(115, 166 + 26 * index), QPoint(333, 166 + 26 * index + 20));
}

// The close box is exempt from the caption test, so it can be hit even with an empty caption list.
// The point (200, 195) gives entry 1, provided it has a caption.
int LauncherEntryAt(const QPoint& at, const std::vector<QString>& captions) {
    for (int i = 0; i <= kLauncherEntries; ++i) {
        // An entry without a caption lies nowhere.
        if (i < kLauncherEntries && (i >= static_cast<int>(captions.size()) || captions[i].isEmpty())) continue;
        if (LauncherEntryRect(i).contains(at)) return i;
    }
    return -1;
}

// A mods folder that cannot be opened gives an empty list, not an error.
std::vector<std::string> ListModFolders(const std::string& modsFolder, size_t limit, bool withMultiplayer) {
    std::vector<std::string> names;
    DIR* dir = opendir(modsFolder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        // The name is used as one folder below "mods": nothing that could
        // lead elsewhere, nothing the option field would cut.
        if (!IsPlainName(name) || name.size() >= sizeof(MiscOptions{}.GameName)) continue;
        if (!withMultiplayer && SameNoCase(name, kMultiplayerModName)) continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a folder is listed; a link leading nowhere
        // fails and is skipped.
        if (stat(JoinPath(modsFolder, name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        names.push_back(name);
    }
    closedir(dir);
    // readdir returns names in no particular order. Sorting has to come before the limit, so that
    // the names cut off are the last ones in name order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return ScriptCompareNoCase(a, b) < 0; });
    if (names.size() > limit) names.resize(limit);
    return names;
}

// The result holds one element for each index, listed or not, so a language number can index it
// directly.
std::vector<LauncherLanguage> ProbeLanguages(CVDisk& disk, const std::string& gameFolder) {
    std::vector<LauncherLanguage> languages(kLauncherLanguages);
    for (int i = 0; i < kLauncherLanguages; ++i) {
        // Set before reading, because the name is converted below with whatever code page is
        // current.
        SetLanguageCodePage(static_cast<uint32_t>(i));
        // Without this the previous language's name would still be found for a language that has
        // none.
        gTexts.Clear();
        ReadTextFile(disk, kLanguagesFile, static_cast<uint32_t>(i), true);
        const std::string* name = gTexts.Find("cur_language_name");
        if (!name || name->empty()) continue;
        LauncherLanguage& l = languages[i];
        l.listed = true;
        // The cut comes after the conversion, so it counts UTF-16 units and not bytes of the code
        // page.
        l.upperName = FromCodePage(GetTextUpper("cur_language_name"), GetCodePage()).left(kLanguageNameMax);
        l.menuText = FromCodePage(*name, GetCodePage()).left(kMenuTextMax);
        char folder[32];
        // Index 3 looks for "sound\dialogs\03".
        std::snprintf(folder, sizeof folder, "sound\\dialogs\\%02u", static_cast<unsigned>(i));
        l.hasSpeech = !CVDisk::ResolveLoosePath(gameFolder, folder, true).empty();
    }
    gTexts.Clear();
    return languages;
}

// Only the length counts: the first five characters are dropped without being compared. Names of
// five characters or fewer give plain "zerith", and the test also keeps substr from throwing on
// shorter ones.
std::string GameProgramName(const std::string& launcherName) {
    return "zerith" + (launcherName.size() > 5 ? launcherName.substr(5) : std::string());
}

// Each accepted word costs 5 characters with its blank, so 20 of them use 100 and a 21st would
// reach 105 and ends the loop.
std::vector<std::string> GameTailWords(const std::vector<std::string>& launcherWords) {
    std::vector<std::string> tail;
    size_t used = 0;
    for (const std::string& w : launcherWords) {
        if (!SameNoCase(w, "/win")) continue;
        if (used + w.size() + 1 > kGameTailMax) break;
        used += w.size() + 1;
        tail.push_back(w);
    }
    return tail;
}

// Both launcher programs call this before Options::Load, so Options::UserFolder has to work
// without loaded options.
void OpenLauncherLog(const std::string& gameFolder, const char* fileName) {
    bool moved = false;
    const std::string path =
        LogChooseLocation(JoinPath(gameFolder, "log"), JoinPath(Options::UserFolder(), "log"), fileName, &moved);
    LogSetPath(path.c_str());
    LogEnable(true);
    LogWrite(nullptr);
}

// ---------------------------------------------------------------- window

LauncherWindow::LauncherWindow(const std::string& gameFolder, const std::string& baseName,
                               std::vector<std::string> gameTail)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      gameFolder_(gameFolder),
      baseName_(baseName),
      gameTail_(std::move(gameTail)) {
    // Only stores the arguments and sets window attributes; the disk, menus, pictures and captions
    // do not exist until Init has run.
    setObjectName("launcher");
    setWindowTitle(kLauncherTitle);
    setFixedSize(kLauncherWidth, kLauncherHeight);
    // Without tracking, Qt reports moves only while a button is held, and entries would not light
    // up under the cursor.
    setMouseTracking(true);
    // Qt no longer clears the window before painting, so paintEvent must cover every pixel; the
    // background picture does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Defined here because the header only declares CVDisk and QMenu, and unique_ptr needs the
// complete types to delete them.
LauncherWindow::~LauncherWindow() = default;

// The result always covers the whole window, which paintEvent and DrawEntry rely on. A picture
// that is too small counts as missing; of a larger one only the upper left 450 x 338 pixels are
// used.
QImage LauncherWindow::LoadPicture(const char* file, const char* id, QColor fill) {
    QImage image(QString::fromStdString(JoinPath(gameFolder_, file)));
    if (!image.isNull() && image.width() >= kLauncherWidth && image.height() >= kLauncherHeight)
        return image.convertToFormat(QImage::Format_RGB32);
    // A missing picture shows its id instead.
    LogPrint("launcher: picture \"%s\" missing", file);
    QImage plain(kLauncherWidth, kLauncherHeight, QImage::Format_RGB32);
    plain.fill(fill);
    QPainter p(&plain);
    p.setPen(Qt::white);
    p.drawText(QRect(4, 4, 100, 20), Qt::AlignLeft | Qt::AlignTop, id);
    return plain;
}

// initialising_ stays set until the end, so mouse input is ignored and paintEvent does not touch
// captions that are not loaded yet.
void LauncherWindow::Init() {
    initialising_ = true;
    disk_ = std::make_unique<CVDisk>();
    disk_->SetFolder(gameFolder_.c_str());
    // If the disk cannot be set up with the archive, it is initialised without one.
    if (!disk_->Init(JoinPath(gameFolder_, "quarn_00.dat").c_str(), "quarn")) disk_->Init();

    modMenu_ = std::make_unique<QMenu>();
    modMenu_->setObjectName("mods");
    mods_ = ListModFolders(JoinPath(gameFolder_, "mods"));
    // Menu ids start at 1 because ShowMenu returns 0 when nothing was chosen.
    for (size_t i = 0; i < mods_.size(); ++i)
        modMenu_->addAction(QString::fromStdString(mods_[i]))->setData(static_cast<int>(i + 1));

    languageMenu_ = std::make_unique<QMenu>();
    languageMenu_->setObjectName("languages");
    speechMenu_ = std::make_unique<QMenu>();
    speechMenu_->setObjectName("speech");
    languages_ = ProbeLanguages(*disk_, gameFolder_);
    for (int i = 0; i < kLauncherLanguages; ++i) {
        const LauncherLanguage& l = languages_[i];
        if (!l.listed) continue;
        QAction* a = languageMenu_->addAction(l.menuText);
        a->setData(i + 1);
        a->setCheckable(true);
        // The speech menu offers only listed languages that have a speech folder, so it can be
        // shorter than the language menu.
        if (l.hasSpeech) {
            QAction* s = speechMenu_->addAction(l.menuText);
            s->setData(i + 1);
            s->setCheckable(true);
        }
    }

    background_ = LoadPicture("launcher/background.png", "140", QColor(20, 28, 48));
    highlight_ = LoadPicture("launcher/highlight.png", "141", QColor(60, 90, 140));
    fontA_ = QFont("Arial");
    fontA_.setPixelSize(10);
    fontA_.setWeight(QFont::Normal);
    fontB_ = QFont("Arial");
    fontB_.setPixelSize(12);
    fontB_.setWeight(QFont::Bold);

    // Must follow ProbeLanguages, which leaves the text table empty and the code page at the last
    // language.
    LoadTexts();

    // Centred on the desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area need not start at 0, so its origin is added. On a free 1920 x 1080
        // screen the window lands at (735, 371).
        const QRect desk = screen->availableGeometry();
        move(desk.x() + (desk.width() - kLauncherWidth) / 2, desk.y() + (desk.height() - kLauncherHeight) / 2);
    }
    show();
    // Ticks the entry of the saved option: language 3 has menu id 4. If that language is not in
    // the menu, nothing is ticked.
    for (QMenu* m : {languageMenu_.get(), speechMenu_.get()}) {
        const uint32_t value = m == languageMenu_.get() ? Options::Block.Misc.Language
                                                        : Options::Block.Misc.SpeechLanguage;
        for (QAction* a : m->actions())
            if (a->data().toUInt() == value + 1) a->setChecked(true);
    }
    initialising_ = false;
    // Paints made during the setup lacked the captions, so a full one is requested now.
    update();
}

void LauncherWindow::LoadTexts() {
    const uint32_t language = Options::Block.Misc.Language;
    SetLanguageCodePage(language);
    ReadTextFile(*disk_, kLanguagesFile, language, false);
    ReadTextFile(*disk_, kCaptionsFile, language, false);
    // Sized to all entries before filling, since paintEvent indexes it without a check. An entry
    // whose text is empty is neither drawn nor hit.
    captions_.assign(kLauncherEntries, QString());
    for (int k = 0; k < kLauncherEntries; ++k)
        captions_[k] = FromCodePage(GetText(kLauncherEntryIds[k]), GetCodePage()).left(kMenuTextMax);
}

// The options are saved first because the game is a separate process and gets the chosen GameName
// through the option file. On success the exit is queued for the event loop, so the calling mouse
// handler can still return; on failure the launcher stays open.
bool LauncherWindow::StartGame() {
    Options::Save(false, false, true, false);
    const std::string program = GameProgramName(baseName_);
    if (StartDetachedProgram(program, gameTail_, gameFolder_)) {
        LogPrint("launcher: \"%s\" started", program.c_str());
        // The launcher ends; it does not wait for the game.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        return true;
    }
    const std::string text = "Cannot start " + program;
    LogPrint("launcher: %s", text.c_str());
    ShowBox(kLauncherTitle, text.c_str(), BoxButtons::Ok, BoxIcon::Stop);
    return false;
}

void LauncherWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, background_);
    QStringList drawn;
    // During the setup only the first entry's highlight appears over the background, without any
    // caption.
    if (initialising_) {
        DrawEntry(p, 0, QString());
    } else {
        for (int i = 0; i < kLauncherEntries; ++i) {
            if (captions_[i].isEmpty()) continue;
            QString caption = captions_[i];
            if (i == 4) {
                const uint32_t speech = Options::Block.Misc.SpeechLanguage;
                caption += ": ";
                // The option comes from a file and may lie outside the probed languages; then
                // nothing follows the colon.
                if (speech < languages_.size()) caption += languages_[speech].upperName;
            }
            // Cut again because the language name was appended: 99 + 2 + 29 characters could make
            // 130.
            caption = caption.left(kMenuTextMax);
            DrawEntry(p, i, caption);
            drawn << caption;
        }
        DrawEntry(p, kLauncherEntries, QString());
    }
    p.setFont(fontB_);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 419, 305), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, "1.02");
    // What was drawn, for the input-script player's "dump" line.
    setProperty("state", QString("hovered %1; %2").arg(hovered_).arg(drawn.join('|')));
}

void LauncherWindow::DrawEntry(QPainter& p, int index, const QString& caption) {
    const QRect r = LauncherEntryRect(index);
    // The highlight picture is a second skin for the whole window; copying the same rectangle from
    // it lines up with the background.
    if (index == hovered_ || initialising_) p.drawImage(r.topLeft(), highlight_, r);
    if (index >= kLauncherEntries || caption.isEmpty()) return;
    p.setFont(fontA_);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

// Works on last_, which the caller sets first. Repaints only when the entry under the cursor
// changes, not at every mouse move.
void LauncherWindow::HitTest() {
    const int at = LauncherEntryAt(last_, captions_);
    if (at == hovered_) return;
    hovered_ = at;
    update();
}

void LauncherWindow::mouseMoveEvent(QMouseEvent* e) {
    if (initialising_) return;
    const QPoint at = e->position().toPoint();
    // Positions are relative to the window. Pressed at (50, 40) and moved to (57, 43), the window
    // shifts by (7, 3), which puts the cursor back over (50, 40). last_ must therefore stay
    // unchanged during a drag.
    if (dragging_) {
        // The window follows the cursor; the stored point stays under it.
        move(pos() + (at - last_));
    } else {
        last_ = at;
    }
    HitTest();
}

void LauncherWindow::mousePressEvent(QMouseEvent* e) {
    if (initialising_ || e->button() != Qt::LeftButton) return;
    last_ = e->position().toPoint();
    HitTest();
    // Remembered so that the release can tell whether it is still on the same entry. A press
    // beside all entries starts a drag instead.
    pressed_ = hovered_;
    if (hovered_ < 0) dragging_ = true;
}

void LauncherWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (initialising_ || e->button() != Qt::LeftButton) return;
    if (dragging_) {
        dragging_ = false;
    } else {
        last_ = e->position().toPoint();
        HitTest();
        // Pressing one entry and releasing on another does nothing.
        if (hovered_ >= 0 && hovered_ == pressed_) {
            // Reset before Activate, because a menu opened there runs its own event loop and
            // further mouse events can arrive before it returns.
            pressed_ = -1;
            Activate();
            return;
        }
    }
    pressed_ = -1;
}

void LauncherWindow::closeEvent(QCloseEvent* e) {
    e->accept();
    QCoreApplication::exit(0);
}

// Blocks until the menu closes and returns the chosen action's id, or 0 when it was dismissed.
int LauncherWindow::ShowMenu(QMenu& menu) {
    // Shown at the cursor with its bottom edge there.
    const QPoint at = mapToGlobal(last_) - QPoint(0, menu.sizeHint().height());
    QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
}

// A click toggles a checkable action by itself, even switching off the one already ticked, so all
// ticks are set again to leave just the chosen one. The id is one above the language number.
void LauncherWindow::ChooseLanguage(QMenu& menu, int chosen, uint32_t* option) {
    for (QAction* a : menu.actions()) a->setChecked(a->data().toInt() == chosen);
    *option = static_cast<uint32_t>(chosen - 1);
    Options::Save(false, false, true, false);
    LoadTexts();
    update();
}

// Runs the entry under the cursor. Dismissing a menu changes no option and starts nothing.
void LauncherWindow::Activate() {
    MiscOptions& misc = Options::Block.Misc;
    switch (hovered_) {
        case 0:
            // An empty GameName stands for the main campaign.
            misc.GameName[0] = 0;
            StartGame();
            break;
        case 1:
            std::snprintf(misc.GameName, sizeof misc.GameName, "%s", kMultiplayerModName);
            StartGame();
            break;
        case 2: {
            const int id = ShowMenu(*modMenu_);
            // Covers the 0 of a dismissed menu and keeps the index into mods_ in range.
            if (id < 1 || id > static_cast<int>(mods_.size())) break;
            std::snprintf(misc.GameName, sizeof misc.GameName, "%s", mods_[id - 1].c_str());
            StartGame();
            break;
        }
        case 3:
            if (const int id = ShowMenu(*languageMenu_); id > 0) ChooseLanguage(*languageMenu_, id, &misc.Language);
            break;
        case 4:
            if (const int id = ShowMenu(*speechMenu_); id > 0) ChooseLanguage(*speechMenu_, id, &misc.SpeechLanguage);
            break;
        // The exit entry and the close box both end the program.
        case 5:
        case 6:
            QCoreApplication::exit(0);
            break;
        default:
            break;
    }
}
