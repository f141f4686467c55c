#pragma once
// Output helpers shared by the generators of the demo game folder: game
// names with backslashes become paths below the output root, and files are
// written whole through a temporary name, so that an interrupted build never
// leaves a half-written file behind. Little-endian byte builders keep every
// record field by field.

#include <cstdint>
#include <string>
#include <vector>

// "textures\fx\expring.tex" below root, with '/' separators.
std::string GamePath(const std::string& root, const std::string& gameName);

// Creates the folders of path and writes the bytes; false (with a message on
// stderr) when anything fails.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

struct ToolBytes {
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void F32(float f);
    void Raw(const void* data, size_t count);
    void Text(const char* text);  // without the terminating zero
    void PutU32(size_t at, uint32_t v);
};
