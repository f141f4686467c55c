// guiSelect over the world view: a script leaving the battle screen tells
// it to come back as from a screen a script opened; other screens leave
// that alone; ids outside the world view's screens are refused.
#include "builtinsfixture.h"
#include "screens/tactical/gstactical.h"

using namespace builtinstest;

namespace {

class ScreenSelect : public BuiltinsTest {
protected:
    void TearDown() override {
        GSTactical::ReturnMode = 0;
        BuiltinsTest::TearDown();
    }
};

TEST_F(ScreenSelect, LeavingTheBattleScreenSetsItsReturnModeAndBadIdsAreRefused) {
    struct Case {
        int from;
        const char* line;
        float result;
        int32_t returnMode;
        int to;
        const char* error;
    } cases[] = {
        {3, "guiSelect(1)", 1, 2, 1, nullptr},
        {2, "guiSelect(1.9)", 1, 0, 1, nullptr},
        {3, "guiSelect(24)", 0, 0, 3, "Parameter 1: Invalid interface ID"},
        {3, "guiSelect(-1)", 0, 0, 3, "Parameter 1: Invalid interface ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        view->screenState = c.from;
        GSTactical::ReturnMode = 0;
        EXPECT_EQ(Eval(c.line), c.result);
        EXPECT_EQ(GSTactical::ReturnMode, c.returnMode);
        EXPECT_EQ(view->screenState, c.to);
        if (c.error)
            EXPECT_TRUE(OneErrorSaying(c.error));
        else
            EXPECT_TRUE(TakeErrorsButBattleScene().empty());
    }
}

}  // namespace
