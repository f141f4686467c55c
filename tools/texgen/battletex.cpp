/*
 * Returns a list of textures, each a name, a size and a function that paints an image of that
 * size. Hash gives repeatable values at lattice points, Noise blends them smoothly and Fractal
 * layers several octaves; PaintGranite and PaintDust turn the result into colour or alpha. The
 * seeds are fixed, so every run paints the same pixels.
 */
#include "battletex.h"

#include <cmath>
#include <cstdint>

namespace {

// Smooth value noise over a wrapping lattice (tileable textures).
float Hash(int x, int y, int seed) {
    // Unsigned arithmetic makes the overflow well defined and lets negative inputs wrap. The low
    // 16 bits of the mixed value are scaled to 0..1, both ends included.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float Noise(float x, float y, int period, int seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    // Wraps lattice indices into 0..period-1, negative ones too, so the right edge blends towards
    // the values of the left edge and the image tiles.
    auto at = [&](int i, int j) { return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed); };
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Fractal noise in 0..1 of `octaves` octaves, tileable over the image.
float Fractal(int px, int py, int size, int octaves, int seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    int period = 4;
    for (int o = 0; o < octaves; ++o, period *= 2, amp *= 0.5f) {
        // Each octave doubles the lattice and halves the weight, with a seed of its own. Dividing
        // by the summed weights keeps the result in 0..1 for any octave count above zero.
        sum += amp * Noise(px * period / static_cast<float>(size), py * period / static_cast<float>(size), period,
                           seed + o);
        norm += amp;
    }
    return sum / norm;
}

void PaintGranite(Image& im, int seed, Rgba base, Rgba fleck) {
    const int n = im.Width();
    for (int y = 0; y < im.Height(); ++y)
        for (int x = 0; x < n; ++x) {
            const float v = Fractal(x, y, n, 6, seed);
            // Per-pixel grain, not smoothed: about 7 percent of the pixels pass 0.93 and take the
            // fleck colour, shaded by the same k as the rock around them.
            const float grain = Hash(x, y, seed + 99);
            const float k = 0.65f + 0.5f * v;
            Rgba c{base.r * k, base.g * k, base.b * k, 1};
            if (grain > 0.93f) c = {fleck.r * k, fleck.g * k, fleck.b * k, 1};
            im.Set(x, y, c);
        }
}

// One background layer: dust clouds whose alpha follows the noise; the
// brighter layers are sparser.
void PaintDust(Image& im, int seed, float threshold, Rgba tint) {
    const int n = im.Width();
    for (int y = 0; y < im.Height(); ++y)
        for (int x = 0; x < n; ++x) {
            const float v = Fractal(x, y, n, 5, seed);
            // Stretches the noise above the threshold to 0..1. With threshold 0.62, a value of
            // 0.81 gives 0.5 and so alpha 0.8; anything below the threshold is fully clear.
            const float a = std::fmax(0.0f, (v - threshold) / (1 - threshold));
            im.Set(x, y, {tint.r, tint.g, tint.b, std::fmin(1.0f, a * 1.6f)});
        }
}

}  // namespace

std::vector<PlanetTexture> BattleTextures() {
    std::vector<PlanetTexture> out;
    out.push_back({"As_granit_A", 256, 256, [](Image& im) {
                       PaintGranite(im, 11, {0.46f, 0.44f, 0.42f, 1}, {0.75f, 0.72f, 0.68f, 1});
                   }});
    out.push_back({"As_granit_B", 256, 256, [](Image& im) {
                       PaintGranite(im, 23, {0.38f, 0.35f, 0.33f, 1}, {0.62f, 0.52f, 0.45f, 1});
                   }});
    // The asteroid field's background "backgrounds\belt".
    out.push_back({"backgrounds\\belt_A", 256, 256,
                   [](Image& im) { PaintDust(im, 31, 0.62f, {0.85f, 0.78f, 0.65f, 1}); }});
    out.push_back({"backgrounds\\belt_B", 256, 256,
                   [](Image& im) { PaintDust(im, 47, 0.5f, {0.55f, 0.5f, 0.6f, 1}); }});
    out.push_back({"backgrounds\\belt_C", 256, 256,
                   [](Image& im) { PaintDust(im, 59, 0.35f, {0.25f, 0.25f, 0.4f, 1}); }});
    return out;
}
