// The session base: queue, draining, players and budgets, chat lines.
#include "net/session/gmulti.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "net/bundle.h"
#include "net/messages.h"
#include "net/wire.h"

// Holds what both ends of a session share: a byte-bounded receive queue, the loop that drains it,
// and the lookups over player and team records. Pushes enter Queue under QueueLock; PumpMessages
// takes whole batches out, hands the messages to the virtual HandleMessage without the lock, and
// gives transport buffers back afterwards. The budget methods resolve a player id to a record and
// the record to its team before they touch a value. Init publishes the session through gMulti, and
// the destructor withdraws it if the pointer still names this object.
GMulti* gMulti = nullptr;
GServer* gServer = nullptr;

// ---- Queue ---------------------------------------------------------------------

bool MsgQueue::Push(const Node& node) {
    // bytes_ stays at or below kMaxBytes, so the subtraction cannot wrap, while adding a huge
    // Length to bytes_ could. With 16777210 of the 16777216 bytes held, a node of 6 bytes fits and
    // one of 7 is refused.
    if (node.Length > kMaxBytes - bytes_) return false;
    nodes_.push_back(node);
    bytes_ += node.Length;
    return true;
}

bool MsgQueue::PushCopy(uint32_t sender, const uint8_t* data, size_t length) {
    if (length > kMaxBytes - bytes_) return false;
    // The node gets an offset and no pointer, because a later insert may reallocate store_ and
    // move the bytes.
    const size_t at = store_.size();
    store_.insert(store_.end(), data, data + length);
    nodes_.push_back({sender, nullptr, 0, length, at});
    bytes_ += length;
    return true;
}

bool MsgQueue::Pop(Node& out) {
    if (head_ == nodes_.size()) return false;
    out = nodes_[head_++];
    bytes_ -= out.Length;
    // Neither handle nor pointer marks a stored copy. It needs a block of its own, since the store
    // is cleared below once the last node is out.
    if (!out.Handle && !out.Data) {
        out.Data = new uint8_t[out.Length];
        std::memcpy(out.Data, store_.data() + out.Offset, out.Length);
    }
    if (head_ == nodes_.size()) {
        nodes_.clear();
        store_.clear();
        head_ = 0;
    }
    return true;
}

void MsgQueue::TakeAll(std::vector<Node>& out, std::vector<uint8_t>& store) {
    out.clear();
    store.clear();
    // With nothing popped the vectors just trade places; otherwise the nodes from head_ on are
    // copied. Offsets stay valid both ways, because the whole store moves along, bytes of popped
    // copies included.
    if (head_ == 0) {
        out.swap(nodes_);
    } else {
        out.assign(nodes_.begin() + static_cast<std::ptrdiff_t>(head_), nodes_.end());
        nodes_.clear();
        head_ = 0;
    }
    store.swap(store_);
    bytes_ = 0;
}

// ---- Session -------------------------------------------------------------------

GMulti::GMulti(GSessionWorld* world) : world_(world ? world : &SessionWorld()) {}

GMulti::~GMulti() {
    if (gMulti == this) gMulti = nullptr;
    Log.Stop();
    FreeQueue();
}

bool GMulti::Init() {
    gMulti = this;
    Local.Language = static_cast<int32_t>(Options::Block.Misc.Language);
    return true;
}

void GMulti::FreeQueue() {
    std::lock_guard<std::mutex> lock(QueueLock);
    std::vector<MsgQueue::Node> nodes;
    std::vector<uint8_t> store;
    Queue.TakeAll(nodes, store);
    for (const MsgQueue::Node& n : nodes)
        if (n.Handle) NetReturnBuffer(n.Handle);
    // Called while a message is handed on: the rest of its batch goes too.
    if (inPump_ && pumpAt_ + 1 < pumping_.size()) {
        // The message in hand is left alone: its handler may still read the bytes, and
        // PumpMessages returns its buffer afterwards. In a batch of five with pumpAt_ at 1, nodes
        // 2 to 4 are returned and two remain, which ends the inner loop.
        for (size_t i = pumpAt_ + 1; i < pumping_.size(); ++i)
            if (pumping_[i].Handle) NetReturnBuffer(pumping_[i].Handle);
        pumping_.resize(pumpAt_ + 1);
    }
}

bool GMulti::OpenLogForReplay(const char* path) {
    Log.Path = path ? path : "";
    Log.Mode = kLogReplaying;
    Log.Clock.Set(0);
    return !Log.Path.empty();
}

bool GMulti::OpenLogForWrite() { return Log.OpenForWrite(LogFolder); }

void GMulti::Tick(float) { PumpMessages(); }

void GMulti::HandleMessage(const uint8_t*, size_t, uint32_t) {}

void GMulti::ReturnBuffer(NetBufferHandle handle) { NetReturnBuffer(handle); }

bool GMulti::PushCopy(const uint8_t* data, size_t length, uint32_t sender) {
    // Null or empty input gives the same false as a full queue.
    if (!data || length == 0) return false;
    std::lock_guard<std::mutex> lock(QueueLock);
    return Queue.PushCopy(sender, data, length);
}

bool GMulti::PushBuffer(uint8_t* data, size_t length, NetBufferHandle handle, uint32_t sender) {
    std::lock_guard<std::mutex> lock(QueueLock);
    return Queue.Push({sender, data, handle, length});
}

size_t GMulti::QueueCount() {
    std::lock_guard<std::mutex> lock(QueueLock);
    return Queue.Count();
}

void GMulti::PumpMessages() {
    // A message handed on that pumps again finds its batch taken: the
    // outer loop hands on what came meanwhile, in order.
    if (inPump_) return;
    inPump_ = true;
    for (;;) {
        {
            // Held just for the swap: the network thread can push while handlers run, and a
            // handler that queues a message does not lock the non-recursive mutex twice.
            std::lock_guard<std::mutex> lock(QueueLock);
            Queue.TakeAll(pumping_, pumpStore_);
        }
        if (pumping_.empty()) break;
        for (pumpAt_ = 0; pumpAt_ < pumping_.size(); ++pumpAt_) {
            // The node's fields, read before the message is handed on (which
            // may empty the rest of the batch).
            const MsgQueue::Node& node = pumping_[pumpAt_];
            const NetBufferHandle handle = node.Handle;
            const uint32_t sender = node.Sender;
            const size_t length = node.Length;
            // pumpStore_ stays put until the next TakeAll, as pushes made meanwhile go to the
            // queue's own store.
            uint8_t* data = handle ? node.Data : pumpStore_.data() + node.Offset;
            if (Log.Recording()) Log.Append(msglog::kReceived, data, length);
            // The length test guards the two id bytes. A refused bundle is neither opened nor
            // handed on, but its buffer is still returned below.
            if (length >= 2 && wire::Get16(data, 0) == msgid::Bundle) {
                if (AcceptsBundleFrom(sender, length))
                    OpenBundle(data, length, [this, sender](const uint8_t* m, size_t len) {
                        HandleMessage(m, len, sender);
                    });
            } else {
                HandleMessage(data, length, sender);
            }
            if (handle) ReturnBuffer(handle);
        }
        pumping_.clear();
    }
    pumpAt_ = 0;
    inPump_ = false;
}

// ---- Players and budgets --------------------------------------------------------

int GMulti::CountFirstTeamPlayers() const {
    int n = 0;
    for (const MPPlayerSlot& p : Block.Players)
        if (p.State != 0 && p.Team == 1) ++n;
    return n;
}

// Team 0 means no team, so record 0 is not handed out.
MPTeamSettings* GMulti::TeamOf(const MPPlayerSlot& slot) {
    if (slot.Team < 1 || slot.Team >= kMPTeamRecords) return nullptr;
    return &Block.Teams[slot.Team];
}

int GMulti::GetShipValueBudget(uint32_t playerId) {
    MPPlayerSlot* p = FindPlayer(playerId);
    MPTeamSettings* t = p ? TeamOf(*p) : nullptr;
    if (!t) return 0;
    // Individual selects the player's own Budget instead of the team's shared pool.
    return t->Individual ? p->Budget : t->AvailShipValue;
}

int GMulti::AddShipValue(uint32_t playerId, int delta) {
    MPPlayerSlot* p = FindPlayer(playerId);
    MPTeamSettings* t = p ? TeamOf(*p) : nullptr;
    if (!t) return 0;
    int32_t& pool = t->Individual ? p->Budget : t->AvailShipValue;
    // Summed in 64 bits so that the addition cannot overflow, then capped, then raised to the
    // floor. A pool of 500, a delta of -800 and a MinShipValue of 100 give -300, stored as 100.
    const int64_t sum = int64_t{pool} + delta;
    pool = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(sum, INT32_MAX), t->MinShipValue));
    return pool;
}

bool GMulti::CanAffordDevice(const MPShip& ship, int deviceTypeId) {
    const int owner = ship.OwnerSlot();
    if (owner < 0 || owner >= kMPPlayers) return false;
    MPPlayerSlot& p = Block.Players[owner];
    MPTeamSettings* t = TeamOf(p);
    if (!t || p.State == 3) return false;
    if (deviceTypeId <= 0 || deviceTypeId >= kMPDeviceTypes || t->DevTypeStock[deviceTypeId] == 0) return false;
    // The floor cannot be spent: with a budget of 1000 and a MinShipValue of 200, a price of 800
    // passes and 801 does not.
    return GetShipValueBudget(p.PlayerId) - t->MinShipValue >= World().DevicePrice(deviceTypeId);
}

int GMulti::CountShips(int teamId, uint32_t playerId, int shipTypeId, bool skipActive) {
    MPBattle* battle = World().Battle();
    if (!battle) return 0;
    int n = 0;
    auto count = [&](bool active) {
        for (MPShip* s : battle->Ships(active)) {
            if (active && !s->Present()) continue;
            const int owner = s->OwnerSlot();
            if (owner < 0 || owner >= kMPPlayers) continue;
            if (teamId && s->TeamId() != teamId) continue;
            if (playerId && Block.Players[owner].PlayerId != playerId) continue;
            if (shipTypeId && s->ShipTypeId() != shipTypeId) continue;
            ++n;
        }
    };
    if (!skipActive) count(true);
    count(false);
    return n;
}

bool GMulti::GetPeerFlag(uint32_t playerId) {
    MPPlayerSlot* own = FindPlayer(Local.PlayerId);
    const int other = FindPlayerIndex(playerId);
    // True when both records exist and the own one does not mute the other; an unknown player
    // gives false.
    return own && other >= 0 && own->Mute[other] == 0;
}

void GMulti::SendChatLine(int team, const char* text) {
    uint8_t t;
    if (team == 0) {
        MPPlayerSlot* own = FindPlayer(Local.PlayerId);
        if (!own) return;
        t = static_cast<uint8_t>(own->Team);
    } else {
        t = static_cast<uint8_t>(team);
    }
    const GameMessage m = msgbuild::ChatLine(Local.PlayerId, t, text ? text : "");
    Send(m.data(), m.size());
}

// Works in one buffer because the write position does not overtake the read position. A backslash
// and "n" between "a" and "b" leave "ab", two backslashes in a row both go, and a lone one at the
// end is dropped.
void StripRichTextEscapes(char* text) {
    if (!text) return;
    char* out = text;
    for (const char* in = text; *in; ++in) {
        if (*in == '\\') {
            if (!in[1]) break;
            ++in;
            continue;
        }
        *out++ = *in;
    }
    *out = 0;
}

const NetGuid& SessionApplicationGuid() {
    static const NetGuid guid = NetGuid::FromText("{42DF1E40-5420-4501-8B59-D7640282AAEF}");
    return guid;
}
