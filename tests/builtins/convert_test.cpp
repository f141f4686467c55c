// The conventions every built-in family shares: whole numbers truncated
// toward zero, the converters' ranges and exact reasons as the script error
// report shows them, objects that are gone or of the wrong kind, the
// current object shown as parameter 0, the parameter-check counter, names
// taken as written, names that would become paths, and the host's state
// records.
#include "builtins/convert.h"

#include <cmath>
#include <limits>
#include <memory>

#include "builtinsfixture.h"
#include "script/expr.h"
#include "script/function.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "universe/uship.h"

namespace builtinstest {
namespace {

float NoBody(ExpElement*, Vars*) { return 0; }

// A descriptor taking any arguments, so that a converter can be run on a
// parsed call of exactly the arguments a case needs.
void RegisterProbe() {
    // Each Converters test calls this from SetUp, but the built-in is to be registered once in a
    // run. The descriptor is static so that it outlives the test that registers it.
    static bool done = false;
    if (done) return;
    done = true;
    static cSimpleFunction probe("probe", -1, NoBody);
    RegisterBuiltin(&probe);
}

// Runs converters directly on parsed arguments. The values that are no finite number reach them
// through the variables U:nan, U:inf and U:ninf.
class Converters : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        RegisterProbe();
        global->SetVar("nan", std::numeric_limits<float>::quiet_NaN());
        global->SetVar("inf", std::numeric_limits<float>::infinity());
        global->SetVar("ninf", -std::numeric_limits<float>::infinity());
    }
    // The parsed call is freed before the base fixture takes its world down.
    void TearDown() override {
        if (call_) call_->Destroy();
        call_ = nullptr;
        BuiltinsTest::TearDown();
    }
    // The parsed call "probe(<args>)" (kept until the next call).
    ExpElement* Call(const std::string& args) {
        if (call_) call_->Destroy();
        // Cleared before parsing, so that a failed parse cannot leave the pointer on the freed
        // tree for the next Call or TearDown to free again.
        call_ = nullptr;
        const std::string line = "probe(" + args + ")";
        EXPECT_TRUE(ExprParse(line.c_str(), call_, nullptr, nullptr, 1)) << line << ": " << ExprLastError();
        return call_;
    }
    ExpElement* call_ = nullptr;
};

TEST(Truncation, WholeNumbersTruncateTowardZeroAndRefuseWhatIsNoNumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The limits are lopsided: -2147483648 is the lowest 32-bit integer and passes, while
    // 2147483648 is one more than the highest and is refused. Values between -1 and 0 become 0.
    struct Case {
        float value;
        bool ok;
        int32_t whole;
    } cases[] = {
        {2.7f, true, 2},           {2.9f, true, 2},   {-0.5f, true, 0},  {-0.9f, true, 0},
        {-1.0f, true, -1},         {-2.9f, true, -2}, {0.0f, true, 0},   {-2147483648.0f, true, INT32_MIN},
        {2147483648.0f, false, 0}, {3e9f, false, 0},  {-3e9f, false, 0}, {nan, false, 0},
        {inf, false, 0},           {-inf, false, 0},
    };
    for (const Case& c : cases) {
        // The start value shows that a refusal leaves the output alone.
        int32_t out = 12345;
        EXPECT_EQ(TruncateWhole(c.value, &out), c.ok) << c.value;
        EXPECT_EQ(out, c.ok ? c.whole : 12345) << c.value;
    }
}

TEST_F(Converters, NumberConvertersTruncateThenTestTheirRangeAndReportTheExactReason) {
    // A defined race and an undefined one of the demo universe.
    int defined = 0, undefined = 0;
    // Finds the first race of each sort, whatever the demo universe holds. The search starts at 1
    // because race 0 has rows of its own below.
    for (int r = 1; r < kRaceCount; ++r) {
        if (universe->Races[r].Defined && !defined) defined = r;
        if (!universe->Races[r].Defined && !undefined) undefined = r;
    }
    ASSERT_NE(defined, 0);
    ASSERT_NE(undefined, 0);
    using Fn = bool (*)(ExpElement*, Vars*, int, int32_t*);
    const Fn area = EvalAreaIndexParam, race = EvalRaceParam, range = EvalRangeParam,
             cls = EvalShipClassParam;
    // The ship type converter takes no parameter index, so a wrapper drops it to fit the common
    // signature.
    const Fn type = [](ExpElement* E, Vars* p, int, int32_t* out) { return EvalShipTypeParam(E, p, out); };
    // Truncation comes before the range test, which decides the values near a limit. For areas, 0
    // to 19, -0.9 becomes 0 and passes while -1 fails, and 19.99 becomes 19 while 20 fails. For
    // ranges, 1 to 5, 0.9 becomes 0 and fails, but 5.9 becomes 5 and passes.
    struct Case {
        const char* name;
        Fn fn;
        std::string arg;
        bool ok;
        int32_t value;
        const char* report;
    } cases[] = {
        {"area", area, "2.7", true, 2, nullptr},
        {"area", area, "-0.9", true, 0, nullptr},
        {"area", area, "19.99", true, 19, nullptr},
        {"area", area, "-1", false, 0, "Parameter 1: Invalid area index"},
        {"area", area, "20", false, 0, "Parameter 1: Invalid area index"},
        {"area", area, "U:nan", false, 0, "Parameter 1: Invalid area index"},
        {"area", area, "U:inf", false, 0, "Parameter 1: Invalid area index"},
        {"area", area, "U:ninf", false, 0, "Parameter 1: Invalid area index"},
        {"race", race, "0", true, 0, nullptr},
        {"race", race, "-0.5", true, 0, nullptr},
        {"race", race, std::to_string(defined) + ".8", true, defined, nullptr},
        {"race", race, std::to_string(undefined), false, 0, "Parameter 1: Invalid race ID"},
        {"race", race, "65", false, 0, "Parameter 1: Invalid race ID"},
        {"race", race, "U:nan", false, 0, "Parameter 1: Invalid race ID"},
        {"range", range, "1", true, 1, nullptr},
        {"range", range, "5.9", true, 5, nullptr},
        {"range", range, "0.9", false, 0, "Parameter 1: Invalid range"},
        {"range", range, "6", false, 0, "Parameter 1: Invalid range"},
        {"class", cls, "1", true, 1, nullptr},
        {"class", cls, "0", false, 0, "Parameter 1: Invalid ship class"},
        {"class", cls, "249", false, 0, "Parameter 1: Invalid ship class"},
        {"class", cls, "250", false, 0, "Parameter 1: Invalid ship class"},
        {"type", type, "3.5", true, 3, nullptr},
        {"type", type, "0", false, 0, "Parameter 1: Invalid ship type"},
        {"type", type, "399", false, 0, "Parameter 1: Invalid ship type"},
        {"type", type, "400", false, 0, "Parameter 1: Invalid ship type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.arg);
        // A value that no row expects, so both a missing write on success and a stray write on
        // refusal show up.
        int32_t out = -7;
        EXPECT_EQ(c.fn(Call(c.arg), global, 0, &out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : -7);
        if (c.report)
            EXPECT_TRUE(OneErrorSaying(c.report));
        else
            EXPECT_TRUE(TakeErrors().empty());
    }
    // The parameter number is the argument's, counted from 1.
    int32_t out = 0;
    // The index passed in counts from 0 and the report from 1: index 2 picks the 7, reported as
    // parameter 3.
    EXPECT_FALSE(EvalRangeParam(Call("1, 2, 7"), global, 2, &out));
    EXPECT_TRUE(OneErrorSaying("Parameter 3: Invalid range"));
}

TEST_F(Converters, TheAreaIsTheBattleScenesRecordAndNeedsABattle) {
    TArea* a = nullptr;
    // The argument is a good area index, so the refusal can come just from the lack of a scene. It
    // is reported as parameter 0 because no argument is to blame.
    EXPECT_FALSE(EvalAreaParam(Call("2.7"), global, 0, &a));
    EXPECT_TRUE(OneErrorSaying("Parameter 0: No battle scene"));
    {
        TScene scene;
        scene.Areas = new TArea[TScene::kAreas];
        // Numbers the records so that the one returned can be told: 2.7 must lead to record 2.
        for (int i = 0; i < TScene::kAreas; ++i) scene.Areas[i].Number = i;
        tScene = &scene;
        ASSERT_TRUE(EvalAreaParam(Call("2.7"), global, 0, &a));
        EXPECT_EQ(a->Number, 2);
        EXPECT_FALSE(EvalAreaParam(Call("-1"), global, 0, &a));
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid area index"));
        // Cleared while the local scene still exists, as the global would otherwise point at a
        // dead scene during teardown.
        tScene = nullptr;
    }
}

TEST_F(Converters, ParamCheckOffSilencesReportsUntilParamCheckOn) {
    int32_t out = 0;
    Eval("paramCheckOff()");
    // The converter still refuses the value; the switch affects the report alone.
    EXPECT_FALSE(EvalAreaIndexParam(Call("-1"), global, 0, &out));
    EXPECT_TRUE(TakeErrors().empty());
    // Nested: two offs need two ons.
    Eval("paramCheckOff()");
    // The counter stands at 2 after the two offs and at 1 after this on, so reports stay silent
    // until the next on brings it to 0.
    Eval("paramCheckOn()");
    EXPECT_FALSE(EvalRaceParam(Call("65"), global, 0, &out));
    EXPECT_TRUE(TakeErrors().empty());
    Eval("paramCheckOn()");
    EXPECT_FALSE(EvalAreaIndexParam(Call("-1"), global, 0, &out));
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid area index"));
    // A body's failure result is the same either way: no change, 0.
    Eval("paramCheckOff()");
    // Month 13 makes the date invalid, and the body answers 0 although nothing is reported.
    EXPECT_EQ(Eval("uSetStoryDate(\"2245.13.01.\")"), 0.0f);
    EXPECT_TRUE(TakeErrors().empty());
    Eval("paramCheckOn()");
}

TEST_F(Converters, ObjectsThatAreGoneOrNoObjectsOrOfTheWrongKindAreRefused) {
    UEntity* earth = Find("Earth");
    ASSERT_NE(earth, nullptr);
    auto* ship = new UShip;
    ship->SetParent(earth, -1);
    // The result is the text "U:ship" and not the id, so it follows the variable when a second
    // ship is stored under the same name below.
    const std::string shipRef = Ref("ship", ship);
    const std::string earthRef = Ref("earth", earth);
    // A second variable keeps the first ship's id past its deletion.
    Ref("gone", ship);
    delete ship;  // its id no longer resolves
    // Made while U:gone still holds the old id: were that id given out again, the refusals of
    // U:gone below would fail.
    ship = new UShip;
    ship->SetParent(earth, -1);
    Ref("ship", ship);

    UEntity* got = nullptr;
    EXPECT_TRUE(EvalEntityParam(Call(shipRef), global, 0, &got));
    EXPECT_EQ(got, ship);
    EXPECT_TRUE(EvalEntityOfKindParam(Call(earthRef), global, 0, kULocation, &got));
    EXPECT_EQ(got, earth);
    EXPECT_TRUE(TakeErrors().empty());

    // The last argument is the one converted, so "0, U:earth" is reported as parameter 2.
    // Existence is tested before kind: U:gone is no universe object even where a ship is asked
    // for.
    struct Case {
        const char* args;
        int kind;  // 0: any universe object
        const char* report;
    } cases[] = {
        {"5", 0, "Parameter 1: Not a universe object"},
        {"0", 0, "Parameter 1: Not a universe object"},
        {"U:gone", 0, "Parameter 1: Not a universe object"},
        {"U:gone", kUShip, "Parameter 1: Not a universe object"},
        {"U:ship", kULocation, "Parameter 1: Not the expected object type"},
        {"0, U:earth", kUShip, "Parameter 2: Not the expected object type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ExpElement* E = Call(c.args);
        const int i = E->ParamCount() - 1;
        got = nullptr;
        // Kind 0 selects the converter that takes any universe object, the others the one that
        // also tests the kind.
        EXPECT_FALSE(c.kind ? EvalEntityOfKindParam(E, global, i, c.kind, &got)
                            : EvalEntityParam(E, global, i, &got));
        EXPECT_EQ(got, nullptr);
        EXPECT_TRUE(OneErrorSaying(c.report));
    }
    // The battle converters see no battle object in a number, a campaign
    // object or an id that is gone.
    for (const char* arg : {"5", "U:ship", "U:gone"}) {
        TShip* s = nullptr;
        EXPECT_FALSE(EvalShipParam(Call(arg), global, 0, &s)) << arg;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a ship")) << arg;
        TDevice* d = nullptr;
        EXPECT_FALSE(EvalDeviceParam(Call(arg), global, &d)) << arg;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a device")) << arg;
        Vars* o = reinterpret_cast<Vars*>(1);
        EXPECT_FALSE(EvalSceneObjectParam(Call(arg), global, 0, false, &o)) << arg;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a scene object")) << arg;
    }
    // With none allowed, a value that is no object is accepted as none.
    Vars* o = reinterpret_cast<Vars*>(1);
    EXPECT_TRUE(EvalSceneObjectParam(Call("U:gone"), global, 0, true, &o));
    EXPECT_EQ(o, nullptr);
    // Allowing none covers values without an object. A living campaign ship is an object of the
    // wrong kind and is still refused.
    EXPECT_FALSE(EvalSceneObjectParam(Call("U:ship"), global, 0, true, &o));
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a scene object"));
    delete ship;
}

TEST_F(Converters, TheCurrentObjectIsReportedAsParameterZero) {
    UEntity* earth = Find("Earth");
    UEntity* got = nullptr;
    // The pool passed in is itself the current object. The global pool is no universe object,
    // while Earth is one but neither a campaign ship nor a battle ship.
    EXPECT_FALSE(CurrentEntity(Call(""), global, &got));
    EXPECT_TRUE(OneErrorSaying("Parameter 0: Not a universe object"));
    EXPECT_TRUE(CurrentEntity(Call(""), earth, &got));
    EXPECT_EQ(got, earth);
    EXPECT_FALSE(CurrentEntityOfKind(Call(""), earth, kUShip, &got));
    EXPECT_TRUE(OneErrorSaying("Parameter 0: Not the expected object type"));
    TShip* ship = nullptr;
    EXPECT_FALSE(CurrentShip(Call(""), earth, &ship));
    EXPECT_TRUE(OneErrorSaying("Parameter 0: Not a ship"));
}

TEST_F(Converters, NamesAreTakenAsWrittenAndPathNamesMustBePlain) {
    // The name is read from the parsed text and not from a value: a variable gives its own name
    // without the pool, a quoted string its content. Numbers, sums and calls have no name and give
    // an empty one.
    struct Written {
        const char* args;
        const char* name;
    } written[] = {
        {"BriefingDone", "BriefingDone"},
        {"U:Done", "Done"},
        {"U.Done", "Done"},
        {"\"Quoted\"", "Quoted"},
        {"0", ""},
        {"1 + 2", ""},
        {"probe(1)", ""},
    };
    for (const Written& w : written) EXPECT_EQ(WrittenName(Call(w.args), 0), w.name) << w.args;

    std::string name;
    EXPECT_TRUE(EvalFileNameParam(Call("\"m001_brief\""), global, 0, &name));
    EXPECT_EQ(name, "m001_brief");
    // Refused are parent folders, both kinds of slash, a drive colon, the empty name and a number,
    // which has no written name. The output keeps its old value each time.
    for (const char* bad :
         {"\"..\"", "\"../x\"", "\"a/b\"", "\"a\\b\"", "\"c:x\"", "\"/etc/passwd\"", "\"\"", "7"}) {
        name = "unchanged";
        EXPECT_FALSE(EvalFileNameParam(Call(bad), global, 0, &name)) << bad;
        EXPECT_EQ(name, "unchanged") << bad;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid name")) << bad;
    }
}

// The host's session as the built-ins see it.
struct FakeLink : TNetLink {
    // Opens the session: HostSession and InSession both answer this flag, while IsClient stays
    // false.
    bool host = false;
    std::vector<std::vector<uint8_t>> records;
    bool HostSession() const override { return host; }
    bool InSession() const override { return host; }
    bool IsClient() const override { return false; }
    void Append(const uint8_t* data, size_t size) override { records.emplace_back(data, data + size); }
    void Send(const uint8_t*, size_t) override {}
};

// Goes through three states in order: no link, a link without a hosted game, and a hosted game.
// Just the last one takes the record, and the answer tells the caller which happened.
TEST(HostState, RecordsAreAppendedOnlyWhileTheHostsGameIsOpen) {
    FakeLink link;
    const uint8_t record[] = {0x36, 0x04, 0x12, 0x00};
    EXPECT_FALSE(AppendHostState(record, sizeof record));  // no session at all
    SetTNetLink(&link);
    EXPECT_FALSE(AppendHostState(record, sizeof record));
    EXPECT_TRUE(link.records.empty());
    link.host = true;
    EXPECT_TRUE(AppendHostState(record, sizeof record));
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(link.records[0], std::vector<uint8_t>(record, record + sizeof record));
    // The length byte holds at most 255.
    const std::vector<uint8_t> big(256, 1);
    // 256 bytes are refused whole rather than cut, and 255 still pass. The count of 2 below is the
    // first record and the one of 255.
    EXPECT_FALSE(AppendHostState(big.data(), big.size()));
    EXPECT_TRUE(AppendHostState(big.data(), 255));
    EXPECT_EQ(link.records.size(), 2u);
    // The link is a local variable, so the global must let go of it before the test returns.
    SetTNetLink(nullptr);
}

}  // namespace
}  // namespace builtinstest
