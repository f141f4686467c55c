// Saved object references and TIMER blocks: every reader's answer for none,
// for the right and the wrong kind, and its input errors with file and
// line; a timer block written, read and written again gives the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/vars.h"
#include "support/tempdir.h"
#include "tactics/devices/tdevice.h"
#include "tactics/shipmotion/tengine.h"
#include "tactics/ship/trefs.h"
#include "support/savetext.h"

namespace {

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

// Kinds no class of this module builds yet, standing in through their casts.
class WeaponDouble : public TDevice {
public:
    // The cast keeps the address and changes only the pointer's type, so a test may compare the
    // result with the double's own address but must not use it as a real TWeapon.
    TWeapon* AsTWeapon() override { return reinterpret_cast<TWeapon*>(this); }
};
class GateDouble : public VarTree {
public:
    TGate* AsTGate() override { return reinterpret_cast<TGate*>(this); }
};

// Gives an object's id as the token a reference is read from: 0x and eight hex digits, ten
// characters plus the terminator, which fits the 16 bytes.
std::string Hex(Vars& v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v.GetID());
    return b;
}

class RefsTest : public ::testing::Test {
protected:
    // With the hook set, an input error arrives as a C++ exception that Read can catch; TearDown
    // takes it out again so that it does not reach into other tests.
    void SetUp() override { SetInputErrorHook(ThrowInputError); }
    void TearDown() override { SetInputErrorHook(nullptr); }

    // Reads the reference on the third line of a small file; the object, or
    // the input error's text in `error`.
    template <class F>
    auto Read(const std::string& token, F read, std::string* error) -> decltype(read(nullptr)) {
        const std::string text = "TSHIP\n\tName \"x\"\n\tTarget " + token + "\n";
        CVReader r;
        EXPECT_TRUE(r.OpenMemory("battle.sav", text.data(), text.size()));
        char tok[TOKEN_BUFFER_SIZE];
        // Four tokens are skipped: TSHIP, Name, the string "x" and Target. The next one the reader
        // fetches is the reference itself.
        for (int i = 0; i < 4; ++i) r.NextToken(tok);  // up to "Target"
        // Cleared on every call, so the text a caller finds afterwards belongs to the latest read
        // alone.
        error->clear();
        try {
            return read(&r);
        } catch (const InputErrorSeen& e) {
            *error = e.text;
        }
        // Reached only after an input error. Null is also the answer for a reference to no object,
        // so the error text is what tells the two apart.
        return nullptr;
    }

    // The objects live as long as the fixture, so their ids can be looked up throughout a test.
    VarTree plain_;
    TDevice device_;
    TEngine engine_;
    WeaponDouble weapon_;
    GateDouble gate_;
};

TEST_F(RefsTest, EachReaderAnswersItsKind) {
    std::string error;
    // Fixes allowNone to false, which gives ReadObjectRef the one-argument form that Read calls.
    auto object = [](CVReader* r) { return ReadObjectRef(r, false); };
    EXPECT_EQ(Read(Hex(plain_), object, &error), &plain_);
    EXPECT_EQ(Read(Hex(device_), ReadDeviceRef, &error), &device_);
    EXPECT_EQ(Read(Hex(engine_), ReadDeviceRef, &error), &engine_) << "an engine is a device";
    EXPECT_EQ(Read(Hex(engine_), ReadEngineRef, &error), &engine_);
    EXPECT_EQ(Read(Hex(weapon_), ReadDeviceRef, &error), &weapon_) << "a weapon is a device";
    EXPECT_EQ(Read(Hex(weapon_), ReadWeaponRef, &error), reinterpret_cast<TWeapon*>(&weapon_));
    EXPECT_EQ(Read(Hex(gate_), ReadGateRef, &error), reinterpret_cast<TGate*>(&gate_));
    EXPECT_EQ(error, "");

    // 0 is no object for every reader but ReadObjectRef without allowNone.
    const std::string none = "0x00000000";
    EXPECT_EQ(Read(none, [](CVReader* r) { return ReadObjectRef(r, true); }, &error), nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Read(none, ReadDeviceRef, &error), nullptr);
    EXPECT_EQ(Read(none, ReadEngineRef, &error), nullptr);
    EXPECT_EQ(Read(none, ReadWeaponRef, &error), nullptr);
    EXPECT_EQ(Read(none, ReadGateRef, &error), nullptr);
    EXPECT_EQ(error, "");
}

TEST_F(RefsTest, ErrorsNameFileLineAndFault) {
    const std::string device = Hex(device_), plain = Hex(plain_);
    char gone[16];
    std::snprintf(gone, sizeof gone, "0x%08X", kVarsIdBase | 0x0FFFFFF0u);  // never handed out here
    using Reader = Vars* (*)(CVReader*);
    // The wrappers bring the different return types to Vars*, so that all readers fit the one
    // function pointer type of the table. Without captures they convert to it implicitly.
    auto object = [](CVReader* r) -> Vars* { return ReadObjectRef(r, false); };
    auto weapon = [](CVReader* r) -> Vars* { return reinterpret_cast<Vars*>(ReadWeaponRef(r)); };
    auto gate = [](CVReader* r) -> Vars* { return reinterpret_cast<Vars*>(ReadGateRef(r)); };
    auto engine = [](CVReader* r) -> Vars* { return ReadEngineRef(r); };
    auto dev = [](CVReader* r) -> Vars* { return ReadDeviceRef(r); };
    struct Case {
        std::string token;
        Reader read;
        const char* description;
    } cases[] = {
        {"0x00000000", object, "No object"},
        {"\"text\"", object, "Not an integer"},
        {"1.5", dev, "Not an integer"},
        {"", dev, "Unexpected end of file"},
        {"0x00000007", dev, "Object not found"},
        {"0x7FFFFFFF", object, "Object not found"},
        {gone, engine, "Object not found"},
        {device, weapon, "Not a weapon"},
        {device, gate, "Not a gate"},
        {device, engine, "Not an engine"},
        {plain, dev, "Not a device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token + " / " + c.description);
        std::string error;
        Read(c.token, c.read, &error);
        EXPECT_NE(error.find("File: battle.sav\nLine: " + std::string(c.token.empty() ? "4" : "3") + "\n"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(std::string("Description: ") + c.description), std::string::npos) << error;
    }
}

class TimerTest : public ::testing::Test {
protected:
    std::string Write(const ScriptTimer& t, const char* name) {
        const std::string path = (tmp_.Path() / name).string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        WriteTimer(t, &f, "\t\t");
        // The file is closed before it is read back, so the comparison sees the finished text.
        EXPECT_TRUE(f.Close());
        return quarn::test::TempDir::Read(path);
    }
    void ReadBack(const std::string& text, ScriptTimer* t) {
        CVReader r;
        ASSERT_TRUE(r.OpenMemory("timer.sav", text.data(), text.size()));
        char tok[TOKEN_BUFFER_SIZE];
        // ReadTimer starts behind the keyword, so TIMER has to be consumed here first. A failed
        // ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(r.NextToken(tok), TOKEN_IDENTIFIER);
        ASSERT_STREQ(tok, "TIMER");
        EXPECT_TRUE(ReadTimer(t, &r));
    }
    quarn::test::TempDir tmp_;
};

TEST_F(TimerTest, WriteReadWriteGivesTheSameBytes) {
    VarTree target;
    ScriptTimer t;
    // The quotes inside the name check that the writer's form of them is read back as the same
    // string.
    t.name = "reinforce \"now\"";
    t.timeLeft = 12.375f;
    t.arguments = new VarTree();
    // Variables hold floats, so the object id travels as a float's bit pattern and is compared
    // further down as bits, not as a number.
    t.arguments->SetVar("ship", IdToFloat(target.GetID()));
    // 0.1 has no exact binary form, so the written text must carry enough digits to give back the
    // identical float.
    t.arguments->SetVar("count", 0.1f);
    const std::string first = Write(t, "a.sav");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: a line break, TIMER at the indent passed in, then the fields one tab deeper.
    EXPECT_EQ(first.rfind("\r\n\t\tTIMER\r\n\t\t\tName ", 0), 0u) << first;
    EXPECT_NE(first.find("\t\t\tTime 12.375\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("VARS"), std::string::npos);
    // The variables keep their object id in the block: the original goes
    // first, as a saved game's objects are gone before it is read.
    delete t.arguments;
    t.arguments = nullptr;

    ScriptTimer back;
    ReadBack(first, &back);
    EXPECT_EQ(back.name, t.name);
    EXPECT_EQ(back.timeLeft, t.timeLeft);
    ASSERT_NE(back.arguments, nullptr);
    float ship = 0, count = 0;
    EXPECT_TRUE(back.arguments->GetVar("ship", ship));
    EXPECT_EQ(FloatToBits(ship), target.GetID());
    EXPECT_TRUE(back.arguments->GetVar("count", count));
    EXPECT_EQ(count, 0.1f);
    // Has to come before the delete, as writing still needs the variables.
    EXPECT_EQ(Write(back, "b.sav"), first);
    delete back.arguments;
}

TEST_F(TimerTest, ATimerWithoutVariablesHasNoVarsBlock) {
    ScriptTimer t;
    t.name = "tick";
    t.timeLeft = 3;
    // No arguments were set, and the block must show that by leaving VARS out rather than writing
    // it empty.
    const std::string first = Write(t, "a.sav");
    EXPECT_EQ(first.find("VARS"), std::string::npos) << first;
    ScriptTimer back;
    ReadBack(first, &back);
    EXPECT_EQ(back.arguments, nullptr);
    EXPECT_EQ(back.name, "tick");
    EXPECT_EQ(Write(back, "b.sav"), first);
}

TEST_F(TimerTest, BadBlocksAreInputErrors) {
    // This fixture sets no hook of its own, so the test installs it here and removes it at the
    // end.
    SetInputErrorHook(ThrowInputError);
    struct Case {
        const char* text;
        const char* description;
    } cases[] = {
        {"TIMER\n\tName 5\nEND\n", "Not a string"},
        {"TIMER\n\tName", "Unexpected end of file"},
        {"TIMER\n\tTime \"x\"\nEND\n", "Not a float"},
        {"TIMER\n\tSpeed 3\nEND\n", "Invalid keyword"},
        {"TIMER\n\t7\nEND\n", "Not an identifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        ScriptTimer t;
        try {
            ReadBack(c.text, &t);
        } catch (const InputErrorSeen& e) {
            error = e.text;
        }
        EXPECT_NE(error.find("File: timer.sav\nLine: 2\n"), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("Description: ") + c.description), std::string::npos) << error;
        // An error can break off the read halfway, so whatever variables the timer holds by then
        // are freed here; deleting null does nothing.
        delete t.arguments;
    }
    SetInputErrorHook(nullptr);
}

}  // namespace
