// What reaches a client from the network before and while it joins: the
// answers to its server-list probes (read as the transport reads an answer
// datagram, then handed to the client's handler with the answering
// machine's address), the transport's outcome of a join, the host's
// messages and the end of the session, in any order. The input is a run of
// events [kind u8][length u16 LE][bytes]; the client has no transport, so
// nothing is sent. After them a frame runs and the server list is read
// back as the lobby shows it. Anything but a quiet refusal of bad bytes is
// a fault.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../../tests/net/session/sessiondoubles.h"
#include "basic/core/error.h"
#include "net/session/gclient.h"
#include "platform/net/packet.h"

using namespace sessiontest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (LogEnable(false), true);
    (void)quiet;
    FakeWorld world;
    GClient client(&world);
    NetAddress sender;
    sender.SetText(kNetKeyHostname, "192.168.100.200");
    sender.SetNumber(kNetKeyPort, 2302);
    size_t at = 0;
    for (int count = 0; at + 3 <= size && count < 64; ++count) {
        const uint8_t kind = data[at];
        size_t n = data[at + 1] | (size_t{data[at + 2]} << 8);
        at += 3;
        if (n > size - at) n = size - at;
        // An exact copy, so that reading past the event is caught.
        const std::vector<uint8_t> bytes(data + at, data + at + n);
        at += n;
        switch (kind % 4) {
            case 0: {
                NetAnswer answer;
                if (!NetReadAnswer(bytes.data(), bytes.size(), answer)) break;
                NetMsgEnumHostsResponse r;
                r.Desc = &answer.Desc;
                r.Sender = &sender;
                r.RoundTripMs = kind;
                GClient::ClientMsgHandler(&client, NetMsg::EnumHostsResponse, &r);
                break;
            }
            case 1: {
                NetMsgConnectComplete r;
                int32_t code = 0;
                uint32_t id = 0;
                if (n >= 4) std::memcpy(&code, bytes.data(), 4);
                if (n >= 8) std::memcpy(&id, bytes.data() + 4, 4);
                r.Result = static_cast<NetResult>(code);
                r.OwnPlayerId = id;
                GClient::ClientMsgHandler(&client, NetMsg::ConnectComplete, &r);
                break;
            }
            case 2:
                client.PushCopy(bytes.data(), bytes.size(), 1);
                client.PumpMessages();
                break;
            default: {
                NetMsgTerminateSession r;
                GClient::ClientMsgHandler(&client, NetMsg::TerminateSession, &r);
                break;
            }
        }
    }
    client.Tick(0.5f);
    size_t shown = 0;
    for (const ServerListEntry& e : client.CopyServerList())
        shown += std::strlen(e.Host.HostName) + std::strlen(e.Host.GameName) + std::strlen(e.AddressText);
    if (shown > 64 * 1024) __builtin_trap();  // every text stays within its room
    return 0;
}
