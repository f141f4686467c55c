// Locations, stations, fleets, hubs and gates of the demo universe: markers
// on the system view follow the tree, stations are coloured by relation,
// station ships get random device knowledge, fleets travel between
// locations, default orbits and rotation, and systems and hubs written by
// the editor read back to the same entities and the same bytes.
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "platform/random.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/usystem.h"

#include "universefixture.h"

using namespace unitest;

namespace {

// Opened in binary mode so that the "\r\n" line ends arrive unchanged for the byte comparisons. A
// file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class Locations : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        UseFolder(DemoGameDir());
        ASSERT_TRUE(universe->Load());
    }
    // The current system view is global state, so it is reset before the universe is taken down
    // and no later test starts with it.
    void TearDown() override {
        SetSystemView(nullptr);
        UniverseTest::TearDown();
    }
    template <class T>
    T* Find(const char* name) {
        // The cast is not checked: T must be the entity's real class or a base of it. An unknown
        // name comes back as null, so tests assert the result where the name might be wrong.
        return static_cast<T*>(universe->FindByName(name));
    }
    // Reads an entity file written by the editor, as the start-up load does.
    UEntity* Reread(const std::string& bytes, const char* keyword) {
        // The flag is raised only around the load and lowered straight after it, before the result
        // is looked at. Left on, the following loads of the test would also count as system files.
        CVReader r(VDisk);
        EXPECT_TRUE(r.OpenMemory("reread", bytes.data(), bytes.size()));
        universe->ReadingSystemFiles = true;
        UEntity* e = Entity_Load(&r, keyword);
        universe->ReadingSystemFiles = false;
        return e;
    }
};

// Every location below two roots, pair by pair in pre-order: same class,
// name and the values the editor's file keeps.
void ExpectSameLocations(UEntity* a, UEntity* b) {
    std::vector<UEntity*> la, lb;
    a->CollectIf([](UEntity*) { return true; }, la, false);
    b->CollectIf([](UEntity*) { return true; }, lb, false);
    // Without equal sizes the pairing by index would run past the shorter list. The ASSERT leaves
    // only this helper, the calling test goes on.
    ASSERT_EQ(la.size(), lb.size());
    for (size_t i = 0; i < la.size(); ++i) {
        SCOPED_TRACE(la[i]->Name);
        EXPECT_EQ(la[i]->typeId, lb[i]->typeId);
        EXPECT_EQ(la[i]->Name, lb[i]->Name);
        // Entities that are no locations have none of the fields below, so for them class and name
        // are the whole comparison.
        if (!la[i]->IsKindOf(kULocation)) continue;
        auto* x = static_cast<ULocation*>(la[i]);
        auto* y = static_cast<ULocation*>(lb[i]);
        EXPECT_EQ(x->GetRace(), y->GetRace());
        EXPECT_FLOAT_EQ(x->Radius, y->Radius);
        EXPECT_FLOAT_EQ(x->Orbit.SemiMajorAxis, y->Orbit.SemiMajorAxis);
        EXPECT_FLOAT_EQ(x->Orbit.Eccentricity, y->Orbit.Eccentricity);
        // Derived values are written with six digits.
        EXPECT_NEAR(x->Orbit.Period, y->Orbit.Period, 1e-5f * x->Orbit.Period);
        EXPECT_FLOAT_EQ(x->FogDensity, y->FogDensity);
        if (x->typeId != kUCelestial) continue;
        auto* c = static_cast<UCelestial*>(x);
        auto* d = static_cast<UCelestial*>(y);
        EXPECT_EQ(c->Type, d->Type);
        // The tolerance is a share of the value itself, for a mass of 1000 it is 0.01. With a
        // value of 0 it becomes 0 as well, so a body without mass must read back as exactly 0.
        EXPECT_NEAR(c->Mass, d->Mass, 1e-5f * c->Mass);
        EXPECT_NEAR(c->Gravity, d->Gravity, 1e-5f * c->Gravity);
        EXPECT_STREQ(c->Mesh, d->Mesh);
        EXPECT_STREQ(c->Ring, d->Ring);
        EXPECT_FLOAT_EQ(c->RingColor[3], d->RingColor[3]);
        EXPECT_FLOAT_EQ(c->AtmosColor[1], d->AtmosColor[1]);
        EXPECT_NEAR(c->RotationPeriod, d->RotationPeriod, 1e-5f * c->RotationPeriod);
        EXPECT_EQ(c->PeriodMultiplier, d->PeriodMultiplier);
        EXPECT_NEAR(c->Obliquity, d->Obliquity, 1e-6f);
        EXPECT_NEAR(c->RotationEpoch, d->RotationEpoch, 1e-9);
        EXPECT_EQ(c->SurfaceColony, d->SurfaceColony);
        EXPECT_EQ(c->NoNightSide, d->NoNightSide);
    }
}

TEST_F(Locations, SystemAndHubWrittenByTheEditorReadBackAndWriteTheSameBytes) {
    auto* sol = Find<USystem>("Sol");
    auto* hub = Find<UQuarn>("Deep Quarn");
    ASSERT_NE(sol, nullptr);
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(hub->Gates.size(), 2u);
    // A gate stands in two relations: its parent in the tree is the place it orbits, here Earth,
    // while the hub lists it in Gates. The test relies on both being independent.
    auto* solGate = hub->Gates[0];
    EXPECT_EQ(solGate->parent, Find<UEntity>("Earth"));
    EXPECT_EQ(solGate->System, sol);
    EXPECT_EQ(hub->Gates[1]->System, Find<UEntity>("Varkesh"));
    EXPECT_FLOAT_EQ(hub->Gravity, 0.8f);
    EXPECT_FLOAT_EQ(hub->Damaging, 0.05f) << "Damaging after Gravity keeps its own value";
    // The system keeps its file name in a fixed char array, the hub in a std::string, hence the
    // two ways of setting it. Both are turned to the temporary folder so that the demo's own files
    // are not overwritten.
    std::snprintf(sol->FileName, sizeof sol->FileName, "%s", (tmp.Path() / "sol1.system").string().c_str());
    hub->FileName = (tmp.Path() / "hub1.quarn").string();
    // Saving a system also saves hubs, but only those marked as modified. Without this flag
    // hub1.quarn would not be written.
    hub->modified = true;
    ASSERT_TRUE(sol->SaveFile());
    EXPECT_FALSE(hub->modified);
    std::string system1 = ReadFile(tmp.Path() / "sol1.system");
    std::string hub1 = ReadFile(tmp.Path() / "hub1.quarn");
    EXPECT_NE(system1.find("\tShadowSource 0.4 0 0 1\r\n"), std::string::npos) << "Ceres keeps its shadow source";
    EXPECT_EQ(system1.find("Sol Gate"), std::string::npos) << "gates are written by their hub only";
    // A gate's parent is written as a name, because the hub's file is separate from the tree the
    // parent lives in.
    EXPECT_NE(hub1.find("\tParent \"Earth\"\r\n"), std::string::npos) << hub1;
    // Percent values go out multiplied by 100: 0.8 as 80 and 0.05 as 5. Gravity has to stand
    // before Damaging, since reading Gravity sets the damaging value too and would overwrite one
    // that was read earlier.
    EXPECT_NE(hub1.find("Gravity 80\r\nDamaging 5\r\n"), std::string::npos) << hub1;
    EXPECT_NE(hub1.find("PosInScene -1500 200 900.5\r\n"), std::string::npos) << "positions keep their fractions";
    EXPECT_NE(hub1.find("LockableBy 1 0\r\n\tUnlockableBy 0 0\r\n\tLockTick 3\r\n"), std::string::npos) << hub1;

    // The system reads back to the same bodies and writes the same bytes.
    UEntity* sol2 = Reread(system1, "system");
    ASSERT_NE(sol2, nullptr);
    ASSERT_TRUE(sol2->PrepareTree());
    {
        // The player's fleet (not from the file) is not written; the rest is.
        std::vector<UEntity*> fleets;
        // The fleets are gathered in a list first, because SetParent changes the child lists that
        // a direct walk would be using.
        sol->CollectByType(kUFleet, fleets);
        for (UEntity* f : fleets)
            if (!f->fromSystem) f->SetParent(universe.get(), 0);
        // The system's file holds no gates, so sol2 has none and the lists would differ in length.
        // The gate is moved out for the comparison and put back under Earth afterwards, since the
        // hub's check below compares parents.
        solGate->SetParent(hub, 0);
        ExpectSameLocations(sol, sol2);
        solGate->SetParent(Find<UEntity>("Earth"), 0);
    }
    std::snprintf(static_cast<USystem*>(sol2)->FileName, sizeof USystem::FileName, "%s",
                  (tmp.Path() / "sol2.system").string().c_str());
    ASSERT_TRUE(static_cast<USystem*>(sol2)->SaveFile());
    // Comparing bytes after a second write catches what the tolerances above let through: a value
    // that drifts a little with each reading and writing.
    EXPECT_EQ(system1, ReadFile(tmp.Path() / "sol2.system"));

    // The hub reads back with its gates placed by their parents' names.
    UEntity* hub2e = Reread(hub1, "quarn");
    ASSERT_NE(hub2e, nullptr);
    auto* hub2 = static_cast<UQuarn*>(hub2e);
    ASSERT_EQ(hub2->Gates.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        UQuarnGate* a = hub->Gates[i];
        UQuarnGate* b = hub2->Gates[i];
        SCOPED_TRACE(a->Name);
        EXPECT_EQ(b->Name, a->Name);
        EXPECT_EQ(b->Quarn, hub2);
        // Both hubs' gates have the very same parent object, since the name in the file is looked
        // up in the one live universe. The new gate belongs to hub2 but hangs beside the original
        // in the tree.
        EXPECT_EQ(b->parent, a->parent);
        EXPECT_EQ(b->System, a->System);
        // Scene positions must come back bit for bit, so they are compared with EXPECT_EQ. Radius
        // and orbit below are allowed the few last digits that EXPECT_FLOAT_EQ forgives.
        EXPECT_EQ(b->PosInScene.x, a->PosInScene.x);
        EXPECT_EQ(b->PosInScene.z, a->PosInScene.z);
        EXPECT_EQ(b->PosInQuarn.y, a->PosInQuarn.y);
        EXPECT_EQ(b->LeadsToQuarn, a->LeadsToQuarn);
        EXPECT_EQ(b->Locked, a->Locked);
        EXPECT_EQ(b->LockableBy[0], a->LockableBy[0]);
        EXPECT_EQ(b->UnlockableBy[0], a->UnlockableBy[0]);
        EXPECT_EQ(b->LockTick, a->LockTick);
        EXPECT_FLOAT_EQ(b->Radius, a->Radius);
        EXPECT_FLOAT_EQ(b->Orbit.SemiMajorAxis, a->Orbit.SemiMajorAxis);
    }
    EXPECT_FLOAT_EQ(hub2->Gravity, hub->Gravity);
    EXPECT_FLOAT_EQ(hub2->Damaging, hub->Damaging);
    EXPECT_FLOAT_EQ(hub2->Color[1], hub->Color[1]);
    EXPECT_EQ(hub2->NumStars, hub->NumStars);
    hub2->FileName = (tmp.Path() / "hub2.quarn").string();
    hub2->modified = true;
    hub->FileName = (tmp.Path() / "none" / "hub.quarn").string();  // unchanged: not written
    // One save shows two things. The call on sol also writes hub2, which is modified, and it
    // succeeds although hub now points into a folder that does not exist, which proves that the
    // unchanged hub was not touched.
    ASSERT_TRUE(sol->SaveFile());
    EXPECT_EQ(hub1, ReadFile(tmp.Path() / "hub2.quarn"));
    // The list is copied because it goes away with hub2, while the gates themselves stay alive and
    // have to be deleted one by one.
    std::vector<UQuarnGate*> gates2 = hub2->Gates;
    delete hub2;
    for (UQuarnGate* g : gates2) {
        EXPECT_EQ(g->Quarn, nullptr) << "a gate outlives its hub's object without pointing at it";
        delete g;
    }
    EXPECT_EQ(hub->Gates.size(), 2u);
}

TEST_F(Locations, FailedWritesAreReportedAndKeepTheModifiedFlag) {
    auto* sol = Find<USystem>("Sol");
    auto* hub = Find<UQuarn>("Deep Quarn");
    std::filesystem::path missing = tmp.Path() / "missing";
    // The three cases are: all goes well, the system cannot be written, and the system is written
    // but its hub is not. In the last two SaveFile must return false, so a failed hub is not
    // hidden by a good system file.
    struct Case {
        std::filesystem::path system, hub;
        bool hubModified, ok;
    } cases[] = {
        {tmp.Path() / "a.system", tmp.Path() / "a.quarn", true, true},
        {missing / "b.system", tmp.Path() / "b.quarn", false, false},
        {tmp.Path() / "c.system", missing / "c.quarn", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system.string() + " " + c.hub.string());
        std::snprintf(sol->FileName, sizeof sol->FileName, "%s", c.system.string().c_str());
        hub->FileName = c.hub.string();
        // Only the gate is marked here, not the hub. A changed gate must be enough to have its
        // hub's file written.
        hub->Gates[0]->modified = c.hubModified;
        hub->modified = false;
        EXPECT_EQ(sol->SaveFile(), c.ok);
        EXPECT_FALSE(hub->modified);
        // The hub's file may exist only if something had changed and its folder exists. Case two,
        // with no change, checks that no file appears without need.
        EXPECT_EQ(std::filesystem::exists(c.hub), c.hubModified && c.hub.parent_path() != missing);
        // The save mode is global, so it has to be back at 0 after a failed save as well, or the
        // next write would run in the wrong mode.
        EXPECT_EQ(EntitySaveMode, 0);
    }
    // A full disk: the file opens, its writes fail.
    if (std::filesystem::exists("/dev/full")) {
        // Linux's /dev/full can be opened but refuses each write with "no space left". This
        // reaches errors that show up only on writing or closing, which a missing folder cannot
        // produce.
        std::snprintf(sol->FileName, sizeof sol->FileName, "%s", "/dev/full");
        hub->Gates[0]->modified = false;
        EXPECT_FALSE(sol->SaveFile());
    }
    // Now the hub itself carries the flag and its folder is missing. The flag must survive the
    // failed save, because it is all that makes a later save try again.
    hub->modified = true;
    hub->Gates[0]->modified = false;
    hub->FileName = (missing / "d.quarn").string();
    std::snprintf(sol->FileName, sizeof sol->FileName, "%s", (tmp.Path() / "d.system").string().c_str());
    EXPECT_FALSE(sol->SaveFile());
    EXPECT_TRUE(hub->modified) << "a hub that could not be written is tried again next time";
    EXPECT_NE(LogText().find("writing hub file \"" + hub->FileName + "\" failed"), std::string::npos);
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_NE(LogText().find("writing star system file \"/dev/full\" failed"), std::string::npos);
    }

    // The star-map editor's save goes through the registered system writer.
    hub->modified = false;
    sol->modified = true;
    std::snprintf(sol->FileName, sizeof sol->FileName, "%s", (tmp.Path() / "e.system").string().c_str());
    EXPECT_TRUE(universe->SaveModifiedSystems());
    EXPECT_TRUE(std::filesystem::exists(tmp.Path() / "e.system"));
    std::snprintf(sol->FileName, sizeof sol->FileName, "%s", (missing / "f.system").string().c_str());
    EXPECT_FALSE(universe->SaveModifiedSystems());
}

TEST_F(Locations, SmallRadiiAndPositionsReadBackExactly) {
    auto* mars = Find<UCelestial>("Mars");
    auto* loc = new ULocation;
    loc->Init();
    loc->SetName("Speck");
    loc->Radius = 0.3f;
    // This is about 3.3e-9 in astronomical units. Output with a fixed six decimals would turn it
    // into 0, so the writer has to keep significant digits instead.
    loc->Orbit.SemiMajorAxis = 0.5f / KM_PER_AU;  // half a kilometre
    loc->SetParent(mars, 0);
    auto* gate = new UQuarnGate;
    gate->Init();
    gate->SetName("Tiny Gate");
    gate->PosInScene = {1500.25f, -0.3f, 0.001f};
    // The values mix a negative fraction, a number usually printed with an exponent and a whole
    // number, so that each form the writer can produce goes through the reader.
    gate->PosInQuarn = {-0.75f, 2e-5f, 7};
    gate->LockableBy[0] = 3;
    gate->LockableBy[1] = -2;
    gate->LockTick = -1;
    gate->SetParent(mars, 0);
    EXPECT_FLOAT_EQ(gate->Radius, 4E-7f);
    for (ULocation* l : {static_cast<ULocation*>(loc), static_cast<ULocation*>(gate)}) {
        SCOPED_TRACE(l->Name);
        CVFile f;
        std::string path = (tmp.Path() / "loc.txt").string();
        ASSERT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        EntitySaveMode = 1;  // the copy takes an object id of its own
        bool written = l->Write(&f, "\t");
        // Reset before the result is asserted: a failing ASSERT leaves the test at once and would
        // otherwise leave the global mode at 1.
        EntitySaveMode = 0;
        ASSERT_TRUE(written);
        // The file is read again right away, so it must be closed first for all its bytes to be
        // there.
        ASSERT_TRUE(f.Close());
        // Write gives only the body of the entity. The reader goes on until the closing word, so
        // END is added by hand.
        std::string text = ReadFile(path) + "END\n";
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("loc.txt", text.data(), text.size()));
        // ReadEntityBody fills an object that already exists, so the class has to be chosen here.
        // A plain ULocation would not do for the gate's own keywords.
        ULocation* back = l->typeId == kUQuarnGate ? new UQuarnGate : new ULocation;
        ASSERT_EQ(ReadEntityBody(back, &r), back);
        // Exact comparison on purpose: the digits written must be enough to give back the same
        // float.
        EXPECT_EQ(back->Radius, l->Radius) << text;
        EXPECT_EQ(back->Orbit.SemiMajorAxis, l->Orbit.SemiMajorAxis) << text;
        if (l == gate) {
            auto* g = static_cast<UQuarnGate*>(back);
            EXPECT_EQ(g->PosInScene.x, gate->PosInScene.x);
            EXPECT_EQ(g->PosInScene.y, gate->PosInScene.y);
            EXPECT_EQ(g->PosInScene.z, gate->PosInScene.z);
            EXPECT_EQ(g->PosInQuarn.x, gate->PosInQuarn.x);
            EXPECT_EQ(g->PosInQuarn.y, gate->PosInQuarn.y);
            EXPECT_EQ(g->LockableBy[1], -2);
            EXPECT_EQ(g->LockTick, -1);
        }
        delete back;
    }
}

// A view that refuses every marker.
class RefusingView : public USystemView {
public:
    // With this answer the first location that wants a marker runs into the fatal check tested at
    // the end of the marker test.
    bool Location_Add(ULocation*) override { return false; }
};

TEST_F(Locations, MarkersFollowTheLocationsThroughTheTree) {
    USystemView view;
    SetSystemView(&view);
    auto* sol = Find<USystem>("Sol");
    view.Show(sol);
    auto* earth = Find<ULocation>("Earth");
    auto* luna = Find<ULocation>("Luna");
    auto* mars = Find<ULocation>("Mars");
    // The sun has the same name as its system, and looking up "Sol" gives the system. So the sun
    // is taken by its place as the first child.
    auto* sun = sol->children->first;  // the sun Sol
    UFleet* fleet = PlayersFleet();
    ASSERT_NE(fleet, nullptr);
    std::vector<UEntity*> all;
    sol->CollectByKind(kULocation, all);
    // After Show each location below the system has exactly one marker, and the list grows with
    // nothing else. The number is used again below, when a single marker goes away.
    EXPECT_EQ(view.Markers().size(), all.size());
    ASSERT_NE(sun->typeId, kUSystem);
    ASSERT_NE(static_cast<ULocation*>(sun)->Marker, nullptr);
    EXPECT_EQ(static_cast<ULocation*>(sun)->Marker->Parent, nullptr) << "directly under the view's object";
    ASSERT_NE(luna->Marker, nullptr);
    EXPECT_EQ(luna->Marker->Location, luna);
    EXPECT_EQ(luna->Marker->Parent, earth->Marker);
    EXPECT_EQ(Find<ULocation>("Varkesh I")->Marker, nullptr) << "another system is not shown";

    // Moving between shown places re-parents the marker; elsewhere it goes.
    ULocationMarker* own = fleet->Marker;
    ASSERT_NE(own, nullptr);
    fleet->SetParent(mars, 0);
    EXPECT_EQ(fleet->Marker, own);
    EXPECT_EQ(own->Parent, mars->Marker);
    fleet->SetParent(sol, 0);
    EXPECT_EQ(fleet->Marker->Parent, nullptr);
    // The hub is outside the system on view, so the marker is removed and the count falls by one.
    // Going from there to Varkesh, also not shown, must not create one, and the return to Earth
    // must.
    fleet->SetParent(Find<UEntity>("Deep Quarn"), 0);
    EXPECT_EQ(fleet->Marker, nullptr);
    EXPECT_EQ(view.Markers().size(), all.size() - 1);
    fleet->SetParent(Find<UEntity>("Varkesh I"), 0);
    EXPECT_EQ(fleet->Marker, nullptr);
    fleet->SetParent(earth, 0);
    ASSERT_NE(fleet->Marker, nullptr);
    EXPECT_EQ(fleet->Marker->Parent, earth->Marker);
    fleet->SetParent(nullptr, 0);
    EXPECT_EQ(fleet->Marker, nullptr);
    fleet->SetParent(earth, 0);

    // Removing a marker leaves its children without parent marker; deleting
    // a location takes its marker and the view's references with it.
    view.Location_RemoveByObject(earth);
    EXPECT_EQ(earth->Marker, nullptr);
    EXPECT_EQ(luna->Marker->Parent, nullptr);
    // One reference to the location about to be deleted and one to another: the first has to
    // become null, the second has to stay.
    view.References[0] = luna;
    view.References[1] = mars;
    size_t before = view.Markers().size();
    delete luna;
    EXPECT_EQ(view.Markers().size(), before - 1);
    EXPECT_EQ(view.References[0], nullptr);
    EXPECT_EQ(view.References[1], mars);
    for (auto& m : view.Markers()) EXPECT_NE(m->Location->Name, "Luna");

    // A location without name is never shown, one at level 0 only in the
    // editor.
    auto* hidden = Find<ULocation>("Varkesh Drift");
    hidden->SetDetectionLevel(0);
    EXPECT_FALSE(hidden->IsVisible());
    view.EditorMode = true;
    EXPECT_TRUE(hidden->IsVisible());
    // The order of the checks matters here: EditorMode is still on, so the empty name, and later
    // MissionHidden, are shown to hide a location even in the editor.
    hidden->SetName("");
    EXPECT_FALSE(hidden->IsVisible());
    hidden->SetName("Varkesh Drift");
    hidden->MissionHidden = true;
    EXPECT_FALSE(hidden->IsVisible());

    // A view that goes away leaves no marker behind.
    {
        // The second view replaces the first as the current one and is destroyed at the end of the
        // block. Afterwards no view is current: the first one, though still alive, does not come
        // back by itself.
        USystemView second;
        SetSystemView(&second);
        second.Show(sol);
        EXPECT_NE(mars->Marker, nullptr);
    }
    EXPECT_EQ(CurrentSystemView(), nullptr);
    EXPECT_EQ(mars->Marker, nullptr);
    // The block runs in a child process, so the view and the fleet of this process stay unchanged.
    // Object is set directly instead of through Show, so that the fleet's move is what asks for a
    // marker. The brackets are escaped because the text is matched as a regular expression.
    EXPECT_EXIT(
        {
            RefusingView refusing;
            refusing.Object = sol;
            SetSystemView(&refusing);
            fleet->SetParent(sol, 0);
        },
        ::testing::ExitedWithCode(3), "gvSpace->aSystem->Location_Add\\(this\\)");
}

TEST_F(Locations, StationsAreColouredByTheRelationOfThePlayersRace) {
    auto* watch = Find<UStation>("Kesh Watch");
    auto* gateway = Find<UStation>("Gateway Station");
    const int kesh = watch->GetRace();
    const int pr = universe->PlayersRace;
    // The player's own race takes slot 0 whatever the table says, so the relations can only be
    // tried out on a station of another race.
    ASSERT_NE(kesh, pr);
    USystemView view;
    SetSystemView(&view);
    // Relation on the left, palette slot on the right: 0 gives slot 0, 2 gives slot 1, 3, 6 and 7
    // share slot 2, and 1, 4 and 5 share slot 3. Values outside 0 to 7, such as 8 and -1, fall to
    // slot 4.
    struct Case {
        int relation, slot;
    } cases[] = {{0, 0}, {2, 1}, {3, 2}, {6, 2}, {7, 2}, {1, 3}, {4, 3}, {5, 3}, {8, 4}, {-1, 4}};
    for (const Case& c : cases) {
        // Only the player's row is changed. The colour follows how the player's race stands to the
        // station's race, not the entry for the other direction.
        universe->Relations[pr][kesh] = c.relation;
        UColor got = watch->MapColor();
        const float* want = view.RelationColors[c.slot];
        EXPECT_EQ(got.r, want[0]) << c.relation;
        EXPECT_EQ(got.g, want[1]) << c.relation;
        EXPECT_EQ(got.b, want[2]) << c.relation;
    }
    // The palette is the view's; the own race's station takes slot 0.
    view.RelationColors[0][1] = 0.123f;
    EXPECT_EQ(gateway->MapColor().g, 0.123f);
    UColor white = Find<ULocation>("Mars")->MapColor();
    // Four parts adding up to 4 means white and fully opaque, the colour of a location that is no
    // station.
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
    SetSystemView(nullptr);
    // A fresh view supplies the default palette to compare with. Since the first view's entry was
    // changed to 0.123, this also shows that the colour no longer comes from that view.
    EXPECT_EQ(gateway->MapColor().g, USystemView().RelationColors[0][1]) << "without a view the default palette";
}

TEST_F(Locations, StationShipsGetRandomDeviceKnowledge) {
    auto* watch = Find<UStation>("Kesh Watch");
    auto* raider = Find<UShip>("Kesh Raider");
    auto* gateway = Find<UShip>("Gateway");
    const int pr = universe->PlayersRace;
    std::vector<UEntity*> devices, others;
    raider->CollectByType(kUDevice, devices);
    gateway->CollectByType(kUDevice, others);
    ASSERT_EQ(devices.size(), 6u);
    // KnownBy holds 0 or 1 for each race, so the sum is the number of devices known to the
    // player's race.
    auto known = [pr](const std::vector<UEntity*>& list) {
        int n = 0;
        for (UEntity* d : list) n += static_cast<UDevice*>(d)->KnownBy[pr];
        return n;
    };
    ApplyToStationShips(watch, 1.0f);
    EXPECT_EQ(known(devices), 6);
    EXPECT_EQ(known(others), 0) << "another station's ships stay as they were";
    // A chance of 0 clears what the call before had set: each call decides anew for each device
    // and does not only add knowledge.
    ApplyToStationShips(watch, 0.0f);
    EXPECT_EQ(known(devices), 0);
    // Half the time over many draws.
    Rand15Seed(7);
    int total = 0;
    for (int i = 0; i < 200; ++i) {
        ApplyToStationShips(watch, 0.5f);
        total += known(devices);
    }
    // 200 rounds over 6 devices are 1200 draws, so about 600 hits are expected with a spread of
    // about 17. The limits lie more than five times that away, and the fixed seed makes the result
    // the same on each run.
    EXPECT_GT(total, 500);
    EXPECT_LT(total, 700);
    ApplyToStationShips(nullptr, 1.0f);  // nothing to do
    // A station without race cannot be prepared.
    UStation lonely;
    lonely.Init();
    lonely.SetParent(Find<UEntity>("Mars"), 0);
    // Prepare ends the child process only, so the same station can be given a race afterwards and
    // prepared here with success.
    EXPECT_EXIT(lonely.Prepare(), ::testing::ExitedWithCode(3), "Race");
    lonely.SetRace(1);
    EXPECT_TRUE(lonely.Prepare());
}

// A player's race outside the race table (a script may set any number)
// changes no ship's knowledge: no entry past the tables is written.
TEST_F(Locations, AStationsDetectionLevelWithThePlayersRaceOutsideTheTable) {
    auto* watch = Find<UStation>("Kesh Watch");
    auto* raider = Find<UShip>("Kesh Raider");
    ASSERT_NE(raider, nullptr);
    ASSERT_EQ(raider->parent, watch);
    // One index below the table, the first one past its end and one far outside.
    for (int race : {-1, kRaceCount, 1000}) {
        SCOPED_TRACE(race);
        const bool main = raider->StationMain, block = raider->StationBlock;
        // Copies of the state before the change. They cover the whole tables, so a write to a
        // wrong race inside them would be noticed too.
        uint8_t known[kRaceCount], scanned[kRaceCount];
        std::memcpy(known, raider->KnownBy, sizeof known);
        std::memcpy(scanned, raider->ScannedBy, sizeof scanned);
        universe->PlayersRace = race;
        // The level goes up and down again, because raising and lowering it could each touch the
        // ships' knowledge.
        watch->SetDetectionLevel(4);
        watch->SetDetectionLevel(0);
        universe->PlayersRace = 0;
        EXPECT_EQ(std::memcmp(known, raider->KnownBy, sizeof known), 0);
        EXPECT_EQ(std::memcmp(scanned, raider->ScannedBy, sizeof scanned), 0);
        EXPECT_EQ(raider->StationMain, main);
        EXPECT_EQ(raider->StationBlock, block);
    }
}

TEST_F(Locations, FleetsTravelBetweenLocationsOverTime) {
    UFleet* fleet = PlayersFleet();
    ASSERT_NE(fleet, nullptr);
    auto* earth = Find<ULocation>("Earth");
    auto make = [&](const char* name, Vector3 p) {
        auto* l = new ULocation;
        l->Init();
        l->SetName(name);
        // Mode 0 keeps the location at the position it is given. On an orbit it would move with
        // the clock and the expected points of the journey would not hold.
        l->MotionMode = 0;
        l->SetParent(Find<UEntity>("Sol"), 0);
        l->SetPosition(p.x, p.y, p.z);
        return l;
    };
    ULocation* a = make("A", {1, 2, 3});
    ULocation* b = make("B", {11, -8, 3});
    fleet->Travel(a, b, 10, 20);
    EXPECT_EQ(fleet->MotionMode, 2);
    // The journey runs from day 10 to day 20 in a straight line. At 12.5 a quarter is done: x = 1
    // + 0.25 * 10 = 3.5 and y = 2 - 0.25 * 10 = -0.5. Before the start the fleet waits at A, after
    // the end it stays at B.
    struct Case {
        double time;
        float x, y;
    } cases[] = {{0, 1, 2}, {10, 1, 2}, {12.5, 3.5, -0.5}, {15, 6, -3}, {20, 11, -8}, {99, 11, -8}};
    for (const Case& c : cases) {
        universe->SetPositionTime(c.time);
        SCOPED_TRACE(c.time);
        EXPECT_FLOAT_EQ(fleet->WorldPosition.x, c.x);
        EXPECT_FLOAT_EQ(fleet->WorldPosition.y, c.y);
        EXPECT_FLOAT_EQ(fleet->WorldPosition.z, 3);
    }
    EXPECT_EQ(fleet->parent, earth) << "the fleet travels in world positions under its parent";
    // A journey without length ends at once; locations that go away stop it.
    fleet->Travel(b, a, 50, 50);
    // Start and end are both 50, so there is no duration to divide by. The fleet is simply at its
    // goal, location a with x = 1.
    EXPECT_FLOAT_EQ(fleet->WorldPosition.x, 1);
    // Only the end that is deleted is cleared. With one end missing the journey cannot go on, so
    // the later time 60 must leave the position alone.
    delete a;
    EXPECT_EQ(fleet->To, nullptr);
    EXPECT_EQ(fleet->From, b);
    universe->SetPositionTime(60);
    EXPECT_FLOAT_EQ(fleet->WorldPosition.x, 1) << "the fleet stays where it was";
    // In motion mode 1 it follows its orbit again.
    fleet->MotionMode = 1;
    universe->SetPositionTime(61);
    Vector3 p = fleet->Orbit.PositionAtTime(61);
    // An orbit is relative to the parent, so the world position is Earth's plus the orbit's,
    // whereas the journey above was in world positions throughout.
    EXPECT_FLOAT_EQ(fleet->WorldPosition.x, earth->WorldPosition.x + p.x);
}

// A movable outside the universe's tree (without parent, or in a root of
// its own such as a mission's) also drops the locations of its journey
// when they go away, and keeps its place.
TEST_F(Locations, AJourneyOutsideTheUniverseTreeStopsWhenItsLocationsGoAway) {
    // First a fleet with no parent at all, then one under a root of its own. In both, a search
    // through the universe's tree for users of a deleted location would not find the fleet.
    for (bool ownRoot : {false, true}) {
        SCOPED_TRACE(ownRoot);
        UEntity* root = nullptr;
        if (ownRoot) {
            root = new UEntity;
            root->Init();
        }
        auto* fleet = new UFleet;
        fleet->Init();
        if (root) fleet->SetParent(root, 0);
        auto make = [&](Vector3 p) {
            auto* l = new ULocation;
            l->Init();
            l->MotionMode = 0;
            l->SetParent(Find<UEntity>("Sol"), 0);
            l->SetPosition(p.x, p.y, p.z);
            return l;
        };
        ULocation* a = make({1, 2, 3});
        ULocation* b = make({11, 2, 3});
        universe->SetPositionTime(0);
        fleet->Travel(a, b, 0, 10);
        delete b;
        EXPECT_EQ(fleet->To, nullptr);
        universe->SetPositionTime(5);
        // The fleet is not in the universe's tree, so the test updates it itself. Had the journey
        // continued, it would be half done at day 5 with x = 6.
        fleet->Update();
        EXPECT_FLOAT_EQ(fleet->WorldPosition.x, 1);
        delete a;
        EXPECT_EQ(fleet->From, nullptr);
        // The fleet is deleted before the root it may hang under. Without a root of its own that
        // pointer is null, and deleting null does nothing.
        delete fleet;
        delete root;
    }
}

TEST_F(Locations, DefaultOrbitsRotationAndScriptProperties) {
    // Five locations in a station share a 100 km orbit, evenly spaced; an
    // old orbit does not survive.
    auto* station = Find<UStation>("Gateway Station");
    std::vector<ULocation*> locs;
    for (int i = 0; i < 5; ++i) {
        auto* l = new ULocation;
        l->Init();
        l->Orbit.Pericentre = 0.5f;
        l->SetParent(station, 0);
        locs.push_back(l);
    }
    // The call on one location arranges all five: the k-th gets the angle 2 * pi * k / 5, steps of
    // 72 degrees. Pericentre and semi-major axis come out equal, which makes the orbit a circle
    // and replaces the 0.5 set above.
    locs[4]->PlaceOnDefaultOrbit();
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(locs[k]->Orbit.SemiMajorAxis * KM_PER_AU, 100.0f, 0.01f) << k;
        EXPECT_NEAR(locs[k]->Orbit.Pericentre * KM_PER_AU, 100.0f, 0.01f) << k;
        EXPECT_FLOAT_EQ(locs[k]->Orbit.MeanAnomaly, 2 * 3.1415927f * k / 5) << k;
    }
    // A moon without orbit around a planet of 6000 km: 7800..12000 km.
    auto* planet = new UCelestial;
    planet->Init();
    planet->Type = kPlanet;
    planet->Radius = 6000;
    planet->SetParent(Find<UEntity>("Sol")->children->first, 0);
    // The distance is drawn at random between 1.3 and 2 times the planet's radius: 6000 * 1.3 =
    // 7800 and 6000 * 2 = 12000 km. Several seeds are tried, as a single draw could hit the range
    // by luck.
    for (uint32_t seed : {1u, 2u, 3u, 99u}) {
        Rand15Seed(seed);
        auto* moon = new UCelestial;
        moon->Init();
        moon->Type = kMoon;
        moon->SetParent(planet, 0);
        ASSERT_TRUE(moon->Prepare());
        float km = moon->Orbit.SemiMajorAxis * KM_PER_AU;
        EXPECT_GE(km, 7800 - 0.5f) << seed;
        EXPECT_LE(km, 12000 + 0.5f) << seed;
        EXPECT_GE(moon->Orbit.Period, 5.0f);
        EXPECT_LT(moon->Orbit.Period, 10.0f);
        // A gate starts 1500..2000 away from its centre.
        UQuarnGate gate;
        gate.Init();
        const Vector3& g = gate.PosInScene;
        float len = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
        EXPECT_GE(len, 1500 - 0.01f);
        EXPECT_LE(len, 2000 + 0.01f);
        EXPECT_EQ(gate.LockableBy[0], -1);
    }
    // A body on an open orbit gets no period (and writes none that could
    // not be read).
    auto* visitor = new UCelestial;
    visitor->Init();
    visitor->Type = kComet;
    visitor->Orbit.Pericentre = 1;
    // An eccentricity above 1 is an open orbit. The semi-major axis becomes 1 / (1 - 1.5) = -2,
    // and the root of its cube, needed for a period, does not exist.
    visitor->Orbit.Eccentricity = 1.5f;
    visitor->SetParent(Find<UEntity>("Sol")->children->first, 0);
    ASSERT_TRUE(visitor->Prepare());
    EXPECT_EQ(visitor->Orbit.Period, 0);
    EXPECT_LT(visitor->Orbit.SemiMajorAxis, 0);
    // A moon without its own day turns once per orbit: a quarter orbit
    // later its rotation is a quarter turn further.
    auto* luna = Find<UCelestial>("Luna");
    ASSERT_GT(luna->Orbit.Period, 0);
    EXPECT_FLOAT_EQ(luna->RotationPeriod, luna->Orbit.Period);
    EXPECT_FLOAT_EQ(luna->PeriodMultiplier, 1);
    // Moves the clock to a time and reads the moon's heading from its rotation matrix. It changes
    // the universe's position time as a side effect.
    auto angle = [&](double t) {
        universe->SetPositionTime(t);
        return std::atan2(luna->Rotation.m[0][2], luna->Rotation.m[0][0]);
    };
    // The remainder brings the difference into the range from -pi to pi, so a jump of the angle at
    // the end of a turn does no harm. The sign is dropped: the test leaves open which way the moon
    // turns.
    double turn = std::remainder(angle(luna->Orbit.Period / 4) - angle(0), 2 * std::numbers::pi);
    EXPECT_NEAR(std::fabs(turn), std::numbers::pi / 2, 1e-3);
    EXPECT_NEAR(std::fabs(std::remainder(angle(luna->Orbit.Period) - angle(0), 2 * std::numbers::pi)), 0, 1e-3);
    // Positions ahead of time add up the parents' orbits; the velocity is
    // the step over the last clock advance.
    {
        auto* e = Find<UCelestial>("Earth");
        universe->SetPositionTime(100);
        // The argument is days ahead of the clock, which stands at 100, so both orbits are
        // evaluated at 103. The clock itself does not move.
        Vector3 ahead = luna->PositionAt(3);
        Vector3 own = luna->Orbit.PositionAtTime(103), parentAt = e->Orbit.PositionAtTime(103);
        EXPECT_FLOAT_EQ(ahead.x, own.x + parentAt.x);
        EXPECT_FLOAT_EQ(ahead.z, own.z + parentAt.z);
        Vector3 before = e->LocalPosition;
        universe->Cal.globalTime = 0.5;
        universe->SetPositionTime(100.5);
        // The clock went from 100 to 100.5, and dividing the step by half a day is the same as
        // multiplying it by 2.
        EXPECT_NEAR(e->Velocity.x, (e->LocalPosition.x - before.x) * 2, 1e-6f);
        EXPECT_NEAR(e->Velocity.z, (e->LocalPosition.z - before.z) * 2, 1e-6f);
        // Without this check a body that does not move at all would satisfy the two comparisons
        // above with 0 on both sides.
        EXPECT_NE(e->Velocity.x, 0);
        EXPECT_FLOAT_EQ(luna->WorldPosition.x, e->WorldPosition.x + luna->LocalPosition.x);
    }
    // Earth's day is its period times the multiplier of 10 that bodies get.
    auto* earth = Find<UCelestial>("Earth");
    EXPECT_FLOAT_EQ(earth->RotationPeriod, 1);
    EXPECT_FLOAT_EQ(earth->PeriodMultiplier, 10);

    // Fleets answer their type test and keep their race against scripts.
    UFleet* fleet = PlayersFleet();
    float v = 0;
    EXPECT_TRUE(fleet->GetVar("UFleet", v));
    EXPECT_EQ(v, 1);
    // The write is ignored without an error. The read below returns false and yet fills in the
    // race, so false does not mean that v was left alone.
    fleet->SetVar("race", 1);
    EXPECT_EQ(fleet->GetRace(), universe->PlayersRace);
    EXPECT_FALSE(fleet->GetVar("race", v));
    EXPECT_EQ(v, universe->PlayersRace);
    EXPECT_FALSE(Find<UStation>("Kesh Watch")->GetVar("ufleet", v));

    // Missions by name, without regard to case.
    EXPECT_EQ(FindMissionSlotByName("M001_NAME"), 1);
    // 0 stands for "not found", for an empty name too, so a real mission is recognised by a slot
    // other than 0.
    EXPECT_EQ(FindMissionSlotByName("no such mission"), 0);
    EXPECT_EQ(FindMissionSlotByName(""), 0);
    Missions[1]->Identifier = "Opening";
    EXPECT_EQ(FindMissionSlotByName("opening"), 1);
}


// A location with orbit data and no period takes the period of Kepler's
// law around its planet's mass and moves on its orbit; around a station,
// which has no mass, it keeps still.
TEST_F(Locations, AnOrbitWithoutAPeriodGoesRoundItsPlanetsMass) {
    const struct {
        const char* name;
        const char* planet;
        float km;  // the data's semi-major axis
    } cases[] = {{"Gateway Station", "Earth", 42000}, {"Titan Relay", "Mars", 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* station = Find<UStation>(c.name);
        const float mass = Find<UCelestial>(c.planet)->Mass;
        ASSERT_GT(mass, 0);
        const float a = c.km / KM_PER_AU;
        // Kepler's law with the axis in astronomical units and the mass in suns gives years:
        // 333000 Earth masses are one sun, and 365.25 turns years into days. For 42000 km around
        // one Earth mass this is about 0.99 days.
        const float days = std::sqrt(a * a * a / (mass / 333000.0f)) * 365.25f;
        EXPECT_NEAR(station->Orbit.Period, days, 1e-3f * days);
        universe->SetPositionTime(10);
        const Vector3 now = station->LocalPosition;
        universe->SetPositionTime(10 + days / 4);
        const Vector3 later = station->LocalPosition;
        for (const Vector3& p : {now, later}) EXPECT_NEAR(VectorLength(p) * KM_PER_AU, c.km, 0.02f * c.km);
        // The dot product divided by both lengths is the cosine of the angle between the two
        // places. It is close to 0 when a quarter of the period has carried the station through 90
        // degrees.
        EXPECT_NEAR(VectorDot(now, later) / (VectorLength(now) * VectorLength(later)), 0, 0.05f) << "a quarter turn on";
    }
    // Inside a station there is no mass to go round.
    auto* inner = new ULocation;
    inner->Init();
    inner->Orbit.SemiMajorAxis = 100 / KM_PER_AU;
    inner->SetParent(Find<UStation>("Gateway Station"), 0);
    ASSERT_TRUE(inner->Prepare());
    EXPECT_EQ(inner->Orbit.Period, 0);
}

TEST_F(Locations, SameSystemRangeHubsAndGateKeywords) {
    auto* earth = Find<ULocation>("Earth");
    auto* luna = Find<ULocation>("Luna");
    auto* gateway = Find<ULocation>("Gateway Station");
    auto* mars = Find<ULocation>("Mars");
    auto* sun = static_cast<ULocation*>(Find<UEntity>("Sol")->children->first);
    // "Same system" here means around the same planet, not the same star: Luna and the station
    // both belong to Earth, while Earth and Mars do not go together although they share a sun. The
    // sun matches only itself, and null matches nothing.
    struct Case {
        ULocation *a, *b;
        bool same;
    } cases[] = {{luna, gateway, true}, {earth, luna, true}, {earth, mars, false}, {sun, sun, true},
                 {sun, earth, false},   {luna, nullptr, false}, {Find<ULocation>("Sol Gate"), earth, true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsInSameSystem(c.a, c.b), c.same) << c.a->Name << " / " << (c.b ? c.b->Name : "null");

    // Ships of a fleet without a long-range device make it short-range.
    auto* fleet = new UFleet;
    fleet->Init();
    fleet->SetParent(earth, 0);
    auto* ship = new UShip;
    ASSERT_TRUE(ship->Init());
    ship->SetName("Scout");
    ASSERT_TRUE(ship->SetClass(2));
    ship->SetParent(fleet, 0);
    EXPECT_TRUE(fleet->ShortRange);
    EXPECT_EQ(ship->GetRace(), fleet->GetRace()) << "a joining ship takes the fleet's race";
    UDevice* drive = ship->InstallDevice(1, 0);
    ASSERT_NE(drive, nullptr);
    // A device of type 1 is on board, but it has no long range, so the result must stay as it was.
    fleet->RecomputeRange();
    EXPECT_TRUE(fleet->ShortRange);
    universe->DeviceTypes[330].ID = 330;
    drive->Type = &universe->DeviceTypes[330];  // now a long-range drive
    // Type was changed directly in the device, behind the fleet's back, so the range has to be
    // computed again by hand.
    fleet->RecomputeRange();
    EXPECT_FALSE(fleet->ShortRange);
    // In a hub the fleet's ships wait far from the gates.
    fleet->SetParent(Find<UEntity>("Deep Quarn"), 0);
    EXPECT_EQ(ship->Position.x, 100000);
    EXPECT_EQ(ship->Position.z, 100000);
    // The race is handed down to the ships already in the fleet, not only to those that join
    // later.
    fleet->SetRace(1);
    EXPECT_EQ(ship->GetRace(), 1);

    // Hub keywords: "Gravity" sets the damaging value as well.
    auto readHub = [&](const std::string& text) {
        CVReader r(VDisk);
        EXPECT_TRUE(r.OpenMemory("test.quarn", text.data(), text.size()));
        return static_cast<UQuarn*>(Entity_Load(&r, "quarn"));
    };
    // The later keyword wins: Damaging sets 0.05 first, then Gravity writes 0.7 to both. In the
    // other order, as the demo's hub file has it, Damaging would keep its own value.
    UQuarn* h = readHub("Name \"H\"\nDamaging 5\nGravity 70\nEND\n");
    EXPECT_FLOAT_EQ(h->Damaging, 0.7f);
    EXPECT_FLOAT_EQ(h->Gravity, 0.7f);
    delete h;
    // A gate names its hub; an unknown hub and a bad level stop the load.
    auto readGate = [&](const std::string& text) {
        CVReader r(VDisk);
        EXPECT_TRUE(r.OpenMemory("gate.txt", text.data(), text.size()));
        auto* g = new UQuarnGate;
        ReadEntityBody(g, &r);
        return g;
    };
    // Reading the hub's name also enters the gate at the end of that hub's list. Deleting the gate
    // below takes it out again, which brings the count back to 2.
    UQuarnGate* g = readGate("__Quarn \"Deep Quarn\"\nLockableBy 2 1\nEND\n");
    auto* deep = Find<UQuarn>("Deep Quarn");
    EXPECT_EQ(g->Quarn, deep);
    EXPECT_EQ(deep->Gates.back(), g);
    EXPECT_EQ(g->LockableBy[0], 2);
    // The two keywords are separate: LockableBy leaves UnlockableBy at the -1 that it starts with.
    EXPECT_EQ(g->UnlockableBy[0], -1);
    delete g;
    EXPECT_EQ(deep->Gates.size(), 2u);
    {
        const char text[] = "Name \"Loose\"\nLocked\nEND\n";
        CVReader r(VDisk);
        // The size is taken without the zero byte at the end of the array, which would otherwise
        // be read as part of the text.
        ASSERT_TRUE(r.OpenMemory("gate.txt", text, sizeof text - 1));
        UEntity* loose = Entity_Load(&r, "gate");
        ASSERT_NE(loose, nullptr);
        EXPECT_EQ(loose->typeId, kUQuarnGate);
        // A gate has its own typeId but answers with the type name "location", so code that has to
        // tell gates apart must use the typeId.
        EXPECT_STREQ(loose->TypeName(), "location");
        EXPECT_TRUE(static_cast<UQuarnGate*>(loose)->Locked);
        delete loose;
    }
    // "Sol" does exist, but it is a star system and no hub. The name alone is not enough: the
    // entity found must be of the right class.
    EXPECT_EXIT(readGate("__Quarn \"Sol\"\nEND\n"), ::testing::ExitedWithCode(3), "Quarn not found");
    EXPECT_EXIT(readGate("DetectionLevel 6\nEND\n"), ::testing::ExitedWithCode(3), "Invalid detection level");

    // Mars: "Orientation 30 25.19 0" is the axis longitude, then the tilt.
    auto* m = static_cast<UCelestial*>(mars);
    // Angles are written in degrees and held in radians, so 30 becomes about 0.5236. Checking both
    // values shows that the first two numbers of the keyword are not swapped.
    EXPECT_NEAR(m->LongOfRotationAxis, 30 * std::numbers::pi / 180, 1e-6);
    EXPECT_NEAR(m->Obliquity, 25.19 * std::numbers::pi / 180, 1e-6);
    auto* varkesh = Find<USystem>("Varkesh");
    EXPECT_FLOAT_EQ(varkesh->FogHiding, 0.25f);
    EXPECT_NEAR(varkesh->Roll, -12 * std::numbers::pi / 180, 1e-6);
    EXPECT_FLOAT_EQ(Find<USystem>("Sol")->FogHiding, 0) << "no fog: nothing to hide";
    EXPECT_FLOAT_EQ(Find<ULocation>("Varkesh Drift")->FogHiding, 0.6f);
}

}  // namespace
