#include <cstring>
#include <string>
#include <vector>

#include "basic/render/ddynres.h"
#include "devicefixture.h"

namespace {

std::vector<std::string> gEvents;

// Records its protocol calls; may destroy or create other objects while
// being restored.
class Recorder : public DDeviceResetSensitive {
public:
    explicit Recorder(std::string n) : name(std::move(n)) {}
    ~Recorder() override { gEvents.push_back("~" + name); }
    void OnLost() override { gEvents.push_back("lost " + name); }
    void OnReset() override { gEvents.push_back("reset " + name); }
    void OnRestore() override {
        gEvents.push_back("restore " + name);
        if (destroyOnRestore) {
            Recorder* v = destroyOnRestore;
            destroyOnRestore = nullptr;
            delete v;
        }
        if (createOnRestore) {
            createOnRestore = false;
            created = new Recorder(name + "+");
        }
    }
    std::string name;
    Recorder* destroyOnRestore = nullptr;
    bool createOnRestore = false;
    Recorder* created = nullptr;
};

int CountOf(const std::string& e) {
    int n = 0;
    for (const std::string& x : gEvents) n += x == e;
    return n;
}

}  // namespace

TEST_F(NullSpaceTest, ResetRunsLostResetRestoreInListOrder) {
    gEvents.clear();
    Recorder a("a"), b("b"), c("c");
    ds_->Device->SimulateDeviceLoss();
    EXPECT_EQ(ds_->Present(true), GFXERR_DEVICELOST);
    EXPECT_EQ(ds_->DeviceLost, 1);
    ds_->ResourcesLoaded = 0;
    ds_->Reset();
    std::vector<std::string> want = {"lost a",    "lost b",    "lost c",    "reset a",  "reset b",
                                     "reset c",   "restore a", "restore b", "restore c"};
    EXPECT_EQ(gEvents, want);
    EXPECT_EQ(ds_->DeviceLost, 0);
    EXPECT_EQ(ds_->ResourcesLoaded, 1);
    EXPECT_FALSE(ds_->Device->Lost());
    EXPECT_EQ(ds_->Present(true), GFX_OK);
}

// Destroying an object during the restore walk starts the walk again from
// the head; objects created during it are reached by the same walk; every
// surviving object is restored exactly once.
TEST_F(NullSpaceTest, RestoreWalkRestartsWhenAnObjectIsDestroyed) {
    gEvents.clear();
    Recorder a("a");
    Recorder* b = new Recorder("b");
    Recorder c("c");
    Recorder* d = new Recorder("d");
    Recorder e("e");
    c.destroyOnRestore = d;  // d is after c: destroyed before its turn
    e.destroyOnRestore = b;  // b is before e: already restored
    c.createOnRestore = true;
    ds_->Reset();
    EXPECT_EQ(CountOf("restore a"), 1);
    EXPECT_EQ(CountOf("restore b"), 1);
    EXPECT_EQ(CountOf("restore c"), 1);
    EXPECT_EQ(CountOf("restore d"), 0);
    EXPECT_EQ(CountOf("restore e"), 1);
    EXPECT_EQ(CountOf("restore c+"), 1);
    EXPECT_EQ(CountOf("~d"), 1);
    EXPECT_EQ(CountOf("~b"), 1);
    delete c.created;
}

// A static (managed) buffer keeps its contents across a reset; a dynamic
// one is dropped on loss and re-created empty.
TEST_F(NullSpaceTest, StaticBuffersKeepContentsDynamicOnesComeBackEmpty) {
    IDirect3DVertexBuffer* stat = ds_->CreateVertexBuffer(0x42, 16, 4, 0, 0);
    IDirect3DVertexBuffer* dyn = ds_->CreateVertexBuffer(0x42, 16, 4, 0, GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY);
    ASSERT_EQ(stat->Desc.Pool, GFXPOOL_MANAGED);
    ASSERT_EQ(dyn->Desc.Pool, GFXPOOL_DEFAULT);
    for (IDirect3DVertexBuffer* b : {stat, dyn}) {
        void* p = nullptr;
        ds_->LockVertexBuffer(b, 0, 0, &p, 0);
        std::memset(p, 0x5A, 64);
        b->Buffer->Unlock();
    }
    GfxBuffer* before = stat->Buffer;
    ds_->Device->SimulateDeviceLoss();
    ds_->Reset();
    EXPECT_EQ(stat->Buffer, before);
    ASSERT_NE(dyn->Buffer, nullptr);
    EXPECT_EQ(dyn->Buffer->Size(), 64u);
    for (auto [b, want] : {std::pair{stat, 0x5A}, std::pair{dyn, 0}}) {
        void* p = nullptr;
        ds_->LockVertexBuffer(b, 0, 0, &p, 0);
        EXPECT_EQ(static_cast<uint8_t*>(p)[17], want);
        b->Buffer->Unlock();
    }
    stat->Release();
    dyn->Release();
}

// A holder left locked when the device goes away keeps no stale pointer.
TEST_F(NullSpaceTest, LockedHolderLosesItsPointerOnReset) {
    DDynVertexBuffer* h = DDynVertexBuffer::Create(ds_.get(), 8, 0x42, 16, false, true, true);
    ASSERT_NE(h->Reserve(0, 4), nullptr);
    ASSERT_NE(h->Locked, nullptr);
    ds_->Device->SimulateDeviceLoss();
    ds_->Reset();
    EXPECT_EQ(h->Locked, nullptr);
    EXPECT_EQ(h->Capacity, 8);
    EXPECT_NE(h->Reserve(0, 4), nullptr);  // refilled after the reset
    h->Release();
}

// An object of the default pool that is not given up on loss makes the
// device refuse to reset: the failure box ends the program.
TEST(DeviceResetDeathTest, ForgottenDefaultPoolObjectEndsInFailureBox) {
    EXPECT_EXIT(
        {
            auto ds = MakeNullSpace();
            GfxBuffer* leaked = nullptr;
            ds->Device->CreateVertexBuffer(64, GFXUSAGE_DYNAMIC, 0x42, GFXPOOL_DEFAULT, &leaked);
            ds->Device->SimulateDeviceLoss();
            ds->Reset();
        },
        ::testing::ExitedWithCode(3), "Device->Reset");
}
