// The mission-file rewrite on the demo universe: the definition up to the
// generated part stays byte for byte, the blocks follow from what the
// editor lists, a second save writes the same bytes, and a file that cannot
// be read or written is left as it was.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/editor/mission/missionfile.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/uship.h"

#include "universefixture.h"

using namespace unitest;

namespace {

namespace fs = std::filesystem;

// A mission without fleet entries: its definition ends with "end".
const char* kPlain = R"(MISSION 60
	Name "t"
	deflocation "Earth"
	rules
		Rule Event Go Action "1" end
	end
entities
	SHIP
		Name "Picket"
		Class 1
	END
end
dynamic
	SHIP
		Name "Lurker"
		Class 2
	END
end
end
)";

// Only mission entities, one fleet entry.
const char* kOnlyMission = R"(MISSION 61
	deflocation "Earth"
	fleetentry 1
		Direction 0
		Gate 0 0 9000  0 0 -1
	end
entities
	SHIP
		Name "Picket"
		Class 1
	END
end
end
)";

// The editor's world view brings the dynamic entities too.
class EditorView : public MissionWorldView {
public:
    bool WantsDynamicEntities() override { return true; }
    void AnnounceLocation(UEntity*) override {}
    void HideLocationMarker(UEntity*) override {}
};

class MissionFileTest : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        SetMissionWorldView(&view);
        game = CopyDemo();
        for (auto [name, text] : {std::pair{"m060.mission", kPlain}, std::pair{"m061.mission", kOnlyMission}})
            std::ofstream(game / "universe" / "missions" / name, std::ios::binary) << text;
        ASSERT_TRUE(universe->Load());
    }
    void TearDown() override {
        if (ActMission) ActMission->Deactivate();
        SetMissionWorldView(nullptr);
        ClearMissions();
        UniverseTest::TearDown();
    }
    void Load(const std::string& name, const char*) { path = game / "universe" / "missions" / name; }
    UMission* Active(int id) {
        UMission* m = Missions[id];
        EXPECT_NE(m, nullptr);
        if (m) {
            EXPECT_TRUE(m->Activate(universe->FindByName("Earth")));
        }
        return m;
    }
    // The listed roots as the editor takes them from the scene's objects
    // (the location and its stations): mission entities and universe ships.
    std::vector<UEntity*> Roots() {
        std::vector<UEntity*> scene{universe->FindByName("Earth")}, roots;
        for (UEntity* e = scene[0]->children->first; e; e = e->next)
            if (e->IsKindOf(kUStation)) scene.push_back(e);
        for (UEntity* where : scene)
            for (UEntity* e = where->children ? where->children->first : nullptr; e; e = e->next)
                if (e->fromMission || (e->typeId == kUShip && static_cast<UShip*>(e)->Behaviour == 0))
                    roots.push_back(e);
        return roots;
    }
    std::string Text() const {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    EditorView view;
    fs::path game, path;
};

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST_F(MissionFileTest, WithoutFleetEntriesTheDefinitionStaysUpToItsClosingKeyword) {
    Load("m060.mission", kPlain);
    UMission* m = Active(60);
    ASSERT_NE(m, nullptr);
    const std::string before = Text();
    std::string error;
    ASSERT_TRUE(WriteMissionFile(m, Roots(), &error)) << error;
    const std::string after = Text();
    const size_t kept = before.find("\n\tend\nentities") + 5;  // through the rules' "end"
    EXPECT_EQ(after.substr(0, kept), before.substr(0, kept));
    EXPECT_EQ(after.substr(kept, 2), "\r\n") << "a line feed follows the kept definition";
    EXPECT_EQ(after.find("FLEETENTRY"), std::string::npos);
    // Picket is static, Lurker dynamic; the universe's own ships are
    // positions only.
    const size_t entities = after.find("ENTITIES"), dynamic = after.find("DYNAMIC");
    ASSERT_NE(entities, std::string::npos);
    ASSERT_NE(dynamic, std::string::npos);
    EXPECT_LT(after.find("Picket"), dynamic);
    EXPECT_GT(after.find("Lurker"), dynamic);
    EXPECT_FALSE(fs::exists(path.string() + "__"));
}

TEST_F(MissionFileTest, BlocksFollowWhatTheEditorLists) {
    struct Case {
        const char* file;
        const char* text;
        int id;
        bool withUniverseShip;
        std::vector<std::string> present, absent;
    } cases[] = {
        // All listed objects are the mission's: no POSITIONS block.
        {"m061.mission", kOnlyMission, 61, false, {"FLEETENTRY 1", "ENTITIES", "Picket"}, {"POSITIONS", "DYNAMIC"}},
        // A universe ship is written only as its position line.
        {"m060.mission", kPlain, 60, true, {"POSITIONS", "\tShip \"Gateway\"", "ENTITIES", "DYNAMIC"}, {"FLEETENTRY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Load(c.file, c.text);
        UMission* m = Active(c.id);
        ASSERT_NE(m, nullptr);
        std::vector<UEntity*> roots;
        for (UEntity* e : Roots())
            if (e->fromMission || c.withUniverseShip) roots.push_back(e);
        std::string error;
        ASSERT_TRUE(WriteMissionFile(m, roots, &error)) << error;
        const std::string text = Text();
        for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
        for (const std::string& p : c.absent) EXPECT_EQ(text.find(p), std::string::npos) << p << "\n" << text;
        if (c.withUniverseShip) {
            EXPECT_EQ(Count(text, "Gateway"), 1u) << "no entity block for a universe ship\n" << text;
            EXPECT_LT(text.find("Gateway"), text.find("ENTITIES"));
        }
        // Saving again writes the same bytes.
        ASSERT_TRUE(WriteMissionFile(m, roots, &error)) << error;
        EXPECT_EQ(Text(), text);
        m->Deactivate();
    }
}

TEST_F(MissionFileTest, AnAddedEntityGoesToEntitiesOrDynamicByItsFlag) {
    for (bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic);
        Load("m061.mission", kOnlyMission);
        std::ofstream(path, std::ios::binary) << kOnlyMission;  // as before the last save
        UMission* m = Active(61);
        ASSERT_NE(m, nullptr);
        UEntity* earth = universe->FindByName("Earth");
        auto* added = new UShip;
        added->Init();
        added->SetName("Added One");
        added->SetClass(1);
        added->fromMission = true;
        added->fromDynamic = dynamic;
        added->SetParent(earth, earth->children->count);
        std::string error;
        ASSERT_TRUE(WriteMissionFile(m, Roots(), &error)) << error;
        const std::string text = Text();
        const size_t at = text.find("Added One");
        ASSERT_NE(at, std::string::npos) << text;
        const size_t dyn = text.find("DYNAMIC");
        if (dynamic) {
            ASSERT_NE(dyn, std::string::npos);
            EXPECT_GT(at, dyn);
        } else {
            EXPECT_EQ(dyn, std::string::npos);
            EXPECT_GT(at, text.find("ENTITIES"));
        }
        // Deactivation takes back what the mission brought, the added ship too.
        m->Deactivate();
        EXPECT_EQ(universe->FindByName("Added One"), nullptr);
    }
}

TEST_F(MissionFileTest, AFileThatCannotBeReadOrWrittenStaysAsItWas) {
    Load("m061.mission", kOnlyMission);
    UMission* m = Active(61);
    ASSERT_NE(m, nullptr);
    const std::string before = Text();
    // The temporary file's place is taken by a folder: nothing is written.
    fs::create_directory(path.string() + "__");
    std::string error;
    EXPECT_FALSE(WriteMissionFile(m, Roots(), &error));
    EXPECT_NE(error.find("Cannot write"), std::string::npos) << error;
    EXPECT_EQ(Text(), before);
    fs::remove(path.string() + "__");
    // The file is gone: nothing to keep the definition from.
    fs::remove(path);
    EXPECT_FALSE(WriteMissionFile(m, Roots(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
