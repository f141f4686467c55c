// Ship groups: one group per side and place, the leader election by
// radius, members leaving (with the Idle order), the script view of a
// group and the TGROUP block written, read and written again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ordersfixture.h"

namespace {

using orderstest::OrdersFixture;

class Groups : public OrdersFixture {
protected:
    void SetUp() override {
        OrdersFixture::SetUp();
        if (HasFatalFailure()) return;
        Command("Player_Idle", R"X(Rule Event CommandInit Action "U.idles := U.idles + 1" end)X");
        ASSERT_NE(BuildBattle(), nullptr);
    }
    // A group of the ships, each following it (as the battle screen makes
    // one), with its leader elected.
    TGroup* Make(int race, int index, std::vector<TShip*> ships) {
        TGroup* g = TGroup::Create(scene_.get(), race, index);
        for (TShip* s : ships) {
            g->AddShip(s);
            s->PlayerCommandGroup = g;
        }
        g->UpdateLeader();
        return g;
    }
    static std::vector<TShip*> Members(TGroup* g) {
        std::vector<TShip*> out;
        for (TShip* s : g->Ships) out.push_back(s);
        return out;
    }
};

TEST_F(Groups, MakingThePlaceAgainLeavesOneGroup) {
    TGroup* first = Make(5, 2, {Own(0), Own(1)});
    EXPECT_STREQ(first->GetName(), "2");
    EXPECT_STREQ(first->GetTypeName(), "group");
    const VarsID firstId = first->GetID();
    global_->SetVar("idles", 0);
    TGroup* second = TGroup::Create(scene_.get(), 5, 2);
    EXPECT_EQ(scene_->Groups[5][2], second);
    EXPECT_NE(second->GetID(), firstId);
    EXPECT_EQ(Vars::FromBits(firstId), nullptr);  // the first is gone
    EXPECT_TRUE(Members(second).empty());
    // Its members lost their group and were given Idle.
    for (TShip* s : {Own(0), Own(1)}) {
        EXPECT_EQ(s->PlayerCommandGroup, nullptr);
        EXPECT_EQ(OrderOf(s), "Player_Idle");
    }
    EXPECT_EQ(U("idles"), 2);
    // The other places are untouched.
    int groups = 0;
    for (auto& row : scene_->Groups)
        for (TGroup* g : row) groups += g != nullptr;
    EXPECT_EQ(groups, 1);
}

TEST_F(Groups, TheLeaderIsTheLargestShipFollowingTheGroup) {
    struct Case {
        const char* what;
        std::vector<float> radii;     // of Own(0), Own(1), Own(2), added in that order
        std::vector<bool> following;  // whose group link is this group
        int leader;                   // index, -1 none
    } cases[] = {
        {"equal radii: the first added", {80, 80, 80}, {true, true, true}, 0},
        {"the largest", {50, 90, 70}, {true, true, true}, 1},
        {"the largest follows another group", {50, 90, 70}, {true, false, true}, 2},
        {"none follows", {50, 90, 70}, {false, false, false}, -1},
    };
    TGroup* other = TGroup::Create(scene_.get(), kOwn, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGroup* g = Make(kOwn, 1, {Own(0), Own(1), Own(2)});
        for (int i = 0; i < 3; ++i) {
            Own(i)->Radius = c.radii[size_t(i)];
            if (!c.following[size_t(i)]) Own(i)->PlayerCommandGroup = other;
        }
        g->UpdateLeader();
        EXPECT_EQ(g->Leader, c.leader < 0 ? nullptr : Own(c.leader));
        float leader = -1;
        EXPECT_TRUE(g->GetVar("leader", leader));
        EXPECT_EQ(FloatToBits(leader), c.leader < 0 ? 0u : Own(c.leader)->GetID());
    }
}

TEST_F(Groups, AnEmptyGroupHasNoLeaderAndStandsAtTheOrigin) {
    TGroup* g = TGroup::Create(scene_.get(), 0, 3);
    float v = -1;
    EXPECT_TRUE(g->GetVar("group", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(g->GetVar("LEADER", v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(g->GetVar("radius", v));
    const ScriptVector p = g->GetPosition();
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 0);
    // With a leader the group stands where it does.
    MoveShip(Own(1), Vector3{10, 20, 30});
    g->AddShip(Own(1));
    Own(1)->PlayerCommandGroup = g;
    g->UpdateLeader();
    const ScriptVector q = g->GetPosition();
    const ScriptVector l = Own(1)->GetPosition();
    EXPECT_EQ(q.x, l.x);
    EXPECT_EQ(q.y, l.y);
    EXPECT_EQ(q.z, l.z);
}

// A ship leaving its groups: the group it follows gives it Idle; every
// group it is in re-elects its leader without it.
TEST_F(Groups, ALeavingShipLeavesEveryGroupAndIdlesOnce) {
    Own(0)->Radius = 300;
    Own(1)->Radius = 100;
    Own(2)->Radius = 200;
    TGroup* a = Make(kOwn, 0, {Own(0), Own(1)});
    TGroup* b = Make(kOwn, 1, {Own(2), Own(0)});
    Own(0)->PlayerCommandGroup = a;
    a->UpdateLeader();
    b->UpdateLeader();
    ASSERT_EQ(a->Leader, Own(0));
    ASSERT_EQ(b->Leader, Own(2));
    global_->SetVar("idles", 0);
    Own(0)->LeaveGroups();
    EXPECT_EQ(Members(a), std::vector<TShip*>{Own(1)});
    EXPECT_EQ(Members(b), std::vector<TShip*>{Own(2)});
    EXPECT_EQ(a->Leader, Own(1));
    EXPECT_EQ(b->Leader, Own(2));
    EXPECT_EQ(Own(0)->PlayerCommandGroup, nullptr);
    EXPECT_EQ(U("idles"), 1);
    // Dropping a member's order hands the leadership on.
    Own(2)->PlayerCommandGroup = a;
    a->AddShip(Own(2));
    a->UpdateLeader();
    ASSERT_EQ(a->Leader, Own(2));
    Own(2)->SetCommand("Player_Idle", 100, nullptr);
    Own(2)->PlayerCommandGroup = a;
    Own(2)->DropCommand();
    EXPECT_EQ(a->Leader, Own(1));
    // A ship removed from the battle leaves its groups too.
    scene_->RemoveShip(Own(1));
    EXPECT_EQ(Members(a), std::vector<TShip*>{Own(2)});
    EXPECT_EQ(a->Leader, nullptr);
}

TEST_F(Groups, TheBlockWritesReadsAndWritesTheSameBytes) {
    Own(0)->Radius = 60;
    Own(2)->Radius = 90;
    TGroup* g = Make(kOwn, 2, {Own(0), Own(2)});
    g->SetVar("unused", 1);  // read-only: nothing changes
    const std::string first = Written([&](CVFile* f) { WriteSceneGroups(scene_.get(), f, "\t"); });
    char expected[200];
    std::snprintf(expected, sizeof expected, "\r\n\tTGROUP 1 2\r\n\r\n\t\tVARS\r\n\t\t\tVarsID 0x%08X\r\n\t\tEND\r\n",
                  g->GetID());
    EXPECT_EQ(first.rfind(expected, 0), 0u) << first;
    char members[200];
    std::snprintf(members, sizeof members, "\t\tShip 0x%08X\r\n\t\tShip 0x%08X\r\n\t\tLeader 0x%08X\r\n\tEND\r\n",
                  Own(0)->GetID(), Own(2)->GetID(), Own(2)->GetID());
    EXPECT_NE(first.find(members), std::string::npos) << first;

    // The saved group goes as a loaded game's objects do; the block makes
    // it again in its place with its id, members and leader.
    for (TShip* s : {Own(0), Own(2)}) s->PlayerCommandGroup = nullptr;
    const VarsID id = g->GetID();
    DeleteSceneGroups(scene_.get());
    EXPECT_EQ(scene_->Groups[kOwn][2], nullptr);
    TGroup* back = nullptr;
    const std::string error = ReadText(first, [&](CVReader* r) {
        char kw[TOKEN_BUFFER_SIZE];
        ASSERT_EQ(r->NextToken(kw), TOKEN_IDENTIFIER);
        ASSERT_STREQ(kw, "TGROUP");
        back = ReadGroupBlock(scene_.get(), r);
    });
    EXPECT_EQ(error, "");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(scene_->Groups[kOwn][2], back);
    EXPECT_EQ(back->GetID(), id);
    EXPECT_EQ(Members(back), (std::vector<TShip*>{Own(0), Own(2)}));
    EXPECT_EQ(back->Leader, Own(2));
    EXPECT_EQ(Written([&](CVFile* f) { WriteSceneGroups(scene_.get(), f, "\t"); }), first);
}

TEST_F(Groups, BadBlocksAreInputErrors) {
    char unknownShip[64];
    std::snprintf(unknownShip, sizeof unknownShip, "TGROUP 1 0\n\tShip 0x%08X\nEND\n", kVarsIdBase | 0x0FFFFFF0u);
    char notAShip[64];
    TGroup* other = TGroup::Create(scene_.get(), 9, 0);
    std::snprintf(notAShip, sizeof notAShip, "TGROUP 1 0\n\tLeader 0x%08X\nEND\n", other->GetID());
    struct Case {
        std::string text;
        const char* error;
        int line;
    } cases[] = {
        {"TGROUP 1 0\n\tShip 0x00000000\nEND\n", "No object", 2},
        {unknownShip, "Object not found", 2},
        {notAShip, "Not a ship", 2},
        {"TGROUP 1 0\n\tColour 3\nEND\n", "Invalid keyword", 2},
        {"TGROUP 1 0\n\t7\nEND\n", "Not an identifier", 2},
        {"TGROUP 65 0\nEND\n", "Invalid race", 1},
        {"TGROUP 1 4\nEND\n", "Invalid group index", 1},
        {"TGROUP 1\n", "Unexpected end of file", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = ReadText(c.text, [&](CVReader* r) {
            char kw[TOKEN_BUFFER_SIZE];
            r->NextToken(kw);
            ReadGroupBlock(scene_.get(), r);
        });
        EXPECT_NE(error.find("File: battle.sav\nLine: " + std::to_string(c.line) + "\n"), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("Description: ") + c.error), std::string::npos) << error;
    }
    // A Leader of 0 is allowed: no leader.
    TGroup* g = nullptr;
    EXPECT_EQ(ReadText("TGROUP 3 1\n\tLeader 0x00000000\nEND\n",
                       [&](CVReader* r) {
                           char kw[TOKEN_BUFFER_SIZE];
                           r->NextToken(kw);
                           g = ReadGroupBlock(scene_.get(), r);
                       }),
              "");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Leader, nullptr);
}

TEST_F(Groups, ARaceOrPlaceOutOfRangeIsFatal) {
    EXPECT_EXIT(TGroup::Create(scene_.get(), 65, 0), testing::ExitedWithCode(3), "0 <= race && race < 65");
    EXPECT_EXIT(TGroup::Create(scene_.get(), -1, 0), testing::ExitedWithCode(3), "0 <= race && race < 65");
    EXPECT_EXIT(TGroup::Create(scene_.get(), 0, 4), testing::ExitedWithCode(3), "0 <= Idx && Idx < 4");
}

}  // namespace
