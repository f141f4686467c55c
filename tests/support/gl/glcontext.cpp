/*
 * Sets up a surfaceless EGL context, gives it a framebuffer object to draw in, and reads pixels
 * back from that. The constructor goes step by step and returns at the first failure with error_
 * set; ok_ turns true last, and without it both reads give zeros. The destructor goes by the
 * handles instead of ok_, so a half-built object is released too. GL calls act on the context
 * current on the calling thread, so a test with several contexts calls MakeCurrent before it draws
 * or reads.
 */
#include "gl/glcontext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "platform/leakcheck/leakcheck.h"

namespace quarn::test {

GlContext::GlContext(int width, int height) : width_(width), height_(height) {
    const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!ext || std::string(ext).find("EGL_MESA_platform_surfaceless") == std::string::npos) {
        error_ = "EGL_MESA_platform_surfaceless missing";
        return;
    }
    // The client-extension entry point works before any display exists.
    EGLDisplay dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
        error_ = "eglInitialize failed";
        return;
    }
    display_ = dpy;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = "eglBindAPI failed";
        return;
    }
    const EGLint cfgAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig cfg = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, cfgAttribs, &cfg, 1, &n) || n < 1)
        cfg = nullptr;  // EGL_KHR_no_config_context: Mesa accepts no config
    const EGLint ctxAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, cfg ? cfg : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctxAttribs);
    if (ctx == EGL_NO_CONTEXT) {
        error_ = "eglCreateContext failed";
        return;
    }
    // Stored before the context is made current, so that the destructor destroys it even when a
    // later step fails.
    context_ = ctx;
    quarn::KeepGraphicsDriversLoaded();
    // With no surface there is no default framebuffer to draw in, hence the framebuffer object
    // built next.
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        error_ = "eglMakeCurrent failed";
        return;
    }
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colour_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error_ = "framebuffer incomplete";
        return;
    }
    // A context first made current without a surface starts with an empty viewport, so the size
    // has to be set here.
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ok_ = true;
}

GlContext::~GlContext() {
    if (context_) {
        // Another context may be current by now, and the deletes below would then hit its objects
        // of the same names.
        MakeCurrent();
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (colour_) glDeleteRenderbuffers(1, &colour_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        // Unbound first, because EGL puts off destroying a context that is still current.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    // The display is shared by every context of the process; terminating it
    // would pull it from under other fixtures, so it stays initialised.
}

void GlContext::MakeCurrent() {
    if (context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

std::vector<uint32_t> GlContext::ReadPixels(uint32_t framebuffer) const {
    std::vector<uint32_t> px(size_t(width_) * height_);
    if (!ok_) return px;
    GLint prevRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    // The default argument stands for the object's own framebuffer; 0 could not, being a valid GL
    // name. The draw binding is left alone.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer == 0xFFFFFFFFu ? fbo_ : framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // BGRA bytes in memory are 0xAARRGGBB as little-endian words.
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prevRead));
    return px;
}

uint32_t GlContext::Pixel(int x, int y, uint32_t framebuffer) const {
    uint32_t p = 0;
    // glReadPixels leaves values outside the framebuffer undefined, so x == width_ already gives
    // 0, the same value as a cleared pixel.
    if (!ok_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    GLint prevRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer == 0xFFFFFFFFu ? fbo_ : framebuffer);
    glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &p);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prevRead));
    return p;
}

}  // namespace quarn::test
