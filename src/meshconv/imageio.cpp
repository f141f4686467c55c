/*
 * Decodes image files to 8-bit RGBA and encodes 24-bit BMP data with the stb codecs, which see
 * only memory buffers here. Both readers load the whole file through ReadWholeFile and let stb
 * parse the header first; LoadImageRgba decodes pixels only once the sides have passed its limit.
 * The encoder fills a byte vector and leaves writing it out to the caller.
 */
#include "meshconv/imageio.h"

#include "meshconv/convutil.h"

// The image codecs are compiled here once, private to this file, so that no
// other copy of them in the process can clash with these.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// This cap lies above kMaxImageSide, so LoadImageRgba has to test the tighter 8192 itself.
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

constexpr size_t kMaxImageFileBytes = size_t(512) << 20;

}  // namespace

bool ReadImageInfo(const std::string& path, int& width, int& height, bool& hasAlpha) {
    std::vector<uint8_t> bytes;
    // stb takes the length as an int, so a larger size must not reach the cast below.
    if (!ReadWholeFile(path, bytes, kMaxImageFileBytes) || bytes.empty() || bytes.size() > 0x7FFFFFFF)
        return false;
    int comp = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &comp)) return false;
    if (width <= 0 || height <= 0) return false;
    hasAlpha = comp == 4;
    return true;
}

bool LoadImageRgba(const std::string& path, RgbaImage& image) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, kMaxImageFileBytes) || bytes.empty() || bytes.size() > 0x7FFFFFFF)
        return false;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp)) return false;
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
    // The final 4 requests four channels whatever the file holds, so the copy below can count on w
    // * h * 4 bytes.
    stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp, 4);
    if (!data) return false;
    image.width = w;
    image.height = h;
    image.pixels.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return true;
}

bool EncodeBmp24(const RgbaImage& image, std::vector<uint8_t>& out) {
    out.clear();
    // Packing to three bytes moves pixel 2 from offset 8 to offset 6 and drops its alpha.
    std::vector<uint8_t> rgb(size_t(image.width) * size_t(image.height) * 3);
    for (size_t i = 0, n = size_t(image.width) * size_t(image.height); i < n; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = image.pixels[i * 4 + c];
    auto sink = [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(context);
        const auto* p = static_cast<const uint8_t*>(data);
        o->insert(o->end(), p, p + size);
    };
    return stbi_write_bmp_to_func(sink, &out, image.width, image.height, 3, rgb.data()) != 0;
}
