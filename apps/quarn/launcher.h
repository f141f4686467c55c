#pragma once
// The game launcher `quarn`: one small skinned window with six entries
// (single player, multiplayer, modifications, language, speech language,
// exit) and a close box. Single player, multiplayer and a modification write
// the Misc option file and start the game program `zerith` from the
// launcher's folder, after which the launcher ends; a language choice is
// saved and redraws the captions at once. Captions and the list of
// languages come from the game's text files through its virtual disk.
//
// The pure steps (which mods and languages are listed, the entry layout,
// the game's program name and arguments) are free functions so that tests
// check them without a window. Main thread only.

#include <QFont>
#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CVDisk;
class QMenu;

constexpr int kLauncherWidth = 450;
constexpr int kLauncherHeight = 338;
constexpr int kLauncherEntries = 6;          // entries with a caption; index 6 is the close box
constexpr int kLauncherLanguages = 20;       // language indexes probed
constexpr size_t kLauncherModLimit = 1000;   // modifications listed at most
constexpr int kLanguageNameMax = 29;         // UTF-16 characters of a language's own name
constexpr int kMenuTextMax = 99;             // UTF-16 characters of a menu text or drawn caption
constexpr size_t kGameTailMax = 103;         // characters passed on to the game
extern const char* const kMultiplayerModName;  // "QUARN Standard Multiplayer Battles"
extern const char* const kLauncherTitle;       // "Quarn Menu"

// The caption text id of each entry.
extern const char* const kLauncherEntryIds[kLauncherEntries];

// The rectangle of entry i (0-5) or of the close box (6) in client pixels.
QRect LauncherEntryRect(int index);
// The first entry (0-6) whose rectangle holds the point; entries without a
// caption are never hit; -1 for none.
int LauncherEntryAt(const QPoint& at, const std::vector<QString>& captions);

// The modification folders of `modsFolder` offered in the menu: folders
// only, not beginning with '.', not the multiplayer battles folder (any
// case) unless `withMultiplayer`, names that name one folder and fit the
// GameName option; at most `limit`, in name order (any case). The mod tools
// launcher lists them the same way.
std::vector<std::string> ListModFolders(const std::string& modsFolder, size_t limit = kLauncherModLimit,
                                        bool withMultiplayer = false);

// What the language probe found for one language index.
struct LauncherLanguage {
    bool listed = false;     // the language has a non-empty "cur_language_name"
    bool hasSpeech = false;  // and its "sound\dialogs\NN" folder exists
    QString upperName;       // its own name in upper case, at most 29 characters
    QString menuText;        // its own name, at most 99 characters
};
// Probes languages 0-19: languages.ini read through the disk with only each
// language's own texts; the speech folders are looked up below `gameFolder`
// in the file system. Leaves the text table cleared and the code page at
// language 19.
std::vector<LauncherLanguage> ProbeLanguages(CVDisk& disk, const std::string& gameFolder);

// The game program's name for the launcher's own name: "zerith" followed by
// what comes after the launcher's first five characters ("quarn_test" ->
// "zerith_test").
std::string GameProgramName(const std::string& launcherName);
// The launcher's words passed on to the game: every "/win" (any case), as
// typed, as often as given, while they fit in 103 characters with a blank
// after each.
std::vector<std::string> GameTailWords(const std::vector<std::string>& launcherWords);

// Starts the program's log, rewritten at each start: "log/<fileName>" in
// the game folder, else in the user's folder.
void OpenLauncherLog(const std::string& gameFolder, const char* fileName);

// The launcher window and its state.
class LauncherWindow : public QWidget {
public:
    // gameFolder: the launcher's folder (absolute, trailing '/'); baseName:
    // the launcher's file name without extension.
    LauncherWindow(const std::string& gameFolder, const std::string& baseName, std::vector<std::string> gameTail);
    ~LauncherWindow() override;

    // Mods, languages, pictures, fonts and captions; false leaves nothing
    // shown.
    void Init();
    // (Re)loads the captions in the language of the Language option.
    void LoadTexts();
    // Saves the Misc options and starts the game; true when it started
    // (the launcher then ends).
    bool StartGame();
    const std::vector<QString>& Captions() const { return captions_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void HitTest();
    void Activate();
    int ShowMenu(QMenu& menu);
    void ChooseLanguage(QMenu& menu, int chosen, uint32_t* option);
    void DrawEntry(QPainter& p, int index, const QString& caption);
    QImage LoadPicture(const char* file, const char* id, QColor fill);

    std::string gameFolder_, baseName_;
    std::vector<std::string> gameTail_;
    std::unique_ptr<CVDisk> disk_;
    std::unique_ptr<QMenu> modMenu_, languageMenu_, speechMenu_;
    std::vector<std::string> mods_;  // by menu id - 1
    std::vector<LauncherLanguage> languages_;
    std::vector<QString> captions_;
    int hovered_ = -1, pressed_ = -1;
    bool dragging_ = false, initialising_ = false;
    QPoint last_;
    QImage background_, highlight_;
    QFont fontA_, fontB_;
};
