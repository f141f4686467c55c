#pragma once
// The AI battle fixture with script rules: rule sets made from text, as
// tactic templates (named) or as the active mission's rules. Everything it
// made is taken down after the battle; retired sets are deleted too.
#include <algorithm>
#include <vector>

#include "aifixture.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/scriptregistry.h"

namespace aitest {

class RulesFixture : public AIFixture {
protected:
    void TearDown() override {
        ActiveMissionRules = savedRules_;
        for (cRuleSet* t : templates_)
            TacticTemplates.erase(std::remove(TacticTemplates.begin(), TacticTemplates.end(), t), TacticTemplates.end());
        AIFixture::TearDown();
        DeleteRetiredRuleSets();
        for (cRuleSet* t : templates_) delete t;
        delete missionRules_;
    }
    // A rule set of the text; a tactic template of that name when named.
    cRuleSet* Rules(const char* text, const char* templateName = nullptr) {
        auto* set = new cRuleSet();
        ScriptTextReader reader(text, "test.rules");
        set->Load(reader);
        if (templateName) {
            set->name = templateName;
            set->hasName = true;
            TacticTemplates.push_back(set);
            templates_.push_back(set);
        }
        return set;
    }
    // The active mission's rules (one set per test).
    void MissionRules(const char* text) {
        missionRules_ = Rules(text);
        ActiveMissionRules = missionRules_;
    }

    cRuleSet* savedRules_ = ActiveMissionRules;
    cRuleSet* missionRules_ = nullptr;
    std::vector<cRuleSet*> templates_;
};

}  // namespace aitest
