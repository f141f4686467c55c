// The registered world of the sessions and the world that has nothing.
#include "net/session/sessionworld.h"

#include <cstring>
#include <vector>

#include "basic/core/error.h"

namespace {

GSessionWorld* g_world = nullptr;

// Each missing piece is logged once. The callers pass their own literals,
// a handful of them: a frame may ask this for every chat line it handles,
// so the texts said are kept as they came, with no allocation and no text
// built.
void NotBuilt(const char* what) {
    static std::vector<const char*> said;
    for (const char* s : said)
        if (s == what || std::strcmp(s, what) == 0) return;
    said.push_back(what);
    LogPrint("%s: not built yet", what);
}

}  // namespace

GSessionWorld& SessionWorld() {
    static GNoSessionWorld none;
    return g_world ? *g_world : none;
}

void SetSessionWorld(GSessionWorld* world) { g_world = world; }

WaitFrameHook& SessionWaitFrame() {
    static WaitFrameHook hook = nullptr;
    return hook;
}

ClientBattleHooks& SessionClientBattle() {
    static ClientBattleHooks hooks;
    return hooks;
}

ChatSink& SessionChatSink() {
    static ChatSink sink = nullptr;
    return sink;
}

// The world of no world view: the fallback of the network tests. zerith's
// world view registers its own (RegisterSessionWorld, in GVSpace::StartServer
// and GVSpace::StartClient) before any session exists.
bool GNoSessionWorld::EnterBattle(const MPGameEntry&, MPGameSettings&) {
    NotBuilt("multiplayer battle (no world view registered)");
    return false;
}
void GNoSessionWorld::GameOver() { NotBuilt("MPGameOver event (no world view registered)"); }
void GNoSessionWorld::LeaveBattle() { NotBuilt("leaving the multiplayer battle (no world view registered)"); }
void GNoSessionWorld::NameRace(int, const char*) { NotBuilt("race names (no universe registered)"); }
void GNoSessionWorld::ChatLineAdded(uint32_t, const char*, const char*) {
    NotBuilt("chat history (no world view registered)");
}
void GNoSessionWorld::ConsoleCommand(uint32_t, const char*) { NotBuilt("console lines of players (no console registered)"); }
void GNoSessionWorld::SessionLeft(int) { NotBuilt("leaving the session (no world view registered)"); }
void GNoSessionWorld::GameAborted() { NotBuilt("returning to the lobby (no world view registered)"); }
void GNoSessionWorld::ConsoleLine(const char*) { NotBuilt("the host's console lines (no console registered)"); }
void GNoSessionWorld::EndBattleView() { NotBuilt("closing the battle view (no world view registered)"); }

// ---- The battle's side of the host's requests, where the battle has none -------
// Fallbacks of the network tests' battles: zerith's battle (GVBattle of
// RegisterSessionWorld, game/worldview/gvsession.cpp) overrides each one.

void MPBattle::AnnounceShips() { NotBuilt("multiplayer battle: announcing the ships to the clients"); }
int MPBattle::ShipTypeValue(int) {
    NotBuilt("multiplayer battle: the value of a ship type");
    return -1;
}
MPShip* MPBattle::AddWaitingShip(int, int) {
    NotBuilt("multiplayer battle: buying a waiting ship");
    return nullptr;
}
bool MPBattle::DiscardWaitingShip(MPShip&) {
    NotBuilt("multiplayer battle: discarding a waiting ship");
    return false;
}
MPShip* MPBattle::FindShip(uint16_t) {
    NotBuilt("multiplayer battle: finding a ship by unit");
    return nullptr;
}
MPShip* MPBattle::DeviceShip(uint16_t, int*) {
    NotBuilt("multiplayer battle: finding a device by unit");
    return nullptr;
}
bool MPBattle::FitDevice(MPShip&, int, int) {
    NotBuilt("multiplayer battle: fitting a device");
    return false;
}
bool MPBattle::RemoveDevice(MPShip&, uint16_t) {
    NotBuilt("multiplayer battle: removing a device");
    return false;
}
bool MPBattle::JumpIn(MPShip&, const MPTeamSettings&) {
    NotBuilt("multiplayer battle: jumping in");
    return false;
}
bool MPBattle::DeleteNavPoint(uint16_t, int) {
    NotBuilt("multiplayer battle: deleting a navigation point");
    return false;
}
bool MPBattle::StoreGroup(int, int, const std::vector<MPShip*>&) {
    NotBuilt("multiplayer battle: groups");
    return false;
}
bool MPBattle::ApplyUnitRequest(const uint8_t*, size_t, int) {
    NotBuilt("multiplayer battle: unit requests");
    return false;
}
