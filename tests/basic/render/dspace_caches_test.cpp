// The device's cache entry points and its teardown of what the caches keep
// beside it: a second device built in the same place loads afresh instead of
// finding the first device's textures.

#include <gtest/gtest.h>

#include <new>

#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/mesh/meshfixture.h"

namespace {

struct Disk {
    quarn::test::TempDir dir;
    CVDisk disk;
    Disk() {
        disk.Init();
        disk.SetFolder(dir.Path().c_str());
        VDisk = &disk;
        dir.Write("textures/plate.tex", meshtest::SolidTex(0xFF102030u));
        dir.Write("textures/fx/illum_map.tex", meshtest::SolidTex(0xFFFFFFFFu));
        dir.Write("meshes/tri.msh", meshtest::MshWriter().Bytes());
        CVDisk::ForgetListings();
    }
    ~Disk() {
        VDisk = nullptr;
        CVDisk::ForgetListings();
    }
};

}  // namespace

TEST(DSpaceCaches, TeardownTwiceInOnePlaceLoadsAgain) {
    Disk disk;
    // The same storage both times, so a name map left keyed by the old
    // device's address would hand the second device a destroyed texture.
    alignas(DSpace) static unsigned char storage[sizeof(DSpace)];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        DSpace* ds = new (storage) DSpace();
        DSpaceHost host;
        host.Null = true;
        ASSERT_TRUE(ds->Init(host, 0, 64, 48, DM_WINDOW, false, DSpaceSettings()));
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\");
        std::snprintf(ds->MeshPath, sizeof ds->MeshPath, "meshes\\");
        EXPECT_EQ(ds->Textures.First, nullptr);
        // What the texture side keeps for a device starts afresh.
        EXPECT_FALSE(Device2DDepth(ds));
        SetDevice2DDepth(ds, true);
        EXPECT_EQ(ds->Meshes.First, nullptr);

        DTexture* t = ds->GetTexture("plate");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(ds->GetTexture("PLATE"), t);  // the cache, not a second load
        EXPECT_NE(ds->Textures.First, nullptr);
        // A failed load is remembered by the device's name map; the file
        // appears before the second device, which must look again.
        DTexture* late = ds->GetTexture("late");
        if (run == 0) {
            EXPECT_EQ(late, nullptr);
        } else {
            EXPECT_NE(late, nullptr);
        }

        DMesh* m = ds->GetMesh("tri");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ds->GetMesh("Tri"), m);
        EXPECT_NE(ds->Meshes.First, nullptr);
        EXPECT_FALSE(ds->EnvMapUsed);

        // Destroyed with both still cached and referenced.
        ds->~DSpace();
        disk.dir.Write("textures/late.tex", meshtest::SolidTex(0xFF405060u));
        CVDisk::ForgetListings();
    }
}
