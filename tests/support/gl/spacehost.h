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

// A device started on a new headless GL context of w x h (kept in `ctx`);
// null when the context or the device cannot be made.
inline std::unique_ptr<DSpace> StartGlSpace(int w, int h, std::unique_ptr<GlContext>& ctx) {
    DSpaceHost host;
    if (!MakeSpaceHost(true, w, h, ctx, host)) return nullptr;
    auto ds = std::make_unique<DSpace>();
    if (!ds->Init(host, 0, w, h, DM_WINDOW, false, DSpaceSettings())) return nullptr;
    return ds;
}

}  // namespace quarn::test
