/*
 * Turns game names into disk paths, moves whole files between memory and disk, and appends
 * little-endian values to a growing byte vector. A write goes to a temporary file beside the
 * target and takes the final name by a rename, once the data has been flushed without error.
 */
#include "toolfile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

std::string GamePath(const std::string& root, const std::string& gameName) {
    std::string rel = gameName;
    for (char& c : rel)
        if (c == '\\') c = '/';
    if (root.empty()) return rel;
    if (root.back() == '/') return root + rel;
    return root + "/" + rel;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.has_parent_path()) {
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec) {
            std::fprintf(stderr, "cannot create the folder of %s: %s\n", path.c_str(), ec.message().c_str());
            return false;
        }
    }
    std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::fprintf(stderr, "cannot create %s\n", temp.c_str());
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // Stream writes are buffered, so a full disk may show only after the flush; without this
        // test a short file could be renamed into place.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", temp.c_str());
            out.close();
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    // The block above has closed the stream by now; Windows can refuse to rename a file that is
    // still open.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::fprintf(stderr, "cannot rename %s to %s: %s\n", temp.c_str(), path.c_str(), ec.message().c_str());
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) return false;
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    return static_cast<bool>(in) || size == 0;
}

// Copies the bit pattern, so 1.0f (0x3F800000) is appended as 00 00 80 3F.
void ToolBytes::F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
}

void ToolBytes::Raw(const void* data, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
}

void ToolBytes::Text(const char* text) { Raw(text, std::strlen(text)); }

// Overwrites four bytes already appended; at + 4 must not exceed bytes.size(), since the indexing
// is unchecked.
void ToolBytes::PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
