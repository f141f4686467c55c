// The briefing's clock: item times, the end of the briefing, date slides,
// timelines moving the fleet, and what SetTime resets.
#include "timelinefixture.h"

namespace timelinetest {
namespace {

struct Span {
    size_t item;
    float start, end;
};
struct Schedule {
    const char* text;
    float total;
    std::vector<Span> spans;
};

TEST_F(TimelineTest, ItemTimesFollowTheSchedule) {
    const float F = kBriefingForever;
    const Schedule cases[] = {
        {"", 0, {}},
        // A label, a wait, a graph to the end, a response, a wait and the
        // close of the label: the close cuts the graph at 5.
        {": a\nWait 2\nGRAPH END\nResp\nWait 3\nClose a\n", 5, {{0, 0, 0}, {1, 0, 2}, {2, 2, 5}, {3, 2, 2}, {4, 2, 5}, {5, 5, 5}}},
        // Without the response the rest starts at the largest float and the
        // graph ends with the briefing, at 2.
        {": a\nWait 2\nGRAPH END\nWait 3\nClose a\n", 2, {{2, 2, 2}, {3, F, 2}, {4, F, 2}}},
        {"GRAPH END\nResp\nWait 3\n", 3, {{0, 0, 3}, {1, 0, 0}, {2, 0, 3}}},
        // The close cuts short what runs on past it: the graph and the box
        // end at 3, while the briefing goes on to 5.
        {": a\nGRAPH END\nResp\nBOX Dur 10 END\nResp\nWait 3\nClose a\nWait 2\n", 5,
         {{1, 0, 3}, {3, 0, 3}, {5, 0, 3}, {6, 3, 3}, {7, 3, 5}}},
        {"WaitText\nWait 1\n", 1, {{0, 0, 0}, {1, 0, 1}}},
        {"Wait 1\n: l\nWait 2\nRes l\nWait 0.5\n", 3, {{3, 1, 1}, {4, 1, 1.5f}}},
        {"Wait 1\nBOX DurText Text \"twenty-eight characters long\" END\n", 5, {{1, 1, 5}}},
        {"Wait 1\nBOX Dur 2.5 END\nGRAPH Dur 1 END\n", 4.5f, {{1, 1, 3.5f}, {2, 3.5f, 4.5f}}},
    };
    for (const Schedule& c : cases) {
        SCOPED_TRACE(c.text);
        Reread(c.text);
        EXPECT_EQ(b.totalTime, c.total);
        for (const Span& s : c.spans) {
            SCOPED_TRACE(s.item);
            EXPECT_EQ(Item(s.item)->startTime, s.start);
            EXPECT_EQ(Item(s.item)->endTime, s.end);
        }
    }
}

TEST_F(TimelineTest, ClockStopsAtTheEndAndFinishes) {
    MustRead("");
    b.playing = true;
    b.SetTime(-0.01f);
    EXPECT_FALSE(b.finished);
    b.Tick(0.02f);
    EXPECT_TRUE(b.finished);
    Reread("Wait 1\n");
    b.playing = true;
    b.SetTime(-0.01f);
    b.Tick(0.5f);
    EXPECT_FALSE(b.finished);
    b.Tick(0.6f);
    EXPECT_TRUE(b.finished);
    EXPECT_EQ(b.time, 1.0f);
    b.SetTime(0.2f);
    EXPECT_FALSE(b.finished);
}

TEST_F(TimelineTest, SpeechOrTextLengthGivesABoxItsDuration) {
    PutWave("sound/dialogs/00/b_spoken.wav", 1.5f);
    MustRead("BOX DurText Text \"ABCDEFGHIJKLMNOPQRSTUVWXYZab\" END\n"
             "BOX DurText Text \"b_spoken\" END\n"
             "BOX DurText Text \"..\\\\sound\\\\dialogs\\\\00\\\\b_spoken\" END\n"
             "WaitText\n");
    auto* silent = static_cast<ABIBox*>(Item(0));
    auto* spoken = static_cast<ABIBox*>(Item(1));
    EXPECT_EQ(silent->duration, 4.0f);
    EXPECT_TRUE(silent->speechFile.empty());
    EXPECT_EQ(spoken->duration, 1.5f);
    EXPECT_EQ(spoken->speechFile, "dialogs\\00\\b_spoken.wav");
    // A name that would leave the speech folder is shown, never spoken.
    EXPECT_TRUE(static_cast<ABIBox*>(Item(2))->speechFile.empty());
    // WaitText waits for the last speaking box.
    EXPECT_EQ(Item(3)->startTime, spoken->startTime);
    EXPECT_EQ(Item(3)->endTime, spoken->startTime + 1.5f);
}

TEST_F(TimelineTest, DateSlidesRaiseTheOffsetAndTheLargerWins) {
    MustRead("DATESLIDE Dur 2 Date 5 END\nDATESLIDE Dur 2 Date 3 END\n");
    b.SetTime(1);
    EXPECT_FLOAT_EQ(b.appliedDateOffset, 2.5f);  // half way from 0 to 5
    b.SetTime(3);
    EXPECT_FLOAT_EQ(b.appliedDateOffset, 5.0f);  // the second slides 5 -> 3, the first stays at 5
    b.SetTime(-0.01f);
    EXPECT_EQ(b.appliedDateOffset, 0.0f);
}

TEST_F(TimelineTest, TimelinesPutAndMoveTheFleetByTheDate) {
    MustRead("System \"Sol\"\nTIMELINE \"Fleet1\" 1 Travel \"Mars\" 2 5 Put \"Sun\" END\n");
    b.startDate = 100;
    struct Step {
        float offset;
        UEntity* parent;
        bool travelling;
    };
    const Step steps[] = {{0.5f, earth, false}, {2, sol, true}, {3.5f, mars, false}, {6, sun, false}, {0, earth, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.offset);
        b.ApplyDate(s.offset);
        EXPECT_EQ(fleet->parent, s.parent);
        EXPECT_EQ(fleet->MotionMode == 2, s.travelling);
        if (s.travelling) {
            EXPECT_EQ(fleet->StartTime, 101.0);
            EXPECT_EQ(fleet->EndTime, 103.0);
            EXPECT_EQ(fleet->From, earth);
            EXPECT_EQ(fleet->To, mars);
        }
    }
}

TEST_F(TimelineTest, SetTimeHidesArtificialLocationsUntilTheirShowLoc) {
    MustRead("System \"Sol\"\nWait 1\nShowLoc \"Base\"\nHideLoc \"Mars\"\nWait 1\n");
    b.SetTime(1.5f);
    EXPECT_FALSE(base->BriefingHidden);
    EXPECT_TRUE(mars->BriefingHidden);
    b.SetTime(0);
    EXPECT_TRUE(base->BriefingHidden);
    EXPECT_FALSE(earth->BriefingHidden);
    b.SetTime(1.5f);
    b.Tick(1);  // the items stay in effect after their start
    EXPECT_FALSE(base->BriefingHidden);
    b.Close();
    EXPECT_FALSE(mars->BriefingHidden);
    EXPECT_FALSE(base->BriefingHidden);
}

}  // namespace
}  // namespace timelinetest

namespace timelinetest {
namespace {

TEST_F(TimelineTest, SetTimeJumpsToTheLatestStartedCameraMove) {
    MustRead("CAMMOVE Dur 0 Target \"Earth\" 1 0 0 0 END\nCAMMOVE Dur 2 Target \"Mars\" 1 0 0 0 END\n"
             "Wait 1\nCAMMOVE Target \"Sun\" 1 0 0 0 END\n");
    const struct {
        float t;
        int item;  // -1: none, the view is recentred
    } cases[] = {{-0.01f, -1}, {0, 1}, {2.5f, 1}, {3, 3}, {9, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(b.CameraMoveAt(c.t), c.item < 0 ? nullptr : Item(size_t(c.item)));
    }
}

}  // namespace
}  // namespace timelinetest
