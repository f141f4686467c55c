#pragma once
// Fixture of the ship-order and group tests: the AI battle of two hostile
// demo races (three ships each, every ship with a unit of its race AI),
// the order registry of the demo game (RegisterCommands) and command
// scripts made from text as command templates. Race 1 is the player's
// race unless a test says otherwise. Input errors throw, so that a test
// can read their text.
#include <algorithm>
#include <string>
#include <vector>

#include "../ai/aifixture.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/scriptregistry.h"
#include "support/tempdir.h"
#include "tactics/gates/tgate.h"
#include "tactics/orders/tcommand.h"
#include "tactics/orders/tgroup.h"
#include "universe/ulocation.h"
#include "support/savetext.h"

namespace orderstest {

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

class OrdersFixture : public aitest::AIFixture {
protected:
    void SetUp() override {
        AIFixture::SetUp();
        if (HasFatalFailure()) return;
        universe_->PlayersRace = kOwn;
        RegisterCommands();
        SetInputErrorHook(ThrowInputError);
    }
    void TearDown() override {
        SetInputErrorHook(nullptr);
        ReleaseCommands();  // icons go before the device
        for (cRuleSet* t : templates_)
            CommandTemplates.erase(std::remove(CommandTemplates.begin(), CommandTemplates.end(), t),
                                   CommandTemplates.end());
        AIFixture::TearDown();
        DeleteRetiredRuleSets();
        for (cRuleSet* t : templates_) delete t;
    }
    // A gate of the battle standing for a campaign gate of the location
    // (the scene's gate list holds it).
    TGate* AddGate(const char* name) {
        auto* u = new UQuarnGate;
        u->Init();
        u->SetName(name);
        u->SetParent(location_, 0);
        auto* g = new TGate();
        EXPECT_TRUE(g->Init(scene_.get(), gkUniverseGate, u));
        return g;
    }
    // A command template of that name made from rule text.
    void Command(const char* name, const char* text) {
        auto* set = new cRuleSet();
        ScriptTextReader reader(text, std::string(name) + ".command");
        set->Load(reader);
        set->name = name;
        set->hasName = true;
        CommandTemplates.push_back(set);
        templates_.push_back(set);
    }
    // The demo game's command scripts ("universe\tactics\commands\").
    void DemoCommands() {
        FolderScriptSource source(QUARN_GAME_DIR);
        const size_t before = CommandTemplates.size();
        LoadScriptFolder(CommandTemplates, source, "universe\\tactics\\commands\\", ".command");
        templates_.insert(templates_.end(), CommandTemplates.begin() + long(before), CommandTemplates.end());
    }
    // The name of the order the ship runs ("" without one).
    static std::string OrderOf(const TShip* s) { return s->OrderRules ? s->OrderRules->name : ""; }
    static float Var(TShip* s, const char* name) {
        float v = 0;
        s->GetVar(name, v);
        return v;
    }
    // What a writer produces, as text.
    template <class F>
    std::string Written(F write) {
        const std::string path = (tmp_.Path() / "state.sav").string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        write(&f);
        EXPECT_TRUE(f.Close());
        return quarn::test::TempDir::Read(path);
    }
    // Runs a reader over the text; the input error's text, or "" without one.
    template <class F>
    static std::string ReadText(const std::string& text, F read) {
        CVReader r;
        EXPECT_TRUE(r.OpenMemory("battle.sav", text.data(), text.size()));
        try {
            read(&r);
        } catch (const InputErrorSeen& e) {
            return e.text;
        }
        return "";
    }

    std::vector<cRuleSet*> templates_;
    quarn::test::TempDir tmp_;
};

}  // namespace orderstest
