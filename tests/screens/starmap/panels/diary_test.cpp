// The diary on the star map over a fixture story: which entries are
// listed and counted, both sort orders, picking an entry, the details
// panel it opens and closes, the objects list held in Astro, the fast
// calendar while it shows, and the reopen on a new map after a double
// click on an entry elsewhere.
#include <limits>
#include <string>
#include <vector>

#include "screens/starmap/panels/smdiary.h"
#include "screens/starmap/panels/sminfo.h"
#include "screens/starmap/panels/smobjects.h"
#include "screens/starmap/starmapfixture.h"

namespace smtest {
namespace {

// An entry is listed up to day 100, and an unread one counts as new when dated after day 50: 60
// and 80 are new, 30 is not, 150 is left out.
constexpr double kToday = 100, kNewAfter = 50;

class DiaryTest : public StarMapTest {
protected:
    void SetUp() override {
        StarMapTest::SetUp();
        if (IsSkipped()) return;
        // The location that "same_1" names; "Nowhere" in the table matches no object.
        plain_ = Add<UCelestial>(sun_, "Plain");
        plain_->Type = kPlanet;
        universe_->SetDate(kToday);
        Story().DiaryNewAfter = kNewAfter;
        struct E {
            const char* name;
            double from;
            bool read, enabled;
            const char* location;
            const char* subtitle;
        };
        // The largest float marks an entry without a date. It lies far beyond today, so the rule
        // that drops future entries must make an exception for it.
        const double none = std::numeric_limits<float>::max();
        const E entries[] = {
            {"old_read", 70, true, true, "", nullptr},        {"new_a", 80, false, true, "", nullptr},
            {"future", 150, false, true, "", nullptr},        {"same_1", 60, false, true, "Plain", nullptr},
            {"same_2", 60, false, true, "", "Aboard"},         {"undated", none, false, true, "", nullptr},
            {"disabled", 20, false, false, "", nullptr},      {"old_unread", 30, false, true, "Nowhere", nullptr},
        };
        Story().DiaryTextTable.clear();
        for (const E& e : entries) {
            DiaryEntry d;
            d.Name = e.name;
            d.From = e.from;
            d.Read = e.read;
            d.Enabled = e.enabled;
            d.Location = e.location;
            // The entry and its texts are appended in the same pass, so the same index in both
            // lists belongs to one entry; adding to only one would shift the texts.
            universe_->Story.Diary.push_back(d);
            DiaryTexts t;
            t.HasTitle = true;
            t.Title = std::string("Title ") + e.name;
            // Without a subtitle this holds the entry's own name, and the details panel is then
            // expected to show date and location instead.
            t.Dash = e.subtitle ? e.subtitle : e.name;
            t.Name = std::string("Text of ") + e.name;
            Story().DiaryTextTable.push_back(t);
        }
    }
    void TearDown() override {
        // These are static and outlive the screen; left set, they would open the diary in the next
        // test.
        GSSM_Diary::DiaryReopen = false;
        GSSM_Diary::DiaryReopenEntry = -1;
        Story().DiaryTextTable.clear();
        Story().DiaryNewAfter = 0;
        StarMapTest::TearDown();
    }
    // Looked up through screen_ on each call, so it stays right after a test destroys the screen
    // and opens another.
    GSSM_Diary& Diary() { return *screen_->Diary(); }
    std::vector<std::string> Cards() {
        std::vector<std::string> r;
        for (int i = 0; i < Diary().CardCount(); ++i) r.push_back(Diary().Card(i)->GetName());
        return r;
    }
    // Gives null for an entry that is not listed, so tests call it only with names that the diary
    // shows.
    GSSM_DiaryEntry* Card(const char* name) {
        for (int i = 0; i < Diary().CardCount(); ++i)
            if (Diary().Card(i)->GetName() == std::string(name)) return Diary().Card(i);
        return nullptr;
    }
    UCelestial* plain_ = nullptr;
};

TEST_F(DiaryTest, ListsEnabledPresentEntriesCountsThemAndSortsBothWays) {
    Open();
    EXPECT_EQ(Diary().Visibility(), GuiHidden) << "starts hidden";
    EXPECT_EQ(Cards(), (std::vector<std::string>{"new_a", "same_1", "same_2", "old_read", "old_unread", "undated"}))
        << "new first, later first, same dates in story order, undated last; no future or disabled entry";
    // New are new_a, same_1 and same_2. The unread entry from day 30 is too old to count, and the
    // undated one never does.
    EXPECT_EQ(Diary().NewCount(), 3);
    EXPECT_EQ(Diary().ReadCount(), 1);
    Diary().Show(false);
    Frames(1, 0.05f);
    // Six listed, three new, two neither new nor read (old_unread and undated) and one read: 3 + 2
    // + 1 = 6.
    const std::string counts = ": {1}6 {0}/ {2}3 {0}/ {3}2 {0}/ {4}1";
    EXPECT_NE(Diary().Summary().find(counts), std::string::npos) << Diary().Summary();

    Diary().ViewButton(1)->OnClick();
    EXPECT_EQ(Diary().SortOrder(), 1);
    EXPECT_TRUE(Diary().ViewButton(1)->IsChecked());
    EXPECT_FALSE(Diary().ViewButton(0)->IsChecked());
    // By date alone: 80, 70, 60, 60, 30, then undated. old_read moves up from fourth place to
    // second, because being read no longer holds it back.
    EXPECT_EQ(Cards(), (std::vector<std::string>{"new_a", "old_read", "same_1", "same_2", "old_unread", "undated"}))
        << "the timeline ignores what is new";

    // Cards: the date line with the location, the default date, the looks.
    GSSM_DiaryEntry* same1 = Card("same_1");
    EXPECT_NE(same1->DateLine().find("(PLAIN)"), std::string::npos) << same1->DateLine();
    EXPECT_EQ(Card("undated")->DateLine(), "UNDATED") << "the default date text";
    EXPECT_EQ(Card("old_read")->LookColour(), 1) << "grey when read";
    EXPECT_EQ(same1->LookColour(), 0);
    EXPECT_EQ(same1->DateColour(), 0xffd19f00u) << "new";
    EXPECT_EQ(Card("old_unread")->Location(), nullptr) << "an unknown location is left out";
}

TEST_F(DiaryTest, PickingANewEntryMovesOneCountAndOpensItsDetails) {
    GSStarMap& s = Open();
    Diary().Show(false);
    GSSM_DiaryEntry* same1 = Card("same_1");
    same1->OnButtonDown(1, 0);
    EXPECT_EQ(Diary().NewCount(), 2);
    EXPECT_EQ(Diary().ReadCount(), 2);
    // Index 3 is "same_1" in the fixture's table, counted over all story entries and not over the
    // listed cards.
    EXPECT_TRUE(universe_->Story.Diary[3].Read) << "the story keeps the read flag";
    EXPECT_EQ(same1->LookState(), 2);
    same1->OnButtonDown(1, 0);
    EXPECT_EQ(Diary().NewCount(), 2) << "picking it again changes nothing";
    EXPECT_EQ(Diary().ReadCount(), 2);
    Card("undated")->OnButtonDown(1, 0);
    // The undated entry was unread without being new, so picking it raises the read count from 2
    // to 3 and leaves the new count alone.
    EXPECT_EQ(Diary().NewCount(), 2) << "an undated entry is never new";
    EXPECT_EQ(Diary().ReadCount(), 3);

    GSSM_DetailsPanel& d = *s.DetailsPanel();
    Card("same_2")->OnButtonDown(1, 0);
    ASSERT_TRUE(d.FullyShown());
    EXPECT_EQ(d.EntrySubtitle(), "Aboard");
    EXPECT_EQ(d.Body(), "Text of same_2");
    EXPECT_EQ(d.EntryTitle(), "TITLE SAME_2");
    same1->OnButtonDown(1, 0);
    EXPECT_NE(d.EntrySubtitle().find("(Plain)"), std::string::npos) << "date and location without subtitle";

    // Closing the diary closes a diary entry's details, not a location's.
    Diary().Hide(false);
    EXPECT_FALSE(d.FullyShown());
    Diary().Show(false);
    // The same panel now shows a location, so hiding the diary must look at what the panel holds
    // before closing it.
    d.ShowLocation(plain_);
    Diary().Hide(false);
    EXPECT_TRUE(d.FullyShown());
}

TEST_F(DiaryTest, WhileShownTheCalendarRunsFastAndTheListHoldsAstro) {
    GSStarMap& s = Open();
    EXPECT_EQ(s.TacticalView, 1);
    // Cleared first, so that the true found below must come from opening the diary.
    Story().DiaryViewed = false;
    s.ToggleDiary();
    EXPECT_TRUE(Diary().FullyShown());
    EXPECT_TRUE(Story().DiaryViewed);
    EXPECT_EQ(universe_->Cal.savedSpeedMode, 2);
    EXPECT_NEAR(universe_->Cal.savedSpeedFactor, 0.1041666f, 1e-6);
    EXPECT_EQ(s.TacticalView, 0);
    EXPECT_FALSE(s.EnemyHead()->BtnTact()->Enabled());

    // Moves the shown date by hand to day 103; closing the diary must bring it back to the game
    // date, day 100.
    universe_->Cal.positionTime = kToday + 3;  // the world view's tick ran the display on
    s.ToggleDiary();
    EXPECT_FALSE(Diary().FullyShown());
    EXPECT_EQ(universe_->Cal.savedSpeedFactor, 0.0f);
    EXPECT_EQ(universe_->Cal.positionTime, kToday) << "the display is back at the game date";

    // The screen going away with the diary open (travel, fleet, back) puts
    // the calendar back too.
    s.ToggleDiary();
    universe_->Cal.positionTime = kToday + 1;
    // Destroys the screen without toggling the diary, so the calendar has to be put back as part
    // of the screen's destruction.
    screen_.reset();
    EXPECT_EQ(universe_->Cal.savedSpeedFactor, 0.0f);
    EXPECT_EQ(universe_->Cal.positionTime, kToday);
}

TEST_F(DiaryTest, ADoubleClickElsewhereReopensTheDiaryOnTheNewMap) {
    Open();
    Diary().Show(false);
    Diary().ViewButton(1)->OnClick();
    // Its location "Nowhere" was not found, so there is no place to go to and no reopen is noted.
    Card("old_unread")->OnDoubleClick(1, 0);
    EXPECT_FALSE(GSSM_Diary::DiaryReopen) << "no location: nothing happens";
    GSSM_DiaryEntry* same1 = Card("same_1");
    // A single click first, as a real double click delivers it; this picks the entry.
    same1->OnButtonDown(1, 0);
    same1->OnDoubleClick(1, 0);
    EXPECT_TRUE(GSSM_Diary::DiaryReopen);

    // Only the static members survive this, so the new screen can learn the entry to reopen from
    // nothing else on the old one.
    screen_.reset();
    Open();
    EXPECT_TRUE(Diary().FullyShown());
    // The timeline order chosen on the old screen carries over to the new one.
    EXPECT_EQ(Diary().SortOrder(), 1);
    ASSERT_NE(Diary().CurrentEntry(), nullptr);
    EXPECT_EQ(Diary().CurrentEntry()->Source->Name, "same_1");
    EXPECT_FALSE(GSSM_Diary::DiaryReopen) << "used once";
    // A third screen shows that the request was used up: the diary starts hidden again.
    screen_.reset();
    Open();
    EXPECT_EQ(Diary().Visibility(), GuiHidden);
}

}  // namespace
}  // namespace smtest
