// What the game object's hooks answer the layers below: in a multiplayer
// game a ship takes orders only when its owner's team has the command
// panel, on the host as on a client.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "game/gamehooks.h"
#include "net/session/gmulti.h"
#include "tactics/orders/tcommand.h"
#include "tactics/ship/tship.h"

namespace {

// A session of its own that sends nothing.
class Session : public GMulti {
public:
    bool IsActive() const override { return true; }
    void Send(const uint8_t*, size_t) override {}
    NetEndpoint* GetDirectPlay() override { return nullptr; }
};

TEST(GameHooks, AShipTakesOrdersOnlyWhenItsOwnersTeamHasTheCommandPanel) {
    InstallGameHooks();
    ASSERT_NE(ShipTeamMayCommand, nullptr);
    Session session;
    session.Block.Players[2].PlayerId = 31;
    session.Block.Players[2].Team = 2;
    session.Block.Players[3].PlayerId = 32;  // in no team
    session.Block.Teams[2].TeamId = 2;
    GMulti* const saved = gMulti;
    TShip ship;
    const struct {
        const char* what;
        bool session;
        uint32_t owner;
        bool panel;
        bool mayCommand;
    } cases[] = {
        {"no session", false, 31, false, true},
        {"a team without the panel", true, 31, false, false},
        {"a team with the panel", true, 31, true, true},
        {"a ship of nobody", true, 0, false, true},
        {"an owner in no team", true, 32, false, true},
        {"an owner who left", true, 77, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gMulti = c.session ? &session : nullptr;
        session.Block.Teams[2].CommandPanel = c.panel;
        ship.OwnerPlayerId = c.owner;
        EXPECT_EQ(ShipTeamMayCommand(&ship), c.mayCommand);
    }
    gMulti = saved;
}

}  // namespace
