// Type tags and message identifiers handed out while globals are built.
#include <gtest/gtest.h>

#include <set>

#include "basic/core/typetags.h"

namespace {

class Screen : public CTagged {
public:
    QUARN_TYPE_TAG(CTagged)
};
class TacticalScreen : public Screen {
public:
    // The argument is the direct base, so this class reaches CTagged only through Screen.
    QUARN_TYPE_TAG(Screen)
};
class MapScreen : public Screen {
public:
    QUARN_TYPE_TAG(Screen)
};

// Globals, like the GUI classes and message kinds of the game.
const uint32_t kMsgA = NewMessageId();
const uint32_t kMsgB = NewMessageId();

}  // namespace

QUARN_DEFINE_TYPE_TAG(Screen)
QUARN_DEFINE_TYPE_TAG(TacticalScreen)
QUARN_DEFINE_TYPE_TAG(MapScreen)

namespace {

TEST(TypeTags, IsAFollowsTheClassTree) {
    TacticalScreen t;
    // Asking through a CTagged reference makes the answer depend on the object's real class, not
    // on the declared type.
    const CTagged& asBase = t;
    EXPECT_TRUE(asBase.IsA(TacticalScreen::Class));
    EXPECT_TRUE(asBase.IsA(Screen::Class));
    EXPECT_TRUE(asBase.IsA(CTagged::Class));
    // MapScreen is a sibling: sharing the parent Screen is not enough.
    EXPECT_FALSE(asBase.IsA(MapScreen::Class));
    Screen s;
    EXPECT_FALSE(s.IsA(TacticalScreen::Class));
    // A set merges equal tags, so a size of 4 means that no two classes share one.
    std::set<TypeTag> tags{CTagged::Class, Screen::Class, TacticalScreen::Class, MapScreen::Class};
    EXPECT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags.count(nullptr), 0u);
}

TEST(TypeTags, MessageIdsAreUniqueFrom4096) {
    EXPECT_GE(kMsgA, FIRST_MESSAGE_ID);
    EXPECT_GE(kMsgB, FIRST_MESSAGE_ID);
    EXPECT_NE(kMsgA, kMsgB);
    uint32_t later = NewMessageId();
    // Both globals took their ids before this call, so a later id must be larger.
    EXPECT_GT(later, kMsgB);
}

}  // namespace
