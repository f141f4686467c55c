#pragma once
// Starts a benchmark's application object on a headless GL context: the
// context, the device on its framebuffer and the application's timing set
// as the running main loop would have them. Header-only, no target.
#include <memory>

#include "basic/app/dapplication.h"
#include "basic/render/dspace.h"
#include "gl/glcontext.h"
#include "platform/clock.h"

namespace bench_support {

// False when the context or the device could not be made; `app` becomes
// the program's game object either way.
inline bool StartBenchApp(DApplication* app, int width, int height,
                          std::unique_ptr<quarn::test::GlContext>& ctx) {
    ctx = std::make_unique<quarn::test::GlContext>(width, height);
    if (!ctx->Ok()) return false;
    Game = app;
    DSpaceHost host;
    host.Gl.framebuffer = ctx->Framebuffer();
    auto* ds = new DSpace();
    DS = ds;
    app->DS = ds;
    if (!ds->Init(host, 0, width, height, 2, false, DSpaceSettings{})) return false;
    app->Width = width;
    app->Height = height;
    app->TimerFrequency = ClockPerfFrequency();
    app->State = 2;
    app->Running = true;
    app->RestartTiming = true;
    return true;
}

}  // namespace bench_support
