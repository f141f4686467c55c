#pragma once
// Fixture of the tests of the views between the systems: the scenery
// tests' disk and device with the flare textures, a small galaxy file
// written with the cosmic writer, and a universe of star systems.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "astron/astronfixture.h"
#include "basic/files/vfile.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace betweentest {

using namespace astrontest;

class BetweenFixture : public AstronFixture {
protected:
    // Device (headless GL or null), sky and flare textures, the galaxy file.
    bool MakeViews(bool gl, bool withGalaxy = true) {
        if (!MakeSky(gl)) return false;
        for (const char* t : {"fx/flare_glow", "fx/flare_star", "fx/flare_ring", "fx/flare_streak"})
            PutTex(t, SolidTex(0xFFFFFFFFu));
        if (withGalaxy) WriteGalaxy();
        return true;
    }
    // One flat patch in the plane of the markers.
    void WriteGalaxy() {
        auto set = NewSet();
        auto* it = new CCosmicItem();
        ASSERT_TRUE(it->InitShape(set.get(), MakeVector(0, 0, 40000), 0, 20000, 20000, 3, 3, 0, 0, 0.5f, 0.5f, false));
        it->HeatBand(0.8f, 0.9f, 1, 0.5f, 1, 1);
        it->BuildVertices(1);
        WriteFile("meshes/cosmic/galaxy.cos", *set);
    }
    void WriteFile(const std::string& rel, const CCosmic& set) {
        const std::string path = dir_.File(rel).string();
        CVFile f;
        ASSERT_TRUE(f.OpenOut(path.c_str(), "GALAXY", true, false));
        ASSERT_TRUE(set.Write(&f));
        ASSERT_TRUE(f.Close());
        CVDisk::ForgetListings();
    }
    // A universe whose first child holds the systems (a region), and one
    // more system directly under the root.
    void MakeUniverse() {
        universe_ = std::make_unique<UUniverse>();
        region_ = new UEntity();
        region_->Name = "Region";
        region_->SetParent(universe_.get(), 0);
    }
    USystem* AddSystem(UEntity* parent, const char* name, Vector3 at, float rollDeg = 0, int stars = 100) {
        auto* s = new USystem();
        s->Init();
        s->Name = name;
        s->Position[0] = at.x, s->Position[1] = at.y, s->Position[2] = at.z;
        s->Roll = rollDeg * 3.14159265f / 180.0f;
        s->NumStars = stars;
        const float palette[8] = {0.3f, 0.5f, 0.7f, 0.9f, 0.5f, 0.5f, 0.5f, 0.5f};
        for (int i = 0; i < 8; ++i) s->Background[i] = palette[i];
        s->SetParent(parent, -1);
        return s;
    }
    void TearDown() override {
        universe_.reset();
        AstronFixture::TearDown();
    }

    std::unique_ptr<UUniverse> universe_;
    UEntity* region_ = nullptr;
};

}  // namespace betweentest
