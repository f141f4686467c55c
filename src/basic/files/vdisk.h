#pragma once
// The virtual disk: every game data file is opened through the one global
// `VDisk`. It mounts the game archive "quarn_00.dat", its patch archive
// ("quarn_00.dap": the archive path with its last letter replaced by 'p')
// and, with a mod active, a mod disk (`SubDisk`) with its own archive and
// folder; any file may also be a loose file in the folder tree.
//
// Lookup order of Open: the mod folder's loose file, the mod archive, a
// loose file under the current folder, the patch archive, the main archive
// (on every level a loose file comes before the archive); with mod-only set
// the search ends after the mod disk.
//
// Names are relative paths in the data's own form: '\' or '/' separators,
// any case. Names come from data, saves, mods and the network, so a name
// that would leave the game folder is refused by Open (null and, on the main
// disk, a "***** file refused" log line): absolute paths ("/etc/x"), names
// rooted at the drive ("\x") and drive-style names ("C:\x", "c:x").
// Loose files resolve case-insensitively against the file system
// through a listing of each folder made once (an exact match is taken
// first, so files created later with their exact name are found too); ".."
// never leaves the disk's folder. The "current folder" for loose files is a
// setting of the disk system (SetCurrentFolder, EnterModDirectory): the
// process's working folder is never changed.
//
// Archives: a scrambled file (signature "quarn") with a directory of entry
// records followed by the data area (basic/vdiskwriter.h writes them). The
// directory is read with bounds: a name longer than 259 bytes, a child count
// the file cannot hold, nesting deeper than 64 folders or an entry whose data
// lies beyond the file refuse the archive (Init fails; loose files still
// work).
//
// Threads: the sound streaming threads open and close readers while the main
// thread does; the lists of open readers and enumerations are guarded by the
// disk's lock, the folder listings by their own. Init, MountMod and the
// current-folder settings belong to the main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basic/files/vreader.h"

constexpr uint32_t VDISK_MAX_PATH = 259;
constexpr uint32_t VDISK_MAX_EXTENSION = 10;
constexpr int VDISK_MAX_DEPTH = 64;

// One directory entry of an archive; the disk itself is the root folder.
class CVItem {
public:
    virtual ~CVItem();

    bool Folder = false;
    std::string Name;
    uint32_t Offset = 0;  // relative to the data area
    uint32_t Size = 0;
    bool Scrambled = true;  // false: stored without XOR inside the scrambled archive
    CVItem* Parent = nullptr;
    int32_t ChildCount = 0;
    std::vector<std::unique_ptr<CVItem>> Children;

    // The child of that name, without regard to ASCII case, or null; of
    // children with the same name the first one. A folder of any size
    // answers without walking its children (see IndexChildren).
    const CVItem* FindChild(const char* name) const;
    // Builds the lookup order of the children; called once the folder's
    // children are read.
    void IndexChildren();

private:
    // Positions in Children, ordered by name (ASCII case folded), equal
    // names in their order in the folder.
    std::vector<uint32_t> Lookup;
    friend class CVDisk;
};

class CVDisk;

// An enumeration in progress (FindFirst / FindNext / FindClose).
struct CVFindData {
    char Name[VDISK_MAX_PATH + 1] = {};  // the found name
    char Path[VDISK_MAX_PATH + 1] = {};  // folder + name, '\' after a folder
    bool Folder = false;

    // Our own state.
    struct LooseEntry {
        std::string Name;
        bool Folder;
    };
    enum class Source { None, Loose, Archive };
    CVDisk* Disk = nullptr;      // the disk it is registered with
    CVDisk* NextDisk = nullptr;  // chained enumeration continues there
    std::string FolderArg;
    std::string Extension;
    bool LooseOnly = false;
    Source Current = Source::None;
    std::vector<LooseEntry> LooseList;
    size_t Index = 0;
    const CVItem* ArchiveFolder = nullptr;
};

class CVDisk : public CVItem {
public:
    CVDisk();
    ~CVDisk() override;
    CVDisk(const CVDisk&) = delete;
    CVDisk& operator=(const CVDisk&) = delete;

    // With a path: mounts the archive (absolute path) and its patch archive
    // beside it; false when the archive cannot be opened, its signature
    // differs or its directory is damaged. Without: loose files only.
    bool Init(const char* archivePath = nullptr, const char* signature = nullptr);

    // Opens a file (see the lookup order above). searchList: folder
    // prefixes ending in '\', separated by ';' or ','. load: read the whole
    // file (needed for tokenizing). looseOnly: no archives. signature: a
    // loose scrambled file with that signature (compressed when asked),
    // always loaded whole. maxSize: 0 = no limit. modOnly: end the search
    // after the mod disk. Returns a reader the caller deletes, or null.
    CVReader* Open(const char* name, const char* searchList = nullptr, bool load = true, bool looseOnly = false,
                   const char* signature = nullptr, bool compressed = false, uint32_t maxSize = 0,
                   bool modOnly = false);
    // Whether Open would find the file, without reading it and without a
    // log line when it is missing: for optional files (a planet's own mesh,
    // a texture's bump map) whose absence is normal.
    bool Exists(const char* name, const char* searchList = nullptr);
    // One attempt on this disk: the loose file or the archive entry, tried
    // as named and then with each prefix of the search list.
    CVReader* OpenReader(const char* name, const char* searchList, bool load, bool loose, const char* signature,
                         bool compressed, uint32_t maxSize);
    // The archive entry at the path (folder or file), or null.
    const CVItem* FindItem(const char* path) const;

    // Enumerates a folder: the mod's files first (without chain they hide
    // this disk's), then loose files, then archive entries. extension: e.g.
    // ".ini" (at most 10 characters), null or "" for all. The enumeration
    // is freed by FindClose (or by the disk's destructor).
    CVFindData* FindFirst(const char* folder, const char* extension, bool looseOnly = false, bool chain = false);
    bool FindNext(CVFindData* find);
    void FindClose(CVFindData* find);

    // Mounts the mod disk for mod `modName` below gameRoot: archive
    // gameRoot/mods/M/M.dat (loose files only when it is missing), folder
    // gameRoot/mods/M/. A name that is not one plain folder name (empty,
    // "." or "..", separators, a drive or an absolute path) is refused:
    // false and a log line. A null or empty name removes the mod disk.
    bool MountMod(const char* gameRoot, const char* modName);
    static bool IsValidModName(const char* modName);

    // The folder loose files of this disk are found in (absolute); empty:
    // the current folder.
    void SetFolder(const char* folder);
    const std::string& GetFolder() const { return LooseFolder; }

    // The current folder of the disk system (absolute; initially the
    // program's folder). Loose files of disks without a folder resolve
    // against it.
    static void SetCurrentFolder(const char* folder);
    static std::string GetCurrentFolder();
    // Forgets the folder listings (after files were renamed or added with a
    // different case).
    static void ForgetListings();
    // The absolute path of a loose file found by its data name under the
    // folder (case-insensitive), or "" when none.
    static std::string ResolveLoosePath(const std::string& folder, const char* name, bool wantFolder = false);

    bool HasArchive() const { return !LooseOnlyDisk; }
    const char* ArchivePath() const { return Archive.c_str(); }
    CVDisk* PatchDisk() const { return Patch.get(); }
    CVDisk* ModDisk() const { return SubDisk.get(); }
    size_t OpenReaderCount() const;
    size_t OpenFindCount() const;

    // Readers register themselves here when created and leave when deleted.
    void RegisterReader(CVReader* reader);
    void UnregisterReader(CVReader* reader);

    // One file held in memory, found by Open before any other file of its
    // name (any case, either separator), in no enumeration: a stand-in for
    // one data file in fuzz targets and tests. The disk keeps the pointer
    // (each Open copies the bytes), so they stay valid until the file is
    // removed; null data removes it.
    void SetMemoryFile(const char* name, const void* data, size_t size);

    bool Quiet = false;  // a quiet disk does not log missing files

private:
    void Reset();
    // Open's search without its "file not found" line.
    CVReader* Find(const char* name, const char* searchList, bool load, bool looseOnly, const char* signature,
                   bool compressed, uint32_t maxSize, bool modOnly);
    bool TryOpen(CVReader* reader, const char* name, const char* searchList, bool load, bool loose,
                 const char* signature, bool compressed, uint32_t maxSize);
    std::string LooseRoot() const;
    bool StartLoose(CVFindData* find);
    bool StartArchive(CVFindData* find, size_t from);
    void Fill(CVFindData* find, const char* name, bool folder);
    void RegisterFind(CVFindData* find);
    void UnregisterFind(CVFindData* find);

    std::vector<std::string> MemoryName;  // SplitName's parts, lower case
    const void* MemoryData = nullptr;
    size_t MemorySize = 0;

    std::string LooseFolder;
    std::unique_ptr<CVDisk> Patch;
    std::unique_ptr<CVDisk> SubDisk;
    bool LooseOnlyDisk = true;
    std::string Archive;
    std::string Signature;
    uint32_t DataStart = 0;

    mutable std::mutex Lock;  // guards the two lists
    CVReader* FirstReader = nullptr;
    std::vector<CVFindData*> Finds;
};

// The program's virtual disk, created by the application shell before
// anything reads data and deleted at shutdown.
extern CVDisk* VDisk;
