#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/tempdir.h"

using ::testing::HasSubstr;

namespace {

// A fresh log file per test; the clock is faked so load times are exact.
class ErrorLog : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.Path() / "log" / "zerith.log";
        std::filesystem::create_directories(path_.parent_path());
        LogSetPath(path_.c_str());
        LogEnable(true);
        LogSetNesting(0);
        ClockSetFake(1'000'000'000);
        LogSessionLoadTimes();           // drop records of earlier tests...
        std::filesystem::remove(path_);  // ...and what that wrote
    }
    void TearDown() override {
        ClockUseReal();
        LogSetNesting(0);
        LogSetPath("");
    }
    std::string Text() const { return quarn::test::TempDir::Read(path_); }
    bool Exists() const { return std::filesystem::exists(path_); }

    quarn::test::TempDir dir_;
    std::filesystem::path path_;
};

TEST_F(ErrorLog, NestingIndentsFourBlanksPerLevel) {
    LogPrint("start");
    LogIndent();
    LogPrint("device");
    LogIndent();
    LogWrite("meshes %d", 12);
    LogUnindent();
    LogPrint("textures");
    LogUnindent();
    LogPrint("done");
    EXPECT_EQ(Text(), "start\n    device\n        meshes 12\n    textures\ndone\n");
    EXPECT_EQ(LogNesting(), 0);
}

TEST_F(ErrorLog, NothingIsWrittenWhileOffNegativeOrWithoutPath) {
    LogSetNesting(-1);
    LogPrint("negative");
    LogSetNesting(0);
    LogEnable(false);
    LogPrint("off");
    LogEnable(true);
    LogSetPath("");
    LogPrint("no path");
    EXPECT_FALSE(Exists());
    LogSetPath(path_.c_str());
    LogPrint("on");
    EXPECT_EQ(Text(), "on\n");
}

TEST_F(ErrorLog, PercentSignsInTheFormattedTextSurvive) {
    LogPrint("%s", "100% done %d %s %n");
    LogPrint("rate %d%%", 5);
    LogWrite("%s", "%x stays");
    EXPECT_EQ(Text(), "100% done %d %s %n\nrate 5%\n%x stays\n");
}

TEST_F(ErrorLog, NullFormatDeletesTheLogFile) {
    LogPrint("old run");
    ASSERT_TRUE(Exists());
    LogWrite(nullptr);
    EXPECT_FALSE(Exists());
    LogPrint("new run");
    EXPECT_EQ(Text(), "new run\n");
}

TEST_F(ErrorLog, LongLinesAreCutAtTenThousandCharacters) {
    std::string big(20000, 'x');
    LogPrint("%s", big.c_str());
    EXPECT_EQ(Text(), std::string(10000, 'x') + "\n");
}

TEST_F(ErrorLog, LoadTimeLapsAreLoggedAndChained) {
    uint32_t lap = ClockMilliseconds();
    uint32_t now = 0;
    ClockAdvanceFake(1'234'000);
    uint32_t r = LogLoadTime("meshes", lap, &now, false);
    EXPECT_EQ(r, now);
    EXPECT_EQ(lap, now);
    ClockAdvanceFake(50'000);
    LogLoadTime("universe", lap, nullptr, false);
    EXPECT_EQ(Text(), "Loadtime meshes:1.23 sec\nLoadtime universe:0.05 sec\n");
}

TEST_F(ErrorLog, AccumulatedLoadTimesMergeLabelsWithoutRegardToCase) {
    uint32_t lap = ClockMilliseconds();
    uint32_t now = 0;
    ClockAdvanceFake(100'000);
    LogLoadTime("Texture", lap, &now, true);
    ClockAdvanceFake(40'000);
    LogLoadTime("sound", lap, &now, true);
    ClockAdvanceFake(250'000);
    LogLoadTime("TEXTURE", lap, &now, true);
    EXPECT_FALSE(Exists());  // accumulating logs nothing yet
    LogIndent();
    LogSessionLoadTimes();
    EXPECT_EQ(Text(), "    Session Texture loadtime 0.35 sec\n    Session sound loadtime 0.04 sec\n");
    // The records are gone: a second call writes nothing more.
    LogSessionLoadTimes();
    EXPECT_EQ(Text(), "    Session Texture loadtime 0.35 sec\n    Session sound loadtime 0.04 sec\n");
}

TEST_F(ErrorLog, SessionLoadTimesWithoutRecordsWriteNothing) {
    LogSessionLoadTimes();
    EXPECT_FALSE(Exists());
}

TEST_F(ErrorLog, HeadlessBoxesWriteTheirTextToTheLog) {
    setenv("QUARN_HEADLESS", "1", 1);
    ::testing::internal::CaptureStderr();
    BoxAnswer a = ShowBox("Quarn", "No sound device", BoxButtons::OkCancel, BoxIcon::Warning, 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, BoxAnswer::Cancel);
    EXPECT_EQ(err, "Quarn\nNo sound device\n");
    EXPECT_EQ(Text(), "Quarn: No sound device\n");
}

// Fatal boxes run in a child process: exit code 3, the box text on stderr,
// the log lines in the file.
class FatalBox : public ErrorLog {
protected:
    void SetUp() override {
        ErrorLog::SetUp();
        setenv("QUARN_HEADLESS", "1", 1);
        SetExeName("Zerith");
    }
};

TEST_F(FatalBox, FatalErrorLogsAtTheLeftMarginAndExitsWithThree) {
    EXPECT_EXIT(
        {
            LogIndent();
            LogIndent();
            LogPrint("loading");
            ShowFatalError("Broken 50% %d");
        },
        ::testing::ExitedWithCode(3), HasSubstr("ZERITH ERROR\nBroken 50% %d\n\n(Press OK to quit)\n"));
    EXPECT_EQ(Text(), "        loading\n\n***** ERROR\nBroken 50% %d\n*****\n\n");
}

// A hook that throws takes the fatal end over: the run goes on (fuzz
// targets refuse one input that way), having seen the whole text.
TEST_F(FatalBox, HookSeesTheTextAndMayTakeTheEndOver) {
    struct Ended {
        std::string text;
    };
    SetFatalErrorHook([](const char* text) { throw Ended{text}; });
    std::string seen;
    try {
        ReportAssertion("E = Entity_Load(F, s)", "/src/uuniverse.cpp", 0);
    } catch (const Ended& e) {
        seen = e.text;
    }
    SetFatalErrorHook(nullptr);
    EXPECT_EQ(seen, "Assertion failed.\n\nFile: uuniverse.cpp\nLine: 0\n\nExpression: E = Entity_Load(F, s)");
    EXPECT_EXIT(ShowFatalError("after"), ::testing::ExitedWithCode(3), HasSubstr("after"))
        << "without the hook the box ends the program again";
}

TEST_F(FatalBox, FormattedFatalError) {
    EXPECT_EXIT(FatalErrorF("Cannot open %s (%d)", "quarn_00.dat", 2), ::testing::ExitedWithCode(3),
                HasSubstr("ZERITH ERROR\nCannot open quarn_00.dat (2)\n\n(Press OK to quit)"));
    EXPECT_THAT(Text(), HasSubstr("\n***** ERROR\nCannot open quarn_00.dat (2)\n*****\n"));
}

TEST_F(FatalBox, FatalErrorBeforeTheLogExistsStillShowsTheBox) {
    LogSetPath("");
    EXPECT_EXIT(ShowFatalError("early"), ::testing::ExitedWithCode(3), HasSubstr("ZERITH ERROR\nearly\n"));
    EXPECT_FALSE(Exists());
}

TEST_F(FatalBox, FatalErrorLogsEvenWhenLoggingIsOff) {
    EXPECT_EXIT(
        {
            LogEnable(false);
            LogPrint("hidden");
            ShowFatalError("shown");
        },
        ::testing::ExitedWithCode(3), HasSubstr("shown"));
    EXPECT_EQ(Text(), "\n***** ERROR\nshown\n*****\n\n");
}

TEST_F(FatalBox, AssertionTextNamesFileLineAndExpression) {
    struct Case {
        const char* file;
        const char* shown;
    } cases[] = {{"/work/src/basic/dspace.cpp", "dspace.cpp"},
                 {"c:\\quarn\\_basic\\vfile.cpp", "vfile.cpp"},
                 {"common", "common"}};
    for (const Case& c : cases) {
        std::string expected = std::string("Assertion failed.\n\nFile: ") + c.shown +
                               "\nLine: 832\n\nExpression: Frame != 0\n\n(Press OK to quit)";
        EXPECT_EXIT(ReportAssertion("Frame != 0", c.file, 832), ::testing::ExitedWithCode(3),
                    HasSubstr("ZERITH ERROR\n" + expected))
            << c.file;
    }
    EXPECT_THAT(Text(), HasSubstr("***** ERROR\nAssertion failed.\n\nFile: dspace.cpp\nLine: 832\n"));
}

// A hook that throws takes the fatal box's text out of the call, before
// the box, every time (a harness meets many); one that returns lets the box
// end the program as without it.
TEST_F(FatalBox, FatalErrorHookSeesTheTextBeforeTheBox) {
    struct Seen {
        std::string text;
    };
    SetFatalErrorHook([](const char* text) { throw Seen{text}; });
    for (const char* text : {"first", "second"}) {
        try {
            ShowFatalError(text);
            ADD_FAILURE() << "returned";
        } catch (const Seen& seen) {
            EXPECT_EQ(seen.text, text);
        }
    }
    try {
        ReportAssertion("Race", "ulocation.cpp", 0);
    } catch (const Seen& seen) {
        EXPECT_EQ(seen.text, "Assertion failed.\n\nFile: ulocation.cpp\nLine: 0\n\nExpression: Race");
    }
    EXPECT_EQ(Text(), "") << "nothing logged for a fatal error the hook took";
    SetFatalErrorHook([](const char*) {});
    EXPECT_EXIT(ShowFatalError("kept"), ::testing::ExitedWithCode(3), HasSubstr("ZERITH ERROR\nkept\n"));
    SetFatalErrorHook(nullptr);
}

TEST_F(FatalBox, AssertMacrosPassTheSourceExpression) {
    int frames = 2;
    QASSERT(frames == 2);  // holds: nothing happens
    EXPECT_EXIT(QASSERT(frames == 3), ::testing::ExitedWithCode(3),
                HasSubstr("File: error_log_test.cpp\nLine: "));
    EXPECT_EXIT(QASSERT(frames == 3), ::testing::ExitedWithCode(3), HasSubstr("Expression: frames == 3\n"));
    EXPECT_EXIT(QASSERT_AT(frames == 3, "false", "_basic/options.cpp", 77), ::testing::ExitedWithCode(3),
                HasSubstr("File: options.cpp\nLine: 77\n\nExpression: false\n"));
}

TEST_F(FatalBox, DirectXFailureBoxForNegativeCodesOnly) {
    ReportDirectXFailure(0, "S_OK", "", "Device->Present()", "_basic/dspace.cpp", 900);
    ReportDirectXFailure(0x7FFFFFFF, "S_FALSE", "", "Device->Present()", "_basic/dspace.cpp", 900);
    const char* expected =
        "DirectX operation failed.\n\nFile: dspace.cpp\nLine: 832\n\nExpression: Device->BeginScene()\n\n"
        "Code: D3DERR_INVALIDCALL\nDescription: Invalid call\n\n(Press OK to quit)";
    EXPECT_EXIT(ReportDirectXFailure(-2005530516, "D3DERR_INVALIDCALL", "Invalid call",
                                     "Device->BeginScene()", "_basic/dspace.cpp", 832),
                ::testing::ExitedWithCode(3), HasSubstr(expected));
    EXPECT_THAT(Text(), HasSubstr("\n***** ERROR\nDirectX operation failed.\n"));
    // Without a name the code is shown in hex.
    EXPECT_EXIT(ReportDirectXFailure(-1, nullptr, nullptr, "x", "f.cpp", 1), ::testing::ExitedWithCode(3),
                HasSubstr("Code: 0xFFFFFFFF\nDescription: \n"));
}

BoxAnswer PresenterThatFails(const BoxRequest&) {
    ShowFatalError("inner failure");
    return BoxAnswer::Ok;
}

TEST_F(FatalBox, AFatalErrorInsideTheBoxEndsAtOnce) {
    EXPECT_EXIT(
        {
            unsetenv("QUARN_HEADLESS");
            setenv("DISPLAY", ":0", 1);
            SetBoxPresenter(PresenterThatFails);
            ShowFatalError("outer failure");
        },
        ::testing::ExitedWithCode(3), HasSubstr("inner failure"));
    EXPECT_EQ(Text(), "\n***** ERROR\nouter failure\n*****\n\n");
}

// A key that a quiet look-up gave back is logged when it is drawn: once,
// whatever its case or the words around it; a drawn word that no look-up
// gave back (a name shown as written) is no key; with the missing-text log
// off nothing is noted or logged.
TEST_F(ErrorLog, DrawnKeysWithoutTextsAreLoggedOnce) {
    // Every drawn string went through the tables: only noted keys count.
    SetTableTextTest([](const std::string&) { return true; });
    SetMissingTextLog(true);
    NoteKeyWithoutText("m001_title");
    NoteKeyWithoutText("taccap_Sort_Size");
    CheckDrawnText("Escort_Tarsis leaves Earth");
    EXPECT_EQ(Text().find("text key"), std::string::npos) << Text();
    CheckDrawnText("MISSION: M001_TITLE");
    CheckDrawnText("m001_title");
    CheckDrawnText("taccap_Sort_Size taccap_Sort_Sizes", 16);  // only the first word is drawn
    EXPECT_EQ(Text(),
              "text key \"M001_TITLE\": drawn without a text\n"
              "text key \"taccap_Sort_Size\": drawn without a text\n");

    SetMissingTextLog(false);
    std::filesystem::remove(path_);
    NoteKeyWithoutText("m002_title");
    CheckDrawnText("m001_title m002_title");
    SetMissingTextLog(true);
    CheckDrawnText("m002_title");
    EXPECT_FALSE(Exists()) << Text();
    SetMissingTextLog(false);
    SetTableTextTest(nullptr);
}

// Without the text tables every drawn string shaped like a key is one:
// one word, a lower-case letter first or all in capitals, a '_' after its
// first letter.
TEST_F(ErrorLog, KeyShapedStringsDrawnWithoutTablesAreLogged) {
    struct Case {
        const char* text;
        bool key;
    } cases[] = {{"taccap_ESP_Hull", true}, {"m001_title", true}, {"Escort_Tarsis", false}, {"DIARY_ARRIVAL", true}, {"ESCORT_Tarsis", false},
                 {"two words_here", false},  {"nounderscore", false}, {"trailing_", false},
                 {"_leading", false},        {"file_name.ini", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(KeyShaped(c.text, std::strlen(c.text)), c.key) << c.text;
    SetTableTextTest(nullptr);
    SetMissingTextLog(true);
    CheckDrawnText("taccap_ESP_Hull");
    CheckDrawnText("taccap_ESP_Hull");
    CheckDrawnText("Escort_Tarsis");
    EXPECT_EQ(Text(), "text key \"taccap_ESP_Hull\": drawn without a look-up\n");
    SetMissingTextLog(false);
    std::filesystem::remove(path_);
    CheckDrawnText("m002_title");
    EXPECT_FALSE(Exists());
}

// A ship's or speaker's name that is an internal id is logged once per name
// where it is drawn as one; names a player reads are not, nor anything
// while the log is off.
TEST_F(ErrorLog, InternalIdsDrawnAsNamesAreLoggedOnce) {
    const struct {
        const char* name;
        bool id;
    } cases[] = {{"SHP_ROREDIVER", true}, {"shp_WardenA", true}, {"NPC 020", true}, {"  npc 012", true},
                 {"ISS RORESHP_DIVER", false}, {"NPC", false}, {"NPCS FLEET", false}, {"SHP WARDENA", false},
                 {"", false}, {nullptr, false}};
    for (const auto& c : cases) EXPECT_EQ(InternalIdName(c.name), c.id) << (c.name ? c.name : "null");

    SetMissingTextLog(true);
    CheckShownName("SHP_ROREDIVER", "ship name");
    CheckShownName("SHP_ROREDIVER", "ship name");
    CheckShownName("ISS RORESHP_DIVER", "ship name");
    CheckShownName("NPC 020", "speaker name");
    EXPECT_EQ(Text(),
              "shown name \"SHP_ROREDIVER\": an internal id drawn as a ship name\n"
              "shown name \"NPC 020\": an internal id drawn as a speaker name\n");
    SetMissingTextLog(false);
    std::filesystem::remove(path_);
    CheckShownName("SHP_WARDENA", "ship name");
    EXPECT_FALSE(Exists());
}

}  // namespace
