// The known-objects list on the star map: the rows of both views on a
// small system, the fold animation and the delayed scroll of a reveal,
// rows that refresh or delete themselves, a child that appears under an
// unfolded parent, and clicks left of a row passing to the map.
#include <string>
#include <vector>

#include "screens/starmap/panels/smdiary.h"
#include "screens/starmap/panels/smobjects.h"
#include "screens/starmap/starmapfixture.h"
#include "universe/ugenerator.h"

namespace smtest {
namespace {

// Builds a small system under the sun, opens the map on it and reads the known-objects list back
// through its rows. The helpers that make objects are mostly called before Open; a later change
// needs frames before the rows follow it. Views are switched through the head's own buttons, so a
// test takes the same path as a player's click.
class ObjectsListTest : public StarMapTest {
protected:
    UCelestial* Body(UEntity* parent, const char* name, int type) {
        auto* b = Add<UCelestial>(parent, name);
        b->Type = type;
        return b;
    }
    // Level 4 is the starting point, and a test that needs a less known object lowers it
    // afterwards. The parent defaults to null and is replaced by sun_ in the body, since a
    // non-static member cannot be a default argument.
    template <class T>
    ULocation* Raced(const char* name, int race, UEntity* parent = nullptr) {
        T* l = Add<T>(parent ? parent : sun_, name);
        l->SetRace(race);
        l->SetDetectionLevel(4);
        return l;
    }
    GSSM_EnemyList& List() { return *screen_->EnemyPanel()->List(); }
    // Folded rows count as well unless visibleOnly is set, so a moon can be in the result while
    // its row is hidden.
    std::vector<std::string> Rows(bool visibleOnly = false) {
        std::vector<std::string> r;
        for (int i = 0; i < List().ItemCount(); ++i)
            if (!visibleOnly || List().Row(i)->Visible()) r.push_back(List().Row(i)->Name());
        return r;
    }
    void View(bool tactical) {
        GSSM_EnemyListHead* h = screen_->EnemyHead();
        (tactical ? h->BtnTact() : h->BtnAstro())->OnClick();
    }
};

TEST_F(ObjectsListTest, BothViewsListTheRightObjectsInTheirOrder) {
    // "Plain" has no details text, "Mars" has one in the demo texts.
    UCelestial* plain = Body(sun_, "Plain", kPlanet);
    Body(plain, "Luna", kMoon);
    // Own and foreign objects are made in mixed order, so the list has to sort them: Kesh Watch is
    // made before Home Fleet but must come after Own Base. Within each group the order of creation
    // remains.
    Raced<UStation>("Kesh Watch", 2);
    Raced<UFleet>("Home Fleet", 0);
    Body(sun_, "Mars", kPlanet);
    Raced<UFleet>("Raid", 2);
    Raced<UStation>("Own Base", 0);
    Raced<UNavPoint>("Beacon", 0);
    Raced<UNavPoint>("Their Beacon", 3);
    GSStarMap& s = Open();
    Frames(1, 0.05f);
    EXPECT_EQ(s.TacticalView, 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"HOME FLEET", "OWN BASE", "KESH WATCH", "RAID", "THEIR BEACON",
                                                "MARS"}))
        << "own first, then foreign in marker order, the detailed planet last; no sun, no own beacon";
    EXPECT_TRUE(List().Row(0)->OwnSide());
    EXPECT_FALSE(List().Row(2)->OwnSide());

    View(false);
    Frames(1, 0.05f);
    EXPECT_EQ(s.TacticalView, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"PLAIN", "LUNA", "MARS"}))
        << "celestial bodies only, the moon right under its planet";
    GSSM_EnemyListItem* luna = List().Row(1);
    EXPECT_TRUE(List().Row(0)->TopLevel()) << "a planet under the sun is top level";
    EXPECT_FALSE(luna->TopLevel());
    EXPECT_EQ(luna->ParentItem(), List().Row(0));
    EXPECT_EQ(List().Row(0)->ChildCount(), 1);
    EXPECT_FALSE(luna->Visible()) << "folded";
    EXPECT_FALSE(List().Row(0)->HasDetails());
    EXPECT_TRUE(List().Row(2)->HasDetails());
}

TEST_F(ObjectsListTest, SelectingAFoldedMoonUnfoldsInAQuarterSecondAndScrollsOnTheThirdRefresh) {
    // Enough planets before Plain that its moon lies below the list's end.
    for (int i = 0; i < 16; ++i) Body(sun_, ("P" + std::to_string(10 + i)).c_str(), kPlanet);
    // Made after the sixteen others, so its row and the moon's come last in the astro view.
    UCelestial* plain = Body(sun_, "Plain", kPlanet);
    UCelestial* luna = Body(plain, "Luna", kMoon);
    GSStarMap& s = Open();
    Frames(1, 0.05f);
    View(false);
    Frames(2, 0.05f);
    // The row exists while its parent is folded; it is only hidden, so the pointer can be kept
    // through the unfolding and folding below.
    GSSM_EnemyListItem* row = List().FindItem(luna);
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->Visible());
    ASSERT_EQ(List().ScrollTarget(), 0.0f);

    s.SelectLocation(luna, false);
    // The parent opens and the row becomes visible within the call, but the fade starts at 0 and
    // grows with the frames: 0.125 s of the 0.25 s gives 0.5. These frame lengths are exact in
    // binary, which allows the exact comparisons.
    EXPECT_TRUE(List().FindItem(plain)->Expanded());
    EXPECT_TRUE(row->Visible());
    EXPECT_EQ(row->Fade(), 0.0f);
    Frames(1, 0.125f);
    EXPECT_EQ(row->Fade(), 0.5f);
    // The location stays pending for two refreshes and is cleared by the third, which sets the
    // scroll target. With these frames the unfolding has finished by then.
    EXPECT_EQ(List().PendingLocation(), luna) << "first refresh";
    Frames(1, 0.125f);
    EXPECT_EQ(row->Fade(), 1.0f) << "unfolded after 0.25 s";
    EXPECT_EQ(List().PendingLocation(), luna) << "second refresh";
    EXPECT_EQ(List().ScrollTarget(), 0.0f);
    Frames(1, 0.125f);
    EXPECT_EQ(List().PendingLocation(), nullptr);
    EXPECT_GT(List().ScrollTarget(), 0.0f) << "scrolled on the third refresh";

    // Folding fades the moon out and hides it.
    List().Collapse(plain);
    // Two frames of 0.125 s take the fade from 1 back to 0, and the row is hidden at its end.
    Frames(2, 0.125f);
    EXPECT_EQ(row->Fade(), 0.0f);
    EXPECT_FALSE(row->Visible());
}

TEST_F(ObjectsListTest, RowsRefreshInPlaceAndDeleteThemselvesWhenTheKindGoes) {
    ULocation* watch = Raced<UStation>("Kesh Watch", 2);
    ULocation* raid = Raced<UFleet>("Raid", 2);
    // Lowered before the map opens, so the row is created as an anomaly and the later rise to
    // level 3 has to change an existing row.
    watch->SetDetectionLevel(1);
    GSStarMap& s = Open();
    Frames(1, 0.05f);
    ASSERT_EQ(List().ItemCount(), 2);
    GSSM_EnemyListItem* row = List().FindItem(watch);
    ASSERT_NE(row, nullptr);
    // Index and pointer are both kept: a row that was deleted and made anew would not be found
    // under the old pointer at the same place.
    const int index = List().IndexOf(row);
    EXPECT_EQ(row->Kind(), 1) << "an anomaly at level 1";
    EXPECT_EQ(row->Icon(), s.KindTex(0, 1));
    // A copy, because the row changes its name in place.
    const std::string before = row->Name();

    watch->SetDetectionLevel(3);
    Frames(1, 0.05f);
    EXPECT_EQ(List().ItemCount(), 2);
    EXPECT_EQ(List().IndexOf(row), index) << "the same row, refreshed";
    EXPECT_EQ(row->Kind(), 12);
    EXPECT_EQ(row->LevelSeen(), 3);
    EXPECT_EQ(row->Icon(), s.KindTex(0, 12));
    EXPECT_NE(row->Name(), before);

    raid->SetDetectionLevel(0);
    Frames(2, 0.05f);
    // Asked for by location, since the row has deleted itself and a pointer kept to it would no
    // longer be valid.
    EXPECT_EQ(List().FindItem(raid), nullptr) << "kind 0 deletes the row";
    EXPECT_EQ(List().ItemCount(), 1);
}

TEST_F(ObjectsListTest, AChildMadeUnderAnUnfoldedParentWaitsForTheNextUnfold) {
    UCelestial* plain = Body(sun_, "Plain", kPlanet);
    Body(plain, "Luna", kMoon);
    Open();
    Frames(1, 0.05f);
    View(false);
    Frames(1, 0.05f);
    List().Expand(plain);
    // Three frames make 0.375 s, more than the 0.25 s of the fold animation, so the parent is
    // fully unfolded before the late moon is made.
    Frames(3, 0.125f);
    UCelestial* late = Body(plain, "Late Moon", kMoon);
    // The map is already open, so it is told of the new body here.
    view_.Location_Add(late);
    Frames(3, 0.125f);
    GSSM_EnemyListItem* row = List().FindItem(late);
    ASSERT_NE(row, nullptr);
    // The row is made and counted as a child at once, but the unfolding that would have shown it
    // is already over. Only the fold and unfold below make it visible.
    EXPECT_FALSE(row->Visible());
    EXPECT_EQ(List().FindItem(plain)->ChildCount(), 2);
    List().Collapse(plain);
    Frames(3, 0.125f);
    List().Expand(plain);
    Frames(3, 0.125f);
    EXPECT_TRUE(row->Visible());
    EXPECT_EQ(row->Fade(), 1.0f);
}

TEST_F(ObjectsListTest, ClicksLeftOfTheIconReachTheMapAndARowClickSelects) {
    ULocation* raid = Raced<UFleet>("Raid", 2);
    GSStarMap& s = Open();
    Frames(2, 0.05f);
    GSSM_EnemyListItem* row = List().FindItem(raid);
    ASSERT_NE(row, nullptr);
    const guiRect icon = row->IconRect();
    // Half the icon's height, so that only the x position decides the hits below.
    const float y = (icon.y1 + icon.y2) / 2;
    EXPECT_FALSE(List().HitTest(guiPoint{icon.x1 - 4, y}));
    EXPECT_TRUE(List().HitTest(guiPoint{icon.x1 + 2, y}));
    EXPECT_FALSE(s.EnemyPanel()->HitTest(guiPoint{icon.x1 + 2, y})) << "the panel itself takes nothing";

    // Cutting to whole pixels moves the point left by less than one, so it stays inside the icon.
    // The click goes through the GUI and not straight to the row, which also shows that the panel
    // around the list does not swallow it.
    gui_.Move(int(icon.x1 + 2), int(y));
    gui_.LeftDown();
    gui_.LeftUp();
    gui_.Frame(0.05f);
    EXPECT_EQ(s.SelectedLocation, raid);
    EXPECT_TRUE(camera_.calls.empty()) << "a single click does not fly";
}

TEST_F(ObjectsListTest, TheTacticalButtonGivesAstroWhileTheDiaryShows) {
    Body(sun_, "Plain", kPlanet);
    GSStarMap& s = Open();
    Frames(1, 0.05f);
    // The map opens in the tactical view, so the 0 below is the diary's doing, and it is there
    // without a frame.
    s.Diary()->Show(false);
    EXPECT_EQ(s.TacticalView, 0);
    EXPECT_FALSE(s.EnemyHead()->BtnTact()->Enabled());
    // The handler is called directly, past the mouse, and must still keep the astro view while the
    // diary shows.
    s.EnemyHead()->BtnTact()->OnClick();
    EXPECT_EQ(s.TacticalView, 0);
    s.Diary()->Hide(false);
    EXPECT_TRUE(s.EnemyHead()->BtnTact()->Enabled());
    EXPECT_EQ(s.TacticalView, 0) << "hiding the diary leaves the view";
    // Hiding the diary only enables the button again; it takes this click to return to the
    // tactical view.
    s.EnemyHead()->BtnTact()->OnClick();
    EXPECT_EQ(s.TacticalView, 1);
}

}  // namespace
}  // namespace smtest
