// The leak checker's suppressions, compiled into every program of a
// sanitized build. A leaked block is left out of the report only when a frame
// of the call that allocated it lies in one of these libraries, so a block
// our own code allocates and drops is still reported, in any program.
//
// - Qt's font set-up keeps a few fontconfig blocks for the life of the
//   process.
// - The system's GL, EGL and DRI drivers (Mesa's EGL and GLX vendors, the
//   dispatch libraries, the DRI and gallium drivers and the LLVM that the
//   software rasteriser compiles shaders with) make one-time allocations of
//   their own when the first context is created and never free them. The
//   drivers are kept mapped until exit (leakcheck.h), so the checker can
//   name them here; the names match what IsGraphicsDriverLibrary keeps.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libEGL\n"
           "leak:libGLX\n"
           "leak:libGL.so\n"
           "leak:libGLdispatch\n"
           "leak:libOpenGL\n"
           "leak:libglapi\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libgbm\n"
           "leak:libdrm\n"
           "leak:_dri.so\n";
}
