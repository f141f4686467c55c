// What a master server could hand the master-server client through its
// transport: receives (copies the queue owns), the outcome of the connect
// and the end of the session, in any order, as a run of events [kind u8]
// [length u16 LE][bytes]. The same receives go to a draining queue of the
// base too. Its queue stays within its bound whatever arrives; anything else
// (a crash, a leak, a sanitizer report) is a fault.
#include <cstdint>
#include <cstring>

#include "basic/core/error.h"
#include "net/masterclient.h"

namespace {

struct Draining : GMasterBase {
    size_t seen = 0;
    void HandleMessage(uint32_t sender, const uint8_t* data, size_t length) override {
        seen += sender + length + (length ? data[length - 1] : 0);
    }
};

// A copy the queue owns, handed over as the transport hands a receive.
void Receive(GMasterBase& to, bool client, const uint8_t* data, size_t n, uint32_t sender) {
    auto* copy = new uint8_t[n ? n : 1];
    if (n) std::memcpy(copy, data, n);
    NetMsgReceive r;
    r.SenderId = sender;
    r.Data = copy;
    r.Size = n;
    const bool kept = client ? GMasterClient::MsgHandler(&to, NetMsg::Receive, &r) == NetResult::Pending
                             : to.Push(sender, copy, 0, n);
    if (!kept) delete[] copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (LogEnable(false), true);
    (void)quiet;
    GMasterClient master;
    Draining base;
    size_t at = 0;
    for (int count = 0; at + 3 <= size && count < 256; ++count) {
        const uint8_t kind = data[at];
        size_t n = data[at + 1] | (size_t{data[at + 2]} << 8);
        at += 3;
        if (n > size - at) n = size - at;
        const uint8_t* bytes = data + at;
        at += n;
        switch (kind % 4) {
            case 0:
            case 1:
                Receive(master, true, bytes, n, kind);
                Receive(base, false, bytes, n, kind);
                break;
            case 2: {
                NetMsgConnectComplete r;
                int32_t code = 0;
                if (n >= 4) std::memcpy(&code, bytes, 4);
                r.Result = static_cast<NetResult>(code);
                GMasterClient::MsgHandler(&master, NetMsg::ConnectComplete, &r);
                master.SendStopQuery();
                break;
            }
            default: {
                NetMsgTerminateSession r;
                GMasterClient::MsgHandler(&master, NetMsg::TerminateSession, &r);
                base.DrainQueue();
                break;
            }
        }
    }
    master.DrainQueue();
    base.DrainQueue();
    if (base.QueueCount() != 0) __builtin_trap();
    return 0;
}
