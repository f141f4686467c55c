#pragma once
// An application started on a headless GL context for drawing tests: the
// global game and device set, the clock faked, and the state a running
// loop has, so its frame, post-render and device-reset paths can be driven
// directly. StopTestApp shuts it down and gives the clock back.

#include "basic/app/dapplication.h"
#include "basic/render/dspace.h"
#include "engine/scene/sframe.h"
#include "platform/clock.h"
#include "support/gl/glcontext.h"

namespace quarn::test {

// False when the device does not start on the context.
[[nodiscard]] inline bool StartTestApp(DApplication* app, GlContext& ctx, int w, int h,
                                       const DSpaceSettings& settings = DSpaceSettings{}) {
    RegisterSceneFrames();
    ClockSetFake(5'000'000);
    Game = app;
    DSpaceHost host;
    host.Gl.framebuffer = ctx.Framebuffer();
    auto* ds = new DSpace();
    DS = ds;
    app->DS = ds;
    if (!ds->Init(host, 0, w, h, 2, false, settings)) return false;
    app->Width = w;
    app->Height = h;
    app->TimerFrequency = ClockPerfFrequency();
    app->State = 2;
    app->Running = true;
    app->TypedLength = -1;
    return true;
}

inline void StopTestApp(DApplication*& app) {
    if (app) {
        app->ShutdownSequence();
        delete app;
        app = nullptr;
    }
    Game = nullptr;
    ClockUseReal();
}

}  // namespace quarn::test
