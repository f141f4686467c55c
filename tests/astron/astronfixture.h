#pragma once
// Fixture of the scenery tests: the scene tests' disk, log and device (null
// or headless GL) with the star-field textures the sky builders need, a
// scene with a flare set, and cosmic files written to and read from memory.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "astron/acosmic.h"
#include "astron/cosmic.h"
#include "basic/files/vfile.h"
#include "engine/effects/dflares.h"
#include "engine/scene/scenefixture.h"

namespace astrontest {

using namespace scenetest;

class AstronFixture : public SceneFixture {
protected:
    // Device, the sky textures and a scene (with a flare set).
    bool MakeSky(bool gl) {
        if (!MakeScene(gl)) return false;
        scene_ = std::make_unique<SScene>();
        scene_->Init(nullptr, ds_.get(), true);
        scene_->Projection = IdentityMatrix();
        for (const char* t : {"starfields/mist", "starfields/starsbg_low", "starfields/starsbg",
                              "starfields/starsbg_dense"})
            PutTex(t, SolidTex(0xFFFFFFFFu));
        return true;
    }
    // The body of a set as the writer gives it (no signature).
    std::string Bytes(const CCosmic& set) {
        const std::string path = dir_.File("out.bin").string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        EXPECT_TRUE(set.Write(&f));
        EXPECT_TRUE(f.Close());
        return quarn::test::TempDir::Read(path);
    }
    // Reads a body from memory into the set.
    bool ReadBytes(CCosmic& set, const std::string& bytes, const char* name = "systems\\test.bg") {
        CVFile f;
        EXPECT_TRUE(f.OpenIn(new CVMemorySource(bytes.data(), uint32_t(bytes.size())), name, nullptr, false, false));
        const bool ok = set.Read(&f);
        f.Close();
        return ok;
    }
    std::unique_ptr<CCosmic> NewSet() {
        auto s = std::make_unique<CCosmic>();
        EXPECT_TRUE(s->Init(ds_.get()));
        return s;
    }
};

}  // namespace astrontest
