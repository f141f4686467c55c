// The mission editor on a small battle of its own: background images
// recoloured, retextured, turned and dragged on the camera sphere; pipes
// and background images added from the Add Objects window; and deleting
// pipes, background images and hub gates together with what the battle
// made for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "basic/app/dapplication.h"
#include "game/editor/mission/gimissioneditor.h"
#include "platform/window/messages.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/scenefixture.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/usysgen.h"

namespace {

constexpr float kPi = 3.14159265f;

// Compares axis by axis with a strict less-than, so the two points may be up to about 1.7 times
// the tolerance apart in a straight line. A NaN on any axis compares as false and fails the check.
bool Near(const Vector3& a, const Vector3& b, float tolerance = 0.05f) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// Joins the editor to the battle that the base fixture builds. A test first makes the ships or
// gates the battle must hold, then calls Start, and after that adds objects to the editor.
class SceneEditTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // A fatal failure in the base SetUp leaves just that function, so it has to be asked for
        // here before the rest relies on what the base made.
        if (HasFatalFailure()) return;
        MissionWithAsteroids(false);
        // This list is global to the program, so TearDown empties it again. The order matters: the
        // texture tests step through a, b, c and expect the first entry for a new image.
        BgImageTextures = {"bgimages\\bgimage_a", "bgimages\\bgimage_b", "bgimages\\bgimage_c"};
    }
    // Builds the battle before handing its raw pointers to the editor, since scene_ and mission_
    // are owned by the fixture and the editor merely borrows them.
    void Start(std::vector<UEntity*> entities = {}) {
        Build(std::move(entities));
        editor_.scene = scene_.get();
        editor_.mission = mission_.get();
        editor_.activeEditor = true;
    }
    // The application whose mouse and keys the editor reads, until the
    // test ends (however it ends).
    DApplication& App() {
        // Game is saved on the first call alone. Saving it on each call would store the test's own
        // application as the one to restore.
        if (!app_) {
            app_ = std::make_unique<DApplication>();
            savedGame_ = Game;
            Game = app_.get();
        }
        return *app_;
    }
    // Runs after a failed assertion too. The editor's objects are freed, last one first, before
    // the base TearDown, while the scene and mission the editor points to are still in place. The
    // loop ends because FreeObject takes the object off the list.
    void TearDown() override {
        // Without the check a test that did not call App would set Game to null, the initial value
        // of savedGame_.
        if (app_) Game = savedGame_;
        editor_.ClearSelection();
        while (!editor_.objects.empty()) editor_.FreeObject(editor_.objects.back());
        BgImageTextures.clear();
        SceneFixture::TearDown();
    }
    // A background image of the location, listed and selected.
    GMEObject* Image(const char* texture) {
        auto* e = new UBgImage;
        e->Init();
        e->SetName("Nebula");
        // Texture is a fixed-size array in the entity; snprintf cuts a longer name short and keeps
        // the terminating zero.
        std::snprintf(e->Texture, sizeof e->Texture, "%s", texture);
        e->fromMission = true;
        e->SetParent(location_, 0);
        GMEObject* o = editor_.AddObject(e, 0);
        // A function that returns a value can't use ASSERT_NE, so a failure is recorded here and
        // the caller receives null.
        EXPECT_NE(o, nullptr);
        // Selecting adds to what is already selected, so calling this twice leaves both images
        // selected. Tests that want an image left out deselect it themselves.
        if (o) o->SetSelected(true);
        return o;
    }
    // Modifier bits travel in the same number as the key code, so a caller passes KEYMOD_CTRL |
    // key. The result tells whether the editor took the key.
    bool Key(uint32_t code) { return editor_.OnKey(WM_KEYDOWN, code, 0); }
    bool InLocation(UEntity* e) const {
        // Looks at direct children and compares addresses without reading e, so tests can ask
        // about an entity after the editor has deleted it.
        for (UEntity* c = location_->children->first; c; c = c->next)
            if (c == e) return true;
        return false;
    }

    GIMissionEditor editor_;
    std::unique_ptr<DApplication> app_;
    DApplication* savedGame_ = nullptr;
};

TEST_F(SceneEditTest, TheEditorTakesTheBattleWithNothingSelectedAndTheCameraLetGo) {
    UShip* u = ShipAt(1, 1, "Watched");
    Start();
    TShip* ship = scene_->Ship_Find(u, false);
    ASSERT_NE(ship, nullptr);
    scene_->CamLookAtShip(0, ship);
    ship->SetSelected(true);
    // Both conditions must hold before the release; otherwise the checks after it would pass on a
    // battle where nothing had been watched or selected.
    ASSERT_EQ(scene_->LookedAt, ship);
    ASSERT_TRUE(ship->Selected);
    ReleaseBattleForEditing(scene_.get());
    EXPECT_EQ(scene_->LookedAt, nullptr);
    EXPECT_TRUE(scene_->Camera.Tracking) << "the rig follows no ship any more";
    EXPECT_FALSE(ship->Selected);
    ReleaseBattleForEditing(nullptr);  // no battle: nothing to do
}

TEST_F(SceneEditTest, TheKeypadRecoloursAndRetexturesOnlyTheSelectedImages) {
    Start();
    GMEObject* a = Image("bgimages\\bgimage_b");
    GMEObject* b = Image("bgimages\\bgimage_c");
    GMEObject* untouched = Image("bgimages\\bgimage_a");
    // Image selects what it makes, so this one has to be deselected to serve as the control that
    // no key may change.
    untouched->SetSelected(false);
    // One press moves a channel by 0.05 and the channels start at 1. These two values sit closer
    // than a step to a limit: 0.98 + 0.05 would be 1.03, and 0.02 - 0.05 would be -0.03.
    a->image->Color[0] = 0.98f;
    b->image->Color[3] = 0.02f;
    // Keypad 1, 2, 3, 0: red, green, blue, alpha up; with Ctrl down; each
    // channel stays within 0..1.
    const struct {
        uint32_t key;
        int channel;
        // The values expected on images a and b after the press. Each row uses a channel of its
        // own, so no row depends on an earlier one.
        float a, b;
    } colours[] = {
        {VK_NUMPAD0 + 1, 0, 1.0f, 1.0f},  // 0.98 clamps at 1
        {KEYMOD_CTRL | (VK_NUMPAD0 + 2), 1, 0.95f, 0.95f},
        {KEYMOD_CTRL | (VK_NUMPAD0 + 3), 2, 0.95f, 0.95f},
        {KEYMOD_CTRL | VK_NUMPAD0, 3, 0.95f, 0.0f},  // 0.02 clamps at 0
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.channel);
        EXPECT_TRUE(Key(c.key));
        EXPECT_NEAR(a->image->Color[c.channel], c.a, 1e-5f);
        EXPECT_NEAR(b->image->Color[c.channel], c.b, 1e-5f);
        EXPECT_FLOAT_EQ(untouched->image->Color[c.channel], 1.0f) << "not selected";
    }
    EXPECT_TRUE(editor_.modified);
    // Keypad 6 next, 4 previous, wrapping at both ends of the list.
    EXPECT_TRUE(Key(VK_NUMPAD0 + 6));
    // Image a goes from entry 1 to 2, while b at entry 2 wraps to 0. The two steps back that
    // follow take a through b to a, and b through c to b.
    EXPECT_STREQ(a->image->Texture, "bgimages\\bgimage_c");
    EXPECT_STREQ(b->image->Texture, "bgimages\\bgimage_a") << "past the last: the first";
    EXPECT_TRUE(Key(VK_NUMPAD0 + 4));
    EXPECT_TRUE(Key(VK_NUMPAD0 + 4));
    EXPECT_STREQ(a->image->Texture, "bgimages\\bgimage_a");
    EXPECT_STREQ(b->image->Texture, "bgimages\\bgimage_b");
    EXPECT_TRUE(Key(VK_NUMPAD0 + 4));
    EXPECT_STREQ(a->image->Texture, "bgimages\\bgimage_c") << "before the first: the last";
    EXPECT_STREQ(b->image->Texture, "bgimages\\bgimage_a");
    EXPECT_STREQ(untouched->image->Texture, "bgimages\\bgimage_a");
    // An empty list leaves the texture alone.
    BgImageTextures.clear();
    // The key still counts as handled when there is no texture to step to.
    EXPECT_TRUE(Key(VK_NUMPAD0 + 6));
    EXPECT_STREQ(a->image->Texture, "bgimages\\bgimage_c");
}

TEST_F(SceneEditTest, ABackgroundImageIsDraggedOnTheCameraSphereAndTurnsInPlace) {
    Start();
    // A camera away from the origin shows that direction and distance are measured from the eye
    // and not from the world's centre.
    scene_->CamPos = Vector3(100, 200, 300);
    GMEObject* o = Image("bgimages\\bgimage_a");
    const Vector3 eye = scene_->CamPos;
    // Scale is 5000 divided by the distance: 10000 away gives 0.5, 2500 gives 2, and (-3000, 0,
    // -4000) is 5000 away and gives 1. Yaw is atan2(x, z), so that last offset, behind and to the
    // left, gives about -2.5 radians.
    const struct {
        Vector3 offset;
        float pitch, yaw, scale;
    } cases[] = {
        {{0, 0, 5000}, 0, 0, 1},             // straight ahead at scale 1
        {{10000, 0, 0}, 0, kPi / 2, 0.5f},    // to the right, twice as far
        {{0, 2500, 0}, kPi / 2, 0, 2},        // overhead, half as far
        {{-3000, 0, -4000}, 0, std::atan2(-3000.0f, -4000.0f), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset.x);
        const Vector3 at(eye.x + c.offset.x, eye.y + c.offset.y, eye.z + c.offset.z);
        o->SetPosition(at);
        EXPECT_NEAR(o->image->Orientation[0], c.pitch, 1e-4f);
        // Straight overhead the x and z offsets are both zero and the yaw has no bearing on the
        // direction, so it is checked for level images alone. The exact comparison works because
        // the table holds a literal 0.
        if (c.pitch == 0) EXPECT_NEAR(o->image->Orientation[1], c.yaw, 1e-4f);
        EXPECT_NEAR(o->image->Scale[0], c.scale, 1e-5f);
        EXPECT_FLOAT_EQ(o->image->Scale[1], o->image->Scale[0]);
        // The round trip: the angles and scale just checked must together give back the point that
        // was set.
        EXPECT_TRUE(Near(o->GetPosition(), at)) << "the image is where it was put";
    }
    // The camera itself is no direction: nothing changes.
    o->SetPosition(eye);
    // The 1 is left over from the last row of the table, whose distance is 5000. Changing that row
    // changes the value expected here.
    EXPECT_NEAR(o->image->Scale[0], 1, 1e-5f);
    // Turning (R) turns the image about its centre: its third angle only.
    const Vector3 before = o->GetPosition();
    editor_.StartRotation();
    // A sideways movement of 250 turns the image by pi / 2, which is pi for every 500.
    editor_.RotationStep(250, 0, false, IdentityMatrix());
    EXPECT_NEAR(o->image->Orientation[2], kPi / 2, 1e-4f);
    EXPECT_TRUE(Near(o->GetPosition(), before));
    EXPECT_TRUE(editor_.modified);
}

TEST_F(SceneEditTest, EveryTypeOfAddObjectsMakesAnObjectOfItsKind) {
    Start();
    for (int position = 0; position < 11; ++position) {
        SCOPED_TRACE(position);
        // Position 6 takes the number of a fleet entry as its name, here entry 2; the other
        // positions accept free text.
        const std::string name = position == 6 ? "2" : "Made" + std::to_string(position);
        GMEObject* o = editor_.AddFromWindow(position, name, 0, 1, 1);
        ASSERT_NE(o, nullptr);
        // The kinds are numbered in the order of the window's list, starting at 1. A kind inserted
        // in one place and not the other breaks this match.
        EXPECT_EQ(int(o->kind), position + 1);
        EXPECT_EQ(editor_.selection, std::vector<GMEObject*>{o}) << "only the new object is selected";
        // An object may come without an entity, so the name and the mission mark are checked where
        // there is one.
        if (o->entity) {
            EXPECT_EQ(o->entity->Name, name);
            EXPECT_TRUE(o->entity->fromMission);
        }
    }
    EXPECT_TRUE(mission_->GetFleetEntry(2)->Defined);
    // The loop has already defined entry 2, so asking for it again must be refused. The next check
    // uses 11, one past the last valid position.
    EXPECT_EQ(editor_.AddFromWindow(6, "2"), nullptr) << "fleet entry 2 is in use now";
    EXPECT_EQ(editor_.AddFromWindow(11, "Beyond"), nullptr);
}

TEST_F(SceneEditTest, PipesAndBackgroundImagesAreAddedWithTheirBattleParts) {
    Start();
    // Counted before the addition, so the test holds whatever number of gates the battle starts
    // with.
    const size_t gates = scene_->GateList.size();
    GMEObject* pipe = editor_.AddFromWindow(1, "Pipe.01");
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->GetListName(), "pipe entry / Pipe.01");
    ASSERT_EQ(pipe->children.size(), 1u) << "the exit";
    ASSERT_EQ(scene_->GateList.size(), gates + 1);
    // The link is checked from both ends: the battle's gate names the editor's pipe, and the
    // editor's object names that same gate.
    EXPECT_EQ(scene_->GateList.back()->Pipe, pipe->pipe);
    EXPECT_EQ(pipe->gate, scene_->GateList.back());
    EXPECT_TRUE(pipe->entity->fromMission);
    EXPECT_TRUE(InLocation(pipe->entity));
    EXPECT_EQ(editor_.selection, std::vector<GMEObject*>{pipe});

    GMEObject* image = editor_.AddFromWindow(10, "Bgimage.01");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetListName(), "bgimage / Bgimage.01");
    EXPECT_STREQ(image->image->Texture, "bgimages\\bgimage_a") << "the first of the texture list";
    EXPECT_EQ(editor_.selection, std::vector<GMEObject*>{image});

    // Without background textures no image can be shown: none is added.
    BgImageTextures.clear();
    // A refused addition must leave both the object list and the selection as they were, so both
    // are compared with their state before the call.
    const size_t listed = editor_.objects.size();
    EXPECT_EQ(editor_.AddFromWindow(10, "Bgimage.02"), nullptr);
    EXPECT_EQ(editor_.objects.size(), listed);
    EXPECT_EQ(editor_.selection, std::vector<GMEObject*>{image});
}

TEST_F(SceneEditTest, DeletingAPipeOrAnImageTakesItsBattlePartsWithIt) {
    Start();
    const size_t gates = scene_->GateList.size();
    GMEObject* pipe = editor_.AddFromWindow(1, "Pipe.01");
    ASSERT_NE(pipe, nullptr);
    // The addresses are copied out now because the deletion frees the editor objects that hold
    // them. Afterwards they are used for comparison alone.
    UEntity* pipeEntity = pipe->entity;
    const TGate* pipeGate = pipe->gate;
    GMEObject* image = editor_.AddFromWindow(10, "Bgimage.01");
    ASSERT_NE(image, nullptr);
    UEntity* imageEntity = image->entity;
    // Adding the image left it as the sole selection. Selecting the pipe as well sends both
    // through one deletion; the pipe's exit is not selected and must go along with its entry.
    pipe->SetSelected(true);
    editor_.DeleteSelection();
    EXPECT_TRUE(editor_.objects.empty()) << "the pipe's entry, its exit and the image";
    EXPECT_EQ(scene_->GateList.size(), gates);
    // The count alone could match if a different gate had been removed, so the pipe's own gate is
    // looked for too.
    EXPECT_EQ(std::count(scene_->GateList.begin(), scene_->GateList.end(), pipeGate), 0);
    EXPECT_FALSE(InLocation(pipeEntity));
    EXPECT_FALSE(InLocation(imageEntity));
    EXPECT_TRUE(editor_.modified);
}

TEST_F(SceneEditTest, ZonesAreAddedAndDeletedLeavingNothingOfTheBattlePointingAtThem) {
    Start();
    for (int position : {2, 5}) {  // a light, an obstacle
        SCOPED_TRACE(position);
        GMEObject* zone = editor_.AddFromWindow(position, "Zone");
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->GetListName(), position == 2 ? "light / Zone" : "obstacle / Zone");
        UEntity* entity = zone->entity;
        // Makes the battle look at the zone, so that the deletion has a pointer to clear. The zone
        // needs no selecting, as AddFromWindow has already done so.
        scene_->TargetViewObj = entity;
        editor_.DeleteSelection();
        EXPECT_EQ(scene_->TargetViewObj, nullptr);
        // Both lists are searched for either kind of zone, so an entry left in the wrong list is
        // caught as well.
        EXPECT_EQ(std::count(scene_->Effects.begin(), scene_->Effects.end(), entity), 0);
        EXPECT_EQ(std::count(scene_->Obstacles.begin(), scene_->Obstacles.end(), entity), 0);
        EXPECT_FALSE(InLocation(entity));
    }
}

TEST_F(SceneEditTest, AHiddenZoneLeavesTheBattlesEffectsUntilShownAgain) {
    Start();
    GMEObject* zone = editor_.AddFromWindow(2, "Zone");
    ASSERT_NE(zone, nullptr);
    UEntity* entity = zone->entity;
    // Counts afresh on each call and returns a number rather than a yes or no, which lets the last
    // check tell one entry from two.
    auto listed = [&] { return std::count(scene_->Effects.begin(), scene_->Effects.end(), entity); };
    ASSERT_EQ(listed(), 1);
    zone->SetVisible(false);
    EXPECT_EQ(listed(), 0);
    EXPECT_FALSE(zone->visible);
    zone->SetVisible(true);
    EXPECT_EQ(listed(), 1);
    // Showing a zone that is already visible must not append it a second time.
    zone->SetVisible(true);
    EXPECT_EQ(listed(), 1) << "shown twice, listed once";
}

TEST_F(SceneEditTest, DeletingAHubGateTakesItsBattleGateAndWhatIsInsideIt) {
    auto* hub = new UQuarnGate;
    hub->Init();
    hub->SetName("Gateway");
    hub->fromMission = true;
    hub->SetParent(universe_.get(), 0);
    // The hub is the ship's parent, which is what puts the ship inside the gate.
    UShip* inside = NewUShip(1, 1, "Inside", hub);
    inside->fromMission = true;
    Start({hub});
    ASSERT_EQ(scene_->GateList.size(), 1u);
    GMEObject* gate = editor_.AddObject(hub, 0);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->kind, kMEGate);
    ASSERT_NE(editor_.AddObject(inside, 0), nullptr);
    // The gate alone is selected. The ship's object must go because its entity is inside the gate,
    // and not because the user chose it.
    gate->SetSelected(true);
    editor_.DeleteSelection();
    EXPECT_TRUE(editor_.objects.empty()) << "the ship's object went with the gate";
    EXPECT_TRUE(scene_->GateList.empty());
    EXPECT_TRUE(scene_->Entities.empty()) << "the scene no longer names the gate";
    EXPECT_EQ(scene_->Ships.First, nullptr) << "nor the ship inside it";
}

TEST_F(SceneEditTest, ShipsOutOfTheBattleShowDragMarkersOnlyNearTheDragDepth) {
    ShipAt(1, 1, "Near", Vector3(0, 0, 5000));
    ShipAt(1, 1, "Far", Vector3(0, 0, 9000));
    Start();
    scene_->CamPos = Vector3(0, 0, 0);
    // The anchor lies off the view axis so that depth means distance from the camera: the root of
    // 4000² + 3000² is 5000, although its z is 3000. The near ship is then 0 off and the far one
    // 4000 off.
    editor_.dragAnchor = Vector3(0, 4000, 3000);  // 5000 from the camera
    std::vector<GMEObject*> ships;
    for (TShip* s = scene_->Ships.First; s; s = s->Next) ships.push_back(editor_.AddObject(s->uShip, 0));
    ASSERT_EQ(ships.size(), 2u);
    ASSERT_NE(ships[0], nullptr);
    ASSERT_NE(ships[1], nullptr);
    // The ships are told apart by name, so the test does not depend on the order of the battle's
    // list.
    GMEObject* near = ships[0]->entity->Name == "Near" ? ships[0] : ships[1];
    GMEObject* far = near == ships[0] ? ships[1] : ships[0];
    // Both positions are set again through the editor, so the distances below are exact wherever
    // the battle placed the ships.
    near->SetPosition(Vector3(0, 0, 5000));
    far->SetPosition(Vector3(0, 0, 9000));
    ASSERT_TRUE(Near(far->GetPosition(), Vector3(0, 0, 9000)));
    EXPECT_TRUE(near->DrawsDragSprite());
    EXPECT_TRUE(far->DrawsDragSprite()) << "a ship in the battle always shows";
    // Clearing Active takes the ships out of the battle, and from here the depth decides. Markers
    // show within 2000 of it: with the anchor at 7001, the ship at 5000 is 2001 off and hidden,
    // and the one at 9000 is 1999 off and shown.
    far->ship->Active = 0;
    near->ship->Active = 0;
    EXPECT_TRUE(near->DrawsDragSprite());
    EXPECT_FALSE(far->DrawsDragSprite()) << "4000 off the drag depth";
    editor_.dragAnchor = Vector3(0, 0, 7001);
    EXPECT_FALSE(near->DrawsDragSprite()) << "2001 off";
    EXPECT_TRUE(far->DrawsDragSprite()) << "1999 off";
}

TEST_F(SceneEditTest, ThePlaceViewLooksFromThePlaceAndMovesItInItsOwnFrame) {
    Start();
    auto* e = new UPlace;
    e->Init();
    e->SetName("Lookout");
    e->fromMission = true;
    e->SetParent(location_, 0);
    e->Position[0] = 1000;
    e->Position[1] = 50;
    // Two turns together leave the place's axes out of line with the world's, so a drag that moved
    // it along the world axes would fail below.
    e->Orientation[1] = kPi / 2;  // turned a quarter about y
    e->Orientation[0] = 0.3f;     // and pitched a little
    GMEObject* place = editor_.AddObject(e, 0);
    ASSERT_NE(place, nullptr);
    place->SetSelected(true);
    EXPECT_TRUE(Key(VK_SPACE));
    EXPECT_EQ(editor_.placeView, e);
    EXPECT_FALSE(editor_.modified) << "looking through a place changes nothing saved";
    // The key press just chooses the place; the scene's custom camera is set up on the next Tick,
    // so the view can't be checked earlier.
    editor_.Tick(0);
    ASSERT_TRUE(scene_->CustomView);
    EXPECT_TRUE(Near(scene_->CustomCamPos, Vector3(1000, 50, 0)));
    EXPECT_FLOAT_EQ(scene_->CustomFov, scene_->DefaultFov());
    // Where a world point lies as the place sees it.
    const auto seen = [this](const Vector3& p) {
        // Points are row vectors multiplied from the left, with the translation in the matrix's
        // fourth row.
        const Matrix4& v = scene_->CustomCamMatrix;
        return Vector3(p.x * v.m[0][0] + p.y * v.m[1][0] + p.z * v.m[2][0] + v.m[3][0],
                       p.x * v.m[0][1] + p.y * v.m[1][1] + p.z * v.m[2][1] + v.m[3][1],
                       p.x * v.m[0][2] + p.y * v.m[1][2] + p.z * v.m[2][2] + v.m[3][2]);
    };
    EXPECT_TRUE(Near(seen(scene_->CustomCamPos), Vector3(0, 0, 0)));
    // Dragging moves the place as it sees the world: the mouse to the right
    // and up moves it right and up; a button and the mouse up moves it
    // forwards.
    editor_.StartDrag();
    ASSERT_TRUE(editor_.dragging);
    // Mouse y grows downwards, so a dy of -5 moves the place up by 5. With the button held, a dy
    // of -7 moves it forwards by 7 and a dy of 3 moves it back by 3.
    const struct {
        float dx, dy;
        bool left;
        Vector3 seenMove;
    } moves[] = {
        {10, 0, false, {10, 0, 0}},
        {0, -5, false, {0, 5, 0}},
        {0, -7, true, {0, 0, 7}},
        {0, 3, true, {0, 0, -3}},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.dx + m.dy);
        editor_.DragStep(m.dx, m.dy, m.left ? 1 : 0);
        const Vector3 now(e->Position[0], e->Position[1], e->Position[2]);
        // The matrix still dates from before this step, so the new position shows exactly this
        // step's move. The Tick below rebuilds the view at the new position, which brings the
        // place back to the origin for the next row.
        EXPECT_TRUE(Near(seen(now), m.seenMove, 0.01f));
        editor_.Tick(0);  // the view follows the place
        EXPECT_TRUE(Near(seen(now), Vector3(0, 0, 0), 0.01f));
    }
    EXPECT_TRUE(editor_.modified);
    editor_.EndDrag();
    // Space again: the battle's own camera.
    EXPECT_TRUE(Key(VK_SPACE));
    EXPECT_EQ(editor_.placeView, nullptr);
    // Leaving the view also takes effect on a Tick: placeView is cleared by the key, CustomView
    // here.
    editor_.Tick(0);
    EXPECT_FALSE(scene_->CustomView);
}

TEST_F(SceneEditTest, EndingADragCentresTheCameraOnTheFocusOnlyWhenItWasDragged) {
    Start();
    GMEObject* dragged = Image("bgimages\\bgimage_a");
    auto* e = new UPlace;
    e->Init();
    e->fromMission = true;
    e->SetParent(location_, 0);
    e->Position[0] = 700;
    GMEObject* place = editor_.AddObject(e, 0);
    ASSERT_NE(place, nullptr);
    // This is the point the camera is heading for, not where it has got to, so the checks need no
    // time to pass.
    const Vector3 centre = scene_->Camera.TargetMotion.TargetPos;
    // The focus is not among the dragged: the centre stays.
    editor_.focus = place;
    editor_.StartDrag();
    editor_.EndDrag();
    EXPECT_FALSE(editor_.dragging);
    EXPECT_TRUE(Near(scene_->Camera.TargetMotion.TargetPos, centre));
    // It is: the centre goes to where it was dragged.
    dragged->SetSelected(false);
    place->SetSelected(true);
    editor_.StartDrag();
    // Moves the place directly between start and end, from 700 to 900. The camera must use the
    // position at the end of the drag, not the one it began with.
    e->Position[0] = 900;
    editor_.EndDrag();
    EXPECT_TRUE(Near(scene_->Camera.TargetMotion.TargetPos, Vector3(900, 0, 0)));
}

TEST_F(SceneEditTest, OnlyADragWithTheLeftButtonHoldsTheCursor) {
    Start();
    DApplication& app = App();
    Image("bgimages\\bgimage_a");
    const struct {
        bool drag, rotate;
        int buttons;
        bool held;
    } cases[] = {
        {true, false, 1, true},    // a depth drag
        {true, false, 0, false},   // a drag across the view
        {false, true, 1, false},   // turning about the view axis
        {false, false, 1, false},  // no gesture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons + 2 * c.drag + 4 * c.rotate);
        // The gesture flags are set by hand, so each row tests one combination without the side
        // effects of starting a real drag or turn.
        editor_.dragging = c.drag;
        editor_.rotating = c.rotate;
        // Cleared for each row, since the first row sets it and would otherwise make the later
        // ones fail.
        app.WarpCursor = false;
        app.MouseButtons = c.buttons;
        app.PrevMouseY = 100;
        app.MouseY = 110;
        EXPECT_TRUE(editor_.OnInput(WM_MOUSEMOVE, 0, 0));
        EXPECT_EQ(app.WarpCursor, c.held);
    }
    editor_.dragging = editor_.rotating = false;
}

// The right button moves the battle camera: it orbits, rolls with Ctrl
// (dy / sy / 200 pi) and zooms with the left button held too (the
// distance times e^(dy / sy / 70): moving down backs away, up comes near).
TEST_F(SceneEditTest, TheRightButtonOrbitsRollsOrZoomsTheBattleCamera) {
    Start();
    DApplication& app = App();
    // Mouse travel is divided by the device's vertical scale, with 1 used when there is no device
    // or its scale is not positive. The expected values below divide by the same number.
    const float sy = editor_.Device && editor_.Device->ScaleY > 0 ? editor_.Device->ScaleY : 1;
    const CameraRig& rig = scene_->Camera;
    // The distance from the eye to the looked-at point once the rig's
    // motions have come to rest.
    auto distance = [](CameraRig r) {
        r.Update(5.0f);
        return VectorLength(VectorSub(r.Eye, r.TargetMotion.Position));
    };
    // With a scale of 1, a dy of 100 orbits by pi / 4 or rolls by pi / 2. A dy of 20 multiplies
    // the distance by about 1.33, from 10000 to 13300, and -50 by about 0.49, to 4900.
    struct Case {
        int buttons, modifiers, dy;
        float pitch, roll, zoom;  // what the move adds; the distance's factor
        const char* what;
    } cases[] = {
        {2, 0, 100, 100 / sy / 400 * kPi, 0, 1, "orbit"},
        {2, int(KEYMOD_CTRL), 100, 0, 100 / sy / 200 * kPi, 1, "roll with Ctrl"},
        {3, 0, 20, 0, 0, std::exp(20 / sy / 70), "zoom out with both buttons"},
        {3, 0, -50, 0, 0, std::exp(-50 / sy / 70), "zoom in with both buttons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each move from the battle's opening view, 10000 out.
        scene_->Camera.Place(0, Vector3{0, 0, -10000}, Vector3{0, 0, 0});
        // The targets are read, not the current angles: they change at once with the mouse, while
        // the motion towards them takes time.
        const float pitch = rig.OrbitMotion.TargetPos.x, roll = rig.RollMotion.TargetPos.z;
        const float before = distance(rig);
        ASSERT_NEAR(before, 10000, 1);
        app.MouseButtons = c.buttons;
        app.KeyModifiers = c.modifiers;
        // Equal x values leave a purely vertical move, so no sideways turn mixes into the result.
        app.PrevMouseX = app.MouseX = 300;
        app.PrevMouseY = 100;
        app.MouseY = 100 + c.dy;
        EXPECT_TRUE(editor_.OnInput(WM_MOUSEMOVE, 0, 0));
        EXPECT_NEAR(rig.OrbitMotion.TargetPos.x - pitch, c.pitch, 1e-4f);
        EXPECT_NEAR(rig.RollMotion.TargetPos.z - roll, c.roll, 1e-4f);
        // The tolerance grows with the expected factor, which makes it a relative error. For orbit
        // and roll the factor is 1: they must not change the distance.
        EXPECT_NEAR(distance(rig) / before, c.zoom, 1e-3f * c.zoom) << before;
    }
}

// A left click picks the object under the mouse alone; with Ctrl held (the
// application's modifier bits) it adds the object to the selection or takes
// it out, whatever else is selected.
TEST_F(SceneEditTest, ACtrlClickTogglesTheObjectUnderTheMouse) {
    Start();
    DApplication& app = App();
    GMEObject* a = Image("bgimages\\bgimage_a");
    GMEObject* b = Image("bgimages\\bgimage_a");
    ASSERT_TRUE(a && b);
    // Each row starts from the selection the one before it left, so their order matters. Both
    // images begin selected, and the first plain click must drop b. The vectors are compared in
    // order, so an object added with Ctrl is expected at the end.
    struct Case {
        int modifiers;
        GMEObject* hover;
        std::vector<GMEObject*> after;
    } cases[] = {
        {0, a, {a}},
        {int(KEYMOD_CTRL), b, {a, b}},
        {int(KEYMOD_CTRL), a, {b}},
        {0, a, {a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.size());
        app.KeyModifiers = c.modifiers;
        // Hover is set directly, so the result does not depend on where the images appear on the
        // screen.
        editor_.hover = c.hover;
        EXPECT_TRUE(editor_.OnInput(WM_LBUTTONDOWN, 0, 0));
        EXPECT_EQ(editor_.selection, c.after);
    }
}

}  // namespace
