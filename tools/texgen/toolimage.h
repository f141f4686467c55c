#pragma once
// A small RGBA canvas for the generators of the demo game folder: shapes
// drawn with smooth edges, text labels rendered through FreeType, and
// ".tex" texture output (32-bit ARGB with its full chain of smaller levels
// and an optional extra data block), laid out by the converter library.

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

class Image {
public:
    Image(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgba Get(int x, int y) const;
    void Set(int x, int y, Rgba c);

    void Fill(Rgba c);
    // Paints c over the pixel with the given coverage (0..1).
    void Blend(int x, int y, Rgba c, float coverage);
    // Shapes in pixel coordinates (pixel centres at +0.5), clipped to the
    // rectangle [clipX0, clipX1) x [clipY0, clipY1) when one is set.
    void Disc(float cx, float cy, float radius, Rgba c);
    void Ring(float cx, float cy, float inner, float outer, Rgba c);
    // A glow whose alpha falls from c.a at the centre to 0 at the radius as
    // (1 - d / radius) ^ power.
    void Glow(float cx, float cy, float radius, float power, Rgba c);
    void Line(float x0, float y0, float x1, float y1, float width, Rgba c);
    void Box(float x0, float y0, float x1, float y1, Rgba c);
    void Frame(float x0, float y0, float x1, float y1, float width, Rgba c);
    void SetClip(int x0, int y0, int x1, int y1);
    void ClearClip();

private:
    bool Clipped(int x, int y) const;
    int width_, height_;
    int clipX0_, clipY0_, clipX1_, clipY1_;
    std::vector<Rgba> pixels_;
};

// One FreeType face at one pixel size.
class FontRaster {
public:
    FontRaster();
    ~FontRaster();
    FontRaster(const FontRaster&) = delete;
    FontRaster& operator=(const FontRaster&) = delete;

    bool Open(const std::string& path, int pixelSize);
    int Ascent() const { return ascent_; }    // pixels above the baseline
    int Descent() const { return descent_; }  // pixels below the baseline (>= 0)

    struct Glyph {
        bool present = false;
        int advance = 0;             // whole pixels
        int left = 0, top = 0;       // bitmap offset from the pen: right, up
        int width = 0, height = 0;
        std::vector<uint8_t> cover;  // width x height coverage, 0..255
    };
    Glyph Render(uint32_t codePoint) const;

    // Draws text with its baseline at y, starting at x; returns the width.
    int Draw(Image& image, int x, int y, const std::string& text, Rgba c) const;
    int Measure(const std::string& text) const;

private:
    void* library_ = nullptr;
    void* face_ = nullptr;
    int ascent_ = 0, descent_ = 0;
};

// Writes a ".tex" file holding the image as 32-bit ARGB (format number 4),
// with the chain of smaller levels down to 1 x 1 when mipmapped, and the
// extra data block when one is given. Each level has power-of-two sides (at
// least 4 x 4 for the first), the image in its top-left corner and the rest
// clear. False when the file cannot be written (or the image is empty or
// wider or taller than 8192). `smallCover` multiplies the coverage (alpha)
// of the smaller levels, clamped to 1: text sheets give 2 so that strokes
// thinner than a texel of a smaller level stay solid instead of fading.
bool WriteTex(const std::string& path, const Image& image, bool mipmapped,
              const std::vector<uint8_t>& extra = {}, float smallCover = 1);
// The bytes that WriteTex writes (empty when the image cannot be stored).
std::vector<uint8_t> EncodeTex(const Image& image, bool mipmapped, const std::vector<uint8_t>& extra,
                               float smallCover = 1);
