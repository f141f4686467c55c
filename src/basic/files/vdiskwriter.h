#pragma once
// Writes archives in the virtual disk's format (basic/files/vdisk.h): the
// scrambled signature "quarn", the directory (one entry record per folder and
// file, folders holding their children) and the data area. The game itself
// never writes archives; the packer tool, the build of the demo game folder
// and the tests do.
//
// Entry record, little-endian, every byte scrambled by its file position:
//   1 folder flag | 2 name length | name | 4 data offset | 4 data size |
//   1 scrambled flag | folders only: 4 child count, then the children.
// Offsets are relative to the data area, which follows the directory. An
// entry whose scrambled flag is 0 has its data bytes stored as they are.
//
// Single-threaded; an object collects entries and writes them at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CVDiskWriter {
public:
    CVDiskWriter();
    ~CVDiskWriter();
    CVDiskWriter(const CVDiskWriter&) = delete;
    CVDiskWriter& operator=(const CVDiskWriter&) = delete;

    // Adds a file under its data path ('\' or '/' separators); folders
    // along the path are made. False for an empty or too long name, a name
    // already used, or a file where a folder is.
    bool AddFile(const char* path, const std::string& data, bool scrambled = true);
    bool AddFolder(const char* path);

    // The whole archive.
    std::string Build(const char* signature = "quarn") const;
    // Writes it through a temporary file renamed over the target; false
    // (with the reason in *error) when anything fails.
    bool Write(const char* archivePath, const char* signature = "quarn", std::string* error = nullptr) const;

    size_t FileCount() const { return files_; }

private:
    struct Node;
    Node* Walk(const char* path, bool createFolders, std::string* leaf);
    std::unique_ptr<Node> root_;
    size_t files_ = 0;
};

// Packs every file below `folder` (names beginning with '.' are skipped)
// into an archive; entries with one of the listed extensions (".ogg", any
// case) are stored unscrambled. Folder names keep their case.
bool PackFolder(const char* folder, const char* archivePath, const std::vector<std::string>& plainExtensions,
                std::string* error, size_t* fileCount = nullptr);

// Low-level pieces for hand-made archives (tests and fuzz seeds).
void AppendEntryRecord(std::string* out, bool folder, const std::string& name, uint32_t offset, uint32_t size,
                       bool scrambled, uint32_t childCount);
// XORs bytes [from, to) with the key of their file position.
void ScrambleArchiveBytes(std::string* bytes, size_t from, size_t to);
