#pragma once
// Test images written and read with libstb, and a reader of the texture
// file layout.
#include <cstdint>
#include <string>
#include <vector>

namespace texttest {

// Writes an image; comp 3 (RGB) or 4 (RGBA); the kind comes from the
// extension (.png, .tga, .bmp).
bool WriteImage(const std::string& path, int w, int h, int comp, const std::vector<uint8_t>& pixels);
// Reads an image as RGBA.
bool ReadImage(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgba);

struct TexLevel {
    uint16_t rows, bytesPerRow;
    std::vector<uint8_t> bytes;
};
struct TexFile {
    uint16_t width = 0, height = 0;
    int slot = -1;  // the one filled slot
    std::vector<TexLevel> levels;
    uint32_t auxOffset = 0, auxSize = 0;
    std::vector<uint8_t> aux;
};
// Parses a texture file holding exactly one filled slot.
bool ParseTex(const std::string& bytes, TexFile& out, std::string* why = nullptr);

}  // namespace texttest
