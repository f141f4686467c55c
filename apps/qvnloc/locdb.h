#pragma once
// The localisation database of QvnLoc: the folder tree of a game's (or a
// modification's) text files held in memory, with every text, subtitle,
// dialog and dialog choice carrying nine languages of text, comment, flags
// and edit stamp. Here live the model, the name index CHash, translation
// states, deletion and the merge of another installation's database.
// Reading and writing the files is locfile.cpp (declared here too, since
// CLocDB::Load and CLocDB::Save are the database's own operations).
//
// Texts are bytes in their language's code page (LanguageCodePage); they are
// converted only at the edit controls. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

constexpr int kLanguageCount = 9;
const char* LanguageName(int language);  // "" outside 0 to 8
int LanguageCodePage(int language);       // 1250, 1251, 936, 932, 1252; 0 outside 0 to 8

// A reading or writing error; its message is what the load window shows.
class LocError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stamps are days since 30 Dec 1899 with the time of day as the fraction
// (local time); 0 is "never". FormatStamp gives "MM/DD/YYYY hh:mm:ss" ("" for
// 0); ParseStamp reads that and the two-digit year form "MM/DD/YY hh:mm:ss"
// (20YY), and throws LocError on anything else.
double StampNow();
std::string FormatStamp(double stamp);
double ParseStamp(const std::string& text);

// Letters A to Z compared without case (other bytes as they are).
int CompareNoCase(const std::string& a, const std::string& b);
bool ContainsNoCase(const std::string& hay, const std::string& needle);

// The words of a text for the word count: runs of 0-9, A-Z and a-z (every
// other byte, accented letters too, separates words).
int CountWords(const std::string& text);

// ------------------------------------------------------------------ CHash
// An index from key (A-Z case ignored) to object: an AVL tree for look-up
// and a list in insertion order for enumeration. Deleted entries stay in the
// tree (so a key added again revives its entry) and are kept at the list's
// front, before the live ones.
class CHash {
public:
    CHash();
    ~CHash();
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;

    void Add(const std::string& key, void* object);
    bool Delete(const std::string& key);
    bool Contains(const std::string& key) const;
    void* Find(const std::string& key) const;
    size_t Count() const { return list_.size() - deleted_; }
    // The i-th live entry in insertion order: its key and object.
    const std::string& KeyAt(size_t i) const;
    void* Item(size_t i) const;
    void Clear();
    // Height of the tree (a leaf is 1; empty 0) and whether every node is
    // balanced and ordered: for tests of the index itself.
    int Height() const;
    bool Valid() const;

    struct Node;  // an entry and its tree node

private:
    Node* FindNode(const std::string& key) const;
    Node* Insert(Node* at, const std::string& key, Node** found, std::unique_ptr<Node>* made);
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Node*> list_;  // deleted entries first
    size_t deleted_ = 0;
    Node* root_ = nullptr;
};

// ------------------------------------------------------------------ model
class CLocFile;
class CLocDir;
class CLocDB;
class CDialogText;
struct CSearchOptions;

enum TranslationState : int {
    kSourceEmpty = 0,   // source empty or not final
    kTargetEmpty = 1,
    kTargetOutdated = 2,
    kUpToDate = 3,
    kAllFinal = 4,
};
const char* StateText(int state);

enum class ItemKind { Text, Subtitle, Choice, Dialog };

struct LanguageEntry {
    std::string text, comment;
    uint32_t flags = 0;  // bit 0: final ("Lectured")
    double stamp = 0;
};

class CLocText {
public:
    virtual ~CLocText() = default;
    CLocFile* file = nullptr;
    CDialogText* dialog = nullptr;  // owner, for a dialog choice
    std::string id;
    std::string subtitleTime;       // a subtitle's time token
    bool clear = false;             // a subtitle "clear" line
    LanguageEntry lang[kLanguageCount];
    bool changed = false;

    virtual ItemKind Kind() const;
    virtual std::string Key() const;
    virtual std::string Label() const;
    virtual int State(int source, int target) const;
    virtual bool IsChanged() const { return changed; }
    virtual bool Matches(const CSearchOptions& f, int source, int target) const;
    virtual bool HasNpc() const { return false; }
    // Whether the item's speech file exists for that language.
    bool IsDubbed(int language) const;
    // Merges the French and Italian of `from` (an imported twin) into this.
    void MergeFrom(const CLocText& from, CLocDB& db, int& errors);

protected:
    int OwnState(int source, int target) const;
    bool MatchesOwn(const CSearchOptions& f, int source, int target, int kindBit) const;
};

class CDialogText : public CLocText {
public:
    uint32_t sequence = 0;
    CDialogText* previous = nullptr;  // set by "link"
    CDialogText* next = nullptr;
    int32_t layout = -1;
    float chooseTime = -1;
    std::string expireEvent, npc;
    float distort = -1;
    std::vector<std::unique_ptr<CLocText>> choices;

    CLocText* AddChoice();
    ItemKind Kind() const override { return ItemKind::Dialog; }
    std::string Key() const override;
    std::string Label() const override;
    int State(int source, int target) const override;
    bool IsChanged() const override;
    bool Matches(const CSearchOptions& f, int source, int target) const override;
    bool HasNpc() const override { return !npc.empty(); }
};

// What the path index holds: a folder or a file.
class CLocNode {
public:
    virtual ~CLocNode() = default;
    virtual bool IsFile() const = 0;
};

class CLocFile : public CLocNode {
public:
    bool IsFile() const override { return true; }
    std::string path;  // full path
    CLocDir* dir = nullptr;
    CLocDB* db = nullptr;
    bool readOnly = false;
    bool structureChanged = false;
    std::vector<std::unique_ptr<CLocText>> texts;  // texts and subtitles
    std::vector<std::unique_ptr<CDialogText>> dialogs;

    std::string RelativePath() const;  // after the root, beginning with '/'
    std::string Name() const;          // without folder
    int State(int source, int target) const;
    bool IsChanged() const;
};

class CLocDir : public CLocNode {
public:
    bool IsFile() const override { return false; }
    std::string path;
    CLocDir* parent = nullptr;
    CLocDB* db = nullptr;
    std::vector<std::unique_ptr<CLocFile>> files;
    std::vector<std::unique_ptr<CLocDir>> dirs;

    std::string RelativePath() const;  // "" for the root
    std::string Name() const;
    int State(int source, int target) const;
    bool IsChanged() const;
};

class CLocDB {
public:
    CLocDB() = default;
    ~CLocDB();
    CLocDB(const CLocDB&) = delete;
    CLocDB& operator=(const CLocDB&) = delete;

    std::unique_ptr<CLocDir> root;
    CHash paths;  // relative path -> CLocNode (a CLocDir or a CLocFile)
    CHash items;  // key -> CLocText
    CHash npcs;   // NPC ids (no objects)
    std::string lastMessage;
    std::function<void(const std::string&)> progress;

    // Loads the tree below `rootPath` (a "universe/texts" folder); throws
    // LocError on any reading error (the database is then partly filled:
    // the caller clears it).
    void Load(const std::string& rootPath);
    // Writes every changed file; returns the number of files that failed.
    int Save();
    void Clear();
    void DeleteItem(CLocText* item);
    void AddNpc(const std::string& id);
    // Brings another database's items into this one; returns the errors.
    int Merge(CLocDB& other);
    void Progress(const std::string& message);
    // ">>>>> <what> completed successfully." or "... with %d errors.".
    void ProgressCompleted(const char* what, int errors);
    CLocFile* FindFile(const std::string& relativePath) const;
    CLocDir* FindDir(const std::string& relativePath) const;

    // Regenerates a file's text as it would be saved (lines ended by CR LF).
    static std::string FileText(CLocFile& file, double now);

private:
    friend class LocReader;
    bool SaveFile(CLocFile& file);
    void SaveFolder(CLocDir& dir, int& errors);
    std::vector<std::unique_ptr<CLocText>> removed_;  // deleted items stay alive for the views
};
