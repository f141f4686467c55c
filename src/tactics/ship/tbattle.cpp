// The battle's side of ships and devices: lists, deferred deletion, the
// multiplayer send interface, the screen hooks and the record builder.
#include "tactics/ship/tbattle.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "basic/core/error.h"
#include "platform/hooks.h"
#include "script/ruleset.h"
#include "tactics/ship/tlists.h"
#include "tactics/ship/trequestdrop.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "universe/uuniverse.h"

// The set lives for the whole run, so a name is logged once per program and not once per battle.
// The text must be zero-terminated and not null, because it is read up to its end.
void NotBuiltYet(const char* what) {
    // Looked up without building a string: the step calls this per ship.
    static std::set<std::string, std::less<>> logged;
    if (logged.find(std::string_view(what)) != logged.end()) return;
    logged.emplace(what);
    LogPrint("%s: not built yet", what);
}

// ---------------------------------------------------------------- network

namespace {
RequestRefusalScope* g_refusalScope = nullptr;
}  // namespace

// Scopes nest as a chain: the new one remembers the current one and the destructor puts it back.
// They must therefore end in the reverse order of their creation, as local variables do.
RequestRefusalScope::RequestRefusalScope() : outer_(g_refusalScope) { g_refusalScope = this; }
RequestRefusalScope::~RequestRefusalScope() { g_refusalScope = outer_; }

// With a scope open the reason goes to the innermost one instead of the log, and the first reason
// stays when several are reported. The result is false in both cases, so a handler can return this
// call directly.
bool RequestDropped(unsigned id, const char* why) {
    if (g_refusalScope) {
        if (!g_refusalScope->reason_) g_refusalScope->reason_ = why;
    } else {
        LogPrint("Request %u dropped: %s", id, why);
    }
    return false;
}

namespace {
TNetLink* gNetLink = nullptr;
TScreenHooks gScreenHooks;
}  // namespace

void SetTNetLink(TNetLink* link) { gNetLink = link; }
TNetLink* GetTNetLink() { return gNetLink; }
bool NetHostSession() { return gNetLink && gNetLink->HostSession(); }
bool NetInSession() { return gNetLink && gNetLink->InSession(); }
bool NetIsClient() { return gNetLink && gNetLink->IsClient(); }

namespace {
int gRecordsHeld = 0;
}
// A counter and not a flag, so that holds may overlap: records flow again once the last one is
// gone.
NetRecordsHeld::NetRecordsHeld() { ++gRecordsHeld; }
NetRecordsHeld::~NetRecordsHeld() { --gRecordsHeld; }

// A record that arrives during a hold is dropped, not queued. NetHostSession also proves the link
// is set before Append is called.
void NetRecord(const uint8_t* data, size_t size) {
    if (gRecordsHeld == 0 && NetHostSession()) gNetLink->Append(data, size);
}
// Requests ignore the hold counter; it concerns the host's records alone.
void NetRequest(const uint8_t* data, size_t size) {
    if (gNetLink && gNetLink->IsClient()) gNetLink->Send(data, size);
}

TRecord& TRecord::U8(uint32_t v) {
    bytes_.push_back(uint8_t(v));
    return *this;
}
// The low byte goes first, so 0x1234 is written as 34 12. Higher bits are cut off without notice.
TRecord& TRecord::U16(uint32_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
    return *this;
}
TRecord& TRecord::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
    return *this;
}
// The bit pattern is copied unchanged and then written like an integer: 1.0f is 0x3F800000 and
// becomes 00 00 80 3F.
TRecord& TRecord::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}
void TRecord::RecordOrRequest(bool request) const {
    if (!NetInSession()) return;
    if (NetIsClient()) {
        if (request) Request();
    } else {
        Record();
    }
}

// Exactly `field` bytes are written whatever the text, which keeps later fields at fixed offsets.
// "ABCDEF" in a field of 4 gives A, B, C and a zero; a null text gives zeros, and a field of 0
// writes nothing.
TRecord& TRecord::Text(const char* text, size_t field) {
    const size_t n = text ? std::min(std::strlen(text), field ? field - 1 : 0) : 0;
    for (size_t i = 0; i < field; ++i) bytes_.push_back(i < n ? uint8_t(text[i]) : 0);
    return *this;
}

// Ids that differ only above bit 15 share a number: 0x10005 and 0x5 both give 5. A null object
// gives 0.
uint16_t UnitNumber(Vars* object) { return object ? uint16_t(object->GetID() & 0xFFFFu) : 0; }

// Slots 0 to 11 become 1 to 12 and anything else becomes 0; PlayerSlotOfOwner is the exact inverse
// and must keep the same bounds.
uint32_t OwnerNumber(int playerSlot) { return playerSlot >= 0 && playerSlot < 12 ? uint32_t(playerSlot) + 1 : 0; }
int PlayerSlotOfOwner(uint32_t owner) { return owner >= 1 && owner <= 12 ? int(owner) - 1 : -1; }

// The whole table is replaced, so a hook left null in the argument is switched off even if it was
// set before.
void SetTScreenHooks(const TScreenHooks& hooks) { gScreenHooks = hooks; }
const TScreenHooks& GetTScreenHooks() { return gScreenHooks; }
HOOK_PROBE("TScreenHooks.ForgetShip", gScreenHooks.ForgetShip);
HOOK_PROBE("TScreenHooks.RefreshSelection", gScreenHooks.RefreshSelection);
HOOK_PROBE("TScreenHooks.DeviceRemoved", gScreenHooks.DeviceRemoved);
HOOK_PROBE("TScreenHooks.DeviceInstalled", gScreenHooks.DeviceInstalled);
HOOK_PROBE("TScreenHooks.ForgetShipDialogs", gScreenHooks.ForgetShipDialogs);
HOOK_PROBE("TScreenHooks.WaitFrame", gScreenHooks.WaitFrame);

// ---------------------------------------------------------------- the battle

bool (*TBattle::WorldViewMotionHalt)() = nullptr;
HOOK_PROBE("TBattle.WorldViewMotionHalt", TBattle::WorldViewMotionHalt);

TBattle::TBattle() {
    // RepairFactor has no initialiser in the class, so it must be filled here. In the table below
    // column 0 keeps its zero and the universe's row 0 is skipped: ExperienceTable[0][1] comes
    // from XPCategories[1][0].
    for (float& f : RepairFactor) f = 1.0f;
    // The experience thresholds default to the universe's crew table.
    if (Universe)
        for (int k = 0; k < 3; ++k)
            for (int n = 0; n < 5; ++n) ExperienceTable[k][n + 1] = Universe->Crew.XPCategories[k + 1][n];
}

// The two ship loops end only because a deleted ship takes itself out of its list. Deferred ships
// go first, since deleting them through the lists would leave their pointers behind in deferred_.
TBattle::~TBattle() {
    // Shots let go of the effects they hold before any entity goes.
    ReleaseBattleShots(this);
    // Ships go while the lists they leave still exist.
    RunDeferredDeletes();
    while (Ships.First) delete Ships.First;
    while (RemovedShips.First) delete RemovedShips.First;
    while (TLostShip* l = LostShips.First) {
        ListRemove(LostShips, l, &TLostShip::Prev, &TLostShip::Next);
        delete l;
    }
    while (TKillCount* k = Kills.First) {
        ListRemove(Kills, k, &TKillCount::Prev, &TKillCount::Next);
        delete k;
    }
}

// The battle owns the entry and frees it in its destructor; the caller fills in the fields.
TLostShip* TBattle::AppendLostShip() {
    auto* l = new TLostShip();
    ListAppend(LostShips, l, &TLostShip::Prev, &TLostShip::Next);
    return l;
}
TKillCount* TBattle::AppendKill() {
    auto* k = new TKillCount();
    ListAppend(Kills, k, &TKillCount::Prev, &TKillCount::Next);
    return k;
}

TShip* TBattle::Ship_Find(UShip* ship) const {
    for (TShip* s = Ships.First; s; s = s->Next)
        if (s->uShip == ship) return s;
    return nullptr;
}

// A race outside the table, or a missing universe, gives 0, which is neither allied nor hostile.
// The table is read in one direction only, which is why AreAllied asks both ways.
int TBattle::Relation(int a, int b) const {
    if (!Universe || a < 0 || b < 0 || a >= kRaceCount || b >= kRaceCount) return 0;
    return Universe->Relations[a][b];
}

void TBattle::ClearShipReferences(Vars* object) {
    if (!object) return;
    // Warnings about the object (a device) go from every ship's queue.
    if (TWarnings::AnySubjects())
        for (TListHeader<TShip>* list : {&Ships, &RemovedShips})
            for (TShip* t = list->First; t; t = t->Next)
                if (t->Warnings) t->Warnings->RemoveFor(object);
    if (TDevice* d = object->AsTDevice()) ForgetDeviceInShots(this, d);
    TShip* s = object->AsTShip();
    if (!s) return;
    // A new TShip pointer in the battle must be added to this list, or it would dangle once its
    // ship is deleted.
    for (TShip** p : {&TargetShip, &OrderSlot, &LookedAt, &PrevLookedAt, &Followed, &Focused, &PlayerFocus, &SyncShip})
        if (*p == s) *p = nullptr;
}

void TBattle::RaiseRaceEvent(Vars* ship, VarTree* args, const char* name, int race) {
    FireRaceEvent(ship, args, name, race);
}

// A ship is listed once at most, because a second entry would delete it twice.
void TBattle::DeferDelete(TShip* ship) {
    if (ship && !IsDeferred(ship)) deferred_.push_back(ship);
}
bool TBattle::IsDeferred(const TShip* ship) const {
    return std::find(deferred_.begin(), deferred_.end(), ship) != deferred_.end();
}
void TBattle::CancelDeferred(TShip* ship) {
    deferred_.erase(std::remove(deferred_.begin(), deferred_.end(), ship), deferred_.end());
}
void TBattle::RunDeferredDeletes() {
    while (!deferred_.empty()) {
        TShip* s = deferred_.front();
        // The entry leaves the list before the ship is deleted, and the list is read afresh each
        // round, so a destructor may defer or cancel other ships meanwhile.
        deferred_.erase(deferred_.begin());
        delete s;
    }
}

// Preloaded records which list holds the ship, and UnlinkShip picks the list by it, so the flag
// must not change while the ship is linked. The sight blockers are updated last because they
// depend on both the links and the flag.
void TBattle::LinkShip(TShip* ship, bool removed) {
    ListAppend(removed ? RemovedShips : Ships, ship, &TShip::Prev, &TShip::Next);
    ship->Preloaded = removed;
    CarriedObjectsChanged(ship);
}
void TBattle::UnlinkShip(TShip* ship) {
    ListRemove(ship->Preloaded ? RemovedShips : Ships, ship, &TShip::Prev, &TShip::Next);
    CarriedObjectsChanged(ship);
}

bool TBattle::InShipsList(const TShip* ship) const {
    // A ship alone in the list has no neighbours, hence the test against First. Unlinked ships
    // must have both links null for this to answer false.
    return !ship->Preloaded && (ship->Prev || ship->Next || Ships.First == ship);
}

// The answer is worked out anew from the ship's present state, so repeated calls do no harm and a
// ship is never entered twice.
void TBattle::CarriedObjectsChanged(TShip* ship) {
    const auto at = std::find(sightBlockers_.begin(), sightBlockers_.end(), ship);
    const bool blocks = ship->NumShadowEffects() > 0 && InShipsList(ship);
    if (blocks && at == sightBlockers_.end())
        sightBlockers_.push_back(ship);
    else if (!blocks && at != sightBlockers_.end())
        sightBlockers_.erase(at);
}

