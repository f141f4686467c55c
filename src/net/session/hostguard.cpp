/*
 * Keeps one entry of counts for each player heard from in the current second and turns what was
 * refused or left unlogged into summary lines. An entry is made at the first record or line and
 * lives until Advance reaches another whole second or Forget drops it; both go through EndSecond
 * first. The entries sit in a vector, so a reference to one must not be kept across a call that
 * adds or removes entries.
 */
#include "net/session/hostguard.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "basic/core/error.h"

HostGuard::Player* HostGuard::Search(uint32_t id) {
    for (size_t i = 0; i < players_.size(); ++i)
        if (players_[i].Id == id) {
            last_ = i;
            return &players_[i];
        }
    return nullptr;
}

const HostGuard::Player* HostGuard::Find(uint32_t id) const {
    for (const Player& p : players_)
        if (p.Id == id) return &p;
    return nullptr;
}

HostGuard::Player& HostGuard::Add(uint32_t id) {
    // The caller has already looked for the id in vain, which is what keeps ids unique.
    last_ = players_.size();
    players_.push_back(Player{});
    players_.back().Id = id;
    return players_.back();
}

void HostGuard::EndSecond(Player& p) {
    if (p.OverRecords)
        LogPrint(
            "multiplayer host: player %u: %u records (%llu bytes) refused in the last second, over its "
            "limits",
            p.Id, p.OverRecords, static_cast<unsigned long long>(p.OverBytes));
    if (p.LeftOut)
        LogPrint(
            "multiplayer host: player %u: %u more lines of the last second left out (%u records refused)",
            p.Id, p.LeftOut, p.Refusals);
    // The fresh Player wipes the id as well, so it is carried over.
    const uint32_t id = p.Id;
    p = Player{};
    p.Id = id;
}

void HostGuard::Advance(float seconds) {
    // Written as a negation so that NaN is turned away too.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    clock_ += seconds;
    const long now = static_cast<long>(std::floor(clock_));
    // From 1.9 a step of 0.2 reaches 2.1 and ends second 1; a longer step to 5.2 also sums up just
    // once.
    if (now == second_) return;
    second_ = now;
    for (Player& p : players_) EndSecond(p);
    // Players with nothing in the new second are not kept.
    players_.clear();
}

bool HostGuard::Over(Player& p, uint16_t id, size_t length) {
    // One line when the player goes over; the rest is summed up when the
    // second ends.
    if (p.OverRecords == 0)
        LogPrint(
            "multiplayer host: player %u is over its limits (%u records, %u bytes a second) at record %u: "
            "its records are refused for the rest of the second",
            p.Id, limits_.RecordsPerSecond, limits_.BytesPerSecond, unsigned{id});
    ++p.OverRecords;
    p.OverBytes += length;
    return false;
}

void HostGuard::Refused(uint32_t sender, uint16_t id, const char* reason) {
    if (sender != 0) ++Take(sender).Refusals;
    Line(sender, "multiplayer host: record %u of player %u refused: %s", unsigned{id}, sender,
         reason ? reason : "?");
}

bool HostGuard::TakeLine(uint32_t sender) {
    if (sender != 0) {
        Player& p = Take(sender);
        if (p.Lines >= kLinesPerSecond) {
            ++p.LeftOut;
            return false;
        }
        ++p.Lines;
    }
    // A line nobody keeps is not built.
    const char* path = LogGetPath();
    return LogEnabled() && path && path[0];
}

void HostGuard::Line(uint32_t sender, const char* format, ...) {
    if (!TakeLine(sender)) return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters and the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogPrint("%s", text);
}

void HostGuard::Forget(uint32_t sender) {
    auto it =
        std::find_if(players_.begin(), players_.end(), [sender](const Player& p) { return p.Id == sender; });
    if (it == players_.end()) return;
    EndSecond(*it);
    // Later entries move down, so last_ may now point at another player; Find compares the id
    // before using it.
    players_.erase(it);
}

uint32_t HostGuard::RecordsThisSecond(uint32_t sender) const {
    const Player* p = Find(sender);
    return p ? p->Records : 0;
}

uint32_t HostGuard::RefusedThisSecond(uint32_t sender) const {
    const Player* p = Find(sender);
    return p ? p->OverRecords + p->Refusals : 0;
}
