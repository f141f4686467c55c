// The ship's network state records: every record a ship sends, with its
// length and fields read back at their offsets; the full state of a fresh
// ship; closing orders sent only when they change; the per-step changes
// (hull, shield, sync ship motion and drift, launched craft); names cut to
// 50 characters; the per-race detection records.
#include <cstring>
#include <map>
#include <string>

#include "tactics/ship/shipfixture.h"
#include "tactics/ai/taiunit.h"
#include "tactics/orders/tcommand.h"
#include "tactics/weapons/tweapon.h"

namespace {

using namespace shiptest;

using Bytes = std::vector<uint8_t>;

// Reads go through at(), which throws on an offset past the end, so a record that is too short
// fails the test instead of yielding stray memory.
uint32_t U8At(const Bytes& r, size_t o) { return r.at(o); }
// Low byte first: the bytes 25 04 (hex) give 0x25 | 0x04 << 8 = 0x0425 = 1061.
uint32_t U16At(const Bytes& r, size_t o) { return r.at(o) | (r.at(o + 1) << 8); }
uint32_t U32At(const Bytes& r, size_t o) { return U16At(r, o) | (U16At(r, o + 2) << 16); }
// The bits are copied into the float because reading them through a cast pointer would break the
// aliasing rules. The bits 0x3F000000 come back as 0.5.
float F32At(const Bytes& r, size_t o) {
    const uint32_t b = U32At(r, o);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
// Stops at the first zero or after field bytes. A field of 51 holds 50 characters and the zero, so
// a text without its zero comes back 51 long and fails the comparison.
std::string TextAt(const Bytes& r, size_t o, size_t field) {
    std::string s;
    for (size_t i = 0; i < field && r.at(o + i); ++i) s += char(r.at(o + i));
    return s;
}

// One expected field: kind 'b' 8-bit, 'w' 16-bit, 'd' 32-bit, 'f' float.
struct Field {
    size_t Offset;
    char Kind;
    // A double holds any 32-bit unsigned number and any float exactly, so one type serves all the
    // kinds without rounding.
    double Value;
};
struct RecordCase {
    int Id;
    // Whole record in bytes, with the id at its start counted in.
    size_t Length;
    std::vector<Field> Fields;
};

// A float is widened, not rounded, so the expected value of an 'f' field has to be one a float can
// hold exactly, such as 0.75. A literal 0.1 would differ from the widened float by far more than
// EXPECT_DOUBLE_EQ allows.
double ValueAt(const Bytes& r, const Field& f) {
    switch (f.Kind) {
    case 'b': return U8At(r, f.Offset);
    case 'w': return U16At(r, f.Offset);
    case 'd': return U32At(r, f.Offset);
    default: return F32At(r, f.Offset);
    }
}

class RecordsTest : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        SetTNetLink(&net_);
    }
    void TearDown() override {
        // The link is a global pointer to a member of this fixture; it is cleared first so that
        // nothing sent during the base teardown, or after net_ is gone, goes through it.
        SetTNetLink(nullptr);
        ShipFixture::TearDown();
    }
    // The records appended since the last call.
    std::vector<Bytes> Take() {
        // The swap also empties the link's list, so the next call starts from nothing.
        std::vector<Bytes> out;
        out.swap(net_.appended);
        return out;
    }
    // This uses the records up as well; a test that needs their contents calls Take and passes the
    // result to RecordingNet::Ids.
    std::vector<int> TakeIds() { return RecordingNet::Ids(Take()); }
    static int IdOf(const Bytes& r) { return int(U16At(r, 0)); }
    RecordingNet net_;
};

// Every record with its length and fields checked at their offsets: one
// ship set up so that each conditional record of the full state goes out,
// plus the records of single operations.
TEST_F(RecordsTest, EveryRecordHasItsLengthAndFields) {
    TShip* other = ShipWith(1, 1, {1}, "Other");
    TShip* s = ShipWith(2, 2, {1, 3, 4, 5}, "Frigate");
    Take();
    const uint32_t unit = UnitNumber(s), otherUnit = UnitNumber(other);
    // Zero is also what an order record carries for no target, so a ship without a number would
    // make the comparisons below worthless.
    ASSERT_NE(unit, 0u);
    s->SetTransform(MakeVector(10, 20, 30), {});
    s->uShip->Behaviour = 4;
    s->FullCap = 0.5f;
    s->FlakTargets = 3;
    ASSERT_NE(s->ShieldDevice, nullptr);
    s->ShieldDevice->Integrity = 250;
    s->uShip->HPrecent = 30;
    s->RBehav = 2;
    s->RBehShip = other;
    s->RBehRange = 3;
    s->RBehCenter = MakeVector(1, 2, 3);
    s->RotOrgZ = 0.25f;
    s->EvadeSide = true;
    s->AttPos.BaseDrift = MakeVector(4, 5, 6);
    // Each detection array is set for a different race, so a record filled from the wrong array
    // shows: 1230 must name race 3, 1240 race 4 and 1250 race 5.
    s->Detected[3] = 1;
    s->Letters[3] = 7;
    s->Identified[4] = 2;
    s->Scanned[5] = 1;
    s->ConsumptionType[2] = 2;
    s->SpeedFactor = 0.5f;
    // One order for each closing record: mode 2 goes out as 1123, mode 5 as 1124 and mode 6 as
    // 1125. The byte at offset 4 is the order's index, 0 to 2.
    s->NumClosing = 3;
    s->Closing[0] = ClosingOrder{2, 0.75f, other, 4};
    s->Closing[1] = ClosingOrder{5, 0.5f};
    s->Closing[1].AbsPos = MakeVector(7, 8, 9);
    s->Closing[2] = ClosingOrder{6, 0.25f};
    s->Closing[2].TerrCenter = other;
    s->Closing[2].TerrMinRad = 100;
    s->Closing[2].TerrMaxRad = 500;
    // Lives on this function's stack, so the ship's pointer to it has to be cleared before the
    // test ends.
    TAIUnit ai;
    s->AIUnit = &ai;
    RegisterCommands();
    s->PlayerCommand = FindCommand("Close");
    ASSERT_NE(s->PlayerCommand, nullptr);
    s->SetVar("commandTarget", Vars::IdOrZero(other));
    s->PlayerCommandBehaviour = 3;
    // Flag 1 is raised because a fresh ship sends a 3120 for it while it is 0. With flag 0 at 0
    // instead, the expected 3120 carries index 0 and value 0.
    s->FireFlags[0] = 0;
    s->FireFlags[1] = 1;
    TDevice* laser = DeviceOfCategory(s, 1);
    TDevice* bay = DeviceOfCategory(s, 4);
    ASSERT_NE(laser, nullptr);
    ASSERT_NE(bay, nullptr);
    // The device values differ from one another (12, 3, 0, 1), which ties each device record below
    // to its own field.
    laser->Target = other;
    laser->UDev->HPrecent = 12;
    laser->UDev->RepairPriority = 3;
    laser->Enabled = 0;
    bay->UDev->Reserve = 1;
    laser->UDev->Active = 1;  // on, and its type is neither automatic nor on by default
    laser->Visible = 0;
    laser->Scanned[6] = 1;
    const uint32_t laserUnit = UnitNumber(laser);
    const uint32_t firstUnit = UnitNumber(s->FirstDevice());
    const int firstType = s->FirstDevice()->UDev->Type->ID;
    s->PlayScriptAnim("Hatch", true);
    // PlayScriptAnim has already sent a 1082 of its own. Dropping it here means that the 1082
    // found below comes from the full state.
    Take();

    s->SendFullState();
    std::vector<Bytes> got = Take();
    // The scan record of one race, and a squadron with an order code.
    s->SendDeviceStates(6);
    // Everything but the 1260 is dropped, so a device record missing from the full state cannot be
    // replaced by one from this call.
    for (Bytes& r : Take())
        if (IdOf(r) == 1260) got.push_back(r);
    TShip* carrier = ShipWith(2, 2, {6}, "Carrier");
    TWeapon* wing = DeviceOfCategory(carrier, 1) ? DeviceOfCategory(carrier, 1)->AsTWeapon() : nullptr;
    ASSERT_NE(wing, nullptr);
    wing->Mode = 2;
    wing->Target = other;
    const uint32_t wingUnit = UnitNumber(wing);
    Take();
    carrier->SendDeviceStates(-1);
    for (Bytes& r : Take())
        if (IdOf(r) == 3100) got.push_back(r);
    // A device installed while the battle runs; a ship that goes.
    ASSERT_TRUE(battle_->Running);
    TDevice* installed = s->InstallDevice(7, 0);
    ASSERT_NE(installed, nullptr);
    // The unit numbers are read now because the expected values are built after the carrier has
    // been deleted.
    const uint32_t installedUnit = UnitNumber(installed);
    const uint32_t carrierUnit = UnitNumber(carrier);
    carrier->DelUShip = 1;
    delete carrier;
    for (Bytes& r : Take()) got.push_back(r);
    // Has to come before the renaming below, since the 1061 is expected to carry "Frigate". Only
    // its first record is kept, for the same reason as with the device states above.
    s->SendCreate();
    std::vector<Bytes> create = Take();
    ASSERT_FALSE(create.empty());
    got.push_back(create.front());
    // Records of single operations and of a drifting ship.
    s->SetName("Renamed");
    s->SetCommandBehaviour(2, false);
    s->SendDeviceList();
    for (Bytes& r : Take()) got.push_back(r);
    // Drifting selects the 1121: position 10, 20, 30 at offsets 4, 8 and 12, then the
    // orientation's 0.5 at 16.
    s->State.Drifting = true;
    s->uShip->Orientation = MakeVector(0.5f, 0, 0);
    s->SendDriftState();
    // Dropping to no orders gives the 1122, but only because the full state has sent orders
    // before; without that nothing would go out.
    s->NumClosing = 0;
    s->SendClosings();
    for (Bytes& r : Take()) got.push_back(r);
    // The pointers go before the checks, as a failing ASSERT below returns at once, and before
    // ReleaseCommands, so that the ship keeps no pointer to a released command.
    s->AIUnit = nullptr;
    s->PlayerCommand = nullptr;
    ReleaseCommands();

    // Id at 0, unit number at 2, the fields from 4 on, without padding. Record 1123 adds up as 2 +
    // 2 + 1 + 1 + 4 + 2 + 1 = 13 bytes. Ships are named in two ways: 1123 holds the 16-bit unit
    // number of its target, 1125 the 32-bit object id of its centre.
    const RecordCase cases[] = {
        {1061, 65, {{2, 'w', double(unit)}, {4, 'd', 0}, {8, 'b', 2}, {9, 'w', 2}, {11, 'w', 0}}},
        {1076, 55, {{2, 'w', double(unit)}}},
        {1082, 56, {{2, 'w', double(unit)}, {55, 'b', 1}}},
        {1088, 9, {{2, 'w', double(unit)}, {5, 'w', 7}, {7, 'w', double(installedUnit)}}},
        {1100, 5, {{2, 'w', double(carrierUnit)}, {4, 'b', 1}}},
        {1090, 7, {{2, 'w', double(unit)}, {4, 'b', 0}}},
        {1110, 5, {{2, 'w', double(unit)}, {4, 'b', 4}}},
        {1121, 28, {{4, 'f', 10}, {8, 'f', 20}, {12, 'f', 30}, {16, 'f', 0.5}}},
        {1122, 4, {{2, 'w', double(unit)}}},
        {1123, 13, {{4, 'b', 0}, {5, 'b', 2}, {6, 'f', 0.75}, {10, 'w', double(otherUnit)}, {12, 'b', 4}}},
        {1124, 21, {{4, 'b', 1}, {5, 'f', 0.5}, {9, 'f', 7}, {13, 'f', 8}, {17, 'f', 9}}},
        {1125, 22, {{4, 'b', 2}, {5, 'b', 6}, {6, 'f', 0.25}, {10, 'd', double(other->GetID())}, {14, 'f', 100},
                    {18, 'f', 500}}},
        {1130, 8, {{4, 'f', 0.5}}},
        {1140, 8, {{4, 'f', 250}}},
        {1160, 8, {{4, 'f', 30}}},
        {1200, 24, {{4, 'b', 2}, {5, 'w', double(otherUnit)}, {7, 'b', 3}, {8, 'f', 1}, {12, 'f', 2}, {16, 'f', 3},
                    {20, 'f', 0.25}}},
        {1201, 17, {{4, 'b', 1}, {5, 'f', 4}, {9, 'f', 5}, {13, 'f', 6}}},
        {1211, 191, {{2, 'w', double(unit)}, {187, 'f', 0.25}}},
        {1224, 5, {{4, 'b', 3}}},
        {1230, 7, {{4, 'b', 3}, {5, 'b', 1}, {6, 'b', 7}}},
        {1240, 6, {{4, 'b', 4}, {5, 'b', 2}}},
        {1250, 6, {{4, 'b', 5}, {5, 'b', 1}}},
        {3010, 6, {{4, 'b', 2}, {5, 'b', 2}}},
        {3020, 8, {{4, 'f', 0.5}}},
        {3110, 39, {{2, 'w', double(unit)}, {4, 'w', double(otherUnit)}, {37, 'b', 255}, {38, 'b', 0}}},
        {3111, 6, {{4, 'w', 3}}},
        {3120, 6, {{4, 'b', 0}, {5, 'b', 0}}},
        // Device records: the device's unit number at 2 (1064: the owner's).
        {1064, 13, {{2, 'w', double(unit)}, {4, 'b', 0}, {6, 'w', double(firstType)}, {9, 'w', double(firstUnit)},
                    {11, 'w', double(s->FirstDevice()->UDev->Count)}}},
        {1170, 8, {{2, 'w', double(laserUnit)}, {4, 'f', 12}}},
        {1260, 6, {{2, 'w', double(laserUnit)}, {4, 'b', 6}, {5, 'b', 1}}},
        {3060, 5, {{2, 'w', double(laserUnit)}, {4, 'b', 1}}},
        {1265, 5, {{2, 'w', double(laserUnit)}, {4, 'b', 0}}},
        {3100, 7, {{2, 'w', double(wingUnit)}, {4, 'b', 2}, {5, 'w', double(otherUnit)}}},
        {3062, 5, {{2, 'w', double(laserUnit)}, {4, 'b', 0}}},
        {3080, 5, {{2, 'w', double(laserUnit)}, {4, 'b', 3}}},
        {3090, 6, {{2, 'w', double(laserUnit)}, {4, 'w', double(otherUnit)}}},
        {1171, 8, {{4, 'f', 1}}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE("record " + std::to_string(c.Id));
        const Bytes* rec = nullptr;
        // The first record with the id counts. The 3111 is therefore expected with the full
        // state's 3, although the behaviour was set to 2 afterwards.
        for (const Bytes& r : got)
            if (IdOf(r) == c.Id) {
                rec = &r;
                break;
            }
        ASSERT_NE(rec, nullptr) << "not sent";
        EXPECT_EQ(rec->size(), c.Length);
        for (const Field& f : c.Fields) EXPECT_DOUBLE_EQ(ValueAt(*rec, f), f.Value) << "offset " << f.Offset;
    }
    // Returns a reference into got, so a missing id needs a static empty record to refer to;
    // reading a field from that one throws and fails the test.
    auto first = [&](int id) -> const Bytes& {
        for (const Bytes& r : got)
            if (IdOf(r) == id) return r;
        static const Bytes none;
        return none;
    };
    // The text fields fill the gaps in the table: 13 + 51 = 64 leaves one byte of the 65, and in
    // the 3110 the name runs from 6 to 37, where the last two bytes start.
    EXPECT_EQ(TextAt(first(1061), 13, 51), "Frigate");
    EXPECT_EQ(TextAt(first(1076), 4, 51), "Renamed");
    EXPECT_EQ(TextAt(first(1082), 4, 51), "Hatch");
    EXPECT_EQ(TextAt(first(3110), 6, 31), "Close");
    // The 1211 snapshot holds the position motion's end point at 16 + 36.
    const Bytes& motion = first(1211);
    EXPECT_FLOAT_EQ(F32At(motion, 16 + 36), s->MvPos.Snapshot().TargetPos.x);
    EXPECT_FLOAT_EQ(F32At(motion, 16 + 40), s->MvPos.Snapshot().TargetPos.y);
}

TEST_F(RecordsTest, FreshShipSendsMotionFireFlagAndDeviceRecordsOnly) {
    TShip* s = ShipWith(2, 2, {1, 4}, "Fresh");
    TAIUnit ai;
    s->AIUnit = &ai;
    Take();
    s->SendFullState();
    const std::vector<Bytes> got = Take();
    s->AIUnit = nullptr;
    std::vector<int> ids;
    for (const Bytes& r : got) ids.push_back(IdOf(r));
    // Comparing the whole list checks the order too, and that no conditional record slips in. The
    // 1064 comes twice, once for each of the two devices.
    EXPECT_EQ(ids, (std::vector<int>{1211, 3120, 1064, 1064})) << ::testing::PrintToString(ids);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(U8At(got[1], 4), 1u) << "fire flag 1 starts at 0";
}

// A joiner's announcement tells every ship before any order: the order
// records can be held back and sent apart; an order whose target has left
// the battle names no target.
TEST_F(RecordsTest, OrderRecordsGoApartAndNameOnlyAShipStillThere) {
    TShip* other = ShipWith(1, 1, {4}, "Other");
    TShip* s = ShipWith(2, 2, {4}, "Frigate");
    TAIUnit ai;
    s->AIUnit = &ai;
    RegisterCommands();
    s->PlayerCommand = FindCommand("Close");
    ASSERT_NE(s->PlayerCommand, nullptr);
    s->SetVar("commandTarget", Vars::IdOrZero(other));
    s->PlayerCommandBehaviour = 3;
    const uint32_t otherUnit = UnitNumber(other);
    Take();
    // Picks out the order records, since SendCreate sends others besides them.
    auto orders = [](const std::vector<Bytes>& got) {
        std::vector<Bytes> out;
        for (const Bytes& r : got)
            if (IdOf(r) == 3110 || IdOf(r) == 3111) out.push_back(r);
        return out;
    };
    s->SendCreate(false);
    EXPECT_TRUE(orders(Take()).empty()) << "held back";
    s->SendOrderState();
    std::vector<Bytes> sent = orders(Take());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(IdOf(sent[0]), 3110);
    EXPECT_EQ(U16At(sent[0], 4), otherUnit);
    // The target goes; the order stays, without it.
    other->DelUShip = 1;
    // The ship keeps its target as an id in a variable, not as a pointer. Once the target is
    // deleted the id leads to no ship, and the record carries unit 0 with the command name
    // unchanged.
    delete other;
    // Drops whatever the deletion sent, so that the next Take starts with the order state.
    Take();
    s->SendOrderState();
    sent = orders(Take());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(U16At(sent[0], 4), 0u);
    EXPECT_EQ(TextAt(sent[0], 6, 31), "Close");
    s->AIUnit = nullptr;
    s->PlayerCommand = nullptr;
    ReleaseCommands();
}

TEST_F(RecordsTest, ClosingOrdersAreSentOnlyWhenTheyChange) {
    TShip* s = ShipWith(2, 2, {4});
    TShip* t = ShipWith(1, 1, {4});
    Take();
    s->SendClosings();
    EXPECT_TRUE(TakeIds().empty()) << "no orders and none sent before";
    s->NumClosing = 2;
    s->Closing[0] = ClosingOrder{2, 1.0f, t, 3};
    s->Closing[1] = ClosingOrder{5, 0.5f};
    s->SendClosings();
    EXPECT_EQ(TakeIds(), (std::vector<int>{1123, 1124}));
    s->SendClosings();
    EXPECT_TRUE(TakeIds().empty()) << "unchanged orders";
    s->Closing[1].AbsPos = MakeVector(1, 0, 0);
    s->SendClosings();
    EXPECT_EQ(TakeIds(), (std::vector<int>{1123, 1124})) << "a changed point resends all";
    s->NumClosing = 0;
    s->SendClosings();
    // An emptied list is announced by one 1122 in place of the order records.
    EXPECT_EQ(TakeIds(), std::vector<int>{1122});
    s->SendClosings();
    EXPECT_TRUE(TakeIds().empty()) << "the removal is sent once";
}

TEST_F(RecordsTest, StateChangesPerStep) {
    TShip* s = ShipWith(2, 2, {3, 4});
    Take();
    // Nothing changed and not the sync ship: nothing.
    s->SendStateChanges();
    EXPECT_TRUE(TakeIds().empty());

    // Marks the hull as changed by itself, while the shield's flag is raised by hand on the next
    // line.
    s->SetHullPoints(40);
    s->ShieldDirty = 1;
    s->SendStateChanges();
    const std::vector<Bytes> got = Take();
    // The hull record comes before the shield record, whichever changed first.
    ASSERT_EQ(RecordingNet::Ids(got), (std::vector<int>{1160, 1140}));
    EXPECT_FLOAT_EQ(F32At(got[0], 4), 40);
    EXPECT_EQ(s->HullChanged, 0);
    EXPECT_EQ(s->ShieldDirty, 0);
    s->SendStateChanges();
    EXPECT_TRUE(TakeIds().empty()) << "flags cleared";

    // The sync ship sends its motion, or its drift while it drifts and moves.
    battle_->SyncShip = s;
    // The motion needs no change flag: it goes out although nothing was altered since the last
    // call.
    s->SendStateChanges();
    EXPECT_EQ(TakeIds(), std::vector<int>{1211});
    s->State.Drifting = true;
    s->uShip->ConstVel = Vector3{};
    s->uShip->ConstRot = Vector3{};
    s->SendStateChanges();
    EXPECT_TRUE(TakeIds().empty()) << "a still drifting ship sends nothing";
    // Rotation alone counts as moving; the velocity is still zero.
    s->uShip->ConstRot = MakeVector(0, 0.1f, 0);
    s->SendStateChanges();
    EXPECT_EQ(TakeIds(), std::vector<int>{1121});
    // Passing a gate: nothing for the sync ship.
    int gate = 0;
    // Any address other than null marks the passage. The ship is still drifting and turning, a
    // state that has just sent a 1121, so the silence comes from the gate alone. The pointer is
    // cleared below because it refers to a local.
    s->JumpPoint = &gate;
    s->SendStateChanges();
    EXPECT_TRUE(TakeIds().empty());
    s->JumpPoint = nullptr;
    battle_->SyncShip = nullptr;
}

TEST_F(RecordsTest, LaunchedCraftSendsItsGoalPointWhileFlying) {
    TShip* s = ShipWith(1, 1, {4});
    Take();
    int launch = 0;
    s->LaunchRecord = &launch;
    battle_->SyncShip = s;
    struct Case {
        int kind, docking;
        bool sends;
    };
    // The docking value up to which the goal point is sent depends on the kind: kind 3 still sends
    // at 1 and stops at 2, while kind 8 still sends at 3 and is silent at 5.
    const Case cases[] = {{3, 0, true}, {3, 1, true}, {3, 2, false}, {3, 5, false},
                          {8, 0, true}, {8, 3, true}, {8, 5, false}};
    for (const Case& c : cases) {
        s->CraftKind = c.kind;
        s->State.Docking = c.docking;
        s->SendStateChanges();
        const std::vector<Bytes> got = Take();
        EXPECT_EQ(RecordingNet::Ids(got), c.sends ? std::vector<int>{1210} : std::vector<int>{})
            << "kind " << c.kind << " docking " << c.docking;
        if (!got.empty()) {
            EXPECT_EQ(got[0].size(), 16u);
            EXPECT_FLOAT_EQ(F32At(got[0], 4), s->GoalPoint().x);
        }
    }
    // The launch record is a local variable, so the ship must not keep its address past this
    // function.
    s->State.Docking = 0;
    s->CraftKind = 0;
    s->LaunchRecord = nullptr;
    battle_->SyncShip = nullptr;
}

TEST_F(RecordsTest, NamesOver50CharactersAreCut) {
    const std::string longName(70, 'x');
    TShip* s = ShipWith(2, 2, {}, longName.c_str());
    Take();
    s->SendCreate();
    std::vector<Bytes> got = Take();
    ASSERT_FALSE(got.empty());
    ASSERT_EQ(IdOf(got[0]), 1061);
    EXPECT_EQ(TextAt(got[0], 13, 51), std::string(50, 'x'));
    // The name starts at 13, so its 50 characters end at 62 and the zero is the field's last byte,
    // 63.
    EXPECT_EQ(U8At(got[0], 63), 0u) << "terminating zero";
    // The added letter makes the full name a new one, although its first 50 characters are the
    // same as before.
    s->SetName((longName + "y").c_str());
    got = Take();
    ASSERT_EQ(RecordingNet::Ids(got), std::vector<int>{1076});
    EXPECT_EQ(TextAt(got[0], 4, 51), std::string(50, 'x'));

    // An object without class announces itself with 3002.
    s->uShip->Class = nullptr;
    s->Detected[2] = 1;
    s->Letters[2] = 9;
    s->PlayerDeletable = 1;
    s->SendCreate();
    got = Take();
    ASSERT_EQ(RecordingNet::Ids(got), std::vector<int>{3002});
    // The bytes checked below, 83 to 85, are the last three of the 86.
    EXPECT_EQ(got[0].size(), 86u);
    EXPECT_EQ(TextAt(got[0], 4, 51).size(), 50u);
    EXPECT_EQ(U8At(got[0], 83), 2u) << "the first race that detected it";
    EXPECT_EQ(U8At(got[0], 84), 9u);
    EXPECT_EQ(U8At(got[0], 85), 1u);
    // So does a navigation point (class 0: a player's point, the marker a
    // race keeps where it lost a ship): a joining player makes it a point,
    // not a ship.
    s->uShip->Class = &Universe->ShipClasses[0];
    s->SendCreate();
    EXPECT_EQ(RecordingNet::Ids(Take()), std::vector<int>{3002});
}

// Animations a script plays on the host go out at once and again with
// every full state: one entry per name (any case), the latest flag, names
// cut to 50 characters. A client keeps none.
TEST_F(RecordsTest, ScriptAnimationsAreSentAndKeptForTheFullState) {
    TShip* s = ShipWith(2, 2, {});
    Take();
    // 60 characters, with a tail of digits that would show up in the text if the cut came too
    // late.
    const std::string longName = std::string(50, 'd') + "0123456789";
    s->PlayScriptAnim("Doors", true);
    s->PlayScriptAnim(longName.c_str(), true);
    s->PlayScriptAnim("DOORS", false);
    std::vector<Bytes> got = Take();
    // The third call repeats a known name and still sends at once; only the kept list merges it.
    ASSERT_EQ(RecordingNet::Ids(got), (std::vector<int>{1082, 1082, 1082}));
    EXPECT_EQ(TextAt(got[1], 4, 51), std::string(50, 'd'));
    EXPECT_EQ(U8At(got[1], 54), 0u) << "terminating zero";
    EXPECT_EQ(U8At(got[2], 55), 0u);
    ASSERT_EQ(s->PlayedAnims.size(), 2u);

    s->SendFullState();
    std::vector<std::pair<std::string, uint32_t>> anims;
    for (const Bytes& r : Take())
        if (IdOf(r) == 1082) anims.emplace_back(TextAt(r, 4, 51), U8At(r, 55));
    // The merged entry keeps its first spelling and its place in the list and takes the later
    // flag: "Doors" with 0, not "DOORS".
    const std::vector<std::pair<std::string, uint32_t>> expected{{"Doors", 0}, {std::string(50, 'd'), 1}};
    EXPECT_EQ(anims, expected);

    // From here on the link says that this is not the host.
    net_.host = false;
    TShip* c = ShipWith(2, 2, {});
    c->PlayScriptAnim("Doors", true);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(c->PlayedAnims.empty());
}

TEST_F(RecordsTest, DetectionStateGoesOutPerRace) {
    TShip* s = ShipWith(2, 2, {});
    for (int r = 0; r < kShipRaces; ++r) {
        s->Detected[r] = 1;
        s->Letters[r] = r + 1;
        s->Identified[r] = 1;
        s->Scanned[r] = 1;
    }
    Take();
    s->SendFullState();
    std::map<int, std::vector<int>> races;  // id -> races in order
    for (const Bytes& r : Take())
        if (IdOf(r) >= 1230 && IdOf(r) <= 1250) races[IdOf(r)].push_back(int(U8At(r, 4)));
    std::vector<int> all;
    for (int r = 0; r < kShipRaces; ++r) all.push_back(r);
    // A record id that never came gives an empty list here, which differs from the full list of
    // races and fails.
    for (int id : {1230, 1240, 1250}) EXPECT_EQ(races[id], all) << id;

    // A ship without race sends none.
    s->uShip->SetRace(-1);
    ASSERT_FALSE(s->HasRace());
    s->SendFullState();
    // The detection arrays are still filled for all races, so the records are missing because of
    // the ship's own race and not for want of data.
    for (const Bytes& r : Take()) EXPECT_FALSE(IdOf(r) >= 1230 && IdOf(r) <= 1250) << IdOf(r);
}

TEST_F(RecordsTest, NothingOutsideAHostSession) {
    TShip* s = ShipWith(2, 2, {4});
    Take();
    net_.host = false;
    // Leaves a hull change pending, so that SendStateChanges has something it would send in a host
    // session.
    s->SetHullPoints(10);
    s->SendFullState();
    s->SendCreate();
    s->SendStateChanges();
    s->SendClosings();
    EXPECT_TRUE(Take().empty());
}

}  // namespace
