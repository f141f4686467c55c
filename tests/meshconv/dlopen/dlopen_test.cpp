// The converter library loaded at run time with dlopen, its three functions
// bound with dlsym and called as an outside tool would call them. This
// program does not link the library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "meshconv/lwowriter.h"
#include "meshconv/meshconv.h"
#include "support/tempdir.h"

namespace {

// Loads the library anew for each test and binds its three functions. A fatal failure in SetUp
// skips the test body but still runs TearDown, which is why the handle is tested there before it
// is closed.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every function at once, so an unresolved one fails here and not in the
        // middle of a conversion. RTLD_LOCAL keeps the library's symbols out of the global scope,
        // leaving dlsym as the way to reach them.
        handle_ = dlopen(MESHCONV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        // The lookup is by plain name, so the exports must keep C linkage; a mangled name would
        // give null here.
        convert_ = reinterpret_cast<LWO_ConvertFn>(dlsym(handle_, "LWO_Convert"));
        texture_ = reinterpret_cast<TEX_ConvertFn>(dlsym(handle_, "TEX_Convert"));
        comps_ = reinterpret_cast<LWO_LWSCompsFn>(dlsym(handle_, "LWO_LWSComps"));
        ASSERT_NE(convert_, nullptr);
        ASSERT_NE(texture_, nullptr);
        ASSERT_NE(comps_, nullptr);
    }
    // The library stays mapped after dlclose: the threads that compressed
    // the texture are still parked in its OpenMP runtime, and unmapping it
    // under them crashed them when they next ran.
    void TearDown() override {
        if (handle_) {
            EXPECT_EQ(dlclose(handle_), 0);
            // RTLD_NOLOAD never loads anything: it returns a handle only if the library is still
            // mapped, so a non-null result is the proof.
            void* still = dlopen(MESHCONV_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
            EXPECT_NE(still, nullptr) << "the converter library was unloaded";
            // The probe took a reference of its own, which is given back here.
            if (still) dlclose(still);
        }
    }

    void* handle_ = nullptr;
    LWO_ConvertFn convert_ = nullptr;
    TEX_ConvertFn texture_ = nullptr;
    LWO_LWSCompsFn comps_ = nullptr;
};

// A 4 x 4 24-bit BMP, written by hand.
std::string Bmp4x4() {
    std::string b;
    // BMP fields are little-endian; writing the low byte first gives the same file on any host.
    auto u16 = [&b](uint16_t v) { b += char(v & 0xFF), b += char(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
    b += "BM";
    // File size: 14 bytes of file header, 40 of info header and 48 of pixels, 102 in all. The
    // pixels therefore start at 54.
    u32(54 + 48);
    u32(0);
    u32(54);
    u32(40);
    u32(4);
    u32(4);
    u16(1);
    u16(24);
    u32(0);
    // 4 x 4 pixels of 3 bytes. A row is 12 bytes, already a multiple of four, so it needs no
    // padding.
    u32(48);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // One pixel in the order blue, green, red. None of the bytes is zero, which would end the
    // literal early.
    for (int i = 0; i < 16; ++i) b += "\x10\x20\x30";
    return b;
}

}  // namespace

TEST_F(Library, ConvertsObjectsScenesAndImagesThroughItsExports) {
    quarn::test::TempDir dir;
    LwoWriter w;
    int a = w.Point(0, 0, 0), b = w.Point(1, 0, 0), c = w.Point(0, 1, 0);
    w.Polygon({a, b, c}, "Hull");
    // The object must be on disk before the scene below is converted, since the scene refers to
    // ship.lwo.
    ASSERT_TRUE(w.Save(dir.File("obj/ship.lwo").string()));
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";

    std::string mesh = dir.File("out/ship.msh").string();
    ASSERT_EQ(convert_(mesh.c_str(), dir.File("obj/ship.lwo").c_str(), MESHCONV_FLAG_DECALS, error), 0)
        << error;
    std::string bytes = quarn::test::TempDir::Read(mesh);
    ASSERT_GE(bytes.size(), 29u);
    EXPECT_EQ(bytes.substr(0, 12), std::string("MESH1999J\r\n\x1a", 12));

    std::string scene = dir.Write("scenes/s.lws", "LoadObjectLayer 1 Objects\\ship.lwo\n").string();
    std::string sceneMesh = dir.File("out/s.msh").string();
    ASSERT_EQ(convert_(sceneMesh.c_str(), scene.c_str(), 0, error), 0) << error;
    EXPECT_EQ(quarn::test::TempDir::Read(sceneMesh).substr(0, 9), "MESH1999J");

    char folder[MESHCONV_PATH_SIZE];
    char names[MESHCONV_MAX_COMPONENTS][MESHCONV_COMPONENT_NAME_SIZE];
    int count = 0;
    // Success is 1 here, while the two converters return 0 for it.
    ASSERT_EQ(comps_(scene.c_str(), folder, names, &count), 1);
    ASSERT_EQ(count, 1);
    // The name comes back without the folder written in the scene.
    EXPECT_STREQ(names[0], "ship.lwo");

    std::string image = dir.Write("img/hull.bmp", Bmp4x4()).string();
    std::string tex = dir.File("out/hull.tex").string();
    ASSERT_EQ(texture_(tex.c_str(), image.c_str(), "", 2, true, false, 0, 100, false, error), 0) << error;
    EXPECT_EQ(quarn::test::TempDir::Read(tex).substr(0, 11), std::string("TEX1999C\r\n\x1a", 11));

    // A failed conversion returns 1 and fills the error text, which names the file without its
    // folder.
    EXPECT_EQ(convert_(mesh.c_str(), dir.File("obj/none.lwo").c_str(), 0, error), 1);
    EXPECT_STREQ(error, "\"none.lwo\": cannot open object file");
    // The path of a mesh is given where an image is expected, so reading the input has to fail.
    EXPECT_EQ(texture_(tex.c_str(), mesh.c_str(), nullptr, 0, false, false, 0, 100, false, error), 1);
    EXPECT_STREQ(error, "cannot read input");
}
