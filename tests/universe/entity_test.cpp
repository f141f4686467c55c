// The entity tree: links, walks, the factory with nested blocks and the
// "Parent" keyword, removal during UpdateTree, and the keyword writer read
// back by the reader (map objects included).
#include <cmath>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/expr.h"
#include "script/scripthost.h"
#include "script/values.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universefixture.h"

using namespace unitest;

namespace {

// Parses small entity blocks from memory and checks the tree they form, the values its objects
// hold and the text written from them. ReadEntity hangs each parsed block in the fixture's
// universe, so that lookups by name can reach it, and kTree is the sample several tests share, so
// its names and numbers are tied to their expectations. Input errors end the process with code 3;
// EXPECT_EXIT runs those reads in a child process, which leaves the test's own universe as it was.
// Two tests switch the global EntitySaveMode while writing and set it back to 0 afterwards.
class EntityTree : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        UseFolder(DemoGameDir());
        universe->Init();
    }
    // Reads one entity block from text (the section keyword first).
    UEntity* ReadEntity(const std::string& text) {
        CVReader r(VDisk);
        EXPECT_TRUE(r.OpenMemory("entity.txt", text.data(), text.size()));
        char kw[TOKEN_BUFFER_SIZE];
        // Takes the section keyword off the text, so Entity_Load starts behind it and learns the
        // class from kw.
        r.ReadIdentifier(kw);
        UEntity* e = Entity_Load(&r, kw);
        // A block with a "Parent" line is already linked when it comes back and must stay where it
        // is. Any other goes under the universe with the index its block gave.
        if (e && !e->parent) e->SetParent(universe.get(), e->index);
        return e;
    }
    static std::vector<std::string> Names(const std::vector<UEntity*>& list) {
        std::vector<std::string> out;
        for (UEntity* e : list) out.push_back(e->Name);
        return out;
    }
};

// Seven entities, two levels below the root at the deepest. Strength is in percent and Orientation
// in degrees, both held differently in memory. Pull leaves out DecayRad on purpose, so that the
// default can be checked.
const char* const kTree =
    "ENTITY\n"
    "\tName \"Root\"\n"
    "\tEFFECT\n\t\tName \"Pull\"\n\t\tCategory 2\n\t\tDecayType 1\n\t\tRadius 100\n\t\tStrength 40\n\tEND\n"
    "\tENTITY\n\t\tName \"Inner\"\n\t\tIndex 4\n"
    "\t\tPLACE\n\t\t\tName \"Spot\"\n\t\t\tPosition 10 20 30\n\t\t\tOrientation 10 20 30\n\t\tEND\n"
    "\t\tOBSTACLE\n\t\t\tName \"Rock\"\n\t\t\tRadius 0.25\n\t\t\tRaces 1 2 ;\n\t\t\tTargetTypes 3 ;\n\t\tEND\n"
    "\tEND\n"
    "\tPIPE\n\t\tName \"Tube\"\n\t\tEntry 1 2 3 50\n\t\tExit 4 5 6 7 8\n\t\tChargeTime 2.5\n\tEND\n"
    "\tBGIMAGE\n\t\tName \"Sky\"\n\t\tTexture \"bg\\\\nebula\"\n\t\tBlend 2\n\t\tScale 2 3\n\tEND\n"
    "END\n";

TEST_F(EntityTree, NestedBlocksBuildTheTreeInOrder) {
    UEntity* root = ReadEntity(kTree);
    ASSERT_NE(root, nullptr);
    std::vector<UEntity*> all;
    // The predicate takes everything, so the names show the order of the walk: a parent comes
    // before its children, and children come in file order. Inner stays ahead of Tube and Sky
    // despite its Index 4.
    root->CollectIf([](UEntity*) { return true; }, all, true);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Root", "Pull", "Inner", "Spot", "Rock", "Tube", "Sky"}));
    // Only direct children count: Pull, Inner, Tube and Sky. Spot and Rock belong to Inner.
    EXPECT_EQ(root->children->count, 4);
    // Written in lower case on purpose: the lookup ignores case and still finds "Inner".
    UEntity* inner = universe->FindByName("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->index, 4);
    EXPECT_EQ(inner->parent, root);
    EXPECT_EQ(universe->FindByName(""), nullptr);

    std::vector<UEntity*> list;
    root->CollectByType(kUPlace, list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Spot"}));
    list.clear();
    root->CollectByKind(kUEntity, list);
    // Matching by kind has to take in derived classes, since only Root and Inner are plain
    // entities. Six is the number of Root's descendants.
    EXPECT_EQ(list.size(), 6u);
    UEntity* rock = universe->FindByName("Rock");
    // Root is a plain entity too, so this shows that the search upwards stops at the nearest
    // match.
    EXPECT_EQ(rock->FindAncestorByType(kUEntity), inner);
    EXPECT_EQ(rock->FindAncestorByType(kUUniverse), universe.get());
    // Pull is an effect, but it sits beside Inner and not above Rock, so it is no ancestor and the
    // search ends in null.
    EXPECT_EQ(rock->FindAncestorByKind(kUEffect), nullptr);
    EXPECT_TRUE(universe->ValidateTree());
}

TEST_F(EntityTree, ParentKeywordAndIndexOrder) {
    ReadEntity("ENTITY\n\tName \"Home\"\nEND\n");
    // Home can be found by name here because the read before hung it in the universe. A and B hold
    // the same keywords in opposite order, and only A keeps its index.
    UEntity* a = ReadEntity("ENTITY\n\tName \"A\"\n\tParent \"Home\"\n\tIndex 3\nEND\n");
    UEntity* b = ReadEntity("ENTITY\n\tName \"B\"\n\tIndex 3\n\tParent \"Home\"\nEND\n");
    EXPECT_EQ(a->parent, universe->FindByName("Home"));
    EXPECT_EQ(a->index, 3);
    EXPECT_EQ(b->index, 0) << "Parent after Index resets the index";
    EXPECT_EXIT(ReadEntity("ENTITY\n\tParent \"Nowhere\"\nEND\n"), ::testing::ExitedWithCode(3),
                "Line: 2.*Description: Object not found");
    EXPECT_EXIT(ReadEntity("ENTITY\n\tWIDGET\n\tEND\nEND\n"), ::testing::ExitedWithCode(3),
                "Line: 2.*Description: Invalid keyword");
    EXPECT_EXIT(ReadEntity("ENTITY\n\tTechCat 200 5\nEND\n"), ::testing::ExitedWithCode(3), "Invalid tech category");
    EXPECT_EXIT(ReadEntity("ENTITY\n\tSecret 7\nEND\n"), ::testing::ExitedWithCode(3), "Invalid theory ID");
}

TEST_F(EntityTree, UpdateTreeDeletesMarkedBranches) {
    UEntity* root = ReadEntity(kTree);
    UEntity* inner = universe->FindByName("Inner");
    // Setting the flag removes nothing yet; UpdateTree does the deleting. Spot and Rock go along
    // with Inner although they are not marked, and the pointer to Inner must not be used after the
    // update.
    inner->removeFlag = true;
    universe->FindByName("Sky")->removeFlag = true;
    universe->UpdateTree();
    std::vector<UEntity*> all;
    root->CollectIf([](UEntity*) { return true; }, all, true);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Root", "Pull", "Tube"}));
    EXPECT_EQ(root->children->count, 2);
    // Sky was the last child, so removing it must move the end of the list back to Tube and clear
    // Tube's next link.
    EXPECT_EQ(root->children->last->Name, "Tube");
    EXPECT_EQ(root->children->last->next, nullptr);
}

TEST_F(EntityTree, MapObjectValuesAndScriptProperties) {
    ReadEntity(kTree);
    universe->PrepareTree();
    // These casts are unchecked and rely on kTree giving the names to an EFFECT, an OBSTACLE and a
    // PLACE block.
    auto* pull = static_cast<UEffect*>(universe->FindByName("Pull"));
    auto* rock = static_cast<UObstacle*>(universe->FindByName("Rock"));
    auto* spot = static_cast<UPlace*>(universe->FindByName("Spot"));
    EXPECT_FLOAT_EQ(pull->DecayRad, 150) << "DecayType 1 without DecayRad gets 1.5 x radius";
    // The block's 40 percent is held as the fraction 0.4.
    EXPECT_FLOAT_EQ(pull->Strength, 0.4f);
    EXPECT_FLOAT_EQ(pull->StrengthAt(0), 150);
    // StrengthAt takes a level and returns a radius. Level 0.2 is half of the strength 0.4, so the
    // result lies halfway between 150 and 100, at 125.
    EXPECT_FLOAT_EQ(pull->StrengthAt(0.2f), 150 + (100 - 150) * 0.2f / 0.4f);
    // Level 1 is above the strength 0.4, so no distance reaches it.
    EXPECT_FLOAT_EQ(pull->StrengthAt(1), 0);
    float v = 0;
    pull->SetVar("strength", 50);
    EXPECT_TRUE(pull->GetVar("strength", v));
    EXPECT_FLOAT_EQ(v, 50);
    EXPECT_FALSE(pull->GetVar("hp", v)) << "unknown names are not passed on";
    // A radius a script sets to 0 or below (or to no number) becomes 0.001,
    // for an obstacle and an effect alike; any other value stands.
    const struct {
        // The not-a-number case needs its own row because such a value fails every ordered
        // comparison, so a plain test for "0 or below" would let it through.
        float set, radius;
    } radii[] = {{0, 0.001f}, {-40, 0.001f}, {std::nanf(""), 0.001f}, {0.25f, 0.25f}, {700, 700}};
    for (const auto& c : radii) {
        SCOPED_TRACE(c.set);
        rock->SetVar("radius", c.set);
        EXPECT_FLOAT_EQ(rock->Radius, c.radius) << "obstacle";
        pull->SetVar("radius", c.set);
        EXPECT_FLOAT_EQ(pull->Radius, c.radius) << "effect";
        EXPECT_TRUE(pull->GetVar("radius", v));
        EXPECT_FLOAT_EQ(v, c.radius);
    }
    // The list "1 2 ;" sets the flags at those race indices and leaves the others alone, here
    // checked for 0.
    EXPECT_TRUE(rock->Races[1] && rock->Races[2] && !rock->Races[0]);
    const float deg = 3.1415927f / 180;
    // The file gives heading 10, pitch 20 and a third angle of 30 degrees. Memory holds radians
    // with pitch first, then the heading and the third angle with their signs turned.
    EXPECT_NEAR(spot->Orientation[0], 20 * deg, 1e-6);
    EXPECT_NEAR(spot->Orientation[1], -10 * deg, 1e-6);
    EXPECT_NEAR(spot->Orientation[2], -30 * deg, 1e-6);
    EXPECT_EQ(spot->GetPosition().y, 20);
    // GetVar returns false here and still delivers a value, so a false result does not mean that v
    // was left untouched.
    EXPECT_FALSE(universe->FindByName("Root")->GetVar("utype", v));
    EXPECT_EQ(v, 1.0f);
    EXPECT_FALSE(spot->GetVar("parent", v)) << "a place passes no other name on";
    EXPECT_FALSE(universe->FindByName("Inner")->GetVar("parent", v));
    // An object's ID travels in the bit pattern of the float and is not converted to a number, so
    // the bits are compared and not the float values.
    EXPECT_EQ(FloatToBits(v), universe->FindByName("Root")->GetID());
}

// How far out an area keeps a level: the radius at which its level falls
// to it, by decay type, with the edges of both decays (the unit AI steers
// by it).
TEST(EffectArea, TheReachOfALevelFollowsTheDecay) {
    // Every case uses radius 200, decay radius 300 and strength 0.4. Type 1 at level 0.1 gives 300
    // - 100 * 0.1 / 0.4 = 275. Type 2 gives 200 * sqrt(0.4 / level), so 400 at level 0.1; level 0
    // would divide by zero and has the fixed reach of 600.
    struct Case {
        int decay;
        float level, reach;
    } cases[] = {
        // type 1: the decay radius at level 0, falling linearly towards the
        // radius and gone from full strength on.
        {1, -0.1f, 300}, {1, 0, 300}, {1, 0.1f, 275}, {1, 0.3f, 225}, {1, 0.4f, 0}, {1, 0.5f, 0},
        // type 2: three radii at level 0, then the inverse square of the
        // distance.
        {2, 0, 600}, {2, 0.1f, 200 * std::sqrt(4.0f)}, {2, 0.25f, 200 * std::sqrt(1.6f)}, {2, 0.4f, 0},
        // no decay, or one not known: no reach.
        {0, 0.1f, -1}, {3, 0.1f, -1},
    };
    for (const Case& c : cases) {
        // The effect stands alone without universe or demo data, and a new one for each case keeps
        // values from carrying over.
        UEffect area;
        area.Init();
        area.Radius = 200;
        area.DecayRad = 300;
        // Set directly in memory, so this is the fraction and not the percentage a file would
        // hold.
        area.Strength = 0.4f;
        area.DecayType = c.decay;
        EXPECT_FLOAT_EQ(area.StrengthAt(c.level), c.reach) << "decay " << c.decay << " level " << c.level;
    }
}

// A place's "position" and "orientation" are new vector and rotation
// objects holding its values; asked of a deleted place the member access
// reports "Not an object" and gives 0.
TEST_F(EntityTree, APlaceGivesItsPositionAndOrientationAsNewObjects) {
    // Collects the text of each script error and answers Ignore, so evaluation goes on and the
    // test can look at both the result and the message.
    struct Boxes : ScriptHost {
        std::vector<std::string> texts;
        bool NoBoxes() override { return false; }
        ScriptBoxAnswer ScriptErrorBox(const char*, const char* text) override {
            texts.push_back(text);
            return ScriptBoxAnswer::Ignore;
        }
    } boxes;
    SetScriptHost(&boxes);
    ReadEntity(kTree);
    universe->PrepareTree();
    auto* spot = static_cast<UPlace*>(universe->FindByName("Spot"));
    // The variable holds the place's ID and not a pointer, which is why it can still be evaluated
    // after the place is deleted.
    global->SetVar("spot", Vars::IdOrZero(spot));
    // Parses and evaluates one expression in the global scope, then frees the tree, which belongs
    // to the caller. A failed parse gives -1, so it cannot be mistaken for the 0 of a failed
    // member access.
    auto eval = [&](const char* text) {
        ExpElement* tree = nullptr;
        EXPECT_TRUE(ExprParse(text, tree, nullptr, nullptr, 1)) << text;
        const float v = tree ? tree->Evaluate(global, false) : -1.0f;
        if (tree) tree->Destroy();
        return v;
    };
    const float p1 = eval("spot:position"), p2 = eval("spot:position");
    // The cast gives null when the ID leads to no object or to one of another class, and the
    // assertion catches both.
    auto* v = dynamic_cast<VVector*>(Vars::FromID(p1));
    ASSERT_NE(v, nullptr);
    EXPECT_NE(p1, p2) << "a new object each time";
    EXPECT_EQ(v->x, 10);
    EXPECT_EQ(v->y, 20);
    EXPECT_EQ(v->z, 30);
    auto* r = dynamic_cast<VRotation*>(Vars::FromID(eval("spot:orientation")));
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->alpha, spot->Orientation[0]);
    EXPECT_FLOAT_EQ(r->beta, spot->Orientation[1]);
    EXPECT_FLOAT_EQ(r->gamma, spot->Orientation[2]);
    // Heading and Pitch turn the stored radians back into the degrees of the file: beta is -10
    // degrees and gives heading 10, alpha gives pitch 20.
    EXPECT_NEAR(r->Heading(), 10, 1e-4f);
    EXPECT_NEAR(r->Pitch(), 20, 1e-4f);
    // No error so far, so the single text expected below must come from the deleted place.
    EXPECT_TRUE(boxes.texts.empty());
    delete spot;
    EXPECT_EQ(eval("spot:position"), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("Not an object"), std::string::npos) << boxes.texts[0];
    // The host is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetScriptHost(nullptr);
}

TEST_F(EntityTree, WrittenFileReadsBackToTheSameText) {
    UEntity* root = ReadEntity(kTree);
    universe->PrepareTree();
    EntitySaveMode = 1;  // no variable blocks: object ids differ between the two trees
    std::string first = (tmp.Path() / "first.entity").string();
    ASSERT_TRUE(root->SaveEntityFile(first.c_str()));
    std::string text = quarn::test::TempDir::Read(first);
    // The root's children stand at the start of the line, since the root's own keyword is not
    // written.
    EXPECT_NE(text.find("\r\nEFFECT\r\n"), std::string::npos);
    EXPECT_NE(text.find("Strength 40"), std::string::npos);
    EXPECT_NE(text.find("Radius 0.25"), std::string::npos) << "small radii keep their value";
    // The writer has to undo the change of order, sign and unit made on reading.
    EXPECT_NE(text.find("Orientation 10 20 30"), std::string::npos);
    EXPECT_NE(text.find("Races 1 2 ;"), std::string::npos);
    EXPECT_NE(text.find("Exit 4 5 6  7 8"), std::string::npos);

    // Read through the disk by file name: the extension is the keyword.
    disk->SetFolder(tmp.Path().string().c_str());
    CVDisk::ForgetListings();
    // The loaded entity comes back without a parent, so the test links it itself. From then on the
    // universe holds two entities of each name, and the test works through the pointer and not by
    // lookup.
    UEntity* again = LoadEntityFile("first.entity");
    ASSERT_NE(again, nullptr);
    again->SetParent(universe.get(), 0);
    again->PrepareTree();
    std::string second = (tmp.Path() / "second.entity").string();
    ASSERT_TRUE(again->SaveEntityFile(second.c_str()));
    EntitySaveMode = 0;
    // Comparing the whole text shows that a second round trip loses nothing, neither by rounding
    // of angles and percentages nor by a change in order.
    EXPECT_EQ(quarn::test::TempDir::Read(second), text);
    // A missing file gives null and does not end the program.
    EXPECT_EQ(LoadEntityFile("missing.entity"), nullptr);
}

TEST_F(EntityTree, EffectWithoutDecayWritesNoCenterOrRadius) {
    // The block does give a center, so its absence from the written text is due to DecayType 0 and
    // not to missing input.
    UEntity* e = ReadEntity("EFFECT\n\tCategory 3\n\tCenter 1 2 3\nEND\n");
    EntitySaveMode = 1;
    std::string path = (tmp.Path() / "e.effect").string();
    ASSERT_TRUE(e->SaveEntityFile(path.c_str()));
    EntitySaveMode = 0;
    std::string text = quarn::test::TempDir::Read(path);
    EXPECT_EQ(text.find("Center"), std::string::npos);
    EXPECT_EQ(text.find("Radius"), std::string::npos);
    EXPECT_NE(text.find("DecayType 0"), std::string::npos);
    // Reading a file refuses a radius this small, whereas a script that sets 0 or less gets 0.001
    // instead.
    EXPECT_EXIT(ReadEntity("EFFECT\n\tRadius 0.0001\nEND\n"), ::testing::ExitedWithCode(3),
                "Radius cannot be near zero");
}

TEST_F(EntityTree, LocationShadowSourcesReadNormalisedWriteBackAndAreAtMostFour) {
    auto* l = dynamic_cast<ULocation*>(
        ReadEntity("LOCATION\n\tShadowSource 0.5 0 0 2\n\tShadowSource 0.25 3 0 4\n\tShadowSource 1 0 0 0\nEND\n"));
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->ShadowSources.size(), 3u);
    EXPECT_FLOAT_EQ(l->ShadowSources[0].Strength, 0.5f);
    EXPECT_FLOAT_EQ(l->ShadowSources[0].Direction.z, 1.0f);
    // The direction 3 0 4 has length 5, so it becomes 0.6 0 0.8.
    EXPECT_FLOAT_EQ(l->ShadowSources[1].Direction.x, 0.6f);
    EXPECT_FLOAT_EQ(l->ShadowSources[1].Direction.z, 0.8f);
    // A zero vector has no length to divide by and must stay zero.
    EXPECT_FLOAT_EQ(VectorLength(l->ShadowSources[2].Direction), 0.0f) << "no direction: the shadow on the ship";
    const std::string path = (tmp.Path() / "l.location").string();
    ASSERT_TRUE(l->SaveEntityFile(path.c_str()));
    const std::string text = quarn::test::TempDir::Read(path);
    // An entity file holds the location's own lines unindented, without its
    // keyword (the extension names it).
    EXPECT_NE(text.find("\r\nShadowSource 0.5 0 0 1\r\nShadowSource 0.25 0.6 0 0.8\r\nShadowSource 1 0 0 0\r\n"),
              std::string::npos)
        << text;
    std::string five = "LOCATION\n";
    for (int i = 0; i < 5; ++i) five += "\tShadowSource 1 0 0 1\n";
    EXPECT_EXIT(ReadEntity(five + "END\n"), ::testing::ExitedWithCode(3), "Line: 6.*Too many shadow sources");
}

TEST_F(EntityTree, AParentInsideTheEntityItselfIsAnInputError) {
    // Star systems join the universe as soon as they are made, so a name
    // read inside one can already find the system itself.
    RegisterCampaignEntityClasses();
    // The first block names itself as parent, the second its own child; either link would close
    // the tree into a loop. The line is that of the Parent keyword.
    struct Case {
        const char* text;
        int line;
    } cases[] = {
        {"SYSTEM\n\tName \"Loop\"\n\tParent \"Loop\"\nEND\n", 3},
        {"SYSTEM\n\tName \"Outer\"\n\tENTITY\n\t\tName \"Inner\"\n\tEND\n\tParent \"Inner\"\nEND\n", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(ReadEntity(c.text), ::testing::ExitedWithCode(3),
                    "File: entity.txt\nLine: " + std::to_string(c.line) + ".*Description: Invalid parent");
    }
}

TEST_F(EntityTree, RelationsWriterListsDefinedPairs) {
    // Three defined races make three pairs. Each pair is written once with the lower ID first, and
    // the two pairs not set here show the relation 3.
    universe->Races[0].Defined = universe->Races[3].Defined = universe->Races[7].Defined = true;
    universe->Relations[0][3] = universe->Relations[3][0] = 1;
    std::string path = (tmp.Path() / "rel.txt").string();
    CVFile f;
    ASSERT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
    ASSERT_TRUE(universe->WriteRelations(&f));
    // The file is closed before it is read back, so that everything written has reached the disk.
    ASSERT_TRUE(f.Close());
    std::string text = quarn::test::TempDir::Read(path);
    std::string expected = "\nRELATIONS\n\tRel 0 3 1\n\tRel 0 7 3\n\tRel 3 7 3\nEND\n";
    std::string crlf;
    // Builds the same text with CR LF line ends, as either form is accepted.
    for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(text == expected || text == crlf) << text;
}

}  // namespace
