// The virtual disk over a game folder built by the test: lookup order,
// enumeration, archive entries, damaged archives and mod names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vdiskwriter.h"
#include "basic/files/vfile.h"
#include "support/tempdir.h"

namespace {

// Reads from the reader's current position, so it gives the whole content only for a fresh reader.
// The string is cut to the count Read returns, so a short read shows up as a mismatch instead of
// trailing zero bytes. The caller keeps ownership of the reader and must have checked it for null.
std::string ReadAll(CVReader* r) {
    std::string out(r->Size(), '\0');
    uint32_t n = r->Read(out.data(), r->Size());
    out.resize(n);
    return out;
}

// A failed ASSERT here leaves only this helper, not the calling test, which then goes on with an
// archive that is missing or incomplete. The signature "quarn" has to match the one the tests pass
// to Init.
void WriteArchive(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
    CVDiskWriter w;
    for (const auto& f : files) ASSERT_TRUE(w.AddFile(f.first.c_str(), f.second));
    std::filesystem::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(w.Write(path.c_str(), "quarn", &error)) << error;
}

// Gives each test its own temporary folder and points the process-wide settings at it: the current
// folder, the log path and VDisk. Because these are shared by the whole process, whatever a test
// changes in them must be undone in TearDown.
class VDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Disks initialised without an archive path look for loose files here, so this has to come
        // before any Init in a test.
        CVDisk::SetCurrentFolder(dir.Path().c_str());
        CVDisk::ForgetListings();
        log = dir.Path() / "log.txt";
        // The path is kept in a member, so the pointer handed over stays valid until TearDown
        // resets it.
        LogSetPath(log.c_str());
        LogEnable(true);
    }
    // Runs after the test body's locals are gone, also when an ASSERT ended the body early. VDisk
    // may still point at a disk that lived on that stack, so it is cleared here, and the log path
    // is dropped before dir is destroyed.
    void TearDown() override {
        VDisk = nullptr;
        LogSetPath(nullptr);
        CVDisk::SetCurrentFolder(nullptr);
    }
    // Ends in a slash, since Archive appends a file name directly.
    std::string Root() const { return dir.Path().string() + "/"; }
    std::string Archive() const { return Root() + "quarn_00.dat"; }

    // The standard fixture: main and patch archives, loose files, a mod
    // with its own archive and loose files.
    void BuildGameFolder() {
        // Each content string names the level it was stored at, so a test can tell from the bytes
        // which level answered. The names a to e drop out of the levels one after another: a.txt
        // is on all of them, e.txt only in this archive.
        WriteArchive(dir.Path() / "quarn_00.dat", {{"a.txt", "main"},
                                                   {"b.txt", "main"},
                                                   {"c.txt", "main"},
                                                   {"d.txt", "main"},
                                                   {"e.txt", "main"},
                                                   {"Sub\\Deep.TXT", "main-deep"},
                                                   {"Universe\\Texts\\Texts\\a1.ini", "A1"},
                                                   {"Universe\\Texts\\Texts\\a2.ini", "A2"},
                                                   {"Universe\\Texts\\Texts\\z.txt", "Z"}});
        // Lies beside the main archive under the same base name. Tests pass only the .dat path to
        // Init and still expect a patch disk. There is no e.txt here, so that name has to fall
        // through to the main archive.
        WriteArchive(dir.Path() / "quarn_00.dap",
                     {{"a.txt", "patch"}, {"b.txt", "patch"}, {"c.txt", "patch"}, {"d.txt", "patch"}});
        dir.Write("a.txt", "loose");
        dir.Write("b.txt", "loose");
        // Stored in upper case but opened as c.txt, which on a case-sensitive file system succeeds
        // only if the disk matches names itself.
        dir.Write("C.TXT", "loose");
        dir.Write("Textures/Ships/Hull.TEX", "hull");
        dir.Write("universe/texts/texts/x2.ini", "X2");
        dir.Write("universe/texts/texts/X1.ini", "X1");
        // Has the right extension, yet must stay out of the enumeration because of its leading
        // dot. The neighbouring y.txt checks the extension filter instead.
        dir.Write("universe/texts/texts/.hidden.ini", "H");
        dir.Write("universe/texts/texts/y.txt", "Y");
        // f.txt exists nowhere else, so it shows that the mod archive is consulted even when no
        // other level knows the name.
        WriteArchive(dir.Path() / "mods/Mod1/Mod1.dat",
                     {{"a.txt", "modarc"}, {"b.txt", "modarc"}, {"f.txt", "modarc"}});
        dir.Write("mods/Mod1/A.txt", "modloose");
        dir.Write("mods/Mod1/universe/texts/texts/m1.ini", "M1");
    }

    // Every test runs on a new fixture object and so starts with a new folder. Declared before
    // log, it is destroyed after it.
    quarn::test::TempDir dir;
    std::filesystem::path log;
};

// Walks one name after another down the levels: mod loose, mod archive, loose, patch archive, main
// archive. A row whose content is null expects no reader at all.
TEST_F(VDiskTest, LookupOrderTable) {
    BuildGameFolder();
    CVDisk disk;
    ASSERT_TRUE(disk.Init(Archive().c_str(), "quarn"));
    ASSERT_NE(disk.PatchDisk(), nullptr);
    ASSERT_TRUE(disk.MountMod(Root().c_str(), "Mod1"));
    ASSERT_NE(disk.ModDisk(), nullptr);
    EXPECT_TRUE(disk.ModDisk()->HasArchive());
    struct Case {
        const char* name;
        bool modOnly;
        const char* content;  // null: not found
    } cases[] = {
        {"a.txt", false, "modloose"},       // mod folder loose file first
        {"A.TXT", false, "modloose"},
        {"b.txt", false, "modarc"},         // then the mod archive
        {"c.txt", false, "loose"},          // then a loose file (found case-insensitively)
        {"d.txt", false, "patch"},          // then the patch archive
        {"e.txt", false, "main"},           // then the main archive
        {"f.txt", false, "modarc"},
        {"sub\\deep.txt", false, "main-deep"},
        {"SUB/./../sub/Deep.txt", false, "main-deep"},
        {"SUB/x/../Deep.txt", false, nullptr},  // every archive component must exist
        {"textures\\ships\\hull.tex", false, "hull"},
        {"TEXTURES/SHIPS/HULL.TEX", false, "hull"},
        {"g.txt", false, nullptr},
        {"..\\a.txt", false, nullptr},      // never above the folder
        {"e.txt", true, nullptr},           // mod only: the search ends after the mod
        {"f.txt", true, "modarc"},
        {"a.txt", true, "modloose"},
    };
    for (const Case& c : cases) {
        // The arguments after the search list are, in part: load into memory, loose files only,
        // the expected signature, and the maximum size, where 0 sets no limit. The last one ends
        // the search after the mod.
        CVReader* r = disk.Open(c.name, nullptr, true, false, nullptr, false, 0, c.modOnly);
        if (!c.content) {
            EXPECT_EQ(r, nullptr) << c.name;
        } else {
            ASSERT_NE(r, nullptr) << c.name;
            EXPECT_EQ(ReadAll(r), c.content) << c.name;
        }
        // The caller owns the reader. For the rows that expect nothing r is null, and deleting
        // null does nothing.
        delete r;
    }
    // Loose only skips every archive.
    CVReader* r = disk.Open("e.txt", nullptr, true, true);
    // e.txt is only in the main archive and d.txt in both patch and main, so two null results
    // cover both archives.
    EXPECT_EQ(r, nullptr);
    r = disk.Open("d.txt", nullptr, true, true);
    EXPECT_EQ(r, nullptr);
    // A search list: tried as named, then with each prefix.
    r = disk.Open("hull.tex", "meshes\\;textures\\ships\\");
    // Three tries happen here: hull.tex as named, then meshes\hull.tex, which both fail, then
    // textures\ships\hull.tex, which matches the loose file.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadAll(r), "hull");
    // The name is the prefix from the list joined to the requested name, not the spelling on disk,
    // which is Textures/Ships/Hull.TEX.
    EXPECT_STREQ(r->Name(), "textures\\ships\\hull.tex");
    delete r;
    EXPECT_EQ(disk.OpenReaderCount(), 0u);
}

TEST_F(VDiskTest, ModWithoutArchiveAndEnterModDirectory) {
    dir.Write("mods/Mod2/only.txt", "m");
    dir.Write("mods/Mod2/shared.txt", "mod");
    dir.Write("shared.txt", "root");
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    ASSERT_TRUE(disk.MountMod(Root().c_str(), "Mod2"));
    EXPECT_FALSE(disk.ModDisk()->HasArchive());
    // EnterModDirectory takes no argument, so the disk with the mounted mod has to be the global
    // one before the bracket is used.
    VDisk = &disk;
    CVReader* r = disk.Open("only.txt");
    ASSERT_NE(r, nullptr);
    delete r;
    // Disks without a folder of their own read the current folder, which
    // the bracket points at the mod's folder.
    CVDisk plain;
    plain.Init();
    r = plain.Open("shared.txt");
    EXPECT_EQ(ReadAll(r), "root");
    delete r;
    // The same open on the same disk gives "root", "mod" and "root" again. Each Enter needs its
    // Leave, or later opens would keep reading the mod's folder.
    EnterModDirectory();
    r = plain.Open("shared.txt");
    EXPECT_EQ(ReadAll(r), "mod");
    delete r;
    LeaveModDirectory();
    r = plain.Open("shared.txt");
    EXPECT_EQ(ReadAll(r), "root");
    delete r;
}

TEST_F(VDiskTest, MissingFilesAreLoggedOnceByTheMainDisk) {
    BuildGameFolder();
    CVDisk disk;
    ASSERT_TRUE(disk.Init(Archive().c_str(), "quarn"));
    ASSERT_TRUE(disk.MountMod(Root().c_str(), "Mod1"));
    // The name is missing on the mod, patch and main disks alike, and each is a disk of its own,
    // yet only one line may appear.
    EXPECT_EQ(disk.Open("nothing\\here.ini"), nullptr);
    std::string text = quarn::test::TempDir::Read(log);
    const std::string line = "***** file not found: \"nothing\\here.ini\"";
    size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching on from one character after the first hit finds a second copy of the line if there
    // is one.
    EXPECT_EQ(text.find(line, first + 1), std::string::npos);
    // Mod only: none, without a message.
    EXPECT_EQ(disk.Open("e.txt", nullptr, true, false, nullptr, false, 0, true), nullptr);
    // e.txt does exist in the main archive, so a line here would come from the mod-only search
    // having reported its miss.
    EXPECT_EQ(quarn::test::TempDir::Read(log).find("e.txt"), std::string::npos);
}

// Exists answers what Open would find, on every level of the lookup, and
// says nothing of what is missing.
TEST_F(VDiskTest, ExistsFindsWhatOpenFindsAndLogsNothing) {
    BuildGameFolder();
    CVDisk disk;
    ASSERT_TRUE(disk.Init(Archive().c_str(), "quarn"));
    ASSERT_TRUE(disk.MountMod(Root().c_str(), "Mod1"));
    struct Case {
        const char* name;
        const char* searchList;
        bool found;
    } cases[] = {
        {"a.txt", nullptr, true},          // mod folder
        {"f.txt", nullptr, true},          // mod archive
        {"C.txt", nullptr, true},          // loose, any case
        {"d.txt", nullptr, true},          // patch archive
        {"e.txt", nullptr, true},          // main archive
        {"sub/deep.txt", nullptr, true},
        {"hull.tex", "meshes\\;textures\\ships\\", true},
        {"hull.tex", nullptr, false},
        {"g.txt", nullptr, false},
        {"..\\a.txt", nullptr, false},
        {"/etc/passwd", nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(disk.Exists(c.name, c.searchList), c.found) << c.name;
        // Opened without loading, and freed at the end of each round, so the reader count below
        // must come back to zero.
        std::unique_ptr<CVReader> r(disk.Open(c.name, c.searchList, false));
        EXPECT_EQ(r != nullptr, c.found) << c.name;
    }
    EXPECT_EQ(disk.OpenReaderCount(), 0u);
    // Only the Open calls of the missing names wrote lines.
    const std::string text = quarn::test::TempDir::Read(log);
    size_t lines = 0;
    // Stepping by one counts a run of exactly five stars once, because only four are left from the
    // next position.
    for (size_t at = text.find("*****"); at != std::string::npos; at = text.find("*****", at + 1)) ++lines;
    // The four are hull.tex without a search list, g.txt, ..\a.txt and /etc/passwd. If Exists
    // logged its misses too, there would be eight.
    EXPECT_EQ(lines, 4u) << text;
}

TEST_F(VDiskTest, MemoryFileStandsInForOneNameUntilRemoved) {
    BuildGameFolder();
    CVDisk disk;
    ASSERT_TRUE(disk.Init(Archive().c_str(), "quarn"));
    ASSERT_TRUE(disk.MountMod(Root().c_str(), "Mod1"));
    const std::string bytes = "TEXT \"x\" 0 \"in memory\"";
    // The name is given with forward slashes and mixed case, while the rows below ask for it in
    // other spellings. The buffer outlives every open made while the memory file is set.
    disk.SetMemoryFile("Universe/Texts/Texts/A1.ini", bytes.data(), bytes.size());
    struct Case {
        const char* name;
        const char* content;
    } cases[] = {
        {"universe\\texts\\texts\\a1.ini", bytes.c_str()},  // any case, either separator
        {"universe/./texts/texts/A1.INI", bytes.c_str()},
        {"universe\\texts\\texts\\a2.ini", "A2"},  // its neighbours as before
        {"a.txt", "modloose"},                       // before the mod disk only for its own name
    };
    for (const Case& c : cases) {
        std::unique_ptr<CVReader> r(disk.Open(c.name));
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(ReadAll(r.get()), c.content) << c.name;
    }
    // A null name removes the memory file, after which the same path is looked up in the usual
    // order again.
    disk.SetMemoryFile(nullptr, nullptr, 0);
    std::unique_ptr<CVReader> r(disk.Open("universe\\texts\\texts\\a1.ini"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadAll(r.get()), "A1") << "the archive's file once the memory file is gone";
}

// Collects the paths in the order the disk delivers them. FindFirst returns null when nothing
// matches, and then there is nothing to close; otherwise the record has to go back through
// FindClose, or OpenFindCount stays above zero.
std::vector<std::string> Enumerate(CVDisk& disk, const char* folder, const char* ext, bool chain,
                                   bool looseOnly = false) {
    std::vector<std::string> names;
    CVFindData* f = disk.FindFirst(folder, ext, looseOnly, chain);
    if (!f) return names;
    do {
        // The path is copied into the vector before FindNext moves the same record on. The limit
        // of 100 names ends the loop even if an enumeration never finishes.
        names.push_back(f->Path);
    } while (disk.FindNext(f) && names.size() < 100);
    disk.FindClose(f);
    return names;
}

TEST_F(VDiskTest, EnumerationWithAndWithoutChain) {
    BuildGameFolder();
    CVDisk disk;
    ASSERT_TRUE(disk.Init(Archive().c_str(), "quarn"));
    const char* folder = "universe\\texts\\texts\\";
    using V = std::vector<std::string>;
    // Loose files first (no names starting with '.'), then the archive's.
    EXPECT_EQ(Enumerate(disk, folder, ".ini", false),
              (V{"universe\\texts\\texts\\X1.ini", "universe\\texts\\texts\\x2.ini", "universe\\texts\\texts\\a1.ini",
                 "universe\\texts\\texts\\a2.ini"}));
    // The extension is matched without regard to case. The two names are X1.ini and x2.ini; the
    // archive's a1.ini and a2.ini are left out.
    EXPECT_EQ(Enumerate(disk, folder, ".INI", false, true).size(), 2u);  // loose only
    // Without an extension nothing is filtered, and subfolders are listed with a trailing
    // backslash. A folder present both loose and in the archive appears twice, as the two lists
    // are not merged.
    EXPECT_EQ(Enumerate(disk, "universe\\texts\\", nullptr, false),
              (V{"universe\\texts\\texts\\", "universe\\texts\\Texts\\"}));  // loose folder, then the archive's
    // The folder text is put before each name exactly as given, so leaving out the final separator
    // yields "SubDeep.TXT". Callers who want a usable path must pass the backslash.
    EXPECT_EQ(Enumerate(disk, "Sub", ".txt", false), (V{"SubDeep.TXT"}));
    EXPECT_TRUE(Enumerate(disk, "nothing\\", ".ini", false).empty());
    EXPECT_EQ(disk.FindFirst(folder, ".toolongext", false, false), nullptr);

    // Mounted only now, so the same queries can be compared with and without a mod.
    ASSERT_TRUE(disk.MountMod(Root().c_str(), "Mod1"));
    // Without chain the mod hides the main disk's files of the folder.
    EXPECT_EQ(Enumerate(disk, folder, ".ini", false), (V{"universe\\texts\\texts\\m1.ini"}));
    // With chain the main archive's files follow the mod's.
    EXPECT_EQ(Enumerate(disk, folder, ".ini", true),
              (V{"universe\\texts\\texts\\m1.ini", "universe\\texts\\texts\\a1.ini", "universe\\texts\\texts\\a2.ini"}));
    // A folder the mod lacks falls through to the main disk.
    EXPECT_EQ(Enumerate(disk, "sub\\", nullptr, false), (V{"sub\\Deep.TXT"}));
    // Enumerations are counted on the disk that serves them, so the mod disk's count has to be
    // added.
    EXPECT_EQ(disk.OpenFindCount() + disk.ModDisk()->OpenFindCount(), 0u);
    // An enumeration left open is ended by the disk.
    CVFindData* open = disk.FindFirst(folder, ".ini", false, true);
    ASSERT_NE(open, nullptr);
}

TEST_F(VDiskTest, ArchiveEntriesReadExactlyTheirBytes) {
    CVDiskWriter w;
    std::string big(30000, 'x');
    // The letters repeat every 26 bytes, so a read from a wrong position differs from the expected
    // text unless it is off by a multiple of 26.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(w.AddFile("one.bin", "11111"));
    // The last argument stores the entry unscrambled, which the search in the raw file below
    // confirms. Entries added without it are scrambled, so "11111" cannot be found there.
    ASSERT_TRUE(w.AddFile("plain.bin", "stored as it is", false));
    ASSERT_TRUE(w.AddFile("big.bin", big));
    ASSERT_TRUE(w.AddFile("three.bin", "33333"));
    ASSERT_TRUE(w.Write(Archive().c_str()));
    // The unscrambled entry really lies in the file unscrambled.
    std::string raw = quarn::test::TempDir::Read(Archive());
    EXPECT_NE(raw.find("stored as it is"), std::string::npos);
    EXPECT_EQ(raw.find("11111"), std::string::npos);

    CVDisk disk;
    ASSERT_TRUE(disk.Init(Archive().c_str(), "quarn"));
    // Both ways of reading, from memory and from the archive file, must give the same results for
    // every step in the loop.
    for (bool load : {true, false}) {
        CVReader* r = disk.Open("PLAIN.BIN", nullptr, load);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ReadAll(r), "stored as it is");
        delete r;
        r = disk.Open("big.bin", nullptr, load);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->IsLoaded(), load);
        std::string got(40000, '\0');
        // 40000 bytes are asked for and 30000 returned, which is the entry's own size.
        EXPECT_EQ(r->Read(got.data(), 40000), big.size());  // never into the next entry
        got.resize(big.size());
        EXPECT_EQ(got, big);
        EXPECT_EQ(r->Read(got.data(), 10), 0u);
        // A position past the end is held at the end, so 100000 becomes 30000.
        EXPECT_EQ(r->Seek(100000), big.size());
        r->Seek(29998);
        char tail[8] = {};
        // From 29998 only two of the eight bytes requested are left in the entry.
        EXPECT_EQ(r->Read(tail, 8), 2u);
        EXPECT_EQ(std::string(tail, 2), big.substr(29998));
        // Going back after reaching the end must work too, and the bytes read from the middle of a
        // scrambled entry must still come out right.
        r->Seek(10);
        char mid[3];
        r->Read(mid, 3);
        EXPECT_EQ(std::string(mid, 3), big.substr(10, 3));
        delete r;
    }
    // A maximum size loads at most that many bytes.
    CVReader* r = disk.Open("big.bin", nullptr, true, false, nullptr, false, 100);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Size(), 100u);
    delete r;
    // CVFile reads "from disk" through the virtual disk.
    VDisk = &disk;
    CVFile f;
    // The file exists only inside the archive, so opening it depends on VDisk having been set just
    // before.
    ASSERT_TRUE(f.OpenIn("three.bin", "", true, false, false));
    char buf[16] = {};
    // The buffer is zeroed and larger than the five bytes read, which leaves it terminated for the
    // string comparison.
    EXPECT_EQ(f.Read(buf, sizeof(buf)), 5u);
    EXPECT_STREQ(buf, "33333");
    f.Close();
}

TEST_F(VDiskTest, SignedLooseFiles) {
    CVFile out;
    // The signature is written ahead of the payload. Opening with the same signature checks it and
    // leaves it out of what the reader delivers, so only "payload" comes back.
    ASSERT_TRUE(out.OpenOut((dir.Path() / "Sky.bg").c_str(), "SYSTEMBG", true, false));
    out.Write("payload", 7);
    ASSERT_TRUE(out.Close());
    CVDisk disk;
    disk.Init();
    CVReader* r = disk.Open("sky.BG", nullptr, true, false, "SYSTEMBG");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadAll(r), "payload");
    delete r;
    EXPECT_EQ(disk.Open("sky.bg", nullptr, true, false, "GALAXY"), nullptr);  // wrong signature
}

// A damaged directory refuses the archive; loose files still work.
TEST_F(VDiskTest, DamagedDirectoriesAreRefused) {
    // Puts the signature before the hand-built directory and scrambles everything from offset 0,
    // signature included. Without the scrambling each case would be refused for its signature and
    // the damage behind it never reached.
    auto finish = [](std::string dirBytes, const std::string& tail = "") {
        std::string bytes = "quarn" + dirBytes + tail;
        ScrambleArchiveBytes(&bytes, 0, bytes.size());
        return bytes;
    };
    std::vector<std::pair<const char*, std::string>> cases;
    {
        std::string d;
        // A directory starts with a folder record with an empty name, the root. Its last argument
        // is the number of entries directly inside it.
        AppendEntryRecord(&d, true, "", 0, 0, true, 1);
        d += '\0';
        // The length is stored low byte first: 0x2C is 44, and 0x01 in the next byte adds 256,
        // which makes 300.
        d += '\x2C';
        d += '\x01';  // name length 300
        d += std::string(300, 'n');
        d += std::string(9, '\0');
        cases.push_back({"name too long", finish(d)});
    }
    {
        std::string d;
        // Announces a million entries, while a single record follows.
        AppendEntryRecord(&d, true, "", 0, 0, true, 1000000);
        AppendEntryRecord(&d, false, "a", 0, 0, true, 0);
        cases.push_back({"count beyond the file", finish(d)});
    }
    {
        std::string d;
        // Read as a signed 32-bit number this count is -1.
        AppendEntryRecord(&d, true, "", 0, 0, true, 0xFFFFFFFFu);
        cases.push_back({"negative count", finish(d)});
    }
    {
        std::string d;
        AppendEntryRecord(&d, true, "", 0, 0, true, 1);
        // Each of the 200 folders holds just the next one, and the innermost holds a file whose
        // single byte is supplied as the tail. Counts and data are therefore consistent, leaving
        // the depth as the reason for refusal.
        for (int i = 0; i < 200; ++i) AppendEntryRecord(&d, true, "f", 0, 0, true, 1);
        AppendEntryRecord(&d, false, "a", 0, 1, true, 0);
        cases.push_back({"deep nesting", finish(d, "x")});
    }
    {
        std::string d;
        // Two entries are announced but the bytes end after the first.
        AppendEntryRecord(&d, true, "", 0, 0, true, 2);
        AppendEntryRecord(&d, false, "a", 0, 1, true, 0);
        cases.push_back({"truncated", finish(d)});
    }
    {
        std::string d;
        AppendEntryRecord(&d, true, "", 0, 0, true, 1);
        // 5 + 0xFFFFFFF0 is 0xFFFFFFF5, which still fits in 32 bits but lies far beyond the four
        // bytes of data.
        AppendEntryRecord(&d, false, "a", 5, 0xFFFFFFF0u, true, 0);
        cases.push_back({"entry beyond the file", finish(d, "data")});
    }
    cases.push_back({"wrong signature", [] {
                         // Differs from the expected signature only in case, so the comparison has
                         // to be exact.
                         std::string b = "QUARN" + std::string(20, '\0');
                         ScrambleArchiveBytes(&b, 0, b.size());
                         return b;
                     }()});
    cases.push_back({"empty file", ""});
    dir.Write("loose.txt", "still here");
    for (const auto& c : cases) {
        dir.Write("quarn_00.dat", c.second);
        CVDisk disk;
        EXPECT_FALSE(disk.Init(Archive().c_str(), "quarn")) << c.first;
        // The same object is initialised again without an archive, so a refused Init must leave
        // the disk in a usable state.
        EXPECT_TRUE(disk.Init());
        CVReader* r = disk.Open("loose.txt");
        ASSERT_NE(r, nullptr) << c.first;
        EXPECT_EQ(ReadAll(r), "still here");
        delete r;
    }
    // The log is read once after the loop, so this asks for at least one such message over all
    // cases, not one for each.
    EXPECT_NE(quarn::test::TempDir::Read(log).find("refused"), std::string::npos);
}

// Folder lookups: ASCII case folded and nothing else, the first of
// repeated names wins (for folders too), a name stored with a zero byte
// answers to the part before it, and the order of the folder's names does
// not matter. Entries are told apart by their offsets.
TEST_F(VDiskTest, FolderLookupTable) {
    std::string d;
    // Records are stored depth first: a folder's entries follow it directly and count towards that
    // folder alone. The root's 11 therefore leaves out the two files in "Sub" and the one in
    // "sub".
    AppendEntryRecord(&d, true, "", 0, 0, true, 11);
    AppendEntryRecord(&d, false, "zeta", 10, 0, true, 0);
    AppendEntryRecord(&d, false, "Alpha.txt", 11, 0, true, 0);
    AppendEntryRecord(&d, false, "ALPHA.TXT", 12, 0, true, 0);
    AppendEntryRecord(&d, false, "a_", 13, 0, true, 0);
    // '[' is 0x5B and '{' is 0x7B, the same distance of 0x20 as between upper and lower case
    // letters. Folding that sets this bit without checking for a letter would let "a{" find this
    // entry.
    AppendEntryRecord(&d, false, "A[", 14, 0, true, 0);
    AppendEntryRecord(&d, true, "Sub", 15, 0, true, 2);
    AppendEntryRecord(&d, false, "x.bin", 16, 0, true, 0);
    AppendEntryRecord(&d, false, "X.BIN", 17, 0, true, 0);
    // Repeats the name of the earlier folder, which wins, so y.bin inside it can't be reached by
    // path.
    AppendEntryRecord(&d, true, "sub", 18, 0, true, 1);
    AppendEntryRecord(&d, false, "y.bin", 19, 0, true, 0);
    // The explicit length of 8 takes in the zero byte and "tail"; without it the string would stop
    // after "nul".
    AppendEntryRecord(&d, false, std::string("nul\0tail", 8), 20, 0, true, 0);
    // 0xC9 and 0xE9 also lie 0x20 apart but are not ASCII, so they stay distinct while the 't'
    // between them is folded.
    AppendEntryRecord(&d, false, "\xC9t\xE9", 21, 0, true, 0);
    AppendEntryRecord(&d, false, "beta", 22, 0, true, 0);
    AppendEntryRecord(&d, false, "Beta", 23, 0, true, 0);
    // The highest offset used is 23, so 24 bytes of data are enough for every entry to lie inside
    // the file.
    std::string bytes = "quarn" + d + std::string(24, 'x');  // the data area the offsets lie in
    ScrambleArchiveBytes(&bytes, 0, bytes.size());
    dir.Write("quarn_00.dat", bytes);
    CVDisk disk;
    ASSERT_TRUE(disk.Init(Archive().c_str(), "quarn"));

    const struct {
        const char* path;
        int offset;  // -1: not found
    } cases[] = {
        {"zeta", 10},         {"ZETA", 10},          {"alpha.txt", 11},     {"ALPHA.txt", 11},
        {"a_", 13},           {"A_", 13},            {"a[", 14},            {"a{", -1},
        {"alpha", -1},        {"alpha.txt2", -1},    {"sub", 15},           {"SUB\\X.bin", 16},
        {"sub/x.BIN", 16},    {"sub\\y.bin", -1},    {"nul", 20},           {"nul\\", 20},
        {"nultail", -1},      {"\xC9T\xE9", 21},     {"\xE9t\xE9", -1},     {"BETA", 22},
        {"beta\\x", -1},      {"sub\\..\\beta", 22}, {"./sub/./x.bin", 16}, {"gamma", -1},
        {"..\\beta", -1},     {"sub\\gamma", -1},
    };
    for (const auto& c : cases) {
        // The item belongs to the disk and is not to be deleted.
        const CVItem* item = disk.FindItem(c.path);
        if (c.offset < 0) {
            EXPECT_EQ(item, nullptr) << c.path;
        } else {
            ASSERT_NE(item, nullptr) << c.path;
            EXPECT_EQ(item->Offset, static_cast<uint32_t>(c.offset)) << c.path;
        }
    }
}

TEST_F(VDiskTest, ModNamesNeverLeaveTheModsFolder) {
    dir.Write("mods/Good/x.txt", "x");
    CVDisk disk;
    disk.Init();
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {
        {"Good", true}, {"..", false}, {".", false}, {"../Good", false}, {"a/b", false}, {"a\\b", false},
        {"/tmp", false}, {"C:evil", false}, {"..\\..\\etc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CVDisk::IsValidModName(c.name), c.accepted) << c.name;
        EXPECT_EQ(disk.MountMod(Root().c_str(), c.name), c.accepted) << c.name;
        // The accepted name comes first in the table, so the next row also shows that a refused
        // mount drops the mod mounted before it.
        EXPECT_EQ(disk.ModDisk() != nullptr, c.accepted) << c.name;
    }
    EXPECT_TRUE(disk.MountMod(Root().c_str(), ""));  // no mod
    EXPECT_EQ(disk.ModDisk(), nullptr);
}

TEST_F(VDiskTest, ReadersOnSeveralThreads) {
    BuildGameFolder();
    CVDisk disk;
    ASSERT_TRUE(disk.Init(Archive().c_str(), "quarn"));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. Odd threads
        // read from the main archive and even ones the loose file, and each alternates between
        // loaded and unloaded readers.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                CVReader* r = disk.Open((t & 1) ? "e.txt" : "c.txt", nullptr, (i & 1) != 0);
                // The null test comes first, so a failed open is counted instead of being passed
                // to ReadAll.
                if (!r || ReadAll(r) != ((t & 1) ? "main" : "loose")) ++wrong;
                delete r;
            }
        });
    }
    // All threads have to finish before the counts are read and the disk they use is destroyed.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(disk.OpenReaderCount(), 0u);
    // Readers still open when the disk goes are closed by it (a loose file
    // found through the patch disk's loose step belongs to that disk).
    disk.Open("e.txt");
    // The returned pointers are dropped on purpose. e.txt is counted on the main disk and c.txt on
    // the patch disk, hence the sum of two.
    disk.Open("c.txt", nullptr, false);
    EXPECT_EQ(disk.OpenReaderCount() + disk.PatchDisk()->OpenReaderCount(), 2u);
}

TEST(VDiskWriter, PackFolderRoundTrip) {
    quarn::test::TempDir src;
    src.Write("Universe/consts.ini", "A 1");
    src.Write("music/track.ogg", "OggS....");
    src.Write(".git/ignored", "x");
    quarn::test::TempDir out;
    std::string archive = (out.Path() / "pack.dat").string();
    std::string error;
    size_t count = 0;
    // Files with a listed extension are stored unscrambled, as the check on the item below shows.
    // The count covers packed files only: two here, since .git is skipped.
    ASSERT_TRUE(PackFolder(src.Path().c_str(), archive.c_str(), {".ogg"}, &error, &count)) << error;
    EXPECT_EQ(count, 2u);
    CVDisk disk;
    ASSERT_TRUE(disk.Init(archive.c_str(), "quarn"));
    const CVItem* item = disk.FindItem("music\\TRACK.OGG");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->Scrambled);
    EXPECT_EQ(disk.FindItem(".git"), nullptr);
    // The two steps up climb out of "universe" and then above the root, which must end the lookup.
    EXPECT_EQ(disk.FindItem("universe\\..\\..\\x"), nullptr);
    const CVItem* folder = disk.FindItem("Universe");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->Folder);
    CVReader* r = disk.Open("universe\\consts.ini", nullptr, true, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadAll(r), "A 1");
    delete r;
    CVDiskWriter w;
    // This first file also creates the folder "a". The refusals that follow depend on it being
    // there, so it has to be added before them.
    EXPECT_TRUE(w.AddFile("a\\b.txt", "x"));
    EXPECT_FALSE(w.AddFile("A/B.TXT", "y"));  // the same name
    EXPECT_FALSE(w.AddFile("a\\b.txt\\c", "z"));  // a file is no folder
    EXPECT_FALSE(w.AddFile("..\\up", "z"));
    EXPECT_FALSE(PackFolder("/nonexistent/folder", archive.c_str(), {}, &error));
}

}  // namespace
