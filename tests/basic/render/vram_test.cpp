#include <cstdio>
#include <string>
#include <vector>

#include "devicefixture.h"

namespace {

std::vector<std::string> gLog;

// A cache entry holding real device memory: its own texture and, for
// meshes, a bump map, both in the default pool (not evictable).
class FakeItem : public DCacheItem {
public:
    FakeItem(DSpace* ds, std::string n, int refs, uint32_t kib, uint32_t bumpKib, bool loading = false)
        : name(std::move(n)), refs(refs), loading(loading) {
        if (kib) ds->Device->CreateTexture(kib * 16, 16, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_DEFAULT, &tex);
        if (bumpKib) ds->Device->CreateTexture(bumpKib * 16, 16, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_DEFAULT, &bump);
        bytes = kib * 1024;
    }
    int32_t CacheReferences() const override { return refs; }
    uint32_t CacheBytes() const override { return bytes; }
    uint32_t BumpMapBytes() const override { return bump ? bump->VideoBytes() : 0; }
    bool CacheLoading() const override { return loading; }
    void ReleaseBumpMaps() override {
        gLog.push_back("bump " + name);
        std::fprintf(stderr, "bump %s\n", name.c_str());
        if (bump) bump->Release();
        bump = nullptr;
    }
    void CacheDestroy() override {
        gLog.push_back("destroy " + name);
        std::fprintf(stderr, "destroy %s\n", name.c_str());
        if (tex) tex->Release();
        if (bump) bump->Release();
        delete this;
    }
    std::string name;
    int refs;
    bool loading;
    uint32_t bytes = 0;
    GfxTexture* tex = nullptr;
    GfxTexture* bump = nullptr;
};

// Texture T1 unreferenced; meshes M1 (128 KiB of bump maps), M2 (256 KiB),
// M3 (512 KiB, still loading: never picked), all referenced. Video memory is
// full to the last byte.
void Populate(DSpace* ds) {
    ds->Textures.Append(new FakeItem(ds, "T1", 0, 256, 0));
    ds->Meshes.Append(new FakeItem(ds, "M1", 1, 0, 128));
    ds->Meshes.Append(new FakeItem(ds, "M2", 1, 0, 256));
    ds->Meshes.Append(new FakeItem(ds, "M3", 1, 0, 512, true));
    ds->Device->SetVideoMemoryLimit(ds->Device->VideoMemoryUsed());
}

}  // namespace

// Out of video memory: flush the caches first (unreferenced entries go),
// then release bump maps mesh by mesh, largest first, retrying after each.
TEST_F(NullSpaceTest, OutOfVideoMemoryFlushesThenReleasesBumpMapsLargestFirst) {
    gLog.clear();
    Populate(ds_.get());
    IDirect3DVertexBuffer* vb = ds_->CreateVertexBuffer(0x42, 1024, 300, 0, GFXUSAGE_DYNAMIC);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"destroy T1", "bump M2"}));
    EXPECT_EQ(ds_->Textures.Count(), 0);
    EXPECT_EQ(ds_->Meshes.Count(), 3);  // referenced meshes stay

    // With nothing left to release, a target texture gets the failure back.
    gLog.clear();
    GfxTexture* t = nullptr;
    EXPECT_EQ(ds_->CreateTargetTexture(1024, 1024, GFXUSAGE_RENDERTARGET, GFXFMT_A8R8G8B8, &t),
              GFXERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"bump M1"}));
    vb->Release();
}

TEST(VideoMemoryDeathTest, BufferThatStillDoesNotFitEndsInTheFailureBox) {
    EXPECT_EXIT(
        {
            auto ds = MakeNullSpace();
            Populate(ds.get());
            ds->CreateVertexBuffer(0x42, 1024, 2000, 0, GFXUSAGE_DYNAMIC);
        },
        ::testing::ExitedWithCode(3), "destroy T1.*bump M2.*bump M1.*D3DERR_OUTOFVIDEOMEMORY");
}

// Trimming frees unreferenced entries from the least recently used end while
// the total is over the budget; referenced ones are never freed.
TEST_F(NullSpaceTest, TrimFreesLeastRecentlyUsedUnreferencedEntries) {
    gLog.clear();
    DSpace* ds = ds_.get();
    FakeItem* a = new FakeItem(ds, "a", 0, 16, 0);
    FakeItem* b = new FakeItem(ds, "b", 2, 16, 0);
    FakeItem* c = new FakeItem(ds, "c", 0, 16, 0);
    FakeItem* d = new FakeItem(ds, "d", 0, 16, 0);
    for (FakeItem* i : {a, b, c, d}) ds->Textures.Append(i);
    ds->Textures.MoveToEnd(a);  // order b c d a
    ds->TextureBudget = 2 * 16 * 1024;
    ds->TrimCaches();
    EXPECT_EQ(gLog, (std::vector<std::string>{"destroy c", "destroy d"}));
    EXPECT_EQ(ds->TextureTotal, 2u * 16 * 1024);
    EXPECT_EQ(ds->Textures.First, b);
    EXPECT_EQ(ds->Textures.Last, a);
}
