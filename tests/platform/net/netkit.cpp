/*
 * Turns the library's callbacks into a history that a test can wait on and search. Handler copies
 * each message into a Heard, appends it under the lock and wakes the waiters, while the test's
 * thread reads through WaitFor, Count, All and First. The LoopbackTest helpers register a Recorder
 * with each host or client they start, and Join waits on that same history for its result.
 */
#include "netkit.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

// self is the Recorder handed to Initialize, so it must outlive the host or client that calls
// here. A kind with no case below is still recorded, with its id alone, and answered Ok.
NetResult Recorder::Handler(void* self, NetMsg id, void* message) {
    Recorder& r = *static_cast<Recorder*>(self);
    Heard h;
    h.id = id;
    NetResult answer = NetResult::Ok;
    switch (id) {
    case NetMsg::ConnectComplete: {
        auto* m = static_cast<NetMsgConnectComplete*>(message);
        h.result = m->Result;
        h.player = m->OwnPlayerId;
        break;
    }
    case NetMsg::EnumHostsResponse: {
        auto* m = static_cast<NetMsgEnumHostsResponse*>(message);
        h.desc = *m->Desc;
        char text[64];
        m->Sender->GetText(kNetKeyHostname, text, sizeof text);
        h.senderHost = text;
        m->Sender->GetNumber(kNetKeyPort, &h.senderPort);
        h.roundTrip = m->RoundTripMs;
        break;
    }
    case NetMsg::IndicateConnect: {
        auto* m = static_cast<NetMsgIndicateConnect*>(message);
        h.data.assign(m->UserData, m->UserData + m->UserDataSize);
        char text[64];
        m->PlayerAddress->GetText(kNetKeyHostname, text, sizeof text);
        h.senderHost = text;
        m->PlayerAddress->GetNumber(kNetKeyPort, &h.senderPort);
        // Written back into the message: this is how the host attaches its context to the player
        // about to be created.
        m->PlayerContext = r.playerContext;
        answer = r.admit;
        break;
    }
    case NetMsg::IndicatedConnectAborted:
        h.context = static_cast<NetMsgIndicatedConnectAborted*>(message)->PlayerContext;
        break;
    case NetMsg::CreatePlayer: {
        auto* m = static_cast<NetMsgCreatePlayer*>(message);
        h.player = m->PlayerId;
        h.context = m->PlayerContext;
        break;
    }
    case NetMsg::DestroyPlayer: {
        auto* m = static_cast<NetMsgDestroyPlayer*>(message);
        h.player = m->PlayerId;
        h.context = m->PlayerContext;
        h.result = m->Reason;
        break;
    }
    case NetMsg::Receive: {
        auto* m = static_cast<NetMsgReceive*>(message);
        h.player = m->SenderId;
        h.context = m->PlayerContext;
        // data is a copy that stays good in any case. bytes is the library's own pointer, to be
        // read later only when the buffer was kept.
        h.data.assign(m->Data, m->Data + m->Size);
        h.buffer = m->Buffer;
        h.bytes = m->Data;
        if (r.keepBuffers) answer = NetResult::Pending;
        break;
    }
    case NetMsg::TerminateSession:
        h.result = static_cast<NetMsgTerminateSession*>(message)->Reason;
        break;
    }
    {
        // The lock ends with this block, so a woken waiter does not run straight into a mutex
        // still held here.
        std::lock_guard<std::mutex> g(r.m_);
        r.heard_.push_back(std::move(h));
    }
    r.cv_.notify_all();
    return answer;
}

// Counts over the whole history, so a message heard before the call also satisfies it. To await a
// second message of a kind, pass 2, not 1.
bool Recorder::WaitFor(NetMsg id, size_t count, int ms) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] {
        size_t n = 0;
        for (const Heard& h : heard_) n += h.id == id;
        return n >= count;
    });
}

size_t Recorder::Count(NetMsg id) {
    std::lock_guard<std::mutex> g(m_);
    size_t n = 0;
    for (const Heard& h : heard_) n += h.id == id;
    return n;
}

// Returns copies in the order heard, so the caller can read them without the lock while more
// arrive.
std::vector<Heard> Recorder::All(NetMsg id) {
    std::lock_guard<std::mutex> g(m_);
    std::vector<Heard> out;
    for (const Heard& h : heard_)
        if (h.id == id) out.push_back(h);
    return out;
}

Heard Recorder::First(NetMsg id) {
    // All takes the lock itself. Holding m_ here as well would deadlock, as the mutex is not
    // recursive.
    std::vector<Heard> all = All(id);
    if (all.empty()) {
        // Marks the test as failed but lets it go on with a default Heard, instead of reading from
        // an empty vector.
        ADD_FAILURE() << "nothing heard of kind " << static_cast<int>(id);
        return Heard{id};
    }
    return all.front();
}

uint16_t FreeUdpPort() { return NetFreeLoopbackPort(); }

void LoopbackTest::SetUp() {
    discoveryPort_ = FreeUdpPort();
    NetUseLoopbackForTests(discoveryPort_);
    app_ = NetGuid::Random();
}

void LoopbackTest::TearDown() { NetUseLoopbackForTests(0); }

NetAppDesc LoopbackTest::Desc(uint32_t maxPlayers, const std::string& password) const {
    NetAppDesc d;
    d.Application = app_;
    d.MaxPlayers = maxPlayers;
    d.SessionName = "Test Host";
    // Flag and password are set together or not at all.
    if (!password.empty()) {
        d.Flags |= kNetSessionRequirePassword;
        d.Password = password;
    }
    return d;
}

bool LoopbackTest::StartHost(NetServer& server, Recorder& rec, const NetAppDesc& desc) {
    if (server.Initialize(&rec, &Recorder::Handler, 0) != NetResult::Ok) return false;
    return server.Host(desc, NetAddress()) == NetResult::Ok;
}

NetAddress LoopbackTest::At(const char* host, uint16_t port) {
    NetAddress a;
    a.SetText(kNetKeyHostname, host);
    // Port 0 means no port, and the address then carries only the host name.
    if (port) a.SetNumber(kNetKeyPort, port);
    return a;
}

// Needs a fresh Recorder: First returns the oldest ConnectComplete, so a reused one would report
// the earlier join. A refusal by Connect itself is returned as it is, and a failed Initialize
// becomes Uninitialized whatever its cause.
NetResult LoopbackTest::Join(NetClient& client, Recorder& rec, uint16_t port, const std::string& password,
                             const std::vector<uint8_t>& userData, const NetGuid* application) {
    if (client.Initialize(&rec, &Recorder::Handler, 0) != NetResult::Ok) return NetResult::Uninitialized;
    NetAppDesc d;
    d.Application = application ? *application : app_;
    d.Password = password;
    const NetResult started =
        client.Connect(d, At("127.0.0.1", port), NetAddress(), userData.data(), userData.size(), nullptr);
    if (started != NetResult::Pending) return started;
    if (!rec.WaitFor(NetMsg::ConnectComplete, 1, 8000)) return NetResult::Timeout;
    return rec.First(NetMsg::ConnectComplete).result;
}

}  // namespace nettest
