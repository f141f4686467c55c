// The localisation database model: languages, stamps, the name index,
// items, states, search matching, deletion and merging (see locdb.h).
#include "locdb.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <locale>

#include "filer.h"

namespace {
// Holds the localisation database in memory and answers questions about it. A tree under
// CLocDB::root owns folders, files, texts and dialogs, while the CHash indexes hold plain pointers
// into that tree, so both must change together. Each item computes its state for a source and
// target language, and dialogs, files and folders report the lowest state found among their
// contents. Search filters run from a dialog down to its choices. DeleteItem takes items out of
// the tree, and Merge brings in newer translations and moves missing items over from a second
// database.
const char* const kLanguageNames[kLanguageCount] = {"English", "German",  "Hungarian", "French",  "Spanish",
                                                    "Italian", "Russian", "Chinese",   "Japanese"};

// Folds ASCII letters only, so other bytes of any code page compare exactly and the index order
// does not depend on the locale.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Days from 1 Jan 1970 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the very end. For 1 Jan 1970 this
    // gives year 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year; January and February are moved to
// the following year in the last step.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// Stamps count days from this date with the time of day as the fraction. Stamp 25569 is therefore
// 1 Jan 1970, and code that goes through the civil-date functions must add or subtract this
// constant.
constexpr int64_t kStampEpoch = -25569;  // 30 Dec 1899 counted from 1 Jan 1970
}  // namespace

const char* LanguageName(int language) {
    return language >= 0 && language < kLanguageCount ? kLanguageNames[language] : "";
}

// The cases are the indexes of kLanguageNames: Hungarian, Russian, Chinese and Japanese have their
// own pages and the other languages share 1252. An unknown language gives 0.
int LanguageCodePage(int language) {
    switch (language) {
        case 2: return 1250;
        case 6: return 1251;
        case 7: return 936;
        case 8: return 932;
        default: return language >= 0 && language < kLanguageCount ? 1252 : 0;
    }
}

double StampNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    const int64_t days = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                       static_cast<unsigned>(tm.tm_mday)) - kStampEpoch;
    // Local time of day as a fraction of 86400 seconds: 06:00 gives .25.
    return static_cast<double>(days) + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

std::string FormatStamp(double stamp) {
    // Zero stands for "no date" and gives an empty text, which ParseStamp turns back into 0. The
    // size limit also keeps the rounding below within range.
    if (stamp == 0 || !std::isfinite(stamp) || std::fabs(stamp) > 3e6) return "";
    // Rounding to whole seconds first keeps a fraction such as 59.9999 from being shown one second
    // too early.
    const int64_t seconds = std::llround(stamp * 86400.0);
    int64_t days = seconds / 86400, rest = seconds % 86400;
    // Division truncates towards zero, so a stamp before the epoch needs a borrow: -0.25 gives
    // days 0 and rest -21600, corrected to day -1 and 64800, which is 12/29/1899 18:00:00.
    if (rest < 0) rest += 86400, --days;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days + kStampEpoch, &y, &m, &d);
    char text[64];
    std::snprintf(text, sizeof text, "%2.2u/%2.2u/%4.4u %2.2u:%2.2u:%2.2u", m, d, static_cast<unsigned>(y),
                  static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest / 60 % 60),
                  static_cast<unsigned>(rest % 60));
    return text;
}

double ParseStamp(const std::string& text) {
    if (text.empty()) return 0;
    // A space at index 8 means a two-digit year, as in "03/15/04 10:20:30", read as 2004 with the
    // time at index 9. With four digits the time starts at index 11.
    const bool shortYear = text.size() > 8 && text[8] == ' ';
    // Reads n digits at a fixed place; a short text or a non-digit throws LocError, so no partial
    // date gets out.
    auto number = [&](size_t at, size_t n) {
        if (at + n > text.size()) throw LocError("'" + text + "' is not a valid date and time");
        unsigned v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') throw LocError("'" + text + "' is not a valid date and time");
            v = v * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return v;
    };
    const unsigned month = number(0, 2), day = number(3, 2);
    const unsigned year = shortYear ? 2000 + number(6, 2) : number(6, 4);
    const size_t t = shortYear ? 9 : 11;
    const unsigned h = number(t, 2), mi = number(t + 3, 2), s = number(t + 6, 2);
    static const unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // kDays allows 29 for February, so the leap year is tested separately. The month test must
    // come first because it guards the index month - 1.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap) ||
        year < 1 || h > 23 || mi > 59 || s > 59)
        throw LocError("'" + text + "' is not a valid date and time");
    return static_cast<double>(DaysFromCivil(year, month, day) - kStampEpoch) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// This order defines the CHash tree, for filing and look-up alike, so a change here affects which
// keys count as equal. Bytes compare as unsigned, and a text that is a prefix of the other sorts
// first.
int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool ContainsNoCase(const std::string& hay, const std::string& needle) {
    if (needle.empty()) return true;
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                       [](char x, char y) { return Fold(x) == Fold(y); }) != hay.end();
}

// Counts runs of ASCII letters and digits; every other byte ends a word. "It's 3 o'clock" gives 5:
// It, s, 3, o, clock.
int CountWords(const std::string& text) {
    int words = 0;
    bool in = false;
    for (char c : text) {
        const bool w = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (w && !in) ++words;
        in = w;
    }
    return words;
}

// ------------------------------------------------------------------ CHash

struct CHash::Node {
    std::string key;
    void* object = nullptr;
    bool deleted = false;
    Node* left = nullptr;
    Node* right = nullptr;
    int height = 1;
};

namespace {
int H(const CHash::Node* n);
}

CHash::CHash() = default;
CHash::~CHash() = default;

CHash::Node* CHash::FindNode(const std::string& key) const {
    Node* n = root_;
    while (n) {
        const int c = CompareNoCase(key, n->key);
        if (c == 0) return n;
        n = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

namespace {
int H(const CHash::Node* n) { return n ? n->height : 0; }
// The children's heights must already be right, so after a rotation the lowered node is fixed
// before the one that took its place.
void Fix(CHash::Node* n) { n->height = 1 + std::max(H(n->left), H(n->right)); }
// Returns the new top of the subtree; the caller must store it where n was, or the rest of the
// subtree is lost.
CHash::Node* RotateRight(CHash::Node* n) {
    CHash::Node* l = n->left;
    n->left = l->right;
    l->right = n;
    Fix(n);
    Fix(l);
    return l;
}
CHash::Node* RotateLeft(CHash::Node* n) {
    CHash::Node* r = n->right;
    n->right = r->left;
    r->left = n;
    Fix(n);
    Fix(r);
    return r;
}
}  // namespace

// Files the key below `at` in one descent: the node the key already has
// goes to *found and the tree stays as it is; otherwise a fresh node for it
// goes to *made and the path back up is rebalanced. The load files every
// item of a tree once, so a look-up first and a descent after it would
// walk each path twice.
CHash::Node* CHash::Insert(Node* at, const std::string& key, Node** found, std::unique_ptr<Node>* made) {
    if (!at) {
        *made = std::make_unique<Node>();
        (*made)->key = key;
        return made->get();
    }
    const int c = CompareNoCase(key, at->key);
    if (c == 0) {
        *found = at;
        return at;
    }
    if (c < 0) at->left = Insert(at->left, key, found, made);
    else at->right = Insert(at->right, key, found, made);
    // No node was added, so no height on the way up can have changed.
    if (*found) return at;
    Fix(at);
    const int balance = H(at->left) - H(at->right);
    if (balance == 2) {
        // When the inner grandchild is the taller one, a single rotation would not restore the
        // balance. Filing C, A, B: at C the balance is 2 and A leans right, so A is rotated left,
        // giving B over A, and then C is rotated right, giving B over A and C.
        if (H(at->left->left) < H(at->left->right)) at->left = RotateLeft(at->left);
        return RotateRight(at);
    }
    if (balance == -2) {
        if (H(at->right->right) < H(at->right->left)) at->right = RotateRight(at->right);
        return RotateLeft(at);
    }
    return at;
}

// A key that is already live keeps its first object; the new one is ignored.
void CHash::Add(const std::string& key, void* object) {
    Node* n = nullptr;
    std::unique_ptr<Node> node;
    root_ = Insert(root_, key, &n, &node);
    if (n) {
        if (!n->deleted) return;
        // A deleted entry comes back: it leaves the deleted front of the
        // list and is enumerated again as the newest live entry.
        n->deleted = false;
        // The spelling may differ in case, but it compares equal, so the node's place in the tree
        // stays right.
        n->key = key;
        n->object = object;
        list_.erase(std::find(list_.begin(), list_.begin() + static_cast<ptrdiff_t>(deleted_), n));
        --deleted_;
        list_.push_back(n);
        return;
    }
    node->object = object;
    // The plain pointer is taken before the move empties node.
    Node* raw = node.get();
    nodes_.push_back(std::move(node));
    list_.push_back(raw);
}

// list_ holds the deleted nodes first, deleted_ of them, then the live ones in order of filing.
// Deleting B from A, B, C gives B | A, C with deleted_ 1, so Item(0) is still A and Item(1)
// becomes C. Indexes of later items shift, which matters to a loop that deletes as it goes.
bool CHash::Delete(const std::string& key) {
    Node* n = FindNode(key);
    if (!n || n->deleted) return false;
    n->object = nullptr;
    n->deleted = true;
    list_.erase(std::find(list_.begin() + static_cast<ptrdiff_t>(deleted_), list_.end(), n));
    list_.insert(list_.begin(), n);
    ++deleted_;
    return true;
}

bool CHash::Contains(const std::string& key) const {
    const Node* n = FindNode(key);
    return n && !n->deleted;
}

// Returns null for a missing key and also for a live key filed with a null object; Contains tells
// the two apart.
void* CHash::Find(const std::string& key) const {
    const Node* n = FindNode(key);
    return n && !n->deleted ? n->object : nullptr;
}

const std::string& CHash::KeyAt(size_t i) const { return list_.at(deleted_ + i)->key; }
void* CHash::Item(size_t i) const { return list_.at(deleted_ + i)->object; }

void CHash::Clear() {
    root_ = nullptr;
    list_.clear();
    nodes_.clear();
    deleted_ = 0;
}

int CHash::Height() const { return H(root_); }

bool CHash::Valid() const {
    // Checks heights, balance and order recursively.
    struct Walk {
        // lo and hi are the nearest keys on either side among the ancestors, null where there is
        // none. Passing them down catches a node that suits its parent but is on the wrong side of
        // a higher one.
        static bool Ok(const Node* n, const std::string* lo, const std::string* hi) {
            if (!n) return true;
            if (lo && CompareNoCase(n->key, *lo) <= 0) return false;
            if (hi && CompareNoCase(n->key, *hi) >= 0) return false;
            if (n->height != 1 + std::max(H(n->left), H(n->right))) return false;
            if (std::abs(H(n->left) - H(n->right)) > 1) return false;
            return Ok(n->left, lo, &n->key) && Ok(n->right, &n->key, hi);
        }
    };
    return Walk::Ok(root_, nullptr, nullptr);
}

// ------------------------------------------------------------------ items

const char* StateText(int state) {
    switch (state) {
        case kSourceEmpty: return "source is empty/unlectured";
        case kTargetEmpty: return "target is empty/outdated";
        case kUpToDate: return "up to date";
        case kAllFinal: return "all final";
        default: return "";
    }
}

// The kind follows from the fields, so setting dialog or subtitleTime also changes the key and
// label.
ItemKind CLocText::Kind() const {
    if (dialog) return ItemKind::Choice;
    return subtitleTime.empty() ? ItemKind::Text : ItemKind::Subtitle;
}

// The prefix keeps the kinds apart in the one index, and a choice also carries its dialog's id:
// choice "2" of dialog "D1" is "opt$D1$2". The key is computed afresh on each call, so changing an
// id or file name while the item is indexed leaves it filed under the old key.
std::string CLocText::Key() const {
    switch (Kind()) {
        case ItemKind::Subtitle: return "sbt$" + file->Name() + "$" + subtitleTime;
        case ItemKind::Choice: return "opt$" + dialog->id + "$" + id;
        default: return "txt$" + id;
    }
}

std::string CLocText::Label() const {
    switch (Kind()) {
        case ItemKind::Subtitle: return "subtitle " + file->Name() + "/" + subtitleTime;
        case ItemKind::Choice: return "dialog choice " + dialog->id + "/" + id;
        default: return "text " + id;
    }
}

// The first test that applies decides, so the order matters: an unusable source hides any state of
// the target. Bit 0 of flags must be set for a source to count, and on the target it separates
// kAllFinal from kUpToDate. s and t must be valid language indexes; they are not checked here.
int CLocText::OwnState(int s, int t) const {
    if (Kind() == ItemKind::Subtitle && clear) return kAllFinal;
    if (lang[s].text.empty() || !(lang[s].flags & 1)) return kSourceEmpty;
    if (lang[t].text.empty()) return kTargetEmpty;
    if (lang[s].stamp > lang[t].stamp) return kTargetOutdated;
    if (!(lang[t].flags & 1)) return kUpToDate;
    return kAllFinal;
}

int CLocText::State(int s, int t) const { return OwnState(s, t); }

// Asks the disk on each call whether a regular .wav file named after the id exists. The folder is
// the two-digit language number under sound/dialogs, two levels above the root, so Russian looks
// in "06".
bool CLocText::IsDubbed(int language) const {
    if (!file || !file->db || !file->db->root || language < 0 || language >= kLanguageCount) return false;
    char folder[8];
    std::snprintf(folder, sizeof folder, "%2.2u", static_cast<unsigned>(language));
    const std::string path = file->db->root->path + "/../../sound/dialogs/" + folder + "/" + id + ".wav";
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// Locale-aware case-insensitive "contains" for texts in a code page: bytes
// below 0x80 fold as ASCII, others must be equal.
bool TextContains(const std::string& hay, const std::string& needle) {
    if (needle.empty()) return true;
    auto fold = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x80 ? static_cast<char>(std::tolower(u)) : c;
    };
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                       [&](char x, char y) { return fold(x) == fold(y); }) != hay.end();
}
}  // namespace

// An empty text filter matches everything, so a default filter narrows nothing by text. s and t
// must be valid indexes into lang.
bool CLocText::MatchesOwn(const CSearchOptions& f, int s, int t, int kindBit) const {
    if (!ContainsNoCase(file->path, f.file) || !ContainsNoCase(id, f.id)) return false;
    if (!TextContains(lang[s].text, f.sourceText) || !TextContains(lang[t].text, f.targetText)) return false;
    if (!(f.kinds & static_cast<uint32_t>(kindBit))) return false;
    // Tested after the text filters, which spares items they have already rejected a look at the
    // disk.
    if (f.undubbed && (!HasNpc() || IsDubbed(t))) return false;
    // The state is the number of the bit to test: for state 2 the mask must contain 4.
    return (f.states >> State(s, t)) & 1;
}

bool CLocText::Matches(const CSearchOptions& f, int s, int t) const {
    // NPC and event belong to dialogs, so a filter that names either one rejects any other item
    // outright.
    if (!f.npc.empty() || !f.event.empty()) return false;
    const ItemKind k = Kind();
    return MatchesOwn(f, s, t, k == ItemKind::Text ? 1 : k == ItemKind::Choice ? 2 : 4);
}

// The back pointers must be set because Kind, Key and Label depend on them. The dialog owns the
// choice, and the returned pointer survives growth of the vector. The choice is not filed in the
// database's index here.
CLocText* CDialogText::AddChoice() {
    auto c = std::make_unique<CLocText>();
    c->dialog = this;
    c->file = file;
    choices.push_back(std::move(c));
    return choices.back().get();
}

std::string CDialogText::Key() const { return "dlg$" + id; }
std::string CDialogText::Label() const { return "dialog " + id; }

// One unfinished choice is enough to lower the whole dialog.
int CDialogText::State(int s, int t) const {
    int state = OwnState(s, t);
    for (const auto& c : choices) state = std::min(state, c->State(s, t));
    return state;
}

bool CDialogText::IsChanged() const {
    if (changed) return true;
    return std::any_of(choices.begin(), choices.end(), [](const auto& c) { return c->IsChanged(); });
}

bool CDialogText::Matches(const CSearchOptions& f, int s, int t) const {
    if (!ContainsNoCase(npc, f.npc) || !ContainsNoCase(expireEvent, f.event)) return false;
    if (MatchesOwn(f, s, t, 2)) return true;
    // With this filter only the dialog's own match counts; its choices are not asked.
    if (f.undubbed) return false;
    // The NPC and event filters were the dialog's; its choices answer the rest.
    CSearchOptions rest = f;
    // CLocText::Matches rejects any filter with an NPC or event set, so without these two resets
    // no choice could match.
    rest.npc.clear();
    rest.event.clear();
    return std::any_of(choices.begin(), choices.end(), [&](const auto& c) { return c->Matches(rest, s, t); });
}

// ------------------------------------------------------------------ files, folders

namespace {
std::string LastPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
// Strips the root's path from the front: with root "/data/loc", "/data/loc/a/b.txt" becomes
// "/a/b.txt". Merge relies on the slash staying when it joins root->path and the relative path
// again.
std::string AfterRoot(const CLocDB* db, const std::string& path) {
    if (!db || !db->root) return path;
    const std::string& r = db->root->path;
    return path.compare(0, r.size(), r) == 0 ? path.substr(r.size()) : path;
}
}  // namespace

std::string CLocFile::RelativePath() const { return AfterRoot(db, path); }
std::string CLocFile::Name() const { return LastPart(path); }

int CLocFile::State(int s, int t) const {
    // Without this case an empty file would keep the starting value and report kAllFinal.
    if (texts.empty() && dialogs.empty()) return kSourceEmpty;
    int state = kAllFinal;
    for (const auto& x : texts) state = std::min(state, x->State(s, t));
    for (const auto& x : dialogs) state = std::min(state, x->State(s, t));
    return state;
}

bool CLocFile::IsChanged() const {
    // A deleted item leaves no item behind to carry a changed flag, so the file remembers the
    // deletion itself.
    if (structureChanged) return true;
    auto ch = [](const auto& x) { return x->IsChanged(); };
    return std::any_of(texts.begin(), texts.end(), ch) || std::any_of(dialogs.begin(), dialogs.end(), ch);
}

// The root, which has no parent, gives the empty text, and FindDir maps that back to the root.
std::string CLocDir::RelativePath() const { return parent ? AfterRoot(db, path) : std::string(); }
std::string CLocDir::Name() const { return LastPart(path); }

int CLocDir::State(int s, int t) const {
    if (files.empty() && dirs.empty()) return kSourceEmpty;
    int state = kAllFinal;
    for (const auto& x : dirs) state = std::min(state, x->State(s, t));
    for (const auto& x : files) state = std::min(state, x->State(s, t));
    return state;
}

bool CLocDir::IsChanged() const {
    auto ch = [](const auto& x) { return x->IsChanged(); };
    return std::any_of(dirs.begin(), dirs.end(), ch) || std::any_of(files.begin(), files.end(), ch);
}

// ------------------------------------------------------------------ database

CLocDB::~CLocDB() = default;

// The indexes point into the tree, so they are emptied before root.reset() destroys the objects.
// Pointers to items, including those kept in removed_, end here.
void CLocDB::Clear() {
    items.Clear();
    paths.Clear();
    npcs.Clear();
    root.reset();
    removed_.clear();
    lastMessage.clear();
}

// The callback is optional. lastMessage is set after it returns, so during the call it still holds
// the previous message.
void CLocDB::Progress(const std::string& message) {
    if (progress) progress(message);
    lastMessage = message;
}

void CLocDB::ProgressCompleted(const char* what, int errors) {
    char line[96];
    if (errors == 0) std::snprintf(line, sizeof line, ">>>>> %s completed successfully.", what);
    else std::snprintf(line, sizeof line, ">>>>> %s completed with %d errors.", what, errors);
    Progress(line);
}

// npcs serves as a set of names: the object is null, so only Contains can tell whether a name is
// there. Adding a name twice does no harm.
void CLocDB::AddNpc(const std::string& id) { npcs.Add(id, nullptr); }

CLocFile* CLocDB::FindFile(const std::string& relativePath) const {
    // paths stores void pointers made from CLocNode*, so they must be cast back to exactly that
    // type before going down to a file or folder.
    auto* n = static_cast<CLocNode*>(paths.Find(relativePath));
    return n && n->IsFile() ? static_cast<CLocFile*>(n) : nullptr;
}

CLocDir* CLocDB::FindDir(const std::string& relativePath) const {
    if (relativePath.empty()) return root.get();
    auto* n = static_cast<CLocNode*>(paths.Find(relativePath));
    return n && !n->IsFile() ? static_cast<CLocDir*>(n) : nullptr;
}

namespace {
// Hands over ownership of the item and closes the gap in the list; returns null and leaves the
// list alone when the item is not in it.
template <class T>
std::unique_ptr<T> Extract(std::vector<std::unique_ptr<T>>& list, const CLocText* item) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == item) {
            std::unique_ptr<T> owned = std::move(*it);
            list.erase(it);
            return owned;
        }
    return nullptr;
}
}  // namespace

void CLocDB::DeleteItem(CLocText* item) {
    if (!item) return;
    CLocFile* file = item->file;
    if (item->dialog) {
        item->dialog->changed = true;
        // The object goes to removed_ instead of being destroyed: Key() below still reads it, and
        // pointers held elsewhere stay valid until Clear.
        if (auto owned = Extract(item->dialog->choices, item)) removed_.push_back(std::move(owned));
    } else if (item->Kind() == ItemKind::Dialog) {
        if (auto owned = Extract(file->dialogs, item)) removed_.push_back(std::move(owned));
    } else if (auto owned = Extract(file->texts, item)) {
        removed_.push_back(std::move(owned));
    }
    items.Delete(item->Key());
    file->structureChanged = true;
}

void CLocText::MergeFrom(const CLocText& x, CLocDB& db, int& errors) {
    if (Kind() == ItemKind::Subtitle) {
        // A cleared subtitle and one with text do not fit together, so the difference is reported
        // as an error and neither side is taken over.
        if (clear != x.clear) {
            db.Progress("***** " + Label() + " clear/text mismatch");
            ++errors;
            return;
        }
        if (clear) return;
    }
    // Only French (3) and Italian (5) are taken over; other languages of an existing item stay as
    // they are.
    for (int l : {3, 5}) {
        // Returns at the first language, so an item in a read-only file counts as one error, not
        // two.
        if (file->readOnly) {
            db.Progress("***** cannot update " + Label() + ", file is readonly");
            ++errors;
            return;
        }
        // Only newer work comes in: the local translation may be the later one.
        if (x.lang[l].stamp <= lang[l].stamp) continue;
        db.Progress("updating " + Label() + " - " + LanguageName(l) + ", last modified on " +
                    FormatStamp(x.lang[l].stamp));
        // Text, flags and stamp move together, because OwnState judges a translation by all three.
        lang[l].text = x.lang[l].text;
        lang[l].flags = x.lang[l].flags;
        lang[l].stamp = x.lang[l].stamp;
        changed = true;
    }
}

// Empties other as it goes: items unknown here are moved, not copied. An error skips only the item
// concerned, so the result is the number of problems and the rest is still merged.
int CLocDB::Merge(CLocDB& other) {
    int errors = 0;
    Progress("");
    Progress("Merging...");
    // Moving items out of the other database changes its lists, so take the
    // entries first.
    std::vector<CLocText*> incoming;
    for (size_t i = 0; i < other.items.Count(); ++i) incoming.push_back(static_cast<CLocText*>(other.items.Item(i)));
    for (CLocText* x : incoming) {
        // A choice whose dialog has just moved can find itself here; its stamps are then equal and
        // MergeFrom changes nothing.
        if (auto* y = static_cast<CLocText*>(items.Find(x->Key()))) {
            y->MergeFrom(*x, *this, errors);
            continue;
        }
        if (x->dialog) continue;  // choices travel with their dialog
        const std::string rel = x->file->RelativePath();
        CLocFile* target = FindFile(rel);
        if (!target) {
            // Folders are matched by relative path and never created. A file without a folder is
            // looked up with the empty path, which means the root.
            CLocDir* dir = root ? FindDir(x->file->dir ? x->file->dir->RelativePath() : std::string()) : nullptr;
            if (!dir) {
                Progress("***** " + x->Label() + ": folder not found, cannot add file " + rel);
                ++errors;
                continue;
            }
            auto file = std::make_unique<CLocFile>();
            file->path = root->path + rel;
            file->dir = dir;
            file->db = this;
            // The plain pointer is taken before the folder becomes the owner.
            target = file.get();
            dir->files.push_back(std::move(file));
            // The cast fixes the pointer type that FindFile and FindDir cast back from.
            paths.Add(rel, static_cast<CLocNode*>(target));
            Progress("new file " + rel + " added");
        }
        if (target->readOnly) {
            Progress("***** cannot add new " + x->Label() + ", file is readonly");
            ++errors;
            continue;
        }
        const std::string label = x->Label();
        // Remembered before x->file is redirected, since the item must still be taken out of its
        // old file's list.
        CLocFile* from = x->file;
        x->file = target;
        // This flag is what makes the target file report IsChanged.
        x->changed = true;
        items.Add(x->Key(), x);
        if (x->Kind() == ItemKind::Dialog) {
            auto* d = static_cast<CDialogText*>(x);
            for (auto& c : d->choices) {
                // Choices stay inside their dialog, but each has its own file pointer and index
                // entry, and both must follow.
                c->file = target;
                c->changed = true;
                items.Add(c->Key(), c.get());
            }
            // Links reach into the other database: they do not travel.
            d->previous = d->next = nullptr;
            // Dialogs left behind in the old file must not point at one that now belongs to this
            // database.
            for (auto& od : from->dialogs) {
                if (od->previous == d) od->previous = nullptr;
                if (od->next == d) od->next = nullptr;
            }
            // Ownership moves last; d stays valid because only the owning pointer changes hands,
            // not the object.
            if (auto owned = Extract(from->dialogs, x)) target->dialogs.push_back(std::move(owned));
            AddNpc(d->npc);
        } else if (auto owned = Extract(from->texts, x)) {
            target->texts.push_back(std::move(owned));
        }
        Progress("new " + label + " added");
    }
    ProgressCompleted("Merge", errors);
    return errors;
}
