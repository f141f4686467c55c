#pragma once
// A fake internet gateway for the UPnP tests: a small HTTP server on
// 127.0.0.1 serving a device description and answering the port-mapping
// calls, recording what it was asked.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeGateway {
public:
    struct Call {
        std::string action;
        std::map<std::string, std::string> args;
    };
    FakeGateway();
    ~FakeGateway();
    std::string RootUrl() const;
    std::vector<Call> Calls() const;
    int CountOf(const std::string& action) const;
    // Mappings alive now, by external port.
    std::map<std::string, Call> Mappings() const;

private:
    void Run();
    std::string Answer(const std::string& request);

    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> running_{true};
    std::thread thread_;
    mutable std::mutex mu_;
    std::vector<Call> calls_;
    std::map<std::string, Call> mappings_;
};
