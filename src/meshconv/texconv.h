#pragma once
// Images into the game's texture files (".tex"): one image in one stored
// pixel format with its chain of mip levels, plus optional auxiliary bytes
// taken from an ".aux" file beside the source. Also turns images into
// normal maps, takes alpha from a second image, and packs numbered frame
// sequences into one atlas (written as a 24-bit BMP).
//
// The conversion runs on the CPU: images are read with libstb, filtered
// and packed here, and block-compressed with libsquish. The code is shared
// by the converter library and the model viewer; one TextureState serves
// one conversion at a time.
#include <cstdint>
#include <string>
#include <vector>

// Stored-format numbers of the texture file's slots.
enum TexStoredFormat : int32_t {
    kTexR5G6B5 = 0,
    kTexA4R4G4B4 = 1,
    kTexA8R3G3B2 = 2,
    kTexX8R8G8B8 = 3,
    kTexA8R8G8B8 = 4,
    kTexP8 = 5,
    kTexDXT1 = 6,
    kTexDXT2 = 7,
    kTexDXT3 = 8,
    kTexDXT4 = 9,
    kTexDXT5 = 10,
    kTexV8U8 = 11,
    kTexL6V5U5 = 12,
    kTexA16B16G16R16F = 13,
    kTexA32B32G32R32F = 14,
    kTexA16B16G16R16 = 15,
};

struct StoredFormatInfo {
    const char* name;
    int bitsPerPixel;  // -1: block-compressed
    int flags;         // 1 has alpha, 256 signed bump format
};
constexpr int kTexFormatCount = 16;
// The stored-format table; a texture reader may include this header for it
// without linking the converter.
inline constexpr StoredFormatInfo kStoredFormatTable[kTexFormatCount] = {
    {"R5G6B5", 16, 0},       {"A4R4G4B4", 16, 1},      {"A8R3G3B2", 16, 1},
    {"X8R8G8B8", 32, 0},     {"A8R8G8B8", 32, 1},      {"P8", 8, 0},
    {"DXT1", -1, 0},         {"DXT2", -1, 1},          {"DXT3", -1, 1},
    {"DXT4", -1, 1},         {"DXT5", -1, 1},          {"V8U8", 16, 256},
    {"L6V5U5", 16, 256},     {"A16B16G16R16F", 64, 1}, {"A32B32G32R32F", 128, 1},
    {"A16B16G16R16", 64, 1},
};
static_assert(sizeof(kStoredFormatTable) / sizeof(kStoredFormatTable[0]) == kTexFormatCount);

constexpr size_t kTexHeaderSize = 103;
inline constexpr char kTexMagic[11] = {'T', 'E', 'X', '1', '9', '9', '9', 'C', 0x0D, 0x0A, 0x1A};

struct TextureLevel {
    int width = 0, height = 0;
    uint16_t rowCount = 0;
    uint16_t bytesPerRow = 0;
    std::vector<uint8_t> bytes;  // rowCount x bytesPerRow
};

struct TextureState {
    // Settings of the next conversion.
    bool normalMap = false;
    int32_t normalFormat = 0;
    float heightScale = 1.0f;
    // The last conversion's result.
    int32_t imageWidth = 0, imageHeight = 0;
    int32_t kind = 0;
    int32_t storedFormat = 0;
    std::vector<TextureLevel> levels;  // packed in the stored format
    std::vector<uint8_t> atlasBmp;     // kind 3: the BMP file's bytes
    std::vector<uint8_t> aux;
    bool hasAux = false;
    std::string detail;  // why the last step failed (for logs)
};

// Reads and converts an image; the result waits in the state.
bool ConvertImage(TextureState& state, const std::string& inPath, const std::string& alphaPath, int kind,
                  bool makeMips, bool invertAlpha);
// The texture file (or, for kind 3, the BMP atlas) of the last conversion.
bool TextureFileBytes(const TextureState& state, std::vector<uint8_t>& out);
// Writes it to a temporary file renamed over the target.
bool WriteTexture(TextureState& state, const std::string& outPath);
