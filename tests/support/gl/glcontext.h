#pragma once
// A headless OpenGL 3.3 core context for drawing tests: EGL on Mesa's
// surfaceless platform (llvmpipe when no GPU is present), rendering into a
// framebuffer object of the requested size whose pixels the test reads back.
// One context per object; it is made current on the creating thread.

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::test {

class GlContext {
public:
    // Creates the context and a width x height RGBA8 colour buffer with a
    // 24-bit depth / 8-bit stencil buffer attached to one framebuffer object.
    GlContext(int width, int height);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // False (with Error() telling why) when no context could be made.
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The framebuffer object the host hands to the device as its window.
    uint32_t Framebuffer() const { return fbo_; }
    void MakeCurrent();

    // Pixels of the framebuffer as 0xAARRGGBB, row 0 = the row at the top of
    // the picture (the device draws with row 0 of memory at the top).
    std::vector<uint32_t> ReadPixels(uint32_t framebuffer = 0xFFFFFFFFu) const;
    uint32_t Pixel(int x, int y, uint32_t framebuffer = 0xFFFFFFFFu) const;

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    uint32_t fbo_ = 0, colour_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    bool ok_ = false;
    std::string error_;
};

// Channel of a 0xAARRGGBB pixel.
inline int ChanA(uint32_t p) { return int(p >> 24); }
inline int ChanR(uint32_t p) { return int((p >> 16) & 255); }
inline int ChanG(uint32_t p) { return int((p >> 8) & 255); }
inline int ChanB(uint32_t p) { return int(p & 255); }

}  // namespace quarn::test
