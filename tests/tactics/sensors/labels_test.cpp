// Race letters from the scene's pool of 52, markers at the last known
// position that the race's closing orders follow while the ship is out of
// sight, and captions and their colours per race.
#include <string>

#include "sensorsfixture.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace sensortest {
namespace {

using Labels = SensorsFixture;

// Letters count from 1 and 0 means none, so letter n occupies ShipLetters[race][n - 1]. Being
// detected by a race is what makes a ship draw a letter from that race's pool; the 53 points here
// exhaust race 0's.
TEST_F(Labels, ARaceHasFiftyTwoLettersAndAReleasedOneGoesToTheNextShip) {
    EventScene* scene = BuildScene(false);
    std::vector<TShip*> ships;
    for (int i = 0; i < 53; ++i) {
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
        TShip* p = scene->Ship_AddNavigPoint("Point", Vector3(float(i), 0, 0), grey, -1, 0, false, false);
        ASSERT_NE(p, nullptr);
        p->SetDetectedBy(0);
        ships.push_back(p);
    }
    for (int i = 0; i < 52; ++i) ASSERT_EQ(ships[size_t(i)]->Letters[0], i + 1);
    EXPECT_EQ(ships[52]->Letters[0], 0) << "the 53rd ship gets none";
    EXPECT_EQ(ships[52]->Letters[1], 0) << "known to every race, lettered by none";
    // Letter 5 goes back to the pool with its ship; the next ship takes it.
    scene->DeleteShip(ships[4]);
    EXPECT_EQ(scene->ShipLetters[0][4], 0);
    // Freeing a letter does not hand it to a waiting ship by itself; the 53rd point gets letter 5,
    // the single free one, when it is reported detected again.
    ships[52]->SetDetectedBy(0);
    EXPECT_EQ(ships[52]->Letters[0], 5);
    ships[52]->SetDetectedBy(0);
    EXPECT_EQ(ships[52]->Letters[0], 5) << "a ship keeps the letter it has";
    // A classed ship without a race takes none.
    UShip* u = ShipAt(1, 1, "Raceless");
    TShip* raceless = scene->Ship_Add(u, false);
    ASSERT_NE(raceless, nullptr);
    // The race is removed after the ship has joined the scene with race 1, so the ship still has
    // its class but belongs to nobody.
    u->SetRace(-1);
    ASSERT_FALSE(raceless->HasRace());
    raceless->SetDetectedBy(1);
    EXPECT_EQ(raceless->Letters[1], 0);
}

// Follows one contact through seen, lost and seen again. NavigPoint, Letters and Detected are
// indexed by the observing race, so everything checked at index 0 is race 0's view, while the
// mate's order shows that race 1 is left alone.
TEST_F(Labels, LosingSightMovesTheRaceToTheMarkerAndFindingItMovesItBack) {
    EventScene* scene = BuildScene();
    Scanning().DetectBase = 1;
    TShip* eye = Corvette(0, "Eye", -300);
    TShip* hunter = Corvette(0, "Hunter", -600);
    TShip* t = Corvette(1, "Prey", 300);
    TShip* mate = Corvette(1, "Mate", 900);
    Pass();
    ASSERT_EQ(t->Detected[0], 1);
    // Kept to compare with later: ship and marker must both carry this letter while the ship is
    // lost, and the ship must still have it when found.
    const int letter = t->Letters[0];
    ASSERT_GE(letter, 1);
    hunter->CloseShip(t, 2, false);
    mate->CloseShip(t, 3, false);
    ASSERT_EQ(hunter->NumClosing, 1);
    // The order names the ship itself as long as it is in sight; this is the entry that is swapped
    // for the marker and back.
    ASSERT_EQ(hunter->Closing[0].Ship, t);
    // Out of sight: nobody of race 0 observes.
    eye->BehaviourFlags[8] = hunter->BehaviourFlags[8] = 0;
    Pass();
    ASSERT_EQ(t->Detected[0], 0);
    TShip* marker = t->NavigPoint[0];
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(hunter->Closing[0].Ship, marker) << "the race aims at the last known position";
    EXPECT_EQ(mate->Closing[0].Ship, t) << "the ship's own race keeps aiming at it";
    EXPECT_EQ(marker->Letters[0], letter);
    EXPECT_EQ(t->Letters[0], letter);
    EXPECT_NEAR(marker->uShip->Position.x, 300, 1e-3f);
    EXPECT_EQ(marker->uShip->GetName(), std::string(GetText("taccap_ESL_Unknown"))) << "not identified";
    EXPECT_FLOAT_EQ(marker->uShip->Color[0], 127 / 255.0f);
    EXPECT_NE(mate->NavigPoint[0], nullptr) << "race 0 lost sight of the mate too";
    // In sight again.
    eye->BehaviourFlags[8] = 1;
    Pass();
    ASSERT_EQ(t->Detected[0], 1);
    EXPECT_EQ(t->NavigPoint[0], nullptr);
    EXPECT_EQ(hunter->Closing[0].Ship, t);
    EXPECT_EQ(t->Letters[0], letter) << "the letter is kept throughout";
    // Ship and marker share one slot of the pool. If deleting the marker released it, another ship
    // could be given a letter that this one still bears.
    EXPECT_EQ(scene->ShipLetters[0][letter - 1], 1) << "the marker's deletion freed nothing";
    EXPECT_EQ(mate->NavigPoint[0], nullptr);
    // Eye, hunter, prey and mate; the prey's marker and the mate's have both left the scene.
    EXPECT_EQ(scene->Ships.Count, 4) << "the markers are gone";
}

TEST_F(Labels, AShipThatJoinsTheRaceThatLostItLeavesNoMarker) {
    EventScene* scene = BuildScene();
    Scanning().DetectBase = 1;
    TShip* eye = Corvette(0, "Eye", -300);
    TShip* hunter = Corvette(0, "Hunter", -600);
    TShip* t = scene->Ship_Add(ShipAt(1, 1, "Defector", Vector3(300, 0, 0)), true);  // a unit: it may change hands
    ASSERT_NE(t, nullptr);
    // Row 3 of the matrix is the translation; it is set by hand to agree with the position given
    // to the universe ship.
    t->World.m[3][0] = 300;
    Pass();
    hunter->CloseShip(t, 2, false);
    eye->BehaviourFlags[8] = hunter->BehaviourFlags[8] = 0;
    Pass();
    ASSERT_NE(t->NavigPoint[0], nullptr);
    // Taken while the marker is still in the scene, so joining the race must lower it by exactly
    // one.
    const int ships = scene->Ships.Count;
    ASSERT_TRUE(t->SetRace(0));
    EXPECT_EQ(t->NavigPoint[0], nullptr);
    EXPECT_EQ(hunter->Closing[0].Ship, t);
    EXPECT_EQ(scene->Ships.Count, ships - 1);
    // A race keeps no detection time for a ship of its own.
    EXPECT_EQ(t->DetectedTime[0], 0);
}

// The race's name and colour show to its own side whatever the flags say, and to others only when
// the ship is detected and identified as 1. An identification of -1, or one held while the ship is
// out of sight, gives an empty caption and grey.
TEST_F(Labels, CaptionsAndColoursDependOnWhoLooks) {
    BuildScene();
    TShip* t = Corvette(1, "Seen", 0);
    const URace& orun = universe_->Races[1];
    // The same fallback the caption uses: a race without a display name goes by its plain name.
    const std::string orunName = orun.DisplayName.empty() ? orun.Name : orun.DisplayName;
    struct Case {
        const char* what;
        uint8_t detected;
        int8_t identified;
        int viewer;
        bool named;
    } cases[] = {
        {"own race", 0, 0, 1, true},
        {"detected and identified", 1, 1, 0, true},
        {"detected only", 1, 0, 0, false},
        {"misidentified", 1, -1, 0, false},
        {"identified but out of sight", 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t->Detected[0] = c.detected;
        t->Identified[0] = c.identified;
        float colour[4];
        t->GetCaptionColor(c.viewer, colour);
        if (c.named) {
            EXPECT_EQ(t->GetCaptionText(c.viewer), orunName);
            EXPECT_FLOAT_EQ(colour[0], orun.GUIColor[0]);
            EXPECT_FLOAT_EQ(colour[1], orun.GUIColor[1]);
        } else {
            EXPECT_EQ(t->GetCaptionText(c.viewer), "");
            EXPECT_FLOAT_EQ(colour[0], 0.5f);
            EXPECT_FLOAT_EQ(colour[2], 0.5f);
        }
    }
    // A ship's own colour wins.
    t->uShip->HasColor = true;
    // The last case left the ship out of race 0's sight, where the colour would be 0.5 grey, so
    // 0.25 can only come from the ship itself.
    t->uShip->Color[0] = 0.25f;
    float colour[4];
    t->GetCaptionColor(0, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
}

}  // namespace
}  // namespace sensortest
