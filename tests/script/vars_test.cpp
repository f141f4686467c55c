// Object ids, pools and their stacks, timers, selections and the pool text.
#include <limits>

#include <cstring>

#include "basic/files/vreader.h"
#include "platform/random.h"
#include "script/scriptfiles.h"
#include "scriptfixture.h"

using namespace scripttest;

namespace {

class VarsTest : public ScriptTest {};

// The threadsafe style runs the test again in a new process, so no earlier test has used up ids.
// It is a plain TEST because the fixture's pools would take the first ones.
TEST(VarsFreshProcess, FirstObjectGetsTheFirstIdAndResolvesOnlyWhileAlive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the verdict. The inner scope ends the object's life, so the last
    // lookup uses an id whose owner is gone.
    EXPECT_EXIT(
        {
            float ref;
            bool ok;
            {
                VarTree v;
                ok = v.GetID() == 0xF0000001u;
                ref = IdToFloat(v.GetID());
                ok = ok && Vars::FromID(ref) == &v && Vars::FromBits(0xF0000001u) == &v;
            }
            ok = ok && Vars::FromID(ref) == nullptr;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// SetID takes the bare number and adds the base. Here a has number 1, so b asks for 0xF0000001,
// which is the 4026531841 in the message. The unnamed pools print as question marks, escaped
// because the expected text is a regular expression.
TEST(VarsFreshProcess, DuplicateIdsAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VarTree a;
            VarTree b;
            b.SetID(a.GetID() & 0x0FFFFFFFu);
        },
        ::testing::ExitedWithCode(3), "Duplicate vars ID 4026531841: vars/\\?\\?\\? and vars/\\?\\?\\?");
    // Multiplayer ids have their own base: number 5 becomes 0xF8000005, printed as 4160749573.
    EXPECT_EXIT(
        {
            VarTree a;
            VarTree b;
            a.SetMPID(5);
            b.SetMPID(5);
        },
        ::testing::ExitedWithCode(3), "Duplicate MP vars ID 4160749573");
}

TEST_F(VarsTest, NumbersAndNullsAreNoObjects) {
    EXPECT_EQ(Vars::FromID(0.0f), nullptr);
    EXPECT_EQ(Vars::FromID(-1e30f), nullptr);  // bits below 0xF0000000
    EXPECT_EQ(Vars::FromBits(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(Vars::FromID(Vars::IdOrZero(pool)), pool);
    EXPECT_EQ(FormatScriptValue(2.5f), "2.5");
    // A value that is a live object's id prints as the object's name, not as a number.
    EXPECT_EQ(FormatScriptValue(Vars::IdOrZero(global)), "vars/U");
}

TEST_F(VarsTest, SetIdMovesTheMapEntryAndRaisesTheCounter) {
    VarTree v;
    VarsID old = v.GetID();
    // A number 50 above the counter is sure to be free, since a taken one would be fatal.
    uint32_t n = PoolTable.maxId + 50;
    v.SetID(n);
    EXPECT_EQ(v.GetID(), kVarsIdBase | n);
    EXPECT_EQ(Vars::FromBits(old), nullptr);
    EXPECT_EQ(Vars::FromBits(v.GetID()), &v);
    EXPECT_EQ(PoolTable.maxId, n);
    // Zero asks for the next free multiplayer number, which then is the counter's new value. The
    // object has one id at a time, so this replaces the normal one.
    v.SetMPID(0);
    EXPECT_EQ(v.GetID(), kVarsMPIdBase | PoolTable.maxMPId);
    // Clearing leaves the object alive but without an id, and puts the multiplayer counter back to
    // zero.
    Vars::ClearMPIDs();
    EXPECT_EQ(v.GetID(), 0u);
    EXPECT_EQ(PoolTable.maxMPId, 0u);
    Vars::AssignMissingIDs();
    // The normal counter did not fall when the object gave up number n, so it now gets n + 1 and
    // no old id is used twice.
    EXPECT_EQ(v.GetID(), kVarsIdBase | (n + 1));
}

// Units 0xFF00..0xFFFF are given by name only (the battle's gates, alike on
// every end of a session): a named one leaves the counter where it is, and
// the counter steps over every number whose unit is a named one, after
// 0xFEFF and again after 0x1FEFF; recomputing the counter ignores them too.
TEST_F(VarsTest, NamedMultiplayerUnitsAreNeverCountedNorHandedOut) {
    Vars::ClearMPIDs();
    VarTree gate, a, b, c;
    // The unit is the low 16 bits of the number, so 0xFFFF lies in the named range.
    gate.SetMPID(0xFFFF);
    EXPECT_EQ(gate.GetID(), kVarsMPIdBase | 0xFFFFu);
    EXPECT_EQ(PoolTable.maxMPId, 0u);
    // This puts the counter at 0xFEFE. The next number, 0xFEFF, is the last before the named
    // units, and the one after it has to jump to 0x10000.
    a.SetMPID(0xFEFE);
    b.SetMPID(0);
    EXPECT_EQ(b.GetID(), kVarsMPIdBase | 0xFEFFu);
    c.SetMPID(0);
    EXPECT_EQ(c.GetID(), kVarsMPIdBase | 0x10000u);
    // The same edge one round higher: after 0x1FEFF come 0x1FF00 to 0x1FFFF, whose units are all
    // named, so b gets 0x20000.
    c.SetMPID(0x1FEFF);
    b.SetMPID(0);
    EXPECT_EQ(b.GetID(), kVarsMPIdBase | 0x20000u);
    // Moving b down to 0x30 frees 0x20000. The highest counted number still in use is then c's
    // 0x1FEFF, and recomputing lowers the counter to it.
    b.SetMPID(0x30);
    Vars::RecomputeMaxIDs();
    EXPECT_EQ(PoolTable.maxMPId, 0x1FEFFu);
    Vars::ClearMPIDs();
}

// Slot E shows the pool on top of the event stack and slot P the one beneath it, or null when
// there is none. The prefix works in either case.
TEST_F(VarsTest, EventPoolStackKeepsThePreviousPool) {
    VarTree a, b;
    a.PushPool('E');
    b.PushPool('e');
    EXPECT_EQ(PoolTable.slots[kPoolSlotE], &b);
    EXPECT_EQ(PoolTable.slots[kPoolSlotP], &a);
    b.PopPool('E');
    EXPECT_EQ(PoolTable.slots[kPoolSlotE], &a);
    EXPECT_EQ(PoolTable.slots[kPoolSlotP], nullptr);
    // Now b lies on top of a. Taking a out from below leaves b in place, and popping b then
    // empties the slot because a is no longer there to return to.
    b.PushPool('E');
    a.PopPool('E');  // not on top: only a goes
    EXPECT_EQ(PoolTable.slots[kPoolSlotE], &b);
    b.PopPool('E');
    EXPECT_EQ(PoolTable.slots[kPoolSlotE], nullptr);
    global->PopPool('U');  // U is never popped
    EXPECT_EQ(PoolTable.slots[kPoolSlotU], global);
    EXPECT_EQ(PoolIndexFromPrefix('q', true), 0);
    EXPECT_EQ(PoolIndexFromPrefix('o'), kPoolSlotO);
}

TEST_F(VarsTest, TimersFireOnceWhenTheirTimeRunsOut) {
    // The rule counts its runs in U.fired and copies the timer's argument a, which it sees in the
    // event pool E.
    cRuleSet* rs = LoadSet("Rule Event Boom Action \"U.fired := U.fired + 1; U.arg := E.a\" end");
    rs->Attach(pool);
    // The timer and its argument tree pass to the pool with AddTimer; the test never deletes them.
    auto start = [&](const char* name, float t) {
        ScriptTimer* timer = new ScriptTimer();
        timer->name = name;
        timer->timeLeft = t;
        timer->arguments = new VarTree();
        timer->arguments->SetVar("a", 8);
        pool->AddTimer(timer);
    };
    start("boom", 0.5f);
    // The first three ticks take 0.2, 0 and 0.2 from 0.5, which leaves about 0.1 and no event. The
    // fourth takes it below zero and fires.
    pool->TickTimers(0.2f);
    pool->TickTimers(0.0f);
    pool->TickTimers(0.2f);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("fired"), 0);
    pool->TickTimers(0.2f);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("fired"), 1);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("arg"), 8);
    // A timer that has fired is removed, so more time does not fire it again.
    pool->TickTimers(1.0f);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("fired"), 1);
    EXPECT_TRUE(pool->Timers().empty());

    start("Boom", 0.1f);
    // Names match in any case. The result tells whether a timer was cleared, so the second call
    // returns false.
    EXPECT_TRUE(pool->ClearTimersNamed("BOOM"));
    pool->TickTimers(1.0f);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("fired"), 1);
    EXPECT_FALSE(pool->ClearTimersNamed("boom"));

    // A zero-time timer restarting itself fires once per tick, never spins.
    cRuleSet* again = LoadSet("Rule Event Again Action \"U.n := U.n + 1; Timer(Again, 0, 0)\" end");
    VarTree other;
    again->Attach(&other);
    Eval("Timer(Again, 0, 0)", &other);
    // Each tick fires the timer once, and the one its action starts waits for the next tick: three
    // ticks give 3.
    for (int i = 0; i < 3; ++i) other.TickTimers(0.1f);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("n"), 3);
}

// Deletes the pool it runs in (as a rule that removes its own object does).
float DeletePool(ExpElement*, Vars* pool) {
    // The pool dies while its own rule's action is still being evaluated, so nothing further up
    // the call may touch it afterwards.
    delete pool;
    return 1;
}

TEST_F(VarsTest, ATimerWhoseEventDestroysItsPoolStopsTheTick) {
    static cSimpleFunction destroy("destroySelf", {}, DeletePool);
    // Registering happens once per process, even if the test is repeated, and the function object
    // is static because it must outlive the test body.
    static bool done = false;
    if (!done) {
        RegisterBuiltin(&destroy);
        done = true;
    }
    // On the heap because the action deletes it; the test itself must not.
    VarTree* doomed = new VarTree();
    cRuleSet* rs = LoadSet("Rule Event Die Action \"U.died := 1; destroySelf()\" end");
    rs->Attach(doomed);
    // Both timers are due in the same tick. "Die" comes first, so "Other" is still waiting when
    // the pool goes, and the tick must stop without looking for it.
    for (const char* name : {"Die", "Other"}) {
        ScriptTimer* t = new ScriptTimer();
        t->name = name;
        doomed->AddTimer(t);
    }
    doomed->TickTimers(1.0f);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("died"), 1);
    // The rule set outlives its pool, whose destruction has to clear the pointer back to it.
    EXPECT_EQ(rs->pool, nullptr);
}

TEST_F(VarsTest, WeightedPickFollowsTheGenerator) {
    Selection& s = pool->GetSelection(4);
    // The weights 1 and 3 add up to 4, so the first entry owns the draws below 0.25 and the second
    // the rest.
    s.count = 2;
    s.entries[0] = {10.0f, 1.0f};
    s.entries[1] = {20.0f, 3.0f};
    Rand15Seed(12345);
    int second = 0;
    for (int i = 0; i < 200; ++i) {
        // Looks ahead at the next draw and then puts the generator back, so that PickWeighted uses
        // the same number. This holds only while a pick takes its first draw for the choice.
        uint32_t state = Rand15State();
        float r = static_cast<float>(Rand15()) / 32768.0f;
        Rand15SetState(state);
        float expected = r < 0.25f ? 10.0f : 20.0f;
        float got = s.PickWeighted();
        ASSERT_FLOAT_EQ(got, expected) << "r=" << r;
        second += got == 20.0f;
    }
    // About 150 of the 200 picks should be the second entry, so 100 is a loose bound.
    EXPECT_GT(second, 100);
    EXPECT_EQ(&pool->GetSelection(4), &s);
    // After this the reference s must not be used. Asking for the number again gives an empty
    // selection, and picking from an empty one yields 0.
    pool->DeleteSelection(4);
    EXPECT_EQ(pool->GetSelection(4).count, 0);
    EXPECT_FLOAT_EQ(pool->GetSelection(9).PickWeighted(), 0);
}

TEST_F(VarsTest, PoolTextIsWrittenReadAndWrittenAgainIdentically) {
    VarTree target;
    // On the heap so that it can be destroyed before its text is read back.
    VarTree* a = new VarTree();
    a->SetVar("Speed", 2.5f);
    a->SetVar("ref", Vars::IdOrZero(&target));
    a->SetVar("odd@name", -1.0f);
    ScriptTimer* t = new ScriptTimer();
    t->name = "Wake";
    t->timeLeft = 1.25f;
    t->arguments = new VarTree();
    t->arguments->SetVar("x", 3);
    a->AddTimer(t);
    ScriptTimer* t2 = new ScriptTimer();
    t2->name = "Later";
    t2->timeLeft = 7;
    // A cleared timer still in the list is written too, which is why two timers are expected after
    // the load.
    t2->cleared = true;
    a->AddTimer(t2);
    Selection& sel = a->GetSelection(2);
    sel.count = 2;
    sel.entries[0] = {Vars::IdOrZero(&target), 1.5f};
    sel.entries[1] = {42.0f, 0.0f};

    ScriptStringWriter w1;
    a->SaveBlock(w1, "\t", "VARS");
    VarsID savedId = a->GetID();
    // The text carries this pool's id. Loading it while the old pool lived would be a duplicate,
    // which is fatal.
    delete a;

    VarTree b;
    ScriptTextReader r(w1.Text(), "save.txt");
    std::string tag;
    // The reader has to be past the block's keyword before Load is called.
    ASSERT_EQ(r.NextToken(tag, false), kTokIdentifier);
    ASSERT_EQ(tag, "VARS");
    // Pools made while this is set start without an id, so they cannot take one that the text
    // still has to give out. AssignMissingIDs numbers the rest once loading is over.
    LoadingSaveGame = true;
    b.Load(r);
    LoadingSaveGame = false;
    Vars::AssignMissingIDs();
    EXPECT_EQ(b.GetID(), savedId);
    // The target was never destroyed, so the saved id still leads to it; the name is found in any
    // case.
    EXPECT_EQ(Vars::FromID(b.GetVarOrZero("REF")), &target);
    EXPECT_EQ(FloatToBits(b.GetSelection(2).entries[0].value), target.GetID());
    ASSERT_EQ(b.Timers().size(), 2u);
    EXPECT_FLOAT_EQ(b.Timers()[0]->arguments->GetVarOrZero("x"), 3);

    ScriptStringWriter w2;
    b.SaveBlock(w2, "\t", "VARS");
    EXPECT_EQ(w1.Text(), w2.Text());
    EXPECT_NE(w1.Text().find("\r\n"), std::string::npos);
    // Variables are written as the raw bits of the float, 2.5 being 0x40200000. Ids are such bits
    // as well, and decimal text could not be relied on to keep them.
    EXPECT_NE(w1.Text().find("\t\tvar Speed 0x40200000\r\n"), std::string::npos);
    EXPECT_NE(w1.Text().find("\t\tSELECTION 2\r\n"), std::string::npos);
}

TEST_F(VarsTest, NonFiniteTimesAndWeightsStillReadBack) {
    ScriptStringWriter w1;
    {
        // The scope destroys this pool before its text is loaded, so that its id is free again.
        VarTree a;
        ScriptTimer* t = new ScriptTimer();
        t->name = "Never";
        t->timeLeft = std::numeric_limits<float>::infinity();
        a.AddTimer(t);
        Selection& sel = a.GetSelection(1);
        sel.count = 1;
        sel.entries[0] = {1.0f, std::numeric_limits<float>::quiet_NaN()};
        a.Save(w1, "");
    }
    EXPECT_EQ(w1.Text().find("INF"), std::string::npos);
    EXPECT_EQ(w1.Text().find("NAN"), std::string::npos);
    VarTree b;
    // Save writes the contents without a closing word, so the END that stops Load is added here.
    ScriptTextReader r(w1.Text() + "END", "save");
    b.Load(r);
    ASSERT_EQ(b.Timers().size(), 1u);
    // Infinity comes back as a time at the top of the float range, still practically endless,
    // while the weight that was not a number comes back as 0.
    EXPECT_GT(b.Timers()[0]->timeLeft, 3.4e38f);
    EXPECT_FLOAT_EQ(b.GetSelection(1).entries[0].weight, 0);
}

TEST_F(VarsTest, ObjectsWithoutSavedIdGetIdsAboveTheLoadedOnes) {
    uint32_t n = PoolTable.maxId + 100;
    char text[80];
    std::snprintf(text, sizeof text, "VarsID 0x%08X\r\nEND", kVarsIdBase | n);
    // Set before the two pools are made, so both start with id 0.
    LoadingSaveGame = true;
    VarTree loaded, fresh;
    ScriptTextReader r(text, "save.txt");
    loaded.Load(r);
    LoadingSaveGame = false;
    EXPECT_EQ(fresh.GetID(), 0u);
    // Loading number n raised the counter to n, so the pool without a saved id gets n + 1. An id
    // given at construction could have clashed with one read later.
    Vars::AssignMissingIDs();
    EXPECT_EQ(loaded.GetID(), kVarsIdBase | n);
    EXPECT_EQ(fresh.GetID(), kVarsIdBase | (n + 1));
}

TEST_F(VarsTest, BadPoolTextIsAnInputErrorWithFileAndLine) {
    EXPECT_EXIT(
        {
            SetScriptHost(nullptr);
            VarTree v;
            ScriptTextReader r("VarsID 0x10\r\nbogus 1\r\n", "save\\game.sav");
            v.Load(r);
        },
        ::testing::ExitedWithCode(3), "File: save\\\\game.sav\nLine: 2\n\n>>>bogus<<< 1\n\nDescription: Invalid keyword");
}

// Numbers go to 32-bit fields and floats: one that no such field holds is
// an input error naming the line, through the in-memory reader and through
// the file layer's reader alike (saves are read through the latter).
TEST_F(VarsTest, NumbersNoFieldHoldsAreInputErrors) {
    // 1e39 is above the largest float, about 3.4e38, and -1e400 is beyond even a double. The two
    // integers need more than 32 bits, -2147483649 by just one. A variable's value is read as an
    // integer, so 1.5 is refused.
    struct Case {
        const char* text;
        const char* pattern;
    } cases[] = {
        {"VarsID 0x10\r\nTIMER\r\n\tTime 1e39\r\nEND\r\n", "Line: 3\n\n\tTime >>>1e39<<<\n\nDescription: Value out of range"},
        {"TIMER\r\n\tTime -1e400\r\nEND\r\n", "Line: 2\n\n\tTime >>>-1e400<<<\n\nDescription: Value out of range"},
        {"VarsID 99999999999\r\n", "Line: 1\n\nVarsID >>>99999999999<<<\n\nDescription: Value out of range"},
        {"var x -2147483649\r\n", "Line: 1\n\nvar x >>>-2147483649<<<\n\nDescription: Value out of range"},
        {"var x 1.5\r\n", "Line: 1\n\nvar x >>>1.5<<<\n\nDescription: Not an integer"},
    };
    for (const Case& c : cases) {
        // If Load accepts the value, exit(0) ends the child with the wrong code and the case
        // fails.
        EXPECT_EXIT(
            {
                SetScriptHost(nullptr);
                VarTree v;
                ScriptTextReader r(c.text, "save.txt");
                v.Load(r);
                std::exit(0);
            },
            ::testing::ExitedWithCode(3), c.pattern)
            << c.text;
        // The same text through the file layer's reader must give the same message. That reader is
        // on the stack, so the wrapper gets false and does not own it.
        EXPECT_EXIT(
            {
                SetScriptHost(nullptr);
                VarTree v;
                CVReader file;
                file.OpenMemory("save.txt", c.text, std::strlen(c.text));
                CVReaderScript r(&file, false);
                v.Load(r);
                std::exit(0);
            },
            ::testing::ExitedWithCode(3), c.pattern)
            << c.text;
    }
    // The edges of the spans still read: the largest float, and 32-bit
    // values above 2147483647 keeping their bits.
    const char* edges = "var big 4294967295\r\nvar low -2147483648\r\nTIMER\r\n\tTime 3.4028235E+38\r\nEND\r\nEND";
    CVReader file;
    ASSERT_TRUE(file.OpenMemory("save.txt", edges, std::strlen(edges)));
    CVReaderScript fileReader(&file, false);
    ScriptTextReader textReader(edges, "save.txt");
    for (ScriptReader* r : {static_cast<ScriptReader*>(&fileReader), static_cast<ScriptReader*>(&textReader)}) {
        VarTree v;
        // The first END in the text closes the timer, the second ends the pool.
        v.Load(*r);
        float big = 0, low = 0;
        ASSERT_TRUE(v.GetVar("big", big));
        ASSERT_TRUE(v.GetVar("low", low));
        // Compared as bits because the floats would mislead: all ones is not a number and equals
        // nothing, and 0x80000000 is minus zero, which equals plain zero.
        EXPECT_EQ(FloatToBits(big), 0xFFFFFFFFu);
        EXPECT_EQ(FloatToBits(low), 0x80000000u);
        ASSERT_EQ(v.Timers().size(), 1u);
        EXPECT_EQ(v.Timers()[0]->timeLeft, 3.4028235e38f);
    }
}

}  // namespace

// The id map under churn: objects made and destroyed in every order, ids
// far apart (as a save game may set them) and multiplayer ids beside normal
// ones; every live object is found by its id and no dead one is.
TEST_F(VarsTest, IdMapFindsExactlyTheLiveObjectsUnderChurn) {
    // The fixture's own pools are in the map already, so sizes are compared with this start.
    size_t base = VarsIdMapSize();
    std::vector<std::unique_ptr<VarTree>> live;
    std::vector<uint32_t> dead;
    Rand15Seed(321);
    for (int round = 0; round < 20000; ++round) {
        // Six rounds in ten create and four destroy, so the population grows to roughly 4000 while
        // ids keep coming and going.
        int action = Rand15() % 10;
        if (action < 6 || live.empty()) {
            // An id given outright is round * 4099 + 1000000. It grows by at least 4099 a round
            // while the counter hands out at most one id a round, so the two never meet. The
            // largest, about 83 million, stays below the multiplayer base.
            live.push_back(std::make_unique<VarTree>());
            // Ids given outright (far above the counter, never twice).
            if (Rand15() % 50 == 0) live.back()->SetID(static_cast<uint32_t>(round) * 4099u + 1000000u);
            // The round number makes each multiplayer id unique, and at most 20000 it stays clear
            // of the named units from 0xFF00.
            if (Rand15() % 50 == 0) live.back()->SetMPID(static_cast<uint32_t>(round) + 1u);
        } else {
            size_t at = static_cast<size_t>(Rand15()) % live.size();
            // The id is noted first, because the erase destroys the object.
            dead.push_back(live[at]->GetID());
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    // One entry for each live object: changing an id must move the entry, not add a second.
    EXPECT_EQ(VarsIdMapSize(), base + live.size());
    for (const auto& v : live) EXPECT_EQ(Vars::FromBits(v->GetID()), v.get());
    size_t stillFound = 0;
    for (uint32_t id : dead) {
        Vars* v = Vars::FromBits(id);
        // A dead object's id may have been taken again only by a live one.
        if (v) {
            ++stillFound;
            EXPECT_EQ(v->GetID(), id);
            bool isLive = false;
            for (const auto& l : live) isLive |= l.get() == v;
            EXPECT_TRUE(isLive);
        }
    }
    // Destroying the rest must bring the map back to its starting size, and then none of the noted
    // ids may resolve.
    live.clear();
    EXPECT_EQ(VarsIdMapSize(), base);
    for (uint32_t id : dead) EXPECT_EQ(Vars::FromBits(id), nullptr);
    (void)stillFound;
}
