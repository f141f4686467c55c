/*
 * Looks up a result code in one constant table that gives its printable name and whether it counts
 * as a refusal. Both public functions share the same search, and nothing here changes at run time.
 */
#include "platform/net/result.h"

#include <iterator>

namespace {

// Rows are found by their code, not by position, so their order carries no meaning.
constexpr NetResultInfo kResults[] = {
    {NetResult::Ok, "Ok", false},
    {NetResult::Pending, "Pending", false},
    {NetResult::Generic, "Generic", true},
    {NetResult::Aborted, "Aborted", false},
    {NetResult::AlreadyClosing, "AlreadyClosing", true},
    {NetResult::HostRejectedConnection, "HostRejectedConnection", true},
    {NetResult::InvalidApplication, "InvalidApplication", true},
    {NetResult::InvalidInstance, "InvalidInstance", true},
    {NetResult::InvalidInterface, "InvalidInterface", true},
    {NetResult::InvalidPassword, "InvalidPassword", true},
    {NetResult::InvalidVersion, "InvalidVersion", true},
    {NetResult::NotHost, "NotHost", true},
    {NetResult::SessionFull, "SessionFull", false},
    {NetResult::InvalidPlayer, "InvalidPlayer", false},
    {NetResult::BufferTooSmall, "BufferTooSmall", false},
    {NetResult::InvalidParam, "InvalidParam", false},
    {NetResult::InvalidHandle, "InvalidHandle", false},
    {NetResult::Uninitialized, "Uninitialized", false},
    {NetResult::AlreadyInitialized, "AlreadyInitialized", false},
    {NetResult::NoConnection, "NoConnection", false},
    {NetResult::ConnectionLost, "ConnectionLost", false},
    {NetResult::SessionTerminated, "SessionTerminated", false},
    {NetResult::Timeout, "Timeout", false},
    {NetResult::UserCancel, "UserCancel", false},
    {NetResult::InvalidAddress, "InvalidAddress", false},
    {NetResult::DoesNotExist, "DoesNotExist", false},
    {NetResult::NotAllowed, "NotAllowed", false},
    {NetResult::NoResponse, "NoResponse", false},
};
// 28 is the two success codes plus the failures -1 to -26; a new code needs both its row and a
// higher count here.
static_assert(std::size(kResults) == 28, "every code has its row");

const NetResultInfo* Find(NetResult code) {
    for (const NetResultInfo& r : kResults)
        if (r.code == code) return &r;
    // A code may have been read as a plain number: -27 has no row, so its name is "Unknown" and it
    // is no refusal.
    return nullptr;
}

}  // namespace

const char* NetResultName(NetResult code) {
    const NetResultInfo* r = Find(code);
    return r ? r->name : "Unknown";
}

// SessionFull gives false here although a host also sends it to turn a client away.
bool IsNetRefusal(NetResult code) {
    const NetResultInfo* r = Find(code);
    return r && r->refusal;
}
