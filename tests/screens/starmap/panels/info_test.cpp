// The info and details panels on the star map: the info text's key
// fallbacks, the info card's size and place, its two buttons, and the
// details panel's modes, close paths and scrolling by wheel and bar.
#include <string>

#include "basic/core/common.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "screens/starmap/panels/smdiary.h"
#include "screens/starmap/panels/sminfo.h"
#include "screens/starmap/panels/smlogic.h"
#include "screens/starmap/starmapfixture.h"

namespace smtest {
namespace {

// Looks the text up and upper-cases it the way the panel shows it, so the expected strings follow
// the loaded texts instead of repeating them here.
std::string Upper(const char* key) {
    std::string s = GetText(key);
    UpperCaseText(s);
    return s;
}

class InfoPanelTest : public StarMapTest {
protected:
    // Type and Class together choose the class text: the moon with 'E' ends at "inf-mncls-E", the
    // planet with 'C' at "inf-plcls-C".
    UCelestial* Body(const char* name, int type, char cls) {
        auto* b = Add<UCelestial>(sun_, name);
        b->Type = type;
        b->Class = cls;
        return b;
    }
    GSSM_InfoPanel& Info() { return *screen_->InfoPanel(); }
    GSSM_DetailsPanel& Details() { return *screen_->DetailsPanel(); }
};

TEST_F(InfoPanelTest, InfoTextFallsBackFromMissionToNameToClassToTheKeyItself) {
    UCelestial* earth = Body("Earth", kPlanet, 'A');
    UCelestial* luna = Body("Luna", kMoon, 'E');
    UCelestial* mars = Body("Mars", kPlanet, 'C');
    GSStarMap& s = Open();
    struct Case {
        int episode, mission;
        ULocation* location;
        std::string shown;
    };
    // Each row stops one step further down the fallbacks. Episode 1, mission 1 finds
    // "inf011-Earth"; in mission 2 Earth falls back to its name text and never reaches its class
    // 'A'. Luna and Mars have no text under their names, so their class decides. The sun ends with
    // the key, upper-cased like any text.
    const Case cases[] = {
        {1, 1, earth, Upper("inf011-Earth")},  {1, 2, earth, Upper("inf-Earth")},
        {0, 0, luna, Upper("inf-mncls-E")},    {0, 0, mars, Upper("inf-plcls-C")},
        {0, 0, sun_, "INF-STAR"},
    };
    for (const Case& c : cases) {
        Story().ActEpisode = c.episode;
        Story().ActMission = c.mission;
        s.SelectLocation(c.location, false);
        EXPECT_EQ(Info().Location(), c.location);
        EXPECT_EQ(Info().InfoText(), c.shown) << c.location->Name << " in " << c.episode << "/" << c.mission;
    }
    // Guards the Luna case: if the class text were missing and its key came back instead, both
    // sides there would be the same key and the case would prove nothing.
    EXPECT_NE(Upper("inf-mncls-E"), "INF-MNCLS-E") << "the demo texts hold the class text";
    // A name that is shown as its key keeps its backslash.
    EXPECT_EQ(smpanels::EscapeRichText("a\\b"), "a\\\\b");
    EXPECT_EQ(smpanels::EscapeColorCodes("{1}x"), "{{1}x");
}

TEST_F(InfoPanelTest, TheCardGrowsUpwardsFromThreePixelsAboveTheBottomAndIsNeverLowerThan100) {
    ULocation* small = Station(sun_, "Kesh Watch", 2);
    // One run of 90 letters without a space, followed by three short words, makes a text far
    // longer than the other station's.
    ULocation* wordy = Station(sun_, std::string(90, 'w').append(" x y z").c_str(), 2);
    GSStarMap& s = Open();
    for (ULocation* l : {small, wordy}) {
        s.SelectLocation(l, false);
        const guiRect r = Info().AbsRect();
        EXPECT_EQ(r.y2, float(kH - 3)) << l->Name;
        EXPECT_GE(r.y2 - r.y1, 100.0f) << l->Name;
        EXPECT_EQ(r.x1, 12.0f);
    }
    // The loop ended on the wordy station, so this measures its card; with the two swapped in the
    // list, the comparison below would fail.
    const float tall = Info().AbsRect().y2 - Info().AbsRect().y1;
    s.SelectLocation(small, false);
    EXPECT_GT(tall, Info().AbsRect().y2 - Info().AbsRect().y1) << "a long text makes the card taller";
}

TEST_F(InfoPanelTest, SpyCameraNeedsFullDetectionAndDetailsOpensAndCloses) {
    UCelestial* mars = Body("Mars", kPlanet, 'C');
    ULocation* probe = Station(sun_, "Nothing Known", 2);
    GSStarMap& s = Open();
    s.SelectLocation(mars, false);
    EXPECT_FALSE(Info().BtnSpyCam()->Enabled()) << "level 4";
    EXPECT_TRUE(Info().BtnDetails()->Enabled()) << "Mars has a details text";
    mars->SetDetectionLevel(5);
    s.SelectLocation(mars, false);
    EXPECT_TRUE(Info().BtnSpyCam()->Enabled());

    // The same button opens and closes the panel, so the clicks in this test alternate. The third
    // one opens it again, which gives the selection of the probe something to close.
    Info().BtnDetails()->OnClick();
    EXPECT_TRUE(Details().FullyShown());
    EXPECT_EQ(Details().Location(), mars);
    EXPECT_EQ(Details().Body(), GetText("dtl-Mars"));
    EXPECT_TRUE(Info().BtnDetails()->IsChecked());
    Info().BtnDetails()->OnClick();
    EXPECT_FALSE(Details().FullyShown());

    // Selecting a location without details closes an open details panel.
    Info().BtnDetails()->OnClick();
    s.SelectLocation(probe, false);
    EXPECT_FALSE(Details().FullyShown());
    EXPECT_FALSE(Info().BtnDetails()->Enabled());

    // While the diary shows, the details button rests.
    s.SelectLocation(mars, false);
    // Mars has to be selected again first: with the probe selected the button is disabled anyway,
    // and the diary's effect would not show.
    s.Diary()->Show(false);
    Frames(1, 0.05f);
    EXPECT_FALSE(Info().BtnDetails()->Enabled());
    s.Diary()->Hide(false);
    Frames(1, 0.05f);
    EXPECT_TRUE(Info().BtnDetails()->Enabled());
}

TEST_F(InfoPanelTest, WheelAndBarScrollTheDetailsAtTheirSpeeds) {
    GSStarMap& s = Open();
    Frames(1, 0.01f);  // the first frame selects the sun
    smpanels::DiaryRecord long_;
    long_.Title = "A long entry";
    long_.Subtitle = "Its own subtitle";
    long_.DisplayDate = long_.EventDate = 3;
    // The doubled backslash puts a backslash and an n into the text, not a real line break.
    for (int i = 0; i < 60; ++i) long_.Text += "Line of the long entry.\\n";
    Details().ShowDiaryEntry(&long_);
    Frames(1, 0.01f);
    ASSERT_TRUE(Details().FullyShown());
    EXPECT_EQ(Details().EntrySubtitle(), "Its own subtitle") << "the subtitle replaces the date line";
    EXPECT_EQ(Details().EntryTitle(), "A LONG ENTRY");
    // The big turn below needs this range: its speed equals its distance, MaxScroll - 6, only
    // where that exceeds the least speed of 600.
    ASSERT_GT(Details().MaxScroll(), 600.0f);
    EXPECT_GT(Details().HeaderHeight(), 12.0f);

    // A notch: 0.3 x the amount, at the least speed.
    Details().OnWheel(1, guiPoint{0, -120}, 0);
    // 0.3 x 120 = 36 pixels, and a negative amount scrolls down. At 600 pixels a second the frame
    // of 0.01 s then covers 6 of them.
    EXPECT_EQ(Details().ScrollTarget(), 36.0f);
    EXPECT_EQ(Details().ScrollSpeed(), 600.0f);
    Frames(1, 0.01f);
    EXPECT_NEAR(Details().Scroll(), 6.0f, 0.01f);
    // A big turn: the speed is the distance, the target clamped.
    Details().OnWheel(1, guiPoint{0, -100000}, 0);
    // 0.3 x 100000 would be 30000 pixels, so the target stops at the end. The distance counts from
    // the 6 pixels already scrolled, not from the old target.
    EXPECT_EQ(Details().ScrollTarget(), Details().MaxScroll());
    EXPECT_NEAR(Details().ScrollSpeed(), Details().MaxScroll() - 6.0f, 0.01f);
    Details().OnWheel(1, guiPoint{0, 100000}, 0);
    EXPECT_EQ(Details().ScrollTarget(), 0.0f);
    // No frame has run since the notch, so only 6 pixels lie between the scroll and the top; the
    // long frames must stop at 0 and not run past it.
    Frames(2, 1.0f);
    EXPECT_EQ(Details().Scroll(), 0.0f);

    // The bar: almost at once.
    Details().ScrollBar()->SetPosition(250, true);
    // 10000 x 0.01 s = 100 pixels in the first frame. The remaining 150 need 0.015 s, so the 0.02
    // s frame arrives and stops exactly at 250.
    EXPECT_EQ(Details().ScrollTarget(), 250.0f);
    EXPECT_EQ(Details().ScrollSpeed(), 10000.0f);
    Frames(1, 0.01f);
    EXPECT_NEAR(Details().Scroll(), 100.0f, 0.01f);
    Frames(1, 0.02f);
    EXPECT_EQ(Details().Scroll(), 250.0f);

    // A double click or the close button hides it.
    Details().OnDoubleClick(guiPoint{}, 1, 0);
    EXPECT_FALSE(Details().FullyShown());
    // The panel was closed while scrolled to 250, so the 0 below comes from showing it again.
    Details().ShowDiaryEntry(&long_);
    EXPECT_EQ(Details().Scroll(), 0.0f) << "every show starts at the top";
    static_cast<guiButton*>(Details().CloseButton())->OnClick();
    EXPECT_FALSE(Details().FullyShown());
    (void)s;
}

}  // namespace
}  // namespace smtest
