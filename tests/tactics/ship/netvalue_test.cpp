// A battle ship leaving a host's multiplayer battle gives its value back
// through the session link: the jumped share for a ship that jumped out,
// the destroyed share otherwise; a client or a single-player battle asks
// nothing.
#include "shipfixture.h"

using namespace shiptest;

namespace {

class ValueLink : public RecordingNet {
public:
    std::vector<bool> returned;  // the jumped flag of each call
    void ReturnShipValue(TShip*, bool jumpedOut) override { returned.push_back(jumpedOut); }
};

class NetValue : public ShipFixture {
protected:
    void TearDown() override {
        SetTNetLink(nullptr);
        ShipFixture::TearDown();
    }
    ValueLink link;
};

TEST_F(NetValue, ALeavingShipReturnsItsValueWithItsLeavingReason) {
    SetTNetLink(&link);
    const int race = universe_->PlayersRace;
    const struct {
        int reason;
        bool jumped;
    } cases[] = {{0, false}, {1, true}, {5, false}};
    for (const auto& c : cases) {
        link.returned.clear();
        TShip* s = ShipWith(2, race, {});
        s->DelEvent = c.reason;
        delete s;
        EXPECT_EQ(link.returned, std::vector<bool>{c.jumped}) << c.reason;
    }
    // A client's ship returns nothing: only the host keeps the budgets.
    link.host = false;
    link.client = true;
    link.returned.clear();
    delete ShipWith(2, race, {});
    EXPECT_TRUE(link.returned.empty());
}

}  // namespace
