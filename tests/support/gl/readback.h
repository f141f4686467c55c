#pragma once
// Reads a drawing test's picture back through the device: the back buffer
// is copied into an offscreen A8R8G8B8 surface of the same size (made by the
// test) and returned as 0xAARRGGBB pixels, top row first.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "basic/render/dspace.h"

namespace quarn::test {

inline std::vector<uint32_t> ReadBackBuffer(DSpace& ds, GfxSurface* readback, int w, int h) {
    EXPECT_GE(ds.Device->GetRenderTargetData(ds.BackBuffer, readback), 0);
    GfxLockedRect lr;
    readback->LockRect(&lr, 0);
    const auto* p = static_cast<const uint32_t*>(lr.pBits);
    std::vector<uint32_t> v(p, p + w * h);
    readback->UnlockRect();
    return v;
}

}  // namespace quarn::test
