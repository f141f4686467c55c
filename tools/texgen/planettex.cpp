// Planet surfaces: fractal value noise wrapped around in longitude, coloured
// by height into oceans, lands and ice, deserts, craters, cloud bands and
// the dust bands of a ring.
#include "planettex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Gives the same value from 0 to 1 for the same point and seed. The casts to unsigned make
// negative coordinates and overflow wrap round with a defined result.
float Hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFFFF) / float(0xFFFFFF);
}

// Smooth noise of period `wrap` cells in x, so maps close around the sphere.
float Noise(float x, float y, int wrap, uint32_t seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    // Smoothstep weights have zero slope at both ends, so neighbouring cells meet without a
    // crease.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    // Adding wrap keeps the column positive for a negative i: with wrap 4, column 4 becomes 0 and
    // -1 becomes 3. Rows are not wrapped.
    auto at = [&](int i, int j) { return Hash(((i % wrap) + wrap) % wrap, j, seed); };
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Four octaves over the map, 0..1.
float Fractal(const Image& im, int x, int y, int cells, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < 4; ++o) {
        // Each octave doubles the cells: a 512 pixel map with 4 cells starts at 128 pixels per
        // cell and ends at 16.
        const int c = cells << o;
        // y is divided by the width too, which keeps the cells square.
        sum += amp * Noise(float(x) * c / im.Width(), float(y) * c / im.Width(), c, seed + uint32_t(o));
        norm += amp;
        amp *= 0.5f;
    }
    // The weights add up to 0.9375; dividing by them restores the full 0 to 1 range.
    return sum / norm;
}

// The clamp lets callers pass a plain slope: Earth's ice factor reaches 0.18 * 8 = 1.44 at the
// poles and counts as 1.
Rgba Mix(Rgba a, Rgba b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

template <class F>
void EachPixel(Image& im, F f) {
    for (int y = 0; y < im.Height(); ++y)
        for (int x = 0; x < im.Width(); ++x) im.Set(x, y, f(x, y));
}

// Runs from 0 at the middle of the map to 1 at its first and last rows; the image must be at least
// 2 rows high, or this divides by zero.
float Latitude(const Image& im, int y) { return std::fabs(float(y) / float(im.Height() - 1) * 2 - 1); }

void Earth(Image& im) {
    EachPixel(im, [&](int x, int y) {
        // EarthBump and EarthNight repeat this call with the same cells and seed, so that the
        // coasts coincide; change all three together.
        const float h = Fractal(im, x, y, 4, 7);
        const float lat = Latitude(im, y);
        Rgba c = h < 0.52f ? Mix(Rgba{0.02f, 0.08f, 0.3f, 1}, Rgba{0.1f, 0.3f, 0.6f, 1}, h / 0.52f)
                           : Mix(Rgba{0.2f, 0.45f, 0.15f, 1}, Rgba{0.55f, 0.45f, 0.3f, 1}, (h - 0.52f) * 4);
        if (lat > 0.82f) c = Mix(c, Rgba{0.95f, 0.97f, 1, 1}, (lat - 0.82f) * 8);
        return c;
    });
}

void EarthBump(Image& im) {
    EachPixel(im, [&](int x, int y) {
        // Raising everything below the 0.52 sea level to it leaves the oceans flat.
        const float h = std::max(0.52f, Fractal(im, x, y, 4, 7));
        return Rgba{h, h, h, 1};
    });
}

void EarthNight(Image& im) {
    EachPixel(im, [&](int x, int y) {
        const float h = Fractal(im, x, y, 4, 7);
        // Lights start a little above the coast, and the hash lets about 7 in 100 of those pixels
        // through.
        const float city = h > 0.55f && Hash(x, y, 99) > 0.93f ? 1.0f : 0.0f;
        return Rgba{city, city * 0.8f, city * 0.4f, 1};
    });
}

void Cratered(Image& im, Rgba low, Rgba high, uint32_t seed) {
    EachPixel(im, [&](int x, int y) { return Mix(low, high, Fractal(im, x, y, 6, seed)); });
    // Craters come after the noise because EachPixel overwrites every pixel. Place and size depend
    // on the seed and the image size, so a bump map of equal seed and size gets the same craters.
    for (int i = 0; i < 40; ++i) {
        const float cx = Hash(i, 1, seed) * im.Width(), cy = Hash(i, 2, seed) * im.Height();
        const float r = 2 + Hash(i, 3, seed) * im.Width() / 24.0f;
        im.Ring(cx, cy, r * 0.8f, r, Rgba{high.r, high.g, high.b, 0.6f});
        im.Disc(cx, cy, r * 0.8f, Rgba{low.r * 0.8f, low.g * 0.8f, low.b * 0.8f, 0.5f});
    }
}

// The height map of a cratered surface: its colours in grey.
void CrateredBump(Image& im, uint32_t seed) { Cratered(im, Rgba{0.3f, 0.3f, 0.3f, 1}, Rgba{0.7f, 0.7f, 0.7f, 1}, seed); }

void Mars(Image& im) {
    EachPixel(im, [&](int x, int y) {
        const float h = Fractal(im, x, y, 5, 21);
        Rgba c = Mix(Rgba{0.45f, 0.18f, 0.08f, 1}, Rgba{0.85f, 0.5f, 0.3f, 1}, h);
        if (Latitude(im, y) > 0.9f) c = Mix(c, Rgba{0.95f, 0.9f, 0.85f, 1}, 0.8f);
        return c;
    });
}

void MarsBump(Image& im) {
    EachPixel(im, [&](int x, int y) {
        const float h = Fractal(im, x, y, 5, 21);
        return Rgba{h, h, h, 1};
    });
}

void Giant(Image& im) {
    EachPixel(im, [&](int x, int y) {
        const float v = float(y) / float(im.Height());
        // The factor 40 gives about six bands from pole to pole; the noise shifts their phase by
        // up to 3 radians, which makes the edges wavy.
        const float band = 0.5f + 0.5f * std::sin(v * 40 + 3 * Fractal(im, x, y, 3, 31));
        return Mix(Rgba{0.75f, 0.45f, 0.25f, 1}, Rgba{0.95f, 0.85f, 0.65f, 1}, band);
    });
}

void RingDust(Image& im) {
    // u runs from the inner to the outer edge: bands of dust with gaps.
    EachPixel(im, [&](int x, int) {
        const float u = float(x) / float(im.Width() - 1);
        const float band = 0.5f + 0.5f * std::sin(u * 60) * std::sin(u * 17 + 1);
        // Fades the outer tenth on each side: at u = 0.05 edge is 0.5 and halves the alpha.
        const float edge = std::min(u, 1 - u) * 10;
        return Rgba{0.9f, 0.85f, 0.75f, std::clamp(band * std::min(edge, 1.0f), 0.0f, 1.0f) * 0.8f};
    });
}

}  // namespace

// A surface and its "__bump" entry must keep the same seed and size, as the luna pair does with
// 11, or the relief no longer fits the colours.
std::vector<PlanetTexture> PlanetTextures() {
    return {
        {"planets\\planet_earth_A", 512, 256, Earth},
        {"planets\\planet_earth_A__bump", 512, 256, EarthBump},
        {"planets\\planet_earth_A__night", 512, 256, EarthNight},
        {"planets\\planet_luna_E", 256, 128,
         [](Image& im) { Cratered(im, Rgba{0.35f, 0.35f, 0.34f, 1}, Rgba{0.75f, 0.75f, 0.72f, 1}, 11); }},
        {"planets\\planet_luna_E__bump", 256, 128, [](Image& im) { CrateredBump(im, 11); }},
        {"planets\\planet_mars_C", 256, 128, Mars},
        {"planets\\planet_mars_C__bump", 256, 128, MarsBump},
        // The small moon of the Ember system, a mesh's texture.
        {"meshes\\moon_cinder", 256, 128,
         [](Image& im) { Cratered(im, Rgba{0.3f, 0.2f, 0.16f, 1}, Rgba{0.7f, 0.55f, 0.45f, 1}, 29); }},
        // A second dry world of class C (and E): the star-map editor steps
        // a planet's texture through its class's pictures.
        {"planets\\planet_rust_CE", 256, 128,
         [](Image& im) { Cratered(im, Rgba{0.45f, 0.22f, 0.12f, 1}, Rgba{0.8f, 0.55f, 0.35f, 1}, 29); }},
        {"planets\\asteroid_R", 128, 64,
         [](Image& im) { Cratered(im, Rgba{0.25f, 0.22f, 0.2f, 1}, Rgba{0.5f, 0.45f, 0.4f, 1}, 17); }},
        {"planets\\asteroid_R__bump", 128, 64, [](Image& im) { CrateredBump(im, 17); }},
        {"planets\\comet", 128, 64,
         [](Image& im) { Cratered(im, Rgba{0.5f, 0.55f, 0.6f, 1}, Rgba{0.85f, 0.9f, 0.95f, 1}, 23); }},
        {"planets\\comet__bump", 128, 64, [](Image& im) { CrateredBump(im, 23); }},
        {"planets\\planet_giant_D", 512, 256, Giant},
        {"planets\\rings\\ring_dust", 256, 16, RingDust},
    };
}
