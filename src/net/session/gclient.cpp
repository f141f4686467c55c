// The client: listing, favourites, joining and leaving, sending, and what
// it does with the host's messages.
#include "net/session/gclient.h"

#include <algorithm>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "net/bundle.h"
#include "net/masterclient.h"
#include "net/messages.h"
#include "net/nat/natmanager.h"
#include "net/wire.h"

// Runs the joining side of a session on two threads. The transport's network thread enters through
// ClientMsgHandler, which updates the server list under ClientLock, queues received messages and
// stores connection results in atomics. The main thread calls Tick, which drains the queue into
// HandleMessage and then starts a battle or leaves, so decisions made while draining are kept in
// flags such as startPending_ and pendingLeave_ until the drain ends. Init must come before
// listing or connecting, since it makes the transport client and the device address both use.
// Leave returns the object to idle, and Connect calls it first.
GClient* gClient = nullptr;

namespace {

// Battle-state messages: what the client's battle follows.
bool IsBattleState(uint16_t id) { return (id >= 1061 && id <= 1399) || (id >= 3002 && id <= 3120); }

// Games of the client's own game folders.
std::vector<std::unique_ptr<MPGameEntry>> OwnGames() {
    // Both folders go into one list without removing duplicates, so a mod game with the same type
    // and name as a game in the first folder counts twice, and StartBattle then refuses to choose
    // between them.
    auto games = ReadGameFolder("universe\\multiplayer\\", ".mpgame");
    for (auto& g : ReadGameFolder("universe\\mod_multiplayer\\", ".mpgame")) games.push_back(std::move(g));
    return games;
}

// A room of a received record, always terminated and without escapes.
void StripRoom(char* room, size_t size) {
    // StripRichTextEscapes gets no size and relies on the terminator, so the last byte is zeroed
    // first. A name that fills its whole room loses its last character.
    room[size - 1] = 0;
    StripRichTextEscapes(room);
}

}  // namespace

GClient::GClient(GSessionWorld* world) : GMulti(world) {}

GClient::~GClient() {
    // The network thread ends first, so nothing is queued while the base
    // frees the queue.
    client_.reset();
    delete MasterClient;
    MasterClient = nullptr;
    // Another client may have become the program's client since this one's Init, so the pointer is
    // cleared only when it still names this object.
    if (gClient == this) gClient = nullptr;
}

// The result tells only whether the transport client was made; the device address and the
// favourites are set up either way. Without a usable port option device_ keeps its default value.
bool GClient::Init() {
    GMulti::Init();
    gClient = this;
    std::memset(blockBytes_, 0, sizeof blockBytes_);
    const bool made = CreateDirectPlay();
    if (auto device = MakeAddress(nullptr, Options::Block.Multiplayer.Port)) device_ = *device;
    LoadFavourites();
    return made;
}

// Also used by Leave to cut a completed connection. On failure client_ stays null, which the
// methods using it test for, so a client without a transport can still show and edit favourites.
bool GClient::CreateDirectPlay() {
    VoiceRequested = false;
    // The old client goes before the NAT manager is shut down and the new one is made, so no
    // callback of the old connection runs during the change.
    client_.reset();
    if (NatActive) Nat().Shutdown(1000);
    NatActive = false;
    client_ = std::make_unique<NetClient>();
    const NetResult r = client_->Initialize(this, &GClient::ClientMsgHandler, 0);
    if (!NetSucceeded(r)) {
        LogPrint("Client->Initialize(this, ClientMsgHandler, 0) failed: %s", NetResultName(r));
        client_.reset();
        return false;
    }
    return true;
}

// ---- Listing ---------------------------------------------------------------------------

bool GClient::RefreshServerList(uint32_t mask, bool restart) {
    // The running probe and master query are stopped first, whatever the new mask is, so a source
    // that was switched off stops delivering.
    if (client_) client_->Cancel(0, kNetCancelEnum);
    StopMasterQuery();
    // The same mask without restart keeps the entries, and fresh answers update them in place. A
    // changed mask or a restart begins with an empty list, because old entries may come from
    // sources no longer asked for.
    if (restart || mask != lastMask_) {
        std::lock_guard<std::mutex> lock(ClientLock);
        hasSelected_ = false;
        serverList_.clear();
        if (mask & listsrc::Favourites) {
            for (const FavouriteServer& fav : Favourites.Items()) {
                ServerListEntry e;
                wire::CopyText(e.Host.IdentityCode, sizeof e.Host.IdentityCode, fav.IdentityCode);
                wire::CopyText(e.Host.HostName, sizeof e.Host.HostName, fav.HostName);
                // A favourite is listed before any answer has come, so it must not age; Tick
                // leaves entries with this lifetime alone.
                e.Lifetime = ServerListEntry::kForever;
                serverList_.push_back(e);
            }
        }
        ListChanged = true;
    }
    SourceMask = mask;
    if (mask & listsrc::Lan) EnumHosts();
    // A favourite stores a name and an identity code but no address, so the master server is asked
    // for favourites as well as for internet hosts.
    if (mask & (listsrc::Internet | listsrc::Favourites)) {
        if (!MasterClient) {
            MasterClient = new GMasterClient;
            if (!MasterClient->Init()) LogPrint("(MasterClient = new GMasterClient)->Init() failed");
        }
        masterQueryRequested_ = true;
    }
    // Leave zeroes SourceMask but not this copy, so refreshing with the same mask after a session
    // still finds the old list and keeps it.
    lastMask_ = mask;
    return true;
}

void GClient::EnumHosts() {
    // With no transport client there is nothing to probe with. Otherwise the answers arrive later,
    // on the network thread, in OnEnumResponse.
    if (!client_) return;
    NetAppDesc desc;
    desc.Application = SessionApplicationGuid();
    const NetResult r =
        client_->EnumHosts(desc, MakeLocalAddress(), device_, 0, 1000, 0, nullptr, &enumHandle_);
    if (!NetSucceeded(r))
        LogPrint("Client->EnumHosts(&adesc, hosta, deva, NULL, 0, INFINITE, 1000, INFINITE, NULL, &h, 0) failed: %s",
                 NetResultName(r));
}

void GClient::StopMasterQuery() {
    masterQueryRequested_ = false;
    if (MasterClient && MasterClient->IsConnected()) MasterClient->SendStopQuery();
}

std::vector<ServerListEntry> GClient::CopyServerList() {
    std::lock_guard<std::mutex> lock(ClientLock);
    return {serverList_.begin(), serverList_.end()};
}

size_t GClient::ServerCount() {
    std::lock_guard<std::mutex> lock(ClientLock);
    return serverList_.size();
}

void GClient::OnEnumResponse(const NetMsgEnumHostsResponse& r) {
    // The instance is the key the list is searched by, so an answer without one cannot be matched
    // to an entry and is ignored.
    if (!r.Desc || r.Desc->Instance.IsZero()) return;
    HostInfo info;
    // A record that does not read is no host of ours: nothing is listed.
    if (!info.Read(r.Desc->ReservedData.data(), r.Desc->ReservedData.size())) return;
    // The transport's instance names the session, whatever the record says.
    info.Instance = r.Desc->Instance;
    StripRoom(info.HostName, sizeof info.HostName);
    StripRoom(info.Description, sizeof info.Description);
    StripRoom(info.GameName, sizeof info.GameName);
    StripRoom(info.GameType, sizeof info.GameType);
    const uint32_t current = r.Desc->CurrentPlayers;
    // A dedicated host is itself counted as a player by the transport and is taken off: 5 becomes
    // 4 for a dedicated host and stays 5 for a playing one. The test for 0 keeps the unsigned
    // value from wrapping.
    info.CurrentPlayers = info.Dedicated && current > 0 ? current - 1 : current;

    std::lock_guard<std::mutex> lock(ClientLock);
    // A host that answers again updates its entry instead of adding a second one. The lock is
    // taken only now, after the record has been read and stripped in a local copy, so the main
    // thread waits as briefly as possible.
    auto it = std::find_if(serverList_.begin(), serverList_.end(),
                           [&](const ServerListEntry& e) { return e.Host.Instance == r.Desc->Instance; });
    if (it == serverList_.end()) it = serverList_.insert(serverList_.end(), ServerListEntry{});
    ServerListEntry& e = *it;
    e.Host = info;
    e.Responded = true;
    e.HasInfo = true;
    if (r.Sender) AddressToText(*r.Sender, e.AddressText, &e.Port, nullptr);
    e.Latency = r.RoundTripMs;
    e.Age = 0;
    // Each answer resets the age. An ordinary entry then lives 1.5 seconds plus the probe
    // interval, while one reached through the facilitator does not expire in Tick.
    e.Lifetime = e.ThroughFacilitator ? ServerListEntry::kForever : 1.5f;
    ListChanged = true;
}

// ---- Favourites --------------------------------------------------------------------------

void GClient::AddFavourite(const ServerListEntry& entry) {
    // A refused favourite (empty code or text too long) leaves the list unchanged, so the file is
    // not rewritten.
    if (!Favourites.Add(entry.Host.HostName, entry.Host.IdentityCode)) return;
    SaveFavourites();
}

void GClient::RemoveFavourite(const ServerListEntry& entry) {
    if (Favourites.Remove(entry.Host.IdentityCode)) SaveFavourites();
}

bool GClient::IsFavourite(const ServerListEntry& entry) const {
    return entry.Host.IdentityCode[0] && Favourites.Find(entry.Host.IdentityCode) != nullptr;
}

// Load replaces the list in memory, so additions and removals are saved at once rather than at
// exit.
void GClient::LoadFavourites() { Favourites.Load(FavouritesFile.empty() ? FavouritesPath() : FavouritesFile); }

void GClient::SaveFavourites() { Favourites.Save(FavouritesFile.empty() ? FavouritesPath() : FavouritesFile); }

// ---- Connection ----------------------------------------------------------------------------

bool GClient::Connect(int position, const char* password, const char* directAddress, uint32_t directPort) {
    // Leaving first clears hasDirect_, hasSelected_ and the old player and block data; the
    // branches below set only the flag they need and rely on the other being false.
    Leave();
    LastReplyCode = 0;
    if (directAddress && *directAddress) {
        auto address = MakeAddress(directAddress, directPort);
        if (!address) return false;
        direct_ = *address;
        hasDirect_ = true;
        // The entry is emptied so that no invite password or facilitator flag of an earlier listed
        // host affects a typed address.
        selected_ = ServerListEntry{};
        wire::CopyText(selected_.AddressText, sizeof selected_.AddressText, directAddress);
        selected_.Port = directPort;
    } else {
        std::lock_guard<std::mutex> lock(ClientLock);
        if (serverList_.empty()) {
            // The spare entry has no address, so with an empty list the join ends below in state 2
            // with InvalidAddress, while the method still returns true.
            selected_ = spare_;
        } else {
            auto it = serverList_.begin();
            // The walk stops at the last entry: with 3 hosts, position 7 gives index 2. A negative
            // position gives the first host. The entry is copied, so later changes to the list do
            // not touch the join.
            for (int i = 0; i < position && std::next(it) != serverList_.end(); ++i) ++it;
            selected_ = *it;
        }
        hasSelected_ = true;
    }
    const MultiplayerOptions& mp = Options::Block.Multiplayer;
    wire::CopyText(Local.Name, sizeof Local.Name, mp.PlayerName);
    Local.Face = static_cast<int32_t>(mp.PlayerFace);

    std::string pw = password ? password : "";
    if (selected_.InvitePassword[0]) pw = selected_.InvitePassword;
    // A password is sent only to a typed address, whose needs are unknown, or to a host whose
    // record asks for one. It is cut to 50 characters, so a 60-character text loses its last 10.
    password_ = !pw.empty() && (hasDirect_ || selected_.Host.PasswordFlag) ? pw.substr(0, 50) : std::string();

    // The state and results are reset before the transport is asked to connect. Its verdict comes
    // on the network thread and may arrive before Connect returns; a reset after the call could
    // overwrite it.
    ConnState = StateConnecting;
    FailureCode = 0;
    ConnectResult = connres::None;
    joinedId_ = 0;
    OpenLogForWrite();
    VoiceRequested = mp.VoiceEnabled != 0;
    ServerName = hasDirect_ ? directAddress : selected_.Host.HostName;
    ServerAddress = GetServerAddressText(selected_);

    // The join: the session's application and instance, the password, the
    // host's address and the 84-byte connect record.
    NetAppDesc desc;
    desc.Application = SessionApplicationGuid();
    if (!hasDirect_) desc.Instance = selected_.Host.Instance;
    desc.Password = password_;
    NetAddress host = direct_;
    if (!hasDirect_) {
        auto a = MakeAddress(selected_.AddressText, selected_.Port);
        if (!a || !selected_.AddressText[0]) {
            ConnectResult = connres::OtherFailure;
            FailureCode = static_cast<int32_t>(NetResult::InvalidAddress);
            ConnState = StateFailed;
            // True means only that the attempt was taken up. Callers must read ConnState, since a
            // join that could not start is reported there exactly like one the host refused.
            return true;
        }
        host = *a;
    }
    NetClientInfo info;
    info.Name = Local.Name;
    info.Face = static_cast<uint32_t>(Local.Face);
    info.Language = static_cast<uint32_t>(Local.Language);
    const std::vector<uint8_t> record = ConnectRecord::ForThisPlayer().Pack(NetGuid::Random().Bytes[0]);
    // Without a transport client the join fails with Uninitialized through the same path as a
    // refusal by the transport.
    NetResult r = client_ ? client_->SetClientInfo(info) : NetResult::Uninitialized;
    if (NetSucceeded(r)) r = client_->Connect(desc, host, device_, record.data(), record.size(), nullptr);
    if (!NetSucceeded(r)) {
        ConnectResult = connres::OtherFailure;
        FailureCode = static_cast<int32_t>(r);
        ConnState = StateFailed;
    }
    return true;
}

void GClient::OnConnectComplete(const NetMsgConnectComplete& r) {
    if (r.Result == NetResult::Ok) {
        // The own id is stored before ConnState becomes complete, so when Tick on the main thread
        // sees the completed state the id is already there. Tick, not this callback, copies it
        // into Local.
        joinedId_ = r.OwnPlayerId;
        if (hasSelected_ && selected_.ThroughFacilitator) {
            // The traversal manager binds our relay to our player.
            const char* texts[1] = {selected_.AddressText};
            const uint16_t ports[1] = {static_cast<uint16_t>(selected_.Port)};
            Nat().OnPlayerCreated(static_cast<int>(r.OwnPlayerId), texts, ports, 1);
        }
        FailureCode = 0;
        ConnectResult = connres::None;
        ConnState = StateComplete;
        return;
    }
    ConnectResult = r.Result == NetResult::InvalidPassword ? connres::InvalidPassword
                    : r.Result == NetResult::SessionFull   ? connres::SessionFull
                                                           : connres::OtherFailure;
    // The result and code are written before the state, so whoever sees StateFailed reads the
    // matching reason.
    FailureCode = static_cast<int32_t>(r.Result);
    ConnState = StateFailed;
}

void GClient::Leave() {
    EndBattleView();
    if (client_) client_->Cancel(0, kNetCancelConnect | kNetCancelSend);
    StopMasterQuery();
    // Only a completed connection needs a fresh transport client; a join still under way was
    // cancelled above. The old client must end before the queue is freed, or its thread could
    // queue more messages afterwards.
    if (ConnState == StateComplete) {
        CreateDirectPlay();
        // Messages of the session left behind are not acted on.
        FreeQueue();
    }
    // The language is the one field of the local player kept across sessions; Connect fills in the
    // name and face again from the options.
    const int32_t language = Local.Language;
    Block = MPGameSettings{};
    // The raw block must be cleared together with the unpacked one, or bytes of the old session
    // would show through until the new host's runs had covered them.
    std::memset(blockBytes_, 0, sizeof blockBytes_);
    Local = MPPlayerSlot{};
    Local.Language = language;
    joinedId_ = 0;
    HostPlayerId = 0;
    inBattle_ = startPending_ = wholeBlock_ = false;
    hasSelected_ = false;
    hasDirect_ = false;
    direct_ = NetAddress{};
    ConnState = StateIdle;
    SourceMask = 0;
    Log.Mode = kLogNone;
    pendingLeave_ = -1;
}

// Only a battle view closes: leaving from the browser stays there.
void GClient::EndBattleView() {
    if (World().Battle()) World().EndBattleView();
}

std::string GClient::GetServerAddressText(const ServerListEntry& entry) const {
    // The longest address form, "proxy ", 20 relay characters, a colon and a 10-digit port, takes
    // 37 characters and fits; snprintf cuts anything longer.
    char text[96];
    if (entry.ThroughFacilitator) {
        if (entry.RelayText[0])
            std::snprintf(text, sizeof text, "%s%s:%u", entry.Proxied ? "proxy " : "", entry.RelayText,
                          entry.RelayPort);
        else
            std::snprintf(text, sizeof text, "%s", entry.Host.NatPeerId);
        return text;
    }
    if (!entry.AddressText[0]) return std::string();
    std::snprintf(text, sizeof text, "%s:%u", entry.AddressText, entry.Port);
    return text;
}

// ---- Sending -------------------------------------------------------------------------------

void GClient::Send(const uint8_t* message, size_t length) {
    if (!client_ || !message || length == 0) return;
    client_->Send(message, length, 0, kNetSendGuaranteed);
    if (Log.Recording()) Log.Append(msglog::kSent, message, length);
}

void GClient::SendChat(const char* text) {
    const GameMessage m = msgbuild::ConsoleCommand(Local.PlayerId, text ? text : "");
    Send(m.data(), m.size());
}

void GClient::SendConsoleRequest(bool on) {
    const GameMessage m = msgbuild::ConsoleSubscribe(Local.PlayerId, on);
    Send(m.data(), m.size());
}

// ---- Replay --------------------------------------------------------------------------------

bool GClient::ReplayLog(const char* path, std::string* why) {
    if (!path) return false;
    std::string reason;
    // The whole log is checked before any state changes, which is what lets a refused replay leave
    // the client as it was.
    if (!CheckMessageLog(path, &reason)) {
        LogPrint("replay \"%s\" refused: %s", path, reason.c_str());
        if (why) *why = reason;
        return false;
    }
    Log.Mode = kLogNone;  // nothing is recorded while replaying
    // Messages are queued with sender 0, the mark of a replayed message that BattleRecord accepts
    // in place of the host's id.
    const ReplayRead read = ReadMessageLog(path, [&](const uint8_t* data, size_t length) {
        if (!PushCopy(data, length, 0)) LogPrint("replay \"%s\": the receive queue is full", path);
    });
    if (read.Stop == ReplayStop::OpenFailed) return false;
    ConnState = StateComplete;
    // The recorded end time is used only when the log has its end mark; any other stop sets the
    // clock to 0.
    Log.Clock.Set(read.Stop == ReplayStop::LogEnd ? read.EndTime : 0);
    PumpMessages();
    // With zero seconds no listed host ages, but a battle start or a leave left pending by the
    // replayed messages is carried out now.
    Tick(0);
    Log.Mode = kLogReplaying;
    return true;
}

// ---- Receiving -----------------------------------------------------------------------------

void GClient::Tick(float seconds) {
    if (ConnState == StateComplete && joinedId_ != 0) Local.PlayerId = joinedId_;
    if (ConnState == StateComplete && client_ && client_->HostPlayerId() != 0) HostPlayerId = client_->HostPlayerId();
    if (seconds > 0) {
        std::lock_guard<std::mutex> lock(ClientLock);
        for (auto it = serverList_.begin(); it != serverList_.end();) {
            // Entries that live forever stay at age 0. An ordinary entry is removed once more than
            // 2.5 seconds (1.5 + 1.0) have passed without an answer.
            if (it->Lifetime < ServerListEntry::kForever) it->Age += seconds;
            if (it->Age > it->Lifetime + kProbeInterval) {
                it = serverList_.erase(it);
                ListChanged = true;
            } else {
                ++it;
            }
        }
    }
    GMulti::Tick(seconds);
    // The start waits for the end of the drain so that the remaining runs of the block are in. A
    // kick or a missing game in the same drain takes precedence.
    if (startPending_ && wholeBlock_ && pendingLeave_ < 0) StartBattle();
    FollowOwnRace();
    // The network thread only sets ConnectResult; the leave happens here, after the queued
    // messages were handled, and does not replace a reason already given. Leave does not clear
    // ConnectResult, so the state test keeps an ended session from being left twice.
    if (ConnectResult == connres::SessionTerminated && ConnState == StateComplete && pendingLeave_ < 0)
        pendingLeave_ = static_cast<int32_t>(connres::SessionTerminated);
    if (pendingLeave_ >= 0) {
        // Leave resets pendingLeave_ to -1, so the reason is saved first. The world is told last,
        // when the client is already idle.
        const int reason = pendingLeave_;
        Leave();
        World().SessionLeft(reason);
    }
}

void GClient::HandleMessage(const uint8_t* message, size_t length, uint32_t sender) {
    if (pendingLeave_ >= 0) return;  // told to leave: the rest is not acted on
    // The fixed offsets read below depend on this check. A malformed message is logged only when
    // it has at least the two id bytes and the id is a battle one; others are dropped silently.
    const MsgCheck check = CheckMessage(message, length, MsgSide::Host);
    if (check != MsgCheck::Ok) {
        if (message && length >= 2 && IsBattleState(wire::Get16(message, 0)))
            DropRecord(wire::Get16(message, 0), "not a record of that id");
        return;
    }
    const uint16_t id = wire::Get16(message, 0);
    switch (id) {
        case msgid::StateRun: ApplyStateRun(message, length); return;
        case msgid::RosterName: {
            const uint16_t race = wire::Get16(message, 2);
            if (race < 50 || race > 61) return;
            char name[kRosterNameRoom];
            wire::GetText(message, 4, kRosterNameRoom, name);
            StripRichTextEscapes(name);
            World().NameRace(race, name);
            return;
        }
        // The reason byte is 0 to 255, so it can always be told from -1, which means no leave is
        // pending. Tick leaves after the drain, because Leave also frees the receive queue.
        case msgid::Kicked: pendingLeave_ = wire::Get8(message, 2); return;
        case msgid::GameAborted: World().GameAborted(); return;
        case msgid::ConsoleLine: {
            char text[kConsoleTextRoom];
            wire::GetText(message, 2, kConsoleTextRoom, text);
            World().ConsoleLine(text);
            return;
        }
        case msgid::ReplyCode: LastReplyCode = wire::Get8(message, 2); return;
        case msgid::ChatLine: AddChatLine(message, length); return;
        default: break;
    }
    if (IsBattleState(id)) BattleRecord(message, length, sender);
}

void GClient::DropRecord(uint16_t id, const char* why) {
    // The bit set covers ids below 4096; the bound test keeps a larger id from reaching it. An id
    // is logged once whatever the reason, so a second reason for the same id leaves no line.
    if (id >= droppedLogged_.size() || droppedLogged_.test(id)) return;
    droppedLogged_.set(id);
    LogPrint("battle message %u on a client dropped: %s", id, why);
}

void GClient::BattleRecord(const uint8_t* message, size_t length, uint32_t sender) {
    const uint16_t id = wire::Get16(message, 0);
    const ClientBattleHooks& battle = SessionClientBattle();
    // Fallback without a client battle; zerith registers RegisterClientBattle
    // (game/worldview/gvmirror.cpp) before it creates a client.
    if (!battle.Record) {
        if (!notBuiltLogged_.test(id)) {
            notBuiltLogged_.set(id);
            LogPrint("battle message %u on a client: not built yet", id);
        }
        return;
    }
    // Only the host speaks for the battle (a replayed log is the host's).
    if (sender != 0 && sender != HostPlayerId) return DropRecord(id, "not from the host");
    // The host's battle records follow the block, so a start still waiting for the end of the
    // drain is carried out now; otherwise the first records would be dropped as outside a battle.
    if (startPending_) StartBattle();
    if (!inBattle_) return DropRecord(id, "no battle running");
    battle.Record(message, length);
}

void GClient::FollowOwnRace() {
    MPBattle* battle = inBattle_ ? World().Battle() : nullptr;
    if (!battle) {
        // Forgetting the race outside a battle makes the next battle receive it again, even when
        // the player's race has not changed.
        playersRace_ = -1;
        return;
    }
    // The player commands the ships of his team's race: the battle's
    // players' race follows the own record (a team change changes it).
    const MPPlayerSlot* own = Local.PlayerId ? FindPlayer(Local.PlayerId) : nullptr;
    // Nothing is passed on before the own record is known or while the player has no team, and an
    // unchanged race is not set again each frame.
    if (!own || own->Team == 0 || own->RaceId == playersRace_) return;
    playersRace_ = own->RaceId;
    battle->SetPlayersRace(playersRace_);
}

void GClient::StartBattle() {
    // Cleared before anything can fail, so an unsuccessful start is tried once and not again on
    // each Tick.
    startPending_ = false;
    const ClientBattleHooks& battle = SessionClientBattle();
    // Fallback without a client battle; zerith registers RegisterClientBattle
    // (game/worldview/gvmirror.cpp) before it creates a client.
    if (!battle.Enter) {
        LogPrint("entering a client's multiplayer battle: not built yet");
        return;
    }
    auto games = ListGames ? ListGames() : OwnGames();
    const MPGameEntry* found = nullptr;
    int count = 0;
    for (const auto& g : games) {
        if (!g || std::strcmp(g->Settings.GameType, Block.GameType) != 0 ||
            std::strcmp(g->Settings.GameName, Block.GameName) != 0)
            continue;
        ++count;
        found = g.get();
    }
    // The match must be unique. With two matches found holds just the last one, which may not be
    // the host's game, so the client leaves as it does with none.
    if (count != 1) {
        LogPrint("multiplayer client: %d games of type \"%s\" named \"%s\": leaving", count, Block.GameType,
                 Block.GameName);
        if (battle.NoGame) battle.NoGame();
        pendingLeave_ = kLeftNoGame;
        return;
    }
    // The entry belongs to the local list, which is freed when this method returns, so the
    // reference is valid only during the call.
    inBattle_ = battle.Enter(*found);
    if (!inBattle_) LogPrint("multiplayer client: the battle of \"%s\" could not be entered", Block.GameName);
}

void GClient::ApplyStateRun(const uint8_t* message, size_t length) {
    // The global function of the same name copies the run into the raw bytes; a run it refuses
    // changes nothing here.
    if (!::ApplyStateRun(blockBytes_, message, length)) return;
    // A joiner gets the whole block as runs in offset order; the game it
    // tells of is entered once the last run is in, also where the runs
    // arrive over several frames.
    if (size_t(wire::Get16(message, 2)) + message[4] >= kMPGameSettingsSize) wholeBlock_ = true;
    // The old state is kept so that only a change triggers an action. A later run that leaves the
    // state at 1 does not start the battle again.
    const int32_t before = Block.GameState;
    // The whole block is unpacked from the raw bytes after each run, which brings back the names
    // as the host sent them. They must therefore be stripped again each time, while the raw bytes
    // stay unstripped so later runs fit their offsets.
    Block.Unpack(blockBytes_);
    for (MPPlayerSlot& p : Block.Players) StripRoom(p.Name, sizeof p.Name);
    for (MPTeamSettings& t : Block.Teams) StripRoom(t.Name, sizeof t.Name);
    // The runs of one change arrive in offset order, the state first: the
    // battle starts once the rest of the block is in (the end of this
    // drain, or the first battle record).
    if (before != 1 && Block.GameState == 1) {
        startPending_ = true;
        GameFinishedNotice = false;
    }
    if (before != 2 && Block.GameState == 2) {
        // A game that starts and finishes within one drain is not entered, because the pending
        // start is withdrawn here.
        startPending_ = false;
        inBattle_ = false;
        GameFinishedNotice = true;
        EndBattleView();
    }
}

void GClient::AddChatLine(const uint8_t* message, size_t length) {
    // {id, player id, team, text with its zero}: the zero must be there.
    if (length < 8 || message[length - 1] != 0) return;
    // The id takes bytes 0 and 1, the player id 2 to 5, the team byte 6, and the text starts at 7,
    // so the shortest accepted message is 8 bytes with an empty text.
    const uint32_t player = wire::Get32(message, 2);
    std::string text(reinterpret_cast<const char*>(message + 7));
    StripRichTextEscapes(text.data());
    // Stripping shortens the text in place but not the string's size: if 3 of 10 characters go,
    // the size is still 10 until it is cut to 7 here.
    text.resize(std::strlen(text.c_str()));
    // The player records' names are stripped as they arrive.
    const MPPlayerSlot* slot = FindPlayer(player);
    World().ChatLineAdded(player, slot ? slot->Name : "", text.c_str());
}

NetResult GClient::ClientMsgHandler(void* context, NetMsg id, void* message) {
    // The context is the object passed to Initialize; a static function has no other way to reach
    // it.
    auto* self = static_cast<GClient*>(context);
    if (!self || !message) return NetResult::Ok;
    switch (id) {
        case NetMsg::EnumHostsResponse:
            self->OnEnumResponse(*static_cast<NetMsgEnumHostsResponse*>(message));
            return NetResult::Ok;
        case NetMsg::ConnectComplete:
            self->OnConnectComplete(*static_cast<NetMsgConnectComplete*>(message));
            return NetResult::Ok;
        case NetMsg::Receive: {
            // Sender 0 is reserved for replayed messages, so a transport message without a sender
            // is queued as 1. Pending tells the transport that the queue now holds the buffer.
            auto* r = static_cast<NetMsgReceive*>(message);
            // Past the queue's bound the message is dropped (the transport
            // frees its buffer).
            return self->PushBuffer(r->Data, r->Size, r->Buffer, r->SenderId ? r->SenderId : 1)
                       ? NetResult::Pending
                       : NetResult::Ok;
        }
        // Only a flag is set, since leaving destroys the transport client and must not happen on
        // that client's own thread.
        case NetMsg::TerminateSession: self->ConnectResult = connres::SessionTerminated; return NetResult::Ok;
        default: return NetResult::Ok;
    }
}
