// Message logs: naming, recording and the replay reader.
#include "net/logs/messagelog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "basic/core/error.h"
#include "net/wire.h"

// ---- Clock -------------------------------------------------------------------

namespace {
// The steady clock counts from an arbitrary point, so a reading means something only as a
// difference from another. The conversion to double keeps the fraction of a second.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
// One source serves every LogClock. A clock's start_ belongs to the source that was in place at
// its Restart or Set, so after a change of source Now() mixes two scales until one of them is
// called again.
LogClock::Source gClockSource = nullptr;
}  // namespace

void LogClock::SetSource(Source source) { gClockSource = source; }
double LogClock::SourceNow() { return gClockSource ? gClockSource() : SteadySeconds(); }
void LogClock::Restart() { start_ = SourceNow(); }
double LogClock::Now() const { return SourceNow() - start_; }
// Moves the start instead of storing an offset: with the source at 100, Set(30) makes start_ 70,
// so Now() gives 30 and runs on from there.
void LogClock::Set(double seconds) { start_ = SourceNow() - seconds; }

// ---- Naming and recording ----------------------------------------------------

std::string MessageLogName(std::time_t when, unsigned counter) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    // Noon and one second on 15 December gives "1215 120001". The year is not in the stamp, so a
    // name can also be taken by a log from another year.
    std::strftime(stamp, sizeof stamp, "%m%d %H%M%S", &local);
    char name[64];
    if (counter <= 1)
        std::snprintf(name, sizeof name, "mpmsg %s.log", stamp);
    else
        std::snprintf(name, sizeof name, "mpmsg %s %u.log", stamp, counter);
    return name;
}

bool MessageLog::OpenForWrite(const std::string& folder, std::time_t when) {
    // Mode and Path are set before anything can fail: on failure the mode stays at recording, but
    // the empty path keeps Recording() false and Append does nothing.
    Mode = kLogRecording;
    Path.clear();
    Clock.Restart();
    // The time is read once, so every counter tried below goes with the same stamp.
    const std::time_t now = when ? when : std::time(nullptr);
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    // O_EXCL: a name that exists (an older log of the same second) is never
    // opened again; the next counter is tried instead.
    for (unsigned counter = 1; counter < 1000; ++counter) {
        const std::string path = prefix + MessageLogName(now, counter);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // The descriptor served only to claim the name; Append opens the file again by its path.
        if (fd >= 0) {
            ::close(fd);
            // From here Recording() is true, as the file now exists.
            Path = path;
            return true;
        }
        // Only a taken name is worth another counter. Errors such as a missing folder or a denied
        // permission end the search at once.
        if (errno != EEXIST) {
            LogPrint("message log \"%s\" cannot be created (%s): nothing is recorded", path.c_str(),
                     std::strerror(errno));
            return false;
        }
    }
    LogPrint("message log: no free name in \"%s\": nothing is recorded", folder.c_str());
    return false;
}

void MessageLog::Append(uint8_t direction, const uint8_t* data, size_t length) {
    if (!Recording()) return;
    // The length field has 16 bits. This limit is wider than the replay's: a message of 12000
    // bytes is recorded, but a replay ends when it reaches it.
    if (length > 0xFFFF) {
        LogPrint("message log: a message of %zu bytes cannot be recorded", length);
        return;
    }
    std::vector<uint8_t> record(msglog::kRecordHeader + length);
    const double time = Clock.Now();
    // The double's bits are taken through an integer and shifted out lowest byte first, so the
    // file is the same on any byte order. For 1.0, bytes 0 to 5 are 0, byte 6 is F0 and byte 7 is
    // 3F.
    uint64_t bits;
    std::memcpy(&bits, &time, 8);
    for (int i = 0; i < 8; ++i) record[i] = static_cast<uint8_t>(bits >> (8 * i));
    wire::Put8(record.data(), 8, direction);
    wire::Put16(record.data(), 9, static_cast<uint16_t>(length));
    if (length) std::memcpy(record.data() + msglog::kRecordHeader, data, length);
    // Opened for appending and closed again per record, so that the log is
    // complete on disk whatever happens to the program afterwards.
    const int fd = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        LogPrint("message log \"%s\" cannot be opened (%s): recording stops", Path.c_str(), std::strerror(errno));
        // An empty path turns Recording() off, so later calls return at their first line and the
        // failure is logged once. It is cleared after the log line, which still needs it.
        Path.clear();
        return;
    }
    size_t done = 0;
    // write may take fewer bytes than asked for, so the rest is offered again from where it
    // stopped.
    while (done < record.size()) {
        const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            LogPrint("message log \"%s\" cannot be written (%s): recording stops", Path.c_str(),
                     std::strerror(errno));
            // Part of the record may already be in the file; a replay then ends there as
            // Truncated.
            Path.clear();
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// ---- Replay reading ----------------------------------------------------------

namespace {

// A record's head: the time as a little-endian double, the direction byte and
// the message's length.
struct RecordHead {
    double time;
    uint8_t direction;
    size_t length;
};

// Reverses the layout Append writes; `head` must hold all 11 bytes of kRecordHeader.
RecordHead DecodeRecordHead(const uint8_t* head) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t{head[i]} << (8 * i);
    RecordHead h;
    std::memcpy(&h.time, &bits, 8);
    h.direction = wire::Get8(head, 8);
    h.length = wire::Get16(head, 9);
    return h;
}

}  // namespace

const char* ReplayStopText(ReplayStop stop) {
    switch (stop) {
        case ReplayStop::EndOfFile: return "end of file";
        case ReplayStop::LogEnd: return "end marker";
        case ReplayStop::TooLong: return "record longer than 10000 bytes";
        case ReplayStop::Truncated: return "record cut off";
        case ReplayStop::OpenFailed: return "cannot be opened";
    }
    return "?";
}

ReplayRead ReadMessageLog(const std::string& path, const std::function<void(const uint8_t*, size_t)>& received) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ReplayRead result;
        result.Stop = ReplayStop::OpenFailed;
        return result;
    }
    const ReplayRead result = ReadMessageLogStream(f, path, received);
    std::fclose(f);
    return result;
}

ReplayRead ReadMessageLogStream(std::FILE* f, const std::string& name,
                                const std::function<void(const uint8_t*, size_t)>& received) {
    ReplayRead result;
    // One message at a time, never more than the replay's room.
    std::vector<uint8_t> message(msglog::kMaxReplayMessage);
    long offset = 0;
    for (;;) {
        uint8_t head[msglog::kRecordHeader];
        const size_t got = std::fread(head, 1, sizeof head, f);
        // Nothing left at a record's start is the regular end, and Stop keeps its initial
        // EndOfFile.
        if (got == 0) break;
        if (got < sizeof head) {
            result.Stop = ReplayStop::Truncated;
            break;
        }
        const auto [time, direction, length] = DecodeRecordHead(head);
        // Tested before the read, because the field can say up to 65535 while the buffer holds
        // 10000.
        if (length > msglog::kMaxReplayMessage) {
            result.Stop = ReplayStop::TooLong;
            break;
        }
        if (std::fread(message.data(), 1, length, f) != length) {
            result.Stop = ReplayStop::Truncated;
            break;
        }
        if (direction != msglog::kSent) {
            // The bytes are valid only during the call, since the next record overwrites the same
            // buffer. Any direction other than kSent arrives here, while CheckMessageLog accepts
            // only 0 and 1.
            received(message.data(), length);
            ++result.Received;
        } else if (length >= 2 && wire::Get16(message.data(), 0) == msglog::kLogEndId) {
            result.EndTime = time;
            result.Stop = ReplayStop::LogEnd;
            break;
        }
        // Advanced only past a whole record, so a failure reports where the bad record starts:
        // after one record with an 11-byte message that is 22.
        offset += static_cast<long>(sizeof head + length);
    }
    if (result.Stop == ReplayStop::TooLong || result.Stop == ReplayStop::Truncated)
        LogPrint("message log \"%s\": replay ends at offset %ld: %s", name.c_str(), offset,
                 ReplayStopText(result.Stop));
    return result;
}

bool CheckMessageLog(const std::string& path, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(std::string("cannot be opened (") + std::strerror(errno) + ")");
    std::vector<uint8_t> message(msglog::kMaxReplayMessage);
    long offset = 0;
    char at[96];
    std::string reason;
    for (;;) {
        uint8_t head[msglog::kRecordHeader];
        const size_t got = std::fread(head, 1, sizeof head, f);
        if (got == 0) break;
        // Prepared before the checks, so that each reason below can name the record it is about.
        std::snprintf(at, sizeof at, "the record at offset %ld", offset);
        if (got < sizeof head) {
            reason = std::string("cut off inside ") + at;
            break;
        }
        const auto [time, direction, length] = DecodeRecordHead(head);
        // The finite test is needed beside the comparison, because a NaN is not below 0 and would
        // pass it.
        if (!std::isfinite(time) || time < 0) {
            reason = std::string(at) + " has no time: not a message log";
            break;
        }
        if (direction != msglog::kSent && direction != msglog::kReceived) {
            reason = std::string(at) + " has no direction: not a message log";
            break;
        }
        // Stricter than the replay reader, which also hands on messages too short to hold an id.
        if (length < 2) {
            reason = std::string(at) + " holds no message";
            break;
        }
        if (length > msglog::kMaxReplayMessage) {
            reason = std::string(at) + " is longer than 10000 bytes";
            break;
        }
        if (std::fread(message.data(), 1, length, f) != length) {
            reason = std::string("cut off inside ") + at;
            break;
        }
        // A replay reads no further than the end marker.
        if (direction == msglog::kSent && wire::Get16(message.data(), 0) == msglog::kLogEndId) break;
        offset += static_cast<long>(sizeof head + length);
    }
    // The checks leave the loop by break and not by return, so that the file is closed on each of
    // these paths; an empty reason then means success.
    std::fclose(f);
    if (!reason.empty()) return fail(reason);
    return true;
}
