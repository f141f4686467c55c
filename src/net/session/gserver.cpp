// The host: hosting, admission, sending, the game's lifecycle and clock,
// and the handling of received messages. Teams, race names, ship value and
// the ban list live in gserverteams.cpp.
#include "net/session/gserver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "net/identity.h"
#include "net/masterclient.h"
#include "net/messages.h"
#include "net/mpgame.h"
#include "net/nat/natmanager.h"
#include "net/wire.h"
#include "platform/net/server.h"

namespace {
// The host's local addresses as text and port.
std::vector<std::pair<std::string, uint32_t>> LocalHostTexts(NetServer& server) {
    std::vector<std::pair<std::string, uint32_t>> out;
    std::vector<NetAddress> addresses;
    // A failed query gives an empty list, which the callers' loops simply pass over.
    if (server.GetLocalHostAddresses(&addresses) != NetResult::Ok) return out;
    for (const NetAddress& a : addresses) {
        char host[21];
        uint32_t port = 0;
        AddressToText(a, host, &port, nullptr);
        out.emplace_back(host, port);
    }
    return out;
}
}  // namespace

GServer::GServer(GSessionWorld* world) : GMulti(world) {}

// The transport is closed in the body, while the members ServerMsgHandler writes to, such as
// ConnectSlots and dropQueue_, still exist. Left to the member destructors, that order would hang
// on the order of declaration.
GServer::~GServer() {
    delete MasterClient;
    MasterClient = nullptr;
    if (NatActive) Nat().Shutdown(1000);
    if (server_) server_->Close();
    server_.reset();
    if (gServer == this) gServer = nullptr;
    ClearGameList();
    // The GMulti part returns what the queue still holds.
}

// Sets up the host's state short of the network. The host can work with server_ null: Transmit,
// Disconnect and UpdateApplicationDesc return at once then.
void GServer::InitWithoutTransport() {
    GMulti::Init();
    gServer = this;
    Published = false;
    // Shadow is the packed block that SendStateDelta compares against, so starting it equal to the
    // current block keeps the first delta down to later changes.
    Block.Pack(Shadow);
    const MultiplayerOptions& mp = Options::Block.Multiplayer;
    wire::CopyText(Local.Name, sizeof Local.Name, mp.PlayerName);
    Local.Face = static_cast<int32_t>(mp.PlayerFace);
    Guard.SetLimits({mp.HostMaxRecordsPerSecond, mp.HostMaxBytesPerSecond});
    ConsoleSharing = mp.HostConsoleSharing != 0;
}

bool GServer::Init() {
    InitWithoutTransport();
    // A game that cannot be opened costs a log line and does not stop the hosting.
    if (!LoadGameList("universe\\multiplayer\\", ".mpgame"))
        LogPrint("multiplayer host: a game of universe\\multiplayer\\ could not be opened");
    LoadGameList("universe\\mod_multiplayer\\", ".mpgame");
    LoadBanList();
    const MultiplayerOptions& mp = Options::Block.Multiplayer;
    if (mp.HostInternet) {
        // The router's port mapping is tried once a process; a server made
        // later reuses what the first found.
        static bool upnpStarted = false;
        // The flag takes StartUPnP's result, so a start that returned true is not repeated, while
        // one that returned false is tried again by the next host.
        if (!upnpStarted) {
            Nat().SetFacilitatorOverride(mp.RakNetServerIP);
            upnpStarted = Nat().StartUPnP();
        }
        Nat().SetWaitHook(SessionWaitFrame());
        const bool natStarted = Nat().StartHost();
        // Cleared before the result is looked at, so that the failure path does not leave the hook
        // installed.
        Nat().SetWaitHook(nullptr);
        if (!natStarted) {
            LogPrint("multiplayer host: NAT traversal could not start (port %u taken?)", unsigned{Nat().Config().peerPort});
            return false;
        }
        // Set before the transport starts, because ServerMsgHandler reads it to decide whether the
        // traversal manager hears of a player. Tick and the destructor go by it too.
        NatActive = true;
    }

    server_ = std::make_unique<NetServer>();
    if (server_->Initialize(this, &GServer::ServerMsgHandler, 0) != NetResult::Ok) {
        LogPrint("multiplayer host: the session transport could not start");
        // Back to null on failure, since the other methods take a non-null server_ for a working
        // transport.
        server_.reset();
        return false;
    }
    NetAddress device = MakeLocalAddress();
    if (mp.Port != 0) device.SetNumber("port", mp.Port);
    NetAppDesc desc;
    desc.Flags = kNetSessionClientServer | (mp.HostPassword[0] ? kNetSessionRequirePassword : 0);
    desc.Application = SessionApplicationGuid();
    // A dedicated host asks for one place more, as its own player takes no record there:
    // HostMaxPlayers 8 gives 9.
    desc.MaxPlayers = mp.HostMaxPlayers + (World().Dedicated() ? 1 : 0);
    desc.SessionName = mp.HostName;
    desc.Password = mp.HostPassword;
    const NetResult hosted = server_->Host(desc, device);
    // Wiped before the result is checked, so that the failure path clears the copy as well.
    NetWipe(desc.Password.data(), desc.Password.size());
    if (hosted != NetResult::Ok) {
        LogPrint("multiplayer host: hosting failed (%s)", NetResultName(hosted));
        server_.reset();
        return false;
    }
    // The first address the traversal manager accepts as local is used, and the search ends there.
    if (NatActive)
        for (const auto& [host, port] : LocalHostTexts(*server_))
            if (Nat().IsLocalAddress(host.c_str())) {
                Nat().SetLocalGameAddress(host.c_str(), static_cast<uint16_t>(port));
                break;
            }
    Block.GameState = 0;
    UpdateApplicationDesc();
    World().RefreshDialog();
    // Outside dedicated mode the host's own player takes the first record
    // and its connect slot.
    if (!World().Dedicated() && Local.PlayerId != 0) {
        // Slot and record share one index throughout the host, so record 0 must have slot 0
        // marked, or AdmitPlayer would give the same index to the first client.
        ConnectSlots[0].InUse = true;
        MPPlayerSlot& own = Block.Players[0];
        own = MPPlayerSlot{};
        own.PlayerId = Local.PlayerId;
        wire::CopyText(own.Name, sizeof own.Name, Local.Name);
        StripRichTextEscapes(own.Name);
        own.Face = Local.Face;
        own.Language = Local.Language;
        SendStateDelta();
    }
    // An internet host keeps a master-server client beside the session; the
    // server information panel shows its state.
    if (mp.HostInternet && !MasterClient) {
        MasterClient = new GMasterClient;
        // A failed Init is reported, but the client object stays and hosting goes on.
        if (!MasterClient->Init()) ReportAssertion("(MasterClient = new GMasterClient)->Init()", __FILE__, __LINE__);
        LogPrint("multiplayer host: master-server client ready for %s:%u", mp.MasterServerIP,
                 unsigned{mp.MasterServerPort});
    }
    LogPrint("multiplayer host: hosting \"%s\" on port %u", mp.HostName, unsigned{server_->GamePort()});
    return true;
}

NetEndpoint* GServer::GetDirectPlay() { return server_.get(); }

// ---- Games ----------------------------------------------------------------------

bool GServer::LoadGameList(const char* folder, const char* extension) {
    if (!VDisk) return true;
    CVFindData* f = VDisk->FindFirst(folder, extension);
    if (!f) return true;
    bool ok = true;
    do {
        // In a do-while loop, continue jumps to the condition, so FindNext still moves on and a
        // skipped entry cannot repeat forever.
        if (f->Folder) continue;
        CVReader* r = VDisk->Open(f->Path);
        if (!r) {
            ok = false;
            continue;
        }
        auto entry = std::make_unique<MPGameEntry>();
        entry->Read(r);
        entry->LoadUserConfig();
        r->Close();
        delete r;
        GameList.push_back(std::move(entry));
    } while (VDisk->FindNext(f));
    VDisk->FindClose(f);
    return ok;
}

void GServer::ClearGameList() {
    for (auto& e : GameList) e->ReleasePreview();
    GameList.clear();
}

// ---- Admission --------------------------------------------------------------------

int GServer::FindFreeConnectSlot() {
    for (int i = 0; i < kMPPlayers; ++i)
        if (!ConnectSlots[i].InUse) return i;
    return -1;
}

void GServer::FreeConnectSlot(int index) {
    // The index may come straight from a transport context value, so it is checked before it
    // selects a slot.
    if (index < 0 || index >= kMPPlayers) return;
    std::lock_guard<std::mutex> lock(QueueLock);
    ConnectSlots[index] = ConnectSlot{};
}

// Reserves a connect slot before a player record exists. The slot's index goes back as the player
// context, returns with the CreatePlayer message and finally selects the record in Block.Players.
NetResult GServer::AdmitPlayer(const uint8_t* data, size_t size, const NetAddress* address, uintptr_t* slot) {
    ConnectRecord record;
    if (!record.Unpack(data, size) || !record.Matches(Options::Block.Misc.GameName)) return NetResult::Aborted;
    // One lock spans the ban check, the search and the marking of the slot, so two connects cannot
    // be given the same index.
    std::lock_guard<std::mutex> lock(QueueLock);
    // Banned codes are refused on every host, not only on internet hosts.
    for (const BannedPlayer& b : BanList)
        if (std::strncmp(b.IdentityCode, record.IdentityCode, sizeof b.IdentityCode) == 0) return NetResult::Aborted;
    const int i = FindFreeConnectSlot();
    if (i < 0) return NetResult::Aborted;
    ConnectSlot& s = ConnectSlots[i];
    // Cleared first, so that nothing of a former holder's address stays behind when no address is
    // given.
    s = ConnectSlot{};
    s.InUse = true;
    wire::CopyText(s.IdentityCode, sizeof s.IdentityCode, record.IdentityCode);
    if (address) {
        uint32_t port = 0;
        AddressToText(*address, s.Address, &port, s.Relay);
        s.Port = s.Port2 = static_cast<uint16_t>(port);
        // The kind follows from whether AddressToText filled in a relay: 2 with one, 1 without.
        // The CreatePlayer case tells the two apart by the same test.
        s.AddressKind = s.Relay[0] ? 2 : 1;
    }
    if (slot) *slot = static_cast<uintptr_t>(i);
    return NetResult::Ok;
}

// The transport calls this with the session pointer given to Initialize. Arrivals and departures
// are not applied to the records here: they are queued as loop-back messages with sender 0, so
// that PumpMessages applies them on the main thread, in order with the messages received around
// them.
NetResult GServer::ServerMsgHandler(void* session, NetMsg id, void* message) {
    auto* self = static_cast<GServer*>(session);
    switch (id) {
    case NetMsg::IndicateConnect: {
        auto* m = static_cast<NetMsgIndicateConnect*>(message);
        // The traversal manager hears of the connecting player before AdmitPlayer decides, so also
        // of one that is then refused.
        if (self->NatActive && m->PlayerAddress) {
            char host[21] = {}, relay[21] = {};
            uint32_t port = 0;
            AddressToText(*m->PlayerAddress, host, &port, relay);
            const char* texts[2] = {host, relay};
            const uint16_t ports[2] = {static_cast<uint16_t>(port), static_cast<uint16_t>(port)};
            Nat().OnPlayerConnecting(texts, ports, relay[0] ? 2 : 1);
        }
        return self->AdmitPlayer(m->UserData, m->UserDataSize, m->PlayerAddress, &m->PlayerContext);
    }
    case NetMsg::IndicatedConnectAborted:
        // Gives back the slot AdmitPlayer reserved for a connect that did not become a player.
        self->FreeConnectSlot(static_cast<int>(static_cast<NetMsgIndicatedConnectAborted*>(message)->PlayerContext));
        return NetResult::Ok;
    case NetMsg::CreatePlayer: {
        auto* m = static_cast<NetMsgCreatePlayer*>(message);
        NetClientInfo info;
        // The host's own player is recognised by InvalidPlayer, as it has no client information. A
        // null server_ is treated the same way.
        const NetResult r = self->server_ ? self->server_->GetClientInfo(m->PlayerId, &info) : NetResult::InvalidPlayer;
        if (r == NetResult::InvalidPlayer) {
            self->Local.PlayerId = m->PlayerId;  // the host's own player
        } else {
            const GameMessage g = msgbuild::PlayerCreated(static_cast<uint32_t>(m->PlayerContext), m->PlayerId);
            self->PushCopy(g.data(), g.size(), 0);
            // The context is used as an index here, so its range is checked first; OnPlayerCreated
            // checks it again for the queued message.
            if (self->NatActive && m->PlayerContext < std::size(self->ConnectSlots)) {
                const ConnectSlot& c = self->ConnectSlots[m->PlayerContext];
                const char* texts[2] = {c.Address, c.Relay};
                const uint16_t ports[2] = {c.Port, c.Port2};
                Nat().OnPlayerCreated(static_cast<int>(m->PlayerId), texts, ports, c.Relay[0] ? 2 : 1);
            }
        }
        return NetResult::Ok;
    }
    case NetMsg::DestroyPlayer: {
        if (self->NatActive) Nat().OnPlayerLeft(static_cast<int>(static_cast<NetMsgDestroyPlayer*>(message)->PlayerId));
        const GameMessage g = msgbuild::PlayerDestroyed(static_cast<NetMsgDestroyPlayer*>(message)->PlayerId);
        self->PushCopy(g.data(), g.size(), 0);
        return NetResult::Ok;
    }
    case NetMsg::Receive: {
        auto* m = static_cast<NetMsgReceive*>(message);
        // Sender 0 marks the host's own loop-back, from which HandleMessage accepts player
        // creation and AcceptsBundleFrom accepts bundles. A transport message with that id must
        // therefore not reach the queue.
        if (m->SenderId == 0) return NetResult::Ok;
        // Pending tells the transport that the queue keeps the buffer, which PumpMessages gives
        // back later; Ok leaves the buffer with the transport.
        if (self->PushBuffer(m->Data, m->Size, m->Buffer, m->SenderId)) return NetResult::Pending;
        // Past the queue's bound: the sender is dropped on the main thread.
        std::lock_guard<std::mutex> lock(self->QueueLock);
        // PushBuffer has released QueueLock by now, so taking it again is allowed. An id can be
        // entered several times before Tick collects the list.
        self->dropQueue_.push_back(m->SenderId);
        return NetResult::Ok;
    }
    default:
        return NetResult::Ok;
    }
}

// ---- Sending ----------------------------------------------------------------------

void GServer::Transmit(uint32_t playerId, const uint8_t* data, size_t length, bool reliable) {
    if (!server_) return;
    // Both modes suppress the transport's loop-back, so a broadcast does not come back to the
    // host's own player; SendTo uses LoopBack to reach that one.
    server_->SendTo(playerId == 0 ? kNetAllPlayers : playerId, data, length, reliable ? 0 : 800,
                    reliable ? kNetSendGuaranteed | kNetSendNoLoopback : kNetSendNoComplete | kNetSendNoLoopback);
}

void GServer::LoopBack(const uint8_t* message, size_t length) { PushCopy(message, length, 0); }

// Picks one of three routes: the own player's messages go into the host's queue, another player's
// are sent at once, and short broadcasts wait in ReliableBundle for FlushBundles. A bundle that
// refuses a message leads to sending it directly.
void GServer::SendTo(uint32_t playerId, const uint8_t* message, size_t length) {
    if (!message || length == 0) return;
    // The zero test keeps a broadcast from being taken for the own player while Local.PlayerId is
    // still 0.
    if (playerId != 0 && playerId == Local.PlayerId) {
        LoopBack(message, length);
        return;
    }
    if (playerId != 0) {
        // Applies while AnnounceShipsTo collects for this player, so that messages and records
        // reach it in one bundle.
        if (playerId == PlayerBundleTarget && PlayerBundle.Append(message, length)) return;
        Transmit(playerId, message, length, true);
        return;
    }
    // A broadcast of 255 bytes may be bundled; one of 256 is sent by itself.
    if (length < 256 && ReliableBundle.Append(message, length)) return;
    Transmit(0, message, length, true);
}

void GServer::AppendRecord(const uint8_t* record, size_t size) {
    if (!record || size < 2) return;
    // While a target is set, records go to that one player and not to everybody, whichever kind of
    // bundle they would otherwise use.
    if (PlayerBundleTarget) {
        PlayerBundle.Append(record, size);
        return;
    }
    // A record FindMessage does not know goes into the reliable bundle. The size test above guards
    // the two id bytes read here.
    const MsgInfo* info = FindMessage(wire::Get16(record, 0));
    (info && info->bundle == MsgBundleKind::Unreliable ? UnreliableBundle : ReliableBundle).Append(record, size);
}

void GServer::FlushBundles() {
    // Seal has to succeed before the bytes are sent. If it returns false the bundle is not reset
    // and keeps its contents.
    if (!ReliableBundle.IsEmpty() && ReliableBundle.Seal()) {
        Transmit(0, ReliableBundle.Data(), ReliableBundle.Length(), true);
        ReliableBundle.Reset();
    }
    if (!UnreliableBundle.IsEmpty() && UnreliableBundle.Seal()) {
        Transmit(0, UnreliableBundle.Data(), UnreliableBundle.Length(), false);
        UnreliableBundle.Reset();
    }
}

// Reaches the console's subscribers and the player named by playerId, the host's own player
// excepted. With playerId 0 just the subscribers get the line, as empty records are passed over.
void GServer::SendChat(const char* text, uint32_t playerId) {
    const GameMessage m = msgbuild::ConsoleLine(text ? text : "");
    // Every player in the session, also one in the lobby of a host without
    // a running game (state 0): the output of a line a player ran goes back
    // to it whatever the game does.
    for (const MPPlayerSlot& p : Block.Players)
        if (p.PlayerId && p.PlayerId != Local.PlayerId && (p.ConsoleSubscriber || p.PlayerId == playerId))
            SendTo(p.PlayerId, m.data(), m.size());
}

// The delta goes into ReliableBundle, so the clients see it once FlushBundles has run, in order
// with the other bundled broadcasts.
void GServer::SendStateDelta() {
    uint8_t bytes[kMPGameSettingsSize];
    Block.Pack(bytes);
    ::SendStateDelta(bytes, Shadow, sizeof bytes, ReliableBundle);
}

// Reads the session description back, replaces its reserved data with a fresh host record and sets
// it again. The record is built from Block as it stands, so a caller changes the block first and
// calls this afterwards.
void GServer::UpdateApplicationDesc() {
    if (!server_) return;
    NetAppDesc desc;
    if (server_->GetApplicationDesc(&desc) != NetResult::Ok) return;
    uint8_t bytes[kMPGameSettingsSize];
    Block.Pack(bytes);
    // Internet clients find the host at the facilitator by its peer id.
    char peerId[21] = "";
    if (NatActive && !Nat().GetGuidText(peerId, sizeof peerId)) peerId[0] = 0;
    HostRecord = MakeHostRecord(desc, bytes, World().Dedicated(), GetIdentityCode().c_str(), peerId);
    uint8_t wireForm[kHostInfoMaxSize];
    const size_t n = HostRecord.Write(wireForm);
    // The buffer has room for the largest record, but just the n bytes Write produced are
    // published.
    desc.ReservedData.assign(wireForm, wireForm + n);
    desc.Password.clear();
    Published = server_->SetApplicationDesc(desc) == NetResult::Ok;
}

// Gives the form "host:port, host:port"; a port of 0 is left out together with its colon.
std::string GServer::GetLocalAddressText() {
    std::string text;
    if (!server_) return text;
    for (const auto& [host, port] : LocalHostTexts(*server_)) {
        if (!text.empty()) text += ", ";
        text += host;
        if (port) text += ":" + std::to_string(port);
    }
    return text;
}

// Asks the transport to drop the player and leaves the record alone. OnPlayerDestroyed clears that
// once the transport's DestroyPlayer message has passed through the queue.
void GServer::Disconnect(uint32_t playerId) {
    if (server_) server_->DestroyPlayer(playerId);
}

// ---- Game lifecycle --------------------------------------------------------------

bool GServer::StartGame(const MPGameEntry& entry) {
    // Closes a game that is running or over. Unless GameState was 0 already, this also sets the
    // players' Team to 0, so the records saved below carry no team of the old game.
    AbortGame();
    LastReplyCode = 0;
    // Assigning the game's settings replaces the whole block, Players included, so the connected
    // players are put aside and copied back.
    MPPlayerSlot players[kMPPlayers];
    std::copy(std::begin(Block.Players), std::end(Block.Players), players);
    Block = entry.Settings;  // offsets 0..9451: everything but the player records
    std::copy(std::begin(players), std::end(players), Block.Players);
    for (int t = 1; t < kMPTeamRecords; ++t) {
        MPTeamSettings& team = Block.Teams[t];
        if (team.TeamId == 0) continue;
        if (!team.Individual) team.RaceId = AddRosterName(team.Name);
        team.Gain = 0;
        team.Kills = 0;
    }
    for (MPPlayerSlot& p : Block.Players) {
        if (!p.PlayerId) continue;
        p.State = 1;
        p.Gain = 0;
        p.Kills = 0;
    }
    if (!World().EnterBattle(entry, Block)) return false;
    // Set after EnterBattle has succeeded, so a failed start leaves RunGameClock idle and EndGame
    // without effect.
    Block.GameState = 1;
    GameFinishedNotice = false;
    std::fill(std::begin(JumpInRefused), std::end(JumpInRefused), false);
    // -1 is also the key of a clock that does not run, so the first step of a running clock
    // differs from it and sends a delta.
    lastClockSecond_ = lastJumpSecond_ = -1;
    unstockedDevices_.clear();
    UpdateApplicationDesc();
    World().RefreshDialog();
    if (!World().Dedicated())
        if (MPBattle* battle = World().Battle()) battle->SetLocalPlayerIndex(FindPlayerIndex(Local.PlayerId));
    // With team 1 as the game's only team there is nothing to choose, so the players present are
    // put into it at once.
    bool onlyFirst = Block.Teams[1].TeamId != 0;
    for (int t = 2; t < kMPTeamRecords; ++t)
        if (Block.Teams[t].TeamId != 0) onlyFirst = false;
    if (onlyFirst)
        for (const MPPlayerSlot& p : Block.Players)
            if (p.State != 0) AssignToFirstTeam(p.PlayerId);
    OpenLogForWrite();
    // The block is queued ahead of the ships, the order OnPlayerCreated keeps for a player who
    // joins later.
    SendStateDelta();
    if (MPBattle* battle = World().Battle()) battle->AnnounceShips();
    VoiceRequested = Options::Block.Multiplayer.VoiceEnabled != 0;
    return true;
}

void GServer::EndGame() {
    // Lets a running game through and nothing else, so a second call, or AbortGame calling this
    // for a game already over, changes nothing.
    if (Block.GameState != 1) return;
    World().GameOver();
    Log.Stop();
    // The state turns to 2 between GameOver and LeaveBattle, so the description and the dialog
    // already show the end while the battle still stands.
    Block.GameState = 2;
    UpdateApplicationDesc();
    World().RefreshDialog();
    GameFinishedNotice = true;
    World().LeaveBattle();
    SendStateDelta();
}

void GServer::AbortGame() {
    if (Block.GameState == 0) return;
    // Read before EndGame turns the state to 2. The abort message below is meant for a game that
    // was still running, not for one already over.
    const bool running = Block.GameState == 1;
    EndGame();
    MPPlayerSlot players[kMPPlayers];
    std::copy(std::begin(Block.Players), std::end(Block.Players), players);
    // Resets the settings, again with the players put aside. Their Team is zeroed next, because
    // the team records it pointed to are gone.
    Block = MPGameSettings{};
    std::copy(std::begin(players), std::end(players), Block.Players);
    for (MPPlayerSlot& p : Block.Players) p.Team = 0;
    std::memset(RaceUsed, 0, sizeof RaceUsed);
    if (NatActive)
        for (const auto& [host, port] : LocalHostTexts(*server_))
            if (Nat().IsLocalAddress(host.c_str())) {
                Nat().SetLocalGameAddress(host.c_str(), static_cast<uint16_t>(port));
                break;
            }
    Block.GameState = 0;
    UpdateApplicationDesc();
    World().RefreshDialog();
    SendStateDelta();
    if (running) {
        // Transmitted directly and not through the bundle, so it can leave before the delta just
        // placed there.
        const GameMessage m = msgbuild::GameAborted();
        Transmit(0, m.data(), m.size(), true);
    }
}

void GServer::RunGameClock(float seconds) {
    if (Block.GameState != 1 || seconds <= 0) return;
    // The jump-in time runs from the game's start, preparation included,
    // and stands while the preparation is held; "unlimited" stays.
    int jumpKey = -1;
    if (Block.JumpInTime < MPGameSettings::kNoJumpInTime) {
        if (!HoldPreparation || !(Block.PrepareTime > 0))
            Block.JumpInTime = std::max(0.0f, Block.JumpInTime - seconds);
        jumpKey = static_cast<int>(std::ceil(Block.JumpInTime));
    }
    int key = -1;
    // Preparation and duration run one after the other: the step that brings PrepareTime to 0
    // takes nothing off Duration, which starts with the next step.
    if (Block.PrepareTime > 0) {
        if (!HoldPreparation) Block.PrepareTime = std::max(0.0f, Block.PrepareTime - seconds);
        key = static_cast<int>(std::ceil(Block.PrepareTime));
    } else if (Block.Duration > 0) {
        Block.Duration -= seconds;
        if (Block.Duration <= 0) {
            // Clamped so that the clients are sent 0 and not a negative rest. EndGame follows with
            // a delta of its own for the changed state, and the return skips the clock comparison
            // below.
            Block.Duration = 0;
            SendStateDelta();
            EndGame();
            return;
        }
        // The offset keeps the two phases apart: 90 seconds of duration give 1000090, 90 of
        // preparation give 90, so a change of phase shows as a change of key.
        key = 1000000 + static_cast<int>(std::ceil(Block.Duration));
    }
    // Rounding up limits the deltas to about one a second: 12.4 and 12.1 both give 13, and 11.9
    // gives 12 and sends. The jump-in time has its own key, as its seconds may turn at another
    // moment.
    if (key != lastClockSecond_ || jumpKey != lastJumpSecond_) {
        lastClockSecond_ = key;
        lastJumpSecond_ = jumpKey;
        SendStateDelta();
    }
}

// ---- Received messages -------------------------------------------------------------

void GServer::Tick(float seconds) {
    // The traversal manager answers punches and expires relays only while
    // it is pumped.
    if (NatActive) Nat().Update();
    std::vector<uint32_t> drop;
    {
        std::lock_guard<std::mutex> lock(QueueLock);
        // Swapped out under the lock and worked off without it, because Disconnect calls into the
        // transport, whose handler takes QueueLock itself.
        drop.swap(dropQueue_);
    }
    for (uint32_t id : drop) {
        LogPrint("multiplayer host: player %u sent past the queue's bound and is dropped", id);
        Disconnect(id);
    }
    Guard.Advance(seconds);
    // The inner max turns a negative step into 0, so that it cannot lengthen a wait. The waits and
    // Guard advance before the pump, so this frame's requests meet the current values.
    for (float& wait : ChangeWait) wait = std::max(0.0f, wait - std::max(0.0f, seconds));
    TeamChangeWait = std::max(0.0f, TeamChangeWait - std::max(0.0f, seconds));
    PumpMessages();
    // One delta for everything the frame's messages changed.
    if (deltaPending_) {
        deltaPending_ = false;
        SendStateDelta();
    }
    // Comes after the pump, so requests drained in this frame still find the game running when
    // this step ends it.
    RunGameClock(seconds);
}

// Resolves the transport's sender to its record, with 0 standing for the host's own player. A
// refusal is booked under request_, which HandleMessage must have set before.
MPPlayerSlot* GServer::TransportSender(uint32_t sender) {
    MPPlayerSlot* p = FindPlayer(sender ? sender : Local.PlayerId);
    if (!p) Guard.Refused(sender, request_, "the sender has no player record");
    return p;
}

// Requires the id written in the message to equal the transport's sender, so that a request from
// player 7 naming player 9 is refused. The four bytes at `at` must exist, which is why
// HandleMessage calls CheckMessage first.
MPPlayerSlot* GServer::SenderRecord(const uint8_t* message, size_t at, uint32_t sender) {
    const uint32_t claimed = wire::Get32(message, at);
    const uint32_t actual = sender ? sender : Local.PlayerId;
    if (claimed != actual) {
        Guard.Refused(sender, request_, "names another player as its sender");
        return nullptr;
    }
    return TransportSender(sender);
}

bool GServer::AcceptsBundleFrom(uint32_t sender, size_t length) {
    if (sender == 0) return true;
    // Admit counts the bundle against the sender's limits. A sender already past them gets no
    // further refusal here, and the bundle is dropped in either case.
    if (Guard.Admit(sender, msgid::Bundle, length))
        Guard.Refused(sender, msgid::Bundle, "a bundle from a player");
    return false;
}

void GServer::HandleMessage(const uint8_t* m, size_t n, uint32_t sender) {
    if (!m) return;
    // A message too short for an id gets 0, which avoids reading past its end.
    const uint16_t id = n >= 2 ? wire::Get16(m, 0) : 0;
    // Handled ahead of Guard, so arrivals and departures do not fall under the request limits. The
    // same ids from a real player skip this branch and face the request checks. The lengths are
    // exact: 2 bytes of id plus two 4-byte values make 10, and one value makes 6.
    if (sender == 0 && (id == msgid::PlayerCreated || id == msgid::PlayerDestroyed)) {
        // The host's own loop-back: from the transport's handler.
        if (id == msgid::PlayerCreated && n == 10) OnPlayerCreated(wire::Get32(m, 2), wire::Get32(m, 6));
        if (id == msgid::PlayerDestroyed && n == 6) OnPlayerDestroyed(wire::Get32(m, 2));
        return;
    }
    // Everything else is a request, also from the host's own screens. A
    // player past its limits has the rest of its second refused at once.
    if (!Guard.Admit(sender, id, n)) return;
    // Remembered for TransportSender and SenderRecord, which report refusals without being told
    // the message id.
    request_ = id;
    // The form is checked before the values, and both before the switch, because the cases read
    // fixed offsets without testing the length again.
    if (const MsgCheck check = CheckMessage(m, n, MsgSide::Client); check != MsgCheck::Ok) {
        char why[96];
        std::snprintf(why, sizeof why, "%s (%zu bytes)", MsgCheckText(check), n);
        Guard.Refused(sender, id, why);
        return;
    }
    if (const char* why = CheckRequestValues(m, n)) {
        Guard.Refused(sender, id, why);
        return;
    }
    switch (id) {
    case msgid::TeamRequest: {
        // Bytes 2 to 5 carry the sender's id and byte 6 the team; bytes 0 and 1 are the message
        // id.
        MPPlayerSlot* p = SenderRecord(m, 2, sender);
        const int team = m[6];
        if (!p) return;
        if (team >= kMPTeamRecords || Block.Teams[team].TeamId == 0) {
            Guard.Refused(sender, id, "no such team in the game");
            return;
        }
        Reply(*p, AssignToTeam(*p, team));
        // Marks the change and sends nothing yet: Tick sends one delta after the pump, however
        // many requests set the flag.
        deltaPending_ = true;
        return;
    }
    case msgid::AddShipRequest:
    case msgid::RemoveShipRequest: {
        MPPlayerSlot* p = SenderRecord(m, 8, sender);
        if (!p) return;
        const uint32_t fleet = wire::Get32(m, 2);
        const int code = id == msgid::AddShipRequest ? OnAddShip(*p, fleet, wire::Get16(m, 6))
                                                     : OnRemoveShip(*p, fleet, wire::Get16(m, 6));
        // kAnswered holds back the reply here, so that the request is not answered twice.
        if (code != kAnswered) Reply(*p, code);
        return;
    }
    case msgid::FitDeviceRequest: {
        // This request carries no sender id, so the record comes from the transport's sender
        // alone.
        MPPlayerSlot* p = TransportSender(sender);
        if (!p) return;
        Reply(*p, OnFitDevice(*p, wire::Get32(m, 7), wire::Get16(m, 2), wire::Get16(m, 4), m[6]));
        return;
    }
    case msgid::RemoveDeviceRequest: {
        MPPlayerSlot* p = TransportSender(sender);
        if (!p) return;
        Reply(*p, OnRemoveDevice(*p, wire::Get32(m, 4), wire::Get16(m, 2)));
        return;
    }
    case msgid::JumpInRequest: {
        MPPlayerSlot* p = SenderRecord(m, 2, sender);
        if (!p) return;
        Reply(*p, OnJumpIn(*p));
        return;
    }
    case msgid::DeleteShipRequest: {
        MPPlayerSlot* p = TransportSender(sender);
        if (!p) return;
        Reply(*p, OnDeleteNavPoint(*p, wire::Get16(m, 2)));
        return;
    }
    case msgid::GroupRequest: {
        MPPlayerSlot* p = TransportSender(sender);
        if (!p) return;
        Reply(*p, OnGroup(*p, m));
        return;
    }
    case msgid::MuteRequest: {
        MPPlayerSlot* p = SenderRecord(m, 2, sender);
        const int other = FindPlayerIndex(wire::Get32(m, 6));
        if (!p) return;
        if (other < 0) {
            Guard.Refused(sender, id, "no such player to mute");
            return;
        }
        // Mute is indexed by the other player's record, not by its id. That is why
        // OnPlayerDestroyed clears this index in the remaining records.
        p->Mute[other] = m[10] ? 1 : 0;
        UpdateTransmitTargets();
        deltaPending_ = true;
        return;
    }
    case msgid::TalkRequest: {
        MPPlayerSlot* p = SenderRecord(m, 2, sender);
        if (!p) return;
        p->Talking = m[6] != 0;
        UpdateTransmitTargets();
        deltaPending_ = true;
        return;
    }
    case msgid::ConsoleCommand: {
        if (!ConsoleSharing) {
            Guard.Refused(sender, id, "the host's console is not shared");
            return;
        }
        MPPlayerSlot* p = SenderRecord(m, 2, sender);
        if (!p) return;
        World().ConsoleCommand(p->PlayerId, reinterpret_cast<const char*>(m + 6));
        return;
    }
    case msgid::ConsoleSubscribe: {
        if (!ConsoleSharing) {
            Guard.Refused(sender, id, "the host's console is not shared");
            return;
        }
        MPPlayerSlot* p = SenderRecord(m, 2, sender);
        if (!p) return;
        p->ConsoleSubscriber = m[6] != 0;
        deltaPending_ = true;
        return;
    }
    case msgid::ChatLine:
        OnChatLine(m, n, sender);
        return;
    default:
        // The request forms of the battle's records: 3002..3120.
        if (id > msgid::ChatLine && id <= 3120)
            if (MPPlayerSlot* p = TransportSender(sender)) OnUnitRequest(*p, m, n);
        return;
    }
}

// Fills the record with the same index as the connect slot, then sends the newcomer the whole
// block, the race names and, in a running game, the ships. The other players learn of it through
// the pending delta.
void GServer::OnPlayerCreated(uint32_t slotIndex, uint32_t playerId) {
    if (slotIndex >= static_cast<uint32_t>(kMPPlayers) || playerId == 0) return;
    {
        std::lock_guard<std::mutex> lock(QueueLock);
        // The slot may have been freed while this message waited in the queue. The lock is needed
        // because the network thread writes the slots.
        if (!ConnectSlots[slotIndex].InUse) return;
    }
    MPPlayerSlot& p = Block.Players[slotIndex];
    p = MPPlayerSlot{};
    p.PlayerId = playerId;
    // The same state StartGame gives to the players already present, so a late player counts as
    // part of the running game.
    p.State = Block.GameState == 1 ? 1 : 0;
    NetClientInfo info;
    if (server_ && server_->GetClientInfo(playerId, &info) == NetResult::Ok) {
        wire::CopyText(p.Name, sizeof p.Name, info.Name.c_str());
        StripRichTextEscapes(p.Name);
        p.Face = static_cast<int32_t>(info.Face);
        p.Language = static_cast<int32_t>(info.Language);
    }
    deltaPending_ = true;
    // The whole block and the race names to the new player.
    uint8_t bytes[kMPGameSettingsSize];
    Block.Pack(bytes);
    // Cuts the block into runs, the last one shorter: 250 bytes with a run length of 100 would go
    // as 100, 100 and 50, at offsets 0, 100 and 200. They are sent directly to this player and do
    // not wait for a flush.
    for (size_t at = 0; at < sizeof bytes; at += kMaxRunLength) {
        const size_t count = std::min(kMaxRunLength, sizeof bytes - at);
        const GameMessage run = msgbuild::StateRun(static_cast<uint16_t>(at), bytes + at, count);
        SendTo(playerId, run.data(), run.size());
    }
    for (int i = 0; i < kMPPlayers; ++i) {
        // Unused names are left out. The number sent is kFirstRace plus the index, so gaps do not
        // shift the names that follow.
        if (!RaceUsed[i]) continue;
        const GameMessage name = msgbuild::RosterName(static_cast<uint16_t>(kFirstRace + i), RaceNames[i].c_str());
        SendTo(playerId, name.data(), name.size());
    }
    // A player joining a running game learns the ships already in its
    // battle, after the block that tells it the game runs.
    if (Block.GameState == 1) AnnounceShipsTo(playerId);
    UpdateApplicationDesc();
    World().RefreshDialog();
}

void GServer::AnnounceShipsTo(uint32_t playerId) {
    MPBattle* battle = World().Battle();
    if (!battle || playerId == 0) return;
    PlayerBundle.Reset();
    // From here AppendRecord collects in PlayerBundle. The target has to return to 0 right after
    // the announcement, or later records meant for everybody would end up with this player.
    PlayerBundleTarget = playerId;
    battle->AnnounceShips();
    PlayerBundleTarget = 0;
    if (!PlayerBundle.IsEmpty() && PlayerBundle.Seal()) Transmit(playerId, PlayerBundle.Data(), PlayerBundle.Length(), true);
    PlayerBundle.Reset();
}

void GServer::OnPlayerDestroyed(uint32_t playerId) {
    // An id without a record is ignored, such as a player who left before being entered. The index
    // is kept because the record, ChangeWait, the Mute entries and the connect slot all hang on
    // it.
    const int i = FindPlayerIndex(playerId);
    if (i < 0) return;
    // Leaving the team takes the player's ships out of the battle (waiting
    // ships removed, the others jumping out); whatever stays (a ship that
    // cannot jump) belongs to nobody from now on, so that the next player
    // to take the record does not inherit it.
    LeaveTeam(playerId);
    ReleasePlayerShips(i);
    LogPrint("multiplayer host: player %u left (record %d)", playerId, i);
    // Cleared after the team and the ships are dealt with, since FindPlayer can resolve the id
    // just as long as the record holds it.
    Block.Players[i] = MPPlayerSlot{};
    ChangeWait[i] = 0;
    for (MPPlayerSlot& p : Block.Players) p.Mute[i] = 0;
    // Freed after the record is cleared: from this point AdmitPlayer, on the network thread, may
    // give the index to a new player.
    FreeConnectSlot(i);
    Guard.Forget(playerId);
    UpdateTransmitTargets();
    deltaPending_ = true;
    UpdateApplicationDesc();
    World().RefreshDialog();
}

void GServer::OnChatLine(const uint8_t* m, size_t n, uint32_t sender) {
    MPPlayerSlot* p = SenderRecord(m, 2, sender);
    const int team = m[6];
    if (!p) return;
    // The line goes out as it came, its text cut at its end and without
    // escapes, built on the stack: chat is a host's busiest request.
    uint8_t line[kMaxChatLineLength];
    // Eight bytes are the least a line can have: 2 for the id, 4 for the sender, 1 for the team
    // and the closing zero. This also keeps n - 8 below from wrapping.
    if (n < 8 || n > sizeof line) return;  // longer lines were refused already
    std::memcpy(line, m, n - 1);
    line[n - 1] = 0;
    char* text = reinterpret_cast<char*>(line + 7);
    // The message check found the text's only zero at its end: a text
    // without a backslash has no escape to take out and keeps its length.
    size_t size = n;
    if (std::memchr(text, '\\', n - 8)) {
        StripRichTextEscapes(text);
        // Seven bytes of header and the closing zero make the 8. The text "a", backslash, "n", "b"
        // arrives with n = 12, shrinks to "ab" and goes out with size 10.
        size = 8 + std::strlen(text);
    }
    wire::Put32(line, 2, p->PlayerId);
    if (team == 0xFF) {
        // The broadcast does not come back to the host, so the host shows the line itself through
        // ChatLineAdded below.
        SendTo(0, line, size);
    } else {
        // The own player is left out because SendTo would loop the line back into the queue, where
        // HandleMessage would take it for a new chat request.
        for (const MPPlayerSlot& q : Block.Players)
            if (q.PlayerId && q.PlayerId != Local.PlayerId && q.Team == team) SendTo(q.PlayerId, line, size);
    }
    // A team's line shows on the host only when the host's player is of
    // that team (or has no record); a line to everybody always does.
    const MPPlayerSlot* own = team == 0xFF ? nullptr : FindPlayer(Local.PlayerId);
    if (!own || own->Team == team) World().ChatLineAdded(p->PlayerId, p->Name, text);
}
