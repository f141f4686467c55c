#pragma once
// Message logs: every session records the game messages it sends and
// receives into a log file, one per connection or game, so that a session
// can be examined and replayed later. Here live the log a session keeps
// (naming, recording, its clock) and the reader a replay walks.
//
// A log is a run of records, little-endian, no header and no terminator:
//   8 bytes  time: LogClock (double, seconds since the log was opened)
//   1 byte   direction: 0 sent, 1 received
//   2 bytes  length n of the message
//   n bytes  the message as sent or received (bundles still scrambled)
// A sent record whose message id is 2050 marks the end of a replay.
//
// Names are "mpmsg %m%d %H%M%S.log" from the local time in the program's
// current folder (or the folder given); when that name is taken (two
// connections within one second) a counter follows the time
// ("mpmsg 1215 120001 2.log"), so a new log never empties an older one.
// A log that cannot be created records nothing (one log line says so).
//
// Main thread (the session's log belongs to its main thread).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ctime>
#include <string>

namespace msglog {
constexpr uint8_t kSent = 0, kReceived = 1;
constexpr size_t kRecordHeader = 11;        // time, direction, length
constexpr size_t kMaxReplayMessage = 10000; // the largest message a replay takes
constexpr uint16_t kLogEndId = 2050;
}  // namespace msglog

// 0 no log, 1 recording, 2 replaying (the session's LogMode).
enum : int32_t { kLogNone = 0, kLogRecording = 1, kLogReplaying = 2 };

// Seconds since the log was opened, read from a monotonic clock. Tests
// put a clock of their own in (null: the steady clock again).
class LogClock {
public:
    using Source = double (*)();  // seconds on any monotonic scale
    static void SetSource(Source source);
    static double SourceNow();

    void Restart();                 // 0 now
    double Now() const;             // seconds since Restart
    void Set(double seconds);       // the clock reads `seconds` now
private:
    double start_ = 0;
};

class MessageLog {
public:
    // Names a new log from the local time `when` (0: now; see the header
    // comment) in `folder` (empty: the current folder), creates it empty,
    // restarts the clock and starts recording (mode 1). False, with mode 1
    // kept but no path (nothing is recorded), when the file cannot be
    // created.
    bool OpenForWrite(const std::string& folder = std::string(), std::time_t when = 0);
    // One record with the clock's time, only while recording with a path;
    // messages longer than 65535 bytes cannot be recorded and are skipped
    // with a log line.
    void Append(uint8_t direction, const uint8_t* data, size_t length);
    // Recording stops; the file stays.
    void Stop() { Mode = kLogNone; }
    bool Recording() const { return Mode == kLogRecording && !Path.empty(); }

    int32_t Mode = kLogNone;  // LogMode
    std::string Path;         // the log's name, empty when none
    LogClock Clock;           // LogClock
};

// The name of a log opened at `when` (local time): counter 1 gives the
// plain name, n > 1 the name with " n" after the time.
std::string MessageLogName(std::time_t when, unsigned counter);

// ---- Replay reading ----------------------------------------------------------

enum class ReplayStop : uint8_t {
    EndOfFile,   // every record read
    LogEnd,      // a sent record of id 2050
    TooLong,     // a record over 10000 bytes: the replay ends there
    Truncated,   // the file ends inside a record
    OpenFailed,  // the file could not be opened
};
const char* ReplayStopText(ReplayStop stop);

struct ReplayRead {
    ReplayStop Stop = ReplayStop::EndOfFile;
    double EndTime = 0;  // the time of the 2050 record
    size_t Received = 0; // received records handed on
};
// Reads the log at `path` (a plain file, not through the virtual disk) in
// file order: each received record's bytes go to `received`; sent records
// are skipped, a sent 2050 ends the reading. A record too long or cut off
// ends it with a log line naming the file and the record's offset.
ReplayRead ReadMessageLog(const std::string& path, const std::function<void(const uint8_t*, size_t)>& received);
// The same from an open stream (positioned at the first record); `name`
// names it in log lines.
ReplayRead ReadMessageLogStream(std::FILE* stream, const std::string& name,
                                const std::function<void(const uint8_t*, size_t)>& received);

// Reads the log at `path` as far as a replay would (to its end or a sent
// 2050) without acting on it: true when every record is whole and a
// message log's record (time a finite number not below 0, direction 0 or
// 1, a message of 2 to 10000 bytes). False with the reason in *why
// ("cannot be opened (...)", "cut off inside the record at offset 22",
// ...): a file cut short, damaged or not a message log at all. An empty
// file is a log without records.
bool CheckMessageLog(const std::string& path, std::string* why);
