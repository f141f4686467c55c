// UPnP port mapping through miniupnpc.
#include "net/nat/upnp.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <chrono>

#include "basic/core/error.h"

// Finds a gateway, from the given description or by discovery, and asks it to forward a UDP port
// here for a limited lease. Map stores what later requests need, lets Add make the first one and
// starts the Renew thread, which repeats Add until Close sets closing_. Close then joins that
// thread and deletes the mapping. mu_ guards the flags and wakes go through cv_.
bool UpnpMapper::Map(uint16_t port) {
    UPNPUrls urls{};
    IGDdatas data{};
    char lan[64] = {};
    int found = 0;
    if (!rootUrl_.empty()) {
        found = UPNP_GetIGDFromUrl(rootUrl_.c_str(), &urls, &data, lan, sizeof lan);
    } else {
        int error = 0;
        UPNPDev* devices = upnpDiscover(2000, nullptr, nullptr, 0, 0, 2, &error);
        if (devices) {
            found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
            freeUPNPDevlist(devices);
        }
        // Results other than 0 and 1 can still have filled urls, so they are freed here and then
        // treated as not found.
        if (found != 1 && found != 0) {
            FreeUPNPUrls(&urls);
            found = 0;
        }
    }
    if (found != 1) {
        LogPrint("UPnP: no connected internet gateway");
        return false;
    }
    {
        std::lock_guard<std::mutex> l(mu_);
        controlUrl_ = urls.controlURL ? urls.controlURL : "";
        serviceType_ = data.first.servicetype;
        lanAddr_ = lan;
        port_ = std::to_string(port);
        // Without this reset, a Map after Close would start a Renew thread that ends at once.
        closing_ = false;
    }
    FreeUPNPUrls(&urls);
    if (!Add()) return false;
    char client[40] = {}, inPort[6] = {}, desc[80] = {}, enabled[4] = {}, lease[16] = {};
    // The read-back affects only the log line; the mapping counts as made either way.
    const int back =
        UPNP_GetSpecificPortMappingEntry(controlUrl_.c_str(), serviceType_.c_str(), port_.c_str(), "UDP",
                                         nullptr, client, inPort, desc, enabled, lease);
    LogPrint("UPnP: UDP port %s mapped to %s for %s s%s", port_.c_str(), lanAddr_.c_str(),
             lease[0] ? lease : "?", back == 0 ? "" : " (not read back)");
    std::lock_guard<std::mutex> l(mu_);
    mapped_ = true;
    if (!renew_.joinable()) renew_ = std::thread([this] { Renew(); });
    return true;
}

bool UpnpMapper::Add() {
    const std::string lease = std::to_string(lease_);
    const int r = UPNP_AddPortMapping(controlUrl_.c_str(), serviceType_.c_str(), port_.c_str(), port_.c_str(),
                                      lanAddr_.c_str(), "libminiupnpc", "UDP", nullptr, lease.c_str());
    if (r != 0) LogPrint("UPnP: the port mapping was refused (%d)", r);
    return r == 0;
}

void UpnpMapper::Renew() {
    std::unique_lock<std::mutex> l(mu_);
    // Renewing at half the lease leaves time for another try: 3600 seconds give a round every
    // 1800.
    const auto every = std::chrono::seconds(lease_ > 2 ? lease_ / 2 : 1);
    while (!cv_.wait_for(l, every, [this] { return closing_; })) {
        // The request runs unlocked so that Close and Mapped need not wait for the router. A
        // refused renewal is tried again next round.
        l.unlock();
        Add();
        l.lock();
    }
}

void UpnpMapper::Close() {
    {
        std::lock_guard<std::mutex> l(mu_);
        closing_ = true;
    }
    cv_.notify_all();
    // Joined without holding mu_, which Renew needs to take again before it can end.
    if (renew_.joinable()) renew_.join();
    std::lock_guard<std::mutex> l(mu_);
    if (!mapped_) return;
    mapped_ = false;
    UPNP_DeletePortMapping(controlUrl_.c_str(), serviceType_.c_str(), port_.c_str(), "UDP", nullptr);
}

bool UpnpMapper::Mapped() const {
    std::lock_guard<std::mutex> l(mu_);
    return mapped_;
}

std::string UpnpMapper::LanAddress() const {
    std::lock_guard<std::mutex> l(mu_);
    return lanAddr_;
}
