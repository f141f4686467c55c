// The block readers' keyword tables: a word is found exactly when it equals
// a keyword without regard to ASCII case, at every length the lookup reads
// in a different way (up to 3, 4 to 8, 9 to 16 and longer words).
#include <gtest/gtest.h>

#include <strings.h>

#include <string>

#include "universe/ukeywords.h"

namespace {

constexpr const char* kListed[] = {"A", "END", "Name", "Picture", "MaxCount", "Available", "DEVICETYPE",
                                   "ShieldOnDistance", "AwayFromIntensity", "FormationTargetModifier",
                                   "Info_Speed", "Max.Speed", "Rate$"};
static constexpr KeywordTable kTable(kListed);

TEST(KeywordTable, FindsAWordExactlyWhenItEqualsAKeywordButForCase) {
    struct Case {
        std::string word;
        int expected;  // index in kListed, -1 for none
    } cases[] = {
        {"a", 0}, {"end", 1}, {"End", 1}, {"ENDS", -1}, {"EN", -1}, {"", -1},
        {"NAME", 2}, {"name", 2}, {"Nam", -1}, {"Namf", -1},
        {"picture", 3}, {"maxcount", 4}, {"MAXCOUNT", 4}, {"MaxCounT", 4}, {"MaxCount ", -1},
        {"available", 5}, {"Availablf", -1}, {"xvailable", -1},
        {"devicetype", 6}, {"DeviceType", 6}, {"DeviceTypf", -1},
        {"shieldondistance", 7}, {"ShieldOnDistancf", -1}, {"ShieldOnDistance1", -1},
        // Longer than sixteen: the middle bytes count too.
        {"awayfromintensity", 8}, {"AwayFromXntensity", -1}, {"AwayFroMIntensity", 8},
        {"formationtargetmodifier", 9}, {"FormationTargetModifiex", -1}, {"FormatioNTargetModifier", 9},
        {"FormationTarXetModifier", -1},
        // Only letters fold: '_', '.', '$' and digits match themselves, never
        // the byte 32 apart ('_' and DEL, '.' and 0x0E ...).
        {"INFO_SPEED", 10}, {"Info\x7FSpeed", -1}, {"max.speed", 11}, {"Max\x0ESpeed", -1},
        {"RATE$", 12}, {"Rate\x04", -1},
        // Bytes above 127 are no letters either.
        {"N\xC1me", -1}, {"N\xE1me", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kTable.Find(c.word.c_str()), c.expected) << '"' << c.word << '"';
        // The table agrees with strcasecmp in the C locale.
        int byCompare = -1;
        for (int i = 0; i < static_cast<int>(std::size(kListed)); ++i)
            if (strcasecmp(c.word.c_str(), kListed[i]) == 0) byCompare = i;
        EXPECT_EQ(c.expected, byCompare) << '"' << c.word << '"';
    }
    // Case labels name the same indices.
    static_assert(kTable["formationtargetmodifier"] == 9 && kTable["A"] == 0);
}

// A word read is compared with a block's closing word through the keys of
// both: equal exactly when strcasecmp finds them equal, whichever part of a
// long word differs.
TEST(KeywordTable, AWordMatchesAClosingWordAsStrcasecmpDoes) {
    const char* pairs[][2] = {
        {"END", "end"}, {"END", "ENDS"}, {"", ""}, {"", "END"}, {"AISYSTEM", "aisystem"},
        {"AISYSTEM", "AISYSTEN"}, {"DEVICETYPE", "devicetypE"}, {"DEVICETYPE", "DEVICETYPf"},
        {"FormationTargetModifier", "FORMATIONTARGETMODIFIER"}, {"FormationTargetModifier", "FormationTarXetModifier"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnoPQRSTUVWXYz"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyZ "},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnOpqrstuv_xyz"},
        {"Info_Speed_Limit_Upper", "INFO\x7FSPEED_LIMIT_UPPER"}, {"Info_Speed_Limit_Upper", "info_speed_limit_upper"},
        {"N\xC1meOfAVeryLongKeyword", "N\xE1meOfAVeryLongKeyword"},
    };
    for (const auto& p : pairs) {
        const bool expected = strcasecmp(p[0], p[1]) == 0;
        EXPECT_EQ(KeywordText(p[0]).Is(KeywordText(p[1])), expected) << p[0] << " / " << p[1];
        EXPECT_EQ(KeywordText(p[1]).Is(KeywordText(p[0])), expected) << p[1] << " / " << p[0];
    }
}

TEST(KeywordTable, CodesIgnoreCaseOnly) {
    EXPECT_EQ(KeywordCode("AwayFromIntensity"), KeywordCode("AWAYFROMINTENSITY"));
    EXPECT_EQ(KeywordCode("abc"), KeywordCode("ABC"));
    EXPECT_NE(KeywordCode("abc"), KeywordCode("abd"));
    EXPECT_NE(KeywordCode("SHIP"), KeywordCode("SHIPS"));
}

}  // namespace
