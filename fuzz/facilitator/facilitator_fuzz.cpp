// The facilitator faces the internet: any sender may reach its port with
// any bytes. A detached facilitator (no socket, nothing sent) takes a short
// conversation of datagrams from four senders (connect requests first make
// them known, then punch, member list, busy flag and proxy requests);
// anything but a quiet refusal of bad bytes (a crash, a sanitizer report,
// a hang, a growing table) is a fault.
#include <cstdint>

#include "datagrams.h"
#include "platform/net/facilitator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Facilitator f;
    Facilitator::Settings s;
    if (size && (data[0] & 0x80)) s.failPunch = true;
    if (size && (data[0] & 0x40)) s.proxy = false;
    f.StartDetached(s);
    for (const FuzzDatagram& d : SplitDatagrams(data, size)) f.HandleDatagram(d.bytes.data(), d.bytes.size(), d.from);
    f.Stop();
    return 0;
}
