// The battle screen's selection record: its list operations (order kept on
// removal, growth past 64 items) and the GSTACTICAL section of a saved
// battle, written byte for byte and read back, with the reader's errors.
// The ship lists' sort captions read from the text table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "basic/files/vreader.h"
#include "script/scriptfiles.h"
#include "script/texts.h"
#include "tacticalfixture.h"

namespace {

using tactest::TacticalFixture;

class TacState_ : public TacticalFixture {
protected:
    void SetUp() override {
        TacticalFixture::SetUp();
        if (HasFatalFailure()) return;
        Vars::AssignMissingIDs();
    }
    // The section as written, with its line ends as plain "\n".
    std::string Save() {
        std::string t = Written([](CVFile* f) { EXPECT_TRUE(TacState.Save(f, "\t")); });
        std::string out;
        for (char c : t)
            if (c != '\r') out += c;
        return out;
    }
    static std::string Id(Vars* v) {
        char b[16];
        std::snprintf(b, sizeof b, " 0x%08X", v->GetID());
        return b;
    }
    // The section's fixed tail after the Selection line (defaults; the own
    // ship panel opens with a ship selection).
    static std::string Tail(bool ownPanel = false) {
        return std::string("\t\tShowOwnShipPanel ") + (ownPanel ? "1" : "0") + "\n"
               "\t\tShowEnemyShipPanel 1\n\t\tShowEnemyDevicePanel 1\n"
               "\t\tEnemyDevSelTab 0\n\t\tOSLSort 2\n\t\tOSLSOrtAsc 1\n\t\tESLSort 3\n\t\tESLSOrtAsc 0\n\tEND\n";
    }
};

TEST_F(TacState_, SectionBytesForNoShipsThreeShipsAndReadBackEqual) {
    EXPECT_EQ(Save(), "\n\tGSTACTICAL\n\t\tSelMode 0\n\t\tSelGroup -1\n\t\tSelection 1 ;\n" + Tail());

    screen_->SelectShip(Own(0), false);
    screen_->SelectShip(Own(2), true);
    screen_->SelectShip(Own(1), true);
    const std::string three = Save();
    EXPECT_EQ(three, "\n\tGSTACTICAL\n\t\tSelMode 1\n\t\tSelGroup -1\n\t\tSelection 1" + Id(Own(0)) + Id(Own(2)) +
                         Id(Own(1)) + " ;\n" + Tail(true));

    // Read back over a changed record: the same fields, the same order.
    TacState.Selection.Forget();
    TacState.SelMode = 0;
    TacState.OSLSort = 1;
    const std::string body = three.substr(three.find("GSTACTICAL") + 11);
    EXPECT_EQ(ReadText(body, [](CVReader* r) { TacState.Load(r); }), "");
    EXPECT_EQ(Selected(), (std::vector<TShip*>{Own(0), Own(2), Own(1)}));
    EXPECT_EQ(TacState.SelMode, 1);
    EXPECT_EQ(TacState.OSLSort, 2);
    EXPECT_EQ(Save(), three);
}

TEST_F(TacState_, ReaderErrorsAndValues) {
    Vars::AssignMissingIDs();
    char ownId[16], weaponId[16];
    std::snprintf(ownId, sizeof ownId, "0x%08X", Own(0)->GetID());
    Own(0)->FirstDevice()->SetID(0);
    Vars::AssignMissingIDs();
    std::snprintf(weaponId, sizeof weaponId, "0x%08X", Own(0)->FirstDevice()->GetID());
    const struct {
        std::string text, error;
    } cases[] = {
        {"Selection 1 0x12 ;\nEND\n", "Object not found"},
        {"Selection 1 0xF7FFFFF0 ;\nEND\n", "Object not found"},
        {std::string("Selection 1 ") + ownId + " END\n", ">>>END<<<"},  // no ";": an error at the next token
        {"OSLSOrtAsc 5\nEND\n", ""},
        {"Colour 3\nEND\n", "Invalid keyword"},
        {"SelMode", "Unexpected end of file"},
        {"SelMode 4\nEND\n", "SelMode 4 is outside 0..3"},
        {"SelGroup -2\nEND\n", "SelGroup -2 is outside -1..3"},
        {"SelGroup 3\nEND\n", ""},
        {std::string("Selection 1 ") + weaponId + " ;\nEND\n", "Not a ship in a ship selection"},
        {std::string("Selection 0 ") + ownId + " ;\nEND\n", "Not a squadron in a squadron selection"},
        {"ESLSort \"x\"\nEND\n", "Not an integer"},
    };
    for (const auto& c : cases) {
        TacState.OSLSOrtAsc = false;
        const std::string error = ReadText(c.text, [](CVReader* r) { TacState.Load(r); });
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.text;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
            EXPECT_NE(error.find("battle.sav"), std::string::npos) << "the file is named: " << error;
        }
        if (c.text.rfind("OSLSOrtAsc", 0) == 0) EXPECT_TRUE(TacState.OSLSOrtAsc);
    }
}

TEST_F(TacState_, ListKeepsOrderOnRemovalAndGrowsPast64) {
    GSTacSelection list;
    list.ContainsShips = false;
    std::vector<Vars> items(130);
    for (Vars& v : items) list.Append(&v);
    EXPECT_EQ(list.Count(), 130);
    EXPECT_EQ(list.Capacity(), 192);
    EXPECT_EQ(list.At(64), &items[64]);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(list.At(i), &items[size_t(i)]);
    Vars stranger;
    list.Remove(&stranger);
    EXPECT_EQ(list.Count(), 130);
    list.Remove(&items[0]);
    EXPECT_EQ(list.At(0), &items[1]);
    EXPECT_EQ(list.At(1), &items[2]);
    EXPECT_EQ(list.Count(), 129);
    list.Forget();

    // A ship list selects and deselects its ships.
    GSTacSelection ships;
    ships.AddShip(Own(0));
    ships.AddShip(Own(1));
    EXPECT_TRUE(Own(0)->Selected);
    ships.Remove(Own(0));
    EXPECT_FALSE(Own(0)->Selected);
    ships.Clear();
    EXPECT_FALSE(Own(1)->Selected);
}

}  // namespace

namespace {

// Reads TEXT blocks into the table as a universe load adds them.
void ReadTexts(const std::string& block) {
    auto* r = new CVReader;
    ASSERT_TRUE(r->OpenMemory("texts.ini", block.data(), block.size()));
    CVReaderScript rs(r, true);
    gTexts.Read(rs, 0, false);
}

// The ship lists' sort captions are read from the text table once, but a
// battle screen built before the universe's texts must not keep showing
// the keys.
TEST(SortCaptions, AreReadAgainOnceTheTextTableIsLoaded) {
    gTexts.Clear();
    // ctest runs each case in a process of its own; a whole-binary run may
    // have read every caption from the demo's table in an earlier case.
    if (std::string(SortCaption(2)) == "Damage") GTEST_SKIP() << "captions already read in this process";
    EXPECT_STREQ(SortCaption(2), "taccap_Sort_Damage") << "no table yet: the key";
    ReadTexts("TEXT \"taccap_Sort_Damage\" 0 \"Damage\" END\nTEXT \"taccap_Sort_Priority\" 0 \"Priority\" END\n");
    EXPECT_STREQ(SortCaption(2), "Damage");
    EXPECT_STREQ(SortCaption(3), "Priority");
    EXPECT_STREQ(SortCaption(4), "") << "a key past the four shows no caption";
    gTexts.Clear();
}

}  // namespace
