// What the host does with what it receives, what it refuses, its bundles,
// admission and the ban list.
#include <filesystem>
#include <fstream>

#include "basic/files/vreader.h"
#include "sessionfixture.h"
#include "support/savetext.h"

namespace {

using namespace sessiontest;

using HostMessagesTest = HostTest;

// Counts the messages whose leading 16-bit id equals id. Each comparison adds 0 or 1. Every
// message in the list must hold at least two bytes, because the id is read at offset 0 without a
// length check.
int CountId(const std::vector<GameMessage>& list, uint16_t id) {
    int n = 0;
    for (const GameMessage& m : list) n += wire::Get16(m.data(), 0) == id;
    return n;
}

TEST_F(HostMessagesTest, AJoiningPlayerGetsItsRecordTheWholeBlockAndTheRaceNames) {
    host.AddRosterName("Red");
    host.AddRosterName("Blue");
    // PlayerCreated names a connect slot, and a record is filled from it when that slot is in use.
    // Slot 4 is marked here; slot 5 is left unmarked for the refusal further down.
    host.ConnectSlots[4].InUse = true;
    const GameMessage created = msgbuild::PlayerCreated(4, 4040);
    Receive(created, 0);
    EXPECT_EQ(host.Block.Players[4].PlayerId, 4040u);
    // The whole block in runs, then the race names, straight to the player.
    std::vector<uint8_t> mirror(kMPGameSettingsSize, 0xEE);
    // The runs are replayed into a buffer prefilled with 0xEE, as a client would build its copy. A
    // stretch that no run covers keeps 0xEE and shows up as a difference from the packed block.
    for (const GameMessage& m : host.MessagesTo(4040))
        if (wire::Get16(m.data(), 0) == msgid::StateRun) {
            EXPECT_TRUE(ApplyStateRun(mirror.data(), m.data(), m.size()));
        }
    std::vector<uint8_t> packed(kMPGameSettingsSize);
    host.Block.Pack(packed.data());
    EXPECT_EQ(mirror, packed);
    const auto sent = host.MessagesTo(4040);
    // This has to be an ASSERT: the next line takes sent.back(), which needs a non-empty list.
    // That line also fixes the order, with the race names after the state runs and the last added
    // name at the very end.
    ASSERT_EQ(CountId(sent, msgid::RosterName), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(sent.back().data() + 4), "Blue");
    // A slot nobody connected to, or an index past the records, fills nothing.
    Receive(msgbuild::PlayerCreated(5, 5050), 0);
    Receive(msgbuild::PlayerCreated(12, 6060), 0);
    EXPECT_EQ(host.FindPlayerIndex(5050), -1);
    EXPECT_EQ(host.FindPlayerIndex(6060), -1);
}

TEST_F(HostMessagesTest, ALeavingPlayerFreesItsRecordAndItsSlot) {
    MPPlayerSlot& other = AddPlayer(0, 10, "Other");
    AddPlayer(2, 20, "Leaver");
    // Mute is indexed by record, not by player id. If the flag outlived player 20, whoever was
    // given record 2 next would start out muted for this player.
    other.Mute[2] = 1;
    Receive(msgbuild::PlayerDestroyed(20), 0);
    EXPECT_EQ(host.Block.Players[2].PlayerId, 0u);
    EXPECT_FALSE(host.ConnectSlots[2].InUse);
    EXPECT_EQ(other.Mute[2], 0) << "the next player in that record is heard";
    // Slots 1 and 2 are both free now, and the lowest one is returned.
    EXPECT_EQ(host.FindFreeConnectSlot(), 1);
}

TEST_F(HostMessagesTest, TwelveJoinsAndLeavesInARowKeepTheSlotsFree) {
    const ConnectRecord record = ConnectRecord::ForThisPlayer();
    // Thirteen rounds is one more than the twelve slots. If a leave failed to release its slot,
    // the thirteenth AdmitPlayer would find none and return Aborted.
    for (int cycle = 0; cycle < 13; ++cycle) {
        SCOPED_TRACE(cycle);
        const std::vector<uint8_t> data = record.Pack(static_cast<uint8_t>(cycle));
        uintptr_t slot = 99;
        ASSERT_EQ(host.AdmitPlayer(data.data(), data.size(), nullptr, &slot), NetResult::Ok);
        // The slot number handed out by admission comes back in PlayerCreated, which ties the new
        // player id to the slot reserved for it. Sender 0 marks the message as the host's own; the
        // same message from a client is dropped.
        Receive(msgbuild::PlayerCreated(static_cast<uint32_t>(slot), 100 + cycle), 0);
        Receive(msgbuild::PlayerDestroyed(100 + cycle), 0);
    }
}

TEST_F(HostMessagesTest, AdmissionChecksTheConnectRecord) {
    ConnectRecord good = ConnectRecord::ForThisPlayer();
    ConnectRecord oldVersion = good;
    oldVersion.Version = 0x1029;
    ConnectRecord otherMod = good;
    wire::CopyText(otherMod.ModName, sizeof otherMod.ModName, "SomeOtherMod");
    std::vector<uint8_t> ok = good.Pack(3);
    // The length must match exactly, so the same valid record is tried one byte short and one byte
    // long. Its contents are otherwise good, which leaves the size as the sole reason for refusal.
    std::vector<uint8_t> shortData(ok.begin(), ok.end() - 1);
    std::vector<uint8_t> longData = ok;
    longData.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        NetResult result;
    } cases[] = {
        {"84 bytes", ok, NetResult::Ok},
        {"83 bytes", shortData, NetResult::Aborted},
        {"85 bytes", longData, NetResult::Aborted},
        {"version", oldVersion.Pack(9), NetResult::Aborted},
        {"mod", otherMod.Pack(9), NetResult::Aborted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The free slot is read again for each case because the accepted one keeps its slot. The
        // first case takes slot 0, so the refused cases after it start and end with slot 1 as the
        // next free one.
        const int freeBefore = host.FindFreeConnectSlot();
        uintptr_t slot = 99;
        EXPECT_EQ(host.AdmitPlayer(c.data.data(), c.data.size(), nullptr, &slot), c.result);
        if (c.result == NetResult::Ok) {
            EXPECT_EQ(slot, static_cast<uintptr_t>(freeBefore));
        } else {
            EXPECT_EQ(host.FindFreeConnectSlot(), freeBefore) << "a refused player takes no slot";
        }
    }
}

TEST_F(HostMessagesTest, AThirteenthPlayerIsRefused) {
    const std::vector<uint8_t> data = ConnectRecord::ForThisPlayer().Pack(1);
    uintptr_t slot = 0;
    // One packed record serves for every admission, so identical connect data does not count as a
    // duplicate. The thirteenth attempt fails for lack of a slot and not because of its contents.
    for (int i = 0; i < kMPPlayers; ++i) ASSERT_EQ(host.AdmitPlayer(data.data(), data.size(), nullptr, &slot), NetResult::Ok);
    EXPECT_EQ(host.AdmitPlayer(data.data(), data.size(), nullptr, &slot), NetResult::Aborted);
    host.FreeConnectSlot(7);
    EXPECT_EQ(host.AdmitPlayer(data.data(), data.size(), nullptr, &slot), NetResult::Ok);
    // With the other eleven slots still taken, 7 is the one slot that admission can hand out.
    EXPECT_EQ(slot, 7u);
}

TEST_F(HostMessagesTest, RequestsNamingAnotherPlayerOrFromTheWrongSideAreDropped) {
    DefineTeam(1);
    DefineTeam(2);
    AddPlayer(0, 10, "Ann");
    AddPlayer(1, 11, "Bob");
    std::vector<uint8_t> before(kMPGameSettingsSize), after(kMPGameSettingsSize);
    // The packed block is the reference for every case below. The cases share one host, so a
    // change let through by one of them would also fail the comparison in those that follow.
    host.Block.Pack(before.data());
    GameMessage wrongLength = msgbuild::TeamRequest(10, 1);
    wrongLength.push_back(0);
    GameMessage unendedChat = msgbuild::ChatLine(10, 0xFF, "open");
    // Overwriting the final zero keeps the message length unchanged, so the missing terminator is
    // the one thing wrong with it.
    unendedChat.back() = '!';
    struct Case {
        const char* name;
        GameMessage message;
        uint32_t sender;
    } cases[] = {
        {"team request naming another player", msgbuild::TeamRequest(11, 1), 10},
        {"team request of an unknown player", msgbuild::TeamRequest(77, 1), 77},
        {"team request for an undefined team", msgbuild::TeamRequest(10, 3), 10},
        {"team request for team 0", msgbuild::TeamRequest(10, 0), 10},
        {"team request of the wrong length", wrongLength, 10},
        {"mute for an unknown player", msgbuild::MuteRequest(10, 77, true), 10},
        {"mute naming another sender", msgbuild::MuteRequest(11, 10, true), 10},
        {"talk naming another sender", msgbuild::TalkRequest(11, true), 10},
        {"a state run from a client", msgbuild::StateRun(0, before.data(), 4), 10},
        {"a created player from a client", msgbuild::PlayerCreated(1, 11), 10},
        {"a left player from a client", msgbuild::PlayerDestroyed(11), 10},
        {"console subscription while sharing is off", msgbuild::ConsoleSubscribe(10, true), 10},
        {"chat text without its zero", unendedChat, 10},
        {"chat line naming another sender", msgbuild::ChatLine(11, 0xFF, "forged"), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receive(c.message, c.sender);
        host.Block.Pack(after.data());
        EXPECT_EQ(after, before);
        // These requests are dropped without a reply code, unlike a valid request that is merely
        // turned down, such as one for a full team.
        EXPECT_TRUE(host.Sends.empty());
    }
}

TEST_F(HostMessagesTest, TeamMuteAndTalkRequestsChangeTheSendersRecord) {
    DefineTeam(1);
    // Bob, added below in team 2, takes its single place, so Ann's later request for that team
    // meets a full one.
    DefineTeam(2).MaxPlayers = 1;
    AddPlayer(0, 10, "Ann");
    AddPlayer(1, 11, "Bob", 2);
    Receive(msgbuild::TeamRequest(10, 1), 10);
    EXPECT_EQ(host.Block.Players[0].Team, 1);
    Receive(msgbuild::TeamRequest(10, 2), 10);
    EXPECT_EQ(host.Block.Players[0].Team, 1) << "team 2 is full";
    // Each answer goes back to the sender as a reply code.
    std::vector<int> codes;
    for (const GameMessage& m : host.MessagesTo(10))
        if (wire::Get16(m.data(), 0) == msgid::ReplyCode) codes.push_back(m[2]);
    // The code is the byte right after the 16-bit id. Joining team 1 answered 0, and the full team
    // 2 answered 1.
    EXPECT_EQ(codes, (std::vector<int>{0, 1}));
    Receive(msgbuild::MuteRequest(10, 11, true), 10);
    // The request names Bob by his player id 11, while the flag is stored under his record index
    // 1.
    EXPECT_EQ(host.Block.Players[0].Mute[1], 1);
    Receive(msgbuild::TalkRequest(10, true), 10);
    EXPECT_TRUE(host.Block.Players[0].Talking);
}

TEST_F(HostMessagesTest, ConsoleRequestsNeedConsoleSharing) {
    AddPlayer(0, 10, "Ann");
    Receive(msgbuild::ConsoleCommand(10, "list"), 10);
    EXPECT_TRUE(world.Commands.empty());
    host.ConsoleSharing = true;
    Receive(msgbuild::ConsoleCommand(10, "list"), 10);
    // This one names player 11 but arrives from 10, so it is dropped even though sharing is on.
    // The list checked below therefore holds a single command, stored as the sender's id, a colon
    // and the text.
    Receive(msgbuild::ConsoleCommand(11, "forged"), 10);
    Receive(msgbuild::ConsoleSubscribe(10, true), 10);
    EXPECT_EQ(world.Commands, std::vector<std::string>{"10:list"});
    EXPECT_TRUE(host.Block.Players[0].ConsoleSubscriber);
    // Console lines go to subscribers and to the player whose line runs,
    // also one in the lobby of a host without a running game (state 0).
    AddPlayer(1, 11, "Bob");
    AddPlayer(2, 12, "Cid", 0, 0);
    // The second argument is the player whose line runs. Ann gets the output as a subscriber and
    // Cid because he is that player; Bob is neither and gets nothing.
    host.SendChat("output", 12);
    EXPECT_EQ(CountId(host.MessagesTo(10), msgid::ConsoleLine), 1);
    EXPECT_EQ(CountId(host.MessagesTo(11), msgid::ConsoleLine), 0);
    EXPECT_EQ(CountId(host.MessagesTo(12), msgid::ConsoleLine), 1);
}

TEST_F(HostMessagesTest, ChatLinesGoToTheTeamAndTheHistoryWithoutEscapes) {
    AddPlayer(0, 10, "Host", 1);
    AddPlayer(1, 11, "Red\\c2", 1);
    AddPlayer(2, 12, "Blue", 2);
    host.Local.PlayerId = 10;
    // The two characters \b are an escape in the chat text. They are cut out before the line is
    // stored or passed on, so "attack \bnow" becomes "attack now" in both places.
    Receive(msgbuild::ChatLine(11, 1, "attack \\bnow"), 11);
    EXPECT_EQ(CountId(host.MessagesTo(11), msgid::ChatLine), 1) << "the sender's line comes back";
    EXPECT_EQ(CountId(host.MessagesTo(12), msgid::ChatLine), 0) << "another team hears nothing";
    ASSERT_EQ(world.ChatLines.size(), 1u);
    EXPECT_EQ(world.ChatLines[0].Player, 11u);
    EXPECT_EQ(world.ChatLines[0].Text, "attack now");
    const GameMessage back = host.MessagesTo(11).back();
    // The text starts at offset 7, after the id, the player and the team byte.
    EXPECT_STREQ(reinterpret_cast<const char*>(back.data() + 7), "attack now");
    // To everybody: one broadcast in the bundle.
    host.Sends.clear();
    Receive(msgbuild::ChatLine(12, 0xFF, "gg"), 12);
    // A short broadcast waits in the bundle, so without this flush no send to player 0 would exist
    // yet. MessagesTo looks inside bundles, which is why the chat line can be counted by its own
    // id.
    host.FlushBundles();
    EXPECT_EQ(CountId(host.MessagesTo(0), msgid::ChatLine), 1);
    EXPECT_EQ(world.ChatLines.size(), 2u);
    // Forged and unknown senders, unknown teams are dropped.
    Receive(msgbuild::ChatLine(11, 0xFF, "forged"), 12);
    Receive(msgbuild::ChatLine(12, 7, "no such team"), 12);
    EXPECT_EQ(world.ChatLines.size(), 2u);
}

TEST_F(HostMessagesTest, BroadcastsUnder256BytesTravelInTheBundleAndNoEmptyBundleIsSent) {
    host.FlushBundles();
    EXPECT_TRUE(host.Sends.empty()) << "no empty bundle";
    // A chat line is 7 bytes of header, the text and a closing zero: 7 + 247 + 1 = 255 bytes, and
    // one more letter gives 256. The two messages sit on either side of the bundling limit.
    const GameMessage small = msgbuild::ChatLine(5, 0xFF, std::string(247, 'a').c_str());
    const GameMessage large = msgbuild::ChatLine(5, 0xFF, std::string(248, 'b').c_str());
    ASSERT_EQ(small.size(), 255u);
    ASSERT_EQ(large.size(), 256u);
    host.SendTo(0, small.data(), small.size());
    EXPECT_TRUE(host.Sends.empty()) << "255 bytes wait in the bundle";
    // The large message leaves at once and overtakes the small one queued before it. Order is
    // therefore not kept between bundled and directly sent broadcasts, and the unpacked list below
    // shows large first, then small.
    host.SendTo(0, large.data(), large.size());
    ASSERT_EQ(host.Sends.size(), 1u);
    EXPECT_EQ(host.Sends[0].Bytes, large) << "256 bytes go alone";
    host.FlushBundles();
    ASSERT_EQ(host.Sends.size(), 2u);
    EXPECT_EQ(host.Sends[1].Id(), msgid::Bundle);
    EXPECT_TRUE(host.Sends[1].Reliable);
    const auto all = host.MessagesTo(0);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], small);
    host.FlushBundles();
    EXPECT_EQ(host.Sends.size(), 2u) << "flushed bundles start empty";
    // The own id loops back.
    host.Local.PlayerId = 10;
    host.SendTo(10, small.data(), small.size());
    // A message to the host's own id goes into its receive queue and not out through the
    // transport.
    EXPECT_EQ(host.QueueCount(), 1u);
}

TEST_F(HostMessagesTest, BundlesFromPlayersAreDroppedWhole) {
    AddPlayer(0, 10, "Ann");
    DefineTeam(1);
    MsgBundle b;
    // On its own this request would succeed, since team 1 is defined and Ann is the true sender.
    // Her team staying 0 shows that the bundle around it is what gets refused.
    b.Append(msgbuild::TeamRequest(10, 1));
    ASSERT_TRUE(b.Seal());
    Receive(GameMessage(b.Data(), b.Data() + b.Length()), 10);
    EXPECT_EQ(host.Block.Players[0].Team, 0);
}

TEST_F(HostMessagesTest, TheQueueRefusesPastItsBound) {
    // Two halves fill the queue exactly to kMaxBytes, which is still accepted; a single byte more
    // is refused. PumpMessages empties the queue and makes the room available again.
    std::vector<uint8_t> big(MsgQueue::kMaxBytes / 2, 0);
    EXPECT_TRUE(host.PushCopy(big.data(), big.size(), 10));
    EXPECT_TRUE(host.PushCopy(big.data(), big.size(), 10));
    EXPECT_FALSE(host.PushCopy(big.data(), 1, 10));
    host.PumpMessages();
    EXPECT_TRUE(host.PushCopy(big.data(), 1, 10));
}

TEST_F(HostMessagesTest, AClientSendingPastTheQueuesBoundIsDropped) {
    AddPlayer(1, 11, "Flood");
    std::vector<uint8_t> big(MsgQueue::kMaxBytes, 0);
    // The queue is filled under sender 12, so player 11's small message is the one that does not
    // fit. The drop falls on the sender whose message overflows the queue, not on the one who
    // filled it.
    ASSERT_TRUE(host.PushCopy(big.data(), big.size(), 12));
    std::vector<uint8_t> more = msgbuild::TalkRequest(11, true);
    NetMsgReceive m;
    m.SenderId = 11;
    m.Data = more.data();
    m.Size = more.size();
    m.Buffer = 0;
    // The handler keeps nothing (the transport frees the buffer) ...
    EXPECT_EQ(GServer::ServerMsgHandler(&host, NetMsg::Receive, &m), NetResult::Ok);
    // The handler merely notes the overflow; the connection is cut later, from Tick.
    EXPECT_TRUE(host.Dropped.empty());
    // ... and the next frame drops the sender.
    host.Tick(0);
    EXPECT_EQ(host.Dropped, std::vector<uint32_t>{11});
    EXPECT_FALSE(host.Block.Players[1].Talking) << "its message was not taken";
}

TEST_F(HostMessagesTest, KickAndBanDropTheConnectionAfterTheirMessage) {
    AddPlayer(0, 10, "Ann");
    AddPlayer(1, 11, "Bad \"Guy\"");
    // BanPlayer takes the identity code from the player's connect slot, so the slot needs one
    // before the ban.
    wire::CopyText(host.ConnectSlots[1].IdentityCode, sizeof host.ConnectSlots[1].IdentityCode, "c0ffee");
    host.Local.PlayerId = 10;
    EXPECT_FALSE(host.KickPlayer(10)) << "not the own player";
    EXPECT_FALSE(host.BanPlayer(0));
    EXPECT_FALSE(host.BanPlayer(77));
    EXPECT_TRUE(host.BanPlayer(11));
    // Exactly one send after four calls: the refused kick and the two refused bans, for id 0 and
    // an unknown id, sent nothing.
    ASSERT_EQ(host.Sends.size(), 1u);
    EXPECT_EQ(host.Sends[0].Player, 11u);
    EXPECT_EQ(host.Sends[0].Bytes, msgbuild::Kicked(11));
    EXPECT_EQ(host.Dropped, std::vector<uint32_t>{11});
    EXPECT_TRUE(host.IsBanned("c0ffee"));
    // The banned code is refused by this host (not only by internet hosts).
    ConnectRecord record = ConnectRecord::ForThisPlayer();
    wire::CopyText(record.IdentityCode, sizeof record.IdentityCode, "c0ffee");
    const std::vector<uint8_t> data = record.Pack(5);
    uintptr_t slot = 0;
    EXPECT_EQ(host.AdmitPlayer(data.data(), data.size(), nullptr, &slot), NetResult::Aborted);
    AddPlayer(2, 12, "Noisy");
    EXPECT_TRUE(host.KickPlayer(12));
    // A kick carries 10 where the ban carried 11, although the player dropped here is 12. The
    // value tells the two actions apart and is not the target's id.
    EXPECT_EQ(host.Sends.back().Bytes, msgbuild::Kicked(10));
    EXPECT_EQ(host.Dropped.back(), 12u);
}

TEST_F(HostMessagesTest, TheBanListFileHoldsOneQuotedNamePerCode) {
    AddPlayer(1, 11, "Spammer");
    wire::CopyText(host.ConnectSlots[1].IdentityCode, sizeof host.ConnectSlots[1].IdentityCode, "ab12");
    ASSERT_TRUE(host.BanPlayer(11));
    // BanPlayer writes the file itself, with no separate SaveBanList call. Lines end in \r\n on
    // disk but in a plain \n in BanListText.
    const std::string text = quarn::test::TempDir::Read(logs.Path() / GServer::kBanListFile);
    EXPECT_EQ(text, "ab12 \"Spammer\"\r\n");
    EXPECT_EQ(host.BanListText(), "ab12 \"Spammer\"\n");
    // Read back.
    RecordingServer other(&world);
    CVReader r;
    ASSERT_TRUE(r.OpenMemory("__bannedplayers__.dat", text.data(), text.size()));
    // The list is read into a second server that has banned nobody, so its one entry can come from
    // the file text alone.
    other.ReadBanList(&r);
    ASSERT_EQ(other.BanList.size(), 1u);
    EXPECT_STREQ(other.BanList[0].Name, "Spammer");
    EXPECT_STREQ(other.BanList[0].IdentityCode, "ab12");
}

TEST_F(HostMessagesTest, BadBanListsAreInputErrors) {
    // The hook turns an input error into an exception, which lets ReadTextError hand back its
    // message. It is global, so it must be cleared at the end or later tests would run with it.
    SetInputErrorHook(quarn::test::ThrowInputError);
    // Both strings are one character past their limits of 32 and 30; the table also tries the
    // longest lengths that still fit.
    const std::string longCode(33, 'a'), longName(31, 'n');
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // "" reads
    } cases[] = {
        {"two entries", "aa \"One\"\nbb \"Two\"\n", ""},
        {"empty", "", ""},
        {"name without quotes", "aa One\n", "Not a string"},
        {"code alone", "aa", "Unexpected end of file"},
        {"code of 32", std::string(32, 'a') + " \"x\"", ""},
        {"code of 33", longCode + " \"x\"", "Identity code longer than 32 characters"},
        {"name of 30", "aa \"" + std::string(30, 'n') + "\"", ""},
        {"name of 31", "aa \"" + longName + "\"", "Name longer than 30 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer h(&world);
        const std::string error = quarn::test::ReadTextError(
            c.text, [&](CVReader* r) { h.ReadBanList(r); }, GServer::kBanListFile);
        // A case that must read is compared with the empty string directly. Searching for "" would
        // succeed in any message, so an unexpected error would go unnoticed.
        if (!*c.error) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    SetInputErrorHook(nullptr);
}

TEST_F(HostMessagesTest, AnUnwritableBanListKeepsTheBan) {
    AddPlayer(1, 11, "Spammer");
    wire::CopyText(host.ConnectSlots[1].IdentityCode, sizeof host.ConnectSlots[1].IdentityCode, "ab12");
    // The parent folders do not exist, so the file cannot be created there.
    host.BanListFolder = (logs.Path() / "no" / "such" / "folder").string();
    // The ban's result does not depend on the save. SaveBanList reports the failure by itself, and
    // the entry stays in memory, where IsBanned finds it.
    EXPECT_TRUE(host.BanPlayer(11));
    EXPECT_FALSE(host.SaveBanList());
    EXPECT_TRUE(host.IsBanned("ab12"));
}

}  // namespace
