#include "platform/leakcheck/leakcheck.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUARN_LEAK_CHECKED)
#define QUARN_LEAK_CHECKED 1
#endif

namespace quarn {

bool IsGraphicsDriverLibrary(const char* path) {
    if (!path || !*path) return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    // The vendor-neutral dispatch libraries, Mesa's EGL and GLX vendors, its
    // shared GL dispatch table, the DRI and gallium drivers, and the LLVM
    // the software rasteriser compiles its shaders with.
    static const char* const kPrefixes[] = {"libEGL", "libGLX", "libGL.so", "libGLdispatch", "libOpenGL",
                                            "libglapi", "libgallium", "libLLVM", "libgbm", "libdrm"};
    for (const char* p : kPrefixes)
        if (std::strncmp(name, p, std::strlen(p)) == 0) return true;
    const size_t n = std::strlen(name);
    return n > 7 && std::strcmp(name + n - 7, "_dri.so") == 0;
}

bool LeakCheckedBuild() {
#ifdef QUARN_LEAK_CHECKED
    return true;
#else
    return false;
#endif
}

void KeepGraphicsDriversLoaded() {
#ifdef QUARN_LEAK_CHECKED
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (IsGraphicsDriverLibrary(info->dlpi_name))
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    // Opening a loaded library again with RTLD_NODELETE only marks it; the
    // reference it takes is never given back, on purpose.
    for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace quarn
