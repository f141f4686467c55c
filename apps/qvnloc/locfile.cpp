// Reading and writing the game's text files: the tokenizer, the readers of
// TEXT, DTEXT, DIALOG and subtitle entries, and the writer that regenerates
// a whole file from its items (see locfile.h and locdb.h).
#include "locfile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filer.h"

// ------------------------------------------------------------------ tokenizer

void CTokenFile::Open(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) throw LocError("Cannot open file " + path + ": " + std::strerror(errno));
    OpenBytes(std::move(bytes), path);
}

// Takes over the bytes and starts again at the first one, so one object can tokenize several texts
// in turn. The name is used only in messages.
void CTokenFile::OpenBytes(std::string bytes, std::string name) {
    data_ = std::move(bytes);
    name_ = std::move(name);
    pos_ = 0;
}

namespace {
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Signs and the exponent letter count as part of a number, so "1e+02" stays one token. "5-3"
// becomes one token too, and TokenInteger then refuses it.
bool IsNumberChar(char c) { return IsDigit(c) || c == '+' || c == '-' || c == 'E' || c == 'e'; }
}  // namespace

// Each pass skips blanks and decides by the first character: comments and skipped characters go
// round the loop again, everything else returns. The token is emptied first, so it is empty at the
// end of the data. A string comes back without its quotes and a comment never comes back at all.
TokenKind CTokenFile::NextToken(std::string* token) {
    token->clear();
    const size_t n = data_.size();
    // Throws before the 8193rd character, so a token of exactly 8192 bytes still passes. Strings
    // go through here as well, which makes this the limit for a single text or comment.
    auto add = [&](char c) {
        if (token->size() >= kMaxToken) throw LocError("Token too long");
        *token += c;
    };
    for (;;) {
        while (pos_ < n && (data_[pos_] == ' ' || data_[pos_] == '\t' || data_[pos_] == '\r' || data_[pos_] == '\n'))
            ++pos_;
        // A zero byte ends the input just as the real end does. The position is not moved, so each
        // further call gives kTokEnd again.
        if (pos_ >= n || data_[pos_] == '\0') return kTokEnd;
        const char c = data_[pos_];
        if (c == '"') {
            ++pos_;
            while (pos_ < n && data_[pos_] != '"') add(data_[pos_++]);
            // A string may run over several lines, and its line breaks are kept. One still open at
            // the end of the data is returned as far as it goes.
            if (pos_ < n) ++pos_;
            return kTokString;
        }
        // '#' can only begin an identifier, as in "#none", while '$' may also stand inside it,
        // which makes "$$data" one token.
        if (c == '#' || c == '$' || c == '_' || IsLetter(c)) {
            add(c);
            ++pos_;
            while (pos_ < n && (IsLetter(data_[pos_]) || IsDigit(data_[pos_]) || data_[pos_] == '_' ||
                                data_[pos_] == '$'))
                add(data_[pos_++]);
            return kTokIdentifier;
        }
        // A minus sign directly before a digit is the number's own: flags
        // words with their top bit set are written negative.
        if (IsDigit(c) || (c == '-' && pos_ + 1 < n && IsDigit(data_[pos_ + 1]))) {
            add(c);
            ++pos_;
            while (pos_ < n && IsNumberChar(data_[pos_])) add(data_[pos_++]);
            // For "0.25" the loop above took "0"; the point and "25" follow here. A second number
            // loop after the point lets an exponent follow the fraction.
            if (pos_ < n && data_[pos_] == '.') {
                add(data_[pos_++]);
                while (pos_ < n && IsNumberChar(data_[pos_])) add(data_[pos_++]);
                return kTokNumber;
            }
            // In "00:01:02" the number loop stops at the first colon with "00" in the token. The
            // range '0' to ':' then covers digits and colons together, since ':' directly follows
            // '9' in ASCII.
            if (pos_ < n && data_[pos_] == ':') {
                while (pos_ < n && data_[pos_] >= '0' && data_[pos_] <= ':') add(data_[pos_++]);
                return kTokTime;
            }
            // For "12abc" the number loop took "12" and the letter turns the whole run into an
            // identifier. Names that begin with digits depend on this.
            if (pos_ < n && (IsLetter(data_[pos_]) || IsDigit(data_[pos_]) || data_[pos_] == '_')) {
                while (pos_ < n && (IsLetter(data_[pos_]) || IsDigit(data_[pos_]) || data_[pos_] == '_'))
                    add(data_[pos_++]);
                return kTokIdentifier;
            }
            return kTokNumber;
        }
        if (c == '{' || c == '}') {
            add(c);
            ++pos_;
            return c == '{' ? kTokOpen : kTokClose;
        }
        if (c == '/') {
            if (pos_ + 1 < n && data_[pos_ + 1] == '/') {
                while (pos_ < n && data_[pos_] != '\n') ++pos_;
                continue;
            }
            if (pos_ + 1 < n && data_[pos_ + 1] == '*') {
                const size_t end = data_.find("*/", pos_ + 2);
                pos_ = end == std::string::npos ? n : end + 2;
                continue;
            }
            throw LocError("Invalid character: /");
        }
        ++pos_;  // any other character is skipped
    }
}

// The token is consumed even when its kind is wrong, so there is no going back after the throw. At
// the end of the data the message ends with an empty token.
std::string CTokenFile::Expect(TokenKind kind) {
    std::string token;
    if (NextToken(&token) != kind) throw LocError("Unexpected token: " + token);
    return token;
}

// Takes the signed and the unsigned 32-bit range, -2147483648 to 4294967295, and folds both onto
// the same 32 bits: "4294967295" and "-1" both give -1. Flags words need this, as they may be
// written either way.
int32_t TokenInteger(const std::string& token) {
    // strtoll reports overflow only through errno and never resets it, so an older error would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(token.c_str(), &end, 10);
    if (token.empty() || *end || errno || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX))
        throw LocError("'" + token + "' is not a valid integer value");
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// strtod expects the decimal separator of the current LC_NUMERIC locale. It reads "0.25" whole
// because main sets that category to "C" after creating the QApplication.
float TokenFloat(const std::string& token) {
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (token.empty() || *end) throw LocError("'" + token + "' is not a valid floating point value");
    return static_cast<float>(v);
}

// ------------------------------------------------------------------ readers

namespace {
[[noreturn]] void AssertionFailure(const std::string& what, const CTokenFile& t) {
    throw LocError("Assertion failure: " + what + " (" + t.Name() + ")");
}
// Keywords are compared without case: the writer puts out "Layout" and "end", while the reader's
// own list has "layout" and "END".
bool Is(const std::string& a, const char* b) { return CompareNoCase(a, b) == 0; }
}  // namespace

// Reads one file's entries into the database.
class LocReader {
public:
    LocReader(CLocDB& db, CLocFile& file, CTokenFile& t) : db_(db), file_(file), t_(t) {}

    // The counter belongs to the caller and runs on from file to file; only DTEXT and DIALOG take
    // a number from it. Any other token at this level is passed over one at a time.
    void Run(uint32_t* sequence) {
        std::string token;
        for (;;) {
            const TokenKind k = t_.NextToken(&token);
            if (k == kTokEnd) return;
            if (k == kTokTime) ReadSubtitle(token);
            else if (k != kTokIdentifier) continue;
            else if (Is(token, "TEXT")) ReadText();
            else if (Is(token, "DTEXT")) ReadDText((*sequence)++);
            else if (Is(token, "DIALOG")) ReadDialog((*sequence)++);
        }
    }

private:
    // Reads entries of the form: number, "text", then optionally $$data, "stamp", "comment" and
    // flags. The first token that is not a number must be the closing word, which is consumed
    // here; the caller has consumed the opening. Without $$data the stamp, comment and flags keep
    // their defaults. A language given twice keeps the later text.
    void ReadLanguages(CLocText& item, const char* closing) {
        std::string token;
        TokenKind k = t_.NextToken(&token);
        while (k == kTokNumber) {
            const int32_t language = TokenInteger(token);
            if (language < 0 || language >= kLanguageCount)
                AssertionFailure("language index " + token + " outside 0 to 8", t_);
            LanguageEntry& e = item.lang[language];
            e.text = t_.Expect(kTokString);
            // Reads one token ahead: it is $$data, the number of the next language or the closing
            // word, and the loop condition and the check after the loop decide which.
            k = t_.NextToken(&token);
            if (k == kTokIdentifier && token == "$$data") {
                e.stamp = ParseStamp(t_.Expect(kTokString));
                e.comment = t_.Expect(kTokString);
                e.flags = static_cast<uint32_t>(TokenInteger(t_.Expect(kTokNumber)));
                k = t_.NextToken(&token);
            }
        }
        if (!Is(token, closing)) AssertionFailure("\"" + token + "\" where \"" + closing + "\" closes the entry", t_);
    }

    // The key is taken at this moment, so the id and whatever else Key() uses must be set before.
    // The parameter type turns a dialog into a CLocText pointer, the type that look-ups cast the
    // void pointer back to.
    void Index(CLocText* item) { db_.items.Add(item->Key(), item); }

    void ReadText() {
        anchor_ = nullptr;
        std::string id;
        if (t_.NextToken(&id) != kTokString)
            throw LocError("Error in file: " + file_.path + "\nno text id string: " + id);
        auto item = std::make_unique<CLocText>();
        item->file = &file_;
        item->id = id;
        ReadLanguages(*item, "END");
        // Indexing before the move is fine: the object stays where it is on the heap and only its
        // ownership passes to the list.
        Index(item.get());
        file_.texts.push_back(std::move(item));
    }

    std::unique_ptr<CDialogText> NewDialog(uint32_t sequence) {
        auto d = std::make_unique<CDialogText>();
        d->file = &file_;
        d->sequence = sequence;
        return d;
    }

    // The dialog becomes the anchor only here, after its own "link" has been resolved. Set any
    // earlier, a linked dialog would point to itself.
    void Finish(std::unique_ptr<CDialogText> d) {
        anchor_ = d.get();
        Index(d.get());
        file_.dialogs.push_back(std::move(d));
    }

    // The game's NPC ids are numbers (captain indexes) as often as names.
    std::string NpcId() {
        std::string token;
        const TokenKind k = t_.NextToken(&token);
        if (k != kTokIdentifier && k != kTokNumber) throw LocError("Unexpected token: " + token);
        return token;
    }

    void ReadDText(uint32_t sequence) {
        auto d = NewDialog(sequence);
        d->id = t_.Expect(kTokString);
        const std::string npc = NpcId();
        // "#none" stands for no speaker: npc stays empty, HasNpc() is false and the writer puts
        // out no NPC line.
        if (npc != "#none") d->npc = npc;
        db_.AddNpc(npc);
        ReadLanguages(*d, "END");
        Finish(std::move(d));
    }

    // The fields may come in any order, and unknown words are skipped until END. The "end" of an
    // options list is consumed inside that branch, so an END seen by this loop closes the block
    // itself.
    void ReadDialog(uint32_t sequence) {
        auto d = NewDialog(sequence);
        std::string token;
        for (;;) {
            const TokenKind k = t_.NextToken(&token);
            // Without this check a block that is never closed would loop for ever, since NextToken
            // keeps returning kTokEnd.
            if (k == kTokEnd) throw LocError("Unexpected end of file in a DIALOG block (" + file_.path + ")");
            if (k != kTokIdentifier) continue;
            if (Is(token, "END")) break;
            if (Is(token, "name")) d->id = t_.Expect(kTokIdentifier);
            else if (Is(token, "link")) {
                if (!anchor_) AssertionFailure("\"link\" without a DIALOG or DTEXT before it", t_);
                d->previous = anchor_;
                anchor_->next = d.get();
            } else if (Is(token, "layout")) d->layout = TokenInteger(t_.Expect(kTokNumber));
            else if (Is(token, "choosetime")) d->chooseTime = TokenFloat(t_.Expect(kTokNumber));
            else if (Is(token, "expireevent")) d->expireEvent = t_.Expect(kTokIdentifier);
            else if (Is(token, "npc")) {
                d->npc = NpcId();
                db_.AddNpc(d->npc);
            } else if (Is(token, "distort")) d->distort = TokenFloat(t_.Expect(kTokNumber));
            else if (Is(token, "text")) {
                t_.Expect(kTokOpen);
                ReadLanguages(*d, "}");
            } else if (Is(token, "options")) {
                TokenKind c = t_.NextToken(&token);
                while (c == kTokOpen) {
                    CLocText* choice = d->AddChoice();
                    ReadLanguages(*choice, "}");
                    // A choice's id stands behind its closing brace, so the choice can be indexed
                    // only after its languages and id have been read.
                    choice->id = t_.Expect(kTokIdentifier);
                    Index(choice);
                    c = t_.NextToken(&token);
                }
                if (c != kTokIdentifier || !Is(token, "end"))
                    AssertionFailure("\"options\" not closed by \"end\"", t_);
            }
        }
        Finish(std::move(d));
    }

    // A subtitle has no id in the file. It gets one from the file's path and its time, such as
    // "<path>> 00:01:02", which keeps equal times in different files apart.
    void ReadSubtitle(const std::string& time) {
        anchor_ = nullptr;
        const std::string word = t_.Expect(kTokIdentifier);
        auto item = std::make_unique<CLocText>();
        item->file = &file_;
        item->subtitleTime = time;
        item->id = file_.path + "> " + time;
        if (Is(word, "clear")) item->clear = true;
        else if (Is(word, "text")) {
            // The game also takes one plain string (the English line).
            std::string token;
            const TokenKind k = t_.NextToken(&token);
            if (k == kTokString) item->lang[0].text = token;
            else if (k == kTokOpen) ReadLanguages(*item, "}");
            else throw LocError("Unexpected token: " + token);
        } else {
            throw LocError("clear or text expected after timestamp: " + time);
        }
        Index(item.get());
        file_.texts.push_back(std::move(item));
    }

    CLocDB& db_;
    CLocFile& file_;
    CTokenFile& t_;
    // The last DIALOG or DTEXT of this file, which a following "link" attaches to; a TEXT or
    // subtitle in between sets it back to null. Each file has its own reader, so links do not
    // cross files.
    CDialogText* anchor_ = nullptr;
};

namespace {
// The mode bits are checked as well because access() grants a privileged user writing even where
// no write bit is set.
bool IsReadOnly(const std::string& path, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// More than four characters are required, so "a.INI" is taken but a file named just ".ini" is not.
bool EndsWithIni(const std::string& name) {
    return name.size() > 4 && CompareNoCase(name.substr(name.size() - 4), ".INI") == 0;
}

// Builds the tree depth first, the files of a folder before its subfolders. The sequence starts at
// 1 and is handed to each reader in turn, so dialogs are numbered in load order over the whole
// database.
struct Scan {
    CLocDB& db;
    uint32_t sequence = 1;

    void Folder(CLocDir* parent, const std::string& path) {
        auto dir = std::make_unique<CLocDir>();
        dir->path = path;
        dir->parent = parent;
        dir->db = &db;
        CLocDir* d = dir.get();
        // The folder is attached before its content is read. If a later file throws, everything
        // read so far already belongs to the database and Clear can drop it.
        if (parent) parent->dirs.push_back(std::move(dir));
        else db.root = std::move(dir);
        std::vector<std::string> files, folders;
        if (DIR* h = ::opendir(path.c_str())) {
            while (dirent* e = ::readdir(h)) {
                const std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                struct stat st {};
                // stat follows symbolic links, so linked files and folders are loaded too. An
                // entry that cannot be examined, such as a dangling link, is passed over.
                if (::stat((path + "/" + name).c_str(), &st) != 0) continue;
                if (S_ISDIR(st.st_mode)) folders.push_back(name);
                else if (S_ISREG(st.st_mode) && EndsWithIni(name)) files.push_back(name);
            }
            ::closedir(h);
        } else {
            throw LocError("Cannot open folder " + path + ": " + std::strerror(errno));
        }
        // The listing order of the file system is arbitrary here: names in
        // order keep loads and saves the same from run to run.
        std::sort(files.begin(), files.end());
        std::sort(folders.begin(), folders.end());
        for (const std::string& f : files) File(d, path + "/" + f);
        for (const std::string& f : folders) Folder(d, path + "/" + f);
        // The root is not indexed. The cast to CLocNode matters because the index stores void
        // pointers to folders and files alike, and they must be cast back to the type they were
        // stored as.
        if (parent) db.paths.Add(d->RelativePath(), static_cast<CLocNode*>(d));
    }

    void File(CLocDir* dir, const std::string& path) {
        auto file = std::make_unique<CLocFile>();
        file->path = path;
        file->dir = dir;
        file->db = &db;
        CLocFile* f = file.get();
        dir->files.push_back(std::move(file));
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) f->readOnly = IsReadOnly(path, st);
        CTokenFile t;
        t.Open(path);
        db.Progress("parsing file " + path + " ...");
        LocReader(db, *f, t).Run(&sequence);
        db.paths.Add(f->RelativePath(), static_cast<CLocNode*>(f));
    }
};
}  // namespace

void CLocDB::Load(const std::string& rootPath) {
    // The old content goes first, so pointers to earlier items are invalid whether the load
    // succeeds or throws.
    Clear();
    std::string path = rootPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    Scan scan{*this};
    scan.Folder(nullptr, path);
    Progress(">>>>> Load completed successfully");
}

// ------------------------------------------------------------------ writers

namespace {
// The counterpart of ReadLanguages. Flags are written signed, so 0x80000001 becomes -2147483647
// and TokenInteger restores the same bits. The text goes out as it is and must hold no double
// quote; MainWindow::Store refuses one.
std::string FormatLanguageLine(const CLocText& item, int i) {
    const LanguageEntry& e = item.lang[i];
    return std::to_string(i) + " \"" + e.text + "\" $$data \"" + FormatStamp(e.stamp) + "\" \"" + e.comment +
           "\" " + std::to_string(static_cast<int32_t>(e.flags));
}

// "%.2g" with '.' as the decimal separator whatever the locale.
std::string Short(float v) {
    char text[32];
    // Keeps two significant digits: 3.14159 gives "3.1", and 100 gives "1e+02", which the
    // tokenizer reads back as one number.
    std::snprintf(text, sizeof text, "%.2g", static_cast<double>(v));
    for (char* p = text; *p; ++p)
        if (*p == ',') *p = '.';
    return text;
}

struct Lines {
    std::string out;
    void Add(const std::string& line) { out += line + "\r\n"; }
    void Languages(const CLocText& item, const char* indent) {
        for (int i = 0; i < kLanguageCount; ++i)
            if (!item.lang[i].text.empty()) Add(indent + FormatLanguageLine(item, i));
    }
};
}  // namespace

// The text comes from the items alone, so comments and unknown words of the old file are not
// carried over. All texts and subtitles come first, then all dialogs. A DTEXT entry lives in the
// dialog list and is therefore written as a DIALOG.
std::string CLocDB::FileText(CLocFile& file, double now) {
    Lines l;
    l.Add(std::string(62, '/'));
    // The header consists of "//" lines, which the tokenizer skips. It is therefore not read into
    // the items and does not pile up from save to save.
    l.Add("// File last modified by QvnLoc on " + FormatStamp(now));
    l.Add("//");
    l.Add("");
    for (const auto& x : file.texts) {
        if (x->Kind() == ItemKind::Subtitle) {
            if (x->clear) l.Add(x->subtitleTime + " clear");
            else {
                l.Add(x->subtitleTime + " text {");
                l.Languages(*x, "\t");
                l.Add("}");
            }
        } else {
            l.Add("TEXT \"" + x->id + "\"");
            l.Languages(*x, "\t");
            l.Add("END");
        }
        l.Add("");
    }
    for (const auto& d : file.dialogs) {
        l.Add("DIALOG");
        l.Add("\tname " + d->id);
        // "link" names no target: on reading it attaches to the dialog directly before. The
        // dialogs must therefore be written in list order with nothing in between.
        if (d->previous) l.Add("\tlink");
        // Negative values of layout, choose time and distort mean "not given" (the default is -1),
        // so 0 is written but -1 is not.
        if (d->layout >= 0) l.Add("\tLayout " + std::to_string(d->layout));
        if (d->chooseTime >= 0) l.Add("\tChooseTime " + Short(d->chooseTime));
        if (!d->expireEvent.empty()) l.Add("\tExpireEvent " + d->expireEvent);
        if (!d->npc.empty()) l.Add("\tNPC " + d->npc);
        if (d->distort >= 0) l.Add("\tDistort " + Short(d->distort));
        l.Add("\ttext");
        l.Add("\t{");
        l.Languages(*d, "\t\t");
        l.Add("\t}");
        if (!d->choices.empty()) {
            l.Add("\toptions");
            for (const auto& c : d->choices) {
                l.Add("\t\t{");
                l.Languages(*c, "\t\t\t");
                l.Add("\t\t}");
                l.Add("\t\t" + c->id);
                l.Add("");
            }
            l.Add("\tend");
        }
        l.Add("END");
        l.Add("");
    }
    return l.out;
}

// Unchanged files are left alone and count as saved. A read-only file that has changes counts as a
// failure without any attempt to write it.
bool CLocDB::SaveFile(CLocFile& file) {
    if (!file.IsChanged()) return true;
    Progress("saving file " + file.path + " ...");
    if (file.readOnly || !WriteFileReplacing(file.path, FileText(file, StampNow()))) {
        // The file keeps its old content and its items stay changed, so the
        // next save tries again.
        Progress("***** failed to save " + file.path);
        return false;
    }
    for (auto& x : file.texts) x->changed = false;
    // Choices carry a mark of their own and are reached only through their dialog, hence the inner
    // loop.
    for (auto& d : file.dialogs) {
        d->changed = false;
        for (auto& c : d->choices) c->changed = false;
    }
    file.structureChanged = false;
    return true;
}

// A failure is counted and the walk goes on, so one bad file does not keep the others from being
// saved.
void CLocDB::SaveFolder(CLocDir& dir, int& errors) {
    for (auto& f : dir.files)
        if (!SaveFile(*f)) ++errors;
    for (auto& d : dir.dirs) SaveFolder(*d, errors);
}

int CLocDB::Save() {
    if (!root) return 0;
    int errors = 0;
    SaveFolder(*root, errors);
    ProgressCompleted("Save", errors);
    return errors;
}
