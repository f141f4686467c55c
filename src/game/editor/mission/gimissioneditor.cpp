// The mission editor mode: activation, the object list, selection,
// picking, keys and mouse, saving and reloading.
#include "game/editor/mission/gimissioneditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dutils.h"
#include "game/editor/mission/addobjects.h"
#include "game/editor/mission/editorwindows.h"
#include "game/editor/mission/missionfile.h"
#include "game/editor/mission/movieflavour.h"
#include "game/neighbours.h"
#include "game/worldview/gvspace.h"
#include "platform/box.h"
#include "platform/window/messages.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ugenerator.h"
#include "universe/usysgen.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// Points to the editor constructed last. The constructor sets it and the destructor clears it
// again, but only when it still points to the object being destroyed, so an older editor that goes
// late does not wipe out a newer one.
GIMissionEditor* g_editor = nullptr;

Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Scale(const Vector3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Length(const Vector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

const char* WindowTitle() { return Game && Game->Title[0] ? Game->Title : "Quarn"; }

// The boxes of the editor: Qt's when its windows exist, else the
// platform's (headless: the default answer).
GIMissionEditor::Answer AskWithBox(const char* question, bool withCancel) {
    // Here 0 and 1 are Yes and No, and any other return value counts as Cancel. The box below
    // offers OK and Cancel only, so it never yields No; a caller that passes false for withCancel
    // has to compare the answer with Yes.
    if (withCancel) {
        switch (MissionEditorWindows::AskYesNoCancel(WindowTitle(), question)) {
            case 0: return GIMissionEditor::Answer::Yes;
            case 1: return GIMissionEditor::Answer::No;
            default: return GIMissionEditor::Answer::Cancel;
        }
    }
    return ShowBox(WindowTitle(), question, BoxButtons::OkCancel, BoxIcon::Question) == BoxAnswer::Ok
               ? GIMissionEditor::Answer::Yes
               : GIMissionEditor::Answer::Cancel;
}

}  // namespace

// The distance changes by a ratio, not by a fixed step, so the same mouse movement feels alike
// near and far. With sy 1, a dy of 70 multiplies it by e: 100 becomes about 272, and a dy of -70
// gives about 37. A scale of zero or less counts as 1, and the result stays between 5 and 50000.
float StepDragDistance(float distance, float dy, float sy) {
    const float d = distance * std::exp(dy / (sy > 0 ? sy : 1.0f) / 70.0f);
    return std::clamp(d, 5.0f, 50000.0f);
}

GIMissionEditor* MissionEditor() { return g_editor; }

// Questions go through the Ask member, which starts as the box function; QueryClose and
// ReloadMission depend on it being set.
GIMissionEditor::GIMissionEditor() {
    g_editor = this;
    Ask = AskWithBox;
}

GIMissionEditor::~GIMissionEditor() {
    windows.reset();
    selection.clear();
    while (!objects.empty()) FreeObject(objects.back());
    if (g_editor == this) g_editor = nullptr;
}

// ---------------------------------------------------------------- list

void GIMissionEditor::InsertSorted(GMEObject* o) {
    const std::string key = o->GetSortKey();
    // The list must already be sorted. The search runs from the back and stops behind the last
    // object whose key is not greater, so objects with equal keys stay in the order they were
    // added: a B put into A, C, C lands before the first C, another C after both.
    auto it = objects.end();
    while (it != objects.begin()) {
        if (CompareSortKeys((*(it - 1))->GetSortKey(), key) <= 0) break;
        --it;
    }
    objects.insert(it, o);
}

// An object is made either for an entity or, with a null entity, for the fleet entry with the
// given number. When Init refuses, Destroy undoes what it had begun before the memory goes, and
// the caller gets null, which it has to expect.
GMEObject* GIMissionEditor::AddObject(UEntity* entity, int fleetEntry, GMEObject* parent) {
    auto* o = new GMEObject;
    if (!o->Init(this, entity, fleetEntry, parent)) {
        o->Destroy();
        delete o;
        return nullptr;
    }
    return o;
}

// Whichever part of an object is passed, the whole object goes from its root, so callers must copy
// what they still need from it first, as DeleteSelection does. The loops that free objects.back()
// until the list is empty end only because Destroy takes the object out of that list.
void GIMissionEditor::FreeObject(GMEObject* o) {
    if (!o) return;
    GMEObject* root = o->Root();
    root->Destroy();
    delete root;
}

// Fills the list from the places of the battle and their direct children, then adds what has no
// entity: cameras in the movie flavour, otherwise fleet entries. Without a world view the loop
// runs over an empty list. At the end something is focused and selected, if there is anything.
void GIMissionEditor::BuildObjectList() {
    GVSpace* view = WorldView();
    unlisted.clear();
    GMEObject* firstShip = nullptr;
    const bool movie = MovieFlavour::Active();
    for (UEntity* location : view ? view->uScene : std::vector<UEntity*>{}) {
        // The movie flavour lists only ships and cameras.
        if (location->typeId == kUQuarnGate && !movie) AddObject(location, 0);
        for (UEntity* e = location->children ? location->children->first : nullptr; e; e = e->next) {
            // Entities that do not come from the mission are listed only when they are ships with
            // Behaviour 0; the rest of the universe's own entities stay out of the editor.
            const bool universeShip = e->typeId == kUShip && static_cast<UShip*>(e)->Behaviour == 0;
            if (!e->fromMission && !universeShip) continue;
            if (movie && e->typeId != kUShip) continue;
            GMEObject* o = AddObject(e, 0);
            if (!o) {
                // Save writes the unlisted entities along with the listed ones. Without this list,
                // a mission entity that got no editor object would be missing from the file after
                // the next save.
                if (e->fromMission) unlisted.push_back(e);
                LogPrint("mission editor: \"%s\" is not listed (no battle object of its own)", e->Name.c_str());
                continue;
            }
            if (!firstShip && o->ship) firstShip = o;
        }
    }
    if (movie) {
        MovieFlavour::AddCameraObjects(this);
    } else if (mission) {
        for (int id = 1; id <= kMissionFleetEntries; ++id) {
            const FleetEntry* f = mission->GetFleetEntry(id);
            if (f->Defined && f->HasGate && !f->GateName[0]) AddObject(nullptr, id);
        }
    }
    // The first ship is preferred to the first object in sort order. With an empty list there is
    // nothing to orbit, so the camera is put at the origin, looking along positive z.
    GMEObject* first = firstShip ? firstShip : objects.empty() ? nullptr : objects.front();
    if (first) {
        FocusObject(first);
        first->SetSelected(true);
    } else if (scene) {
        scene->Camera.Place(0, Vector3{0, 0, 0}, Vector3{0, 0, 1});
    }
}

// ---------------------------------------------------------------- mode

void ReleaseBattleForEditing(TScene* scene) {
    if (!scene) return;
    scene->DeselectAll();
    if (scene->LookedAt) scene->CamLookAtShip(0.5f, nullptr);
}

// The scene and the mission are taken first, and without either one the method returns before
// activeEditor is set, so OnKey and OnInput turn down what they get. The object list is built
// before the windows are shown and updated, because they present that list.
void GIMissionEditor::OnActivated() {
    GVSpace* view = WorldView();
    scene = view ? view->Battle() : nullptr;
    mission = ActMission;
    if (!scene || !mission) {
        LogPrint("mission editor: %s", !mission ? "no active mission" : "no battle scene");
        return;
    }
    activeEditor = true;
    // New and retextured background images take their names from the
    // texture lists of the game folder.
    if (BgImageTextures.empty()) BuildTextureLists();
    ReleaseBattleForEditing(scene);
    if (Device) {
        // The projection function reads the global Device when it is called, not when it is set,
        // so it must not be called without a device. It reports success only when both low bits of
        // the result of ProjectPoint are set.
        ScaleY = Device->ScaleY;
        Project = [this](const Vector3& p, float& x, float& y, float& w) {
            Vector3 s;
            float rhw = 0;
            const int in = Device->ProjectPoint(p, &s, nullptr, &rhw);
            x = s.x;
            y = s.y;
            w = rhw;
            return (in & 3) == 3;
        };
    }
    BuildObjectList();
    if (!windows) windows = MissionEditorWindows::Create(this);
    if (windows) {
        windows->CloseRunning();
        windows->Show(true);
    }
    // Comes after the list is built and the windows exist, so that a fresh session starts
    // unmodified and the state of the save control matches the flag.
    SetModified(false);
    UpdateDialogs(255);
    LogPrint("mission editor: mission %d, %zu objects", mission->ID, objects.size());
    for (GMEObject* o : objects) LogPrint("  %s", o->GetListName().c_str());
    if (windows) LogPrint("mission editor: window \"Mission Editor\" lists %d objects", windows->ListedCount());
    else LogPrint("mission editor: no windows (no Qt platform)");
}

// Undoes OnActivated, but hides the windows instead of destroying them, so the next activation
// uses them again. The selected flags are cleared directly and not through SetSelected, as the
// objects are about to be freed. hover, focus and placeView would otherwise point to things that
// the next session may no longer have.
void GIMissionEditor::OnDeactivated() {
    if (windows) windows->Show(false);
    if (scene && !MovieFlavour::Active()) scene->CustomView = false;
    if (MovieFlavour::Active()) MovieFlavour::Deactivate(this);
    selection.clear();
    for (GMEObject* o : objects) o->selected = false;
    while (!objects.empty()) FreeObject(objects.back());
    hover = focus = nullptr;
    placeView = nullptr;
    unlisted.clear();
    dragging = rotating = scaling = intensity = false;
    activeEditor = false;
}

// True means that closing may go on. A save that fails returns false as well, so the editor stays
// open with its changes instead of losing them.
bool GIMissionEditor::QueryClose() {
    if (!modified) return true;
    switch (Ask("Save changes?", true)) {
        case Answer::Cancel: return false;
        case Answer::Yes: return Save();
        case Answer::No: return true;
    }
    return true;
}

void GIMissionEditor::Tick(float dt) {
    if (MovieFlavour::Active()) MovieFlavour::Step(this, dt);
    else ShowPlaceView();
}

void GIMissionEditor::ShowPlaceView() {
    if (!scene) return;
    // This runs again on each tick outside the movie flavour, so setting placeView to null is all
    // it takes to leave the view from a place: the next tick turns CustomView off.
    if (!placeView) {
        scene->CustomView = false;
        return;
    }
    // The scene is seen from the place, along its facing direction, with
    // the battle's own field of view and no shake.
    Matrix4 world;
    const Vector3 eye{placeView->Position[0], placeView->Position[1], placeView->Position[2]};
    EulerToMatrix(&world, eye, Vector3{placeView->Orientation[0], placeView->Orientation[1], placeView->Orientation[2]});
    scene->CustomView = true;
    scene->CustomCamPos = eye;
    // The matrix above carries points from the place's frame into the world. A camera needs the
    // opposite direction, so its inverse is stored.
    scene->CustomCamMatrix = InverseMatrix(world);
    scene->CustomFov = scene->DefaultFov();
    scene->CustomShake = 0;
    scene->CustomBackgroundOffset = Vector3{0, 0, 0};
}

// Keeps the flag and the save control of the windows in step. Writing to modified directly would
// leave the control in its old state.
void GIMissionEditor::SetModified(bool on) {
    modified = on;
    if (windows) windows->SetSaveEnabled(on);
}

void GIMissionEditor::MessageBox(const std::string& text) {
    ShowBox(WindowTitle(), text.c_str(), BoxButtons::Ok, BoxIcon::Stop);
}

// ---------------------------------------------------------------- selection

void GIMissionEditor::SelectAll() {
    for (GMEObject* o : objects) o->SetSelected(true);
}

// SetSelected(false) takes the object out of the selection, which is what ends the loop. Reading
// the front anew each time avoids stepping through a list that shrinks underneath.
void GIMissionEditor::ClearSelection() {
    while (!selection.empty()) selection.front()->SetSelected(false);
}

void GIMissionEditor::DeleteSelection() {
    const bool movie = MovieFlavour::Active();
    // Each pass either deselects the front object or frees it, so the selection gets shorter. It
    // is read afresh each time because deleting one entity can also free other selected objects
    // that lie inside it.
    while (!selection.empty()) {
        GMEObject* o = selection.front();
        GMEObject* root = o->Root();
        // Objects without an entity and entities of the mission may go; entities of the universe
        // are only deselected. In the movie flavour the kind must be a camera too, so the recorded
        // ships stay even when they are marked as the mission's.
        const bool deletable = (!root->entity || root->entity->fromMission) && (!movie || root->kind == kMECamera);
        if (!deletable) {
            o->SetSelected(false);
            continue;
        }
        // The objects go first (they only refer to the target), then what
        // the battle made for the target, then the target: a universe ship
        // takes its battle ship with it.
        UEntity* entity = root->entity;
        FleetEntry* entry = root->fleetEntry;
        TGate* gate = root->gate;
        // Track numbers start at 0, so -1 stands for no track. This value and the pointers above
        // are copied now because FreeObject deletes root, and they are used after it.
        const int track = root->kind == kMECamera ? root->cameraTrack : -1;
        if (placeView && root->place == placeView) placeView = nullptr;
        FreeObject(root);
        if (track >= 0) MovieFlavour::DeleteCameraTrack(this, track);
        // A fleet entry is a slot inside the mission record, not an entity, so it is reset in
        // place. It has no entity to delete, and the pass ends at the next line.
        if (entry) *entry = FleetEntry{};
        if (!entity) continue;
        // The entity's children go with it (the ships inside a hub gate):
        // their objects go first.
        auto inside = [entity](const UEntity* e) {
            // Starts at the parent, so the entity does not count as being inside itself, and
            // climbs to the top, so children of children are found too. A null entity, as a fleet
            // entry has, gives false.
            for (const UEntity* p = e ? e->parent : nullptr; p; p = p->parent)
                if (p == entity) return true;
            return false;
        };
        // The search begins again after each FreeObject, because freeing changes the list and
        // would leave an iterator into it invalid.
        for (;;) {
            auto it = std::find_if(objects.begin(), objects.end(),
                                   [&inside](GMEObject* o) { return inside(o->Root()->entity); });
            if (it == objects.end()) break;
            GMEObject* inner = (*it)->Root();
            if (placeView && inner->place == placeView) placeView = nullptr;
            FreeObject(inner);
        }
        unlisted.erase(std::remove_if(unlisted.begin(), unlisted.end(), inside), unlisted.end());
        auto drop = [entity](std::vector<UEntity*>& list) {
            list.erase(std::remove(list.begin(), list.end(), entity), list.end());
        };
        // The scene and the world view hold plain pointers to entities. Each list that may contain
        // this one has to let go of it before the delete below, or it would keep a dangling
        // pointer.
        if (scene) {
            // A zone that goes leaves the battle by itself (its deletion
            // tells the running battle).
            if (entity->typeId == kUBgImage) scene->RemoveBackgroundItem(entity);
            // A hub gate is one of the places the battle was built from.
            drop(scene->Entities);
        }
        if (GVSpace* view = WorldView()) drop(view->uScene);
        // A pipe's or hub gate's battle gate leaves the gate list and every
        // ship and formation that used it.
        delete gate;
        delete entity;
    }
    SetModified(true);
}

void GIMissionEditor::SyncSelectionFromList(const std::vector<bool>& marks) {
    // Marks and objects are matched by index, so the rows of the window must follow the order of
    // the object list. When the lengths differ the shorter one decides: with 5 objects and 3
    // marks, the last two objects keep their state.
    for (size_t i = 0; i < objects.size() && i < marks.size(); ++i) objects[i]->SetSelected(marks[i]);
    UpdateDialogs(28);
}

// Also leaves the view from a place, since the camera could not be seen to move while that view is
// on. A null object clears the focus and makes the camera approach without a new target.
void GIMissionEditor::FocusObject(GMEObject* o) {
    focus = o;
    placeView = nullptr;
    if (!scene) return;
    if (!o) {
        scene->Camera.Approach(0.1f);
        return;
    }
    scene->Camera.SetFreeMode(false);
    // The distance is two and a half times the object's radius, so small and large objects fill a
    // similar part of the picture: a radius of 40 is seen from 100.
    scene->Camera.OrbitTo(0.5f, 2.5f * o->GetRadius(false), o->GetPosition(), Vector3{CameraRig::kKeepRoll, 0, 0},
                          true);
}

// Among the screen boxes that contain the point the smallest wins, so a small object can be picked
// although a large one surrounds it: between boxes of 100 by 100 and 10 by 20 the second is taken.
// Left and top edges belong to a box, right and bottom edges do not. On equal areas the object
// earlier in the list is kept.
GMEObject* GIMissionEditor::PickAt(float x, float y) const {
    GMEObject* best = nullptr;
    float bestArea = 0;
    for (GMEObject* o : objects) {
        const MEScreenBox b = o->GetScreenBox();
        if (!b.onScreen) continue;
        if (!(b.left <= x && x < b.right && b.top <= y && y < b.bottom)) continue;
        const float area = (b.right - b.left) * (b.bottom - b.top);
        if (!best || area < bestArea) {
            best = o;
            bestArea = area;
        }
    }
    return best;
}

// ---------------------------------------------------------------- windows

void GIMissionEditor::UpdateDialogs(int flags) {
    // Without windows there is nothing to refresh, so callers need not test for them first.
    if (windows) windows->Update(flags);
}

void GIMissionEditor::ToggleCheck(int id) {
    if (!windows) return;
    // Any state other than 1 becomes 1, so a box that is neither on nor off is switched on by the
    // first click.
    const int state = windows->CheckState(id) == 1 ? 0 : 1;
    windows->SetCheckState(id, state);
    // This box changes data of the selected entities and so marks the mission modified. The
    // display boxes below change only what the editor shows and leave the flag alone.
    if (id == 1113) {
        for (GMEObject* o : selection)
            if (o->entity) o->entity->fromDynamic = state == 1;
        SetModified(true);
        UpdateDialogs(5);
        return;
    }
    // All six display boxes are applied again, not just the one clicked. A box that is neither 0
    // nor 1 leaves its bit as each object has it. For bit 2 the mask is 4: a displayMask of 5
    // becomes 1 when the box is off.
    for (int bit = 0; bit < 6; ++bit) {
        const int s = windows->CheckState(kDisplayCheckIds[bit]);
        for (GMEObject* o : selection) {
            if (s == 1) o->displayMask |= 1 << bit;
            else if (s == 0) o->displayMask &= ~(1 << bit);
        }
    }
}

// Returns whether the id belongs to the editor, not whether the action succeeded: a failed save or
// a cancelled close still gives true.
bool GIMissionEditor::EditorCommand(int id) {
    switch (id) {
        case 1111:
            SelectAll();
            UpdateDialogs(30);
            return true;
        case 1110:
            DeleteSelection();
            UpdateDialogs(255);
            return true;
        case 1112:
            if (windows) windows->ShowAddObjects();
            return true;
        case 1098:
            // In the movie flavour Save returns before it reaches its own SetModified(false), so
            // the flag is cleared here for both cases.
            if (Save()) SetModified(false);
            return true;
        case 1101: SaveAndStart(); return true;
        case 1102: ReloadMission(false); return true;
        case 1165:
            if (QueryClose())
                if (GVSpace* v = WorldView()) {
                    v->CloseMissionEditor();
                    v->ShowMainMenu();
                }
            return true;
        case 1126:
        case 1125:
        case 1143:
        case 1128:
        case 1100:
        case 1127: MovieFlavour::Command(this, id); return true;
        default: break;
    }
    for (int check : kEditorCheckIds)
        if (check == id) {
            ToggleCheck(id);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- saving

bool GIMissionEditor::Save() {
    if (MovieFlavour::Active()) return MovieFlavour::Save(this);
    std::vector<UEntity*> roots;
    // Only roots are passed on; parts of an object are covered by their root. Objects for fleet
    // entries have no entity and add a null pointer, which the writer has to accept.
    for (GMEObject* o : objects)
        if (!o->parent) roots.push_back(o->entity);
    roots.insert(roots.end(), unlisted.begin(), unlisted.end());
    std::string error;
    // On failure the method returns without touching the modified flag, so the changes still count
    // as unsaved and QueryClose will ask again.
    if (!WriteMissionFile(mission, roots, &error)) {
        LogPrint("mission editor: the mission was not saved: %s", error.c_str());
        MessageBox("The mission was not saved.\n" + error);
        return false;
    }
    LogPrint("mission editor: mission %d saved to \"%s\"", mission ? mission->ID : 0, MissionHostPath(mission).c_str());
    SetModified(false);
    return true;
}

bool GIMissionEditor::ReloadMission(bool keepPlaying, bool ask) {
    // The mission reloaded is the one the universe runs: the editor's own
    // record may be of a mission edited before another was started.
    if (!ActMission || !Universe) return false;
    mission = ActMission;
    // The question comes before anything is closed or deleted, so an answer other than Yes leaves
    // the editor as it was. With keepPlaying it is skipped; SaveAndStart, which passes that, has
    // just saved.
    if (ask && !keepPlaying && modified && Ask("Discard all changes and reload mission?", false) != Answer::Yes)
        return false;
    GVSpace* view = WorldView();
    if (!view) return false;
    // The id, the file name and the editing state are copied here because the steps below close
    // the editor and delete the record they are read from.
    const int id = mission->ID;
    const std::string file = mission->FileName;
    const bool editAgain = !keepPlaying && view->missionEditorOn;
    view->CloseMissionEditor();
    // The editor keeps no pointer to the record that goes: the running
    // window and the next save take the one read again.
    mission = nullptr;
    delete Missions[id];
    // Emptying the slot avoids a dangling pointer and makes the test below meaningful: a slot that
    // is filled after loading proves that the file brought this mission back under the same id.
    Missions[id] = nullptr;
    // The scene and the record are gone by now: a mission that cannot be
    // read and set up again leaves nothing to go on with.
    if (!LoadMissionFile(file.c_str()) || !Missions[id])
        ReportAssertion("LoadMissionFile(file.c_str())", __FILE__, __LINE__);
    mission = Missions[id];
    if (!mission->PrepareCreatedLocation())
        ReportAssertion("mission->PrepareCreatedLocation()", __FILE__, __LINE__);
    LogPrint("mission editor: mission %d read again from \"%s\", %s", id, file.c_str(),
             editAgain ? "edited again" : "entered for play");
    return editAgain ? view->OpenMissionEditor(id, 0, nullptr) : view->EnterMission(id, 0, true);
}

bool GIMissionEditor::SaveAndStart() {
    // Saving has to come first, because the reload takes the mission from its file and would
    // otherwise drop the edits. If it fails, nothing is closed and the editor goes on.
    if (!Save()) return false;
    if (!ReloadMission(true)) return false;
    OpenRunningWindow();
    return true;
}

void GIMissionEditor::OpenRunningWindow() {
    // The window acts on the mission being played, not on one edited before;
    // a record the universe no longer holds is forgotten.
    if (ActMission) mission = ActMission;
    else if (std::find(std::begin(Missions), std::end(Missions), mission) == std::end(Missions)) mission = nullptr;
    if (!windows) windows = MissionEditorWindows::Create(this);
    LogPrint("mission editor: window \"Running Mission\" for mission %d%s", mission ? int(mission->ID) : 0,
             windows ? "" : " (no windows: no Qt platform)");
    if (windows) windows->OpenRunning();
}

// ---------------------------------------------------------------- adding

GMEObject* GIMissionEditor::AddFromWindow(int position, const std::string& name, int shipType, int classId,
                                          int race) {
    // New entities are attached to the first place the battle was built from. If there is none, or
    // it has no list of children to append to, nothing is added.
    UEntity* location = scene && !scene->Entities.empty() ? scene->Entities.front() : nullptr;
    if (!scene || !mission || !location || !location->children) return nullptr;
    GMEObject* made = nullptr;
    // A new mission entity in the location; `beforeBinding` makes what the
    // editor object needs in the battle (false: nothing is added).
    auto adopt = [&](UEntity* e, const std::function<bool()>& beforeBinding = nullptr) {
        // The entity is appended behind the existing children and prepared before beforeBinding
        // runs, so that function can rely on its place in the universe. The editor object is bound
        // last.
        e->Init();
        e->SetName(name.c_str());
        e->fromMission = true;
        e->SetParent(location, location->children->count);
        e->Prepare();
        if (!beforeBinding || beforeBinding()) made = AddObject(e, 0);
        // A refused addition is undone here: the entity leaves the location and is deleted. After
        // adopt, the entity may therefore be touched only if made is set, which the cases below
        // check before putting it into a scene list.
        if (!made) {
            e->SetParent(nullptr, 0);
            delete e;
        }
    };
    // The position counts from 0 while the kinds count from 1, hence the added one.
    switch (position + 1) {
        case kMEFleetEntry: {
            // For a fleet entry the name holds its number. Text without a leading number gives 0
            // from atoi. A number without an entry, or one whose entry is already defined, is
            // refused so that existing data is not overwritten.
            const int id = std::atoi(name.c_str());
            FleetEntry* f = mission->GetFleetEntry(id);
            if (!f || f->Defined) return nullptr;
            *f = FleetEntry{};
            f->Defined = true;
            f->HasGate = true;
            f->GateDir = Vector3{0, 0, 1};
            made = AddObject(nullptr, id);
            break;
        }
        case kMELight:
        case kMERadiation:
        case kMEHider: {
            auto* e = new UEffect;
            // The kind is known before binding: the editor object's kind
            // follows it.
            adopt(e, [&] {
                // The kind is position + 1, so the category is the kind minus 2. Reordering the
                // kinds of light, radiation and hider would change the categories that are made.
                e->Category = position - 1;
                e->DecayType = 1;
                return true;
            });
            if (made) scene->Effects.push_back(e);
            break;
        }
        case kMEObstacle: {
            auto* e = new UObstacle;
            adopt(e);
            if (made) scene->Obstacles.push_back(e);
            break;
        }
        case kMEPlace: adopt(new UPlace); break;
        case kMEPipe: {
            auto* e = new UPipe;
            TGate* gate = nullptr;
            adopt(e, [&] {
                // The pipe's battle gate, prepared with its scene entities.
                gate = new TGate;
                if (gate->Init(scene, gkPipeEntry, nullptr, e) && gate->MakeReady()) return true;
                LogPrint("mission editor: the pipe \"%s\" cannot be made in the battle", name.c_str());
                return false;
            });
            if (!made) delete gate;
            break;
        }
        case kMEBgImage: {
            const std::string texture = NextBgImageTexture("", false);
            // A name as long as the buffer would leave no room for the closing zero, so it is
            // refused instead of being cut to a name that matches no texture. This happens before
            // the entity is created, so there is nothing to undo.
            if (texture.empty() || texture.size() >= sizeof UBgImage::Texture) {
                LogPrint("mission editor: no background image added: the background texture list is empty");
                return nullptr;
            }
            auto* e = new UBgImage;
            adopt(e, [&] {
                std::snprintf(e->Texture, sizeof e->Texture, "%s", texture.c_str());
                return true;
            });
            if (made) scene->AddBackgroundItem(e);
            break;
        }
        case kMEShip:
        case kMEAsteroid: {
            const bool asteroid = position + 1 == kMEAsteroid;
            // For an asteroid the ship type and race passed in are ignored, which makes the class
            // below mandatory. Without a ship type, only classes from 1 to kShipClassCount - 1 are
            // accepted.
            if (asteroid) shipType = 0, race = -1;
            if (!shipType && (classId < 1 || classId >= kShipClassCount)) return nullptr;
            const int behaviour = Universe && classId > 0 ? Universe->ShipClasses[classId].Behaviour : 0;
            TShip* s = scene->Ship_Create(classId, shipType, race, name.c_str(), asteroid ? 4 : behaviour);
            if (s && s->uShip) {
                // Without this mark the ship would count as one of the universe's own:
                // DeleteSelection would only deselect it. The mark is set before the editor object
                // is made.
                s->uShip->fromMission = true;
                made = AddObject(s->uShip, 0);
            }
            break;
        }
        case kMENavPoint: {
            const float white[4] = {1, 1, 1, 1};
            TShip* s = scene->Ship_AddNavigPoint(name.c_str(), Vector3{0, 0, 0}, white, -1, 0, false, false);
            if (s && s->uShip) {
                s->uShip->fromMission = true;
                made = AddObject(s->uShip, 0);
            }
            break;
        }
        default: return nullptr;
    }
    // A failed addition ends here, before the selection, the modified flag or the windows are
    // touched.
    if (!made) return nullptr;
    ClearSelection();
    made->SetSelected(true);
    SetModified(true);
    UpdateDialogs(255);
    return made;
}

std::string GIMissionEditor::AsteroidPrefix() const {
    std::vector<std::string> names;
    for (GMEObject* o : objects)
        if (o->kind == kMEAsteroid && o->entity) names.push_back(o->entity->Name);
    return NextAsteroidPrefix(names);
}

int GIMissionEditor::GenerateAsteroids(int count, const Vector3& radii, int firstClass, int lastClass, float power,
                                       const std::string& prefix) {
    UEntity* location = scene && !scene->Entities.empty() ? scene->Entities.front() : nullptr;
    if (!scene || !location || count <= 0) return 0;
    UAsteroidGenerator generator;
    generator.Count = count;
    generator.HalfSize = radii;
    generator.MinClass = firstClass;
    generator.MaxClass = lastClass;
    generator.ClassExponent = power;
    std::vector<UShip*> made;
    // A generator that stops early does not undo its work. The asteroids made so far are kept,
    // listed and counted: if 50 were wanted and 30 were made, the method returns 30.
    if (!generator.Generate(location, scene, 1, &made, prefix.c_str()))
        LogPrint("mission editor: the asteroid group stopped after %zu asteroids", made.size());
    ClearSelection();
    GMEObject* first = nullptr;
    for (UShip* s : made) {
        s->fromMission = true;
        GMEObject* o = AddObject(s, 0);
        if (!o) continue;
        o->SetSelected(true);
        if (!first) first = o;
    }
    if (first) {
        focus = first;
        // The view is meant for the whole group, so the distance comes from its largest half size
        // and not from the first asteroid's radius, as FocusObject would take it. Half sizes of
        // 100, 400 and 200 give 1000.
        const float far = std::max({radii.x, radii.y, radii.z}) * 2.5f;
        scene->Camera.OrbitTo(0.5f, far, first->GetPosition(), Vector3{CameraRig::kKeepRoll, 0, 0}, true);
    }
    if (!made.empty()) SetModified(true);
    UpdateDialogs(255);
    return int(made.size());
}

// ---------------------------------------------------------------- formation

bool GIMissionEditor::FormSelection() {
    std::vector<TShip*> ships;
    GMEObject* entry = nullptr;
    // No race has been seen yet at -2. The value -1 would not do, because it is itself passed as a
    // race when ships are created.
    int race = -2;
    // The whole selection is checked before anything is built, so a refusal moves no ship. Allowed
    // are ships of one race and at most one fleet entry, which then says where the formation goes.
    for (GMEObject* o : selection) {
        if (o->kind == kMEFleetEntry) {
            if (entry) return false;
            entry = o;
            continue;
        }
        if (o->kind != kMEShip || !o->ship) return false;
        const int r = static_cast<UShip*>(o->entity)->GetRace();
        if (race != -2 && r != race) return false;
        race = r;
        ships.push_back(o->ship);
    }
    if (ships.empty() || !scene) return false;
    auto* formation = new TFormation;
    formation->Init(scene);
    for (TShip* s : ships) formation->AddShip(s);
    formation->Start();
    if (entry) {
        const Vector3 d = entry->fleetEntry->GateDir;
        const float len = Length(d);
        // A direction of length zero cannot be normalised, so positive z takes its place. The
        // first ship is put 2000 units along the direction: from a gate at the origin facing
        // positive z, that is (0, 0, 2000).
        const Vector3 dir = len > 0 ? Scale(d, 1 / len) : Vector3{0, 0, 1};
        const Vector3 at = Add(entry->fleetEntry->GatePos, Scale(dir, 2000));
        // Pitch and yaw are taken from the unit direction: (1, 0, 0) gives pitch 0 and yaw of a
        // quarter turn. The clamp is needed because rounding can push dir.y slightly past 1, where
        // asin yields no number. The third angle is 60 degrees.
        ships.front()->PutAt(at, Vector3{std::asin(std::clamp(dir.y, -1.0f, 1.0f)), std::atan2(dir.x, dir.z),
                                         1.0471976f});
    }
    // The wings are placed after the first ship has been moved. The formation serves only for this
    // arrangement: the ships are taken out of it again before it is deleted, so they keep their
    // new places without belonging to it.
    formation->PutWings();
    for (TShip* s : ships) formation->RemoveShip(s);
    delete formation;
    CentreCameraOn(focus);
    SetModified(true);
    return true;
}

// ---------------------------------------------------------------- gestures

void GIMissionEditor::StartDrag() {
    // A held key sends repeated key-down messages. Without the test for dragging, each repeat
    // would take a new anchor in the middle of the gesture.
    if (dragging || selection.empty() || MovieFlavour::TransportPlays()) return;
    rotating = scaling = intensity = false;
    dragging = true;
    // Seen through a camera the drag steers that camera: no anchor.
    if (!scene || !Device || MovieFlavour::CameraViewOn()) return;
    const Vector3 eye = Device->GetEyePosition();
    dragDistance = 1e30f;
    // The depth of the drag is the distance from the eye to the nearest selected object; the huge
    // start value loses to the first one.
    for (GMEObject* o : selection) dragDistance = std::min(dragDistance, Length(Sub(o->GetPosition(), eye)));
    dragDistance = std::clamp(dragDistance, 5.0f, 50000.0f);
    const Vector3 far = Device->UnprojectPoint(Vector3{float(Game ? Game->MouseX : 0), float(Game ? Game->MouseY : 0), 1},
                                               nullptr);
    const Vector3 ray = Sub(far, eye);
    const float len = Length(ray);
    // The anchor lies under the cursor at the drag depth: with a ray 1000 long and a depth of 50,
    // the ray is scaled by 0.05. A ray without length has no direction, so the eye itself is used.
    dragAnchor = len > 0 ? Add(eye, Scale(ray, dragDistance / len)) : eye;
    scene->DragPoint = dragAnchor;
    // Each object remembers its offset from the anchor. It therefore does not jump to the cursor
    // when the drag starts, and the selection keeps its arrangement.
    for (GMEObject* o : selection) o->dragOffset = Sub(o->GetPosition(), dragAnchor);
}

void GIMissionEditor::EndDrag() {
    dragging = false;
    // DragStep leaves the camera's target where it was; only when the drag ends does the target
    // move to the focused object.
    if (focus && focus->selected) CentreCameraOn(focus);
}

void GIMissionEditor::CentreCameraOn(const GMEObject* object) {
    if (scene && object) scene->Camera.TargetMotion.MoveTo(0.5f, object->GetPosition(), Vector3{0, 0, 0});
}

// OnInput passes variant 0 when no button is held, 1 with the left button, and 2 with the right
// button while looking through a movie camera. dx and dy are raw pixels and are divided by the
// screen scale in here.
void GIMissionEditor::DragStep(float dx, float dy, int variant) {
    if (!dragging) return;
    const float sx = Device && Device->ScaleX > 0 ? Device->ScaleX : 1.0f;
    const float sy = Device && Device->ScaleY > 0 ? Device->ScaleY : 1.0f;
    // Seen through the first selected camera, the drag steers it.
    if (MovieFlavour::CameraViewOn() && MovieFlavour::CameraDragStep(variant, dx, dy, sx, sy)) return;
    if (placeView && !selection.empty() && selection.front()->place == placeView) {
        // Seen from the place, the place moves in its own frame: sideways
        // and up with the mouse, forwards and back with a button held.
        const Vector3 local = variant != 0 ? Vector3{0, 0, -dy / sy} : Vector3{dx / sx, -dy / sy, 0};
        // Screen y grows downwards, hence the minus signs above: a dy of -20 at a scale of 2 moves
        // the place 10 units up, or 10 forwards with a button held.
        Matrix4 turn;
        EulerToMatrix(&turn, Vector3{0, 0, 0},
                      Vector3{placeView->Orientation[0], placeView->Orientation[1], placeView->Orientation[2]});
        Vector3 move{0, 0, 0};
        // The rows of the rotation matrix are the place's own axes in world coordinates, so
        // summing them, each times its share of the movement, turns the local step into a world
        // step. Without any rotation the two are equal.
        for (int axis = 0; axis < 3; ++axis) {
            const float k = axis == 0 ? local.x : axis == 1 ? local.y : local.z;
            move = Add(move, Scale(Vector3{turn.m[axis][0], turn.m[axis][1], turn.m[axis][2]}, k));
        }
        for (int i = 0; i < 3; ++i) placeView->Position[i] += i == 0 ? move.x : i == 1 ? move.y : move.z;
        SetModified(true);
        UpdateDialogs(20);
        return;
    }
    if (!Device) return;
    // With the left button the mouse changes the depth before the anchor is worked out again.
    // Without it the depth stays the same, so the objects slide around the eye at a constant
    // distance.
    if (variant == 1 && !MovieFlavour::CameraViewOn()) dragDistance = StepDragDistance(dragDistance, dy, sy);
    const Vector3 eye = Device->GetEyePosition();
    const Vector3 far = Device->UnprojectPoint(Vector3{float(Game ? Game->MouseX : 0), float(Game ? Game->MouseY : 0), 1},
                                               nullptr);
    const Vector3 ray = Sub(far, eye);
    const float len = Length(ray);
    if (len <= 0) return;
    dragAnchor = Add(eye, Scale(ray, dragDistance / len));
    if (scene) scene->DragPoint = dragAnchor;
    // The movie's recording is not edited: only its cameras move.
    const bool movie = MovieFlavour::Active();
    for (GMEObject* o : selection)
        if (!movie || o->kind == kMECamera) o->SetPosition(Add(dragAnchor, o->dragOffset));
    SetModified(true);
    UpdateDialogs(20);
}

void GIMissionEditor::StartRotation() {
    // The centre is the mean of the positions and is fixed when the gesture starts, so it does not
    // wander as the objects turn: (0, 0, 0) and (10, 0, 0) turn about (5, 0, 0). Repeated key-down
    // messages are ignored while rotating is set.
    if (rotating || selection.empty() || MovieFlavour::TransportPlays()) return;
    dragging = scaling = intensity = false;
    Vector3 sum{0, 0, 0};
    for (GMEObject* o : selection) sum = Add(sum, o->GetPosition());
    rotationCentre = Scale(sum, 1.0f / float(selection.size()));
    rotating = true;
}

void GIMissionEditor::RotationStep(float dx, float dy, bool leftHeld, const Matrix4& view) {
    if (!rotating || selection.empty()) return;
    // In the movie only the selected cameras turn: they roll.
    if (MovieFlavour::Active()) {
        MovieFlavour::RollCameras(dy, 1);
        return;
    }
    // A thousand scaled pixels make a full turn, so 250 give a quarter turn.
    constexpr float kStep = 2 * 3.14159265f / 1000;
    const float a = kStep * dy, b = kStep * dx;
    // Into view space about the centre, turn, and back.
    Matrix4 viewTurn = view;
    // With its translation cleared the view matrix only rotates; the shift is supplied by the
    // rotation centre instead, which becomes the origin of the turn.
    viewTurn.m[3][0] = viewTurn.m[3][1] = viewTurn.m[3][2] = 0;
    // With the left button held the selection rolls about the viewing direction by the vertical
    // movement. Otherwise horizontal movement turns it about the screen's vertical axis and
    // vertical movement about its horizontal one.
    const Matrix4 turn = leftHeld ? RotationZMatrix(-a) : MultiplyMatrix(RotationYMatrix(-b), RotationXMatrix(-a));
    const Matrix4 toView = MultiplyMatrix(TranslationMatrix(-rotationCentre.x, -rotationCentre.y, -rotationCentre.z),
                                          viewTurn);
    const Matrix4 about = MultiplyMatrix(MultiplyMatrix(toView, turn), InverseMatrix(toView));
    for (GMEObject* o : selection) {
        if (o->kind == kMEBgImage) {
            // A background image turns about its own centre on the sky.
            o->image->Orientation[2] += b;
            o->ShowBgImageAgain();
            continue;
        }
        // Matrices apply from left to right, so the object's own transform comes first and the
        // turn about the shared centre after it. This moves the objects around the centre as well
        // as turning them.
        o->SetTransform(MultiplyMatrix(o->GetTransform(), about));
    }
    SetModified(true);
    UpdateDialogs(20);
}

void GIMissionEditor::ScaleStep(float dx, bool outer) {
    if (selection.empty()) return;
    // A camera's field of view widens and narrows instead.
    if (MovieFlavour::Active()) {
        MovieFlavour::ScaleCameraFov(dx);
        return;
    }
    // Factors from equal movements cancel out, so going back by the same distance restores the
    // size. A dx of 300 multiplies the radius by about 2.72, and one of 208 roughly doubles it.
    const float f = std::exp(dx / 300);
    for (GMEObject* o : selection) o->SetRadius(f * o->GetRadius(outer), outer);
    SetModified(true);
    UpdateDialogs(20);
}

void GIMissionEditor::IntensityStep(float dx) {
    // A camera's shake grows and falls instead.
    if (MovieFlavour::Active()) {
        MovieFlavour::ChangeCameraShake(dx);
        return;
    }
    for (GMEObject* o : selection) {
        if (!o->effect) continue;
        // Lights may go down to -2, other effects stop at 0, and 2 is the top for both. Two
        // hundred pixels change the strength by 1: from 1.9, a movement of 40 would reach 2.1 and
        // is held at 2.
        const float low = o->kind == kMELight ? -2.0f : 0.0f;
        o->effect->Strength = std::clamp(o->effect->Strength + dx / 200, low, 2.0f);
        SetModified(true);
    }
    UpdateDialogs(20);
}

void GIMissionEditor::BgImageColourStep(const float delta[4]) {
    bool changed = false;
    for (GMEObject* o : selection) {
        if (o->kind != kMEBgImage || !o->image) continue;
        for (int i = 0; i < 4; ++i) o->image->Color[i] = std::clamp(o->image->Color[i] + delta[i], 0.0f, 1.0f);
        o->ShowBgImageAgain();
        changed = true;
    }
    // A selection without background images ends here, so pressing the keys does not mark the
    // mission modified.
    if (!changed) return;
    SetModified(true);
    UpdateDialogs(4);
}

void GIMissionEditor::BgImageTextureStep(bool backwards) {
    bool changed = false;
    for (GMEObject* o : selection) {
        if (o->kind != kMEBgImage || !o->image) continue;
        // Each image moves on from the texture it has now. The size test below keeps room for the
        // closing zero of the name.
        const std::string next = NextBgImageTexture(o->image->Texture, backwards);
        // An empty texture list leaves the image as it is.
        if (next.empty() || next.size() >= sizeof o->image->Texture) continue;
        std::snprintf(o->image->Texture, sizeof o->image->Texture, "%s", next.c_str());
        o->ShowBgImageAgain();
        changed = true;
    }
    if (!changed) return;
    SetModified(true);
    UpdateDialogs(4);
}

// ---------------------------------------------------------------- input

bool GIMissionEditor::OnKey(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!activeEditor) return false;
    if (message != WM_KEYDOWN) return OnInput(message, wParam, lParam);
    // The code carries the modifier bits, so these cases match only the exact combination: Ctrl
    // with S saves, while S alone falls through to OnInput and starts scaling.
    switch (uint32_t(wParam)) {
        // Outside the movie flavour this key works as a switch: it leaves the view from a place if
        // one is on, else it enters that of the first selected object, provided that object is a
        // place.
        case VK_SPACE:
            if (MovieFlavour::Active()) MovieFlavour::Command(this, VK_SPACE);
            else if (placeView) placeView = nullptr;
            else if (!selection.empty() && selection.front()->place) placeView = selection.front()->place;
            return true;
        case KEYMOD_CTRL | VK_DELETE:
            DeleteSelection();
            UpdateDialogs(255);
            return true;
        case KEYMOD_CTRL | 'A':
            if (windows) windows->ShowAddObjects();
            return true;
        case KEYMOD_CTRL | 'C':
            if (MovieFlavour::Active()) MovieFlavour::Command(this, KEYMOD_CTRL | 'C');
            return true;
        case KEYMOD_CTRL | 'F':
            if (!FormSelection()) LogPrint("mission editor: no formation: the selection must be ships of one race");
            UpdateDialogs(4);
            return true;
        case KEYMOD_CTRL | 'S': Save(); return true;
        default: break;
    }
    // The numeric keypad recolours (1, 2, 3, 0: red, green, blue, alpha;
    // with Ctrl downwards) and retextures (4, 6) background images.
    const uint32_t code = uint32_t(wParam);
    const bool ctrl = (code & KEYMOD_CTRL) != 0;
    // Only Ctrl is taken out of the code. Another modifier stays in it, so the comparisons below
    // then fail and the key goes on to OnInput.
    const uint32_t pad = code & ~KEYMOD_CTRL;
    static const uint32_t kChannelKeys[4] = {VK_NUMPAD0 + 1, VK_NUMPAD0 + 2, VK_NUMPAD0 + 3, VK_NUMPAD0};
    for (int channel = 0; channel < 4; ++channel)
        if (pad == kChannelKeys[channel]) {
            float delta[4] = {};
            // One press changes one channel by a twentieth of its range, and BgImageColourStep
            // holds the result between 0 and 1.
            delta[channel] = ctrl ? -0.05f : 0.05f;
            BgImageColourStep(delta);
            return true;
        }
    if (!ctrl && (pad == VK_NUMPAD0 + 4 || pad == VK_NUMPAD0 + 6)) {
        BgImageTextureStep(pad == VK_NUMPAD0 + 4);
        return true;
    }
    return OnInput(message, wParam, lParam);
}

bool GIMissionEditor::OnInput(uint32_t message, uint64_t wParam, int64_t) {
    if (!activeEditor) return false;
    // The low 16 bits are the key and the bits above them the modifiers. The letter tests below
    // look at the key alone, so these gestures start with or without modifiers.
    const uint32_t key = uint32_t(wParam) & 0xFFFF, mods = uint32_t(wParam) & ~0xFFFFu;
    // While the movie plays, scale and intensity do not start (neither do a
    // drag and a rotation, StartDrag and StartRotation).
    const bool playing = MovieFlavour::TransportPlays();
    if (message == WM_KEYDOWN) {
        // Shift arrives both as the key and as its own modifier. Asking for exactly that modifier
        // means a drag does not start while Ctrl is held too.
        if (key == VK_SHIFT && mods == KEYMOD_SHIFT) StartDrag();
        else if (key == 'I' && !playing) intensity = true;
        else if (key == 'R') StartRotation();
        else if (key == 'S' && !playing) scaling = true;
        else if (mods == KEYMOD_CTRL && key >= VK_LEFT && key <= VK_DOWN && MovieFlavour::CameraViewOn()) {
            // The selected camera's background offset, a tenth at a time,
            // sideways (left, right) and along the view (up, down).
            static const float kShift[4][2] = {{-0.1f, 0}, {0, 0.1f}, {0.1f, 0}, {0, -0.1f}};
            // The virtual key codes run left, up, right, down without a gap, and the table has the
            // same order. The up key has index 1 and shifts by 0 and 0.1.
            MovieFlavour::ShiftBackgroundOffset(kShift[key - VK_LEFT][0], kShift[key - VK_LEFT][1]);
        }
        return true;
    }
    if (message == WM_KEYUP) {
        // Releases are tested without their modifiers, so a gesture ends even if another modifier
        // key was pressed in the meantime.
        if (key == VK_SHIFT) EndDrag();
        else if (key == 'I') intensity = false;
        else if (key == 'R') rotating = false;
        else if (key == 'S') scaling = false;
        return true;
    }
    if (!Game) return false;
    if (message == WM_MOUSEMOVE) {
        // The hovered object is found again only by a move without a gesture or a held button.
        // After other moves it stays null, so a click cannot hit an object from an older cursor
        // position.
        hover = nullptr;
        const float dx = float(Game->MouseX - Game->PrevMouseX), dy = float(Game->MouseY - Game->PrevMouseY);
        const bool left = Game->MouseButtons & 1, right = Game->MouseButtons & 2;
        const bool ctrl = Game->KeyModifiers & KEYMOD_CTRL;
        const float sx = Device && Device->ScaleX > 0 ? Device->ScaleX : 1, sy = Device && Device->ScaleY > 0 ? Device->ScaleY : 1;
        constexpr float kPi = 3.14159265f;
        const bool cameraView = MovieFlavour::CameraViewOn();
        if (right && !cameraView) {
            // The battle camera: zoom with both buttons, roll with Ctrl,
            // else orbit round its centre.
            if (!scene) return true;
            // At a screen scale of 1, 400 pixels orbit by half a turn and 200 pixels roll by half
            // a turn. Dividing by the scale keeps this the same at other screen sizes.
            if (left) scene->Camera.Orbit(0, 0, 0, dy / sy / 70);
            else if (ctrl) scene->Camera.Roll(0.5f, dy / sy / 200 * kPi);
            else scene->Camera.Orbit(0.5f, dy / sy / 400 * kPi, dx / sx / 400 * kPi, 0);
        } else if (right) {
            if (dragging) DragStep(dx, dy, 2);
        } else if (left) {
            if (dragging) {
                DragStep(dx, dy, 1);
                // A depth drag keeps the cursor where it was, so it never
                // runs off the screen.
                Game->WarpCursor = true;
            } else if (rotating) {
                RotationStep(dx / sx, dy / sy, true, Device ? Device->GetView() : IdentityMatrix());
            } else if (scaling) {
                ScaleStep(dx, true);
            }
        } else if (dragging) {
            DragStep(dx, dy, 0);
        } else if (rotating) {
            RotationStep(dx / sx, dy / sy, false, Device ? Device->GetView() : IdentityMatrix());
        } else if (scaling) {
            ScaleStep(dx, false);
        } else if (intensity) {
            IntensityStep(dx);
        } else {
            PickHover(float(Game->MouseX), float(Game->MouseY));
            UpdateDialogs(4);
        }
        return true;
    }
    // During a gesture the left button is part of it, and together with the right button it zooms,
    // so in these cases a press must not change the selection.
    if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && !dragging && !rotating && !scaling &&
        !intensity && !(Game->MouseButtons & 2)) {
        const bool ctrl = Game->KeyModifiers & KEYMOD_CTRL;
        if (ctrl) {
            if (hover) hover->SetSelected(!hover->selected);
        } else if (message == WM_LBUTTONDBLCLK) {
            // Windows sends an ordinary button press before the double click, so the object under
            // the cursor has already been selected by then, and only the focus is left to set.
            FocusObject(hover);
            return true;
        } else {
            ClearSelection();
            if (hover) hover->SetSelected(true);
        }
        UpdateDialogs(30);
        return true;
    }
    if (message == WM_MOUSEWHEEL && scene) {
        // The wheel movement is the upper half of the value and has a sign, so it must go through
        // int16_t: 0xFF88 means -120. One usual notch of 120 gives a step of -0.3.
        const float delta = float(int16_t(uint32_t(wParam) >> 16));
        scene->Camera.Orbit(0, 0, 0, -delta / 400);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- start-up

void InstallMissionEditor() {
    // Connects the editor to the rest of the game, which reaches it through these function
    // pointers. They have to be set before anyone asks for the editor mode or an edited movie.
    MissionEditorCalls& hooks = MissionEditorHooks();
    hooks.MakeMode = []() -> GInterface* { return new GIMissionEditor; };
    hooks.LoadEditedMovie = MovieFlavour::Load;
    hooks.DropEditedMovie = MovieFlavour::Drop;
    hooks.EditingMovie = MovieFlavour::Active;
    hooks.SeatEditedMovie = MovieFlavour::Seat;
    hooks.RunMovieBatch = MovieFlavour::RunBatch;
    hooks.OpenRunningWindow = [] {
        // No editor object exists before the mode has been made, and then the request does
        // nothing.
        if (GIMissionEditor* e = MissionEditor()) e->OpenRunningWindow();
    };
    // Pipes pull no ships while the editor is open.
    TGate::MissionEditorOpen = [] {
        // An editor object can exist while the mode is closed, so the view's own flag is asked,
        // anew on each call. Without a world view the answer is false.
        const GVSpace* view = WorldView();
        return view && view->missionEditorOn;
    };
}
