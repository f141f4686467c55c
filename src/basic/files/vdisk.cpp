/*
 * Finds and opens game data by name, trying a block of memory, then a mounted mod, a patch
 * archive, loose files and last the disk's own archive. Init reads an archive's directory into a
 * tree of items with a sorted index; MountMod comes after it, because Init drops a mounted mod.
 * Open and Exists both go through Find, which asks the attached disks before its own OpenReader
 * and TryOpen. Loose names match in any letter case through folder listings shared by the whole
 * program. FindFirst, FindNext and FindClose enumerate folders, and a disk deletes the readers and
 * finds still registered when it is destroyed.
 */
#include "basic/files/vdisk.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "platform/paths.h"

// The disk that OpenFromVDisk and the mod directory functions work on. While it is null the first
// finds nothing and the others do nothing.
CVDisk* VDisk = nullptr;

CVItem::~CVItem() = default;

namespace {

// Orders names as strcasecmp does in the C locale (ASCII letters folded,
// other bytes by value); a name ends at its first zero byte, as a C string.
int FoldCompare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        // Equal bytes end the loop only at the zero byte. When one name is a prefix of the other
        // its zero meets a letter: "ab" against "abc" gives 0 - 'c', a negative result, so the
        // shorter name sorts first.
        if (ca != cb || ca == 0) return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

}  // namespace

// Has to run again after Children changes, because FindChild sees only what Lookup lists. Lookup
// holds positions, so Children keeps the archive's order for enumeration: children "b", "A", "c"
// give Lookup 1, 0, 2.
void CVItem::IndexChildren() {
    Lookup.resize(Children.size());
    for (uint32_t i = 0; i < Lookup.size(); ++i) Lookup[i] = i;
    // Stable: of equal names the first in the folder comes first.
    std::stable_sort(Lookup.begin(), Lookup.end(), [this](uint32_t a, uint32_t b) {
        return FoldCompare(Children[a]->Name.c_str(), Children[b]->Name.c_str()) < 0;
    });
}

// Binary search over Lookup with the same comparison that sorted it; a different one would miss
// names. lower_bound lands on the first of equal names, which the stable sort made the earliest in
// the folder. The result belongs to this item and lasts as long as its Children.
const CVItem* CVItem::FindChild(const char* name) const {
    auto it = std::lower_bound(Lookup.begin(), Lookup.end(), name, [this](uint32_t i, const char* n) {
        return FoldCompare(Children[i]->Name.c_str(), n) < 0;
    });
    if (it == Lookup.end() || FoldCompare(Children[*it]->Name.c_str(), name) != 0) return nullptr;
    return Children[*it].get();
}

namespace {

// ---- Loose files: names resolved case-insensitively ------------------------

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A plain suffix test without regard to case: ".txt" accepts "A.TXT". An empty extension accepts
// every name.
bool EndsWithNoCase(const std::string& name, const std::string& ext) {
    if (ext.empty()) return true;
    if (name.size() < ext.size()) return false;
    return strcasecmp(name.c_str() + name.size() - ext.size(), ext.c_str()) == 0;
}

// Splits a data name at '\' and '/', dropping empty and "." components and
// resolving ".."; false when ".." would leave the top.
bool SplitName(const char* name, std::vector<std::string>* parts) {
    // The components are resolved as text, without looking at the disk: "Data\Maps\..\Units" gives
    // "Data", "Units", while "..\Units" fails because nothing is left to pop. An empty name
    // succeeds with no components and so stands for the base folder itself.
    parts->clear();
    std::string part;
    auto flush = [&]() -> bool {
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (parts->empty()) return false;
            parts->pop_back();
        } else {
            parts->push_back(part);
        }
        part.clear();
        return true;
    };
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            if (!flush()) return false;
        } else {
            part += *p;
        }
    }
    // The last component has no separator behind it, so it is flushed here; a trailing separator
    // leaves an empty part, which is dropped.
    return flush();
}

// Follows symbolic links, as stat does. Pipes, devices and other special files count as missing,
// so they are neither opened nor listed; isFolder is set only on success.
bool StatKind(const std::string& path, bool* isFolder) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        *isFolder = true;
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        *isFolder = false;
        return true;
    }
    return false;
}

// Listings of folders, made once per folder: lower-case name -> real name
// and kind.
enum class Kind : uint8_t { File, Folder, Unknown };
struct Listed {
    std::string real;
    Kind kind;
};
// The outer key is the folder path with its closing '/', the inner one the lower-case name. An
// entry stays until ForgetListings, and the lock covers both levels.
struct Listings {
    std::mutex lock;
    std::unordered_map<std::string, std::unordered_map<std::string, Listed>> folders;
};

// Created at the first call, so it is ready even for callers that run during static
// initialization.
Listings& TheListings() {
    static Listings listings;
    return listings;
}

// The real name of `lowerName` in the folder `dir` (absolute, ending in '/').
bool FindInFolder(const std::string& dir, const std::string& lowerName, std::string* real, Kind* kind) {
    Listings& l = TheListings();
    std::lock_guard<std::mutex> guard(l.lock);
    // A folder that cannot be opened is remembered with an empty listing, so it is not tried again
    // until ForgetListings.
    auto it = l.folders.find(dir);
    if (it == l.folders.end()) {
        std::unordered_map<std::string, Listed> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (struct dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n == "." || n == "..") continue;
                // The kind is Unknown for symbolic links and on file systems that do not report a
                // type. ResolveLoosePath settles it with StatKind only when it matters, which
                // saves one stat per listed name.
                Kind k = e->d_type == DT_DIR ? Kind::Folder : e->d_type == DT_REG ? Kind::File : Kind::Unknown;
                std::string key = LowerAscii(n);
                auto found = names.find(key);
                // Several names differing in case only: the smallest wins,
                // whatever order the file system lists them in.
                if (found == names.end() || n < found->second.real) names[key] = Listed{n, k};
            }
            closedir(d);
        }
        it = l.folders.emplace(dir, std::move(names)).first;
    }
    auto f = it->second.find(lowerName);
    if (f == it->second.end()) return false;
    *real = f->second.real;
    *kind = f->second.kind;
    return true;
}

// Puts the program's folder in place of an empty name and makes sure of the closing '/', which
// FindInFolder's keys and the plain string joins rely on. A relative folder is not made absolute.
std::string AbsoluteFolder(std::string folder) {
    if (folder.empty()) folder = GetExeFolder();
    if (folder.back() != '/') folder += '/';
    return folder;
}

// Shared by all disks that have no folder of their own. The saved folder has meaning only while
// entered is true.
struct CurrentFolderState {
    std::mutex lock;
    std::string folder;  // empty: the program's folder
    std::string saved;   // EnterModDirectory
    bool entered = false;
};

CurrentFolderState& Current() {
    static CurrentFolderState state;
    return state;
}

// ---- Archive directory ------------------------------------------------------

// Reads entry records with bounds against the file size.
class DirectoryReader {
public:
    // The count of consumed bytes starts behind the signature, so that Consumed gives a position
    // in the file and, once the root is read, the start of the data.
    DirectoryReader(CVFile& file, uint64_t fileSize, uint64_t start)
        : file_(file), fileSize_(fileSize), consumed_(start) {}

    // Reads one record and, for a folder, its children depth first. A record is a folder byte, a
    // 16-bit name length, the name, 32-bit offset and size and a scrambled byte; a folder adds a
    // 32-bit child count. Numbers are little-endian. On failure the item may be half filled, so
    // the caller has to discard the whole tree.
    bool ReadRecord(CVItem* item, int depth) {
        // Each level of folders is a level of recursion here, so this limit also bounds the stack
        // a damaged directory can use.
        if (depth > VDISK_MAX_DEPTH) return Damaged("folders nested too deeply");
        uint8_t folder = 0;
        uint16_t nameLength = 0;
        if (!Get(&folder, 1) || !Get16(&nameLength)) return false;
        if (nameLength > VDISK_MAX_PATH) return Damaged("entry name too long");
        char name[VDISK_MAX_PATH + 1];
        if (!Get(name, nameLength)) return false;
        name[nameLength] = 0;
        uint32_t offset = 0, size = 0;
        uint8_t scrambled = 0;
        if (!Get32(&offset) || !Get32(&size) || !Get(&scrambled, 1)) return false;
        item->Folder = folder != 0;
        item->Name.assign(name, nameLength);
        item->Offset = offset;
        item->Size = size;
        item->Scrambled = scrambled != 0;
        if (!item->Folder) {
            ++files_;
            return true;
        }
        uint32_t count = 0;
        if (!Get32(&count)) return false;
        // Every child record takes at least 12 bytes.
        if (static_cast<int32_t>(count) < 0 || count > (fileSize_ - consumed_) / 12)
            return Damaged("child count beyond the file");
        item->ChildCount = static_cast<int32_t>(count);
        // The check above bounds this allocation by the bytes left: with 120 bytes remaining, a
        // count above 10 is refused before any memory is reserved for it.
        item->Children.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto child = std::make_unique<CVItem>();
            child->Parent = item;
            if (!ReadRecord(child.get(), depth + 1)) return false;
            item->Children.push_back(std::move(child));
        }
        // Only after the last child is in place, since the index covers the children present at
        // the time of the call.
        item->IndexChildren();
        return true;
    }

    uint64_t Consumed() const { return consumed_; }
    const char* Problem() const { return problem_; }

private:
    bool Get(void* dst, uint32_t n) {
        if (n == 0) return true;
        if (file_.Read(dst, n) != n) return Damaged("directory runs past the end of the file");
        consumed_ += n;
        return true;
    }
    bool Get16(uint16_t* v) {
        uint8_t b[2];
        if (!Get(b, 2)) return false;
        *v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool Get32(uint32_t* v) {
        uint8_t b[4];
        if (!Get(b, 4)) return false;
        *v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool Damaged(const char* what) {
        // Only the pointer is kept, so the text must be a literal or live as long as the reader.
        // The first reason stays.
        if (!problem_) problem_ = what;
        return false;
    }

    CVFile& file_;
    uint64_t fileSize_;
    uint64_t consumed_;
    uint64_t files_ = 0;
    const char* problem_ = nullptr;
};

// Offsets count from the end of the directory, so this can run only once the whole directory has
// been read. The sum starts with the 64-bit dataStart, so large 32-bit offsets and sizes cannot
// wrap around and appear to fit.
bool EntriesInside(const CVItem& item, uint64_t dataStart, uint64_t fileSize) {
    if (!item.Folder) return dataStart + item.Offset + item.Size <= fileSize;
    for (const auto& c : item.Children)
        if (!EntriesInside(*c, dataStart, fileSize)) return false;
    return true;
}

// CVFile's "from disk" files read through a reader of the virtual disk.
class ReaderSource final : public CVFileSource {
public:
    explicit ReaderSource(CVReader* reader) : reader_(reader) {}
    // The source owns its reader. A reader still registered when its disk is destroyed is deleted
    // by the disk, so the source has to go before the disk does.
    ~ReaderSource() override { delete reader_; }
    uint32_t Size() const override { return reader_->Size(); }
    uint32_t Read(void* destination, uint32_t count) override { return reader_->Read(destination, count); }
    uint32_t Seek(uint32_t position) override { return reader_->Seek(position); }

private:
    CVReader* reader_;
};

// Looks at VDisk at each call, so it may be installed before that pointer is set. The caller owns
// the returned source.
CVFileSource* OpenFromVDisk(const char* name) {
    if (!VDisk) return nullptr;
    CVReader* r = VDisk->Open(name, nullptr, false);
    return r ? new ReaderSource(r) : nullptr;
}

}  // namespace

// ---- Current folder ------------------------------------------------------------

void CVDisk::SetCurrentFolder(const char* folder) {
    std::lock_guard<std::mutex> guard(Current().lock);
    Current().folder = folder ? folder : "";
}

std::string CVDisk::GetCurrentFolder() {
    std::lock_guard<std::mutex> guard(Current().lock);
    return AbsoluteFolder(Current().folder);
}

// Needed after files are created or renamed if they are to be found in another letter case. A new
// "Save.txt" is found under exactly that name without it, but "save.txt" misses it while the old
// listing stands.
void CVDisk::ForgetListings() {
    std::lock_guard<std::mutex> guard(TheListings().lock);
    TheListings().folders.clear();
}

// Returns the real path, or an empty string when the name is missing, leaves the folder or is of
// the wrong kind. An empty name gives the base folder with its closing '/'; other folders come
// back without one, so callers add it themselves.
std::string CVDisk::ResolveLoosePath(const std::string& folder, const char* name, bool wantFolder) {
    // Data names stay below the folder: an absolute or drive-style name is
    // never joined to the file system's root.
    if (!name || IsRootedName(name)) return {};
    std::string base = AbsoluteFolder(folder);
    std::vector<std::string> parts;
    if (!SplitName(name, &parts)) return {};
    std::string exact = base;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) exact += '/';
        exact += parts[i];
    }
    bool isFolder = false;
    // The usual case, a name written as on disk, costs one stat and no listing. A match of the
    // wrong kind ends the search; other spellings are not tried.
    if (StatKind(exact, &isFolder)) return isFolder == wantFolder ? exact : std::string();
    // Walk the components against the folder listings; a name missing from
    // a listing made before it was created is tried as written.
    std::string path = base;
    Kind kind = Kind::Unknown;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string real;
        if (!FindInFolder(path, LowerAscii(parts[i]), &real, &kind)) {
            bool folderHere = false;
            if (!StatKind(path + parts[i], &folderHere)) return {};
            real = parts[i];
            kind = folderHere ? Kind::Folder : Kind::File;
        }
        path += real;
        if (i + 1 < parts.size()) {
            // A file cannot have components below it. An Unknown kind goes on, since it may be a
            // link to a folder; if it is not, the next component fails both look-ups.
            if (kind == Kind::File) return {};
            path += '/';
        }
    }
    if (kind == Kind::Unknown) {
        if (!StatKind(path, &isFolder)) return {};
        kind = isFolder ? Kind::Folder : Kind::File;
    }
    if ((kind == Kind::Folder) != wantFolder) return {};
    return path;
}

// Entering twice is the same as entering once: the second call returns early, so the saved folder
// is not overwritten with the mod's. One LeaveModDirectory therefore undoes any number of calls,
// and the mod has to be mounted still when it runs.
void EnterModDirectory() {
    if (!VDisk || !VDisk->ModDisk()) return;
    CurrentFolderState& c = Current();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.entered) return;
    c.saved = c.folder;
    c.entered = true;
    c.folder = VDisk->ModDisk()->GetFolder();
}

void LeaveModDirectory() {
    if (!VDisk || !VDisk->ModDisk()) return;
    CurrentFolderState& c = Current();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.entered) return;
    c.folder = c.saved;
    c.entered = false;
}

// ---- The disk ---------------------------------------------------------------------

CVDisk::CVDisk() {
    // The disk is itself the root item of its tree, which lets FindItem start at it like at any
    // folder.
    CVItem::Folder = true;
    CVFileSetDiskOpener(&OpenFromVDisk);
}

// The lists are detached under the lock, but the objects are deleted after it is released, because
// UnregisterReader and UnregisterFind take the same non-recursive mutex. Pointers to finds or
// readers that callers still hold are dead after this.
CVDisk::~CVDisk() {
    SubDisk.reset();
    Patch.reset();
    std::vector<CVFindData*> finds;
    std::vector<CVReader*> readers;
    {
        std::lock_guard<std::mutex> guard(Lock);
        finds.swap(Finds);
        for (CVReader* r = FirstReader; r; r = r->NextOpen) {
            // Makes a later UnregisterReader for this reader return at once; its links would
            // otherwise lead to readers already deleted.
            r->Listed = false;
            readers.push_back(r);
        }
        FirstReader = nullptr;
    }
    for (CVFindData* f : finds) delete f;
    for (CVReader* r : readers) delete r;
}

// Leaves a loose-only disk without mod or patch. The loose folder, the memory file and the
// registered readers and finds stay, but a find that was walking the archive must not be
// continued, as its folder item is gone.
void CVDisk::Reset() {
    SubDisk.reset();
    Patch.reset();
    Children.clear();
    Lookup.clear();
    ChildCount = 0;
    CVItem::Folder = true;
    Name.clear();
    LooseOnlyDisk = true;
    Archive.clear();
    Signature.clear();
    DataStart = 0;
}

// An empty path is a success and gives a loose-only disk. On failure the disk is loose-only as
// well, since the fields are filled only after the directory has passed both checks.
bool CVDisk::Init(const char* archivePath, const char* signature) {
    Reset();
    if (!archivePath || !archivePath[0]) return true;
    if (std::strlen(archivePath) > VDISK_MAX_PATH || (signature && std::strlen(signature) > VDISK_MAX_PATH))
        return false;
    CVFile f;
    if (!f.OpenIn(archivePath, signature ? signature : "", false, true, false)) return false;
    uint64_t fileSize = f.Size();
    uint64_t sigLen = signature ? std::strlen(signature) : 0;
    DirectoryReader dir(f, fileSize, sigLen);
    CVItem root;
    if (!dir.ReadRecord(&root, 0)) {
        LogPrint("archive \"%s\" refused: %s", archivePath, dir.Problem() ? dir.Problem() : "damaged directory");
        return false;
    }
    if (!EntriesInside(root, dir.Consumed(), fileSize)) {
        LogPrint("archive \"%s\" refused: an entry lies beyond the end of the file", archivePath);
        return false;
    }
    f.Close();
    // The root record becomes this disk's own fields.
    CVItem::Folder = root.Folder;
    Name = root.Name;
    Offset = root.Offset;
    Size = root.Size;
    Scrambled = root.Scrambled;
    ChildCount = root.ChildCount;
    Children = std::move(root.Children);
    Lookup = std::move(root.Lookup);
    // The children still point to the local root, which dies when Init returns; without this a
    // ".." in FindItem would follow a dangling pointer.
    for (auto& c : Children) c->Parent = this;
    // With the signature "quarn" (5 bytes), a nameless root folder (16) and one file with a
    // 5-letter name (17), the data starts at 38, and an entry with offset 10 is read from position
    // 48.
    DataStart = static_cast<uint32_t>(dir.Consumed());
    Archive = archivePath;
    Signature = signature ? signature : "";
    LooseOnlyDisk = false;

    std::string patch = Archive;
    // The patch has the archive's name with its last letter replaced: "game.dat" looks for
    // "game.dap". The patch's own Init sees the 'p' and stops there, which ends the recursion. A
    // missing or refused patch is no failure of the archive.
    if (patch.back() != 'p' && patch.back() != 'P') {
        patch.back() = 'p';
        auto p = std::make_unique<CVDisk>();
        if (p->Init(patch.c_str(), signature)) {
            p->Quiet = true;
            Patch = std::move(p);
        }
    }
    return true;
}

// Null or an empty folder ties the disk to the current folder again, which then follows
// SetCurrentFolder and EnterModDirectory.
void CVDisk::SetFolder(const char* folder) {
    LooseFolder = folder ? folder : "";
    if (!LooseFolder.empty() && LooseFolder.back() != '/') LooseFolder += '/';
}

std::string CVDisk::LooseRoot() const { return LooseFolder.empty() ? GetCurrentFolder() : LooseFolder; }

bool CVDisk::IsValidModName(const char* modName) {
    if (!modName) return false;
    std::string_view name(modName);
    if (name.size() > 103) return false;
    return IsPlainName(name);
}

// The old mod is dropped first, whatever follows, so an empty name simply unmounts and an invalid
// one leaves no mod. A mod archive that is missing or refused is no failure: the mod then consists
// of its loose files.
bool CVDisk::MountMod(const char* gameRoot, const char* modName) {
    SubDisk.reset();
    if (!modName || !modName[0]) return true;
    if (!IsValidModName(modName)) {
        LogPrint("Invalid mod name \"%s\": the mod is not mounted", modName);
        return false;
    }
    std::string root = AbsoluteFolder(gameRoot ? gameRoot : "");
    std::string modFolder = ResolveLoosePath(root, (std::string("mods\\") + modName).c_str(), true);
    // The folder was not found in any letter case. The mod is still mounted on the name as
    // written, and look-ups in it fail until the folder exists.
    if (modFolder.empty()) modFolder = root + "mods/" + modName;
    modFolder += '/';
    std::string archive = ResolveLoosePath(modFolder, (std::string(modName) + ".dat").c_str());
    auto sub = std::make_unique<CVDisk>();
    if (archive.empty() || !sub->Init(archive.c_str(), "quarn")) {
        bool ok = sub->Init();
        QASSERT(ok);
    }
    sub->SetFolder(modFolder.c_str());
    sub->Quiet = true;
    SubDisk = std::move(sub);
    return true;
}

// Puts the reader at the head of a doubly linked list, so that both joining and leaving take
// constant time however many files are open.
void CVDisk::RegisterReader(CVReader* reader) {
    std::lock_guard<std::mutex> guard(Lock);
    reader->PrevOpen = nullptr;
    reader->NextOpen = FirstReader;
    if (FirstReader) FirstReader->PrevOpen = reader;
    FirstReader = reader;
    reader->Listed = true;
}

void CVDisk::UnregisterReader(CVReader* reader) {
    std::lock_guard<std::mutex> guard(Lock);
    if (!reader->Listed) return;
    if (reader->PrevOpen)
        reader->PrevOpen->NextOpen = reader->NextOpen;
    else
        FirstReader = reader->NextOpen;
    if (reader->NextOpen) reader->NextOpen->PrevOpen = reader->PrevOpen;
    reader->PrevOpen = reader->NextOpen = nullptr;
    reader->Listed = false;
}

size_t CVDisk::OpenReaderCount() const {
    std::lock_guard<std::mutex> guard(Lock);
    size_t n = 0;
    for (CVReader* r = FirstReader; r; r = r->NextOpen) ++n;
    return n;
}

size_t CVDisk::OpenFindCount() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Finds.size();
}

// Walks the tree from this disk and returns null for a missing name or a ".." above the top. Empty
// components are skipped, so "Maps\" finds the folder "Maps" and an empty path the disk itself.
const CVItem* CVDisk::FindItem(const char* path) const {
    if (LooseOnlyDisk || !path) return nullptr;
    const CVItem* cur = this;
    std::string part;
    auto step = [&]() -> bool {
        if (part.empty() || part == ".") return true;
        if (!cur->Folder) return false;
        if (part == "..") {
            cur = cur->Parent;
            return cur != nullptr;
        }
        cur = cur->FindChild(part.c_str());
        return cur != nullptr;
    };
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            if (!step()) return nullptr;
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!step()) return nullptr;
    return cur;
}

bool CVDisk::TryOpen(CVReader* reader, const char* name, const char* searchList, bool load, bool loose,
                     const char* signature, bool compressed, uint32_t maxSize) {
    if (std::strlen(name) > VDISK_MAX_PATH) return false;
    // A signature forces the loose path even when the caller asked for the archive, because
    // OpenSigned takes a path on disk.
    bool useLoose = loose || LooseOnlyDisk || (signature && signature[0]);
    if (useLoose) {
        std::string path = ResolveLoosePath(LooseRoot(), name);
        if (path.empty()) return false;
        if (signature && signature[0]) return reader->OpenSigned(name, path.c_str(), signature, compressed, maxSize);
        return reader->OpenLoose(name, path.c_str(), load, maxSize, searchList);
    }
    const CVItem* item = FindItem(name);
    if (!item || item->Folder) return false;
    // Opened anew for each entry, so that no file position is shared between readers and threads.
    CVFile archive;
    if (!archive.OpenIn(Archive.c_str(), Signature.c_str(), false, true, false)) return false;
    return reader->OpenArchiveEntry(name, archive, DataStart + item->Offset, item->Size, item->Scrambled, load,
                                    maxSize, searchList);
}

// Tries the plain name first, then each prefix of the list. Prefixes are joined as they are, so
// they must bring their own separator: "maps\;units\" with "a.txt" tries "maps\a.txt" and
// "units\a.txt". One reader object serves all attempts; the caller owns it on success.
CVReader* CVDisk::OpenReader(const char* name, const char* searchList, bool load, bool loose,
                             const char* signature, bool compressed, uint32_t maxSize) {
    if (!name || IsRootedName(name)) return nullptr;
    auto* reader = new CVReader(this);
    if (TryOpen(reader, name, searchList, load, loose, signature, compressed, maxSize)) return reader;
    if (searchList) {
        std::string prefix;
        for (const char* p = searchList;; ++p) {
            // The closing zero counts as a separator too, so that the last prefix is tried before
            // the loop ends.
            if (*p == ';' || *p == ',' || *p == 0) {
                if (!prefix.empty()) {
                    std::string full = prefix + name;
                    if (TryOpen(reader, full.c_str(), searchList, load, loose, signature, compressed, maxSize))
                        return reader;
                }
                prefix.clear();
                if (*p == 0) break;
            } else {
                prefix += *p;
            }
        }
    }
    delete reader;
    return nullptr;
}

CVReader* CVDisk::Open(const char* name, const char* searchList, bool load, bool looseOnly, const char* signature,
                       bool compressed, uint32_t maxSize, bool modOnly) {
    if (!name) return nullptr;
    // Names come from data, saves, mods and the network: one that would
    // leave the game folder (absolute, rooted or drive-style) is refused on
    // every disk, whatever exists under that name.
    if (IsRootedName(name)) {
        if (!Quiet) LogPrint("***** file refused: \"%s\": not a name below the game folder", name);
        return nullptr;
    }
    CVReader* r = Find(name, searchList, load, looseOnly, signature, compressed, maxSize, modOnly);
    // A file missing from the mod alone is an expected answer to a modOnly request and is not
    // logged.
    if (!r && !Quiet && !(modOnly && SubDisk)) LogPrint("***** file not found: \"%s\"", name);
    return r;
}

// Goes to Find directly, past the log line of Open, and closes again whatever it opened. It costs
// as much as an open without loading.
bool CVDisk::Exists(const char* name, const char* searchList) {
    if (!name || IsRootedName(name)) return false;
    std::unique_ptr<CVReader> r(Find(name, searchList, false, false, nullptr, false, 0, false));
    return r != nullptr;
}

// Only the pointer is stored, so the block must stay valid until another call replaces or clears
// it. Missing arguments or a name that leaves the top clear the file. No lock guards these fields:
// set them while no other thread opens files.
void CVDisk::SetMemoryFile(const char* name, const void* data, size_t size) {
    MemoryName.clear();
    MemoryData = nullptr;
    MemorySize = 0;
    if (!name || !data || !SplitName(name, &MemoryName)) return;
    for (std::string& part : MemoryName) part = LowerAscii(part);
    MemoryData = data;
    MemorySize = size;
}

CVReader* CVDisk::Find(const char* name, const char* searchList, bool load, bool looseOnly, const char* signature,
                       bool compressed, uint32_t maxSize, bool modOnly) {
    if (MemoryData) {
        std::vector<std::string> parts;
        if (SplitName(name, &parts)) {
            for (std::string& part : parts) part = LowerAscii(part);
            // Both names are split and lower-cased, so "Maps\A.txt" and "maps/a.txt" are the same
            // file. Prefixes of the search list are not tried here.
            if (parts == MemoryName) {
                auto* r = new CVReader(this);
                if (r->OpenMemory(name, MemoryData, MemorySize, searchList)) return r;
                delete r;
            }
        }
    }
    // The mod and patch disks were made quiet when they were mounted, so
    // that nothing here writes to them while other threads open files.
    if (SubDisk) {
        if (CVReader* r = SubDisk->Open(name, searchList, load, looseOnly, signature, compressed, maxSize, false))
            return r;
        // Reached only with a mod mounted. Without one, a modOnly request falls through to the
        // normal search.
        if (modOnly) return nullptr;
    }
    if (!looseOnly && Patch) {
        if (CVReader* r = Patch->Open(name, searchList, load, false, signature, compressed, maxSize, false))
            return r;
    }
    // Loose files come before the disk's own archive, so an unpacked file overrides its archived
    // entry, though not one in the patch asked above.
    CVReader* r = OpenReader(name, searchList, load, true, signature, compressed, maxSize);
    if (!r && !LooseOnlyDisk && !looseOnly)
        r = OpenReader(name, searchList, load, false, signature, compressed, maxSize);
    return r;
}

// ---- Enumeration ----------------------------------------------------------------------

void CVDisk::RegisterFind(CVFindData* find) {
    std::lock_guard<std::mutex> guard(Lock);
    Finds.push_back(find);
    find->Disk = this;
}

// The find is only detached, not deleted: FindNext uses this to move it to another disk.
void CVDisk::UnregisterFind(CVFindData* find) {
    std::lock_guard<std::mutex> guard(Lock);
    Finds.erase(std::remove(Finds.begin(), Finds.end(), find), Finds.end());
    find->Disk = nullptr;
}

// The path is the folder as the caller wrote it plus the name, with no separator added: "Maps\"
// and the folder "A" give "Maps\A\". Texts too long for their fields are cut.
void CVDisk::Fill(CVFindData* find, const char* name, bool folder) {
    std::snprintf(find->Name, sizeof(find->Name), "%s", name);
    std::string path = find->FolderArg + name;
    if (folder) path += '\\';
    std::snprintf(find->Path, sizeof(find->Path), "%s", path.c_str());
    find->Folder = folder;
}

// Takes the whole listing at once, so files created or deleted during the enumeration do not shift
// its index. Returns false when nothing matches, which lets FindFirst turn to the archive.
bool CVDisk::StartLoose(CVFindData* find) {
    find->LooseList.clear();
    std::string dir = ResolveLoosePath(LooseRoot(), find->FolderArg.c_str(), true);
    if (dir.empty()) return false;
    if (dir.back() != '/') dir += '/';
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // Drops "." and ".." together with hidden files.
            if (n.empty() || n[0] == '.') continue;
            if (!EndsWithNoCase(n, find->Extension)) continue;
            bool isFolder = false;
            if (!StatKind(dir + n, &isFolder)) continue;
            find->LooseList.push_back({n, isFolder});
        }
        closedir(d);
    }
    if (find->LooseList.empty()) return false;
    // The folder's own order depends on the file system. Names equal but for case are ordered by
    // their bytes, so the result is the same everywhere.
    std::sort(find->LooseList.begin(), find->LooseList.end(),
              [](const CVFindData::LooseEntry& a, const CVFindData::LooseEntry& b) {
                  int c = strcasecmp(a.Name.c_str(), b.Name.c_str());
                  return c != 0 ? c < 0 : a.Name < b.Name;
              });
    find->Current = CVFindData::Source::Loose;
    find->Index = 0;
    Fill(find, find->LooseList[0].Name.c_str(), find->LooseList[0].Folder);
    return true;
}

// Finds the next matching child at or after `from`. Zero means a fresh start and looks the folder
// up; later calls use the folder remembered in the find and pass at least 1.
bool CVDisk::StartArchive(CVFindData* find, size_t from) {
    if (LooseOnlyDisk) return false;
    const CVItem* folder = find->ArchiveFolder;
    if (from == 0) {
        folder = FindItem(find->FolderArg.c_str());
        if (!folder || !folder->Folder) return false;
        find->ArchiveFolder = folder;
    }
    for (size_t i = from; i < folder->Children.size(); ++i) {
        const CVItem& c = *folder->Children[i];
        if (!EndsWithNoCase(c.Name, find->Extension)) continue;
        find->Current = CVFindData::Source::Archive;
        find->Index = i;
        Fill(find, c.Name.c_str(), c.Folder);
        return true;
    }
    return false;
}

// Once the mod has a match, this disk is listed only if `chain` is set, and then after the mod's
// entries. The patch is not asked. Names present in several sources are reported once for each.
// Null means no match or an argument too long; otherwise the find ends with FindClose.
CVFindData* CVDisk::FindFirst(const char* folder, const char* extension, bool looseOnly, bool chain) {
    if (extension && std::strlen(extension) > VDISK_MAX_EXTENSION) return nullptr;
    if (folder && std::strlen(folder) > VDISK_MAX_PATH) return nullptr;
    if (SubDisk) {
        if (CVFindData* f = SubDisk->FindFirst(folder, extension, looseOnly, false)) {
            if (chain) f->NextDisk = this;
            return f;
        }
    }
    auto* find = new CVFindData;
    find->FolderArg = folder ? folder : "";
    find->Extension = extension ? extension : "";
    find->LooseOnly = looseOnly;
    RegisterFind(find);
    if (StartLoose(find)) return find;
    if (!looseOnly && StartArchive(find, 0)) return find;
    UnregisterFind(find);
    delete find;
    return nullptr;
}

// Works on the disk the find is registered with, whichever disk it is called on. After false the
// find is still allocated and has to be closed; further calls return false again.
bool CVDisk::FindNext(CVFindData* find) {
    if (!find || !find->Disk) return false;
    CVDisk* disk = find->Disk;
    for (;;) {
        if (find->Current == CVFindData::Source::Loose) {
            if (++find->Index < find->LooseList.size()) {
                const auto& e = find->LooseList[find->Index];
                disk->Fill(find, e.Name.c_str(), e.Folder);
                return true;
            }
            find->Current = CVFindData::Source::None;
            // The loose list is used up, so the archive's entries follow, unless the caller wanted
            // loose files only.
            if (!find->LooseOnly && disk->StartArchive(find, 0)) return true;
        } else if (find->Current == CVFindData::Source::Archive) {
            if (disk->StartArchive(find, find->Index + 1)) return true;
            find->Current = CVFindData::Source::None;
        }
        CVDisk* next = find->NextDisk;
        if (!next) return false;
        // Cleared so that the chain is followed once. The find then changes its registration, so
        // that the disk it now reads from is the one that deletes it if it is never closed.
        find->NextDisk = nullptr;
        disk->UnregisterFind(find);
        next->RegisterFind(find);
        disk = next;
        // Belonged to the previous disk's tree; StartArchive looks the folder up again in the new
        // one.
        find->ArchiveFolder = nullptr;
        bool found = next->LooseOnlyDisk ? next->StartLoose(find) : (!find->LooseOnly && next->StartArchive(find, 0));
        if (found) return true;
        if (find->Current == CVFindData::Source::None) return false;
    }
}

// Accepts null. Must not be called after the find's disk is destroyed, since the disk has deleted
// the find by then.
void CVDisk::FindClose(CVFindData* find) {
    if (!find) return;
    if (find->Disk) find->Disk->UnregisterFind(find);
    delete find;
}
