#pragma once
// Fixtures of the effects tests: keyword text read from memory, a loose
// virtual disk in a temporary folder with the seven engine files, and an
// empty particle system.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <cmath>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"
#include "tempdir.h"

namespace efxtest {

// Reads text as an engine file named `name` into the database.
inline void ReadText(DEfxBase& db, const std::string& text, const char* name = "efx.ini") {
    CVReader r;
    ASSERT_TRUE(r.OpenMemory(name, text.data(), text.size()));
    db.ReadBlocks(&r);
}

// Reads ".prt" text into the particle system; false for a duplicate name.
inline bool ReadPrt(const std::string& text, const char* name = "test.prt") {
    CVReader r;
    EXPECT_TRUE(r.OpenMemory(name, text.data(), text.size()));
    return ReadParticleFile(&r, *cParticleSystem::Instance);
}

// Camera at the origin looking along +z, 70 degrees high, depth 1 to 10000.
inline void LookAlongZ(DSpace& ds) {
    const float zn = 1, zf = 10000, s = 1.0f / std::tan(35.0f * 3.14159265f / 180.0f);
    Matrix4 p;
    p.m[0][0] = s / ds.Aspect, p.m[1][1] = s, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1;
    p.m[3][2] = -zn * zf / (zf - zn);
    ds.SetProjectionTransform(p);
    ds.SetViewTransform(IdentityMatrix());
    ds.SetWorldTransform(IdentityMatrix());
}

class DiskFixture : public ::testing::Test {
protected:
    void SetUp() override {
        disk_ = std::make_unique<CVDisk>();
        disk_->Init();
        disk_->SetFolder(dir_.Path().c_str());
        VDisk = disk_.get();
        ResetAniTextures();
    }
    void TearDown() override {
        cParticleSystem::Destroy();
        VDisk = nullptr;
        disk_.reset();
        CVDisk::ForgetListings();
    }
    void Put(const std::string& rel, const std::string& text) {
        dir_.Write(rel, text);
        CVDisk::ForgetListings();
    }
    // The seven engine files, empty unless given.
    void PutEngine(const std::string& efx = "", const std::string& modEfx = "", const std::string& rendering = "") {
        Put("universe/engine/rendering.ini", rendering);
        Put("universe/engine/sound.ini", "");
        Put("universe/engine/mod_sound.ini", "");
        Put("universe/engine/mod_ani.ini", "");
        Put("universe/engine/efx.ini", efx);
        Put("universe/engine/mod_efx.ini", modEfx);
    }
    quarn::test::TempDir dir_;
    std::unique_ptr<CVDisk> disk_;
};

}  // namespace efxtest
