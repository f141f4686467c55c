// The multiplayer built-ins on a host without a transport: winner team and
// player into the settings block, a player put out of the game, the
// winning condition read back; without a host the setters are refused.
#include "builtinsfixture.h"
#include "net/session/gserver.h"

using namespace builtinstest;

namespace {

class MultiplayerBuiltins : public BuiltinsTest {
protected:
    void TearDown() override {
        server.reset();
        BuiltinsTest::TearDown();
    }
    void Host() {
        server = std::make_unique<GServer>(&world);
        server->InitWithoutTransport();
        MPPlayerSlot& p = server->Block.Players[2];
        p.PlayerId = 77;
        p.State = 1;
    }
    GNoSessionWorld world;
    std::unique_ptr<GServer> server;
};

TEST_F(MultiplayerBuiltins, WithoutAHostTheSettersAreRefused) {
    for (const char* line : {"mpSetWinnerTeam(1)", "mpSetWinnerPlayer(5)", "mpSetDead(5)"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Eval(line), 0.0f);
        EXPECT_TRUE(OneErrorSaying("No multiplayer host"));
    }
    EXPECT_EQ(Eval("mpGetWinningCondition()"), 0.0f);
}

TEST_F(MultiplayerBuiltins, TheHostsBlockTakesTheWinnersAndTheDead) {
    Host();
    server->Block.WinningCondition = 2;
    server->Block.WinningConditionParam = 5;
    EXPECT_EQ(Eval("mpGetWinningCondition()"), 2.0f);
    EXPECT_EQ(Eval("mpGetWinningConditionParam()"), 5.0f);
    EXPECT_EQ(Eval("mpSetWinnerTeam(2)"), 1.0f);
    EXPECT_EQ(server->Block.WinnerTeam, 2);
    EXPECT_EQ(Eval("mpSetWinnerTeam(4)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid team"));
    EXPECT_EQ(server->Block.WinnerTeam, 2);
    EXPECT_EQ(Eval("mpSetWinnerPlayer(77)"), 1.0f);
    EXPECT_EQ(server->Block.WinnerPlayer, 77);
    EXPECT_EQ(Eval("mpSetDead(77)"), 1.0f);
    EXPECT_EQ(server->Block.Players[2].State, 3);
    EXPECT_EQ(Eval("mpSetDead(78)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Unknown player"));
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_FALSE(server->ReliableBundle.IsEmpty()) << "the clients hear the changes";
}

}  // namespace
