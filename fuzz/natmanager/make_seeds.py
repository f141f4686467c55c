#!/usr/bin/env python3
"""Writes the seeds of fuzz_natmanager (fuzz/seeds/natmanager/): short
conversations that each role of the manager meets while a game is set up.

An input is a role byte, then datagrams framed [sender u8][length u8][bytes];
sender 0 is the facilitator, 1 the proxy coordinator, 2 the host and 3 a
member (127.0.0.1+i, port 40000+i). A datagram of the traversal peer is
[id u8][sender id u64 BE][body], big-endian inside.
"""
import pathlib
import struct

HOSTING, HOST_PHASE, PROXY_WAIT, MEMBER_PHASE, READY, MIGRATED = range(6)
# In the MIGRATED role an empty datagram changes the host: from sender 0 to
# this client, from any other sender to the member.
GUIDS = [0x0100F00F, 0x0100C00C, 0x01002002, 0x01003003]


def address(i):
    return struct.pack(">IH", 0x7F000001 + i, 40000 + i)


def message(sender, ident, body=b""):
    data = bytes([ident]) + struct.pack(">Q", GUIDS[sender]) + body
    return bytes([sender, len(data)]) + data


def guid(i):
    return struct.pack(">Q", GUIDS[i])


def connect_at(target):
    return message(0, 152, guid(target) + bytes([1]) + address(target))


def proxy_result(code, source, target):
    return message(1, 157, bytes([code]) + struct.pack(">IH", 0x7F000006, 6000) + guid(source) + guid(target)
                   + address(source) + address(target))


def wrapped(sender, magic, payload, sender_word=None):
    # A relay datagram: magic, sender and receiver words (little-endian),
    # then a session transport frame carrying `payload`; the host passes on
    # another member's datagrams under that member's word.
    frame = bytes([0x00, 0x01, 0x49, 0, 0, 0, 0x00, 0x07]) + struct.pack(">H", len(payload)) + payload
    word = GUIDS[sender if sender_word is None else sender_word] & 0xFFFFFFFF
    data = struct.pack("<III", magic, word, 0) + frame
    return bytes([sender, len(data)]) + data


SEEDS = {
    # A member punches to the host, sends through its relay and leaves.
    "host-punched": bytes([HOSTING]) + message(0, 60, guid(3)) + connect_at(3) + message(3, 153)
    + wrapped(3, 0xDEADF00D, b"hello") + message(0, 62, guid(3)) + message(0, 136, guid(3)),
    # The punch to the host succeeds and the member list follows.
    "join-punched": bytes([HOST_PHASE]) + connect_at(2) + message(2, 154) + message(0, 135, struct.pack(">I", 1) + guid(3)),
    # The host is busy until the retries are used up.
    "join-busy": bytes([HOST_PHASE]) + message(0, 137) * 4 + message(0, 66, guid(2)),
    # The proxy coordinator answers while the client waits.
    "join-proxy": bytes([PROXY_WAIT]) + proxy_result(5, 3, 2) + proxy_result(0, 3, 2) + proxy_result(4, 3, 2),
    # Another member is punched to, then moves its mapping.
    "member-punched": bytes([MEMBER_PHASE]) + connect_at(3) + message(3, 153) + wrapped(3, 0xDEADFA11, b"x"),
    # A ready client is punched to by a newcomer.
    "ready-punched-to": bytes([READY]) + message(0, 60, guid(3)) + connect_at(3) + message(3, 154)
    + message(0, 138, guid(0) + guid(2) + guid(3)) + message(0, 136, guid(3)),
    # The host passes on a member's datagrams: the client makes a relay through it.
    "join-relayed-member": bytes([HOST_PHASE]) + connect_at(2) + message(2, 154)
    + message(0, 135, struct.pack(">I", 1) + guid(3)) + wrapped(2, 0xDEADFA11, b"via", sender_word=3),
    # A ready client reached host and member; the host leaves and the
    # member takes over, then the client itself does.
    "migrated-member": bytes([MIGRATED]) + connect_at(2) + message(2, 153) + connect_at(3) + message(3, 153)
    + bytes([3, 0]) + wrapped(3, 0xDEADF00D, b"new host"),
    # The new host after a host change takes a proxied client.
    "migrated-proxy": bytes([MIGRATED]) + connect_at(3) + message(3, 153) + bytes([0, 0]) + message(0, 157, bytes([1]) + struct.pack(">IH", 0x7F000006, 6000) + guid(3)
                                                 + guid(2) + address(3) + address(2)) + message(0, 137),
}

if __name__ == "__main__":
    out = pathlib.Path(__file__).resolve().parents[1] / "seeds" / "natmanager"
    out.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (out / name).write_bytes(data)
