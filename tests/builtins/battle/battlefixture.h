#pragma once
// Fixture of the battle built-in tests: the battle scene fixture (the demo
// universe, a test location, session doubles) with the built-in library
// bound, an active mission with objectives and a hidden root, and script
// references to objects through U variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "script/function.h"
#include "tactics/scene/scenefixture.h"
#include "universe/ulocation.h"

namespace battletest {

class BattleBuiltins : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(RegisterBuiltins());
        PoolTable.paramCheck = 0;
        MissionWithAsteroids(false);
        for (uint32_t id : {1u, 2u, 3u}) mission_->Objectives.push_back({id, id == 1, 0});
        mission_->HiddenRoot = new UEntity;
        mission_->HiddenRoot->Init();
    }
    void TearDown() override {
        SetScriptConsoleTap(nullptr);
        SceneFixture::TearDown();
    }
    // "U:<name>" holding the object's id.
    std::string Ref(const char* name, Vars* object) {
        global_->SetVar(name, Vars::IdOrZero(object));
        return std::string("U:") + name;
    }
    float EvalIn(Vars* pool, const std::string& text) {
        ExpElement* tree = nullptr;
        EXPECT_TRUE(ExprParse(text.c_str(), tree, nullptr, nullptr, 1)) << text << ": " << ExprLastError();
        if (!tree) return -12345.0f;
        const float v = tree->Evaluate(pool, true);
        tree->Destroy();
        return v;
    }
    float Eval(const std::string& text) { return EvalIn(global_, text); }
    // The error boxes since the last call.
    std::vector<std::string> TakeErrors() {
        std::vector<std::string> out;
        out.swap(errors_.boxes);
        return out;
    }
    bool OneErrorSaying(const std::string& piece) {
        const std::vector<std::string> e = TakeErrors();
        EXPECT_EQ(e.size(), 1u) << piece;
        return e.size() == 1 && e[0].find(piece) != std::string::npos;
    }
    UFleet* NewFleet(UEntity* parent, const char* name) {
        auto* f = new UFleet;
        EXPECT_TRUE(f->Init());
        f->SetName(name);
        f->SetParent(parent, 0);
        return f;
    }
    TShip* BattleShipOf(UShip* u) { return scene_->Ship_Find(u, false); }
};

}  // namespace battletest
