// Story progress raises its events on the story's rules in order: a new
// episode ends the running mission and episode first; the running mission
// without force raises nothing, with force only the mission events; a lost
// mission quits without "MissionQuit".
#include <fstream>

#include "universe/ustory.h"

#include "universefixture.h"

using namespace unitest;

namespace {

class StoryEvents : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        std::filesystem::path dir = CopyDemo();
        std::ofstream rules(dir / "universe" / "story" / "rules" / "order.rules");
        const char* events[] = {"MissionEnd", "EpisodeEnd", "EpisodeStart", "MissionStart", "MissionQuit"};
        for (int i = 0; i < 5; ++i)
            rules << "Rule Event " << events[i] << " Action \"U:Order := U:Order * 10 + " << i + 1 << "\" end\n";
        rules.close();
        CVDisk::ForgetListings();
        ASSERT_TRUE(universe->Load());
        Story() = UStory{};
    }
    float Order() {
        float v = 0;
        global->GetVar("Order", v);
        global->SetVar("Order", 0);
        return v;
    }
};

TEST_F(StoryEvents, EpisodesAndMissionsRaiseTheirEventsInOrder) {
    UStory& s = Story();
    s.StartMission(1, 1, false, false);
    EXPECT_EQ(Order(), 34.0f) << "EpisodeStart, MissionStart";
    s.StartMission(1, 1, false, false);
    EXPECT_EQ(Order(), 0.0f) << "the running mission without force";
    s.StartMission(1, 1, true, false);
    EXPECT_EQ(Order(), 14.0f) << "MissionEnd, MissionStart";
    s.StartMission(2, 1, false, false);
    EXPECT_EQ(Order(), 1234.0f) << "MissionEnd, EpisodeEnd, EpisodeStart, MissionStart";
    EXPECT_EQ(s.ActEpisode, 2);
    float act = 0;
    global->GetVar("ActEpisode", act);
    EXPECT_EQ(act, 2.0f);
    s.MissionSucceeded = false;
    s.State = 5;
    s.QuitMission();
    EXPECT_EQ(Order(), 0.0f) << "a lost mission raises no MissionQuit";
    EXPECT_EQ(s.State, 0);
    s.MissionSucceeded = true;
    s.QuitMission();
    EXPECT_EQ(Order(), 5.0f);
}

}  // namespace
