#pragma once
// Reading images (BMP, TGA, PNG, JPEG and the other kinds libstb reads)
// into 8-bit RGBA pixels, and writing 24-bit BMP files.
#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // r, g, b, a per pixel, rows top to bottom
};

// Largest image side the converter takes.
constexpr int kMaxImageSide = 8192;

// Size of an image file and whether it carries colour and alpha (four
// channels); false when the file is not an image the library reads.
bool ReadImageInfo(const std::string& path, int& width, int& height, bool& hasAlpha);
// Loads an image as RGBA (alpha 255 where the file has none).
bool LoadImageRgba(const std::string& path, RgbaImage& image);
// A 24-bit BMP file of the image's colour channels.
bool EncodeBmp24(const RgbaImage& image, std::vector<uint8_t>& out);
