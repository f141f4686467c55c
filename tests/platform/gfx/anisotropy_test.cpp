// The anisotropic filtering the device offers, by the GL renderer string
// and the driver's own maximum: none on a software rasterizer, whose filter
// has no bound of its own; on a graphics card the driver's maximum up to
// the device's cap.
#include <gtest/gtest.h>

#include "platform/gfx/gfxdevice.h"

namespace {

TEST(GfxAnisotropy, SoftwareRasterizersGetNoneAndCardsTheCappedMaximum) {
    const struct {
        const char* renderer;
        bool extension;
        int driverMaximum;
        bool software;
        int offered;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, 16, true, 1},
        {"softpipe", true, 16, true, 1},
        {"Mesa X11 swrast", true, 16, true, 1},
        {"Software Rasterizer", true, 16, true, 1},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true, 16, true, 1},
        {"LLVMPIPE (upper case)", true, 16, true, 1},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", true, 16, false, kGfxAnisotropyCap},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true, 16, false, kGfxAnisotropyCap},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", true, 4, false, 4},
        {"a card whose driver reports nothing usable", true, 0, false, 1},
        {"a card without the extension", false, 16, false, 1},
        {"", true, 16, false, kGfxAnisotropyCap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        EXPECT_EQ(GfxSoftwareRenderer(c.renderer), c.software);
        EXPECT_EQ(GfxOfferedAnisotropy(c.renderer, c.extension, c.driverMaximum), c.offered);
    }
    EXPECT_GT(kGfxAnisotropyCap, 1);
    EXPECT_LT(kGfxAnisotropyCap, 16);
}

}  // namespace
