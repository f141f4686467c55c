#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes out of scope (its logs copied first to the
// folder QUARN_KEEP_LOGS names, when that is set).
#include <filesystem>
#include <string>

namespace quarn::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Path of a file below the folder; parent folders are created.
    std::filesystem::path File(const std::string& relative) const;
    // Writes bytes to a file below the folder and returns its path.
    std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;
    // Reads a whole file (empty when it does not exist).
    static std::string Read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

}  // namespace quarn::test
