// The whole program as two players of "Duel over Mars" played for the
// most kills, one kill to win, and a second game after it on the same
// host. Before the first game each player says a line in the lobby's chat
// to everybody; the host's team A flies two patrol corvettes, the client's
// team B a frigate that it sends at the first ship of its enemy list. The
// kill ends the game: both lobbies open its results, where team B's title
// pulses (three pictures of each) and the log names team B the winner.
// After it each player says a second line; the host goes back to the game
// setup and starts the next game. Both chats keep the same lines through
// all of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mpwalk.h"
#include "support/tempdir.h"

namespace {

using namespace mpwalk;

// At 640 x 480: the host lobby's second left button (BACK once a game is
// over).
constexpr int kLobbyBackX = 132, kLobbyBackY = 462;

// The results popup at 640 x 480 lies at (18, -12): the titles of the two
// team bands, centred in {38, 123, 198, 137} and {406, 123, 566, 137}.
// The brightest pixel of a band's title (the sum of its channels); a
// title drawn at full white reaches 765.
int TitleBrightness(const std::string& bmp, int team) {
    const int x0 = 18 + (team == 1 ? 38 : 406) + 40, y0 = -12 + 123;
    int best = 0;
    for (int y = y0; y < y0 + 14; ++y)
        for (int x = x0; x < x0 + 80; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            if (p < 0) continue;
            best = std::max(best, int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF));
        }
    return best;
}

// The winner team of the lobby's line on the finished game's results; -1
// when there is none.
int ResultsWinner(const std::string& log) {
    const std::vector<int> n = MatchedNumbers(log, "lobby: the game is over \\(state 2, winner team ([0-9]+), ");
    return n.empty() ? -1 : n.front();
}

// A chat line to everybody said in the lobby: Enter focuses the input,
// Ctrl+Enter sends, Esc lets go of the input.
std::string SayInLobby(const std::string& text) {
    return "key enter\nwait 5\ntext " + text + "\nwait 3\nkey ctrl+enter\nwait 10\nkey esc\nwait 5\n";
}

TEST(ZerithMPResults, TheResultsNameTheWinnerAndBothChatsKeepTheirLinesIntoTheNextGame) {
    quarn::test::TempDir tmp;
    DuelCopies copies;
    copies.Make(tmp.Path());
    const fs::path &host = copies.host, &client = copies.client;
    copies.FirstKillWins();
    if (HasFatalFailure()) return;
    const fs::path dir = tmp.Path();
    const fs::path hostLogPath = host / "log" / "zerith.log", clientLogPath = client / "log" / "zerith.log";
    const std::string buy = DoubleClick(kShipTypeX, kShipTypeY, 60);
    const std::string teamA = Click(kTeamX, kTeamAY, 30), teamB = Click(kTeamX, kTeamBY, 30);
    // Three pictures of the results at different moments of their pulse,
    // then Esc closes them and the player says his second line.
    auto resultsThenSay = [&](const std::string& line) {
        return "waitfile " + (dir / "over").string() +
               "\nwait 30\nkey ctrl+h\nwait 7\nkey ctrl+h\nwait 11\nkey ctrl+h\nwait 20\nkey esc\nwait 20\n" +
               SayInLobby(line);
    };

    const std::string hostScript = "wait 150\n" + Click(kStartX, kStartY, 60) + Click(kStartX, kStartY, 200) +
                                   "waitfile " + (dir / "joined").string() + "\nwait 30\n" + SayInLobby("hostbefore") +
                                   teamA + buy + buy + Click(kJumpInX, kJumpInY) + resultsThenSay("hostafter") +
                                   "waitfile " + (dir / "said").string() + "\nwait 30\n" + Click(kLobbyBackX, kLobbyBackY, 60) +
                                   Click(kStartX, kStartY, 200) + "wait 1000000\n";
    const pid_t server = SpawnZerith(host, hostScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                     {"/nolau", "/c", "mpstate", "1", "mpserver"});
    ASSERT_NE(server, 0);
    const bool hostIn = AwaitLog(hostLogPath, {"lobby: host"}, server, 150);
    if (hostIn) std::ofstream(dir / "ready") << "ready";

    const std::string clientScript = "waitfile " + (dir / "ready").string() + "\nwait 30\n" +
                                     DoubleClick(kRowX, kRowY, 250) + SayInLobby("clientbefore") + teamB + buy +
                                     Click(kJumpInX, kJumpInY) + "waitfile " + (dir / "order").string() +
                                     "\nwait 60\nkey a\nwait 5\n" + RightClick(kEnemyRowX, kEnemyRowY) +
                                     resultsThenSay("clientafter") + "wait 1000000\n";
    const pid_t player = hostIn ? SpawnZerith(client, clientScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                              {"/nolau", "/c", "mpstate", "1", "mpclient"})
                                : 0;
    const bool joined = hostIn && player && AwaitLog(clientLogPath, {"lobby: client"}, player, 150);
    if (joined) std::ofstream(dir / "joined") << "joined";

    const std::string rowShown = "enemy ship list: row of", over = "lobby: the game is over";
    const std::string started = "multiplayer: starting the game";
    const bool listed = joined && AwaitLog(clientLogPath,
                                           {"lobby chat: ", "battle screen: the camera looks at the own ship", rowShown},
                                           player, 150);
    if (listed) std::ofstream(dir / "order") << "order";
    const bool ended = listed && AwaitLog(hostLogPath, {"multiplayer state: team 2 kills 1", over}, server, 300) &&
                       AwaitLog(clientLogPath, {over}, player, 30);
    if (ended) std::ofstream(dir / "over") << "over";
    // Both second lines reached both programs; then the next game starts.
    const std::vector<std::string> bothSaid = {over, "lobby chat: ", "lobby chat: "};
    const bool said = ended && AwaitLog(hostLogPath, bothSaid, server, 120) &&
                      AwaitLog(clientLogPath, bothSaid, player, 120) &&
                      AwaitLog(hostLogPath, {over, "> clientafter"}, server, 60) &&
                      AwaitLog(clientLogPath, {over, "> hostafter"}, player, 60);
    if (said) std::ofstream(dir / "said") << "said";
    // The next game runs a while on both.
    const std::string dumped = "multiplayer state at clock 1190:";
    const bool again = said && AwaitLog(hostLogPath, {started, over, started, dumped}, server, 240) &&
                       AwaitLog(clientLogPath, {over, "multiplayer client: entering", dumped}, player, 120);
    StopChild(player);
    StopChild(server);
    const std::string log = Slurp(clientLogPath), hostLog = Slurp(hostLogPath);
    const std::string both = log + "\n---- host\n" + hostLog;
    ASSERT_TRUE(hostIn) << hostLog;
    ASSERT_TRUE(listed) << both;
    ASSERT_TRUE(ended) << both;
    ASSERT_TRUE(said) << both;
    ASSERT_TRUE(again) << both;
    for (const std::string* l : {&hostLog, &log}) EXPECT_EQ(l->find("ERROR"), std::string::npos) << *l;

    // Team B's kill won the game of most kills; both logs name it and both
    // pictures show its title pulsing, team A's steady and white.
    EXPECT_EQ(ResultsWinner(hostLog), 2) << hostLog;
    EXPECT_EQ(ResultsWinner(log), 2) << log;
    for (const fs::path* root : {&host, &client}) {
        SCOPED_TRACE(root == &host ? "host" : "client");
        const std::vector<fs::path> shots = Screenshots(*root);
        ASSERT_EQ(shots.size(), 3u);
        int dimmest = 765;
        for (const fs::path& shot : shots) {
            const std::string bmp = Slurp(shot);
            EXPECT_GE(TitleBrightness(bmp, 1), 700) << shot;
            dimmest = std::min(dimmest, TitleBrightness(bmp, 2));
            RecordProperty(shot.filename().string(), TitleBrightness(bmp, 2));
        }
        EXPECT_LT(dimmest, 600) << "the winner's title pulses";
    }

    // The chat history goes with the battle it was said before (the battle's
    // end resets what a battle leaves on the screens), on the host as on
    // the client: the two first lines are cleared once the first game is
    // over, and the two said after it stay into the next game, until the
    // program ends.
    for (const std::string* l : {&hostLog, &log}) {
        SCOPED_TRACE(l == &hostLog ? "host" : "client");
        const std::string running = l->substr(0, l->find("SIGTERM received"));
        EXPECT_EQ(MatchedNumbers(running, "chat history: ([0-9]+) line\\(s\\) cleared"), std::vector<int>{2})
            << running;
        ExpectInOrder(running, {"> hostbefore", "> clientbefore", over, "chat history: 2 line(s) cleared"});
        const std::string after = From(running, "chat history: 2 line(s) cleared", 0);
        EXPECT_NE(after.find("> hostafter"), std::string::npos) << after;
        EXPECT_NE(after.find("> clientafter"), std::string::npos) << after;
    }
}

}  // namespace
