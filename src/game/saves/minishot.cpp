/*
 * Turns a captured frame into the small picture stored in a save, and back into pixels. On saving,
 * a frame is cropped, averaged down and then packed into DXT1 blocks by squish; on loading, the
 * blocks are unpacked only where they can't be used as they are. Bad input to the first two steps
 * gives an empty vector, which passes through the chain as "no picture". The functions share no
 * state, but they do rely on the same fixed picture size and R, G, B, A order.
 */
#include "game/saves/minishot.h"

#include <squish.h>

#include <algorithm>
#include <cstdint>

#include "universe/usave.h"

// DXT1 stores 4 x 4 pixels in 8 bytes: 80 * 60 * 8 = 38 400. A change to the picture size that
// forgets the byte count stops the build here.
static_assert(kMiniShotWidth / 4 * (kMiniShotHeight / 4) * 8 == int(kMiniShotBytes));

std::vector<uint8_t> ScaleToMiniShot(const uint8_t* bgra, int width, int height, int pitch) {
    if (!bgra || width <= 0 || height <= 0 || pitch < width * 4) return {};
    // The middle of the frame in the picture's proportions: a wider frame
    // loses its sides, a taller one its top and bottom, so the picture is
    // never squashed.
    int cw = width, ch = height;
    // Compares the proportions by cross multiplication, without fractions. For 1920 x 1080, 460
    // 800 exceeds 345 600, so cw becomes 1440 and 240 columns are cut on each side. For 1280 x
    // 1024 ch becomes 960, with 32 rows cut at top and bottom.
    if (int64_t(width) * kMiniShotHeight > int64_t(height) * kMiniShotWidth)
        cw = std::max(1, int((int64_t(height) * kMiniShotWidth + kMiniShotHeight / 2) / kMiniShotHeight));
    else
        ch = std::max(1, int((int64_t(width) * kMiniShotHeight + kMiniShotWidth / 2) / kMiniShotWidth));
    const int left = (width - cw) / 2, top = (height - ch) / 2;
    std::vector<uint8_t> out(size_t(kMiniShotWidth) * kMiniShotHeight * 4);
    for (int ty = 0; ty < kMiniShotHeight; ++ty) {
        // The source rows this target row covers (at least one).
        const int y0 = int(int64_t(ty) * ch / kMiniShotHeight);
        // A source smaller than the target would give empty ranges; at least one row is taken, so
        // source rows are then repeated.
        const int y1 = std::max(y0 + 1, int(int64_t(ty + 1) * ch / kMiniShotHeight));
        for (int tx = 0; tx < kMiniShotWidth; ++tx) {
            const int x0 = int(int64_t(tx) * cw / kMiniShotWidth);
            const int x1 = std::max(x0 + 1, int(int64_t(tx + 1) * cw / kMiniShotWidth));
            uint64_t sum[3] = {};
            for (int y = y0; y < y1 && y < ch; ++y) {
                const uint8_t* row = bgra + size_t(top + y) * size_t(pitch) + size_t(left) * 4;
                for (int x = x0; x < x1 && x < cw; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += row[x * 4 + c];
            }
            // Counts exactly the pixels summed above. It can't be 0, because y0 stays below ch and
            // x0 below cw.
            const uint64_t n = uint64_t(std::min(y1, ch) - y0) * uint64_t(std::min(x1, cw) - x0);
            uint8_t* p = &out[(size_t(ty) * kMiniShotWidth + size_t(tx)) * 4];
            // Adding n / 2 rounds to the nearest value: a sum of 7 over 4 pixels gives 2, not 1.
            // The sums are in B, G, R order, so the indices run backwards here.
            p[0] = uint8_t((sum[2] + n / 2) / n);
            p[1] = uint8_t((sum[1] + n / 2) / n);
            p[2] = uint8_t((sum[0] + n / 2) / n);
            p[3] = 255;
        }
    }
    return out;
}

std::vector<uint8_t> EncodeMiniShot(const std::vector<uint8_t>& rgba) {
    // This also catches the empty result of a failed scaling, so the two calls can be nested
    // without a check between them.
    if (rgba.size() != size_t(kMiniShotWidth) * kMiniShotHeight * 4) return {};
    std::vector<uint8_t> blocks(kMiniShotBytes);
    // Block rows follow each other, so this is a locked DXT1 surface's order.
    squish::CompressImage(rgba.data(), kMiniShotWidth, kMiniShotHeight, blocks.data(),
                          squish::kDxt1 | squish::kColourRangeFit);
    return blocks;
}

std::vector<uint8_t> DecodeMiniShot(const uint8_t* dxt1) {
    std::vector<uint8_t> rgba(size_t(kMiniShotWidth) * kMiniShotHeight * 4);
    // With a null pointer the buffer keeps its zeros, a fully transparent black picture of the
    // normal size.
    if (dxt1) squish::DecompressImage(rgba.data(), kMiniShotWidth, kMiniShotHeight, dxt1, squish::kDxt1);
    return rgba;
}
