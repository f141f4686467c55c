// What no player can make the host do: every request value outside its
// range is refused with a line naming the player, the record and why; a
// chat line longer than its room is refused and not forwarded; a player
// flooding the host has all but its second's allowance refused, with a few
// summary lines, while the other players' requests go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>

#include "sessionfixture.h"

namespace {

using namespace sessiontest;

// Plays a running session of two players, Ann and Bob, against the host and judges it by three
// traces: the log, the calls that reach the scene and the records that were sent. Records go in
// through Receive, or are queued with PushCopy and handled by the next Tick, and FlushBundles has
// to come before the sent records are read. The guard keeps its counts per player and per second.
// Guard.Advance or a long enough Tick ends that second, so a step that needs a fresh allowance of
// records or log lines ends one first.
constexpr uint32_t kAnn = 10, kBob = 11;

class HostGuardTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The state is set directly instead of through StartGame, so no settings broadcast or ship
        // announcement is waiting when a test checks that nothing was sent.
        host.Block.GameState = 1;
        host.Block.JumpInTime = MPGameSettings::kNoJumpInTime;
        DefineTeam(1).ShipTypeCount = 1;
        DefineTeam(2);
        AddPlayer(0, kAnn, "Ann", 1);
        AddPlayer(1, kBob, "Bob", 2);
        host.ConsoleSharing = true;
        // The two limits bind for different records: 65536 / 16 = 4096 moves would fit the bytes,
        // so the 500 records stop them first, while long chat lines run out of bytes before they
        // reach 500.
        host.Guard.SetLimits({500, 65536});
    }
    // Lines of the log that name the player.
    static size_t LinesNaming(const std::string& log, uint32_t player) {
        std::istringstream in(log);
        std::string line;
        size_t n = 0;
        // The character after the number keeps player 10 from matching player 101. Refusals read
        // "player 10 refused" and summaries "player 10: ", so both endings are looked for, and a
        // line holding both still counts once.
        const std::string a = "player " + std::to_string(player) + " ",
                          b = "player " + std::to_string(player) + ":";
        while (std::getline(in, line))
            n += line.find(a) != std::string::npos || line.find(b) != std::string::npos;
        return n;
    }
    // The chat lines (3000) that went out to anybody.
    size_t ChatLinesSent() const {
        // Recipient 0 stands for everybody, so a broadcast line counts once and not once per
        // player. Only records already flushed to the transport are seen.
        size_t n = 0;
        for (uint32_t to : {0u, kAnn, kBob})
            for (const GameMessage& m : host.MessagesTo(to)) n += wire::Get16(m.data(), 0) == msgid::ChatLine;
        return n;
    }
};

// A message of `length` bytes with the id and the given bytes set.
struct Patch {
    // Offset from the start of the message, the id included, so the payload begins at 2.
    size_t at;
    std::vector<uint8_t> bytes;
};
// Bytes no patch names stay 0, and a later patch overwrites an earlier one. Nothing checks the
// bounds: length must be at least 2 and each patch must end within it. For example {6, U32(kBob)}
// puts 0B 00 00 00 at bytes 6 to 9.
GameMessage Make(uint16_t id, size_t length, std::initializer_list<Patch> patches) {
    GameMessage m(length, 0);
    wire::Put16(m.data(), 0, id);
    for (const Patch& p : patches) std::memcpy(m.data() + p.at, p.bytes.data(), p.bytes.size());
    return m;
}
// Low byte first, as the records carry it: 500 becomes F4 01.
std::vector<uint8_t> U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
std::vector<uint8_t> U32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
// Copies the float's bits unchanged, so NaN and infinity reach the host as they are.
std::vector<uint8_t> F32(float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

TEST_F(HostGuardTest, EveryRequestIdRefusesAValueOutsideItsRangeWithALine) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        uint16_t id;
        GameMessage good, bad;
        const char* why;
    };
    // Good and bad records have the same length and mostly sit at the edge of the range, such as
    // weapon mode 7 against 8 or race 64 against 65. Records that carry their sender name Ann, at
    // an offset that differs by id (2 in 2010, 4 in 2016, 7 in 2015), since naming another player
    // is a refusal of its own. An empty good record marks an id that has no acceptable form from a
    // player.
    const std::vector<Case> cases = {
        {2002, Make(2002, 11, {{2, U32(kAnn)}, {6, U32(kBob)}, {10, {1}}}),
         Make(2002, 11, {{2, U32(kAnn)}, {6, U32(kBob)}, {10, {2}}}), "mute flag other than 0 or 1"},
        {2004, Make(2004, 7, {{2, U32(kAnn)}, {6, {1}}}), Make(2004, 7, {{2, U32(kAnn)}, {6, {9}}}),
         "key state other than 0 or 1"},
        {2010, Make(2010, 7, {{2, U32(kAnn)}, {6, {2}}}), Make(2010, 7, {{2, U32(kAnn)}, {6, {4}}}),
         "team outside 1..3"},
        {2011, Make(2011, 12, {{2, U32(kAnn)}, {6, U16(0)}, {8, U32(kAnn)}}),
         Make(2011, 12, {{2, U32(kAnn)}, {6, U16(10)}, {8, U32(kAnn)}}),
         "ship row outside the team's ship types"},
        {2012, Make(2012, 12, {{2, U32(kAnn)}, {6, U16(100)}, {8, U32(kAnn)}}),
         Make(2012, 12, {{2, U32(kAnn)}, {8, U32(kAnn)}}), "no ship named"},
        {2015, Make(2015, 11, {{2, U16(100)}, {4, U16(40)}, {7, U32(kAnn)}}),
         Make(2015, 11, {{2, U16(100)}, {4, U16(500)}, {7, U32(kAnn)}}),
         "device type outside the device types"},
        {2016, Make(2016, 8, {{2, U16(101)}, {4, U32(kAnn)}}), Make(2016, 8, {{4, U32(kAnn)}}),
         "no device named"},
        {2030, Make(2030, 7, {{2, U32(kAnn)}, {6, {1}}}), Make(2030, 7, {{2, U32(kAnn)}, {6, {2}}}),
         "console flag other than 0 or 1"},
        {2060, Make(2060, 37, {{2, {0}}, {3, {3}}, {4, {2}}}),
         Make(2060, 37, {{2, {12}}, {3, {3}}, {4, {2}}}), "player index outside the records"},
        {3000, msgbuild::ChatLine(kAnn, 0xFF, "hi"), msgbuild::ChatLine(kAnn, 4, "hi"),
         "team outside 0..3 and everybody"},
        {3002, Make(3002, 86, {{2, U16(5)}, {55, F32(1)}}), Make(3002, 86, {{2, U16(5)}, {59, F32(nan)}}),
         "position or colour not a number"},
        {3003, Make(3003, 4, {{2, U16(77)}}), Make(3003, 4, {}), "no ship named"},
        {3008, Make(3008, 6, {{2, U16(5)}, {4, {4}}, {5, {1}}}),
         Make(3008, 6, {{2, U16(5)}, {4, {5}}, {5, {1}}}), "device category outside 1..4"},
        {3010, Make(3010, 6, {{2, U16(5)}, {4, {1}}, {5, {2}}}),
         Make(3010, 6, {{2, U16(5)}, {4, {1}}, {5, {3}}}), "energy mode outside 0..2"},
        {3020, Make(3020, 8, {{2, U16(5)}, {4, F32(0.5f)}}), Make(3020, 8, {{2, U16(5)}, {4, F32(-1)}}),
         "speed factor negative or not a number"},
        {3030, Make(3030, 8, {{2, U16(5)}, {4, U16(6)}, {6, {5}}, {7, {2}}}),
         Make(3030, 8, {{2, U16(5)}, {4, U16(6)}, {6, {6}}, {7, {2}}}), "distance outside 1..5"},
        {3040, Make(3040, 16, {{2, U16(5)}, {4, F32(6863)}}), Make(3040, 16, {{2, U16(5)}, {12, F32(inf)}}),
         "position not a number"},
        {3055, GameMessage{}, Make(3055, 6, {{2, U16(5)}}), "the host's record only"},
        {3060, Make(3060, 5, {{2, U16(5)}, {4, {1}}}), Make(3060, 5, {{2, U16(5)}, {4, {2}}}),
         "device state other than 0 or 1"},
        {3062, GameMessage{}, Make(3062, 5, {{2, U16(5)}}), "the host's record only"},
        {3070, Make(3070, 6, {{2, U16(5)}, {4, {64}}, {5, {1}}}),
         Make(3070, 6, {{2, U16(5)}, {4, {65}}, {5, {1}}}), "race outside 0..64"},
        {3080, Make(3080, 5, {{2, U16(5)}, {4, {3}}}), Make(3080, 5, {{2, U16(5)}, {4, {0}}}),
         "repair priority outside 1..3"},
        {3100, Make(3100, 7, {{2, U16(5)}, {4, {7}}}), Make(3100, 7, {{2, U16(5)}, {4, {8}}}),
         "weapon mode outside 0..7"},
        {3110, Make(3110, 39, {{2, U16(5)}, {37, {0}}, {38, {3}}}), Make(3110, 39, {{2, U16(5)}, {37, {12}}}),
         "group's player outside the records"},
        {3111, Make(3111, 6, {{2, U16(5)}, {4, U16(2)}}), Make(3111, 6, {{2, U16(5)}, {4, U16(0xFFFF)}}),
         "order behaviour outside 0..2"},
        {3120, Make(3120, 6, {{2, U16(5)}, {4, {1}}, {5, {1}}}),
         Make(3120, 6, {{2, U16(5)}, {4, {2}}, {5, {1}}}), "fire flag outside 0..1"},
    };
    // Every id a player may send is in the table, but those whose payload
    // is only the sender, units or a text (the units are the battle's to
    // check, the text its room's).
    const std::set<uint16_t> noValues = {2018, 2020, 3050, 3056, 3090};
    // Ties the cases to the message table: an id newly opened to players fails here until it gets
    // a row above or a place in noValues.
    std::set<uint16_t> covered;
    for (const Case& c : cases) covered.insert(c.id);
    for (const MsgInfo& info : MessageTable())
        if (info.sender == MsgSender::Client || info.sender == MsgSender::Either)
            EXPECT_TRUE(covered.count(info.id) || noValues.count(info.id)) << info.id << " has no row";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The bad record has to pass the check of id, length and sending side, or the refusal
        // below would not prove that the value was looked at.
        ASSERT_EQ(CheckMessage(c.bad.data(), c.bad.size(), MsgSide::Client), MsgCheck::Ok)
            << "the length holds";
        // A null result means no objection. The good record is only checked and never handed to
        // the host, so it needs no matching ship or device in the scene.
        if (!c.good.empty()) EXPECT_EQ(CheckRequestValues(c.good.data(), c.good.size()), nullptr);
        LogCapture log;
        // Taken before the record arrives, to show below that the refused request left the player
        // records byte for byte as they were.
        const MPGameSettings before = host.Block;
        world.Scene.Calls.clear();
        host.Sends.clear();
        Receive(c.bad, kAnn);
        host.FlushBundles();
        const std::string line =
            "record " + std::to_string(c.id) + " of player " + std::to_string(kAnn) + " refused: " + c.why;
        EXPECT_EQ(log.Count(line), 1u) << log.Text();
        EXPECT_EQ(LinesNaming(log.Text(), kAnn), 1u) << log.Text();
        EXPECT_TRUE(world.Scene.Calls.empty()) << world.Scene.Calls.front();
        EXPECT_TRUE(host.Sends.empty()) << "nothing answered or forwarded";
        EXPECT_EQ(std::memcmp(&before.Players, &host.Block.Players, sizeof before.Players), 0);
        // Without this the guard's four refusal lines per second would be used up, and the fifth
        // case would find no line of its own.
        host.Guard.Advance(1.0f);  // each case in a second of its own
    }
}

TEST_F(HostGuardTest, AChatLineLongerThanItsRoomIsRefusedAndNotForwarded) {
    LogCapture log;
    // 128 characters fill the room and go to everybody.
    Receive(msgbuild::ChatLine(kAnn, 0xFF, std::string(128, 'a').c_str()), kAnn);
    host.FlushBundles();
    EXPECT_EQ(ChatLinesSent(), 1u);
    ASSERT_EQ(world.ChatLines.size(), 1u);
    host.Sends.clear();
    // The two records take 60008 and 186 bytes, 60194 together, which with the first line stays
    // under the 65536 bytes of a second. They are therefore refused for their text and not for the
    // limits.
    for (size_t length : {size_t{60000}, size_t{128 + 50}}) {
        SCOPED_TRACE(length);
        // Layout: id at 0, sender at 2, team at 6, text from 7 and a closing 0, which makes 8
        // bytes more than the text.
        GameMessage chat(length + 8, 'x');
        wire::Put16(chat.data(), 0, msgid::ChatLine);
        wire::Put32(chat.data(), 2, kAnn);
        chat[6] = 0xFF;
        chat.back() = 0;
        // The capture spans both lengths, so the count without the size grows from 0 to 1 to 2.
        // Comparing with it shows that each record adds exactly one line.
        const size_t before = log.Count("record 3000 of player 10 refused: text longer than its room");
        Receive(chat, kAnn);
        host.FlushBundles();
        EXPECT_EQ(ChatLinesSent(), 0u);
        EXPECT_EQ(world.ChatLines.size(), 1u) << "not in the history either";
        EXPECT_EQ(log.Count("record 3000 of player 10 refused: text longer than its room (" +
                            std::to_string(length + 8) + " bytes)"),
                  1u)
            << log.Text();
        EXPECT_EQ(log.Count("record 3000 of player 10 refused: text longer than its room"), before + 1);
    }
}

TEST_F(HostGuardTest, AFloodIsHeldToTheLimitsWithAFewSummaryLinesWhileOthersPlayOn) {
    FakeShip& mine = world.Scene.AddOwned(true, 0, 1, 5);
    world.Scene.AddOwned(true, 1, 2, 6);
    const HostGuard::Limits limits = host.Guard.GetLimits();
    struct Flood {
        const char* what;
        GameMessage record;
    };
    const Flood floods[] = {
        {"moves", Make(3040, 16, {{2, U16(mine.UnitId)}, {4, F32(100)}})},
        {"chat lines", msgbuild::ChatLine(kAnn, 0xFF, std::string(127, 'c').c_str())},
    };
    for (const Flood& f : floods) {
        SCOPED_TRACE(f.what);
        LogCapture log;
        world.Scene.Applied = 0;
        host.Sends.clear();
        world.ChatLines.clear();
        // 10,000 records of one second from Ann, then one request of Bob's.
        for (int i = 0; i < 10000; ++i) ASSERT_TRUE(host.PushCopy(f.record.data(), f.record.size(), kAnn));
        const GameMessage bobs = Make(3040, 16, {{2, U16(6)}});
        host.PushCopy(bobs.data(), bobs.size(), kBob);
        // Far shorter than a second, so the guard's counts are still those of the flood when they
        // are read below.
        host.Tick(0.01f);
        host.FlushBundles();
        // Moves: min(500, 65536 / 16 = 4096) = 500, leaving 9500 refused. A chat line with 127
        // characters takes at least 134 bytes, so at most 489 fit and the byte limit decides.
        const size_t allowed =
            std::min<size_t>(limits.RecordsPerSecond, limits.BytesPerSecond / f.record.size());
        // One sum serves both floods: moves show up as applied requests, chat lines as sent
        // records, and Bob's move adds one applied request in either case.
        const size_t carried = world.Scene.Applied + ChatLinesSent();
        EXPECT_EQ(carried, allowed + 1) << "Ann's allowance and Bob's move";
        EXPECT_EQ(world.Scene.Calls.back(), "unit request 3040 slot 1") << "Bob's game goes on";
        EXPECT_LE(ChatLinesSent(), allowed) << "nothing forwarded past the limit";
        EXPECT_EQ(host.Guard.RefusedThisSecond(kAnn), 10000 - allowed);
        // The second ends: its summary, then Ann's records are taken again.
        host.Tick(1.0f);
        EXPECT_EQ(log.Count("player 10 is over its limits"), 1u) << log.Text();
        EXPECT_EQ(log.Count("player 10: " + std::to_string(10000 - allowed) + " records"), 1u) << log.Text();
        EXPECT_LE(LinesNaming(log.Text(), kAnn), 8u) << log.Text();
        host.PushCopy(f.record.data(), f.record.size(), kAnn);
        host.Tick(0.01f);
        EXPECT_EQ(host.Guard.RecordsThisSecond(kAnn), 1u);
        // Ends the second that holds Ann's single record. Otherwise it would count against the
        // next flood, and one record fewer than computed would get through.
        host.Tick(1.0f);
    }
}

// Refusals of every kind leave a line; many in a second leave a few lines
// and a summary.
TEST_F(HostGuardTest, RefusalsOfEveryKindLeaveALineAndManyASummary) {
    LogCapture log;
    const struct {
        GameMessage message;
        const char* line;
    } cases[] = {
        {GameMessage{0x07}, "record 0 of player 10 refused: shorter than a message id (1 bytes)"},
        {Make(2010, 9, {{2, U32(kAnn)}, {6, {1}}}), "record 2010 of player 10 refused: length differs"},
        {Make(4242, 6, {}), "record 4242 of player 10 refused: unknown message id"},
        {Make(1021, 8, {}), "record 1021 of player 10 refused: the sender's side may not send it"},
        {Make(2010, 7, {{2, U32(kBob)}, {6, {1}}}), "record 2010 of player 10 refused: names another player"},
        {Make(1, 6, {}), "record 1 of player 10 refused: a bundle from a player"},
    };
    // The one-byte message is logged as record 0 because it is too short to hold an id. Each case
    // gets its own second, since six refusals in one would exceed the four lines.
    for (const auto& c : cases) {
        Receive(c.message, kAnn);
        EXPECT_EQ(log.Count(c.line), 1u) << c.line << "\n" << log.Text();
        host.Guard.Advance(1.0f);
    }
    // A sender without a player record is still logged under the id it came with.
    Receive(Make(3040, 16, {{2, U16(5)}}), 99);
    EXPECT_EQ(log.Count("record 3040 of player 99 refused: the sender has no player record"), 1u)
        << log.Text();
    // A hundred refusals in one second: four lines, then one summary.
    const size_t before = LinesNaming(log.Text(), kAnn);
    for (int i = 0; i < 100; ++i) Receive(Make(4242, 6, {}), kAnn);
    host.Guard.Advance(1.0f);
    // Four lines plus the summary make 5. The 96 in the summary is 100 - 4 written out, so a
    // change of kLinesPerSecond needs that text changed too.
    EXPECT_EQ(LinesNaming(log.Text(), kAnn) - before, HostGuard::kLinesPerSecond + 1) << log.Text();
    EXPECT_EQ(log.Count("player 10: 96 more lines of the last second left out (100 records refused)"), 1u)
        << log.Text();
}

}  // namespace
