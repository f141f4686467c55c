#pragma once
// What one player may make the host do, and the trace of what the host
// refused. Per player and per second of the host's clock: the records and
// bytes it sent, held to the host's limits (a player past either limit has
// its further records of that second refused, with one line saying so and
// one summing them up when the second is over), and the log lines about
// its records (the first few of a second in full, the rest counted and
// summed up when the second is over), so that no player can fill the
// host's log or make it work without bound. The host's own records
// (sender 0) are neither limited nor summed up.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

class HostGuard {
public:
    // Lines about one player's records written in full each second.
    static constexpr uint32_t kLinesPerSecond = 4;

    struct Limits {
        uint32_t RecordsPerSecond = 0;  // 0: no limit
        uint32_t BytesPerSecond = 0;    // 0: no limit
    };
    void SetLimits(const Limits& limits) { limits_ = limits; }
    const Limits& GetLimits() const { return limits_; }

    // Moves the host's clock on; each second that ends sums up what its
    // players were refused and what was left out of the log.
    void Advance(float seconds);
    // A record of `length` bytes from `sender`: true when it is within the
    // sender's limits (and counted against them); false when it is refused.
    bool Admit(uint32_t sender, uint16_t id, size_t length) {
        if (sender == 0) return true;
        Player& p = Take(sender);
        if ((limits_.RecordsPerSecond && p.Records + 1 > limits_.RecordsPerSecond) ||
            (limits_.BytesPerSecond && p.Bytes + length > limits_.BytesPerSecond))
            return Over(p, id, length);
        ++p.Records;
        p.Bytes += length;
        return true;
    }
    // A record the host refused: "record <id> of player <sender> refused:
    // <reason>", within the sender's lines of the second.
    void Refused(uint32_t sender, uint16_t id, const char* reason);
    // Any other line about a player's record, within the same lines.
    void Line(uint32_t sender, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Counts a line about `sender`'s record as Line does: true when the
    // caller is to write it (within the sender's lines of the second, and a
    // log keeps it), so that a line nobody reads is not even formatted.
    bool TakeLine(uint32_t sender);
    // The player left: what its second held is summed up now.
    void Forget(uint32_t sender);

    // Counts of the current second, for the host's tests and benchmarks.
    uint32_t RecordsThisSecond(uint32_t sender) const;
    uint32_t RefusedThisSecond(uint32_t sender) const;

private:
    struct Player {
        uint32_t Id = 0;
        uint32_t Records = 0;      // admitted this second
        uint64_t Bytes = 0;        // admitted this second
        uint32_t OverRecords = 0;  // refused over the limits this second
        uint64_t OverBytes = 0;
        uint32_t Lines = 0;     // written this second
        uint32_t LeftOut = 0;   // lines not written this second
        uint32_t Refusals = 0;  // records refused this second (any reason)
    };
    Player* Find(uint32_t id) {
        // Ids are unique in the list: the entry found last, when it still
        // holds the id, is the one.
        if (last_ < players_.size() && players_[last_].Id == id) return &players_[last_];
        return Search(id);
    }
    Player* Search(uint32_t id);
    const Player* Find(uint32_t id) const;
    Player& Take(uint32_t id) {
        Player* p = Find(id);
        return p ? *p : Add(id);
    }
    Player& Add(uint32_t id);
    // A record past the sender's limits: counted and refused (false).
    bool Over(Player& p, uint16_t id, size_t length);
    // Writes the summary lines of a player's second and clears its counts.
    void EndSecond(Player& p);

    Limits limits_;
    std::vector<Player> players_;
    // The entry Find found last: a record's admission, refusal and lines
    // ask for the same sender in a row.
    size_t last_ = 0;
    double clock_ = 0;
    long second_ = 0;
};
