#pragma once
// A player's request that the host's battle does not carry out: "Request
// <id> dropped: <why>" in the log, or, while a RequestRefusalScope lives
// (the host's request handling, which writes the line with the player and
// within its lines a second), the reason kept in the scope. Always false.
bool RequestDropped(unsigned id, const char* why);
class RequestRefusalScope {
public:
    RequestRefusalScope();
    ~RequestRefusalScope();
    RequestRefusalScope(const RequestRefusalScope&) = delete;
    RequestRefusalScope& operator=(const RequestRefusalScope&) = delete;
    // The first reason given while the scope lived, or null.
    const char* Reason() const { return reason_; }

private:
    friend bool RequestDropped(unsigned, const char*);
    const char* reason_ = nullptr;
    RequestRefusalScope* outer_;
};
