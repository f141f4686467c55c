#pragma once
// The host a drawing test hands to DSpace::Init: a headless GL context of
// w x h (kept in `ctx`) when `gl`, else the null device with `caps`.
// False when no GL context could be made (the test then skips).

#include <memory>

#include "basic/render/dspace.h"
#include "gl/glcontext.h"

namespace quarn::test {

inline bool MakeSpaceHost(bool gl, int w, int h, std::unique_ptr<GlContext>& ctx, DSpaceHost& host,
                          const GfxCaps& caps = GfxCaps()) {
    if (gl) {
        ctx = std::make_unique<GlContext>(w, h);
        if (!ctx->Ok()) return false;
        host.Gl.framebuffer = ctx->Framebuffer();
    } else {
        host.Null = true;
        host.NullCaps = caps;
    }
    return true;
}

}  // namespace quarn::test
