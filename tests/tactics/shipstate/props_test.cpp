// The ship's script properties: the edge cases of reading and writing as
// one table (limits, zero capacities, destroyed shields, selection rules,
// dock points, case-insensitive names, the fall-through to the ship's own
// variables), and value objects handed in and out.
#include <algorithm>
#include <functional>
#include <string>

#include "../scene/scenefixture.h"
#include "engine/shields/sshield.h"
#include "script/values.h"
#include "tactics/ship/shipfixture.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tformation.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/utypes.h"

namespace {

using namespace shiptest;

class PropsTest : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        if (HasFatalFailure()) return;
        own_ = ShipWith(2, universe_->PlayersRace, {3, 4, 5}, "Own");
        enemy_ = ShipWith(1, universe_->PlayersRace == 1 ? 2 : 1, {4}, "Enemy");
    }
    TShip* own_ = nullptr;
    TShip* enemy_ = nullptr;
};

struct PropCase {
    const char* What;
    std::function<void(TShip* own, TShip* enemy, TBattle* battle)> Act;  // set-up or writes
    std::function<TShip*(TShip* own, TShip* enemy)> Ship;                // the ship read
    const char* Name;
    bool Found;
    float Value;
};

TEST_F(PropsTest, EdgeCases) {
    auto ownShip = [](TShip* o, TShip*) { return o; };
    auto enemyShip = [](TShip*, TShip* e) { return e; };
    const PropCase cases[] = {
        {"transportrace below the range", [](TShip* o, TShip*, TBattle*) { o->SetProperty("transportrace", -3); },
         ownShip, "transportrace", true, 0},
        {"transportrace above the range", [](TShip* o, TShip*, TBattle*) { o->SetProperty("transportrace", 100); },
         ownShip, "transportrace", true, 64},
        {"reservelevel without capacity", [](TShip* o, TShip*, TBattle*) { o->TotalReserveCap = 0; }, ownShip,
         "reservelevel", true, 0},
        {"reservelevel with capacity",
         [](TShip* o, TShip*, TBattle*) {
             o->TotalReserveCap = 200;
             o->TotalReserve = 50;
         },
         ownShip, "reservelevel", true, 25},
        {"shieldlevel of a destroyed shield",
         [](TShip* o, TShip*, TBattle*) {
             o->ShieldDevice->Integrity = 100;
             o->ShieldDevice->Condition = 2;
         },
         ownShip, "shieldlevel", true, 0},
        {"shieldintegrity of a destroyed shield", [](TShip* o, TShip*, TBattle*) { o->ShieldDevice->Condition = 2; },
         ownShip, "shieldintegrity", true, 0},
        {"selected on an own ship that may not be selected",
         [](TShip* o, TShip*, TBattle*) {
             o->BehaviourFlags[1] = 0;
             o->SetProperty("selected", 1);
         },
         ownShip, "selected", true, 0},
        {"selecting a targetable enemy", [](TShip*, TShip* e, TBattle*) { e->SetProperty("selected", 1); },
         enemyShip, "selected", true, 1},
        {"dockpoint at guide 0",
         [](TShip* o, TShip* e, TBattle*) {
             o->State.DockTarget = e;
             o->State.DockGuide = 0;
         },
         ownShip, "dockpoint", true, 1},
        {"dockpoint without dock target", [](TShip*, TShip*, TBattle*) {}, ownShip, "dockpoint", true, 0},
        {"an unknown name", [](TShip*, TShip*, TBattle*) {}, ownShip, "noSuchValue", false, 0},
        {"a script's own variable, any case", [](TShip* o, TShip*, TBattle*) { o->SetProperty("Cargo", 7); }, ownShip,
         "cargo", true, 7},
        {"energylevel in percent", [](TShip* o, TShip*, TBattle*) { o->SetProperty("EnergyLevel", 40); }, ownShip,
         "energylevel", true, 40},
        {"commandbehaviour", [](TShip* o, TShip*, TBattle*) { o->SetProperty("commandbehaviour", 3); }, ownShip,
         "commandbehaviour", true, 3},
        {"civilization without race", [](TShip* o, TShip*, TBattle*) { o->uShip->SetRace(-1); }, ownShip,
         "civilization", true, -1},
        {"race without race", [](TShip* o, TShip*, TBattle*) { o->uShip->SetRace(-1); }, ownShip, "race", true, -1},
        {"formleader without unit AI", [](TShip*, TShip*, TBattle*) {}, ownShip, "formleader", true, 0},
        {"secret without secret", [](TShip*, TShip*, TBattle*) {}, ownShip, "missingsecretpoints", true, 0},
        {"player outside a multiplayer session", [](TShip*, TShip*, TBattle*) {}, ownShip, "player", true, 0},
        {"team outside a multiplayer session", [](TShip*, TShip*, TBattle*) {}, ownShip, "Team", true, 0},
        {"closing mode 5", [](TShip* o, TShip*, TBattle*) { o->NumClosing = 1, o->Closing[0] = ClosingOrder{5, 1}; },
         ownShip, "closing", true, 2},
    };
    ASSERT_NE(own_->ShieldDevice, nullptr);
    ASSERT_TRUE(own_->IsPlayerRaceShip());
    for (const PropCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts from fresh ships.
        own_ = ShipWith(2, universe_->PlayersRace, {3, 4, 5}, "Own");
        enemy_ = ShipWith(1, universe_->PlayersRace == 1 ? 2 : 1, {4}, "Enemy");
        battle_->TargetShip = nullptr;
        c.Act(own_, enemy_, battle_.get());
        TShip* s = c.Ship(own_, enemy_);
        float v = -12345;
        EXPECT_EQ(s->GetProperty(c.Name, v), c.Found);
        if (!c.Found) continue;
        EXPECT_FLOAT_EQ(v, c.Value);
    }
}

TEST_F(PropsTest, HullAndTargetShip) {
    // "hp" and "damage" write hull damage; "HP" reads what is left.
    ASSERT_GT(own_->HPmax(), 30.0f);
    own_->SetProperty("hp", own_->HPmax() - 30);
    EXPECT_FLOAT_EQ(own_->HullPoints(), 30);
    float v = 0;
    ASSERT_TRUE(own_->GetProperty("HP", v));
    EXPECT_FLOAT_EQ(v, own_->HPmax() - 30);
    own_->SetProperty("damage", 50);
    EXPECT_FLOAT_EQ(own_->HullPoints(), own_->HPmax() / 2);

    // Deselecting an enemy that is not the target ship leaves the target
    // ship alone; deselecting the target ship clears it.
    TShip* other = ShipWith(1, enemy_->GetRaceIndex(), {4}, "Other");
    battle_->TargetShip = other;
    enemy_->SetProperty("selected", 0);
    EXPECT_EQ(battle_->TargetShip, other);
    other->SetProperty("selected", 0);
    EXPECT_EQ(battle_->TargetShip, nullptr);
    // An enemy that may not be targeted never becomes the target ship.
    enemy_->BehaviourFlags[2] = 0;
    enemy_->SetProperty("selected", 1);
    EXPECT_EQ(battle_->TargetShip, nullptr);
}

TEST_F(PropsTest, ValueObjectsInAndOut) {
    // "Name" finds the built-in name whatever its case: a new string value.
    float v = 0;
    ASSERT_TRUE(own_->GetProperty("Name", v));
    auto* name = static_cast<VString*>(Vars::AsValueOfKind(Vars::FromID(v), kVString));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Text(), "Own");

    // A string renames the ship; a value that is no string is ignored.
    auto* text = new VString("Renamed");
    own_->SetProperty("name", Vars::IdOrZero(text));
    EXPECT_STREQ(own_->GetName(), "Renamed");
    own_->SetProperty("name", 5.0f);
    EXPECT_STREQ(own_->GetName(), "Renamed");

    // A colour sets the campaign ship's colour; a vector is no colour.
    auto* colour = new VColor(0.1f, 0.2f, 0.3f, 0.4f);
    own_->SetProperty("color", Vars::IdOrZero(colour));
    EXPECT_FLOAT_EQ(own_->uShip->Color[2], 0.3f);
    auto* vec = new VVector(9, 9, 9);
    own_->SetProperty("color", Vars::IdOrZero(vec));
    EXPECT_FLOAT_EQ(own_->uShip->Color[2], 0.3f);
    ASSERT_TRUE(own_->GetProperty("color", v));
    auto* back = static_cast<VColor*>(Vars::AsValueOfKind(Vars::FromID(v), kVColor));
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->a, 0.4f);

    // Object results are ids; 0 when there is none.
    ASSERT_TRUE(own_->GetProperty("uobject", v));
    EXPECT_EQ(Vars::FromID(v), static_cast<Vars*>(own_->uShip));
    ASSERT_TRUE(own_->GetProperty("docktarget", v));
    EXPECT_EQ(v, 0.0f);
    // The script's member operator reaches the same table.
    float viaVar = 0;
    ASSERT_TRUE(own_->GetVar("security", viaVar));
    own_->SetVar("security", 2.5f);
    EXPECT_FLOAT_EQ(own_->Security, 2.5f);
}

// A launched craft reads its launch record (launcher ship, launcher weapon,
// target) and takes a new target from a script: a ship, or none for 0; an
// id of no ship changes nothing. The count of shots aimed at a target
// moves with the record.
TEST_F(PropsTest, ALaunchedCraftReadsAndRetargetsItsLaunchRecord) {
    TShip* carrier = ShipWith(2, universe_->PlayersRace, {6}, "Carrier");
    TWeapon* wing = DeviceOfCategory(carrier, 1) ? DeviceOfCategory(carrier, 1)->AsTWeapon() : nullptr;
    ASSERT_NE(wing, nullptr);
    TShip* craft = ShipWith(1, universe_->PlayersRace, {}, "Craft");
    TShip* other = ShipWith(1, enemy_->GetRaceIndex(), {4}, "Other");
    float v = -1;
    for (const char* name : {"launcher", "launcherweapon", "target"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(craft->GetProperty(name, v)) << "without launch record";
        EXPECT_EQ(v, 0.0f);
    }
    craft->SetProperty("target", Vars::IdOrZero(enemy_));  // no launch record: ignored
    EXPECT_FALSE(craft->OwnVars && craft->OwnVars->GetVar("target", v));

    TShot shot;
    shot.Ship = carrier;
    shot.Weapon = wing;
    shot.Target = enemy_;
    shot.TargetInced = true;
    enemy_->TargetedCount = 1;
    craft->LaunchRecord = &shot;
    struct Read {
        const char* name;
        Vars* object;
    };
    for (const Read& r : {Read{"Launcher", carrier}, Read{"launcherWeapon", wing}, Read{"TARGET", enemy_}}) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(craft->GetProperty(r.name, v));
        EXPECT_EQ(Vars::FromID(v), r.object);
    }
    auto* notAShip = new VVector(1, 2, 3);
    struct Write {
        float value;
        TShip* target;
        int enemyCount, otherCount;
    } writes[] = {
        {Vars::IdOrZero(other), other, 0, 1},
        {Vars::IdOrZero(notAShip), other, 0, 1},
        {0.0f, nullptr, 0, 0},
        {Vars::IdOrZero(enemy_), enemy_, 0, 0},  // no count taken while none was held
    };
    for (const Write& w : writes) {
        craft->SetProperty("target", w.value);
        EXPECT_EQ(shot.Target, w.target);
        EXPECT_EQ(enemy_->TargetedCount, w.enemyCount);
        EXPECT_EQ(other->TargetedCount, w.otherCount);
    }
    craft->LaunchRecord = nullptr;
}

// "fullyunderfort": the covering fortress's shield is up and holds the
// whole ship (distance plus its radius within the shield's radius); a
// fortress ship is fully under its own shield while it is up.
TEST_F(PropsTest, FullyUnderAFortressOnlyWhenTheShieldHoldsTheWholeShip) {
    TShip* fort = ShipWith(2, universe_->PlayersRace, {}, "Fort");
    auto* bubble = new SShield();
    ASSERT_TRUE(bubble->Init(battle_.get(), fort, 1.047198f, true));
    ASSERT_TRUE(bubble->InitBubble(1000));
    bubble->Shown = 1;
    TShip* s = own_;
    s->Radius = 100;
    struct Case {
        const char* what;
        TShip* fortShip;
        float x;
        bool up;
        float expected;
    } cases[] = {
        {"no fortress", nullptr, 0, true, 0},
        {"well inside", fort, 500, true, 1},
        {"touching the inside of the shield", fort, 900, true, 1},
        {"covered but reaching out", fort, 950, true, 0},
        {"inside a lowered shield", fort, 500, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s->FortShip = c.fortShip;
        s->uShip->Position = Vector3(c.x, 0, 0);
        fort->uShip->Position = Vector3(0, 0, 0);
        bubble->Shown = c.up;
        float v = -1;
        ASSERT_TRUE(s->GetProperty("fullyunderfort", v));
        EXPECT_EQ(v, c.expected);
    }
    fort->FortShip = fort;
    float v = -1;
    bubble->Shown = 1;
    ASSERT_TRUE(fort->GetProperty("fullyunderfort", v));
    EXPECT_EQ(v, 1.0f);
    s->FortShip = nullptr;
    fort->FortShip = nullptr;
}

// Theory points a scanner can still take: the race's available points less
// those already scanned from the campaign ship.
TEST_F(PropsTest, AvailableTheoryPointsLessThoseScanned) {
    TechCatRecord& cat = universe_->TechCategories[2];
    ASSERT_NE(cat.Theory, nullptr);
    ASSERT_GE(cat.Theory->Point - cat.Theory->ScannedPoints, 3);
    own_->uShip->techCategory = &cat;
    own_->uShip->techPoints = 3;
    own_->uShip->techPointsScanned = 1;
    float v = -1;
    ASSERT_TRUE(own_->GetProperty("availtheorypoints", v));
    EXPECT_EQ(v, float(own_->GetAvailTheoryPoints() - 1));
    EXPECT_EQ(v, 2.0f);
    own_->uShip->techCategory = nullptr;
}

// Properties that reach the battle scene's formations and the unit AI.
class PropsInScene : public scenetest::SceneFixture {};

// Binding a ship to a player record: the record's index, whether that
// player sits at this machine, and the panel mode (1 while the player is
// present); a free record or none clears them. Giving the ship to a player
// binds it the same way.
TEST_F(PropsInScene, AttachingAPlayerTellsWhoseItIsAndWhetherThePlayerIsThere) {
    UShip* u = ShipAt(1, 1, "Own");
    Build();
    TShip* own = scene_->Ship_Find(u, false);
    ASSERT_NE(own, nullptr);
    struct LinkGuard {
        ~LinkGuard() { SetTNetLink(nullptr); }
    } guard;
    shiptest::RecordingNet net;
    net.players = {{0, -1, 0}, {4040, 2, 2, true}, {5050, 1, 1, false}};
    net.localSlot = 1;
    SetTNetLink(&net);
    struct Case {
        int slot;
        int index, local, panel;
    } cases[] = {
        {1, 1, 1, 1},    // this machine's player, present
        {2, 2, 0, 0},    // another player, not present
        {0, -1, 0, 0},   // a free record
        {-1, -1, 0, 0},  // none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        own->AttachPlayer(c.slot);
        EXPECT_EQ(own->PlayerIndex, c.index);
        EXPECT_EQ(own->LocalPlayerShip, c.local);
        EXPECT_EQ(own->GUIPanelMode, c.panel);
    }
    ASSERT_TRUE(own->SetPlayer(1));
    EXPECT_EQ(own->PlayerIndex, 1);
    EXPECT_EQ(own->LocalPlayerShip, 1);
    EXPECT_EQ(own->GUIPanelMode, 1);
    // A battle without a session's records: the index alone, and the ship
    // is the one player's.
    SetTNetLink(nullptr);
    own->AttachPlayer(2);
    EXPECT_EQ(own->PlayerIndex, 2);
    EXPECT_EQ(own->OwnerPlayerId, 0u);
    EXPECT_EQ(own->LocalPlayerShip, 1);
}

// The host gives a ship to a player of the game: the ship fights under the
// player's race from then on, the clients are told (1077 with the player's
// id) and "player" and "team" read the owner back. An id no player has is
// ignored; a player without team, a client and a game without session
// change nothing.
TEST_F(PropsInScene, TheHostGivesAShipToAPlayerOfTheGame) {
    UShip* u = ShipAt(1, 1, "Own");
    Build();
    TShip* own_ = scene_->Ship_Find(u, false);
    ASSERT_NE(own_, nullptr);
    struct LinkGuard {
        ~LinkGuard() { SetTNetLink(nullptr); }
    } guard;
    shiptest::RecordingNet net;
    net.players = {{0, -1, 0}, {4040, 2, 2}, {5050, -1, 0}};
    EXPECT_FALSE(own_->SetPlayer(1)) << "outside a session";
    SetTNetLink(&net);
    const int race = own_->GetRaceIndex();

    own_->SetProperty("player", 4040);
    EXPECT_EQ(own_->PlayerIndex, 1);
    EXPECT_EQ(own_->GetRaceIndex(), 2);
    float v = -1;
    EXPECT_TRUE(own_->GetProperty("player", v));
    EXPECT_EQ(v, 4040);
    EXPECT_TRUE(own_->GetProperty("team", v));
    EXPECT_EQ(v, 2);
    // The new owner's record follows the records of the race change.
    auto owners = [&net] {
        const std::vector<int> ids = shiptest::RecordingNet::Ids(net.appended);
        return std::count(ids.begin(), ids.end(), 1077);
    };
    ASSERT_EQ(owners(), 1);
    const uint16_t unit = UnitNumber(own_);
    EXPECT_EQ(net.appended.back(), (std::vector<uint8_t>{0x35, 0x04, uint8_t(unit), uint8_t(unit >> 8), 0xC8, 0x0F, 0, 0}));
    const size_t records = net.appended.size();

    struct Case {
        const char* what;
        std::function<bool()> act;
    } refused[] = {
        {"an id no player has", [&] { return own_->SetProperty("player", 7777), false; }},
        {"a free record", [&] { return own_->SetPlayer(0); }},
        {"a player without team", [&] { return own_->SetPlayer(2); }},
        {"a client", [&] {
             net.host = false;
             own_->SetProperty("player", 4040);
             net.host = true;
             return false;
         }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.act());
        EXPECT_EQ(own_->PlayerIndex, 1);
        EXPECT_EQ(own_->GetRaceIndex(), 2);
        EXPECT_EQ(net.appended.size(), records);
    }
    // Taken from its player, the ship keeps its race and is nobody's.
    EXPECT_TRUE(own_->SetPlayer(-1));
    EXPECT_EQ(own_->PlayerIndex, -1);
    EXPECT_EQ(own_->GetRaceIndex(), 2);
    EXPECT_TRUE(own_->GetProperty("player", v));
    EXPECT_EQ(v, 0);
    ASSERT_EQ(owners(), 2);
    EXPECT_EQ(net.appended.back()[4], 0);
    EXPECT_NE(race, 2);
}


TEST_F(PropsInScene, FormationAndUnitAIGoals) {
    UShip* a = ShipAt(1, 1, "Lead", Vector3(0, 0, 0));
    UShip* b = ShipAt(1, 1, "Wing", Vector3(300, 0, 0));
    UShip* loner = ShipAt(1, 1, "Loner", Vector3(600, 0, 0));
    TScene* scene = Build();
    TAIRace* ai = scene->AIRaces[1] ? scene->AIRaces[1] : GiveAI(1);
    TShip* lead = scene->Ship_Find(a, false);
    TShip* wing = scene->Ship_Find(b, false);
    TShip* alone = scene->Ship_Find(loner, false);
    ASSERT_TRUE(lead && wing && alone);
    for (TShip* s : {lead, wing, alone})
        if (!s->AIUnit) ASSERT_TRUE(ai->AddUnit(s));
    auto* f = new TFormation;
    f->Init(scene);
    ASSERT_TRUE(f->AddShip(lead));
    ASSERT_TRUE(f->AddShip(wing));
    auto read = [](TShip* s, const char* name) {
        float v = -1;
        EXPECT_TRUE(s->GetProperty(name, v)) << name;
        return v;
    };
    EXPECT_EQ(Vars::FromID(read(wing, "formedinto")), static_cast<Vars*>(f));
    EXPECT_EQ(read(alone, "formedinto"), 0.0f);
    f->RemoveShip(wing);
    EXPECT_EQ(read(wing, "formedinto"), 0.0f);

    // Each of the four goals of the unit AI's command counts; none: 0.
    TAIDecMaker* d = alone->AIUnit ? alone->AIUnit->DecMaker : nullptr;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(read(alone, "hasdirection"), 0.0f);
    const std::function<void(TAICommand&, bool)> goals[] = {
        [](TAICommand& c, bool on) { c.MoveTo = on; },
        [&](TAICommand& c, bool on) { c.AwayFrom[1].Ship = on ? lead : nullptr; },
        [](TAICommand& c, bool on) { c.FireTo.Active = on; },
        [](TAICommand& c, bool on) { c.Guard.Active = on; },
    };
    for (size_t i = 0; i < std::size(goals); ++i) {
        SCOPED_TRACE(i);
        goals[i](d->Command, true);
        EXPECT_EQ(read(alone, "hasdirection"), 1.0f);
        goals[i](d->Command, false);
        EXPECT_EQ(read(alone, "hasdirection"), 0.0f);
    }
    TShip* noAI = ShipWith(1, 2, {}, "NoAI");
    EXPECT_EQ(read(noAI, "hasdirection"), 0.0f);
}

}  // namespace
