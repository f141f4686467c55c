// The client: what it does with the host's messages (and what it drops),
// leaving when kicked, replaying message logs, favourites and listings.
#include "net/session/gclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "net/bundle.h"
#include "net/messages.h"
#include "net/wire.h"
#include "platform/net/address.h"
#include "sessionfixture.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using quarn::test::TempDir;
using sessiontest::FakeWorld;

using sessiontest::LogCapture;

GameMessage Raw(std::initializer_list<uint8_t> bytes) { return GameMessage(bytes); }

// A message of `size` bytes with the id and the rest zero.
GameMessage Sized(uint16_t id, size_t size) {
    // Tests that need more than the id set single bytes afterwards, as with a state run's count at
    // byte 4 and its first data byte at 5.
    GameMessage m(size, 0);
    wire::Put16(m.data(), 0, id);
    return m;
}

// Runs a client over a fake world, with its files in a temporary folder. Tests push messages in as
// the transport would and advance the client by calling Tick themselves. The member order matters:
// the client is built with a pointer to the world, so the world is declared first and destroyed
// after it.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client's probes go to a discovery port of its own on the
        // loopback address: no game hosted on this machine meanwhile answers.
        NetUseLoopbackForTests(NetFreeLoopbackPort());
        // Both paths lie in this test's own folder, so the favourites and logs of one test cannot
        // turn up in another.
        client.FavouritesFile = (dir.Path() / "__mpfavourites__.dat").string();
        client.LogFolder = dir.Path().string();
        ASSERT_TRUE(client.Init());
    }
    void TearDown() override { NetUseLoopbackForTests(0); }

    // As if the host had sent each message, then one frame.
    void FromHost(const std::vector<GameMessage>& messages) {
        // The whole list is queued before the single Tick, so its messages fall in the same frame.
        // The tests of bundle order and of messages after a kick depend on that.
        for (const GameMessage& m : messages) client.PushCopy(m.data(), m.size(), kHostId);
        client.Tick(0.016f);
    }
    // The 1021 runs that bring the client's block to `host`.
    std::vector<GameMessage> RunsTo(const MPGameSettings& host) {
        // The delta is taken between the packed host block and shadow_, which starts all zero like
        // a new client's block and is shared by the calls within one test.
        std::vector<uint8_t> bytes(kMPGameSettingsSize);
        host.Pack(bytes.data());
        std::vector<GameMessage> runs;
        SendStateDelta(bytes.data(), shadow_.data(), bytes.size(), [&](const GameMessage& m) { runs.push_back(m); });
        return runs;
    }

    // The sender id FromHost puts on its messages. The battle tests also give it to
    // client.HostPlayerId, because battle records are taken only when the sender matches the host
    // or is 0.
    static constexpr uint32_t kHostId = 0x1001;
    TempDir dir;
    FakeWorld world;
    GClient client{&world};

private:
    std::vector<uint8_t> shadow_ = std::vector<uint8_t>(kMPGameSettingsSize, 0);
};

// Follows one game through states 1 and 2. The battle view must end on the change to 2 and not
// again when a later run arrives while the state is still 2, as the winner's team does here.
TEST_F(ClientTest, StateRunsMirrorTheBlockAndTheGameEndClosesTheBattleViewOnce) {
    MPGameSettings host;
    wire::CopyText(host.GameName, sizeof host.GameName, "Skirmish");
    host.GameState = 1;
    host.Teams[1].TeamId = 1;
    // The escape is the backslash and the letter after it, so this name arrives as "Blue3": the
    // digit is ordinary text and stays.
    wire::CopyText(host.Teams[1].Name, sizeof host.Teams[1].Name, "Blue\\c3");
    host.Players[4].PlayerId = 0x2002;
    host.Players[4].Team = 1;
    wire::CopyText(host.Players[4].Name, sizeof host.Players[4].Name, "Ann\\nB");
    FromHost(RunsTo(host));
    EXPECT_STREQ(client.Block.GameName, "Skirmish");
    EXPECT_EQ(client.Block.GameState, 1);
    EXPECT_EQ(client.Block.Players[4].PlayerId, 0x2002u);
    EXPECT_EQ(client.Block.Players[4].Team, 1);
    // Names lose their escapes before a screen lays them out.
    EXPECT_STREQ(client.Block.Players[4].Name, "AnnB");
    EXPECT_STREQ(client.Block.Teams[1].Name, "Blue3");
    EXPECT_EQ(world.BattleViewsEnded, 0);

    host.GameState = 2;
    FromHost(RunsTo(host));
    EXPECT_EQ(client.Block.GameState, 2);
    EXPECT_EQ(world.BattleViewsEnded, 1);
    // Only the winner changes here and the state stays 2, so the count of ended battle views must
    // stay at 1.
    host.WinnerTeam = 1;
    FromHost(RunsTo(host));
    EXPECT_EQ(client.Block.WinnerTeam, 1);
    EXPECT_EQ(world.BattleViewsEnded, 1);
}

TEST_F(ClientTest, HostMessagesReachTheWorld) {
    // A chat line carries only the player's id. The client finds the sender's name in its own
    // block, so the player has to be there before the message comes.
    client.Block.Players[2].PlayerId = 0x2002;
    wire::CopyText(client.Block.Players[2].Name, sizeof client.Block.Players[2].Name, "Ann");
    FromHost({msgbuild::RosterName(55, "Red\\c2 Clan"), msgbuild::GameAborted(), msgbuild::ConsoleLine("fps 60"),
              msgbuild::ReplyCode(2), msgbuild::ChatLine(0x2002, 0xFF, "hi \\c9there"),
              msgbuild::ChatLine(0x7777, 1, "")});
    // The race id is the key under which the name is stored, and the text loses its escape just as
    // names in the block do.
    EXPECT_EQ(world.RaceNames[55], "Red2 Clan");
    EXPECT_EQ(world.Aborts, 1);
    EXPECT_EQ(world.ConsoleLines, std::vector<std::string>{"fps 60"});
    EXPECT_EQ(client.LastReplyCode, 2u);
    ASSERT_EQ(world.ChatLines.size(), 2u);
    EXPECT_EQ(world.ChatLines[0].Player, 0x2002u);
    EXPECT_EQ(world.ChatLines[0].Sender, "Ann");
    EXPECT_EQ(world.ChatLines[0].Text, "hi 9there");
    // An unknown sender's line still shows, without a name.
    EXPECT_EQ(world.ChatLines[1].Sender, "");
    EXPECT_EQ(world.ChatLines[1].Text, "");
}

// Both names go to race 50, so the one that remains shows the order: "Second" is left only if the
// messages were unpacked first to last.
TEST_F(ClientTest, BundledMessagesAreHandledInOrder) {
    MsgBundle bundle;
    ASSERT_TRUE(bundle.Append(msgbuild::RosterName(50, "First")));
    ASSERT_TRUE(bundle.Append(msgbuild::RosterName(50, "Second")));
    ASSERT_TRUE(bundle.Append(msgbuild::ReplyCode(7)));
    // The bundle is sealed before its bytes are read, and then travels as a single message that
    // the client has to take apart.
    ASSERT_TRUE(bundle.Seal());
    FromHost({GameMessage(bundle.Data(), bundle.Data() + bundle.Length())});
    EXPECT_EQ(world.RaceNames[50], "Second");
    EXPECT_EQ(client.LastReplyCode, 7u);
}

// Sends one bad message per case and checks that nothing in the client or the world has moved. The
// client is shared by the cases and not reset, so a message that gets through also fails the cases
// after it.
TEST_F(ClientTest, MalformedOrMisdirectedMessagesAreDropped) {
    GameMessage runPast = Raw({0xED, 0x03, 0x00, 0x00, 10});  // 1021 at 10600, 10 bytes
    wire::Put16(runPast.data(), 2, 10600);
    runPast.resize(15, 0xAB);
    // Built as a correct run of three bytes and then shortened by one: the count still says 3
    // while two data bytes follow.
    GameMessage runShort = msgbuild::StateRun(0, reinterpret_cast<const uint8_t*>("\x01\x02\x03"), 3);
    runShort.pop_back();
    GameMessage chatNoZero = msgbuild::ChatLine(0x2002, 0xFF, "abc");
    // The last byte is the text's closing zero. Overwriting it leaves the length as it was, so
    // only the missing end can be the reason to drop the message.
    chatNoZero.back() = 'x';
    GameMessage consoleNoZero = msgbuild::ConsoleLine("");
    // Everything after the two-byte id is filled, so no zero is left anywhere in the text field
    // while the message keeps its proper length.
    std::memset(consoleNoZero.data() + 2, 'y', consoleNoZero.size() - 2);
    GameMessage rosterNoZero = msgbuild::RosterName(51, "");
    // The first four bytes stay as built for race 51, which lies within the accepted range, so the
    // text without an end is the only thing wrong.
    std::memset(rosterNoZero.data() + 4, 'z', rosterNoZero.size() - 4);
    struct Case {
        const char* name;
        GameMessage message;
    };
    // The race cases sit just outside the accepted range of 50 to 61, at 49 and 62. The cases made
    // with Sized have a length the id does not allow, except the unknown id, which is refused
    // whatever its length.
    const std::vector<Case> cases = {
        {"run past the block's end", runPast},
        {"run shorter than it says", runShort},
        {"race below 50", msgbuild::RosterName(49, "Low")},
        {"race above 61", msgbuild::RosterName(62, "High")},
        {"roster name of the wrong length", Sized(msgid::RosterName, 53)},
        {"roster name without its zero", rosterNoZero},
        {"kick of the wrong length", Sized(msgid::Kicked, 4)},
        {"abort of the wrong length", Sized(msgid::GameAborted, 3)},
        {"console line without its zero", consoleNoZero},
        {"reply code of the wrong length", Sized(msgid::ReplyCode, 2)},
        {"chat line without its zero", chatNoZero},
        {"chat line too short", Sized(msgid::ChatLine, 7)},
        {"a client's request from the host", msgbuild::TeamRequest(kHostId, 1)},
        {"a host loop-back from the network", msgbuild::PlayerCreated(0, 5)},
        {"an unknown id", Sized(1031, 3)},
        {"one byte", Raw({0x03})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FromHost({k.message});
        std::vector<uint8_t> bytes(kMPGameSettingsSize);
        client.Block.Pack(bytes.data());
        // The block of a client that has received nothing packs to zeros only, so a single byte
        // written by a bad message makes the count fall short.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()));
        EXPECT_TRUE(world.RaceNames.empty());
        EXPECT_TRUE(world.ChatLines.empty());
        EXPECT_TRUE(world.ConsoleLines.empty());
        EXPECT_TRUE(world.LeftReasons.empty());
        EXPECT_EQ(world.Aborts, 0);
        EXPECT_EQ(client.LastReplyCode, 0u);
        // A dropped message must also leave the queue, or it would be met again in the next frame.
        EXPECT_EQ(client.QueueCount(), 0u);
    }
}

// Puts a kick ahead of a chat line and a reply code in the same frame. The two later messages are
// already queued when the client leaves, and must still have no effect.
TEST_F(ClientTest, KickLeavesTheSessionAndIgnoresWhatFollows) {
    for (uint8_t reason : {uint8_t{10}, uint8_t{11}}) {
        SCOPED_TRACE(reason);
        world.LeftReasons.clear();
        world.ChatLines.clear();
        // The connected state is set by hand, with no real connection behind it. It has to be set
        // anew for the second reason, because the first kick leaves the client idle, its block
        // cleared and its log closed.
        client.ConnState = GClient::StateComplete;
        client.Block.GameState = 1;
        client.Log.Mode = kLogRecording;
        FromHost({msgbuild::Kicked(reason), msgbuild::ChatLine(0x2002, 0xFF, "after"), msgbuild::ReplyCode(3)});
        // The reason byte from the message reaches the world unchanged, and exactly once.
        EXPECT_EQ(world.LeftReasons, std::vector<int>{reason});
        EXPECT_TRUE(world.ChatLines.empty());
        EXPECT_EQ(client.LastReplyCode, 0u);
        EXPECT_EQ(client.ConnState, GClient::StateIdle);
        EXPECT_EQ(client.Block.GameState, 0);
        EXPECT_EQ(client.Log.Mode, kLogNone);
    }
}

// Message 1100 comes three times over two frames and 1270 once, and one log line for each id is
// expected. Repeats are therefore remembered by id and across frames, not just within one frame.
TEST_F(ClientTest, BattleStateMessagesAreNotedOncePerId) {
    LogCapture log;
    GameMessage removed = Sized(1100, 5), fired = Sized(1270, 29);
    FromHost({removed, removed, fired});
    FromHost({removed});
    EXPECT_EQ(log.Count("battle message 1100 on a client: not built yet"), 1u);
    EXPECT_EQ(log.Count("battle message 1270 on a client: not built yet"), 1u);
}

// ---- Replay ----------------------------------------------------------------------

double gReplayClock = 0;
// Stands in for the log's time source, so tests choose the time by setting gReplayClock. The
// source is global: a test that installs it puts nullptr back when it is done.
double ReplayClock() { return gReplayClock; }

// Builds one log record as the file holds it: the time as an 8-byte double, the direction (1
// received, 0 sent), the length in two bytes with the low one first, then the message. A
// 10001-byte message, 0x2711, has the length bytes 0x11 and 0x27.
std::string Record(double time, uint8_t direction, const GameMessage& m) {
    std::string r(11, '\0');
    std::memcpy(r.data(), &time, 8);
    r[8] = static_cast<char>(direction);
    r[9] = static_cast<char>(m.size() & 0xFF);
    r[10] = static_cast<char>(m.size() >> 8);
    r.append(m.begin(), m.end());
    return r;
}

// Replays a log of block runs, a sent request, a chat line, the end marker and one record beyond
// it. ReplayLog does the whole work before it returns, so the checks need no Tick.
TEST_F(ClientTest, ReplayFeedsReceivedRecordsUpToTheEndMarker) {
    LogClock::SetSource(&ReplayClock);
    // The source stands at 50 during the whole replay. The 4.5 expected of the log's clock below
    // can therefore come only from the record times.
    gReplayClock = 50;
    MPGameSettings host;
    wire::CopyText(host.GameName, sizeof host.GameName, "Replayed");
    std::string log;
    for (const GameMessage& run : RunsTo(host)) log += Record(0.5, 1, run);
    // A sent record, as direction 0 says. Replay feeds the client only what it once received, so
    // this one is passed over.
    log += Record(1, 0, msgbuild::TeamRequest(5, 1));
    log += Record(2, 1, msgbuild::ChatLine(0, 0xFF, "recorded"));
    // The marker counts although its direction is 0. It stops the replay at 4.5, so the roster
    // name recorded at 5 is not delivered even though it is a valid received message.
    log += Record(4.5, 0, Sized(msgid::LogEnd, 2));
    log += Record(5, 1, msgbuild::RosterName(52, "Late"));
    const fs::path path = dir.Write("replay.log", log);

    ASSERT_TRUE(client.ReplayLog(path.string().c_str()));
    EXPECT_EQ(client.ConnState, GClient::StateComplete);
    EXPECT_EQ(client.Log.Mode, kLogReplaying);
    EXPECT_STREQ(client.Block.GameName, "Replayed");
    ASSERT_EQ(world.ChatLines.size(), 1u);
    EXPECT_EQ(world.ChatLines[0].Text, "recorded");
    EXPECT_TRUE(world.RaceNames.empty());
    EXPECT_DOUBLE_EQ(client.Log.Clock.Now(), 4.5);
    EXPECT_EQ(client.QueueCount(), 0u);
    // Nothing was recorded while replaying: the folder holds only the log.
    size_t files = 0;
    // The comparison gives 0 or 1, so the sum is the number of files ending in .log.
    for (const auto& e : fs::directory_iterator(dir.Path())) files += e.path().extension() == ".log";
    EXPECT_EQ(files, 1u);
    LogClock::SetSource(nullptr);
}

// Tells a file that is missing from one that is empty. The first fails and leaves the client idle;
// the second is a valid log with no records, and completes even without an end marker.
TEST_F(ClientTest, EmptyLogStillCompletesAndMissingLogFails) {
    EXPECT_FALSE(client.ReplayLog((dir.Path() / "none.log").string().c_str()));
    EXPECT_EQ(client.ConnState, GClient::StateIdle);
    const fs::path empty = dir.Write("empty.log", "");
    ASSERT_TRUE(client.ReplayLog(empty.string().c_str()));
    EXPECT_EQ(client.ConnState, GClient::StateComplete);
    EXPECT_EQ(client.Log.Mode, kLogReplaying);
    // The end of the records does not end the replay mode; Leave does.
    client.Leave();
    EXPECT_EQ(client.Log.Mode, kLogNone);
    EXPECT_EQ(client.ConnState, GClient::StateIdle);
}

// Each log starts with a good record and goes wrong after it. The good one must not take effect
// either, so the file has to be checked to its end before the first message is handed on.
TEST_F(ClientTest, CutOrOversizedLogIsRefusedWholeAndLeavesTheClientAsItWas) {
    const std::string good = Record(0, 1, msgbuild::RosterName(53, "Before"));
    // Each case names part of the expected reason. The oversized record is one byte over the limit
    // and is followed by a readable one. In the cut log, substr applies only to the second record:
    // 15 bytes keep its 11-byte header and the first four bytes of its message.
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"oversized", good + Record(1, 1, Sized(msgid::ConsoleLine, 10001)) + Record(2, 1, msgbuild::RosterName(54, "After")),
         "longer than 10000 bytes"},
        {"cut", good + Record(1, 1, msgbuild::RosterName(54, "After")).substr(0, 15), "cut off inside"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        LogCapture logLines;
        const fs::path path = dir.Write(std::string(k.name) + ".log", k.bytes);
        std::string why;
        EXPECT_FALSE(client.ReplayLog(path.string().c_str(), &why));
        EXPECT_NE(why.find(k.why), std::string::npos) << why;
        // The refusal is logged once, besides being returned through why.
        EXPECT_EQ(logLines.Count("refused: "), 1u);
        // Nothing of it was acted on.
        EXPECT_TRUE(world.RaceNames.empty());
        EXPECT_EQ(client.ConnState, GClient::StateIdle);
        EXPECT_EQ(client.QueueCount(), 0u);
    }
}

// ---- Sending and the log ------------------------------------------------------------

TEST_F(ClientTest, ConnectOpensANewLogEachTimeAndLeaveStopsRecording) {
    // Recording starts with the attempt, not with its success: the state is failed here and the
    // log is open all the same.
    client.Connect(0, "", nullptr, 0);  // the empty list: nowhere to go
    EXPECT_EQ(client.ConnState, GClient::StateFailed);
    EXPECT_EQ(client.ConnectResult, connres::OtherFailure);
    EXPECT_EQ(client.Log.Mode, kLogRecording);
    // Copied, because the next Connect puts another path in the client's log. The first file must
    // still exist after that.
    const std::string first = client.Log.Path;
    ASSERT_FALSE(first.empty());
    client.Connect(0, "", nullptr, 0);
    EXPECT_NE(client.Log.Path, first);
    EXPECT_TRUE(fs::exists(first));
    client.Leave();
    EXPECT_EQ(client.Log.Mode, kLogNone);
    // An address that cannot be made is the one refusal.
    EXPECT_FALSE(client.Connect(0, "", std::string(300, 'h').c_str(), 2302));
}

// Compares the log file with records built by hand. Times count from Connect: with the clock at 10
// there, the message sent at 11 is stored as 1 and the one received at 12.5 as 2.5.
TEST_F(ClientTest, ConnectionLogRecordsSentAndReceivedMessagesInOrder) {
    LogClock::SetSource(&ReplayClock);
    gReplayClock = 10;
    client.Connect(0, "", nullptr, 0);
    ASSERT_TRUE(client.Log.Recording());
    gReplayClock = 11;
    const GameMessage sent = msgbuild::TeamRequest(0, 2);
    client.Send(sent.data(), sent.size());
    gReplayClock = 12.5;
    FromHost({msgbuild::ReplyCode(1)});
    LogClock::SetSource(nullptr);

    // The file is read while the log is still recording, so a record has to reach the disk without
    // waiting for Leave.
    const std::string bytes = TempDir::Read(client.Log.Path);
    // The lengths are compared first, so a missing or extra record shows up as such and not as a
    // long difference of bytes.
    ASSERT_EQ(bytes.size(), Record(0, 0, sent).size() + Record(0, 1, msgbuild::ReplyCode(1)).size());
    EXPECT_EQ(bytes, Record(1, 0, sent) + Record(2.5, 1, msgbuild::ReplyCode(1)));
}

// ---- Favourites and listings --------------------------------------------------------------

// The favourites file's bytes after unscrambling.
std::string Unscrambled(const fs::path& file) {
    std::string bytes = TempDir::Read(file);
    // The key depends on the position counted from the file's first byte, signature included.
    // Applying the same XOR again gives the plain bytes back.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ ScrambleKeyAt(i));
    return bytes;
}

// Fills in only the name and the code; the other fields keep their defaults. The code is what
// identifies a favourite, the name is just shown.
ServerListEntry Entry(const char* name, const char* code) {
    ServerListEntry e;
    wire::CopyText(e.Host.HostName, sizeof e.Host.HostName, name);
    wire::CopyText(e.Host.IdentityCode, sizeof e.Host.IdentityCode, code);
    return e;
}

// Checks the saved file byte for byte after two adds and a rename, then removes one entry and
// loads the file into a fresh list. The test asks for no save, so a change to the favourites
// writes the file by itself.
TEST_F(ClientTest, FavouritesFileHoldsCountAndLengthPrefixedTexts) {
    client.AddFavourite(Entry("Alpha", "c0de01"));
    client.AddFavourite(Entry("Beta", "c0de02"));
    client.AddFavourite(Entry("Alpha Two", "c0de01"));  // an existing code: renamed only
    ASSERT_EQ(client.Favourites.Count(), 2u);
    EXPECT_TRUE(client.IsFavourite(Entry("whatever", "c0de02")));
    EXPECT_FALSE(client.IsFavourite(Entry("Alpha", "c0de03")));
    // The layout is the 12-byte signature, a four-byte count and, per server, name and code, each
    // behind a two-byte length and without a closing zero. Here that makes 49 bytes. The literals
    // with zeros are given their length, since they would otherwise end at the first zero.
    const std::string expected = std::string("MPFAVOURITES") + std::string("\x02\x00\x00\x00", 4) +
                                 std::string("\x09\x00", 2) + "Alpha Two" + std::string("\x06\x00", 2) + "c0de01" +
                                 std::string("\x04\x00", 2) + "Beta" + std::string("\x06\x00", 2) + "c0de02";
    EXPECT_EQ(Unscrambled(client.FavouritesFile), expected);

    // The name is left empty to show that the code alone picks the entry to remove.
    client.RemoveFavourite(Entry("", "c0de01"));
    FavouriteList back;
    ASSERT_TRUE(back.Load(client.FavouritesFile));
    ASSERT_EQ(back.Count(), 1u);
    EXPECT_STREQ(back.Items()[0].HostName, "Beta");
    EXPECT_STREQ(back.Items()[0].IdentityCode, "c0de02");
}

// Writes a favourites file from plain bytes (scrambled as the file class does).
void WriteFavourites(const fs::path& path, const char* signature, const std::string& content) {
    CVFile f;
    // An ASSERT in a helper returns from the helper only. The calling test goes on to its own
    // checks after a failure here.
    ASSERT_TRUE(f.OpenOut(path.string().c_str(), signature, true, false));
    ASSERT_TRUE(f.Write(content.data(), static_cast<uint32_t>(content.size())));
    ASSERT_TRUE(f.Close());
}

std::string Text16(const std::string& t) {
    // The braces make a string of exactly these two characters; parentheses would mean a repeat
    // count and a character. "Good" becomes the bytes 4 and 0 and then its four letters.
    return std::string{static_cast<char>(t.size() & 0xFF), static_cast<char>(t.size() >> 8)} + t;
}

// Loads files damaged in different ways. The result says whether the file was whole, while the
// list keeps the entries that could be read, so a false result does not mean an empty list.
TEST(FavouriteListTest, DamagedFilesGiveWhatTheyHoldAndNoMore) {
    const std::string one = Text16("Good") + Text16("code1");
    struct Case {
        const char* name;
        const char* signature;
        std::string content;
        bool whole;
        std::vector<std::string> codes;
    };
    // A text too long for its room costs only its own entry, as its length tells where the next
    // one begins: a name of 31 is skipped, one of 30 fits. A count of 3 with one entry present
    // still gives that entry, but the largest possible count gives none. The cut text keeps its
    // two length bytes and one letter of three.
    const std::vector<Case> cases = {
        {"another signature", "MPFAVOURITEZ", std::string("\x01\x00\x00\x00", 4) + one, false, {}},
        {"a name longer than its room", "MPFAVOURITES",
         std::string("\x02\x00\x00\x00", 4) + Text16(std::string(31, 'n')) + Text16("code0") + one, false, {"code1"}},
        {"a name that fills its room", "MPFAVOURITES",
         std::string("\x01\x00\x00\x00", 4) + Text16(std::string(30, 'n')) + Text16("code2"), true, {"code2"}},
        {"a code longer than its room", "MPFAVOURITES",
         std::string("\x02\x00\x00\x00", 4) + one + Text16("Long") + Text16(std::string(33, 'c')), false, {"code1"}},
        {"a count past the end", "MPFAVOURITES", std::string("\x03\x00\x00\x00", 4) + one, false, {"code1"}},
        {"a text past the end", "MPFAVOURITES", std::string("\x01\x00\x00\x00", 4) + Text16("Cut").substr(0, 3), false,
         {}},
        {"no count", "MPFAVOURITES", std::string("\x01\x00", 2), false, {}},
        {"a huge count", "MPFAVOURITES", std::string("\xFF\xFF\xFF\xFF", 4) + one, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        const fs::path path = dir.File("fav.dat");
        WriteFavourites(path, k.signature, k.content);
        FavouriteList list;
        // The list is not empty before the load, so the cases also show that Load drops old
        // entries, even when it fails.
        list.Add("Stale", "stale");
        EXPECT_EQ(list.Load(path.string()), k.whole);
        std::vector<std::string> codes;
        for (const FavouriteServer& f : list.Items()) codes.push_back(f.IdentityCode);
        EXPECT_EQ(codes, k.codes);
    }
    FavouriteList none;
    none.Add("Stale", "stale");
    // A file that cannot be opened empties the list as well, just as a damaged one does.
    EXPECT_FALSE(none.Load("/nonexistent/folder/fav.dat"));
    EXPECT_EQ(none.Count(), 0u);
}

// A favourite is listed before any host has answered for it, so it has a name but no instance, no
// information and no address. It is also kept without a time limit, as no answer would renew it.
TEST_F(ClientTest, FavouritesListingShowsEveryFavouriteWithoutHostInformation) {
    client.AddFavourite(Entry("Alpha", "c0de01"));
    client.AddFavourite(Entry("Beta", "c0de02"));
    // Cleared after the adds, so that the flag seen below comes from the refresh alone.
    client.ListChanged = false;
    ASSERT_TRUE(client.RefreshServerList(listsrc::Favourites, false));
    std::vector<ServerListEntry> list = client.CopyServerList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(client.ListChanged);
    for (const ServerListEntry& e : list) {
        EXPECT_TRUE(e.Host.Instance.IsZero());
        EXPECT_FALSE(e.HasInfo);
        EXPECT_EQ(e.Lifetime, ServerListEntry::kForever);
    }
    EXPECT_STREQ(list[1].Host.HostName, "Beta");
    EXPECT_EQ(client.GetServerAddressText(list[0]), "");

    // The same mask again keeps the entries; a restart builds them anew.
    client.AddFavourite(Entry("Gamma", "c0de03"));
    client.RefreshServerList(listsrc::Favourites, false);
    EXPECT_EQ(client.ServerCount(), 2u);
    client.RefreshServerList(listsrc::Favourites, true);
    EXPECT_EQ(client.ServerCount(), 3u);
    // Another mask starts the list over even without the restart flag. The favourites go, and no
    // host on the test's own port answers to replace them.
    client.RefreshServerList(listsrc::Lan, false);
    EXPECT_EQ(client.ServerCount(), 0u);
}

TEST(ServerAddressTextTest, NamesTheWayToTheHost) {
    GClient client;
    ServerListEntry lan = Entry("Lan", "c1");
    wire::CopyText(lan.AddressText, sizeof lan.AddressText, "192.168.1.7");
    lan.Port = 2302;
    ServerListEntry relay = lan;
    relay.ThroughFacilitator = true;
    wire::CopyText(relay.RelayText, sizeof relay.RelayText, "10.0.0.1");
    relay.RelayPort = 4000;
    ServerListEntry proxied = relay;
    proxied.Proxied = true;
    ServerListEntry peer = relay;
    // With the relay text gone the entry still goes through the facilitator and keeps its relay
    // port. The peer id is then the only name left for the host.
    peer.RelayText[0] = 0;
    wire::CopyText(peer.Host.NatPeerId, sizeof peer.Host.NatPeerId, "1234567");
    EXPECT_EQ(client.GetServerAddressText(lan), "192.168.1.7:2302");
    EXPECT_EQ(client.GetServerAddressText(relay), "10.0.0.1:4000");
    EXPECT_EQ(client.GetServerAddressText(proxied), "proxy 10.0.0.1:4000");
    EXPECT_EQ(client.GetServerAddressText(peer), "1234567");
}

}  // namespace

namespace {

// An answer to the client's probe as the transport hands it over.
void Answer(GClient& client, const NetGuid& instance, uint32_t currentPlayers, bool dedicated,
            const char* hostName = "Host", bool validRecord = true) {
    // The host's record travels as bytes in the description's reserved data, while the player
    // count is a field of the description itself. An invalid record is the same one with its last
    // byte cut off.
    HostInfo info;
    info.Instance = instance;
    info.Dedicated = dedicated ? 1 : 0;
    wire::CopyText(info.HostName, sizeof info.HostName, hostName);
    wire::CopyText(info.IdentityCode, sizeof info.IdentityCode, "c0de");
    NetAppDesc desc;
    desc.Instance = instance;
    desc.CurrentPlayers = currentPlayers;
    uint8_t bytes[kHostInfoMaxSize];
    const size_t n = info.Write(bytes);
    desc.ReservedData.assign(bytes, bytes + (validRecord ? n : n - 1));
    NetAddress sender;
    sender.SetText(kNetKeyHostname, "127.0.0.1");
    sender.SetNumber(kNetKeyPort, 2302);
    NetMsgEnumHostsResponse r;
    // The response points at locals of this function, so whatever the client wants to keep it has
    // to copy before the handler returns.
    r.Desc = &desc;
    r.Sender = &sender;
    r.RoundTripMs = 12;
    GClient::ClientMsgHandler(&client, NetMsg::EnumHostsResponse, &r);
}

// The first half checks that answers are merged by instance, the second half how long an entry
// lasts without new answers. Both feed the handler directly, without a network.
TEST_F(ClientTest, AnswersOfOneInstanceMakeOneEntry) {
    const NetGuid a = NetGuid::Random(), b = NetGuid::Random();
    Answer(client, a, 3, true, "Dedicated\\c2 One");
    // The later answer replaces the earlier one. Its 4 players less the dedicated host's own seat
    // give the 3 expected below; the first answer would have given 2.
    Answer(client, a, 4, true, "Dedicated\\c2 One");
    Answer(client, b, 3, false, "Hosted");
    Answer(client, NetGuid::Random(), 1, false, "Broken", false);  // a record that does not read
    const std::vector<ServerListEntry> list = client.CopyServerList();
    ASSERT_EQ(list.size(), 2u);
    // A dedicated host's own seat is not counted.
    EXPECT_EQ(list[0].Host.CurrentPlayers, 3u);
    EXPECT_STREQ(list[0].Host.HostName, "Dedicated2 One");
    EXPECT_EQ(list[1].Host.CurrentPlayers, 3u);
    EXPECT_TRUE(list[0].HasInfo && list[0].Responded);
    EXPECT_EQ(list[0].Latency, 12u);
    EXPECT_EQ(client.GetServerAddressText(list[0]), "127.0.0.1:2302");

    // A host that stops answering goes; one that answers stays; favourites stay.
    client.AddFavourite(Entry("Fav", "c0def"));
    client.RefreshServerList(listsrc::Favourites | listsrc::Lan, true);
    Answer(client, a, 2, true, "Silent");
    Answer(client, b, 2, false, "Answering");
    std::vector<std::string> names;
    // 15 ticks of 0.2 s make 3 s. The second host answers after each tick and the first does not,
    // so its entry has to go somewhere between the 2.2 s checked inside the loop and the end.
    for (int i = 0; i < 15; ++i) {
        client.Tick(0.2f);
        Answer(client, b, 2, false, "Answering");
        if (i == 10) {  // 2.2 s: the silent host is still within its time
            for (const ServerListEntry& e : client.CopyServerList()) names.push_back(e.Host.HostName);
            EXPECT_EQ(names, (std::vector<std::string>{"Fav", "Silent", "Answering"}));
        }
    }
    names.clear();
    for (const ServerListEntry& e : client.CopyServerList()) names.push_back(e.Host.HostName);
    EXPECT_EQ(names, (std::vector<std::string>{"Fav", "Answering"}));
}

// ---- The client's battle -------------------------------------------------------------

// What the world view's side of the client's battle was asked.
struct BattleCalls {
    // Counts the calls to the Enter and NoGame hooks, so tests can tell a battle entered twice
    // from one entered once.
    int entered = 0, noGame = 0;
    std::string enteredName;
    float enteredRadius = -1;  // the client's block's scene radius as it entered
    std::vector<uint16_t> records;
    bool enterSucceeds = true;
};
BattleCalls gBattle;
// Lets the Enter hook look at the client's block at the very moment of entering. It is set for the
// length of a test and cleared first in TearDown, before the client goes.
const GClient* gEnteringClient = nullptr;

// Adds recording hooks for the battle to the client's fixture. The hooks write to gBattle, which
// SetUp starts afresh. They belong to the process and not to the client, so TearDown puts empty
// ones back.
class ClientBattleTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        gBattle = BattleCalls{};
        ClientBattleHooks& h = SessionClientBattle();
        h.Enter = [](const MPGameEntry& g) {
            ++gBattle.entered;
            gBattle.enteredName = g.Settings.GameName;
            if (gEnteringClient) gBattle.enteredRadius = gEnteringClient->Block.SceneRadius;
            return gBattle.enterSucceeds;
        };
        // Keeps only the id from the first two bytes, which is enough to check which records
        // arrived and in what order.
        h.Record = [](const uint8_t* d, size_t) { gBattle.records.push_back(wire::Get16(d, 0)); };
        h.NoGame = [] { ++gBattle.noGame; };
        client.HostPlayerId = kHostId;
        gEnteringClient = &client;
    }
    void TearDown() override {
        gEnteringClient = nullptr;
        SessionClientBattle() = ClientBattleHooks{};
        ClientTest::TearDown();
    }
    // The client's own games, as {type, name}.
    void OwnGames(std::vector<std::pair<const char*, const char*>> games) {
        // The list is captured by value, because the client calls ListGames after OwnGames has
        // returned. Each call builds new entries, and the caller owns them.
        client.ListGames = [games] {
            std::vector<std::unique_ptr<MPGameEntry>> out;
            for (const auto& [type, name] : games) {
                auto e = std::make_unique<MPGameEntry>();
                wire::CopyText(e->Settings.GameType, sizeof e->Settings.GameType, type);
                wire::CopyText(e->Settings.GameName, sizeof e->Settings.GameName, name);
                out.push_back(std::move(e));
            }
            return out;
        };
    }
    // What the host sends a player as he joins: its whole block in runs
    // of offset order, the first `now` of them in this frame and the rest
    // in the next.
    void JoinBlock(const MPGameSettings& host, size_t now) {
        // Unlike RunsTo, this sends zero bytes too, as a joiner needs the whole block and not a
        // difference. The last run is shorter when the size is no multiple of the run length.
        std::vector<uint8_t> bytes(kMPGameSettingsSize);
        host.Pack(bytes.data());
        std::vector<GameMessage> first, rest;
        for (size_t at = 0; at < bytes.size(); at += kMaxRunLength) {
            const size_t count = std::min(kMaxRunLength, bytes.size() - at);
            (first.size() < now ? first : rest)
                .push_back(msgbuild::StateRun(static_cast<uint16_t>(at), bytes.data() + at, count));
        }
        FromHost(first);
        // FromHost has already ticked once. This extra frame brings no messages, so a client that
        // would enter on a partial block gets its chance to do so before the rest arrives.
        client.Tick(0.016f);
        FromHost(rest);
        client.Tick(0.016f);
    }
    // The host starts "Skirmish" of type "Duel" for a player who joined
    // before: the changed bytes of the block in one frame.
    void HostStarts() {
        // An empty block comes first, because the client enters a battle only once it has the
        // whole block. After that the changes alone are enough to start the game.
        JoinBlock(MPGameSettings{}, 1000);
        MPGameSettings host;
        wire::CopyText(host.GameType, sizeof host.GameType, "Duel");
        wire::CopyText(host.GameName, sizeof host.GameName, "Skirmish");
        host.GameState = 1;
        // The empty bytes are the block the client has just been sent, so the delta holds only
        // what the started game changes.
        std::vector<uint8_t> bytes(kMPGameSettingsSize), empty(kMPGameSettingsSize, 0);
        host.Pack(bytes.data());
        std::vector<GameMessage> runs;
        SendStateDelta(bytes.data(), empty.data(), bytes.size(), [&](const GameMessage& m) { runs.push_back(m); });
        FromHost(runs);
        client.Tick(0.016f);
    }
};

// The host sends a type and a name, not the game itself, so the client has to find exactly one
// game of its own that matches both. None and two alike count as no game: the client reports it
// and leaves.
TEST_F(ClientBattleTest, TheGameStartEntersTheOwnGameOfThatNameOrLeavesWithTheBox) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> games;
        bool enters;
    };
    const Case cases[] = {
        {"one game of that type and name", {{"Duel", "Skirmish"}, {"Duel", "Other"}}, true},
        {"no game", {}, false},
        {"the name under another type", {{"Siege", "Skirmish"}}, false},
        {"two games of that name", {{"Duel", "Skirmish"}, {"Duel", "Skirmish"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the battle of the case before. The host's id is then set again, so that each case
        // starts from the same point.
        client.Leave();
        world.LeftReasons.clear();
        gBattle = BattleCalls{};
        client.HostPlayerId = kHostId;
        OwnGames(c.games);
        HostStarts();
        EXPECT_EQ(gBattle.entered, c.enters ? 1 : 0);
        EXPECT_EQ(client.InBattle(), c.enters);
        EXPECT_EQ(gBattle.noGame, c.enters ? 0 : 1);
        EXPECT_EQ(world.LeftReasons, c.enters ? std::vector<int>{} : std::vector<int>{GClient::kLeftNoGame});
        if (c.enters) EXPECT_EQ(gBattle.enteredName, "Skirmish");
    }
}

TEST_F(ClientBattleTest, AJoinerEntersARunningGameOnceTheHostsWholeBlockIsIn) {
    // The runs of the block may come over several frames: a battle entered
    // after the first would take no radius and no music from the host.
    OwnGames({{"Duel", "Skirmish"}});
    MPGameSettings host;
    wire::CopyText(host.GameType, sizeof host.GameType, "Duel");
    wire::CopyText(host.GameName, sizeof host.GameName, "Skirmish");
    host.GameState = 1;
    host.SceneRadius = 30000;
    host.Music = 3;
    std::vector<uint8_t> bytes(kMPGameSettingsSize);
    host.Pack(bytes.data());
    // Rounds up, so that a shorter last run counts too: 10 bytes in runs of 4 would give (10 + 3)
    // / 4 = 3.
    const size_t runs = (bytes.size() + kMaxRunLength - 1) / kMaxRunLength;
    // The splits run from the first run alone, through all but the last, to the whole block in one
    // frame. The battle must start exactly once in each.
    for (const size_t now : {size_t(1), size_t(4), runs - 1, runs}) {
        SCOPED_TRACE(now);
        client.Leave();
        gBattle = BattleCalls{};
        client.HostPlayerId = kHostId;
        JoinBlock(host, now);
        EXPECT_EQ(gBattle.entered, 1);
        // The radius is read inside the Enter hook, and gBattle starts it at -1. Finding 30000
        // shows that the host's value was in the block before the battle began, not merely by the
        // end.
        EXPECT_EQ(gBattle.enteredRadius, 30000.0f);
        EXPECT_TRUE(client.InBattle());
    }
}

TEST_F(ClientBattleTest, TheBattlesPlayersRaceFollowsTheOwnTeam) {
    // The player commands the ships of his team's race: without it a
    // client selects and orders none of the ships it bought.
    OwnGames({{"Duel", "Skirmish"}});
    constexpr uint32_t kOwn = 0x2002;
    client.Local.PlayerId = kOwn;
    // -7 is a race that none of the steps sends, so it remains only if the client has written
    // nothing.
    world.Scene.Race = -7;  // nothing given yet
    HostStarts();
    ASSERT_TRUE(client.InBattle());
    MPGameSettings host;
    wire::CopyText(host.GameType, sizeof host.GameType, "Duel");
    wire::CopyText(host.GameName, sizeof host.GameName, "Skirmish");
    host.GameState = 1;
    host.Players[0].PlayerId = kOwn;
    host.Players[1].PlayerId = 0x3003;  // another player's team says nothing
    host.Players[1].Team = 1;
    host.Players[1].RaceId = 50;
    struct Step {
        const char* what;
        int team, race;
        int expected;
    };
    // The steps share one client, so the order counts. A race is taken over only while the player
    // has a team: the first step must not write its 0, and the last must leave the 50 of the step
    // before.
    const Step steps[] = {
        {"no team yet", 0, 0, -7},
        {"joins team B", 2, 51, 51},
        {"changes to team A", 1, 50, 50},
        {"leaves the team: the last race stays", 0, 0, 50},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        host.Players[0].Team = s.team;
        host.Players[0].RaceId = s.race;
        // The first of these deltas is taken against shadow_, which HostStarts does not use, so it
        // also repeats the type, name and state the client already has.
        FromHost(RunsTo(host));
        EXPECT_EQ(world.Scene.Race, s.expected);
    }
}

// Sends records before, during and after a battle, from the host, from another player and from a
// replayed log. Three are expected to arrive, and the log lines tell why others were dropped.
TEST_F(ClientBattleTest, BattleRecordsReachTheBattleOnlyFromTheHostWhileItRuns) {
    LogCapture log;
    OwnGames({{"Duel", "Skirmish"}});
    const GameMessage removed = Sized(1100, 5), explodes = Sized(1190, 8), placed = Sized(1121, 28);
    // Before the battle runs: dropped.
    FromHost({removed});
    EXPECT_TRUE(gBattle.records.empty());
    HostStarts();
    ASSERT_TRUE(client.InBattle());
    FromHost({removed, explodes});
    // Another player than the host, twice; a record of the wrong size.
    for (int i = 0; i < 2; ++i) client.PushCopy(placed.data(), placed.size(), 0x2222);
    // One byte more than the 28 of a proper 1121 record. It comes from the host during the battle,
    // so its size is the only reason to drop it.
    GameMessage tooLong = Sized(1121, 29);
    client.PushCopy(tooLong.data(), tooLong.size(), kHostId);
    client.Tick(0.016f);
    // A replayed log is the host's.
    client.PushCopy(placed.data(), placed.size(), 0);
    client.Tick(0.016f);
    EXPECT_EQ(gBattle.records, (std::vector<uint16_t>{1100, 1190, 1121}));
    EXPECT_EQ(log.Count("battle message 1100 on a client dropped: no battle running"), 1u);
    // The shorter text would match a drop for any reason. One match means that the record of the
    // wrong size added no second line for the same id.
    EXPECT_EQ(log.Count("battle message 1121 on a client dropped"), 1u);
    EXPECT_EQ(log.Count("battle message 1121 on a client dropped: not from the host"), 1u);

    // The game's end ends the battle: later records are dropped.
    GameMessage ended = Sized(msgid::StateRun, 6);
    ended[4] = 1;  // one byte at offset 0: the game state
    ended[5] = 2;
    FromHost({ended});
    EXPECT_FALSE(client.InBattle());
    FromHost({explodes});
    // Still the three from before: the record sent after the game's end has not been added.
    EXPECT_EQ(gBattle.records.size(), 3u);
}

}  // namespace
