/*
 * Keeps messages received on a transport client's network thread in a bounded queue and gives
 * their buffers back. Push adds under MasterLock; DrainQueue and FreeQueue take out, and a node's
 * handle decides whether its bytes go to the transport or to delete[]. MsgHandler answers Pending
 * for a receive the queue kept and Ok for one it refused, which leaves the buffer with the
 * transport. Init must succeed before the client is of use. No code here sets StateConnected, so
 * SendStopQuery returns false.
 */
#include "net/masterclient.h"

#include "basic/files/options.h"
#include "net/hostinfo.h"
#include "net/messages.h"

GMasterBase::~GMasterBase() { FreeQueue(); }

bool GMasterBase::Push(uint32_t sender, uint8_t* data, NetBufferHandle handle, size_t length) {
    std::lock_guard<std::mutex> g(MasterLock);
    // Written as a subtraction because queuedBytes_ never passes the bound, while adding a huge
    // length could wrap round. With 1000000 bytes queued, 48576 more still fit.
    if (length > kMaxQueuedBytes - queuedBytes_) return false;
    queuedBytes_ += length;
    MasterQueue.push_back({sender, data, handle, length});
    return true;
}

size_t GMasterBase::QueueCount() {
    std::lock_guard<std::mutex> g(MasterLock);
    return MasterQueue.size();
}

void GMasterBase::ReturnBuffer(NetBufferHandle handle) { NetReturnBuffer(handle); }

void GMasterBase::Release(const Node& n) {
    if (n.handle) ReturnBuffer(n.handle);
    else delete[] n.data;
}

void GMasterBase::DrainQueue() {
    for (;;) {
        Node n;
        {
            std::lock_guard<std::mutex> g(MasterLock);
            if (MasterQueue.empty()) return;
            n = MasterQueue.front();
            MasterQueue.pop_front();
            queuedBytes_ -= n.length;
        }
        // The lock is already released, so a slow handler does not hold up Push on the network
        // thread, and it may call QueueCount without a deadlock.
        HandleMessage(n.sender, n.data, n.length);
        Release(n);
    }
}

void GMasterBase::FreeQueue() {
    std::deque<Node> nodes;
    {
        std::lock_guard<std::mutex> g(MasterLock);
        // The swap empties the queue in one short step; the buffers are then freed outside the
        // lock.
        nodes.swap(MasterQueue);
        queuedBytes_ = 0;
    }
    // Buffers go back to the transport directly: a derived class is gone
    // by the time the base frees what is left.
    for (const Node& n : nodes) {
        if (n.handle) NetReturnBuffer(n.handle);
        else delete[] n.data;
    }
}

GMasterClient::~GMasterClient() {
    client_.Close();  // no handler call after this
    FreeQueue();
}

bool GMasterClient::Init() {
    const MultiplayerOptions& mp = Options::Block.Multiplayer;
    std::optional<NetAddress> server = MakeAddress(mp.MasterServerIP, mp.MasterServerPort);
    std::optional<NetAddress> device = MakeAddress(nullptr, mp.MasterClientPort);
    if (!server || !device) return false;
    server_ = *server;
    device_ = *device;
    if (client_.Initialize(this, &GMasterClient::MsgHandler, 0) != NetResult::Ok) return false;
    state_ = StateReady;
    return true;
}

bool GMasterClient::SendStopQuery() {
    if (!IsConnected()) return false;
    uint8_t message[2];
    // Low byte first: 1020 is 0x03FC and goes out as FC 03.
    message[0] = static_cast<uint8_t>(msgid::StopMasterQuery);
    message[1] = static_cast<uint8_t>(msgid::StopMasterQuery >> 8);
    return client_.Send(message, sizeof message, 0, kNetSendGuaranteed) == NetResult::Ok;
}

void GMasterClient::ReturnBuffer(NetBufferHandle handle) { NetReturnBuffer(handle); }

NetResult GMasterClient::MsgHandler(void* master, NetMsg id, void* message) {
    GMasterClient& m = *static_cast<GMasterClient*>(master);
    switch (id) {
    case NetMsg::ConnectComplete:
        if (static_cast<NetMsgConnectComplete*>(message)->Result == NetResult::Ok) m.connected_ = true;
        return NetResult::Ok;
    case NetMsg::TerminateSession:
        m.state_ = StateTerminated;
        return NetResult::Ok;
    case NetMsg::Receive: {
        auto* r = static_cast<NetMsgReceive*>(message);
        return m.Push(r->SenderId, r->Data, r->Buffer, r->Size) ? NetResult::Pending : NetResult::Ok;
    }
    default:
        return NetResult::Ok;
    }
}
