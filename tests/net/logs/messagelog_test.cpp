// Message logs: record layout and clock, names that are never reused, and
// the replay reader's stops.
#include "net/logs/messagelog.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using quarn::test::TempDir;

// A global, because the log clock's source is a plain function without an argument to carry state.
double gFakeSeconds = 0;
double FakeClock() { return gFakeSeconds; }

// Puts the fake clock in place for one test and the default source back at its end. It starts at
// 100 rather than 0, so a log that stored the raw clock instead of the time since opening would be
// noticed.
struct FakeClockScope {
    FakeClockScope() {
        gFakeSeconds = 100;
        LogClock::SetSource(&FakeClock);
    }
    ~FakeClockScope() { LogClock::SetSource(nullptr); }
};

// One record as it lies in the file: 8 bytes of time, one of direction (0 sent, 1 received), two
// of length with the low byte first, then the message.
struct Record {
    double time;
    uint8_t direction;
    std::vector<uint8_t> bytes;
};

// Parses a log file's bytes as records (the test's own reading of the
// layout, independent of the replay reader).
std::vector<Record> ParseLog(const std::string& bytes) {
    std::vector<Record> out;
    size_t at = 0;
    // 11 is the header, 8 + 1 + 2 bytes. The loop ends when less than a header is left, and the
    // check after it turns any such rest into a failure.
    while (at + 11 <= bytes.size()) {
        Record r;
        // Copied rather than read through a pointer, because records have any length and a time
        // may start at an unaligned offset such as 14.
        std::memcpy(&r.time, bytes.data() + at, 8);
        r.direction = static_cast<uint8_t>(bytes[at + 8]);
        // The casts keep a byte of 0x80 or more from turning negative where char is signed. Bytes
        // 0x10 and 0x27 give 0x2710, or 10000.
        const size_t n = static_cast<uint8_t>(bytes[at + 9]) | (static_cast<uint8_t>(bytes[at + 10]) << 8);
        EXPECT_LE(at + 11 + n, bytes.size());
        r.bytes.assign(bytes.begin() + static_cast<long>(at + 11), bytes.begin() + static_cast<long>(at + 11 + n));
        out.push_back(r);
        at += 11 + n;
    }
    EXPECT_EQ(at, bytes.size());
    return out;
}

// Builds one record by hand, so that a test can also make damaged ones. With claimedLength the
// header states a length the message does not have; the default, SIZE_MAX, means the true one.
std::string RecordBytes(double time, uint8_t direction, const std::vector<uint8_t>& message,
                        size_t claimedLength = SIZE_MAX) {
    std::string r(11, '\0');
    std::memcpy(r.data(), &time, 8);
    r[8] = static_cast<char>(direction);
    const size_t n = claimedLength == SIZE_MAX ? message.size() : claimedLength;
    r[9] = static_cast<char>(n & 0xFF);
    r[10] = static_cast<char>(n >> 8);
    r.append(message.begin(), message.end());
    return r;
}

// The smallest useful message: a two-byte id, low byte first, and one byte more. With its header
// such a record takes 14 bytes, which is where the offset 14 in the refusals below comes from.
std::vector<uint8_t> Msg(uint16_t id, uint8_t tail) { return {uint8_t(id), uint8_t(id >> 8), tail}; }

TEST(MessageLogTest, RecordsBothDirectionsWithRisingTimesSinceOpening) {
    TempDir dir;
    FakeClockScope clock;
    MessageLog log;
    ASSERT_TRUE(log.OpenForWrite(dir.Path().string()));
    EXPECT_EQ(log.Mode, kLogRecording);
    // The file exists as soon as the log is open and has no header of its own; an empty log is an
    // empty file.
    EXPECT_EQ(TempDir::Read(log.Path), "");
    gFakeSeconds = 100.5;
    const std::vector<uint8_t> sent = Msg(3000, 7), received = {1, 0, 0x55, 9, 9};
    log.Append(msglog::kSent, sent.data(), sent.size());
    gFakeSeconds = 102.25;
    log.Append(msglog::kReceived, received.data(), received.size());

    // Read while the log is still open, so Append must have brought its bytes to the file by the
    // time it returns.
    const std::vector<Record> records = ParseLog(TempDir::Read(log.Path));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].direction, 0);
    EXPECT_EQ(records[0].bytes, sent);
    // Opened at 100 and appended at 100.5. These times are exact in binary, so nothing is lost to
    // rounding.
    EXPECT_DOUBLE_EQ(records[0].time, 0.5);
    EXPECT_EQ(records[1].direction, 1);
    EXPECT_EQ(records[1].bytes, received);
    EXPECT_DOUBLE_EQ(records[1].time, 2.25);

    // Not recording: nothing more is written.
    log.Stop();
    log.Append(msglog::kSent, sent.data(), sent.size());
    EXPECT_EQ(ParseLog(TempDir::Read(log.Path)).size(), 2u);
}

TEST(MessageLogTest, TwoLogsOpenedInOneSecondGetTwoFiles) {
    TempDir dir;
    // One fixed time for all three logs, so the clash of names does not depend on how fast the
    // test runs.
    const std::time_t when = 1765800000;
    MessageLog first, second, third;
    ASSERT_TRUE(first.OpenForWrite(dir.Path().string(), when));
    const std::vector<uint8_t> m = Msg(2010, 1);
    // Written before the second log opens: if that one took the same file and emptied it, the
    // record count at the end would show it.
    first.Append(msglog::kSent, m.data(), m.size());
    ASSERT_TRUE(second.OpenForWrite(dir.Path().string(), when));
    ASSERT_TRUE(third.OpenForWrite(dir.Path().string(), when));

    EXPECT_EQ(fs::path(first.Path).filename().string(), MessageLogName(when, 1));
    EXPECT_EQ(fs::path(second.Path).filename().string(), MessageLogName(when, 2));
    EXPECT_EQ(fs::path(third.Path).filename().string(), MessageLogName(when, 3));
    for (const std::string& p : {first.Path, second.Path, third.Path}) {
        const std::string name = fs::path(p).filename().string();
        // rfind from position 0 can only match at the start, so this asks whether the name begins
        // with the prefix.
        EXPECT_EQ(name.rfind("mpmsg ", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".log") << name;
    }
    // The first log keeps its record.
    EXPECT_EQ(ParseLog(TempDir::Read(first.Path)).size(), 1u);
}

TEST(MessageLogTest, NameHasMonthDayAndTime) {
    std::tm t{};
    // tm counts years from 1900 and months from 0, so this is February 2026; the year does not
    // appear in the name.
    t.tm_year = 126;
    t.tm_mon = 1;
    t.tm_mday = 3;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 6;
    // Lets mktime decide on summer time. It takes local time, as the name does, so the expected
    // text holds in any time zone.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    // The number 1 is not written out; later ones go before the extension.
    EXPECT_EQ(MessageLogName(when, 1), "mpmsg 0203 040506.log");
    EXPECT_EQ(MessageLogName(when, 4), "mpmsg 0203 040506 4.log");
}

TEST(MessageLogTest, UncreatableLogRecordsNothing) {
    TempDir dir;
    MessageLog log;
    EXPECT_FALSE(log.OpenForWrite((dir.Path() / "missing" / "folder").string()));
    EXPECT_FALSE(log.Recording());
    const std::vector<uint8_t> m = Msg(3000, 1);
    log.Append(msglog::kSent, m.data(), m.size());
    // Nothing at all was created, not even the missing parent folder.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(MessageLogReplayTest, StopsWhereTheLogSays) {
    const std::vector<uint8_t> a = Msg(1021, 1), b = Msg(3000, 2), c = Msg(1025, 3), sent = Msg(2010, 4),
                               end = Msg(2050, 0);
    // One byte over the longest message a replay takes, and one exactly at it.
    const std::vector<uint8_t> big(10001, 0x11), largest(10000, 0x22);
    struct Case {
        const char* name;
        std::string bytes;
        ReplayStop stop;
        std::vector<std::vector<uint8_t>> delivered;
        double endTime;
    };
    // An end time other than 0 is expected only where a sent 2050 ends the log; it is that
    // record's time. In the last case the header claims 40 bytes but 3 follow, so the message is
    // not delivered in part.
    const std::vector<Case> cases = {
        {"empty", "", ReplayStop::EndOfFile, {}, 0},
        {"no end marker: every received record",
         RecordBytes(0, 1, a) + RecordBytes(1, 0, sent) + RecordBytes(2, 1, b),
         ReplayStop::EndOfFile,
         {a, b},
         0},
        {"records after a sent 2050 are not replayed",
         RecordBytes(0, 1, a) + RecordBytes(3.5, 0, end) + RecordBytes(4, 1, c),
         ReplayStop::LogEnd,
         {a},
         3.5},
        {"a received 2050 is no end marker", RecordBytes(0, 1, end) + RecordBytes(1, 1, c), ReplayStop::EndOfFile,
         {end, c}, 0},
        {"10000 bytes still replay", RecordBytes(0, 1, largest), ReplayStop::EndOfFile, {largest}, 0},
        {"over 10000 bytes ends the replay", RecordBytes(0, 1, a) + RecordBytes(1, 1, big) + RecordBytes(2, 1, c),
         ReplayStop::TooLong, {a}, 0},
        {"cut inside a header", RecordBytes(0, 1, a) + std::string(5, '\0'), ReplayStop::Truncated, {a}, 0},
        {"cut inside a message", RecordBytes(0, 1, a) + RecordBytes(1, 1, b, 40), ReplayStop::Truncated, {a}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        const fs::path path = dir.Write("log.log", k.bytes);
        std::vector<std::vector<uint8_t>> got;
        // The callback gets the message without its record header, and got keeps a copy of the
        // bytes.
        const ReplayRead r =
            ReadMessageLog(path.string(), [&](const uint8_t* d, size_t n) { got.emplace_back(d, d + n); });
        EXPECT_EQ(r.Stop, k.stop) << ReplayStopText(r.Stop);
        EXPECT_EQ(got, k.delivered);
        // Counts delivered messages, not records: the second case has three records, but one was
        // sent, so 2 is expected.
        EXPECT_EQ(r.Received, k.delivered.size());
        EXPECT_DOUBLE_EQ(r.EndTime, k.endTime);
    }
}

// What a replay takes before it acts on anything: whole records of a
// message log up to the end marker; cut, damaged and foreign files are
// refused with the record's offset.
TEST(MessageLogReplayTest, CheckRefusesCutDamagedAndForeignFiles) {
    // A single byte cannot hold the two-byte id, so one stands for a record without a message.
    const std::vector<uint8_t> a = Msg(1021, 1), end = Msg(2050, 0), big(10001, 0x11), one = {7};
    const double nan = std::nan("");
    // The lengths are given because the pieces contain zeros, at which a plain literal would end.
    // Read as a record, its direction and length bytes are all 0, so a check of the direction
    // alone would let it pass.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) + std::string(13, '\1');
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;  // nullptr: a valid log
    };
    const std::vector<Case> cases = {
        {"empty", "", nullptr},
        {"whole records", RecordBytes(0, 1, a) + RecordBytes(1.5, 0, a), nullptr},
        {"damage after the end marker is never read", RecordBytes(0, 0, end) + "junk", nullptr},
        {"cut inside a header", RecordBytes(0, 1, a) + std::string(5, '\0'), "cut off inside the record at offset 14"},
        {"cut inside a message", RecordBytes(0, 1, a) + RecordBytes(1, 1, a, 40),
         "cut off inside the record at offset 14"},
        {"too long", RecordBytes(0, 1, big), "the record at offset 0 is longer than 10000 bytes"},
        {"no message", RecordBytes(0, 1, one), "the record at offset 0 holds no message"},
        {"direction 2", RecordBytes(0, 2, a), "the record at offset 0 has no direction: not a message log"},
        {"time not a number", RecordBytes(nan, 1, a), "the record at offset 0 has no time: not a message log"},
        {"negative time", RecordBytes(0, 1, a) + RecordBytes(-1, 1, a),
         "the record at offset 14 has no time: not a message log"},
        {"a text file", "This is not a message log, only text.\n", "not a message log"},
        {"a picture", png, "offset 0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        const fs::path path = dir.Write("mpmsg 0101 000000.log", k.bytes);
        // A valid log must leave the caller's text as it was; only a refusal writes the reason.
        std::string why = "untouched";
        const bool ok = CheckMessageLog(path.string(), &why);
        if (!k.why) {
            EXPECT_TRUE(ok) << why;
            EXPECT_EQ(why, "untouched");
        } else {
            EXPECT_FALSE(ok);
            // Looks for a part of the reason, so the words around it may vary.
            EXPECT_NE(why.find(k.why), std::string::npos) << why;
        }
    }
    TempDir dir;
    std::string why;
    EXPECT_FALSE(CheckMessageLog((dir.Path() / "none.log").string(), &why));
    EXPECT_NE(why.find("cannot be opened"), std::string::npos) << why;
}

TEST(MessageLogReplayTest, MissingFileFailsToOpen) {
    TempDir dir;
    bool called = false;
    const ReplayRead r = ReadMessageLog((dir.Path() / "none.log").string(), [&](const uint8_t*, size_t) { called = true; });
    // A missing file has its own stop, so it cannot be mistaken for an empty log, which ends with
    // EndOfFile.
    EXPECT_EQ(r.Stop, ReplayStop::OpenFailed);
    EXPECT_FALSE(called);
}

// Writer and reader together, without the hand-built records: the sent message is stored but not
// delivered, and the received ones keep their order.
TEST(MessageLogReplayTest, RecordedLogReadsBack) {
    TempDir dir;
    MessageLog log;
    ASSERT_TRUE(log.OpenForWrite(dir.Path().string()));
    const std::vector<uint8_t> in1 = Msg(1021, 5), out = Msg(2010, 1), in2 = Msg(3000, 6);
    log.Append(msglog::kReceived, in1.data(), in1.size());
    log.Append(msglog::kSent, out.data(), out.size());
    log.Append(msglog::kReceived, in2.data(), in2.size());
    std::vector<std::vector<uint8_t>> got;
    const ReplayRead r = ReadMessageLog(log.Path, [&](const uint8_t* d, size_t n) { got.emplace_back(d, d + n); });
    EXPECT_EQ(r.Stop, ReplayStop::EndOfFile);
    EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{in1, in2}));
}

}  // namespace
