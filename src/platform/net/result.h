#pragma once
// The transport's result codes: one table of numbers for every call, every
// handler answer and every refusal a host gives a joining client. Success
// codes are zero or positive, failures negative. The numbers are ours and
// stable: a refusal code travels to the client as a 32-bit value, and the
// relay's rewriting tests the same codes.
// Any thread (constant data).

#include <cstdint>

enum class NetResult : int32_t {
    Ok = 0,
    Pending = 1,  // a handler keeps a receive buffer; an operation goes on in the background

    Generic = -1,
    Aborted = -2,                 // a handler refused a connecting player
    AlreadyClosing = -3,
    HostRejectedConnection = -4,  // the host's handler refused the join
    InvalidApplication = -5,
    InvalidInstance = -6,
    InvalidInterface = -7,
    InvalidPassword = -8,
    InvalidVersion = -9,
    NotHost = -10,
    SessionFull = -11,
    InvalidPlayer = -12,
    BufferTooSmall = -13,
    InvalidParam = -14,
    InvalidHandle = -15,
    Uninitialized = -16,
    AlreadyInitialized = -17,
    NoConnection = -18,       // no session to send to, or the host could not be reached
    ConnectionLost = -19,     // the other end stopped answering
    SessionTerminated = -20,  // the host ended the session
    Timeout = -21,
    UserCancel = -22,
    InvalidAddress = -23,
    DoesNotExist = -24,  // an address component that is not there
    NotAllowed = -25,    // a call from a handler that may not make it
    NoResponse = -26,
};

struct NetResultInfo {
    NetResult code;
    const char* name;  // "InvalidPassword"
    bool refusal;      // a refusal that ends a joining peer's relay
};

// The name of a code ("Unknown" for a number outside the table).
const char* NetResultName(NetResult code);
// Whether the code is one of the refusals a relay watches for: Generic,
// AlreadyClosing, HostRejectedConnection, InvalidApplication,
// InvalidInstance, InvalidInterface, InvalidPassword, InvalidVersion and
// NotHost.
bool IsNetRefusal(NetResult code);
inline bool NetSucceeded(NetResult code) { return static_cast<int32_t>(code) >= 0; }
