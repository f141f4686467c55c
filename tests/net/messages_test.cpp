// The message table against the protocol's listing, the bytes each builder
// writes, and what a receiver refuses.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/messages.h"
#include "net/mpsettings.h"
#include "net/wire.h"
#include "netfixture.h"

namespace {

// The protocol's listing, written out independently of the table: id,
// length (0 = variable or never sent) and sender: H host, C client, E
// either (the request forms), S the host to itself, M to the master
// server, N never sent. Lengths follow the records' builders where the
// listing disagrees with them (1088, 1124, 1270).
const char kListing[] = R"(
1 0 H   100 10 S   110 6 S   1006 3 H   1008 2 H   1010 103 H   1020 2 M   1021 0 H   1025 54 H
1030 3 H
2002 11 C   2004 7 C   2010 7 C   2011 12 C   2012 12 C   2015 11 C   2016 8 C   2018 6 C
2020 107 C   2030 7 C   2050 0 N   2060 37 C   3000 0 E   3003 4 C
1061 65 H   1064 13 H   1076 55 H   1077 8 H   1078 5 H   1079 4 H   1080 75 H   1081 4 H
1082 56 H   1088 9 H   1090 7 H   1100 5 H   1105 4 H   1110 5 H   1112 28 H   1120 29 H
1121 28 H   1122 4 H   1123 13 H   1124 21 H   1125 22 H   1130 8 H   1140 8 H   1160 8 H
1170 8 H   1171 8 H   1172 4 H   1173 4 H   1174 4 H   1190 8 H   1191 4 H   1200 24 H
1201 17 H   1210 16 H   1211 191 H   1220 21 H   1221 16 H   1222 30 H   1224 5 H   1228 5 H
1230 7 H   1240 6 H   1250 6 H   1260 6 H   1265 5 H   1270 29 H   1271 10 H   1272 7 H
1273 6 H   1280 4 H   1290 7 H   1300 4 H   1310 4 H   1320 4 H   1330 4 H   1340 4 H
1360 4 H   1370 4 H   1350 7 H   1380 8 H   1381 8 H   1382 8 H
3002 86 E   3008 6 E   3010 6 E   3020 8 E   3030 8 E   3040 16 E   3050 4 E   3055 6 E
3056 6 E   3060 5 E   3062 5 E   3070 6 E   3080 5 E   3090 6 E   3100 7 E   3110 39 E
3111 6 E   3120 6 E
)";

// The switch has no default, so a compiler can warn when a new sender is left out. The '?' occurs
// nowhere in the listing, so such a value fails the comparison instead of passing unnoticed.
char SenderLetter(MsgSender s) {
    switch (s) {
    case MsgSender::Host: return 'H';
    case MsgSender::Client: return 'C';
    case MsgSender::Either: return 'E';
    case MsgSender::HostSelf: return 'S';
    case MsgSender::MasterQuery: return 'M';
    case MsgSender::Never: return 'N';
    }
    return '?';
}

// Gives the bytes as two-digit hex separated by blanks. The buffer has room for two digits, the
// blank and the zero; the last blank is dropped, and an empty message gives an empty string.
std::string Hex(const GameMessage& m) {
    std::string s;
    char b[4];
    for (uint8_t v : m) {
        std::snprintf(b, sizeof b, "%02X ", v);
        s += b;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// The comparison runs both ways: each listed id must be found in the table, and the equal counts
// then rule out table entries that the listing does not have. A new message therefore needs a row
// in both places.
TEST(MessageTable, EveryIdLengthAndSenderAsTheProtocolLists) {
    std::istringstream in(kListing);
    int id, length;
    char sender;
    size_t listed = 0;
    // Extraction skips blanks and line breaks, so the layout of the listing is free. The loop also
    // stops at a malformed triple, which the count check afterwards reveals, since fewer rows were
    // then read than the table holds.
    while (in >> id >> length >> sender) {
        ++listed;
        const MsgInfo* m = FindMessage(static_cast<uint16_t>(id));
        ASSERT_NE(m, nullptr) << id;
        EXPECT_EQ(m->length, length) << id;
        EXPECT_EQ(SenderLetter(m->sender), sender) << id;
    }
    EXPECT_EQ(listed, MessageTable().size()) << "the table holds nothing the listing lacks";
    // Ids outside the table give a null pointer, which callers have to test before using the
    // entry.
    EXPECT_EQ(FindMessage(1089), nullptr);
    EXPECT_EQ(FindMessage(0), nullptr);
    // The state changes the simulation appends go into the reliable bundle
    // (1140 and 1160 too); only 1210 travels unreliably.
    for (const MsgInfo& m : MessageTable()) {
        // Only ids from 1061 to 1999 are held to the bundle rule; the lower host messages, the
        // client requests and the 3000 range are passed over.
        if (m.id < 1061 || m.id >= 2000) continue;
        EXPECT_EQ(m.bundle, m.id == 1210 ? MsgBundleKind::Unreliable : MsgBundleKind::Reliable) << m.id;
    }
}

// Each row pairs a built message with its exact bytes. PlayerCreated(3, 0x11223344), for example,
// starts with id 100 as 64 00, then has 3 as 03 00 00 00 and the last value as 44 33 22 11, ten
// bytes together as the listing says.
TEST(MessageBuilders, WriteTheirFieldsLittleEndianInTheirRooms) {
    // Longer than both the console line's room and the roster name's, so each of these builders
    // has to cut it.
    std::string longText(150, 'x');
    struct Case {
        GameMessage m;
        const char* hex;
    } cases[] = {
        {msgbuild::PlayerCreated(3, 0x11223344), "64 00 03 00 00 00 44 33 22 11"},
        {msgbuild::PlayerDestroyed(0xA0B0C0D0), "6E 00 D0 C0 B0 A0"},
        {msgbuild::Kicked(11), "EE 03 0B"},
        {msgbuild::GameAborted(), "F0 03"},
        {msgbuild::StopMasterQuery(), "FC 03"},
        {msgbuild::MuteRequest(0x01020304, 0x0A0B0C0D, true), "D2 07 04 03 02 01 0D 0C 0B 0A 01"},
        {msgbuild::TalkRequest(0x01020304, false), "D4 07 04 03 02 01 00"},
        {msgbuild::TeamRequest(0x01020304, 2), "DA 07 04 03 02 01 02"},
        {msgbuild::AddShipRequest(0x01020304, 0x0506, 0x0A0B0C0D), "DB 07 04 03 02 01 06 05 0D 0C 0B 0A"},
        {msgbuild::RemoveShipRequest(0x01020304, 0x0506, 0x0A0B0C0D), "DC 07 04 03 02 01 06 05 0D 0C 0B 0A"},
        {msgbuild::FitDeviceRequest(0x0102, 0x0304, 5, 0x0A0B0C0D), "DF 07 02 01 04 03 05 0D 0C 0B 0A"},
        {msgbuild::RemoveDeviceRequest(0x0102, 0x0A0B0C0D), "E0 07 02 01 0D 0C 0B 0A"},
        {msgbuild::JumpInRequest(0x01020304), "E2 07 04 03 02 01"},
        {msgbuild::ConsoleSubscribe(0x01020304, true), "EE 07 04 03 02 01 01"},
        {msgbuild::ChatLine(0x01020304, 0xFF, ""), "B8 0B 04 03 02 01 FF 00"},
        {msgbuild::ChatLine(0x01020304, 1, "hi"), "B8 0B 04 03 02 01 01 68 69 00"},
        {msgbuild::StateRun(0x0102, reinterpret_cast<const uint8_t*>("\x07\x08"), 2), "FD 03 02 01 02 07 08"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(c.m), c.hex);

    // Texts: cut to their rooms, always with their zero, the room's rest zero.
    GameMessage console = msgbuild::ConsoleLine(longText.c_str());
    // Two bytes of id, 100 characters and the closing zero. Building a string from the pointer
    // below relies on that zero.
    ASSERT_EQ(console.size(), 103u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(console.data() + 2)), std::string(100, 'x'));
    GameMessage command = msgbuild::ConsoleCommand(7, "say");
    // The id takes 2 bytes, the number 4 and the text room 101, so the text starts at byte 6.
    ASSERT_EQ(command.size(), 107u);
    EXPECT_EQ(wire::Get32(command.data(), 2), 7u);
    // Five bytes are compared: the three letters, their zero and the first byte of the filler
    // after it.
    EXPECT_EQ(std::memcmp(command.data() + 6, "say\0\0", 5), 0);
    EXPECT_EQ(command.back(), 0);
    GameMessage roster = msgbuild::RosterName(55, longText.c_str());
    // Two bytes of id, two for the number 55 and the 50-byte name room.
    ASSERT_EQ(roster.size(), 54u);
    EXPECT_EQ(wire::Get16(roster.data(), 2), 55);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(roster.data() + 4)), std::string(49, 'x'))
        << "a 50-byte room holds 49 characters and the zero";
    // A run that cannot be sent comes back as an empty message: no bytes, more than 245 bytes, or
    // an end past 10604, as with 10600 + 5. The console message holds only 103 bytes, so the 246
    // case also relies on the length being refused before the source is read.
    EXPECT_TRUE(msgbuild::StateRun(0, console.data(), 0).empty());
    EXPECT_TRUE(msgbuild::StateRun(0, console.data(), 246).empty());
    EXPECT_TRUE(msgbuild::StateRun(10600, console.data(), 5).empty());

    // What the builders make, the receiver of the other side takes.
    const GameMessage fromHost[] = {console, roster, msgbuild::Kicked(10), msgbuild::GameAborted(),
                                    msgbuild::StateRun(10599, console.data(), 5),
                                    msgbuild::ChatLine(1, 0xFF, "all")};
    for (const GameMessage& m : fromHost) EXPECT_EQ(CheckMessage(m.data(), m.size(), MsgSide::Host), MsgCheck::Ok) << Hex(m);
    // The rows are picked by position: 5 to 14 run from the mute request to the empty chat line. A
    // row inserted earlier in the table shifts these numbers and would slip a host message in
    // here.
    const GameMessage fromClient[] = {command, cases[5].m, cases[6].m, cases[7].m, cases[8].m, cases[9].m,
                                      cases[10].m, cases[11].m, cases[12].m, cases[13].m, cases[14].m};
    for (const GameMessage& m : fromClient)
        EXPECT_EQ(CheckMessage(m.data(), m.size(), MsgSide::Client), MsgCheck::Ok) << Hex(m);
}

TEST(MessageChecks, RecordsFromTheNetworkAreNeverTrusted) {
    // Makes a record of n bytes, each set to fill, and writes the id over the first two when there
    // is room. Filling with a letter instead of zero gives texts that have no end.
    auto make = [](uint16_t id, size_t n, uint8_t fill = 0) {
        GameMessage m(n, fill);
        if (n >= 2) wire::Put16(m.data(), 0, id);
        return m;
    };
    // The arguments are the offset, the byte count and the size of the whole message, which is 5
    // plus the count when sound. The regular builder returns nothing for bad runs, so it cannot
    // supply the broken ones needed here.
    const auto run = nettest::RawStateRun;
    GameMessage unendedConsole = make(1010, 103, 'a');
    GameMessage endedName = make(1025, 54, 'a');
    // Byte 53 is the last of the name's room, so the name has 49 letters and its zero.
    endedName[53] = 0;
    GameMessage unendedName = make(1025, 54, 'a');
    GameMessage chatNoZero = make(3000, 9, 'a');
    GameMessage chatEarlyZero = make(3000, 10, 'a');
    // The text starts at byte 7, so this zero ends it at once while a letter still follows at byte
    // 8. The zero at byte 9 is where it belongs, which leaves the early one as the only fault.
    chatEarlyZero[7] = 0;
    chatEarlyZero[9] = 0;
    GameMessage group = make(2060, 37);
    // Byte 4 carries the unit count. 16 is the most that the record takes; 17 is refused as
    // WrongLength although the message still has its listed 37 bytes.
    group[4] = 16;
    GameMessage bigGroup = group;
    bigGroup[4] = 17;
    GameMessage order = make(3110, 39, 'o');
    // The name ends at byte 36 and not at the end of the record: bytes 37 and 38 keep their
    // letters, and the message is still accepted.
    order[36] = 0;
    GameMessage orderUnended = make(3110, 39, 'o');
    // Each row gives the side the record arrives from and the one result expected. For runs the
    // results differ by fault: a count over 245 or an end past the block is BadRun, while a size
    // that does not fit the count, or a count of 0, is WrongLength.
    struct Case {
        const char* what;
        GameMessage m;
        MsgSide from;
        MsgCheck want;
    } cases[] = {
        {"one byte", GameMessage{0x38}, MsgSide::Host, MsgCheck::TooShort},
        {"unknown id", make(999, 4), MsgSide::Host, MsgCheck::UnknownId},
        {"1088 of its builder's 9 bytes", make(1088, 9), MsgSide::Host, MsgCheck::Ok},
        {"1088 of the field list's 11", make(1088, 11), MsgSide::Host, MsgCheck::WrongLength},
        {"1124 of 22", make(1124, 22), MsgSide::Host, MsgCheck::WrongLength},
        {"1270 of 31", make(1270, 31), MsgSide::Host, MsgCheck::WrongLength},
        {"1010 text without zero", unendedConsole, MsgSide::Host, MsgCheck::TextNotEnded},
        {"1025 name of 49 and zero", endedName, MsgSide::Host, MsgCheck::Ok},
        {"1025 name filling its room", unendedName, MsgSide::Host, MsgCheck::TextNotEnded},
        {"3110 order name ended", order, MsgSide::Client, MsgCheck::Ok},
        {"3110 order name unended", orderUnended, MsgSide::Client, MsgCheck::TextNotEnded},
        {"a request from the host", make(2010, 7), MsgSide::Host, MsgCheck::WrongSender},
        {"battle state from a client", make(1061, 65), MsgSide::Client, MsgCheck::WrongSender},
        {"a request form from a client", make(3090, 6), MsgSide::Client, MsgCheck::Ok},
        {"a request form from the host", make(3090, 6), MsgSide::Host, MsgCheck::Ok},
        {"the host's loop-back from a peer", make(100, 10), MsgSide::Host, MsgCheck::WrongSender},
        {"the log end marker", make(2050, 2), MsgSide::Client, MsgCheck::WrongSender},
        {"the master query between players", make(1020, 2), MsgSide::Client, MsgCheck::WrongSender},
        {"chat of 7 bytes", make(3000, 7), MsgSide::Client, MsgCheck::WrongLength},
        {"chat without its zero", chatNoZero, MsgSide::Client, MsgCheck::TextNotEnded},
        {"chat with a zero inside", chatEarlyZero, MsgSide::Client, MsgCheck::TextNotEnded},
        {"2060 with 16 units", group, MsgSide::Client, MsgCheck::Ok},
        {"2060 with 17 units", bigGroup, MsgSide::Client, MsgCheck::WrongLength},
        {"1021 at the block's end", run(10599, 5, 10), MsgSide::Host, MsgCheck::Ok},
        {"1021 past the block", run(10600, 5, 10), MsgSide::Host, MsgCheck::BadRun},
        {"1021 of 245 bytes", run(0, 245, 250), MsgSide::Host, MsgCheck::Ok},
        {"1021 of 246 bytes", run(0, 246, 251), MsgSide::Host, MsgCheck::BadRun},
        {"1021 of 0 bytes", run(0, 0, 5), MsgSide::Host, MsgCheck::WrongLength},
        {"1021 longer than its count", run(0, 3, 9), MsgSide::Host, MsgCheck::WrongLength},
        {"1021 from a client", run(0, 1, 6), MsgSide::Client, MsgCheck::WrongSender},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckMessage(c.m.data(), c.m.size(), c.from), c.want) << c.what;
    // A null pointer is reported as TooShort even though the length given is 4, so the data must
    // not be read before the pointer is tested.
    EXPECT_EQ(CheckMessage(nullptr, 4, MsgSide::Host), MsgCheck::TooShort);
}

}  // namespace
