// The ".brief" file: what the reader takes, what the writer gives back
// (golden bytes, CR LF), and the input errors of bad text.
#include "timelinefixture.h"

namespace timelinetest {
namespace {

std::string Crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const std::string kRule(80, '/');

// Head of every saved file over system Sol (no story running: mission 0 0).
std::string Head(const std::string& timelines) {
    return "Mission 0 0\nSystem \"Sol\"\n\n" + kRule + "\n// timelines\n\n" + timelines + kRule +
           "\n// briefing items\n\n";
}

struct RoundTrip {
    const char* name;
    std::string text;      // as a modder writes it
    std::string golden;    // the first save, without CR
    std::string second;    // the save after reading the golden back ("" = same)
};

class BriefingFile : public TimelineTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(BriefingFile, SavesGoldenBytesAndReadsThemBack) {
    const RoundTrip& c = GetParam();
    MustRead(c.text);
    const std::string first = Saved();
    EXPECT_EQ(first, Crlf(c.golden));
    Reread(first);
    EXPECT_EQ(Saved(), Crlf(c.second.empty() ? c.golden : c.second));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BriefingFile,
    ::testing::Values(
        RoundTrip{"schedule",
                  "System \"Sol\"\n"
                  "TIMELINE \"Fleet1\"\n 1 Travel \"Mars\" 2\n 4.5 put \"Earth\"\nEND\n"
                  ": a\nwait 2\nWAIT 0.25\nResp\nRes a\nClose a\nWaitText\nShowLoc \"Base\"\nHideLoc \"Mars\"\n"
                  "CAMMOVE Target \"Earth\" 5 10 20 30 END\n"
                  "CAMMOVE Dur 2 Target \"\" 3 0 0 0 END\n"
                  "DATESLIDE Dur 3 Date 2 END\n",
                  Head("TIMELINE \"Fleet1\"\n\t1\tTravel \"Mars\" 2\n\t4.5\tPut \"Earth\"\nEND\n\n") +
                      ": a\nWait 2\nWait 0.25\nResp\nRes a\nClose a\nWaitText\nShowLoc \"Base\"\nHideLoc \"Mars\"\n"
                      "CAMMOVE\n\tTarget \"Earth\" 5  10 20 30\nEND\n\n"
                      "CAMMOVE\n\tDur 2\n\tTarget \"\" 3  0 0 0\nEND\n\n"
                      "DATESLIDE\n\tDur 3\n\tDate 2\nEND\n\n",
                  ""},
        RoundTrip{"figures",
                  "System \"Sol\"\n"
                  "GRAPH Shape 2 ArcPoint 1 1 Pos 100 100 To 300 200 ArcPoint 150 120 Color 0.8 1 0.6 1\n"
                  "  EfxPulse EfxSlideIn END\n"
                  "GRAPH Dur 1000000 Shape 11 PosLoc \"Earth\" Size 40 ColorPreset 3 EfxFadeOut EfxZoomIn\n"
                  "  EfxBlinkIn END\n"
                  "GRAPH Shape 1 Pos 0 0 To 10 20 Color 0.1 0.2 0.3 0.4 FillColor 0.5 0.25 0.125 1 END\n",
                  Head("") +
                      "GRAPH\n\tShape 2\n\tPos 100 100\n\tTo 300 200\n\tArcPoint 150 120\n\tSize 30\n"
                      "\tColorPreset 4\n\tEfxSlideIn\n\tEfxPulse\nEND\n\n"
                      "GRAPH\n\tDur 1E+06\n\tShape 11\n\tPosLoc \"Earth\"\n\tSize 40\n\tColorPreset 3\n"
                      "\tEfxZoomIn\n\tEfxBlinkIn\n\tEfxFadeOut\nEND\n\n"
                      "GRAPH\n\tShape 1\n\tPos 0 0\n\tTo 10 20\n\tSize 30\n\tColor 0.1 0.2 0.3 0.4\n"
                      "\tFillColor 0.5 0.25 0.125 1\nEND\n\n",
                  ""},
        // Default colours are written out and come back as preset 1; a box
        // always keeps its pointer origin.
        RoundTrip{"boxes",
                  "System \"Sol\"\n"
                  "BOX DurText Pos 10 20 To 200 100 Title \"t_hello\" Text \"Hello there\" Frameless END\n"
                  "BOX Text \"x\" DurText From 5 6 Mesh \"ships\\scout\" MeshCamDist 7 MeshAnim \"turn\" END\n",
                  Head("") +
                      "BOX\n\tDurText\n\tPos 10 20\n\tTo 200 100\n\tColor 0.6 0.8 1 1\n"
                      "\tFillColor 0.38 0.545 0.705 0.5\n\tFrom 300 300\n\tFrameless\n\tTitle \"t_hello\"\n"
                      "\tText \"Hello there\"\nEND\n\n"
                      "BOX\n\tDurText\n\tPos 0 0\n\tTo 200 100\n\tColor 0.6 0.8 1 1\n"
                      "\tFillColor 0.38 0.545 0.705 0.5\n\tFrom 5 6\n\tMesh \"ships\\scout\"\n\tMeshCamDist 7\n"
                      "\tMeshAnim \"turn\"\n\tText \"x\"\nEND\n\n",
                  Head("") +
                      "BOX\n\tDurText\n\tPos 10 20\n\tTo 200 100\n\tColorPreset 1\n\tFrom 300 300\n\tFrameless\n"
                      "\tTitle \"t_hello\"\n\tText \"Hello there\"\nEND\n\n"
                      "BOX\n\tDurText\n\tPos 0 0\n\tTo 200 100\n\tColorPreset 1\n\tFrom 5 6\n"
                      "\tMesh \"ships\\scout\"\n\tMeshCamDist 7\n\tMeshAnim \"turn\"\n\tText \"x\"\nEND\n\n"}),
    [](const ::testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

TEST_F(TimelineTest, ColourPresetsReplaceBothColoursWhenPrepared) {
    // 0.8 1 0.6 1 is preset 4's line colour in the matching table; the
    // preset table's fill then replaces the one that was read.
    MustRead("GRAPH Color 0.8 1 0.6 1 FillColor 0 0 0 0 END\nGRAPH Color 0.8 1 0.6 0.9 END\n");
    auto* s = static_cast<ABIShape*>(Item(0));
    EXPECT_EQ(s->colorPreset, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->fillColor[i], kBriefingPresetColours[3][1][i]) << i;
    EXPECT_EQ(static_cast<ABIShape*>(Item(1))->colorPreset, 0);
}

TEST_F(TimelineTest, PropertiesFollowTheirRulesOfOrder) {
    MustRead("GRAPH Shape 2 ArcPoint 7 8 Pos 100 0 To 300 0 END\n"
             "GRAPH Pos 100 0 To 300 0 ArcPoint 7 8 END\n"
             "BOX Text \"twenty-eight characters long\" DurText END\n"
             "BOX Dur 9 Text \"twenty-eight characters long\" END\n"
             "BOX DurText Dur 9 END\n"
             "BOX MeshCamDist 5 END\n");
    auto* s0 = static_cast<ABIShape*>(Item(0));
    EXPECT_EQ(s0->arcPoint[0], 200.0f);  // "Pos" and "To" move the arc point back to the middle
    EXPECT_TRUE(s0->arcOn);
    EXPECT_EQ(static_cast<ABIShape*>(Item(1))->arcPoint[0], 7.0f);
    EXPECT_FALSE(static_cast<ABIShape*>(Item(1))->arcOn);
    // DurText after Text keeps the duration until the text is read again.
    EXPECT_EQ(Item(2)->duration, kBriefingForever);
    EXPECT_EQ(Item(3)->duration, 9.0f);
    EXPECT_FALSE(Item(4)->durationFromText);
    // MeshCamDist without a model is ignored, and no model is written.
    EXPECT_TRUE(static_cast<ABIBox*>(Item(5))->meshName.empty());
    EXPECT_EQ(Saved().find("MeshCamDist"), std::string::npos);
}

TEST_F(TimelineTest, ReaderFindsSystemsLabelsAndLocations) {
    MustRead("System \"sol\"\n: Start\n: start\nRes START\n"
             "TIMELINE \"Fleet1\" 0 Put \"KeshPrime\" END\nShowLoc \"base\"\nEND\nWait 5\n");
    EXPECT_EQ(b.system, sol);
    // Res binds to the first label of the name, in any case.
    EXPECT_EQ(static_cast<ABILabelRef*>(Item(2))->label, Item(0));
    // A timeline move to another system's location brings it here.
    EXPECT_EQ(keshPrime->FindAncestorByType(kUSystem), sol);
    EXPECT_EQ(static_cast<ABIShowLoc*>(Item(3))->location, base);
    EXPECT_EQ(b.items.size(), 4u);  // nothing after the top-level END
    ASSERT_EQ(b.timelines.size(), 1u);
    EXPECT_EQ(b.timelines[0]->homeLocation, earth);
}

struct BadText {
    const char* text;
    const char* description;  // "" = the box without one; nullptr = no error
    int line;
};

TEST_F(TimelineTest, BadTextIsAnInputErrorWithItsLine) {
    const std::string longLabel(52, 'a'), okLabel(51, 'a');
    const std::string longAnim = "BOX MeshAnim \"" + std::string(52, 'm') + "\" END";
    const BadText cases[] = {
        {":a", "Invalid keyword", 1},
        {"Res a\n: a", "Label not found", 1},
        {": b\nClose a", "Label not found", 2},
        {"BOX\nShipClass 250 END", "Invalid shipclass", 2},
        {"BOX ShipClass 0 END", "Invalid shipclass", 1},
        {"BOX ShipClass 1 END BOX ShipClass 249 END", nullptr, 0},
        {"\nTIMELINE \"Fleet1\" 1 Put \"Mars\"", "", 2},
        {"TIMELINE \"Fleet1\" 1 Put \"Mars\" Wait", "", 1},
        {"TIMELINE \"Earth\" END", "Object not found", 1},
        {"TIMELINE \"Fleet1\" 1 Fly \"Mars\" END", "Invalid keyword", 1},
        {"TIMELINE \"Fleet1\" 1 Put \"\" END", "Location not found", 1},
        {"TIMELINE \"Fleet1\" 1 Put \"Nowhere\" END", "Location not found", 1},
        {"GRAPH ColorPreset 5 END", "Value out of range", 1},
        {"GRAPH ColorPreset 0 END", "Value out of range", 1},
        {"GRAPH Wobble END", "Invalid keyword", 1},
        {"GRAPH\n\"Pos\" END", "Not an identifier", 2},
        {"wait 1\nWAIT 2\nWait 3", nullptr, 0},
        {"Wait x", "Not a float", 1},
        {"System \"Nowhere\"", "System not found", 1},
        {"System \"Earth\"", "System not found", 1},
        {"System \"\"", "System not found", 1},
        {"ShowLoc \"Sol\"", "Location not found", 1},
        {"CAMMOVE Target \"Nowhere\" 1 0 0 0 END", "Location not found", 1},
        {"BOX Mesh \"..\\\\..\\\\x\" END", "Invalid name", 1},
        {"BOX Pic \"/etc/passwd\" END", "Invalid name", 1},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.text);
        b.Close();
        b.universe = universe.get();
        const ErrorSeen e = Read(c.text);
        if (!c.description) {
            EXPECT_EQ(e.line, 0) << e.description;
            continue;
        }
        EXPECT_EQ(e.description, c.description);
        EXPECT_EQ(e.line, c.line);
    }
    for (const std::string& text : {": " + longLabel, longAnim}) {
        b.Close();
        b.universe = universe.get();
        EXPECT_EQ(Read(text).description, "Name too long") << text;
    }
    b.Close();
    b.universe = universe.get();
    EXPECT_EQ(Read(": " + okLabel + "\nRes " + okLabel).line, 0);
}

// A timeline refused halfway is not left in the briefing: closing it after
// the error (the dates slide to their end over the system) must not move an
// object that is no movable.
TEST_F(TimelineTest, RefusedTimelineIsNotAppliedOnClose) {
    for (const char* text : {"System \"Sol\"\nTIMELINE \"Earth\" 0 Put \"Mars\" END",
                             "System \"Sol\"\nTIMELINE \"Fleet1\" 0 Put \"Nowhere\" END"}) {
        SCOPED_TRACE(text);
        b.Close();
        b.universe = universe.get();
        EXPECT_NE(Read(text).line, 0);
        EXPECT_TRUE(b.timelines.empty());
        b.Close();
        EXPECT_EQ(earth->parent, sun) << "the body stays where it is";
        EXPECT_EQ(fleet->parent, earth);
    }
}

TEST_F(TimelineTest, SavesIntoTheGivenFolderAndKeepsTheOldFileOnFailure) {
    MustRead("System \"Sol\"\nWait 1\n");
    b.fileName = "universe\\story\\briefings\\m9.brief";
    b.saveFolder = dir.File("mod").string();
    std::string error;
    ASSERT_TRUE(b.Save(&error)) << error;
    const auto saved = dir.File("mod/universe/story/briefings/m9.brief");
    EXPECT_EQ(quarn::test::TempDir::Read(saved), Saved());
    // A folder where the file cannot be created: a reason, and the old file
    // stays as it was.
    dir.Write("blocked", "not a folder");
    b.saveFolder = dir.File("blocked").string();
    EXPECT_FALSE(b.Save(&error));
    EXPECT_NE(error.find("m9.brief"), std::string::npos);
    EXPECT_EQ(quarn::test::TempDir::Read(dir.File("blocked")), "not a folder");
}

}  // namespace
}  // namespace timelinetest
