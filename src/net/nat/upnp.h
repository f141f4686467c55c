#pragma once
// A UDP port mapping on the router by UPnP (miniupnpc), with a finite lease
// renewed on a thread of its own while the mapping is wanted and deleted
// when it is not, so that no hole stays open after the game.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class UpnpMapper {
public:
    // `rootUrl`: a gateway's description to use instead of discovering one.
    UpnpMapper(std::string rootUrl, uint32_t leaseSeconds)
        : rootUrl_(std::move(rootUrl)), lease_(leaseSeconds ? leaseSeconds : 3600) {}
    ~UpnpMapper() { Close(); }
    UpnpMapper(const UpnpMapper&) = delete;
    UpnpMapper& operator=(const UpnpMapper&) = delete;

    // Finds a connected gateway, maps `port` (external and internal) for
    // UDP to this machine's address as the gateway sees it, reads the
    // mapping back and starts renewing it. False when any step fails.
    bool Map(uint16_t port);
    // Stops renewing and deletes the mapping.
    void Close();
    bool Mapped() const;
    std::string LanAddress() const;

private:
    bool Add();
    void Renew();

    std::string rootUrl_;
    uint32_t lease_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool closing_ = false, mapped_ = false;
    std::string controlUrl_, serviceType_, lanAddr_, port_;
    std::thread renew_;
};
