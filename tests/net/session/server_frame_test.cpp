// The host's frames of a fixed lobby session, pinned byte for byte: twelve
// players (the host's own among them) send chat lines to everybody and to
// their teams, team, mute, talk and jump-in requests, and records the host
// must refuse (forged senders, unknown teams and players, lines past their
// room, wrong lengths, unknown ids, bundles, console lines of an unshared
// console), one of them past its limits; each frame drains, handles and
// flushes. Everything the host hands the transport (whom to, reliable or
// not, every byte of every bundle as sealed), every line of its log, the
// chat history and the block it ends with are the same as when this
// session was first recorded. A change of what the host does shows here;
// a faster host that does the same passes.
#include <algorithm>
#include <string>

#include "platform/random.h"
#include "sessionfixture.h"

namespace {

using namespace sessiontest;

constexpr int kPlayers = 12;
constexpr uint32_t Id(int i) { return 1000 + static_cast<uint32_t>(i); }

// FNV-1a, 64 bits.
struct Digest {
    uint64_t Value = 14695981039346656037ull;
    void Add(const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) Value = (Value ^ b[i]) * 1099511628211ull;
    }
    void Add(uint32_t v) { Add(&v, sizeof v); }
    void Add(const std::string& s) {
        Add(static_cast<uint32_t>(s.size()));
        Add(s.data(), s.size());
    }
};

class HostFrameBytesTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        savedRand_ = Rand15State();
        Rand15Seed(20261217);  // the bundles' key bytes
        DefineTeam(1);
        DefineTeam(2).MaxPlayers = 7;
        for (int i = 0; i < kPlayers; ++i) {
            const std::string name = (i % 3 == 0 ? "Ace\\b" : "Pilot") + std::to_string(i);
            AddPlayer(i, Id(i), name.c_str(), 1 + i % 2);
        }
        host.Local.PlayerId = Id(0);  // the host plays in the first record
        // Low enough that the flooding player passes them.
        host.Guard.SetLimits({60, 2048});
    }
    void TearDown() override { Rand15SetState(savedRand_); }

    // One of the records the host must refuse, by turn.
    static GameMessage Refused(int turn, int i) {
        const uint32_t id = Id(i);
        switch (turn % 8) {
        case 0: return msgbuild::ChatLine(Id((i + 1) % kPlayers), 0xFF, "forged");
        case 1: return msgbuild::ChatLine(id, 7, "no such team");
        case 2: return msgbuild::TeamRequest(id, 3);  // a team the game has not
        case 3: return msgbuild::MuteRequest(id, 999, true);
        case 4: return msgbuild::ChatLine(id, 0xFF, std::string(150, 'x').c_str());
        case 5: {
            GameMessage m = msgbuild::TeamRequest(id, 1);
            m.pop_back();
            return m;
        }
        case 6: {
            GameMessage m(6, 0);
            wire::Put16(m.data(), 0, 2999);
            return m;
        }
        default: {
            MsgBundle b;
            b.Append(msgbuild::TalkRequest(id, true));
            b.Seal();
            return GameMessage(b.Data(), b.Data() + b.Length());
        }
        }
    }

    // Frame f's records: each player's by turn, the flood of the last
    // player in frame 1, the host's own chat line.
    void QueueFrame(int f) {
        for (int k = 0; k < 12; ++k)
            for (int i = 0; i < kPlayers; ++i) {
                const uint32_t id = Id(i);
                const uint32_t sender = i == 0 ? 0 : id;  // the host's own records come from itself
                const std::string text = "turn \\b" + std::to_string(k) + " of pilot " + std::to_string(i);
                GameMessage m;
                switch ((k + i + f) % 9) {
                case 0: m = msgbuild::ChatLine(id, 0xFF, text.c_str()); break;
                case 1: m = msgbuild::ChatLine(id, uint8_t(1 + (i + k) % 2), text.c_str()); break;
                case 2: m = msgbuild::MuteRequest(id, Id((i + k) % kPlayers), k % 2 == 0); break;
                case 3: m = msgbuild::TalkRequest(id, k % 3 == 0); break;
                case 4: m = msgbuild::TeamRequest(id, static_cast<uint8_t>(1 + (k + i) % 2)); break;
                case 5: m = msgbuild::ChatLine(id, 0, text.c_str()); break;
                case 6: m = msgbuild::JumpInRequest(id); break;
                case 7: m = msgbuild::ConsoleCommand(id, "list"); break;
                default: m = Refused(k + f, i); break;
                }
                host.PushCopy(m.data(), m.size(), sender);
            }
        if (f == 1)
            for (int n = 0; n < 80; ++n) {
                const GameMessage m = msgbuild::ChatLine(Id(11), 0xFF, "flood flood flood flood");
                host.PushCopy(m.data(), m.size(), Id(11));
            }
        host.SendChatLine(0xFF, ("the host \\bsays " + std::to_string(f)).c_str());
    }

    uint32_t savedRand_ = 0;
};

TEST_F(HostFrameBytesTest, AFixedSessionSendsAndLogsWhatItWasRecordedWith) {
    LogCapture log;
    const float seconds[] = {0.4f, 0.4f, 0.4f, 1.0f, 0.3f};
    for (int f = 0; f < 5; ++f) {
        QueueFrame(f);
        host.Tick(seconds[f]);
        host.FlushBundles();
    }
    host.Tick(1.0f);  // the last second's summaries

    Digest sends;
    size_t bundles = 0, bytes = 0, longestBundle = 0;
    for (const RecordingServer::Sent& s : host.Sends) {
        if (s.Id() == msgid::Bundle) longestBundle = std::max(longestBundle, s.Bytes.size());
        sends.Add(s.Player);
        sends.Add(s.Reliable ? 1u : 0u);
        sends.Add(static_cast<uint32_t>(s.Bytes.size()));
        sends.Add(s.Bytes.data(), s.Bytes.size());
        bundles += s.Id() == msgid::Bundle;
        bytes += s.Bytes.size();
    }
    Digest logged;
    logged.Add(log.Text());
    Digest chat;
    for (const FakeWorld::Chat& c : world.ChatLines) {
        chat.Add(c.Player);
        chat.Add(c.Sender);
        chat.Add(c.Text);
    }
    Digest block;
    std::vector<uint8_t> packed(kMPGameSettingsSize);
    host.Block.Pack(packed.data());
    block.Add(packed.data(), packed.size());

    // What the session was recorded with; a deliberate change of the host's
    // output prints the new values here.
    EXPECT_EQ(host.Sends.size(), 639u);
    EXPECT_EQ(bundles, 5u);
    // Longer than the scrambling keys' period of 256 bytes.
    EXPECT_GT(longestBundle, 512u);
    EXPECT_EQ(bytes, 17187u);
    EXPECT_EQ(world.ChatLines.size(), 164u);
    EXPECT_EQ(log.Count("refused"), 109u);
    EXPECT_EQ(sends.Value, 10173579330262444460ull);
    EXPECT_EQ(logged.Value, 15267657310395577012ull);
    EXPECT_EQ(chat.Value, 12715174363546237032ull);
    EXPECT_EQ(block.Value, 3159446202110289954ull);
    EXPECT_EQ(host.LastReplyCode, 32u);
}

}  // namespace
