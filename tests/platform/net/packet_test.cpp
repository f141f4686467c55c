// The transport's packet reader and writers, result codes and addresses.
#include <cstring>

#include "netkit.h"

namespace {

// Checks the transport's wire formats from both ends: packets built by the writers are read back
// and compared, and damaged or hand-made byte arrays must be refused by the readers. The join
// proof, the sorting of result codes into refusals and others, and the text form of addresses and
// identifiers are covered beside them. Each test builds its own data, so none depends on another
// having run.
TEST(PacketTest, WrittenPacketsReadBack) {
    std::array<uint8_t, kNetChallengeSize> challenge{};
    // Every byte gets a different value, so a challenge that comes back shifted or reordered does
    // not compare equal.
    for (size_t i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<uint8_t>(i);
    const NetGuid app = NetGuid::Random(), inst = NetGuid::Random();
    // One packet object takes all the reads in turn, so after each read the checks look at fields
    // of the packet just read.
    NetPacket p;
    std::vector<uint8_t> b = NetWriteChallenge(challenge, inst, true);
    ASSERT_TRUE(NetReadPacket(b.data(), b.size(), p));
    EXPECT_EQ(p.Kind, NetKind::Challenge);
    EXPECT_EQ(p.Challenge, challenge);
    EXPECT_EQ(p.Instance, inst);
    EXPECT_TRUE(p.PasswordRequired);

    const std::vector<uint8_t> user(84, 0x5C);
    std::array<uint8_t, kNetProofSize> proof{};
    proof[3] = 9;
    b = NetWriteJoin(app, inst, proof, {"Name", 4, 2}, user.data(), user.size());
    ASSERT_TRUE(NetReadPacket(b.data(), b.size(), p));
    EXPECT_EQ(p.Application, app);
    EXPECT_EQ(p.Proof, proof);
    EXPECT_EQ(p.Info.Name, "Name");
    // The user data is a pointer with a separate size; copying it into a vector compares the
    // contents and the length at once.
    EXPECT_EQ(std::vector<uint8_t>(p.UserData, p.UserData + p.UserDataSize), user);

    b = NetWriteRefuse(NetResult::SessionFull);
    ASSERT_TRUE(NetReadPacket(b.data(), b.size(), p));
    EXPECT_EQ(p.Code, NetResult::SessionFull);

    NetAnswer a;
    a.Nonce = 5;
    a.GamePort = 2302;
    a.Desc.Application = app;
    a.Desc.SessionName = "Host";
    a.Desc.ReservedData.assign(kNetMaxReservedData, 0xAB);
    a.Desc.Password = "never sent";
    b = NetWriteAnswer(a);
    // The maximum allows for the longest session name. Reserved data is filled to its limit here,
    // so the size falls short of the maximum just by the unused part of the name: "Host" takes 4
    // bytes.
    EXPECT_EQ(b.size(), kNetMaxAnswerSize - kNetMaxSessionName + 4);
    NetAnswer r;
    ASSERT_TRUE(NetReadAnswer(b.data(), b.size(), r));
    EXPECT_EQ(r.Desc.ReservedData, a.Desc.ReservedData);
    EXPECT_EQ(r.Desc.SessionName, "Host");
    EXPECT_TRUE(r.Desc.Password.empty());
    // The raw bytes are searched as well, because an empty password after reading could also come
    // from a reader that skips it.
    EXPECT_EQ(std::string(b.begin(), b.end()).find("never sent"), std::string::npos);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

TEST(PacketTest, MalformedPacketsAreRefused) {
    const NetGuid app = NetGuid::Random();
    std::vector<uint8_t> join = NetWriteJoin(app, NetGuid(), {}, {"ab", 0, 0}, nullptr, 0);
    std::vector<uint8_t> longData = join;
    // A join without user data ends in its two length bytes, low byte first, so the second last
    // byte alone makes the length 5.
    longData[longData.size() - 2] = 5;  // user data length 5 with nothing after it
    std::vector<uint8_t> zeroInName = join;
    // The sum is 69: the "a" of the name is at 68 and the "b" at 69 becomes zero. The packet keeps
    // its size.
    zeroInName[2 + 1 + 32 + 32 + 1 + 1] = 0;  // second byte of the name
    std::vector<uint8_t> challenge = NetWriteChallenge({}, NetGuid(), false);
    std::vector<uint8_t> badFlag = challenge;
    badFlag.back() = 2;
    std::vector<uint8_t> badVersion = challenge;
    badVersion[1] = 9;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"unknown kind", Bytes({0x42, 1, 2})},
        {"data without bytes", Bytes({5})},
        {"join cut short", std::vector<uint8_t>(join.begin(), join.end() - 1)},
        {"join with a byte too many", [&] { auto j = join; j.push_back(0); return j; }()},
        {"join user data past the end", longData},
        {"join name with a zero inside", zeroInName},
        {"challenge flag not 0 or 1", badFlag},
        {"challenge of another version", badVersion},
        {"accept of player 0", Bytes({3, 0, 0, 0, 0, 1, 0, 0, 0})},
        {"accept naming the host itself", Bytes({3, 1, 0, 0, 0, 1, 0, 0, 0})},
        {"refuse with a success code", Bytes({4, 0, 0, 0, 0})},
        {"client info name longer than its length", Bytes({6, 9, 'a', 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        NetPacket p;
        EXPECT_FALSE(NetReadPacket(c.bytes.data(), c.bytes.size(), p)) << c.name;
    }

    NetAnswer a;
    a.GamePort = 1;
    a.Desc.ReservedData.assign(10, 1);
    const std::vector<uint8_t> answer = NetWriteAnswer(a);
    std::vector<uint8_t> bigReserved = answer;
    // The 10 reserved bytes end the answer and their two length bytes stand right before them, at
    // 12 and 11 from the end. 0xFF and 0x01, low byte first, make 511.
    bigReserved[bigReserved.size() - 12] = 0xFF;  // reserved length 0x01FF... over 443
    bigReserved[bigReserved.size() - 11] = 0x01;
    std::vector<uint8_t> noPort = answer;
    // The port was 1, so clearing both of its bytes gives port 0 and leaves the rest of the answer
    // as it was.
    noPort[13] = noPort[14] = 0;
    NetAnswer out;
    EXPECT_TRUE(NetReadAnswer(answer.data(), answer.size(), out));
    EXPECT_FALSE(NetReadAnswer(bigReserved.data(), bigReserved.size(), out));
    EXPECT_FALSE(NetReadAnswer(noPort.data(), noPort.size(), out));
    EXPECT_FALSE(NetReadAnswer(answer.data(), answer.size() - 1, out));
    const std::vector<uint8_t> probe = NetWriteProbe({});
    NetProbe pr;
    EXPECT_TRUE(NetReadProbe(probe.data(), probe.size(), pr));
    EXPECT_FALSE(NetReadProbe(probe.data(), probe.size() - 1, pr));
    // A whole, well-formed probe must not pass for an answer.
    EXPECT_FALSE(NetReadAnswer(probe.data(), probe.size(), out));
}

TEST(PacketTest, TheProofDependsOnPasswordChallengeAndSession) {
    std::array<uint8_t, kNetChallengeSize> c1{}, c2{};
    c2[0] = 1;
    const NetGuid app = NetGuid::Random(), inst = NetGuid::Random(), other = NetGuid::Random();
    // The two passwords differ in the case of one letter, which must be enough for another proof.
    const NetKey k = NetPasswordKey("pw"), k2 = NetPasswordKey("pW");
    const auto base = NetJoinProof(k, c1, app, inst);
    // The key is derived a second time from the text: two sides that share just the password must
    // reach the same proof.
    EXPECT_TRUE(NetProofEqual(base, NetJoinProof(NetPasswordKey("pw"), c1, app, inst)));
    EXPECT_FALSE(NetProofEqual(base, NetJoinProof(k2, c1, app, inst)));
    EXPECT_FALSE(NetProofEqual(base, NetJoinProof(k, c2, app, inst)));
    EXPECT_FALSE(NetProofEqual(base, NetJoinProof(k, c1, app, other)));
}

TEST(ResultTest, TheRefusalsARelayWatchesForAreMarked) {
    for (NetResult r : {NetResult::Generic, NetResult::AlreadyClosing, NetResult::HostRejectedConnection,
                        NetResult::InvalidApplication, NetResult::InvalidInstance, NetResult::InvalidInterface,
                        NetResult::InvalidPassword, NetResult::InvalidVersion, NetResult::NotHost})
        EXPECT_TRUE(IsNetRefusal(r)) << NetResultName(r);
    for (NetResult r : {NetResult::Ok, NetResult::SessionFull, NetResult::Aborted, NetResult::Timeout})
        EXPECT_FALSE(IsNetRefusal(r)) << NetResultName(r);
    // A number outside the known codes still gets a printable name.
    EXPECT_STREQ(NetResultName(static_cast<NetResult>(-999)), "Unknown");
}

TEST(AddressTest, ComponentsComeBackAsTheyWereSet) {
    NetAddress a;
    // Eight bytes hold seven characters and the terminator, so "example.host" is cut to "example"
    // and reported as too long.
    char room[8];
    EXPECT_EQ(a.GetText(kNetKeyHostname, room, sizeof room), NetResult::DoesNotExist);
    EXPECT_STREQ(room, "");
    ASSERT_EQ(a.SetText(kNetKeyHostname, "example.host"), NetResult::Ok);
    EXPECT_EQ(a.GetText(kNetKeyHostname, room, sizeof room), NetResult::BufferTooSmall);
    EXPECT_STREQ(room, "example");
    // The refused value is not stored either: the URL below has no trace of it.
    EXPECT_EQ(a.SetText(kNetKeyAlt, std::string(256, 'a')), NetResult::InvalidParam);
    a.SetNumber(kNetKeyPort, 2302);
    EXPECT_EQ(a.Url(), "hostname=example.host;port=2302;");
    sockaddr_in s{};
    NetAddress local;
    local.SetText(kNetKeyHostname, "127.0.0.1");
    // The address has no port of its own, so the 99 passed in ends up in the result, in network
    // byte order.
    ASSERT_TRUE(local.Resolve(&s, 99));
    EXPECT_EQ(ntohs(s.sin_port), 99);
    EXPECT_FALSE(NetAddress().Resolve(&s, 99));
    // Bytes are kept in the order of the text. A layout with the first group in little-endian
    // order would have 0x40 here.
    EXPECT_EQ(NetGuid::FromText("{42DF1E40-5420-4501-8B59-D7640282AAEF}").Bytes[0], 0x42);
    EXPECT_EQ(NetGuid::FromText("{42DF1E40-5420-4501-8B59-D7640282AAEF}").Bytes[15], 0xEF);
}

}  // namespace
